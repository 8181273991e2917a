// The crash camera: a scripted shot of the crashed car from a named preset,
// in a frame aligned with the track, kept off walls and above the floor,
// optionally zooming and drifting, step by step for a fixed time.
#include <algorithm>
#include <cmath>

#include "ai/CameraManager.h"
#include "ai/SplineManager.h"
#include "application/GameUtils.h"
#include "Physics/PhysicObject.h"
#include "cars/RaceCar.h"
#include "Network/MpManager.h"
#include "Physics/CollisionInfo.h"
#include "Physics/CollisionManager.h"
#include "world/RaceWorld.h"
#include "zorvex/core/line3d.h"
#include "zorvex/scene/CCameraSceneNode.h"

using zorvex::core::vector3df;

namespace {


// Gives one frame's part of a drift, where tdt is the frame's share of the step. A drift of -10 in
// a 2000 ms step moves -0.1 in a 20 ms frame.
vector3df Drift(const vector3df& drift, float tdt) {
    return {InterpolateInRange(0.0f, drift.X, 0.0f, tdt, 1.0f), InterpolateInRange(0.0f, drift.Y, 0.0f, tdt, 1.0f),
            InterpolateInRange(0.0f, drift.Z, 0.0f, tdt, 1.0f)};
}

} // namespace

// Sets up state without touching the camera. The first UpdateCrash call sees the start flag and
// begins the shot; the row of -1 tells StartCrashStep to pick a row and begin at step 0.
void CameraManager::StartCrashCamera(int carId, int durationMs, int attackerId) {
    SetTarget(carId, false);
    m_nChaseMode = CHASEMODE_CRASH;
    m_crash.m_nDurationMs = durationMs;
    m_crash.m_bStartStep = true;
    m_crash.m_nPreset = m_crash.m_nRow = m_crash.m_nStep = -1;
    m_crash.m_nAttackerId = attackerId;
}

// Moves to the next step and resets its running values. When the row has no further step it
// returns before changing anything, so the current shot simply continues.
void CameraManager::StartCrashStep() {
    CrashCameraState& c = m_crash;
    int step = 0;
    bool local = false;
    if (c.m_nRow == -1) {
        local = m_nTargetCarId == 0;
        if (MpManager* mp = MpManager::GetInstance(); mp && mp->IsMultiplayer())
            local = m_nTargetCarId == GetLocalRacerIndex();
        c.m_nRow = kCrashCameraRow;
    } else {
        // Rows have four entries, so after step 3 the next index would lie outside the table.
        if (c.m_nStep > 2) return;
        step = c.m_nStep + 1;
    }
    const CrashCameraStep& e = kCrashCameraSteps[c.m_nRow][step];
    if (e.m_nPreset < 0 || e.m_nPreset >= kCrashCameraPresetCount) return;
    c.m_nStep = step;
    c.m_nPreset = e.m_nPreset;
    c.m_nRemainingMs = static_cast<int>(static_cast<float>(c.m_nDurationMs) * e.m_fFactor);
    const CrashCameraPreset& preset = kCrashCameraPresets[c.m_nPreset];
    c.m_vOffset = preset.m_vOffset;
    c.m_vTargetOffset = preset.m_vTargetOffset;
    // Zero vectors mean "no earlier frame", which makes UpdateCrash start from the node's own
    // position and target.
    c.m_vLastPosition = c.m_vLastTarget = vector3df();
    c.m_fZoomDone = 0.0f;
    c.m_bFirstFrame = true;
    c.m_bStartStep = false;

    // The basis: side, up, along the track.
    RaceCar* car = GetRacer(m_nTargetCarId);
    vector3df along(0.0f, 0.0f, 1.0f);
    if (car) {
        if (SplineManager* splines = SplineManager::Peek(); splines && splines->GetSpline(car->GetSplineIndex())) {
            // Without a car or a spline, along stays at world +Z, so the basis is still usable.
            along = splines->GetSegmentDirection(car->GetSplineIndex(), car->GetCurrentPathNode());
            along.normalize();
        }
        if (local) {
            // The heading of the car's box, its pending drift turn included.
            const float yaw = car->GetBox().GetRotation().Y;
            // The third row of the rotation by -yaw about +Y.
            const vector3df z(-std::sin(-yaw), 0.0f, std::cos(-yaw));
            // The track direction may run against the car. Turning it round lets a positive third
            // component of an offset lie ahead of the local car.
            if (along.dotProduct(z) < 0.0f) along = -along;
        }
    }
    const vector3df up(0.0f, 1.0f, 0.0f);
    vector3df side = along.crossProduct(up);
    side.normalize();
    // Mirrors the shot according to which side of the track line the car is on.
    if (car && car->GetLateralOffset() > 0.0f) side = -side;
    c.m_vBasis[0] = side;
    c.m_vBasis[1] = up;
    c.m_vBasis[2] = along;

    // The source holds world positions, not car offsets, to match the world values UpdateCrash
    // blends with. Preset 0 has a fraction of 0.5, so a 2000 ms step blends for 1000 ms.
    if (preset.m_fBlendFraction != 0.0f && m_pCameraNode) {
        CameraParams source{};
        source.m_fFov = 55.0f;
        source.m_vPosition = m_pCameraNode->getAbsolutePosition();
        source.m_vTarget = m_pCameraNode->getTarget();
        StartTransition(source, static_cast<int>(preset.m_fBlendFraction * static_cast<float>(c.m_nRemainingMs)), 1.0f,
                        nullptr, true, kNoCameraIndex);
    }
}

// Works out one frame of the shot from its own stored position and target, then applies zoom and
// transition on top of them. It reads the game's frame time itself and should be called once per
// frame.
void CameraManager::UpdateCrash() {
    CrashCameraState& c = m_crash;
    const int dt = GetGameFrameTime();
    if (c.m_bStartStep) {
        StartCrashStep();
        c.m_bStartStep = false;
    }
    // The indices are -1 until a step has started, so this also guards the table lookups below.
    if (c.m_nPreset < 0 || c.m_nRow < 0 || c.m_nStep < 0 || !m_pCameraNode) return;
    const CrashCameraPreset& preset = kCrashCameraPresets[c.m_nPreset];
    const bool transition = IsTransitionActive();
    RaceCar* car = GetRacer(m_nTargetCarId);
    if (!car) return;
    const auto inBasis = [&c](const vector3df& v) {
        return c.m_vBasis[0] * v.X + c.m_vBasis[1] * v.Y + c.m_vBasis[2] * v.Z;
    };

    vector3df T = m_pCameraNode->getTarget();
    vector3df C = m_pCameraNode->getAbsolutePosition();
    // The node may hold a zoomed or blended position. Going on from the stored one keeps those
    // effects from adding up frame by frame.
    if (!IsZeroVector(c.m_vLastPosition)) C = c.m_vLastPosition;
    if (!IsZeroVector(c.m_vLastTarget)) T = c.m_vLastTarget;

    const float total = static_cast<float>(c.m_nDurationMs) * kCrashCameraSteps[c.m_nRow][c.m_nStep].m_fFactor;
    const float elapsed = c.m_bFirstFrame ? 0.0f : static_cast<float>(static_cast<int>(total) - c.m_nRemainingMs);
    const float t = elapsed / total;
    const float tdt = static_cast<float>(dt) / total;
    c.m_nRemainingMs -= dt;
    // The first frame places the camera relative to the car for every preset; without m_bFollow it
    // then stays where it was put.
    const bool follow = c.m_bFirstFrame || preset.m_bFollow != 0;

    // Zoom.
    const float z = preset.m_fZoom;
    // Delay and time are shares of the step. Preset 10, with zoom 0.5 and time 0.1, gains 0.05 in
    // a 20 ms frame of a 2000 ms step; the last increment is cut so that it ends exactly at the
    // goal.
    if (z != 0.0f && preset.m_fZoomTime != 0.0f && t >= preset.m_fZoomDelay && c.m_fZoomDone != z) {
        float h = InterpolateInRange(0.0f, z, 0.0f, tdt, preset.m_fZoomTime);
        if (c.m_fZoomDone + h > z) h = z - c.m_fZoomDone;
        c.m_fZoomDone += h;
    }
    // Drift.
    if (!IsZeroVector(preset.m_vOffsetDrift)) c.m_vOffset += Drift(preset.m_vOffsetDrift, tdt);
    // Height is kept apart until the floor probe is done, so it counts from the floor rather than
    // from the car.
    const float y = c.m_vOffset.Y;
    const vector3df O = inBasis(vector3df(c.m_vOffset.X, 0.0f, c.m_vOffset.Z));
    if (follow) {
        C = car->GetPosition() + O;
    } else {
        C += O;
        // C already contains this offset. Clearing it means later frames add just their new drift.
        c.m_vOffset.X = 0.0f;
        c.m_vOffset.Z = 0.0f;
    }
    CollisionManager* collision = CollisionManager::GetInstance();
    if (collision) {
        // Walls: a hit moves the camera sideways only.
        CollisionInfo info;
        if (collision->IntersectSegment(zorvex::core::line3d<float>(T, C), &info, false)) {
            C.X = info.point.X;
            C.Z = info.point.Z;
        }
        collision->ProbeFloor(&C, 2.0f, 50.0f, true, nullptr, nullptr, true);
    }
    C += inBasis(vector3df(0.0f, y, 0.0f));
    if (car->IsLocalPlayer() && car->GetDamageState() == 8) C.Y = std::max(C.Y, car->GetPosition().Y + 2.0f);

    T = car->GetPosition();
    if (!IsZeroVector(preset.m_vTargetDrift)) c.m_vTargetOffset += Drift(preset.m_vTargetDrift, tdt);
    T += inBasis(c.m_vTargetOffset);
    // Stored before zoom and transition, so the next frame starts from the plain shot.
    c.m_vLastPosition = C;
    c.m_vLastTarget = T;
    // Moves the camera that share of the way to the target: at 0.9 a distance of 50 becomes 5.
    if (c.m_fZoomDone != 0.0f) C = c.m_vLastPosition - (C - T) * c.m_fZoomDone;
    if (transition) {
        C = TransitionLerp(m_transition.m_from.m_vPosition, C);
        T = TransitionLerp(m_transition.m_from.m_vTarget, T);
        AdvanceTransition(GetGameFrameTime());
    }
    // The next call then tries the following step; at the end of the row this repeats without
    // effect.
    if (c.m_nRemainingMs < 0) c.m_bStartStep = true;
    m_pCameraNode->setTarget(T);
    m_pCameraNode->setPosition(C);
    m_pCameraNode->updateAbsolutePosition(false);
    c.m_bFirstFrame = false;
}
