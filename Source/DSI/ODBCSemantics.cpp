/*
 * Supplies two default ODBC behaviours: the row-limit callback aborts whenever it runs, and a null
 * catalog filter falls back to the connection's current catalog.
 */
#include "ODBCSemantics.h"

#include "Corvo.h"
#include "DSIConnProperties.h"
#include "IConnection.h"
#include "IStatement.h"

using namespace Corvo::DSI;

void ODBCSemantics::OnRowLimitReached(IStatement* in_statement)
{
    // A non-zero limit means GetRowLimit was overridden without this method; the message differs,
    // but both paths abort.
    if (0 != GetRowLimit(in_statement))
    {
        CORVO_ABORT("%s", "OnRowLimitReached must be overriden if GetRowLimit is.");
    }
    CORVO_ABORT("%s", "Should never be called, unless GetRowLimit is overriden.");
}

Corvo::Support::corvo_wstring ODBCSemantics::GetCatalogFilterForNullCatalog(int32_t in_catalogFunction,
                                                                            IStatement* in_statement)
{
    // A copy: another statement's USE may change the catalog meanwhile.
    return in_statement->GetParentConnection()->GetPropertyCopy(DSI_CONN_CURRENT_CATALOG)->GetWStringValue();
}
