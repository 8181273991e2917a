#pragma once
// Owner of the player's persistent record. Loads "profile1.sav" once at
// start-up, checks that it belongs to this build's data, applies its volumes,
// options and language, and writes the whole record back on every Save.
// Writes are crash-safe: a temporary file beside the save is written, synced
// and renamed over it, so the save on disk is always a complete file. A file
// that is not accepted (other data, unreadable) is copied to "<file>.bak"
// (or, when that exists, the first free "<file>.bak.2", "<file>.bak.3", ...)
// before it is first replaced, and without career data it is not replaced at
// start-up at all.
#include <string>

#include "profile/PlayerProfile.h"

class SaveManager {
public:
    static constexpr int kSlotCount = 1;
    static const char* const kSlotFileNames[kSlotCount];

    explicit SaveManager(const ProfileContext& context = {});
    virtual ~SaveManager() = default;
    SaveManager(const SaveManager&) = delete;
    SaveManager& operator=(const SaveManager&) = delete;

    // Start-up load: reads the slot, or, when it has no usable file, writes
    // the current record to it.
    void Load(int slot);
    // True when the slot was (or already had been) loaded from its file.
    bool ReadSlot(int slot);
    // What a write did: kWritten (0) when the file was written; otherwise
    // nothing was written because the slot is not loaded (kNotLoaded) or the
    // write failed (kWriteFailed, which is logged). Non-zero, as true, still
    // means that nothing was written.
    static constexpr int kWritten = 0;
    static constexpr int kNotLoaded = 1;
    static constexpr int kWriteFailed = 2;
    // Nothing was written because the file on disk, not accepted at
    // start-up, is kept until the record holds progress (without career
    // data nothing else can be told from a fresh record).
    static constexpr int kKept = 3;
    int WriteSlot(PlayerProfile& profile, int slot);
    // WriteSlot(GetProfile(), current slot).
    int Save();

    PlayerProfile& GetProfile();
    PlayerProfile& GetSlotProfile(int slot);
    int GetCurrentSlot() const { return m_currentSlot; }
    bool IsSlotLoaded(int slot) const;

    // Copies the live values (volumes, settings, window) into the record.
    void CaptureSettings(PlayerProfile& profile);
    // Pushes the record's volumes, settings and language into the game.
    void ApplyProfile(PlayerProfile& profile);
    // Full path of the slot's file; empty when there is no save folder.
    std::string GetSlotPath(int slot) const;

    const ProfileContext& GetContext() const { return m_context; }

private:
    bool IsValidSlot(int slot) const { return slot >= 0 && slot < kSlotCount; }
    int CurrentSignature() const;
    // False when the career data could not be read (no signature exists).
    bool CareerKnown() const;
    // True when the record's blocks after the header differ from a fresh
    // record's.
    bool HasProgress(const PlayerProfile& profile) const;
    // Copies the slot's rejected file to the first free backup name before
    // it is first replaced (a backup already holding its bytes is kept);
    // false (and logged) when the copy cannot be made.
    bool KeepRejectedFile(int slot, const std::string& path);
    // Backups of one save file: "<file>.bak", "<file>.bak.2" ... up to this.
    static constexpr int kMaxBackups = 99;

    ProfileContext m_context;
    PlayerProfile m_profiles[kSlotCount];
    bool m_loaded[kSlotCount] = {};
    // Why the file on disk was not accepted; empty when it was, or when its
    // bytes have been kept.
    std::string m_rejected[kSlotCount];
    int m_currentSlot = -1;
};
