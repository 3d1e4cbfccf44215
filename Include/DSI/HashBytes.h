// The data store interface's byte-string hash: the Support library's, under its DSI name.
#pragma once

#include "ByteHash.h"

namespace Corvo::DSI {
using Support::HashBytes;
} // namespace Corvo::DSI
