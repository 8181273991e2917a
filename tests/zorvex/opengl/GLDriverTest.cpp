// The OpenGL driver on a real (offscreen Mesa) context: initialisation,
// state cache, conversions, drawing, render to texture, screenshots.
#include <algorithm>
#include <vector>
#include <cmath>
#include <cstring>

#include "GLTestUtil.h"
#include "zorvex/io/CAttributes.h"
#include "zorvex/video/C2DDriver.h"
#include "zorvex/video/CMaterial.h"

namespace gltest {
namespace {

using namespace zorvex;
using namespace zorvex::video;

// Counting hooks over single entry points of the driver's table.
struct SCalls
{
    // The hooks only ever add to these counters. A test starts from the zeroes that
    // installCounters writes, or saves a value first and compares with it later.
    int enable = 0, disable = 0, clearDepth = 0, lineWidth = 0, scissor = 0, viewport = 0, frontFace = 0;
    // Written by both the scissor and the viewport hook as x, y, width, height. It holds the
    // rectangle of whichever call came last, so a test reads it only after a call of the kind it
    // checks.
    GLint lastRect[4] = {};
    GLenum lastFrontFace = 0;
};
// The OpenGL entry points are plain function pointers without a user argument, so the hooks can
// reach their counters and the real functions only through globals.
SCalls g_calls;
// The table as it was before the hooks went in. Each hook forwards through this copy. A second
// installCounters on a table that is already hooked would store the hooks here, and they would
// then call themselves without end.
detail::CProgrammableGLFunctionPointerSet g_real;

// Counting alone is not enough: the call has to reach OpenGL as well, or the context would drift
// away from the values the driver keeps in its cache.
void APIENTRY countEnable(GLenum cap) { ++g_calls.enable; g_real.Enable(cap); }
void APIENTRY countDisable(GLenum cap) { ++g_calls.disable; g_real.Disable(cap); }
void APIENTRY countClearDepth(GLdouble d) { ++g_calls.clearDepth; g_real.ClearDepth(d); }
void APIENTRY countLineWidth(GLfloat w) { ++g_calls.lineWidth; g_real.LineWidth(w); }
void APIENTRY countScissor(GLint x, GLint y, GLsizei w, GLsizei h)
{
    ++g_calls.scissor;
    g_calls.lastRect[0] = x; g_calls.lastRect[1] = y; g_calls.lastRect[2] = w; g_calls.lastRect[3] = h;
    g_real.Scissor(x, y, w, h);
}
// Uses the same lastRect as the scissor hook, so a test that changes both states has to look at
// the rectangle between the two calls.
void APIENTRY countViewport(GLint x, GLint y, GLsizei w, GLsizei h)
{
    ++g_calls.viewport;
    g_calls.lastRect[0] = x; g_calls.lastRect[1] = y; g_calls.lastRect[2] = w; g_calls.lastRect[3] = h;
    g_real.Viewport(x, y, w, h);
}
void APIENTRY countFrontFace(GLenum mode) { ++g_calls.frontFace; g_calls.lastFrontFace = mode; g_real.FrontFace(mode); }

// Takes the driver's live table by reference and swaps seven entries. From then on the driver
// calls the hooks, while code that calls OpenGL directly, such as glGetBooleanv in these tests,
// does not pass through them.
void installCounters(detail::CProgrammableGLFunctionPointerSet& gl)
{
    // The copy has to be made before the first entry below is replaced, because the hooks forward
    // through it.
    g_real = gl;
    g_calls = SCalls();
    gl.Enable = countEnable;
    gl.Disable = countDisable;
    gl.ClearDepth = countClearDepth;
    gl.LineWidth = countLineWidth;
    gl.Scissor = countScissor;
    gl.Viewport = countViewport;
    gl.FrontFace = countFrontFace;
}

TEST_F(GLDriverTest, InitialisationReadsVersionGLSLAndExtensions)
{
    EXPECT_GE(driver->getGLVersion(), 200u);
    // CGLSLShaderHandler::parseVersion turns the text "1.00" into 100, so more than 99 means GLSL
    // 1.00 or newer.
    EXPECT_GT(driver->getShaderHandler().getVersion(), 99u);
    EXPECT_TRUE(logger().contains("OpenGL driver version is 2.0 or better."));
    EXPECT_TRUE(logger().contains("    GLSL version"));
    EXPECT_TRUE(logger().contains("Available OpenGL extensions:"));
    EXPECT_TRUE(driver->hasExtension("GL_ARB_multitexture"));
    EXPECT_TRUE(driver->hasExtension("GL_EXT_framebuffer_object"));
    EXPECT_EQ(std::strncmp(driver->getName().c_str(), "OpenGL ", 7), 0);
    // Other tests build on these two limits: unit 8 is the first one refused by setTexture, a
    // fifth colour attachment is refused, and a depth-only framebuffer gets a list of four empty
    // draw buffers.
    EXPECT_EQ(driver->getMaxTextureUnits(), 8u);
    EXPECT_EQ(driver->getMaxColorAttachments(), 4u);
    // The result is masked with the same value before the comparison, so each of these bits must
    // be set while the remaining capability bits may differ between OpenGL implementations.
    const u32 always = 0x1 | 0x8 | 0x10 | 0x20 | 0x100 | 0x1000 | 0x4000 | 0x40000 | 0x80000 | 0x200000 | 0x800000 | 0x1000000;
    EXPECT_EQ(driver->getCapabilityFlags() & always, always);
    EXPECT_TRUE(driver->getCapabilityFlags() & EGLCF_FRAMEBUFFER_OBJECT);
    EXPECT_EQ(driver->getRenderTargetCount(), 1u);
    EXPECT_EQ(driver->getDriverType(), 16u);
    // The mode outside 2D drawing. The projection test expects the same value again after
    // endScene2D.
    EXPECT_EQ(driver->getSceneMode(), 2u);
    EXPECT_GT(driver->getMaxVertexAttributes(), 8u);
    // Mesa has packed depth-stencil: the format stays itself.
    EXPECT_EQ(driver->getPixelFormatInfo(EPF_DEPTH24_STENCIL8).RenderTargetFormat, EPF_DEPTH24_STENCIL8);
    // An alpha-only format cannot stay itself as a render target.
    // TextureCreationSubstitutesAndRefuses sees the same replacement through createTexture.
    EXPECT_EQ(driver->getPixelFormatInfo(EPF_A8).RenderTargetFormat, EPF_R8G8B8A8);
}

// Each setter is expected to compare with the cached value and return without touching OpenGL when
// they are equal. The hooks make a redundant call visible, which reading the state back could not
// do.
TEST_F(GLDriverTest, StateSetterWithCachedValueMakesNoCall)
{
    // Installed after SetUp has initialised the driver, so the calls made by initialisation are
    // not counted.
    installCounters(driver->gl());
    driver->setDepthTestEnable(true); // the default
    driver->setBlendEnable(false);
    driver->setClearDepth(1.f);
    // Zero calls also shows that depth test on, blending off and a clear depth of 1 are what the
    // cache holds after initialisation.
    EXPECT_EQ(g_calls.enable + g_calls.disable + g_calls.clearDepth, 0);

    driver->setBlendEnable(true);
    driver->setBlendEnable(true);
    // Two identical requests, one call: the first changes the cache from off to on and the second
    // finds it there.
    EXPECT_EQ(g_calls.enable, 1);
    EXPECT_TRUE(driver->getBlendEnable());

    driver->setClearDepth(0.5f);
    driver->setClearDepth(0.5f);
    EXPECT_EQ(g_calls.clearDepth, 1);
    EXPECT_FLOAT_EQ(driver->getClearDepth(), 0.5f);

    // NaN never equals the cache.
    driver->setLineWidth(NAN);
    driver->setLineWidth(NAN);
    EXPECT_EQ(g_calls.lineWidth, 2);
}

// A pass record is compared with the current state field by field, and only the differences become
// OpenGL calls. The counters run through the whole test, so the later numbers include the earlier
// steps.
TEST_F(GLDriverTest, PassRecordWritesOnlyWhatDiffers)
{
    installCounters(driver->gl());
    detail::renderpass::SRenderState pass;
    pass.setBit(26, true); // polygon offset line only
    driver->applyPassRenderState(pass);
    EXPECT_TRUE(driver->getPolygonOffsetLineEnable());
    EXPECT_FALSE(driver->getPolygonOffsetFillEnable());
    // Of the switches in the record, only the polygon offset for lines had to be turned on.
    EXPECT_EQ(g_calls.enable, 1);
    driver->applyPassRenderState(detail::renderpass::SRenderState());
    EXPECT_FALSE(driver->getPolygonOffsetLineEnable());
    // Counted since the hooks went in, so this is the sum over both records and not the work of
    // the second one alone.
    EXPECT_EQ(g_calls.disable, 3);
    // Applying the record that is already in place must add nothing, so only the difference to
    // this saved sum matters.
    const int before = g_calls.enable + g_calls.disable;
    driver->applyPassRenderState(detail::renderpass::SRenderState());
    EXPECT_EQ(g_calls.enable + g_calls.disable, before);

    // The stencil test off: function and operations stay untouched.
    detail::driver::SRenderState record;
    // Starting from the driver's own current state keeps every other field equal, so the edit
    // below is the single difference when the record is set again.
    driver->getRenderState(record);
    // Clears the three-bit field at bits 4 to 6 (mask 0x70) and writes 2 into it (0x20). The rest
    // of Flags is left as it was read.
    record.Flags = (record.Flags & ~(7u << 4)) | (2u << 4);
    driver->setRenderState(record);
    EXPECT_EQ(driver->getStencilFunc(), ECF_ALWAYS);
}

// Rectangles are given as left, top, right, bottom with y running down, while glScissor wants the
// lower-left corner and a size with y running up.
TEST_F(GLDriverTest, ScissorConvertsToBottomLeftAndCachesByOrientation)
{
    installCounters(driver->gl());
    driver->setScissor(core::rect<s32>(10, 20, 40, 30));
    EXPECT_EQ(g_calls.scissor, 1);
    EXPECT_EQ(g_calls.lastRect[0], 10);
    // The rectangle spans rows 20 to 30 from the top. Its lower edge is therefore 30 rows below
    // the top, which is Height - 30 counted from the bottom.
    EXPECT_EQ(g_calls.lastRect[1], Height - 20 - 10);
    EXPECT_EQ(g_calls.lastRect[2], 30);
    EXPECT_EQ(g_calls.lastRect[3], 10);
    driver->setScissor(core::rect<s32>(10, 20, 40, 30));
    // The same rectangle again is answered from the cache.
    EXPECT_EQ(g_calls.scissor, 1);
    // The orientation belongs to what the cache compares. Without it the next call would look
    // redundant, and OpenGL would keep a rectangle converted for the old orientation.
    driver->setOrientation(2);
    driver->setScissor(core::rect<s32>(10, 20, 40, 30));
    EXPECT_EQ(g_calls.scissor, 2);
    // Puts the orientation back to 0, as the conversion tested above had it.
    driver->setOrientation(0);
}

// The viewport goes in through the current render target, not the driver, and has to reach OpenGL
// at once because that target is the one in use.
TEST_F(GLDriverTest, ViewportAwayFromOriginIsConvertedLikeTheScissor)
{
    installCounters(driver->gl());
    driver->getCurrentRenderTarget()->setViewport(core::rect<s32>(8, 4, 40, 36));
    // Fatal on purpose: without exactly one viewport call, lastRect would say nothing about this
    // rectangle.
    ASSERT_EQ(g_calls.viewport, 1);
    EXPECT_EQ(g_calls.lastRect[0], 8);
    // Top 4 plus height 32 puts the lower edge at row 36 from the top, so OpenGL gets y = Height -
    // 36.
    EXPECT_EQ(g_calls.lastRect[1], Height - 4 - 32);
    EXPECT_EQ(g_calls.lastRect[2], 32);
    EXPECT_EQ(g_calls.lastRect[3], 32);
    // With the full rectangle y is 0 whether or not it is converted, so this shows only that the
    // ordinary case still works. The rectangle off the origin above is the one that proves the
    // conversion.
    driver->getCurrentRenderTarget()->setViewport(core::rect<s32>(0, 0, Width, Height));
    EXPECT_EQ(g_calls.lastRect[0], 0);
    EXPECT_EQ(g_calls.lastRect[1], 0);
    EXPECT_EQ(g_calls.lastRect[2], Width);
    EXPECT_EQ(g_calls.lastRect[3], Height);
}

// OpenGL reads pixels back starting from the bottom row. Marking only the two top rows tells a
// flipped image from one copied as it came.
TEST_F(GLDriverTest, ScreenshotComesBackTopRowFirst)
{
    driver->setClearColor(SColor(255, 0, 0, 0));
    driver->clearBuffers(0x1);
    driver->setClearColor(SColor(255, 255, 0, 0));
    // glClear obeys the scissor rectangle, so the second clear colours just the strip and leaves
    // the black of the first one below it.
    driver->setScissorEnable(true);
    driver->setScissor(core::rect<s32>(0, 0, Width, 2)); // the two top rows
    driver->clearBuffers(0x1);
    // Switched off again before the image is read, so that later drawing on this driver is not cut
    // to two rows.
    driver->setScissorEnable(false);
    boost::intrusive_ptr<CImage> shot = driver->createScreenShot();
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->getDimension().Width, u32(Width));
    EXPECT_EQ(shot->getDimension().Height, u32(Height));
    int rgb[3];
    // Row 0 of the image is the top row. An image left in OpenGL's order would show black here and
    // red in the last row.
    pixel(*shot, 5, 0, rgb);
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 0);
    pixel(*shot, 5, Height - 1, rgb);
    EXPECT_EQ(rgb[0], 0);
}

// glClear writes depth only while the depth mask is on. Whatever the driver does for the clear,
// the mask has to be off again afterwards, both in OpenGL and in the cache.
TEST_F(GLDriverTest, ClearWithDepthMaskOffLeavesItOff)
{
    driver->setDepthMask(false);
    driver->clearBuffers(0x2);
    // Starts as the wrong answer, so a query that writes nothing makes the test fail instead of
    // pass.
    GLboolean mask = GL_TRUE;
    // Asks OpenGL itself, because getDepthMask only reports what the driver remembers. If the two
    // differed, a later setDepthMask(false) would be skipped by mistake.
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_FALSE);
    EXPECT_FALSE(driver->getDepthMask());
}

// A 2 by 2 texture whose four texels all differ, so a swapped axis or a flipped row shows up as a
// wrong colour at a known place.
boost::intrusive_ptr<ITexture> makeCheckerTexture(CDesktopGLSLDriver* driver)
{
    // RGBA bytes, upper row first: red, green, then blue, white. White passes a vertex colour
    // through unchanged when the two are multiplied, and the gradient test relies on that.
    const u8 texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    return makeNearestTexture(driver, "checker", 2, 2, texels);
}

// Programs of the driver's 2D quads: flat colour, and colour times texture.
const char* const QuadVertex =
    "attribute vec3 Vertex;\nattribute vec4 Color;\nattribute vec2 TexCoord0;\n"
    "uniform mat4 WorldViewProjection;\nvarying vec4 vColor;\nvarying vec2 vTexCoord;\n"
    "void main() { vColor = Color; vTexCoord = TexCoord0; gl_Position = WorldViewProjection * vec4(Vertex, 1.0); }\n";
const char* const FlatFragment = "varying vec4 vColor;\nvarying vec2 vTexCoord;\nvoid main() { gl_FragColor = vColor; }\n";
// The texel is multiplied by the vertex colour. When draw2DRectangle gets null for the colours
// they must count as white, or the texel colours compared below would come out darker.
const char* const TexturedFragment = "uniform sampler2D texture0;\nvarying vec4 vColor;\nvarying vec2 vTexCoord;\n"
                                     "void main() { gl_FragColor = vColor * texture2D(texture0, vTexCoord); }\n";

// Gives the flat program when texture is null and the textured one otherwise. The result can be
// null, so callers assert on it before drawing.
boost::intrusive_ptr<CMaterial> quadMaterial(CDesktopGLSLDriver* driver, const boost::intrusive_ptr<ITexture>& texture)
{
    // The two variants get names of their own because the shader manager looks programs up by
    // name, as getShaderId shows.
    boost::intrusive_ptr<IShader> shader = driver->getGLSLShaderManager()->createShaderFromSource(
        texture ? "quad.textured" : "quad.flat", QuadVertex, texture ? TexturedFragment : FlatFragment);
    boost::intrusive_ptr<CMaterial> material = programMaterial(driver, shader, noDepthState(), "quad");
    if (material && texture)
        setFirstTexture(*material, texture);
    return material;
}

// The whole screen is covered by four texels, each filling one quarter. The samples are taken in
// the middle of the quarters, well away from the borders where rounding could pick the neighbour.
TEST_F(GLDriverTest, TexturedQuadShowsEachTexel)
{
    boost::intrusive_ptr<ITexture> texture = makeCheckerTexture(driver);
    ASSERT_TRUE(texture);
    boost::intrusive_ptr<CMaterial> material = quadMaterial(driver, texture);
    ASSERT_TRUE(material);
    driver->setMaterial(material, 0);
    driver->beginScene();
    driver->beginScene2D();
    // The source rectangle is in texels, not in 0 to 1 coordinates: 0 to 2 is the full width of
    // the checker texture.
    driver->draw2DRectangle(core::rect<s32>(0, 0, Width, Height), core::rect<s32>(0, 0, 2, 2), nullptr, nullptr);
    driver->endScene2D();
    driver->endScene();
    // Counted after endScene2D, since quads drawn in 2D mode may be batched and drawn later than
    // the call that adds them.
    EXPECT_EQ(driver->get2DDrawCallCount(), 1u);
    boost::intrusive_ptr<CImage> shot = driver->createScreenShot();
    ASSERT_TRUE(shot);
    int rgb[3];
    pixel(*shot, Width / 4, Height / 4, rgb);
    EXPECT_EQ(rgb[0], 255); EXPECT_EQ(rgb[1], 0); EXPECT_EQ(rgb[2], 0);
    pixel(*shot, 3 * Width / 4, Height / 4, rgb);
    EXPECT_EQ(rgb[0], 0); EXPECT_EQ(rgb[1], 255); EXPECT_EQ(rgb[2], 0);
    pixel(*shot, Width / 4, 3 * Height / 4, rgb);
    EXPECT_EQ(rgb[0], 0); EXPECT_EQ(rgb[1], 0); EXPECT_EQ(rgb[2], 255);
    pixel(*shot, 3 * Width / 4, 3 * Height / 4, rgb);
    EXPECT_EQ(rgb[0], 255); EXPECT_EQ(rgb[1], 255); EXPECT_EQ(rgb[2], 255);
    // Takes the material off the driver before the local references to it and its texture end.
    driver->setMaterial(nullptr, 0);
}

// A gradient with four different corners, clipped to its lower-right quarter,
// keeps the colours the unclipped gradient has there (flat and textured).
TEST_F(GLDriverTest, ClippedGradientKeepsTheColoursOfTheUnclippedOne)
{
    // No channel of a corner is below 10, so a pixel of the flat gradient can never be confused
    // with the black background.
    const SColor corners[4] = {SColor(255, 250, 10, 10), SColor(255, 10, 250, 10), SColor(255, 10, 10, 250),
                               SColor(255, 250, 250, 10)};
    boost::intrusive_ptr<ITexture> texture = makeCheckerTexture(driver);
    ASSERT_TRUE(texture);
    boost::intrusive_ptr<CMaterial> plain = quadMaterial(driver, nullptr);
    boost::intrusive_ptr<CMaterial> textured = quadMaterial(driver, texture);
    ASSERT_TRUE(plain && textured);
    const core::rect<s32> whole(0, 0, Width, Height);
    // The lower-right quarter lies on the white texel of the checker, so the textured run keeps
    // the plain gradient there and the same comparison serves both materials.
    const core::rect<s32> clip(Width / 2, Height / 2, Width, Height);
    // Clears to black before each draw, because both pictures come from the same framebuffer and
    // the full quad would otherwise show through around the clipped one.
    auto draw = [&](const boost::intrusive_ptr<CMaterial>& material, const core::rect<s32>* clipRect) {
        driver->setClearColor(SColor(255, 0, 0, 0));
        driver->clearBuffers(0x1);
        driver->setMaterial(material, 0);
        driver->beginScene2D();
        driver->draw2DRectangle(whole, core::rect<s32>(0, 0, 2, 2), corners, clipRect);
        driver->endScene2D();
        return driver->createScreenShot();
    };
    for (const auto& material : {plain, textured}) {
        SCOPED_TRACE(material == plain ? "flat" : "textured");
        boost::intrusive_ptr<CImage> full = draw(material, nullptr);
        boost::intrusive_ptr<CImage> clipped = draw(material, &clip);
        ASSERT_TRUE(full && clipped);
        // a holds the pixel of the unclipped picture and b the one of the clipped picture
        // throughout this loop.
        int a[3], b[3];
        pixel(*clipped, Width / 4, Height / 4, b); // outside the clip: background
        EXPECT_EQ(b[0] + b[1] + b[2], 0);
        // Along the edges the clipped rectangle shares with the whole one
        // (the last column and row) the colours are interpolated along the
        // edge alone, so they must match; elsewhere the two triangles of each
        // quad split the gradient differently.
        const int left = Width / 2 + 1, top = Height / 2 + 1, right = Width - 1, bottom = Height - 1;
        std::vector<std::pair<int, int>> points;
        // Nine points on each edge, from t = 0 to t = 8. Multiplying before the division keeps the
        // integer steps exact at the ends: t = 8 gives exactly right and bottom.
        for (int t = 0; t <= 8; ++t)
            points.insert(points.end(), {{left + (right - left) * t / 8, bottom}, {right, top + (bottom - top) * t / 8}});
        for (const auto& [x, y] : points) {
            pixel(*full, x, y, a);
            pixel(*clipped, x, y, b);
            // A difference of up to 6 out of 255 is allowed, since the clipped quad interpolates
            // between other corner values than the whole one and rounds differently.
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(b[c], a[c], 6) << "at " << x << "," << y << " channel " << c;
        }
    }
    driver->setMaterial(nullptr, 0);
}

// Checks where the line runs and not its exact pixels, which the rasterisation rules leave open by
// a pixel.
TEST_F(GLDriverTest, TwoDLineLightsTheDiagonalItRunsAlong)
{
    boost::intrusive_ptr<CMaterial> plain = quadMaterial(driver, nullptr);
    ASSERT_TRUE(plain);
    driver->setClearColor(SColor(255, 0, 0, 0));
    driver->clearBuffers(0x1);
    driver->setMaterial(plain, 0);
    driver->beginScene2D();
    driver->draw2DLine(core::position2d<s32>(0, 0), core::position2d<s32>(40, 40), SColor(255, 255, 255, 255));
    driver->endScene2D();
    boost::intrusive_ptr<CImage> shot = driver->createScreenShot();
    ASSERT_TRUE(shot);
    int rgb[3];
    int lit = 0;
    // Looks at three neighbours around (20, 20), so a line placed one pixel to the side still
    // counts.
    for (int x = 19; x <= 21; ++x) {
        pixel(*shot, x, 20, rgb);
        // The comparison binds last and yields 0 or 1, so lit counts pixels with some light and
        // does not add up brightness.
        lit += rgb[0] + rgb[1] + rgb[2] > 0;
    }
    EXPECT_GT(lit, 0); // on the line
    // Two points mirrored across the diagonal, both 20 pixels away from it in each direction:
    // neither side of the line may be filled.
    for (const auto& [x, y] : {std::pair{30, 10}, std::pair{10, 30}}) {
        pixel(*shot, x, y, rgb);
        EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0) << "off the line at " << x << "," << y;
    }
    driver->setMaterial(nullptr, 0);
}

int g_bufferDataCalls = 0;
// Null until the test stores the real function. The hook must not be put into the table before
// that.
PFNGLBUFFERDATAPROC g_realBufferData = nullptr;
// Counts uploads into buffer objects and passes them on. It has a counter of its own because only
// this one entry is replaced.
void APIENTRY countBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage)
{
    ++g_bufferDataCalls;
    g_realBufferData(target, size, data, usage);
}

// If no glBufferData call is made while the quad is drawn, its vertices were not copied into a
// newly filled buffer object.
TEST_F(GLDriverTest, TwoDQuadsAreDrawnFromClientMemory)
{
    boost::intrusive_ptr<CMaterial> plain = quadMaterial(driver, nullptr);
    ASSERT_TRUE(plain);
    driver->setClearColor(SColor(255, 0, 0, 0));
    driver->clearBuffers(0x1);
    driver->setMaterial(plain, 0);
    auto& gl = driver->gl();
    // Saved first, because the hook forwards through this pointer as soon as it is in the table.
    g_realBufferData = gl.BufferData;
    g_bufferDataCalls = 0;
    gl.BufferData = countBufferData;
    const SColor white[4] = {SColor(0xFFFFFFFFu), SColor(0xFFFFFFFFu), SColor(0xFFFFFFFFu), SColor(0xFFFFFFFFu)};
    // Outside 2D mode nothing is batched: the quad goes straight to the draw.
    driver->draw2DRectangle(core::rect<s32>(0, 0, Width, Height), core::rect<s32>(0, 0, 0, 0), white, nullptr);
    // The real function goes back before the check, so the rest of the test and the teardown run
    // on an unhooked table.
    gl.BufferData = g_realBufferData;
    EXPECT_EQ(g_bufferDataCalls, 0);
    driver->setMaterial(nullptr, 0);
}

// The matrix is needed for more than the position: a program without an active uniform is refused
// when it is created, as ProgramWithoutActiveUniformsFails shows.
const char* const TriangleVertex =
    "attribute vec3 Vertex;\nuniform mat4 WorldViewProjection;\n"
    "void main() { gl_Position = WorldViewProjection * vec4(Vertex, 1.0); }\n";
const char* const TriangleFragment = "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n";

// A material renderer with a shaded pass drawing green, and a triangle
// covering the lower-left half of clip space.
struct SGreenTriangle
{
    // A constructor cannot use the fatal assertions of the test framework, so nothing is checked
    // here. The test asserts on shader right after building the object.
    explicit SGreenTriangle(CDesktopGLSLDriver* driver)
    {
        shader = driver->getGLSLShaderManager()->createShaderFromSource("green", TriangleVertex, TriangleFragment);
        material = programMaterial(driver, shader, noDepthState(), "green");
        // Static because the buffer is told not to take ownership and may go on pointing at the
        // caller's memory. A local array would be gone before the first draw.
        static const f32 positions[9] = {-1.f, -1.f, 0.f, 1.f, -1.f, 0.f, -1.f, 1.f, 0.f};
        buffer = driver->createBuffer(EBT_VERTEX, EBU_STATIC, sizeof(positions), const_cast<f32*>(positions), false);
        streams = CVertexStreams::allocateForMask(1u << EVA_POSITION);
        // Three floats of 4 bytes give the stride of 12. The positions start at offset 0 and
        // follow each other without gaps.
        streams->setStream(0, SVertexStream(buffer, 0, EVAVT_FLOAT, 3, 12), false);
        // The streams come from a mask alone, which says nothing about how many vertices there
        // are, so the count is set by hand.
        streams->setVertexCount(3);
    }
    void draw(CDesktopGLSLDriver* driver)
    {
        driver->setMaterial(material, 0);
        // The last argument is one past the last vertex and not a count. The two look the same
        // here because the range starts at 0; the binding tests pass first and first + 3.
        driver->draw(streams, CPrimitiveStream(EPT_TRIANGLES, 0, 3));
    }
    boost::intrusive_ptr<IShader> shader;
    boost::intrusive_ptr<CMaterial> material;
    boost::intrusive_ptr<IBuffer> buffer;
    boost::intrusive_ptr<CVertexStreams> streams;
};

// The triangle's corners lie at the lower left, lower right and upper left of clip space, so one
// half of the screen turns green and the other stays black.
TEST_F(GLDriverTest, ShadedTriangleCoversItsHalf)
{
    SGreenTriangle triangle(driver);
    ASSERT_TRUE(triangle.shader);
    driver->setClearColor(SColor(255, 0, 0, 0));
    driver->clearBuffers(0x3);
    triangle.draw(driver);
    // createBuffer leaves the upload for later, so the flag shows that drawing brought the data to
    // OpenGL.
    EXPECT_TRUE(triangle.buffer->hasFlag(IBuffer::FLAG_BOUND));
    boost::intrusive_ptr<CImage> shot = driver->createScreenShot();
    ASSERT_TRUE(shot);
    int rgb[3];
    // Image rows count from the top, so Height - 4 is close to the lower edge, where clip space
    // has y near -1.
    pixel(*shot, 4, Height - 4, rgb); // lower left: inside
    EXPECT_EQ(rgb[1], 255);
    pixel(*shot, Width - 4, 4, rgb); // upper right: outside
    EXPECT_EQ(rgb[1], 0);
    driver->setMaterial(nullptr, 0);
}

// Renders blue into a texture, then draws that texture to the screen. On the way it checks that
// the front face follows the flipped target and that the framebuffer is built only once.
TEST_F(GLDriverTest, RenderTargetRendersIntoTexture)
{
    boost::intrusive_ptr<ITexture> texture = makeTargetTexture(driver, "target", 32);
    ASSERT_TRUE(texture);
    boost::intrusive_ptr<IRenderTarget> target = driver->createRenderTarget(texture, 0);
    ASSERT_TRUE(target);
    // The interface does not offer the build count, so the test goes to the driver's own target
    // class.
    auto* rt = static_cast<Driver::CRenderTarget*>(target.get());

    installCounters(driver->gl());
    driver->pushRenderTarget(target);
    EXPECT_TRUE(driver->getRenderTargetFlip());
    EXPECT_EQ(g_calls.lastFrontFace, GLenum(GL_CW)); // counterclockwise, drawn upside down
    // The driver still reports the winding it was asked for. Only the value sent to OpenGL is
    // reversed, because mirroring the picture also reverses the order in which vertices appear.
    EXPECT_EQ(driver->getFrontFace(), EFW_CCW);
    driver->setClearColor(SColor(255, 0, 0, 255));
    driver->clearBuffers(0x1);
    driver->popRenderTarget();
    EXPECT_FALSE(driver->getRenderTargetFlip());
    EXPECT_EQ(g_calls.lastFrontFace, GLenum(GL_CCW));
    // The second round must find the framebuffer ready. A count above 1 would mean that it is
    // built at each push.
    driver->pushRenderTarget(target);
    driver->popRenderTarget();
    EXPECT_EQ(rt->getBuildCount(), 1u);

    // The texture is read only after its target has been popped, since sampling a texture that is
    // being rendered to is undefined in OpenGL.
    boost::intrusive_ptr<CMaterial> material = quadMaterial(driver, texture);
    ASSERT_TRUE(material);
    driver->setMaterial(material, 0);
    driver->setClearColor(SColor(255, 0, 0, 0));
    driver->clearBuffers(0x1);
    driver->beginScene2D();
    // Source and destination are both 32 by 32, so each texel covers one pixel in the upper-left
    // corner of the screen.
    driver->draw2DRectangle(core::rect<s32>(0, 0, 32, 32), core::rect<s32>(0, 0, 32, 32), nullptr, nullptr);
    driver->endScene2D();
    boost::intrusive_ptr<CImage> shot = driver->createScreenShot();
    ASSERT_TRUE(shot);
    int rgb[3];
    pixel(*shot, 16, 16, rgb);
    EXPECT_EQ(rgb[2], 255);
    // Right of and below the 32 by 32 quad, so the black clear colour must still be there.
    pixel(*shot, 48, 40, rgb);
    EXPECT_EQ(rgb[2], 0);
    driver->setMaterial(nullptr, 0);
}

// The texts a framebuffer build gives for an incomplete framebuffer.
const char* const kIncompleteTexts[] = {"Some attachments are incomplete", "Some attachments are missing",
                                        "Dimensions are not the same", "Some attachments formats are not legal",
                                        "Draw buffer is not set", "Read buffer is not set",
                                        "Framebuffer objects are not supported"};

// Mostly used to prove silence. A text that a build can log but that is not in the list above
// would go unnoticed by those checks.
bool saidIncomplete(const CCapturingLogger& log)
{
    for (const char* text : kIncompleteTexts)
        if (log.contains(text))
            return true;
    return false;
}

// Runs through combinations of depth and stencil objects. A packed format takes part in both
// roles, so what may be added depends on what is there already, and the message depends on the
// order.
TEST_F(GLDriverTest, DepthAndStencilAttachmentRules)
{
    // Each case adds render buffers of these formats in turn to a new
    // target; the last add gives the result and the text.
    struct SStep
    {
        // 1 is depth, 2 is stencil and 3 is both at once, as the case names below show. Colour,
        // type 0, does not occur in this table.
        u32 type;
        u32 format;
    };
    struct SCase
    {
        const char* name;
        std::vector<SStep> steps;
        // The result of the last step only. The steps before it prepare the target and are
        // required to succeed.
        bool lastAdded;
        const char* text; // null: refused (or added) without a message
    };
    // The mismatches appear in both orders on purpose: the message names the object being added
    // and the one it was compared with, so swapping the steps changes the text.
    const std::vector<SCase> cases = {
        {"packed stencil beside a plain depth", {{1, EPF_DEPTH16}, {2, EPF_DEPTH24_STENCIL8}}, false,
         "invalid packed depth stencil attachment (does not match added depth attachment)"},
        {"plain stencil beside a packed depth", {{1, EPF_DEPTH24_STENCIL8}, {2, EPF_STENCIL8}}, false,
         "invalid stencil attachment (does not match added packed depth stencil attachment)"},
        {"packed depth beside a plain stencil", {{2, EPF_STENCIL8}, {1, EPF_DEPTH24_STENCIL8}}, false,
         "invalid packed depth stencil attachment (does not match added stencil attachment)"},
        {"plain depth beside a packed stencil", {{2, EPF_DEPTH24_STENCIL8}, {1, EPF_DEPTH16}}, false,
         "invalid depth attachment (does not match added packed depth stencil attachment)"},
        {"a second depth", {{1, EPF_DEPTH16}, {1, EPF_DEPTH16}}, false, "depth attachement already added"},
        {"a second stencil", {{2, EPF_STENCIL8}, {2, EPF_STENCIL8}}, false, nullptr},
        {"depth-stencil of a plain depth format", {{3, EPF_DEPTH16}}, false, "invalid depth stencil pixel format"},
        {"depth-stencil beside a depth", {{1, EPF_DEPTH16}, {3, EPF_DEPTH24_STENCIL8}}, false,
         "depth or stencil attachment already added"},
        {"a plain depth and a plain stencil", {{1, EPF_DEPTH16}, {2, EPF_STENCIL8}}, true, nullptr},
    };
    // The cases need a stencil-only format that is not replaced. If it were turned into a packed
    // one, the plain stencil cases would test something else.
    ASSERT_EQ(driver->getPixelFormatInfo(EPF_STENCIL8).RenderTargetFormat, EPF_STENCIL8);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case. Otherwise a message from an earlier case could satisfy the check,
        // and the cases that expect silence would fail.
        logger().Lines.clear();
        auto target = driver->createMultipleRenderTarget();
        bool added = false;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            added = target->addAttachment(c.steps[i].type,
                                          driver->createRenderBuffer(core::dimension2d<s32>(16, 16), c.steps[i].format));
            // Fatal for the preparing steps, since the outcome of the last one means nothing if
            // the target was not set up as the case says.
            if (i + 1 < c.steps.size()) {
                ASSERT_TRUE(added) << "step " << i;
            }
        }
        EXPECT_EQ(added, c.lastAdded);
        // The first log line is streamed only when the check fails, which means Lines has one. The
        // test framework does not evaluate the message of a check that passes.
        if (c.text)
            EXPECT_TRUE(logger().contains(c.text));
        else
            EXPECT_TRUE(logger().Lines.empty()) << logger().Lines.front();
    }

    // One packed object fills both slots, and comes off as one.
    auto target = driver->createMultipleRenderTarget();
    boost::intrusive_ptr<IRenderBuffer> packed =
        driver->createRenderBuffer(core::dimension2d<s32>(16, 16), EPF_DEPTH24_STENCIL8);
    // Type 3 stores the same object as depth and as stencil, so each of the three counts is 1
    // although only one buffer was added.
    EXPECT_TRUE(target->addAttachment(3, packed));
    EXPECT_EQ(target->getAttachmentCount(1), 1u);
    EXPECT_EQ(target->getAttachmentCount(2), 1u);
    EXPECT_EQ(target->getAttachmentCount(3), 1u);
    // Removing the pair clears both slots together; the sum below would be 1 if one of them were
    // forgotten.
    EXPECT_TRUE(target->removeAttachment(3, 0));
    EXPECT_EQ(target->getAttachmentCount(1) + target->getAttachmentCount(2), 0u);

    // A depth and a stencil of their own are not one depth-stencil pair.
    auto pair = driver->createMultipleRenderTarget();
    EXPECT_TRUE(pair->addAttachment(1, driver->createRenderBuffer(core::dimension2d<s32>(16, 16), EPF_DEPTH16)));
    EXPECT_TRUE(pair->addAttachment(2, driver->createRenderBuffer(core::dimension2d<s32>(16, 16), EPF_STENCIL8)));
    // The count for type 3 asks whether both slots hold the same object, not whether both are
    // filled. That is why the removal below fails and leaves the two in place.
    EXPECT_EQ(pair->getAttachmentCount(3), 0u);
    EXPECT_FALSE(pair->removeAttachment(3, 0));
    EXPECT_EQ(pair->getAttachmentCount(1) + pair->getAttachmentCount(2), 2u);

    // The first object offered sizes the target, even when it is refused;
    // another size is then refused.
    auto sized = driver->createMultipleRenderTarget();
    // Refused because a plain depth format cannot serve as depth and stencil, yet it has already
    // fixed the size at 8 by 8. The 16 by 16 depth is then turned down for its size, while an 8 by
    // 8 colour is accepted.
    EXPECT_FALSE(sized->addAttachment(3, driver->createRenderBuffer(core::dimension2d<s32>(8, 8), EPF_DEPTH16)));
    EXPECT_EQ(sized->getSize(), core::dimension2d<s32>(8, 8));
    EXPECT_FALSE(sized->addAttachment(1, driver->createRenderBuffer(core::dimension2d<s32>(16, 16), EPF_DEPTH16)));
    EXPECT_TRUE(sized->addAttachment(0, driver->createRenderBuffer(core::dimension2d<s32>(8, 8), EPF_R8G8B8A8)));

    // A packed object is matched against the object being attached: the
    // stencil's own packed object may follow it as the depth, but another
    // packed object may not replace the depth of a packed pair.
    auto same = driver->createMultipleRenderTarget();
    EXPECT_TRUE(same->addAttachment(2, packed));
    // Allowed because it is the very object that already sits in the stencil slot. After this the
    // two slots count as one pair.
    EXPECT_TRUE(same->addAttachment(1, packed));
    EXPECT_EQ(same->getAttachmentCount(3), 1u);
    logger().Lines.clear();
    // The new depth is a packed object of the same size and format, but a different one from the
    // stencil. Accepting it would tear the pair apart.
    EXPECT_FALSE(same->setAttachment(
        1, driver->createRenderBuffer(core::dimension2d<s32>(16, 16), EPF_DEPTH24_STENCIL8), 0));
    EXPECT_TRUE(logger().contains("invalid packed depth stencil attachment (does not match added stencil attachment)"));
    // A refused replacement must leave the old attachment in place, so the pair is still complete.
    EXPECT_EQ(same->getAttachmentCount(3), 1u);
}

// glDrawBuffers and glCheckFramebufferStatusEXT as a build calls them.
struct SFramebufferCalls
{
    // One inner list for each glDrawBuffers call, in the order of the calls, so a test can check
    // both the contents and how many calls a build makes.
    std::vector<std::vector<GLenum>> drawBuffers;
    GLenum status = 0; // 0: the real status
};
SFramebufferCalls g_fbo;
detail::CProgrammableGLFunctionPointerSet g_realFbo;
// Copies the values, because the array belongs to the caller and may be gone when the test looks.
// A call with n = 0 leaves an empty list, which the depth-only case expects.
void APIENTRY recordDrawBuffers(GLsizei n, const GLenum* buffers)
{
    g_fbo.drawBuffers.emplace_back(buffers, buffers + n);
    g_realFbo.DrawBuffers(n, buffers);
}
GLenum APIENTRY overrideStatus(GLenum target)
{
    // The real check runs in either case, so OpenGL sees the same sequence of calls whether or not
    // the answer is replaced afterwards.
    const GLenum real = g_realFbo.CheckFramebufferStatusEXT(target);
    return g_fbo.status ? g_fbo.status : real;
}
// Works like installCounters: copy the table, reset the record, then replace the entries. It keeps
// a table of its own, so the two sets of hooks do not overwrite each other's originals.
void installFramebufferHooks(detail::CProgrammableGLFunctionPointerSet& gl)
{
    g_realFbo = gl;
    g_fbo = SFramebufferCalls();
    gl.DrawBuffers = recordDrawBuffers;
    gl.CheckFramebufferStatusEXT = overrideStatus;
}

TEST_F(GLDriverTest, FramebufferBuildSetsTheDrawBuffersOfItsColours)
{
    // The entry can be null where the context does not offer it. Checked before the hook goes in,
    // because afterwards the pointer would be set in any case.
    ASSERT_TRUE(driver->gl().DrawBuffers);
    installFramebufferHooks(driver->gl());
    auto colours = driver->createMultipleRenderTarget();
    // Returns a new 16 by 16 texture at each call, so the two colour attachments are separate
    // objects of the same size and format.
    auto make = [this] {
        STextureDesc desc;
        desc.PixelFormat = EPF_R8G8B8A8;
        desc.IsRenderTarget = true;
        desc.Size = core::dimension2d<u32>(16, 16);
        return driver->createTexture("attachment", desc);
    };
    ASSERT_TRUE(colours->addAttachment(0, make(), 0, 0));
    ASSERT_TRUE(colours->addAttachment(0, make(), 0, 0));
    driver->pushRenderTarget(colours);
    driver->popRenderTarget();
    // Adding attachments makes no such call; the build at the push makes exactly one.
    ASSERT_EQ(g_fbo.drawBuffers.size(), 1u);
    // The draw buffers follow the order in which the attachments were added: the first goes to
    // colour attachment 0 and the second to 1.
    EXPECT_EQ(g_fbo.drawBuffers[0], (std::vector<GLenum>{GL_COLOR_ATTACHMENT0_EXT, GL_COLOR_ATTACHMENT1_EXT}));

    // Depth only: every draw buffer to none first, and no colour after.
    g_fbo.drawBuffers.clear();
    auto depthOnly = driver->createMultipleRenderTarget();
    ASSERT_TRUE(depthOnly->addAttachment(1, driver->createRenderBuffer(core::dimension2d<s32>(16, 16), EPF_DEPTH24)));
    driver->pushRenderTarget(depthOnly);
    driver->clearBuffers(0x2);
    driver->popRenderTarget();
    ASSERT_EQ(g_fbo.drawBuffers.size(), 2u);
    // Four entries, one for each colour attachment the driver allows. The second call, with an
    // empty list, belongs to the same build.
    EXPECT_EQ(g_fbo.drawBuffers[0], (std::vector<GLenum>(4, GL_NONE)));
    EXPECT_TRUE(g_fbo.drawBuffers[1].empty());
    EXPECT_FALSE(saidIncomplete(logger()));
}

// The override makes a framebuffer that may be perfectly complete look broken, so each message can
// be tested without having to produce the real condition.
TEST_F(GLDriverTest, IncompleteFramebufferSaysWhyOnceABuild)
{
    const std::pair<GLenum, const char*> statuses[] = {
        {GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT, "Some attachments are incomplete"},
        {GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT, "Some attachments are missing"},
        {GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT, "Dimensions are not the same"},
        {GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT, "Some attachments formats are not legal"},
        {GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT, "Draw buffer is not set"},
        {GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT, "Read buffer is not set"},
        {GL_FRAMEBUFFER_UNSUPPORTED_EXT, "Framebuffer objects are not supported"},
    };
    installFramebufferHooks(driver->gl());
    for (const auto& [status, text] : statuses) {
        SCOPED_TRACE(text);
        logger().Lines.clear();
        g_fbo.status = status;
        // A new target for each status, because the status is looked at during a build and a
        // target already built is not checked again.
        auto target = driver->createRenderTarget(makeTargetTexture(driver, "target", 16), 0);
        ASSERT_TRUE(target);
        driver->pushRenderTarget(target);
        driver->popRenderTarget();
        driver->pushRenderTarget(target); // built already: nothing said again
        driver->popRenderTarget();
        // Compares whole lines and counts them, so a second message from the second push would be
        // found. A plain search for the text would miss it.
        EXPECT_EQ(std::count(logger().Lines.begin(), logger().Lines.end(), std::string(text)), 1);
    }
    // Any other status says nothing.
    logger().Lines.clear();
    // An error code and not a framebuffer status, so it stands for an answer the driver has no
    // text for.
    g_fbo.status = GL_INVALID_ENUM;
    auto target = driver->createRenderTarget(makeTargetTexture(driver, "target", 16), 0);
    driver->pushRenderTarget(target);
    driver->popRenderTarget();
    EXPECT_FALSE(saidIncomplete(logger()));
}

// A framebuffer refers to its attachments by OpenGL name. Once such an object is gone the built
// framebuffer cannot be used as it is, and the next push has to notice that.
TEST_F(GLDriverTest, FramebufferIsBuiltAgainWhenADepthOrStencilObjectIsLost)
{
    for (const u32 type : {1u, 2u}) {
        SCOPED_TRACE(type == 1 ? "depth" : "stencil");
        auto target = boost::static_pointer_cast<Driver::CRenderTarget>(
            driver->createRenderTarget(makeTargetTexture(driver, "target", 16), 0));
        ASSERT_TRUE(target);
        boost::intrusive_ptr<IRenderBuffer> buffer =
            driver->createRenderBuffer(core::dimension2d<s32>(16, 16), type == 1 ? EPF_DEPTH24 : EPF_STENCIL8);
        ASSERT_TRUE(target->addAttachment(type, buffer));
        driver->pushRenderTarget(target);
        driver->popRenderTarget();
        // The second push establishes that nothing is rebuilt while the attachment is intact. Only
        // then does a count of 2 further down show the effect of the lost object.
        driver->pushRenderTarget(target);
        driver->popRenderTarget();
        EXPECT_EQ(target->getBuildCount(), 1u);
        buffer->unbind(); // as when the driver releases its OpenGL objects
        driver->pushRenderTarget(target);
        driver->popRenderTarget();
        EXPECT_EQ(target->getBuildCount(), 2u);
    }
}

// First an unsupported render target format that is replaced with a notice, then a combination
// that is refused outright and returns null.
TEST_F(GLDriverTest, TextureCreationSubstitutesAndRefuses)
{
    STextureDesc desc;
    desc.PixelFormat = EPF_A8;
    desc.IsRenderTarget = true;
    desc.Size = core::dimension2d<u32>(4, 4);
    boost::intrusive_ptr<ITexture> a8 = driver->createTexture("a8", desc);
    ASSERT_TRUE(a8);
    // The texture reports the format it really has, so callers have to ask the texture and not
    // rely on the format they requested.
    EXPECT_EQ(a8->getPixelFormat(), u32(EPF_R8G8B8A8));
    EXPECT_TRUE(logger().contains("is not a supported render target pixel format; using"));

    // The descriptor is reused, so the render target flag has to be cleared. The refusal then
    // comes from using a depth format with a 3D texture alone.
    desc.IsRenderTarget = false;
    desc.PixelFormat = EPF_DEPTH16;
    desc.Type = ETT_3D;
    EXPECT_FALSE(driver->createTexture("depth3d", desc));
    EXPECT_TRUE(logger().contains("formats can only be used with 2D textures"));
}

TEST_F(GLDriverTest, SystemBufferFallsBackToClientMemory)
{
    u8 bytes[16] = {};
    // The last argument is false, so the buffer only borrows the array on the stack. After the
    // bind it must still point at these same bytes.
    boost::intrusive_ptr<IBuffer> system = driver->createBuffer(EBT_VERTEX, EBU_SYSTEM, 16, bytes, false);
    system->bindImpl(false);
    // Binding changes the usage itself. From here on the buffer counts as plain client memory and
    // has nothing left to upload.
    EXPECT_EQ(system->getUsage(), EBU_CLIENT);
    EXPECT_FALSE(system->isDirty());
    EXPECT_EQ(system->getData(), bytes);

    // A buffer of size 0 without data must still count as bound, or it would look unfinished at
    // each use.
    boost::intrusive_ptr<IBuffer> empty = driver->createBuffer(EBT_VERTEX, EBU_STATIC, 0, nullptr, false);
    empty->bindImpl(false);
    EXPECT_TRUE(empty->hasFlag(IBuffer::FLAG_BOUND));

    // Here the last argument of createBuffer is true: the buffer becomes the owner, and the test
    // must not delete the array.
    u8* owned = new u8[8]{1, 2, 3, 4, 5, 6, 7, 8};
    boost::intrusive_ptr<IBuffer> released = driver->createBuffer(EBT_VERTEX, EBU_STATIC, 8, owned, true);
    // With true the client copy is given up after the upload. The size stays known, and only the
    // data pointer becomes null.
    released->bindImpl(true);
    EXPECT_EQ(released->getSize(), 8u);
    EXPECT_EQ(released->getData(), nullptr);
    // The clone reads the contents back from OpenGL.
    boost::intrusive_ptr<IBuffer> clone = released->clone();
    ASSERT_TRUE(clone);
    ASSERT_TRUE(clone->getData());
    // Looking at the last byte shows that the whole length came back and not just the beginning.
    EXPECT_EQ(static_cast<const u8*>(clone->getData())[7], 8);
}

TEST_F(GLDriverTest, ProgramWithoutActiveUniformsFails)
{
    // Transforms nothing on purpose, so neither stage has a uniform. The program itself is valid
    // GLSL and would link.
    const char* vs = "attribute vec3 Vertex;\nvoid main() { gl_Position = vec4(Vertex, 1.0); }\n";
    const char* fs = "void main() { gl_FragColor = vec4(1.0); }\n";
    EXPECT_FALSE(driver->getGLSLShaderManager()->createShaderFromSource("nouniforms", vs, fs));
    EXPECT_TRUE(logger().contains("failed to find uniform information"));
    // 0xffff is the answer for a name that is not registered, so the failed program has left no
    // entry behind.
    EXPECT_EQ(driver->getGLSLShaderManager()->getShaderId("nouniforms"), 0xffff);
}

TEST_F(GLDriverTest, CompileErrorIsReportedAndNothingRegistered)
{
    // The semicolon after vec4(1.0) is left out on purpose. The vertex stage is one that compiles
    // elsewhere, so the error can only come from the fragment stage.
    const char* fs = "void main() { gl_FragColor = vec4(1.0) }\n";
    EXPECT_FALSE(driver->getGLSLShaderManager()->createShaderFromSource("broken", TriangleVertex, fs));
    // Has to match the driver's log text letter for letter, including its spelling.
    EXPECT_TRUE(logger().contains("GLSL fargment shader failed to compile"));
}

TEST_F(GLDriverTest, LinkTagsUniformsAndOrdersDriverOnesFirst)
{
    // Each attribute and uniform declared here is also used for the output. The GLSL linker may
    // drop unused ones, and then the counts and the attribute mask below would not hold.
    const char* vs = "attribute vec3 Vertex;\nattribute vec4 Color;\nattribute vec3 Normal;\nuniform mat4 WorldViewProjection;\n"
                     "uniform vec4 lightColor3;\nvarying vec4 c;\n"
                     "void main() { c = Color * lightColor3 + vec4(Normal, 0.0); gl_Position = WorldViewProjection * vec4(Vertex, 1.0); }\n";
    const char* fs = "uniform sampler2D diffuseSampler2;\nuniform float time;\nvarying vec4 c;\n"
                     "void main() { gl_FragColor = c * texture2D(diffuseSampler2, vec2(time)); }\n";
    boost::intrusive_ptr<IShader> shader = driver->getGLSLShaderManager()->createShaderFromSource("tagged", vs, fs);
    ASSERT_TRUE(shader);
    const IShader::SParameterGroup& group = shader->getParameterGroup(0);
    ASSERT_EQ(group.Count, 4u);
    EXPECT_EQ(group.DriverFilledCount, 2u);
    for (u16 i = 0; i < group.Count; ++i) {
        const SShaderParameterDef& d = group.Definitions[i];
        // Says two things at once: the first DriverFilledCount definitions have a semantic from 35
        // to 64, and none of those after them has one. The order inside each part is left open.
        EXPECT_EQ(i < group.DriverFilledCount, d.Semantic >= 35 && d.Semantic <= 64) << d.Name.c_str();
        // Looked up by name, because the position of a uniform within its part is not fixed.
        if (std::strcmp(d.Name.c_str(), "diffuseSampler2") == 0) {
            EXPECT_EQ(d.Semantic, 2u);
            EXPECT_EQ(d.ValueType, 12u);
            // The number at the end of the name becomes the SubID, so diffuseSampler2 gives 2 and
            // lightColor3 gives 3.
            EXPECT_EQ(d.SubID, 2u);
        }
        if (std::strcmp(d.Name.c_str(), "lightColor3") == 0) {
            EXPECT_EQ(d.SubID, 3u);
        }
    }
    // lightColor3 is the only light uniform in the program, so its number is also the lowest.
    EXPECT_EQ(shader->getLowestLightIndex(), 3u);
    EXPECT_EQ(shader->getVertexAttributeMask(), (1u << EVA_POSITION) | (1u << EVA_COLOR0) | (1u << EVA_NORMAL));
}

// Changing one transform may only mark the matrices that depend on it, and a marked matrix is
// computed again when it is asked for, once.
TEST_F(GLDriverTest, DerivedMatricesFollowTheirTransforms)
{
    // Brings all 19 slots up to date first, so the bits seen afterwards come from the one
    // setTransform below.
    for (u32 k = 0; k < 19; ++k)
        driver->updateSlot(k);
    core::CMatrix4<f32> projection;
    projection[11] = -1.f;
    projection[15] = 0.f;
    driver->setTransform(ETS_PROJECTION, projection);
    const u32 clean[] = {0, 2, 3, 5, 7, 8, 10, 12, 13, 14};
    for (u32 k : clean)
        EXPECT_FALSE(driver->getDirtyMask() & (1u << k)) << "slot " << k;
    // The mask 0x7FFFF covers slots 0 to 18. 0x78A52 has the bits 1, 4, 6, 9, 11, 15, 16, 17 and
    // 18 set: nine dirty slots, which together with the ten clean ones above make up the 19.
    EXPECT_EQ(driver->getDirtyMask() & 0x7FFFFu, 0x78A52u);

    core::CMatrix4<f32> world;
    world.setTranslation(core::vector3d<f32>(1.f, 2.f, 3.f));
    driver->setTransform(ETS_WORLD, world);
    // Saved here, so only the two updates of slot 1 count. The second finds the slot clean and
    // must not compute it again.
    const u32 before = driver->getRecomputeCount();
    driver->updateSlot(1);
    driver->updateSlot(1);
    EXPECT_EQ(driver->getRecomputeCount(), before + 1);
    // With V identity, slot 0 is M and slot 1 is P x M.
    const core::CMatrix4<f32> pm = driver->getWorkingTransform(2) * world;
    // Slot 0 is brought up to date by the call in the loop. Slot 1 was updated above, so its
    // stored matrix can be read directly.
    for (u32 i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(driver->updateSlot(0)[i], world[i]);
        EXPECT_FLOAT_EQ(driver->getDerivedMatrix(1)[i], pm[i]);
    }
}

// In 2D mode coordinates are pixels with y running down, and the projection turns them into clip
// space from -1 to 1 with y running up.
TEST_F(GLDriverTest, TwoDModeProjectionMapsPixelsToCorners)
{
    driver->beginScene2D();
    // Read between beginScene2D and endScene2D, while the 2D projection is the one in place.
    const core::CMatrix4<f32>& p = driver->getTransform(ETS_PROJECTION);
    // Pixel (0, 0) lands 3/8 pixel inside the top-left corner.
    const f32 x = p[0] * 0.f + p[12], y = p[5] * 0.f + p[13];
    // Clip space is 2 wide over Width pixels, so one pixel is 2 / Width and 3/8 of a pixel is 0.75
    // / Width. Vertically the shift goes down, hence the minus sign below.
    EXPECT_NEAR(x, -1.f + 0.375f * 2.f / Width, 1e-5f);
    EXPECT_NEAR(y, 1.f - 0.375f * 2.f / Height, 1e-5f);
    // The opposite corner is moved by the same amount and not scaled, so it ends 3/8 of a pixel
    // beyond the edge of clip space.
    const f32 x2 = p[0] * Width + p[12], y2 = p[5] * Height + p[13];
    EXPECT_NEAR(x2, 1.f + 0.375f * 2.f / Width, 1e-5f);
    EXPECT_NEAR(y2, -1.f - 0.375f * 2.f / Height, 1e-5f);
    driver->endScene2D();
    EXPECT_EQ(driver->getSceneMode(), 2u);
}

// Needs no OpenGL context: the matrix conversion and the extension parser work on plain data, so a
// driver that was only constructed is enough.
TEST(GLDriverConversions, PerspectiveDepthRangeBecomesOpenGLs)
{
    CDesktopGLSLDriver* driver = new CDesktopGLSLDriver(nullptr); // no OpenGL work before init
    const f32 n = 1.f, f = 100.f;
    core::CMatrix4<f32> m;
    // A projection that maps depth to 0 to 1. With n = 1 and f = 100, m[10] is 100/99 and m[14] is
    // -100/99.
    m[10] = f / (f - n);
    m[11] = 1.f;
    m[14] = -n * f / (f - n);
    m[15] = 0.f;
    // OpenGL wants depth from -1 to 1, so the new depth is twice the old one minus w: m[10]
    // becomes 200/99 - 1 = 101/99 and m[14] becomes -200/99.
    driver->convertProjectionMatrix(m);
    EXPECT_NEAR(m[10], (f + n) / (f - n), 1e-5f);
    EXPECT_NEAR(m[14], -2.f * n * f / (f - n), 1e-4f);

    // The text has two spaces in a row and a name the driver does not know. Neither may keep the
    // known names around them from being found.
    driver->parseExtensions("GL_ARB_multitexture  GL_NOT_AN_EXTENSION GL_IMG_texture_format_BGRA8888");
    // Extensions can also be asked for by number. The two known names of the text answer to 0 and
    // 438, while number 1 was not in the text.
    EXPECT_TRUE(driver->hasExtension(0u));
    EXPECT_TRUE(driver->hasExtension(438u));
    EXPECT_FALSE(driver->hasExtension(1u));
    // Gives back the reference held since construction. The checks above do not end the test when
    // they fail, so this line is reached in either case.
    driver->drop();
}

TEST_F(GLDriverTest, ExtensionTextDecidesTheSubstituteFormats)
{
    // A driver that was never initialised: only the extension text counts.
    boost::intrusive_ptr<Driver> bare(new Driver(nullptr), false);
    logger().Lines.clear();
    // The double space after the first name is deliberate; it becomes an empty entry in the log.
    bare->parseExtensions("GL_EXT_texture_compression_dxt1  GL_OES_packed_depth_stencil GL_VENDOR_unknown");
    EXPECT_TRUE(bare->hasExtension("GL_EXT_texture_compression_dxt1"));
    EXPECT_TRUE(bare->hasExtension("GL_OES_packed_depth_stencil"));
    // Support for DXT1 alone must not be taken for the full S3TC extension, and the format table
    // below depends on that difference.
    EXPECT_FALSE(bare->hasExtension("GL_EXT_texture_compression_s3tc"));
    // The parser logs each piece between spaces behind a tab, known or not, so the empty piece
    // appears as a line with only the tab.
    const std::vector<std::string> expected = {"Available OpenGL extensions:", "\tGL_EXT_texture_compression_dxt1",
                                               "\t", "\tGL_OES_packed_depth_stencil", "\tGL_VENDOR_unknown"};
    EXPECT_EQ(logger().Lines, expected);

    // Called by hand after the extensions have been parsed, because the table is derived from
    // them.
    bare->fillPixelFormatTable();
    // Each row gives the format asked for, what a texture gets and what a render target gets. DXT1
    // stays itself as a texture, but DXT3 and DXT5 need the larger extension and fall back to
    // RGBA. None of the compressed formats can be rendered to.
    struct SCase { u32 format, texture, target; } cases[] = {
        {EPF_COMPRESSED_RGB_S3TC_DXT1, EPF_COMPRESSED_RGB_S3TC_DXT1, EPF_R8G8B8A8},
        {EPF_COMPRESSED_RGBA_S3TC_DXT3, EPF_R8G8B8A8, EPF_R8G8B8A8},
        {EPF_COMPRESSED_RGBA_S3TC_DXT5, EPF_R8G8B8A8, EPF_R8G8B8A8},
        // Packed depth-stencil of the mobile extension only: render buffers, not textures.
        {EPF_DEPTH24_STENCIL8, EPF_UNKNOWN, EPF_DEPTH24_STENCIL8},
        {EPF_RGBA16F, EPF_R8G8B8A8, EPF_R8G8B8A8},
        {EPF_STENCIL8, EPF_UNKNOWN, EPF_STENCIL8},
    };
    for (const SCase& c : cases) {
        const auto& entry = bare->getPixelFormatInfo(c.format);
        EXPECT_EQ(entry.TextureFormat, c.texture) << c.format;
        EXPECT_EQ(entry.RenderTargetFormat, c.target) << c.format;
    }
    // No texture format exists for it with these extensions, so the texture side of the entry has
    // no internal format either.
    EXPECT_EQ(bare->getPixelFormatInfo(EPF_DEPTH24_STENCIL8).InternalFormat, 0u);
}

TEST(GLDriverConversions, GLSLVersionTexts)
{
    // The expected numbers are the major version times 100 plus a small part for the minor: 1.00
    // gives 100 and 4.50 gives 405, but 1.10 and 1.20 give 102 and 103. Code that compares
    // versions has to use these values and not 110 or 120.
    struct SCase { const char* text; u32 version; } cases[] = {
        {"1.20 Mesa vendor text", 103}, {"1.00", 100}, {"0.90", 9}, {"4.50", 405}, {"1.10", 102}, {"", 0}, {"abc", 0},
        // Numbers no version can be: refused, not converted out of range.
        {"9.9e99", 0}, {"u2.e10 u", 0}, {"1.0e38", 0}, {"1e30", 0}, {"2.5e9", 0}};
    for (const SCase& c : cases) {
        // Receives the part of the text that was read as the version, without the vendor text
        // after it.
        char cut[32];
        EXPECT_EQ(CGLSLShaderHandler::parseVersion(c.text, cut, sizeof(cut)), c.version) << c.text;
    }
    char cut[32];
    CGLSLShaderHandler::parseVersion("1.20 Mesa vendor text", cut, sizeof(cut));
    EXPECT_STREQ(cut, "1.20");
    CGLSLShaderHandler handler;
    // "0.90" parses to 9 and is refused, "1.10" parses to 102 and is accepted.
    EXPECT_FALSE(handler.init("0.90"));
    EXPECT_TRUE(handler.init("1.10"));
}

TEST(GLDriverConversions, NameParsers)
{
    // The keyword is found in the middle of the name and without regard to case. Reading stops at
    // the first character that is not a digit, so "Position" does no harm.
    EXPECT_EQ(parseIndexAfterKeyword("uLight2Position", "light"), 2);
    // 255 stands for a name that has the keyword but no number after it.
    EXPECT_EQ(parseIndexAfterKeyword("fogColor", "fog"), 255);
    EXPECT_EQ(parseIndexAfterKeyword("texture10", "texture"), 10);
    // None of these three names has a number, so the second argument decides the answer: 32 and 2
    // give 0, while 14 gives 255.
    EXPECT_EQ(getShaderParameterSubID("fogColor", 32), 0);
    EXPECT_EQ(getShaderParameterSubID("boneQuat", 14), 255);
    EXPECT_EQ(getShaderParameterSubID("sampler", 2), 0);
    EXPECT_STREQ(getLightParameterName("LightDiffuse1").c_str(), "light1");
    // Accepts a null pointer as well as an empty text for a name that belongs to no light.
    EXPECT_FALSE(getLightParameterName("diffuse").c_str() && *getLightParameterName("diffuse").c_str());
}

} // namespace
} // namespace gltest

namespace gltest {
namespace {

using namespace zorvex;
using namespace zorvex::video;

// Render states are stored under readable names. The first half reads hand-written attributes, the
// second writes a record and reads it back.
TEST(GLRenderStateRecord, RenderStateKeysRoundTripByName)
{
    // A new object already holds one reference, so false keeps the pointer from adding a second
    // that nobody would release.
    boost::intrusive_ptr<io::CAttributes> attributes(new io::CAttributes(), false);
    attributes->addBool("BlendEnable", true);
    attributes->addEnum("BlendFactorSrc", "Source Alpha", getBlendFactorStrings());
    detail::renderpass::SRenderState pass;
    pass.deserializeAttributes(attributes.get());
    EXPECT_TRUE(pass.bit(20));
    // The arguments are the position and the mask of the field: four bits starting at bit 0. The
    // value 4 is what the name "Source Alpha" turns into.
    EXPECT_EQ(pass.field(0, 15), 4u);

    detail::renderpass::SRenderState written;
    written.setBit(21, true);
    written.setField(14, 3, EFS_FRONT);
    written.LineWidth = 2.5f;
    boost::intrusive_ptr<io::CAttributes> out(new io::CAttributes(), false);
    written.serializeAttributes(out.get());
    detail::renderpass::SRenderState read;
    read.deserializeAttributes(out.get());
    // Comparing the complete Flags word also catches a neighbouring bit that was lost or set along
    // the way, not just the two values changed above.
    EXPECT_EQ(read.Flags, written.Flags);
    EXPECT_FLOAT_EQ(read.LineWidth, 2.5f);
    // Never set in the written record, so this is the default, which has to survive the trip as
    // well.
    EXPECT_FLOAT_EQ(read.PolygonOffsetUnits, 1.f);
}

// Counting hooks for the vertex-array switches.
int g_enableArray = 0;
detail::CProgrammableGLFunctionPointerSet g_realArrays;
// A separate counter and table copy. This hook is installed only after the first draw, so the
// array switched on by that draw is not counted.
void APIENTRY countEnableArray(GLuint index) { ++g_enableArray; g_realArrays.EnableVertexAttribArray(index); }

// Covers three things with one draw: positions stored as integers are scaled through the matrix, a
// missing attribute gets a fixed value, and restoreDriverState sets the vertex arrays again and
// forgets the textures.
TEST_F(GLDriverTest, RestoreKeepsArraysAndUnbindsTextures)
{
    const char* vs = "attribute vec3 Vertex;\nattribute vec3 Normal;\nuniform mat4 WorldViewProjection;\nvarying vec3 n;\n"
                     "void main() { n = Normal; gl_Position = WorldViewProjection * vec4(Vertex, 1.0); }\n";
    const char* fs = "varying vec3 n;\nvoid main() { gl_FragColor = vec4(n, 1.0); }\n";
    boost::intrusive_ptr<IShader> shader = driver->getGLSLShaderManager()->createShaderFromSource("normals", vs, fs);
    ASSERT_TRUE(shader);
    boost::intrusive_ptr<CMaterial> material = programMaterial(driver, shader);
    ASSERT_TRUE(material);
    // Positions stored as 16-bit integers with dequantisation: scale 2, offset 1.
    static const s16 positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    boost::intrusive_ptr<IBuffer> buffer =
        driver->createBuffer(EBT_VERTEX, EBU_STATIC, sizeof(positions), const_cast<s16*>(positions), false);
    // The first triple is the scale and the second the offset, so a stored 1 stands for the
    // coordinate 2 * 1 + 1 = 3.
    CVertexStreams::SDequantParams dequant = {{2.f, 2.f, 2.f}, {1.f, 1.f, 1.f}};
    CVertexStreams::SStream stream;
    stream.Buffer = buffer;
    stream.Attribute = EVA_POSITION;
    stream.ValueType = EVAVT_SHORT;
    stream.ComponentCount = 3;
    // Three 16-bit components of 2 bytes each.
    stream.Stride = 6;
    boost::intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocate(3, 1u << EVA_POSITION, 0, 1, &stream, &dequant);
    ASSERT_TRUE(streams);
    streams->setStream(0, SVertexStream(buffer, 0, EVAVT_SHORT, 3, 6), false);
    // The stream needs this flag as well as the parameters copied below; the parameters alone do
    // not say which stream they belong to.
    streams->setFlags(u16(streams->getFlags() | CVertexStreams::dequantFlag(0)));
    std::memcpy(streams->getDequantParams(), &dequant, sizeof(dequant));

    driver->setMaterial(material, 0);
    driver->draw(streams, CPrimitiveStream(EPT_TRIANGLES, 0, 3));
    // The model matrix was dequantised for the upload and restored after.
    EXPECT_TRUE(driver->getWorkingTransform(1).isIdentity());
    const GLuint program = static_cast<CGLSLShader*>(shader.get())->getGLProgram();
    GLfloat mvp[16] = {};
    // Read from the program itself, because the driver has already put its own model matrix back
    // and no longer shows what was uploaded.
    glGetUniformfv(program, glGetUniformLocation(program, "WorldViewProjection"), mvp);
    const core::CMatrix4<f32>& p = driver->getWorkingTransform(2);
    // The uploaded matrix is projection times offset times scale. The scale of 2 doubles the first
    // column, and the offset (1, 1, 1) turns the last column into the sum of all four.
    EXPECT_FLOAT_EQ(mvp[0], 2.f * p[0]);
    EXPECT_FLOAT_EQ(mvp[12], p[0] + p[4] + p[8] + p[12]);
    // The normal has no stream: its array stays off and it gets (0, 0, 1, 1).
    GLfloat normal[4] = {};
    // OpenGL's own initial value for an attribute is (0, 0, 0, 1), so a third component of 1 can
    // only have been set by the driver.
    glGetVertexAttribfv(GLuint(glGetAttribLocation(program, "Normal")), GL_CURRENT_VERTEX_ATTRIB, normal);
    EXPECT_FLOAT_EQ(normal[2], 1.f);
    EXPECT_FLOAT_EQ(normal[3], 1.f);

    g_realArrays = driver->gl();
    g_enableArray = 0;
    driver->gl().EnableVertexAttribArray = countEnableArray;
    driver->restoreDriverState();
    const int afterRestore = g_enableArray;
    // One array is in use, the one for the position, and restoring switches exactly that one on
    // again.
    EXPECT_EQ(afterRestore, 1);
    driver->draw(streams, CPrimitiveStream(EPT_TRIANGLES, 0, 3));
    // Shows that the driver still remembers which arrays are on after the restore. Had it
    // forgotten, this draw would switch the array on a second time.
    EXPECT_EQ(g_enableArray, afterRestore); // the mask did not change
    for (u32 type = 0; type < 4; ++type)
        for (u32 unit = 0; unit < 8; ++unit)
            EXPECT_EQ(driver->getCurrentTexture(type, unit), nullptr);
    driver->setMaterial(nullptr, 0);
}

} // namespace
} // namespace gltest

namespace gltest {
namespace {

using namespace zorvex;
using namespace zorvex::video;

// Blending serves as a marker. It is switched off directly on the driver, so it comes back on only
// if the material's render state is really applied again.
TEST_F(GLDriverTest, CommittedMaterialIsNotCommittedAgainUntilAnotherOne)
{
    detail::renderpass::SRenderState blended;
    blended.setBit(20, true); // blending on
    boost::intrusive_ptr<IShader> shader =
        driver->getGLSLShaderManager()->createShaderFromSource("blend", TriangleVertex, TriangleFragment);
    ASSERT_TRUE(shader);
    boost::intrusive_ptr<CMaterial> material = programMaterial(driver, shader, blended, "blend");
    ASSERT_TRUE(material);
    boost::intrusive_ptr<CMaterial> other = programMaterial(driver, shader, {}, "other");
    ASSERT_TRUE(other);
    driver->setMaterial(material, 0);
    EXPECT_TRUE(driver->getBlendEnable());

    driver->setBlendEnable(false); // behind the material's back
    // Setting no material does not make the driver forget which pass it committed last, so
    // returning to the same material applies nothing.
    driver->setMaterial(nullptr, 0);
    driver->setMaterial(material, 0);
    EXPECT_FALSE(driver->getBlendEnable()); // the pass counts as in place

    // Committing a different pass in between ends that, and the blended state is written in full
    // again.
    driver->setMaterial(other, 0);
    driver->setMaterial(material, 0);
    EXPECT_TRUE(driver->getBlendEnable());
    driver->setMaterial(nullptr, 0);
}

// Render state belongs to the renderer's pass and not to the material, so two materials of one
// renderer can share a commit. The flag on the pass is the way to force a new one.
TEST_F(GLDriverTest, SinglePassStateOfTheSameRendererIsAppliedOnceUntilMarkedChanged)
{
    detail::renderpass::SRenderState blended;
    blended.setBit(20, true); // blending on
    boost::intrusive_ptr<IShader> shader =
        driver->getGLSLShaderManager()->createShaderFromSource("shared", TriangleVertex, TriangleFragment);
    ASSERT_TRUE(shader);
    boost::intrusive_ptr<CMaterial> unrelated = programMaterial(driver, shader, {}, "unrelated");
    boost::intrusive_ptr<CMaterial> first = programMaterial(driver, shader, blended, "shared");
    ASSERT_TRUE(unrelated);
    ASSERT_TRUE(first);
    // Made from the renderer of the first material, so both use the very same pass object.
    boost::intrusive_ptr<CMaterial> second = CMaterial::allocate(first->getRenderer());
    ASSERT_TRUE(second);

    // Puts a pass with default state in place first, so that committing the blended one has
    // something to change.
    driver->setMaterial(unrelated, 0);
    driver->setMaterial(first, 0);
    EXPECT_TRUE(driver->getBlendEnable());

    // Another material of the same renderer finds its one pass in place.
    driver->setBlendEnable(false);
    driver->setMaterial(second, 0);
    EXPECT_FALSE(driver->getBlendEnable());

    // A pass whose state was read again is applied at its next commit.
    CMaterialRenderer::SRenderPass& pass = first->getRenderer()->getPass(0, 0);
    // Set by hand here to stand for a pass whose state was read again. Without it the driver would
    // consider the pass to be in place and skip it.
    pass.RenderStateChanged = 1;
    driver->setMaterial(first, 0);
    EXPECT_TRUE(driver->getBlendEnable());
    // The commit clears the flag, so the state is applied once and not at each later use.
    EXPECT_EQ(pass.RenderStateChanged, 0);
    driver->setMaterial(nullptr, 0);
}

} // namespace
} // namespace gltest

namespace gltest {
namespace {

using namespace zorvex;
using namespace zorvex::video;

// The shader compiler itself is the check: whether the define reached the stage decides if the
// source compiles.
TEST_F(GLDriverTest, StagesGetPrecisionWordsAndDriverDefines)
{
    // ES-style precision words compile on the desktop compiler; the driver's
    // high-precision switch reaches the stage as a define.
    const char* vs = "attribute highp vec3 Vertex;\nuniform mat4 WorldViewProjection;\n"
                     "void main() { gl_Position = WorldViewProjection * vec4(Vertex, 1.0); }\n";
    // The #error line stops compilation while the define is absent, so a null result below means
    // that the switch was off.
    const char* fs = "#ifndef ZORVEX_USE_HIGHP\n#error no high precision define\n#endif\n"
                     "uniform mediump vec4 tint;\nvoid main() { lowp vec4 c = tint; gl_FragColor = c; }\n";
    EXPECT_FALSE(driver->getGLSLShaderManager()->createShaderFromSource("precision.off", vs, fs));
    driver->setFeatureFlag(EVFF_HIGH_PRECISION, true);
    // Uses another name than the failed attempt, so the two results cannot be mixed up in the
    // shader manager.
    EXPECT_TRUE(driver->getGLSLShaderManager()->createShaderFromSource("precision.on", vs, fs));
    driver->setFeatureFlag(EVFF_HIGH_PRECISION, false);
    // The preamble goes in front of desktop shaders too, so it must not depend on GL_ES, which is
    // defined only by compilers for OpenGL ES.
    EXPECT_EQ(std::strstr(CGLSLShaderManager::PrecisionPreamble, "GL_ES"), nullptr);
}

} // namespace
} // namespace gltest

namespace gltest {
namespace {

using namespace zorvex;
using namespace zorvex::video;

// Fills a target up to the limit of four, then tries what must be refused: one too many, another
// format, another size. It ends by building what is left, to show that the refusals did no damage.
TEST_F(GLDriverTest, ColourAttachmentsShareOneFormatAndTheDriverLimit)
{
    auto target = boost::static_pointer_cast<Driver::CRenderTarget>(driver->createMultipleRenderTarget());
    auto make = [this](u32 format) {
        STextureDesc desc;
        desc.PixelFormat = format;
        desc.IsRenderTarget = true;
        desc.Size = core::dimension2d<u32>(16, 16);
        return driver->createTexture("attachment", desc);
    };
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(target->addAttachment(0, make(EPF_R8G8B8A8), 0, 0));
    EXPECT_FALSE(target->addAttachment(0, make(EPF_R8G8B8A8), 0, 0));
    EXPECT_TRUE(logger().contains("Color attachment overflow!"));
    // Makes room again, so that the next refusal comes from the format and not from the limit.
    EXPECT_TRUE(target->removeAttachment(0, 3));
    EXPECT_FALSE(target->addAttachment(0, make(EPF_R8G8B8), 0, 0)); // another format
    EXPECT_EQ(target->getAttachmentCount(0), 3u);
    EXPECT_EQ(target->getColorAttachmentFormat(), u32(EPF_R8G8B8A8));
    // A texture of another size is refused.
    STextureDesc desc;
    // Same format as the other attachments and only the size differs, so the size is the reason
    // for the refusal.
    desc.PixelFormat = EPF_R8G8B8A8;
    desc.Size = core::dimension2d<u32>(8, 8);
    EXPECT_FALSE(target->addAttachment(0, driver->createTexture("small", desc), 0, 0));

    boost::intrusive_ptr<IRenderBuffer> depth = driver->createRenderBuffer(core::dimension2d<s32>(16, 16), EPF_DEPTH24);
    EXPECT_TRUE(target->addAttachment(1, depth));
    driver->pushRenderTarget(target);
    driver->clearBuffers(0x3);
    driver->popRenderTarget();
    // The framebuffer object is created by the push, so its name can be checked only after that.
    EXPECT_NE(target->getFramebufferName(), 0u);
    EXPECT_FALSE(saidIncomplete(logger()));
}

// setAttachment needs an attachment at the index it is given. It keeps the same rules as adding,
// except that the object being replaced no longer counts.
TEST_F(GLDriverTest, SetAttachmentReplacesByIndex)
{
    auto target = boost::static_pointer_cast<Driver::CRenderTarget>(driver->createMultipleRenderTarget());
    auto make = [this](u32 format) {
        STextureDesc desc;
        desc.PixelFormat = format;
        desc.IsRenderTarget = true;
        desc.Size = core::dimension2d<u32>(16, 16);
        return driver->createTexture("attachment", desc);
    };
    // Nothing to replace yet.
    EXPECT_FALSE(target->setAttachment(0, make(EPF_R8G8B8A8), 0, 0, 0));
    EXPECT_TRUE(logger().contains("color attachment index out of bounds"));
    EXPECT_TRUE(target->addAttachment(0, make(EPF_R8G8B8A8), 0, 0));
    // With one colour attachment the replacement may change the format.
    auto other = make(EPF_R8G8B8);
    ASSERT_TRUE(other);
    EXPECT_TRUE(target->setAttachment(0, other, 0, 0, 0));
    // Compared with what the texture reports and not with the requested format, since
    // createTexture may have chosen a substitute.
    EXPECT_EQ(target->getColorAttachmentFormat(), u32(other->getPixelFormat()));
    EXPECT_EQ(target->getAttachmentCount(0), 1u);
    // One attachment means that index 0 is the only valid one, so index 1 is refused and does not
    // append.
    EXPECT_FALSE(target->setAttachment(0, make(EPF_R8G8B8A8), 0, 0, 1));
    // With two, it must keep the shared format.
    EXPECT_TRUE(target->addAttachment(0, make(EPF_R8G8B8), 0, 0));
    // Two attachments must share a format, so replacing one of them by another format would leave
    // the target mixed. The same call with a matching format succeeds.
    EXPECT_FALSE(target->setAttachment(0, make(EPF_R8G8B8A8), 0, 0, 1));
    EXPECT_TRUE(target->setAttachment(0, make(EPF_R8G8B8), 0, 0, 1));
    EXPECT_EQ(target->getAttachmentCount(0), 2u);

    // Depth is replaced, where adding twice is refused.
    boost::intrusive_ptr<IRenderBuffer> a = driver->createRenderBuffer(core::dimension2d<s32>(16, 16), EPF_DEPTH24);
    boost::intrusive_ptr<IRenderBuffer> b = driver->createRenderBuffer(core::dimension2d<s32>(16, 16), EPF_DEPTH24);
    EXPECT_TRUE(target->addAttachment(1, a));
    EXPECT_FALSE(target->addAttachment(1, b));
    // The old depth is left out of the comparison here, which is why this works although a second
    // addAttachment was refused.
    EXPECT_TRUE(target->setAttachment(1, b, 0));
    EXPECT_EQ(target->getAttachmentCount(1), 1u);
    driver->pushRenderTarget(target);
    driver->clearBuffers(0x3);
    driver->popRenderTarget();
    EXPECT_FALSE(saidIncomplete(logger()));
}

} // namespace
} // namespace gltest

namespace gltest {
namespace {

using namespace zorvex;
using namespace zorvex::video;

int g_bindTexture = 0;
// Shared by the texture hooks from here on. Each test copies the current table into it before it
// installs one of them.
detail::CProgrammableGLFunctionPointerSet g_realTextures;
void APIENTRY countBindTexture(GLenum target, GLuint name) { ++g_bindTexture; g_realTextures.BindTexture(target, name); }

// -1 means that no upload of level 1 has been seen, which a row length of 0 could not express.
GLint g_rowLengthAtUpload = -1;
void APIENTRY recordTexImage2D(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border,
                               GLenum format, GLenum type, const void* pixels)
{
    // Only level 1 is of interest: its own width would be 4 texels, while the memory has the row
    // length of level 0, so this is where the two differ.
    if (level == 1)
        glGetIntegerv(GL_UNPACK_ROW_LENGTH, &g_rowLengthAtUpload);
    g_realTextures.TexImage2D(target, level, internal, w, h, border, format, type, pixels);
}

// With this layout the smaller levels keep the row pitch of level 0. OpenGL has to be told so, or
// it would read the rows of the smaller levels as if they were packed tightly.
TEST_F(GLDriverTest, UniformPitchLevelsUseTheRowLengthOfLevelZero)
{
    STextureDesc desc;
    desc.PixelFormat = EPF_R8G8B8A8;
    desc.Size = core::dimension2d<u32>(8, 8);
    desc.HasMipmaps = true;
    desc.Layout = 1;
    boost::intrusive_ptr<ITexture> texture = driver->createTexture("pitched", desc);
    ASSERT_TRUE(texture);
    // Without a second level the hook would never record anything.
    ASSERT_GT(texture->getMipLevelCount(), 1u);
    g_realTextures = driver->gl();
    g_rowLengthAtUpload = -1;
    driver->gl().TexImage2D = recordTexImage2D;
    EXPECT_TRUE(driver->setTexture(0, texture.get(), ETT_2D));
    driver->gl().TexImage2D = g_realTextures.TexImage2D;
    // 8 texels, the width of level 0, at the time of the level 1 upload.
    EXPECT_EQ(g_rowLengthAtUpload, 8);
    GLint after = -1;
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &after);
    // The row length is global state of the context. If it stayed at 8, later uploads with other
    // widths would read the wrong memory.
    EXPECT_EQ(after, 0);
    driver->setTexture(0, nullptr, ETT_2D);
}

// Sampler settings are only noted by the setters and sent when the texture is used. The queries
// read the texture bound to the active unit, so they follow directly after setTexture.
TEST_F(GLDriverTest, CompareStateReachesTheTextureAndLODBiasStaysWithShaders)
{
    STextureDesc desc;
    desc.PixelFormat = EPF_R8G8B8A8;
    desc.Size = core::dimension2d<u32>(4, 4);
    boost::intrusive_ptr<ITexture> texture = driver->createTexture("sampler", desc);
    ASSERT_TRUE(texture);
    texture->setLODBias(1.5f);
    texture->setCompareRToTexture(true);
    texture->setCompareMode(ECF_GREATER);
    ASSERT_TRUE(driver->setTexture(0, texture.get(), ETT_2D));
    GLfloat bias = 0.f;
    GLint mode = 0, func = 0;
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, &bias);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &mode);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, &func);
    EXPECT_FLOAT_EQ(bias, 0.f);  // the bias reaches shaders as a uniform, not the texture
    EXPECT_EQ(mode, GL_COMPARE_R_TO_TEXTURE);
    EXPECT_EQ(func, GL_GREATER);
    // A later change is sent at the next use.
    texture->setCompareRToTexture(false);
    ASSERT_TRUE(driver->setTexture(0, texture.get(), ETT_2D));
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &mode);
    EXPECT_EQ(mode, GL_NONE);
    // The mask covers bits 2 to 12 of the dirty flags. All clear means that no sampler change is
    // waiting to be sent.
    EXPECT_EQ(texture->getDirtyFlags() & 0x1FFC, 0);
    driver->setTexture(0, nullptr, ETT_2D);
}

// The first upload works with a filter and a level range of its own, whatever the texture asks
// for. The texture's values must not get lost over that, so they stay marked as changed.
TEST_F(GLDriverTest, FirstUploadUsesAMipmappedFilterOverEveryLevel)
{
    STextureDesc desc;
    desc.PixelFormat = EPF_R8G8B8A8;
    desc.Size = core::dimension2d<u32>(4, 4);
    desc.HasMipmaps = true;
    boost::intrusive_ptr<ITexture> texture = driver->createTexture("levels", desc);
    ASSERT_TRUE(texture);
    // 4, 2 and 1 texels wide.
    ASSERT_EQ(texture->getMipLevelCount(), 3u);
    texture->setMinFilter(ETF_LINEAR);
    texture->setMaxLOD(1.f);
    ASSERT_TRUE(driver->setTexture(0, texture.get(), ETT_2D));
    GLint filter = 0;
    GLfloat maxLod = 0.f;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, &maxLod);
    EXPECT_EQ(filter, GL_NEAREST_MIPMAP_NEAREST);
    // 2 is the last of the three levels and replaces the limit of 1 that was set above.
    EXPECT_FLOAT_EQ(maxLod, 2.f);
    // The texture keeps its own values and sends them at the next use.
    EXPECT_EQ(texture->getMinFilter(), u32(ETF_LINEAR));
    EXPECT_FLOAT_EQ(texture->getMaxLOD(), 1.f);
    // Bits 2 and 10, the minification filter and the largest level, are still waiting to be sent.
    EXPECT_EQ(texture->getDirtyFlags() & 0x404, 0x404);
    ASSERT_TRUE(driver->setTexture(0, texture.get(), ETT_2D));
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, &maxLod);
    EXPECT_EQ(filter, GL_LINEAR);
    EXPECT_FLOAT_EQ(maxLod, 1.f);
    // Generating the levels on the device puts the texture's values back too.
    EXPECT_TRUE(texture->generateMipmaps());
    // The generation is expected to bind the texture to the last unit, so that unit is made active
    // before the values are read back.
    glActiveTexture(GL_TEXTURE0 + driver->getMaxTextureUnits() - 1);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, &maxLod);
    EXPECT_EQ(filter, GL_LINEAR);
    EXPECT_FLOAT_EQ(maxLod, 1.f);
    driver->setTexture(0, nullptr, ETT_2D);
}

int g_compressedImage = 0;
int g_compressedSubImage = 0;
// Counts levels that are specified anew. Its counterpart below counts updates of existing ones,
// and together they show which way the driver took.
void APIENTRY countCompressedImage(GLenum target, GLint level, GLenum internal, GLsizei w, GLsizei h, GLint border,
                                   GLsizei size, const void* data)
{
    ++g_compressedImage;
    g_realTextures.CompressedTexImage2D(target, level, internal, w, h, border, size, data);
}
void APIENTRY countCompressedSubImage(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h,
                                      GLenum format, GLsizei size, const void* data)
{
    ++g_compressedSubImage;
    g_realTextures.CompressedTexSubImage2D(target, level, x, y, w, h, format, size, data);
}

TEST_F(GLDriverTest, CompressedUpdateReplacesTheLevelInPlace)
{
    struct Case
    {
        u32 width;
        bool onlyLevel0; // mipmapped, the client copy holding level 0 only
        // How many calls of each kind the update must make. Their sum is 1 in each case, since
        // only level 0 changes.
        int images, subImages;
    };
    // 8x8 is updated in place, 12x8 is specified anew, unless only its
    // level 0 is kept on the client side.
    for (const Case& c : {Case{8, false, 0, 1}, Case{12, false, 1, 0}, Case{12, true, 0, 1}}) {
        SCOPED_TRACE(c.width);
        SCOPED_TRACE(c.onlyLevel0);
        STextureDesc desc;
        desc.PixelFormat = EPF_COMPRESSED_RGB_S3TC_DXT1;
        desc.Size = core::dimension2d<u32>(c.width, 8);
        desc.HasMipmaps = c.onlyLevel0;
        boost::intrusive_ptr<ITexture> texture = driver->createTexture("blocks", desc);
        ASSERT_TRUE(texture);
        // Where compressed textures are not available createTexture picks another format, and the
        // block sizes below would no longer apply.
        if (texture->getPixelFormat() != EPF_COMPRESSED_RGB_S3TC_DXT1)
            GTEST_SKIP() << "no DXT1 textures here";
        // DXT1 stores 4 by 4 texels in 8 bytes. A height of 8 gives two rows of blocks, so 32
        // bytes for a width of 8 and 48 for 12.
        const u32 size = (c.width / 4) * 2 * 8;
        std::vector<u8> blocks(size * 2, 0);
        // The texture only borrows the vector, which therefore lives until the end of the loop
        // body. The last argument says whether the data holds level 0 alone.
        texture->setData(blocks.data(), false, c.onlyLevel0);
        // The first upload happens before the hooks go in, so only the update is counted.
        ASSERT_TRUE(driver->setTexture(0, texture.get(), ETT_2D));
        g_realTextures = driver->gl();
        g_compressedImage = g_compressedSubImage = 0;
        driver->gl().CompressedTexImage2D = countCompressedImage;
        driver->gl().CompressedTexSubImage2D = countCompressedSubImage;
        u8* p = static_cast<u8*>(texture->map(1, 0, 0));
        ASSERT_TRUE(p);
        // A pattern that differs from byte to byte and wraps at 256 (byte 37 is 260 - 256 = 4), so
        // shifted or partly copied blocks are noticed.
        for (u32 i = 0; i < size; ++i)
            p[i] = u8(i * 7 + 1);
        texture->unmap();
        // The texture is already set on this unit, but mapping marked the level as changed, so the
        // call has to upload and cannot return early.
        EXPECT_TRUE(driver->setTexture(0, texture.get(), ETT_2D));
        driver->gl().CompressedTexImage2D = g_realTextures.CompressedTexImage2D;
        driver->gl().CompressedTexSubImage2D = g_realTextures.CompressedTexSubImage2D;
        EXPECT_EQ(g_compressedImage, c.images);
        EXPECT_EQ(g_compressedSubImage, c.subImages);
        EXPECT_FALSE(texture->hasFlag(ITexture::FLAG_BIND_FAILED));
        std::vector<u8> back(size, 0);
        glGetCompressedTexImage(GL_TEXTURE_2D, 0, back.data());
        // p points into the client copy, which stays with the texture after unmap, so it still
        // holds the bytes that were written. Compressed blocks come back from OpenGL unchanged.
        EXPECT_EQ(std::memcmp(back.data(), p, size), 0);
        driver->setTexture(0, nullptr, ETT_2D);
    }
}

// No setData here: the texture has a size and a format but no pixels. OpenGL still has to be given
// storage for it, or later use would find an incomplete texture.
TEST_F(GLDriverTest, CompressedTextureWithoutClientCopyIsStillSpecified)
{
    STextureDesc desc;
    desc.PixelFormat = EPF_COMPRESSED_RGB_S3TC_DXT1;
    desc.Size = core::dimension2d<u32>(8, 8);
    boost::intrusive_ptr<ITexture> texture = driver->createTexture("empty blocks", desc);
    ASSERT_TRUE(texture);
    if (texture->getPixelFormat() != EPF_COMPRESSED_RGB_S3TC_DXT1)
        GTEST_SKIP() << "no DXT1 textures here";
    g_realTextures = driver->gl();
    g_compressedImage = g_compressedSubImage = 0;
    driver->gl().CompressedTexImage2D = countCompressedImage;
    ASSERT_TRUE(driver->setTexture(0, texture.get(), ETT_2D));
    driver->gl().CompressedTexImage2D = g_realTextures.CompressedTexImage2D;
    EXPECT_EQ(g_compressedImage, 1);
    EXPECT_TRUE(texture->hasFlag(ITexture::FLAG_BOUND));
    EXPECT_FALSE(texture->hasFlag(ITexture::FLAG_BIND_FAILED));
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    // The width recorded by OpenGL proves that the call was accepted and not merely made.
    EXPECT_EQ(width, 8);
    driver->setTexture(0, nullptr, ETT_2D);
}

int g_image2D = 0;
int g_subImage2D = 0;
void APIENTRY countImage2D(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border,
                           GLenum format, GLenum type, const void* pixels)
{
    ++g_image2D;
    g_realTextures.TexImage2D(target, level, internal, w, h, border, format, type, pixels);
}
// An update in place shows up here and not in countImage2D, which is the difference the next test
// looks for.
void APIENTRY countSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,
                              GLenum type, const void* pixels)
{
    ++g_subImage2D;
    g_realTextures.TexSubImage2D(target, level, x, y, w, h, format, type, pixels);
}

// Changing pixels must reuse the existing storage. When only level 0 comes from the client, the
// levels below it have to be generated again, or they would keep showing the old picture.
TEST_F(GLDriverTest, ChangedLevelIsReplacedInPlaceAndDeviceLevelsFollowIt)
{
    struct Case
    {
        bool onlyLevel0; // the levels below are generated on the device
    };
    for (const Case c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.onlyLevel0);
        STextureDesc desc;
        desc.PixelFormat = EPF_R8G8B8A8;
        desc.Size = core::dimension2d<u32>(8, 8);
        desc.HasMipmaps = c.onlyLevel0;
        boost::intrusive_ptr<ITexture> texture = driver->createTexture("replaced", desc);
        ASSERT_TRUE(texture);
        // Twice the size of level 0, which leaves room for the smaller levels too.
        std::vector<u8> pixels(8 * 8 * 4 * 2, 0);
        texture->setData(pixels.data(), false, c.onlyLevel0);
        ASSERT_TRUE(driver->setTexture(0, texture.get(), ETT_2D));
        g_realTextures = driver->gl();
        g_image2D = g_subImage2D = 0;
        driver->gl().TexImage2D = countImage2D;
        driver->gl().TexSubImage2D = countSubImage2D;
        u8* p = static_cast<u8*>(texture->map(1, 0, 0));
        ASSERT_TRUE(p);
        // A single colour over the whole level: averaging it for the smaller levels gives the same
        // colour again, so the expected values are simple.
        for (u32 i = 0; i < 8 * 8; ++i) {
            p[i * 4 + 0] = 200;
            p[i * 4 + 1] = 100;
            p[i * 4 + 2] = 50;
            p[i * 4 + 3] = 255;
        }
        texture->unmap();
        EXPECT_TRUE(driver->setTexture(0, texture.get(), ETT_2D));
        driver->gl().TexImage2D = g_realTextures.TexImage2D;
        driver->gl().TexSubImage2D = g_realTextures.TexSubImage2D;
        EXPECT_EQ(g_image2D, 0);
        // One call for level 0. The levels below it are made on the device and cause no upload
        // from the client.
        EXPECT_EQ(g_subImage2D, 1);
        EXPECT_FALSE(texture->hasFlag(ITexture::FLAG_BIND_FAILED));
        // Whichever unit the texture ended on, read it there.
        for (u32 unit = 0; unit < driver->getMaxTextureUnits(); ++unit) {
            if (driver->getCurrentTexture(ETT_2D, unit) != texture.get())
                continue;
            glActiveTexture(GL_TEXTURE0 + unit);
            std::vector<u8> back(8 * 8 * 4, 0);
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
            EXPECT_EQ(back[0], 200);
            // Index 254 is the third channel of the last pixel, so the end of the level arrived as
            // well as its beginning.
            EXPECT_EQ(back[8 * 8 * 4 - 2], 50);
            if (c.onlyLevel0) {
                std::vector<u8> level1(4 * 4 * 4, 0);
                glGetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, level1.data());
                // One step of tolerance for rounding in the generated level.
                EXPECT_NEAR(level1[0], 200, 1);
                EXPECT_NEAR(level1[1], 100, 1);
            }
            break;
        }
        driver->setTexture(0, nullptr, ETT_2D);
    }
}

// Specifies the level with a size OpenGL refuses, as a failing upload would.
void APIENTRY failImage2D(GLenum target, GLint level, GLint internal, GLsizei, GLsizei, GLint border, GLenum format,
                          GLenum type, const void* pixels)
{
    // A negative size makes OpenGL raise GL_INVALID_VALUE and leave the level unspecified. The
    // driver then meets a real error and not a simulated one.
    ++g_image2D;
    g_realTextures.TexImage2D(target, level, internal, -1, -1, border, format, type, pixels);
}

// After a failed upload the texture must keep what is needed for a second attempt: its client
// data, the mark that the level is unsent, and no claim to be bound.
TEST_F(GLDriverTest, FailedUploadIsBuiltAgainFromTheClientCopy)
{
    STextureDesc desc;
    desc.PixelFormat = EPF_R8G8B8A8;
    desc.Size = core::dimension2d<u32>(4, 4);
    boost::intrusive_ptr<ITexture> texture = driver->createTexture("retried", desc);
    ASSERT_TRUE(texture);
    std::vector<u8> pixels(4 * 4 * 4, 0);
    // The third channel stays 0, so the 30 and 60 read back below also show that the channels were
    // not reordered.
    for (u32 i = 0; i < 4 * 4; ++i) {
        pixels[i * 4 + 0] = 30;
        pixels[i * 4 + 1] = 60;
        pixels[i * 4 + 3] = 255;
    }
    texture->setData(pixels.data(), false, false);
    g_realTextures = driver->gl();
    g_image2D = 0;
    driver->gl().TexImage2D = failImage2D;
    driver->setTexture(0, texture.get(), ETT_2D);
    driver->gl().TexImage2D = g_realTextures.TexImage2D;
    // One attempt only; the failure is not repeated within the same call.
    EXPECT_EQ(g_image2D, 1);
    EXPECT_TRUE(texture->hasFlag(ITexture::FLAG_BIND_FAILED));
    EXPECT_FALSE(texture->hasFlag(ITexture::FLAG_BOUND));
    // Giving up the client copy after a failure would lose the only complete set of pixels.
    EXPECT_EQ(texture->getClientData(), pixels.data());
    EXPECT_TRUE(texture->isLevelDirty(0, 0));
    // A texture that failed must not be remembered for the unit, or the next setTexture would take
    // it as already set and skip the retry.
    EXPECT_EQ(driver->getCurrentTexture(ETT_2D, 0), nullptr);
    // The next bind tries again and sends the level kept on the client side.
    ASSERT_TRUE(driver->setTexture(0, texture.get(), ETT_2D));
    EXPECT_TRUE(texture->hasFlag(ITexture::FLAG_BOUND));
    EXPECT_FALSE(texture->hasFlag(ITexture::FLAG_BIND_FAILED));
    std::vector<u8> back(4 * 4 * 4, 0);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    EXPECT_EQ(back[0], 30);
    // Index 61 is the second channel of the last pixel.
    EXPECT_EQ(back[4 * 4 * 4 - 3], 60);
    driver->setTexture(0, nullptr, ETT_2D);
}

// Mapping one level of one face needs memory for the whole cube, because the client copy is a
// single block in which each face has a fixed place.
TEST_F(GLDriverTest, MappingABoundTextureWithoutClientCopyAllocatesEveryFace)
{
    STextureDesc desc;
    desc.Type = ETT_CUBE_MAP;
    desc.PixelFormat = EPF_R8G8B8A8;
    desc.Size = core::dimension2d<u32>(8, 8);
    desc.HasMipmaps = true;
    boost::intrusive_ptr<ITexture> texture = driver->createTexture("sky", desc);
    ASSERT_TRUE(texture);
    const u32* levels = texture->getLevelTable();
    // The table holds the offset of each level within a face, and the entry after the last level
    // is the size of the whole face.
    const u32 faceSize = levels[texture->getMipLevelCount()];
    // Rounds up to a multiple of 128: a face of 340 bytes would take 384. Only the distance
    // between faces is padded, so the last face keeps its plain size and the total is faceSize + 5
    // * padded.
    const u32 padded = (faceSize + 127u) & ~127u;
    std::vector<u8> pixels(faceSize + 5 * padded, 0x40);
    texture->setData(pixels.data(), false, false);
    texture->bind(true); // uploads, then lets the client copy go
    ASSERT_TRUE(texture->hasFlag(ITexture::FLAG_BOUND));
    ASSERT_EQ(texture->getClientData(), nullptr);

    logger().Lines.clear();
    // The arguments are access, face and level: access 4, face 3, level 2.
    u8* p = static_cast<u8*>(texture->map(4, 3, 2));
    ASSERT_TRUE(p);
    EXPECT_TRUE(logger().contains("CTexture::mapImpl|reallocating client data"));
    const u8* data = texture->getClientData();
    ASSERT_TRUE(data);
    EXPECT_EQ(texture->getClientDataSize(), faceSize + 5 * padded);
    // Three padded faces are skipped, then the levels 0 and 1 of face 3.
    EXPECT_EQ(p, data + 3 * padded + levels[2]);
    EXPECT_EQ(texture->getMapState(), 0x81); // one level, access 4
    // The level sits above the three lowest bits and the face in them: 2 * 8 + 3 = 19.
    EXPECT_EQ(texture->getMappedFaceLevel(), (2 << 3) | 3);
    EXPECT_FALSE(texture->hasFlag(ITexture::FLAG_MAPPED_FACE0_LEVEL0));
    // Mapping for writing marks the level at once, before anything is written, so the next bind
    // will send it.
    EXPECT_TRUE(texture->isLevelDirty(3, 2));
    EXPECT_TRUE(texture->getDirtyFlags() & ITexture::DIRTY_DATA);
    texture->unmap();
    EXPECT_EQ(texture->getMapState(), 0);
}

// Setting an unchanged texture again must cost no OpenGL call, but the texture has to be stamped
// with the current frame all the same. Otherwise one in constant use would look as if it had been
// left unused.
TEST_F(GLDriverTest, CleanTextureSetTwiceMakesNoCallButCountsAsUsed)
{
    STextureDesc desc;
    desc.PixelFormat = EPF_R8G8B8A8;
    desc.Size = core::dimension2d<u32>(4, 4);
    boost::intrusive_ptr<ITexture> texture = driver->createTexture("used", desc);
    ASSERT_TRUE(texture);
    g_realTextures = driver->gl();
    g_bindTexture = 0;
    driver->gl().BindTexture = countBindTexture;
    EXPECT_TRUE(driver->setTexture(0, texture.get(), ETT_2D));
    // The first use may bind more than once for the upload, so the exact number is saved and not
    // assumed.
    const int afterFirst = g_bindTexture;
    EXPECT_GE(afterFirst, 1);
    EXPECT_TRUE(texture->hasFlag(ITexture::FLAG_BOUND));
    driver->beginScene();
    EXPECT_TRUE(driver->setTexture(0, texture.get(), ETT_2D));
    EXPECT_EQ(g_bindTexture, afterFirst);
    EXPECT_EQ(texture->getLastUsedFrame(), driver->getFrameNumber());
    driver->endScene();
    // Units run from 0 to 7. The call is turned down by its return value.
    EXPECT_FALSE(driver->setTexture(8, texture.get(), ETT_2D)); // no such unit
    // Unbinding deletes the OpenGL object and marks everything for upload.
    const GLuint name = static_cast<Driver::CTexture*>(texture.get())->getName();
    texture->bind(false);
    driver->setTexture(0, nullptr, ETT_2D);
    ASSERT_NE(name, 0u);
    // Taking the texture off its unit leaves the OpenGL object alive. It is deleted when the last
    // reference goes with the reset below.
    EXPECT_TRUE(glIsTexture(name));
    static_cast<ITexture*>(texture.get())->setMinFilter(ETF_LINEAR);
    texture.reset();
    EXPECT_FALSE(glIsTexture(name));
    // The driver must not keep a pointer to the destroyed texture for the unit.
    EXPECT_EQ(driver->getCurrentTexture(ETT_2D, 0), nullptr);
}

} // namespace
} // namespace gltest

namespace gltest {
namespace {

using namespace zorvex;
using namespace zorvex::video;

// Clipping has to cut the source rectangle in the same proportion as the destination. If only the
// destination were cut, the whole checker would be squeezed into the remaining half.
TEST_F(GLDriverTest, ClippedTexturedRectangleKeepsItsTexelsInPlace)
{
    boost::intrusive_ptr<ITexture> texture = makeCheckerTexture(driver);
    ASSERT_TRUE(texture);
    boost::intrusive_ptr<CMaterial> material = quadMaterial(driver, texture);
    ASSERT_TRUE(material);
    driver->setClearColor(SColor(255, 0, 0, 0));
    driver->clearBuffers(0x1);
    driver->setMaterial(material, 0);
    driver->beginScene2D();
    const core::rect<s32> clip(Width / 2, 0, Width, Height); // the right half only
    // Of the source columns 0 to 2 only 1 to 2 remain, so the right half still shows green above
    // white.
    driver->draw2DRectangle(core::rect<s32>(0, 0, Width, Height), core::rect<s32>(0, 0, 2, 2), nullptr, &clip);
    // A rectangle clipped away entirely draws nothing.
    const core::rect<s32> outside(Width + 10, 0, Width + 20, 10);
    driver->draw2DRectangle(core::rect<s32>(0, 0, 8, 8), core::rect<s32>(0, 0, 2, 2), nullptr, &outside);
    driver->endScene2D();
    boost::intrusive_ptr<CImage> shot = driver->createScreenShot();
    ASSERT_TRUE(shot);
    int rgb[3];
    pixel(*shot, Width / 4, Height / 4, rgb); // clipped away: background
    EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0);
    pixel(*shot, 3 * Width / 4, Height / 4, rgb); // the upper-right texel, where it was
    // Green here means the texel stayed where it was. A squeezed texture would show its left
    // column, red, in part of this half.
    EXPECT_EQ(rgb[1], 255);
    EXPECT_EQ(rgb[0], 0);
    pixel(*shot, 3 * Width / 4, 3 * Height / 4, rgb);
    EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 3 * 255);
    driver->setMaterial(nullptr, 0);
}

} // namespace
} // namespace gltest
