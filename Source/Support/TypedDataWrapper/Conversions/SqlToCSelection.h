// The functor of each supported (SQL type, C type) pair, chosen at compile time from the source and
// target families, and the create function that the pair's table cell holds.
#pragma once

#include <memory>
#include <type_traits>

#include "TypedDataWrapper/ConversionFunctors/BinaryFunctors.h"
#include "TypedDataWrapper/ConversionFunctors/CharFunctors.h"
#include "TypedDataWrapper/ConversionFunctors/DateTimeFunctors.h"
#include "TypedDataWrapper/ConversionFunctors/IntervalFunctors.h"
#include "TypedDataWrapper/ConversionFunctors/NumericFunctors.h"
#include "TypedDataWrapper/Conversions/SqlToCTable.h"
#include "TypedDataWrapper/SqlConverterFactory.h"

namespace Corvo::Support::SqlToCPairs {
using namespace Conv;

// Returns the type wrapped as a value so a constexpr function can hand back a type; FunctorOf
// recovers it with decltype, and Is<void>() marks "no functor".
template <typename F>
constexpr auto Is()
{
    return std::type_identity<F>{};
}

// Sources that are numbers: BIT, NUMERIC/DECIMAL, the integers, REAL/FLOAT/DOUBLE.
template <int32_t S, int32_t C>
constexpr auto SelectNumber()
{
    using From = SourceValue<S>;
    // Selects the wide-text variant of each text functor for a WCHAR target.
    constexpr bool WIDE = C == TDW_C_WCHAR;
    if constexpr (C == TDW_C_CHAR || C == TDW_C_WCHAR)
    {
        // BIT is tested first, so it takes its own text functor whatever the exact, approximate
        // and integer tests would say of it; whatever number source is left after exact and
        // approximate takes the integer text functor.
        if constexpr (S == TDW_SQL_BIT)
            return Is<BitToTextFunctor<WIDE>>();
        else if constexpr (IsExactSql(S))
            return Is<ExactToTextFunctor<WIDE>>();
        else if constexpr (IsApproxSql(S))
            return Is<ApproxToTextFunctor<From, WIDE>>();
        else
            return Is<IntegerToTextFunctor<From, WIDE>>();
    }
    else if constexpr (C == TDW_C_BINARY)
        return Is<ImageToBinaryFunctor<From>>();
    else if constexpr (IsIntervalTarget(C))
    {
        // A single-field interval target is reached from the number; a multi-field one still has a
        // filled cell, holding MultiFieldIntervalRejectFunctor.
        if constexpr (IsSingleFieldInterval(KindOfCInterval(C)))
            return Is<NumberToSingleIntervalFunctor<From>>();
        else
            return Is<MultiFieldIntervalRejectFunctor>();
    }
    else if constexpr (IsExactSql(S))
        return Is<ExactToNumberFunctor<TargetValue<C>, C == TDW_C_BIT>>();
    else if constexpr (C == TDW_C_NUMERIC)
        return Is<NumberToNumericFunctor<From, S == TDW_SQL_BIT>>();
    else
        return Is<NumberToNumberFunctor<From, TargetValue<C>, C == TDW_C_BIT>>();
}

// Dispatches on the source family, then the target. Unsupported pairs give void, and so do
// character sources into CHAR or WCHAR, whose converter CreateCharToChar builds at run time.
template <int32_t S, int32_t C>
constexpr auto Select()
{
    // Tested before any family branch, so the later branches only ever see pairs whose bit is set
    // in TargetsOf.
    if constexpr (!Supported(S, C))
        return Is<void>();
    else if constexpr (IsCharacterSql(S))
    {
        // Returning void here is allowed only because CreateFunctionOf sends these pairs to
        // CreateCharToChar before its static_assert.
        if constexpr (C == TDW_C_CHAR || C == TDW_C_WCHAR)
            return Is<void>(); // chosen by the encodings when the converter is made
        else if constexpr (C == TDW_C_BINARY)
            return Is<BytesToBinaryFunctor>();
        else
            return Is<CharToValueFunctor<IsWideSql(S), C>>();
    }
    else if constexpr (IsBinarySql(S))
    {
        // Binary sources reach only CHAR, WCHAR and BINARY, so anything that is not BINARY is a
        // text target and gets hex.
        if constexpr (C == TDW_C_BINARY)
            return Is<BytesToBinaryFunctor>();
        else
            return Is<BinaryToHexFunctor<C == TDW_C_WCHAR>>();
    }
    else if constexpr (S == TDW_SQL_BIT || (S >= TDW_SQL_NUMERIC && S <= TDW_SQL_DOUBLE))
        return SelectNumber<S, C>();
    else if constexpr (S == TDW_SQL_GUID)
    {
        // GUID reaches text, BINARY and GUID, so the last branch covers CHAR and WCHAR.
        if constexpr (C == TDW_C_GUID)
            return Is<GuidToGuidFunctor>();
        else if constexpr (C == TDW_C_BINARY)
            return Is<ImageToBinaryFunctor<TDWGuid>>();
        else
            return Is<GuidToTextFunctor<C == TDW_C_WCHAR>>();
    }
    else if constexpr (S >= TDW_SQL_TYPE_DATE && S <= TDW_SQL_TYPE_TIMESTAMP)
    {
        // After BINARY and text, a date or time source can only reach the DATE, TIME and TIMESTAMP
        // structs allowed by its mask.
        if constexpr (C == TDW_C_BINARY)
            return Is<ImageToBinaryFunctor<SourceValue<S>>>();
        else if constexpr (C == TDW_C_CHAR || C == TDW_C_WCHAR)
            return Is<DateTimeToTextFunctor<S, C == TDW_C_WCHAR>>();
        else
            return Is<DateTimeToStructFunctor<S, C>>();
    }
    else if constexpr (IsIntervalSql(S))
    {
        // Interval targets are tested before NUMERIC, and the last branch takes the integer
        // targets. Only single-field sources have these in their masks.
        if constexpr (C == TDW_C_BINARY)
            return Is<IntervalImageToBinaryFunctor>();
        else if constexpr (C == TDW_C_CHAR || C == TDW_C_WCHAR)
            return Is<IntervalToTextFunctor<C == TDW_C_WCHAR>>();
        else if constexpr (IsIntervalTarget(C))
            return Is<IntervalToIntervalFunctor>();
        else if constexpr (C == TDW_C_NUMERIC)
            return Is<IntervalToNumericFunctor>();
        else
            return Is<IntervalToIntegerFunctor<TargetValue<C>>>();
    }
    else
        return Is<void>();
}

// The functor type of a pair, void when Select gives none.
template <int32_t S, int32_t C>
using FunctorOf = typename decltype(Select<S, C>())::type;

// What a create function hands the functor: the settings of the registry when it has any,
// else those of the factory that made the source metadata.
inline SqlToCFunctorContext MakeContext(const SqlTypeMetadata& in_source, const SqlCTypeMetadata& in_target,
                                        const IConversionSettings* in_settings, int32_t in_sourceCode,
                                        int32_t in_targetCode)
{
    // Registry settings win; without them the source metadata's type utilities serve as settings.
    return SqlToCFunctorContext{in_source, in_target, in_settings ? in_settings : in_source.GetTypeUtilities(),
                                in_sourceCode, in_targetCode};
}

// Builds the row-by-row converter from the pair's functor, the context and the target's fixed
// size.
template <int32_t S, int32_t C>
std::unique_ptr<ISqlToCConverter> Create(const SqlTypeMetadata& in_source, const SqlCTypeMetadata& in_target,
                                         const IConversionSettings* in_settings)
{
    // CHAR, WCHAR and BINARY are the only targets whose length comes from the binding.
    constexpr bool VARIABLE = C == TDW_C_CHAR || C == TDW_C_WCHAR || C == TDW_C_BINARY;
    // Variable-length targets have no value type to measure.
    constexpr int64_t FIXED = [] {
        // Inside if constexpr, the discarded branch never names TargetValue<C>, so variable
        // targets need no value type.
        if constexpr (VARIABLE)
            return int64_t{0};
        else
            return static_cast<int64_t>(sizeof(TargetValue<C>));
    }();
    return std::make_unique<QadSqlToCConverter<FunctorOf<S, C>>>(MakeContext(in_source, in_target, in_settings, S, C),
                                                                 FIXED);
}

// Character to character: a plain copy of the code-unit width when the encodings agree, else a
// transcoder.
std::unique_ptr<ISqlToCConverter> CreateCharToChar(const SqlTypeMetadata& in_source, const SqlCTypeMetadata& in_target,
                                                   const IConversionSettings* in_settings);

// Gives the function pointer stored in the pair's cell, null for a pair the mask leaves out.
template <int32_t S, int32_t C>
constexpr SqlToCConverterFactoryFn CreateFunctionOf()
{
    // Character into CHAR or WCHAR goes to one shared run-time builder, because the functor
    // depends on the encodings.
    if constexpr (!Supported(S, C))
        return nullptr;
    else if constexpr (IsCharacterSql(S) && (C == TDW_C_CHAR || C == TDW_C_WCHAR))
        return &CreateCharToChar;
    else
    {
        // Turns a supported pair that Select does not cover into a compile error rather than an
        // empty cell.
        static_assert(!std::is_void_v<FunctorOf<S, C>>, "every supported pair has a functor");
        return &Create<S, C>;
    }
}

// A comma fold assigns every column C of row S in a single expression.
template <int32_t S, int32_t... C>
void FillRow(SqlConverterFactory::Table<SqlToCConverterFactoryFn>& io_table, std::integer_sequence<int32_t, C...>)
{
    ((io_table[SqlConverterFactory::Cell(S, C)] = CreateFunctionOf<S, C>()), ...);
}

// Writes columns 0 to TDW_C_GUID only. ALL ends at TDW_C_GUID, so no supported pair lies beyond
// it, and cells past it are not written here.
template <int32_t... S>
void FillRows(SqlConverterFactory::Table<SqlToCConverterFactoryFn>& io_table, std::integer_sequence<int32_t, S...>)
{
    (FillRow<S>(io_table, std::make_integer_sequence<int32_t, TDW_C_GUID + 1>()), ...);
}

// Rows of one source family, filled in files of their own so they compile side by side.
template <int32_t FIRST, int32_t LAST>
void FillRange(SqlConverterFactory::Table<SqlToCConverterFactoryFn>& io_table)
{
    // Turns 0..N-1 into the codes FIRST..LAST. LAST below FIRST asks for a negative-size sequence
    // and fails to compile.
    [&]<int32_t... I>(std::integer_sequence<int32_t, I...>)
    {
        FillRows(io_table, std::integer_sequence<int32_t, (FIRST + I)...>());
    }
    (std::make_integer_sequence<int32_t, LAST - FIRST + 1>());
}

void FillCharacterRows(SqlConverterFactory::Table<SqlToCConverterFactoryFn>& io_table);
void FillNumberRows(SqlConverterFactory::Table<SqlToCConverterFactoryFn>& io_table);
void FillDateTimeBinaryGuidRows(SqlConverterFactory::Table<SqlToCConverterFactoryFn>& io_table);
void FillIntervalRows(SqlConverterFactory::Table<SqlToCConverterFactoryFn>& io_table);
} // namespace Corvo::Support::SqlToCPairs
