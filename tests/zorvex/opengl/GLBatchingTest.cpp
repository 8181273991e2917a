// The pending batch through the bakers on the real driver: a frame drawn
// with batching on gives the same pixels as the same frame drawn one draw at
// a time, with fewer draw calls.
#include <cstring>
#include <string>

#include "GLTestUtil.h"
#include "zorvex/scene/CAppendMeshBuffer.h"
#include "zorvex/video/C2DDriver.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/IBatchBaker.h"

namespace gltest {
namespace {

using namespace zorvex;
using namespace zorvex::video;

// An 8 x 8 texture of four coloured quarters, one of them half transparent.
boost::intrusive_ptr<ITexture> quarters(IVideoDriver* driver, const char* name, u8 tint)
{
    u8 texels[8 * 8 * 4];
    const u8 colours[2][2][4] = {{{255, tint, 0, 255}, {0, 255, tint, 255}}, {{tint, 0, 255, 128}, {255, 255, 255, 255}}};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            std::memcpy(texels + (y * 8 + x) * 4, colours[y / 4][x / 4], 4);
    return makeNearestTexture(driver, name, 8, 8, texels);
}

class GLBatchingTest : public GLDriverTest
{
protected:
    void SetUp() override
    {
        GLDriverTest::SetUp();
        useEngineEffects();
        a = quarters(driver, "batch.a", 0);
        b = quarters(driver, "batch.b", 200);
        ASSERT_TRUE(a && b);
    }
    void TearDown() override
    {
        a.reset();
        b.reset();
        GLDriverTest::TearDown();
    }

    // Sprites in two textures (the texture changing now and then), blended
    // then opaque, and overlapping translucent untextured rectangles: the
    // batches must keep their order and their materials.
    boost::intrusive_ptr<CImage> draw2DFrame(bool batched)
    {
        driver->beginScene();
        driver->setClearColor(SColor(255, 10, 20, 30));
        driver->clearBuffers(0x3);
        driver->beginScene2D();
        if (!batched)
            driver->setFeatureFlag(EVFF_BATCHING, false);
        C2DDriver& twoD = *driver->get2DDriver();
        for (int i = 0; i < 48; ++i) {
            const core::position2d<s32> at((i % 8) * 8, (i / 8) * 7);
            const SColor colour(255, u8(255 - i * 3), u8(120 + i * 2), 200);
            twoD.draw2DImage(i % 16 == 5 ? b : a, at, core::rect<s32>(0, 0, 8, 8), nullptr, colour, i < 24);
        }
        twoD.draw2DRectangle(SColor(128, 255, 0, 0), core::rect<s32>(6, 6, 40, 26));
        twoD.draw2DRectangle(SColor(96, 0, 0, 255), core::rect<s32>(20, 14, 58, 40));
        twoD.draw2DImage(b, core::rect<s32>(30, 2, 62, 20), core::rect<s32>(0, 0, 8, 8), nullptr, nullptr, true);
        return finishFrame(driver);
    }

    // A 3D frame on black, drawn with batching on or off.
    void beginTriangleFrame(bool batching)
    {
        driver->beginScene();
        driver->setClearColor(SColor(255, 0, 0, 0));
        driver->clearBuffers(0x3);
        driver->setFeatureFlag(EVFF_BATCHING, batching);
    }

    // Ends the frame begun above: the screenshot, and the draw calls made.
    boost::intrusive_ptr<CImage> endTriangleFrame(u32& calls)
    {
        driver->setFeatureFlag(EVFF_BATCHING, false);
        driver->setTransform(ETS_WORLD, core::CMatrix4<f32>());
        driver->endScene();
        boost::intrusive_ptr<CImage> shot = driver->createScreenShot();
        driver->setMaterial(nullptr, 0);
        calls = driver->getDrawCallCount();
        return shot;
    }

    boost::intrusive_ptr<ITexture> a, b;
};

::testing::AssertionResult samePixels(const CImage& x, const CImage& y)
{
    const core::dimension2d<u32> size = x.getDimension();
    if (size != y.getDimension())
        return ::testing::AssertionFailure() << "sizes differ";
    for (u32 row = 0; row < size.Height; ++row)
        for (u32 column = 0; column < size.Width; ++column) {
            const u8* p = x.getData() + (std::size_t(row) * size.Width + column) * 3;
            const u8* q = y.getData() + (std::size_t(row) * size.Width + column) * 3;
            if (std::memcmp(p, q, 3) != 0)
                return ::testing::AssertionFailure()
                       << "pixel (" << column << ", " << row << "): " << int(p[0]) << "," << int(p[1]) << ","
                       << int(p[2]) << " against " << int(q[0]) << "," << int(q[1]) << "," << int(q[2]);
        }
    return ::testing::AssertionSuccess();
}

// One frame drawn one draw at a time, then batched: the batched pixels must
// be the others, each way taking the draw calls given. The batched frame.
template <class Frame>
boost::intrusive_ptr<CImage> drawBothWays(Frame&& frame, u32 unbatchedCalls, u32 batchedCalls)
{
    u32 calls = 0;
    boost::intrusive_ptr<CImage> unbatched = frame(false, calls);
    EXPECT_EQ(calls, unbatchedCalls);
    boost::intrusive_ptr<CImage> batched = frame(true, calls);
    EXPECT_EQ(calls, batchedCalls);
    EXPECT_TRUE(unbatched && batched);
    if (unbatched && batched) {
        EXPECT_TRUE(samePixels(*batched, *unbatched));
    }
    return batched;
}

TEST_F(GLBatchingTest, BatchedSpritesDrawTheSamePixelsInFewerCalls)
{
    // 51 draws one by one; batched, eight runs of sprites (broken by the
    // other texture and the blending change), the two rectangles and the
    // last image.
    const boost::intrusive_ptr<CImage> batched = drawBothWays(
        [this](bool batching, u32& calls) {
            boost::intrusive_ptr<CImage> shot = draw2DFrame(batching);
            calls = driver->get2DDrawCallCount();
            return shot;
        },
        51, 10);
    ASSERT_TRUE(batched);
    // Something was drawn: the first sprite's red quarter (tinted).
    int rgb[3];
    pixel(*batched, 1, 1, rgb);
    EXPECT_GT(rgb[0], 200);
}

TEST_F(GLBatchingTest, TheLastImageDrawnIn2DAndItsBakedRendererGoWithTheUnusedResources)
{
    CTextureManager& textures = *driver->getTextureManager();
    CMaterialRendererManager& renderers = *driver->getMaterialRendererManager();
    // What a first frame leaves for good (the 2D driver's own renderers).
    driver->beginScene();
    driver->beginScene2D();
    driver->get2DDriver()->draw2DImage(a, core::position2d<s32>(0, 0));
    driver->endScene2D();
    driver->endScene();
    driver->releaseUnusedResources();
    const u16 renderersBefore = renderers.getMaterialRendererCount();
    {
        boost::intrusive_ptr<ITexture> sprite =
            textures.addTexture(core::dimension2d<u32>(8, 8), "batch.last", EPF_R8G8B8A8, false);
        ASSERT_TRUE(sprite);
        driver->beginScene();
        driver->beginScene2D();
        driver->get2DDriver()->draw2DImage(sprite, core::position2d<s32>(4, 4), core::rect<s32>(0, 0, 8, 8), nullptr,
                                           SColor(255, 255, 255, 255), true);
        driver->endScene2D();
        driver->endScene();
    }
    ASSERT_NE(textures.getTextureId("batch.last"), 0xffff);
    driver->releaseUnusedResources();
    EXPECT_EQ(textures.getTextureId("batch.last"), 0xffff);
    EXPECT_EQ(renderers.getMaterialRendererCount(), renderersBefore);
    // Drawing goes on afterwards.
    driver->beginScene();
    driver->setClearColor(SColor(255, 0, 0, 0));
    driver->clearBuffers(0x3);
    driver->beginScene2D();
    driver->get2DDriver()->draw2DImage(a, core::position2d<s32>(0, 0));
    boost::intrusive_ptr<CImage> shot = finishFrame(driver);
    ASSERT_TRUE(shot);
    int rgb[3];
    pixel(*shot, 1, 1, rgb);
    EXPECT_EQ(rgb[0], 255);
}

// Triangles of a shader reading positions only, moved by the world
// transform: batched, the vertices are moved on the CPU and drawn with the
// identity.
const char* const FlatVertex = "attribute vec3 Vertex;\nuniform mat4 WorldViewProjection;\n"
                               "void main() { gl_Position = WorldViewProjection * vec4(Vertex, 1.0); }\n";
const char* const FlatFragment = "uniform vec4 colour;\nvoid main() { gl_FragColor = colour; }\n";

// A material of the shader above, its colour parameter in `colour`; null
// without one.
boost::intrusive_ptr<CMaterial> flatMaterial(GLDriverTest::Driver* driver, const char* name, u16& colour)
{
    boost::intrusive_ptr<CMaterial> material = programMaterial(
        driver, driver->getGLSLShaderManager()->createShaderFromSource(name, FlatVertex, FlatFragment),
        noDepthState(), name);
    if (!material)
        return nullptr;
    colour = material->getParameterID("colour");
    return colour == 0xFFFF ? nullptr : material;
}

TEST_F(GLBatchingTest, MovedTrianglesBatchedMatchThemDrawnOneByOne)
{
    u16 colour = 0;
    boost::intrusive_ptr<CMaterial> material = flatMaterial(driver, "batch.flat", colour);
    ASSERT_TRUE(material);
    // Coordinates and moves exact in binary: moved on the CPU or by the
    // matrix on the GPU, the corners land on the same values.
    static const f32 triangle[9] = {-0.125f, -0.125f, 0.f, 0.125f, -0.125f, 0.f, 0.f, 0.125f, 0.f};
    boost::intrusive_ptr<CVertexStreams> streams = positionStreams(driver, triangle, 3);

    // Batched: one draw a colour.
    const boost::intrusive_ptr<CImage> batched = drawBothWays([&](bool batching, u32& calls) {
        beginTriangleFrame(batching);
        for (int i = 0; i < 30; ++i) {
            // Set again before every draw; two colours: the batch breaks
            // where the colour changes.
            EXPECT_TRUE(material->setParameterCvt(colour, 0, SColorf(i < 20 ? 1.f : 0.2f, 0.6f, 0.3f, 1.f)));
            driver->setMaterial(material, 0);
            core::CMatrix4<f32> world;
            world.setTranslation(core::vector3d<f32>(-0.75f + 0.25f * f32(i % 6), -0.75f + 0.375f * f32(i / 6), 0.f));
            driver->setTransform(ETS_WORLD, world);
            driver->draw(streams, CPrimitiveStream(EPT_TRIANGLES, 0, 3));
            if (batching && i == 0) {
                EXPECT_NE(driver->getBatchBaker(), nullptr);
                EXPECT_EQ(driver->getPendingBatchVertexCount(), 3u);
            }
        }
        return endTriangleFrame(calls);
    }, 30, 2);
    ASSERT_TRUE(batched);
    // Both colours are on screen: the first triangle and one of the last row.
    int rgb[3];
    pixel(*batched, 8, 41, rgb);
    EXPECT_EQ(rgb[0], 255);
    pixel(*batched, 24, 4, rgb);
    EXPECT_NEAR(rgb[0], 51, 1);
}

// Triangles whose colour is a driver-filled uniform that follows a state:
// the camera's near and far planes, or the viewport's size. The first
// triangle is still pending when the state changes, so it must be drawn with
// the state it was appended under, as it is when drawn at once.
struct SStateChangeCase
{
    const char* Name;
    const char* Fragment;
    int FirstRed; // of the first triangle: the state it was drawn under
    void (*Change)(IVideoDriver& driver, bool before);
};

// Clip z stays inside [-1, 1] (z = 0, w = 1); near = -m[14] / m[10],
// far = -m[14] / (m[10] - 1).
core::CMatrix4<f32> depthOnlyProjection(f32 m10, f32 m14)
{
    core::CMatrix4<f32> m;
    m[10] = m10;
    m[14] = m14;
    return m;
}

const SStateChangeCase StateChangeCases[] = {
    {"projection",
     "uniform vec2 CamNearAndFar;\nvoid main() { gl_FragColor = vec4(CamNearAndFar, 0.0, 1.0); }\n", 128,
     [](IVideoDriver& driver, bool before) {
         // Near 0.5 and far 0.25, then near 0.25 and far 0.125.
         driver.setTransform(ETS_PROJECTION, depthOnlyProjection(-1.f, before ? 0.5f : 0.25f));
     }},
    {"viewport",
     "uniform vec2 ViewportSize;\nvoid main() { gl_FragColor = vec4(ViewportSize / 64.0, 0.0, 1.0); }\n", 255,
     [](IVideoDriver& driver, bool before) {
         driver.getCurrentRenderTarget()->setViewport(before ? core::rect<s32>(0, 0, Width, Height)
                                                             : core::rect<s32>(0, 0, Width / 2, Height / 2));
     }},
};

TEST_F(GLBatchingTest, StateChangeFlushesThePendingTrianglesWithTheirOwnState)
{
    static const f32 triangle[9] = {-0.125f, -0.125f, 0.f, 0.125f, -0.125f, 0.f, 0.f, 0.125f, 0.f};
    boost::intrusive_ptr<CVertexStreams> streams = positionStreams(driver, triangle, 3);
    for (const SStateChangeCase& c : StateChangeCases) {
        SCOPED_TRACE(c.Name);
        boost::intrusive_ptr<CMaterial> material = programMaterial(
            driver,
            driver->getGLSLShaderManager()->createShaderFromSource((std::string("batch.state.") + c.Name).c_str(),
                                                                   FlatVertex, c.Fragment),
            noDepthState(), c.Name);
        ASSERT_TRUE(material);
        const boost::intrusive_ptr<CImage> batched = drawBothWays([&](bool batching, u32& calls) {
            beginTriangleFrame(batching);
            c.Change(*driver, true);
            driver->setMaterial(material, 0);
            core::CMatrix4<f32> world;
            world.setTranslation(core::vector3d<f32>(0.5f, -0.5f, 0.f));
            driver->setTransform(ETS_WORLD, world);
            driver->draw(streams, CPrimitiveStream(EPT_TRIANGLES, 0, 3));
            if (batching) {
                EXPECT_EQ(driver->getPendingBatchVertexCount(), 3u);
            }
            c.Change(*driver, false);
            driver->setMaterial(material, 0);
            driver->setTransform(ETS_WORLD, core::CMatrix4<f32>());
            driver->draw(streams, CPrimitiveStream(EPT_TRIANGLES, 0, 3));
            c.Change(*driver, true);
            driver->setTransform(ETS_PROJECTION, core::CMatrix4<f32>());
            return endTriangleFrame(calls);
        }, 2, 2);
        ASSERT_TRUE(batched);
        // The first triangle (centred at pixel 48, 36) shows the first state.
        int rgb[3];
        pixel(*batched, 48, 37, rgb);
        EXPECT_NEAR(rgb[0], c.FirstRed, 1);
    }
}

// A triangle still pending on the screen when a texture target is pushed
// belongs to the screen, and one still pending in the texture when it is
// popped belongs to the texture: both drawn where, and with the viewport,
// they were appended under, as when drawn at once.
TEST_F(GLBatchingTest, RenderTargetChangeFlushesThePendingTrianglesIntoTheirOwnTarget)
{
    u16 colour = 0;
    boost::intrusive_ptr<CMaterial> material = flatMaterial(driver, "batch.target", colour);
    ASSERT_TRUE(material);
    EXPECT_TRUE(material->setParameterCvt(colour, 0, SColorf(1.f, 0.6f, 0.3f, 1.f)));
    boost::intrusive_ptr<ITexture> texture = makeTargetTexture(driver, "batch.target", 32);
    ASSERT_TRUE(texture);
    boost::intrusive_ptr<IRenderTarget> target = driver->createRenderTarget(texture, 0);
    ASSERT_TRUE(target);
    static const f32 triangle[9] = {-0.25f, -0.25f, 0.f, 0.25f, -0.25f, 0.f, 0.f, 0.25f, 0.f};
    boost::intrusive_ptr<CVertexStreams> streams = positionStreams(driver, triangle, 3);

    boost::intrusive_ptr<CImage> textureShots[2];
    const boost::intrusive_ptr<CImage> screen = drawBothWays([&](bool batching, u32& calls) {
        beginTriangleFrame(batching);
        driver->setMaterial(material, 0);
        core::CMatrix4<f32> world;
        world.setTranslation(core::vector3d<f32>(0.5f, -0.5f, 0.f));
        driver->setTransform(ETS_WORLD, world);
        driver->draw(streams, CPrimitiveStream(EPT_TRIANGLES, 0, 3)); // on the screen, lower right
        if (batching) {
            EXPECT_EQ(driver->getPendingBatchVertexCount(), 3u);
        }
        driver->pushRenderTarget(target);
        driver->setClearColor(SColor(255, 0, 0, 255));
        driver->clearBuffers(0x3);
        driver->setMaterial(material, 0);
        driver->setTransform(ETS_WORLD, core::CMatrix4<f32>());
        driver->draw(streams, CPrimitiveStream(EPT_TRIANGLES, 0, 3)); // in the texture, centred
        if (batching) {
            EXPECT_EQ(driver->getPendingBatchVertexCount(), 3u);
        }
        driver->popRenderTarget();
        // Read the texture back through its target.
        driver->pushRenderTarget(target);
        textureShots[batching] = driver->createScreenShot();
        driver->popRenderTarget();
        return endTriangleFrame(calls);
    }, 2, 2);
    ASSERT_TRUE(screen && textureShots[0] && textureShots[1]);
    EXPECT_TRUE(samePixels(*textureShots[1], *textureShots[0]));
    int rgb[3];
    pixel(*screen, 48, 37, rgb); // the screen's triangle
    EXPECT_EQ(rgb[0], 255);
    pixel(*screen, 32, 24, rgb); // not the texture's
    EXPECT_EQ(rgb[0], 0);
    pixel(*textureShots[1], 16, 16, rgb); // the texture's triangle on its clear colour
    EXPECT_EQ(rgb[0], 255);
    EXPECT_NEAR(rgb[2], 77, 1);
    pixel(*textureShots[1], 24, 8, rgb);
    EXPECT_EQ(rgb[0], 0);
    pixel(*textureShots[1], 24, 24, rgb);
    EXPECT_EQ(rgb[0], 0);
}

} // namespace
} // namespace gltest
