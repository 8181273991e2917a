#pragma once
// Keyboard and controller input for the game states: presses and releases
// arrive as bit masks and are folded once per frame into a held mask and the
// masks of keys pressed and released this frame. A key changes at most once a
// frame: a tap (press and release) between two frames is a press in the next
// frame and a release in the one after, so no tap is lost however slowly the
// frames come.
#include <cstdint>

struct KeyRecord {
    std::uint32_t pressed = 0;          // pressed this frame
    std::uint32_t held = 0;
    std::uint32_t released = 0;         // released this frame
    std::uint32_t pendingPresses = 0;
    std::uint32_t pendingReleases = 0;
    // The second change of a key within one frame (the release of a tap, the
    // press after a release), folded in one update later.
    std::uint32_t laterPresses = 0;
    std::uint32_t laterReleases = 0;
};

class KeyStateReceiver {
public:
    static constexpr int kPlayerCount = 1;
    enum Kind { kPressed = 0, kHeld = 1, kReleased = 2 };

    KeyStateReceiver() = default;
    virtual ~KeyStateReceiver();

    // kind 0 on a new press, 2 on a new release.
    virtual void OnKey(int kind, int player) = 0;

    // Records a press (down == 1) of keys not held or a release (down == 0)
    // of held keys, or the second change of a key within one frame (see
    // above); returns the player's record, or null when ignored.
    KeyRecord* SetKeyState(int down, std::uint32_t mask, int player);
    // Folds the pending presses and releases in.
    void Update();
    bool CheckKeyState(int kind, std::int32_t mask, int player) const;
    std::uint32_t GetKeyMask(int kind, int player) const;
    // True while the first player holds the key (a mask bit).
    bool IsKeyDown(int key) const { return CheckKeyState(kHeld, key, 0); }
    void Reset();

private:
    static bool ValidPlayer(int player) { return player >= 0 && player < kPlayerCount; }

    KeyRecord m_records[kPlayerCount];
};
