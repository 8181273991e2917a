// The scrambled file-name table from arbitrary bytes: descrambling, the
// trailer check, line parsing and lookups.
#include <cstddef>
#include <cstdint>

#include "zorvex/io/FileNameTableCodec.h"
#include "zorvex/io/SFileHandle.h"

using namespace zorvex::io;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    loadFileNameTable(data, size, nametable::kGameKey, "prefix/");
    findInFileNameTable("Car.zip");
    if (fileNameTableSize() > 0) {
        // Opening a name goes through the table (nothing there exists on disk).
        if (SFileHandle* handle = openDiskFile("./Car.zip", "rb")) handle->drop();
    }
    clearFileNameTable();
    return 0;
}
