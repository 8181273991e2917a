// Reads arbitrary bytes as XML and hands every element to the typed
// attribute element reader, then walks what the container holds.
#include <cstddef>
#include <cstdint>

#include "FuzzBytesSource.h"
#include "render/DebugDrawing.h"
#include "zorvex/io/CAttributes.h"
#include "zorvex/io/IXMLReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::BytesSource source(data, size);
    zorvex::io::IXMLReader* reader = zorvex::io::createIXMLReader(&source);
    if (!reader) return 0;
    auto* attributes = new zorvex::io::CAttributes();
    int elements = 0;
    while (reader->read() && elements < 4096)
        if (reader->getNodeType() == zorvex::io::EXN_ELEMENT) {
            ReadAttributeElement(reader, attributes);
            ++elements;
        }
    reader->drop();
    for (zorvex::s32 i = 0; i < static_cast<zorvex::s32>(attributes->getAttributeCount()); ++i) {
        attributes->getStringW(i);
        attributes->getInt(i);
        attributes->getFloat(i);
        attributes->getMatrix(i);
    }
    attributes->drop();
    return 0;
}
