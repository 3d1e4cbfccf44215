// The set-up's own error: a type that selects its message (a string resource) and the installer
// error code that ConfigDSN posts for it. Not an ErrorException: it carries no diagnostic.
#pragma once

#include "corvo_wstring.h"

#include <cstdint>

namespace Corvo::DriverSupport {
enum DSSetupErrorType : std::int32_t
{
    DS_SETUP_INVALID_HWND = 0,
    DS_SETUP_INVALID_KEYWORD_VALUE = 1,
    DS_SETUP_INVALID_NAME = 2,
    DS_SETUP_INVALID_REQUEST_TYPE = 3,
    DS_SETUP_REQUEST_FAILED = 4,
    DS_SETUP_DRIVER_SPECIFIC = 5,
    DS_SETUP_REGISTRY_WRITE = 6,
    DS_SETUP_INVALID_DSN = 7,
    DS_SETUP_INVALID_LOG_FILE_COUNT = 8,
    DS_SETUP_INVALID_LOG_FILE_SIZE = 9
};

// The installer's error codes (odbcinst.h).
inline constexpr std::int32_t DS_INSTALLER_REQUEST_FAILED = 11;

class DSSetupException
{
public:
    explicit DSSetupException(std::int32_t in_type) : m_type(in_type) {}
    virtual ~DSSetupException() = default;

    std::int32_t GetErrorType() const { return m_type; }
    // The text of the type's string resource.
    Corvo::Support::corvo_wstring GetErrorMessage() const;
    std::int32_t GetInstallerErrorCode() const;

private:
    std::int32_t m_type;
};
} // namespace Corvo::DriverSupport
