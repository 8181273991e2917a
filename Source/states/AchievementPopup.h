#pragma once
// The in-race banner for achievements the player unlocked and has not seen
// yet: five seconds each, one after another, fading in and out, with a sound.
// One popup at a time exists, from a track's load to the track scene's end.
#include <cstdint>
#include <deque>

class Sprite;
class SpriteFont;

class AchievementPopup {
public:
    static constexpr int kShowMs = 5000;
    static constexpr int kFadeMs = 255;
    static constexpr int kSound = 359;
    static constexpr int kFrame = 8;

    // The popup; created on first use, when it queues every unlocked
    // achievement not yet shown.
    static AchievementPopup* GetOrCreate();
    // The popup when it exists, else null.
    static AchievementPopup* GetInstance();
    static void Release();

    // Shows the achievement now when nothing shows and nothing waits, else
    // queues it.
    void Enqueue(int index);
    void Update(int dtMs);
    void Render();

    // The banner's opacity with that much time left: rising over the first
    // 255 ms, falling over the last 255 ms.
    static int Opacity(int timeLeftMs);

    int GetTimeLeftMs() const { return m_timeLeftMs; }
    int GetCurrent() const { return m_current; }
    int GetNameTextId() const { return m_nameTextId; }
    const std::deque<int>& GetQueue() const { return m_queue; }

private:
    AchievementPopup();
    void Show(int index);

    int m_screenWidth = 0;
    int m_screenHeight = 0;
    Sprite* m_menuSprite = nullptr;
    SpriteFont* m_smallFont = nullptr;
    SpriteFont* m_mediumFont = nullptr;
    std::uint16_t m_timeLeftMs = 0;
    int m_nameTextId = 0;
    int m_current = 0;
    std::deque<int> m_queue;
};
