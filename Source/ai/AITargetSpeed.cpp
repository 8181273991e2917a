/*
 * Turns a car's place and its gap to the local player into a share of its maximum speed.
 * RankSpeedFactor takes a base share from a table, adds the difficulty bonus and a push for cars
 * close behind a leading player, then subtracts the progress penalty. DifficultyForPlace supplies
 * the difficulty that goes into that sum. Nothing is stored between calls, so a result depends on
 * the arguments alone.
 */
#include "ai/AITargetSpeed.h"

#include <algorithm>
#include <cmath>

#include "application/RaceType.h"

namespace {

constexpr float kDifficultyBonus[3] = {0.1f, 0.2f, 0.3f};
constexpr float kMultiplayerRankSpeed[11] = {0.65f, 0.64f, 0.63f, 0.6f, 0.59f, 0.58f,
                                             0.57f, 0.54f, 0.53f, 0.52f, 0.0f};
// Rows by the place difference, columns by the gap band.
constexpr float kRankSpeedBonusB[8][4] = {
    {0, 0, 0, 0},
    {0.9f, 0.73f, 0.57f, 0.47f},
    {0.84f, 0.67f, 0.64f, 0.54f},
    {0.79f, 0.62f, 0.7f, 0.6f},
    {0.75f, 0.57f, 0.75f, 0.65f},
    {0.71f, 0.53f, 0.79f, 0.69f},
    {0.67f, 0.49f, 0.82f, 0.72f},
    {0.64f, 0.46f, 0.85f, 0.75f},
};
constexpr float kRankSpeedType3[10][4] = {
    {0, 0, 0, 0},
    {1.2f, 1.03f, 0.75f, 0.65f},
    {1.15f, 0.98f, 0.8f, 0.7f},
    {1.1f, 0.93f, 0.85f, 0.75f},
    {1.05f, 0.88f, 0.9f, 0.8f},
    {1.01f, 0.84f, 0.94f, 0.84f},
    {0.98f, 0.81f, 0.97f, 0.87f},
    {0.97f, 0.79f, 0.99f, 0.89f},
    {0.95f, 0.77f, 1.01f, 0.91f},
    {0.93f, 0.75f, 1.03f, 0.93f},
};
constexpr float kRankSpeed[10][4] = {
    {0, 0, 0, 0},
    {0.9f, 0.73f, 0.57f, 0.47f},
    {0.85f, 0.68f, 0.62f, 0.52f},
    {0.8f, 0.63f, 0.67f, 0.57f},
    {0.75f, 0.58f, 0.72f, 0.62f},
    {0.71f, 0.54f, 0.76f, 0.66f},
    {0.68f, 0.51f, 0.79f, 0.69f},
    {0.67f, 0.49f, 0.81f, 0.71f},
    {0.65f, 0.47f, 0.83f, 0.73f},
    {0.63f, 0.45f, 0.85f, 0.75f},
};

} // namespace

float DifficultyBonus(int difficulty)
{
    // The range test also keeps AIDIFF_NONE, which is -1, from indexing the table.
    return difficulty >= AIDIFF_EASY && difficulty <= AIDIFF_HARD ? kDifficultyBonus[difficulty] : 0.0f;
}

float ProgressPenalty(float distanceDriven, float raceDistance)
{
    if (raceDistance <= 0.0f)
        return 0.0f;
    const float share = distanceDriven / raceDistance;
    if (share <= 0.4f)
        return 0.0f;
    return share <= 0.8f ? 0.01f : 0.02f;
}

int RankSpeedGapBand(float gap)
{
    if (gap < 0.0f)
        return gap < -500.0f ? 0 : 1;
    return gap > 500.0f ? 3 : 2;
}

// Example for a normal race: an easy car in place 3, 100 m behind the leading player at half
// distance, has a difference of 2 and band 1. That gives 0.68 + 0.1 + 0.06 - 0.01 = 0.83.
float RankSpeedFactor(const RankSpeedQuery& q)
{
    const float penalty = ProgressPenalty(q.distanceDriven, q.raceDistance);
    if (q.multiplayer)
        return kMultiplayerRankSpeed[std::clamp(q.place, 0, 10)] + DifficultyBonus(q.difficulty) - penalty;
    if (q.gap == 0.0f)
        return 1.0f - penalty;
    const int d = std::abs(q.place - q.playerPlace);
    const int band = RankSpeedGapBand(q.gap);
    float f;
    // The bonus table wins over the race type. The beat-them-all table alone is used without a
    // difficulty bonus.
    if (q.bonusBandB)
        // The table stops at a difference of 7: wider differences take its last row.
        f = kRankSpeedBonusB[std::min(d, 7)][band] + DifficultyBonus(q.difficulty);
    else if (q.raceType == ERACETYPE_BEATEMALL)
        f = kRankSpeedType3[std::min(d, 9)][band];
    else
        f = kRankSpeed[std::min(d, 9)][band] + DifficultyBonus(q.difficulty);
    if (d >= 1 && d <= 3 && q.playerPlace == 1)
        f += 0.06f;
    return f - penalty;
}

// Place 3 is hard without a band and medium with either. Place 6 is medium without a band or with
// A, but easy with B alone; A decides when both are set.
int DifficultyForPlace(int place, bool bonusBandA, bool bonusBandB)
{
    const int hardUpTo = bonusBandA || bonusBandB ? 2 : 3;
    const int mediumUpTo = bonusBandA ? 6 : bonusBandB ? 5 : 7;
    if (place <= hardUpTo)
        return AIDIFF_HARD;
    return place <= mediumUpTo ? AIDIFF_MEDIUM : AIDIFF_EASY;
}
