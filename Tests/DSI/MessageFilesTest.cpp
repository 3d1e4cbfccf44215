#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string_view>

#include "BinaryFile.h"
#include "ILogger.h"
#include "ParserContext.h"
#include "tools/ascii.h"

using namespace Corvo::DSI;
using Corvo::Support::corvo_wstring;

namespace {
// Every key of the installed message files, by component.
class KeyCollector : public IMessageSink
{
public:
    bool OnMessage(std::int32_t in_packageId, const corvo_wstring& in_key, corvo_wstring, std::int32_t) override
    {
        m_keys[in_packageId].insert(in_key.GetAsUTF8());
        m_all.insert(in_key.GetAsUTF8());
        return false;
    }

    std::map<std::int32_t, std::set<std::string>> m_keys;
    std::set<std::string> m_all;
};

KeyCollector ReadMessageFiles()
{
    KeyCollector collector;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(CORVO_SOURCE_ROOT) + "/Messages/en-US"))
    {
        auto file = std::make_unique<Corvo::Support::BinaryFile>(
            corvo_wstring(entry.path().string()), Corvo::Support::OPENMODE_READONLY,
            Corvo::Support::ILogger::GetGlobalLogger(), false, false);
        ParserContext context(std::move(file), nullptr, true);
        EXPECT_FALSE(context.ParseXMLFile(&collector)) << entry.path();
    }
    return collector;
}

// Without comments and without the throw-site texts (the source text of a throw expression,
// which names the helper that throws rather than a key).
// A scan rather than a regular expression: std::regex recurses once per character of a match and
// overflows the stack on long comments or literals (under AddressSanitizer's larger frames first).
std::string WithoutComments(const std::string& in_source)
{
    static constexpr std::string_view SITE = "CORVO_THROW_SITE(";
    const auto isSpace = [](char c) { return Corvo::Ascii::IsBlank(c); };
    std::string result;
    result.reserve(in_source.size());
    std::size_t i = 0;
    const std::size_t n = in_source.size();
    while (i < n)
    {
        if (0 == in_source.compare(i, 2, "//"))
        {
            i = std::min(in_source.find('\n', i), n);
            result += ' ';
            continue;
        }
        if (0 == in_source.compare(i, 2, "/*"))
        {
            const std::size_t close = in_source.find("*/", i + 2);
            if (std::string::npos != close)
            {
                i = close + 2;
                result += ' ';
                continue;
            }
        }
        if (0 == in_source.compare(i, SITE.size(), SITE))
        {
            // CORVO_THROW_SITE( "text with \" escapes" ): the whole call goes.
            std::size_t j = i + SITE.size();
            while ((j < n) && isSpace(in_source[j]))
                ++j;
            if ((j < n) && ('"' == in_source[j]))
            {
                ++j;
                while ((j < n) && ('"' != in_source[j]))
                    j += (('\\' == in_source[j]) && (j + 1 < n)) ? 2 : 1;
                if (j < n)
                {
                    ++j;
                    while ((j < n) && isSpace(in_source[j]))
                        ++j;
                    if ((j < n) && (')' == in_source[j]))
                    {
                        i = j + 1;
                        result += ' ';
                        continue;
                    }
                }
            }
        }
        result += in_source[i++];
    }
    return result;
}

// The key of one exception, diagnostic or throw-helper call, given the text after its opening
// parenthesis: the first literal that looks like a key (letters and digits, at least two
// capitals, as "NumberCastError"), leaving out parameter lists in braces and the function
// names passed with a file and a line (__FILE__, in_file).
bool FindKey(const std::string& in_arguments, std::string& out_key)
{
    static const std::regex parameterLists("\\{[^{}]*\\}");
    static const std::regex literal("u?\"([A-Z][A-Za-z0-9]+)\"(\\s*,\\s*(__FILE__|\\w*[Ff]ile\\b))?");
    const std::string arguments = std::regex_replace(in_arguments, parameterLists, " ");
    for (std::sregex_iterator it(arguments.begin(), arguments.end(), literal), end; it != end; ++it)
    {
        const std::string candidate = (*it)[1].str();
        const auto capitals =
            std::count_if(candidate.begin(), candidate.end(), [](char c) { return Corvo::Ascii::IsUpper(c); });
        if (!(*it)[2].matched && (capitals >= 2))
        {
            out_key = candidate;
            return true;
        }
    }
    return false;
}

// The message keys the code throws: the key of every exception or diagnostic constructed,
// and of every throw helper called, in a statement.
std::map<std::string, std::string> KeysUsedInCode()
{
    static const std::regex construction(
        "\\b(?!Log|Trace|GetCurrent)([A-Z]\\w*Exception|LocalizableDiagnostic\\w*|Throw\\w*)\\s*\\(");
    std::map<std::string, std::string> keys;
    for (const char* folder : {"Source", "Include", "tools", "shared-driversupport", "shared-kerberossupport"})
    {
        const std::filesystem::path root = std::filesystem::path(CORVO_SOURCE_ROOT) / folder;
        if (!std::filesystem::exists(root))
        {
            continue;
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        {
            const std::string extension = entry.path().extension().string();
            if ((".cpp" != extension) && (".h" != extension))
            {
                continue;
            }
            std::ifstream stream(entry.path());
            const std::string source =
                WithoutComments(std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()));
            std::size_t start = 0;
            while (start < source.size())
            {
                const std::size_t end = std::min(source.find(';', start), source.size());
                const std::string statement = source.substr(start, end - start);
                for (std::sregex_iterator it(statement.begin(), statement.end(), construction), last; it != last; ++it)
                {
                    std::string key;
                    if (FindKey(statement.substr(static_cast<std::size_t>(it->position() + it->length())), key))
                    {
                        keys.emplace(key, entry.path().filename().string());
                    }
                }
                start = end + 1;
            }
        }
    }
    return keys;
}
} // namespace

TEST(MessageFilesTest, EveryKeyTheCodeThrowsHasAText)
{
    const KeyCollector files = ReadMessageFiles();
    const std::map<std::string, std::string> used = KeysUsedInCode();
    EXPECT_LT(5u, used.size());
    for (const auto& [key, file] : used)
    {
        EXPECT_EQ(1u, files.m_all.count(key))
            << "The key \"" << key << "\" used in " << file << " has no text in Messages/en-US";
    }
}

#if __has_include("SupportError.h")
#include "LocalizableDiagnostic.h"
#include "SupportError.h"

TEST(MessageFilesTest, EverySupportErrorHasATextInItsComponent)
{
    const KeyCollector files = ReadMessageFiles();
    const std::set<std::string>& support = files.m_keys.at(Corvo::Support::SUPPORT_ERROR);
#define CORVO_CHECK_SUPPORT_KEY(code, name, state, key)                                                                \
    EXPECT_EQ(1u, support.count(key)) << "SupportError " << code << " \"" << key << "\"";
    CORVO_SUPPORT_ERROR_TABLE(CORVO_CHECK_SUPPORT_KEY)
#undef CORVO_CHECK_SUPPORT_KEY
}
#endif
