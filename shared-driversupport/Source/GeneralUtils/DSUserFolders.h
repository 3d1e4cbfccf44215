// The current user's own folders: the home and the XDG base folders below which the driver keeps
// its keys and caches, and folders that no other user may enter.
#pragma once

#include <string>

#include <sys/types.h>

namespace Corvo::DriverSupport {
class DSUserFolders
{
public:
    // The driver's folder below the user's base folders (and below /etc). It is fixed, not taken
    // from the product registration, so that the DSN set-up and the connection, which may run in
    // different processes, always find the same files.
    static constexpr const char* DRIVER_FOLDER = "corvo/nimbuswayodbc";

    // The user's home: $HOME when it is an absolute path, else the password database's; empty
    // when neither is known.
    static std::string GetHomeFolder();

    // The folder an XDG variable names ("XDG_CONFIG_HOME") when it holds an absolute path, else
    // in_fallbackUnderHome below the home (".config"); without a trailing "/"; empty without a home.
    static std::string GetBaseFolder(const char* in_variable, const char* in_fallbackUnderHome);

    // Creates each missing folder of an absolute path with the mode, leaving those that exist as
    // they are; false with errno set when one cannot be made.
    static bool MakeFolders(const std::string& in_folder, mode_t in_mode);

    // A folder of the current user alone: the missing ones are made with mode 0700; the last must
    // be a real folder (not a link) owned by the user, and loses any access of others. False with
    // the reason when it cannot be had.
    static bool MakePrivateFolder(const std::string& in_folder, std::string& out_problem);

    // A folder the user named for the driver's files: the missing ones are made with mode 0700;
    // the folder is used only when it belongs to the user and nobody else can write to it (its
    // mode is left as the user keeps it). False with the reason otherwise.
    static bool MakeUserFolder(const std::string& in_folder, std::string& out_problem);

    // Whether the path names the shared temporary folder itself (the swap-file folder, $TMPDIR or
    // /tmp), which every local user can write to.
    static bool IsTemporaryFolder(const std::string& in_folder);
};
} // namespace Corvo::DriverSupport
