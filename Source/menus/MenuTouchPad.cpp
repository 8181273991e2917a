/*
 * Tracks a finger dragged over a layout rectangle, and separately paints a texture into a
 * rectangle taken from a layout element. In the pad, a touch that begins inside the rectangle
 * starts a drag, later moves shift the current point into the previous one, and Update turns
 * pending moves into a one-frame event. The image uses its visual to measure the element and then
 * keeps its own position and size, which callers may change.
 */
#include "menus/MenuTouchPad.h"

#include "menus/MenuContainer.h"
#include "menus/MenuManager.h"
#include "menus/MenuVisual.h"
#include "menus/MenuWidgetSupport.h"
#include "ui/UiHost.h"
#include "zorvex/video/ITexture.h"

// ---- the touch pad ----------------------------------------------------------------------

MenuTouchPad::MenuTouchPad(MenuItem* parent, int id, int kind) : MenuItem(parent, id, kind) {
    SetCapturesTouch(true);
}

void MenuTouchPad::SetLayout(int spriteRow, int layoutFrame, int firstElement, int secondElement) {
    m_layoutRow = spriteRow;
    m_layoutFrame = layoutFrame;
    m_firstElement = firstElement;
    m_secondElement = secondElement;
    const Sprite* sprite = menuwidgets::SpriteOfRow(spriteRow);
    const menuwidgets::Rect16 a = menuwidgets::ElementRect(sprite, layoutFrame, firstElement);
    const menuwidgets::Rect16 b = menuwidgets::ElementRect(sprite, layoutFrame, secondElement);
    m_x = a.UpperLeftCorner.X;
    m_y = a.UpperLeftCorner.Y;
    // The size runs from the first element's left edge to the second's right edge, and likewise
    // downwards. With the first at (10, 20) and the second at (100, 60) sized 30 by 20, the pad is
    // 120 by 60 and the touch rectangle ends at (130, 80).
    m_width = static_cast<std::int16_t>(b.UpperLeftCorner.X + b.getWidth() - m_x);
    m_height = static_cast<std::int16_t>(b.UpperLeftCorner.Y + b.getHeight() - m_y);
    m_touchRect = menuwidgets::Rect16(m_x, m_y, static_cast<std::int16_t>(m_x + m_width),
                                      static_cast<std::int16_t>(m_y + m_height));
    SetState(1);
}

void MenuTouchPad::SetState(int state) {
    if (state == 1) {
        m_active = true;
    } else if (state == 2) {
        // If the claim is refused, state and active flag stay as they were.
        if (!menuwidgets::ClaimPress(GetId())) return;
        m_active = true;
    } else if (state == 0) {
        m_active = false;
    }
    menuwidgets::ReleaseHeldIds(GetId(), true, state == 2);
    m_state = state;
}

void MenuTouchPad::GetPosition(float* x, float* y) const {
    *x = m_currentX;
    *y = m_currentY;
}

// The difference covers the last two recorded points, not the whole drag. Both pointers are
// written without a check, so neither may be null.
void MenuTouchPad::GetDelta(float* dx, float* dy) const {
    *dx = m_currentX - m_previousX;
    *dy = m_currentY - m_previousY;
}

void MenuTouchPad::Update(int dtMs) {
    (void)dtMs;
    // Several moves between two updates merge into one event, visible until the next Update or
    // ClearEvents.
    m_moved = m_movePending;
    m_movePending = false;
}

// Dividing by the host scale turns screen units into layout units: at a scale of 2, an x of 300
// becomes 150. On false the outputs are left unwritten.
bool MenuTouchPad::LayoutPoint(float x, float y, float& px, float& py) const {
    if (!IsEnabled() || !IsVisible() || (m_state != 1 && m_state != 2)) return false;
    px = x / uihost::ScaleX();
    py = y / uihost::ScaleY();
    return true;
}

void MenuTouchPad::OnTouchBegan(float x, float y) {
    float px = 0.0f;
    float py = 0.0f;
    if (!LayoutPoint(x, y, px, py)) return;
    bool counts = true;
    // The page only decides whether the touch counts, so its converted coordinates are dropped. A
    // pad without an owner page accepts the touch on its rectangle alone.
    if (auto* page = dynamic_cast<MenuPage*>(GetOwnerPage())) {
        float ignoredX = 0.0f;
        float ignoredY = 0.0f;
        counts = page->ScreenToPage(x, y, &ignoredX, &ignoredY);
    }
    // The hit test uses whole units, cut towards zero, while the recorded position keeps its
    // fraction.
    const auto sx = static_cast<std::int16_t>(static_cast<int>(px));
    const auto sy = static_cast<std::int16_t>(static_cast<int>(py));
    if (!counts || !menuwidgets::Contains(m_touchRect, sx, sy)) {
        SetState(1);
        return;
    }
    // The start is recorded even when another widget holds the press.
    SetState(2);
    // Both points start equal, so the delta is zero until the first move.
    m_currentX = m_previousX = px;
    m_currentY = m_previousY = py;
    m_touching = true;
}

// Moves are not tested against the rectangle, so a drag that began inside continues past the edge.
// Without such a start, m_touching is false and the move is ignored.
void MenuTouchPad::OnTouchMoved(float x, float y) {
    float px = 0.0f;
    float py = 0.0f;
    if (!LayoutPoint(x, y, px, py) || !m_touching) return;
    m_previousX = m_currentX;
    m_previousY = m_currentY;
    m_currentX = px;
    m_currentY = py;
    m_movePending = true;
}

void MenuTouchPad::OnTouchEnded(float x, float y) {
    float px = 0.0f;
    float py = 0.0f;
    if (!LayoutPoint(x, y, px, py)) return;
    m_touching = false;
    m_previousX = px;
    m_previousY = py;
    SetState(1);
}

// ---- the image --------------------------------------------------------------------------

MenuImage::MenuImage(MenuItem* parent, int id, int kind) : MenuItem(parent, id, kind) {
    m_visual = new MenuVisual(this);
}

MenuImage::~MenuImage() { delete m_visual; }

// The visual serves for measuring; no animation is played on it. Later calls to SetPosition or
// SetSize change the image's own copies, and another SetLayout overwrites them.
void MenuImage::SetLayout(const Texture& texture, int spriteRow, int layoutFrame, int layoutElement) {
    m_texture = texture;
    m_layoutRow = spriteRow;
    m_drawingRow = spriteRow;
    m_layoutFrame = layoutFrame;
    m_layoutElement = layoutElement;
    Sprite* sprite = menuwidgets::SpriteOfRow(spriteRow);
    m_visual->Setup(sprite, sprite, layoutFrame, layoutElement);
    m_x = m_visual->GetX();
    m_y = m_visual->GetY();
    m_width = m_visual->GetElementWidth();
    m_height = m_visual->GetElementHeight();
    SetState(1);
}

// States other than 0 and 1 are stored but leave m_shown as it was.
void MenuImage::SetState(int state) {
    if (state == 0) m_shown = false;
    else if (state == 1) m_shown = true;
    m_state = state;
}

// The base class is called only on a real change, as in SetVisible.
void MenuImage::SetEnabled(bool enabled) {
    if (enabled != IsEnabled()) MenuItem::SetEnabled(enabled);
}

void MenuImage::SetVisible(bool visible) {
    if (visible != IsVisible()) MenuItem::SetVisible(visible);
}

void MenuImage::Draw() {
    // A null texture is allowed and simply draws nothing.
    if (!IsVisible() || m_state == 0 || !m_texture) return;
    MenuManager::DrawTextureRect(m_texture, m_x, m_y, m_width, m_height, 0);
}
