/*
 * Runs a text button as a state machine driven from two sides: touches call EnterState directly,
 * while Update follows m_nextState once the visual reports its animation done. Update also
 * measures the text and rebuilds the rectangles that the next touch is tested against, so hit
 * testing depends on an earlier update. The activation is reported and the target screen opened
 * from Update, when state 3 ends, and not from the touch itself. Draw borrows the font, changing
 * its scale, shadow, underlay and colours for the length of the call.
 */
#include "menus/MenuButton.h"

#include <string>

#include "application/Application.h"
#include "application/Game.h"
#include "states/MenuMainState.h"
#include "menus/MenuManager.h"
#include "menus/MenuVisual.h"
#include "menus/MenuWidgetSupport.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "states/KeyNames.h"
#include "ui/SpriteFont.h"
#include "ui/UiHost.h"

namespace {

// The name of a key as the controls screen shows it.
std::string ButtonKeyName(int key) {
    const char* name = menuwidgets::Text(KeyCharToTextId(key));
    // A std::string must not be built from a null pointer, so a key without a text becomes an
    // empty name.
    return name ? name : "";
}

// The action shown after "/" beside an action's key; -1 when none.
int PairedKeyAction(int action) {
    switch (action) {
    case 0:
    case 10: return 12;
    case 1:
    case 11: return 13;
    case 2: return 14;
    case 3: return 15;
    default: return -1;
    }
}

} // namespace

// The pressed offsets are stored already scaled and truncated toward zero: at UI scale 1.5 the
// defaults become -4 and -3.
MenuButton::MenuButton(MenuItem* parent, int id, int kind)
    : MenuText(parent, id, kind), m_pressedOffsetX(static_cast<int>(-3.0f * uihost::UiScale())),
      m_pressedOffsetY(static_cast<int>(-2.0f * uihost::UiScale())) {}

void MenuButton::SetButtonLayout(int textId, int spriteRow, int layoutFrame, int layoutElement, int normalAnim,
                                 int pressedAnim, int activationAnim, int verticalAlignment, int horizontalAlignment,
                                 int fontIndex, int widthLimit, int clickSound) {
    m_normalAnim = normalAnim;
    m_pressedAnim = pressedAnim;
    m_activationAnim = activationAnim;
    m_clickSound = clickSound;
    MenuText::SetLayout(textId, spriteRow, layoutFrame, layoutElement, verticalAlignment, horizontalAlignment,
                        fontIndex, widthLimit);
    // Forced, so that a second layout call starts the new normal animation even if the button is
    // already in state 1. The animation numbers have to be stored before this.
    EnterState(1, true);
}

void MenuButton::SetIcon(int spriteRow, int frame, int verticalAlignment, int horizontalAlignment) {
    m_icon = menuwidgets::SpriteOfRow(spriteRow);
    m_iconFrame = frame;
    m_iconVertical = verticalAlignment;
    m_iconHorizontal = horizontalAlignment;
}

// A null sprite removes the underlay: Draw then switches it off in state 1, and Update leaves the
// font's underlay settings alone.
void MenuButton::SetUnderlay(Sprite* sprite, int left, int middle, int right) {
    m_underlay = sprite;
    m_underlayFrames[0] = left;
    m_underlayFrames[1] = middle;
    m_underlayFrames[2] = right;
}

void MenuButton::SetPressedUnderlay(Sprite* sprite, int left, int middle, int right) {
    m_pressedUnderlay = sprite;
    m_pressedUnderlayFrames[0] = left;
    m_pressedUnderlayFrames[1] = middle;
    m_pressedUnderlayFrames[2] = right;
}

void MenuButton::SetTextId(int id) { StoreTextId(id); }

void MenuButton::SetTarget(int screen, bool replace) {
    m_target = screen;
    // A negative screen drops the replace flag, so (-1, true) still goes through GotoScreen in
    // Update.
    m_replace = screen >= 0 && replace;
}

// Takes unscaled units, but the getters return the scaled result: (-3, -2) at UI scale 2 is kept
// as (-6, -4).
void MenuButton::SetPressedOffset(int dx, int dy) {
    m_pressedOffsetX = static_cast<int>(static_cast<float>(dx) * uihost::UiScale());
    m_pressedOffsetY = static_cast<int>(static_cast<float>(dy) * uihost::UiScale());
}

// Starts the state's animation and sets m_nextState, the state Update moves to when that animation
// is done. Entry can be refused in states 2 and 3, even when forced; the button then keeps its
// state, its next state and its animation. Callers must therefore not assume that the new state
// was reached.
void MenuButton::EnterState(int state, bool force) {
    if (!force && state == m_state) return;
    MenuManager* menus = menuwidgets::Manager();
    Application* app = Application::GetInstance();
    switch (state) {
    case 0:
        m_visual->PlayAnimation(-1, true);
        m_nextState = 0;
        break;
    case 1:
        m_visual->PlayAnimation(m_normalAnim, true);
        m_nextState = 2;
        break;
    case 2:
        // Refused when the press cannot be claimed for this id, which leaves the button looking
        // unpressed.
        if (!menuwidgets::ClaimPress(GetId())) return;
        m_visual->PlayAnimation(m_pressedAnim, true);
        m_nextState = 3;
        break;
    case 3:
        // In exclusive mode only the button that holds the press may activate.
        if (menus && menus->IsExclusivePress() && menus->GetPressedId() != GetId()) return;
        if (app) app->ResetElapsedCounter();
        if (menus) menus->SetActivatedId(GetId());
        m_visual->PlayAnimation(m_activationAnim, false);
        m_nextState = 1;
        break;
    case 4:
        // Done on entering the wait, so that a key released earlier is not taken as the answer.
        if (app) app->ClearKeyReleased();
        m_nextState = 5;
        break;
    case 5:
        ShowKey();
        m_nextState = 1;
        break;
    default:
        break;
    }
    // Reached only when the state was really entered, since both refusals return above.
    menuwidgets::ReleaseHeldIds(GetId(), state == 3, state == 2);
    m_state = state;
}

// Shows the last key as the button's text and stores it as the binding of m_keyAction. Key code 27
// keeps the old binding: its name is shown again, and nothing is stored or played. Without an
// application or save manager the text stays as it was.
void MenuButton::ShowKey() {
    Application* app = Application::GetInstance();
    Game* game = Game::GetInstance();
    SaveManager* saves = game ? game->GetSaveManager() : nullptr;
    if (!app || !saves) return;
    PlayerProfile& profile = saves->GetProfile();
    const int key = app->GetLastKeyCode();
    const int action = m_keyAction;
    std::string text = ButtonKeyName(key == 27 ? profile.GetKeyBinding(action) : key);
    const int paired = PairedKeyAction(action);
    // For action 2 the label is its own key, a slash and the key bound to action 14. Only the
    // first of the two is changed here.
    if (paired >= 0) text += "/" + ButtonKeyName(profile.GetKeyBinding(paired));
    SetString(app->GetDisplayString(text.c_str()).c_str());
    if (key != 27) {
        profile.SetKeyBinding(action, key);
        menuwidgets::PlaySound(kDefaultClickSound);
    }
}

// On false the outputs may be half filled, with a text but no font, so callers must go by the
// result.
bool MenuButton::TextAndFont(const char*& text, SpriteFont*& font) const {
    text = GetDisplayText();
    font = text ? GetFont() : nullptr;
    return text && font;
}

void MenuButton::Update(int dtMs) {
    // Cleared first, so that an activation set further down lasts until the next update and no
    // longer.
    m_activated = false;
    m_visual->Update(dtMs);
    const char* text = nullptr;
    SpriteFont* font = nullptr;
    if (TextAndFont(text, font)) {
        int w = 0;
        int h = 0;
        font->MeasureString(text, w, h, nullptr);
        if (m_underlay) {
            // UpdateTouchRect asks the font for its underlay size, so the button's own underlay
            // has to be set on the font while it runs.
            menuwidgets::UnderlayGuard saved(font);
            font->SetUnderlay(m_underlay, m_underlayFrames[0], m_underlayFrames[1], m_underlayFrames[2]);
            font->SetUnderlayEnabled(true);
            UpdateTouchRect(font, GetAnchorX(), GetAnchorY(), w, h, GetAlignFlags());
        } else {
            UpdateTouchRect(font, GetAnchorX(), GetAnchorY(), w, h, GetAlignFlags());
        }
    }
    if (!menuwidgets::AnimationDone(*m_visual, m_state == 3)) return;
    // States other than 3 just step on, at most one step per update: 4 leads to 5, and 5 back to
    // 1.
    if (m_state != 3) {
        EnterState(m_nextState, true);
        return;
    }
    // The button is back in its normal state before any screen change, so it is not left
    // activating on a page that is opened again. The zero-time update lets the visual take up the
    // new animation without advancing it.
    EnterState(1, true);
    m_visual->Update(0);
    m_activated = true;
    // Target 0 opens nothing; the activation is then seen only through WasActivated.
    if (m_target == 0) return;
    if (MenuManager* menus = menuwidgets::Manager()) {
        if (m_replace) menus->ChangeScreen(m_target);
        else menus->GotoScreen(m_target);
    }
}

void MenuButton::UpdateTouchRect(SpriteFont* font, int x, int y, int width, int height, int alignmentFlags) {
    const auto s16 = [](int v) { return static_cast<std::int16_t>(v); };
    int left = x;
    int right = x + width;
    // Halves are rounded down on both sides: x 100 and width 41 give 80 to 120, one unit less than
    // the text.
    if (alignmentFlags & SpriteFont::kAlignCentreX) {
        left = x - width / 2;
        right = x + width / 2;
    } else if (alignmentFlags & SpriteFont::kAlignRight) {
        left = x - width;
        right = x;
    }
    int top = y;
    int bottom = y + height;
    if (alignmentFlags & SpriteFont::kAlignCentreY) {
        top = y - height / 2;
        bottom = y + height / 2;
    } else if (alignmentFlags & SpriteFont::kAlignBottom) {
        top = y - height;
        bottom = y;
    }
    m_textRect = Rect(s16(left), s16(top), s16(right), s16(bottom));
    m_touchRect = m_textRect;
    if (!font || !font->IsUnderlayEnabled()) return;
    int uw = 0;
    int uh = 0;
    font->GetUnderlaySize(width, height, uw, uh);
    const int e = m_textRect.UpperLeftCorner.X;
    const int f = m_textRect.UpperLeftCorner.Y;
    // These underlays draw nothing: they only widen the touch area, from 10
    // units left of the text.
    const bool sizingOnly = m_pressedUnderlayFrames[0] == 397 || m_pressedUnderlayFrames[0] == 86;
    // The extra width is split between both sides: text from 50 to 150 with an underlay 140 wide
    // gives a touch area from 30 to 170.
    if (uw > width) {
        if (sizingOnly) {
            m_touchRect.UpperLeftCorner.X = s16(e - 10);
            m_touchRect.LowerRightCorner.X = s16(e + uw - 10);
        } else {
            m_touchRect.UpperLeftCorner.X = s16(e - (uw - width) / 2);
            m_touchRect.LowerRightCorner.X = s16(e + width + (uw - width) / 2);
        }
    }
    if (uh > height) {
        if (sizingOnly) {
            m_touchRect.UpperLeftCorner.X = s16(e - 10);
            m_touchRect.LowerRightCorner.X = s16(e + uw - 10);
        } else {
            m_touchRect.UpperLeftCorner.Y = s16(f - (uh - height) / 2);
            m_touchRect.LowerRightCorner.Y = s16(f + height + (uh - height) / 2);
        }
    }
}

void MenuButton::OnTouch(float x, float y, int phase) {
    if (!IsEnabled() || !IsVisible()) return;
    const int state = GetState();
    // Touches count only in states 1 and 2, so a running activation or a key capture cannot be
    // disturbed by them.
    if (state != 1 && state != 2) return;
    std::int16_t lx = 0;
    std::int16_t ly = 0;
    const bool hit = menuwidgets::ToLayoutPoint(*this, x, y, lx, ly);
    const bool inside = hit && menuwidgets::Contains(m_touchRect, lx, ly);
    if (!inside) {
        // Sliding off the button drops the press, and a release out there does not activate it.
        EnterState(1, true);
        return;
    }
    switch (phase) {
    case 0: EnterState(2, true); break;
    // Not forced, so moving within a pressed button does not restart its animation, while a finger
    // sliding in from outside presses it.
    case 1: EnterState(2, false); break;
    default:
        menuwidgets::PlaySound(m_clickSound);
        EnterState(3, true);
        break;
    }
}

void MenuButton::OnTouchBegan(float x, float y) { OnTouch(x, y, 0); }
void MenuButton::OnTouchMoved(float x, float y) { OnTouch(x, y, 1); }
void MenuButton::OnTouchEnded(float x, float y) { OnTouch(x, y, 2); }

void MenuButton::CancelPress() {
    const int state = GetState();
    // Limited to states 1 and 2, so an activation already under way still completes.
    if (IsEnabled() && IsVisible() && (state == 1 || state == 2)) EnterState(1, true);
}

void MenuButton::SetEnabled(bool enabled) {
    // The colour is set on every call, even without a change. It tints only the visual; Draw dims
    // the text of a disabled button through its alpha.
    m_visual->SetColor(enabled ? zorvex::video::SColor(255, 255, 255, 255) : zorvex::video::SColor(255, 80, 80, 80));
    if (enabled != IsEnabled()) MenuText::SetEnabled(enabled);
}

void MenuButton::SetVisible(bool visible) {
    // Hiding resets the state first, so the button does not come back pressed. An activation still
    // playing is abandoned and never reported.
    if (!visible) EnterState(1, true);
    if (visible != IsVisible()) MenuText::SetVisible(visible);
}

void MenuButton::Draw() {
    if (!IsVisible() || GetState() == 0) return;
    const char* text = nullptr;
    SpriteFont* font = nullptr;
    if (!TextAndFont(text, font)) return;
    const float sx = uihost::ScaleX();
    const float sy = uihost::ScaleY();
    const float ui = uihost::UiScale();
    menuwidgets::ScaleGuard scales(font, sx, sy);
    const int state = GetState();
    const bool pressedLook = state == 2 || state == 3;
    // At UI scale 2 the default x offset is -6, so the shadow offset below becomes 3 + 6 = 9. Text
    // moved by -6 then casts its shadow at 3, just as in the unpressed state.
    const int ox = pressedLook ? m_pressedOffsetX : 0;
    const int oy = pressedLook ? m_pressedOffsetY : 0;
    {
        // These three settings are saved here and put back after the text is drawn, so the
        // button's shadow does not stay on the font.
        const bool shadowOn = font->IsShadowEnabled();
        int shadowX = 0;
        int shadowY = 0;
        font->GetShadowOffset(shadowX, shadowY);
        const zorvex::video::SColor shadowColour = font->GetShadowColor();
        menuwidgets::UnderlayGuard underlay(font);

        // The text moves by the offset; its shadow stays where it is unpressed.
        font->SetShadowOffset(static_cast<int>(1.5f * ui - static_cast<float>(ox)),
                              static_cast<int>(1.5f * ui - static_cast<float>(oy)));
        font->SetShadowColor(pressedLook ? zorvex::video::SColor(128, 65, 0, 0)
                                         : zorvex::video::SColor(255, 0, 0, 0));
        font->SetShadowEnabled(true);
        // Each look uses its own underlay. A pressed button without a pressed underlay shows none,
        // and neither do states 4 and 5.
        if (state == 1 && m_underlay) {
            font->SetUnderlay(m_underlay, m_underlayFrames[0], m_underlayFrames[1], m_underlayFrames[2]);
            font->SetUnderlayEnabled(true);
        } else if (pressedLook && m_pressedUnderlay) {
            font->SetUnderlay(m_pressedUnderlay, m_pressedUnderlayFrames[0], m_pressedUnderlayFrames[1],
                              m_pressedUnderlayFrames[2]);
            font->SetUnderlayEnabled(true);
        } else {
            font->SetUnderlayEnabled(false);
        }
        {
            const int fontIndex = GetFontIndex();
            menuwidgets::FontColourGuard colour(font, MenuManager::GetFontColor(fontIndex),
                                                MenuManager::GetFontPalette(fontIndex));
            const int alpha = IsEnabled() ? 255 : 80;
            const int x = GetAnchorX() + ox;
            const int y = GetAnchorY() + oy;
            // The limit is kept unscaled and multiplied here: 120 at UI scale 1.5 allows 180. Zero
            // or less means no limit.
            if (GetWidthLimit() > 0)
                font->DrawStringEllipsis(text, x, y, GetAlignFlags(),
                                         static_cast<int>(static_cast<float>(GetWidthLimit()) * ui), alpha, 0,
                                         0x10000, nullptr);
            else
                font->DrawString(text, x, y, GetAlignFlags(), alpha, 0, 0x10000, nullptr);
        }
        font->SetShadowOffset(shadowX, shadowY);
        font->SetShadowEnabled(shadowOn);
        font->SetShadowColor(shadowColour);
    }
    // Icon and corners follow the pressed text through this copy; m_textRect and m_touchRect stay
    // put, so the hit area does not shift under the finger.
    Rect moved = m_textRect;
    moved += zorvex::core::position2d<std::int16_t>(static_cast<std::int16_t>(ox), static_cast<std::int16_t>(oy));
    DrawIcon(moved);
    DrawCorners(font, moved);
}

void MenuButton::DrawIcon(const Rect& rect) const {
    if (!m_icon) return;
    const int left = rect.UpperLeftCorner.X;
    const int top = rect.UpperLeftCorner.Y;
    const int width = static_cast<std::int16_t>(rect.LowerRightCorner.X - left);
    const int height = static_cast<std::int16_t>(rect.LowerRightCorner.Y - top);
    const int x = left + menuwidgets::AlignOffset(m_iconHorizontal, width);
    const int y = top + menuwidgets::AlignOffset(m_iconVertical, height);
    const float sx = uihost::ScaleX();
    const float sy = uihost::ScaleY();
    // The icon is painted at half scale, and the doubled coordinates make up for that so its
    // position stays the same. The sprite is left at the full UI scale afterwards, whatever scale
    // it had before.
    m_icon->SetScaleY(sy / 2.0f);
    m_icon->SetScaleX(sx / 2.0f);
    m_icon->PaintFrame(m_iconFrame, 2 * x, 2 * y, 0, 0, 0, 255);
    m_icon->SetScaleY(sy);
    m_icon->SetScaleX(sx);
}

void MenuButton::DrawCorners(SpriteFont* font, const Rect& rect) {
    menuwidgets::Rect16 first{0, 0, 0, 0};
    font->GetFModuleRect(first, 0, 0, 0, 0, 0);
    // Both sides move left by a quarter of the right edge of the font's first module: with an edge
    // at 12, text from 100 to 200 gets its corners at 97 and 197.
    const int d = first.LowerRightCorner.X / 4;
    const int left = rect.UpperLeftCorner.X - d;
    const int right = rect.LowerRightCorner.X - d;
    const int top = rect.UpperLeftCorner.Y;
    const int bottom = rect.LowerRightCorner.Y;
    const int px = m_visual->GetX();
    const int py = m_visual->GetY();
    // Draw takes offsets from the visual's own position, hence the subtraction: a corner at 97
    // with the visual at 90 passes 7. The last argument counts the corners as top left, top right,
    // bottom left, bottom right.
    m_visual->Draw(left - px, top - py, 0);
    m_visual->Draw(right - px, top - py, 1);
    m_visual->Draw(left - px, bottom - py, 2);
    m_visual->Draw(right - px, bottom - py, 3);
}
