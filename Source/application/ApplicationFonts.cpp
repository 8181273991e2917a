// Sprite font sets of the languages: the Latin set and the Japanese, Chinese
// and Korean ones, and the font to use for a Latin font name.
#include <cstring>
#include <string>

#include "application/Application.h"
#include "application/Game.h"
#include "ui/TextManager.h"
#include "ui/SpriteManager.h"
#include "zorvex/video/IVideoDriver.h"

namespace {
// These Latin names also serve as keys: callers ask for fonts by them, and UnloadFont and
// GetFontForLanguage translate them to the set of the current language.
constexpr const char* kLatinBig = "Sprites/menu_font_big.bsprite";
constexpr const char* kLatinMedium = "Sprites/menu_font_medium.bsprite";
constexpr const char* kLatinSmall = "Sprites/menu_font_sm.bsprite";
constexpr const char* kMenuCurrency = "Sprites/menu_font_currency.bsprite";
constexpr const char* kCurrency = "Sprites/font_currency.bsprite";

struct FontSet {
    int set;
    const char* big;
    const char* medium;
    const char* small;
};
// The set number is also the language number for 6, 8 and 9, while set 1 serves languages 0 to 5
// and 7. A null medium entry means the set has no such font: LoadFont and UnloadNamed skip it, and
// GetFontForLanguage gives the big font in its place.
constexpr FontSet kSets[] = {
    {1, kLatinBig, kLatinMedium, kLatinSmall},
    {6, "Sprites/font_japanese_big.bsprite", nullptr, "Sprites/font_japanese_sm.bsprite"},
    {8, "Sprites/font_chinese_big.bsprite", nullptr, "Sprites/font_chinese_sm.bsprite"},
    {9, "Sprites/font_korean_big.bsprite", nullptr, "Sprites/font_korean_sm.bsprite"},
};

const FontSet* FindSet(int set) {
    for (const FontSet& entry : kSets)
        if (entry.set == set) return &entry;
    return nullptr;
}

// Swaps the sprite ending for the one of its image: "Sprites/font_korean_sm.bsprite" gives
// "Sprites/font_korean_sm.NOMIPMAP.NOPVR.tga". A name with another ending comes back unchanged.
std::string ImageOf(const char* sprite) {
    std::string name = sprite;
    const std::string ext = ".bsprite";
    if (name.size() >= ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
        name.replace(name.size() - ext.size(), ext.size(), ".NOMIPMAP.NOPVR.tga");
    return name;
}

SpriteManager* Sprites() {
    Game* game = Game::GetInstance();
    return game ? game->GetSpriteManager() : nullptr;
}

void LoadFont(SpriteManager* sprites, const char* name) {
    if (name) sprites->LoadSprite(name, ImageOf(name).c_str(), true);
}

void UnloadNamed(SpriteManager* sprites, const char* name) {
    if (name) sprites->UnloadSprite(name);
}

bool Contains(const char* name, const char* part) { return name && std::strstr(name, part) != nullptr; }

// Without a text manager the language counts as 1, which selects the Latin set.
int CurrentLanguage() {
    TextManager* text = GetTextManager();
    return text ? text->GetLanguage() : 1;
}

void ReleaseUnused() {
    if (zorvex::video::IVideoDriver* driver = GetVideoDriver()) driver->releaseUnusedResources();
}
} // namespace

void Application::LoadFonts(bool skipBig) {
    const int language = CurrentLanguage();
    int unload[3];
    int load;
    if ((language >= 0 && language <= 5) || language == 7) {
        unload[0] = 6, unload[1] = 9, unload[2] = 8, load = 1;
    } else if (language == 6) {
        unload[0] = 1, unload[1] = 9, unload[2] = 8, load = 6;
    } else if (language == 8) {
        unload[0] = 6, unload[1] = 9, unload[2] = 1, load = 8;
    } else if (language == 9) {
        unload[0] = 6, unload[1] = 1, unload[2] = 8, load = 9;
    } else {
        // An unknown language leaves here before anything is unloaded, so the fonts in place stay
        // usable.
        return;
    }
    // The other three sets go first, each followed by a release of unused driver resources, so the
    // new set is not loaded on top of the old one.
    for (int set : unload) UnloadFontSet(set);
    LoadFontSet(load, skipBig);
}

void Application::LoadFontSet(int set, bool skipBig) {
    SpriteManager* sprites = Sprites();
    const FontSet* fonts = FindSet(set);
    if (!sprites || !fonts) return;
    // With skipBig the big font and the menu currency font stay out, and GetFontForLanguage falls
    // back to a smaller font when asked for the big one.
    if (!skipBig) LoadFont(sprites, fonts->big);
    LoadFont(sprites, fonts->medium);
    LoadFont(sprites, fonts->small);
    if (!skipBig) LoadFont(sprites, kMenuCurrency);
    sprites->ApplyFontSettings();
}

void Application::UnloadFontSet(int set) {
    SpriteManager* sprites = Sprites();
    const FontSet* fonts = FindSet(set);
    if (!sprites || !fonts) return;
    UnloadNamed(sprites, fonts->big);
    UnloadNamed(sprites, fonts->medium);
    UnloadNamed(sprites, fonts->small);
    UnloadNamed(sprites, kCurrency);
    ReleaseUnused();
}

void Application::UnloadFont(const char* name) {
    SpriteManager* sprites = Sprites();
    if (!sprites || !name) return;
    if (Contains(name, kLatinBig)) {
        sprites->UnloadSprite(kLatinBig);
    } else if (Contains(name, kLatinMedium)) {
        sprites->UnloadSprite(kLatinMedium);
        // The big font of these sets stands in for the Latin medium one, so it is freed under the
        // medium name. Freeing it under the big name would take it away from medium text too.
        // FindSet cannot give null here, as 6, 8 and 9 are all in kSets.
        for (int set : {6, 8, 9}) UnloadNamed(sprites, FindSet(set)->big);
    } else if (Contains(name, kLatinSmall)) {
        sprites->UnloadSprite(kLatinSmall);
        for (int set : {6, 8, 9}) UnloadNamed(sprites, FindSet(set)->small);
    } else if (Contains(name, kMenuCurrency)) {
        sprites->UnloadSprite(kMenuCurrency);
    }
    ReleaseUnused();
}

// Matches by substring, so a name with a longer path in front still maps. In language 8 the medium
// name gives the big Chinese font if it is loaded, else the small one. A null or unknown name is
// returned as it came.
const char* Application::GetFontForLanguage(const char* name) const {
    SpriteManager* sprites = Sprites();
    // Without a sprite manager nothing counts as loaded, so the choices below end at the small
    // font, which is returned without a check.
    auto loaded = [&](const char* font) { return sprites && sprites->FindIndex(font) >= 0; };
    const int language = CurrentLanguage();
    if (language == 6 || language == 8 || language == 9) {
        const FontSet* fonts = FindSet(language);
        if (Contains(name, kLatinBig) || Contains(name, kLatinMedium))
            return loaded(fonts->big) ? fonts->big : fonts->small;
        if (Contains(name, kLatinSmall)) return fonts->small;
        return name;
    }
    if (Contains(name, kLatinBig)) {
        if (loaded(kLatinBig)) return kLatinBig;
        return loaded(kLatinMedium) ? kLatinMedium : kLatinSmall;
    }
    if (Contains(name, kLatinMedium)) return loaded(kLatinMedium) ? kLatinMedium : kLatinSmall;
    if (Contains(name, kLatinSmall)) return kLatinSmall;
    if (Contains(name, kMenuCurrency)) return kMenuCurrency;
    return name;
}
