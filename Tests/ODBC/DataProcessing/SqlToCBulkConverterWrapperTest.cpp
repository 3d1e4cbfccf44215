// The bulk wrapper of one bound column: a conversion that throws fails its own row only.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <stdexcept>
#include <vector>

#include "DSISqlToCBulkConverterFactory.h"
#include "DataProcessing/SqlToCBulkConverterWrapper.h"
#include "Support/FakeMessageSource.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"

using namespace Corvo::ODBC;
using namespace Corvo::Support;

namespace {
// Copies an int32; a value of 9 throws.
struct ThrowingCopy
{
    // Copies the source int32 into the target and reports 4 bytes; a 9 throws before the target or
    // the length is touched, and a null target gets only the length.
    void operator()(const void* in_source, int64_t, void* out_target, int64_t* io_length, IConversionResultListener&)
    {
        const int32_t value = *static_cast<const int32_t*>(in_source);
        if (9 == value)
        {
            throw std::runtime_error("conversion failed");
        }
        if (nullptr != out_target)
        {
            std::memcpy(out_target, &value, 4);
        }
        *io_length = 4;
    }
};

class OneConverterFactory : public Corvo::DSI::IDSISqlToCBulkConverterFactory
{
public:
    // Ignores the metadata and the sink and always hands back a converter around ThrowingCopy, so
    // every conversion the wrapper makes goes through the functor above.
    std::unique_ptr<ISqlToCBulkConverter> Create(const SqlTypeMetadata&, const SqlCTypeMetadata&,
                                                 Corvo::DSI::IDiagnosticSink*) override
    {
        return std::make_unique<SqlToCBulkConverter<ThrowingCopy>>();
    }
};
} // namespace

TEST(SqlToCBulkConverterWrapperTest, AThrowingRowFailsAloneAndTheChunkGoesOn)
{
    DiagManager diagnostics(SharedPtr<IMessageSource>(new CorvoTest::FakeMessageSource()));
    SqlDataTypeUtilities utilities;
    SqlTypeMetadataFactory sqlFactory(&utilities, ENC_UTF8, ENC_UTF16_LE);
    SqlCTypeMetadataFactory cFactory(ENC_UTF8);
    std::unique_ptr<SqlTypeMetadata> source(sqlFactory.CreateNewSqlTypeMetadata(SQL_INTEGER));
    SqlCData target(&cFactory, SQL_C_SLONG);
    // Targets start at -1 and lengths at 77, so a failed row shows up as an untouched slot.
    std::vector<int32_t> data(4, -1);
    std::vector<SQLLEN> lengths(4, 77);
    BulkColumnBinding binding;
    binding.m_data = reinterpret_cast<uint8_t*>(data.data());
    binding.m_elementSize = 4;
    binding.m_dataStride = 4;
    binding.m_lengths = lengths.data();
    // Lengths and indicators share one array here.
    binding.m_indicators = lengths.data();
    binding.m_lengthStride = sizeof(SQLLEN);
    OneConverterFactory factory;
    SqlToCBulkConverterWrapper wrapper(0, *source, *target.GetMetadata(), binding, &diagnostics, factory);

    const int32_t values[] = {1, 9, 3, 9};
    const int64_t sourceLengths[] = {4, 4, 4, 4};
    // Rows 1 to 3 come in one chunk and row 4 in the next; Convert returns each chunk's full count
    // even though rows 2 and 4 throw.
    EXPECT_EQ(3u, wrapper.Convert(BulkColumnChunk::Strided(3, values, 4, sourceLengths, 8)));
    EXPECT_EQ(1u, wrapper.Convert(BulkColumnChunk::Strided(1, values + 3, 4, sourceLengths, 8)));
    EXPECT_EQ((std::vector<int32_t>{1, -1, 3, -1}), data);
    EXPECT_EQ((std::vector<SQLLEN>{4, 77, 4, 77}), lengths);
    // Rows are numbered from 1 and keep counting across chunks, so the second chunk's only row is
    // 4; each failing row leaves one diagnostic record.
    EXPECT_EQ((std::set<uint64_t>{2, 4}), wrapper.GetListener().GetErrorRows());
    EXPECT_EQ(2u, diagnostics.GetRecordCount());
}
