#pragma once
// Batch meshes whose segments are boxes, for the grid-node tests and
// benchmarks: every segment is two vertices at the corners of its box (and
// three indices), so the baked segment boxes are exactly the boxes given.
// Header only.
#include <vector>

#include "support/scene/SceneTestMesh.h"
#include "zorvex/scene/CBatchMesh.h"
#include "zorvex/video/CMaterial.h"

namespace testsupport {

struct SBoxBatch {
    boost::intrusive_ptr<zorvex::video::CMaterial> Material;
    std::vector<zorvex::core::aabbox3d<zorvex::f32>> Segments;
};

inline boost::intrusive_ptr<zorvex::scene::CBatchMesh> makeBoxSegmentMesh(const std::vector<SBoxBatch>& batches)
{
    boost::intrusive_ptr<zorvex::scene::CBatchMesh> mesh(new zorvex::scene::CBatchMesh());
    for (const SBoxBatch& batch : batches) {
        const zorvex::u32 b = mesh->addBatch();
        std::vector<zorvex::core::vector3df> vertices;
        std::vector<zorvex::u16> indices;
        for (const auto& box : batch.Segments) {
            mesh->addSegment(2, 3, 0);
            const auto first = zorvex::u16(vertices.size());
            vertices.push_back(box.MinEdge);
            vertices.push_back(box.MaxEdge);
            for (zorvex::u16 k : {zorvex::u16(0), zorvex::u16(1), zorvex::u16(0)})
                indices.push_back(zorvex::u16(first + k));
        }
        mesh->finishBatch(b, makeTriangleList(vertices, indices), batch.Material);
    }
    return mesh;
}

} // namespace testsupport
