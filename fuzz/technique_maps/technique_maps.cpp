// Reads arbitrary bytes as a technique-map file into the renderer manager of
// a null driver holding a few renderers, then reads every table it left.
#include <cstddef>
#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/CNullDriver.h"

namespace {

using namespace zorvex;
using namespace zorvex::video;

// Registers one renderer under the given name. The techniques have to be added between the begin
// and end calls, in the order they are listed.
void build(CMaterialRendererManager& m, const char* name, std::initializer_list<const char*> techniques)
{
    m.beginMaterialRenderer(name, true);
    for (const char* t : techniques)
        m.addInvalidTechnique(t);
    m.endMaterialRenderer();
}

CNullDriver* Driver()
{
    // Built on the first input and kept for later ones, so these renderers and their six
    // techniques (2 + 3 + 1) are registered only once.
    static CNullDriver* driver = [] {
        CNullDriver* made = createNullDriver(nullptr, core::dimension2d<s32>(16, 16));
        CMaterialRendererManager& m = *made->getMaterialRendererManager();
        build(m, "R", {"high", "low"});
        build(m, "S", {"a", "b", "*"});
        build(m, "T", {"only"});
        return made;
    }();
    return driver;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CMaterialRendererManager& m = *Driver()->getMaterialRendererManager();
    io::CMemoryReadFile file(const_cast<std::uint8_t*>(data), s32(size), "maps.xml", false);
    if (!m.loadTechniqueMaps(&file))
        return 0;
    // Volatile, so the compiler can't drop the table reads below as unused.
    volatile unsigned sum = 0;
    const u32 groups = m.getTechniqueMapNameCount(1);
    for (u32 map = 0; map < m.getTechniqueMapNameCount(0); ++map) {
        const u8* const* row = m.getTechniqueMapRow(map);
        // A row holds one table pointer per group, null where the map has nothing for that group;
        // a table has one byte per technique of all renderers together.
        for (u32 g = 0; g < groups; ++g)
            if (row[g])
                for (u32 i = 0; i < m.getTechniqueTotal(); ++i)
                    sum = sum + row[g][i];
    }
    return 0;
}
