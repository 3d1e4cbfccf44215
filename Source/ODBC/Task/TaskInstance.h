// A task object of the class T: the call's own copy of its arguments, built on the application's
// thread so that the call can go on on a pool thread after the export has returned. Wide input
// strings are copied; the wide output strings and the output values of SQLBrowseConnectW,
// SQLDriverConnectW, SQLDescribeColW and SQLColAttributeW (for a string field) are held by the task
// and handed over to the call that collects the result; catalog names are converted once, here.
#pragma once

#include <cstring>
#include <type_traits>
#include <vector>

#include "CInterface/BoundaryErrors.h"
#include "CInterface/CInterfaceUtilities.h"
#include "Corvo.h"
#include "Descriptor/DescriptorHelper.h"
#include "ODBCDiagnostics/DiagManager.h"
#include "Task/HandleAccess.h"
#include "Task/ODBCTaskRun.h"
#include "Task/Tasks.h"

namespace Corvo::ODBC {
namespace TaskTraits {
// Each concept tests only whether a parameter struct has a given member. The constructor and
// IsOutputClass use them to choose what to copy or hold for the task class in hand.
template <typename P>
concept HasStatementText = requires(P p)
{
    p.m_statementText;
};
template <typename P>
concept HasConnectionString = requires(P p)
{
    p.m_inConnectionString;
};
template <typename P>
concept HasServerName = requires(P p)
{
    p.m_serverName;
};
template <typename P>
concept HasOutConnectionString = requires(P p)
{
    p.m_outConnectionString;
};
template <typename P>
concept HasColumnName = requires(P p)
{
    p.m_columnName;
};
template <typename P>
concept HasCharacterAttribute = requires(P p)
{
    p.m_characterAttributePtr;
};
// A task class counts as catalog when it declares NAME_COUNT; that picks RunWithNames over
// DoSynchronously.
template <typename T>
concept IsCatalog = requires
{
    T::NAME_COUNT;
};

// The wide form is told apart by the member's pointer type: SQLWCHAR* is wide, any other type is
// not.
template <typename Pointer>
constexpr bool IsWide = std::is_same_v<Pointer, SQLWCHAR*>;
} // namespace TaskTraits

// The concrete task Run executes. It owns the parameters and every buffer its redirected pointers
// aim at, so they live exactly as long as the task.
template <typename T>
class TaskInstance final : public T
{
public:
    using Handle = typename T::HandleType;
    using Params = typename T::TaskParameters;

    // m_parameters starts as a copy of the application's parameters. For the wide forms below, its
    // string and output pointers are then moved into members of the task.
    TaskInstance(Handle* in_handle, const Params& in_params) : m_parameters(in_params)
    {
        this->AttachHandle(in_handle);
        using namespace TaskTraits;
        if constexpr (HasStatementText<Params>)
        {
            if constexpr (IsWide<decltype(Params::m_statementText)>)
            {
                // A struct holds one statement text at most, so slot 0 is enough.
                CopyInput(m_parameters.m_statementText, m_parameters.m_textLength, m_inputs[0]);
            }
        }
        if constexpr (HasConnectionString<Params>)
        {
            if constexpr (IsWide<decltype(Params::m_inConnectionString)>)
            {
                CopyInput(m_parameters.m_inConnectionString, m_parameters.m_stringLength1, m_inputs[0]);
                // The output connection string is written into m_output and its length into
                // m_held. The application's variables are left alone until Collect.
                HoldOutput(m_parameters.m_outConnectionString, m_parameters.m_bufferLength);
                m_parameters.m_stringLength2Ptr = &m_held.m_length;
            }
        }
        if constexpr (HasServerName<Params>)
        {
            if constexpr (IsWide<decltype(Params::m_serverName)>)
            {
                // The three connect strings fill the three input slots, one each.
                CopyInput(m_parameters.m_serverName, m_parameters.m_nameLength1, m_inputs[0]);
                CopyInput(m_parameters.m_userName, m_parameters.m_nameLength2, m_inputs[1]);
                CopyInput(m_parameters.m_authentication, m_parameters.m_nameLength3, m_inputs[2]);
            }
        }
        if constexpr (HasColumnName<Params>)
        {
            if constexpr (IsWide<decltype(Params::m_columnName)>)
            {
                HoldOutput(m_parameters.m_columnName, m_parameters.m_bufferLength);
                m_parameters.m_nameLengthPtr = &m_held.m_length;
                m_parameters.m_dataTypePtr = &m_held.m_dataType;
                m_parameters.m_columnSizePtr = &m_held.m_columnSize;
                m_parameters.m_decimalDigitsPtr = &m_held.m_decimalDigits;
                m_parameters.m_nullablePtr = &m_held.m_nullable;
            }
        }
        if constexpr (HasCharacterAttribute<Params>)
        {
            // For column attributes the wide form is chosen by WIDE_FORM rather than by pointer
            // type.
            if constexpr (1 == T::WIDE_FORM)
            {
                if (DescriptorHelper::IsStringField(static_cast<int16_t>(m_parameters.m_fieldIdentifier)))
                {
                    if ((nullptr != m_parameters.m_characterAttributePtr) && (m_parameters.m_bufferLength > 0))
                    {
                        // Column attribute lengths count bytes, so the buffer holds m_bufferLength
                        // bytes. HoldOutput multiplies by the unit size instead: 20 gives 20 bytes
                        // here, but 40 for a 2-byte column name.
                        m_output.assign(static_cast<size_t>(m_parameters.m_bufferLength), 0);
                        m_parameters.m_characterAttributePtr = m_output.data();
                    }
                    // A numeric field is not held: its pointers stay the application's, the body
                    // writes them directly, and m_outputsHeld stays false.
                    m_parameters.m_stringLengthPtr = &m_held.m_length;
                    m_parameters.m_numericAttributePtr = &m_held.m_numeric;
                    m_outputsHeld = true;
                }
            }
        }
        if constexpr (IsCatalog<T>)
        {
            // Names are converted once, on the application's thread, in the handle's encoding. The
            // pool thread then reads only m_names, and only wide SQLTables cuts its last name at
            // NUL.
            ConvertNamesToWide<T::WIDE_FORM, T::NAME_COUNT>(
                m_parameters.m_names, GetAppCharEncodingOf(in_handle), m_names,
                (1 == T::WIDE_FORM) && std::is_same_v<T, SQLTablesTask<T::WIDE_FORM>>);
        }
    }

    SQLRETURN RunBody() override
    {
        if constexpr (TaskTraits::IsCatalog<T>)
        {
            return T::RunWithNames(this->m_handle, m_names, m_parameters);
        }
        else
        {
            return T::DoSynchronously(this->m_handle, m_parameters);
        }
    }

    // The stored result; the held outputs go to the collecting call's pointers when it succeeded.
    SQLRETURN Collect(const Params& in_polling)
    {
        SQLRETURN result = this->GetResult();
        if constexpr (IsOutputClass())
        {
            // Only SQL_SUCCESS, SQL_SUCCESS_WITH_INFO and SQL_NEED_DATA carry outputs. Any other
            // result returns without handing anything over.
            if (!((SQL_SUCCESS == result) || (SQL_SUCCESS_WITH_INFO == result) || (SQL_NEED_DATA == result)))
            {
                return result;
            }
            bool truncated = false;
            bool cutBelowFirstBuffer = false;
            HandOver(in_polling, truncated, cutBelowFirstBuffer);
            // A warning is posted only when the copy truncated and the polling buffer is smaller
            // than the one the task ran with. SQL_SUCCESS then becomes SQL_SUCCESS_WITH_INFO, and
            // other results stay.
            if (truncated && cutBelowFirstBuffer)
            {
                GetDiagManagerOf(this->m_handle)
                    ->PostWarning(CInterface::STATE_STRING_TRUNCATED, Support::ODBC_ERROR, u"StrRightTruncWarn", -1,
                                  -1);
                if (SQL_SUCCESS == result)
                {
                    result = SQL_SUCCESS_WITH_INFO;
                }
            }
        }
        return result;
    }

private:
    // True only for the wide forms of column attribute, column description and output connection
    // string. Other classes collect just the stored result.
    static constexpr bool IsOutputClass()
    {
        using namespace TaskTraits;
        if constexpr (HasCharacterAttribute<Params>)
        {
            return 1 == T::WIDE_FORM;
        }
        else if constexpr (HasColumnName<Params>)
        {
            return IsWide<decltype(Params::m_columnName)>;
        }
        else if constexpr (HasOutConnectionString<Params>)
        {
            return IsWide<decltype(Params::m_outConnectionString)>;
        }
        return false;
    }

    // The application may reuse its buffer once the export returned: the task reads its own copy.
    template <typename Length>
    void CopyInput(SQLWCHAR*& io_text, Length& io_length, std::vector<uint8_t>& io_copy)
    {
        // A null text stays null and keeps its length.
        if (nullptr == io_text)
        {
            return;
        }
        const int32_t units = CInterfaceUtilities::CopySQLWCHARBufferFromDriverManager(io_text, io_length, io_copy);
        // A terminator after the copy, so that even an empty text keeps a pointer.
        io_copy.resize(io_copy.size() + CInterfaceUtilities::GetSQLWCHARUnitSize(), 0);
        io_text = reinterpret_cast<SQLWCHAR*>(io_copy.data());
        // The length becomes the number of units copied, narrowed to the field's own type.
        io_length = CORVO_NUMERIC_CAST(Length, units);
    }

    void HoldOutput(SQLWCHAR*& io_buffer, SQLSMALLINT in_bufferLength)
    {
        // A null buffer or a non-positive length is not held, so m_output stays empty and the
        // pointer in the parameters stays as given.
        if ((nullptr != io_buffer) && (in_bufferLength > 0))
        {
            m_output.assign(static_cast<size_t>(in_bufferLength) * CInterfaceUtilities::GetSQLWCHARUnitSize(), 0);
            io_buffer = reinterpret_cast<SQLWCHAR*>(m_output.data());
        }
    }

    template <typename Value>
    static void Give(Value* out_target, const Value& in_value)
    {
        // Null output pointers of the polling call are skipped.
        if (nullptr != out_target)
        {
            *out_target = in_value;
        }
    }

    void HandOver(const Params& in_polling, bool& out_truncated, bool& out_cutBelowFirstBuffer)
    {
        using namespace TaskTraits;
        void* target = nullptr;
        SQLSMALLINT pollingLength = 0;
        bool inBytes = false;
        if constexpr (HasCharacterAttribute<Params>)
        {
            // A non-string field was written directly by the body, so nothing is handed over.
            if (!m_outputsHeld)
            {
                return;
            }
            Give(in_polling.m_stringLengthPtr, m_held.m_length);
            Give(in_polling.m_numericAttributePtr, m_held.m_numeric);
            target = in_polling.m_characterAttributePtr;
            pollingLength = in_polling.m_bufferLength;
            inBytes = true;
        }
        else if constexpr (HasColumnName<Params>)
        {
            Give(in_polling.m_nameLengthPtr, m_held.m_length);
            Give(in_polling.m_dataTypePtr, m_held.m_dataType);
            Give(in_polling.m_columnSizePtr, m_held.m_columnSize);
            Give(in_polling.m_decimalDigitsPtr, m_held.m_decimalDigits);
            Give(in_polling.m_nullablePtr, m_held.m_nullable);
            target = in_polling.m_columnName;
            pollingLength = in_polling.m_bufferLength;
        }
        else
        {
            Give(in_polling.m_stringLength2Ptr, m_held.m_length);
            target = in_polling.m_outConnectionString;
            pollingLength = in_polling.m_bufferLength;
        }
        // The lengths and values above are given even when there is no string to copy.
        if (m_output.empty() || (nullptr == target))
        {
            return;
        }
        // Never more than the task's own buffer holds.
        const int32_t unit = CInterfaceUtilities::GetSQLWCHARUnitSize();
        // Example with 2-byte units: buffer length 8 gives 16 bytes, 14 of them available beside
        // the terminator. A 10-character name holds 20 bytes, so 14 bytes (7 characters) are
        // copied. A negative length copies nothing.
        const int32_t held = inBytes ? m_held.m_length : m_held.m_length * unit;
        const int32_t available = static_cast<int32_t>(m_output.size()) - unit;
        const int32_t bytes = std::max(0, std::min(held, available));
        std::vector<uint8_t> source(m_output.begin(), m_output.begin() + bytes);
        // A zero terminator follows the copied bytes.
        source.resize(source.size() + unit, 0);
        CInterfaceUtilities::CopySQLWCHARBufferToDriverManager(source, inBytes ? bytes : bytes / unit, target,
                                                               pollingLength, inBytes, out_truncated, true);
        // Compared with the buffer length the body wrote into, so a polling buffer at least as
        // large never adds the warning.
        out_cutBelowFirstBuffer = pollingLength < m_parameters.m_bufferLength;
    }

    // Targets of the redirected output pointers while the body runs. Collect copies them to the
    // polling call's pointers.
    struct HeldOutputs
    {
        SQLSMALLINT m_length = 0;
        SQLSMALLINT m_dataType = 0;
        SQLULEN m_columnSize = 0;
        SQLSMALLINT m_decimalDigits = 0;
        SQLSMALLINT m_nullable = 0;
        SQLLEN m_numeric = 0;
    };

    Params m_parameters;
    std::vector<uint8_t> m_inputs[3];
    std::vector<uint8_t> m_output;
    HeldOutputs m_held;
    // Set only for a held string column attribute. HandOver returns early when it is false.
    bool m_outputsHeld = false;
    static constexpr size_t NameSlots()
    {
        if constexpr (TaskTraits::IsCatalog<T>)
        {
            return T::NAME_COUNT;
        }
        // One slot for non-catalog tasks, since an array member cannot have zero elements.
        return 1;
    }

    Support::corvo_wstring m_names[NameSlots()];
};
} // namespace Corvo::ODBC
