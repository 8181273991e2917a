/*
 * Checks the name lists that give enum values their text, the lookup from text back to value, and
 * the tables of value sizes. A list is an array of C strings ended by a null pointer, and a name's
 * position is its number. The tests therefore compare whole lists in order, or pick out single
 * positions, and use findNameIndex for the way back. Moving a name would change the number it is
 * read as.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zorvex/video/EVideoEnums.h"

using namespace zorvex::video;

namespace {

// Copies the names up to the null pointer that ends the list; without that end marker the loop
// would run past the array.
std::vector<std::string> names(const char* const* list)
{
    std::vector<std::string> out;
    for (unsigned i = 0; list[i]; ++i)
        out.emplace_back(list[i]);
    return out;
}

using Strings = std::vector<std::string>;

struct ListCase
{
    const char* label;
    // The list function itself is stored, so the table can name it and the loop calls it when the
    // case runs.
    const char* const* (*get)();
    Strings expected;
};

} // namespace

// Comparing complete vectors catches a missing, extra or moved name, not just a wrong spelling.
TEST(VideoEnumNames, ListsHoldExactlyTheirNamesInOrder)
{
    const ListCase cases[] = {
        {"value types", getShaderParameterValueTypeNames,
         {"ubyte", "int", "int2", "int3", "int4", "float", "float2", "float3", "float4", "float2x2",
          "float3x3", "float4x4", "sampler2D", "sampler3D", "samplerCUBE", "samplerRECT", "color",
          "colorf", "light"}},
        {"vertex value types", getVertexAttributeValueTypeStrings,
         {"Byte", "Unsigned Byte", "Short", "Unsigned Short", "Int", "Unsigned Int", "Float"}},
        {"index types", getIndexTypeStrings, {"u8", "u16", "u32"}},
        {"primitive types", getPrimitiveTypeStrings,
         {"Points", "Line Strip", "Line Loop", "Lines", "Triangle Strip", "Triangle Fan",
          "Triangles", "Quad Strip", "Quads"}},
        {"light types", getLightTypeStrings, {"Point", "Spot", "Directional", "Ambient"}},
        {"compare", getCompareFuncStrings,
         {"Never", "Less", "Equal", "Less or Equal", "Greater", "Not Equal", "Greater or Equal",
          "Always", "Separate"}},
        {"stencil", getStencilOpStrings,
         {"Keep", "Zero", "Replace", "Increment", "Increment Wrap", "Decrement", "Decrement Wrap",
          "Invert", "Separate"}},
        {"polygon mode", getPolygonModeStrings, {"Fill", "Line", "Point"}},
        {"face side", getFaceSideStrings, {"Back", "Front", "Front and Back"}},
        {"winding", getFaceWindingStrings, {"Counterclockwise", "Clockwise"}},
        {"blend equation", getBlendEquationStrings,
         {"Add", "Subtract", "Reverse Subtract", "Min", "Max", "Separate"}},
        {"blend factor", getBlendFactorStrings,
         {"Zero", "One", "Source Color", "1 - Source Color", "Source Alpha", "1 - Source Alpha",
          "Destination Color", "1 - Destination Color", "Destination Alpha",
          "1 - Destination Alpha", "Constant Color", "1 - Constant Color", "Constant Alpha",
          "1 - Constant Alpha", "Source Alpha Saturate", "Separate"}},
        {"buffer type", getBufferTypeStrings,
         {"Vertex", "Index", "Pixel Pack", "Pixel Unpack", "Texture Reference"}},
        {"buffer usage", getBufferUsageStrings, {"Static", "Dynamic", "Stream", "System"}},
        {"texture type", getTextureTypeStrings, {"2D", "3D", "Cube Map", "Rectangle"}},
        {"texture layout", getTextureLayoutStrings,
         {"Linear", "Linear Uniform Pitch", "Tiled 32", "Swizzled"}},
        {"cube face", getTextureCubeMapFaceStrings,
         {"Position X", "Negative X", "Position Y", "Negative Y", "Position Z", "Negative Z"}},
        {"filter", getTextureFilterStrings,
         {"Nearest", "Linear", "Nearest Mipmap Nearest", "Linear Mipmap Nearest",
          "Nearest Mipmap Linear", "Linear Mipmap Linear"}},
        {"wrap", getTextureWrapStrings,
         {"Repeat", "Clamp", "Clamp to Edge", "Clamp to Border", "Mirror"}},
    };
    for (const ListCase& c : cases)
        EXPECT_EQ(names(c.get()), c.expected) << c.label;
}

TEST(VideoEnumNames, VertexAttributesAndMasks)
{
    const Strings attributes = names(getVertexAttributeStrings());
    // Stops the test if the size is wrong, because the fixed positions below, up to 29, would then
    // be out of range.
    ASSERT_EQ(attributes.size(), 30u);
    EXPECT_EQ(attributes[0], "Position");
    EXPECT_EQ(attributes[1], "TexCoord0");
    EXPECT_EQ(attributes[16], "TexCoord15");
    EXPECT_EQ(attributes[17], "Normal");
    EXPECT_EQ(attributes[19], "Color1");
    EXPECT_EQ(attributes[23], "Tangent3");
    EXPECT_EQ(attributes[27], "Binormal3");
    EXPECT_EQ(attributes[29], "SkinIndices");
    const char* const* list = getVertexAttributeStrings();
    // A name's position is also its bit in an attribute mask. Position is bit 0, TexCoord0 bit 1
    // and Normal bit 17, so the sum is 1 + 2 + 0x20000 = 0x20003.
    const unsigned mask = (1u << findNameIndex(list, "Position")) |
                          (1u << findNameIndex(list, "TexCoord0")) |
                          (1u << findNameIndex(list, "Normal"));
    EXPECT_EQ(mask, 0x20003u);
}

// The semantic names keep their shifted order: value 34 is written as
// "Point Size" and "Texture Bias" reads back as 57, so values round-trip.
TEST(VideoEnumNames, SemanticNamesKeepTheirShiftedOrderAndRoundTrip)
{
    const char* const* list = getShaderParameterSemanticNames();
    ASSERT_EQ(getNameCount(list), 65u);
    EXPECT_STREQ(list[8], "Emsission Color");
    EXPECT_STREQ(list[ESPT_TEXTURE_BIAS], "Point Size");
    EXPECT_STREQ(list[ESPT_MODEL_VIEW_PROJECTION_MATRIX], "Model Matrix Inverse");
    EXPECT_STREQ(list[57], "Texture Bias");
    EXPECT_STREQ(list[64], "Time");
    // Goes from number to name and back. This holds even where name and constant disagree, as both
    // directions use the same list; a name that occurred twice could not return both of its
    // positions.
    for (int value : {0, 8, 34, 40, 57, 64})
        EXPECT_EQ(findNameIndex(list, list[value]), value);
}

// Case and trailing spaces count, and a miss gives -1. A null list or a null name is also answered
// with -1, so callers must check the result before using it as an index.
TEST(VideoEnumNames, LookupIsExact)
{
    EXPECT_EQ(findNameIndex(getCompareFuncStrings(), "Less or Equal"), 3);
    EXPECT_EQ(findNameIndex(getCompareFuncStrings(), "less or equal"), -1);
    EXPECT_EQ(findNameIndex(getCompareFuncStrings(), "Less or Equal "), -1);
    // The same word has a different number in each kind of list, 15, 5 or 8, so a name can only be
    // read back with the list it was written from.
    EXPECT_EQ(findNameIndex(getBlendFactorStrings(), "Separate"), 15);
    EXPECT_EQ(findNameIndex(getBlendEquationStrings(), "Separate"), 5);
    EXPECT_EQ(findNameIndex(getCompareFuncStrings(), "Separate"), 8);
    EXPECT_EQ(findNameIndex(getStencilOpStrings(), "Separate"), 8);
    EXPECT_EQ(findNameIndex(getCompareFuncStrings(), nullptr), -1);
    EXPECT_EQ(findNameIndex(nullptr, "Less"), -1);
}

TEST(VideoEnumNames, ExtensionList)
{
    const char* const* list = getGLExtensionStrings();
    // Stops here on a wrong count, since the positions read below go up to 439, the closing null
    // pointer.
    ASSERT_EQ(getNameCount(list), 439u);
    EXPECT_EQ(list[439], nullptr);
    EXPECT_STREQ(list[0], "GL_ARB_multitexture");
    EXPECT_STREQ(list[26], "GL_ARB_texture_non_power_of_two");
    EXPECT_STREQ(list[208], "GL_EXT_texture_compression_s3tc");
    EXPECT_STREQ(list[290], "GL_EXT_framebuffer_object");
    EXPECT_STREQ(list[414], "GL_IMG_texture_compression_pvrtc");
    EXPECT_STREQ(list[438], "GL_IMG_texture_format_BGRA8888");
    // Positions number bits: every name is distinct and fits the 14-word array.
    for (unsigned i = 0; list[i]; ++i)
        EXPECT_EQ(findNameIndex(list, list[i]), int(i)) << list[i];
    // One bit per name, rounded up to whole 32-bit words: (439 + 31) / 32 = 14. Fourteen words
    // hold 448 bits, so a 449th name would need a larger array.
    EXPECT_LE((GL_EXTENSION_COUNT + 31) / 32, 14u);
}

TEST(VideoEnumNames, ValueTypeTablesAndSizes)
{
    EXPECT_EQ(ShaderParameterValueTypeComponentCounts[ESPVT_FLOAT4X4], 16);
    // Matrix elements are cell handles, pointer-sized in memory.
    EXPECT_EQ(ShaderParameterValueTypeSizes[ESPVT_FLOAT4X4], sizeof(void*));
    // Other types take the plain size of their components: 9 floats of 4 bytes make 36. COLOR and
    // COLORF both have four channels, but at one byte each the first takes 4 bytes and the second,
    // with floats, 16.
    EXPECT_EQ(ShaderParameterValueTypeSizes[ESPVT_FLOAT3X3], 36);
    EXPECT_EQ(ShaderParameterValueTypeSizes[ESPVT_COLOR], 4);
    EXPECT_EQ(ShaderParameterValueTypeComponentCounts[ESPVT_COLOR], 4);
    EXPECT_EQ(ShaderParameterValueTypeSizes[ESPVT_COLORF], 16);
    EXPECT_EQ(ShaderParameterValueTypeSizes[ESPVT_UBYTE], 1);
    EXPECT_EQ(getVertexAttributeValueTypeSize(EVAVT_UBYTE), 1u);
    EXPECT_EQ(getVertexAttributeValueTypeSize(EVAVT_USHORT), 2u);
    EXPECT_EQ(getVertexAttributeValueTypeSize(EVAVT_FLOAT), 4u);
    // An unknown value type has size 0, as does the missing index type below, so a caller must not
    // divide by the result unchecked.
    EXPECT_EQ(getVertexAttributeValueTypeSize(255), 0u);
    EXPECT_EQ(getIndexTypeSize(EIT_8BIT), 1u);
    EXPECT_EQ(getIndexTypeSize(EIT_16BIT), 2u);
    EXPECT_EQ(getIndexTypeSize(EIT_32BIT), 4u);
    EXPECT_EQ(getIndexTypeSize(EIT_NONE), 0u);
}
