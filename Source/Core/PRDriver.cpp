/*
 * Sets up the driver when the library loads and tears it down at unload. DriverFactory finds the
 * library's module handle, sets the event provider identity, registers the product, installs the
 * DSN configuration and dialog hooks, and constructs a PRDriver. The constructor sets the driver
 * properties, registers the message files and starts the REST layer and its cleanup; the
 * destructor winds that cleanup down. The driver hands out PREnvironment objects, which make
 * PRConnection objects, and a PRODBCSemantics that adjusts catalog, autocommit and case-mapping
 * behaviour.
 */
#include "PRDriver.h"

#include "DSIMessageSource.h"
#include "DriverFactory.h"
#include "KSGSSAPIWrapper.h"
#include "KSUtilities.h"
#include "LogAndTrace.h"
#include "PRConnection.h"
#include "PRConstants.h"
#include "PRDSNConfiguration.h"
#include "PRMainDialog.h"
#include "PRDriverLogging.h"
#include "Platform.h"
#include "Product/DSProductHelper.h"
#include "RESTAction.h"
#include "Resources/ConfigDSNInternal.h"
#include "RESTCleanup.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <chrono>

using namespace Corvo::Support;
using namespace Corvo::DSI;
using Corvo::DriverSupport::DSDriverModule;
using Corvo::DriverSupport::DSProductHelper;

namespace Corvo::Presto {
namespace {
constexpr const char* CLASS_NAME = "PRDriver";
constexpr std::chrono::milliseconds SHUTDOWN_WAIT{1000};

// The identity of the driver's event provider.
constexpr GUID DRIVER_GUID = {0x6e1b2c47, 0x93d4, 0x4f0a, {0x8c, 0x15, 0x2a, 0x7e, 0x41, 0xb9, 0x03, 0xd6}};
} // namespace

void RegisterProductInfo()
{
    DSProductHelper::SetProductInfo(corvo_wstring(u"NimbuswayODBC.product"), corvo_wstring(u"Nimbusway ODBC Driver"),
                                    corvo_wstring(u"1.2.0.1000"), "Corvo Nimbusway ODBC Driver",
                                    corvo_wstring(u"NIMBUSWAYINI"), corvo_wstring(u".nimbuswayodbc.ini"),
                                    corvo_wstring(u"Corvo"));
}

// m_log is built before the constructor body runs, so every later step, and RESTCleanup, can be
// given this logger.
PRDriver::PRDriver() : m_log(CreateLogger(DSProductHelper::GetDriverLogFileName()))
{
    PR_LOG_ENTRANCE(m_log.get(), CLASS_NAME);
    const std::string directory = DSDriverModule::GetDriverDirectory();
    const std::string fileName = DSDriverModule::GetModuleFileName();
    SetProperty(DSI_DRIVER_DRIVER_NAME,
                AttributeData::MakeNewWStringAttributeData(corvo_wstring::CreateFromUTF8(fileName)));
    SetProperty(DSI_DRIVER_DRIVER_VER, AttributeData::MakeNewWStringAttributeData(DSProductHelper::GetVersionNumber()));
    SetProperty(DSI_DRIVER_STRING_DATA_ENCODING, AttributeData::MakeNewInt16AttributeData(0));
    // The data engine rewrites the escapes itself (PRQueryExecutor), keeping the map back into the
    // application's text that the server's error positions go through; SQLNativeSql still asks
    // the connection.
    SetProperty(DSI_DRIVER_USE_NATIVE_SQL, AttributeData::MakeNewInt32AttributeData(0));
    SetProperty(DSI_DRIVER_WIDE_STRING_DATA_ENCODING, AttributeData::MakeNewInt16AttributeData(0));
    // PREnvironment has a CreateConnection overload that passes the given credentials on to
    // PRConnection; the other overload passes null.
    SetProperty(DSI_DRIVER_CREATE_CONNECTION_WITH_CREDENTIALS, AttributeData::MakeNewUInt32AttributeData(1));
    // Messages are registered only when the message source is a DSIMessageSource. Each file gets
    // its own component number: 101 for the driver's own messages, and 110 and 300 for the two
    // shared files. The errors thrown with PR_ERROR refer to that number.
    if (auto* source = dynamic_cast<DSIMessageSource*>(GetMessageSource().Get()))
    {
        source->RegisterMessages(PR_MESSAGES_FILE, PR_ERROR);
        source->RegisterMessages("DSMessages", 110);
        source->RegisterMessages("KerberosSupportMessages", 300);
        const corvo_wstring vendor = DSProductHelper::GetVendorName();
        // A null or empty vendor name leaves the message source's vendor as it was.
        if (!vendor.IsNull() && (vendor.GetLength() > 0))
        {
            source->SetVendorName(vendor);
        }
    }
    DSProductHelper::LogProductInfo(m_log.get());
    // The REST layer is initialised here, before any environment or connection exists; RESTCleanup
    // gets the same logger, which the destructor takes back.
    RESTAction::GlobalInit();
    RESTCleanup::SetLog(m_log.get());
    CORVO_LOG_INFO(m_log.get(), PR_LOG_NAMESPACE, CLASS_NAME, "PRDriver",
                   "\n\tDriver lib dir: %s\n\tDriver lib file name: %s", directory.c_str(), fileName.c_str());
}

PRDriver::~PRDriver()
{
    // Cancels and ends of queries still on their way get a moment; the unload does not wait for
    // a server that does not answer.
    RESTCleanup::Shutdown(SHUTDOWN_WAIT);
    // m_log, a member, is destroyed right after this body, so RESTCleanup stops pointing at it
    // here; Shutdown above ran while the logger was still valid.
    RESTCleanup::SetLog(nullptr);
}

std::unique_ptr<IEnvironment> PRDriver::CreateEnvironment()
{
    // The environment keeps this driver pointer, and its constructor logs through this driver's
    // GetDriverLog, so the pointer must not be null.
    return std::make_unique<PREnvironment>(this);
}

ILogger* PRDriver::GetDriverLog()
{
    return m_log.get();
}

std::unique_ptr<ICredentialFactory> PRDriver::CreateCredentialFactory()
{
    PR_LOG_ENTRANCE(m_log.get(), CLASS_NAME);
    using Corvo::KerberosSupport::KSUtilities;
    // One load attempt per process; a machine without a Kerberos client is no error here.
    if (nullptr != KSUtilities::GetGssapiModuleHandle(false))
    {
        return KSUtilities::CreateCredentialFactory(Corvo::KerberosSupport::KSGSSAPIWrapper::GetInstance(),
                                                    m_log.get());
    }
    // No GSSAPI library could be loaded: the base class's factory is used.
    return DSIDriver::CreateCredentialFactory();
}

std::unique_ptr<ODBCSemantics> PRDriver::CreateODBCSemantics()
{
    return std::make_unique<PRODBCSemantics>();
}

PREnvironment::PREnvironment(IDriver* in_driver) : DSIEnvironment(in_driver)
{
    PR_LOG_ENTRANCE(in_driver->GetDriverLog(), "PREnvironment");
}

PREnvironment::~PREnvironment() = default;

std::unique_ptr<IConnection> PREnvironment::CreateConnection(ICredentials* in_credentials)
{
    return std::make_unique<PRConnection>(this, in_credentials);
}

std::unique_ptr<IConnection> PREnvironment::CreateConnection()
{
    return std::make_unique<PRConnection>(this, nullptr);
}

bool PRODBCSemantics::UsesTurkicCaseMapping(IConnection*)
{
    return Corvo::DriverSupport::IsTurkicLocale();
}

bool PRODBCSemantics::AllowAutocommitOffWithoutTransactions(IConnection* in_connection)
{
    const auto* connection = dynamic_cast<Corvo::DriverSupport::DSCommonConnection*>(in_connection);
    // Autocommit may be turned off without transactions only on a DSCommonConnection whose
    // ignore-transactions setting is on; any other connection, including one that fails the cast,
    // gives false.
    return (nullptr != connection) && connection->GetIgnoreTransactions();
}

corvo_wstring PRODBCSemantics::GetCatalogFilterForNullCatalog(int32_t in_catalogFunction, IStatement* in_statement)
{
    const corvo_wstring catalog = ODBCSemantics::GetCatalogFilterForNullCatalog(in_catalogFunction, in_statement);
    // A null filter and a zero-length filter from the base class both become a default-constructed
    // string, so the catalog functions see the two cases as one value.
    return (catalog.IsNull() || (0 == catalog.GetLength())) ? corvo_wstring() : catalog;
}

DSI::IDriver* DriverFactory(void*& out_moduleHandle)
{
    // The handle is looked up only while none is set; one set earlier is kept.
    if (nullptr == DSDriverModule::GetModuleHandle())
    {
        // The load address of the library that holds this code stands for its module handle.
        Dl_info info = {};
        // dladdr puts in dli_fbase the base address of the shared object that contains
        // RegisterProductInfo. When it fails, the handle stays null and out_moduleHandle is null
        // too.
        if (0 != dladdr(reinterpret_cast<void*>(&RegisterProductInfo), &info))
        {
            DSDriverModule::SetModuleHandle(info.dli_fbase);
        }
    }
    out_moduleHandle = DSDriverModule::GetModuleHandle();
    // DRIVER_GUID has static storage, so the pointer handed over stays valid while the library is
    // loaded.
    SetDriverGuid(&DRIVER_GUID);
    // Registered before the driver is constructed, because PRDriver's constructor reads the log
    // file name, the version and the vendor from the product helper.
    RegisterProductInfo();
    Corvo::DriverSupport::DSSetupHooks hooks;
    hooks.m_createDSNConfiguration =
        [](const corvo_wstring& in_driverName, ILogger* in_log,
           std::int32_t in_mode) -> std::unique_ptr<Corvo::DriverSupport::DSDSNConfiguration> {
        // Every DSN configuration this hook makes is a PRDSNConfiguration, which the dialog hook
        // below relies on.
        return std::make_unique<PRDSNConfiguration>(in_driverName, in_log, in_mode, true);
    };
    hooks.m_showDSNDialog = [](void* in_parentWindow, Corvo::DriverSupport::DSDSNConfiguration& io_configuration) {
        // The static_cast is sound only for a configuration made by m_createDSNConfiguration
        // above.
        return PRMainDialog::Show(in_parentWindow, static_cast<PRDSNConfiguration&>(io_configuration));
    };
    Corvo::DriverSupport::SetSetupHooks(hooks);
    // Each call sets the hooks and the product info again and allocates a new driver.
    return new PRDriver();
}
} // namespace Corvo::Presto
