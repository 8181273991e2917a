#pragma once
// What every menu widget and page draws and measures with: the place and
// rectangles derived from an element of a layout sprite's frame, and an
// animation of a drawing sprite played at 24 ticks a second at that place.
// Coordinates are layout units.
#include <cstdint>

#include "zorvex/core/rect.h"
#include "zorvex/video/SColor.h"

class MenuItem;
class Sprite;

class MenuVisual {
public:
    using Rect = zorvex::core::rect<std::int16_t>;
    // One animation tick in ms (1000 / 24).
    static constexpr float kTickMs = 41.666668f;

    explicit MenuVisual(MenuItem* owner);
    virtual ~MenuVisual() = default;

    // Places the widget by element `layoutElement` of frame `layoutFrame`;
    // with a negative frame or element only the drawing sprite changes.
    void Setup(Sprite* layoutSprite, Sprite* drawingSprite, int layoutFrame, int layoutElement);
    // A negative animation (or no drawing sprite) stops the animation.
    void PlayAnimation(int animation, bool loop);
    void Update(int dtMs);
    bool IsFinished() const { return m_finished; }
    // Paints the current animation frame at the position moved by (dx, dy).
    void Draw(int dx, int dy, int flags);

    // The touch rectangle moved by the offset.
    Rect GetRect() const;
    int GetX() const { return m_x + m_offsetX; }
    int GetY() const { return m_y + m_offsetY; }
    // The position itself, without the offset.
    int GetPositionX() const { return m_x; }
    int GetPositionY() const { return m_y; }
    int GetAnimFrameOffsetX() const;
    int GetAnimFrameOffsetY() const;
    int GetInnerX() const { return m_inner.UpperLeftCorner.X; }
    int GetInnerY() const { return m_inner.UpperLeftCorner.Y; }
    int GetInnerWidth() const {
        return static_cast<std::int16_t>(m_inner.LowerRightCorner.X - m_inner.UpperLeftCorner.X);
    }
    int GetInnerHeight() const {
        return static_cast<std::int16_t>(m_inner.LowerRightCorner.Y - m_inner.UpperLeftCorner.Y);
    }
    int GetElementWidth() const { return m_element.getWidth(); }
    int GetElementHeight() const { return m_element.getHeight(); }
    // Moves the position and the touch rectangle (not the element and inner
    // rectangles).
    void MoveTo(int x, int y);

    void SetDrawingSprite(Sprite* sprite) { m_drawingSprite = sprite; }
    Sprite* GetDrawingSprite() const { return m_drawingSprite; }
    Sprite* GetLayoutSprite() const { return m_layoutSprite; }
    void SetColor(zorvex::video::SColor colour) { m_colour = colour; }
    zorvex::video::SColor GetColor() const { return m_colour; }
    void SetOffset(int x, int y) {
        m_offsetX = x;
        m_offsetY = y;
    }
    // The nested frame that element `layoutElement` of `layoutFrame` refers
    // to, or -1 (a plain element, or no layout sprite).
    int FindMarkerFrame(int layoutFrame, int layoutElement) const;

    // State, for the widgets and their tests.
    int GetAnimation() const { return m_animation; }
    int GetAnimFrame() const { return m_animFrame; }
    int GetTick() const { return m_tick; }
    int GetDuration() const { return m_duration; }
    double GetTickRemainder() const { return m_tickRemainder; }
    bool IsLooping() const { return m_loop; }
    const Rect& GetElementRect() const { return m_element; }
    const Rect& GetTouchRect() const { return m_touch; }
    const Rect& GetInnerRect() const { return m_inner; }
    MenuItem* GetOwner() const { return m_owner; }

private:
    int m_offsetX = 0;
    int m_offsetY = 0;
    MenuItem* m_owner;
    Sprite* m_drawingSprite = nullptr;
    Sprite* m_layoutSprite = nullptr;
    Rect m_element{0, 0, 0, 0};
    Rect m_touch{0, 0, 0, 0};
    Rect m_inner{0, 0, 0, 0};
    std::int16_t m_x = 0;
    std::int16_t m_y = 0;
    int m_animation = -1;
    int m_animFrame = 0;
    int m_tick = 0;
    int m_duration = 0;
    double m_tickRemainder = 0.0;
    bool m_loop = false;
    bool m_finished = false;
    float m_layoutScale = 1.0f;
    zorvex::video::SColor m_colour{255, 255, 255, 255};
};
