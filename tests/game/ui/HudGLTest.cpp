// The race HUD (lap race, brake and acceleration zones, fixed racer values)
// and the minimap of the first track drawn by the OpenGL driver (offscreen
// Mesa, 960 x 640) in the running game, against a reference picture.
#include <gtest/gtest.h>

#include <cstring>

#include "application/StateManager.h"
#include "cars/RaceCar.h"
#include "profile/Settings.h"
#include "states/ScreenTable.h"
#include "support/PictureCompare.h"
#include "support/game/BareRaceCar.h"
#include "support/game/GLGameFixture.h"
#include "ui/Sprite.h"
#include "ui/hud/Hud.h"
#include "ui/hud/Minimap.h"
#include "world/RaceWorld.h"
#include "world/TrackScene.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/IVideoDriver.h"

using namespace zorvex;

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 640;

class HudGLTest : public gametest::GLGameTestOf<kWidth, kHeight> {
protected:
    void SetUp() override {
        gametest::GLGameTestOf<kWidth, kHeight>::SetUp();
        ClearStateTables();
    }
    void TearDown() override {
        Hud::Instance(true);
        ResetStateTables();
        gametest::GLGameTestOf<kWidth, kHeight>::TearDown();
    }
};

} // namespace

TEST_F(HudGLTest, HudAndMinimapMatchTheReferencePicture) {
    GetCurrentScreenRow()->sceneName = "TRACK_SCENE";
    kit.game().LoadScene();
    auto& track = static_cast<TrackScene&>(*kit.game().GetScene());
    const core::vector3df positions[3] = {{1700.0f, 0.0f, 300.0f}, {1760.0f, 0.0f, 340.0f}, {1650.0f, 0.0f, 250.0f}};
    for (int i = 0; i < 3; ++i) {
        auto* car = gametest::NewBareRaceCar();
        car->SetRacePosition(i + 1);
        car->SetPosition(positions[i]);
        track.AddRacer(car);
    }
    RaceCar* player = GetRacer(-1);
    player->SetRacePosition(2);
    player->SetLap(2);
    *player->GetNitroChargesPtr() = 3;
    core::vector3df heading(0.0f, 0.6f, 0.0f);
    player->SetPhysicRotation(heading, true);

    kit.game().SetRaceType(0);
    kit.game().GetSettings()->SetInt(0, 1);
    Hud& hud = *Hud::GetInstance();
    hud.Load();
    ASSERT_NE(hud.revMeter, nullptr);
    hud.revMeter->SetFading(false);
    hud.revMeter->SetAlpha(255);
    hud.revMeter->SetPosition(core::vector2d<float>(480.0f, 560.0f));
    hud.revMeter->SetMax(8000.0f);
    hud.revMeter->SetMin(1500.0f);
    hud.revMeter->SetValue(5000.0f);
    hud.touchMarker->SetFading(false);
    hud.touchMarker->SetAlpha(255);
    hud.touchMarker->SetPosition(200, 480);
    hud.alarmLight->SetVisible(true);
    hud.ShowMessage(0x10075, -1);
    hud.Update(33);

    Minimap& minimap = *kit.game().GetMinimap();
    minimap.Load(0);
    minimap.SetVisible(true);
    ASSERT_NE(minimap.GetMaterial(), nullptr);
    ASSERT_NE(minimap.GetTechniqueId(), 0xFFFF);
    EXPECT_NE(minimap.GetMaterial()->getParameterID("mask-sampler"), 0xFFFF);
    EXPECT_NE(minimap.GetMaterial()->getParameterID("diffuse-sampler"), 0xFFFF);

    video::IVideoDriver* driver = GetVideoDriver();
    driver->setClearColor(video::SColor(255, 60, 70, 90));
    driver->beginScene();
    driver->clearBuffers(3);
    driver->beginScene2D();
    hud.Render();
    driver->endScene2D();
    minimap.Draw();
    driver->endScene();
    boost::intrusive_ptr<video::CImage> shot = driver->createScreenShot();
    ASSERT_TRUE(shot);
    ASSERT_EQ(int(shot->getDimension().Width), kWidth);
    std::vector<u8> rgb = testsupport::PackRgbRows(shot->getData(), shot->getPitch(), kWidth, kHeight);
    EXPECT_TRUE(testsupport::MatchesReferencePicture(rgb.data(), kWidth, kHeight,
                                                     std::string(DRIVON_GL_TEST_DATA_DIR) + "/hud.tga",
                                                     std::string(DRIVON_GL_TEST_OUTPUT_DIR) + "/hud.tga"));
    minimap.Unload();
}
