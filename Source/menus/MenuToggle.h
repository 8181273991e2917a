#pragma once
// The on/off switch: an animated switch graphic with an optional label and
// an "on" or "off" caption drawn on the switch. A touch that ends on the
// switch flips it, plays a sound and raises a one-frame toggled event.
//
// States: 0 inactive, 1 normal, 2 pressed.
#include <cstdint>
#include <string>

#include "menus/MenuItem.h"

class MenuToggle : public MenuItem {
public:
    MenuToggle(MenuItem* parent, int id, int kind);
    ~MenuToggle() override;

    void Update(int dtMs) override;
    void Draw() override;
    void OnTouchBegan(float x, float y) override;
    void OnTouchEnded(float x, float y) override;
    void OnTouchMoved(float x, float y) override;
    void CancelPress() override;
    // Exactly "SwitchOn" or "SwitchOff".
    void OnCommand(const std::string& text, float arg) override;
    void SetEnabled(bool enabled) override;
    void ClearEvents() override { m_toggled = false; }

    virtual void SetLayout(bool on, int spriteRow, int layoutFrame, int visualElement, int labelModule,
                           int normalOnAnim, int pressedOnAnim, int normalOffAnim, int pressedOffAnim,
                           int labelTextId, int onTextId, int offTextId, int labelFont, int onFont, int offFont,
                           int sound);
    virtual void SetLabelAlignment(int vertical, int horizontal) {
        m_labelVertical = vertical;
        m_labelHorizontal = horizontal;
    }
    virtual int GetLabelX() const;
    virtual int GetLabelY() const;
    virtual int GetLabelFlags() const;
    // True in the one update after a flip by touch.
    virtual bool WasToggled() const { return m_toggled; }

    // Replays the animation of the current state for the new value.
    void SetOn(bool on);
    bool IsOn() const { return m_on; }
    void SetState(int state);
    int GetState() const { return m_state; }
    // Whether the switch element is a marker frame giving caption points.
    bool HasCaptionPoints() const { return m_hasCaptionPoints; }
    int GetOnCaptionX() const { return m_onX; }
    int GetOnCaptionY() const { return m_onY; }
    int GetOffCaptionX() const { return m_offX; }
    int GetOffCaptionY() const { return m_offY; }

private:
    void OnTouch(float x, float y, int phase);

    int m_state = 1;
    int m_labelX = 0;
    int m_labelY = 0;
    int m_labelWidth = 0;
    int m_labelHeight = 0;
    int m_labelVertical = 0;
    int m_labelHorizontal = 0;
    std::int16_t m_onX = 0;
    std::int16_t m_onY = 0;
    std::int16_t m_offX = 0;
    std::int16_t m_offY = 0;
    bool m_hasCaptionPoints = false;
    bool m_toggled = false;
    bool m_toggledLatch = false;
    bool m_on = true;
    int m_spriteRow = 0;
    int m_layoutFrame = 2;
    int m_visualElement = 0;
    int m_labelModule = 0;
    // Normal on, pressed on, normal off, pressed off.
    int m_animations[4] = {0, 0, 0, 0};
    int m_labelTextId = -1;
    int m_onTextId = 0x40014;
    int m_offTextId = 0x40015;
    int m_labelFont = 2;
    int m_onFont = 4;
    int m_offFont = 4;
    int m_sound = 347;
};
