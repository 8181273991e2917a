// Uniform-name and vertex-input-name aliases: the names shader sources use
// for their uniforms and vertex inputs, mapped to the engine's semantics and
// vertex attribute slots.
#include <cctype>
#include <cstring>
#include <map>
#include <string>

#include "zorvex/core/SProcessBufferAllocator.h"
#include "zorvex/core/SSharedString.h"
#include "zorvex/core/moduleCallbacks.h"
#include "zorvex/video/EVideoEnums.h"

namespace zorvex::video {

namespace {

struct SCStringLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

using AliasMap = std::map<const char*, std::uint8_t, SCStringLess>;

struct SAlias
{
    std::uint8_t value;
    const char* keys;  // keys separated by '|'
};

// Fixed uniform aliases, in the order they enter the map (the first entry of
// a key stays).
const SAlias UniformAliases[] = {
    {0, "constant"},
    {2, "texture|sampler"},
    {3, "mattexcoord|texture_matrix|texturematrix"},
    {4, "textureenvcolor"},
    {5, "ambientcolormaterial|ambientcolor"},
    {6, "diffusecolormaterial|diffusecolor"},
    {7, "specularcolormaterial|specularcolor"},
    {8, "emissioncolormaterial|emissioncolor"},
    {9, "shininesscolormaterial|shininess|specularpower"},
    {10, "alpharef|alpha_ref"},
    {11, "bone_matrices|bonematrices"},
    {12, "bone_texture|bonetexture"},
    {13, "bone_texture_params|bonetextureparams"},
    {14, "bone_quat|bonequat"},
    {15, "weightmask|weight_mask"},
    {16, "colorgencolor"},
    {18, "lightpos|light.position|light_position|lightposition"},
    {19, "lightposos|light.positionos|light_positionos|lightpositionos"},
    {20, "lightdir|light.direction|light_direction|lightdirection"},
    {21, "lightdiros|light.directionos|light_directionos|lightdirectionos"},
    {22, "light.attenuation|lightattenuation|light_attenuation"},
    {23, "light.ambientcolor|light.ambient_color|lightambientcolor|light_ambient_color"},
    {24, "lightcolor|light.diffusecolor|light.diffuse_color|lightdiffusecolor|light_diffuse_color"},
    {25, "light.specularcolor|light.specular_color|lightspecularcolor|light_specular_color"},
    {26, "light.spotexponent|light.spot_exponent|lightspotexponent|light_spot_exponent"},
    {27, "light.spotcutoff|light.spot_cutoff|lightspotcutoff|light_spot_cutoff"},
    {29, "sceneambientlight|scene_ambient_light|sceneambient|scene_ambient|ambientlightmodel|"
         "ambient_light_model|ambientlight|ambient_light"},
    {30, "fogdensity|fog_density|fog.density"},
    {31, "fogstartend|fog_startend|fog_start_end|fog.startend|fog.start_end"},
    {32, "fogcolor|fog_color|fog.color"},
    {33, "clipplane|clip_plane"},
    {34, "texture_bias|sampler_bias"},
    {35, "pointsize"},
    {36, "matmodel|matworld|worldmatrix|world"},
    {37, "viewmatrix|matview|view"},
    {38, "matprojection|projectionmatrix|projection"},
    {39, "matmodelview|matworldview|worldviewmatrix|worldview|modelviewmatrix|modelview"},
    {40, "wvp|matwvp|matmodelviewprojection|matworldviewprojection|worldviewprojectionmatrix|"
         "modelviewprojection|worldviewprojection"},
    {41, "matworldi|matworldinv|matmodeli|matmodelinv|worldi|worldinv|worldinverse|modeli|"
         "modelinv|modelinverse"},
    {42, "matviewi|matviewinv|viewi|viewinv|viewinverse"},
    {43, "matviewprojectioni|matviewprojectioninv|viewprojectioni|viewprojectioninv|"
         "viewprojectioninverse"},
    {44, "matmodelviewi|matmodelviewinv|matworldviewi|matworldviewinv|modelviewi|modelviewinv|"
         "modelviewinverse|worldviewi|worldviewinv|worldviewinverse"},
    {45, "matmodelviewprojectioni|matmodelviewprojectioninv|matworldviewprojectioni|"
         "matworldviewprojectioninv|modelviewprojectioni|modelviewprojectioninv|"
         "modelviewprojectioninverse|worldviewprojectioni|worldviewprojectioninv|"
         "worldviewprojectioninverse"},
    {46, "matmodelit|matworldit|worldit|modelinversetransposed|worldinversetransposed"},
    {47, "matviewit|viewit|viewinversetransposed"},
    {48, "matviewprojectionit|viewprojectionit|viewprojectioninversetransposed"},
    {49, "matmodelviewit|matworldviewit|modelviewit|modelviewinversetransposed|worldviewit|"
         "worldviewinversetransposed"},
    {50, "matmodelviewprojectionit|matworldviewprojectionit|modelviewprojectionit|"
         "modelviewprojectioninversetransposed|worldviewprojectionit|"
         "worldviewprojectioninversetransposed"},
    {51, "matmodelt|matmodeltrans|matworldt|matworldtrans|modelt|modeltrans|modeltransposed|"
         "worldt|worldtrans|worldtransposed"},
    {52, "matviewt|matviewtrans|viewt|viewtrans"},
    {53, "matmodelviewt|matmodelviewtrans|matworldviewt|matworldviewtrans|modelviewt|"
         "modelviewtrans|modelviewtransposed|worldviewt|worldviewtrans|worldviewtransposed"},
    {54, "wvpt|matmodelviewprojectiont|matmodelviewprojectiontrans|matworldviewprojectiont|"
         "matworldviewprojectiontrans|modelviewprojectiont|modelviewprojectiontrans|"
         "modelviewprojectiontransposed|worldviewprojectiont|worldviewprojectiontrans|"
         "worldviewprojectiontransposed"},
    {55, "matprojectioni|matprojectioninv|projectioni|projectioninv|projectioninverse"},
    {56, "matprojectiont|matprojectiontrans|projectiont|projectiontrans|projectiontransposed"},
    {57, "matprojectionit|projectionit|projectioninversetransposed"},
    {58, "camnearandfar"},
    {59, "eyepos|eye_pos|eyeposition|eye_position|cameraposition|camerapos|camera_position|"
         "camera_pos"},
    {60, "eyeposos|eye_posos|eyepositionos|eye_positionos|camerapositionos|cameraposos|"
         "camera_positionos|camera_posos"},
    {61, "viewport"},
    {62, "viewportdimension|viewportsize"},
    {63, "viewportdimensioni|viewportdimensioninv"},
    {64, "time|systemtime"},
};

const SAlias VertexInputAliases[] = {
    {0, "vertex|pos|position|vertices"},
    {17, "normal|normals"},
    {20, "tangent|tangents|tangent0"},
    {21, "tangent1"},
    {22, "tangent2"},
    {23, "tangent3"},
    {24, "binormal|binormals|binormal0"},
    {25, "binormal1"},
    {26, "binormal2"},
    {27, "binormal3"},
    {18, "diffuse|color|color0"},
    {19, "color1|secondarycolor|alternatecolor"},
    {1, "coord|coord0"},
    {2, "coord1"}, {3, "coord2"}, {4, "coord3"}, {5, "coord4"},
    {6, "coord5"}, {7, "coord6"}, {8, "coord7"},
    {1, "texcoord|texcoord0"},
    {2, "texcoord1"}, {3, "texcoord2"}, {4, "texcoord3"}, {5, "texcoord4"},
    {6, "texcoord5"}, {7, "texcoord6"}, {8, "texcoord7"},
    {28, "skinweights|skinweight"},
    {29, "skinindices|skinindex"},
};

// An alias map whose fixed keys live in one block of its own.
struct SAliasTable
{
    AliasMap map;
    std::string keyStorage;   // every fixed key, NUL-separated

    // Called once per table: one NUL-terminated copy of every key in a
    // single block, complete before any pointer into it is taken.
    void addAliases(const SAlias* aliases, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) {
            keyStorage += aliases[i].keys;
            keyStorage += '|';
        }
        for (char& c : keyStorage)
            if (c == '|')
                c = '\0';
        const char* p = keyStorage.data();
        for (std::size_t i = 0; i < count; ++i) {
            const char* end = p + std::strlen(aliases[i].keys) + 1;
            while (p < end) {
                map.emplace(p, aliases[i].value);
                p += std::strlen(p) + 1;
            }
        }
    }
};

struct SUniformAliasMap : SAliasTable
{
    SUniformAliasMap() { addAliases(UniformAliases, sizeof(UniformAliases) / sizeof(UniformAliases[0])); }
};

// The semantic list's names, lowered with their spaces kept, as strings of
// the shared-string pool: each is the key for its position, after the fixed
// aliases (a key the fixed aliases already have keeps their value). Made on
// the first uniform lookup and released when the engine stops for the last
// time, before the pool goes; a lookup after a later start makes them anew.
core::SSharedString LoweredNames[ESPT_COUNT];
bool loweredNamesMade = false;

void makeLoweredNames()
{
    if (loweredNamesMade)
        return;
    const char* const* names = getShaderParameterSemanticNames();
    for (unsigned i = 0; i < ESPT_COUNT; ++i) {
        std::string lowered = names[i];
        for (char& c : lowered)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        LoweredNames[i] = core::SSharedString(lowered.c_str());
    }
    loweredNamesMade = true;
}

void loweredNamesLifetime(bool start)
{
    if (start)
        return;
    for (core::SSharedString& name : LoweredNames)
        name = core::SSharedString();
    loweredNamesMade = false;
}

// The pool's own callback first, so that the names go before it.
const int registeredPool = core::SSharedString::registerPoolLifetime();
const int registeredNames = core::registerModuleCallback(&loweredNamesLifetime);

std::uint8_t lookupLoweredName(const char* key)
{
    makeLoweredNames();
    for (unsigned i = 0; i < ESPT_COUNT; ++i)
        if (std::strcmp(LoweredNames[i].c_str(), key) == 0)
            return std::uint8_t(i);
    return 255;
}

struct SVertexAliasMap : SAliasTable
{
    SVertexAliasMap() { addAliases(VertexInputAliases, sizeof(VertexInputAliases) / sizeof(VertexInputAliases[0])); }
};

std::uint8_t lookup(const AliasMap& map, const char* key)
{
    auto it = map.find(key);
    return it == map.end() ? std::uint8_t(255) : it->second;
}

// A scratch text from the process buffer heap, with the heap's fall-back to
// the general heap switched on while it is allocated.
class CScratchText
{
public:
    explicit CScratchText(std::size_t length)
    {
        const bool fallback = core::getProcessBufferHeapFallback();
        core::setProcessBufferHeapFallback(true);
        m_text = static_cast<char*>(core::allocProcessBuffer(length + 1));
        core::setProcessBufferHeapFallback(fallback);
    }
    ~CScratchText() { core::freeProcessBuffer(m_text); }
    CScratchText(const CScratchText&) = delete;
    CScratchText& operator=(const CScratchText&) = delete;
    char* get() const { return m_text; }

private:
    char* m_text;
};

} // namespace

std::uint8_t getShaderParameterTypeFromName(const char* name)
{
    static const SUniformAliasMap aliases;
    makeLoweredNames();
    if (!name)
        return 255;
    // Normalise: drop brackets and what they enclose, drop digits outside
    // them, lower the rest. A ']' without '[' drops text until a '[' brings
    // the depth back to zero.
    CScratchText scratch(std::strlen(name));
    char* out = scratch.get();
    if (!out)
        return 255;
    int depth = 0;
    for (const char* p = name; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '[') {
            ++depth;
            continue;
        }
        if (c == ']') {
            --depth;
            continue;
        }
        if (depth != 0)
            continue;
        if (c >= '0' && c <= '9')
            continue;
        *out++ = char(std::tolower(c));
    }
    *out = '\0';
    (void)registeredPool;
    (void)registeredNames;
    const std::uint8_t fixed = lookup(aliases.map, scratch.get());
    return fixed != 255 ? fixed : lookupLoweredName(scratch.get());
}

std::uint8_t getVertexAttributeFromName(const char* name)
{
    static const SVertexAliasMap aliases;
    if (!name)
        return 255;
    const char* dot = std::strchr(name, '.');
    const char* start = dot ? dot + 1 : name;
    const std::size_t length = std::strlen(start);
    CScratchText scratch(length);
    char* out = scratch.get();
    if (!out)
        return 255;
    for (std::size_t i = 0; i < length; ++i)
        out[i] = char(std::tolower(static_cast<unsigned char>(start[i])));
    out[length] = '\0';
    return lookup(aliases.map, out);
}

} // namespace zorvex::video
