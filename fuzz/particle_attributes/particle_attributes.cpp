// Reads arbitrary bytes as an attribute XML file into a particle-system
// node's attributes, then runs twenty updates with the virtual timer
// advancing and writes the node's attributes back out.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zorvex/core/random.h"
#include "zorvex/core/timer.h"
#include "zorvex/io/CAttributes.h"
#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/io/CXMLAttributesReader.h"
#include "zorvex/io/IXMLReader.h"
#include "zorvex/scene/CParticleSystemSceneNode.h"

// The bytes are parsed into an attribute set, a particle node takes its settings from that set and
// is animated, and a second set receives what the node writes back. Random state and virtual time
// are reset before the node is made, so runs start alike.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    auto* file = new zorvex::io::CMemoryReadFile(bytes.empty() ? nullptr : bytes.data(),
                                                 std::int32_t(bytes.size()), "particles.xml", false);
    zorvex::io::IXMLReader* reader = zorvex::io::createIXMLReader(file);
    auto* attributes = new zorvex::io::CAttributes();
    // Without a reader the attribute set stays empty, and the node is still built and updated from
    // it.
    if (reader) {
        zorvex::io::CXMLAttributesReader in(reader, false);
        in.read(attributes);
        reader->drop();
    }
    file->drop();
    while (attributes->getGroupName().size()) attributes->leaveGroup();

    zorvex::core::randomReset();
    zorvex::core::setVirtualTime(1000);
    auto* node = new zorvex::scene::CParticleSystemSceneNode(true, -1);
    node->deserializeAttributes(attributes, nullptr);
    for (int update = 0; update < 20; ++update) {
        // Time moves 37 per update from the base of 1000, so the first update sees 1037 and the
        // last 1740.
        zorvex::core::setVirtualTime(1000 + 37 * (update + 1));
        node->onAnimate(zorvex::core::getVirtualTime());
    }
    auto* out = new zorvex::io::CAttributes();
    node->serializeAttributes(out, nullptr);
    out->drop();
    node->drop();
    attributes->drop();
    return 0;
}
