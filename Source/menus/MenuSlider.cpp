/*
 * Keeps a value as the position of a knob on a track: the value itself is not stored, and GetValue
 * works it out from the knob on each call. SetLayout has to come first, as it gives both visuals
 * their sprites and sets the range and the direction. A touch passes through TouchPoint, then
 * SetDragState, which claims the press, and MoveKnobTo, which shifts the knob and marks a change.
 * The next Update turns that mark into the changed event.
 */
#include "menus/MenuSlider.h"

#include <algorithm>

#include "menus/MenuContainer.h"
#include "menus/MenuManager.h"
#include "menus/MenuVisual.h"
#include "menus/MenuWidgetSupport.h"
#include "ui/SpriteFont.h"
#include "ui/UiHost.h"

MenuSlider::MenuSlider(MenuItem* parent, int id, int kind) : MenuItem(parent, id, kind) {
    m_visual = new MenuVisual(this);
    m_knob = new MenuVisual(this);
}

MenuSlider::~MenuSlider() {
    delete m_knob;
    delete m_visual;
}

void MenuSlider::SetLayout(int spriteSet, int layoutFrame, int trackElement, int knobElement, int textElement,
                           int trackAnim, int trackPressedAnim, int knobAnim, int knobPressedAnim, int minimum,
                           int maximum, int textId, int fontIndex, int pressSound, int releaseSound) {
    m_spriteSet = spriteSet;
    m_layoutFrame = layoutFrame;
    m_trackElement = trackElement;
    m_knobElement = knobElement;
    m_textElement = textElement;
    m_trackAnim = trackAnim;
    m_trackPressedAnim = trackPressedAnim;
    m_knobAnim = knobAnim;
    m_knobPressedAnim = knobPressedAnim;
    m_minimum = static_cast<float>(minimum);
    m_maximum = static_cast<float>(maximum);
    m_textId = textId;
    m_fontIndex = fontIndex;
    m_pressSound = pressSound;
    m_releaseSound = releaseSound;
    Sprite* sprite = menuwidgets::SpriteOfRow(spriteSet);
    m_visual->Setup(sprite, sprite, layoutFrame, trackElement);
    const menuwidgets::Rect16 track = m_visual->GetRect();
    // A square track counts as horizontal. The result holds until SetVertical or another SetLayout
    // replaces it.
    m_vertical = track.getWidth() < track.getHeight();
    m_knob->Setup(sprite, sprite, layoutFrame, knobElement);
    const menuwidgets::Rect16 text = menuwidgets::ElementRect(sprite, layoutFrame, textElement);
    m_textX = text.UpperLeftCorner.X;
    m_textY = text.UpperLeftCorner.Y;
    m_textWidth = text.getWidth();
    m_textHeight = text.getHeight();
    // Comes last because it plays the idle animations stored above on visuals that have just
    // received their sprites.
    SetDragState(0);
}

void MenuSlider::SetDragState(int state) {
    if (state == 0) {
        m_visual->PlayAnimation(m_trackAnim, true);
        m_knob->PlayAnimation(m_knobAnim, true);
    } else if (state == 1) {
        // When the claim is refused, the drag state and both animations stay as they were.
        if (!menuwidgets::ClaimPress(GetId())) return;
        m_visual->PlayAnimation(m_trackPressedAnim, false);
        m_knob->PlayAnimation(m_knobPressedAnim, false);
    }
    menuwidgets::ReleaseHeldIds(GetId(), true, state == 1);
    m_dragState = state;
}

// Picks the edges and sizes in the direction of travel, so the value arithmetic is written once
// for both directions.
MenuSlider::Span MenuSlider::Along() const {
    const menuwidgets::Rect16 track = m_visual->GetRect();
    const menuwidgets::Rect16 knob = m_knob->GetRect();
    if (m_vertical)
        return {track.UpperLeftCorner.Y, track.LowerRightCorner.Y, track.getHeight(), knob.getHeight()};
    return {track.UpperLeftCorner.X, track.LowerRightCorner.X, track.getWidth(), knob.getWidth()};
}

int MenuSlider::GetKnobPosition() const { return m_vertical ? m_knob->GetY() : m_knob->GetX(); }

void MenuSlider::MoveKnobAlong(int position) {
    if (m_vertical) m_knob->MoveTo(m_knob->GetX(), position);
    else m_knob->MoveTo(position, m_knob->GetY());
}

void MenuSlider::SetValue(float value) {
    const Span span = Along();
    // A range of no width, or a track no longer than its knob, has no
    // position for a value: the knob rests at the track's start.
    const bool degenerate = m_maximum == m_minimum || span.size <= span.knobSize;
    const float t = degenerate ? 0.0f : (value - m_minimum) / (m_maximum - m_minimum);
    // The knob travels the track's size less its own, starting half a knob in. For a track from
    // 100 to 300, a knob of 20 and a range of 0 to 100, the value 25 gives 180 * 0.25 + 110 = 155.
    MoveKnobAlong(static_cast<int>(static_cast<float>(span.size - span.knobSize) * t +
                                   static_cast<float>(span.start + span.knobSize / 2)));
}

// Inverts SetValue, but whole positions lose precision: on a track from 100 to 300 with a knob of
// 20 and a range of 0 to 100, the value 33 lands on 169 and reads back as about 32.8.
float MenuSlider::GetValue() const {
    const Span span = Along();
    if (span.size <= span.knobSize) return m_minimum;
    const float t = static_cast<float>(GetKnobPosition() - span.start - span.knobSize / 2) /
                    static_cast<float>(span.size - span.knobSize);
    return m_minimum + (m_maximum - m_minimum) * t;
}

void MenuSlider::MoveKnobTo(int x, int y) {
    const Span span = Along();
    const int half = span.knobSize / 2;
    const int c = m_vertical ? y : x;
    // Keeps the whole knob on the track: a track from 100 to 300 with a knob of 20 allows
    // positions 110 to 290.
    MoveKnobAlong(std::min(std::max(c, span.start + half), span.end - half));
    m_changePending = true;
}

// The point comes from the screen scale alone. The page only decides whether the touch counts, and
// its converted coordinates are dropped; without a page every touch counts.
bool MenuSlider::TouchPoint(float x, float y, int& px, int& py) const {
    px = static_cast<std::int16_t>(static_cast<int>(x / uihost::ScaleX()));
    py = static_cast<std::int16_t>(static_cast<int>(y / uihost::ScaleY()));
    auto* page = dynamic_cast<MenuPage*>(GetOwnerPage());
    if (!page) return true;
    float ignoredX = 0.0f;
    float ignoredY = 0.0f;
    return page->ScreenToPage(x, y, &ignoredX, &ignoredY);
}

bool MenuSlider::OnTrackOrKnob(int x, int y) const {
    return menuwidgets::Contains(m_visual->GetRect(), x, y) || menuwidgets::Contains(m_knob->GetRect(), x, y);
}

void MenuSlider::OnTouchBegan(float x, float y) {
    int px = 0;
    int py = 0;
    if (TouchPoint(x, y, px, py) && OnTrackOrKnob(px, py)) {
        SetDragState(1);
        MoveKnobTo(px, py);
        menuwidgets::PlaySound(m_pressSound);
    } else {
        SetDragState(0);
    }
}

void MenuSlider::OnTouchMoved(float x, float y) {
    int px = 0;
    int py = 0;
    // A drag goes on when the finger strays off the track, since only the page test and the drag
    // state matter here; the clamp in MoveKnobTo holds the knob at the end.
    if (TouchPoint(x, y, px, py) && m_dragState == 1) MoveKnobTo(px, py);
    else SetDragState(0);
}

void MenuSlider::OnTouchEnded(float x, float y) {
    int px = 0;
    int py = 0;
    if (TouchPoint(x, y, px, py) && OnTrackOrKnob(px, py)) MoveKnobTo(px, py);
    MenuManager* menus = menuwidgets::Manager();
    // Checked before SetDragState(0), which calls ReleaseHeldIds, so the sound depends on the
    // slider still holding the press.
    if (menus && menus->GetPressedId() == GetId()) menuwidgets::PlaySound(m_releaseSound);
    SetDragState(0);
}

void MenuSlider::OnCommand(const std::string& text, float arg) {
    if (text == "SetValue") SetValue(arg);
}

// The tint is applied on every call, even when the enabled flag does not change; the base class
// hears of real changes only.
void MenuSlider::SetEnabled(bool enabled) {
    const zorvex::video::SColor colour = enabled ? zorvex::video::SColor(255, 255, 255, 255)
                                                 : zorvex::video::SColor(255, 0, 0, 0);
    m_visual->SetColor(colour);
    m_knob->SetColor(colour);
    if (enabled != IsEnabled()) MenuItem::SetEnabled(enabled);
}

void MenuSlider::SetVisible(bool visible) {
    if (visible != IsVisible()) MenuItem::SetVisible(visible);
}

void MenuSlider::Update(int dtMs) {
    // Touches set the pending flag between updates. Moving it over here makes the event last from
    // this Update to the next, unless ClearEvents drops it earlier.
    m_changed = m_changePending;
    m_changePending = false;
    m_visual->Update(dtMs);
    m_knob->Update(dtMs);
}

int MenuSlider::GetTextX() const { return m_textX + menuwidgets::AlignOffset(m_textHorizontal, m_textWidth); }

int MenuSlider::GetTextY() const { return m_textY + menuwidgets::AlignOffset(m_textVertical, m_textHeight); }

int MenuSlider::GetTextFlags() const { return menuwidgets::AlignFlags(m_textVertical, m_textHorizontal); }

void MenuSlider::Draw() {
    if (!IsVisible()) return;
    m_visual->Draw(0, 0, 0);
    m_knob->Draw(0, 0, 0);
    // A negative text id means a slider without a caption.
    if (m_textId < 0) return;
    const char* text = menuwidgets::Text(m_textId);
    SpriteFont* font = menuwidgets::MenuFont(m_fontIndex);
    if (!text || !font) return;
    menuwidgets::ScaleGuard scales(font, uihost::ScaleX(), uihost::ScaleY());
    // The font's colour is put back after drawing, so other text drawn with the same font is
    // unaffected.
    const zorvex::video::SColor previous = font->GetColor();
    font->SetColor(MenuManager::GetFontColor(m_fontIndex));
    font->DrawString(text, GetTextX(), GetTextY(), GetTextFlags(), 255, 0, 0x10000, nullptr);
    font->SetColor(previous);
}
