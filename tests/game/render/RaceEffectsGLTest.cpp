// The race's effects drawn by the OpenGL driver (offscreen Mesa, 320 x 200)
// in the running game: a frame captured at both size factors and drawn back
// through "Null", the 18 kinds' materials and parameters built from
// "PostEffect.bdae", a fresh menu target read back, and the sky box's scale
// and depth state, the sun flare's and rainbow's materials and a sunny frame, the car
// shadow's neon colour, a race look (sky, car, shadow, flare and rainbow) drawn
// through "Null", the projector parameters of the sample track's road and the
// debug outlines' material.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "application/GraphicsQuality.h"
#include "data/TrackList.h"
#include "platform/Platform.h"
#include "render/CarShadowSceneNode.h"
#include "render/DebugPrimitivesSceneNode.h"
#include "render/MrtPostEffect.h"
#include "render/PostEffectManager.h"
#include "render/RaceSceneManager.h"
#include "render/RainbowSceneNode.h"
#include "render/SkyboxSceneNode.h"
#include "support/EngineEffectFiles.h"
#include "support/RenderSampleData.h"
#include "support/TestSupport.h"
#include "support/PictureCompare.h"
#include "support/engine/HiddenGLWindow.h"
#include "support/game/GLKitOptions.h"
#include "support/game/GameTestKit.h"
#include "states/ScreenTable.h"
#include "world/SceneUtils.h"
#include "world/TrackScene.h"
#include "zorvex/scene/CBatchSceneNode.h"
#include "zorvex/SDeviceHooks.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/collada/CColladaSceneNode.h"
#include "zorvex/collada/CResFileManager.h"
#include "zorvex/video/CMaterialRenderer.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/IVideoDriver.h"
#include "zorvex/video/opengl/CProgrammableGLDriver.h"

using namespace zorvex;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

class PostEffectGLTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_window = testsupport::CreateHiddenGLWindow(kWidth, kHeight); }
    static void TearDownTestSuite() {
        if (s_window) platform::DestroyWindow(s_window);
        s_window = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(s_window, nullptr) << platform::LastError();
        ASSERT_TRUE(kit.Start(gametest::GLKitOptions(s_window, kWidth, kHeight, 1))) << kit.error();
    }
    void TearDown() override {
        kit.Stop();
        g_graphicsQualityLevel = m_savedQuality;
    }
    PostEffectManager& effects() { return *kit.game().GetPostEffects(); }
    void Frame(PostEffectManager& manager) {
        video::IVideoDriver* driver = GetVideoDriver();
        driver->beginScene();
        manager.BeginFrame();
        manager.Apply();
        driver->endScene();
    }
    static f32 FloatOf(const video::CMaterial& material, const char* name) {
        f32 value = NAN;
        material.getParameter(material.getParameterID(name, 0), 0, value);
        return value;
    }
    // The frame's RGB pixels, top row first.
    static std::vector<u8> Pixels(const video::CImage& shot) {
        std::vector<u8> rgb(std::size_t(kWidth) * kHeight * 3);
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(rgb.data() + std::size_t(y) * kWidth * 3, shot.getData() + std::size_t(y) * shot.getPitch(),
                        std::size_t(kWidth) * 3);
        return rgb;
    }

    // One frame of the race scene over black, read back; empty when nothing
    // could be drawn or read.
    static std::vector<u8> DrawRaceFrame() {
        video::IVideoDriver* driver = GetVideoDriver();
        driver->setClearColor(video::SColor(255, 0, 0, 0));
        driver->beginScene();
        driver->clearBuffers(3);
        const bool drawn = GetRaceSceneManager()->DrawFrame();
        driver->endScene();
        boost::intrusive_ptr<video::CImage> shot = driver->createScreenShot();
        return drawn && shot ? Pixels(*shot) : std::vector<u8>();
    }

    gametest::GameKit kit;
    int m_savedQuality = g_graphicsQualityLevel;
    static inline platform::Window* s_window = nullptr;
};

TEST_F(PostEffectGLTest, FourBlocksComeBackUnchangedThroughNullAtBothSizeFactors) {
    const video::SColor colours[4] = {{255, 220, 30, 30}, {255, 30, 200, 40}, {255, 40, 60, 230}, {255, 240, 230, 20}};
    for (int quality : {1, 2}) {
        g_graphicsQualityLevel = quality;
        PostEffectManager manager(&kit.sceneManager());
        ASSERT_TRUE(manager.HasTargets());
        const core::dimension2d<s32> target = manager.GetTargetSize();
        EXPECT_EQ(target.Width, quality == 1 ? 288 : 384);
        video::IVideoDriver* driver = GetVideoDriver();
        driver->setClearColor(video::SColor(255, 0, 0, 0));
        driver->beginScene();
        driver->clearBuffers(3);
        manager.BeginFrame();
        // The four quarters of the target, in target pixels.
        const int w = target.Width / 2, h = target.Height / 2;
        driver->beginScene2D();
        for (int i = 0; i < 4; ++i) {
            const int x = (i % 2) * w, y = (i / 2) * h;
            driver->draw2DRectangle(colours[i], core::rect<s32>(x, y, x + w, y + h));
        }
        driver->endScene2D();
        manager.Apply();
        driver->endScene();
        boost::intrusive_ptr<video::CImage> shot = driver->createScreenShot();
        ASSERT_TRUE(shot);
        const std::vector<u8> rgb = Pixels(*shot);
        EXPECT_TRUE(testsupport::MatchesReferencePicture(
            rgb.data(), kWidth, kHeight, std::string(DRIVON_GL_TEST_DATA_DIR) + "/post_effect_blocks.tga",
            std::string(DRIVON_GL_TEST_OUTPUT_DIR) + "/post_effect_blocks_" + std::to_string(quality) + ".tga"));
        // Every block's interior is exact, upright, in its own quarter.
        int wrong = 0;
        for (int i = 0; i < 4; ++i)
            for (int y = 4; y < kHeight / 2 - 4; ++y)
                for (int x = 4; x < kWidth / 2 - 4; ++x) {
                    const u8* p = rgb.data() + (std::size_t(y + (i / 2) * kHeight / 2) * kWidth +
                                                std::size_t(x + (i % 2) * kWidth / 2)) * 3;
                    wrong += p[0] != colours[i].getRed() || p[1] != colours[i].getGreen() ||
                             p[2] != colours[i].getBlue();
                }
        EXPECT_EQ(wrong, 0) << "quality " << quality;
    }
}

TEST_F(PostEffectGLTest, AFreshMenuTargetIsTransparentBlack) {
    MrtPostEffect target(64, 32, false);
    video::IVideoDriver* driver = GetVideoDriver();
    // Something drawn there before is gone after Clear.
    target.Bind(false);
    driver->setClearColor(video::SColor(255, 200, 100, 50));
    driver->clearBuffers(3);
    target.Unbind();
    target.Clear();
    target.Bind(false);
    boost::intrusive_ptr<video::CImage> image = driver->createScreenShot();
    target.Unbind();
    ASSERT_TRUE(image);
    MrtPostEffect fresh(48, 24, false);
    fresh.Bind(false);
    boost::intrusive_ptr<video::CImage> freshImage = driver->createScreenShot();
    fresh.Unbind();
    ASSERT_TRUE(freshImage);
    // The read-back has no alpha of its own: the colour is what can be seen.
    for (const video::CImage* shot : {image.get(), freshImage.get()}) {
        const video::SColor c = shot->getPixel(3, 3);
        EXPECT_EQ(c.color & 0xFFFFFFu, 0u) << std::hex << c.color;
    }
}

// ---- the kinds ------------------------------------------------------------------

struct KindRow {
    int id;
    const char* material;
    std::vector<std::pair<std::string, std::vector<f32>>> parameters; // sending order
    const char* texture;
    u32 wrap;
};

TEST_F(PostEffectGLTest, EveryKindHasItsMaterialParametersDefaultsAndTexture) {
    using P = std::vector<std::pair<std::string, std::vector<f32>>>;
    const P bloom = {{"blurOffsetX", {0.008f}},
                     {"blurOffsetY", {0.01f}},
                     {"threshold", {0.6f, 0.5f, 0.4f, 0.f}},
                     {"bloomFactor", {0.5f, 0.5f, 0.5f, 1.f}},
                     {"origFactor", {1.f, 1.f, 1.f, 1.f}}};
    P bloomHD = bloom;
    bloomHD[0].second = {0.004f};
    bloomHD[1].second = {0.005f};
    auto weights = [](f32 grey, f32 r, f32 g, f32 b, f32 white) {
        return P{{"greyWeight", {grey}}, {"rWeight", {r}}, {"gWeight", {g}}, {"bWeight", {b}},
                 {"whiteInputIntensity", {white}}};
    };
    const KindRow rows[] = {
        {0, "Null", {}, nullptr, 0},
        {1, "Photo", {{"offsetX", {0.004f}}, {"offsetY", {0.005f}}}, nullptr, 0},
        {2, "Bloom", bloom, nullptr, 0},
        {3, "BloomHD", bloomHD, nullptr, 0},
        {4, "Filter",
         {{"offsetX", {0.008f}},
          {"offsetY", {0.01f}},
          {"offset", {0.f}},
          {"weight0", {0, 0, 0}},
          {"weight1", {0, 1, 0}},
          {"weight2", {0, 0, 0}}},
         nullptr, 0},
        {5, "Flash", {{"threshold", {0, 0, 0, 0}}, {"blurOffsetX", {0.004f}}, {"blurOffsetY", {0.005f}}}, nullptr, 0},
        {6, "Lens",
         {{"scale", {-0.25f}}, {"uvScale", {1.f}}, {"offsetX", {0.03125f}}, {"offsetY", {0.1875f}}},
         "sphere_normal.tga", 2},
        {7, "DepthOfField", {{"scale", {0.004f}}, {"focus", {1.f}}}, nullptr, 0},
        {8, "RadialBlur", {{"center_x", {0.2031f}}, {"center_y", {0.2422f}}, {"scale", {0.00358f}}}, nullptr, 0},
        {9, "RadialBlurMap", {{"center_x", {0.5f}}, {"center_y", {0.23f}}, {"scale", {0.f}}}, "blur_map.tga", 2},
        {10, "GreyScaleNoise", {{"offsetX", {0.f}}, {"offsetY", {0.f}}, {"weight", {0.3f}}}, "noise_filter.tga", 0},
        {11, "Noise", {{"offsetX", {0.f}}, {"offsetY", {0.f}}, {"weight", {0.3f}}}, "noise_filter.tga", 0},
        {12, "Rain", {}, "rain_normal.tga", 0},
        {13, "Heat", {{"speed", {0.01f}}, {"scale", {-0.25f}}}, "heat_normal.tga", 0},
        {14, "Desaturate", weights(0.66f, 0.055f, 0.055f, 0.055f, 1.5f), nullptr, 0},
        {15, "Desaturate", weights(0.66f, 0.1f, 0.1f, 0.1f, 1.8f), nullptr, 0},
        {16, "Adrenaline", weights(0.199f, 0.375f, 0.73046875f, 1.f, 0.42968f), nullptr, 0},
        {17, "Intensity", {{"whiteInputIntensity", {1.f}}}, nullptr, 0},
    };
    PostEffectManager& manager = effects();
    for (const KindRow& row : rows) {
        SCOPED_TRACE(row.id);
        PostEffect* effect = manager.GetEffect(row.id);
        ASSERT_NE(effect, nullptr);
        EXPECT_STREQ(GetPostEffectMaterialName(row.id), row.material);
        ASSERT_TRUE(effect->GetMaterial());
        video::CMaterial& material = *effect->GetMaterial();
        EXPECT_STREQ(material.getRenderer()->getName(), row.material);
        ASSERT_EQ(effect->GetParameters().size(), row.parameters.size());
        // Each value reaches the material's parameter of its name once sent.
        manager.SetEffect(row.id);
        Frame(manager);
        for (std::size_t i = 0; i < row.parameters.size(); ++i) {
            const PostEffect::Parameter& parameter = effect->GetParameters()[i];
            const auto& [name, expected] = row.parameters[i];
            EXPECT_EQ(parameter.name, name);
            ASSERT_NE(parameter.id, 0xFFFF) << name;
            const auto* stored = static_cast<const f32*>(parameter.value);
            core::vector4d<f32> sent(NAN, NAN, NAN, NAN);
            if (expected.size() == 1) material.getParameter(parameter.id, 0, sent.X);
            if (expected.size() == 3) {
                core::vector3df v;
                material.getParameter(parameter.id, 0, v);
                sent = core::vector4d<f32>(v.X, v.Y, v.Z, 0.f);
            }
            if (expected.size() == 4) material.getParameter(parameter.id, 0, sent);
            const f32 s[4] = {sent.X, sent.Y, sent.Z, sent.W};
            for (std::size_t k = 0; k < expected.size(); ++k) {
                EXPECT_FLOAT_EQ(stored[k], expected[k]) << name << "[" << k << "]";
                EXPECT_FLOAT_EQ(s[k], expected[k]) << name << "[" << k << "] sent";
            }
        }
        boost::intrusive_ptr<video::ITexture> extra;
        const u16 texture1 = material.getParameterID("texture1", 0);
        if (texture1 != 0xFFFF) material.getParameter(texture1, 0, extra);
        if (!row.texture) {
            EXPECT_EQ(texture1, 0xFFFF);
            continue;
        }
        ASSERT_TRUE(extra);
        EXPECT_NE(extra->getName().find(row.texture), std::string::npos) << extra->getName();
        EXPECT_EQ(extra->getWrapU(), row.wrap);
        EXPECT_EQ(extra->getWrapV(), row.wrap);
        EXPECT_EQ(extra->getMinFilter(), 1u);
    }
    // Kinds 10 and 11 share one texture.
    boost::intrusive_ptr<video::ITexture> noise[2];
    for (int i = 0; i < 2; ++i) {
        const video::CMaterial& material = *manager.GetEffect(10 + i)->GetMaterial();
        material.getParameter(material.getParameterID("texture1", 0), 0, noise[i]);
    }
    EXPECT_EQ(noise[0], noise[1]);
}

TEST_F(PostEffectGLTest, WrittenValuesAreSentAndSurviveReselection) {
    PostEffectManager& manager = effects();
    // The filter sends its weights scaled by strength and keeps them.
    auto* filter = static_cast<FilterPostEffect*>(manager.GetEffect(4));
    filter->strength = 2.f;
    manager.SetEffect(4);
    Frame(manager);
    core::vector3df sent;
    const video::CMaterial& filterMaterial = *filter->GetMaterial();
    filterMaterial.getParameter(filterMaterial.getParameterID("weight1", 0), 0, sent);
    EXPECT_EQ(sent, core::vector3df(0.f, 2.f, 0.f));
    EXPECT_EQ(filter->weight1, core::vector3df(0.f, 1.f, 0.f));

    // The speed blur's scale stays what the state wrote.
    auto* blur = static_cast<RadialBlurMapPostEffect*>(manager.GetEffect(9));
    manager.SetEffect(9);
    blur->scale = 0.5f;
    Frame(manager);
    EXPECT_FLOAT_EQ(FloatOf(*blur->GetMaterial(), "scale"), 0.5f);
    manager.SetEffect(14);
    Frame(manager);
    manager.SetEffect(9);
    EXPECT_FLOAT_EQ(blur->scale, 0.5f);
    Frame(manager);
    EXPECT_FLOAT_EQ(FloatOf(*blur->GetMaterial(), "scale"), 0.5f);
}

// ---- the sky box -----------------------------------------------------------------

class SkyboxGLTest : public PostEffectGLTest {
protected:
    // Each sky from a file of its own (scenes are cached by name).
    SkyboxSceneNode* AddSky(const testsupport::BdaeFile& file) {
        const std::string name = "Objects/test" + std::to_string(m_skies++) + "_skybox.bdae";
        EXPECT_TRUE(testsupport::WriteFile(kit.resources() + name, testsupport::BdaeBytes(file)));
        auto* sky = new SkyboxSceneNode(name.c_str());
        GetRaceSceneManager()->getRootSceneNode()->addChild(sky);
        sky->drop();
        return sky;
    }
private:
    int m_skies = 0;
};

TEST_F(SkyboxGLTest, TheFirstChildFitsTenUnitsAndEmptyOrFlatScenesStayDrawable) {
    SkyboxSceneNode* sky = AddSky(testsupport::SkySceneFile(100.f, 50.f, 20.f));
    ASSERT_NE(sky->GetSkyScene(), nullptr);
    EXPECT_EQ(sky->getType(), scene::makeSceneNodeTypeCode('s', 'k', 'y', '_'));
    EXPECT_NEAR(sky->GetSkyScale().X, 0.1000001f, 1e-7f);
    EXPECT_EQ(sky->GetSkyScene()->getScale(), sky->GetSkyScale());
    EXPECT_EQ(sky->GetSkyScale().X, sky->GetSkyScale().Z);
    // A flat axis is passed over; a scene without children keeps scale 1.
    EXPECT_NEAR(AddSky(testsupport::SkySceneFile(40.f, 0.f, 20.f))->GetSkyScale().Y, 0.25f, 1e-6f);
    testsupport::BdaeFile empty = testsupport::SkySceneFile();
    empty.visualScenes[0].nodes.clear();
    EXPECT_EQ(AddSky(empty)->GetSkyScale(), core::vector3df(1.f, 1.f, 1.f));
    // The sky's materials draw without depth: pass 0 of their technique.
    scene::ISceneNode* dome = sky->GetSkyScene()->getSceneNodeFromName("sky_dome");
    ASSERT_NE(dome, nullptr);
    scene::ISceneNode* mesh = scene::FindMeshChildNode(dome);
    ASSERT_NE(mesh, nullptr);
    ASSERT_GT(mesh->getMaterialCount(), 0u);
    const video::CMaterial& material = *mesh->getMaterial(0);
    const auto& pass = material.getRenderer()->getPass(material.getTechnique(), 0);
    EXPECT_FALSE(pass.RenderState.bit(23));
    EXPECT_FALSE(pass.RenderState.bit(24));
}

// ---- the sun flare and rainbow -------------------------------------------------

TEST_F(PostEffectGLTest, TheSunFlareAndRainbowBuildTheirMaterialsAndTheGlowShows) {
    RaceSceneManager& smgr = *GetRaceSceneManager();
    auto* camera = new scene::CCameraSceneNode(-1, core::vector3df(0.f, 0.f, 0.f), core::vector3df(0.f, 0.f, 1.f));
    smgr.getRootSceneNode()->addChild(camera);
    camera->drop();
    smgr.setActiveCamera(camera);
    auto* node = new RainbowSceneNode(GetVideoDriver(), core::vector3df(0.f, 0.f, 1000.f));
    smgr.getRootSceneNode()->addChild(node);
    node->drop();

    // The flare: "SimpleAdditive-fx" in technique 1 with the atlas.
    ASSERT_TRUE(node->GetMaterial());
    EXPECT_EQ(node->GetMaterial()->getTechnique(), 1);
    const u16 texture = node->GetMaterial()->getParameterIDByKey(video::ESPT_TEXTURE, 0);
    ASSERT_NE(texture, 0xFFFF);
    boost::intrusive_ptr<video::ITexture> atlas;
    node->GetMaterial()->getParameter(texture, 0, atlas);
    ASSERT_TRUE(atlas);
    EXPECT_NE(atlas->getName().find("rainbow_01.tga"), std::string::npos);
    // The rainbow's own material with its multiplier at 1.
    ASSERT_TRUE(node->GetRainbowMaterial());
    EXPECT_EQ(FloatOf(*node->GetRainbowMaterial(), "VtxColorMultiplier"), 1.f);

    const std::vector<u8> rgb = DrawRaceFrame();
    ASSERT_EQ(rgb.size(), std::size_t(kWidth) * kHeight * 3);
    video::IVideoDriver* driver = GetVideoDriver();
    auto brightness = [&](int x, int y) {
        const u8* p = rgb.data() + (std::size_t(y) * kWidth + std::size_t(x)) * 3;
        return p[0] + p[1] + p[2];
    };
    // The glow lights the view's centre; a corner below it stays dark.
    EXPECT_GT(brightness(kWidth / 2, kHeight / 2), 3 * 150);
    EXPECT_LT(brightness(10, kHeight - 10), 30);
    EXPECT_FLOAT_EQ(FloatOf(*node->GetRainbowMaterial(), "VtxColorMultiplier"), 1.f);

    // Looking away: the rainbow's colour goes.
    camera->setTarget(core::vector3df(1.f, 0.f, 0.f));
    driver->beginScene();
    ASSERT_TRUE(smgr.DrawFrame());
    driver->endScene();
    EXPECT_EQ(FloatOf(*node->GetRainbowMaterial(), "VtxColorMultiplier"), 0.f);
}

// With the sun above the view, out of it but near enough for the lens
// ghosts, the ghost on the view's centre is all that shows: a faint soft
// glow, brightest in its middle, not a hollow ring standing on the screen.
TEST_F(PostEffectGLTest, TheLensGhostInTheViewIsAFaintSoftGlow) {
    RaceSceneManager& smgr = *GetRaceSceneManager();
    auto* camera = new scene::CCameraSceneNode(-1, core::vector3df(0.f, 0.f, 0.f), core::vector3df(0.f, 0.f, 1.f));
    smgr.getRootSceneNode()->addChild(camera);
    camera->drop();
    camera->setAspect(f32(kWidth) / kHeight);
    // A narrow view, so that the ghost is large on the small screen; the sun
    // 42 degrees up keeps the glow and the streak out of it.
    camera->setFovy(0.5f);
    camera->setZFar(10000.f);
    smgr.setActiveCamera(camera);
    auto* node = new RainbowSceneNode(GetVideoDriver(), core::vector3df(0.f, 900.f, 1000.f));
    smgr.getRootSceneNode()->addChild(node);
    node->drop();

    const std::vector<u8> rgb = DrawRaceFrame();
    ASSERT_EQ(rgb.size(), std::size_t(kWidth) * kHeight * 3);
    auto brightness = [&](int x, int y) {
        const u8* p = rgb.data() + (std::size_t(y) * kWidth + std::size_t(x)) * 3;
        return std::max({p[0], p[1], p[2]});
    };
    // The lit patch and its brightest point.
    int left = kWidth, right = -1, top = kHeight, bottom = -1, brightest = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int b = brightness(x, y);
            brightest = std::max(brightest, b);
            if (b <= 2) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    ASSERT_GE(right, 0) << "no ghost drawn";
    // One patch round the view's centre.
    EXPECT_NEAR((left + right) / 2, kWidth / 2, 3);
    EXPECT_NEAR((top + bottom) / 2, kHeight / 2, 6);
    EXPECT_LT(right - left, kWidth / 4);
    EXPECT_LE(brightest, 32) << "a faint light";
    const int middle = brightness((left + right) / 2, (top + bottom) / 2);
    EXPECT_GE(middle * 10, brightest * 9) << "the middle " << middle << ", the brightest " << brightest;
}

// The rainbow model is drawn once a frame, in the overlay pass after the far
// projection: a frame matches the one drawn with the model's mesh node hidden
// from the scene walk (so that only that pass can draw it). The model's
// material blends, so a second draw would show as stronger colours. The
// camera sees as far as the farthest graphics preset (1700), and the model,
// 4800 ahead, still shows through its own pass when the walk reaches it.
TEST_F(PostEffectGLTest, TheRainbowModelIsDrawnOnceAFrame) {
    RaceSceneManager& smgr = *GetRaceSceneManager();
    auto* camera = new scene::CCameraSceneNode(-1, core::vector3df(-7.f, 3.f, -3.f), core::vector3df(0.f, 1.f, 0.f));
    smgr.getRootSceneNode()->addChild(camera);
    camera->drop();
    camera->setAspect(f32(kWidth) / kHeight);
    camera->setZNear(1.f);
    camera->setZFar(1700.f);
    smgr.setActiveCamera(camera);
    auto* node = new RainbowSceneNode(GetVideoDriver(), core::vector3df(1000.f, 150.f, 0.f));
    smgr.getRootSceneNode()->addChild(node);
    node->drop();
    ASSERT_NE(node->GetRainbowNode(), nullptr);
    scene::ISceneNode* mesh = node->GetRainbowNode()->getSceneNodeFromType(collada::ESNT_COLLADA_MESH);
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(mesh, node->GetRainbowNode());
    // Until the model has shrunk to its size in view.
    for (int frame = 0; frame < 14; ++frame) ASSERT_EQ(DrawRaceFrame().size(), std::size_t(kWidth) * kHeight * 3);
    ASSERT_EQ(node->GetRainbowState(), 0);

    const std::vector<u8> frame = DrawRaceFrame();
    mesh->setVisible(false);
    const std::vector<u8> once = DrawRaceFrame();
    mesh->setVisible(true);
    node->GetRainbowNode()->setVisible(false);
    const std::vector<u8> without = DrawRaceFrame();
    ASSERT_EQ(node->GetRainbowState(), 0);
    ASSERT_EQ(frame.size(), std::size_t(kWidth) * kHeight * 3);
    ASSERT_EQ(once.size(), frame.size());
    ASSERT_EQ(without.size(), frame.size());
    const std::string out = std::string(DRIVON_GL_TEST_OUTPUT_DIR) + "/rainbow_";
    testsupport::WriteFile(out + "frame.tga", testsupport::RgbToTga(frame.data(), kWidth, kHeight));
    testsupport::WriteFile(out + "once.tga", testsupport::RgbToTga(once.data(), kWidth, kHeight));
    testsupport::WriteFile(out + "without.tga", testsupport::RgbToTga(without.data(), kWidth, kHeight));
    const auto differing = [&](const std::vector<u8>& a, const std::vector<u8>& b) {
        int count = 0;
        for (std::size_t i = 0; i < a.size(); i += 3)
            if (std::abs(a[i] - b[i]) > 8 || std::abs(a[i + 1] - b[i + 1]) > 8 || std::abs(a[i + 2] - b[i + 2]) > 8)
                ++count;
        return count;
    };
    EXPECT_GT(differing(once, without), 50) << "the rainbow shows";
    EXPECT_EQ(differing(frame, once), 0) << "drawn once";
}

// ---- the car shadow --------------------------------------------------------------

TEST_F(PostEffectGLTest, TheNeonColourReachesTheShadowMaterial) {
    auto* shadow = new CarShadowSceneNode(1.4f, 3.3f, false);
    GetRaceSceneManager()->getRootSceneNode()->addChild(shadow);
    shadow->drop();
    ASSERT_TRUE(shadow->GetMaterial());
    const u16 id = shadow->GetMaterial()->getParameterID("neonColor", 0);
    ASSERT_NE(id, 0xFFFF);
    shadow->SetNeonColor(video::SColorf(0.2f, 0.4f, 1.f, 1.f));
    core::vector4d<f32> sent;
    shadow->GetMaterial()->getParameter(id, 0, sent);
    EXPECT_EQ(sent, core::vector4d<f32>(0.2f, 0.4f, 1.f, 1.f));
}

// ---- the race look -----------------------------------------------------------------

// A coloured scene carrying its "Unlit Non Textured" effect inside the file.
testsupport::BdaeFile WithItsOwnEffect(testsupport::BdaeFile file) {
    file.effects = {testsupport::MakeEngineEffectFiles().defaultEffects.effects[0]};
    file.materials[0].effectFile.clear();
    file.materials[0].effectIndex = 0;
    return file;
}

// A sunny race frame through "Null": the sky box, a stand-in car (a plain box
// body) with its shadow, and the sun far along +x in view with its flare and
// rainbow, matched against "race_effects.tga".
TEST_F(SkyboxGLTest, ARaceLookThroughNullMatchesItsPicture) {
    RaceSceneManager& smgr = *GetRaceSceneManager();
    auto* camera = new scene::CCameraSceneNode(-1, core::vector3df(-7.f, 3.f, -3.f), core::vector3df(0.f, 1.f, 0.f));
    smgr.getRootSceneNode()->addChild(camera);
    camera->drop();
    camera->setAspect(f32(kWidth) / kHeight);
    camera->setZNear(1.f);
    camera->setZFar(500.f);
    smgr.setActiveCamera(camera);
    AddSky(WithItsOwnEffect(testsupport::SkySceneFile(100.f, 100.f, 100.f)));

    // The car: a node with a small box as its body and its shadow below.
    auto* car = new scene::CEmptySceneNode(-1);
    smgr.getRootSceneNode()->addChild(car);
    car->drop();
    const std::string body = "Objects/test_car_body.bdae";
    ASSERT_TRUE(testsupport::WriteFile(
        kit.resources() + body, testsupport::BdaeBytes(WithItsOwnEffect(testsupport::SkySceneFile(1.2f, 0.8f, 3.f)))));
    scene::ISceneNode* bodyScene = smgr.AddColladaScene(car, body.c_str(), false, nullptr, nullptr, nullptr);
    ASSERT_NE(bodyScene, nullptr);
    bodyScene->drop();
    bodyScene->setPosition(core::vector3df(0.f, 0.6f, 0.f));
    bodyScene->getSceneNodeFromName("sky_haze")->setVisible(false);
    auto* shadow = new CarShadowSceneNode(1.4f, 3.3f, false);
    car->addChild(shadow);
    shadow->drop();
    car->updateAbsolutePosition(false);
    shadow->UpdateShadow(0.02f, 1, car, nullptr);
    shadow->SetNeonColor(video::SColorf(0.f, 0.f, 0.f, 1.f));

    auto* sun = new RainbowSceneNode(GetVideoDriver(), core::vector3df(1000.f, 150.f, 0.f));
    smgr.getRootSceneNode()->addChild(sun);
    sun->drop();

    PostEffectManager& manager = effects();
    manager.SetEffect(0);
    smgr.getRootSceneNode()->updateAbsolutePosition(true);
    const std::vector<u8> rgb = DrawRaceFrame();
    ASSERT_EQ(rgb.size(), std::size_t(kWidth) * kHeight * 3);
    EXPECT_TRUE(testsupport::MatchesReferencePicture(rgb.data(), kWidth, kHeight,
                                                     std::string(DRIVON_GL_TEST_DATA_DIR) + "/race_effects.tga",
                                                     std::string(DRIVON_GL_TEST_OUTPUT_DIR) + "/race_effects.tga"));
    auto pixel = [&](int x, int y) {
        const u8* p = rgb.data() + (std::size_t(y) * kWidth + std::size_t(x)) * 3;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    auto brightness = [&](int x, int y) {
        const std::array<int, 3> c = pixel(x, y);
        return c[0] + c[1] + c[2];
    };
    // The sky in the top right corner: between the dome's blue top and pale
    // bottom, blue above all.
    const std::array<int, 3> sky = pixel(300, 10);
    EXPECT_TRUE(sky[0] >= 40 && sky[0] <= 200 && sky[1] >= 90 && sky[1] <= 220 && sky[2] >= 220 && sky[2] <= 240)
        << sky[0] << " " << sky[1] << " " << sky[2];
    // The sun's glow, up and left of the view's centre, outshines the sky
    // beside it.
    EXPECT_GE(brightness(95, 38), 3 * 250);
    EXPECT_GT(brightness(95, 38), brightness(200, 38) + 150);
    // The shadow on the near side of the car is darker than the sky just
    // below it.
    EXPECT_LT(brightness(130, 122), brightness(130, 135) / 2);
    EXPECT_LT(brightness(190, 118), brightness(190, 130) / 2);
}

// ---- the sample track's road --------------------------------------------------------

TEST_F(PostEffectGLTest, TheSampleTrackRoadCarriesTheProjectorParameters) {
    ClearStateTables();
    kit.game().SetSelectedTrack(kit.game().GetTrackList()->FindTrack(8));
    kit.game().SetOpponentCount(0);
    GetCurrentScreenRow()->sceneName = "TRACK_SCENE";
    kit.game().LoadScene();
    GameScene* track = kit.game().GetScene();
    int step = 0;
    for (int i = 0; i < 1000 && !track->Load(step); ++i) {
    }
    auto* road = dynamic_cast<scene::CBatchSceneNode*>(static_cast<TrackScene*>(track)->GetRoadProjected());
    ASSERT_NE(road, nullptr);
    ASSERT_TRUE(road->getMesh());
    ASSERT_GT(road->getMesh()->getMeshBufferCount(), 0u);
    const boost::intrusive_ptr<video::CMaterial> material = road->getMesh()->getMaterial(0);
    ASSERT_TRUE(material);
    for (const char* name : {"ProjectiveTextureMatrix", "specOffset", "ProjTexSampler"})
        EXPECT_NE(material->getParameterID(name, 0), 0xFFFF) << name;
    kit.game().UnloadScene();
    ResetStateTables();
}

// ---- debug primitives --------------------------------------------------------------

// The outlines draw with the built-in "Unlit Non Textured" material tinted
// red, whatever renderer the game happened to create first.
TEST_F(PostEffectGLTest, DebugOutlinesDrawRedThroughTheUnlitBuiltIn) {
    RaceSceneManager& smgr = *GetRaceSceneManager();
    video::CMaterialRendererManager* renderers = GetVideoDriver()->getMaterialRendererManager();
    const u16 unlit = renderers->getBuiltInMaterialRendererID(0);
    ASSERT_NE(unlit, 0xFFFF);
    ASSERT_NE(unlit, 0) << "another renderer comes first in the running game";
    auto* camera = new scene::CCameraSceneNode(-1, core::vector3df(0.f, 0.f, -10.f), core::vector3df(0.f, 0.f, 0.f));
    smgr.getRootSceneNode()->addChild(camera);
    camera->drop();
    camera->setAspect(f32(kWidth) / kHeight);
    smgr.setActiveCamera(camera);
    auto* node = new DebugPrimitivesSceneNode();
    smgr.getRootSceneNode()->addChild(node);
    node->drop();
    const video::SColor white(255, 255, 255, 255);
    node->AddBox(core::aabbox3df(-2.f, -2.f, -2.f, 2.f, 2.f, 2.f), white);
    node->AddLine(core::vector3df(-3.f, 0.f, 0.f), core::vector3df(3.f, 0.f, 0.f), white);
    const std::vector<u8> frame = DrawRaceFrame();
    node->Clear();
    ASSERT_EQ(frame.size(), std::size_t(kWidth) * kHeight * 3);
    testsupport::WriteFile(std::string(DRIVON_GL_TEST_OUTPUT_DIR) + "/debug_outlines.tga",
                           testsupport::RgbToTga(frame.data(), kWidth, kHeight));
    // White outlines come out in shades of pure red (the edges are
    // smoothed), and nothing else is drawn.
    int red = 0, other = 0;
    for (std::size_t i = 0; i < frame.size(); i += 3) {
        if (frame[i + 1] > 8 || frame[i + 2] > 8)
            ++other;
        else if (frame[i] > 8)
            ++red;
    }
    EXPECT_GT(red, 600);
    EXPECT_EQ(other, 0);
}

} // namespace
