#include "input/KeyStateReceiver.h"

KeyStateReceiver::~KeyStateReceiver() { Reset(); }

KeyRecord* KeyStateReceiver::SetKeyState(int down, std::uint32_t mask, int player) {
    if (!ValidPlayer(player)) return nullptr;
    KeyRecord& record = m_records[player];
    const bool held = (mask & record.held) != 0;
    if (down == 1 && !held) {
        // A press after a tap's release in the same frame: the key stays down.
        record.laterReleases &= ~mask;
        record.pendingPresses |= mask;
        return &record;
    }
    if (down == 1 && (mask & record.pendingReleases) != 0) {
        // Released and pressed again before the update: the release goes
        // first, the press follows in the next frame.
        record.laterPresses |= mask;
        return &record;
    }
    if (down == 0 && held) {
        if ((mask & record.laterPresses) != 0) {
            // The press that followed a release is let go again: the key
            // ends up released, as the pending release already says.
            record.laterPresses &= ~mask;
            return &record;
        }
        record.pendingReleases |= mask;
        return &record;
    }
    if (down == 0 && (mask & record.pendingPresses) != 0) {
        // A tap between two frames: pressed in the next frame, released in
        // the one after.
        record.laterReleases |= mask;
        return &record;
    }
    return nullptr;
}

void KeyStateReceiver::Update() {
    for (int player = 0; player < kPlayerCount; ++player) {
        KeyRecord& record = m_records[player];
        const bool newPress = record.pendingPresses != 0 && (record.pendingPresses & record.held) == 0;
        const bool newRelease = record.pendingReleases != 0 && (record.pendingReleases & record.held) != 0;
        record.held = (record.held | record.pendingPresses) & ~record.pendingReleases;
        record.pressed = record.pendingPresses;
        record.released = record.pendingReleases;
        record.pendingPresses = record.laterPresses;
        record.pendingReleases = record.laterReleases;
        record.laterPresses = 0;
        record.laterReleases = 0;
        if (newPress) OnKey(kPressed, player);
        if (newRelease) OnKey(kReleased, player);
    }
}

std::uint32_t KeyStateReceiver::GetKeyMask(int kind, int player) const {
    if (!ValidPlayer(player)) return 0;
    const KeyRecord& record = m_records[player];
    switch (kind) {
    case kPressed: return record.pressed;
    case kHeld: return record.held;
    case kReleased: return record.released;
    default: return 0;
    }
}

bool KeyStateReceiver::CheckKeyState(int kind, std::int32_t mask, int player) const {
    if (mask <= 0) return false;
    return (GetKeyMask(kind, player) & static_cast<std::uint32_t>(mask)) != 0;
}

void KeyStateReceiver::Reset() {
    for (KeyRecord& record : m_records) record = KeyRecord{};
}
