/*
 * Parses INI text line by line. ReadFile reads each line with getline, strips a leading byte-order
 * mark and the line ending, and hands the line to ParseLine. ParseLine classifies the line as
 * blank, section or key, and unquotes the value. Non-blank results go to the caller's callback
 * with their line number. Any std::exception from parsing or from the callback is rethrown as
 * LineError carrying that number.
 */
#include "IniSyntax.h"

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "BinaryFile.h"
#include "SecretSettingKey.h"
#include "corvo_wstring.h"
#include "tools/strutil.h"
#include "tools/trace.h"

namespace Corvo {
namespace Support {
namespace IniSyntax {

namespace {

const char* const WHITE_SPACE = " \v\n\t\r\f";

std::string Trimmed(std::string in_text)
{
    TrimLeft(in_text);
    TrimRight(in_text);
    return in_text;
}

void Unquote(const std::string& in_key, std::string& io_value)
{
    // Only a value starting with a single or double quote is unquoted; other values stay as
    // written, even with quotes inside.
    if (io_value.empty() || (io_value[0] != '\'' && io_value[0] != '"'))
        return;
    char quote = io_value[0];
    size_t close = io_value.find(quote, 1);
    // The first matching quote after the opening one must be the last character. So "a" gives a
    // and '' gives an empty value, while "a"b" or a lone quote throws.
    if (io_value.size() < 2 || close != io_value.size() - 1)
    {
        std::string shown = MaskSettingValue(in_key, io_value);
        CORVO_TRACE(1, "Value incorrectly quoted: %s", shown.c_str());
        throw std::runtime_error("IniFileConfigurationReader::LoadConfiguration(): Value incorrectly quoted: " + shown);
    }
    io_value = io_value.substr(1, io_value.size() - 2);
}

} // namespace

ParsedLine ParseLine(const std::string& in_line)
{
    ParsedLine parsed;
    std::string line = Trimmed(in_line);
    // Trimming first means indented '#' or ';' lines are comments too.
    if (line.empty() || line[0] == '#' || line[0] == ';')
    {
        CORVO_TRACE(3, "%s", "Blank line");
        return parsed;
    }
    // A bracketed line is a section even when empty, so [] gives an empty name. "[abc" without the
    // closing bracket falls through and throws for lacking '='.
    if (line.front() == '[' && line.back() == ']')
    {
        parsed.kind = LINE_SECTION;
        parsed.name = line.substr(1, line.size() - 2);
        CORVO_TRACE(3, "Section=\"%s\"", parsed.name.c_str());
        return parsed;
    }
    size_t equals = line.find('=');
    // A line starting with '=' has an empty key and is rejected like a line without '='.
    if (equals == std::string::npos || equals == 0)
        throw std::runtime_error("IniFileConfigurationReader::LoadConfiguration(): Line has no key=value form");
    parsed.kind = LINE_KEY;
    parsed.name = Trimmed(line.substr(0, equals));
    // This is checked on the trimmed line, so "k =   " counts as null, while "k = ''" gives an
    // empty, non-null value.
    parsed.valueIsNull = equals == line.size() - 1;
    parsed.value = Trimmed(line.substr(equals + 1));
    Unquote(parsed.name, parsed.value);
    // The raw line is never traced: it may hold a password.
    CORVO_TRACE(3, "Key=\"%s\" Value=\"%s\"", parsed.name.c_str(), MaskSettingValue(parsed.name, parsed.value).c_str());
    return parsed;
}

bool ReadFile(const std::string& in_path, const std::function<void(const ParsedLine&, uint64_t)>& in_onLine)
{
    // The file layer opens without following a final link and without leaking the descriptor
    // into child processes; a folder, like a missing file, is no INI file.
    BinaryFile opened(corvo_wstring::CreateFromUTF8(in_path), OPENMODE_READONLY, nullptr, false);
    if (!opened.IsOpen())
        return false;
    FILE* file = opened.GetStream();

    uint64_t lineNumber = 0;
    std::string line;
    char* chunk = nullptr;
    size_t capacity = 0;
    struct Freer
    {
        char** chunk;
        ~Freer() { free(*chunk); }
    } freer{&chunk};
    for (;;)
    {
        // Cleared so the errno reported on a read error belongs to this getline call.
        errno = 0;
        ssize_t length = getline(&chunk, &capacity, file);
        if (length < 0)
        {
            // getline returns -1 both at end of file and on error, and ferror tells them apart. A
            // read error is reported against the line it failed to read.
            if (ferror(file))
                throw LineError(lineNumber + 1, std::string("read failed: ") + errname(errno));
            break;
        }
        ++lineNumber;
        line.assign(chunk, static_cast<size_t>(length));
        // Only the first line may carry the UTF-8 byte-order mark.
        if (lineNumber == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
            line.erase(0, 3);
        // Removes every trailing CR and LF, so CRLF files parse like LF ones.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        try
        {
            ParsedLine parsed = ParseLine(line);
            if (parsed.kind != LINE_BLANK)
                in_onLine(parsed, lineNumber);
        }
        catch (const std::exception& e)
        {
            // Also wraps exceptions thrown by the callback, so callers see one exception type that
            // carries the line number.
            throw LineError(lineNumber, e.what());
        }
    }
    return true;
}

} // namespace IniSyntax
} // namespace Support
} // namespace Corvo
