// A .track file from arbitrary bytes: the track list's value read, and the
// whole-file read and section positioning it uses through a read file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/ResourceFiles.h"
#include "data/TrackList.h"
#include "zorvex/io/CMemoryReadFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    auto* file = new zorvex::io::CMemoryReadFile(const_cast<std::uint8_t*>(data), static_cast<std::int32_t>(size),
                                                 "fuzz.track", false);
    std::vector<std::uint8_t> bytes;
    if (!resourcefiles::ReadAll(*file, bytes) || bytes.size() != size) std::abort();
    std::int32_t values[TrackList::kValueCount] = {};
    TrackList::ParseTrackFile(bytes.data(), bytes.size(), values);
    resourcefiles::PositionAtSection(*file, 0);
    file->drop();
    const std::string name(bytes.begin(), bytes.end());
    TrackList::BaseNameOf(name.c_str());
    return 0;
}
