/*
 * Loads sprites and fonts from a sheet file and its textures and owns them under a copy of the
 * sheet's name. A load goes from the name check through opening the sheet, fetching the textures
 * and setting their filters to reading the data, and only a sprite that passes all of it is
 * registered. Underlay settings live in font slots apart from the sprites, so they can be set
 * before a font is loaded; loading does not apply them, and ApplyFontSettings has to run
 * afterwards. Lookups through GetSprite and IsLoaded map the name by language first, while
 * loading, finding and unloading take it literally.
 */
#include "ui/SpriteManager.h"

#include <cstring>

#include "ui/SpriteFont.h"
#include "ui/Sprite.h"
#include "ui/UiHost.h"
#include "world/SceneUtils.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/io/IReadFile.h"

namespace {

constexpr const char* kFontNames[SpriteManager::kFontSlots] = {
    "Sprites/menu_font_big.bsprite", "Sprites/menu_font_medium.bsprite", "Sprites/menu_font_sm.bsprite",
    "Sprites/menu_font_currency.bsprite"};
constexpr const char* kStoryboard = "Sprites/Storyboard";
constexpr const char* kInterface = "Sprites/interface";

bool StartsWith(const char* name, const char* prefix) { return std::strncmp(name, prefix, std::strlen(prefix)) == 0; }

// The name must not be null. The second attempt, made when fallBack is set, covers a
// high-resolution file that exists but does not open.
zorvex::io::IReadFile* OpenSpriteFile(const char* name, bool fallBack) {
    zorvex::io::IFileSystem* files = uihost::FileSystem();
    if (!files) return nullptr;
    std::string resolved;
    bool highRes = false;
    SpriteManager::ResolveHighRes(name, resolved, highRes);
    zorvex::io::IReadFile* file = files->createAndOpenFile(resolved.c_str());
    if (!file && fallBack) file = files->createAndOpenFile(name);
    return file;
}

void SetFilters(const SpriteTexture& texture, int filter) {
    SetTextureFilters(texture.get(), static_cast<zorvex::u32>(filter), static_cast<zorvex::u32>(filter));
}

// Reads the sheet with its textures; frees the sprite and the file when
// that fails.
int LoadInto(Sprite* sprite, zorvex::io::IReadFile* file, const std::vector<SpriteTexture>& textures) {
    const int result = sprite->Load(file, textures);
    // The file is dropped on success too. A sprite that loaded is handed back to the caller, who
    // registers it; after -3 the pointer is dead.
    file->drop();
    if (result >= 0) return 1;
    delete sprite;
    return -3;
}

} // namespace

// The 32 entries start out empty and Register fills them before the vector grows. The draw
// settings belong to the Sprite class, so a new manager resets them for all sprites.
SpriteManager::SpriteManager() : m_entries(32) { Sprite::ResetDrawSettings(); }

SpriteManager::~SpriteManager() {
    for (Entry& entry : m_entries) {
        delete[] entry.name;
        delete entry.sprite;
    }
}

// "Sprites/menu_font_sm.bsprite" is tried as "Sprites/menu_font_sm_highres.bsprite"; a name
// without a dot gets the suffix at its end. A null name leaves both outputs untouched, so callers
// initialise them.
void SpriteManager::ResolveHighRes(const char* name, std::string& out, bool& isHighRes) {
    if (!name) return;
    out = name;
    isHighRes = true;
    const std::size_t dot = out.find('.');
    out.insert(dot == std::string::npos ? out.size() : dot, "_highres");
    zorvex::io::IFileSystem* files = uihost::FileSystem();
    if (!files || !files->existFile(out.c_str())) {
        out = name;
        isHighRes = false;
    }
}

int SpriteManager::LoadSprite(const char* spriteName, const char* textureName, bool isFont) {
    if (!spriteName || !textureName) return -1;
    if (FindIndex(spriteName) >= 0) return 1;
    zorvex::io::IReadFile* file = OpenSpriteFile(spriteName, true);
    if (!file) return -1;
    Sprite* sprite = isFont ? new SpriteFont() : new Sprite();

    std::string resolved;
    bool highRes = false;
    ResolveHighRes(textureName, resolved, highRes);
    // Storyboard textures get mip-maps and their filters inside LoadTexture, which is why the
    // filter step below leaves them out.
    const bool storyboard = StartsWith(textureName, kStoryboard);
    SpriteTexture texture = storyboard ? LoadTexture(resolved.c_str(), true, 1, 1)
                                       : LoadTextureFlagsOff(resolved.c_str());
    if (!texture) texture = LoadTextureFlagsOff(textureName);
    if (!texture) {
        delete sprite;
        file->drop();
        return -2;
    }
    if (!storyboard) SetFilters(texture, isFont ? 1 : 0);
    // This has to follow the general rule: an interface texture of a plain sprite is first set to
    // 0 and then raised to 1 here.
    if (StartsWith(textureName, kInterface)) SetFilters(texture, 1);

    const int result = LoadInto(sprite, file, {texture});
    if (result == 1) Register(spriteName, sprite);
    return result;
}

int SpriteManager::LoadSprite(const char* spriteName, const std::vector<const char*>& textureNames, bool isFont) {
    if (!spriteName) return -1;
    if (FindIndex(spriteName) >= 0) return 1;
    zorvex::io::IReadFile* file = OpenSpriteFile(spriteName, false);
    if (!file) return -1;
    std::vector<SpriteTexture> textures;
    // The sprite is created only after this loop, so a missing texture or a null name has just the
    // file to release. The order of the names is the order in which Load receives the textures.
    for (const char* name : textureNames) {
        std::string resolved;
        bool highRes = false;
        ResolveHighRes(name, resolved, highRes);
        SpriteTexture texture = name ? LoadTextureFlagsOff(resolved.c_str()) : nullptr;
        if (!texture) {
            file->drop();
            return -2;
        }
        SetFilters(texture, 0);
        textures.push_back(texture);
    }
    Sprite* sprite = isFont ? new SpriteFont() : new Sprite();
    const int result = LoadInto(sprite, file, textures);
    if (result == 1) Register(spriteName, sprite);
    return result;
}

// Takes over the sprite and copies the name with its NUL, so the caller's string need not outlive
// the call. The first freed entry is used again before a new one is appended.
void SpriteManager::Register(const char* name, Sprite* sprite) {
    const std::size_t length = std::strlen(name);
    char* copy = new char[length + 1];
    std::memcpy(copy, name, length + 1);
    for (Entry& entry : m_entries) {
        if (entry.name) continue;
        entry.name = copy;
        entry.sprite = sprite;
        return;
    }
    m_entries.push_back(Entry{copy, sprite});
}

int SpriteManager::FindIndex(const char* name) const {
    if (!name) return -1;
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].name && std::strcmp(m_entries[i].name, name) == 0) return static_cast<int>(i);
    return -1;
}

Sprite* SpriteManager::FindSprite(const char* name) const {
    const int index = FindIndex(name);
    return index >= 0 ? m_entries[static_cast<std::size_t>(index)].sprite : nullptr;
}

Sprite* SpriteManager::GetSprite(const char* name) const { return FindSprite(uihost::FontForLanguage(name)); }

bool SpriteManager::IsLoaded(const char* name) const { return FindIndex(uihost::FontForLanguage(name)) >= 0; }

// The entry stays in place with a null name, so the indices of the others do not shift. Pointers
// to this sprite end here, including one set as a font's underlay.
void SpriteManager::UnloadSprite(const char* name) {
    const int index = FindIndex(name);
    if (index < 0) return;
    Entry& entry = m_entries[static_cast<std::size_t>(index)];
    delete[] entry.name;
    entry.name = nullptr;
    delete entry.sprite;
    entry.sprite = nullptr;
}

// A slot matches when its name occurs anywhere in fontName, so a longer path that contains
// "Sprites/menu_font_sm.bsprite" still gives slot 2.
SpriteManager::FontSlot* SpriteManager::FindSlot(const char* fontName) {
    if (!fontName) return nullptr;
    for (int slot = 0; slot < kFontSlots; ++slot)
        if (std::strstr(fontName, kFontNames[slot])) return &m_fonts[slot];
    return nullptr;
}

void SpriteManager::SetFontUnderlay(const char* fontName, Sprite* sprite, int left, int middle, int right) {
    FontSlot* slot = FindSlot(fontName);
    if (!slot) return;
    slot->underlay = sprite;
    slot->left = left;
    slot->middle = middle;
    slot->right = right;
    // The slot is already written, so the setting is kept even when the font is not loaded. The
    // cast gives null for a missing sprite and for one that is no font.
    if (auto* font = dynamic_cast<SpriteFont*>(GetSprite(fontName))) font->SetUnderlay(sprite, left, middle, right);
}

void SpriteManager::SetFontUnderlayEnabled(const char* fontName, bool enabled) {
    FontSlot* slot = FindSlot(fontName);
    if (!slot) return;
    slot->enabled = enabled;
    if (auto* font = dynamic_cast<SpriteFont*>(GetSprite(fontName))) font->SetUnderlayEnabled(enabled);
}

void SpriteManager::ApplySlot(int slot) {
    auto* font = dynamic_cast<SpriteFont*>(GetSprite(kFontNames[slot]));
    if (!font) return;
    const FontSlot& settings = m_fonts[slot];
    font->SetUnderlay(settings.underlay, settings.left, settings.middle, settings.right);
    font->SetUnderlayEnabled(settings.enabled);
}

void SpriteManager::ApplyFontSettings() {
    for (int slot = 0; slot < kFontSlots; ++slot) ApplySlot(slot);
}

// Pushing the defaults out is what takes the old underlay away from fonts already loaded; clearing
// the slots alone would leave it on them.
void SpriteManager::ResetFontSettings() {
    for (FontSlot& slot : m_fonts) slot = FontSlot{};
    ApplyFontSettings();
}

// The filter is not kept in the slots, so a font loaded later does not receive it.
void SpriteManager::SetFontsFilter(int filter) {
    for (const char* name : kFontNames)
        if (Sprite* font = GetSprite(name)) font->SetTextureFilter(filter);
}
