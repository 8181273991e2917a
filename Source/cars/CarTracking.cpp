// The car's position on the track splines: nodes and laps, the floor vote
// between splines, the branch choice, the track distance, the wrong-way
// check and reset, the reposition onto the track, and the queries along the
// track (angle to the look-ahead point, gaps, race distance, drag lanes).
#include <algorithm>
#include <cmath>

#include "Network/MpManager.h"
#include "Physics/Collisions/PhysRayHit.h"
#include "Physics/Collisions/PhysWorld.h"
#include "ai/SplineManager.h"
#include "application/Game.h"
#include "application/GameUtils.h"
#include "Network/MpRaceManager.h"
#include "ai/CameraManager.h"
#include "objects/LevelObjectContainer.h"
#include "zorvex/core/vector3d.h"
#include "ui/hud/Hud.h"
#include "cars/Car.h"
#include "cars/CarMath.h"
#include "world/RewindManager.h"

using zorvex::core::vector3df;

namespace {

// One full turn in radians, added or subtracted to bring angle differences back into [0, 2 pi).
constexpr float kTwoPi = 6.2831855f;
// A car wholly in the air for this long and this far below the height of its
// spline where it stands has left the world: no jump, drop or crash on the
// road takes a car there (a jump flies above its road and lands within a
// second or two, a crash is the crash's own to end).
constexpr int kFallenAirMs = 2000;
// Measured downward from the interpolated spline height: with the road at 12, a car at -8 or lower
// counts as fallen.
constexpr float kFallenDepth = 20.0f;

SplineManager* Splines() { return SplineManager::Peek(); }

int RaceType() {
    Game* game = Game::GetInstance();
    return game ? game->GetRaceType() : 0;
}

// Returns -1 for a missing manager or spline, so the type predicates below can be called with an
// index that names no spline.
int SplineType(int spline) {
    SplineManager* splines = Splines();
    const Spline* s = splines ? splines->GetSpline(spline) : nullptr;
    return s ? s->type : -1;
}

// True also proves that the spline manager exists, which is why callers use Splines() without a
// null check once this has passed.
bool HasNodes(int spline) {
    SplineManager* splines = Splines();
    const Spline* s = splines ? splines->GetSpline(spline) : nullptr;
    return s && s->nodeCount > 0;
}

// An angle of the ground-plane vector in [0, 2 pi).
float GroundAngle(float x, float z) {
    float a = std::atan2(z, x);
    if (a < 0.0f) a += kTwoPi;
    return a;
}

} // namespace

// The server and single-player games both yield false here, so they count laps themselves in
// CountLapCrossing, while a client leaves m_lap alone there.
bool Car::IsMultiplayerClient() {
    MpManager* mp = MpManager::GetInstance();
    return mp && mp->IsMultiplayer() && !mp->IsServer();
}

bool Car::IsOnMainSpline(int spline) { return SplineType(spline) == SPLINETYPE_CENTER_ROUTE; }
bool Car::IsOnTrafficSpline(int spline) { return SplineType(spline) == SPLINETYPE_TRAFFIC; }
bool Car::IsOnBranchSpline(int spline) { return SplineType(spline) == SPLINETYPE_CUSTOM; }
bool Car::IsOnDragLaneSpline(int spline) { return SplineType(spline) == SPLINETYPE_DRAG; }

// The lap line is passed on the step between nodes 0 and 1. Going 0 to 1 adds a lap and 1 to 0
// takes it back, so driving to and fro over the line gains nothing. Other jumps, such as 5 to 1,
// count nothing, so a caller that moves a car over several nodes must step through them one by
// one.
void Car::CountLapCrossing(int from, int to) {
    const int crossing = (to == 1 && from == 0) ? 1 : (to == 0 && from == 1) ? -1 : 0;
    if (crossing != 0 && !IsMultiplayerClient()) SetLap(m_lap + crossing);
}

// The lap check compares the old node with the new one, so it has to run before m_pathNode is
// overwritten. Write m_pathNode through this method, or a crossing is lost. Branch and traffic
// splines are excluded because their node 0 is not the lap line.
void Car::SetPathNode(int node) {
    if (!IsOnTrafficSpline() && !IsOnBranchSpline() && IsOnMainSpline()) CountLapCrossing(m_pathNode, node);
    m_pathNode = node;
}

// The index is stored even when the spline has no nodes. With findNode false m_pathNode keeps its
// value, so the caller must already have set a node that fits the new spline, as SwitchSpline
// does.
void Car::SetSpline(int spline, bool findNode) {
    m_splineIndex = spline;
    if (!findNode || !HasNodes(spline)) return;
    SetPathNode(Splines()->FindSegment(spline, GetPosition()).end);
}

// Moves the car to another spline and picks its target node there. An index of -1 means the main
// spline 0, and a change between two centre routes is ignored.
void Car::SwitchSpline(int spline) {
    if (spline == -1) spline = 0;
    if (spline == m_splineIndex) return;
    if (SplineType(m_splineIndex) == SPLINETYPE_CENTER_ROUTE && SplineType(spline) == SPLINETYPE_CENTER_ROUTE) return;
    if (HasNodes(spline)) {
        SplineManager* splines = Splines();
        const vector3df position = GetPosition();
        const SegmentRef segment = splines->FindSegment(spline, position);
        int n = segment.end;
        const float along = splines->GetSegmentParam(spline, segment.start, true, position);
        // In the last tenth of a piece the end node is almost reached, so the following one
        // becomes the target. At 0.95 along the piece from node 6 to node 7 the car aims for node
        // 8.
        if (along > 0.9f && along < 1.0f) n = splines->NextNode(spline, n);
        if (n == 0) n = 1;
        // Runs while m_splineIndex still names the spline being left, so the lap check is judged
        // by that one. Coming off a branch therefore counts no lap here; UpdateSplinePosition has
        // already counted it through m_mainSplineNode.
        SetPathNode(n);
    }
    SetSpline(spline, false);
    MpManager* mp = MpManager::GetInstance();
    // A client passes its own car's switch on to the race manager. Drag races are left out.
    if (mp && mp->IsMultiplayer() && !mp->IsServer() && IsLocalPlayer() && RaceType() != ERACETYPE_DRAG)
        if (MpRaceManager* race = GetRaceManager()) race->MP_QueueSwitchSpline(GetId(), spline);
}

// Per-frame entry for tracking. The floor vote comes first because it may change the spline that
// the node and distance update then works on; the fall check comes last and uses the refreshed
// node. Replay, presentation, crashed and finished cars keep their last values.
void Car::UpdateTrackPosition(int dtMs) {
    if (m_controllerType == kReplay || m_controllerType == kPresentation || m_damageState != 0 || IsRaceOver())
        return;
    if (!IsTrafficCar() && m_splineSwitchCooldown == 0 && RaceType() != ERACETYPE_DRAG) {
        int counts[100] = {};
        int winner = -1;
        for (int i = 0; i < 4; ++i) {
            const std::uint32_t zone = GetBox().GetCornerTag(i);
            // The zone test keeps the index inside counts. More than two means at least three of
            // the four corners must stand on the same zone, so a car straddling a border two and
            // two stays on its spline.
            if (zone < 100 && ++counts[zone] > 2) winner = static_cast<int>(zone);
        }
        if (winner >= 0 && winner != m_splineIndex) SwitchSpline(winner);
    }
    UpdateSplinePosition(dtMs);
    CheckFallenOffTheWorld();
}

// Advances the target node, then derives m_trackDistance, the distance still to go to the end of
// the loop. It shrinks as the car drives, and the gap and race distance queries below depend on
// that direction.
void Car::UpdateSplinePosition(int dtMs) {
    SplineManager* splines = Splines();
    if (!HasNodes(m_splineIndex)) return;
    const vector3df position = GetPosition();

    const int advanced = splines->UpdateNodeIndex(m_splineIndex, m_pathNode, position);
    if (advanced != m_pathNode) {
        SetPathNode(advanced);
        // Runs only on a node change, so an AI car rolls for a branch once on reaching a node and
        // not again in each frame spent on the same piece.
        if (m_controllerType == kAI && RaceType() != ERACETYPE_DRAG) ChooseBranch();
    }

    switch (SplineType(m_splineIndex)) {
    case SPLINETYPE_CUSTOM: {
        const Spline* branch = splines->GetSpline(m_splineIndex);
        // Without a main spline or both attach nodes there is nothing to map onto, and
        // m_trackDistance keeps its previous value.
        if (!HasNodes(0) || branch->attachStart < 0 || branch->attachEnd < 0) break;
        const int leave = branch->attachStart;
        const int rejoin = branch->attachEnd;
        const float mainLength = splines->SumSegmentLengths(0, leave, rejoin);
        // The branch's own way from its first node to its last: the closing
        // piece back to the first node is not road, and counting it would put
        // a car just onto the branch well ahead of where it stands.
        const float branchLength = splines->SumSegmentLengths(m_splineIndex, 0, branch->nodeCount - 1);
        const float driven = branchLength - splines->GetDistanceToLastNode(m_splineIndex, m_pathNode, position);
        // Progress on the branch is scaled to the stretch of main road it bypasses, so cars on
        // either way can be ranked together. With 300 units of main road, a 200 unit branch and 50
        // driven, the car counts as 75 units past the leave node.
        const float equivalent = branchLength > 0.0f ? mainLength / branchLength * driven : 0.0f;
        const int oldMain = m_mainSplineNode;
        m_mainSplineNode = leave;
        // GetPointAtDistance moves this node along as it walks, so afterwards it holds the
        // main-spline node that matches the mapped point.
        int node = leave;
        const vector3df point =
            splines->GetPointAtDistance(0, node, splines->GetNodePosition(0, leave), equivalent, 0.0f);
        m_mainSplineNode = node;
        // SetPathNode counts no laps on a branch, so a branch that bypasses the lap line has its
        // crossing counted here from the mapped main node.
        CountLapCrossing(oldMain, m_mainSplineNode);
        m_trackDistance = splines->GetDistanceToLoopEnd(0, m_mainSplineNode, point);
        break;
    }
    case SPLINETYPE_CENTER_ROUTE:
        m_trackDistance = splines->GetDistanceToLoopEnd(m_splineIndex, m_pathNode, position);
        break;
    case SPLINETYPE_TRAFFIC:
        // Traffic splines have no link to the lap, so the distance is taken from the nearest piece
        // of main spline 0.
        if (HasNodes(0)) m_trackDistance = splines->GetDistanceToLoopEnd(0, splines->FindSegment(0, position).end, position);
        break;
    case SPLINETYPE_DRAG:
        // All drag lanes are measured along spline 4, which gives cars in different lanes
        // comparable distances. It is an open run, hence the distance to the last node and not to
        // the loop end.
        if (HasNodes(4)) m_trackDistance = splines->GetDistanceToLastNode(4, splines->FindSegment(4, position).end, position);
        break;
    default:
        m_trackDistance = 0.0f;
        break;
    }

    if (RaceType() != ERACETYPE_RABBIT && IsLocalPlayer()) CheckWrongWay(dtMs);
}

void Car::CheckWrongWay(int dtMs) {
    SplineManager* splines = Splines();
    if (m_checkpoint.valid) {
        const int checkpointNode = m_checkpoint.mainSplineNode != -1 ? m_checkpoint.mainSplineNode : m_checkpoint.node;
        // On a branch the mapped main node is compared, since branch node numbers cannot be set
        // against main ones. A car that is past the stored node, or in a later lap, has made up
        // the ground and the checkpoint is dropped.
        const int carNode = IsOnBranchSpline() ? m_mainSplineNode : m_pathNode;
        if (checkpointNode < carNode || m_checkpoint.lap < m_lap) m_checkpoint.Clear();
    }
    vector3df splineDirection = splines->GetSegmentDirection(m_splineIndex, m_pathNode);
    splineDirection.normalize();
    vector3df driving = GetFrameDisplacement();
    driving.Y = 0.0f;
    // A car standing still has no driving direction. The timer and alarm are held as they are,
    // neither advanced nor cleared.
    if (IsZeroVector(driving)) return;
    driving.normalize();
    // The limit is 135 degrees in radians, so driving straight across the road is not yet the
    // wrong way. Turning back clears the alarm and timer but keeps the checkpoint until the car
    // has passed it.
    if (carmath::AngleBetween(splineDirection, driving) <= 2.3561945f) {
        Hud::GetInstance()->SetAlarm(false);
        m_wrongWayTime = 0;
        return;
    }
    if (m_checkpoint.valid) {
        // Squared distance: 3600 is 60 units from the stored point.
        if (GetPosition().getDistanceFromSQ(m_checkpoint.position) > 3600.0f) {
            PutBackOnTrack(true);
            // Cleared only after the reposition, which still reads the checkpoint's position,
            // node, distance and lap.
            m_checkpoint.Clear();
        }
    } else {
        m_checkpoint.valid = true;
        m_checkpoint.spline = m_splineIndex;
        m_checkpoint.node = m_pathNode;
        m_checkpoint.position = GetPosition();
        m_checkpoint.lap = m_lap;
        m_checkpoint.distance = m_trackDistance;
        m_checkpoint.mainSplineNode = IsOnBranchSpline() ? m_mainSplineNode : -1;
    }
    m_wrongWayTime += dtMs;
    if (m_wrongWayTime >= 1500) Hud::GetInstance()->SetAlarm(true);
}

void Car::CheckFallenOffTheWorld() {
    if (IsTrafficCar() || m_airTime < kFallenAirMs || !HasNodes(m_splineIndex) || m_pathNode < 0) return;
    // Only the machine that drives the car puts it back; a car drawn from
    // the network stands where its own machine says.
    if (!IsDrivenHere()) return;
    SplineManager* splines = Splines();
    const int start = splines->PrevNode(m_splineIndex, m_pathNode);
    const vector3df& from = splines->GetNodePosition(m_splineIndex, start);
    const vector3df& to = splines->GetNodePosition(m_splineIndex, m_pathNode);
    const vector3df position = GetPosition();
    // Clamped because the car may lie before or beyond the piece; the road height is then that of
    // the nearer end node.
    const float along = std::clamp(splines->GetSegmentParam(m_splineIndex, start, true, position), 0.0f, 1.0f);
    const float road = from.Y + (to.Y - from.Y) * along;
    if (position.Y > road - kFallenDepth) return;
    // From the point of the car's piece of spline nearest to it, at the
    // road's height there: within the piece, never on the piece's line
    // carried on past its end, which outside a bend runs off the road the
    // further the car fell from it.
    vector3df onSpline = from + (to - from) * along;
    onSpline.Y = road;
    // Must come before PutBackOnTrack, which searches for the nearest piece from the car's current
    // position when no checkpoint is used.
    SetPosition(onSpline);
    PutBackOnTrack(false);
}

// Shared by the wrong-way and fall resets. Rewind, camera, alarm and wrong-way timer are touched
// for the local player alone, as other cars must not disturb his view.
void Car::PutBackOnTrack(bool fromCheckpoint) {
    const bool local = IsLocalPlayer();
    if (local)
        if (RewindManager* rewind = RewindManager::Peek()) rewind->Reset();
    RepositionOnTrack(0.0f, true, fromCheckpoint);
    if (local) {
        Game* game = Game::GetInstance();
        if (CameraManager* cameras = game ? game->GetCameraManager() : nullptr) cameras->Reset(true);
        Hud::GetInstance()->SetAlarm(false);
        m_wrongWayTime = 0;
    }
    // Local +z is the nose, so the car rolls forward along the heading just set. This follows the
    // reposition so that the physics reset there cannot overwrite it.
    m_localVelocity = vector3df(0.0f, 0.0f, 8.333334f);
    m_respawnTimer = 2.0f;
}

// Lets an AI car on the main spline turn off onto a branch. Nothing is chosen during a halted race
// or a drift.
void Car::ChooseBranch() {
    Game* game = Game::GetInstance();
    if ((game && game->IsRaceHalted()) || !IsOnMainSpline() || GetDriftAngle() != 0.0f) return;
    SplineManager* splines = Splines();
    m_branchCandidates.clear();
    for (int i = 0; i < splines->GetSplineCount(); ++i) {
        Spline* s = splines->GetSpline(i);
        if (s && s->type == SPLINETYPE_CUSTOM) m_branchCandidates.push_back(s);
    }
    LevelObjectContainer* objects = LevelObjectContainer::Peek();
    for (Spline* candidate : m_branchCandidates) {
        // A branch is open to choice only while the target is the node right after its leave node:
        // with attachStart 12 the car must be heading for node 13.
        if (candidate->attachStart < 0 || splines->NextNode(m_splineIndex, candidate->attachStart) != m_pathNode) continue;
        // An empty condition leaves the branch open. One with a condition stays closed when there
        // is no level object container to ask.
        const bool open = candidate->branchCondition.empty() ||
                          (objects && objects->IsRouteOpen(candidate->branchCondition.c_str()));
        if (!open || RandomInt(1, 100) > candidate->branchChance) continue;
        // The floor vote is skipped while the cooldown runs, so the main-road floor still under
        // the car cannot undo the choice straight away.
        StartSplineSwitchCooldown();
        SwitchSpline(candidate->index);
    }
}

// The sign tells the side of the spline and follows the same convention as the offset given to
// GetPointAtDistance, so RepositionOnTrack can hand it back to stay on that side.
float Car::GetLateralOffset() {
    SplineManager* splines = Splines();
    return splines ? splines->GetSignedDistance(m_splineIndex, m_pathNode, GetPosition()) : 0.0f;
}

// Puts the car on its spline, moved by distance along the track and facing down the road. A forced
// point outranks the checkpoint; without either, the nearest piece to the current position is
// used.
void Car::RepositionOnTrack(float distance, bool resetPhysics, bool fromCheckpoint) {
    // Ends a running crash: the body is parked again with its driving shape.
    SetCrashMode(false);
    if (m_forceReposition) {
        SetPosition(m_repositionPoint);
        fromCheckpoint = false;
    } else if (fromCheckpoint) {
        SetPosition(m_checkpoint.position);
        SetSpline(m_checkpoint.spline, true);
    }
    if (!HasNodes(m_splineIndex)) return;
    SplineManager* splines = Splines();
    int segmentEnd;
    if (fromCheckpoint) {
        // The stored node is taken over the nearest piece, which could be a different one where
        // the track runs close to itself.
        segmentEnd = m_checkpoint.node;
    } else {
        if (IsLocalPlayer()) m_checkpoint.Clear();
        segmentEnd = splines->FindSegment(m_splineIndex, GetPosition()).end;
    }
    SetPathNode(segmentEnd);

    const vector3df position = GetPosition();
    vector3df direction = splines->GetNodePosition(m_splineIndex, m_pathNode) -
                          splines->GetNodePosition(m_splineIndex, splines->PrevNode(m_splineIndex, m_pathNode));
    direction.normalize();
    bool blocked = false;
    if (PhysWorld* world = PhysWorld::GetInstance()) {
        PhysRayHit hit;
        // Looks 5 units ahead along the road direction for an obstacle in front of the spot.
        blocked = world->RayCast(position, direction, 5.0f, hit, 1024);
    }
    float offset = GetLateralOffset();
    // Keeps the car 3 units beside the spline, on its own side, when it is too near the middle or
    // blocked. An offset of -1.2 becomes -3; 4.5 stays if the way is free and becomes 3 if
    // blocked.
    if (std::fabs(offset) < 3.0f || blocked) offset = offset >= 0.0f ? 3.0f : -3.0f;

    // A copy, because GetPointAtDistance moves it. m_pathNode must follow through SetPathNode so
    // that lap crossings are seen.
    int targetNode = m_pathNode;
    const vector3df target = splines->GetPointAtDistance(m_splineIndex, targetNode, position, distance, offset);
    // One node per call, the way the walk went: a car put back over the last
    // node from the short piece before the line steps from node 0 to the
    // last node, not up through every index (whose first step, from 0 to 1,
    // would count it a lap it never drove).
    const int nodes = splines->GetNodeCount(m_splineIndex);
    // The step limit ends the walk after one round of the spline if the target node is never met.
    for (int step = 0; step < nodes && m_pathNode != targetNode && targetNode >= 0; ++step)
        SetPathNode(distance < 0.0f ? splines->PrevNode(m_splineIndex, m_pathNode)
                                    : splines->NextNode(m_splineIndex, m_pathNode));

    const vector3df forward = splines->GetSegmentUnitDirection(m_splineIndex, m_pathNode, false);
    // Yaw is measured from +z while GroundAngle starts at +x, hence the difference. A road along
    // +x gives pi/2 - 0 = pi/2, one along -x gives pi/2 - pi, wrapped to 3 pi/2.
    float heading = GroundAngle(0.0f, 1.0f) - GroundAngle(forward.X, forward.Z);
    if (heading < 0.0f) heading += kTwoPi;
    if (heading >= kTwoPi) heading -= kTwoPi;
    vector3df rotation(0.0f, heading, 0.0f);
    if (resetPhysics) {
        PlaceAt(target, rotation, true, true);
    } else {
        SetPosition(target);
        SetPhysicRotation(rotation, true);
    }
    // Comes last because the node changes above may have counted a lap; the stored lap and
    // distance overrule that.
    if (fromCheckpoint) {
        m_trackDistance = m_checkpoint.distance;
        SetLap(m_checkpoint.lap);
    }
}

float Car::GetAngleToTarget(const vector3df* target, const vector3df* from, bool backwards) {
    // The car's nose points along local +z.
    const vector3df forward = RotateVector(vector3df(0.0f, 0.0f, 1.0f));
    const vector3df origin = from ? *from : GetPosition();
    vector3df point;
    if (target) {
        point = *target;
    } else {
        SplineManager* splines = Splines();
        if (!HasNodes(m_splineIndex) || m_pathNode < 0) return 0.0f;
        // The look-ahead grows with speed, from 10 units at 100 km/h to 18 at 180, and never falls
        // below 10.
        float lookAhead = m_speedKmh < 100.0f ? 10.0f : m_speedKmh * 0.1f;
        if (backwards) lookAhead = -lookAhead;
        // A local copy keeps this query from moving the car's own target node.
        int node = m_pathNode;
        point = splines->GetPointAtDistance(m_splineIndex, node, origin, lookAhead, m_laneOffset);
    }
    const float dx = point.X - origin.X, dz = point.Z - origin.Z;
    if (dx == 0.0f && dz == 0.0f) return 0.0f;
    const float aForward = GroundAngle(forward.X, forward.Z);
    const float aTarget = GroundAngle(dx, dz);
    // Both ways round are computed and the shorter wins, so the wrap at 2 pi does no harm. With
    // the nose at 6.1 and the target at 0.2, ccw is -5.9 + 6.28 = 0.38 and the result is 0.38. A
    // target the other way round comes out negative.
    float ccw = aTarget - aForward;
    if (ccw < 0.0f) ccw += kTwoPi;
    float cw = aForward - aTarget;
    if (cw < 0.0f) cw += kTwoPi;
    float result = std::min(ccw, cw);
    if (result < 0.00001f) return 0.0f;
    return ccw > cw ? -result : result;
}

// Positive means this car is ahead. With laps, equal laps and 300 against 450 units left give
// +150.
float Car::GetGapTo(const Car* other, bool countLaps) const {
    if (other == this || !HasNodes(0)) return 0.0f;
    const float length = Splines()->GetSplineLength(0);
    const float c = m_trackDistance;
    const float d = other->m_trackDistance;
    if (countLaps)
        return ((m_lap + 1) * length + (length - c)) - ((other->m_lap + 1) * length + (length - d));
    float f = std::fabs(c - d);
    bool thisAhead = c < d;
    // Without laps the shorter way round counts. On a 1000 unit loop, 950 left against 50 left
    // differ by 900, so the gap becomes 100 and this car, just past the line, is the one ahead.
    if (f > length / 2.0f) {
        f = length - f;
        thisAhead = !thisAhead;
    }
    return thisAhead ? f : -f;
}

float Car::GetRemainingRaceDistance() const {
    SplineManager* splines = Splines();
    Game* game = Game::GetInstance();
    const float length = splines && HasNodes(0) ? splines->GetSplineLength(0) : 0.0f;
    const int laps = game ? game->GetLapCount() : 0;
    // Laps count from 1 once the line is crossed: with 3 laps of 1000, lap 1 and 400 left, 2400
    // remain. On the grid at lap 0 the result exceeds the race length.
    return static_cast<float>(laps - m_lap) * length + m_trackDistance;
}

float Car::GetRaceDistanceDriven() const {
    SplineManager* splines = Splines();
    Game* game = Game::GetInstance();
    const float length = splines && HasNodes(0) ? splines->GetSplineLength(0) : 0.0f;
    const int laps = game ? game->GetLapCount() : 0;
    // Slightly negative until the first crossing of the line, since the run-up from the grid is
    // not part of the race length.
    return static_cast<float>(laps) * length - GetRemainingRaceDistance();
}

int Car::GetRaceProgressThird() const {
    SplineManager* splines = Splines();
    Game* game = Game::GetInstance();
    const float length = splines && HasNodes(0) ? splines->GetSplineLength(0) : 0.0f;
    const float race = static_cast<float>(game ? game->GetLapCount() : 0) * length;
    const float driven = GetRaceDistanceDriven();
    // The cuts lie at 40 and 80 percent, not at even thirds: a 3000 unit race changes to 1 beyond
    // 1200 and to 2 beyond 2400.
    if (driven <= 0.4f * race) return 0;
    return driven <= 0.8f * race ? 1 : 2;
}

// A step beyond the outer lanes is dropped whole, not clamped: from lane 2, a delta of 2 leaves
// the car in lane 2.
void Car::ChangeDragLane(int delta) {
    const int lane = m_dragLane + delta;
    if (lane >= 0 && lane <= 3) m_dragLane = lane;
}

// Lanes 0 to 3 lie on splines 2 to 5. An invalid lane falls back to main spline 0.
int Car::GetDragLaneSplineIndex() const { return m_dragLane >= 0 && m_dragLane <= 3 ? m_dragLane + 2 : 0; }

// The inverse of the mapping above, with two special results: -1 for the main spline and 4 for a
// spline that is no drag lane.
int Car::GetDragLaneForSpline(int spline) {
    if (spline == 0) return -1;
    return spline >= 2 && spline <= 5 ? spline - 2 : 4;
}

std::pair<int, int> Car::GetNeighbourDragLanes(int lane) {
    const auto inside = [](int l) { return l >= 0 && l <= 3 ? l : -1; };
    return {inside(lane - 1), inside(lane + 1)};
}

int Car::FindNearestDragLaneSpline() {
    SplineManager* splines = Splines();
    // One past the last lane spline, returned when no lane has nodes within reach;
    // GetDragLaneForSpline turns it into 4.
    int best = 6;
    float bestDistance = 9999.0f;
    for (int spline = 2; spline <= 5; ++spline) {
        if (!HasNodes(spline)) continue;
        const vector3df position = GetPosition();
        const float d = std::fabs(splines->GetSignedDistance(spline, splines->FindSegment(spline, position).end, position));
        if (d < bestDistance) {
            bestDistance = d;
            best = spline;
        }
    }
    return best;
}
