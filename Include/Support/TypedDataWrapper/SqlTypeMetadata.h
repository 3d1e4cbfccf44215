// Descriptions of SQL types (columns, parameters, converters) and the factory that stamps the
// standard settings of an ODBC SQL type onto them.
#pragma once

#include <cstdint>
#include <map>

#include "corvo_wstring.h"
#include "EncodingType.h"
#include "TypedDataWrapper/TypeDefs.h"

namespace Corvo::Support {
// Declared only: this header uses them just through pointers and references, so it needs none of
// their definitions.
class AttributeData;
class SqlDataTypeUtilities;
class SqlTypeMetadataFactory;

// The five yes/no settings that shape the text form of values.
class IConversionSettings
{
public:
    virtual ~IConversionSettings() = default;
    // A converter's functor copies these answers when it is made (see SqlToCFunctorContext), so a
    // changed answer reaches only converters made afterwards.
    virtual bool KeepNumStringLeadingZero() const = 0;
    virtual bool TruncateNumStringZero() const = 0;
    virtual bool PadLeadingIntervalField() const = 0;
    virtual bool KeepTimestampStringFractionZero() const = 0;
    virtual bool KeepTimeStringFractionZero() const = 0;
};

// What SQL and C type metadata share: the TDW code and the category flags converters ask.
class TypeMetadata
{
public:
    virtual ~TypeMetadata() = default;
    // Pure virtual, so TypeMetadata cannot be made on its own; every concrete metadata class must
    // supply its own validity check.
    virtual void CheckValidity() const = 0;
    // Custom descriptor fields; the base has none and refuses both (taking over in_value).
    virtual void SetField(int16_t in_field, AttributeData* in_value);
    virtual AttributeData* GetField(int16_t in_field) const;
    virtual const std::map<int16_t, int32_t>& GetCustomFields() const;

    int32_t GetTDWType() const { return m_tdwType; }
    int32_t GetNumPrecRadix() const { return m_numPrecRadix; }
    int64_t GetLength() const { return m_length; }
    int32_t GetIntervalPrecision() const { return m_intervalPrecision; }
    int32_t GetEncoding() const { return m_encoding; }
    bool IsApproximateNumericType() const { return m_isApproximateNumeric; }
    bool IsBinaryType() const { return m_isBinary; }
    bool IsCharacterType() const { return m_isCharacter; }
    bool IsDateTimeType() const { return m_isDateTime; }
    bool IsExactNumericType() const { return m_isExactNumeric; }
    bool IsIntegerType() const { return m_isInteger; }
    bool IsIntervalType() const { return m_isInterval; }
    bool IsLongType() const { return m_isLongType; }
    bool HasFractionalSeconds() const { return m_hasFractionalSeconds; }
    bool IsWideCharacterType() const { return m_isWideCharacter; }
    // True for narrow or wide text; unlike the other flag getters, it reads two fields.
    bool IsAnyCharacterType() const { return m_isCharacter || m_isWideCharacter; }
    void ClearCategoryFlags();

    // The fields are public and independent of one another, so a caller may set them directly;
    // nothing in this class keeps the category flags consistent with m_tdwType.
    int32_t m_tdwType = TDW_C_NOTYPE;
    int32_t m_numPrecRadix = 0;
    int64_t m_length = 0;
    int32_t m_intervalPrecision = 0;
    // Starts as ENC_INVALID; nothing in this class sets it, so it stays invalid until something
    // writes the field.
    int32_t m_encoding = ENC_INVALID;
    bool m_isApproximateNumeric = false;
    bool m_isBinary = false;
    bool m_isCharacter = false;
    bool m_isDateTime = false;
    bool m_isExactNumeric = false;
    bool m_isInteger = false;
    bool m_isInterval = false;
    bool m_isLongType = false;
    bool m_hasFractionalSeconds = false;
    bool m_isWideCharacter = false;
};

class SqlTypeMetadata : public TypeMetadata
{
public:
    // The factory pointer is stored as given; the metadata never deletes it, so the factory must
    // outlive every metadata that keeps it.
    explicit SqlTypeMetadata(SqlTypeMetadataFactory* in_factory) : m_factory(in_factory) {}
    // A member-wise copy: the strings are duplicated, but the copy points at the same factory as
    // the original.
    SqlTypeMetadata(const SqlTypeMetadata&) = default;
    ~SqlTypeMetadata() override = default;

    void CheckValidity() const override;
    virtual int64_t GetColumnSize() const;
    // What SQLDescribeCol and SQLDescribeParam report of the type: ColumnSize (the binary digits
    // of an approximate number, the column size of the rest) and DecimalDigits (the seconds'
    // fraction digits of a time, timestamp or interval, the scale of the rest).
    int64_t GetDescribedColumnSize() const;
    int16_t GetDecimalDigits() const;
    virtual int64_t GetDisplaySize() const;
    virtual int32_t GetAlignment() const;
    // Virtual, so a derived metadata can check or widen a scale; the base only stores it, with no
    // range test.
    virtual void SetScale(int16_t in_scale) { m_scale = in_scale; }
    virtual void SetPrecision(int16_t in_precision);
    // The caller owns the returned object. A derived class that does not override Clone gets a
    // plain SqlTypeMetadata copy, which drops its own fields.
    virtual SqlTypeMetadata* Clone() const { return new SqlTypeMetadata(*this); }
    int64_t GetOctetLength() const;

    const IConversionSettings* GetTypeUtilities() const;
    SqlTypeMetadataFactory* GetFactory() const { return m_factory; }
    void SetUnsigned(bool in_isUnsigned);

    int16_t GetSqlType() const { return m_sqlType; }
    int16_t GetScale() const { return m_scale; }
    int16_t GetPrecision() const { return m_precision; }
    int16_t GetVerboseType() const { return m_verboseType; }
    int16_t GetDatetimeIntervalCode() const { return m_datetimeIntervalCode; }
    int16_t GetStandardLevel() const { return m_standardLevel; }
    int32_t GetBufferOwnership() const { return m_bufferOwnership; }
    bool IsUnsigned() const { return m_isUnsigned; }
    bool IsFixedPrecScale() const { return m_isFixedPrecScale; }
    bool IsCaseSensitive() const { return m_isCaseSensitive; }
    const corvo_wstring& GetTypeName() const { return m_typeName; }
    const corvo_wstring& GetLocalTypeName() const { return m_localTypeName; }
    const corvo_wstring& GetLiteralPrefix() const { return m_literalPrefix; }
    const corvo_wstring& GetLiteralSuffix() const { return m_literalSuffix; }
    void SetSqlType(int16_t in_type) { m_sqlType = in_type; }
    void SetVerboseType(int16_t in_type) { m_verboseType = in_type; }
    void SetDatetimeIntervalCode(int16_t in_code) { m_datetimeIntervalCode = in_code; }
    // Takes an int16_t, not a bool, and stores it unchanged, so any nonzero value counts.
    void SetNonStandard(int16_t in_value) { m_isNonStandard = in_value; }
    void SetDataSourceType(int16_t in_type) { m_dataSourceType = in_type; }
    void SetStandardLevel(int16_t in_level) { m_standardLevel = in_level; }
    void SetColumnSize(int64_t in_size) { m_columnSize = in_size; }
    void SetDisplaySize(int64_t in_size) { m_displaySize = in_size; }
    void SetBufferOwnership(int32_t in_ownership) { m_bufferOwnership = in_ownership; }
    void SetFixedPrecScale(bool in_value) { m_isFixedPrecScale = in_value; }
    void SetCaseSensitive(bool in_value) { m_isCaseSensitive = in_value; }
    void SetTypeName(const corvo_wstring& in_name) { m_typeName = in_name; }
    void SetLocalTypeName(const corvo_wstring& in_name) { m_localTypeName = in_name; }
    void SetLiteralPrefix(const corvo_wstring& in_text) { m_literalPrefix = in_text; }
    void SetLiteralSuffix(const corvo_wstring& in_text) { m_literalSuffix = in_text; }

    SqlTypeMetadataFactory* m_factory;
    int64_t m_columnSize = 0;
    int64_t m_displaySize = 0;
    int64_t m_octetLength = 0;
    int16_t m_dataSourceType = 0;
    int16_t m_sqlType = 0;
    int16_t m_isNonStandard = 0;
    int16_t m_verboseType = 0;
    // Starts at 1 rather than 0, unlike the other numeric fields.
    int16_t m_standardLevel = 1;
    int16_t m_datetimeIntervalCode = 0;
    int16_t m_scale = 0;
    int16_t m_precision = 0;
    corvo_wstring m_literalPrefix;
    corvo_wstring m_literalSuffix;
    corvo_wstring m_localTypeName;
    corvo_wstring m_typeName;
    // Matches the default of CreateNewSqlTypeMetadata's in_ownership, so metadata built without an
    // ownership argument agrees either way.
    int32_t m_bufferOwnership = TDW_BUFFER_OWNED;
    // No setter or getter is declared for this or the binary counterpart, so code that changes
    // them writes the public field.
    int32_t m_charTypeOctetLengthBehaviour = 1;
    int32_t m_binaryTypeOctetLengthBehaviour = 1;
    bool m_isFixedPrecScale = false;
    bool m_isUnsigned = false;
    bool m_isCaseSensitive = false;
    // Starts true; this class declares no accessor for it.
    bool m_isLengthKnown = true;
};

class SqlTypeMetadataFactory
{
public:
    explicit SqlTypeMetadataFactory(const SqlDataTypeUtilities* in_utilities);
    SqlTypeMetadataFactory(const SqlDataTypeUtilities* in_utilities, int32_t in_charEncoding, int32_t in_wcharEncoding);
    SqlTypeMetadataFactory(int32_t in_charEncoding, int32_t in_wcharEncoding);
    SqlTypeMetadataFactory();
    virtual ~SqlTypeMetadataFactory() = default;

    // Hooks for a derived factory; the base leaves every decision to the standard rules.
    virtual SqlTypeMetadata* CreateNewCustomSqlTypeMetadata(int16_t in_sqlType, bool in_isUnsigned,
                                                            int32_t in_ownership);
    virtual bool SetCustomTypeDefaults(int16_t in_sqlType, SqlTypeMetadata& io_metadata);
    virtual bool SetCustomUnsigned(SqlTypeMetadata& io_metadata, bool in_isUnsigned);
    virtual bool IsDefaultUnsigned(int16_t in_sqlType, const SqlTypeMetadata& in_metadata) const;

    int32_t GetCharEncoding() const { return m_charEncoding; }
    // Assigns only the factory's own field; metadata made earlier keeps its own m_encoding, so
    // only later metadata can see the change.
    void SetCharEncoding(int32_t in_encoding) { m_charEncoding = in_encoding; }
    int32_t GetWCharEncoding() const { return m_wcharEncoding; }
    void SetWCharEncoding(int32_t in_encoding) { m_wcharEncoding = in_encoding; }
    // Stores the pointer without taking ownership: the defaulted destructor deletes nothing, so
    // the settings object must outlive the factory's use of it.
    void SetTypeUtilities(const IConversionSettings* in_settings) { m_typeUtilities = in_settings; }
    // The SQL type utilities the factory asks; null falls back to the process-wide instance.
    const SqlDataTypeUtilities* GetSqlDataTypeUtilities() const { return m_sqlDataTypeUtilities; }
    void SetSqlDataTypeUtilities(const SqlDataTypeUtilities* in_utilities) { m_sqlDataTypeUtilities = in_utilities; }
    const IConversionSettings* GetTypeUtilities() const { return m_typeUtilities; }

    // Returns a raw pointer that the caller owns; the defaults give a signed, owned-buffer type.
    SqlTypeMetadata* CreateNewSqlTypeMetadata(int16_t in_sqlType, bool in_isUnsigned = false,
                                              int32_t in_ownership = TDW_BUFFER_OWNED);
    void SetupStandardMetadata(SqlTypeMetadata& io_metadata, int16_t in_sqlType, bool in_isUnsigned,
                               int32_t in_ownership);
    void SetStandardTypeDefaults(int16_t in_sqlType, SqlTypeMetadata& io_metadata);
    void ApplyTypeDefaults(int16_t in_sqlType, SqlTypeMetadata& io_metadata);
    void UpdateSignedness(SqlTypeMetadata& io_metadata, bool in_isUnsigned);
    void ApplySignedness(SqlTypeMetadata& io_metadata, bool in_isUnsigned);

private:
    // Returns a reference rather than a pointer, so a caller always gets an object to ask, even
    // when m_sqlDataTypeUtilities is null.
    const SqlDataTypeUtilities& GetUtilities() const;

    // Not owned, like m_typeUtilities; the factory only reads through it.
    const SqlDataTypeUtilities* m_sqlDataTypeUtilities;
    int32_t m_charEncoding;
    int32_t m_wcharEncoding;
    // Null until SetTypeUtilities is called; a functor context built from a factory without
    // settings then carries a null settings pointer.
    const IConversionSettings* m_typeUtilities = nullptr;
};
} // namespace Corvo::Support
