/* Every export of the driver, taken from its export table, called again and again on threads while
 * another thread frees the call's handle, or the handle's parent: straight into the driver, and
 * beside frees made through the driver manager (see LeftOutBehindManager). Whatever the
 * interleaving, no call crashes or hangs, each answers a return code of ODBC, each free succeeds,
 * and a call on a handle whose free has returned answers SQL_INVALID_HANDLE.
 *   export_lifetimes statement|descriptor|connection|environment [FUNCTION]
 * tests the functions that take a handle of that kind (the typed ones, SQLGetDiagRec and the like,
 * once for each kind they take), or only FUNCTION's. The functions that take a handle as a value
 * (SQLSetStmtAttr with SQL_ATTR_APP_ROW_DESC and the like) are called with an explicit descriptor
 * beside its free too: the statement takes it whole (and gets its own back at the free) or the
 * call answers HY024. The descriptor plays the other of the two roles as well, which every other
 * round gives back before the free: the free gives the statement its own descriptor back in each
 * role the descriptor still plays. Each road runs in a child process; the parent
 * watches its progress and, when it dies or a case stalls, reports that case and goes on with the
 * next one in a new child. The other arguments of each call are harmless (zeros, short lengths, a
 * zeroed scratch buffer of the thread): what the calls answer beyond their return codes is not this
 * test's concern, only that each call holds its handle for as long as it runs. */
#include <sql.h>
#include <sqlext.h>

#include <dlfcn.h>
#include <execinfo.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "CInterface/ExportTable.h"

namespace {
enum Kind
{
    ENV,
    DBC,
    STMT,
    DESC,
    KINDS
};
constexpr const char* KIND_NAMES[KINDS] = {"environment", "connection", "statement", "descriptor"};

constexpr int CALLERS = 2;
/* A case that runs longer has hung: a free waits for the calls inside, and they end quickly. */
constexpr int CASE_SECONDS = 60;
/* Text buffers hold this much; the scratch has room for any fixed-size output besides. */
constexpr SQLSMALLINT TEXT_BYTES = 64;
constexpr size_t SCRATCH_BYTES = 4096;

double Now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

/* ---- The export table as calls ------------------------------------------------------------------ */

/* What a parameter receives, by its name in the table. */
enum Role
{
    THE_HANDLE,  // the handle under test
    HANDLE_TYPE, // its type (SQLAllocHandle: the type of the child)
    OUTPUT_HANDLE,
    NO_WINDOW,
    RECORD_ONE,
    TEXT_LENGTH, // the size of a buffer the call writes
    ATTRIBUTE,   // the attribute of a case whose value is a handle, else as ZERO
    VALUE,       // that handle, else as SCRATCH
    SCRATCH,     // any other pointer
    ZERO         // any other number, a length of input text included
};

Role RoleOf(const std::string& in_name)
{
    static const char* const HANDLES[] = {
        "StatementHandle",  "ConnectionHandle", "EnvironmentHandle", "DescriptorHandle",
        "SourceDescHandle", "TargetDescHandle", "InputHandle",       "Handle"};
    for (const char* handle : HANDLES)
        if (in_name == handle)
            return THE_HANDLE;
    if (in_name == "HandleType")
        return HANDLE_TYPE;
    if (in_name == "OutputHandle")
        return OUTPUT_HANDLE;
    if (in_name == "WindowHandle")
        return NO_WINDOW;
    if (in_name == "RecNumber")
        return RECORD_ONE;
    if (in_name == "BufferLength")
        return TEXT_LENGTH;
    if ((in_name == "Attribute") || (in_name == "Option"))
        return ATTRIBUTE;
    if (in_name == "Value")
        return VALUE;
    return SCRATCH;
}

struct CallContext
{
    SQLHANDLE m_handle;
    SQLSMALLINT m_type;
    SQLHANDLE* m_output;
    unsigned char* m_scratch;
    SQLINTEGER m_attribute = 0;
    SQLHANDLE m_value = SQL_NULL_HANDLE;
};

template <typename T>
T Argument(Role in_role, const CallContext& in_context)
{
    if constexpr (std::is_pointer_v<T>)
    {
        switch (in_role)
        {
            case THE_HANDLE:
                return static_cast<T>(in_context.m_handle);
            case OUTPUT_HANDLE:
                return reinterpret_cast<T>(in_context.m_output);
            case NO_WINDOW:
                return nullptr;
            case VALUE:
                if (SQL_NULL_HANDLE != in_context.m_value)
                    return static_cast<T>(in_context.m_value);
                return reinterpret_cast<T>(in_context.m_scratch);
            default:
                return reinterpret_cast<T>(in_context.m_scratch);
        }
    }
    else
    {
        switch (in_role)
        {
            case HANDLE_TYPE:
                return static_cast<T>(in_context.m_type);
            case RECORD_ONE:
                return static_cast<T>(1);
            case TEXT_LENGTH:
                return static_cast<T>(TEXT_BYTES);
            case ATTRIBUTE:
                return static_cast<T>(in_context.m_attribute);
            case VALUE:
                return static_cast<T>(reinterpret_cast<uintptr_t>(in_context.m_value));
            default:
                return T{};
        }
    }
}

using Invoke = SQLRETURN (*)(void* in_function, const Role* in_roles, const CallContext& in_context);

template <typename F>
struct Invoker;

template <typename... P>
struct Invoker<SQLRETURN(SQL_API*)(P...)>
{
    template <size_t... I>
    static SQLRETURN Call(void* in_function, const Role* in_roles, const CallContext& in_context,
                          std::index_sequence<I...>)
    {
        return reinterpret_cast<SQLRETURN(SQL_API*)(P...)>(in_function)(Argument<P>(in_roles[I], in_context)...);
    }

    static SQLRETURN Run(void* in_function, const Role* in_roles, const CallContext& in_context)
    {
        return Call(in_function, in_roles, in_context, std::index_sequence_for<P...>{});
    }
};

struct Export
{
    const char* m_name;
    const char* m_arguments; // "(StatementHandle, ColumnNumber, ...)"
    Invoke m_invoke;
};

#define EXPORT_LIFETIMES_ROW(name, ordinal, frame, body, target, params, args)                                         \
    {#name, #args, &Invoker<SQLRETURN(SQL_API*) params>::Run},
const Export EXPORTS[] = {CORVO_ODBC_EXPORTS(EXPORT_LIFETIMES_ROW)};
#undef EXPORT_LIFETIMES_ROW

std::vector<std::string> ArgumentNames(const char* in_arguments)
{
    std::vector<std::string> names;
    std::string name;
    for (const char* c = in_arguments; *c; ++c)
    {
        if ((',' == *c) || (')' == *c))
        {
            names.push_back(name);
            name.clear();
        }
        else if (('(' != *c) && (' ' != *c))
            name += *c;
    }
    return names;
}

bool IsReturnCode(SQLRETURN in_rc)
{
    switch (in_rc)
    {
        case SQL_SUCCESS:
        case SQL_SUCCESS_WITH_INFO:
        case SQL_ERROR:
        case SQL_INVALID_HANDLE:
        case SQL_NO_DATA:
        case SQL_NEED_DATA:
        case SQL_STILL_EXECUTING:
        case SQL_PARAM_DATA_AVAILABLE:
            return true;
        default:
            return false;
    }
}

/* ---- What frees the handle ------------------------------------------------------------------------ */

enum Scenario
{
    FREE_STATEMENT,
    RECONNECT,
    FREE_DESCRIPTORS_STATEMENT,
    FREE_DESCRIPTOR,
    DROP_DESCRIPTORS_CONNECTION,
    DROP_CONNECTION,
    RECONNECT_CONNECTION,
    DROP_ENVIRONMENT,
    FREE_VALUE_DESCRIPTOR,
    SCENARIOS
};

const struct
{
    const char* m_name;
    Kind m_kind;
    /* A disconnect and a connect make a round long: fewer of them. */
    int m_rounds;
} SCENARIO[SCENARIOS] = {
    {"beside SQLFreeHandle of the statement", STMT, 8},
    {"beside SQLDisconnect of the statement's connection and a connect again", STMT, 3},
    {"on the statement's row descriptor beside SQLFreeHandle of the statement", DESC, 8},
    {"on an explicit descriptor beside its SQLFreeHandle", DESC, 8},
    {"on an explicit descriptor beside SQLDisconnect and SQLFreeHandle of its connection", DESC, 3},
    {"beside SQLDisconnect and SQLFreeHandle of the connection", DBC, 3},
    {"beside SQLDisconnect of the connection and a connect again", DBC, 3},
    {"beside SQLFreeHandle of the environment after its connection", ENV, 3},
    {"given an explicit descriptor as its value beside that descriptor's SQLFreeHandle", STMT, 100},
};

/* The exports that take a handle as a value: the statement attributes that name a descriptor. */
const struct
{
    const char* m_export;
    SQLINTEGER m_attribute;
    const char* m_name;
} VALUE_HANDLES[] = {
    {"SQLSetStmtAttr", SQL_ATTR_APP_ROW_DESC, "SQL_ATTR_APP_ROW_DESC"},
    {"SQLSetStmtAttr", SQL_ATTR_APP_PARAM_DESC, "SQL_ATTR_APP_PARAM_DESC"},
    {"SQLSetStmtAttrW", SQL_ATTR_APP_ROW_DESC, "SQL_ATTR_APP_ROW_DESC"},
    {"SQLSetStmtAttrW", SQL_ATTR_APP_PARAM_DESC, "SQL_ATTR_APP_PARAM_DESC"},
    {"SQLSetStmtOption", SQL_ATTR_APP_ROW_DESC, "SQL_ATTR_APP_ROW_DESC"},
    {"SQLSetStmtOption", SQL_ATTR_APP_PARAM_DESC, "SQL_ATTR_APP_PARAM_DESC"},
};

/* One export called on a handle of one kind, beside one way of freeing it. */
struct Case
{
    size_t m_export;
    Kind m_kind;
    SQLSMALLINT m_type; // the HandleType argument of a typed function
    Scenario m_scenario;
    size_t m_valueHandle = 0; // FREE_VALUE_DESCRIPTOR: the row of VALUE_HANDLES
};

/* The handle kinds that a function with a HandleType parameter takes; SQLAllocHandle's handle is the
 * parent, and its type argument the child's. */
std::vector<std::pair<Kind, SQLSMALLINT>> TypedKinds(const std::string& in_name)
{
    if (in_name == "SQLAllocHandle")
        return {{ENV, SQL_HANDLE_DBC}, {DBC, SQL_HANDLE_STMT}, {DBC, SQL_HANDLE_DESC}};
    if (in_name == "SQLEndTran")
        return {{ENV, SQL_HANDLE_ENV}, {DBC, SQL_HANDLE_DBC}};
    if (in_name == "SQLCancelHandle")
        return {{DBC, SQL_HANDLE_DBC}, {STMT, SQL_HANDLE_STMT}};
    return {{ENV, SQL_HANDLE_ENV}, {DBC, SQL_HANDLE_DBC}, {STMT, SQL_HANDLE_STMT}, {DESC, SQL_HANDLE_DESC}};
}

Kind KindOfHandle(const std::string& in_first)
{
    if (in_first == "EnvironmentHandle")
        return ENV;
    if (in_first == "ConnectionHandle")
        return DBC;
    if (in_first == "StatementHandle")
        return STMT;
    if ((in_first == "DescriptorHandle") || (in_first == "SourceDescHandle"))
        return DESC;
    fprintf(stderr, "FAIL: an export whose first parameter is %s: teach this test its handle\n", in_first.c_str());
    exit(1);
}

/* A connection that is disconnected and connected again keeps its handle: beside a free of it, the
 * case would connect a freed handle. */
bool FreesWhatIsKept(size_t in_export, Scenario in_scenario)
{
    return (RECONNECT_CONNECTION == in_scenario) && (0 == strcmp(EXPORTS[in_export].m_name, "SQLFreeHandle"));
}

std::vector<std::vector<Role>> g_roles;

std::vector<Case> CasesOf(Kind in_kind)
{
    std::vector<Case> cases;
    for (size_t e = 0; e < std::size(EXPORTS); ++e)
    {
        const std::vector<std::string> names = ArgumentNames(EXPORTS[e].m_arguments);
        std::vector<Role> roles;
        for (const std::string& name : names)
            roles.push_back(RoleOf(name));
        g_roles.push_back(roles);
        const std::vector<std::pair<Kind, SQLSMALLINT>> kinds =
            ("HandleType" == names[0]) ? TypedKinds(EXPORTS[e].m_name)
                                       : std::vector<std::pair<Kind, SQLSMALLINT>>{{KindOfHandle(names[0]), 0}};
        for (const auto& [kind, type] : kinds)
            for (int s = 0; s < SCENARIOS; ++s)
                if ((kind == in_kind) && (SCENARIO[s].m_kind == kind) && (FREE_VALUE_DESCRIPTOR != s) &&
                    !FreesWhatIsKept(e, static_cast<Scenario>(s)))
                    cases.push_back({e, kind, type, static_cast<Scenario>(s)});
        /* Every setter of statement attributes takes descriptors as values. */
        const std::string name = EXPORTS[e].m_name;
        bool listed = false;
        for (size_t v = 0; v < std::size(VALUE_HANDLES); ++v)
        {
            if (name != VALUE_HANDLES[v].m_export)
                continue;
            listed = true;
            if (STMT == in_kind)
                cases.push_back({e, STMT, 0, FREE_VALUE_DESCRIPTOR, v});
        }
        if (!listed && (0 == name.rfind("SQLSetStmt", 0)))
        {
            fprintf(stderr, "FAIL: %s sets statement attributes: teach this test its descriptor values\n",
                    name.c_str());
            exit(1);
        }
    }
    return cases;
}

/* unixODBC 2.3.11 crashes by itself when calls on one of its handles run beside its free or its
 * disconnect of that handle, or beside each other where it posts its own errors, with no frame of
 * the driver on the stack ("double free or corruption" in SQLRowCount's error posting, glibc's
 * assertions on the lock of a freed handle): calls through it crashed for nearly every function of
 * the table. So through the driver manager the frees (and the connects and allocations that follow)
 * go through unixODBC, and the calls go to the driver on the driver's own handles, as unixODBC makes
 * them from within its functions. That leaves out of that road the functions that make or end a
 * handle of the driver, which unixODBC does itself: a free, a disconnect, a browse connect, and the
 * connections of an environment (unixODBC ends the driver's environment with its connection). */
bool LeftOutBehindManager(const Case& in_case)
{
    const std::string name = EXPORTS[in_case.m_export].m_name;
    return (name == "SQLFreeHandle") || (name == "SQLDisconnect") || (0 == name.rfind("SQLBrowseConnect", 0)) ||
           ((name == "SQLAllocHandle") && (ENV == in_case.m_kind));
}

/* ---- A road ----------------------------------------------------------------------------------------- */

/* The functions that make and end the handles come from the road's library; the calls under test go
 * to the driver's own entry points, on the driver's own handles. */
struct Road
{
    const char* m_name;
    bool m_straight;
    void* m_library;
    void* m_driver;
    decltype(&SQLAllocHandle) AllocHandle;
    decltype(&SQLFreeHandle) FreeHandle;
    decltype(&SQLSetEnvAttr) SetEnvAttr;
    decltype(&SQLDriverConnect) DriverConnect;
    decltype(&SQLDisconnect) Disconnect;
    decltype(&SQLGetStmtAttr) GetStmtAttr;
    decltype(&SQLSetStmtAttr) SetStmtAttr;
    decltype(&SQLGetDiagRec) GetDiagRec;
    decltype(&SQLGetInfo) GetInfo;
    decltype(&SQLFreeHandle) DriverFreeHandle;

    void* Find(const char* in_name) const { return dlsym(m_library, in_name); }
    void* FindInDriver(const char* in_name) const { return dlsym(m_driver, in_name); }
};

void* OpenLibrary(const char* in_path)
{
    void* library = in_path ? dlopen(in_path, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!library)
        fprintf(stderr, "FAIL: cannot open %s: %s\n", in_path ? in_path : "(CORVO_DRIVER_LIBRARY unset)",
                in_path ? dlerror() : "");
    return library;
}

bool OpenRoad(bool in_straight, Road& out_road)
{
    out_road.m_straight = in_straight;
    out_road.m_name = in_straight ? "straight into the driver" : "through the driver manager";
    out_road.m_library = OpenLibrary(in_straight ? getenv("CORVO_DRIVER_LIBRARY") : "libodbc.so.2");
    out_road.m_driver = out_road.m_library;
    if (!out_road.m_library)
        return false;
#define EXPORT_LIFETIMES_FIND(name)                                                                                    \
    out_road.name = reinterpret_cast<decltype(out_road.name)>(out_road.Find("SQL" #name));
    EXPORT_LIFETIMES_FIND(AllocHandle)
    EXPORT_LIFETIMES_FIND(FreeHandle)
    EXPORT_LIFETIMES_FIND(SetEnvAttr)
    EXPORT_LIFETIMES_FIND(DriverConnect)
    EXPORT_LIFETIMES_FIND(Disconnect)
    EXPORT_LIFETIMES_FIND(GetStmtAttr)
    EXPORT_LIFETIMES_FIND(SetStmtAttr)
    EXPORT_LIFETIMES_FIND(GetDiagRec)
    EXPORT_LIFETIMES_FIND(GetInfo)
#undef EXPORT_LIFETIMES_FIND
    out_road.DriverFreeHandle = out_road.FreeHandle;
    return true;
}

/* Through the driver manager, once it has loaded the driver: the same copy of it. */
bool OpenDriverBehindManager(Road& io_road)
{
    io_road.m_driver = OpenLibrary(getenv("CORVO_DRIVER_LIBRARY"));
    io_road.DriverFreeHandle =
        io_road.m_driver ? reinterpret_cast<decltype(&SQLFreeHandle)>(io_road.FindInDriver("SQLFreeHandle")) : nullptr;
    return nullptr != io_road.m_driver;
}

/* ---- One case in the child ------------------------------------------------------------------------- */

/* What the child tells its parent, in memory they share: the case it runs, since when, and the
 * failed checks. */
struct Progress
{
    std::atomic<int> m_case;
    std::atomic<double> m_since;
    std::atomic<int> m_failures;
};

Progress* g_progress = nullptr;

#define CASE_CHECK(condition, ...)                                                                                     \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(condition))                                                                                              \
        {                                                                                                              \
            g_progress->m_failures.fetch_add(1);                                                                       \
            fprintf(stderr, "FAIL %s %s %s: ", EXPORTS[m_case.m_export].m_name, Describe(m_case).c_str(),              \
                    m_road.m_name);                                                                                    \
            fprintf(stderr, __VA_ARGS__);                                                                              \
            fputc('\n', stderr);                                                                                       \
        }                                                                                                              \
    } while (0)

std::string Describe(const Case& in_case)
{
    std::string text = std::string("(") + KIND_NAMES[in_case.m_kind];
    if (0 != in_case.m_type)
        text += ", type " + std::to_string(in_case.m_type);
    if (FREE_VALUE_DESCRIPTOR == in_case.m_scenario)
        text += std::string(", ") + VALUE_HANDLES[in_case.m_valueHandle].m_name;
    return text + ") " + SCENARIO[in_case.m_scenario].m_name;
}

struct Handles
{
    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    SQLHSTMT m_stmt = SQL_NULL_HSTMT;
    SQLHDESC m_desc = SQL_NULL_HDESC;
};

class Runner
{
public:
    Runner(const Road& in_road, const Case& in_case)
        : m_road(in_road), m_case(in_case), m_function(in_road.FindInDriver(EXPORTS[in_case.m_export].m_name)),
          m_roles(g_roles[m_case.m_export].data()),
          m_freesItself(0 == strcmp(EXPORTS[m_case.m_export].m_name, "SQLFreeHandle")),
          m_allocates(0 == strcmp(EXPORTS[m_case.m_export].m_name, "SQLAllocHandle")),
          m_disconnects(0 == strcmp(EXPORTS[m_case.m_export].m_name, "SQLDisconnect"))
    {}

    void Run()
    {
        if (!m_function)
        {
            CASE_CHECK(false, "the library lacks the function");
            return;
        }
        MakeEnvironment();
        MakeConnection();
        MakeInner();
        Publish();
        std::thread callers[CALLERS];
        for (int i = 0; i < CALLERS; ++i)
            callers[i] = std::thread([this, i] { CallAgainAndAgain(i); });
        for (int round = 0; round < SCENARIO[m_case.m_scenario].m_rounds; ++round)
        {
            WaitForCallsOnCurrent();
            /* Anywhere in the calls just begun, or between two. */
            usleep(static_cast<useconds_t>(rand() % 3000));
            const SQLHANDLE called = Called();
            const SQLHANDLE value = m_currentValue.load();
            /* Every other round the descriptor leaves its other role first. */
            if ((FREE_VALUE_DESCRIPTOR == m_case.m_scenario) && (1 == round % 2))
                m_road.SetStmtAttr(m_handles.m_stmt, m_otherAttribute, SQL_NULL_HDESC, 0);
            Withdraw();
            /* Straight into the driver a disconnect keeps the connection's handle. */
            if (FREE_VALUE_DESCRIPTOR == m_case.m_scenario)
                ExpectOwnDescriptor(called);
            else if (!m_road.m_straight || (RECONNECT_CONNECTION != m_case.m_scenario))
                ExpectInvalidHandle(called);
            /* The callers go on calling the freed handle a little; they let go of it before a new
             * allocation may get its value (a free of the value would free the new handle). */
            usleep(static_cast<useconds_t>(rand() % 2000));
            m_current.store(SQL_NULL_HANDLE);
            WaitForCallsOnCurrent();
            if (FREE_VALUE_DESCRIPTOR == m_case.m_scenario)
                ExpectValueRefused(called, value);
            Renew();
            Publish();
        }
        m_stop.store(true);
        for (std::thread& caller : callers)
            caller.join();
        CASE_CHECK(0 == m_unexpected.load(), "%d calls answered a return code outside ODBC's, the first %d",
                   m_unexpected.load(), m_firstUnexpected.load());
        /* The handles of the last round. */
        m_road.Disconnect(m_handles.m_dbc);
        m_road.FreeHandle(SQL_HANDLE_DBC, m_handles.m_dbc);
        m_road.FreeHandle(SQL_HANDLE_ENV, m_handles.m_env);
    }

private:
    const Road& m_road;
    const Case& m_case;
    void* const m_function;
    const Role* const m_roles;
    const bool m_freesItself;
    const bool m_allocates;
    const bool m_disconnects;
    Handles m_handles;
    std::atomic<SQLHANDLE> m_current{nullptr};
    /* FREE_VALUE_DESCRIPTOR: the descriptor the calls take as their value, the attribute, and the
     * statement's own descriptor of that attribute (the driver's handles). */
    std::atomic<SQLHANDLE> m_currentValue{nullptr};
    SQLINTEGER m_attribute = 0;
    SQLHANDLE m_ownDescriptor = SQL_NULL_HANDLE;
    /* The other of the row and parameter descriptors, which the descriptor is given too. */
    SQLINTEGER m_otherAttribute = 0;
    SQLHANDLE m_ownOtherDescriptor = SQL_NULL_HANDLE;
    std::atomic<bool> m_stop{false};
    std::atomic<unsigned> m_started[CALLERS] = {};
    std::atomic<int> m_unexpected{0};
    std::atomic<int> m_firstUnexpected{0};

    SQLHANDLE Tested() const
    {
        switch (m_case.m_kind)
        {
            case ENV:
                return m_handles.m_env;
            case DBC:
                return m_handles.m_dbc;
            case STMT:
                return m_handles.m_stmt;
            default:
                return m_handles.m_desc;
        }
    }

    /* The driver's handle of one of the road's. */
    SQLHANDLE DriverHandle(Kind in_kind, SQLHANDLE in_handle) const
    {
        if (m_road.m_straight)
            return in_handle;
        static constexpr SQLUSMALLINT DRIVER_HANDLES[KINDS] = {SQL_DRIVER_HENV, SQL_DRIVER_HDBC, SQL_DRIVER_HSTMT,
                                                               SQL_DRIVER_HDESC};
        SQLHANDLE handle = in_handle;
        m_road.GetInfo(m_handles.m_dbc, DRIVER_HANDLES[in_kind], &handle, sizeof(handle), nullptr);
        return handle;
    }

    /* The driver's handle of the one under test. */
    SQLHANDLE Called() const { return DriverHandle(m_case.m_kind, Tested()); }

    /* The handles the calls take from now on. */
    void Publish()
    {
        if (FREE_VALUE_DESCRIPTOR == m_case.m_scenario)
            m_currentValue.store(DriverHandle(DESC, m_handles.m_desc));
        m_current.store(Called());
    }

    SQLRETURN CallOn(SQLHANDLE in_handle, unsigned char* io_scratch, SQLHANDLE* out_child,
                     SQLHANDLE in_value = SQL_NULL_HANDLE) const
    {
        CallContext context{in_handle, m_case.m_type, out_child, io_scratch};
        context.m_attribute = m_attribute;
        context.m_value = (SQL_NULL_HANDLE != in_value) ? in_value : m_currentValue.load();
        return EXPORTS[m_case.m_export].m_invoke(m_function, m_roles, context);
    }

    /* The statement attribute the case sets, read straight from the driver. */
    SQLHANDLE DriverDescriptorOf(SQLHANDLE in_statement, SQLINTEGER in_attribute) const
    {
        const auto get = reinterpret_cast<decltype(&SQLGetStmtAttr)>(m_road.FindInDriver("SQLGetStmtAttr"));
        SQLHANDLE descriptor = SQL_NULL_HANDLE;
        get(in_statement, in_attribute, &descriptor, 0, nullptr);
        return descriptor;
    }

    void CallAgainAndAgain(int in_caller)
    {
        /* Lives as long as the process: a call may leave a pointer into it bound to the handle. */
        static unsigned char scratches[CALLERS][SCRATCH_BYTES];
        unsigned char* scratch = scratches[in_caller];
        while (!m_stop.load())
        {
            const SQLHANDLE handle = m_current.load();
            m_started[in_caller].fetch_add(1);
            if (SQL_NULL_HANDLE == handle)
            {
                usleep(100);
                continue;
            }
            memset(scratch, 0, SCRATCH_BYTES);
            SQLHANDLE child = SQL_NULL_HANDLE;
            const SQLRETURN rc = CallOn(handle, scratch, &child);
            if (!IsReturnCode(rc) && (0 == m_unexpected.fetch_add(1)))
                m_firstUnexpected.store(rc);
            if (m_allocates && SQL_SUCCEEDED(rc))
                m_road.DriverFreeHandle(m_case.m_type, child);
        }
    }

    /* Until each caller has read the current handle twice since it was published: the second time it
     * calls it (or, when there is none, holds no other). */
    void WaitForCallsOnCurrent()
    {
        unsigned before[CALLERS];
        for (int i = 0; i < CALLERS; ++i)
            before[i] = m_started[i].load();
        for (int i = 0; i < CALLERS; ++i)
            while (m_started[i].load() < before[i] + 2)
                usleep(100);
    }

    std::string State(SQLSMALLINT in_type, SQLHANDLE in_handle) const
    {
        SQLCHAR state[6] = "none";
        SQLINTEGER native = 0;
        SQLCHAR text[256] = "";
        SQLSMALLINT length = 0;
        m_road.GetDiagRec(in_type, in_handle, 1, state, &native, text, sizeof(text), &length);
        return std::string(reinterpret_cast<const char*>(state)) + " " + reinterpret_cast<const char*>(text);
    }

    /* A free that the function under test may have made first answers SQL_INVALID_HANDLE. */
    void ExpectFreed(SQLRETURN in_rc, SQLSMALLINT in_type, SQLHANDLE in_handle, const char* in_what)
    {
        if (SQL_SUCCEEDED(in_rc) || (m_freesItself && (SQL_INVALID_HANDLE == in_rc) && (in_type == m_case.m_type)))
            return;
        CASE_CHECK(false, "%s answered %d (%s)", in_what, static_cast<int>(in_rc),
                   (SQL_ERROR == in_rc) ? State(in_type, in_handle).c_str() : "");
    }

    /* A disconnect beside the calls ends them and succeeds. When the function under test disconnects
     * too, the connection may be closed already (08003; the record may be gone, cleared by the
     * next of those calls). */
    void Disconnect()
    {
        SQLRETURN rc = m_road.Disconnect(m_handles.m_dbc);
        if (SQL_SUCCEEDED(rc))
            return;
        const std::string state = State(SQL_HANDLE_DBC, m_handles.m_dbc);
        if ((SQL_ERROR == rc) && ((0 == state.compare(0, 5, "08003")) || m_disconnects))
            return;
        CASE_CHECK(false, "SQLDisconnect answered %d (%s)", static_cast<int>(rc), state.c_str());
        /* Once the calls inside have left it may succeed; the case goes on either way. */
        for (int attempt = 0; (attempt < 100) && (SQL_ERROR == rc); ++attempt)
        {
            usleep(10 * 1000);
            rc = m_road.Disconnect(m_handles.m_dbc);
        }
    }

    void FreeConnection()
    {
        Disconnect();
        SQLRETURN rc = m_road.FreeHandle(SQL_HANDLE_DBC, m_handles.m_dbc);
        /* A browse connect of the function under test may have begun again. */
        for (int attempt = 0; (SQL_ERROR == rc) && (attempt < 100); ++attempt)
        {
            m_road.Disconnect(m_handles.m_dbc);
            rc = m_road.FreeHandle(SQL_HANDLE_DBC, m_handles.m_dbc);
        }
        ExpectFreed(rc, SQL_HANDLE_DBC, m_handles.m_dbc, "SQLFreeHandle(SQL_HANDLE_DBC)");
    }

    void Free(SQLSMALLINT in_type, SQLHANDLE in_handle, const char* in_what)
    {
        ExpectFreed(m_road.FreeHandle(in_type, in_handle), in_type, in_handle, in_what);
    }

    void Withdraw()
    {
        switch (m_case.m_scenario)
        {
            case FREE_STATEMENT:
            case FREE_DESCRIPTORS_STATEMENT:
                Free(SQL_HANDLE_STMT, m_handles.m_stmt, "SQLFreeHandle(SQL_HANDLE_STMT)");
                break;
            case RECONNECT:
            case RECONNECT_CONNECTION:
                Disconnect();
                break;
            case FREE_DESCRIPTOR:
            case FREE_VALUE_DESCRIPTOR:
                Free(SQL_HANDLE_DESC, m_handles.m_desc, "SQLFreeHandle(SQL_HANDLE_DESC)");
                break;
            case DROP_DESCRIPTORS_CONNECTION:
            case DROP_CONNECTION:
                FreeConnection();
                break;
            default:
            {
                FreeConnection();
                /* The connections that the function under test allocates go again at once. */
                SQLRETURN rc = m_road.FreeHandle(SQL_HANDLE_ENV, m_handles.m_env);
                for (int attempt = 0; (SQL_ERROR == rc) && m_allocates && (attempt < 1000); ++attempt)
                {
                    usleep(1000);
                    rc = m_road.FreeHandle(SQL_HANDLE_ENV, m_handles.m_env);
                }
                ExpectFreed(rc, SQL_HANDLE_ENV, m_handles.m_env, "SQLFreeHandle(SQL_HANDLE_ENV)");
                break;
            }
        }
    }

    /* Once the free of the descriptor given as the value has returned, the statement has its own
     * descriptor back (the callers go on, given the freed one). */
    void ExpectOwnDescriptor(SQLHANDLE in_statement)
    {
        const SQLHANDLE now = DriverDescriptorOf(in_statement, m_attribute);
        CASE_CHECK(now == m_ownDescriptor, "after the free the statement has the descriptor %p, not its own %p", now,
                   m_ownDescriptor);
        const SQLHANDLE other = DriverDescriptorOf(in_statement, m_otherAttribute);
        CASE_CHECK(other == m_ownOtherDescriptor,
                   "after the free the statement's other descriptor is %p, not its own %p", other,
                   m_ownOtherDescriptor);
    }

    /* With the callers stopped (their calls clear the statement's records), a call given the freed
     * descriptor answers HY024. */
    void ExpectValueRefused(SQLHANDLE in_statement, SQLHANDLE in_freed)
    {
        static unsigned char scratch[SCRATCH_BYTES];
        memset(scratch, 0, sizeof(scratch));
        SQLHANDLE child = SQL_NULL_HANDLE;
        const SQLRETURN rc = CallOn(in_statement, scratch, &child, in_freed);
        const auto diag = reinterpret_cast<decltype(&SQLGetDiagRec)>(m_road.FindInDriver("SQLGetDiagRec"));
        SQLCHAR state[6] = "none";
        SQLINTEGER native = 0;
        SQLCHAR text[256] = "";
        SQLSMALLINT length = 0;
        diag(SQL_HANDLE_STMT, in_statement, 1, state, &native, text, sizeof(text), &length);
        CASE_CHECK((SQL_ERROR == rc) && (0 == strcmp(reinterpret_cast<const char*>(state), "HY024")),
                   "a call given the freed descriptor answered %d (%s %s)", static_cast<int>(rc), state, text);
    }

    /* A call that begins after the free has returned, before this thread allocates again. */
    void ExpectInvalidHandle(SQLHANDLE in_freed)
    {
        static unsigned char scratch[SCRATCH_BYTES];
        memset(scratch, 0, sizeof(scratch));
        SQLHANDLE child = SQL_NULL_HANDLE;
        const SQLRETURN rc = CallOn(in_freed, scratch, &child);
        CASE_CHECK(SQL_INVALID_HANDLE == rc, "a call after the free answered %d", static_cast<int>(rc));
    }

    void MakeEnvironment()
    {
        m_road.AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_handles.m_env);
        m_road.SetEnvAttr(m_handles.m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3_80), 0);
    }

    void Connect()
    {
        char connection[256];
        snprintf(connection, sizeof(connection), "DSN=%s",
                 getenv("CORVO_TEST_DSN") ? getenv("CORVO_TEST_DSN") : "NimbuswayTrino");
        const SQLRETURN rc = m_road.DriverConnect(m_handles.m_dbc, nullptr, reinterpret_cast<SQLCHAR*>(connection),
                                                  SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        if (!SQL_SUCCEEDED(rc))
        {
            CASE_CHECK(false, "cannot connect, rc %d (%s)", static_cast<int>(rc),
                       State(SQL_HANDLE_DBC, m_handles.m_dbc).c_str());
            _exit(1);
        }
    }

    void MakeConnection()
    {
        m_road.AllocHandle(SQL_HANDLE_DBC, m_handles.m_env, &m_handles.m_dbc);
        Connect();
    }

    /* The statement and the descriptor of the case, on the connection; a statement given descriptors
     * as values stays for every round, and a new descriptor comes each round. */
    void MakeInner()
    {
        if (FREE_VALUE_DESCRIPTOR == m_case.m_scenario)
        {
            if (SQL_NULL_HSTMT == m_handles.m_stmt)
            {
                m_road.AllocHandle(SQL_HANDLE_STMT, m_handles.m_dbc, &m_handles.m_stmt);
                m_attribute = VALUE_HANDLES[m_case.m_valueHandle].m_attribute;
                m_otherAttribute =
                    (SQL_ATTR_APP_ROW_DESC == m_attribute) ? SQL_ATTR_APP_PARAM_DESC : SQL_ATTR_APP_ROW_DESC;
                m_ownDescriptor = DriverDescriptorOf(DriverHandle(STMT, m_handles.m_stmt), m_attribute);
                m_ownOtherDescriptor = DriverDescriptorOf(DriverHandle(STMT, m_handles.m_stmt), m_otherAttribute);
            }
            m_road.AllocHandle(SQL_HANDLE_DESC, m_handles.m_dbc, &m_handles.m_desc);
            m_road.SetStmtAttr(m_handles.m_stmt, m_otherAttribute, m_handles.m_desc, 0);
            return;
        }
        if (m_case.m_kind == STMT || m_case.m_scenario == FREE_DESCRIPTORS_STATEMENT)
            m_road.AllocHandle(SQL_HANDLE_STMT, m_handles.m_dbc, &m_handles.m_stmt);
        if (m_case.m_scenario == FREE_DESCRIPTORS_STATEMENT)
            m_road.GetStmtAttr(m_handles.m_stmt, SQL_ATTR_APP_ROW_DESC, &m_handles.m_desc, 0, nullptr);
        else if (m_case.m_kind == DESC)
            m_road.AllocHandle(SQL_HANDLE_DESC, m_handles.m_dbc, &m_handles.m_desc);
    }

    void Renew()
    {
        switch (m_case.m_scenario)
        {
            case RECONNECT:
            case RECONNECT_CONNECTION:
                Connect();
                break;
            case DROP_DESCRIPTORS_CONNECTION:
            case DROP_CONNECTION:
                MakeConnection();
                break;
            case DROP_ENVIRONMENT:
                MakeEnvironment();
                MakeConnection();
                break;
            default:
                break;
        }
        MakeInner();
    }
};

/* ---- The parent: one child per road, watched --------------------------------------------------- */

const Case* g_running = nullptr;

[[maybe_unused]] void OnFatalSignal(int in_signal)
{
    char line[256];
    const int length = snprintf(line, sizeof(line), "FATAL signal %d (%s) in %s; the stack:\n", in_signal,
                                strsignal(in_signal), g_running ? EXPORTS[g_running->m_export].m_name : "?");
    (void)!write(STDERR_FILENO, line, static_cast<size_t>(length));
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    signal(in_signal, SIG_DFL);
    raise(in_signal);
}

[[noreturn]] void RunChild(bool in_straight, const std::vector<Case>& in_cases, size_t in_first)
{
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    /* A sanitizer reports a crash with its stack itself. */
    for (int fatal : {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE})
        signal(fatal, OnFatalSignal);
#endif
    Road road;
    if (!OpenRoad(in_straight, road))
        _exit(1);
    srand(static_cast<unsigned>(getpid()));
    /* Another environment keeps the driver up (straight into it: the driver ends with its last
     * environment) and, through the driver manager, with a connection of it, the driver loaded
     * between the rounds. */
    SQLHENV keeperEnv = SQL_NULL_HENV;
    SQLHDBC keeper = SQL_NULL_HDBC;
    road.AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &keeperEnv);
    road.SetEnvAttr(keeperEnv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3_80), 0);
    if (!in_straight)
    {
        char connection[256];
        snprintf(connection, sizeof(connection), "DSN=%s",
                 getenv("CORVO_TEST_DSN") ? getenv("CORVO_TEST_DSN") : "NimbuswayTrino");
        road.AllocHandle(SQL_HANDLE_DBC, keeperEnv, &keeper);
        road.DriverConnect(keeper, nullptr, reinterpret_cast<SQLCHAR*>(connection), SQL_NTS, nullptr, 0, nullptr,
                           SQL_DRIVER_NOPROMPT);
        if (!OpenDriverBehindManager(road))
            _exit(1);
    }
    for (size_t c = in_first; c < in_cases.size(); ++c)
    {
        if (!in_straight && LeftOutBehindManager(in_cases[c]))
            continue;
        g_progress->m_since.store(Now());
        g_progress->m_case.store(static_cast<int>(c));
        g_running = &in_cases[c];
        Runner(road, in_cases[c]).Run();
        fflush(stderr);
    }
    fflush(NULL);
    _exit(0);
}

/* Runs the road's cases from in_first in a child; returns the case after the one that killed or
 * stalled the child, or the count when it ran to the end. */
size_t WatchChild(bool in_straight, const std::vector<Case>& in_cases, size_t in_first, int& io_failures)
{
    const char* road = in_straight ? "straight into the driver" : "through the driver manager";
    g_progress->m_case.store(static_cast<int>(in_first));
    g_progress->m_since.store(Now());
    fflush(NULL);
    const pid_t child = fork();
    if (0 == child)
        RunChild(in_straight, in_cases, in_first);
    int status = 0;
    bool stalled = false;
    while (0 == waitpid(child, &status, WNOHANG))
    {
        if (Now() - g_progress->m_since.load() > CASE_SECONDS)
        {
            stalled = true;
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        usleep(20 * 1000);
    }
    const size_t at = static_cast<size_t>(g_progress->m_case.load());
    const Case& last = in_cases[at];
    if (stalled)
    {
        ++io_failures;
        fprintf(stderr, "FAIL %s %s %s: hung (no end within %d s)\n", EXPORTS[last.m_export].m_name,
                Describe(last).c_str(), road, CASE_SECONDS);
        return at + 1;
    }
    if (WIFSIGNALED(status))
    {
        ++io_failures;
        fprintf(stderr, "FAIL %s %s %s: the process died of signal %d (%s)\n", EXPORTS[last.m_export].m_name,
                Describe(last).c_str(), road, WTERMSIG(status), strsignal(WTERMSIG(status)));
        return at + 1;
    }
    if (WIFEXITED(status) && (0 != WEXITSTATUS(status)))
    {
        ++io_failures;
        fprintf(stderr, "FAIL %s %s %s: the process ended with status %d (a report above)\n",
                EXPORTS[last.m_export].m_name, Describe(last).c_str(), road, WEXITSTATUS(status));
        return at + 1;
    }
    return in_cases.size();
}
} // namespace

int main(int argc, char** argv)
{
    int kind = KINDS;
    for (int k = 0; k < KINDS; ++k)
        if ((argc > 1) && (0 == strcmp(argv[1], KIND_NAMES[k])))
            kind = k;
    if (KINDS == kind)
    {
        fprintf(stderr, "usage: %s statement|descriptor|connection|environment\n", argv[0]);
        return 2;
    }
    std::vector<Case> cases = CasesOf(static_cast<Kind>(kind));
    /* A function's name after the kind runs its cases alone. */
    if (argc > 2)
        std::erase_if(cases,
                      [argv](const Case& in_case) { return 0 != strcmp(EXPORTS[in_case.m_export].m_name, argv[2]); });
    g_progress = static_cast<Progress*>(
        mmap(nullptr, sizeof(Progress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    new (g_progress) Progress{};
    int failures = 0;
    /* The parent stays single-threaded: it forks its children (the ThreadSanitizer build refuses
     * threads in a child of a threaded parent). */
    for (int straight = 0; straight < 2; ++straight)
    {
        const double start = Now();
        for (size_t next = 0; next < cases.size();)
            next = WatchChild(0 != straight, cases, next, failures);
        printf("%zu cases %s in %.1f s\n", cases.size(),
               straight ? "straight into the driver" : "through the driver manager", Now() - start);
    }
    failures += g_progress->m_failures.load();
    printf("%d failed\n", failures);
    return failures ? 1 : 0;
}
