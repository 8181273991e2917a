/*
 * Checks how a level count turns into unlocked cars and upgrade flags. SetLevel applies the rows
 * of a fixed table whose thresholds the count has reached, and the queries search the same table
 * for the next or a given threshold. The expected numbers therefore depend on the table, whose
 * layout the first test pins down.
 */
#include <gtest/gtest.h>

#include "profile/ProgressionUnlocks.h"

namespace {

using PU = ProgressionUnlocks;

// Flags 3 to 8 form three pairs, and table kinds 0, 1 and 2 set 5 and 6, 3 and 4, and 7 and 8 in
// turn.
bool HasAllPairs(const PU& r, int car) {
    for (int b = 3; b <= 8; ++b)
        if (r.carGroups[car][b] != 1) return false;
    return true;
}

TEST(ProgressionUnlocks, LevelTableShape) {
    const auto& table = PU::LevelTable();
    EXPECT_EQ(table[0].threshold, 0);
    EXPECT_EQ(table[59].threshold, 1150000);
    for (int i = 1; i < PU::kLevelRows; ++i) EXPECT_LT(table[i - 1].threshold, table[i].threshold) << i;
    // The 60 rows form 12 groups of five: a first row with car 0, then four rows for one car. Cars
    // 0, 5 and 11 have no group, as they are the base cars.
    const int cars[12] = {1, 6, 10, 2, 7, 12, 3, 8, 13, 4, 9, 14};
    for (int g = 0; g < 12; ++g) {
        EXPECT_EQ(table[5 * g].car, 0);
        for (int k = 1; k <= 4; ++k) EXPECT_EQ(table[5 * g + k].car, cars[g]) << g << ":" << k;
        EXPECT_EQ(table[5 * g + 1].kind, 0);
        EXPECT_EQ(table[5 * g + 1].bits, 0);
        EXPECT_EQ(table[5 * g + 2].kind, 0);
        EXPECT_EQ(table[5 * g + 2].bits, 0x11);
        EXPECT_EQ(table[5 * g + 3].kind, 1);
        EXPECT_EQ(table[5 * g + 4].kind, 2);
        EXPECT_EQ(table[5 * g + 4].bits, 0x11);
    }
}

TEST(ProgressionUnlocks, LowLevelsHaveOnlyTheBaseCars) {
    for (std::int32_t count : {-5, 0, 199}) {
        PU r;
        PU::SetLevel(r, count);
        EXPECT_EQ(r.levelCount, count);
        // levelIndex counts the rows reached. Row 0 has threshold 0, so a count of 0 or 199
        // reaches one row and -5 reaches none, yet the base cars are unlocked in all three cases.
        EXPECT_EQ(r.levelIndex, count < 0 ? 0 : 1) << count;
        for (int car = 0; car < 15; ++car) {
            const bool base = car == 0 || car == 5 || car == 11;
            EXPECT_EQ(r.carUnlocked[car], base ? 1 : 0) << car;
            EXPECT_EQ(HasAllPairs(r, car), base) << car;
        }
    }
}

TEST(ProgressionUnlocks, RowsUnlockCarsAndPairsInOrder) {
    PU r;
    PU::SetLevel(r, 200);  // row 1: car 1, kind 0, bits 0 -> pair B stays clear
    EXPECT_EQ(r.levelIndex, 2);
    EXPECT_EQ(r.carUnlocked[1], 1);
    EXPECT_EQ(r.carGroups[1][5], 0);
    // Rows 2 and 3 have thresholds 450 and 750; row 4, at 1100, would add flags 7 and 8.
    PU::SetLevel(r, 750);  // rows 2 and 3: pair B, then pair A
    EXPECT_EQ(r.levelIndex, 4);
    EXPECT_EQ(r.carGroups[1][5], 1);
    EXPECT_EQ(r.carGroups[1][6], 1);
    EXPECT_EQ(r.carGroups[1][3], 1);
    EXPECT_EQ(r.carGroups[1][4], 1);
    EXPECT_EQ(r.carGroups[1][7], 0);
    EXPECT_EQ(r.carUnlocked[6], 0);

    for (std::int32_t count : {1150000, 2000000000}) {
        PU::SetLevel(r, count);
        EXPECT_EQ(r.levelIndex, 60);
        for (int car = 0; car < 15; ++car) {
            EXPECT_EQ(r.carUnlocked[car], 1) << car;
            EXPECT_TRUE(HasAllPairs(r, car)) << car;
        }
    }
    PU::Clear(r);
    EXPECT_EQ(r.levelIndex, 0);
    // A cleared record lacks even the base cars, unlike one set to level 0.
    EXPECT_EQ(r.carUnlocked[0], 0);
}

TEST(ProgressionUnlocks, ThresholdQueries) {
    PU r;
    struct Next {
        std::int32_t count;
        std::int32_t points;
    };
    // From 200 the next threshold is 450, leaving 250. From the lowest 32-bit value the distance
    // to 0 is one more than the type can hold, so the result stops at 0x7fffffff.
    for (const Next n : {Next{0, 200}, Next{199, 1}, Next{200, 250}, Next{1149999, 1}, Next{1150000, 0},
                         Next{-2147483647 - 1, 0x7fffffff}}) {
        r.levelCount = n.count;
        EXPECT_EQ(PU::GetPointsToNextLevel(r), n.points) << n.count;
    }
    EXPECT_EQ(PU::GetCarThreshold(0), 0);
    EXPECT_EQ(PU::GetCarThreshold(1), 200);
    EXPECT_EQ(PU::GetCarThreshold(6), 1500 + 500);  // row 6
    EXPECT_EQ(PU::GetCarThreshold(5), 0);           // never named
    // Row 1 also has kind 0 but no bits, so the search passes it and finds row 2. Either bit of
    // 0x11 is enough for a match, and a bit that no row has gives 0.
    EXPECT_EQ(PU::GetUpgradeThreshold(1, 0, 0x1), 450);
    EXPECT_EQ(PU::GetUpgradeThreshold(1, 0, 0x10), 450);
    EXPECT_EQ(PU::GetUpgradeThreshold(1, 1, 0x11), 750);
    EXPECT_EQ(PU::GetUpgradeThreshold(1, 2, 0x1), 1100);
    EXPECT_EQ(PU::GetUpgradeThreshold(1, 2, 0x2), 0);
    EXPECT_EQ(PU::GetUpgradeThreshold(14, 2, 0x1), 1150000);
}

TEST(ProgressionUnlocks, ProcessWideRecordIsOne) {
    // Comparing addresses shows that both calls return the same object, not equal copies.
    EXPECT_EQ(&PU::GetRecord(), &PU::GetRecord());
}

} // namespace
