#pragma once
// Particle effects placed along the track (level-object type 24): each
// instance names an effect of the effect library and gets its own group at
// the instance's position and rotation. The groups start hidden and
// stopped; scripts switch them on and off, a one-shot effect marks itself
// inactive once all its systems have finished, and the rewind undoes and
// redoes the switching.
#include <cstdint>
#include <vector>

#include "objects/LevelObjectTypes.h"

class EffectGroup;

class PlacedEffectGroups : public PlainLevelObject {
public:
    static constexpr int kNameCapacity = 63;

    PlacedEffectGroups() = default;
    ~PlacedEffectGroups() override;

    // Keeps the instance and builds its group (an empty one without a name).
    void AddInstance(LevelObjectInstance* instance) override;
    int GetInstanceCount() const override { return static_cast<int>(m_groups.size()); }
    void DeleteInstances() override;
    // Only stores the type number: the groups are built as instances arrive.
    void Load(bool createNodes, int typeIndex, bool third = false) override;
    void Reset() override {}
    void OnInstanceLoaded(int /*index*/) override {}
    void UpdateVisibility() override {}
    void OnTriggered(int /*index*/, RaceCar* /*racer*/) override {}
    bool StepInstance(int, int, LevelObjectInstance*, RaceCar*) override { return false; }
    bool IsTriggeredBy(int, int, LevelObjectInstance*, RaceCar*) override { return false; }
    // Marks every active group whose systems have all finished inactive.
    void UpdateForRacer(int dtMs, RaceCar* racer) override;
    // Shows and restarts, or hides and stops, group `index`; records the
    // switch. False (nothing recorded) without a group there.
    bool SetEnabled(int index, bool on) override;
    // Shows or hides the group's particle nodes, nothing else.
    void SetVisible(int index, bool on) override;
    // Advances the groups by the step's length and replays the switches.
    void OnRewindStep(const RewindEventList* events, int stepMs) override;
    void OnRewindStart() override {}
    void OnRewindEnd() override {}

    EffectGroup* GetGroup(int index) const;
    bool IsActive(int index) const;

private:
    std::vector<EffectGroup*> m_groups;
};
