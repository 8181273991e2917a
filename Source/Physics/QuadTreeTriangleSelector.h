#pragma once
// QuadTreeTriangleSelector: an engine triangle selector over one static mesh
// (walls, low-detail scenery) with a quad tree of triangle indices that
// divides space in X and Z only. Every node spans its parent's full height; a
// triangle is listed in every leaf its bounding box touches; the depth is
// fixed by the caller. The index queries return indices and one transform, so
// that several selectors' results gather into one array through
// getTrianglesByIndex.
#include "Physics/Collisions/PhysDefines.h"
#include "zorvex/scene/CTriangleSelector.h"

#include <boost/intrusive_ptr.hpp>

namespace zorvex::scene {
class IMesh;
}

class QuadTreeTriangleSelector : public zorvex::scene::CTriangleSelector
{
public:
    struct SQuadTreeNode
    {
        SQuadTreeNode();
        ~SQuadTreeNode();
        SQuadTreeNode(const SQuadTreeNode&) = delete;
        SQuadTreeNode& operator=(const SQuadTreeNode&) = delete;

        std::vector<s32> indices;
        SQuadTreeNode* children[4];
        zorvex::core::aabbox3d<f32> box;
    };

    QuadTreeTriangleSelector(const boost::intrusive_ptr<zorvex::scene::IMesh>& mesh,
                             zorvex::scene::ISceneNode* owner, s32 depthLimit);
    ~QuadTreeTriangleSelector() override;

    using CTriangleSelector::getTriangles;
    // Every triangle listed in a node the box reaches, once per such leaf.
    void getTriangles(zorvex::core::triangle3df* out, s32 capacity, s32& outCount,
                      const zorvex::core::aabbox3d<f32>& box, const zorvex::core::matrix4* transform) override;
    // The triangles the segment hits, once per leaf it reaches them in.
    void getTriangles(zorvex::core::triangle3df* out, s32 capacity, s32& outCount,
                      const zorvex::core::line3d<f32>& segment, const zorvex::core::matrix4* transform) override;

    // Copies the listed triangles, each point transformed by the matrix;
    // indices outside the triangle list are skipped. Returns the count
    // written.
    virtual s32 getTrianglesByIndex(const s32* indices, s32 count, zorvex::core::triangle3df* out,
                                    const zorvex::core::matrix4& matrix);
    // Each index of a triangle listed in a node the box reaches, once.
    virtual void getTriangleIndicesInBox(s32* outIndices, s32 capacity, s32& outCount,
                                         const zorvex::core::aabbox3d<f32>& box, zorvex::core::matrix4& outTransform,
                                         const zorvex::core::matrix4* transform);
    // The triangles whose own box meets the box, once per leaf.
    virtual void getTrianglesTouchingBox(zorvex::core::triangle3df* out, s32 capacity, s32& outCount,
                                         const zorvex::core::aabbox3d<f32>& box, const zorvex::core::matrix4* transform);
    // Each index of a triangle near the segment (not all three points beyond
    // one face of the segment's box), once.
    virtual void getTriangleIndicesOnLine(s32* outIndices, s32 capacity, s32& outCount,
                                          const zorvex::core::line3d<f32>& segment,
                                          zorvex::core::matrix4& outTransform, const zorvex::core::matrix4* transform);

    s32 GetNodeCount() const { return m_nodeCount; }
    const SQuadTreeNode* GetRoot() const { return m_root; }

private:
    void buildNode(SQuadTreeNode* node, s32 depth, bool computeBox);
    // The reference transformation: the owner's, or for the index queries its
    // parent's when it has one; null without an owner.
    const zorvex::core::matrix4* reference(bool ofParent) const;
    // The triangles of the nodes the box reaches, up to the capacity; with
    // `touchingOnly`, only those whose own box meets it.
    void collectInBox(zorvex::core::triangle3df* out, s32 capacity, s32& outCount,
                      const zorvex::core::aabbox3d<f32>& box, const zorvex::core::matrix4* transform,
                      bool touchingOnly);
    void prepareBox(const zorvex::core::aabbox3d<f32>& box, const zorvex::core::matrix4* transform, bool ofParent,
                    zorvex::core::aabbox3d<f32>& local, zorvex::core::matrix4& result) const;
    void prepareLine(const zorvex::core::line3d<f32>& segment, const zorvex::core::matrix4* transform, bool ofParent,
                     zorvex::core::line3d<f32>& local, zorvex::core::aabbox3d<f32>& lineBox,
                     zorvex::core::matrix4& result) const;

    SQuadTreeNode* m_root;
    s32 m_nodeCount;
};
