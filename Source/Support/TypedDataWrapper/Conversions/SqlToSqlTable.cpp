#include "TypedDataWrapper/Conversions/SqlToSqlSelection.h"

namespace Corvo::Support {
namespace SqlToSqlPairs {
std::unique_ptr<ISqlToSqlConverter> CreateCharToChar(const SqlTypeMetadata& in_source, const SqlTypeMetadata& in_target,
                                                     const IConversionSettings*)
{
    // Decided once, when the converter is made: a later change of the metadata does not change it.
    const int32_t source = in_source.GetTDWType();
    const int32_t target = in_target.GetTDWType();
    if (EncodingOf(in_source) == EncodingOf(in_target))
        return std::make_unique<QadSqlToSqlConverter<VarLenIdentityCvt>>(source, target, VarLenIdentityCvt());
    return std::make_unique<QadSqlToSqlConverter<CharToCharCvt>>(source, target, CharToCharCvt());
}
} // namespace SqlToSqlPairs

void SqlConverterFactory::InitSqlToSqlTable(Table<SqlToSqlConverterFactoryFn>& io_table)
{
    SqlToSqlPairs::FillCharacterRows(io_table);
    SqlToSqlPairs::FillNumberRows(io_table);
    SqlToSqlPairs::FillDateTimeGuidRows(io_table);
    SqlToSqlPairs::FillIntervalRows(io_table);
}
} // namespace Corvo::Support
