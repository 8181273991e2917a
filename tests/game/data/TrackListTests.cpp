/*
 * Checks how the track list is loaded from one zip per track, sorted by id and queried for values,
 * names, sections and sounds. WriteTracks puts the archives into a temporary resource folder, Load
 * reads them and unmounts them again, and so opening a section later needs the archive mounted
 * anew or a loose file. Tracks that are missing or cut short keep their row, with zeros for what
 * was not read. Names come from a process-wide text seam, which a test must reset after use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "data/TextSeam.h"
#include "data/TrackList.h"
#include "DataTestSupport.h"
#include "support/GameDataWriters.h"
#include "support/TestSupport.h"
#include "support/ZipWriter.h"
#include "zorvex/io/IReadFile.h"

namespace {

// Writes Track/<base>.zip for every track with the given ids (table order).
void WriteTracks(const datatest::ResourceFolder& res, const std::array<int, 10>& ids,
                 const std::vector<std::size_t>& skip = {}) {
    const auto& names = testsupport::TrackFileNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (std::find(skip.begin(), skip.end(), i) != skip.end()) continue;
        std::array<std::int32_t, 30> values{};
        values[0] = ids[i];
        // Makes each value tell its track and column: value 29 of id 8 is 8 * 100 + 29 = 829.
        for (int v = 1; v < 30; ++v) values[static_cast<std::size_t>(v)] = ids[i] * 100 + v;
        const std::string stem = names[i].substr(0, names[i].rfind('.'));
        ASSERT_TRUE(testsupport::WriteFile(res.file("Track/" + stem + ".zip"),
                                           testsupport::TrackArchiveBytes(names[i], values)));
    }
}

// Stands in for the game's texts and knows a single id, so the same object serves both the found
// and the missing case.
class Names : public TextSeam {
public:
    const char* GetString(int id) const override { return id == 0x6000B + 3 ? "Favelas" : nullptr; }
};

TEST(TrackList, LoadsTheTenArchivesAndSortsById) {
    datatest::ResourceFolder res;
    // Sorted, the rows become 1, 2, 3, 3, 5, 6, 7, 8, 9, 10. Id 4 is left out so that a failed
    // search can be tested.
    WriteTracks(res, {5, 3, 9, 3, 1, 10, 8, 2, 7, 6});
    TrackList tracks;
    tracks.Load(res.fs());
    EXPECT_EQ(tracks.GetTrackCount(), 10);
    for (int row = 1; row < 10; ++row) EXPECT_LE(tracks.GetValue(row - 1, 0), tracks.GetValue(row, 0));
    // Id 3 appears twice; table order is kept.
    EXPECT_STREQ(tracks.GetFileName(2).c_str(), "Desert.track");
    EXPECT_STREQ(tracks.GetFileName(3).c_str(), "Favelas.track");
    // With two rows of id 3 the search returns the first, row 2.
    EXPECT_EQ(tracks.FindTrack(3), 2);
    EXPECT_EQ(tracks.FindTrack(4), -1);
    EXPECT_EQ(tracks.GetValue(tracks.FindTrack(8), 29), 829);
    EXPECT_EQ(tracks.GetValue(0, 30), 0);
    EXPECT_EQ(tracks.GetValue(-1, 0), 0);
    EXPECT_STREQ(tracks.GetBaseName(tracks.FindTrack(6)).c_str(), "Rio_night");
    // Every archive was removed again after reading.
    EXPECT_EQ(res.fs()->getZipArchiveCount(), 0u);

    // Sections are reachable once the track's archive is mounted again.
    const int row = tracks.FindTrack(10);
    // Load has removed its archives, so the section cannot be opened until the next line mounts
    // this track's zip.
    EXPECT_EQ(tracks.OpenTrackSection(row, 0), nullptr);
    ASSERT_TRUE(res.fs()->addZipFileArchive(TrackList::ArchivePathOf(tracks.GetFileName(row).c_str()).c_str()));
    zorvex::io::IReadFile* file = tracks.OpenTrackSection(row, 0);
    ASSERT_NE(file, nullptr);
    // Room for the count byte and one 4-byte value. As the low byte comes first, head[1] alone is
    // enough to compare a small id.
    std::uint8_t head[5] = {};
    EXPECT_EQ(file->read(head, 5), 5);
    EXPECT_EQ(head[1], 10);  // after the count byte: value 0, the id
    file->drop();
    EXPECT_EQ(tracks.OpenTrackSection(row, 1), nullptr);
    EXPECT_EQ(tracks.OpenTrackSection(row, -1), nullptr);

    // A loose .track file of the resource folder is found from any working
    // directory: the open starts from the resource folder.
    std::array<std::int32_t, 30> loose{};
    // 42 differs from the id 2 that Rio has in its archive, so the source of the bytes can be
    // recognised.
    loose[0] = 42;
    ASSERT_TRUE(testsupport::WriteFile(res.file("Rio.track"), testsupport::TrackFileBytes(loose)));
    // From here a lookup relative to the working directory would miss the file, so success depends
    // on starting at the resource folder.
    ASSERT_TRUE(res.fs()->changeWorkingDirectoryTo("/"));
    file = tracks.OpenTrackSection(tracks.FindTrack(2), 0);  // Rio
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->read(head, 5), 5);
    EXPECT_EQ(head[1], 42);
    file->drop();
}

TEST(TrackList, MissingOrShortTracksKeepZeros) {
    datatest::ResourceFolder res;
    WriteTracks(res, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {4, 5});
    // Multi_Level1 holds a .track file whose values section ends one byte
    // early: the values it holds are read, the cut value keeps its low bytes.
    testsupport::ZipWriter zip;
    std::array<std::int32_t, 30> values{};
    values[0] = 6;
    values[28] = 1234;
    // The four bytes all differ, so the result shows which one was lost. The file ends with the
    // top byte 01, and cutting it leaves 0x00020304.
    values[29] = 0x01020304;
    std::vector<std::uint8_t> shortTrack = testsupport::TrackFileBytes(values);
    shortTrack.resize(shortTrack.size() - 1);
    zip.addStored("Multi_Level1.track", shortTrack);
    ASSERT_TRUE(zip.writeTo(res.file("Track/Multi_Level1.zip")));
    // Multi_Level2 holds nothing after its index.
    testsupport::ZipWriter empty;
    // Two zero bytes form an index with no entries, so the file opens but has no values section.
    empty.addStored("Multi_Level2.track", std::vector<std::uint8_t>{0, 0});
    ASSERT_TRUE(empty.writeTo(res.file("Track/Multi_Level2.zip")));

    TrackList tracks;
    tracks.Load(res.fs());
    // Both unread tracks keep id 0 and therefore sort before id 1, in table order.
    EXPECT_EQ(tracks.GetValue(0, 0), 0);
    EXPECT_EQ(tracks.GetValue(1, 0), 0);
    EXPECT_STREQ(tracks.GetFileName(0).c_str(), "HongKong.track");
    EXPECT_STREQ(tracks.GetFileName(1).c_str(), "Multi_Level2.track");
    EXPECT_EQ(tracks.FindTrack(5), -1);
    const int cut = tracks.FindTrack(6);
    ASSERT_GE(cut, 0);
    EXPECT_STREQ(tracks.GetFileName(cut).c_str(), "Multi_Level1.track");
    EXPECT_EQ(tracks.GetValue(cut, 28), 1234);
    EXPECT_EQ(tracks.GetValue(cut, 29), 0x00020304);
    // The ids are now 0, 0, 1, 2, 3, 4, 6, 8, 9, 10, which puts id 8 in row 7.
    EXPECT_EQ(tracks.FindTrack(8), 7);
}

TEST(TrackList, NamesAndTextIds) {
    datatest::ResourceFolder res;
    WriteTracks(res, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    TrackList tracks;
    EXPECT_EQ(tracks.FindTrack(1), -1);  // before Load
    EXPECT_STREQ(tracks.GetTrackName(0), "");
    tracks.Load(res.fs());
    // Row 2 holds the track with id 3, and its text id is 0x6000B + 3, the one text that Names
    // knows.
    EXPECT_EQ(tracks.GetNameTextId(2), 0x6000B + 3);
    EXPECT_EQ(tracks.GetNameTextId(-1), -1);
    EXPECT_EQ(tracks.GetNameTextId(10), -1);
    Names names;
    SetTextSeam(&names);
    EXPECT_STREQ(tracks.GetTrackName(2), "Favelas");
    // The seam returns null for this id, and the list turns that into an empty string, so callers
    // never receive null here.
    EXPECT_STREQ(tracks.GetTrackName(3), "");  // no text
    EXPECT_STREQ(tracks.GetTrackName(-1), "");
    // The seam is a global pointer to a local object, so it has to be cleared before names goes
    // out of scope.
    SetTextSeam(nullptr);
}

TEST(TrackList, BaseNameRule) {
    struct Case {
        const char* name;
        const char* base;
        const char* archive;
    };
    const Case cases[] = {
        {"Rio_night.track", "Rio_night", "Track/Rio_night.zip"},
        {"Track/Desert.track", "Desert", "Track/Desert.zip"},
        {"a/b/c.d.track", "c.d", "Track/c.d.zip"},
        {"noext", "", "Track/.zip"},
        {"dir.x/file", "dir", "Track/dir.zip"},
        {".track", "", "Track/.zip"},
        {"", "", "Track/.zip"},
    };
    // The name is cut at its last dot, then everything up to the last slash before that dot is
    // removed. For "dir.x/file" the dot lies in the folder part, which leaves "dir"; without a dot
    // the base is empty.
    for (const Case& c : cases) {
        EXPECT_STREQ(TrackList::BaseNameOf(c.name).c_str(), c.base) << c.name;
        EXPECT_STREQ(TrackList::ArchivePathOf(c.name).c_str(), c.archive) << c.name;
    }
    EXPECT_STREQ(TrackList::BaseNameOf(nullptr).c_str(), "");
}

TEST(TrackList, MusicAndAmbientSounds) {
    // Indexed by track id. Ids 9 and 10 share the sound of id 2, while 0 and 11 lie outside 1 to
    // 10 and get the same sound as id 1.
    const int music[] = {580, 581, 585, 583, 586, 584, 582, 579, 580, 585, 585, 580};
    const int ambient[] = {1, 1, 7, 16, 12, 9, 4, 15, 13, 7, 7, 1};
    for (int id = 0; id <= 11; ++id) {
        EXPECT_EQ(TrackList::GetMusicSoundId(id), music[id]) << id;
        EXPECT_EQ(TrackList::GetAmbientSoundId(id), ambient[id]) << id;
    }
    EXPECT_EQ(TrackList::GetMusicSoundId(9), TrackList::GetMusicSoundId(2));
    EXPECT_EQ(TrackList::GetMusicSoundId(-5), 580);
}

TEST(TrackList, ProcessWideInstance) {
    TrackList* list = TrackList::GetInstance();
    EXPECT_EQ(TrackList::GetInstance(), list);
    // Called with true, Instance returns null and not the list, so its result cannot be used like
    // that of GetInstance.
    EXPECT_EQ(TrackList::Instance(true), nullptr);
}

} // namespace
