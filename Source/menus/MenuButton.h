#pragma once
// The push button: a text label with a state machine. A touch inside presses
// it, releasing inside plays its activation animation with a click sound,
// and when that animation ends the button reports one activation and, with a
// target, asks the menu manager for the page. It draws its state's animation
// at the four corners of its text, an underlay behind the text, an optional
// icon and a text shadow. In states 4 and 5 it captures a key for the
// controls screen.
//
// States: 0 hidden, 1 normal, 2 pressed, 3 activating, 4 waiting for a key,
// 5 key received.
#include "menus/MenuText.h"
#include "zorvex/core/rect.h"

class Sprite;
class SpriteFont;

class MenuButton : public MenuText {
public:
    using Rect = zorvex::core::rect<std::int16_t>;
    static constexpr int kDefaultClickSound = 347;

    MenuButton(MenuItem* parent, int id, int kind);

    void Update(int dtMs) override;
    void Draw() override;
    void OnTouchBegan(float x, float y) override;
    void OnTouchEnded(float x, float y) override;
    void OnTouchMoved(float x, float y) override;
    void CancelPress() override;
    void SetEnabled(bool enabled) override;
    void SetVisible(bool visible) override;
    void ClearEvents() override { m_activated = false; }

    virtual void SetButtonLayout(int textId, int spriteRow, int layoutFrame, int layoutElement, int normalAnim,
                                 int pressedAnim, int activationAnim, int verticalAlignment, int horizontalAlignment,
                                 int fontIndex, int widthLimit, int clickSound);
    // Half-size icon frame of a sprite set's sprite, aligned in the text
    // rectangle.
    virtual void SetIcon(int spriteRow, int frame, int verticalAlignment, int horizontalAlignment);
    virtual void SetUnderlay(Sprite* sprite, int left, int middle, int right);
    virtual void SetPressedUnderlay(Sprite* sprite, int left, int middle, int right);
    // Nothing when `state` is the current one and not forced.
    virtual void EnterState(int state, bool force);
    // The text id only: an own string in use stays shown.
    virtual void SetTextId(int id);
    // 0 none, -1 back; a negative screen never replaces.
    virtual void SetTarget(int screen, bool replace);
    virtual void UpdateTouchRect(SpriteFont* font, int x, int y, int width, int height, int alignmentFlags);
    // True in the one update in which the activation completed.
    virtual bool WasActivated() const { return m_activated; }
    virtual void SetPressedOffset(int dx, int dy);

    // The player-profile action whose key the button shows in state 5.
    int m_keyAction = 0;

    const Rect& GetTouchRect() const { return m_touchRect; }
    const Rect& GetTextRect() const { return m_textRect; }
    int GetTargetScreen() const { return m_target; }
    bool GetReplace() const { return m_replace; }
    int GetClickSound() const { return m_clickSound; }
    int GetPressedOffsetX() const { return m_pressedOffsetX; }
    int GetPressedOffsetY() const { return m_pressedOffsetY; }
    // The left, middle and right frames of the two underlays.
    const int* GetUnderlayFrames() const { return m_underlayFrames; }
    const int* GetPressedUnderlayFrames() const { return m_pressedUnderlayFrames; }

private:
    // The text and the font, or false when the button has no text to show.
    bool TextAndFont(const char*& text, SpriteFont*& font) const;
    void ShowKey();
    void OnTouch(float x, float y, int phase);
    void DrawIcon(const Rect& rect) const;
    void DrawCorners(SpriteFont* font, const Rect& rect);

    Rect m_touchRect{0, 0, 0, 0};
    Rect m_textRect{0, 0, 0, 0};
    bool m_activated = false;
    int m_target = 0;
    bool m_replace = false;
    int m_normalAnim = 0;
    int m_pressedAnim = 0;
    int m_activationAnim = 0;
    Sprite* m_icon = nullptr;
    int m_iconFrame = 0;
    int m_iconVertical = 0;
    int m_iconHorizontal = 0;
    Sprite* m_underlay = nullptr;
    int m_underlayFrames[3] = {0, 0, 0};
    Sprite* m_pressedUnderlay = nullptr;
    int m_pressedUnderlayFrames[3] = {0, 0, 0};
    int m_clickSound = kDefaultClickSound;
    int m_pressedOffsetX;
    int m_pressedOffsetY;
};
