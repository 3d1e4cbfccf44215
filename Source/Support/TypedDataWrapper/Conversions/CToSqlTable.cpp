/*
 * Builds the C-to-SQL create table by running the three family fills. It also makes the converter
 * for character-to-character pairs, which the table routes here instead of to a per-pair functor.
 */
#include "TypedDataWrapper/Conversions/CToSqlSelection.h"

#include "EncodingInfo.h"

namespace Corvo::Support {
namespace CToSqlPairs {
std::unique_ptr<ICToSqlConverter> CreateCToSqlCharConverter(const SqlCTypeMetadata& in_source,
                                                            const SqlTypeMetadata& in_target,
                                                            const IConversionSettings* in_settings)
{
    // The encodings decide, not the type codes: equal ones copy code units of their width.
    const CToSqlFunctorContext context{in_source, in_target, in_settings, in_source.GetTDWType(),
                                       in_target.GetTDWType()};
    const auto encoding = static_cast<EncodingType>(in_target.GetEncoding());
    // Differing encodings, or an invalid target encoding, take the transcoding functor.
    if (in_source.GetEncoding() != in_target.GetEncoding() || ENC_INVALID == encoding)
        return std::make_unique<QadCToSqlConverter<CharDiffFunctor>>(context);
    switch (EncodingInfo::GetNumBytesInCodeUnit(encoding))
    {
        case 1:
            return std::make_unique<QadCToSqlConverter<CharIdentFunctor<1>>>(context);
        case 2:
            return std::make_unique<QadCToSqlConverter<CharIdentFunctor<2>>>(context);
        default:
            // Any code-unit width other than 1 or 2 is copied in 4-byte units.
            return std::make_unique<QadCToSqlConverter<CharIdentFunctor<4>>>(context);
    }
}
} // namespace CToSqlPairs

// Each FillRange writes every SQL column of its rows, storing nullptr where a pair is unsupported.
// The constructor's earlier null fill covers every other cell.
void SqlConverterFactory::InitCToSqlTable(Table<CToSqlConverterFactoryFn>& io_table)
{
    CToSqlPairs::FillTextAndBinaryRows(io_table);
    CToSqlPairs::FillNumberRows(io_table);
    CToSqlPairs::FillDateTimeIntervalGuidRows(io_table);
}
} // namespace Corvo::Support
