// A texture dependency list from arbitrary bytes, read directly and as a zip
// archive with and without a reader pool: every pass ends, every kept name is
// a line of at most 511 characters containing ".tga".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "world/DependencyList.h"
#include "zorvex/io/CMemoryReadFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    std::vector<std::uint8_t> bytes(data, data + size);
    std::vector<std::string> names;
    auto* file = new zorvex::io::CMemoryReadFile(bytes.data(), static_cast<std::int32_t>(bytes.size()),
                                                 "dependancies.txt", false);
    world::ReadDependencyLines(file, names);
    // As a zip: without a reader pool (the garage's lists) and with one (a track's).
    for (const std::uint32_t pool : {0u, 1u}) {
        file->seek(0);
        world::ReadDependencyArchive(file, names, pool);
    }
    file->drop();
    for (const std::string& name : names)
        if (name.size() > static_cast<std::size_t>(world::kDependencyLineLength) ||
            name.find(".tga") == std::string::npos || name.find('\n') != std::string::npos)
            std::abort();
    return 0;
}
