/* The DSN dialogs as a user meets them: SQLConfigDataSource with a window (through unixODBC's
 * installer) shows the driver's DSN dialog under Xvfb, and the test, acting as the user through the
 * set-up windows' hook, fills and checks each dialog: OK waits for the name, the host and the port;
 * a forbidden name is refused in a message box; Test connects to the test Trino and shows the ODBC
 * version; the catalog list comes from the server; the logging dialog refuses an out-of-range size,
 * and the log level it saves takes effect at the next connect; the SSL, proxy and kinit dialogs
 * enable their fields as their switches say; the advanced, password and token options open with
 * their values. Then DSNs whose stored secrets cannot be decrypted go through OK in the main, SSL
 * and proxy dialogs and keep those secrets. Screenshots of the main and test dialogs go to
 * $CORVO_SCREENSHOT_DIR. The DSNs are saved in a private odbc.ini. */
#include "odbc_check.h"
#include "../../Source/SetupViews/NimbuswaySetup.h"

#include <dirent.h>
#include <odbcinst.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

/* The text of the latest message box, filled by the hook's MessageBox branch. Callers clear it
   before a press, so a message left from an earlier press cannot pass their check. */
static char lastMessage[1024];
/* Filled by TestResults while the press on Test is still in progress, and read by MainDialog right
   after that press returns. */
static char testResult[4096];
/* Holds the catalog list's items first and is then reused for the schema list. */
static char catalogs[4096];
/* From ReadTrinoPort. It is typed into the port field, and main then looks for it as "Port=<n>" in
   odbc.ini. */
static int port;
/* May be null, in which case Screenshot writes into the working directory. */
static const char* screenshots;
/* A folder inside the private temporary folder, entered in the logging dialog. main needs it empty
   before the child connect and holding files after it. */
static char logFolder[1100];
/* 0 while the dialogs are checked; then 1 while DSNs with unreadable secrets are saved unchanged. */
static int keepingSecrets;

/* Takes sizeof(buffer), so buffer must be an array and not a pointer, or only a pointer's size
   would be read. */
#define TEXT_OF(window, widget, buffer) NimbuswaySetupGetText(window, widget, buffer, sizeof(buffer))

static void Screenshot(NimbuswaySetupWindow* window, const char* file)
{
    char path[1024];
    /* With no screenshot directory set, the file goes to ".". */
    snprintf(path, sizeof(path), "%s/%s", screenshots ? screenshots : ".", file);
    CHECK(NimbuswaySetupScreenshot(window, path), "no screenshot %s", path);
}

static void TestResults(NimbuswaySetupWindow* window)
{
    /* The text is captured before the dialog is closed with button 1, so it is still there to
       read. */
    TEXT_OF(window, "9128", testResult);
    Screenshot(window, "test-dialog.png");
    NimbuswaySetupPress(window, "1");
}

static void Logging(NimbuswaySetupWindow* window)
{
    /* A log level has to be chosen first, since the size field is expected to be enabled only when
       one is set. */
    CHECK(NimbuswaySetupFill(window, "8014", "LOG_DEBUG"), "cannot choose a log level");
    CHECK(NimbuswaySetupIsEnabled(window, "8011"), "the size is disabled with a log level");
    /* "/tmp" is only a first value here and is replaced by logFolder after the refusal, so the
       saved folder is the one main watches. */
    NimbuswaySetupFill(window, "8013", "/tmp");
    NimbuswaySetupFill(window, "8012", "10");
    /* An empty size must disable OK. The size of 5000 is then outside the stated [0, 4096] range
       and must be refused through a message box. */
    NimbuswaySetupFill(window, "8011", "");
    CHECK(!NimbuswaySetupIsEnabled(window, "1"), "OK is enabled without a size");
    NimbuswaySetupFill(window, "8011", "5000");
    /* Cleared so that only a message raised by this press can match the check. */
    lastMessage[0] = '\0';
    NimbuswaySetupPress(window, "1");
    CHECK(NULL != strstr(lastMessage, "valid values are [0, 4096]"), "a size of 5000 MB was not refused: %s",
          lastMessage);
    /* The dialog stays open after the refusal: OK still answers, and the level is saved with the DSN. */
    NimbuswaySetupFill(window, "8013", logFolder);
    NimbuswaySetupFill(window, "8011", "10");
    /* A press that fails here means the refusal closed the dialog instead of leaving it open for
       correction. */
    CHECK(NimbuswaySetupPress(window, "1"), "the logging dialog closed after the refusal");
}

static void Ssl(NimbuswaySetupWindow* window)
{
    /* Turning SSL off must disable the TLS options, and turning it back on must enable them again. */
    CHECK(NimbuswaySetupIsEnabled(window, "1122"), "Enable SSL is fixed without authentication");
    NimbuswaySetupSetChecked(window, "1122", 0);
    CHECK(!NimbuswaySetupIsEnabled(window, "1123") && !NimbuswaySetupIsEnabled(window, "1128"),
          "TLS options are enabled with SSL off");
    NimbuswaySetupSetChecked(window, "1122", 1);
    CHECK(NimbuswaySetupIsEnabled(window, "1123") && NimbuswaySetupIsEnabled(window, "1124") &&
              NimbuswaySetupIsEnabled(window, "1128") && NimbuswaySetupIsEnabled(window, "1120"),
          "TLS options stay disabled with SSL on");
    /* The system-store switch toggles two fields in opposite ways: with the store off, trusted
       certificates are enabled and revocation checks disabled, and with it on the reverse holds. */
    NimbuswaySetupSetChecked(window, "1128", 0);
    CHECK(NimbuswaySetupIsEnabled(window, "1125"), "trusted certificates disabled without the system store");
    CHECK(!NimbuswaySetupIsEnabled(window, "1129"), "revocation checks enabled without the system store");
    NimbuswaySetupSetChecked(window, "1128", 1);
    CHECK(!NimbuswaySetupIsEnabled(window, "1125"), "trusted certificates enabled with the system store");
    CHECK(NimbuswaySetupIsEnabled(window, "1129"), "revocation checks disabled with the system store");
    /* Allowing self-signed certificates disables revocation checks again even with the system
       store on. */
    NimbuswaySetupSetChecked(window, "1124", 1);
    CHECK(!NimbuswaySetupIsEnabled(window, "1129"), "revocation checks enabled for self-signed certificates");
    CHECK(!NimbuswaySetupIsEnabled(window, "1131"), "client certificate enabled without two-way SSL");
    /* Two-way SSL is what enables the client certificate fields. */
    NimbuswaySetupSetChecked(window, "1135", 1);
    CHECK(NimbuswaySetupIsEnabled(window, "1131") && NimbuswaySetupIsEnabled(window, "1134"),
          "client certificate disabled with two-way SSL");
    /* Leaves through button 2, not OK (1). */
    NimbuswaySetupPress(window, "2");
}

static void Proxy(NimbuswaySetupWindow* window)
{
    /* With the proxy off, its host field is disabled, while field 1176 stays enabled and OK stays
       usable. */
    NimbuswaySetupSetChecked(window, "1088", 0);
    CHECK(!NimbuswaySetupIsEnabled(window, "1090") && NimbuswaySetupIsEnabled(window, "1176"),
          "proxy fields enabled without a proxy");
    CHECK(NimbuswaySetupIsEnabled(window, "1"), "OK disabled without a proxy");
    NimbuswaySetupSetChecked(window, "1088", 1);
    CHECK(NimbuswaySetupIsEnabled(window, "1090") && NimbuswaySetupIsEnabled(window, "1094"),
          "proxy fields disabled with a proxy");
    /* With the proxy on, an empty host disables OK, and a host with a port enables it again. */
    NimbuswaySetupFill(window, "1090", "");
    CHECK(!NimbuswaySetupIsEnabled(window, "1"), "OK enabled with a proxy but no host");
    NimbuswaySetupFill(window, "1090", "proxy.example");
    NimbuswaySetupFill(window, "1092", "3128");
    CHECK(NimbuswaySetupIsEnabled(window, "1"), "OK disabled with proxy host and port");
    CHECK(NimbuswaySetupIsEnabled(window, "1084"), "password options disabled while adding a DSN");
    NimbuswaySetupPress(window, "2");
}

/* -1 until the password options dialog runs. It becomes 1 only if pressing 1001 checked that
   choice and cleared 1000, and 0 otherwise. OtherOptions reads it right after the press that opens
   the dialog. */
static int passwordChoice = -1;

static void PasswordOptions(NimbuswaySetupWindow* window)
{
    CHECK(NimbuswaySetupIsChecked(window, "1000") && !NimbuswaySetupIsChecked(window, "1001"),
          "a new password is not encrypted for the current user");
    NimbuswaySetupPress(window, "1001");
    passwordChoice = NimbuswaySetupIsChecked(window, "1001") && !NimbuswaySetupIsChecked(window, "1000");
    NimbuswaySetupPress(window, "1");
}

static void Kinit(NimbuswaySetupWindow* window)
{
    /* The dialog opens in keytab mode. Choosing "Kinit with Password" must swap which of the two
       fields is enabled. */
    CHECK(NimbuswaySetupIsEnabled(window, "1143") && !NimbuswaySetupIsEnabled(window, "1145"),
          "kinit with a keytab enables the password");
    NimbuswaySetupFill(window, "1141", "Kinit with Password");
    CHECK(!NimbuswaySetupIsEnabled(window, "1143") && NimbuswaySetupIsEnabled(window, "1145"),
          "kinit with a password enables the keytab");
    NimbuswaySetupPress(window, "2");
}

static void Advanced(NimbuswaySetupWindow* window)
{
    /* Only the defaults shown on opening are checked, and the dialog is left through button 2. */
    CHECK(NimbuswaySetupIsChecked(window, "1081"), "AutoIPD is not checked by default");
    char text[64];
    TEXT_OF(window, "1167", text);
    CHECK(0 == strcmp(text, "7000"), "MaxPreparedQuerySize shows %s", text);
    NimbuswaySetupPress(window, "2");
}

static void OtherOptions(NimbuswaySetupWindow* window)
{
    /* Each press that opens a dialog is followed at once by checks on state the nested hook set,
       such as passwordChoice. Button 1082 opens the password options under LDAP and the token
       options under JWT. */
    CHECK(NimbuswaySetupPress(window, "1080"), "cannot open the advanced options");
    NimbuswaySetupFill(window, "1018", "LDAP Authentication");
    CHECK(NimbuswaySetupIsEnabled(window, "1075"), "no password with LDAP");
    CHECK(NimbuswaySetupPress(window, "1082"), "cannot open the password options");
    CHECK(1 == passwordChoice, "the password options did not move to all users");
    NimbuswaySetupFill(window, "1018", "Kerberos Authentication");
    NimbuswaySetupSetChecked(window, "1111", 1);
    CHECK(NimbuswaySetupPress(window, "1151"), "cannot open the kinit options");
    NimbuswaySetupFill(window, "1018", "JWT Authentication");
    char text[64];
    TEXT_OF(window, "1074", text);
    CHECK(NULL != strstr(text, "Access Token"), "the JWT label reads %s", text);
    CHECK(NimbuswaySetupPress(window, "1082"), "cannot open the token options");
    /* Ends on No Authentication, which MainDialog's later checks on the Kerberos field and the
       password label depend on. */
    NimbuswaySetupFill(window, "1018", "No Authentication");
}

static void MainDialog(NimbuswaySetupWindow* window)
{
    char text[256];
    /* OK must stay disabled until the name, host and port are all given, and the host and port
       alone are not enough. */
    CHECK(!NimbuswaySetupIsEnabled(window, "1"), "OK is enabled on an empty DSN");
    NimbuswaySetupFill(window, "1012", "127.0.0.1");
    snprintf(text, sizeof(text), "%d", port);
    NimbuswaySetupFill(window, "1013", text);
    CHECK(!NimbuswaySetupIsEnabled(window, "1") && !NimbuswaySetupIsEnabled(window, "1015"),
          "OK or Test enabled without a name");
    /* The name with "(" enables OK, but saving it must raise the refusal message box, which leaves
       the dialog open for the valid name. */
    NimbuswaySetupFill(window, "1001", "bad(name");
    CHECK(NimbuswaySetupIsEnabled(window, "1"), "typing the name does not enable OK");
    lastMessage[0] = '\0';
    NimbuswaySetupPress(window, "1");
    CHECK(NULL != strstr(lastMessage, "cannot contain any of the following characters"),
          "a name with ( was not refused: %s", lastMessage);
    NimbuswaySetupFill(window, "1001", "DialogDSN");
    NimbuswaySetupFill(window, "1002", "Made in the dialog");
    NimbuswaySetupFill(window, "1005", "test");

    /* testResult is filled during this press by the nested TestResults call, so it can be checked
       as soon as the press returns. */
    CHECK(NimbuswaySetupPress(window, "1015"), "cannot press Test");
    CHECK(NULL != strstr(testResult, "SUCCESS!"), "the test did not connect: %s", testResult);
    CHECK(NULL != strstr(testResult, "ODBC Version: 03.80"), "the test shows no ODBC version: %s", testResult);

    CHECK(NimbuswaySetupPress(window, "1014"), "cannot open the catalog list");
    /* Each item appears to end with a newline, so "tpch\n" matches only an item that ends in
       "tpch" and not a longer name starting with it. */
    NimbuswaySetupGetItems(window, "1014", catalogs, sizeof(catalogs));
    CHECK(NULL != strstr(catalogs, "tpch\n"), "the catalog list lacks tpch: %s", catalogs);
    /* tpch is chosen before the schema list is opened, so the schemas listed are those of tpch. */
    NimbuswaySetupFill(window, "1014", "tpch");
    CHECK(NimbuswaySetupPress(window, "1085"), "cannot open the schema list");
    NimbuswaySetupGetItems(window, "1085", catalogs, sizeof(catalogs));
    CHECK(NULL != strstr(catalogs, "tiny\n"), "the schema list of tpch lacks tiny: %s", catalogs);
    NimbuswaySetupFill(window, "1085", "tiny");

    /* Each press runs the matching dialog's checks in the hook. The logging dialog's saved level
       is what main later looks for in odbcinst.ini. */
    CHECK(NimbuswaySetupPress(window, "1009"), "cannot open the logging options");
    CHECK(NimbuswaySetupPress(window, "1073"), "cannot open the SSL options");
    CHECK(NimbuswaySetupPress(window, "1087"), "cannot open the proxy options");
    OtherOptions(window);

    /* Kerberos options are enabled for Kerberos only. */
    CHECK(!NimbuswaySetupIsEnabled(window, "1098"), "service name enabled without Kerberos");
    TEXT_OF(window, "1074", text);
    CHECK(NULL != strstr(text, "Password"), "password label: %s", text);
    Screenshot(window, "main-dialog.png");
    /* OK saves the DSN to odbc.ini, where main checks the host, port, catalog, schema and
       description. */
    CHECK(NimbuswaySetupPress(window, "1"), "cannot press OK");
}

/* A DSN whose stored secrets do not decrypt: the fields show empty, and OK in each dialog that
 * holds one keeps what was stored. */
static void KeepSecrets(NimbuswaySetupWindow* window)
{
    char text[256];
    /* An unreadable stored secret must show as an empty field. */
    TEXT_OF(window, "1075", text);
    CHECK('\0' == text[0], "an unreadable secret shows as %s", text);
    /* While keepingSecrets is set, the hook presses OK in the SSL and proxy dialogs unchanged, so
       each dialog that holds a secret goes through OK. */
    CHECK(NimbuswaySetupPress(window, "1073"), "cannot open the SSL options");
    CHECK(NimbuswaySetupPress(window, "1087"), "cannot open the proxy options");
    CHECK(NimbuswaySetupPress(window, "1"), "cannot press OK");
}

/* Dispatches on the window name. The keepingSecrets branches come first, so in the second phase
   the main, SSL and proxy windows get the short path instead of the full checks. Any other name
   fails the check and is closed with button 2. */
static void Hook(void* context, const char* name, NimbuswaySetupWindow* window)
{
    (void)context;
    if (keepingSecrets && (0 == strcmp(name, "PRMainDialog")))
        KeepSecrets(window);
    else if (keepingSecrets &&
             ((0 == strcmp(name, "PRSSLDialog")) || (0 == strcmp(name, "PRProxyConfigurationDialog"))))
        NimbuswaySetupPress(window, "1");
    else if (0 == strcmp(name, "PRMainDialog"))
        MainDialog(window);
    else if (0 == strcmp(name, "DSTestResultDialog"))
        TestResults(window);
    else if (0 == strcmp(name, "DSLoggingDialog"))
        Logging(window);
    else if (0 == strcmp(name, "PRSSLDialog"))
        Ssl(window);
    else if (0 == strcmp(name, "PRProxyConfigurationDialog"))
        Proxy(window);
    else if (0 == strcmp(name, "PRAdvancedOptionsDialog"))
        Advanced(window);
    else if (0 == strcmp(name, "DSPasswordOptionsDialog"))
        PasswordOptions(window);
    else if (0 == strcmp(name, "PRKinitOptionsDialog"))
        Kinit(window);
    else if (0 == strcmp(name, "PRAccessTokenOptionsDialog"))
    {
        CHECK(NimbuswaySetupIsChecked(window, "1000"), "a token is not encrypted for the current user");
        NimbuswaySetupPress(window, "2");
    }
    else if (0 == strcmp(name, "MessageBox"))
    {
        /* The text is stored before the box is closed with button 1. Callers then look for their
           refusal text in lastMessage. */
        TEXT_OF(window, "text", lastMessage);
        NimbuswaySetupPress(window, "1");
    }
    else
    {
        CHECK(0, "unexpected window %s", name);
        NimbuswaySetupPress(window, "2");
    }
}

static void Copy(const char* in_from, const char* in_to)
{
    /* The destination is opened for writing even when the source is missing, so it is created or
       emptied, and nothing is copied unless both files open. */
    FILE* from = fopen(in_from, "r");
    FILE* to = fopen(in_to, "w");
    char buffer[4096];
    size_t count;
    while (from && to && (count = fread(buffer, 1, sizeof(buffer), from)) > 0)
        fwrite(buffer, 1, count, to);
    if (from)
        fclose(from);
    if (to)
        fclose(to);
}

static int Count(const char* in_text, const char* in_part)
{
    int count = 0;
    /* The search resumes one character after each match, so overlapping matches count. For
       example, "aa" occurs in "aaa" twice, at offsets 0 and 1. */
    for (const char* found = strstr(in_text, in_part); found; found = strstr(found + 1, in_part))
        ++count;
    return count;
}

static int Contains(const char* in_path, const char* in_text)
{
    /* Only the first 65535 bytes are searched, and a file that cannot be opened is searched as
       empty text. */
    FILE* file = fopen(in_path, "r");
    char content[65536] = "";
    size_t count = file ? fread(content, 1, sizeof(content) - 1, file) : 0;
    content[count] = '\0';
    if (file)
        fclose(file);
    return NULL != strstr(content, in_text);
}

/* The whole text of a file, for the checks below. */
static void ReadAll(const char* in_path, char* out_content, size_t in_size)
{
    FILE* file = fopen(in_path, "r");
    /* in_size must be at least 1. Text beyond in_size - 1 bytes is cut off, and a file that cannot
       be opened yields an empty string. */
    size_t count = file ? fread(out_content, 1, in_size - 1, file) : 0;
    out_content[count] = '\0';
    if (file)
        fclose(file);
}

/* The next connect, in a fresh process (isql) that reads the driver-wide settings anew, without the
 * test harness's own INI file. A child that hangs is ended by its alarm and fails the check. */
static int ConnectInChild(const char* in_dsn)
{
    const pid_t child = fork();
    if (0 == child)
    {
        /* SIGALRM ends the child, so WIFEXITED is false and the check fails. Exit codes 2 (no
           /dev/null) and 3 (exec failed) fail it the same way. */
        alarm(120);
        unsetenv("NIMBUSWAYINI");
        /* With stdin at /dev/null, isql reads no statements, so it ends after connecting. Its exit
           status 0 is the only success. */
        if (!freopen("/dev/null", "r", stdin) || !freopen("/dev/null", "w", stdout))
            _exit(2);
        execlp("isql", "isql", "-b", in_dsn, (char*)NULL);
        _exit(3);
    }
    int status = 0;
    /* A failed fork (child -1) or a failed waitpid also counts as failure. */
    return (child > 0) && (child == waitpid(child, &status, 0)) && WIFEXITED(status) && (0 == WEXITSTATUS(status));
}

static int FolderHoldsFiles(const char* in_folder)
{
    DIR* folder = opendir(in_folder);
    int files = 0;
    for (struct dirent* entry = folder ? readdir(folder) : NULL; entry; entry = readdir(folder))
        files += ('.' != entry->d_name[0]);
    if (folder)
        closedir(folder);
    return files;
}

/* Stored values no key decrypts, in the form the set-up writes. */
#define UNREADABLE "_01AB5C3F00E1D2C4B6A7980F1E2D3C4B5A69788796A5B4C3D2E1F00F1E2D3C4B5A697887"

/* A key and its stored value, in arrays that end with a {NULL, NULL} entry. */
struct Entry
{
    const char* key;
    const char* value;
};

static void ConfigureKeepingSecrets(const char* in_dsn, const struct Entry* in_entry, const char* in_odbcIni)
{
    /* The DSN and its raw values are written straight to odbc.ini, so the dialog opens on secrets
       it cannot decrypt. */
    SQLWriteDSNToIni(in_dsn, "Nimbusway Trino");
    for (const struct Entry* pair = in_entry; pair->key; ++pair)
        SQLWritePrivateProfileString(in_dsn, pair->key, pair->value, "odbc.ini");
    /* Set only around this call, so the hook takes the KeepSecrets path. It is cleared again
       before anything can fail. */
    keepingSecrets = 1;
    char attributes[64];
    /* The %c adds an embedded '\0', and snprintf's own terminator adds a second, giving the
       double-null-terminated list "DSN=<name>\0\0". */
    snprintf(attributes, sizeof(attributes), "DSN=%s%c", in_dsn, '\0');
    const BOOL configured = SQLConfigDataSource((HWND)1, ODBC_CONFIG_DSN, "Nimbusway Trino", attributes);
    keepingSecrets = 0;
    CHECK(configured, "configuring %s failed", in_dsn);
    /* Static, which keeps 64 KB off the stack. */
    static char content[65536];
    ReadAll(in_odbcIni, content, sizeof(content));
    for (const struct Entry* pair = in_entry; pair->key; ++pair)
    {
        char line[512];
        /* The value is matched as a whole line with a newline on each side. "\nEncryptedPWD="
           cannot match inside ProxyEncryptedPWD, and the proxy value's extra "_" means neither
           value matches the other's line. */
        snprintf(line, sizeof(line), "\n%s=%s\n", pair->key, pair->value);
        CHECK(NULL != strstr(content, line), "%s lost %s:\n%s", in_dsn, pair->key, content);
    }
}

int main(void)
{
    /* The environment changes below point the installer and driver at private files, and must come
       before the first SQLConfigDataSource. */
    port = ReadTrinoPort();
    screenshots = getenv("CORVO_SCREENSHOT_DIR");
    if (screenshots)
        mkdir(screenshots, 0755);
    /* A private copy of the registration and an empty odbc.ini: the test's DSN and anything the
     * set-up writes stay out of the other tests' files; the secret keys go to a private folder. */
    char folder[] = "/tmp/nimbusway-setup-XXXXXX";
    /* mkdtemp replaces the XXXXXX in place, so folder becomes the real path used for everything
       after. */
    CHECK(NULL != mkdtemp(folder), "no private folder");
    char from[1024], path[1100], odbcIni[1100];
    /* The copied registration comes from the current ODBCSYSINI before that variable is pointed at
       the private folder. */
    snprintf(from, sizeof(from), "%s/odbcinst.ini", getenv("ODBCSYSINI"));
    snprintf(path, sizeof(path), "%s/odbcinst.ini", folder);
    Copy(from, path);
    snprintf(odbcIni, sizeof(odbcIni), "%s/odbc.ini", folder);
    fclose(fopen(odbcIni, "w"));
    setenv("ODBCSYSINI", folder, 1);
    setenv("ODBCINI", odbcIni, 1);
    setenv("XDG_CONFIG_HOME", folder, 1);
    snprintf(logFolder, sizeof(logFolder), "%s/log", folder);
    mkdir(logFolder, 0700);
    /* Registered before the first dialog opens, because every window the set-up shows goes to
       Hook. */
    NimbuswaySetupSetHook(Hook, NULL);

    /* The window handle only says that a window is allowed. */
    const BOOL added = SQLConfigDataSource((HWND)1, ODBC_ADD_DSN, "Nimbusway Trino", "\0\0");
    DWORD code = 0;
    char message[512] = "";
    /* The installer's error is fetched only after a failure, so that code and message are empty on
       success. */
    if (!added)
        SQLInstallerError(1, &code, message, sizeof(message), NULL);
    CHECK(added, "adding a DSN through the dialog failed: %u %s", (unsigned)code, message);
    CHECK(Contains(odbcIni, "[DialogDSN]"), "the DSN was not saved");
    /* path is reused for the "Port=<n>" text. */
    snprintf(path, sizeof(path), "Port=%d", port);
    CHECK(Contains(odbcIni, "Host=127.0.0.1") && Contains(odbcIni, path) && Contains(odbcIni, "Catalog=tpch") &&
              Contains(odbcIni, "Schema=tiny") && Contains(odbcIni, "DESCRIPTION=Made in the dialog"),
          "the DSN lacks what the dialog set");

    /* The logging options are the driver's: saved in the driver's own section of odbcinst.ini, they
     * take effect at the next connect. */
    snprintf(path, sizeof(path), "%s/odbcinst.ini", folder);
    static char registration[8192];
    ReadAll(path, registration, sizeof(registration));
    /* One "[" means the private odbcinst.ini still holds a single section. LogLevel=5 is how the
       LOG_DEBUG chosen in Logging must appear there. */
    CHECK(1 == Count(registration, "[") && NULL != strstr(registration, "LogLevel=5"),
          "the log level is not in the driver's section:\n%s", registration);
    /* The folder must be empty before the connect and hold a file after it, so a log counts only
       if the child process wrote it. */
    CHECK(!FolderHoldsFiles(logFolder), "a log was written before the connect");
    CHECK(ConnectInChild("DialogDSN"), "the DSN made in the dialog does not connect");
    CHECK(FolderHoldsFiles(logFolder), "the saved log level did not take effect: no log in %s", logFolder);

    /* One secret for each dialog that holds one: the password in the main dialog, the proxy
       password in the proxy dialog, and the client key password in the SSL dialog, which is why
       two-way SSL is on. */
    const struct Entry ldap[] = {{"Host", "127.0.0.1"},
                                 {"AuthenticationType", "LDAP Authentication"},
                                 {"EncryptedPWD", UNREADABLE},
                                 {"UseProxy", "1"},
                                 {"ProxyHost", "proxy.example"},
                                 {"ProxyPort", "3128"},
                                 {"ProxyEncryptedPWD", UNREADABLE "_"},
                                 {"SSL", "1"},
                                 {"TwoWaySSL", "1"},
                                 {"EncryptedClientPrivateKeyPWD", UNREADABLE},
                                 {NULL, NULL}};
    ConfigureKeepingSecrets("Unreadable", ldap, odbcIni);
    /* The JWT DSN's token is the secret, so the main dialog's path differs from the LDAP case. */
    const struct Entry jwt[] = {{"Host", "127.0.0.1"},
                                {"AuthenticationType", "JWT Authentication"},
                                {"EncryptedAccessToken", UNREADABLE},
                                {NULL, NULL}};
    ConfigureKeepingSecrets("UnreadableToken", jwt, odbcIni);
    if (failures)
        fprintf(stderr, "%d failure(s)\n", failures);
    else
        printf("setup_dialogs: all checks passed\n");
    char command[1200];
    /* The private folder, with its odbc.ini, registration, logs and keys, is removed whatever the
       results. */
    snprintf(command, sizeof(command), "rm -rf '%s'", folder);
    if (0 != system(command))
        fprintf(stderr, "cannot remove %s\n", folder);
    return failures ? 1 : 0;
}
