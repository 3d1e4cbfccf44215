// A dynamic library loaded at run time (dlopen with RTLD_NOW), its symbols resolved by name, and
// unloaded when the object goes. Paths are UTF-8; no path means the main program itself.
#pragma once

#include <string>
#include <vector>

#include "corvo_wstring.h"

namespace Corvo {
namespace Support {

class ILogger;
class SharedLibrary;

class ISharedLibraryPredicate
{
public:
    virtual ~ISharedLibraryPredicate() = default;
    // Called with the candidate loaded and its path set, so it may resolve and call functions.
    virtual bool IsAcceptable(SharedLibrary& in_library) = 0;
};

class SharedLibrary
{
public:
    // Null path: the main program module.
    SharedLibrary(const char* in_sharedLibraryPath, ILogger* in_log);
    SharedLibrary(const std::string& in_sharedLibraryPath, ILogger* in_log);
    // The same with the path as the string class holds it: NULL means the main program.
    SharedLibrary(const corvo_wstring& in_sharedLibraryPath, ILogger* in_log);
    SharedLibrary(const std::vector<corvo_wstring>& in_sharedLibraryPaths, ISharedLibraryPredicate& in_predicate,
                  ILogger* in_log);
    // Loads the first library of the list that loads and that the predicate accepts.
    SharedLibrary(const std::vector<std::string>& in_sharedLibraryPaths, ISharedLibraryPredicate& in_predicate,
                  ILogger* in_log);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Null when missing and not required; a missing required symbol throws.
    void* GetSymbol(const char* in_symbol, bool in_isRequired);
    // The loaded path; empty with IsMainProgram for the main program.
    const std::string& GetPath() const { return m_sharedLibraryPath; }
    bool IsMainProgram() const { return m_isMainProgram; }

    // The path as messages show it: in double quotes with inner quotes doubled; "<NULL>" for none.
    static std::string Escape(const char* in_path);

private:
    void LoadSingle(const char* in_path);
    void LoadFirstAccepted(const std::vector<std::string>& in_paths, ISharedLibraryPredicate& in_predicate);

    ILogger* m_log;
    std::string m_sharedLibraryPath;
    bool m_isMainProgram = false;
    void* m_handle = nullptr;
};

} // namespace Support
} // namespace Corvo
