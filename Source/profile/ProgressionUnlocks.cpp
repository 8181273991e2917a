/*
 * Turns a level count into unlocked cars and upgrade flags by walking a threshold table built at
 * compile time. SetLevel rebuilds the record from nothing on each call, so a lower count takes
 * unlocks away again. The lookups scan the same table from the top and return at the first match,
 * which relies on thresholds that rise from row to row.
 */
#include "profile/ProgressionUnlocks.h"

#include <array>
#include <cstring>

namespace {

constexpr std::int32_t kThresholds[ProgressionUnlocks::kLevelRows] = {
    0,      200,    450,    750,    1100,   1500,   2000,   2600,   3300,    4150,    5150,    6350,
    7750,   9350,   11150,  13250,  15650,  18450,  21650,  25350,  29450,   33950,   38950,   44450,
    50550,  57250,  64650,  72750,  81650,  91450,  102250, 114150, 127250,  141650,  157450,  174850,
    193950, 214950, 238050, 263450, 290150, 318150, 347550, 378450, 410850,  444850,  480550,  518050,
    557450, 598850, 642350, 688050, 736050, 786450, 839350, 894850, 953150, 1014350, 1078650, 1150000};

// The car that rows 5g+1 to 5g+4 unlock, per group g.
constexpr std::int32_t kGroupCars[12] = {1, 6, 10, 2, 7, 12, 3, 8, 13, 4, 9, 14};
// Kind and bits of rows 5g+1 to 5g+4.
constexpr std::int32_t kRowKinds[4] = {0, 0, 1, 2};
// Bit 0 and bit 4 each set one byte of a pair; a car's first row has neither and unlocks just the
// car.
constexpr std::int32_t kRowBits[4] = {0, 0x11, 0x11, 0x11};

constexpr std::array<ProgressionUnlocks::LevelRow, ProgressionUnlocks::kLevelRows> BuildTable() {
    std::array<ProgressionUnlocks::LevelRow, ProgressionUnlocks::kLevelRows> rows{};
    for (int i = 0; i < ProgressionUnlocks::kLevelRows; ++i) {
        // Row 7 gives g = 1 and k = 2, so it holds car 6, kind 0, bits 0x11 and threshold 2600.
        const int g = i / 5;
        const int k = i % 5;
        rows[i].threshold = kThresholds[i];
        rows[i].car = k == 0 ? 0 : kGroupCars[g];
        rows[i].kind = k == 0 ? 0 : kRowKinds[k - 1];
        rows[i].bits = k == 0 ? 0 : kRowBits[k - 1];
    }
    return rows;
}
constexpr auto kTable = BuildTable();

// The cars every level has, with all three upgrade pairs.
constexpr int kBaseCars[] = {0, 5, 11};

ProgressionUnlocks g_record;

} // namespace

const std::array<ProgressionUnlocks::LevelRow, ProgressionUnlocks::kLevelRows>& ProgressionUnlocks::LevelTable() {
    return kTable;
}

ProgressionUnlocks& ProgressionUnlocks::GetRecord() { return g_record; }

void ProgressionUnlocks::Clear(ProgressionUnlocks& record) { record = ProgressionUnlocks{}; }

void ProgressionUnlocks::SetLevel(ProgressionUnlocks& record, std::int32_t count) {
    Clear(record);
    record.levelCount = count;
    for (int car : kBaseCars) {
        record.carUnlocked[car] = 1;
        for (int b = 3; b <= 8; ++b) record.carGroups[car][b] = 1;
    }
    for (int i = 0; i < kLevelRows; ++i) {
        const LevelRow& row = kTable[i];
        // With a count of 1200, rows 0 to 4 apply, row 5 (1500) ends the walk and levelIndex
        // becomes 5.
        if (row.threshold > count) {
            record.levelIndex = i;
            return;
        }
        if (i == kLevelRows - 1) record.levelIndex = kLevelRows;
        if (row.car <= 0 || row.car >= kCarCount) continue;
        record.carUnlocked[row.car] = 1;
        const int first = row.kind == 1 ? 3 : (row.kind == 0 ? 5 : 7);
        record.carGroups[row.car][first] = static_cast<std::uint8_t>(row.bits & 1);
        record.carGroups[row.car][first + 1] = static_cast<std::uint8_t>((row.bits >> 4) & 1);
    }
}

std::int32_t ProgressionUnlocks::GetPointsToNextLevel(const ProgressionUnlocks& record) {
    for (const LevelRow& row : kTable) {
        if (row.threshold > record.levelCount) {
            // Widened to 64 bits because a negative count can push the difference past the int32
            // range; the result is then capped.
            const std::int64_t points = static_cast<std::int64_t>(row.threshold) - record.levelCount;
            return points > 0x7fffffff ? 0x7fffffff : static_cast<std::int32_t>(points);
        }
    }
    return 0;
}

std::int32_t ProgressionUnlocks::GetCarThreshold(int carRow) {
    for (const LevelRow& row : kTable)
        if (row.car == carRow) return row.threshold;
    return 0;
}

// The mask test passes over the row that unlocks just the car: for car 1, kind 0, mask 1, row 1
// (200) has no bits and row 2 gives 450.
std::int32_t ProgressionUnlocks::GetUpgradeThreshold(int carRow, int kind, int mask) {
    for (const LevelRow& row : kTable)
        if (row.car == carRow && row.kind == kind && (row.bits & mask) != 0) return row.threshold;
    return 0;
}
