// A ".bar" string table from arbitrary bytes, loaded as texts and as
// identifiers; every id of every section is then looked up.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ui/TextManager.h"
#include "zorvex/io/CMemoryReadFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    TextManager texts;
    for (int s = 0; s < TextManager::kSectionCount; ++s) texts.SetSectionWanted(s);
    // An odd first byte leaves one section unwanted, so skipping a section is covered too. The
    // byte still belongs to the table, which is loaded from offset 0.
    if (size > 0 && (data[0] & 1)) texts.ClearSectionWanted(data[0] % TextManager::kSectionCount);
    for (bool identifiers : {false, true}) {
        // Each pass needs a new file that starts at offset 0, while both load into the same
        // manager.
        auto* file = new zorvex::io::CMemoryReadFile(const_cast<std::uint8_t*>(data), static_cast<std::int32_t>(size),
                                                     "fuzz.bar", false);
        const int result = texts.LoadSectionsFrom(file, identifiers, 1);
        if (result > 0 || result < -3) std::abort();
        file->drop();
    }
    for (int s = -1; s <= TextManager::kSectionCount; ++s) {
        for (int k = -1; k < 600; ++k) {
            // The section sits above the low 16 bits and the entry within them: section 2, entry 5
            // is 0x20005, and entry -1 becomes 0xffff.
            const int id = s << 16 | (k & 0xffff);
            for (const char* text : {texts.GetString(id), texts.GetIdString(id), texts.GetStringAt(s, k),
                                     texts.GetIdStringAt(s, k)})
                if (text) (void)std::strlen(text);
        }
        texts.FindIdIndex(s, "S4_219");
    }
    (void)texts.GetStringIdByName("S0_0");
    return 0;
}
