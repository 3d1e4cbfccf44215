// Protection of secrets the driver stores as text (passwords and tokens in DSN entries and
// connection strings, values of the token cache file) and the OpenSSL helpers beside it.
//
// Two methods. The key-store method (this platform's data protection) seals a value with
// AES-256-GCM under the user's or the machine's key (DSSecretKeyStore). The pass-phrase method
// seals it with AES-256-GCM under a key derived from a pass phrase the caller supplies (never one
// built into the driver) with PBKDF2 and a random salt. Either way a value that was altered, or
// sealed under another key, is refused, never returned garbled. Protected bytes are written as
// upper-case hex, framed by the settings' markers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct evp_cipher_ctx_st;

namespace Corvo::DriverSupport {
enum DSEncryptionMethod : std::int32_t
{
    DS_METHOD_PASS_PHRASE = 0,
    DS_METHOD_KEY_STORE = 1
};

// How a stored value is protected and marked.
struct DSEncryptionSettings
{
    // A null pass phrase makes the length 0 whatever is passed. Pass phrase and salt are not
    // owned and must outlive the record.
    DSEncryptionSettings(const unsigned char* in_passPhrase, const unsigned char* in_salt, std::int32_t in_method,
                         std::string in_keyStorePrefix, std::string in_allUsersSuffix, bool in_useCipherPrefix,
                         std::string in_cipherPrefix, std::uint16_t in_passPhraseLength, bool in_isSaltRequired);

    // Every encrypted key of DSN entries and connection strings (EncryptedPWD, ProxyEncryptedPWD,
    // ...): the key-store method, values written as "_" + hex, with a final "_" for all users.
    static const DSEncryptionSettings& GetStandardSettings();

    std::string m_keyStorePrefix;
    std::string m_allUsersSuffix;
    std::string m_cipherPrefix;
    const unsigned char* m_passPhrase = nullptr;
    // Eight bytes mixed into the pass-phrase key beside the random salt of each value.
    const unsigned char* m_salt = nullptr;
    std::uint16_t m_passPhraseLength = 0;
    std::int32_t m_method = DS_METHOD_KEY_STORE;
    bool m_useCipherPrefix = false;
    bool m_isSaltRequired = false;
};

class DSEncryptionUtils
{
public:
    // An empty value gives an empty text.
    static void Encrypt(const std::string& in_value, std::string& out_text, const DSEncryptionSettings& in_settings,
                        bool in_forAllUsers);
    // The value, and whether the text was protected for all users. An empty text gives an empty value.
    static bool Decrypt(const std::string& in_text, std::string& out_value, const DSEncryptionSettings& in_settings);

    // The pass-phrase cipher: random salt, nonce, cipher text and tag. A value whose tag does not
    // verify throws "DSOpenSSLError".
    static std::string OpenSSLEncrypt(const std::string& in_plain, const unsigned char* in_passPhrase,
                                      const unsigned char* in_salt, std::uint16_t in_passPhraseLength,
                                      bool in_isSaltRequired);
    static std::string OpenSSLDecrypt(const std::string& in_cipher, const unsigned char* in_passPhrase,
                                      const unsigned char* in_salt, std::uint16_t in_passPhraseLength,
                                      bool in_isSaltRequired);
    // Freed by its owner with EVP_CIPHER_CTX_free.
    static evp_cipher_ctx_st* CreateCipherContext();

    // The key-store method on bytes: the scope is sealed into the result, so unprotecting needs
    // no flag. Failures throw "DSEncryptError" and "DSDecryptError" naming the key file.
    static std::string KeyStoreEncryptBytes(const unsigned char* in_bytes, std::size_t in_length, bool in_forAllUsers);
    static std::string KeyStoreDecryptBytes(const unsigned char* in_bytes, std::size_t in_length);

    static std::string Base64Encode(const unsigned char* in_bytes, std::size_t in_length);
    static std::vector<unsigned char> Base64Decode(const std::string& in_text);
    // Adds the missing "=" first; the result carries one more byte, a terminating zero.
    static std::vector<unsigned char> Base64DecodeAddingPadding(const std::string& in_text);
    static int ComputeDigest(const char* in_algorithm, const void* in_data, std::size_t in_length,
                             std::vector<unsigned char>& out_digest);
    static void ComputeSHA256(const void* in_data, std::size_t in_length, unsigned char out_digest[32]);
    static unsigned int ComputeHMACSHA256(const std::vector<unsigned char>& in_key, const std::string& in_data,
                                          unsigned char out_digest[32]);
    static int GenerateRandomBytes(unsigned char* out_buffer, int in_count);
};
} // namespace Corvo::DriverSupport
