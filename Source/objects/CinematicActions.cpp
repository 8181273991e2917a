// The vocabulary of level-script actions: what a command of a cinematic
// thread does when its time entry fires.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "Network/MpManager.h"
#include "Physics/CollisionManager.h"
#include "ai/SplineManager.h"
#include "application/Game.h"
#include "cars/RaceCar.h"
#include "ai/TrafficManager.h"
#include "ai/CameraManager.h"
#include "zorvex/core/vector3d.h"
#include "objects/CinematicActions.h"
#include "objects/CinematicObject.h"
#include "objects/LevelObjectContainer.h"
#include "sound/SoundManager.h"
#include "world/CarCrashingObjectSlot.h"
#include "world/RaceWorld.h"
#include "world/RewindManager.h"
#include "world/SlowMotion.h"
#include "world/TrackScene.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/io/fast_atof.h"
#include "zorvex/scene/ISceneNode.h"

namespace {

using zorvex::core::vector3df;

// Lanes 0 to 12 of the lane requests.
constexpr const char* kLaneNames[] = {"LANEBHV_LEFT_MAX",  "LANEBHV_LEFT_4",  "LANEBHV_LEFT_3",  "LANEBHV_LEFT_2",
                                      "LANEBHV_LEFT",      "LANEBHV_LEFT_MIN", "LANEBHV_CENTER",  "LANEBHV_RIGHT_MIN",
                                      "LANEBHV_RIGHT",     "LANEBHV_RIGHT_2", "LANEBHV_RIGHT_3", "LANEBHV_RIGHT_4",
                                      "LANEBHV_RIGHT_MAX"};
// Doubles as the search bound of LaneFromName, so it has to equal the number of names in the
// table; a lane added there without raising it would not be found, and a larger value would read
// past the end.
constexpr int kNoLane = 13;

bool IsMultiplayer() {
    MpManager* mp = MpManager::GetInstance();
    return mp && mp->IsMultiplayer();
}

bool IsRewinding() {
    RewindManager* rewind = RewindManager::Peek();
    return rewind && rewind->IsRewinding();
}

CameraManager* Cameras() {
    Game* game = Game::GetInstance();
    return game ? game->GetCameraManager() : nullptr;
}

TrackScene* Track() {
    Game* game = Game::GetInstance();
    return game ? dynamic_cast<TrackScene*>(game->GetScene()) : nullptr;
}

LevelObjectContainer* Objects() { return LevelObjectContainer::Peek(); }

// The thread's target: its type object when the target is resolved.
LevelObject* Target(int targetType, int targetIndex) {
    LevelObjectContainer* objects = Objects();
    LevelObject* object = objects ? objects->GetTypeObject(targetType) : nullptr;
    // An unresolved target arrives as index -1 and ends here as null, and an index past the
    // current instance count is refused as well, so Execute can use the index on the returned
    // object without another check.
    if (!object || targetIndex < 0 || targetIndex >= object->GetInstanceCount()) return nullptr;
    return object;
}

int SoundId(SoundManager* sound, const std::string& name) { return sound->GetSoundIdByName(name.c_str()); }

// A wide sum or product of level-data numbers held to the int range.
int Saturated(std::int64_t value) {
    // Callers widen to 64 bits before they add or multiply, because an int sum that overflows is
    // undefined before it could be clamped. 3000000 * 1000 gives 3000000000, which comes back as
    // 2147483647.
    return static_cast<int>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

// The decimal integer a level writes as text (leading spaces skipped, no
// digits: 0). Digits past the int range stop at its bound rather than wrap
// round onto a small number.
int TextInteger(const std::string& text) {
    return Saturated(std::strtoll(text.c_str(), nullptr, 10));
}

vector3df Flat(vector3df v) {
    v.Y = 0.0f;
    return v;
}

} // namespace

int LaneFromName(const char* text) {
    if (!text) return kNoLane;
    for (int i = 0; i < kNoLane; ++i)
        if (std::strcmp(text, kLaneNames[i]) == 0) return i;
    return kNoLane;
}

int MessageTextFor(const char* type) {
    if (!type) return -1;
    if (std::strcmp(type, "MESSAGETYPE_ONE") == 0) return 3;
    if (std::strcmp(type, "MESSAGETYPE_TWO") == 0) return 4;
    if (std::strcmp(type, "MESSAGETYPE_THREE") == 0) return 5;
    return -1;
}

PassbySound PassbySoundFor(const char* type, float speedKmh) {
    if (!type) return {};
    const bool fast = speedKmh >= 180.0f;
    const bool medium = speedKmh >= 120.0f;
    // The two speed tests overlap, so fast has to be tried first. At 200 km/h entering plays sound
    // 377 and leaving 378, at 150 both play 373, and at 119 the default with id -1 plays nothing.
    if (std::strcmp(type, "Passby_EnterTunnel") == 0) return fast ? PassbySound{377, false} : medium ? PassbySound{373, false} : PassbySound{};
    if (std::strcmp(type, "Passby_ExitTunnel") == 0) return fast ? PassbySound{378, false} : medium ? PassbySound{373, false} : PassbySound{};
    if (std::strcmp(type, "Passby_Underpass") == 0) return fast ? PassbySound{17, true} : PassbySound{};
    if (std::strcmp(type, "Passby_LargeColumns") == 0) return fast ? PassbySound{18, true} : PassbySound{};
    return {};
}

void SoundDistances(float rolloff, float reference, float* outRolloff, float* outReference) {
    *outRolloff = rolloff <= 0.0f ? 1.0f : rolloff;
    *outReference = reference <= 0.0f ? 10.0f : reference;
}

// Segment (1, 0, 0) with motion (3, 5, 4) flattens to (3, 0, 4), normalizes to (0.6, 0, 0.8) and
// gives dot 0.6, about 53 degrees, so it counts as along. Motion (-3, 0, 4) gives -0.6, about 127
// degrees, and does not.
bool IsHeadingAlong(const vector3df& segment, const vector3df& motion) {
    vector3df d = segment;
    vector3df m = Flat(motion);
    // A zero vector stays zero: its dot product 0 gives exactly a right angle.
    d.normalize();
    m.normalize();
    float dot = d.dotProduct(m);
    // Rounding can leave the dot product of two unit vectors a hair outside -1 to 1, where acos
    // gives NaN. NaN fails the comparison below, so a car driving exactly along the segment would
    // be turned down.
    dot = dot < -1.0f ? -1.0f : dot > 1.0f ? 1.0f : dot;
    return std::acos(dot) <= 1.5707964f;
}

// ---- parameters -----------------------------------------------------------------------

int CinematicCommand::Int(const char* name) const {
    return m_pParams && m_pParams->existsAttribute(name) ? m_pParams->getInt(name) : 0;
}

float CinematicCommand::Float(const char* name) const {
    return m_pParams && m_pParams->existsAttribute(name) ? m_pParams->getFloat(name) : 0.0f;
}

bool CinematicCommand::Bool(const char* name) const {
    return m_pParams && m_pParams->existsAttribute(name) && m_pParams->getBool(name);
}

// One scratch string serves the whole command, so the returned reference holds its text only until
// the next Text call. An action that needs two texts has to finish with the first, or turn it into
// a number, before it asks for the second; the number and flag readers leave the scratch alone.
const std::string& CinematicCommand::Text(const char* name) {
    m_sScratch.clear();
    if (m_pParams && m_pParams->existsAttribute(name)) {
        const zorvex::core::stringc text = m_pParams->getString(name);
        m_sScratch.assign(text.c_str(), text.size());
    }
    return m_sScratch;
}

// ---- the actions ----------------------------------------------------------------------

bool CinematicCommand::Execute(int targetType, int targetIndex, int racer) {
    const wchar_t* name = m_sName.c_str();
    auto is = [name](const wchar_t* action) { return std::wcscmp(name, action) == 0; };
    LevelObject* target = Target(targetType, targetIndex);
    // Null when the thread has no resolved target, which makes the positioned sounds, the camera
    // look-at, the reposition and the pass-by do nothing.
    const vector3df* position = target ? &target->GetPosition(targetIndex) : nullptr;
    SoundManager* sound = SoundManager::Peek();
    Game* game = Game::GetInstance();

    if (is(L"Object_SetEnabled")) {
        if (target) target->SetEnabled(targetIndex, Bool("Enabled"));
    } else if (is(L"Object_SetAnim")) {
        if (target) target->PlayAnimation(targetIndex, Int("$Anim"), Bool("Loop"));
    } else if (is(L"Collision_SetEnabled")) {
        const bool enabled = Bool("Enabled");
        const std::string& collision = Text("CollisionName");
        if (CollisionManager* collisions = CollisionManager::GetInstance()) {
            if (collision.find("CollisionFloor_") != std::string::npos)
                collisions->SetFloorZoneEnabled(collision.c_str(), enabled);
            else if (collision.find("CollisionWall_") != std::string::npos)
                collisions->SetWallZoneEnabled(collision.c_str(), enabled);
        }
    } else if (is(L"Game_IncrementLap")) {
    } else if (is(L"Game_SetFinish")) {
        if (Bool("IsFinished") && game && RaceTypeMatches(Text("$RaceType").c_str(), game->GetRaceType()))
            if (RaceCar* car = GetRacer(racer)) car->SetLap(4);
    } else if (is(L"Camera_Shake")) {
        // The time is level data: a huge one saturates, one that is no number gives 0.
        if (!IsMultiplayer())
            if (CameraManager* cameras = Cameras())
                cameras->Shake(zorvex::io::truncateToInt(Float("Time")), Float("Intensity"));
    } else if (is(L"Game_PlaySound")) {
        const bool loop = Bool("Loop");
        if (sound && !IsRewinding())
            sound->SetEmitterOption(sound->PlaySound2D(sound->FindSoundId(Text("$SoundName").c_str()), 0.0f), loop);
    } else if (is(L"Game_PlaySound3D")) {
        const bool loop = Bool("Loop");
        if (position && sound && !IsRewinding()) {
            const int uid = sound->FindSoundId(Text("$SoundName").c_str());
            sound->SetEmitterOption(sound->PlaySound(uid, position, 0.0f, 1.0f, 10.0f), loop);
        }
    } else if (is(L"Game_PlaySoundByLabel") || is(L"Game_PlaySoundEvent")) {
        float rolloff = 0.0f;
        float reference = 0.0f;
        SoundDistances(Float("RolloffFactor"), Float("ReferenceDistance"), &rolloff, &reference);
        const float fadeIn = Float("FadeinTime");
        const std::string& label = Text("Label");
        if (position && sound && !IsRewinding()) {
            // The two actions fill the fourth argument differently: the label form takes it from
            // the reference distance (25 gives 2.5, a missing one 10 / 10 = 1), the event form
            // passes the rolloff.
            if (is(L"Game_PlaySoundByLabel"))
                sound->PlaySound(SoundId(sound, label), position, fadeIn, reference / 10.0f, reference);
            else
                sound->PlaySoundEvent(sound->GetEventIdByName(label.c_str()), position, fadeIn, rolloff, reference);
        }
    } else if (is(L"Game_StopSound3D")) {
        if (sound && !IsRewinding()) sound->StopForSound(sound->FindSoundId(Text("$SoundName").c_str()), 0.0f);
    } else if (is(L"Object_SetCullingDistance")) {
        const float distance = Float("CullingDistance");
        if (target) target->SetViewDistanceSq(targetIndex, distance * distance);
    } else if (is(L"Message_Show")) {
        // The type has to become a number before MessageText is read, since that read overwrites
        // the scratch text. An unknown type gives -1 and leaves the existing messages alone.
        const int text = MessageTextFor(Text("$MessageType").c_str());
        LevelObjectContainer* objects = Objects();
        if (text != -1 && objects) {
            objects->SetMessageTimer(text, Int("Time"));
            objects->SetText(text, Text("MessageText"));
        }
    } else if (is(L"Game_SlowMotionInit") || is(L"Game_WowMomentInit")) {
        if (!IsMultiplayer()) {
            const int total = Int("TotalDuration(ms)");
            SetSlowMotion(static_cast<float>(total), Float("SlowdownFactor(0.1 - 1)"),
                          static_cast<float>(Int("SlowdownTime(ms)")), static_cast<float>(Int("SpeedupTime(ms)")));
            // The duck lasts the level's whole number of ms, not its float.
            if (is(L"Game_WowMomentInit") && sound) sound->StartDimFor(total, 0.1f);
        }
    } else if (is(L"Object_CameraLookAtMe")) {
        if (position && !IsMultiplayer())
            if (CameraManager* cameras = Cameras()) cameras->LookAtPoint(*position, 21);
    } else if (is(L"Camera_StopLookingAtObject")) {
        if (CameraManager* cameras = Cameras()) {
            // Only the look-at is tied to single player; the change from camera 17 to camera 3
            // below happens in a network race too, and reads the index after the look-at has been
            // stopped.
            if (!IsMultiplayer()) cameras->StopLookingAtObject();
            if (cameras->GetCameraIndex() == 17) cameras->SetCamera(3, false);
        }
    } else if (is(L"Game_SpawnTrafficCar")) {
        SplineManager* splines = SplineManager::Peek();
        // A missing spline manager gives -1, which the test below treats like any negative lookup
        // result, so no bad index reaches the traffic manager.
        const int spline = splines ? splines->FindSplineIndex(Text("SplineName").c_str()) : -1;
        if (spline >= 0)
            if (TrafficManager* traffic = TrafficManager::Peek()) traffic->RequestSpawn(spline);
    } else if (is(L"Camera_OverrideFov")) {
        if (!IsMultiplayer())
            if (CameraManager* cameras = Cameras()) cameras->OverrideFov(Float("TargetFov"), Bool("IsInstant"));
    } else if (is(L"Game_ForceLaneBhv")) {
        LaneRequest request;
        // The lane name is turned into its number before the car index is read, as both texts pass
        // through the same scratch. An unknown name still sends a request, with lane 13, and a car
        // index without digits sends car 0.
        request.lane = LaneFromName(Text("$LaneBhv").c_str());
        request.carId = TextInteger(Text("$CarTrackIndex"));
        request.time = Float("Time");
        request.force = Bool("Force");
        if (SplineManager* splines = SplineManager::Peek()) splines->AddLaneRequest(request);
    } else if (is(L"Game_ForceReposition")) {
        RaceCar* car = GetRacer(racer);
        if (position && car) {
            car->SetRepositionPoint(*position);
            car->SetForceReposition(Bool("Force"));
        }
    } else if (is(L"Game_GiveNitroCharges")) {
        const int charges = Int("Charges");
        // Racer -1 is asked for whatever racer the entry fires for, so a thread started for two
        // racers runs this twice and adds the charges twice to the car that answers.
        if (RaceCar* car = GetRacer(-1)) {
            int* count = car->GetNitroChargesPtr();
            // A negative count is treated as an empty stock: -1 with 3 charges gives 3, not 2.
            if (*count < 0) *count = 0;
            *count = Saturated(std::int64_t{*count} + charges);
            // The counter is booked at 1000 for a charge, so 2 charges pass 2000. The amount comes
            // from the charges asked for, not from the change in the count, and the product is
            // held to the int range.
            AddRaceCounter(car->GetCounters(), 0, Saturated(std::int64_t{charges} * 1000));
        }
    } else if (is(L"Game_WeatherEnabled") || is(L"Game_SetWeatherIntensity")) {
    } else if (is(L"Game_SetAmbientalSound") || is(L"Game_SetAmbientalSoundByLabel")) {
        const std::string& label = Text(is(L"Game_SetAmbientalSound") ? "$AmbianceType" : "Label");
        if (sound) sound->SetAmbientSound(label.empty() ? -1 : SoundId(sound, label));
    } else if (is(L"Game_StartCinematicWithSpeedLimit")) {
        const int cinematic = Int("cinematic_number");
        RaceCar* car = GetRacer(racer);
        LevelObjectContainer* objects = Objects();
        if (cinematic != -1 && car && objects) {
            const float speed = car->GetSpeedKmh();
            auto* cinematics = dynamic_cast<CinematicObject*>(objects->GetTypeObject(23));
            // Both limits are exclusive: with 100 and 200 a car at 150 starts the cinematic, one
            // at exactly 100 does not. A missing maxSpeed reads as 0, so no positive speed gets
            // through.
            if (cinematics && Float("minSpeed") < speed && speed < Float("maxSpeed"))
                cinematics->ActivateById(cinematic, racer);
        }
    } else if (is(L"Game_EnterPassby")) {
        RaceCar* local = GetRacer(-1);
        const std::string& type = Text("$PassbyType");
        if (position && local && sound) {
            const PassbySound passby = PassbySoundFor(type.c_str(), local->GetSpeedKmh());
            if (passby.id >= 0 && passby.event)
                sound->PlaySoundEvent(passby.id, position, 0.0f, 1.0f, 10.0f);
            else if (passby.id >= 0)
                sound->PlaySound(passby.id, position, 0.0f, 1.0f, 10.0f);
        }
    } else if (is(L"Game_RecordCheckpoint")) {
        RaceCar* car = GetRacer(racer);
        SplineManager* splines = SplineManager::Peek();
        const int node = car ? car->GetCurrentPathNode() : -1;
        // The tests run left to right and rely on it: the car is known before its spline index is
        // used, and the spline exists before its nodes are counted. Without a car the node is -1.
        if (!IsMultiplayer() && car && splines && splines->GetSpline(car->GetSplineIndex()) && node >= 0 &&
            node < splines->GetNodeCount(car->GetSplineIndex())) {
            const vector3df segment = splines->GetSegmentDirection(car->GetSplineIndex(), node);
            // A car that reverses over the checkpoint moves against the segment and records no
            // split; one standing still has zero displacement, which counts as along, and does
            // record.
            if (IsHeadingAlong(segment, car->GetFrameDisplacement())) car->RecordSplit(Int("CheckpointID"));
        }
    } else if (is(L"Level_Skybox_SetChildVisibility")) {
        const bool visible = Bool("Visible");
        const std::string& child = Text("ChildName");
        TrackScene* track = Track();
        zorvex::scene::ISceneNode* sky = track ? track->GetSkybox() : nullptr;
        if (zorvex::scene::ISceneNode* node = sky ? sky->getSceneNodeFromName(child.c_str()) : nullptr)
            node->setVisible(visible);
    } else if (is(L"Game_CarCrashingObjectSetParentAndActive")) {
        const int slotIndex = Int("ObjectSlot");
        TrackScene* track = Track();
        CarCrashingObjectSlot* slot = track && slotIndex >= 0 && slotIndex <= 4 ? track->GetCrashSlot(slotIndex) : nullptr;
        // Switching off needs no dummy or object lookup. It clears only the flag, so the slot
        // keeps its node.
        if (slot && !Bool("Enable")) {
            slot->active = false;
        } else if (slot) {
            const std::string& dummy = Text("DummyName");
            LevelObjectContainer* objects = Objects();
            LevelObject* group = objects ? objects->GetTypeObject(11) : nullptr;
            const int found = group ? group->FindInstanceById(Int("animatedObjectIndex")) : -1;
            zorvex::scene::ISceneNode* owner = found >= 0 ? group->Instance(found)->m_pNode : nullptr;
            if (zorvex::scene::ISceneNode* node = owner ? owner->getSceneNodeFromName(dummy.c_str()) : nullptr) {
                // The node is in place before the flag goes up, and both are set only once the
                // whole chain of lookups has succeeded. If the group, instance or dummy is
                // missing, the slot keeps the state it had.
                slot->node = node;
                slot->active = true;
            }
        }
    }
    return true;
}
