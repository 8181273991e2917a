#pragma once
// What the menu widgets share: the touch point in layout units, anchor
// points and alignment flags of a box, the click sounds, the texts by id and
// a guard that puts a shared menu font back the way it was found.
#include <cstdint>

#include "zorvex/core/rect.h"
#include "zorvex/video/SColor.h"

class MenuItem;
class MenuManager;
class MenuVisual;
class Sprite;
class SpriteFont;

namespace menuwidgets {

using Rect16 = zorvex::core::rect<std::int16_t>;

// The menu manager while it exists.
MenuManager* Manager();
// The loaded sprite of a sprite-set row and a menu font; null without them.
Sprite* SpriteOfRow(int row);
SpriteFont* MenuFont(int index);

// Inside one, MenuFont looks each font up once: a widget drawing many rows
// of text (a list, a table) opens one for the length of its drawing, as
// the lookup through the language's font names is the dearest part of a
// row. Main thread only; scopes nest.
class FontLookupScope {
public:
    FontLookupScope();
    ~FontLookupScope();
    FontLookupScope(const FontLookupScope&) = delete;
    FontLookupScope& operator=(const FontLookupScope&) = delete;

    SpriteFont* Font(int index);

private:
    static constexpr int kFonts = 16;
    FontLookupScope* m_outer;
    SpriteFont* m_fonts[kFonts] = {};
    bool m_looked[kFonts] = {};
};
// The rectangle of element `element` of frame `frame` at the origin; zero
// without a sprite.
Rect16 ElementRect(const Sprite* sprite, int frame, int element);
// Takes the press for widget `id`; false (nothing changes) while another
// widget holds it.
bool ClaimPress(int id);
// Gives up the manager's activated and pressed widget ids where `id` holds
// them, unless kept.
void ReleaseHeldIds(int id, bool keepActivated, bool keepPressed);
// Whether the visual's animation has played out. A widget `activating` with
// nothing to play (no drawing sprite, no animation) is done at once: waiting
// for an end that never comes would keep the menu's input closed.
bool AnimationDone(const MenuVisual& visual, bool activating);

// The touch point (screen pixels) in layout units, each coordinate
// truncated to 16 bits: through the widget's page when it lies on one (the
// answer is whether the page was hit), else the point itself (always a
// hit); divided by the screen scale factors.
bool ToLayoutPoint(const MenuItem& item, float x, float y, std::int16_t& outX, std::int16_t& outY);
// Edges included.
bool Contains(const Rect16& rect, int x, int y);

// 0, size / 2 or size for alignment 0, 1, 2 (anything else 0).
int AlignOffset(int alignment, int size);
// The font's anchor flags of a vertical and a horizontal alignment.
int AlignFlags(int vertical, int horizontal);

// Plays a menu sound once (a negative id plays nothing); the sound's handle
// is dropped at once.
void PlaySound(int soundId);
// The localised text of an id; null for a negative id or without texts.
const char* Text(int textId);

// The draw scales of a sprite set for the length of a scope.
class ScaleGuard {
public:
    ScaleGuard(Sprite* sprite, float scaleX, float scaleY);
    ~ScaleGuard();
    ScaleGuard(const ScaleGuard&) = delete;
    ScaleGuard& operator=(const ScaleGuard&) = delete;

private:
    Sprite* m_sprite;
    float m_scaleX;
    float m_scaleY;
};

// A menu font's colour and palette set for the length of a scope; palette
// 0 and the old colour are put back.
class FontColourGuard {
public:
    FontColourGuard(SpriteFont* font, zorvex::video::SColor colour, int palette);
    ~FontColourGuard();
    FontColourGuard(const FontColourGuard&) = delete;
    FontColourGuard& operator=(const FontColourGuard&) = delete;

private:
    SpriteFont* m_font;
    zorvex::video::SColor m_colour;
};

// The font's underlay (sprite, frames and on flag) put back at the end of a
// scope.
class UnderlayGuard {
public:
    explicit UnderlayGuard(SpriteFont* font);
    ~UnderlayGuard();
    UnderlayGuard(const UnderlayGuard&) = delete;
    UnderlayGuard& operator=(const UnderlayGuard&) = delete;

private:
    SpriteFont* m_font;
    Sprite* m_sprite;
    int m_left = 0;
    int m_middle = 0;
    int m_right = 0;
    bool m_enabled;
};

} // namespace menuwidgets
