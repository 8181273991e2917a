#pragma once
// CollisionManager: the game's front door to track collision while a track
// is loaded. It owns the physics world's lifetime, loads the track's floor,
// wall and low-detail meshes step by step, keeps the switchable floor and
// wall zones (shortcuts among them; recorded for the race rewind) and answers
// the height, wall and ground queries of cars, cameras, AI drivers, splines
// and level objects, and the car-versus-wall push-out.
//
// Triangle conventions of every wall and floor test: for points A, B, C in
// the order a selector delivers them the normal is (C - A) x (B - A); a
// triangle faces a direction d when normal . d <= 0.
#include "Physics/CollisionInfo.h"
#include "Physics/OrientedBox.h"
#include "Physics/SurfaceTriangle.h"
#include "objects/BucketGrid.h"
#include "world/RewindManager.h"

#include <memory>
#include <string>
#include <vector>

namespace zorvex::scene {
class ISceneNode;
}
class CarPhysics;
class MeshBufferTriangleSelector;
class PhysMeshAdapter;
class PhysSceneNodeAdapter;
class QuadTreeTriangleSelector;

// The floor query record.
using FloorTriangleRecord = SurfaceTriangle;

// One axis of the swept separating-axis test: [lo, hi] is fixed, [c, d] the
// other interval now and [e, f] one step earlier. 0 when apart; otherwise the
// signed push out (its sign tells which side the other interval came from,
// 0.08 of margin included) and `depth` the overlap.
f32 SweptIntervalOverlap(f32 lo, f32 hi, f32 c, f32 d, f32 e, f32 f, f32* depth);

class CollisionManager : public RewindEntity
{
public:
    static constexpr int kBufferSize = 500;
    static constexpr s32 kFloorZoneEvent = 0x5e902f4c;
    static constexpr s32 kWallZoneEvent = 0x5e902f4d;

    struct FloorZone
    {
        MeshBufferTriangleSelector* selector = nullptr; // owned reference; null for a missing layer
        s32 bodyIndex = -1;                             // -1: the main floor (the world's floor slot)
        std::string name;
        bool enabled = false;
    };
    struct WallZone
    {
        QuadTreeTriangleSelector* selector = nullptr;
        s32 bodyIndex = -1;
        std::string name;
        bool enabled = false;
    };

    // Creates the physics world (unless one exists) and registers for the
    // rewind. The manager holds a reference to the collision scene's root.
    explicit CollisionManager(zorvex::scene::ISceneNode* collisionRoot);
    // Destroys the physics world and drops the zones, their events and the
    // root.
    ~CollisionManager() override;
    CollisionManager(const CollisionManager&) = delete;
    CollisionManager& operator=(const CollisionManager&) = delete;

    // The manager of the loaded track, or null.
    static CollisionManager* GetInstance() { return s_instance; }

    // One load step per call (floor, its tree in two halves, walls alike,
    // then the zones and the low-detail scenery of `sceneRoot`); true after
    // the seventh.
    bool Load(zorvex::scene::ISceneNode* sceneRoot);
    void PostLoad() {}
    void LoadFloorZones(zorvex::scene::ISceneNode* parent);
    void LoadWallZones(zorvex::scene::ISceneNode* parent);
    // Loads the children of every "dummy_collision" node below `node` as wall
    // and floor zones.
    void LoadDummyCollision(zorvex::scene::ISceneNode* node);

    // Zones whose name equals `name` (ignoring case) take the state; every
    // change is recorded for the rewind.
    void SetFloorZoneEnabled(const char* name, bool enabled);
    void SetWallZoneEnabled(const char* name, bool enabled);
    // Every zone but the main layers: `enabled` with force, else on exactly
    // when its name contains "enabled_". Records nothing.
    void ResetZones(bool enabled, bool force);
    // A positive step restores the zones' previous states, a negative one
    // their new states; bodies are left as they are.
    void OnRewindStep(const RewindEventList* events, int step) override;
    void OnRewindStart() override {}
    void OnRewindEnd() override {}

    // Queries; triangles in world space, at most `capacity` in all.
    s32 QueryFloorLine(FloorTriangleRecord* out, int capacity, int* count, const zorvex::core::line3d<f32>& line);
    void QueryFloorBox(FloorTriangleRecord* out, int capacity, int* count, const PhysBox& box);
    void QueryWallLine(zorvex::core::triangle3d<f32>* out, int capacity, int* count,
                       const zorvex::core::line3d<f32>& line);
    void QueryWallBox(zorvex::core::triangle3d<f32>* out, int capacity, int* count, const PhysBox& box);

    // The floor crossing the segment, highest (or lowest) first; true when
    // any floor triangle lies along it. pos->Y receives the height.
    bool ProbeFloorSegment(const zorvex::core::line3d<f32>& line, PhysVec3* pos, bool wantHeight,
                           FloorTriangleRecord* triangle, PhysMat4* transform, bool highest);
    // A vertical probe from `up` above to `down` below the point, kept inside
    // the floor's height range.
    bool ProbeFloor(PhysVec3* pos, f32 up, f32 down, bool wantHeight, FloorTriangleRecord* triangle,
                    PhysMat4* transform, bool highest);
    // The highest floor through the point's column.
    bool ProbeFloorColumn(PhysVec3* pos, bool wantHeight, PhysMat4* transform);
    // The first wall (in query order) the segment crosses, facing it unless
    // ignoreFacing.
    bool IntersectSegment(const zorvex::core::line3d<f32>& line, CollisionInfo* info, bool ignoreFacing);
    // Whether the segment crosses the low-detail scenery.
    bool HitsLowLod(const PhysVec3& a, const PhysVec3& b);

    // Ground rays under the four inner corners of a car's box; the floor
    // found under each corner is stored in the box. `transform` (may be
    // null) receives the pose of a moving floor body that was hit. With
    // writeHeights or longProbe the corners take the probed heights. True
    // when any corner hit.
    bool ProbeGroundCorners(OrientedBox* box, PhysMat4* transform, bool writeHeights, bool longProbe);
    // The height of the floor below (or up to 1000 above) the point; 0
    // without floor.
    f32 GetGroundHeight(const PhysVec3& pos);

    // Moves the box out of the walls around it; `info` gets the contact.
    bool PushCarOutOfWalls(OrientedBox* box, CollisionInfo* info, bool widenSides, bool widenEnds);
    // The box against one triangle, both in the box's yaw frame (origin at
    // the box position): the deeper of the two mid-height diagonals' pushes.
    static bool TriangleVsBoxDiagonals(const OrientedBox& box, const zorvex::core::triangle3d<f32>& triangle,
                                       PhysVec3* hit, PhysVec3* push);
    // The car-versus-car test: a swept test of the two footprints; touching
    // cars are pushed apart (walls respected), marked on their hit sides and
    // handed their reactions. True when they touched and at least one of
    // them is simulated on this machine.
    bool CollideCars(CarPhysics* a, CarPhysics* b);
    static bool SpheresOverlap(const OrientedRect& rectA, f32 radiusA, const OrientedRect& rectB, f32 radiusB);
    // Swept separating-axis test of two footprints; pushes, contact point,
    // side bits and the chosen axis on a collision.
    static bool RectsCollide(const OrientedRect& rectA, const PhysVec3& dispA, f32 weightA, const OrientedRect& rectB,
                             const PhysVec3& dispB, f32 weightB, PhysVec3* pushA, PhysVec3* pushB, PhysVec3* contact,
                             u32* sidesA, u32* sidesB, PhysVec3* axis);

    f32 GetLowestHeight() const { return m_lowestHeight; }
    f32 GetHighestHeight() const { return m_highestHeight; }
    const std::vector<FloorZone>& GetFloorZones() const { return m_floorZones; }
    const std::vector<WallZone>& GetWallZones() const { return m_wallZones; }
    int GetLoadStep() const { return m_loadStep; }
    // A triangle grid that lives and dies with the manager; the manager's own
    // queries neither build nor read it.
    BucketGrid& GetBucketGrid() { return m_bucketGrid; }

private:
    static inline CollisionManager* s_instance = nullptr;

    // The mesh of a layer node (its first "mesh" or "daem" descendant).
    PhysMeshAdapter* AdaptMesh(zorvex::scene::ISceneNode* meshNode);
    PhysSceneNodeAdapter* AdaptNode(zorvex::scene::ISceneNode* node);
    // A main layer (floor or walls) of the collision scene.
    template <class Zone>
    void LoadMainLayer(const char* name, std::vector<Zone>& zones);
    // Indices from each enabled wall zone (last first), then their triangles.
    template <class AskIndices>
    void GatherWalls(zorvex::core::triangle3d<f32>* out, int capacity, int* count, const AskIndices& ask);
    template <class Zone>
    void LoadZones(zorvex::scene::ISceneNode* parent, std::vector<Zone>& zones);
    void SetZoneEnabled(bool wall, const char* name, bool enabled);
    void ApplyZoneToBody(s32 bodyIndex, bool enabled);
    void WidenHeightRange(zorvex::scene::ISceneNode* meshNode, f32 margin);

    zorvex::scene::ISceneNode* m_collisionRoot;
    f32 m_lowestHeight;
    f32 m_highestHeight;
    std::vector<FloorZone> m_floorZones;
    std::vector<WallZone> m_wallZones;
    QuadTreeTriangleSelector* m_lowDetail;
    std::vector<zorvex::scene::ISceneNode*> m_zoneNodes; // one reference each
    // The physics world's bodies read these for the manager's lifetime.
    std::vector<std::unique_ptr<PhysMeshAdapter>> m_meshes;
    std::vector<std::unique_ptr<PhysSceneNodeAdapter>> m_nodes;
    zorvex::core::triangle3d<f32> m_wallBuffer[kBufferSize];
    FloorTriangleRecord m_floorBuffer[kBufferSize];
    BucketGrid m_bucketGrid;
    s32 m_indexScratch[kBufferSize];
    int m_loadStep;
};
