#pragma once
// Mesh-connectivity files: vertex count, index count, edge count, 16-byte
// edge records, face count, three 16-bit vertex ids per face and the end
// marker 0xC0FFE808, all little-endian. Header only, so the fuzz seeds and
// the tests share it.
#include <array>
#include <cstdint>
#include <vector>

namespace testsupport {

struct ConnectivityEdge {
    std::uint16_t vertex0 = 0, vertex1 = 0;
    std::uint32_t face0 = 0, face1 = 0;
    std::uint16_t faceCount = 1;
};

struct ConnectivityFile {
    std::uint32_t vertexCount = 0, indexCount = 0;
    std::vector<ConnectivityEdge> edges;
    std::vector<std::array<std::uint16_t, 3>> faces;
    std::uint32_t endMarker = 0xC0FFE808u;
    // Counts written instead of the real ones (to spoil a file).
    std::int64_t edgeCountOverride = -1, faceCountOverride = -1;
};

inline std::vector<std::uint8_t> WriteConnectivityFile(const ConnectivityFile& file) {
    std::vector<std::uint8_t> out;
    auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    put(file.vertexCount, 4);
    put(file.indexCount, 4);
    put(file.edgeCountOverride >= 0 ? std::uint32_t(file.edgeCountOverride) : std::uint32_t(file.edges.size()), 4);
    for (const ConnectivityEdge& e : file.edges) {
        put(e.vertex0, 2);
        put(e.vertex1, 2);
        put(e.face0, 4);
        put(e.face1, 4);
        put(e.faceCount, 2);
        put(0, 2);
    }
    put(file.faceCountOverride >= 0 ? std::uint32_t(file.faceCountOverride) : std::uint32_t(file.faces.size()), 4);
    for (const auto& face : file.faces)
        for (std::uint16_t id : face) put(id, 2);
    put(file.endMarker, 4);
    return out;
}

} // namespace testsupport
