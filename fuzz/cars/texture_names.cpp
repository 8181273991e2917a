// The game's rewriting of texture names read from ".bdae" files: the first
// byte sets the plain-body, 1024-body, car-ready and low-resolution settings
// and which tries find a texture; the rest is the name. Every name the
// lookup asks the loader for stays inside the resource tree when the name
// read did (and holds no more than it plus the longest prefix and ending).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzVideoDriver.h"
#include "cars/GameResFileManager.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/video/CTextureManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 1024) return 0;
    const std::uint8_t flags = data[0];
    const std::string name(reinterpret_cast<const char*>(data + 1), size - 1);
    const bool inside = zorvex::io::isResourceTreePath(name.c_str());
    const std::size_t longest = std::string(name.c_str()).size() + 32;
    GameResFileManager::SetPlainBodyTexture(flags & 1);
    GameResFileManager::SetBody1024Texture(flags & 2);
    GameResFileManager::SetCarReady(flags & 4);
    static const GameResFileManager::TexturePtr texture =
        fuzzsupport::VideoDriver()->getTextureManager()->addTexture({4u, 4u}, "fuzz texture",
                                                                     zorvex::video::EPF_R8G8B8A8, true);
    // Bits 4..7: the try (0..14) that finds the texture; 15 none.
    const int found = flags >> 4;
    int tries = 0;
    GameResFileManager::Resolve(name.c_str(), flags & 8, [&](const char* file, const char* key) {
        if (!file || !key) std::abort();
        if (inside && !zorvex::io::isResourceTreePath(file)) std::abort();
        if (std::string(file).size() > longest || std::string(key).size() > longest) std::abort();
        return tries++ == found ? texture : nullptr;
    });
    GameResFileManager::SetPlainBodyTexture(false);
    GameResFileManager::SetBody1024Texture(false);
    GameResFileManager::SetCarReady(true);
    return 0;
}
