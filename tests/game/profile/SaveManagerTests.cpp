#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "data/CareerData.h"
#include "profile/FileHelper.h"
#include "profile/ProgressionUnlocks.h"
#include "profile/SaveManager.h"
#include "profile/Settings.h"
#include "ProfileTestSupport.h"
#include "support/GameDataWriters.h"
#include "support/TestSupport.h"

using Bytes = std::vector<std::uint8_t>;
using testsupport::ProfileFile;
using testsupport::ProfileFileBytes;

namespace {

CareerList ShippedCareer() {
    const Bytes bytes = testsupport::CareerFileBytes(testsupport::SampleCareer());
    CareerList list;
    CareerData::ParseBytes(list, bytes.data(), bytes.size());
    return list;
}

class Saves : public ::testing::Test {
protected:
    Saves() : career(ShippedCareer()) {
        context.settings = &settings;
        context.career = &career;
    }

    // The file a fresh record gives with the test's shell (1280x720, windowed)
    // and no track list.
    ProfileFile FreshFile() const {
        ProfileFile f;
        f.trackUnlocked = {};
        f.fullScreen = 0.0f;
        f.windowWidth = f.trailerWidth = 1280;
        f.windowHeight = f.trailerHeight = 720;
        f.trailerFullScreen = 0;
        return f;
    }
    Bytes OnDisk() const { return testsupport::ReadFile(services.savePath()); }
    void Store(const ProfileFile& f) { ASSERT_TRUE(testsupport::WriteFile(services.savePath(), ProfileFileBytes(f))); }

    profiletest::Services services;
    Settings settings;
    CareerList career;
    ProfileContext context;
};

TEST_F(Saves, FirstStartWritesTheExactDefaultFile) {
    SaveManager saves(context);
    EXPECT_EQ(saves.GetCurrentSlot(), -1);
    saves.Load(0);
    EXPECT_EQ(saves.GetCurrentSlot(), 0);
    EXPECT_TRUE(saves.IsSlotLoaded(0));
    const Bytes disk = OnDisk();
    ASSERT_EQ(disk.size(), 802u);
    EXPECT_EQ(disk, ProfileFileBytes(FreshFile()));
    // Nothing was applied to the running game.
    EXPECT_TRUE(services.sound.calls.empty());
    EXPECT_TRUE(services.app.fonts.empty());
    // No temporary file is left behind.
    EXPECT_FALSE(std::filesystem::exists(services.savePath() + ".tmp"));
}

TEST_F(Saves, OlderVersionKeepsTheHeaderAndResetsProgress) {
    ProfileFile old;
    old.version = 17;
    old.playerName = "Racer X";
    old.language = 3;
    old.speedUnit = 1;
    old.cash = 5000;
    old.medals[4] = 1;
    old.keyBindings[0] = 87;
    old.achievements[2] = 1;
    Store(old);

    SaveManager saves(context);
    saves.Load(0);
    ProfileFile expected = FreshFile();
    expected.playerName = "Racer X";
    expected.language = 3;
    expected.speedUnit = 1;
    EXPECT_EQ(OnDisk(), ProfileFileBytes(expected));
    EXPECT_TRUE(services.sound.calls.empty());
    EXPECT_EQ(saves.GetProfile().cash, 0);
}

TEST_F(Saves, MatchingFileIsReadAppliedAndWrittenBackUnchanged) {
    ProfileFile f;
    f.playerName = "Kim";
    f.language = 3;
    f.masterVolume = 0.25f;
    f.volumeMask2 = 0.5f;
    f.volumeMask20008 = 0.125f;
    f.volumeMask5FFF4 = 0.75f;
    f.spareVolume = 0.3f;
    f.settingsSlot0 = 2;
    f.settingsSlot1 = 1;
    f.settingsSlot3 = 20.5f;
    f.oneTimeFlags = {1, 0, 1, 0, 0, 1};
    f.questionFlag = 1;
    f.careerPoints = 1700;
    f.cash = 123456;
    f.selectedCar = 3;
    f.medals[1] = 1;
    f.availability[5] = 1;
    f.bonusCounts[4] = 0;
    f.activeBonus = 9;
    f.trackUnlocked = {1, 1, 1};
    f.carOwned[3] = 1;
    f.totalEarned = 200000;
    f.raceStats[19 - 4] = 7;
    f.bestTimes[7] = 65432;
    f.carUpgrades[3][0] = 1;
    f.achievements[23] = 1;
    f.frontEndFlag = 1;
    f.achievementShown[23] = 1;
    f.achievementSound[23] = 1;
    f.keyBindings[12] = 90;
    f.gamepadBindings[13] = 9;
    f.fullScreen = 0.0f;
    f.windowWidth = f.trailerWidth = 1280;
    f.windowHeight = f.trailerHeight = 720;
    f.trailerFullScreen = 0;
    Store(f);
    services.menu.exists = true;
    services.menu.stateFlag = true;

    SaveManager saves(context);
    saves.Load(0);
    const PlayerProfile& p = saves.GetProfile();
    EXPECT_STREQ(p.GetPlayerName(), "Kim");
    EXPECT_EQ(p.cash, 123456);
    EXPECT_EQ(p.GetActiveBonus(), 9);
    EXPECT_EQ(p.bestTimes[7], 65432u);
    EXPECT_EQ(p.GetGamepadBinding(13), 9);

    // Volumes go to the sound manager, group by group.
    EXPECT_FLOAT_EQ(services.sound.GetMasterVolume(), 0.25f);
    EXPECT_EQ(services.sound.calls, (std::vector<std::string>{"group 2", "base 2", "group 131080", "base 131080",
                                                              "group 393204", "base 393204"}));
    EXPECT_FLOAT_EQ(services.sound.GroupVolume(0x20008), 0.125f);
    EXPECT_FLOAT_EQ(services.sound.GroupVolume(0x5FFF4), 0.75f);
    EXPECT_DOUBLE_EQ(settings.GetDouble(3), 20.5);
    EXPECT_EQ(settings.GetInt(0), 2);
    EXPECT_EQ(settings.GetInt(1), 1);
    // The language changed: texts reloaded, menu sprites swapped, fonts loaded.
    EXPECT_EQ(services.text.GetLanguage(), 3);
    EXPECT_EQ(services.text.reloads, 1);
    EXPECT_EQ(services.menu.calls, (std::vector<std::string>{"sprites", "busy"}));
    EXPECT_EQ(services.app.fonts, std::vector<bool>{true});

    // Reading a loaded slot again touches nothing.
    saves.GetProfile().cash = 1;
    EXPECT_TRUE(saves.ReadSlot(0));
    EXPECT_EQ(saves.GetProfile().cash, 1);
    saves.GetProfile().cash = 123456;

    // With the same live state, saving writes the same bytes.
    EXPECT_FALSE(saves.Save());
    EXPECT_EQ(OnDisk(), ProfileFileBytes(f));
}

TEST_F(Saves, SameLanguageIsNotReloaded) {
    ProfileFile f;
    f.language = 1;
    Store(f);
    SaveManager saves(context);
    saves.Load(0);
    EXPECT_EQ(services.text.reloads, 0);
    EXPECT_TRUE(services.app.fonts.empty());
}

// A loaded profile whose language differs from the running one switches the
// texts; the menu manager, when there is one, swaps its sprites and is kept
// busy, and the fonts are loaded with its state flag (false without menus).
TEST_F(Saves, LoadedLanguageReachesTextsMenusAndFonts) {
    struct Case {
        const char* what;
        std::int32_t stored;
        bool menus;
        bool stateFlag;
        int language;  // the text manager's afterwards
        int reloads;
        std::vector<std::string> menuCalls;
        std::vector<bool> fonts;
    };
    const Case cases[] = {
        {"no menu manager", 4, false, true, 4, 1, {}, {false}},
        {"menus in their other state", 5, true, false, 5, 1, {"sprites", "busy"}, {false}},
        {"menus, state flag set", 6, true, true, 6, 1, {"sprites", "busy"}, {true}},
        {"no language stored", -1, true, true, 1, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        profiletest::Services fresh;
        fresh.menu.exists = c.menus;
        fresh.menu.stateFlag = c.stateFlag;
        ProfileFile f;
        f.language = c.stored;
        ASSERT_TRUE(testsupport::WriteFile(fresh.savePath(), ProfileFileBytes(f)));
        SaveManager saves(context);
        saves.Load(0);
        EXPECT_EQ(fresh.text.GetLanguage(), c.language);
        EXPECT_EQ(fresh.text.reloads, c.reloads);
        EXPECT_EQ(fresh.menu.calls, c.menuCalls);
        EXPECT_EQ(fresh.app.fonts, c.fonts);
    }
}

TEST_F(Saves, SaveCapturesTheLiveState) {
    SaveManager saves(context);
    saves.Load(0);
    services.sound.SetMasterVolume(0.5f);
    services.sound.SetGroupBaseVolume(0x20008, 0.25f);
    settings.SetDouble(3, 75.0);
    settings.SetInt(1, 2);
    services.shell.width = 800;
    services.shell.height = 600;
    services.shell.fullScreen = true;
    saves.GetProfile().SetPlayerName("Live");
    EXPECT_FALSE(saves.Save());

    ProfileFile expected = FreshFile();
    expected.playerName = "Live";
    expected.masterVolume = 0.5f;
    expected.volumeMask20008 = 0.25f;
    expected.settingsSlot3 = 75.0f;
    expected.settingsSlot1 = 2;
    expected.windowWidth = expected.trailerWidth = 800;
    expected.windowHeight = expected.trailerHeight = 600;
    expected.fullScreen = 1.0f;
    expected.trailerFullScreen = 1;
    EXPECT_EQ(OnDisk(), ProfileFileBytes(expected));
}

TEST_F(Saves, AnotherCareerRejectsTheFile) {
    CareerList shorter(career.begin(), career.begin() + 3);  // 3 events of 4 sub-events: 15
    context.career = &shorter;
    ProfileFile f;
    f.playerName = "Kept";
    f.cash = 77;
    Store(f);
    SaveManager saves(context);
    saves.Load(0);
    EXPECT_EQ(saves.GetProfile().cash, 0);
    const Bytes disk = OnDisk();
    ASSERT_EQ(disk.size(), 802u);
    EXPECT_EQ(disk[12], 15);  // signature of the other career
    EXPECT_STREQ(reinterpret_cast<const char*>(disk.data() + 16), "Kept");

    // Wrong car or track counts are rejected the same way.
    for (auto edit : {+[](ProfileFile& p) { p.carCount = 14; }, +[](ProfileFile& p) { p.trackCount = 11; }}) {
        ProfileFile other;
        other.cash = 55;
        edit(other);
        Store(other);
        SaveManager again;
        again.Load(0);
        EXPECT_EQ(again.GetProfile().cash, 0);
    }
}

// Every file the start-up replaces is kept, byte for byte, in
// "profile1.sav.bak" (or the next free "profile1.sav.bak.N"), with one line
// on stderr saying why.
TEST_F(Saves, RejectedFilesAreKeptBesideTheNewOne) {
    ProfileFile progress;
    progress.playerName = "Ace";
    progress.cash = 90000;
    progress.careerPoints = 1200;
    Bytes random(802);
    std::mt19937 generator(7);
    for (std::uint8_t& b : random) b = static_cast<std::uint8_t>(generator());
    Bytes cut = ProfileFileBytes(progress);
    cut.resize(60);

    struct Case {
        const char* what;
        Bytes file;
        const char* why;
    };
    const auto edited = [&](void (*edit)(ProfileFile&)) {
        ProfileFile p = progress;
        edit(p);
        return ProfileFileBytes(p);
    };
    const Case cases[] = {
        {"older version", edited(+[](ProfileFile& p) { p.version = 17; }), "version 17"},
        {"another career", edited(+[](ProfileFile& p) { p.careerSignature = 49; }), "career 49"},
        {"other car count", edited(+[](ProfileFile& p) { p.carCount = 16; }), "16 cars"},
        {"random bytes", random, "other data"},
        {"cut header", cut, "other data"},
    };
    const std::string backup = services.savePath() + ".bak";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(testsupport::WriteFile(services.savePath(), c.file));
        std::filesystem::remove(backup);
        SaveManager saves(context);
        testing::internal::CaptureStderr();
        saves.Load(0);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(testsupport::ReadFile(backup), c.file);
        EXPECT_EQ(OnDisk().size(), 802u);
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find(c.why), std::string::npos) << log;
        EXPECT_NE(log.find("profile1.sav.bak"), std::string::npos) << log;
        EXPECT_EQ(saves.GetProfile().cash, 0);

        // Later saves leave the copy alone.
        saves.GetProfile().cash = 5;
        testing::internal::CaptureStderr();
        EXPECT_EQ(saves.Save(), SaveManager::kWritten);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(testsupport::ReadFile(backup), c.file);
    }

    // An accepted file never touches the copy. A newer rejected file (the
    // player switched data sets again) goes beside it under the next free
    // number: no earlier copy is ever overwritten.
    const Bytes first = testsupport::ReadFile(backup);
    SaveManager accepted(context);
    accepted.Load(0);
    EXPECT_EQ(testsupport::ReadFile(backup), first);
    const Bytes newer = edited(+[](ProfileFile& p) { p.version = 16; });
    const Bytes newest = edited(+[](ProfileFile& p) { p.version = 15; });
    for (const Bytes* rejected : {&newer, &newest}) {
        ASSERT_TRUE(testsupport::WriteFile(services.savePath(), *rejected));
        SaveManager again(context);
        testing::internal::CaptureStderr();
        again.Load(0);
        testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(testsupport::ReadFile(backup), first);
    EXPECT_EQ(testsupport::ReadFile(backup + ".2"), newer);
    EXPECT_EQ(testsupport::ReadFile(backup + ".3"), newest);
    // The same bytes rejected once more are already kept: no fourth copy.
    ASSERT_TRUE(testsupport::WriteFile(services.savePath(), newer));
    {
        SaveManager again(context);
        testing::internal::CaptureStderr();
        again.Load(0);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("profile1.sav.bak.2"), std::string::npos) << log;
    }
    EXPECT_FALSE(std::filesystem::exists(backup + ".4"));
    EXPECT_EQ(OnDisk().size(), 802u);
    std::filesystem::remove(backup + ".2");
    std::filesystem::remove(backup + ".3");

    // An empty file has nothing to keep.
    std::filesystem::remove(backup);
    ASSERT_TRUE(testsupport::WriteFile(services.savePath(), Bytes{}));
    SaveManager empty(context);
    empty.Load(0);
    EXPECT_FALSE(std::filesystem::exists(backup));
    EXPECT_EQ(OnDisk().size(), 802u);
}

TEST_F(Saves, FilesWithoutAProfileHeaderStartFromTheDefaultName) {
    Bytes random(802);
    std::mt19937 generator(11);
    for (std::uint8_t& b : random) b = static_cast<std::uint8_t>('A' + generator() % 26);
    ASSERT_TRUE(testsupport::WriteFile(services.savePath(), random));
    services.shell.systemLanguage = 3;
    SaveManager saves(context);
    testing::internal::CaptureStderr();
    saves.Load(0);
    testing::internal::GetCapturedStderr();
    const PlayerProfile& p = saves.GetProfile();
    EXPECT_STREQ(p.GetPlayerName(), "John Doe");
    EXPECT_EQ(p.GetLanguage(), 3);
    EXPECT_EQ(p.GetSpeedUnit(), 0);
    ProfileFile expected = FreshFile();
    expected.language = 3;
    EXPECT_EQ(OnDisk(), ProfileFileBytes(expected));
}

// A start whose career data could not be read (a missing or damaged
// "Career.zip") cannot tell whose the profile is: it leaves the file alone
// and runs on the record in memory until the player makes progress.
TEST_F(Saves, WithoutCareerDataTheFileIsLeftAsItIs) {
    ProfileFile f;
    f.playerName = "Veteran";
    f.cash = 250000;
    f.medals[0] = 1;
    f.keyBindings[3] = 77;
    Store(f);
    const Bytes original = OnDisk();
    const std::string backup = services.savePath() + ".bak";

    CareerList unreadable;
    context.career = &unreadable;
    {
        SaveManager saves(context);
        testing::internal::CaptureStderr();
        saves.Load(0);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("career data could not be read"), std::string::npos) << log;
        EXPECT_EQ(saves.GetProfile().cash, 0);
        EXPECT_STREQ(saves.GetProfile().GetPlayerName(), "Veteran");
        // Saves without progress (pause, quit) write nothing.
        EXPECT_EQ(saves.Save(), SaveManager::kKept);
        EXPECT_EQ(OnDisk(), original);
        EXPECT_FALSE(std::filesystem::exists(backup));
    }
    // The next start with the data reads everything back.
    context.career = &career;
    {
        SaveManager saves(context);
        saves.Load(0);
        EXPECT_EQ(saves.GetProfile().cash, 250000);
        EXPECT_EQ(saves.GetProfile().GetKeyBinding(3), 77);
    }
    // Progress made without the data is saved, the old file kept first.
    context.career = &unreadable;
    {
        SaveManager saves(context);
        saves.Load(0);
        saves.GetProfile().cash = 10;
        testing::internal::CaptureStderr();
        EXPECT_EQ(saves.Save(), SaveManager::kWritten);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(testsupport::ReadFile(backup), original);
        EXPECT_EQ(OnDisk().size(), 802u);
    }
    // No file and no data: nothing is written at start-up.
    std::filesystem::remove(services.savePath());
    SaveManager fresh(context);
    fresh.Load(0);
    EXPECT_FALSE(std::filesystem::exists(services.savePath()));
}

TEST_F(Saves, HeadersFromFilesAreBroughtIntoRange) {
    struct Case {
        std::int32_t version;
        std::int32_t language;
        int expectedLanguage;
    };
    for (const Case c : {Case{17, 77, -1}, Case{17, -9, -1}, Case{18, 12, -1}, Case{18, 9, 9}, Case{17, 0, 0}}) {
        ProfileFile f;
        f.version = c.version;
        f.playerName = "ABCDEFGHIJKLMNOPQRS";  // 16 bytes without a NUL
        f.language = c.language;
        f.activeBonus = 40;
        f.selectedCar = -2;
        f.masterVolume = std::nanf("");
        f.settingsSlot3 = INFINITY;
        Store(f);
        services.text.SetLanguage(1);
        SaveManager saves(context);
        saves.Load(0);
        const PlayerProfile& p = saves.GetProfile();
        EXPECT_STREQ(p.GetPlayerName(), "ABCDEFGHIJKLMNO") << c.version;
        EXPECT_EQ(p.GetLanguage(), c.expectedLanguage) << c.version << " " << c.language;
        if (c.version == 18) {
            EXPECT_EQ(p.GetActiveBonus(), -1);
            EXPECT_EQ(p.selectedCar, 0);
            EXPECT_FLOAT_EQ(services.sound.GetMasterVolume(), 0.7f);
            EXPECT_DOUBLE_EQ(settings.GetDouble(3), 50.0);
        }
        if (c.version != 18) { EXPECT_EQ(OnDisk()[16 + 15], 0); }  // rewritten with a terminated name
    }
}

TEST_F(Saves, ShortFilesKeepDefaultsForMissingBlocks) {
    ProfileFile f;
    f.cash = 999;
    f.trackUnlocked = {0, 0, 1};
    f.totalEarned = 4242;
    Bytes bytes = ProfileFileBytes(f);
    bytes.resize(300);  // progress and unlocks complete, earnings cut
    ASSERT_TRUE(testsupport::WriteFile(services.savePath(), bytes));
    SaveManager saves(context);
    EXPECT_TRUE(saves.ReadSlot(0));
    const PlayerProfile& p = saves.GetSlotProfile(0);
    EXPECT_EQ(p.cash, 999);
    EXPECT_EQ(p.trackUnlocked[2], 1);
    EXPECT_EQ(p.totalEarned, 0u);
    EXPECT_EQ(p.GetKeyBinding(0), 38);

    bytes.resize(50);  // not even a whole header: rejected
    ASSERT_TRUE(testsupport::WriteFile(services.savePath(), bytes));
    SaveManager again(context);
    EXPECT_FALSE(again.ReadSlot(0));
}

TEST_F(Saves, SlotsThatAreNotLoadedAreNeverWritten) {
    SaveManager saves(context);
    EXPECT_EQ(saves.Save(), SaveManager::kNotLoaded); // before Load: no slot
    EXPECT_EQ(saves.WriteSlot(saves.GetSlotProfile(0), 0), SaveManager::kNotLoaded);
    EXPECT_EQ(saves.WriteSlot(saves.GetSlotProfile(0), 1), SaveManager::kNotLoaded);
    EXPECT_FALSE(std::filesystem::exists(services.savePath()));
    // An unloaded slot's record is handed out reset.
    saves.GetSlotProfile(0).cash = 5;
    EXPECT_EQ(saves.GetSlotProfile(0).cash, 0);
    EXPECT_EQ(saves.GetSlotPath(0), services.savePath());
    EXPECT_EQ(saves.GetSlotPath(1), "");
    EXPECT_FALSE(saves.ReadSlot(1));
}

TEST_F(Saves, ConstructionClearsTheProgressionRecord) {
    ProgressionUnlocks::SetLevel(ProgressionUnlocks::GetRecord(), 5000);
    SaveManager saves(context);
    EXPECT_EQ(ProgressionUnlocks::GetRecord().levelCount, 0);
    EXPECT_EQ(ProgressionUnlocks::GetRecord().carUnlocked[0], 0);
}

TEST_F(Saves, FailedWritesAreReportedAndKeepTheOldFile) {
    SaveManager saves(context);
    saves.Load(0);
    const Bytes before = OnDisk();
    ASSERT_EQ(before.size(), 802u);
    // The temporary file cannot be created: a folder stands in its way.
    std::filesystem::create_directory(services.savePath() + ".tmp");
    saves.GetProfile().SetPlayerName("Lost");
    services.shell.width = 1024;
    services.shell.height = 600;
    testing::internal::CaptureStderr();
    EXPECT_EQ(saves.Save(), SaveManager::kWriteFailed); // not the same as a slot not loaded
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[SaveManager]: cannot save"), std::string::npos) << log;
    EXPECT_EQ(OnDisk(), before);
    // The record still took the live state, as every save does.
    EXPECT_EQ(saves.GetProfile().GetWindowSize(), std::make_pair(1024, 600));
    EXPECT_FALSE(saves.GetProfile().IsFullScreen());

    // No save folder at all.
    services.shell.folder.clear();
    testing::internal::CaptureStderr();
    EXPECT_EQ(saves.Save(), SaveManager::kWriteFailed);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no save folder"), std::string::npos);

    // A folder that does not exist.
    services.shell.folder = services.dir.file("missing/");
    testing::internal::CaptureStderr();
    SaveManager other(context);
    other.Load(0);
    EXPECT_EQ(other.Save(), SaveManager::kWriteFailed);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot save"), std::string::npos);
}

// A child process saves over and over and is killed at a random moment; the
// file on disk must always be one of the two complete files.
TEST_F(Saves, KilledWhileSavingLeavesTheOldOrTheNewFile) {
    // A memory-backed folder keeps the 200 rounds fast (a kill waits for a
    // running fsync); the rename protocol is the same on any file system.
    char shm[] = "/dev/shm/drivon-save-XXXXXX";
    const char* fast = ::mkdtemp(shm);
    struct Remove {
        const char* dir;
        ~Remove() {
            if (dir) {
                std::error_code ec;
                std::filesystem::remove_all(dir, ec);
            }
        }
    } removeFast{fast};
    if (fast) services.shell.folder = std::string(fast) + "/";
    const std::string path = services.shell.folder + "profile1.sav";
    auto onDisk = [&] { return testsupport::ReadFile(path); };

    SaveManager saves(context);
    saves.Load(0);
    const Bytes oldFile = onDisk();
    saves.GetProfile().SetPlayerName("New");
    saves.GetProfile().cash = 424242;
    ASSERT_FALSE(saves.Save());
    const Bytes newFile = onDisk();
    ASSERT_NE(oldFile, newFile);

    // The child reports when it starts and after every finished save; the
    // parent lets it finish 0 to 2 saves, then kills it after a short random
    // delay, which lands inside a save or between two.
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> savesToWait(0, 2);
    std::uniform_int_distribution<int> delayUs(0, 300);
    int sawOld = 0;
    int sawNew = 0;
    for (int round = 0; round < 200; ++round) {
        ASSERT_TRUE(testsupport::WriteFile(path, oldFile));
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(report[0]);
            const char tick = 1;
            for (;;) {
                if (::write(report[1], &tick, 1) != 1) _exit(1);
                saves.Save();
            }
        }
        ::close(report[1]);
        char tick = 0;
        for (int n = savesToWait(random) + 1; n > 0; --n) ASSERT_EQ(::read(report[0], &tick, 1), 1);
        ::usleep(static_cast<useconds_t>(delayUs(random)));
        ::kill(child, SIGKILL);
        ::close(report[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const Bytes disk = onDisk();
        ASSERT_TRUE(disk == oldFile || disk == newFile) << "round " << round << ": " << disk.size() << " bytes";
        ++(disk == newFile ? sawNew : sawOld);
    }
    // The saves really ran while the child was killed.
    EXPECT_GT(sawNew, 0);
    EXPECT_GT(sawOld, 0);
}

TEST(ShellSeam, StandInSavesInThePlatformSaveFolder) {
    testsupport::TempDir dir;
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old ? old : "";
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    SetShellSeam(nullptr);
    EXPECT_EQ(GetShellSeam().GetSaveFilePath("profile1.sav"), dir.path() + "Drivon/profile1.sav");
    EXPECT_EQ(GetShellSeam().GetSaveFilePath(nullptr), "");
    if (old) {
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

TEST(FileHelper, StandardIoWrapperAsTheShellUsesIt) {
    testsupport::TempDir dir;
    FileHelper& files = *FileHelper::GetInstance();
    EXPECT_EQ(FileHelper::GetInstance(), &files);
    const std::string path = dir.file("profile1.sav");
    EXPECT_FALSE(files.Exists(path.c_str()));
    EXPECT_EQ(files.Open(path.c_str(), "rb"), nullptr);
    files.CreateEmpty(path.c_str());
    EXPECT_TRUE(files.Exists(path.c_str()));

    ProfileFile f;
    f.trailerWidth = 1600;
    f.trailerHeight = 900;
    f.trailerFullScreen = 1;
    ASSERT_TRUE(testsupport::WriteFile(path, ProfileFileBytes(f)));
    std::FILE* stream = files.Open(path.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    std::int32_t version = 0, width = 0, height = 0;
    std::uint8_t full = 0;
    std::uint8_t header[FileHelper::kHeaderBlockBytes];
    EXPECT_TRUE(files.ReadInt32(stream, version));
    EXPECT_EQ(version, 18);
    EXPECT_TRUE(files.ReadHeaderBlock(stream, header));
    EXPECT_EQ(header[12], 'J');  // the name at file offset 16
    EXPECT_EQ(files.SeekFromEnd(stream, -9), 0);
    EXPECT_TRUE(files.ReadInt32(stream, width));
    EXPECT_TRUE(files.ReadInt32(stream, height));
    EXPECT_TRUE(files.ReadByte(stream, full));
    EXPECT_EQ(width, 1600);
    EXPECT_EQ(height, 900);
    EXPECT_EQ(full, 1);
    EXPECT_FALSE(files.ReadByte(stream, full));  // at the end
    EXPECT_EQ(files.SeekFromStart(stream, 0), 0);
    EXPECT_TRUE(files.ReadInt32(stream, version));
    files.Close(stream);

    stream = files.Open(path.c_str(), "wb");
    EXPECT_TRUE(files.Write(stream, "ab", 2));
    EXPECT_TRUE(files.WriteByte(stream, 0x163));
    files.Close(stream);
    EXPECT_EQ(testsupport::ReadFile(path), (Bytes{'a', 'b', 0x63}));

    EXPECT_FALSE(files.ReadInt32(nullptr, version));
    EXPECT_FALSE(files.Write(nullptr, "a", 1));
    EXPECT_EQ(files.SeekFromStart(nullptr, 0), -1);
    files.Close(nullptr);
    EXPECT_EQ(FileHelper::Instance(true), nullptr);
}

} // namespace
