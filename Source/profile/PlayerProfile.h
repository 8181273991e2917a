#pragma once
// The player's persistent record: name, options, volumes, language, window
// settings, career medals and unlocks, cash and points, owned cars and their
// upgrades, achievements, shop bonuses and key and controller bindings. The
// save manager owns the one record and stores it in "profile1.sav".
#include <cstddef>
#include <cstdint>
#include <utility>

#include "data/CareerData.h"

class CarDataFile;
class SaveManager;
class Settings;
class TrackList;

// The game data and services a profile consults. Members may be null: a
// missing table behaves as an empty one, missing settings as their defaults.
struct ProfileContext {
    Settings* settings = nullptr;
    const CareerList* career = nullptr;
    const TrackList* tracks = nullptr;
    const CarDataFile* cars = nullptr;
};

class PlayerProfile {
public:
    static constexpr int kVersion = 18;
    static constexpr int kTrackCount = 10;
    static constexpr int kCarCount = 15;
    static constexpr int kCareerItems = 50;
    static constexpr int kBonusCount = 11;
    static constexpr int kRaceTypeCount = 7;
    static constexpr int kBestTimes = 8;
    static constexpr int kUpgradeGroupBytes = 17;
    static constexpr int kUpgradeFlags = 9;
    static constexpr int kAchievements = 24;
    static constexpr int kKeyBindings = 16;
    static constexpr int kGamepadBindings = 14;
    static constexpr int kNameSize = 16;
    static constexpr int kOneTimeFlags = 6;

    // Sizes of the blocks in the save file, in file order.
    static constexpr std::size_t kHeaderBytes = 108;
    static constexpr std::size_t kProgressBytes = 160;
    static constexpr std::size_t kUnlockBytes = 25;
    static constexpr std::size_t kEarningsBytes = 52;
    static constexpr std::size_t kUpgradeBytes = 255;
    static constexpr std::size_t kBindingsBytes = 120;
    static constexpr std::size_t kRecordBytes = 793;  // the eleven blocks
    static constexpr std::size_t kFileBytes = 802;    // plus window width, height, full screen

    // Header fields (file offsets 0 to 107).
    std::int32_t version = kVersion;
    std::int32_t trackCount = 0;
    std::int32_t carCount = 0;
    std::int32_t careerSignature = 0;
    char playerName[kNameSize] = {};
    std::int32_t reservedValue = 0;
    std::int32_t completionPercent = 0;
    std::int32_t language = 0;
    std::uint8_t languageUnknown = 0;
    std::uint8_t reserved45[3] = {};
    std::int32_t speedUnit = 0;  // 1 miles per hour, otherwise kilometres per hour
    float masterVolume = 0.0f;
    float volumeMask2 = 0.0f;       // sound-group mask 0x2
    float spareVolume = 0.0f;       // stored, never applied
    float volumeMask5FFF4 = 0.0f;   // sound-group mask 0x5FFF4
    float volumeMask20008 = 0.0f;   // sound-group mask 0x20008
    std::int32_t settingsSlot0 = 0;
    std::int32_t settingsSlot1 = 0;
    float settingsSlot3 = 0.0f;
    std::uint8_t oneTimeFlags[kOneTimeFlags] = {};
    std::uint8_t reserved90[2] = {};
    float fullScreen = 0.0f;  // 1.0 full screen, 0.0 windowed
    std::int32_t windowWidth = 0;
    std::int32_t windowHeight = 0;
    std::uint8_t questionFlag = 0;
    std::uint8_t reserved105[3] = {};

    // Progress block.
    std::int32_t careerPoints = 0;
    std::int32_t cash = 0;
    std::int32_t selectedCar = 0;
    std::uint8_t medals[kCareerItems] = {};        // 0 none, 1 gold, 2 silver, 3 bronze
    std::uint8_t availability[kCareerItems] = {};  // 1 playable
    std::int32_t bonusCounts[kBonusCount] = {};
    std::int32_t activeBonus = 0;  // -1 none

    // Unlock block.
    std::uint8_t trackUnlocked[kTrackCount] = {};  // by track-list row
    std::uint8_t carOwned[kCarCount] = {};         // by car-table row

    // Earnings block.
    std::uint32_t totalEarned = 0;
    std::uint8_t raceStats[16] = {};
    std::uint32_t bestTimes[kBestTimes] = {};  // track ids 1 to 8; 0 no time yet

    // Car upgrade block: bytes 0 to 8 the upgrade flags, 9 to 16 the garage's.
    std::uint8_t carUpgrades[kCarCount][kUpgradeGroupBytes] = {};

    std::uint8_t achievements[kAchievements] = {};
    std::uint8_t frontEndFlag = 0;
    std::uint8_t achievementShown[kAchievements] = {};
    std::uint8_t achievementSound[kAchievements] = {};

    // Bindings block.
    std::int32_t keyBindings[kKeyBindings] = {};
    std::int32_t gamepadBindings[kGamepadBindings] = {};

    PlayerProfile() = default;

    // The owner whose Save runs when an achievement unlocks, and the game
    // data the record consults. Neither is owned.
    void Attach(SaveManager* owner, const ProfileContext* context) {
        m_owner = owner;
        m_context = context;
    }

    bool IsInitialised() const { return m_initialised; }
    // Fills the defaults; does nothing when the record is already
    // initialised and force is false.
    void ResetToDefaults(bool force);

    void SetPlayerName(const char* name);  // at most 15 characters
    const char* GetPlayerName() const { return playerName; }
    int GetLanguage() const { return language; }
    void SetLanguage(int value) { language = value; }
    int GetSpeedUnit() const { return speedUnit; }
    void SetSpeedUnit(int value) { speedUnit = value; }
    bool IsFullScreen() const { return fullScreen != 0.0f; }
    void SetFullScreen(bool value) { fullScreen = value ? 1.0f : 0.0f; }
    std::pair<int, int> GetWindowSize() const { return {windowWidth, windowHeight}; }
    // Actions out of range are ignored (setters) or read as 0 (getters).
    void SetKeyBinding(int action, int key);
    int GetKeyBinding(int action) const;
    void SetGamepadBinding(int action, int button);
    int GetGamepadBinding(int action) const;

    int GetActiveBonus() const { return activeBonus; }
    bool IsBonusActiveForRaceType(int raceType) const;

    // Stores a better medal (1 gold to 3 bronze) and adds its reward.
    void AwardMedal(int item, int medal);
    static int GetMedalPoints(int medal);
    int GetEventPoints(int event) const;
    void UpdateCareerProgress();
    void AddCash(std::uint32_t amount);
    void RecordBestTime(int trackId, std::uint32_t time);
    // The best banked drift chain (bytes 4 to 7 of the race statistics,
    // little-endian) and the crash counter (byte 15, stops at 255).
    std::int32_t GetBestDrift() const;
    void SetBestDrift(std::int32_t points);
    int GetCrashCount() const { return raceStats[kCrashCountByte]; }
    // Returns the new count.
    int AddCrash();
    static constexpr int kBestDriftByte = 4;
    static constexpr int kCrashCountByte = 15;
    // True when the achievement was new (it is then saved and shown).
    bool UnlockAchievement(int id);

    bool IsCarOfClass(const std::uint8_t* carUnlocked, int cls, int carRow) const;
    int GetBestCarOfClass(const std::uint8_t* carUnlocked, int cls) const;

    // Save-file form. WriteRecord fills the kRecordBytes (793) bytes of the
    // eleven blocks.
    void WriteRecord(std::uint8_t* out) const;
    // Reads the header block (version, then the other 104 bytes) from the
    // start of a file's bytes; each of the two parts is taken only when the
    // bytes hold all of it.
    void ReadHeader(const std::uint8_t* data, std::size_t size);
    // Reads the blocks after the header in file order; a block the bytes do
    // not hold completely keeps its current values.
    void ReadBlocks(const std::uint8_t* data, std::size_t size);
    // Brings values read from a file into their ranges: a terminated name, a
    // language of -1 to 9, a known active bonus and selected car, finite
    // volumes and settings.
    void Sanitize();

private:
    const CareerList* Career() const { return m_context ? m_context->career : nullptr; }

    bool m_initialised = false;
    SaveManager* m_owner = nullptr;
    const ProfileContext* m_context = nullptr;
};
