// Names a compiled shader reports for its uniforms and vertex inputs, as
// the driver matches them to parameter types and vertex attributes: every
// line of the input is one name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zorvex/video/EVideoEnums.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string name = text.substr(start, end - start);
        zorvex::video::getShaderParameterTypeFromName(name.c_str());
        zorvex::video::getVertexAttributeFromName(name.c_str());
        start = end + 1;
    }
    return 0;
}
