#pragma once
// A HUD text: a list of lines of which the last is drawn with a sprite font
// at a fixed point of the virtual screen, with fade-in, fade-out and pop
// animations driven by Update.
#include <string>
#include <vector>

#include "zorvex/core/position2d.h"
#include "zorvex/video/SColor.h"

class SpriteFont;

struct HudTextLine {
    std::string text;
    float remaining = 0.0f;  // seconds
    int tag = 0;
    zorvex::video::SColor colour{0xFFFFFFFFu};
};

class HudTextLabel {
public:
    enum State { kShown = 0, kHidden = 1, kFadingIn = 2, kFadingOut = 3, kPopping = 4 };
    static constexpr float kFadeSeconds = 0.5f;
    static constexpr float kPopSeconds = 0.3f;
    static constexpr float kMultiplayerStepSeconds = 0.1f;

    HudTextLabel();
    virtual ~HudTextLabel() = default;
    virtual void SetPosition(const zorvex::core::position2d<int>& position) { m_Position = position; }

    SpriteFont* GetFont() const { return m_pFont; }
    // Looks the font up by sprite name in the sprite manager.
    void SetFont(const char* spriteName);
    void SetAlignment(int alignment) { m_nAlignment = alignment; }
    void SetFirstLineColour(zorvex::video::SColor colour);
    void AddLine(const char* text, float seconds, int tag, zorvex::video::SColor colour);
    // Line 0 gets the text and 0.5 s; an empty label gets a white line.
    void SetText(const char* text);
    void Show();
    void Hide();
    // Enters one of the animated states (2 fade in, 3 fade out, 4 pop).
    void SetState(int state);
    void Update(float seconds);
    void Draw();

    int GetState() const { return m_nState; }
    float GetScale() const { return m_fScale; }
    const std::vector<HudTextLine>& GetLines() const { return m_vLines; }
    zorvex::video::SColor GetColour() const { return m_Colour; }
    const zorvex::core::position2d<int>& GetPosition() const { return m_Position; }

private:
    void Enter(int state);

    int m_nState = kShown;
    float m_fStateTime = 0.0f;
    float m_fScale = 1.0f;
    std::vector<HudTextLine> m_vLines;
    zorvex::core::position2d<int> m_Position{0, 0};
    zorvex::video::SColor m_Colour{0xFFFFFFFFu};
    SpriteFont* m_pFont = nullptr;
    int m_nAlignment = 17;
};
