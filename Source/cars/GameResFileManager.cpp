/*
 * Turns a texture file name into a loaded texture by trying a series of names on a loader that the
 * caller passes in. loadTexture wraps the collada loader in a lambda and hands it to Resolve with
 * the image's file name. There the registration key may be upper-cased, a plain body texture may
 * replace the compressed one, and a low-resolution name goes before the normal one. TryEndings
 * follows each of those two tries when it fails, and the sampler settings go on last. The
 * upper-case and body settings are process-wide, so a change affects the lookups made after it.
 */
#include "cars/GameResFileManager.h"

#include <string>

#include "application/Game.h"
#include "application/GraphicsQuality.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/ITexture.h"
#include "zorvex/video/IVideoDriver.h"

namespace {

constexpr zorvex::u32 kDriverFlag = 16;
constexpr zorvex::u32 kCreationFlag = 64;

void UpperCase(std::string& text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

// Cuts the name at its first "." and appends the ending.
void ReplaceEnding(std::string& name, const char* ending) {
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos) name.resize(dot);
    name += ending;
}

// Whether the name holds a "." after its first character.
bool HasEnding(const std::string& name) { return name.size() > 1 && name.find('.', 1) != std::string::npos; }

// Tries the name, then each alternative ending in turn (each on the names the
// previous try left), while the file name has an ending to replace.
GameResFileManager::TexturePtr TryEndings(std::string file, std::string key, const GameResFileManager::BaseLoader& load) {
    for (const char* ending : GameResFileManager::kAlternativeEndings) {
        if (!HasEnding(file)) continue;
        // File and key change together, and the change stays for the next round. "road.LINEAR.tga"
        // becomes "road.TGA", then "road.NOPVR.tga", because the cut is at the first dot and takes
        // the middle part too.
        ReplaceEnding(file, ending);
        ReplaceEnding(key, ending);
        if (auto texture = load(file.c_str(), key.c_str())) return texture;
    }
    return nullptr;
}

// Switches the driver's feature flag 16 and the texture manager's creation
// flag 64 off for its lifetime, and back to what they were.
class ProjectedTextureFlags {
public:
    ProjectedTextureFlags() {
        m_driver = GetVideoDriver();
        m_textures = m_driver ? m_driver->getTextureManager() : nullptr;
        if (m_driver) {
            m_driverFlag = m_driver->getFeatureFlag(kDriverFlag);
            m_driver->setFeatureFlag(kDriverFlag, false);
        }
        if (m_textures) {
            m_creationFlag = m_textures->getTextureCreationFlag(kCreationFlag);
            m_textures->setTextureCreationFlag(kCreationFlag, false);
        }
    }
    ~ProjectedTextureFlags() {
        if (m_textures) m_textures->setTextureCreationFlag(kCreationFlag, m_creationFlag);
        if (m_driver) m_driver->setFeatureFlag(kDriverFlag, m_driverFlag);
    }
    // A copy would restore the flags a second time from its own destructor, perhaps in the middle
    // of another load.
    ProjectedTextureFlags(const ProjectedTextureFlags&) = delete;
    ProjectedTextureFlags& operator=(const ProjectedTextureFlags&) = delete;

private:
    zorvex::video::IVideoDriver* m_driver = nullptr;
    zorvex::video::CTextureManager* m_textures = nullptr;
    bool m_driverFlag = false;
    bool m_creationFlag = false;
};

} // namespace

bool GameResFileManager::GetPlainBodyTexture() { return g_nonPvrCarTextures != 0; }
void GameResFileManager::SetPlainBodyTexture(bool on) { g_nonPvrCarTextures = on ? 1 : 0; }

GameResFileManager::TexturePtr GameResFileManager::Resolve(const char* fileName, const BaseLoader& load) {
    Game* game = Game::GetInstance();
    return Resolve(fileName, game && game->UseLowResTextures(), load);
}

GameResFileManager::TexturePtr GameResFileManager::Resolve(const char* fileName, bool lowRes, const BaseLoader& load) {
    if (!fileName) return nullptr;
    const std::string file = fileName;
    std::string key = file;
    if (UseUpperCaseTextureNames()) UpperCase(key);
    // Decided before an ending is replaced, so a texture found as "road.TGA" still gets the
    // filter. The search is case-sensitive: ".linear" matches only when the key was upper-cased.
    const bool linear = key.find(".LINEAR") != std::string::npos;

    if (GetPlainBodyTexture()) {
        // The pattern has lower-case letters, so an upper-cased key cannot match and the swap
        // works only for names kept in their own case. "x_Body.NOPVR.tga" becomes "x_Body.tga" and
        // is returned as loaded, without the later tries or sampler settings.
        const std::size_t at = key.find("_Body.NOPVR.tga");
        if (at != std::string::npos && at > 0) {
            const std::string name = key.substr(0, at) + (s_body1024 ? "_Body1024.tga" : "_Body.tga");
            return load(name.c_str(), name.c_str());
        }
    }

    TexturePtr texture;
    if (lowRes) {
        const std::string lowFile = "lowres_" + file;
        const std::string lowKey = "LOWRES_" + key;
        texture = load(lowFile.c_str(), lowKey.c_str());
        if (!texture) texture = TryEndings(lowFile, lowKey, load);
    }
    if (!texture) {
        if (file.find("frontlights_projtex") != std::string::npos) {
            // Lives until the end of this branch, so the flags are back before TryEndings runs.
            ProjectedTextureFlags off;
            texture = load(file.c_str(), key.c_str());
        } else {
            texture = load(file.c_str(), key.c_str());
        }
        if (!texture) texture = TryEndings(file, key, load);
    }
    if (!texture) return nullptr;
    texture->setMaxAnisotropy(8.0f);
    if (linear) texture->setMinFilter(kLinearMinFilter);
    return texture;
}

GameResFileManager::TexturePtr GameResFileManager::loadTexture(
    zorvex::collada::CResFile& file, const zorvex::core::stringc& folder, zorvex::io::IReadFile* bdaeFile,
    zorvex::video::CTextureManager* textures, const zorvex::collada::RecordView<zorvex::collada::SImage>& image) {
    return Resolve(image.text(&zorvex::collada::SImage::fileName),
                   [&](const char* name, const char* registration) {
                       return zorvex::collada::loadTextureForImage(file, folder, bdaeFile, textures, name,
                                                                   registration);
                   });
}
