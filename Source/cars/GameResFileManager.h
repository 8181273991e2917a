#pragma once
// The game's texture lookup for every model it loads: the plain (or
// 1024-pixel) body texture in place of the compressed one, a low-resolution
// copy first when the quality asks for it, other file endings when the named
// file is missing, and the sampler settings of what was found. The game
// installs one as the resource-file manager's texture loader.
#include <functional>

#include <boost/intrusive_ptr.hpp>

#include "application/GameUtils.h"

#include "zorvex/collada/CResFileManager.h"

namespace zorvex::video {
class ITexture;
}

class GameResFileManager : public zorvex::collada::ITextureLoader {
public:
    using TexturePtr = boost::intrusive_ptr<zorvex::video::ITexture>;
    // The loader the resolver builds on: a file name and the name to
    // register the texture under; null when nothing was found.
    using BaseLoader = std::function<TexturePtr(const char* fileName, const char* registrationName)>;

    // The endings tried, in order, when a texture is not found.
    static constexpr const char* kAlternativeEndings[4] = {".TGA", ".NOPVR.tga", ".PVRTC4.tga", ".PVRTC2.tga"};
    // The minification filter of a ".LINEAR" texture.
    static constexpr unsigned kLinearMinFilter = 5;

    TexturePtr loadTexture(zorvex::collada::CResFile& file, const zorvex::core::stringc& folder,
                           zorvex::io::IReadFile* bdaeFile, zorvex::video::CTextureManager* textures,
                           const zorvex::collada::RecordView<zorvex::collada::SImage>& image) override;

    // The lookup of one texture file name over a base loader (the settings
    // below and the game's low-resolution setting decide the tries).
    static TexturePtr Resolve(const char* fileName, const BaseLoader& load);
    // The same with the low-resolution setting given (the call above takes
    // the game's).
    static TexturePtr Resolve(const char* fileName, bool lowRes, const BaseLoader& load);

    // Process-wide settings: the plain body texture replaces the compressed
    // one ("_Body.NOPVR.tga"); with the 1024 setting it is "_Body1024.tga".
    // The plain setting is the quality preset's (g_nonPvrCarTextures).
    static bool GetPlainBodyTexture();
    static void SetPlainBodyTexture(bool on);
    static bool GetBody1024Texture() { return s_body1024; }
    static void SetBody1024Texture(bool on) { s_body1024 = on; }
    // While a race car builds, its own textures keep the case of their
    // names; every other model's register upper-cased. The flag is the
    // game's upper-case texture names flag.
    static bool IsCarReady() { return UseUpperCaseTextureNames(); }
    static void SetCarReady(bool ready) { g_upperCaseTextureNames = ready ? 1 : 0; }

private:
    static inline bool s_body1024 = false;
};
