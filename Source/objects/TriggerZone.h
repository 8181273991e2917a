#pragma once
// Race-type trigger zones (level-object types 19 to 22): a sphere or an
// oriented box that starts one cinematic when a car enters it and one when
// the car leaves it, filtered by race type, player and race stage. Type 21
// reacts to one car only; type 22 wrecks every car inside it and has no
// leave trigger.
#include <cstdint>
#include <vector>

#include "objects/LevelObjectTypes.h"

struct TriggerZoneRecord {
    static constexpr int kCarSlots = 25;
    std::uint8_t active = 1;
    std::int32_t instance = 0;
    // 0 box, 1 sphere, 2 sphere for one car, 3 crash box.
    std::int32_t shape = 0;
    // Per car id: 0 outside, 1 just entered, 2 inside, 3 just left.
    std::int32_t carStates[kCarSlots] = {};
    // The race stage the zone reacts to; -1 any.
    std::int32_t requiredStage = -1;
};

class TriggerZone : public PlainLevelObject {
public:
    static constexpr int kEnterParam = 2;
    static constexpr int kLeaveParam = 3;
    static constexpr int kPlayersOnlyParam = 4;
    static constexpr int kStageParam = 5;
    static constexpr int kRaceTypeParam = 6;
    static constexpr int kCarParam = 7;

    TriggerZone() = default;
    ~TriggerZone() override;

    // Parameter 0 names a model; no other setting.
    int GetModelParam() const override { return 0; }

    // Makes the instance's record (shape by the type).
    void OnInstanceLoaded(int index) override;
    // Runs the zone logic of every instance for the car.
    void UpdateForRacer(int dtMs, RaceCar* racer) override;
    // The zone logic of one instance for one car; starts the triggers itself
    // and always answers false (no trigger sound, no OnTriggered).
    bool StepInstance(int index, int dtMs, LevelObjectInstance* instance, RaceCar* racer) override;
    // Records active again, car states cleared (no base behaviour).
    void OnRewindEnd() override;
    // The same, and every instance enabled.
    void Reset() override;
    void DeleteInstances() override;

    // Whether the position is inside the zone of instance `index`.
    bool Contains(int index, int shape, const zorvex::core::vector3df& position) const;
    const std::vector<TriggerZoneRecord*>& GetRecords() const { return m_records; }

private:
    TriggerZoneRecord* FindRecord(int index) const;
    void ClearRecords();
    // Starts cinematic `trigger` for the car (-1: none).
    void StartTrigger(int index, int trigger, RaceCar* car, int carId);

    std::vector<TriggerZoneRecord*> m_records;
};
