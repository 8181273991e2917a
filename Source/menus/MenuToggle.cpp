/*
 * Runs a two-value switch whose look, sound and captions come from a layout row. SetLayout stores
 * the settings, measures the sprite and enters the normal state; from then on SetState picks the
 * animation from the current value and state. Touches go through OnTouch, which presses, releases
 * or flips, and a flip is latched until Update publishes it for one frame. SetLayout has to run
 * before the switch has anything to draw.
 */
#include "menus/MenuToggle.h"

#include "menus/MenuManager.h"
#include "menus/MenuVisual.h"
#include "menus/MenuWidgetSupport.h"
#include "ui/SpriteFont.h"

MenuToggle::MenuToggle(MenuItem* parent, int id, int kind) : MenuItem(parent, id, kind) {
    // The visual gets no owner here; this class allocates it and frees it in the destructor.
    m_visual = new MenuVisual(nullptr);
}

MenuToggle::~MenuToggle() { delete m_visual; }

void MenuToggle::SetLayout(bool on, int spriteRow, int layoutFrame, int visualElement, int labelModule,
                           int normalOnAnim, int pressedOnAnim, int normalOffAnim, int pressedOffAnim,
                           int labelTextId, int onTextId, int offTextId, int labelFont, int onFont, int offFont,
                           int sound) {
    m_on = on;
    m_spriteRow = spriteRow;
    m_layoutFrame = layoutFrame;
    m_visualElement = visualElement;
    m_labelModule = labelModule;
    m_animations[0] = normalOnAnim;
    m_animations[1] = pressedOnAnim;
    m_animations[2] = normalOffAnim;
    m_animations[3] = pressedOffAnim;
    m_labelTextId = labelTextId;
    m_onTextId = onTextId;
    m_offTextId = offTextId;
    m_labelFont = labelFont;
    m_onFont = onFont;
    m_offFont = offFont;
    m_sound = sound;
    Sprite* sprite = menuwidgets::SpriteOfRow(spriteRow);
    // Setup comes before FindMarkerFrame below, which searches the layout sprite that Setup stores
    // and returns -1 while there is none.
    m_visual->Setup(sprite, sprite, layoutFrame, visualElement);
    const menuwidgets::Rect16 label = menuwidgets::ElementRect(sprite, layoutFrame, labelModule);
    m_labelX = label.UpperLeftCorner.X;
    m_labelY = label.UpperLeftCorner.Y;
    m_labelWidth = label.getWidth();
    m_labelHeight = label.getHeight();
    // The switch element's nested frame holds the caption points in its
    // modules 2 and 3; a plain element has none, and no captions are drawn.
    const int marker = m_visual->FindMarkerFrame(layoutFrame, visualElement);
    // More than 3 modules are needed because index 3 is read below. Without a marker the caption
    // points keep their earlier values, and this flag keeps Draw from using them.
    m_hasCaptionPoints = marker >= 0 && sprite && sprite->GetFrameModuleCount(marker) > 3;
    if (m_hasCaptionPoints) {
        const menuwidgets::Rect16 on = menuwidgets::ElementRect(sprite, marker, 2);
        const menuwidgets::Rect16 off = menuwidgets::ElementRect(sprite, marker, 3);
        m_onX = on.UpperLeftCorner.X;
        m_onY = on.UpperLeftCorner.Y;
        m_offX = off.UpperLeftCorner.X;
        m_offY = off.UpperLeftCorner.Y;
    }
    // Setup has stopped the animation, so entering the normal state starts the right one for the
    // value stored above.
    SetState(1);
}

// The animation index is the value's offset plus one when pressed: an "off" switch being pressed
// uses 2 + 1 = 3, the pressed-off animation. A state outside 0 to 2 is stored but leaves the
// animation alone.
void MenuToggle::SetState(int state) {
    const int offset = m_on ? 0 : 2;
    if (state == 0) {
        m_visual->PlayAnimation(-1, true);
    } else if (state == 1) {
        m_visual->PlayAnimation(m_animations[offset], true);
    } else if (state == 2) {
        // A refused claim leaves the old state and animation untouched, so m_state never says
        // pressed without a successful claim.
        if (!menuwidgets::ClaimPress(GetId())) return;
        m_visual->PlayAnimation(m_animations[offset + 1], true);
    }
    menuwidgets::ReleaseHeldIds(GetId(), true, state == 2);
    m_state = state;
}

// Changes the value without sound or toggled event; those belong to a flip by touch.
void MenuToggle::SetOn(bool on) {
    m_on = on;
    SetState(m_state);
}

int MenuToggle::GetLabelX() const { return m_labelX + menuwidgets::AlignOffset(m_labelHorizontal, m_labelWidth); }

int MenuToggle::GetLabelY() const { return m_labelY + menuwidgets::AlignOffset(m_labelVertical, m_labelHeight); }

int MenuToggle::GetLabelFlags() const { return menuwidgets::AlignFlags(m_labelVertical, m_labelHorizontal); }

// The match is case-sensitive and any other text is ignored. Since it goes through SetOn, a
// command raises no toggled event.
void MenuToggle::OnCommand(const std::string& text, float arg) {
    (void)arg;
    if (text == "SwitchOn") SetOn(true);
    else if (text == "SwitchOff") SetOn(false);
}

// The tint is set on every call, while the base class is told only about a real change.
void MenuToggle::SetEnabled(bool enabled) {
    m_visual->SetColor(enabled ? zorvex::video::SColor(255, 255, 255, 255) : zorvex::video::SColor(255, 80, 80, 80));
    if (enabled != IsEnabled()) MenuItem::SetEnabled(enabled);
}

// Phases are 0 began, 1 moved and 2 ended. Until the end, the state follows the finger: pressed
// inside the visual's touch rectangle, normal outside, so sliding off and letting go there changes
// nothing.
void MenuToggle::OnTouch(float x, float y, int phase) {
    if (!IsEnabled() || !IsVisible() || (m_state != 1 && m_state != 2)) return;
    std::int16_t lx = 0;
    std::int16_t ly = 0;
    if (!menuwidgets::ToLayoutPoint(*this, x, y, lx, ly)) return;
    const bool inside = menuwidgets::Contains(m_visual->GetRect(), lx, ly);
    if (phase != 2) {
        SetState(inside ? 2 : 1);
        return;
    }
    if (inside) {
        // The value flips before SetState, which reads m_on to choose between the on and off
        // animations.
        m_on = !m_on;
        menuwidgets::PlaySound(m_sound);
        SetState(1);
        m_toggledLatch = true;
    }
    SetState(1);
}

void MenuToggle::OnTouchBegan(float x, float y) { OnTouch(x, y, 0); }
void MenuToggle::OnTouchMoved(float x, float y) { OnTouch(x, y, 1); }
void MenuToggle::OnTouchEnded(float x, float y) { OnTouch(x, y, 2); }

// Returns to the normal look without flipping the value, playing the sound or raising the event.
void MenuToggle::CancelPress() {
    if (IsEnabled() && IsVisible() && (m_state == 1 || m_state == 2)) SetState(1);
}

// Moving the latch into m_toggled gives a flip exactly one update of visibility, whenever in the
// frame the touch arrived. Clearing m_toggled through ClearEvents does not drop a flip still
// waiting in the latch.
void MenuToggle::Update(int dtMs) {
    m_toggled = m_toggledLatch;
    m_toggledLatch = false;
    m_visual->Update(dtMs);
}

namespace {

void DrawToggleText(int fontIndex, int textId, int x, int y, int flags, bool enabled) {
    const char* text = menuwidgets::Text(textId);
    SpriteFont* font = menuwidgets::MenuFont(fontIndex);
    if (!text || !font) return;
    // The guard has to be a named local: an unnamed temporary would be destroyed before DrawString
    // runs.
    menuwidgets::FontColourGuard colour(
        font, enabled ? MenuManager::GetFontColor(fontIndex) : zorvex::video::SColor(255, 80, 80, 80),
        MenuManager::GetFontPalette(fontIndex));
    font->DrawString(text, x, y, flags, 255, 0, 0x10000, nullptr);
}

} // namespace

// The switch graphic is painted first so that the label and caption land on top of it.
void MenuToggle::Draw() {
    if (!IsVisible() || m_state == 0) return;
    m_visual->Draw(0, 0, 0);
    if (m_labelTextId >= 0)
        DrawToggleText(m_labelFont, m_labelTextId, GetLabelX(), GetLabelY(), GetLabelFlags(), IsEnabled());
    if (m_onTextId < 0 || m_offTextId < 0 || !m_hasCaptionPoints) return;
    // Caption points are relative to the switch, so the visual's position and the current
    // animation frame's offset are added. A caption thus travels with a switch graphic that slides
    // during its animation.
    const int x = m_visual->GetX() + m_visual->GetAnimFrameOffsetX();
    const int y = m_visual->GetY() + m_visual->GetAnimFrameOffsetY();
    DrawToggleText(m_on ? m_onFont : m_offFont, m_on ? m_onTextId : m_offTextId, x + (m_on ? m_onX : m_offX),
                   y + (m_on ? m_onY : m_offY), SpriteFont::kAlignCentreX | SpriteFont::kAlignCentreY,
                   IsEnabled());
}
