#pragma once
// What the race's crash and take-down shots read of a car model from the
// game's car table.

struct CarData {
    // The sound event of a crash of the car at row `modelId` of the car
    // table: 47 for a heavy crash, otherwise the event of the model's class
    // (the table's sound column). Without a car table, 47 or the unclassed
    // event 4.
    static int GetCrashSoundEvent(int modelId, bool heavy);
};
