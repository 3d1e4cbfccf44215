// Start-up and shut-down of the shared singletons with the test driver of DSIDriverTest.cpp's
// factory: counted, repeatable, and leaving nothing behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "Common/TempFolder.h"
#include "CorvoSettingReader.h"
#include "DSIDriverSingleton.h"
#include "SharedSingletonManager.h"
#include "SingletonWrapperT.h"
#include "TestDriver/TestDriver.h"
#include "ThreadPool.h"
#include "TypedDataWrapper/SqlCDataPool.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlConverterFactory.h"

using namespace Corvo::DSI;
using namespace Corvo::DSI::Test;
using Corvo::Support::SingletonWrapperT;

namespace {
// Driver-wide settings from an ini file of the test's own: they outlive the settings cache,
// which every shut-down clears.
class SettingsFile
{
public:
    explicit SettingsFile(const std::string& in_content)
    {
        m_path = m_folder.Write("nimbusway.ini", "[Driver]\n" + in_content);
        ::setenv(Corvo::Support::CorvoSettingReader::INI_PATH_VARIABLE, m_path.c_str(), 1);
        Corvo::Support::CorvoSettingReader::Clear();
    }
    ~SettingsFile()
    {
        ::unsetenv(Corvo::Support::CorvoSettingReader::INI_PATH_VARIABLE);
        Corvo::Support::CorvoSettingReader::Clear();
    }
    const Corvo::Test::TempFolder& Folder() const { return m_folder; }

private:
    Corvo::Test::TempFolder m_folder;
    std::string m_path;
};

std::size_t CountMatches(const std::string& in_text, const std::string& in_pattern)
{
    const std::regex pattern(in_pattern);
    return static_cast<std::size_t>(
        std::distance(std::sregex_iterator(in_text.begin(), in_text.end(), pattern), std::sregex_iterator()));
}
} // namespace

TEST(SharedSingletonManager, OnlyTheFirstAndTheLastCallDoWork)
{
    const int created = TestDriverCounters::s_createdDrivers.load();
    SharedSingletonManager::Initialize(Corvo::Support::DRIVER);
    IDriver* driver = DSIDriverSingleton::GetDSIDriver();
    ASSERT_NE(nullptr, driver);
    EXPECT_TRUE(SingletonWrapperT<Corvo::Support::ThreadPool>::HasInstance());
    EXPECT_TRUE(SingletonWrapperT<Corvo::Support::SqlCDataTypeUtilities>::HasInstance());
    EXPECT_TRUE(SingletonWrapperT<Corvo::Support::SqlTypeMetadataFactory>::HasInstance());
    EXPECT_TRUE(SingletonWrapperT<Corvo::Support::SqlConverterFactory>::HasInstance());
    EXPECT_TRUE(SingletonWrapperT<Corvo::Support::SqlCDataPool>::HasInstance());

    SharedSingletonManager::Initialize(false);
    EXPECT_EQ(2u, SharedSingletonManager::GetInitCount());
    EXPECT_EQ(driver, DSIDriverSingleton::GetDSIDriver());
    EXPECT_EQ(created + 1, TestDriverCounters::s_createdDrivers.load());

    SharedSingletonManager::Uninitialize();
    EXPECT_EQ(driver, DSIDriverSingleton::GetDSIDriver());
    SharedSingletonManager::Uninitialize();
    EXPECT_EQ(0u, SharedSingletonManager::GetInitCount());
    EXPECT_EQ(nullptr, DSIDriverSingleton::GetDSIDriver());
    EXPECT_EQ(0, TestDriverCounters::s_liveDrivers.load());
    EXPECT_FALSE(SingletonWrapperT<Corvo::Support::ThreadPool>::HasInstance());
    EXPECT_FALSE(SingletonWrapperT<Corvo::Support::SqlCDataTypeUtilities>::HasInstance());
    EXPECT_FALSE(SingletonWrapperT<Corvo::Support::SqlConverterFactory>::HasInstance());
    EXPECT_FALSE(SingletonWrapperT<Corvo::Support::SqlCDataPool>::HasInstance());
    EXPECT_EQ(nullptr, Corvo::Support::Platform::GetPlatform());
}

// unixODBC may make and free an environment per connection: a thousand starts and stops in one
// process each build and tear down everything (the sanitizer build checks that nothing leaks).
TEST(SharedSingletonManager, StartAndStopAThousandTimes)
{
    const int created = TestDriverCounters::s_createdDrivers.load();
    for (int i = 0; i < 1000; ++i)
    {
        SharedSingletonManager::Initialize(Corvo::Support::DRIVER);
        ASSERT_NE(nullptr, DSIDriverSingleton::GetDSIDriver());
        SharedSingletonManager::Uninitialize();
        ASSERT_EQ(nullptr, DSIDriverSingleton::GetDSIDriver());
    }
    EXPECT_EQ(created + 1000, TestDriverCounters::s_createdDrivers.load());
    EXPECT_EQ(0, TestDriverCounters::s_liveDrivers.load());
    EXPECT_EQ(nullptr, Corvo::Support::Platform::GetPlatform());
}

TEST(SharedSingletonManager, AFailingFactoryLeavesNothingStarted)
{
    TestDriverCounters::s_failNextFactory = true;
    EXPECT_THROW(SharedSingletonManager::Initialize(Corvo::Support::DRIVER), Corvo::Support::ErrorException);
    EXPECT_EQ(0u, SharedSingletonManager::GetInitCount());
    EXPECT_EQ(nullptr, Corvo::Support::Platform::GetPlatform());
    EXPECT_EQ(nullptr, DSIDriverSingleton::GetDSIDriver());

    SharedSingletonManager::Initialize(Corvo::Support::DRIVER);
    EXPECT_NE(nullptr, DSIDriverSingleton::GetDSIDriver());
    SharedSingletonManager::Uninitialize();
}

// The three version lines once per start, whatever level the log was set to, and the level as it
// was afterwards.
TEST(SharedSingletonManager, VersionLinesOncePerStart)
{
    Corvo::Test::TempFolder logs;
    SettingsFile settings("LogLevel=LOG_ERROR\nLogPath=" + logs.Path() + "\n");
    for (int start = 1; start <= 2; ++start)
    {
        SharedSingletonManager::Initialize(Corvo::Support::DRIVER);
        EXPECT_EQ(Corvo::Support::LOG_ERROR, DSIDriverSingleton::GetDSIDriver()->GetDriverLog()->GetLogLevel());
        SharedSingletonManager::Uninitialize();
        std::string text;
        for (const auto& entry : std::filesystem::directory_iterator(logs.Path()))
        {
            text += Corvo::Test::TempFolder::Read(entry.path().string());
        }
        EXPECT_EQ(static_cast<std::size_t>(start), CountMatches(text, "SDK Version: 01\\.00\\.00\\.00")) << text;
        EXPECT_EQ(static_cast<std::size_t>(start), CountMatches(text, "DSII Version: 07\\.08\\.0009")) << text;
        EXPECT_EQ(static_cast<std::size_t>(start), CountMatches(text, "Executing binary located at \\S+")) << text;
    }
}

// The driver's temporary folder: private (0700), a new name per start below SWAPFILEPATH, made
// once, and gone with whatever it holds when the driver is.
TEST(SharedSingletonManager, PrivateTemporaryFolderPerStart)
{
    Corvo::Test::TempFolder swap;
    SettingsFile settings("SWAPFILEPATH=" + swap.Path() + "\n");
    std::string previous;
    for (int start = 0; start < 2; ++start)
    {
        SharedSingletonManager::Initialize(Corvo::Support::DRIVER);
        const std::string path = DSIDriverSingleton::GetVantmoorFilePath().GetAsUTF8();
        ASSERT_EQ(0u, path.rfind(swap.Path(), 0)) << path;
        EXPECT_EQ(swap.Path().size() + 37, path.size()) << "a 36-character unique name and a separator";
        EXPECT_NE(previous, path);
        struct stat status = {};
        ASSERT_EQ(0, ::lstat(path.c_str(), &status));
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(0700u, status.st_mode & 0777u);
        EXPECT_EQ(path, DSIDriverSingleton::GetVantmoorFilePath().GetAsUTF8()) << "made once";
        std::ofstream(path + "swap.0") << "data";

        SharedSingletonManager::Uninitialize();
        EXPECT_FALSE(std::filesystem::exists(path));
        previous = path;
    }
}

// A folder of the driver's name that is not private (another user's, or opened to others) is
// not used: the path is null rather than a folder others can read.
TEST(SharedSingletonManager, AFolderThatIsNotPrivateIsNotUsed)
{
    Corvo::Test::TempFolder swap;
    SettingsFile settings("SWAPFILEPATH=" + swap.Path() + "\n");
    SharedSingletonManager::Initialize(Corvo::Support::DRIVER);
    const std::string path = DSIDriverSingleton::GetVantmoorFilePath().GetAsUTF8();
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(0, ::chmod(path.c_str(), 0777));
    EXPECT_TRUE(DSIDriverSingleton::GetVantmoorFilePath().IsNull());
    SharedSingletonManager::Uninitialize();
}
