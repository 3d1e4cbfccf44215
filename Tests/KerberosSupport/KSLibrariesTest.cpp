// The Kerberos libraries loaded at run time: the installed MIT libraries resolve, a missing or
// incomplete library gives one clear error naming it, and the status texts read as specified.
#include <gtest/gtest.h>

#include "KSGSSAPIWrapper.h"
#include "KSKrb5API.h"
#include "KSLibrary.h"
#include "KSUtilities.h"
#include "Support/PlatformAbstraction/ThrownError.h"

using namespace Corvo::KerberosSupport;
using namespace Corvo::Support;

TEST(KSLibrariesTest, TheInstalledLibrariesResolve)
{
    EXPECT_NE(nullptr, KSUtilities::GetGssapiModuleHandle(false));
    KSGSSAPIWrapper& gss = KSGSSAPIWrapper::GetInstance();
    EXPECT_NO_THROW(gss.CheckDelayLoad());
    EXPECT_EQ(corvo_wstring(u"Major: 0 Minor: 0"), gss.GetStatusText(0, 0));
    // A routine error: its section with the library's text, then the numbers.
    const std::string text = gss.GetStatusText(0x000D0000u, 0).GetAsUTF8();
    EXPECT_EQ(0u, text.rfind("Routine Error: \n", 0)) << text;
    EXPECT_GT(text.size(), std::string("Routine Error: \n\nMajor: 851968 Minor: 0").size()) << text;
    EXPECT_EQ(text.size() - 23, text.rfind("\nMajor: 851968 Minor: 0")) << text;

    krb5_context context = nullptr;
    ASSERT_EQ(0, KSKrb5API::GetInstance().krb5_init_context(&context));
    KSKrb5API::GetInstance().krb5_free_context(context);
}

TEST(KSLibrariesTest, AMissingLibraryIsOneClearErrorOnlyWhenUsed)
{
    KSLibrary missing("libnimbusway-no-such-kerberos.so.9", false);
    EXPECT_EQ(nullptr, missing.GetHandle(false));
    EXPECT_EQ(nullptr, missing.GetHandle(false));
    EXPECT_EQ("GSSAPILoadFailed libnimbusway-no-such-kerberos.so.9", ErrorText([&] { missing.GetHandle(true); }));

    KSGSSAPIWrapper gss(missing);
    OM_uint32 minor = 0;
    gss_buffer_desc buffer = GSS_C_EMPTY_BUFFER;
    EXPECT_EQ("GSSAPILoadFailed libnimbusway-no-such-kerberos.so.9",
              ErrorText([&] { gss.gss_release_buffer(&minor, &buffer); }));

    // The krb5 side tries again at every call and fails the same way each time.
    KSLibrary missingKrb5("libnimbusway-no-such-krb5.so.9", true);
    KSKrb5API krb5(missingKrb5);
    krb5_context context = nullptr;
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        EXPECT_EQ("GSSAPILoadFailed libnimbusway-no-such-krb5.so.9",
                  ErrorText([&] { krb5.krb5_init_context(&context); }));
    }
}

TEST(KSLibrariesTest, ALibraryLackingAnEntryPointIsNotCalled)
{
    // The krb5 library has no GSSAPI entry points; its support library has no krb5 ones.
    KSLibrary krb5Library(KRB5_LIBRARY_NAME, false);
    KSGSSAPIWrapper gss(krb5Library);
    OM_uint32 minor = 0;
    gss_buffer_desc buffer = GSS_C_EMPTY_BUFFER;
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        EXPECT_EQ(std::string("GSSAPILoadFailed ") + KRB5_LIBRARY_NAME,
                  ErrorText([&] { gss.gss_release_buffer(&minor, &buffer); }));
    }
    KSLibrary supportLibrary("libkrb5support.so.0", true);
    KSKrb5API krb5(supportLibrary);
    krb5_context context = nullptr;
    EXPECT_EQ("GSSAPILoadFailed libkrb5support.so.0", ErrorText([&] { krb5.krb5_init_context(&context); }));
}
