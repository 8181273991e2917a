// The engine-sound table from arbitrary bytes: every set 0 to 20 is read or
// refused; a refused set is empty, a read one has its records inside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "world/TrackFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (int set = 0; set <= 20; ++set) {
        world::EngineSoundSetData read;
        const bool ok = world::ReadEngineSoundSet(data, size, set, read);
        const std::size_t records = read.first.size() + read.second.size();
        if (!ok && records != 0) std::abort();
        if (ok && 8 + 16 * records > size) std::abort();
        world::GetEngineSpeeds(read, set);
    }
    return 0;
}
