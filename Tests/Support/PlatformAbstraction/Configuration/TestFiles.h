// Files of the configuration tests, in one private folder per test process (tests run in parallel).
#pragma once

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "Common/TempFolder.h"
#include "Common/ThisProgram.h"

inline const Corvo::Test::TempFolder& Folder()
{
    static const Corvo::Test::TempFolder folder;
    return folder;
}

inline std::string TempPath(const std::string& in_name)
{
    return Folder().Path() + in_name;
}

inline std::string WriteFile(const std::string& in_name, const std::string& in_text)
{
    return Folder().Write(in_name, in_text);
}

// Points unixODBC's installer library at the one odbcinst.ini of these tests. The library keeps what
// it read for the rest of the process, so tests that run in one process must share the file. The
// driver's own section is the first that names this program (here through a link); [Driver] and
// sections of other libraries are not.
inline void UseOdbcinstIni()
{
    const std::string program = CorvoTest::ThisProgram();
    const std::string link = TempPath("odbcinst-link");
    unlink(link.c_str());
    if (0 != symlink(program.c_str(), link.c_str()))
    {
        std::abort();
    }
    // One section a line.
    const std::string sections[] = {
        "[NimbuswayTest]\nDriver=/opt/nimbusway/libnimbuswayodbc.so\nLogLevel=1\n",
        "[Driver]\nLogLevel=2\n",
        "[Other Driver]\nLogPath=/elsewhere\n",
        "[This Program]\nDriver=" + link + "\nLogLevel=3\nDRIVERMANAGERENCODING=UTF-32\n",
        "[Nimbus]\nDriver=/lib/x.so\nlogLevel=4\nAccessToken=t0k\n",
        "[Again]\nDriver=" + program.substr(program.rfind('/') + 1) + "\nLogLevel=5\n",
    };
    std::string text;
    for (const std::string& section : sections)
    {
        text += section;
    }
    WriteFile("odbcinst/odbcinst.ini", text);
    setenv("ODBCSYSINI", TempPath("odbcinst").c_str(), 1);
    setenv("ODBCINSTINI", "odbcinst.ini", 1);
}
