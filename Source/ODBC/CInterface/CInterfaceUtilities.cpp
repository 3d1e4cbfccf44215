/*
 * Converts text between the application's ANSI buffers, the driver manager's SQLWCHAR buffers and
 * corvo_wstring under the ODBC length rules, and sorts information types by value kind. The
 * SQLWCHAR code-unit size comes from the driver manager's encoding; the copy functions use it to
 * turn code-unit lengths into byte counts. Information-type lookups scan INFO_TYPES in order, and
 * the first range that matches wins. The two CorvoWStringHelper overloads share one template and
 * differ only in the width of their length type. PushCatalogNameArgument is the one function here
 * that reads connection and statement state.
 */
#include "CInterface/CInterfaceUtilities.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Attributes/StringExtract.h"
#include "Connection/Connection.h"
#include "Corvo.h"
#include "DSIConnProperties.h"
#include "DSIPropertyUtilities.h"
#include "EncodingInfo.h"
#include "ErrorException.h"
#include "ODBCDiagStates.h"
#include "IConnection.h"
#include "Statement/CatalogFunctions.h"
#include "Statement/Statement.h"
#include "Statement/StatementAttributes.h"
#include "SupportException.h"
#include "Task/HandleAccess.h"
#include "Variant.h"

namespace Corvo::ODBC {
using namespace Corvo::Support;

namespace CInterfaceUtilities {
// The function id is not used. in_statement is dereferenced for its attributes, so it must not be
// null even when the catalog is given.
void PushCatalogNameArgument(int32_t /*in_functionId*/, Statement* in_statement, const corvo_wstring& in_catalog,
                             bool in_isPattern, std::vector<Variant>& io_arguments)
{
    if (!in_catalog.IsNull())
    {
        io_arguments.push_back(Variant(in_catalog));
        return;
    }
    // The connection may be missing. In that case there is no DSI connection, and the NULL catalog
    // is passed on unchanged.
    Connection* connection = GetParentConnectionOf(in_statement);
    DSI::IConnection* dsiConnection = (nullptr != connection) ? connection->GetDSIConnection() : nullptr;
    const bool metadataId = (SQL_TRUE == in_statement->GetAttributes().GetUnsigned(SQL_ATTR_METADATA_ID));
    // Any one of three conditions keeps the argument empty: there is no DSI connection,
    // SQL_ATTR_METADATA_ID is on, or the source has no catalogs.
    if ((nullptr == dsiConnection) || metadataId || !DSI::DSIPropertyUtilities::HasCatalogSupport(dsiConnection))
    {
        io_arguments.push_back(Variant(corvo_wstring()));
        return;
    }
    corvo_wstring current;
    // A copy: another statement's USE may change the catalog meanwhile.
    if (const std::unique_ptr<AttributeData> value = dsiConnection->GetPropertyCopy(DSI::DSI_CONN_CURRENT_CATALOG))
    {
        current = value->GetWStringValue();
    }
    // The backslash stays the escape unless the connection's SQL_SEARCH_PATTERN_ESCAPE is present
    // as a wide string; a value of any other type is ignored.
    corvo_wstring escape(u"\\");
    if (const AttributeData* value = connection->GetInfoProperty(SQL_SEARCH_PATTERN_ESCAPE))
    {
        if (ATTR_WSTRING == value->GetAttributeType())
        {
            escape = value->GetWStringValue();
        }
    }
    io_arguments.push_back(Variant(CatalogFunctionUtilities::GetFilterForNullCatalog(current, in_isPattern, escape)));
}

namespace {
// The longest prefix of an encoded text, at most in_limit bytes, that ends on a whole character.
// Only UTF-8 needs it among the application encodings in use; others cut by byte.
size_t WholeCharacterPrefix(const std::string& in_text, size_t in_limit, EncodingType in_encoding)
{
    // Example: "aé" in UTF-8 is the bytes 61 C3 A9. With a limit of 2, end is 2 and byte A9 is a
    // continuation byte, so end steps back to 1, where C3 is a lead byte. The result is 1, which
    // keeps only "a". When the limit covers the whole text, nothing is cut and no back-off
    // happens.
    size_t end = std::min(in_limit, in_text.size());
    if ((ENC_UTF8 == in_encoding) && (end < in_text.size()))
    {
        // Back off over continuation bytes to the lead byte, which then belongs to the cut character.
        while ((end > 0) && (0x80 == (static_cast<unsigned char>(in_text[end]) & 0xC0)))
        {
            --end;
        }
    }
    return end;
}

// Ranges of information types by value kind; anything from 0 to 173 not listed is UINT32.
struct InfoRange
{
    uint16_t m_first;
    uint16_t m_last;
    int32_t m_type;
};

// The search is linear and takes the first match. The catch-all {0, 173, UINT32} must therefore
// stay after the narrower ranges, so that 2 still finds WSTRING. A number such as 200, or any
// value above 173 outside the listed 10000-series ranges, matches nothing.
constexpr InfoRange INFO_TYPES[] = {
    {2, 2, ATTR_WSTRING},         {6, 7, ATTR_WSTRING},         {10, 11, ATTR_WSTRING},
    {13, 14, ATTR_WSTRING},       {16, 21, ATTR_WSTRING},       {25, 25, ATTR_WSTRING},
    {27, 27, ATTR_WSTRING},       {29, 29, ATTR_WSTRING},       {36, 42, ATTR_WSTRING},
    {45, 45, ATTR_WSTRING},       {47, 47, ATTR_WSTRING},       {73, 73, ATTR_WSTRING},
    {77, 77, ATTR_WSTRING},       {87, 87, ATTR_WSTRING},       {89, 90, ATTR_WSTRING},
    {94, 94, ATTR_WSTRING},       {103, 103, ATTR_WSTRING},     {111, 111, ATTR_WSTRING},
    {113, 113, ATTR_WSTRING},     {171, 171, ATTR_WSTRING},     {10000, 10000, ATTR_WSTRING},
    {10002, 10004, ATTR_WSTRING}, {8, 8, ATTR_INT32},           {43, 43, ATTR_INT32},
    {78, 80, ATTR_INT32},         {83, 83, ATTR_INT32},         {86, 86, ATTR_INT32},
    {9, 9, ATTR_INT16},           {12, 12, ATTR_INT16},         {15, 15, ATTR_INT16},
    {0, 1, ATTR_UINT16},          {22, 24, ATTR_UINT16},        {28, 28, ATTR_UINT16},
    {30, 35, ATTR_UINT16},        {46, 46, ATTR_UINT16},        {74, 75, ATTR_UINT16},
    {84, 85, ATTR_UINT16},        {88, 88, ATTR_UINT16},        {93, 93, ATTR_UINT16},
    {97, 101, ATTR_UINT16},       {106, 107, ATTR_UINT16},      {114, 114, ATTR_UINT16},
    {116, 116, ATTR_UINT16},      {10005, 10005, ATTR_UINT16},  {3, 5, ATTR_UINT_NATIVE},
    {76, 76, ATTR_UINT_NATIVE},   {135, 135, ATTR_UINT_NATIVE}, {0, 173, ATTR_UINT32},
    {10001, 10001, ATTR_UINT32},  {10021, 10025, ATTR_UINT32},
};
} // namespace

int32_t GetSQLWCHARUnitSize()
{
    return EncodingInfo::GetNumBytesInCodeUnit(corvo_wstring::GetDriverManagerEncoding());
}

// A null text returns 0 before out_truncated is assigned, so the caller's flag keeps its earlier
// value. Otherwise the text passes through a corvo_wstring on its way to SQLWCHAR.
int32_t ConvertAnsiInputToSQLWCHAR(const SQLCHAR* in_ansi, int32_t in_length, void* out_buffer, int32_t in_capacity,
                                   bool in_lengthInBytes, bool& out_truncated)
{
    if (nullptr == in_ansi)
    {
        return 0;
    }
    corvo_wstring text;
    GetODBCStringConverter().ConvertSQLCHARCharsToWString(in_ansi, corvo_wstring::GetAppCharEncoding(), in_length,
                                                          false, text);
    return GetODBCStringConverter().ConvertWStringToSQLWCHARString(text, out_buffer, in_capacity, in_lengthInBytes,
                                                                   out_truncated);
}

// A null buffer returns before out_convertedLength and out_truncated are set. The text is encoded
// in the application's character encoding; in_encoding only chooses where the cut may fall.
void ConvertSQLWCHAROutputToAnsi(const void* in_wide, int16_t in_length, SQLCHAR* out_buffer, int16_t in_bufferLength,
                                 int16_t* out_convertedLength, bool in_lengthInBytes, EncodingType in_encoding,
                                 bool& out_truncated)
{
    if (nullptr == out_buffer)
    {
        return;
    }
    corvo_wstring text;
    GetODBCStringConverter().ConvertSQLWCHARCharsToWString(in_wide, in_length, in_lengthInBytes, text);
    const std::string ansi = text.GetAsAnsiString(corvo_wstring::GetAppCharEncoding());
    const int64_t fullLength = static_cast<int64_t>(ansi.size());
    if (nullptr != out_convertedLength)
    {
        // The reported length saturates rather than wrapping to a negative 16-bit value.
        *out_convertedLength = static_cast<int16_t>(std::min<int64_t>(fullLength, INT16_MAX));
    }
    // A negative buffer length is refused before this point; as a length it holds nothing.
    const int64_t capacity = std::max<int64_t>(in_bufferLength, 0);
    // Room is needed for the terminator. Example: 5 ANSI bytes in a 5-byte buffer gives 6 > 5, so
    // the text is truncated and at most 4 bytes are copied.
    out_truncated = fullLength + 1 > capacity;
    // With a zero capacity the flag is always true, because fullLength + 1 > 0, but not even a
    // terminator fits.
    if (0 == capacity)
    {
        return;
    }
    // capacity - 1 keeps the last byte for the terminator written below.
    const size_t copied = WholeCharacterPrefix(ansi, static_cast<size_t>(capacity - 1), in_encoding);
    std::memcpy(out_buffer, ansi.data(), copied);
    out_buffer[copied] = 0;
}

int32_t CopySQLWCHARBufferFromDriverManager(const void* in_wide, int32_t in_length, std::vector<uint8_t>& io_buffer)
{
    const int32_t unit = GetSQLWCHARUnitSize();
    int64_t bytes = 0;
    if (SQL_NTS == in_length)
    {
        bytes = NumericCast<int32_t>(
            EncodingInfo::GetNullTerminatedStringLength(in_wide, corvo_wstring::GetDriverManagerEncoding()),
            __PRETTY_FUNCTION__, __FILE__, __LINE__);
        // With SQL_NTS the measured length is in bytes, so it must be a whole number of code
        // units.
        CORVO_ASSERT(0 == (bytes % unit));
    }
    else
    {
        if (in_length < 0)
        {
            // Another negative length is the application's error, not a fatal one.
            CORVO_THROW(ErrorException(DIAG_INVALID_STR_OR_BUFFER_LENGTH, ODBC_ERROR, u"InvalidStrOrBuffLen"));
        }
        // Example: 3 code units with a 2-byte unit give 6 bytes, and the function returns 3.
        bytes = static_cast<int64_t>(in_length) * unit;
    }
    io_buffer.assign(static_cast<const uint8_t*>(in_wide), static_cast<const uint8_t*>(in_wide) + bytes);
    return static_cast<int32_t>(bytes / unit);
}

// needed and capacity are both in bytes in either mode. Example in code units: a source of 4, a
// unit of 2 and a terminator give needed (4+1)*2 = 10. A buffer length of 5 gives capacity 10, so
// everything fits. A buffer length of 3 gives capacity 6, so 4 body bytes and the 2-byte
// terminator are written.
void CopySQLWCHARBufferToDriverManager(const std::vector<uint8_t>& in_source, int32_t in_sourceLength, void* out_buffer,
                                       int32_t in_bufferLength, bool in_lengthInBytes, bool& out_truncated,
                                       bool in_addTerminator)
{
    const uint32_t unit = static_cast<uint32_t>(GetSQLWCHARUnitSize());
    const uint32_t terminator = in_addTerminator ? unit : 0;
    uint64_t needed = 0;
    uint64_t capacity = 0;
    if (in_lengthInBytes)
    {
        needed = static_cast<uint64_t>(std::max(in_sourceLength, 0)) + terminator;
        // A null buffer counts as zero capacity, so any needed bytes mark the result truncated and
        // nothing is written.
        capacity = (nullptr != out_buffer) ? static_cast<uint64_t>(std::max(in_bufferLength, 0)) : 0;
    }
    else
    {
        needed = (static_cast<uint64_t>(std::max(in_sourceLength, 0)) + (in_addTerminator ? 1 : 0)) * unit;
        capacity = (nullptr != out_buffer) ? static_cast<uint64_t>(std::max(in_bufferLength, 0)) * unit : 0;
    }
    // Never read beyond what the source holds either.
    const uint64_t available = in_source.size();
    if (capacity >= needed)
    {
        out_truncated = false;
        const uint64_t body = std::min<uint64_t>(needed - terminator, available);
        std::memcpy(out_buffer, in_source.data(), body);
        if (in_addTerminator)
        {
            std::memset(static_cast<uint8_t*>(out_buffer) + body, 0, terminator);
        }
        return;
    }
    out_truncated = true;
    // When even the terminator does not fit, the output is flagged as truncated but left
    // untouched.
    if ((nullptr == out_buffer) || (capacity < terminator))
    {
        return;
    }
    const uint64_t body = std::min<uint64_t>(capacity - terminator, available);
    std::memcpy(out_buffer, in_source.data(), body);
    if (in_addTerminator)
    {
        std::memset(static_cast<uint8_t*>(out_buffer) + body, 0, terminator);
    }
}

namespace {
const InfoRange* FindInfoRange(uint16_t in_infoType)
{
    for (const InfoRange& range : INFO_TYPES)
    {
        if ((range.m_first <= in_infoType) && (in_infoType <= range.m_last))
        {
            return &range;
        }
    }
    return nullptr;
}
} // namespace

// An unknown number gives false, so the ANSI entry passes it through to the wide call.
bool IsStringInfoType(uint16_t in_infoType)
{
    const InfoRange* range = FindInfoRange(in_infoType);
    return (nullptr != range) && (ATTR_WSTRING == range->m_type);
}

// The range's value kind is returned as is; the 10000-series numbers resolve the same way as the
// standard ones.
int32_t GetInfoSqlType(uint16_t in_infoType)
{
    if (const InfoRange* range = FindInfoRange(in_infoType))
    {
        return range->m_type;
    }
    // As the wide entry answers it: HY096 with the number.
    CORVO_THROW(ErrorException(DIAG_INVALID_INFO_TYPE, ODBC_ERROR, u"GetInfoPropNotFound",
                               std::vector<corvo_wstring>{corvo_wstring(std::to_string(in_infoType))}));
}
} // namespace CInterfaceUtilities

namespace {
// A null buffer skips conversion and reports no truncation. Any negative length other than SQL_NTS
// throws before anything is written. The full length is reported on its own and saturates at the
// type's maximum: 40000 as SQLSMALLINT becomes 32767.
template <typename Length>
void Extract(const corvo_wstring& in_value, bool in_lengthInChars, void* out_buffer, Length in_bufferLength,
             Length* out_length, IDiagnosticSink* in_sink, bool* out_truncated)
{
    ODBCStringConverter& converter = GetODBCStringConverter();
    bool truncated = false;
    if (nullptr != out_buffer)
    {
        if ((in_bufferLength < 0) && (SQL_NTS != in_bufferLength))
        {
            const std::vector<corvo_wstring> where{corvo_wstring(__FILE__), corvo_wstring(std::to_string(__LINE__))};
            CORVO_THROW(InvalidArgumentException(SI_ERR_INVALID_ARG, where));
        }
        converter.ConvertWStringToSQLWCHARString(in_value, out_buffer, static_cast<int32_t>(in_bufferLength),
                                                 !in_lengthInChars, truncated);
        if (truncated && (nullptr != in_sink))
        {
            in_sink->PostWarning(static_cast<DiagState>(4), ODBC_ERROR, u"StrRightTruncWarn", -1, -1);
        }
    }
    if (nullptr != out_truncated)
    {
        *out_truncated = truncated;
    }
    if (nullptr != out_length)
    {
        // The length is measured in bytes unless in_lengthInChars is set, the same unit as the
        // conversion above.
        const int32_t length = converter.GetLengthAsSQLWCHARString(in_value, !in_lengthInChars);
        *out_length = static_cast<Length>(std::min<int64_t>(length, std::numeric_limits<Length>::max()));
    }
}
} // namespace

void CorvoWStringHelper::DoExtract(const corvo_wstring& in_value, bool in_lengthInChars, void* out_buffer,
                                   SQLSMALLINT in_bufferLength, SQLSMALLINT* out_length, IDiagnosticSink* in_sink,
                                   bool* out_truncated)
{
    Extract<SQLSMALLINT>(in_value, in_lengthInChars, out_buffer, in_bufferLength, out_length, in_sink, out_truncated);
}

void CorvoWStringHelper::DoExtract(const corvo_wstring& in_value, bool in_lengthInChars, void* out_buffer,
                                   SQLINTEGER in_bufferLength, SQLINTEGER* out_length, IDiagnosticSink* in_sink,
                                   bool* out_truncated)
{
    Extract<SQLINTEGER>(in_value, in_lengthInChars, out_buffer, in_bufferLength, out_length, in_sink, out_truncated);
}
} // namespace Corvo::ODBC
