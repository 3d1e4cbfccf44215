/*
 * Obtains a ticket-granting ticket for a principal from a keytab or a password and stores it in a
 * credentials cache, calling the krb5 library only through KSKrb5API. Each Kinit builds its own
 * context, then principal, keytab, options and credentials as KSAutoObject owners declared in that
 * order, so C++ releases them in reverse and the context goes last. The ticket is requested before
 * any cache is opened; StoreInCache then resolves the cache, takes the CacheTurn for its full
 * name, initialises it and stores the ticket. LookupKinitInfo reads the optional JSON map file,
 * and KSCredentialsCache owns a unique MEMORY cache and its own context for the object's lifetime.
 */
#include "KSKinitSupport.h"

#include "CriticalSection.h"
#include "ErrorException.h"
#include "ILogger.h"
#include "KSKrb5API.h"
#include "LogAndTrace.h"
#include "SQLState.h"
#include "TextFile.h"
#include "tools/trace.h"

#include <functional>
#include <map>
#include <mutex>
#include <rapidjson/document.h>
#include <vector>

namespace Corvo::KerberosSupport {
using namespace Corvo::Support;

namespace {
constexpr const char* NS = "Corvo::KerberosSupport";
constexpr const char* CLASS_NAME = "KSKinitSupport";
// The component under which the driver registers the KerberosSupportMessages file.
constexpr corvo_int32 KERBEROS_SUPPORT_COMPONENT = 300;
// 24 × 60 × 60 = 86400 seconds, the lifetime MakeOptions requests.
constexpr krb5_deltat TICKET_LIFETIME_SECONDS = 86400;
// A map file names a few users; a larger one is not read (nothing outside decides an allocation).
constexpr std::int64_t MAX_MAP_FILE_SIZE = 1 << 20;
// Caps the buffer growth in GetDefaultKeytab: starting at 1100 and doubling, 1100 × 512 = 563200
// is still below 1048576, so the last try uses 1126400 bytes.
constexpr std::size_t MAX_KEYTAB_NAME_SIZE = 1 << 20;

// Serialises GetInstance, so the singleton is built under this lock.
CriticalSection& InstanceLock()
{
    static CriticalSection lock;
    return lock;
}

// The kinits of this process that are filling one credentials cache, by its full name, take turns
// from its initialisation to the store of their ticket: the cache never holds one principal with
// another's ticket, and the last kinit to store wins whole. Everything before, the KDC exchange
// included, runs side by side, so a KDC that never answers holds up only the kinit waiting for it.
class CacheTurn
{
public:
    // Registers under the table lock and releases it before blocking on the cache's own mutex, so
    // a kinit waiting for one cache never stops others from registering or leaving.
    explicit CacheTurn(const std::string& in_cacheName)
    {
        {
            std::lock_guard<std::mutex> lock(TableLock());
            // try_emplace keeps an existing entry, so kinits naming the same cache share one
            // mutex; m_users keeps the entry alive while anyone waits on it.
            m_entry = Table().try_emplace(in_cacheName).first;
            ++m_entry->second.m_users;
        }
        m_entry->second.m_turn.lock();
    }
    // Unlocks before touching the table because erasing the entry destroys the mutex; the last
    // user, counted under the table lock, erases it.
    ~CacheTurn()
    {
        m_entry->second.m_turn.unlock();
        std::lock_guard<std::mutex> lock(TableLock());
        if (0 == --m_entry->second.m_users)
        {
            Table().erase(m_entry);
        }
    }
    CacheTurn(const CacheTurn&) = delete;
    CacheTurn& operator=(const CacheTurn&) = delete;

private:
    // std::mutex cannot move, which std::map allows because its nodes never relocate.
    struct Turn
    {
        std::mutex m_turn;
        // The kinits holding or waiting for the turn; the entry goes with the last of them.
        std::size_t m_users = 0;
    };
    using TurnTable = std::map<std::string, Turn>;

    static std::mutex& TableLock()
    {
        static std::mutex lock;
        return lock;
    }
    static TurnTable& Table()
    {
        static TurnTable table;
        return table;
    }

    // std::map iterators stay valid while other entries are added or erased, so this one is usable
    // until this object's own decrement.
    TurnTable::iterator m_entry;
};

// The owner of what a kinit obtains: it obtains its object when constructed and releases it when
// destroyed, so every exit, normal or by exception, releases everything in the reverse order. Its
// constructor, destructor and Get log their entry under the owner's name.
template <typename T>
class KSAutoObject
{
public:
    // in_obtain fills the object and returns the library's code; a failure is thrown, and what the
    // failed call filled in is released only when in_releaseFailed says so (the destructor will
    // not run).
    KSAutoObject(ILogger* in_log, KSKrb5API& in_api, const krb5_context* in_context, const char* in_name,
                 const std::function<krb5_error_code(T&)>& in_obtain, std::function<void(T&)> in_release,
                 bool in_releaseFailed = false)
        : m_log(in_log), m_name(in_name), m_release(std::move(in_release))
    {
        CORVO_LOG_FUNCTION_ENTRANCE(m_log, NS, m_name, m_name);
        // m_object was value-initialised (zero or null), so a releaser run after a failure sees
        // either what the call set or that zero value.
        const krb5_error_code code = in_obtain(m_object);
        if ((0 != code) && in_releaseFailed)
        {
            m_release(m_object);
        }
        CheckAndThrowKrbError(m_log, in_api, code, (nullptr != in_context) ? *in_context : nullptr);
    }
    ~KSAutoObject()
    {
        CORVO_LOG_FUNCTION_ENTRANCE(m_log, NS, m_name, (std::string("~") + m_name).c_str());
        // Runs only after a successful obtain, so releasers that don't test for null (keytab,
        // cache) always get a resolved handle.
        m_release(m_object);
    }
    KSAutoObject(const KSAutoObject&) = delete;
    KSAutoObject& operator=(const KSAutoObject&) = delete;

    T& Get()
    {
        CORVO_LOG_FUNCTION_ENTRANCE(m_log, NS, m_name, "Get");
        return m_object;
    }

private:
    ILogger* m_log;
    // Kept as a pointer, not copied: every caller passes a string literal.
    const char* m_name;
    std::function<void(T&)> m_release;
    T m_object{};
};

using KSAutoContext = KSAutoObject<krb5_context>;

// KSAutoObject has its copy deleted and so no implicit move; returning the prvalue works through
// C++17 guaranteed elision, and callers bind the result the same way.
KSAutoContext MakeContext(ILogger* in_log, KSKrb5API& in_api)
{
    return KSAutoContext(
        in_log, in_api, nullptr, "KSAutoKrb5Context", [&](krb5_context& out) { return in_api.krb5_init_context(&out); },
        [&in_api](krb5_context& io) {
            // krb5_init_context may fail and leave the handle null; there is nothing to free then.
            if (nullptr != io)
            {
                in_api.krb5_free_context(io);
            }
        });
}

// The owners below read the context through its owner at each call.
KSAutoObject<krb5_principal> MakePrincipal(ILogger* in_log, KSKrb5API& in_api, const krb5_context& in_context,
                                           const std::string& in_name)
{
    // in_context refers into the context owner's object, which Kinit declares first, so it
    // outlives this owner and its release.
    return KSAutoObject<krb5_principal>(
        in_log, in_api, &in_context, "KSAutoUserPrincipal",
        [&](krb5_principal& out) { return in_api.krb5_parse_name(in_context, in_name.c_str(), &out); },
        [&in_api, &in_context](krb5_principal& io) { in_api.krb5_free_principal(in_context, io); });
}

KSAutoObject<krb5_keytab> MakeKeytab(ILogger* in_log, KSKrb5API& in_api, const krb5_context& in_context,
                                     const std::string& in_name)
{
    return KSAutoObject<krb5_keytab>(
        in_log, in_api, &in_context, "KSAutoKeytab",
        [&](krb5_keytab& out) { return in_api.krb5_kt_resolve(in_context, in_name.c_str(), &out); },
        [in_log, &in_api, &in_context](krb5_keytab& io) {
            // Close errors are logged, not thrown: this runs in a destructor, where an escaping
            // exception would call std::terminate.
            std::string discarded;
            CheckAndLogKrbError(in_log, in_api, in_api.krb5_kt_close(in_context, io), in_context, discarded);
        });
}

// The options both kinit forms use: a day's ticket, forwardable (delegable) when asked for, and
// otherwise the library's configured defaults.
KSAutoObject<krb5_get_init_creds_opt*> MakeOptions(ILogger* in_log, KSKrb5API& in_api, const krb5_context& in_context,
                                                   bool in_forwardable)
{
    return KSAutoObject<krb5_get_init_creds_opt*>(
        in_log, in_api, &in_context, "KSAutoGetInitCredsOpt",
        [&](krb5_get_init_creds_opt*& out) {
            // The lifetime and forwardable flag are set only on an allocated options object; a
            // failed alloc returns its code and the constructor throws.
            const krb5_error_code code = in_api.krb5_get_init_creds_opt_alloc(in_context, &out);
            if (0 == code)
            {
                in_api.krb5_get_init_creds_opt_set_tkt_life(out, TICKET_LIFETIME_SECONDS);
                if (in_forwardable)
                {
                    in_api.krb5_get_init_creds_opt_set_forwardable(out, 1);
                }
            }
            return code;
        },
        [&in_api, &in_context](krb5_get_init_creds_opt*& io) {
            // Null when the alloc failed before setting it.
            if (nullptr != io)
            {
                in_api.krb5_get_init_creds_opt_free(in_context, io);
            }
        });
}

// The ticket-granting ticket that in_request asks the KDC for, into a zeroed record.
KSAutoObject<krb5_creds> MakeCredentials(ILogger* in_log, KSKrb5API& in_api, const krb5_context& in_context,
                                         const std::function<krb5_error_code(krb5_creds&)>& in_request)
{
    CORVO_LOG_INFO(in_log, NS, CLASS_NAME, "Kinit", "Obtaining TGT.");
    // Passes true: a failed request may have filled parts of the zeroed record, and freeing the
    // contents releases those, since the destructor will not run.
    return KSAutoObject<krb5_creds>(
        in_log, in_api, &in_context, "KSAutoInitialCredentials", in_request,
        [&in_api, &in_context](krb5_creds& io) { in_api.krb5_free_cred_contents(in_context, &io); }, true);
}

// Initialises the cache (empty name: the library's default one) for the principal and stores the
// new ticket there, in the cache's turn.
void StoreInCache(ILogger* in_log, KSKrb5API& in_api, const krb5_context& in_context, const std::string& in_cacheName,
                  krb5_principal in_principal, krb5_creds& in_credentials)
{
    KSAutoObject<krb5_ccache> cache(
        in_log, in_api, &in_context, "KSAutoCredentialsCache",
        [&](krb5_ccache& out) {
            // An empty name selects the library's default cache; either way the handle is only
            // resolved here, not yet written.
            return in_cacheName.empty() ? in_api.krb5_cc_default(in_context, &out)
                                        : in_api.krb5_cc_resolve(in_context, in_cacheName.c_str(), &out);
        },
        [in_log, &in_api, &in_context](krb5_ccache& io) {
            std::string discarded;
            CheckAndLogKrbError(in_log, in_api, in_api.krb5_cc_close(in_context, io), in_context, discarded);
        });
    // The full name ("FILE:/tmp/krb5cc_1000"), so that the default cache and the same cache named
    // share one turn.
    char* fullName = nullptr;
    // Throws if the name can't be read; the cache owner still closes the handle during unwinding.
    CheckAndThrowKrbError(in_log, in_api, in_api.krb5_cc_get_full_name(in_context, cache.Get(), &fullName), in_context);
    // Copied before the library string is freed on the next line.
    const std::string cacheName(fullName);
    in_api.krb5_free_string(in_context, fullName);
    // Declared after the cache owner, so the turn is released before the cache is closed; it
    // covers only initialise and store.
    CacheTurn turn(cacheName);
    // Initialising discards what the cache held and sets the principal; a failed store then leaves
    // it initialised with no ticket.
    CheckAndThrowKrbError(in_log, in_api, in_api.krb5_cc_initialize(in_context, cache.Get(), in_principal), in_context);
    CheckAndThrowKrbError(in_log, in_api, in_api.krb5_cc_store_cred(in_context, cache.Get(), &in_credentials),
                          in_context);
}

// The text of a string member, or "" when it is missing or not a string.
std::string StringMember(const rapidjson::Value& in_entry, const char* in_name, bool& out_present)
{
    const auto member = in_entry.FindMember(in_name);
    // Present only for a string: {"principal": 5} gives present false and "", while {"principal":
    // ""} gives present true and "".
    out_present = (in_entry.MemberEnd() != member) && member->value.IsString();
    return out_present ? std::string(member->value.GetString(), member->value.GetStringLength()) : std::string();
}

const char* ParseErrorName(rapidjson::ParseErrorCode in_code)
{
    // Indexed by the numeric rapidjson error code, so the order must match the enumeration.
    static constexpr const char* NAMES[] = {"DSkParseErrorNone",
                                            "DSkParseErrorDocumentEmpty",
                                            "DSkParseErrorDocumentRootNotSingular",
                                            "DSkParseErrorValueInvalid",
                                            "DSkParseErrorObjectMissName",
                                            "DSkParseErrorObjectMissColon",
                                            "DSkParseErrorObjectMissCommaOrCurlyBracket",
                                            "DSkParseErrorArrayMissCommaOrSquareBracket",
                                            "DSkParseErrorStringUnicodeEscapeInvalidHex",
                                            "DSkParseErrorStringUnicodeSurrogateInvalid",
                                            "DSkParseErrorStringEscapeInvalid",
                                            "DSkParseErrorStringMissQuotationMark",
                                            "DSkParseErrorStringInvalidEncoding",
                                            "DSkParseErrorNumberTooBig",
                                            "DSkParseErrorNumberMissFraction",
                                            "DSkParseErrorNumberMissExponent",
                                            "DSkParseErrorTermination",
                                            "DSkParseErrorUnspecificSyntaxError"};
    // With 18 names, this compiles only if the last code is 17, tying the table to the
    // enumeration's length.
    static_assert(std::size(NAMES) == rapidjson::kParseErrorUnspecificSyntaxError + 1);
    const auto index = static_cast<std::size_t>(in_code);
    // An out-of-range code reports the first name rather than reading past the table.
    return (index < std::size(NAMES)) ? NAMES[index] : NAMES[0];
}
} // namespace

bool CheckAndLogKrbError(ILogger* in_log, KSKrb5API& in_api, krb5_error_code in_code, krb5_context in_context,
                         std::string& out_text, const std::string& in_prefix)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, NS, CLASS_NAME, "CheckAndLogKrbError");
    // Success leaves out_text untouched and logs nothing.
    if (0 == in_code)
    {
        return false;
    }
    const char* message = in_api.krb5_get_error_message(in_context, in_code);
    // The prefix is kept even without a library message, so the text is never empty when a prefix
    // was given.
    std::string text = in_prefix + ((nullptr != message) ? message : "");
    // Freed only after the message has been copied into text.
    in_api.krb5_free_error_message(in_context, message);
    CORVO_LOG_ERROR(in_log, NS, CLASS_NAME, "CheckAndLogKrbError", "Error message from Kerberos library: %s",
                    text.c_str());
    out_text = std::move(text);
    return true;
}

void CheckAndThrowKrbError(ILogger* in_log, KSKrb5API& in_api, krb5_error_code in_code, krb5_context in_context,
                           const std::string& in_prefix)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, NS, CLASS_NAME, "CheckAndThrowKrbError");
    std::string text;
    if (CheckAndLogKrbError(in_log, in_api, in_code, in_context, text, in_prefix))
    {
        // The text is the only parameter of the "KSKrbError" message.
        CORVO_THROW(ErrorException(DIAG_GENERAL_ERROR, KERBEROS_SUPPORT_COMPONENT, corvo_wstring(u"KSKrbError"),
                                   std::vector<corvo_wstring>{corvo_wstring::CreateFromUTF8(text)}));
    }
}

void GetDefaultKeytab(ILogger* in_log, KSKrb5API& in_api, krb5_context in_context, std::string& out_keytab)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, NS, CLASS_NAME, "GetDefaultKeytab");
    std::vector<char> name(1100, '\0');
    // The name buffer size is passed so the library can report KRB5_CONFIG_NOTENUFSPACE instead of
    // overrunning it.
    krb5_error_code code = in_api.krb5_kt_default_name(in_context, name.data(), static_cast<int>(name.size()));
    // Retries with a doubled buffer only on too-little-space; any other code, or reaching the cap,
    // ends the loop and is thrown below.
    while ((KRB5_CONFIG_NOTENUFSPACE == code) && (name.size() < MAX_KEYTAB_NAME_SIZE))
    {
        name.resize(name.size() * 2, '\0');
        code = in_api.krb5_kt_default_name(in_context, name.data(), static_cast<int>(name.size()));
    }
    CheckAndThrowKrbError(in_log, in_api, code, in_context,
                          "Not able to kinit because custom keytab has not been specified and error occurred "
                          "while getting default keytab: ");
    // Assigns up to the first NUL, not the whole buffer.
    out_keytab.assign(name.data());
}

void LookupKinitInfo(const std::string& in_mapFilePath, const std::string& in_userName, std::string& io_principal,
                     std::string& io_keytab, ILogger* in_log)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, NS, CLASS_NAME, "LookupKinitInfo");
    std::string text;
    {
        // The file is closed at the end of this block, before parsing starts.
        TextFile file(corvo_wstring(in_mapFilePath), OPENMODE_READONLY, in_log, true);
        const std::int64_t size = file.GetSize();
        // Checked before any allocation, so the size read from the file bounds the buffer.
        if (size > MAX_MAP_FILE_SIZE)
        {
            CORVO_LOG_INFO(in_log, NS, CLASS_NAME, "LookupKinitInfo",
                           "The kinit map file is larger than %lld bytes and is not read.",
                           static_cast<long long>(MAX_MAP_FILE_SIZE));
            return;
        }
        text.resize(static_cast<std::size_t>(size));
        // Shrinks to what Read returned, with a negative result taken as zero: size 500 and 480
        // bytes read leave 480 characters.
        text.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, file.Read(text.data(), size))));
        file.Close();
    }
    // Whatever follows the last closing brace (notes, a stray line) is not part of the JSON.
    const std::size_t lastBrace = text.rfind('}');
    if (std::string::npos != lastBrace)
    {
        // For "{...}\nnotes", everything after the final brace is dropped; text without any brace
        // is parsed as it is.
        text.resize(lastBrace + 1);
    }
    rapidjson::Document document;
    // Iterative parsing keeps deep nesting from growing the call stack.
    document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (document.HasParseError())
    {
        CORVO_LOG_INFO(in_log, NS, CLASS_NAME, "LookupKinitInfo", "The JSON file parsing error: %s",
                       ParseErrorName(document.GetParseError()));
        return;
    }
    // FindMember is only valid on an object, hence the guard before looking up the user.
    const auto user = document.IsObject() ? document.FindMember(in_userName.c_str()) : document.MemberEnd();
    if (!document.IsObject() || (document.MemberEnd() == user) || !user->value.IsObject())
    {
        CORVO_LOG_INFO(in_log, NS, CLASS_NAME, "LookupKinitInfo", "The UID %s is not available in the mapping file.",
                       in_userName.c_str());
        return;
    }
    bool present = false;
    const std::string principal = StringMember(user->value, "principal", present);
    if (present)
    {
        CORVO_LOG_INFO(in_log, NS, CLASS_NAME, "LookupKinitInfo", "The user principal from map file is %s",
                       principal.c_str());
        // A present but empty principal is logged and leaves io_principal as it was.
        if (!principal.empty())
        {
            io_principal = principal;
        }
    }
    // "keytab" is tried before "keytabfile": an empty "keytab" falls through, and the first
    // non-empty value wins.
    for (const char* member : {"keytab", "keytabfile"})
    {
        const std::string keytab = StringMember(user->value, member, present);
        if (present)
        {
            CORVO_LOG_INFO(in_log, NS, CLASS_NAME, "LookupKinitInfo", "The keytab file from map file is %s",
                           keytab.c_str());
            if (!keytab.empty())
            {
                io_keytab = keytab;
                return;
            }
        }
    }
}

// Binds to the process-wide krb5 API, which lives longer than the release lambdas capturing it.
KSKinitSupport::KSKinitSupport(ILogger* in_log) : m_api(KSKrb5API::GetInstance())
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, NS, CLASS_NAME, CLASS_NAME);
}

// in_log reaches the constructor only on the first call; later calls use it just for the entry
// log.
KSKinitSupport& KSKinitSupport::GetInstance(ILogger* in_log)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, NS, CLASS_NAME, "GetInstance");
    CriticalSectionLock lock(InstanceLock());
    static KSKinitSupport instance(in_log);
    return instance;
}

void KSKinitSupport::Kinit(const std::string& in_mapFilePath, const std::string& in_userName,
                           const std::string& in_keytabPath, ILogger* in_log, bool in_forwardable,
                           const std::string& in_credentialsCache)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, NS, CLASS_NAME, "Kinit");
    KSAutoContext context = MakeContext(in_log, m_api);
    std::string principalName;
    std::string keytabName = in_keytabPath;
    // The map file may replace the caller's keytab path and supplies the principal; without a map
    // entry, user "alice" with no keytab gets principal "alice" and the default keytab.
    if (!in_mapFilePath.empty())
    {
        LookupKinitInfo(in_mapFilePath, in_userName, principalName, keytabName, in_log);
    }
    if (principalName.empty())
    {
        principalName = in_userName;
    }
    CORVO_LOG_INFO(in_log, NS, CLASS_NAME, "Kinit", "User principal is: %s.", principalName.c_str());
    // The principal is parsed before the default keytab is fetched, so a malformed name fails
    // without a keytab lookup.
    auto principal = MakePrincipal(in_log, m_api, context.Get(), principalName);
    if (keytabName.empty())
    {
        CORVO_LOG_INFO(in_log, NS, CLASS_NAME, "Kinit", "Trying the default keytab.");
        GetDefaultKeytab(in_log, m_api, context.Get(), keytabName);
    }
    auto keytab = MakeKeytab(in_log, m_api, context.Get(), keytabName);
    auto options = MakeOptions(in_log, m_api, context.Get(), in_forwardable);
    // The lambda runs inside MakeCredentials' constructor, while the principal, keytab and options
    // it references are all alive.
    auto credentials = MakeCredentials(in_log, m_api, context.Get(), [&](krb5_creds& out_credentials) {
        // Start time 0 and a null service request the ticket-granting ticket as of now.
        return m_api.krb5_get_init_creds_keytab(context.Get(), &out_credentials, principal.Get(), keytab.Get(), 0,
                                                nullptr, options.Get());
    });
    // The cache is opened only here, after the ticket was obtained, so a failed KDC exchange
    // leaves the cache untouched.
    StoreInCache(in_log, m_api, context.Get(), in_credentialsCache, principal.Get(), credentials.Get());
}

void KSKinitSupport::Kinit(const std::string& in_principalName, const char* in_password, ILogger* in_log,
                           bool in_forwardable, const std::string& in_credentialsCache)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, NS, CLASS_NAME, "Kinit");
    KSAutoContext context = MakeContext(in_log, m_api);
    auto principal = MakePrincipal(in_log, m_api, context.Get(), in_principalName);
    auto options = MakeOptions(in_log, m_api, context.Get(), in_forwardable);
    auto credentials = MakeCredentials(in_log, m_api, context.Get(), [&](krb5_creds& out_credentials) {
        // No prompter or prompter data: the password is the only secret the library gets.
        return m_api.krb5_get_init_creds_password(context.Get(), &out_credentials, principal.Get(), in_password,
                                                  nullptr, nullptr, 0, nullptr, options.Get());
    });
    StoreInCache(in_log, m_api, context.Get(), in_credentialsCache, principal.Get(), credentials.Get());
}

KSCredentialsCache::KSCredentialsCache(ILogger* in_log) : m_log(in_log), m_api(KSKrb5API::GetInstance())
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, NS, "KSCredentialsCache", "KSCredentialsCache");
    // Before the try: if the context can't be created there is nothing to free.
    CheckAndThrowKrbError(m_log, m_api, m_api.krb5_init_context(&m_context), m_context);
    try
    {
        // A new MEMORY cache with a unique name generated by the library; it starts empty.
        CheckAndThrowKrbError(m_log, m_api, m_api.krb5_cc_new_unique(m_context, "MEMORY", nullptr, &m_cache),
                              m_context);
        char* name = nullptr;
        const krb5_error_code code = m_api.krb5_cc_get_full_name(m_context, m_cache, &name);
        if (0 == code)
        {
            m_name = name;
            m_api.krb5_free_string(m_context, name);
        }
        else
        {
            // The cache exists but its name is unusable, so it is destroyed before the throw; the
            // catch then frees the context.
            m_api.krb5_cc_destroy(m_context, m_cache);
            CheckAndThrowKrbError(m_log, m_api, code, m_context);
        }
    }
    catch (...)
    {
        // The destructor won't run for a throwing constructor, so the context is freed here before
        // rethrowing.
        m_api.krb5_free_context(m_context);
        throw;
    }
}

KSCredentialsCache::~KSCredentialsCache()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, NS, "KSCredentialsCache", "~KSCredentialsCache");
    std::string discarded;
    // Destroys the cache and its tickets while the context is still valid; errors are only logged,
    // since this is a destructor.
    CheckAndLogKrbError(m_log, m_api, m_api.krb5_cc_destroy(m_context, m_cache), m_context, discarded);
    m_api.krb5_free_context(m_context);
}
} // namespace Corvo::KerberosSupport
