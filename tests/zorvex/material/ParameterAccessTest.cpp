// The shared parameter rules, run over each of the three owners of a value
// block: a renderer's defaults, a material and the global parameters.
#include <gtest/gtest.h>

#include "MaterialTestUtil.h"
#include "zorvex/video/CGlobalMaterialParameterManager.h"

using namespace materialtest;

namespace {

// Each value is the position of its row in Rows and is used directly as the parameter id, so both
// lists must keep the same order. V4 has to stay last, because V4 + 1 serves as the unknown id.
enum : u16 { F, I, CF, C, M, TEX, V4 };

const std::vector<ParamRow> Rows = {
    {"pa.f", ESPT_CONSTANT, ESPVT_FLOAT},    {"pa.i", ESPT_CONSTANT, ESPVT_INT},
    {"pa.cf", ESPT_COLOR, ESPVT_COLORF},     {"pa.c", ESPT_COLOR, ESPVT_COLOR},
    {"pa.m", ESPT_CONSTANT, ESPVT_FLOAT4X4}, {"pa.tex", ESPT_TEXTURE, ESPVT_SAMPLER2D, 3},
    {"pa.v4", ESPT_CONSTANT, ESPVT_FLOAT4, 2}};

// The three owners offer the same get, block and reset, which lets one typed test body compile
// against all of them. No technique is needed, since only the parameter block is under test.
struct RendererOwner
{
    boost::intrusive_ptr<CMaterialRenderer> Renderer = makeRenderer(nullptr, Rows, {});
    CMaterialRenderer& get() { return *Renderer; }
    const u8* block() { return Renderer->getParameterBlock(); }
    void reset() { Renderer->clearParameterDefaults(); }
};

// The renderer is a temporary here, so the material is the one that has to keep it alive.
struct MaterialOwner
{
    boost::intrusive_ptr<CMaterial> Material = CMaterial::allocate(makeRenderer(nullptr, Rows, {}));
    CMaterial& get() { return *Material; }
    const u8* block() { return Material->getParameterBlock(); }
    void reset() { Material->clearParameters(); }
};

struct GlobalOwner
{
    GlobalOwner()
    {
        for (const ParamRow& r : Rows)
            Manager.addParameter(r.Name, r.Type, r.ValueType, r.ArraySize, 255);
    }
    // The destructor body runs before the members are destroyed, so the values are released while
    // Manager still exists.
    ~GlobalOwner() { Manager.releaseAllParameterValues(); }
    CGlobalMaterialParameterManager Manager;
    CGlobalMaterialParameterManager& get() { return Manager; }
    const u8* block() { return Manager.getParameterBlock(); }
    void reset() { Manager.clearParameters(); }
};

template <class Owner>
class ParameterAccess : public ::testing::Test
{
protected:
    // Address of the stored element, for checks on the raw bytes rather than on what the getters
    // make of them. Element 1 of pa.v4 lies one element size past the parameter's offset. The id
    // must be known, as the definition is used unchecked.
    const u8* element(u16 id, u32 e = 0)
    {
        const SShaderParameterDef* d = owner.get().parameterDef(id);
        return owner.block() + d->Offset + e * shaderparameter::getElementSize(d->ValueType);
    }
    // Members are destroyed in reverse order: the owner lets go of its textures first, then the
    // fixture's own references go, and the driver last.
    DriverPtr driver = makeDriver();
    boost::intrusive_ptr<ITexture> flat = driver->texture("pa.flat"), cube = driver->texture("pa.cube", ETT_CUBE_MAP);
    Owner owner;
};

using Owners = ::testing::Types<RendererOwner, MaterialOwner, GlobalOwner>;
TYPED_TEST_SUITE(ParameterAccess, Owners);

TYPED_TEST(ParameterAccess, ConvertingAccessorsFollowTheConversionRules)
{
    auto& o = this->owner.get();
    f32 f = 0;
    s32 i = 0;
    EXPECT_FALSE(o.setParameter(F, 0, s32(3))); // exact: int is not float
    ASSERT_TRUE(o.setParameterCvt(F, 0, s32(3)));
    ASSERT_TRUE(o.getParameter(F, 0, f));
    EXPECT_EQ(f, 3.0f);
    // The fraction is cut off toward zero; rounding down would give -3 instead.
    ASSERT_TRUE(o.setParameterCvt(I, 0, -2.7f));
    ASSERT_TRUE(o.getParameter(I, 0, i));
    EXPECT_EQ(i, -2);

    // Unpacking a colour into colorf, packing floats into a colour (no clamping).
    ASSERT_TRUE(o.setParameterCvt(CF, 0, SColor(255, 1, 2, 3)));
    // Each byte is divided by 255, so 1 becomes about 0.00392 and the alpha of 255 becomes 1.
    SColorf cf;
    ASSERT_TRUE(o.getParameter(CF, 0, cf));
    EXPECT_FLOAT_EQ(cf.r, 0.003921569f);
    EXPECT_FLOAT_EQ(cf.g, 0.007843138f);
    EXPECT_FLOAT_EQ(cf.b, 0.011764707f);
    EXPECT_FLOAT_EQ(cf.a, 1.0f);
    // Each float is multiplied by 255, cut to an integer and kept as its low byte: 0.5 gives 127.5
    // and so 127, while 2 gives 510, which wraps to 254. X lands in the first byte and W, the
    // alpha, in the last.
    ASSERT_TRUE(o.setParameterCvt(C, 0, core::vector4d<f32>(1.f, 0.5f, 0.f, 2.f)));
    const u8* bytes = this->element(C);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 127);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3], 254);
    // Reading converts the other way; a row that does not accept the type refuses.
    core::vector4d<f32> v;
    ASSERT_TRUE(o.getParameterCvt(C, 0, v));
    EXPECT_FLOAT_EQ(v.X, 1.f);
    EXPECT_FALSE(o.getParameterCvt(C, 0, f));
    // Run-time typed forms behave like the typed ones and refuse other types.
    const s32 seven = 7;
    EXPECT_TRUE(o.setParameterCvt(F, 0, ESPVT_INT, &seven));
    EXPECT_TRUE(o.getParameter(F, 0, ESPVT_FLOAT, &f));
    EXPECT_EQ(f, 7.f);
    // The source is a single float, so the type has to be refused before nine floats are read
    // through the pointer.
    EXPECT_FALSE(o.setParameter(F, 0, ESPVT_FLOAT3X3, &f));
    EXPECT_FALSE(o.setParameter(F, 0, ESPVT_UBYTE, &f));
}

TYPED_TEST(ParameterAccess, IdentityMatrixFreesTheCell)
{
    auto& o = this->owner.get();
    core::CMatrix4<f32> m;
    // Clears the flag so that the matrix counts as a general one, which needs a cell of its own.
    m.setDefinitelyIdentityMatrix(false);
    m[12] = 5.f;
    ASSERT_TRUE(o.setParameter(M, 0, m));
    // The block holds a handle for a matrix rather than its sixteen floats; a null handle stands
    // for identity.
    EXPECT_NE(shaderparameter::loadHandle<void>(this->element(M)), nullptr);
    core::CMatrix4<f32> identity;
    ASSERT_TRUE(o.setParameter(M, identity));
    EXPECT_EQ(shaderparameter::loadHandle<void>(this->element(M)), nullptr);
    core::CMatrix4<f32> read;
    // Spoils the target first, so a getter that succeeds without writing would be noticed by the
    // comparison below.
    read[0] = 9.f;
    ASSERT_TRUE(o.getParameter(M, read));
    EXPECT_TRUE(read.getDefinitelyIdentityMatrix());
    EXPECT_EQ(read, identity);
    // One component: the element gets a cell whose flag is cleared.
    ASSERT_TRUE(o.setParameterElement(M, 0, 13, 2.f));
    ASSERT_TRUE(o.getParameter(M, read));
    EXPECT_FALSE(read.getDefinitelyIdentityMatrix());
    EXPECT_EQ(read[13], 2.f);
    // The new cell starts out as identity, so the components that were not written keep their
    // identity values.
    EXPECT_EQ(read[0], 1.f);
}

TYPED_TEST(ParameterAccess, TextureTypeMustFitTheSampler)
{
    auto& o = this->owner.get();
    testsupport::RecordingLogger logger;
    // The counts include references held outside the owner under test, so the checks below compare
    // differences only.
    const s32 flatBase = this->flat->getReferenceCount(), cubeBase = this->cube->getReferenceCount();
    // A single set with the wrong texture type fails without a message; the array form below logs
    // it, skips that element and still returns true.
    EXPECT_FALSE(o.setParameter(TEX, 0, this->cube));
    EXPECT_TRUE(logger.entries.empty());
    ASSERT_TRUE(o.setParameter(TEX, 1, this->flat));
    EXPECT_EQ(this->flat->getReferenceCount(), flatBase + 1);

    // This array holds one reference to each texture itself, which the final counts include. The
    // array calls take no length, so the source needs as many elements as the parameter has, three
    // here.
    const boost::intrusive_ptr<ITexture> values[3] = {this->flat, this->cube, nullptr};
    ASSERT_TRUE(o.setParameterArray(TEX, values));
    ASSERT_EQ(logger.entries.size(), 1u);
    EXPECT_EQ(logger.entries[0].text,
              "Material Parameter Error: trying to set parameter pa.tex of type sampler2D from type samplerCUBE");
    EXPECT_EQ(logger.entries[0].level, 3);
    boost::intrusive_ptr<ITexture> read[3];
    ASSERT_TRUE(o.getParameterArray(TEX, read));
    EXPECT_EQ(read[0], this->flat);
    EXPECT_EQ(read[1], this->flat); // skipped: keeps the old one
    EXPECT_EQ(read[2], nullptr);
    // Drops the copies made by the getter, so that they don't show up in the counts.
    for (auto& r : read)
        r = nullptr;
    // The owner holds elements 0 and 1; the cube was never stored.
    EXPECT_EQ(this->flat->getReferenceCount(), flatBase + 3);
    // The one extra reference is the one in values.
    EXPECT_EQ(this->cube->getReferenceCount(), cubeBase + 1);
}

// pa.v4 has two elements of four components, so element 2 and component 4 are the first ones out
// of range. Component 3 of element 1 is the last valid one and must still be accepted.
TYPED_TEST(ParameterAccess, IndexAtTheArraySizeIsRefusedByEveryKind)
{
    auto& o = this->owner.get();
    const core::vector4d<f32> v(1, 2, 3, 4);
    core::vector4d<f32> out;
    EXPECT_FALSE(o.setParameter(V4, 2, v));
    EXPECT_FALSE(o.setParameterCvt(V4, 2, v));
    EXPECT_FALSE(o.getParameter(V4, 2, out));
    EXPECT_FALSE(o.getParameterCvt(V4, 2, out));
    EXPECT_FALSE(o.setParameterElement(V4, 2, 0, 1.f));
    EXPECT_FALSE(o.setParameterElement(V4, 1, 4, 1.f)); // component = count
    EXPECT_FALSE(o.setParameterElement(V4, 1, 0, s32(1))); // int component of floats
    EXPECT_TRUE(o.setParameterElement(V4, 1, 3, 1.f));
    EXPECT_FALSE(o.setParameter(u16(V4 + 1), 0, v)); // unknown id
    EXPECT_FALSE(o.setParameterArray(u16(V4 + 1), &v));
}

TYPED_TEST(ParameterAccess, NeutralResetTouchesElementZeroOnly)
{
    auto& o = this->owner.get();
    const core::vector4d<f32> values[2] = {{5, 6, 7, 8}, {9, 10, 11, 12}};
    ASSERT_TRUE(o.setParameterArray(V4, values));
    ASSERT_TRUE(o.setParameter(TEX, 0, this->flat));
    ASSERT_TRUE(o.setParameter(TEX, 1, this->flat));
    ASSERT_TRUE(o.setParameter(C, 0, SColor(1, 2, 3, 4)));
    // Reset writes the neutral value of each kind into element 0: ones for a vector, null for a
    // texture, opaque white for a colour. Code that wants a whole array neutral has to write the
    // later elements itself.
    this->owner.reset();
    core::vector4d<f32> read[2];
    ASSERT_TRUE(o.getParameterArray(V4, read));
    EXPECT_EQ(read[0], core::vector4d<f32>(1, 1, 1, 1));
    EXPECT_EQ(read[1], values[1]);
    boost::intrusive_ptr<ITexture> t;
    EXPECT_TRUE(o.getParameter(TEX, 0, t));
    EXPECT_EQ(t, nullptr);
    EXPECT_TRUE(o.getParameter(TEX, 1, t));
    EXPECT_EQ(t, this->flat);
    SColor c;
    EXPECT_TRUE(o.getParameter(C, 0, c));
    EXPECT_EQ(c.color, 0xFFFFFFFFu);
}

TEST(ParameterNames, UnknownValueTypeIsNamedUnknown)
{
    // A number that names no type still gives a printable string, so messages can use the result
    // without a null check.
    EXPECT_STREQ(shaderparameter::getValueTypeName(255), "unknown");
    EXPECT_STREQ(shaderparameter::getValueTypeName(19), "unknown");
    EXPECT_STREQ(shaderparameter::getValueTypeName(ESPVT_SAMPLERCUBE), "samplerCUBE");
}

} // namespace
