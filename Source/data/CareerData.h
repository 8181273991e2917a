#pragma once
// The career: a fixed list of events read from "Career/Career.bin". Each
// event has its own race record, a list of sub-events and six values that
// the career screens use.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorvex::io {
class IFileSystem;
}

// The set-up of one event or sub-event.
struct RaceRecord {
    std::int32_t raceParam1 = 0;
    std::int32_t raceParam2 = 0;
    std::int32_t raceParam3 = 0;
    std::int32_t trackId = 0;
    std::int32_t raceType = 0;   // ERACETYPE_NORMAL .. ERACETYPE_RABBIT
    std::int32_t spare1 = 0;     // not in the file
    std::int32_t spare2 = 0;
    std::int32_t spare3 = 0;
    std::int32_t localFlag = 0;  // non-zero: a local race
    std::int32_t raceParam4 = 0;
    std::int32_t typeParam = 0;  // target value of race types 3 and 4
    std::int32_t value1 = 0;
    std::int32_t value2 = 0;
    std::int32_t value3 = 0;
};

struct CareerEvent {
    RaceRecord record;
    std::vector<RaceRecord> subEvents;
    std::int32_t eventValues[6] = {};  // event values 1 to 6
};

using CareerList = std::vector<CareerEvent>;

class CareerData {
public:
    static constexpr const char* kFileName = "Career/Career.bin";
    // Smallest sizes in the file: an event without sub-events, a sub-event.
    static constexpr std::size_t kMinEventBytes = 4 + 17 * 4;
    static constexpr std::size_t kSubEventBytes = 11 * 4;

    // Makes the resource folder the working directory and parses
    // "Career/Career.bin" into the list.
    static int Load(zorvex::io::IFileSystem& fs, CareerList& list);
    // 0 when read; -1 when the file cannot be opened or holds a count that
    // is negative or above the bytes that follow it, and the list is then
    // empty. A short file is read as far as it goes: the fields it does not
    // reach stay 0.
    static int Parse(zorvex::io::IFileSystem& fs, CareerList& list, const char* name);
    // The file's bytes in memory; results as Parse.
    static int ParseBytes(CareerList& list, const std::uint8_t* data, std::size_t size);
};

// Sum over the events of their sub-event count plus one; the save file keeps
// it to recognise the career it was written for (50 for the shipped career).
int GetCareerSignature(const CareerList& list);
