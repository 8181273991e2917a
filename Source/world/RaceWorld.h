#pragma once
// Free functions through which the race systems reach the world without
// holding the scene: the racers of the current scene by list index, by race
// place or as the local player, the racers still racing, the traffic cars,
// the unscaled game frame time, the car detail levels and a few small shared
// utilities. They own nothing and forward to the current scene and the
// traffic manager.
#include <string>
#include <vector>

#include "application/Game.h"

class RaceCar;
class TrafficCar;

// The racer index of the local player: the multiplayer manager's player
// index in a multiplayer game, else 0.
int GetLocalRacerIndex();
// Index -1 is the local player; null outside the scene's racer list. Inline:
// race code calls it hundreds of times a frame.
inline RaceCar* GetRacer(int index) {
    Game* game = Game::GetInstance();
    GameScene* scene = game ? game->GetScene() : nullptr;
    if (!scene) return nullptr;
    return scene->GetCar(index == -1 ? GetLocalRacerIndex() : index);
}
// The first racer in list order in that race place (1 = leading), else null.
RaceCar* GetRacerByPosition(int place);
// Racers of the track scene (player, opponents, remote players); 0 elsewhere.
int GetRacerCount();
// Racers whose race is not over.
int GetActiveRacerCount();
int GetTrafficCarCount();
// Null when the index is negative or not below the count.
TrafficCar* GetTrafficCar(int index);
// The raw duration of the current game frame in ms, before any pause or
// slow motion.
int GetGameFrameTime();

// Points the engine file system's working directory at the application's
// resource path.
void ApplyApplicationPath();
int GetMenuCarDetailLevel();
int GetRaceCarDetailLevel();
// During a race (top state "GS_Race") with inRace: the race detail level is
// 3; otherwise the menu detail level is 3.
bool IsTopCarDetail(bool inRace);
// The video driver's display rotation for a game orientation code.
int DisplayRotationForOrientation(int orientation);
// Entries under <application path><folder>/ whose names end with suffix,
// sub-folders included (as "sub/name"); empty when the folder cannot be
// entered. Leaves the working directory at the application path.
std::vector<std::string> ListFilesWithSuffix(const char* folder, const char* suffix);
