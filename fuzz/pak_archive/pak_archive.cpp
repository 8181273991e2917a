// Pak archives from arbitrary bytes: header, directory, lookups and reads.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zorvex/core/memory.h"
#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/io/CPakReader.h"

using namespace zorvex::io;

// Copies the input into a block held by an in-memory file, opens the pak reader over it, then
// looks up and drains the first 256 entries at most, stopping at a zero or negative read.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    // The extra byte keeps the request non-zero for an empty input.
    void* block = zorvex::memory::allocate(size + 1);
    if (size) std::memcpy(block, data, size);
    IReadFile* file = new CMemoryReadFile(block, static_cast<std::int32_t>(size), "fuzz.pak", true);
    // The two reader flags are opposites: a last byte of 0x01 gives true, false, and empty input
    // gives false, true.
    const bool flags = size > 0 && (data[size - 1] & 1);
    CPakReader* pak = new CPakReader(file, flags, !flags);
    file->drop();
    char buffer[4096];
    for (std::uint32_t i = 0; i < pak->getFileCount() && i < 256; ++i) {
        pak->findFile(pak->getFileInfo(i)->pakFileName.c_str());
        if (IReadFile* member = pak->openFileByIndex(static_cast<std::int32_t>(i))) {
            while (member->read(buffer, sizeof(buffer)) > 0) {
            }
            member->drop();
        }
    }
    pak->drop();
    return 0;
}
