#pragma once
// Splines built in memory as a track's "Extra" scene has them: a named node
// holding a collada mesh node whose vertices are the spline's nodes.
#include "Physics/CollisionTestScene.h"
#include "zorvex/collada/CColladaSceneNode.h"

namespace splinetest {

using namespace zorvex;
using collisiontest::Points;

// A collada mesh node ('daem') over a mesh of one buffer whose vertices are
// the spline's nodes.
class SplineMeshNode : public scene::CMeshSceneNode
{
public:
    using scene::CMeshSceneNode::CMeshSceneNode;
    u32 getType() const override { return collada::ESNT_COLLADA_MESH; }
};

inline boost::intrusive_ptr<scene::CMesh> PointMesh(const Points& points, u32 firstVertex = 0, int buffers = 1)
{
    const testsupport::SPositionData positions = testsupport::floatPositions(points);
    testsupport::SIndexData list;
    list.IndexCount = u32(points.size());
    boost::intrusive_ptr<scene::CMesh> mesh(new scene::CMesh);
    for (int b = 0; b < buffers; ++b)
    {
        auto buffer = testsupport::makeMeshBuffer(positions, list);
        buffer->getPrimitiveStream().VertexStart = firstVertex;
        mesh->addMeshBuffer(buffer);
    }
    return mesh;
}

// A spline node as the "Extra" scene has it: a named node holding a mesh node.
inline scene::ISceneNode* AddSpline(scene::ISceneNode* root, const char* name, const Points& points,
                                    u32 firstVertex = 0)
{
    scene::ISceneNode* node = collisiontest::AddChild(root, name);
    scene::ISceneNode* mesh = new SplineMeshNode(PointMesh(points, firstVertex));
    node->addChild(mesh);
    mesh->drop();
    return node;
}

} // namespace splinetest
