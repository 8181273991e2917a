// Runs a fuzz target's entry point once on every file named on the command
// line (folders: every regular file in them, in name order), so the seed
// corpora replay under the ordinary sanitizer build without libFuzzer.
// Built with DRIVON_FUZZ_REPLAY_TABLE, the program holds many targets
// (ReplayTable.h) and the first argument chooses one: --target=<name>;
// --list prints their names.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>
#include <algorithm>

#ifdef DRIVON_FUZZ_REPLAY_TABLE
#include "ReplayTable.h"
#else
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);
#endif

namespace {

using RunInput = int (*)(const std::uint8_t* data, std::size_t size);
using Initialize = int (*)(int* argc, char*** argv);

bool runFile(RunInput run, const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
        return false;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A copy of exactly the input's size, so reads past its end are caught.
    std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    run(data.empty() ? nullptr : data.data(), data.size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
#ifdef DRIVON_FUZZ_REPLAY_TABLE
    if (argc >= 2 && std::strcmp(argv[1], "--list") == 0) {
        for (std::size_t i = 0; i < fuzzreplay::targetCount; ++i)
            std::printf("%s\n", fuzzreplay::targets[i].name);
        return 0;
    }
    const char* const option = "--target=";
    const fuzzreplay::Target* target = nullptr;
    if (argc >= 2 && std::strncmp(argv[1], option, std::strlen(option)) == 0) {
        const char* name = argv[1] + std::strlen(option);
        for (std::size_t i = 0; i < fuzzreplay::targetCount; ++i)
            if (std::strcmp(fuzzreplay::targets[i].name, name) == 0)
                target = &fuzzreplay::targets[i];
    }
    if (!target) {
        std::fprintf(stderr, "replay: name a target with --target=<name> (--list names them)\n");
        return 2;
    }
    // The target sees the command line without the choice, as on its own.
    argv[1] = argv[0];
    --argc;
    ++argv;
    const RunInput run = target->run;
    const Initialize initialize = target->init;
#else
    const RunInput run = LLVMFuzzerTestOneInput;
    const Initialize initialize = LLVMFuzzerInitialize;
#endif
    if (initialize)
        initialize(&argc, &argv);
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        std::vector<std::filesystem::path> inputs;
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::directory_iterator(path))
                if (entry.is_regular_file())
                    inputs.push_back(entry.path());
            std::sort(inputs.begin(), inputs.end());
        } else {
            inputs.push_back(path);
        }
        for (const auto& input : inputs) {
            if (!runFile(run, input))
                return 1;
            ++files;
        }
    }
    std::printf("replay: %d inputs\n", files);
    return 0;
}
