// The main menu on the OpenGL driver (offscreen Mesa) in the running game,
// over layout sheets: the front-end set loaded step by step, the garage
// scene's eight dummies bound as the menu slots, the menus started on the
// main menu. Its page is drawn into its render target as the reference
// picture shows, and a click where the options button shows on screen
// opens the options page after the page's 200 ms flight. The same page as
// the game reaches it through the menu loader's steps and the title's click
// draws as its own reference (the main-menu state writes the career
// button's completion). The multiplayer and online pages' small buttons
// are drawn apart, each taking the clicks on what it draws.
//
// The reference pictures in data/ are redrawn only on purpose, after a
// change of the sample sheets or of the drawing: run this program with
// DRIVON_UPDATE_GL_REFERENCE=1 (every compared picture is written over its
// reference), look at the new pictures, and commit them with the change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ScreensTestSupport.h"
#include "application/Application.h"
#include "application/Game.h"
#include "menus/MenuButton.h"
#include "menus/MenuContainer.h"
#include "menus/MenuManager.h"
#include "menus/MenuPicture.h"
#include "menus/MenuScrollText.h"
#include "menus/MenuSelector.h"
#include "menus/MenuSprite.h"
#include "menus/MenuStoryboard.h"
#include "menus/MenuText.h"
#include "menus/MenuVisual.h"
#include "menus/MenuWidgetSupport.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "menuscreens/InGameMenuScreens.h"
#include "render/MrtPostEffect.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "render/RaceSceneManager.h"
#include "sound/SoundManager.h"
#include "states/IGTutorialState.h"
#include "states/KeyNames.h"
#include "states/MenuMainLoadState.h"
#include "states/States.h"
#include "states/GameState.h"
#include "support/MenuSpriteRequirements.h"
#include "support/PictureCompare.h"
#include "support/game/GLGameFixture.h"
#include "support/game/MainMenuScene.h"
#include "support/game/MenuFrame.h"
#include "ui/QuadSceneNodes.h"
#include "ui/Sprite.h"
#include "ui/SpriteFont.h"
#include "ui/TextManager.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/IVideoDriver.h"

using zorvex::core::vector3df;

namespace {

// The page's render target drawn over the whole screen, read back.
std::vector<zorvex::u8> PageTargetPicture(MenuPage& page, int width, int height) {
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    driver->beginScene();
    driver->clearBuffers(3);
    page.GetRenderTarget()->Draw();
    driver->endScene();
    boost::intrusive_ptr<zorvex::video::CImage> shot = driver->createScreenShot();
    if (!shot) return {};
    return testsupport::PackRgbRows(shot->getData(), shot->getPitch(), width, height);
}

template <int Width, int Height>
class MainMenuOnScreen : public gametest::GLGameTestOf<Width, Height> {
protected:
    using Base = gametest::GLGameTestOf<Width, Height>;

    void SetUp() override {
        Base::SetUp();
        if (this->HasFatalFailure()) return;
        smgr = GetRaceSceneManager();
        ASSERT_NE(smgr, nullptr);
        Base::AddCamera(*smgr, vector3df(0, 0, -10), vector3df(0, 0, 50));
        menus = this->kit.game().CreateMenuManager();
        gametest::WriteFrontEndLayoutSheets(*menus, this->kit.resources());
        gametest::AddMenuSlotDummies(*smgr->getRootSceneNode());
        // The menu load the main-menu state runs, then the slots.
        menus->SetInGame(false);
        while (!menus->LoadStep(false)) {
        }
        screens = menus->GetScreenContainer();
        ASSERT_NE(screens, nullptr);
        screens->AttachSlotsToScene();
        ASSERT_EQ(menus->GetAnchors().size(), 8u);
        menus->Start(true);
        menus->Update(16, true);
    }

    void Frame() { gametest::DrawMenuFrame(*GetVideoDriver(), *smgr, *menus); }

    std::vector<zorvex::u8> TargetPicture(MenuPage* page) { return PageTargetPicture(*page, Width, Height); }

    // Clicks where the options button shows; page 11 is current once the
    // 200 ms flight is over.
    void ClickOptions() {
        MenuPage* main = menus->FindPage(5);
        ASSERT_EQ(menus->GetCurrentPage(), main);
        ASSERT_TRUE(main->IsAtFront());
        Frame();
        const auto& rect = screens->m_mainOptions->GetTouchRect();
        int x = 0, y = 0;
        ASSERT_TRUE(gametest::MenuPointOnScreen(
            *menus, *main, static_cast<float>(rect.UpperLeftCorner.X + rect.LowerRightCorner.X) / 2.0f,
            static_cast<float>(rect.UpperLeftCorner.Y + rect.LowerRightCorner.Y) / 2.0f, x, y));
        ASSERT_TRUE(x > 0 && x < Width && y > 0 && y < Height) << x << ", " << y;
        SoundManager* sound = this->kit.game().GetSoundManager();
        ASSERT_NE(sound, nullptr);
        ASSERT_FALSE(sound->IsPlayingForSound(341));
        menus->OnTouch(0, x, y, 0);
        menus->OnTouch(2, x, y, 0);
        EXPECT_TRUE(sound->IsPlayingForSound(341)) << "the button's click";
        for (int i = 0; i < 10 && !screens->m_mainOptions->WasActivated(); ++i) menus->Update(16, true);
        EXPECT_TRUE(screens->m_mainOptions->WasActivated());
        for (int t = 0; t < 400 && !(menus->GetCurrentPageId() == 11 && menus->GetCurrentPage()->IsAtFront());
             t += 16)
            menus->Update(16, true);
        EXPECT_EQ(menus->GetCurrentPageId(), 11);
        EXPECT_TRUE(menus->GetCurrentPage()->IsAtFront());
    }

    // The menus drawn over a cleared screen (background, pages, overlay,
    // title and panels), read back.
    std::vector<zorvex::u8> MenuPicture() {
        zorvex::video::IVideoDriver* driver = GetVideoDriver();
        driver->setClearColor(zorvex::video::SColor(255, 0, 0, 0));
        driver->beginScene();
        driver->clearBuffers(3);
        menus->DrawBackground();
        menus->Render();
        driver->endScene();
        boost::intrusive_ptr<zorvex::video::CImage> shot = driver->createScreenShot();
        if (!shot) return {};
        return testsupport::PackRgbRows(shot->getData(), shot->getPitch(), Width, Height);
    }
    // The screen as the game's frame draws it: the scene (the backdrop and
    // the 3D pages' quads showing their targets), then the menus (the pages
    // into their targets, the overlay, title and panels), read back.
    std::vector<zorvex::u8> ScreenPicture() {
        zorvex::video::IVideoDriver* driver = GetVideoDriver();
        smgr->getRootSceneNode()->updateAbsolutePosition(true);
        driver->setClearColor(zorvex::video::SColor(255, 0, 0, 0));
        driver->beginScene();
        driver->clearBuffers(3);
        smgr->DrawFrame();
        menus->Render();
        driver->endScene();
        boost::intrusive_ptr<zorvex::video::CImage> shot = driver->createScreenShot();
        if (!shot) return {};
        return testsupport::PackRgbRows(shot->getData(), shot->getPitch(), Width, Height);
    }
public:
    ::testing::AssertionResult MatchesPicture(const std::vector<zorvex::u8>& rgb, const std::string& name) {
        return Matches(rgb, name);
    }
    std::vector<zorvex::u8> Screen() {
        Frame();
        return ScreenPicture();
    }
    using Base::kit;
    using Base::kWidth;
    using Base::kHeight;

protected:
    ::testing::AssertionResult Matches(const std::vector<zorvex::u8>& rgb, const std::string& name) {
        if (rgb.size() != static_cast<std::size_t>(Width * Height * 3))
            return ::testing::AssertionFailure() << "no picture";
        return testsupport::MatchesReferencePicture(rgb.data(), Width, Height,
                                                    std::string(DRIVON_GL_TEST_DATA_DIR) + "/" + name,
                                                    std::string(DRIVON_GL_TEST_OUTPUT_DIR) + "/" + name);
    }

    // The colour at a layout point of a picture of the page's target drawn
    // over the whole screen (top row first).
    bool TargetColourAt(MenuPage* page, const std::vector<zorvex::u8>& rgb, float lx, float ly, zorvex::u8 out[3]) {
        const Application& app = *Application::GetInstance();
        const MrtPostEffect& target = *page->GetRenderTarget();
        const auto x =
            static_cast<int>(lx * app.GetScaleX() * Width / static_cast<float>(target.GetViewport().getWidth()));
        const auto y =
            static_cast<int>(ly * app.GetScaleY() * Height / static_cast<float>(target.GetViewport().getHeight()));
        const std::size_t at = (static_cast<std::size_t>(y) * Width + x) * 3;
        if (x < 0 || x >= Width || y < 0 || y >= Height || at + 3 > rgb.size()) return false;
        std::copy_n(rgb.begin() + static_cast<std::ptrdiff_t>(at), 3, out);
        return true;
    }

    RaceSceneManager* smgr = nullptr;
    MenuManager* menus = nullptr;
    FrontEndMenuScreens* screens = nullptr;
};

using MainMenuAt960 = MainMenuOnScreen<960, 640>;
using MainMenuAt1280 = MainMenuOnScreen<1280, 720>;
using MainMenuAt640 = MainMenuOnScreen<640, 480>;
using MainMenuAt1280x1024 = MainMenuOnScreen<1280, 1024>;
using MainMenuAt800x600 = MainMenuOnScreen<800, 600>;

// The in-game menus on the sample sheets (rows 6 to 8), on the pause page.
MenuManager* StartInGameMenus(gametest::GameKit& kit) {
    MenuManager* menus = kit.game().CreateMenuManager();
    std::string sprite, texture;
    for (int row = 6; row <= 8; ++row) {
        menus->GetSpriteSetName(sprite, row);
        menus->GetSpriteSetTextureName(texture, row);
        testsupport::WriteLayoutSheet(kit.resources(), sprite, texture, testsupport::MenuSampleSheetShape(row));
    }
    menus->SetInGame(true);
    while (!menus->LoadStep(true)) {
    }
    menus->Start(true);
    menus->Update(16, true);
    return menus;
}

// The in-game menus drawn over a plain ground of one colour, read back.
std::vector<zorvex::u8> InGamePicture(MenuManager& menus, zorvex::video::SColor ground, int width, int height) {
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    driver->setClearColor(ground);
    driver->beginScene();
    driver->clearBuffers(3);
    menus.Render();
    driver->endScene();
    boost::intrusive_ptr<zorvex::video::CImage> shot = driver->createScreenShot();
    if (!shot) return {};
    return testsupport::PackRgbRows(shot->getData(), shot->getPitch(), width, height);
}

// A pixel of a button's blue face (its fill or its light upper half).
bool IsFaceBlue(const zorvex::u8* p) { return p[2] > 150 && p[2] > p[0] + 60; }

// The question "Quit to the main menu?" opened from the pause menu over a
// white ground (a race's sun filling the screen): its No and Yes faces are
// drawn whole inside the screen, and its text stands on one line, white on
// a ground the in-game backdrop darkens.
template <class Fixture>
void CheckQuestionOverWhite(Fixture& test, const char* reference) {
    constexpr int width = Fixture::kWidth, height = Fixture::kHeight;
    MenuManager* menus = StartInGameMenus(test.kit);
    InGameMenuScreens* screens = menus->GetInGameScreens();
    ASSERT_NE(screens, nullptr);
    ASSERT_TRUE(screens->m_questionText && screens->m_questionNo && screens->m_questionYes);
    screens->m_questionText->SetStringId(0x10066);
    menus->GotoScreen(8);
    for (int t = 0; t < 2000 && !(menus->GetCurrentPageId() == 8 && !menus->IsBusy()); t += 16)
        menus->Update(16, true);
    ASSERT_EQ(menus->GetCurrentPageId(), 8);
    const std::vector<zorvex::u8> rgb = InGamePicture(*menus, zorvex::video::SColor(255, 255, 255, 255), width, height);
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(width * height * 3));
    const auto at = [&](int x, int y) { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; };
    // No face reaches the screen's outermost columns; both faces are drawn.
    int faceLeft = 0, faceRight = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!IsFaceBlue(at(x, y))) continue;
            EXPECT_TRUE(x > 2 && x < width - 3) << "a face at the edge, " << x << ", " << y;
            (x < width / 2 ? faceLeft : faceRight) += 1;
        }
    EXPECT_GT(faceLeft, 100);
    EXPECT_GT(faceRight, 100);
    // The text: white pixels over a ground darker than the white behind.
    const Application& app = *Application::GetInstance();
    const auto& box = screens->m_questionText->GetTouchRect();
    const int left = static_cast<int>(box.UpperLeftCorner.X * app.GetScaleX());
    const int right = static_cast<int>(box.LowerRightCorner.X * app.GetScaleX());
    const int top = static_cast<int>(box.UpperLeftCorner.Y * app.GetScaleY());
    const int bottom = static_cast<int>(box.LowerRightCorner.Y * app.GetScaleY());
    ASSERT_TRUE(left >= 0 && right <= width && top >= 0 && bottom <= height && left < right && top < bottom);
    int ink = 0, firstRow = height, lastRow = -1, brightestGround = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const zorvex::u8* p = at(x, y);
            const int lightness = std::min({p[0], p[1], p[2]});
            if (lightness >= 235) {
                ++ink;
                firstRow = std::min(firstRow, y);
                lastRow = std::max(lastRow, y);
            } else if (lightness < 200) {
                brightestGround = std::max(brightestGround, lightness);
            }
        }
    EXPECT_GT(ink, 30) << "the question's letters";
    EXPECT_LT(lastRow - firstRow, 2 * 30 * height / 640) << "one line of text";
    // Away from the letters the ground is the darkened white.
    const zorvex::u8* corner = at(left + 2, top + 2);
    EXPECT_LT(std::max({corner[0], corner[1], corner[2]}), 190);
    EXPECT_TRUE(test.MatchesPicture(rgb, reference));
}

// Runs the menus until the in-game page is current and at rest.
void OpenInGamePage(MenuManager& menus, int page) {
    menus.GotoScreen(page);
    for (int t = 0; t < 2000 && !(menus.GetCurrentPageId() == page && !menus.IsBusy()); t += 16) menus.Update(16, true);
}

// The driving school's pages over a drag race, each as the text file gives
// it: every page's text lies inside its box and the box inside the screen, and the
// next and skip buttons' faces are drawn whole inside the screen.
template <class Fixture>
void CheckDrivingSchoolPages(Fixture& test, const char* reference) {
    constexpr int width = Fixture::kWidth, height = Fixture::kHeight;
    MenuManager* menus = StartInGameMenus(test.kit);
    InGameMenuScreens* screens = menus->GetInGameScreens();
    ASSERT_NE(screens, nullptr);
    ASSERT_TRUE(screens->m_tutorialText && screens->m_tutorialNext && screens->m_tutorialSkip);
    OpenInGamePage(*menus, GS_IGTutorial::kPage);
    ASSERT_EQ(menus->GetCurrentPageId(), GS_IGTutorial::kPage);
    const Application& app = *Application::GetInstance();
    const auto& box = screens->m_tutorialText->GetTouchRect();
    const int left = static_cast<int>(box.UpperLeftCorner.X * app.GetScaleX());
    const int right = static_cast<int>(box.LowerRightCorner.X * app.GetScaleX());
    const int top = static_cast<int>(box.UpperLeftCorner.Y * app.GetScaleY());
    const int bottom = static_cast<int>(box.LowerRightCorner.Y * app.GetScaleY());
    ASSERT_TRUE(left >= 0 && right <= width && top >= 0 && bottom <= height && left < right && top < bottom);
    std::vector<zorvex::u8> rgb;
    for (int id = GS_IGTutorial::kOpeningText; id <= GS_IGTutorial::kOpeningText + GS_IGTutorial::kLastPage; ++id) {
        const std::string text = GetTextManager()->GetString(id);
        SCOPED_TRACE(text);
        screens->m_tutorialText->SetString(text.c_str());
        menus->Update(16, true);
        rgb = InGamePicture(*menus, zorvex::video::SColor(255, 255, 255, 255), width, height);
        ASSERT_EQ(rgb.size(), static_cast<std::size_t>(width * height * 3));
        const auto at = [&](int x, int y) { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; };
        // The letters: white over the darkened ground, all in the box's
        // rows (the buttons' captions lie below it).
        int ink = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const zorvex::u8* p = at(x, y);
                if (std::min({p[0], p[1], p[2]}) < 235 || IsFaceBlue(p)) continue;
                // The white ground shows only at the screen's edges past the veil.
                if (x < 2 || x >= width - 2 || y < 2 || y >= height - 2) continue;
                if (y >= top && y < bottom) {
                    EXPECT_TRUE(x >= left && x < right) << "a letter out of the box at " << x << ", " << y;
                    ++ink;
                }
            }
        EXPECT_GT(ink, 30) << "the page's letters";
        const std::string wrapped = screens->m_tutorialText->GetWrappedText();
        EXPECT_LE(std::count(wrapped.begin(), wrapped.end(), '\n'), 2) << "three lines at most: " << wrapped;
    }
    // The lane page, as its picture shows: both buttons' faces drawn inside
    // the screen.
    screens->m_tutorialText->SetString(GetTextManager()->GetString(GS_IGTutorial::kOpeningText + 2));
    menus->Update(16, true);
    rgb = InGamePicture(*menus, zorvex::video::SColor(255, 255, 255, 255), width, height);
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(width * height * 3));
    int faces = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (IsFaceBlue(&rgb[(static_cast<std::size_t>(y) * width + x) * 3])) {
                EXPECT_TRUE(x > 2 && x < width - 3 && y > 2 && y < height - 3) << "a face at the edge " << x << ", " << y;
                ++faces;
            }
    EXPECT_GT(faces, 200);
    EXPECT_TRUE(test.MatchesPicture(rgb, reference));
}

} // namespace

TEST_F(MainMenuAt960, PageDrawsIntoItsTargetAndOptionsOpenOnAClick) {
    MenuPage* main = menus->FindPage(5);
    ASSERT_NE(main, nullptr);
    ASSERT_NE(main->GetRenderTarget(), nullptr);
    Frame();
    EXPECT_TRUE(Matches(TargetPicture(main), "main_menu_page.tga"));
    // The screen: the backdrop, the page's quad showing its target, the
    // overlay's sprites, the title and the money panel with the player's
    // cash.
    this->kit.game().GetSaveManager()->GetProfile().cash = 12345;
    EXPECT_TRUE(Matches(ScreenPicture(), "main_menu_screen.tga"));
    char money[64];
    TextManager::FormatMoney(12345, money, sizeof money, 2);
    EXPECT_STREQ(menus->GetMoneyText(), money);
    // Icon 109 (a white and black chequered flag) is painted just right of
    // the caption, which ends at the right edge of its button (frame 281
    // module 1), on the button's face; the face goes on past it.
    const std::vector<zorvex::u8> target = TargetPicture(main);
    const std::vector<testsupport::LayoutModule> placed = testsupport::MenuSampleSheetShape(0).placed;
    const auto button = std::find_if(placed.begin(), placed.end(), [](const auto& m) {
        return m.frame == 281 && m.module == 1;
    });
    ASSERT_NE(button, placed.end());
    const auto right = static_cast<float>(button->x + button->width);
    const auto middle = static_cast<float>(button->y) + static_cast<float>(button->height) / 2.0f;
    // The flag's white and black cells (grey where they blend at half size)
    // against the blue face.
    const auto grey = [](const zorvex::u8* c) { return c[0] > 90 && std::abs(int(c[0]) - int(c[2])) < 40; };
    zorvex::u8 colour[3] = {};
    int flagPixels = 0;
    for (float dx = 6; dx <= 32; dx += 1) {
        ASSERT_TRUE(TargetColourAt(main, target, right + dx, middle - 3, colour));
        flagPixels += grey(colour) ? 1 : 0;
    }
    EXPECT_GT(flagPixels, 8);
    ASSERT_TRUE(TargetColourAt(main, target, right + 44, middle, colour));
    EXPECT_TRUE(colour[2] > 120 && colour[0] < 120) << "the face, blue: " << int(colour[0]) << ", " << int(colour[1])
                                                     << ", " << int(colour[2]);
    ClickOptions();
}

TEST_F(MainMenuAt1280, OptionsOpenOnAClick) { ClickOptions(); }

// The same main menu as the game reaches it: the menu loader's steps behind
// the splash, the title's click, the main-menu state.
using MainMenuLoaded = gametest::GLGameTestOf<960, 640>;

TEST_F(MainMenuLoaded, TheLoaderBringsTheMainMenuWhosePageDrawsAsTheReference) {
    Game& game = kit.game();
    const GS_MenuMain_Load* loader = screentest::RunToTheTitlesClick(kit);
    ASSERT_NE(loader, nullptr);
    ASSERT_TRUE(loader->m_bWaitingForTouch);
    kit.Touch(zorvex::EMIE_LMOUSE_PRESSED_DOWN, 480, 320);
    kit.Touch(zorvex::EMIE_LMOUSE_LEFT_UP, 480, 320);
    MenuManager* menus = nullptr;
    for (int i = 0; i < 60; ++i) {
        kit.RunFrames(1, 33);
        menus = game.GetMenuManager();
        if (game.GetCurrentState() && game.GetCurrentState()->IsNamed("GS_MenuMain") && menus &&
            menus->GetCurrentPageId() == 5 && menus->GetCurrentPage()->IsAtFront() && !menus->IsBusy())
            break;
    }
    ASSERT_TRUE(game.GetCurrentState()->IsNamed("GS_MenuMain"));
    ASSERT_NE(menus, nullptr);
    ASSERT_EQ(menus->GetCurrentPageId(), 5);
    EXPECT_EQ(menus->GetAnchors().size(), 8u) << "the garage scene's eight slot dummies";
    MenuPage* main = menus->GetCurrentPage();
    ASSERT_NE(main->GetRenderTarget(), nullptr);
    const std::vector<zorvex::u8> rgb = PageTargetPicture(*main, 960, 640);
    ASSERT_EQ(rgb.size(), 960u * 640u * 3u);
    EXPECT_TRUE(testsupport::MatchesReferencePicture(rgb.data(), 960, 640,
                                                     std::string(DRIVON_GL_TEST_DATA_DIR) + "/main_menu_loaded_page.tga",
                                                     std::string(DRIVON_GL_TEST_OUTPUT_DIR) + "/main_menu_loaded_page.tga"));
}

// The first chapter's story page a few seconds in, its first two captions
// up: each caption sits in one box of the skin's caption tiles, the panel's
// fill with its light border round the text.
TEST_F(MainMenuAt960, TheStoryCaptionsStandInTidyBoxes) {
    screens->SetupStoryboard(0);
    menus->ChangeScreen(8);
    for (int t = 0; t < 3000 && !(menus->GetCurrentPageId() == 8 && menus->GetCurrentPage()->IsAtFront() &&
                                  !menus->IsBusy());
         t += 16)
        menus->Update(16, true);
    ASSERT_EQ(menus->GetCurrentPageId(), 8);
    for (int t = 0; t < 6000; t += 16) menus->Update(16, true);
    int shown = 0;
    for (const MenuStoryboard::StoryBubble& bubble : screens->m_storyboard->GetBubbles())
        if (bubble.textId >= 0 && bubble.fade > 0.0f) ++shown;
    ASSERT_EQ(shown, 2) << "the first two captions";
    Frame();
    EXPECT_TRUE(Matches(ScreenPicture(), "story_captions.tga"));
}

TEST_F(MainMenuAt960, PauseMenuOverTheInGameBackdrop) {
    menus = StartInGameMenus(kit);
    ASSERT_EQ(menus->GetCurrentPageId(), 1);
    EXPECT_TRUE(Matches(MenuPicture(), "pause_menu.tga"));
}

TEST_F(MainMenuAt960, WholeFrontEndShowsNoErrorTextAndUnloads) {
    ASSERT_EQ(menus->GetPages().size(), 46u);
    for (int id = FrontEndMenuScreens::kFirstScreen; id <= FrontEndMenuScreens::kLastScreen; ++id) {
        SCOPED_TRACE(id);
        ASSERT_NE(menus->FindPage(id), nullptr);
        for (const std::string& text : screentest::ScreenTexts(*menus, id))
            EXPECT_FALSE(screentest::IsErrorText(text)) << text;
    }
    Frame();
    // A language change unloads everything and builds it again.
    menus->UnloadAll();
    EXPECT_TRUE(menus->GetPages().empty());
    EXPECT_EQ(menus->GetScreenContainer(), nullptr);
    menus->SetInGame(false);
    while (!menus->LoadStep(false)) {
    }
    EXPECT_EQ(menus->GetPages().size(), 46u);
    ASSERT_NE(menus->GetScreenContainer(), nullptr);
    EXPECT_NE(menus->GetScreenContainer()->m_garageCategories, nullptr);
}

// The multiplayer and online pages' rows of small buttons (the server list,
// the game room as a joined player and as the host, the online race search
// and lobby), each button shown: every one is drawn apart from the others,
// its face where its touch rectangle is, and a click in the middle of what
// it draws presses that button and no other.
TEST_F(MainMenuAt960, SmallButtonsAreDrawnApartAndEachTakesItsOwnClicks) {
    // These pages are drawn flat over the screen: a layout point is where
    // the application's scale puts it.
    const auto FlatPoint = [](int lx, int ly, int& x, int& y) {
        const Application& app = *Application::GetInstance();
        x = static_cast<int>(static_cast<float>(lx) * app.GetScaleX());
        y = static_cast<int>(static_cast<float>(ly) * app.GetScaleY());
        return x >= 0 && x < 960 && y >= 0 && y < 640;
    };
    FrontEndMenuScreens& s = *screens;
    struct Case {
        const char* what;
        int page;
        std::vector<MenuButton*> buttons;
        int startText;  // the room's start caption; 0 keeps it
        const char* reference;  // the page's picture; null: none
    };
    const Case cases[] = {
        {"server list", 42, {s.m_localJoinRefresh, s.m_localJoinJoin}, 0, nullptr},
        {"room as a joined player", 43, {s.m_gameRoomGarage, s.m_gameRoomControls, s.m_gameRoomStart}, 0x50031,
         "game_room_joined.tga"},
        {"room as the host", 43, {s.m_gameRoomGarage, s.m_gameRoomControls, s.m_gameRoomStart}, 0x50032,
         "game_room_host.tga"},
        {"race search", 30, {s.m_raceSearchRefresh, s.m_raceSearchJoin, s.m_raceSearchConditions}, 0, nullptr},
        {"online lobby", 32, {s.m_lobbyGarage, s.m_lobbyControls, s.m_lobbyStart, s.m_lobbyKick, s.m_lobbyFriends}, 0,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (menus->GetCurrentPageId() != c.page) menus->ChangeScreen(c.page);
        for (int t = 0; t < 2000 && !(menus->GetCurrentPageId() == c.page && menus->GetCurrentPage()->IsAtFront() &&
                                      !menus->IsBusy());
             t += 16)
            menus->Update(16, true);
        ASSERT_EQ(menus->GetCurrentPageId(), c.page);
        for (MenuButton* button : c.buttons) {
            ASSERT_NE(button, nullptr);
            button->SetVisible(true);
            button->SetEnabled(true);
        }
        if (c.startText) s.m_gameRoomStart->SetTextId(c.startText);
        menus->Update(16, true);
        Frame();
        const std::vector<zorvex::u8> picture = ScreenPicture();
        ASSERT_EQ(picture.size(), std::size_t{960} * 640 * 3);
        if (c.reference) EXPECT_TRUE(Matches(picture, c.reference));
        for (MenuButton* button : c.buttons) {
            const char* caption = button->GetDisplayText();
            SCOPED_TRACE(caption ? caption : "(no caption)");
            const auto& text = button->GetTextRect();
            const auto& touch = button->GetTouchRect();
            ASSERT_GT(text.getWidth(), 0);
            // The face is drawn centred on the caption: its middle is the
            // caption's, and it shows just left of the caption.
            const int mx = (text.UpperLeftCorner.X + text.LowerRightCorner.X) / 2;
            const int my = (text.UpperLeftCorner.Y + text.LowerRightCorner.Y) / 2;
            int x = 0, y = 0;
            if (FlatPoint(text.UpperLeftCorner.X - 6, my, x, y)) {
                const zorvex::u8* face =
                    &picture[(static_cast<std::size_t>(y) * 960 + static_cast<std::size_t>(x)) * 3];
                EXPECT_TRUE(face[2] > 120 && face[0] < 120)
                    << "the face, blue: " << int(face[0]) << ", " << int(face[1]) << ", " << int(face[2]);
            } else {
                ADD_FAILURE() << "the face begins off the screen";
            }
            EXPECT_TRUE(menuwidgets::Contains(touch, static_cast<std::int16_t>(mx), static_cast<std::int16_t>(my)));
            for (MenuButton* other : c.buttons)
                if (other != button) {
                    const auto& o = other->GetTouchRect();
                    const bool apart = o.LowerRightCorner.X < touch.UpperLeftCorner.X ||
                                       touch.LowerRightCorner.X < o.UpperLeftCorner.X ||
                                       o.LowerRightCorner.Y < touch.UpperLeftCorner.Y ||
                                       touch.LowerRightCorner.Y < o.UpperLeftCorner.Y;
                    EXPECT_TRUE(apart) << "touched together with " << other->GetDisplayText();
                }
            // A click in the middle of what it draws.
            Frame();
            if (!FlatPoint(mx, my, x, y)) {
                ADD_FAILURE() << "drawn off the screen";
                continue;
            }
            menus->OnTouch(0, x, y, 0);
            menus->OnTouch(2, x, y, 0);
            std::vector<MenuButton*> activated;
            for (int i = 0; i < 20 && activated.empty(); ++i) {
                menus->Update(16, true);
                for (MenuButton* any : c.buttons)
                    if (any->WasActivated()) activated.push_back(any);
            }
            EXPECT_EQ(activated, std::vector<MenuButton*>{button});
            for (int i = 0; i < 4; ++i) menus->Update(16, true);
        }
    }
}

namespace {

// The page at the front at rest, the screen drawn and read back.
template <int Width, int Height>
std::vector<zorvex::u8> PageOnScreen(MainMenuOnScreen<Width, Height>& test, MenuManager& menus, int id) {
    menus.ChangeScreen(id);
    for (int t = 0; t < 2000 && !(menus.GetCurrentPageId() == id && menus.GetCurrentPage()->IsAtFront() &&
                                  !menus.IsBusy());
         t += 16)
        menus.Update(16, true);
    if (menus.GetCurrentPageId() != id) return {};
    menus.Update(16, true);
    return test.Screen();
}

// The colour where a layout point of an item shows in a screen picture.
bool ColourAt(const MenuManager& menus, const MenuItem& item, const std::vector<zorvex::u8>& rgb, int width,
              int height, float lx, float ly, zorvex::u8 out[3]) {
    int x = 0, y = 0;
    if (!gametest::MenuPointOnScreen(menus, item, lx, ly, x, y) || x < 0 || x >= width || y < 0 || y >= height)
        return false;
    std::copy_n(rgb.begin() + static_cast<std::ptrdiff_t>((static_cast<std::size_t>(y) * width + x) * 3), 3, out);
    return true;
}

} // namespace

// The online login page at 640 x 480: each of its three links (log in,
// "Forgot your password?", "Create an account") shows its caption inside its
// button, the face's blue just past both ends of the caption.
TEST_F(MainMenuAt640, TheLoginLinksCaptionsStandInsideTheirButtons) {
    const std::vector<zorvex::u8> rgb = PageOnScreen(*this, *menus, 26);
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(kWidth * kHeight * 3)) << "no login page";
    for (MenuSprite* link : {screens->m_onlineLoginSubmit, screens->m_onlineLoginLinkA, screens->m_onlineLoginLinkB}) {
        ASSERT_NE(link, nullptr);
        const char* caption = link->GetCaption();
        ASSERT_TRUE(caption && *caption);
        SCOPED_TRACE(caption);
        SpriteFont* font = menuwidgets::MenuFont(2);
        ASSERT_NE(font, nullptr);
        int width = 0, height = 0;
        font->MeasureString(caption, width, height, nullptr);
        ASSERT_GT(width, 0);
        const float x = static_cast<float>(link->GetTextX()), y = static_cast<float>(link->GetTextY());
        for (const float end : {x - static_cast<float>(width) / 2.0f - 6.0f, x + static_cast<float>(width) / 2.0f + 6.0f}) {
            zorvex::u8 colour[3] = {};
            ASSERT_TRUE(ColourAt(*menus, *link, rgb, kWidth, kHeight, end, y, colour)) << "off the screen";
            EXPECT_TRUE(IsFaceBlue(colour)) << "at " << end << " beside the caption (" << width << " wide, from "
                                            << x << "): " << int(colour[0]) << ", " << int(colour[1]) << ", "
                                            << int(colour[2]);
        }
    }
}

// The free race's track page at 640 x 480 with an open track chosen: the
// locked-track hint is empty, and nothing stands drawn where it would show
// (its first lines' band, a little wider): no empty box.
TEST_F(MainMenuAt640, AnOpenTrackLeavesTheHintsPlaceBare) {
    const std::vector<zorvex::u8> rgb = PageOnScreen(*this, *menus, 44);
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(kWidth * kHeight * 3)) << "no track page";
    ASSERT_NE(screens->m_trackSelectList->GetSelectedIndex(), -1) << "no track chosen";
    ASSERT_FALSE(screens->m_trackSelectList->IsSelectedEntryAlternate()) << "the chosen track is locked";
    const MenuScrollText& hint = *screens->m_trackSelectDescription;
    ASSERT_TRUE(hint.GetWrappedText().empty()) << "a hint for an open track";
    const auto& box = hint.GetTouchRect();
    ASSERT_GT(box.getWidth(), 0);
    int painted = 0, all = 0;
    for (int ly = box.UpperLeftCorner.Y - 8; ly < box.UpperLeftCorner.Y + 90; ly += 4)
        for (int lx = box.UpperLeftCorner.X - 16; lx < box.LowerRightCorner.X + 16; lx += 8, ++all) {
            zorvex::u8 colour[3] = {};
            ASSERT_TRUE(ColourAt(*menus, hint, rgb, kWidth, kHeight, static_cast<float>(lx), static_cast<float>(ly),
                                 colour));
            painted += std::max({colour[0], colour[1], colour[2]}) > 24 ? 1 : 0;
        }
    ASSERT_GT(all, 0);
    EXPECT_EQ(painted, 0) << painted << " of " << all << " points painted";
}

// The free race's two pages at 640 x 480: each page's title stands in the
// top bar, none of its white strokes below the bar's bright lower edge (it
// ran across that line, half in the bar and half out).
TEST_F(MainMenuAt640, TheFreeRacePagesTitlesStandInTheTopBar) {
    const struct {
        int page;
        MenuText* FrontEndMenuScreens::*title;
    } pages[] = {{44, &FrontEndMenuScreens::m_trackSelectTitle}, {45, &FrontEndMenuScreens::m_raceTypeTitle}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.page);
        const std::vector<zorvex::u8> rgb = PageOnScreen(*this, *menus, p.page);
        ASSERT_EQ(rgb.size(), static_cast<std::size_t>(kWidth * kHeight * 3)) << "no page";
        const auto at = [&](int x, int y) { return &rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3]; };
        // The bar's lower edge: the first light blue row down the left side.
        int edge = -1;
        for (int y = 0; y < kHeight / 4 && edge < 0; ++y) {
            const zorvex::u8* c = at(4, y);
            if (c[2] > 200 && c[1] > 150 && c[0] > 100) edge = y;
        }
        ASSERT_GE(edge, 0) << "no top bar";
        const MenuText& title = *(screens->*p.title);
        ASSERT_TRUE(title.GetDisplayText() && *title.GetDisplayText());
        int x0 = 0, x1 = 0, y = 0;
        ASSERT_TRUE(gametest::MenuPointOnScreen(*menus, title, static_cast<float>(title.GetBoxX()), 0.0f, x0, y));
        ASSERT_TRUE(gametest::MenuPointOnScreen(*menus, title,
                                                static_cast<float>(title.GetBoxX() + title.GetBoxWidth()), 0.0f, x1,
                                                y));
        int above = 0, below = 0;
        for (int py = 0; py < edge + 24; ++py)
            for (int px = std::max(x0, 0); px < std::min(x1, kWidth); ++px) {
                const zorvex::u8* c = at(px, py);
                if (std::min({c[0], c[1], c[2]}) > 200) ++(py < edge ? above : below);
            }
        EXPECT_GT(above, 20) << "no title in the bar";
        EXPECT_EQ(below, 0) << below << " white points below the bar's edge at row " << edge;
    }
}

// The career's chapter page at the player's 1280 x 1024: nothing the page
// draws covers the chapter's description (its right column's picture is
// made before it): its first lines show the text's own white strokes.
TEST_F(MainMenuAt1280x1024, TheChapterDescriptionReadsInWhite) {
    MenuScrollText& description = *screens->m_careerDescription;
    description.SetString("Win your first races in the yard and make a name for yourself.");
    const std::vector<zorvex::u8> rgb = PageOnScreen(*this, *menus, 6);
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(kWidth * kHeight * 3)) << "no chapter page";
    const auto& box = description.GetTouchRect();
    ASSERT_GT(box.getWidth(), 0);
    int white = 0, all = 0;
    for (int ly = box.UpperLeftCorner.Y; ly < box.UpperLeftCorner.Y + 50; ++ly)
        for (int lx = box.UpperLeftCorner.X; lx < box.LowerRightCorner.X; ++lx, ++all) {
            zorvex::u8 colour[3] = {};
            ASSERT_TRUE(ColourAt(*menus, description, rgb, kWidth, kHeight, static_cast<float>(lx),
                                 static_cast<float>(ly), colour));
            white += std::min({colour[0], colour[1], colour[2]}) > 200 ? 1 : 0;
        }
    ASSERT_GT(all, 0);
    EXPECT_GT(white * 100, all) << white << " of " << all << " points white";
}

TEST_F(MainMenuAt640, QuestionOverABrightSkyReadsInsideTheScreen) {
    CheckQuestionOverWhite(*this, "question_640x480.tga");
}

TEST_F(MainMenuAt1280x1024, QuestionOverABrightSkyReadsInsideTheScreen) {
    CheckQuestionOverWhite(*this, "question_1280x1024.tga");
}

// The keyboard page opened from the pause menu lays its twelve rows out in
// two columns, each row's name and key apart from the others, as its
// picture shows.
TEST_F(MainMenuAt640, InGameKeyboardPageDrawsItsRowsApart) {
    menus = StartInGameMenus(kit);
    ASSERT_NE(menus->GetInGameScreens(), nullptr);
    OpenInGamePage(*menus, 4);
    ASSERT_EQ(menus->GetCurrentPageId(), 4);
    const std::vector<zorvex::u8> rgb = InGamePicture(*menus, zorvex::video::SColor(255, 60, 120, 60), kWidth, kHeight);
    EXPECT_TRUE(MatchesPicture(rgb, "keyboard_page_in_game.tga"));
}

// The pause menu in an 800 x 600 window, where the in-game pages are
// painted at 600 / 768 of their size: over a plain white ground its
// backdrop darkens every row alike, down both edges clear of the buttons;
// no row is darkened twice where two of the backdrop's pieces meet.
TEST_F(MainMenuAt800x600, PauseBackdropDarkensEveryRowAlike) {
    menus = StartInGameMenus(kit);
    ASSERT_EQ(menus->GetCurrentPageId(), 1);
    const std::vector<zorvex::u8> rgb =
        InGamePicture(*menus, zorvex::video::SColor(255, 255, 255, 255), kWidth, kHeight);
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(3 * kWidth * kHeight));
    for (const int x : {6, kWidth - 6}) {
        SCOPED_TRACE(x);
        const auto at = [&](int y) { return &rgb[3 * (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x))]; };
        const zorvex::u8* middle = at(kHeight / 2);
        ASSERT_LT(middle[0], 200) << "the backdrop darkens the ground";
        std::vector<int> unlike;
        for (int y = 0; y < kHeight; ++y) {
            const zorvex::u8* p = at(y);
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(p[c]) - int(middle[c])) > 8) {
                    unlike.push_back(y);
                    break;
                }
        }
        EXPECT_TRUE(unlike.empty()) << unlike.size() << " rows unlike the middle one, the first at y = "
                                    << (unlike.empty() ? -1 : unlike.front()) << ": (" << int(at(unlike.empty() ? 0 : unlike.front())[0])
                                    << ") against (" << int(middle[0]) << ")";
    }
}

TEST_F(MainMenuAt640, DrivingSchoolPagesNameTheirControlsInsideTheScreen) {
    CheckDrivingSchoolPages(*this, "driving_school_640x480.tga");
}

TEST_F(MainMenuAt1280x1024, DrivingSchoolPagesNameTheirControlsInsideTheScreen) {
    CheckDrivingSchoolPages(*this, "driving_school_1280x1024.tga");
}

// The gamepad page opened from the pause menu lays its fourteen rows out in
// two columns as the keyboard page does: each row's name, its rebind control
// with the bound input's icon, the hint above the rows and the defaults
// control beside the back button, the controls drawn as buttons.
TEST_F(MainMenuAt640, InGameGamepadPageDrawsItsRowsAndControls) {
    menus = StartInGameMenus(kit);
    InGameMenuScreens* screens = menus->GetInGameScreens();
    ASSERT_NE(screens, nullptr);
    OpenInGamePage(*menus, 5);
    ASSERT_EQ(menus->GetCurrentPageId(), 5);
    const std::vector<zorvex::u8> rgb = InGamePicture(*menus, zorvex::video::SColor(255, 60, 120, 60), kWidth, kHeight);
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(kWidth * kHeight * 3));
    const Application& app = *Application::GetInstance();
    std::vector<MenuSprite*> controls(std::begin(screens->m_padRebind), std::end(screens->m_padRebind));
    controls.push_back(screens->m_padDefaults);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        SCOPED_TRACE("control " + std::to_string(i));
        ASSERT_TRUE(controls[i] && controls[i]->GetVisual());
        const auto& rect = controls[i]->GetVisual()->GetTouchRect();
        EXPECT_TRUE(rect.UpperLeftCorner.X >= 0 && rect.UpperLeftCorner.Y >= 0 && rect.LowerRightCorner.X <= 960 &&
                    rect.LowerRightCorner.Y <= 640);
        // A face drawn on the control's left end, clear of the icon.
        const int x = static_cast<int>((rect.UpperLeftCorner.X + 12) * app.GetScaleX());
        const int y = static_cast<int>((rect.UpperLeftCorner.Y + rect.LowerRightCorner.Y) / 2 * app.GetScaleY());
        ASSERT_TRUE(x >= 0 && x < kWidth && y >= 0 && y < kHeight);
        EXPECT_TRUE(IsFaceBlue(&rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3])) << x << ", " << y;
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const auto& o = controls[j]->GetVisual()->GetTouchRect();
            EXPECT_FALSE(rect.UpperLeftCorner.X < o.LowerRightCorner.X && o.UpperLeftCorner.X < rect.LowerRightCorner.X &&
                         rect.UpperLeftCorner.Y < o.LowerRightCorner.Y && o.UpperLeftCorner.Y < rect.LowerRightCorner.Y)
                << "over control " << j;
        }
    }
    EXPECT_TRUE(MatchesPicture(rgb, "gamepad_page_in_game.tga"));
}

namespace {

// Whether a picture's point shows a mark's stroke: white (brighter than a
// face's light border) or yellow.
bool IsStroke(const zorvex::u8* p) {
    return std::min({p[0], p[1], p[2]}) > 225 || (p[0] > 200 && p[1] > 150 && p[2] < 140);
}

// How many points of a layout box of an item (every layout unit) show a
// mark's stroke.
int StrokePoints(const MenuManager& menus, const MenuItem& item, const std::vector<zorvex::u8>& rgb, int width,
                 int height, int x, int y, int boxWidth, int boxHeight) {
    int strokes = 0;
    for (int ly = y; ly < y + boxHeight; ++ly)
        for (int lx = x; lx < x + boxWidth; ++lx) {
            zorvex::u8 colour[3] = {};
            if (ColourAt(menus, item, rgb, width, height, static_cast<float>(lx), static_cast<float>(ly), colour) &&
                IsStroke(colour))
                ++strokes;
        }
    return strokes;
}

// A control drawn as a button with a mark in its middle: its face at its
// left end, the mark's strokes inside its middle (a 40 x 30 box; a plain
// face has none).
void ExpectMarkedButton(const MenuManager& menus, const MenuSprite& control, const std::vector<zorvex::u8>& rgb,
                        int width, int height) {
    ASSERT_NE(control.GetVisual(), nullptr);
    const auto& rect = control.GetVisual()->GetTouchRect();
    zorvex::u8 face[3] = {};
    ASSERT_TRUE(ColourAt(menus, control, rgb, width, height, static_cast<float>(rect.UpperLeftCorner.X + 12),
                         static_cast<float>(rect.UpperLeftCorner.Y + rect.LowerRightCorner.Y) / 2.0f, face));
    EXPECT_TRUE(IsFaceBlue(face)) << int(face[0]) << ", " << int(face[1]) << ", " << int(face[2]);
    const int middleX = (rect.UpperLeftCorner.X + rect.LowerRightCorner.X) / 2;
    const int middleY = (rect.UpperLeftCorner.Y + rect.LowerRightCorner.Y) / 2;
    EXPECT_GT(StrokePoints(menus, control, rgb, width, height, middleX - 20, middleY - 15, 40, 30), 40)
        << "a blank face";
}

// An input's icon shows a picture in its 40 x 40 box.
void ExpectIcon(const MenuManager& menus, const MenuPicture& icon, const std::vector<zorvex::u8>& rgb, int width,
                int height) {
    EXPECT_GT(StrokePoints(menus, icon, rgb, width, height, icon.GetX(), icon.GetY(), 40, 40), 40)
        << "no picture for frame " << icon.GetFrame();
}

} // namespace

// The front end's gamepad page at 640 x 480 as a player opens it: each
// row's rebind control is a button and the bound input's icon shows a
// picture beside it.
TEST_F(MainMenuAt640, TheGamepadPageShowsEachRowsControlAndInput) {
    const std::vector<zorvex::u8> rgb = PageOnScreen(*this, *menus, 16);
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(kWidth * kHeight * 3)) << "no gamepad page";
    for (int r = 0; r < FrontEndMenuScreens::kPadRows; ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        const MenuSprite& control = *screens->m_padBindingButtons[r];
        ASSERT_NE(control.GetVisual(), nullptr);
        const auto& rect = control.GetVisual()->GetTouchRect();
        zorvex::u8 face[3] = {};
        ASSERT_TRUE(ColourAt(*menus, control, rgb, kWidth, kHeight, static_cast<float>(rect.UpperLeftCorner.X + 12),
                             static_cast<float>(rect.UpperLeftCorner.Y + rect.LowerRightCorner.Y) / 2.0f, face));
        EXPECT_TRUE(IsFaceBlue(face)) << "no rebind button: " << int(face[0]) << ", " << int(face[1]) << ", "
                                      << int(face[2]);
        ExpectIcon(*menus, *screens->m_padBindingIcons[r], rgb, kWidth, kHeight);
    }
}

// The display page's apply control and the binding pages' defaults
// controls, which show no caption, wear a face with a mark.
TEST_F(MainMenuAt640, TheApplyAndDefaultsControlsShowTheirFaces) {
    const std::pair<int, MenuSprite* FrontEndMenuScreens::*> controls[] = {
        {13, &FrontEndMenuScreens::m_displayApply},
        {15, &FrontEndMenuScreens::m_keysDefaults},
        {16, &FrontEndMenuScreens::m_padDefaults}};
    for (const auto& [page, control] : controls) {
        SCOPED_TRACE("page " + std::to_string(page));
        const std::vector<zorvex::u8> rgb = PageOnScreen(*this, *menus, page);
        ASSERT_EQ(rgb.size(), static_cast<std::size_t>(kWidth * kHeight * 3)) << "no page";
        ASSERT_NE(screens->*control, nullptr);
        ExpectMarkedButton(*menus, *(screens->*control), rgb, kWidth, kHeight);
    }
}

// The binding pages opened from the pause menu: the gamepad page's icons
// show the bound inputs' pictures, and both pages' defaults control wears
// its face.
TEST_F(MainMenuAt640, InGameBindingPagesShowTheInputsAndTheDefaultsFace) {
    menus = StartInGameMenus(kit);
    InGameMenuScreens* screens = menus->GetInGameScreens();
    ASSERT_NE(screens, nullptr);
    for (const int page : {4, 5}) {
        SCOPED_TRACE("page " + std::to_string(page));
        OpenInGamePage(*menus, page);
        ASSERT_EQ(menus->GetCurrentPageId(), page);
        const std::vector<zorvex::u8> rgb =
            InGamePicture(*menus, zorvex::video::SColor(255, 60, 120, 60), kWidth, kHeight);
        ASSERT_EQ(rgb.size(), static_cast<std::size_t>(kWidth * kHeight * 3));
        MenuSprite* defaults = page == 4 ? screens->m_keysDefaults : screens->m_padDefaults;
        ASSERT_NE(defaults, nullptr);
        ExpectMarkedButton(*menus, *defaults, rgb, kWidth, kHeight);
        if (page != 5) continue;
        for (std::size_t r = 0; r < screens->m_padBinding.size(); ++r) {
            SCOPED_TRACE("row " + std::to_string(r));
            ASSERT_NE(screens->m_padBinding[r], nullptr);
            ExpectIcon(*menus, *screens->m_padBinding[r], rgb, kWidth, kHeight);
        }
    }
}

namespace {

// The garage's three ratings as the garage shows a car, its fitted level
// reaching 40 % of each bar and the level looked at 60 % (the fractions the
// garage clips the two fills to): along the middle of each bar the car's
// fill runs yellow from the bar's start without a gap, the level looked at
// shows green past it, and the bar's dark track runs on to its end.
template <int Width, int Height>
void CheckRatingBars(MainMenuOnScreen<Width, Height>& test, MenuManager& menus, FrontEndMenuScreens& s) {
    constexpr float kFitted = 0.4f, kLookedAt = 0.6f;
    for (int r = 0; r < FrontEndMenuScreens::kGarageRatings; ++r) {
        ASSERT_TRUE(s.m_garageRatingBars[r][1] && s.m_garageRatingBars[r][2]);
        s.m_garageRatingBars[r][1]->SetClipFraction(0.0f, 0.0f, kFitted, 1.0f);
        s.m_garageRatingBars[r][2]->SetClipFraction(0.0f, 0.0f, kLookedAt, 1.0f);
    }
    const std::vector<zorvex::u8> rgb = PageOnScreen(test, menus, 10);
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(Width * Height * 3)) << "no garage page";
    for (int r = 0; r < FrontEndMenuScreens::kGarageRatings; ++r) {
        SCOPED_TRACE("rating " + std::to_string(r));
        const MenuPicture& track = *s.m_garageRatingBars[r][0];
        ASSERT_NE(track.GetSprite(), nullptr);
        const int w = track.GetSprite()->GetFrameWidth(track.GetFrame());
        const int h = track.GetSprite()->GetFrameHeight(track.GetFrame());
        ASSERT_TRUE(w > 0 && h > 0);
        const float y = static_cast<float>(track.GetY()) + static_cast<float>(h) / 2.0f;
        for (float f = 0.04f; f < 0.97f; f += 0.02f) {
            if (std::abs(f - kFitted) < 0.04f || std::abs(f - kLookedAt) < 0.04f) continue;
            zorvex::u8 c[3] = {};
            ASSERT_TRUE(ColourAt(menus, track, rgb, Width, Height, static_cast<float>(track.GetX()) + f * static_cast<float>(w),
                                 y, c));
            const std::string at = "at " + std::to_string(f) + " of the bar: " + std::to_string(c[0]) + ", " +
                                   std::to_string(c[1]) + ", " + std::to_string(c[2]);
            if (f < kFitted)
                EXPECT_TRUE(c[0] > 180 && c[1] > 150 && c[2] < 120) << "the car's yellow " << at;
            else if (f < kLookedAt)
                EXPECT_TRUE(c[1] > c[0] + 15 && c[1] > c[2] && c[0] < 120) << "the looked-at level's green " << at;
            else
                EXPECT_LT(std::max({c[0], c[1], c[2]}), 80) << "the dark track " << at;
        }
    }
}

// The multiplayer and online tables' column headers stand over their
// tables: in the band where the headers are drawn, white strokes show
// above the table and none right of it.
template <int Width, int Height>
void CheckTableHeaders(MainMenuOnScreen<Width, Height>& test, MenuManager& menus, FrontEndMenuScreens& s) {
    const std::pair<int, MenuSelector*> tables[] = {
        {43, s.m_gameRoomPlayers}, {32, s.m_lobbyPlayers}, {42, s.m_localJoinTable}, {33, s.m_friendsTable}};
    for (const auto& [page, table] : tables) {
        SCOPED_TRACE("page " + std::to_string(page));
        ASSERT_NE(table, nullptr);
        const std::vector<zorvex::u8> rgb = PageOnScreen(test, menus, page);
        ASSERT_EQ(rgb.size(), static_cast<std::size_t>(Width * Height * 3)) << "no page";
        const auto& r = table->GetVisual()->GetRect();
        ASSERT_GT(r.getWidth(), 0);
        int over = 0, beside = 0;
        for (int ly = r.UpperLeftCorner.Y - 36; ly < r.UpperLeftCorner.Y - 2; ly += 2)
            for (int lx = r.UpperLeftCorner.X; lx < 960; lx += 2) {
                zorvex::u8 c[3] = {};
                if (!ColourAt(menus, *table, rgb, Width, Height, static_cast<float>(lx), static_cast<float>(ly), c) ||
                    std::min({c[0], c[1], c[2]}) <= 200)
                    continue;
                (lx < r.LowerRightCorner.X ? over : beside) += 1;
            }
        EXPECT_GT(over, 0) << "no header over the table";
        EXPECT_EQ(beside, 0) << "header strokes right of the table, which ends at " << r.LowerRightCorner.X;
    }
}

} // namespace

TEST_F(MainMenuAt640, TheGaragesRatingBarsShowTheCarsFillOnTheirTrack) { CheckRatingBars(*this, *menus, *screens); }

TEST_F(MainMenuAt1280x1024, TheGaragesRatingBarsShowTheCarsFillOnTheirTrack) {
    CheckRatingBars(*this, *menus, *screens);
}

TEST_F(MainMenuAt640, TheTablesHeadersStandOverTheirTables) { CheckTableHeaders(*this, *menus, *screens); }

TEST_F(MainMenuAt1280x1024, TheTablesHeadersStandOverTheirTables) { CheckTableHeaders(*this, *menus, *screens); }
