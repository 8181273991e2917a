/*
 * Checks how career bytes become a CareerList and how the list's signature is counted. The tests
 * build bytes with the testsupport writers, alter or shorten them where needed and hand them to
 * CareerData through Parse; the last test goes through a zip and the file system instead. Two
 * kinds of bad input are kept apart: a count that the file size rules out gives -1 and an empty
 * list, while a file that merely ends early gives 0 and keeps what could be read.
 */
#include <gtest/gtest.h>

#include <vector>

#include "data/CareerData.h"
#include "DataTestSupport.h"
#include "support/GameDataWriters.h"
#include "support/TestSupport.h"
#include "support/ZipWriter.h"

using Bytes = std::vector<std::uint8_t>;

namespace {

int Parse(CareerList& list, const Bytes& bytes) { return CareerData::ParseBytes(list, bytes.data(), bytes.size()); }

TEST(CareerData, ReadsEventAndSubEventFieldsInTheirOrders) {
    // Every field gets its own value, so a swapped pair shows.
    testsupport::CareerEventFile event;
    event.eventValues = {101, 102, 103, 104, 105, 106};
    event.race = {11, 4, 1, 21, 22, 23, 24, 700, 31, 32, 33};
    testsupport::CareerRaceFields sub{41, 6, 0, 51, 52, 53, 54, 800, 61, 62, 63};
    event.subEvents = {sub, sub};
    // The two sub-events differ only here, so reading the first one twice would show up as 41 in
    // place of 42.
    event.subEvents[1].trackId = 42;
    testsupport::CareerEventFile empty;
    empty.race.trackId = 9;

    CareerList list;
    ASSERT_EQ(Parse(list, testsupport::CareerFileBytes({event, empty})), 0);
    ASSERT_EQ(list.size(), 2u);
    const CareerEvent& e = list[0];
    for (int i = 0; i < 6; ++i) EXPECT_EQ(e.eventValues[i], 101 + i) << i;
    const RaceRecord& r = e.record;
    EXPECT_EQ(r.trackId, 11);
    EXPECT_EQ(r.raceType, 4);
    EXPECT_EQ(r.localFlag, 1);
    EXPECT_EQ(r.raceParam1, 21);
    EXPECT_EQ(r.raceParam2, 22);
    EXPECT_EQ(r.raceParam3, 23);
    EXPECT_EQ(r.raceParam4, 24);
    EXPECT_EQ(r.typeParam, 700);
    EXPECT_EQ(r.value1, 31);
    EXPECT_EQ(r.value2, 32);
    EXPECT_EQ(r.value3, 33);
    // The OR is 0 only if all three spares are 0. The writer is given no value for them, so they
    // must keep their cleared state.
    EXPECT_EQ(r.spare1 | r.spare2 | r.spare3, 0);
    ASSERT_EQ(e.subEvents.size(), 2u);
    const RaceRecord& s = e.subEvents[0];
    EXPECT_EQ(s.trackId, 41);
    EXPECT_EQ(s.raceType, 6);
    EXPECT_EQ(s.localFlag, 0);
    EXPECT_EQ(s.raceParam1, 51);
    EXPECT_EQ(s.raceParam4, 54);
    EXPECT_EQ(s.typeParam, 800);
    EXPECT_EQ(s.value1, 61);
    EXPECT_EQ(s.value2, 62);
    EXPECT_EQ(s.value3, 63);
    EXPECT_EQ(e.subEvents[1].trackId, 42);
    // An event without sub-events takes 72 bytes and still counts one item.
    EXPECT_TRUE(list[1].subEvents.empty());
    EXPECT_EQ(list[1].record.trackId, 9);
    // The first event counts itself and its two sub-events, 1 + 2 = 3, and the bare event adds 1,
    // so the signature is 4.
    EXPECT_EQ(GetCareerSignature(list), 3 + 1);
}

TEST(CareerData, ShippedShapeHasSignatureFiftyAndAnEmptyCareerZero) {
    CareerList list;
    ASSERT_EQ(Parse(list, testsupport::CareerFileBytes(testsupport::SampleCareer())), 0);
    EXPECT_EQ(list.size(), 10u);
    EXPECT_EQ(GetCareerSignature(list), 50);

    // The list still holds the ten events of the parse above, so this also shows that a new parse
    // replaces the old content.
    ASSERT_EQ(Parse(list, testsupport::CareerFileBytes({})), 0);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(GetCareerSignature(list), 0);
}

TEST(CareerData, CountsAreBoundedByTheFileSize) {
    const Bytes good = testsupport::CareerFileBytes(testsupport::SampleCareer());
    // Returns a copy of the good file with four bytes overwritten, low byte first; -1 becomes ff
    // ff ff ff. The offset is not checked, so it must leave four bytes before the end.
    auto withInt = [&](std::size_t offset, std::int32_t value) {
        Bytes b = good;
        for (int k = 0; k < 4; ++k) b[offset + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(value >> (8 * k));
        return b;
    };
    // The event count fills bytes 0 to 3, and the first event opens with its sub-event count.
    const std::size_t firstSubCount = 4;
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Counts that no file of this size can hold.
    const Case cases[] = {
        {"negative event count", withInt(0, -1)},
        {"event count above the bytes left", withInt(0, static_cast<std::int32_t>(good.size()))},
        {"huge event count", withInt(0, 0x7fffffff)},
        {"negative sub-event count", withInt(firstSubCount, -3)},
        {"sub-event count above the bytes left", withInt(firstSubCount, static_cast<std::int32_t>(good.size()))},
        {"huge sub-event count", withInt(firstSubCount, 0x40000000)},
    };
    for (const Case& c : cases) {
        // Starts with three events, so the emptiness check below proves that a refused file also
        // clears the list.
        CareerList list(3);
        EXPECT_EQ(Parse(list, c.bytes), -1) << c.what;
        EXPECT_TRUE(list.empty()) << c.what;
    }
    // Bytes after the last event are ignored.
    Bytes longer = good;
    longer.resize(good.size() + 10, 0xEE);
    CareerList list;
    EXPECT_EQ(Parse(list, longer), 0);
    EXPECT_EQ(list.size(), 10u);
}

TEST(CareerData, AShortFileIsReadAsFarAsItGoes) {
    auto sample = testsupport::SampleCareer();
    // These markers are not 0, so a field that was read can be told from one left at its default.
    sample[0].subEvents[3].value3 = 55;
    sample[9].subEvents[3].value3 = 77;
    // Guards the cut test below: if this were 0, the check for a cut-off raceType of 0 would pass
    // even when the field was read.
    ASSERT_NE(sample[1].race.raceType, 0);
    const Bytes good = testsupport::CareerFileBytes(sample);
    CareerList list;
    ASSERT_EQ(Parse(list, good), 0);
    ASSERT_EQ(list[9].subEvents[3].value3, 77);

    // The last sub-event's last field (value 3) is cut off: it stays 0, all
    // else is read and the career keeps its shape.
    ASSERT_EQ(Parse(list, Bytes(good.begin(), good.end() - 1)), 0);
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(GetCareerSignature(list), 50);
    const RaceRecord& last = list[9].subEvents[3];
    // The low byte of 77 is still in the shortened file, yet the field is 0 and not 77: a field
    // that is not whole is dropped, and the 77 of the previous parse does not linger.
    EXPECT_EQ(last.value3, 0);
    EXPECT_EQ(last.trackId, sample[9].subEvents[3].trackId);
    EXPECT_EQ(last.value1, sample[9].subEvents[3].value1);

    // Cut inside event 1's fields: event 0 whole, event 1 with its sub-event
    // count and the fields before the cut, the later events empty.
    const std::size_t event1 = 4 + CareerData::kMinEventBytes + 4 * CareerData::kSubEventBytes;
    // Keeps 32 bytes of event 1: its 4-byte sub-event count and seven 4-byte fields, which are the
    // six event values and the track id.
    ASSERT_EQ(Parse(list, Bytes(good.begin(), good.begin() + static_cast<long>(event1 + 4 + 7 * 4))), 0);
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list[0].subEvents.size(), 4u);
    EXPECT_EQ(list[0].subEvents[3].value3, sample[0].subEvents[3].value3);
    EXPECT_EQ(list[1].subEvents.size(), 4u);
    EXPECT_EQ(list[1].record.trackId, sample[1].race.trackId);  // the 7th field
    EXPECT_EQ(list[1].record.raceType, 0);                      // the 8th, cut off
    EXPECT_EQ(list[1].subEvents[0].trackId, 0);
    // The event count was read before the cut, so the list keeps ten entries and those never
    // reached stay at their defaults.
    for (std::size_t e = 2; e < list.size(); ++e) {
        EXPECT_TRUE(list[e].subEvents.empty()) << e;
        EXPECT_EQ(list[e].record.trackId, 0) << e;
    }

    // Too short for the event count: an empty career.
    list.resize(2);
    // Three bytes cannot hold the 4-byte count. This is treated as a short file, so the result is
    // 0 and not -1, but the two old events must still go.
    EXPECT_EQ(Parse(list, Bytes{1, 0, 0}), 0);
    EXPECT_TRUE(list.empty());
}

TEST(CareerData, LoadsCareerBinThroughTheFileSystem) {
    datatest::ResourceFolder res;
    CareerList list;
    EXPECT_EQ(CareerData::Load(*res.fs(), list), -1);  // nothing mounted, nothing on disk
    EXPECT_TRUE(list.empty());

    testsupport::ZipWriter zip;
    zip.addDeflated("Career/Career.bin", testsupport::CareerFileBytes(testsupport::SampleCareer()));
    ASSERT_TRUE(zip.writeTo(res.file("Career.zip")));
    ASSERT_TRUE(res.mount("Career.zip"));
    EXPECT_EQ(CareerData::Load(*res.fs(), list), 0);
    EXPECT_EQ(GetCareerSignature(list), 50);
    // The signature depends only on the shape, so one field is compared as well to prove that the
    // content came through the zip.
    EXPECT_EQ(list[3].record.trackId, testsupport::SampleCareer()[3].race.trackId);
}

} // namespace
