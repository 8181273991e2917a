// The race frame drawn by the OpenGL driver (offscreen Mesa, 320 x 200) in
// the running game: a road (pass 9) over a far hill (pass 11), a blended
// sign (pass 8), a box in the post-effect exempt group, two skid trails laid
// over 60 frames, the direction arrow and a 50 % black fill, drawn once with
// the batched and once with the adaptive list drawing; both against one
// reference picture. Then the corner triangle alone, read back pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "support/game/GLGameFixture.h"
#include "application/GraphicsQuality.h"
#include "platform/Platform.h"
#include "render/CustomEffectsBatch.h"
#include "render/OverlaySceneNode.h"
#include "render/PostEffectExemptSceneNode.h"
#include "render/RaceSceneManager.h"
#include "support/PictureCompare.h"
#include "support/engine/HiddenGLWindow.h"
#include "support/game/GLKitOptions.h"
#include "support/game/GameTestKit.h"
#include "zorvex/SDeviceHooks.h"
#include "zorvex/collada/CResFileManager.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/IVideoDriver.h"
#include "zorvex/video/opengl/CProgrammableGLDriver.h"

using namespace zorvex;
using core::vector3df;

namespace {

// A flat quad of one colour (position and Color0, a triangle strip) that
// registers with one pass code.
class QuadNode : public scene::ISceneNode {
public:
    struct SVertex {
        vector3df Position;
        video::SColor Color;
    };
    QuadNode(const vector3df corners[4], video::SColor colour, u32 pass, bool blend) : m_pass(pass) {
        for (int i = 0; i < 4; ++i) m_vertices[i] = {corners[i], colour};
        m_box.reset(corners[0]);
        for (int i = 1; i < 4; ++i) m_box.addInternalPoint(corners[i]);
        video::IVideoDriver* driver = GetVideoDriver();
        // "Unlit Non Textured" or "... Blend", double-sided technique.
        m_material = driver->getMaterialRendererManager()->createMaterialInstance(blend ? 1 : 0, 1);
        m_streams = video::CVertexStreams::allocateForMask((1u << video::EVA_POSITION) | (1u << video::EVA_COLOR0));
        m_streams->setupInterleaved(driver->createBuffer(video::EBT_VERTEX, video::EBU_STATIC, sizeof m_vertices,
                                                         m_vertices, false),
                                    m_streams->getAttributeMask());
        m_streams->setVertexCount(4);
    }
    bool onRegisterSceneNode() override {
        getSceneManager()->registerNodeForRendering(this, m_material, reinterpret_cast<void*>(1), m_pass);
        return true;
    }
    void render(void*) override {
        video::IVideoDriver* driver = getSceneManager()->getVideoDriver();
        driver->setTransform(1, getAbsoluteTransformation());
        driver->setMaterial(m_material, m_material->getTechnique(), nullptr);
        driver->draw(m_streams, video::CPrimitiveStream(video::EPT_TRIANGLE_STRIP, 0, 4));
    }
    const core::aabbox3d<f32>& getBoundingBox() const override { return m_box; }

private:
    SVertex m_vertices[4];
    core::aabbox3d<f32> m_box;
    u32 m_pass;
    boost::intrusive_ptr<video::CMaterial> m_material;
    boost::intrusive_ptr<video::CVertexStreams> m_streams;
};

class RaceListsGLTest : public gametest::GLGameTest {
protected:
    void TearDown() override {
        gametest::GLGameTest::TearDown();
        g_isIntelGpu = false;
    }

    QuadNode* quad(scene::ISceneNode* parent, std::initializer_list<vector3df> corners, video::SColor colour, u32 pass,
                   bool blend = false) {
        auto* node = new QuadNode(std::data(corners), colour, pass, blend);
        parent->addChild(node);
        node->drop();
        node->updateAbsolutePosition(false);
        return node;
    }

    boost::intrusive_ptr<video::CImage> drawScene() {
        RaceSceneManager& smgr = *GetRaceSceneManager();
        video::IVideoDriver* driver = GetVideoDriver();
        scene::ISceneNode* root = smgr.getRootSceneNode();

        AddCamera(smgr, vector3df(0.f, 4.f, -12.f), vector3df(0.f, 0.f, 30.f));

        // The far hill, drawn in the far band and reaching below the horizon,
        // where the road is drawn over it; it does not reach into the near
        // band, so its culling is off.
        QuadNode* hill = quad(root, {{-200, -40, 200}, {200, -40, 200}, {-200, 90, 200}, {200, 90, 200}},
                              video::SColor(255, 40, 160, 60), RaceSceneManager::PASS_LOW_RES_SOLID);
        hill->setAutomaticCulling(scene::EAC_OFF);
        // The road, then a blended sign and the exempt box beside it.
        quad(root, {{-4, 0, -20}, {4, 0, -20}, {-4, 0, 100}, {4, 0, 100}}, video::SColor(255, 150, 150, 150),
             RaceSceneManager::PASS_ROAD_SOLID);
        quad(root, {{3, 1, 12}, {6, 1, 12}, {3, 4, 12}, {6, 4, 12}}, video::SColor(128, 255, 0, 0),
             scene::ESNRP_TRANSPARENT, true);
        quad(smgr.GetExemptNode(), {{-6, 0.5f, 8}, {-3, 0.5f, 8}, {-6, 3, 8}, {-3, 3, 8}},
             video::SColor(255, 30, 60, 230), scene::ESNRP_SOLID);

        // Two skid trails laid over 60 frames.
        boost::intrusive_ptr<video::ITexture> texture = driver->getTextureManager()->getTexture("Car_Skidmark.tga");
        EXPECT_TRUE(texture);
        CustomEffectsBatch* skid = smgr.GetCustomEffects()->CreateBatch(32, texture, 0.44f, 0.24f, 0, false);
        CustomEffectsBatchSceneNode* trails[2];
        for (int i = 0; i < 2; ++i) {
            trails[i] = new CustomEffectsBatchSceneNode();
            root->addChild(trails[i]);
            trails[i]->drop();
            trails[i]->SetColor(video::SColor(220, 0, 0, 0));
            skid->AddNode(trails[i]);
        }
        for (int frame = 0; frame < 60; ++frame) {
            for (int i = 0; i < 2; ++i) {
                trails[i]->setPosition(vector3df(i == 0 ? -1.2f : 1.2f, 0.01f, 2.f + 0.3f * frame));
                trails[i]->updateAbsolutePosition(false);
            }
            smgr.animate(16.f);
        }

        // The arrow under the overlay group.
        scene::ISceneNode* arrow = smgr.AddColladaScene(smgr.GetOverlayNode(),
                                                        "Objects/arrow_obj.bdae", false, nullptr, nullptr, nullptr);
        EXPECT_NE(arrow, nullptr);
        if (arrow) {
            // Tipped up towards the camera, as the race turns it.
            arrow->setRotation(core::quaternion(std::sin(-0.6f), 0.f, 0.f, std::cos(-0.6f)));
            arrow->drop();
        }
        kit.game().SetArrowNode(arrow);

        driver->setClearColor(video::SColor(255, 120, 170, 230));
        driver->beginScene();
        driver->clearBuffers(3);
        EXPECT_TRUE(smgr.DrawFrame());
        smgr.DrawColorFill(video::SColor(128, 0, 0, 0));
        driver->endScene();
        boost::intrusive_ptr<video::CImage> shot = driver->createScreenShot();
        kit.game().SetArrowNode(nullptr);
        return shot;
    }

    static int Brightness(const video::CImage& image, int x, int y, int rgb[3]) {
        const u8* p = image.getData() + std::size_t(y) * image.getPitch() + std::size_t(x) * 3;
        for (int i = 0; i < 3; ++i) rgb[i] = p[i];
        return rgb[0] + rgb[1] + rgb[2];
    }
};

TEST_F(RaceListsGLTest, BothListDrawingsMatchTheReferencePicture) {
    for (bool intel : {true, false}) {
        g_isIntelGpu = intel;
        if (!intel) {
            kit.Stop();
            SetUp();
        }
        boost::intrusive_ptr<video::CImage> shot = drawScene();
        ASSERT_TRUE(shot);
        ASSERT_EQ(int(shot->getDimension().Width), kWidth);
        std::vector<u8> rgb = testsupport::PackRgbRows(shot->getData(), shot->getPitch(), kWidth, kHeight);
        EXPECT_TRUE(testsupport::MatchesReferencePicture(
            rgb.data(), kWidth, kHeight, std::string(DRIVON_GL_TEST_DATA_DIR) + "/race_lists.tga",
            std::string(DRIVON_GL_TEST_OUTPUT_DIR) + (intel ? "/race_lists_batched.tga" : "/race_lists_adaptive.tga")))
            << (intel ? "batched" : "adaptive");
        // Spot checks, everything at half brightness under the fill: the road
        // over the hill, the hill beside it, a skid-mark texel, the arrow.
        int spot[3];
        Brightness(*shot, 160, 100, spot);
        EXPECT_NEAR(spot[0], 75, 8);
        EXPECT_NEAR(spot[1], 75, 8);
        Brightness(*shot, 60, 100, spot);
        EXPECT_NEAR(spot[1], 80, 8);
        EXPECT_LT(spot[0], 40);
        EXPECT_LT(Brightness(*shot, 154, 105, spot), 3 * 40);
        // The arrow's shaft, yellow under its effect.
        Brightness(*shot, 160, 15, spot);
        EXPECT_NEAR(spot[0], 127, 8);
        EXPECT_NEAR(spot[1], 110, 8);
        EXPECT_LT(spot[2], 20);
        // The half-transparent red sign, blended over the hill after the
        // opaque quads in both drawings (not solid red).
        Brightness(*shot, 133, 95, spot);
        EXPECT_NEAR(spot[0], 74, 12) << (intel ? "batched" : "adaptive");
        EXPECT_NEAR(spot[1], 40, 12) << (intel ? "batched" : "adaptive");

        // The corner triangle alone: its right angle in the top-right corner
        // of the screen, 20 x 20 of a 480 x 320 space (13 x 12 pixels here).
        video::IVideoDriver* driver = GetVideoDriver();
        driver->setClearColor(video::SColor(255, 0, 0, 0));
        driver->beginScene();
        driver->clearBuffers(3);
        GetRaceSceneManager()->DrawCornerTriangle(video::SColor(255, 255, 0, 255));
        driver->endScene();
        boost::intrusive_ptr<video::CImage> corner = driver->createScreenShot();
        ASSERT_TRUE(corner);
        const struct {
            int x, y;
            bool inside;
        } pixels[] = {{317, 2, true},   {312, 2, true},  {317, 8, true}, {303, 2, false},
                      {317, 15, false}, {310, 9, false}, {2, 2, false},  {317, 197, false}};
        for (const auto& p : pixels) {
            Brightness(*corner, p.x, p.y, spot);
            EXPECT_EQ(spot[0] > 200 && spot[1] < 40 && spot[2] > 200, p.inside)
                << (intel ? "batched " : "adaptive ") << p.x << "," << p.y << ": " << spot[0] << " " << spot[1]
                << " " << spot[2];
        }
    }
}

} // namespace
