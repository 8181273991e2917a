/*
 * Makes, fills and textures the four-vertex strip used to copy an off-screen image to the screen.
 * The buffer from CreateQuadBuffer goes to CreateQuadStreams, which describes its layout, and
 * WriteQuadVertices later fills that same buffer, so new corners need no new streams. A null input
 * gives a null result or does nothing, which lets a caller chain the steps and test only the last
 * one.
 */
#include "render/FullScreenQuad.h"

#include <cstring>

#include "zorvex/core/memory.h"
#include "zorvex/video/IVideoDriver.h"

using namespace zorvex;

namespace {
// Five floats of 4 bytes: the stride, the stream offsets and the rows in WriteQuadVertices must
// change together.
constexpr u32 kVertexBytes = 20;
constexpr u32 kQuadBytes = 4 * kVertexBytes;
} // namespace

boost::intrusive_ptr<video::IBuffer> CreateQuadBuffer(video::IVideoDriver* driver, video::E_BUFFER_USAGE usage) {
    if (!driver) return nullptr;
    void* block = memory::allocate(kQuadBytes);
    std::memset(block, 0, kQuadBytes);
    // The last argument hands the block to the buffer, so it is not freed here.
    return driver->createBuffer(video::EBT_VERTEX, usage, kQuadBytes, block, true);
}

boost::intrusive_ptr<video::CVertexStreams> CreateQuadStreams(const boost::intrusive_ptr<video::IBuffer>& buffer) {
    if (!buffer) return nullptr;
    boost::intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocateWithTexCoords(1, 0);
    streams->setStream(0, video::SVertexStream(buffer, 0, video::EVAVT_FLOAT, 3, kVertexBytes), false);
    // Texture coordinates start at byte 12, after the three position floats.
    streams->setStream(1, video::SVertexStream(buffer, 12, video::EVAVT_FLOAT, 2, kVertexBytes), false);
    streams->setVertexCount(4);
    return streams;
}

void WriteQuadVertices(const boost::intrusive_ptr<video::IBuffer>& buffer, const core::rect<f32>& position,
                       const core::rect<f32>& uv) {
    if (!buffer) return;
    video::CBufferMapper mapper(buffer, 2);
    auto* out = static_cast<f32*>(mapper.getData());
    if (!out) return;
    const f32 x0 = position.UpperLeftCorner.X, y0 = position.UpperLeftCorner.Y;
    const f32 x1 = position.LowerRightCorner.X, y1 = position.LowerRightCorner.Y;
    const f32 u0 = uv.UpperLeftCorner.X, u1 = uv.LowerRightCorner.X;
    const f32 v0 = uv.UpperLeftCorner.Y, v1 = uv.LowerRightCorner.Y;
    // In a strip, vertices 0, 1, 2 and 1, 2, 3 form the two triangles, which share the diagonal
    // from (x1, y0) to (x0, y1). Another order would leave part of the rectangle uncovered.
    const f32 vertices[4][5] = {
        {x1, y1, 0.f, u1, v1}, {x1, y0, 0.f, u1, v0}, {x0, y1, 0.f, u0, v1}, {x0, y0, 0.f, u0, v0}};
    std::memcpy(out, vertices, sizeof vertices);
}

void BindSourceTexture(video::CMaterial* material, const boost::intrusive_ptr<video::ITexture>& texture) {
    if (!material) return;
    const u16 id = material->getParameterID("texture0", 0);
    if (id != 0xFFFF) material->setParameter(id, 0, texture);
}
