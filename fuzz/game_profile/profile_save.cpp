// "profile1.sav" from arbitrary bytes: the header and block reads, the range
// checks, then every profile operation that indexes by a stored value, a
// write-read round trip of the record, and the save manager reading the file
// from the save folder and applying it (volumes, options, language).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "data/CareerData.h"
#include "profile/PlayerProfile.h"
#include "profile/ProfileSeams.h"
#include "profile/SaveManager.h"
#include "profile/Settings.h"

namespace {

CareerList ShippedShape() {
    CareerList career(10);
    for (CareerEvent& event : career) event.subEvents.resize(4);
    return career;
}

// The save folder: a private temporary folder made once.
class FuzzShell : public ShellSeam {
public:
    FuzzShell() {
        char pattern[] = "/tmp/drivon-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        m_folder = std::string(made ? made : "/tmp") + "/";
    }
    std::string GetSaveFilePath(const char* fileName) const override { return m_folder + fileName; }

private:
    std::string m_folder;
};

// The bytes as the save slot's file, read and applied by a save manager.
void ReadThroughTheSaveManager(const ProfileContext& context, const std::uint8_t* data, std::size_t size) {
    static FuzzShell* shell = new FuzzShell();
    SetShellSeam(shell);
    const std::string path = shell->GetSaveFilePath(SaveManager::kSlotFileNames[0]);
    if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    SaveManager saves(context);
    if (saves.ReadSlot(0)) saves.GetProfile().Sanitize();
    SetShellSeam(nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const CareerList career = ShippedShape();
    static Settings settings;
    ProfileContext context;
    context.career = &career;
    context.settings = &settings;

    PlayerProfile profile;
    profile.Attach(nullptr, &context);
    profile.ResetToDefaults(true);
    profile.ReadHeader(data, size);
    profile.Sanitize();
    profile.ReadBlocks(data, size);
    profile.Sanitize();
    if (profile.playerName[PlayerProfile::kNameSize - 1] != 0) std::abort();
    if (profile.language < -1 || profile.language > 9) std::abort();

    for (int type = -1; type <= PlayerProfile::kRaceTypeCount; ++type) profile.IsBonusActiveForRaceType(type);
    for (int event = 0; event < 12; ++event) profile.GetEventPoints(event);
    profile.UpdateCareerProgress();
    profile.AwardMedal(size % 50, 1 + static_cast<int>(size % 3));
    profile.AddCash(static_cast<std::uint32_t>(size) * 100000u);
    profile.RecordBestTime(static_cast<int>(size % 10), 1000);
    profile.GetBestCarOfClass(profile.carOwned, static_cast<int>(size % 4));

    std::uint8_t first[PlayerProfile::kRecordBytes];
    profile.WriteRecord(first);
    PlayerProfile copy;
    copy.ReadHeader(first, sizeof first);
    copy.ReadBlocks(first, sizeof first);
    std::uint8_t second[PlayerProfile::kRecordBytes];
    copy.WriteRecord(second);
    if (std::memcmp(first, second, sizeof first) != 0) std::abort();

    ReadThroughTheSaveManager(context, data, size);
    return 0;
}
