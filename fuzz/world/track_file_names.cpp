// Track file names as the track list gives them: each line of the input is
// one name. The names derived from it are all empty, or all lie inside the
// resource tree (relative, no ".." folder, whichever separator).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "world/TrackFiles.h"
#include "zorvex/io/IFileSystem.h"

namespace {

bool Inside(const std::string& name) {
    // Read as the loaders do: up to the first NUL.
    return name.find('\0') == std::string::npos && zorvex::io::isResourceTreePath(name.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        const world::TrackFileNames names = world::MakeTrackFileNames(input.substr(start, end - start));
        const std::string* all[] = {&names.archive, &names.extraScene, &names.collisionScene, &names.skybox};
        const bool none = names.archive.empty();
        for (const std::string* name : all) {
            if (name->empty() != none) std::abort();
            if (!none && !Inside(*name)) std::abort();
        }
        if (!none && names.archive.rfind("Track/", 0) != 0) std::abort();
        start = end + 1;
    }
    return 0;
}
