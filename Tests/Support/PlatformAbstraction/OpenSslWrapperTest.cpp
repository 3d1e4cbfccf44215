/*
 * Checks that the OpenSSL wrapper finds a libcrypto at run time, reports a version no lower than
 * 0x30000000, and runs an AES-256-CBC round trip through its forwarded calls. Setting
 * OPENSSLWRAPPER_LIB_NAME narrows the candidates to that one name, so a missing library fails
 * construction. The platform hands out one shared wrapper for repeated requests.
 */
#include "OpenSslWrapper.h"

#include "CorvoSettingReader.h"
#include "Platform.h"
#include "Common/ErrorKey.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Corvo::Support;

namespace {
// Sets a reader setting for the scope's life, then resets it to empty so later tests see no
// override.
struct SettingScope
{
    std::string name;
    SettingScope(const std::string& in_name, const std::string& in_value) : name(in_name)
    {
        CorvoSettingReader::SetSetting(in_name, in_value);
    }
    ~SettingScope() { CorvoSettingReader::SetSetting(name, ""); }
};
} // namespace

TEST(OpenSslWrapper, LoadsLibcryptoAndRunsACipherThroughIt)
{
    OpenSslWrapper::LibPred predicate(nullptr);
    // Created with one reference, owned by the creator.
    auto* created = new OpenSslWrapper(nullptr, predicate);
    // The wrapper starts with one reference, so it ends through Release, never delete.
    OpenSslWrapper& wrapper = *created;
    EXPECT_GE(wrapper.GetVersion(), 0x30000000UL);
    EXPECT_NE(std::string::npos, wrapper.GetPath().find("libcrypto"));

    unsigned char key[32], iv[16];
    ASSERT_EQ(1, wrapper.RAND_bytes(key, sizeof key));
    ASSERT_EQ(1, wrapper.RAND_bytes(iv, sizeof iv));
    const OpenSslWrapper::EVP_CIPHER* cipher = wrapper.EVP_aes_256_cbc();
    ASSERT_NE(nullptr, cipher);
    // 31 characters plus the terminator make 32 bytes; CBC padding brings the ciphertext to 48,
    // within the 64-byte buffers.
    const char text[] = "sixteen byte msg plus some more";
    unsigned char sealed[64], opened[64];
    int n = 0, m = 0, total = 0;
    auto* ctx = wrapper.EVP_CIPHER_CTX_new();
    ASSERT_EQ(1, wrapper.EVP_EncryptInit_ex(ctx, cipher, nullptr, key, iv));
    ASSERT_EQ(1, wrapper.EVP_EncryptUpdate(ctx, sealed, &n, reinterpret_cast<const unsigned char*>(text), sizeof text));
    ASSERT_EQ(1, wrapper.EVP_EncryptFinal_ex(ctx, sealed + n, &m));
    total = n + m;
    // The same context is initialised again, now for decryption with the same key and IV.
    ASSERT_EQ(1, wrapper.EVP_DecryptInit_ex(ctx, cipher, nullptr, key, iv));
    ASSERT_EQ(1, wrapper.EVP_DecryptUpdate(ctx, opened, &n, sealed, total));
    ASSERT_EQ(1, wrapper.EVP_DecryptFinal_ex(ctx, opened + n, &m));
    EXPECT_EQ(static_cast<int>(sizeof text), n + m);
    EXPECT_EQ(0, memcmp(text, opened, sizeof text));
    wrapper.EVP_CIPHER_CTX_free(ctx);
    wrapper.CipherFree(cipher);
    wrapper.OPENSSL_cleanse(key, sizeof key);
    created->Release();
}

TEST(OpenSslWrapper, OnlyTheNamedLibraryIsTriedWhenOneIsSet)
{
    SettingScope scope("OPENSSLWRAPPER_LIB_NAME", "libcrypto-that-does-not-exist.so");
    // With the setting present, only that name is a candidate, with no fallback names.
    EXPECT_EQ(std::vector<std::string>{"libcrypto-that-does-not-exist.so"}, OpenSslWrapper::GetLibNames(nullptr));
    OpenSslWrapper::LibPred predicate(nullptr);
    // The only candidate does not exist, so the constructor throws the LibsLoadErr key.
    EXPECT_EQ("LibsLoadErr", CorvoTest::ThrownKey([&] { OpenSslWrapper wrapper(nullptr, predicate); }));
}

TEST(OpenSslWrapper, ThePlatformCreatesItOnce)
{
    Platform* platform = Platform::InitializePlatform(false, DRIVER);
    SharedPtr<OpenSslWrapper> first = platform->GetOpenSslWrapper(nullptr);
    SharedPtr<OpenSslWrapper> second = platform->GetOpenSslWrapper(nullptr);
    EXPECT_EQ(first.Get(), second.Get());
    // Both references are dropped before the platform goes away.
    first = SharedPtr<OpenSslWrapper>();
    second = SharedPtr<OpenSslWrapper>();
    Platform::UninitializePlatform();
}
