/*
 * Every zone instance gets a heap record at load, and each step takes one car through all zones. A
 * zone first applies its filters, then compares the car's position with its shape and moves that
 * car's state in the record. Entering and leaving each start a cinematic, directly or, for a
 * synchronised one, through the server's event queue. Rewind and reset clear the states, so a car
 * still inside counts as entering again.
 */
#include "objects/TriggerZone.h"

#include <algorithm>
#include <cstdlib>

#include "Network/MpManager.h"
#include "application/Game.h"
#include "cars/RaceCar.h"
#include "Network/MpRaceManager.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/core/quaternion.h"
#include "objects/CinematicObject.h"
#include "objects/LevelObjectContainer.h"
#include "world/RaceWorld.h"

namespace {

int ShapeOfType(int type) {
    switch (type) {
    case 19: return 1;
    case 21: return 2;
    case 22: return 3;
    default: return 0;
    }
}

// Null means single-player, so callers use the pointer both as the manager and as the test for the
// mode.
MpManager* Multiplayer() {
    MpManager* mp = MpManager::GetInstance();
    return mp && mp->IsMultiplayer() ? mp : nullptr;
}

CinematicObject* Cinematics() {
    LevelObjectContainer* objects = LevelObjectContainer::Peek();
    return objects ? dynamic_cast<CinematicObject*>(objects->GetTypeObject(23)) : nullptr;
}

} // namespace

TriggerZone::~TriggerZone() { ClearRecords(); }

void TriggerZone::ClearRecords() {
    while (!m_records.empty()) {
        delete m_records.back();
        m_records.pop_back();
    }
}

void TriggerZone::OnInstanceLoaded(int index) {
    auto* record = new TriggerZoneRecord();
    record->instance = index;
    record->shape = ShapeOfType(m_nType);
    record->requiredStage = GetParamInt(index, kStageParam);
    m_records.push_back(record);
}

TriggerZoneRecord* TriggerZone::FindRecord(int index) const {
    // Searched from the newest record, so if an instance index was loaded twice the later record
    // wins.
    for (auto it = m_records.rbegin(); it != m_records.rend(); ++it)
        if ((*it)->instance == index) return *it;
    return nullptr;
}

void TriggerZone::UpdateForRacer(int dtMs, RaceCar* racer) {
    if (!racer) return;
    for (int i = 0; i < GetInstanceCount(); ++i) StepInstance(i, dtMs, Instance(i), racer);
}

bool TriggerZone::Contains(int index, int shape, const zorvex::core::vector3df& position) const {
    const zorvex::core::vector3df d = position - GetPosition(index);
    const zorvex::core::vector3df& scale = GetScale(index);
    // The sphere takes the largest scale component as its radius, not its diameter. Scale (4, 10,
    // 6) gives radius 10, and a distance of exactly 10 is outside.
    if (shape == 1 || shape == 2) {
        const float radius = std::max(scale.X, std::max(scale.Y, scale.Z));
        return radius * radius > d.getLengthSQ();
    }
    // Undoing the zone's rotation brings the offset into the box's own axes, where each axis can
    // be compared alone. Here the scale is the full size: (4, 10, 6) reaches 2, 5 and 3 units from
    // the centre.
    zorvex::core::quaternion inverse = GetRotationQuaternion(index);
    inverse.makeInverse();
    const zorvex::core::vector3df local = inverse * d;
    const zorvex::core::vector3df half = scale * 0.5f;
    return -half.X < local.X && local.X < half.X && -half.Y < local.Y && local.Y < half.Y && -half.Z < local.Z &&
           local.Z < half.Z;
}

bool TriggerZone::StepInstance(int index, int /*dtMs*/, LevelObjectInstance* instance, RaceCar* car) {
    Game* game = Game::GetInstance();
    if (!car || (game && game->IsRaceHalted())) return false;
    if (!instance->m_bEnabled) {
        SetVisible(index, false);
        return false;
    }
    if (!RaceTypeMatches(GetParamString(index, kRaceTypeParam), game ? game->GetRaceType() : -1)) return false;
    MpManager* mp = Multiplayer();
    const int carId = car->GetId();
    if (GetParamBool(index, kPlayersOnlyParam)) {
        // Without multiplayer only the local player's car passes; with it, any car whose player
        // the race manager reports as active.
        if (!mp && !car->IsLocalPlayer()) return false;
        MpRaceManager* race = GetRaceManager();
        if (mp && !(race && race->MP_IsPlayerActive(carId))) return false;
    }
    TriggerZoneRecord* record = FindRecord(index);
    if (!record || !record->active) return false;
    if (record->requiredStage != -1 && record->requiredStage != car->GetLap()) return false;
    if (record->shape == 2) {
        const char* wanted = GetParamString(index, kCarParam);
        if (!wanted || std::atoi(wanted) != carId) return false;
    }
    // A car id without a slot of the record has no state.
    if (carId < 0 || carId >= TriggerZoneRecord::kCarSlots) return false;
    std::int32_t& state = record->carStates[carId];
    // A car that stays inside for two steps and then outside for two goes 0, 1, 2, 3, 0. The enter
    // trigger fires on the step to 1, the leave trigger on the step to 3.
    if (Contains(index, record->shape, car->GetPosition())) {
        // Tested on each step inside, whatever the state, so a car that is no longer damaged but
        // still in the zone is wrecked again.
        if (record->shape == 3 && !car->IsDamaged()) car->ForceCrash();
        if (state == 0) {
            state = 1;
            StartTrigger(index, GetParamInt(index, kEnterParam), car, carId);
        } else if (state == 1) {
            state = 2;
        }
    } else if (state == 2) {
        state = 3;
        if (record->shape != 3) StartTrigger(index, GetParamInt(index, kLeaveParam), car, carId);
    } else if (state == 3) {
        state = 0;
    }
    return false;
}

void TriggerZone::StartTrigger(int index, int trigger, RaceCar* car, int carId) {
    if (trigger == -1) return;
    CinematicObject* cinematics = Cinematics();
    if (!cinematics) return;
    MpManager* mp = Multiplayer();
    if (!mp) {
        cinematics->ActivateById(trigger, carId);
        return;
    }
    const int found = cinematics->FindInstanceById(trigger);
    if (found < 0) return;
    // Parameter 2 of the cinematic marks it as unsynchronised: each machine starts it by itself,
    // and for a players-only zone just for its own car.
    if (cinematics->GetParamBool(found, 2)) {
        if (!GetParamBool(index, kPlayersOnlyParam) || car->IsLocalPlayer()) cinematics->ActivateById(trigger, carId);
        return;
    }
    // Synchronised: the server queues it and tells the clients; every
    // machine applies it 300 ms after it was raised. A client's own decision
    // does not count.
    if (!mp->IsServer()) return;
    const int now = mp->GetSharedTime();
    if (LevelObjectContainer* objects = LevelObjectContainer::Peek()) objects->AddPendingEvent(trigger, carId, now);
    if (MpRaceManager* race = GetRaceManager()) race->MP_QueueObjectEvent(trigger, carId, now);
}

void TriggerZone::OnRewindEnd() {
    for (TriggerZoneRecord* record : m_records) {
        record->active = 1;
        std::fill(std::begin(record->carStates), std::end(record->carStates), 0);
    }
}

void TriggerZone::Reset() {
    OnRewindEnd();
    for (LevelObjectInstance* instance : m_instances) instance->m_bEnabled = 1;
}

void TriggerZone::DeleteInstances() {
    // The instances go first, then the records that refer to them by index; a later load builds
    // new ones.
    LevelObject::DeleteInstances();
    ClearRecords();
}
