// An independent scan of SQL text for the fuzz targets of the statement rewriters: the string
// literals, quoted identifiers and comments of a text, by the server's lexical rules (a doubled
// quote stands for itself, "--" runs to the line end, "/*" to the next "*/"; an unterminated one
// runs to the end of the text).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace CorvoFuzz {
struct SqlPiece
{
    bool m_isNonCode;
    std::string_view m_text;
};

// The text cut into non-code pieces and the code between them.
inline std::vector<SqlPiece> ScanSql(std::string_view in_text)
{
    std::vector<SqlPiece> pieces;
    size_t code = 0;
    const auto flush = [&](size_t in_end) {
        if (in_end > code)
            pieces.push_back({false, in_text.substr(code, in_end - code)});
    };
    for (size_t i = 0; i < in_text.size();)
    {
        const char c = in_text[i];
        size_t end = i;
        if ('\'' == c || '"' == c)
        {
            end = i + 1;
            while (end < in_text.size())
            {
                if (in_text[end] == c)
                {
                    if (end + 1 < in_text.size() && in_text[end + 1] == c)
                    {
                        end += 2;
                        continue;
                    }
                    ++end;
                    break;
                }
                ++end;
            }
            if (end > in_text.size())
                end = in_text.size();
        }
        else if ('-' == c && i + 1 < in_text.size() && '-' == in_text[i + 1])
        {
            const size_t newline = in_text.find('\n', i + 2);
            end = std::string_view::npos == newline ? in_text.size() : newline + 1;
        }
        else if ('/' == c && i + 1 < in_text.size() && '*' == in_text[i + 1])
        {
            const size_t close = in_text.find("*/", i + 2);
            end = std::string_view::npos == close ? in_text.size() : close + 2;
        }
        if (end == i)
        {
            ++i;
            continue;
        }
        flush(i);
        pieces.push_back({true, in_text.substr(i, end - i)});
        code = i = end;
    }
    flush(in_text.size());
    return pieces;
}

// How often each non-code piece occurs.
inline std::map<std::string, size_t> CountNonCode(const std::vector<SqlPiece>& in_pieces)
{
    std::map<std::string, size_t> counts;
    for (const SqlPiece& piece : in_pieces)
        if (piece.m_isNonCode)
            ++counts[std::string(piece.m_text)];
    return counts;
}
} // namespace CorvoFuzz
