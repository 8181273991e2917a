// Attribute dumps of material renderers, materials and the global parameter
// manager: the trees they write, what reading restores, and round trips of
// every value type through attribute XML files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../xml/XmlTestHelpers.h"
#include "MaterialTestUtil.h"
#include "zorvex/io/CAttributes.h"
#include "zorvex/io/CXMLAttributesReader.h"
#include "zorvex/io/CXMLAttributesWriter.h"
#include "zorvex/video/CGlobalMaterialParameterManager.h"
#include "zorvex/video/CTextureManager.h"

using namespace materialtest;

namespace {

using AttributesPtr = boost::intrusive_ptr<io::CAttributes>;

// Checks how renderers, materials and the global parameter manager write themselves into an
// attribute tree and read it back. Helpers build the containers, list the names in the current
// group, send a tree through XML, and fill or compare one parameter of nearly every value type.
// The tests walk the tree by entering and leaving groups, which have to be paired, because both
// the checks and the reading work from the current group. Near-identity matrices recur throughout,
// since reading one leaves a null handle instead of a stored matrix.
AttributesPtr makeAttributes(IVideoDriver* driver = nullptr)
{
    return AttributesPtr(new io::CAttributes(driver), false);
}

// The names of the current group's attributes, in order.
std::vector<std::string> attributeNames(io::IAttributes& a)
{
    // The strings are copied, so the list stays valid when the container changes.
    std::vector<std::string> names;
    for (u32 i = 0; i < a.getAttributeCount(); ++i)
        names.push_back(a.getAttributeName(s32(i)));
    return names;
}

// The names of the current group's child groups, in order.
std::vector<std::string> groupNames(io::IAttributes& a)
{
    std::vector<std::string> names;
    for (u32 g = 0; g < a.getGroupCount(); ++g) {
        // Each group is entered only to read its name and is left at once, so the caller's current
        // group is unchanged afterwards.
        a.enterGroupAt(s32(g));
        names.push_back(a.getGroupName().c_str());
        a.leaveGroup();
    }
    return names;
}

// Writes the container as an attribute XML file and reads it into a new one.
AttributesPtr throughXml(io::CAttributes* attributes, IVideoDriver* driver = nullptr)
{
    auto* file = new xmltest::MemoryWriteFile();
    io::IXMLWriter* writer = io::createIXMLWriter(file);
    {
        // The attributes writer lives in its own scope and ends before the XML writer it uses is
        // dropped.
        io::CXMLAttributesWriter out(writer, true);
        EXPECT_TRUE(out.write(attributes));
    }
    writer->drop();
    // Copied after the writer is dropped and before the file is, so the bytes are complete and do
    // not depend on the file's lifetime.
    const std::vector<std::uint8_t> bytes = file->bytes;
    file->drop();
    // The container gets the caller's driver, because a texture in the file is only a name and has
    // to be looked up there.
    AttributesPtr back = makeAttributes(driver);
    io::IXMLReader* reader = xmltest::wideReader(bytes);
    {
        // As with writing, the attributes reader ends before the XML reader it was given is
        // dropped.
        io::CXMLAttributesReader in(reader, false);
        EXPECT_TRUE(in.read(back.get()));
    }
    reader->drop();
    return back;
}

core::CMatrix4<f32> sampleMatrix()
{
    core::CMatrix4<f32> m;
    m.setTranslation(core::vector3df(1, 2, 3));
    // Clears the flag explicitly, so that no code takes this matrix for the identity without
    // looking at its elements.
    m.setDefinitelyIdentityMatrix(false);
    return m;
}

core::CMatrix4<f32> nearlyIdentity()
{
    core::CMatrix4<f32> m;
    // Both changed elements are about 0.0000005 away from the identity. The matrix is not exactly
    // equal to it, yet the reading code is expected to treat it as the identity.
    m[0] = 1.0000005f;
    m[7] = -0.0000005f;
    m.setDefinitelyIdentityMatrix(false);
    return m;
}

// A parameter's id is its position in this list, from 0 for "i" to 13 for "b". The two helpers
// below address parameters by these numbers, so a new row belongs at the end or the numbers there
// must follow.
const std::vector<ParamRow> EveryType = {
    {"i", ESPT_CONSTANT, ESPVT_INT},        {"i2", ESPT_CONSTANT, ESPVT_INT2},
    {"i3", ESPT_CONSTANT, ESPVT_INT3},      {"i4", ESPT_CONSTANT, ESPVT_INT4},
    {"f", ESPT_CONSTANT, ESPVT_FLOAT},      {"f2", ESPT_CONSTANT, ESPVT_FLOAT2},
    {"f3", ESPT_CONSTANT, ESPVT_FLOAT3},    {"f4", ESPT_CONSTANT, ESPVT_FLOAT4, 3},
    {"m", ESPT_CONSTANT, ESPVT_FLOAT4X4, 2}, {"tex", ESPT_TEXTURE, ESPVT_SAMPLER2D},
    {"c", ESPT_COLOR, ESPVT_COLOR},         {"cf", ESPT_CONSTANT, ESPVT_COLORF},
    {"l", ESPT_LIGHT, ESPVT_LIGHT},         {"b", ESPT_CONSTANT, ESPVT_UBYTE, 4},
};

// Gives every parameter of EveryType a value other than its default.
template <class Owner>
void fillEveryType(Owner& o, const boost::intrusive_ptr<ITexture>& texture, const boost::intrusive_ptr<CLight>& light)
{
    // A failed ASSERT leaves only this helper, not the test that called it; the test goes on with
    // the values set so far.
    ASSERT_TRUE(o.setParameter(0, 0, s32(-7)));
    ASSERT_TRUE(o.setParameter(1, 0, core::vector2d<s32>(1, -2)));
    ASSERT_TRUE(o.setParameter(2, 0, core::vector3d<s32>(3, 4, 5)));
    ASSERT_TRUE(o.setParameter(3, 0, core::vector4d<s32>(6, 7, 8, 9)));
    ASSERT_TRUE(o.setParameter(4, 0, 2.5f));
    ASSERT_TRUE(o.setParameter(5, 0, core::vector2d<f32>(0.25f, -1.5f)));
    ASSERT_TRUE(o.setParameter(6, 0, core::vector3d<f32>(1, 2, 3)));
    // The first component is the element's index, so elements that were swapped or written twice
    // would be noticed.
    for (u32 e = 0; e < 3; ++e)
        ASSERT_TRUE(o.setParameter(7, e, core::vector4d<f32>(f32(e), 0.5f, -0.5f, 4)));
    // Only element 1 is set. Element 0 stays without a matrix, so the round trip covers a set and
    // an unset element of the same array.
    ASSERT_TRUE(o.setParameter(8, 1, sampleMatrix()));
    ASSERT_TRUE(o.setParameter(9, 0, texture));
    ASSERT_TRUE(o.setParameter(10, 0, SColor(10, 20, 30, 40)));
    ASSERT_TRUE(o.setParameter(11, 0, SColorf(0.1f, 0.2f, 0.3f, 0.4f)));
    ASSERT_TRUE(o.setParameter(12, 0, light));
}

// Reads back what fillEveryType wrote, by the same ids, from anything that has the getParameter
// overloads. The texture must be the very same object, while the light is compared by two of its
// fields. A null light means that none is expected.
template <class Owner>
void expectEveryType(const Owner& o, const boost::intrusive_ptr<ITexture>& texture, const CLight* light)
{
    s32 i = 0;
    core::vector2d<s32> i2;
    core::vector3d<s32> i3;
    core::vector4d<s32> i4;
    f32 f = 0;
    core::vector2d<f32> f2;
    core::vector3d<f32> f3;
    core::vector4d<f32> f4;
    core::CMatrix4<f32> m;
    boost::intrusive_ptr<ITexture> tex;
    SColor c;
    SColorf cf;
    boost::intrusive_ptr<CLight> l;
    ASSERT_TRUE(o.getParameter(0, 0, i));
    EXPECT_EQ(i, -7);
    ASSERT_TRUE(o.getParameter(1, 0, i2));
    EXPECT_EQ(i2, core::vector2d<s32>(1, -2));
    ASSERT_TRUE(o.getParameter(2, 0, i3));
    EXPECT_EQ(i3, core::vector3d<s32>(3, 4, 5));
    ASSERT_TRUE(o.getParameter(3, 0, i4));
    EXPECT_EQ(i4, core::vector4d<s32>(6, 7, 8, 9));
    ASSERT_TRUE(o.getParameter(4, 0, f));
    EXPECT_EQ(f, 2.5f);
    ASSERT_TRUE(o.getParameter(5, 0, f2));
    EXPECT_EQ(f2, core::vector2d<f32>(0.25f, -1.5f));
    ASSERT_TRUE(o.getParameter(6, 0, f3));
    EXPECT_EQ(f3, core::vector3d<f32>(1, 2, 3));
    for (u32 e = 0; e < 3; ++e) {
        ASSERT_TRUE(o.getParameter(7, e, f4));
        EXPECT_EQ(f4, core::vector4d<f32>(f32(e), 0.5f, -0.5f, 4)) << e;
    }
    // Element 0 was never set, and an unset matrix reads as the identity.
    ASSERT_TRUE(o.getParameter(8, 0, m));
    EXPECT_TRUE(m.isIdentity());
    ASSERT_TRUE(o.getParameter(8, 1, m));
    EXPECT_EQ(m.getTranslation(), core::vector3df(1, 2, 3));
    ASSERT_TRUE(o.getParameter(9, 0, tex));
    EXPECT_EQ(tex, texture);
    ASSERT_TRUE(o.getParameter(10, 0, c));
    EXPECT_EQ(c, SColor(10, 20, 30, 40));
    ASSERT_TRUE(o.getParameter(11, 0, cf));
    EXPECT_EQ(cf.r, 0.1f);
    EXPECT_EQ(cf.a, 0.4f);
    ASSERT_TRUE(o.getParameter(12, 0, l));
    if (light) {
        // Asserted first, since the next checks go through the pointer.
        ASSERT_TRUE(l);
        EXPECT_EQ(l->DiffuseColor.g, light->DiffuseColor.g);
        EXPECT_EQ(l->Radius, light->Radius);
    } else {
        EXPECT_FALSE(l);
    }
}

boost::intrusive_ptr<CLight> sampleLight()
{
    boost::intrusive_ptr<CLight> light = CLight::allocate();
    // Colour and radius differ from a new light's defaults of 1 and the largest float, so a light
    // that was merely created while reading would not match.
    light->DiffuseColor = SColorf(0.5f, 0.25f, 1.f, 1.f);
    light->Radius = 12.f;
    return light;
}

} // namespace

// ---------------------------------------------------------------------------
// Renderer

TEST(RendererAttributes, TreeOfDefaultsAndPasses)
{
    boost::intrusive_ptr<IShader> shader = floatShader(1, 1);
    detail::renderpass::SRenderState blended = {};
    blended.setBit(23, false);
    auto renderer = makeRenderer(nullptr,
                                 {{"ra.f", ESPT_CONSTANT, ESPVT_FLOAT},
                                  {"ra.v", ESPT_CONSTANT, ESPVT_FLOAT4, 3},
                                  {"ra.m", ESPT_CONSTANT, ESPVT_FLOAT4X4},
                                  {"ra.b", ESPT_CONSTANT, ESPVT_UBYTE, 2}},
                                 {{"ra.main", {{shader, blended}, {shader}}}});
    // This overload takes no element index and sets the parameter's default value in the renderer.
    ASSERT_TRUE(renderer->setParameter(0, 0.5f));

    AttributesPtr a = makeAttributes();
    renderer->serializeAttributes(a.get(), nullptr);
    EXPECT_EQ(attributeNames(*a), std::vector<std::string>{"Name"});
    EXPECT_STREQ(a->getString("Name").c_str(), "renderer");
    EXPECT_EQ(groupNames(*a), (std::vector<std::string>{"Parameter Defaults", "Techniques"}));
    // The group holds one child for each parameter, in the order of the definitions.
    a->enterGroup("Parameter Defaults");
    EXPECT_EQ(groupNames(*a), (std::vector<std::string>{"ra.f", "ra.v", "ra.m", "ra.b"}));
    a->enterGroup("ra.f");
    // Three describing attributes come first and the values after them. A single value is called
    // "value", while an array of three gets "[0]", "[1]" and "[2]".
    EXPECT_EQ(attributeNames(*a), (std::vector<std::string>{"Type", "Value Type", "Array Size", "value"}));
    EXPECT_STREQ(a->getEnum("Value Type"), "float");
    EXPECT_EQ(a->getInt("Array Size"), 1);
    EXPECT_EQ(a->getFloat("value"), 0.5f);
    a->leaveGroup();
    a->enterGroup("ra.v");
    EXPECT_EQ(attributeNames(*a), (std::vector<std::string>{"Type", "Value Type", "Array Size", "[0]", "[1]", "[2]"}));
    a->leaveGroup();
    a->enterGroup("ra.m");
    EXPECT_TRUE(a->getMatrix("value").isIdentity()); // a null handle
    a->leaveGroup();
    a->enterGroup("ra.b");
    EXPECT_EQ(a->getAttributeCount(), 3u); // no element attributes
    a->leaveGroup();
    // This second call leaves "Parameter Defaults" itself, so that "Techniques" can be entered
    // from the root.
    a->leaveGroup();
    a->enterGroup("Techniques");
    a->enterGroup("ra.main");
    EXPECT_EQ(groupNames(*a), (std::vector<std::string>{"Pass 0", "Pass 1"}));
    a->enterGroup("Pass 0");
    // Without options a pass writes its render states only.
    EXPECT_EQ(groupNames(*a), std::vector<std::string>{"Render States"});
    a->leaveGroup();
    a->leaveGroup();
    a->leaveGroup();

    // Shaders only when the options ask for them.
    AttributesPtr withShaders = makeAttributes();
    io::SAttributeReadWriteOptions options;
    // With this flag a renderer adds a "Shader" group in front of the render states of the pass.
    options.Flags = 2;
    renderer->serializeAttributes(withShaders.get(), &options);
    withShaders->enterGroup("Techniques");
    withShaders->enterGroup("ra.main");
    withShaders->enterGroup("Pass 1");
    EXPECT_EQ(groupNames(*withShaders), (std::vector<std::string>{"Shader", "Render States"}));
}

TEST(RendererAttributes, ReadingChangesDefaultsAndRenderStatesOnly)
{
    detail::renderpass::SRenderState blended = {};
    blended.setBit(23, false);
    auto renderer = makeRenderer(nullptr,
                                 {{"rr.f", ESPT_CONSTANT, ESPVT_FLOAT},
                                  {"rr.v", ESPT_CONSTANT, ESPVT_FLOAT2, 2},
                                  {"rr.m", ESPT_CONSTANT, ESPVT_FLOAT4X4}},
                                 {{"rr.main", {{nullptr, blended}}}});
    // Stored beforehand, so that the null handle checked at the end proves that reading took the
    // matrix away.
    ASSERT_TRUE(renderer->setParameter(2, sampleMatrix()));

    AttributesPtr a = makeAttributes();
    // The name in the tree differs on purpose: the renderer is expected to keep its own.
    a->addString("Name", "another name");
    a->enterGroup("Parameter Defaults");
    a->enterGroup("rr.f");
    a->addEnum("Type", 0, getShaderParameterSemanticNames());
    a->addEnum("Value Type", ESPVT_INT, getShaderParameterValueTypeNames()); // not read back
    a->addInt("Array Size", 1);
    a->addFloat("anything", 0.75f); // read by position, whatever its name
    a->leaveGroup();
    a->enterGroup("rr.v");
    // Plain integers do as well as enums here, because the first three attributes are passed over
    // by position on the way to the values.
    a->addInt("Type", 0);
    a->addInt("Value Type", 0);
    a->addInt("Array Size", 1); // the renderer's own size decides: two elements
    a->addVector2d("[0]", core::vector2d<f32>(1, 2));
    a->addVector2d("[1]", core::vector2d<f32>(3, 4));
    a->leaveGroup();
    a->enterGroup("rr.m");
    a->addInt("Type", 0);
    a->addInt("Value Type", 0);
    a->addInt("Array Size", 1);
    // Not quite the identity, yet reading it must leave the parameter without a matrix of its own.
    a->addMatrix("value", nearlyIdentity());
    a->leaveGroup();
    a->leaveGroup();
    // The pass takes the whole state read.
    detail::renderpass::SRenderState wanted;
    // The wanted state is written with its own serializer, so the tree has the form that reading a
    // pass expects.
    wanted.setBit(20, true);
    wanted.setField(0, 15, 4);
    wanted.LineWidth = 3.f;
    a->enterGroup("Techniques");
    a->enterGroup("rr.main");
    a->enterGroup("Pass 0");
    a->enterGroup("Render States");
    wanted.serializeAttributes(a.get());
    a->leaveGroup();
    a->leaveGroup();
    a->leaveGroup();
    // The fourth call closes "Techniques" and brings the tree back to its root, where the renderer
    // starts reading.
    a->leaveGroup();
    // Cleared first, so that the 1 found after reading can only come from the reading itself.
    renderer->getPass(0, 0).RenderStateChanged = 0;

    renderer->deserializeAttributes(a.get(), nullptr);
    EXPECT_STREQ(renderer->getName(), "renderer");
    f32 f = 0;
    ASSERT_TRUE(renderer->getParameter(0, 0, f));
    EXPECT_EQ(f, 0.75f);
    core::vector2d<f32> v;
    ASSERT_TRUE(renderer->getParameter(1, 1, v));
    // Element 1 was read even though the tree gave an array size of 1.
    EXPECT_EQ(v, core::vector2d<f32>(3, 4));
    // The block stores a handle for a matrix. Looking at it directly tells a missing matrix from a
    // stored identity, which getParameter would both return as the identity.
    const u8* block = renderer->getParameterBlock() + renderer->getParameterDef(2)->Offset;
    EXPECT_EQ(shaderparameter::loadHandle<core::CMatrix4<f32>>(block), nullptr);
    const CMaterialRenderer::SRenderPass& pass = renderer->getPass(0, 0);
    // The comparison covers the whole structure, so nothing of the pass's former state may remain
    // where it differs from the wanted one.
    EXPECT_EQ(std::memcmp(&pass.RenderState, &wanted, sizeof(wanted)), 0);
    EXPECT_EQ(pass.RenderStateChanged, 1);
}

// ---------------------------------------------------------------------------
// Material

TEST(MaterialAttributes, EveryValueTypeRoundTrips)
{
    // One driver serves the renderer, the texture and the containers, so a texture name is
    // resolved in the manager that registered it.
    DriverPtr driver = makeDriver();
    auto renderer = makeRenderer(driver.get(), EveryType, {{"ma.low", {{nullptr}}}, {"ma.high", {{nullptr}}}});
    // Registered by name, so that a file can name it.
    const boost::intrusive_ptr<ITexture> texture =
        driver->getTextureManager()->addTexture({4, 4}, "ma.texture", EPF_R8G8B8A8, false);
    ASSERT_TRUE(texture);
    const boost::intrusive_ptr<CLight> light = sampleLight();
    auto material = CMaterial::allocate(renderer);
    material->setName("ma.material");
    // The second technique is chosen; the dump stores it by its name, "ma.high", and reading turns
    // that name back into index 1.
    ASSERT_TRUE(material->setTechnique(1));
    fillEveryType(*material, texture, light);

    AttributesPtr a = makeAttributes(driver.get());
    material->serializeAttributes(a.get());
    EXPECT_EQ(attributeNames(*a),
              (std::vector<std::string>{"Name", "Material Renderer", "BDAE File", "BaseTechnique"}));
    EXPECT_STREQ(a->getString("Name").c_str(), "ma.material");
    EXPECT_STREQ(a->getString("Material Renderer").c_str(), "renderer");
    EXPECT_STREQ(a->getString("BDAE File").c_str(), ""); // defined in no known file
    EXPECT_STREQ(a->getEnum("BaseTechnique"), "ma.high");
    // A material keeps its values under "Parameters", where a renderer uses "Parameter Defaults";
    // the groups inside have the same form.
    a->enterGroup("Parameters");
    a->enterGroup("f4");
    EXPECT_EQ(attributeNames(*a), (std::vector<std::string>{"Type", "Value Type", "Array Size", "[0]", "[1]", "[2]"}));
    a->leaveGroup();
    a->enterGroup("b");
    // Byte parameters write their description but no elements, which is why the helpers do not
    // compare "b".
    EXPECT_EQ(a->getAttributeCount(), 3u);
    a->leaveGroup();
    a->leaveGroup();

    // In memory, textures included.
    auto copy = CMaterial::allocate(renderer);
    // The container is back at its root here, as reading needs, and still holds the texture and
    // the light themselves.
    copy->deserializeAttributes(a.get());
    EXPECT_EQ(copy->getBaseTechnique(), 1);
    expectEveryType(*copy, texture, light.get());

    // Through an attribute XML file: the texture is looked up by name again
    // in the driver's texture manager; integer vectors and lights are
    // written but not read back, so the positions after them come one short.
    // Without those kinds every value survives the file.
    auto renderer2 = makeRenderer(driver.get(),
                                  {{"i", ESPT_CONSTANT, ESPVT_INT},
                                   {"f", ESPT_CONSTANT, ESPVT_FLOAT},
                                   {"f2", ESPT_CONSTANT, ESPVT_FLOAT2},
                                   {"f3", ESPT_CONSTANT, ESPVT_FLOAT3},
                                   {"f4", ESPT_CONSTANT, ESPVT_FLOAT4, 3},
                                   {"m", ESPT_CONSTANT, ESPVT_FLOAT4X4, 2},
                                   {"tex", ESPT_TEXTURE, ESPVT_SAMPLER2D},
                                   {"c", ESPT_COLOR, ESPVT_COLOR},
                                   {"cf", ESPT_CONSTANT, ESPVT_COLORF}},
                                  {{"ma.low", {{nullptr}}}, {"ma.high", {{nullptr}}}});
    auto plain = CMaterial::allocate(renderer2);
    ASSERT_TRUE(plain->setTechnique(1));
    // The ids follow the shorter list of renderer2, so they differ from those of EveryType: the
    // float is 1 here and not 4.
    ASSERT_TRUE(plain->setParameter(0, 0, s32(-7)));
    ASSERT_TRUE(plain->setParameter(1, 0, 2.5f));
    ASSERT_TRUE(plain->setParameter(2, 0, core::vector2d<f32>(0.25f, -1.5f)));
    ASSERT_TRUE(plain->setParameter(3, 0, core::vector3d<f32>(1, 2, 3)));
    // Only the last of the three elements is set; the first two keep their defaults and are
    // compared as well.
    ASSERT_TRUE(plain->setParameter(4, 2, core::vector4d<f32>(2, 0.5f, -0.5f, 4)));
    ASSERT_TRUE(plain->setParameter(5, 1, sampleMatrix()));
    ASSERT_TRUE(plain->setParameter(6, 0, texture));
    ASSERT_TRUE(plain->setParameter(7, 0, SColor(10, 20, 30, 40)));
    ASSERT_TRUE(plain->setParameter(8, 0, SColorf(0.1f, 0.2f, 0.3f, 0.4f)));
    AttributesPtr written = makeAttributes(driver.get());
    plain->serializeAttributes(written.get());
    auto fromFile = CMaterial::allocate(renderer2);
    // The container returned by throughXml is a temporary that lives until the end of this
    // statement, long enough for the call that reads it.
    fromFile->deserializeAttributes(throughXml(written.get(), driver.get()).get());
    EXPECT_EQ(fromFile->getBaseTechnique(), 1);
    const u8* a1 = plain->getParameterBlock();
    const u8* b1 = fromFile->getParameterBlock();
    // Goes through the parameters by id and compares the raw bytes of both blocks at the offset
    // the shared renderer gives.
    for (u16 id = 0; id < renderer2->getParameterCount(); ++id) {
        const SShaderParameterDef& def = *renderer2->getParameterDef(id);
        // A matrix is stored as a handle, and the two materials own different matrices, so the
        // bytes would differ although the values agree. Their translations are compared instead.
        // The texture needs no such case, since both handles name the same object.
        if (def.ValueType == ESPVT_FLOAT4X4) {
            core::CMatrix4<f32> x, y;
            ASSERT_TRUE(plain->getParameter(id, 1, x));
            ASSERT_TRUE(fromFile->getParameter(id, 1, y));
            EXPECT_EQ(x.getTranslation(), y.getTranslation());
            continue;
        }
        // The size covers the whole array, for example 16 * 3 = 48 bytes for "f4".
        const u32 bytes = shaderparameter::getElementSize(def.ValueType) * def.ArraySize;
        EXPECT_EQ(std::memcmp(a1 + def.Offset, b1 + def.Offset, bytes), 0) << def.Name.c_str();
    }
}

TEST(MaterialAttributes, UnknownTechniqueAndNearIdentityMatrix)
{
    auto renderer = makeRenderer(nullptr, {{"mu.m", ESPT_CONSTANT, ESPVT_FLOAT4X4}}, {{"mu.a", {{nullptr}}}, {"mu.b", {{nullptr}}}});
    auto material = CMaterial::allocate(renderer);
    // Technique and matrix are set first, because the test has to tell a kept value from a
    // replaced one: the technique must stay, the matrix must go.
    ASSERT_TRUE(material->setTechnique(1));
    ASSERT_TRUE(material->setParameter(0, sampleMatrix()));
    AttributesPtr a = makeAttributes();
    // The name belongs to none of the renderer's techniques, so reading it must log a warning and
    // change nothing.
    a->addEnum("BaseTechnique", "mu.none", nullptr);
    a->enterGroup("Parameters");
    a->enterGroup("mu.m");
    a->addInt("Type", 0);
    a->addInt("Value Type", 0);
    a->addInt("Array Size", 1);
    a->addMatrix("value", nearlyIdentity());
    a->leaveGroup();
    a->leaveGroup();

    // Created after the setup, so the single entry expected below comes from the reading alone.
    testsupport::RecordingLogger logger;
    material->deserializeAttributes(a.get());
    EXPECT_EQ(material->getBaseTechnique(), 1); // kept
    ASSERT_EQ(logger.entries.size(), 1u);
    EXPECT_EQ(logger.entries[0].level, ELL_WARNING);
    const u8* block = material->getParameterBlock() + renderer->getParameterDef(0)->Offset;
    // The stored matrix is gone: the near-identity one replaced it with a null handle. The unknown
    // technique did not keep the parameters from being read.
    EXPECT_EQ(shaderparameter::loadHandle<core::CMatrix4<f32>>(block), nullptr);
}

// ---------------------------------------------------------------------------
// Global parameters

TEST(GlobalParameterAttributes, NameOrderContentOnlyAndReadingBack)
{
    CGlobalMaterialParameterManager globals;
    // Added before "a", so ids and names are in opposite order; the dump sorts by name and the
    // difference becomes visible.
    const u16 b = globals.addParameter("b", ESPT_CONSTANT, ESPVT_FLOAT, 1, 255);
    const u16 a = globals.addParameter("a", ESPT_COLOR, ESPVT_COLOR, 1, 255);
    const u16 lights = globals.addParameter("lights", ESPT_LIGHT, ESPVT_LIGHT, 3, 255);
    ASSERT_EQ(b, 0);
    ASSERT_TRUE(globals.setParameter(b, 1.f));
    ASSERT_TRUE(globals.setParameter(a, SColor(1, 2, 3, 4)));
    const boost::intrusive_ptr<CLight> light = sampleLight();
    // Only the middle light is set, so the dump must keep the position of the empty elements
    // around it.
    ASSERT_TRUE(globals.setParameter(lights, 1, light));

    AttributesPtr tree = makeAttributes();
    // Without options both the definitions and the values are written, each in its own group.
    globals.serializeAttributes(tree.get(), nullptr);
    EXPECT_EQ(groupNames(*tree), (std::vector<std::string>{"Definitions", "Content"}));
    tree->enterGroup("Definitions");
    EXPECT_EQ(tree->getInt("ParameterCount"), 3);
    EXPECT_EQ(groupNames(*tree), (std::vector<std::string>{"Param_0", "Param_1", "Param_2"}));
    tree->enterGroup("Param_0");
    EXPECT_EQ(attributeNames(*tree), (std::vector<std::string>{"Name", "Type", "ValueType", "ArraySize"}));
    // The number in "Param_0" is the place in name order and not the id, which is 1 for "a" in
    // this manager.
    EXPECT_STREQ(tree->getString("Name").c_str(), "a");
    tree->leaveGroup();
    tree->enterGroup("Param_1");
    EXPECT_STREQ(tree->getString("Name").c_str(), "b");
    tree->leaveGroup();
    tree->leaveGroup();
    tree->enterGroup("Content");
    EXPECT_EQ(groupNames(*tree), (std::vector<std::string>{"a", "b", "lights"}));
    tree->enterGroup("b");
    EXPECT_EQ(tree->getFloat("value"), 1.f);
    tree->leaveGroup();
    tree->enterGroup("lights");
    EXPECT_EQ(attributeNames(*tree), (std::vector<std::string>{"Type", "Value Type", "Array Size", "[0]", "[1]", "[2]"}));
    // An unset light still gets its attribute, so the later elements keep their index.
    EXPECT_FALSE(tree->getLight("[0]"));
    EXPECT_TRUE(tree->getLight("[1]"));
    tree->leaveGroup();
    tree->leaveGroup();

    io::SAttributeReadWriteOptions contentOnly;
    // The value that adds shaders for a renderer means values only for this manager. The groups of
    // the parameters then sit at the root, with neither "Definitions" nor "Content" around them.
    contentOnly.Flags = 2;
    AttributesPtr values = makeAttributes();
    globals.serializeAttributes(values.get(), &contentOnly);
    EXPECT_EQ(groupNames(*values), (std::vector<std::string>{"a", "b", "lights"}));

    // An empty manager reading the tree gets ids in name order and every
    // value; the same through an XML file, lights aside.
    CGlobalMaterialParameterManager fromFile;
    fromFile.deserializeAttributes(throughXml(tree.get()).get(), nullptr);
    ASSERT_EQ(fromFile.getParameterCount(), 3);
    // In the source manager "a" had id 1. Ids are given anew in the order of the tree, so code
    // that keeps ids across a reload has to look them up by name.
    EXPECT_EQ(fromFile.getParameterID("a"), 0);
    SColor colour;
    ASSERT_TRUE(fromFile.getParameter(0, 0, colour));
    EXPECT_EQ(colour, SColor(1, 2, 3, 4));
    // Values are released before the manager goes out of scope, as in the other tests with a local
    // manager.
    fromFile.releaseAllParameterValues();

    CGlobalMaterialParameterManager fresh;
    // Reading the tree directly, without XML between, also brings the lights back.
    fresh.deserializeAttributes(tree.get(), nullptr);
    ASSERT_EQ(fresh.getParameterCount(), 3);
    EXPECT_EQ(fresh.getParameterID("a"), 0);
    EXPECT_EQ(fresh.getParameterID("b"), 1);
    f32 f = 0;
    ASSERT_TRUE(fresh.getParameter(1, 0, f));
    EXPECT_EQ(f, 1.f);
    boost::intrusive_ptr<CLight> read;
    ASSERT_TRUE(fresh.getParameter(2, 1, read));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Radius, 12.f);
    // The variable still holds the light of element 1, so this also shows that an empty element
    // resets it to null.
    ASSERT_TRUE(fresh.getParameter(2, 0, read));
    EXPECT_FALSE(read);

    // Values only: the existing definitions stay and take the values.
    ASSERT_TRUE(fresh.setParameter(1, 5.f));
    // The tree holds 1 for "b", which replaces the 5 set just before. The same options must be
    // passed as for writing, since the tree has no "Content" group.
    fresh.deserializeAttributes(values.get(), &contentOnly);
    ASSERT_TRUE(fresh.getParameter(1, 0, f));
    // The value is found under id 1 as before, so reading values alone did not renumber the
    // parameters.
    EXPECT_EQ(f, 1.f);
    fresh.releaseAllParameterValues();
    globals.releaseAllParameterValues();
}

// A missing "Param_" group before the last one present names nothing and
// is refused by addParameter; past the last group present the count is not
// followed.
TEST(GlobalParameterAttributes, MissingDefinitionGroupsAreRefusedUpToTheLastPresent)
{
    // Groups are looked up by number from 0 up to the count or the last group present, whichever
    // comes first. Count 3 with "Param_2" adds 0 and 2 and refuses the missing 1; count 2 stops
    // after 1, so "gd.y" is never reached. A count of 0 or below adds nothing.
    struct Case
    {
        const char* What;
        s32 Count;
        const char* Second; // the group holding "gd.y"
        u16 Added;
        std::size_t Refused;
    };
    const Case cases[] = {{"a count far above the groups", 1000000, "Param_1", 2, 0},
                          {"a count of 0", 0, "Param_1", 0, 0},
                          {"a negative count", -3, "Param_1", 0, 0},
                          {"a group missing in between", 3, "Param_2", 2, 1},
                          {"a count that ends before the gap is closed", 2, "Param_2", 1, 1}};
    for (const Case& c : cases) {
        AttributesPtr a = makeAttributes();
        a->enterGroup("Definitions");
        a->addInt("ParameterCount", c.Count);
        for (const char* name : {"gd.x", "gd.y"}) {
            // The comparison goes through std::string because two character pointers would be
            // compared by address.
            a->enterGroup(name == std::string("gd.x") ? "Param_0" : c.Second);
            a->addString("Name", name);
            a->addEnum("Type", ESPT_CONSTANT, getShaderParameterSemanticNames());
            a->addEnum("ValueType", ESPVT_FLOAT4X4, getShaderParameterValueTypeNames());
            a->addInt("ArraySize", 1);
            a->leaveGroup();
        }
        a->leaveGroup();
        // The values are present in each case, even when the count keeps "gd.x" from being
        // defined. A value for an unknown parameter is then passed over without a message, as the
        // expected entry count of 0 shows.
        a->enterGroup("Content");
        a->enterGroup("gd.x");
        a->addInt("Type", 0);
        a->addInt("Value Type", 0);
        a->addInt("Array Size", 1);
        a->addMatrix("value", nearlyIdentity());
        a->leaveGroup();
        a->leaveGroup();

        // A new logger and a new manager for each case keep messages and ids from carrying over.
        testsupport::RecordingLogger logger;
        CGlobalMaterialParameterManager globals;
        globals.deserializeAttributes(a.get(), nullptr);
        EXPECT_EQ(globals.getParameterCount(), c.Added) << c.What;
        // The total equals the number of refused names, so no other message may appear either.
        EXPECT_EQ(logger.entries.size(), c.Refused) << c.What;
        EXPECT_EQ(logger.count("addParameter: invalid parameter name"), c.Refused) << c.What;
        // Id 0 has a definition only if something was added. It is then "gd.x", whose
        // near-identity matrix must again leave a null handle.
        if (c.Added) {
            const u8* block = globals.getParameterBlock() + globals.getParameterDef(0)->Offset;
            EXPECT_EQ(shaderparameter::loadHandle<core::CMatrix4<f32>>(block), nullptr) << c.What;
        }
        globals.releaseAllParameterValues();
    }
}
