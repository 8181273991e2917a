#pragma once
// The game's states, one class per state with its registry name. States whose
// own behaviour is not built yet run the base behaviour.
#include "states/DebriefState.h"
#include "states/GameState.h"
#include "states/GarageState.h"
#include "states/InGameMenuState.h"
#include "states/MenuMainLoadState.h"
#include "states/MenuMainState.h"
#include "states/RaceStates.h"
#include "states/StartupStates.h"

#define DRIVON_GAME_STATE(Name)                                \
    class Name : public GameState {                            \
    public:                                                    \
        const char* GetName() const override { return #Name; } \
    };
DRIVON_GAME_STATE(GS_Outro)
DRIVON_GAME_STATE(GS_Controls)
DRIVON_GAME_STATE(GS_ControlsKeyboard)
DRIVON_GAME_STATE(GS_ControlsGamepad)
DRIVON_GAME_STATE(GS_IGTutorial)
DRIVON_GAME_STATE(GS_Language)
DRIVON_GAME_STATE(GS_About)
DRIVON_GAME_STATE(GS_QZP)
DRIVON_GAME_STATE(GS_UndergroundShop)
DRIVON_GAME_STATE(GS_UndergroundShopBuy)
DRIVON_GAME_STATE(GS_MPMain)
DRIVON_GAME_STATE(GS_MPLocalWifi)
DRIVON_GAME_STATE(GS_MPCreateDetails)
DRIVON_GAME_STATE(GS_MPLocalWifiJoin)
DRIVON_GAME_STATE(GS_MPLocalWifiGameRoom)
DRIVON_GAME_STATE(GS_MPLocalBTPair)
DRIVON_GAME_STATE(GS_MPLocalError)
DRIVON_GAME_STATE(GS_ConnectionLost)
DRIVON_GAME_STATE(GS_MPOnlineLoginPanel)
DRIVON_GAME_STATE(GS_MPOnlineLogin)
DRIVON_GAME_STATE(GS_MPOnlineMain)
DRIVON_GAME_STATE(GS_MPOnlineQuickRace)
DRIVON_GAME_STATE(GS_MPOnlineLeaderboard)
DRIVON_GAME_STATE(GS_MPOnlineSelectCondition)
DRIVON_GAME_STATE(GS_MPOnlineLobbyRoom)
DRIVON_GAME_STATE(GS_MPOnlineFriendsList)
DRIVON_GAME_STATE(GS_MPOnlineClientConnectToServer)
DRIVON_GAME_STATE(GS_MPOnlineClientWaitingStart)
DRIVON_GAME_STATE(GS_MPOnlineError)
DRIVON_GAME_STATE(GS_DebriefMP)
DRIVON_GAME_STATE(GS_MPOnlineServerGameRoom)
#undef DRIVON_GAME_STATE

class GS_Tutorial : public GameState {
public:
    const char* GetName() const override { return "GS_Tutorial"; }
    // Lessons to run: bit 1 controls, 2 crash and rewind, 4 nitro, 8 drift.
    int m_nLessonMask = 0;
    // i98: starts the lessons over (a stand-in, recorded).
    void Restart();
};

// The built instances of the registry entries the game core reads directly.
GS_MenuMain_Load* GetMenuLoadState();
GS_Race_Load* GetRaceLoadState();
GS_Race* GetRaceState();
GS_Tutorial* GetTutorialState();
