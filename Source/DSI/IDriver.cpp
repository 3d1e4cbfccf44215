#include "IDriver.h"

#include <filesystem>
#include <system_error>

using namespace Corvo::DSI;

IDriver::~IDriver()
{
    if (!m_temporaryFolder.IsNull() && (0 < m_temporaryFolder.GetLength()))
    {
        // The folder is the driver's own (private, uniquely named), so whatever is left in it is
        // the driver's too: swap files of result sets that were never closed cleanly.
        std::error_code error;
        std::filesystem::remove_all(std::filesystem::path(m_temporaryFolder.GetAsUTF8()), error);
    }
}

void IDriver::SetTemporaryFolder(const Support::corvo_wstring& in_path)
{
    m_temporaryFolder = in_path;
}
