#pragma once
// Mesh buffers made from fuzz input: up to three buffers, each with a
// primitive type, optional indices of any type, offset and count, and a
// position stream of any value type, component count, stride, offset and
// vertex count over the bytes that follow.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzInputReader.h"
#include "support/scene/SceneTestMesh.h"

namespace fuzzsupport {

// The input read as in InputReader, with meshes made from it.
class MeshInput : public InputReader
{
public:
    using InputReader::InputReader;

    boost::intrusive_ptr<testsupport::CTestMesh> Mesh()
    {
        using namespace zorvex;
        boost::intrusive_ptr<testsupport::CTestMesh> mesh(new testsupport::CTestMesh);
        const u32 bufferCount = U8() % 4;
        for (u32 b = 0; b < bufferCount; ++b) {
            testsupport::SIndexData indices;
            indices.PrimitiveType = (U8() & 1) ? u16(video::EPT_TRIANGLES) : u16(video::EPT_TRIANGLE_FAN);
            indices.Indexed = U8() & 1;
            indices.IndexType = U8() % 4;
            indices.IndexCount = U16();
            indices.Offset = U8() % 8;
            indices.Bytes = Bytes(U16() % 4096);

            testsupport::SPositionData positions;
            positions.ValueType = U8() % 9;
            positions.ComponentCount = U8() % 6;
            positions.Stride = U8();
            positions.Offset = U8() % 16;
            positions.VertexCount = U16();
            positions.Bytes = Bytes(U16() % 8192);
            mesh->addMeshBuffer(testsupport::makeMeshBuffer(positions, indices));
        }
        return mesh;
    }
};

} // namespace fuzzsupport
