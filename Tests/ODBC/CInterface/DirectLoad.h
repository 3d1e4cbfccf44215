// The direct-load harness: the built driver library opened with dlopen and its exports called by
// name, as a driver manager would, but without one (which answers many calls itself). Each test
// that changes the library's process-wide state runs in a child process (CORVO_IN_CHILD).
#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>

#include <sql.h>
#include <sqlext.h>

namespace CorvoTest {
class DriverLibrary
{
public:
    DriverLibrary() : m_library(::dlopen(Path().c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        EXPECT_NE(nullptr, m_library) << ::dlerror();
    }
    ~DriverLibrary()
    {
        if (nullptr != m_library)
        {
            ::dlclose(m_library);
        }
    }
    DriverLibrary(const DriverLibrary&) = delete;
    DriverLibrary& operator=(const DriverLibrary&) = delete;

    static std::string Path() { return std::string(CORVO_BINARY_ROOT) + "/lib/libnimbuswayodbc.so"; }

    bool IsLoaded() const { return nullptr != m_library; }

    // The export of that name, as a pointer of the function's type: Get<decltype(SQLAllocHandle)>("SQLAllocHandle").
    template <typename Function>
    Function* Get(const char* in_name)
    {
        void* symbol = (nullptr != m_library) ? ::dlsym(m_library, in_name) : nullptr;
        EXPECT_NE(nullptr, symbol) << in_name;
        return reinterpret_cast<Function*>(symbol);
    }

private:
    void* m_library;
};
} // namespace CorvoTest

// The export of the library, called by its ODBC name: CORVO_DL(library, SQLAllocHandle)(...).
#define CORVO_DL(library, name) (library).Get<decltype(::name)>(#name)
