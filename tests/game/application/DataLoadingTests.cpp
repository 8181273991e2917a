// The game's resources: folder and zip archives mounted at construction, and
// the shared data loaded from the sample data set.
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "data/TrackList.h"
#include "platform/Platform.h"
#include "support/GameDataWriters.h"
#include "support/ZipWriter.h"
#include "zorvex/IDevice.h"

using namespace apptest;

namespace {

class DataLoadingTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        resources = dir.path() + "/res/";
        platform::SetResourceDir(resources);
    }
    void TearDown() override {
        AppFixture::TearDown();
        platform::SetResourceDir("");
    }
    zorvex::io::IFileSystem& fs() { return *game().GetDevice()->getFileSystem(); }

    std::string resources;
};

} // namespace

TEST_F(DataLoadingTest, MountsTheResourceFoldersAndArchives) {
    ASSERT_TRUE(testsupport::WriteFile(resources + "Audio/Sub/music.txt", std::string("m")));
    ASSERT_TRUE(testsupport::WriteFile(resources + "Scene/scene.txt", std::string("s")));
    ASSERT_TRUE(testsupport::ZipWriter().addStored("Fonts/FONT.TXT", std::string("f")).writeTo(resources + "Fonts.zip"));
    ASSERT_TRUE(testsupport::ZipWriter().addStored("tex.txt", std::string("t")).writeTo(resources + "carTextures.zip"));
    CreateApp();
    EXPECT_TRUE(fs().existFile("scene.txt"));
    EXPECT_TRUE(fs().existFile("font.txt")) << "zip lookups fold case and ignore folders";
    EXPECT_TRUE(fs().existFile("tex.txt")) << "texture archives are mounted by the data loading";
    EXPECT_FALSE(fs().existFile("missing.txt"));
}

TEST_F(DataLoadingTest, LoadsCareerTracksAndRaceValuesFromTheSampleData) {
    std::string error;
    ASSERT_TRUE(testsupport::WriteGameDataSample(resources, error)) << error;
    CreateApp();
    EXPECT_EQ(game().GetCareer().size(), 10u);
    TrackList* tracks = game().GetTrackList();
    ASSERT_NE(tracks, nullptr);
    const int row = 0;
    ASSERT_GT(tracks->GetValue(row, 0), 0) << "the track list was read";
    game().SetSelectedTrack(row);
    game().SetRaceType(2);
    EXPECT_EQ(game().GetLapCount(), tracks->GetValue(row, 14));
    EXPECT_EQ(game().GetRaceParameters().goalA, tracks->GetValue(row, 15));
    EXPECT_EQ(game().GetRaceParameters().goalC, tracks->GetValue(row, 17));
    game().SetRaceType(0);
    EXPECT_EQ(game().GetLapCount(), tracks->GetValue(row, 3));
    game().SetRaceType(4);
    EXPECT_EQ(game().GetRaceParameters().timeValue, tracks->GetValue(row, 22));
    game().SetRaceType(1);
    EXPECT_EQ(game().GetRaceParameters().valueE, tracks->GetValue(row, 27));

    // A career event selects its track by id.
    RaceRecord event = game().GetCareer()[0].record;
    game().StartCareerEvent(event);
    EXPECT_EQ(game().GetSelectedTrack(), tracks->FindTrack(event.trackId));
    SetLocalRaceFlag(false);
}
