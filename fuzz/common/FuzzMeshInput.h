#pragma once
// Mesh buffers made from fuzz input: up to three buffers, each with a
// primitive type, optional indices of any type, offset and count, and a
// position stream of any value type, component count, stride, offset and
// vertex count over the bytes that follow.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/scene/SceneTestMesh.h"

namespace fuzzsupport {

// Reads values front to back; past the end every value reads as 0.
class MeshInput
{
public:
    MeshInput(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    zorvex::u8 U8() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    zorvex::u16 U16() { return zorvex::u16(U8() | (U8() << 8)); }
    zorvex::u32 U32() { return zorvex::u32(U16()) | (zorvex::u32(U16()) << 16); }
    zorvex::f32 F32()
    {
        const zorvex::u32 bits = U32();
        zorvex::f32 value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    zorvex::core::vector3df Vec() { return {F32(), F32(), F32()}; }
    std::vector<zorvex::u8> Bytes(std::size_t count)
    {
        std::vector<zorvex::u8> bytes;
        while (count-- && m_pos < m_size)
            bytes.push_back(m_data[m_pos++]);
        return bytes;
    }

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

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

} // namespace fuzzsupport
