/*
 * Gathers triangles from the buffers of a mesh into one list, sorts a copy of that list into an
 * octree and answers box and line queries from the tree. The constructor calls AppendMeshBuffer
 * for each buffer and then buildNode on the root. A query starts in beginQuery, is moved into mesh
 * space, walks the tree through visitBox or visitLine, and hands its hits to write, which
 * transforms them for the caller. The query shape, output pointer and count live in members, so
 * two queries on one selector must not overlap.
 */
#include "Physics/MeshBufferTriangleSelector.h"

#include "Physics/Collisions/PhysTriangleMesh.h"
#include "zorvex/scene/CMeshBuffer.h"
#include "zorvex/scene/IMesh.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/video/CMaterial.h"

#include <cstring>

namespace {

using namespace zorvex;

bool Fits(u64 offset, u64 bytes, u64 size)
{
    // Subtracting after the first test avoids the wrap that offset + bytes could suffer. With
    // offset 10, bytes 8 and size 16, only 6 bytes remain, so the result is false.
    return offset <= size && bytes <= size - offset;
}

const video::CVertexStreams::SStream* FindAttribute(const video::CVertexStreams& streams, u16 attribute)
{
    const video::CVertexStreams::SStream* stream = streams.findStream(attribute);
    // The lookup result counts only if it is not the end marker and carries the requested
    // attribute; otherwise callers get null.
    return stream != streams.getStreamsEnd() && stream->Attribute == attribute ? stream : nullptr;
}

// Rejects a triangle only when all three points lie strictly outside the same face. False does not
// prove an overlap: for a box from 0 to 1, the points (3,0,0), (0,3,0) and (3,3,0) miss the box,
// yet no single face excludes them all.
bool BeyondOneFace(const SurfaceTriangle& r, const PhysBox& box)
{
    const PhysVec3& a = r.triangle.pointA;
    const PhysVec3& b = r.triangle.pointB;
    const PhysVec3& c = r.triangle.pointC;
    for (int axis = 0; axis < 3; ++axis)
    {
        if (a[axis] < box.MinEdge[axis] && b[axis] < box.MinEdge[axis] && c[axis] < box.MinEdge[axis])
            return true;
        if (a[axis] > box.MaxEdge[axis] && b[axis] > box.MaxEdge[axis] && c[axis] > box.MaxEdge[axis])
            return true;
    }
    return false;
}

} // namespace

// The null children let the destructor delete all eight slots. The box is a placeholder that
// buildNode resets.
MeshBufferTriangleSelector::SOctTreeNode::SOctTreeNode() : children{}, box(-1, -1, -1, 1, 1, 1) {}

MeshBufferTriangleSelector::SOctTreeNode::~SOctTreeNode()
{
    for (SOctTreeNode* child : children)
        delete child;
}

s32 MeshBufferTriangleSelector::getSurfaceType(const char* materialName)
{
    // Index 0 is also the first real surface, so a caller cannot tell a match on that entry from a
    // failed lookup.
    if (!materialName)
        return 0;
    for (int i = 0; i < PHYS_SURFACE_MATERIAL_COUNT; ++i)
        if (std::strcmp(materialName, kPhysSurfaceMaterials[i]) == 0)
            return i;
    return 0;
}

void MeshBufferTriangleSelector::AppendMeshBuffer(const scene::IMesh& mesh, u32 index, s32 zoneId,
                                                  std::vector<SurfaceTriangle>& out)
{
    const boost::intrusive_ptr<scene::CMeshBuffer> buffer = mesh.getMeshBuffer(index);
    if (!buffer || !buffer->getVertexStreams() || buffer->getVertexStreams()->getStreamCount() == 0)
        return;
    const boost::intrusive_ptr<video::CMaterial> material = mesh.getMaterial(index);
    const s32 surfaceType = getSurfaceType(material ? material->getName().get() : nullptr);

    const video::CVertexStreams& streams = *buffer->getVertexStreams();
    const video::CPrimitiveStream& primitives = buffer->getPrimitiveStream();
    const MeshPositionStream positions(*buffer);
    if (!positions.IsValid())
        return;
    const u32 vertexCount = positions.GetVertexCount();

    SurfaceBufferView view;
    view.vertexCount = vertexCount;
    view.count = primitives.IndexCount;
    view.positions = positions.GetView();

    const video::IBuffer* indexBuffer = primitives.IndexBuffer.get();
    if (indexBuffer)
    {
        if (primitives.IndexType > video::EIT_32BIT)
            return;
        // The type value is used as a power of two: 1 gives 2 bytes per index, 2 gives 4.
        view.indexSize = 1u << primitives.IndexType;
        // The product is taken in 64 bits. In 32 bits, 0x40000000 indices of 4 bytes would wrap to
        // 0 and pass the check.
        if (!Fits(primitives.Offset, u64(primitives.IndexCount) * view.indexSize, indexBuffer->getSize()))
            return;
    }

    // A colour stream of fewer than four bytes per vertex, or one that does
    // not fit its buffer, counts as none.
    const video::CVertexStreams::SStream* colour = FindAttribute(streams, video::EVA_COLOR0);
    if (colour && (!colour->Buffer || SurfaceValueSize(colour->ValueType) != 1 || colour->ComponentCount < 4 ||
                   !StreamFitsBuffer(colour->Offset, colour->Stride, vertexCount, 4, colour->Buffer->getSize())))
        colour = nullptr;

    // The view borrows pointers from both readers, so they stay in scope until
    // appendBufferTriangles has returned.
    IndexStreamReader indices(primitives);
    VertexStreamReader colours(colour);
    if (indexBuffer && !indices.Data())
        return;
    view.indices = indices.Data();
    // Unreadable colours cost only the colour; the triangles are still added. Unreadable indices
    // drop the whole buffer.
    if (colour && colours.Data())
    {
        view.colours.data = colours.Data();
        view.colours.stride = colour->Stride;
        view.colours.componentCount = 4;
    }
    appendBufferTriangles(view, surfaceType, zoneId, out);
}

// The owner is kept as a plain pointer and read again by each query, so it must outlive the
// queries. A null mesh leaves the root null, and queries then report zero triangles.
MeshBufferTriangleSelector::MeshBufferTriangleSelector(const scene::IMesh* mesh, scene::ISceneNode* owner,
                                                       s32 minimalPolysPerNode)
    : m_owner(owner), m_root(nullptr), m_nodeCount(0), m_minimalPolysPerNode(minimalPolysPerNode),
      m_queryLine(0, 0, 0, 1, 1, 1), m_queryLineLength(0.0f), m_queryLineDirection(0, 0, 0),
      m_queryBox(-1, -1, -1, 1, 1, 1), m_resultTransform(), m_output(nullptr), m_capacity(0), m_count(0)
{
    if (!mesh)
        return;
    const u32 bufferCount = mesh->getMeshBufferCount();
    u64 indexTotal = 0;
    for (u32 j = 0; j < bufferCount; ++j)
        if (const boost::intrusive_ptr<scene::CMeshBuffer> buffer = mesh->getMeshBuffer(j))
            indexTotal += buffer->getPrimitiveStream().IndexCount;
    // Three indices make one triangle, so 300 indices reserve 100 records. The cap of 1048576
    // limits what a huge index count can request up front; the vector can still grow past it.
    m_triangles.reserve(std::size_t(std::min<u64>(indexTotal / 3, 1u << 20)));

    const s32 zoneId = PhysTriangleMesh::ZoneTag(owner ? owner->getExtraDataText() : nullptr);
    for (u32 j = 0; j < bufferCount; ++j)
        AppendMeshBuffer(*mesh, j, zoneId, m_triangles);

    if (!m_triangles.empty())
    {
        m_root = new SOctTreeNode;
        // The root works on a copy because splitting moves records out of a node's list, while
        // m_triangles must stay complete for getTriangleCount and GetTriangles.
        m_root->triangles = m_triangles;
        buildNode(m_root, nullptr);
    }
}

MeshBufferTriangleSelector::~MeshBufferTriangleSelector()
{
    delete m_root;
}

// The node must hold at least one record, since the first one seeds the box. The constructor skips
// an empty list and the loop below deletes empty children, which keeps this true.
void MeshBufferTriangleSelector::buildNode(SOctTreeNode* node, const SOctTreeNode* parent)
{
    ++m_nodeCount;
    node->box.reset(node->triangles[0].triangle.pointA);
    for (const SurfaceTriangle& r : node->triangles)
    {
        node->box.addInternalPoint(r.triangle.pointA);
        node->box.addInternalPoint(r.triangle.pointB);
        node->box.addInternalPoint(r.triangle.pointC);
    }
    if (node->box.isEmpty() || (s32)node->triangles.size() <= m_minimalPolysPerNode)
        return;
    // A box too narrow to halve in floats (its centre rounds to an edge) can
    // hand every record to one octant with the same box again: such a node
    // stays a leaf rather than splitting without end.
    if (parent && node->box == parent->box)
        return;

    const PhysVec3 centre = node->box.getCenter();
    PhysVec3 corners[8];
    node->box.getEdges(corners);
    // Each octant sees only the records that earlier octants left, so a triangle lying on a shared
    // centre plane lands in exactly one child.
    for (int k = 0; k < 8; ++k)
    {
        // The octant spans the centre and one corner. For a box from 0 to 4 on each axis, corner
        // (4,0,4) gives x 2 to 4, y 0 to 2 and z 2 to 4.
        PhysBox octant(centre);
        octant.addInternalPoint(corners[k]);
        SOctTreeNode* child = new SOctTreeNode;
        std::vector<SurfaceTriangle> keep;
        for (const SurfaceTriangle& r : node->triangles)
        {
            if (octant.isPointInside(r.triangle.pointA) && octant.isPointInside(r.triangle.pointB) &&
                octant.isPointInside(r.triangle.pointC))
                child->triangles.push_back(r);
            else
                keep.push_back(r);
        }
        // What remains here straddles octants, so inner nodes can hold records too and the visit
        // methods must test a node's own list as well as its children.
        node->triangles.swap(keep);
        if (child->triangles.empty())
        {
            delete child;
            continue;
        }
        node->children[k] = child;
        buildNode(child, node);
    }
}

void MeshBufferTriangleSelector::beginQuery(SurfaceTriangle* out, s32 capacity, const PhysMat4* transform,
                                            PhysMat4& toMesh, bool& hasInverse)
{
    m_output = out;
    m_capacity = capacity;
    m_count = 0;
    m_resultTransform = transform ? *transform : physmath::Identity();
    hasInverse = false;
    if (!m_owner)
        return;
    scene::ISceneNode* parent = m_owner->getParent();
    // A hidden owner with a parent is placed by the parent's pose instead of its own.
    const PhysMat4& reference = (m_owner->isVisible() || !parent) ? m_owner->getAbsoluteTransformation()
                                                                  : parent->getAbsoluteTransformation();
    // The caller's transform affects only the written results. The query shape is brought into
    // mesh space through the inverse of the owner's pose alone.
    m_resultTransform *= reference;
    toMesh = reference;
    // A singular pose leaves the shape unchanged.
    hasInverse = toMesh.makeInverse();
}

bool MeshBufferTriangleSelector::outsideQueryBox(const SurfaceTriangle& record) const
{
    return BeyondOneFace(record, m_queryBox);
}

// Needs a free slot on entry, because it stores before it compares. With capacity 2 the first call
// returns true and the second false, and the visitors stop there.
bool MeshBufferTriangleSelector::write(const SurfaceTriangle& record)
{
    SurfaceTriangle& out = m_output[m_count];
    // The copy is transformed, so the record in the tree stays in mesh space for later queries.
    out = record;
    m_resultTransform.transformVect(out.triangle.pointA);
    m_resultTransform.transformVect(out.triangle.pointB);
    m_resultTransform.transformVect(out.triangle.pointC);
    return ++m_count < m_capacity;
}

void MeshBufferTriangleSelector::getTrianglesInBox(SurfaceTriangle* out, s32 capacity, s32& outCount,
                                                   const PhysBox& box, const PhysMat4* transform)
{
    PhysMat4 toMesh;
    bool hasInverse = false;
    beginQuery(out, capacity, transform, toMesh, hasInverse);
    m_queryBox = box;
    if (hasInverse && !toMesh.isIdentity())
    {
        // The box of the two transformed corners.
        toMesh.transformVect(m_queryBox.MinEdge);
        toMesh.transformVect(m_queryBox.MaxEdge);
        // A rotation can swap the order of the corners: half a turn about Y takes x from 1 and 3
        // to -1 and -3. Repairing puts minimum and maximum back in order for the comparisons that
        // follow.
        m_queryBox.repair();
    }
    if (m_root && m_capacity > 0)
        visitBox(m_root);
    outCount = m_count;
}

void MeshBufferTriangleSelector::getTrianglesOnLine(SurfaceTriangle* out, s32 capacity, s32& outCount,
                                                    const zorvex::core::line3d<f32>& segment,
                                                    const PhysMat4* transform)
{
    PhysMat4 toMesh;
    bool hasInverse = false;
    beginQuery(out, capacity, transform, toMesh, hasInverse);
    m_queryLine = segment;
    if (hasInverse)
    {
        toMesh.transformVect(m_queryLine.start);
        toMesh.transformVect(m_queryLine.end);
    }
    // Length and direction are taken after the move into mesh space, because a scaled pose changes
    // both and visitLine compares distances there.
    m_queryLineLength = m_queryLine.start.getDistanceFrom(m_queryLine.end);
    m_queryLineDirection = (m_queryLine.end - m_queryLine.start).normalize();
    m_queryBox.reset(m_queryLine.start);
    m_queryBox.addInternalPoint(m_queryLine.end);
    if (m_root && m_capacity > 0)
        visitLine(m_root);
    outCount = m_count;
}

bool MeshBufferTriangleSelector::visitBox(const SOctTreeNode* node)
{
    // A missed node returns true, meaning carry on, so that its siblings are still visited.
    if (!node->box.intersectsWithBox(m_queryBox))
        return true;
    for (const SurfaceTriangle& r : node->triangles)
        if (!outsideQueryBox(r) && !write(r))
            return false;
    for (const SOctTreeNode* child : node->children)
        if (child && !visitBox(child))
            return false;
    return true;
}

bool MeshBufferTriangleSelector::visitLine(const SOctTreeNode* node)
{
    if (!node->box.intersectsWithBox(m_queryBox) || !node->box.intersectsWithLine(m_queryLine))
        return true;
    for (const SurfaceTriangle& r : node->triangles)
    {
        if (outsideQueryBox(r))
            continue;
        PhysVec3 p;
        if (!r.triangle.getIntersectionWithLine(m_queryLine.start, m_queryLineDirection, p))
            continue;
        // Both distances must be below the length, which keeps only points between the ends. On a
        // segment of length 10, a hit at 4 gives 4 and 6 and passes; one at 12 fails on the first
        // test, and one 3 before the start gives 13 to the end and fails. A hit exactly on an end
        // is dropped, and a segment of zero length finds nothing.
        if (p.getDistanceFrom(m_queryLine.start) < m_queryLineLength &&
            p.getDistanceFrom(m_queryLine.end) < m_queryLineLength && !write(r))
            return false;
    }
    for (const SOctTreeNode* child : node->children)
        if (child && !visitLine(child))
            return false;
    return true;
}
