// The front end's 3D backdrop as a newcomer sees it: the real program over
// the sample data, headless at 640 x 480, reaches the main menu; the frame
// drawn there is read back. Around the menu's buttons the backdrop reads as
// a scene: a sky above the horizon, ground below it up to the horizon, and
// the car on the platform standing in view of the scene's own camera, right
// of the buttons, drawn where the camera sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ai/CameraManager.h"
#include "application/Application.h"
#include "application/Game.h"
#include "cars/RaceCar.h"
#include "support/PictureCompare.h"
#include "support/road/RoadDriver.h"
#include "world/MenuGarageScene.h"
#include "zorvex/IDevice.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/IVideoDriver.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

struct Frame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // rows top first
    Rgb At(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// A screen rectangle free of the main menu's widgets at 640 x 480 (the
// buttons fill the middle column, the title bar the top, the round buttons
// the top right).
struct Area {
    const char* what;
    int x0, y0, x1, y1;
};

// Where a world point shows on a w x h screen through the camera; false
// behind it.
bool ProjectToScreen(zorvex::scene::ICameraSceneNode& camera, const zorvex::core::vector3df& p, int w, int h,
                     int& x, int& y) {
    zorvex::core::CMatrix4<float> m = camera.getProjectionMatrix();
    m *= camera.getViewMatrix();
    float v[4];
    for (int i = 0; i < 4; ++i) v[i] = p.X * m[i] + p.Y * m[i + 4] + p.Z * m[i + 8] + m[i + 12];
    if (v[3] <= 1e-4f) return false;
    x = static_cast<int>(std::floor(w / 2.0f * (1.0f + v[0] / v[3])));
    y = static_cast<int>(std::floor(h / 2.0f * (1.0f - v[1] / v[3])));
    return true;
}

bool NearBlack(const Rgb& c) { return std::max({c.r, c.g, c.b}) < 12; }

// Share of the area's pixels that are near black.
double VoidShare(const Frame& f, const Area& a) {
    int dark = 0, all = 0;
    for (int y = a.y0; y < a.y1; ++y)
        for (int x = a.x0; x < a.x1; ++x, ++all) dark += NearBlack(f.At(x, y)) ? 1 : 0;
    return all ? static_cast<double>(dark) / all : 1.0;
}

TEST(MenuBackdrop, TheMainMenuStandsBeforeSkyGroundAndTheCarOnThePlatform) {
    road::RoadDriver driver(road::RoadOptions{true, kWidth, kHeight});
    std::string error;
    ASSERT_TRUE(driver.Start(error)) << error;
    Frame frame;
    bool pending = false;
    driver.SetMomentHook([&](const char* moment) { pending = std::string(moment) == road::RoadDriver::kMainMenu; });
    driver.SetFrameDrawnHook([&] {
        if (!pending) return;
        pending = false;
        zorvex::video::IVideoDriver* video = GetDevice()->getVideoDriver();
        boost::intrusive_ptr<zorvex::video::CImage> shot = video->createScreenShot();
        if (!shot) return;
        frame.width = static_cast<int>(shot->getDimension().Width);
        frame.height = static_cast<int>(shot->getDimension().Height);
        frame.rgb = testsupport::PackRgbRows(shot->getData(), shot->getPitch(), frame.width, frame.height);
    });
    struct HookRelease {
        road::RoadDriver& driver;
        ~HookRelease() {
            driver.SetFrameDrawnHook(nullptr);
            driver.SetMomentHook(nullptr);
        }
    } release{driver};
    ASSERT_TRUE(driver.ToMainMenu(error)) << error;
    driver.RunFrames(1);
    ASSERT_EQ(frame.width, kWidth);
    ASSERT_EQ(frame.height, kHeight);

    auto* scene = dynamic_cast<MenuGarageScene*>(driver.GetGame()->GetScene());
    ASSERT_NE(scene, nullptr);
    CameraManager* cameras = scene->GetCameraManager();
    ASSERT_NE(cameras, nullptr);
    zorvex::scene::ICameraSceneNode* camera = cameras->GetCameraNode();
    ASSERT_NE(camera, nullptr);
    const RaceCar* car = scene->GetCurrentCar();
    ASSERT_TRUE(car && car->GetSceneNode());

    // The horizon: where a point far down the view at ground height shows.
    const zorvex::core::vector3df eye = camera->getAbsolutePosition();
    zorvex::core::vector3df ahead = camera->getTarget() - eye;
    ahead.Y = 0.0f;
    ASSERT_GT(ahead.getLength(), 0.0f) << "the camera looks along the ground, not straight down";
    ahead.normalize();
    int hx = 0, horizon = 0;
    ASSERT_TRUE(ProjectToScreen(*camera, eye + ahead * 900.0f - zorvex::core::vector3df(0.0f, eye.Y, 0.0f), kWidth,
                                kHeight, hx, horizon));
    ASSERT_GT(horizon, 90) << "the horizon leaves room for the sky below the title bar";
    ASSERT_LT(horizon, 400) << "the horizon leaves room for the ground";

    // Left of the buttons: sky above the horizon, ground below it; neither
    // is the black of an empty view.
    const Area sky = {"the sky left of the buttons", 20, 70, 220, horizon - 8};
    const Area ground = {"the ground left of the buttons", 20, horizon + 8, 220, 470};
    for (const Area& a : {sky, ground}) {
        const double share = VoidShare(frame, a);
        EXPECT_LT(share, 0.05) << a.what << ": " << share * 100.0 << " % near black";
    }
    const Rgb skyColour = frame.At((sky.x0 + sky.x1) / 2, (sky.y0 + sky.y1) / 2);
    EXPECT_GT(skyColour.b, skyColour.r) << "a blue sky";

    // The car on the platform stands on the ground in view, right of the
    // buttons, and is drawn there: its paint and lamps are the only strong
    // colours of the backdrop.
    const zorvex::core::vector3df middle = car->GetSceneNode()->getAbsolutePosition() + zorvex::core::vector3df(0, 0.6f, 0);
    int cx = 0, cy = 0;
    ASSERT_TRUE(ProjectToScreen(*camera, middle, kWidth, kHeight, cx, cy)) << "the car is behind the camera";
    EXPECT_GT(cx, 420) << "right of the buttons";
    EXPECT_LT(cx, kWidth - 20);
    EXPECT_GT(cy, horizon) << "below the horizon, on the ground";
    EXPECT_LT(cy, kHeight - 20);
    int coloured = 0;
    for (int y = std::max(0, cy - 20); y < std::min(kHeight, cy + 20); ++y)
        for (int x = std::max(0, cx - 30); x < std::min(kWidth, cx + 30); ++x) {
            const Rgb c = frame.At(x, y);
            if (std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) > 100) ++coloured;
        }
    EXPECT_GT(coloured, 200) << "the car drawn at (" << cx << ", " << cy << ")";
    EXPECT_TRUE(driver.Quit());
}

} // namespace
