/*
 * Turns a layout element into a position and rectangles, and steps and paints a sprite animation
 * there. Setup does the measuring and stops any running animation, PlayAnimation starts one from
 * its first frame, Update converts elapsed milliseconds into ticks and picks the frame, and Draw
 * paints it. Neither sprite is freed here, so both must outlive their use by the visual.
 */
#include "menus/MenuVisual.h"

#include "ui/Sprite.h"
#include "ui/UiHost.h"

namespace {
// The cast cuts towards zero: 15 at a scale of 1.5 gives 22.5 and becomes 22, and -15 becomes -22.
std::int16_t Scaled(int value, float scale) { return static_cast<std::int16_t>(static_cast<float>(value) * scale); }
} // namespace

// The interface scale is read once, so a visual built before the scale changes keeps measuring
// with the old one.
MenuVisual::MenuVisual(MenuItem* owner) : m_owner(owner), m_layoutScale(uihost::UiScale()) {}

int MenuVisual::FindMarkerFrame(int layoutFrame, int layoutElement) const {
    if (!m_layoutSprite) return -1;
    const int i = m_layoutSprite->GetFrameModuleIndex(layoutFrame, layoutElement);
    // The index is checked first because it is used to read the flags. Without the 0x10 flag the
    // element is plain and its module number is no frame.
    if (i < 0 || (m_layoutSprite->GetFModuleFlags(i) & 0x10) == 0) return -1;
    return m_layoutSprite->GetFModuleModule(i);
}

void MenuVisual::Setup(Sprite* layoutSprite, Sprite* drawingSprite, int layoutFrame, int layoutElement) {
    // Assigned ahead of the early returns, so the drawing sprite changes even when nothing can be
    // measured.
    m_drawingSprite = drawingSprite;
    if (layoutFrame < 0 || layoutElement < 0) return;
    m_layoutSprite = layoutSprite;
    if (!m_layoutSprite) return;
    const int marker = FindMarkerFrame(layoutFrame, layoutElement);
    if (marker >= 0) {
        // The module count guards each read below; for a marker with fewer modules, r0 and r1 stay
        // zero.
        const int k = m_layoutSprite->GetFrameModuleCount(marker);
        const int i = m_layoutSprite->GetFrameModuleIndex(layoutFrame, layoutElement);
        m_x = Scaled(m_layoutSprite->GetFModuleX(i), m_layoutScale);
        m_y = Scaled(m_layoutSprite->GetFModuleY(i), m_layoutScale);
        m_element.UpperLeftCorner = {m_x, m_y};
        Rect r0{0, 0, 0, 0};
        Rect r1{0, 0, 0, 0};
        if (k > 0) m_layoutSprite->GetFModuleRect(r0, marker, 0, 0, 0, 0);
        if (k > 1) m_layoutSprite->GetFModuleRect(r1, marker, 1, 0, 0, 0);
        if (k > 2) m_layoutSprite->GetFModuleRect(m_inner, marker, 2, 0, 0, 0);
        r0.UpperLeftCorner.X = Scaled(r0.UpperLeftCorner.X, m_layoutScale);
        r0.UpperLeftCorner.Y = Scaled(r0.UpperLeftCorner.Y, m_layoutScale);
        // The touch area spans from module 0's top-left corner to module 1's bottom-right corner,
        // both relative to the element. At scale 1, an element at (100, 50) with corners (5, 5)
        // and (65, 35) gives (105, 55) to (165, 85).
        m_touch = Rect(static_cast<std::int16_t>(m_x + r0.UpperLeftCorner.X),
                       static_cast<std::int16_t>(m_y + r0.UpperLeftCorner.Y),
                       static_cast<std::int16_t>(m_x + r1.LowerRightCorner.X),
                       static_cast<std::int16_t>(m_y + r1.LowerRightCorner.Y));
    } else {
        Rect element;
        m_layoutSprite->GetFModuleRect(element, layoutFrame, layoutElement, 0, 0, 0);
        element.UpperLeftCorner.X = Scaled(element.UpperLeftCorner.X, m_layoutScale);
        element.UpperLeftCorner.Y = Scaled(element.UpperLeftCorner.Y, m_layoutScale);
        m_element = element;
        m_x = element.UpperLeftCorner.X;
        m_y = element.UpperLeftCorner.Y;
        m_touch = element;
        m_inner = m_touch;
    }
    // Nothing is drawn after this point until PlayAnimation is called again.
    m_animation = -1;
    m_animFrame = 0;
    m_tickRemainder = 0.0;
    m_tick = 0;
    m_duration = 0;
}

void MenuVisual::PlayAnimation(int animation, bool loop) {
    if (animation >= 0 && m_drawingSprite) {
        m_animation = animation;
        m_loop = loop;
        m_animFrame = 0;
        m_tickRemainder = 0.0;
        m_tick = 0;
        // The duration is in ticks and is kept for Update, which does not ask the sprite again.
        m_duration = m_drawingSprite->GetAnimDuration(animation);
        m_finished = false;
    } else {
        // With -1 in place, Update and Draw return at once.
        m_animation = -1;
        m_loop = false;
    }
}

void MenuVisual::Update(int dtMs) {
    if (m_animation == -1 || !m_drawingSprite) return;
    // Fractions of a tick carry over, so playback does not drift with the frame rate. Steps of 100
    // ms are 2.4 ticks each: the tick advances by 2, 2 and 3, leaving remainders of about 0.4, 0.8
    // and 0.2.
    m_tickRemainder += static_cast<double>(static_cast<float>(dtMs) / kTickMs);
    m_tick += static_cast<int>(m_tickRemainder);
    if (m_tick >= m_duration) {
        if (m_loop) {
            // Wrapping keeps the overshoot: tick 12 of a 10-tick loop becomes 2. The test for a
            // positive duration avoids a division by zero.
            m_tick = m_duration > 0 ? m_tick % m_duration : 0;
        } else {
            // A one-shot animation holds its last tick, and dropping the remainder keeps time from
            // piling up there.
            m_tick = m_duration - 1;
            m_tickRemainder = 0.0;
            m_finished = true;
        }
    }
    // The whole ticks were already added to m_tick above, so they are removed here to avoid
    // counting them twice.
    const int whole = static_cast<int>(m_tickRemainder);
    if (whole > 0) m_tickRemainder -= whole;
    // The frame during whose time the tick lies; the walk never passes the
    // animation's last frame, whatever its frame times.
    const int count = m_drawingSprite->GetAnimFrameCount(m_animation);
    // The sum is the end time of the frames walked so far. With two frames of 3 ticks, tick 2
    // stops after one step and gives frame 0, while tick 3 takes a second step and gives frame 1.
    int sum = 0;
    int i = 0;
    while (i < count && m_tick >= sum) {
        sum += m_drawingSprite->GetAnimFrameTime(m_animation, i);
        ++i;
    }
    m_animFrame = i > 0 ? i - 1 : 0;
}

void MenuVisual::Draw(int dx, int dy, int flags) {
    if (m_animation == -1 || m_animFrame < 0 || !m_drawingSprite) return;
    // The sprite's own colour is saved and put back, so this visual's tint does not carry over to
    // whatever paints with the same sprite next.
    const zorvex::video::SColor previous = m_drawingSprite->GetColor();
    m_drawingSprite->SetColor(m_colour);
    m_drawingSprite->PaintAnimFrame(m_animation, m_animFrame, m_x + m_offsetX + dx, m_y + m_offsetY + dy,
                                    static_cast<unsigned>(flags), 0, 0, static_cast<int>(m_colour.getAlpha()));
    m_drawingSprite->SetColor(previous);
}

// Works on a copy, so the offset is never accumulated in m_touch.
MenuVisual::Rect MenuVisual::GetRect() const {
    Rect r = m_touch;
    r.UpperLeftCorner.X = static_cast<std::int16_t>(r.UpperLeftCorner.X + m_offsetX);
    r.UpperLeftCorner.Y = static_cast<std::int16_t>(r.UpperLeftCorner.Y + m_offsetY);
    r.LowerRightCorner.X = static_cast<std::int16_t>(r.LowerRightCorner.X + m_offsetX);
    r.LowerRightCorner.Y = static_cast<std::int16_t>(r.LowerRightCorner.Y + m_offsetY);
    return r;
}

// Gives 0 when no animation is set, so callers can add the result without checking.
int MenuVisual::GetAnimFrameOffsetX() const {
    return m_drawingSprite && m_animation >= 0 ? m_drawingSprite->GetAnimFrameX(m_animation, m_animFrame) : 0;
}

int MenuVisual::GetAnimFrameOffsetY() const {
    return m_drawingSprite && m_animation >= 0 ? m_drawingSprite->GetAnimFrameY(m_animation, m_animFrame) : 0;
}

// The rectangle shifts by the same distance as the position: going from (10, 10) to (40, 25) adds
// 30 and 15 to its corners. The target excludes the offset, so pass values based on GetPositionX
// and GetPositionY; GetX and GetY would count the offset twice.
void MenuVisual::MoveTo(int x, int y) {
    const auto dx = static_cast<std::int16_t>(x - m_x);
    const auto dy = static_cast<std::int16_t>(y - m_y);
    m_touch.UpperLeftCorner.X = static_cast<std::int16_t>(m_touch.UpperLeftCorner.X + dx);
    m_touch.UpperLeftCorner.Y = static_cast<std::int16_t>(m_touch.UpperLeftCorner.Y + dy);
    m_touch.LowerRightCorner.X = static_cast<std::int16_t>(m_touch.LowerRightCorner.X + dx);
    m_touch.LowerRightCorner.Y = static_cast<std::int16_t>(m_touch.LowerRightCorner.Y + dy);
    m_x = static_cast<std::int16_t>(x);
    m_y = static_cast<std::int16_t>(y);
}
