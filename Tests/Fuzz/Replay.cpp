// The main of a fuzz target outside the fuzz build: it runs the target once on each file named, and
// on each file of each folder named (in name order), as a libFuzzer run starts with its corpus.
// A failed property, a crash or an escaping exception ends the run as it ends a fuzzing run. A
// folder without files fails too, so that a misnamed corpus never passes by replaying nothing.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size);

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    size_t replayed = 0;
    for (int i = 1; i < argc; ++i)
    {
        std::vector<fs::path> inputs;
        std::error_code error;
        if (fs::is_directory(argv[i], error))
        {
            for (const fs::directory_entry& entry : fs::directory_iterator(argv[i]))
            {
                if (entry.is_regular_file())
                    inputs.push_back(entry.path());
            }
            std::sort(inputs.begin(), inputs.end());
        }
        else
        {
            inputs.emplace_back(argv[i]);
        }
        if (inputs.empty())
        {
            std::fprintf(stderr, "%s: no inputs\n", argv[i]);
            return 2;
        }
        for (const fs::path& path : inputs)
        {
            std::ifstream file(path, std::ios::binary);
            if (!file)
            {
                std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
                return 2;
            }
            // A buffer of exactly the input's size, as libFuzzer gives: a read past its end is a
            // finding under AddressSanitizer here too.
            const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
            std::printf("%s (%zu bytes)\n", path.c_str(), bytes.size());
            std::fflush(stdout);
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++replayed;
        }
    }
    std::printf("%zu inputs replayed\n", replayed);
    return (0 == replayed) ? 2 : 0;
}
