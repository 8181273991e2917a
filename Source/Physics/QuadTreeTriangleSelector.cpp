/*
 * Sorts a mesh's triangles into a tree of index lists and answers box and line queries from it.
 * The constructor gives the root every index and buildNode passes them down to the leaves. A query
 * first brings its box or line into the triangles' own space with prepareBox or prepareLine, which
 * also yield the matrix for the way back; Walk then visits the nodes it reaches, and a callback
 * filters and stores results until the array is full. The triangle queries transform their results
 * at once, while the index queries return the matrix for a later getTrianglesByIndex.
 */
#include "Physics/QuadTreeTriangleSelector.h"

#include "Physics/Collisions/PhysDefines.h"
#include "zorvex/core/log.h"
#include "zorvex/core/timer.h"
#include "zorvex/scene/IMesh.h"
#include "zorvex/scene/ISceneNode.h"

#include <algorithm>
#include <cstdio>
#include <functional>

using zorvex::core::aabbox3d;
using zorvex::core::line3d;
using zorvex::core::matrix4;
using zorvex::core::triangle3df;
using zorvex::core::vector3df;

namespace {

aabbox3d<f32> TriangleBox(const triangle3df& t)
{
    aabbox3d<f32> box(t.pointA);
    box.addInternalPoint(t.pointB);
    box.addInternalPoint(t.pointC);
    return box;
}

// A cheap rejection: true proves that the triangle misses the box, false does not prove that it
// meets it. With a box from 0 to 10 in X, points at 11, 12 and 15 are beyond; points at 11, 12 and
// 5 are not. The comparisons are strict, so a point on the face does not count as beyond it.
bool BeyondOneFace(const triangle3df& t, const aabbox3d<f32>& box)
{
    for (u32 axis = 0; axis < 3; ++axis)
    {
        if (t.pointA[axis] < box.MinEdge[axis] && t.pointB[axis] < box.MinEdge[axis] &&
            t.pointC[axis] < box.MinEdge[axis])
            return true;
        if (t.pointA[axis] > box.MaxEdge[axis] && t.pointB[axis] > box.MaxEdge[axis] &&
            t.pointC[axis] > box.MaxEdge[axis])
            return true;
    }
    return false;
}

// Depth-first walk: a node failing `enter` is skipped with its subtree; its
// own list is scanned, then children 0 to 3. `visit` returns false to stop.
template <class Enter, class Visit>
bool Walk(const QuadTreeTriangleSelector::SQuadTreeNode* node, const Enter& enter, const Visit& visit)
{
    // True means carry on with the siblings; false is kept for ending the whole walk.
    if (!enter(*node))
        return true;
    for (s32 index : node->indices)
        if (!visit(index))
            return false;
    // Children may be null where buildNode found no triangles. A false from below is passed up
    // through every level, so nothing is visited after a stop.
    for (const QuadTreeTriangleSelector::SQuadTreeNode* child : node->children)
        if (child && !Walk(child, enter, visit))
            return false;
    return true;
}

// A triangle stored in several leaves is written once: whether the index is
// already among the `count` written.
bool Written(const s32* written, s32 count, s32 index)
{
    // A linear search, so its cost grows with the number of results already stored.
    return std::find(written, written + count, index) != written + count;
}

void Transformed(const matrix4& m, triangle3df& t)
{
    m.transformVect(t.pointA);
    m.transformVect(t.pointB);
    m.transformVect(t.pointC);
}

} // namespace

// The box is a placeholder: buildNode computes the root's, and a child's is reset as soon as it is
// created. The null children matter, as the destructor and buildNode both rely on them.
QuadTreeTriangleSelector::SQuadTreeNode::SQuadTreeNode() : children{}, box(-1, -1, -1, 1, 1, 1) {}

// Each node owns its children, so deleting the root frees the whole tree.
QuadTreeTriangleSelector::SQuadTreeNode::~SQuadTreeNode()
{
    for (SQuadTreeNode* child : children)
        delete child;
}

QuadTreeTriangleSelector::QuadTreeTriangleSelector(const boost::intrusive_ptr<zorvex::scene::IMesh>& mesh,
                                                   zorvex::scene::ISceneNode* owner, s32 depthLimit)
    : CTriangleSelector(mesh, owner, false), m_root(nullptr), m_nodeCount(0)
{
    // Without triangles the root stays null and queries report a count of 0. buildNode also needs
    // this exit, because it reads the first index of the root's list.
    if (Triangles.empty())
        return;
    const u32 start = zorvex::core::getRealTime();
    m_root = new SQuadTreeNode;
    m_root->indices.resize(Triangles.size());
    for (std::size_t i = 0; i < Triangles.size(); ++i)
        m_root->indices[i] = s32(i);
    // The limit counts levels below the root: with 2 there are at most 1 + 4 + 16 = 21 nodes.
    buildNode(m_root, depthLimit, true);
    char line[160];
    std::snprintf(line, sizeof(line), "Needed %ums to create QuadTreeTriangleSelector.(%d nodes, %u polys)",
                  zorvex::core::getRealTime() - start, m_nodeCount, u32(Triangles.size()));
    zorvex::core::logText(line, zorvex::ELL_INFORMATION);
}

QuadTreeTriangleSelector::~QuadTreeTriangleSelector()
{
    delete m_root;
}

void QuadTreeTriangleSelector::buildNode(SQuadTreeNode* node, s32 depth, bool computeBox)
{
    ++m_nodeCount;
    // Building can take long, so the loading screen, if a hook is set, is redrawn once every 30
    // nodes.
    if (m_nodeCount % 30 == 0 && GetPhysHooks().drawLoadingScreen)
        GetPhysHooks().drawLoadingScreen(true);
    if (computeBox)
    {
        // Starting from a point of the mesh keeps the origin out of the box when the mesh lies far
        // from it.
        node->box.reset(Triangles[std::size_t(node->indices[0])].pointA);
        for (s32 index : node->indices)
        {
            const triangle3df& t = Triangles[std::size_t(index)];
            node->box.addInternalPoint(t.pointA);
            node->box.addInternalPoint(t.pointB);
            node->box.addInternalPoint(t.pointC);
        }
        // The margin gives a flat mesh some thickness: a floor at height 5 gets a box from 4.9 to
        // 5.1.
        node->box.MinEdge -= vector3df(0.1f, 0.1f, 0.1f);
        node->box.MaxEdge += vector3df(0.1f, 0.1f, 0.1f);
    }
    // A node that stops here is a leaf and keeps its index list.
    if (depth <= 0 || node->box.isEmpty())
        return;

    const vector3df centre = node->box.getCenter();
    vector3df corners[8];
    node->box.getEdges(corners);
    for (s32 index : node->indices)
    {
        const aabbox3d<f32> triangleBox = TriangleBox(Triangles[std::size_t(index)]);
        for (int i = 0; i < 4; ++i)
        {
            if (!node->children[i])
            {
                node->children[i] = new SQuadTreeNode;
                node->children[i]->box.reset(centre);
                // The two corners of a pair differ only in height, so with the centre they span a
                // quarter of the ground area at full height. For a node from 0 to 100 in X and Z,
                // each child covers 50 by 50.
                node->children[i]->box.addInternalPoint(corners[2 * i]);
                node->children[i]->box.addInternalPoint(corners[2 * i + 1]);
            }
            // There is no break after a match: a triangle across a dividing line goes into each
            // child it touches, which is why queries can meet it more than once.
            if (triangleBox.intersectsWithBox(node->children[i]->box))
                node->children[i]->indices.push_back(index);
        }
    }
    for (SQuadTreeNode*& child : node->children)
    {
        if (!child)
            continue;
        if (child->indices.empty())
        {
            // The loop variable refers to the slot in the node, so clearing it here is what later
            // walks see.
            delete child;
            child = nullptr;
        }
        else
        {
            buildNode(child, depth - 1, false);
        }
    }
    // The children now hold the indices. If the list stayed, a walk would report the triangles
    // here and again further down.
    node->indices.clear();
    node->indices.shrink_to_fit();
}

const matrix4* QuadTreeTriangleSelector::reference(bool ofParent) const
{
    if (!SceneNode)
        return nullptr;
    // An owner without a parent falls through to its own transformation, even when the parent's
    // was asked for.
    if (ofParent && SceneNode->getParent())
        return &SceneNode->getParent()->getAbsoluteTransformation();
    return &SceneNode->getAbsoluteTransformation();
}

// The box goes back through the reference only; the caller's transform enters just the result
// matrix. For an owner shifted by 100 in X, a box from 110 to 120 is searched as 10 to 20. If the
// reference has no inverse, the box is used unchanged.
void QuadTreeTriangleSelector::prepareBox(const aabbox3d<f32>& box, const matrix4* transform, bool ofParent,
                                          aabbox3d<f32>& local, matrix4& result) const
{
    local = box;
    result = transform ? *transform : matrix4();
    if (const matrix4* r = reference(ofParent))
    {
        matrix4 inverse(*r);
        if (inverse.makeInverse())
            local.transformBoxEx(inverse);
        result *= *r;
    }
}

void QuadTreeTriangleSelector::prepareLine(const line3d<f32>& segment, const matrix4* transform, bool ofParent,
                                           line3d<f32>& local, aabbox3d<f32>& lineBox, matrix4& result) const
{
    local = segment;
    result = transform ? *transform : matrix4();
    if (const matrix4* r = reference(ofParent))
    {
        matrix4 inverse(*r);
        if (inverse.makeInverse())
        {
            inverse.transformVect(local.start);
            inverse.transformVect(local.end);
        }
        result *= *r;
    }
    // Built from the converted end points, so the box fits the line in the space of the nodes,
    // whichever way the line runs.
    lineBox.reset(local.start);
    lineBox.addInternalPoint(local.end);
}

void QuadTreeTriangleSelector::collectInBox(triangle3df* out, s32 capacity, s32& outCount, const aabbox3d<f32>& box,
                                            const matrix4* transform, bool touchingOnly)
{
    s32 count = 0;
    aabbox3d<f32> local;
    matrix4 result;
    prepareBox(box, transform, false, local, result);
    // The capacity is checked first because the callback writes before it compares. A full array
    // ends the walk, so a count equal to the capacity can mean that more triangles were left.
    if (m_root && capacity > 0)
        Walk(
            m_root, [&](const SQuadTreeNode& n) { return n.box.intersectsWithBox(local); },
            [&](s32 index) {
                const triangle3df& t = Triangles[std::size_t(index)];
                // Tested on the untransformed triangle, as the local box is in that space too.
                if (touchingOnly && !TriangleBox(t).intersectsWithBox(local))
                    return true;
                out[count] = t;
                Transformed(result, out[count]);
                return ++count < capacity;
            });
    outCount = count;
}

void QuadTreeTriangleSelector::getTriangles(triangle3df* out, s32 capacity, s32& outCount, const aabbox3d<f32>& box,
                                            const matrix4* transform)
{
    collectInBox(out, capacity, outCount, box, transform, false);
}

void QuadTreeTriangleSelector::getTrianglesTouchingBox(triangle3df* out, s32 capacity, s32& outCount,
                                                       const aabbox3d<f32>& box, const matrix4* transform)
{
    collectInBox(out, capacity, outCount, box, transform, true);
}

void QuadTreeTriangleSelector::getTriangles(triangle3df* out, s32 capacity, s32& outCount,
                                            const line3d<f32>& segment, const matrix4* transform)
{
    s32 count = 0;
    line3d<f32> local;
    aabbox3d<f32> lineBox;
    matrix4 result;
    prepareLine(segment, transform, false, local, lineBox, result);
    if (m_root && capacity > 0)
        Walk(
            m_root,
            [&](const SQuadTreeNode& n) { return n.box.intersectsWithBox(lineBox) && n.box.intersectsWithLine(local); },
            [&](s32 index) {
                const triangle3df& t = Triangles[std::size_t(index)];
                vector3df hit;
                // The node tests only narrow the search; this one decides on the triangle itself.
                // The hit point is not passed on.
                if (!t.getIntersectionWithLimitedLine(local, hit))
                    return true;
                out[count] = t;
                Transformed(result, out[count]);
                return ++count < capacity;
            });
    outCount = count;
}

// Entries are packed without gaps, so out needs room for at most count triangles. With 6
// triangles, the indices 4, -1 and 9 give one result. The matrix is applied as given, so it should
// be the one returned with the indices.
s32 QuadTreeTriangleSelector::getTrianglesByIndex(const s32* indices, s32 count, triangle3df* out,
                                                  const matrix4& matrix)
{
    s32 written = 0;
    for (s32 i = 0; i < count; ++i)
    {
        if (indices[i] < 0 || std::size_t(indices[i]) >= Triangles.size())
            continue;
        out[written] = Triangles[std::size_t(indices[i])];
        Transformed(matrix, out[written]);
        ++written;
    }
    return written;
}

void QuadTreeTriangleSelector::getTriangleIndicesInBox(s32* outIndices, s32 capacity, s32& outCount,
                                                       const aabbox3d<f32>& box, matrix4& outTransform,
                                                       const matrix4* transform)
{
    s32 count = 0;
    aabbox3d<f32> local;
    prepareBox(box, transform, true, local, outTransform);
    if (m_root && capacity > 0)
        Walk(
            m_root, [&](const SQuadTreeNode& n) { return n.box.intersectsWithBox(local); },
            [&](s32 index) {
                // A repeat is passed over without using up capacity, and the walk goes on.
                if (Written(outIndices, count, index))
                    return true;
                outIndices[count] = index;
                return ++count < capacity;
            });
    outCount = count;
}

void QuadTreeTriangleSelector::getTriangleIndicesOnLine(s32* outIndices, s32 capacity, s32& outCount,
                                                        const line3d<f32>& segment, matrix4& outTransform,
                                                        const matrix4* transform)
{
    s32 count = 0;
    line3d<f32> local;
    aabbox3d<f32> lineBox;
    prepareLine(segment, transform, true, local, lineBox, outTransform);
    if (m_root && capacity > 0)
        Walk(
            m_root,
            [&](const SQuadTreeNode& n) { return n.box.intersectsWithBox(lineBox) && n.box.intersectsWithLine(local); },
            [&](s32 index) {
                // This is coarser than the line query for triangles: an index may belong to a
                // triangle the segment misses, so an exact test is left to the caller. The
                // fixed-cost check runs before the search through the results.
                if (BeyondOneFace(Triangles[std::size_t(index)], lineBox) || Written(outIndices, count, index))
                    return true;
                outIndices[count] = index;
                return ++count < capacity;
            });
    outCount = count;
}
