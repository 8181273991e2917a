/*
 * Builds one particle group per placed instance and switches it on and off by index. SetEnabled
 * and UpdateForRacer record each switch as an event with its old and new state, and OnRewindStep
 * feeds those events back through SetEnabled. The active flag tells a running group from a stopped
 * or finished one, while visibility is handled separately.
 */
#include "objects/PlacedEffectGroups.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "render/RaceSceneManager.h"
#include "render/particles/EffectGroup.h"
#include "render/particles/ParticleEffectSceneNode.h"
#include "zorvex/scene/ISceneNode.h"

// The call is qualified because a destructor does not dispatch to a further derived class; the
// groups go before the base class is destroyed.
PlacedEffectGroups::~PlacedEffectGroups() { PlacedEffectGroups::DeleteInstances(); }

void PlacedEffectGroups::AddInstance(LevelObjectInstance* instance) {
    if (!instance) return;
    LevelObject::AddInstance(instance);
    const char* name = instance->GetParamText(0);
    // The name is cut to 63 characters before the lookup, so a longer one is searched for by its
    // first 63.
    const std::string effect = name ? std::string(name).substr(0, kNameCapacity) : std::string();
    auto* group = new EffectGroup();
    RaceSceneManager* scenes = GetRaceSceneManager();
    group->SetParent(scenes ? scenes->getRootSceneNode() : nullptr);
    // An instance without a name keeps an empty group; any named one is
    // loaded, so a name the library lacks leaves an empty, loaded group.
    if (name) group->Load(effect.c_str(), true);
    group->SetPosition(instance->m_vPosition);
    group->SetRotation(instance->m_qRotation);
    m_groups.push_back(group);
    group->SetVisible(false);
    group->m_bActive = 0;
}

void PlacedEffectGroups::DeleteInstances() {
    while (!m_groups.empty()) {
        delete m_groups.back();
        m_groups.pop_back();
    }
    LevelObject::DeleteInstances();
}

void PlacedEffectGroups::Load(bool /*createNodes*/, int typeIndex, bool /*third*/) { m_nType = typeIndex; }

EffectGroup* PlacedEffectGroups::GetGroup(int index) const {
    // The index is that of the group list, 0 to count - 1; other values give null, which the
    // callers check.
    return index >= 0 && index < GetInstanceCount() ? m_groups[static_cast<std::size_t>(index)] : nullptr;
}

bool PlacedEffectGroups::IsActive(int index) const {
    const EffectGroup* group = GetGroup(index);
    return group && group->m_bActive != 0;
}

void PlacedEffectGroups::UpdateForRacer(int /*dtMs*/, RaceCar* /*racer*/) {
    for (std::size_t i = 0; i < m_groups.size(); ++i) {
        // A group that is already inactive is skipped, so its end is recorded once.
        if (!m_groups[i]->m_bActive || !m_groups[i]->IsFinished()) continue;
        RecordInstanceEvent(kEnabledEvent, static_cast<int>(i), 1, 0);
        m_groups[i]->m_bActive = 0;
    }
}

bool PlacedEffectGroups::SetEnabled(int index, bool on) {
    EffectGroup* group = GetGroup(index);
    if (!group) return false;
    // The old state must be read before SetVisible changes it: switching on a hidden group records
    // 0 then 1, where reading later would give the new state twice.
    RecordInstanceEvent(kEnabledEvent, index, group->IsAnyVisible() ? 1 : 0, on ? 1 : 0);
    group->SetVisible(on);
    if (on)
        group->ResetEmitters(false);
    else
        group->StopEmitters(true);
    // UpdateForRacer looks only at active groups, so one switched off here is not recorded a
    // second time as finished.
    group->m_bActive = on ? 1 : 0;
    return on;
}

void PlacedEffectGroups::SetVisible(int index, bool on) {
    if (EffectGroup* group = GetGroup(index)) group->SetVisible(on);
}

void PlacedEffectGroups::OnRewindStep(const RewindEventList* events, int stepMs) {
    // The step's sign gives only the direction; the effects advance by its size, so 50 and -50
    // both give 0.05 seconds.
    const float seconds = static_cast<float>(std::abs(stepMs)) / 1000.0f;
    for (EffectGroup* group : m_groups) group->Update(seconds);
    // The groups have already advanced by now, so a step without events still moves the particles.
    if (!events || stepMs == 0) return;
    // Going back, the newest switch is undone first, so that two switches of
    // one group inside one step end on the state before both.
    RewindEventList ordered(*events);
    // A positive step goes back in time. The list is reversed in a copy, as the caller's list is
    // const.
    if (stepMs > 0) std::reverse(ordered.begin(), ordered.end());
    for (const RewindEvent* ev : ordered) {
        if (ev->words[1] != kEnabledEvent) continue;
        // Going back applies the state in words[4], going forward the one in words[5].
        SetEnabled(ev->words[2], (stepMs > 0 ? ev->words[4] : ev->words[5]) != 0);
    }
}
