// Text between corvo_wstring and the application's SQLWCHAR and SQLCHAR buffers, with ODBC's
// length and truncation rules. SQLWCHAR is in the driver manager's encoding: UTF-16 (2-byte code
// units) under unixODBC, UTF-32 (4-byte) under iODBC, or UTF-8; buffers are sized by that code
// unit. Truncated output always ends on a whole character followed by a terminator.
#pragma once

#include "EncodingType.h"
#include "corvo_wstring.h"

#include <string>

namespace Corvo {
namespace Support {

class IStringConverter;

class IODBCStringConverter
{
public:
    virtual ~IODBCStringConverter() = default;
    // The length written without the terminator, in bytes or code units as in_lengthInBytes says.
    // A negative buffer length (SQL_NTS included) is refused with HY090.
    virtual corvo_int32 ConvertWStringToSQLWCHARString(const corvo_wstring& in_source, void* out_buffer,
                                                       corvo_int32 in_bufferLength, bool in_lengthInBytes,
                                                       bool& out_truncated) = 0;
    // The length the whole text needs, without the terminator; 0 for NULL.
    virtual corvo_int32 GetLengthAsSQLWCHARString(const corvo_wstring& in_source, bool in_lengthInBytes) = 0;
    virtual void ConvertSQLWCHARCharsToWString(const void* in_buffer, corvo_int32 in_length, bool in_lengthInBytes,
                                               corvo_wstring& out_target, bool in_keepEmbeddedNul = false) = 0;
    void ConvertSQLCHARCharsToWString(const void* in_buffer, corvo_int32 in_length, bool in_ignored,
                                      corvo_wstring& out_target)
    {
        ConvertSQLCHARCharsToWString(in_buffer, corvo_wstring::GetAppCharEncoding(), in_length, in_ignored, out_target);
    }
    virtual void ConvertSQLCHARCharsToWString(const void* in_buffer, EncodingType in_encoding, corvo_int32 in_length,
                                              bool in_ignored, corvo_wstring& out_target) = 0;
    virtual corvo_int64 GetSQLCHARToSQLWCHARMaxBufferLength(const void* in_buffer, corvo_int32 in_length,
                                                            bool in_lengthInBytes, bool in_includeTerminator) = 0;
};

class ODBCStringConverter : public IODBCStringConverter
{
public:
    // in_wide decodes (borrowed); in_encoding is the SQLWCHAR encoding.
    ODBCStringConverter(IStringConverter& in_wide, EncodingType in_encoding);
    ~ODBCStringConverter() override;
    ODBCStringConverter(const ODBCStringConverter&) = delete;
    ODBCStringConverter& operator=(const ODBCStringConverter&) = delete;

    using IODBCStringConverter::ConvertSQLCHARCharsToWString;
    corvo_int32 ConvertWStringToSQLWCHARString(const corvo_wstring& in_source, void* out_buffer,
                                               corvo_int32 in_bufferLength, bool in_lengthInBytes,
                                               bool& out_truncated) override;
    corvo_int32 GetLengthAsSQLWCHARString(const corvo_wstring& in_source, bool in_lengthInBytes) override;
    void ConvertSQLWCHARCharsToWString(const void* in_buffer, corvo_int32 in_length, bool in_lengthInBytes,
                                       corvo_wstring& out_target, bool in_keepEmbeddedNul = false) override;
    void ConvertSQLCHARCharsToWString(const void* in_buffer, EncodingType in_encoding, corvo_int32 in_length,
                                      bool in_ignored, corvo_wstring& out_target) override;
    corvo_int64 GetSQLCHARToSQLWCHARMaxBufferLength(const void* in_buffer, corvo_int32 in_length, bool in_lengthInBytes,
                                                    bool in_includeTerminator) override;

    // The byte length of the NUL-terminated SQLWCHAR text.
    corvo_int32 GetSQLWCHARStringLength(const void* in_buffer);
    corvo_int32 GetCodeUnitSize() const { return m_codeUnitSize; }

private:
    // The text in the SQLWCHAR encoding, through the pooled converters.
    std::string Encode(const char16_t* in_units, corvo_int32 in_count);
    // The bytes of the longest prefix of in_encoded that holds whole characters only and fits
    // in_limit bytes.
    size_t WholeCharacterPrefix(const char16_t* in_units, corvo_int32 in_count, const std::string& in_encoded,
                                size_t in_limit);

    IStringConverter& m_wide;
    EncodingType m_encoding;
    corvo_int32 m_codeUnitSize;
    corvo_int32 m_maxCodeUnitsPerChar;
    corvo_int32 m_maxBytesPerChar;
};

} // namespace Support
} // namespace Corvo
