/*
 * Keeps the single registered driver in process-wide state and copies three size limits out of its
 * properties at registration, so the getters can read them later without taking a lock.
 * SetInstance swaps drivers under the registration mutex. It moves the global log sink from the
 * old driver's log to the new one's and picks a fresh swap-folder path. GetVantmoorFilePath
 * creates that folder on its first call and hands it to the driver as its temporary folder, so a
 * driver must be registered before it is called.
 */
#include "DSIDriverSingleton.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "Corvo.h"
#include "CorvoSettingReader.h"
#include "DSIDriverProperties.h"
#include "FileSystemUtils.h"

using namespace Corvo::DSI;
using namespace Corvo::Support;

namespace {
// Starting value of every limit before any driver registers, and the push chunk size used when the
// driver reports 0.
constexpr int32_t DEFAULT_LIMIT = 65532;

// The getters load these atomics without the mutex; they are written only inside SetInstance, with
// s_registrationMutex held.
std::atomic<IDriver*> s_dsiDriver{nullptr};
std::mutex s_registrationMutex;
std::atomic<int32_t> s_retrieveDataChunkSize{DEFAULT_LIMIT};
std::atomic<int32_t> s_pushParamDataChunkSize{DEFAULT_LIMIT};
std::atomic<int32_t> s_retrieveDataForLength{DEFAULT_LIMIT};
// Guarded by s_registrationMutex. It stays empty until the first non-null registration.
std::string s_vantmoorPath;

// A negative driver property ends the process instead of being clamped: a value of -1 aborts with
// in_name spliced into the message. A value of 0 is returned unchanged, and each caller decides
// what it means.
int32_t ReadLimit(IDriver* in_driver, int32_t in_key, const char* in_name)
{
    const int32_t value = in_driver->GetProperty(in_key)->GetInt32Value();
    if (value < 0)
    {
        CORVO_ABORT("DSI_DRIVER_MAXIMUM_%s was %d, must be non-negative.", in_name, value);
    }
    return value;
}

// Made private and unique: another user must not be able to read the driver's temporary data
// nor put a folder or a link in its place. A folder of that name that is not ours and private
// is not used.
bool MakePrivateFolder(const std::string& in_path, bool& out_created)
{
    out_created = false;
    if (0 == ::mkdir(in_path.c_str(), 0700))
    {
        out_created = true;
        return true;
    }
    // Any failure other than "already exists" is final. errno is left untouched for the caller's
    // warning text.
    if (EEXIST != errno)
    {
        return false;
    }
    struct stat status = {};
    // lstat looks at a symbolic link itself, so a link at this path fails S_ISDIR. A folder with
    // mode 0750 fails the 077 test, and one owned by another user fails the uid test.
    return (0 == ::lstat(in_path.c_str(), &status)) && S_ISDIR(status.st_mode) && (status.st_uid == ::geteuid()) &&
           (0 == (status.st_mode & 077));
}
} // namespace

void DSIDriverSingleton::SetInstance(IDriver* in_driver, void* in_moduleHandle)
{
    // A null in_driver unregisters: the limits and the path keep their last values, and only the
    // old log sink is removed.
    std::lock_guard<std::mutex> lock(s_registrationMutex);
    // The old log is taken before anything changes, so that it is unregistered only after the new
    // driver's sink has been registered.
    ILogger* previousLog = nullptr;
    if (IDriver* previous = s_dsiDriver.load())
    {
        previousLog = previous->GetDriverLog();
        CORVO_ASSERT(previousLog);
    }
    if (nullptr != in_driver)
    {
        in_driver->SetModuleHandle(in_moduleHandle);
        s_retrieveDataChunkSize =
            ReadLimit(in_driver, DSI_DRIVER_MAXIMUM_RETRIEVE_DATA_CHUNK_SIZE, "RETRIEVE_DATA_CHUNK_SIZE");
        // Pieces of 0 bytes would never move a value forward: 0 stands for the default.
        const int32_t pushChunk =
            ReadLimit(in_driver, DSI_DRIVER_MAXIMUM_PUSH_PARAM_DATA_CHUNK_SIZE, "PUSH_PARAM_DATA_CHUNK_SIZE");
        s_pushParamDataChunkSize = (0 == pushChunk) ? DEFAULT_LIMIT : pushChunk;
        s_retrieveDataForLength =
            ReadLimit(in_driver, DSI_DRIVER_MAXIMUM_RETRIEVE_DATA_FOR_LENGTH, "RETRIEVE_DATA_FOR_LENGTH");
        // A new name for every registration, so that a later start never meets an earlier
        // start's folder.
        s_vantmoorPath = CorvoSettingReader::GetSwapFilePath() + FileSystemUtils::CreateSequentialUuidString() + "/";
        ILogger* log = in_driver->GetDriverLog();
        CORVO_ASSERT(log);
        ILogger::RegisterGlobalLoggerSink(log);
    }
    if (nullptr != previousLog)
    {
        ILogger::UnregisterGlobalLoggerSink(previousLog);
    }
    // Stored last, so a caller that sees the new driver through GetDSIDriver also sees the limits
    // and path set above.
    s_dsiDriver.store(in_driver);
}

IDriver* DSIDriverSingleton::GetDSIDriver()
{
    return s_dsiDriver.load();
}

int32_t DSIDriverSingleton::GetRetrieveDataChunkSize()
{
    return s_retrieveDataChunkSize.load();
}

int32_t DSIDriverSingleton::GetPushParamDataChunkSize()
{
    return s_pushParamDataChunkSize.load();
}

int32_t DSIDriverSingleton::GetRetrieveDataForLength()
{
    return s_retrieveDataForLength.load();
}

corvo_wstring DSIDriverSingleton::GetVantmoorFilePath()
{
    // The mutex keeps the folder check and creation from racing with each other and with
    // SetInstance replacing s_vantmoorPath.
    std::lock_guard<std::mutex> lock(s_registrationMutex);
    IDriver* driver = s_dsiDriver.load();
    CORVO_ASSERT(driver);
    bool created = false;
    // On failure the warning is best effort: an exception from the logger is swallowed, and the
    // caller gets an empty string.
    if (!MakePrivateFolder(s_vantmoorPath, created))
    {
        try
        {
            driver->GetDriverLog()->LogWarning("Corvo::DSI", "DSIDriverSingleton", "GetVantmoorFilePath",
                                               "Cannot create private folder for Vantmoor at \"%s\". Error: %s",
                                               s_vantmoorPath.c_str(), std::strerror(errno));
        }
        catch (...)
        {}
        return corvo_wstring();
    }
    // The driver is told only when this call made the folder. Later calls find our existing
    // private folder and just return the path.
    if (created)
    {
        driver->SetTemporaryFolder(corvo_wstring::CreateFromUTF8(s_vantmoorPath));
    }
    return corvo_wstring::CreateFromUTF8(s_vantmoorPath);
}
