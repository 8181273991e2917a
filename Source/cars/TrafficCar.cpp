/*
 * Drives one traffic car from its placing on a spline to the moment it asks to be recycled. Spawn
 * places and activates it; each Update then steers it towards its path target, sets its speed, and
 * moves it either as traffic or as a crash. Wheel angles gathered there are put on the model by
 * UpdateSceneNode. A crash, an expiry or a stop far from the player ends in m_wantsRecycle, which
 * is a request and removes nothing itself. Visibility changes are logged as rewind events, while
 * the remaining state is saved and restored through one shared field list.
 */
#include "cars/TrafficCar.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>

#include "ai/CameraManager.h"
#include "ai/SplineManager.h"
#include "ai/TrafficManager.h"
#include "application/Application.h"
#include "application/DebugText.h"
#include "application/Game.h"
#include "cars/CarMath.h"
#include "cars/CarSnapshot.h"
#include "cars/PlayerCarControls.h"
#include "cars/RaceCar.h"
#include "cars/RaceCarRules.h"
#include "objects/LevelObjectContainer.h"
#include "render/CarShadowSceneNode.h"
#include "render/PostEffectManager.h"
#include "render/RaceSceneManager.h"
#include "sound/SoundManager.h"
#include "world/RaceWorld.h"
#include "world/RewindBlend.h"
#include "world/SceneUtils.h"
#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/io/CWindowReadFile.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/scene/IMesh.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/video/CMaterial.h"

using zorvex::core::quaternion;
using zorvex::core::vector3df;
using zorvex::scene::ISceneNode;

namespace {

// Set when the car is activated and cleared at the end of its first Update, which is when the
// model is shown.
constexpr std::uint32_t kFirstFrameBit = 0x200000;
constexpr std::uint32_t kRecoveryBit = 0x4000;
constexpr int kModelNodeIdBase = 102000;
constexpr zorvex::u16 kNoParameter = 0xFFFF;
constexpr int kCruiseParam = 129;
constexpr float kDefaultCruiseKmh = 120.0f;
// Largest turn towards the path target in one update, in degrees, before scaling by m_timeScale;
// model 0 has its own, wider limit.
constexpr float kTurnLimitDeg = 2.5f;
constexpr float kModel0TurnLimitDeg = 5.0f;
constexpr float kGravity = 9.80665f;
constexpr float kPushShare = 0.2f;
// 5 pi radians a second at 120 km/h.
constexpr float kWheelSpinRadPerS = 15.707964f;
constexpr float kWheelSpinKmh = 120.0f;
constexpr float kRecycleDistanceSq = 22500.0f;  // 150 m
// Squared like the distances around it, so the horn's reach is about 4.5 m.
constexpr float kHornDistanceSq = 20.0f;
constexpr float kCullDistanceSq = 90000.0f;     // 300 m
constexpr float kFollowGap = 20.0f;
constexpr float kFollowMaxKmh = 120.0f;
constexpr float kSameLane = 1.5f;
constexpr int kHornIntervalMs = 100;
// Exaggerates the small steering angle for the eye: at the usual limit of 2.5 degrees the front
// wheels turn 25, and the minus sign reverses the direction for the model.
constexpr float kWheelSteerScale = -10.0f;
// The order matters: UpdateWheelNodes treats indices 0 and 1 as the steered front wheels.
const char* const kWheelNames[4] = {"Wheel_FL", "Wheel_FR", "Wheel_BL", "Wheel_BR"};
const vector3df kSpinAxis(-1.0f, 0.0f, 0.0f);
const vector3df kUpAxis(0.0f, 1.0f, 0.0f);

Game* TheGame() { return Game::GetInstance(); }

bool RaceHalted() {
    Game* game = TheGame();
    return game && game->IsRaceHalted();
}

// Copies in the direction the exchange runs; arrays element by element.
template <class To, class From>
void Assign(To& to, const From& from) {
    // Built-in arrays cannot be assigned with an equals sign, so they need a branch of their own.
    // The length is taken from the source, so the destination must be at least as long.
    if constexpr (std::is_array_v<To>)
        std::copy(std::begin(from), std::end(from), std::begin(to));
    else
        to = from;
}

quaternion AngleAxis(float angle, const vector3df& axis) {
    quaternion q;
    q.fromAngleAxis(angle, axis);
    return q;
}

} // namespace

// ---- construction ---------------------------------------------------------------------

TrafficCar::TrafficCar(int modelIndex, GameScene* scene, int id, int controllerType)
    : Car(1, modelIndex, scene, id, controllerType, 0), m_modelIndex(modelIndex) {
    m_lodLevel = -1;
    // The model has to be loaded before the shadow node is made, since the shadow is hung under
    // it, and before FindWheelNodes searches it by name.
    LoadModel();
    m_shadowNode = new CarShadowSceneNode(0.0f, 0.0f, true);
    if (m_sceneNode) {
        m_sceneNode->addChild(m_shadowNode);
        // The parent holds its own reference after addChild, so the one from new is given up here.
        // Without a model the car keeps that reference and the destructor drops it.
        m_shadowNode->drop();
    }
    m_isModel0 = modelIndex == 0;
    m_cruiseSpeed = m_isModel0 ? Param(kCruiseParam) : kDefaultCruiseKmh;
    SetVisible(false);
    FindWheelNodes();
    m_kind = RewindEntity::kEventReplay;
    Register();
}

TrafficCar::~TrafficCar() {
    // A manager already gone has dropped the registration with itself.
    if (GetRewindId() >= 0 && RewindManager::Peek()) Unregister(false);
    m_hornEmitter = QanEmitterHandle();
    // The shadow and the model belong to the scene's tree; without a model
    // the shadow is the car's own, as is a model no scene manager took.
    if (!m_sceneNode) m_shadowNode->drop();
    // The flag is set only once a model has been loaded, so the node cannot be null here.
    if (m_ownsModel) m_sceneNode->drop();
}

// Any failure leaves the car without a scene node, and the other methods test for that, so such a
// car still drives and is simply not drawn.
void TrafficCar::LoadModel() {
    Game* game = TheGame();
    TrafficManager* traffic = game ? game->GetTrafficManager() : nullptr;
    zorvex::io::IReadFile* section =
        traffic && m_modelIndex >= 0 ? traffic->OpenSection(m_modelIndex, traffic->GetModelSection()) : nullptr;
    if (!section) return;
    // The window covers what is left of the section from its current read position, so the scene
    // reader sees the model data as a file of its own.
    auto* window = new zorvex::io::CWindowReadFile(section, section->getSize() - section->getPos(), section->getFileName());
    zorvex::collada::CRootSceneNode* root =
        zorvex::collada::CColladaDatabase::constructSceneFromReadFile(window, GetVideoDriver(), false);
    // Both files are released before the result is checked, so a model that fails to build leaves
    // neither of them open.
    window->drop();
    section->drop();
    if (!root) return;
    zorvex::scene::RemoveLights(root, 0);
    m_sceneNode = root;
    zorvex::scene::SetIdRecursive(kModelNodeIdBase + GetId(), root);
    zorvex::scene::ISceneManager* scenes = game->GetSceneManager();
    // When the scene root takes the model, the car gives up its own reference. With any other
    // scene manager the car keeps it, and m_ownsModel tells the destructor to drop it.
    if (auto* manager = dynamic_cast<zorvex::scene::CSceneManager*>(scenes)) {
        manager->getRootSceneNode()->addChild(root);
        root->drop();
    } else {
        m_ownsModel = true;
    }
}

void TrafficCar::FindWheelNodes() {
    for (int i = 0; i < 4; ++i) {
        ISceneNode* node = m_sceneNode ? m_sceneNode->getSceneNodeFromName(kWheelNames[i]) : nullptr;
        m_wheelNodes[i] = node;
        if (node) {
            m_wheels[i].tyreNode = node;
            // The model's own wheel height is remembered here, and UpdateWheelNodes puts it back
            // every time it turns the wheels.
            m_wheels[i].restHeight = node->getPosition().Y;
        } else {
            char text[128];
            std::snprintf(text, sizeof text, "Error - Wheel Mesh: %s Not Found In Traffic Car!", kWheelNames[i]);
        }
    }
}

// ---- resets and activation --------------------------------------------------------------

void TrafficCar::ResetFields() {
    // Update counts this up and keeps the wall test on while it is below kWallTestMs, so a freshly
    // reset car is tested against walls for that long.
    m_lastContactTime = -1;
    m_expireTime = 0;
    m_stopAtSplineEnd = true;
    m_stopped = false;
    m_wantsRecycle = false;
    // Starting at the full interval lets the horn sound at once instead of after a wait.
    m_hornTime = kHornIntervalMs;
    m_rearWheelSpin = 0.0f;
    m_frontWheelSpin = 0.0f;
    SetCrashMode(false);
}

void TrafficCar::ResetTrackState() {
    ResetFields();
    // Hands the car back to the AI, which ResetForRace does not do; apart from this the two resets
    // are the same.
    SetControllerType(kAI);
    Car::ResetTrackState();
}

void TrafficCar::ResetForRace() {
    ResetFields();
    Car::ResetTrackState();
}

// Both the old and the new value are stored, so that ApplyRewindEvents can cross the event in
// either direction. Without a rewind manager nothing is recorded.
void TrafficCar::RecordEvent(int code, bool before, bool after) {
    RewindManager* rewind = RewindManager::Peek();
    if (!rewind) return;
    RewindEvent event;
    event.Code() = code;
    event.words[2] = before ? 1 : 0;
    event.words[3] = after ? 1 : 0;
    event.EntityId() = GetRewindId();
    rewind->RecordEvent(&event, RewindEntity::kEventReplay);
}

void TrafficCar::SetVisible(bool active) {
    // Must come before the base call, while IsVisible still gives the old value. Setting the same
    // state again records nothing.
    if (IsVisible() != active) RecordEvent(kActivationEvent, IsVisible(), active);
    // The node's visibility changes only through SetNodeVisible, recorded.
    const bool nodeShown = m_sceneNode && m_sceneNode->isVisible();
    Car::SetVisible(active);
    if (m_sceneNode) m_sceneNode->setVisible(nodeShown);
    // The model is hidden on activation as well as on deactivation. An active car is shown at the
    // end of its first Update, once it has been moved, so it is not seen in its old place.
    SetNodeVisible(false);
    if (active) {
        ResetFields();
        m_stateFlags |= kFirstFrameBit;
    }
}

void TrafficCar::SetNodeVisible(bool visible) {
    if (!m_sceneNode) return;
    const bool current = m_sceneNode->isVisible();
    // Only a real change is recorded, so UpdateVisibility can call this every frame without
    // filling the event list.
    if (current != visible) RecordEvent(kNodeVisibilityEvent, current, visible);
    m_sceneNode->setVisible(visible);
}

void TrafficCar::Spawn(int direction, int spline, int node, const vector3df& position) {
    float heading = 0.0f;
    SplineManager* splines = SplineManager::Peek();
    // The car faces along its spline segment in the direction of travel; a missing or empty spline
    // leaves the heading at 0.
    if (const Spline* s = splines ? splines->GetSpline(spline) : nullptr; s && s->nodeCount > 0)
        heading = GetHeadingAngle(splines->GetSegmentUnitDirection(spline, node, direction != 0), false);
    PlaceAt(position, vector3df(0.0f, heading, 0.0f), true, true);
    SetSpline(spline, false);
    SetPathNode(node);
    // Activation runs ResetFields, so anything set before this line that it covers, such as the
    // stop flags and timers, would be lost.
    SetVisible(true);
    m_stopAtSplineEnd = true;
    UpdateSplinePosition(0);
    SetCrashMode(false);
}

// ---- the frame ----------------------------------------------------------------------------

void TrafficCar::Update(int dtMs) {
    if (!IsVisible()) return;
    Car::Update(dtMs);
    m_lastContactTime += dtMs;
    m_hornTime += dtMs;
    if (m_playerControls) m_playerControls->SetRequests(0);

    const float limit =
        (m_isModel0 ? kModel0TurnLimitDeg : kTurnLimitDeg) * carmath::kPi / 180.0f * m_timeScale;
    // At a time scale of 1 the limit is about 0.044 radians, or 0.087 for model 0. A target 10
    // degrees off is therefore approached over several updates.
    m_steer = std::clamp(-GetAngleToTarget(), -limit, limit);
    // A stopped car still works out its steering, and so its wheel angle, but does not turn on the
    // spot.
    if (!m_stopped) AddAngularVelocity(0.0f, 10.0f * m_steer, 0.0f, false);

    RaceCar* player = racerules::LocalPlayerCar();
    UpdateHorn(player);

    if (IsCrashed()) {
        StepWhileCrashed(dtMs, IsLocalPlayer());
    } else {
        StepTraffic(dtMs, false);
        // Ordinary traffic has no engine model here: the local velocity is wiped and the target
        // speed is taken over at once. Gravity and forward speed are then added as one vector in
        // the car's frame, scaled to a fifth; at 120 km/h that is 1.96 down and 24 forward.
        m_localVelocity = vector3df();
        m_speedKmh = GetTargetSpeed();
        AddLinearVelocity(RotateVector(vector3df(0.0f, -kGravity, m_speedKmh)) * kPushShare, false, false);
    }

    // Zero means that no countdown is running. With 20 ms left, a step of 33 ms ends it, and the
    // clamp to 0 makes the request fire once instead of on every later update.
    if (m_expireTime > 0) {
        m_expireTime -= dtMs;
        if (m_expireTime <= 0) {
            m_expireTime = 0;
            m_wantsRecycle = true;
        }
    }
    // Wall tests run only for a car that was touched a short time ago or is expiring; undisturbed
    // traffic goes without them.
    m_wallCollisionEnabled = m_lastContactTime < kWallTestMs || m_expireTime > 0;

    // The car stops three nodes before the end of its spline: with 50 nodes, from node 47 on. Its
    // target speed is then 0.
    SplineManager* splines = SplineManager::Peek();
    if (m_stopAtSplineEnd && splines && splines->GetSpline(m_splineIndex) &&
        m_pathNode >= splines->GetNodeCount(m_splineIndex) - 3)
        m_stopped = true;
    // A stopped car waits until the player is more than 150 m away before it asks to be recycled,
    // so it does not vanish beside the player.
    if (m_stopped && player && GetPosition().getDistanceFromSQ(player->GetPosition()) > kRecycleDistanceSq) {
        m_wantsRecycle = true;
        m_stopped = false;
    }

    UpdateWheelVisuals();
    if (!IsDamaged()) {
        // At 120 km/h a 16 ms step turns the wheels by about 0.25 radians. The speed used is the
        // one set earlier in this update, and a damaged car's wheels keep their last angle.
        const float spin = static_cast<float>(dtMs) * 0.001f * kWheelSpinRadPerS * m_speedKmh / kWheelSpinKmh;
        m_rearWheelSpin += spin;
        m_frontWheelSpin += spin;
    }
    UpdateVisibility();
    // This comes after UpdateVisibility and overrides it, so a new car's model is shown for its
    // first frame even when out of view.
    if (m_stateFlags & kFirstFrameBit) {
        SetNodeVisible(true);
        m_stateFlags &= ~kFirstFrameBit;
    }
}

// During replay the car is not simulated: only its horn and its visibility are kept up.
bool TrafficCar::ApplyReplayFrames(int dtMs) {
    if (!IsVisible()) return false;
    m_hornTime += dtMs;
    UpdateHorn(racerules::LocalPlayerCar());
    UpdateVisibility();
    return false;
}

float TrafficCar::GetTargetSpeed() {
    if (m_stopped) return 0.0f;
    RaceCar* player = racerules::LocalPlayerCar();
    SplineManager* splines = SplineManager::Peek();
    const Spline* line = splines ? splines->GetSpline(0) : nullptr;
    if (!player || !line || line->nodeCount == 0) return m_cruiseSpeed;
    // The player's gap to this car: negative while the player is behind.
    const float gap = player->GetGapTo(this, false);
    // The speed is matched only while the player is less than 20 behind and doing 120 km/h or
    // less. A gap of -12 qualifies; -20 or 0 does not, and the car then keeps its cruise speed.
    if (gap <= -kFollowGap || gap >= 0.0f || player->m_speedKmh > kFollowMaxKmh) return m_cruiseSpeed;
    const vector3df at = GetPosition();
    // This car's sideways offset is measured from spline 0 whichever spline it drives on, to
    // compare it with the player's. Offsets of 3.0 and 4.2 count as the same lane, 3.0 and 5.0 do
    // not.
    const float own = splines->GetSignedDistance(0, splines->FindNearestNode(0, at), at);
    if (std::fabs(player->GetLateralOffset() - own) <= kSameLane) return player->m_speedKmh;
    return m_cruiseSpeed;
}

void TrafficCar::UpdateHorn(Car* player) {
    if (RaceHalted() || m_isModel0) return;
    // For 100 ms after a horn, and throughout an expiry countdown, the car is silent and its
    // chosen sound is reset to -1.
    if (m_hornTime < kHornIntervalMs || m_expireTime > 0) {
        m_hornSound = -1;
        return;
    }
    Game* game = TheGame();
    SoundManager* sounds = game ? game->GetSoundManager() : nullptr;
    if (sounds && sounds->IsPlaying(m_hornEmitter)) return;
    if (!player || GetPosition().getDistanceFromSQ(player->GetPosition()) >= kHornDistanceSq) return;
    const float angle = GetHeadingAngleTo(*player);
    const float difference = std::fabs(player->m_speedKmh - m_speedKmh);
    // Beyond 90 degrees the other car counts as oncoming and the speeds must differ by more than
    // 50 km/h; otherwise 20 is enough. At 90 against 60 km/h the horn sounds for traffic going the
    // same way but not for oncoming traffic.
    if (angle > carmath::kPi / 2.0f ? difference > 50.0f : difference > 20.0f) {
        m_hornSound = angle > carmath::kPi / 2.0f ? kHornOncoming : kHornSameWay;
        m_hornTime = 0;
    }
    // Smaller times have already returned above, so zero here means that the lines just before
    // chose a sound in this call.
    if (m_hornTime == 0 && sounds) {
        const vector3df at = GetPosition();
        m_hornEmitter = sounds->PlaySoundEvent(m_hornSound, &at, 0.0f, 1.0f, 10.0f);
    }
}

void TrafficCar::UpdateVisibility() {
    Game* game = TheGame();
    CameraManager* cameras = game ? game->GetCameraManager() : nullptr;
    if (!cameras) return;
    ISceneNode* camera = cameras->GetCameraNode();
    const bool far = camera && camera->getAbsolutePosition().getDistanceFromSQ(GetPosition()) > kCullDistanceSq;
    // Beyond 300 m, or when inactive or waiting to be recycled, the level is -1 and the node keeps
    // the visibility it had. Otherwise the camera's view of the collision box decides.
    m_lodLevel = far || !IsVisible() || m_wantsRecycle ? -1 : 1;
    if (m_lodLevel != -1) SetNodeVisible(cameras->IsBoxInView(GetBox().GetBoundingBox()));
}

// ---- crashes ----------------------------------------------------------------------------

void TrafficCar::OnHitByCar() {
    // A car already counting down to its removal takes no new damage from a hit.
    if (m_expireTime <= 0) SetDamageState(7, false);
}

void TrafficCar::UpdateCrashState(int dtMs) {
    // Covers the time between the damage and the crash state. The respawn is set at the car's
    // present position, so it stays where it was hit, and the player earns the award only for an
    // impact crash with recent contact while the race is running.
    if (IsDamaged() && !IsCrashed()) {
        SetRespawn(kCrashRecycleMs, GetPosition());
        RaceCar* player = racerules::LocalPlayerCar();
        Game* game = TheGame();
        if (player && HasRecentContactWithPlayer() && !RaceHalted() && IsImpactCrash()) {
            if (LevelObjectContainer* objects = game ? game->GetLevelObjectContainer() : nullptr)
                objects->AwardEventBonus(player, kCrashAward, 0.0f, 0);
        }
    }
    // For traffic, recovering from a crash means being recycled, not driving on: the car is hidden
    // and its physics are reset. The bit is cleared before the base update runs, so that update
    // does not see it.
    if (m_damageFlags & kRecoveryBit) {
        m_recentContacts.clear();
        m_wantsRecycle = true;
        ResetPhysics();
        SetNodeVisible(false);
        m_damageFlags &= ~kRecoveryBit;
        SetCrashMode(false);
    }
    CarPhysics::UpdateCrashState(dtMs);
}

// ---- the model ------------------------------------------------------------------------------

void TrafficCar::UpdateSceneNode(int dtMs) {
    Car::UpdateSceneNode(dtMs);
    if (IsVisible()) UpdateWheelNodes();
    // Runs for inactive cars too, unlike the wheels, so the body's lighting and reflection are
    // already up to date when the car is shown.
    UpdateBodyMaterials();
}

void TrafficCar::UpdateWheelNodes() {
    // A model short of a wheel shows the wheels before the missing one and
    // turns none of them.
    for (ISceneNode* node : m_wheelNodes) {
        if (!node) return;
        node->setVisible(true);
    }
    const quaternion rear = AngleAxis(m_rearWheelSpin, kSpinAxis);
    // The wheel spins about its own axle and the axle turns with the
    // steering: the steering's turn is the left-hand factor, outside the
    // spin, or the spin would tip the steered axle round with it.
    const quaternion front = AngleAxis(kWheelSteerScale * m_steer, kUpAxis) * AngleAxis(m_frontWheelSpin, kSpinAxis);
    for (int i = 0; i < 4; ++i) {
        ISceneNode* node = m_wheelNodes[i];
        node->setRotation(i < 2 ? front : rear);
        const vector3df at = node->getPosition();
        // Only the height is put back; X and Z stay as the model has them.
        node->setPosition(vector3df(at.X, m_wheels[i].restHeight, at.Z));
    }
}

void TrafficCar::UpdateBodyMaterials() {
    ISceneNode* body = m_sceneNode ? m_sceneNode->getSceneNodeFromName("Body") : nullptr;
    zorvex::scene::IMesh* mesh = body ? RaceCar::NodeMesh(body) : nullptr;
    if (!mesh) return;
    vector3df colour;
    // The body is lit by the average of the colours at the four corners of its collision box. A
    // channel at 1 on two corners and 0 on the others gives 0.5, so the car changes gradually as
    // it crosses a lighting border.
    for (int i = 0; i < 4; ++i) {
        const zorvex::video::SColorf& c = GetBox().GetCornerColour(i);
        colour += vector3df(c.r, c.g, c.b);
    }
    colour /= 4.0f;
    RaceSceneManager* scenes = GetRaceSceneManager();
    PostEffectManager* post = scenes ? scenes->GetPostEffectManager() : nullptr;
    const boost::intrusive_ptr<zorvex::video::ITexture> reflection = post ? post->GetCurrentTexture() : nullptr;
    for (zorvex::u32 b = 0; b < mesh->getMeshBufferCount(); ++b) {
        const boost::intrusive_ptr<zorvex::video::CMaterial> material = mesh->getMaterial(b);
        if (!material) continue;
        // A material may lack either parameter, so each is looked up and set separately. The
        // reflection also needs the post-effect manager.
        if (const zorvex::u16 id = material->getParameterID("ReflSampler"); post && id != kNoParameter)
            material->setParameter(id, 0, reflection);
        if (const zorvex::u16 id = material->getParameterID("LightingZoneFactor"); id != kNoParameter)
            material->setParameterCvt(id, 0, colour);
    }
}

// ---- rewind ------------------------------------------------------------------------------------

void TrafficCar::ApplyRewindEvents(const RewindEventList* events, int direction) {
    if (!events || direction == 0) return;
    for (const RewindEvent* event : *events) {
        if (!event) continue;
        // A positive direction puts back the value from before the event, a negative one the value
        // from after it.
        const bool value = (direction > 0 ? event->words[2] : event->words[3]) != 0;
        // Events are applied in list order, and that matters: SetVisible hides the model as a side
        // effect, so a node event that shows it must come later in the list.
        if (event->words[1] == kActivationEvent)
            SetVisible(value);
        else if (event->words[1] == kNodeVisibilityEvent)
            SetNodeVisible(value);
    }
}

// One field list serves both saving and restoring, so the two cannot drift apart. The copy
// argument decides the direction: it writes to the record in SaveState and to the car in
// RestoreState, where Self is not const. A new field that must survive a rewind needs a line here
// and a place in the record.
template <class Self, class Record, class Copy>
void TrafficCar::ExchangeState(Self& car, Record& r, Copy copy) {
    copy(r.position, car.m_position);
    copy(r.rotationMatrix, car.m_rotationMatrix);
    copy(r.velocity, car.m_velocity);
    copy(r.rotation, car.m_rotation);
    copy(r.velocityLayers[0], car.m_impulseVelocity);
    copy(r.velocityLayers[1], car.m_angularVelocity);
    copy(r.velocityLayers[2], car.m_frameVelocity);
    copy(r.velocityLayers[3], car.m_frameAngularVelocity);
    copy(r.timeStep, car.m_timeStep);
    copy(r.timeScale, car.m_timeScale);
    copy(r.stateFlags, car.m_stateFlags);
    copy(r.steeringAngle, car.m_steeringAngle);
    copy(r.frameTimeMs, car.m_frameTimeMs);
    copy(r.frameTime, car.m_frameTime);
    copy(r.lastFrameTime, car.m_frameTime2);
    copy(r.gear, car.m_gear);
    copy(r.shiftTimer, car.m_shiftTimer);
    copy(r.speedKmh, car.m_speedKmh);
    copy(r.wheelSpeed, car.m_wheelSpeed);
    copy(r.frontWheelSpeed, car.m_frontWheelSpeed);
    copy(r.rearWheelSpeed, car.m_rearWheelSpeed);
    copy(r.throttle, car.m_throttle);
    copy(r.brake, car.m_brake);
    copy(r.throttleLimit, car.m_throttleLimit);
    copy(r.rpm, car.m_rpm);
    copy(r.engineTorque, car.m_engineTorque);
    copy(r.nitroLevel, car.m_nitroLevel);
    copy(r.stateTime, car.m_stateTime);
    copy(r.longLoadShift, car.m_longLoadShift);
    copy(r.latLoadShift, car.m_latLoadShift);
    copy(r.bodyRollTarget, car.m_bodyRollTarget);
    copy(r.frontGrip, car.m_frontGrip);
    copy(r.rearGrip, car.m_rearGrip);
    copy(r.surfaceDrag, car.m_surfaceDrag);
    copy(r.lastAirTime, car.m_lastAirTime);
    copy(r.airTime, car.m_airTime);
    // The slots of this array, and of the attitude array below, get their meaning only from this
    // list. Other code that reads a record by slot number depends on this order.
    auto& forces = r.forces;
    copy(forces[0], car.m_localVelocity);
    copy(forces[1], car.m_frontAxleForce);
    copy(forces[2], car.m_rearAxleForce);
    copy(forces[3], car.m_frontGravity);
    copy(forces[4], car.m_rearGravity);
    copy(forces[5], car.m_frontSideForce);
    copy(forces[6], car.m_rearSideForce);
    copy(forces[7], car.m_frontDriveForce);
    copy(forces[8], car.m_rearDriveForce);
    copy(forces[9], car.m_frontRollForce);
    copy(forces[10], car.m_rearRollForce);
    copy(forces[11], car.m_frontTrackForce);
    copy(forces[12], car.m_rearTrackForce);
    copy(forces[13], car.m_rollingResistance);
    copy(forces[14], car.m_airDrag);
    copy(forces[15], car.m_downforce);
    copy(r.work, car.m_work);
    copy(r.wheelSteerAngle, car.m_wheelSteerAngle);
    copy(r.steerCos, car.m_steerCos);
    copy(r.steerSin, car.m_steerSin);
    copy(r.yawRate, car.m_yawRate);
    copy(r.yawStep, car.m_yawStep);
    copy(r.wallYawRate, car.m_wallYawRate);
    auto& a = r.attitude;
    copy(a[0], car.m_wallTangentAngle);
    copy(a[1], car.m_wallNormalAngle);
    copy(a[2], car.m_wallHeadingAngle);
    copy(a[3], car.m_pitch);
    copy(a[4], car.m_pitchCos);
    copy(a[5], car.m_pitchSin);
    copy(a[6], car.m_roll);
    copy(a[7], car.m_rollCos);
    copy(a[8], car.m_rollSin);
    copy(a[9], car.m_prevPitch);
    copy(a[10], car.m_prevRoll);
    copy(a[11], car.m_frontSlip);
    copy(a[12], car.m_rearSlip);
    copy(a[13], car.m_frontSkid);
    copy(a[14], car.m_rearSkid);
    copy(r.wheelLoad, car.m_wheelLoad);
    copy(r.avgWheelHeight, car.m_avgWheelHeight);
    copy(r.avgCornerHeight, car.m_avgCornerHeight);
    copy(r.wheels, car.m_wheels);
    copy(r.axleFallSpeed, car.m_axleFallSpeed);
    copy(r.landingTimer, car.m_landingTimer);
    copy(r.springs[0], car.m_springPitch);
    copy(r.springs[1], car.m_springPitchChange);
    copy(r.springs[2], car.m_springRoll);
    copy(r.springs[3], car.m_springRollChange);
    copy(r.springs[4], car.m_springAvgOffset);
    copy(r.pitchLean, car.m_pitchLean);
    copy(r.rollLean, car.m_rollLean);
    copy(r.pitchLeanRef, car.m_pitchLeanRef);
    copy(r.pitchLeanTimer, car.m_pitchLeanTimer);
    copy(r.lastContactTime, car.m_lastContactTime);
    copy(r.wallCollisionEnabled, car.m_wallCollisionEnabled);
    copy(r.rearWheelSpin, car.m_rearWheelSpin);
    copy(r.frontWheelSpin, car.m_frontWheelSpin);
    copy(r.wallContact, car.m_wallContact);
    copy(r.damageFlags, car.m_damageFlags);
    copy(r.handbrakeTime, car.m_handbrakeTime);
    copy(r.driftTime, car.m_driftTime);
    copy(r.driftSteerTimer, car.m_driftSteerTimer);
    copy(r.driftAngle, car.m_driftAngle);
    copy(r.driftDirection, car.m_driftDirection);
    copy(r.driftSteerFactor, car.m_driftSteerFactor);
    copy(r.driftExit, car.m_driftExit);
    copy(r.hitTime, car.m_hitTime);
    copy(r.prevDamageFlags, car.m_prevDamageFlags);
    copy(r.scrapeMeter, car.m_scrapeMeter);
    copy(r.carHitIntensity, car.m_carHitIntensity);
    copy(r.respawnCountdown, car.m_respawnCountdown);
    copy(r.respawnPosition, car.m_respawnPosition);
    copy(r.displayedSteerAngle, car.m_displayedSteerAngle);
    copy(r.nodePosition, car.m_nodePosition);
    copy(r.nodeRotation, car.m_nodeRotation);
    copy(r.trackDistance, car.m_trackDistance);
    copy(r.splineIndex, car.m_splineIndex);
    copy(r.pathNode, car.m_pathNode);
    copy(r.lap, car.m_lap);
    copy(r.aiSteering, car.m_aiSteering);
    copy(r.laneOffset, car.m_laneOffset);
    copy(r.bodyPitch, car.m_bodyPitch);
    copy(r.bodyRoll, car.m_bodyRoll);
    copy(r.tiltState, car.m_tiltState);
    copy(r.shakeTimer, car.m_shakeTimer);
    for (int i = 0; i < 4; ++i) copy(r.damageLevels[i], car.m_damageLevels[i]);
    // The traffic car's own fields. The steering angle and the chosen horn sound are not among
    // them; Update works out the steering afresh.
    copy(r.hornTime, car.m_hornTime);
    // On restore this is written directly, without SetVisible, so no event is recorded and the
    // model is not hidden or shown by it.
    copy(r.visible, car.m_visible);
    copy(r.isModel0, car.m_isModel0);
    copy(r.stopAtSplineEnd, car.m_stopAtSplineEnd);
    copy(r.stopped, car.m_stopped);
    copy(r.wantsRecycle, car.m_wantsRecycle);
    copy(r.expireTime, car.m_expireTime);
}

void TrafficCar::SaveState(TrafficCarRewindState& record) const {
    // The box is copied apart from the list because its helper takes a different flag for each
    // direction. The record's time, which InterpolateState reads, is not set here.
    CopyCollisionBox(m_box, record.box, false);
    ExchangeState(*this, record, [](auto& field, const auto& value) { Assign(field, value); });
}

void TrafficCar::RestoreState(const TrafficCarRewindState& record) {
    // The reset has to come first, or it would wipe what is restored below.
    ResetPhysics();
    CopyCollisionBox(record.box, m_box, true);
    // Taken after the reset and put back after the copy, so the car keeps this value and not the
    // one in the record.
    const vector3df keptAngular = m_frameAngularVelocity;
    ExchangeState(*this, record, [](const auto& field, auto& value) { Assign(value, field); });
    m_frameAngularVelocity = keptAngular;
    TestCollision(false, false);
}

void TrafficCar::InterpolateState(const TrafficCarRewindState& a, const TrafficCarRewindState& b, int timeMs) {
    // Moves only the model between two records; the physics state stays as it is until
    // RestoreState. With a blend of 0.25, node positions of 10 and 14 give 11, and the rotation is
    // blended along the arc so that it stays a proper rotation.
    const float x = RewindBlendFactor(timeMs, a.time, b.time);
    m_nodePosition = a.nodePosition + (b.nodePosition - a.nodePosition) * x;
    m_nodeRotation.slerp(a.nodeRotation, b.nodeRotation, x);
    if (m_sceneNode) {
        m_sceneNode->setPosition(m_nodePosition);
        m_sceneNode->setRotation(m_nodeRotation);
        // Refreshes the children as well, so wheels and shadow follow the body at once.
        m_sceneNode->updateAbsolutePosition(true);
    }
}

// ---- debug -------------------------------------------------------------------------------------

void TrafficCar::DrawDebugLine(int mode) {
    if (mode != 4) return;
    const int n = GetId();
    char text[256];
    if (IsVisible()) {
        RaceCar* player = racerules::LocalPlayerCar();
        SplineManager* splines = SplineManager::Peek();
        const Spline* spline = splines ? splines->GetSpline(m_splineIndex) : nullptr;
        std::snprintf(text, sizeof text, "%d. ID:%i DIST:%dm NVL:%s TP:%d SPEED: %f", n, m_modelIndex,
                      player ? static_cast<int>(player->GetGapTo(this, false)) : 0, spline ? spline->name.c_str() : "",
                      m_pathNode, static_cast<double>(m_speedKmh));
    } else {
        std::snprintf(text, sizeof text, "%d. ID:%i INACTIVE", n, m_modelIndex);
    }
    Application* app = Application::GetInstance();
    const int half = app ? app->GetVirtualHeight() / 2 : 0;
    Game* game = TheGame();
    CameraManager* cameras = game ? game->GetCameraManager() : nullptr;
    const bool followed = cameras && cameras->m_bTargetIsTraffic && cameras->GetTargetCarId() == n;
    const int count = GetTrafficCarCount();
    // Lines are stacked 12 units apart and end just above mid-screen. With a height of 480 and 20
    // cars, car 5 is at 60 and car 19 at 228. The car the camera follows passes 2 where the others
    // pass 0.
    AddDebugText(text, 10, half - (count - n) * 12, followed ? 2 : 0, false, 0);
}
