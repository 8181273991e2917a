#pragma once
// Screen ids (rows of the screen table, ScreenTable.cpp) that the game's code
// names: the state and handler each row runs are in the table.
namespace screenid {
constexpr int kMenuMainLoad = 4;       // the main menu's load
constexpr int kMenuMain = 5;           // the main menu
constexpr int kRaceLoad = 46;          // the race's load
constexpr int kRaceStartCamera = 49;   // the start camera
constexpr int kRaceStartCameraLocal = 50;  // the start camera of a local race
constexpr int kCountdown = 51;         // the countdown
constexpr int kRaceDrive = 52;         // driving
constexpr int kTakedown = 54;          // the takedown shot
constexpr int kInGameMenu = 73;        // the pause menu
} // namespace screenid
