// The race HUD (lap race, brake and acceleration zones, fixed racer values)
// and the minimap of the first track drawn by the OpenGL driver (offscreen
// Mesa, 960 x 640) in the running game, against a reference picture; and the
// minimap alone at 640 x 480 and 1280 x 1024, read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "application/GraphicsQuality.h"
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
    // Starts a frame cleared to a slate blue and draws the HUD's 2D layer
    // into it; the caller ends the scene.
    static video::IVideoDriver* DrawHud(Hud& hud) {
        video::IVideoDriver* driver = GetVideoDriver();
        driver->setClearColor(video::SColor(255, 60, 70, 90));
        driver->beginScene();
        driver->clearBuffers(3);
        driver->beginScene2D();
        hud.Render();
        driver->endScene2D();
        return driver;
    }
    // The track scene with the player alone, first, at the track's start,
    // its nitro charges as given, in a race of the given type; the HUD
    // loaded for it.
    Hud& HudAloneInRace(int raceType, int nitroCharges = 0) {
        GetCurrentScreenRow()->sceneName = "TRACK_SCENE";
        kit.game().LoadScene();
        auto& track = static_cast<TrackScene&>(*kit.game().GetScene());
        auto* car = gametest::NewBareRaceCar();
        car->SetRacePosition(1);
        car->SetPosition(core::vector3df(1700.0f, 0.0f, 300.0f));
        track.AddRacer(car);
        if (nitroCharges) *GetRacer(-1)->GetNitroChargesPtr() = nitroCharges;
        kit.game().SetRaceType(raceType);
        kit.game().GetSettings()->SetInt(0, 1);
        Hud& hud = *Hud::GetInstance();
        hud.Load();
        return hud;
    }
    // The HUD drawn alone as DrawHud draws it, read back as RGB rows.
    static std::vector<u8> HudPixels(Hud& hud) {
        video::IVideoDriver* driver = DrawHud(hud);
        driver->endScene();
        boost::intrusive_ptr<video::CImage> shot = driver->createScreenShot();
        if (!shot) return {};
        return testsupport::PackRgbRows(shot->getData(), shot->getPitch(), kWidth, kHeight);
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

    video::IVideoDriver* driver = DrawHud(hud);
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

namespace {

// The pixels of a frame read back that lie in a 32 x 32 cell drawn with its
// upper-left corner at (left, top).
struct CellPixels {
    const std::vector<u8>& rgb;
    int left, top;

    template <class Pick>
    int Count(Pick pick, int firstRow = 0, int lastRow = 31) const {
        int count = 0;
        for (int y = firstRow; y <= lastRow; ++y)
            for (int x = 0; x < 32; ++x) {
                const u8* p = &rgb[(static_cast<std::size_t>(top + y) * kWidth + static_cast<std::size_t>(left + x)) * 3];
                if (pick(p[0], p[1], p[2])) ++count;
            }
        return count;
    }
    // The runs of rows holding a picked pixel.
    template <class Pick>
    int RowRuns(Pick pick) const {
        int runs = 0;
        bool previous = false;
        for (int y = 0; y < 32; ++y) {
            const bool hit = Count(pick, y, y) > 0;
            if (hit && !previous) ++runs;
            previous = hit;
        }
        return runs;
    }
};

bool Orange(u8 r, u8 g, u8 b) { return r > 200 && g >= 60 && g <= 170 && b < 80; }
bool Blue(u8 r, u8 g, u8 b) { return b > 180 && r < 90 && g < 140; }
bool Red(u8 r, u8 g, u8 b) { return r > 170 && g < 60 && b < 60; }
bool Amber(u8 r, u8 g, u8 b) { return r > 220 && g > 140 && g < 215 && b < 70; }
bool SignColour(u8 r, u8 g, u8 b) { return Red(r, g, b) || Amber(r, g, b); }

} // namespace

// In a lap race with three nitro charges, the wrong-way alarm raised: the
// nitro button is a blue bottle blowing an orange flame, its charges three
// lit pips, and the wrong-way warning a red and amber triangle, narrow at
// the top, wide at the bottom.
TEST_F(HudGLTest, TheNitroAndWrongWayCellsShowWhatTheyAre) {
    Hud& hud = HudAloneInRace(0, 3);
    hud.SetAlarm(true);
    hud.Update(250); // the alarm's blink is fully up after a quarter second
    ASSERT_TRUE(hud.nitroButton->IsVisible());
    ASSERT_TRUE(hud.alarmLight->IsVisible());

    const std::vector<u8> rgb = HudPixels(hud);
    hud.SetAlarm(false);
    ASSERT_FALSE(rgb.empty()) << "no screenshot";

    const CellPixels nitro{rgb, hud.nitroButton->GetDrawX(), hud.nitroButton->GetDrawY()};
    EXPECT_GE(nitro.Count(Blue), 60) << "the bottle";
    EXPECT_GE(nitro.Count(Orange), 15) << "the flame";

    const CellPixels charges{rgb, hud.nitroCharges->GetDrawX(), hud.nitroCharges->GetDrawY()};
    EXPECT_EQ(charges.RowRuns(Amber), 3) << "one lit pip a charge";

    const CellPixels warning{rgb, hud.alarmLight->GetDrawX(), hud.alarmLight->GetDrawY()};
    EXPECT_GE(warning.Count(Red), 60) << "the red edge";
    EXPECT_GE(warning.Count(Amber), 80) << "the amber face";
    EXPECT_LT(2 * warning.Count(SignColour, 0, 7), warning.Count(SignColour, 24, 31)) << "a triangle, not a square";
}

// In a drag race the rev meter stands at the top middle of the screen: its
// face, a dark half-disc, lies centred under the arc of lit ticks (the arc
// does not hang in the open), the space beside the meter's centre below it
// stays clear, and at the top of the range the ticks light the arc from the
// left end over the top to the right end.
TEST_F(HudGLTest, TheDragRevMeterArcRunsOverItsFace) {
    Hud& hud = HudAloneInRace(5);
    ASSERT_NE(hud.revMeter, nullptr);
    hud.revMeter->SetMax(8000.0f);
    hud.revMeter->SetMin(1500.0f);
    hud.revMeter->SetValue(8000.0f);
    hud.Update(33);

    const std::vector<u8> rgb = HudPixels(hud);
    ASSERT_FALSE(rgb.empty()) << "no screenshot";
    // The meter's centre at 960 x 640: (W/2, int(H / 2.8)).
    const int cx = kWidth / 2, cy = static_cast<int>(kHeight / 2.8f);
    const auto pixel = [&](double radius, double degrees) {
        const double a = degrees * 3.14159265358979 / 180.0;
        const int x = cx - static_cast<int>(std::lround(radius * std::cos(a)));
        const int y = cy - static_cast<int>(std::lround(radius * std::sin(a)));
        return &rgb[(static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 3];
    };
    const auto dark = [](const u8* p) { return p[0] < 45 && p[1] < 50 && p[2] < 60; };
    const auto lit = [](const u8* p) { return p[0] > 200 && p[1] > 150; };
    const auto clear = [](const u8* p) { return p[0] == 60 && p[1] == 70 && p[2] == 90; };
    // Along the middles of ticks 6, 18, 27, 37 and 49 of the 56, each
    // 360 / 110 degrees on from the last.
    for (const int k : {6, 18, 27, 37, 49}) {
        const double degrees = k * 360.0 / 110.0;
        SCOPED_TRACE(degrees);
        EXPECT_TRUE(dark(pixel(100.0, degrees))) << "the face inside the arc";
        EXPECT_TRUE(dark(pixel(161.0, degrees))) << "the face round the arc";
        const u8* tick = pixel(142.0, degrees);
        EXPECT_TRUE(lit(tick)) << "a lit tick on the arc: " << int(tick[0]) << " " << int(tick[1]) << " " << int(tick[2]);
        EXPECT_TRUE(clear(pixel(190.0, degrees))) << "nothing beyond the face";
    }
    for (const int dx : {-60, 60}) {
        const u8* below = &rgb[(static_cast<std::size_t>(cy + 40) * kWidth + static_cast<std::size_t>(cx + dx)) * 3];
        EXPECT_TRUE(clear(below)) << "below the centre line, " << dx << " pixels across";
    }
}

// In a drag race the shift light stands clear of the gear digit at the rev
// meter's centre: round the digit the picture is the same with the light
// lit as with it dark.
TEST_F(HudGLTest, TheDragShiftLightLeavesTheGearDigitInSight) {
    Hud& hud = HudAloneInRace(5);
    ASSERT_NE(hud.gearText, nullptr);
    hud.Update(33);
    ASSERT_TRUE(hud.shiftLight->IsVisible());

    const std::vector<u8> lit = HudPixels(hud);
    hud.shiftLight->SetVisible(false);
    const std::vector<u8> dark = HudPixels(hud);
    hud.gearText->Hide();
    const std::vector<u8> bare = HudPixels(hud);
    ASSERT_FALSE(lit.empty() || dark.empty() || bare.empty()) << "no screenshot";

    const auto same = [](const std::vector<u8>& a, const std::vector<u8>& b, int x, int y) {
        const std::size_t at = (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 3;
        return std::memcmp(&a[at], &b[at], 3) == 0;
    };
    // The digit's box: where drawing it changed the picture, with a margin.
    int left = kWidth, top = kHeight, right = -1, bottom = -1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (!same(dark, bare, x, y)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "no gear digit drawn";
    int covered = 0;
    for (int y = std::max(0, top - 2); y <= std::min(kHeight - 1, bottom + 2); ++y)
        for (int x = std::max(0, left - 2); x <= std::min(kWidth - 1, right + 2); ++x)
            if (!same(lit, dark, x, y)) ++covered;
    EXPECT_EQ(covered, 0) << "pixels of the digit's box (" << left << ", " << top << ") - (" << right << ", "
                          << bottom << ") changed by the light";
    // The light still shows.
    int light = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (!same(lit, dark, x, y)) ++light;
    EXPECT_GT(light, 200) << "the light drawn";
}

namespace {

// The minimap of the first track in a race at a screen size, drawn alone over
// a cleared frame and read back, in either resolution of its pictures.
template <int Width, int Height>
class MinimapOnScreen : public gametest::GLGameTestOf<Width, Height> {
protected:
    // The box round the pixels the minimap drew (left, top, right, bottom,
    // inclusive); all -1 when it drew nothing.
    struct Box {
        int left = -1, top = -1, right = -1, bottom = -1;
    };

    void SetUp() override {
        gametest::GLGameTestOf<Width, Height>::SetUp();
        ClearStateTables();
        GetCurrentScreenRow()->sceneName = "TRACK_SCENE";
        this->kit.game().LoadScene();
        auto& track = static_cast<TrackScene&>(*this->kit.game().GetScene());
        auto* car = gametest::NewBareRaceCar();
        car->SetRacePosition(1);
        car->SetPosition(core::vector3df(1700.0f, 0.0f, 300.0f));
        track.AddRacer(car);
    }
    void TearDown() override {
        g_graphicsQualityLevel = m_quality;
        ResetStateTables();
        gametest::GLGameTestOf<Width, Height>::TearDown();
    }

    // The minimap drawn over a cleared frame, read back (empty when the
    // driver gives no screenshot).
    std::vector<u8> MinimapFrame(int qualityLevel) {
        g_graphicsQualityLevel = qualityLevel;
        Minimap& minimap = *this->kit.game().GetMinimap();
        minimap.Load(0);
        minimap.SetVisible(true);
        video::IVideoDriver* driver = GetVideoDriver();
        driver->setClearColor(video::SColor(255, 255, 0, 255));
        driver->beginScene();
        driver->clearBuffers(3);
        minimap.Draw();
        driver->endScene();
        minimap.Unload();
        boost::intrusive_ptr<video::CImage> shot = driver->createScreenShot();
        if (!shot) return {};
        return testsupport::PackRgbRows(shot->getData(), shot->getPitch(), Width, Height);
    }

    Box DrawnMinimap(int qualityLevel) {
        Box box;
        const std::vector<u8> rgb = MinimapFrame(qualityLevel);
        if (rgb.empty()) return box;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                const u8* p = &rgb[(static_cast<std::size_t>(y) * Width + x) * 3];
                if (p[0] > 247 && p[1] < 8 && p[2] > 247) continue; // the cleared frame
                if (box.left < 0 || x < box.left) box.left = x;
                if (box.right < x) box.right = x;
                if (box.top < 0) box.top = y;
                box.bottom = y;
            }
        return box;
    }

    // The disc lies wholly inside the screen, round, an eighth to a fifth of
    // the screen's height across, and the same in both resolutions.
    void CheckTheDiscSitsOnScreenSizedForIt() {
        const Box small = DrawnMinimap(1), large = DrawnMinimap(11);
        for (const Box* box : {&small, &large}) {
            SCOPED_TRACE(box == &small ? "small pictures" : "large pictures");
            const Box& b = *box;
            ASSERT_GE(b.left, 0) << "nothing drawn";
            EXPECT_GT(b.left, 0) << "cut by the left edge";
            EXPECT_GT(b.top, 0) << "cut by the top edge";
            EXPECT_LT(b.right, Width - 1) << "cut by the right edge";
            EXPECT_LT(b.bottom, Height - 1) << "cut by the bottom edge";
            const int across = b.right - b.left + 1, high = b.bottom - b.top + 1;
            EXPECT_NEAR(across, high, 1) << "not round";
            EXPECT_GE(high * 8, Height) << high << " pixels high";
            EXPECT_LE(high * 5, Height) << high << " pixels high";
        }
        EXPECT_NEAR(small.left, large.left, 1);
        EXPECT_NEAR(small.top, large.top, 1);
        EXPECT_NEAR(small.right, large.right, 1);
        EXPECT_NEAR(small.bottom, large.bottom, 1);
    }

    // On the grid a rival can stand where the player does: the player's
    // marker, drawn first and so under the others, still shows round the
    // rival's, in both resolutions of the pictures.
    void CheckThePlayersMarkerShowsUnderARivalOnItsSpot() {
        auto& track = static_cast<TrackScene&>(*this->kit.game().GetScene());
        RaceCar* player = GetRacer(-1);
        ASSERT_NE(player, nullptr);
        auto* rival = gametest::NewBareRaceCar();
        rival->SetRacePosition(2);
        rival->SetPosition(player->GetPosition());
        track.AddRacer(rival);
        ASSERT_NE(GetRacer(-1), rival);
        for (int quality : {1, 11}) {
            SCOPED_TRACE(quality == 1 ? "small pictures" : "large pictures");
            const std::vector<u8> rgb = MinimapFrame(quality);
            ASSERT_FALSE(rgb.empty());
            int playerPixels = 0, rivalPixels = 0;
            for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
                const u8 r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
                if (r > 200 && g > 170 && b < 120) ++playerPixels;  // the player's yellow
                if (r > 200 && g < 90 && b < 90) ++rivalPixels;     // the rivals' red
            }
            EXPECT_GT(rivalPixels, 0) << "the rival's marker is drawn";
            EXPECT_GE(playerPixels, 20) << "the player's marker is hidden under the rival's";
        }
    }

    int m_quality = g_graphicsQualityLevel;
};

using MinimapAt640x480 = MinimapOnScreen<640, 480>;
using MinimapAt1280x1024 = MinimapOnScreen<1280, 1024>;

} // namespace

TEST_F(MinimapAt640x480, TheDiscSitsWhollyOnScreenSizedForIt) { CheckTheDiscSitsOnScreenSizedForIt(); }
TEST_F(MinimapAt1280x1024, TheDiscSitsWhollyOnScreenSizedForIt) { CheckTheDiscSitsOnScreenSizedForIt(); }
TEST_F(MinimapAt640x480, ThePlayersMarkerShowsUnderARivalOnItsSpot) {
    CheckThePlayersMarkerShowsUnderARivalOnItsSpot();
}
