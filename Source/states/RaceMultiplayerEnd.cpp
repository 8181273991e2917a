// The race state's multiplayer end: the local player's way out through
// screen 64 to the multiplayer debriefing, and the server's reports of the
// finished cars.
#include "Network/MpManager.h"
#include "application/Game.h"
#include "application/GameUtils.h"
#include "application/StateManager.h"
#include "application/services/CarPlaceholders.h"
#include "application/services/Placeholders.h"
#include "menus/MenuManager.h"
#include "states/RaceStates.h"
#include "world/RaceWorld.h"

namespace {

constexpr int kEndScreen = 64;
constexpr int kDebriefScreen = 65;
constexpr int kDebriefPage = 10;

// The local end sequence: the pause menu closes first, then screen 64, and
// from 64 the debriefing. True once the debriefing was asked for.
bool RunLocalEndSequence(Game& game) {
    // Each call takes at most one step and gives false until the debriefing is asked for, so the
    // callers leave with false and try again on a later call. What they do after it, such as
    // stopping or reporting the car, waits until the sequence is through.
    GameState* top = game.GetCurrentState();
    if (top && top->IsNamed("GS_IGM")) {
        game.GoToScreen(0);
        return false;
    }
    StateManager* states = game.GetStateManager();
    // Without a state manager the current screen can't be known, so screen 64 is asked for again
    // and the debriefing is not reached.
    if (!states || states->GetCurrentScreenId() != kEndScreen) {
        game.ChangeScreen(kEndScreen);
        return false;
    }
    if (MenuManager* menus = game.GetMenuManager()) {
        menus->ProcessCommands();
        menus->GotoScreen(kDebriefPage);
    }
    game.ChangeScreen(kDebriefScreen);
    return true;
}

// Records the car's finish and reports it; the value is its finish time
// unless given.
void RecordAndQueue(RaceCar& car, int index, const int* value = nullptr) {
    // Both fields are written before the report, which reads them back; with no race manager the
    // car still keeps its time and standing.
    car.m_finishTime = car.m_raceTimeMs;
    car.m_finishStanding = car.GetRaceStatus();
    if (MpRaceManager* mp = GetRaceManager())
        mp->MP_QueuePlayerFinished(index, value ? *value : car.m_finishTime, car.m_finishStanding);
}

void StopCar(RaceCar& car) {
    car.SetFinished(true);
    car.SetControllerType(3);
}

int RacerIndex(const RaceCar* car) {
    for (int i = 0; i < GetRacerCount(); ++i)
        if (GetRacer(i) == car) return i;
    return -1;
}

} // namespace

bool GS_Race::CheckMultiplayerRaceEnd() {
    Game* game = Game::GetInstance();
    RaceCar* player = GetRacer(-1);
    if (!game || !player || game->IsRaceHalted()) return false;
    MpManager* mp = MpManager::GetInstance();
    const bool server = mp && mp->IsServer();
    // A client leaves HasFinished out of the test. On the server it keeps the local car's end from
    // running again, since this method can go on being called there after that car has stopped.
    const bool pending = !server || !player->HasFinished();
    const int laps = game->GetLapCount();
    const int type = game->GetRaceType();
    const int playerIndex = RacerIndex(player);
    // With 3 laps a car has crossed at stage 4. In type 5 being out of the race counts as well.
    auto crossed = [&](RaceCar& car) { return car.GetRaceStage() > laps || (type == 5 && car.IsOutOfRace()); };

    switch (type) {
    case 0:
    case 5: {
        bool result = false;
        if (pending && crossed(*player)) {
            if (!RunLocalEndSequence(*game)) return false;
            if (server) RecordAndQueue(*player, playerIndex);
            StopCar(*player);
            result = true;
        }
        if (!server) return result;
        for (int i = 0; i < GetRacerCount(); ++i) {
            RaceCar* car = GetRacer(i);
            if (!car || car == player || car->HasFinished() || !crossed(*car)) continue;
            car->FinishRace();
            RecordAndQueue(*car, i);
        }
        // False even after the server's own car has stopped: the caller stops asking once it gets
        // true, and the other cars must still be watched.
        return false;
    }
    case 1: {
        bool result = false;
        if (pending && player->m_eliminated) {
            if (!RunLocalEndSequence(*game)) return false;
            StopCar(*player);
            result = true;
        }
        if (!server) return result;
        // The server's own elimination does not end its check: it goes on until one car is left
        // racing.
        result = false;
        if (GetActiveRacerCount() != 1) return result;
        RaceCar* winner = GetRacerById(1);
        if (!winner) return result;
        if (winner == player) {
            if (!RunLocalEndSequence(*game)) return false;
            player->SetControllerType(3);
        }
        winner->FinishRace();
        if (winner == player) player->SetFinished(true);
        return true;
    }
    case 6: {
        MpRaceManager* race = GetRaceManager();
        // The clock ends this race, not the laps. raceStartTime is set when the countdown stops,
        // and a race at exactly kChaseRaceMs still runs on.
        if (!race || GetTimeMs() - race->raceStartTime <= kChaseRaceMs) return false;
        if (!RunLocalEndSequence(*game)) return false;
        StopCar(*player);
        if (server) {
            // Every car is finished and reported with its chase score, the local one first.
            auto report = [&](RaceCar& car, int index) {
                car.FinishRace();
                const int score = car.m_rabbitScore;
                RecordAndQueue(car, index, &score);
            };
            report(*player, playerIndex);
            for (int i = 0; i < GetRacerCount(); ++i)
                if (RaceCar* car = GetRacer(i); car && car != player) report(*car, i);
        }
        return true;
    }
    default:
        return false;
    }
}
