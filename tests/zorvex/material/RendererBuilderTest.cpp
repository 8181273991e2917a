// Building renderers through begin/end: refusals and their messages,
// technique names, declarations, the binding rule, automatic binding,
// deduction, numbering, the binding table and the pink fallback.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "MaterialTestUtil.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/CGlobalMaterialParameterManager.h"

using namespace materialtest;
using testsupport::CTableShader;
using testsupport::SShaderParameterRow;
using State = detail::renderpass::SRenderState;

namespace {

class RendererBuilderTest : public ::testing::Test
{
protected:
    // Declared before the driver, so it is there while the driver is built and is still there when
    // the driver goes.
    testsupport::RecordingLogger log;
    DriverPtr driver = makeDriver();
    // Refers to an object obtained from the driver, so it must be declared after the driver and
    // not be used once the driver is gone.
    CMaterialRendererManager& m = *driver->getMaterialRendererManager();

    // driverFilled0 is the number of leading stage 0 parameters the driver fills itself. They get
    // no entry in a pass's binding table, so entry 0 then belongs to the first parameter after
    // them. Each call makes a separate shader, though all of them share one id.
    static boost::intrusive_ptr<IShader> shader(const std::vector<SShaderParameterRow>& stage0,
                                                const std::vector<SShaderParameterRow>& stage1 = {},
                                                u16 driverFilled0 = 0)
    {
        return boost::intrusive_ptr<IShader>(new CTableShader(40, stage0, stage1, driverFilled0));
    }
    // Dereferences the lookup result unchecked, so the id must come from a build that succeeded.
    const CMaterialRenderer& renderer(u16 id) { return *m.getMaterialRenderer(id); }
    const SShaderParameterDef& param(u16 id, const char* name)
    {
        const CMaterialRenderer& r = renderer(id);
        const u16 p = r.getParameterIDByName(name);
        EXPECT_NE(p, 0xFFFF) << name;
        return *r.getParameterDef(p);
    }
};

} // namespace

TEST_F(RendererBuilderTest, ExactNameRefusalHandsBackTheExistingRenderer)
{
    ASSERT_TRUE(m.beginMaterialRenderer("fx", true));
    ASSERT_TRUE(m.beginTechnique("t"));
    ASSERT_TRUE(m.addRenderPass(shader({{"u", ESPT_CONSTANT, ESPVT_FLOAT}}), State()));
    // The first argument asks for automatic binding of the pass parameters; the second is the
    // number of lights the material itself takes, none here.
    ASSERT_TRUE(m.endTechnique(true, 0));
    const u16 id = m.endMaterialRenderer();
    ASSERT_NE(id, 0xFFFF);
    EXPECT_STREQ(m.getMaterialRendererName(id), "fx");

    EXPECT_FALSE(m.beginMaterialRenderer("fx", true));
    EXPECT_TRUE(log.has("Material renderer name exists already: fx", 1));
    // After a refused exact name, end returns the id of the renderer that has the name, so a
    // caller can run the begin and end pair and get a usable id either way. No build is left open
    // by it.
    EXPECT_EQ(m.endMaterialRenderer(), id);
    EXPECT_FALSE(m.isBuilding());
    // Without exact name a fresh one is made.
    ASSERT_TRUE(m.beginMaterialRenderer("fx"));
    const u16 second = m.endMaterialRenderer();
    // The taken name gets a letter appended. This build has no technique, yet it still ends with a
    // valid id because the fallback pass fills in.
    EXPECT_STREQ(m.getMaterialRendererName(second), "fxA");
}

TEST_F(RendererBuilderTest, ProtocolRefusalsAndTheirMessages)
{
    // One refused call with the message and the log level it must leave.
    struct Row
    {
        std::function<bool()> Call;
        const char* Message;
        int Level;
    };
    const State s;
    EXPECT_FALSE(m.beginTechnique("t"));
    EXPECT_TRUE(log.has("Trying to create a technique with no renderer in construction", 3));
    EXPECT_EQ(m.endMaterialRenderer(), 0xFFFF);

    // A null name is accepted. The build stays open with no technique begun while the table runs,
    // which is the state most of its refusals depend on.
    ASSERT_TRUE(m.beginMaterialRenderer(nullptr));
    const std::vector<Row> rows = {
        {[&] { return m.beginMaterialRenderer("x"); }, "Trying to create a newly material renderer while already creating one", 3},
        {[&] { return m.addRenderPass(shader({}), s); }, "Adding a renderpass outside of technique definition", 3},
        // An unknown shader id is named even outside a technique.
        {[&] { return m.addRenderPass(u16(999), s); }, "could not find shader", 3},
        {[&] { return m.endTechnique(false, 0) != nullptr; }, "Ending a technique when none is begun", 3},
        {[&] { return m.beginTechnique(""); }, "Empty technique name", 3},
        {[&] { return m.addParameter("p", ESPT_CONSTANT, ESPVT_SAMPLER2D, 1, false) != nullptr; },
         "texture parameter type and value type mismatch", 3},
        {[&] { return m.addParameter("p", ESPT_TEXTURE, ESPVT_FLOAT, 1, false) != nullptr; },
         "texture parameter type and value type mismatch", 3},
        {[&] { return m.addParameter("p", ESPT_LIGHT_POSITION, ESPVT_FLOAT4, 1, false) != nullptr; },
         "Light parameter subtypes not allowed in materials, only in shaders.", 3},
        {[&] { return m.addParameter("p", ESPT_MODEL_MATRIX, ESPVT_FLOAT4X4, 1, false) != nullptr; },
         "Can not add automatic parameters to materials.", 3},
        {[&] { return m.addParameter("p", ESPT_TEXTURE_BIAS, ESPVT_FLOAT, 1, false) != nullptr; },
         "Can not add automatically bound parameters to materials.", 3},
        {[&] { return m.bindGlobalParameter(0x7000, nullptr, 0, 0, 0); }, "invalid global parameter", 3},
    };
    for (const Row& row : rows) {
        // Emptied for each row, since several rows expect the same text and an older entry would
        // satisfy the check.
        log.entries.clear();
        EXPECT_FALSE(row.Call()) << row.Message;
        EXPECT_TRUE(log.has(row.Message, row.Level)) << row.Message;
    }
    ASSERT_TRUE(m.beginTechnique("t", true));
    EXPECT_FALSE(m.beginTechnique("u"));
    EXPECT_TRUE(log.has("Trying to create a technique while already creating one", 3));
    // A refused shader id adds no pass but leaves the technique open, so the build can carry on
    // with a valid one.
    EXPECT_FALSE(m.addRenderPass(u16(999), s));
    EXPECT_TRUE(log.has("could not find shader", 3));
    EXPECT_TRUE(m.isTechniqueBegun());
    EXPECT_TRUE(m.addRenderPass(shader({}), s));
    CMaterialRendererManager::STechniqueRecord* t = m.endTechnique(false, 0);
    ASSERT_NE(t, nullptr);
    // The exact name is checked against the techniques already ended in this renderer, so the
    // earlier "t" blocks it.
    EXPECT_FALSE(m.beginTechnique("t", true));
    EXPECT_TRUE(log.has("Technique name exists already in material renderer under construction", 3));
    // A valid global id is needed to get past the first check. The null technique is then what
    // fails, and after it pass 5 of a technique that has a single pass.
    const u16 g = driver->getSceneAmbientLightParameter();
    log.entries.clear();
    EXPECT_FALSE(m.bindGlobalParameter(g, nullptr, 0, 0, 0));
    EXPECT_TRUE(log.has("invalid technique", 3));
    EXPECT_FALSE(m.bindGlobalParameter(g, t, 5, 0, 0));
    EXPECT_TRUE(log.has("invalid pass", 3));
    m.endMaterialRenderer();
}

TEST_F(RendererBuilderTest, SixteenTechniquesAtMostAndGeneratedNames)
{
    ASSERT_TRUE(m.beginMaterialRenderer("many", true));
    // Null names make the builder generate one each time. The first is plain, and later ones take
    // a letter: index 1 gets A, index 15 gets O.
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(m.beginTechnique(nullptr)) << i;
        ASSERT_TRUE(m.addRenderPass(shader({}), State()));
        ASSERT_TRUE(m.endTechnique(false, 0));
    }
    EXPECT_FALSE(m.beginTechnique("seventeen"));
    EXPECT_TRUE(log.has("creating material renderer many: can not add technique seventeen, maximum number of "
                        "techniques reached (16)",
                        5));
    // The refused seventeenth technique does not spoil the build; the sixteen ended ones are kept.
    const CMaterialRenderer& r = renderer(m.endMaterialRenderer());
    ASSERT_EQ(r.getTechniqueCount(), 16);
    EXPECT_STREQ(r.getTechnique(0).Name.c_str(), "Technique");
    EXPECT_STREQ(r.getTechnique(1).Name.c_str(), "TechniqueA");
    EXPECT_STREQ(r.getTechnique(15).Name.c_str(), "TechniqueO");
}

TEST_F(RendererBuilderTest, RendererWithoutTechniqueGetsThePinkPass)
{
    ASSERT_TRUE(m.beginMaterialRenderer("empty", true));
    ASSERT_TRUE(m.beginTechnique("dropped"));
    EXPECT_EQ(m.endTechnique(false, 0), nullptr); // no pass: dropped
    // A null shader: the fallback pass, and the technique stays open.
    ASSERT_TRUE(m.beginTechnique("broken", true));
    // The result is false although a pass was added: false reports the bad shader, while the
    // fallback keeps the technique drawable. That is why ending it succeeds, unlike the technique
    // without a pass above.
    EXPECT_FALSE(m.addRenderPass(boost::intrusive_ptr<IShader>(), State()));
    EXPECT_TRUE(m.isTechniqueBegun());
    ASSERT_TRUE(m.endTechnique(false, 0));
    const CMaterialRenderer& r = renderer(m.endMaterialRenderer());
    // The dropped technique takes no slot, so "broken" is technique 0.
    ASSERT_EQ(r.getTechniqueCount(), 1);
    EXPECT_STREQ(r.getTechnique(0).Name.c_str(), "broken");
    ASSERT_EQ(r.getTechnique(0).PassCount, 1);
    EXPECT_STREQ(r.getPass(0, 0).Shader->getName(), "Pink Bad Shader");
    EXPECT_EQ(r.getPass(0, 0).RenderState.Flags, 0x01851801u);

    // With no technique at all, ending the renderer adds one under a fixed name, so a renderer
    // that was built has at least one pass to draw with.
    ASSERT_TRUE(m.beginMaterialRenderer("nothing", true));
    const CMaterialRenderer& n = renderer(m.endMaterialRenderer());
    ASSERT_EQ(n.getTechniqueCount(), 1);
    EXPECT_STREQ(n.getTechnique(0).Name.c_str(), "**invalid**");
    EXPECT_STREQ(n.getPass(0, 0).Shader->getName(), "Pink Bad Shader");
}

// Ending the renderer does not end a technique left open: after an ended
// technique it is left out; alone, the fallback pass joins it and ends it.
TEST_F(RendererBuilderTest, TechniqueLeftOpenAtTheEnd)
{
    auto s = floatShader(5, 1);
    ASSERT_TRUE(m.beginMaterialRenderer("open after ended", true));
    ASSERT_TRUE(m.beginTechnique("ended", true));
    ASSERT_TRUE(m.addRenderPass(s, State()));
    ASSERT_TRUE(m.endTechnique(false, 0));
    ASSERT_TRUE(m.beginTechnique("open", true));
    ASSERT_TRUE(m.addRenderPass(s, State()));
    // One technique has been ended, so no fallback is needed and the open one is simply not
    // counted.
    const CMaterialRenderer& r = renderer(m.endMaterialRenderer());
    ASSERT_EQ(r.getTechniqueCount(), 1);
    EXPECT_STREQ(r.getTechnique(0).Name.c_str(), "ended");

    ASSERT_TRUE(m.beginMaterialRenderer("open only", true));
    ASSERT_TRUE(m.beginTechnique("open", true));
    ASSERT_TRUE(m.addRenderPass(s, State()));
    const CMaterialRenderer& o = renderer(m.endMaterialRenderer());
    // The message comes from the fallback itself: its own technique can't begin while "open" is
    // still open, so its pass goes into that one.
    EXPECT_TRUE(log.has("Trying to create a technique while already creating one", 3));
    ASSERT_EQ(o.getTechniqueCount(), 1);
    EXPECT_STREQ(o.getTechnique(0).Name.c_str(), "open");
    // The pass added by the test stays at index 0 and the fallback follows at index 1.
    ASSERT_EQ(o.getTechnique(0).PassCount, 2);
    EXPECT_EQ(o.getPass(0, 0).Shader, s);
    EXPECT_STREQ(o.getPass(0, 1).Shader->getName(), "Pink Bad Shader");

    // A fallback technique asked for while one is open ends that one with
    // the fallback pass.
    ASSERT_TRUE(m.beginMaterialRenderer("fallback while open", true));
    ASSERT_TRUE(m.beginTechnique("open", true));
    ASSERT_TRUE(m.addRenderPass(s, State()));
    const CMaterialRendererManager::STechniqueRecord* t = m.addInvalidTechnique("fallback");
    ASSERT_TRUE(t);
    // The name passed in is lost, because the record handed back is the technique that was open.
    EXPECT_STREQ(t->Name.c_str(), "open");
    EXPECT_EQ(t->PassCount, 2);
    EXPECT_FALSE(m.isTechniqueBegun());
    // The technique was ended by the fallback call, so ending the renderer adds no second one.
    EXPECT_EQ(renderer(m.endMaterialRenderer()).getTechniqueCount(), 1);
}

// The last argument of addParameter asks for an exact name. Without it a repeated name returns the
// first declaration and ignores the new type, value type and size; with it the call returns null
// and logs an error. The first declaration stays unchanged in both cases.
TEST_F(RendererBuilderTest, DuplicateDeclarationsBothWays)
{
    ASSERT_TRUE(m.beginMaterialRenderer(nullptr));
    CMaterialRendererManager::SParameterDef* first = m.addParameter("dup", ESPT_CONSTANT, ESPVT_FLOAT, 1, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(m.addParameter("dup", ESPT_COLOR, ESPVT_COLOR, 2, false), first);
    EXPECT_EQ(first->Type, ESPT_CONSTANT);
    EXPECT_EQ(m.addParameter("dup", ESPT_CONSTANT, ESPVT_FLOAT, 1, true), nullptr);
    EXPECT_TRUE(log.has("Duplicate parameter name : dup", 3));
    EXPECT_EQ(m.findParameter("dup"), first);
    m.endMaterialRenderer();
}

TEST_F(RendererBuilderTest, DeductionNumberingAndUnusedParameters)
{
    auto s = shader({{"f", ESPT_CONSTANT, ESPVT_FLOAT}, {"c", ESPT_COLOR, ESPVT_FLOAT4}, {"g", ESPT_CONSTANT, ESPVT_FLOAT4}});
    ASSERT_TRUE(m.beginMaterialRenderer("deduce", true));
    // The values 255, 255 and 0xFFFFFFFF leave the type, the value type and the array size open,
    // to be filled in from the shader parameters it gets bound to.
    auto* a = m.addParameter("a", 255, 255, 0xFFFFFFFF, false);
    m.addParameter("unused", ESPT_CONSTANT, ESPVT_FLOAT, 1, false);
    auto* b = m.addParameter("b", ESPT_CONSTANT, 255, 0xFFFFFFFF, false);
    ASSERT_TRUE(m.beginTechnique("t"));
    ASSERT_TRUE(m.addRenderPass(s, State()));
    auto* t = m.endTechnique(false, 0);
    ASSERT_TRUE(t);
    // Binds "a" to two shader parameters that disagree in both type and value type, a float
    // constant and a float4 colour. Both bindings are accepted here; the conflict is reported as
    // two warnings, and the first binding decides.
    ASSERT_TRUE(m.bindParameter(a, 255, t, 0, 0, 0));
    ASSERT_TRUE(m.bindParameter(a, 255, t, 0, 1, 0));
    ASSERT_TRUE(m.bindParameter(b, ESPT_CONSTANT, t, 0, 2, 0));
    // The shader has three parameters, so index 3 is the first one refused.
    EXPECT_FALSE(m.bindParameter(b, ESPT_CONSTANT, t, 0, 3, 0));
    EXPECT_TRUE(log.has("invalid shader parameter id", 3));
    EXPECT_FALSE(m.bindParameter(b, ESPT_CONSTANT, t, 1, 0, 0));
    EXPECT_TRUE(log.has("invalid pass", 3));
    // The subtype has to suit the declared type, and "b" is declared as a constant.
    EXPECT_FALSE(m.bindParameter(b, ESPT_COLOR, t, 0, 0, 0));
    EXPECT_TRUE(log.has("invalid subtype", 3));
    const u16 id = m.endMaterialRenderer();
    EXPECT_TRUE(log.has("parameter type deduction ambiguous", 2));
    EXPECT_TRUE(log.has("parameter value type deduction ambiguous", 2));
    EXPECT_TRUE(log.has("finalizing renderer deduce: unused parameter: unused", 2));
    const CMaterialRenderer& r = renderer(id);
    // Numbering skips parameters without a binding, so "b" gets id 1 although it was declared
    // third. Code must look ids up by name after the build instead of counting declarations.
    ASSERT_EQ(r.getParameterCount(), 2);
    EXPECT_EQ(r.getParameterIDByName("a"), 0);
    EXPECT_EQ(r.getParameterIDByName("b"), 1);
    EXPECT_EQ(param(id, "a").Semantic, ESPT_CONSTANT); // the first binding holds
    EXPECT_EQ(param(id, "a").ValueType, ESPVT_FLOAT);
    EXPECT_EQ(param(id, "b").ValueType, ESPVT_FLOAT4);
    // Follows the single float of "a", which takes four bytes; the unused parameter takes no room
    // in the block.
    EXPECT_EQ(param(id, "b").Offset, 4u);
    // The table has one entry for each shader parameter, holding the id of the material parameter
    // that feeds it. "a" feeds the first two, so its id 0 appears twice.
    const u16* table = r.getPass(0, 0).ParameterIndices;
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[1], 0);
    EXPECT_EQ(table[2], 1);
}

TEST_F(RendererBuilderTest, AutomaticBindingOfTexturesBiasLightsFogAndAmbient)
{
    // The fourth value of a row is the texture unit for textures and biases, the light number for
    // lights and the set for fog. The trailing 1 marks the matrix as filled by the driver, so
    // table entry 0 belongs to diffuseMap.
    auto s = shader({{"mvp", ESPT_MODEL_VIEW_PROJECTION_MATRIX, ESPVT_FLOAT4X4},
                     {"diffuseMap", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1},
                     {"diffuseMapBias", ESPT_TEXTURE_BIAS, ESPVT_FLOAT, 1},
                     {"otherBias", ESPT_TEXTURE_BIAS, ESPVT_FLOAT, 3},
                     {"light0Pos", ESPT_LIGHT_POSITION, ESPVT_FLOAT4, 0},
                     {"light1Pos", ESPT_LIGHT_POSITION, ESPVT_FLOAT4, 1},
                     {"light2Pos", ESPT_LIGHT_POSITION, ESPVT_FLOAT4, 2},
                     {"fogColor", ESPT_FOG_COLOR, ESPVT_COLORF, 0},
                     {"ambient", ESPT_SCENE_AMBIENT_LIGHT, ESPVT_COLORF, 255},
                     {"clip", ESPT_CLIP_PLANE, ESPVT_FLOAT4, 0}},
                    {}, 1);
    ASSERT_TRUE(m.beginMaterialRenderer("auto", true));
    ASSERT_TRUE(m.beginTechnique("t"));
    ASSERT_TRUE(m.addRenderPass(s, State()));
    // Gives the first two lights to the material; light uniforms past them read the driver's
    // dynamic lights.
    ASSERT_TRUE(m.endTechnique(true, 2));
    const u16 id = m.endMaterialRenderer();
    const CMaterialRenderer& r = renderer(id);
    const u16* table = r.getPass(0, 0).ParameterIndices;
    const u16 tex = r.getParameterIDByName("diffuseMap");
    ASSERT_NE(tex, 0xFFFF);
    EXPECT_EQ(table[0], tex);
    EXPECT_EQ(table[1], tex);    // the bias follows the texture of its unit
    EXPECT_EQ(table[2], 0x7FFF); // no texture on unit 3
    // No parameter was declared by hand. The material gets one whole light named after the uniform
    // without its "Pos" ending, not a bare position.
    EXPECT_EQ(param(id, "light0").Semantic, ESPT_LIGHT);
    EXPECT_EQ(param(id, "light0").ValueType, ESPVT_LIGHT);
    EXPECT_EQ(table[3], r.getParameterIDByName("light0"));
    EXPECT_EQ(table[4], r.getParameterIDByName("light1"));
    CGlobalMaterialParameterManager& globals = *driver->getGlobalMaterialParameterManager();
    // An entry with the top bit set is the id of a global parameter; without it the entry is one
    // of the renderer's own ids. Light 2 is the first past the material's two, so it reads dynamic
    // light 0.
    EXPECT_EQ(table[5], 0x8000 | globals.getParameterID("DynamicLight0"));
    EXPECT_EQ(table[6], 0x8000 | driver->getFogColorParameter(0));
    EXPECT_EQ(table[7], 0x8000 | driver->getSceneAmbientLightParameter());
    // 0x7FFF marks an entry that is bound to nothing; automatic binding has no source for the clip
    // plane.
    EXPECT_EQ(table[8], 0x7FFF);
}

TEST_F(RendererBuilderTest, DynamicLightsCountFromTheShadersFirstLightAndFogFromItsSet)
{
    // Light uniforms starting at light 1: the material takes the first, the
    // next one reads dynamic light 0. Fog set 1 binds that set's colour,
    // density (colour + 1) and start-end (colour + 2); set 4 nothing.
    auto s = shader({{"light1Pos", ESPT_LIGHT_POSITION, ESPVT_FLOAT4, 1},
                     {"light2Diffuse", ESPT_LIGHT_DIFFUSE_COLOR, ESPVT_COLORF, 2},
                     {"fogColor1", ESPT_FOG_COLOR, ESPVT_COLORF, 1},
                     {"fogDensity1", ESPT_FOG_DENSITY, ESPVT_FLOAT, 1},
                     {"fogStartEnd1", ESPT_FOG_START_END, ESPVT_FLOAT2, 1},
                     {"fogColor4", ESPT_FOG_COLOR, ESPVT_COLORF, 4}});
    EXPECT_EQ(s->getLowestLightIndex(), 1);
    // Room for more dynamic lights than one, so a wrong number is not clamped
    // back to the first.
    driver->setMaxLights(4);
    ASSERT_TRUE(m.beginMaterialRenderer("lights from one", true));
    ASSERT_TRUE(m.beginTechnique("t"));
    ASSERT_TRUE(m.addRenderPass(s, State()));
    // The material takes one light, so light 2 reads dynamic light 2 - 1 - 1 = 0, counting from
    // the shader's lowest light. Leaving out the lowest light would give 1.
    ASSERT_TRUE(m.endTechnique(true, 1));
    const u16 id = m.endMaterialRenderer();
    ASSERT_NE(id, 0xFFFF);
    const CMaterialRenderer& r = renderer(id);
    const u16* table = r.getPass(0, 0).ParameterIndices;
    CGlobalMaterialParameterManager& globals = *driver->getGlobalMaterialParameterManager();
    // 0x8000 | 0xFFFF is still 0xFFFF, so a missing global has to be ruled out before its id can
    // be compared with a table entry.
    ASSERT_NE(globals.getParameterID("DynamicLight0"), 0xFFFF);
    const u16 fog = driver->getFogColorParameter(1);
    ASSERT_NE(fog, 0xFFFF);
    EXPECT_EQ(table[0], r.getParameterIDByName("light1"));
    EXPECT_EQ(table[1], 0x8000 | globals.getParameterID("DynamicLight0"));
    EXPECT_EQ(table[2], 0x8000 | fog);
    // The three fog globals of a set have consecutive ids, and the binding depends on that order.
    EXPECT_EQ(table[3], 0x8000 | (fog + 1));
    EXPECT_EQ(table[4], 0x8000 | (fog + 2));
    EXPECT_EQ(table[5], 0x7FFF);
    EXPECT_FALSE(log.has("binding dynamic light with ID value less than IDs of lights in material instance", 2));
}

// A light uniform without a number counts from the shader's first light like
// any other: its index (none, 255) lies past the driver's lights, so it is
// given the last dynamic light, with a warning (unbound when the driver has
// no global of that number).
TEST_F(RendererBuilderTest, UnnumberedLightReadsTheLastDynamicLight)
{
    auto s = shader({{"light0Pos", ESPT_LIGHT_POSITION, ESPVT_FLOAT4, 0},
                     {"lightPos", ESPT_LIGHT_POSITION, ESPVT_FLOAT4, 255}});
    ASSERT_EQ(s->getLowestLightIndex(), 0);
    // With four lights the dynamic numbers run from 0 to 3, so the number 255 is brought down to
    // 3.
    driver->setMaxLights(4);
    ASSERT_TRUE(m.beginMaterialRenderer("unnumbered light", true));
    ASSERT_TRUE(m.beginTechnique("t"));
    ASSERT_TRUE(m.addRenderPass(s, State()));
    // The material takes no light, so even light 0 reads a dynamic one.
    ASSERT_TRUE(m.endTechnique(true, 0));
    const u16 id = m.endMaterialRenderer();
    ASSERT_NE(id, 0xFFFF);
    const u16* table = renderer(id).getPass(0, 0).ParameterIndices;
    CGlobalMaterialParameterManager& globals = *driver->getGlobalMaterialParameterManager();
    EXPECT_EQ(table[0], 0x8000 | globals.getParameterID("DynamicLight0"));
    const u16 last = globals.getParameterID("DynamicLight3");
    EXPECT_EQ(table[1], last == 0xFFFF ? 0x7FFF : 0x8000 | last);
    EXPECT_TRUE(log.has("lightPos: light ID exceeds max dynamic light count", 2));
}

TEST_F(RendererBuilderTest, LightSubtypeSpecialisesTheShaderParameterItsNameAllows)
{
    auto s = shader({{"light0", ESPT_LIGHT, ESPVT_LIGHT, 0}, {"lightpos1", ESPT_LIGHT, ESPVT_LIGHT, 1}});
    ASSERT_TRUE(m.beginMaterialRenderer(nullptr));
    auto* p = m.addParameter("sun", ESPT_LIGHT, ESPVT_LIGHT, 0xFFFFFFFF, false);
    ASSERT_TRUE(m.beginTechnique("t"));
    ASSERT_TRUE(m.addRenderPass(s, State()));
    auto* t = m.endTechnique(false, 0);
    // Binding a light with a subtype rewrites the type in the shader's own definition, so
    // everything that uses the same shader object sees the change.
    ASSERT_TRUE(m.bindParameter(p, ESPT_LIGHT_DIRECTION, t, 0, 0, 0));
    EXPECT_EQ(s->getParameterGroup(0).Definitions[0].Semantic, ESPT_LIGHT_DIRECTION);
    // The name "lightpos1" already speaks of a position, so it can't become a direction. The
    // refusal leaves the definition as it was.
    EXPECT_FALSE(m.bindParameter(p, ESPT_LIGHT_DIRECTION, t, 0, 1, 0));
    EXPECT_TRUE(log.has("subtype mismatch with shader parameter type", 3));
    EXPECT_EQ(s->getParameterGroup(0).Definitions[1].Semantic, ESPT_LIGHT);
    m.endMaterialRenderer();
}

TEST_F(RendererBuilderTest, PinkStuffDefaultsToTheFallbackColourOnce)
{
    // A shader double standing in for the fallback shader with a diffuse colour.
    auto pink = shader({{"color", ESPT_DIFFUSE_COLOR, ESPVT_FLOAT4, 255}});
    ASSERT_TRUE(m.beginMaterialRenderer("pinkish", true));
    ASSERT_TRUE(m.beginTechnique("t"));
    ASSERT_TRUE(m.addRenderPass(pink, State()));
    auto* t = m.endTechnique(false, 0);
    // Declared after the technique has ended, which works because bindings are made on the ended
    // technique's record.
    auto* p = m.addParameter("invalid pink stuff", 255, 255, 0xFFFFFFFF, false);
    ASSERT_TRUE(m.bindParameter(p, 255, t, 0, 0, 0));
    const CMaterialRenderer& r = renderer(m.endMaterialRenderer());
    const u16 id = r.getParameterIDByName("invalid pink stuff");
    ASSERT_NE(id, 0xFFFF);
    SColor c;
    // The value is held as four floats and read back through the packing conversion, which allows
    // an exact comparison of bytes. Nothing in the test sets it; the default comes with the
    // parameter's name.
    ASSERT_TRUE(r.getParameterCvt(id, 0, c));
    EXPECT_EQ(c, SColor(255, 204, 76, 127));
}

TEST_F(RendererBuilderTest, BuildCallsFromAnotherThreadAreRefused)
{
    ASSERT_TRUE(m.beginMaterialRenderer("threaded", true));
    // Starts as true, so the check below passes only if the other thread ran and was refused.
    bool begun = true;
    std::thread other([&] { begun = m.beginTechnique("t"); });
    // The join has to come before the checks, since it makes what the other thread wrote visible
    // here.
    other.join();
    EXPECT_FALSE(begun);
    EXPECT_FALSE(m.isTechniqueBegun());
    EXPECT_TRUE(log.has("Material renderer build called from another thread", 3));
    // The refusal does not end the build. The thread that began it can still finish, and with no
    // technique begun the fallback pass is used.
    EXPECT_NE(m.endMaterialRenderer(), 0xFFFF);
}

TEST_F(RendererBuilderTest, EachBuildStartsEmptyOnTheThreadThatBegins)
{
    // A first build leaves declarations, a technique and deferred work behind.
    auto s = shader({{"f", ESPT_CONSTANT, ESPVT_FLOAT}});
    ASSERT_TRUE(m.beginMaterialRenderer("first", true));
    // The exact name matters: if this declaration outlived the build, adding "p" again in the
    // second one would return null and log a duplicate.
    auto* kept = m.addParameter("p", ESPT_CONSTANT, ESPVT_FLOAT, 1, true);
    ASSERT_TRUE(m.beginTechnique("t", true));
    ASSERT_TRUE(m.addRenderPass(s, State()));
    // bindParameter needs the record of an ended technique, so the technique is ended right inside
    // the argument list.
    ASSERT_TRUE(m.bindParameter(kept, ESPT_CONSTANT, m.endTechnique(false, 0), 0, 0, 0));
    const u16 first = m.endMaterialRenderer();
    ASSERT_NE(first, 0xFFFF);

    // The next one, begun on another thread, sees none of it.
    u16 second = 0xFFFF;
    bool fresh = false;
    std::thread other([&] {
        if (!m.beginMaterialRenderer("second", true))
            return;
        // Asked before anything is declared, so a leftover parameter or open technique from the
        // first build would show here.
        fresh = m.findParameter("p") == nullptr && !m.isTechniqueBegun();
        auto* again = m.addParameter("p", ESPT_CONSTANT, ESPVT_FLOAT, 1, true);
        m.addParameter("q", ESPT_CONSTANT, ESPVT_FLOAT, 1, true);
        if (m.beginTechnique("t", true) && m.addRenderPass(s, State()))
            m.bindParameter(again, ESPT_CONSTANT, m.endTechnique(false, 0), 0, 0, 0);
        // The build belongs to the thread that began it, so it has to end on this one too.
        second = m.endMaterialRenderer();
    });
    other.join();
    EXPECT_TRUE(fresh);
    ASSERT_NE(second, 0xFFFF);
    EXPECT_FALSE(log.has("Duplicate parameter name : p", 3));
    EXPECT_FALSE(log.has("Material renderer build called from another thread", 3));
    EXPECT_EQ(renderer(second).getTechniqueCount(), 1);
    EXPECT_EQ(renderer(second).getParameterCount(), 1); // "q" is unused
    // The second build must not disturb a finished renderer: the first keeps its own parameter and
    // technique.
    EXPECT_EQ(renderer(first).getParameterIDByName("p"), 0);
    EXPECT_STREQ(renderer(first).getTechnique(0).Name.c_str(), "t");
}

namespace {
// A driver type without a fallback shader.
class NoFallbackDriver : public TextureDriver
{
public:
    // The manager finds no fallback shader for this driver type. The override takes effect only
    // once the base constructors are done, so the type has to be asked for after that.
    u32 getDriverType() const override { return 1; }
};
} // namespace

TEST(RendererBuilderNoFallback, RendererWithoutTechniqueIsReplacedOnceThenRefused)
{
    testsupport::RecordingLogger log;
    boost::intrusive_ptr<NoFallbackDriver> driver(new NoFallbackDriver(), false);
    CMaterialRendererManager& m = *driver->getMaterialRendererManager();
    EXPECT_EQ(m.getInvalidShader(), nullptr);
    ASSERT_TRUE(m.beginMaterialRenderer("hopeless", true));
    ASSERT_TRUE(m.beginTechnique("t"));
    // With no fallback shader to put in, the technique is left without a pass.
    EXPECT_FALSE(m.addRenderPass(boost::intrusive_ptr<IShader>(), State()));
    // Ending logs that it turns to the fallback, which can't be built either, and then gives up
    // with the invalid id. Nothing is registered under the name, and the build is closed so that
    // another can begin.
    EXPECT_EQ(m.endMaterialRenderer(), 0xFFFF);
    EXPECT_TRUE(log.has("MaterialRenderer is not valid, using pink wireframe.", 3));
    EXPECT_EQ(m.getMaterialRendererID("hopeless"), 0xFFFF);
    EXPECT_EQ(m.getMaterialRendererCount(), 0);
    EXPECT_FALSE(m.isBuilding());
}
