/*
 * Brings the process-wide driver singletons up and down with a reference count kept under one
 * mutex. Only the first Initialize does the work: it sets up the platform and configuration, gets
 * a driver from the factory, and through StartWithDriver installs the thread pool, string
 * encodings and type factories. Later Initialize calls only record another driver type, and
 * Uninitialize tears everything down through DoCleanup and the platform only when the count
 * returns to zero. A failed first Initialize undoes what it did, resets the count to zero and
 * rethrows.
 */
#include "SharedSingletonManager.h"

#include <cstdint>
#include <limits>
#include <mutex>

#include "CorvoSettingReader.h"
#include "DMCharacteristics.h"
#include "DSIDriverProperties.h"
#include "DSIDriverSingleton.h"
#include "DriverFactory.h"
#include "ErrorException.h"
#include "LogAndTrace.h"
#include "Platform.h"
#include "SingletonWrapperT.h"
#include "ThreadPool.h"
#include "TypedDataWrapper/SqlCDataPool.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/TypeSupportFactory.h"

using namespace Corvo::DSI;
using namespace Corvo::Support;

namespace {
// Serialises Initialize, Uninitialize and GetInitCount so that start-up and teardown never
// overlap.
std::mutex s_mutex;
uint32_t g_initCount = 0;

// The exception being handled, to the trace; start-up goes on (or rethrows) whatever the trace
// does.
void TraceCurrentException(const char* in_what)
{
    CORVO_TRACE(1, "%s", in_what);
    Corvo::Support::Impl::TraceCurrentException(__PRETTY_FUNCTION__, __FILE__, __LINE__);
}

// Ownership moves from the unique_ptr to the singleton wrapper, which later frees the object in
// DeleteInstance.
template <typename T>
void Install(std::unique_ptr<T> in_instance)
{
    CORVO_ASSERT(in_instance);
    SingletonWrapperT<T>::SetInstance(in_instance.release());
}

template <typename T>
void Destroy()
{
    SingletonWrapperT<T>::DeleteInstance();
}

// Frees the type singletons; the order matters where one refers to another.
void DestroySingletons()
{
    Destroy<DMCharacteristics>();
    Destroy<SqlCDataTypeUtilities>();
    // The pool's values refer to the C type metadata factory: the pool goes first.
    Destroy<SqlCDataPool>();
    Destroy<SqlCTypeMetadataFactory>();
    Destroy<SqlConverterFactory>();
    Destroy<SqlDataFactory>();
    Destroy<SqlDataTypeUtilities>();
    Destroy<SqlTypeMetadataFactory>();
}

void DoCleanup()
{
    // Unregisters the driver before cleaning it up, so a failing CleanUp still leaves the
    // singleton empty.
    IDriver* driver = DSIDriverSingleton::GetDSIDriver();
    if (nullptr != driver)
    {
        try
        {
            DSIDriverSingleton::SetInstance(nullptr, nullptr);
            if (!driver->IsCleanedUp())
            {
                driver->CleanUp();
            }
        }
        catch (...)
        {
            // Clean-up failures are only traced, so the singletons and the driver are freed
            // regardless.
            TraceCurrentException("Driver clean-up failed");
        }
        // The type singletons go before the driver is deleted.
        DestroySingletons();
        delete driver;
    }
    else
    {
        DestroySingletons();
    }
    CorvoSettingReader::Clear();
    if (SingletonWrapperT<ThreadPool>::HasInstance())
    {
        ThreadPool* pool = SingletonWrapperT<ThreadPool>::GetInstance();
        pool->Stop();
        // The pool is deleted only if Stop actually stopped it; otherwise it stays installed.
        if (pool->IsStopped())
        {
            SingletonWrapperT<ThreadPool>::DeleteInstance();
        }
    }
}

// Writes the SDK version, driver version and module path. It does nothing when both the driver log
// and the trace are off, and otherwise raises the log to info level for these lines and restores
// the saved level afterwards.
void LogVersionsAndLocation(IDriver* in_driver)
{
    try
    {
        ILogger* log = in_driver->GetDriverLog();
        const LogLevel savedLevel = log->GetLogLevel();
        if ((LOG_OFF == savedLevel) && (0 == Corvo::corvo_trace_level()))
        {
            return;
        }
        if (LOG_OFF != savedLevel)
        {
            log->SetLogLevel(LOG_INFO);
        }
        // Each line gets its own guard, so one failure does not skip the others.
        const auto writeLine = [log](auto&& in_write) {
            try
            {
                in_write();
            }
            catch (...)
            {
                TraceCurrentException("A version line was not written");
            }
        };
        writeLine([&] {
            log->LogInfo("Corvo::DSI", "SharedSingletonManager", "LogVersionsAndLocation",
                         "SDK Version: %02d.%02d.%02d.%02d", 1, 0, 0, 0);
        });
        writeLine([&] {
            log->LogInfo("Corvo::DSI", "SharedSingletonManager", "LogVersionsAndLocation", "DSII Version: %s",
                         in_driver->GetProperty(DSI_DRIVER_DRIVER_VER)->GetWStringValue().GetAsUTF8().c_str());
        });
        writeLine([&] {
            log->LogInfo("Corvo::DSI", "SharedSingletonManager", "LogVersionsAndLocation",
                         "Executing binary located at %s", GetModulePath().c_str());
        });
        log->SetLogLevel(savedLevel);
    }
    catch (...)
    {
        try
        {
            // Reached only if getting or setting the log level failed; a failure here too is
            // ignored so start-up continues.
            in_driver->GetDriverLog()->LogError("Corvo::DSI", "SharedSingletonManager", "LogVersionsAndLocation",
                                                "Wasn't able to log versions and/or location.");
        }
        catch (...)
        {}
    }
}

// Steps 6 to 16 of the first Initialize, once the factory has handed over a driver.
void StartWithDriver(IDriver* in_driver, void* in_moduleHandle)
{
    DSIDriverSingleton::SetInstance(in_driver, in_moduleHandle);
    LogVersionsAndLocation(in_driver);

    // The trace setting is read only while tracing is off, and checked again after the read in
    // case tracing was turned on meanwhile.
    if (0 == Corvo::corvo_trace_level())
    {
        const std::string trace = CorvoSettingReader::ReadSetting("TR4CE");
        if (!trace.empty() && (0 == Corvo::corvo_trace_level()))
        {
            Corvo::_corvo_trace_check(trace.c_str());
        }
    }
    Platform::SetTraceToStdErr(CorvoSettingReader::GetTraceToStdErr());

    auto pool = std::make_unique<ThreadPool>();
    pool->SetThreadCallback(in_driver->GetThreadCallback());
    // The raw pointer is kept because Install gives the unique_ptr's object to the wrapper; the
    // pool is installed before it starts.
    ThreadPool* started = pool.get();
    Install(std::move(pool));
    started->Start();

    std::unique_ptr<TypeSupportFactory> factory = in_driver->CreateTypeSupportFactory();
    CORVO_ASSERT(factory);
    // The wide-string encodings are set from the driver property and the settings before any
    // converter or data factory is created.
    corvo_wstring::SetDatabaseWCharEncoding(
        static_cast<EncodingType>(in_driver->GetProperty(DSI_DRIVER_WIDE_STRING_DATA_ENCODING)->GetInt16Value()));
    corvo_wstring::SetDriverManagerEncoding(CorvoSettingReader::GetDriverManagerEncoding());
    corvo_wstring::InitializeAppCharEncoding();

    // Every factory is created before any is installed, so a failed creation leaves none installed
    // and the unique_ptrs free the rest.
    std::unique_ptr<SqlConverterFactory> converterFactory = factory->CreateSqlConverterFactory();
    CORVO_ASSERT(converterFactory);
    converterFactory->SetConversionSettings(in_driver);
    std::unique_ptr<SqlDataFactory> dataFactory = factory->CreateSqlDataFactory();
    std::unique_ptr<SqlDataTypeUtilities> dataTypeUtilities = factory->CreateSqlDataTypeUtilities();
    std::unique_ptr<SqlTypeMetadataFactory> metadataFactory = factory->CreateSqlTypeMetadataFactory();
    CORVO_ASSERT(metadataFactory);
    metadataFactory->SetTypeUtilities(in_driver);
    std::unique_ptr<SqlCDataTypeUtilities> cDataTypeUtilities = factory->CreateSqlCDataTypeUtilities();
    std::unique_ptr<SqlCTypeMetadataFactory> cMetadataFactory = factory->CreateSqlCTypeMetadataFactory();
    Install(std::move(converterFactory));
    Install(std::move(dataFactory));
    Install(std::move(dataTypeUtilities));
    Install(std::move(metadataFactory));
    Install(std::move(cDataTypeUtilities));
    Install(std::move(cMetadataFactory));
    // The data pool is built only if none exists yet, from the C type metadata factory just
    // installed.
    if (!SingletonWrapperT<SqlCDataPool>::HasInstance())
    {
        SingletonWrapperT<SqlCDataPool>::SetInstance(
            new SqlCDataPool(SingletonWrapperT<SqlCTypeMetadataFactory>::GetInstance()));
    }
}
} // namespace

void SharedSingletonManager::Initialize(bool in_isServer)
{
    Initialize(in_isServer ? SERVER : DRIVER);
}

void SharedSingletonManager::Initialize(DriverType in_driverType)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    // Guards the post-increment below against wrapping back to zero.
    CORVO_ASSERT(std::numeric_limits<uint32_t>::max() != g_initCount);
    // Only the caller that finds the count at zero does the set-up; later callers add their driver
    // type and return.
    if (0 != g_initCount++)
    {
        Platform::GetPlatform()->AddDriverType(in_driverType);
        return;
    }
    try
    {
        Platform* platform = Platform::InitializePlatform(false, in_driverType);
        try
        {
            // A server takes the server configuration; otherwise the driver configuration is used
            // and the DMCharacteristics singleton is created.
            if (platform->HasDriverType(SERVER))
            {
                CorvoSettingReader::SetConfiguration("corvoserver.ini", "Corvo\\Server", "Server");
            }
            else
            {
                CorvoSettingReader::SetConfiguration("corvo.ini", "Corvo\\Driver", "Driver");
                SingletonWrapperT<DMCharacteristics>::SetInstance(new DMCharacteristics());
            }
            void* moduleHandle = nullptr;
            IDriver* driver = Corvo::Presto::DriverFactory(moduleHandle);
            CORVO_ASSERT(driver);
            try
            {
                StartWithDriver(driver, moduleHandle);
            }
            catch (...)
            {
                // The driver is registered by now, or deleted here when registration failed.
                if (DSIDriverSingleton::GetDSIDriver() != driver)
                {
                    delete driver;
                }
                // Frees the singletons installed so far, and the driver if it was registered.
                DoCleanup();
                throw;
            }
        }
        catch (...)
        {
            Platform::UninitializePlatform();
            throw;
        }
    }
    catch (...)
    {
        TraceCurrentException("Rethrowing current exception");
        // Resetting to zero lets the next Initialize retry the full set-up.
        g_initCount = 0;
        throw;
    }
}

void SharedSingletonManager::Uninitialize()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    CORVO_ASSERT(g_initCount);
    // Only the last Uninitialize tears down, and DoCleanup runs before the platform is released.
    if (0 == --g_initCount)
    {
        DoCleanup();
        Platform::UninitializePlatform();
    }
}

uint32_t SharedSingletonManager::GetInitCount()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return g_initCount;
}
