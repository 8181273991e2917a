// The built-in renderers drawing on the GL driver: the 2D materials, the
// colour and textured built-ins, a mesh without colours and a cursor-style
// quad in one frame compared with a stored reference picture; the texture
// commit of built-in 16; the pink fallback without the effect file.
#include <cstdlib>
#include <cstring>

#include "GLTestUtil.h"
#include "zorvex/video/C2DDriver.h"
#include "zorvex/video/CMaterialRendererManager.h"

namespace gltest {
namespace {

using namespace zorvex;
using namespace zorvex::video;

// 4 x 4 texels: opaque red and green in the upper half, half-transparent
// blue and opaque white in the lower half.
boost::intrusive_ptr<ITexture> makeSpriteTexture(IVideoDriver* driver)
{
    u8 texels[4 * 4 * 4];
    const u8 quarter[2][2][4] = {{{255, 0, 0, 255}, {0, 255, 0, 255}}, {{0, 0, 255, 128}, {255, 255, 255, 255}}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            std::memcpy(texels + (y * 4 + x) * 4, quarter[y / 2][x / 2], 4);
    return makeNearestTexture(driver, "sprite", 4, 4, texels);
}

class BuiltInFrameTest : public GLDriverTest
{
protected:
    CMaterialRendererManager& renderers() { return *driver->getMaterialRendererManager(); }

    // A quad of 4 vertices of 36 bytes (position at 0, texture coordinates
    // at 12, no colours), drawn as a strip: how the shell draws its cursor.
    void drawCursorQuad(const boost::intrusive_ptr<CMaterial>& material, const core::rect<f32>& r)
    {
        const f32 corners[4][5] = {{r.LowerRightCorner.X, r.LowerRightCorner.Y, 0.f, 1.f, 1.f},
                                   {r.LowerRightCorner.X, r.UpperLeftCorner.Y, 0.f, 1.f, 0.f},
                                   {r.UpperLeftCorner.X, r.LowerRightCorner.Y, 0.f, 0.f, 1.f},
                                   {r.UpperLeftCorner.X, r.UpperLeftCorner.Y, 0.f, 0.f, 0.f}};
        static u8 bytes[4 * 36];
        for (int v = 0; v < 4; ++v)
            std::memcpy(bytes + v * 36, corners[v], sizeof(corners[v]));
        boost::intrusive_ptr<IBuffer> buffer = driver->createBuffer(EBT_VERTEX, EBU_CLIENT, sizeof(bytes), bytes, false);
        boost::intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocateWithTexCoords(1, 0);
        streams->setStream(0, SVertexStream(buffer, 0, EVAVT_FLOAT, 3, 36), false);
        streams->setStream(1, SVertexStream(buffer, 12, EVAVT_FLOAT, 2, 36), false);
        streams->setVertexCount(4);
        driver->setMaterial(material, material->getTechnique());
        driver->draw(streams, CPrimitiveStream(EPT_TRIANGLE_STRIP, 0, 4));
    }

    boost::intrusive_ptr<CImage> drawFrame(const boost::intrusive_ptr<ITexture>& texture)
    {
        C2DDriver& twoD = *driver->get2DDriver();
        boost::intrusive_ptr<CMaterial> colour = renderers().createMaterialInstance(0);
        boost::intrusive_ptr<CMaterial> textured = renderers().createMaterialInstance(6);
        boost::intrusive_ptr<CMaterial> cursor = renderers().createMaterialInstance(7);
        if (!colour || !textured || !cursor)
            return nullptr;
        // Built-in 0 multiplies the vertex colours by its diffuse colour.
        colour->setParameterCvt(colour->getParameterIDByKey(ESPT_DIFFUSE_COLOR, 0), 0, SColorf(1.f, 0.5f, 1.f, 1.f));
        setFirstTexture(*textured, texture);
        setFirstTexture(*cursor, texture);

        driver->beginScene();
        driver->setClearColor(SColor(255, 20, 30, 80));
        driver->clearBuffers(0x3);
        driver->beginScene2D();
        // Row 1: colour built-ins 0 and 4 (blended at half alpha).
        driver->setMaterial(colour, colour->getTechnique());
        const SColor pale[4] = {SColor(255, 255, 200, 200), SColor(255, 255, 200, 200), SColor(255, 255, 200, 200),
                                SColor(255, 255, 200, 200)};
        driver->draw2DRectangle(core::rect<s32>(2, 2, 20, 14), core::rect<s32>(), pale, nullptr);
        twoD.draw2DRectangle(SColor(128, 0, 255, 0), core::rect<s32>(24, 2, 42, 14));
        // Row 2: textured built-ins 6, 7 (the opaque 2D material) and 10
        // (the alpha 2D material), the texture's blue texel half-transparent.
        const core::rect<s32> whole(0, 0, 4, 4);
        driver->setMaterial(textured, textured->getTechnique());
        driver->draw2DRectangle(core::rect<s32>(2, 18, 18, 34), whole, nullptr, nullptr);
        twoD.draw2DImage(texture, core::rect<s32>(22, 18, 38, 34), whole, nullptr, nullptr, false);
        twoD.draw2DImage(texture, core::rect<s32>(42, 18, 58, 34), whole, nullptr, nullptr, true);
        // Row 3: a triangle without a colour stream (white) and the cursor.
        static const f32 triangle[9] = {2.f, 46.f, 0.f, 18.f, 46.f, 0.f, 2.f, 38.f, 0.f};
        boost::intrusive_ptr<CMaterial> white = renderers().createMaterialInstance(0);
        driver->setMaterial(white, white->getTechnique());
        driver->draw(positionStreams(driver, triangle, 3), CPrimitiveStream(EPT_TRIANGLES, 0, 3));
        drawCursorQuad(cursor, core::rect<f32>(24.f, 37.f, 34.f, 47.f));
        return finishFrame(driver);
    }
};

TEST_F(BuiltInFrameTest, BuiltInsDrawTheReferenceFrame)
{
    useEngineEffects();
    boost::intrusive_ptr<ITexture> texture = makeSpriteTexture(driver);
    ASSERT_TRUE(texture);
    boost::intrusive_ptr<CImage> frame = drawFrame(texture);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(matchesReferenceFrame(*frame, "built_in_frame"));
    // Spot checks, independent of the stored picture.
    struct Spot
    {
        int x, y;
        int rgb[3];
        const char* what;
    };
    const Spot spots[] = {
        {10, 8, {255, 100, 200}, "built-in 0: vertex colour times diffuse colour"},
        {32, 8, {10, 143, 40}, "built-in 4: half-transparent green over the background"},
        {5, 21, {255, 0, 0}, "built-in 6: red texel"},
        {15, 31, {255, 255, 255}, "built-in 6: white texel"},
        {35, 21, {0, 255, 0}, "built-in 7: green texel"},
        {45, 31, {10, 15, 168}, "built-in 10: half-transparent blue texel over the background"},
        {5, 44, {255, 255, 255}, "no colour stream: drawn white"},
        {26, 39, {255, 0, 0}, "cursor quad: upper-left texel"},
        {32, 45, {255, 255, 255}, "cursor quad: lower-right texel"},
        {60, 44, {20, 30, 80}, "background"},
    };
    for (const Spot& spot : spots) {
        int rgb[3];
        pixel(*frame, spot.x, spot.y, rgb);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(rgb[c], spot.rgb[c], 3) << spot.what << ", channel " << c;
    }
}

TEST_F(BuiltInFrameTest, TextureCommitUsesTheTechniqueOfTheTextureType)
{
    useEngineEffects();
    boost::intrusive_ptr<ITexture> flat = makeSpriteTexture(driver);
    STextureDesc desc;
    desc.Type = ETT_CUBE_MAP;
    desc.PixelFormat = EPF_R8G8B8A8;
    desc.Size = core::dimension2d<u32>(2, 2);
    boost::intrusive_ptr<ITexture> cube = driver->createTexture("cube", desc);
    ASSERT_TRUE(flat && cube);
    for (u32 face = 0; face < 6; ++face) {
        void* texels = cube->map(2, face, 0);
        ASSERT_NE(texels, nullptr);
        std::memset(texels, 0x80, 2 * 2 * 4);
        cube->unmap();
    }
    ASSERT_TRUE(driver->getFeatureFlag(EVFF_FORCE_COMMIT_TEXTURE));
    const u16 id = renderers().getBuiltInMaterialRendererID(16);
    ASSERT_NE(id, 0xFFFF);
    EXPECT_STREQ(renderers().getMaterialRendererName(id), "Force Commit Texture");
    for (const auto& [texture, type] : {std::pair{flat, ETT_2D}, std::pair{cube, ETT_CUBE_MAP}}) {
        SCOPED_TRACE(type);
        EXPECT_FALSE(texture->hasFlag(ITexture::FLAG_BOUND));
        driver->forceCommitTexture(texture);
        EXPECT_TRUE(texture->hasFlag(ITexture::FLAG_BOUND));
        EXPECT_EQ(driver->getCurrentTexture(type, 0), texture.get());
        EXPECT_EQ(driver->getCurrentMaterial(), nullptr); // nothing was current before
    }
    // The shared instance keeps no texture after the commit.
    boost::intrusive_ptr<CMaterial> shared = renderers().getMaterialInstance(id);
    boost::intrusive_ptr<ITexture> held;
    EXPECT_TRUE(shared->getParameter(0, 0, held));
    EXPECT_FALSE(held);
}

TEST_F(BuiltInFrameTest, WithoutTheEffectFileTwoDDrawingGoesOnInPink)
{
    // No "./DefaultEffects.bdae" where the working directory is.
    testsupport::TempDir empty;
    boost::intrusive_ptr<io::CFileSystem> fileSystem(new io::CFileSystem());
    const std::string previous = fileSystem->getWorkingDirectory();
    fileSystem->changeWorkingDirectoryTo(empty.path().c_str());
    auto* resFiles = new collada::CResFileManager(fileSystem.get(), driver->getTextureManager());
    boost::intrusive_ptr<ITexture> texture = makeSpriteTexture(driver);
    driver->beginScene();
    driver->setClearColor(SColor(255, 0, 0, 0));
    driver->clearBuffers(0x3);
    driver->beginScene2D();
    driver->get2DDriver()->draw2DRectangle(SColor(255, 0, 255, 0), core::rect<s32>(0, 0, Width, Height));
    driver->get2DDriver()->draw2DImage(texture, core::rect<s32>(8, 8, 40, 40), core::rect<s32>(0, 0, 4, 4));
    driver->endScene2D();
    driver->endScene();
    // Both quads use the fallback renderer with equal parameters: one batch.
    EXPECT_EQ(driver->get2DDrawCallCount(), 1u);
    boost::intrusive_ptr<CImage> shot = driver->createScreenShot();
    resFiles->drop();
    fileSystem->changeWorkingDirectoryTo(previous.c_str());
    driver->setMaterial(nullptr, 0);

    const u16 pink = renderers().getBuiltInId(C2DDriver::PLAIN_RENDERER);
    ASSERT_NE(pink, 0xFFFF);
    EXPECT_STREQ(renderers().getMaterialRendererName(pink), "Material PinkWireFrame");
    EXPECT_EQ(renderers().getBuiltInId(C2DDriver::ALPHA_RENDERER), pink);
    EXPECT_EQ(driver->get2DDriver()->getAlphaTextureParameter(), 0xFFFF);
    // The fallback's pink (0.8, 0.3, 0.5), nothing of the asked green.
    ASSERT_TRUE(shot);
    int pinkPixels = 0, greenPixels = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            int rgb[3];
            pixel(*shot, x, y, rgb);
            pinkPixels += std::abs(rgb[0] - 204) < 8 && std::abs(rgb[1] - 77) < 8 && std::abs(rgb[2] - 128) < 8;
            greenPixels += rgb[1] > 200 && rgb[0] < 60;
        }
    EXPECT_GT(pinkPixels, 0);
    EXPECT_EQ(greenPixels, 0);
}

} // namespace
} // namespace gltest
