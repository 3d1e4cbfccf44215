/*
 * Finds and reads the 32-byte secret key of the user or the machine scope, and makes the key file
 * on first use when asked. GetKeyPath picks the path. For the machine it takes an absolute path
 * from the environment variable, else the fixed file under /etc. For the user it takes a folder
 * under the XDG config base. LoadKey opens that path and calls CreateKeyFile when the file is
 * missing and creation is allowed. It then checks the file's type, owner, mode and size before
 * reading. Each failure in LoadKey and CreateKeyFile leaves through Throw.
 */
#include "Security/DSSecretKeyStore.h"

#include "ErrorException.h"
#include "GeneralUtils/DSUserFolders.h"
#include "tools/crt.h"
#include "tools/sysutil.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Corvo::Support;

namespace Corvo::DriverSupport {
namespace {
constexpr const char* KEY_FOLDER = DSUserFolders::DRIVER_FOLDER;
constexpr const char* KEY_FILE = "secret.key";

// The path is always the message's first parameter. The detail becomes a second parameter only
// when it is not empty.
[[noreturn]] void Throw(const char16_t* in_key, const std::string& in_path, const std::string& in_detail = "")
{
    std::vector<corvo_wstring> parameters{corvo_wstring::CreateFromUTF8(in_path)};
    if (!in_detail.empty())
    {
        parameters.push_back(corvo_wstring::CreateFromUTF8(in_detail));
    }
    throw ErrorException(DIAG_GENERAL_ERROR, DS_ERROR, corvo_wstring(in_key), parameters);
}

// A null pointer, as getenv gives for an unset variable, is rejected before indexing. An empty
// string fails on its terminating zero.
bool IsAbsolute(const char* in_path)
{
    return (nullptr != in_path) && ('/' == in_path[0]);
}

// Writes a new key beside the final name and links it into place: the name appears complete or
// not at all, and a key another process made in the meantime wins and is kept.
void CreateKeyFile(DSSecretKeyScope in_scope, const std::string& in_path)
{
    const bool machine = (DS_KEY_SCOPE_MACHINE == in_scope);
    // in_path comes from GetKeyPath and always holds a '/', so this keeps everything before the
    // last one. For example, /etc/a/secret.key gives /etc/a.
    const std::string folder = in_path.substr(0, in_path.rfind('/'));
    // Everyone may list the machine key's folders (0755), but only the user may list the user's
    // (0700).
    if (!DSUserFolders::MakeFolders(folder, machine ? 0755 : 0700))
    {
        Throw(u"DSSecretKeyCreateError", in_path, Corvo::corvo_strerror(errno));
    }
    DSSecretKeyStore::Key key = {};
    unsigned char suffix[8] = {};
    // Eight random bytes beside the key make a temporary name another creator is unlikely to pick.
    // If either RAND_bytes call fails, it stops before any file exists.
    if ((1 != RAND_bytes(key.data(), static_cast<int>(key.size()))) || (1 != RAND_bytes(suffix, sizeof(suffix))))
    {
        Throw(u"DSSecretKeyCreateError", in_path, "RAND_bytes");
    }
    // 32 bytes hold '.', 16 hex digits, ".new" and the terminating zero (22 bytes), so the name is
    // never cut short.
    char name[32] = {};
    std::snprintf(name, sizeof(name), ".%02x%02x%02x%02x%02x%02x%02x%02x.new", suffix[0], suffix[1], suffix[2],
                  suffix[3], suffix[4], suffix[5], suffix[6], suffix[7]);
    const std::string temporary = folder + "/" + name;
    const mode_t mode = machine ? 0644 : 0600;
    // O_EXCL refuses a name that already exists, so a leftover or planted temporary file is never
    // reused.
    const int fd =
        corvo_open_regular(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600, CORVO_OPEN_THIS_USER, nullptr);
    if (fd < 0)
    {
        Throw(u"DSSecretKeyCreateError", in_path, Corvo::corvo_strerror(errno));
    }
    // The chain stops at the first failing step, and a short write counts as failure. errno is
    // saved before cleanse and close can change it.
    const bool written = (0 == fchmod(fd, mode)) &&
                         (static_cast<ssize_t>(key.size()) == write(fd, key.data(), key.size())) && (0 == fsync(fd));
    const int error = errno;
    // The key is wiped from memory before anything below can throw. LoadKey reads it back from the
    // file.
    OPENSSL_cleanse(key.data(), key.size());
    close(fd);
    // link never replaces an existing name. If another process linked its key first, EEXIST counts
    // as success and that key is kept, so concurrent first uses all end up reading one key.
    const bool linked = written && ((0 == link(temporary.c_str(), in_path.c_str())) || (EEXIST == errno));
    const int linkError = errno;
    // The temporary name is removed whether or not the link worked. A linked key stays reachable
    // under in_path.
    unlink(temporary.c_str());
    if (!linked)
    {
        // Reports the link's error when the file was written, else the error of the failed write
        // step.
        Throw(u"DSSecretKeyCreateError", in_path, Corvo::corvo_strerror(written ? linkError : error));
    }
}

std::string OctalMode(mode_t in_mode)
{
    char text[8] = {};
    // Shows only the permission bits as three octal digits; for example, mode 0100664 prints as
    // "664".
    std::snprintf(text, sizeof(text), "%03o", static_cast<unsigned>(in_mode & 0777));
    return text;
}
} // namespace

std::string DSSecretKeyStore::GetKeyPath(DSSecretKeyScope in_scope)
{
    if (DS_KEY_SCOPE_MACHINE == in_scope)
    {
        const char* named = std::getenv(MACHINE_KEY_VARIABLE);
        // An unset or relative variable falls back to the fixed path under /etc.
        return IsAbsolute(named) ? std::string(named) : std::string("/etc/") + KEY_FOLDER + "/" + KEY_FILE;
    }
    const std::string base = DSUserFolders::GetBaseFolder("XDG_CONFIG_HOME", ".config");
    if (base.empty())
    {
        // An empty path makes LoadKey report a read error naming $HOME.
        return std::string();
    }
    return base + "/" + KEY_FOLDER + "/" + KEY_FILE;
}

void DSSecretKeyStore::LoadKey(DSSecretKeyScope in_scope, bool in_create, Key& out_key, std::string& out_path)
{
    out_path = GetKeyPath(in_scope);
    if (out_path.empty())
    {
        Throw(u"DSSecretKeyReadError", "$HOME", Corvo::corvo_strerror(ENOENT));
    }
    // A FIFO in place of the key (the machine's key may be named in a shared folder) never holds
    // the connect: the open does not wait and takes a regular file only.
    std::string refusal;
    int fd = corvo_open_regular(out_path.c_str(), O_RDONLY, 0, 0, &refusal);
    // Only a missing file (ENOENT) leads to creation. The path is then opened again, so a key
    // another process linked first is the one read.
    if ((fd < 0) && (ENOENT == errno) && in_create)
    {
        CreateKeyFile(in_scope, out_path);
        fd = corvo_open_regular(out_path.c_str(), O_RDONLY, 0, 0, &refusal);
    }
    // A directory, or a non-empty refusal with any errno but ELOOP, counts as an invalid key file.
    // Other failures, ELOOP among them, are read errors carrying the system text.
    if ((fd < 0) && ((EISDIR == errno) || (!refusal.empty() && (ELOOP != errno))))
    {
        Throw(u"DSSecretKeyInvalidError", out_path);
    }
    if (fd < 0)
    {
        Throw(u"DSSecretKeyReadError", out_path, Corvo::corvo_strerror(errno));
    }
    struct stat status = {};
    // The checks use the open descriptor, so they judge the very file that is read.
    const bool isFile = (0 == fstat(fd, &status)) && S_ISREG(status.st_mode);
    // The user's key is the user's alone; the machine's may be read by all but changed by its owner only.
    const bool permitted =
        (DS_KEY_SCOPE_MACHINE == in_scope)
            ? (((0 == status.st_uid) || (geteuid() == status.st_uid)) && (0 == (status.st_mode & 022)))
            : ((geteuid() == status.st_uid) && (0 == (status.st_mode & 077)));
    // Reads only when type, owner and mode pass and the size is exactly 32. Otherwise got stays
    // -1, so the length check below also catches a wrong size.
    ssize_t got = -1;
    if (isFile && permitted && (static_cast<off_t>(KEY_LENGTH) == status.st_size))
    {
        got = read(fd, out_key.data(), out_key.size());
    }
    // Closed before any throw, so no path below leaks the descriptor.
    close(fd);
    if (!isFile)
    {
        Throw(u"DSSecretKeyInvalidError", out_path);
    }
    if (!permitted)
    {
        // For example, a machine key at 0664 fails because 0664 & 022 = 020, and a user key at
        // 0640 fails because 0640 & 077 = 040.
        Throw(u"DSSecretKeyPermissionError", out_path, OctalMode(status.st_mode));
    }
    if (static_cast<ssize_t>(KEY_LENGTH) != got)
    {
        // A short read may have put part of the key into out_key, so it is wiped before throwing.
        OPENSSL_cleanse(out_key.data(), out_key.size());
        Throw(u"DSSecretKeyInvalidError", out_path);
    }
}
} // namespace Corvo::DriverSupport
