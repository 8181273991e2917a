/*
 * Builds the input for batching tests: a 64 by 64 null driver, and meshes whose data sits in
 * EBU_CLIENT buffers. trianglesAt turns a list of centres into positions and indices and passes
 * both to positionMesh, which copies them through clientBuffer. The source vectors may therefore
 * go away as soon as the call returns.
 */
#pragma once
// Helpers of the batching tests: a null driver with registered table
// shaders that read given vertex attributes, renderers built through the
// driver's renderer manager, and meshes in client memory.
#include <cstring>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "support/video/CTableShader.h"
#include "support/video/TableShaderRenderers.h"
#include "zorvex/core/memory.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/CNullDriver.h"
#include "zorvex/video/IShaderManager.h"
#include "zorvex/video/STextureDesc.h"

namespace batchtest {

using namespace zorvex;
using namespace zorvex::video;

inline boost::intrusive_ptr<CNullDriver> makeDriver()
{
    // The false makes the pointer take over the reference that creation returned instead of adding
    // a second one.
    return boost::intrusive_ptr<CNullDriver>(createNullDriver(nullptr, {64, 64}), false);
}

using testsupport::makeMaterial;
using testsupport::makeRenderer;
using testsupport::makeShader;

inline boost::intrusive_ptr<IBuffer> clientBuffer(IVideoDriver& driver, E_BUFFER_TYPE type, const void* data,
                                                  u32 bytes)
{
    // Empty data still gets a one-byte block, and the copy is then skipped, since data() of an
    // empty vector may be null.
    void* copy = memory::allocate(bytes ? bytes : 1);
    if (bytes)
        std::memcpy(copy, data, bytes);
    return driver.createBuffer(type, EBU_CLIENT, bytes, copy, true);
}

// Float positions (three per vertex), optionally 16-bit triangle-list indices.
struct SMesh
{
    boost::intrusive_ptr<CVertexStreams> Streams;
    CPrimitiveStream Primitives;
};

inline SMesh positionMesh(IVideoDriver& driver, const std::vector<f32>& xyz, const std::vector<u16>& indices)
{
    SMesh mesh;
    // Whole vertices only: 9 floats give 3.
    const u32 vertices = u32(xyz.size() / 3);
    mesh.Streams = CVertexStreams::allocateForMask(1u << EVA_POSITION);
    mesh.Streams->setStream(0, SVertexStream(clientBuffer(driver, EBT_VERTEX, xyz.data(), u32(xyz.size() * 4)), 0,
                                             EVAVT_FLOAT, 3, 12),
                            false);
    mesh.Streams->setVertexCount(vertices);
    // Without indices the vertices are drawn in their stored order, three to a triangle.
    if (indices.empty())
        mesh.Primitives = CPrimitiveStream(EPT_TRIANGLES, 0, vertices);
    else
        mesh.Primitives = CPrimitiveStream(
            EPT_TRIANGLES, clientBuffer(driver, EBT_INDEX, indices.data(), u32(indices.size() * 2)), 0, EIT_16BIT,
            u32(indices.size()), 0, vertices);
    return mesh;
}

// n separate triangles, triangle t around (centres[t], 0, 0).
inline SMesh trianglesAt(IVideoDriver& driver, const std::vector<f32>& centres)
{
    std::vector<f32> xyz;
    std::vector<u16> indices;
    for (std::size_t t = 0; t < centres.size(); ++t) {
        const f32 c = centres[t];
        // A centre of 5 gives the corners (4, -1, 0), (6, -1, 0) and (5, 1, 0).
        const f32 corners[9] = {c - 1, -1, 0, c + 1, -1, 0, c, 1, 0};
        xyz.insert(xyz.end(), corners, corners + 9);
        // Triangle 2 gets the indices 6, 7 and 8. They fit 16 bits for up to 21845 triangles.
        for (u16 k = 0; k < 3; ++k)
            indices.push_back(u16(3 * t + k));
    }
    return positionMesh(driver, xyz, indices);
}

} // namespace batchtest
