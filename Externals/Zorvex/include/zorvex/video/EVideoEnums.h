#pragma once
// The vocabulary of the video layer: every enumeration shared by the driver,
// render states, shaders, textures, buffers and streams, with its name list.
// A name list is a null-terminated array whose positions are the values; it
// is the serialised form of the enumeration (written as the name, read back
// by exact comparison).
#include <cstdint>

namespace zorvex::video {

// Type of a shader parameter's value.
enum E_SHADER_PARAMETER_VALUE_TYPE {
    ESPVT_UBYTE = 0,
    ESPVT_INT,
    ESPVT_INT2,
    ESPVT_INT3,
    ESPVT_INT4,
    ESPVT_FLOAT,
    ESPVT_FLOAT2,
    ESPVT_FLOAT3,
    ESPVT_FLOAT4,
    ESPVT_FLOAT2X2,
    ESPVT_FLOAT3X3,
    ESPVT_FLOAT4X4,
    ESPVT_SAMPLER2D,
    ESPVT_SAMPLER3D,
    ESPVT_SAMPLERCUBE,
    ESPVT_SAMPLERRECT,
    ESPVT_COLOR,
    ESPVT_COLORF,
    ESPVT_LIGHT,
    ESPVT_COUNT,
    ESPVT_UNKNOWN = 255
};

// Semantic of a shader parameter (what the engine supplies for it).
// From 34 to 57 a value carries what the name one position below it
// describes (34 is the texture bias); the constants are named after what
// they carry, the name list keeps its own order.
enum E_SHADER_PARAMETER_TYPE {
    ESPT_CONSTANT = 0,
    ESPT_COLOR,
    ESPT_TEXTURE,
    ESPT_TEXTURE_MATRIX,
    ESPT_TEXTURE_ENV_COLOR,
    ESPT_AMBIENT_COLOR,
    ESPT_DIFFUSE_COLOR,
    ESPT_SPECULAR_COLOR,
    ESPT_EMISSION_COLOR,
    ESPT_SHININESS,
    ESPT_ALPHA_REF,
    ESPT_BONE_MATRICES,
    ESPT_BONE_TEXTURE,
    ESPT_BONE_TEXTURE_PARAMS,
    ESPT_BONE_QUATERNIONS,
    ESPT_WEIGHT_MASK,
    ESPT_COLORGEN_CONSTANT_COLOR,
    ESPT_LIGHT,
    ESPT_LIGHT_POSITION,
    ESPT_LIGHT_POSITION_OBJECT_SPACE,
    ESPT_LIGHT_DIRECTION,
    ESPT_LIGHT_DIRECTION_OBJECT_SPACE,
    ESPT_LIGHT_ATTENUATION,
    ESPT_LIGHT_AMBIENT_COLOR,
    ESPT_LIGHT_DIFFUSE_COLOR,
    ESPT_LIGHT_SPECULAR_COLOR,
    ESPT_LIGHT_SPOT_EXPONENT,
    ESPT_LIGHT_SPOT_CUTOFF,
    ESPT_LIGHT_CONE_ANGLES,
    ESPT_SCENE_AMBIENT_LIGHT,
    ESPT_FOG_DENSITY,
    ESPT_FOG_START_END,
    ESPT_FOG_COLOR,
    ESPT_CLIP_PLANE,
    ESPT_TEXTURE_BIAS,                              // 34, written "Point Size"
    ESPT_POINT_SIZE,                                // 35, written "Model Matrix"
    ESPT_MODEL_MATRIX,
    ESPT_VIEW_MATRIX,
    ESPT_PROJECTION_MATRIX,
    ESPT_MODEL_VIEW_MATRIX,
    ESPT_MODEL_VIEW_PROJECTION_MATRIX,              // 40
    ESPT_MODEL_MATRIX_INVERSE,
    ESPT_VIEW_MATRIX_INVERSE,
    ESPT_VIEW_PROJECTION_MATRIX_INVERSE,
    ESPT_MODEL_VIEW_MATRIX_INVERSE,
    ESPT_MODEL_VIEW_PROJECTION_MATRIX_INVERSE,      // 45
    ESPT_MODEL_MATRIX_INVERSE_TRANSPOSE,
    ESPT_VIEW_MATRIX_INVERSE_TRANSPOSE,
    ESPT_VIEW_PROJECTION_MATRIX_INVERSE_TRANSPOSE,
    ESPT_MODEL_VIEW_MATRIX_INVERSE_TRANSPOSE,
    ESPT_MODEL_VIEW_PROJECTION_MATRIX_INVERSE_TRANSPOSE, // 50
    ESPT_MODEL_MATRIX_TRANSPOSE,
    ESPT_VIEW_MATRIX_TRANSPOSE,
    ESPT_MODEL_VIEW_MATRIX_TRANSPOSE,
    ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE,
    ESPT_PROJECTION_MATRIX_INVERSE,                 // 55
    ESPT_PROJECTION_MATRIX_TRANSPOSE,
    ESPT_PROJECTION_MATRIX_INVERSE_TRANSPOSE,       // 57, written "Texture Bias"
    ESPT_CAMERA_NEAR_FAR,
    ESPT_EYE_POSITION,
    ESPT_EYE_POSITION_OBJECT_SPACE,                 // 60
    ESPT_VIEWPORT,
    ESPT_VIEWPORT_DIMENSIONS,
    ESPT_VIEWPORT_DIMENSIONS_INVERSE,
    ESPT_TIME,
    ESPT_COUNT,
    ESPT_UNKNOWN = 255
};

// Vertex attribute slots; a vertex-attribute mask has bit n set for slot n.
enum E_VERTEX_ATTRIBUTE {
    EVA_POSITION = 0,
    EVA_TEXCOORD0,
    EVA_TEXCOORD1,
    EVA_TEXCOORD2,
    EVA_TEXCOORD3,
    EVA_TEXCOORD4,
    EVA_TEXCOORD5,
    EVA_TEXCOORD6,
    EVA_TEXCOORD7,
    EVA_TEXCOORD8,
    EVA_TEXCOORD9,
    EVA_TEXCOORD10,
    EVA_TEXCOORD11,
    EVA_TEXCOORD12,
    EVA_TEXCOORD13,
    EVA_TEXCOORD14,
    EVA_TEXCOORD15,
    EVA_NORMAL,
    EVA_COLOR0,
    EVA_COLOR1,
    EVA_TANGENT0,
    EVA_TANGENT1,
    EVA_TANGENT2,
    EVA_TANGENT3,
    EVA_BINORMAL0,
    EVA_BINORMAL1,
    EVA_BINORMAL2,
    EVA_BINORMAL3,
    EVA_SKIN_WEIGHTS,
    EVA_SKIN_INDICES,
    EVA_COUNT,
    EVA_UNKNOWN = 255
};

// Component type of vertex data.
enum E_VERTEX_ATTRIBUTE_VALUE_TYPE {
    EVAVT_BYTE = 0,
    EVAVT_UBYTE,
    EVAVT_SHORT,
    EVAVT_USHORT,
    EVAVT_INT,
    EVAVT_UINT,
    EVAVT_FLOAT,
    EVAVT_COUNT,
    EVAVT_NONE = 255
};

enum E_INDEX_TYPE { EIT_8BIT = 0, EIT_16BIT, EIT_32BIT, EIT_COUNT, EIT_NONE = 255 };

enum E_PRIMITIVE_TYPE {
    EPT_POINTS = 0,
    EPT_LINE_STRIP,
    EPT_LINE_LOOP,
    EPT_LINES,
    EPT_TRIANGLE_STRIP,
    EPT_TRIANGLE_FAN,
    EPT_TRIANGLES,
    EPT_QUAD_STRIP,
    EPT_QUADS,
    EPT_COUNT
};

enum E_LIGHT_TYPE { ELT_POINT = 0, ELT_SPOT, ELT_DIRECTIONAL, ELT_AMBIENT, ELT_COUNT };

enum E_COMPARE_FUNC {
    ECF_NEVER = 0,
    ECF_LESS,
    ECF_EQUAL,
    ECF_LEQUAL,
    ECF_GREATER,
    ECF_NOTEQUAL,
    ECF_GEQUAL,
    ECF_ALWAYS,
    ECF_SEPARATE,
    ECF_COUNT
};

enum E_STENCIL_OP {
    ESO_KEEP = 0,
    ESO_ZERO,
    ESO_REPLACE,
    ESO_INCR,
    ESO_INCR_WRAP,
    ESO_DECR,
    ESO_DECR_WRAP,
    ESO_INVERT,
    ESO_SEPARATE,
    ESO_COUNT
};

enum E_POLYGON_MODE { EPM_FILL = 0, EPM_LINE, EPM_POINT, EPM_COUNT };

enum E_FACE_SIDE { EFS_BACK = 0, EFS_FRONT, EFS_FRONT_AND_BACK, EFS_COUNT };

enum E_FACE_WINDING { EFW_CCW = 0, EFW_CW, EFW_COUNT };

enum E_BLEND_EQUATION {
    EBE_ADD = 0,
    EBE_SUBTRACT,
    EBE_REVERSE_SUBTRACT,
    EBE_MIN,
    EBE_MAX,
    EBE_SEPARATE,
    EBE_COUNT
};

enum E_BLEND_FACTOR {
    EBF_ZERO = 0,
    EBF_ONE,
    EBF_SRC_COLOR,
    EBF_ONE_MINUS_SRC_COLOR,
    EBF_SRC_ALPHA,
    EBF_ONE_MINUS_SRC_ALPHA,
    EBF_DST_COLOR,
    EBF_ONE_MINUS_DST_COLOR,
    EBF_DST_ALPHA,
    EBF_ONE_MINUS_DST_ALPHA,
    EBF_CONSTANT_COLOR,
    EBF_ONE_MINUS_CONSTANT_COLOR,
    EBF_CONSTANT_ALPHA,
    EBF_ONE_MINUS_CONSTANT_ALPHA,
    EBF_SRC_ALPHA_SATURATE,
    EBF_SEPARATE,
    EBF_COUNT
};

enum E_BUFFER_TYPE {
    EBT_VERTEX = 0,
    EBT_INDEX,
    EBT_PIXEL_PACK,
    EBT_PIXEL_UNPACK,
    EBT_TEXTURE_REFERENCE,
    EBT_COUNT
};

// EBU_CLIENT (4, no name) marks a buffer that lives in client memory only.
enum E_BUFFER_USAGE { EBU_STATIC = 0, EBU_DYNAMIC, EBU_STREAM, EBU_SYSTEM, EBU_CLIENT, EBU_COUNT = EBU_CLIENT };

enum E_TEXTURE_TYPE { ETT_2D = 0, ETT_3D, ETT_CUBE_MAP, ETT_RECTANGLE, ETT_COUNT, ETT_UNKNOWN = 255 };

enum E_TEXTURE_LAYOUT {
    ETL_LINEAR = 0,
    ETL_LINEAR_UNIFORM_PITCH,
    ETL_TILED_32,
    ETL_SWIZZLED,
    ETL_COUNT
};

enum E_TEXTURE_CUBE_MAP_FACE {
    ETCMF_POSITIVE_X = 0,
    ETCMF_NEGATIVE_X,
    ETCMF_POSITIVE_Y,
    ETCMF_NEGATIVE_Y,
    ETCMF_POSITIVE_Z,
    ETCMF_NEGATIVE_Z,
    ETCMF_COUNT
};

enum E_TEXTURE_FILTER {
    ETF_NEAREST = 0,
    ETF_LINEAR,
    ETF_NEAREST_MIPMAP_NEAREST,
    ETF_LINEAR_MIPMAP_NEAREST,
    ETF_NEAREST_MIPMAP_LINEAR,
    ETF_LINEAR_MIPMAP_LINEAR,
    ETF_COUNT
};

enum E_TEXTURE_WRAP {
    ETW_REPEAT = 0,
    ETW_CLAMP,
    ETW_CLAMP_TO_EDGE,
    ETW_CLAMP_TO_BORDER,
    ETW_MIRROR,
    ETW_COUNT
};

// Transformation states of the driver.
enum E_TRANSFORMATION_STATE { ETS_VIEW = 0, ETS_WORLD, ETS_PROJECTION, ETS_COUNT };

// Number of OpenGL extension names; the driver's extension bit array has
// (count + 31) / 32 words.
constexpr unsigned GL_EXTENSION_COUNT = 439;

// Name lists (null-terminated; positions are values).
const char* const* getShaderParameterValueTypeNames();
const char* const* getShaderParameterSemanticNames();
const char* const* getVertexAttributeStrings();
const char* const* getVertexAttributeValueTypeStrings();
const char* const* getIndexTypeStrings();
const char* const* getPrimitiveTypeStrings();
const char* const* getLightTypeStrings();
const char* const* getCompareFuncStrings();
const char* const* getStencilOpStrings();
const char* const* getPolygonModeStrings();
const char* const* getFaceSideStrings();
const char* const* getFaceWindingStrings();
const char* const* getBlendEquationStrings();
const char* const* getBlendFactorStrings();
const char* const* getBufferTypeStrings();
const char* const* getBufferUsageStrings();
const char* const* getTextureTypeStrings();
const char* const* getTextureLayoutStrings();
const char* const* getTextureCubeMapFaceStrings();
const char* const* getTextureFilterStrings();
const char* const* getTextureWrapStrings();
const char* const* getGLExtensionStrings();

// Per value type of E_SHADER_PARAMETER_VALUE_TYPE: scalar components, and the
// bytes one element takes in a parameter value block (19 entries each).
extern const std::uint8_t ShaderParameterValueTypeComponentCounts[ESPVT_COUNT];
extern const std::uint8_t ShaderParameterValueTypeSizes[ESPVT_COUNT];

// Bytes of one component of a vertex value type (0 for an unknown type).
std::uint32_t getVertexAttributeValueTypeSize(std::uint32_t valueType);

// Bytes per index of an index type (1, 2, 4; 0 for anything else).
std::uint32_t getIndexTypeSize(std::uint32_t indexType);

// Position of `name` in a null-terminated list, compared exactly; -1 when
// absent (or when either argument is null).
int findNameIndex(const char* const* names, const char* name);

// Number of entries of a null-terminated list.
unsigned getNameCount(const char* const* names);

// Uniform-name and vertex-input-name aliases: the semantic / attribute slot
// a shader's name stands for, 255 when unknown.
std::uint8_t getShaderParameterTypeFromName(const char* name);
std::uint8_t getVertexAttributeFromName(const char* name);

} // namespace zorvex::video
