#pragma once
// A .bdae mesh of interleaved float positions and normals (24-byte vertices)
// and one triangle-list group over every vertex, as the skinning and morph
// tests and benchmarks deform it.
#include <cstdint>
#include <cstring>

#include "support/BdaeWriter.h"

// `values(v, out)` writes the six floats of vertex v.
template <class Values>
testsupport::BdaeMesh PositionNormalMesh(std::uint32_t vertices, Values values) {
    testsupport::BdaeMesh m;
    m.vertexCount = vertices;
    m.stride = 24;
    m.offsets = {0, 12};
    m.valueTypes = {6, 6};
    m.componentCounts = {3, 3};
    m.dequantisation = {std::nullopt, std::nullopt};
    m.vertexData.resize(std::size_t(vertices) * 24);
    for (std::uint32_t v = 0; v < vertices; ++v) {
        float floats[6];
        values(v, floats);
        std::memcpy(m.vertexData.data() + std::size_t(v) * 24, floats, 24);
    }
    testsupport::BdaePrimitiveGroup group;
    group.streams[0] = 0;
    group.streams[1] = 1;
    group.lastVertex = vertices - 1;
    group.indexCount = 3;
    group.indices = {0, 0, 1, 0, 2, 0}; // 16-bit 0, 1, 2
    m.groups = {group};
    return m;
}
