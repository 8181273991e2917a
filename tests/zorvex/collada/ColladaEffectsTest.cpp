// Effects to material renderers (both profiles), materials from material
// records and the vertex-attribute maps of material bindings, over table
// shader doubles.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "CTableShaderManager.h"
#include "ColladaTestSupport.h"
#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/collada/ColladaEffects.h"
#include "support/EngineEffectFiles.h"
#include "zorvex/scene/CMeshBuffer.h"
#include "zorvex/scene/IShadowVolumeSceneNode.h"
#include "zorvex/video/CGlobalMaterialParameterManager.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/CMaterialVertexAttributeMap.h"
#include "zorvex/video/ITexture.h"

using namespace zorvex;
using namespace zorvex::collada;
using namespace testsupport;
using colladatest::ManagerFixture;
using RendererPtr = boost::intrusive_ptr<video::CMaterialRenderer>;

namespace {

// The bytes are copied in memory order with no padding, so T must be trivially copyable. Four
// floats give 16 bytes, the size of one float4 value.
template <class T>
std::vector<std::uint8_t> Packed(std::initializer_list<T> values) {
    std::vector<std::uint8_t> out(values.size() * sizeof(T));
    std::memcpy(out.data(), values.begin(), out.size());
    return out;
}

// The type of the setting goes to word04 and the parameter type to word08. The count is the number
// of array elements, not of bytes or components: a matrix parameter with count 2 needs 32 floats
// in its values.
BdaeParameter Param(const std::string& name, std::int32_t settingType, std::int32_t parameterType,
                    std::vector<std::uint8_t> values, std::int32_t count = 1) {
    BdaeParameter p;
    p.name = name;
    p.word04 = settingType;
    p.word08 = parameterType;
    p.valueCount = count;
    p.values = std::move(values);
    return p;
}

// A material setting (name word 0, setting type in the second word).
BdaeParameter Setting(const std::string& name, std::int32_t settingType, std::vector<std::uint8_t> values,
                      std::int32_t count = 1) {
    // The 0 fills word04, so the setting type lands in word08, the word where an effect parameter
    // carries its parameter type. Swapping the two arguments would still compile, as both are
    // plain integers.
    BdaeParameter p = Param(name, 0, settingType, std::move(values), count);
    return p;
}

// Binds of the null profile name their shader input by semantic and carry no symbol. The target is
// an index into the effect's parameters; with kind 1 the text names a global parameter instead, as
// "SceneTime" does below.
BdaeBind NullBind(std::uint16_t semantic, std::int32_t target, std::uint8_t kind = 0, std::string global = {}) {
    BdaeBind b;
    b.semantic = semantic;
    b.kind = kind;
    b.target = target;
    b.targetText = std::move(global);
    return b;
}

// Binds of the GLES2 profile name their input by symbol and stage, so a known symbol with the
// wrong stage is not found. The target is an index into the effect's second parameter list.
BdaeBind Gles2Bind(const std::string& symbol, std::int32_t target, std::uint8_t stage = 0) {
    BdaeBind b;
    b.symbol = symbol;
    b.target = target;
    b.stage = stage;
    return b;
}

// The two shader texts joined together are the key of the shader: "color.vsh" and "color.fsh" give
// "color.vshcolor.fsh". Inputs registered for a shader must use that joined form.
BdaePass Gles2Pass(const std::string& vertex, const std::string& fragment, std::vector<BdaeBind> binds = {}) {
    BdaePass p;
    p.vertexShader = vertex;
    p.fragmentShader = fragment;
    p.binds = std::move(binds);
    return p;
}

// Only the color input is present, so a pass on this shader has nothing for the matrix, light or
// texture parameters.
const STableShaderInputs kPlainInputs{{{"uColor", video::ESPT_CONSTANT, video::ESPVT_FLOAT4}}, {}};
// The last numbers 2, 3 and 1 are array sizes and agree with the counts of the Matrix, Light and
// Texture parameters in ColorEffect. Change both places together.
const STableShaderInputs kColorInputs{{{"uColor", video::ESPT_CONSTANT, video::ESPVT_FLOAT4},
                                       {"uMatrix", video::ESPT_CONSTANT, video::ESPVT_FLOAT4X4, 255, 2},
                                       {"uLight", video::ESPT_LIGHT, video::ESPVT_LIGHT, 255, 3},
                                       {"uTexture", video::ESPT_TEXTURE, video::ESPVT_SAMPLER2D, 0, 1}},
                                      {}};

// Adds a table-shader driver of type 16 to the file and logger support of ManagerFixture. Tests of
// the null profile use the inherited driver, tests of the GLES2 profile use gles2.
struct EffectsFixture : ManagerFixture {
    // The false makes the pointer take over the reference the new object starts with; adding
    // another one would leak the driver.
    boost::intrusive_ptr<CTableShaderDriver> gles2{new CTableShaderDriver(16), false};
    // Bound to an object inside the driver, so it must stay declared after gles2: members are
    // initialized in order of declaration.
    CTableShaderManager& shaders = gles2->getTableShaders();
    EffectsFixture() {
        // The defaults serve each key without inputs of its own, such as "auto.vshauto.fsh". Only
        // the plain shader gets a smaller set.
        shaders.setDefaultInputs(kColorInputs);
        shaders.setInputs("plain.vshplain.fsh", kPlainInputs);
    }

    // An effect of the GLES2 profile with one technique of one pass bound
    // to the color, matrix, light and texture inputs.
    static BdaeEffect ColorEffect(const std::string& id) {
        BdaeEffect e;
        e.id = id;
        // The bind targets 0 to 3 index the parameter list filled below, so the order of that list
        // matters. Technique "u" binds the color alone, which lets tests tell the two techniques
        // apart.
        e.gles2Techniques = {{"t", {Gles2Pass("color.vsh", "color.fsh",
                                              {Gles2Bind("uColor", 0), Gles2Bind("uMatrix", 1), Gles2Bind("uLight", 2),
                                               Gles2Bind("uTexture", 3)})}},
                             {"u", {Gles2Pass("plain.vsh", "plain.fsh", {Gles2Bind("uColor", 0)})}}};
        // Index 1 is the parameter list of the GLES2 profile; the null profile reads index 0,
        // which stays empty here.
        e.parameters[1] = {Param("Color", 7, 0, Packed<float>({0.25f, 0.5f, 0.75f, 1})),
                           Param("Matrix", 10, 0, {}, 2), Param("Light", 17, video::ESPT_LIGHT, {}, 3),
                           Param("Texture", 11, video::ESPT_TEXTURE, {}, 1)};
        // Two 4x4 matrices lie one after the other. A step of 5 walks the diagonal, so the loop
        // sets elements 0, 5, 10, 15 and 16, 21, 26, 31 to one. The two values after it then
        // disturb element 1 of each matrix, one below and one above the tolerance.
        std::vector<float> matrices(32, 0.0f);
        for (int i = 0; i < 4; ++i) matrices[i * 5] = matrices[16 + i * 5] = 1.0f;
        matrices[1] = 5e-7f;   // identity within 1e-6
        matrices[16 + 1] = 1e-5f; // not
        // 32 floats of 4 bytes make 128 bytes. The values must be sized before the copy, since
        // Param was given an empty vector.
        e.parameters[1][1].values.resize(128);
        std::memcpy(e.parameters[1][1].values.data(), matrices.data(), 128);
        // One text for each of the three light elements. The "#" in the middle ends the reading,
        // so "lamp" is requested and "lamp2" is not.
        e.parameters[1][2].texts = {"lamp", "#", "lamp2"};
        // An index into the image list of the file, so each file using this effect for its
        // textures needs an image at index 0.
        e.parameters[1][3].samplerImages = {0};
        return e;
    }

    std::string writeColorFile(const std::string& name = "color.bdae") {
        // The image file must be on disk before an effect is built, because the default of the
        // Texture parameter is loaded from it.
        writeTexture("tex.bmp");
        BdaeFile f;
        f.images = {{"tex", "tex.bmp", 0, 0}};
        f.effects = {ColorEffect("fx")};
        return write(name, f);
    }
};

// A mesh of one given buffer, for the vertex-attribute maps.
class COneBufferMesh : public IMesh {
public:
    // The mesh shares the buffer with the test, which keeps its own reference.
    COneBufferMesh(const CColladaDatabase& database, const boost::intrusive_ptr<scene::CMeshBuffer>& buffer)
        : IMesh(database), m_buffer(buffer) {}
    boost::intrusive_ptr<scene::IMesh> clone() const override { return nullptr; }
    u32 getMeshBufferCount() const override { return 1; }
    // Indices past the single buffer give null rather than reading outside the mesh.
    boost::intrusive_ptr<scene::CMeshBuffer> getMeshBuffer(u32 i) const override { return i == 0 ? m_buffer : nullptr; }
    // The tests hand the material to the map builder as an argument of its own, so the mesh has
    // none to offer.
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32) const override { return nullptr; }
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(u32) const override {
        return nullptr;
    }
    void setMaterial(u32, const boost::intrusive_ptr<video::CMaterial>&,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>&) override {}
    const core::aabbox3d<f32>& getBoundingBox() const override { return m_box; }
    void setBoundingBox(const core::aabbox3d<f32>& box) override { m_box = box; }
    std::uint32_t getMeshKind() const override { return EMK_STATIC; }

private:
    boost::intrusive_ptr<scene::CMeshBuffer> m_buffer;
    core::aabbox3d<f32> m_box;
};

// Looking the renderer up by name through its id shows that it was registered with the driver's
// manager, not merely returned to the caller.
RendererPtr Renderer(video::IVideoDriver* driver, const char* name) {
    auto* manager = driver->getMaterialRendererManager();
    return manager->getMaterialRenderer(manager->getMaterialRendererID(name));
}

} // namespace

// With the null driver the effect's content plays no part: names, indices and even an unknown name
// lead to the same renderer, and nothing is logged as an error. The GLES2 driver reports an
// unknown name instead.
TEST_F(EffectsFixture, NullDriverMapsEveryEffectToOneNullRenderer) {
    BdaeFile f;
    f.effects = {ColorEffect("a"), ColorEffect("b")};
    BdaeMaterial material;
    material.id = "m";
    material.effectUrl = "#a";
    f.materials = {material};
    BdaeNode node;
    node.id = "n";
    BdaeInstance instance;
    instance.url = "#g";
    instance.bindings = {{"", "#m", 0, {}}};
    // An entry that does match the technique name "NULL", mapping slot 1 to attribute 17. The
    // missing map at the end is therefore not caused by a missing entry.
    instance.bindings[0].tables[2] = {{"NULL", {{{1, 17}}}}};
    node.instances = {instance};
    f.visualScenes = {{"scene", "", {node}}};
    CColladaDatabase db(write("null.bdae", f).c_str(), nullptr);

    const RendererPtr a = db.constructEffect(driver.get(), "a");
    ASSERT_TRUE(a);
    EXPECT_STREQ(a->getName(), "NULL");
    EXPECT_EQ(db.constructEffect(driver.get(), 1), a);
    EXPECT_EQ(db.constructEffect(driver.get(), "missing"), a);
    ASSERT_EQ(a->getTechniqueCount(), 1);
    EXPECT_STREQ(a->getTechnique(0).Name.c_str(), "NULL");
    ASSERT_EQ(a->getTechnique(0).PassCount, 1);
    const auto& state = a->getPass(0, 0).RenderState;
    // Bit 0 is the low byte of the blend factors, 0x1800 is depth function 3 shifted to bit 11,
    // and 0x1800000 sets bits 23 and 24, depth test and depth mask.
    EXPECT_EQ(state.Flags, 0x1801801u);
    EXPECT_EQ(state.PolygonOffsetUnits, 1.0f);
    EXPECT_STREQ(a->getPass(0, 0).Shader->getName(), "NULL");

    const boost::intrusive_ptr<video::CMaterial> m = db.constructMaterial(driver.get(), "m");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->getRenderer(), a);
    boost::intrusive_ptr<scene::CMeshBuffer> buffer(
        new scene::CMeshBuffer(video::CVertexStreams::allocateForMask(0x20001), video::CPrimitiveStream()));
    // The path goes from the node to its first instance, through the instance's record read as
    // geometry, to the first material binding. The view must be valid before it is passed on.
    const RecordView<SMaterialBinding> binding = db.findNode("n")
                                                     .list(&SNode::instances)[0]
                                                     .followAs<SInstanceGeometry>(&SInstance::record)
                                                     .list(&SInstanceGeometry::bindings)[0];
    ASSERT_TRUE(binding);
    const boost::intrusive_ptr<COneBufferMesh> mesh(new COneBufferMesh(db, buffer));
    EXPECT_FALSE(getDefaultFactory().createMaterialVertexAttributeMap(db, binding, mesh.get(), m.get(), 0, false));
    EXPECT_EQ(countLevel(ELL_ERROR), 0u);
}

TEST_F(EffectsFixture, Gles2EffectBuildsOnceWithItsDefaults) {
    CColladaDatabase db(writeColorFile().c_str(), nullptr);
    CRootSceneNode root;
    // The root collects the light references found during the build, because a light is named by
    // text and has to be resolved later.
    const RendererPtr r = db.constructEffect(gles2.get(), "fx", &root);
    ASSERT_TRUE(r);
    EXPECT_STREQ(r->getName(), "fx");
    // Both techniques are built, not only the first, so a material can choose either of them by
    // name.
    ASSERT_EQ(r->getTechniqueCount(), 2);
    // One shader per key of a pass's texts.
    EXPECT_EQ(shaders.Created, (std::vector<std::string>{"color.vshcolor.fsh", "plain.vshplain.fsh"}));
    EXPECT_EQ(r->getPass(0, 0).Shader, shaders.getShader(shaders.getShaderId("color.vshcolor.fsh")));

    const u16 color = r->getParameterIDByName("Color");
    ASSERT_NE(color, 0xFFFF);
    core::vector4d<f32> value;
    ASSERT_TRUE(r->getParameter(color, 0, value));
    EXPECT_EQ(value, core::vector4d<f32>(0.25f, 0.5f, 0.75f, 1));

    // Matrices: the near-identity element is left neutral, the other written.
    const u16 matrix = r->getParameterIDByName("Matrix");
    core::CMatrix4<f32> m0, m1;
    ASSERT_TRUE(r->getParameter(matrix, 0, m0));
    ASSERT_TRUE(r->getParameter(matrix, 1, m1));
    EXPECT_EQ(m0[1], 0.0f);
    EXPECT_EQ(m1[1], 1e-5f);

    // The texture of the sampler's image; light texts up to the "#" alone.
    boost::intrusive_ptr<video::ITexture> texture;
    ASSERT_TRUE(r->getParameterTexture(r->getParameterIDByName("Texture"), 0, texture));
    EXPECT_TRUE(texture);
    EXPECT_EQ(texture, db.getResFile()->getTexture(db.getImage("tex")));
    // The parameter has three elements, yet only the one before the "#" leaves a request.
    ASSERT_EQ(root.getPendingLightParameters().size(), 1u);
    const auto& light = root.getPendingLightParameters()[0];
    EXPECT_STREQ(light.lightReference.c_str(), "lamp");
    EXPECT_EQ(light.kind, CRootSceneNode::ELPK_MATERIAL_RENDERER);
    EXPECT_EQ(light.renderer, r);
    EXPECT_EQ(light.parameterId, r->getParameterIDByName("Light"));
    EXPECT_EQ(light.arrayIndex, 0u);

    // A second request returns the same renderer and writes nothing again.
    ASSERT_TRUE(r->setParameter(color, 0, core::vector4d<f32>(9, 9, 9, 9)));
    EXPECT_EQ(db.constructEffect(gles2.get(), "fx", &root), r);
    ASSERT_TRUE(r->getParameter(color, 0, value));
    EXPECT_EQ(value, core::vector4d<f32>(9, 9, 9, 9));
    EXPECT_EQ(root.getPendingLightParameters().size(), 1u);
    EXPECT_EQ(countLevel(ELL_ERROR), 0u);
}

TEST_F(EffectsFixture, MissingEffectsAskForThePinkWireFrame) {
    // The fallback renderer itself needs the GLSL manager's pink shader
    // (built in the GL tests); here only the request is seen.
    CColladaDatabase db(writeColorFile().c_str(), nullptr);
    db.constructEffect(gles2.get(), "missing");
    EXPECT_TRUE(logger.has("Effect could not be loaded, using pink wireframe.", ELL_ERROR));
    // The log is emptied so that the next check can only be met by the request with index -1, not
    // by the message left from the unknown name.
    logger.entries.clear();
    db.constructEffect(gles2.get(), -1);
    EXPECT_TRUE(logger.has("Effect could not be loaded, using pink wireframe.", ELL_ERROR));
}

// Effects in the list add their techniques in order, and a name already taken is skipped. "shared"
// keeps the two passes of the first effect, though the second effect has a one-pass technique of
// the same name.
TEST_F(EffectsFixture, RepeatedTechniquesAreBuiltOnceFromTheFirstEffect) {
    BdaeFile f;
    BdaeEffect a, b;
    a.id = "a";
    a.nullTechniques = {{"shared", {BdaePass{}, BdaePass{}}}};
    b.id = "b";
    b.nullTechniques = {{"shared", {BdaePass{}}}, {"own", {BdaePass{}}}};
    f.effects = {a, b};
    CColladaDatabase db(write("two.bdae", f).c_str(), nullptr);
    SEffectList list;
    // Each entry pairs a database with an effect, so a renderer can be put together from several
    // effects.
    list.entries = {{db, db.getEffect("a")}, {db, db.getEffect("b")}};
    const std::int32_t before = SProfileNullTraits::peekShaderCounter();
    const RendererPtr r = createMaterialRendererForDriver(db, driver.get(), "pair", list, nullptr);
    ASSERT_TRUE(r);
    // Each built pass uses one number: two for "shared" of the first effect and one for "own". The
    // skipped "shared" of the second effect uses none, or the counter would be at before + 4.
    EXPECT_EQ(SProfileNullTraits::peekShaderCounter(), before + 3);
    ASSERT_EQ(r->getTechniqueCount(), 2);
    EXPECT_STREQ(r->getTechnique(0).Name.c_str(), "shared");
    EXPECT_EQ(r->getTechnique(0).PassCount, 2);
    EXPECT_STREQ(r->getTechnique(1).Name.c_str(), "own");
    // Placeholder shaders named by the counter.
    EXPECT_STREQ(r->getPass(0, 0).Shader->getName(), std::to_string(before).c_str());
    EXPECT_STREQ(r->getPass(1, 0).Shader->getName(), std::to_string(before + 2).c_str());
    // An empty list gives no renderer at all, rather than one without techniques.
    EXPECT_FALSE(createMaterialRendererForDriver(db, driver.get(), "none", SEffectList{}, nullptr));
}

TEST_F(EffectsFixture, NullProfileBindsBySemanticAndDeclaresGlobals) {
    BdaeFile f;
    BdaeEffect e;
    e.id = "fx";
    BdaePass pass;
    pass.renderStates.blendFactors = 0x64;
    pass.renderStates.stateWord = (3u << 12) | (1u << 22) | (1u << 23);
    pass.renderStates.blendColor = 0x11223344;
    pass.renderStates.lineWidth = 2;
    // Four cases in order: a good bind, a semantic that is not known, a bind to a global
    // parameter, and a known semantic whose target 5 lies past the two parameters.
    pass.binds = {NullBind(video::ESPT_DIFFUSE_COLOR, 0), NullBind(255, 0),
                  NullBind(video::ESPT_TIME, 0, 1, "SceneTime"), NullBind(video::ESPT_DIFFUSE_COLOR, 5)};
    e.nullTechniques = {{"t", {pass}}};
    e.parameters[0] = {Param("Diffuse", 7, video::ESPT_DIFFUSE_COLOR, Packed<float>({1, 0, 0, 1})),
                       Param("Grid", 9, 0, {}, 1)};
    // More than one dimension is not supported, so Grid is dropped with a warning. That is why the
    // renderer ends up with one parameter, Diffuse.
    e.parameters[0][1].dimension = 2;
    f.effects = {e};
    CColladaDatabase db(write("null-profile.bdae", f).c_str(), nullptr);
    // Peeking does not advance the counter, so this is the name the next pass will ask for. A
    // shader registered under it beforehand is used in place of a placeholder, which gives the
    // binds real inputs to match. Nothing may build a pass of this profile in between.
    const std::string shaderName = std::to_string(SProfileNullTraits::peekShaderCounter());
    auto* nullShaders = static_cast<video::CNullShaderManager*>(driver->getShaderManager());
    boost::intrusive_ptr<video::IShader> shader(new CTableShader(
        nullShaders->getNextFreeId(),
        {{"diffuse", video::ESPT_DIFFUSE_COLOR, video::ESPVT_FLOAT4}, {"time", video::ESPT_TIME, video::ESPVT_FLOAT}}, {},
        0, 0, driver.get()));
    ASSERT_TRUE(nullShaders->addShader(shaderName.c_str(), shader));

    SEffectList list;
    list.entries = {{db, db.getEffect("fx")}};
    const RendererPtr r = createMaterialRendererForDriver(db, driver.get(), "fx", list, nullptr);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->getPass(0, 0).Shader, shader);
    const auto& state = r->getPass(0, 0).RenderState;
    // The depth function moves from bit 12 down to bit 11, while bits 22 and 23 move up to 23 and
    // 24. The blend factors 0x64 stay in the low byte.
    EXPECT_EQ(state.Flags, 0x64u | (3u << 11) | (1u << 23) | (1u << 24));
    EXPECT_EQ(state.BlendColor.color, 0x11223344u);
    EXPECT_EQ(state.LineWidth, 2.0f);
    ASSERT_EQ(r->getParameterCount(), 1);
    EXPECT_STREQ(r->getParameterDef(0)->Name.c_str(), "Diffuse");
    EXPECT_EQ(r->getParameterDef(0)->ValueType, video::ESPVT_FLOAT4);
    // 0xFFFF is the id for a parameter that was not found, so any other value shows that the bind
    // declared the global.
    EXPECT_NE(driver->getGlobalMaterialParameterManager()->getParameterID("SceneTime"), 0xFFFF);
    EXPECT_TRUE(logger.has("fx/Grid: multidimensional parameters not supported yet", ELL_WARNING));
    EXPECT_TRUE(logger.has("fx/t: invalid bind symbol: unknown", ELL_ERROR));
    // A bind to a parameter index beyond the list is passed over: its
    // symbol is found, so there is nothing to report.
    EXPECT_FALSE(logger.has("fx/t: invalid bind symbol: Diffuse Color", ELL_ERROR));
}

// With neither parameters nor binds in the effect, the build falls back to the inputs of the
// shader. The key "auto.vshauto.fsh" has no inputs of its own and gets the color defaults, so
// names such as "uColor" become parameter names.
TEST_F(EffectsFixture, EffectWithoutParametersOrBindsBindsAutomatically) {
    BdaeFile f;
    BdaeEffect e;
    e.id = "auto";
    e.gles2Techniques = {{"t", {Gles2Pass("auto.vsh", "auto.fsh")}}};
    f.effects = {e};
    CColladaDatabase db(write("auto.bdae", f).c_str(), nullptr);
    const RendererPtr r = db.constructEffect(gles2.get(), "auto");
    ASSERT_TRUE(r);
    // The renderer's parameters come from the shader's inputs.
    EXPECT_NE(r->getParameterIDByName("uColor"), 0xFFFF);
    EXPECT_NE(r->getParameterIDByName("uTexture"), 0xFFFF);
}

TEST_F(EffectsFixture, EffectsBuildOnTwoThreadsAtOnce) {
    // A loading thread and the main thread construct effects of their own
    // files at the same time: the loading lock keeps the renderer manager's
    // one build to one thread at a time, so none is refused or mixed.
    constexpr int kEffects = 8;
    // Each thread reads a file of its own, and the effect ids carry the file number, so no name is
    // requested by both threads. Only the driver and its managers are shared.
    std::string paths[2];
    for (int file = 0; file < 2; ++file) {
        BdaeFile f;
        for (int i = 0; i < kEffects; ++i) {
            BdaeEffect e;
            e.id = "fx" + std::to_string(file) + "_" + std::to_string(i);
            // The shader texts are the same in all effects, so both threads ask for the same
            // shader keys while they build different renderers.
            e.gles2Techniques = {{"t", {Gles2Pass("plain.vsh", "plain.fsh")}}, {"u", {Gles2Pass("auto.vsh", "auto.fsh")}}};
            f.effects.push_back(e);
        }
        paths[file] = write("threads" + std::to_string(file) + ".bdae", f);
    }
    // Each thread counts in its own element, so the counters need no lock. They are read only
    // after the join.
    int built[2] = {0, 0};
    auto construct = [&](int file) {
        // The database is local to the call, so each thread opens and releases its own.
        CColladaDatabase db(paths[file].c_str(), nullptr);
        for (int i = 0; i < kEffects; ++i) {
            const RendererPtr r = db.constructEffect(gles2.get(), ("fx" + std::to_string(file) + "_" + std::to_string(i)).c_str());
            // Checking the count and the name of the second technique catches a renderer that
            // received techniques from the other thread's build, not just one that was refused.
            if (r && r->getTechniqueCount() == 2 && std::strcmp(r->getTechnique(1).Name.c_str(), "u") == 0) ++built[file];
        }
    };
    std::thread loader(construct, 1);
    // File 0 is built on the calling thread while the loader works on file 1. Joining before this
    // call would run the two one after the other and test nothing.
    construct(0);
    loader.join();
    EXPECT_EQ(built[0], kEffects);
    EXPECT_EQ(built[1], kEffects);
    EXPECT_FALSE(logger.has("Material renderer build called from another thread", ELL_ERROR));
    EXPECT_FALSE(logger.has("Trying to create a newly material renderer while already creating one", ELL_ERROR));
}

TEST_F(EffectsFixture, Gles2BindsAreCheckedByNameStageAndIndex) {
    BdaeFile f;
    BdaeEffect e = ColorEffect("fx");
    // In order: a good bind, an unknown symbol, a known symbol in stage 2, and a known symbol
    // whose target 9 is past the four parameters. The good bind comes first, and the build still
    // succeeds with the bad ones after it.
    e.gles2Techniques[0].passes[0].binds = {Gles2Bind("uColor", 0), Gles2Bind("nothing", 0), Gles2Bind("uColor", 0, 2),
                                            Gles2Bind("uColor", 9)};
    f.effects = {e};
    CColladaDatabase db(write("binds.bdae", f).c_str(), nullptr);
    ASSERT_TRUE(db.constructEffect(gles2.get(), "fx"));
    EXPECT_TRUE(logger.has("fx/t: invalid bind symbol: nothing", ELL_ERROR));
    // The input of stage 2 is not found; a target past the parameters is
    // passed over without a message.
    std::size_t refused = 0;
    // Adds 1 for each entry with exactly this text. The count matters: stage 2 accounts for one
    // message, and a report for target 9 would raise it to two.
    for (const auto& entry : logger.entries) refused += entry.text == "fx/t: invalid bind symbol: uColor";
    EXPECT_EQ(refused, 1u);
}

// The effect exists but has no technique, so the request returns null and the error names the
// effect. This differs from an unknown effect, which asks for the pink wireframe.
TEST_F(EffectsFixture, FailedBuildIsReported) {
    BdaeFile f;
    BdaeEffect e;
    e.id = "empty";
    f.effects = {e};
    CColladaDatabase db(write("empty.bdae", f).c_str(), nullptr);
    EXPECT_FALSE(db.constructEffect(gles2.get(), "empty"));
    EXPECT_TRUE(logger.has("failed to create material renderer empty", ELL_ERROR));
}

TEST_F(EffectsFixture, MaterialsTakeTheirSettings) {
    writeTexture("tex.bmp");
    writeTexture("other.bmp");
    BdaeFile f;
    f.images = {{"tex", "tex.bmp", 0, 0}, {"other", "other.bmp", 0, 0}};
    f.effects = {ColorEffect("fx")};
    // Builds the setting that chooses a technique: of its two texts, the second holds the name.
    auto technique = [](const std::string& name) {
        BdaeParameter p = Setting("tech", 20, {}, 2);
        p.texts = {"x", name};
        return p;
    };
    BdaeMaterial good;
    good.id = "good";
    good.effectUrl = "#fx";
    good.settings = {Setting("Color", 7, Packed<float>({1, 2, 3, 4})), technique("u")};
    good.settings.push_back(Setting("Texture", 11, {}));
    // Image 1 is "other", while the effect's default is image 0, so the check below can tell the
    // material's own texture from the default.
    good.settings.back().samplerImages = {1};
    BdaeMaterial bad = good;
    bad.id = "bad";
    // Three faults in one material: a sampler given where a float4 is wanted, one matrix where the
    // parameter has two, and a technique that does not exist. Each setting is refused on its own,
    // and the material is still made.
    bad.settings = {Setting("Color", 11, {}), Setting("Matrix", 10, {}, 1), technique("missing")};
    bad.settings[0].samplerImages = {0};
    f.materials = {good, bad};
    CColladaDatabase db(write("materials.bdae", f).c_str(), nullptr);
    CRootSceneNode root;

    const boost::intrusive_ptr<video::CMaterial> m = db.constructMaterial(gles2.get(), "good", &root);
    ASSERT_TRUE(m);
    EXPECT_STREQ(m->getName().c_str(), "good");
    EXPECT_EQ(m->getRenderer(), Renderer(gles2.get(), "fx"));
    // Technique "u" is the second one of the effect, so its index is 1. The default would be 0.
    EXPECT_EQ(m->getBaseTechnique(), 1);
    core::vector4d<f32> color;
    ASSERT_TRUE(m->getParameterCvt(m->getParameterID("Color"), 0, color));
    EXPECT_EQ(color.X, 1);
    EXPECT_EQ(color.Z, 3);
    boost::intrusive_ptr<video::ITexture> texture;
    ASSERT_TRUE(m->getParameterTexture(m->getParameterID("Texture"), 0, texture));
    EXPECT_EQ(texture, db.getResFile()->getTexture(db.getImage("other")));
    EXPECT_EQ(countLevel(ELL_ERROR), 0u);

    // Index 1 is the second record of the file, the bad material.
    const boost::intrusive_ptr<video::CMaterial> b = db.constructMaterial(gles2.get(), 1, &root);
    ASSERT_TRUE(b);
    // An unknown technique name leaves the base technique at 0.
    EXPECT_EQ(b->getBaseTechnique(), 0);
    EXPECT_TRUE(logger.has("parameter type mismatch when setting \"bad/Color\": want float4, got sampler2D", ELL_ERROR));
    EXPECT_TRUE(logger.has("Not enough elements in parameter array \"bad/Matrix\"", ELL_ERROR));
    ASSERT_TRUE(b->getParameter(b->getParameterID("Color"), 0, color));
    EXPECT_EQ(color, core::vector4d<f32>(0.25f, 0.5f, 0.75f, 1)); // the renderer's default

    // With the root holding a material of that id, it is returned as is.
    root.addMaterial(m);
    // The same pointer as m shows that the root is asked before anything is built; a new material
    // would have equal settings but another address.
    EXPECT_EQ(getDefaultFactory().createMaterial(db, gles2.get(), db.getMaterial("good"), &root), m);
    EXPECT_FALSE(db.constructMaterial(gles2.get(), "missing"));
}

TEST_F(EffectsFixture, AttributeMapTableFollowsTheDriverType) {
    BdaeFile f;
    f.effects = {ColorEffect("fx")};
    BdaeNode node;
    node.id = "n";
    BdaeInstance instance;
    instance.url = "#g";
    instance.bindings = {{"", "#m", 0, {}}};
    // Table k maps shader slot 20 to attribute 17 + k... of the streams.
    const std::uint8_t sources[4] = {0, 17, 18, 0};
    // Each table also has an entry for a technique the effect does not have. It must not disturb
    // the lookup for "t".
    for (int k = 0; k < 4; ++k) instance.bindings[0].tables[k] = {{"t", {{{20, sources[k]}}}}, {"absent", {{}}}};
    node.instances = {instance};
    f.visualScenes = {{"scene", "", {node}}};
    // The maps cached in the file hold renderers of these drivers: the
    // drivers go after the file.
    std::vector<boost::intrusive_ptr<CTableShaderDriver>> drivers;
    CColladaDatabase db(write("maps.bdae", f).c_str(), nullptr);
    const RecordView<SMaterialBinding> binding = db.findNode("n")
                                                     .list(&SNode::instances)[0]
                                                     .followAs<SInstanceGeometry>(&SInstance::record)
                                                     .list(&SInstanceGeometry::bindings)[0];
    ASSERT_TRUE(binding);
    // Streams of Position, Normal and Color0: stream indices 0, 1, 2.
    boost::intrusive_ptr<scene::CMeshBuffer> buffer(
        new scene::CMeshBuffer(video::CVertexStreams::allocateForMask(0x60001), video::CPrimitiveStream()));
    const boost::intrusive_ptr<COneBufferMesh> mesh(new COneBufferMesh(db, buffer));
    struct Case {
        u32 type;
        u8 slot20;
    };
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> first;
    // Driver types 16 and 8 read table 2, types 1 and 4 read table 1, and types 32 and 256 end at
    // stream 0.
    for (const Case& c : {Case{16, 2}, Case{8, 2}, Case{1, 1}, Case{4, 1}, Case{32, 0}, Case{256, 0}}) {
        SCOPED_TRACE(c.type);
        boost::intrusive_ptr<CTableShaderDriver> typed(new CTableShaderDriver(c.type), false);
        // Keeps the driver alive past this round of the loop, because the map cached in the first
        // round outlives it.
        drivers.push_back(typed);
        typed->getTableShaders().setDefaultInputs(kColorInputs);
        typed->getTableShaders().setInputs("plain.vshplain.fsh", kPlainInputs);
        SEffectList list;
        list.entries = {{db, db.getEffect("fx")}};
        // The profile is named directly rather than chosen from the driver type, so the same GLES2
        // effect can be built for all these types.
        const RendererPtr r =
            createMaterialRendererForProfile<SProfileGLES2Traits>(db, typed.get(), "fx", list, nullptr);
        ASSERT_TRUE(r);
        const boost::intrusive_ptr<video::CMaterial> material = video::CMaterial::allocate(r, "m");
        const auto map =
            getDefaultFactory().createMaterialVertexAttributeMap(db, binding, mesh.get(), material.get(), 0, true);
        ASSERT_TRUE(map);
        // Slot 20 goes through the table to an attribute, then to the index of that attribute's
        // stream. For type 16 that is 20 to 18 to stream 2.
        EXPECT_EQ(map->getPassMaps(0)[0]->Entries[20], c.slot20);
        // The table says nothing about slot 17, so it keeps its own attribute, Normal, which is
        // stream 1.
        EXPECT_EQ(map->getPassMaps(0)[0]->Entries[17], 1);
        // Technique "u" has no entry: the shared table of the streams alone.
        EXPECT_EQ(map->getPassMaps(1)[0]->Entries[20], 0xFF);
        EXPECT_EQ(map->getPassMaps(1)[0]->Entries[18], 2);
        // The first map is cached in the binding record and linked into the
        // file's list once; rebuilt maps are returned but not cached.
        if (!first) first = map;
        // The last argument is false here, so the cached map is returned, even when this round's
        // driver has another type. With true, as above, a new map is built for the given material.
        EXPECT_EQ(getDefaultFactory().createMaterialVertexAttributeMap(db, binding, mesh.get(), material.get(), 0, false),
                  first);
        EXPECT_EQ(db.getFirstMaterialBinding().address(), binding.address());
        // The binding heads the list and has no successor, so repeated requests did not link it a
        // second time.
        EXPECT_FALSE(db.getNextMaterialBinding(binding));
    }
    // Types with no table (here 0x800) give no map.
    boost::intrusive_ptr<CTableShaderDriver> other(new CTableShaderDriver(0x800), false);
    drivers.push_back(other);
    SEffectList list;
    list.entries = {{db, db.getEffect("fx")}};
    const RendererPtr r = createMaterialRendererForProfile<SProfileGLES2Traits>(db, other.get(), "fx", list, nullptr);
    ASSERT_TRUE(r);
    EXPECT_FALSE(getDefaultFactory().createMaterialVertexAttributeMap(db, binding, mesh.get(),
                                                                      video::CMaterial::allocate(r).get(), 0, true));
    // Choosing the profile by driver type gives no renderer for 0x800, although the same list was
    // built just above with the profile named directly.
    EXPECT_FALSE(createMaterialRendererForDriver(db, other.get(), "fx2", list, nullptr));
}

// The fields of the three source words are moved into one word of flags. Each row sets one group
// of bits and leaves the rest zero, so a wrong shift shows up by itself. For example, equation 5
// at bit 12 of the blend word, 0x5000, becomes 0x500.
TEST(ColladaEffects, RenderStateBlockConversion) {
    struct Case {
        std::uint32_t blendFactors, blendWord, stateWord, flags;
    };
    const Case cases[] = {
        {0x01, 0, 0, 0x01},
        {0xFFFFFF35, 0, 0, 0x35},                          // only the low byte of the factors
        {0, 5u << 12 | 2u << 30 | 0x0FFF, 0, 5u << 8 | 2u << 14}, // equation and cull face
        {0, 0, 6u << 12, 6u << 11},                        // depth function
        {0, 0, 2u << 15 | 1u << 17, 2u << 16 | 1u << 18},  // polygon modes
        {0, 0, 0x1Fu << 19, 0x1Fu << 20},                  // blend, cull, front face, depth test, depth mask
        {0, 0, 1u << 24, 0},                               // an ignored bit
        {0, 0, 0x3Fu << 25 | 1u << 31, 0x3Fu << 25},       // offsets and coverage; bit 31 stays 0
    };
    for (const Case& c : cases) {
        // The empty braces zero the whole block, so fields a row does not set cannot add bits to
        // the result.
        SRenderStatesGLES block{};
        block.blendFactors = c.blendFactors;
        block.blendWord = c.blendWord;
        block.stateWord = c.stateWord;
        block.pointSize = 3;
        block.polygonOffsetUnits = 0.5f;
        const auto state = convertRenderStates(block);
        // On failure the two source words are printed in hexadecimal, which identifies the row.
        EXPECT_EQ(state.Flags, c.flags) << std::hex << c.stateWord << " " << c.blendWord;
        EXPECT_EQ(state.PointSize, 3.0f);
        EXPECT_EQ(state.PolygonOffsetUnits, 0.5f);
    }
}

namespace {

// A shadow-volume node as the stencil shadows make them: it takes the shared
// material when created and lets it go when destroyed.
class ShadowNode : public scene::IShadowVolumeSceneNode {
public:
    // Each node takes the shared material exactly once, and the destructor gives it back once. The
    // count of users stays right only while the two calls are paired.
    explicit ShadowNode(video::IVideoDriver* driver) { acquireShadowVolumeMaterial(driver); }
    ~ShadowNode() override { releaseShadowVolumeMaterial(); }
    void render(void*) override {}
    const core::aabbox3d<f32>& getBoundingBox() const override { return m_box; }
    void setShadowMesh(const boost::intrusive_ptr<scene::IMesh>&) override {}
    void updateShadowVolumes() override {}
    s32 getShadowVolumeQuery() const override { return 0; }
    u32 saveShadowVolume(const char*, bool, const core::CMatrix4<f32>*) override { return 0; }

private:
    core::aabbox3d<f32> m_box;
};

// The process working directory for the life of the object.
class WorkingDirectory {
public:
    // The old directory is saved in the initializer list, before the body changes it.
    WorkingDirectory(io::IFileSystem* fileSystem, const std::string& path)
        : m_fileSystem(fileSystem), m_previous(fileSystem->getWorkingDirectory()) {
        fileSystem->changeWorkingDirectoryTo(path.c_str());
    }
    // Runs also when a failed ASSERT leaves the test early, so later tests do not start in a
    // temporary directory.
    ~WorkingDirectory() { m_fileSystem->changeWorkingDirectoryTo(m_previous.c_str()); }

private:
    // Not owned: the file system must outlive this object, since the destructor calls it.
    io::IFileSystem* m_fileSystem;
    std::string m_previous;
};

} // namespace

TEST_F(EffectsFixture, ShadowVolumeNodesShareOneMaterial) {
    ASSERT_TRUE(WriteFile(dir.file("ShadowVolume.bdae"), BdaeBytes(MakeEngineEffectFiles().shadowVolume)));
    // The shadow-volume file was written to the test directory under its plain name, and the nodes
    // are given no path to it, so that directory has to be the working one.
    WorkingDirectory cwd(fileSystem.get(), dir.path());
    using Node = scene::IShadowVolumeSceneNode;
    // The material is shared through static functions, so this holds only if no node from an
    // earlier test is still alive.
    EXPECT_FALSE(Node::getShadowVolumeMaterial());
    // Created with one reference and held by a raw pointer, so the node lives until the matching
    // drop() below.
    auto* first = new ShadowNode(gles2.get());
    const boost::intrusive_ptr<video::CMaterial> material = Node::getShadowVolumeMaterial();
    ASSERT_TRUE(material);
    EXPECT_STREQ(material->getRenderer()->getName(), "ShadowVolume");
    EXPECT_FALSE(first->getRegisterFirstPassOnly());
    // The ids kept for the nodes must match a lookup by name in the renderer, for each technique
    // name.
    for (u8 t = 0; t < Node::ESVT_COUNT; ++t)
        EXPECT_EQ(Node::getShadowVolumeTechnique(Node::E_SHADOW_VOLUME_TECHNIQUE(t)),
                  material->getRenderer()->getTechniqueID(Node::TechniqueNames[t]));
    EXPECT_EQ(Node::getShadowVolumeTechnique(Node::ESVT_DRAW_SHADOW_ZONE), 4);
    EXPECT_EQ(manager->getFileCount(), 0u); // opened for the build only

    // The file is not opened again while a node lives.
    std::remove(dir.file("ShadowVolume.bdae").c_str());
    auto* second = new ShadowNode(gles2.get());
    EXPECT_EQ(Node::getShadowVolumeMaterial(), material);
    EXPECT_EQ(Node::getShadowVolumeMaterialUsers(), 2u);
    first->drop();
    EXPECT_EQ(Node::getShadowVolumeMaterial(), material);
    second->drop();
    // The test still holds the material in its own pointer, so this shows that the shared pointer
    // was cleared with the last node, not that the material was destroyed.
    EXPECT_FALSE(Node::getShadowVolumeMaterial());
    EXPECT_FALSE(logger.has("Effect could not be loaded, using pink wireframe."));

    // After the last node, a new one opens the file again: now missing.
    testing::internal::CaptureStdout(); // the file system reports the missing file
    auto* third = new ShadowNode(gles2.get());
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(logger.has("Effect could not be loaded, using pink wireframe.", ELL_ERROR));
    // 255 is the id of a technique that was not found. All the ids must have been looked up again,
    // otherwise those from the first file would remain.
    for (u8 t = 0; t < Node::ESVT_COUNT; ++t)
        EXPECT_EQ(Node::getShadowVolumeTechnique(Node::E_SHADOW_VOLUME_TECHNIQUE(t)), 255);
    third->drop();
    // The failed load still counted as a use, and dropping the node brings the count back to zero,
    // so the next test starts clean.
    EXPECT_EQ(Node::getShadowVolumeMaterialUsers(), 0u);
}
