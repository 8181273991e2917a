// The computer driver's speed policy: the target speed of each behaviour,
// the difficulty a car takes at the start, and when it fires its nitro.
#include <algorithm>

#include "ai/AIDriver.h"
#include "ai/AITargetSpeed.h"
#include "ai/SplineManager.h"
#include "application/Game.h"
#include "application/ScreenIds.h"
#include "application/StateManager.h"
#include "cars/RaceCar.h"
#include "cars/RaceCarRules.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "world/RaceWorld.h"

namespace {

constexpr int kNitroMs = 4000;
constexpr int kDragNitroMs = 6500;
constexpr int kNitroCooldownMs = 60000;

// Both nitro steps read a nitro value of 0 as a running burn and write -1 to end it, so the timer
// set here is what keeps the next step from ending the burn at once. The charge count stops at
// zero.
void StartNitro(RaceCar& car, int ms, int& timer) {
    timer = ms;
    car.SetNitro(0);
    if (car.m_nitroCharges > 0) --car.m_nitroCharges;
}

} // namespace

// Takes effect once per car: it waits for a race position above 0 and returns as soon as a
// difficulty is held. The two bonus bands are shared by all drivers and are only raised here, so
// the first career car to get this far sets them for the cars after it.
void AIDriver::AssignDifficulty() {
    if (difficulty != AIDIFF_NONE || !car || car->GetRacePosition() <= 0) return;
    Game* game = Game::GetInstance();
    if (game && game->IsCareerRace()) {
        SaveManager* saves = game->GetSaveManager();
        const PlayerProfile* profile = saves ? &saves->GetProfile() : nullptr;
        if (profile && profile->IsBonusActiveForRaceType(game->GetRaceType())) {
            if (profile->GetActiveBonus() == 0) bonusBandA = true;
            if (profile->GetActiveBonus() == 1) bonusBandB = true;
        }
    }
    difficulty = DifficultyForPlace(car->GetRacePosition(), bonusBandA, bonusBandB);
}

// With a maximum of 200, a cautious car aims for 130 and a godlike one for 300. The godlike target
// lies above the maximum on purpose of the formula, not by a clamp elsewhere in this method.
float AIDriver::GetTargetSpeed(float m) {
    switch (behaviour) {
    case AIBHV_CAUTIOUS:
        return 0.65f * m;
    case AIBHV_GODLIKE:
        return m + 100.0f;
    case AIBHV_RANKSPEED:
    case AIBHV_ALIGN:
    case AIBHV_ATTACK: {
        Game* game = Game::GetInstance();
        RaceCar* player = GetRacer(-1);
        SplineManager* splines = SplineManager::Peek();
        RankSpeedQuery q;
        q.multiplayer = racerules::IsMultiplayerGame();
        q.raceType = game ? game->GetRaceType() : 0;
        q.place = car ? car->GetRacePosition() : 0;
        q.playerPlace = player ? player->GetRacePosition() : 0;
        // Laps count in this gap, unlike the one the nitro wish uses. If either car is missing the
        // gap is 0, which RankSpeedFactor answers with nearly the full maximum speed.
        q.gap = car && player ? car->GetGapTo(player, true) : 0.0f;
        q.difficulty = difficulty;
        q.bonusBandB = bonusBandB;
        q.distanceDriven = car ? car->GetRaceDistanceDriven() : 0.0f;
        q.raceDistance = splines ? splines->GetRaceDistance() : 0.0f;
        return m * RankSpeedFactor(q);
    }
    case AIBHV_DEFENSIVE:
    case AIBHV_TEASE:
        return m;
    case AIBHV_CARSTART:
        AssignDifficulty();
        // With a maximum of 200, the start target is 160 for easy, 180 for medium and 200 for
        // hard.
        return difficulty == AIDIFF_NONE ? m : m * (0.7f + DifficultyBonus(difficulty));
    default:
        // The remaining valid behaviours share a flat 150 km/h that ignores the maximum speed; a
        // value outside the enum gives 0.
        return behaviour >= 0 && behaviour < AIBHV_COUNT ? 150.0f : 0.0f;
    }
}

// Answers 0 for no wish and 1 or 2 for a wish. Multiplayer needs no local player and no gap test;
// elsewhere the wish also depends on the player's own nitro flag.
int AIDriver::GetNitroWish() {
    if (!car) return 0;
    const bool blocked = aiNitroInUse || laneOverride || sidestep || IsOnCustomSpline();
    if (racerules::IsMultiplayerGame()) {
        if (nitroCooldown > 0 || car->m_nitroCharges <= 0 || behaviour != AIBHV_RANKSPEED || blocked) return 0;
        return HasPendingYawCorrection() ? 0 : 2;
    }
    RaceCar* player = GetRacer(-1);
    if (!player || player == car) return 0;
    const float gap = car->GetGapTo(player, false);
    const bool secondToLeader = player->GetRacePosition() == 1 && car->GetRacePosition() == 2;
    // A second-placed car 80 m or more behind the leading player loses its cooldown here, before
    // the test below reads it.
    if (secondToLeader && gap <= -80.0f) nitroCooldown = 0;
    if (!player->m_nitroFired || nitroCooldown != 0 || car->m_nitroCharges <= 0 || selector.sinceStart <= 7999 ||
        behaviour != AIBHV_RANKSPEED || blocked || HasPendingYawCorrection())
        return 0;
    if (secondToLeader) return 2;
    // A gap of -30 m or -300 m gives a wish, while -100 m falls between the two ranges and gives
    // none.
    if ((gap >= -50.0f && gap <= 10.0f) || gap <= -250.0f) return 1;
    return 0;
}

// The timers run down first, and a running burn blocks everything else until its time is up. The
// shared flag is raised for the length of the burn, so GetNitroWish answers 0 for the other
// drivers meanwhile.
void AIDriver::NitroStep(int dtMs) {
    if (!car || GetCurrentStateId() == screenid::kTutorial) return;
    nitroTimer = std::max(0, nitroTimer - dtMs);
    nitroCooldown = std::max(0, nitroCooldown - dtMs);
    if (nitroTimer > 0) return;
    const bool on = car->GetNitroValue(false) == 0;
    if (!on && nitroPermitted) {
        StartNitro(*car, kNitroMs, nitroTimer);
        aiNitroInUse = true;
    } else if (on) {
        car->SetNitro(-1);
        nitroCooldown = kNitroCooldownMs;
        aiNitroInUse = false;
    }
}

void AIDriver::DragNitroStep(int dtMs) {
    if (!car) return;
    nitroTimer = std::max(0, nitroTimer - dtMs);
    nitroCooldown = std::max(0, nitroCooldown - dtMs);
    if (nitroTimer > 0) return;
    if (car->GetNitroValue(false) == 0) {
        car->SetNitro(-1);
        nitroCooldown = kNitroCooldownMs;
        return;
    }
    // The drag start phase ends after one second, but nitro still waits for eight seconds and for
    // top gear.
    if (car->GetGear() < car->GetGearCount() || nitroCooldown != 0 || car->m_nitroCharges <= 0 ||
        selector.sinceStart <= 7999 || behaviour != AIBHV_RANKSPEED)
        return;
    bool go = false;
    // A medium driver fires only while the shared clock is idle and starts it at 0. Easy drivers
    // follow once it has passed 800 ms and hard ones once it has passed 1600 ms.
    if (difficulty == AIDIFF_MEDIUM && dragNitroClock < 0) {
        go = true;
        dragNitroClock = 0;
    } else if (difficulty == AIDIFF_EASY) {
        go = dragNitroClock > 800;
    } else if (difficulty == AIDIFF_HARD) {
        go = dragNitroClock > 1600;
    }
    if (go) StartNitro(*car, kDragNitroMs, nitroTimer);
}
