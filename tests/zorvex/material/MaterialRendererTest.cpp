// Material renderers: the binding runs, global parameter uses, lookups,
// render states, light collection and defaults.
#include <gtest/gtest.h>

#include "MaterialTestUtil.h"
#include "zorvex/video/CGlobalMaterialParameterManager.h"

using namespace materialtest;
using testsupport::CTableShader;

namespace {

// Checks how a material renderer turns shader parameters and an index list into pass bindings, and
// how it holds and gives back what it refers to. Each test builds its own renderer through
// makeRenderer and reads the outcome from getPass, the lookups or the reference counts. The four
// rows here serve the first three tests. A row's position is its parameter index, so moving a row
// changes the numbers expected below.
const std::vector<ParamRow> FourParams = {{"mr.a", ESPT_CONSTANT, ESPVT_FLOAT},
                                          {"mr.tex", ESPT_TEXTURE, ESPVT_SAMPLER2D},
                                          {"mr.light", ESPT_LIGHT, ESPVT_LIGHT},
                                          {"mr.b", ESPT_CONSTANT, ESPVT_FLOAT4}};

TEST(MaterialRenderer, BindingsArePartitionedAndGlobalsHeldOnce)
{
    DriverPtr driver = makeDriver();
    CGlobalMaterialParameterManager* globals = driver->getGlobalMaterialParameterManager();
    const u16 global = globals->addParameter("mr.global", ESPT_CONSTANT, ESPVT_FLOAT, 1, 255);
    const u32 uses = globals->getUseCount(global);
    // Stage 0: two bindable uniforms; stage 1: one driver-filled, then two.
    boost::intrusive_ptr<IShader> shader(new CTableShader(
        3, {{"s0", 0, ESPVT_FLOAT}, {"s1", 0, ESPVT_FLOAT}},
        {{"world", ESPT_MODEL_MATRIX, ESPVT_FLOAT4X4}, {"t0", ESPT_TEXTURE, ESPVT_SAMPLER2D}, {"s2", 0, ESPVT_FLOAT4}}, 0, 1));
    const s32 shaderCount = shader->getReferenceCount();
    {
        // Entries are spent on the bindable uniforms in stage order, and the driver-filled world
        // takes none: s0 gets 3, s1 the global, t0 gets 1 and s2 gets 0. Bit 0x8000 marks an entry
        // as a global id.
        auto renderer = makeRenderer(driver.get(), FourParams, {{"main", {{shader}}}},
                                     {3, u16(0x8000 | global), 1, 0});
        ASSERT_TRUE(renderer);
        EXPECT_EQ(globals->getUseCount(global), uses + 1);
        EXPECT_EQ(shader->getReferenceCount(), shaderCount + 1);
        const CMaterialRenderer::SRenderPass& pass = renderer->getPass(0, 0);
        ASSERT_EQ(pass.BindingCount, 4);
        EXPECT_EQ(pass.OrdinaryCount, 2);
        EXPECT_EQ(pass.SpecialCount, 1);
        // The runs are ordinary, special, then global, which is why s2 stands before t0. In
        // ShaderParameter the high bit means stage 1 and the low bits index that stage's whole
        // table, world included, so s2 is 0x8002. The global's Parameter has lost its 0x8000 mark,
        // while ParameterIndices keeps it.
        const std::vector<std::pair<u16, u16>> expected = {
            {0x0000, 3}, {0x8002, 0}, {0x8001, 1}, {0x0001, global}};
        for (u32 k = 0; k < 4; ++k) {
            EXPECT_EQ(pass.Bindings[k].ShaderParameter, expected[k].first) << k;
            EXPECT_EQ(pass.Bindings[k].Parameter, expected[k].second) << k;
        }
        EXPECT_EQ(pass.ParameterIndices[1], u16(0x8000 | global));
        EXPECT_EQ(pass.RenderStateChanged, 1);
        EXPECT_STREQ(renderer->getName(), "renderer");
        EXPECT_EQ(renderer->getID(), 7);
        // Packed without gaps: 4 bytes for mr.a, one pointer each for texture and light, 16 bytes
        // for mr.b; 36 in all with 8-byte pointers.
        EXPECT_EQ(renderer->getValueBlockSize(), 4u + 2 * sizeof(void*) + 16u);
    }
    EXPECT_EQ(globals->getUseCount(global), uses);
    EXPECT_EQ(shader->getReferenceCount(), shaderCount);
}

TEST(MaterialRenderer, UnboundEntryJoinsTheOrdinaryRunAndIsNoLight)
{
    boost::intrusive_ptr<IShader> shader(new CTableShader(
        4, {{"l0", ESPT_LIGHT, ESPVT_LIGHT}, {"x", 0, ESPVT_FLOAT}}, {{"l1", ESPT_LIGHT, ESPVT_LIGHT}}));
    // 0x7FFF stands for no parameter. Both lights get parameter 2, and x stays unbound but still
    // takes a place in the pass.
    auto renderer = makeRenderer(nullptr, FourParams, {{"main", {{shader}}}}, {2, 0x7FFF, 2});
    const CMaterialRenderer::SRenderPass& pass = renderer->getPass(0, 0);
    EXPECT_EQ(pass.OrdinaryCount, 1);
    EXPECT_EQ(pass.SpecialCount, 2);
    EXPECT_EQ(pass.Bindings[0].Parameter, 0x7FFF);
    // One light bound from both stages counts once.
    EXPECT_EQ(renderer->collectPassParameterIDs(0, 0), 1);

    // A list shorter than the shader's parameters leaves the rest unbound.
    auto shortList = makeRenderer(nullptr, FourParams, {{"main", {{shader}}}}, {2});
    // Only l0 is bound now. The shader declares l1 as a light too, yet the special count drops to
    // 1, so an unbound entry is sorted without regard to its shader type.
    const CMaterialRenderer::SRenderPass& cut = shortList->getPass(0, 0);
    EXPECT_EQ(cut.BindingCount, 3);
    EXPECT_EQ(cut.ParameterIndices[1], 0x7FFF);
    EXPECT_EQ(cut.ParameterIndices[2], 0x7FFF);
    EXPECT_EQ(cut.SpecialCount, 1);
}

TEST(MaterialRenderer, LookupsNeverInternNames)
{
    auto renderer = makeRenderer(nullptr, FourParams, {{"mr.low", {{nullptr}}}, {"mr.high", {{nullptr}, {nullptr}}}});
    // Read after the renderer is built, because its own names are interned by then.
    const std::size_t pool = core::SSharedString::getPoolSize();
    EXPECT_EQ(renderer->getTechniqueID("mr.never interned technique"), 255);
    EXPECT_EQ(renderer->getParameterIDByName("mr.never interned parameter"), 0xFFFF);
    EXPECT_EQ(core::SSharedString::getPoolSize(), pool);
    EXPECT_EQ(renderer->getTechniqueID("mr.high"), 1);
    EXPECT_EQ(renderer->getTechniqueID("mr.b"), 255); // interned, but no technique
    EXPECT_EQ(renderer->getParameterIDByName("mr.b"), 3);
    EXPECT_EQ(renderer->getParameterIDByName("mr.b", 4), 0xFFFF);
    EXPECT_EQ(renderer->getParameterID(ESPT_TEXTURE), 1);
    // The constants sit at 0 and 3; passing 1 skips mr.a and gives 3, passing 4 finds nothing.
    EXPECT_EQ(renderer->getParameterID(ESPT_CONSTANT, 1), 3);
    EXPECT_EQ(renderer->getParameterID(ESPT_CONSTANT, 4), 0xFFFF);
    // Passes are numbered across techniques: mr.low owns pass 0, mr.high passes 1 and 2.
    EXPECT_EQ(renderer->getTotalPassCount(), 3u);
    EXPECT_EQ(renderer->getFirstPassIndex(1), 1u);
    EXPECT_EQ(renderer->collectPassParameterIDs(1, 1), 0); // no bindings

    auto empty = makeRenderer(nullptr, {}, {});
    EXPECT_EQ(empty->getValueBlockSize(), 0u);
    EXPECT_EQ(empty->getParameterID(ESPT_CONSTANT), 0xFFFF);
    EXPECT_EQ(empty->getParameterIDByName("mr.a"), 0xFFFF);
}

TEST(MaterialRenderer, RenderStateChangeMarksThePass)
{
    auto renderer = makeRenderer(nullptr, {}, {{"t", {{nullptr}}}});
    CMaterialRenderer::SRenderPass& pass = renderer->getPass(0, 0);
    // A new pass starts out flagged, so the flag is cleared by hand; otherwise the equal state
    // could not be seen to leave it alone.
    pass.RenderStateChanged = 0;
    detail::renderpass::SRenderState state = pass.RenderState;
    renderer->setRenderState(0, 0, state);
    EXPECT_EQ(pass.RenderStateChanged, 0);
    state.setBit(20, true);
    renderer->setRenderState(0, 0, state);
    EXPECT_EQ(pass.RenderStateChanged, 1);
    EXPECT_TRUE(pass.RenderState.bit(20));
}

TEST(MaterialRenderer, ClearedDefaultsAndReleaseOfValues)
{
    DriverPtr driver = makeDriver();
    boost::intrusive_ptr<ITexture> texture = driver->texture("mr.t");
    const s32 base = texture->getReferenceCount();
    auto renderer = makeRenderer(nullptr, {{"cf", ESPT_COLOR, ESPVT_COLORF}, {"t", ESPT_TEXTURE, ESPVT_SAMPLER2D}}, {});
    // Both values differ from what clearing must leave behind, white and null.
    ASSERT_TRUE(renderer->setParameter(1, 0, texture));
    ASSERT_TRUE(renderer->setParameter(0, 0, SColorf(0.f, 0.f, 0.f, 0.f)));
    renderer->clearParameterDefaults();
    SColorf c;
    // Starts non-null so that the null read below proves an overwrite, which also drops this extra
    // reference before the next count.
    boost::intrusive_ptr<ITexture> t = texture;
    EXPECT_TRUE(renderer->getParameter(0, 0, c));
    EXPECT_EQ(c, SColorf(1.f, 1.f, 1.f, 1.f));
    EXPECT_TRUE(renderer->getParameter(1, 0, t));
    EXPECT_EQ(t, nullptr);
    ASSERT_TRUE(renderer->setParameter(1, 0, texture));
    // Had clearing kept the old reference, this would be base + 2.
    EXPECT_EQ(texture->getReferenceCount(), base + 1);
    renderer = nullptr;
    EXPECT_EQ(texture->getReferenceCount(), base);
}

} // namespace
