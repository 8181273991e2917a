// The race state's multiplayer side: the connection check, and the race
// end with the local player's way out through screen 64 to the multiplayer
// debriefing and the server's reports of the finished cars.
#include "Network/Comms.h"
#include "Network/MpManager.h"
#include "Network/OnlineServices.h"
#include "Network/LobbySkin.h"
#include "Network/WLan/Reachability.h"
#include "cars/RaceCar.h"
#include "application/Application.h"
#include "application/RaceType.h"
#include "menuscreens/InGameMenuScreens.h"
#include "states/MenuMainState.h"
#include "states/InGameMenuState.h"
#include "menus/MenuScrollText.h"
#include "menus/MenuText.h"
#include "application/Game.h"
#include "application/ScreenIds.h"
#include "application/GameUtils.h"
#include "application/StateManager.h"
#include "Network/MpRaceManager.h"
#include "menus/MenuManager.h"
#include "states/RaceStates.h"
#include "world/RaceWorld.h"

namespace {

constexpr int kDebriefPage = 10;

// The local end sequence: the pause menu closes first, then screen 64, and
// from 64 the debriefing. True once the debriefing was asked for.
bool RunLocalEndSequence(Game& game) {
    GameState* top = game.GetCurrentState();
    if (top && top->IsNamed("GS_IGM")) {
        game.ReturnToScreen(PauseMenuReturnScreen());
        return false;
    }
    StateManager* states = game.GetStateManager();
    if (!states || states->GetCurrentScreenId() != screenid::kMultiplayerEnd) {
        game.ChangeScreen(screenid::kMultiplayerEnd);
        return false;
    }
    if (MenuManager* menus = game.GetMenuManager()) {
        menus->ProcessCommands();
        menus->GotoScreen(kDebriefPage);
    }
    game.ChangeScreen(screenid::kMultiplayerDebrief);
    return true;
}

// Records the car's finish and reports it; the value is its finish time
// unless given.
void RecordAndQueue(RaceCar& car, int index, const int* value = nullptr) {
    car.m_finishTime = car.m_raceTimer.elapsed;
    car.m_finishPosition = car.GetRacePosition();
    if (MpRaceManager* mp = GetRaceManager())
        mp->MP_QueuePlayerFinished(index, value ? *value : car.m_finishTime, car.m_finishPosition);
}

void StopCar(RaceCar& car) {
    car.SetFinished(true);
    car.SetControllerType(Car::kNobody);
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
    const bool pending = !server || !player->HasFinished();
    const int laps = game->GetLapCount();
    const int type = game->GetRaceType();
    const int playerIndex = RacerIndex(player);
    auto crossed = [&](RaceCar& car) { return car.GetLap() > laps || (type == ERACETYPE_DRAG && car.IsOutOfRace()); };

    switch (type) {
    case ERACETYPE_NORMAL:
    case ERACETYPE_DRAG: {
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
            if (!car || car == player || !crossed(*car)) continue;
            // A remote car's state says it finished as soon as its own
            // machine saw it cross; that state can arrive in the frame
            // before this machine's copy of the car crosses. Such a car is
            // finished here too but still without its place: it is
            // recorded once it crosses, as any other.
            if (car->HasFinished() && car->m_finishPosition != 0) continue;
            // On the host the car's finish records and reports it.
            car->FinishRace();
        }
        return false;
    }
    case ERACETYPE_LAST_MAN: {
        bool result = false;
        if (pending && player->m_eliminated) {
            if (!RunLocalEndSequence(*game)) return false;
            StopCar(*player);
            result = true;
        }
        if (!server) return result;
        result = false;
        if (GetActiveRacerCount() != 1) return result;
        RaceCar* winner = GetRacerByPosition(1);
        if (!winner) return result;
        if (winner == player) {
            if (!RunLocalEndSequence(*game)) return false;
            player->SetControllerType(Car::kNobody);
        }
        winner->FinishRace();
        if (winner == player) player->SetFinished(true);
        return true;
    }
    case ERACETYPE_RABBIT: {
        MpRaceManager* race = GetRaceManager();
        if (!race || GetTimeMs() - race->raceStartTime <= kChaseRaceMs) return false;
        if (!RunLocalEndSequence(*game)) return false;
        StopCar(*player);
        if (server) {
            // Every car is finished and reported with its chase score, the local one first.
            // The car's own finish would report its time as well: only the
            // score goes out.
            auto report = [&](RaceCar& car, int index) {
                car.SetFinished(true);
                car.SetRaceOver(true);
                const int score = car.m_rabbitTime;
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

bool IsDrivingHandler(int handlerIndex) {
    return handlerIndex == 6 || handlerIndex == 7 || handlerIndex == 16 || handlerIndex == 19;
}

bool GS_Race::CheckMultiplayerConnection() {
    Game* game = Game::GetInstance();
    MpRaceManager* mp = GetRaceManager();
    Comms* comms = mp ? mp->GetComms() : nullptr;
    if (!game || !comms) return false;
    const int screen = GetCurrentStateId();
    const ScreenInfo* row = GetScreenRow(screen);
    if (!row || !IsDrivingHandler(row->handlerIndex)) return false;
    mp->MP_BeginFrame();
    int code = 0;
    if (!mp->IsLocalConnection()) {
        OnlineServices* online = GetOnlineServices();
        CLobbySkin* lobby = online ? online->m_lobbySkin : nullptr;
        code = lobby ? lobby->GetLastError() : 0;
    }
    if (comms->m_connectionType != Comms::kBluetooth &&
        Reachability::sharedReachability().localWiFiConnectionStatus() != Reachability::kReachableDirectly)
        code = -2;
    int text = 0;
    bool lost = code == 40 || code == 41 || code == 50 || code == 0x4050 || code == -2;
    if (lost) text = code == 0x4050 ? 0x50043 : 0x50049;
    if (!comms->HasConnectedDevices()) {
        lost = true;
        if (mp->m_quitFlag == 0) text = 0x50049;
        if (mp->m_quitFlag == 1) text = 0x500AE;
        if (mp->m_quitFlag == 2) text = 0x500AF;
    }
    if (!lost) return false;
    // The multiplayer debriefing is showing: it deals with the loss itself.
    if (screen == screenid::kMultiplayerDebrief) return true;
    if (MenuManager* menus = game->GetMenuManager()) {
        InGameMenuScreens* pages = menus->GetInGameScreens();
        if (pages && pages->m_messageText) pages->m_messageText->SetStringId(text);
        menus->ProcessCommands();
        menus->GotoScreen(7);
    }
    game->ChangeScreen(screenid::kConnectionLost);
    mp->m_quitFlag = 0;
    if (Application* app = Application::GetInstance()) app->ReleaseFrameClock();
    return true;
}
