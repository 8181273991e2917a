/*
 * Checks PlayerProfile's rules on a record held in memory: defaults, career progress, cash, times,
 * race statistics, bonuses and car classes. Tests write the record's public fields or call its
 * methods, then compare the fields, while the recording services show what reached the shell and
 * the screen. The profile reaches settings, career, tracks and cars through one ProfileContext, so
 * a test changes its inputs by changing what the context points at. The last test uses the record
 * owned by a SaveManager instead, to cover writing to disk.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "data/CarDataFile.h"
#include "data/CareerData.h"
#include "data/TrackList.h"
#include "game/data/DataTestSupport.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "profile/Settings.h"
#include "ProfileTestSupport.h"
#include "support/GameDataWriters.h"
#include "support/ZipWriter.h"

namespace {

// Turns the given events into file bytes and parses them, so the list comes from the real parser.
// A failed parse is reported with EXPECT because the ASSERT macros cannot be used in a function
// that returns a value; the list is returned even then.
CareerList Career(const std::vector<testsupport::CareerEventFile>& events) {
    const auto bytes = testsupport::CareerFileBytes(events);
    CareerList list;
    EXPECT_EQ(CareerData::ParseBytes(list, bytes.data(), bytes.size()), 0);
    return list;
}

// Members are built in the order declared, so services installs its seams before the profile
// exists and removes them after the profile is gone. The context holds pointers, which lets a test
// swap the career or add tracks after Attach without attaching again.
class Profile : public ::testing::Test {
protected:
    Profile() : career(Career(testsupport::SampleCareer())) {
        context.settings = &settings;
        context.career = &career;
        profile.Attach(nullptr, &context);
    }

    profiletest::Services services;
    Settings settings;
    CareerList career;
    ProfileContext context;
    PlayerProfile profile;
};

TEST_F(Profile, FreshRecordDefaults) {
    // Tracks with ids 1 and 2 sit in rows 4 and 7 of this list.
    datatest::ResourceFolder res;
    const auto& names = testsupport::TrackFileNames();
    const int ids[10] = {3, 4, 5, 6, 7, 2, 8, 9, 1, 10};
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::array<std::int32_t, 30> values{};
        // The id is the first of the thirty values; the others stay zero.
        values[0] = ids[i];
        ASSERT_TRUE(testsupport::WriteFile(res.file("Track/" + names[i].substr(0, names[i].rfind('.')) + ".zip"),
                                           testsupport::TrackArchiveBytes(names[i], values)));
    }
    TrackList tracks;
    tracks.Load(res.fs());
    // The unlock check further down expects rows 0 and 1 to be open, so ids 1 and 2 are pinned to
    // those rows first. ASSERT ends the test here if they move.
    ASSERT_EQ(tracks.FindTrack(1), 0);
    ASSERT_EQ(tracks.FindTrack(2), 1);
    // The context keeps only this pointer, so tracks has to outlive the profile calls below.
    context.tracks = &tracks;
    // These are set before the reset because the reset copies slots 3, 0 and 1 into the record.
    settings.SetDouble(3, 33.5);
    settings.SetInt(0, 2);
    settings.SetInt(1, 1);

    EXPECT_EQ(profile.version, 18);
    EXPECT_FALSE(profile.IsInitialised());
    profile.ResetToDefaults(false);
    EXPECT_TRUE(profile.IsInitialised());
    EXPECT_STREQ(profile.GetPlayerName(), "John Doe");
    EXPECT_EQ(profile.GetLanguage(), 1);
    EXPECT_EQ(profile.languageUnknown, 0);
    EXPECT_EQ(profile.careerSignature, 50);
    EXPECT_EQ(profile.trackCount, 0);
    EXPECT_EQ(profile.carCount, 0);
    EXPECT_EQ(profile.completionPercent, 0);
    EXPECT_FLOAT_EQ(profile.masterVolume, 0.7f);
    EXPECT_FLOAT_EQ(profile.volumeMask20008, 0.85f);
    EXPECT_FLOAT_EQ(profile.volumeMask2, 1.0f);
    EXPECT_FLOAT_EQ(profile.settingsSlot3, 33.5f);
    EXPECT_EQ(profile.settingsSlot0, 2);
    EXPECT_EQ(profile.settingsSlot1, 1);
    EXPECT_TRUE(profile.IsFullScreen());
    EXPECT_EQ(profile.GetWindowSize(), std::make_pair(1024, 768));
    EXPECT_EQ(profile.GetActiveBonus(), -1);
    for (int count : profile.bonusCounts) EXPECT_EQ(count, 1);
    for (int car = 0; car < 15; ++car) EXPECT_EQ(profile.carOwned[car], car == 0 ? 1 : 0);
    for (int row = 0; row < 10; ++row) EXPECT_EQ(profile.trackUnlocked[row], row <= 1 ? 1 : 0) << row;
    for (int b = 0; b < 17; ++b) EXPECT_EQ(profile.carUpgrades[11][b], b >= 3 && b <= 8 ? 1 : 0) << b;
    const int keys[16] = {38, 40, 37, 39, 86, 32, 66, 37, 39, 67, 38, 40, 87, 83, 65, 68};
    for (int a = 0; a < 16; ++a) EXPECT_EQ(profile.GetKeyBinding(a), keys[a]) << a;
    const int buttons[14] = {1, 2, 16, 12, 20, 21, 25, 0, 24, 4, 5, 3, 5, 4};
    for (int a = 0; a < 14; ++a) EXPECT_EQ(profile.GetGamepadBinding(a), buttons[a]) << a;

    // An initialised record is only reset when forced.
    profile.SetPlayerName("Changed");
    profile.ResetToDefaults(false);
    EXPECT_STREQ(profile.GetPlayerName(), "Changed");
    profile.ResetToDefaults(true);
    EXPECT_STREQ(profile.GetPlayerName(), "John Doe");
}

TEST_F(Profile, SystemLanguageDecidesLanguageAndFrenchKeys) {
    struct Case {
        int system;
        int language;
        std::uint8_t unknown;
        int key12;
        int key14;
    };
    // Languages 2 and 3 are stored as reported, while -2 becomes -1 with languageUnknown set. Only
    // language 2 moves actions 12 and 14 to Z and Q; the unknown one keeps W and A.
    for (const Case c : {Case{2, 2, 0, 'Z', 'Q'}, Case{3, 3, 0, 'W', 'A'}, Case{-2, -1, 1, 'W', 'A'}}) {
        services.shell.systemLanguage = c.system;
        // Forced, because from the second round on the record is already initialised and a plain
        // reset would keep the previous language.
        profile.ResetToDefaults(true);
        EXPECT_EQ(profile.GetLanguage(), c.language) << c.system;
        EXPECT_EQ(profile.languageUnknown, c.unknown) << c.system;
        EXPECT_EQ(profile.GetKeyBinding(12), c.key12) << c.system;
        EXPECT_EQ(profile.GetKeyBinding(14), c.key14) << c.system;
        EXPECT_EQ(profile.GetKeyBinding(13), 'S');
    }
}

TEST_F(Profile, NamesAndBindingsStayInTheirFields) {
    // Of these 26 letters the first 15 are kept.
    profile.SetPlayerName("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_STREQ(profile.GetPlayerName(), "ABCDEFGHIJKLMNO");
    profile.SetPlayerName(nullptr);
    EXPECT_STREQ(profile.GetPlayerName(), "");
    // Keys have actions 0 to 15 and the gamepad 0 to 13, so 16 and 14 are one past the end. Such
    // writes are dropped and such reads give 0.
    profile.SetKeyBinding(16, 1);
    profile.SetKeyBinding(-1, 1);
    profile.SetGamepadBinding(14, 1);
    EXPECT_EQ(profile.GetKeyBinding(16), 0);
    EXPECT_EQ(profile.GetGamepadBinding(14), 0);
    // Action 15 is the last valid one and must still take a value.
    profile.SetKeyBinding(15, 90);
    EXPECT_EQ(profile.GetKeyBinding(15), 90);
}

// Medal 1 is the best and pays 300, medal 2 pays 200 and medal 3 pays 100. Going from 2 to 1 adds
// only 300 - 200 = 100, which brings 200 to 300. The later 3 is worse than the stored 1, so
// neither the medal nor the points move.
TEST_F(Profile, MedalsOnlyImproveAndPayTheDifference) {
    profile.ResetToDefaults(true);
    profile.AwardMedal(7, 2);
    EXPECT_EQ(profile.careerPoints, 200);
    profile.AwardMedal(7, 1);
    EXPECT_EQ(profile.careerPoints, 300);
    EXPECT_EQ(profile.medals[7], 1);
    profile.AwardMedal(7, 3);
    EXPECT_EQ(profile.careerPoints, 300);
    EXPECT_EQ(profile.medals[7], 1);
    // A stored value that is no medal counts as none.
    profile.medals[8] = 9;
    // With the stored 9 read as no medal, the full 100 is paid and the total goes from 300 to 400.
    profile.AwardMedal(8, 3);
    EXPECT_EQ(profile.careerPoints, 400);
    EXPECT_EQ(profile.medals[8], 3);
    // Items and medals outside their ranges change nothing.
    for (auto [item, medal] : {std::pair{50, 1}, std::pair{-1, 1}, std::pair{3, 0}, std::pair{3, 4}})
        profile.AwardMedal(item, medal);
    // Items run from 0 to 49 and medals from 1 to 3, so 50 and 4 are the first values past each
    // end.
    EXPECT_EQ(profile.careerPoints, 400);
    EXPECT_EQ(PlayerProfile::GetMedalPoints(0), 0);
    EXPECT_EQ(PlayerProfile::GetMedalPoints(3), 100);
    // Points saturate instead of overflowing.
    profile.careerPoints = 0x7fffff00;
    // Only 255 points fit between 0x7fffff00 and 0x7fffffff, and this gold is worth 300.
    profile.AwardMedal(20, 1);
    EXPECT_EQ(profile.careerPoints, 0x7fffffff);
}

TEST_F(Profile, NextEventOpensAtSevenHundredPoints) {
    profile.ResetToDefaults(true);
    // Event 0's sub-events are items 1 to 4: 600 points.
    profile.medals[1] = 1;
    profile.medals[2] = 1;
    // Item 49 is marked open by hand. The update has to clear it again, which shows that the flags
    // are rebuilt from the medals and not merely added to.
    profile.availability[49] = 1;
    profile.UpdateCareerProgress();
    EXPECT_EQ(profile.GetEventPoints(0), 600);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(profile.availability[i], 1) << i;
    for (int i = 5; i < 50; ++i) EXPECT_EQ(profile.availability[i], 0) << i;
    // One more bronze: exactly 700.
    profile.medals[3] = 3;
    profile.UpdateCareerProgress();
    EXPECT_EQ(profile.GetEventPoints(0), 700);
    for (int i = 5; i < 10; ++i) EXPECT_EQ(profile.availability[i], 1) << i;
    // Event 1 has no medals yet, so event 2, which starts at item 10, stays closed.
    EXPECT_EQ(profile.availability[10], 0);
    // Two golds out of 40 sub-events: 5 percent.
    EXPECT_EQ(profile.completionPercent, 5);
    // Event golds (multiples of 5) do not count towards completion.
    profile.medals[0] = 1;
    profile.medals[5] = 1;
    profile.UpdateCareerProgress();
    EXPECT_EQ(profile.completionPercent, 5);
    for (int i = 0; i < 50; ++i) profile.medals[i] = 1;
    // Each event now has 4 x 300 = 1200 points, so a single update opens the whole chain, and 40
    // golds out of 40 give 100 percent.
    profile.UpdateCareerProgress();
    EXPECT_EQ(profile.completionPercent, 100);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(profile.availability[i], 1) << i;
}

TEST_F(Profile, CareerShapesOtherThanTheShippedOneStayInBounds) {
    // Items follow the real sub-event counts; a career longer than the 50
    // items of the record is cut there.
    std::vector<testsupport::CareerEventFile> events(3);
    // An event takes one item for itself and one for each sub-event. Event 0 is item 0, event 1 is
    // items 1 to 3, and event 2 would need items 4 to 64, well past the last valid item 49.
    events[1].subEvents.resize(2);
    events[2].subEvents.resize(60);
    // The context already points at this member, so assigning to it is enough for the profile to
    // see the new career.
    career = Career(events);
    profile.ResetToDefaults(true);
    profile.careerSignature = 70;
    for (int i = 1; i <= 4; ++i) profile.medals[i] = 1;  // event 0 has 1200 points
    profile.UpdateCareerProgress();
    EXPECT_EQ(profile.availability[0], 1);
    EXPECT_EQ(profile.availability[1], 1);  // event 1 (items 1 to 3) opened by event 0's points
    EXPECT_EQ(profile.availability[3], 1);
    EXPECT_EQ(profile.availability[4], 0);  // event 2 needs event 1's points
    EXPECT_EQ(profile.availability[49], 0);
    // At five items an event, event 10 would start at item 50, just past the record; it scores 0,
    // as does a negative number.
    EXPECT_EQ(profile.GetEventPoints(10), 0);
    EXPECT_EQ(profile.GetEventPoints(-1), 0);
}

TEST_F(Profile, AllCarsCompleteUnlocksTheAchievement) {
    profile.ResetToDefaults(true);
    for (int car = 0; car < 15; ++car) {
        profile.carOwned[car] = 1;
        for (int f = 0; f < 9; ++f) profile.carUpgrades[car][f] = 1;
    }
    // One clear flag among the nine checked on each of the 15 cars is enough to hold the
    // achievement back.
    profile.carUpgrades[14][8] = 0;
    profile.UpdateCareerProgress();
    EXPECT_EQ(profile.achievements[22], 0);
    profile.carUpgrades[14][8] = 1;
    profile.UpdateCareerProgress();
    EXPECT_EQ(profile.achievements[22], 1);
    // Comparing the whole list also shows that 22 was announced once and that nothing else was.
    EXPECT_EQ(services.app.shown, std::vector<int>{22});
}

TEST_F(Profile, CashAchievements) {
    profile.ResetToDefaults(true);
    profile.AddCash(999999);
    EXPECT_EQ(profile.cash, 999999);
    EXPECT_EQ(profile.achievements[19], 0);
    profile.AddCash(1);
    EXPECT_EQ(profile.totalEarned, 1000000u);
    EXPECT_EQ(profile.achievements[19], 1);
    EXPECT_EQ(profile.achievements[20], 0);
    // Spending lowers only the cash; a million spent unlocks achievement 20.
    profile.cash = 1;
    // Adding zero leaves both sums alone but runs the achievement checks again. The amount spent
    // is totalEarned minus cash, here 1,000,000 - 1.
    profile.AddCash(0);  // 999,999 spent
    EXPECT_EQ(profile.achievements[20], 0);
    profile.cash = 0;
    profile.AddCash(0);  // 1,000,000 spent
    EXPECT_EQ(profile.achievements[20], 1);
}

TEST_F(Profile, CashAboveTheTotalNeverUnlocksBySubtraction) {
    // A record whose cash exceeds its total earned (cash granted elsewhere):
    // total - cash must not wrap to a huge spent amount.
    profile.ResetToDefaults(true);
    profile.cash = 5000000;
    profile.totalEarned = 10;
    // This leaves 11 earned and 5,000,001 in cash. In unsigned 32-bit arithmetic 11 - 5,000,001
    // would be 4,289,967,306, far above the million that unlocks achievement 20.
    profile.AddCash(1);
    EXPECT_EQ(profile.achievements[20], 0);
    EXPECT_EQ(profile.achievements[19], 0);
    // Sums saturate.
    profile.cash = 0x7ffffff0;
    profile.totalEarned = 0xfffffff0u;
    // Both sums are 15 short of their limits. Cash stops at the largest signed 32-bit value,
    // totalEarned at the largest unsigned one.
    profile.AddCash(0x100);
    EXPECT_EQ(profile.cash, 0x7fffffff);
    EXPECT_EQ(profile.totalEarned, 0xffffffffu);
}

// Track n is stored in slot n - 1, and tracks 9, 0 and -3 leave both watched slots alone. The
// steps share one record, so each row gives the state after those before it. The first 5000 must
// replace the stored 0 although 0 is smaller, because 0 stands for no time.
TEST_F(Profile, BestTimes) {
    profile.ResetToDefaults(true);
    struct Step {
        int track;
        std::uint32_t time;
        std::uint32_t slot1;  // best time of track 1 afterwards
        std::uint32_t slot8;
    };
    const Step steps[] = {
        {1, 5000, 5000, 0}, {1, 6000, 5000, 0}, {1, 4000, 4000, 0}, {1, 0, 4000, 0},  // 0 is no time
        {8, 100, 4000, 100}, {9, 1, 4000, 100}, {0, 1, 4000, 100}, {-3, 1, 4000, 100},
    };
    for (const Step& s : steps) {
        profile.RecordBestTime(s.track, s.time);
        EXPECT_EQ(profile.bestTimes[0], s.slot1) << s.track << " " << s.time;
        EXPECT_EQ(profile.bestTimes[7], s.slot8) << s.track << " " << s.time;
    }
}

TEST_F(Profile, BestDriftAndCrashCounterLiveInTheRaceStatistics) {
    profile.ResetToDefaults(true);
    // The value is stored lowest byte first in bytes 4 to 7, so 0x01020304 becomes 04 03 02 01.
    profile.SetBestDrift(0x01020304);
    EXPECT_EQ(profile.raceStats[4], 0x04);
    EXPECT_EQ(profile.raceStats[7], 0x01);
    EXPECT_EQ(profile.GetBestDrift(), 0x01020304);
    // Byte 5 held 0x03, the second lowest byte of the value, so only that part of the result
    // changes.
    profile.raceStats[5] = 0xFF;
    EXPECT_EQ(profile.GetBestDrift(), 0x0102FF04) << "read back from the bytes";
    std::uint8_t record[PlayerProfile::kRecordBytes] = {};
    profile.WriteRecord(record);
    // The copy is never attached to a context, so its value can come only from the record bytes.
    PlayerProfile copy;
    copy.ReadBlocks(record, sizeof record);
    EXPECT_EQ(copy.GetBestDrift(), 0x0102FF04) << "saved with the profile";

    profile.raceStats[15] = 253;
    EXPECT_EQ(profile.AddCrash(), 254);
    EXPECT_EQ(profile.AddCrash(), 255);
    EXPECT_EQ(profile.AddCrash(), 255) << "the byte stops at its top instead of wrapping to 0";
    EXPECT_EQ(profile.GetCrashCount(), 255);
    // The counter is a single byte; reaching its top must not carry into the neighbouring byte.
    EXPECT_EQ(profile.raceStats[14], 0);
}

TEST_F(Profile, BonusTable) {
    profile.ResetToDefaults(true);
    // The reset leaves activeBonus at -1, which is active for no race type.
    for (int type = 0; type < 7; ++type) EXPECT_FALSE(profile.IsBonusActiveForRaceType(type));
    // There is one string for each bonus and one digit for each race type: bonus 0, with 1001000,
    // is active for types 0 and 3 only.
    const char* rows[11] = {"1001000", "1000000", "1001000", "0000010", "1000000", "1010100",
                            "1011000", "0000010", "0000100", "1011110", "1011100"};
    for (int bonus = 0; bonus < 11; ++bonus) {
        profile.activeBonus = bonus;
        for (int type = 0; type < 7; ++type)
            EXPECT_EQ(profile.IsBonusActiveForRaceType(type), rows[bonus][type] == '1') << bonus << ":" << type;
        EXPECT_FALSE(profile.IsBonusActiveForRaceType(7));
        EXPECT_FALSE(profile.IsBonusActiveForRaceType(-1));
    }
    profile.activeBonus = 11;
    EXPECT_FALSE(profile.IsBonusActiveForRaceType(0));
}

TEST_F(Profile, CarClasses) {
    datatest::ResourceFolder res;
    testsupport::ZipWriter zip;
    const auto& names = testsupport::CarFileNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        testsupport::CarFile car;
        car.id = static_cast<std::int32_t>(i);
        // Cars 0, 3, 6 and 9 fall in class 0, cars 1, 4 and 7 in class 1, cars 2, 5 and 8 in class
        // 2, and so on.
        car.carClass = static_cast<std::int32_t>(i % 3);
        zip.addStored(names[i], testsupport::CarFileBytes(car));
    }
    ASSERT_TRUE(zip.writeTo(res.file("Car.zip")));
    ASSERT_TRUE(res.mount("Car.zip"));
    CarDataFile cars(res.fs());
    cars.LoadCarData();
    context.cars = &cars;

    std::uint8_t unlocked[15] = {};
    for (int row : {0, 1, 4, 9}) unlocked[row] = 1;
    EXPECT_TRUE(profile.IsCarOfClass(unlocked, 1, 4));
    EXPECT_FALSE(profile.IsCarOfClass(unlocked, 2, 4));
    // Class 3 matches a car of any class, as long as it is unlocked.
    EXPECT_TRUE(profile.IsCarOfClass(unlocked, 3, 4));
    EXPECT_FALSE(profile.IsCarOfClass(unlocked, 1, 7));  // class 1 but locked
    EXPECT_FALSE(profile.IsCarOfClass(unlocked, 4, 0));
    EXPECT_FALSE(profile.IsCarOfClass(unlocked, -1, 0));
    EXPECT_FALSE(profile.IsCarOfClass(unlocked, 0, 15));
    EXPECT_FALSE(profile.IsCarOfClass(nullptr, 0, 0));
    // The highest unlocked row wins: class 0 has rows 0 and 9, class 1 has rows 1 and 4.
    EXPECT_EQ(profile.GetBestCarOfClass(unlocked, 0), 9);
    EXPECT_EQ(profile.GetBestCarOfClass(unlocked, 1), 4);
    // A result of 0 is also a valid row, so a caller cannot tell "none" from car 0 by this value
    // alone.
    EXPECT_EQ(profile.GetBestCarOfClass(unlocked, 2), 0);  // none
    EXPECT_EQ(profile.GetBestCarOfClass(unlocked, 3), 9);
}

TEST(ProfileAchievements, UnlockSavesAndShowsOnlyTheFirstTime) {
    // Declared before saves so that the seams are in place when the manager is built and are
    // removed only after it is gone.
    profiletest::Services services;
    SaveManager saves;
    saves.Load(0);  // without career data: nothing is written at start-up
    ASSERT_FALSE(std::filesystem::exists(services.savePath()));
    PlayerProfile& profile = saves.GetProfile();
    EXPECT_TRUE(profile.UnlockAchievement(5));
    EXPECT_EQ(testsupport::ReadFile(services.savePath()).size(), 802u);
    // Achievement flags are one byte each from offset 600 of the 802-byte save, indexed by id.
    EXPECT_EQ(testsupport::ReadFile(services.savePath())[600 + 5], 1);
    // With the file removed, a second save would show up as a new file.
    ASSERT_EQ(std::remove(services.savePath().c_str()), 0);
    EXPECT_FALSE(profile.UnlockAchievement(5));
    EXPECT_FALSE(std::filesystem::exists(services.savePath()));  // not saved again
    EXPECT_FALSE(profile.UnlockAchievement(24));
    EXPECT_FALSE(profile.UnlockAchievement(-1));
    EXPECT_EQ(services.app.shown, std::vector<int>{5});
    EXPECT_EQ(services.shell.achievementNotices, 1);  // the shell hears of the first unlock only
}

} // namespace
