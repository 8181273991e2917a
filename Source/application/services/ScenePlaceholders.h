#pragma once
// Stand-in for the track scene until it is built: it loads in one step
// (recorded), creating its camera manager, and keeps a racer list that its
// lookups answer from.
#include <string>
#include <vector>

#include "world/GameScene.h"

class TrackScene : public GameScene {
public:
    TrackScene(int trackId, bool reverse) : GameScene("TRACK_SCENE"), m_track(trackId), m_bReverse(reverse) {}
    ~TrackScene() override;
    bool Load(int& step) override;
    // The racer at that list index, null outside the list.
    RaceCar* GetCar(int index) override {
        return index >= 0 && index < GetRacerCount() ? m_vRacers[static_cast<std::size_t>(index)] : nullptr;
    }
    // The first racer in list order in that race place, else null.
    RaceCar* GetCarById(int id) override;
    int GetRacerCount() const { return static_cast<int>(m_vRacers.size()); }
    // Racers whose race is over.
    int GetRaceOverCount() const;
    // Takes the racer into the list (owned); its index is its racer index.
    void AddRacer(RaceCar* car) { m_vRacers.push_back(car); }

private:
    int m_track;
    bool m_bReverse;
    std::vector<RaceCar*> m_vRacers;
};
