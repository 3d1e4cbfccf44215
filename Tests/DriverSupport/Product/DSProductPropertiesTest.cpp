// The product file: plain or sealed XML read whole or not at all, and the product information
// that falls back to the registered values without it.
#include "Common/ChildProcess.h"
#include "Common/TempFolder.h"
#include "Product/DSProductHelper.h"
#include "Product/DSProductProperties.h"
#include "Security/DSEncryptionUtils.h"
#include "TrinoDriver/Common/StubServer.h"

#include <gtest/gtest.h>

using namespace Corvo::DriverSupport;
using Corvo::Support::corvo_wstring;

namespace {
const std::string PASS_PHRASE = "a pass phrase the vendor configures";

// Seals the text under the pass phrase with no salt passed, the same way a vendor's sealed product
// file would be made.
std::string Seal(const std::string& in_text, const std::string& in_passPhrase)
{
    return DSEncryptionUtils::OpenSSLEncrypt(in_text, reinterpret_cast<const unsigned char*>(in_passPhrase.data()),
                                             nullptr, static_cast<std::uint16_t>(in_passPhrase.size()), false);
}

// Reads a property with an empty first argument. A null result is shown as "<null>" so that a
// missing property differs from an empty one.
std::string Property(const DSProductPropertyStore& in_store, const char16_t* in_name)
{
    const corvo_wstring& value =
        DSProductProperties::GetProductProperty(corvo_wstring(u""), corvo_wstring(in_name), &in_store);
    return value.IsNull() ? "<null>" : value.GetAsUTF8();
}

// The document covers these parsing rules: surrounding whitespace is trimmed, a repeated element
// overrides the earlier one, only leaf elements give values, and text that spans lines yields its
// first non-blank line.
const char* const DOCUMENT = "<?xml version=\"1.0\"?>\n"
                             "<product>\n"
                             "  <vendor-name>  Acme Data  </vendor-name>\n"
                             "  <access-mode>rw</access-mode>\n"
                             "  <access-mode>RW</access-mode>\n"
                             "  <driver-log-file-name-prefix>acme_driver</driver-log-file-name-prefix>\n"
                             "  <group><nested>inner</nested></group>\n"
                             "  <lines>first\nsecond</lines>\n"
                             "  <padded>\n    value\n  </padded>\n"
                             "</product>\n";

TEST(DSProductPropertiesTest, PlainAndSealedFilesGiveTheirProperties)
{
    Corvo::Test::TempFolder folder;
    const std::string plain = folder.Write("plain.product", DOCUMENT);
    const std::string sealed = folder.Write("sealed.product", Seal(DOCUMENT, PASS_PHRASE));
    // The plain file is read with an empty pass phrase and the sealed one with the phrase it was
    // sealed under. Both must give the same properties.
    for (const auto& [path, passPhrase] : {std::pair{plain, std::string()}, std::pair{sealed, PASS_PHRASE}})
    {
        const auto store =
            DSProductProperties::CreateProductProperties(corvo_wstring::CreateFromUTF8(path), passPhrase);
        EXPECT_EQ("", store->m_problem) << path;
        EXPECT_EQ("Acme Data", Property(*store, u"vendor-name"));
        // The later element wins, and its case is kept as written.
        EXPECT_EQ("RW", Property(*store, u"access-mode")) << "the later element wins";
        EXPECT_EQ("inner", Property(*store, u"nested"));
        EXPECT_EQ("<null>", Property(*store, u"group"));
        EXPECT_EQ("first", Property(*store, u"lines"));
        EXPECT_EQ("value", Property(*store, u"padded"));
        EXPECT_EQ("<null>", Property(*store, u"Vendor-Name")) << "names compare exactly";
    }
}

TEST(DSProductPropertiesTest, UnusableFilesGiveAnEmptyStoreAndTheirReason)
{
    Corvo::Test::TempFolder folder;
    // One bit in the middle of the sealed text is flipped, so authentication rejects the whole
    // file.
    std::string tampered = Seal(DOCUMENT, PASS_PHRASE);
    tampered[tampered.size() / 2] ^= 0x01;
    struct Case
    {
        const char* what;
        std::string content;
        std::string passPhrase;
        const char* reason;
    };
    // A configured pass phrase sends even a plain file through decryption, so it fails there. A
    // sealed file read without a phrase fails as malformed XML. The 2 MiB file of spaces is over
    // the size limit.
    const Case cases[] = {
        {"missing", "", "", "CannotOpenFile"},
        {"tampered", tampered, PASS_PHRASE, "DSOpenSSLError"},
        {"sealed, read as plain", Seal(DOCUMENT, PASS_PHRASE), "", "not well-formed"},
        {"plain, a pass phrase configured", DOCUMENT, PASS_PHRASE, "DSOpenSSLError"},
        {"another pass phrase", Seal(DOCUMENT, "another"), PASS_PHRASE, "DSOpenSSLError"},
        // What precedes the error would make a partial store: nothing is kept.
        {"broken XML", "<product><vendor-name>Acme</vendor-name><driver-name>x</product>", "", "not well-formed"},
        {"too large", std::string(2 * 1024 * 1024, ' '), "", "larger than"},
    };
    for (const Case& c : cases)
    {
        // The missing case points at a name that was never written. Every other case rewrites the
        // same file.
        const std::string path =
            (std::string("missing") == c.what) ? folder.Path() + "none.product" : folder.Write("f.product", c.content);
        const auto store =
            DSProductProperties::CreateProductProperties(corvo_wstring::CreateFromUTF8(path), c.passPhrase);
        EXPECT_TRUE(store->m_properties.empty()) << c.what;
        EXPECT_NE(std::string::npos, store->m_problem.find(c.reason)) << c.what << ": " << store->m_problem;
        // Whatever the failure, the reported problem never contains the pass phrase.
        EXPECT_EQ(std::string::npos, store->m_problem.find(PASS_PHRASE)) << c.what;
    }
}

// The process-wide store is read once: each case runs in a child process of its own.
TEST(DSProductPropertiesTest, ProductInformationAppliesAndFallsBack)
{
    Corvo::Test::TempFolder folder;
    const std::string good = folder.Write("good.product", DOCUMENT);
    const std::string broken = folder.Write("broken.product", "<product><vendor-name>Acme");
    // Every registration uses the same driver, vendor and version, and only the product file path
    // differs.
    const auto registerFile = [](const std::string& in_path) {
        DSProductHelper::SetProductInfo(corvo_wstring::CreateFromUTF8(in_path), corvo_wstring(u"Nimbusway ODBC Driver"),
                                        corvo_wstring(u"1.2.0.1000"), "Product", corvo_wstring(u"NIMBUSWAYINI"),
                                        corvo_wstring(u".nimbuswayodbc.ini"), corvo_wstring(u"Corvo"));
    };
    // A fresh process each: an earlier test of this process may have read the store already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With the good file, the vendor name and log prefix come from the file and the driver name
    // from the registration. Access mode "RW" is not "rw", so the driver stays read-only, and
    // logging at trace level gives no warning.
    CORVO_IN_CHILD("", {
        registerFile(good);
        EXPECT_EQ("Acme Data", DSProductHelper::GetVendorName().GetAsUTF8());
        // The INI file keeps the registered vendor's name: the product file cannot move the settings
        // it is read with.
        EXPECT_EQ("corvo.nimbuswayodbc.ini", DSProductHelper::GetIniFileName());
        EXPECT_EQ("acme_driver.log", DSProductHelper::GetDriverLogFileName().GetAsUTF8());
        EXPECT_EQ("Nimbusway ODBC Driver", DSProductHelper::GetDriverName().GetAsUTF8());
        EXPECT_TRUE(DSProductHelper::IsReadOnly()) << "RW is not rw";
        CorvoTest::KeepingLogger log(Corvo::Support::LOG_TRACE);
        DSProductHelper::LogProductInfo(&log);
        EXPECT_EQ(std::string::npos, log.All().find("LogWarning")) << log.All();
    });
    // With the broken file, nothing from it is used. The vendor and log names fall back to the
    // registered ones, and the revocation and trust-store defaults hold. Exactly one warning,
    // naming the file, is logged.
    CORVO_IN_CHILD("", {
        registerFile(broken);
        EXPECT_EQ("Corvo", DSProductHelper::GetVendorName().GetAsUTF8());
        EXPECT_EQ("nimbuswayodbcdriver.log", DSProductHelper::GetDriverLogFileName().GetAsUTF8());
        EXPECT_TRUE(DSProductHelper::GetCheckCertRevocationDefault());
        EXPECT_FALSE(DSProductHelper::GetUseSystemTrustStoreDefault());
        CorvoTest::KeepingLogger log(Corvo::Support::LOG_WARNING);
        DSProductHelper::LogProductInfo(&log);
        const std::string all = log.All();
        EXPECT_EQ(1, std::count(all.begin(), all.end(), '\n')) << all;
        EXPECT_NE(std::string::npos, all.find("LogWarning|LogProductInfo|The product file " + broken)) << all;
    });
}
} // namespace
