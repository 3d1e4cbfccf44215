/*
 * Runs a modal "Test Results" dialog that makes a real connection with the DSN settings being
 * edited and shows the outcome. Show builds the dialog on the stack and runs it over a parent.
 * Initialize sets the title and OK caption from string resources, then fills a settings map from
 * the configuration and passes it to TestConnection. TestConnection gets the driver singleton,
 * creates an environment and a connection, applies the settings, and connects and disconnects. On
 * success it returns version and locale text. An ErrorException is caught and turned into a
 * failure text in the result box.
 */
#include "Dialogs/DSTestResultDialog.h"

#include "DSIDriverProperties.h"
#include "DSIDriverSingleton.h"
#include "Dialogs/DSStringResources.h"
#include "ICredentialFactory.h"
#include "IConnection.h"
#include "IDriver.h"
#include "IEnvironment.h"
#include "LogAndTrace.h"
#include "Platform.h"

#include <iterator>

using namespace Corvo::Support;

namespace Corvo::DriverSupport {
namespace {
constexpr const char* DS_NS = "Corvo::DriverSupport";
constexpr const char* CLASS_NAME = "DSTestResultDialog";

constexpr DSControlSpec CONTROLS[] = {
    {DS_IDC_TEST_GROUP, DSControlKind::GROUP_BOX, "Test Results", 7, 7, 246, 128, DS_STYLE_NONE, 0},
    {DS_IDC_TEST_RESULT, DSControlKind::EDIT, "", 14, 20, 232, 108, DS_STYLE_MULTI_LINE | DS_STYLE_READ_ONLY, 0},
    {DS_ID_OK, DSControlKind::BUTTON, "OK", 203, 142, 50, 14, DS_STYLE_DEFAULT, 0},
};
// The control count comes from std::size, so a control added to CONTROLS is counted without
// another edit.
constexpr DSDialogSpec SPEC = {"DSTestResultDialog", "Test Results", 260, 163, CONTROLS, std::size(CONTROLS)};

// A property the driver does not have becomes empty text, so the version line still builds.
corvo_wstring PropertyText(Corvo::DSI::IDriver& in_driver, std::int32_t in_key)
{
    AttributeData* value = in_driver.GetProperty(in_key);
    return (nullptr == value) ? corvo_wstring(u"") : value->GetWStringValue();
}

corvo_wstring LocaleName()
{
    const Platform* platform = Platform::GetPlatform();
    return (nullptr == platform) ? corvo_wstring(u"") : corvo_wstring::CreateFromUTF8(platform->GetLocaleName());
}
} // namespace

DSTestResultDialog::DSTestResultDialog(DSDSNConfiguration& io_configuration)
    : DSDialog(SPEC, io_configuration.GetLog(), DS_NS, CLASS_NAME), m_configuration(io_configuration)
{}

bool DSTestResultDialog::Show(IDSDialogView& io_parent, DSDSNConfiguration& io_configuration)
{
    CORVO_LOG_FUNCTION_ENTRANCE(io_configuration.GetLog(), DS_NS, CLASS_NAME, "Show");
    // The dialog exists only for this call; Show returns true only when the dialog ended with
    // DS_IDOK.
    DSTestResultDialog dialog(io_configuration);
    return DS_IDOK == dialog.RunOver(io_parent);
}

void DSTestResultDialog::Initialize()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, CLASS_NAME, "Initialize");
    corvo_wstring text;
    // These two lookups sit outside the try, so a missing resource throws out of Initialize
    // instead of showing in the result box.
    LoadStringResourceOrThrow(1093, text);
    SetTitle(text);
    LoadStringResourceOrThrow(9114, text);
    SetItemText(DS_ID_OK, text);
    corvo_wstring result(u"");
    try
    {
        SetWaitCursor();
        Corvo::DSI::DSIConnSettingRequestMap settings(m_configuration.GetKeyCompareFlag());
        m_configuration.FillConnectionSettings(settings);
        result = TestConnection(settings) + result;
        CORVO_LOG_INFO(m_log, DS_NS, CLASS_NAME, "Initialize", "%s", "Test connected successfully.");
        result = LoadStringResource(1095) + result;
    }
    catch (const ErrorException& e)
    {
        const corvo_wstring message = DSDialogUtils::GetErrorMessageText(e);
        CORVO_LOG_ERROR(m_log, DS_NS, CLASS_NAME, "Initialize", "%s", message.GetAsUTF8().c_str());
        // When TestConnection throws, result was never assigned, so the failure text is
        // "FAILED!\r\n\r\n" plus the diagnostic message, with no version lines.
        result = LoadStringResource(1094) + message + result;
    }
    // Reached on success and after a caught ErrorException, so the wait cursor set inside the try
    // is restored on both paths.
    SetArrowCursor();
    SetItemText(DS_IDC_TEST_RESULT, result);
}

void DSTestResultDialog::DoOkAction()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, CLASS_NAME, "DoOkAction");
    EndDialog(DS_IDOK);
}

corvo_wstring DSTestResultDialog::TestConnection(Corvo::DSI::DSIConnSettingRequestMap& io_settings)
{
    // Without a driver singleton nothing can be created, so the test fails with the DSNoDriver
    // message.
    Corvo::DSI::IDriver* driver = Corvo::DSI::DSIDriverSingleton::GetDSIDriver();
    if (nullptr == driver)
    {
        CORVO_THROW(ErrorException(DIAG_GENERAL_ERROR, DS_ERROR, corvo_wstring(u"DSNoDriver")));
    }
    std::unique_ptr<Corvo::DSI::IEnvironment> environment = driver->CreateEnvironment();
    environment->SetProperty(Corvo::DSI::DSI_ENV_CLIENT_INTERFACE, AttributeData::MakeNewInt32AttributeData(0));
    // 380 is the ODBC 3.80 version value, the same integer an application passes to declare ODBC
    // 3.80 behaviour.
    environment->SetProperty(Corvo::DSI::DSI_ENV_ODBC_VERSION, AttributeData::MakeNewInt32AttributeData(380));
    std::unique_ptr<ICredentialFactory> factory;
    std::unique_ptr<ICredentials> credentials;
    AttributeData* withCredentials = driver->GetProperty(Corvo::DSI::DSI_DRIVER_CREATE_CONNECTION_WITH_CREDENTIALS);
    // Credentials are used only when bit 1 of the property is set, a factory is created and it
    // returns local credentials. In any other case the connection is created without them.
    if ((nullptr != withCredentials) && (0 != (withCredentials->GetUInt32Value() & 1)))
    {
        factory = driver->CreateCredentialFactory();
        if (factory)
        {
            credentials = factory->GetLocalCredentials();
        }
    }
    std::unique_ptr<Corvo::DSI::IConnection> connection =
        credentials ? environment->CreateConnection(credentials.get()) : environment->CreateConnection();
    const corvo_wstring version = LoadStringResource(1088) +
                                  PropertyText(*driver, Corvo::DSI::DSI_DRIVER_DRIVER_ODBC_VER) +
                                  LoadStringResource(1089) + PropertyText(*driver, Corvo::DSI::DSI_DRIVER_DRIVER_VER) +
                                  LoadStringResource(1091) + LoadStringResource(1092) + LocaleName();
    // The request writes through to io_settings, so settings the driver sets during the update
    // land in the caller's map; RemoveSetting does nothing.
    DSConnectionSettingsRequest request(io_settings);
    Corvo::DSI::DSIConnSettingResponseMap missing(io_settings.GetBehaviour());
    connection->UpdateConnectionSettings(request, missing);
    connection->Connect(request);
    // The connection is dropped right after a successful connect. The connection and the
    // environment are destroyed by their unique_ptrs when the function returns.
    connection->Disconnect();
    return version;
}
} // namespace Corvo::DriverSupport
