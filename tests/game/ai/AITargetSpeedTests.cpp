// The computer drivers' rubber band: which table row and column a car's
// place and gap pick, what difficulty, shop bonus, race type and progress
// change, and the difficulty a starting place gives.
#include "ai/AITargetSpeed.h"

#include <gtest/gtest.h>

namespace {

// Player 5th, the car 6th, 100 m behind, on MEDIUM, at the race start.
RankSpeedQuery Behind()
{
    // Fields not set here, such as the distance driven, race type, shop bonuses and multiplayer
    // flag, keep the query's defaults. The expected factors below count on those defaults adding
    // nothing.
    RankSpeedQuery q;
    q.place = 6;
    q.playerPlace = 5;
    q.gap = -100.0f;
    q.difficulty = AIDIFF_MEDIUM;
    q.raceDistance = 1000.0f;
    return q;
}

TEST(AITargetSpeed, TheGapPicksTheColumnAndTheLevelGapDrivesAtFullSpeed)
{
    const struct
    {
        float gap;
        // Both outer edges belong to the inner bands: -500 is still band 1 and 500 still band 2. A
        // gap of exactly zero is left out of this table and checked through the factor instead.
        int band;
    } bands[] = {{-500.1f, 0}, {-500.0f, 1}, {-0.1f, 1}, {0.1f, 2}, {500.0f, 2}, {500.1f, 3}};
    for (const auto& c : bands)
        EXPECT_EQ(RankSpeedGapBand(c.gap), c.band) << c.gap;

    RankSpeedQuery q = Behind();
    EXPECT_FLOAT_EQ(RankSpeedFactor(q), 0.73f + 0.2f) << "one place, within 500 m behind, MEDIUM";
    q.gap = 0.0f;
    EXPECT_FLOAT_EQ(RankSpeedFactor(q), 1.0f);
    // 900 of 1000 is past the second progress step, so the level-gap speed of 1.0 loses 0.02.
    // MEDIUM's 0.2 is not added at a level gap.
    q.distanceDriven = 900.0f;
    EXPECT_FLOAT_EQ(RankSpeedFactor(q), 0.98f) << "level with the player: only the progress penalty";
}

TEST(AITargetSpeed, ProgressDifficultyRaceTypeAndShopBonusChangeTheFactor)
{
    const struct
    {
        float driven;
        // The steps lie just past 40 and 80 percent of the race distance: 400 of 1000 costs
        // nothing, 401 costs 0.01.
        float penalty;
    } progress[] = {{0.0f, 0.0f}, {400.0f, 0.0f}, {401.0f, 0.01f}, {800.0f, 0.01f}, {801.0f, 0.02f}};
    for (const auto& c : progress)
        EXPECT_FLOAT_EQ(ProgressPenalty(c.driven, 1000.0f), c.penalty) << c.driven;
    EXPECT_EQ(ProgressPenalty(500.0f, 0.0f), 0.0f) << "no race distance";

    const struct
    {
        const char* what;
        // Captureless lambdas convert to this plain function pointer, so a row can hold its own
        // change to the query.
        void (*change)(RankSpeedQuery&);
        float factor;
    } cases[] = {
        {"no difficulty", [](RankSpeedQuery& q) { q.difficulty = AIDIFF_NONE; }, 0.73f},
        {"HARD", [](RankSpeedQuery& q) { q.difficulty = AIDIFF_HARD; }, 1.03f},
        {"race type 3 ignores the difficulty", [](RankSpeedQuery& q) { q.raceType = 3; }, 1.03f},
        {"shop bonus B", [](RankSpeedQuery& q) { q.bonusBandB = true; q.gap = 100.0f; }, 0.57f + 0.2f},
        {"bonus B past its last row takes row 7",
         [](RankSpeedQuery& q) { q.bonusBandB = true; q.place = 10; q.playerPlace = 1; q.gap = 600.0f; },
         0.75f + 0.2f},
        {"far ahead", [](RankSpeedQuery& q) { q.gap = 501.0f; q.place = 9; }, 0.62f + 0.2f},
        {"late in the race", [](RankSpeedQuery& q) { q.distanceDriven = 850.0f; }, 0.73f + 0.2f - 0.02f},
    };
    for (const auto& c : cases)
    {
        // A fresh query for each row keeps one row's change out of the next. HARD, for example,
        // gives 0.73 + 0.3 = 1.03, counted from the unchanged base.
        RankSpeedQuery q = Behind();
        c.change(q);
        EXPECT_FLOAT_EQ(RankSpeedFactor(q), c.factor) << c.what;
    }
}

TEST(AITargetSpeed, ALeadingPlayerIsChasedHarderByTheNextThreeCars)
{
    for (int place = 2; place <= 6; ++place)
    {
        RankSpeedQuery q = Behind();
        q.playerPlace = 1;
        q.place = place;
        const float base = RankSpeedFactor(q);
        // With place 4 the player becomes 7th and the car 10th, still three places apart, so the
        // subtraction leaves just the 0.06 for a leading player.
        q.playerPlace = 11 - place;  // the same difference, the player not leading
        q.place = q.playerPlace + (place - 1);
        const float extra = place <= 4 ? 0.06f : 0.0f;
        EXPECT_NEAR(base - RankSpeedFactor(q), extra, 1e-6f) << place;
    }
}

TEST(AITargetSpeed, MultiplayerUsesThePlaceTable)
{
    RankSpeedQuery q = Behind();
    q.multiplayer = true;
    q.gap = 0.0f;
    q.place = 3;
    q.distanceDriven = 500.0f;
    // Third place gives 0.6, MEDIUM adds 0.2, and 500 of 1000 driven takes off 0.01. A level gap
    // would give 1.0 outside multiplayer.
    EXPECT_FLOAT_EQ(RankSpeedFactor(q), 0.6f + 0.2f - 0.01f) << "the gap does not matter";
    q.place = 10;
    EXPECT_FLOAT_EQ(RankSpeedFactor(q), 0.0f + 0.2f - 0.01f);
}

TEST(AITargetSpeed, TheStartingPlaceGivesTheDifficulty)
{
    const struct
    {
        bool bandA, bandB;
        // Places after lastMedium are EASY. Without a bonus that makes 1 to 3 HARD, 4 to 7 MEDIUM
        // and 8 to 10 EASY.
        int lastHard, lastMedium;
    } bandings[] = {{false, false, 3, 7}, {true, false, 2, 6}, {false, true, 2, 5}};
    for (const auto& b : bandings)
        for (int place = 1; place <= 10; ++place)
        {
            const int expected = place <= b.lastHard ? AIDIFF_HARD : place <= b.lastMedium ? AIDIFF_MEDIUM : AIDIFF_EASY;
            EXPECT_EQ(DifficultyForPlace(place, b.bandA, b.bandB), expected) << b.bandA << b.bandB << " place " << place;
        }
    EXPECT_EQ(DifficultyBonus(AIDIFF_EASY), 0.1f);
    EXPECT_EQ(DifficultyBonus(AIDIFF_NONE), 0.0f);
}

} // namespace
