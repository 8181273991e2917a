// The texts the GLSL driver reads from outside: "glsl.config" ('^' line
// separators), the version and extension strings of the OpenGL library and
// uniform names.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zorvex/video/opengl/CProgrammableGLDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace zorvex::video;
    static CDesktopGLSLDriver* driver = new CDesktopGLSLDriver(nullptr); // no OpenGL work before init
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    CGLSLShaderManager::convertConfigurationText(text.data(), zorvex::s32(size));
    char cut[64];
    CGLSLShaderHandler::parseVersion(text.data(), cut, sizeof(cut));
    driver->parseExtensions(text.data());
    parseIndexAfterKeyword(text.data(), "light");
    for (zorvex::u16 semantic : {2, 14, 20, 31, 33, 40})
        getShaderParameterSubID(text.data(), semantic);
    getLightParameterName(text.data());
    return 0;
}
