/*
 * Lets menu widgets reach the shared manager, fonts and sprites and turns touches into layout
 * positions. A font request goes to the innermost open FontLookupScope or, without one, to the
 * manager. Press ids live in the manager, so a widget takes one with ClaimPress and hands it back
 * through ReleaseHeldIds. The guard classes read state from a sprite or font when constructed and
 * write it back when destroyed, so that object must be non-null and outlive the guard.
 */
#include "menus/MenuWidgetSupport.h"

#include "application/Game.h"
#include "menus/MenuContainer.h"
#include "menus/MenuManager.h"
#include "menus/MenuVisual.h"
#include "sound/SoundManager.h"
#include "ui/SpriteFont.h"
#include "ui/TextManager.h"
#include "ui/UiHost.h"

namespace menuwidgets {

MenuManager* Manager() { return MenuManager::Peek(); }

Sprite* SpriteOfRow(int row) {
    MenuManager* menus = Manager();
    return menus ? menus->GetSpriteForSet(row) : nullptr;
}

namespace {
FontLookupScope* g_fontScope = nullptr;

SpriteFont* LookUpFont(int index) {
    MenuManager* menus = Manager();
    return menus ? menus->GetFont(index) : nullptr;
}
} // namespace

SpriteFont* MenuFont(int index) { return g_fontScope ? g_fontScope->Font(index) : LookUpFont(index); }

// Scopes form a stack linked through m_outer, so they must end in the reverse order of opening. An
// inner scope starts with an empty cache of its own.
FontLookupScope::FontLookupScope() : m_outer(g_fontScope) { g_fontScope = this; }

FontLookupScope::~FontLookupScope() { g_fontScope = m_outer; }

SpriteFont* FontLookupScope::Font(int index) {
    if (index < 0 || index >= kFonts) return LookUpFont(index);
    // The flag is kept apart from the pointer so that a null result is remembered too: a font
    // missing at the first request stays null until the scope ends.
    if (!m_looked[index]) {
        m_fonts[index] = LookUpFont(index);
        m_looked[index] = true;
    }
    return m_fonts[index];
}

Rect16 ElementRect(const Sprite* sprite, int frame, int element) {
    Rect16 rect{0, 0, 0, 0};
    if (sprite) sprite->GetFModuleRect(rect, frame, element, 0, 0, 0);
    return rect;
}

bool ClaimPress(int id) {
    MenuManager* menus = Manager();
    if (!menus) return true;
    // In exclusive mode a held id of 0 or more blocks the claim whatever its value; otherwise the
    // latest claim replaces the earlier one.
    if (menus->IsExclusivePress() && menus->GetPressedId() >= 0) return false;
    menus->SetPressedId(id);
    return true;
}

void ReleaseHeldIds(int id, bool keepActivated, bool keepPressed) {
    MenuManager* menus = Manager();
    if (!menus) return;
    if (!keepActivated && menus->GetActivatedId() == id) menus->SetActivatedId(-1);
    if (!keepPressed && menus->GetPressedId() == id) menus->SetPressedId(-1);
}

bool AnimationDone(const MenuVisual& visual, bool activating) {
    const bool playing = visual.GetAnimation() >= 0 && visual.GetDrawingSprite();
    return playing ? visual.IsFinished() : activating;
}

bool ToLayoutPoint(const MenuItem& item, float x, float y, std::int16_t& outX, std::int16_t& outY) {
    bool hit = true;
    float px = x;
    float py = y;
    if (auto* page = dynamic_cast<MenuPage*>(item.GetOwnerPage())) hit = page->ScreenToPage(x, y, &px, &py);
    outX = static_cast<std::int16_t>(static_cast<int>(px / uihost::ScaleX()));
    // Both outputs are written even when the page was missed, so the caller must check the result.
    // A y of 101 at scale 2 gives 50.5 and is stored as 50.
    outY = static_cast<std::int16_t>(static_cast<int>(py / uihost::ScaleY()));
    return hit;
}

bool Contains(const Rect16& rect, int x, int y) {
    return x >= rect.UpperLeftCorner.X && x <= rect.LowerRightCorner.X && y >= rect.UpperLeftCorner.Y &&
           y <= rect.LowerRightCorner.Y;
}

int AlignOffset(int alignment, int size) {
    switch (alignment) {
    case 1: return size / 2;
    case 2: return size;
    default: return 0;
    }
}

int AlignFlags(int vertical, int horizontal) {
    int flags = vertical == 1 ? SpriteFont::kAlignCentreY : vertical == 2 ? SpriteFont::kAlignBottom : 0;
    if (horizontal == 1) flags |= SpriteFont::kAlignCentreX;
    else if (horizontal == 2) flags |= SpriteFont::kAlignRight;
    return flags;
}

void PlaySound(int soundId) {
    if (soundId < 0) return;
    if (SoundManager* sound = SoundManager::Peek()) (void)sound->PlaySound2D(soundId, 0.0f);
}

const char* Text(int textId) {
    if (textId < 0) return nullptr;
    TextManager* texts = GetTextManager();
    return texts ? texts->GetString(textId) : nullptr;
}

ScaleGuard::ScaleGuard(Sprite* sprite, float scaleX, float scaleY)
    : m_sprite(sprite), m_scaleX(sprite->GetScaleX()), m_scaleY(sprite->GetScaleY()) {
    sprite->SetScaleY(scaleY);
    sprite->SetScaleX(scaleX);
}

ScaleGuard::~ScaleGuard() {
    m_sprite->SetScaleY(m_scaleY);
    m_sprite->SetScaleX(m_scaleX);
}

FontColourGuard::FontColourGuard(SpriteFont* font, zorvex::video::SColor colour, int palette)
    : m_font(font), m_colour(font->GetColor()) {
    font->SetColor(colour);
    font->SetPalette(palette);
}

FontColourGuard::~FontColourGuard() {
    m_font->SetPalette(0);
    m_font->SetColor(m_colour);
}

UnderlayGuard::UnderlayGuard(SpriteFont* font)
    : m_font(font), m_sprite(nullptr), m_enabled(font->IsUnderlayEnabled()) {
    // Called in the body because the three frame members are declared after m_sprite: from the
    // initialiser list, their zero defaults would run afterwards and wipe the values just read.
    m_sprite = font->GetUnderlay(&m_left, &m_middle, &m_right);
}

UnderlayGuard::~UnderlayGuard() {
    m_font->SetUnderlay(m_sprite, m_left, m_middle, m_right);
    m_font->SetUnderlayEnabled(m_enabled);
}

} // namespace menuwidgets
