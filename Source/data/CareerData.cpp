/*
 * Turns the career file's bytes into a list of events and condenses such a list into a signature.
 * Load calls Parse, which reads the whole file and hands it to ParseBytes. There one cursor runs
 * through the event count, then for each event its sub-event count, its own fields and its
 * sub-events.
 */
#include "data/CareerData.h"

#include "data/ByteCursor.h"
#include "data/ResourceFiles.h"

namespace {

// Sub-event fields, in file order.
void ReadSubEvent(ByteCursor& in, RaceRecord& r) {
    std::int32_t* const fields[] = {&r.trackId,    &r.raceType,  &r.localFlag, &r.raceParam1,
                                    &r.raceParam2, &r.raceParam3, &r.raceParam4, &r.typeParam,
                                    &r.value2,     &r.value1,    &r.value3};
    // A failed read does not move the cursor, so with 3 bytes left this field and all later ones
    // keep their 0.
    for (std::int32_t* field : fields) in.I32(*field);
}

void ReadEvent(ByteCursor& in, CareerEvent& e) {
    RaceRecord& r = e.record;
    // The order here is the file format: event values come as 0, 1, 4, 5, 2, 3, and value2
    // precedes value1.
    std::int32_t* const fields[] = {&e.eventValues[0], &e.eventValues[1], &e.eventValues[4],
                                    &e.eventValues[5], &e.eventValues[2], &e.eventValues[3],
                                    &r.trackId,        &r.raceType,       &r.localFlag,
                                    &r.raceParam1,     &r.raceParam2,     &r.raceParam3,
                                    &r.raceParam4,     &r.typeParam,      &r.value2,
                                    &r.value1,         &r.value3};
    for (std::int32_t* field : fields) in.I32(*field);
}

} // namespace

int CareerData::ParseBytes(CareerList& list, const std::uint8_t* data, std::size_t size) {
    list.clear();
    ByteCursor in(data, size);
    // A file too short for a count reads as a count of 0: the reads that find
    // no bytes leave the fields as they were. A negative count, or one above
    // the bytes that are left, describes no file and is refused.
    auto count = [&in](std::int32_t& n) {
        n = 0;
        in.I32(n);
        // Every entry takes more than one byte, so this loose cap refuses no complete file yet
        // bounds the allocation: with 100 bytes left, 101 is refused.
        return n >= 0 && static_cast<std::size_t>(n) <= in.Remaining();
    };
    std::int32_t eventCount = 0;
    if (!count(eventCount)) return -1;
    // Built aside, so a count refused midway leaves the caller's list empty, not half filled.
    CareerList events(static_cast<std::size_t>(eventCount));
    for (CareerEvent& event : events) {
        std::int32_t subCount = 0;
        if (!count(subCount)) return -1;
        event.subEvents.resize(static_cast<std::size_t>(subCount));
        ReadEvent(in, event);
        for (RaceRecord& sub : event.subEvents) ReadSubEvent(in, sub);
    }
    list = std::move(events);
    return 0;
}

int CareerData::Parse(zorvex::io::IFileSystem& fs, CareerList& list, const char* name) {
    list.clear();
    std::vector<std::uint8_t> bytes;
    if (!resourcefiles::ReadWholeFile(fs, name, bytes)) return -1;
    return ParseBytes(list, bytes.data(), bytes.size());
}

int CareerData::Load(zorvex::io::IFileSystem& fs, CareerList& list) {
    resourcefiles::EnterResourceFolder(fs);
    return Parse(fs, list, kFileName);
}

int GetCareerSignature(const CareerList& list) {
    long long signature = 0;
    // Two events with 3 and 0 sub-events give 4 + 1 = 5.
    for (const CareerEvent& event : list) signature += static_cast<long long>(event.subEvents.size()) + 1;
    return signature > 0x7fffffff ? 0x7fffffff : static_cast<int>(signature);
}
