// Zip archives from arbitrary bytes: scan, lookups, opening and reading every
// member (stored windows, pooled readers, inflation), nested archives.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zorvex/core/memory.h"
#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/io/CZipReader.h"

using namespace zorvex::io;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Inputs above 1 MiB are skipped to keep each run short.
    if (size > (1u << 20)) return 0;
    // The extra byte keeps the request above zero for an empty input.
    void* block = zorvex::memory::allocate(size + 1);
    if (size) std::memcpy(block, data, size);
    IReadFile* file = new CMemoryReadFile(block, static_cast<std::int32_t>(size), "fuzz.zip", true);
    // The lowest bit of the last byte picks the reader's settings, so the input itself reaches
    // both sets: a last byte of 3 gives true, false, 1 and a last byte of 2 gives false, true, 0.
    const bool flags = size > 0 && (data[size - 1] & 1);
    CZipReader* zip = new CZipReader(file, flags, !flags, flags ? 1 : 0);
    file->drop();
    char buffer[4096];
    IReadFile* open[4] = {};
    for (std::uint32_t i = 0; i < zip->getFileCount() && i < 64; ++i) {
        const SZipFileEntry* entry = zip->getFileInfo(i);
        zip->findFile(entry->zipFileName.c_str());
        IReadFile* member = zip->openFileByIndex(static_cast<std::int32_t>(i));
        if (!member) continue;
        while (member->read(buffer, sizeof(buffer)) > 0) {
        }
        member->seek(0);
        // The reading loop left the member at its end, hence the seek before this check. Nested
        // archives are opened one level deep.
        if (CZipReader::isZipFile(member) && size < 65536) {
            CZipReader* nested = new CZipReader(member, true, true, 0);
            for (std::uint32_t j = 0; j < nested->getFileCount() && j < 8; ++j)
                if (IReadFile* inner = nested->openFileByIndex(static_cast<std::int32_t>(j))) inner->drop();
            nested->drop();
        }
        // Keep a few open at once to exercise the reader pool.
        if (open[i % 4]) open[i % 4]->drop();
        open[i % 4] = member;
    }
    // Up to four members are still open here and are dropped after the archive, so they must stay
    // valid without it.
    zip->trimPool();
    zip->drop();
    for (IReadFile* member : open)
        if (member) member->drop();
    return 0;
}
