#pragma once
// A full-screen comic-page player: one storyboard picture (frame 0 of its
// sprite is the whole page), the view framed on one panel of the page,
// pans from panel to panel through the overview (panel 0) and caption
// bubbles with localised text, each optionally with a voice-over. The
// owning game state queues timed events before the widget runs; the widget
// plays them against its own story clock, which stands still during pans.
// A voice-over longer or shorter than its caption's scripted time shifts
// the rest of the script by the difference.
#include <cstdint>
#include <vector>

#include "menus/MenuItem.h"
#include "qan/QanHandle.h"
#include "zorvex/core/rect.h"

class Sprite;

class MenuStoryboard : public MenuItem {
public:
    using Rect = zorvex::core::rect<std::int16_t>;
    // The storyboards of the file table: ten mission intros, then eleven
    // mission outros.
    static constexpr int kStoryboardCount = 21;

    enum EventKind { kCaption = 0, kPan = 1, kMarker = 2, kEnd = 3 };
    enum State { kRunning = 0, kPanning = 1, kFinished = 2 };

    // One queued script step.
    struct StoryEvent {
        int kind = 0;
        // Story-clock seconds at which it fires.
        float time = 0.0f;
        // How long a caption stays up (seconds).
        float duration = 0.0f;
        // The bubble of a caption, the panel of a pan, a marker's value.
        int target = 0;
        int textId = 0;
        // A caption's voice-over; -1 none.
        int soundId = 0;
    };
    struct StoryBubble {
        int textId = -1;
        // -0.5 or less: never hides.
        float duration = 0.0f;
        bool shown = false;
        float shownTime = 0.0f;
        float fade = 0.0f;
        // 0 plain bottom edge, 1 tail at the left, 2 tail at the right,
        // other values no bottom edge.
        int tailKind = 0;
        // 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right of the
        // anchor rectangle; other values centred on it.
        int anchorKind = 0;
        // Above 0 the caption wraps at this width, else at the anchor's.
        float wrapWidth = 0.0f;
        Rect anchor{0, 0, 0, 0};
    };

    MenuStoryboard(MenuItem* parent, int id, int kind);
    ~MenuStoryboard() override;

    void Update(int dtMs) override;
    void Draw() override;

    // Loads storyboard `index` of the file table (nothing outside it) with
    // its four panels; the story opens on panel 1.
    void Load(int index);
    // A panel from the top-left of one module of a frame to the
    // bottom-right of another.
    void AddPanel(int frame, int firstModule, int secondModule);
    void AddBubble(int frame, int module, int tailKind, int anchorKind, float wrapWidth);
    void AddCaptionEvent(float time, int bubble, int textId, float duration, int soundId);
    void AddPanEvent(float time, int panel);
    void AddMarkerEvent(float time, int value);
    // The story finishes at this time.
    void AddEndEvent(float time);
    void PauseVoices();
    void StopVoices();
    void ResumeVoices();
    // Empties the script, unloads the storyboard and stops the voices.
    void Reset();

    // The file names of a storyboard of the table; null outside it.
    static const char* SpriteFileName(int index);
    static const char* TextureFileName(int index);

    // State, for the owning game state and the tests.
    int GetState() const { return m_state; }
    float GetClock() const { return m_clock; }
    float GetPanProgress() const { return m_panProgress; }
    float GetCurrentPanel() const { return m_currentPanel; }
    int GetStoryboardIndex() const { return m_storyboardIndex; }
    Sprite* GetSprite() const { return m_sprite; }
    float GetViewOffsetX() const { return m_viewOffsetX; }
    float GetViewOffsetY() const { return m_viewOffsetY; }
    float GetScaleX() const { return m_scaleX; }
    float GetScaleY() const { return m_scaleY; }
    const std::vector<StoryEvent>& GetEvents() const { return m_events; }
    const std::vector<StoryBubble>& GetBubbles() const { return m_bubbles; }
    const std::vector<Rect>& GetPanels() const { return m_panels; }
    std::size_t GetVoiceCount() const { return m_voices.size(); }

    // The box a caption of that text size gets: columns and rows of tiles.
    static void BoxTiles(int textWidth, int textHeight, int tileWidth, int tileHeight, int& columns, int& rows);

private:
    void AddEvent(int kind, float time, int target, int textId, float duration, int soundId);
    void FitView(const Rect& rect);
    // Carries out the front event; false when the story finished.
    bool RunEvent(const StoryEvent& event);
    void DrawBubble(StoryBubble& bubble);
    const Rect* Panel(int index) const;

    std::vector<StoryEvent> m_events;
    std::vector<StoryBubble> m_bubbles;
    std::vector<Rect> m_panels;
    float m_clock = 0.0f;
    float m_panProgress = 0.0f;
    int m_state = kRunning;
    Sprite* m_sprite = nullptr;
    int m_storyboardIndex = -1;
    float m_viewOffsetX = 0.0f;
    float m_viewOffsetY = 0.0f;
    float m_scaleY = 1.0f;
    float m_scaleX = 1.0f;
    int m_panStart = 0;
    int m_panTarget = 0;
    float m_currentPanel = 1.0f;
    std::vector<QanEmitterHandle> m_voices;
};
