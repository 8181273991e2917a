// A .car/.traffic container from arbitrary bytes: the index, the values and
// texts sections as the car table loads them, and section positioning
// through a read file as OpenSection does it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "data/ResourceFiles.h"
#include "data/SectionedDataFile.h"
#include "zorvex/io/CMemoryReadFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    DataRecord record;
    SectionedDataFile::ParseRecord(record, data, size, 0, 5);
    for (int group = 0; group < sectioned::kTextGroups; ++group)
        for (int item = 0; item < sectioned::kTextItems; ++item)
            if (const char* text = record.GetText(group, item)) (void)std::strlen(text);

    auto* file = new zorvex::io::CMemoryReadFile(const_cast<std::uint8_t*>(data), static_cast<std::int32_t>(size),
                                                 "fuzz.car", false);
    for (int section = -1; section <= 6; ++section) {
        std::size_t start = 0;
        const bool found = sectioned::FindSection(data, size, section, start);
        if (found && start > size) std::abort();
        const bool positioned = resourcefiles::PositionAtSection(*file, section);
        if (positioned != found) std::abort();
        if (positioned && static_cast<std::size_t>(file->getPos()) != start) std::abort();
    }
    file->drop();
    return 0;
}
