// The test program's DSI driver (TestDriverFactory.cpp).
#pragma once

namespace CorvoTest {
// How many drivers the factory has made in this process.
int DriversCreated();
} // namespace CorvoTest
