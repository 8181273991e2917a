#pragma once
// Builds .bdae files: the root record and every record it reaches, laid out
// as resident data of a resource image (ResourceImageWriter), with on-demand
// blocks, a streamed tail, a companion name, and the zip wrapper (member
// "little_endian_not_quantized.bdae", stored or deflated). Records are
// described by the structs below and written byte by byte at their format
// offsets, independently of the engine's record structs. Files can be spoilt
// on request (BdaeOptions, or by patching the returned bytes at the offsets
// the result lists).
#include <array>
#include <cstring>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct BdaeClip {
    std::string name;
    std::int32_t start = 0;
    std::int32_t end = 0;
};

struct BdaeSampler {
    std::int32_t keyTimeFormat = 4;
    std::int32_t keyArrayIndex = 0;
    std::int32_t valueClass = 6;
    std::int32_t componentCount = 1;
    std::int32_t interpolation = 1;   // 0 holds each key
    std::int32_t valueArrayIndex = 1; // key values in the key data
};

// A further channel of an animation (driven by the sampler of its index).
struct BdaeChannel {
    std::string targetId;
    std::int32_t targetType = 0;
    std::uint32_t subTarget = 0;
};

// One vector of a key data block: count elements, stored as given.
struct BdaeKeyVector {
    std::int32_t count = 0;
    std::vector<std::uint8_t> bytes;
};
template <class T>
BdaeKeyVector KeyVector(const std::vector<T>& elements) {
    BdaeKeyVector v;
    v.count = static_cast<std::int32_t>(elements.size());
    v.bytes.resize(elements.size() * sizeof(T));
    if (!elements.empty()) std::memcpy(v.bytes.data(), elements.data(), v.bytes.size());
    return v;
}
// A key data block (the data of a segment): the count, then per vector its
// count and the offset of its elements relative to that offset word, then
// the elements, each vector 4-byte aligned.
std::vector<std::uint8_t> BdaeKeyData(const std::vector<BdaeKeyVector>& vectors);

struct BdaeAnimation {
    std::string id;
    std::vector<BdaeSampler> samplers;
    std::string targetId;
    std::int32_t targetType = 0;
    std::uint32_t subTarget = 0;  // a word, used when subTargetText is empty
    std::string subTargetText;    // a text sub-target
    std::vector<BdaeChannel> moreChannels; // channels 1 and on
    bool defaultRecord = true;             // the default-value record (mask, count, value)
    std::uint32_t componentMask = 15;
    std::int32_t componentCount = 1;
    std::vector<std::uint8_t> defaultValue; // none when empty
    std::optional<std::int32_t> keyValueFormat; // none: no key description (floats)
    std::vector<float> keyScale, keyOffset;
};

struct BdaeSegment {
    std::int32_t start = 0, end = 0;
    std::vector<std::uint8_t> data;
    bool streamed = false; // data in the file's tail instead of the image
};

struct BdaeEventTrack {
    std::int32_t keyTimeFormat = 4;
    std::vector<std::uint32_t> keyTimes; // stored in the format's width
    std::vector<std::vector<std::string>> names; // per key
};

struct BdaeCamera {
    std::string id;
    std::int32_t projection = 0;
    float value1 = 60, value2 = 1.333f, nearPlane = 1, farPlane = 1000;
    std::string target; // url, or empty for a text whose first byte is zero
};

struct BdaeLight {
    std::string id;
    std::int32_t kind = 1;
    std::array<std::uint8_t, 4> color{255, 255, 255, 255};
    float intensity = 1;
    std::vector<float> parameters{1, 0, 0};
};

struct BdaeImage {
    std::string id;
    std::string fileName;
    std::int32_t notLoaded = 0;
    // Non-zero: the file-name word points into the companion, at this file
    // offset of the companion file (its base added).
    std::uint32_t companionFileName = 0;
};

// An effect parameter or material setting.
struct BdaeParameter {
    std::string name;
    std::int32_t word04 = 0; // effect: setting type; material: name word
    std::int32_t word08 = 0; // effect: parameter type; material: setting type
    std::int32_t dimension = 0;
    std::int32_t valueCount = 1;
    std::vector<std::uint8_t> values;      // packed value data
    std::vector<std::int32_t> samplerImages; // samplers: one slot per value holding an image index
    std::vector<std::string> texts;          // lights: reference texts
};

struct BdaeRenderStates {
    std::uint32_t blendFactors = 0x01; // One, Zero
    std::uint32_t blendWord = 0;
    std::uint32_t stateWord = 0;
    std::uint32_t blendColor = 0;
    float lineWidth = 1, pointSize = 1, polygonOffsetFactor = 0, polygonOffsetUnits = 0, sampleCoverageValue = 1;
};

struct BdaeBind {
    std::string symbol;        // GLES2: the shader input
    std::uint16_t semantic = 0; // null profile
    std::uint8_t kind = 0;     // 1: global parameter named by targetText
    std::uint8_t stage = 0;
    std::int32_t target = 0;   // parameter index
    std::string targetText;
};

struct BdaePass {
    std::string vertexShader, vertexShaderExtra, fragmentShader, fragmentShaderExtra; // GLES2
    BdaeRenderStates renderStates;
    std::vector<BdaeBind> binds;
};

struct BdaeTechnique {
    std::string name;
    std::vector<BdaePass> passes;
};

struct BdaeEffect {
    std::string id;
    std::vector<BdaeTechnique> nullTechniques, gles2Techniques;
    std::array<std::vector<BdaeParameter>, 4> parameters; // null, GLES2, third, fourth profile
};

struct BdaeMaterial {
    std::string id;
    std::string effectFile;
    std::string effectUrl;
    std::vector<BdaeParameter> settings;
    std::int32_t effectIndex = 0;
};

struct BdaeSourceStream {
    std::uint32_t valueType = 6, componentCount = 3, valueCount = 0;
    std::vector<std::uint8_t> data;
};

struct BdaePrimitiveGroup {
    std::uint32_t primitive = 0;
    // Stream indices: Position, Normal, Color0, Color1, TexCoord0-3,
    // Binormal0-3, Tangent0-3, SkinWeights, SkinIndices (-1: absent).
    std::array<std::int8_t, 18> streams{0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::uint32_t firstVertex = 0, lastVertex = 0, indexCount = 0;
    std::vector<std::uint8_t> indices;
};

struct BdaeMesh {
    bool interleaved = true;
    std::uint32_t vertexCount = 0;
    // Interleaved: one vertex array described per stream.
    std::uint32_t stride = 0;
    std::vector<std::uint32_t> offsets, valueTypes, componentCounts;
    std::vector<std::optional<std::array<float, 6>>> dequantisation; // scale x, y, z, offset x, y, z
    std::vector<std::uint8_t> vertexData;
    // Not interleaved: one record per stream.
    std::vector<BdaeSourceStream> streams;
    std::vector<BdaePrimitiveGroup> groups;
    std::array<float, 6> box{-1, -1, -1, 1, 1, 1};
};

struct BdaeGeometry {
    std::string id;
    std::int32_t kind = 0;
    std::int32_t block = -1; // the mesh word points at the start of this block
    std::optional<BdaeMesh> mesh; // otherwise a mesh record in the image
};

// The data of a skin controller (kind 0).
struct BdaeSkin {
    std::vector<std::array<float, 16>> inverseBindMatrices; // one per joint, column by column
    std::array<float, 16> bindShape{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::uint8_t bindShapeIdentity = 1;
    std::string source;              // '#' and the source's id
    std::vector<std::string> joints; // joint SIDs
    std::uint8_t influencesPerVertex = 1;
    // Per vertex: four joint indices, then influencesPerVertex weights.
    std::vector<std::pair<std::array<std::uint8_t, 4>, std::vector<float>>> influences;
    std::vector<std::array<float, 6>> jointBoxes; // none (flag 0) when empty
};

struct BdaeController {
    std::int32_t kind = 1;
    std::string id;
    std::vector<std::int32_t> morphTargets; // morphs: geometry indices
    std::vector<float> morphWeights;
    std::optional<BdaeSkin> skin;    // skins: the data record
    std::string morphBase;           // morphs: '#' and the base's id (none when empty)
    std::uint32_t morphMethod = 0;   // morphs: 0 normalised weights, otherwise relative
};

// The built-in shape record of an older emitter (shape kind 0).
struct BdaeEmitterShape {
    std::uint32_t code = 0, flags = 0;
    std::int32_t subKind = 0;
    std::array<float, 3> first{0, 0, 0}, second{0, 0, 0};
};

struct BdaeEmitter {
    std::string id;
    std::int32_t shapeKind = 0;
    std::string shapeNodeUrl; // shape record when not empty
    std::optional<BdaeEmitterShape> shape; // a built-in shape record instead
    // The description of the particles; the three float arrays are written
    // (and pointed to) only when not empty.
    std::int32_t emitterType = 0;
    std::vector<float> dimensions;
    std::int32_t maxParticles = 0;
    float birthRate = 0, life = 0, lifeVariation = 0;
    float targetSize = 0, sizeVariation = 0, sizeGrowthTime = 0, sizeFadeTime = 0;
    float speed = 0, speedVariation = 0;
    std::int32_t directionKind = 0;
    std::vector<float> direction;
    float animOffset = 0, animOffsetVariation = 0;
    std::int32_t animKeyMappingType = 0;
    float animLength = 0, animLengthVariation = 0, animScaleMultiplier = 0, animScaleMultiplierVariation = 0;
    float spinTime = 0, spinVariation = 0, spinPhase = 0, spinPhaseVariation = 0;
    std::int32_t spinAxisType = 0;
    std::vector<float> spinAxis;
};

// The built-in shape block of a newer particle system (shape kind 0).
struct BdaeParticleShape {
    std::uint8_t enabled = 1, selector = 0, flag = 0, hasFirst = 0, hasSecond = 0;
    std::array<float, 3> first{0, 0, 0}, second{0, 0, 0};
};

// The render options of a newer particle system drawn as a mesh (shape kind 1).
struct BdaeParticleMeshOptions {
    std::array<float, 3> upVector{0, 0, 0};
    std::uint8_t alignUpToVelocity = 0, keepAlignUpToVelocity = 0;
};

struct BdaeParticleSystem {
    std::string id;
    std::uint8_t shapeKind = 0;
    std::string shapeNodeUrl;
    std::optional<BdaeParticleShape> shape; // a built-in shape block instead
    BdaeParticleMeshOptions meshOptions;    // beside shapeNodeUrl
    // The description of the particles; the dimensions are written (and
    // pointed to) only when not empty.
    std::int32_t emitterType = 0;
    std::vector<float> dimensions;
    float birthRate = 0, birthRateVariation = 0;
    std::int32_t maxParticles = 0, maxParticlesVariation = 0;
    float life = 0, lifeVariation = 0;
    std::array<float, 3> targetSize{0, 0, 0}, sizeVariation{0, 0, 0}, sizeScale{1, 1, 1};
    std::uint8_t sizeScaleOverLife = 0;
    float speed = 0, speedVariation = 0, speedScale = 1;
    std::uint8_t speedScaleOverLife = 0;
    std::array<float, 3> direction{0, 0, 0}, directionVariation{0, 0, 0};
    std::uint8_t startAngleType = 0, spinKeepAlignedToMotion = 0;
    float spinPhase = 0, spinPhaseVariation = 0, spinTime = 0, spinVariation = 0, spinScale = 1;
    std::uint8_t spinScaleOverLife = 0, spinAxisType = 0, spinAxisInLocalSpace = 0;
    std::array<float, 3> spinAxis{0, 0, 0}, spinAxisVariation{0, 0, 0}, spinPivotPoint{0, 0, 0};
    float motionRandom = 0, motionRandomVariation = 0, motionRandomScale = 1;
    std::uint8_t motionRandomScaleOverLife = 0;
    std::uint8_t textureSubDiviseH = 1, textureSubDiviseV = 1, textureSubDiviseRandomPick = 0;
};

struct BdaeForce {
    std::string id;
    std::int32_t kind = 0;
    std::vector<std::uint32_t> parameters;
};

struct BdaeCorona {
    std::string id, name;
    float width = 1, height = 1, rotationFactor = 0, rotationOffset = 0;
    std::uint32_t word18 = 0, word1c = 0;
    std::uint8_t flag = 0;
};

struct BdaeAttributeTable {
    std::string technique;
    std::vector<std::vector<std::pair<std::uint8_t, std::uint8_t>>> passes; // pairs per pass
};

struct BdaeMaterialBinding {
    std::string file, url;
    std::int32_t index = 0;
    std::array<std::vector<BdaeAttributeTable>, 4> tables;
};

struct BdaeInstance;

// A category of a modular skin: its options are controller instances (their
// url names the option).
struct BdaeModularCategory {
    std::string name, defaultOption;
    std::vector<BdaeInstance> options;
};

// The instance record of a modular skin (instance kind 13).
struct BdaeModularSkin {
    std::vector<BdaeModularCategory> categories;
    std::int32_t extraModules = 0;
};

struct BdaeInstance {
    std::int32_t kind = 3;
    std::string url;
    std::string file;             // geometry-like instances
    std::int32_t renderingLayer = 0;
    std::vector<BdaeMaterialBinding> bindings;
    std::optional<BdaeModularSkin> modular; // written instead of the record above
    // Particle instances: the force-reference block after the record (a
    // count, then a pointer to that many text pointers), written when set.
    std::optional<std::vector<std::string>> forceReferences;
};

struct BdaeBillboard {
    std::int32_t kind = 0, facing = 0;
    std::array<float, 3> front{0, 0, 1}, axis{0, 1, 0};
};

struct BdaeNode {
    std::string id, name, sid;
    std::array<float, 3> position{0, 0, 0};
    std::array<float, 4> rotation{0, 0, 0, 1};
    std::array<float, 3> scale{1, 1, 1};
    std::int32_t visible = 1;
    std::vector<BdaeNode> children;
    std::vector<BdaeInstance> instances;
    std::vector<std::uint8_t> extra;
    std::optional<BdaeBillboard> billboard;
};

struct BdaeVisualScene {
    std::string id, name;
    std::vector<BdaeNode> nodes;
};

struct BdaeBlock {
    std::uint32_t kind = 1; // the block's first word (bit 0 meshes, bit 1 skins)
    std::vector<std::uint8_t> bytes; // what follows it
};

struct BdaeFile {
    std::string version = "0,0,0,779";
    std::vector<std::uint8_t> versionTail; // bytes after the version's zero
    std::int32_t upAxis = 1;
    std::uint32_t animatorFlag = 0;
    std::uint32_t processed = 0;
    BdaeClip defaultClip;
    std::vector<BdaeAnimation> animations;
    std::optional<BdaeEventTrack> events;
    std::optional<std::vector<BdaeSegment>> segments;
    std::vector<BdaeClip> clips;
    std::vector<BdaeCamera> cameras;
    std::vector<BdaeLight> lights;
    std::vector<BdaeImage> images;
    std::vector<BdaeEffect> effects;
    std::vector<BdaeMaterial> materials;
    std::vector<BdaeGeometry> geometries;
    std::vector<BdaeController> controllers;
    std::vector<BdaeEmitter> emitters;
    std::vector<BdaeParticleSystem> particleSystems;
    std::vector<BdaeForce> forces;
    std::vector<BdaeCorona> coronas;
    std::vector<BdaeVisualScene> visualScenes;
    std::vector<BdaeInstance> sceneInstances; // kind 6 names a visual scene

    std::string companion;          // name of the companion file
    std::vector<BdaeBlock> blocks;  // on-demand blocks
    bool blocksOneByOne = false;
    std::uint32_t extraTail = 0;    // zero bytes of streamed tail beyond the segments'
};

struct BdaeOptions {
    enum class Wrapper { None, Stored, Deflated };
    Wrapper zip = Wrapper::None;
    std::string zipMember = "little_endian_not_quantized.bdae";
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> otherMembers;
    std::map<int, std::uint32_t> headerOverrides; // header word index -> value
    bool noRootPointer = false;
};

struct BdaeWritten {
    std::vector<std::uint8_t> bytes;
    // File offsets (of the unwrapped file) of interesting words, by name:
    // "root", "root.<list>" (the count word of a root list, e.g. "root.images"),
    // "<kind>:<id>" for records ("image:sky", "material:paint", "node:a",
    // "skin:<controller id>" for a skin's data), "modular" for the first
    // modular-skin record, "segment:<k>" for segment record k,
    // "text:<text>" for the first text with that content.
    std::map<std::string, std::uint32_t> places;
    std::uint32_t at(const std::string& place) const;
};

// Gives the file one clip `clip` of lengthMs (also its default clip) and one
// animation `trackId` that drives a float of `targetId` from 0 to 1 over it.
void SetOneFloatClip(BdaeFile& file, const std::string& clip, std::int32_t lengthMs, const std::string& trackId,
                     const std::string& targetId);

// Writes a .bdae file.
BdaeWritten WriteBdae(const BdaeFile& file, const BdaeOptions& options = {});
std::vector<std::uint8_t> BdaeBytes(const BdaeFile& file, const BdaeOptions& options = {});

// A companion file (address-space base 0x80000000) holding the texts; the
// result's places give "text:<text>" as file offsets of the companion.
BdaeWritten WriteBdaeCompanion(const std::vector<std::string>& texts);

// Overwrites the 32-bit little-endian word at a file offset.
void PatchWord(std::vector<std::uint8_t>& bytes, std::uint32_t offset, std::uint32_t value);

} // namespace testsupport
