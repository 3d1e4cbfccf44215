/*
 * Runs the single Driver of the process and its handle lookups. GetInstance creates it lazily,
 * publishes it through an atomic pointer and initializes it from the DSI driver singleton and the
 * driver settings; TakeDriver empties the holder again so the caller can destroy the Driver.
 * Initialize must finish before any lookup, because it creates the handle maps. Diagnostic and
 * encoding lookups first require that the calling thread holds the handle, so a handle being freed
 * gives null or the default encoding.
 */
#include "Driver/Driver.h"

#include "CInterface/EventHandlerHelper.h"
#include "Connection/Connection.h"
#include "Descriptor/AppDescriptor.h"
#include "Environment/Environment.h"
#include "Statement/Statement.h"

#include <mutex>

#include "Corvo.h"
#include "CorvoSettingReader.h"
#include "DMCharacteristics.h"
#include "DSIDriverSingleton.h"
#include "SharedSingletonManager.h"
#include "ErrorException.h"
#include "LogAndTrace.h"
#include "ICUUtils.h"
#include "Platform.h"
#include "SingletonWrapperT.h"
#include "Driver/HandleSlot.h"
#include "Task/HandleAccess.h"
#include "Variant.h"
#include "corvo_wstring.h"

namespace Corvo::ODBC {
namespace {
// The holder: an atomic pointer read without a lock, written under the lock.
std::atomic<Driver*> s_instance{nullptr};
std::mutex& HolderLock()
{
    // The mutex is allocated and never deleted, so its destructor never runs, and it stays usable
    // while static objects are destroyed at process exit.
    static std::mutex* const lock = new std::mutex();
    return *lock;
}
} // namespace

Driver* Driver::GetInstance()
{
    // The acquire load pairs with the release store below, so a non-null pointer is seen only
    // after Initialize has completed.
    if (Driver* instance = s_instance.load(std::memory_order_acquire))
    {
        return instance;
    }
    std::lock_guard<std::mutex> lock(HolderLock());
    // This re-checks under the lock, because another thread may have created the Driver between
    // the first load and taking the lock. Relaxed ordering is enough because the mutex orders the
    // two.
    if (!s_instance.load(std::memory_order_relaxed))
    {
        // The unique_ptr holds the new Driver while Initialize runs. If Initialize throws, the
        // Driver is destroyed, the holder stays null, and the next call tries again.
        std::unique_ptr<Driver> created(new Driver());
        created->Initialize();
        s_instance.store(created.release(), std::memory_order_release);
    }
    return s_instance.load(std::memory_order_relaxed);
}

Driver* Driver::GetInstanceUnlocked()
{
    // This reads without the lock. It asserts that a Driver exists, and with assertions off it can
    // return null.
    Driver* result = s_instance.load(std::memory_order_acquire);
    CORVO_ASSERT(result);
    return result;
}

bool Driver::HasInstance()
{
    return nullptr != s_instance.load(std::memory_order_acquire);
}

std::unique_ptr<Driver> Driver::TakeDriver()
{
    CORVO_ASSERT(HasInstance());
    std::unique_ptr<Driver> result;
    {
        std::lock_guard<std::mutex> lock(HolderLock());
        // The exchange empties the holder under the lock, so a concurrent GetInstance either
        // returns the old Driver first or creates a new one afterwards.
        result.reset(s_instance.exchange(nullptr, std::memory_order_acq_rel));
    }
    // The check runs after the lock is released, when only the caller owns the Driver.
    CORVO_ASSERT(result->m_environments.empty());
    return result;
}

Driver::Driver() = default;

Driver::~Driver()
{
    // Singletons are torn down only if Initialize started them. An exception from the teardown is
    // traced instead of leaving the destructor.
    if (m_initialized)
    {
        try
        {
            TerminateSingletons();
        }
        catch (...)
        {
            Support::Impl::TraceCurrentException(__PRETTY_FUNCTION__, __FILE__, __LINE__);
        }
    }
    // The maps are released in the reverse of the order in which Initialize creates them.
    m_appDescriptors.reset();
    m_implDescriptors.reset();
    m_environmentMap.reset();
    m_connections.reset();
    m_statements.reset();
}

bool Driver::ReadBooleanSetting(const char* in_name, bool in_default)
{
    const std::string value = Support::CorvoSettingReader::ReadSetting(in_name);
    if (value.empty())
    {
        return in_default;
    }
    // An empty setting has already returned the default. Otherwise Variant decides: for example,
    // "No" gives false and "yes" gives true.
    return Support::Variant(value).GetBoolValue();
}

void Driver::Initialize()
{
    // Starts the platform and the process's singletons and creates the DSI driver through the driver
    // factory on the first call in the process.
    DSI::SharedSingletonManager::Initialize(Support::DRIVER);
    // The flag is set right after the shared singletons start, so an exception in any later step
    // still makes the destructor uninitialize them.
    m_initialized = true;
    InitializeSingletons();

    m_dsiDriver = DSI::DSIDriverSingleton::GetDSIDriver();
    CORVO_ASSERT(m_dsiDriver);
    m_semantics = m_dsiDriver->CreateODBCSemantics();
    m_eventHandler = m_dsiDriver->GetEventHandler();
    // Event helpers are turned on only when the DSI driver supplies a handler.
    EventHandlerHelper::SetWanted(nullptr != m_eventHandler);
    // These static flags are read elsewhere without a lock, and each Driver that initializes
    // writes them again.
    s_sqlGetDataCanBeCancelledOrRunAsynchronously = ReadBooleanSetting("SqlGetDataCanBeCancelledOrRunAsynchronously");
    if (s_sqlGetDataCanBeCancelledOrRunAsynchronously)
    {
        CORVO_LOG_INFO(m_driverLog, "Corvo::ODBC", "Driver", "Initialize", "%s",
                       "SqlGetDataCanBeCancelledOrRunAsynchronously enabled by config.");
    }
    s_disableOdbcAsyncExecution = ReadBooleanSetting("DisableOdbcAsyncExecution");
    if (s_disableOdbcAsyncExecution)
    {
        CORVO_LOG_INFO(m_driverLog, "Corvo::ODBC", "Driver", "Initialize", "%s",
                       "DisableOdbcAsyncExecution enabled by config (async execution support disabled).");
    }
    LogEncodings();

    const bool validateHandles = Support::CorvoSettingReader::GetEnableODBCHandleValidation();
    // The validation setting is inverted: with validation on, handles are not slot addresses.
    s_handlesAreAddresses = !validateHandles;
    // Numbering is restarted before any map exists, so the restart comes before this Driver's
    // first handle is generated.
    HandleSlot::RestartNumbers();
    m_statements = std::make_unique<HandleMap<Statement>>(HANDLE_STATEMENT);
    m_connections = std::make_unique<HandleMap<Connection>>(HANDLE_CONNECTION);
    m_environmentMap = std::make_unique<HandleMap<Environment>>(HANDLE_ENVIRONMENT);
    m_implDescriptors = std::make_unique<HandleMap<Descriptor>>(HANDLE_IMPL_DESCRIPTOR);
    m_appDescriptors = std::make_unique<HandleMap<AppDescriptor>>(HANDLE_APP_DESCRIPTOR);
}

void Driver::InitializeSingletons()
{
    m_driverLog = DSI::DSIDriverSingleton::GetDSIDriver()->GetDriverLog();
}

void Driver::TerminateSingletons()
{
    m_semantics.reset();
    DSI::SharedSingletonManager::Uninitialize();
}

void Driver::LogEncodings()
{
    using Support::corvo_wstring;
    // An unset encoding is logged by its number rather than failing the start.
    const auto name = [](Support::EncodingType in_encoding) -> std::string {
        // Values outside 0..ENC_MAX never reach ICUUtils and are logged as the bare number; for
        // example, -1 logs as "-1".
        if ((in_encoding < 0) || (in_encoding > Support::ENC_MAX))
        {
            return std::to_string(static_cast<int>(in_encoding));
        }
        return Support::ICUUtils::GetEncoding(in_encoding);
    };
    CORVO_LOG_INFO(m_driverLog, "Corvo::ODBC", "Driver", "Initialize", "Default Database CHAR Encoding: %s",
                   name(corvo_wstring::GetDatabaseCharEncoding()).c_str());
    CORVO_LOG_INFO(m_driverLog, "Corvo::ODBC", "Driver", "Initialize", "Default Database WCHAR Encoding: %s",
                   name(corvo_wstring::GetDatabaseWCharEncoding()).c_str());
    CORVO_LOG_INFO(m_driverLog, "Corvo::ODBC", "Driver", "Initialize", "Driver ANSI CHAR Encoding: %s",
                   name(corvo_wstring::GetAppCharEncoding()).c_str());
    CORVO_LOG_INFO(m_driverLog, "Corvo::ODBC", "Driver", "Initialize", "Driver Manager WCHAR Encoding: %s",
                   name(corvo_wstring::GetDriverManagerEncoding()).c_str());
    // Driver manager details are logged only when the DMCharacteristics singleton already exists.
    if (Support::SingletonWrapperT<Support::DMCharacteristics>::HasInstance())
    {
        const Support::DMCharacteristics* dm = Support::SingletonWrapperT<Support::DMCharacteristics>::GetInstance();
        CORVO_LOG_INFO(m_driverLog, "Corvo::ODBC", "Driver", "Initialize", "Detected Driver Manager: %s, %d",
                       dm->m_driverManagerName.c_str(), static_cast<int>(dm->m_version));
    }
    if (Support::Platform* platform = Support::Platform::GetPlatform())
    {
        CORVO_LOG_INFO(m_driverLog, "Corvo::ODBC", "Driver", "Initialize", "Locale name: %s",
                       platform->GetLocaleName().c_str());
    }
    // The pointer size is reported in bits: 8-byte pointers log "64-bit".
    CORVO_LOG_INFO(m_driverLog, "Corvo::ODBC", "Driver", "Initialize", "Bitness: %d-bit",
                   static_cast<int>(8 * sizeof(void*)));
}

size_t Driver::GetEnvironmentCount()
{
    // The environment list is guarded by m_lock, unlike the handle maps used by the lookups below.
    Support::CriticalSectionLock lock(m_lock);
    return m_environments.size();
}

Environment* Driver::GetEnvironment(SQLHANDLE in_handle)
{
    return m_environmentMap->GetObject(in_handle);
}

Connection* Driver::GetConnection(SQLHANDLE in_handle)
{
    return m_connections->GetObject(in_handle);
}

Statement* Driver::GetStatement(SQLHANDLE in_handle)
{
    return m_statements->GetObject(in_handle);
}

Descriptor* Driver::GetDescriptor(SQLHANDLE in_handle)
{
    // A handle found in neither descriptor map gives null.
    if (Descriptor* result = m_implDescriptors->GetObject(in_handle))
    {
        return result;
    }
    return m_appDescriptors->GetObject(in_handle);
}

AppDescriptor* Driver::GetAppDescriptor(SQLHANDLE in_handle)
{
    return m_appDescriptors->GetObject(in_handle);
}
} // namespace Corvo::ODBC

namespace Corvo::ODBC {
void Driver::UnregisterConnection(SQLHANDLE in_handle)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_driverLog, "Corvo::ODBC", "Driver", "UnregisterConnection");
    // Only the map entry is removed; the connection object is not touched here.
    m_connections->RemoveHandle(in_handle);
}

void Driver::UnregisterStatement(SQLHANDLE in_handle)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_driverLog, "Corvo::ODBC", "Driver", "UnregisterStatement");
    m_statements->RemoveHandle(in_handle);
}

void Driver::UnregisterImplDescriptor(SQLHANDLE in_handle)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_driverLog, "Corvo::ODBC", "Driver", "UnregisterImplDescriptor");
    m_implDescriptors->RemoveHandle(in_handle);
}

void Driver::UnregisterAppDescriptor(SQLHANDLE in_handle)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_driverLog, "Corvo::ODBC", "Driver", "UnregisterAppDescriptor");
    m_appDescriptors->RemoveHandle(in_handle);
}

void Driver::UnregisterEnvironment(SQLHANDLE in_handle)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_driverLog, "Corvo::ODBC", "Driver", "UnregisterEnvironment");
    m_environmentMap->RemoveHandle(in_handle);
}

DiagManager* Driver::GetDiagManager(SQLSMALLINT in_handleType, SQLHANDLE in_handle)
{
    // Only through a handle the call holds: a withdrawn one is being freed.
    if (!HeldHandles::IsHeldHere(HandleSlot::Find(in_handle)))
        return nullptr;
    // The handle type picks the map. A handle passed with the wrong type is not found there; for
    // example, a statement handle given as SQL_HANDLE_DBC gives null.
    switch (in_handleType)
    {
        case SQL_HANDLE_ENV:
            if (Environment* environment = GetEnvironment(in_handle))
            {
                return GetDiagManagerOf(environment);
            }
            return nullptr;
        case SQL_HANDLE_DBC:
            if (Connection* connection = GetConnection(in_handle))
            {
                return GetDiagManagerOf(connection);
            }
            return nullptr;
        case SQL_HANDLE_STMT:
            if (Statement* statement = GetStatement(in_handle))
            {
                return GetDiagManagerOf(statement);
            }
            return nullptr;
        case SQL_HANDLE_DESC:
            if (Descriptor* descriptor = GetDescriptor(in_handle))
            {
                return GetDiagManagerOf(descriptor);
            }
            return nullptr;
        default:
            return nullptr;
    }
}

Support::EncodingType GetHandleAppCharEncoding(SQLSMALLINT in_handleType, SQLHANDLE in_handle,
                                               const char* in_functionName)
{
    // This assumes a Driver exists, because it uses the unlocked accessor.
    Driver* driver = Driver::GetInstanceUnlocked();
    // A handle that is not held gives the process application encoding instead of failing, as does
    // one that is not found.
    if (!HeldHandles::IsHeldHere(HandleSlot::Find(in_handle)))
        return Support::corvo_wstring::GetAppCharEncoding();
    // SQL_HANDLE_ENV has no case, so environments always take the process-wide encoding.
    switch (in_handleType)
    {
        case SQL_HANDLE_DBC:
            if (Connection* connection = driver->GetConnection(in_handle))
            {
                return GetAppCharEncodingOf(connection);
            }
            break;
        case SQL_HANDLE_STMT:
            if (Statement* statement = driver->GetStatement(in_handle))
            {
                return GetAppCharEncodingOf(statement);
            }
            break;
        case SQL_HANDLE_DESC:
            if (Descriptor* descriptor = driver->GetDescriptor(in_handle))
            {
                return GetAppCharEncodingOf(descriptor);
            }
            break;
        default:
            break;
    }
    return Support::corvo_wstring::GetAppCharEncoding();
}
} // namespace Corvo::ODBC
