// The INI syntax the configuration reader accepts, over UTF-8 text: sections in brackets,
// key=value lines, optional quotes around a value, and whole-line comments.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace Corvo {
namespace Support {
namespace IniSyntax {

enum LineKind
{
    LINE_BLANK = 0,
    LINE_SECTION = 1,
    LINE_KEY = 2
};

struct ParsedLine
{
    LineKind kind = LINE_BLANK;
    std::string name;         // section name or key, outer blanks removed
    std::string value;        // key lines: the value, unquoted
    bool valueIsNull = false; // key lines: '=' was the last character
};

// Parses one line. A line whose first non-blank character is '#' or ';' is a comment; those
// characters elsewhere are plain text, so values may hold them. Throws std::runtime_error for a
// key line without '=' or with an empty key, and for a badly quoted value (secrets masked).
ParsedLine ParseLine(const std::string& in_line);

// A failure while reading or parsing one line of a file.
class LineError : public std::runtime_error
{
public:
    LineError(uint64_t in_line, const std::string& in_message) : std::runtime_error(in_message), m_line(in_line) {}
    uint64_t GetLine() const { return m_line; }

private:
    uint64_t m_line;
};

// Reads the file line by line (a UTF-8 byte-order mark is skipped) and hands each parsed
// non-blank line with its 1-based number to the callback. False when the file cannot be opened.
// A syntax or read error, or an exception of the callback, throws LineError.
bool ReadFile(const std::string& in_path, const std::function<void(const ParsedLine&, uint64_t)>& in_onLine);

} // namespace IniSyntax
} // namespace Support
} // namespace Corvo
