// The ODBC layer's objects convert application text through the platform's string converters.
#include <gtest/gtest.h>

#include "Platform.h"
#include "corvo_wstring.h"

namespace {
class PlatformEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        // unixODBC's SQLWCHAR.
        Corvo::Support::corvo_wstring::SetDriverManagerEncoding(Corvo::Support::ENC_UTF16_LE);
        Corvo::Support::Platform::InitializePlatform(false, Corvo::Support::DRIVER);
    }
    void TearDown() override { Corvo::Support::Platform::UninitializePlatform(); }
};

const testing::Environment* const g_platform = testing::AddGlobalTestEnvironment(new PlatformEnvironment);
} // namespace
