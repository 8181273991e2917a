// A circuit piece drawn by the OpenGL driver (offscreen Mesa, 320 x 200) in
// the running game, loaded as a track: the road in its projected-road node
// under the car's front-light pool, the grass in the track grid node, the
// hills in the low-resolution grid node beyond the depth split, 300 posts in
// the billboard node and a pool in the reflection node, behind a car
// stand-in; against a reference picture, with spot checks.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/game/GLGameFixture.h"
#include "data/TrackList.h"
#include "render/RaceSceneManager.h"
#include "render/RoadProjectedSceneNode.h"
#include "states/ScreenTable.h"
#include "support/BdaeWriter.h"
#include "support/GameDataWriters.h"
#include "support/ImageFileWriters.h"
#include "support/PictureCompare.h"
#include "support/TestSupport.h"
#include "support/TrackSampleScenes.h"
#include "world/TrackScene.h"
#include "zorvex/SDeviceHooks.h"
#include "zorvex/core/timer.h"
#include "zorvex/scene/CBatchSceneNode.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/IVideoDriver.h"

using namespace zorvex;
using core::vector3df;

namespace {

constexpr int kTrackId = 8; // the sample track whose archive the circuit replaces
const vector3df kCamera(0.f, 6.f, -40.f);
const vector3df kCar(0.f, 0.f, -26.f);
// The two check posts, either side of the road's centre line, 199 and 201
// units from the camera.
constexpr float kNearPostX = -3.f, kFarPostX = 3.f;

float CheckPostZ(float distance, float x) {
    return kCamera.Z + std::sqrt(distance * distance - x * x - kCamera.Y * kCamera.Y);
}

class RaceTrackGLTest : public gametest::GLGameTest {
protected:
    void TearDown() override {
        RoadProjectedSceneNode::SetProjectorSource({});
        if (m_loaded) kit.game().UnloadScene();
        ResetStateTables();
        gametest::GLGameTest::TearDown();
    }

    // The circuit as track 8's archive, loaded through the track scene.
    TrackScene* LoadCircuit() {
        std::vector<std::array<float, 3>> posts;
        for (int k = 0; k < 298; ++k) posts.push_back({k % 2 == 0 ? -10.f : 10.f, 0.f, -90.f + 2.f * k});
        posts.push_back({kNearPostX, 0.f, CheckPostZ(199.f, kNearPostX)});
        posts.push_back({kFarPostX, 0.f, CheckPostZ(201.f, kFarPostX)});
        const testsupport::BdaeFile circuit = testsupport::CircuitPieceSection(posts);
        const std::string& trackFile = testsupport::TrackFileNames()[kTrackId - 1];
        const std::string stem = trackFile.substr(0, trackFile.rfind('.'));
        EXPECT_TRUE(testsupport::WriteFile(
            kit.resources() + "Track/" + stem + ".zip",
            testsupport::TrackArchiveBytes(trackFile, testsupport::SampleTrackValues(kTrackId), true, &circuit)));

        ClearStateTables();
        kit.game().SetSelectedTrack(kit.game().GetTrackList()->FindTrack(kTrackId));
        kit.game().SetOpponentCount(0);
        GetCurrentScreenRow()->sceneName = "TRACK_SCENE";
        kit.game().LoadScene();
        m_loaded = true;
        auto* track = static_cast<TrackScene*>(kit.game().GetScene());
        int step = 0;
        for (int i = 0; i < 1000 && !track->Load(step); ++i) {
        }
        return track;
    }

    // A white pool fading to black at the texture's edges.
    static boost::intrusive_ptr<video::ITexture> FrontLightTexture(const std::string& folder) {
        testsupport::TgaFile tga;
        tga.width = tga.height = 32;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const float r = std::hypot(x - 15.5f, y - 15.5f) / 14.f;
                const auto v = std::uint8_t(r >= 1.f ? 0 : 255 * (1.f - r * r));
                tga.pixels.insert(tga.pixels.end(), {v, v, v, 255});
            }
        EXPECT_TRUE(testsupport::WriteFile(folder + "front_light.tga", testsupport::WriteTga(tga)));
        return GetVideoDriver()->getTextureManager()->getTexture("front_light.tga");
    }

    // The window pixel a point is drawn at, through the camera's view and
    // its vertical field of view.
    static std::array<int, 2> ScreenPoint(const scene::ICameraSceneNode& camera, const vector3df& point) {
        vector3df v = point;
        camera.getViewMatrix().transformVect(v);
        const float focal = 0.5f * kHeight / std::tan(0.5f * camera.getFovy());
        return {int(std::lround(0.5f * kWidth + focal * v.X / v.Z)),
                int(std::lround(0.5f * kHeight - focal * v.Y / v.Z))};
    }

    // One frame of the race scene over a sky-blue clear colour, read back.
    static boost::intrusive_ptr<video::CImage> DrawSky(RaceSceneManager& smgr) {
        video::IVideoDriver* driver = GetVideoDriver();
        driver->setClearColor(video::SColor(255, 120, 170, 230));
        // A new tick: the grid nodes list each segment once a tick.
        core::tickVirtualTimer();
        driver->beginScene();
        driver->clearBuffers(3);
        EXPECT_TRUE(smgr.DrawFrame());
        driver->endScene();
        return driver->createScreenShot();
    }

    static int Brightness(const video::CImage& image, int x, int y, int rgb[3]) {
        const u8* p = image.getData() + std::size_t(y) * image.getPitch() + std::size_t(x) * 3;
        for (int i = 0; i < 3; ++i) rgb[i] = p[i];
        return rgb[0] + rgb[1] + rgb[2];
    }

    bool m_loaded = false;
};

TEST_F(RaceTrackGLTest, TheCircuitPieceBehindTheCarMatchesTheReferencePicture) {
    TrackScene* track = LoadCircuit();
    ASSERT_NE(track, nullptr);
    auto* road = dynamic_cast<RoadProjectedSceneNode*>(track->GetRoadProjected());
    ASSERT_NE(road, nullptr);
    ASSERT_TRUE(road->getMesh());
    const boost::intrusive_ptr<video::ITexture> light = FrontLightTexture(kit.resources());
    ASSERT_TRUE(light);
    for (u32 m = 0; m < road->getMesh()->getMeshBufferCount(); ++m) {
        const boost::intrusive_ptr<video::CMaterial> material = road->getMesh()->getMaterial(m);
        ASSERT_TRUE(material);
        const u16 id = material->getParameterID("ProjTexSampler", 0);
        ASSERT_NE(id, 0xFFFF);
        material->setParameter(id, 0, light);
    }
    // The car heads down the road (+Z); the sun stands left of the camera,
    // seen from the car, which lights the pool.
    RoadProjectedSceneNode::SetProjectorSource([](RoadProjectedSceneNode::ProjectorInputs& in) {
        in.HasCar = true;
        in.CarPosition = kCar;
        in.CarRotation = core::quaternion(0.f, 0.f, 0.f, 1.f);
        in.StateId = 0;
        in.SunPosition = kCar + vector3df(-100.f, 100.f, -100.f);
    });

    RaceSceneManager& smgr = *GetRaceSceneManager();
    ASSERT_TRUE(testsupport::WriteFile(kit.resources() + "Objects/car_standin.bdae",
                                       testsupport::BdaeBytes(testsupport::CarStandInScene())));
    scene::ISceneNode* car =
        smgr.AddColladaScene(smgr.getRootSceneNode(), "Objects/car_standin.bdae", false, nullptr, nullptr, nullptr);
    ASSERT_NE(car, nullptr);
    car->setPosition(kCar);
    car->updateAbsolutePosition(true);
    car->drop();
    scene::ICameraSceneNode* camera = AddCamera(smgr, kCamera, vector3df(0.f, 0.f, 40.f));
    // Depth 1 to 600: the near band reaches past the posts' 200 units, the
    // hills stand beyond the split.
    camera->setZFar(600.f);

    boost::intrusive_ptr<video::CImage> shot = DrawSky(smgr);
    ASSERT_TRUE(shot);
    ASSERT_EQ(int(shot->getDimension().Width), kWidth);
    std::vector<u8> rgb = testsupport::PackRgbRows(shot->getData(), shot->getPitch(), kWidth, kHeight);
    EXPECT_TRUE(testsupport::MatchesReferencePicture(rgb.data(), kWidth, kHeight,
                                                     std::string(DRIVON_GL_TEST_DATA_DIR) + "/race_track.tga",
                                                     std::string(DRIVON_GL_TEST_OUTPUT_DIR) + "/race_track.tga"));

    // The light pool on the road a few metres ahead of the car against the
    // road just behind it.
    int spot[3];
    const auto ahead = ScreenPoint(*camera, kCar + vector3df(-3.f, 0.f, 8.f));
    const auto behind = ScreenPoint(*camera, kCar + vector3df(-3.f, 0.f, -4.f));
    const int pool = Brightness(*shot, ahead[0], ahead[1], spot);
    const int plain = Brightness(*shot, behind[0], behind[1], spot);
    EXPECT_GT(pool, plain + 150) << ahead[0] << "," << ahead[1] << " against " << behind[0] << "," << behind[1];
    // The post 199 units away is drawn, the one 201 away is not.
    const auto nearPost = ScreenPoint(*camera, vector3df(kNearPostX, 2.f, CheckPostZ(199.f, kNearPostX)));
    Brightness(*shot, nearPost[0], nearPost[1], spot);
    EXPECT_GT(spot[0], spot[1] + 120) << "post at 199 units";
    const auto farPost = ScreenPoint(*camera, vector3df(kFarPostX, 2.f, CheckPostZ(201.f, kFarPostX)));
    Brightness(*shot, farPost[0], farPost[1], spot);
    EXPECT_LT(spot[0], spot[1] + 60) << "post at 201 units";
    // A hill beyond the split, drawn in the far band over the sky.
    const auto hill = ScreenPoint(*camera, vector3df(-50.f, 20.f, 257.f));
    Brightness(*shot, hill[0], hill[1], spot);
    EXPECT_NEAR(spot[0], 120, 8);
    EXPECT_NEAR(spot[1], 110, 8);
    EXPECT_NEAR(spot[2], 70, 8);
}

// The row of hills seen level from half the taller hills' height, far
// enough back that they lie beyond the depth split, through a narrow lens:
// a hill standing upright shows as far above the horizon as below it; one
// leaning back would show its top pulled down towards the horizon.
TEST_F(RaceTrackGLTest, TheHillsStandUpright) {
    TrackScene* track = LoadCircuit();
    ASSERT_NE(track, nullptr);
    RaceSceneManager& smgr = *GetRaceSceneManager();
    // Before the 60 m hill from x = -100 to 0, level with its middle.
    constexpr float kEyeHeight = 30.f;
    scene::ICameraSceneNode* camera =
        AddCamera(smgr, vector3df(-50.f, kEyeHeight, -40.f), vector3df(-50.f, kEyeHeight, 300.f));
    camera->setFovy(0.25f);
    camera->setZFar(600.f);

    boost::intrusive_ptr<video::CImage> shot = DrawSky(smgr);
    ASSERT_TRUE(shot);

    // The hill's rows down the middle column.
    int top = -1, bottom = -1;
    for (int y = 0; y < kHeight; ++y) {
        int rgb[3];
        Brightness(*shot, kWidth / 2, y, rgb);
        if (std::abs(rgb[0] - 120) > 8 || std::abs(rgb[1] - 110) > 8 || std::abs(rgb[2] - 70) > 8) continue;
        if (top < 0) top = y;
        bottom = y;
    }
    ASSERT_GE(top, 0) << "no hill in the middle of the view";
    const int horizon = kHeight / 2;
    ASSERT_GT(top, 0) << "the hill's top out of the view";
    ASSERT_LT(bottom, kHeight - 1) << "the hill's foot out of the view";
    EXPECT_NEAR(horizon - top, bottom + 1 - horizon, 2)
        << "the hill's top " << horizon - top << " rows above the horizon, its foot " << bottom + 1 - horizon
        << " below";
}

} // namespace
