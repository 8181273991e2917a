#pragma once
// A value in a range: a track with a knob the player drags along it, and a
// caption at a text element of the layout. Horizontal or vertical by the
// shape of the track. Moving the knob by touch raises a one-frame changed
// event.
#include <string>

#include "menus/MenuItem.h"

class MenuVisual;

class MenuSlider : public MenuItem {
public:
    MenuSlider(MenuItem* parent, int id, int kind);
    ~MenuSlider() override;

    void Update(int dtMs) override;
    void Draw() override;
    void OnTouchBegan(float x, float y) override;
    void OnTouchEnded(float x, float y) override;
    void OnTouchMoved(float x, float y) override;
    // "SetValue" sets the argument as the value.
    void OnCommand(const std::string& text, float arg) override;
    void SetEnabled(bool enabled) override;
    void SetVisible(bool visible) override;
    void ClearEvents() override { m_changed = false; }

    virtual void SetLayout(int spriteSet, int layoutFrame, int trackElement, int knobElement, int textElement,
                           int trackAnim, int trackPressedAnim, int knobAnim, int knobPressedAnim, int minimum,
                           int maximum, int textId, int fontIndex, int pressSound, int releaseSound);
    virtual void SetTextAlignment(int vertical, int horizontal) {
        m_textVertical = vertical;
        m_textHorizontal = horizontal;
    }
    virtual bool IsDragging() const { return m_dragState == 1; }
    virtual bool WasChanged() const { return m_changed; }
    virtual int GetTextX() const;
    virtual int GetTextY() const;
    virtual int GetTextFlags() const;
    virtual void SetVertical(bool vertical) { m_vertical = vertical; }
    virtual bool IsVertical() const { return m_vertical; }

    // Places the knob for the value (not clamped, no changed event).
    void SetValue(float value);
    float GetValue() const;
    float GetMinimum() const { return m_minimum; }
    float GetMaximum() const { return m_maximum; }
    // 0 idle, 1 dragging (the slider then holds the press).
    void SetDragState(int state);

    MenuVisual* GetTrack() const { return m_visual; }
    MenuVisual* GetKnob() const { return m_knob; }
    // The knob's position along the track.
    int GetKnobPosition() const;

private:
    struct Span {
        int start;
        int end;
        int size;
        int knobSize;
    };
    Span Along() const;
    void MoveKnobAlong(int position);
    void MoveKnobTo(int x, int y);
    // The touch in layout units and whether it counts.
    bool TouchPoint(float x, float y, int& px, int& py) const;
    bool OnTrackOrKnob(int x, int y) const;

    MenuVisual* m_knob;
    int m_dragState = 0;
    bool m_changed = false;
    bool m_changePending = false;
    int m_spriteSet = 0;
    int m_layoutFrame = 2;
    int m_trackElement = 0;
    int m_knobElement = 0;
    int m_textElement = 0;
    int m_trackAnim = 0;
    int m_trackPressedAnim = 0;
    int m_knobAnim = 0;
    int m_knobPressedAnim = 0;
    float m_minimum = 0.0f;
    float m_maximum = 100.0f;
    int m_textId = 0x40000;
    int m_fontIndex = 2;
    int m_pressSound = 335;
    int m_releaseSound = 336;
    int m_textVertical = 0;
    int m_textHorizontal = 0;
    int m_textX = 0;
    int m_textY = 0;
    int m_textWidth = 0;
    int m_textHeight = 0;
    bool m_vertical = false;
};
