/*
 * Checks the SSL helpers. These parse and normalise a minimum TLS version, give the option bits
 * and errors tied to it, map curl transfer failures to standard error keys, and download
 * revocation lists that fail with a reason. Product properties are installed per scope through
 * ProductValues. An error is checked either by its message key through ThrownKey or by its first
 * message parameter through ThrownParameter.
 */
#include "Common/ErrorKey.h"
#include "Core/DSProxy.h"
#include "ErrorException.h"
#include "GeneralUtils/DSCURLUtils.h"
#include "GeneralUtils/DSSSLUtils.h"
#include "Product/DSProductHelper.h"
#include "TrinoDriver/Common/StubServer.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Corvo::DriverSupport;
using Corvo::Support::corvo_wstring;
using CorvoTest::ThrownKey;

namespace {
// Product properties for one scope.
struct ProductValues
{
    // Installs the product properties for this object's lifetime. The destructor installs an empty
    // map, so a nested instance would not restore the outer one's values.
    explicit ProductValues(const std::map<std::string, std::string>& in_values)
    {
        DSProductHelper::SetProductInfoValuesForTesting(in_values);
    }
    ~ProductValues() { DSProductHelper::SetProductInfoValuesForTesting({}); }
};

// Returns the first parameter of a thrown ErrorException, or an empty string when it has none.
// Returns "<nothing thrown>" so that a missing throw fails the comparison. Other exception types
// propagate.
std::string ThrownParameter(const std::function<void()>& in_body)
{
    try
    {
        in_body();
    }
    catch (const Corvo::Support::ErrorException& e)
    {
        return e.GetMessageParameters().empty() ? std::string() : e.GetMessageParameters()[0].GetAsUTF8();
    }
    return "<nothing thrown>";
}
} // namespace

TEST(DSSSLUtilsTest, MinimumTlsTexts)
{
    // Surrounding spaces are trimmed and the upper-case word is accepted, while "TLS 1.2", "1.4"
    // and an empty text are refused. Each value starts at -1, so a refused text must leave -1
    // behind.
    const std::pair<const char16_t*, std::int32_t> cases[] = {{u" 1.2 ", DS_TLS_1_2},
                                                              {u"UNRESTRICTED", DS_TLS_UNRESTRICTED},
                                                              {u"0", DS_TLS_1_0},
                                                              {u"1.3", DS_TLS_1_3},
                                                              {u"TLS 1.2", -1},
                                                              {u"1.4", -1},
                                                              {u"", -1}};
    for (const auto& [text, expected] : cases)
    {
        std::int32_t value = -1;
        DSSSLHelperMethods::ParseMinTls(corvo_wstring(text), value);
        EXPECT_EQ(expected, value) << corvo_wstring(text).GetAsUTF8();
    }
    EXPECT_EQ(0x16000000u, DSSSLHelperMethods::GetSslOptionsForMinTls(DS_TLS_1_2));
    EXPECT_EQ(0x2000000u, DSSSLHelperMethods::GetSslOptionsForMinTls(DS_TLS_1_3));
    EXPECT_EQ(0x6000000u, DSSSLHelperMethods::GetSslOptionsForMinTls(DS_TLS_1_1));
    EXPECT_EQ(0x2000000u, DSSSLHelperMethods::GetSslOptionsForMinTls(DS_TLS_UNRESTRICTED));
    // No product value is installed in this test, and the product's minimum text reads 1.2.
    EXPECT_EQ(corvo_wstring(u"1.2"), DSSSLHelperMethods::GetProductMinTlsText());

    // The parameter names the version in words, and an unknown number is reported as its internal
    // number.
    EXPECT_EQ("TLS 1.3", ThrownParameter([] { DSSSLHelperMethods::ThrowMinTlsError(DS_TLS_1_3, DS_ERROR); }));
    EXPECT_EQ("Internal TLS version 7", ThrownParameter([] { DSSSLHelperMethods::ThrowMinTlsError(7, DS_ERROR); }));
    EXPECT_EQ("DSSslConnectErrorSsl2AndSsl3NotAllowed",
              ThrownKey([] { DSSSLHelperMethods::ThrowMinTlsError(DS_TLS_UNRESTRICTED, DS_ERROR); }));
}

TEST(DSSSLUtilsTest, ProductRulesOfTheMinimum)
{
    {
        // The product minimum is 1.1 and the allow flag is not accepted, so "unrestricted" is
        // raised to the product minimum.
        const ProductValues product({{"min-tls", "1.1"}, {"allow-ssl2-and-ssl3", "true"}});
        corvo_wstring text(u"unrestricted");
        DSSSLHelperMethods::NormalizeMinTlsText(text);
        EXPECT_EQ(corvo_wstring(u"1.1"), text); // "true" is neither "1" nor "0": not allowed
        std::int32_t value = DS_TLS_1_3;
        DSSSLHelperMethods::ReadProductMinTls(value);
        EXPECT_EQ(DS_TLS_1_1, value);
    }
    {
        // With the allow flag set to "1", unrestricted stays and is lower-cased. It adds no option
        // bits and throws a different error key.
        const ProductValues product(std::map<std::string, std::string>{{"allow-ssl2-and-ssl3", "1"}});
        corvo_wstring text(u"Unrestricted");
        DSSSLHelperMethods::NormalizeMinTlsText(text);
        EXPECT_EQ(corvo_wstring(u"unrestricted"), text);
        EXPECT_EQ(0u, DSSSLHelperMethods::GetSslOptionsForMinTls(DS_TLS_UNRESTRICTED));
        EXPECT_EQ("DSSslConnectionToNonSslServerError",
                  ThrownKey([] { DSSSLHelperMethods::ThrowMinTlsError(DS_TLS_UNRESTRICTED, DS_ERROR); }));
    }
}

TEST(DSSSLUtilsTest, TransferFailuresAreStandardised)
{
    // The trusted-certs file does not exist, and that alone decides the key for a failed peer
    // verification below, compared with the /dev/null case.
    DSSSLSettings ssl;
    ssl.m_isSSLEnabled = true;
    ssl.m_allowSSlNewErrorMessage = true;
    ssl.m_trustedCerts = "/nonexistent/ca.pem";
    // Every call passes nullptr as its third argument and returns the key thrown, or an empty
    // string when nothing is thrown.
    const auto key = [&](CURLcode in_code, const char* in_text) {
        return ThrownKey([&] { DSCURLSSLUtils::CheckAndThrowStandardizedError(in_code, ssl, nullptr, in_text); });
    };
    EXPECT_EQ("DSSslConnectErrorLowerThanMinTls", key(CURLE_SSL_CONNECT_ERROR, "alert"));
    EXPECT_EQ("DSClientCertOrKeyFileLoadError", key(CURLE_SSL_CERTPROBLEM, nullptr));
    EXPECT_EQ("DSCaCertsFileLoadError", key(CURLE_SSL_CACERT_BADFILE, nullptr));
    EXPECT_EQ("DSSslNoCaError", key(CURLE_PEER_FAILED_VERIFICATION, "text"));
    EXPECT_EQ("", key(CURLE_RECV_ERROR, nullptr)); // with TLS on, the caller reports it
    EXPECT_EQ("", key(CURLE_COULDNT_CONNECT, nullptr));
    // Once the file exists, a verification failure with certificate text maps to DSSLError
    // instead.
    ssl.m_trustedCerts = "/dev/null";
    EXPECT_EQ("DSSLError", key(CURLE_PEER_FAILED_VERIFICATION, "SSL certificate problem: x"));
    // A missing revocation list is explained by its download's failure.
    ssl.m_lastVerificationError = X509_V_ERR_UNABLE_TO_GET_CRL;
    ssl.m_lastCrlError = "CRL download from http://h/c.crl failed: HTTP status 404";
    // The download failure recorded in m_lastCrlError is appended in parentheses after curl's
    // verification text.
    EXPECT_EQ("SSL certificate problem: unable to get certificate CRL (CRL download from http://h/c.crl failed: HTTP "
              "status 404)",
              ThrownParameter([&] {
                  DSCURLSSLUtils::CheckAndThrowStandardizedError(
                      CURLE_PEER_FAILED_VERIFICATION, ssl, nullptr,
                      "SSL certificate problem: unable to get certificate CRL");
              }));
    // With the new-message flag off, the key is DSSslErrorMessage. Once the verification error is
    // also cleared, its parameter becomes "undetermined error."
    ssl.m_allowSSlNewErrorMessage = false;
    EXPECT_EQ("DSSslErrorMessage", key(CURLE_PEER_FAILED_VERIFICATION, "x"));
    ssl.m_lastVerificationError = 0;
    EXPECT_EQ("undetermined error.", ThrownParameter([&] {
                  DSCURLSSLUtils::CheckAndThrowStandardizedError(CURLE_PEER_FAILED_VERIFICATION, ssl, nullptr, "x");
              }));
    // With standardisation off, nothing is thrown even for a connect error.
    ssl.m_enableErrorMessageStandardization = false;
    EXPECT_EQ("", key(CURLE_SSL_CONNECT_ERROR, nullptr));
}

TEST(DSSSLUtilsTest, RevocationListDownloadsAreBoundedAndFailClosed)
{
    CorvoTest::StubServer stub;
    CorvoTest::KeepingLogger log;
    // Each path the stub serves gets its own scripted status and body.
    stub.Script(R"([{"path": "/missing.crl", "status": 404, "body": "no such list"},
                    {"path": "/text.crl", "body": "not a list"},
                    {"path": "/big.crl", "body": "0123456789012345678901234567890123456789"}])");
    // The environment's proxy takes no part in a download without a proxy of its own.
    setenv("http_proxy", "http://127.0.0.1:1", 1);
    DSSSLSettings ssl;
    ssl.m_log = &log;
    // The limit is 16 bytes, and the 40-byte body at /big.crl is over it.
    ssl.m_crlMaxBytes = 16;
    const auto fails = [&](const std::string& in_path) {
        // The last error is cleared before each call, so each result describes that download
        // alone.
        ssl.m_lastCrlError.clear();
        EXPECT_EQ(nullptr, DSSSLUtils::Download_http_CRL_withproxy(stub.Url(in_path), 5, &ssl)) << in_path;
        return ssl.m_lastCrlError;
    };
    // Seeing the stub's 404 shows the download reached the stub directly; a proxy on port 1 would
    // have failed it otherwise.
    EXPECT_EQ("CRL download from " + stub.Url("/missing.crl") + " failed: HTTP status 404", fails("/missing.crl"));
    EXPECT_NE(std::string::npos, log.All().find("the http response is: 404, detail: no such list"));
    EXPECT_NE(std::string::npos, fails("/text.crl").find("not a DER revocation list"));
    EXPECT_NE(std::string::npos, fails("/big.crl").find("larger than 16 bytes"));
    // With the abort flag already set, even a reachable path reports that it was cancelled.
    const std::atomic<bool> aborted{true};
    ssl.m_abortFlag = &aborted;
    stub.Script(R"([{"path": "/text.crl", "body": "not a list"}])");
    EXPECT_NE(std::string::npos, fails("/text.crl").find("cancelled"));
    // The proxy variable is removed so later tests in this process do not inherit it.
    unsetenv("http_proxy");
}
