#pragma once
// The records of a .bdae file, laid out exactly as the file stores them.
//
// Every struct has the record's size in the file. Pointer words (Ptr32, the
// array word of a List32, Text32) hold the validated 32-bit loaded offset the
// resource-image reader leaves in them; they are never dereferenced as they
// stand. Records are read through the checked views of RecordView.h, which
// turn a pointer into a native one only once its whole target lies inside the
// image (one block of it, or the companion). Words written at run time by the
// original format ("runtime") stay 0: the objects that belong there live in
// side tables keyed by the word's loaded offset.
#include <cstddef>
#include <cstdint>

namespace zorvex::collada {

// A stored pointer to one T (or to an array of T whose length a record gives).
template <class T>
struct Ptr32 {
    std::uint32_t value;
};
// A stored pointer to a zero-terminated text.
struct Text32 {
    std::uint32_t value;
};
// A count, then a pointer to `count` consecutive T.
template <class T>
struct List32 {
    std::int32_t count;
    Ptr32<T> items;
};

// ---- animation ---------------------------------------------------------

struct SAnimationSampler {
    std::int32_t word00; // interpolation: 0 holds each key, otherwise between keys
    std::int32_t keyTimeFormat; // 1: u8 frames, 3: u16 frames, 4: s32 ms
    std::uint32_t word08;
    std::int32_t keyArrayIndex; // index of its key array in the key data
    std::int32_t valueClass;    // 1: 8-bit components, 6: floats
    std::int32_t componentCount; // values per key
    std::int32_t word18;         // index of its key value array in the key data
};

struct SAnimationChannel {
    std::uint32_t word00;
    Text32 targetId;
    std::int32_t targetType;
    std::uint32_t subTarget; // a text pointer, a name word or an index, by target type
};

// The default-value record of an animation.
struct SComponentSelection {
    std::uint32_t mask; // 1, 2, 4, 8 for one component; 15 for all
    std::int32_t componentCount;
    Ptr32<std::uint8_t> defaultValue; // one whole value of the track's type, or null
};

struct SKeyDescription {
    std::int32_t valueFormat; // 0: 8-bit, 1: 16-bit, 2: float
    Ptr32<float> scale;
    Ptr32<float> offset;
};

struct SAnimation {
    Text32 id;
    std::uint32_t word04;
    Ptr32<SAnimationSampler> samplers;
    std::uint32_t word0c; // channel count n; channel i is driven by sampler i
    Ptr32<SAnimationChannel> channel; // n channel records
    std::uint32_t runtimeTrack; // runtime
    Ptr32<SComponentSelection> components;
    Ptr32<SKeyDescription> keys;
};

struct SAnimationClip {
    Text32 name;
    std::int32_t start; // ms
    std::int32_t end;   // ms
};

struct SAnimationSegment {
    std::int32_t start;
    std::int32_t end;
    std::int32_t useCount;   // 0 streamed, 1 inside the image
    std::uint32_t fileOffset; // streamed data in the file's tail
    std::uint32_t size;
    Ptr32<std::uint8_t> data; // in-image segments only
};

using SAnimationSegmentTable = List32<SAnimationSegment>;

// The names fired at one key of an event track.
struct SKeyEvents {
    std::int32_t count;
    Ptr32<Text32> names;
};

struct SEventTrack {
    std::int32_t keyTimeFormat; // 1: u8 frames, 3: u16 frames, 4: s32 ms
    std::uint32_t word04;
    std::int32_t keyCount;
    Ptr32<std::uint8_t> keyTimes;
    std::int32_t eventKeyCount;
    Ptr32<SKeyEvents> events;
};

// ---- cameras, lights, images ------------------------------------------

struct SCamera {
    Text32 id;
    std::int32_t projection; // 0 perspective, otherwise orthographic
    float value1;            // horizontal field of view in degrees (perspective)
    float value2;            // aspect ratio
    float nearPlane;
    float farPlane;
    Text32 target; // url of the target node, or an empty text
};

struct SLight {
    Text32 id;
    std::uint32_t word04;
    std::int32_t kind; // 0 ambient, 1 point, 2 spot, 3 directional
    std::uint8_t color[4];
    float intensity;
    Ptr32<float> parameters; // 3 attenuation values (+ outer cone, falloff for spots)
};

struct SImage {
    Text32 id;
    std::uint32_t word04;
    Text32 fileName;         // relative to the .bdae's folder
    std::int32_t notLoaded;  // non-zero: not loaded with the file
    std::uint32_t runtimeTexture; // runtime
};

// ---- effects and materials -----------------------------------------------

// Effect parameters and material settings share this record.
struct SParameter {
    Text32 name;
    std::int32_t word04; // effect: setting type; material: the name word animations use
    std::int32_t word08; // effect: parameter type; material: setting type
    std::int32_t dimension;
    Ptr32<std::int32_t> valueBlock; // first word: the number of values
    Ptr32<std::uint8_t> values;
};

// The slot a sampler value points to: an image index, -1 for none.
struct SSamplerSlot {
    std::int32_t imageIndex;
};

struct SRenderStatesGLES {
    std::uint32_t blendFactors; // bits 0-3 source, 4-7 destination
    std::uint32_t word04;
    std::uint32_t blendWord;    // bits 12-14 equation, 30-31 cull face
    std::uint32_t stateWord;    // depth func, polygon modes and the enables
    std::uint32_t word10;
    std::uint32_t blendColor;
    std::uint32_t word18[4];
    float lineWidth;
    float pointSize;
    float polygonOffsetFactor;
    float polygonOffsetUnits;
    float sampleCoverageValue;
    std::uint32_t word3c[4];
};

// A shader input of a GLES2 pass.
struct SBindGLES2 {
    Text32 symbol;
    std::uint8_t kind; // 1: global parameter named by target; otherwise parameter index
    std::uint8_t stage;
    std::uint16_t word06;
    std::uint32_t target;
};

// A shader input of a null-profile pass.
struct SBindNull {
    std::uint16_t semantic;
    std::uint8_t kind;
    std::uint8_t stage;
    std::uint32_t word04;
    std::uint32_t target;
};

struct SPassGLES2 {
    std::uint32_t word00;
    Text32 vertexShader;
    std::uint32_t word08;
    Text32 vertexShaderExtra;
    Text32 fragmentShader;
    std::uint32_t word14;
    Text32 fragmentShaderExtra;
    SRenderStatesGLES renderStates;
    std::uint32_t word68;
    List32<SBindGLES2> binds;
};

struct SPassNull {
    std::uint32_t word00[35];
    SRenderStatesGLES renderStates;
    List32<SBindNull> binds;
};

template <class Pass>
struct STechnique {
    Text32 name;
    List32<Pass> passes;
};

template <class Pass>
struct SProfile {
    List32<STechnique<Pass>> techniques;
    List32<SParameter> parameters;
};

struct SEffect {
    Text32 id;
    std::uint32_t word04;
    SProfile<SPassNull> nullProfile;
    std::uint32_t word18[2];
    SProfile<SPassGLES2> gles2Profile;
    std::uint32_t word30[3];
    List32<std::uint8_t> profile3Techniques;
    List32<SParameter> profile3Parameters;
    std::uint32_t word4c[3];
    List32<std::uint8_t> profile4Techniques;
    List32<SParameter> profile4Parameters;
    std::uint32_t word68[3];
};

struct SMaterial {
    Text32 id;
    std::uint32_t word04;
    Text32 effectFile; // another .bdae holding the effect (effectIndex -1)
    Text32 effectUrl;
    List32<SParameter> settings;
    std::int32_t effectIndex; // -1: the effect of another file
    std::uint32_t word1c;
    std::uint32_t word20;
};

// ---- geometry and controllers -----------------------------------------

// Scale x, y, z then offset x, y, z of a quantised stream.
struct SDequantisation {
    float scale[3];
    float offset[3];
};

// The streams of an interleaved mesh, all in one vertex array.
struct SVertexData {
    std::uint32_t stride; // low 16 bits used
    std::uint32_t word04;
    Ptr32<std::uint32_t> offsets; // per stream
    std::uint32_t word0c;
    Ptr32<std::uint32_t> valueTypes; // per stream, 0 to 6
    std::uint32_t word14;
    Ptr32<std::uint32_t> componentCounts; // per stream
    std::uint32_t word1c;
    Ptr32<Ptr32<SDequantisation>> dequantisation; // per stream, each null or a record
    Ptr32<std::uint8_t> data;
    std::uint32_t runtimeBuffer; // runtime
};

// One stream of a mesh that is not interleaved.
struct SSourceStream {
    std::uint32_t valueType;
    std::uint32_t componentCount;
    std::uint32_t valueCount;
    Ptr32<std::uint8_t> data;
    std::uint32_t runtimeBuffer; // runtime
};

struct SPrimitiveGroup {
    std::uint32_t primitive; // 0 triangles, 1 strip, 2 lines, 3 line strip, 4 line loop, 5-7 points
    std::uint32_t word04;
    std::uint32_t word08;
    // Stream indices of the attributes; negative: absent.
    std::int8_t position, normal, color0, color1;
    std::int8_t texCoord[4];
    std::int8_t binormal[4];
    std::int8_t tangent[4];
    std::int8_t skinWeights, skinIndices;
    std::uint8_t byte1e[2];
    std::uint32_t firstVertex;
    std::uint32_t lastVertex; // inclusive
    std::uint32_t indexCount;
    Ptr32<std::uint8_t> indices;
    std::uint32_t runtimeIndexBuffer; // runtime
    std::uint32_t runtimeMeshBuffer;  // runtime
};

struct SMesh {
    std::uint32_t interleaved;
    std::uint32_t vertexCount; // interleaved meshes
    std::uint32_t streams;     // SVertexData (interleaved) or an array of SSourceStream
    List32<SPrimitiveGroup> groups;
    float box[6]; // minimum x, y, z, maximum x, y, z
};

struct SGeometry {
    Text32 id;
    std::uint32_t word04;
    std::int32_t kind; // 0 mesh
    Ptr32<SMesh> mesh;
};

struct SController {
    std::int32_t kind; // 0 skin, 1 morph
    Text32 id;
    std::uint32_t data; // SMorph for a morph; the skin records otherwise
};

struct SMorph {
    Text32 base;         // '#' and the id of the base geometry or controller
    std::uint32_t method; // 0: weights normalised, otherwise relative
    std::uint32_t word08[2];
    List32<std::int32_t> targets; // geometry indices
    std::uint32_t word18;
    Ptr32<float> weights; // one per target
};

// One 4 x 4 matrix of a skin, stored column by column.
struct SSkinMatrix {
    float m[16];
};

// A joint's box in its own space: minimum x, y, z, then maximum x, y, z.
struct SJointBox {
    float minimum[3];
    float maximum[3];
};

// The data of a skin controller. The influence data holds one entry per
// vertex of the source geometry: four joint-index bytes, then
// `influencesPerVertex` float weights.
struct SSkin {
    std::uint32_t word00;
    Ptr32<SSkinMatrix> inverseBindMatrices; // one per joint
    std::uint32_t word08[2];
    float bindShape[16];
    std::uint8_t bindShapeIdentity;
    std::uint8_t byte51[3];
    std::uint32_t word54[7];
    Text32 source; // '#' and the id of the source geometry or controller
    std::int32_t jointCount;
    Ptr32<Text32> jointSids; // one text per joint
    std::uint32_t word7c;
    Ptr32<std::uint8_t> influences;
    std::uint32_t word84[2];
    std::uint32_t hasJointBoxes;
    Ptr32<SJointBox> jointBoxes; // one per joint when hasJointBoxes
    std::uint32_t runtimeInfluenceBuffer; // runtime
    std::uint8_t influencesPerVertex; // 1 to 4
    std::uint8_t byte99[3];
};

// ---- particles, forces, coronas ----------------------------------------

struct SEmitterShape {
    Text32 nodeUrl;
    std::uint32_t runtimeInstance; // runtime
};

// The older particle-system description (emitter, sizes, motion, texture
// animation and spin of its particles).
struct SEmitter {
    Text32 id;
    std::uint32_t word04;
    std::int32_t emitterType;       // 0 box, 1 sphere, 2 cylinder
    Ptr32<float> dimensions;        // three floats
    std::uint32_t word10[2];
    std::int32_t maxParticles;
    std::uint32_t word1c;
    float birthRate;
    std::uint32_t word24;
    float life, lifeVariation;
    float targetSize, sizeVariation, sizeGrowthTime, sizeFadeTime;
    float speed, speedVariation;
    std::int32_t directionKind;     // 0 random, 1 a direction, 2 variation only
    Ptr32<float> direction;         // x, y, z and the variation
    std::int32_t shapeKind;         // render kind; 2: a mesh shape
    Ptr32<SEmitterShape> shape;
    std::uint32_t word58;
    float animOffset, animOffsetVariation;
    std::int32_t animKeyMappingType;
    float animLength, animLengthVariation;
    float animScaleMultiplier;      // 0 stands for 1
    float animScaleMultiplierVariation;
    float spinTime, spinVariation, spinPhase, spinPhaseVariation;
    std::int32_t spinAxisType;      // 1: the axis below
    Ptr32<float> spinAxis;          // x, y, z and the variation
};

// The built-in shape record an older emitter of shape kind 0 points to.
struct SEmitterBuiltInShape {
    std::uint32_t code; // 1 cube, 2 box, 3 and 4 directions by sub-kind, 7 sphere
    std::uint32_t flags;
    std::int32_t subKind;
    float first[3];
    float second[3];
};

struct SParticleShape {
    Text32 nodeUrl;
    std::uint32_t word04[13];
    std::uint32_t runtimeInstance; // runtime
};

// The same block read as the built-in shape of a newer particle system.
struct SParticleBuiltInShape {
    std::uint8_t enabled, selector, flag, hasFirst, hasSecond;
    std::uint8_t byte05[3];
    float first[3];
    float second[3];
};

struct SParticleSystem {
    Text32 id;
    std::uint32_t word04[9];
    std::uint8_t shapeKind; // 0 built-in shape, 1 mesh
    std::uint8_t byte29[3];
    Ptr32<SParticleShape> shape;
    std::uint32_t word30[51];
};

struct SForce {
    Text32 id;
    std::uint32_t word04;
    std::int32_t kind; // 0 gravity, 1 wind, 2 deflector
    Ptr32<std::uint32_t> parameters;
};

struct SCorona {
    Text32 id;
    Text32 name; // of the node
    float width;
    float height;
    float rotationFactor;
    float rotationOffset; // radians
    std::uint32_t word18;
    std::uint32_t word1c;
    std::uint8_t flag;
    std::uint8_t byte21[3];
};

// ---- scenes ---------------------------------------------------------------

// Kinds of SInstance.
enum E_INSTANCE_TYPE : std::int32_t {
    EIT_CAMERA = 1,
    EIT_CONTROLLER = 2,
    EIT_GEOMETRY = 3,
    EIT_LIGHT = 4,
    EIT_VISUAL_SCENE = 6,
    EIT_EMITTER = 9,
    EIT_PARTICLE_SYSTEM = 10,
    EIT_CORONAS = 11,
    EIT_FORCE = 12,
    EIT_MODULAR_SKIN = 13,
};

// The first words every instance record has.
struct SInstanceHead {
    std::uint32_t word00;
    Text32 url;
};

struct SInstance {
    std::int32_t kind;
    Ptr32<SInstanceHead> record;
};

struct SAttributePair {
    std::uint8_t shaderSlot;
    std::uint8_t vertexAttribute;
};

struct SAttributePass {
    std::uint32_t word00;
    List32<SAttributePair> pairs;
};

struct SAttributeTable {
    Text32 technique;
    List32<SAttributePass> passes;
};

struct SMaterialBinding {
    Text32 file; // another .bdae holding the material, or null
    Text32 url;
    std::int32_t index; // in this file's material list (no file)
    std::uint32_t word0c;
    std::uint32_t word10;
    List32<SAttributeTable> attributeTables[4]; // one per driver family
    std::uint32_t runtimeMap;  // runtime
    std::uint32_t runtimeNext; // runtime
};

struct SInstanceGeometry {
    Text32 file; // geometry instances: another .bdae holding the geometry, or null
    Text32 url;
    std::uint32_t word08;
    List32<SMaterialBinding> bindings;
    std::int32_t renderingLayer;
};

// The instance record of a modular skin: categories of interchangeable
// options, each option a controller instance.
struct SModularOption {
    std::uint32_t word00;
    Ptr32<SInstanceGeometry> controller; // its url names the option
};

struct SModularCategory {
    Text32 name;
    Text32 defaultOption;
    std::int32_t optionCount;
    Ptr32<SModularOption> options;
};

struct SModularSkin {
    std::int32_t categoryCount;
    Ptr32<SModularCategory> categories;
    std::int32_t extraModuleCount;
};

struct SBillboard {
    std::int32_t kind;   // 2: turn about the axis only
    std::int32_t facing; // 2: against the camera's viewing direction
    float front[3];
    float axis[3];
};

struct SNode {
    Text32 id;
    Text32 name;
    Text32 sid;
    float position[3];
    float rotation[4]; // x, y, z, w
    float scale[3];
    std::int32_t visible;
    List32<SNode> children;
    List32<SInstance> instances;
    Ptr32<std::uint8_t> extra;
    Ptr32<SBillboard> billboard;
};

struct SVisualScene {
    Text32 id;
    Text32 name;
    List32<SNode> nodes;
};

// ---- the root --------------------------------------------------------------

struct SCollada {
    Text32 version; // "0,0,0,779"
    std::uint32_t runtimeFileName; // runtime
    std::uint32_t runtimeBindings; // runtime
    std::int32_t upAxis;           // 0 X, 1 Y, 2 Z
    std::uint32_t processed;       // set once the load-time fix-ups ran
    std::uint32_t animatorFlag;
    SAnimationClip defaultClip;
    List32<SAnimation> animations;
    Ptr32<SEventTrack> events;
    Ptr32<SAnimationSegmentTable> segments;
    List32<SAnimationClip> clips;
    List32<SCamera> cameras;
    List32<SLight> lights;
    List32<SImage> images;
    List32<SEffect> effects;
    List32<SMaterial> materials;
    List32<SGeometry> geometries;
    List32<SController> controllers;
    List32<SEmitter> emitters;
    List32<SParticleSystem> particleSystems;
    List32<SForce> forces;
    List32<SCorona> coronas;
    List32<SVisualScene> visualScenes;
    std::uint32_t word9c[6];
    List32<SInstance> sceneInstances;
};

// The version text a file must carry.
inline constexpr char kBdaeVersion[] = "0,0,0,779";
// The member of a zipped .bdae that holds the file.
inline constexpr char kBdaeZipMember[] = "little_endian_not_quantized.bdae";

static_assert(sizeof(SAnimationSampler) == 28);
static_assert(sizeof(SAnimationChannel) == 16);
static_assert(sizeof(SKeyDescription) == 12 && sizeof(SComponentSelection) == 12);
static_assert(sizeof(SAnimation) == 32);
static_assert(sizeof(SAnimationClip) == 12);
static_assert(sizeof(SAnimationSegment) == 24);
static_assert(sizeof(SEventTrack) == 24);
static_assert(sizeof(SCamera) == 28);
static_assert(sizeof(SLight) == 24);
static_assert(sizeof(SImage) == 20);
static_assert(sizeof(SParameter) == 24);
static_assert(sizeof(SRenderStatesGLES) == 0x4c);
static_assert(sizeof(SBindGLES2) == 12 && sizeof(SBindNull) == 12);
static_assert(sizeof(SPassGLES2) == 116 && offsetof(SPassGLES2, renderStates) == 0x1c &&
              offsetof(SPassGLES2, binds) == 0x6c);
static_assert(sizeof(SPassNull) == 224 && offsetof(SPassNull, renderStates) == 0x8c && offsetof(SPassNull, binds) == 0xd8);
static_assert(sizeof(STechnique<SPassGLES2>) == 12);
static_assert(sizeof(SEffect) == 116 && offsetof(SEffect, nullProfile) == 0x08 && offsetof(SEffect, gles2Profile) == 0x20 &&
              offsetof(SEffect, profile3Parameters) == 0x44 && offsetof(SEffect, profile4Parameters) == 0x60);
static_assert(sizeof(SMaterial) == 36 && offsetof(SMaterial, effectIndex) == 0x18);
static_assert(sizeof(SGeometry) == 16);
static_assert(sizeof(SDequantisation) == 24);
static_assert(sizeof(SVertexData) == 0x2c && offsetof(SVertexData, dequantisation) == 0x20 &&
              offsetof(SVertexData, runtimeBuffer) == 0x28);
static_assert(sizeof(SSourceStream) == 20);
static_assert(sizeof(SPrimitiveGroup) == 56 && offsetof(SPrimitiveGroup, position) == 0x0c &&
              offsetof(SPrimitiveGroup, skinIndices) == 0x1d && offsetof(SPrimitiveGroup, firstVertex) == 0x20 &&
              offsetof(SPrimitiveGroup, indices) == 0x2c && offsetof(SPrimitiveGroup, runtimeMeshBuffer) == 0x34);
static_assert(sizeof(SMesh) == 0x2c && offsetof(SMesh, box) == 0x14);
static_assert(sizeof(SController) == 12);
static_assert(sizeof(SMorph) == 32 && offsetof(SMorph, targets) == 0x10 && offsetof(SMorph, weights) == 0x1c);
static_assert(sizeof(SSkinMatrix) == 64 && sizeof(SJointBox) == 24);
static_assert(sizeof(SSkin) == 0x9c && offsetof(SSkin, bindShape) == 0x10 && offsetof(SSkin, bindShapeIdentity) == 0x50 &&
              offsetof(SSkin, source) == 0x70 && offsetof(SSkin, influences) == 0x80 &&
              offsetof(SSkin, hasJointBoxes) == 0x8c && offsetof(SSkin, influencesPerVertex) == 0x98);
static_assert(sizeof(SModularOption) == 8 && sizeof(SModularCategory) == 16 && sizeof(SModularSkin) == 12);
static_assert(sizeof(SEmitter) == 144 && offsetof(SEmitter, shapeKind) == 0x50 && offsetof(SEmitter, shape) == 0x54 &&
              offsetof(SEmitter, maxParticles) == 24 && offsetof(SEmitter, birthRate) == 32 &&
              offsetof(SEmitter, life) == 40 && offsetof(SEmitter, directionKind) == 72 &&
              offsetof(SEmitter, animOffset) == 92 && offsetof(SEmitter, spinAxisType) == 136 &&
              offsetof(SEmitter, spinAxis) == 140);
static_assert(sizeof(SEmitterBuiltInShape) == 36 && sizeof(SParticleBuiltInShape) == 32);
static_assert(sizeof(SParticleShape) == 0x3c && offsetof(SParticleShape, runtimeInstance) == 0x38);
static_assert(sizeof(SParticleSystem) == 252 && offsetof(SParticleSystem, shapeKind) == 0x28 &&
              offsetof(SParticleSystem, shape) == 0x2c);
static_assert(sizeof(SForce) == 16);
static_assert(sizeof(SCorona) == 36 && offsetof(SCorona, flag) == 0x20);
static_assert(sizeof(SInstance) == 8);
static_assert(sizeof(SMaterialBinding) == 60 && offsetof(SMaterialBinding, attributeTables) == 0x14 &&
              offsetof(SMaterialBinding, runtimeMap) == 0x34);
static_assert(sizeof(SInstanceGeometry) == 24 && offsetof(SInstanceGeometry, bindings) == 0x0c);
static_assert(sizeof(SBillboard) == 32);
static_assert(sizeof(SNode) == 80 && offsetof(SNode, children) == 0x38 && offsetof(SNode, billboard) == 0x4c);
static_assert(sizeof(SVisualScene) == 16);
static_assert(sizeof(SCollada) == 0xbc && offsetof(SCollada, animations) == 0x24 && offsetof(SCollada, events) == 0x2c &&
              offsetof(SCollada, clips) == 0x34 && offsetof(SCollada, visualScenes) == 0x94 &&
              offsetof(SCollada, sceneInstances) == 0xb4);

} // namespace zorvex::collada
