// OpenSSL's libcrypto loaded at run time by name, its version checked, the cipher, error,
// random-number and cleansing functions resolved, and an OpenSSL 3 library context created
// (switched to FIPS mode when EnableFIPS is set). One process-wide, reference-counted object.
#pragma once

#include "SharedLibrary.h"
#include "SharedPtr.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct evp_cipher_st;
struct evp_cipher_ctx_st;
struct engine_st;
struct ossl_lib_ctx_st;

namespace Corvo {
namespace Support {

class ILogger;

class OpenSslWrapper : public ThreadSafeSharedObject
{
public:
    using EVP_CIPHER = evp_cipher_st;
    using EVP_CIPHER_CTX = evp_cipher_ctx_st;
    using OSSL_LIB_CTX = ossl_lib_ctx_st;

    // Accepts OpenSSL 1.1 and every 3.x release.
    class LibPred : public ISharedLibraryPredicate
    {
    public:
        explicit LibPred(ILogger* in_log) : m_log(in_log) {}
        bool IsAcceptable(SharedLibrary& in_library) override;
        unsigned long GetVersion() const { return m_version; }

    private:
        ILogger* m_log;
        unsigned long m_version = 0;
    };

    OpenSslWrapper(ILogger* in_log, LibPred& in_predicate);
    ~OpenSslWrapper() override;

    // The library names tried: OPENSSLWRAPPER_LIB_NAME alone when set.
    static std::vector<std::string> GetLibNames(ILogger* in_log);

    // Fetched from the library context with OpenSSL 3 (free them with CipherFree).
    const EVP_CIPHER* EVP_aes_128_cbc();
    const EVP_CIPHER* EVP_aes_256_cbc();
    void CipherFree(const EVP_CIPHER* in_cipher);
    unsigned long GetVersion() const { return m_version; }
    const std::string& GetPath() const { return m_library->GetPath(); }

    // The resolved functions, under their OpenSSL names.
    unsigned long (*ERR_get_error)() = nullptr;
    void (*ERR_clear_error)() = nullptr;
    void (*ERR_error_string_n)(unsigned long, char*, size_t) = nullptr;
    EVP_CIPHER_CTX* (*EVP_CIPHER_CTX_new)() = nullptr;
    void (*EVP_CIPHER_CTX_free)(EVP_CIPHER_CTX*) = nullptr;
    int (*EVP_CIPHER_CTX_set_padding)(EVP_CIPHER_CTX*, int) = nullptr;
    int (*EVP_EncryptInit_ex)(EVP_CIPHER_CTX*, const EVP_CIPHER*, engine_st*, const unsigned char*,
                              const unsigned char*) = nullptr;
    int (*EVP_EncryptUpdate)(EVP_CIPHER_CTX*, unsigned char*, int*, const unsigned char*, int) = nullptr;
    int (*EVP_EncryptFinal_ex)(EVP_CIPHER_CTX*, unsigned char*, int*) = nullptr;
    int (*EVP_DecryptInit_ex)(EVP_CIPHER_CTX*, const EVP_CIPHER*, engine_st*, const unsigned char*,
                              const unsigned char*) = nullptr;
    int (*EVP_DecryptUpdate)(EVP_CIPHER_CTX*, unsigned char*, int*, const unsigned char*, int) = nullptr;
    int (*EVP_DecryptFinal_ex)(EVP_CIPHER_CTX*, unsigned char*, int*) = nullptr;
    int (*RAND_bytes)(unsigned char*, int) = nullptr;
    void (*OPENSSL_cleanse)(void*, size_t) = nullptr;

private:
    const EVP_CIPHER* GetCipher(const char* in_name, const EVP_CIPHER* (*in_legacy)(), const char* in_call);
    std::string ErrorText();
    [[noreturn]] void Fail(const char* in_reason, const char* in_call);

    ILogger* m_log;
    std::unique_ptr<SharedLibrary> m_library;
    unsigned long m_version;
    const EVP_CIPHER* (*m_aes128cbc)() = nullptr;
    const EVP_CIPHER* (*m_aes256cbc)() = nullptr;
    OSSL_LIB_CTX* (*m_libCtxNew)() = nullptr;
    void (*m_libCtxFree)(OSSL_LIB_CTX*) = nullptr;
    EVP_CIPHER* (*m_cipherFetch)(OSSL_LIB_CTX*, const char*, const char*) = nullptr;
    void (*m_cipherFree)(EVP_CIPHER*) = nullptr;
    OSSL_LIB_CTX* m_osslLibCtx = nullptr;
};

} // namespace Support
} // namespace Corvo
