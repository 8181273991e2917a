#pragma once
// SplineManager: the named splines of the loaded track (racing line, camera
// path, drag lanes, traffic and custom branch splines). Each spline is a
// closed polyline of nodes with segment and remaining lengths and thirteen
// parallel lanes of offset points checked against the track's floor and
// walls. A position on a spline is named by the end node of its segment.
// Filled while a track loads, queried during the race.
#include "Physics/Collisions/PhysMath.h"
#include "application/services/Singleton.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace zorvex::scene {
class ISceneNode;
}

enum ESplineType
{
    SPLINETYPE_CENTER_ROUTE = 0,
    SPLINETYPE_CAMERA = 1,
    SPLINETYPE_TRAFFIC = 2,
    SPLINETYPE_CUSTOM = 3,
    SPLINETYPE_DRAG = 4,
};

constexpr int kSplineLaneCount = 13;
constexpr int kSplineCentreLane = 6;
constexpr int kMaxSplines = 22;
// Lateral offset of each lane in metres; positive on the side where the
// signed distance is positive.
extern const f32 kLaneOffsets[kSplineLaneCount];

struct LanePoint
{
    bool valid = false;
    PhysVec3 position{0, 0, 0};
};

struct SegmentRef
{
    s32 end = -1;
    s32 start = -1;
};

struct LaneRequest
{
    s32 lane = 13;     // 0 to 12, 13 none
    s32 carId = 0;
    f32 time = -1.0f;  // ms the lane is held, -1 without limit
    bool force = false;
};

struct Spline
{
    s32 index = 0;
    std::string name;
    s32 type = SPLINETYPE_CENTER_ROUTE;
    s32 nodeCount = 0;
    std::vector<PhysVec3> nodes;
    std::vector<f32> segmentLengths;   // node i to i+1; the last closes the loop
    std::vector<f32> remainingLengths; // sum of segmentLengths[i..n-1]
    std::array<std::vector<LanePoint>, kSplineLaneCount> lanes;
    std::vector<std::vector<std::pair<s32, s32>>> nodeLinks; // racing line: (traffic spline, node)
    s32 trafficKind = -1;
    s32 trafficLimit = -1;
    bool open = false;
    bool spawnAtFirstNode = false;
    s32 attachStart = -1;
    s32 attachEnd = -1;
    s32 branchChance = 50;
    std::string branchCondition;
    s32 prepareStep = 0;
};

class SplineManager : public ManagerSingleton<SplineManager>
{
public:
    SplineManager();
    ~SplineManager() override;
    SplineManager(const SplineManager&) = delete;
    SplineManager& operator=(const SplineManager&) = delete;

    // The instance, created on first use; with destroy it is deleted and
    // null returned.
    static SplineManager* GetInstance(bool destroy = false) { return Instance(destroy); }

    // Builds every spline of a track from the root of its "Extra" scene.
    void LoadSplines(zorvex::scene::ISceneNode* root, bool reversed);
    // One step of the preparation (lengths and lanes, lane checks, node
    // links); true once every spline is prepared. -1 restarts.
    bool PrepareStep();
    void SetPrepareCursor(s32 cursor) { m_prepareCursor = cursor; }
    void Clear();

    s32 FindSplineIndex(const char* name) const;
    Spline* GetSpline(s32 i) const { return i >= 0 && i < m_splineCount ? m_splines[i] : nullptr; }
    s32 GetSplineCount() const { return m_splineCount; }
    s32 GetNodeCount(s32 i) const { return m_splines[i]->nodeCount; }
    const PhysVec3& GetNodePosition(s32 i, s32 node) const { return m_splines[i]->nodes[node]; }
    bool IsReversed() const { return m_reversed; }

    s32 NextNode(s32 i, s32 node) const;
    s32 PrevNode(s32 i, s32 node) const;
    s32 StepNode(s32 i, s32 node, bool forward) const { return forward ? NextNode(i, node) : PrevNode(i, node); }

    f32 GetSplineLength(s32 i) const;
    // Laps of the race times the racing line's length.
    f32 GetRaceDistance() const;
    f32 SumSegmentLengths(s32 i, s32 from, s32 to) const;
    PhysVec3 GetSegmentDirection(s32 i, s32 node) const;
    PhysVec3 GetSegmentUnitDirection(s32 i, s32 node, bool backward) const;
    s32 FindNearestNode(s32 i, const PhysVec3& position) const;
    // Projection parameter in XZ of the position on the line from the node to
    // its next (or previous) node; 0 for a zero-length segment.
    f32 GetSegmentParam(s32 i, s32 node, bool towardNext, const PhysVec3& position) const;
    bool IsInSegment(s32 i, s32 node, const PhysVec3& position) const;
    SegmentRef FindSegment(s32 i, const PhysVec3& position) const;
    PhysVec3 ProjectOnSegment(s32 i, s32 node, const PhysVec3& position, f32 fraction) const;
    // The point `distance` along the spline from the position (negative goes
    // back), `lateral` to the side; node follows the segment reached.
    PhysVec3 GetPointAtDistance(s32 i, s32& node, const PhysVec3& position, f32 distance, f32 lateral) const;
    f32 GetSignedDistance(s32 i, s32 node, const PhysVec3& position) const;
    f32 GetDistanceToLastNode(s32 i, s32 node, const PhysVec3& position) const;
    f32 GetDistanceToLoopEnd(s32 i, s32 node, const PhysVec3& position) const;
    // Moves the node by at most one toward the position's segment.
    s32 UpdateNodeIndex(s32 i, s32 node, const PhysVec3& position) const;
    bool IsLaneClear(s32 i, s32 node, s32 lane, f32 speedKmh) const;
    void CollectSplinesOfType(s32 type, std::vector<s32>& list) const;
    void AddLaneRequest(const LaneRequest& request) { m_laneRequests.push_back(request); }
    std::vector<LaneRequest>& GetLaneRequests() { return m_laneRequests; }
    void DrawDebug(int allLanes);

    bool m_drawTrafficDebug = false;
    bool m_drawCustomDebug = false;

private:
    static int FindSplineIndexHook(const char* name);
    void CreateSpline(s32 index, const std::string& name, zorvex::scene::ISceneNode* node, s32 type);
    // One preparation step of one spline; true when that spline is done.
    bool PrepareSpline(Spline& spline);
    void FillLanes(Spline& spline);
    void ValidateLanes(Spline& spline);
    void LinkNodes(Spline& spline);
    bool Usable(s32 i) const { return i >= 0 && i < m_splineCount && m_splines[i] && m_splines[i]->nodeCount > 0; }

    s32 m_prepareCursor = -1;
    std::array<Spline*, kMaxSplines> m_splines{};
    s32 m_splineCount = 0;
    bool m_reversed = false;
    std::vector<LaneRequest> m_laneRequests;
};
