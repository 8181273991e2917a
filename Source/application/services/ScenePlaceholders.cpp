/*
 * Owns the racers, deleting them with the scene, and answers lookups by scanning the list in
 * order.
 */
#include "application/services/ScenePlaceholders.h"

#include "application/services/CarPlaceholders.h"
#include "application/services/ServiceLog.h"

TrackScene::~TrackScene() {
    for (RaceCar* car : m_vRacers) delete car;
}

bool TrackScene::Load(int& step) {
    services::Log("Scene.LoadTrack " + std::to_string(m_track) + (m_bReverse ? " reverse" : ""));
    CreateCameraManager();
    ++step;
    return true;
}

RaceCar* TrackScene::GetCarById(int id) {
    for (RaceCar* car : m_vRacers) {
        // Matches the race status, not the list index; with duplicates the first racer wins.
        if (car->GetRaceStatus() == id) return car;
    }
    return nullptr;
}

int TrackScene::GetRaceOverCount() const {
    int count = 0;
    for (const RaceCar* car : m_vRacers) count += car->IsRaceOver() ? 1 : 0;
    return count;
}
