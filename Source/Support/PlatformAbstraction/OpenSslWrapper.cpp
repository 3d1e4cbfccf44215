/*
 * Loads an OpenSSL crypto library at run time and exposes the cipher, random and error functions
 * that other code calls through function pointers. GetLibNames supplies candidate file names, and
 * LibPred rejects any library whose version is unknown or outside 1.1 to 3.x. The constructor then
 * resolves every symbol from the accepted library. For a 3.x library it also creates a private
 * library context, loads configuration into it and, when the FIPS setting is on, switches that
 * context to FIPS; ciphers are then fetched from that context instead of through the legacy
 * getters. Every OpenSSL failure goes through Fail, which puts one queued error into the thrown
 * exception.
 */
#include "OpenSslWrapper.h"

#include "CorvoSettingReader.h"
#include "ILogger.h"
#include "Exceptions/SupportErrors.h"
#include "tools/trace.h"

namespace Corvo {
namespace Support {

namespace {
// Casts the raw symbol address to the target's function-pointer type; when in_required is false a
// missing symbol leaves out_function null, and later code tests that null to choose between the
// 3.x and older paths.
template <typename F>
void Resolve(SharedLibrary& io_library, F& out_function, const char* in_name, bool in_required)
{
    out_function = reinterpret_cast<F>(io_library.GetSymbol(in_name, in_required));
}

} // namespace

// A non-empty OPENSSLWRAPPER_LIB_NAME setting replaces the built-in list with that one name;
// otherwise the 3 soname is listed before the 1.1 soname. The name is escaped only for the trace
// and log text, and the unescaped name is returned.
std::vector<std::string> OpenSslWrapper::GetLibNames(ILogger* in_log)
{
    const std::string overridden = CorvoSettingReader::ReadSetting("OPENSSLWRAPPER_LIB_NAME");
    if (!overridden.empty())
    {
        const std::string quoted = SharedLibrary::Escape(overridden.c_str());
        CORVO_TRACE(4, "OpenSSL library name was overriden to %s", quoted.c_str());
        if (in_log)
            in_log->LogInfo("Corvo::Support", "OpenSslWrapper", "GetLibNames",
                            "OpenSSL library name was overriden to %s", quoted.c_str());
        return {overridden};
    }
    return {"libcrypto.so.3", "libcrypto.so.1.1"};
}

// Tries OpenSSL_version_num first and falls back to SSLeay, the older name of the same getter; a
// library with neither is refused. The version read is kept in m_version, which the wrapper's
// constructor reads back through the predicate. Example: 0x30000000 passes both bounds, while
// 0x10002000 fails the lower one.
bool OpenSslWrapper::LibPred::IsAcceptable(SharedLibrary& in_library)
{
    const std::string quoted = SharedLibrary::Escape(in_library.GetPath().c_str());
    const char* getterName = "OpenSSL_version_num";
    auto getter = reinterpret_cast<unsigned long (*)()>(in_library.GetSymbol(getterName, false));
    if (!getter)
    {
        getterName = "SSLeay";
        getter = reinterpret_cast<unsigned long (*)()>(in_library.GetSymbol(getterName, false));
    }
    if (!getter)
    {
        CORVO_TRACE(1, "Couldn't resolve any OpenSSL version getter function, can't determine library version of %s.",
                    quoted.c_str());
        if (m_log)
            m_log->LogWarning(
                "<Anonymous Namespace>", "LibPred", "IsAcceptable",
                "Couldn't resolve any OpenSSL version getter function, can't determine library version of %s.",
                quoted.c_str());
        return false;
    }
    m_version = getter();
    CORVO_TRACE(3, "%s -> %s() => 0x%lX", quoted.c_str(), getterName, m_version);
    if (m_log)
        m_log->LogTrace("<Anonymous Namespace>", "LibPred", "IsAcceptable", "%s -> %s() => 0x%lX", quoted.c_str(),
                        getterName, m_version);
    // OpenSSL 3 keeps its interface across 3.x releases, so every 3.x library serves; libraries
    // before 1.1 are out of support and are not used.
    return m_version >= 0x10100000UL && m_version <= 0x3FFFFFFFUL;
}

OpenSslWrapper::OpenSslWrapper(ILogger* in_log, LibPred& in_predicate) : m_log(in_log)
{
    m_library = std::make_unique<SharedLibrary>(GetLibNames(in_log), in_predicate, in_log);
    m_version = in_predicate.GetVersion();
    SharedLibrary& lib = *m_library;
    Resolve(lib, ERR_get_error, "ERR_get_error", true);
    Resolve(lib, ERR_clear_error, "ERR_clear_error", true);
    Resolve(lib, ERR_error_string_n, "ERR_error_string_n", true);
    Resolve(lib, EVP_CIPHER_CTX_new, "EVP_CIPHER_CTX_new", true);
    Resolve(lib, EVP_CIPHER_CTX_free, "EVP_CIPHER_CTX_free", true);
    Resolve(lib, EVP_CIPHER_CTX_set_padding, "EVP_CIPHER_CTX_set_padding", true);
    Resolve(lib, EVP_EncryptInit_ex, "EVP_EncryptInit_ex", true);
    Resolve(lib, EVP_EncryptUpdate, "EVP_EncryptUpdate", true);
    Resolve(lib, EVP_EncryptFinal_ex, "EVP_EncryptFinal_ex", true);
    Resolve(lib, EVP_DecryptInit_ex, "EVP_DecryptInit_ex", true);
    Resolve(lib, EVP_DecryptUpdate, "EVP_DecryptUpdate", true);
    Resolve(lib, EVP_DecryptFinal_ex, "EVP_DecryptFinal_ex", true);
    Resolve(lib, m_aes128cbc, "EVP_aes_128_cbc", true);
    Resolve(lib, m_aes256cbc, "EVP_aes_256_cbc", true);
    Resolve(lib, RAND_bytes, "RAND_bytes", true);
    Resolve(lib, OPENSSL_cleanse, "OPENSSL_cleanse", true);
    // Any accepted version above 0x2FFFFFFF is 3.x, since IsAcceptable caps at 0x3FFFFFFF. The
    // four context and fetch symbols are required only for 3.x, and a 1.1 library has none of
    // them, so there they stay null.
    const bool three = m_version > 0x2FFFFFFFUL;
    Resolve(lib, m_libCtxNew, "OSSL_LIB_CTX_new", three);
    Resolve(lib, m_libCtxFree, "OSSL_LIB_CTX_free", three);
    Resolve(lib, m_cipherFetch, "EVP_CIPHER_fetch", three);
    Resolve(lib, m_cipherFree, "EVP_CIPHER_free", three);
    try
    {
        if (three)
        {
            m_osslLibCtx = m_libCtxNew();
            if (!m_osslLibCtx)
                Fail("Unable initialize OpenSSL", "OSSL_LIB_CTX_new()");
            int (*loadConfig)(OSSL_LIB_CTX*, const char*) = nullptr;
            // Resolved here rather than with the others because only a 3.x library provides it.
            Resolve(lib, loadConfig, "OSSL_LIB_CTX_load_config", true);
            loadConfig(m_osslLibCtx, nullptr);
        }
        // FIPS can only be switched on for the private 3.x context; with a 1.1 library
        // m_osslLibCtx is still null, so the setting throws instead of running without FIPS.
        if (CorvoSettingReader::GetEnableFIPS())
        {
            if (!m_osslLibCtx)
            {
                Errors::ThrowSupport(CORVO_THROW_SITE("SwapFileEncryptErr"), SI_ERR_SWAP_ENCRYPT,
                                     {"OpenSslWrapper()", "FIPS not supported by loaded OpenSSL version."});
            }
            int (*enableFips)(OSSL_LIB_CTX*, int) = nullptr;
            Resolve(lib, enableFips, "EVP_default_properties_enable_fips", true);
            if (!enableFips(m_osslLibCtx, 1))
                Fail("Unable to enable FIPS", "EVP_default_properties_enable_fips()");
        }
    }
    catch (...)
    {
        // The destructor does not run when a constructor throws, so the context is freed here
        // before rethrowing. Nulling the member keeps later checks from seeing a freed pointer.
        if (m_osslLibCtx)
            m_libCtxFree(m_osslLibCtx);
        m_osslLibCtx = nullptr;
        CORVO_RETHROW();
    }
    // Starts the reference count at one; Platform holds that reference in m_openSslWrapper and
    // releases it in its destructor.
    OverrideInitialReferenceCount(1);
}

OpenSslWrapper::~OpenSslWrapper()
{
    if (m_osslLibCtx)
        m_libCtxFree(m_osslLibCtx);
}

// ERR_get_error removes the oldest queued error code, so each call reports a different error and
// any later errors stay queued. The zeroed 256-byte buffer is filled, and truncated if needed, by
// ERR_error_string_n.
std::string OpenSslWrapper::ErrorText()
{
    char text[256] = {};
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    return text;
}

// Logs in_reason with the OpenSSL text, then throws SI_ERR_SWAP_ENCRYPT with in_call and that text
// as parameters, so it never returns normally.
void OpenSslWrapper::Fail(const char* in_reason, const char* in_call)
{
    const std::string text = ErrorText();
    CORVO_TRACE(1, "OpenSSL related error: '%s' - reason: '%s'", in_reason, text.c_str());
    if (m_log)
        m_log->LogError("Corvo::Support", "OpenSslWrapper", "OpenSslWrapper",
                        "OpenSSL related error: '%s' - reason: '%s'", in_reason, text.c_str());
    Errors::ThrowSupport(CORVO_THROW_SITE("SwapFileEncryptErr"), SI_ERR_SWAP_ENCRYPT, {in_call, text});
}

// With no fetch function (a 1.1 library) the legacy getter's result is returned. Otherwise the
// cipher is fetched by name from the private context, which carries the FIPS property when it was
// enabled, and a null result throws. A fetched cipher is the caller's to give back through
// CipherFree.
const OpenSslWrapper::EVP_CIPHER* OpenSslWrapper::GetCipher(const char* in_name, const EVP_CIPHER* (*in_legacy)(),
                                                            const char* in_call)
{
    if (!m_cipherFetch)
        return in_legacy();
    const EVP_CIPHER* cipher = m_cipherFetch(m_osslLibCtx, in_name, nullptr);
    if (!cipher)
        Fail("Unable to get cipher", in_call);
    return cipher;
}

const OpenSslWrapper::EVP_CIPHER* OpenSslWrapper::EVP_aes_128_cbc()
{
    return GetCipher("aes-128-cbc", m_aes128cbc, "m_cipherFetch(m_osslLibCtx, \"aes-128-cbc\", NULL)");
}

const OpenSslWrapper::EVP_CIPHER* OpenSslWrapper::EVP_aes_256_cbc()
{
    return GetCipher("aes-256-cbc", m_aes256cbc, "m_cipherFetch(m_osslLibCtx, \"aes-256-cbc\", NULL)");
}

// Does nothing for a 1.1 library, where m_cipherFree is null and the legacy ciphers are static, so
// callers may pass any cipher that GetCipher returned.
void OpenSslWrapper::CipherFree(const EVP_CIPHER* in_cipher)
{
    if (m_cipherFree)
        m_cipherFree(const_cast<EVP_CIPHER*>(in_cipher));
}

} // namespace Support
} // namespace Corvo
