/*
 * Answers the result-set description of a statement by reading each record field from the columns
 * object given to SetColumns, storing no records of its own. The count is read from that object at
 * each call. Until SetColumns is called, and again after Clear, reads of the count or any record
 * field fail with statement-not-prepared. The application may set only the array-status and
 * rows-processed header pointers; SetRecord and CopyDesc always throw cannot-modify. Size fields
 * report SQL_NO_TOTAL when the column's metadata says its length is unknown.
 */
#include "Descriptor/ImplRowDescriptor.h"
#include "Descriptor/DescriptorHelper.h"

#include <cstring>
#include <limits>

#include "EncodingInfo.h"
#include "IColumn.h"
#include "ODBCDiagStates.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "corvo_wstring.h"

using namespace Corvo::Support;

namespace Corvo::ODBC {
namespace {
// Besides the descriptor identifiers, this list accepts the older column-attribute identifiers for
// length, precision and scale, which GetField answers beside their descriptor twins.
bool IsRecordField(int16_t in_field)
{
    switch (in_field)
    {
        case SQL_DESC_CONCISE_TYPE:
        case SQL_COLUMN_LENGTH:
        case SQL_COLUMN_PRECISION:
        case SQL_COLUMN_SCALE:
        case SQL_DESC_DISPLAY_SIZE:
        case SQL_DESC_UNSIGNED:
        case SQL_DESC_FIXED_PREC_SCALE:
        case SQL_DESC_UPDATABLE:
        case SQL_DESC_AUTO_UNIQUE_VALUE:
        case SQL_DESC_CASE_SENSITIVE:
        case SQL_DESC_SEARCHABLE:
        case SQL_DESC_TYPE_NAME:
        case SQL_DESC_TABLE_NAME:
        case SQL_DESC_SCHEMA_NAME:
        case SQL_DESC_CATALOG_NAME:
        case SQL_DESC_LABEL:
        case SQL_DESC_BASE_COLUMN_NAME:
        case SQL_DESC_BASE_TABLE_NAME:
        case SQL_DESC_DATETIME_INTERVAL_PRECISION:
        case SQL_DESC_LITERAL_PREFIX:
        case SQL_DESC_LITERAL_SUFFIX:
        case SQL_DESC_LOCAL_TYPE_NAME:
        case SQL_DESC_NUM_PREC_RADIX:
        case SQL_DESC_TYPE:
        case SQL_DESC_LENGTH:
        case SQL_DESC_PRECISION:
        case SQL_DESC_SCALE:
        case SQL_DESC_DATETIME_INTERVAL_CODE:
        case SQL_DESC_NULLABLE:
        case SQL_DESC_NAME:
        case SQL_DESC_UNNAMED:
        case SQL_DESC_OCTET_LENGTH:
        case SQL_DESC_DATA_SOURCE_TYPE:
        case SQL_DESC_CHAR_ENCODING:
        case SQL_DESC_AUX_TYPE_INFO:
            return true;
        default:
            return false;
    }
}

// Names the field and the value it could not report. For SQL_DESC_NULLABLE returning 5, the
// arguments are "SQL_DESC_NULLABLE" and "5".
[[noreturn]] void ThrowValueNotSupported(const char16_t* in_field, int32_t in_value)
{
    throw ODBCInternalException(
        u"DescFieldValueNotSupported",
        std::vector<corvo_wstring>{corvo_wstring(in_field), corvo_wstring(std::to_string(in_value))});
}

// The octet length of text: characters times the most bytes one takes in the encoding the
// application receives it in.
int64_t TextOctetLength(const SqlTypeMetadata& in_metadata)
{
    // Wide columns reach the application as SQL_C_WCHAR, narrow ones as SQL_C_CHAR in UTF-8.
    const EncodingType target =
        in_metadata.IsWideCharacterType() ? corvo_wstring::GetDriverManagerEncoding() : ENC_UTF8;
    // With 4 bytes per character, a length of 100 gives an octet length of 400.
    const int64_t perChar = EncodingInfo::GetMaxBytesPerCharacter(target);
    const int64_t length = in_metadata.GetLength();
    // If the product would pass the int64 range, the function reports SQL_NO_TOTAL instead of
    // wrapping. With 4 bytes per character this happens for any length above a quarter of the
    // maximum. Zero and negative lengths skip the guard and are multiplied as they are.
    if ((length > 0) && (length > std::numeric_limits<int64_t>::max() / perChar))
    {
        return SQL_NO_TOTAL;
    }
    return length * perChar;
}
} // namespace

ImplRowDescriptor::ImplRowDescriptor(SharedPtr<IMessageSource> in_messageSource, ILogger* in_log,
                                     CriticalSection* in_lock, IDescriptorContext* in_context)
    : Descriptor(std::move(in_messageSource), in_log, in_lock, in_context)
{
    m_header.m_arraySize = 0;
}

ImplRowDescriptor::~ImplRowDescriptor() = default;

bool ImplRowDescriptor::IsHeaderField(int16_t in_field)
{
    return (SQL_DESC_ALLOC_TYPE == in_field) || (SQL_DESC_ARRAY_STATUS_PTR == in_field) ||
           (SQL_DESC_COUNT == in_field) || (SQL_DESC_ROWS_PROCESSED_PTR == in_field);
}

// Only the two header pointers may be set; every other field, whether header or record, gets the
// cannot-modify-row-descriptor error.
void ImplRowDescriptor::RejectReadOnlyField(int16_t in_field)
{
    if ((SQL_DESC_ARRAY_STATUS_PTR != in_field) && (SQL_DESC_ROWS_PROCESSED_PTR != in_field))
    {
        throw ErrorException(DIAG_CANT_MODIFY_ROW_DSCPTR, ODBC_ERROR, u"CannotModImpRowDesc");
    }
}

// A null columns object still marks the descriptor prepared, with a count of 0.
void ImplRowDescriptor::SetColumns(DSI::IColumns* in_columns)
{
    m_columns = in_columns;
    m_isPrepared = true;
}

void ImplRowDescriptor::Clear()
{
    m_columns = nullptr;
    m_isPrepared = false;
}

uint16_t ImplRowDescriptor::GetCount()
{
    // Counted at each read: the data engine describes a prepared statement anew at each execution,
    // in the same columns object, which holds none while the execution waits for its first page
    // (none at all after an execution that failed).
    return (nullptr != m_columns) ? m_columns->GetColumnCount() : 0;
}

// Record numbers are 1-based, so record n maps to column index n-1. Record 0 and any number past
// the count are no-data, which also covers a null columns object, whose count is 0.
DSI::IColumn* ImplRowDescriptor::GetColumn(uint16_t in_record)
{
    if ((0 == in_record) || (in_record > GetCount()))
    {
        throw NoDataException(u"DescRecNotFound");
    }
    return m_columns->GetColumn(static_cast<uint16_t>(in_record - 1));
}

// Counts only present columns: 1 through the current count.
bool ImplRowDescriptor::HasRecord(int16_t in_record)
{
    return (in_record >= 1) && (in_record <= static_cast<int16_t>(GetCount()));
}

// The record number and buffer length are ignored. Header fields go to m_header, and every record
// field throws.
void ImplRowDescriptor::SetField(int16_t, int16_t in_field, const void* in_value, int32_t)
{
    CriticalSectionLock lock(m_lock);
    if (IsHeaderField(in_field))
    {
        m_header.SetField(in_field, in_value);
        return;
    }
    throw ODBCInternalException(u"DescFieldNotSupported");
}

void ImplRowDescriptor::CopyDesc(Descriptor*)
{
    throw ErrorException(DIAG_CANT_MODIFY_ROW_DSCPTR, ODBC_ERROR, u"CannotModImpRowDesc");
}

void ImplRowDescriptor::SetRecord(int16_t, int16_t, int16_t, SQLLEN, int16_t, int16_t, void*, SQLLEN*, SQLLEN*)
{
    throw ErrorException(DIAG_CANT_MODIFY_ROW_DSCPTR, ODBC_ERROR, u"CannotModImpRowDesc");
}

void ImplRowDescriptor::GetField(DSI::IDiagnosticSink* in_listener, int16_t in_record, int16_t in_field,
                                 void* out_value, int32_t in_bufferLength, int32_t* out_length, bool in_lengthsInChars)
{
    CriticalSectionLock lock(m_lock);
    // The count is checked before the general header branch. It needs a prepared statement, and a
    // count of 0 gives no-data instead of the value 0.
    if (SQL_DESC_COUNT == in_field)
    {
        if (!m_isPrepared)
        {
            throw ErrorException(DIAG_STMT_NOT_PREPARED_STATE, ODBC_ERROR, u"StmtNotPrep");
        }
        const uint16_t count = GetCount();
        if (0 == count)
        {
            throw NoDataException(u"InvalidDescCount");
        }
        WriteValue<int16_t>(static_cast<int16_t>(count), out_value, out_length);
        return;
    }
    // The other header fields are answered whether or not the statement is prepared.
    if (IsHeaderField(in_field))
    {
        m_header.GetField(in_field, out_value, out_length);
        return;
    }
    if (!IsRecordField(in_field))
    {
        throw ErrorException(DIAG_INVALID_DSCPTR_FIELD_IDENT, ODBC_ERROR, u"InvalidDescFieldIdent");
    }
    if (!m_isPrepared)
    {
        throw ErrorException(DIAG_STMT_NOT_PREPARED_STATE, ODBC_ERROR, u"StmtNotPrep");
    }
    if (0 == in_record)
    {
        // Record 0 is refused either way: with an internal exception while bookmarks are on, and
        // with the invalid-index state when they are off.
        if ((nullptr != m_context) && (SQL_UB_OFF != m_context->GetUseBookmarks()))
        {
            throw ODBCInternalException(u"BookmarkColumnNotSupported");
        }
        throw ErrorException(DIAG_INVALID_DSCPTR_INDEX, ODBC_ERROR, u"BookmarkColumnNotSupported");
    }
    DSI::IColumn* column = GetColumn(static_cast<uint16_t>(in_record));
    const SqlTypeMetadata& metadata = *column->GetMetadata();
    const int16_t sqlType = metadata.GetSqlType();
    const bool sizesKnown = metadata.m_isLengthKnown;
    auto text = [&](const corvo_wstring& in_text) {
        DescriptorHelper::ExtractStringField(in_listener, in_text, in_bufferLength, out_value, out_length,
                                             in_lengthsInChars);
    };
    switch (in_field)
    {
        case SQL_DESC_CONCISE_TYPE:
        {
            const int32_t version = (nullptr != m_context) ? m_context->GetOdbcVersion() : SQL_OV_ODBC3_80;
            return WriteValue<int16_t>(DescriptorHelper::AdaptConciseTypeWithOdbcVersion(sqlType, version), out_value,
                                       out_length);
        }
        // Text columns take their octet length from their character length and target encoding
        // rather than from the metadata's octet length.
        case SQL_COLUMN_LENGTH:
        case SQL_DESC_OCTET_LENGTH:
        {
            int64_t length = SQL_NO_TOTAL;
            if (sizesKnown)
            {
                length = metadata.IsAnyCharacterType() ? TextOctetLength(metadata) : metadata.GetOctetLength();
            }
            return WriteValue<int64_t>(length, out_value, out_length);
        }
        case SQL_COLUMN_PRECISION:
        {
            // The column size is passed through only when it fits 32 bits; a size of 3,000,000,000
            // reports SQL_NO_TOTAL.
            int32_t precision = SQL_NO_TOTAL;
            if (sizesKnown)
            {
                const int64_t size = metadata.GetColumnSize();
                precision = (size > std::numeric_limits<int32_t>::max()) ? SQL_NO_TOTAL : static_cast<int32_t>(size);
            }
            return WriteValue<int32_t>(precision, out_value, out_length);
        }
        case SQL_COLUMN_SCALE:
        case SQL_DESC_SCALE:
            return WriteValue<int16_t>(metadata.GetDecimalDigits(), out_value, out_length);
        case SQL_DESC_DISPLAY_SIZE:
        {
            int64_t size = sizesKnown ? metadata.GetDisplaySize() : SQL_NO_TOTAL;
            // A negative display size is also reported as SQL_NO_TOTAL.
            return WriteValue<int64_t>((size < 0) ? SQL_NO_TOTAL : size, out_value, out_length);
        }
        case SQL_DESC_UNSIGNED:
            return WriteValue<int16_t>(metadata.IsUnsigned() ? 1 : 0, out_value, out_length);
        case SQL_DESC_FIXED_PREC_SCALE:
            return WriteValue<int16_t>(metadata.IsFixedPrecScale() ? 1 : 0, out_value, out_length);
        case SQL_DESC_UPDATABLE:
        {
            const int32_t value = column->GetUpdatable();
            // Only 0 to 2 are reported; any other value from the column throws.
            if ((value < 0) || (value > 2))
            {
                ThrowValueNotSupported(u"SQL_DESC_UPDATABLE", value);
            }
            return WriteValue<int16_t>(static_cast<int16_t>(value), out_value, out_length);
        }
        case SQL_DESC_AUTO_UNIQUE_VALUE:
            return WriteValue<int32_t>(column->IsAutoUnique() ? 1 : 0, out_value, out_length);
        case SQL_DESC_CASE_SENSITIVE:
            return WriteValue<int32_t>(column->IsCaseSensitive() ? 1 : 0, out_value, out_length);
        case SQL_DESC_SEARCHABLE:
        {
            const int32_t value = column->GetSearchable();
            // Only 0 to 3 are reported; any other value from the column throws.
            if ((value < 0) || (value > 3))
            {
                ThrowValueNotSupported(u"SQL_DESC_SEARCHABLE", value);
            }
            return WriteValue<int16_t>(static_cast<int16_t>(value), out_value, out_length);
        }
        case SQL_DESC_TYPE_NAME:
            return text(metadata.GetTypeName());
        case SQL_DESC_TABLE_NAME:
            return text(column->GetTableName());
        case SQL_DESC_SCHEMA_NAME:
            return text(column->GetSchemaName());
        case SQL_DESC_CATALOG_NAME:
            return text(column->GetCatalogName());
        case SQL_DESC_LABEL:
            return text(column->GetLabel());
        case SQL_DESC_BASE_COLUMN_NAME:
            return text(column->GetBaseColumnName());
        case SQL_DESC_BASE_TABLE_NAME:
            return text(column->GetBaseTableName());
        case SQL_DESC_DATETIME_INTERVAL_PRECISION:
            return WriteValue<int32_t>(metadata.GetIntervalPrecision(), out_value, out_length);
        case SQL_DESC_LITERAL_PREFIX:
            return text(metadata.GetLiteralPrefix());
        case SQL_DESC_LITERAL_SUFFIX:
            return text(metadata.GetLiteralSuffix());
        case SQL_DESC_LOCAL_TYPE_NAME:
            return text(metadata.GetLocalTypeName());
        case SQL_DESC_NUM_PREC_RADIX:
            return WriteValue<int32_t>(metadata.GetNumPrecRadix(), out_value, out_length);
        // Unlike the parameter descriptor, which stores its verbose type and subcode, this
        // descriptor derives both from the concise type at each read.
        case SQL_DESC_TYPE:
            return WriteValue<int16_t>(DescriptorHelper::GetVerboseType(sqlType), out_value, out_length);
        case SQL_DESC_LENGTH:
        {
            uint64_t length = 0;
            if (sizesKnown)
            {
                length = static_cast<uint64_t>((metadata.IsAnyCharacterType() || metadata.IsBinaryType())
                                                   ? metadata.GetLength()
                                                   : metadata.GetColumnSize());
            }
            return WriteValue<uint64_t>(length, out_value, out_length);
        }
        case SQL_DESC_PRECISION:
            return WriteValue<int16_t>(metadata.GetPrecision(), out_value, out_length);
        case SQL_DESC_DATETIME_INTERVAL_CODE:
            return WriteValue<int16_t>(DescriptorHelper::GetDatetimeIntervalCode(sqlType), out_value, out_length);
        case SQL_DESC_NULLABLE:
        {
            const int32_t value = column->IsNullable();
            // Only 0 to 2 are reported; any other value from the column throws.
            if ((value < 0) || (value > 2))
            {
                ThrowValueNotSupported(u"SQL_DESC_NULLABLE", value);
            }
            return WriteValue<int16_t>(static_cast<int16_t>(value), out_value, out_length);
        }
        case SQL_DESC_NAME:
            // An unnamed column reports empty text whatever GetName holds.
            return text(column->IsUnnamed() ? corvo_wstring(u"") : column->GetName());
        case SQL_DESC_UNNAMED:
            return WriteValue<int16_t>(column->IsUnnamed() ? SQL_UNNAMED : SQL_NAMED, out_value, out_length);
        case SQL_DESC_DATA_SOURCE_TYPE:
            return WriteValue<int16_t>(metadata.m_dataSourceType, out_value, out_length);
        case SQL_DESC_CHAR_ENCODING:
            return WriteValue<int32_t>(metadata.GetEncoding(), out_value, out_length);
        case SQL_DESC_AUX_TYPE_INFO:
            return WriteValue<int16_t>(metadata.m_isNonStandard, out_value, out_length);
        default:
            throw ODBCInternalException(u"InvalidDescFieldIdent");
    }
}

// Record 0 is checked before the prepared state. GetColumn then throws no-data for a missing
// record before any output is written. Each requested output goes through GetField, so it gets the
// same widths and value checks as a single-field read.
void ImplRowDescriptor::GetRecord(DSI::IDiagnosticSink* in_listener, int16_t in_record, SQLWCHAR* out_name,
                                  int16_t in_bufferLength, int16_t* out_nameLength, int16_t* out_type,
                                  int16_t* out_subType, SQLLEN* out_length, int16_t* out_precision, int16_t* out_scale,
                                  int16_t* out_nullable)
{
    CriticalSectionLock lock(m_lock);
    if (0 == in_record)
    {
        throw ErrorException(DIAG_INVALID_DSCPTR_INDEX, ODBC_ERROR, u"BookmarkColumnNotSupported");
    }
    if (!m_isPrepared)
    {
        throw ErrorException(DIAG_STMT_NOT_PREPARED_STATE, ODBC_ERROR, u"StmtNotPrep");
    }
    GetColumn(static_cast<uint16_t>(in_record));
    if ((nullptr != out_name) || (nullptr != out_nameLength))
    {
        int32_t length = 0;
        GetField(in_listener, in_record, SQL_DESC_NAME, out_name, in_bufferLength, &length, true);
        if (nullptr != out_nameLength)
        {
            *out_nameLength = static_cast<int16_t>(length);
        }
    }
    if (nullptr != out_type)
    {
        GetField(in_listener, in_record, SQL_DESC_TYPE, out_type, 0, nullptr, false);
    }
    if (nullptr != out_subType)
    {
        GetField(in_listener, in_record, SQL_DESC_DATETIME_INTERVAL_CODE, out_subType, 0, nullptr, false);
    }
    if (nullptr != out_length)
    {
        GetField(in_listener, in_record, SQL_DESC_OCTET_LENGTH, out_length, 0, nullptr, false);
    }
    if (nullptr != out_precision)
    {
        GetField(in_listener, in_record, SQL_DESC_PRECISION, out_precision, 0, nullptr, false);
    }
    if (nullptr != out_scale)
    {
        GetField(in_listener, in_record, SQL_DESC_SCALE, out_scale, 0, nullptr, false);
    }
    if (nullptr != out_nullable)
    {
        GetField(in_listener, in_record, SQL_DESC_NULLABLE, out_nullable, 0, nullptr, false);
    }
}
} // namespace Corvo::ODBC
