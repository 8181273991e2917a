// The global material parameters: refusals, the growing block, ids, use
// counts and removal.
#include <gtest/gtest.h>

#include <string>

#include "MaterialTestUtil.h"
#include "zorvex/video/CGlobalMaterialParameterManager.h"

using namespace materialtest;

namespace {

// Exercises the manager of global material parameters, which hands out ids and keeps the values in
// one growing byte block. Tests add parameters, set and read values by id, and then look at
// offsets, capacity, use counts and logged messages. The fixture gives each test its own manager
// and a recording logger, declared first so that it outlives the manager.
struct GlobalParameters : ::testing::Test
{
    // This body runs before the members are destroyed, so values still held, such as light
    // references, are released while manager and logger both exist.
    ~GlobalParameters() override { manager.releaseAllParameterValues(); }
    testsupport::RecordingLogger logger;
    CGlobalMaterialParameterManager manager;
};

TEST_F(GlobalParameters, AddParameterRefusesInOrderWithItsMessages)
{
    // The first id is 0, which is why a refusal is reported as 0xFFFF and not as 0.
    const u16 fog = manager.addParameter("FogColor0", ESPT_FOG_COLOR, ESPVT_COLOR, 1, 255);
    ASSERT_EQ(fog, 0);
    // Rows with several bad arguments fix the order of the checks: name, known name, type, value
    // type, zero size, size too large. A known name returns its existing id. In the last row
    // 0x10000000 elements of 16 bytes make 2^32, which would wrap to 0 in 32 bits.
    struct Case
    {
        const char* name;
        u16 type;
        u8 valueType;
        u32 size;
        u16 id;
        const char* message;
        int level;
    } cases[] = {
        {nullptr, 0, ESPVT_FLOAT, 1, 0xFFFF, "addParameter: invalid parameter name", 3},
        {"", 0, ESPVT_FLOAT, 1, 0xFFFF, "addParameter: invalid parameter name", 3},
        // A known name wins over every other check, its definition untouched.
        {"FogColor0", 255, 255, 0, fog, "Global parameter exists already: FogColor0", 2},
        {"x", 255, 255, 0, 0xFFFF, "x: unknown parameter type", 3},
        {"x", 65, ESPVT_FLOAT, 1, 0xFFFF, "x: unknown parameter type", 3},
        {"x", 0, 255, 0, 0xFFFF, "x: unknown parameter value type", 3},
        {"x", 0, 19, 1, 0xFFFF, "x: unknown parameter value type", 3},
        {"x", 0, ESPVT_FLOAT, 0, 0xFFFF, "x: null array size", 3},
        // Sizes from a file whose bytes would pass the 32-bit block.
        {"x", 0, ESPVT_FLOAT4X4, 0xFFFFFFFFu, 0xFFFF, "x: array size too large", 3},
        {"x", 0, ESPVT_FLOAT4, 0x10000000u, 0xFFFF, "x: array size too large", 3},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so that exactly one message can be expected from each call.
        logger.entries.clear();
        EXPECT_EQ(manager.addParameter(c.name, c.type, c.valueType, c.size, 255), c.id) << c.message;
        ASSERT_EQ(logger.entries.size(), 1u) << c.message;
        EXPECT_EQ(logger.entries[0].text, c.message);
        EXPECT_EQ(logger.entries[0].level, c.level);
    }
    EXPECT_EQ(manager.getParameterCount(), 1);
    EXPECT_EQ(manager.getParameterDef(fog)->ValueType, ESPVT_COLOR);
    // Only the 4 bytes of the colour are in use; the refused calls took no space.
    EXPECT_EQ(manager.getUsedSize(), 4u);
}

TEST_F(GlobalParameters, BlockGrowsByDoublingAndNewValuesReadAsZero)
{
    EXPECT_EQ(manager.addParameter("a", 0, ESPVT_FLOAT, 1, 255), 0);
    EXPECT_EQ(manager.getCapacity(), 4u);
    // Sixteen more bytes make 20, and doubling from 4 goes over 8 and 16 to 32. The next 8 bytes
    // make 28 and fit, so the capacity stays and the block is not tight.
    EXPECT_EQ(manager.addParameter("b", 0, ESPVT_COLORF, 1, 255), 1);
    EXPECT_EQ(manager.getCapacity(), 32u);
    EXPECT_EQ(manager.addParameter("c", 0, ESPVT_FLOAT2, 1, 255), 2);
    EXPECT_EQ(manager.getCapacity(), 32u);
    EXPECT_EQ(manager.getUsedSize(), 28u);
    EXPECT_FALSE(manager.isTight());
    EXPECT_EQ(manager.getParameterDef(2)->Offset, 20u);

    const u16 m = manager.addParameter("m", 0, ESPVT_FLOAT4X4, 1, 255);
    const u16 t = manager.addParameter("t", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1, 255);
    const u16 l = manager.addParameter("l", ESPT_LIGHT, ESPVT_LIGHT, 1, 255);
    // The float, matrix and light start with something other than the expected result, so a getter
    // that returned true without writing would be noticed.
    f32 f = 1.f;
    core::CMatrix4<f32> matrix;
    matrix[0] = 3.f;
    boost::intrusive_ptr<ITexture> texture;
    boost::intrusive_ptr<CLight> light = CLight::allocate();
    EXPECT_TRUE(manager.getParameter(0, 0, f));
    EXPECT_EQ(f, 0.f);
    EXPECT_TRUE(manager.getParameter(m, matrix));
    EXPECT_EQ(matrix, shaderparameter::identityMatrix());
    EXPECT_TRUE(manager.getParameter(t, 0, texture));
    EXPECT_EQ(texture, nullptr);
    EXPECT_TRUE(manager.getParameter(l, 0, light));
    EXPECT_EQ(light, nullptr);
}

TEST_F(GlobalParameters, LightArrayElementsStayInTheirBytes)
{
    const u16 lights = manager.addParameter("lights", ESPT_LIGHT, ESPVT_LIGHT, 4, 0);
    const u16 after = manager.addParameter("after", 0, ESPVT_INT, 1, 255);
    // Each light element takes one pointer, so the integer starts right behind the fourth. Its
    // value of -1 has all bits set and would show a stray write from the array.
    EXPECT_EQ(manager.getParameterDef(after)->Offset, 4 * sizeof(void*));
    ASSERT_TRUE(manager.setParameter(after, 0, s32(-1)));
    boost::intrusive_ptr<CLight> values[4];
    for (auto& v : values)
        v = CLight::allocate();
    for (u32 i = 0; i < 4; ++i)
        ASSERT_TRUE(manager.setParameter(lights, i, values[i]));
    // Index 4 is one past the last element and is refused.
    EXPECT_FALSE(manager.setParameter(lights, 4, values[0]));
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(manager.getParameterLight(lights, i), values[i]);
    s32 i = 0;
    EXPECT_TRUE(manager.getParameter(after, 0, i));
    EXPECT_EQ(i, -1);
    // One reference is held by the local array and one by the manager; releasing the value gives
    // back only the manager's.
    EXPECT_EQ(values[2]->getReferenceCount(), 2);
    manager.releaseParameterValue(lights);
    EXPECT_EQ(values[2]->getReferenceCount(), 1);
}

TEST_F(GlobalParameters, RemovedIdsAreReusedAndGrabbedParametersStay)
{
    EXPECT_EQ(manager.addParameter("p0", 0, ESPVT_FLOAT, 1, 255), 0);
    EXPECT_EQ(manager.addParameter("p1", 0, ESPVT_FLOAT, 1, 255), 1);
    EXPECT_EQ(manager.addParameter("p2", 0, ESPVT_FLOAT, 1, 255), 2);
    // A new parameter starts with a use count of 1. Removal is refused as long as the count is
    // higher, here 2, and works after the matching drop.
    manager.grabParameter(1);
    EXPECT_EQ(manager.getUseCount(1), 2u);
    EXPECT_FALSE(manager.removeParameter(1));
    EXPECT_EQ(manager.getParameterCount(), 3);
    manager.dropParameter(1);
    EXPECT_TRUE(manager.removeParameter(1));
    EXPECT_FALSE(manager.removeParameter(1));
    EXPECT_EQ(manager.getParameterDef(1), nullptr);
    EXPECT_EQ(manager.getParameterID("p1"), 0xFFFF);
    // The freed id becomes the next one handed out, so p3 takes id 1, although its value goes to
    // offset 12, after the floats at 0, 4 and 8.
    EXPECT_EQ(manager.getNextFreeId(), 1);
    EXPECT_EQ(manager.addParameter("p3", 0, ESPVT_FLOAT, 1, 255), 1);
    // Holes are never reused: the new bytes follow those of id 2.
    EXPECT_EQ(manager.getParameterDef(1)->Offset, 12u);
    manager.grabParameter(2);
    // The two removed are p0 and p3; p2 is still grabbed and keeps its id.
    EXPECT_EQ(manager.removeAllParameters(), 2);
    EXPECT_EQ(manager.getParameterCount(), 1);
    EXPECT_EQ(manager.getParameterID("p2"), 2);
}

TEST_F(GlobalParameters, IdsARendererCannotBindAreRefused)
{
    char name[16];
    // Valid ids run from 0 to 0x7FFF, so their top bit is clear. One-byte values keep the block at
    // 32768 used bytes for the whole run.
    for (u32 i = 0; i < 0x8000; ++i) {
        std::snprintf(name, sizeof(name), "g%u", i);
        ASSERT_EQ(manager.addParameter(name, 0, ESPVT_UBYTE, 1, 255), i);
    }
    EXPECT_EQ(manager.addParameter("one too many", 0, ESPVT_UBYTE, 1, 255), 0xFFFF);
    EXPECT_EQ(manager.getParameterCount(), 0x8000);
}

} // namespace
