#pragma once
// Stand-in for the track scene until it is built: it loads in one step
// (recorded), creating its camera manager, and keeps a racer list that its
// lookups answer from.
#include <cstdint>
#include <string>
#include <vector>

#include "world/CarCrashingObjectSlot.h"
#include "world/GameScene.h"

namespace zorvex::scene {
class ISceneNode;
}
namespace zorvex::collada {
class ISceneNodeAnimator;
}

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
    // Set while the local player's engine is over-revving in a drag race.
    std::uint8_t& GetOverRevFlag() { return m_overRevFlag; }
    // The failed-drift spin: the node whose subtree holds "FailedDrift", the
    // animator playing it, and showing (starting) or hiding (ending) it.
    zorvex::scene::ISceneNode* GetFailedDriftNode() const { return m_failedDriftNode; }
    zorvex::collada::ISceneNodeAnimator* GetFailedDriftAnimator() const { return m_failedDriftAnimator; }
    void SetFailedDrift(zorvex::scene::ISceneNode* node, zorvex::collada::ISceneNodeAnimator* animator) {
        m_failedDriftNode = node;
        m_failedDriftAnimator = animator;
    }
    void ShowFailedDrift(bool show) { m_failedDriftShown = show; }
    bool IsFailedDriftShown() const { return m_failedDriftShown; }
    // The five car-crashing object slots (null outside 0..4).
    CarCrashingObjectSlot* GetCrashSlot(int i) { return i >= 0 && i < 5 ? &m_crashSlots[i] : nullptr; }

private:
    zorvex::scene::ISceneNode* m_failedDriftNode = nullptr;
    zorvex::collada::ISceneNodeAnimator* m_failedDriftAnimator = nullptr;
    bool m_failedDriftShown = false;
    CarCrashingObjectSlot m_crashSlots[5];
    std::uint8_t m_overRevFlag = 0;
    int m_track;
    bool m_bReverse;
    std::vector<RaceCar*> m_vRacers;
};
