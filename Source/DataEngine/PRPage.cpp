#include "PRPage.h"

#include <algorithm>
#include <vector>

#include "PRCellDecoder.h"
#include "PRJson.h"
#include "PRPageDecoder.h"


namespace Corvo::Presto {

namespace {
using Allocator = rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>;
using Document = rapidjson::GenericDocument<rapidjson::UTF8<>, Allocator>;

static_assert(std::is_same_v<Document, rapidjson::Document>);

// The arena is made for the first page parsed, from its text: a small page's document takes up to
// about twice its text's bytes (far fewer when the fast decoder leaves the rows out), so a held page
// of one row holds a few kilobytes, and a large page starts in the full first arena, as it always did.
constexpr size_t ARENA_BYTES_PER_TEXT_BYTE = 2;
constexpr size_t MIN_ARENA_BYTES = 1024;
constexpr size_t FIRST_ARENA_BYTES = 64 * 1024;
// Chunks beyond the arena, while a page outgrows it: in proportion to the arena, up to this.
constexpr size_t OVERFLOW_CHUNK_BYTES = 256 * 1024;

// Full precision: a double read back must be the value the server wrote.
constexpr unsigned PARSE_FLAGS = rapidjson::kParseFullPrecisionFlag | rapidjson::kParseStopWhenDoneFlag;

// The rows of a document's "data" array into the columns, each cell by the decoder's rules; a cell
// that cannot be read keeps its error.
void DecodeRows(const rapidjson::Value& in_data, PRCellDecoder& io_decoder, PRPageColumns& io_columns)
{
    const auto columnCount = static_cast<uint16_t>(io_columns.GetSpecs().size());
    io_columns.SetHasData();
    PRCell cell;
    for (const rapidjson::Value& row : in_data.GetArray())
    {
        io_columns.BeginRow();
        for (uint16_t column = 0; column < columnCount; ++column)
        {
            try
            {
                io_decoder.Decode(row, column, io_columns.GetSpecs()[column].m_tdwType, cell);
                io_columns.AddCell(column, cell);
            }
            catch (...)
            {
                io_columns.AddCurrentError(column);
            }
        }
    }
}
} // namespace

struct PRPage::Impl
{
    Impl() { MakeDocument(); }

    // Without an arena (no page parsed yet) the allocator holds nothing until it is used.
    void MakeDocument()
    {
        m_document.reset();
        if (m_arena.empty())
            m_allocator = std::make_unique<Allocator>(MIN_ARENA_BYTES);
        else
        {
            const size_t chunk = std::clamp(m_arena.size() * 4, MIN_ARENA_BYTES, OVERFLOW_CHUNK_BYTES);
            m_allocator = std::make_unique<Allocator>(m_arena.data(), m_arena.size(), chunk);
        }
        m_document = std::make_unique<Document>(m_allocator.get());
    }

    void ResizeArena(size_t in_bytes)
    {
        // The allocator writes into its arena when it goes, so it goes first.
        m_document.reset();
        m_allocator.reset();
        m_arena = std::vector<char>(in_bytes);
        MakeDocument();
    }

    // A page that needed chunks beyond the arena makes the arena that large for the next page.
    void FitArena()
    {
        const size_t used = m_allocator->Size();
        if (m_allocator->Capacity() <= m_arena.size())
            return;
        ResizeArena(used + used / 4);
    }

    // Before a parse of the text: an arena too small for its size grows (never beyond the first
    // arena's size; past it FitArena learns from the pages).
    void FitArenaToText()
    {
        const size_t wanted = std::clamp(m_text.size() * ARENA_BYTES_PER_TEXT_BYTE, MIN_ARENA_BYTES, FIRST_ARENA_BYTES);
        if (m_arena.size() < wanted)
            ResizeArena(wanted);
    }

    // Before the text or the document is used again.
    void Release()
    {
        if (m_parsed)
            FitArena();
        Reset();
    }

    void Reset()
    {
        m_document->SetNull();
        m_allocator->Clear();
        m_columns.Clear();
        m_parsed = false;
        m_dataInDocument = false;
    }

    std::string m_text;
    std::vector<char> m_arena;
    std::unique_ptr<Allocator> m_allocator;
    std::unique_ptr<Document> m_document;
    PRPageColumns m_columns;
    // Made for the first page parsed for columns (pages of other parsers never need one).
    std::unique_ptr<PRPageDecoder> m_decoder;
    PRCellDecoder m_cells;
    bool m_parsed = false;
    // The rows are in the document (parsed as a document), not only in the columns.
    bool m_dataInDocument = false;
};

PRPage::PRPage() : m_impl(std::make_unique<Impl>()), m_columns(&m_impl->m_columns)
{}

PRPage::~PRPage() = default;

std::string& PRPage::Text()
{
    m_impl->Release();
    m_impl->m_text.clear();
    return m_impl->m_text;
}

const std::string& PRPage::GetText() const
{
    return m_impl->m_text;
}

PRJsonResult PRPage::Parse()
{
    Impl& page = *m_impl;
    page.Release();
    page.FitArenaToText();
    // The text is NUL-terminated and writable: the parser decodes strings into it.
    PRJsonResult result = ParseJsonInsitu<PARSE_FLAGS>(*page.m_document, page.m_text.data());
    if (!result.IsError() && !page.m_document->IsObject())
        result.m_code = rapidjson::kParseErrorValueInvalid;
    if (result.IsError())
    {
        page.Reset();
        return result;
    }
    page.m_parsed = true;
    page.m_dataInDocument = true;
    return result;
}

PRJsonResult PRPage::ParseColumns(const std::vector<PRColumnSpec>& in_specs)
{
    Impl& page = *m_impl;
    page.Release();
    page.FitArenaToText();
    std::string& text = page.m_text;
    if (text.capacity() < text.size() + PRPageDecoder::PADDING)
        text.reserve(text.size() + PRPageDecoder::PADDING);
    if (!page.m_decoder)
        page.m_decoder = std::make_unique<PRPageDecoder>();
    if (page.m_decoder->Decode(text.data(), text.size(), text.capacity(), in_specs, *page.m_document, page.m_columns))
    {
        page.m_parsed = true;
        return {};
    }
    page.Reset();
    PRJsonResult result = Parse();
    if (!result.IsError())
        DecodeColumns(in_specs);
    return result;
}

void PRPage::ParseColumnsOrThrow(const std::vector<PRColumnSpec>& in_specs)
{
    const PRJsonResult result = ParseColumns(in_specs);
    if (result.IsError())
        ThrowJsonError(result);
}

void PRPage::DecodeColumns(const std::vector<PRColumnSpec>& in_specs)
{
    Impl& page = *m_impl;
    if (!page.m_parsed || page.m_columns.IsDecodedFor(in_specs))
        return;
    if (!page.m_dataInDocument)
    {
        // The text is as it came (the fast decoder reads it in place without changing it).
        ParseColumns(in_specs);
        return;
    }
    page.m_columns.Reset(in_specs);
    const Value* data = Find("data");
    if ((nullptr != data) && data->IsArray())
        DecodeRows(*data, page.m_cells, page.m_columns);
}

bool PRPage::Parse(int32_t& out_errorCode)
{
    const PRJsonResult result = Parse();
    out_errorCode = result.GetCode();
    return !result.IsError();
}

void PRPage::ParseOrThrow()
{
    const PRJsonResult result = Parse();
    if (result.IsError())
        ThrowJsonError(result);
}

void PRPage::Clear()
{
    m_impl->Release();
    m_impl->m_text.clear();
}

void PRPage::Swap(PRPage& io_other) noexcept
{
    m_impl.swap(io_other.m_impl);
    std::swap(m_columns, io_other.m_columns);
}

bool PRPage::IsParsed() const
{
    return m_impl->m_parsed;
}

const PRPage::Value* PRPage::Find(std::string_view in_name) const
{
    if (!m_impl->m_parsed)
        return nullptr;
    const Document& document = *m_impl->m_document;
    const auto member =
        document.FindMember(rapidjson::StringRef(in_name.data(), static_cast<rapidjson::SizeType>(in_name.size())));
    return (member == document.MemberEnd()) ? nullptr : &member->value;
}

std::string_view PRPage::GetString(std::string_view in_name) const
{
    const Value* value = Find(in_name);
    if ((nullptr == value) || !value->IsString())
        return {};
    return {value->GetString(), value->GetStringLength()};
}

const rapidjson::Document& PRPage::GetDocument() const
{
    return *m_impl->m_document;
}

size_t PRPage::GetArenaCapacity() const
{
    return m_impl->m_arena.size();
}

} // namespace Corvo::Presto
