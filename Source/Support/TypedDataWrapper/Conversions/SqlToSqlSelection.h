// The converter of each supported (SQL type, SQL type) pair, chosen at compile time from the source
// and target families, and the create function that the pair's table cell holds.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

#include "TypedDataWrapper/Conversions/SqlToSqlConverters.h"

namespace Corvo::Support::SqlToSqlPairs {
template <typename F>
constexpr auto Is()
{
    return std::type_identity<F>{};
}

constexpr bool IsText(int32_t in_code)
{
    return Conv::IsCharacterSql(in_code);
}
constexpr bool IsNumber(int32_t in_code)
{
    return TDW_SQL_BIT == in_code || (in_code >= TDW_SQL_NUMERIC && in_code <= TDW_SQL_DOUBLE);
}
constexpr bool IsDateTime(int32_t in_code)
{
    return in_code >= TDW_SQL_TYPE_DATE && in_code <= TDW_SQL_TYPE_TIMESTAMP;
}

// Numbers: a plain copy between codes of one value type (FLOAT and DOUBLE are one); NUMERIC and
// DECIMAL always rescale to the target.
template <int32_t S, int32_t T>
constexpr auto SelectNumber()
{
    if constexpr (Conv::IsIntervalSql(T))
        return Is<NumToIntervalCvt<S, T>>();
    else if constexpr (!Conv::IsExactSql(S) && ValueKind(S) == ValueKind(T) && (S == T || Conv::IsApproxSql(S)))
        return Is<FixedIdentityCvt<Conv::SourceValue<S>>>();
    else
        return Is<NumToNumCvt<S, T>>();
}

template <int32_t S, int32_t T>
constexpr auto Select()
{
    if constexpr (!Supported(S, T))
        return Is<void>();
    else if constexpr (IsText(S))
    {
        if constexpr (IsText(T))
            return Is<void>(); // chosen by the encodings when the converter is made
        else
            return Is<CharToValueCvt<T>>();
    }
    else if constexpr (Conv::IsBinarySql(S))
    {
        if constexpr (IsText(T))
            return Is<BinaryCvt>();
        else
            return Is<VarLenIdentityCvt>();
    }
    else if constexpr (IsText(T))
    {
        if constexpr (IsNumber(S))
            return Is<NumToCharCvt<S>>();
        else if constexpr (IsDateTime(S))
            return Is<DateTimeToCharCvt<S>>();
        else if constexpr (Conv::IsIntervalSql(S))
            return Is<IntervalToCharCvt>();
        else
            return Is<GuidToCharCvt>();
    }
    else if constexpr (Conv::IsBinarySql(T))
        return Is<FixedToBinaryCvt<S>>();
    else if constexpr (IsNumber(S))
        return SelectNumber<S, T>();
    else if constexpr (Conv::IsIntervalSql(S))
    {
        if constexpr (Conv::IsIntervalSql(T))
            return Is<IntervalToIntervalCvt>();
        else
            return Is<IntervalToNumCvt<T>>();
    }
    else if constexpr (IsDateTime(S))
    {
        if constexpr (TDW_SQL_TYPE_DATE == S && TDW_SQL_TYPE_DATE == T)
            return Is<FixedIdentityCvt<TDWDate>>();
        else
            return Is<DateTimeCvt<S, T>>();
    }
    else
        return Is<FixedIdentityCvt<TDWGuid>>();
}

template <int32_t S, int32_t T>
using CvtOf = typename decltype(Select<S, T>())::type;

// The families with text settings read them when they are made: from the registry's settings, else
// from those of the factory that made the source metadata; without either, the defaults.
template <typename F>
F MakeCvt(const IConversionSettings* in_settings)
{
    if constexpr (std::is_constructible_v<F, const IConversionSettings*>)
        return F(in_settings);
    else
        return F();
}

inline const IConversionSettings* SettingsFor(const SqlTypeMetadata& in_source, const IConversionSettings* in_settings)
{
    return in_settings ? in_settings : in_source.GetTypeUtilities();
}

template <int32_t S, int32_t T>
std::unique_ptr<ISqlToSqlConverter> Create(const SqlTypeMetadata& in_source, const SqlTypeMetadata&,
                                           const IConversionSettings* in_settings)
{
    using F = CvtOf<S, T>;
    return std::make_unique<QadSqlToSqlConverter<F>>(S, T, MakeCvt<F>(SettingsFor(in_source, in_settings)));
}

// Character to character: the bytes unchanged when the encodings agree, else a transcoder.
std::unique_ptr<ISqlToSqlConverter> CreateCharToChar(const SqlTypeMetadata& in_source, const SqlTypeMetadata& in_target,
                                                     const IConversionSettings* in_settings);

// The create function a cell holds: none for a pair that does not convert, the choice by encodings
// for two character types, else the pair's own.
template <int32_t S, int32_t T>
constexpr SqlToSqlConverterFactoryFn CREATE_FUNCTION = [] {
    if constexpr (!Supported(S, T))
        return SqlToSqlConverterFactoryFn{};
    else if constexpr (IsText(S) && IsText(T))
        return &CreateCharToChar;
    else
        return &Create<S, T>;
}();

// The cells of the source codes FIRST to LAST, every target in turn: files of their own fill the
// rows of one source family each, so they compile side by side.
template <int32_t FIRST, int32_t LAST>
void FillRange(SqlConverterFactory::Table<SqlToSqlConverterFactoryFn>& io_table)
{
    constexpr int32_t TARGETS = TDW_SQL_GUID - FIRST_CODE + 1;
    [&]<int32_t... PAIR>(std::integer_sequence<int32_t, PAIR...>)
    {
        ((io_table[SqlConverterFactory::Cell(FIRST + PAIR / TARGETS, FIRST_CODE + PAIR % TARGETS)] =
              CREATE_FUNCTION<FIRST + PAIR / TARGETS, FIRST_CODE + PAIR % TARGETS>),
         ...);
    }
    (std::make_integer_sequence<int32_t, (LAST - FIRST + 1) * TARGETS>());
}

void FillCharacterRows(SqlConverterFactory::Table<SqlToSqlConverterFactoryFn>& io_table);
void FillNumberRows(SqlConverterFactory::Table<SqlToSqlConverterFactoryFn>& io_table);
void FillDateTimeGuidRows(SqlConverterFactory::Table<SqlToSqlConverterFactoryFn>& io_table);
void FillIntervalRows(SqlConverterFactory::Table<SqlToSqlConverterFactoryFn>& io_table);
} // namespace Corvo::Support::SqlToSqlPairs
