// TLS of the HTTP handles: the minimum-version rules and errors, the OpenSSL context hook that
// libcurl calls for every new TLS connection, the certificate verify callback with the exceptions
// the settings allow, and the download of certificate revocation lists.
#pragma once

#include "Core/DSSSLSettings.h"
#include "corvo_wstring.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <string>

namespace Corvo::DriverSupport {
class DSSSLHelperMethods
{
public:
    // " 1.2 ", "2", "UNRESTRICTED" ...: blanks trimmed, case ignored; any other text leaves the
    // value unchanged and gives false.
    static bool ParseMinTls(const Corvo::Support::corvo_wstring& in_text, std::int32_t& io_value);
    // The product's "min-tls" over the value, when the product names one.
    static void ReadProductMinTls(std::int32_t& io_value);
    static Corvo::Support::corvo_wstring GetProductMinTlsText();
    // Rewrites a minimum-TLS text into its canonical form ("1.0" .. "1.3", "unrestricted").
    static void NormalizeMinTlsText(Corvo::Support::corvo_wstring& io_text);
    static bool IsSsl2AndSsl3Allowed();
    static void SetSsl2AndSsl3AllowedDefault(bool in_allowed);
    // The OpenSSL options that remove the protocols below the minimum.
    static std::uint64_t GetSslOptionsForMinTls(std::int32_t in_minTls);
    // The handshake error of a minimum TLS version, in the driver-support component. The detail
    // (the HTTP library's text, when there is one) says what failed, since a refused minimum
    // version is only one cause of a failed handshake.
    [[noreturn]] static void ThrowSslConnectError(const DSSSLSettings& in_settings, const char* in_detail = nullptr);
    [[noreturn]] static void ThrowMinTlsError(std::int32_t in_minTls, std::int32_t in_component,
                                              const char* in_detail = nullptr);
    // "TLS 1.2" for 2; "" for a value without text.
    static std::string GetCanonicalMinTlsText(std::int32_t in_minTls);
};

class DSSSLUtils
{
public:
    // The SSL_CTX ex-data slot that carries the handle's settings to the callbacks.
    static int GetExDataIndex();

    // CURLOPT_SSL_CTX_FUNCTION; the user pointer is the handle's DSSSLSettings.
    static CURLcode SslCtxCallback(CURL* in_handle, void* in_sslContext, void* in_settings);
    static void SetupCertificateVerification(DSSSLSettings& io_settings, SSL_CTX* in_context);
    static int SslVerifyCertCallback(int in_preverified, X509_STORE_CTX* in_context);
    // libcurl calls the context hook for the handshake with an HTTPS proxy too. The server's
    // handshake is the one that sent the server's name (none for an address); when the proxy's
    // name is the same, the two cannot be told apart and neither is the server's.
    static bool IsServerHandshake(const X509_STORE_CTX* in_context, const DSSSLSettings& in_settings);
    static void SetLastVerifyError(X509_STORE_CTX* in_context, std::uint32_t in_error);
    static DSSSLSettings* FindSettings(const X509_STORE_CTX* in_context);

    // The revocation lists of the certificate under verification (its distribution points and
    // its delta lists), downloaded over http; null when the certificate's list cannot be had.
    static STACK_OF(X509_CRL) * crls_http_cb(const X509_STORE_CTX* in_context, const X509_NAME* in_issuer);
    static X509_CRL* load_crl_crldp(STACK_OF(DIST_POINT) * in_points, DSSSLSettings* io_settings);
    // One download, bounded in time and size and ended by the request's abort flag; on failure
    // the reason is kept in the settings' last CRL error.
    static X509_CRL* Download_http_CRL_withproxy(const std::string& in_url, std::uint32_t in_timeoutSeconds,
                                                 DSSSLSettings* io_settings);
    // The first "http://" address of a list of distribution points; empty without one.
    static std::string FindHttpCrlAddress(STACK_OF(DIST_POINT) * in_points);
    // Whether a certificate names any http address for its revocation list.
    static bool HasHttpCrlAddress(X509* in_certificate);
};
} // namespace Corvo::DriverSupport
