/*
 * Moves the player's record between memory and its slot file, and between the record and the live
 * sound, settings, window and language state. Load tries ReadSlot first and, when that fails with
 * career data present, has WriteSlot create or replace the file. A slot must have gone through
 * ReadSlot before WriteSlot accepts it. The reason a file was turned down stays in m_rejected, and
 * while it is set WriteSlot keeps a copy of the old bytes before replacing them.
 */
#include "profile/SaveManager.h"

#include "data/ByteCursor.h"
#include "data/TextSeam.h"
#include "profile/FileHelper.h"
#include "profile/ProfileSeams.h"
#include "profile/ProgressionUnlocks.h"
#include "profile/Settings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

const char* const SaveManager::kSlotFileNames[kSlotCount] = {"profile1.sav"};

namespace {

constexpr std::uint32_t kMaskEffects = 0x2;
constexpr std::uint32_t kMaskMusic = 0x20008;
constexpr std::uint32_t kMaskOther = 0x5FFF4;

// The whole file, or false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& out) {
    out.clear();
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (!stream) return false;
    std::uint8_t buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) out.insert(out.end(), buffer, buffer + n);
    // fread returns 0 both at the end and on an error; without this test a partly read file would
    // pass for the whole one and be kept as an incomplete copy.
    const bool ok = !std::ferror(stream);
    std::fclose(stream);
    return ok;
}

} // namespace

// Stored in the header by CaptureSettings and compared by ReadSlot, so a file written against a
// different career list is turned down. Without a career list it is 0.
int SaveManager::CurrentSignature() const {
    return m_context.career ? GetCareerSignature(*m_context.career) : 0;
}

bool SaveManager::CareerKnown() const { return m_context.career && !m_context.career->empty(); }

SaveManager::SaveManager(const ProfileContext& context) : m_context(context) {
    for (PlayerProfile& profile : m_profiles) {
        // Each record keeps a pointer to this manager, so the manager must stay at its address
        // while the records are in use. Attaching comes first so that the context is in place when
        // the defaults are filled.
        profile.Attach(this, &m_context);
        profile.ResetToDefaults(false);
    }
    ProgressionUnlocks::Clear(ProgressionUnlocks::GetRecord());
}

bool SaveManager::IsSlotLoaded(int slot) const { return IsValidSlot(slot) && m_loaded[slot]; }

std::string SaveManager::GetSlotPath(int slot) const {
    if (!IsValidSlot(slot)) return {};
    return GetShellSeam().GetSaveFilePath(kSlotFileNames[slot]);
}

// An invalid slot falls back to slot 0. Until ReadSlot has marked the slot, each call refills the
// defaults, so changes made to the record before loading do not last.
PlayerProfile& SaveManager::GetSlotProfile(int slot) {
    if (!IsValidSlot(slot)) slot = 0;
    PlayerProfile& profile = m_profiles[slot];
    if (!m_loaded[slot]) profile.ResetToDefaults(true);
    return profile;
}

PlayerProfile& SaveManager::GetProfile() { return GetSlotProfile(m_currentSlot); }

void SaveManager::Load(int slot) {
    // Set before anything else because GetProfile below picks its record by this slot.
    m_currentSlot = slot;
    if (ReadSlot(slot)) return;
    // Without career data the file cannot be judged: it stays as it is and
    // the game runs on the record in memory.
    if (!CareerKnown()) {
        if (IsValidSlot(slot) && !m_rejected[slot].empty())
            std::fprintf(stderr, "[SaveManager]: the career data could not be read; %s is left as it is\n",
                         kSlotFileNames[slot]);
        return;
    }
    WriteSlot(GetProfile(), slot);
}

bool SaveManager::ReadSlot(int slot) {
    if (!IsValidSlot(slot)) return false;
    if (m_loaded[slot]) return true;
    // Marks the attempt, not its success: after a missing or rejected file WriteSlot must still
    // accept the slot, and GetSlotProfile must stop resetting the record.
    m_loaded[slot] = true;

    const std::string path = GetSlotPath(slot);
    FileHelper& files = *FileHelper::GetInstance();
    std::FILE* stream = path.empty() ? nullptr : files.Open(path.c_str(), "rb");
    if (!stream) {
        // A file that exists but cannot be read is not overwritten unseen.
        if (!path.empty() && files.Exists(path.c_str())) m_rejected[slot] = "it cannot be read";
        return false;
    }

    PlayerProfile& profile = m_profiles[slot];
    profile.ResetToDefaults(false);
    // Holds the 793 record bytes; the 9 bytes of window state that WriteSlot appends are not read
    // back.
    std::uint8_t bytes[PlayerProfile::kRecordBytes];
    const std::size_t size = std::fread(bytes, 1, sizeof bytes, stream);
    files.Close(stream);

    // The header is judged before any later block is read, since the blocks have fixed sizes that
    // fit just this version and these track and car counts.
    profile.ReadHeader(bytes, size);
    profile.Sanitize();
    const int signature = CurrentSignature();
    if (profile.version != PlayerProfile::kVersion || profile.carCount != PlayerProfile::kCarCount ||
        profile.trackCount != PlayerProfile::kTrackCount || profile.careerSignature != signature) {
        char why[160];
        std::snprintf(why, sizeof why, "it was written for other data (version %d, %d tracks, %d cars, career %d)",
                      static_cast<int>(profile.version), static_cast<int>(profile.trackCount),
                      static_cast<int>(profile.carCount), static_cast<int>(profile.careerSignature));
        m_rejected[slot] = size == 0 ? "it is empty" : why;
        // The header carries over only from a whole header of a version
        // this game writes or wrote; anything else starts from the defaults.
        if (size < PlayerProfile::kHeaderBytes || profile.version < 1 || profile.version > PlayerProfile::kVersion) {
            // The assignment also clears the owner and context pointers, hence the new Attach
            // before the defaults are filled.
            profile = PlayerProfile();
            profile.Attach(this, &m_context);
            profile.ResetToDefaults(true);
        }
        return false;
    }

    profile.ReadBlocks(bytes, size);
    // Runs a second time because the blocks bring in values the first pass had not seen, such as
    // the selected car and active bonus.
    profile.Sanitize();
    ApplyProfile(profile);
    return true;
}

int SaveManager::WriteSlot(PlayerProfile& profile, int slot) {
    if (!IsValidSlot(slot) || !m_loaded[slot]) return kNotLoaded;

    CaptureSettings(profile);
    std::uint8_t bytes[PlayerProfile::kFileBytes];
    profile.WriteRecord(bytes);
    int width = 0;
    int height = 0;
    GetShellSeam().GetWindowSize(width, height);
    // Width and height take 4 bytes each and the full-screen flag 1, filling bytes 793 to 801 of
    // the file.
    ByteSink tail(bytes + PlayerProfile::kRecordBytes, PlayerProfile::kFileBytes - PlayerProfile::kRecordBytes);
    tail.I32(width);
    tail.I32(height);
    tail.U8(GetShellSeam().IsFullScreen() ? 1 : 0);

    const std::string path = GetSlotPath(slot);
    if (path.empty()) {
        std::fprintf(stderr, "[SaveManager]: cannot save %s: no save folder\n", kSlotFileNames[slot]);
        return kWriteFailed;
    }
    // A rejected file that has gone meanwhile needs no protection.
    if (!m_rejected[slot].empty() && !FileHelper::GetInstance()->Exists(path.c_str())) m_rejected[slot].clear();
    if (!m_rejected[slot].empty()) {
        // Without career data nothing the player did can be told from a
        // fresh record: the file on disk stays until there is progress.
        if (!CareerKnown() && !HasProgress(profile)) return kKept;
        // The copy must succeed before the replacement below, otherwise the old bytes would be
        // lost.
        if (!KeepRejectedFile(slot, path)) return kWriteFailed;
    }
    // If this fails after a copy was kept, the rejection is already cleared, so the next save
    // tries again without making another copy.
    if (FileHelper::GetInstance()->ReplaceFile(path.c_str(), bytes, sizeof bytes) != 0) {
        std::fprintf(stderr, "[SaveManager]: cannot save %s: %s\n", path.c_str(), std::strerror(errno));
        return kWriteFailed;
    }
    return kWritten;
}

// Returns true when the file at path may be replaced: its bytes are in a copy, or it was empty and
// had none to keep. On false the rejection stays set, so a later save tries again.
bool SaveManager::KeepRejectedFile(int slot, const std::string& path) {
    std::vector<std::uint8_t> old;
    if (!ReadWholeFile(path, old)) {
        std::fprintf(stderr, "[SaveManager]: %s is not replaced: it cannot be read to keep a copy (%s)\n",
                     path.c_str(), std::strerror(errno));
        return false;
    }
    if (!old.empty()) {
        // Earlier copies are never overwritten (each may be the player's
        // only record from another data set): the copy goes to the first
        // free name, unless one of them already holds these bytes.
        std::string backup;
        bool kept = false;
        // Tries profile1.sav.bak, then profile1.sav.bak.2 and so on up to kMaxBackups, stopping at
        // the first name that is free or already holds the same bytes. A copy that cannot be read
        // counts as taken.
        for (int number = 1; number <= kMaxBackups && backup.empty(); ++number) {
            std::string name = path + ".bak";
            if (number > 1) name += "." + std::to_string(number);
            std::vector<std::uint8_t> existing;
            if (!FileHelper::GetInstance()->Exists(name.c_str()))
                backup = name;
            else if (ReadWholeFile(name, existing) && existing == old) {
                backup = name;
                kept = true;
            }
        }
        if (backup.empty()) {
            std::fprintf(stderr, "[SaveManager]: %s is not replaced: all %d copies %s.bak... are taken\n", path.c_str(),
                         kMaxBackups, path.c_str());
            return false;
        }
        if (!kept && FileHelper::GetInstance()->ReplaceFile(backup.c_str(), old.data(), old.size()) != 0) {
            std::fprintf(stderr, "[SaveManager]: %s is not replaced: cannot keep a copy in %s (%s)\n", path.c_str(),
                         backup.c_str(), std::strerror(errno));
            return false;
        }
        std::fprintf(stderr, "[SaveManager]: %s starts over because %s; its old bytes are kept in %s\n", path.c_str(),
                     m_rejected[slot].c_str(), backup.c_str());
    }
    m_rejected[slot].clear();
    return true;
}

// Compares the 685 bytes after the header with those of a fresh record. The header is left out
// because names, volumes and window state differ without any play; a changed key binding does
// count, as the bindings lie in the compared part.
bool SaveManager::HasProgress(const PlayerProfile& profile) const {
    PlayerProfile fresh;
    // Uses the same context as the real records so that both start from the same defaults, and no
    // owner, so this temporary record has no manager to save through.
    fresh.Attach(nullptr, &m_context);
    fresh.ResetToDefaults(true);
    std::uint8_t now[PlayerProfile::kRecordBytes];
    std::uint8_t start[PlayerProfile::kRecordBytes];
    profile.WriteRecord(now);
    fresh.WriteRecord(start);
    return std::memcmp(now + PlayerProfile::kHeaderBytes, start + PlayerProfile::kHeaderBytes,
                       PlayerProfile::kRecordBytes - PlayerProfile::kHeaderBytes) != 0;
}

// Before a load this writes nothing: WriteSlot returns kNotLoaded.
int SaveManager::Save() { return WriteSlot(GetProfile(), m_currentSlot); }

void SaveManager::CaptureSettings(PlayerProfile& profile) {
    // Stamped anew on each save, so a record whose header came from a rejected file is accepted at
    // the next load.
    profile.version = PlayerProfile::kVersion;
    profile.trackCount = PlayerProfile::kTrackCount;
    profile.carCount = PlayerProfile::kCarCount;
    profile.careerSignature = CurrentSignature();

    const SoundSeam& sound = GetSoundSeam();
    profile.masterVolume = sound.GetMasterVolume();
    // The base volumes are saved, not the current group gains, which can be set separately.
    profile.volumeMask2 = sound.GetGroupBaseVolume(kMaskEffects);
    profile.volumeMask20008 = sound.GetGroupBaseVolume(kMaskMusic);
    profile.volumeMask5FFF4 = sound.GetGroupBaseVolume(kMaskOther);

    if (const Settings* settings = m_context.settings) {
        profile.settingsSlot3 = static_cast<float>(settings->GetDouble(3));
        profile.settingsSlot0 = settings->GetInt(0);
        profile.settingsSlot1 = settings->GetInt(1);
    }

    const ShellSeam& shell = GetShellSeam();
    shell.GetWindowSize(profile.windowWidth, profile.windowHeight);
    profile.fullScreen = shell.IsFullScreen() ? 1.0f : 0.0f;
}

void SaveManager::ApplyProfile(PlayerProfile& profile) {
    SoundSeam& sound = GetSoundSeam();
    sound.SetMasterVolume(profile.masterVolume);
    const std::pair<std::uint32_t, float> groups[] = {
        {kMaskEffects, profile.volumeMask2}, {kMaskMusic, profile.volumeMask20008}, {kMaskOther, profile.volumeMask5FFF4}};
    for (const auto& [mask, volume] : groups) {
        // Both are needed: the first sets the gain, the second the value CaptureSettings reads
        // back at the next save.
        sound.SetGroupVolume(mask, volume);
        sound.SetGroupBaseVolume(mask, volume);
    }

    if (Settings* settings = m_context.settings) {
        settings->SetDouble(3, static_cast<double>(profile.settingsSlot3));
        settings->SetInt(0, profile.settingsSlot0);
        settings->SetInt(1, profile.settingsSlot1);
    }

    TextSeam& text = GetTextSeam();
    // A negative language leaves the current one in place, and an equal one avoids a needless
    // reload.
    if (profile.language >= 0 && profile.language != text.GetLanguage()) {
        text.SetLanguage(profile.language);
        // The texts are reloaded before the sprites and fonts, which follow the current language.
        text.ReloadLanguage();
        bool stateFlag = false;
        MenuSeam& menu = GetMenuSeam();
        if (menu.Exists()) {
            menu.UpdateLanguageSprites();
            stateFlag = menu.GetStateFlag();
            menu.SetBusy(true);
        }
        GetAppSeam().LoadFonts(stateFlag);
    }
}
