// The functor of each supported (C type, SQL type) pair, chosen at compile time from the source
// and target families, and the create function that the pair's table cell holds.
#pragma once

#include <memory>
#include <type_traits>

#include "TypedDataWrapper/ConversionFunctors/CToSqlFamilies.h"
#include "TypedDataWrapper/Conversions/CToSqlTable.h"

namespace Corvo::Support::CToSqlPairs {
using namespace Conv;

template <typename F>
constexpr auto Is()
{
    return std::type_identity<F>{};
}

template <int32_t C, int32_t S>
constexpr auto Select()
{
    if constexpr (!Supported(C, S) || IsCharacterPair(C, S))
        return Is<void>(); // the character pairs are chosen by the encodings when the converter is made
    else if constexpr (C == TDW_C_CHAR || C == TDW_C_WCHAR)
        return Is<TextSourceFunctor<C == TDW_C_WCHAR, S>>();
    else if constexpr (C == TDW_C_BINARY)
        return Is<BinarySourceFunctor<S>>();
    else if constexpr (C == TDW_C_BIT || (C >= TDW_C_NUMERIC && C <= TDW_C_DOUBLE))
        return Is<NumberSourceFunctor<C, S>>();
    else if constexpr (C >= TDW_C_TYPE_DATE && C <= TDW_C_TYPE_TIMESTAMP)
        return Is<DateTimeSourceFunctor<C, S>>();
    else if constexpr (C >= TDW_C_INTERVAL_DAY && C <= TDW_C_INTERVAL_YEAR_TO_MONTH)
        return Is<IntervalSourceFunctor<C, S>>();
    else if constexpr (C == TDW_C_GUID)
        return Is<GuidSourceFunctor<S>>();
    else
        return Is<void>();
}

template <int32_t C, int32_t S>
using FunctorOf = typename decltype(Select<C, S>())::type;

template <int32_t C, int32_t S>
std::unique_ptr<ICToSqlConverter> Create(const SqlCTypeMetadata& in_source, const SqlTypeMetadata& in_target,
                                         const IConversionSettings* in_settings)
{
    return std::make_unique<QadCToSqlConverter<FunctorOf<C, S>>>(
        CToSqlFunctorContext{in_source, in_target, in_settings, C, S});
}

// Character to character: a plain copy of the code-unit width when the encodings agree, else a
// transcoder.
std::unique_ptr<ICToSqlConverter> CreateCToSqlCharConverter(const SqlCTypeMetadata& in_source,
                                                            const SqlTypeMetadata& in_target,
                                                            const IConversionSettings* in_settings);

template <int32_t C, int32_t S>
constexpr CToSqlConverterFactoryFn CreateFunctionOf()
{
    if constexpr (!Supported(C, S))
        return nullptr;
    else if constexpr (IsCharacterPair(C, S))
        return &CreateCToSqlCharConverter;
    else
    {
        static_assert(!std::is_void_v<FunctorOf<C, S>>, "every supported pair has a functor");
        return &Create<C, S>;
    }
}

template <int32_t C, int32_t... S>
void FillRow(SqlConverterFactory::Table<CToSqlConverterFactoryFn>& io_table, std::integer_sequence<int32_t, S...>)
{
    ((io_table[SqlConverterFactory::Cell(C, TDW_SQL_CHAR + S)] = CreateFunctionOf<C, TDW_SQL_CHAR + S>()), ...);
}

// The rows of the C codes FIRST to LAST, in files of their own so they compile side by side.
template <int32_t FIRST, int32_t LAST>
void FillRange(SqlConverterFactory::Table<CToSqlConverterFactoryFn>& io_table)
{
    [&]<int32_t... I>(std::integer_sequence<int32_t, I...>)
    {
        (FillRow<FIRST + I>(io_table, std::make_integer_sequence<int32_t, TDW_SQL_GUID - TDW_SQL_CHAR + 1>()), ...);
    }
    (std::make_integer_sequence<int32_t, LAST - FIRST + 1>());
}

void FillTextAndBinaryRows(SqlConverterFactory::Table<CToSqlConverterFactoryFn>& io_table);
void FillNumberRows(SqlConverterFactory::Table<CToSqlConverterFactoryFn>& io_table);
void FillDateTimeIntervalGuidRows(SqlConverterFactory::Table<CToSqlConverterFactoryFn>& io_table);
} // namespace Corvo::Support::CToSqlPairs
