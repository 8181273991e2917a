// Names a compiled shader reports for its uniforms and vertex inputs, as
// the driver matches them to parameter types and vertex attributes: every
// line of the input is one name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzLines.h"
#include "zorvex/video/EVideoEnums.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    fuzzsupport::ForEachLine(data, size, [](const std::string& name) {
        zorvex::video::getShaderParameterTypeFromName(name.c_str());
        zorvex::video::getVertexAttributeFromName(name.c_str());
    });
    return 0;
}
