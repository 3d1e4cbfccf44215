/*
 * Serves catalog metadata rows through a cursor. The base source rejects reads of custom columns.
 * The table-type-only source yields a fixed list of three table types through column tag 3. Move
 * sets the cursor state (m_started, m_position) that GetMetadata reads, so a cell holds data only
 * after a Move has returned true.
 */
#include "DSIMetadataSource.h"

#include "DSIException.h"
#include "DSITypeUtilities.h"
#include "NumberConverter.h"

using namespace Corvo::DSI;
using namespace Corvo::Support;

bool DSIMetadataSource::GetCustomMetadata(uint16_t, SqlData*, int64_t, int64_t)
{
    throw DSIException(DIAG_GENERAL_ERROR, corvo_wstring(u"FuncNotSupported"));
}

DSITableTypeOnlyMetadataSource::DSITableTypeOnlyMetadataSource(const DSIMetadataRestrictions& in_restrictions)
    : DSIMetadataSource(in_restrictions), m_tableTypes{corvo_wstring(u"SYSTEM TABLE"), corvo_wstring(u"TABLE"),
                                                       corvo_wstring(u"VIEW")}
{}

bool DSITableTypeOnlyMetadataSource::GetMetadata(int32_t in_columnTag, SqlData* io_data, int64_t in_offset,
                                                 int64_t in_maxSize)
{
    if (3 != in_columnTag)
    {
        throw BadColumnException(u"InvalidColumnNum", {NumberConverter::ConvertInt32ToWString(in_columnTag)}, -1, -1);
    }
    // Before the first Move, or after Move has passed the last entry, the cell is marked NULL and
    // false is returned.
    if (!m_started || (m_position >= m_tableTypes.size()))
    {
        io_data->SetNull(true);
        return false;
    }
    return DSITypeUtilities::OutputWVarCharStringData(m_tableTypes[m_position], io_data, in_offset, in_maxSize);
}

bool DSITableTypeOnlyMetadataSource::Move(int32_t in_direction, int64_t)
{
    if (2 != in_direction)
    {
        throw DSIException(DIAG_GENERAL_ERROR, corvo_wstring(u"ResultSetTraverseDirNotSupported"),
                           std::vector<corvo_wstring>{NumberConverter::ConvertInt32ToWString(in_direction)});
    }
    // The first Move lands on entry 0 instead of advancing, so the three entries give three true
    // results and then false.
    if (!m_started)
    {
        m_started = true;
        m_position = 0;
    }
    else if (m_position < m_tableTypes.size())
    {
        // m_position stops at the list size, so further Moves keep returning false.
        ++m_position;
    }
    return m_position < m_tableTypes.size();
}
