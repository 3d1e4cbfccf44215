// The hooks through which the ODBC layer asks the driver about behaviour that differs between
// drivers. The base gives the neutral answers; a driver derives and overrides what it changes.
#pragma once

#include <cstdint>

#include "DSIConnSettings.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "corvo_wstring.h"

namespace Corvo::DSI {
class IConnection;
class IStatement;
class IQueryExecutor;

// The connect function a BeforeConnect hook is told of.
enum ConnectFunction : int32_t
{
    CONNECT_SQLBROWSECONNECT = 0,
    CONNECT_SQLCONNECT = 1,
    CONNECT_SQLDRIVERCONNECT = 2,
};

class ODBCSemantics
{
public:
    virtual ~ODBCSemantics() = default;

    // First thing of each connect function, before the settings are read.
    virtual void BeforeConnect(IConnection* in_connection, int32_t in_connectFunction) {}

    // SQLDescribeParam, when the application asked for the size and it is 0.
    virtual void OnDescribeParamZeroSize(IStatement* in_statement) {}

    // A row limit for a new forward-only cursor; 0 for none. A driver that answers a limit
    // overrides OnRowLimitReached too.
    virtual uint64_t GetRowLimit(IStatement* in_statement) { return 0; }

    // Called with a sensitive setting read from a DSN section; may rewrite the value.
    virtual void Hook4(IConnection* in_connection, const Support::corvo_wstring& in_key,
                       Support::corvo_wstring& io_value, DSIConnSettingRequestMap& io_settings)
    {}

    // A fetch reached the GetRowLimit limit; the fetch then reports no more data.
    virtual void OnRowLimitReached(IStatement* in_statement);

    // True keeps parameter statuses in an array the ODBC layer owns.
    virtual bool UseInternalParamStatusArray(IQueryExecutor* in_executor, uint16_t* in_statusArray,
                                             uint16_t* in_operationArray, uint64_t in_parameterSetCount)
    {
        return false;
    }

    // Last step of SQLBindParameter.
    virtual void AfterBindParameter(IStatement* in_statement, uint16_t in_parameterNumber, int16_t in_ioType,
                                    int16_t in_cType, int16_t in_sqlType, uint64_t in_columnSize,
                                    int16_t in_decimalDigits, bool in_isValuePointerNull, int64_t in_bufferLength,
                                    Support::SqlTypeMetadata* in_sqlMetadata, Support::SqlCTypeMetadata* in_cMetadata)
    {}

    // Settings keys compare with the Turkic case mapping when true.
    virtual bool UsesTurkicCaseMapping(IConnection* in_connection) { return false; }

    // First step of SQLBindParameter: what the hook leaves is validated and stored.
    virtual void BeforeBindParameter(IStatement* in_statement, uint16_t* io_parameterNumber, int16_t* io_ioType,
                                     int16_t* io_cType, int16_t* io_sqlType, uint64_t* io_columnSize,
                                     int16_t* io_decimalDigits, void** io_value, int64_t* io_bufferLength,
                                     int64_t** io_lengthOrIndicator)
    {}

    // SQLGetData, after the target is set up and before the value is retrieved.
    virtual void BeforeGetData(IStatement* in_statement, uint16_t in_column, Support::SqlTypeMetadata* in_metadata,
                               Support::SqlCData* io_target)
    {}

    // Switching autocommit off on a data source without transactions succeeds when true.
    virtual bool AllowAutocommitOffWithoutTransactions(IConnection* in_connection) { return false; }

    // The catalog filter of a catalog function given a null catalog: the current catalog.
    virtual Support::corvo_wstring GetCatalogFilterForNullCatalog(int32_t in_catalogFunction, IStatement* in_statement);

    // SQL_ATTR_ENABLE_AUTO_IPD of a new statement when the connection's DSI_CONN_AUTO_IPD is 1.
    virtual bool EnableAutoIpdByDefault(IConnection* in_connection) { return true; }

    // SQLColAttribute, after a numeric field was written.
    virtual void AdjustNumericColAttribute(IStatement* in_statement, void* in_irdRecord, uint16_t in_fieldIdentifier,
                                           int64_t* io_numericAttribute)
    {}

    // Last step of SQLDescribeParam.
    virtual void AfterDescribeParam(IStatement* in_statement, uint16_t in_parameterNumber, int16_t* io_dataType,
                                    uint64_t* io_parameterSize, int16_t* io_decimalDigits, int16_t* io_nullable,
                                    Support::SqlTypeMetadata* in_metadata)
    {}

    // True: SQLFetchScroll with SQL_FETCH_ABSOLUTE or SQL_FETCH_RELATIVE fails on a forward-only
    // cursor; false lets a relative fetch forward skip rows.
    virtual bool RejectsForwardOnlyPositionedFetch(IConnection* in_connection) { return true; }

    // in_isParameter: 1 for a parameter's value, 0 for a column's. True: the length of streamed
    // data is found by reading ahead; false reports SQL_NO_TOTAL.
    virtual bool ComputeStreamedDataLength(int32_t in_isParameter, const Support::SqlTypeMetadata* in_metadata)
    {
        return (0 == in_isParameter) || (1 == in_isParameter);
    }

    // SQLConnect leaves out an empty user id (password) when the matching out value is true.
    virtual void IgnoreEmptyUidPwd(bool& out_ignoreEmptyUid, bool& out_ignoreEmptyPwd)
    {
        out_ignoreEmptyUid = false;
        out_ignoreEmptyPwd = false;
    }
};
} // namespace Corvo::DSI
