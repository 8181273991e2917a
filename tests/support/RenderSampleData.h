#pragma once
// The race rendering's files: the post effects, the trails' effect library
// and textures in "Effects.zip", the direction-arrow model
// "Objects/arrow_obj.bdae" and the debug ray model "Objects/debug_ray.bdae".
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/BdaeWriter.h"

namespace testsupport {

// A 32 x 8 trail texture of one colour whose alpha fades towards both long
// edges.
std::vector<std::uint8_t> TrailTexture(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
// One vertex of a coloured mesh.
struct Vertex {
    std::array<float, 3> position;
    std::array<std::uint8_t, 4> colour;
};
// An interleaved mesh of positions and Color0 (16 bytes a vertex), one
// indexed triangle list (16-bit indices), with the given bounding box.
BdaeMesh ColouredMesh(const std::vector<Vertex>& vertices, const std::vector<std::uint16_t>& indices,
                      const std::array<float, 6>& box);
// A flat two-sided arrow in the x-z plane pointing along +z (head 0.5 long,
// 1 wide), yellow vertex colours, with the built-in "Unlit Non Textured" material.
BdaeFile ArrowObjectFile();
// A race marker ("Objects/nitro_zone_01.bdae" and the like): a flat yellow
// diamond 4 units across as node `name`; with clips, "idle" (0-1000 ms) and
// "pickup_anim" (1000-1600 ms) over one animation track.
BdaeFile RaceMarkerFile(const std::string& name, bool clips);
// A destructible prop's model: a yellow box of half size `half` as node `name`.
BdaeFile PropBoxFile(const std::string& name, float half);
// A yellow ray model 100 units along X ("Objects/debug_ray.bdae").
BdaeFile DebugRayObjectFile();
// A white size x size texture whose alpha falls from the centre to 0 at
// the edges: the particles' soft dot.
std::vector<std::uint8_t> SoftDotTexture(int size);
// A track's sky scene: a first child "sky_dome", a box of the given size
// around the origin coloured from blue at the top to pale at the bottom,
// and a second child "sky_haze", a small grey box, both with the built-in
// "Unlit Non Textured" material.
BdaeFile SkySceneFile(float width = 100.f, float height = 50.f, float depth = 20.f);
// The sample tracks' sky: a cube 100 across around the origin, blue
// overhead fading to pale at the horizon and below, with a bright disc, the
// sun, towards the sample circuit's sun; the built-in unlit material.
BdaeFile TrackSkySceneFile();
// "rainbow_01.tga", the sun flare's 64 x 64 atlas: a soft round glow, a thin
// horizontal streak and a ring-shaped ghost, white with fading alpha, in the
// regions the flare's quads use; transparent black elsewhere.
std::vector<std::uint8_t> RainbowAtlasTexture();
// "Objects/rainbow.bdae": a half ring of three coloured bands (red, green,
// violet) in the x-y plane, outer radius 1, seen from both sides, in one mesh
// node "rainbow" with its own effect "Rainbow-fx".
BdaeFile RainbowObjectFile();
// "Objects/Car_dynamic_shadow.bdae": nodes "shadow_plane" and
// "simple_diffuse_shadow", each with a mesh child (a dark quad 2 × 4 units
// under the car at y 0, the far one plainer), the "CarShadow-fx" effect with
// "neonColor", and an animator whose clip "AUTO_SceneAnims_Range" lasts
// `clipMs`.
BdaeFile DynamicShadowFile(int clipMs = 3600);
// "Objects/shadow_traffic.bdae": node "shadow" with a mesh child, no animation.
BdaeFile TrafficShadowFile();
// The post effects' extra textures (16 x 16): a blur-strength map, grey
// noise and three normal maps.
constexpr const char* kPostEffectTextures[] = {"sphere_normal.tga", "blur_map.tga", "noise_filter.tga",
                                               "rain_normal.tga", "heat_normal.tga"};
std::vector<std::uint8_t> PostEffectTexture(const std::string& name);
// "PostEffect.bdae" and its textures, "SimpleAdditive.bdae", "rainbow_01.tga",
// "Objects/rainbow.bdae", the two car shadows, "Effects.zip"
// (CustomEffects.bdae, Car_Skidmark.tga, Car_SkidmarkTurbo.tga,
// Car_Nitro_Streak.tga), "Objects/arrow_obj.bdae", "Objects/debug_ray.bdae",
// the race markers "Objects/nitro_zone_01.bdae", "Objects/black_m_zone_01.bdae"
// and "Objects/rabbit_race_zone_01.bdae", the props "destruct_box01_00.bdae",
// "destruct_block.bdae" and "destruct_jalon.bdae",
// the particle effect library "Particles.zip" and its textures
// "particleTextures.zip" under `folder`.
bool WriteRenderSampleData(const std::string& folder, std::string& error);

} // namespace testsupport
