// The front end's 3D backdrop as a newcomer sees it: the real program over
// the sample data, in a hidden window at 640 x 480, reaches the main menu;
// the frame drawn there is read back. Around the menu's buttons the backdrop reads as
// a scene: a sky above the horizon, ground below it up to the horizon, and
// the car on the platform standing in view of the scene's own camera, right
// of the buttons, drawn where the camera sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ai/CameraManager.h"
#include "application/Application.h"
#include "application/Game.h"
#include "cars/RaceCar.h"
#include "menus/MenuContainer.h"
#include "menus/MenuList.h"
#include "menus/MenuListRow.h"
#include "menus/MenuSprite.h"
#include "menus/MenuVisual.h"
#include "menus/MenuButton.h"
#include "menus/MenuManager.h"
#include "menus/MenuPicture.h"
#include "menus/MenuScrollText.h"
#include "menus/MenuText.h"
#include "menus/MenuToggle.h"
#include "menus/MenuWidgetSupport.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "menuscreens/ScreenKit.h"
#include "Network/WLan/Reachability.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "support/game/MenuFrame.h"
#include "support/PictureCompare.h"
#include "support/road/RoadDriver.h"
#include "ui/Sprite.h"
#include "ui/SpriteFont.h"
#include "ui/UiHost.h"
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

// Ends the program that later cases share (below), so that a case can start
// one of its own.
void EndSharedProgram();

TEST(MenuBackdrop, TheMainMenuStandsBeforeSkyGroundAndTheCarOnThePlatform) {
    EndSharedProgram();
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

// The main menu's frame the next time one is drawn: the hook reads the
// frame back when asked to.
struct FrameGrab {
    Frame frame;
    bool pending = false;
    road::RoadDriver* hooked = nullptr;
    FrameGrab() = default;
    FrameGrab(const FrameGrab&) = delete;
    FrameGrab& operator=(const FrameGrab&) = delete;
    // The driver it hooked drops the hook when the grab goes.
    ~FrameGrab() {
        if (hooked) hooked->SetFrameDrawnHook(nullptr);
    }
    void Hook(road::RoadDriver& driver) {
        hooked = &driver;
        driver.SetFrameDrawnHook([this] {
            if (!pending) return;
            pending = false;
            boost::intrusive_ptr<zorvex::video::CImage> shot = GetDevice()->getVideoDriver()->createScreenShot();
            if (!shot) return;
            frame.width = static_cast<int>(shot->getDimension().Width);
            frame.height = static_cast<int>(shot->getDimension().Height);
            frame.rgb = testsupport::PackRgbRows(shot->getData(), shot->getPitch(), frame.width, frame.height);
        });
    }
    Frame Next(road::RoadDriver& driver) {
        frame = Frame{};
        pending = true;
        driver.RunFrames(1);
        return frame;
    }
};

// Share of the area's pixels that differ between two frames by more than a
// rounding step in some channel.
double ChangedShare(const Frame& a, const Frame& b, const Area& area) {
    int changed = 0, all = 0;
    for (int y = area.y0; y < area.y1; ++y)
        for (int x = area.x0; x < area.x1; ++x, ++all) {
            const Rgb p = a.At(x, y), q = b.At(x, y);
            if (std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)}) > 8) ++changed;
        }
    return all ? static_cast<double>(changed) / all : 0.0;
}

std::string Describe(const Rgb& c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// Back at the main menu after a race the backdrop is the one the player saw
// before it: the garage's floor and road and the scrolling road keep their
// own shades below the horizon, drawn with depth as before; the race's sky
// leaves nothing of its own drawing behind in the materials the front end
// shares with it. Both frames are taken the same number of frames after the
// main menu's scene is loaded, so the scrolling road stands where it stood.
TEST(MenuBackdrop, AfterARaceTheGroundLooksAsBefore) {
    EndSharedProgram();
    road::RoadDriver driver(road::RoadOptions{true, kWidth, kHeight});
    std::string error;
    ASSERT_TRUE(driver.Start(error)) << error;
    FrameGrab grab;
    grab.Hook(driver);
    constexpr int kSettle = 60;
    ASSERT_TRUE(driver.ToMainMenu(error)) << error;
    driver.RunFrames(kSettle);
    const Frame before = grab.Next(driver);
    ASSERT_EQ(before.width, kWidth);
    ASSERT_EQ(before.height, kHeight);

    ASSERT_TRUE(driver.ToRace(error)) << error;
    ASSERT_TRUE(driver.ToGo(error)) << error;
    driver.DriveFrames(60);
    ASSERT_TRUE(driver.QuitRaceToMainMenu(error)) << error;
    driver.RunFrames(kSettle);
    const Frame after = grab.Next(driver);
    ASSERT_EQ(after.width, kWidth);
    ASSERT_EQ(after.height, kHeight);

    // Below the horizon, left of the buttons (the floor and the verge) and
    // below the car right of them (the garage's road).
    auto* scene = dynamic_cast<MenuGarageScene*>(driver.GetGame()->GetScene());
    ASSERT_NE(scene, nullptr);
    zorvex::scene::ICameraSceneNode* camera = scene->GetCameraManager()->GetCameraNode();
    ASSERT_NE(camera, nullptr);
    const zorvex::core::vector3df eye = camera->getAbsolutePosition();
    zorvex::core::vector3df ahead = camera->getTarget() - eye;
    ahead.Y = 0.0f;
    ASSERT_GT(ahead.getLength(), 0.0f);
    ahead.normalize();
    int hx = 0, horizon = 0;
    ASSERT_TRUE(ProjectToScreen(*camera, eye + ahead * 900.0f - zorvex::core::vector3df(0.0f, eye.Y, 0.0f), kWidth,
                                kHeight, hx, horizon));
    ASSERT_LT(horizon, 380);
    const Area areas[] = {{"the ground left of the buttons", 20, horizon + 8, 220, 470},
                          {"the ground below the car", 440, 390, 630, 470}};
    for (const Area& a : areas) {
        const double share = ChangedShare(before, after, a);
        const int mx = (a.x0 + a.x1) / 2, my = (a.y0 + a.y1) / 2;
        EXPECT_LT(share, 0.02) << a.what << ": " << share * 100.0 << " % of it changed; at (" << mx << ", " << my
                               << ") " << Describe(before.At(mx, my)) << " before, " << Describe(after.At(mx, my))
                               << " after";
    }
    EXPECT_TRUE(driver.Quit());
}

// A box on the screen (left, top, right, bottom).
struct ScreenBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Overlaps(const ScreenBox& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

std::string Describe(const ScreenBox& b) {
    return "(" + std::to_string(b.x0) + ", " + std::to_string(b.y0) + ")-(" + std::to_string(b.x1) + ", " +
           std::to_string(b.y1) + ")";
}

// The screen box of a layout rectangle of a menu item's page; false when a
// corner does not show in front of the camera.
bool LayoutBoxOnScreen(const MenuManager& menus, const MenuItem& item, float lx0, float ly0, float lx1, float ly1,
                       ScreenBox& box) {
    bool first = true;
    for (float lx : {lx0, lx1})
        for (float ly : {ly0, ly1}) {
            int x = 0, y = 0;
            if (!gametest::MenuPointOnScreen(menus, item, lx, ly, x, y)) return false;
            box = first ? ScreenBox{x, y, x, y}
                        : ScreenBox{std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x), std::max(box.y1, y)};
            first = false;
        }
    return true;
}

// The main menu reached as in the test above; the screens' container.
FrontEndMenuScreens* ToMainMenu(road::RoadDriver& driver) {
    std::string error;
    EXPECT_TRUE(driver.Start(error)) << error;
    EXPECT_TRUE(driver.ToMainMenu(error)) << error;
    MenuManager* menus = driver.GetGame() ? driver.GetGame()->GetMenuManager() : nullptr;
    return menus ? menus->GetScreenContainer() : nullptr;
}

// The page at the front at rest, with nothing under way; then half a second
// more, as a player looks before clicking.
bool PageAtRest(road::RoadDriver& driver, int page) {
    const bool rest = driver.RunUntil(
        [&] {
            MenuManager* menus = driver.GetGame()->GetMenuManager();
            return driver.At("GS_MenuMain", page) && menus->GetCurrentPage()->IsAtFront() && !menus->IsBusy();
        },
        600);
    if (rest) driver.RunFrames(16);
    return rest;
}

// The page at the front at rest whatever state runs it (the multiplayer
// and language pages have states of their own), then half a second more.
bool PageShown(road::RoadDriver& driver, int page) {
    const bool rest = driver.RunUntil(
        [&] {
            MenuManager* menus = driver.GetGame()->GetMenuManager();
            return driver.PageId() == page && menus->GetCurrentPage()->IsAtFront() && !menus->IsBusy();
        },
        600);
    if (rest) driver.RunFrames(16);
    return rest;
}

struct WindowSize {
    int width, height;
};

// The program the cases at one window size share: each such case begins at
// the main menu and leaves the program back there. A case that fails, or
// that did not get back, ends it (the next case starts it again), as does a
// case at another size or one that starts a program of its own.
struct SharedProgram {
    std::unique_ptr<road::RoadDriver> driver;
    WindowSize size{};
};

SharedProgram& Shared() {
    static SharedProgram program;
    return program;
}

void EndSharedProgram() {
    if (!Shared().driver) return;
    EXPECT_TRUE(Shared().driver->Quit());
    Shared().driver.reset();
}

// The shared program at the main menu in a window of that size, with the
// screens' container; null when it did not get there.
FrontEndMenuScreens* SharedMainMenu(WindowSize size) {
    SharedProgram& shared = Shared();
    if (shared.driver && (shared.size.width != size.width || shared.size.height != size.height)) EndSharedProgram();
    if (!shared.driver) {
        shared.driver = std::make_unique<road::RoadDriver>(road::RoadOptions{true, size.width, size.height});
        shared.size = size;
        return ToMainMenu(*shared.driver);
    }
    MenuManager* menus = shared.driver->GetGame() ? shared.driver->GetGame()->GetMenuManager() : nullptr;
    return menus ? menus->GetScreenContainer() : nullptr;
}

void LeaveSharedProgram(bool failed) {
    if (Shared().driver && (failed || !PageAtRest(*Shared().driver, 5))) EndSharedProgram();
}

// The shared program ends with the run.
class SharedProgramEnd : public ::testing::Environment {
public:
    void TearDown() override { EndSharedProgram(); }
};
[[maybe_unused]] ::testing::Environment* const kSharedProgramEnd =
    ::testing::AddGlobalTestEnvironment(new SharedProgramEnd);

// A case on the shared program leaves it where the next one finds it,
// however the case ends.
struct SharedProgramLeave {
    ~SharedProgramLeave() { LeaveSharedProgram(::testing::Test::HasFailure()); }
};

// A page opened from the main menu flies in at the front; the main menu
// rests behind it, faded, where the backdrop's camera does not see it: no
// small copy of it stands in the sky.
TEST(MenuBackdrop, ThePageBehindTheCurrentOneIsOutOfView) {
    SharedProgramLeave leave;
    FrontEndMenuScreens* screens = SharedMainMenu({kWidth, kHeight});
    ASSERT_NE(screens, nullptr);
    road::RoadDriver& driver = *Shared().driver;
    MenuManager* menus = driver.GetGame()->GetMenuManager();
    ASSERT_TRUE(driver.ClickButton(*screens->m_mainOptions));
    ASSERT_TRUE(PageAtRest(driver, 11)) << "no options page; at page " << driver.PageId();
    driver.RunFrames(1);
    const std::vector<MenuPage*>& stack = menus->GetStack();
    ASSERT_GE(stack.size(), 2u);
    MenuPage& behind = *stack[stack.size() - 2];
    ASSERT_EQ(behind.GetId(), 5);
    ASSERT_NE(behind.GetQuad(), nullptr);
    ASSERT_TRUE(behind.GetQuad()->isVisible()) << "the page behind keeps its quad shown";
    const float w = static_cast<float>(Application::GetInstance()->GetVirtualWidth());
    const float h = static_cast<float>(Application::GetInstance()->GetVirtualHeight());
    ScreenBox box;
    if (LayoutBoxOnScreen(*menus, behind, 0.0f, 0.0f, w, h, box)) {
        const ScreenBox screen{0, 0, kWidth, kHeight};
        EXPECT_FALSE(box.Overlaps(screen)) << "the main menu behind shows at " << Describe(box);
    }
    ASSERT_TRUE(driver.ClickSprite(*screens->m_optionsBack));
}

// A text (or a picture) of the front end over the backdrop, how the main
// menu opens its page and how that page goes back to the main menu.
struct TextOverBackdrop {
    const char* what;
    int page;
    MenuScrollText* FrontEndMenuScreens::*text;
    bool (*open)(road::RoadDriver& driver, const FrontEndMenuScreens& screens);
    bool (*close)(road::RoadDriver& driver, const FrontEndMenuScreens& screens);
    MenuPicture* FrontEndMenuScreens::*picture = nullptr;
    // And a switch (its label and its track) of the page's layout frame.
    MenuToggle* FrontEndMenuScreens::*toggle = nullptr;
    int toggleFrame = -1, toggleElement = -1;
};

// The box a laid-out switch paints: from its label's point to the far
// corner of its track.
void ToggleBox(const MenuToggle& toggle, int frame, int element, float& x0, float& y0, float& x1, float& y1) {
    const menuwidgets::Rect16 track = menuwidgets::ElementRect(menuwidgets::SpriteOfRow(menuscreens::kFrontEndRow), frame, element);
    x0 = static_cast<float>(std::min<int>(toggle.GetLabelX(), track.UpperLeftCorner.X));
    y0 = static_cast<float>(std::min<int>(toggle.GetLabelY(), track.UpperLeftCorner.Y));
    x1 = static_cast<float>(std::max<int>(toggle.GetLabelX(), track.LowerRightCorner.X));
    y1 = static_cast<float>(std::max<int>(toggle.GetLabelY(), track.LowerRightCorner.Y));
}

const TextOverBackdrop kTextsOverBackdrop[] = {
    {"the quit question", 3, &FrontEndMenuScreens::m_confirmText,
     [](road::RoadDriver& driver, const FrontEndMenuScreens& screens) {
         return driver.ClickSprite(*screens.m_mainQuit);
     },
     [](road::RoadDriver& driver, const FrontEndMenuScreens& screens) {
         return driver.ClickSprite(*screens.m_confirmNo);
     }},
    // The free race's race-type page: the selected type's description and
    // the switch for a reversed track.
    {"the race type's description and reverse switch", 45, &FrontEndMenuScreens::m_raceTypeDescription,
     [](road::RoadDriver& driver, const FrontEndMenuScreens& screens) {
         return driver.ClickButton(*screens.m_mainTracks) && PageAtRest(driver, 44) &&
                driver.ChooseFirstRow(*screens.m_trackSelectList);
     },
     [](road::RoadDriver& driver, const FrontEndMenuScreens& screens) {
         return driver.ClickSprite(*screens.m_raceTypeBack) && PageAtRest(driver, 44) &&
                driver.ClickSprite(*screens.m_trackSelectBack);
     },
     nullptr, &FrontEndMenuScreens::m_raceTypeOption, 55, 9},
    // The career page: the first chapter's description.
    {"the chapter's description", 6, &FrontEndMenuScreens::m_careerDescription,
     [](road::RoadDriver& driver, const FrontEndMenuScreens& screens) {
         return driver.ClickButton(*screens.m_mainCareer);
     },
     [](road::RoadDriver& driver, const FrontEndMenuScreens& screens) {
         return driver.ClickSprite(*screens.m_careerBack);
     }},
    // The extras page's web link without a network.
    // (The globe tells the player the page cannot be opened when the machine
    // has no network: it is opened here with none.)
    {"the extras' message", 4, &FrontEndMenuScreens::m_messageText,
     [](road::RoadDriver& driver, const FrontEndMenuScreens& screens) {
         Reachability::sharedReachability().SetInterfaceLister([] { return std::vector<NetworkInterface>{}; });
         const bool opened = driver.ClickSprite(*screens.m_mainInfo) && PageAtRest(driver, 19) &&
                             driver.ClickSprite(*screens.m_extrasWebLink);
         Reachability::sharedReachability().SetInterfaceLister({});
         return opened;
     },
     [](road::RoadDriver& driver, const FrontEndMenuScreens& screens) {
         return driver.ClickSprite(*screens.m_messageBack) && PageAtRest(driver, 19) &&
                driver.ClickSprite(*screens.m_extrasBack);
     }},
    // The free race's track page: the chosen track's picture.
    {"the track page's picture", 44, nullptr,
     [](road::RoadDriver& driver, const FrontEndMenuScreens& screens) {
         return driver.ClickButton(*screens.m_mainTracks);
     },
     [](road::RoadDriver& driver, const FrontEndMenuScreens& screens) {
         return driver.ClickSprite(*screens.m_trackSelectBack);
     },
     &FrontEndMenuScreens::m_trackSelectImage},
    // A new local game's details: the chosen track's picture.
    {"the new game's track picture", 41, nullptr,
     [](road::RoadDriver& driver, const FrontEndMenuScreens& screens) {
         return driver.ClickButton(*screens.m_mainMultiplayer) && PageShown(driver, 25) &&
                driver.ClickButton(*screens.m_mpMainLocal) && PageShown(driver, 39) &&
                driver.ClickButton(*screens.m_localWifiCreate);
     },
     [](road::RoadDriver& driver, const FrontEndMenuScreens& screens) {
         return driver.ClickSprite(*screens.m_createGameBack) && PageShown(driver, 39) &&
                driver.ClickSprite(*screens.m_localWifiBack) && PageShown(driver, 25) &&
                driver.ClickSprite(*screens.m_mpMainBack);
     },
     &FrontEndMenuScreens::m_createGameTrackImage},
};

class MenuBackdropTexts : public ::testing::TestWithParam<WindowSize> {
protected:
    void TearDown() override { LeaveSharedProgram(HasFailure()); }
};

// Each text stands where the page has room, clear of the car on the
// backdrop's platform, at each window size: one start of the program per
// size, each page opened from the main menu and left back to it.
TEST_P(MenuBackdropTexts, StandClearOfTheCar) {
    const int width = GetParam().width, height = GetParam().height;
    FrontEndMenuScreens* screens = SharedMainMenu(GetParam());
    ASSERT_NE(screens, nullptr);
    road::RoadDriver& driver = *Shared().driver;
    MenuManager* menus = driver.GetGame()->GetMenuManager();
    const auto& screen = GetDevice()->getVideoDriver()->getCurrentRenderTargetSize();
    ASSERT_EQ(screen.Width, width) << "the window is not as wide as asked";
    ASSERT_EQ(screen.Height, height) << "the window is not as high as asked";
    for (const TextOverBackdrop& c : kTextsOverBackdrop) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(PageAtRest(driver, 5)) << "not at the main menu; at page " << driver.PageId();
        ASSERT_TRUE(c.open(driver, *screens));
        ASSERT_TRUE(PageShown(driver, c.page)) << "not opened; at page " << driver.PageId();
        driver.RunFrames(1);
        // The text's box, or the picture's frame where it is painted.
        const MenuItem* item = nullptr;
        float lx0 = 0.0f, ly0 = 0.0f, lx1 = 0.0f, ly1 = 0.0f;
        if (c.text) {
            const MenuScrollText& text = *(screens->*c.text);
            ASSERT_FALSE(text.GetWrappedText().empty()) << "the text has words";
            const auto& r = text.GetTouchRect();
            item = &text;
            lx0 = r.UpperLeftCorner.X, ly0 = r.UpperLeftCorner.Y, lx1 = r.LowerRightCorner.X, ly1 = r.LowerRightCorner.Y;
        } else {
            const MenuPicture& picture = *(screens->*c.picture);
            ASSERT_TRUE(picture.IsVisible() && picture.GetSprite() && picture.GetFrame() >= 0) << "a picture shows";
            const int w = picture.GetSprite()->GetFrameWidth(picture.GetFrame());
            const int h = picture.GetSprite()->GetFrameHeight(picture.GetFrame());
            ASSERT_TRUE(w > 0 && h > 0) << "the picture paints nothing";
            item = &picture;
            lx0 = static_cast<float>(picture.GetX()), ly0 = static_cast<float>(picture.GetY());
            lx1 = lx0 + static_cast<float>(w), ly1 = ly0 + static_cast<float>(h);
        }

        auto* scene = dynamic_cast<MenuGarageScene*>(driver.GetGame()->GetScene());
        ASSERT_NE(scene, nullptr);
        zorvex::scene::ICameraSceneNode* camera = scene->GetCameraManager()->GetCameraNode();
        ASSERT_NE(camera, nullptr);
        const RaceCar* car = scene->GetCurrentCar();
        ASSERT_TRUE(car && car->GetSceneNode());
        // The car's box on the screen: the corners of a box a car's length
        // across and its height high round the middle of the car.
        const zorvex::core::vector3df middle =
            car->GetSceneNode()->getAbsolutePosition() + zorvex::core::vector3df(0.0f, 0.65f, 0.0f);
        ScreenBox carOnScreen;
        for (int i = 0; i < 8; ++i) {
            const zorvex::core::vector3df corner =
                middle + zorvex::core::vector3df(i & 1 ? 2.2f : -2.2f, i & 2 ? 0.65f : -0.65f, i & 4 ? 2.2f : -2.2f);
            int x = 0, y = 0;
            ASSERT_TRUE(ProjectToScreen(*camera, corner, width, height, x, y)) << "the car is behind the camera";
            carOnScreen = i == 0 ? ScreenBox{x, y, x, y}
                                 : ScreenBox{std::min(carOnScreen.x0, x), std::min(carOnScreen.y0, y),
                                             std::max(carOnScreen.x1, x), std::max(carOnScreen.y1, y)};
        }
        ScreenBox box;
        ASSERT_TRUE(LayoutBoxOnScreen(*menus, *item, lx0, ly0, lx1, ly1, box));
        EXPECT_FALSE(box.Overlaps(carOnScreen)) << "the box " << Describe(box) << " over the car at " << Describe(carOnScreen);
        if (c.toggle) {
            const MenuToggle& toggle = *(screens->*c.toggle);
            ASSERT_TRUE(toggle.IsVisible()) << "the switch shows";
            ToggleBox(toggle, c.toggleFrame, c.toggleElement, lx0, ly0, lx1, ly1);
            ASSERT_TRUE(lx1 > lx0 && ly1 > ly0) << "the switch paints nothing";
            ASSERT_TRUE(LayoutBoxOnScreen(*menus, toggle, lx0, ly0, lx1, ly1, box));
            EXPECT_FALSE(box.Overlaps(carOnScreen))
                << "the switch's box " << Describe(box) << " over the car at " << Describe(carOnScreen);
        }
        ASSERT_TRUE(c.close(driver, *screens));
    }
}

// The language page opened from the options: its title reads in white
// over the sky, its letters' strokes as bright as a text drawn flat.
TEST_P(MenuBackdropTexts, TheLanguageTitleReadsInWhite) {
    const int width = GetParam().width, height = GetParam().height;
    FrontEndMenuScreens* screens = SharedMainMenu(GetParam());
    ASSERT_NE(screens, nullptr);
    road::RoadDriver& driver = *Shared().driver;
    FrameGrab grab;
    grab.Hook(driver);
    ASSERT_TRUE(PageAtRest(driver, 5)) << "not at the main menu; at page " << driver.PageId();
    ASSERT_TRUE(driver.ClickButton(*screens->m_mainOptions));
    ASSERT_TRUE(PageAtRest(driver, 11)) << "no options page; at page " << driver.PageId();
    ASSERT_TRUE(driver.ClickButton(*screens->m_optionsLanguage));
    ASSERT_TRUE(PageShown(driver, 18)) << "no language page; at page " << driver.PageId();
    const Frame frame = grab.Next(driver);
    ASSERT_EQ(frame.width, width);
    ASSERT_EQ(frame.height, height);
    const MenuText& title = *screens->m_languageTitle;
    ASSERT_TRUE(title.GetDisplayText() && *title.GetDisplayText()) << "the title has words";
    ASSERT_GT(title.GetBoxWidth(), 0);
    ScreenBox box;
    const auto x0 = static_cast<float>(title.GetBoxX()), y0 = static_cast<float>(title.GetBoxY());
    ASSERT_TRUE(LayoutBoxOnScreen(*driver.GetGame()->GetMenuManager(), title, x0, y0,
                                  x0 + static_cast<float>(title.GetBoxWidth()),
                                  y0 + static_cast<float>(title.GetBoxHeight()), box));
    int white = 0, all = 0;
    for (int y = std::max(0, box.y0); y < std::min(height, box.y1); ++y)
        for (int x = std::max(0, box.x0); x < std::min(width, box.x1); ++x, ++all) {
            const Rgb c = frame.At(x, y);
            white += std::min({c.r, c.g, c.b}) > 200 ? 1 : 0;
        }
    ASSERT_GT(all, 0) << "the title's box " << Describe(box) << " is off the screen";
    EXPECT_GT(white * 100, all) << white << " of " << all << " points of " << Describe(box) << " white";
    // Back through the options to the main menu.
    ASSERT_TRUE(driver.ClickSprite(*screens->m_languageBack));
    ASSERT_TRUE(PageAtRest(driver, 11)) << "not back at the options; at page " << driver.PageId();
    ASSERT_TRUE(driver.ClickSprite(*screens->m_optionsBack));
}

// A list's scroll arrows on its page: the page, how it is opened from the
// main menu and left back to it, the list and its two arrows.
struct ListArrows {
    const char* what;
    int page;
    bool (*open)(road::RoadDriver& driver, const FrontEndMenuScreens& screens);
    bool (*close)(road::RoadDriver& driver, const FrontEndMenuScreens& screens);
    MenuList* FrontEndMenuScreens::*list;
    MenuSprite* FrontEndMenuScreens::*first;
    MenuSprite* FrontEndMenuScreens::*second;
};

using LayoutRect = zorvex::core::rect<std::int16_t>;

bool Inside(const LayoutRect& inner, const LayoutRect& outer) {
    return inner.UpperLeftCorner.X >= outer.UpperLeftCorner.X && inner.UpperLeftCorner.Y >= outer.UpperLeftCorner.Y &&
           inner.LowerRightCorner.X <= outer.LowerRightCorner.X && inner.LowerRightCorner.Y <= outer.LowerRightCorner.Y;
}

bool Overlap(const LayoutRect& a, const LayoutRect& b) {
    return a.UpperLeftCorner.X < b.LowerRightCorner.X && b.UpperLeftCorner.X < a.LowerRightCorner.X &&
           a.UpperLeftCorner.Y < b.LowerRightCorner.Y && b.UpperLeftCorner.Y < a.LowerRightCorner.Y;
}

std::string Describe(const LayoutRect& r) {
    return "(" + std::to_string(r.UpperLeftCorner.X) + ", " + std::to_string(r.UpperLeftCorner.Y) + ")-(" +
           std::to_string(r.LowerRightCorner.X) + ", " + std::to_string(r.LowerRightCorner.Y) + ")";
}

const ListArrows kListArrows[] = {
    {"the track list", 44,
     [](road::RoadDriver& driver, const FrontEndMenuScreens& screens) {
         return driver.ClickButton(*screens.m_mainTracks);
     },
     [](road::RoadDriver& driver, const FrontEndMenuScreens& screens) {
         return driver.ClickSprite(*screens.m_trackSelectBack);
     },
     &FrontEndMenuScreens::m_trackSelectList, &FrontEndMenuScreens::m_trackSelectUp,
     &FrontEndMenuScreens::m_trackSelectDown},
    {"the race-type list", 45,
     [](road::RoadDriver& driver, const FrontEndMenuScreens& screens) {
         // A click on the selected track chooses it; on another, selects it.
         if (!driver.ClickButton(*screens.m_mainTracks) || !PageAtRest(driver, 44)) return false;
         const MenuList& tracks = *screens.m_trackSelectList;
         const int value = tracks.GetEntry(0)->GetValue();
         for (int click = 0; click < 2; ++click) {
             if (!driver.ClickRow(tracks, value)) return false;
             if (driver.RunUntil([&] { return driver.PageId() == 45; }, 30)) return true;
         }
         return false;
     },
     [](road::RoadDriver& driver, const FrontEndMenuScreens& screens) {
         return driver.ClickSprite(*screens.m_raceTypeBack) && PageAtRest(driver, 44) &&
                driver.ClickSprite(*screens.m_trackSelectBack);
     },
     &FrontEndMenuScreens::m_raceTypeList, &FrontEndMenuScreens::m_raceTypeUp, &FrontEndMenuScreens::m_raceTypeDown},
    {"the career's chapters", 6,
     [](road::RoadDriver& driver, const FrontEndMenuScreens& screens) {
         return driver.ClickButton(*screens.m_mainCareer);
     },
     [](road::RoadDriver& driver, const FrontEndMenuScreens& screens) {
         return driver.ClickSprite(*screens.m_careerBack);
     },
     &FrontEndMenuScreens::m_careerEvents, &FrontEndMenuScreens::m_careerScrollNext,
     &FrontEndMenuScreens::m_careerScrollPrev},
};

// Each scroll arrow of the lists that run down a page is drawn where it
// takes touches, on the screen and clear of its list, and a click where it
// is drawn scrolls the list (and chooses none of its rows).
TEST_P(MenuBackdropTexts, ListScrollArrowsAreDrawnWhereTheyTakeTouches) {
    const int width = GetParam().width, height = GetParam().height;
    FrontEndMenuScreens* screens = SharedMainMenu(GetParam());
    ASSERT_NE(screens, nullptr);
    road::RoadDriver& driver = *Shared().driver;
    MenuManager* menus = driver.GetGame()->GetMenuManager();
    for (const ListArrows& c : kListArrows) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(PageAtRest(driver, 5)) << "not at the main menu; at page " << driver.PageId();
        ASSERT_TRUE(c.open(driver, *screens));
        ASSERT_TRUE(PageAtRest(driver, c.page)) << "not opened; at page " << driver.PageId();
        const MenuList& list = *(screens->*c.list);
        for (MenuSprite* FrontEndMenuScreens::*which : {c.first, c.second}) {
            const MenuSprite& arrow = *(screens->*which);
            SCOPED_TRACE(which == c.first ? "the first arrow" : "the second arrow");
            ASSERT_TRUE(arrow.IsVisible() && arrow.IsEnabled() && arrow.GetState() >= 2) << "the arrow shows";
            const MenuVisual& visual = *arrow.GetVisual();
            ASSERT_TRUE(visual.GetDrawingSprite() && visual.GetAnimation() >= 0) << "the arrow draws";
            LayoutRect drawn;
            visual.GetDrawingSprite()->GetAnimFrameRect(drawn, visual.GetAnimation(), visual.GetAnimFrame(),
                                                        visual.GetX(), visual.GetY(), 0, 0, 0);
            const MenuVisual::Rect touch = visual.GetRect();
            ASSERT_GT(drawn.getWidth(), 0);
            ASSERT_GT(drawn.getHeight(), 0);
            EXPECT_TRUE(Inside(drawn, touch)) << "drawn at " << Describe(drawn) << ", touched in " << Describe(touch);
            ScreenBox box;
            ASSERT_TRUE(LayoutBoxOnScreen(*menus, arrow, drawn.UpperLeftCorner.X, drawn.UpperLeftCorner.Y,
                                          drawn.LowerRightCorner.X, drawn.LowerRightCorner.Y, box));
            EXPECT_TRUE(box.x0 >= 0 && box.y0 >= 0 && box.x1 <= width && box.y1 <= height)
                << "drawn at " << Describe(box) << " on the screen";
            for (int i = 0; i < list.GetEntryCount(); ++i) {
                const MenuListEntry& row = *list.GetEntry(i);
                const LayoutRect rowBox(
                    static_cast<std::int16_t>(row.GetX()), static_cast<std::int16_t>(row.GetY()),
                    static_cast<std::int16_t>(row.GetX() + row.GetWidth()),
                    static_cast<std::int16_t>(row.GetY() + row.GetHeight()));
                EXPECT_FALSE(Overlap(rowBox, drawn) && Overlap(list.GetTouchRect(), rowBox))
                    << "drawn at " << Describe(drawn) << " over row " << i << " at " << Describe(rowBox);
            }
            // A click where it is drawn moves the list's scroll.
            const int selected = list.GetSelectedIndex();
            const float position = list.GetScrollPosition(), target = list.GetScrollTarget();
            ASSERT_TRUE(driver.ClickSprite(arrow));
            const bool scrolled = driver.RunUntil(
                [&] { return list.GetScrollPosition() != position || list.GetScrollTarget() != target; }, 60);
            EXPECT_TRUE(scrolled) << "a click where it is drawn scrolls nothing";
            EXPECT_EQ(list.GetSelectedIndex(), selected) << "a click on it chose a row";
            ASSERT_TRUE(PageAtRest(driver, c.page)) << "the page was left; at page " << driver.PageId();
        }
        ASSERT_TRUE(c.close(driver, *screens));
    }
}

// The width a text takes in a menu font.
int TextWidth(int font, const std::string& text) {
    const SpriteFont* face = menuwidgets::MenuFont(font);
    int width = 0, height = 0;
    if (face) face->MeasureString(text.c_str(), width, height, nullptr);
    return width;
}

// The page's bars of the sample backdrop (its second style): the top one
// reaches 60 units down the 960 x 640 layout, the bottom one starts 580 down.
constexpr float kTopBarEnd = 60.0f;
constexpr float kBottomBarStart = 580.0f;
// The least alpha a list's faded rows keep.
constexpr int kLeastRowAlpha = 20;

// The career's chapters: each name inside its row; scrolled through from
// end to end by the page's arrows, no row is drawn over the page's bars but
// faintly, faded beyond the list's ends.
// The new game's details: each race type inside the race-type chooser's
// caption box.
TEST_P(MenuBackdropTexts, TheCareersRowsAndTheRaceTypesChooserHoldTheirTexts) {
    FrontEndMenuScreens* screens = SharedMainMenu(GetParam());
    ASSERT_NE(screens, nullptr);
    road::RoadDriver& driver = *Shared().driver;
    const auto& screen = GetDevice()->getVideoDriver()->getCurrentRenderTargetSize();
    ASSERT_EQ(static_cast<int>(screen.Width), GetParam().width) << "the window is not as wide as asked";
    ASSERT_EQ(static_cast<int>(screen.Height), GetParam().height) << "the window is not as high as asked";
    ASSERT_TRUE(PageAtRest(driver, 5));
    ASSERT_TRUE(driver.ClickButton(*screens->m_mainCareer));
    ASSERT_TRUE(PageAtRest(driver, 6)) << "no career page; at page " << driver.PageId();
    const MenuList& chapters = *screens->m_careerEvents;
    ASSERT_GT(chapters.GetEntryCount(), 6) << "more chapters than the page shows at once";
    const float scaleX = uihost::ScaleX();
    for (int i = 0; i < chapters.GetEntryCount(); ++i) {
        const auto* row = dynamic_cast<const MenuListRow*>(chapters.GetEntry(i));
        ASSERT_NE(row, nullptr);
        ASSERT_FALSE(row->GetTexts().empty());
        const MenuListText& line = row->GetTexts().front();
        const char* byId = line.textId >= 0 ? menuwidgets::Text(line.textId) : nullptr;
        const std::string name = byId ? byId : line.text;
        ASSERT_FALSE(name.empty()) << "row " << i;
        // The row's width is in pixels, the text's in layout units.
        const float rowWidth = static_cast<float>(row->GetWidth()) / scaleX;
        EXPECT_LE(static_cast<float>(TextWidth(line.fontIndex, name)), rowWidth - 16.0f)
            << "\"" << name << "\" in a row " << rowWidth << " wide";
    }
    // Down to the last chapter and back up, a click on an arrow at a time.
    const auto rowsWithinTheBars = [&](const char* when) {
        for (int i = 0; i < chapters.GetEntryCount(); ++i) {
            const MenuListEntry& row = *chapters.GetEntry(i);
            // Rows scrolled beyond the list's fade stay drawn at the least
            // alpha and may stand faintly over the bars.
            if (!row.IsVisible() || row.GetAlpha() <= kLeastRowAlpha) continue;
            const float top = row.GetY();
            const float bottom = top + static_cast<float>(row.GetHeight()) / uihost::ScaleY();
            EXPECT_GE(top, kTopBarEnd) << when << ": row " << i << " drawn over the top bar, from " << top;
            EXPECT_LE(bottom, kBottomBarStart) << when << ": row " << i << " drawn over the bottom bar, to " << bottom;
        }
    };
    rowsWithinTheBars("at the first chapter");
    const float first = chapters.GetScrollPosition();
    float last = first;
    for (MenuSprite* arrow : {screens->m_careerScrollPrev, screens->m_careerScrollNext})
        for (int click = 0; click < 4; ++click) {
            const float target = chapters.GetScrollTarget();
            ASSERT_TRUE(driver.ClickSprite(*arrow));
            driver.RunUntil([&] { return chapters.GetScrollTarget() != target; }, 60);
            driver.RunUntil([&] { return chapters.GetScrollPosition() == chapters.GetScrollTarget(); }, 240);
            last = std::min(last, chapters.GetScrollPosition());
            rowsWithinTheBars(arrow == screens->m_careerScrollPrev ? "towards the last chapter"
                                                                    : "back towards the first");
        }
    EXPECT_LT(last, first) << "the arrows scrolled the list";
    EXPECT_EQ(chapters.GetScrollPosition(), first) << "back at the first chapter";
    ASSERT_TRUE(driver.ClickSprite(*screens->m_careerBack));
    ASSERT_TRUE(PageAtRest(driver, 5));

    ASSERT_TRUE(driver.ClickButton(*screens->m_mainMultiplayer) && PageShown(driver, 25));
    ASSERT_TRUE(driver.ClickButton(*screens->m_mpMainLocal) && PageShown(driver, 39));
    ASSERT_TRUE(driver.ClickButton(*screens->m_localWifiCreate) && PageShown(driver, 41));
    const MenuSprite& types = *screens->m_createGameChoiceA;
    const int box = types.GetVisual()->GetInnerWidth();
    ASSERT_GT(box, 0);
    ASSERT_GE(types.GetStringIdCount(), 4);
    for (int k = 0; k < types.GetStringIdCount(); ++k) {
        const char* text = menuwidgets::Text(types.GetStringIdAt(k));
        ASSERT_NE(text, nullptr);
        EXPECT_LE(TextWidth(types.GetFont(), text), box) << "\"" << text << "\" in a caption box " << box << " wide";
    }
    ASSERT_TRUE(driver.ClickSprite(*screens->m_createGameBack) && PageShown(driver, 39));
    ASSERT_TRUE(driver.ClickSprite(*screens->m_localWifiBack) && PageShown(driver, 25));
    ASSERT_TRUE(driver.ClickSprite(*screens->m_mpMainBack));
}

// What a row's text line covers, in layout units from the row's corner:
// its measured size placed by its alignment on its point.
LayoutRect LineBox(const MenuListText& line, const std::string& text) {
    const SpriteFont* face = menuwidgets::MenuFont(line.fontIndex);
    int width = 0, height = 0;
    if (face) face->MeasureString(text.c_str(), width, height, nullptr);
    int x = line.x, y = line.y;
    if (line.flags & SpriteFont::kAlignRight) x -= width;
    if (line.flags & SpriteFont::kAlignCentreX) x -= width / 2;
    if (line.flags & SpriteFont::kAlignBottom) y -= height;
    if (line.flags & SpriteFont::kAlignCentreY) y -= height / 2;
    return LayoutRect(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::int16_t>(x + width),
                      static_cast<std::int16_t>(y + height));
}

// A chapter whose main race was won opens on its events: each event's row
// holds its title and its medal line, inside the row and clear of each
// other, whatever medal the event has.
TEST_P(MenuBackdropTexts, TheChaptersEventRowsHoldTitleAndMedalApart) {
    FrontEndMenuScreens* screens = SharedMainMenu(GetParam());
    ASSERT_NE(screens, nullptr);
    road::RoadDriver& driver = *Shared().driver;
    ASSERT_TRUE(PageAtRest(driver, 5));
    // The first chapter's main race won; its side events gold, silver,
    // bronze and not yet raced. The record is put back afterwards.
    PlayerProfile& profile = driver.GetGame()->GetSaveManager()->GetProfile();
    struct Restore {
        PlayerProfile& profile;
        std::uint8_t kept[5];
        ~Restore() { std::copy(kept, kept + 5, profile.medals); }
    } restore{profile, {profile.medals[0], profile.medals[1], profile.medals[2], profile.medals[3], profile.medals[4]}};
    const std::uint8_t medals[5] = {1, 1, 2, 3, 0};
    std::copy(medals, medals + 5, profile.medals);

    ASSERT_TRUE(driver.ClickButton(*screens->m_mainCareer));
    ASSERT_TRUE(PageAtRest(driver, 6)) << "no career page; at page " << driver.PageId();
    ASSERT_TRUE(driver.ChooseFirstRow(*screens->m_careerEvents));
    ASSERT_TRUE(PageAtRest(driver, 7)) << "no event page; at page " << driver.PageId();
    const MenuList& events = *screens->m_eventRaces;
    ASSERT_EQ(events.GetEntryCount(), 4);
    LayoutRect medalsBox(0, 0, 0, 0);
    for (int i = 0; i < events.GetEntryCount(); ++i) {
        const auto* row = dynamic_cast<const MenuListRow*>(events.GetEntry(i));
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(row->GetTexts().size(), 2u) << "row " << i;
        const MenuListText& titleLine = row->GetTexts()[0];
        const MenuListText& medalLine = row->GetTexts()[1];
        const char* byId = titleLine.textId >= 0 ? menuwidgets::Text(titleLine.textId) : nullptr;
        const std::string title = byId ? byId : titleLine.text;
        const std::string medal = medalLine.text;
        ASSERT_FALSE(title.empty()) << "row " << i;
        ASSERT_NE(medal.find("/3"), std::string::npos) << "row " << i << " reads \"" << medal << "\"";
        // The row's size is in pixels, its lines in layout units.
        const LayoutRect rowBox(0, 0, static_cast<std::int16_t>(static_cast<float>(row->GetWidth()) / uihost::ScaleX()),
                                static_cast<std::int16_t>(static_cast<float>(row->GetHeight()) / uihost::ScaleY()));
        const LayoutRect titleBox = LineBox(titleLine, title);
        const LayoutRect medalBox = LineBox(medalLine, medal);
        EXPECT_TRUE(Inside(titleBox, rowBox))
            << "\"" << title << "\" covers " << Describe(titleBox) << " of a row " << Describe(rowBox);
        EXPECT_TRUE(Inside(medalBox, rowBox))
            << "\"" << medal << "\" covers " << Describe(medalBox) << " of a row " << Describe(rowBox);
        EXPECT_FALSE(Overlap(titleBox, medalBox)) << "row " << i << ": \"" << medal << "\" at " << Describe(medalBox)
                                                  << " drawn over \"" << title << "\" at " << Describe(titleBox);
        if (i == 0) {
            medalsBox = medalBox;
        } else {
            medalsBox.UpperLeftCorner.X = std::min(medalsBox.UpperLeftCorner.X, medalBox.UpperLeftCorner.X);
            medalsBox.UpperLeftCorner.Y = std::min(medalsBox.UpperLeftCorner.Y, medalBox.UpperLeftCorner.Y);
            medalsBox.LowerRightCorner.X = std::max(medalsBox.LowerRightCorner.X, medalBox.LowerRightCorner.X);
            medalsBox.LowerRightCorner.Y = std::max(medalsBox.LowerRightCorner.Y, medalBox.LowerRightCorner.Y);
        }
    }
    // The other chapters' events fill the same rows: each title inside its
    // row and clear of every medal line shown above.
    const auto* first = dynamic_cast<const MenuListRow*>(events.GetEntry(0));
    const LayoutRect rowBox(0, 0, static_cast<std::int16_t>(static_cast<float>(first->GetWidth()) / uihost::ScaleX()),
                            static_cast<std::int16_t>(static_cast<float>(first->GetHeight()) / uihost::ScaleY()));
    const CareerList& career = driver.GetGame()->GetCareer();
    ASSERT_FALSE(career.empty());
    for (std::size_t c = 0; c < career.size(); ++c)
        for (const RaceRecord& event : career[c].subEvents) {
            const char* text = menuwidgets::Text(event.value1);
            const std::string title = text ? text : "";
            EXPECT_FALSE(title.empty()) << "chapter " << c + 1;
            const LayoutRect titleBox = LineBox(first->GetTexts()[0], title);
            EXPECT_TRUE(Inside(titleBox, rowBox) && !Overlap(titleBox, medalsBox))
                << "chapter " << c + 1 << ": \"" << title << "\" covers " << Describe(titleBox) << " of a row "
                << Describe(rowBox) << ", its medal line " << Describe(medalsBox);
        }
    ASSERT_TRUE(driver.ClickSprite(*screens->m_eventBack));
    ASSERT_TRUE(PageAtRest(driver, 6));
    ASSERT_TRUE(driver.ClickSprite(*screens->m_careerBack));
}

INSTANTIATE_TEST_SUITE_P(Windows, MenuBackdropTexts, ::testing::Values(WindowSize{640, 480}, WindowSize{1280, 1024}),
                         [](const ::testing::TestParamInfo<WindowSize>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

} // namespace
