#pragma once
// The finish ceremony (screens 59 to 62): the first cars ride the track's
// finish dummies through the finish camera animation, with the player's car
// on the winner's dummy after a win; the animation's end leads to the
// debriefing.
#include <vector>

#include "states/GameStateHandler.h"

namespace zorvex::scene {
class ISceneNode;
}

class FinishCeremonyHandler : public GameStateHandler {
public:
    // Cars that ride a dummy, the player's included.
    static constexpr int kRiders = 4;
    // The dummy of the player's car after a loss.
    static constexpr int kLoserDummy = 3;

    void Start() override;
    void Update(int dtMs) override;
    void OnRaceEnd() override;
    void Stop() override;

    // The dummy racer `racer` rides (-1: none) for a win or a loss of the
    // player (racer 0), with `racers` in the race.
    static int DummyFor(int racer, int racers, bool playerWon);

private:
    // Where each racer's scene node hung before the ceremony, by racer index.
    std::vector<zorvex::scene::ISceneNode*> m_savedParents;
};
