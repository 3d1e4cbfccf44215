/*
 * Encrypts and decrypts the driver's stored secrets, either with keys from DSSecretKeyStore or
 * with a key derived from a pass phrase, and provides Base64, digest, HMAC and random-byte helpers
 * built on OpenSSL. Both ways seal with AES-256-GCM through Seal and Open, which return the text
 * of the failing call; the callers turn that text into an ErrorException. Encrypt and Decrypt are
 * the entry points. They choose the way from the settings and from a prefix on the stored text,
 * write the sealed bytes as hex, and mark values sealed for all users with a suffix. Key buffers
 * and decrypted bytes are wiped with OPENSSL_cleanse once used.
 */
#include "Security/DSEncryptionUtils.h"

#include "DSITypeUtilities.h"
#include "ErrorException.h"
#include "Security/DSSecretKeyStore.h"
#include "tools/ascii.h"

#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <climits>
#include <memory>

using namespace Corvo::Support;

namespace Corvo::DriverSupport {
namespace {
// The sealed layout is nonce, cipher text and tag. The pass-phrase way puts its 16-byte random
// salt in front of it, and the key-store way puts a single scope byte there.
constexpr std::size_t NONCE_LENGTH = 12;
constexpr std::size_t TAG_LENGTH = 16;
constexpr std::size_t SALT_LENGTH = 16;
// Only this many bytes of the settings' salt are read, so a settings salt must hold at least eight
// bytes.
constexpr std::size_t SETTINGS_SALT_LENGTH = 8;
constexpr int PBKDF2_ITERATIONS = 100000;
// Far beyond any password or token; keeps every length an int for OpenSSL.
constexpr std::size_t MAX_VALUE_LENGTH = 64U * 1024U * 1024U;

// Texts of the failing calls, passed as the first argument of the DSOpenSSLError message.
constexpr const char* ENCRYPT_INIT = "EVP_EncryptInit_ex2(out_eCtx, EVP_aes_256_gcm(), key, iv, NULL)";
constexpr const char* ENCRYPT_UPDATE =
    "EVP_EncryptUpdate( en.Get(), &encryptedText[0], &len, reinterpret_cast<const unsigned "
    "char*>(&in_plainText[0]), static_cast<int>(plainTextLen))";
constexpr const char* ENCRYPT_FINAL = "EVP_EncryptFinal_ex(en.Get(), &encryptedText[0] + len, &f_len)";
constexpr const char* DECRYPT_INIT = "EVP_DecryptInit_ex2(out_dCtx, EVP_aes_256_gcm(), key, iv, NULL)";
constexpr const char* DECRYPT_UPDATE =
    "EVP_DecryptUpdate( de.Get(), &decryptedText[0], &len, reinterpret_cast<const unsigned "
    "char*>(&in_encryptedText[0]), static_cast<int>(encryptedTextLen))";
constexpr const char* DECRYPT_FINAL = "EVP_DecryptFinal_ex(de.Get(), &decryptedText[0] + len, &f_len)";
constexpr const char* RANDOM_BYTES = "RAND_bytes(salt, sizeof(salt))";
constexpr const char* DERIVE_KEY = "PKCS5_PBKDF2_HMAC(passPhrase, passPhraseLength, salt, saltLength, iterations, "
                                   "EVP_sha256(), 32, key)";

// Lets a Context free its cipher context on every return path and every thrown exception.
struct ContextDeleter
{
    void operator()(EVP_CIPHER_CTX* in_context) const { EVP_CIPHER_CTX_free(in_context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter>;

// Key material wiped when it goes out of scope.
template <std::size_t N>
struct Secret
{
    unsigned char m_bytes[N] = {};
    // The wipe runs on every exit, including when DeriveKey throws.
    ~Secret() { OPENSSL_cleanse(m_bytes, N); }
};

const unsigned char* Bytes(const std::string& in_text)
{
    return reinterpret_cast<const unsigned char*>(in_text.data());
}

// OpenSSL's text of its latest error, or of the failure OpenSSL does not queue (a tag mismatch).
std::string OpenSslErrorText()
{
    // The error queue is cleared before each checked step, so an empty queue here means the step
    // failed without queueing an error.
    const unsigned long code = ERR_get_error();
    if (0 == code)
    {
        return "authentication tag mismatch";
    }
    char text[256] = {};
    ERR_error_string_n(code, text, sizeof(text));
    return text;
}

// AES-256-GCM under the key: appends nonce, cipher text and tag. Answers the failed call, or null.
const char* Seal(const unsigned char* in_key, const unsigned char* in_aad, std::size_t in_aadLength,
                 const std::string& in_plain, std::string& io_out)
{
    // An oversized value is reported as a failure of the update step.
    if (in_plain.size() > MAX_VALUE_LENGTH)
    {
        return ENCRYPT_UPDATE;
    }
    unsigned char nonce[NONCE_LENGTH] = {};
    if (1 != RAND_bytes(nonce, sizeof(nonce)))
    {
        return RANDOM_BYTES;
    }
    Context context(DSEncryptionUtils::CreateCipherContext());
    ERR_clear_error();
    if (1 != EVP_EncryptInit_ex2(context.get(), EVP_aes_256_gcm(), in_key, nonce, nullptr))
    {
        return ENCRYPT_INIT;
    }
    const std::size_t start = io_out.size();
    io_out.append(reinterpret_cast<const char*>(nonce), sizeof(nonce));
    // Room for the nonce, cipher text and tag is made up front. GCM adds no padding, so the cipher
    // text is exactly as long as the plain text and the tag starts right after it. Example: a
    // 5-byte value grows io_out by 12 + 5 + 16 = 33 bytes.
    io_out.resize(start + NONCE_LENGTH + in_plain.size() + TAG_LENGTH);
    auto* cipher = reinterpret_cast<unsigned char*>(&io_out[start + NONCE_LENGTH]);
    int length = 0;
    ERR_clear_error();
    // Additional data, when given, is fed first with a null output, so it is authenticated but not
    // encrypted.
    if (((in_aadLength > 0) &&
         (1 != EVP_EncryptUpdate(context.get(), nullptr, &length, in_aad, static_cast<int>(in_aadLength)))) ||
        (1 != EVP_EncryptUpdate(context.get(), cipher, &length, Bytes(in_plain), static_cast<int>(in_plain.size()))))
    {
        return ENCRYPT_UPDATE;
    }
    int finalLength = 0;
    ERR_clear_error();
    // The final step writes no bytes in GCM, so the tag is fetched into cipher + in_plain.size().
    if ((1 != EVP_EncryptFinal_ex(context.get(), cipher + length, &finalLength)) ||
        (1 != EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(TAG_LENGTH),
                                  cipher + in_plain.size())))
    {
        return ENCRYPT_FINAL;
    }
    return nullptr;
}

// The plain bytes of nonce, cipher text and tag, or the failed call (a short or altered value
// fails in the final step, where the tag is checked).
const char* Open(const unsigned char* in_key, const unsigned char* in_aad, std::size_t in_aadLength,
                 const unsigned char* in_sealed, std::size_t in_length, std::string& out_plain)
{
    // Anything shorter than a nonce plus a tag cannot hold a value, so it is reported as a failed
    // tag check.
    if ((in_length < NONCE_LENGTH + TAG_LENGTH) || (in_length > MAX_VALUE_LENGTH))
    {
        return DECRYPT_FINAL;
    }
    const std::size_t cipherLength = in_length - NONCE_LENGTH - TAG_LENGTH;
    Context context(DSEncryptionUtils::CreateCipherContext());
    ERR_clear_error();
    // The first 12 sealed bytes are used as the nonce.
    if (1 != EVP_DecryptInit_ex2(context.get(), EVP_aes_256_gcm(), in_key, in_sealed, nullptr))
    {
        return DECRYPT_INIT;
    }
    std::string plain(cipherLength, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    int length = 0;
    ERR_clear_error();
    if (((in_aadLength > 0) &&
         (1 != EVP_DecryptUpdate(context.get(), nullptr, &length, in_aad, static_cast<int>(in_aadLength)))) ||
        (1 != EVP_DecryptUpdate(context.get(), out, &length, in_sealed + NONCE_LENGTH, static_cast<int>(cipherLength))))
    {
        OPENSSL_cleanse(plain.data(), plain.size());
        return DECRYPT_UPDATE;
    }
    int finalLength = 0;
    ERR_clear_error();
    // The tag must be set before the final step, which checks it. On a mismatch the decrypted
    // bytes are wiped and never returned.
    if ((1 != EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(TAG_LENGTH),
                                  const_cast<unsigned char*>(in_sealed + NONCE_LENGTH + cipherLength))) ||
        (1 != EVP_DecryptFinal_ex(context.get(), out + length, &finalLength)))
    {
        OPENSSL_cleanse(plain.data(), plain.size());
        return DECRYPT_FINAL;
    }
    // out_plain is replaced only on success.
    out_plain.swap(plain);
    return nullptr;
}

[[noreturn]] void ThrowOpenSslError(const char* in_call)
{
    throw ErrorException(DIAG_GENERAL_ERROR, DS_ERROR, u"DSOpenSSLError",
                         {corvo_wstring::CreateFromUTF8(in_call), corvo_wstring::CreateFromUTF8(OpenSslErrorText())});
}

void CheckPassPhrase(const unsigned char* in_passPhrase, const unsigned char* in_salt, bool in_isSaltRequired,
                     bool in_encrypting)
{
    // Both checks throw before any key is derived. A missing salt is an error only when the
    // settings require one.
    if (nullptr == in_passPhrase)
    {
        throw ErrorException(DIAG_GENERAL_ERROR, DS_ERROR,
                             in_encrypting ? u"DSOpenSSLEncryptKeyMissingErr" : u"DSOpenSSLDecryptKeyMissingErr");
    }
    if ((nullptr == in_salt) && in_isSaltRequired)
    {
        throw ErrorException(DIAG_GENERAL_ERROR, DS_ERROR,
                             in_encrypting ? u"DSOpenSSLEncryptSaltMissingErr" : u"DSOpenSSLDecryptSaltMissingErr");
    }
}

// The key of one value: PBKDF2 over the pass phrase, the settings' salt and the value's random salt.
void DeriveKey(const unsigned char* in_passPhrase, std::uint16_t in_passPhraseLength, const unsigned char* in_salt,
               const unsigned char* in_randomSalt, unsigned char out_key[DSSecretKeyStore::KEY_LENGTH])
{
    // Example: with a settings salt, the PBKDF2 salt is its first 8 bytes followed by the value's
    // 16 random bytes, 24 bytes in all; without a settings salt, it is the 16 random bytes alone.
    unsigned char salt[SETTINGS_SALT_LENGTH + SALT_LENGTH] = {};
    std::size_t saltLength = 0;
    if (nullptr != in_salt)
    {
        std::copy(in_salt, in_salt + SETTINGS_SALT_LENGTH, salt);
        saltLength = SETTINGS_SALT_LENGTH;
    }
    std::copy(in_randomSalt, in_randomSalt + SALT_LENGTH, salt + saltLength);
    saltLength += SALT_LENGTH;
    ERR_clear_error();
    // 100000 rounds of HMAC-SHA256 produce the KEY_LENGTH-byte key.
    if (1 != PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(in_passPhrase), in_passPhraseLength, salt,
                               static_cast<int>(saltLength), PBKDF2_ITERATIONS, EVP_sha256(),
                               static_cast<int>(DSSecretKeyStore::KEY_LENGTH), out_key))
    {
        ThrowOpenSslError(DERIVE_KEY);
    }
}

std::string ToHex(const std::string& in_bytes)
{
    // Two hex digits per byte. An empty input gives an empty string without calling the converter.
    std::string hex(in_bytes.size() * 2, '\0');
    if (!in_bytes.empty())
    {
        Corvo::DSI::DSITypeUtilities::BinaryToHexString(Bytes(in_bytes), static_cast<std::uint32_t>(in_bytes.size()),
                                                        hex.data());
    }
    return hex;
}

std::string FromHex(const std::string& in_hex)
{
    // The limit keeps the hex length within uint32_t and the decoded size within MAX_VALUE_LENGTH.
    if (in_hex.size() > 2 * MAX_VALUE_LENGTH)
    {
        throw ErrorException(DIAG_GENERAL_ERROR, DS_ERROR, u"DSOpenSSLError",
                             {corvo_wstring(u"HexStringToBinary"), corvo_wstring(u"value too long")});
    }
    std::string bytes(in_hex.size() / 2, '\0');
    Corvo::DSI::DSITypeUtilities::HexStringToBinary(in_hex.data(), static_cast<std::uint32_t>(in_hex.size()),
                                                    reinterpret_cast<std::uint8_t*>(bytes.data()));
    return bytes;
}

[[noreturn]] void ThrowKeyStoreError(const char16_t* in_key, const std::string& in_path)
{
    throw ErrorException(DIAG_GENERAL_ERROR, DS_ERROR, corvo_wstring(in_key), {corvo_wstring::CreateFromUTF8(in_path)});
}
} // namespace

DSEncryptionSettings::DSEncryptionSettings(const unsigned char* in_passPhrase, const unsigned char* in_salt,
                                           std::int32_t in_method, std::string in_keyStorePrefix,
                                           std::string in_allUsersSuffix, bool in_useCipherPrefix,
                                           std::string in_cipherPrefix, std::uint16_t in_passPhraseLength,
                                           bool in_isSaltRequired)
    : m_keyStorePrefix(std::move(in_keyStorePrefix)), m_allUsersSuffix(std::move(in_allUsersSuffix)),
      m_cipherPrefix(std::move(in_cipherPrefix)), m_passPhrase(in_passPhrase), m_salt(in_salt),
      m_passPhraseLength((nullptr == in_passPhrase) ? 0 : in_passPhraseLength), m_method(in_method),
      m_useCipherPrefix(in_useCipherPrefix), m_isSaltRequired(in_isSaltRequired)
{}

const DSEncryptionSettings& DSEncryptionSettings::GetStandardSettings()
{
    // Key-store method, with "_" as the key-store prefix, the all-users suffix and the cipher
    // prefix, which is not used; there is no pass phrase, and a salt is required.
    static const DSEncryptionSettings settings(nullptr, nullptr, DS_METHOD_KEY_STORE, "_", "_", false, "_", 0, true);
    return settings;
}

void DSEncryptionUtils::Encrypt(const std::string& in_value, std::string& out_text,
                                const DSEncryptionSettings& in_settings, bool in_forAllUsers)
{
    // An empty value is stored as empty text, whichever way the settings choose.
    if (in_value.empty())
    {
        out_text.clear();
        return;
    }
    if (DS_METHOD_KEY_STORE == in_settings.m_method)
    {
        // Example: a 5-byte value seals to 1 + 12 + 5 + 16 = 34 bytes, which are written as 68 hex
        // digits after the prefix; the suffix follows only for all users.
        std::string text = in_settings.m_keyStorePrefix +
                           ToHex(KeyStoreEncryptBytes(Bytes(in_value), in_value.size(), in_forAllUsers));
        if (in_forAllUsers)
        {
            text += in_settings.m_allUsersSuffix;
        }
        out_text.swap(text);
        return;
    }
    // A 5-byte value becomes 16 + 12 + 5 + 16 = 49 bytes: salt, nonce, cipher text and tag,
    // hex-encoded, with the cipher prefix in front when the settings use one.
    std::string text = ToHex(OpenSSLEncrypt(in_value, in_settings.m_passPhrase, in_settings.m_salt,
                                            in_settings.m_passPhraseLength, in_settings.m_isSaltRequired));
    if (in_settings.m_useCipherPrefix)
    {
        text.insert(0, in_settings.m_cipherPrefix);
    }
    out_text.swap(text);
}

bool DSEncryptionUtils::Decrypt(const std::string& in_text, std::string& out_value,
                                const DSEncryptionSettings& in_settings)
{
    // Empty text gives an empty value and false.
    if (in_text.empty())
    {
        out_value.clear();
        return false;
    }
    // The path is chosen in this order: the key-store prefix, matched ignoring case, when the
    // method is key store; then the cipher path when no cipher prefix is used; then the cipher
    // path when the cipher prefix matches. Any other text takes the plain path.
    enum
    {
        PATH_KEY_STORE,
        PATH_CIPHER,
        PATH_PLAIN
    } path = PATH_PLAIN;
    std::string_view rest(in_text);
    bool forAllUsers = false;
    if ((DS_METHOD_KEY_STORE == in_settings.m_method) &&
        Corvo::Ascii::StartsWithIgnoreCase(rest, std::string_view(in_settings.m_keyStorePrefix)))
    {
        path = PATH_KEY_STORE;
        rest.remove_prefix(in_settings.m_keyStorePrefix.size());
        const std::string_view suffix(in_settings.m_allUsersSuffix);
        // Unlike the prefix, the suffix is compared with its case kept, and it is removed only
        // when it ends the text.
        if (!suffix.empty() && (rest.size() >= suffix.size()) && (rest.substr(rest.size() - suffix.size()) == suffix))
        {
            rest.remove_suffix(suffix.size());
            forAllUsers = true;
        }
    }
    else if (!in_settings.m_useCipherPrefix)
    {
        path = PATH_CIPHER;
    }
    else if (Corvo::Ascii::StartsWithIgnoreCase(rest, std::string_view(in_settings.m_cipherPrefix)))
    {
        path = PATH_CIPHER;
        rest.remove_prefix(in_settings.m_cipherPrefix.size());
    }
    // Every path hex-decodes the rest of the text; on the plain path, those decoded bytes are the
    // value.
    std::string bytes = FromHex(std::string(rest));
    switch (path)
    {
        case PATH_KEY_STORE:
        {
            // The scope sealed into the value must be the one its marker claims: a marker added or
            // removed by hand would otherwise move the value to another key when it is saved again.
            const bool sealedForAllUsers = !bytes.empty() && (DS_KEY_SCOPE_MACHINE == bytes[0]);
            if (sealedForAllUsers != forAllUsers)
            {
                ThrowKeyStoreError(u"DSDecryptError", DSSecretKeyStore::GetKeyPath(DS_KEY_SCOPE_USER));
            }
            std::string value = KeyStoreDecryptBytes(Bytes(bytes), bytes.size());
            out_value.swap(value);
            // After the swap, value holds out_value's old contents, and those are wiped here.
            OPENSSL_cleanse(value.data(), value.size());
            break;
        }
        case PATH_CIPHER:
        {
            std::string value = OpenSSLDecrypt(bytes, in_settings.m_passPhrase, in_settings.m_salt,
                                               in_settings.m_passPhraseLength, in_settings.m_isSaltRequired);
            out_value.swap(value);
            OPENSSL_cleanse(value.data(), value.size());
            break;
        }
        case PATH_PLAIN:
            out_value.swap(bytes);
            break;
    }
    // The decoded bytes are wiped. On the plain path they were swapped with out_value's old
    // contents, so it is those old contents that are wiped.
    OPENSSL_cleanse(bytes.data(), bytes.size());
    // True only for a key-store value that carried the all-users suffix.
    return forAllUsers;
}

std::string DSEncryptionUtils::OpenSSLEncrypt(const std::string& in_plain, const unsigned char* in_passPhrase,
                                              const unsigned char* in_salt, std::uint16_t in_passPhraseLength,
                                              bool in_isSaltRequired)
{
    // Empty plain text stays empty, and the pass phrase is not checked.
    if (in_plain.empty())
    {
        return std::string();
    }
    CheckPassPhrase(in_passPhrase, in_salt, in_isSaltRequired, true);
    unsigned char salt[SALT_LENGTH] = {};
    // A fresh salt for each value gives each value its own key, even under the same pass phrase.
    if (1 != RAND_bytes(salt, sizeof(salt)))
    {
        ThrowOpenSslError(RANDOM_BYTES);
    }
    Secret<DSSecretKeyStore::KEY_LENGTH> key;
    DeriveKey(in_passPhrase, in_passPhraseLength, in_salt, salt, key.m_bytes);
    // The salt goes first so that OpenSSLDecrypt can derive the same key from the value's first 16
    // bytes.
    std::string sealed(reinterpret_cast<const char*>(salt), sizeof(salt));
    if (const char* failed = Seal(key.m_bytes, nullptr, 0, in_plain, sealed))
    {
        ThrowOpenSslError(failed);
    }
    return sealed;
}

std::string DSEncryptionUtils::OpenSSLDecrypt(const std::string& in_cipher, const unsigned char* in_passPhrase,
                                              const unsigned char* in_salt, std::uint16_t in_passPhraseLength,
                                              bool in_isSaltRequired)
{
    if (in_cipher.empty())
    {
        return std::string();
    }
    CheckPassPhrase(in_passPhrase, in_salt, in_isSaltRequired, false);
    // A value shorter than the salt is reported as a failed tag check before any key is derived.
    if (in_cipher.size() < SALT_LENGTH)
    {
        ThrowOpenSslError(DECRYPT_FINAL);
    }
    Secret<DSSecretKeyStore::KEY_LENGTH> key;
    // The first 16 bytes of in_cipher serve as the value's random salt.
    DeriveKey(in_passPhrase, in_passPhraseLength, in_salt, Bytes(in_cipher), key.m_bytes);
    std::string plain;
    if (const char* failed =
            Open(key.m_bytes, nullptr, 0, Bytes(in_cipher) + SALT_LENGTH, in_cipher.size() - SALT_LENGTH, plain))
    {
        ThrowOpenSslError(failed);
    }
    return plain;
}

EVP_CIPHER_CTX* DSEncryptionUtils::CreateCipherContext()
{
    // Throws instead of returning null, so every caller can wrap the result in a Context.
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (nullptr == context)
    {
        throw ErrorException(DIAG_GENERAL_ERROR, DS_ERROR, u"DSOpenSSLOutofMemory", {corvo_wstring(u"EVP_CIPHER_CTX")});
    }
    return context;
}

std::string DSEncryptionUtils::KeyStoreEncryptBytes(const unsigned char* in_bytes, std::size_t in_length,
                                                    bool in_forAllUsers)
{
    const auto scope = in_forAllUsers ? DS_KEY_SCOPE_MACHINE : DS_KEY_SCOPE_USER;
    DSSecretKeyStore::Key key;
    std::string path;
    // The key store supplies the key for the scope and the key file's path; the path is named in
    // any error.
    DSSecretKeyStore::LoadKey(scope, true, key, path);
    // The first byte names the key and is authenticated with the rest.
    const auto scopeByte = static_cast<unsigned char>(scope);
    std::string sealed(1, static_cast<char>(scopeByte));
    const char* failed =
        Seal(key.data(), &scopeByte, 1, std::string(reinterpret_cast<const char*>(in_bytes), in_length), sealed);
    // The key is wiped before the result is checked, so it is cleared whether or not sealing
    // failed.
    OPENSSL_cleanse(key.data(), key.size());
    if (nullptr != failed)
    {
        throw ErrorException(DIAG_GENERAL_ERROR, DS_ERROR, u"DSEncryptError",
                             {corvo_wstring::CreateFromUTF8(path), corvo_wstring::CreateFromUTF8(OpenSslErrorText())});
    }
    return sealed;
}

std::string DSEncryptionUtils::KeyStoreDecryptBytes(const unsigned char* in_bytes, std::size_t in_length)
{
    // Only a non-empty value that starts with a known scope byte is accepted; any other is
    // reported against the user key's path.
    if ((0 == in_length) || ((DS_KEY_SCOPE_USER != in_bytes[0]) && (DS_KEY_SCOPE_MACHINE != in_bytes[0])))
    {
        ThrowKeyStoreError(u"DSDecryptError", DSSecretKeyStore::GetKeyPath(DS_KEY_SCOPE_USER));
    }
    const auto scope = static_cast<DSSecretKeyScope>(in_bytes[0]);
    DSSecretKeyStore::Key key;
    std::string path;
    DSSecretKeyStore::LoadKey(scope, false, key, path);
    std::string plain;
    // The scope byte is passed again as additional data. A value whose first byte was changed
    // therefore fails the tag check instead of being opened under the other scope's key.
    const char* failed = Open(key.data(), in_bytes, 1, in_bytes + 1, in_length - 1, plain);
    OPENSSL_cleanse(key.data(), key.size());
    if (nullptr != failed)
    {
        ThrowKeyStoreError(u"DSDecryptError", path);
    }
    return plain;
}

std::string DSEncryptionUtils::Base64Encode(const unsigned char* in_bytes, std::size_t in_length)
{
    BIO* base64 = BIO_new(BIO_f_base64());
    BIO* memory = BIO_new(BIO_s_mem());
    // BIO_write takes an int length, so a longer input is rejected here.
    if ((nullptr == base64) || (nullptr == memory) || (in_length > INT_MAX))
    {
        BIO_free(base64);
        BIO_free(memory);
        ThrowOpenSslError("BIO_new(BIO_f_base64())");
    }
    // Without newlines, the output is a single Base64 line.
    BIO_set_flags(base64, BIO_FLAGS_BASE64_NO_NL);
    BIO* chain = BIO_push(base64, memory);
    std::string text;
    if ((in_length == 0) || (BIO_write(chain, in_bytes, static_cast<int>(in_length)) > 0))
    {
        (void)BIO_flush(chain);
        BUF_MEM* buffer = nullptr;
        BIO_get_mem_ptr(chain, &buffer);
        if (nullptr != buffer)
        {
            text.assign(buffer->data, buffer->length);
        }
    }
    BIO_free_all(chain);
    return text;
}

std::vector<unsigned char> DSEncryptionUtils::Base64Decode(const std::string& in_text)
{
    const std::size_t n = in_text.size();
    // Example: "QUJDRA==" has 8 characters, giving ((8 + 3) / 4) * 3 = 6, less one for each of the
    // two '=' signs, so 4 bytes.
    std::size_t length = ((n + 3) / 4) * 3;
    if ((n > 0) && ('=' == in_text[n - 1]))
    {
        --length;
        if ((n > 1) && ('=' == in_text[n - 2]))
        {
            --length;
        }
    }
    std::vector<unsigned char> bytes(length, 0);
    if ((0 == length) || (n > INT_MAX))
    {
        return bytes;
    }
    BIO* base64 = BIO_new(BIO_f_base64());
    BIO* memory = BIO_new_mem_buf(in_text.data(), static_cast<int>(n));
    if ((nullptr == base64) || (nullptr == memory))
    {
        BIO_free(base64);
        BIO_free(memory);
        ThrowOpenSslError("BIO_new(BIO_f_base64())");
    }
    BIO_set_flags(base64, BIO_FLAGS_BASE64_NO_NL);
    BIO* chain = BIO_push(base64, memory);
    (void)BIO_read(chain, bytes.data(), static_cast<int>(length));
    BIO_free_all(chain);
    return bytes;
}

std::vector<unsigned char> DSEncryptionUtils::Base64DecodeAddingPadding(const std::string& in_text)
{
    std::string text = in_text;
    // Restores dropped padding: a length of 6 (remainder 2) gets "==", and a length of 7 gets "=".
    // A remainder of 1 cannot come from Base64, so it throws.
    switch (text.size() % 4)
    {
        case 3:
            text += "=";
            break;
        case 2:
            text += "==";
            break;
        case 1:
            throw ErrorException(DIAG_GENERAL_ERROR, DS_ERROR, u"DSInvalidBase64EncodedStringLenError",
                                 {corvo_wstring::CreateFromUTF8(std::to_string(in_text.size()))});
        default:
            break;
    }
    std::vector<unsigned char> bytes = Base64Decode(text);
    // A zero byte is appended after the decoded bytes, so the result is one byte longer than the
    // decoded data.
    bytes.push_back(0);
    return bytes;
}

int DSEncryptionUtils::ComputeDigest(const char* in_algorithm, const void* in_data, std::size_t in_length,
                                     std::vector<unsigned char>& out_digest)
{
    // Sized for the largest digest, then cut to the real length. On failure it is left empty, and
    // OpenSSL's result, 1 for success, is returned.
    out_digest.assign(EVP_MAX_MD_SIZE, 0);
    std::size_t length = 0;
    const int result = EVP_Q_digest(nullptr, in_algorithm, nullptr, in_data, in_length, out_digest.data(), &length);
    out_digest.resize((1 == result) ? length : 0);
    return result;
}

void DSEncryptionUtils::ComputeSHA256(const void* in_data, std::size_t in_length, unsigned char out_digest[32])
{
    SHA256(static_cast<const unsigned char*>(in_data), in_length, out_digest);
}

unsigned int DSEncryptionUtils::ComputeHMACSHA256(const std::vector<unsigned char>& in_key, const std::string& in_data,
                                                  unsigned char out_digest[32])
{
    // Answers 0 on failure, and otherwise the number of bytes written, 32 for SHA-256.
    unsigned int length = 32;
    if (nullptr == HMAC(EVP_sha256(), in_key.data(), static_cast<int>(in_key.size()), Bytes(in_data), in_data.size(),
                        out_digest, &length))
    {
        return 0;
    }
    return length;
}

int DSEncryptionUtils::GenerateRandomBytes(unsigned char* out_buffer, int in_count)
{
    // Passes on RAND_bytes' result, which is 1 on success.
    return RAND_bytes(out_buffer, in_count);
}
} // namespace Corvo::DriverSupport
