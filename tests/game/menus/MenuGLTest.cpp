// The 3D menus on the OpenGL driver (offscreen Mesa) in the running game:
// two hand-built pages on four anchors in view of a camera. The front page's
// quad shows its render target on screen, drawn side towards the camera; a
// press and release where its button shows reach the button through the
// page's quad in render-target pixels; it asks for page 2, which flies in
// over 200 ms and whose own button goes back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application/Application.h"
#include "application/Game.h"
#include "menus/MenuContainer.h"
#include "menus/MenuManager.h"
#include "support/game/MenuFrame.h"
#include "menus/MenuModel.h"
#include "render/MrtPostEffect.h"
#include "render/RaceSceneManager.h"
#include "support/PictureCompare.h"
#include "support/game/GLGameFixture.h"
#include "ui/QuadSceneNodes.h"
#include "ui/Sprite.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/IVideoDriver.h"

using zorvex::core::vector3df;

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 320;

// A filled rectangle in layout units, drawn scaled by the application's
// factors into the page's target; it takes no touches.
class Panel : public MenuItem {
public:
    Panel(MenuPage* page, zorvex::core::rect<zorvex::s32> area, zorvex::video::SColor colour)
        : MenuItem(page, -1, 12), m_area(area), m_colour(colour) {}
    void Update(int) override {}
    void Draw() override { DrawRect2D(m_colour, m_area); }

protected:
    zorvex::core::rect<zorvex::s32> m_area;
    zorvex::video::SColor m_colour;
};

// A panel that takes the press and, released on itself, asks its page for a
// navigation.
class NavButton : public Panel {
public:
    NavButton(MenuPage* page, int target, zorvex::core::rect<zorvex::s32> area, zorvex::video::SColor colour)
        : Panel(page, area, colour), m_page(page), m_target(target) {}
    void OnTouchBegan(float x, float y) override {
        MenuManager* menus = MenuManager::Peek();
        if (menus->GetPressedId() < 0 && Hit(x, y)) menus->SetPressedId(GetId());
    }
    void OnTouchEnded(float x, float y) override {
        MenuManager* menus = MenuManager::Peek();
        if (menus->GetPressedId() != GetId()) return;
        menus->SetPressedId(-1);
        if (Hit(x, y)) {
            ++releases;
            m_page->QueueNavigation(m_target);
        }
    }
    // The screen point of a layout point on the page's quad: layout units
    // scaled into target pixels, which the quad spreads over the target's
    // display rectangle.
    bool OnScreen(float lx, float ly, int& x, int& y) const {
        const Application& app = *Application::GetInstance();
        const MrtPostEffect& target = *m_page->GetRenderTarget();
        const zorvex::core::rect<float> area = target.GetDisplayRect();
        const float px = lx * app.GetScaleX() / static_cast<float>(target.GetViewport().getWidth());
        const float py = ly * app.GetScaleY() / static_cast<float>(target.GetViewport().getHeight());
        const vector3df& o = m_page->GetQuad()->GetOffset();
        vector3df p(area.UpperLeftCorner.X + px * area.getWidth() + o.X,
                    o.Y - (area.UpperLeftCorner.Y + py * area.getHeight()), 0);
        m_page->GetQuad()->getAbsoluteTransformation().transformVect(p);
        return MenuManager::Peek()->ProjectToScreen(p, x, y, nullptr, false);
    }
    bool CentreOnScreen(int& x, int& y) const {
        return OnScreen(static_cast<float>(m_area.UpperLeftCorner.X + m_area.LowerRightCorner.X) / 2.0f,
                        static_cast<float>(m_area.UpperLeftCorner.Y + m_area.LowerRightCorner.Y) / 2.0f, x, y);
    }
    const zorvex::core::rect<zorvex::s32>& Area() const { return m_area; }
    int releases = 0;

private:
    // The page maps the touch into target pixels; the layout point is that
    // divided by the application's factors.
    bool Hit(float x, float y) const {
        const Application& app = *Application::GetInstance();
        float px = 0, py = 0;
        return m_page->ScreenToPage(x, y, &px, &py) &&
               m_area.isPointInside({static_cast<zorvex::s32>(px / app.GetScaleX()),
                                     static_cast<zorvex::s32>(py / app.GetScaleY())});
    }
    MenuPage* m_page;
    int m_target;
};

class MenuGLTest : public gametest::GLGameTestOf<kWidth, kHeight> {
protected:
    void SetUp() override {
        gametest::GLGameTestOf<kWidth, kHeight>::SetUp();
        if (HasFatalFailure()) return;
        smgr = GetRaceSceneManager();
        ASSERT_NE(smgr, nullptr);
        AddCamera(*smgr, vector3df(0, 0, -10), vector3df(0, 0, 50));
        menus = kit.game().CreateMenuManager();
        menus->SetInGame(false);
        while (!menus->LoadStep(false)) {
        }
        // Slot 0 off to the side, 1 in front, 2 and 3 behind; pages shrunk to
        // fit the view.
        const vector3df places[4] = {{-240, 0, 60}, {0, 0, 60}, {0, 30, 120}, {0, 60, 180}};
        for (const vector3df& place : places) {
            auto* node = new zorvex::scene::CEmptySceneNode(-1);
            smgr->getRootSceneNode()->addChild(node);
            node->drop();
            node->setPosition(place);
            // Half a turn about y: the camera looking down +z sees the
            // quads' drawn side, as the garage's anchors show it.
            node->setRotation(zorvex::core::quaternion(0, 1, 0, 0));
            node->setScale(vector3df(0.15f, 0.15f, 0.15f));
            new MenuModel(node, -1, "slot0", 200, true, MenuItem::kKindModel);
        }
    }
    MenuPage* Page(int id) {
        auto* page = new MenuPage(id, true, MenuItem::kKindPage);
        page->SetLayout("slot0", -1, 0, 2, 0, -1, -1, -1, -1, -1);
        return page;
    }
    // One frame: the pages into their targets, then the scene with the quads.
    void Frame() { gametest::DrawMenuFrame(*GetVideoDriver(), *smgr, *menus); }
    // The pixels of that colour in a page's render target, shown over the
    // whole screen.
    int TargetPixels(MenuPage* page, zorvex::u32 red, zorvex::u32 green, zorvex::u32 blue) {
        zorvex::video::IVideoDriver* driver = GetVideoDriver();
        driver->beginScene();
        driver->clearBuffers(3);
        page->GetRenderTarget()->Draw();
        driver->endScene();
        boost::intrusive_ptr<zorvex::video::CImage> shot = driver->createScreenShot();
        int count = 0;
        for (zorvex::u32 y = 0; shot && y < static_cast<zorvex::u32>(kHeight); ++y)
            for (zorvex::u32 x = 0; x < static_cast<zorvex::u32>(kWidth); ++x) {
                const zorvex::video::SColor c = shot->getPixel(x, y);
                if (c.getRed() == red && c.getGreen() == green && c.getBlue() == blue) ++count;
            }
        return count;
    }
    // The frame on screen, top row first.
    std::vector<zorvex::u8> Screen() {
        boost::intrusive_ptr<zorvex::video::CImage> shot = GetVideoDriver()->createScreenShot();
        if (!shot) return {};
        return testsupport::PackRgbRows(shot->getData(), shot->getPitch(), kWidth, kHeight);
    }
    static zorvex::video::SColor Pixel(const std::vector<zorvex::u8>& rgb, int x, int y) {
        const std::size_t at = (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 3;
        return zorvex::video::SColor(255, rgb[at], rgb[at + 1], rgb[at + 2]);
    }
    void Press(int x, int y) {
        menus->OnTouch(0, x, y, 0);
        menus->OnTouch(2, x, y, 0);
    }

    RaceSceneManager* smgr = nullptr;
    MenuManager* menus = nullptr;
};

} // namespace

TEST_F(MenuGLTest, APressOnThePageQuadNavigatesAndComesBack) {
    // Ids past the front end's own pages (1 to 91), which the load built.
    MenuPage* first = Page(101);
    MenuPage* second = Page(102);
    // The first page's face, its top-left corner marked, so that the picture
    // shows the quad's extent and which way round it is.
    new Panel(first, {0, 0, 960, 640}, zorvex::video::SColor(255, 30, 30, 120));
    new Panel(first, {0, 0, 120, 80}, zorvex::video::SColor(255, 240, 240, 240));
    auto* forward = new NavButton(first, 102, {300, 200, 500, 330}, zorvex::video::SColor(255, 250, 40, 40));
    auto* back = new NavButton(second, -1, {100, 100, 260, 220}, zorvex::video::SColor(255, 40, 250, 40));
    menus->ShowPage(101);
    ASSERT_TRUE(first->IsAtFront());
    Frame();
    int x = 0, y = 0;
    ASSERT_TRUE(forward->CentreOnScreen(x, y));
    ASSERT_TRUE(x > 0 && x < kWidth && y > 0 && y < kHeight) << x << ", " << y;
    // The quad shows the page where the projection puts it: the button's
    // colour at its centre and just inside its corners, the black
    // background just outside them.
    {
        const std::vector<zorvex::u8> rgb = Screen();
        ASSERT_EQ(rgb.size(), static_cast<std::size_t>(kWidth * kHeight * 3));
        const zorvex::core::rect<zorvex::s32>& area = forward->Area();
        const struct {
            float lx, ly;
            bool inside;
        } points[] = {{float(area.UpperLeftCorner.X + 12), float(area.UpperLeftCorner.Y + 12), true},
                      {float(area.LowerRightCorner.X - 12), float(area.LowerRightCorner.Y - 12), true},
                      {float(area.UpperLeftCorner.X - 12), float(area.UpperLeftCorner.Y + 12), false},
                      {float(area.UpperLeftCorner.X + 12), float(area.UpperLeftCorner.Y - 12), false}};
        int px = 0, py = 0;
        for (const auto& p : points) {
            ASSERT_TRUE(forward->OnScreen(p.lx, p.ly, px, py));
            const zorvex::video::SColor c = Pixel(rgb, px, py);
            EXPECT_EQ(c.getRed() > 200 && c.getGreen() < 80 && c.getBlue() < 80, p.inside) << p.lx << ", " << p.ly << " at " << px << ", " << py;
        }
        EXPECT_EQ(Pixel(rgb, x, y), zorvex::video::SColor(255, 250, 40, 40));
        EXPECT_TRUE(testsupport::MatchesReferencePicture(rgb.data(), kWidth, kHeight,
                                                         std::string(DRIVON_GL_TEST_DATA_DIR) + "/menu_front_page.tga",
                                                         std::string(DRIVON_GL_TEST_OUTPUT_DIR) + "/menu_front_page.tga"));
    }
    // What the page drew is in its render target.
    EXPECT_GT(TargetPixels(first, 250, 40, 40), 1000);

    // A press and release on the button: it asks for page 2.
    Press(x, y);
    EXPECT_EQ(forward->releases, 1);
    EXPECT_EQ(first->GetQueuedCommands(), std::vector<std::string>{"goto_screen:102"});
    menus->Update(16, true);
    menus->Update(16, true);
    ASSERT_EQ(menus->GetCurrentPage(), second);
    EXPECT_FALSE(second->IsAtFront()) << "flying in";
    Press(x, y);
    EXPECT_EQ(forward->releases, 1) << "no touches while a page moves";
    menus->Update(84, true);
    EXPECT_FALSE(second->IsAtFront());
    menus->Update(100, true);
    EXPECT_TRUE(second->IsAtFront()) << "200 ms after it set off";
    EXPECT_EQ(first->GetFromSlot(), 2);

    // Page 2's button goes back.
    Frame();
    ASSERT_TRUE(back->CentreOnScreen(x, y));
    EXPECT_GT(TargetPixels(second, 40, 250, 40), 1000);
    Press(x, y);
    EXPECT_EQ(back->releases, 1);
    for (int i = 0; i < 20 && menus->GetStack().size() > 1; ++i) menus->Update(16, true);
    ASSERT_EQ(menus->GetCurrentPage(), first);
    for (int i = 0; i < 20 && !first->IsAtFront(); ++i) menus->Update(16, true);
    EXPECT_TRUE(first->IsAtFront());
}
