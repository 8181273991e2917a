/*
 * Implements two widgets that take their place from a sprite's layout frame through a MenuVisual
 * each creates and deletes. The animation hands playing and drawing to that visual. The rectangle
 * uses it only to read the layout position, then keeps its own position and size, from which
 * UpdateRect derives the corners that Draw fills.
 */
#include "menus/MenuAnimation.h"

#include "menus/MenuVisual.h"
#include "menus/MenuWidgetSupport.h"
#include "ui/Sprite.h"
#include "ui/UiHost.h"

// ---- the animation ----------------------------------------------------------------------

MenuAnimation::MenuAnimation(MenuItem* parent, int id, int kind) : MenuItem(parent, id, kind) {
    m_visual = new MenuVisual(this);
}

MenuAnimation::~MenuAnimation() { delete m_visual; }

void MenuAnimation::SetLayout(int spriteSet, int layoutFrame, int element, int animation) {
    m_spriteSet = spriteSet;
    m_drawingSet = spriteSet;
    m_layoutFrame = layoutFrame;
    m_element = element;
    m_animation = animation;
    Sprite* sprite = menuwidgets::SpriteOfRow(spriteSet);
    m_visual->Setup(sprite, sprite, layoutFrame, element);
    // Comes last because SetState reads m_animation and plays it on the visual that Setup has just
    // prepared.
    SetState(1);
}

void MenuAnimation::SetState(int state) {
    // Animation -1 stands for none. A state other than 0 or 1 leaves the visual as it is but is
    // still stored, and Draw shows it because it tests only for 0.
    if (state == 0) m_visual->PlayAnimation(-1, true);
    else if (state == 1) m_visual->PlayAnimation(m_animation, true);
    m_state = state;
}

void MenuAnimation::Update(int dtMs) { m_visual->Update(dtMs); }

void MenuAnimation::Draw() {
    if (IsVisible() && m_state != 0) m_visual->Draw(0, 0, 0);
}

// ---- the colour rectangle ---------------------------------------------------------------

MenuColorRect::MenuColorRect(MenuItem* parent, int id, int kind) : MenuItem(parent, id, kind) {
    m_visual = new MenuVisual(this);
}

MenuColorRect::~MenuColorRect() { delete m_visual; }

void MenuColorRect::SetLayout(int spriteSet, int layoutFrame, int element, int cornerElement) {
    m_spriteSet = spriteSet;
    m_drawingSet = spriteSet;
    m_layoutFrame = layoutFrame;
    m_element = element;
    m_cornerElement = cornerElement;
    Sprite* sprite = menuwidgets::SpriteOfRow(spriteSet);
    m_visual->Setup(sprite, sprite, layoutFrame, element);
    const float u = uihost::UiScale();
    // The visual's position is in scaled pixels, so dividing by the UI scale gives layout units.
    // At scale 2, a visual at x 100 and a corner element ending at 300 give m_x 50 and width 300 /
    // 2 - 50 = 100, so the rectangle spans 50 to 150.
    m_layoutX = static_cast<int>(static_cast<float>(m_visual->GetX()) / u);
    m_layoutY = static_cast<int>(static_cast<float>(m_visual->GetY()) / u);
    m_x = m_layoutX;
    m_y = m_layoutY;
    const menuwidgets::Rect16 corner = menuwidgets::ElementRect(sprite, layoutFrame, cornerElement);
    m_layoutWidth = static_cast<int>(static_cast<float>(corner.LowerRightCorner.X) / u - static_cast<float>(m_x));
    m_layoutHeight = static_cast<int>(static_cast<float>(corner.LowerRightCorner.Y) / u - static_cast<float>(m_y));
    // The working size starts as a copy, so SetSize can change it while GetLayoutWidth and
    // GetLayoutHeight keep the original.
    m_width = m_layoutWidth;
    m_height = m_layoutHeight;
    UpdateRect();
    SetState(1);
}

void MenuColorRect::SetPosition(int x, int y) {
    m_x = x;
    m_y = y;
    UpdateRect();
}

void MenuColorRect::SetSize(int width, int height) {
    m_width = width;
    m_height = height;
    UpdateRect();
}

// Must run after every change of position or size, since Draw and GetRect read only m_rect.
void MenuColorRect::UpdateRect() {
    m_rect[0] = m_x;
    m_rect[1] = m_y;
    m_rect[2] = m_x + m_width;
    m_rect[3] = m_y + m_height;
}

void MenuColorRect::SetEnabled(bool enabled) {
    if (enabled != IsEnabled()) MenuItem::SetEnabled(enabled);
}

void MenuColorRect::SetVisible(bool visible) {
    if (visible != IsVisible()) MenuItem::SetVisible(visible);
}

void MenuColorRect::Draw() {
    if (!IsVisible() || m_state == 0) return;
    DrawRect2D(m_colour, zorvex::core::rect<std::int32_t>(m_rect[0], m_rect[1], m_rect[2], m_rect[3]));
}
