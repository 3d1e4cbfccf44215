// Bulk SQL-to-C converters for a connection: two range factories (SQL types 39 to 60 and 61 to 80),
// each with a table of builders filled once when it is made, and the combined factory each
// connection keeps, which sends a request to the range of its SQL type.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/SqlToCBulkBuilders.h"

namespace Corvo::DSI {
class IConnection;

class IDSISqlToCBulkConverterFactory
{
public:
    virtual ~IDSISqlToCBulkConverterFactory() = default;
    // A new converter for the pair, or none when the pair has no bulk converter. SQL_C_DEFAULT is
    // first resolved to the source's default C type and its standard metadata, as the single-value
    // registry does.
    virtual std::unique_ptr<Support::ISqlToCBulkConverter> Create(const Support::SqlTypeMetadata& in_sqlMeta,
                                                                  const Support::SqlCTypeMetadata& in_cMeta,
                                                                  IDiagnosticSink* in_warningListener) = 0;
};

namespace Impl {
// The builder of every pair, as the Support library's bulk table holds it.
struct DefaultSqlToCBulkBuilderFuncGenerator
{
    static Support::SqlToCBulkBuilderFunc GetBuilderFunc(int32_t in_sqlType, int32_t in_cType)
    {
        return Support::GetSqlToCBulkBuilder(in_sqlType, in_cType);
    }
};

// What a request needs of the connection: its conversion settings and its C default types.
const Support::IConversionSettings* GetConversionSettings(IConnection* in_connection);
int32_t ResolveDefaultCType(IConnection* in_connection, int32_t in_sqlType);
} // namespace Impl

template <typename Generator, int32_t StartSqlType, int32_t EndSqlType>
class DSISqlToCBulkConverterFactoryForSqlRange final : public IDSISqlToCBulkConverterFactory
{
public:
    static constexpr int32_t ROWS = EndSqlType - StartSqlType + 1;
    static constexpr int32_t COLUMNS = 81;
    static_assert(ROWS > 0);

    explicit DSISqlToCBulkConverterFactoryForSqlRange(IConnection* in_connection) : m_connection(in_connection)
    {
        FillBuilderTable(m_builderTable);
    }

    // Columns 0 to TDW_C_CUSTOM of every row; the rest stay empty.
    static void FillBuilderTable(std::array<Support::SqlToCBulkBuilderFunc, ROWS * COLUMNS>& out_table)
    {
        out_table.fill(nullptr);
        for (int32_t row = 0; row < ROWS; ++row)
        {
            for (int32_t c = 0; c <= Support::TDW_C_CUSTOM; ++c)
            {
                out_table[static_cast<std::size_t>(row * COLUMNS + c)] =
                    Generator::GetBuilderFunc(StartSqlType + row, c);
            }
        }
    }

    // A code outside the range or the table yields no converter (never an out-of-bounds read).
    std::unique_ptr<Support::ISqlToCBulkConverter> Create(const Support::SqlTypeMetadata& in_sqlMeta,
                                                          const Support::SqlCTypeMetadata& in_cMeta,
                                                          IDiagnosticSink*) override
    {
        const int32_t sourceType = in_sqlMeta.GetTDWType();
        int32_t cType = in_cMeta.GetTDWType();
        if ((sourceType < StartSqlType) || (sourceType > EndSqlType))
        {
            return nullptr;
        }
        if (Support::TDW_C_DEFAULT == cType)
        {
            cType = Impl::ResolveDefaultCType(m_connection, sourceType);
        }
        if ((cType < 0) || (cType >= COLUMNS))
        {
            return nullptr;
        }
        const Support::SqlToCBulkBuilderFunc builder =
            m_builderTable[static_cast<std::size_t>((sourceType - StartSqlType) * COLUMNS + cType)];
        if (nullptr == builder)
        {
            return nullptr;
        }
        if (Support::TDW_C_DEFAULT == in_cMeta.GetTDWType())
        {
            return builder(in_sqlMeta, *Support::SqlConverterFactory::MakeResolvedTarget(in_cMeta, cType),
                           Impl::GetConversionSettings(m_connection));
        }
        return builder(in_sqlMeta, in_cMeta, Impl::GetConversionSettings(m_connection));
    }

    Support::SqlToCBulkBuilderFunc GetBuilder(int32_t in_sqlType, int32_t in_cType) const
    {
        if ((in_sqlType < StartSqlType) || (in_sqlType > EndSqlType) || (in_cType < 0) || (in_cType >= COLUMNS))
        {
            return nullptr;
        }
        return m_builderTable[static_cast<std::size_t>((in_sqlType - StartSqlType) * COLUMNS + in_cType)];
    }

private:
    IConnection* m_connection;
    std::array<Support::SqlToCBulkBuilderFunc, ROWS * COLUMNS> m_builderTable{};
};

using DSISqlToCBulkRangeFactoryA =
    DSISqlToCBulkConverterFactoryForSqlRange<Impl::DefaultSqlToCBulkBuilderFuncGenerator, 39, 60>;
using DSISqlToCBulkRangeFactoryB =
    DSISqlToCBulkConverterFactoryForSqlRange<Impl::DefaultSqlToCBulkBuilderFuncGenerator, 61, 80>;

// The one factory of a connection: SQL types up to 60 go to the first range, the others to the
// second.
class DSISqlToCBulkConverterFactory : public IDSISqlToCBulkConverterFactory
{
public:
    explicit DSISqlToCBulkConverterFactory(IConnection* in_connection);
    ~DSISqlToCBulkConverterFactory() override;
    IConnection* GetConnection() const { return m_connection; }

    std::unique_ptr<Support::ISqlToCBulkConverter> Create(const Support::SqlTypeMetadata& in_sqlMeta,
                                                          const Support::SqlCTypeMetadata& in_cMeta,
                                                          IDiagnosticSink* in_warningListener) override;

private:
    IConnection* m_connection;
    std::unique_ptr<IDSISqlToCBulkConverterFactory> m_lowRange;
    std::unique_ptr<IDSISqlToCBulkConverterFactory> m_highRange;
};
} // namespace Corvo::DSI
