// Material sort keys, the ordering of materials and the two render-data
// comparisons; the driver's commit rule over the dirty masks.
#include <gtest/gtest.h>

#include <cstring>

#include "MaterialTestUtil.h"
#include "support/video/CRecordingVideoDriver.h"

using namespace materialtest;
using testsupport::CTableShader;

namespace {

enum : u16 { F, TEX, BONES, WEIGHTS, M, UNBOUND, MARRAY };

const std::vector<ParamRow> Rows = {{"sk.f", ESPT_CONSTANT, ESPVT_FLOAT},
                                    {"sk.tex", ESPT_TEXTURE, ESPVT_SAMPLER2D},
                                    {"sk.bones", ESPT_BONE_MATRICES, ESPVT_FLOAT4X4, 2},
                                    {"sk.weights", ESPT_WEIGHT_MASK, ESPVT_FLOAT4},
                                    {"sk.m", ESPT_CONSTANT, ESPVT_FLOAT4X4},
                                    {"sk.unbound", ESPT_CONSTANT, ESPVT_FLOAT},
                                    {"sk.marray", ESPT_CONSTANT, ESPVT_FLOAT4X4, 3}};

boost::intrusive_ptr<IShader> shaderOf(u16 id, u32 uniforms)
{
    return floatShader(id, uniforms);
}

u32 hashOf(const u8* bytes, std::size_t n)
{
    u32 h = 0;
    for (std::size_t i = 0; i < n; ++i)
        h = h * 13u + bytes[i];
    return h;
}

struct SortKeys : ::testing::Test
{
    boost::intrusive_ptr<CMaterialRenderer> renderer(u16 shaderId, u8 stateByte = 0x1)
    {
        PassSpec pass{shaderOf(shaderId, 6)};
        pass.State.Flags = (pass.State.Flags & ~0xFFu) | stateByte;
        PassSpec second{shaderOf(shaderId, 6)};
        return makeRenderer(driver.get(), Rows, {{"single", {pass}}, {"double", {pass, second}}},
                            {F, TEX, BONES, WEIGHTS, M, MARRAY, F, TEX, BONES, WEIGHTS, M, MARRAY, F, TEX, BONES,
                             WEIGHTS, M, MARRAY});
    }
    DriverPtr driver = makeDriver();
    boost::intrusive_ptr<ITexture> t1 = driver->texture("sk.t1"), t2 = driver->texture("sk.t2");
};

TEST_F(SortKeys, KeyFieldsFollowTheBoundValues)
{
    auto r = renderer(0x1234, 0x5A);
    auto a = CMaterial::allocate(r), b = CMaterial::allocate(r);
    const u32 key = a->getHashCode(0);
    EXPECT_EQ(key, b->getHashCode(0));
    EXPECT_EQ(key >> 24, u32(0x34 ^ 0x12));
    EXPECT_EQ((key >> 8) & 0xF, 0xAu);
    EXPECT_EQ(a->getHashDirtyMask() & 1, 0);

    // Bits 0-7: the bytes of the float, then the identity images, exactly.
    ASSERT_TRUE(a->setParameter(F, 0, 1.5f));
    std::vector<u8> bytes(4);
    const f32 f = 1.5f;
    std::memcpy(bytes.data(), &f, 4);
    for (u32 m = 0; m < 4; ++m) { // sk.m and the three of sk.marray
        u8 image[68];
        shaderparameter::matrixImage(nullptr, image);
        bytes.insert(bytes.end(), image, image + 68);
    }
    const u32 changed = a->getHashCode(0);
    EXPECT_EQ(changed & 0xFF, hashOf(bytes.data(), bytes.size()) & 0xFF);
    EXPECT_EQ(changed & ~0xFFu, key & ~0xFFu);

    // Textures only touch bits 12-23; bones, weights and unbound values nothing.
    ASSERT_TRUE(a->setParameter(TEX, 0, t1));
    EXPECT_EQ(a->getHashCode(0) & ~0x00FFF000u, changed & ~0x00FFF000u);
    const u32 withTexture = a->getHashCode(0);
    core::CMatrix4<f32> moved;
    moved.setTranslation(core::vector3d<f32>(4, 5, 6));
    ASSERT_TRUE(a->setParameter(BONES, 1, moved));
    ASSERT_TRUE(a->setParameter(WEIGHTS, 0, core::vector4d<f32>(1, 2, 3, 4)));
    ASSERT_TRUE(a->setParameter(UNBOUND, 0, 9.f));
    EXPECT_EQ(a->getHashDirtyMask() & 1, 1);
    EXPECT_EQ(a->getHashCode(0), withTexture);
}

TEST_F(SortKeys, MultiPassTechniquesGiveUpHashing)
{
    auto r = renderer(3);
    auto a = CMaterial::allocate(r), b = CMaterial::allocate(r);
    ASSERT_TRUE(a->setTechnique(1));
    ASSERT_TRUE(b->setTechnique(1));
    EXPECT_EQ(a->getHashCode(1), 0xFFFFFFFFu);
    EXPECT_EQ(b->getHashCode(), 0xFFFFFFFFu);
    // Equal keys and pass counts: the render data decides.
    ASSERT_TRUE(b->setParameter(F, 0, 1.f));
    EXPECT_TRUE(CMaterial::sortsBefore(*a, *b));
    EXPECT_FALSE(CMaterial::sortsBefore(*b, *a));
    EXPECT_TRUE(*a < *b);
}

TEST_F(SortKeys, ComparisonsOfRenderData)
{
    auto r3 = renderer(3), r5 = renderer(5);
    auto a = CMaterial::allocate(r3), b = CMaterial::allocate(r5);
    ASSERT_TRUE(a->setParameter(F, 0, 100.f));
    ASSERT_TRUE(a->setParameter(TEX, 0, t2));
    EXPECT_TRUE(CMaterial::compareRenderData(*a, 0, 1, *b, 0));
    EXPECT_FALSE(CMaterial::compareRenderData(*b, 0, 1, *a, 0));
    EXPECT_TRUE(CMaterial::sortsBefore(*a, *b));

    auto c = CMaterial::allocate(r3), d = CMaterial::allocate(r3);
    for (u8 passes : {0, 1, 2}) {
        EXPECT_FALSE(CMaterial::compareRenderData(*c, 1, passes, *d, 1)) << int(passes);
        EXPECT_FALSE(CMaterial::compareRenderData(*d, 1, passes, *c, 1)) << int(passes);
        EXPECT_TRUE(CMaterial::hasSameParameters(*c, 1, passes, *d, 1));
    }
    EXPECT_TRUE(CMaterial::isBatchCompatible(*c, *d));

    // A texture difference outranks any other value difference.
    ASSERT_TRUE(c->setParameter(F, 0, -1.f));
    ASSERT_TRUE(c->setParameter(TEX, 0, t1 < t2 ? t2 : t1));
    ASSERT_TRUE(d->setParameter(TEX, 0, t1 < t2 ? t1 : t2));
    EXPECT_TRUE(CMaterial::compareRenderData(*d, 0, 1, *c, 0));
    EXPECT_FALSE(CMaterial::hasSameParameters(*c, 0, 1, *d, 0));
    EXPECT_FALSE(CMaterial::isBatchCompatible(*c, *d));
}

// Two renderers of one shader binding values of different sizes at the same
// place: the bytes of the first material's value decide, as far as the other
// value reaches.
TEST_F(SortKeys, ValuesAreComparedOverTheFirstMaterialsBytes)
{
    const auto shader = shaderOf(3, 1);
    auto narrow = makeRenderer(driver.get(), {{"sk.one", ESPT_CONSTANT, ESPVT_FLOAT}}, {{"t", {PassSpec{shader}}}}, {0});
    auto wide = makeRenderer(driver.get(), {{"sk.four", ESPT_CONSTANT, ESPVT_FLOAT4}}, {{"t", {PassSpec{shader}}}}, {0});
    auto a = CMaterial::allocate(narrow), b = CMaterial::allocate(wide);
    ASSERT_TRUE(a->setParameter(0, 0, 1.f));
    ASSERT_TRUE(b->setParameter(0, 0, core::vector4d<f32>(1.f, 9.f, 9.f, 9.f)));
    EXPECT_FALSE(CMaterial::compareRenderData(*a, 0, 1, *b, 0));
    EXPECT_FALSE(CMaterial::compareRenderData(*b, 0, 1, *a, 0));
    ASSERT_TRUE(a->setParameter(0, 0, 0.5f)); // 0.5 is the lower value byte by byte
    EXPECT_TRUE(CMaterial::compareRenderData(*a, 0, 1, *b, 0));
    EXPECT_FALSE(CMaterial::compareRenderData(*b, 0, 1, *a, 0));
}

TEST_F(SortKeys, TexturesThenTheRenderStateByteThenOtherValues)
{
    // One shader, two renderers that differ in the state byte only.
    auto low = renderer(3, 0x11), high = renderer(3, 0x21);
    const boost::intrusive_ptr<ITexture> first = t1 < t2 ? t1 : t2, second = t1 < t2 ? t2 : t1;
    // Same texture: the state byte decides, whichever way the values differ.
    for (f32 value : {1.f, -1.f}) {
        auto a = CMaterial::allocate(low), b = CMaterial::allocate(high);
        ASSERT_TRUE(a->setParameter(F, 0, value));
        ASSERT_TRUE(b->setParameter(F, 0, -value));
        EXPECT_TRUE(CMaterial::compareRenderData(*a, 0, 1, *b, 0)) << value;
        EXPECT_FALSE(CMaterial::compareRenderData(*b, 0, 1, *a, 0)) << value;
    }
    // Different textures: the texture decides over the state byte.
    auto a = CMaterial::allocate(high), b = CMaterial::allocate(low);
    ASSERT_TRUE(a->setParameter(TEX, 0, first));
    ASSERT_TRUE(b->setParameter(TEX, 0, second));
    EXPECT_TRUE(CMaterial::compareRenderData(*a, 0, 1, *b, 0));
    EXPECT_FALSE(CMaterial::compareRenderData(*b, 0, 1, *a, 0));
}

TEST_F(SortKeys, IdentityMatricesWithAndWithoutCells)
{
    auto r = renderer(3);
    auto none = CMaterial::allocate(r), flagged = CMaterial::allocate(r), unflagged = CMaterial::allocate(r);
    // A cell holding the identity with its flag set, placed in the block.
    u8* slot = flagged->getParameterBlock() + r->getParameterDef(M)->Offset;
    shaderparameter::storeHandle(slot, shaderparameter::allocateMatrixCell(shaderparameter::identityMatrix()));
    // One component written with its own value: a cell without the flag.
    ASSERT_TRUE(unflagged->setParameterElement(M, 0, 0, 1.f));

    EXPECT_FALSE(CMaterial::compareRenderData(*none, 0, 1, *flagged, 0));
    EXPECT_FALSE(CMaterial::compareRenderData(*flagged, 0, 1, *none, 0));
    EXPECT_TRUE(CMaterial::hasSameParameters(*none, 0, 1, *flagged, 0));
    EXPECT_NE(CMaterial::compareRenderData(*none, 0, 1, *unflagged, 0),
              CMaterial::compareRenderData(*unflagged, 0, 1, *none, 0));
    EXPECT_TRUE(CMaterial::hasSameParameters(*none, 0, 1, *unflagged, 0));

    // In an array the first differing element decides.
    auto x = CMaterial::allocate(r), y = CMaterial::allocate(r);
    core::CMatrix4<f32> low, high;
    // Compared as bytes: 2.0f is 00 00 00 40, 4.0f is 00 00 80 40.
    low.setTranslation(core::vector3d<f32>(0, 0, 2));
    high.setTranslation(core::vector3d<f32>(0, 0, 4));
    ASSERT_TRUE(x->setParameter(MARRAY, 1, low));
    ASSERT_TRUE(x->setParameter(MARRAY, 2, high));
    ASSERT_TRUE(y->setParameter(MARRAY, 1, high));
    ASSERT_TRUE(y->setParameter(MARRAY, 2, low));
    EXPECT_TRUE(CMaterial::compareRenderData(*x, 0, 1, *y, 0));
    EXPECT_FALSE(CMaterial::compareRenderData(*y, 0, 1, *x, 0));
}

TEST(MaterialCommit, TheDriverCommitsAgainOnlyAfterAChange)
{
    boost::intrusive_ptr<testsupport::CRecordingVideoDriver> driver(
        new testsupport::CRecordingVideoDriver({64, 64}), false);
    auto r = makeRenderer(driver.get(), Rows, {{"single", {{floatShader(3, 1)}}}}, {F});
    auto material = CMaterial::allocate(r);
    using K = testsupport::CRecordingVideoDriver::ECall;
    driver->setMaterial(material, 0);
    EXPECT_EQ(driver->countOf(K::CommitMaterial), 1u);
    EXPECT_EQ(material->getParameterDirtyMask() & 1, 0);
    // The committed parameters also refreshed the value part of the key.
    const u32 key = material->getHashCode(0);
    driver->setMaterial(material, 0);
    EXPECT_EQ(driver->countOf(K::CommitMaterial), 1u);
    ASSERT_TRUE(material->setParameter(F, 0, 3.f));
    driver->setMaterial(material, 0);
    EXPECT_EQ(driver->countOf(K::CommitMaterial), 2u);
    EXPECT_NE(material->getHashCode(0), key);
    driver->setMaterial(nullptr, 0);
    EXPECT_EQ(driver->getCurrentMaterial(), nullptr);
    EXPECT_EQ(driver->getCurrentTechnique(), 255);
}

} // namespace
