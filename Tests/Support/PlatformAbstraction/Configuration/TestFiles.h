// Files of the configuration tests, in one private folder per test process (tests run in parallel).
#pragma once

#include <string>

#include "Common/TempFolder.h"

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
