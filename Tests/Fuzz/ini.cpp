// The INI reader of the driver's settings files: any bytes either load or fail with the reader's
// own error; a loaded key is never empty nor framed by blanks, and the section filter keeps
// exactly what the whole load has under that section.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ConfigurationMap.h"
#include "ErrorException.h"
#include "Fuzz/FuzzCheck.h"
#include "IniFileConfigurationReader.h"

using namespace Corvo::Support;

namespace {
const std::string& FilePath()
{
    static const std::string path = [] {
        static char folder[] = "/tmp/corvo-fuzz-ini-XXXXXX";
        if (nullptr == mkdtemp(folder))
            std::abort();
        std::atexit([] {
            std::remove((std::string(folder) + "/settings.ini").c_str());
            rmdir(folder);
        });
        return std::string(folder) + "/settings.ini";
    }();
    return path;
}

bool IsBlankByte(char in_c)
{
    return ' ' == in_c || ('\t' <= in_c && in_c <= '\r');
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size)
{
    CorvoFuzz::Input input(in_data, in_size);
    const bool keepCase = input.TakeByte() & 1;
    const std::string text = input.Rest();
    FILE* file = std::fopen(FilePath().c_str(), "wb");
    if (nullptr == file)
        std::abort();
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);

    const corvo_wstring path = corvo_wstring::CreateFromUTF8(FilePath());
    IniFileConfigurationReader reader(keepCase, nullptr);
    SectionConfigurationMap sections;
    try
    {
        FUZZ_CHECK(reader.LoadConfiguration(sections, path, nullptr));
    }
    catch (const ErrorException&)
    {
        return 0;
    }
    for (const auto& [name, section] : sections)
    {
        for (const auto& [key, value] : section)
        {
            const std::string narrow = key.GetAsUTF8();
            FUZZ_CHECK(!narrow.empty() && !IsBlankByte(narrow.front()) && !IsBlankByte(narrow.back()), narrow);
        }
        ConfigurationMap one;
        FUZZ_CHECK(reader.ReadConfiguration(one, path, &name));
        FUZZ_CHECK(one.size() == section.size(), name.GetAsUTF8());
    }
    return 0;
}
