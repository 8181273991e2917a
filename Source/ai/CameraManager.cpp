/*
 * Places the active camera and moves it each frame. LoadCameraSet picks the camera set of the
 * current screen and passes it to SetupCamera, which makes or finds a scene node, sets its depth
 * range and makes it active. Update then drives that node in the way m_nKind asks for, be it a
 * chase, a fixed point on the track, a scene animation or a sequence of these. Nodes made here are
 * owned and must be released, while nodes found in a scene are borrowed. Look-at and field of view
 * commands are recorded, and the rewind plays them back through the same methods.
 */
#include "ai/CameraManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ai/SplineManager.h"
#include "application/Game.h"
#include "application/GameUtils.h"
#include "application/StateManager.h"
#include "application/services/ServiceLog.h"
#include "Physics/PhysicObject.h"
#include "cars/RaceCar.h"
#include "input/AccelerometerFilter.h"
#include "profile/Settings.h"
#include "Network/MpManager.h"
#include "Physics/Collisions/PhysDefines.h"
#include "objects/LevelObjectContainer.h"
#include "render/SceneNodeBoxTree.h"
#include "states/GameState.h"
#include "world/AnimationEvents.h"
#include "world/GameScene.h"
#include "world/TrackScene.h"
#include "world/RaceWorld.h"
#include "world/RewindBlend.h"
#include "world/RewindStates.h"
#include "zorvex/core/timer.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/scene/ESceneNodeTypes.h"
#include "zorvex/scene/ISceneNodeFactory.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/IVideoDriver.h"

using zorvex::core::quaternion;
using zorvex::core::vector3df;

namespace {

constexpr float kDegToRad = 0.017453292f;
// The near value of the chase, path and free cameras (just above 1.0).
constexpr float kCameraNear = 1.000001f;
constexpr float kSceneCameraNear = 0.25f;
constexpr float kChaseFov = 0.9599311f;
const vector3df kWorldUp(0.0f, 1.0f, 0.0f);
constexpr std::uint32_t kCameraNodeType = zorvex::scene::ESNT_CAMERA;
constexpr std::uint32_t kColladaCameraType = zorvex::scene::makeSceneNodeTypeCode('d', 'a', 'e', 'c');

zorvex::scene::CSceneManager* SceneManager() {
    Game* game = Game::GetInstance();
    return game ? dynamic_cast<zorvex::scene::CSceneManager*>(game->GetSceneManager()) : nullptr;
}


// Kind 3 matches none of the kinds a sequence entry starts, so the first real entry does not take
// this one for a chase camera to blend from.
CameraSequenceEntry DefaultSequenceEntry() {
    CameraSequenceEntry entry;
    entry.m_nOrder = -1;
    entry.m_nKind = 3;
    entry.m_sText.clear();
    entry.m_nPreset = kNoCameraIndex;
    entry.m_nDurationMs = -1;
    entry.m_fBlend = 0.0f;
    return entry;
}

// The physics debug drawing culls with the current scene's camera.
bool IsBoxInCurrentView(const zorvex::core::aabbox3d<float>& box) {
    Game* game = Game::GetInstance();
    CameraManager* cameras = game ? game->GetCameraManager() : nullptr;
    return cameras && cameras->IsBoxInView(box);
}

bool IsMultiplayerRace() {
    MpManager* mp = MpManager::GetInstance();
    return mp && mp->IsMultiplayer();
}

} // namespace

// Gives the shorter turn from u to v in radians, negative when it runs from the first axis towards
// the second. From (1, 0) to (0, 1) the two ways round are a quarter and three quarters of a
// circle, so the result is about -1.57. Opposite directions tie, and the tie comes out positive.
float SignedAngle2D(float ux, float uz, float vx, float vz) {
    constexpr float kTwoPi = 6.2831853f;
    float au = std::atan2(uz, ux);
    float av = std::atan2(vz, vx);
    if (au < 0.0f) au += kTwoPi;
    if (av < 0.0f) av += kTwoPi;
    float ccw = std::fmod(av - au, kTwoPi);
    // fmod keeps the sign of its first argument, so a negative difference is lifted into the range
    // from 0 to a full turn before the two ways round are compared.
    if (ccw < 0.0f) ccw += kTwoPi;
    const float cw = kTwoPi - ccw;
    return ccw < cw ? -ccw : cw;
}

CameraManager::CameraManager(zorvex::scene::ISceneNode* sceneRoot) : m_pSceneRoot(sceneRoot) {
    m_sequenceEntry = DefaultSequenceEntry();
    m_transition.m_nDurationMs = 0;
    m_transition.m_nElapsedMs = 0;
    // This field goes with the recorded rewind events. The similarly named m_nKind is another
    // field and selects how the camera moves.
    m_kind = kEventReplay;
    Register();
    // The hook is a plain function that looks the manager up through Game on each call, so it
    // stores no pointer to this object.
    GetPhysHooks().isBoxInView = &IsBoxInCurrentView;
    services::Log("Camera.Create");
}

CameraManager::~CameraManager() {
    ReleaseCameraNode();
    // ReleaseCameraNode clears the active camera only for a node it owns. A borrowed scene camera
    // would stay active without this line.
    if (zorvex::scene::CSceneManager* manager = SceneManager()) manager->setActiveCamera(nullptr);
    Unregister(false);
    services::Log("Camera.Destroy");
}

// ---- scene life cycle ----------------------------------------------------------------

void CameraManager::ClearShakeAndOverrides() {
    m_nShakeMs = m_nShakeTotalMs = 0;
    m_vShakeAngles = vector3df();
    m_fShakeIntensity = 0.0f;
    m_vImpact = m_vImpactApplied = vector3df();
    m_nImpactMs = 0;
    m_nImpactKind = -1;
    m_nDipMs = m_nDipRecoverMs = 0;
    m_fDip = 0.0f;
    m_fFovOverride = -1.0f;
    m_bFovRestore = false;
}

void CameraManager::Init() {
    m_pCameraSet = nullptr;
    m_sequenceEntry = DefaultSequenceEntry();
    m_qOrientation.makeIdentity();
    m_vTiltAccel = vector3df();
    m_fTiltRoll = 0.0f;
    m_fSpeedFov = 0.0f;
    m_nTargetCarId = 0;
    // A node this manager made goes with the camera set it served.
    ReleaseCameraNode();
    m_bTargetIsTraffic = false;
    m_bSnap = true;
    m_bReloadPending = false;
    m_nChaseMode = CHASEMODE_FOLLOW;
    m_vLookAtPoint = m_vTarget = m_vWallOffset = m_vTightOffset = vector3df();
    m_nSequenceIndex = 0;
    ClearShakeAndOverrides();
    m_nSavedIndex = kNoCameraIndex;
    // The target has to be known before LoadCameraSet, because SetupCamera already runs an update.
    if (IsMultiplayerRace()) m_nTargetCarId = GetLocalRacerIndex();
    LoadCameraSet();
    if (services::IsLogging()) services::Log("Camera.Init " + std::to_string(g_nLastCameraSet));
}

void CameraManager::ApplyPendingCameraSet() {
    if (!m_bReloadPending) return;
    LoadCameraSet();
    m_bReloadPending = false;
}

// Applies the reload at once instead of leaving the flag for a later call. The new camera gets
// this frame's time on top of the zero-length update inside SetupCamera.
void CameraManager::ReloadCameraSet(int dtMs) {
    m_bReloadPending = true;
    ApplyPendingCameraSet();
    Update(dtMs);
}

// A set can have variants that depend on where the player came from. If the screen asks for set 4
// and set 2 was loaded last, a variant row of 4 with 2 as its from-set replaces the plain row; the
// first match wins. An unknown set number falls back to the first row.
void CameraManager::LoadCameraSet() {
    const ScreenInfo* row = GetCurrentScreenRow();
    const int set = row ? row->cameraSet : 0;
    m_pCameraSet = GetCameraSetRow(set);
    if (!m_pCameraSet) m_pCameraSet = &kCameraSets[0];
    m_pCameraSetVariant = nullptr;
    for (const CameraSetRow& candidate : kCameraSets) {
        if (candidate.m_nKind == CAMKIND_SCENE_VARIANT && GetCameraSetRow(candidate.m_nVariantOf) == m_pCameraSet &&
            candidate.m_nFromSet == g_nLastCameraSet) {
            m_pCameraSetVariant = &candidate;
            break;
        }
    }
    if (m_pCameraSetVariant) m_pCameraSet = m_pCameraSetVariant;
    m_nKind = m_pCameraSet->m_nKind;
    // Written after the search, which still needs the previous set, and written with the number
    // the screen asked for even when a variant was taken.
    g_nLastCameraSet = set;
    EndTransition();
    SetupCamera(m_nKind, m_pCameraSet->m_szNodeName, m_pCameraSet->m_szAnimName, nullptr);
}

// An owned node is taken off as the active camera, removed from the scene and then loses the
// reference CreateCameraNode took. A borrowed node is merely forgotten. Both fields end up
// cleared, so a second call does nothing.
void CameraManager::ReleaseCameraNode() {
    if (m_bOwnsNode && m_pCameraNode) {
        zorvex::scene::CSceneManager* manager = SceneManager();
        if (manager && manager->getActiveCamera() == m_pCameraNode) manager->setActiveCamera(nullptr);
        m_pCameraNode->remove();
        m_pCameraNode->drop();
    }
    m_bOwnsNode = false;
    m_pCameraNode = nullptr;
}

// Callers release the old node first, since this overwrites the pointer. The pointer can still be
// null afterwards, when the factory is missing or makes no camera, so users of the node test it.
void CameraManager::CreateCameraNode() {
    zorvex::scene::CSceneManager* manager = SceneManager();
    if (!manager) return;
    zorvex::scene::ISceneNodeFactory* factory = manager->getSceneNodeFactory(0);
    zorvex::scene::ISceneNode* node =
        factory ? factory->createSceneNode(kCameraNodeType, manager->getRootSceneNode()) : nullptr;
    m_pCameraNode = dynamic_cast<zorvex::scene::ICameraSceneNode*>(node);
    m_bOwnsNode = m_pCameraNode != nullptr;
    // The manager keeps its own reference: the scene may clear its nodes first.
    if (m_pCameraNode) m_pCameraNode->grab();
}

void CameraManager::SetDefaultProjection() {
    if (!m_pCameraNode) return;
    m_pCameraNode->setZFar(1000.0f);
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    if (!driver) return;
    // A target without height leaves the aspect as it was and avoids a division by zero.
    const auto& size = driver->getCurrentRenderTargetSize();
    if (size.Height > 0) m_pCameraNode->setAspect(static_cast<float>(size.Width) / static_cast<float>(size.Height));
}

// The node passed in stays borrowed: releasing the old one clears m_bOwnsNode, and no reference is
// taken here. The caller has to keep the node alive while it is in use.
void CameraManager::SetCameraNode(zorvex::scene::ICameraSceneNode* node) {
    ReleaseCameraNode();
    m_pCameraNode = node;
    if (zorvex::scene::CSceneManager* manager = SceneManager()) manager->setActiveCamera(node);
}

// Releases the old node, builds the new one by kind, then runs a common ending that sets the depth
// range, makes the node active and poses it. It does not store kind in m_nKind, apart from turning
// the to-chase kind into a chase. A sequence relies on this: its entries set up other kinds while
// m_nKind stays on the sequence, so Update keeps calling UpdateSequence.
void CameraManager::SetupCamera(int kind, const char* nodeName, const char* animName, const vector3df* position) {
    ReleaseCameraNode();
    float nearValue = kCameraNear;
    float farValue = 1000.0f;
    zorvex::scene::CSceneManager* manager = SceneManager();
    switch (kind) {
    case CAMKIND_FREE:
        CreateCameraNode();
        if (m_pCameraNode) m_pCameraNode->setUpVector(kWorldUp);
        UpdateBasis();
        break;
    case CAMKIND_TO_CHASE:
        m_nKind = CAMKIND_CHASE;
        [[fallthrough]];
    case CAMKIND_CHASE:
        CreateCameraNode();
        farValue = kViewDistance;
        if (m_pCameraNode) m_pCameraNode->setFovy(kChaseFov);
        // False keeps the stored free camera pose and offsets, which a change of target would
        // wipe.
        Reset(false);
        break;
    case CAMKIND_PATH: {
        vector3df where;
        if (position) {
            where = *position;
        } else if (RaceCar* player = GetRacer(-1); player && SplineManager::Peek()) {
            // With no position given, the camera stands on a node of spline 1 near the player.
            SplineManager* splines = SplineManager::Peek();
            const vector3df p = player->GetPosition();
            int n = splines->FindNearestNode(1, p);
            where = splines->GetNodePosition(1, n);
            const int spline = player->GetSplineIndex();
            const int end = player->GetCurrentPathNode();
            const int start = splines->PrevNode(spline, end);
            const float playerParam = splines->GetSegmentParam(spline, start, true, p);
            const float candidateParam = splines->GetSegmentParam(spline, start, true, where);
            // Both points are measured along the player's current segment. With the player at 0.6
            // and the nearest node at 0.4 the node is already behind, so the next one is taken and
            // the player drives towards the camera.
            if (playerParam > candidateParam) where = splines->GetNodePosition(1, splines->NextNode(1, n));
        }
        CreateCameraNode();
        farValue = 1000.0f;
        if (m_pCameraNode) m_pCameraNode->setPosition(where);
        break;
    }
    case CAMKIND_SEQUENCE:
        // Without a sequence object the camera in place stays.
        if (LevelObjectContainer* objects = LevelObjectContainer::Peek()) {
            if (auto* sequence = dynamic_cast<CameraSequenceObject*>(objects->GetTypeObject(18));
                sequence && sequence->GetEntry(0)) {
                // For entry kinds 0 to 2 this calls SetupCamera again with the entry's own kind,
                // and that inner call runs the common ending. Hence the return.
                StartSequenceEntry(0);
                return;
            }
        }
        CreateCameraNode();
        break;
    case CAMKIND_SCENE:
    case CAMKIND_SCENE_VARIANT: {
        nearValue = kSceneCameraNear;
        zorvex::scene::ISceneNode* node = nullptr;
        if (manager && nodeName) {
            // The named node is a parent in the loaded scene, and the camera is searched for by
            // type starting from it. Without a name, the search covers the whole scene.
            node = manager->getSceneNodeFromName(nodeName);
            Game* game = Game::GetInstance();
            if (auto* track = dynamic_cast<TrackScene*>(game ? game->GetScene() : nullptr)) {
                if (zorvex::scene::ISceneNode* extra = track->GetExtraScene()) extra->setActive(true);
            }
            if (node) node = node->getSceneNodeFromType(kColladaCameraType);
            if (m_pAnimator && animName) {
                AnimatedObject::PlayAnimation(m_pAnimator, animName, m_pCameraSet && m_pCameraSet->m_bLoop);
                if (m_pCameraSet && m_pCameraSet->m_bFade && game) game->StartFade(200, 200, 600);
            }
        } else if (manager) {
            node = manager->getSceneNodeFromType(kColladaCameraType);
        }
        m_pCameraNode = dynamic_cast<zorvex::scene::ICameraSceneNode*>(node);
        // When the scene has no camera an owned one is made instead. A camera that was found stays
        // borrowed, as the release at the top left m_bOwnsNode false.
        if (!m_pCameraNode) CreateCameraNode();
        SetDefaultProjection();
        break;
    }
    default:
        CreateCameraNode();
        break;
    }
    if (!m_pCameraNode) return;
    m_pCameraNode->setZNear(nearValue);
    // Replaces the far value SetDefaultProjection may have set, so farValue is the one that
    // counts.
    m_pCameraNode->setZFar(farValue);
    if (manager) {
        manager->markCameraChanged();
        manager->setActiveCamera(m_pCameraNode);
    }
    m_pCameraNode->updateAbsolutePosition(false);
    // An update of zero length gives the new camera its pose without letting any timer run. Fields
    // that Update reads must therefore be set before SetupCamera is called.
    Update(0);
}

// ---- per-frame update --------------------------------------------------------------

void CameraManager::Update(int dtMs) {
    if (services::IsLogging()) services::Log("Camera.Update " + std::to_string(dtMs));
    UpdateLetterbox();
    UpdateScreenEffect(dtMs);
    // Stops at zero, so a long frame cannot leave a negative rest.
    if (m_nSmoothingMs > 0) m_nSmoothingMs = std::max(0, m_nSmoothingMs - dtMs);
    // An interior camera that is looking at a point gets the tilt roll and nothing else. The
    // letterbox, the screen effect and the smoothing time above have already advanced by then.
    if (IsInteriorCamera() && !IsZeroVector(m_vLookAtPoint)) {
        UpdateTiltRoll(dtMs);
        return;
    }
    Game* game = Game::GetInstance();
    switch (m_nKind) {
    case CAMKIND_SCENE_VARIANT:
    case CAMKIND_SCENE:
        // Nothing here remembers that the end was reported: the state is told on each update that
        // finds the animation finished, and whether the scene was a variant.
        if (m_pAnimator && AnimatedObject::IsAnimationFinished(m_pAnimator)) {
            if (GameState* state = game ? game->GetCurrentState() : nullptr)
                state->OnRaceEnd(m_nKind == CAMKIND_SCENE_VARIANT);
        }
        break;
    case CAMKIND_FREE:
        UpdateFreeKeys(dtMs);
        break;
    case CAMKIND_CHASE:
    case CAMKIND_TO_CHASE:
        // The free pose goes before the crash camera, and both go before the normal chase. The
        // tilt roll is applied after whichever ran.
        if (game && game->IsFreeCameraOn() && !game->IsEndDummyMissing())
            ApplyFreePose();
        else if (m_nChaseMode == CHASEMODE_CRASH)
            UpdateCrash();
        else
            UpdateChase(dtMs);
        UpdateTiltRoll(dtMs);
        break;
    case CAMKIND_PATH:
        // The camera keeps the place SetupCamera gave it and only turns after the player.
        if (RaceCar* player = GetRacer(-1); player && m_pCameraNode) m_pCameraNode->setTarget(player->GetPosition());
        break;
    case CAMKIND_SEQUENCE:
        UpdateSequence(dtMs);
        break;
    default:
        break;
    }
}

// ---- camera choice -------------------------------------------------------------------

void CameraManager::SetCamera(int index, bool blend) {
    // The blend has to start before the index changes, because it copies the preset still in use.
    // 2000 ms times 0.25 makes it last 500 ms.
    if (blend && m_nCameraIndex >= 0 && m_nCameraIndex < kCameraParamsCount)
        StartTransition(kCameraParams[m_nCameraIndex], 2000, 0.25f, nullptr, true, m_nCameraIndex);
    SetCameraIndex(index);
}

// Works on a copy of the preset, so the addend shifts the start of the blend and leaves the shared
// table as it is. A transition started with active false keeps its place until it is activated,
// since AdvanceTransition adds no time to it.
void CameraManager::StartTransition(const CameraParams& params, int ms, float factor, const vector3df* addend,
                                    bool active, int fromIndex) {
    m_transition.m_from = params;
    if (addend) m_transition.m_from.m_vPosition += *addend;
    if (fromIndex != kNoCameraIndex) m_transition.m_from.m_nSpare = fromIndex;
    m_transition.m_nDurationMs = static_cast<int>(static_cast<float>(ms) * factor);
    m_transition.m_nElapsedMs = 0;
    m_transition.m_bActive = active;
}

float CameraManager::TransitionLerp(float from, float to) const {
    return InterpolateInRange(from, to, 0.0f, static_cast<float>(m_transition.m_nElapsedMs),
                              static_cast<float>(m_transition.m_nDurationMs));
}

vector3df CameraManager::TransitionLerp(const vector3df& from, const vector3df& to) const {
    return {TransitionLerp(from.X, to.X), TransitionLerp(from.Y, to.Y), TransitionLerp(from.Z, to.Z)};
}

void CameraManager::AdvanceTransition(int ms) {
    if (m_transition.m_bActive) m_transition.m_nElapsedMs += ms;
    // A transition of zero length meets this test even while inactive, so EndTransition can be
    // called again and again with nothing running.
    if (m_transition.m_nElapsedMs >= m_transition.m_nDurationMs) EndTransition();
}

// The full reset drops offsets, lag and shake that belonged to the previous car.
void CameraManager::SetTarget(int carId, bool isTraffic) {
    m_nTargetCarId = carId;
    m_bTargetIsTraffic = isTraffic;
    Reset(true);
}

// Forgets what the camera has built up over past frames, including a look-at point, a shake and a
// field of view override. The preset index, a running transition and the node itself are left
// alone, which lets a sequence start a blend and then set up its chase camera.
void CameraManager::Reset(bool clearFreePose) {
    if (clearFreePose) m_vOffsetPosition = m_vOffsetTarget = m_vFreePosition = m_vFreeTarget = vector3df();
    m_fSpeedFov = 0.0f;
    m_vLookAtPoint = m_vTarget = m_vWallOffset = m_vTightOffset = vector3df();
    m_qYawLag.makeIdentity();
    m_fYawShift = m_fLagShift = m_fSpinLift = 0.0f;
    m_vJitter = m_vJitterGoal = vector3df();
    m_fBrakePull = 0.0f;
    m_fSideSpeed = m_fLookAside = 0.0f;
    m_nChaseMode = CHASEMODE_FOLLOW;
    m_bSnap = true;
    m_bLookBack = false;
    m_fOrbitYaw = m_fPullBack = 0.0f;
    ClearShakeAndOverrides();
    m_fDriftBlend = 0.0f;
    m_fTiltRoll = 0.0f;
}

bool CameraManager::IsBoxInView(const zorvex::core::aabbox3d<float>& box) const { return IsBoxInRaceView(box); }

void CameraManager::SetViewOffset(float x, float y) {
    // Clamped first, then negated: 0.5 is stored as -0.5 and 3 as -1.
    m_fViewOffsetX = -std::clamp(x, -1.0f, 1.0f);
    m_fViewOffsetY = -std::clamp(y, -1.0f, 1.0f);
}

// ---- recorded commands ---------------------------------------------------------------

void CameraManager::RecordCommand(int code, int w2, int w3, int w4, int w5) {
    RewindManager* rewind = RewindManager::Peek();
    // Nothing is recorded while the rewind runs or is frozen. OnRewindStep replays events through
    // the same commands that record them, and each replay would otherwise add a new event.
    if (!rewind || rewind->IsRewinding() || rewind->IsFrozen()) return;
    RewindEvent ev;
    ev.Code() = code;
    ev.EntityId() = GetRewindId();
    ev.words[2] = w2;
    ev.words[3] = w3;
    ev.words[4] = w4;
    ev.words[5] = w5;
    rewind->RecordEvent(&ev, m_kind);
}

void CameraManager::LookAtPoint(const vector3df& point, int index) {
    RecordCommand(kCamEventLookAt, static_cast<int>(point.X), static_cast<int>(point.Y), static_cast<int>(point.Z),
                  index);
    m_vLookAtPoint = point;
    // Index and field of view are saved before the calls below change the preset, for
    // StopLookingAtObject to bring back. Passing kNoCameraIndex as index asks for no particular
    // preset.
    m_nSavedIndex = m_nCameraIndex;
    m_fSavedFov = m_pCameraNode ? m_pCameraNode->getFovy() : 0.0f;
    if (IsInteriorCamera()) SetDefaultCamera();
    if (index != kNoCameraIndex) SetCamera(index, true);
}

void CameraManager::StopLookingAtObject() {
    // Recorded before the point is cleared, because undoing this command has to look at that same
    // point again.
    RecordCommand(kCamEventStopLook, static_cast<int>(m_vLookAtPoint.X), static_cast<int>(m_vLookAtPoint.Y),
                  static_cast<int>(m_vLookAtPoint.Z), m_nSavedIndex);
    m_vLookAtPoint = vector3df();
    // With no saved preset only the look-at point goes, and the camera and its field of view stay
    // as they are.
    if (m_nSavedIndex == kNoCameraIndex) return;
    SetCamera(m_nSavedIndex, true);
    if (m_pCameraNode) m_pCameraNode->setFovy(m_fSavedFov);
    Reset(true);
}

// A value above 0 sets an override in degrees, and any other value ends it. The event keeps both
// the node's field of view before the call and the requested one, in hundredths of a degree, so 60
// is stored as 6000. That lets the rewind go either way over it.
void CameraManager::OverrideFov(float degrees, bool instant) {
    const float nodeFov = m_pCameraNode ? m_pCameraNode->getFovy() : 0.0f;
    RecordCommand(kCamEventFov, static_cast<int>(nodeFov / kDegToRad * 100.0f), static_cast<int>(degrees * 100.0f),
                  instant ? 1 : 0, 0);
    if (degrees > 0.0f) {
        m_fFovOverride = degrees * kDegToRad;
        // The current value starts from the node's own field of view unless the change is instant,
        // which leaves a way to go from one to the other.
        m_fFovCurrent = instant ? m_fFovOverride : nodeFov;
    } else {
        m_fFovOverride = -1.0f;
        if (!instant) m_bFovRestore = true;
    }
}

void CameraManager::Shake(int durationMs, float intensity) {
    // A shake of no length changes nothing: one already running goes on.
    if (durationMs == 0) return;
    m_nShakeMs = m_nShakeTotalMs = durationMs;
    m_fShakeIntensity = intensity;
    m_fShakeSpeed = -20.0f * intensity;
    if (services::IsLogging())
        services::Log("Camera.Shake " + std::to_string(durationMs) + " " + std::to_string(intensity));
}

// ---- rewind ---------------------------------------------------------------------------

void CameraManager::OnRewindStep(const RewindEventList* events, int stepMs) {
    // A positive step undoes the events and a negative one applies them as recorded. Undoing a
    // look-at stops it, undoing a stop looks again, and undoing a field of view change restores
    // word 2, the old value, where a forward step takes word 3, the requested one.
    if (!events || stepMs == 0) return;
    for (const RewindEvent* ev : *events) {
        if (!ev) continue;
        const std::int32_t* w = ev->words;
        const vector3df point(static_cast<float>(w[2]), static_cast<float>(w[3]), static_cast<float>(w[4]));
        const int code = w[1];
        if (stepMs > 0) {
            if (code == kCamEventLookAt) StopLookingAtObject();
            else if (code == kCamEventStopLook) LookAtPoint(point, w[5]);
            else if (code == kCamEventFov) OverrideFov(static_cast<float>(w[2]) / 100.0f, w[4] != 0);
        } else {
            if (code == kCamEventLookAt) LookAtPoint(point, w[5]);
            else if (code == kCamEventStopLook) StopLookingAtObject();
            else if (code == kCamEventFov) OverrideFov(static_cast<float>(w[3]) / 100.0f, w[4] != 0);
        }
    }
}

// Without a node the positions and the field of view are zero, but orientation and drift blend are
// still filled in, as they live in the manager.
void CameraManager::FillSnapshot(vector3df& position, quaternion& orientation, vector3df& up, vector3df& target,
                                 float& fov, float& driftBlend) const {
    orientation = m_qOrientation;
    driftBlend = m_fDriftBlend;
    if (!m_pCameraNode) {
        position = up = target = vector3df();
        fov = 0.0f;
        return;
    }
    position = m_pCameraNode->getPosition();
    up = m_pCameraNode->getUpVector();
    target = m_pCameraNode->getTarget();
    fov = m_pCameraNode->getFovy();
    // An interior view is stored as one from outside: raised by 0.2, moved 3.6 back from the
    // target and 0.75 sideways. The view's right is forward crossed with up, so crossing the
    // opposite direction with up gives its left.
    if (IsInteriorCamera()) {
        position += up * 0.2f;
        vector3df away = position - target;
        away.normalize();
        position += away * 3.6f;
        vector3df side = away.crossProduct(up);
        side.normalize();
        position += side * 0.75f;
    }
}

void CameraManager::ApplySnapshot(const vector3df& position, const quaternion& orientation, const vector3df& up,
                                  const vector3df& target, float fov, float driftBlend) {
    m_qOrientation = orientation;
    m_fDriftBlend = driftBlend;
    if (!m_pCameraNode) return;
    m_pCameraNode->setPosition(position);
    m_pCameraNode->setUpVector(up);
    m_pCameraNode->setTarget(target);
    m_pCameraNode->setFovy(fov);
}

// Orientation is turned by slerp and the rest is blended in a straight line. With t at 0.25,
// fields of view of 1.0 and 0.8 give 0.95. The manager's own values are set even when there is no
// node.
void CameraManager::InterpolateSnapshots(const RaceSnapshot& a, const RaceSnapshot& b, int timeMs) {
    // Two snapshots of one time give the first.
    const float t = RewindBlendFactor(timeMs, a.time, b.time);
    const CameraRewindState& ca = a.camera;
    const CameraRewindState& cb = b.camera;
    m_fDriftBlend = ca.blend + (cb.blend - ca.blend) * t;
    m_qOrientation.slerp(ca.orientation, cb.orientation, t);
    if (!m_pCameraNode) return;
    m_pCameraNode->setFovy(ca.fov + (cb.fov - ca.fov) * t);
    m_pCameraNode->setPosition(ca.position + (cb.position - ca.position) * t);
    m_pCameraNode->setTarget(ca.target + (cb.target - ca.target) * t);
    m_pCameraNode->setUpVector(ca.up + (cb.up - ca.up) * t);
    m_pCameraNode->updateAbsolutePosition(false);
}

// ---- letterbox ----------------------------------------------------------------------

void CameraManager::StartLetterbox() {
    // A start time of 0 means that no fade is running, so the bars stay at full size until
    // StopLetterbox sets one.
    m_letterbox.m_nFadeStartMs = 0;
    m_letterbox.m_bImmediate = false;
    m_letterbox.m_fSize = 1.0f;
    if (Game* game = Game::GetInstance()) game->SetCinematicFlags(true);
}

// Only marks the start of the fade. The bars shrink, or vanish if immediate, at the next
// UpdateLetterbox, which also takes the cinematic flags back.
void CameraManager::StopLetterbox(bool immediate) {
    m_letterbox.m_nFadeStartMs = static_cast<std::int32_t>(zorvex::core::getVirtualTime());
    if (immediate) m_letterbox.m_bImmediate = true;
}

void CameraManager::UpdateLetterbox() {
    Letterbox& box = m_letterbox;
    if (box.m_fSize > 0.0f && box.m_nFadeStartMs != 0) {
        // The unsigned subtraction still gives the right time span if the clock wraps around
        // between the two readings.
        const std::uint32_t elapsed = zorvex::core::getVirtualTime() - static_cast<std::uint32_t>(box.m_nFadeStartMs);
        const float t = static_cast<float>(elapsed) / 1000.0f;
        // The fade takes one second: 250 ms after the stop the size is 0.75. From one second on,
        // the cap makes the size exactly 0, which the equality test below depends on.
        box.m_fSize = 1.0f - std::min(t, 1.0f);
        if (box.m_bImmediate) box.m_fSize = 0.0f;
        if (box.m_fSize == 0.0f) {
            box.m_nFadeStartMs = 0;
            box.m_bImmediate = false;
            if (Game* game = Game::GetInstance()) game->SetCinematicFlags(false);
        }
    }
}

// Turns the effect on with its timer idle at -1, so UpdateScreenEffect does not take it off again.
void CameraManager::ResetScreenEffect() {
    m_nScreenEffectMs = -1;
    if (Game* game = Game::GetInstance()) game->SetScreenEffect(true);
}

// The timer runs for a second and then clears the effect. With raiseFlag false the flag is not
// touched now, but it is still cleared at the end of that second.
void CameraManager::StartScreenEffect(bool raiseFlag) {
    m_nScreenEffectMs = 0;
    if (raiseFlag) {
        if (Game* game = Game::GetInstance()) game->SetScreenEffect(true);
    }
}

void CameraManager::UpdateScreenEffect(int dtMs) {
    if (m_nScreenEffectMs < 0) return;
    // A negative step counts as no time, so the timer cannot fall back below zero and be taken for
    // idle.
    m_nScreenEffectMs += std::max(dtMs, 0);
    if (m_nScreenEffectMs < 1000) return;
    m_nScreenEffectMs = -1;
    if (Game* game = Game::GetInstance()) game->SetScreenEffect(false);
}

// Draws one bar along the top and one along the bottom of the render target, each bar pixels high
// and as wide as the target. If no material can be made, the bars are drawn with the one in use.
void DrawSolidBars(zorvex::video::IVideoDriver& driver, int bar, zorvex::video::SColor colour) {
    const auto& size = driver.getCurrentRenderTargetSize();
    const int w = size.Width;
    const int h = size.Height;
    // Batching off before the material is set: under batching a material
    // only goes to the next batch, and the bars would be drawn with whatever
    // was current.
    const bool batching = driver.getFeatureFlag(256);
    driver.setFeatureFlag(256, false);
    // A fresh solid material, held until both bars are drawn: the driver
    // lets go of a material destroyed while current.
    boost::intrusive_ptr<zorvex::video::CMaterial> material;
    if (zorvex::video::CMaterialRendererManager* renderers = driver.getMaterialRendererManager())
        material = renderers->createMaterialInstance(3);
    if (material) {
        material->setTechnique(1);
        material->clearParameters();
        driver.setMaterial(material, material->getTechnique());
    }
    const zorvex::video::SColor colours[4] = {colour, colour, colour, colour};
    const zorvex::core::rect<zorvex::s32> source(0, 0, 1, 1);
    driver.draw2DRectangle(zorvex::core::rect<zorvex::s32>(0, 0, w, bar), source, colours, nullptr);
    driver.draw2DRectangle(zorvex::core::rect<zorvex::s32>(0, h - bar, w, h), source, colours, nullptr);
    // Puts back whatever batching state the caller had, which need not have been on.
    driver.setFeatureFlag(256, batching);
}

void CameraManager::DrawLetterbox() {
    if (m_letterbox.m_fSize <= 0.0f) return;
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    if (!driver) return;
    // A full bar is a tenth of the target's height in whole pixels. At a height of 480 that is 48,
    // and a half-faded letterbox draws 24.
    const float unit = 0.1f * static_cast<float>(driver->getCurrentRenderTargetSize().Height);
    const unsigned u = unit > 0.0f ? static_cast<unsigned>(unit) : 0u;
    DrawSolidBars(*driver, static_cast<int>(m_letterbox.m_fSize * static_cast<float>(u)), kBlack);
}

// ---- tilt roll --------------------------------------------------------------------------

void CameraManager::UpdateTiltRoll(int dtMs) {
    Game* game = Game::GetInstance();
    // With the tilt camera off the roll keeps its last value until Reset or Init clears it.
    if (!game || !game->IsTiltCameraOn()) return;
    constexpr float kLimit = 1.3962635f;
    constexpr float kDeadZone = 0.034906585f;
    float a = 0.0f;
    // One source gives the angle directly. The other gives raw acceleration, from which the angle
    // of Y against the X-Z plane is taken.
    if (game->GetTiltSource() != 0) {
        AccelerometerFilter2* filter = game->GetTiltFilter2();
        a = filter ? -filter->AttitudeChange1() : 0.0f;
    } else {
        AccelerometerFilter* filter = game->GetTiltFilter();
        const vector3df sample = filter ? vector3df(filter->current[0], filter->current[1], filter->current[2])
                                        : vector3df();
        // Each call keeps half of the old value and takes half of the new sample, so the smoothing
        // follows the number of calls and not the time passed.
        m_vTiltAccel = m_vTiltAccel * 0.5f + sample * 0.5f;
        a = std::atan2(m_vTiltAccel.Y, std::sqrt(m_vTiltAccel.X * m_vTiltAccel.X + m_vTiltAccel.Z * m_vTiltAccel.Z));
    }
    Settings* settings = game->GetSettings();
    // The setting is an angle in whole degrees that counts as level.
    a -= static_cast<float>(settings ? settings->GetInt(9) : 0) * kDegToRad;
    // The first 2 degrees either way are ignored and taken off the rest, so the roll does not jump
    // at the edge of the zone. The result is then halved: a tilt of 12 degrees asks for a roll of
    // 5. The limit is 80 degrees.
    const float e = std::fabs(a) <= kDeadZone ? 0.0f : std::fabs(a) - kDeadZone;
    float g = std::clamp((a < 0.0f ? -e : e) / 2.0f, -kLimit, kLimit);
    if (game->GetOrientation() == 3) g = -g;
    m_fTiltRoll = std::clamp(m_fTiltRoll, -kLimit, kLimit);
    const float d = g - m_fTiltRoll;
    const float dDeg = d / kDegToRad;
    // Slows the roll as it nears its goal. The limit is the square of the distance in degrees over
    // 10, or the distance itself if that is smaller; from 10 degrees on it is the distance. With 2
    // degrees left it is 0.4.
    const float limit = std::min(std::fabs(d), dDeg * dDeg / 10.0f * kDegToRad);
    float step = static_cast<float>(dtMs) * 1.0471976f / 1000.0f;
    // The normal speed is 60 degrees a second, or 0.96 degrees in a 16 ms frame. With 2 degrees
    // left that exceeds the limit, so the step becomes 0.4. A floor of 0.1 degrees a second keeps
    // the slowdown from stalling the roll.
    if (step >= limit) step = std::max(static_cast<float>(dtMs) * 0.0017453294f / 1000.0f, limit);
    m_fTiltRoll = std::clamp(m_fTiltRoll + (d < 0.0f ? -step : step), -kLimit, kLimit);
}

// ---- free camera ----------------------------------------------------------------------

void CameraManager::ApplyFreePose() {
    if (!m_pCameraNode) return;
    m_pCameraNode->setPosition(m_vFreePosition);
    m_pCameraNode->setTarget(m_vFreeTarget);
    m_pCameraNode->updateAbsolutePosition(false);
}

// The axes are right, up and forward, taken from the node's present position and target. Without a
// node only the up axis is set and the other two keep their old values.
void CameraManager::UpdateBasis() {
    m_vFreeBasis[1] = kWorldUp;
    if (!m_pCameraNode) return;
    vector3df forward = m_pCameraNode->getTarget() - m_pCameraNode->getPosition();
    forward.normalize();
    vector3df right = forward.crossProduct(kWorldUp);
    right.normalize();
    m_vFreeBasis[0] = right;
    m_vFreeBasis[2] = forward;
}

// Position and target move by the same amount, so the viewing direction stays. The basis is
// refreshed first, as the camera may have turned since the last move.
void CameraManager::MoveFree(float side, float /*up*/, float forward) {
    UpdateBasis();
    if (!m_pCameraNode) return;
    const vector3df delta = m_vFreeBasis[0] * side + m_vFreeBasis[2] * forward;
    m_pCameraNode->setPosition(m_pCameraNode->getPosition() + delta);
    m_pCameraNode->setTarget(m_pCameraNode->getTarget() + delta);
    m_pCameraNode->updateAbsolutePosition(false);
}

void CameraManager::UpdateFreeKeys(int dtMs) {
    Game* game = Game::GetInstance();
    if (!game) return;
    // 0.3 units per millisecond, so 4.8 in a 16 ms frame. When two opposite keys are held, the one
    // tested first wins.
    const float step = 0.3f * static_cast<float>(dtMs);
    float forward = 0.0f;
    float side = 0.0f;
    if (game->IsKeyDown(1)) forward = step;
    else if (game->IsKeyDown(2)) forward = -step;
    // The basis' first axis, forward crossed with up, is the view's right:
    // the right key moves along it, the left key against it.
    if (game->IsKeyDown(8)) side = step;
    else if (game->IsKeyDown(4)) side = -step;
    MoveFree(side, 0.0f, forward);
}

// ---- camera sequence -------------------------------------------------------------------

void CameraManager::StartSequenceEntry(int n) {
    // Both values describe the entry being left and must be read before it is overwritten below.
    const bool previousWasChase = m_sequenceEntry.m_nKind == 1;
    const int fromIndex = m_sequenceEntry.m_nPreset;
    LevelObjectContainer* objects = LevelObjectContainer::Peek();
    auto* sequence = objects ? dynamic_cast<CameraSequenceObject*>(objects->GetTypeObject(18)) : nullptr;
    if (!sequence) return;
    m_nSequenceIndex = n;
    CameraSequenceEntry* entry = sequence->GetEntry(n);
    // Going past the last entry wraps to the first, so the sequence plays in a loop.
    if (!entry) {
        m_nSequenceIndex = 0;
        entry = sequence->GetEntry(0);
    }
    if (!entry) return;
    // A copy, because UpdateSequence counts the duration down in it. The stored entry keeps its
    // full time for the next round.
    m_sequenceEntry = *entry;
    switch (m_sequenceEntry.m_nKind) {
    case 1:
        SetCameraIndex(m_sequenceEntry.m_nPreset);
        // Only a change from one chase entry to another is blended. The blend value is a share of
        // the new entry's duration: 4000 ms with 0.5 blends for 2000 ms.
        if (previousWasChase && fromIndex >= 0 && fromIndex < kCameraParamsCount)
            StartTransition(kCameraParams[fromIndex], m_sequenceEntry.m_nDurationMs, m_sequenceEntry.m_fBlend, nullptr,
                            true, kNoCameraIndex);
        SetupCamera(CAMKIND_CHASE, nullptr, nullptr, nullptr);
        break;
    case 2:
        // The node name is fixed, and the entry's text names the animation to play on it.
        SetupCamera(CAMKIND_SCENE, "PreviewCam_node", m_sequenceEntry.m_sText.c_str(), nullptr);
        break;
    case 0:
        SetupCamera(CAMKIND_PATH, nullptr, nullptr, nullptr);
        break;
    default:
        break;
    }
}

void CameraManager::UpdateSequence(int dtMs) {
    if (m_sequenceEntry.m_nKind == 0) {
        if (RaceCar* player = GetRacer(-1); player && m_pCameraNode) m_pCameraNode->setTarget(player->GetPosition());
    } else if (m_sequenceEntry.m_nKind == 1) {
        UpdateChase(dtMs);
    }
    bool ended;
    // A scene entry lasts as long as its animation. The other kinds end by time, once the
    // remaining duration has dropped below zero; at exactly zero the entry stays for one more
    // update.
    if (m_sequenceEntry.m_nKind == 2) {
        ended = m_pAnimator && AnimatedObject::IsAnimationFinished(m_pAnimator);
    } else {
        m_sequenceEntry.m_nDurationMs -= dtMs;
        ended = m_sequenceEntry.m_nDurationMs < 0;
    }
    if (ended) StartSequenceEntry(m_nSequenceIndex + 1);
}
