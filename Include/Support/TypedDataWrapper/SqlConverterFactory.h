// The converter registry: for each direction (SQL to C, C to SQL, SQL to SQL) a flat table of
// create functions indexed by the pair of TDW codes, source x 81 + target. An empty cell means the
// pair does not convert. A driver with types of its own derives and answers the custom hooks.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "IDiagnosticSink.h"
#include "TypedDataWrapper/SqlToCConverter.h"

namespace Corvo::Support {
class TypeConversionInfo;

// A C-to-SQL converter (parameters): writes the SQL value and returns what it has to report.
class ICToSqlConverter
{
public:
    virtual ~ICToSqlConverter() = default;
    virtual std::unique_ptr<ConversionResult> Convert(SqlCData& in_source, SqlData& io_target) = 0;
};

// A SQL-to-SQL converter (server values between SQL types).
class ISqlToSqlConverter
{
public:
    virtual ~ISqlToSqlConverter() = default;
    virtual std::unique_ptr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) = 0;
};

// Create functions: a new converter for exactly the cell's pair, built from the two metadata and
// the registry's settings (may be null).
using SqlToCConverterFactoryFn = std::unique_ptr<ISqlToCConverter> (*)(const SqlTypeMetadata&, const SqlCTypeMetadata&,
                                                                       const IConversionSettings*);
using CToSqlConverterFactoryFn = std::unique_ptr<ICToSqlConverter> (*)(const SqlCTypeMetadata&, const SqlTypeMetadata&,
                                                                       const IConversionSettings*);
using SqlToSqlConverterFactoryFn = std::unique_ptr<ISqlToSqlConverter> (*)(const SqlTypeMetadata&,
                                                                           const SqlTypeMetadata&,
                                                                           const IConversionSettings*);

class SqlConverterFactory
{
public:
    static constexpr int32_t TYPE_CODES = 81;
    template <typename Fn>
    using Table = std::array<Fn, TYPE_CODES * TYPE_CODES>;
    static constexpr int32_t Cell(int32_t in_source, int32_t in_target) { return in_source * TYPE_CODES + in_target; }

    SqlConverterFactory();
    virtual ~SqlConverterFactory();
    // The process-wide registry, for callers without a connection.
    static SqlConverterFactory& GetDefault();
    SqlConverterFactory(const SqlConverterFactory&) = delete;
    SqlConverterFactory& operator=(const SqlConverterFactory&) = delete;

    // Hooks for drivers with custom types; the base supports none.
    virtual bool CanConvertCustomCToSql(int16_t in_cType, int32_t in_tdwSqlType) const;
    virtual bool CanConvertSqlToCustomC(int32_t in_tdwSqlType, int16_t in_cType) const;
    virtual std::unique_ptr<ISqlToCConverter> CreateCustomSqlToCConverter(SqlData& in_source, SqlCData& in_target,
                                                                          DSI::IDiagnosticSink* in_warningListener);
    virtual std::unique_ptr<ICToSqlConverter> CreateCustomCToSqlConverter(SqlCData& in_source, SqlData& in_target,
                                                                          DSI::IDiagnosticSink* in_warningListener);
    virtual std::unique_ptr<ISqlToSqlConverter> CreateCustomSqlToSqlConverter(SqlData& in_source, SqlData& in_target,
                                                                              DSI::IDiagnosticSink* in_warningListener);

    // Set once while the owner is built; neither is owned.
    void SetTypeConversionInfo(const TypeConversionInfo* in_info) { m_typeConversionInfo = in_info; }
    void SetConversionSettings(const IConversionSettings* in_settings) { m_conversionSettings = in_settings; }
    // The registry's own, else the process-wide default.
    const TypeConversionInfo& GetTypeConversionInfo() const;
    const IConversionSettings* GetConversionSettings() const { return m_conversionSettings; }

    // A new converter owned by the caller. SQL_C_DEFAULT is resolved to the source's default C
    // type; a pair without converter throws InvalidTypeConversionException
    // ("DataConvAlgorithmNotSupported" with the two type names).
    std::unique_ptr<ISqlToCConverter> CreateNewSqlToCConverter(SqlData& in_source, SqlCData& in_target,
                                                               DSI::IDiagnosticSink* in_warningListener);
    std::unique_ptr<ICToSqlConverter> CreateNewCToSqlConverter(SqlCData& in_source, SqlData& in_target,
                                                               DSI::IDiagnosticSink* in_warningListener);
    std::unique_ptr<ISqlToSqlConverter> CreateNewSqlToSqlConverter(SqlData& in_source, SqlData& in_target,
                                                                   DSI::IDiagnosticSink* in_warningListener);
    // The same lookup from metadata alone (bulk converters, type checks).
    std::unique_ptr<ISqlToCConverter> CreateSqlToCConverter(const SqlTypeMetadata& in_source,
                                                            const SqlCTypeMetadata& in_target) const;

    // The standard metadata of the C type SQL_C_DEFAULT resolved to, with the binding's buffer
    // length and encoding: what a converter of a SQL_C_DEFAULT binding is made from.
    static std::unique_ptr<SqlCTypeMetadata> MakeResolvedTarget(const SqlCTypeMetadata& in_target,
                                                                int32_t in_resolvedCType);

    [[noreturn]] void ThrowUnsupportedConversionException(const TypeMetadata& in_sourceType,
                                                          const TypeMetadata& in_targetType) const;

    // Whether a cell holds a create function (codes out of 0 to 80 hold none).
    bool HasSqlToC(int32_t in_tdwSqlType, int32_t in_tdwCType) const;
    bool HasCToSql(int32_t in_tdwCType, int32_t in_tdwSqlType) const;
    bool HasSqlToSql(int32_t in_source, int32_t in_target) const;

    // The fills the constructor runs on emptied tables. The SQL-to-SQL and C-to-SQL fills live in
    // their own files; each writes only the cells of the pairs it supports.
    static void InitSqlToCTable(Table<SqlToCConverterFactoryFn>& io_table);
    static void InitSqlToSqlTable(Table<SqlToSqlConverterFactoryFn>& io_table);
    static void InitCToSqlTable(Table<CToSqlConverterFactoryFn>& io_table);

private:
    int32_t ResolveCType(int32_t in_tdwSqlType, int32_t in_tdwCType) const;

    std::unique_ptr<Table<SqlToCConverterFactoryFn>> m_sqlToCTable;
    std::unique_ptr<Table<SqlToSqlConverterFactoryFn>> m_sqlToSqlTable;
    std::unique_ptr<Table<CToSqlConverterFactoryFn>> m_cToSqlTable;
    const TypeConversionInfo* m_typeConversionInfo = nullptr;
    const IConversionSettings* m_conversionSettings = nullptr;
};
} // namespace Corvo::Support
