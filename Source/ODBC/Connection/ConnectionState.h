// The states of an ODBC connection (C2 allocated, C3 browse connect in progress, C4 connected,
// C5 with statements, C6 in a transaction). Each is one process-wide object without data; the
// connection's state manager picks it on every call, and the state decides whether the function
// is allowed and does the work.
#pragma once

#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "Variant.h"

namespace Corvo::ODBC {
// Only the names are needed here, since the states take the connection by reference and statements
// by pointer.
class Connection;
class Statement;

// Abstract: SQLBrowseConnectW, SQLConnectW, SQLDisconnect, SQLDriverConnectW and
// ExecuteCatalogFunction are pure, so every concrete state must supply them, either itself or
// through its middle class. The other methods have a base version that a state keeps by not
// overriding it. Each method takes the connection it acts on, since a state holds none.
class ConnectionState
{
public:
    // Lets a state be destroyed through a ConnectionState pointer.
    virtual ~ConnectionState() = default;

    // ConnectionStateAllocated, ConnectionState3 and ConnectionState4 override this;
    // ConnectionState5 and ConnectionState6 use this base version.
    virtual SQLRETURN SQLAllocHandle(Connection& io_connection, SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle,
                                     SQLHANDLE* out_outputHandle);
    // Supplied by ConnectionState2, ConnectionState3 and ConnectionState4, and for C5 and C6
    // jointly by ConnectionStateStatement.
    virtual SQLRETURN SQLBrowseConnectW(Connection& io_connection, SQLWCHAR* in_connectionString, SQLSMALLINT in_length,
                                        SQLWCHAR* out_connectionString, SQLSMALLINT in_bufferLength,
                                        SQLSMALLINT* out_length) = 0;
    // No state overrides this, so it runs the same way in C2 through C6.
    virtual SQLRETURN SQLCancelHandle(Connection& io_connection);
    // Supplied by ConnectionState2, by ConnectionStateConnected for C3 and C4, and by
    // ConnectionStateStatement for C5 and C6; SQLDriverConnectW below is split the same way.
    virtual SQLRETURN SQLConnectW(Connection& io_connection, SQLWCHAR* in_serverName, SQLSMALLINT in_nameLength1,
                                  SQLWCHAR* in_userName, SQLSMALLINT in_nameLength2, SQLWCHAR* in_authentication,
                                  SQLSMALLINT in_nameLength3) = 0;
    // ConnectionState3 through ConnectionState6 each give their own version, while C2 takes
    // ConnectionStateAllocated's.
    virtual SQLRETURN SQLDisconnect(Connection& io_connection) = 0;
    virtual SQLRETURN SQLDriverConnectW(Connection& io_connection, SQLHWND in_windowHandle,
                                        SQLWCHAR* in_connectionString, SQLSMALLINT in_length,
                                        SQLWCHAR* out_connectionString, SQLSMALLINT in_bufferLength,
                                        SQLSMALLINT* out_length, SQLUSMALLINT in_driverCompletion) = 0;
    // Only ConnectionState5 and ConnectionState6 override this, so C2 through C4 use this version.
    virtual SQLRETURN SQLEndTran(Connection& io_connection, SQLSMALLINT in_handleType, SQLSMALLINT in_completionType);
    // Each of the five states overrides this and SQLExecDirectW with its own version.
    virtual SQLRETURN SQLExecute(Connection& io_connection, Statement* in_statement);
    virtual SQLRETURN SQLExecDirectW(Connection& io_connection, Statement* in_statement, SQLWCHAR* in_text,
                                     SQLINTEGER in_textLength);
    // Returns void, unlike most entries, so no SQLRETURN comes back through the state;
    // ConnectionState2, 3 and 4 override it, while 5 and 6 keep this one.
    virtual void SQLFreeHandle(Connection& io_connection, SQLSMALLINT in_handleType, SQLHANDLE in_handle);
    // Overridden only by ConnectionState2 and ConnectionState3; C4, C5 and C6 use this version.
    virtual SQLRETURN SQLGetFunctions(Connection& io_connection, SQLUSMALLINT in_functionId,
                                      SQLUSMALLINT* out_supported);
    // No state overrides this, so every state answers information requests through this one
    // version.
    virtual SQLRETURN SQLGetInfoW(Connection& io_connection, SQLUSMALLINT in_infoType, SQLPOINTER out_value,
                                  SQLSMALLINT in_bufferLength, SQLSMALLINT* out_length);
    // Like SQLGetConnectAttr below, this is overridden only by ConnectionState2 and
    // ConnectionState3; C4 to C6 use these base versions.
    virtual void SQLNativeSqlW(Connection& io_connection, SQLWCHAR* in_text, SQLINTEGER in_textLength,
                               SQLWCHAR* out_text, SQLINTEGER in_bufferLength, SQLINTEGER* out_textLength);
    virtual void SQLGetConnectAttr(Connection& io_connection, SQLINTEGER in_attribute, SQLPOINTER out_value,
                                   SQLINTEGER in_bufferLength, SQLINTEGER* out_length);
    // All five states override this; like the other attribute and text calls, it returns void.
    virtual void SQLSetConnectAttr(Connection& io_connection, SQLINTEGER in_attribute, SQLPOINTER in_value,
                                   SQLINTEGER in_length);
    // Runs a catalog function for in_statement, chosen by in_functionId, with its arguments as
    // Variants. It is pure and is supplied by ConnectionStateAllocated, ConnectionStateConnected
    // and ConnectionStateStatement, with ConnectionState5 overriding it again.
    virtual SQLRETURN ExecuteCatalogFunction(Connection& io_connection, Statement* in_statement,
                                             corvo_int32 in_functionId,
                                             const std::vector<Support::Variant>& in_arguments) = 0;
};

// Before a connection exists (C2, C3).
class ConnectionStateAllocated : public ConnectionState
{
public:
    // Together with SQLDisconnect and ExecuteCatalogFunction below, these are the members
    // ConnectionState2 inherits unchanged from this class.
    SQLRETURN SQLAllocHandle(Connection& io_connection, SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle,
                             SQLHANDLE* out_outputHandle) override;
    SQLRETURN SQLDisconnect(Connection& io_connection) override;
    SQLRETURN ExecuteCatalogFunction(Connection& io_connection, Statement* in_statement, corvo_int32 in_functionId,
                                     const std::vector<Support::Variant>& in_arguments) override;
};

// Fills in the three pure connect calls that ConnectionStateAllocated leaves open and overrides
// most other entries; SQLCancelHandle, SQLEndTran and SQLGetInfoW stay with ConnectionState.
class ConnectionState2 : public ConnectionStateAllocated
{
public:
    SQLRETURN SQLBrowseConnectW(Connection& io_connection, SQLWCHAR* in_connectionString, SQLSMALLINT in_length,
                                SQLWCHAR* out_connectionString, SQLSMALLINT in_bufferLength,
                                SQLSMALLINT* out_length) override;
    SQLRETURN SQLConnectW(Connection& io_connection, SQLWCHAR* in_serverName, SQLSMALLINT in_nameLength1,
                          SQLWCHAR* in_userName, SQLSMALLINT in_nameLength2, SQLWCHAR* in_authentication,
                          SQLSMALLINT in_nameLength3) override;
    SQLRETURN SQLDriverConnectW(Connection& io_connection, SQLHWND in_windowHandle, SQLWCHAR* in_connectionString,
                                SQLSMALLINT in_length, SQLWCHAR* out_connectionString, SQLSMALLINT in_bufferLength,
                                SQLSMALLINT* out_length, SQLUSMALLINT in_driverCompletion) override;
    SQLRETURN SQLExecute(Connection& io_connection, Statement* in_statement) override;
    SQLRETURN SQLExecDirectW(Connection& io_connection, Statement* in_statement, SQLWCHAR* in_text,
                             SQLINTEGER in_textLength) override;
    void SQLFreeHandle(Connection& io_connection, SQLSMALLINT in_handleType, SQLHANDLE in_handle) override;
    SQLRETURN SQLGetFunctions(Connection& io_connection, SQLUSMALLINT in_functionId,
                              SQLUSMALLINT* out_supported) override;
    void SQLNativeSqlW(Connection& io_connection, SQLWCHAR* in_text, SQLINTEGER in_textLength, SQLWCHAR* out_text,
                       SQLINTEGER in_bufferLength, SQLINTEGER* out_textLength) override;
    void SQLGetConnectAttr(Connection& io_connection, SQLINTEGER in_attribute, SQLPOINTER out_value,
                           SQLINTEGER in_bufferLength, SQLINTEGER* out_length) override;
    void SQLSetConnectAttr(Connection& io_connection, SQLINTEGER in_attribute, SQLPOINTER in_value,
                           SQLINTEGER in_length) override;

    // Whether SQLConnect and a non-prompting SQLDriverConnect ask the engine for the settings it
    // still needs (driver property 34).
    static bool CallUpdateConnectionSettings();
};

// Connected or browsing, without statements (C3, C4).
class ConnectionStateConnected : public ConnectionState
{
public:
    // C3 and C4 share this connect and SQLDriverConnectW below, since neither subclass overrides
    // them.
    SQLRETURN SQLConnectW(Connection& io_connection, SQLWCHAR* in_serverName, SQLSMALLINT in_nameLength1,
                          SQLWCHAR* in_userName, SQLSMALLINT in_nameLength2, SQLWCHAR* in_authentication,
                          SQLSMALLINT in_nameLength3) override;
    SQLRETURN SQLDriverConnectW(Connection& io_connection, SQLHWND in_windowHandle, SQLWCHAR* in_connectionString,
                                SQLSMALLINT in_length, SQLWCHAR* out_connectionString, SQLSMALLINT in_bufferLength,
                                SQLSMALLINT* out_length, SQLUSMALLINT in_driverCompletion) override;
    // Catalog calls in both C3 and C4 reach this version.
    SQLRETURN ExecuteCatalogFunction(Connection& io_connection, Statement* in_statement, corvo_int32 in_functionId,
                                     const std::vector<Support::Variant>& in_arguments) override;
};

// Derives from ConnectionStateConnected, not ConnectionStateAllocated, so its connect calls and
// catalog function are the connected ones.
class ConnectionState3 : public ConnectionStateConnected
{
public:
    SQLRETURN SQLAllocHandle(Connection& io_connection, SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle,
                             SQLHANDLE* out_outputHandle) override;
    SQLRETURN SQLBrowseConnectW(Connection& io_connection, SQLWCHAR* in_connectionString, SQLSMALLINT in_length,
                                SQLWCHAR* out_connectionString, SQLSMALLINT in_bufferLength,
                                SQLSMALLINT* out_length) override;
    // C3 and C4 each disconnect in their own way rather than through ConnectionStateConnected.
    SQLRETURN SQLDisconnect(Connection& io_connection) override;
    SQLRETURN SQLExecute(Connection& io_connection, Statement* in_statement) override;
    SQLRETURN SQLExecDirectW(Connection& io_connection, Statement* in_statement, SQLWCHAR* in_text,
                             SQLINTEGER in_textLength) override;
    void SQLFreeHandle(Connection& io_connection, SQLSMALLINT in_handleType, SQLHANDLE in_handle) override;
    SQLRETURN SQLGetFunctions(Connection& io_connection, SQLUSMALLINT in_functionId,
                              SQLUSMALLINT* out_supported) override;
    void SQLNativeSqlW(Connection& io_connection, SQLWCHAR* in_text, SQLINTEGER in_textLength, SQLWCHAR* out_text,
                       SQLINTEGER in_bufferLength, SQLINTEGER* out_textLength) override;
    void SQLGetConnectAttr(Connection& io_connection, SQLINTEGER in_attribute, SQLPOINTER out_value,
                           SQLINTEGER in_bufferLength, SQLINTEGER* out_length) override;
    void SQLSetConnectAttr(Connection& io_connection, SQLINTEGER in_attribute, SQLPOINTER in_value,
                           SQLINTEGER in_length) override;
};

// Overrides the same entries as ConnectionState3 except SQLGetFunctions, SQLNativeSqlW and
// SQLGetConnectAttr, which it leaves to the ConnectionState versions.
class ConnectionState4 : public ConnectionStateConnected
{
public:
    SQLRETURN SQLAllocHandle(Connection& io_connection, SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle,
                             SQLHANDLE* out_outputHandle) override;
    SQLRETURN SQLBrowseConnectW(Connection& io_connection, SQLWCHAR* in_connectionString, SQLSMALLINT in_length,
                                SQLWCHAR* out_connectionString, SQLSMALLINT in_bufferLength,
                                SQLSMALLINT* out_length) override;
    SQLRETURN SQLDisconnect(Connection& io_connection) override;
    SQLRETURN SQLExecute(Connection& io_connection, Statement* in_statement) override;
    SQLRETURN SQLExecDirectW(Connection& io_connection, Statement* in_statement, SQLWCHAR* in_text,
                             SQLINTEGER in_textLength) override;
    void SQLFreeHandle(Connection& io_connection, SQLSMALLINT in_handleType, SQLHANDLE in_handle) override;
    void SQLSetConnectAttr(Connection& io_connection, SQLINTEGER in_attribute, SQLPOINTER in_value,
                           SQLINTEGER in_length) override;
};

// Connected with statements (C5, C6).
class ConnectionStateStatement : public ConnectionState
{
public:
    // One browse, connect and driver-connect implementation serves both C5 and C6.
    SQLRETURN SQLBrowseConnectW(Connection& io_connection, SQLWCHAR* in_connectionString, SQLSMALLINT in_length,
                                SQLWCHAR* out_connectionString, SQLSMALLINT in_bufferLength,
                                SQLSMALLINT* out_length) override;
    SQLRETURN SQLConnectW(Connection& io_connection, SQLWCHAR* in_serverName, SQLSMALLINT in_nameLength1,
                          SQLWCHAR* in_userName, SQLSMALLINT in_nameLength2, SQLWCHAR* in_authentication,
                          SQLSMALLINT in_nameLength3) override;
    SQLRETURN SQLDriverConnectW(Connection& io_connection, SQLHWND in_windowHandle, SQLWCHAR* in_connectionString,
                                SQLSMALLINT in_length, SQLWCHAR* out_connectionString, SQLSMALLINT in_bufferLength,
                                SQLSMALLINT* out_length, SQLUSMALLINT in_driverCompletion) override;
    // ConnectionState6 keeps this version; ConnectionState5 overrides it.
    SQLRETURN ExecuteCatalogFunction(Connection& io_connection, Statement* in_statement, corvo_int32 in_functionId,
                                     const std::vector<Support::Variant>& in_arguments) override;

protected:
    // Begins the implicit transaction, runs the statement and hands a transaction end the engine
    // reported during it to the statements.
    SQLRETURN ExecuteInTransaction(Connection& io_connection, Statement* in_statement, SQLWCHAR* in_text,
                                   SQLINTEGER in_textLength, bool in_isDirect);
    // Shared by C5 and C6 through inheritance; it takes only the completion type, not the handle
    // type that SQLEndTran receives.
    void EndTransaction(Connection& io_connection, SQLSMALLINT in_completionType);
};

// Neither statement state overrides SQLAllocHandle, SQLFreeHandle, SQLGetFunctions, SQLNativeSqlW
// or SQLGetConnectAttr, so in C5 and C6 these run the ConnectionState versions.
class ConnectionState5 : public ConnectionStateStatement
{
public:
    SQLRETURN SQLDisconnect(Connection& io_connection) override;
    // C5 and C6 are the only states with their own transaction end.
    SQLRETURN SQLEndTran(Connection& io_connection, SQLSMALLINT in_handleType, SQLSMALLINT in_completionType) override;
    // Both statement states override execution themselves, while ConnectionStateStatement only
    // offers the ExecuteInTransaction helper.
    SQLRETURN SQLExecute(Connection& io_connection, Statement* in_statement) override;
    SQLRETURN SQLExecDirectW(Connection& io_connection, Statement* in_statement, SQLWCHAR* in_text,
                             SQLINTEGER in_textLength) override;
    void SQLSetConnectAttr(Connection& io_connection, SQLINTEGER in_attribute, SQLPOINTER in_value,
                           SQLINTEGER in_length) override;
    // Replaces ConnectionStateStatement's catalog call for C5 alone; C6 runs the inherited one.
    SQLRETURN ExecuteCatalogFunction(Connection& io_connection, Statement* in_statement, corvo_int32 in_functionId,
                                     const std::vector<Support::Variant>& in_arguments) override;
};

// Overrides the same entries as ConnectionState5 except ExecuteCatalogFunction.
class ConnectionState6 : public ConnectionStateStatement
{
public:
    SQLRETURN SQLDisconnect(Connection& io_connection) override;
    SQLRETURN SQLEndTran(Connection& io_connection, SQLSMALLINT in_handleType, SQLSMALLINT in_completionType) override;
    SQLRETURN SQLExecute(Connection& io_connection, Statement* in_statement) override;
    SQLRETURN SQLExecDirectW(Connection& io_connection, Statement* in_statement, SQLWCHAR* in_text,
                             SQLINTEGER in_textLength) override;
    void SQLSetConnectAttr(Connection& io_connection, SQLINTEGER in_attribute, SQLPOINTER in_value,
                           SQLINTEGER in_length) override;
};

// The five process-wide states.
ConnectionState2& GetConnectionState2();
// These return references, never null; only the five concrete states have a getter here.
ConnectionState3& GetConnectionState3();
ConnectionState4& GetConnectionState4();
ConnectionState5& GetConnectionState5();
ConnectionState6& GetConnectionState6();
} // namespace Corvo::ODBC
