#pragma once
// The race rendering's files: the trails' effect library and textures in
// "Effects.zip" and the direction-arrow model "Objects/arrow_obj.bdae".
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/BdaeWriter.h"

namespace testsupport {

// A 32 x 8 trail texture of one colour whose alpha fades towards both long
// edges.
std::vector<std::uint8_t> TrailTexture(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
// A mesh of positions (float x, y, z) with one vertex colour for all, drawn
// as one indexed triangle list (16-bit indices); the box is left to the caller.
BdaeMesh ColouredMesh(const float (*positions)[3], int vertexCount, const std::uint16_t* indices, int indexCount,
                      const std::array<std::uint8_t, 4>& colour);
// A flat two-sided arrow in the x-z plane pointing along +z (head 0.5 long,
// 1 wide), yellow vertex colours, with the built-in "Unlit Non Textured" material.
BdaeFile ArrowObjectFile();
// "Effects.zip" (CustomEffects.bdae, Car_Skidmark.tga, Car_SkidmarkTurbo.tga,
// Car_Nitro_Streak.tga) and "Objects/arrow_obj.bdae" under `folder`.
bool WriteRenderSampleData(const std::string& folder, std::string& error);

} // namespace testsupport
