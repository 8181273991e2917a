#pragma once
// Key events of the engine become the game's per-player key masks through a
// table of 32 key bindings refreshed from the player profile every frame.
// The router sits in front of the application as the device's receiver: it
// handles the key table and hands every event on to the application.
#include <cstdint>
#include <functional>

#include "zorvex/IEventReceiver.h"

class KeyStateReceiver;
class PlayerProfile;

namespace desktop {

class Gamepad;

struct KeyTableEntry {
    std::uint32_t mask;
    int key;
};

class KeyTable {
public:
    static constexpr int kEntries = 32;
    KeyTable();
    // Entries from the profile's bindings and the keyboard layout.
    void Refresh(const PlayerProfile& profile, bool french);
    const KeyTableEntry& operator[](int i) const { return m_entries[i]; }
    // Sets the masks a key drives on player 0.
    void Apply(KeyStateReceiver& keys, int key, bool pressed) const;

private:
    KeyTableEntry m_entries[kEntries];
};

// True while a rewind of the race plays back.
bool IsRaceRewinding();
// The debug test login: the user named by the first word of
// "../test_user.txt", else the settings' test account put into the online
// services' user-name and password fields; then an invitation of kind 2.
void TestLogin();

class InputRouter : public zorvex::IEventReceiver {
public:
    bool onEvent(const zorvex::SEvent& event) override;
    // The per-frame refresh of the key table from the running game's profile.
    void RefreshKeyTable();

    KeyTable table;
    Gamepad* gamepad = nullptr;
    std::function<bool()> isFrenchLayout;
    // Whether the race is rewinding.
    std::function<bool()> isRewinding = IsRaceRewinding;
    // Where the events go after the key table; the application when empty.
    zorvex::IEventReceiver* next = nullptr;

private:
    // False when the event stops before the key table (it then reaches
    // neither the table nor the camera).
    bool HandleKey(const zorvex::SEvent& event);
    bool m_mouseHeld = false;
};

} // namespace desktop
