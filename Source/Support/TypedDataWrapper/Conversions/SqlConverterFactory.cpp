/*
 * Holds three tables of create functions, SQL to C, SQL to SQL and C to SQL, each indexed by a
 * pair of type codes and filled once in the constructor. Each CreateNew method first offers the
 * pair to a custom hook, which returns nothing here. It then reads its table cell and throws
 * UnsupportedPairException when the cell is empty or a code is out of range. For SQL to C and C to
 * SQL, a TDW_C_DEFAULT C type is first replaced by the default C type of the SQL side. SQL to C
 * additionally builds standard metadata for that resolved type.
 */
#include "TypedDataWrapper/SqlConverterFactory.h"

#include <vector>

#include "EncodingInfo.h"
#include "SupportException.h"
#include "TypedDataWrapper/ConversionFunctors/CharFunctors.h"
#include "TypedDataWrapper/Conversions/SqlToCTable.h"
#include "TypedDataWrapper/TypeConversionInfo.h"

namespace Corvo::Support {
namespace SqlToCPairs {
void FillCharacterRows(SqlConverterFactory::Table<SqlToCConverterFactoryFn>& io_table);
void FillNumberRows(SqlConverterFactory::Table<SqlToCConverterFactoryFn>& io_table);
void FillDateTimeBinaryGuidRows(SqlConverterFactory::Table<SqlToCConverterFactoryFn>& io_table);
void FillIntervalRows(SqlConverterFactory::Table<SqlToCConverterFactoryFn>& io_table);

// SQL-to-C counterpart of the C-to-SQL character creator. Mismatched or invalid encodings
// transcode; otherwise code units are copied by width, using 4 bytes for any width other than 1 or
// 2.
std::unique_ptr<ISqlToCConverter> CreateCharToChar(const SqlTypeMetadata& in_source, const SqlCTypeMetadata& in_target,
                                                   const IConversionSettings* in_settings)
{
    // The encodings decide, not the type codes: equal ones copy code units of their width.
    const SqlToCFunctorContext context{in_source, in_target, in_settings};
    const auto encoding = static_cast<EncodingType>(in_target.GetEncoding());
    if (in_source.GetEncoding() != in_target.GetEncoding() || ENC_INVALID == encoding)
        return std::make_unique<QadSqlToCConverter<Conv::CharToFromWCharCvtFunctor>>(context);
    switch (EncodingInfo::GetNumBytesInCodeUnit(encoding))
    {
        case 1:
            return std::make_unique<QadSqlToCConverter<Conv::CharToCharIdentEncCvtFunctor<1>>>(context);
        case 2:
            return std::make_unique<QadSqlToCConverter<Conv::CharToCharIdentEncCvtFunctor<2>>>(context);
        default:
            return std::make_unique<QadSqlToCConverter<Conv::CharToCharIdentEncCvtFunctor<4>>>(context);
    }
}
} // namespace SqlToCPairs

namespace {
// A pair without converter is the application's choice of types: 07006 (restricted data type
// attribute violation) as ODBC has it, whichever direction was asked.
class UnsupportedPairException final : public InvalidTypeConversionException
{
public:
    // Keeps the SupportError's row and column and fills its message key with in_parameters, but
    // reports under DIAG_RESTRICTED_DATA_TYPE_ATTR_VIOLATION.
    UnsupportedPairException(const SupportError& in_error, const std::vector<corvo_wstring>& in_parameters)
        : InvalidTypeConversionException(DIAG_RESTRICTED_DATA_TYPE_ATTR_VIOLATION,
                                         LocalizableDiagnostic(SUPPORT_ERROR, in_error.GetMessageKey(), in_parameters),
                                         in_error.GetRowNumber(), in_error.GetColumnNumber())
    {}
};

// Guards every table index, so negative codes and codes at or above TYPE_CODES never reach Cell.
bool InTable(int32_t in_code)
{
    return in_code >= 0 && in_code < SqlConverterFactory::TYPE_CODES;
}
} // namespace

SqlConverterFactory::SqlConverterFactory()
    : m_sqlToCTable(std::make_unique<Table<SqlToCConverterFactoryFn>>()),
      m_sqlToSqlTable(std::make_unique<Table<SqlToSqlConverterFactoryFn>>()),
      m_cToSqlTable(std::make_unique<Table<CToSqlConverterFactoryFn>>())
{
    // Cells start null so that any pair no fill function touches reads as unsupported. The Init
    // calls must come after this.
    m_sqlToCTable->fill(nullptr);
    m_sqlToSqlTable->fill(nullptr);
    m_cToSqlTable->fill(nullptr);
    InitSqlToCTable(*m_sqlToCTable);
    InitSqlToSqlTable(*m_sqlToSqlTable);
    InitCToSqlTable(*m_cToSqlTable);
}

SqlConverterFactory::~SqlConverterFactory() = default;

// Built on first call as a function-local static, whose initialisation C++ makes thread-safe, and
// kept until program exit.
SqlConverterFactory& SqlConverterFactory::GetDefault()
{
    static SqlConverterFactory s_default;
    return s_default;
}

void SqlConverterFactory::InitSqlToCTable(Table<SqlToCConverterFactoryFn>& io_table)
{
    SqlToCPairs::FillCharacterRows(io_table);
    SqlToCPairs::FillNumberRows(io_table);
    SqlToCPairs::FillDateTimeBinaryGuidRows(io_table);
    SqlToCPairs::FillIntervalRows(io_table);
}

// Every custom hook declines here, so each request falls through to the tables.
bool SqlConverterFactory::CanConvertCustomCToSql(int16_t, int32_t) const
{
    return false;
}

bool SqlConverterFactory::CanConvertSqlToCustomC(int32_t, int16_t) const
{
    return false;
}

std::unique_ptr<ISqlToCConverter> SqlConverterFactory::CreateCustomSqlToCConverter(SqlData&, SqlCData&,
                                                                                   DSI::IDiagnosticSink*)
{
    return nullptr;
}

std::unique_ptr<ICToSqlConverter> SqlConverterFactory::CreateCustomCToSqlConverter(SqlCData&, SqlData&,
                                                                                   DSI::IDiagnosticSink*)
{
    return nullptr;
}

std::unique_ptr<ISqlToSqlConverter> SqlConverterFactory::CreateCustomSqlToSqlConverter(SqlData&, SqlData&,
                                                                                       DSI::IDiagnosticSink*)
{
    return nullptr;
}

// Without a TypeConversionInfo of its own, the factory uses the shared default.
const TypeConversionInfo& SqlConverterFactory::GetTypeConversionInfo() const
{
    return m_typeConversionInfo ? *m_typeConversionInfo : TypeConversionInfo::GetDefault();
}

// Only TDW_C_DEFAULT is replaced, by the default C type the conversion info gives for the SQL
// type. Any other C code is returned unchanged.
int32_t SqlConverterFactory::ResolveCType(int32_t in_tdwSqlType, int32_t in_tdwCType) const
{
    return TDW_C_DEFAULT == in_tdwCType ? GetTypeConversionInfo().GetCDefaultType(in_tdwSqlType) : in_tdwCType;
}

std::unique_ptr<ISqlToCConverter> SqlConverterFactory::CreateNewSqlToCConverter(
    SqlData& in_source, SqlCData& in_target, DSI::IDiagnosticSink* in_warningListener)
{
    CORVO_ASSERT(in_warningListener);
    // A custom converter takes precedence over the table; the metadata is read only when the hook
    // returns null.
    if (auto custom = CreateCustomSqlToCConverter(in_source, in_target, in_warningListener))
        return custom;
    const SqlTypeMetadata* sourceMeta = in_source.GetMetadata();
    CORVO_ASSERT(sourceMeta);
    const SqlCTypeMetadata* targetMeta = in_target.GetMetadata();
    CORVO_ASSERT(targetMeta);
    return CreateSqlToCConverter(*sourceMeta, *targetMeta);
}

std::unique_ptr<ISqlToCConverter> SqlConverterFactory::CreateSqlToCConverter(const SqlTypeMetadata& in_source,
                                                                             const SqlCTypeMetadata& in_target) const
{
    const int32_t s = in_source.GetTDWType();
    const int32_t c = ResolveCType(s, in_target.GetTDWType());
    // HasSqlToC tests the bounds and the null cell, so the index is taken only for codes inside
    // the table.
    const SqlToCConverterFactoryFn create = HasSqlToC(s, c) ? (*m_sqlToCTable)[Cell(s, c)] : nullptr;
    // This throws, so create is non-null from here on.
    if (!create)
        ThrowUnsupportedConversionException(in_source, in_target);
    // An explicit C type uses the caller's metadata. TDW_C_DEFAULT gets temporary resolved
    // metadata that lives until the end of the return statement.
    if (TDW_C_DEFAULT != in_target.GetTDWType())
        return create(in_source, in_target, m_conversionSettings);
    return create(in_source, *MakeResolvedTarget(in_target, c), m_conversionSettings);
}

// Starts from the standard metadata of the resolved type in the target's encoding. It then
// overwrites the type code, the application's buffer length and, unless invalid, the encoding.
std::unique_ptr<SqlCTypeMetadata> SqlConverterFactory::MakeResolvedTarget(const SqlCTypeMetadata& in_target,
                                                                          int32_t in_resolvedCType)
{
    // SQL_C_DEFAULT metadata carries none of the resolved type's settings: the functor takes them
    // from the standard metadata of that type, with the application's buffer and encoding.
    SqlCTypeMetadataFactory standard(in_target.GetEncoding());
    std::unique_ptr<SqlCTypeMetadata> resolved(
        standard.CreateNewSqlCTypeMetadata(TypeConversionInfo::GetODBCTypeFromTDWType(in_resolvedCType)));
    resolved->m_tdwType = in_resolvedCType;
    resolved->m_bufferLength = in_target.m_bufferLength;
    if (ENC_INVALID != in_target.GetEncoding())
        resolved->m_encoding = in_target.GetEncoding();
    return resolved;
}

std::unique_ptr<ICToSqlConverter> SqlConverterFactory::CreateNewCToSqlConverter(
    SqlCData& in_source, SqlData& in_target, DSI::IDiagnosticSink* in_warningListener)
{
    CORVO_ASSERT(in_warningListener);
    if (auto custom = CreateCustomCToSqlConverter(in_source, in_target, in_warningListener))
        return custom;
    const SqlCTypeMetadata* sourceMeta = in_source.GetMetadata();
    CORVO_ASSERT(sourceMeta);
    const SqlTypeMetadata* targetMeta = in_target.GetMetadata();
    CORVO_ASSERT(targetMeta);
    const int32_t s = targetMeta->GetTDWType();
    // Here the C type is the source, resolved against the target SQL type, and the cell is indexed
    // C first. Unlike SQL to C, the source metadata is passed on unchanged even for TDW_C_DEFAULT.
    const int32_t c = ResolveCType(s, sourceMeta->GetTDWType());
    const CToSqlConverterFactoryFn create = HasCToSql(c, s) ? (*m_cToSqlTable)[Cell(c, s)] : nullptr;
    if (!create)
        ThrowUnsupportedConversionException(*sourceMeta, *targetMeta);
    return create(*sourceMeta, *targetMeta, m_conversionSettings);
}

std::unique_ptr<ISqlToSqlConverter> SqlConverterFactory::CreateNewSqlToSqlConverter(
    SqlData& in_source, SqlData& in_target, DSI::IDiagnosticSink* in_warningListener)
{
    CORVO_ASSERT(in_warningListener);
    if (auto custom = CreateCustomSqlToSqlConverter(in_source, in_target, in_warningListener))
        return custom;
    const SqlTypeMetadata* sourceMeta = in_source.GetMetadata();
    CORVO_ASSERT(sourceMeta);
    const SqlTypeMetadata* targetMeta = in_target.GetMetadata();
    CORVO_ASSERT(targetMeta);
    const int32_t s = sourceMeta->GetTDWType();
    const int32_t t = targetMeta->GetTDWType();
    // No default resolution here: both codes are used as they stand.
    const SqlToSqlConverterFactoryFn create = HasSqlToSql(s, t) ? (*m_sqlToSqlTable)[Cell(s, t)] : nullptr;
    if (!create)
        ThrowUnsupportedConversionException(*sourceMeta, *targetMeta);
    return create(*sourceMeta, *targetMeta, m_conversionSettings);
}

// The message names both types as the conversion info prints them, source first. CORVO_THROW
// raises the exception, so this method does not return normally.
void SqlConverterFactory::ThrowUnsupportedConversionException(const TypeMetadata& in_sourceType,
                                                              const TypeMetadata& in_targetType) const
{
    const TypeConversionInfo& info = GetTypeConversionInfo();
    std::vector<corvo_wstring> parameters{info.GetNameStringForTypeMetadata(&in_sourceType),
                                          info.GetNameStringForTypeMetadata(&in_targetType)};
    CORVO_THROW(UnsupportedPairException(SupportError(SI_ERR_DATA_CONV_ALG_NOT_SUPPORTED), parameters));
}

// The bounds tests come before the index and a null cell counts as absent, so any pair of codes
// can be probed.
bool SqlConverterFactory::HasSqlToC(int32_t in_tdwSqlType, int32_t in_tdwCType) const
{
    return InTable(in_tdwSqlType) && InTable(in_tdwCType) &&
           nullptr != (*m_sqlToCTable)[Cell(in_tdwSqlType, in_tdwCType)];
}

// The C code comes first, matching the cell layout of the C-to-SQL table.
bool SqlConverterFactory::HasCToSql(int32_t in_tdwCType, int32_t in_tdwSqlType) const
{
    return InTable(in_tdwSqlType) && InTable(in_tdwCType) &&
           nullptr != (*m_cToSqlTable)[Cell(in_tdwCType, in_tdwSqlType)];
}

bool SqlConverterFactory::HasSqlToSql(int32_t in_source, int32_t in_target) const
{
    return InTable(in_source) && InTable(in_target) && nullptr != (*m_sqlToSqlTable)[Cell(in_source, in_target)];
}
} // namespace Corvo::Support
