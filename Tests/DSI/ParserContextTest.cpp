/*
 * Tests ParserContext on message files written to a temporary folder. Parsing delivers Error
 * elements to an IMessageSink in file order, with each text prefixed by its component and native
 * code. ParseXMLFile returns true when the sink asked to pause and false at the end of the file; a
 * later call on the same context resumes after the paused message. ParseAll drives a context to
 * the end and turns any std::exception into its text, so malformed files are checked by their
 * message.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <vector>

#include "BinaryFile.h"
#include "ILogger.h"
#include "ParserContext.h"
#include "Common/TempFolder.h"

using namespace Corvo::DSI;
using Corvo::Support::corvo_wstring;

namespace {
// One OnMessage call, converted to UTF-8 so tests compare against plain strings.
struct Delivered
{
    std::int32_t m_packageId;
    std::string m_key;
    std::string m_text;
    std::int32_t m_code;
};

// Records every message; asks to pause at the keys in m_pauseAt.
class RecordingSink : public IMessageSink
{
public:
    bool OnMessage(std::int32_t in_packageId, const corvo_wstring& in_key, corvo_wstring in_text,
                   std::int32_t in_nativeErrorCode) override
    {
        m_messages.push_back({in_packageId, in_key.GetAsUTF8(), in_text.GetAsUTF8(), in_nativeErrorCode});
        // Answering true asks the parser to pause after this message.
        return m_pauseAt.count(m_messages.back().m_key) > 0;
    }

    std::vector<Delivered> m_messages;
    std::set<std::string> m_pauseAt;
};

class ParserContextTest : public ::testing::Test
{
protected:
    // Writes in_content as messages.xml in the fixture's folder and opens it read-only; in_prefix
    // and in_names are passed to the context unchanged.
    std::unique_ptr<ParserContext> Open(const std::string& in_content, bool in_prefix = true,
                                        const ComponentNameMap* in_names = nullptr)
    {
        const std::string path = m_folder.Write("messages.xml", in_content);
        auto file =
            std::make_unique<Corvo::Support::BinaryFile>(corvo_wstring(path), Corvo::Support::OPENMODE_READONLY,
                                                         Corvo::Support::ILogger::GetGlobalLogger(), false, false);
        return std::make_unique<ParserContext>(std::move(file), in_names, in_prefix);
    }

    // Parses the whole file and answers what was delivered, or the text of the exception.
    std::string ParseAll(const std::string& in_content, std::vector<Delivered>* out_messages = nullptr)
    {
        try
        {
            auto context = Open(in_content);
            RecordingSink sink;
            // The sink pauses at nothing, so a single call normally reaches the end; the loop
            // keeps going as long as pauses are reported.
            while (context->ParseXMLFile(&sink))
            {}
            if (nullptr != out_messages)
            {
                *out_messages = sink.m_messages;
            }
            return "";
        }
        catch (const std::exception& e)
        {
            return e.what();
        }
    }

    Corvo::Test::TempFolder m_folder;
};

// Two packages that contain a duplicate key, a per-error Component, spaces and a line break in a
// text, an empty text, an entity with a CDATA section, a negative code and a non-ASCII UTF-8
// character.
const char TWO_PACKAGES[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<Messages>\n"
    "  <Package ID=\"2\" DefaultComponent=\"DSI\">\n"
    "    <Error Key=\"First\" NativeErrorCode=\"10\">abc</Error>\n"
    "    <Error Key=\"Second\" NativeErrorCode=\"11\" Component=\"Other\" Params=\"2\"> two\n lines </Error>\n"
    "    <Error Key=\"Empty\" NativeErrorCode=\"12\"></Error>\n"
    "    <Error Key=\"First\" NativeErrorCode=\"13\">again &amp; <![CDATA[<raw>]]></Error>\n"
    "  </Package>\n"
    "  <Package ID=\"101\" DefaultComponent=\"Driver\">\n"
    "    <Error Key=\"Third\" NativeErrorCode=\"-1\">caf\xC3\xA9</Error>\n"
    "  </Package>\n"
    "</Messages>\n";
} // namespace

TEST_F(ParserContextTest, DeliversEveryMessageInOrderWithItsPrefixes)
{
    std::vector<Delivered> messages;
    ASSERT_EQ("", ParseAll(TWO_PACKAGES, &messages));
    // Both messages with key First are delivered; the later duplicate neither replaces nor drops
    // the earlier one.
    ASSERT_EQ(5u, messages.size());
    EXPECT_EQ("[DSI] (10) abc", messages[0].m_text);
    // The Component attribute overrides the package's DefaultComponent, and the text keeps its
    // leading and trailing spaces and its line break.
    EXPECT_EQ("[Other] (11)  two\n lines ", messages[1].m_text);
    EXPECT_EQ("[DSI] (12) ", messages[2].m_text);
    EXPECT_EQ("First", messages[3].m_key);
    // The entity is decoded and the CDATA content is taken as raw text.
    EXPECT_EQ("[DSI] (13) again & <raw>", messages[3].m_text);
    EXPECT_EQ(101, messages[4].m_packageId);
    EXPECT_EQ(-1, messages[4].m_code);
    EXPECT_EQ("[Driver] (-1) caf\xC3\xA9", messages[4].m_text);
}

TEST_F(ParserContextTest, ComponentNameMapWinsAndPrefixCanBeLeftOut)
{
    const ComponentNameMap names = {{2, corvo_wstring(u"Renamed")}};
    auto context = Open(TWO_PACKAGES, true, &names);
    RecordingSink sink;
    EXPECT_FALSE(context->ParseXMLFile(&sink));
    // The map entry for package 2 wins even over the error's own Component attribute; package 101
    // has no entry and keeps its DefaultComponent.
    EXPECT_EQ("[Renamed] (11)  two\n lines ", sink.m_messages[1].m_text);
    EXPECT_EQ("[Driver] (-1) caf\xC3\xA9", sink.m_messages[4].m_text);

    auto plain = Open(TWO_PACKAGES, false);
    RecordingSink plainSink;
    EXPECT_FALSE(plain->ParseXMLFile(&plainSink));
    // Without the prefix only the bracketed component is dropped; the native code in parentheses
    // stays.
    EXPECT_EQ("(10) abc", plainSink.m_messages[0].m_text);
}

TEST_F(ParserContextTest, PausesAfterTheWantedMessageAndResumesThere)
{
    auto context = Open(TWO_PACKAGES);
    RecordingSink sink;
    sink.m_pauseAt = {"First"};
    EXPECT_TRUE(context->ParseXMLFile(&sink));
    ASSERT_EQ(1u, sink.m_messages.size());

    sink.m_pauseAt = {"Empty"};
    // Resuming delivers Second and Empty, then pauses after Empty; the later message keyed First
    // no longer pauses because m_pauseAt has changed.
    EXPECT_TRUE(context->ParseXMLFile(&sink));
    ASSERT_EQ(3u, sink.m_messages.size());
    EXPECT_EQ("Second", sink.m_messages[1].m_key);

    sink.m_pauseAt.clear();
    EXPECT_FALSE(context->ParseXMLFile(&sink));
    EXPECT_EQ(5u, sink.m_messages.size());
    // Once the end is reached, further calls deliver nothing and keep returning false.
    EXPECT_FALSE(context->ParseXMLFile(&sink));
    EXPECT_EQ(5u, sink.m_messages.size());
}

TEST_F(ParserContextTest, PausedContextCanBeDestroyed)
{
    auto context = Open(TWO_PACKAGES);
    RecordingSink sink;
    sink.m_pauseAt = {"First"};
    EXPECT_TRUE(context->ParseXMLFile(&sink));
    context.reset();
}

TEST_F(ParserContextTest, LargeFileIsReadInBlocksAcrossPauses)
{
    // Sizes around whole blocks, so the end of the file also falls right after a full block.
    for (const std::size_t padding : {0u, 1u, 100u})
    {
        std::string content = "<Messages><Package ID=\"3\" DefaultComponent=\"S\">";
        for (int i = 0; i < 600; ++i)
        {
            content += "<Error Key=\"K" + std::to_string(i) + "\" NativeErrorCode=\"" + std::to_string(i) + "\">text " +
                       std::to_string(i) + "</Error>\n";
        }
        content += "</Package></Messages>";
        // Rounds up to the next multiple of 8192 past the content and adds the padding. For 30000
        // bytes and padding 1, the target is 32769, so 2768 spaces fill the file to 32768 and one
        // newline follows.
        const std::size_t target = ((content.size() / 8192) + 1) * 8192 + padding;
        content += std::string(target - content.size() - padding, ' ') + std::string(padding, '\n');

        auto context = Open(content);
        RecordingSink sink;
        sink.m_pauseAt = {"K1", "K599"};
        // The first pause comes after K1 and the second after K599, the last message; the third
        // call then meets only trailing whitespace and returns false.
        EXPECT_TRUE(context->ParseXMLFile(&sink));
        EXPECT_TRUE(context->ParseXMLFile(&sink));
        EXPECT_EQ("[S] (599) text 599", sink.m_messages.back().m_text);
        EXPECT_FALSE(context->ParseXMLFile(&sink)) << "padding " << padding;
        EXPECT_EQ(600u, sink.m_messages.size());
    }
}

TEST_F(ParserContextTest, Utf16FileWithByteOrderMarkParsesLikeUtf8)
{
    const std::u16string wide = u"<Messages><Package ID=\"1\" DefaultComponent=\"ODBC\"><Error Key=\"K\" "
                                u"NativeErrorCode=\"5\">x\u00E9</Error></Package></Messages>";
    // A little-endian byte order mark, followed by each UTF-16 unit written as its low byte, then
    // its high byte.
    std::string utf16 = "\xFF\xFE";
    for (const char16_t unit : wide)
    {
        utf16.push_back(static_cast<char>(unit & 0xFF));
        utf16.push_back(static_cast<char>(unit >> 8));
    }
    std::vector<Delivered> messages;
    ASSERT_EQ("", ParseAll(utf16, &messages));
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("[ODBC] (5) x\xC3\xA9", messages[0].m_text);
}

TEST_F(ParserContextTest, MalformedFilesRaiseAndNeverEndTheProcess)
{
    const std::string parseFailed = "XML_Parse() failed while parsing error message file.";
    const struct
    {
        const char* m_content;
        std::string m_error;
    } cases[] = {
        {"", "Error message file was empty."},
        {"<Messages></Messages>", "Error message file contained no package tag."},
        {"<Messages><Package ID=\"1\"></Package></Messages>", parseFailed},
        {"<Messages><Package DefaultComponent=\"D\"></Package></Messages>", parseFailed},
        {"<Messages><Package ID=\"x\" DefaultComponent=\"D\"></Package></Messages>", parseFailed},
        {"<Messages><Package ID=\"1\" DefaultComponent=\"D\"><Error "
         "NativeErrorCode=\"1\">t</Error></Package></Messages>",
         parseFailed},
        {"<Messages><Package ID=\"1\" DefaultComponent=\"D\"><Error Key=\"K\">t</Error></Package></Messages>",
         parseFailed},
        {"<Messages><Package ID=\"1\" DefaultComponent=\"D\"><Error Key=\"K\" "
         "NativeErrorCode=\"9x\">t</Error></Package></Messages>",
         parseFailed},
        {"<Messages><Package ID=\"1\" DefaultComponent=\"D\"><Error Key=\"K\" NativeErrorCode=\"1\" "
         "Params=\"70000\">t</Error></Package></Messages>",
         parseFailed},
        {"<Messages><Package ID=\"1\" DefaultComponent=\"D\"><Error Key=\"K\" "
         "NativeErrorCode=\"1\">a<b/>c</Error></Package></Messages>",
         parseFailed},
        {"<Messages><Package ID=\"1\" DefaultComponent=\"D\"><Error Key=\"K\" "
         "NativeErrorCode=\"1\">a<b>x</b></Error></Package></Messages>",
         parseFailed},
        {"<Messages><Package ID=\"1\" DefaultComponent=\"D\"><Error Key=\"K\" "
         "NativeErrorCode=\"1\">t</Package></Messages>",
         parseFailed},
        {"<Messages><Package ID=\"1\" DefaultComponent=\"D\"></Messages>", parseFailed},
        {"<Other><Package ID=\"1\" DefaultComponent=\"D\"></Package></Other>", parseFailed},
        {"<Messages><Package ID=\"1\" DefaultComponent=\"D\">", parseFailed},
        {"not xml at all", parseFailed},
    };
    // Every case must come back as an exception text through ParseAll. Empty and package-less
    // files have their own messages. Missing or non-numeric attributes, a Params of 70000, child
    // elements inside an Error, mismatched or unclosed tags, a wrong root and non-XML input all
    // share the XML_Parse() failure text.
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.m_error, ParseAll(c.m_content)) << c.m_content;
    }
}

TEST_F(ParserContextTest, ElementsOfOtherNamesBelowMessagesAndPackageAreSkipped)
{
    std::vector<Delivered> messages;
    // Unknown elements under Messages and Package are skipped along with everything they contain,
    // so the Package inside Doc is not taken as a package.
    ASSERT_EQ("", ParseAll("<Messages><Note>n</Note><Package ID=\"1\" DefaultComponent=\"D\"><Doc><Package/></Doc>"
                           "<Error Key=\"K\" NativeErrorCode=\"1\">t</Error></Package><Note/></Messages>",
                           &messages));
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("[D] (1) t", messages[0].m_text);
}
