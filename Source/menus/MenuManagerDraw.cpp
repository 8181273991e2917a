// The menu sprite sets and fonts, the manager's own drawings (backdrops,
// title, panels, fade) and its text utilities.
#include <cstring>

#include "application/Application.h"
#include "application/Game.h"
#include "application/GraphicsQuality.h"
#include "menus/MenuManager.h"
#include "profile/PlayerProfile.h"
#include "profile/ProgressionUnlocks.h"
#include "profile/SaveManager.h"
#include "ui/Sprite.h"
#include "ui/SpriteFont.h"
#include "ui/SpriteManager.h"
#include "ui/TextManager.h"
#include "ui/UiHost.h"
#include "zorvex/video/ITexture.h"
#include "zorvex/video/IVideoDriver.h"

namespace {

// One row of the table below. The last two fields are text, not flags: load counts as on only when
// it is exactly "true", and a mode other than "ingame" puts the set on the front-end side.
struct SpriteSetRow {
    const char* sprite;
    const char* texture;
    const char* load;
    const char* mode;
};

// The row index is the set's number throughout the menus: the drawing code asks for 0, 2, 3 and 6
// by number, so rows must keep their places. Rows 2 and 3 are unfinished names.
// GetSpriteSetTextureName adds the rest of the texture name to both, and GetSpriteSetName adds the
// language code and extension to row 3.
const SpriteSetRow kSpriteSets[MenuManager::kSpriteSetCount] = {
    {"Sprites/2D_menu_elements.bsprite", "Sprites/2D_menu_elements.NOMIPMAP.NOPVR.tga", "true", "menu"},
    {"Sprites/language.bsprite", "Sprites/language.NOMIPMAP.NOPVR.tga", "true", "menu"},
    {"Sprites/menu_background.bsprite", "Sprites/menu_background.NOMIPMAP", "true", "menu"},
    {"Sprites/game_title_", "Sprites/game_title_", "true", "menu"},
    {"Sprites/country_flags.bsprite", "Sprites/country_flags.NOMIPMAP.NOPVR.tga", "true", "menu"},
    {"Sprites/2D_track_screens.bsprite", "Sprites/2D_track_screens.NOMIPMAP.tga", "true", "menu"},
    {"Sprites/in_game_menu.bsprite", "Sprites/in_game_menu.NOMIPMAP.NOPVR.tga", "true", "ingame"},
    {"Sprites/in_game_menu_2.bsprite", "Sprites/in_game_menu_2.NOMIPMAP.tga", "true", "ingame"},
    {"Sprites/question_menu.bsprite", "Sprites/question_menu.tga", "true", "ingame"},
};

// Indices 0 and 1 share the big font, 2 and 3 the medium one and 4 to 6 the small one.
// GetFontColor gives 1, 5 and 6 a tint, so indices with the same file can still differ in colour.
const char* const kFontFiles[MenuManager::kFontCount] = {
    "Sprites/menu_font_big.bsprite",   "Sprites/menu_font_big.bsprite",    "Sprites/menu_font_medium.bsprite",
    "Sprites/menu_font_medium.bsprite", "Sprites/menu_font_sm.bsprite",    "Sprites/menu_font_sm.bsprite",
    "Sprites/menu_font_sm.bsprite",    "Sprites/menu_font_currency.bsprite"};

bool ValidRow(int row) { return row >= 0 && row < MenuManager::kSpriteSetCount; }

SpriteManager* Sprites() {
    Game* game = Game::GetInstance();
    return game ? game->GetSpriteManager() : nullptr;
}

int CurrentLanguage() {
    TextManager* texts = GetTextManager();
    return texts ? texts->GetLanguage() : 0;
}

// Returns an empty string when there is no text manager or no code for the language, so callers
// can append the result without a check.
std::string LanguageCode(int language) {
    TextManager* texts = GetTextManager();
    const char* code = texts ? texts->GetLanguageFileCode(language) : nullptr;
    return code ? code : "";
}

// Paints between the driver's 2D begin and end.
template <class Paint>
void In2D(Paint paint) {
    // Without a driver the paint still runs, only without the begin and end around it.
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    if (driver) driver->beginScene2D();
    paint();
    if (driver) driver->endScene2D();
}

int Scaled(std::int16_t value) { return static_cast<int>(static_cast<float>(value) * uihost::UiScale()); }

void DrawPanelText(SpriteFont* font, const char* text, std::int16_t x, std::int16_t y) {
    if (!font) return;
    // The font object belongs to the sprite manager and may have been tinted elsewhere, so the
    // colour is set before each string.
    font->SetColor(zorvex::video::SColor(255, 255, 255, 255));
    font->DrawString(text, Scaled(x), Scaled(y), 0x11, 255, 0, 65536, nullptr);
}

} // namespace

// ---- sprite sets and fonts ----------------------------------------------------------------

void MenuManager::GetSpriteSetName(std::string& out, int row) const {
    // A row outside the table leaves the caller with an empty name, never with the text that was
    // in the string before.
    out.clear();
    if (!ValidRow(row)) return;
    out = kSpriteSets[row].sprite;
    // While a title is loaded, m_titleLanguage names its language, which may no longer be the
    // current one. Using it here lets the old title still be found and unloaded after a language
    // change; -1 means none is loaded, and the current language is taken.
    if (row == 3) out += LanguageCode(m_titleLanguage == -1 ? CurrentLanguage() : m_titleLanguage) + ".bsprite";
}

void MenuManager::GetSpriteSetTextureName(std::string& out, int row) const {
    out.clear();
    if (!ValidRow(row)) return;
    out = kSpriteSets[row].texture;
    // In lite mode this gives "Sprites/menu_background.NOMIPMAP.NOPVR.tga", otherwise
    // "Sprites/menu_background.NOMIPMAP.tga".
    if (row == 2) out += std::string(IsLiteMode() ? ".NOPVR" : "") + ".tga";
    // Unlike the sprite name, this follows the current language even while another title is
    // loaded. The two names match only when m_titleLanguage is -1 or equal to the current
    // language, so loaders must see to that first.
    if (row == 3) out += LanguageCode(CurrentLanguage()) + ".NOMIPMAP.NOPVR.tga";
}

bool MenuManager::IsSpriteSetEnabled(int row) {
    return ValidRow(row) && std::strcmp(kSpriteSets[row].load, "true") == 0;
}

bool MenuManager::IsSpriteSetInGame(int row) {
    return ValidRow(row) && std::strcmp(kSpriteSets[row].mode, "ingame") == 0;
}

Sprite* MenuManager::GetSpriteForSet(int row) {
    if (!ValidRow(row)) return nullptr;
    SpriteManager* sprites = Sprites();
    if (!sprites) return nullptr;
    // Only the title's name is built (it carries the language); the other
    // rows' names are the table's own (the backdrops ask every frame).
    if (row != 3) return sprites->FindSprite(kSpriteSets[row].sprite);
    // Built into a member string, so the storage is kept from one frame to the next.
    GetSpriteSetName(m_spriteName, row);
    return sprites->FindSprite(m_spriteName.c_str());
}

SpriteFont* MenuManager::GetFont(int index) const {
    if (index < 0 || index >= kFontCount) return nullptr;
    SpriteManager* sprites = Sprites();
    // The cast also yields null when the sprite under that name is not a font, so callers have to
    // test the result.
    return sprites ? dynamic_cast<SpriteFont*>(sprites->GetSprite(kFontFiles[index])) : nullptr;
}

// Indices without a case of their own, including ones outside the font table, are plain white.
zorvex::video::SColor MenuManager::GetFontColor(int index) {
    switch (index) {
    case 1:
        return zorvex::video::SColor(255, 255, 200, 100);
    case 5:
        return zorvex::video::SColor(255, 255, 220, 180);
    case 6:
        return zorvex::video::SColor(255, 207, 121, 84);
    default:
        return zorvex::video::SColor(255, 255, 255, 255);
    }
}

void MenuManager::UpdateLanguageSprites() {
    const int language = CurrentLanguage();
    if (language == m_titleLanguage) return;
    // Must come before the names are built: unloading sets m_titleLanguage to -1, which makes
    // GetSpriteSetName use the new language. Otherwise the old title's sprite would be paired with
    // the new title's texture.
    if (m_titleLanguage >= 0) UnloadLanguageSprites();
    std::string sprite;
    std::string texture;
    GetSpriteSetName(sprite, 3);
    GetSpriteSetTextureName(texture, 3);
    if (SpriteManager* sprites = Sprites()) sprites->LoadSprite(sprite.c_str(), texture.c_str(), false);
    m_titleLanguage = language;
}

void MenuManager::UnloadLanguageSprites() {
    std::string sprite;
    // The name has to be taken before m_titleLanguage is reset below, or it would be the current
    // language's title and not the loaded one.
    GetSpriteSetName(sprite, 3);
    if (SpriteManager* sprites = Sprites()) sprites->UnloadSprite(sprite.c_str());
    if (zorvex::video::IVideoDriver* driver = GetVideoDriver()) driver->releaseUnusedResources();
    m_titleLanguage = -1;
}

// ---- backdrops, title and panels -------------------------------------------------------------

void MenuManager::DrawBackground() {
    // Styles 1 and 2 use the background set, style 3 a frame of the general menu set, and other
    // values paint nothing.
    switch (m_backdropStyle) {
    case 1:
    case 2: {
        Sprite* sprite = GetSpriteForSet(2);
        if (!sprite) return;
        In2D([&] {
            sprite->PaintFrame(3, 0, 0, 0, 0, 0, 255);
            // Painted second so that it lies over frame 3.
            if (m_backdropStyle == 2) sprite->PaintFrame(2, 0, 0, 0, 0, 0, 255);
        });
        break;
    }
    case 3: {
        Sprite* sprite = GetSpriteForSet(0);
        if (!sprite) return;
        In2D([&] {
            // The horizontal factor is used for the height as well while this frame is painted.
            // The same sprite also paints the money and progress panels, so its own vertical scale
            // has to be put back.
            const float saved = sprite->GetScaleY();
            sprite->SetScaleY(uihost::ScaleX());
            sprite->PaintFrame(66, 0, 0, 0, 0, 0, 255);
            sprite->SetScaleY(saved);
        });
        break;
    }
    default:
        break;
    }
}

void MenuManager::DrawInGameBackdrop() {
    Sprite* sprite = GetSpriteForSet(6);
    if (!sprite) return;
    const float savedX = sprite->GetScaleX();
    const float savedY = sprite->GetScaleY();
    // Stretches a 1024 x 768 layout over the screen, each axis by itself: a 1280 x 720 screen
    // gives 1.25 across and 0.9375 down.
    sprite->SetScaleX(static_cast<float>(static_cast<double>(g_screenWidth) / 1024.0));
    sprite->SetScaleY(static_cast<float>(static_cast<double>(g_screenHeight) / 768.0));
    In2D([&] { sprite->PaintFrame(2, 0, 0, 0, 0, 0, 255); });
    sprite->SetScaleX(savedX);
    sprite->SetScaleY(savedY);
}

void MenuManager::DrawTitle() {
    Sprite* sprite = GetSpriteForSet(3);
    if (!sprite) return;
    In2D([&] {
        // The title is painted at half the UI scale. Afterwards the sprite is left at the full UI
        // scale, not at whatever it had before.
        sprite->SetScaleX(uihost::ScaleX() / 2.0f);
        sprite->SetScaleY(uihost::ScaleY() / 2.0f);
        sprite->PaintFrame(1, 0, 0, 0, 0, 0, 255);
        sprite->SetScaleX(uihost::ScaleX());
        sprite->SetScaleY(uihost::ScaleY());
    });
}

void MenuManager::FormatMoneyText() {
    Game* game = Game::GetInstance();
    SaveManager* saves = game ? game->GetSaveManager() : nullptr;
    // Only refreshes the text, with zero when there is no save manager. DrawMoneyPanel paints what
    // is stored, so this has to run again after the cash changes.
    TextManager::FormatMoney(saves ? saves->GetProfile().cash : 0, m_moneyText, sizeof(m_moneyText), 2);
}

void MenuManager::FormatProgressTexts() {
    const ProgressionUnlocks& record = ProgressionUnlocks::GetRecord();
    TextManager::FormatThousands(record.levelIndex, m_levelText, sizeof(m_levelText), false);
    TextManager::FormatThousands(record.levelCount, m_pointsText, sizeof(m_pointsText), false);
    // Copied out first because snprintf may not read from the buffer it is writing to. The final
    // text is cut to fit m_pointsText.
    std::string points = m_pointsText;
    TextManager* texts = GetTextManager();
    const char* unit = texts ? texts->GetString(0x40152) : nullptr;
    points += " ";
    points += unit ? unit : "";
    std::snprintf(m_pointsText, sizeof(m_pointsText), "%s", points.c_str());
}

void MenuManager::DrawMoneyPanel() {
    Sprite* sprite = GetSpriteForSet(0);
    if (!sprite) return;
    // Positions come from LayoutPanels in unscaled layout units, which is why each one passes
    // through Scaled when drawn.
    const std::int16_t* p = m_panelPositions;
    In2D([&] {
        sprite->PaintFrame(292, Scaled(p[0]), Scaled(p[1]), 0, 0, 0, 255);
        DrawPanelText(GetFont(4), m_moneyText, p[2], p[3]);
    });
}

void MenuManager::DrawProgressPanel() {
    Sprite* sprite = GetSpriteForSet(0);
    if (!sprite) return;
    const std::int16_t* p = m_panelPositions;
    In2D([&] {
        sprite->PaintFrame(293, Scaled(p[4]), Scaled(p[5]), 0, 0, 0, 255);
        DrawPanelText(GetFont(4), m_pointsText, p[6], p[7]);
        DrawPanelText(GetFont(2), m_levelText, p[8], p[9]);
    });
}

// Reads the panel positions from layout frames 282 and 283; the panels themselves are painted as
// frames 292 and 293. The array holds x and y pairs: 0 the money panel, 2 its text, 4 the progress
// panel, 6 the points and 8 the level. Without the sprite the old positions stay.
void MenuManager::LayoutPanels() {
    Sprite* sprite = GetSpriteForSet(0);
    if (!sprite) return;
    zorvex::core::rect<std::int16_t> r;
    auto corner = [&](int frame, int element, std::int16_t* out) {
        sprite->GetFModuleRect(r, frame, element, 0, 0, 0);
        out[0] = r.UpperLeftCorner.X;
        out[1] = r.UpperLeftCorner.Y;
    };
    auto centre = [&](int frame, int element, std::int16_t* out) {
        sprite->GetFModuleRect(r, frame, element, 0, 0, 0);
        // Half the size is added to the near edge in whole numbers: edges 100 and 161 give 100 +
        // 61 / 2 = 130.
        out[0] = static_cast<std::int16_t>(r.UpperLeftCorner.X + (r.LowerRightCorner.X - r.UpperLeftCorner.X) / 2);
        out[1] = static_cast<std::int16_t>(r.UpperLeftCorner.Y + (r.LowerRightCorner.Y - r.UpperLeftCorner.Y) / 2);
    };
    corner(282, 1, &m_panelPositions[0]);
    centre(282, 2, &m_panelPositions[2]);
    corner(283, 1, &m_panelPositions[4]);
    centre(283, 2, &m_panelPositions[6]);
    centre(283, 3, &m_panelPositions[8]);
}

// ---- fade ----------------------------------------------------------------------------------------

void MenuManager::StartFadeIn(int durationMs) {
    m_fadeIn = true;
    // Starts at 1 because UpdateFade takes 0 to mean that no fade is running.
    m_fadeTime = 1;
    m_fadeDuration = durationMs;
}

void MenuManager::StartFadeOut(int durationMs) {
    m_fadeIn = false;
    m_fadeTime = 1;
    m_fadeDuration = durationMs;
}

void MenuManager::UpdateFade(int dtMs) {
    // Tested before the time advances, so the last opacity of a fade stays for one whole update
    // and the next call clears it. After a fade out the cover is thus fully opaque for one update
    // and then transparent.
    if (m_fadeTime == m_fadeDuration || m_fadeDuration <= 0) {
        m_fadeTime = 0;
        m_fadeColour.setAlpha(0);
    }
    if (m_fadeTime <= 0) return;
    // The clamp makes the time land exactly on the duration, which the equality test above relies
    // on, and keeps the opacity within 255.
    m_fadeTime = std::min(m_fadeTime + dtMs, m_fadeDuration);
    // With a duration of 500 and the time at 101, this is 25755 / 500 = 51; a fade in turns it
    // into 204.
    int opacity = m_fadeTime * 255 / m_fadeDuration;
    if (m_fadeIn) opacity = 255 - opacity;
    m_fadeColour.setAlpha(static_cast<zorvex::u32>(opacity));
}

// ---- utilities -----------------------------------------------------------------------------------

void MenuManager::DrawTextureRect(const boost::intrusive_ptr<zorvex::video::ITexture>& texture, int x, int y,
                                  int width, int height, int inset) {
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    if (!driver || !texture) return;
    int px = static_cast<int>(static_cast<float>(x) * uihost::ScaleX());
    int py = static_cast<int>(static_cast<float>(y) * uihost::ScaleY());
    int pw = static_cast<int>(static_cast<float>(width) * uihost::ScaleX());
    int ph = static_cast<int>(static_cast<float>(height) * uihost::ScaleY());
    // The inset is applied after scaling, so it is in screen pixels: half moves the corner and the
    // whole comes off the size. For x 100, width 64, scale 1.5 and inset 4, the corner goes from
    // 150 to 152 and the width from 96 to 92, so the destination runs from 151 to 244.
    px += inset / 2;
    py += inset / 2;
    pw -= inset;
    ph -= inset;
    const zorvex::core::rect<zorvex::s32> destination(px - 1, py - 1, px + pw, py + ph);
    // The menu pictures are 64 x 64: the source is that square whatever
    // the texture's size.
    const zorvex::core::rect<zorvex::s32> source(0, 0, 63, 63);
    // Uses the sprites' current clip, so a picture is cut in the same way as the sprites around
    // it.
    const zorvex::core::rect<zorvex::s32> clip = Sprite::GetClipRect();
    driver->draw2DImage(texture, destination, source, &clip, nullptr, true);
}
