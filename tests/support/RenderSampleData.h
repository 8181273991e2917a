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
// "Effects.zip" (CustomEffects.bdae, Car_Skidmark.tga, Car_SkidmarkTurbo.tga,
// Car_Nitro_Streak.tga), "Objects/arrow_obj.bdae" and "Objects/debug_ray.bdae"
// under `folder`.
bool WriteRenderSampleData(const std::string& folder, std::string& error);

} // namespace testsupport
