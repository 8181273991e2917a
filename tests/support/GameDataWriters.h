#pragma once
// Writers of the game's own data and save files, byte by byte: the player
// save "profile1.sav", the sectioned container of .car, .traffic and .track
// files, the career file "Career/Career.bin" and the per-track archives.
// Shared by the tests and by the sample data set.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// ---- profile1.sav -----------------------------------------------------------

// Every field of the 802-byte save file, in file order. The defaults are
// those of a fresh record written on first start (signature 50, a 1024x768
// full-screen window, car 0 owned, tracks of rows 0 and 1 unlocked).
struct ProfileFile {
    std::int32_t version = 18;
    std::int32_t trackCount = 10;
    std::int32_t carCount = 15;
    std::int32_t careerSignature = 50;
    std::string playerName = "John Doe";  // written into 16 bytes, cut to 16
    std::int32_t reservedValue = 0;
    std::int32_t completionPercent = 0;
    std::int32_t language = 1;
    std::uint8_t languageUnknown = 0;
    std::int32_t speedUnit = 0;
    float masterVolume = 0.7f;
    float volumeMask2 = 1.0f;
    float spareVolume = 1.0f;
    float volumeMask5FFF4 = 1.0f;
    float volumeMask20008 = 0.85f;
    std::int32_t settingsSlot0 = 0;
    std::int32_t settingsSlot1 = 0;
    float settingsSlot3 = 50.0f;
    std::array<std::uint8_t, 6> oneTimeFlags{};
    float fullScreen = 1.0f;
    std::int32_t windowWidth = 1024;
    std::int32_t windowHeight = 768;
    std::uint8_t questionFlag = 0;
    // Progress block.
    std::int32_t careerPoints = 0;
    std::int32_t cash = 0;
    std::int32_t selectedCar = 0;
    std::array<std::uint8_t, 50> medals{};
    std::array<std::uint8_t, 50> availability{};
    std::array<std::int32_t, 11> bonusCounts{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::int32_t activeBonus = -1;
    // Unlock block.
    std::array<std::uint8_t, 10> trackUnlocked{1, 1};
    std::array<std::uint8_t, 15> carOwned{1};
    // Earnings block.
    std::uint32_t totalEarned = 0;
    std::array<std::uint8_t, 16> raceStats{};
    std::array<std::uint32_t, 8> bestTimes{};
    // Car upgrades: 15 groups of 17 bytes (car 11 has bytes 3 to 8 set).
    std::array<std::array<std::uint8_t, 17>, 15> carUpgrades = DefaultUpgrades();
    std::array<std::uint8_t, 24> achievements{};
    std::uint8_t frontEndFlag = 0;
    std::array<std::uint8_t, 24> achievementShown{};
    std::array<std::uint8_t, 24> achievementSound{};
    std::array<std::int32_t, 16> keyBindings{38, 40, 37, 39, 86, 32, 66, 37, 39, 67, 38, 40, 87, 83, 65, 68};
    std::array<std::int32_t, 14> gamepadBindings{1, 2, 16, 12, 20, 21, 25, 0, 24, 4, 5, 3, 5, 4};
    // The last nine bytes.
    std::int32_t trailerWidth = 1024;
    std::int32_t trailerHeight = 768;
    std::uint8_t trailerFullScreen = 0;

    static std::array<std::array<std::uint8_t, 17>, 15> DefaultUpgrades();
};

// The 802 bytes of a save file.
std::vector<std::uint8_t> ProfileFileBytes(const ProfileFile& profile);

// Offsets of the blocks in the save file.
struct ProfileOffsets {
    static constexpr std::size_t kProgress = 108;
    static constexpr std::size_t kUnlocks = 268;
    static constexpr std::size_t kEarnings = 293;
    static constexpr std::size_t kUpgrades = 345;
    static constexpr std::size_t kAchievements = 600;
    static constexpr std::size_t kBindings = 673;
    static constexpr std::size_t kTrailer = 793;
    static constexpr std::size_t kFileSize = 802;
};

// ---- sectioned container ------------------------------------------------------

// A container: a uint16 count, 6-byte index entries (offset from the end of
// the index, 2 unused bytes) and the sections one after the other.
std::vector<std::uint8_t> SectionedFileBytes(const std::vector<std::vector<std::uint8_t>>& sections);

// A values section: a count byte (47) and the values, padded with zeros to 47.
std::vector<std::uint8_t> ValuesSectionBytes(const std::vector<std::int32_t>& values);

// A texts section: an unused int32, then 20 entries (group 0 item 0, group 0
// item 1, group 1 item 0, ...); an empty text is written as length 0.
std::vector<std::uint8_t> TextsSectionBytes(const std::vector<std::string>& texts);

// ---- .car and .traffic ----------------------------------------------------------

struct CarFile {
    std::int32_t id = 1;
    std::int32_t carClass = 0;   // column 11
    std::int32_t soundKind = 0;  // column 8
    std::vector<std::pair<int, std::int32_t>> otherValues;  // (column, value) of other columns
    std::string shortName;   // texts group 0 item 0
    std::string displayName; // texts group 1 item 1
    // Sections 1 to 4 (physics, table, model, paint) as the car code reads them.
    std::array<std::vector<std::uint8_t>, 4> bodySections{};
};

// The six sections of a .car file.
std::vector<std::uint8_t> CarFileBytes(const CarFile& car);
// The three sections of a .traffic file (physics, table, model).
std::vector<std::uint8_t> TrafficFileBytes(const std::array<std::vector<std::uint8_t>, 3>& sections = {});

// File names of the game's car and traffic tables, in table order.
const std::vector<std::string>& CarFileNames();
const std::vector<std::string>& TrafficFileNames();

// ---- Career/Career.bin -------------------------------------------------------------

struct CareerRaceFields {
    std::int32_t trackId = 1;
    std::int32_t raceType = 0;
    std::int32_t localFlag = 0;
    std::int32_t raceParam1 = 0;
    std::int32_t raceParam2 = 0;
    std::int32_t raceParam3 = 0;
    std::int32_t raceParam4 = 0;
    std::int32_t typeParam = 0;
    std::int32_t value1 = 0;
    std::int32_t value2 = 0;
    std::int32_t value3 = 0;
};

struct CareerEventFile {
    std::array<std::int32_t, 6> eventValues{};  // event values 1 to 6
    CareerRaceFields race;
    std::vector<CareerRaceFields> subEvents;
};

// Event count, then per event: sub-event count, event values 1, 2, 5, 6, 3,
// 4, track id, race type, local flag, race parameters 1 to 4, type
// parameter, value 2, value 1, value 3; then per sub-event: track id, race
// type, local flag, race parameters 1 to 4, type parameter, value 2, value 1,
// value 3. All int32 little-endian.
std::vector<std::uint8_t> CareerFileBytes(const std::vector<CareerEventFile>& events);

// The shipped career's shape: 10 events of 4 sub-events.
std::vector<CareerEventFile> SampleCareer();

// ---- .track files and track archives --------------------------------------------------

// A .track file: a container whose section 0 is a count byte and 30 int32 values.
std::vector<std::uint8_t> TrackFileBytes(const std::array<std::int32_t, 30>& values);
// The track's archive: a zip holding the .track file under its name.
std::vector<std::uint8_t> TrackArchiveBytes(const std::string& trackFileName,
                                            const std::array<std::int32_t, 30>& values);
// The game's track files, in table order.
const std::vector<std::string>& TrackFileNames();

// ---- Audio/EngineSoundSets.bin ---------------------------------------------------------

// One engine-sound set: its first-layer and second-layer records, each
// (sound id, value A, value B, value C).
struct EngineSoundSetFile {
    std::vector<std::array<std::int32_t, 4>> first;
    std::vector<std::array<std::int32_t, 4>> second;
};
// A container whose section s is set s: the two int32 counts, then the records.
std::vector<std::uint8_t> EngineSoundSetsBytes(const std::vector<EngineSoundSetFile>& sets);
// The sample table: 16 sets of five first-layer records (rpm points 2000 to
// 7000 plus 100 per set) and one second-layer record (idle 1000 + 10 per set).
std::vector<EngineSoundSetFile> SampleEngineSoundSets();

// ---- sample data -----------------------------------------------------------------------

// Writes the game data: "Car.zip" (15 cars), "TrafficCar.zip" (5 traffic
// files), "Career.zip" (Career/Career.bin) and "Track/<base>.zip" for the ten
// tracks, and "Audio/EngineSoundSets.bin", under the resource folder.
bool WriteGameDataSample(const std::string& folder, std::string& error);

} // namespace testsupport
