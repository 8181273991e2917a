#pragma once
// Screen ids (rows of the screen table, ScreenTable.cpp) that the game's code
// names: the state and handler each row runs are in the table.
namespace screenid {
constexpr int kMenuMainLoad = 4;           // the main menu's load
constexpr int kMenuMain = 5;               // the main menu
constexpr int kRaceLoad = 46;              // the race's load
constexpr int kCountdown = 47;             // the countdown
constexpr int kRaceStartCamera = 49;       // the start camera
constexpr int kRaceStartCameraLocal = 50;  // the start camera of a local race
constexpr int kResetCountdown = 51;        // the countdown after a reset
constexpr int kRaceDrive = 52;             // driving
constexpr int kCrash = 53;                 // the crash shot
constexpr int kTakedown = 54;              // the takedown shot
constexpr int kBonusShot = 55;             // the bonus shot
constexpr int kObjectFocus = 56;           // the shot of a level object
constexpr int kRewind = 58;                // rewinding
constexpr int kMultiplayerEnd = 64;        // a multiplayer race's end
constexpr int kMultiplayerDebrief = 65;    // the multiplayer debriefing
constexpr int kDebriefCarUnlock = 66;      // the debriefing's car unlock page
constexpr int kDebriefTrackUnlock = 67;    // the debriefing's track unlock page
constexpr int kTutorialCrash = 70;         // the tutorial's crash shot
constexpr int kInGameMenu = 73;            // the pause menu
constexpr int kDebrief = 74;               // the debriefing
} // namespace screenid
