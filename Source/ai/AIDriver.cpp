/*
 * Drives a computer-controlled car: every frame it picks a behaviour and turns it into a lane
 * offset, steering, a target speed and finally control request bits. Update chooses between the
 * drag path and the race path, and both end in ApplyControls, which needs targetSpeed and the
 * nitro state settled beforehand. In a race LaneStep runs before ObstacleStep, so a sidestep found
 * in one frame moves the car in the next. The obstacle result also decides, later in the same
 * frame, whether a drift may go on. Some nitro and bonus state is static and therefore shared by
 * all drivers.
 */
#include "ai/AIDriver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Physics/CollisionInfo.h"
#include "Physics/CollisionManager.h"
#include "ai/AITargetSpeed.h"
#include "ai/CameraManager.h"
#include "ai/SplineManager.h"
#include "application/Application.h"
#include "application/DebugText.h"
#include "application/Game.h"
#include "application/GameUtils.h"
#include "application/StateManager.h"
#include "cars/PlayerCarControls.h"
#include "cars/RaceCar.h"
#include "cars/RaceCarRules.h"
#include "cars/TrafficCar.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "world/RaceWorld.h"
#include "world/TrackScene.h"
#include "zorvex/core/line3d.h"

using zorvex::core::vector3df;

// The same integer as AIDriver::dragNitroClock, which is a reference to it; -1 is its reset value.
int g_dragRaceClockMs = -1;

bool AIDriver::aiNitroInUse = false;
bool AIDriver::bonusBandA = false;
bool AIDriver::bonusBandB = false;
int& AIDriver::dragNitroClock = g_dragRaceClockMs;

namespace {

constexpr int kDragRace = ERACETYPE_DRAG;
// Damage state bits that end an attack and forbid a drift.
constexpr std::uint32_t kHeavyDamageBits = 0x1000 | 0x10000;

// Indexed directly by behaviour value, so the order must follow the enum.
const char* const kBehaviourNames[AIBHV_COUNT] = {
    "AIBHV_CAUTIOUS",   "AIBHV_COLLECTOR", "AIBHV_GODLIKE",  "AIBHV_RANKSPEED", "AIBHV_MAXSPEED",
    "AIBHV_AGGRESSIVE", "AIBHV_WRECKLESS", "AIBHV_HUNTER",   "AIBHV_EVASIVE",   "AIBHV_DEFENSIVE",
    "AIBHV_ALIGN",      "AIBHV_ATTACK",    "AIBHV_TEASE",    "AIBHV_USENITRO",  "AIBHV_CARSTART",
};
// Has one entry more than there are lanes, because Reset stores LANEBHV_COUNT as the lane until
// LaneStep picks one.
const char* const kLaneNames[LANEBHV_COUNT + 1] = {
    "LANEBHV_LEFT_MAX",  "LANEBHV_LEFT_4",  "LANEBHV_LEFT_3",  "LANEBHV_LEFT_2",  "LANEBHV_LEFT",
    "LANEBHV_LEFT_MIN",  "LANEBHV_CENTER",  "LANEBHV_RIGHT_MIN", "LANEBHV_RIGHT", "LANEBHV_RIGHT_2",
    "LANEBHV_RIGHT_3",   "LANEBHV_RIGHT_4", "LANEBHV_RIGHT_MAX", "LANEBHV_COUNT",
};
const char* const kDragNames[DRAGBHV_COUNT] = {"DRAGBHV_LEFT_2", "DRAGBHV_LEFT_1", "DRAGBHV_RIGHT_1",
                                               "DRAGBHV_RIGHT_2"};

int RaceTypeNow() {
    Game* game = Game::GetInstance();
    return game ? game->GetRaceType() : 0;
}

int LapCountNow() {
    Game* game = Game::GetInstance();
    return game ? game->GetLapCount() : 0;
}

// A nitro value of exactly 0 is what counts as running here.
bool IsNitroOn(RaceCar& car) { return car.GetNitroValue(false) == 0; }

// A traffic car's lateral offset: its signed distance from the racing line
// at its nearest segment.
float TrafficLateral(Car& traffic) {
    // Without a spline 0 the traffic car reads as being on the line, at offset 0.
    SplineManager* splines = SplineManager::Peek();
    if (!splines || !splines->GetSpline(0)) return 0.0f;
    const vector3df position = traffic.GetPosition();
    return splines->GetSignedDistance(0, splines->FindSegment(0, position).end, position);
}

float LateralOf(Car& other, bool traffic) { return traffic ? TrafficLateral(other) : other.GetLateralOffset(); }

} // namespace

// An out-of-range value gives an empty string and never null, so the result can go straight to a
// %s.
const char* AIBehaviourName(int behaviour) {
    return behaviour >= 0 && behaviour < AIBHV_COUNT ? kBehaviourNames[behaviour] : "";
}
const char* LaneBehaviourName(int lane) { return lane >= 0 && lane <= LANEBHV_COUNT ? kLaneNames[lane] : ""; }
const char* DragBehaviourName(int lane) { return lane >= 0 && lane < DRAGBHV_COUNT ? kDragNames[lane] : ""; }

// ---- binding and reset ---------------------------------------------------------------

void AIDriver::Attach(RaceCar* owner) {
    // The selector gets its car before Reset reaches it. In multiplayer it is left alone, since
    // Update does not run it there.
    car = owner;
    if (!racerules::IsMultiplayerGame()) selector.car = owner;
    Reset(true);
}

void AIDriver::Reset(bool full) {
    const bool multiplayer = racerules::IsMultiplayerGame();
    lane = LANEBHV_COUNT;
    behaviour = previousBehaviour = AIBHV_GODLIKE;
    // A partial reset keeps the selector's state.
    if (!multiplayer && full) selector.Reset();
    overrideElapsed = -1.0f;
    laneOverride = sidestep = nitroPermitted = drifting = driftRelease = obstacleBlocked = false;
    nitroTimer = nitroCooldown = sidestepTimer = 0;
    sidestepOffset = 0.0f;
    difficulty = multiplayer ? AIDIFF_HARD : AIDIFF_NONE;
    // These are static, so resetting one driver clears them for every driver.
    aiNitroInUse = bonusBandA = bonusBandB = false;
    dragNitroClock = -1;
}

// ---- car values ----------------------------------------------------------------------

float AIDriver::MaxSpeed() const {
    if (!car) return 0.0f;
    // The limit of the top gear, converted from metres per second to km/h: 50 becomes 180. The
    // clamp keeps the table index within 0 to 7.
    const int gears = std::clamp(car->GetGearCount(), 0, 7);
    return 3.6f * car->m_gearSpeedLimit[gears];
}

// Visits visible racers first, then visible traffic, passing true for traffic. The callback cannot
// stop the walk, so users that have their answer must ignore the remaining calls.
void AIDriver::ForEachOtherCar(const Car* self, const std::function<void(Car&, bool)>& f) {
    for (int i = 0; i < GetRacerCount(); ++i) {
        RaceCar* other = GetRacer(i);
        if (other && other != self && other->IsVisible()) f(*other, false);
    }
    for (int i = 0; i < GetTrafficCarCount(); ++i) {
        Car* other = GetTrafficCar(i);
        if (other && other != self && other->IsVisible()) f(*other, true);
    }
}

bool AIDriver::IsOnCustomSpline() const {
    SplineManager* splines = SplineManager::Peek();
    const Spline* spline = splines && car ? splines->GetSpline(car->GetSplineIndex()) : nullptr;
    return spline && spline->type == SPLINETYPE_CUSTOM;
}

float AIDriver::HalfWidth() const { return car ? 0.5f * car->Param(carparam::BoxWidth) : 0.0f; }

// The exact comparison works because DriftStep brings the angle back to precisely 0.
bool AIDriver::HasPendingYawCorrection() const { return car && car->GetDriftAngle() != 0.0f; }

bool AIDriver::IsRightOf(int racer) const {
    RaceCar* other = GetRacer(racer);
    if (!other || !car) return false;
    vector3df towards = car->GetPosition() - other->GetPosition();
    // Height is removed so that a slope between the cars does not affect the side.
    towards.Y = 0.0f;
    towards.normalize();
    // Only the sign matters; a car straight ahead or behind gives 0 and counts as right.
    return other->GetRightVector().dotProduct(towards) >= 0.0f;
}

// ---- the frame -----------------------------------------------------------------------

void AIDriver::Update(int dtMs) {
    if (!car) return;
    const int raceType = RaceTypeNow();
    const bool multiplayer = racerules::IsMultiplayerGame();
    // Saved before the next line overwrites it, so both values are at hand during the frame.
    previousBehaviour = behaviour;
    // Multiplayer, time attack and drift races use a fixed behaviour, and the selector is not
    // advanced in them.
    behaviour = !multiplayer && raceType != ERACETYPE_TIMEATTACK && raceType != ERACETYPE_DRIFT ? selector.Update(dtMs) : AIBHV_RANKSPEED;
    // In a three-lap race the car finishes on entering lap 4. This is done before driving, so the
    // target speed drops to 0 in the same frame.
    if (!multiplayer && !car->HasFinished() && car->GetLap() > LapCountNow()) car->SetFinished(true);
    if (raceType == kDragRace)
        DriveDrag(dtMs);
    else
        DriveRace(dtMs);
}

// A finished car keeps steering and can still change lanes, but its target stays 0 and its nitro
// step is skipped.
void AIDriver::DriveDrag(int dtMs) {
    const bool finished = car->HasFinished();
    float target = 0.0f;
    if (!finished) target = GetDragTargetSpeed(MaxSpeed());
    DragStartStep();
    if (behaviour != AIBHV_CAUTIOUS && car->GetLaneChangeCooldown() <= 0) DragLaneStep(target);
    float steer = 0.3f * car->GetAngleToTarget();
    // Far from the line the steering gain is cut: an angle of 0.2 gives 0.06 near the line and
    // 0.021 from 1.5 outwards.
    if (std::fabs(car->GetLateralOffset()) >= 1.5f) steer *= 0.35000002f;
    car->SetAiSteering(steer);
    targetSpeed = static_cast<std::int32_t>(target);
    if (!finished) DragNitroStep(dtMs);
    ApplyControls();
}

// A finished car still follows lanes, but skips obstacles, nitro and drifting, so its drift angle
// stays as it was.
void AIDriver::DriveRace(int dtMs) {
    const bool finished = car->HasFinished();
    LaneStep(dtMs);
    float target = 0.0f;
    if (!finished) {
        target = GetTargetSpeed(MaxSpeed());
        ObstacleStep(target);
    }
    // Averages the new steering with last frame's to damp jumps: an angle of 0.4 after a steering
    // of 0.02 gives 0.06 + 0.01 = 0.07. The result is then limited to 0.09 either way.
    const float steer = 0.5f * (0.3f * car->GetAngleToTarget()) + 0.5f * car->GetAiSteering();
    car->SetAiSteering(std::clamp(steer, -0.09f, 0.09f));
    targetSpeed = static_cast<std::int32_t>(target);
    // Overrides whatever target was computed, including in the frame in which the time runs out.
    if (car->m_aiStopTime > 0) {
        car->m_aiStopTime -= dtMs;
        targetSpeed = 0;
    }
    if (!finished) {
        NitroStep(dtMs);
        DriftStep(dtMs);
    }
    ApplyControls();
}

// ---- lanes ---------------------------------------------------------------------------

int AIDriver::NearestClearLane(float offset, const bool (&clear)[LANEBHV_COUNT]) {
    // The centre lane is the answer when no lane is clear.
    int best = LANEBHV_CENTER;
    float bestDistance = 0.0f;
    bool found = false;
    for (int l = 0; l < LANEBHV_COUNT; ++l) {
        if (!clear[l]) continue;
        const float distance = std::fabs(kLaneOffsets[l] - offset);
        // Strictly less, so of two equally near lanes the lower index wins.
        if (!found || distance < bestDistance) {
            best = l;
            bestDistance = distance;
            found = true;
        }
    }
    return best;
}

// Settles one lateral target by precedence: a running lane override, then a custom spline's
// centre, then a sidestep, then the behaviour's own offset or lane. The returns before the end
// keep the car's previous lane offset.
void AIDriver::LaneStep(int dtMs) {
    car->m_aiAttacking = false;
    const float own = car->GetLateralOffset();
    // Both searches test the lanes on this car's spline, node and speed.
    bool clear[LANEBHV_COUNT] = {};
    if (SplineManager* splines = SplineManager::Peek())
        for (int l = 0; l < LANEBHV_COUNT; ++l)
            clear[l] = splines->IsLaneClear(car->GetSplineIndex(), car->GetCurrentPathNode(), l, car->GetSpeedKmh());
    // Starts from where the car is now and not from last frame's lane.
    lane = NearestClearLane(own, clear);
    RaceCar* player = GetRacer(-1);
    int playerLane = lane;
    float playerOffset = 0.0f;
    if (!racerules::IsMultiplayerGame() && player) {
        playerOffset = player->GetLateralOffset();
        playerLane = NearestClearLane(playerOffset, clear);
    }

    bool hasOffset = false;
    float offset = 0.0f;
    switch (behaviour) {
    case AIBHV_DEFENSIVE:
    case AIBHV_TEASE:
        lane = playerLane;
        break;
    case AIBHV_ALIGN:
        // Runs beside the player: with the player at 1.0 the target is -2.5 or 4.5, depending on
        // the saved side. Once the timer is out, the nearest clear lane applies.
        if (selector.alignTimer > 0) {
            offset = playerOffset + (selector.savedSide ? -3.5f : 3.5f);
            hasOffset = true;
        }
        break;
    case AIBHV_ATTACK:
        car->m_aiAttacking = true;
        offset = playerOffset;
        hasOffset = true;
        break;
    case AIBHV_CARSTART:
        offset = startOffset;
        hasOffset = true;
        break;
    default:
        break;
    }
    const bool custom = IsOnCustomSpline();
    // Set before requests are read, so a forced request can still replace it and the centre
    // becomes the lane to restore.
    if (custom) lane = LANEBHV_CENTER;

    if (SplineManager* splines = SplineManager::Peek()) {
        std::vector<LaneRequest>& requests = splines->GetLaneRequests();
        const auto mine = std::find_if(requests.begin(), requests.end(),
                                       [this](const LaneRequest& r) { return r.carId == car->GetId(); });
        // The fields are copied before the erase, which invalidates the iterator. One request for
        // this car is consumed per frame.
        if (mine != requests.end()) {
            overrideLane = mine->lane;
            overrideCarId = mine->carId;
            overrideDuration = mine->time;
            overrideForce = mine->force;
            requests.erase(mine);
            // A request without force cancels a running override, and its lane is not followed.
            if (overrideForce) {
                overrideElapsed = 0.0f;
                restoreLane = lane;
                laneOverride = true;
            } else {
                laneOverride = false;
            }
        }
    }
    if (laneOverride) {
        // A duration of -1 holds until another request or a reset. Otherwise the starting frame
        // counts too: a time of 500 at 16 ms per frame holds for 31 frames (496) and ends on the
        // 32nd (512).
        if (overrideDuration != -1.0f) overrideElapsed += static_cast<float>(dtMs);
        if (overrideDuration != -1.0f && overrideElapsed > overrideDuration) {
            laneOverride = false;
            lane = restoreLane;
        } else {
            lane = overrideLane;
        }
    }

    // A lane outside the spline's lanes (a request for "no lane") leaves
    // the target where it is.
    const bool realLane = lane >= 0 && lane < LANEBHV_COUNT;
    float d = 0.0f;
    if (laneOverride || custom) {
        if (!realLane) return;
        // Overrides and custom splines skip the path check, and a pending sidestep's timer stands
        // still meanwhile.
        d = kLaneOffsets[lane];
    } else if (sidestep) {
        // When the time is up the last offset stays for this frame, and normal lane choice resumes
        // in the next.
        sidestepTimer -= dtMs;
        if (sidestepTimer <= 0) {
            sidestep = false;
            return;
        }
        d = sidestepOffset;
    } else {
        if (hasOffset)
            d = offset;
        else if (realLane)
            d = kLaneOffsets[lane];
        else
            return;
        // If a car is in the way, the old target is kept and the move is tried again next frame.
        if (!IsPathClear(own, d)) return;
    }
    car->SetLaneOffset(d);
}

// Blocked when a car within 5.5 along the track, ahead or behind, lies strictly between the two
// offsets. Moving from -1 to 3, a car at 2 blocks and one at exactly 3 does not.
bool AIDriver::IsPathClear(float a, float b) const {
    const float low = std::min(a, b);
    const float high = std::max(a, b);
    bool clear = true;
    ForEachOtherCar(car, [&](Car& other, bool traffic) {
        if (!clear || std::fabs(car->GetGapTo(&other, false)) > 5.5f) return;
        const float lateral = LateralOf(other, traffic);
        if (lateral > low && lateral < high) clear = false;
    });
    return clear;
}

// ---- cars ahead ----------------------------------------------------------------------

void AIDriver::ObstacleStep(float& target) {
    // Rebuilt each frame. In the gaps used below, a negative value is a car in front.
    obstacles.clear();
    obstacleBlocked = false;
    RaceCar* player = GetRacer(-1);
    const float ownSpeed = car->GetSpeedKmh();
    vector3df heading = car->GetForwardVector();
    heading.normalize();
    ForEachOtherCar(car, [&](Car& other, bool traffic) {
        // Under other behaviours the player is not something to avoid.
        if (&other == player && behaviour != AIBHV_RANKSPEED) return;
        const float g = car->GetGapTo(&other, false);
        vector3df otherHeading = other.GetForwardVector();
        otherHeading.normalize();
        const bool sameDirection = heading.dotProduct(otherHeading) >= 0.0f;
        // Oncoming traffic closes in faster, so it is noticed from further away.
        const float lower = traffic && !sameDirection ? -70.0f : -50.0f;
        // Written as a negated test so that a NaN gap is rejected as well.
        if (!(g > lower && g < 4.0f)) return;
        if (!traffic) {
            if (behaviour == AIBHV_CARSTART) return;
            if (g < -4.0f) {
                // Positive when the other racer is pulling away, negative when this car is
                // catching up.
                const float v = other.GetSpeedKmh() - ownSpeed;
                // The further ahead a racer is, the more slowly it must be going to count. At a
                // gap of -20 one that is 10 km/h slower is ignored, while one 20 km/h slower
                // becomes an obstacle. A gap of exactly -15 or -30 falls in the further band.
                if ((g > -15.0f && v >= -1.0f) || (g > -30.0f && g <= -15.0f && v >= -15.0f) ||
                    (g <= -30.0f && v >= -30.0f))
                    return;
            }
        }
        AIObstacle o;
        o.isTraffic = traffic;
        o.gap = g;
        o.lateral = LateralOf(other, traffic);
        o.position = other.GetPosition();
        o.left = -other.GetRightVector();
        o.left.normalize();
        o.sameDirection = sameDirection;
        obstacles.push_back(o);
    });

    const float w = HalfWidth();
    const float own = car->GetLateralOffset();
    const AIObstacle* nearest = nullptr;
    for (const AIObstacle& o : obstacles) {
        // Looks for a car in front that overlaps this one's path: with a half width of 1, anything
        // less than 2.2 to either side. Cars slightly behind are passed over here but still count
        // when a side is tested for room.
        if (o.gap > 0.0f || o.lateral <= own - 2.2f * w || o.lateral >= own + 2.2f * w) continue;
        if (!nearest || o.gap > nearest->gap) nearest = &o;
    }
    if (!nearest) return;
    // While the car is turned by a drift it does not sidestep. The flag makes DriftStep end the
    // drift, and once the angle is back at 0 a sidestep becomes possible.
    if (HasPendingYawCorrection()) {
        obstacleBlocked = true;
        return;
    }

    bool hitA = false, hitB = false;
    if (CollisionManager* walls = CollisionManager::GetInstance()) {
        CollisionInfo info;
        const vector3df& p = nearest->position;
        // Probes for a wall four half widths to the obstacle's left, then to its right if the left
        // was open, so at most one of the two flags is set.
        hitA = walls->IntersectSegment(zorvex::core::line3df(p, p + nearest->left * (4.0f * w)), &info, true);
        if (!hitA)
            hitB = walls->IntersectSegment(zorvex::core::line3df(p, p - nearest->left * (4.0f * w)), &info, true);
    }
    // The two passing offsets: an obstacle at 2 with a half width of 1 gives -1 and 5.
    const float m = nearest->lateral - 3.0f * w;
    const float p = nearest->lateral + 3.0f * w;
    // The probes follow the obstacle's own left and right, which swap sides for a car facing the
    // other way.
    bool mBlocked = nearest->sameDirection ? hitB : hitA;
    bool pBlocked = nearest->sameDirection ? hitA : hitB;
    // The obstacle being passed is three half widths from either candidate, outside the 2.2
    // tested, so it cannot block its own bypass.
    const auto crowded = [&](float candidate) {
        return std::any_of(obstacles.begin(), obstacles.end(), [&](const AIObstacle& o) {
            return o.lateral > candidate - 2.2f * w && o.lateral < candidate + 2.2f * w;
        });
    };
    mBlocked = mBlocked || crowded(m);
    pBlocked = pBlocked || crowded(p);

    float chosen;
    if (mBlocked && pBlocked) {
        // With no way round, the car slows to three quarters of its current speed: 200 gives 150.
        target = 0.75f * ownSpeed;
        return;
    }
    // If both sides are open the one nearer to the car wins, with ties going to the higher offset.
    // From 0, the choice between -1 and 5 is -1.
    if (pBlocked)
        chosen = m;
    else if (mBlocked)
        chosen = p;
    else
        chosen = std::fabs(p - own) <= std::fabs(m - own) ? p : m;
    // LaneStep applies this from the next frame. The timer restarts at 1000 ms each time an
    // obstacle is found, so the sidestep outlasts the last sighting by about a second.
    sidestep = true;
    sidestepTimer = 1000;
    sidestepOffset = chosen;
}

// ---- drifting ------------------------------------------------------------------------

void AIDriver::DriftStep(int dtMs) {
    const float speed = car->GetSpeedKmh();
    const bool multiplayer = racerules::IsMultiplayerGame();
    int darkCorners = 0;
    for (int i = 0; i < 4; ++i)
        if (car->GetBox().GetCornerColour(i).a <= 0.5f) ++darkCorners;
    // Needs at least three corners with an alpha of 0.5 or less, besides normal rank driving on
    // spline 0, enough speed, no nitro timer, no heavy damage and no blocked sidestep.
    bool allowed = darkCorners >= 3 && behaviour == AIBHV_RANKSPEED && car->GetSplineIndex() == 0 && nitroTimer == 0 &&
                   speed >= 100.0f && !car->TestDamageFlags(kHeavyDamageBits) && !obstacleBlocked;
    if (allowed && !multiplayer) {
        RaceCar* player = GetRacer(-1);
        const float g = player ? car->GetGapTo(player, false) : 0.0f;
        // The player may be at most 10 in front or 100 behind.
        allowed = player && g >= -10.0f && g <= 100.0f;
    }
    // Starting a drift in multiplayer takes 20000 on a global clock and sets it back to 0, so one
    // start delays the next, whichever driver makes it. A drift already running is not tested
    // again.
    if (allowed && multiplayer && !drifting) {
        if (g_nMpAIClock < 20000)
            allowed = false;
        else
            g_nMpAIClock = 0;
    }
    if (allowed) {
        drifting = true;
    } else if (drifting) {
        drifting = false;
        driftRelease = false;
    }

    const float maxSpeed = MaxSpeed();
    // Rate of change per second. At 200 of a possible 250 it is 11 + 4 = 15, or 0.3 in a 20 ms
    // frame. The test on maxSpeed avoids a division by zero.
    const float k = 11.0f + (maxSpeed > 0.0f ? 5.0f * std::max(speed, 100.0f) / maxSpeed : 0.0f);
    const float step = k * static_cast<float>(dtMs) / 1000.0f;
    float y = car->GetDriftAngle();
    // Stops at 0 and does not cross it, so the angle cannot flicker from side to side.
    const auto towardZero = [](float value, float by) {
        if (value > 0.0f) return std::max(0.0f, value - by);
        return std::min(0.0f, value + by);
    };
    if (!drifting) {
        // Outside a drift the angle unwinds 1.7 times as fast.
        if (y != 0.0f) y = towardZero(y, 1.7f * step);
    } else if (driftRelease) {
        y = towardZero(y, step);
        // Below 25 the angle may build up again, so a long drift in one direction swings between
        // about 25 and 32.
        if (std::fabs(y) < 25.0f) driftRelease = false;
    } else {
        float sign = 1.0f;
        if (SplineManager* splines = SplineManager::Peek()) {
            int node = car->GetCurrentPathNode();
            // Looks ahead along the spline by a fifth of the speed, 30 at 150 km/h, and leans
            // toward the side on which that point lies.
            const vector3df point = splines->GetPointAtDistance(car->GetSplineIndex(), node, car->GetPosition(),
                                                                0.2f * std::max(speed, 100.0f), car->GetLaneOffset());
            if (car->GetAngleToTarget(&point) < 0.0f) sign = -1.0f;
        }
        y = std::clamp(y + sign * step, -32.0f, 32.0f);
        // Exact equality is reliable because clamp returns the limit itself.
        if (std::fabs(y) == 32.0f) driftRelease = true;
    }
    car->SetDriftAngle(y);
}

// ---- controls ------------------------------------------------------------------------

void AIDriver::ApplyControls() {
    PlayerCarControls* controls = car->Car::GetControls();
    if (!controls) return;
    // Cleared before the enabled test, so disabled controls do not keep last frame's requests.
    controls->SetRequests(0);
    if (!controls->IsEnabled()) return;
    const float speed = car->GetSpeedKmh();
    const float e = static_cast<float>(targetSpeed) - speed;
    const bool nitro = IsNitroOn(*car);
    const int raceType = RaceTypeNow();
    std::uint32_t bits = 0;
    // With a target of 180, a speed of 165 accelerates with the hard bit if allowed, 190 brakes
    // with the soft bit if allowed, and 210 brakes without it. Exactly on target also brakes.
    const auto byError = [&](bool hard, bool soft, bool coast) {
        if (e > 0.0f) return AICTRL_ACCELERATE | (hard && e > 10.0f ? AICTRL_HARD : 0u);
        return AICTRL_BRAKE | (soft && e > -20.0f ? AICTRL_SOFT : 0u) | (coast ? AICTRL_COAST : 0u);
    };
    if (nitro) {
        // Nitro ignores the speed error, so even a target of 0 does not brake the car while it
        // runs.
        bits = AICTRL_ACCELERATE;
    } else if (raceType == kDragRace) {
        // The throttle stays down; over its target speed the car brakes too.
        bits = AICTRL_ACCELERATE | byError(false, false, false);
    } else if (racerules::IsMultiplayerGame()) {
        bits = AICTRL_ACCELERATE | byError(true, true, false);
    } else if (behaviour == AIBHV_CARSTART) {
        // The hard and medium settings add a boost bit while below target; on easy the braking is
        // softened.
        if (e > 0.0f)
            bits = AICTRL_ACCELERATE | (difficulty == AIDIFF_HARD     ? AICTRL_BOOST_MID
                                        : difficulty == AIDIFF_MEDIUM ? AICTRL_BOOST_LOW
                                                                      : 0u);
        else
            bits = AICTRL_BRAKE | (difficulty == AIDIFF_EASY ? AICTRL_SOFT : 0u);
    } else {
        RaceCar* player = GetRacer(-1);
        const float g = player ? car->GetGapTo(player, false) : 0.0f;
        // With the player up to 40 behind, the car paces itself against the player and targetSpeed
        // plays no part.
        if (player && g > 0.0f && g <= 40.0f && !car->HasFinished()) {
            const float lead = player->GetSpeedKmh() - speed;
            // Eases off when the player is at 180 or more and slower than this car. With the
            // player at 200 and this car at 198 it keeps accelerating, except in a BEATEMALL race,
            // where a lead below 3 also makes it lift.
            const bool lift = player->GetSpeedKmh() >= 180.0f && lead < (raceType == ERACETYPE_BEATEMALL ? 3.0f : 0.0f);
            bits = lift ? AICTRL_BRAKE | AICTRL_SOFT | AICTRL_COAST : AICTRL_ACCELERATE;
        } else {
            bits = byError(true, true, behaviour != AIBHV_RANKSPEED);
        }
    }
    controls->AddRequests(bits);
}

// ---- debug line ----------------------------------------------------------------------

void AIDriver::DrawDebugLine() {
    if (!car) return;
    RaceCar* player = GetRacer(-1);
    const bool drag = RaceTypeNow() == kDragRace;
    static const char* const kDifficulty[] = {"EASY", "MEDIUM", "HARD"};
    const int place = car->GetRacePosition();
    char text[256];
    // Bounded by the buffer size, so an overlong line is cut and not overrun.
    std::snprintf(text, sizeof text, "%d. #%i %s %dkph %dkph %dkph %dm %s %s %s", place, car->GetId(),
                  drag ? DragBehaviourName(car->GetDragLane()) : LaneBehaviourName(lane),
                  static_cast<int>(car->GetSpeedKmh()), targetSpeed, static_cast<int>(MaxSpeed()),
                  player ? static_cast<int>(car->GetGapTo(player, true)) : 0, IsNitroOn(*car) ? "ON" : "OFF",
                  AIBehaviourName(behaviour), difficulty >= 0 && difficulty <= 2 ? kDifficulty[difficulty] : "");
    Application* app = Application::GetInstance();
    const int half = app ? app->GetVirtualHeight() / 2 : 0;
    const int racers = GetRacerCount();
    // Red for the car the camera follows, whichever racer that is.
    Game* game = Game::GetInstance();
    CameraManager* cameras = game ? game->GetCameraManager() : nullptr;
    // The traffic test comes first because the target id is looked up among the racers.
    const bool followed = cameras && !cameras->m_bTargetIsTraffic && GetRacer(cameras->GetTargetCarId()) == car;
    // Rows are stacked upwards from mid-screen by place: with 8 racers, first place is 80 above
    // the middle and last is 10 above.
    AddDebugText(text, 10, half - (racers - place + 1) * 10, followed ? 2 : 5, false, 0);
    // One row above first place. Each driver draws this heading again at the same spot.
    AddDebugText("Rank ID LaneBehavior Speed TSpeed MSpeed Dist Nitro AIBehavior Difficulty", 10,
                 half - racers * 10 - 10, 1, false, 0);
}
