/*
 * Picks the sound event for a crash from the game's car table, and falls back to a fixed event
 * when there is no table or the row lies outside it.
 */
#include "cars/CarData.h"

#include "application/Game.h"
#include "data/CarDataFile.h"

namespace {
constexpr int kHeavyCrashEvent = 47;
constexpr int kUnclassedCrashEvent = 4;
} // namespace

int CarData::GetCrashSoundEvent(int modelId, bool heavy) {
    Game* game = Game::GetInstance();
    const CarDataFile* cars = game ? game->GetCarData() : nullptr;
    if (!cars || modelId < 0 || modelId >= cars->GetCarCount()) return heavy ? kHeavyCrashEvent : kUnclassedCrashEvent;
    return cars->GetCarSoundId(modelId, heavy);
}
