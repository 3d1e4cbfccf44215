/*
 * Reads odbcinst.ini through an ODBC installer library loaded at run time. The constructor picks
 * the first listed library exporting SQLGetPrivateProfileString and keeps that function's pointer.
 * Every query goes through Query, which retries with larger buffers until the answer fits. Section
 * and key lists come back NUL-separated and are split by SplitList, and ReadSection and
 * FindDriverSection build on GetSections. OdbcInstallerGetPrivateProfileString offers the same
 * function through one process-wide instance created on first use.
 */
#include "OdbcInstIni.h"

#include <climits>
#include <mutex>

#include <sys/stat.h>

#include "OdbcInstaller.h"

#include "SharedLibrary.h"
#include "tools/strutil.h"
#include "tools/trace.h"

namespace Corvo {
namespace Support {

namespace {

constexpr const char* ODBCINST_FILE = "ODBCINST.INI";

class HasProfileFunctions : public ISharedLibraryPredicate
{
public:
    // Accepts a candidate library only if the profile function can be found in it.
    bool IsAcceptable(SharedLibrary& in_library) override
    {
        return in_library.GetSymbol("SQLGetPrivateProfileString", false) != nullptr;
    }
};

std::vector<std::string> SplitList(const std::string& in_list)
{
    std::vector<std::string> items;
    // Splits a NUL-separated list and drops empty pieces, so "a\0b\0\0" gives a and b.
    for (size_t start = 0; start < in_list.size();)
    {
        size_t end = in_list.find('\0', start);
        if (end == std::string::npos)
            end = in_list.size();
        if (end > start)
            items.emplace_back(in_list, start, end - start);
        start = end + 1;
    }
    return items;
}

// Whether a Driver value names the library: a path to the same file, or a bare file name (which
// the loader looks up in its own folders) equal to the library's.
bool NamesLibrary(const std::string& in_value, const std::string& in_library)
{
    if (in_value.empty() || in_library.empty())
        return false;
    // A bare name is compared with the text after the library path's last slash, so "libx.so"
    // matches "/opt/lib/libx.so".
    if (std::string::npos == in_value.find('/'))
        return in_value == in_library.substr(in_library.rfind('/') + 1);
    struct stat named = {};
    struct stat library = {};
    // A path matches when both stat calls succeed and report the same device and inode. Links and
    // different spellings of one file therefore match, and a file that cannot be stat'ed never
    // does.
    return (0 == stat(in_value.c_str(), &named)) && (0 == stat(in_library.c_str(), &library)) &&
           (named.st_dev == library.st_dev) && (named.st_ino == library.st_ino);
}

} // namespace

std::vector<std::string> OdbcInstIni::DefaultLibraries()
{
    return {"libodbcinst.so.2", "libodbcinst.so.1", "libodbcinst.so"};
}

OdbcInstIni::OdbcInstIni(const std::vector<std::string>& in_libraries)
{
    HasProfileFunctions predicate;
    m_library = std::make_unique<SharedLibrary>(in_libraries, predicate, nullptr);
    // The pointer is fetched once here and used by every Query and GetPrivateProfileString call.
    m_getProfileString = reinterpret_cast<GetProfileString>(m_library->GetSymbol("SQLGetPrivateProfileString", true));
}

OdbcInstIni::~OdbcInstIni() = default;

std::string OdbcInstIni::Query(const char* in_section, const char* in_entry)
{
    // The function reports only what fitted: grow until the answer leaves room to spare.
    for (int size = 4096;; size *= 2)
    {
        std::string buffer(static_cast<size_t>(size), '\0');
        // The empty default makes a missing section or key read as empty text. Null section and
        // entry ask for lists: all sections, or a section's keys.
        int length = m_getProfileString(in_section, in_entry, "", buffer.data(), size, ODBCINST_FILE);
        if (length < 0)
            return std::string();
        // A length within two of the buffer size may be cut off, so the buffer doubles. For
        // example, a 5000-byte answer comes back at most 4096 long, then fits in 8192. Growth
        // stops before the size could overflow int, returning whatever fitted.
        if (length < size - 2 || size > INT_MAX / 2)
        {
            buffer.resize(static_cast<size_t>(length));
            return buffer;
        }
    }
}

std::vector<std::string> OdbcInstIni::GetSections()
{
    return SplitList(Query(nullptr, nullptr));
}

bool OdbcInstIni::ReadSection(const std::string& in_section, Entries& out_entries)
{
    bool found = false;
    for (const std::string& section : GetSections())
        found = found || EqualsIgnoreCase(section, in_section);
    if (!found)
        return false;
    for (const std::string& key : SplitList(Query(in_section.c_str(), nullptr)))
        out_entries.emplace_back(key, Query(in_section.c_str(), key.c_str()));
    return true;
}

std::string OdbcInstIni::FindDriverSection(const std::string& in_libraryPath)
{
    for (const std::string& section : GetSections())
    {
        // The first section, in list order, whose Driver value names the library wins.
        if (NamesLibrary(Query(section.c_str(), "Driver"), in_libraryPath))
            return section;
    }
    return std::string();
}

int OdbcInstIni::GetPrivateProfileString(const char* in_section, const char* in_key, const char* in_default,
                                         char* out_buffer, int in_bufferSize, const char* in_fileName)
{
    return m_getProfileString(in_section, in_key, in_default, out_buffer, in_bufferSize, in_fileName);
}

int OdbcInstallerGetPrivateProfileString(const char* in_section, const char* in_key, const char* in_default,
                                         char* out_buffer, int in_bufferSize, const char* in_fileName)
{
    // Loaded once and never unloaded: unloading drops the library's own file cache even at exit.
    static std::once_flag once;
    static OdbcInstIni* installer = nullptr;
    std::call_once(once, [] {
        try
        {
            // If loading fails here, installer stays null. Every later call then returns 0 without
            // retrying, since call_once has completed.
            installer = new OdbcInstIni();
        }
        catch (...)
        {
            CORVO_TRACE(1, "%s", "No ODBC installer library could be loaded.");
        }
    });
    if (nullptr == installer)
        return 0;
    return installer->GetPrivateProfileString(in_section, in_key, in_default, out_buffer, in_bufferSize, in_fileName);
}

} // namespace Support
} // namespace Corvo
