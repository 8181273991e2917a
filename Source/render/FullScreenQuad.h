#pragma once
// The full-screen quad the off-screen targets are drawn back with: four
// vertices of 20 bytes (position x, y, z and texture coordinates U, V as
// floats) in one buffer, drawn as a triangle strip in the driver's 2D mode.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/rect.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CVertexStreams.h"
#include "zorvex/video/EVideoEnums.h"
#include "zorvex/video/IBuffer.h"
#include "zorvex/video/ITexture.h"

namespace zorvex::video {
class IVideoDriver;
}

// A vertex buffer of 80 zero bytes it owns.
boost::intrusive_ptr<zorvex::video::IBuffer> CreateQuadBuffer(zorvex::video::IVideoDriver* driver,
                                                              zorvex::video::E_BUFFER_USAGE usage);
// Position and texture-coordinate streams over the buffer, 4 vertices.
boost::intrusive_ptr<zorvex::video::CVertexStreams> CreateQuadStreams(
    const boost::intrusive_ptr<zorvex::video::IBuffer>& buffer);
// Writes the corners: vertex 0 at (X1, Y1), 1 at (X1, Y0), 2 at (X0, Y1),
// 3 at (X0, Y0), each with the matching corner of `uv`.
void WriteQuadVertices(const boost::intrusive_ptr<zorvex::video::IBuffer>& buffer,
                       const zorvex::core::rect<zorvex::f32>& position, const zorvex::core::rect<zorvex::f32>& uv);
// Binds a texture to the material's "texture0" (when it has one).
void BindSourceTexture(zorvex::video::CMaterial* material, const boost::intrusive_ptr<zorvex::video::ITexture>& texture);
