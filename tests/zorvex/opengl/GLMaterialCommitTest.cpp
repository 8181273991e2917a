// Committing a material of a renderer over a GLSL program: the three
// binding runs, read back from the program's uniforms.
#include <cstring>
#include <string>
#include <vector>

#include "GLTestUtil.h"
#include "zorvex/video/CGlobalMaterialParameterManager.h"
#include "zorvex/video/CLight.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRendererManager.h"

namespace gltest {
namespace {

using namespace zorvex;
using namespace zorvex::video;

// Every uniform feeds gl_Position so that none is dropped by the linker. Where the triangle lands
// does not matter, since the test reads uniforms and no pixels. The array is twice as long as the
// parameter bound to it, and one uniform is left without a parameter on purpose.
const char* const CommitVertex =
    "attribute vec3 Vertex;\nuniform mat4 WorldViewProjection;\nuniform mat4 extra;\nuniform float unbound;\n"
    "uniform vec3 arr[4];\n"
    "void main() { gl_Position = WorldViewProjection * extra * vec4(Vertex, 1.0) + vec4(unbound, 0.0, 0.0, 0.0)\n"
    "  + 0.001 * vec4(arr[0] + arr[1] + arr[2] + arr[3], 0.0); }\n";
// Multiplying all three samples keeps the three samplers active, so each needs a binding entry.
const char* const CommitFragment =
    "uniform vec4 tint;\nuniform sampler2D texA;\nuniform sampler2D texB;\nuniform sampler2D texG;\n"
    "void main() { vec2 uv = vec2(0.5, 0.5);\n"
    "  gl_FragColor = tint * texture2D(texA, uv) * texture2D(texB, uv) * texture2D(texG, uv); }\n";

TEST_F(GLDriverTest, RendererPassCommitsItsThreeRuns)
{
    boost::intrusive_ptr<IShader> shader =
        driver->getGLSLShaderManager()->createShaderFromSource("material.commit", CommitVertex, CommitFragment);
    ASSERT_TRUE(shader);
    CGlobalMaterialParameterManager* globals = driver->getGlobalMaterialParameterManager();
    // The id is later combined with the bit 0x8000 to form a binding entry. 0xFFFF is the value
    // for a parameter that could not be added.
    const u16 globalTexture = globals->addParameter("commit.texG", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1, 255);
    ASSERT_NE(globalTexture, 0xFFFF);

    // Renderer parameters: 0 tint (colour), 1 extra (matrix), 2 and 3
    // textures, 4 two vectors for a uniform array of four.
    const struct
    {
        const char* name;
        u16 type;
        u8 valueType;
        u32 size;
    } rows[] = {{"tint", ESPT_COLOR, ESPVT_COLOR, 1},
                {"extra", ESPT_CONSTANT, ESPVT_FLOAT4X4, 1},
                {"texA", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1},
                {"texB", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1},
                {"arr", ESPT_CONSTANT, ESPVT_FLOAT3, 2}};
    // The vector gets its full size at once because pointers to its elements are collected below.
    // Growing it later could move the elements and leave those pointers dangling.
    std::vector<SShaderParameterDef> defs(5);
    std::vector<const SShaderParameterDef*> pointers;
    u32 offset = 0;
    for (u32 i = 0; i < 5; ++i) {
        defs[i].Name = core::SSharedString(rows[i].name);
        defs[i].Semantic = rows[i].type;
        defs[i].ValueType = rows[i].valueType;
        defs[i].ArraySize = rows[i].size;
        // Offsets are packed one after the other without padding. After the loop, offset is the
        // size of the whole parameter block and is passed to the renderer as such.
        defs[i].Offset = offset;
        offset += shaderparameter::getElementSize(rows[i].valueType) * rows[i].size;
        pointers.push_back(&defs[i]);
    }
    // One entry per bindable uniform of both stages, found by name.
    std::vector<u16> entries;
    // An entry is tied to its uniform by position alone: vertex stage first, then fragment stage,
    // each in the order of its group. Skipping one would shift all that follow.
    for (u8 stage = 0; stage < 2; ++stage) {
        const IShader::SParameterGroup& g = shader->getParameterGroup(stage);
        // The uniforms the driver fills itself, such as WorldViewProjection, stand at the front of
        // a group and get no entry.
        for (u16 i = g.DriverFilledCount; i < g.Count; ++i) {
            const std::string name = g.Definitions[i].Name.c_str();
            u16 entry = 0x7FFF; // "unbound"
            // GL may report an array uniform as "arr[0]", so the plain name and the name with
            // "[0]" both count as a match.
            for (u16 p = 0; p < 5; ++p)
                if (name == rows[p].name || name == std::string(rows[p].name) + "[0]")
                    entry = p;
            // The top bit marks a global parameter and the low bits hold its id: id 3 would give
            // 0x8003. Without the bit it would be taken for one of the renderer's own parameters.
            if (name == "texG")
                entry = u16(0x8000 | globalTexture);
            entries.push_back(entry);
        }
    }
    // Three from the vertex stage (extra, unbound, arr) and four from the fragment stage (tint,
    // texA, texB, texG).
    ASSERT_EQ(entries.size(), 7u);
    CMaterialRenderer::SPassDesc pass;
    pass.Shader = shader;
    pass.HasBindings = true;
    pass.RenderState.setBit(23, false); // no depth test
    CMaterialRenderer::STechniqueDesc technique{"main", 1, &pass};
    auto renderer = CMaterialRenderer::allocate(driver, 300, "commit", &technique, 1, 5, pointers.data(), offset,
                                                u16(entries.size()), entries.data());
    ASSERT_TRUE(renderer);
    // The seven entries split into 4 ordinary ones, 2 textures of the renderer and 1 global
    // texture. The unbound uniform still counts as ordinary although nothing is uploaded for it.
    EXPECT_EQ(renderer->getPass(0, 0).OrdinaryCount, 4); // tint, extra, unbound, arr
    EXPECT_EQ(renderer->getPass(0, 0).SpecialCount, 2);

    auto material = CMaterial::allocate(renderer);
    // Alpha comes first in the constructor but last in memory, so the uniform should read (0, 0,
    // 1, 128 / 255).
    ASSERT_TRUE(material->setParameter(0, 0, SColor(128, 0, 0, 255))); // bytes 00 00 FF 80
    const core::vector3d<f32> vectors[2] = {{1, 2, 3}, {4, 5, 6}};
    ASSERT_TRUE(material->setParameterArray(4, vectors));

    const GLuint program = static_cast<CGLSLShader*>(shader.get())->getGLProgram();
    // The glUniform calls write to the current program, so it must be bound first.
    glUseProgram(program);
    // These values are planted before the draw to tell a uniform that was written from one left
    // alone. The 5 in texG is needed because a sampler starts at 0, which is also the unit
    // expected afterwards.
    glUniform1f(glGetUniformLocation(program, "unbound"), 7.f);
    glUniform1i(glGetUniformLocation(program, "texG"), 5);
    const GLfloat sentinel[3] = {9.f, 9.f, 9.f};
    glUniform3fv(glGetUniformLocation(program, "arr[2]"), 1, sentinel);

    static const f32 positions[9] = {-1.f, -1.f, 0.f, 3.f, -1.f, 0.f, -1.f, 3.f, 0.f};
    boost::intrusive_ptr<CVertexStreams> streams = positionStreams(driver, positions, 3);
    driver->setMaterial(material, 0);
    ASSERT_TRUE(driver->draw(streams, CPrimitiveStream(EPT_TRIANGLES, 0, 3)));

    GLfloat tint[4] = {};
    glGetUniformfv(program, glGetUniformLocation(program, "tint"), tint);
    EXPECT_EQ(tint[0], 0.f);
    EXPECT_EQ(tint[1], 0.f);
    EXPECT_FLOAT_EQ(tint[2], 1.f);
    EXPECT_NEAR(tint[3], 0.50196f, 1e-5f);
    GLfloat extra[16] = {};
    glGetUniformfv(program, glGetUniformLocation(program, "extra"), extra);
    // Indices 0, 5, 10 and 15 are the diagonal. The material never set this parameter, so the
    // identity is its default value.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(extra[i], (i % 5 == 0) ? 1.f : 0.f) << i;
    // Starts at -1 so that a read that fails is not mistaken for unit 0.
    GLint unit = -1;
    glGetUniformiv(program, glGetUniformLocation(program, "texA"), &unit);
    EXPECT_EQ(unit, 0);
    glGetUniformiv(program, glGetUniformLocation(program, "texB"), &unit);
    EXPECT_EQ(unit, 1);
    // The global run counts its units from 0 again.
    glGetUniformiv(program, glGetUniformLocation(program, "texG"), &unit);
    EXPECT_EQ(unit, 0);
    GLfloat unbound = 0.f;
    glGetUniformfv(program, glGetUniformLocation(program, "unbound"), &unbound);
    // The entry 0x7FFF uploads nothing, so the planted 7 survives the draw.
    EXPECT_EQ(unbound, 7.f);

    // The uniform array takes only the two elements the parameter has.
    GLfloat element[3] = {};
    glGetUniformfv(program, glGetUniformLocation(program, "arr[1]"), element);
    // The last component of the second vector, (4, 5, 6), shows that the array was uploaded past
    // its first element.
    EXPECT_EQ(element[2], 6.f);
    glGetUniformfv(program, glGetUniformLocation(program, "arr[2]"), element);
    // Element 2 still holds the planted 9, so the upload stopped at the parameter's size of 2 and
    // not at the uniform's 4.
    EXPECT_EQ(element[0], 9.f);

    // The driver, the material and the renderer are let go in turn, from the outermost holder
    // inwards. Only then is the use count back at 1; a renderer still alive could hold a further
    // use of the global texture.
    driver->setMaterial(nullptr, 0);
    material = nullptr;
    renderer = nullptr;
    EXPECT_EQ(globals->getUseCount(globalTexture), 1u);
}

TEST_F(GLDriverTest, RendererThatFailedToBuildDrawsPink)
{
    // The pass's shader does not compile: the renderer is built with the
    // fallback pass, whose colour parameter defaults to (204, 76, 127).
    boost::intrusive_ptr<IShader> broken = driver->getGLSLShaderManager()->createShaderFromSource(
        "material.broken", "void main() { gl_Position = undeclared; }\n", "void main() { gl_FragColor = vec4(1.0); }\n");
    // The name "undeclared" is declared nowhere, so the vertex stage cannot compile and the
    // pointer is null.
    EXPECT_FALSE(broken);
    CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
    ASSERT_TRUE(manager.beginMaterialRenderer("material.broken", true));
    ASSERT_TRUE(manager.beginTechnique("main", true));
    // A null shader makes this call return false, yet the build goes on: the technique still ends
    // with success and the renderer still gets a valid id.
    EXPECT_FALSE(manager.addRenderPass(broken, detail::renderpass::SRenderState()));
    ASSERT_TRUE(manager.endTechnique(false, 0));
    const u16 id = manager.endMaterialRenderer();
    ASSERT_NE(id, 0xFFFF);
    boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(manager.getMaterialRenderer(id));

    static const f32 positions[9] = {-0.5f, -0.5f, 0.f, 0.5f, -0.5f, 0.f, -0.5f, 0.5f, 0.f};
    boost::intrusive_ptr<CVertexStreams> streams = positionStreams(driver, positions, 3);
    // Clearing to black lets the loop below treat every pixel that is not black as drawn.
    driver->setClearColor(SColor(255, 0, 0, 0));
    driver->clearBuffers(0x3);
    driver->setMaterial(material, 0);
    ASSERT_TRUE(driver->draw(streams, CPrimitiveStream(EPT_TRIANGLES, 0, 3)));
    boost::intrusive_ptr<CImage> shot = driver->createScreenShot();
    ASSERT_TRUE(shot);
    // The fallback pass draws in lines: every pixel drawn is pink.
    int drawn = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            int rgb[3];
            pixel(*shot, x, y, rgb);
            if (rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0)
                continue;
            ++drawn;
            EXPECT_NEAR(rgb[0], 204, 1) << x << "," << y;
            EXPECT_NEAR(rgb[1], 76, 1) << x << "," << y;
            EXPECT_NEAR(rgb[2], 127, 1) << x << "," << y;
        }
    // Keeps the loop from passing on an empty picture. If the positions reach the screen unmoved,
    // the edge from x = -0.5 to 0.5 alone spans half the width, and the other two edges add to
    // that.
    EXPECT_GT(drawn, Width / 2);
    driver->setMaterial(nullptr, 0);
}

// No matrix is needed because nothing is drawn with this program. It exists to offer active
// uniforms of one, three and four floats.
const char* const LightVertex =
    "attribute vec3 Vertex;\nuniform vec3 lp;\nuniform vec4 ld;\nuniform float spot;\nuniform vec3 cone;\n"
    "void main() { gl_Position = vec4(Vertex + lp + ld.xyz + cone + vec3(spot), 1.0); }\n";
const char* const LightFragment = "void main() { gl_FragColor = vec4(1.0); }\n";

TEST_F(GLDriverTest, LightUniformsTakeTheirPropertyByUniformType)
{
    boost::intrusive_ptr<IShader> shader =
        driver->getGLSLShaderManager()->createShaderFromSource("light.upload", LightVertex, LightFragment);
    ASSERT_TRUE(shader);
    const GLuint program = static_cast<CGLSLShader*>(shader.get())->getGLProgram();
    glUseProgram(program);
    core::CMatrix4<f32> transform;
    // Elements 8 to 10 hold the direction (0, -1, 0) and 12 to 14 the position (3, 4, 5). They
    // share no vector, so the value read back shows which of them was uploaded.
    transform[8] = 0.f;
    transform[9] = -1.f;
    transform[10] = 0.f;
    transform[12] = 3.f;
    transform[13] = 4.f;
    transform[14] = 5.f;
    boost::intrusive_ptr<CLight> light = CLight::allocate();
    ASSERT_TRUE(light->setAbsoluteTransformation(transform));
    // Differs from the sentinel 9 and from every coordinate above, so a 7 in "spot" can only be
    // the falloff.
    light->Falloff = 7.f;

    struct Case
    {
        const char* uniform;
        u16 semantic;
        u8 valueType;
        u16 lightType;
        bool withLight;
        f32 expected[4]; // the sentinel 9 stands for "left untouched"
    };
    // The same semantic 18 gives the position for a point light and the direction for a
    // directional one. With four floats the position gets w = 1 and the direction w = 0. The
    // "cone" row and the row without a light expect no upload at all.
    const Case cases[] = {
        {"lp", 18, 7, ELT_POINT, true, {3.f, 4.f, 5.f, 0.f}},
        {"lp", 18, 7, ELT_DIRECTIONAL, true, {0.f, -1.f, 0.f, 0.f}},
        {"ld", 20, 8, ELT_POINT, true, {0.f, -1.f, 0.f, 0.f}},
        {"ld", 18, 8, ELT_POINT, true, {3.f, 4.f, 5.f, 1.f}},
        {"spot", 26, 5, ELT_SPOT, true, {7.f, 0.f, 0.f, 0.f}},
        {"cone", 28, 7, ELT_SPOT, true, {9.f, 9.f, 9.f, 0.f}},
        {"lp", 18, 7, ELT_POINT, false, {9.f, 9.f, 9.f, 0.f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.uniform) + " " + std::to_string(c.semantic));
        const GLint location = glGetUniformLocation(program, c.uniform);
        // A location of -1 would make the glUniform calls do nothing without an error, so the case
        // stops here.
        ASSERT_GE(location, 0);
        // Written afresh for each case, because the cases share uniforms: "lp" comes up three
        // times and would otherwise still hold the result of an earlier row.
        const GLfloat sentinel[4] = {9.f, 9.f, 9.f, 9.f};
        // GL rejects a glUniform call whose size does not match the uniform, so the call follows
        // the value type: 8 is four floats, 7 three and 5 one.
        if (c.valueType == 8)
            glUniform4fv(location, 1, sentinel);
        else if (c.valueType == 7)
            glUniform3fv(location, 1, sentinel);
        else
            glUniform1f(location, 9.f);
        SShaderParameterDef definition;
        definition.Semantic = c.semantic;
        definition.ValueType = c.valueType;
        definition.Location = location;
        definition.ArraySize = 1;
        // One light serves all cases. Only its type changes, so differing results come from the
        // type and the definition, not from the transform.
        light->Type = c.lightType;
        driver->uploadLight(c.withLight ? light.get() : nullptr, definition);
        GLfloat back[4] = {};
        glGetUniformfv(program, location, back);
        // Only the components the uniform has are compared; the zeros that fill up the shorter
        // rows of the table are not looked at.
        const u32 components = c.valueType == 8 ? 4 : c.valueType == 7 ? 3 : 1;
        for (u32 k = 0; k < components; ++k)
            EXPECT_FLOAT_EQ(back[k], c.expected[k]) << k;
    }
}

} // namespace
} // namespace gltest
