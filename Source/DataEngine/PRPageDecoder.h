// Decodes a page with simdjson's On-Demand parser, forward only and without a document for the
// rows: the cells of "data" go straight into typed columns, the other members (columns, stats,
// warnings, error ...) into a RapidJSON document as PRJson.h parses them, within the same depth
// limit. It reads what the server sends; anything else (a malformed page, a row that is no array,
// a cell of an unexpected kind) it leaves to the document parser, which says why the page is bad
// or decodes the odd cell by the same rules.
//
// simdjson reads up to SIMDJSON_PADDING bytes past the text (allocated, of any content), and the
// decoded text cells point into the parser's own buffer until its next parse: each page buffer has
// its own decoder.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <rapidjson/document.h>

#include "PRPageColumns.h"

namespace Corvo::Presto {

class PRPageDecoder
{
public:
    // Bytes the text's buffer must hold past its end.
    static constexpr size_t PADDING = 64;

    PRPageDecoder();
    ~PRPageDecoder();
    PRPageDecoder(const PRPageDecoder&) = delete;
    PRPageDecoder& operator=(const PRPageDecoder&) = delete;

    // in_size bytes of text in a buffer of in_capacity bytes (at least PADDING more). On success
    // io_document is the page's object without "data" and io_columns hold its rows (HasData when
    // the page had a "data" array). False when the page is not what this decoder reads: parse it
    // with the document parser instead.
    bool Decode(const char* in_text, size_t in_size, size_t in_capacity, const std::vector<PRColumnSpec>& in_specs,
                rapidjson::Document& io_document, PRPageColumns& io_columns);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Corvo::Presto
