// The game's resources: folder and zip archives mounted at construction, and
// the shared data loaded from the sample data set.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "AppTestSupport.h"
#include "data/TrackList.h"
#include "platform/Platform.h"
#include "qan/QanEngineInternal.h"
#include "qan/QanManualDriver.h"
#include "sound/SoundManager.h"
#include "support/GameDataWriters.h"
#include "support/SoundPackWriter.h"
#include "support/ZipWriter.h"
#include "zorvex/IDevice.h"

using namespace apptest;

namespace {

// Writes resource files into a temporary folder, creates the application on it and checks what the
// game can then find, read and play. The order matters: the fixture sets the resource folder, the
// test writes its files, and only then is the application created, because mounting and loading
// happen during creation. A file written later would miss the loading step.
class DataLoadingTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        resources = dir.path() + "/res/";
        platform::SetResourceDir(resources);
    }
    // The base class tears down first, while the resource folder is still set. The folder setting
    // is global, so it is cleared afterwards.
    void TearDown() override {
        AppFixture::TearDown();
        platform::SetResourceDir("");
    }
    // Works only after CreateApp, since the file system belongs to the game's device.
    zorvex::io::IFileSystem& fs() { return *game().GetDevice()->getFileSystem(); }

    std::string resources;
};

} // namespace

// Files are found by bare name, whichever folder or archive holds them: "scene.txt" lies in Scene,
// and "font.txt" matches "Fonts/FONT.TXT" inside a zip.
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
    // Guards the comparisons below: with an unread list, both sides could be equal and still prove
    // nothing.
    ASSERT_GT(tracks->GetValue(row, 0), 0) << "the track list was read";
    // The track is chosen before the race type, because setting the type copies that track's
    // values into the race. Each type reads its own columns: laps come from column 14 for type 2
    // but from column 3 for type 0.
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
    // The flag is global and would otherwise carry over into the next test.
    SetLocalRaceFlag(false);
}

// Sound file names come from "sounds.xml": the engine's file hook opens only
// names inside the resource tree, not absolute ones or ones climbing out.
TEST_F(DataLoadingTest, SoundFilesOpenOnlyInsideTheResourceTree) {
    ASSERT_TRUE(testsupport::WriteFile(resources + "Audio/tone.wav", std::string("RIFF")));
    // This file really exists, so a null result below means the name was refused and not that
    // nothing was there.
    ASSERT_TRUE(testsupport::WriteFile(dir.path() + "/outside.wav", std::string("RIFF")));
    CreateApp();
    void* inside = SoundFileOpen("tone.wav", 0);
    EXPECT_NE(inside, nullptr);
    SoundFileClose(inside);
    // The second name points at the very file that opened above, yet it is refused because it is
    // absolute. The others climb out of the tree, one of them after first entering Audio.
    for (const std::string& name : {dir.path() + "/outside.wav", resources + "Audio/tone.wav", std::string("../outside.wav"),
                                    std::string("../../outside.wav"), std::string("Audio/../../outside.wav")}) {
        void* file = SoundFileOpen(name.c_str(), 0);
        EXPECT_EQ(file, nullptr) << name;
        // Receives null whenever the check above holds, so closing has to accept null.
        SoundFileClose(file);
    }
}

TEST_F(DataLoadingTest, SampleMusicPlaysFromTheAudioFolder) {
    ASSERT_TRUE(testsupport::WriteFile(resources + "Audio/sounds.xml", testsupport::GameSoundPack()));
    for (const auto& [name, bytes] : testsupport::GameSoundFiles())
        ASSERT_TRUE(testsupport::WriteFile(resources + "Audio/" + name, bytes));
    // Installs a driver that the test pulls samples from by hand. It must be in place before
    // CreateApp starts the sound engine, and the destructor restores the default even when an
    // assertion ends the test early.
    struct ManualOutput {
        ManualOutput() {
            QanEngineInternal::SetDriverFactory([]() -> QanDriver* { return new QanManualDriver(); });
        }
        ~ManualOutput() { QanEngineInternal::SetDriverFactory(nullptr); }
    } output;
    CreateApp();
    SoundManager* sound = game().GetSoundManager();
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->GetSoundIdByName("sound575"), testsupport::kGameMusicUid) << "sounds.xml was loaded";
    sound->PlayMusic(testsupport::kGameMusicUid, 0.1f);
    sound->SetMusicPlaying(true, 0.1f);
    // The cast is valid because the factory above creates this driver type.
    auto* driver = static_cast<QanManualDriver*>(QanEngineInternal::InstanceCell()->load()->GetDriver());
    int loudest = 0;
    // Waits for at most 200 blocks of 10 ms, about two seconds, and stops at the first block that
    // is not silent.
    for (int block = 0; block < 200 && loudest == 0; ++block) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<std::int16_t> out(1024, 0);
        // Asks for 512 frames of two samples each, which fills the 1024 values.
        driver->FillBuffer(out.data(), 512);
        for (std::int16_t v : out) loudest = std::max(loudest, std::abs(static_cast<int>(v)));
    }
    EXPECT_GT(loudest, 0) << "the music's samples reach the driver";
}
