#pragma once
// The engine's own effect libraries: "DefaultEffects.bdae" (the unlit
// built-in effects) and "ShadowVolume.bdae" (the shadow-volume passes),
// with the ES-style GLSL programs their passes name. Written into the
// resource folder by drivon_sampledata and read by the tests.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/BdaeWriter.h"

namespace testsupport {

struct EngineEffectFiles {
    BdaeFile defaultEffects;
    BdaeFile shadowVolume;
    // The game's "CustomEffects.bdae": the trails' effect over the textured
    // program of the default effects.
    BdaeFile customEffects;
    // The game's "PostEffect.bdae": the race's full-screen effects, each
    // reading the captured image through "texture0" (and its extra texture
    // through "texture1") with its tuning parameters as uniforms.
    BdaeFile postEffects;
    // The game's "SimpleAdditive.bdae": "SimpleAdditive-fx" (textured,
    // additive, no depth; technique 1 draws both faces) for the sun flare.
    BdaeFile simpleAdditive;
    // The rainbow model's own effect "Rainbow-fx": vertex colours whose alpha
    // is scaled by the "VtxColorMultiplier" setting, without depth.
    BdaeEffect rainbowEffect;
    // The car shadows' own effect "CarShadow-fx": vertex colours (dark, half
    // transparent) tinted a little by the "neonColor" setting, blended
    // without depth writes.
    BdaeEffect shadowEffect;
    // A track road's own effect "TrackRoad-fx": vertex colours plus the
    // projected texture ("ProjTexSampler" through "ProjectiveTextureMatrix")
    // scaled by "specOffset" (0 by default: the plain colours).
    BdaeEffect roadEffect;
    // The race cars' own effect "CarPaint-fx" with "DiffSampler" (the body
    // texture), "MaskSampler", "Color1", "Color2", "CarSpecularColor",
    // "ReflSampler" and "LightingZoneFactor" ((1, 1, 1) by default), and
    // techniques 0 to 7: 2m and 2m + 1 (body and windows of light mode m)
    // draw the body texture as it is (image paint recolours the texture
    // itself), 4 + 2m and 5 + 2m paint it through the mask's red (keep),
    // green (colour 1) and blue (colour 2) weights.
    BdaeEffect carEffect;
    // The minimap's "Minimap.bdae": "Minimap-fx" with the technique
    // "Minimap", sampling "diffuse-sampler" at texture coordinate set 1
    // moved by "DifMatrix", masked by the alpha of "mask-sampler" at set 0.
    BdaeFile minimap;
    std::map<std::string, std::string> shaders; // file name -> source text
};

// The names of the built-in effects, in the renderer manager's index order
// (index 5 is the placeholder that is never loaded and not in the file).
extern const char* const kBuiltInEffectNames[17];
extern const char* const kTrailEffectName;

EngineEffectFiles MakeEngineEffectFiles();
// The two .bdae files and the shader files, by file name.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> EngineEffectFileList();
// Writes them into `folder`.
bool WriteEngineEffectFiles(const std::string& folder, std::string& error);

} // namespace testsupport
