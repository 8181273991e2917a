#pragma once
// Track collision scenes built in memory: layer nodes holding mesh nodes of
// level floors and upright walls, as a track's collision scene has them.
#include "support/scene/SceneTestMesh.h"
#include "support/video/BareMaterial.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/scene/CMeshSceneNode.h"

#include <vector>

namespace collisiontest {

using namespace zorvex;
using testsupport::appendBytes;

using Points = std::vector<core::vector3df>;

// A mesh of quads (four points each, as a strip: 0 1 2, 2 1 3) with float
// positions, white Color0 bytes and 16-bit indices, as track collision is.
inline boost::intrusive_ptr<scene::CMesh> QuadMesh(const Points& points, const char* material = "asphalt")
{
    const testsupport::SPositionData positions = testsupport::floatPositions(points);
    core::aabbox3df box(points.empty() ? core::vector3df() : points[0]);
    for (const core::vector3df& v : points)
        box.addInternalPoint(v);
    testsupport::SIndexData indices;
    indices.Indexed = true;
    for (std::size_t q = 0; q + 3 < points.size(); q += 4)
        for (u16 i : {u16(q), u16(q + 1), u16(q + 2), u16(q + 2), u16(q + 1), u16(q + 3)})
            appendBytes(indices.Bytes, i);
    indices.IndexCount = u32(indices.Bytes.size() / 2);
    const std::vector<u8> colours(points.size() * 4, 255);
    boost::intrusive_ptr<scene::CMesh> mesh(new scene::CMesh);
    mesh->addMeshBuffer(testsupport::makeMeshBuffer(positions, indices, &colours),
                        testsupport::bareMaterial()->clone(material));
    mesh->setBoundingBox(box);
    return mesh;
}

// A level floor quad from (x0, z0) to (x1, z1) at height y, facing up.
inline void AddFloor(Points& points, float x0, float z0, float x1, float z1, float y)
{
    points.insert(points.end(), {{x0, y, z0}, {x0, y, z1}, {x1, y, z0}, {x1, y, z1}});
}

// A wall across the whole track in z at x, from y -5 to 5, facing -X (or +X).
inline void AddWall(Points& points, float x, bool facingPlusX = false)
{
    if (facingPlusX)
        points.insert(points.end(), {{x, -5, 50}, {x, -5, -50}, {x, 5, 50}, {x, 5, -50}});
    else
        points.insert(points.end(), {{x, -5, -50}, {x, -5, 50}, {x, 5, -50}, {x, 5, 50}});
}

inline scene::ISceneNode* AddChild(scene::ISceneNode* parent, const char* name)
{
    scene::ISceneNode* node = new scene::CEmptySceneNode;
    node->setName(name);
    parent->addChild(node);
    node->drop();
    return node;
}

// A layer node named `name` holding one mesh node.
inline scene::ISceneNode* AddLayer(scene::ISceneNode* parent, const char* name, const Points& points)
{
    scene::ISceneNode* layer = AddChild(parent, name);
    scene::ISceneNode* meshNode = new scene::CMeshSceneNode(QuadMesh(points));
    layer->addChild(meshNode);
    meshNode->drop();
    return layer;
}

} // namespace collisiontest
