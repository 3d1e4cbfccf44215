// Stateless operations on paths and directories. Paths are corvo_wstring values handed to the
// system as UTF-8; both '/' and '\' separate directories when a path is split.
#pragma once

#include "IFile.h"

#include <string>
#include <vector>

namespace Corvo {
namespace Support {

class FileSystemUtils
{
public:
    // True when created, false when it already existed; other failures throw "CannotOpenFile".
    static bool CreateDirectoryW(const corvo_wstring& in_path);
    // The directory part of a file path, when it has one; not recursive.
    static void CreateParentDirectory(const corvo_wstring& in_filePath);
    static corvo_wstring GetCurrentWorkingDirectory();
    // Appends the names of the root's subdirectories; false when the root is not a directory.
    static bool GetSubdirectories(const corvo_wstring& in_root, std::vector<corvo_wstring>& out_names);
    // True when removed, false when there was no such file.
    static bool RemoveFile(const corvo_wstring& in_path);
    static void RenameFile(const corvo_wstring& in_source, const corvo_wstring& in_destination);
    static void SplitFilenameExt(const corvo_wstring& in_basename, corvo_wstring& out_name, corvo_wstring& out_ext);
    static void SplitPath(const corvo_wstring& in_path, corvo_wstring& out_directory, corvo_wstring& out_fileName);
    static const corvo_wstring& GetDirectorySeparator();
    // A new random (version 4) UUID in lower-case hexadecimal groups.
    static std::string CreateSequentialUuidString();

    // A new private folder (mode 0700) with a unique name under in_parent, or under $TMPDIR
    // (else /tmp) when in_parent is empty; its path.
    static corvo_wstring CreatePrivateDirectory(const corvo_wstring& in_parent, const char* in_prefix);
};

class FileUtils
{
public:
    // The C stream mode text of an open mode into a buffer of at least four bytes.
    static void GetModeString(FileOpenMode in_mode, char* out_buffer);
};

} // namespace Support
} // namespace Corvo
