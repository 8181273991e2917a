// The track scene's side files: the names a track file gives its archive and
// scenes, and the engine-sound table's sets and speeds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/SectionedContainer.h"
#include "support/GameDataWriters.h"
#include "support/TestSupport.h"
#include "world/TrackFiles.h"
#include "zorvex/io/CMemoryReadFile.h"

namespace {

using testsupport::EngineSoundSetFile;

// The archive name takes only the last path part and always sits under Track/, while the scene
// names keep the folder the track file came in. A name without an extension, such as Desert, is
// used whole.
TEST(TrackFiles, NamesFollowTheTrackFile) {
    struct Case {
        const char* file;
        const char* archive;
        const char* extra;
        const char* collision;
        const char* skybox;
    };
    const Case cases[] = {
        {"Rio.track", "Track/Rio.zip", "RioExtra.bdae", "RioCol.bdae", "Rio_skybox.bdae"},
        {"Tracks/Rio_night.track", "Track/Rio_night.zip", "Tracks/Rio_nightExtra.bdae", "Tracks/Rio_nightCol.bdae",
         "Tracks/Rio_night_skybox.bdae"},
        {"Desert", "Track/Desert.zip", "DesertExtra.bdae", "DesertCol.bdae", "Desert_skybox.bdae"},
    };
    for (const Case& c : cases) {
        const world::TrackFileNames names = world::MakeTrackFileNames(c.file);
        EXPECT_EQ(names.archive, c.archive) << c.file;
        EXPECT_EQ(names.extraScene, c.extra) << c.file;
        EXPECT_EQ(names.collisionScene, c.collision) << c.file;
        EXPECT_EQ(names.skybox, c.skybox) << c.file;
    }
}

// Track-list names come from a data file: one that would lead a scene or
// the archive out of the resource tree gives no names at all.
TEST(TrackFiles, NamesLeavingTheResourceTreeGiveNone) {
    // The list covers both slash directions, a step out at the start, in the middle and at the
    // very end, absolute paths, a drive prefix and the empty name. All four names must come back
    // empty together, so a caller never gets a partly filled set.
    for (const char* file : {"../Rio.track", "Tracks/../../Rio.track", "Tracks/..", "..\\..\\Rio.track",
                             "Tracks\\..\\..\\Rio.track", "/etc/Rio.track", "\\Rio.track", "C:Rio.track", ""}) {
        const world::TrackFileNames names = world::MakeTrackFileNames(file);
        EXPECT_TRUE(names.archive.empty()) << file;
        EXPECT_TRUE(names.extraScene.empty()) << file;
        EXPECT_TRUE(names.collisionScene.empty()) << file;
        EXPECT_TRUE(names.skybox.empty()) << file;
    }
    // Dots inside names are no folder steps.
    const world::TrackFileNames dotted = world::MakeTrackFileNames("Tracks/..Rio...track");
    // Only the final .track is cut, which leaves "..Rio.." before the new ending is added. The
    // archive drops the Tracks folder, the extra scene keeps it.
    EXPECT_EQ(dotted.archive, "Track/..Rio...zip");
    EXPECT_EQ(dotted.extraScene, "Tracks/..Rio..Extra.bdae");
}

TEST(TrackFiles, SectionsStartAfterTheIndexAtTheirOffsets) {
    testsupport::ByteWriter file;
    file.u16(3);
    // Each index entry is six bytes, a four-byte offset and a two-byte field. Three of them after
    // the two-byte count end at 2 + 3 * 6 = 20, and offsets count from there, so section 2 starts
    // at 20 + 90 = 110.
    for (std::uint32_t offset : {0u, 40u, 90u}) file.u32(offset).u16(0);
    file.zeros(100);
    std::size_t start = 0;
    ASSERT_TRUE(sectioned::FindSection(file.data().data(), file.size(), 2, start));
    EXPECT_EQ(start, 110u);
}

// The base is added to the values the speeds are taken from, so a speed read from the wrong set
// shows up as a wrong thousand.
EngineSoundSetFile FiveAndOne(int base) {
    EngineSoundSetFile set;
    for (int k = 0; k < 5; ++k) set.first.push_back({10 + k, base + k, base + 100 + k, base + 200 + k});
    set.second.push_back({20, 1, 900 + base, 3});
    return set;
}

TEST(TrackFiles, EngineSoundSetGivesItsListsAndSpeeds) {
    const std::vector<std::uint8_t> bytes =
        testsupport::EngineSoundSetsBytes({FiveAndOne(0), FiveAndOne(1000), FiveAndOne(2000), FiveAndOne(3000)});
    // One even and one odd set, because the rev speed depends on the parity of the set number.
    for (int set : {2, 3}) {
        world::EngineSoundSetData data;
        ASSERT_TRUE(world::ReadEngineSoundSet(bytes.data(), bytes.size(), set, data)) << set;
        ASSERT_EQ(data.first.size(), 5u);
        ASSERT_EQ(data.second.size(), 1u);
        EXPECT_EQ(data.first[4].soundId, 14);
        EXPECT_EQ(data.second[0].soundId, 20);
        const world::EngineSpeeds speeds = world::GetEngineSpeeds(data, set);
        const int base = 1000 * set;
        // Idle is value b of the second list's record, top the fourth value of the first list's
        // last record. For set 2 that gives idle 2900, top 2204 and rev 2104; for set 3 rev equals
        // top, 3204.
        EXPECT_EQ(speeds.idle, 900 + base);
        EXPECT_EQ(speeds.top, base + 204);
        // Even sets rev to the last record's value B, odd ones to the top.
        EXPECT_EQ(speeds.rev, set % 2 == 0 ? base + 104 : base + 204);
    }
}

TEST(TrackFiles, EngineSoundSetReadsThroughAFile) {
    std::vector<std::uint8_t> bytes = testsupport::EngineSoundSetsBytes(testsupport::SampleEngineSoundSets());
    auto* file = new zorvex::io::CMemoryReadFile(bytes.data(), static_cast<std::int32_t>(bytes.size()),
                                                 "EngineSoundSets.bin", false);
    // The file is left in the middle on purpose: the read has to find the table from the file's
    // start, wherever the position stands.
    file->seek(7);
    world::EngineSoundSetData data;
    EXPECT_TRUE(world::ReadEngineSoundSet(file, 15, data));
    EXPECT_EQ(data.first.size(), 5u);
    // The reader leaves the caller's reference alone, so the test still releases the one it got
    // from new.
    file->drop();
    EXPECT_FALSE(world::ReadEngineSoundSet(nullptr, 0, data));
}

TEST(TrackFiles, ASetPastTheCountReadsItsEntryWhereTheTableWouldHoldIt) {
    // One set with no first-layer records: set 1's entry falls on the data
    // area's first four bytes, that set's first count 0, so set 1 is read
    // from offset 0, the same section.
    EngineSoundSetFile only;
    only.second.push_back({20, 1, 900, 3});
    // With one set the index ends at 2 + 6 = 8, which is also where entry 1 would begin. The
    // offset 0 found there counts from the data area at 8, which is set 0's own section.
    const std::vector<std::uint8_t> bytes = testsupport::EngineSoundSetsBytes({only});
    world::EngineSoundSetData data;
    ASSERT_TRUE(world::ReadEngineSoundSet(bytes.data(), bytes.size(), 1, data));
    EXPECT_TRUE(data.first.empty());
    ASSERT_EQ(data.second.size(), 1u);
    EXPECT_EQ(data.second[0].b, 900);
}

TEST(TrackFiles, DamagedEngineSoundTablesAreRefused) {
    const std::vector<std::uint8_t> good = testsupport::EngineSoundSetsBytes({FiveAndOne(0), FiveAndOne(0)});
    // Set 1 starts at 2 + 12 + 88: first count at 102, second count at 106.
    const std::size_t set1 = 2 + 12 + 8 + 6 * 16;
    struct Case {
        const char* what;
        int set;
        std::size_t patchAt;
        std::uint32_t value;
        std::size_t cut;
    };
    // A set holds its two four-byte counts side by side, then its records of 16 bytes. A first
    // count of 7 would need 112 bytes of records where set 1 has 96 left, and 2 + 6 is the offset
    // field of index entry 1.
    const Case cases[] = {
        {"negative count of sets", 0, 0, 0x8002, 0},
        {"negative first count", 1, set1, 0xffffffffu, 0},
        {"negative second count", 1, set1 + 4, 0x80000000u, 0},
        {"first count past the file", 1, set1, 7, 0},
        {"section offset past the file", 1, 2 + 6, 100000, 0},
        {"records cut short", 1, 0, 0, 10},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = good;
        // The cut case has neither a position nor a value, so its bytes stay intact until the
        // resize below.
        if (c.patchAt || c.value) {
            if (c.what == std::string("negative count of sets")) {
                // The count of sets is only two bytes wide. Writing four here would also damage
                // the offset of set 0 and blur which check refused the table.
                bytes[0] = static_cast<std::uint8_t>(c.value);
                bytes[1] = static_cast<std::uint8_t>(c.value >> 8);
            } else {
                for (int k = 0; k < 4; ++k) bytes[c.patchAt + k] = static_cast<std::uint8_t>(c.value >> (8 * k));
            }
        }
        bytes.resize(bytes.size() - c.cut);
        world::EngineSoundSetData data;
        // Stale records go in first, so the empty lists below prove that a refused read clears its
        // output and does not merely leave it untouched.
        data.first.resize(3);
        EXPECT_FALSE(world::ReadEngineSoundSet(bytes.data(), bytes.size(), c.set, data)) << c.what;
        EXPECT_TRUE(data.first.empty() && data.second.empty()) << c.what;
        // A refused read leaves both lists empty, so the speeds must cope with having no last
        // record to look at and come out as zero.
        const world::EngineSpeeds speeds = world::GetEngineSpeeds(data, c.set);
        EXPECT_EQ(speeds.idle + speeds.top + speeds.rev, 0) << c.what;
    }
}

} // namespace
