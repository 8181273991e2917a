#pragma once
// The speed policy of the computer drivers: the rubber band that ties a
// computer car's share of its maximum speed to its place and gap relative to
// the local player, the difficulty bonus and the progress penalty, and the
// difficulty a car takes from its starting place. The driver multiplies its
// maximum speed by the factor for its ranked behaviours.

// Difficulty of a computer driver: none yet, then easiest to hardest.
enum EAIDifficulty
{
    AIDIFF_NONE = -1,
    AIDIFF_EASY = 0,
    AIDIFF_MEDIUM = 1,
    AIDIFF_HARD = 2,
};

// Share of the maximum speed added by a difficulty; 0 for none.
float DifficultyBonus(int difficulty);
// Share taken off as the race goes on: 0 up to 40 % of the race distance,
// 0.01 up to 80 %, 0.02 beyond (0 without a race distance).
float ProgressPenalty(float distanceDriven, float raceDistance);
// Column of the place-speed tables for a gap (m, laps counted, positive
// while the car is ahead of the player): 0 more than 500 m behind, 1 behind
// by at most 500 m, 2 ahead by at most 500 m, 3 more than 500 m ahead.
int RankSpeedGapBand(float gap);

struct RankSpeedQuery
{
    bool multiplayer = false;
    int raceType = 0;
    int place = 1;        // this car's race place (1 leads)
    int playerPlace = 1;  // the local player's
    float gap = 0.0f;     // to the local player, laps counted, + ahead
    int difficulty = AIDIFF_NONE;
    bool bonusBandB = false;
    float distanceDriven = 0.0f;
    float raceDistance = 0.0f;
};
// The factor of the maximum speed for the ranked behaviours.
float RankSpeedFactor(const RankSpeedQuery& query);

// The difficulty a car takes from its starting place under the player's
// active shop bonus bands.
int DifficultyForPlace(int place, bool bonusBandA, bool bonusBandB);
