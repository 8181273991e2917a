#pragma once
// A material over a renderer that has only an id (no techniques, no
// parameters): enough for code that stores, compares or hands materials on
// without drawing through them.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRenderer.h"

namespace testsupport {

inline boost::intrusive_ptr<zorvex::video::CMaterial> bareMaterial(zorvex::video::IVideoDriver* driver = nullptr,
                                                                   zorvex::u16 rendererId = 0xFFFF,
                                                                   zorvex::u8 technique = 0)
{
    return zorvex::video::CMaterial::allocate(
        zorvex::video::CMaterialRenderer::allocate(driver, rendererId, "", nullptr, 0, 0, nullptr, 0, 0, nullptr),
        nullptr, technique);
}

} // namespace testsupport
