/*
 * Turns guide meshes from the scene into splines, samples parallel lanes along them, and answers
 * position and distance queries on them. LoadSplines copies the vertices first; PrepareStep must
 * then be called until it returns true, because lengths, lane points and lane validity are filled
 * in there, one stage per call. The racing line sits at index 0, and branches, race distance and
 * traffic links rely on that. In most queries a node index names the segment that ends at that
 * node, so a position is described by the node ahead of it. Node order wraps, so the last node is
 * followed by node 0 on all splines.
 */
#include "ai/SplineManager.h"

#include "Physics/CollisionManager.h"
#include "Physics/Collisions/PhysDefines.h"
#include "Physics/SurfaceTriangle.h"
#include "application/Game.h"
#include "zorvex/collada/CColladaSceneNode.h"
#include "zorvex/core/log.h"
#include "zorvex/scene/CMeshBuffer.h"
#include "zorvex/scene/CMeshSceneNode.h"
#include "zorvex/scene/ISceneNode.h"

#include <cmath>
#include <cstring>
#include <strings.h>

using zorvex::scene::ISceneNode;

// Sideways shift of each lane from the spline, in world units. Index 6 lies on the spline itself.
// GetPointAtDistance applies a positive value towards -X when the segment heads along +Z, and
// GetSignedDistance uses the same sign.
const f32 kLaneOffsets[kSplineLaneCount] = {-12, -10, -8, -6, -4, -2, 0, 2, 4, 6, 8, 10, 12};

namespace {

// In a drag race LoadSplines appends these right after its two fixed entries, so they take spline
// indexes 2 to 5 in this order.
const char* const kDragLanes[4] = {"DRAG_LEFT_2", "DRAG_LEFT_1", "DRAG_RIGHT_1", "DRAG_RIGHT_2"};

f32 LengthXZ(const PhysVec3& v)
{
    return std::sqrt(v.X * v.X + v.Z * v.Z);
}

// Also false while no Game exists, so loading then treats the track as an ordinary race.
bool IsDragRace()
{
    const Game* game = Game::GetInstance();
    return game && game->GetRaceType() == ERACETYPE_DRAG;
}

// The names the racing line, the camera path and the drag lanes are taken
// from, in any race.
bool IsFixedSplineName(const char* name)
{
    if (strcasecmp(name, "CENTER_ROUTE") == 0 || strcasecmp(name, "camera_customspline") == 0)
        return true;
    for (const char* lane : kDragLanes)
        if (strcasecmp(name, lane) == 0)
            return true;
    return false;
}

// The hook is optional. ValidateLanes calls this after each lane, as its many collision tests can
// take long enough for the loading screen to stall.
void RedrawLoadingScreen()
{
    if (GetPhysHooks().drawLoadingScreen)
        GetPhysHooks().drawLoadingScreen(true);
}

// The positions of the spline node's first collada mesh, when that mesh has
// exactly one buffer: vertex f+k for node k, f the buffer's first vertex,
// only those inside the buffer.
std::vector<PhysVec3> ReadSplineVertices(ISceneNode* node)
{
    std::vector<PhysVec3> points;
    auto* meshNode =
        dynamic_cast<zorvex::scene::IMeshSceneNode*>(node->getSceneNodeFromType(zorvex::collada::ESNT_COLLADA_MESH));
    const boost::intrusive_ptr<zorvex::scene::IMesh> mesh = meshNode ? meshNode->getMesh() : nullptr;
    // An empty result is not an error for the callers: the spline is still created, with no nodes,
    // and keeps its index.
    if (!mesh || mesh->getMeshBufferCount() != 1)
        return points;
    const boost::intrusive_ptr<zorvex::scene::CMeshBuffer> buffer = mesh->getMeshBuffer(0);
    if (!buffer)
        return points;
    const MeshPositionStream positions(*buffer);
    if (!positions.IsValid())
        return points;
    const u32 count = positions.GetVertexCount();
    const u32 first = buffer->getPrimitiveStream().VertexStart;
    // The first < count test must come before the subtraction, which is unsigned: with 10 vertices
    // and a first of 12, count - first would wrap to a huge number. With a first of 4 the loop
    // reads the 6 vertices 4 to 9.
    for (u32 k = 0; first < count && k < count - first; ++k)
        points.push_back(positions.GetPosition(first + k));
    return points;
}

} // namespace

SplineManager::SplineManager()
{
    // The hook is a plain function pointer and carries no object, so a static function is
    // installed that looks the manager up when called.
    GetPhysHooks().findSplineIndex = &SplineManager::FindSplineIndexHook;
}

SplineManager::~SplineManager()
{
    Clear();
    // Cleared only while it still holds this class's function, so that a hook installed by someone
    // else survives.
    if (GetPhysHooks().findSplineIndex == &SplineManager::FindSplineIndexHook)
        GetPhysHooks().findSplineIndex = nullptr;
}

int SplineManager::FindSplineIndexHook(const char* name)
{
    const SplineManager* manager = Peek();
    return manager ? manager->FindSplineIndex(name) : -1;
}

// The manager owns the splines through raw pointers, so pointers or indexes taken before this call
// must not be used afterwards.
void SplineManager::Clear()
{
    for (s32 i = m_splineCount - 1; i >= 0; --i)
    {
        delete m_splines[i];
        m_splines[i] = nullptr;
    }
    m_splineCount = 0;
    // Lane orders belong to the track whose scripts gave them: one no driver
    // took (a car absent from the race, or driven by a person) must not
    // steer a car of the next race.
    m_laneRequests.clear();
}

// The comparison is exact, including case, although loading matches names without regard to case.
// The first match wins; a null or unknown name gives -1.
s32 SplineManager::FindSplineIndex(const char* name) const
{
    if (!name)
        return -1;
    for (s32 i = 0; i < m_splineCount; ++i)
        if (m_splines[i] && m_splines[i]->name == name)
            return i;
    return -1;
}

// ---- loading ----------------------------------------------------------------

void SplineManager::LoadSplines(ISceneNode* root, bool reversed)
{
    // Must be set before the splines are created, since CreateSpline reads it to decide the vertex
    // order.
    m_reversed = reversed;
    Clear();
    struct Entry
    {
        std::string name;
        s32 type;
    };
    // The order of this list becomes the spline index. The fixed entries are listed even if the
    // scene has no such node; they then become empty splines, so the racing line stays at 0 and
    // the camera path at 1.
    std::vector<Entry> list = {{"CENTER_ROUTE", SPLINETYPE_CENTER_ROUTE}, {"camera_customspline", SPLINETYPE_CAMERA}};
    const bool drag = IsDragRace();
    if (drag)
        for (const char* lane : kDragLanes)
            list.push_back({lane, SPLINETYPE_DRAG});
    if (!root)
        return;

    // The loop walks a copy of the direct children, so it does not depend on the scene's own list
    // staying unchanged meanwhile.
    const std::vector<ISceneNode*> children(root->getChildren().begin(), root->getChildren().end());
    for (ISceneNode* child : children)
    {
        const char* name = child->getName();
        if (!name)
            continue;
        const bool traffic = std::strstr(name, "traffic_");
        // The camera path's own name also contains "_customspline" and so counts as a branch here;
        // the listed check below keeps it from being added a second time.
        const bool branchOrTraffic = traffic || std::strstr(name, "_customspline");
        // A spline's guide mesh is never part of the picture, kept, skipped
        // past the limit or repeating a name already taken.
        if (branchOrTraffic || IsFixedSplineName(name))
            child->setActive(false);
        if (!branchOrTraffic)
            continue;
        bool listed = false;
        for (const Entry& e : list)
            listed = listed || strcasecmp(e.name.c_str(), name) == 0;
        if (listed)
            continue;
        // The limit includes the fixed entries, two normally and six in a drag race, and keeps
        // each index below kMaxSplines.
        if ((s32)list.size() >= kMaxSplines)
        {
            zorvex::core::logf(zorvex::ELL_WARNING, "Spline %s skipped: a track has at most %d splines", name,
                               kMaxSplines);
            continue;
        }
        list.push_back({name, traffic ? SPLINETYPE_TRAFFIC : SPLINETYPE_CUSTOM});
    }

    m_splineCount = (s32)list.size();
    for (s32 j = 0; j < m_splineCount; ++j)
    {
        ISceneNode* node = root->getSceneNodeFromName(list[j].name.c_str());
        CreateSpline(j, list[j].name, node, list[j].type);
        // The node may leave the scene only now, after CreateSpline has copied its vertices. The
        // root is spared in case the name lookup returns the root itself.
        if (node && node != root)
            node->remove();
    }

    // Outside drag races no splines are made from the drag lanes, but their guide nodes still have
    // to leave the scene.
    if (!drag)
        for (const char* lane : kDragLanes)
            if (ISceneNode* node = root->getSceneNodeFromName(lane); node && node != root)
                node->remove();
}

void SplineManager::CreateSpline(s32 index, const std::string& name, ISceneNode* node, s32 type)
{
    Spline* spline = new Spline;
    m_splines[index] = spline;
    spline->index = index;
    // The node's own spelling is preferred to the list's, which matters because FindSplineIndex
    // compares exactly.
    spline->name = node && node->getName() ? node->getName() : name;
    spline->type = type;
    if (!node)
        return;

    std::vector<PhysVec3> points = ReadSplineVertices(node);
    // Reversed before the branch's attach points are added, so those are looked up for the
    // direction actually driven.
    if (m_reversed)
        std::reverse(points.begin(), points.end());
    const s32 c = (s32)points.size();
    if (type == SPLINETYPE_CUSTOM && c > 0)
    {
        // A branch gets one extra node at each end for its attach points. Five vertices give seven
        // nodes: the vertices are 1 to 5, and 0 and 6 lie on the racing line.
        spline->nodes.resize(std::size_t(c) + 2);
        std::copy(points.begin(), points.end(), spline->nodes.begin() + 1);
        spline->nodeCount = c + 2;
        if (Usable(0))
        {
            // Takes the racing line node before the branch's first vertex and the one after its
            // last. If those vertices lie in segments 8 to 9 and 14 to 15, the branch attaches at
            // 8 and 15. This needs the racing line created first, which its index 0 ensures.
            spline->attachStart = FindSegment(0, spline->nodes[1]).start;
            spline->attachEnd = FindSegment(0, spline->nodes[std::size_t(c)]).end;
            // The vertices and the racing line run backwards together on a
            // reversed track, so the branch still leaves at attachStart and
            // rejoins at attachEnd; swapping them would make its first and
            // last pieces cut across the whole branch.
            const Spline& line = *m_splines[0];
            spline->nodes.front() = line.nodes[std::size_t(spline->attachStart)];
            spline->nodes.back() = line.nodes[std::size_t(spline->attachEnd)];
        }
        else
        {
            // Without a racing line the branch ends at its own end points.
            spline->nodes.front() = spline->nodes[1];
            spline->nodes.back() = spline->nodes[std::size_t(c)];
        }
    }
    else
    {
        spline->nodes = points;
        spline->nodeCount = c;
    }
    // The distance is squared, so a traffic path is open when its ends lie more than 10 units
    // apart: 12 units gives 144 and counts as open.
    if (type == SPLINETYPE_TRAFFIC && c > 0)
        spline->open = spline->nodes.front().getDistanceFromSQ(spline->nodes.back()) > 100.0f;
}

// ---- preparation ------------------------------------------------------------

bool SplineManager::PrepareStep()
{
    // A cursor of -1 starts a new run, and that call only resets the stages. Each later call does
    // one stage of one spline, so the work can be spread over frames. Four splines take 1 + 4 * 3
    // = 13 calls, the last of which returns true.
    if (m_prepareCursor == -1)
    {
        for (s32 i = 0; i < m_splineCount; ++i)
            if (m_splines[i])
                m_splines[i]->prepareStep = 0;
        m_prepareCursor = 0;
        return false;
    }
    if (m_prepareCursor < m_splineCount)
    {
        Spline* spline = m_splines[m_prepareCursor];
        if (!spline || PrepareSpline(*spline))
            ++m_prepareCursor;
    }
    return m_prepareCursor >= m_splineCount;
}

bool SplineManager::PrepareSpline(Spline& spline)
{
    // The order matters: ValidateLanes tests the points that FillLanes stored. Returning true lets
    // PrepareStep move on to the next spline.
    switch (spline.prepareStep)
    {
    case 0:
        FillLanes(spline);
        spline.prepareStep = 1;
        return false;
    case 1:
        ValidateLanes(spline);
        spline.prepareStep = 2;
        return false;
    default:
        LinkNodes(spline);
        return true;
    }
}

void SplineManager::FillLanes(Spline& spline)
{
    const s32 n = spline.nodeCount;
    const s32 i = spline.index;
    spline.segmentLengths.assign(std::size_t(n), 0.0f);
    spline.remainingLengths.assign(std::size_t(n), 0.0f);
    // Entry k is the length from node k to the next one, and the last entry closes the loop back
    // to node 0. With no nodes the loop does not run, so the modulo never divides by zero.
    for (s32 k = 0; k < n; ++k)
        spline.segmentLengths[k] = spline.nodes[k].getDistanceFrom(spline.nodes[(k + 1) % n]);
    f32 sum = 0.0f;
    // Summed from the back, so each entry holds the length from its node to the end of the loop.
    // Lengths 10, 20, 30 give 60, 50, 30, and entry 0 is the whole loop.
    for (s32 k = n - 1; k >= 0; --k)
    {
        sum += spline.segmentLengths[k];
        spline.remainingLengths[k] = sum;
    }

    CollisionManager* collision = CollisionManager::GetInstance();
    const bool allLanes = spline.type == SPLINETYPE_CENTER_ROUTE || spline.type == SPLINETYPE_CUSTOM;
    for (s32 l = 0; l < kSplineLaneCount; ++l)
    {
        std::vector<LanePoint>& lane = spline.lanes[l];
        // Filled with default points for all lanes, so each has one entry per node. Lanes skipped
        // just below keep those defaults, and ValidateLanes marks them invalid.
        lane.assign(std::size_t(n), LanePoint());
        if (!allLanes && l != kSplineCentreLane)
            continue;
        for (s32 k = 0; k < n; ++k)
        {
            // Node 0 of a branch is its attach point: its segment runs
            // backwards from the last node.
            const f32 offset = (spline.type == SPLINETYPE_CUSTOM && k == 0) ? -kLaneOffsets[l] : kLaneOffsets[l];
            // A copy, because GetPointAtDistance may move the node it is given. With a distance of
            // 0 it stays put, and the result is the node shifted sideways.
            s32 node = k;
            PhysVec3 point = GetPointAtDistance(i, node, spline.nodes[k], 0.0f, offset);
            // The probe receives the point's address before the point is stored, so any change it
            // makes ends up in the lane. ValidateLanes probes a copy instead and leaves the stored
            // position alone.
            if (collision)
                collision->ProbeFloorColumn(&point, true, nullptr);
            lane[k].position = point;
        }
    }
}

void SplineManager::ValidateLanes(Spline& spline)
{
    const s32 n = spline.nodeCount;
    const s32 i = spline.index;
    CollisionManager* collision = CollisionManager::GetInstance();
    const bool allLanes = spline.type == SPLINETYPE_CENTER_ROUTE || spline.type == SPLINETYPE_CUSTOM;
    for (s32 l = 0; l < kSplineLaneCount; ++l)
    {
        std::vector<LanePoint>& lane = spline.lanes[l];
        const bool filled = allLanes || l == kSplineCentreLane;
        // Whether floor lies under each point, asked once per point: a point
        // starts its own segment and ends the one before it.
        std::vector<bool> overFloor;
        if (filled && collision)
        {
            overFloor.resize(std::size_t(n));
            for (s32 k = 0; k < n; ++k)
            {
                PhysVec3 probe = lane[k].position;
                overFloor[std::size_t(k)] = collision->ProbeFloorColumn(&probe, false, nullptr);
            }
        }
        for (s32 k = 0; k < n; ++k)
        {
            // Without a collision manager nothing can be tested, so no lane becomes valid, and
            // overFloor, left empty in that case, is not read.
            bool blocked = !filled || !collision;
            if (!blocked)
            {
                const s32 nextNode = NextNode(i, k);
                const PhysVec3 here = lane[k].position;
                const PhysVec3 next = lane[nextNode].position;
                CollisionInfo info;
                if (!overFloor[std::size_t(k)] || !overFloor[std::size_t(nextNode)])
                {
                    blocked = true;
                }
                else if (collision->IntersectSegment(zorvex::core::line3df(here, next), &info, true))
                {
                    blocked = true;
                }
                else
                {
                    PhysVec3 along = next - here;
                    along.normalize();
                    // For a segment along +Z this points along +X. The two tests below then look
                    // for obstacles within 2.5 units on either side of the point.
                    const PhysVec3 side(along.Z, along.Y, -along.X); // turned by -90 degrees
                    blocked = collision->IntersectSegment(zorvex::core::line3df(here, here + side * 2.5f), &info,
                                                          true) ||
                              collision->IntersectSegment(zorvex::core::line3df(here, here - side * 2.5f), &info,
                                                          true);
                }
            }
            // The flag at k covers the point and the segment leading on from it. A blocked point
            // also spoils the segment arriving at it, so a block at node 7 leaves both 6 and 7
            // invalid; going upwards, entry 6 is already written and is not set back.
            lane[k].valid = !blocked;
            if (blocked && k > 0)
                lane[k - 1].valid = false;
        }
        RedrawLoadingScreen();
    }
}

// Gives each racing line node a list of the traffic nodes closest to it, as pairs of spline index
// and node index. A node may have several or none. Traffic nodes are available since loading, so
// the traffic splines need not be prepared first.
void SplineManager::LinkNodes(Spline& spline)
{
    if (spline.type != SPLINETYPE_CENTER_ROUTE)
        return;
    spline.nodeLinks.assign(std::size_t(spline.nodeCount), {});
    if (spline.nodeCount == 0)
        return;
    for (s32 t = 0; t < m_splineCount; ++t)
    {
        const Spline* traffic = m_splines[t];
        if (!traffic || traffic->type != SPLINETYPE_TRAFFIC)
            continue;
        for (s32 m = 0; m < traffic->nodeCount; ++m)
            spline.nodeLinks[std::size_t(FindNearestNode(spline.index, traffic->nodes[m]))].push_back({t, m});
    }
}

// ---- queries ----------------------------------------------------------------

s32 SplineManager::NextNode(s32 i, s32 node) const
{
    const s32 n = m_splines[i] ? m_splines[i]->nodeCount : 0;
    if (n == 0)
        return -1;
    return node + 1 >= n ? 0 : node + 1;
}

s32 SplineManager::PrevNode(s32 i, s32 node) const
{
    const s32 n = m_splines[i] ? m_splines[i]->nodeCount : 0;
    if (n == 0)
        return -1;
    return node <= 0 ? n - 1 : node - 1;
}

// Includes the closing segment from the last node to node 0. It is 0 until FillLanes has run.
f32 SplineManager::GetSplineLength(s32 i) const
{
    const Spline* s = m_splines[i];
    return s && !s->remainingLengths.empty() ? s->remainingLengths[0] : 0.0f;
}

f32 SplineManager::GetRaceDistance() const
{
    const Game* game = Game::GetInstance();
    if (!game || m_splineCount == 0)
        return 0.0f;
    return (f32)game->GetLapCount() * GetSplineLength(0);
}

// Adds the segments from node from up to node to, going forward and wrapping if needed. With five
// nodes, 3 to 1 adds segments 3, 4 and 0. Equal nodes give 0, not a full loop.
f32 SplineManager::SumSegmentLengths(s32 i, s32 from, s32 to) const
{
    const Spline* s = m_splines[i];
    if (!s || s->segmentLengths.empty() || from == to)
        return 0.0f;
    const s32 n = (s32)s->segmentLengths.size();
    f32 sum = 0.0f;
    if (from < to)
    {
        for (s32 k = from; k < to; ++k)
            sum += s->segmentLengths[k];
    }
    else
    {
        for (s32 k = from; k < n; ++k)
            sum += s->segmentLengths[k];
        for (s32 k = 0; k < to; ++k)
            sum += s->segmentLengths[k];
    }
    return sum;
}

// Keeps the segment's length but drops its height, so callers normalise it themselves;
// GetSegmentUnitDirection keeps the height and has length 1.
PhysVec3 SplineManager::GetSegmentDirection(s32 i, s32 node) const
{
    if (!Usable(i) || node < 0)
        return PhysVec3(0, 0, 0);
    PhysVec3 d = m_splines[i]->nodes[node] - m_splines[i]->nodes[PrevNode(i, node)];
    d.Y = 0.0f;
    return d;
}

PhysVec3 SplineManager::GetSegmentUnitDirection(s32 i, s32 node, bool backward) const
{
    if (!Usable(i) || node < 0)
        return PhysVec3(0, 0, 0);
    PhysVec3 d = m_splines[i]->nodes[node] - m_splines[i]->nodes[PrevNode(i, node)];
    d.normalize();
    return backward ? -d : d;
}

s32 SplineManager::FindNearestNode(s32 i, const PhysVec3& position) const
{
    if (!Usable(i))
        return -1;
    const Spline& s = *m_splines[i];
    s32 best = 0;
    f32 bestDistance = position.getDistanceFromSQ(s.nodes[0]);
    for (s32 k = 1; k < s.nodeCount; ++k)
    {
        const f32 d = position.getDistanceFromSQ(s.nodes[k]);
        if (d < bestDistance)
        {
            bestDistance = d;
            best = k;
        }
    }
    return best;
}

// Share of the way from the node to its neighbour, measured in the ground plane. It is
// deliberately not clamped: on a 10 unit segment, a position 12 units along gives 1.2 and one
// behind the node a negative value, which callers use to detect leaving a segment.
f32 SplineManager::GetSegmentParam(s32 i, s32 node, bool towardNext, const PhysVec3& position) const
{
    if (!Usable(i) || node < 0)
        return 0.0f;
    const PhysVec3& a = m_splines[i]->nodes[node];
    const PhysVec3& b = m_splines[i]->nodes[towardNext ? NextNode(i, node) : PrevNode(i, node)];
    const f32 dx = b.X - a.X, dz = b.Z - a.Z;
    const f32 lengthSq = dx * dx + dz * dz;
    if (lengthSq <= 0.0f)
        return 0.0f;
    return (dx * (position.X - a.X) + dz * (position.Z - a.Z)) / lengthSq;
}

bool SplineManager::IsInSegment(s32 i, s32 node, const PhysVec3& position) const
{
    if (!Usable(i) || node < 0)
        return false;
    const s32 prev = PrevNode(i, node);
    const f32 t = GetSegmentParam(i, prev, true, position);
    if (t >= 0.0f && t <= 1.0f)
        return true;
    // Outside a bend there is a wedge that is past the end of the previous segment yet before the
    // start of this one. It counts as part of this segment, so it is not left without an owner.
    return t < 0.0f && GetSegmentParam(i, PrevNode(i, prev), true, position) > 1.0f;
}

SegmentRef SplineManager::FindSegment(s32 i, const PhysVec3& position) const
{
    SegmentRef result;
    if (!Usable(i))
        return result;
    const Spline& s = *m_splines[i];
    f32 best = 0.0f;
    for (s32 k = 0; k < s.nodeCount; ++k)
    {
        if (!IsInSegment(i, k, position))
            continue;
        const f32 d = position.getDistanceFromSQ(s.nodes[k]);
        // Where several segments contain the position, the one whose end node is nearest wins.
        if (result.end < 0 || d < best)
        {
            best = d;
            result.end = k;
            result.start = PrevNode(i, k);
        }
    }
    if (result.end >= 0)
        return result;
    // No segment contains the position, so the nearest node is taken together with whichever of
    // its neighbours is closer.
    const s32 b = FindNearestNode(i, position);
    if (position.getDistanceFromSQ(s.nodes[NextNode(i, b)]) > position.getDistanceFromSQ(s.nodes[PrevNode(i, b)]))
    {
        result.end = b;
        result.start = PrevNode(i, b);
    }
    else
    {
        result.end = NextNode(i, b);
        result.start = b;
    }
    return result;
}

PhysVec3 SplineManager::ProjectOnSegment(s32 i, s32 node, const PhysVec3& position, f32 fraction) const
{
    if (!Usable(i) || node < 0)
        return PhysVec3(0, position.Y, 0);
    const s32 prev = PrevNode(i, node);
    const PhysVec3& p = m_splines[i]->nodes[prev];
    const PhysVec3& a = m_splines[i]->nodes[node];
    const PhysVec3 d(a.X - p.X, 0.0f, a.Z - p.Z);
    const f32 t = GetSegmentParam(i, prev, true, position);
    // The fraction moves the point further by a share of the segment, and neither it nor t is
    // clamped, so the result may lie beyond the ends. The height is that of the given position.
    PhysVec3 q = p + d * t + d * fraction;
    q.Y = position.Y;
    return q;
}

// Projects the position onto the segment ending at node, walks the distance along the spline
// (backwards if negative), then shifts sideways. On return node names the segment reached. A move
// as long as the whole loop or longer is not walked, nor is any move before the lengths are filled
// in.
PhysVec3 SplineManager::GetPointAtDistance(s32 i, s32& node, const PhysVec3& position, f32 distance,
                                           f32 lateral) const
{
    if (!Usable(i) || node < 0)
        return PhysVec3(0, position.Y, 0);
    const Spline& s = *m_splines[i];
    PhysVec3 start = position;
    PhysVec3 q = ProjectOnSegment(i, node, start, 0.0f);
    if (std::fabs(distance) > 0.001f && GetSplineLength(i) > std::fabs(distance))
    {
        // Each pass finishes one segment; a whole loop is longer than any
        // move that gets here, so the walk ends within two loops.
        for (s32 pass = 0; pass <= 2 * s.nodeCount; ++pass)
        {
            q = ProjectOnSegment(i, node, start, 0.0f);
            if (std::fabs(distance) <= 0.001f)
                break;
            const s32 prev = PrevNode(i, node);
            const f32 length = s.segmentLengths.empty() ? 0.0f : s.segmentLengths[prev];
            const bool forward = distance > 0.0f;
            // What is left of the segment in the direction of travel. A quarter of the way along a
            // 20 unit segment, 15 units remain forwards and 5 backwards. A move of 6 ends here,
            // while one of 18 goes on with 3 units in the next segment. A zero-length segment
            // leaves no room, so the division below is not reached.
            const f32 room = length * (forward ? GetSegmentParam(i, node, false, q) : GetSegmentParam(i, prev, true, q));
            if (std::fabs(distance) < room)
            {
                q = ProjectOnSegment(i, node, q, distance / length);
                break;
            }
            if (forward)
            {
                // The node becomes the new start with its height as well, since ProjectOnSegment
                // keeps the height it is given.
                start = s.nodes[node];
                node = NextNode(i, node);
                distance -= room;
            }
            else
            {
                start = s.nodes[prev];
                node = prev;
                distance += room;
            }
        }
    }
    if (lateral != 0.0f)
    {
        // Uses the segment reached by the walk, not the one it started on, so the shift is square
        // to the road at the new point.
        PhysVec3 d = GetSegmentDirection(i, node);
        d.normalize();
        const double x = -(double)d.Z, z = (double)d.X; // +90 degrees about the vertical
        q.X += (f32)(x * lateral);
        q.Z += (f32)(z * lateral);
    }
    return q;
}

f32 SplineManager::GetSignedDistance(s32 i, s32 node, const PhysVec3& position) const
{
    if (!Usable(i) || node < 0)
        return 0.0f;
    const PhysVec3& a = m_splines[i]->nodes[PrevNode(i, node)];
    const PhysVec3& b = m_splines[i]->nodes[node];
    const f32 dx = b.X - a.X, dz = b.Z - a.Z;
    const f32 lengthSq = dx * dx + dz * dz;
    f32 t = lengthSq > 0.0f ? (dx * (position.X - a.X) + dz * (position.Z - a.Z)) / lengthSq : 0.0f;
    // Clamped so that beyond either end the distance is measured to the end node. The sign then
    // tells the side: 3 units towards -X of a segment heading along +Z gives +3.
    t = std::clamp(t, 0.0f, 1.0f);
    const f32 distance = LengthXZ(PhysVec3(position.X - (a.X + dx * t), 0, position.Z - (a.Z + dz * t)));
    return dx * (position.Z - a.Z) - dz * (position.X - a.X) < 0.0f ? -distance : distance;
}

f32 SplineManager::GetDistanceToLastNode(s32 i, s32 node, const PhysVec3& position) const
{
    if (!Usable(i) || node < 0 || m_splines[i]->segmentLengths.empty())
        return 0.0f;
    const Spline& s = *m_splines[i];
    const s32 n = s.nodeCount;
    // Node 0 means the position is on the closing segment, so the whole spline still lies ahead.
    // Otherwise the rest of the current segment is added to the later ones: with five nodes 10
    // apart, halfway to node 2 gives 5 + 20 = 25.
    if (node == 0)
        return position.getDistanceFrom(s.nodes[0]) + SumSegmentLengths(i, 0, n - 1);
    const f32 part = s.segmentLengths[node - 1] * GetSegmentParam(i, node, false, position);
    if (node == n - 1)
        return part;
    return part + SumSegmentLengths(i, node, n - 1);
}

// Unlike GetDistanceToLastNode this counts the closing segment too. With lengths 10, 20, 30, a
// quarter of the way to node 2 gives 50 - 5 = 45.
f32 SplineManager::GetDistanceToLoopEnd(s32 i, s32 node, const PhysVec3& position) const
{
    if (!Usable(i) || node < 0 || m_splines[i]->segmentLengths.empty())
        return 0.0f;
    const Spline& s = *m_splines[i];
    const s32 k = PrevNode(i, node);
    return s.remainingLengths[k] - s.segmentLengths[k] * GetSegmentParam(i, k, true, position);
}

// Moves by one node at most, so it has to be called often enough that a car does not pass several
// nodes in between. In the wedge outside a bend, where y is above 1, the node is kept, in line
// with IsInSegment.
s32 SplineManager::UpdateNodeIndex(s32 i, s32 node, const PhysVec3& position) const
{
    if (!Usable(i) || node < 0)
        return -1;
    const s32 prev = PrevNode(i, node);
    const f32 x = GetSegmentParam(i, prev, true, position);
    const f32 y = GetSegmentParam(i, PrevNode(i, prev), true, position);
    if (x > 1.0f)
        return NextNode(i, node);
    if (x < 0.0f && y <= 1.0f)
        return prev;
    return node;
}

bool SplineManager::IsLaneClear(s32 i, s32 node, s32 lane, f32 speedKmh) const
{
    if (!Usable(i) || node < 0 || lane < 0 || lane >= kSplineLaneCount)
        return false;
    const std::vector<LanePoint>& points = m_splines[i]->lanes[lane];
    if (points.size() != std::size_t(m_splines[i]->nodeCount))
        return false;
    bool clear = points[PrevNode(i, node)].valid && points[node].valid;
    // The look-ahead grows with speed, 20 units at 100 km/h; a speed of -1 asks for a fixed 20
    // units.
    const f32 lookAhead = speedKmh == -1.0f ? 20.0f : 0.2f * speedKmh;
    s32 reached = node;
    // Called only for the node it leaves in reached; the point itself is not needed. From node 4
    // with segments of 8 units, 20 units end at node 7, and the loop below tests 5, 6 and 7.
    GetPointAtDistance(i, reached, m_splines[i]->nodes[node], lookAhead, kLaneOffsets[lane]);
    s32 k = node;
    while (clear)
    {
        k = NextNode(i, k);
        clear = points[k].valid;
        if (k == reached)
            break;
    }
    return clear;
}

// Appends in index order without clearing the list, so several types can be collected into one.
void SplineManager::CollectSplinesOfType(s32 type, std::vector<s32>& list) const
{
    for (s32 i = 0; i < m_splineCount; ++i)
        if (m_splines[i] && m_splines[i]->type == type)
            list.push_back(i);
}

void SplineManager::DrawDebug(int allLanes)
{
    auto drawLine = GetPhysHooks().drawLine;
    if (!drawLine)
        return;
    const PhysVec3 lift(0, 0.5f, 0);
    for (s32 i = 0; i < m_splineCount; ++i)
    {
        const Spline* s = m_splines[i];
        if (!s || s->nodeCount == 0)
            continue;
        const bool racing = s->type == SPLINETYPE_CENTER_ROUTE;
        if (!racing && !(s->type == SPLINETYPE_TRAFFIC && m_drawTrafficDebug) &&
            !(s->type == SPLINETYPE_CUSTOM && m_drawCustomDebug))
            continue;
        for (s32 l = 0; l < kSplineLaneCount; ++l)
        {
            // The allLanes argument affects only the racing line; the other splines show their
            // centre lane alone.
            if (!(racing && allLanes) && l != kSplineCentreLane)
                continue;
            const std::vector<LanePoint>& lane = s->lanes[l];
            if (lane.size() != std::size_t(s->nodeCount))
                continue;
            for (s32 k = 0; k < s->nodeCount; ++k)
            {
                const LanePoint& a = lane[k];
                const LanePoint& b = lane[NextNode(i, k)];
                // Green marks a valid lane point and red an invalid one, coloured by the point the
                // line starts from.
                drawLine(a.position + lift, b.position + lift, a.valid ? 0xff00ff00u : 0xffff0000u);
            }
        }
    }
}
