#pragma once
// The progression record: turns a level count (reported by the online
// services or kept by the front end) into unlocked cars and upgrade flags
// through a table of 60 thresholds. One process-wide record; not saved.
#include <array>
#include <cstdint>

struct ProgressionUnlocks {
    static constexpr int kCarCount = 15;
    static constexpr int kGroupBytes = 17;
    static constexpr int kLevelRows = 60;

    std::uint8_t carUnlocked[kCarCount] = {};
    // Per car; bytes 3 and 4 are pair A, 5 and 6 pair B, 7 and 8 pair C.
    std::uint8_t carGroups[kCarCount][kGroupBytes] = {};
    std::int32_t levelCount = 0;
    std::int32_t levelIndex = 0;  // 0 to 60

    struct LevelRow {
        std::int32_t threshold;
        std::int32_t car;   // car row; 0 = no unlock
        std::int32_t kind;  // 1 pair A, 0 pair B, 2 pair C
        std::int32_t bits;  // 0 or 0x11
    };
    static const std::array<LevelRow, kLevelRows>& LevelTable();

    // The process-wide record.
    static ProgressionUnlocks& GetRecord();

    static void SetLevel(ProgressionUnlocks& record, std::int32_t levelCount);
    static void Clear(ProgressionUnlocks& record);
    // Threshold of the first row above the level count minus the count; 0
    // past the last row.
    static std::int32_t GetPointsToNextLevel(const ProgressionUnlocks& record);
    // Threshold of the first row naming the car; 0 when none.
    static std::int32_t GetCarThreshold(int carRow);
    // Threshold of the first row with that car and kind whose bits share a
    // bit with the mask; 0 when none.
    static std::int32_t GetUpgradeThreshold(int carRow, int kind, int mask);
};
