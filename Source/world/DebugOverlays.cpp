/*
 * Draws developer overlays in screen pixels with flat-coloured 2D lines and bars. The three car
 * overlays pass a drawing lambda to one shared frame, which sets a red material, opens the 2D
 * scene, turns the 2D mode flag off and puts it back afterwards. The progress overlay runs such
 * steps itself and marks racers on a vertical scale, while the status light hands its colour to
 * the race scene manager. Each overlay keeps a static parameter id, looked up once and reused by
 * its later calls.
 */
#include "world/DebugOverlays.h"

#include <cmath>

#include <boost/intrusive_ptr.hpp>

#include "ai/CameraPresets.h"
#include "ai/SplineManager.h"
#include "application/DebugText.h"
#include "application/ScreenIds.h"
#include "application/Game.h"
#include "application/StateManager.h"
#include "cars/RaceCar.h"
#include "render/RaceSceneManager.h"
#include "world/RaceWorld.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/IShader.h"
#include "zorvex/video/IVideoDriver.h"

using zorvex::core::position2d;
using zorvex::core::rect;
using zorvex::video::SColor;
using Point = position2d<zorvex::s32>;

namespace {

constexpr zorvex::u32 k2DModeFlag = 256;
constexpr zorvex::u16 kColourKey = 6;
constexpr zorvex::u8 kFourFloatType = 8;
// An id of -1 cast to 16 bits gives this value too, so either form skips the colour step in
// FlatMaterial.
constexpr zorvex::u16 kNoParameter = 0xFFFF;

const SColor kRed(255, 255, 0, 0);
const SColor kGreen(255, 0, 255, 0);
const SColor kBlue(255, 0, 0, 255);
const SColor kWhite(255, 255, 255, 255);
const SColor kMagenta(255, 255, 0, 255);

// A flat material of a built-in renderer with its colour parameter set;
// `parameter` keeps the parameter's id between the calls of one overlay.
boost::intrusive_ptr<zorvex::video::CMaterial> FlatMaterial(zorvex::video::IVideoDriver& driver, int renderer,
                                                            const float (&rgba)[4], SColor fallback,
                                                            int& parameter) {
    zorvex::video::CMaterialRendererManager* renderers = driver.getMaterialRendererManager();
    if (!renderers) return nullptr;
    boost::intrusive_ptr<zorvex::video::CMaterial> material =
        renderers->createMaterialInstance(static_cast<zorvex::u16>(renderer), 1);
    if (!material) return nullptr;
    // A lookup that yields 65535 is not negative, so it is not repeated on later calls, and the
    // material is then set without a colour.
    if (parameter < 0) parameter = material->getParameterIDByKey(kColourKey);
    const auto id = static_cast<zorvex::u16>(parameter);
    if (id != kNoParameter) {
        const zorvex::video::SShaderParameterDef* def = material->getParameterDef(id);
        // Only one of the two colours is used: rgba when the shader declares four floats,
        // otherwise the packed fallback.
        if (def && def->ValueType == kFourFloatType)
            material->setParameterFromVector4(id, 0, rgba);
        else
            material->setParameterColor(id, 0, fallback);
    }
    driver.setMaterial(material, 1);
    return material;
}

// The common frame of the car overlays: a scene and a local racer, a red
// material, the 2D mode flag off while the lines draw, then put back.
template <class Draw>
void DrawCarOverlay(int& parameter, Draw draw) {
    Game* game = Game::GetInstance();
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    if (!game || !game->GetScene() || !driver) return;
    // Read before the material is set, so the value put back at the end is the one the caller had.
    const bool mode2D = driver->getFeatureFlag(k2DModeFlag);
    RaceCar* car = GetRacer(-1);
    const float red[4] = {1.0f, 0.0f, 0.0f, 0.8f};
    FlatMaterial(*driver, 0, red, SColor(180, 255, 0, 0), parameter);
    // Without a local racer the material is still set, but no 2D scene is opened.
    if (car) {
        driver->beginScene2D();
        driver->setFeatureFlag(k2DModeFlag, false);
        draw(*driver, *car);
        driver->endScene2D();
    }
    driver->setFeatureFlag(k2DModeFlag, mode2D);
}

// A line from the anchor a to a - v; the end point, not the vector, goes to
// the pixel grid.
void Arrow(zorvex::video::IVideoDriver& driver, int ax, int ay, float vx, float vy, SColor colour) {
    // Subtracting makes a positive vy point up, because y grows downwards on the screen.
    const float ex = static_cast<float>(ax) - vx;
    const float ey = static_cast<float>(ay) - vy;
    driver.draw2DLine(Point(ax, ay), Point(static_cast<int>(ex), static_cast<int>(ey)), colour);
}

} // namespace

OverlayPoint CompassNeedleEnd(float heading) {
    // The end runs on an ellipse around (240, 160) that touches the frame's edges. Heading 0 gives
    // (240, 0), the top, and growing headings turn clockwise.
    return {static_cast<int>(std::ceil(240.0f + 240.0f * std::sin(heading))),
            static_cast<int>(std::ceil(160.0f - 160.0f * std::cos(heading)))};
}

int ProgressMarkY(float distance, float splineLength) {
    // The scale is 560 pixels long and starts at 40: distance 500 on a spline of 2000 gives 40 +
    // 140 = 180. The length must not be zero, which the progress overlay checks before it calls
    // this.
    return 40 + static_cast<int>(distance / splineLength * 560.0f);
}

void DrawHeadingCompassOverlay() {
    static int parameter = -1;
    DrawCarOverlay(parameter, [](zorvex::video::IVideoDriver& driver, RaceCar& car) {
        driver.draw2DLine(Point(240, 0), Point(240, 320), kBlack);
        driver.draw2DLine(Point(0, 160), Point(480, 160), kBlack);
        const OverlayPoint end = CompassNeedleEnd(car.GetRotation().Y);
        driver.draw2DLine(Point(240, 160), Point(end.x, end.y), kRed);
        AddDebugText("0", 240, 0, 2, false, 0);
        AddDebugText("90", 480, 160, 2, false, 0);
        AddDebugText("180", 240, 320, 2, false, 0);
        AddDebugText("270", 0, 160, 2, false, 0);
    });
}

void DrawMotionOverlay() {
    static int parameter = -1;
    DrawCarOverlay(parameter, [](zorvex::video::IVideoDriver& driver, RaceCar& car) {
        driver.draw2DLine(Point(240, 0), Point(240, 320), kBlack);
        const auto velocity = car.GetLocalVelocity();
        // Whole units are taken before doubling, so the arrow moves in steps of two pixels: a
        // velocity of X 3.7 and Z 12.9 becomes 3 and 12, and the arrow ends at (194, 136).
        const int x = static_cast<int>(velocity.X);
        const int z = static_cast<int>(velocity.Z);
        // Drifting wins over the comparison; otherwise red means more sideways than forward speed,
        // and a tie is green.
        const SColor colour = car.IsPlayerDrifting() ? kBlue : (std::abs(x) > std::abs(z) ? kRed : kGreen);
        Arrow(driver, 200, 160, 2.0f * static_cast<float>(x), 2.0f * static_cast<float>(z), colour);
        Arrow(driver, 260, 160, car.m_frontSideForce.X / 100.0f, car.m_frontSideForce.Z / 100.0f, kRed);
        // The rear side force is drawn along the vertical although it is an X value, so its length
        // can be read against the white line: 2500 reaches 25 pixels up, to y 135.
        Arrow(driver, 280, 160, 0.0f, car.m_rearSideForce.X / 100.0f, kWhite);
        driver.draw2DLine(Point(280, 0), Point(280, 320), kWhite);
        const float angle = car.m_wheelSteerAngle;
        // A fixed length of 100 pixels, so only the direction tells something; angle 0 points
        // straight up to (320, 60).
        Arrow(driver, 320, 160, 100.0f * std::sin(angle), 100.0f * std::cos(angle), kBlack);
        Arrow(driver, 340, 160, 0.0f, 50.0f * car.GetYawRate(), kMagenta);
    });
}

void DrawSteeringOverlay() {
    static int parameter = -1;
    DrawCarOverlay(parameter, [](zorvex::video::IVideoDriver& driver, RaceCar& car) {
        driver.draw2DLine(Point(480, 0), Point(480, 640), kBlack);
        driver.draw2DLine(Point(0, 320), Point(960, 320), kBlack);
        // All three must be radians with 0 as straight up: the steering angle is turned back by a
        // quarter circle, and the drift angle is scaled from degrees.
        const float angles[3] = {car.m_wheelSteerAngle, car.GetSteeringAngle() - 1.5707964f,
                                 car.GetDriftAngle() * 0.017453292f};
        const SColor colours[3] = {kBlue, kRed, kWhite};
        for (int i = 0; i < 3; ++i) {
            // Angles are drawn four times as large to make small ones visible: 0.1 becomes 0.4, so
            // dx is about 77.9, dy about 184.2, and the line ends at (402, 135).
            const float dx = 200.0f * std::sin(4.0f * angles[i]);
            const float dy = 200.0f * std::cos(4.0f * angles[i]);
            driver.draw2DLine(Point(480, 320), Point(static_cast<int>(480.0f - dx), static_cast<int>(320.0f - dy)),
                              colours[i]);
            // The wheel angle is also drawn mirrored about the vertical, which gives a blue V to
            // compare the other two lines with.
            if (i == 0)
                driver.draw2DLine(Point(480, 320),
                                  Point(static_cast<int>(480.0f + dx), static_cast<int>(320.0f - dy)), colours[i]);
        }
    });
}

void DrawRaceProgressOverlay() {
    if (GetCurrentStateId() != screenid::kRaceDrive) return;
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    Game* game = Game::GetInstance();
    SplineManager* splines = game ? game->GetSplineManager() : nullptr;
    if (!driver || !splines || splines->GetSplineCount() < 1) return;
    // Spline 0 is the measure for every mark, so the count check above has to come first.
    const float length = splines->GetSplineLength(0);
    // A missing or empty race spline gives no place to mark.
    if (!(length > 0.0f)) return;
    driver->beginScene2D();
    static int parameter = -1;
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    FlatMaterial(*driver, 0, white, kWhite, parameter);
    const bool mode2D = driver->getFeatureFlag(k2DModeFlag);
    driver->setFeatureFlag(k2DModeFlag, false);
    auto mark = [&](const RaceCar* car, SColor colour) {
        if (!car) return;
        const int t = ProgressMarkY(car->GetRaceDistance(), length);
        const SColor corners[4] = {colour, colour, colour, colour};
        // A bar 16 pixels wide and 4 high, centred on the scale line at x 140.
        driver->draw2DRectangle(rect<zorvex::s32>(132, t - 2, 148, t + 2), rect<zorvex::s32>(0, 0, 0, 0), corners,
                                nullptr);
    };
    mark(GetRacer(-1), kRed);
    const int count = GetRacerCount();
    // The local racer was marked through index -1, and this loop starts at 1. Green drops by 25
    // with each index, from 230 for racer 1 to 205 for racer 2, to tell the bars apart.
    for (int i = 1; i < count; ++i) mark(GetRacer(i), SColor(255, 0, 255 - 25 * i, 255));
    // Three neighbouring lines make a scale 3 pixels thick. Drawn last, it covers the middle of
    // the bars and leaves their ends showing on both sides.
    for (int x : {140, 139, 141}) driver->draw2DLine(Point(x, 40), Point(x, 600), kWhite);
    driver->setFeatureFlag(k2DModeFlag, mode2D);
    driver->endScene2D();
}

void DrawStatusLightOverlay(const StatusLightOwner& owner) {
    // Negative values must leave here, since their remainder could be negative and index outside
    // kLights below.
    if (!owner.on || owner.value < 0) return;
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    RaceSceneManager* scene = GetRaceSceneManager();
    if (!driver || !scene) return;
    static int parameter = -1;
    // The car overlays' red at 0.8; only the packed-colour form is white.
    const float red[4] = {1.0f, 0.0f, 0.0f, 0.8f};
    FlatMaterial(*driver, 3, red, kWhite, parameter);
    static const SColor kLights[3] = {kGreen, SColor(255, 200, 130, 0), kRed};
    // The value wraps around the three colours: 4 gives index 1, orange.
    scene->DrawStatusLight(kLights[owner.value % 3]);
}
