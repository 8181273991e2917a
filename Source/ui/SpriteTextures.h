#pragma once
// Texture loads of the sprite manager.
#include "ui/Sprite.h"

namespace spritetextures {
// A texture by file name with mip-maps and the manager's flag 64 off.
SpriteTexture LoadTextureByName(const char* name);
// A texture with mip-map creation as given, then both filters set.
SpriteTexture LoadTexture(const char* name, bool createMipMaps, int minFilter, int magFilter);
} // namespace spritetextures
