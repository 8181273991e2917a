#pragma once
// The registry of loaded sprites and fonts, by the file name they were
// loaded under. It prefers a "_highres" variant of a sprite or texture file
// when one exists, chooses texture filters by folder, and keeps the underlay
// settings of the four menu fonts.
#include <string>
#include <vector>

#include "application/services/Singleton.h"

class Sprite;

class SpriteManager : public ManagerSingleton<SpriteManager> {
public:
    static constexpr int kFontSlots = 4;

    SpriteManager();
    ~SpriteManager() override;
    SpriteManager(const SpriteManager&) = delete;
    SpriteManager& operator=(const SpriteManager&) = delete;

    // 1 when the sprite is loaded afterwards (also when it already was: the
    // texture name is then ignored); -1 the sprite file is missing, -2 a
    // texture is missing, -3 the sprite data was refused.
    int LoadSprite(const char* spriteName, const char* textureName, bool isFont);
    int LoadSprite(const char* spriteName, const std::vector<const char*>& textureNames, bool isFont);
    // The entry of exactly that name; -1 when absent.
    int FindIndex(const char* name) const;
    Sprite* FindSprite(const char* name) const;
    // The sprite after the application's font-name mapping.
    Sprite* GetSprite(const char* name) const;
    bool IsLoaded(const char* name) const;
    void UnloadSprite(const char* name);

    void SetFontUnderlay(const char* fontName, Sprite* sprite, int left, int middle, int right);
    void SetFontUnderlayEnabled(const char* fontName, bool enabled);
    void ApplyFontSettings();
    void ResetFontSettings();
    void SetFontsFilter(int filter);

    // "_highres" inserted before the name's first '.', when such a file
    // exists; else the name unchanged.
    static void ResolveHighRes(const char* name, std::string& out, bool& isHighRes);

private:
    struct FontSlot {
        Sprite* underlay = nullptr;
        int left = -1;
        int middle = -1;
        int right = -1;
        bool enabled = false;
    };
    struct Entry {
        char* name = nullptr;
        Sprite* sprite = nullptr;
    };
    FontSlot* FindSlot(const char* fontName);
    void ApplySlot(int slot);
    void Register(const char* name, Sprite* sprite);

    FontSlot m_fonts[kFontSlots];
    std::vector<Entry> m_entries;
};
