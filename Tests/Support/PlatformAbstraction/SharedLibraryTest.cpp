/*
 * Tests SharedLibrary against real system libraries. It takes the first candidate that loads and
 * passes a predicate. Errors quote the names involved, and a missing main-program export is named
 * without a path.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "SharedLibrary.h"
#include "Support/PlatformAbstraction/ThrownError.h"

using namespace Corvo::Support;

namespace {

// Accepts a library only when it exports the named function.
class ExportsPredicate : public ISharedLibraryPredicate
{
public:
    explicit ExportsPredicate(const char* in_symbol) : m_symbol(in_symbol) {}
    bool IsAcceptable(SharedLibrary& in_library) override
    {
        ++m_asked;
        // Passing false asks for null instead of an error when the symbol is absent.
        return in_library.GetSymbol(m_symbol, false) != nullptr;
    }
    const char* m_symbol;
    // Counts the libraries that loaded and were offered to the predicate.
    int m_asked = 0;
};

} // namespace

TEST(SharedLibrary, FirstAcceptableCandidateWins)
{
    ExportsPredicate predicate("ERR_get_error");
    // Candidates are tried in order. The missing one never reaches the predicate, so the count
    // stops at 2 when libcrypto is accepted.
    SharedLibrary library(std::vector<std::string>{"libdoes-not-exist.so.9", "libz.so.1", "libcrypto.so.3"}, predicate,
                          nullptr);
    EXPECT_EQ("libcrypto.so.3", library.GetPath());
    EXPECT_EQ(2, predicate.m_asked); // zlib loaded but was rejected
    auto function = reinterpret_cast<unsigned long (*)()>(library.GetSymbol("ERR_get_error", true));
    ASSERT_NE(nullptr, function);
    function();
}

TEST(SharedLibrary, MissingLibrariesAndSymbolsAreNamed)
{
    ExportsPredicate predicate("no_such_function");
    std::string listError = ErrorText([&] {
        SharedLibrary(std::vector<std::string>{"libz.so.1", "lib\"odd\".so"}, predicate, nullptr);
    });
    // Each candidate is quoted and separated by a comma and space, with inner quotes doubled:
    // lib"odd".so becomes "lib""odd"".so".
    EXPECT_NE(std::string::npos, listError.find("\"libz.so.1\", \"lib\"\"odd\"\".so\"")) << listError;

    SharedLibrary zlib("libz.so.1", nullptr);
    EXPECT_EQ(nullptr, zlib.GetSymbol("no_such_function", false));
    std::string symbolError = ErrorText([&] { zlib.GetSymbol("no_such_function", true); });
    // The error gives the quoted library name, then the symbol.
    EXPECT_NE(std::string::npos, symbolError.find("\"libz.so.1\" no_such_function")) << symbolError;

    EXPECT_NE(std::string::npos, ErrorText([] { SharedLibrary("libmissing.so.0", nullptr); }).find("libmissing"));
}

TEST(SharedLibrary, MainProgramHasNoPathInItsErrors)
{
    // A null name opens the main program, whose errors use MainProcFunctLoadErr and no path.
    SharedLibrary self(nullptr, nullptr);
    EXPECT_TRUE(self.IsMainProgram());
    std::string error = ErrorText([&] { self.GetSymbol("Corvo_NoSuchExport", true); });
    EXPECT_EQ(0u, error.find("MainProcFunctLoadErr Corvo_NoSuchExport")) << error;
    EXPECT_EQ("<NULL>", SharedLibrary::Escape(nullptr));
}
