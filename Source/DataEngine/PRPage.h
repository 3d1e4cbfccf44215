// One response page of the statement protocol, parsed once and in place: string values of the
// document point into the page text, so the text and its document always travel together. The
// text's capacity and the document's memory arena are kept from page to page; a page moves between
// the reader and the prefetch worker by Swap, never by copy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/document.h>

#include "PRPageColumns.h"

namespace Corvo::Presto {
struct PRJsonResult;

class PRPage
{
public:
    using Value = rapidjson::Value;

    PRPage();
    ~PRPage();
    PRPage(const PRPage&) = delete;
    PRPage& operator=(const PRPage&) = delete;

    // The text to fill before Parse; emptied, its capacity kept.
    std::string& Text();
    const std::string& GetText() const;

    // Parses the text in place (depth-limited, PRJson.h). An error when it is not one JSON object.
    PRJsonResult Parse();
    // The same; false with RapidJSON's error code.
    bool Parse(int32_t& out_errorCode);
    // The same; a text that is no JSON object throws "PRJSONParseError" or "PRJSONTooDeep".
    void ParseOrThrow();

    // Parses the text for the rows of columns of these specs: the rows of "data" straight into
    // typed columns (GetColumns), the other members into the document (which then has no "data").
    // Errors as Parse: a page the fast decoder does not read is parsed as a document, which says
    // why it is bad or has its rows decoded from it.
    PRJsonResult ParseColumns(const std::vector<PRColumnSpec>& in_specs);
    void ParseColumnsOrThrow(const std::vector<PRColumnSpec>& in_specs);
    // The rows of a parsed page for columns of these specs (a page parsed with other specs is
    // decoded again, from its text or its document).
    void DecodeColumns(const std::vector<PRColumnSpec>& in_specs);
    // Read for every cell: the columns of the page's own storage, without a call.
    const PRPageColumns& GetColumns() const { return *m_columns; }

    // Forgets the document and empties the text, keeping both buffers.
    void Clear();

    void Swap(PRPage& io_other) noexcept;

    bool IsParsed() const;
    // The member, or null when the page has none (or is not parsed).
    const Value* Find(std::string_view in_name) const;
    // A string member's text; empty when absent or not a string.
    std::string_view GetString(std::string_view in_name) const;
    bool HasMember(std::string_view in_name) const { return nullptr != Find(in_name); }

    const rapidjson::Document& GetDocument() const;

    // Bytes of the arena the document is built in: none before the first parse, then sized from
    // the text and grown to the largest page seen.
    size_t GetArenaCapacity() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    // The columns of *m_impl (pointed at again whenever the storage is swapped).
    const PRPageColumns* m_columns = nullptr;
};

} // namespace Corvo::Presto
