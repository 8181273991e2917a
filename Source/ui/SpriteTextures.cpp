/*
 * Fetches textures from the driver's texture manager under creation flags that are changed only
 * for the length of the call. Each load reads the old flags, sets its own, gets the texture and
 * puts the old ones back, since other loads share them. Without a driver, manager or name the
 * result is null and no flag has been touched.
 */
#include "ui/SpriteTextures.h"

#include "ui/UiHost.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/IVideoDriver.h"

namespace spritetextures {

SpriteTexture LoadTextureByName(const char* name) {
    zorvex::video::IVideoDriver* driver = uihost::VideoDriver();
    zorvex::video::CTextureManager* manager = driver ? driver->getTextureManager() : nullptr;
    if (!manager || !name) return nullptr;
    const bool mipMaps = driver->getFeatureFlag(16);
    const bool flag64 = manager->getTextureCreationFlag(64);
    driver->setFeatureFlag(16, false);
    manager->setTextureCreationFlag(64, false);
    SpriteTexture texture = manager->getTexture(name);
    // Restored before the result is looked at, so a failed load leaves the flags as they were too.
    driver->setFeatureFlag(16, mipMaps);
    manager->setTextureCreationFlag(64, flag64);
    return texture;
}

SpriteTexture LoadTexture(const char* name, bool createMipMaps, int minFilter, int magFilter) {
    zorvex::video::IVideoDriver* driver = uihost::VideoDriver();
    zorvex::video::CTextureManager* manager = driver ? driver->getTextureManager() : nullptr;
    if (!manager || !name) return nullptr;
    const bool mipMaps = driver->getFeatureFlag(16);
    driver->setFeatureFlag(16, createMipMaps);
    SpriteTexture texture = manager->getTexture(name);
    driver->setFeatureFlag(16, mipMaps);
    if (texture) {
        texture->setMinFilter(static_cast<zorvex::u32>(minFilter));
        texture->setMagFilter(static_cast<zorvex::u32>(magFilter));
    }
    return texture;
}

} // namespace spritetextures
