/*
 * Maps a set-up error type to the string resource of its message and the installer error code to
 * report, through one table whose row index is the type. Any type outside the table falls back to
 * the request-failed row, so neither getter can index out of range.
 */
#include "Dialogs/DSSetupException.h"

#include "Dialogs/DSStringResources.h"

#include <array>

namespace Corvo::DriverSupport {
namespace {
struct SetupError
{
    std::uint32_t m_stringId;
    std::int32_t m_installerCode;
};

// Indexed by the error type.
constexpr std::array<SetupError, 10> SETUP_ERRORS = {{{9102, 3},
                                                      {9103, 8},
                                                      {9104, 7},
                                                      {9105, 5},
                                                      {9106, 11},
                                                      {9107, 11},
                                                      {9110, 19},
                                                      {9109, 11},
                                                      {9111, 11},
                                                      {9112, 11}}};

// Rows follow the enum values, so type 6 (registry write) gives {9110, 19} and type 7 (invalid
// DSN) gives {9109, 11}. A type of -1 or 12 fails the range test and reads row 4, {9106, 11}.
const SetupError& ErrorOf(std::int32_t in_type)
{
    const bool known = (0 <= in_type) && (static_cast<std::size_t>(in_type) < SETUP_ERRORS.size());
    return SETUP_ERRORS[known ? static_cast<std::size_t>(in_type) : static_cast<std::size_t>(DS_SETUP_REQUEST_FAILED)];
}
} // namespace

Corvo::Support::corvo_wstring DSSetupException::GetErrorMessage() const
{
    return LoadStringResource(ErrorOf(m_type).m_stringId);
}

std::int32_t DSSetupException::GetInstallerErrorCode() const
{
    return ErrorOf(m_type).m_installerCode;
}
} // namespace Corvo::DriverSupport
