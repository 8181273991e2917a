/*
 * Runs the shared life of one type of level object: it loads a node, animator and sound for each
 * record, steps the states, culls by camera and replays changes during a rewind. State 0 plays its
 * clip once and leads to state 1, whose clip loops while racers are tested against the instance.
 * Changes are recorded as events with old and new values, and OnRewindStep applies one side or the
 * other depending on direction. The records belong to this object from AddInstance until
 * DeleteInstances.
 */
#include "objects/LevelObject.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Physics/CollisionManager.h"
#include "application/Game.h"
#include "cars/RaceCar.h"
#include "ai/CameraManager.h"
#include "zorvex/core/vector3d.h"
#include "render/RaceSceneManager.h"
#include "sound/SoundManager.h"
#include "world/AnimationEvents.h"
#include "world/RaceWorld.h"
#include "world/SceneUtils.h"
#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/collada/ISceneNodeAnimator.h"
#include "zorvex/core/log.h"
#include "zorvex/core/timer.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/ITimelineController.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/video/CMaterial.h"

namespace {

// Null without an animator, and possibly with one, so callers test the result before using it.
zorvex::scene::ITimelineController* Timeline(const LevelObjectInstance* instance) {
    return instance->m_pAnim ? instance->m_pAnim->getTimeController() : nullptr;
}

bool ClipLoops(const LevelObjectInstance* instance) {
    zorvex::scene::ITimelineController* controller = Timeline(instance);
    return controller && controller->getLoop();
}

// Where the race camera stands; the origin without one.
zorvex::core::vector3df CameraPosition(CameraManager* cameras) {
    zorvex::scene::ISceneNode* camera = cameras ? cameras->GetCameraNode() : nullptr;
    return camera ? camera->getAbsolutePosition() : zorvex::core::vector3df(0.0f, 0.0f, 0.0f);
}

CameraManager* Cameras() {
    Game* game = Game::GetInstance();
    return game ? game->GetCameraManager() : nullptr;
}

// The names of the 57 character models.
const std::vector<std::string>& CharacterModels() {
    // Built on the first call and kept: 7 areas times 7 endings give 49 names, and the 8 below
    // make 57.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const char* area : {"abandoned", "desert", "dr", "dt", "fav", "hk", "rio_night"})
            for (const char* ending : {"afro_female", "afro_male", "caucasian_female", "caucasian_female2",
                                       "caucasian_male", "latino_female", "start_chick"})
                list.push_back(std::string(area) + "_" + ending + ".bdae");
        for (const char* name : {"afro_chick_rio.bdae", "afro_dude_rio.bdae", "caucasian_dude_rio.bdae",
                                 "caucasian_female_rio.bdae", "caucasian_female2_rio.bdae", "latino_chick_rio.bdae",
                                 "latino_dude_rio.bdae", "start_chick_rio.bdae"})
            list.push_back(name);
        return list;
    }();
    return names;
}

} // namespace

// Splits at the last backslash only: "props\\cone.bdae" gives "cone.bdae", while forward slashes
// stay in the result. The result points into the given path and lives no longer than it. A path
// that ends in a backslash gives an empty string, which LoadInstance turns away.
const char* LevelObjectModelFileName(const char* path) {
    if (!path) return nullptr;
    const char* slash = std::strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

// The whole name must match, case included, so pass it the result of LevelObjectModelFileName and
// not a path.
bool IsCharacterModel(const char* fileName) {
    if (!fileName) return false;
    for (const std::string& name : CharacterModels())
        if (name == fileName) return true;
    return false;
}

// Tracks 4 to 7 give 0.5, the others 1.0. An id outside the table also gives 1.0, which covers the
// -1 that ApplyCharacterMaterial passes when there is no game.
float GetCharacterValue(int trackId) {
    static constexpr float kValues[10] = {1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f};
    return trackId >= 0 && trackId < 10 ? kValues[trackId] : 1.0f;
}

// ---- construction -------------------------------------------------------------------

LevelObject::LevelObject() {
    m_kind = kEventReplay;
    Register();
}

// Leaves the records alone: m_instances holds plain pointers, and DeleteInstances is what frees
// them.
LevelObject::~LevelObject() {
    if (RewindManager* rewind = RewindManager::Peek())
        if (GetRewindId() >= 0) rewind->UnregisterEntity(GetRewindId(), false);
    m_charRenderer = nullptr;
}

// ---- instances ----------------------------------------------------------------------

void LevelObject::AddInstance(LevelObjectInstance* instance) {
    if (instance) m_instances.push_back(instance);
}

void LevelObject::DeleteInstances() {
    while (!m_instances.empty()) {
        delete m_instances.back();
        m_instances.pop_back();
    }
}

// With duplicate ids the first one in the list wins.
int LevelObject::FindInstanceById(int id) const {
    // Compared whole: an id outside 0 to 65535 names no instance.
    for (std::size_t i = 0; i < m_instances.size(); ++i)
        if (m_instances[i]->m_nId == id) return static_cast<int>(i);
    return -1;
}

// Null means that the state has no clip parameter or that the index is out of range. The index is
// checked before the record is fetched.
const char* LevelObject::GetStateAnimName(int index, int state) const {
    const int param = GetStateAnimParam(state);
    if (param == -1 || index < 0 || index >= GetInstanceCount()) return nullptr;
    return Instance(index)->GetParamText(param);
}

bool LevelObject::ListContains(int key, const std::vector<int>& list) const {
    for (int value : list)
        if (value == key) return true;
    return false;
}

void LevelObject::BindInstance(int index, zorvex::scene::ISceneNode* node,
                               zorvex::collada::ISceneNodeAnimator* animator, int soundId, bool nodeBacked) {
    LevelObjectInstance* instance = Instance(index);
    instance->Attach(node, animator, instance->GetParamInt(GetResetDelayParam()), soundId, nodeBacked);
}

// Needs the instance's node, so it belongs after LoadInstance. A record without a node is passed
// over.
void LevelObject::RegisterCollisionDummies(int index) {
    LevelObjectInstance* instance = Instance(index);
    CollisionManager* collision = CollisionManager::GetInstance();
    if (instance->m_pNode && collision) collision->LoadDummyCollision(instance->m_pNode);
}

// ---- load ---------------------------------------------------------------------------

void LevelObject::Load(bool createNodes, int typeIndex, bool /*third*/) {
    m_nType = typeIndex;
    for (int i = 0; i < GetInstanceCount(); ++i) {
        LoadInstance(i, createNodes);
        // Runs even when LoadInstance gave up on the model, so code in this hook must cope with an
        // instance that has no node.
        OnInstanceLoaded(i);
    }
}

// Returns -1 for a missing or empty name and without a sound manager; UpdateForRacer takes -1 as
// "no sound".
int LevelObject::LookUpSound(const LevelObjectInstance* instance) const {
    const char* name = instance->GetParamText(GetSoundParam());
    if (!name || !*name) return -1;
    SoundManager* sound = SoundManager::Peek();
    return sound ? sound->GetSoundIdByName(name) : -1;
}

// Ends in one of three ways. A type without a model, or a load without nodes, still binds its
// sound and reset delay. A record whose model name is empty or refused returns unbound. Otherwise
// the scene is loaded and bound, even if the load gave no node.
void LevelObject::LoadInstance(int index, bool createNodes) {
    LevelObjectInstance* instance = Instance(index);
    if (GetModelParam() == -1 || !createNodes) {
        BindInstance(index, nullptr, nullptr, LookUpSound(instance), createNodes);
        return;
    }
    const char* file = LevelObjectModelFileName(instance->GetParamText(GetModelParam()));
    if (!file || !*file) return;
    // The level data names a file of the resource tree: nothing absolute, no "..".
    if (!zorvex::io::isResourceTreePath(file)) {
        zorvex::core::logText((std::string("Level object model refused: ") + file).c_str(), zorvex::ELL_WARNING);
        return;
    }
    zorvex::core::vector3df position = instance->m_vPosition;
    if (instance->GetParamFlag(GetSnapToFloorParam())) {
        // Probes with a copy, so a probe that finds no floor leaves the placed position in use.
        // The record's own position is not written here.
        PhysVec3 probe = position;
        if (CollisionManager* collision = CollisionManager::GetInstance())
            if (collision->ProbeFloor(&probe, 50.0f, 50.0f, true, nullptr, nullptr, true)) position = probe;
    }
    RaceSceneManager* scenes = GetRaceSceneManager();
    zorvex::scene::ISceneNode* node =
        scenes ? scenes->AddColladaScene(nullptr, file, false, &position, &instance->m_qRotation, &instance->m_vScale)
               : nullptr;
    zorvex::collada::ISceneNodeAnimator* animator = nullptr;
    if (node) {
        node->setFlag(zorvex::scene::ESNF_ANIMATE_ONLY_VISIBLE, false);
        // Type 25, index 3 gives 25003. Ids stay distinct between types only below 1000 instances,
        // since index 1000 of type 25 would give 26000, the first id of type 26.
        zorvex::scene::SetIdRecursive(instance->m_nType * 1000 + index, node);
        if (IsCharacterModel(file)) ApplyCharacterMaterial(node);
        animator = LoadEventAnimator(node, file);
    }
    BindInstance(index, node, animator, LookUpSound(instance), createNodes);
    // State 0's clip must not loop: StepInstance waits for it to finish before moving to state 1.
    if (animator) AnimatedObject::PlayAnimation(animator, GetStateAnimName(index, 0), false);
    // Gives back the reference held since AddColladaScene, so it has to stay after the last use of
    // the node.
    if (node) node->drop();
}

void LevelObject::ApplyCharacterMaterial(zorvex::scene::ISceneNode* node) {
    RaceSceneManager* scenes = GetRaceSceneManager();
    // The renderer is built for the first character and then shared by the later ones. If that
    // fails it stays null, this character keeps its own materials, and the next one tries again.
    if (!m_charRenderer && scenes) {
        zorvex::collada::CColladaDatabase effects("Characters.bdae", nullptr);
        if (effects) m_charRenderer = effects.constructEffect(scenes->getVideoDriver(), "Characters-fx");
    }
    if (!m_charRenderer) return;
    // A new material for each node, so the value set below does not reach the other characters
    // through a shared one.
    boost::intrusive_ptr<zorvex::video::CMaterial> material = zorvex::video::CMaterial::allocate(m_charRenderer);
    if (!material) return;
    Game* game = Game::GetInstance();
    const float value = GetCharacterValue(game ? game->GetSelectedTrack() : -1);
    material->setParameterFromFloat(1, 0, value);
    zorvex::scene::ApplyMaterialToSubtree(node, material);
}

// ---- states -------------------------------------------------------------------------

void LevelObject::RecordInstanceEvent(int code, int index, int oldValue, int newValue, int oldExtra, int newExtra) {
    RewindManager* rewind = RewindManager::Peek();
    if (!rewind) return;
    RewindEvent ev;
    ev.Code() = code;
    ev.words[2] = index;
    ev.words[4] = oldValue;
    ev.words[5] = newValue;
    ev.words[6] = oldExtra;
    ev.words[7] = newExtra;
    ev.EntityId() = GetRewindId();
    rewind->RecordEvent(&ev, m_kind);
}

// Without an animator or a clip name for the state, the clip now playing is left as it is.
void LevelObject::StartStateClip(LevelObjectInstance* instance, int index, int state, bool loop) {
    if (!instance->m_pAnim) return;
    if (const char* name = GetStateAnimName(index, state)) instance->PlayAnimation(name, loop);
}

// Advances one instance and returns false on each path, which makes UpdateForRacer skip its sound
// and OnTriggered. A halted race stops the trigger test but not the state and clip bookkeeping.
bool LevelObject::StepInstance(int index, int dtMs, LevelObjectInstance* instance, RaceCar* racer) {
    if (instance->m_nState == 0) {
        if (instance->IsAnimationFinished()) {
            instance->m_nState = 1;
            StartStateClip(instance, index, 1, true);
            RecordInstanceEvent(kStateEvent, index, 0, 1);
        }
    } else if (instance->m_nState == 1) {
        // The flag lets the end of the clip be recorded once and not on each later step. It is
        // itself restored by the recorded event during a rewind.
        if (!instance->m_bAnimEndSeen && instance->m_pAnim && instance->IsAnimationFinished()) {
            RecordInstanceEvent(kClipEndEvent, index, 0, 1);
            instance->m_bAnimEndSeen = 1;
        }
        Game* game = Game::GetInstance();
        if (!game || !game->IsRaceHalted()) IsTriggeredBy(dtMs, index, instance, racer);
    }
    return false;
}

// Filters from cheap to costly: disabled, culled, then racers the instance does not react to. Type
// 11 is stepped even while culled. For racers other than the local player, ReactsToAnyRacer
// decides.
void LevelObject::UpdateForRacer(int dtMs, RaceCar* racer) {
    const bool local = racer && racer->IsLocalPlayer();
    // The count is fixed before the loop, so the hooks called below must not shrink the list.
    const int count = static_cast<int>(m_instances.size());
    for (int i = 0; i < count; ++i) {
        LevelObjectInstance* instance = Instance(i);
        if (instance->m_bEnabled != 1) continue;
        if (instance->m_bCulled && m_nType != 11) continue;
        if (!local && !ReactsToAnyRacer(i)) continue;
        if (!StepInstance(i, dtMs, instance, racer)) continue;
        RewindManager* rewind = RewindManager::Peek();
        SoundManager* sound = SoundManager::Peek();
        // Sound is for the local player and is held back while rewinding. OnTriggered below is not
        // tied to it and follows for any racer whose step returned true.
        if (instance->m_nSoundId != -1 && local && sound && !(rewind && rewind->IsRewinding())) {
            if (IsSound2D(i))
                sound->PlaySound2D(instance->m_nSoundId, 0.0f);
            else
                sound->PlaySound3D(instance->m_nSoundId, &instance->m_vPosition, 0.0f, 1.0f, 10.0f);
        }
        OnTriggered(i, racer);
    }
}

void LevelObject::Reset() {
    for (int i = 0; i < GetInstanceCount(); ++i) {
        LevelObjectInstance* instance = Instance(i);
        // Recorded before the state is overwritten, because the event needs the old value. An
        // instance already in state 0 adds no event.
        if (instance->m_nState != 0) RecordInstanceEvent(kStateEvent, i, instance->m_nState, 0);
        instance->m_nState = 0;
        StartStateClip(instance, i, 0, false);
        instance->m_bEnabled = 1;
        instance->m_bHiddenAfterHit = 0;
        // Makes UpdateVisibility measure the box again once the restarted clip has ended, since it
        // may not stand as before.
        instance->m_bBoxValid = 0;
    }
}

// ---- visibility ---------------------------------------------------------------------

void LevelObject::UpdateVisibility() {
    if (m_instances.empty()) return;
    CameraManager* cameras = Cameras();
    const zorvex::core::vector3df camera = CameraPosition(cameras);
    std::vector<int> groups;
    const bool grouped = UsesVisibilityGroups();
    const int count = static_cast<int>(m_instances.size());
    for (int i = 0; i < count; ++i) {
        LevelObjectInstance* instance = Instance(i);
        bool visible = false;
        if (!instance->m_bEnabled) {
            instance->m_bCulled = 1;
        } else if (IsAlwaysVisible(i)) {
            visible = true;
            instance->m_bCulled = 0;
        } else if (instance->m_bNodeBacked) {
            // Both sides are squared distances, so a view distance of 100 must be supplied as
            // 10000. Without a camera the distance is taken from the origin.
            visible = GetViewDistanceSq(i) > camera.getDistanceFromSQ(instance->m_vPosition);
            if (visible) {
                const bool ended = instance->IsAnimationFinished();
                // While a clip runs, distance alone decides visibility. Bounds are refreshed for
                // clips that do not loop; the view test waits for the end of the clip.
                if (!ended && !ClipLoops(instance)) instance->ComputeBounds();
                if (ended) {
                    // A finished clip no longer moves the node, so its box is measured once,
                    // shifted by the record's position, and reused until m_bBoxValid is cleared.
                    if (!instance->m_bBoxValid && instance->m_pNode) {
                        instance->m_box = instance->m_pNode->getBoundingBox();
                        instance->m_box.MinEdge += instance->m_vPosition;
                        instance->m_box.MaxEdge += instance->m_vPosition;
                        instance->m_bBoxValid = 1;
                    }
                    visible = !cameras || cameras->IsBoxInView(instance->m_box);
                }
            }
            instance->m_bCulled = visible ? 0 : 1;
            // Groups are gathered from instances that passed the distance and view tests; those
            // that are always visible do not pull their group along.
            if (visible && grouped) {
                const int group = GetVisibilityGroup(i);
                if (group != -1 && !ListContains(group, groups)) groups.push_back(group);
            }
        }
        // An instance that is neither always visible nor node-backed arrives here with visible
        // still false: it is not shown, and its m_bCulled stays as it was.
        if (instance->m_pNode && instance->m_pNode->isVisible() != visible) instance->m_pNode->setVisible(visible);
        instance->m_bShown = visible ? 1 : 0;
    }
    if (!grouped) return;
    // Needs its own pass because a member may come earlier in the list than the one that is in
    // view. If 2 and 7 share a group and only 7 is visible, the first pass has already hidden 2,
    // and this one shows it again.
    for (int i = 0; i < count; ++i) {
        LevelObjectInstance* instance = Instance(i);
        const int group = GetVisibilityGroup(i);
        if (!instance->m_bCulled || group == -1 || !ListContains(group, groups)) continue;
        instance->m_bCulled = 0;
        if (instance->m_pNode) instance->m_pNode->setVisible(true);
        instance->m_bShown = 1;
    }
}

// ---- setters ------------------------------------------------------------------------

bool LevelObject::SetEnabled(int index, bool on) {
    LevelObjectInstance* instance = Instance(index);
    const int value = on ? 1 : 0;
    // Recorded before the change, while the old value can still be read. Setting the value it
    // already has adds no event.
    if (instance->m_bEnabled != value) RecordInstanceEvent(kEnabledEvent, index, instance->m_bEnabled, value);
    return instance->SetEnabled(static_cast<std::uint8_t>(value)) != 0;
}

void LevelObject::SetVisible(int index, bool on) {
    LevelObjectInstance* instance = Instance(index);
    const int value = on ? 1 : 0;
    if (value != instance->m_bEnabled) RecordInstanceEvent(kVisibleEvent, index, instance->m_bEnabled, value);
    instance->SetVisible(on);
}

void LevelObject::PlayAnimation(int index, int clip, bool loop) {
    LevelObjectInstance* instance = Instance(index);
    if (!instance->m_pAnim) return;
    // Clip and loop mode are read before the switch, because afterwards they describe the new clip
    // and the event could not lead back.
    const int oldIndex = instance->m_nAnimIndex;
    const bool oldLoop = ClipLoops(instance);
    instance->PlayAnimationIndex(clip, loop);
    RecordInstanceEvent(kClipEvent, index, oldIndex, clip, oldLoop ? 1 : 0, loop ? 1 : 0);
}

// Loops the clip whatever the state is, and neither changes m_nState nor records an event.
void LevelObject::PlayStateAnimation(int index, int state) {
    if (index < 0 || index >= GetInstanceCount()) return;
    StartStateClip(Instance(index), index, state, true);
}

// ---- rewind -------------------------------------------------------------------------

namespace {

// Stands the clip on its first frame (going forward) or its last (going
// back), pauses it, and restarts the instance's clock at the real time.
void HoldClipEnd(LevelObjectInstance* instance, bool backward) {
    zorvex::scene::ITimelineController* controller = Timeline(instance);
    if (!controller) return;
    // Reads the bounds of the current clip, so the clip to hold must be chosen before this is
    // called. With the scale at 0 below, further movement comes from StepClip's jumps.
    controller->jumpTo(backward ? controller->getCurrentClipEnd() : controller->getCurrentClipStart());
    instance->m_nClock = static_cast<int>(zorvex::core::getRealTime());
    controller->setScale(0.0f);
}

// Moves the clip back by step (forward for a negative step), wrapping a
// looping clip and holding one that does not loop at its ends.
void StepClip(LevelObjectInstance* instance, int step) {
    zorvex::scene::ITimelineController* controller = Timeline(instance);
    if (!controller) return;
    const int f = controller->getCurrentTime();
    const int first = controller->getCurrentClipStart();
    const int last = controller->getCurrentClipEnd();
    const bool loops = controller->getLoop();
    if (!loops && ((step > 0 && f == first) || (step < 0 && f == last))) return;
    // In state 1 an ended clip stays where it is until the rewind undoes the clip-end event and
    // clears the flag.
    if (instance->m_bAnimEndSeen && instance->m_nState == 1) return;
    int t = f - step;
    if (loops) {
        // For a clip from 500 to 1500 at 600, a step of 300 gives 300, which is 200 before the
        // start, so it lands on 1300. Going forward from 1400 by the same amount gives 1700 and
        // lands on 700.
        if (step > 0 && t < first) t = last - std::abs(first - std::abs(t));
        else if (step < 0 && t > last) t = first + (t - last);
    } else {
        if (step > 0 && t < first) t = first;
        else if (step < 0 && t > last) t = last;
    }
    controller->jumpTo(t);
}

} // namespace

// A positive step goes back in time, a negative one forward. Clips are moved first and events
// applied afterwards, so a clip switched by an event stands on its first or last frame until the
// next step.
void LevelObject::OnRewindStep(const RewindEventList* events, int stepMs) {
    RewindManager* rewind = RewindManager::Peek();
    const float scale = rewind ? rewind->GetTimeScale() : 1.0f;
    // The fraction is cut off: 33 ms at scale 0.5 advances the clock by 16.
    const int advance = static_cast<int>(static_cast<float>(GetGameFrameTime()) * scale);
    for (LevelObjectInstance* instance : m_instances) {
        if (!instance->m_pNode) continue;
        instance->m_nClock += advance;
        instance->m_pNode->onAnimate(static_cast<zorvex::u32>(instance->m_nClock));
        if (instance->m_pAnim) StepClip(instance, stepMs);
    }
    if (!events || stepMs == 0) return;
    const bool backward = stepMs > 0;
    // Going back, the newest change is undone first: two changes of one
    // instance inside one step must end on the older state.
    RewindEventList ordered(*events);
    if (backward) std::reverse(ordered.begin(), ordered.end());
    for (const RewindEvent* ev : ordered) {
        const int index = ev->words[2];
        if (index < 0 || index >= GetInstanceCount()) continue;
        LevelObjectInstance* instance = Instance(index);
        // Going back restores the old side of the event, going forward the new one.
        const int value = backward ? ev->words[4] : ev->words[5];
        const int extra = backward ? ev->words[6] : ev->words[7];
        switch (ev->words[1]) {
        case kStateEvent:
            instance->m_nState = value;
            // The clip is started directly and not through PlayAnimation, so no new clip event is
            // recorded. Going back from state 1 to 0, HoldClipEnd puts state 0's clip on its last
            // frame, which is where it stood when state 1 began.
            if (value == 0 || value == 1) StartStateClip(instance, index, value, value == 1);
            if (instance->m_pAnim) HoldClipEnd(instance, backward);
            break;
        case kEnabledEvent:
            SetEnabled(index, value != 0);
            break;
        case kClipEvent:
            // A negative index means that there is no clip to go back to, so the current one
            // stays.
            if (value >= 0) {
                instance->PlayAnimationIndex(value, extra != 0);
                HoldClipEnd(instance, backward);
            }
            break;
        case kClipEndEvent:
            instance->m_bAnimEndSeen = value != 0 ? 1 : 0;
            break;
        case kVisibleEvent:
            SetVisible(index, value != 0);
            break;
        default:
            break;
        }
    }
}

// Freezes the clips by setting their scale to 0, so that OnRewindStep alone moves them. Each clock
// starts from its clip's current time, or from 0 without a timeline.
void LevelObject::OnRewindStart() {
    for (LevelObjectInstance* instance : m_instances) {
        zorvex::scene::ITimelineController* controller = Timeline(instance);
        if (!controller) {
            instance->m_nClock = 0;
            continue;
        }
        instance->m_nClock = controller->getCurrentTime();
        controller->jumpTo(controller->getCurrentTime());
        controller->setScale(0.0f);
    }
}

void LevelObject::OnRewindEnd() {
    for (LevelObjectInstance* instance : m_instances) {
        zorvex::scene::ITimelineController* controller = Timeline(instance);
        if (!controller) continue;
        controller->jumpTo(controller->getCurrentTime());
        // Lets the clips run again at normal speed, including those that HoldClipEnd paused. The
        // scale becomes 1 whatever it was before the rewind.
        controller->setScale(1.0f);
    }
}
