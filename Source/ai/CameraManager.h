#pragma once
// CameraManager: the camera of a loaded 3D scene. It creates or finds the
// scene's active camera node, picks the kind of camera the current screen's
// camera set asks for and moves the node once per frame: an animated scene
// camera, the chase camera behind a car (or the crash camera), a camera on
// the track's camera path, the level's camera sequence or the key-driven
// free camera. Around the chase camera it offers look-at, field-of-view
// override, shake, impact jolt, letterbox bars and camera blends; its
// look-at and field-of-view commands are recorded for the race rewind and
// its pose travels in the rewind snapshots.
#include <cstdint>
#include <string>

#include "ai/CameraPresets.h"
#include "objects/CameraSequenceObject.h"
#include "world/RewindManager.h"
#include "zorvex/core/aabbox3d.h"
#include "zorvex/core/quaternion.h"
#include "zorvex/core/vector3d.h"

namespace zorvex::scene {
class ISceneNode;
class ICameraSceneNode;
} // namespace zorvex::scene
namespace zorvex::video {
class IVideoDriver;
}
namespace zorvex::collada {
class ISceneNodeAnimator;
}
struct RaceSnapshot;

enum CameraKind : std::int32_t {
    CAMKIND_SCENE_VARIANT = -2,
    CAMKIND_FREE = 0,
    CAMKIND_SCENE = 1,
    CAMKIND_CHASE = 3,
    CAMKIND_PATH = 6,
    CAMKIND_TO_CHASE = 7,
    CAMKIND_SEQUENCE = 8,
};

enum ChaseMode : std::int32_t {
    CHASEMODE_FOLLOW = 0,
    CHASEMODE_CRASH = 1,
};

// Rewind event codes of the camera's commands.
inline constexpr int kCamEventLookAt = 1234;
inline constexpr int kCamEventStopLook = 2345;
inline constexpr int kCamEventFov = 3456;

// The blend source of a camera change; runs while elapsed < duration.
struct CameraTransition {
    CameraParams m_from{};
    std::int32_t m_nDurationMs = -1;
    std::int32_t m_nElapsedMs = -1;
    bool m_bActive = false;
};

struct CrashCameraState {
    bool m_bStartStep = false;
    bool m_bFirstFrame = false;
    std::int32_t m_nPreset = -1;
    std::int32_t m_nRow = -1;
    std::int32_t m_nStep = -1;
    zorvex::core::vector3df m_vOffset;
    zorvex::core::vector3df m_vTargetOffset;
    zorvex::core::vector3df m_vLastPosition;
    zorvex::core::vector3df m_vLastTarget;
    std::int32_t m_nRemainingMs = 0;
    std::int32_t m_nDurationMs = 0;
    float m_fZoomDone = 0.0f;
    std::int32_t m_nAttackerId = -1;
    zorvex::core::vector3df m_vBasis[3];
};

// The black bars above and below the picture during cut-scenes.
struct Letterbox {
    std::int32_t m_nFadeStartMs = 0;
    bool m_bImmediate = false;
    float m_fSize = 0.0f;
};

// Two bars of a solid colour across the current render target, `bar`
// pixels high from its top and from its bottom, drawn unbatched with a solid
// material of their own; the driver's batching switch is put back.
void DrawSolidBars(zorvex::video::IVideoDriver& driver, int bar, zorvex::video::SColor colour);

class CameraManager : public RewindEntity {
public:
    explicit CameraManager(zorvex::scene::ISceneNode* sceneRoot);
    ~CameraManager() override;
    CameraManager(const CameraManager&) = delete;
    CameraManager& operator=(const CameraManager&) = delete;

    // ---- scene life cycle ----
    // The animator the scene's clips play on.
    void SetAnimator(zorvex::collada::ISceneNodeAnimator* animator) { m_pAnimator = animator; }
    zorvex::collada::ISceneNodeAnimator* GetAnimator() const { return m_pAnimator; }
    zorvex::scene::ISceneNode* GetSceneRoot() const { return m_pSceneRoot; }
    // Full reset, then the current screen's camera set.
    void Init();
    void ApplyPendingCameraSet();
    void RequestReload() { m_bReloadPending = true; }
    bool IsReloadPending() const { return m_bReloadPending; }
    void ReloadCameraSet(int dtMs);
    void Update(int dtMs);
    void DrawLetterbox();
    const CameraSetRow* GetCameraSet() const { return m_pCameraSet; }

    // ---- camera choice ----
    void SetCamera(int index, bool blend);
    void StartTransition(const CameraParams& params, int ms, float factor, const zorvex::core::vector3df* addend,
                         bool active, int fromIndex);
    void EndTransition() { m_transition.m_nDurationMs = m_transition.m_nElapsedMs = -1; }
    bool IsTransitionActive() const { return m_transition.m_nElapsedMs < m_transition.m_nDurationMs; }
    float TransitionLerp(float from, float to) const;
    zorvex::core::vector3df TransitionLerp(const zorvex::core::vector3df& from,
                                           const zorvex::core::vector3df& to) const;
    void AdvanceTransition(int ms);
    void SetCameraIndex(int index) { m_nCameraIndex = index; }
    int GetCameraIndex() const { return m_nCameraIndex; }
    void SetDefaultCamera() { SetCamera(3, false); }
    void SetInteriorCamera() { SetCamera(5, false); }
    bool IsInteriorCamera() const { return m_nCameraIndex == 5; }
    void SetTarget(int carId, bool isTraffic);
    int GetTargetCarId() const { return m_nTargetCarId; }
    void SetChaseMode(int mode) { m_nChaseMode = mode; }
    void SetOrbitYaw(float degrees) { m_fOrbitYaw = degrees; }
    void SetPullBack(float distance) { m_fPullBack = distance; }
    void SetLookBack(bool on) { m_bLookBack = on; }
    // The free camera's pose (a place and an aim in the world), shown by the
    // chase kinds while the free camera is on.
    void SetFreePosition(const zorvex::core::vector3df& p) { m_vFreePosition = p; }
    void SetFreeTarget(const zorvex::core::vector3df& p) { m_vFreeTarget = p; }
    // The chase camera's extra offset, added to its place in the car's frame.
    void SetOffset(const zorvex::core::vector3df& p) { m_vOffsetPosition = p; }
    const zorvex::core::vector3df& GetOffset() const { return m_vOffsetPosition; }
    void Reset(bool clearFreePose);
    int GetKind() const { return m_nKind; }
    // A game state sets up a camera of that kind itself (kind 7 turns the
    // active camera into the chase camera), without naming a scene node or
    // an animation.
    void SetScriptedMode(int kind) { SetupCamera(kind, nullptr, nullptr, nullptr); }
    zorvex::scene::ICameraSceneNode* GetCameraNode() const { return m_pCameraNode; }
    // Makes a node the scene keeps the active camera node (not owned).
    void SetCameraNode(zorvex::scene::ICameraSceneNode* node);
    bool IsBoxInView(const zorvex::core::aabbox3d<float>& box) const;
    // Every chase blend uses factor for the next durationMs.
    void SetSmoothingOverride(float factor, int durationMs) {
        m_fSmoothingOverride = factor;
        m_nSmoothingMs = durationMs;
    }
    // A rotation applied to the chase orientation while enabled.
    void SetRotationOffset(const zorvex::core::quaternion& rotation, bool enabled) {
        m_qRotationOffset = rotation;
        m_bRotationOffset = enabled;
    }
    // Clamped to [-1, 1] and stored negated.
    void SetViewOffset(float x, float y);
    float GetViewOffsetX() const { return m_fViewOffsetX; }
    float GetViewOffsetY() const { return m_fViewOffsetY; }
    // ---- recorded commands ----
    void LookAtPoint(const zorvex::core::vector3df& point, int index);
    void StopLookingAtObject();
    void OverrideFov(float degrees, bool instant);
    void Shake(int durationMs, float intensity);
    void SetLookAtPoint(const zorvex::core::vector3df& point) { m_vLookAtPoint = point; }
    int GetShakeMs() const { return m_nShakeMs; }
    float GetShakeIntensity() const { return m_fShakeIntensity; }
    float GetFovOverride() const { return m_fFovOverride; }

    // ---- car events ----
    void OnImpact(zorvex::core::vector3df impact, int kind);
    void StartCrashCamera(int carId, int durationMs, int attackerId);

    // ---- rewind ----
    void FillSnapshot(zorvex::core::vector3df& position, zorvex::core::quaternion& orientation,
                      zorvex::core::vector3df& up, zorvex::core::vector3df& target, float& fov,
                      float& driftBlend) const;
    void ApplySnapshot(const zorvex::core::vector3df& position, const zorvex::core::quaternion& orientation,
                       const zorvex::core::vector3df& up, const zorvex::core::vector3df& target, float fov,
                       float driftBlend);
    void InterpolateSnapshots(const RaceSnapshot& a, const RaceSnapshot& b, int timeMs);
    void OnRewindStep(const RewindEventList* events, int stepMs) override;
    void OnRewindStart() override {}
    void OnRewindEnd() override {}

    // ---- letterbox ----
    // The camera's screen effect, a 1000 ms fade at a race's start: Reset
    // raises the game's screen-effect flag and holds the fade; Start runs
    // the fade, raising the flag first when asked; the fade's end lowers it.
    void ResetScreenEffect();
    void StartScreenEffect(bool raiseFlag);

    void StartLetterbox();
    void StopLetterbox(bool immediate);
    void HideLetterbox() { m_letterbox.m_fSize = 0.0f; }

    // ---- free camera ----
    void ApplyFreePose();

    // ---- frame steps ----
    void UpdateChase(int dtMs);
    zorvex::core::vector3df UpdateShake(int dtMs);
    void UpdateCrash();
    void StartCrashStep();
    void UpdateTiltRoll(int dtMs);
    void UpdateLetterbox();
    void UpdateScreenEffect(int dtMs);
    void UpdateFreeKeys(int dtMs);
    void MoveFree(float side, float up, float forward);
    void UpdateBasis();
    void StartSequenceEntry(int n);
    void UpdateSequence(int dtMs);
    void SetupCamera(int kind, const char* nodeName, const char* animName,
                     const zorvex::core::vector3df* position);
    void LoadCameraSet();

    // State; read by the game states and tests.
    std::int32_t m_nKind = CAMKIND_FREE;
    zorvex::scene::ICameraSceneNode* m_pCameraNode = nullptr;
    zorvex::scene::ISceneNode* m_pSceneRoot = nullptr;
    zorvex::core::vector3df m_vFreeBasis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const CameraSetRow* m_pCameraSet = nullptr;
    const CameraSetRow* m_pCameraSetVariant = nullptr;
    bool m_bOwnsNode = false;
    bool m_bReloadPending = false;
    bool m_bSnap = false;
    bool m_bLookBack = false;
    float m_fOrbitYaw = 0.0f;
    float m_fPullBack = 0.0f;
    zorvex::core::quaternion m_qOrientation;
    zorvex::core::quaternion m_qSavedOrientation;
    float m_fDriftBlend = 0.0f;
    float m_fSpeedFov = 0.0f;
    // Added to the chase camera's place and aim in the car's frame.
    zorvex::core::vector3df m_vOffsetPosition;
    zorvex::core::vector3df m_vOffsetTarget;
    // The free camera's place and aim in the world.
    zorvex::core::vector3df m_vFreePosition;
    zorvex::core::vector3df m_vFreeTarget;
    zorvex::core::vector3df m_vLookAtPoint;
    zorvex::core::vector3df m_vTarget;
    zorvex::core::vector3df m_vWallOffset;
    zorvex::core::vector3df m_vTightOffset;
    std::int32_t m_nSavedIndex = kNoCameraIndex;
    float m_fSavedFov = 0.0f;
    std::int32_t m_nDipMs = 0;
    float m_fDip = 0.0f;
    std::int32_t m_nDipRecoverMs = 0;
    float m_fBrakePull = 0.0f;
    std::int32_t m_nTargetCarId = 0;
    bool m_bTargetIsTraffic = false;
    zorvex::core::quaternion m_qYawLag;
    float m_fYawShift = 0.0f;
    float m_fLagShift = 0.0f;
    float m_fSpinLift = 0.0f;
    zorvex::core::vector3df m_vJitter;
    zorvex::core::vector3df m_vJitterGoal;
    std::int32_t m_nCameraIndex = 3;
    std::int32_t m_nChaseMode = CHASEMODE_FOLLOW;
    float m_fSideSpeed = 0.0f;
    float m_fLookAside = 0.0f;
    zorvex::core::vector3df m_vImpact;
    zorvex::core::vector3df m_vImpactApplied;
    std::int32_t m_nImpactMs = 0;
    std::int32_t m_nImpactKind = -1;
    CrashCameraState m_crash;
    std::int32_t m_nSequenceIndex = 0;
    CameraSequenceEntry m_sequenceEntry;
    std::int32_t m_nShakeMs = 0;
    std::int32_t m_nShakeTotalMs = 0;
    float m_fShakeIntensity = 0.0f;
    zorvex::core::vector3df m_vShakeAngles;
    float m_fShakeSpeed = 0.0f;
    CameraTransition m_transition;
    Letterbox m_letterbox;
    zorvex::core::vector3df m_vTiltAccel;
    float m_fTiltRoll = 0.0f;
    float m_fFovCurrent = 0.0f;
    float m_fFovOverride = -1.0f;
    bool m_bFovRestore = false;

    // Time into the screen effect's fade; -1 while none runs.
    std::int32_t m_nScreenEffectMs = -1;

    // The smoothing override, the rotation offset and the view offset.
    float m_fSmoothingOverride = 0.0f;
    std::int32_t m_nSmoothingMs = 0;
    zorvex::core::quaternion m_qRotationOffset;
    bool m_bRotationOffset = false;
    float m_fViewOffsetX = 0.0f;
    float m_fViewOffsetY = 0.0f;

private:
    // No shake, impact, dip or field-of-view override running.
    void ClearShakeAndOverrides();
    void ReleaseCameraNode();
    void CreateCameraNode();
    void SetDefaultProjection();
    void RecordCommand(int code, int w2, int w3, int w4, int w5);

    zorvex::collada::ISceneNodeAnimator* m_pAnimator = nullptr;
};

// The signed angle between two (x, z) vectors, radians.
float SignedAngle2D(float ux, float uz, float vx, float vz);
