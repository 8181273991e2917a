#pragma once
// Owner of the player's persistent record. Loads "profile1.sav" once at
// start-up, checks that it belongs to this build's data, applies its volumes,
// options and language, and writes the whole record back on every Save.
// Writes are crash-safe: a temporary file beside the save is written, synced
// and renamed over it, so the save on disk is always a complete file.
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

    ProfileContext m_context;
    PlayerProfile m_profiles[kSlotCount];
    bool m_loaded[kSlotCount] = {};
    int m_currentSlot = -1;
};
