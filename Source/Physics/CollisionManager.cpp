/*
 * Builds the track's wall and floor collision from scene nodes and answers line, box and ray
 * queries against it. Load runs one step per call and puts each main layer first in its zone list,
 * with the extra zones after it. A zone pairs a triangle selector, which the Query functions read,
 * with an optional PhysWorld body, which the ray casts of the ground probes use; SetZoneEnabled
 * and ResetZones change both together. SetZoneEnabled also records a rewind event, from which
 * OnRewindStep restores the zone's flag. Queries share the member buffers, so a result held there
 * lasts only until the next query that fills the same buffer.
 */
#include "Physics/CollisionManager.h"

#include "Physics/Collisions/PhysEntity.h"
#include "Physics/Collisions/PhysMeshAdapter.h"
#include "Physics/Collisions/PhysSceneNodeAdapter.h"
#include "Physics/Collisions/PhysTriangleMesh.h"
#include "Physics/Collisions/PhysWorld.h"
#include "Physics/MeshBufferTriangleSelector.h"
#include "Physics/QuadTreeTriangleSelector.h"
#include "zorvex/collada/CColladaSceneNode.h"
#include "zorvex/core/log.h"
#include "zorvex/scene/CMeshSceneNode.h"
#include "zorvex/scene/ISceneNode.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <type_traits>

using zorvex::core::line3d;
using zorvex::core::triangle3d;
using zorvex::scene::ISceneNode;

namespace {

// A null text counts as no match, so the name of an unnamed node can be passed in directly.
bool Contains(const char* text, const char* part)
{
    return text && std::strstr(text, part) != nullptr;
}

bool EqualIgnoringCase(const std::string& a, const char* b)
{
    // Comparing the lengths first makes this a whole-name match ("wall_1" does not match
    // "wall_10") and keeps the index inside both strings.
    const std::size_t length = std::strlen(b);
    if (a.size() != length)
        return false;
    // The casts matter: tolower is undefined for a negative char value other than EOF.
    for (std::size_t i = 0; i < length; ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i]))
            return false;
    return true;
}

// The absolute transformation of a node, or of its parent when it has one.
PhysMat4 OwnerTransform(ISceneNode* node)
{
    if (!node)
        return physmath::Identity();
    if (ISceneNode* parent = node->getParent())
        return parent->getAbsoluteTransformation();
    return node->getAbsoluteTransformation();
}

// The engine node behind a body's scene node, when it has one.
ISceneNode* BodyNode(const PhysEntity* body)
{
    // Gives null for a body with no user data or with another kind of scene node behind it. Both
    // users cope: ApplyZoneToBody tests the result and OwnerTransform turns null into the
    // identity.
    auto* adapter = dynamic_cast<PhysSceneNodeAdapter*>(static_cast<IPhysSceneNode*>(body->GetUserData()));
    return adapter ? adapter->GetNode() : nullptr;
}

// The node holding a layer's mesh: its first "mesh" node, else "daem".
ISceneNode* FindMeshNode(ISceneNode* layer)
{
    if (!layer)
        return nullptr;
    if (ISceneNode* node = layer->getSceneNodeFromType(zorvex::scene::ESNT_MESH))
        return node;
    return layer->getSceneNodeFromType(zorvex::collada::ESNT_COLLADA_MESH);
}

boost::intrusive_ptr<zorvex::scene::IMesh> MeshOf(ISceneNode* meshNode)
{
    // A null node passes through the cast as null, so the result of FindMeshNode can be handed on
    // unchecked; a missing node ends as a null mesh.
    auto* node = dynamic_cast<zorvex::scene::IMeshSceneNode*>(meshNode);
    return node ? node->getMesh() : nullptr;
}

// Unit normal (C - A) x (B - A).
PhysVec3 UnitNormal(const triangle3d<f32>& t)
{
    // The operand order fixes which side counts as the front, and IntersectSegment depends on it.
    // With A = (0,0,0), B = (1,0,0) and C = (0,0,1) the normal is (0,1,0), pointing up.
    PhysVec3 n = (t.pointC - t.pointA).crossProduct(t.pointB - t.pointA);
    return n.normalize();
}

// A rotation is usable when its rows are about unit length and the third
// is the cross product of the first two.
bool IsValidRotation(const PhysMat4& m)
{
    // Elements are stored four to a row, so the rows of the 3x3 part start at 0, 4 and 8.
    const PhysVec3 r0(m[0], m[1], m[2]), r1(m[4], m[5], m[6]), r2(m[8], m[9], m[10]);
    for (const PhysVec3& r : {r0, r1, r2})
        if (std::fabs(r.getLength() - 1.0f) > 0.1f)
            return false;
    // This test is much tighter than the length test and also rejects mirrored axes. A uniform
    // scale of 1.05 passes the lengths, but its cross product is 1.1025 long against a third row
    // of 1.05. Rows X, Y and -Z have unit length, yet their cross product is +Z.
    const PhysVec3 c = r0.crossProduct(r1);
    return std::fabs(c.X - r2.X) <= 0.00005f && std::fabs(c.Y - r2.Y) <= 0.00005f && std::fabs(c.Z - r2.Z) <= 0.00005f;
}

} // namespace

// Holds a reference on the root until destruction, creates the physics world that the loading
// steps fill, and registers for rewind so that zone switches can be undone. A null root is
// accepted and leads to empty main layers.
CollisionManager::CollisionManager(ISceneNode* collisionRoot)
    : m_collisionRoot(collisionRoot), m_lowestHeight(0.0f), m_highestHeight(0.0f), m_lowDetail(nullptr),
      m_loadStep(0)
{
    if (m_collisionRoot)
        m_collisionRoot->grab();
    PhysWorld::CreateInstance();
    m_kind = kEventReplay;
    Register();
    s_instance = this;
}

CollisionManager::~CollisionManager()
{
    // The world goes first, while the adapters its bodies were given are still alive: m_meshes and
    // m_nodes are members and are destroyed only after this body has run.
    PhysWorld::DestroyInstance();
    // At shutdown the history may already be gone: its events went with it.
    if (RewindManager::Peek())
        Unregister(false);
    for (FloorZone& zone : m_floorZones)
        if (zone.selector)
            zone.selector->drop();
    for (WallZone& zone : m_wallZones)
        if (zone.selector)
            zone.selector->drop();
    if (m_lowDetail)
        m_lowDetail->drop();
    // Gives back the references that LoadZones took on each zone node.
    for (ISceneNode* node : m_zoneNodes)
        node->drop();
    if (m_collisionRoot)
        m_collisionRoot->drop();
    // A manager created later may have taken over the instance pointer, so it is cleared only when
    // it still points here.
    if (s_instance == this)
        s_instance = nullptr;
}

// ---- loading ----------------------------------------------------------------

PhysMeshAdapter* CollisionManager::AdaptMesh(ISceneNode* meshNode)
{
    boost::intrusive_ptr<zorvex::scene::IMesh> mesh = MeshOf(meshNode);
    if (!mesh)
        return nullptr;
    // The adapter is owned by m_meshes and handed out as a plain pointer. Because each one is held
    // through a unique_ptr, growth of the vector does not move it, and the pointer stays valid as
    // long as its entry.
    m_meshes.push_back(std::make_unique<PhysMeshAdapter>(mesh));
    return m_meshes.back().get();
}

PhysSceneNodeAdapter* CollisionManager::AdaptNode(ISceneNode* node)
{
    m_nodes.push_back(std::make_unique<PhysSceneNodeAdapter>(node));
    return m_nodes.back().get();
}

void CollisionManager::WidenHeightRange(ISceneNode* meshNode, f32 margin)
{
    // The range starts at 0 to 0 and only grows, so it always includes height 0. A floor spanning
    // 3 to 12 with a margin of 0.5 leaves the lowest at 0 and raises the highest to 12.5.
    // ProbeFloor clamps its segment to this range and ProbeFloorColumn spans it whole.
    const PhysBox& box = meshNode->getBoundingBox();
    m_lowestHeight = std::min(m_lowestHeight, box.MinEdge.Y - margin);
    m_highestHeight = std::max(m_highestHeight, box.MaxEdge.Y + margin);
}

// Loads one main layer as a zone. An entry is pushed even when the mesh is missing, so that the
// main layer keeps index 0, which ResetZones and ProbeFloorSegment treat apart from the zones
// after it. The body is set through the world's own wall or floor slot, not through
// AddCollisionBody, so the zone's bodyIndex is left at its default.
template <class Zone>
void CollisionManager::LoadMainLayer(const char* name, std::vector<Zone>& zones)
{
    constexpr bool wall = std::is_same_v<Zone, WallZone>;
    Zone zone;
    zone.enabled = true;
    ISceneNode* layer = m_collisionRoot ? m_collisionRoot->getSceneNodeFromName(name) : nullptr;
    ISceneNode* meshNode = FindMeshNode(layer);
    PhysMeshAdapter* mesh = AdaptMesh(meshNode);
    if (!mesh)
    {
        zorvex::core::logf(zorvex::ELL_WARNING, "Track collision has no \"%s\" mesh: that layer stays empty", name);
        zones.push_back(zone);
        return;
    }
    if constexpr (wall)
    {
        zone.selector = new QuadTreeTriangleSelector(mesh->GetMesh(), m_collisionRoot, 5);
    }
    else
    {
        // Only floors widen the range, because only the floor height probes use it.
        WidenHeightRange(meshNode, 0.5f);
        zone.selector = new MeshBufferTriangleSelector(mesh->GetMesh().get(), m_collisionRoot, 2);
    }
    // The name is copied into the zone before the layer is removed below, since removal can free
    // the node. The selector and the adapted node refer to the collision root instead of the layer
    // for the same reason.
    zone.name = layer->getName() ? layer->getName() : "";
    zones.push_back(zone);
    if (PhysWorld* world = PhysWorld::GetInstance())
    {
        if constexpr (wall)
            world->SetWallCollision(mesh, AdaptNode(m_collisionRoot));
        else
            world->SetFloorCollision(mesh, AdaptNode(m_collisionRoot));
    }
    layer->setVisible(false);
    layer->remove();
}

// Call it repeatedly until it returns true: the first six calls return false and the seventh
// finishes. The order matters, because the pose steps work on the layer loaded just before them,
// and the extra zones must come after both main layers to get indices from 1 up.
bool CollisionManager::Load(ISceneNode* sceneRoot)
{
    PhysWorld* world = PhysWorld::GetInstance();
    switch (m_loadStep++)
    {
    case 0:
        LoadMainLayer("Collision_Floor", m_floorZones);
        return false;
    case 1:
        if (world)
            world->ResetFloorPose();
        return false;
    case 2:
        if (world)
            world->UpdateFloorTransform();
        return false;
    case 3:
        LoadMainLayer("Collision_Wall", m_wallZones);
        return false;
    case 4:
        if (world)
            world->ResetWallPose();
        return false;
    case 5:
        if (world)
            world->UpdateWallTransform();
        return false;
    case 6:
    {
        if (m_collisionRoot)
        {
            LoadWallZones(m_collisionRoot);
            LoadFloorZones(m_collisionRoot);
        }
        // The view-blocking mesh comes from the visible scene, not from the collision root. It
        // gets a selector without an owner node and no body, so ray casts do not see it;
        // HitsLowLod is what reads it.
        ISceneNode* layer = sceneRoot ? sceneRoot->getSceneNodeFromName("LOD_low") : nullptr;
        boost::intrusive_ptr<zorvex::scene::IMesh> mesh = MeshOf(FindMeshNode(layer));
        if (mesh)
            m_lowDetail = new QuadTreeTriangleSelector(mesh, nullptr, 5);
        else
            zorvex::core::logText("Track scene has no \"LOD_low\" mesh: nothing blocks the view",
                                  zorvex::ELL_WARNING);
        return true;
    }
    default:
        // The switch has already advanced the counter, so it is set back to 7 here. Further calls
        // keep returning true and load nothing again.
        m_loadStep = 7;
        return true;
    }
}

// Turns the direct children of a node whose names contain the wall or floor prefix into zones;
// deeper nodes are not searched. A child without a usable mesh still becomes a zone, with no
// selector, and the queries pass over it.
template <class Zone>
void CollisionManager::LoadZones(ISceneNode* parent, std::vector<Zone>& zones)
{
    constexpr bool wall = std::is_same_v<Zone, WallZone>;
    const std::vector<ISceneNode*> children(parent->getChildren().begin(), parent->getChildren().end());
    for (ISceneNode* child : children)
    {
        const char* name = child->getName();
        if (!Contains(name, wall ? "CollisionWall_" : "CollisionFloor_"))
            continue;
        // The reference keeps the node alive for the selector that uses it as owner; the
        // destructor drops it.
        child->grab();
        m_zoneNodes.push_back(child);
        child->setVisible(false);
        ISceneNode* meshNode = FindMeshNode(child);
        PhysMeshAdapter* mesh = AdaptMesh(meshNode);
        Zone zone;
        zone.name = name;
        if (mesh)
        {
            if constexpr (wall)
                zone.selector = new QuadTreeTriangleSelector(mesh->GetMesh(), child, 4);
            else
                zone.selector = new MeshBufferTriangleSelector(mesh->GetMesh().get(), child, 2);
            if (PhysWorld* world = PhysWorld::GetInstance())
                zone.bodyIndex =
                    world->AddCollisionBody(mesh, AdaptNode(child), wall ? PHYS_ENTITY_WALL : PHYS_ENTITY_FLOOR);
        }
        // The zone must be in the list before SetZoneEnabled runs, because that looks zones up by
        // name. Its index is also what the recorded event stores, so the order of the list must
        // not change afterwards.
        zones.push_back(zone);
        // Shortcuts are open floors from the start; a wall needs "enabled_".
        if (Contains(name, "enabled_") || (!wall && Contains(name, "shortcut")))
            SetZoneEnabled(wall, name, true);
        if (!wall && meshNode)
            WidenHeightRange(meshNode, 50.0f);
    }
}

void CollisionManager::LoadFloorZones(ISceneNode* parent)
{
    LoadZones(parent, m_floorZones);
}

void CollisionManager::LoadWallZones(ISceneNode* parent)
{
    LoadZones(parent, m_wallZones);
}

// Searches the whole tree below the node. Once a matching node is found its direct children are
// loaded as zones and the search goes no deeper there; a null node does nothing.
void CollisionManager::LoadDummyCollision(ISceneNode* node)
{
    if (!node)
        return;
    std::vector<ISceneNode*> children(node->getChildren().begin(), node->getChildren().end());
    for (ISceneNode* child : children)
    {
        if (Contains(child->getName(), "dummy_collision"))
        {
            LoadWallZones(child);
            LoadFloorZones(child);
        }
        else
        {
            LoadDummyCollision(child);
        }
    }
}

// ---- zones ------------------------------------------------------------------

void CollisionManager::ApplyZoneToBody(s32 bodyIndex, bool enabled)
{
    // A negative index means a zone without a body, so only its flag counts.
    PhysWorld* world = PhysWorld::GetInstance();
    if (bodyIndex < 0 || !world)
        return;
    PhysEntity* body = world->GetBody(bodyIndex);
    if (!body)
        return;
    // The body takes its pose from the parent of its node when there is one, the same choice
    // OwnerTransform makes.
    if (ISceneNode* node = BodyNode(body))
    {
        if (node->getParent())
            node = node->getParent();
        const PhysMat4& absolute = node->getAbsoluteTransformation();
        PhysMat4 rotation = physmath::Identity();
        // Copies the 3x3 part only; the translation is passed separately as the position.
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                rotation[4 * row + column] = absolute[4 * row + column];
        // A scaled or mirrored node fails the test. Its body then stands unrotated, still at the
        // node's position.
        if (!IsValidRotation(rotation))
            rotation = physmath::Identity();
        body->SetPositionAndRotation(node->getAbsolutePosition(), rotation);
    }
    // The flag means inactive, so enabling clears it. The cast brings the complement, which is
    // computed as an int, back to the 16 bits of the flags.
    if (enabled)
        body->m_flags &= u16(~PHYS_ENTITY_INACTIVE);
    else
        body->m_flags |= PHYS_ENTITY_INACTIVE;
}

// Switches every zone whose whole name matches, ignoring case, so zones sharing a name change
// together. An unknown or null name changes nothing.
void CollisionManager::SetZoneEnabled(bool wall, const char* name, bool enabled)
{
    if (!name)
        return;
    const int count = wall ? (int)m_wallZones.size() : (int)m_floorZones.size();
    for (int i = count - 1; i >= 0; --i)
    {
        const std::string& zoneName = wall ? m_wallZones[i].name : m_floorZones[i].name;
        if (!EqualIgnoringCase(zoneName, name))
            continue;
        bool& state = wall ? m_wallZones[i].enabled : m_floorZones[i].enabled;
        // The event is filled before the flag changes, because word 3 needs the old state; word 4
        // holds the new one and word 2 the index. OnRewindStep reads the same layout, so the two
        // must change together. An event is recorded even when the state stays the same.
        RewindEvent event;
        event.Code() = wall ? kWallZoneEvent : kFloorZoneEvent;
        event.words[2] = i;
        event.words[3] = state ? 1 : 0;
        event.words[4] = enabled ? 1 : 0;
        event.EntityId() = GetRewindId();
        RewindManager::GetInstance()->RecordEvent(&event, m_kind);
        state = enabled;
        ApplyZoneToBody(wall ? m_wallZones[i].bodyIndex : m_floorZones[i].bodyIndex, enabled);
    }
}

void CollisionManager::SetFloorZoneEnabled(const char* name, bool enabled)
{
    SetZoneEnabled(false, name, enabled);
}

void CollisionManager::SetWallZoneEnabled(const char* name, bool enabled)
{
    SetZoneEnabled(true, name, enabled);
}

// With `force` every zone takes `enabled`; without it that argument is ignored and the name
// decides. The loop stops at index 1, so the main layers keep their state. No rewind events are
// recorded for these changes.
void CollisionManager::ResetZones(bool enabled, bool force)
{
    const auto reset = [&](auto& zones) {
        for (int i = (int)zones.size() - 1; i >= 1; --i)
        {
            auto& zone = zones[i];
            zone.enabled = force ? enabled : zone.name.find("enabled_") != std::string::npos;
            ApplyZoneToBody(zone.bodyIndex, zone.enabled);
        }
    };
    reset(m_wallZones);
    reset(m_floorZones);
}

void CollisionManager::OnRewindStep(const RewindEventList* events, int step)
{
    if (!events || step == 0)
        return;
    for (const RewindEvent* event : *events)
    {
        if (!event)
            continue;
        const s32 code = event->words[1];
        const s32 index = event->words[2];
        // A positive step goes back and takes the old state, a negative one goes forward and takes
        // the new. For a zone that was switched on, with words 3 and 4 being 0 and 1, step 1 turns
        // it off and step -1 turns it on.
        const bool state = (step > 0 ? event->words[3] : event->words[4]) != 0;
        // An index beyond the current list is ignored, so an event that does not fit the loaded
        // zones changes nothing.
        if (code == kWallZoneEvent && index >= 0 && index < (s32)m_wallZones.size())
            m_wallZones[index].enabled = state;
        else if (code == kFloorZoneEvent && index >= 0 && index < (s32)m_floorZones.size())
            m_floorZones[index].enabled = state;
    }
}

// ---- queries ----------------------------------------------------------------

s32 CollisionManager::QueryFloorLine(FloorTriangleRecord* out, int capacity, int* count, const line3d<f32>& line)
{
    *count = 0;
    // Zones are asked from last to first and the first with triangles wins, so an enabled extra
    // zone takes precedence over the main layer at index 0. The output therefore holds triangles
    // of one zone only, the one whose index is returned; -1 means none.
    for (int i = (int)m_floorZones.size() - 1; i >= 0; --i)
    {
        const FloorZone& zone = m_floorZones[i];
        if (!zone.enabled || !zone.selector)
            continue;
        s32 found = 0;
        zone.selector->getTrianglesOnLine(out, capacity, found, line, nullptr);
        if (found > 0)
        {
            *count = found;
            return i;
        }
    }
    return -1;
}

void CollisionManager::QueryFloorBox(FloorTriangleRecord* out, int capacity, int* count, const PhysBox& box)
{
    *count = 0;
    // Unlike the line query, this gathers from all enabled zones. Each zone appends behind the
    // previous ones with the room that is left: with a capacity of 100 and 30 found so far, the
    // next writes from entry 30 and gets room for 70.
    for (int i = (int)m_floorZones.size() - 1; i >= 0 && *count < capacity; --i)
    {
        const FloorZone& zone = m_floorZones[i];
        if (!zone.enabled || !zone.selector)
            continue;
        s32 found = 0;
        zone.selector->getTrianglesInBox(out + *count, capacity - *count, found, box, nullptr);
        *count += found;
    }
}

// Collects walls in two stages: `ask` puts triangle indices into m_indexScratch and sets the
// transform, then the selector turns those indices into triangles behind the ones already
// gathered. Extra zones come first; once the output is full the remaining zones, the main layer
// last, are not asked.
template <class AskIndices>
void CollisionManager::GatherWalls(triangle3d<f32>* out, int capacity, int* count, const AskIndices& ask)
{
    *count = 0;
    for (int i = (int)m_wallZones.size() - 1; i >= 0 && *count < capacity; --i)
    {
        const WallZone& zone = m_wallZones[i];
        if (!zone.enabled || !zone.selector)
            continue;
        s32 found = 0;
        PhysMat4 transform;
        // The indices go through the scratch list, so one request is held to kBufferSize however
        // large the caller's buffer is.
        ask(*zone.selector, std::min(capacity - *count, kBufferSize), found, transform);
        if (found > 0)
            *count += zone.selector->getTrianglesByIndex(m_indexScratch, found, out + *count, transform);
    }
}

void CollisionManager::QueryWallLine(triangle3d<f32>* out, int capacity, int* count, const line3d<f32>& line)
{
    // The callback must write to m_indexScratch, since that is where GatherWalls reads the indices
    // back.
    GatherWalls(out, capacity, count, [&](QuadTreeTriangleSelector& selector, s32 room, s32& found, PhysMat4& transform) {
        selector.getTriangleIndicesOnLine(m_indexScratch, room, found, line, transform, nullptr);
    });
}

void CollisionManager::QueryWallBox(triangle3d<f32>* out, int capacity, int* count, const PhysBox& box)
{
    GatherWalls(out, capacity, count, [&](QuadTreeTriangleSelector& selector, s32 room, s32& found, PhysMat4& transform) {
        selector.getTriangleIndicesInBox(m_indexScratch, room, found, box, transform, nullptr);
    });
}

bool CollisionManager::ProbeFloorSegment(const line3d<f32>& line, PhysVec3* pos, bool wantHeight,
                                         FloorTriangleRecord* triangle, PhysMat4* transform, bool highest)
{
    // The result tells whether a zone reported triangles on the line, which is separate from
    // whether the height search below found a crossing. Without `wantHeight` neither `pos` nor
    // `triangle` is written.
    int count = 0;
    const s32 zone = QueryFloorLine(m_floorBuffer, kBufferSize, &count, line);
    // The transform is written only for zones after the main layer. For index 0 or no hit the
    // caller's matrix stays as it was, so it must be set beforehand.
    if (transform && zone > 0 && count > 0)
    {
        const MeshBufferTriangleSelector* selector = m_floorZones[zone].selector;
        *transform = OwnerTransform(selector->GetOwner());
    }
    if (wantHeight && count > 0)
    {
        // The search starts from the far end for its direction, whichever
        // way round the segment is given.
        const f32 lower = std::min(line.start.Y, line.end.Y);
        const f32 upper = std::max(line.start.Y, line.end.Y);
        // For the highest floor the search starts at the lower end and climbs. On a segment from
        // 10 down to -5 with crossings at 2 and 7, best goes from -5 to 2 to 7. If no triangle is
        // crossed, pos->Y receives the starting end and `triangle` is left alone.
        f32 best = highest ? lower : upper;
        const FloorTriangleRecord* taken = nullptr;
        for (int i = 0; i < count; ++i)
        {
            PhysVec3 p;
            if (!m_floorBuffer[i].triangle.getIntersectionWithLimitedLine(line, p))
                continue;
            if (highest ? p.Y > best : p.Y < best)
            {
                best = p.Y;
                taken = &m_floorBuffer[i];
            }
        }
        if (taken && triangle)
            *triangle = *taken;
        pos->Y = best;
    }
    return count > 0;
}

bool CollisionManager::ProbeFloor(PhysVec3* pos, f32 up, f32 down, bool wantHeight, FloorTriangleRecord* triangle,
                                  PhysMat4* transform, bool highest)
{
    // Clamping shortens the segment to where floors can be. At height 10 with up 5, down 100 and a
    // range of -2 to 12, it runs from 12 to -2 instead of from 15 to -90.
    const f32 top = std::min(pos->Y + up, m_highestHeight);
    const f32 bottom = std::max(pos->Y - down, m_lowestHeight);
    const line3d<f32> line(pos->X, top, pos->Z, pos->X, bottom, pos->Z);
    return ProbeFloorSegment(line, pos, wantHeight, triangle, transform, highest);
}

bool CollisionManager::ProbeFloorColumn(PhysVec3* pos, bool wantHeight, PhysMat4* transform)
{
    // The height in `pos` is not used for the search, only overwritten when `wantHeight` is set.
    // With several floors above each other the highest one is taken.
    const line3d<f32> line(pos->X, m_highestHeight, pos->Z, pos->X, m_lowestHeight, pos->Z);
    return ProbeFloorSegment(line, pos, wantHeight, nullptr, transform, true);
}

// Reports the first accepted triangle in buffer order, which need not be the one nearest to the
// start. On false, `info` is untouched; on true, its speed is still left for the caller.
bool CollisionManager::IntersectSegment(const line3d<f32>& line, CollisionInfo* info, bool ignoreFacing)
{
    int count = 0;
    QueryWallLine(m_wallBuffer, kBufferSize, &count, line);
    for (int i = 0; i < count; ++i)
    {
        PhysVec3 p;
        if (!m_wallBuffer[i].getIntersectionWithLimitedLine(line, p))
            continue;
        const PhysVec3 n = UnitNormal(m_wallBuffer[i]);
        // A positive product means the segment runs along the normal and so meets the wall from
        // behind; such hits are skipped unless `ignoreFacing` is set.
        if (!ignoreFacing && n.dotProduct(p - line.start) > 0.0f)
            continue;
        info->point = p;
        info->normal = n;
        // The push carries the end of the segment back to the wall's plane. With the normal
        // (-1,0,0), a crossing at x = 3 and the end at x = 5, the product is 2 and the push is
        // (-2,0,0).
        info->push = n * n.dotProduct(p - line.end);
        info->push.Y = 0.0f;
        return true;
    }
    return false;
}

bool CollisionManager::HitsLowLod(const PhysVec3& a, const PhysVec3& b)
{
    if (!m_lowDetail)
        return false;
    s32 count = 0;
    // One triangle is enough for a yes, hence the capacity of 1. It is written to m_wallBuffer, so
    // an earlier wall result there is overwritten.
    m_lowDetail->getTriangles(m_wallBuffer, 1, count, line3d<f32>(a, b), nullptr);
    return count > 0;
}

// ---- ground probes ----------------------------------------------------------

bool CollisionManager::ProbeGroundCorners(OrientedBox* box, PhysMat4* transform, bool writeHeights, bool longProbe)
{
    box->Update();
    // Each ray starts `up` above its corner and ends `down` below it: 105 long for the short
    // probe, 2000 for the long one.
    const f32 up = longProbe ? 1000.0f : 5.0f;
    const f32 down = longProbe ? 1000.0f : 100.0f;
    PhysWorld* world = PhysWorld::GetInstance();

    PhysVec3 probe[4];
    bool hit[4] = {false, false, false, false};
    for (int i = 0; i < 4; ++i)
    {
        const PhysVec3 corner = box->GetCorner(i);
        PhysRayHit result;
        result.Reset();
        hit[i] = world && world->RayCast(corner + PhysVec3(0, up, 0), PhysVec3(0, -1, 0), up + down, result,
                                         PHYS_ENTITY_FLOOR);
        // A miss provisionally takes the far end of the ray, and the pairing step below may
        // replace its height.
        probe[i] = hit[i] ? result.point : corner - PhysVec3(0, down, 0);
        if (hit[i] && result.triangle)
        {
            const MeshTriangle& t = *result.triangle;
            box->SetCornerSurface(i, t.material,
                                  zorvex::video::SColorf(t.colour[0] / 255.0f, t.colour[1] / 255.0f,
                                                         t.colour[2] / 255.0f, t.colour[3] / 255.0f),
                                  t.tag);
        }
        else
        {
            box->SetCornerSurface(i, 0, zorvex::video::SColorf(0, 0, 0, 1), 0);
        }
        // Each qualifying corner overwrites the matrix, so the last one hit decides. Hits on
        // bodies flagged as geometry leave it unchanged.
        if (transform && hit[i] && result.entity && !(result.entity->m_flags & PHYS_ENTITY_GEOMETRY))
            *transform = OwnerTransform(BodyNode(result.entity));
    }

    // A corner without ground takes the height of its partner.
    for (int pair = 0; pair < 4; pair += 2)
    {
        // The pairs are corners 0 and 1, and 2 and 3. With ground at 3 under corner 0 and none
        // under corner 1, both get 3. When both miss they keep the ray's end: a corner at height 2
        // gives -98 in the short probe.
        if (hit[pair] && !hit[pair + 1])
            probe[pair + 1].Y = probe[pair].Y;
        else if (!hit[pair] && hit[pair + 1])
            probe[pair].Y = probe[pair + 1].Y;
    }

    // A long probe writes the heights whatever `writeHeights` says. They are written even when no
    // corner found ground, so the return value tells whether they mean anything.
    if (writeHeights || longProbe)
        for (int i = 0; i < 4; ++i)
            box->SetCornerHeight(i, probe[i].Y);
    return hit[0] || hit[1] || hit[2] || hit[3];
}

// The ray starts 1000 above the position and so reaches 9000 below it. The answer is 0 when there
// is no ground or no world, which a caller cannot tell from a floor at height 0.
f32 CollisionManager::GetGroundHeight(const PhysVec3& pos)
{
    PhysWorld* world = PhysWorld::GetInstance();
    PhysRayHit hit;
    hit.Reset();
    if (world && world->RayCast(pos + PhysVec3(0, 1000, 0), PhysVec3(0, -1, 0), 10000.0f, hit, PHYS_ENTITY_FLOOR))
        return hit.point.Y;
    return 0.0f;
}
