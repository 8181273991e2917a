// Whole frames and the driver's place in the engine: "glsl.config", the
// uniforms the driver fills, the device of type 1, and a frame compared
// with a stored reference picture.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "GLTestUtil.h"
#include "PictureCompare.h"
#include "zorvex/CObjectFactory.h"
#include "zorvex/IDevice.h"
#include "zorvex/SDeviceHooks.h"
#include "zorvex/core/timer.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/video/C2DDriver.h"
#include "zorvex/video/CMaterial.h"

namespace gltest {
namespace {

using namespace zorvex;
using namespace zorvex::video;

namespace fs = std::filesystem;

// The stream is a temporary, so it is flushed and closed when the statement ends and the file is
// complete before anything reads it. Binary mode keeps each "\n" one byte long on every platform,
// and an existing file is overwritten.
void writeText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

TEST_F(GLDriverTest, ConfigurationFileReachesEveryStageWithCaretsAsLines)
{
    // The process id in the folder name keeps test processes that run at the same time out of each
    // other's files.
    const fs::path dir = fs::temp_directory_path() / ("drivon_glsl_config_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Each define is 15 characters plus its caret, so the file is 2 * 16 = 32 bytes long.
    writeText(dir / "glsl.config", "#define CFG_A 1^#define CFG_B 2^");
    // Put at the head of both stages, this stops compilation unless both macros have arrived. With
    // the carets left in, all that follows CFG_A would be the body of that one macro and CFG_B
    // would stay undefined. A shader that builds therefore shows that both stages got the
    // configuration as separate lines.
    const char* check = "#if !defined(CFG_A) || CFG_B != 2\n#error configuration missing\n#endif\n";
    writeText(dir / "cfg.vert", std::string(check) + "attribute vec3 Vertex;\nuniform mat4 WorldViewProjection;\n"
                                                     "void main() { gl_Position = WorldViewProjection * vec4(Vertex, 1.0); }\n");
    writeText(dir / "cfg.frag", std::string(check) + "uniform vec4 tint;\nvoid main() { gl_FragColor = tint; }\n");

    boost::intrusive_ptr<io::IFileSystem> files = CObjectFactory::getInstance()->createFileSystem();
    ASSERT_TRUE(files);
    // The names used below have no folder part, so the working directory must be set before the
    // first shader is created.
    ASSERT_TRUE(files->changeWorkingDirectoryTo(dir.string().c_str()));
    CGLSLShaderManager* manager = driver->getGLSLShaderManager();
    manager->setFileSystem(files.get(), false);

    boost::intrusive_ptr<IShader> shader = manager->createShader("cfg", "cfg.vert", nullptr, "cfg.frag", nullptr);
    EXPECT_TRUE(shader);
    // A caret is replaced by one newline, so the length stays at the 32 bytes of the file.
    EXPECT_EQ(manager->getConfigurationLength(), 32);
    EXPECT_STREQ(manager->getConfiguration(), "#define CFG_A 1\n#define CFG_B 2\n");
    // The same name returns the registered program without reading again.
    fs::remove(dir / "cfg.vert");
    // This compares pointers. With cfg.vert deleted a second load could only fail, so an equal
    // pointer must come from the manager's own register.
    EXPECT_EQ(manager->createShader("cfg", "cfg.vert", nullptr, "cfg.frag", nullptr), shader);
    // A missing stage file: no program, no message.
    EXPECT_FALSE(manager->createShader("other", "missing.vert", nullptr, "cfg.frag", nullptr));
    // Detaches the manager from the file system before the local pointer to it goes out of scope
    // at the end of the test.
    manager->setFileSystem(nullptr, false);
    fs::remove_all(dir);
}

TEST_F(GLDriverTest, RuntimeOptionsRefuseTextThatDoesNotFit)
{
    CGLSLShaderManager* manager = driver->getGLSLShaderManager();
    // The two lengths sit on either side of the limit: 127 characters and a terminator make 128
    // bytes and are accepted, one character more is refused.
    std::string fits(127, 'a');
    manager->setRuntimeCompileOptions(fits.data());
    EXPECT_EQ(std::strlen(manager->getRuntimeCompileOptions()), 127u);
    std::string tooLong(128, 'b');
    manager->setRuntimeCompileOptions(tooLong.data());
    // A refused text must not be cut short and stored. The first character is still 'a', so the
    // earlier options were kept.
    EXPECT_EQ(manager->getRuntimeCompileOptions()[0], 'a');
    EXPECT_TRUE(logger().contains("runtime compile options too long"));
}

TEST_F(GLDriverTest, DriverFillsTimeViewportAndMatrices)
{
    // Both time and viewport.z flow through the varying into the fragment colour, so the linker
    // keeps them active. An inactive uniform has location -1 and could not be read back below.
    const char* vs = "attribute vec3 Vertex;\nuniform mat4 WorldViewProjection;\nuniform float time;\nuniform ivec4 viewport;\n"
                     "varying vec4 c;\n"
                     "void main() { c = vec4(time, float(viewport.z), 0.0, 1.0);\n"
                     "  gl_Position = WorldViewProjection * vec4(Vertex, 1.0); }\n";
    const char* fs = "varying vec4 c;\nvoid main() { gl_FragColor = c; }\n";
    boost::intrusive_ptr<IShader> shader = driver->getGLSLShaderManager()->createShaderFromSource("uniforms", vs, fs);
    ASSERT_TRUE(shader);
    boost::intrusive_ptr<CMaterial> material = programMaterial(driver, shader);
    ASSERT_TRUE(material);

    static const f32 positions[9] = {-1.f, -1.f, 0.f, 1.f, -1.f, 0.f, -1.f, 1.f, 0.f};
    boost::intrusive_ptr<CVertexStreams> streams = positionStreams(driver, positions, 3);

    core::CMatrix4<f32> world;
    // A world matrix other than identity makes the comparison below notice a product that leaves
    // it out.
    world.setTranslation(core::vector3d<f32>(0.5f, 0.f, 0.f));
    driver->setTransform(ETS_WORLD, world);
    // The clock is set in milliseconds and the uniform holds seconds: 1500 becomes 1.5. It has to
    // be set before the draw whose uniforms are read back.
    core::setVirtualTime(1500);
    driver->setMaterial(material, 0);
    driver->draw(streams, CPrimitiveStream(EPT_TRIANGLES, 0, 3));

    // The glGetUniform calls take the program by name, so it need not be the current one when the
    // values are read.
    const GLuint program = static_cast<CGLSLShader*>(shader.get())->getGLProgram();
    GLfloat time = 0.f;
    glGetUniformfv(program, glGetUniformLocation(program, "time"), &time);
    EXPECT_FLOAT_EQ(time, 1.5f);
    GLint viewport[4] = {};
    glGetUniformiv(program, glGetUniformLocation(program, "viewport"), viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[2], Width);
    EXPECT_EQ(viewport[3], Height);
    GLfloat mvp[16] = {};
    glGetUniformfv(program, glGetUniformLocation(program, "WorldViewProjection"), mvp);
    // Elements are compared in storage order, so this also checks that the matrix reaches GL
    // without being transposed.
    const core::CMatrix4<f32> expected = driver->getWorkingTransform(2) * world;
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(mvp[i], expected[i]);
    // Only the position array is enabled.
    EXPECT_EQ(driver->getEnabledAttributeMask(), 1u << glGetAttribLocation(program, "Vertex"));
    // Takes the material off the driver while the test still holds its own pointers to the
    // material and shader.
    driver->setMaterial(nullptr, 0);
}

TEST_F(GLDriverTest, DeviceOfTypeOneGetsTheGLSLDriver)
{
    // The driver must be registered before the device is created, because creation by type 1
    // relies on it.
    registerDesktopGLSLDriver();
    SDeviceCreationParameters params;
    params.DriverType = 1;
    params.WindowSize = core::dimension2d<u32>(Width, Height);
    params.WindowId = s_window;
    IDevice* device = createDeviceFromParameters(params);
    // The hooks are shared by the whole program. This one is cleared ahead of the first ASSERT,
    // which leaves the test at once when it fails and would otherwise leave the hook set for later
    // tests.
    getDeviceHooks().createOpenGLDriver = nullptr;
    ASSERT_NE(device, nullptr);
    ASSERT_NE(device->getVideoDriver(), nullptr);
    // The type asked for and the type reported are separate numberings: 1 goes in through the
    // parameters and 16 comes back from the driver.
    EXPECT_EQ(device->getVideoDriver()->getDriverType(), 16u);
    EXPECT_EQ(device->getVideoDriver()->getCurrentRenderTargetSize().Width, Width);
    // The device is a raw pointer, so its reference is given back by hand, after the last use of
    // the video driver reached through it.
    device->drop();
}

// ---------------------------------------------------------------------------
// Reference frame

const char* const TriangleVertex =
    "attribute vec3 Vertex;\nuniform mat4 WorldViewProjection;\n"
    "void main() { gl_Position = WorldViewProjection * vec4(Vertex, 1.0); }\n";
// The factor 0.0 takes the clock out of the colour, so the picture is the same at any time. Green
// 0.8 comes out as 0.8 * 255 = 204, the value the spot check expects.
const char* const TriangleFragment = "uniform float time;\nvoid main() { gl_FragColor = vec4(0.0, 0.8, time * 0.0, 1.0); }\n";

// Draws the triangle first, then three 2D quads over the same target, and returns the finished
// picture. The order of the draws is part of the stored reference, so moving one changes the
// expected image.
boost::intrusive_ptr<CImage> drawKnownFrame(CDesktopGLSLDriver* driver)
{
    boost::intrusive_ptr<CMaterial> triangleMaterial = programMaterial(
        driver,
        driver->getGLSLShaderManager()->createShaderFromSource("reference.triangle", TriangleVertex, TriangleFragment),
        noDepthState(), "reference.triangle");
    // The 2D quads through the driver's 2D material of built-in 4.
    boost::intrusive_ptr<CMaterial> plain = driver->get2DMaterial(nullptr, false);
    // The ASSERT macros only work in functions returning void, so a missing material is reported
    // as a null picture and the calling test fails on that.
    if (!triangleMaterial || !plain)
        return nullptr;
    static const f32 positions[9] = {-0.8f, -0.9f, 0.f, 0.8f, -0.9f, 0.f, 0.f, 0.1f, 0.f};
    boost::intrusive_ptr<CVertexStreams> streams = positionStreams(driver, positions, 3);

    driver->beginScene();
    // SColor takes alpha first, then red, green and blue. The colour must be set before the clear
    // that uses it.
    driver->setClearColor(SColor(255, 20, 30, 80));
    driver->clearBuffers(0x3);
    driver->setMaterial(triangleMaterial, 0);
    driver->draw(streams, CPrimitiveStream(EPT_TRIANGLES, 0, 3));
    // From here on corners are given in pixels counted from the top left, no longer as vertices
    // that go through a matrix.
    driver->beginScene2D();
    driver->setMaterial(plain, plain->getTechnique());
    const SColor red[4] = {SColor(255, 220, 40, 40), SColor(255, 220, 40, 40), SColor(255, 220, 40, 40),
                           SColor(255, 220, 40, 40)};
    // Covers the spot check at (10, 10). The last quad starts at x = 20, so it leaves that pixel
    // pure red.
    driver->draw2DRectangle(core::rect<s32>(4, 4, 28, 18), core::rect<s32>(), red, nullptr);
    // Four different corner colours make a swapped corner or a wrong interpolation visible in the
    // picture.
    const SColor ramp[4] = {SColor(255, 255, 255, 255), SColor(255, 0, 0, 0), SColor(255, 0, 0, 255),
                            SColor(255, 255, 255, 0)};
    driver->draw2DRectangle(core::rect<s32>(34, 4, 60, 18), core::rect<s32>(), ramp, nullptr);
    // This quad spans x 20 to 44 and y 10 to 30, so it overlaps the right end of the red quad, the
    // gap and the left part of the ramp. It must come last to lie on top of both.
    const SColor halfWhite[4] = {SColor(128, 255, 255, 255), SColor(128, 255, 255, 255),
                                 SColor(128, 255, 255, 255), SColor(128, 255, 255, 255)};
    driver->draw2DRectangle(core::rect<s32>(20, 10, 44, 30), core::rect<s32>(), halfWhite, nullptr);
    return finishFrame(driver);
}

TEST_F(GLDriverTest, KnownFrameMatchesReferencePicture)
{
    useEngineEffects();
    boost::intrusive_ptr<CImage> frame = drawKnownFrame(driver);
    ASSERT_TRUE(frame);
    // An EXPECT lets the test go on, so after a mismatch the spot checks still tell whether the
    // basic colours are right.
    EXPECT_TRUE(matchesReferenceFrame(*frame, "known_frame"));
    // Spot checks, independent of the stored picture.
    int rgb[3];
    pixel(*frame, 10, 10, rgb); // red quad
    EXPECT_EQ(rgb[0], 220);
    pixel(*frame, 32, 40, rgb); // triangle
    EXPECT_NEAR(rgb[1], 204, 2);
    pixel(*frame, 2, 46, rgb); // background
    EXPECT_EQ(rgb[2], 80);
}

} // namespace
} // namespace gltest

namespace gltest {
namespace {

using namespace zorvex;
using namespace zorvex::video;

TEST_F(GLDriverTest, LightUniformsComeFromTheDynamicLights)
{
    // All three light uniforms are summed into the varying, which keeps each of them active and
    // readable.
    const char* vs = "attribute vec3 Vertex;\nuniform mat4 WorldViewProjection;\nuniform vec3 lightPosition1;\n"
                     "uniform vec4 lightColor1;\nuniform vec4 lightPosOS1;\nvarying vec4 c;\n"
                     "void main() { c = vec4(lightPosition1, 1.0) + lightColor1 + lightPosOS1;\n"
                     "  gl_Position = WorldViewProjection * vec4(Vertex, 1.0); }\n";
    const char* fs = "varying vec4 c;\nvoid main() { gl_FragColor = c; }\n";
    boost::intrusive_ptr<IShader> shader = driver->getGLSLShaderManager()->createShaderFromSource("lit", vs, fs);
    ASSERT_TRUE(shader);
    boost::intrusive_ptr<CMaterial> material = programMaterial(driver, shader);
    ASSERT_TRUE(material);

    core::CMatrix4<f32> placement;
    placement.setTranslation(core::vector3d<f32>(3.f, 4.f, 5.f));
    // The shader's lights count from its first light uniform (light 1 here):
    // they read the first dynamic light.
    boost::intrusive_ptr<CLight> first = CLight::allocate(), second = CLight::allocate();
    ASSERT_TRUE(first->setAbsoluteTransformation(placement));
    first->DiffuseColor = SColorf(0.25f, 0.5f, 0.75f, 1.f);
    // The order of these two calls decides which light the shader's light 1 reads.
    driver->addDynamicLight(first);
    driver->addDynamicLight(second);
    core::CMatrix4<f32> world;
    // Moves the object by (1, 1, 1), so the light's object space position differs from its world
    // position.
    world.setTranslation(core::vector3d<f32>(1.f, 1.f, 1.f));
    driver->setTransform(ETS_WORLD, world);

    static const f32 positions[9] = {-1.f, -1.f, 0.f, 1.f, -1.f, 0.f, -1.f, 1.f, 0.f};
    boost::intrusive_ptr<CVertexStreams> streams = positionStreams(driver, positions, 3);
    driver->setMaterial(material, 0);
    driver->draw(streams, CPrimitiveStream(EPT_TRIANGLES, 0, 3));

    const GLuint program = static_cast<CGLSLShader*>(shader.get())->getGLProgram();
    GLfloat v[4] = {};
    glGetUniformfv(program, glGetUniformLocation(program, "lightPosition1"), v);
    // World space: the light's translation (3, 4, 5) arrives unchanged, whatever the object's
    // matrix is.
    EXPECT_FLOAT_EQ(v[0], 3.f);
    EXPECT_FLOAT_EQ(v[2], 5.f);
    glGetUniformfv(program, glGetUniformLocation(program, "lightColor1"), v);
    EXPECT_FLOAT_EQ(v[1], 0.5f);
    // Object space: the position moved by the inverse model matrix, no rescale.
    glGetUniformfv(program, glGetUniformLocation(program, "lightPosOS1"), v);
    // The inverse of the object's move takes 1 from each coordinate: (3, 4, 5) becomes (2, 3, 4),
    // with w = 1 for a point.
    EXPECT_FLOAT_EQ(v[0], 2.f);
    EXPECT_FLOAT_EQ(v[1], 3.f);
    EXPECT_FLOAT_EQ(v[2], 4.f);
    EXPECT_FLOAT_EQ(v[3], 1.f);
    driver->setMaterial(nullptr, 0);
    // The driver keeps its own list of dynamic lights, so it is emptied here and no later draw
    // picks up these two.
    driver->clearDynamicLights();
}

} // namespace
} // namespace gltest
