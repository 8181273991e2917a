#pragma once
// The race rendering's files: the trails' effect library and textures in
// "Effects.zip", the direction-arrow model "Objects/arrow_obj.bdae" and the
// debug ray model "Objects/debug_ray.bdae".
#include <cstdint>
#include <string>
#include <vector>

#include "support/BdaeWriter.h"

namespace testsupport {

// A 32 x 8 trail texture of one colour whose alpha fades towards both long
// edges.
std::vector<std::uint8_t> TrailTexture(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
// A flat two-sided arrow in the x-z plane pointing along +z (head 0.5 long,
// 1 wide), yellow vertex colours, with the built-in "Unlit Non Textured" material.
BdaeFile ArrowObjectFile();
// A yellow ray model 100 units along X ("Objects/debug_ray.bdae").
BdaeFile DebugRayObjectFile();
// A white size x size texture whose alpha falls from the centre to 0 at
// the edges: the particles' soft dot.
std::vector<std::uint8_t> SoftDotTexture(int size);
// "Effects.zip" (CustomEffects.bdae, Car_Skidmark.tga, Car_SkidmarkTurbo.tga,
// Car_Nitro_Streak.tga), "Objects/arrow_obj.bdae", "Objects/debug_ray.bdae",
// the particle effect library "Particles.zip" and its textures
// "particleTextures.zip" under `folder`.
bool WriteRenderSampleData(const std::string& folder, std::string& error);

} // namespace testsupport
