/*
 * Implements the ODBC installer's ConfigDSN request for the driver, taking narrow, UTF-16 or
 * already converted arguments. Each entry point hands RunRequest a conversion lambda. RunRequest
 * starts the shared services and converts the driver name and attribute list; Dispatch then
 * creates a DSDSNConfiguration through the registered setup hooks, loads the attributes, shows the
 * dialog when a parent window is given, and saves or removes the DSN. No exception escapes: each
 * failure is logged, turned into a message and posted to the installer, and the call returns 0.
 * Without SetSetupHooks, every request fails as driver-specific.
 */
#include "Resources/ConfigDSNInternal.h"

#include "CorvoSettingReader.h"
#include "DSIDriverSingleton.h"
#include "Dialogs/DSDSNConfiguration.h"
#include "Dialogs/DSSetupException.h"
#include "ErrorException.h"
#include "IDriver.h"
#include "LogAndTrace.h"
#include "Resources/DSInstaller.h"
#include "SharedSingletonManager.h"
#include "tools/trace.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include <unicode/ustring.h>

using namespace Corvo::Support;

namespace Corvo::DriverSupport {
namespace {
constexpr const char* DS_NS = "Corvo::DriverSupport";
constexpr const char* CLASS_NAME = "ConfigDSNInternal";

// The encoding FromAnsi falls back to for narrow text that is not valid UTF-8 when the application
// expects UTF-8.
constexpr EncodingType LATIN1 = static_cast<EncodingType>(5);

// The installer's request codes; the user-DSN and system-DSN forms of each request are handled
// alike in Dispatch.
enum Request : std::uint16_t
{
    ODBC_ADD_DSN = 1,
    ODBC_CONFIG_DSN = 2,
    ODBC_REMOVE_DSN = 3,
    ODBC_ADD_SYS_DSN = 4,
    ODBC_CONFIG_SYS_DSN = 5,
    ODBC_REMOVE_SYS_DSN = 6
};

// The installer's attribute list up to the NUL that ends its last pair (NULL for an empty list).
template <typename Char>
std::size_t AttributeLength(const Char* in_attributes)
{
    if ((nullptr == in_attributes) || (Char(0) == in_attributes[0]))
    {
        return 0;
    }
    std::size_t length = 0;
    // Example: "a=1\0b=2\0\0" stops at index 7, where two NULs meet, and returns 8, which counts
    // the NUL after the last pair but not the final terminator.
    while (!((Char(0) == in_attributes[length]) && (Char(0) == in_attributes[length + 1])))
    {
        ++length;
    }
    return length + 1;
}

// Narrow text in the application's encoding. unixODBC's SQLConfigDataSourceW calls ConfigDSN with
// each UTF-16 unit cut to one byte, which is Latin-1 for the characters that survive it: text that
// is not UTF-8 where UTF-8 is expected is read that way rather than replaced.
corvo_wstring FromAnsi(const char* in_text, std::size_t in_length)
{
    const std::string_view text(in_text, in_length);
    // Validity is checked only for UTF-8; any other application encoding converts directly.
    if (ENC_UTF8 == corvo_wstring::GetAppCharEncoding())
    {
        UErrorCode status = U_ZERO_ERROR;
        std::int32_t units = 0;
        // A preflight with no destination only measures the input. Only an invalid-character
        // status selects the fallback; any other status leads to the normal conversion below.
        u_strFromUTF8(nullptr, 0, &units, text.data(), static_cast<std::int32_t>(text.size()), &status);
        if ((U_INVALID_CHAR_FOUND == status) || (U_ILLEGAL_CHAR_FOUND == status))
        {
            return corvo_wstring(text, LATIN1);
        }
    }
    return corvo_wstring(in_text, static_cast<corvo_int32>(in_length));
}

// Each NUL-separated piece decoded on its own, so that the decoder never sees the separators.
corvo_wstring AttributesFromAnsi(const char* in_attributes)
{
    const std::size_t length = AttributeLength(in_attributes);
    if (0 == length)
    {
        return corvo_wstring();
    }
    std::u16string text;
    // Example: with length 8 for "a=1\0b=2\0", the pieces "a=1" (end 3) and "b=2" (end 7) are
    // converted, each followed by a NUL, and the loop stops at start 8.
    for (std::size_t start = 0; start < length;)
    {
        const std::size_t end = std::find(in_attributes + start, in_attributes + length, '\0') - in_attributes;
        const corvo_wstring piece = FromAnsi(in_attributes + start, end - start);
        // A piece that converts to a null string adds only its separator.
        if (!piece.IsNull())
        {
            text.append(piece.GetConstBuffer(), static_cast<std::size_t>(piece.GetLength()));
        }
        text.push_back(u'\0');
        start = end + 1;
    }
    return corvo_wstring(text);
}

// One process-wide set of hooks, copied in by SetSetupHooks and read by every request.
DSSetupHooks& Hooks()
{
    static DSSetupHooks hooks;
    return hooks;
}

std::unique_ptr<DSDSNConfiguration> CreateDSNConfiguration(const corvo_wstring& in_driverName, ILogger* in_log,
                                                           std::int32_t in_mode)
{
    // A missing hook makes the request fail as driver-specific instead of calling through null.
    if (nullptr == Hooks().m_createDSNConfiguration)
    {
        throw DSSetupException(DS_SETUP_DRIVER_SPECIFIC);
    }
    return Hooks().m_createDSNConfiguration(in_driverName, in_log, in_mode);
}

bool ShowDSNDialog(void* in_parentWindow, DSDSNConfiguration& io_configuration)
{
    if (nullptr == Hooks().m_showDSNDialog)
    {
        throw DSSetupException(DS_SETUP_DRIVER_SPECIFIC);
    }
    return Hooks().m_showDSNDialog(in_parentWindow, io_configuration);
}

// Keeps the shared singletons initialized for one request. The destructor swallows failures
// because it runs during unwinding inside a noexcept caller.
class SharedServices
{
public:
    SharedServices() { Corvo::DSI::SharedSingletonManager::Initialize(DRIVER); }
    ~SharedServices()
    {
        try
        {
            Corvo::DSI::SharedSingletonManager::Uninitialize();
        }
        catch (...)
        {
            CORVO_TRACE(1, "%s", "The shared services did not stop cleanly.");
        }
    }
};

std::string MessageOf(const ErrorException& in_error)
{
    // Without a driver there is no message source, so the error's unformatted text is used.
    Corvo::DSI::IDriver* driver = Corvo::DSI::DSIDriverSingleton::GetDSIDriver();
    if (nullptr == driver)
    {
        return in_error.ToUnformattedString().GetAsUTF8();
    }
    corvo_wstring message;
    in_error.GetMessage(message, driver->GetMessageSource(), CorvoSettingReader::GetDriverLocale());
    return message.GetAsUTF8();
}

int Dispatch(void* in_parentWindow, std::uint16_t in_request, const corvo_wstring& in_driver,
             const corvo_wstring& in_attributes, ILogger* in_log)
{
    std::unique_ptr<DSDSNConfiguration> configuration;
    switch (in_request)
    {
        case ODBC_ADD_DSN:
        case ODBC_ADD_SYS_DSN:
        {
            configuration = CreateDSNConfiguration(in_driver, in_log, DS_CONFIG_ADD_DSN);
            CORVO_LOG_INFO(in_log, DS_NS, CLASS_NAME, "ConfigDSN", "%s", "Adding new DSN.");
            configuration->Load(in_attributes);
            // Without a parent window the attributes are saved at once; with one, only when the
            // dialog is accepted. Either way the result is 1.
            if ((nullptr == in_parentWindow) || ShowDSNDialog(in_parentWindow, *configuration))
            {
                configuration->Save();
            }
            return 1;
        }
        case ODBC_CONFIG_DSN:
        case ODBC_CONFIG_SYS_DSN:
        {
            configuration = CreateDSNConfiguration(in_driver, in_log, DS_CONFIG_CONFIGURE_DSN);
            configuration->Load(in_attributes);
            // The name is captured before the dialog, so a rename can be detected after saving.
            const corvo_wstring previous = configuration->GetDSN();
            CORVO_LOG_INFO(in_log, DS_NS, CLASS_NAME, "ConfigDSN", "Modifying existing DSN: %s",
                           previous.GetAsUTF8().c_str());
            // A cancelled dialog leaves the entry as it was and still reports success.
            if ((nullptr != in_parentWindow) && !ShowDSNDialog(in_parentWindow, *configuration))
            {
                return 1;
            }
            const corvo_wstring name = configuration->GetDSN();
            CORVO_LOG_INFO(in_log, DS_NS, CLASS_NAME, "ConfigDSN", "Saving settings for DSN: %s",
                           name.GetAsUTF8().c_str());
            // The entry under the new name is complete before the old one goes (Save throws otherwise).
            configuration->Save();
            // Compared with the configuration's key-compare flag. Example: "Sales" renamed "sales"
            // under a case-insensitive compare removes nothing, while a rename to "Sales2" removes
            // "Sales" after the new entry is saved.
            if (0 == name.DoCaseInsensitiveCompare(
                         previous, static_cast<CaseInsensitiveBehaviour>(configuration->GetKeyCompareFlag())))
            {
                return 1;
            }
            // A failed removal returns 0 straight through RunRequest, which posts no installer
            // error for it.
            return DSInstaller::RemoveDSNFromIni(previous.GetAsUTF8()) ? 1 : 0;
        }
        case ODBC_REMOVE_DSN:
        case ODBC_REMOVE_SYS_DSN:
        {
            configuration = CreateDSNConfiguration(in_driver, in_log, DS_CONFIG_REMOVE_DSN);
            configuration->Load(in_attributes);
            const std::string name = configuration->GetDSN().GetAsUTF8();
            CORVO_LOG_INFO(in_log, DS_NS, CLASS_NAME, "ConfigDSN", "Removing DSN: %s", name.c_str());
            return DSInstaller::RemoveDSNFromIni(name) ? 1 : 0;
        }
        default:
            // Any other request code is rejected as an invalid request type.
            throw DSSetupException(DS_SETUP_INVALID_REQUEST_TYPE);
    }
}
} // namespace

void SetSetupHooks(const DSSetupHooks& in_hooks)
{
    // Copies the hooks; this must happen before the first request, or every request fails.
    Hooks() = in_hooks;
}

namespace {
// One request, from its arguments as the installer passed them: the text is converted only once the
// shared services run (a narrow text needs the application's encoding, which they set up), and
// nothing thrown leaves: a setup tool that calls ConfigDSN before any connect is a host like any other.
template <typename Convert>
int RunRequest(void* in_parentWindow, std::uint16_t in_request, Convert&& in_convert) noexcept
{
    // The installer error code stays at this default unless a DSSetupException supplies its own.
    std::int32_t code = DS_INSTALLER_REQUEST_FAILED;
    std::string message;
    try
    {
        // The services outlive the conversion and dispatch, and stop when this block ends, before
        // the error is posted.
        SharedServices services;
        Corvo::DSI::IDriver* driver = Corvo::DSI::DSIDriverSingleton::GetDSIDriver();
        ILogger* log = (nullptr == driver) ? nullptr : driver->GetDriverLog();
        CORVO_LOG_FUNCTION_ENTRANCE(log, DS_NS, CLASS_NAME, "ConfigDSN");
        try
        {
            corvo_wstring driverName;
            corvo_wstring attributes;
            in_convert(driverName, attributes);
            // Success returns from here, so PostError below is reached only on failure.
            return Dispatch(in_parentWindow, in_request, driverName, attributes, log);
        }
        catch (const ErrorException& e)
        {
            CORVO_LOG_CURRENT_EXCEPTION(log, DS_NS, CLASS_NAME, "ConfigDSN");
            message = MessageOf(e);
        }
        catch (const DSSetupException& e)
        {
            message = e.GetErrorMessage().GetAsUTF8();
            CORVO_LOG_ERROR(log, DS_NS, CLASS_NAME, "ConfigDSN", "%s", message.c_str());
            // std::min keeps the posted code no greater than DS_INSTALLER_REQUEST_FAILED.
            code = std::min(e.GetInstallerErrorCode(), DS_INSTALLER_REQUEST_FAILED);
        }
        catch (...)
        {
            CORVO_LOG_ERROR(log, DS_NS, CLASS_NAME, "ConfigDSN", "%s", "Unknown error.");
            // Unknown exceptions get the generic request-failed message.
            message = DSSetupException(DS_SETUP_REQUEST_FAILED).GetErrorMessage().GetAsUTF8();
        }
    }
    catch (...)
    {
        // The shared services could not start (or stop): the driver's message files are out of reach.
        try
        {
            // Wrapped in its own try: if recovering the current exception throws too, the message
            // stays empty and "Request failed." is posted.
            const ErrorException error = ErrorException::GetCurrentExceptionAsErrorException();
            message = error.ToUnformattedString().GetAsUTF8();
        }
        catch (...)
        {
            message.clear();
        }
    }
    try
    {
        // After the last installer call of the request: the installer empties its error list in several of them.
        DSInstaller::PostError(code, message.empty() ? std::string("Request failed.") : message);
    }
    catch (...)
    {
        CORVO_TRACE(1, "%s", "The request's error could not be posted to the installer.");
    }
    // Every failure path ends here with 0.
    return 0;
}
} // namespace

int ConfigDSNInternal::ConfigDSNFromAnsi(void* in_parentWindow, std::uint16_t in_request, const char* in_driver,
                                         const char* in_attributes) noexcept
{
    return RunRequest(in_parentWindow, in_request, [&](corvo_wstring& out_driver, corvo_wstring& out_attributes) {
        // A null driver name gives an empty string; the attributes are decoded piece by piece.
        out_driver = (nullptr == in_driver) ? corvo_wstring() : FromAnsi(in_driver, std::strlen(in_driver));
        out_attributes = AttributesFromAnsi(in_attributes);
    });
}

int ConfigDSNInternal::ConfigDSNFromWide(void* in_parentWindow, std::uint16_t in_request, const char16_t* in_driver,
                                         const char16_t* in_attributes) noexcept
{
    return RunRequest(in_parentWindow, in_request, [&](corvo_wstring& out_driver, corvo_wstring& out_attributes) {
        // UTF-16 attributes need no decoding: they are copied as is, up to and including the NUL
        // after the last pair.
        const std::size_t length = AttributeLength(in_attributes);
        out_driver = (nullptr == in_driver) ? corvo_wstring() : corvo_wstring(in_driver);
        out_attributes =
            (0 == length) ? corvo_wstring() : corvo_wstring(in_attributes, static_cast<corvo_int32>(length));
    });
}

int ConfigDSNInternal::ConfigDSN(void* in_parentWindow, std::uint16_t in_request, const corvo_wstring& in_driver,
                                 const corvo_wstring& in_attributes) noexcept
{
    return RunRequest(in_parentWindow, in_request, [&](corvo_wstring& out_driver, corvo_wstring& out_attributes) {
        // The arguments are already converted and pass through unchanged.
        out_driver = in_driver;
        out_attributes = in_attributes;
    });
}
} // namespace Corvo::DriverSupport
