/*
 * The player's whole saved state is held in plain fields that are reset, changed by the game and
 * converted to and from one fixed-size byte record. Reading is split in two, the header and then
 * the blocks after it, and a short record leaves the remaining fields as they were, so defaults
 * should be set before reading. Values from a record are not checked while they are read; Sanitize
 * does that afterwards for those it covers. Medals drive career points, which in turn drive
 * availability and the completion percentage. Unlocking an achievement saves through the owner at
 * once.
 */
#include "profile/PlayerProfile.h"

#include "data/ByteCursor.h"
#include "data/CarDataFile.h"
#include "data/TrackList.h"
#include "profile/ProfileSeams.h"
#include "profile/SaveManager.h"
#include "profile/Settings.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// Which race types (NORMAL, LAST_MAN, TIMEATTACK, BEATEMALL, DRIFT, DRAG,
// RABBIT) each shop bonus applies to.
constexpr std::uint8_t kBonusTable[PlayerProfile::kBonusCount][PlayerProfile::kRaceTypeCount] = {
    {1, 0, 0, 1, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 1, 0},
    {1, 0, 0, 0, 0, 0, 0}, {1, 0, 1, 0, 1, 0, 0}, {1, 0, 1, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 1, 0},
    {0, 0, 0, 0, 1, 0, 0}, {1, 0, 1, 1, 1, 1, 0}, {1, 0, 1, 1, 1, 0, 0},
};

constexpr std::int32_t kDefaultKeys[PlayerProfile::kKeyBindings] = {38, 40, 37, 39, 86, 32, 66, 37,
                                                                    39, 67, 38, 40, 87, 83, 65, 68};
constexpr std::int32_t kDefaultButtons[PlayerProfile::kGamepadBindings] = {1, 2, 16, 12, 20, 21, 25,
                                                                           0, 24, 4,  5, 3,  5,  4};
constexpr int kFrench = 2;
constexpr int kUnknownLanguage = -2;
// Points the previous event must have earned before the next one opens, for example one first
// place and two second places: 300 + 200 + 200.
constexpr int kUnlockPoints = 700;
constexpr int kAllCarsAchievement = 22;
constexpr int kCashAchievement = 19;
constexpr int kSpenderAchievement = 20;
// Compared with a strict greater-than, so the achievements come at 1000000.
constexpr std::int64_t kCashThreshold = 999999;
constexpr int kCarClassColumn = 11;
constexpr int kStartCar = 11;  // its upgrade bytes 3 to 8 are set in a fresh record

// Adds in 64 bits and clamps to the int32 range, so 2147483000 plus 1000 stays at 2147483647
// instead of turning negative. The second operand is 64 bits wide so that a full uint32 amount
// fits.
std::int32_t SaturatingAdd(std::int32_t a, std::int64_t b) {
    const std::int64_t sum = static_cast<std::int64_t>(a) + b;
    if (sum > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (sum < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(sum);
}

float FiniteOr(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

} // namespace

// Does nothing on a profile that is already initialised unless forced. The language has to be
// settled before the key bindings, which depend on it.
void PlayerProfile::ResetToDefaults(bool force) {
    if (m_initialised && !force) return;
    m_initialised = true;

    std::memset(trackUnlocked, 0, sizeof trackUnlocked);
    std::memset(carOwned, 0, sizeof carOwned);
    careerPoints = 0;
    cash = 0;
    selectedCar = 0;
    std::memset(medals, 0, sizeof medals);
    std::memset(availability, 0, sizeof availability);
    totalEarned = 0;
    std::memset(raceStats, 0, sizeof raceStats);
    std::memset(carUpgrades, 0, sizeof carUpgrades);
    trackCount = 0;
    carCount = 0;
    careerSignature = 0;
    std::memset(oneTimeFlags, 0, sizeof oneTimeFlags);
    questionFlag = 0;

    SetPlayerName("John Doe");

    const int system = GetShellSeam().GetSystemLanguage();
    // An undetermined system language is stored as -1 with the flag set, so the flag tells this
    // case apart from a -1 that came from elsewhere.
    if (system == kUnknownLanguage) {
        language = -1;
        languageUnknown = 1;
    } else {
        language = system;
        languageUnknown = 0;
    }

    completionPercent = 0;
    masterVolume = 0.7f;
    volumeMask2 = 1.0f;
    spareVolume = 1.0f;
    volumeMask5FFF4 = 1.0f;
    volumeMask20008 = 0.85f;
    // Stands in when no context or settings are attached, so a profile can be reset on its own.
    const Settings defaults;
    const Settings& settings = m_context && m_context->settings ? *m_context->settings : defaults;
    settingsSlot3 = static_cast<float>(settings.GetDouble(3));
    settingsSlot0 = settings.GetInt(0);
    settingsSlot1 = settings.GetInt(1);
    fullScreen = 1.0f;
    windowWidth = 1024;
    windowHeight = 768;

    std::memset(bestTimes, 0, sizeof bestTimes);
    careerSignature = 50;
    activeBonus = -1;
    for (std::int32_t& count : bonusCounts) count = 1;

    std::memset(achievements, 0, sizeof achievements);
    std::memset(achievementShown, 0, sizeof achievementShown);
    std::memset(achievementSound, 0, sizeof achievementSound);
    carOwned[0] = 1;
    selectedCar = 0;
    // Track ids are not row numbers: ids 1 and 2 are looked up and their rows unlocked. Without a
    // track list no track is unlocked here.
    if (m_context && m_context->tracks) {
        for (int id : {1, 2}) {
            const int row = m_context->tracks->FindTrack(id);
            if (row >= 0 && row < kTrackCount) trackUnlocked[row] = 1;
        }
    }
    frontEndFlag = 0;
    for (int b = 3; b <= 8; ++b) carUpgrades[kStartCar][b] = 1;

    std::memcpy(keyBindings, kDefaultKeys, sizeof keyBindings);
    // On a French keyboard Z and Q sit where W and A are on others, so these two bindings change
    // to keep the same physical keys. This must follow the copy of the defaults, which would
    // overwrite it.
    if (language == kFrench) {
        keyBindings[12] = 'Z';
        keyBindings[14] = 'Q';
    }
    std::memcpy(gamepadBindings, kDefaultButtons, sizeof gamepadBindings);
}

void PlayerProfile::SetPlayerName(const char* name) {
    // The whole buffer is cleared first, because all of it goes into the record and a shorter name
    // would otherwise leave the end of the old one behind.
    std::memset(playerName, 0, sizeof playerName);
    if (!name) return;
    std::size_t length = 0;
    while (length < kNameSize - 1 && name[length]) ++length;
    // At most kNameSize - 1 bytes are copied, so the last byte stays zero and ends the string.
    // Longer names are cut.
    std::memcpy(playerName, name, length);
}

void PlayerProfile::SetKeyBinding(int action, int key) {
    // An unknown action is ignored here and reads back as 0 in the getter; the gamepad pair
    // behaves the same.
    if (action >= 0 && action < kKeyBindings) keyBindings[action] = key;
}
int PlayerProfile::GetKeyBinding(int action) const {
    return action >= 0 && action < kKeyBindings ? keyBindings[action] : 0;
}
void PlayerProfile::SetGamepadBinding(int action, int button) {
    if (action >= 0 && action < kGamepadBindings) gamepadBindings[action] = button;
}
int PlayerProfile::GetGamepadBinding(int action) const {
    return action >= 0 && action < kGamepadBindings ? gamepadBindings[action] : 0;
}

bool PlayerProfile::IsBonusActiveForRaceType(int raceType) const {
    // The bonus is -1 when none is active, so the range test also covers that case. Bonus 1, for
    // example, applies to race type 0 only.
    if (activeBonus < 0 || activeBonus >= kBonusCount || raceType < 0 || raceType >= kRaceTypeCount) return false;
    return kBonusTable[activeBonus][raceType] != 0;
}

// A lower medal number is better: 1 is worth most, and anything outside 1 to 3 is worth nothing.
int PlayerProfile::GetMedalPoints(int medal) {
    switch (medal) {
    case 1: return 300;
    case 2: return 200;
    case 3: return 100;
    default: return 0;
    }
}

void PlayerProfile::AwardMedal(int item, int medal) {
    if (item < 0 || item >= kCareerItems || medal < 1 || medal > 3) return;
    const int old = medals[item];
    // An item that already has a medal pays only the improvement, so repeating a race can't earn
    // its points twice. Neighbouring medals are 100 points apart: going from 3 to 1 adds (3 - 1) *
    // 100 = 200, which brings the total to the 300 of a first place. An equal or worse medal
    // changes nothing.
    if (old >= 1 && old <= 3) {
        if (medal < old) {
            careerPoints = SaturatingAdd(careerPoints, (old - medal) * 100);
            medals[item] = static_cast<std::uint8_t>(medal);
        }
        return;
    }
    careerPoints = SaturatingAdd(careerPoints, GetMedalPoints(medal));
    medals[item] = static_cast<std::uint8_t>(medal);
}

// Sums the medals of the four races of an event. Items lie in groups of five with the event itself
// first, so event 2 covers items 11 to 14 and skips item 10. The most an event can give is 1200.
int PlayerProfile::GetEventPoints(int event) const {
    if (event < 0) return 0;
    int points = 0;
    for (int k = 1; k <= 4; ++k) {
        // Computed in 64 bits so that a huge event number can't overflow before the range test.
        const long long item = 5LL * event + k;
        if (item < kCareerItems) points += GetMedalPoints(medals[item]);
    }
    return points;
}

void PlayerProfile::UpdateCareerProgress() {
    // The signature serves as the number of availability bytes to clear. It may come straight from
    // a record, so it is clamped to the array before it becomes a size.
    const int clear = careerSignature < 0 ? 0 : (careerSignature > kCareerItems ? kCareerItems : careerSignature);
    std::memset(availability, 0, static_cast<std::size_t>(clear));

    if (const CareerList* career = Career()) {
        long long item = 0;
        for (std::size_t e = 0; e < career->size() && item < kCareerItems; ++e) {
            // An event takes one item for itself and one for each sub-event. The point sum above
            // assumes groups of five, so an event needs four sub-events for both to address the
            // same items.
            const long long span = static_cast<long long>((*career)[e].subEvents.size()) + 1;
            // The first event is open from the start; each later one depends only on the medals of
            // the event directly before it.
            const bool available = e == 0 || GetEventPoints(static_cast<int>(e) - 1) >= kUnlockPoints;
            if (available)
                for (long long i = item; i < item + span && i < kCareerItems; ++i) availability[i] = 1;
            item += span;
        }
    }

    // Needs every car owned with every upgrade flag set; the loops stop at the first gap. A
    // repeated call is harmless because an unlocked achievement is refused.
    bool everyCarComplete = true;
    for (int car = 0; car < kCarCount && everyCarComplete; ++car) {
        if (!carOwned[car]) everyCarComplete = false;
        for (int f = 0; f < kUpgradeFlags && everyCarComplete; ++f)
            if (!carUpgrades[car][f]) everyCarComplete = false;
    }
    if (everyCarComplete) UnlockAchievement(kAllCarsAchievement);

    // Counts first places in races only: items divisible by five are the events themselves. Forty
    // make 100 percent, and fractions are dropped, so 13 give 32.5 and are stored as 32.
    int golds = 0;
    for (int i = 0; i < kCareerItems; ++i)
        if (i % 5 != 0 && medals[i] == 1) ++golds;
    float percent = static_cast<float>(golds) / 40.0f * 100.0f;
    if (percent < 0.0f) percent = 0.0f;
    completionPercent = static_cast<std::int32_t>(static_cast<std::uint32_t>(percent));
}

// Adds to the cash held and to the lifetime total, each stopping at its own type's maximum. The
// total does not go down here, which is what lets the amount spent be derived from it.
void PlayerProfile::AddCash(std::uint32_t amount) {
    cash = SaturatingAdd(cash, amount);
    const std::uint64_t total = static_cast<std::uint64_t>(totalEarned) + amount;
    totalEarned = total > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                                      : static_cast<std::uint32_t>(total);
    if (totalEarned > static_cast<std::uint32_t>(kCashThreshold)) UnlockAchievement(kCashAchievement);
    // Spent money is what was earned and is no longer held; it only counts
    // when the total really is above the cash held.
    const std::int64_t earned = totalEarned;
    // With 1500000 earned and 400000 held, 1100000 has been spent and the achievement unlocks. The
    // subtraction is done in 64 bits because the total can exceed the int32 range.
    if (earned > cash && earned - cash > kCashThreshold) UnlockAchievement(kSpenderAchievement);
}

void PlayerProfile::RecordBestTime(int trackId, std::uint32_t time) {
    // Track ids start at 1 and the slots at 0. A time of 0 is refused because 0 in a slot means
    // that no time has been set.
    if (trackId < 1 || trackId > kBestTimes || time == 0) return;
    std::uint32_t& slot = bestTimes[trackId - 1];
    if (slot == 0 || slot > time) slot = time;
}

std::int32_t PlayerProfile::GetBestDrift() const {
    std::uint32_t v = 0;
    // The value lies in the raw stats bytes with the lowest byte first, so it is rebuilt from the
    // top byte down: 220 and 5 give 5 * 256 + 220 = 1500. SetBestDrift writes the same order and
    // must change together with this.
    for (int i = 3; i >= 0; --i) v = (v << 8) | raceStats[kBestDriftByte + i];
    return static_cast<std::int32_t>(v);
}

void PlayerProfile::SetBestDrift(std::int32_t points) {
    // Stores whatever it is given, without comparing it to the old value; keeping only the best is
    // up to the caller.
    const auto v = static_cast<std::uint32_t>(points);
    for (int i = 0; i < 4; ++i) raceStats[kBestDriftByte + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

int PlayerProfile::AddCrash() {
    // Stays at 255, since one more would wrap the byte to 0.
    if (raceStats[kCrashCountByte] < 255) ++raceStats[kCrashCountByte];
    return raceStats[kCrashCountByte];
}

bool PlayerProfile::UnlockAchievement(int id) {
    // Answers true only for the call that really unlocks, so an achievement is announced once.
    if (id < 0 || id >= kAchievements || achievements[id] == 1) return false;
    // Set before the save, so that the profile already holds the unlock when the owner saves it.
    achievements[id] = 1;
    if (m_owner) m_owner->Save();
    GetAppSeam().ShowAchievement(id);
    GetShellSeam().NotifyAchievementUnlocked();
    return true;
}

// Class 3 accepts a car of any class, but the car must still be unlocked. Without a car table
// every car counts as class 0.
bool PlayerProfile::IsCarOfClass(const std::uint8_t* carUnlocked, int cls, int carRow) const {
    if (!carUnlocked || cls < 0 || cls > 3 || carRow < 0 || carRow >= kCarCount) return false;
    if (!carUnlocked[carRow]) return false;
    if (cls == 3) return true;
    const int carClass = m_context && m_context->cars ? m_context->cars->GetCarValue(carRow, kCarClassColumn) : 0;
    return carClass == cls;
}

int PlayerProfile::GetBestCarOfClass(const std::uint8_t* carUnlocked, int cls) const {
    // Searches from the last row down, so the highest unlocked row of the class is taken as the
    // best. Row 0 is also the answer when nothing matches.
    for (int row = kCarCount - 1; row >= 0; --row)
        if (IsCarOfClass(carUnlocked, cls, row)) return row;
    return 0;
}

// Writes the fields one by one rather than as a memory copy, so padding can't enter the format.
// The order here is the format: ReadHeader and ReadBlocks must follow it field for field. The
// buffer has to hold kRecordBytes.
void PlayerProfile::WriteRecord(std::uint8_t* out) const {
    ByteSink s(out, kRecordBytes);
    s.I32(version);
    s.I32(trackCount);
    s.I32(carCount);
    s.I32(careerSignature);
    s.Bytes(playerName, kNameSize);
    s.I32(reservedValue);
    s.I32(completionPercent);
    s.I32(language);
    s.U8(languageUnknown);
    s.Bytes(reserved45, sizeof reserved45);
    s.I32(speedUnit);
    s.F32(masterVolume);
    s.F32(volumeMask2);
    s.F32(spareVolume);
    s.F32(volumeMask5FFF4);
    s.F32(volumeMask20008);
    s.I32(settingsSlot0);
    s.I32(settingsSlot1);
    s.F32(settingsSlot3);
    s.Bytes(oneTimeFlags, sizeof oneTimeFlags);
    s.Bytes(reserved90, sizeof reserved90);
    s.F32(fullScreen);
    s.I32(windowWidth);
    s.I32(windowHeight);
    s.U8(questionFlag);
    s.Bytes(reserved105, sizeof reserved105);

    s.I32(careerPoints);
    s.I32(cash);
    s.I32(selectedCar);
    s.Bytes(medals, sizeof medals);
    s.Bytes(availability, sizeof availability);
    for (std::int32_t count : bonusCounts) s.I32(count);
    s.I32(activeBonus);

    s.Bytes(trackUnlocked, sizeof trackUnlocked);
    s.Bytes(carOwned, sizeof carOwned);

    s.U32(totalEarned);
    s.Bytes(raceStats, sizeof raceStats);
    for (std::uint32_t time : bestTimes) s.U32(time);

    s.Bytes(carUpgrades, sizeof carUpgrades);
    s.Bytes(achievements, sizeof achievements);
    s.U8(frontEndFlag);
    s.Bytes(achievementShown, sizeof achievementShown);
    s.Bytes(achievementSound, sizeof achievementSound);

    for (std::int32_t key : keyBindings) s.I32(key);
    for (std::int32_t button : gamepadBindings) s.I32(button);
    // Fails the build when the block sizes no longer add up to the record. The 1 is the front-end
    // flag, which stands between the achievement arrays.
    static_assert(kHeaderBytes + kProgressBytes + kUnlockBytes + kEarningsBytes + kUpgradeBytes +
                      3 * kAchievements + 1 + kBindingsBytes == kRecordBytes);
}

void PlayerProfile::ReadHeader(const std::uint8_t* data, std::size_t size) {
    ByteCursor in(data, size);
    // The version is taken even from a record too short for the rest of the header; the other
    // fields then keep their values. The 4 below is the size of the version just read.
    if (!in.I32(version)) return;
    if (in.Remaining() < kHeaderBytes - 4) return;
    in.I32(trackCount);
    in.I32(carCount);
    in.I32(careerSignature);
    in.Bytes(playerName, kNameSize);
    in.I32(reservedValue);
    in.I32(completionPercent);
    in.I32(language);
    in.U8(languageUnknown);
    in.Bytes(reserved45, sizeof reserved45);
    in.I32(speedUnit);
    in.F32(masterVolume);
    in.F32(volumeMask2);
    in.F32(spareVolume);
    in.F32(volumeMask5FFF4);
    in.F32(volumeMask20008);
    in.I32(settingsSlot0);
    in.I32(settingsSlot1);
    in.F32(settingsSlot3);
    in.Bytes(oneTimeFlags, sizeof oneTimeFlags);
    in.Bytes(reserved90, sizeof reserved90);
    in.F32(fullScreen);
    in.I32(windowWidth);
    in.I32(windowHeight);
    in.U8(questionFlag);
    in.Bytes(reserved105, sizeof reserved105);
}

// Reads block by block, each only if it is there in full, so a block is never half applied. A
// record that ends early keeps the current values from that point on.
void PlayerProfile::ReadBlocks(const std::uint8_t* data, std::size_t size) {
    ByteCursor in(data, size);
    if (!in.Seek(kHeaderBytes)) return;

    if (in.Remaining() < kProgressBytes) return;
    in.I32(careerPoints);
    in.I32(cash);
    in.I32(selectedCar);
    in.Bytes(medals, sizeof medals);
    in.Bytes(availability, sizeof availability);
    for (std::int32_t& count : bonusCounts) in.I32(count);
    in.I32(activeBonus);

    if (in.Remaining() < kUnlockBytes) return;
    in.Bytes(trackUnlocked, sizeof trackUnlocked);
    in.Bytes(carOwned, sizeof carOwned);

    if (in.Remaining() < kEarningsBytes) return;
    in.U32(totalEarned);
    in.Bytes(raceStats, sizeof raceStats);
    for (std::uint32_t& time : bestTimes) in.U32(time);

    // From here each field is checked on its own, so a record may end between any two of them.
    if (!in.Bytes(carUpgrades, sizeof carUpgrades)) return;
    if (!in.Bytes(achievements, sizeof achievements)) return;
    if (!in.U8(frontEndFlag)) return;
    if (!in.Bytes(achievementShown, sizeof achievementShown)) return;
    if (!in.Bytes(achievementSound, sizeof achievementSound)) return;

    if (in.Remaining() < kBindingsBytes) return;
    for (std::int32_t& key : keyBindings) in.I32(key);
    for (std::int32_t& button : gamepadBindings) in.I32(button);
}

// Brings values from a record back into the ranges the rest of the code relies on, such as a
// terminated name and a car number that can serve as an index. Out-of-range choices fall back to
// none or to the first car.
void PlayerProfile::Sanitize() {
    playerName[kNameSize - 1] = '\0';
    if (language < -1 || language > 9) language = -1;
    if (activeBonus < -1 || activeBonus >= kBonusCount) activeBonus = -1;
    if (selectedCar < 0 || selectedCar >= kCarCount) selectedCar = 0;
    // Only NaN and infinity are replaced; a finite value passes however large it is. The volume
    // fallbacks equal those of ResetToDefaults and should stay in step with them.
    masterVolume = FiniteOr(masterVolume, 0.7f);
    volumeMask2 = FiniteOr(volumeMask2, 1.0f);
    spareVolume = FiniteOr(spareVolume, 1.0f);
    volumeMask5FFF4 = FiniteOr(volumeMask5FFF4, 1.0f);
    volumeMask20008 = FiniteOr(volumeMask20008, 0.85f);
    settingsSlot3 = FiniteOr(settingsSlot3, 50.0f);
    fullScreen = FiniteOr(fullScreen, 1.0f);
}
