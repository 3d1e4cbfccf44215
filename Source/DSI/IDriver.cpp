#include "IDriver.h"

#include <filesystem>
#include <system_error>

using namespace Corvo::DSI;

IDriver::~IDriver()
{
    if (m_temporaryFolder.IsNull() || (0 == m_temporaryFolder.GetLength()))
    {
        return;
    }
    // The folder is the driver's private one: the files left in it are the driver's own (swap
    // files of results never closed cleanly). Only those go, never what lies below a subfolder,
    // and a link is removed as a link.
    const std::filesystem::path folder(m_temporaryFolder.GetAsUTF8());
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && (it != end); it.increment(error))
    {
        std::error_code ignored;
        if (!it->is_directory(ignored) || it->is_symlink(ignored))
        {
            std::filesystem::remove(it->path(), ignored);
        }
    }
    std::filesystem::remove(folder, error);
}

void IDriver::SetTemporaryFolder(const Support::corvo_wstring& in_path)
{
    m_temporaryFolder = in_path;
}
