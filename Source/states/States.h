#pragma once
// The game's states, one class per state with its registry name.
#include "states/ControlsStates.h"
#include "states/DebriefState.h"
#include "states/FrontEndPushStates.h"
#include "states/GameState.h"
#include "states/GarageState.h"
#include "states/IGTutorialState.h"
#include "states/InGameMenuState.h"
#include "states/LanguageState.h"
#include "states/MenuMainLoadState.h"
#include "states/MenuMainState.h"
#include "states/MpDebriefState.h"
#include "states/MpLocalStates.h"
#include "states/MpOnlineStates.h"
#include "states/MpSetupStates.h"
#include "states/OutroState.h"
#include "states/PromoState.h"
#include "states/RaceStates.h"
#include "states/ShopStates.h"
#include "states/StartupStates.h"
#include "states/TutorialState.h"

#define DRIVON_GAME_STATE(Name)                                \
    class Name : public GameState {                            \
    public:                                                    \
        const char* GetName() const override { return #Name; } \
    };
DRIVON_GAME_STATE(GS_MPOnlineServerGameRoom)
#undef DRIVON_GAME_STATE

// The built instances of the registry entries the game core reads directly.
GS_MenuMain_Load* GetMenuLoadState();
GS_Race_Load* GetRaceLoadState();
GS_Race* GetRaceState();
GS_Tutorial* GetTutorialState();
