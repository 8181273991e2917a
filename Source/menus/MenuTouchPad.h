#pragma once
// Two small widgets: an invisible drag area that keeps the touch for itself
// while the finger moves and tells its owner where the finger is and how
// far it moved; and a texture drawn into a rectangle of the layout.
#include <boost/intrusive_ptr.hpp>

#include "menus/MenuItem.h"
#include "zorvex/core/rect.h"

namespace zorvex::video {
class ITexture;
}

// States: 0 off, 1 idle, 2 dragging.
class MenuTouchPad : public MenuItem {
public:
    MenuTouchPad(MenuItem* parent, int id, int kind);

    void Update(int dtMs) override;
    void OnTouchBegan(float x, float y) override;
    void OnTouchEnded(float x, float y) override;
    void OnTouchMoved(float x, float y) override;
    void ClearEvents() override { m_moved = false; }

    // The area from element `firstElement`'s top-left corner to element
    // `secondElement`'s bottom-right corner.
    virtual void SetLayout(int spriteRow, int layoutFrame, int firstElement, int secondElement);
    virtual void GetPosition(float* x, float* y) const;
    // The current position less the previous one.
    virtual void GetDelta(float* dx, float* dy) const;
    // True for the frame after a move arrived.
    virtual bool HasMoved() const { return m_moved; }

    void SetState(int state);
    int GetState() const { return m_state; }
    bool IsActive() const { return m_active; }
    bool IsTouching() const { return m_touching; }
    const zorvex::core::rect<std::int16_t>& GetTouchRect() const { return m_touchRect; }

private:
    // The point in layout units and whether the touch counts.
    bool LayoutPoint(float x, float y, float& px, float& py) const;

    int m_state = 1;
    bool m_active = true;
    bool m_touching = false;
    zorvex::core::rect<std::int16_t> m_touchRect{0, 0, 0, 0};
    std::int16_t m_x = 0;
    std::int16_t m_y = 0;
    std::int16_t m_width = 0;
    std::int16_t m_height = 0;
    float m_currentX = 0.0f;
    float m_currentY = 0.0f;
    float m_previousX = 0.0f;
    float m_previousY = 0.0f;
    bool m_moved = false;
    bool m_movePending = false;
    int m_layoutRow = 0;
    int m_layoutFrame = 0;
    int m_firstElement = 0;
    int m_secondElement = 1;
};

// States: 0 hidden, 1 shown.
class MenuImage : public MenuItem {
public:
    using Texture = boost::intrusive_ptr<zorvex::video::ITexture>;

    MenuImage(MenuItem* parent, int id, int kind);
    ~MenuImage() override;

    void Update(int dtMs) override { (void)dtMs; }
    void Draw() override;
    void SetEnabled(bool enabled) override;
    void SetVisible(bool visible) override;

    // Placed and sized by the layout element.
    virtual void SetLayout(const Texture& texture, int spriteRow, int layoutFrame, int layoutElement);
    virtual void SetTexture(const Texture& texture) { m_texture = texture; }
    virtual void SetPosition(int x, int y) {
        m_x = x;
        m_y = y;
    }
    virtual void SetSize(int width, int height) {
        m_width = width;
        m_height = height;
    }

    void SetState(int state);
    int GetState() const { return m_state; }
    bool IsShown() const { return m_shown; }
    int GetX() const { return m_x; }
    int GetY() const { return m_y; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

private:
    int m_state = 1;
    bool m_shown = true;
    int m_x = 0;
    int m_y = 0;
    int m_width = 10;
    int m_height = 10;
    Texture m_texture;
    int m_layoutRow = 0;
    int m_drawingRow = 0;
    int m_layoutFrame = 2;
    int m_layoutElement = 0;
};
