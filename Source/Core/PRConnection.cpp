/*
 * Implements the driver's connection to the server on top of the common DSI connection. The
 * constructor opens a numbered log and sets fixed SQLGetInfo capabilities. HandleConnect reads the
 * keys, handles the access-token cache, probes the server through PRConnect, then snapshots
 * settings and authentication so HandleDoReset can restore them. The connection also tracks
 * transactions: whether the driver began them or the application's own SQL did, which commit mode
 * comes back when they end, and, through QueryStarting, QueryEnded, ChooseEnding and
 * RenewTransaction, how a statement's query may end. m_transactionLock guards that shared state.
 */
#include "PRConnection.h"

#include <sql.h>
#include <sqlext.h>

#include "DSIConnProperties.h"
#include "DSIPropertyUtilities.h"
#include "ErrorException.h"
#include "LogAndTrace.h"
#include "PRCacheAccessToken.h"
#include "PRConnect.h"
#include "PRConstants.h"
#include "Dialogs/DSDialogRunner.h"
#include "PRDSNConfiguration.h"
#include "PRDriverLogging.h"
#include "PRMainDialog.h"
#include "PRQueryRewriter.h"
#include "PRStatement.h"
#include "PRSettingKeys.h"
#include "PRUtils.h"
#include "Core/DSConnectionUtils.h"
#include "GeneralUtils/DSConversionUtils.h"
#include "Product/DSProductHelper.h"
#include "tools/ascii.h"

#include <openssl/crypto.h>

#include <atomic>
#include <mutex>

using namespace Corvo::Support;
using namespace Corvo::DSI;
using Corvo::DriverSupport::DSConnectionSettingProperties;
using Corvo::DriverSupport::DSProductHelper;

namespace Corvo::Presto {
namespace {
constexpr const char* CLASS_NAME = "PRConnection";
// How often a query held during a renewal looks at its cancel and its deadline.
constexpr uint32_t RENEWAL_CHECK_MILLISECONDS = 20;

// Serializes the read and increment of g_connectionNumber, since connections may be constructed on
// several threads at once.
std::mutex g_loggerLock;
// Process-wide counter, never reset; the first connection gets log number 0 and each later one the
// next number.
std::uint64_t g_connectionNumber = 0;

// The function and conversion masks this driver answers SQLGetInfo with.
struct MaskProperty
{
    // Connection property the mask is stored under.
    int32_t m_key;
    // Used only in the debug line SetConnectionPropertyValues writes for each mask.
    const char* m_name;
    std::uint32_t m_value;
};
// Shared by the tinyint, smallint, integer, decimal and numeric entries; the bit entry uses it
// with SQL_CVT_WVARCHAR cleared.
constexpr std::uint32_t NUMERIC_CONVERSIONS = 0x80709C;
// The server has no unit below the millisecond for ODBC's billionths of a second.
constexpr std::uint32_t INTERVALS = 0x1FF & ~SQL_FN_TSI_FRAC_SECOND;
// SetConnectionPropertyValues stores every entry in order, both at construction and on reset.
constexpr MaskProperty MASKS[] = {
    {DSI_CONN_NUMERIC_FUNCTIONS, "DSI_CONN_NUMERIC_FUNCTIONS", 0x7FEF7F},
    {DSI_CONN_STRING_FUNCTIONS, "DSI_CONN_STRING_FUNCTIONS", 0x5F7D},
    {DSI_CONN_TIMEDATE_FUNCTIONS, "DSI_CONN_TIMEDATE_FUNCTIONS", 0xE7FFF},
    {DSI_CONN_TIMEDATE_ADD_INTERVALS, "DSI_CONN_TIMEDATE_ADD_INTERVALS", INTERVALS},
    {DSI_CONN_TIMEDATE_DIFF_INTERVALS, "DSI_CONN_TIMEDATE_DIFF_INTERVALS", INTERVALS},
    // The server writes a boolean as "true", not as ODBC's 1.
    {DSI_CONN_SUPPORTED_SQL_BIT_CONVERSIONS, "DSI_CONN_SUPPORTED_SQL_BIT_CONVERSIONS",
     NUMERIC_CONVERSIONS & ~SQL_CVT_WVARCHAR},
    {DSI_CONN_SUPPORTED_SQL_TINYINT_CONVERSIONS, "DSI_CONN_SUPPORTED_SQL_TINYINT_CONVERSIONS", NUMERIC_CONVERSIONS},
    {DSI_CONN_SUPPORTED_SQL_SMALLINT_CONVERSIONS, "DSI_CONN_SUPPORTED_SQL_SMALLINT_CONVERSIONS", NUMERIC_CONVERSIONS},
    {DSI_CONN_SUPPORTED_SQL_INTEGER_CONVERSIONS, "DSI_CONN_SUPPORTED_SQL_INTEGER_CONVERSIONS", NUMERIC_CONVERSIONS},
    {DSI_CONN_SUPPORTED_SQL_BIGINT_CONVERSIONS, "DSI_CONN_SUPPORTED_SQL_BIGINT_CONVERSIONS", 0x80508C},
    {DSI_CONN_SUPPORTED_SQL_REAL_CONVERSIONS, "DSI_CONN_SUPPORTED_SQL_REAL_CONVERSIONS", 0x8050C8},
    {DSI_CONN_SUPPORTED_SQL_DOUBLE_CONVERSIONS, "DSI_CONN_SUPPORTED_SQL_DOUBLE_CONVERSIONS", 0x8070DC},
    {DSI_CONN_SUPPORTED_SQL_DECIMAL_CONVERSIONS, "DSI_CONN_SUPPORTED_SQL_DECIMAL_CONVERSIONS", NUMERIC_CONVERSIONS},
    {DSI_CONN_SUPPORTED_SQL_NUMERIC_CONVERSIONS, "DSI_CONN_SUPPORTED_SQL_NUMERIC_CONVERSIONS", NUMERIC_CONVERSIONS},
    {DSI_CONN_SUPPORTED_SQL_WVARCHAR_CONVERSIONS, "DSI_CONN_SUPPORTED_SQL_WVARCHAR_CONVERSIONS", 0xA3F8DC},
    // The server casts no char(n) to a time.
    {DSI_CONN_SUPPORTED_SQL_WCHAR_CONVERSIONS, "DSI_CONN_SUPPORTED_SQL_WCHAR_CONVERSIONS", 0xA38000 & ~SQL_CVT_TIME},
    {DSI_CONN_SUPPORTED_SQL_VARBINARY_CONVERSIONS, "DSI_CONN_SUPPORTED_SQL_VARBINARY_CONVERSIONS", 0x800},
    {DSI_CONN_SUPPORTED_SQL_DATE_CONVERSIONS, "DSI_CONN_SUPPORTED_SQL_DATE_CONVERSIONS", 0x828000},
    {DSI_CONN_SUPPORTED_SQL_TIME_CONVERSIONS, "DSI_CONN_SUPPORTED_SQL_TIME_CONVERSIONS", 0x830000},
    {DSI_CONN_SUPPORTED_SQL_TIMESTAMP_CONVERSIONS, "DSI_CONN_SUPPORTED_SQL_TIMESTAMP_CONVERSIONS", 0x838000},
    {DSI_CONN_SUPPORTED_SQL_INTERVAL_YEAR_MONTH_CONVERSIONS, "DSI_CONN_SUPPORTED_SQL_INTERVAL_YEAR_MONTH_CONVERSIONS",
     0x800000},
    {DSI_CONN_SUPPORTED_SQL_INTERVAL_DAY_TIME_CONVERSIONS, "DSI_CONN_SUPPORTED_SQL_INTERVAL_DAY_TIME_CONVERSIONS",
     0x800000},
};
// A count of 5 function masks and 17 conversion masks; adding or removing an entry means changing
// this number.
static_assert(std::size(MASKS) == 22, "the function masks and the conversion masks the driver reports");

// SetConnectionPropertyValues stores 0 for each of these 8 keys, so SQLGetInfo reports no
// conversions from these types.
constexpr int32_t UNSUPPORTED_CONVERSIONS[] = {
    DSI_CONN_SUPPORTED_SQL_VARCHAR_CONVERSIONS,     DSI_CONN_SUPPORTED_SQL_BINARY_CONVERSIONS,
    DSI_CONN_SUPPORTED_SQL_CHAR_CONVERSIONS,        DSI_CONN_SUPPORTED_SQL_GUID_CONVERSIONS,
    DSI_CONN_SUPPORTED_SQL_FLOAT_CONVERSIONS,       DSI_CONN_SUPPORTED_SQL_LONGVARBINARY_CONVERSIONS,
    DSI_CONN_SUPPORTED_SQL_LONGVARCHAR_CONVERSIONS, DSI_CONN_SUPPORTED_SQL_WLONGVARCHAR_CONVERSIONS};
} // namespace

// The logger is made before anything logs, so the entrance line already goes to this connection's
// own file. The credentials go both to the Kerberos login and to the settings that HandleConnect's
// key reading fills.
PRConnection::PRConnection(IEnvironment* in_environment, ICredentials* in_credentials)
    : Corvo::DriverSupport::DSCommonConnection(in_environment), m_kerberos(in_credentials)
{
    {
        std::lock_guard<std::mutex> lock(g_loggerLock);
        // Post-increment under the lock, so no two connections share a log file number.
        m_log.reset(CreateLogger(DSProductHelper::GetConnectionLogFileName(g_connectionNumber++)));
    }
    PR_LOG_ENTRANCE(m_log.get(), CLASS_NAME);
    m_settings.m_credentials = in_credentials;
    // Runs before any connect, so the capability properties are in place before the ODBC layer can
    // query them.
    SetConnectionPropertyValues();
}

PRConnection::~PRConnection()
{
    PR_LOG_ENTRANCE(m_log.get(), CLASS_NAME);
}

// Goes straight to DSIConnection::SetProperty and not the override below. The connection-timeout,
// catalog and auto-commit side effects of PRConnection::SetProperty are therefore skipped; for
// example, the auto-commit change in NotifyBeginTransaction does not touch
// m_autoCommitAfterApplicationTransaction.
void PRConnection::SetUInt32(int32_t in_key, std::uint32_t in_value)
{
    DSIConnection::SetProperty(in_key, AttributeData::MakeNewUInt32AttributeData(in_value));
}

// Sets the fixed capabilities. HandleDoReset calls it again, which puts back the isolation
// properties and masks the application may have changed since connect.
void PRConnection::SetConnectionPropertyValues()
{
    DSIPropertyUtilities::SetReadOnly(this, false);
    DSIPropertyUtilities::SetCatalogSupport(this, true);
    DSIPropertyUtilities::SetSchemaSupport(this, true);
    SetUInt32(DSI_CONN_CONVERT_FUNCTIONS, SQL_FN_CVT_CAST | SQL_FN_CVT_CONVERT);
    for (const MaskProperty& mask : MASKS)
    {
        SetUInt32(mask.m_key, mask.m_value);
        CORVO_LOG_DEBUG(m_log.get(), PR_LOG_NAMESPACE, CLASS_NAME, "SetConnectionPropertyValues", "%s: %u", mask.m_name,
                        mask.m_value);
    }
    for (const int32_t key : UNSUPPORTED_CONVERSIONS)
    {
        SetUInt32(key, 0);
    }
    DSIPropertyUtilities::SetTransactionSupport(this, 2);
    // Each connection is a session of its own on the server, with a transaction of its own.
    DSIConnection::SetProperty(DSI_CONN_MULTIPLE_ACTIVE_TXN,
                               AttributeData::MakeNewWStringAttributeData(corvo_wstring(u"Y")));
    DSIConnection::SetProperty(DSI_CONN_CURSOR_COMMIT_BEHAVIOR, AttributeData::MakeNewUInt16AttributeData(1));
    DSIConnection::SetProperty(DSI_CONN_CURSOR_ROLLBACK_BEHAVIOR, AttributeData::MakeNewUInt16AttributeData(1));
    // SQLFetchScroll with SQL_FETCH_NEXT works on the forward-only cursor.
    SetUInt32(DSI_CONN_FORWARD_ONLY_CURSOR_ATTRIBUTES1, SQL_CA1_NEXT);
    // 15 is 1|2|4|8, the four isolation levels StartTransactionText turns into SQL.
    SetUInt32(DSI_CONN_TXN_ISOLATION_OPTION, 15);
    // 1 is the level StartTransactionText writes as READ UNCOMMITTED.
    SetUInt32(DSI_CONN_DEFAULT_TXN_ISOLATION, 1);
    SetUInt32(DSI_CONN_TRANSACTION_ISOLATION, 1);
}

// Called after the probe and on reset, once the session and m_uid hold their final values.
void PRConnection::SetProductProperties()
{
    DSIConnection::SetProperty(DSI_CONN_DBMS_NAME,
                               AttributeData::MakeNewWStringAttributeData(corvo_wstring(u"PRESTO")));
    // Goes through this class's SetProperty, but the catalog equals the session's own, so
    // ChooseCatalog is not called; the value is only stored.
    SetProperty(DSI_CONN_CURRENT_CATALOG,
                AttributeData::MakeNewWStringAttributeData(corvo_wstring::CreateFromUTF8(m_session.GetCatalog())));
    DSIConnection::SetProperty(DSI_CONN_USER_NAME, AttributeData::MakeNewWStringAttributeData(
                                                       corvo_wstring::CreateFromUTF8(m_settings.m_uid)));
}

// The same m_log object serves as both the DSLogger and the ILogger that GetConnectionLog returns.
Corvo::DriverSupport::DSLogger* PRConnection::GetDSLogger()
{
    return m_log.get();
}

ILogger* PRConnection::GetConnectionLog()
{
    return m_log.get();
}

void PRConnection::HandleConnect(const DSIConnSettingRequestMap& in_settings)
{
    // A catalog the application chose before (SQL_ATTR_CURRENT_CATALOG) stands unless the keys
    // name one.
    m_settings.m_catalog = m_session.GetDefaultCatalog();
    // The schema is taken from the session in the same way, before the keys can replace it.
    m_settings.m_schema = m_session.GetDefaultSchema();
    // This has to come first: the token cache built next, the OIDC check and every later step read
    // what it puts into m_settings and m_auth.
    PRConnect::ReadConnectionKeys(in_settings, m_settings, m_session, m_auth, m_log.get(), m_log.get());
    // Built on every connect, whatever the authentication type; only the OIDC branch below uses it
    // here.
    m_tokenCache = std::make_unique<PRCacheAccessToken>(m_log.get(), m_settings);
    // The cache is for OpenID Connect tokens only; a JWT is the application's to keep.
    if ((AUTH_OIDC == m_settings.m_authType) && m_settings.m_cacheAccessToken)
    {
        // A token given in the keys wins and replaces the cached one; without one, the cache may
        // supply it.
        if (m_auth.HasAccessToken())
        {
            StoreAccessTokenInCache();
        }
        else
        {
            FetchCachedAccessToken();
        }
    }
    // AUTO_IPD keeps its base value unless the keys turn it off.
    if (!m_settings.m_autoIPD)
    {
        SetUInt32(DSI_CONN_AUTO_IPD, 0);
    }
    // m_forcesAutoCommit is set only at the end of the connect. This store goes through SetUInt32,
    // so IsValueSupported is not consulted.
    if (m_settings.m_ignoreSQLAttrAutoCommit)
    {
        SetUInt32(DSI_CONN_AUTOCOMMIT, 1);
    }
    // Copied into the transport so the probe's requests, and those of later statements, use the
    // application's connection timeout.
    m_settings.m_transport.m_connectionTimeout.Set(GetUInt32Property(DSI_CONN_CONNECTION_TIMEOUT));
    // SQL_ATTR_LOGIN_TIMEOUT bounds the whole connect, every request of the probe and a browser
    // sign-in included.
    RESTInterrupt login;
    // GetUInt32Property gives 0 when the property is absent.
    login.SetDeadline(GetUInt32Property(DSI_CONN_LOGIN_TIMEOUT), RESTInterrupt::LOGIN_TIMEOUT);
    // Set up before the probe, whose requests already authenticate.
    m_kerberos.SetUp(in_settings, m_settings, m_auth, m_log.get());
    // A refused cached token is removed on both paths, so it leaves the cache even when the probe
    // throws and the connect fails.
    try
    {
        PRConnect::ProbeServer(in_settings, m_settings, m_session, m_auth, m_log.get(), &login);
    }
    catch (...)
    {
        ForgetRefusedCachedToken();
        throw;
    }
    ForgetRefusedCachedToken();
    // TakeTokenStoreRequest sits leftmost, so the request is always taken and cleared, even when
    // the remaining conditions are false.
    if (m_auth.TakeTokenStoreRequest() && m_settings.m_cacheAccessToken && (AUTH_OIDC == m_settings.m_authType) &&
        m_auth.HasAccessToken())
    {
        StoreAccessTokenInCache();
    }
    PRKerberosLogin::WarnWhenServerIgnoresKerberos(m_settings, m_auth, m_log.get(), GetWarningListener());
    // m_serverVersion is the text the probe just learned.
    DSIConnection::SetProperty(DSI_CONN_DBMS_VER, AttributeData::MakeNewWStringAttributeData(
                                                      corvo_wstring::CreateFromUTF8(m_settings.m_serverVersion)));
    SetProductProperties();
    LogSettings();
    // HandleDoReset restores these copies, so a reset returns to the state right after connect,
    // probe results included.
    m_savedSettings = m_settings;
    m_savedAuth = m_auth;
    // Set last, so IsValueSupported starts refusing manual commit only once the connect has
    // succeeded.
    m_forcesAutoCommit = m_settings.m_ignoreSQLAttrAutoCommit;
}

// The static lock is shared by every connection in the process, so only one reads or removes the
// cache entry at a time. With an empty cache key, nothing is read and the cache is left as it is.
void PRConnection::FetchCachedAccessToken()
{
    static std::mutex s_fetchLock;
    if (m_settings.m_tokenCacheKey.empty())
    {
        return;
    }
    std::lock_guard<std::mutex> lock(s_fetchLock);
    std::string token;
    std::uint64_t expiry = 0;
    // The cache gives a value only when GetValue succeeds; an empty token counts as a miss.
    if (m_tokenCache && m_tokenCache->GetValue(token, expiry) && !token.empty())
    {
        m_auth.SetAccessToken(token, true);
        CORVO_LOG_INFO(m_log.get(), PR_LOG_NAMESPACE, CLASS_NAME, "FetchCachedAccessToken",
                       "Successfully fetched valid token.");
    }
    else if (m_tokenCache)
    {
        // An expired or unreadable entry leaves the file now, not at the next store.
        m_tokenCache->RemoveValue();
    }
    // Runs on both the hit and the miss path, so the local copy of the token is wiped before the
    // function returns.
    OPENSSL_cleanse(token.data(), token.size());
}

// The expiry comes from PRCacheAccessToken::GetTokenExpiry, given the token and the current Unix
// time. The local copy is wiped once the cache has it.
void PRConnection::StoreAccessTokenInCache()
{
    if (!m_tokenCache)
    {
        return;
    }
    std::string token = m_auth.GetAccessToken();
    const std::uint64_t now = Corvo::DriverSupport::DSConversionUtils::GetCurrTimeAsUnixTimestamp(m_log.get());
    m_tokenCache->SetValue(token, PRCacheAccessToken::GetTokenExpiry(token, now));
    OPENSSL_cleanse(token.data(), token.size());
}

void PRConnection::ForgetRefusedCachedToken()
{
    // TakeCachedTokenRefusal is evaluated first, so the refusal flag is taken and cleared even
    // when there is no cache.
    if (m_auth.TakeCachedTokenRefusal() && m_tokenCache)
    {
        // The server refused the token the cache gave: no later connection should try it again.
        m_tokenCache->RemoveValue();
        CORVO_LOG_INFO(m_log.get(), PR_LOG_NAMESPACE, CLASS_NAME, __func__,
                       "The server refused the cached access token; it was removed from the cache.");
    }
}

// Settings and authentication go back to the post-connect snapshot first; the session is then
// reset from those restored settings, not from whatever the statements changed. m_forcesAutoCommit
// is left as the connect set it.
void PRConnection::HandleDoReset()
{
    PR_LOG_ENTRANCE(m_log.get(), CLASS_NAME);
    m_settings = m_savedSettings;
    m_auth = m_savedAuth;
    // The timeout is read again from the property, since the snapshot holds the value from connect
    // time.
    m_settings.m_transport.m_connectionTimeout.Set(GetUInt32Property(DSI_CONN_CONNECTION_TIMEOUT));
    m_session.Reset(m_settings);
    SetConnectionPropertyValues();
    DSIConnection::SetProperty(DSI_CONN_DBMS_VER, AttributeData::MakeNewWStringAttributeData(
                                                      corvo_wstring::CreateFromUTF8(m_settings.m_serverVersion)));
    SetProductProperties();
}

// Host and Port are verified as required; every other key of the list, plus the proxy and SSL
// keys, is only optional. The user and password rules depend on the authentication type.
void PRConnection::HandleUpdateConnectionSettings(const DSIConnSettingRequestMap& in_settings,
                                                  DSIConnSettingResponseMap& out_response)
{
    VerifyRequiredSetting(corvo_wstring(u"Host"), in_settings, out_response, false);
    VerifyRequiredSetting(corvo_wstring(u"Port"), in_settings, out_response, false);
    for (const char16_t* key : {u"AuthenticationType",
                                u"KrbServiceName",
                                u"UseGSSAPI",
                                u"Catalog",
                                u"Schema",
                                u"TimeZoneID",
                                u"ApplicationNamePrefix",
                                u"ApplicationName",
                                u"ExtraCredentials",
                                u"ClientTags",
                                u"ConnectionTest",
                                u"StallTimeout",
                                u"MaxResponseSizeMB",
                                u"AutoIPD",
                                u"UseUnicodeSqlCharacterTypes",
                                u"AllowMetadataFromMultipleCatalogs",
                                u"CallingAppName",
                                u"UseDSNSchemaForMetadata",
                                u"UseSystemCatalogForMetadata",
                                u"UseEqualInMetadataFilters",
                                u"AllowHTTPRedirect",
                                u"IgnoreBrokenCatalog",
                                u"AccessToken",
                                u"ServerVersion",
                                u"ServerDistro",
                                u"CharSupported",
                                u"RealSupported",
                                u"Roles",
                                u"AutoCommit",
                                u"DescribeInputOutSupported",
                                u"PrepareSupported",
                                u"EnableCookies",
                                u"CookieJar"})
    {
        VerifyOptionalSetting(corvo_wstring(key), in_settings, out_response, true);
    }
    const Corvo::DriverSupport::DSConnectionSettingProperties options;
    Corvo::DriverSupport::DSConnectionUtils::UpdateHttpProxyConnectionSettings(
        in_settings, out_response, GetConnectionLog(), GetProxySettingKeys(), options);
    Corvo::DriverSupport::DSConnectionUtils::UpdateSslConnectionSettings(in_settings, out_response, GetConnectionLog(),
                                                                         GetSslSettingKeys(), options);
    // LDAP asks for the user and the password (optional when its stored form is there).
    const auto type = in_settings.find(corvo_wstring(u"AuthenticationType"));
    // The type is compared without case against the LDAP name. An absent AuthenticationType key
    // falls to the else branch, where UID is optional.
    if ((in_settings.end() != type) && Ascii::EqualsIgnoreCase(type->second.GetWStringValue().GetAsUTF8(),
                                                               std::string_view(AUTH_TYPE_NAMES[AUTH_LDAP])))
    {
        Corvo::DriverSupport::DSConnectionUtils::UpdateUidPwdConnectionSettings(
            in_settings, out_response, GetUidPwdSettingKeys(), GetConnectionLog(), options);
    }
    else
    {
        VerifyOptionalSetting(corvo_wstring(u"UID"), in_settings, out_response, true);
    }
}

// Only logs entrance; this override neither reads nor verifies the key.
void PRConnection::ReadIgnoreTransactions(const DSIConnSettingRequestMap&, const DSConnectionSettingProperties&)
{
    PR_LOG_ENTRANCE(m_log.get(), CLASS_NAME);
}

void PRConnection::VerifyIgnoreTransactions(const DSIConnSettingRequestMap&, DSIConnSettingResponseMap&)
{
    PR_LOG_ENTRANCE(m_log.get(), CLASS_NAME);
}

// Each statement gets a pointer to the live m_settings, not a copy, so later changes such as a new
// connection timeout reach it. The connection must outlive its statements.
std::unique_ptr<IStatement> PRConnection::CreateStatement()
{
    PR_LOG_ENTRANCE(m_log.get(), CLASS_NAME);
    return std::make_unique<PRStatement>(this, &m_settings);
}

// m_forcesAutoCommit is cleared so that, until the next connect, IsValueSupported accepts
// auto-commit off again.
void PRConnection::Disconnect()
{
    PR_LOG_ENTRANCE(m_log.get(), CLASS_NAME);
    // The connection's own tickets go with it.
    m_kerberos.Release(m_settings, &m_savedSettings);
    m_forcesAutoCommit = false;
}

// Values in this connection's own map win; any other key goes to the base class.
AttributeData* PRConnection::GetCustomProperty(int32_t in_key)
{
    const auto found = m_customPropertyValues.find(in_key);
    return (m_customPropertyValues.end() == found) ? DSIConnection::GetCustomProperty(in_key) : found->second.get();
}

int32_t PRConnection::GetCustomPropertyType(int32_t in_key)
{
    const auto found = m_customPropertyTypes.find(in_key);
    return (m_customPropertyTypes.end() == found) ? DSIConnection::GetCustomPropertyType(in_key) : found->second;
}

// Only this connection's type map is consulted here, unlike the two getters above, which fall back
// to the base class.
bool PRConnection::IsCustomProperty(int32_t in_key)
{
    return m_customPropertyTypes.count(in_key) > 0;
}

// Every custom property is read-only here: the value is never stored, and this method deletes it,
// so the caller must not use it afterward.
void PRConnection::SetCustomProperty(int32_t in_key, AttributeData* in_value)
{
    CORVO_LOG_INFO(m_log.get(), PR_LOG_NAMESPACE, CLASS_NAME, "SetCustomProperty",
                   "Ignoring attempt to set connection property %d.", in_key);
    delete in_value;
}

AttributeData* PRConnection::GetProperty(int32_t in_key)
{
    if (DSI_CONN_CURRENT_CATALOG == in_key)
    {
        // A USE statement may have changed the catalog since it was last stored. Stored anew only
        // then: a value another thread still reads is replaced only by a change it must see.
        const corvo_wstring catalog = corvo_wstring::CreateFromUTF8(m_session.GetCatalog());
        // The catalog is read from the session before the lock. A missing or non-string stored
        // value is also replaced.
        CriticalSectionLock lock(GetPropertyLock());
        const AttributeData* stored = DSIConnection::GetProperty(DSI_CONN_CURRENT_CATALOG);
        if ((nullptr == stored) || (ATTR_WSTRING != stored->GetAttributeType()) ||
            (stored->GetWStringValue() != catalog))
            DSIConnection::SetProperty(DSI_CONN_CURRENT_CATALOG, AttributeData::MakeNewWStringAttributeData(catalog));
        return DSIConnection::GetProperty(in_key);
    }
    return DSIConnection::GetProperty(in_key);
}

// Reads the base value directly, without the catalog refresh above; an absent property reads as 0.
std::uint32_t PRConnection::GetUInt32Property(int32_t in_key)
{
    const AttributeData* value = DSIConnection::GetProperty(in_key);
    return (nullptr == value) ? 0 : value->GetUInt32Value();
}

// The three checks only add side effects; the value is always stored through the base class at the
// end, whatever the key.
void PRConnection::SetProperty(int32_t in_key, AttributeData* in_value)
{
    if ((DSI_CONN_CONNECTION_TIMEOUT == in_key) && (nullptr != in_value))
    {
        // The requests of every statement read it as they start.
        m_settings.m_transport.m_connectionTimeout.Set(in_value->GetUInt32Value());
    }
    if ((DSI_CONN_CURRENT_CATALOG == in_key) && (nullptr != in_value))
    {
        const std::string catalog = in_value->GetWStringValue().GetAsUTF8();
        // An empty catalog, or the one already current, leaves the session alone.
        if (!catalog.empty() && (catalog != m_session.GetCatalog()))
        {
            m_session.ChooseCatalog(catalog);
        }
    }
    if ((DSI_CONN_AUTOCOMMIT == in_key) && (nullptr != in_value))
    {
        // Off set inside the application's own transaction asks for manual commit, which the ODBC
        // layer is in from then on: the transaction's end must not bring auto-commit back.
        CriticalSectionLock lock(m_transactionLock);
        // Example: auto-commit on, then the application runs START TRANSACTION, so
        // NotifyBeginTransaction records 1 and stores 0. The application then sets auto-commit
        // off, and 0 is recorded here. At COMMIT, RestoreCommitMode writes 0 and manual commit
        // stays.
        if (m_inApplicationTransaction)
        {
            m_autoCommitAfterApplicationTransaction = in_value->GetUInt32Value();
        }
    }
    DSIConnection::SetProperty(in_key, in_value);
}

// The only refusal added here is auto-commit off while it is forced; every other key and value is
// left to the base class.
bool PRConnection::IsValueSupported(int32_t in_key, const AttributeData& in_value)
{
    // Manual-commit mode would have the ODBC layer count a transaction before each statement that
    // no server began, and refuse the application's own START TRANSACTION as a second one.
    if ((DSI_CONN_AUTOCOMMIT == in_key) && m_forcesAutoCommit && (0 == in_value.GetUIntNativeValue()))
    {
        return false;
    }
    return DSCommonConnection::IsValueSupported(in_key, in_value);
}

AttributeData* PRConnection::GetClosestSupportedValue(int32_t in_key, const AttributeData& in_value)
{
    // Whatever value was asked for, the closest supported auto-commit value while forced is 1.
    if ((DSI_CONN_AUTOCOMMIT == in_key) && m_forcesAutoCommit)
    {
        return AttributeData::MakeNewUInt32AttributeData(1);
    }
    return DSCommonConnection::GetClosestSupportedValue(in_key, in_value);
}

// The final semicolon is removed before the rewrite, which also takes the calling application's
// name. When the rewrite throws an ErrorException, the error is logged and the input comes back
// unchanged; other exception types propagate.
void PRConnection::ToNativeSql(const corvo_wstring& in_sql, corvo_wstring& out_nativeSql)
{
    try
    {
        const std::string text = in_sql.GetAsUTF8();
        out_nativeSql = corvo_wstring::CreateFromUTF8(
            RewriteQuery(WithoutFinalSemicolon(text), std::string_view(m_settings.m_callingAppName)));
    }
    catch (ErrorException& e)
    {
        m_log->LogError(PR_LOG_NAMESPACE, CLASS_NAME, __func__, e);
        out_nativeSql = in_sql;
    }
}

void PRConnection::SetTransactionStateListener(ITransactionStateListener* in_listener)
{
    // Kept here too, because the transaction methods below notify it directly.
    m_listener = in_listener;
    DSIConnection::SetTransactionStateListener(in_listener);
}

// Runs the statement to its end and throws its query errors; the first cell of the result is
// discarded. No interrupt is passed, so the login timeout does not bound it.
void PRConnection::ExecuteDirect(const std::string& in_sql)
{
    PR_LOG_ENTRANCE(m_log.get(), CLASS_NAME);
    std::string unused;
    PRConnect::QueryFirstCell(m_settings, m_session, m_auth, m_log.get(), in_sql, unused);
}

// Example: isolation 2 and access mode 1 give "START TRANSACTION ISOLATION LEVEL READ COMMITTED,
// READ ONLY". With both properties absent, isolation counts as 0 and mode as 2, giving plain
// "START TRANSACTION". A value such as 3 matches no case, so no level is written.
std::string PRConnection::StartTransactionText()
{
    std::string sql = "START TRANSACTION";
    const AttributeData* isolation = DSIConnection::GetProperty(DSI_CONN_TRANSACTION_ISOLATION);
    bool hasLevel = true;
    switch ((nullptr == isolation) ? 0 : isolation->GetUInt32Value())
    {
        case 1:
            sql += " ISOLATION LEVEL READ UNCOMMITTED";
            break;
        case 2:
            sql += " ISOLATION LEVEL READ COMMITTED";
            break;
        case 4:
            sql += " ISOLATION LEVEL REPEATABLE READ";
            break;
        case 8:
            sql += " ISOLATION LEVEL SERIALIZABLE";
            break;
        default:
            hasLevel = false;
            break;
    }
    const AttributeData* access = DSIConnection::GetProperty(DSI_CONN_ACCESS_MODE);
    const std::uint32_t mode = (nullptr == access) ? 2 : access->GetUInt32Value();
    if (mode <= 1)
    {
        // The comma appears only when a level precedes the access mode; with mode 0 and no level
        // the result is "START TRANSACTION READ WRITE".
        sql += std::string(hasLevel ? "," : "") + ((0 == mode) ? " READ WRITE" : " READ ONLY");
    }
    return sql;
}

void PRConnection::BeginTransaction()
{
    PR_LOG_ENTRANCE(m_log.get(), CLASS_NAME);
    // With auto-commit forced, no transaction is started; Commit and Rollback then find no
    // transaction ID and do nothing.
    if (m_settings.m_ignoreSQLAttrAutoCommit)
    {
        CORVO_LOG_DEBUG(m_log.get(), PR_LOG_NAMESPACE, CLASS_NAME, "BeginTransaction",
                        "Ignoring SQL_ATTR_AUTOCOMMIT value since 'AutoCommit Always True' configuration set. Hence "
                        "No Transaction started");
        return;
    }
    {
        CriticalSectionLock lock(m_transactionLock);
        // Set before the statement runs. If NotifyBeginTransaction is called while START
        // TRANSACTION executes, it finds this flag and does not count the transaction as the
        // application's.
        m_inDriverTransaction = true;
    }
    try
    {
        ExecuteDirect(StartTransactionText());
    }
    catch (const ErrorException&)
    {
        // A failed start leaves no driver transaction behind, so ChooseEnding and
        // NotifyBeginTransaction do not see one.
        CriticalSectionLock lock(m_transactionLock);
        m_inDriverTransaction = false;
        throw;
    }
}

// Noexcept, because it runs while another error is already propagating. Every failure inside is
// logged, never thrown.
void PRConnection::ForgetFailedTransaction() noexcept
{
    try
    {
        const std::string failed = m_session.GetTransactionId();
        if (NO_TRANSACTION_ID != failed)
        {
            // A ROLLBACK of what the server may still hold; the server has usually dropped it.
            try
            {
                ExecuteDirect("ROLLBACK");
            }
            catch (ErrorException& e)
            {
                m_log->LogError(PR_LOG_NAMESPACE, CLASS_NAME, "ForgetFailedTransaction", e);
            }
        }
        // All flags are cleared under the lock in one step. The listener is called only after the
        // lock is released, and only when a transaction was marked open.
        bool wasOpen = false;
        {
            CriticalSectionLock lock(m_transactionLock);
            m_session.SetTransactionId(NO_TRANSACTION_ID);
            wasOpen = m_inDriverTransaction || m_inApplicationTransaction;
            if (m_inApplicationTransaction)
            {
                RestoreCommitMode();
            }
            m_inDriverTransaction = false;
            m_inApplicationTransaction = false;
            m_endRequested = false;
        }
        // The next statement of a manual-commit connection begins a new transaction; an
        // auto-commit one is out of the application's transaction.
        if (wasOpen && (nullptr != m_listener))
        {
            m_listener->NotifyRollback(false);
        }
    }
    catch (...)
    {
        Corvo::Support::Impl::LogCurrentException(m_log.get(), __FILE__, PR_LOG_NAMESPACE, CLASS_NAME,
                                                  "ForgetFailedTransaction", __LINE__);
    }
}

void PRConnection::Commit()
{
    PR_LOG_ENTRANCE(m_log.get(), CLASS_NAME);
    // BeginTransaction started nothing, so unless the application began a transaction with its own
    // SQL there is nothing to commit: a COMMIT would fail with "No transaction in progress" where
    // ODBC expects success.
    if (m_settings.m_ignoreSQLAttrAutoCommit && (NO_TRANSACTION_ID == m_session.GetTransactionId()))
    {
        // The application's own transaction, when there is one, still gets its COMMIT below.
        CORVO_LOG_DEBUG(m_log.get(), PR_LOG_NAMESPACE, CLASS_NAME, "Commit",
                        "Ignoring SQL_ATTR_AUTOCOMMIT value since 'AutoCommit Always True' configuration set. Hence "
                        "Commit will not be done");
        return;
    }
    EndTransaction(true);
}

void PRConnection::Rollback()
{
    PR_LOG_ENTRANCE(m_log.get(), CLASS_NAME);
    // Same rule as Commit: with auto-commit forced and no transaction ID, there is nothing to roll
    // back.
    if (m_settings.m_ignoreSQLAttrAutoCommit && (NO_TRANSACTION_ID == m_session.GetTransactionId()))
    {
        CORVO_LOG_DEBUG(m_log.get(), PR_LOG_NAMESPACE, CLASS_NAME, "Rollback",
                        "Ignoring SQL_ATTR_AUTOCOMMIT value since 'AutoCommit Always True' configuration set. Hence "
                        "Rollback will not be done");
        return;
    }
    EndTransaction(false);
}

void PRConnection::EndTransaction(bool in_commit)
{
    {
        CriticalSectionLock lock(m_transactionLock);
        // Marks this end as the ODBC layer's own request. NotifyEndTransaction then skips the
        // listener and does not force auto-commit on.
        m_endRequested = true;
    }
    try
    {
        ExecuteDirect(in_commit ? "COMMIT" : "ROLLBACK");
        // Called after a successful COMMIT or ROLLBACK. It clears the transaction ID and all three
        // flags, m_endRequested included.
        NotifyEndTransaction(in_commit);
    }
    catch (const ErrorException&)
    {
        // The server ends a transaction at its COMMIT or ROLLBACK whatever the outcome.
        ForgetFailedTransaction();
        throw;
    }
}

// Reached while the driver's own START TRANSACTION runs, it does nothing. Otherwise the
// application's SQL began the transaction.
void PRConnection::NotifyBeginTransaction()
{
    PR_LOG_ENTRANCE(m_log.get(), CLASS_NAME);
    CriticalSectionLock lock(m_transactionLock);
    if (!m_inDriverTransaction)
    {
        // Outside a transaction of the driver's, so in auto-commit mode, which its end brings back
        // unless the application chooses otherwise meanwhile.
        m_inApplicationTransaction = true;
        // The mode to restore at the end, unless SetProperty records another while the transaction
        // lasts.
        m_autoCommitAfterApplicationTransaction = 1;
        // Through SetUInt32, so the override's auto-commit handling does not overwrite the value
        // just recorded.
        SetUInt32(DSI_CONN_AUTOCOMMIT, 0);
        if (nullptr != m_listener)
        {
            m_listener->NotifyBegin();
        }
    }
}

// Example: the driver began a transaction and the application's own SQL runs COMMIT. The driver
// flag is set and no end was requested, so auto-commit is left unchanged and the listener gets
// NotifyCommit(true).
void PRConnection::NotifyEndTransaction(bool in_committed)
{
    PR_LOG_ENTRANCE(m_log.get(), CLASS_NAME);
    CriticalSectionLock lock(m_transactionLock);
    m_session.SetTransactionId(NO_TRANSACTION_ID);
    // Whoever ends the application's transaction, its SQL or SQLEndTran, its commit mode is back.
    if (m_inApplicationTransaction)
    {
        RestoreCommitMode();
    }
    else if (!m_endRequested && !m_inDriverTransaction)
    {
        SetUInt32(DSI_CONN_AUTOCOMMIT, 1);
    }
    // Only an end that came from SQL is reported; an end through SQLEndTran already went through
    // the ODBC layer.
    if (!m_endRequested)
    {
        if (nullptr != m_listener)
        {
            if (in_committed)
            {
                m_listener->NotifyCommit(true);
            }
            else
            {
                m_listener->NotifyRollback(true);
            }
        }
    }
    m_inDriverTransaction = false;
    m_inApplicationTransaction = false;
    m_endRequested = false;
}

// Both callers hold m_transactionLock while they call it.
void PRConnection::RestoreCommitMode()
{
    SetUInt32(DSI_CONN_AUTOCOMMIT, m_autoCommitAfterApplicationTransaction);
}

namespace {
// Update types that change the session only, never data.
constexpr std::string_view SESSION_ONLY_UPDATES[] = {
    "PREPARE", "DEALLOCATE", "SET SESSION", "RESET SESSION", "SET SESSION AUTHORIZATION", "RESET SESSION AUTHORIZATION",
    "USE",     "SET ROLE",   "SET PATH",    "SET TIME ZONE", "START TRANSACTION",         "COMMIT",
    "ROLLBACK"};
} // namespace

// Session-only types are matched without case and never mark writes. Any other type, inside a
// transaction, marks it as having writes, so ChooseEnding will not roll it back.
void PRConnection::NoteUpdateType(std::string_view in_updateType)
{
    for (const std::string_view type : SESSION_ONLY_UPDATES)
    {
        if (Ascii::EqualsIgnoreCase(in_updateType, type))
        {
            return;
        }
    }
    CriticalSectionLock lock(m_transactionLock);
    const std::string id = m_session.GetTransactionId();
    if (NO_TRANSACTION_ID == id)
    {
        return;
    }
    // A transaction not seen before starts its count of open queries at 0.
    if (id != m_trackedTransactionId)
    {
        m_trackedTransactionId = id;
        m_openQueries = 0;
    }
    m_transactionHasWrites = true;
}

// Returns the transaction ID the query runs in, or an empty string outside one; the caller passes
// that same value to QueryEnded and ChooseEnding. Each non-empty return adds one to m_openQueries.
std::string PRConnection::QueryStarting(const RESTInterrupt& in_interrupt)
{
    CriticalSectionLock lock(m_transactionLock);
    // The transaction is being rolled back and begun again: a query sent now would run in the
    // ended one, or its close would take the new one for another.
    while (m_isRenewing)
    {
        // While waiting, the query's cancel and deadline are checked every 20 ms, so a renewal
        // cannot hold a query forever. RenewTransaction's NotifyAll wakes the waiters earlier.
        in_interrupt.ThrowIfStopped();
        m_transactionLock.Wait(RENEWAL_CHECK_MILLISECONDS);
    }
    const std::string id = m_session.GetTransactionId();
    if (NO_TRANSACTION_ID == id)
    {
        return std::string();
    }
    // A new transaction resets both the count and the write mark, since they belonged to the
    // previous one.
    if (id != m_trackedTransactionId)
    {
        m_trackedTransactionId = id;
        m_openQueries = 0;
        m_transactionHasWrites = false;
    }
    ++m_openQueries;
    return id;
}

void PRConnection::QueryEnded(const std::string& in_transactionId)
{
    CriticalSectionLock lock(m_transactionLock);
    // A query from an older transaction, or a count already at 0, changes nothing, so the count
    // never goes below 0.
    if ((in_transactionId == m_trackedTransactionId) && (m_openQueries > 0))
    {
        --m_openQueries;
    }
}

// Chooses how an unfinished query ends: CANCEL when its transaction is gone or being renewed,
// READ_TO_END when a rollback would cost something, CANCEL_AND_RENEW otherwise.
PRQueryEnding PRConnection::ChooseEnding(const std::string& in_transactionId)
{
    CriticalSectionLock lock(m_transactionLock);
    if (m_isRenewing || (in_transactionId != m_session.GetTransactionId()))
    {
        // The query's transaction has ended already, or is being rolled back.
        return PRQueryEnding::CANCEL;
    }
    const bool tracked = (in_transactionId == m_trackedTransactionId);
    // Rolling back would lose the writes or break the other queries; a transaction the
    // application began with its own SQL cannot be begun again as it was.
    if ((tracked && (m_transactionHasWrites || (m_openQueries > 1))) || !m_inDriverTransaction)
    {
        return PRQueryEnding::READ_TO_END;
    }
    // Decided with no other query in the transaction, and none starts in it until the renewal ends.
    m_isRenewing = true;
    return PRQueryEnding::CANCEL_AND_RENEW;
}

// Noexcept, so the renewal flag is always cleared and the waiters always woken, whatever the
// ROLLBACK and START TRANSACTION do.
void PRConnection::RenewTransaction(const std::string& in_transactionId) noexcept
{
    PR_LOG_ENTRANCE(m_log.get(), CLASS_NAME);
    try
    {
        try
        {
            // A failed ROLLBACK is logged and the restart is still tried.
            ExecuteDirect("ROLLBACK");
        }
        catch (ErrorException& e)
        {
            m_log->LogError(PR_LOG_NAMESPACE, CLASS_NAME, "RenewTransaction", e);
        }
        try
        {
            ExecuteDirect(StartTransactionText());
        }
        catch (ErrorException& e)
        {
            m_log->LogError(PR_LOG_NAMESPACE, CLASS_NAME, "RenewTransaction", e);
            // Statements must never commit at once while the application holds a transaction: they
            // keep naming the ended one, which the server refuses until the application ends it.
            m_session.SetTransactionId(in_transactionId);
        }
    }
    catch (...)
    {
        Corvo::Support::Impl::LogCurrentException(m_log.get(), __FILE__, PR_LOG_NAMESPACE, CLASS_NAME,
                                                  "RenewTransaction", __LINE__);
    }
    CriticalSectionLock lock(m_transactionLock);
    m_isRenewing = false;
    m_transactionLock.NotifyAll();
}

// Called at the end of HandleConnect only, not on reset.
void PRConnection::LogSettings()
{
    ILogger* log = m_log.get();
    PR_LOG_ENTRANCE(log, CLASS_NAME);
// A local macro; it is undefined again after the last line.
#define CORVO_SETTING_LINE(format, ...)                                                                                \
    CORVO_LOG_INFO(log, PR_LOG_NAMESPACE, CLASS_NAME, "LogSettings", format, __VA_ARGS__)
    CORVO_SETTING_LINE("m_xPrestoUser: %s", m_settings.m_xPrestoUser.c_str());
    CORVO_SETTING_LINE("m_hostAndPort: %s", m_settings.m_hostAndPort.c_str());
    CORVO_SETTING_LINE("m_catalog: %s", m_settings.m_catalog.c_str());
    CORVO_SETTING_LINE("m_schema: %s", m_settings.m_schema.c_str());
    CORVO_SETTING_LINE("m_timezoneID: %s", m_settings.m_timezoneID.c_str());
    CORVO_SETTING_LINE("m_applicationNamePrefix: %s", m_settings.m_applicationNamePrefix.c_str());
    CORVO_SETTING_LINE("m_applicationName: %s", m_settings.m_applicationName.c_str());
    CORVO_SETTING_LINE("m_clientTags: %s", m_settings.m_clientTags.c_str());
    CORVO_SETTING_LINE("m_userAgent: %s", m_settings.m_transport.m_userAgent.c_str());
    CORVO_SETTING_LINE("m_serverMajorVersion: %d", static_cast<int>(m_settings.m_serverMajorVersion));
    CORVO_SETTING_LINE("m_serverMinorVersion: %d", static_cast<int>(m_settings.m_serverMinorVersion));
    // m_authType and m_distro index the name tables directly, so they must stay within the range
    // of those tables.
    CORVO_SETTING_LINE("m_authType: %s", AUTH_TYPE_NAMES[m_settings.m_authType]);
    CORVO_SETTING_LINE("m_distro: %s", SERVER_DISTRO_NAMES[m_settings.m_distro]);
    CORVO_SETTING_LINE("m_callingAppName: %s", m_settings.m_callingAppName.c_str());
    CORVO_SETTING_LINE("m_useDSNSchemaForMetadata: %d", m_settings.m_useDSNSchemaForMetadata ? 1 : 0);
    CORVO_SETTING_LINE("m_useSystemCatalogForMetadata: %d", m_settings.m_useSystemCatalogForMetadata ? 1 : 0);
    CORVO_SETTING_LINE("m_useEqualInFiltersOfMetadata: %d", m_settings.m_useEqualInFiltersOfMetadata ? 1 : 0);
    CORVO_SETTING_LINE("m_allowRedirects: %d", m_settings.m_transport.m_allowRedirects ? 1 : 0);
    CORVO_SETTING_LINE("m_ignoreBrokenCatalog: %d", m_settings.m_ignoreBrokenCatalog ? 1 : 0);
    CORVO_SETTING_LINE("m_ignoreSQLAttrAutoCommit: %d", m_settings.m_ignoreSQLAttrAutoCommit ? 1 : 0);
#undef CORVO_SETTING_LINE
}
// The request is not looked at: the dialog is prompted whenever the dialog runner is available,
// and otherwise the reason is logged.
bool PRConnection::ShouldPromptDialog(const Corvo::DSI::ConnectionSettingsRequest&)
{
    std::string reason;
    if (Corvo::DriverSupport::DSDialogRunner::Get().IsAvailable(reason))
    {
        return true;
    }
    CORVO_LOG_INFO(GetConnectionLog(), PR_LOG_NAMESPACE, CLASS_NAME, "ShouldPromptDialog",
                   "The connection dialog cannot be shown: %s", reason.c_str());
    return false;
}

// Loads the request into a dialog configuration and shows it. The settings are written back to
// io_settings only when Show returns true; otherwise the method returns false.
bool PRConnection::PromptDialog(const Corvo::DSI::DSIConnSettingResponseMap&,
                                Corvo::DSI::DSIConnSettingRequestMap& io_settings, void* in_parentWindow,
                                int32_t in_promptType)
{
    PR_LOG_ENTRANCE(GetConnectionLog(), CLASS_NAME);
    PRDSNConfiguration configuration(corvo_wstring(u""), GetConnectionLog(),
                                     Corvo::DriverSupport::DS_CONFIG_CONNECTION_DIALOG, 1 != in_promptType);
    configuration.Load(io_settings, true);
    if (!PRMainDialog::Show(in_parentWindow, configuration))
    {
        return false;
    }
    configuration.FillConnectionSettings(io_settings);
    return true;
}
} // namespace Corvo::Presto
