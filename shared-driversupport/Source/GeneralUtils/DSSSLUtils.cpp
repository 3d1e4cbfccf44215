/*
 * Applies a connection's TLS settings to the OpenSSL context of a libcurl transfer. SslCtxCallback
 * turns the minimum TLS version into context options. SetupCertificateVerification stores the
 * DSSSLSettings address in the context's ex-data, can install a fresh default-path store with CRL
 * checking, and sets SslVerifyCertCallback. During the handshake, the verify and CRL lookup
 * callbacks recover the settings through FindSettings. They record verification errors, relax
 * chosen errors for the server only, and fetch revocation lists over plain HTTP with a separate
 * libcurl transfer. Only the address is stored, so the settings must outlive every handshake on
 * that context.
 */
#include "GeneralUtils/DSSSLUtils.h"

#include "Core/DSProxy.h"
#include "ErrorException.h"
#include "GeneralUtils/DSCURLUtils.h"
#include "LogAndTrace.h"
#include "Product/DSProductHelper.h"
#include "tools/ascii.h"

#include <arpa/inet.h>
#include <openssl/x509_vfy.h>

#include <atomic>
#include <cstdlib>
#include <memory>

using namespace Corvo::Support;

namespace Corvo::DriverSupport {
namespace {
constexpr const char* TLS_NS = "DriverSupport";
constexpr const char* UTILS_CLASS = "DSSSLUtils";

// This process-wide default applies only when the product info for SSL2 and SSL3 is neither "1"
// nor "0". The atomic lets the setter and readers on other threads avoid a data race.
std::atomic<bool> g_ssl2AndSsl3AllowedDefault{false};

// Texts accepted for each minimum version, compared after trimming and lower-casing.
constexpr std::pair<std::string_view, std::int32_t> MIN_TLS_TEXTS[] = {
    {"1.0", DS_TLS_1_0}, {"0", DS_TLS_1_0},   {"1.1", DS_TLS_1_1},
    {"1", DS_TLS_1_1},   {"1.2", DS_TLS_1_2}, {"2", DS_TLS_1_2},
    {"1.3", DS_TLS_1_3}, {"3", DS_TLS_1_3},   {"unrestricted", DS_TLS_UNRESTRICTED}};

// The floor starts at TLS 1.2, so a product without a "min-tls" entry, or with one that does not
// parse, keeps 1.2.
std::int32_t ProductMinTls()
{
    std::int32_t value = DS_TLS_1_2;
    DSSSLHelperMethods::ReadProductMinTls(value);
    return value;
}

// State shared between the download and CrlWriteCallback through CURLOPT_WRITEDATA. m_tooLarge
// tells the caller that the size cap, not the network, ended the transfer.
struct CrlDownload
{
    std::string m_body;
    std::uint64_t m_limit = 0;
    bool m_tooLarge = false;
};

std::size_t CrlWriteCallback(char* in_data, std::size_t in_size, std::size_t in_count, void* in_target)
{
    CrlDownload* download = static_cast<CrlDownload*>(in_target);
    const std::size_t length = in_size * in_count;
    // Returning a count other than length makes libcurl stop the transfer with a write error. For
    // example, with a limit of 1000, a body of 900 and a chunk of 200, the total 1100 exceeds the
    // limit, so nothing is appended and the flag is set.
    if (download->m_body.size() + length > download->m_limit)
    {
        download->m_tooLarge = true;
        return 0;
    }
    download->m_body.append(in_data, length);
    return length;
}

int CrlProgressCallback(void* in_abortFlag, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A nonzero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK. A null flag never
    // aborts.
    const auto* flag = static_cast<const std::atomic<bool>*>(in_abortFlag);
    return ((nullptr != flag) && flag->load()) ? 1 : 0;
}

// The name a client sends for a host in its hello: none for an address, no trailing dot.
std::string ServerNameOf(std::string in_host)
{
    in6_addr address = {};
    if (in_host.empty() || ('[' == in_host.front()) || (1 == inet_pton(AF_INET, in_host.c_str(), &address)) ||
        (1 == inet_pton(AF_INET6, in_host.c_str(), &address)))
    {
        return std::string();
    }
    if ('.' == in_host.back())
    {
        in_host.pop_back();
    }
    return in_host;
}

// A file or folder of OpenSSL's default trust store, as its environment variable overrides it.
const char* DefaultTrustPath(const char* in_variable, const char* in_default)
{
    // An empty variable counts as unset, so the built-in default applies.
    const char* value = std::getenv(in_variable);
    return ((nullptr != value) && ('\0' != value[0])) ? value : in_default;
}

// The easy handle is released when this goes out of scope, which covers every early return of the
// CRL download.
struct CurlHandle
{
    CURL* m_handle = curl_easy_init();
    ~CurlHandle() { curl_easy_cleanup(m_handle); }
};
} // namespace

// The defaults for using the system trust store and for checking revocation come from the product
// helper at construction time.
DSSSLSettings::DSSSLSettings()
    : m_useSystemTrustStore(DSProductHelper::GetUseSystemTrustStoreDefault()),
      m_checkCertRevocation(DSProductHelper::GetCheckCertRevocationDefault())
{}

// ----- Minimum TLS version ------------------------------------------------------------------------

bool DSSSLHelperMethods::ParseMinTls(const corvo_wstring& in_text, std::int32_t& io_value)
{
    // A null text returns false and leaves io_value as it was, like any other text that matches
    // nothing.
    if (in_text.IsNull())
    {
        return false;
    }
    std::string text = in_text.GetAsUTF8();
    const std::size_t first = text.find_first_not_of(' ');
    // Only spaces are trimmed, not tabs. For example, "  1.2 " becomes "1.2", and a text of only
    // spaces becomes empty, which matches no entry.
    text = (std::string::npos == first) ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
    for (const auto& [accepted, value] : MIN_TLS_TEXTS)
    {
        // The comparison ignores case, so "Unrestricted" matches. io_value is written only on a
        // match, so callers preload the fallback they want.
        if (Ascii::EqualsIgnoreCase(text, accepted))
        {
            io_value = value;
            return true;
        }
    }
    return false;
}

void DSSSLHelperMethods::ReadProductMinTls(std::int32_t& io_value)
{
    // An absent or empty product value leaves the caller's default. An unparsable one also leaves
    // it, because ParseMinTls writes nothing when it fails.
    const corvo_wstring product = DSProductHelper::GetProductInfoValue(corvo_wstring(u"min-tls"));
    if (!product.IsNull() && (0 != product.GetLength()))
    {
        ParseMinTls(product, io_value);
    }
}

std::string DSSSLHelperMethods::GetCanonicalMinTlsText(std::int32_t in_minTls)
{
    // The text is "1." followed by the constant's numeric value, so it reads as the version only
    // while each constant equals its minor number. Values outside the range give an empty text,
    // which ThrowMinTlsError turns into an "Internal TLS version" parameter.
    if ((in_minTls < DS_TLS_1_0) || (in_minTls > DS_TLS_1_3))
    {
        return std::string();
    }
    return "1." + std::to_string(in_minTls);
}

corvo_wstring DSSSLHelperMethods::GetProductMinTlsText()
{
    const std::int32_t value = ProductMinTls();
    // The unrestricted marker has no numeric text, so it is handled before canonicalisation.
    if (DS_TLS_UNRESTRICTED == value)
    {
        return corvo_wstring(u"unrestricted");
    }
    return corvo_wstring::CreateFromUTF8(GetCanonicalMinTlsText(value));
}

void DSSSLHelperMethods::NormalizeMinTlsText(corvo_wstring& io_text)
{
    const std::int32_t productMinimum = ProductMinTls();
    std::int32_t value = productMinimum;
    // The product minimum is the fallback. For example, "2" becomes "1.2", and "junk" becomes the
    // product minimum's text.
    ParseMinTls(io_text, value);
    if (DS_TLS_UNRESTRICTED == value)
    {
        if (IsSsl2AndSsl3Allowed())
        {
            io_text = corvo_wstring(u"unrestricted");
            return;
        }
        // "unrestricted" is kept only while SSL2 and SSL3 are allowed; otherwise the product
        // minimum replaces it.
        value = productMinimum;
    }
    io_text = corvo_wstring::CreateFromUTF8(GetCanonicalMinTlsText(value));
}

bool DSSSLHelperMethods::IsSsl2AndSsl3Allowed()
{
    // Only the exact texts "1" and "0" decide. Anything else, such as an absent value, "true" or "
    // 1", falls back to the process default.
    const std::string value = DSProductHelper::GetProductInfoValue(corvo_wstring(u"allow-ssl2-and-ssl3")).GetAsUTF8();
    if ("1" == value)
    {
        return true;
    }
    if ("0" == value)
    {
        return false;
    }
    return g_ssl2AndSsl3AllowedDefault.load();
}

void DSSSLHelperMethods::SetSsl2AndSsl3AllowedDefault(bool in_allowed)
{
    g_ssl2AndSsl3AllowedDefault.store(in_allowed);
}

std::uint64_t DSSSLHelperMethods::GetSslOptionsForMinTls(std::int32_t in_minTls)
{
    // Each floor turns off the protocols below it through OpenSSL's SSL_OP_NO options. SSLv3 is
    // off for every floor except unrestricted with SSL2 and SSL3 allowed, which returns 0.
    switch (in_minTls)
    {
        case DS_TLS_1_1:
            return SSL_OP_NO_SSLv3 | SSL_OP_NO_TLSv1;
        case DS_TLS_1_2:
            return SSL_OP_NO_SSLv3 | SSL_OP_NO_TLSv1 | SSL_OP_NO_TLSv1_1;
        case DS_TLS_UNRESTRICTED:
            return IsSsl2AndSsl3Allowed() ? 0 : SSL_OP_NO_SSLv3;
        default:
            // 1.0, and 1.3, whose floor is the HTTP library's own version option.
            return SSL_OP_NO_SSLv3;
    }
}

void DSSSLHelperMethods::ThrowSslConnectError(const DSSSLSettings& in_settings, const char* in_detail)
{
    // This always throws, with the driver-support component as the message component.
    ThrowMinTlsError(in_settings.m_minTls, DS_ERROR, in_detail);
}

void DSSSLHelperMethods::ThrowMinTlsError(std::int32_t in_minTls, std::int32_t in_component, const char* in_detail)
{
    // The unrestricted floor uses its own keys: one for a server that does not speak TLS when old
    // protocols are allowed, and one stating they are not allowed otherwise.
    if (DS_TLS_UNRESTRICTED == in_minTls)
    {
        if (IsSsl2AndSsl3Allowed())
        {
            throw ErrorException(DIAG_GENERAL_ERROR, in_component, u"DSSslConnectionToNonSslServerError");
        }
        throw ErrorException(DIAG_GENERAL_ERROR, in_component, u"DSSslConnectErrorSsl2AndSsl3NotAllowed");
    }
    const std::string text = GetCanonicalMinTlsText(in_minTls);
    // For example, DS_TLS_1_2 with a null detail throws with the parameters "TLS 1.2" and "no
    // detail".
    const std::string parameter = text.empty() ? "Internal TLS version " + std::to_string(in_minTls) : "TLS " + text;
    const std::string detail = ((nullptr != in_detail) && ('\0' != in_detail[0])) ? in_detail : "no detail";
    throw ErrorException(DIAG_GENERAL_ERROR, in_component, u"DSSslConnectErrorLowerThanMinTls",
                         {corvo_wstring::CreateFromUTF8(parameter), corvo_wstring::CreateFromUTF8(detail)});
}

// ----- The OpenSSL context hook and certificate verification ---------------------------------------

int DSSSLUtils::GetExDataIndex()
{
    // The function-local static allocates the slot once per process, with thread-safe
    // initialisation. Every context therefore uses the same index, so FindSettings reads back what
    // SetupCertificateVerification stored.
    static const int index = SSL_CTX_get_ex_new_index(0, const_cast<char*>("sslConn index"), nullptr, nullptr, nullptr);
    return index;
}

CURLcode DSSSLUtils::SslCtxCallback(CURL*, void* in_sslContext, void* in_settings)
{
    SSL_CTX* context = static_cast<SSL_CTX*>(in_sslContext);
    DSSSLSettings* settings = static_cast<DSSSLSettings*>(in_settings);
    // With either pointer null, libcurl's defaults stay in place and the transfer goes on without
    // these options.
    if ((nullptr == context) || (nullptr == settings))
    {
        return CURLE_OK;
    }
    const std::uint64_t options = DSSSLHelperMethods::GetSslOptionsForMinTls(settings->m_minTls);
    // SSL_CTX_set_options only adds bits, so options already on the context stay set.
    if (0 != options)
    {
        SSL_CTX_set_options(context, options);
    }
    SetupCertificateVerification(*settings, context);
    return CURLE_OK;
}

void DSSSLUtils::SetupCertificateVerification(DSSSLSettings& io_settings, SSL_CTX* in_context)
{
    // The address is stored, not a copy; the settings are also where the callbacks write the last
    // verification error.
    SSL_CTX_set_ex_data(in_context, GetExDataIndex(), &io_settings);
    // The store is replaced when the system store is requested or no trusted certificates are
    // given. Otherwise the context keeps the store it already has.
    if (io_settings.m_useSystemTrustStore || io_settings.m_trustedCerts.empty())
    {
        // A store of our own from OpenSSL's default paths (SSL_CERT_FILE and SSL_CERT_DIR
        // apply), in place of whatever bundle the HTTP library was built with.
        X509_STORE* store = X509_STORE_new();
        if (nullptr != store)
        {
            // A failure is only logged, and the store is installed anyway with whatever it managed
            // to load.
            if (1 != X509_STORE_set_default_paths(store))
            {
                CORVO_LOG_WARNING(io_settings.m_log, TLS_NS, UTILS_CLASS, "SetupCertificateVerification",
                                  "The system trust store could not be loaded.");
            }
            // Revocation applies to the system trust store only; with a certificates file it has
            // no effect (the connection said so when it read the keys).
            if (io_settings.m_useSystemTrustStore && io_settings.m_checkCertRevocation)
            {
                X509_VERIFY_PARAM* parameters = X509_VERIFY_PARAM_new();
                if (nullptr != parameters)
                {
                    // CRL_CHECK_ALL checks every certificate in the chain, not only the leaf. The
                    // "set1" call copies the parameters into the store, so the local object is
                    // freed right away.
                    X509_VERIFY_PARAM_set_flags(parameters, X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
                    X509_STORE_set1_param(store, parameters);
                    X509_VERIFY_PARAM_free(parameters);
                }
                // Revocation lists are fetched by this lookup callback, not read from the store.
                X509_STORE_set_lookup_crls(store, &DSSSLUtils::crls_http_cb);
            }
            // The context takes ownership of the new store and frees its previous one.
            SSL_CTX_set_cert_store(in_context, store);
        }
    }
    // Because peer verification is required, a chain error ends the handshake unless
    // SslVerifyCertCallback returns 1.
    SSL_CTX_set_verify(in_context, SSL_VERIFY_PEER, &DSSSLUtils::SslVerifyCertCallback);
}

DSSSLSettings* DSSSLUtils::FindSettings(const X509_STORE_CTX* in_context)
{
    if (nullptr == in_context)
    {
        return nullptr;
    }
    // The path runs from the verification context to its SSL object through OpenSSL's standard
    // index, then to the SSL_CTX, then to this module's slot. A null at any step gives null, and
    // the callbacks then keep OpenSSL's own verdict.
    const SSL* ssl =
        static_cast<const SSL*>(X509_STORE_CTX_get_ex_data(in_context, SSL_get_ex_data_X509_STORE_CTX_idx()));
    if (nullptr == ssl)
    {
        return nullptr;
    }
    const SSL_CTX* context = SSL_get_SSL_CTX(ssl);
    return (nullptr == context) ? nullptr : static_cast<DSSSLSettings*>(SSL_CTX_get_ex_data(context, GetExDataIndex()));
}

bool DSSSLUtils::IsServerHandshake(const X509_STORE_CTX* in_context, const DSSSLSettings& in_settings)
{
    // With no TLS proxy, every handshake belongs to the server.
    if (in_settings.m_tlsProxyHost.empty())
    {
        return true;
    }
    const std::string server = ServerNameOf(in_settings.m_serverHost);
    // If the proxy and server names match, the two handshakes cannot be told apart, so both are
    // verified in full. Two address hosts both yield empty names and fall here.
    if (Ascii::EqualsIgnoreCase(server, ServerNameOf(in_settings.m_tlsProxyHost)))
    {
        return false;
    }
    const SSL* ssl =
        static_cast<const SSL*>(X509_STORE_CTX_get_ex_data(in_context, SSL_get_ex_data_X509_STORE_CTX_idx()));
    const char* sent = (nullptr == ssl) ? nullptr : SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
    // The server's handshake is recognised by the server name it sent. For example, server
    // "db.example.com." and SNI "db.example.com" give true. An address server with no SNI compares
    // "" with "" and also gives true.
    return Ascii::EqualsIgnoreCase(server, std::string((nullptr == sent) ? "" : sent));
}

void DSSSLUtils::SetLastVerifyError(X509_STORE_CTX* in_context, std::uint32_t in_error)
{
    // When the settings cannot be found, nothing is recorded.
    if (DSSSLSettings* settings = FindSettings(in_context))
    {
        settings->m_lastVerificationError = in_error;
    }
}

int DSSSLUtils::SslVerifyCertCallback(int in_preverified, X509_STORE_CTX* in_context)
{
    const int error = X509_STORE_CTX_get_error(in_context);
    DSSSLSettings* settings = FindSettings(in_context);
    if (nullptr == settings)
    {
        // Without settings there are no exceptions to apply and nowhere to record the error, so
        // OpenSSL's verdict stands.
        return in_preverified;
    }
    if (0 != error)
    {
        // Only nonzero errors overwrite the field, and nothing here clears it, so it keeps the
        // last error seen during the handshake.
        settings->m_lastVerificationError = static_cast<std::uint32_t>(error);
    }
    CORVO_LOG_DEBUG(settings->m_log, TLS_NS, UTILS_CLASS, "SslDefaultVerifyCertCallback",
                    "The X509_STORE_CTX_get_error of SSL verification is: %d", error);
    CORVO_LOG_DEBUG(settings->m_log, TLS_NS, UTILS_CLASS, "SslVerifyCertCallback", "Error depth: %d",
                    X509_STORE_CTX_get_error_depth(in_context));
    const auto accept = [&]() {
        // Clearing the error stops OpenSSL from reporting it once the callback has accepted the
        // certificate.
        X509_STORE_CTX_set_error(in_context, X509_V_OK);
        return 1;
    };
    // The exceptions of the keys are the server's: a proxy is always verified in full.
    const bool isServer = IsServerHandshake(in_context, *settings);
    if (X509_V_ERR_UNABLE_TO_GET_CRL == error)
    {
        if (isServer && settings->m_acceptUndeterminedRevocation)
        {
            CORVO_LOG_DEBUG(settings->m_log, TLS_NS, UTILS_CLASS, "SslVerifyCertCallback",
                            "AcceptUnderterminedREvocation is enabled. Accepted a cert with undeterminded revocation "
                            "status");
            return accept();
        }
        X509* current = X509_STORE_CTX_get_current_cert(in_context);
        if (nullptr != current)
        {
            // A self-signed certificate of the trust store has no list to be revoked by.
            X509* issuer = nullptr;
            // The certificate counts as self-signed when the store's issuer for it is the
            // certificate itself and it verifies as issued by itself. The issuer's reference from
            // get1 is released on every path.
            const bool selfSigned = (1 == X509_STORE_CTX_get1_issuer(&issuer, in_context, current)) &&
                                    (0 == X509_cmp(issuer, current)) &&
                                    (X509_V_OK == X509_check_issued(current, current));
            X509_free(issuer);
            if (selfSigned)
            {
                return accept();
            }
            if (isServer && settings->m_allowMissingCRLDistributionPoints && !HasHttpCrlAddress(current))
            {
                CORVO_LOG_DEBUG(settings->m_log, TLS_NS, UTILS_CLASS, "SslVerifyCertCallback",
                                "AllowMissingCRLDistributionPoints is enabled. Accepted a cert without CRL "
                                "distribution points");
                return accept();
            }
        }
    }
    // Errors for an invalid CA or purpose, and for self-signed certificates, are waived only for
    // the server and only when the matching setting is on.
    if (isServer && ((settings->m_allowInvalidCACert &&
                      ((X509_V_ERR_INVALID_CA == error) || (X509_V_ERR_INVALID_PURPOSE == error))) ||
                     (settings->m_allowSelfSignedServerCert && ((X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT == error) ||
                                                                (X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN == error)))))
    {
        return accept();
    }
    // Every other error, and every error during a proxy's handshake, keeps OpenSSL's verdict.
    return in_preverified;
}

// ----- Certificate revocation lists ----------------------------------------------------------------

std::string DSSSLUtils::FindHttpCrlAddress(STACK_OF(DIST_POINT) * in_points)
{
    for (int i = 0; i < sk_DIST_POINT_num(in_points); ++i)
    {
        const DIST_POINT* point = sk_DIST_POINT_value(in_points, i);
        if ((nullptr == point->distpoint) || (0 != point->distpoint->type))
        {
            // No name, or a name relative to the issuer.
            continue;
        }
        const GENERAL_NAMES* names = point->distpoint->name.fullname;
        for (int j = 0; j < sk_GENERAL_NAME_num(names); ++j)
        {
            int type = 0;
            const auto* uri =
                static_cast<const ASN1_IA5STRING*>(GENERAL_NAME_get0_value(sk_GENERAL_NAME_value(names, j), &type));
            if ((GEN_URI != type) || (nullptr == uri))
            {
                continue;
            }
            // An ASN.1 string need not end with a NUL, so its stated length is used.
            const std::string address(reinterpret_cast<const char*>(ASN1_STRING_get0_data(uri)),
                                      static_cast<std::size_t>(ASN1_STRING_length(uri)));
            if ((address.size() > 6) && (0 == address.compare(0, 7, "http://")))
            {
                return address;
            }
        }
    }
    return std::string();
}

bool DSSSLUtils::HasHttpCrlAddress(X509* in_certificate)
{
    // The main distribution points are checked first, then the freshest (delta) list points. Each
    // decoded extension is freed before the next is read.
    for (const int nid : {NID_crl_distribution_points, NID_freshest_crl})
    {
        auto* points = static_cast<STACK_OF(DIST_POINT)*>(X509_get_ext_d2i(in_certificate, nid, nullptr, nullptr));
        const bool found = (nullptr != points) && !FindHttpCrlAddress(points).empty();
        sk_DIST_POINT_pop_free(points, DIST_POINT_free);
        if (found)
        {
            return true;
        }
    }
    return false;
}

STACK_OF(X509_CRL) * DSSSLUtils::crls_http_cb(const X509_STORE_CTX* in_context, const X509_NAME*)
{
    // Settings may be null here; load_crl_crldp then uses a 30 s timeout, and the download uses a
    // 32u << 20 = 33,554,432 byte limit.
    DSSSLSettings* settings = FindSettings(in_context);
    if (nullptr != settings)
    {
        CORVO_LOG_DEBUG(settings->m_log, TLS_NS, UTILS_CLASS, "crls_http_cb", "Error depth: %d",
                        X509_STORE_CTX_get_error_depth(in_context));
    }
    STACK_OF(X509_CRL)* crls = sk_X509_CRL_new_null();
    if (nullptr == crls)
    {
        return nullptr;
    }
    X509* current = X509_STORE_CTX_get_current_cert(in_context);
    // The issuer name passed in is not used; lists come from the extensions of the certificate
    // being checked.
    const auto load = [&](int in_nid) -> X509_CRL* {
        auto* points = static_cast<STACK_OF(DIST_POINT)*>(X509_get_ext_d2i(current, in_nid, nullptr, nullptr));
        X509_CRL* crl = (nullptr == points) ? nullptr : load_crl_crldp(points, settings);
        sk_DIST_POINT_pop_free(points, DIST_POINT_free);
        return crl;
    };
    X509_CRL* crl = (nullptr == current) ? nullptr : load(NID_crl_distribution_points);
    // Without a base list no stack is returned, so OpenSSL reports X509_V_ERR_UNABLE_TO_GET_CRL,
    // which SslVerifyCertCallback may then accept.
    if (nullptr == crl)
    {
        sk_X509_CRL_free(crls);
        return nullptr;
    }
    sk_X509_CRL_push(crls, crl);
    // A delta list is added only after a base list; if the delta fails, the base list alone is
    // returned.
    if (X509_CRL* delta = load(NID_freshest_crl))
    {
        sk_X509_CRL_push(crls, delta);
    }
    return crls;
}

X509_CRL* DSSSLUtils::load_crl_crldp(STACK_OF(DIST_POINT) * in_points, DSSSLSettings* io_settings)
{
    const std::string address = FindHttpCrlAddress(in_points);
    if (address.empty())
    {
        return nullptr;
    }
    ILogger* log = (nullptr == io_settings) ? nullptr : io_settings->m_log;
    std::string proxyUrl;
    std::string ignoreList;
    // A proxy is used only when the settings carry a revocation proxy; otherwise proxyUrl stays
    // empty and the log shows it empty.
    if ((nullptr != io_settings) && io_settings->m_revocationProxy)
    {
        proxyUrl = io_settings->m_revocationProxy->GetProxyUrl(false);
        ignoreList = io_settings->m_revocationProxy->GetNonProxyHosts();
    }
    CORVO_LOG_DEBUG(log, TLS_NS, UTILS_CLASS, "load_crl_crldp",
                    "Trying to download the CRL from %s, proxy is %s, proxyIgnoreList is: %s", address.c_str(),
                    proxyUrl.c_str(), ignoreList.c_str());
    // A zero timeout from the settings sets no overall timeout on the transfer.
    const std::uint32_t timeout = (nullptr == io_settings) ? 30 : io_settings->m_crlDownloadTimeoutSeconds;
    X509_CRL* crl = Download_http_CRL_withproxy(address, timeout, io_settings);
    CORVO_LOG_DEBUG(log, TLS_NS, UTILS_CLASS, "load_crl_crldp", "%s",
                    (nullptr != crl) ? "CRL downloaded" : "Failed to download the CRL");
    return crl;
}

X509_CRL* DSSSLUtils::Download_http_CRL_withproxy(const std::string& in_url, std::uint32_t in_timeoutSeconds,
                                                  DSSSLSettings* io_settings)
{
    ILogger* log = (nullptr == io_settings) ? nullptr : io_settings->m_log;
    // Every failure path goes through here, so the reason is left on the settings (when present)
    // and the caller just sees null.
    const auto fail = [&](const std::string& in_reason) -> X509_CRL* {
        if (nullptr != io_settings)
        {
            // libcurl's text may quote a proxy address of the environment, user info and all.
            io_settings->m_lastCrlError =
                DSCURLUtils::MaskUrlCredentials("CRL download from " + in_url + " failed: " + in_reason);
        }
        return nullptr;
    };
    const Proxy* proxy = (nullptr == io_settings) ? nullptr : io_settings->m_revocationProxy.get();
    CurlHandle handle;
    if (nullptr == handle.m_handle)
    {
        return fail("no transfer handle");
    }
    CrlDownload download;
    // Without settings the cap is 33,554,432 bytes.
    download.m_limit = (nullptr == io_settings) ? (32u << 20) : io_settings->m_crlMaxBytes;
    const auto check = [&](CURLcode in_code, const char* in_what) {
        if (CURLE_OK != in_code)
        {
            CORVO_LOG_WARNING(log, TLS_NS, UTILS_CLASS, "Download_http_CRL_withproxy",
                              "Failed to download CRL: failed to set CURL %s. CURL error code: %d", in_what,
                              static_cast<int>(in_code));
        }
        return CURLE_OK == in_code;
    };
    // The option value keeps its own type, so integers, pointers and callbacks reach
    // curl_easy_setopt as they are.
    const auto set = [&](CURLoption in_option, auto in_value, const char* in_what) {
        return check(curl_easy_setopt(handle.m_handle, in_option, in_value), in_what);
    };
    const auto setProxy = [&]() {
        if (nullptr == proxy)
        {
            // Without a proxy of the connection's own, none from the environment either.
            return set(CURLOPT_PROXY, "", "proxy");
        }
        const char* option = "proxy";
        const CURLcode code = proxy->SetCurlOptions(handle.m_handle, option);
        return check(code, option);
    };
    // The && chain stops at the first option that fails, and only that one is logged. Only plain
    // http is allowed, matching FindHttpCrlAddress. The size cap is set twice: libcurl uses it to
    // refuse a declared size early, and the write callback catches undeclared ones. NOPROGRESS 0
    // enables the progress callback, so the abort flag is polled during the transfer.
    const bool ready =
        set(CURLOPT_URL, in_url.c_str(), "URL") && set(CURLOPT_HTTPGET, 1L, "HTTP GET") &&
        set(CURLOPT_PROTOCOLS_STR, "http", "protocols") && set(CURLOPT_NOSIGNAL, 1L, "no signal") &&
        ((0 == in_timeoutSeconds) || set(CURLOPT_TIMEOUT, static_cast<long>(in_timeoutSeconds), "timeout")) &&
        set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(download.m_limit), "maximum size") && setProxy() &&
        // A proxy reached over TLS is verified in full against the store that revocation checking
        // belongs to: OpenSSL's default one.
        set(CURLOPT_PROXY_SSL_VERIFYPEER, 1L, "proxy peer verification") &&
        set(CURLOPT_PROXY_SSL_VERIFYHOST, 2L, "proxy host verification") &&
        set(CURLOPT_PROXY_CAINFO, DefaultTrustPath(X509_get_default_cert_file_env(), X509_get_default_cert_file()),
            "proxy CA file") &&
        set(CURLOPT_PROXY_CAPATH, DefaultTrustPath(X509_get_default_cert_dir_env(), X509_get_default_cert_dir()),
            "proxy CA folder") &&
        set(CURLOPT_WRITEFUNCTION, &CrlWriteCallback, "write function") &&
        set(CURLOPT_WRITEDATA, &download, "write data") &&
        set(CURLOPT_XFERINFOFUNCTION, &CrlProgressCallback, "progress function") &&
        set(CURLOPT_XFERINFODATA, (nullptr == io_settings) ? nullptr : io_settings->m_abortFlag, "progress data") &&
        set(CURLOPT_NOPROGRESS, 0L, "progress");
    if (!ready)
    {
        return fail("the transfer could not be set up");
    }
    // The zeroed buffer reads as empty when libcurl writes nothing into it, so the generic error
    // text is used instead. It lives until the transfer ends.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(handle.m_handle, CURLOPT_ERRORBUFFER, errorBuffer);
    const CURLcode performed = curl_easy_perform(handle.m_handle);
    if (CURLE_OK != performed)
    {
        CORVO_LOG_WARNING(log, TLS_NS, UTILS_CLASS, "Download_http_CRL_withproxy",
                          "Failed to download CRL: failed to perform CURL GET. CURL error code: %d",
                          static_cast<int>(performed));
        // Both the callback's refusal and libcurl's own size check report the same limit in bytes.
        if (download.m_tooLarge || (CURLE_FILESIZE_EXCEEDED == performed))
        {
            return fail("the list is larger than " + std::to_string(download.m_limit) + " bytes");
        }
        if (CURLE_ABORTED_BY_CALLBACK == performed)
        {
            return fail("the operation was cancelled");
        }
        return fail(('\0' != errorBuffer[0]) ? errorBuffer : curl_easy_strerror(performed));
    }
    long status = 0;
    const CURLcode info = curl_easy_getinfo(handle.m_handle, CURLINFO_RESPONSE_CODE, &status);
    if (CURLE_OK != info)
    {
        CORVO_LOG_WARNING(log, TLS_NS, UTILS_CLASS, "Download_http_CRL_withproxy",
                          "Failed to download CRL: failed to get HTTP response code. CURL error code: %d",
                          static_cast<int>(info));
        return fail(curl_easy_strerror(info));
    }
    // Any status other than 200 fails, including other 2xx codes. Only the first 512 bytes of the
    // body are logged.
    if (200 != status)
    {
        // The answer is the server's text: only its start goes into the log.
        const std::string detail = download.m_body.substr(0, 512);
        CORVO_LOG_WARNING(log, TLS_NS, UTILS_CLASS, "Download_http_CRL_withproxy",
                          "Failed to download CRL, the http response is: %d, detail: %s", static_cast<int>(status),
                          detail.c_str());
        return fail("HTTP status " + std::to_string(status));
    }
    const unsigned char* data = reinterpret_cast<const unsigned char*>(download.m_body.data());
    // Only DER is parsed, so a PEM list or an HTML error page is refused here. The body is not
    // checked against any other format.
    X509_CRL* crl = d2i_X509_CRL(nullptr, &data, static_cast<long>(download.m_body.size()));
    if (nullptr == crl)
    {
        return fail("the answer is not a DER revocation list");
    }
    return crl;
}
} // namespace Corvo::DriverSupport
