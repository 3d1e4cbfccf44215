// Handle lookup and error posting at the C boundary, written once for the four handle classes.
// GetHandleObject logs a handle that is not registered; the posting operations never throw, so a
// caller can always return SQL_ERROR afterwards.
#pragma once

#include <new>
#include <optional>
#include <type_traits>

#include <sql.h>

#include "Driver/Driver.h"
#include "Driver/HandleSlot.h"
#include "ErrorException.h"
#include "LogAndTrace.h"
#include "ODBCDiagnostics/DiagManager.h"
#include "Task/HandleAccess.h"


namespace Corvo::ODBC::CInterface {
// Diagnostic states the Support enumeration leaves unnamed.
inline constexpr Support::DiagState STATE_STRING_TRUNCATED = static_cast<Support::DiagState>(4);             // 01004
inline constexpr Support::DiagState STATE_MEMORY_ALLOCATION = static_cast<Support::DiagState>(64);           // HY001
inline constexpr Support::DiagState STATE_ATTRIBUTE_CANNOT_BE_SET_NOW = static_cast<Support::DiagState>(71); // HY011

template <typename T>
struct HandleTraits;
template <>
struct HandleTraits<Environment>
{
    static constexpr uint8_t KINDS = HANDLE_ENVIRONMENT;
    static constexpr const char* INVALID_MESSAGE = "Invalid environment handle.";
    static Environment* Find(Driver* in_driver, SQLHANDLE in_handle) { return in_driver->GetEnvironment(in_handle); }
};
template <>
struct HandleTraits<Connection>
{
    static constexpr uint8_t KINDS = HANDLE_CONNECTION;
    static constexpr const char* INVALID_MESSAGE = "Invalid connection handle.";
    static Connection* Find(Driver* in_driver, SQLHANDLE in_handle) { return in_driver->GetConnection(in_handle); }
};
template <>
struct HandleTraits<Statement>
{
    static constexpr uint8_t KINDS = HANDLE_STATEMENT;
    static constexpr const char* INVALID_MESSAGE = "Invalid statement handle.";
    static Statement* Find(Driver* in_driver, SQLHANDLE in_handle) { return in_driver->GetStatement(in_handle); }
};
template <>
struct HandleTraits<Descriptor>
{
    static constexpr uint8_t KINDS = HANDLE_DESCRIPTOR;
    static constexpr const char* INVALID_MESSAGE = "Invalid descriptor handle.";
    static Descriptor* Find(Driver* in_driver, SQLHANDLE in_handle) { return in_driver->GetDescriptor(in_handle); }
};

// The object behind the handle, or null after an ERROR line in the driver log.
template <typename T>
T* GetHandleObject(SQLHANDLE in_handle, const char* in_functionName)
{
    Driver* driver = Driver::GetInstanceUnlocked();
    if constexpr (std::is_same_v<T, Descriptor>)
    {
        CORVO_LOG_FUNCTION_ENTRANCE(driver->GetDriverLog(), "", "CInterface", in_functionName);
    }
    // Only through a handle the call holds: a withdrawn one, being freed, is never read.
    const HandleSlot* slot = HandleSlot::Find(in_handle);
    T* result = HeldHandles::IsHeldHere(slot) ? HandleTraits<T>::Find(driver, in_handle) : nullptr;
    if (nullptr == result)
    {
        CORVO_LOG_ERROR(driver->GetDriverLog(), "", "CInterface", in_functionName, "%s",
                        HandleTraits<T>::INVALID_MESSAGE);
    }
    return result;
}

// GetHandleObject for a call made once per cell: the slot is read without the Driver's maps, and a
// handle found absent goes through GetHandleObject for its log line.
template <typename T>
T* GetHandleObjectPerCell(SQLHANDLE in_handle, const char* in_functionName)
{
    const HandleSlot* slot = HandleSlot::Find(in_handle);
    if ((nullptr != slot) && HeldHandles::IsHeldHere(slot))
    {
        if (T* object = static_cast<T*>(slot->GetObject(HandleTraits<T>::KINDS)))
        {
            return object;
        }
    }
    return GetHandleObject<T>(in_handle, in_functionName);
}

// Makes the error the only record of the call. A call on a connection, an environment or a
// descriptor collects its records apart from the other threads' calls on the handle
// (DiagManager::CallScope): the clear and the post here are one replacement of the handle's records,
// or join the entry's own scope when one is open; a statement's calls run one at a time.
inline void PostAsOnlyRecord(DiagManager& io_diagnostics, const Support::ErrorException& in_error, bool in_isStatement)
{
    std::optional<DiagManager::CallScope> call;
    if (!in_isStatement)
    {
        call.emplace(io_diagnostics);
    }
    io_diagnostics.Clear();
    io_diagnostics.PostError(in_error);
}

// Logs the exception and makes it the handle's only diagnostic record.
template <typename T>
void PostException(SQLHANDLE in_handle, const Support::ErrorException& in_exception,
                   const char* in_functionName) noexcept
{
    try
    {
        Driver* driver = Driver::GetInstanceUnlocked();
        Support::ErrorException copy(in_exception);
        Support::ILogger* log = driver->GetDriverLog();
        if ((nullptr != log) && (log->GetLogLevel() >= Support::LOG_ERROR))
        {
            log->LogError("", "CInterface", in_functionName, copy);
        }
        T* object = GetHandleObject<T>(in_handle, in_functionName);
        if (nullptr == object)
        {
            return;
        }
        if (DiagManager* diagManager = GetDiagManagerOf(object))
        {
            PostAsOnlyRecord(*diagManager, in_exception, std::is_same_v<T, Statement>);
        }
    }
    catch (...)
    {
        try
        {
            if (!Support::Impl::IsTr4ceOff())
            {
                Support::Impl::TraceException("LogErrorMessage", __FILE__, __LINE__,
                                              Support::ErrorException::GetCurrentExceptionAsErrorException());
            }
        }
        catch (...)
        {
            corvo_trace(1, "LogErrorMessage", __FILE__, __LINE__, "%s",
                        "CORVO_ERROR_TRACE(ErrorException::GetCurrentExceptionAsErrorException()) threw!");
        }
    }
}

template <typename T>
void PostError(SQLHANDLE in_handle, Support::DiagState in_state, const Support::corvo_wstring& in_key,
               const char* in_functionName) noexcept
{
    try
    {
        PostException<T>(in_handle, Support::ErrorException(in_state, Support::ODBC_ERROR, in_key, -1, -1),
                         in_functionName);
    }
    catch (...)
    {
        Support::Impl::TraceCurrentException("LogErrorMessage", __FILE__, __LINE__);
    }
}

// Inside a catch block: an ErrorException is posted as it is, anything else as a general error
// ("GenErr1") carrying the exception's text.
template <typename T>
void HandleException(SQLHANDLE in_handle, const char* in_functionName) noexcept
{
    try
    {
        try
        {
            throw;
        }
        catch (const Support::ErrorException& e)
        {
            PostException<T>(in_handle, e, in_functionName);
        }
        catch (...)
        {
            PostException<T>(in_handle,
                             Support::ErrorException(Support::DIAG_GENERAL_ERROR, Support::ODBC_ERROR, u"GenErr1",
                                                     {Support::GetCurrentExceptionMessage()}, -1, -1),
                             in_functionName);
        }
    }
    catch (...)
    {
        Driver* driver = Driver::HasInstance() ? Driver::GetInstanceUnlocked() : nullptr;
        CORVO_LOG_CURRENT_EXCEPTION(driver ? driver->GetDriverLog() : nullptr, "", "CInterface", in_functionName);
        PostError<T>(in_handle, Support::DIAG_GENERAL_ERROR, u"GenErr", in_functionName);
    }
}

// The catch clauses of the boundary: an ErrorException keeps its state, a memory shortage becomes
// HY001, anything else a general error; the result is SQL_ERROR.
template <typename T, typename Body>
SQLRETURN GuardBoundary(SQLHANDLE in_handle, const char* in_functionName, Body&& in_body) noexcept
{
    try
    {
        return in_body();
    }
    catch (const Support::ErrorException& e)
    {
        PostException<T>(in_handle, e, in_functionName);
    }
    catch (const std::bad_alloc&)
    {
        PostError<T>(in_handle, STATE_MEMORY_ALLOCATION, u"MemAllocErr", in_functionName);
    }
    catch (...)
    {
        HandleException<T>(in_handle, in_functionName);
    }
    return SQL_ERROR;
}
} // namespace Corvo::ODBC::CInterface
