// Loading of the driver's OpenGL entry points through the platform layer.
#include "zorvex/video/opengl/CProgrammableGLFunctionPointerSet.h"

#include <iterator>

#include "platform/Platform.h"

namespace zorvex::video::detail {

bool CProgrammableGLFunctionPointerSet::load()
{
    const platform::GLEntryPoint table[] = {
#define ZORVEX_GL_ENTRY(name, required) {"gl" #name, reinterpret_cast<void**>(&name), required},
        ZORVEX_GL_ENTRY_POINTS(ZORVEX_GL_ENTRY)
#undef ZORVEX_GL_ENTRY
    };
    return platform::LoadGLEntryPoints(table, std::size(table));
}

} // namespace zorvex::video::detail
