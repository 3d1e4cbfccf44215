#include <gtest/gtest.h>

#include "Variant.h"
#include "DSIDriverSingleton.h"
#include "TestDriver/TestDriver.h"

using namespace Corvo::DSI;

// A pushed-data chunk of 0 bytes could never move a value forward: it reads as the default.
TEST(DSIDriverSingletonTest, PushedDataChunkSizeOfZeroIsTheDefault)
{
    Corvo::DSI::Test::PlatformScope platform;
    for (const auto& [configured, expected] : {std::pair{0, 65532}, std::pair{1, 1}, std::pair{4096, 4096}})
    {
        Corvo::DSI::Test::TestDriver driver;
        driver.SetProperty(DSI_DRIVER_MAXIMUM_PUSH_PARAM_DATA_CHUNK_SIZE,
                           Corvo::Support::AttributeData::MakeNewInt32AttributeData(configured));
        DSIDriverSingleton::SetInstance(&driver, nullptr);
        EXPECT_EQ(expected, DSIDriverSingleton::GetPushParamDataChunkSize()) << configured;
        DSIDriverSingleton::SetInstance(nullptr, nullptr);
    }
}
