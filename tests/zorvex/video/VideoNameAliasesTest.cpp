#include <gtest/gtest.h>

#include <cstdint>

#include "zorvex/core/SSharedString.h"
#include "zorvex/core/moduleCallbacks.h"
#include "zorvex/video/EVideoEnums.h"

using namespace zorvex::video;

namespace {
struct AliasCase
{
    const char* name;
    int expected;
};
} // namespace

TEST(UniformNameAliases, ResolveNamesAsShadersWriteThem)
{
    const AliasCase cases[] = {
        {"light[2].position", 18},
        {"LightPosition0", 18},
        {"lightposition", 18},
        {"Texture1", 2},
        {"sampler0", 2},
        {"matWorldViewProjection", 40},
        {"u_ModelViewProjection", 255},
        {"Light[1].Direction", 20},
        {"u_Light[1].Direction", 255},
        {"fog_Color", 32},
        {"ClipPlane3", 33},
        {"Texture_Bias", 34},
        {"Point Size", 34},      // lowered semantic name at position 34
        {"Model Matrix", 35},
        {"Texture Bias", 57},
        {"texture", 2},          // alias and lowered name agree
        {"Time", 64},
        {"Color", 1},            // only through the lowered name
        {"Light", 17},
        {"light cone angles", 28},
        {"matrix[view]", 255},
        {"", 255},
        {"wvp", 40},
        {"WVPT", 54},
        {"systemtime", 64},
        {"camNearAndFar", 58},
    };
    for (const AliasCase& c : cases)
        EXPECT_EQ(int(getShaderParameterTypeFromName(c.name)), c.expected) << c.name;
    EXPECT_EQ(getShaderParameterTypeFromName(nullptr), 255);
}

TEST(UniformNameAliases, BracketDepthDropsUnbalancedText)
{
    // "a]b[c]d" normalises to "ac": the ']' drops 'b' until '[' restores
    // depth 0, the last ']' drops 'd'. "ac" is no key, but "fo]x[g]xcolor"
    // normalises to "fogcolor".
    EXPECT_EQ(getShaderParameterTypeFromName("a]b[c]d"), 255);
    EXPECT_EQ(getShaderParameterTypeFromName("fo]x[g]xcolor"), 255);
    EXPECT_EQ(getShaderParameterTypeFromName("fo]x[g[x]color"), 32);
    EXPECT_EQ(getShaderParameterTypeFromName("fog[[1]]color"), 32);
    // Bytes above 0x7f are never digits and never match.
    EXPECT_EQ(getShaderParameterTypeFromName("fog\xb9" "color"), 255);
}

TEST(UniformNameAliases, LoweredSemanticNamesLiveInTheStringPoolWhileTheEngineRuns)
{
    using zorvex::core::SSharedString;
    ASSERT_TRUE(zorvex::core::startModules());
    EXPECT_EQ(getShaderParameterTypeFromName("Point Size"), 34);
    SSharedString held("point size", false);
    ASSERT_FALSE(held.isNull());
    EXPECT_EQ(held.entry()->ReferenceCount, 2);
    ASSERT_TRUE(zorvex::core::stopModules());
    // The last stop lets the names go; a later start makes them anew.
    EXPECT_EQ(held.entry()->ReferenceCount, 1);
    ASSERT_TRUE(zorvex::core::startModules());
    EXPECT_EQ(getShaderParameterTypeFromName("Point Size"), 34);
    EXPECT_EQ(getShaderParameterTypeFromName("Texture Bias"), 57);
    const SSharedString::SEntry* again = SSharedString::intern("point size", false);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, held.entry());
    EXPECT_EQ(again->ReferenceCount, 1);
    EXPECT_TRUE(zorvex::core::stopModules());
}

TEST(VertexInputAliases, ResolveVertexInputs)
{
    const AliasCase cases[] = {
        {"a.Position", 0},
        {"in.color1", 19},
        {"TEXCOORD7", 8},
        {"texcoord8", 255},
        {"x.y.normal", 255},
        {"Vertex", 0},
        {"coord", 1},
        {"coord3", 4},
        {"Tangent", 20},
        {"binormal2", 26},
        {"skinIndex", 29},
        {"SkinWeight", 28},
        {"secondaryColor", 19},
        {"diffuse", 18},
        {"TexCoord0", 1},
        {"", 255},
        {"a.", 255},
    };
    for (const AliasCase& c : cases)
        EXPECT_EQ(int(getVertexAttributeFromName(c.name)), c.expected) << c.name;
    EXPECT_EQ(getVertexAttributeFromName(nullptr), 255);
}

#include "zorvex/core/SProcessBufferAllocator.h"
#include "zorvex/video/SShaderLoaderContext.h"

TEST(ShaderSource, ConcatenatesThreeTextsAndTheSuffix)
{
    using zorvex::u32;
    SShaderLoaderContext context;
    u32 length = 99;
    char* text = concatenateShaderSource(&context, "#version 110\n", 13, "#define A\n", 10,
                                         "void main(){}", 13, &length);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "#version 110\n#define A\nvoid main(){}");
    EXPECT_EQ(length, 36u);
    zorvex::core::freeProcessBuffer(text);

    // Lengths count, not terminators; the suffix follows; null texts are empty.
    context.CommonSuffix = "\n// end";
    context.CommonSuffixLength = 7;
    const bool fallback = zorvex::core::getProcessBufferHeapFallback();
    text = concatenateShaderSource(&context, "abcdef", 3, nullptr, 5, "", 0, &length);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "abc\n// end");
    EXPECT_EQ(length, 10u);
    EXPECT_EQ(zorvex::core::getProcessBufferHeapFallback(), fallback); // restored
    zorvex::core::freeProcessBuffer(text);

    text = concatenateShaderSource(nullptr, nullptr, 0, nullptr, 0, nullptr, 0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    zorvex::core::freeProcessBuffer(text);
}
