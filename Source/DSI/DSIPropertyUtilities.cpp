/*
 * Writes and reads the connection properties that describe catalog, schema, stored-procedure,
 * read-only and transaction capability. Each Set method writes a group of related properties from
 * one flag or level, choosing a value for each case. Each Has or Is method reads such a group back
 * and requires its own combination of those properties to agree. The local helpers treat a NULL
 * string as empty and never let a NULL string match an expected value.
 */
#include "DSIPropertyUtilities.h"

#include "Corvo.h"
#include "DSIConnProperties.h"
#include "DSISqlNames.h"
#include "IConnection.h"

using namespace Corvo::DSI;
using namespace Corvo::Support;

namespace {
void SetText(IConnection* in_connection, int32_t in_key, const corvo_wstring& in_text)
{
    in_connection->SetProperty(in_key, AttributeData::MakeNewWStringAttributeData(in_text));
}

const corvo_wstring& Empty()
{
    static const corvo_wstring s_empty(u"");
    return s_empty;
}

// A NULL string counts as empty; the comparison is exact, code unit by code unit.
bool IsEmpty(const corvo_wstring& in_text)
{
    return in_text.IsNull() || (0 == in_text.GetLength());
}

bool IsExactly(const corvo_wstring& in_text, const corvo_wstring& in_expected)
{
    // A NULL string never matches, whatever is expected.
    return !in_text.IsNull() && (in_text == in_expected);
}
} // namespace

void DSIPropertyUtilities::SetCatalogSupport(IConnection* in_connection, bool in_isSupported)
{
    CORVO_ASSERT(NULL != in_connection);
    SetText(in_connection, DSI_CONN_CATALOG_NAME, in_isSupported ? DSI_YES : DSI_NO);
    SetText(in_connection, DSI_CONN_CATALOG_TERM, in_isSupported ? DSI_CATALOG_TERM : Empty());
    // Usage is 31 when supported and 0 otherwise, so HasCatalogSupport's nonzero usage test
    // follows the flag.
    in_connection->SetProperty(DSI_CONN_CATALOG_USAGE,
                               AttributeData::MakeNewUInt32AttributeData(in_isSupported ? 31 : 0));
}

void DSIPropertyUtilities::SetSchemaSupport(IConnection* in_connection, bool in_isSupported)
{
    CORVO_ASSERT(NULL != in_connection);
    SetText(in_connection, DSI_CONN_SCHEMA_TERM, in_isSupported ? DSI_SCHEMA_TERM : Empty());
    in_connection->SetProperty(DSI_CONN_SCHEMA_USAGE,
                               AttributeData::MakeNewUInt32AttributeData(in_isSupported ? 31 : 0));
    // Maximum schema name length is 256 when supported, 0 otherwise.
    in_connection->SetProperty(DSI_CONN_MAX_SCHEMA_NAME_LEN,
                               AttributeData::MakeNewUInt16AttributeData(in_isSupported ? 256 : 0));
}

void DSIPropertyUtilities::SetStoredProcedureSupport(IConnection* in_connection, bool in_isSupported)
{
    CORVO_ASSERT(NULL != in_connection);
    SetText(in_connection, DSI_CONN_PROCEDURE_TERM, in_isSupported ? DSI_PROCEDURE_TERM : Empty());
    SetText(in_connection, DSI_CONN_PROCEDURES, in_isSupported ? DSI_YES : DSI_NO);
}

void DSIPropertyUtilities::SetReadOnly(IConnection* in_connection, bool in_isReadOnly)
{
    CORVO_ASSERT(NULL != in_connection);
    // Access mode is always written as 0 whatever the flag, so the read-only state set here is
    // carried only by DSI_CONN_DATA_SOURCE_READ_ONLY.
    in_connection->SetProperty(DSI_CONN_ACCESS_MODE, AttributeData::MakeNewUInt32AttributeData(0));
    SetText(in_connection, DSI_CONN_DATA_SOURCE_READ_ONLY, in_isReadOnly ? DSI_YES : DSI_NO);
}

void DSIPropertyUtilities::SetTransactionSupport(IConnection* in_connection, uint16_t in_txnLevel)
{
    CORVO_ASSERT(NULL != in_connection);
    // Only these five transaction levels are accepted.
    CORVO_ASSERT((DSI_TC_NONE == in_txnLevel) || (DSI_TC_DML == in_txnLevel) || (DSI_TC_DDL_COMMIT == in_txnLevel) ||
                 (DSI_TC_DDL_IGNORE == in_txnLevel) || (DSI_TC_ALL == in_txnLevel));
    in_connection->SetProperty(DSI_CONN_TXN_CAPABLE, AttributeData::MakeNewUInt16AttributeData(in_txnLevel));
}

bool DSIPropertyUtilities::HasCatalogSupport(IConnection* in_connection)
{
    CORVO_ASSERT(in_connection);
    // All three tests must pass. The name only has to differ from DSI_NO, so a NULL name still
    // counts as supported, while the term must be non-empty and the usage nonzero.
    return !IsExactly(in_connection->GetProperty(DSI_CONN_CATALOG_NAME)->GetWStringValue(), DSI_NO) &&
           !IsEmpty(in_connection->GetProperty(DSI_CONN_CATALOG_TERM)->GetWStringValue()) &&
           (0 != in_connection->GetProperty(DSI_CONN_CATALOG_USAGE)->GetUInt32Value());
}

bool DSIPropertyUtilities::HasSchemaSupport(IConnection* in_connection)
{
    CORVO_ASSERT(in_connection);
    return !IsEmpty(in_connection->GetProperty(DSI_CONN_SCHEMA_TERM)->GetWStringValue()) &&
           (0 != in_connection->GetProperty(DSI_CONN_SCHEMA_USAGE)->GetUInt32Value());
}

bool DSIPropertyUtilities::HasStoredProcedureSupport(IConnection* in_connection)
{
    CORVO_ASSERT(in_connection);
    // Unlike the catalog test, procedures require the property to be exactly DSI_YES, so NULL or
    // any other value means unsupported.
    return !IsEmpty(in_connection->GetProperty(DSI_CONN_PROCEDURE_TERM)->GetWStringValue()) &&
           IsExactly(in_connection->GetProperty(DSI_CONN_PROCEDURES)->GetWStringValue(), DSI_YES);
}

bool DSIPropertyUtilities::HasTransactionSupport(IConnection* in_connection)
{
    CORVO_ASSERT(in_connection);
    AttributeData* attrData = in_connection->GetProperty(DSI_CONN_TXN_CAPABLE);
    CORVO_ASSERT(attrData);
    // Any nonzero level counts as support.
    return 0 != attrData->GetUInt16Value();
}

bool DSIPropertyUtilities::IsReadOnly(IConnection* in_connection)
{
    CORVO_ASSERT(in_connection);
    // Either the read-only flag being exactly DSI_YES or an access mode of 1 is enough.
    return IsExactly(in_connection->GetProperty(DSI_CONN_DATA_SOURCE_READ_ONLY)->GetWStringValue(), DSI_YES) ||
           (1 == in_connection->GetProperty(DSI_CONN_ACCESS_MODE)->GetUInt32Value());
}
