/*
 * Builds, in memory, a set of effect libraries and the GLSL sources they draw with, and can write
 * part of it to a folder. Small helpers make parameters, binds and passes; MakeEngineEffectFiles
 * combines them with the shader strings into one EngineEffectFiles, which EngineEffectFileList
 * turns into named byte blocks for WriteEngineEffectFiles to save. Two links hold it together and
 * neither is checked here: a pass names its shaders by file name, which must be a key in the
 * shader map, and a bind names its parameter by position in the effect's parameter list. Renaming
 * a program or reordering parameters therefore means changing both ends.
 */
#include "support/EngineEffectFiles.h"

#include <cstring>
#include <initializer_list>

#include "support/TestSupport.h"

namespace testsupport {

// MakeEngineEffectFiles takes these names by index, building effects for 0 to 4 and then for 6 to
// 16. The effect for name n sits at position n in the library up to 4 and at n - 1 from 6 on:
// "Unlit Textured Blend" is name 6 but effect 5.
const char* const kBuiltInEffectNames[17] = {
    "Unlit Non Textured",
    "Unlit Non Textured Blend",
    "Unlit Non Textured Blend Material Color",
    "Unlit Non Textured No Depth",
    "Unlit Non Textured Blend No Depth",
    "**** TODO ****",
    "Unlit Textured Blend",
    "Unlit Textured Blend No Depth",
    "Unlit Textured Additive Blend No Depth No Culling",
    "Unlit Textured Blend Texture Alpha No Culling",
    "Unlit Textured Blend Texture Alpha No Culling No Depth",
    "Unlit Textured No Depth",
    "Unlit Cube Map No Depth",
    "Unlit Textured Blend Color Filter",
    "Unlit Multi Textured Blend",
    "Unlit Two Texture Lerp No Matrices",
    "Force Commit Texture",
};

// Names the one effect of customEffects, so it is not found in the default library. It draws with
// the default library's textured program.
const char* const kTrailEffectName = "Unlit Textured Additive Alpha Blend No Depth No Culling";

namespace {

// Render-state words (block 0x00, 0x08, 0x0c): blend factors, cull side,
// depth function and the enables.
constexpr std::uint32_t kZero = 0, kOne = 1, kDstColor = 6, kSrcAlpha = 4, kOneMinusSrcAlpha = 5;
// Shifted up by 12 in the state word, where it gives 0x3000. RenderStates writes it even when the
// depth test is off.
constexpr std::uint32_t kLessOrEqual = 3;
// The side and the cull enable go into different words, so turning culling off leaves the chosen
// side in place.
constexpr std::uint32_t kBack = 0, kFront = 1;
// One bit each, all above the depth function's bits, so the state word can be put together with
// plain ors.
constexpr std::uint32_t kBlendEnable = 1u << 19, kCullEnable = 1u << 20, kDepthTest = 1u << 22, kDepthMask = 1u << 23;

// A readable form of the render states, which RenderStates packs. The defaults describe opaque
// drawing: no blending, depth tested and written, back faces culled. It is passed by value, so
// variants can be derived without touching the states they start from.
struct States {
    // One and zero are the factors that would leave the source colour as it is, in keeping with
    // blending being off.
    std::uint32_t source = kOne, destination = kZero;
    bool blend = false, depthTest = true, depthWrite = true, cull = true;
    std::uint32_t cullSide = kBack;
};

// Packs the flags into three words. Alpha blending with depth writes off gives blend factors 4 |
// (5 << 4) = 0x54 and state word 0x3000 | 0x80000 | 0x100000 | 0x400000 = 0x583000.
BdaeRenderStates RenderStates(const States& s) {
    BdaeRenderStates r;
    // Four bits per factor with the source lowest, so a factor has to stay below 16.
    r.blendFactors = s.source | (s.destination << 4);
    // Culling front faces gives 0x40000000, culling back faces gives 0.
    r.blendWord = s.cullSide << 30;
    // The default States give 0x3000 | 0x100000 | 0x400000 | 0x800000 = 0xD03000.
    r.stateWord = (kLessOrEqual << 12) | (s.blend ? kBlendEnable : 0) | (s.cull ? kCullEnable : 0) |
                  (s.depthTest ? kDepthTest : 0) | (s.depthWrite ? kDepthMask : 0);
    return r;
}

// Makes a texture parameter. The setting type has to match the sampler type the shader declares:
// 11 for 2D, 12 for 3D, 13 for cube and 14 for rectangle textures.
BdaeParameter Sampler(const std::string& name, std::int32_t settingType = 11) {
    BdaeParameter p;
    p.name = name;
    p.word04 = settingType; // sampler2D .. samplerRect
    p.word08 = 2;           // texture
    p.dimension = 1;
    p.samplerImages = {-1};
    return p;
}

// Makes the tint that kColorFragment multiplies with the vertex colour. It starts at white, which
// leaves the vertex colours unchanged; zeros, as FloatSetting writes, would wipe out both colour
// and alpha.
BdaeParameter DiffuseColor() {
    BdaeParameter p;
    p.name = "DiffuseColor";
    p.word04 = 7; // float4
    p.word08 = 6; // diffuse colour
    p.dimension = 4;
    // Each float is stored low byte first whatever the host's byte order: 1.0f is 0x3F800000, so
    // its bytes are 00 00 80 3F, and the four components fill 16 bytes. The memcpy reads the bits
    // without breaking the aliasing rules.
    for (float v : {1.f, 1.f, 1.f, 1.f}) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        for (int i = 0; i < 4; ++i) p.values.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    return p;
}

// Ties the uniform called symbol to the parameter at the given position, counted from 0. The
// symbol is the name in the GLSL source and may differ from the parameter's own name, as it does
// in the minimap effect.
BdaeBind Bind(const std::string& symbol, std::int32_t parameter) {
    BdaeBind b;
    b.symbol = symbol;
    // The GLSL driver lists a program's uniforms with the vertex stage.
    b.stage = 0;
    b.target = parameter;
    return b;
}

// Makes a pass whose two stages share one base name: "CarBody" needs both CarBody.vsh and
// CarBody.fsh among the shaders.
BdaePass Pass(const std::string& program, const States& states, std::vector<BdaeBind> binds) {
    BdaePass p;
    p.vertexShader = program + ".vsh";
    p.fragmentShader = program + ".fsh";
    p.renderStates = RenderStates(states);
    // The vector is this function's own copy, so moving from it leaves the caller's binds intact.
    p.binds = std::move(binds);
    return p;
}

// An effect of two techniques: "Default" as named, and its culling turned
// the other way ("DoubleSided" or "SingleSided").
BdaeEffect TwoTechniques(const std::string& name, const std::string& program, States states,
                         std::vector<BdaeParameter> parameters, std::vector<BdaeBind> binds) {
    BdaeEffect e;
    e.id = name;
    // The binds are copied here because the second technique needs them again.
    BdaeTechnique first{"Default", {Pass(program, states, binds)}};
    States other = states;
    other.cull = !states.cull;
    // The second name tells what the flip leads to. States that already have culling off get a
    // "Default" that shows both sides and a "SingleSided" that culls.
    BdaeTechnique second{states.cull ? "DoubleSided" : "SingleSided", {Pass(program, other, binds)}};
    e.gles2Techniques = {first, second};
    // Slot 1 is where the effects built here keep their parameters, so bind targets count from the
    // start of this one list.
    e.parameters[1] = std::move(parameters);
    return e;
}

// Shared by four fragment programs: the untextured, shadow zone, rainbow and car shadow ones. A
// change to its varying has to fit them all.
const char* const kColorVertex =
    "attribute highp vec4 Vertex;\n"
    "attribute lowp vec4 Color;\n"
    "uniform highp mat4 WorldViewProjectionMatrix;\n"
    "varying lowp vec4 vColor;\n"
    "void main() {\n"
    "    vColor = Color;\n"
    "    gl_Position = WorldViewProjectionMatrix * Vertex;\n"
    "}\n";
const char* const kColorFragment =
    "uniform lowp vec4 DiffuseColor;\n"
    "varying lowp vec4 vColor;\n"
    "void main() {\n"
    "    gl_FragColor = DiffuseColor * vColor;\n"
    "}\n";
// Also the vertex stage of the four texture-commit programs, which read the same two varyings.
const char* const kTexturedVertex =
    "attribute highp vec4 Vertex;\n"
    "attribute lowp vec4 Color;\n"
    "attribute mediump vec2 TexCoord0;\n"
    "uniform highp mat4 WorldViewProjectionMatrix;\n"
    "varying lowp vec4 vColor;\n"
    "varying mediump vec2 vTexCoord0;\n"
    "void main() {\n"
    "    vColor = Color;\n"
    "    vTexCoord0 = TexCoord0;\n"
    "    gl_Position = WorldViewProjectionMatrix * Vertex;\n"
    "}\n";
const char* const kTexturedFragment =
    "uniform lowp sampler2D Texture0;\n"
    "varying lowp vec4 vColor;\n"
    "varying mediump vec2 vTexCoord0;\n"
    "void main() {\n"
    "    gl_FragColor = texture2D(Texture0, vTexCoord0) * vColor;\n"
    "}\n";
// The car fragment programs start with these uniforms.
const char* const kCarFragmentHead =
    "uniform lowp sampler2D DiffSampler;\n"
    "uniform lowp sampler2D ReflSampler;\n"
    "uniform lowp vec4 CarSpecularColor;\n"
    "uniform lowp vec3 LightingZoneFactor;\n"
    "varying mediump vec2 vTexCoord0;\n";
// A quarter of the tinted reflection is added after the zone factor is applied, so the shine
// doesn't dim with the body. A reflection of 0.8 with a specular colour of 1 adds 0.2.
const char* const kCarBodyMain =
    "void main() {\n"
    "    lowp vec4 body = texture2D(DiffSampler, vTexCoord0);\n"
    "    lowp vec3 shine = texture2D(ReflSampler, vTexCoord0).rgb * CarSpecularColor.rgb * 0.25;\n"
    "    gl_FragColor = vec4(body.rgb * LightingZoneFactor + shine, body.a);\n"
    "}\n";
// The mask's channels choose the paint: red keeps the texture's colour, green tints it with Color1
// and blue with Color2. A mask of (0, 1, 0) gives body * Color1; a black mask leaves just the
// shine. It must follow kCarFragmentHead, which declares the other uniforms and the varying.
const char* const kCarPaintMain =
    "uniform lowp sampler2D MaskSampler;\n"
    "uniform lowp vec3 Color1;\n"
    "uniform lowp vec3 Color2;\n"
    "void main() {\n"
    "    lowp vec4 body = texture2D(DiffSampler, vTexCoord0);\n"
    "    lowp vec3 mask = texture2D(MaskSampler, vTexCoord0).rgb;\n"
    "    lowp vec3 paint = body.rgb * (vec3(mask.r) + Color1 * mask.g + Color2 * mask.b);\n"
    "    lowp vec3 shine = texture2D(ReflSampler, vTexCoord0).rgb * CarSpecularColor.rgb * 0.25;\n"
    "    gl_FragColor = vec4(paint * LightingZoneFactor + shine, body.a);\n"
    "}\n";
// The lookup direction is the vertex normal as it stands. No matrix is applied to it, so the
// picture doesn't turn when the object's matrix does.
const char* const kCubeVertex =
    "attribute highp vec4 Vertex;\n"
    "attribute lowp vec4 Color;\n"
    "attribute mediump vec3 Normal;\n"
    "uniform highp mat4 WorldViewProjectionMatrix;\n"
    "varying lowp vec4 vColor;\n"
    "varying mediump vec3 vDirection;\n"
    "void main() {\n"
    "    vColor = Color;\n"
    "    vDirection = Normal;\n"
    "    gl_Position = WorldViewProjectionMatrix * Vertex;\n"
    "}\n";
const char* const kCubeFragment =
    "uniform lowp samplerCube Texture0;\n"
    "varying lowp vec4 vColor;\n"
    "varying mediump vec3 vDirection;\n"
    "void main() {\n"
    "    gl_FragColor = textureCube(Texture0, vDirection) * vColor;\n"
    "}\n";
const char* const kTwoTextureVertex =
    "attribute highp vec4 Vertex;\n"
    "attribute lowp vec4 Color;\n"
    "attribute mediump vec2 TexCoord0;\n"
    "attribute mediump vec2 TexCoord1;\n"
    "uniform highp mat4 WorldViewProjectionMatrix;\n"
    "varying lowp vec4 vColor;\n"
    "varying mediump vec2 vTexCoord0;\n"
    "varying mediump vec2 vTexCoord1;\n"
    "void main() {\n"
    "    vColor = Color;\n"
    "    vTexCoord0 = TexCoord0;\n"
    "    vTexCoord1 = TexCoord1;\n"
    "    gl_Position = WorldViewProjectionMatrix * Vertex;\n"
    "}\n";
// Both texels and the vertex colour multiply, so a white second texture leaves the first one
// unchanged.
const char* const kMultiTexturedFragment =
    "uniform lowp sampler2D Texture0;\n"
    "uniform lowp sampler2D Texture1;\n"
    "varying lowp vec4 vColor;\n"
    "varying mediump vec2 vTexCoord0;\n"
    "varying mediump vec2 vTexCoord1;\n"
    "void main() {\n"
    "    gl_FragColor = texture2D(Texture0, vTexCoord0) * texture2D(Texture1, vTexCoord1) * vColor;\n"
    "}\n";
// Positions are already in clip space.
const char* const kLerpVertex =
    "attribute highp vec4 Vertex;\n"
    "attribute lowp vec4 Color;\n"
    "attribute mediump vec2 TexCoord0;\n"
    "attribute mediump vec2 TexCoord1;\n"
    "varying lowp vec4 vColor;\n"
    "varying mediump vec2 vTexCoord0;\n"
    "varying mediump vec2 vTexCoord1;\n"
    "void main() {\n"
    "    vColor = Color;\n"
    "    vTexCoord0 = TexCoord0;\n"
    "    vTexCoord1 = TexCoord1;\n"
    "    gl_Position = Vertex;\n"
    "}\n";
// The second texture's own alpha is the mix weight: 0 shows the first texture alone, 1 the second
// alone, and 0.25 three quarters of the first with one quarter of the second.
const char* const kLerpFragment =
    "uniform lowp sampler2D Texture0;\n"
    "uniform lowp sampler2D Texture1;\n"
    "varying lowp vec4 vColor;\n"
    "varying mediump vec2 vTexCoord0;\n"
    "varying mediump vec2 vTexCoord1;\n"
    "void main() {\n"
    "    lowp vec4 second = texture2D(Texture1, vTexCoord1);\n"
    "    gl_FragColor = mix(texture2D(Texture0, vTexCoord0), second, second.a) * vColor;\n"
    "}\n";
// The texture-commit programs: technique i samples parameter i, "Sampler" i,
// of the technique's texture type.
const char* const kCommit2DFragment =
    "uniform lowp sampler2D Sampler0;\n"
    "varying lowp vec4 vColor;\n"
    "varying mediump vec2 vTexCoord0;\n"
    "void main() {\n"
    "    gl_FragColor = texture2D(Sampler0, vTexCoord0) * vColor;\n"
    "}\n";
// The vertex program passes on two coordinates, so the third is fixed at 0.5, halfway through the
// volume's depth.
const char* const kCommit3DFragment =
    "uniform lowp sampler3D Sampler1;\n"
    "varying lowp vec4 vColor;\n"
    "varying mediump vec2 vTexCoord0;\n"
    "void main() {\n"
    "    gl_FragColor = texture3D(Sampler1, vec3(vTexCoord0, 0.5)) * vColor;\n"
    "}\n";
// The fixed 1.0 turns the two coordinates into a direction. For coordinates from 0 to 1 neither
// exceeds it, so the lookup points at the positive Z face.
const char* const kCommitCubeFragment =
    "uniform lowp samplerCube Sampler2;\n"
    "varying lowp vec4 vColor;\n"
    "varying mediump vec2 vTexCoord0;\n"
    "void main() {\n"
    "    gl_FragColor = textureCube(Sampler2, vec3(vTexCoord0, 1.0)) * vColor;\n"
    "}\n";
// The extension line makes the rectangle sampler available and has to stand before the
// declarations. Coordinates of such a texture count in texels, not from 0 to 1.
const char* const kCommitRectangleFragment =
    "#extension GL_ARB_texture_rectangle : enable\n"
    "uniform lowp sampler2DRect Sampler3;\n"
    "varying lowp vec4 vColor;\n"
    "varying mediump vec2 vTexCoord0;\n"
    "void main() {\n"
    "    gl_FragColor = texture2DRect(Sampler3, vTexCoord0) * vColor;\n"
    "}\n";
// Passes on the position alone, because kShadowFragment writes a constant colour and reads no
// varying.
const char* const kShadowVertex =
    "attribute highp vec4 Vertex;\n"
    "uniform highp mat4 WorldViewProjectionMatrix;\n"
    "void main() {\n"
    "    gl_Position = WorldViewProjectionMatrix * Vertex;\n"
    "}\n";
const char* const kShadowFragment =
    "void main() {\n"
    "    gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);\n"
    "}\n";
// Scales alpha and leaves the colour as it is. The multiplier starts at 0 and the effect blends by
// source alpha, so nothing shows until a value is set.
const char* const kRainbowFragment =
    "uniform mediump float VtxColorMultiplier;\n"
    "varying lowp vec4 vColor;\n"
    "void main() {\n"
    "    gl_FragColor = vec4(vColor.rgb, vColor.a * VtxColorMultiplier);\n"
    "}\n";
// Adds a tenth of the neon colour and keeps the vertex alpha. With neonColor at its starting value
// of zero the vertex colour comes through unchanged.
const char* const kShadowTintFragment =
    "uniform lowp vec4 neonColor;\n"
    "varying lowp vec4 vColor;\n"
    "void main() {\n"
    "    gl_FragColor = vec4(vColor.rgb + neonColor.rgb * 0.1, vColor.a);\n"
    "}\n";
// The projected position goes on undivided. The fragment stage divides by w itself, since a
// quotient taken per vertex would interpolate wrongly across the triangle, and it also needs w to
// tell what lies behind the projector.
const char* const kRoadVertex =
    "attribute highp vec4 Vertex;\n"
    "attribute lowp vec4 Color;\n"
    "uniform highp mat4 WorldViewProjectionMatrix;\n"
    "uniform highp mat4 ProjectiveTextureMatrix;\n"
    "varying lowp vec4 vColor;\n"
    "varying highp vec4 vProjected;\n"
    "void main() {\n"
    "    vColor = Color;\n"
    "    vProjected = ProjectiveTextureMatrix * Vertex;\n"
    "    gl_Position = WorldViewProjectionMatrix * Vertex;\n"
    "}\n";
// The headlight pool lies ahead of the projector: behind its plane the
// lookup goes outside the texture (onto its black border). The coordinates
// stay within a narrow band around the texture, so that a filter's footprint
// stays small where they race off towards the projector's plane (anisotropic
// filtering in software visits every texel under the footprint).
const char* const kRoadFragment =
    "uniform lowp sampler2D ProjTexSampler;\n"
    "uniform mediump float specOffset;\n"
    "varying lowp vec4 vColor;\n"
    "varying highp vec4 vProjected;\n"
    "void main() {\n"
    "    highp vec2 uv = vProjected.w > 0.0001 ? clamp(vProjected.xy / vProjected.w, -0.05, 1.05) : vec2(-0.05);\n"
    "    lowp vec3 pool = texture2D(ProjTexSampler, uv).rgb;\n"
    "    gl_FragColor = vec4(vColor.rgb + pool * specOffset, vColor.a);\n"
    "}\n";
// The vertex alpha matters here: the pass that uses this program blends by it, so it sets how
// strongly the zone darkens or tints the picture.
const char* const kZoneFragment =
    "varying lowp vec4 vColor;\n"
    "void main() {\n"
    "    gl_FragColor = vColor;\n"
    "}\n";

// The full-screen effects: positions in the 2D mode's pixels.
const char* const kScreenVertex =
    "attribute highp vec4 Vertex;\n"
    "attribute mediump vec2 TexCoord0;\n"
    "uniform highp mat4 WorldViewProjectionMatrix;\n"
    "varying mediump vec2 vTexCoord0;\n"
    "void main() {\n"
    "    vTexCoord0 = TexCoord0;\n"
    "    gl_Position = WorldViewProjectionMatrix * Vertex;\n"
    "}\n";
// Opens each generated full-screen fragment. at(d) reads the picture at an offset d from the
// current point, which keeps the blur and distortion bodies of the table short.
const char* const kScreenHeader =
    "uniform lowp sampler2D texture0;\n"
    "varying mediump vec2 vTexCoord0;\n"
    "lowp vec4 at(mediump vec2 d) { return texture2D(texture0, vTexCoord0 + d); }\n";

// A row of the table from which the post effects are made. Its uniform list yields the GLSL
// declarations as well as the parameters and binds, so the shader and the effect can't disagree
// about them.
struct ScreenEffect {
    const char* name;
    // Rows may share a program: BloomHD draws with Bloom's and Adrenaline with Desaturate's.
    const char* program;
    // Declares texture1 in the shader and adds its parameter and bind. A body may sample texture1
    // only when this is set, or the shader won't compile.
    bool extraTexture;
    std::vector<std::pair<const char*, int>> uniforms; // name and components (1, 3 or 4)
    // The statements of main without the function around them. Null means that another row
    // supplies the program's source; both rows then need the same uniform list, since the source
    // declares the other row's.
    const char* body;
};

// The averaging blurs have weights that add up to 1, so a flat picture keeps its brightness: Photo
// takes four samples at 0.25, DepthOfField 0.5 + 0.25 + 0.25. A new blur should keep to this
// unless it is meant to brighten or darken.
const std::vector<ScreenEffect>& ScreenEffects() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<ScreenEffect> effects = {
        {"Null", "Null", false, {}, "gl_FragColor = at(vec2(0.0));"},
        {"Photo", "Photo", false, {{"offsetX", 1}, {"offsetY", 1}},
         "vec2 o = vec2(offsetX, offsetY);\n"
         "gl_FragColor = 0.25 * (at(o) + at(-o) + at(vec2(o.x, -o.y)) + at(vec2(-o.x, o.y)));"},
        {"Bloom", "Bloom", false,
         {{"blurOffsetX", 1}, {"blurOffsetY", 1}, {"threshold", 4}, {"bloomFactor", 4}, {"origFactor", 4}},
         "vec2 o = vec2(blurOffsetX, blurOffsetY);\n"
         "vec4 blur = 0.25 * (at(o) + at(-o) + at(vec2(o.x, -o.y)) + at(vec2(-o.x, o.y)));\n"
         "gl_FragColor = at(vec2(0.0)) * origFactor + max(blur - threshold, 0.0) * bloomFactor;"},
        {"BloomHD", "Bloom", false,
         {{"blurOffsetX", 1}, {"blurOffsetY", 1}, {"threshold", 4}, {"bloomFactor", 4}, {"origFactor", 4}}, nullptr},
        {"Filter", "Filter", false,
         {{"offsetX", 1}, {"offsetY", 1}, {"offset", 1}, {"weight0", 3}, {"weight1", 3}, {"weight2", 3}},
         "vec2 o = vec2(offsetX, offsetY) + vec2(offset);\n"
         "gl_FragColor = vec4(at(-o).rgb * weight0 + at(vec2(0.0)).rgb * weight1 + at(o).rgb * weight2, 1.0);"},
        {"Flash", "Flash", false, {{"threshold", 4}, {"blurOffsetX", 1}, {"blurOffsetY", 1}},
         "vec2 o = vec2(blurOffsetX, blurOffsetY);\n"
         "vec4 blur = 0.5 * (at(o) + at(-o));\n"
         "gl_FragColor = at(vec2(0.0)) + max(blur - threshold, 0.0);"},
        {"Lens", "Lens", true, {{"scale", 1}, {"uvScale", 1}, {"offsetX", 1}, {"offsetY", 1}},
         "vec2 n = texture2D(texture1, vTexCoord0 * uvScale + vec2(offsetX, offsetY)).xy * 2.0 - 1.0;\n"
         "gl_FragColor = at(n * scale * 0.1);"},
        {"DepthOfField", "DepthOfField", false, {{"scale", 1}, {"focus", 1}},
         "vec2 o = vec2(scale * focus);\n"
         "gl_FragColor = 0.5 * at(vec2(0.0)) + 0.25 * (at(o) + at(-o));"},
        {"RadialBlur", "RadialBlur", false, {{"center_x", 1}, {"center_y", 1}, {"scale", 1}},
         "vec2 d = (vec2(center_x, center_y) - vTexCoord0) * scale;\n"
         "gl_FragColor = 0.25 * (at(vec2(0.0)) + at(d) + at(2.0 * d) + at(3.0 * d));"},
        {"RadialBlurMap", "RadialBlurMap", true, {{"center_x", 1}, {"center_y", 1}, {"scale", 1}},
         "vec2 d = (vec2(center_x, center_y) - vTexCoord0) * scale * texture2D(texture1, vTexCoord0).r;\n"
         "gl_FragColor = 0.25 * (at(vec2(0.0)) + at(d) + at(2.0 * d) + at(3.0 * d));"},
        {"GreyScaleNoise", "GreyScaleNoise", true, {{"offsetX", 1}, {"offsetY", 1}, {"weight", 1}},
         "float grey = dot(at(vec2(0.0)).rgb, vec3(0.299, 0.587, 0.114));\n"
         "float noise = texture2D(texture1, vTexCoord0 + vec2(offsetX, offsetY)).r;\n"
         "gl_FragColor = vec4(vec3(mix(grey, noise, weight)), 1.0);"},
        {"Noise", "Noise", true, {{"offsetX", 1}, {"offsetY", 1}, {"weight", 1}},
         "vec4 c = at(vec2(0.0));\n"
         "float noise = texture2D(texture1, vTexCoord0 + vec2(offsetX, offsetY)).r;\n"
         "gl_FragColor = mix(c, c * noise, weight);"},
        {"Rain", "Rain", true, {},
         "vec2 n = texture2D(texture1, vTexCoord0).xy * 2.0 - 1.0;\n"
         "gl_FragColor = at(n * 0.01);"},
        {"Heat", "Heat", true, {{"speed", 1}, {"scale", 1}},
         "vec2 n = texture2D(texture1, vTexCoord0 + vec2(0.0, speed)).xy * 2.0 - 1.0;\n"
         "gl_FragColor = at(n * scale * 0.02);"},
        {"Desaturate", "Desaturate", false,
         {{"greyWeight", 1}, {"rWeight", 1}, {"gWeight", 1}, {"bWeight", 1}, {"whiteInputIntensity", 1}},
         "vec3 c = at(vec2(0.0)).rgb;\n"
         "float grey = dot(c, vec3(0.299, 0.587, 0.114));\n"
         "gl_FragColor = vec4((grey * greyWeight + c * vec3(rWeight, gWeight, bWeight)) * whiteInputIntensity, 1.0);"},
        {"Adrenaline", "Desaturate", false,
         {{"greyWeight", 1}, {"rWeight", 1}, {"gWeight", 1}, {"bWeight", 1}, {"whiteInputIntensity", 1}}, nullptr},
        {"Intensity", "Intensity", false, {{"whiteInputIntensity", 1}},
         "gl_FragColor = vec4(at(vec2(0.0)).rgb * whiteInputIntensity, 1.0);"},
    };
    return effects;
}

// Makes a constant of 32-bit floats that all start at 0. Three components give type 6 and 12
// bytes, sixteen give type 10 and 64 bytes. A count other than 1, 3 or 16 gets the float4 type, so
// 4 is the one further count whose size matches its type.
BdaeParameter FloatSetting(const std::string& name, int components) {
    BdaeParameter p;
    p.name = name;
    // float, float3, float4, float4x4
    p.word04 = components == 1 ? 4 : components == 3 ? 6 : components == 16 ? 10 : 7;
    p.word08 = 0;                                             // constant
    p.dimension = 1;
    p.values.assign(std::size_t(4 * components), 0);
    return p;
}

// A 4 x 4 float matrix setting, the identity at first.
BdaeParameter MatrixSetting(const std::string& name) {
    BdaeParameter p;
    p.name = name;
    p.word04 = 10; // float4x4
    p.word08 = 0;  // constant
    p.dimension = 1;
    for (int i = 0; i < 16; ++i) {
        // Elements 0, 5, 10 and 15 are the diagonal, so the result is the identity whether the
        // matrix is read by rows or by columns.
        const float v = i % 5 == 0 ? 1.f : 0.f;
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        // Low byte first, the same layout as in DiffuseColor.
        for (int b = 0; b < 4; ++b) p.values.push_back(static_cast<std::uint8_t>(bits >> (8 * b)));
    }
    return p;
}

// The minimap: the picture at (uv1, 1, 0) times the matrix, its alpha
// times the mask's alpha at uv0.
const char* const kMinimapVertex =
    "attribute highp vec4 Vertex;\n"
    "attribute mediump vec2 TexCoord0;\n"
    "attribute mediump vec2 TexCoord1;\n"
    "uniform highp mat4 WorldViewProjectionMatrix;\n"
    "varying mediump vec2 vTexCoord0;\n"
    "varying mediump vec2 vTexCoord1;\n"
    "void main() {\n"
    "    vTexCoord0 = TexCoord0;\n"
    "    vTexCoord1 = TexCoord1;\n"
    "    gl_Position = WorldViewProjectionMatrix * Vertex;\n"
    "}\n";
// Because the vector's z is 1, the matrix's third column shifts the picture, and the w of 0 drops
// the fourth. With the identity but for a third column of (0.5, 0.25), a TexCoord1 of (0.1, 0.1)
// reads the picture at (0.6, 0.35).
const char* const kMinimapFragment =
    "uniform lowp sampler2D MaskSampler;\n"
    "uniform lowp sampler2D DiffuseSampler;\n"
    "uniform highp mat4 DifMatrix;\n"
    "varying mediump vec2 vTexCoord0;\n"
    "varying mediump vec2 vTexCoord1;\n"
    "void main() {\n"
    "    highp vec2 uv = (DifMatrix * vec4(vTexCoord1, 1.0, 0.0)).xy;\n"
    "    lowp vec4 c = texture2D(DiffuseSampler, uv);\n"
    "    gl_FragColor = vec4(c.rgb, c.a * texture2D(MaskSampler, vTexCoord0).a);\n"
    "}\n";

} // namespace

// Assembles everything from the constants above: no file is read, and repeated calls give equal,
// independent results. Effects that aren't part of a library, such as the road, car, shadow and
// rainbow ones, go into members of their own.
EngineEffectFiles MakeEngineEffectFiles() {
    EngineEffectFiles files;
    const std::string p = "DefaultEffects_";
    // This assignment replaces the whole map, so the shaders added by name further down have to
    // come after it.
    files.shaders = {
        {p + "Color.vsh", kColorVertex},          {p + "Color.fsh", kColorFragment},
        {p + "Textured.vsh", kTexturedVertex},    {p + "Textured.fsh", kTexturedFragment},
        {p + "CubeMap.vsh", kCubeVertex},         {p + "CubeMap.fsh", kCubeFragment},
        {p + "MultiTextured.vsh", kTwoTextureVertex}, {p + "MultiTextured.fsh", kMultiTexturedFragment},
        {p + "Lerp.vsh", kLerpVertex},            {p + "Lerp.fsh", kLerpFragment},
        {p + "Commit2D.vsh", kTexturedVertex},    {p + "Commit2D.fsh", kCommit2DFragment},
        {p + "Commit3D.vsh", kTexturedVertex},    {p + "Commit3D.fsh", kCommit3DFragment},
        {p + "CommitCube.vsh", kTexturedVertex},  {p + "CommitCube.fsh", kCommitCubeFragment},
        {p + "CommitRect.vsh", kTexturedVertex},  {p + "CommitRect.fsh", kCommitRectangleFragment},
        {"ShadowVolume.vsh", kShadowVertex},      {"ShadowVolume.fsh", kShadowFragment},
        {"ShadowZone.vsh", kColorVertex},         {"ShadowZone.fsh", kZoneFragment},
    };

    const States opaque;
    // Alpha blending: colour times alpha plus background times (1 - alpha). Depth writes are off
    // so that a see-through surface doesn't hide things drawn behind it later.
    States blend;
    blend.blend = true;
    blend.source = kSrcAlpha;
    blend.destination = kOneMinusSrcAlpha;
    blend.depthWrite = false;
    auto noDepth = [](States s) {
        s.depthTest = false;
        s.depthWrite = false;
        return s;
    };
    auto noCulling = [](States s) {
        s.cull = false;
        return s;
    };
    // Adds to the background without dimming it: colour 0.4 at alpha 0.5 over 0.3 gives 0.5. Depth
    // writes stay off, as in blend.
    States additive = blend;
    additive.destination = kOne;
    // Multiplies the background by the source: 0.5 over 0.8 leaves 0.4, and white changes nothing.
    // The source's alpha plays no part in the resulting colour.
    States filter = blend;
    filter.source = kDstColor;
    filter.destination = kZero;

    auto untextured = [&](const char* name, States s) {
        return TwoTechniques(name, p + "Color", s, {DiffuseColor()}, {});
    };
    // The sampler is the effect's sole parameter, hence bind target 0.
    auto textured = [&](const char* name, States s) {
        return TwoTechniques(name, p + "Textured", s, {Sampler("Texture0")}, {Bind("Texture0", 0)});
    };
    // A reference, so the pushes here and further down go straight into the default library, in
    // the order in which they stand.
    std::vector<BdaeEffect>& effects = files.defaultEffects.effects;
    effects.push_back(untextured(kBuiltInEffectNames[0], opaque));
    effects.push_back(untextured(kBuiltInEffectNames[1], blend));
    // Differs from the effect before it in name alone.
    effects.push_back(untextured(kBuiltInEffectNames[2], blend));
    effects.push_back(untextured(kBuiltInEffectNames[3], noDepth(opaque)));
    effects.push_back(untextured(kBuiltInEffectNames[4], noDepth(blend)));
    effects.push_back(textured(kBuiltInEffectNames[6], blend));
    effects.push_back(textured(kBuiltInEffectNames[7], noDepth(blend)));
    effects.push_back(textured(kBuiltInEffectNames[8], noCulling(noDepth(additive))));
    files.customEffects.effects = {textured(kTrailEffectName, noCulling(noDepth(additive)))};
    files.shaders["SimpleAdditive_Rainbow.vsh"] = kColorVertex;
    files.shaders["SimpleAdditive_Rainbow.fsh"] = kRainbowFragment;
    States rainbow = noCulling(blend);
    // Depth writes are already off in blend, so this leaves the rainbow independent of depth.
    rainbow.depthTest = false;
    files.simpleAdditive.effects = {textured("SimpleAdditive-fx", noDepth(additive))};
    files.rainbowEffect = TwoTechniques("Rainbow-fx", "SimpleAdditive_Rainbow", rainbow,
                                        {FloatSetting("VtxColorMultiplier", 1)}, {Bind("VtxColorMultiplier", 0)});
    files.shaders["CarShadow.vsh"] = kColorVertex;
    files.shaders["CarShadow.fsh"] = kShadowTintFragment;
    files.shadowEffect = TwoTechniques("CarShadow-fx", "CarShadow", noCulling(blend), {FloatSetting("neonColor", 4)},
                                       {Bind("neonColor", 0)});
    files.shaders["TrackRoad.vsh"] = kRoadVertex;
    files.shaders["TrackRoad.fsh"] = kRoadFragment;
    // The matrix starts as sixteen zeros, not as the identity. Until one is set the projected w is
    // 0, and the road's fragment program takes its fallback coordinate of -0.05, outside the
    // texture.
    BdaeParameter projection = FloatSetting("ProjectiveTextureMatrix", 16);
    BdaeBind projectionBind = Bind("ProjectiveTextureMatrix", 0);
    projectionBind.stage = 0; // vertex
    // Bind targets 0, 1 and 2 follow the parameter order: matrix, specOffset, sampler. specOffset
    // starts at 0, so the light pool adds nothing until it is set.
    files.roadEffect = TwoTechniques("TrackRoad-fx", "TrackRoad", opaque,
                                     {projection, FloatSetting("specOffset", 1), Sampler("ProjTexSampler")},
                                     {projectionBind, Bind("specOffset", 1), Bind("ProjTexSampler", 2)});
    // The cars' vertex program is the full-screen effects' one: positions
    // through the matrix, texture coordinates passed on.
    files.shaders["CarBody.vsh"] = files.shaders["CarPaint.vsh"] = kScreenVertex;
    // The head is made a std::string first because two character pointers can't be added.
    files.shaders["CarBody.fsh"] = std::string(kCarFragmentHead) + kCarBodyMain;
    files.shaders["CarPaint.fsh"] = std::string(kCarFragmentHead) + kCarPaintMain;
    BdaeParameter zone = FloatSetting("LightingZoneFactor", 3);
    // The zone factor multiplies the body colour, so the zeros from FloatSetting would draw the
    // car without its texture's colour. Setting all three floats to 1 makes full light the
    // starting value.
    for (int c = 0; c < 3; ++c) {
        const float one = 1.0f;
        std::memcpy(zone.values.data() + 4 * c, &one, 4);
    }
    files.carEffect.id = "CarPaint-fx";
    // The bind lists below count in this order, from DiffSampler at 0 to the zone factor at 6.
    // Color1, Color2 and CarSpecularColor start at zero, so the paint's tints and the shine are
    // absent until they are set.
    files.carEffect.parameters[1] = {Sampler("DiffSampler"),       Sampler("MaskSampler"),
                                     FloatSetting("Color1", 3),    FloatSetting("Color2", 3),
                                     FloatSetting("CarSpecularColor", 4), Sampler("ReflSampler"), zone};
    const std::vector<BdaeBind> bodyBinds = {Bind("DiffSampler", 0), Bind("CarSpecularColor", 4),
                                             Bind("ReflSampler", 5), Bind("LightingZoneFactor", 6)};
    // The paint program reads all that the body program does and the mask and two colours besides,
    // so its list covers all seven parameters.
    std::vector<BdaeBind> paintBinds = bodyBinds;
    paintBinds.insert(paintBinds.end(), {Bind("MaskSampler", 1), Bind("Color1", 2), Bind("Color2", 3)});
    // Techniques 0 to 3 draw with CarBody and 4 to 7 with CarPaint. Within each group of four
    // nothing but the name differs, so picking a technique by number chooses just between
    // unpainted and painted.
    for (int t = 0; t < 8; ++t)
        files.carEffect.gles2Techniques.push_back({"Technique" + std::to_string(t),
                                                   {Pass(t < 4 ? "CarBody" : "CarPaint", opaque,
                                                         t < 4 ? bodyBinds : paintBinds)}});
    effects.push_back(textured(kBuiltInEffectNames[9], noCulling(blend)));
    effects.push_back(textured(kBuiltInEffectNames[10], noCulling(noDepth(blend))));
    effects.push_back(textured(kBuiltInEffectNames[11], noDepth(opaque)));
    // The type is 13 because kCubeFragment declares a samplerCube; Sampler's default of 11 stands
    // for a 2D texture.
    effects.push_back(TwoTechniques(kBuiltInEffectNames[12], p + "CubeMap", noDepth(opaque),
                                    {Sampler("Texture0", 13)}, {Bind("Texture0", 0)}));
    effects.push_back(textured(kBuiltInEffectNames[13], filter));
    const std::vector<BdaeParameter> two = {Sampler("Texture0"), Sampler("Texture1")};
    const std::vector<BdaeBind> twoBinds = {Bind("Texture0", 0), Bind("Texture1", 1)};
    effects.push_back(TwoTechniques(kBuiltInEffectNames[14], p + "MultiTextured", blend, two, twoBinds));
    // Opaque, since this program mixes its two textures in the shader and needs nothing from the
    // background.
    effects.push_back(TwoTechniques(kBuiltInEffectNames[15], p + "Lerp", opaque, two, twoBinds));

    // Techniques 0 to 3 sample parameters 0 to 3: 2D, 3D, cube, rectangle.
    BdaeEffect commit;
    commit.id = kBuiltInEffectNames[16];
    const char* programs[] = {"Commit2D", "Commit3D", "CommitCube", "CommitRect"};
    // Each technique binds its own sampler and no other. For i = 2 this gives parameter "Sampler2"
    // of type 13, technique "Technique2" and program "DefaultEffects_CommitCube". The number must
    // match the sampler name written in that fragment source.
    for (std::int32_t i = 0; i < 4; ++i) {
        const std::string sampler = "Sampler" + std::to_string(i);
        commit.parameters[1].push_back(Sampler(sampler, 11 + i));
        commit.gles2Techniques.push_back(
            {"Technique" + std::to_string(i), {Pass(p + programs[i], noCulling(noDepth(opaque)), {Bind(sampler, i)})}});
    }
    effects.push_back(commit);

    // Shadow volumes: depth test without depth writes; no stencil words.
    BdaeEffect shadow;
    shadow.id = "ShadowVolume";
    // The base of the four volume passes: opaque states, but without depth writes, so the volumes
    // leave the scene's depth values as they were.
    States volume;
    volume.depthWrite = false;
    // Gives the volume states with the chosen side culled. Volumes are drawn in two passes, one
    // per side; the depth-pass method culls back faces first and the depth-fail method front faces
    // first.
    auto culling = [&](std::uint32_t side) {
        States s = volume;
        s.cullSide = side;
        return s;
    };
    // The last technique is of another kind: it ignores depth and culling and blends vertex
    // colours over the picture through the ShadowZone program.
    shadow.gles2Techniques = {
        {"DepthPassFirstPass", {Pass("ShadowVolume", culling(kBack), {})}},
        {"DepthPassSecondPass", {Pass("ShadowVolume", culling(kFront), {})}},
        {"DepthFailFirstPass", {Pass("ShadowVolume", culling(kFront), {})}},
        {"DepthFailSecondPass", {Pass("ShadowVolume", culling(kBack), {})}},
        {"DrawShadowZone", {Pass("ShadowZone", noCulling(noDepth(blend)), {})}},
    };
    files.shadowVolume.effects = {shadow};

    files.shaders["Minimap.vsh"] = kMinimapVertex;
    files.shaders["Minimap.fsh"] = kMinimapFragment;
    BdaeEffect minimap;
    minimap.id = "Minimap-fx";
    // These names are spelled differently from the GLSL uniforms "MaskSampler" and
    // "DiffuseSampler". The binds join them by position, so 0, 1 and 2 have to stay mask, matrix
    // and picture.
    minimap.parameters[1] = {Sampler("mask-sampler"), MatrixSetting("DifMatrix"), Sampler("diffuse-sampler")};
    // The program's uniforms are listed with the vertex stage's.
    auto uniform = [](const char* symbol, std::int32_t parameter) {
        BdaeBind b = Bind(symbol, parameter);
        b.stage = 0;
        return b;
    };
    minimap.gles2Techniques = {{"Minimap", {Pass("Minimap", noCulling(noDepth(blend)),
                                                 {uniform("MaskSampler", 0), uniform("DifMatrix", 1),
                                                  uniform("DiffuseSampler", 2)})}}};
    files.minimap.effects = {minimap};

    // The full-screen effects: no depth, no culling, opaque.
    States screen = noCulling(noDepth(opaque));
    for (const ScreenEffect& effect : ScreenEffects()) {
        const std::string program = std::string("PostEffect_") + effect.program;
        // Rows without a body add no shader files. Their passes still find the program, because
        // the name is built from the shared program field and not from the effect's name.
        if (effect.body) {
            std::string fragment = kScreenHeader;
            if (effect.extraTexture) fragment += "uniform lowp sampler2D texture1;\n";
            // Turns a component count into a GLSL type: {"threshold", 4} becomes "uniform mediump
            // vec4 threshold;". The declarations have to precede main, which uses them.
            for (const auto& [name, components] : effect.uniforms)
                fragment += std::string("uniform mediump ") +
                            (components == 1 ? "float " : components == 3 ? "vec3 " : "vec4 ") + name + ";\n";
            fragment += std::string("void main() {\n") + effect.body + "\n}\n";
            files.shaders[program + ".vsh"] = kScreenVertex;
            files.shaders[program + ".fsh"] = fragment;
        }
        BdaeEffect e;
        e.id = effect.name;
        std::vector<BdaeBind> binds = {Bind("texture0", 0)};
        e.parameters[1].push_back(Sampler("texture0"));
        // The second texture has to come before the uniforms, because its bind target is fixed at
        // 1.
        if (effect.extraTexture) {
            binds.push_back(Bind("texture1", 1));
            e.parameters[1].push_back(Sampler("texture1"));
        }
        for (const auto& [name, components] : effect.uniforms) {
            // The list's size before the push is the position the new parameter will take, so the
            // bind must be made first. Photo's offsetX gets 1; Lens has a second texture, so its
            // scale gets 2 and its offsetY 5.
            binds.push_back(Bind(name, std::int32_t(e.parameters[1].size())));
            e.parameters[1].push_back(FloatSetting(name, components));
        }
        // A single technique: there is no counterpart with culling turned on, as TwoTechniques
        // would make.
        e.gles2Techniques = {{"Default", {Pass(program, screen, binds)}}};
        files.postEffects.effects.push_back(e);
    }
    return files;
}

// Gives file names with their contents, the two libraries first and the shaders after them. The
// other libraries and single effects aren't in the list, though their shader sources are; they are
// reached through MakeEngineEffectFiles.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> EngineEffectFileList() {
    const EngineEffectFiles files = MakeEngineEffectFiles();
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> list = {
        {"DefaultEffects.bdae", BdaeBytes(files.defaultEffects)}, {"ShadowVolume.bdae", BdaeBytes(files.shadowVolume)}};
    // The text is copied as plain bytes, with no terminating zero.
    for (const auto& [name, text] : files.shaders) list.emplace_back(name, std::vector<std::uint8_t>(text.begin(), text.end()));
    return list;
}

// Writes the files one by one and stops at the first failure, so those written before it stay in
// the folder. The error text is set on failure alone; on success it keeps whatever the caller had
// in it.
bool WriteEngineEffectFiles(const std::string& folder, std::string& error) {
    for (const auto& [name, bytes] : EngineEffectFileList())
        if (!WriteFile(folder + "/" + name, bytes)) {
            error = "cannot write " + folder + "/" + name;
            return false;
        }
    return true;
}

} // namespace testsupport
