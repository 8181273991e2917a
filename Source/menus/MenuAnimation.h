#pragma once
// Two decoration widgets: an animation of a menu sprite looping at the
// place of a layout element, and a rectangle filled with one colour that
// starts out spanning two layout elements and can be moved and resized.
// Neither takes touches or commands.
#include "menus/MenuItem.h"
#include "zorvex/video/SColor.h"

// States: 0 stopped, 1 playing.
class MenuAnimation : public MenuItem {
public:
    MenuAnimation(MenuItem* parent, int id, int kind);
    ~MenuAnimation() override;

    void Update(int dtMs) override;
    void Draw() override;

    virtual void SetLayout(int spriteSet, int layoutFrame, int element, int animation);
    // 1 restarts the animation from its first frame; 0 stops it.
    void SetState(int state);
    int GetState() const { return m_state; }

private:
    int m_state = 0;
    int m_spriteSet = 0;
    int m_drawingSet = 0;
    int m_layoutFrame = 2;
    int m_element = 0;
    int m_animation = 0;
};

// States: 0 hidden, anything else shown.
class MenuColorRect : public MenuItem {
public:
    MenuColorRect(MenuItem* parent, int id, int kind);
    ~MenuColorRect() override;

    void Update(int dtMs) override { (void)dtMs; }
    void Draw() override;
    void SetEnabled(bool enabled) override;
    void SetVisible(bool visible) override;

    // From element `element`'s place to the bottom-right corner of element
    // `cornerElement`.
    virtual void SetLayout(int spriteSet, int layoutFrame, int element, int cornerElement);
    virtual void SetPosition(int x, int y);
    virtual void SetSize(int width, int height);
    virtual void SetColor(zorvex::video::SColor colour) { m_colour = colour; }
    // The size the layout gave.
    virtual int GetLayoutWidth() const { return m_layoutWidth; }
    virtual int GetLayoutHeight() const { return m_layoutHeight; }

    void SetState(int state) { m_state = state; }
    int GetState() const { return m_state; }
    // x1, y1, x2, y2 in layout units.
    const int* GetRect() const { return m_rect; }

private:
    void UpdateRect();

    int m_state = 0;
    int m_x = 0;
    int m_y = 0;
    int m_width = 0;
    int m_height = 0;
    int m_layoutX = 0;
    int m_layoutY = 0;
    int m_layoutWidth = 0;
    int m_layoutHeight = 0;
    zorvex::video::SColor m_colour{255, 255, 255, 255};
    int m_rect[4] = {0, 0, 0, 0};
    int m_spriteSet = 0;
    int m_drawingSet = 0;
    int m_layoutFrame = 2;
    int m_element = 0;
    int m_cornerElement = 0;
};
