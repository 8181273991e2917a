/*
 * Runs a menu sprite as a small state machine: appear, normal, pressed, activated and hide each
 * play an animation, and two further states wait for a gamepad button to bind. SetState enters a
 * state and notes its successor, and Update moves on to that successor once the animation is done.
 * Touches switch between normal and pressed, and a release inside starts the activation. The click
 * event, the next caption of a list and the change of screen follow only when the activated
 * animation has ended. SetLayout must run first, since it supplies the sprite and the animations.
 */
#include "menus/MenuSprite.h"

#include <cstdlib>

#include "application/Application.h"
#include "application/ScreenIds.h"
#include "application/Game.h"
#include "application/StateManager.h"
#include "input/Gamepad.h"
#include "ui/Sprite.h"
#include "menus/MenuManager.h"
#include "menus/MenuVisual.h"
#include "menus/MenuWidgetSupport.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "ui/SpriteFont.h"
#include "ui/SpriteManager.h"
#include "ui/TextManager.h"
#include "ui/UiHost.h"

namespace {

// The rest of a command after `prefix`; false when it does not start so.
bool SpriteCommandValue(const std::string& text, const char* prefix, std::string& value) {
    // The prefixes passed in end with a space, which keeps similar commands apart: "SetString "
    // does not match "SetStringId 5".
    const std::string p(prefix);
    if (text.compare(0, p.size(), p) != 0) return false;
    value = text.substr(p.size());
    return true;
}

} // namespace

MenuSprite::MenuSprite(MenuItem* parent, int id, int kind) : MenuItem(parent, id, kind) {
    m_visual = new MenuVisual(this);
}

MenuSprite::~MenuSprite() { delete m_visual; }

void MenuSprite::SetLayout(int spriteRow, int layoutFrame, int layoutElement, int appearAnim, int normalAnim,
                           int pressedAnim, int activatedAnim, int hideAnim, int stringId, int font,
                           int verticalAlign, int horizontalAlign, int sound) {
    m_layoutRow = spriteRow;
    m_drawingRow = spriteRow;
    m_layoutFrame = layoutFrame;
    m_layoutElement = layoutElement;
    m_animations[kAppear] = appearAnim;
    m_animations[kNormal] = normalAnim;
    m_animations[kPressed] = pressedAnim;
    m_animations[kActivated] = activatedAnim;
    m_animations[kHide] = hideAnim;
    m_stringId = stringId;
    m_font = font;
    m_verticalAlign = verticalAlign;
    m_horizontalAlign = horizontalAlign;
    m_sound = sound;
    Sprite* sprite = menuwidgets::SpriteOfRow(spriteRow);
    m_visual->Setup(sprite, sprite, layoutFrame, layoutElement);
    // Entered last, as the appear state needs both the animations and the sprite set above.
    SetState(1);
}

// A state that refuses entry returns early, leaving m_state, m_nextState and the held ids
// untouched.
void MenuSprite::SetState(int state) {
    MenuManager* menus = menuwidgets::Manager();
    Application* app = Application::GetInstance();
    switch (state) {
    case 0:
        m_visual->PlayAnimation(-1, true);
        m_nextState = 0;
        break;
    case 1:
        m_visual->PlayAnimation(m_animations[kAppear], false);
        m_nextState = 2;
        break;
    case 2:
        m_visual->PlayAnimation(m_animations[kNormal], true);
        m_nextState = 3;
        break;
    case 3:
        // Any held press blocks this state, the sprite's own included, so finger moves inside a
        // pressed sprite do not restart its animation. The online login screen is exempt.
        if (menus && menus->GetPressedId() >= 0 && GetCurrentStateId() != screenid::kOnlineLogin) return;
        if (menus) menus->SetPressedId(GetId());
        m_visual->PlayAnimation(m_animations[kPressed], true);
        m_nextState = 3;
        break;
    case 4:
        // With a manager present, only the item holding the press can be activated.
        if (menus && menus->GetPressedId() != GetId()) return;
        if (app) app->ResetElapsedCounter();
        if (menus) menus->SetActivatedId(GetId());
        m_visual->PlayAnimation(m_animations[kActivated], false);
        m_nextState = 2;
        break;
    case 5:
        if (app) {
            // Forgets earlier key and button input, so that the press which led here is not taken
            // as the new binding.
            app->ClearKeyReleased();
            if (Gamepad* pad = app->GetGamepad()) pad->ClearButtonPressed();
        }
        m_nextState = 6;
        break;
    case 6:
        // State 5 left m_nextState at 6. Until Bind changes it, Update enters this state again and
        // so polls for input.
        Bind();
        break;
    case 7:
        m_visual->PlayAnimation(m_animations[kHide], false);
        m_nextState = 0;
        break;
    default:
        break;
    }
    // The flags are true just for the activated and the pressed state, so entering another state
    // keeps neither id.
    menuwidgets::ReleaseHeldIds(GetId(), state == 4, state == 3);
    m_state = state;
}

// Returning with m_nextState unchanged means keep waiting; setting it to 2 ends the wait and leads
// back to the normal state.
void MenuSprite::Bind() {
    Application* app = Application::GetInstance();
    if (!app) return;
    if (app->GetFlag() && app->GetLastKeyCode() == 27) {
        m_nextState = 2;
        return;
    }
    Gamepad* pad = app->GetGamepad();
    if (!pad || !pad->IsButtonPressed()) return;
    const int button = pad->GetPressedButton();
    // Set before the cancel test, so the cancel button also ends the wait, but leaves the binding
    // as it was.
    m_nextState = 2;
    if (button == kCancelButton) return;
    Game* game = Game::GetInstance();
    if (SaveManager* saves = game ? game->GetSaveManager() : nullptr)
        saves->GetProfile().SetGamepadBinding(m_boundAction, button);
    menuwidgets::PlaySound(kDefaultSound);
}

void MenuSprite::Update(int dtMs) {
    // Cleared first, so a click is visible from the Update that raises it until the next one.
    m_clicked = false;
    m_visual->Update(dtMs);
    if (!menuwidgets::AnimationDone(*m_visual, m_state == 4)) return;
    if (m_state != 4) {
        SetState(m_nextState);
        return;
    }
    // The activation is over. Going back to normal comes before the screen change, so the sprite
    // is at rest if its menu is shown again.
    SetState(2);
    m_visual->Update(0);
    // A list of captions advances by one per click and wraps: with three ids, index 2 becomes 3
    // and then 0. A string id of zero or more takes precedence and stops the cycling.
    if (m_stringId < 0 && !m_stringIds.empty()) {
        ++m_listIndex;
        if (m_listIndex >= static_cast<int>(m_stringIds.size())) m_listIndex = 0;
    }
    m_clicked = true;
    // Zero means no target screen; the click event is still raised.
    if (m_target == 0) return;
    if (MenuManager* menus = menuwidgets::Manager()) {
        if (m_replace) menus->ChangeScreen(m_target);
        else menus->GotoScreen(m_target);
    }
}

void MenuSprite::OnTouch(float x, float y, int phase) {
    // Touches count only in the normal and pressed states, so they cannot cut short an appearing,
    // activated or hiding sprite or a wait for a button.
    if (!IsEnabled() || !IsVisible() || (m_state != 2 && m_state != 3)) return;
    std::int16_t lx = 0;
    std::int16_t ly = 0;
    const bool hit = menuwidgets::ToLayoutPoint(*this, x, y, lx, ly);
    const bool inside = hit && menuwidgets::Contains(m_visual->GetRect(), lx, ly);
    if (phase != 2) {
        // Began and moved are treated alike: a finger sliding onto the sprite presses it, and
        // sliding off returns it to normal.
        SetState(inside ? 3 : 2);
    } else if (inside) {
        menuwidgets::PlaySound(m_sound);
        SetState(4);
    } else {
        SetState(2);
    }
}

void MenuSprite::OnTouchBegan(float x, float y) { OnTouch(x, y, 0); }
void MenuSprite::OnTouchMoved(float x, float y) { OnTouch(x, y, 1); }
void MenuSprite::OnTouchEnded(float x, float y) { OnTouch(x, y, 2); }

void MenuSprite::CancelPress() {
    // An activation already under way is left to finish.
    if (IsEnabled() && IsVisible() && (m_state == 2 || m_state == 3)) SetState(2);
}

void MenuSprite::OnCommand(const std::string& text, float arg) {
    (void)arg;
    std::string value;
    if (SpriteCommandValue(text, "SetSprite ", value)) {
        if (value.find(".bsprite") == std::string::npos) value += ".bsprite";
        SpriteManager* sprites = SpriteManager::Peek();
        // Only the drawing sprite is swapped; the layout sprite from SetLayout stays.
        m_visual->SetDrawingSprite(sprites ? sprites->FindSprite(value.c_str()) : nullptr);
    } else if (SpriteCommandValue(text, "SetAllAnimationsId ", value)) {
        SetAllAnimations(std::atoi(value.c_str()));
    } else if (SpriteCommandValue(text, "SetStringId ", value)) {
        m_stringId = std::atoi(value.c_str());
    } else if (SpriteCommandValue(text, "SetString ", value)) {
        TextManager* texts = GetTextManager();
        m_stringId = texts ? texts->GetStringIdByName(value.c_str()) : 0;
    }
}

void MenuSprite::SetEnabled(bool enabled) {
    m_visual->SetColor(enabled ? zorvex::video::SColor(255, 255, 255, 255) : zorvex::video::SColor(255, 80, 80, 80));
    if (enabled != IsEnabled()) MenuItem::SetEnabled(enabled);
}

void MenuSprite::SetVisible(bool visible) {
    // Hiding drops a press or activation in progress, so its click does not arrive later.
    if (!visible) SetState(2);
    if (visible != IsVisible()) MenuItem::SetVisible(visible);
}

int MenuSprite::GetStringIdAt(int index) const {
    return index >= 0 && index < static_cast<int>(m_stringIds.size()) ? m_stringIds[index] : -1;
}

void MenuSprite::SetStringId(int id) {
    m_stringId = id;
    m_literal = false;
    m_text.clear();
}

void MenuSprite::AddStringId(int id) {
    // The first id switches the caption from a literal or single string to the list, starting at
    // its first entry.
    if (m_stringIds.empty()) {
        m_stringId = -1;
        m_literal = false;
        m_text.clear();
        m_listIndex = 0;
    }
    m_stringIds.push_back(id);
}

// Null gives an empty caption. The list is discarded, so clicks no longer change the text.
void MenuSprite::SetText(const char* text) {
    m_text = text ? text : "";
    m_literal = true;
    m_stringId = -1;
    m_stringIds.clear();
    m_listIndex = -1;
}

void MenuSprite::SetAnimations(int appear, int normal, int pressed, int activated, int hide) {
    m_animations[kAppear] = appear;
    m_animations[kNormal] = normal;
    m_animations[kPressed] = pressed;
    m_animations[kActivated] = activated;
    m_animations[kHide] = hide;
    // For a sprite in the normal state, entering it again starts the new animation at once.
    SetState(m_state);
}

void MenuSprite::SetAllAnimations(int animation) {
    SetAnimations(animation, animation, animation, animation, animation);
}

void MenuSprite::SetTarget(int screen, bool replace) {
    m_target = screen;
    // Replacing applies to targets of zero or more; a negative target goes through GotoScreen.
    m_replace = screen >= 0 && replace;
}

// The icon's corner comes from a module of the first frame of the normal animation and is fixed
// now, so later animation changes do not move it. If the frame cannot be found, the corner stays
// at 0, 0.
void MenuSprite::AddIcon(int frame, int module, const zorvex::video::SColor* colour) {
    menuwidgets::Rect16 corner{0, 0, 0, 0};
    Sprite* drawing = m_visual->GetDrawingSprite();
    Sprite* layout = m_visual->GetLayoutSprite();
    if (drawing && layout) {
        const int shown = drawing->GetAnimFrameFrame(m_animations[kNormal], 0);
        if (shown >= 0) layout->GetFModuleRect(corner, shown, module, 0, 0, 0);
    }
    m_icons.push_back(
        {corner.UpperLeftCorner.X, corner.UpperLeftCorner.Y, frame, colour ? *colour : zorvex::video::SColor(255, 255, 255, 255)});
}

void MenuSprite::SetIconColor(int index, const zorvex::video::SColor* colour) {
    if (index < 0 || index >= static_cast<int>(m_icons.size()) || !colour) return;
    m_icons[index].colour = *colour;
}

void MenuSprite::SetIconFrame(int index, int frame) {
    if (index < 0 || index >= static_cast<int>(m_icons.size())) return;
    m_icons[index].frame = frame;
}

int MenuSprite::GetTextX() const {
    // Including the current animation frame's offset makes the caption move along with the
    // animation.
    return m_visual->GetInnerX() + m_visual->GetX() + m_visual->GetAnimFrameOffsetX() +
           menuwidgets::AlignOffset(m_horizontalAlign, m_visual->GetInnerWidth());
}

int MenuSprite::GetTextY() const {
    return m_visual->GetInnerY() + m_visual->GetY() + m_visual->GetAnimFrameOffsetY() +
           menuwidgets::AlignOffset(m_verticalAlign, m_visual->GetInnerHeight());
}

int MenuSprite::GetTextFlags() const { return menuwidgets::AlignFlags(m_verticalAlign, m_horizontalAlign); }

// A literal text wins, then a string id of zero or more, then the current list entry.
const char* MenuSprite::GetCaption() const {
    if (m_literal) return m_text.c_str();
    const int id = m_stringId >= 0 ? m_stringId : GetStringIdAt(m_listIndex);
    return menuwidgets::Text(id);
}

void MenuSprite::Draw() {
    if (!IsVisible() || m_state == 0) return;
    m_visual->Draw(0, 0, 0);
    if (Sprite* sprite = m_visual->GetDrawingSprite()) {
        const float sx = uihost::ScaleX();
        const float sy = uihost::ScaleY();
        for (const Icon& icon : m_icons) {
            // A negative frame hides an icon while the indices of the others stay valid.
            if (icon.frame < 0) continue;
            const zorvex::video::SColor previous = sprite->GetColor();
            sprite->SetColor(icon.colour);
            sprite->SetScaleX(sx / 2.0f);
            sprite->SetScaleY(sy / 2.0f);
            // Doubled coordinates cancel the halved scale, so the icon shrinks but keeps its
            // place: an icon at 30 on a visual at 100 is painted at 260 with half the scale, which
            // equals 130 at full scale.
            sprite->PaintFrame(icon.frame, 2 * (icon.x + m_visual->GetX()), 2 * (icon.y + m_visual->GetY()), 0, 0, 0,
                               255);
            // The full scale and the old colour are restored because the visual draws with this
            // same sprite.
            sprite->SetScaleX(sx);
            sprite->SetScaleY(sy);
            sprite->SetColor(previous);
        }
    }
    const char* caption = GetCaption();
    SpriteFont* font = menuwidgets::MenuFont(m_font);
    if (!caption || !font) return;
    menuwidgets::FontColourGuard colour(font,
                                        IsEnabled() ? MenuManager::GetFontColor(m_font)
                                                    : zorvex::video::SColor(255, 80, 80, 80),
                                        MenuManager::GetFontPalette(m_font));
    font->DrawString(caption, GetTextX(), GetTextY(), GetTextFlags(), 255, 0, 65536, nullptr);
}
