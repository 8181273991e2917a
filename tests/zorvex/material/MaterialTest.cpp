// Materials: creation, the change tests behind the dirty masks, copies,
// techniques and the setters of the animation tracks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>

#include "MaterialTestUtil.h"
#include "zorvex/core/SProcessBufferAllocator.h"
#include "zorvex/video/CMaterialRendererManager.h"

using namespace materialtest;

namespace {

// Exercises materials built on a renderer with two techniques and eight parameters of different
// value types. The fixture creates driver, textures, renderer and material; the tests write
// through a setter or make a copy, then look at the stored values, the dirty masks and the
// texture's reference count. Mask checks on setters run settle, then the setter, then marked,
// since bits left over from earlier would hide what the setter did. Technique remapping needs a
// manager and a driver of its own and is tested outside the fixture.
enum : u16 { F, CF, I, V4, C, M, TEX, F2 };

// Must stay in the order of the enumerators above, because a parameter id is the position of its
// row. mt.v4 has two elements, so index 1 is valid there, whereas mt.f refuses it.
const std::vector<ParamRow> Rows = {
    {"mt.f", ESPT_CONSTANT, ESPVT_FLOAT},    {"mt.cf", ESPT_COLOR, ESPVT_COLORF},
    {"mt.i", ESPT_CONSTANT, ESPVT_INT},      {"mt.v4", ESPT_CONSTANT, ESPVT_FLOAT4, 2},
    {"mt.c", ESPT_COLOR, ESPVT_COLOR},       {"mt.m", ESPT_CONSTANT, ESPVT_FLOAT4X4},
    {"mt.tex", ESPT_TEXTURE, ESPVT_SAMPLER2D}, {"mt.f2", ESPT_CONSTANT, ESPVT_FLOAT2}};

// gtest constructs a new fixture for each test, so changed values and renderer defaults do not
// carry over from one test to the next.
struct Materials : ::testing::Test
{
    // Both masks of technique 0 clean again.
    void settle()
    {
        // Computing the key clears the hash bit of the technique, and the commit call clears its
        // parameter bit. Both calls are needed, as neither mask follows from the other.
        material->getHashCode(0);
        material->onParametersCommitted(0);
        // A failed ASSERT leaves only this helper; the calling test carries on. Only bit 0 is
        // checked, so bits of other techniques may still be set.
        ASSERT_EQ(material->getParameterDirtyMask() & 1, 0);
        ASSERT_EQ(material->getHashDirtyMask() & 1, 0);
    }
    // A real change has to set all sixteen technique bits in both masks. After settle bit 0 is
    // clear in each, so 0xFFFF can then come only from the setter under test. A partly set mask
    // counts as not marked.
    bool marked() const { return material->getParameterDirtyMask() == 0xFFFF && material->getHashDirtyMask() == 0xFFFF; }

    // Members are initialised in the order written and destroyed in reverse: the renderer needs
    // the driver, and the material needs the renderer.
    DriverPtr driver = makeDriver();
    boost::intrusive_ptr<ITexture> flat = driver->texture("mt.flat"), cube = driver->texture("mt.cube", ETT_CUBE_MAP);
    boost::intrusive_ptr<CMaterialRenderer> renderer =
        makeRenderer(driver.get(), Rows, {{"one", {{floatShader(3, 1)}}}, {"two", {{nullptr}, {nullptr}}}}, {0});
    // Created before any test body runs, so it holds the defaults the renderer had at that moment.
    boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(renderer, "mt.material");
};

TEST_F(Materials, SettersMarkOnlyRealChanges)
{
    // NaN compares unequal to itself, so writing it marks each time, even over a stored NaN.
    const f32 nan = std::nanf("");
    // Matrices are not compared before storing: identity over identity still marks.
    core::CMatrix4<f32> identity;
    // Arrays are not compared either, so the second identical write marks again. It leaves element
    // 1 at zero, which the component cases build on: writing 0 to component 2 is no change,
    // writing 3 is one.
    const core::vector4d<f32> pair[2] = {{1, 1, 1, 1}, {0, 0, 0, 0}};
    // The cases run in order on one material, so each starts from what the earlier ones stored.
    // Reordering them can turn an equal write into a change.
    struct Case
    {
        const char* what;
        std::function<bool(CMaterial&)> set;
        bool accepted;
        // Conversion comes before the comparison: 0.9 becomes 0 and equals the stored 0. A refused
        // write, such as a cube map into a 2D sampler or id 40 among eight parameters, must leave
        // the masks alone.
        bool marks;
    } cases[] = {
        {"equal float", [](CMaterial& m) { return m.setParameter(F, 0, 0.f); }, true, false},
        {"other float", [](CMaterial& m) { return m.setParameter(F, 0, 2.f); }, true, true},
        {"NaN", [&](CMaterial& m) { return m.setParameter(F, 0, nan); }, true, true},
        {"NaN again", [&](CMaterial& m) { return m.setParameter(F, 0, nan); }, true, true},
        {"colorf within 1e-6",
         [](CMaterial& m) { return m.setParameter(CF, 0, SColorf(0.0000005f, 0.f, 0.f, 0.f)); }, true, false},
        {"colorf beyond 1e-6", [](CMaterial& m) { return m.setParameter(CF, 0, SColorf(0.1f, 0.f, 0.f, 0.f)); }, true,
         true},
        {"colorf NaN", [&](CMaterial& m) { return m.setParameter(CF, 0, SColorf(nan, 0.f, 0.f, 0.f)); }, true, true},
        {"equal int", [](CMaterial& m) { return m.setParameter(I, 0, s32(0)); }, true, false},
        {"float into int, same after truncation", [](CMaterial& m) { return m.setParameterCvt(I, 0, 0.9f); }, true,
         false},
        {"equal colour", [](CMaterial& m) { return m.setParameter(C, 0, SColor(0u)); }, true, false},
        {"array with the same values", [&](CMaterial& m) { return m.setParameterArray(V4, pair); }, true, true},
        {"array with the same values again", [&](CMaterial& m) { return m.setParameterArray(V4, pair); }, true,
         true},
        {"identity matrix over identity", [&](CMaterial& m) { return m.setParameter(M, 0, identity); }, true, true},
        {"cube into sampler2D", [&](CMaterial& m) { return m.setParameter(TEX, 0, cube); }, false, false},
        {"null texture over null", [&](CMaterial& m) { return m.setParameter(TEX, 0, boost::intrusive_ptr<ITexture>()); },
         true, false},
        {"texture", [&](CMaterial& m) { return m.setParameter(TEX, 0, flat); }, true, true},
        {"equal component", [](CMaterial& m) { return m.setParameterElement(V4, 1, 2, 0.f); }, true, false},
        {"other component", [](CMaterial& m) { return m.setParameterElement(V4, 1, 2, 3.f); }, true, true},
        {"unknown id", [](CMaterial& m) { return m.setParameter(u16(40), 0, 1.f); }, false, false},
    };
    for (const Case& c : cases) {
        settle();
        EXPECT_EQ(c.set(*material), c.accepted) << c.what;
        EXPECT_EQ(marked(), c.marks) << c.what;
    }
    // Within the tolerance the new value is still stored.
    ASSERT_TRUE(material->setParameter(CF, 0, SColorf(0.1f, 0.f, 0.f, 0.f)));
    settle();
    // The step from 0.1 is about 5e-7, under the 1e-6 limit, so the masks stay clean while the
    // value moves. Clean masks therefore do not prove that the parameter block is unchanged bit
    // for bit.
    ASSERT_TRUE(material->setParameter(CF, 0, SColorf(0.1000005f, 0.f, 0.f, 0.f)));
    EXPECT_FALSE(marked());
    SColorf cf;
    material->getParameter(CF, 0, cf);
    EXPECT_EQ(cf.r, 0.1000005f);
}

TEST_F(Materials, ConvertingColourIntoColorf)
{
    // SColor takes alpha first, so this is full blue with alpha 128, and 128 / 255 gives 0.50196.
    ASSERT_TRUE(material->setParameterCvt(CF, 0, SColor(128, 0, 0, 255)));
    SColorf cf;
    ASSERT_TRUE(material->getParameter(CF, 0, cf));
    EXPECT_EQ(cf.r, 0.f);
    EXPECT_EQ(cf.g, 0.f);
    EXPECT_FLOAT_EQ(cf.b, 1.f);
    EXPECT_NEAR(cf.a, 0.50196f, 1e-5f);
    // The fraction is cut off, not rounded: 2.9 is stored as 2.
    ASSERT_TRUE(material->setParameterCvt(I, 0, 2.9f));
    s32 i = 0;
    material->getParameter(I, 0, i);
    EXPECT_EQ(i, 2);
}

TEST_F(Materials, CreationCopiesDefaultsAndClonesAreIndependent)
{
    // These defaults reach only materials created or reset from here on; the fixture's material
    // keeps 0 and its null texture, as the last read of F from it confirms.
    EXPECT_TRUE(renderer->setParameter(F, 0, 4.f));
    EXPECT_TRUE(renderer->setParameter(TEX, 0, flat));
    // Counted once the renderer holds the texture, so each further reference belongs to a
    // material.
    const s32 base = flat->getReferenceCount();
    boost::intrusive_ptr<CMaterial> fresh = CMaterial::allocate(renderer);
    EXPECT_EQ(flat->getReferenceCount(), base + 1);
    EXPECT_EQ(fresh->getBaseTechnique(), 0);
    EXPECT_EQ(fresh->getTechniqueMapIndex(), 0);
    EXPECT_EQ(fresh->getParameterDirtyMask(), 0xFFFF);
    EXPECT_TRUE(fresh->getName().isNull());
    f32 f = 0;
    fresh->getParameter(F, 0, f);
    EXPECT_EQ(f, 4.f);

    core::CMatrix4<f32> moved;
    moved.setTranslation(core::vector3d<f32>(1, 2, 3));
    ASSERT_TRUE(material->setParameter(M, 0, moved));
    ASSERT_TRUE(material->setTechnique(1));
    boost::intrusive_ptr<CMaterial> copy = material->clone();
    EXPECT_STREQ(copy->getName().c_str(), "mt.material");
    EXPECT_EQ(copy->getBaseTechnique(), 1);
    EXPECT_STREQ(material->clone("mt.other")->getName().c_str(), "mt.other");
    core::CMatrix4<f32> other;
    other.setTranslation(core::vector3d<f32>(9, 9, 9));
    // The block holds a matrix through a handle. A clone that took over the bare handle would
    // share storage with its source, and this write would then show up in the original.
    ASSERT_TRUE(copy->setParameter(M, 0, other));
    ASSERT_TRUE(copy->setParameter(F, 0, 8.f));
    core::CMatrix4<f32> read;
    material->getParameter(M, read);
    EXPECT_EQ(read, moved);
    material->getParameter(F, 0, f);
    EXPECT_EQ(f, 0.f);

    // Reset: technique 0 and the renderer's defaults again.
    copy->resetParameters();
    EXPECT_EQ(copy->getBaseTechnique(), 0);
    copy->getParameter(F, 0, f);
    EXPECT_EQ(f, 4.f);
    copy->getParameter(M, read);
    EXPECT_TRUE(read.getDefinitelyIdentityMatrix());
    // The reset gave copy the renderer's default texture, so both fresh and copy have to go before
    // the count returns to base.
    fresh = nullptr;
    copy = nullptr;
    EXPECT_EQ(flat->getReferenceCount(), base);
}

// The two forms that build a material in the process buffer heap: one from
// a renderer, a creation record and a source block, one as a copy.
TEST_F(Materials, ProcessBufferFormsLiveInTheHeapAndGiveItBack)
{
    // The heap needs room before either form can allocate from it; it is sized back to zero at the
    // end of the test.
    ASSERT_EQ(core::resizeProcessBufferHeap(1u << 16), 0);
    // The dump returns the number of live blocks, so comparing with this value reveals a block
    // that was not given back.
    const int before = core::dumpProcessBufferHeap(nullptr, ELL_INFORMATION);
    ASSERT_TRUE(material->setParameter(F, 0, 6.f));
    ASSERT_TRUE(material->setParameter(TEX, 0, flat));
    const s32 base = flat->getReferenceCount();
    {
        // The fields differ from those of a new material, so they can only have come from the
        // record: technique 1 instead of 0, parameter mask 0x0002 instead of 0xFFFF, map index 3
        // instead of 0.
        CMaterial::SCreationRecord record;
        record.Technique = 1;
        record.ParameterDirtyMask = 0x0002;
        record.HashDirtyMask = 0x0004;
        record.TechniqueMapIndex = 3;
        // Values come from the source block and not from the renderer's defaults, so F reads 6.
        // The texture handle in that block gains a reference of its own, hence base + 1.
        boost::intrusive_ptr<CMaterial> made =
            CMaterial::allocateInProcessBuffer(renderer, "mt.made", record, material->getParameterBlock());
        ASSERT_TRUE(made);
        EXPECT_TRUE(made->isInProcessBuffer());
        EXPECT_EQ(core::dumpProcessBufferHeap(nullptr, ELL_INFORMATION), before + 1);
        EXPECT_EQ(made->getBaseTechnique(), 1);
        EXPECT_EQ(made->getParameterDirtyMask(), 0x0002);
        EXPECT_EQ(made->getHashDirtyMask(), 0x0004);
        EXPECT_EQ(made->getTechniqueMapIndex(), 3);
        EXPECT_STREQ(made->getName().c_str(), "mt.made");
        f32 f = 0;
        made->getParameter(F, 0, f);
        EXPECT_EQ(f, 6.f);
        EXPECT_EQ(flat->getReferenceCount(), base + 1);
    }
    EXPECT_EQ(flat->getReferenceCount(), base);
    EXPECT_EQ(core::dumpProcessBufferHeap(nullptr, ELL_INFORMATION), before);

    // The copy takes masks, keys and values; its name unless one is given.
    settle();
    // With bit 0 of the hash mask settled, a copied mask can be told from one that marks
    // everything.
    const u32 key = material->getHashCode(0);
    {
        boost::intrusive_ptr<CMaterial> copy = CMaterial::allocateInProcessBuffer(*material);
        ASSERT_TRUE(copy);
        EXPECT_TRUE(copy->isInProcessBuffer());
        EXPECT_EQ(core::dumpProcessBufferHeap(nullptr, ELL_INFORMATION), before + 1);
        EXPECT_STREQ(copy->getName().c_str(), "mt.material");
        EXPECT_EQ(copy->getHashDirtyMask(), material->getHashDirtyMask());
        EXPECT_EQ(copy->getHashCode(0), key);
        // The temporary dies at the end of this statement and returns its block, so the count
        // after the scope is unaffected.
        EXPECT_STREQ(CMaterial::allocateInProcessBuffer(*material, "mt.other")->getName().c_str(), "mt.other");
        ASSERT_TRUE(copy->setParameter(F, 0, 7.f));
        f32 f = 0;
        material->getParameter(F, 0, f);
        EXPECT_EQ(f, 6.f);
        EXPECT_EQ(flat->getReferenceCount(), base + 1);
    }
    EXPECT_EQ(flat->getReferenceCount(), base);
    EXPECT_EQ(core::dumpProcessBufferHeap(nullptr, ELL_INFORMATION), before);

    // The heap cuts whole words; a material still lies at its own alignment
    // whichever word the block starts on, and gives the whole block back.
    for (const std::size_t lead : {std::size_t(4), std::size_t(8), std::size_t(12)}) {
        // Shifts the next block by 4, 8 or 12 bytes, so a start address that happens to be aligned
        // cannot hide a missing adjustment.
        void* spacer = core::allocProcessBuffer(lead);
        ASSERT_TRUE(spacer);
        // Taken with the spacer in place. The copy dies before the second reading, so a difference
        // there would be alignment padding that was not returned.
        const std::size_t available = core::getProcessBufferHeapAvailable();
        {
            boost::intrusive_ptr<CMaterial> copy = CMaterial::allocateInProcessBuffer(*material);
            ASSERT_TRUE(copy);
            EXPECT_TRUE(copy->isInProcessBuffer());
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(copy.get()) % alignof(CMaterial), 0u) << lead;
            f32 f = 0;
            copy->getParameter(F, 0, f);
            EXPECT_EQ(f, 6.f) << lead;
        }
        EXPECT_EQ(core::getProcessBufferHeapAvailable(), available) << lead;
        core::freeProcessBuffer(spacer);
    }
    EXPECT_EQ(core::dumpProcessBufferHeap(nullptr, ELL_INFORMATION), before);
    EXPECT_EQ(core::resizeProcessBufferHeap(0), 0);
}

TEST_F(Materials, TechniquesAndPassCounts)
{
    EXPECT_EQ(material->getPassCount(0), 1);
    EXPECT_EQ(material->getPassCount(1), 2);
    // An unknown technique has zero passes, so a loop over its passes simply does nothing.
    EXPECT_EQ(material->getPassCount(2), 0);
    EXPECT_FALSE(material->setTechnique(2));
    EXPECT_EQ(material->getTechnique(), 0);
    EXPECT_EQ(material->getParameterID("mt.c"), C);
    EXPECT_EQ(material->getParameterID("mt.never interned"), 0xFFFF);
    // The colours are rows 1 and 4; the search begins at 2, passes over mt.cf and finds C.
    EXPECT_EQ(material->getParameterIDByKey(ESPT_COLOR, 2), C);
    EXPECT_EQ(material->getParameterDef(TEX)->ValueType, ESPVT_SAMPLER2D);
    // F2 + 1 is 8, the first id past the table.
    EXPECT_EQ(material->getParameterDef(F2 + 1), nullptr);
}

// Gives the same offset for any id, so a test can place the renderer's block within the table
// through Offset.
struct OffsetManager : CMaterialRendererManager
{
    OffsetManager() : CMaterialRendererManager(nullptr) {}
    u32 getTechniqueMapOffset(u16) const override { return Offset; }
    u32 Offset = 1;
};

// Exists to carry the given manager; this is how the material's technique lookup comes to use
// OffsetManager's offset.
struct MapDriver : CNullDriver
{
    explicit MapDriver(CMaterialRendererManager* manager)
        : CNullDriver(nullptr, core::dimension2d<s32>(8, 8), nullptr, manager, nullptr, nullptr)
    {
    }
};

TEST(MaterialTechniqueMap, RemapsOnlyToTechniquesTheRendererHas)
{
    OffsetManager manager;
    // Passing false keeps boost from adding a reference, so the pointer adopts an existing one.
    // The manager is declared first and therefore outlives the driver that was given its address.
    boost::intrusive_ptr<MapDriver> driver(new MapDriver(&manager), false);
    auto renderer = makeRenderer(driver.get(), {}, {{"a", {{nullptr}}}, {"b", {{nullptr}}}, {"c", {{nullptr}}}});
    auto material = CMaterial::allocate(renderer, nullptr, 1);
    // Offset 1: the renderer's block starts at byte 1 of each table.
    const u8 table[4] = {0, 0, 2, 7};
    // The row is picked by the material's technique map index, the byte by Offset plus base
    // technique. With offset 1, base 0 reads 0, base 1 reads 2 and base 2 reads 7.
    const u8* const row[2] = {table, nullptr};
    driver->setActiveTechniqueMap(row);
    EXPECT_EQ(material->getTechnique(), 2);
    ASSERT_TRUE(material->setTechnique(2));
    EXPECT_EQ(material->getTechnique(), 2); // 7 is no technique of the renderer
    material->setTechniqueMapIndex(1);
    EXPECT_EQ(material->getTechnique(), 2); // no table for this group
    ASSERT_TRUE(material->setTechnique(0));
    material->setTechniqueMapIndex(0);
    EXPECT_EQ(material->getTechnique(), 0);
    // With this offset the base technique must come back unchanged. Added to base 1 in 32 bits it
    // would wrap to byte 0 and give 0, so the expected 1 shows that the table was not used.
    manager.Offset = 0xFFFFFFFFu;
    ASSERT_TRUE(material->setTechnique(1));
    EXPECT_EQ(material->getTechnique(), 1);
    // The row and table go out of scope before the driver does, so the map is taken off while they
    // still exist.
    driver->setActiveTechniqueMap(nullptr);
}

TEST_F(Materials, TrackSettersAcceptTheirTypes)
{
    const f32 x = 2.9f;
    EXPECT_TRUE(material->setParameterFromFloat(I, 0, x));
    EXPECT_TRUE(material->setParameterFromFloat(F, 0, x));
    // A scalar track is not spread over a vector; the parameter type has to fit.
    EXPECT_FALSE(material->setParameterFromFloat(F2, 0, x));
    s32 i = 0;
    material->getParameter(I, 0, i);
    EXPECT_EQ(i, 2);
    const f32 v[4] = {1.f, 0.5f, 0.f, 2.f};
    EXPECT_TRUE(material->setParameterFromVector2(F2, 0, v));
    EXPECT_FALSE(material->setParameterFromVector2(F, 0, v));
    EXPECT_FALSE(material->setParameterFromVector3(F2, 0, v));
    EXPECT_TRUE(material->setParameterFromVector4(C, 0, v));
    SColor c;
    material->getParameter(C, 0, c);
    // Each component is scaled by 255 and cut to a byte, the first one in the lowest byte: 1 gives
    // FF, 0.5 gives 127 or 7F, 0 gives 00, and 2 gives 510 or 0x1FE, of which FE remains.
    EXPECT_EQ(c.color, 0xFE007FFFu);
    settle();
    // The comparison is made on the packed colour, so the same vector again marks nothing.
    EXPECT_TRUE(material->setParameterFromVector4(C, 0, v));
    EXPECT_FALSE(marked());
    EXPECT_TRUE(material->setParameterColor(CF, 0, SColor(255, 255, 0, 0)));
    SColorf cf;
    material->getParameter(CF, 0, cf);
    EXPECT_FLOAT_EQ(cf.r, 1.f);
    EXPECT_FALSE(material->setParameterColor(F, 0, c));
    core::CMatrix4<f32> identity;
    EXPECT_TRUE(material->setParameterMatrix(M, 0, identity));
    // An identity matrix is kept as a null handle, so code that reads the block directly has to
    // take null as identity.
    EXPECT_EQ(shaderparameter::loadHandle<void>(material->getParameterBlock() + material->getParameterDef(M)->Offset),
              nullptr);
    // mt.f has a single element, so index 1 is refused although the type fits.
    EXPECT_FALSE(material->setParameterFromFloat(F, 1, x));
}

} // namespace
