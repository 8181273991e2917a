// The 3D menus on the OpenGL driver (offscreen Mesa) in the running game:
// two hand-built pages on four anchors in view of a camera. A press and
// release where the first page's button shows on screen reach the button
// through the page's quad in render-target pixels; it asks for page 2, which
// flies in over 200 ms and whose own button goes back.
#include <gtest/gtest.h>

#include "application/Game.h"
#include "menus/MenuContainer.h"
#include "menus/MenuManager.h"
#include "menus/MenuModel.h"
#include "render/MrtPostEffect.h"
#include "render/RaceSceneManager.h"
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

// A filled rectangle of page pixels that takes the press and, released on
// itself, asks its page for a navigation.
class NavButton : public MenuItem {
public:
    NavButton(MenuPage* page, int target, zorvex::core::rect<zorvex::s32> area, zorvex::video::SColor colour)
        : MenuItem(page, -1, 12), m_page(page), m_target(target), m_area(area), m_colour(colour) {}
    void Update(int) override {}
    void Draw() override { DrawRect2D(m_colour, m_area); }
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
    // The screen point of the rectangle's centre.
    bool CentreOnScreen(int& x, int& y) const {
        const vector3df& o = m_page->GetQuad()->GetOffset();
        const float cx = static_cast<float>(m_area.UpperLeftCorner.X + m_area.LowerRightCorner.X) / 2.0f;
        const float cy = static_cast<float>(m_area.UpperLeftCorner.Y + m_area.LowerRightCorner.Y) / 2.0f;
        vector3df p(cx + o.X, o.Y - cy, 0);
        m_page->GetQuad()->getAbsoluteTransformation().transformVect(p);
        return MenuManager::Peek()->ProjectToScreen(p, x, y, nullptr, false);
    }
    int releases = 0;

private:
    bool Hit(float x, float y) const {
        float px = 0, py = 0;
        return m_page->ScreenToPage(x, y, &px, &py) &&
               m_area.isPointInside({static_cast<zorvex::s32>(px), static_cast<zorvex::s32>(py)});
    }
    MenuPage* m_page;
    int m_target;
    zorvex::core::rect<zorvex::s32> m_area;
    zorvex::video::SColor m_colour;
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
        const vector3df places[4] = {{-80, 0, 60}, {0, 0, 60}, {0, 10, 120}, {0, 20, 180}};
        for (const vector3df& place : places) {
            auto* node = new zorvex::scene::CEmptySceneNode(-1);
            smgr->getRootSceneNode()->addChild(node);
            node->drop();
            node->setPosition(place);
            node->setScale(vector3df(0.05f, 0.05f, 0.05f));
            new MenuModel(node, -1, "slot0", 200, true, MenuItem::kKindModel);
        }
    }
    MenuPage* Page(int id) {
        auto* page = new MenuPage(id, true, MenuItem::kKindPage);
        page->SetLayout("slot0", -1, 0, 2, 0, -1, -1, -1, -1, -1);
        return page;
    }
    // One frame: the pages into their targets, then the scene with the quads.
    void Frame() {
        zorvex::video::IVideoDriver* driver = GetVideoDriver();
        smgr->getRootSceneNode()->updateAbsolutePosition(true);
        driver->setClearColor(zorvex::video::SColor(255, 0, 0, 0));
        driver->beginScene();
        driver->clearBuffers(3);
        menus->Render();
        smgr->DrawFrame();
        driver->endScene();
    }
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
    void Press(int x, int y) {
        menus->OnTouch(0, x, y, 0);
        menus->OnTouch(2, x, y, 0);
    }

    RaceSceneManager* smgr = nullptr;
    MenuManager* menus = nullptr;
};

} // namespace

TEST_F(MenuGLTest, APressOnThePageQuadNavigatesAndComesBack) {
    MenuPage* first = Page(1);
    MenuPage* second = Page(2);
    auto* forward = new NavButton(first, 2, {300, 200, 500, 330}, zorvex::video::SColor(255, 250, 40, 40));
    auto* back = new NavButton(second, -1, {100, 100, 260, 220}, zorvex::video::SColor(255, 40, 250, 40));
    menus->ShowPage(1);
    ASSERT_TRUE(first->IsAtFront());
    Frame();
    int x = 0, y = 0;
    ASSERT_TRUE(forward->CentreOnScreen(x, y));
    ASSERT_TRUE(x > 0 && x < kWidth && y > 0 && y < kHeight) << x << ", " << y;
    // What the page drew is in its render target.
    EXPECT_GT(TargetPixels(first, 250, 40, 40), 1000);

    // A press and release on the button: it asks for page 2.
    Press(x, y);
    EXPECT_EQ(forward->releases, 1);
    EXPECT_EQ(first->GetQueuedCommands(), std::vector<std::string>{"goto_screen:2"});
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
