// The menu sprite sets and fonts, the manager's drawings and utilities (fade,
// texture rectangles, backdrops, panel texts, placeholders, Base64) and the
// loading steps with the unloading.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string_view>

#include "menus/MenuVisual.h"
#include "MenuTestSupport.h"
#include "application/GraphicsQuality.h"
#include "menus/MenuVisual.h"
#include "profile/ProgressionUnlocks.h"
#include "profile/SaveManager.h"
#include "render/MrtPostEffect.h"
#include "ui/Sprite.h"
#include "ui/TextManager.h"

using Call = testsupport::CRecordingVideoDriver::ECall;
using menutest::StubWidget;
using testsupport::SpriteSheetWriter;

namespace {

// Frame f shows module f, 8 x 8 at x = 8 f, so a drawn rectangle's source
// tells the frame.
SpriteSheetWriter FramesSheet(int frames) {
    SpriteSheetWriter sheet;
    // Frames lie side by side at 8 pixels each, so the 64-pixel-wide pictures used for the menu
    // rows hold at most eight; frame 8 would start at x = 64, past the edge.
    for (int f = 0; f < frames; ++f) {
        sheet.addModule({static_cast<std::int16_t>(8 * f), 0, 8, 8});
        sheet.addFrame({{static_cast<std::uint16_t>(f), 0, 0, 0}});
    }
    return sheet;
}

// The fixture writes numbered sheets under the names the manager asks for, lets the manager draw,
// and reads the frame numbers back from the recording driver. That reading works only for sheets
// made by FramesSheet, whose source x gives the frame.
class MenuDrawingTest : public menutest::MenuTest {
protected:
    void TearDown() override {
        // The language is put back here and not at the end of a test, because a failed ASSERT
        // leaves the test body early but TearDown still runs. It comes before the base class takes
        // the game down.
        if (GetTextManager()) GetTextManager()->SetLanguage(1);
        menutest::MenuTest::TearDown();
    }
    // Writes the sheet files of a sprite-set row under the names the
    // manager loads it by.
    void WriteRow(int row, int frames = 4) {
        // The names depend on the language and on g_liteMode at the time of the call, so set both
        // first. The row must have a name: with an empty one the substr below would throw.
        std::string sprite;
        std::string texture;
        menus->GetSpriteSetName(sprite, row);
        menus->GetSpriteSetTextureName(texture, row);
        // Strips folder and extension. "Sprites/game_title_en.bsprite" has 29 characters, less 16
        // leaves the 13 of "game_title_en"; the texture name from position 8 + 13 on is then the
        // suffix ".NOMIPMAP.NOPVR.tga".
        const std::string base = sprite.substr(std::strlen("Sprites/"), sprite.size() - std::strlen("Sprites/.bsprite"));
        testsupport::WriteSpriteSheet(kit.resources(), base, FramesSheet(frames), 64, 64,
                                      texture.substr(std::strlen("Sprites/") + base.size()));
    }
    // Takes the row's sheet (the sample data's) out of the resource folder.
    void RemoveRow(int row) {
        std::string sprite;
        menus->GetSpriteSetName(sprite, row);
        // Only the .bsprite file goes, the texture stays. A file that is already missing is no
        // error, remove just returns false.
        std::filesystem::remove(kit.resources() + sprite);
    }
    // The frames drawn since the last call, by their source rectangles.
    std::vector<int> DrawnFrames() {
        std::vector<int> frames;
        // Values[0] is the left edge of the source rectangle: 24 / 8 is frame 3. The order of the
        // calls is kept, so a test can check what is drawn over what.
        for (const auto& call : driver().callsOf(Call::Draw2DRectangle))
            frames.push_back(static_cast<int>(call.Values[0]) / 8);
        // This drops calls of every kind, not just the rectangles, so a test that needs others
        // must read them before.
        driver().clearCalls();
        return frames;
    }
};

} // namespace

TEST_F(MenuDrawingTest, SpriteSetNamesAndFonts) {
    // The expected names below contain "en", so another starting language would make them fail for
    // the wrong reason.
    ASSERT_STREQ(GetTextManager()->GetLanguageFileCode(GetTextManager()->GetLanguage()), "en");
    std::string name;
    menus->GetSpriteSetName(name, 3);
    EXPECT_EQ(name, "Sprites/game_title_en.bsprite");
    menus->GetSpriteSetTextureName(name, 3);
    EXPECT_EQ(name, "Sprites/game_title_en.NOMIPMAP.NOPVR.tga");
    // g_liteMode is a global that other tests see too. Nothing but EXPECTs stands before the line
    // that restores it, so a mismatch cannot skip that line.
    const std::uint8_t lite = g_liteMode;
    for (std::uint8_t mode : {0, 1}) {
        g_liteMode = mode;
        menus->GetSpriteSetTextureName(name, 2);
        EXPECT_EQ(name, mode ? "Sprites/menu_background.NOMIPMAP.NOPVR.tga" : "Sprites/menu_background.NOMIPMAP.tga");
    }
    g_liteMode = lite;
    // The string still holds row 2's texture name here, so the check shows that an unknown row
    // empties it and does not leave the old name standing.
    menus->GetSpriteSetName(name, 9);
    EXPECT_TRUE(name.empty());
    EXPECT_EQ(menus->GetSpriteForSet(-1), nullptr);
    EXPECT_EQ(menus->GetSpriteForSet(9), nullptr);
    EXPECT_TRUE(MenuManager::IsSpriteSetInGame(6));
    EXPECT_FALSE(MenuManager::IsSpriteSetInGame(5));

    EXPECT_EQ(MenuManager::GetFontColor(1), zorvex::video::SColor(255, 255, 200, 100));
    EXPECT_EQ(MenuManager::GetFontColor(6), zorvex::video::SColor(255, 207, 121, 84));
    for (int index : {4, 9, -1}) EXPECT_EQ(MenuManager::GetFontColor(index), zorvex::video::SColor(255, 255, 255, 255));
    EXPECT_EQ(MenuManager::GetFontPalette(5), 0);
    EXPECT_NE(menus->GetFont(0), nullptr) << "the application loads the menu fonts";
    EXPECT_EQ(menus->GetFont(8), nullptr);
    EXPECT_EQ(menus->GetFont(-1), nullptr);
}

TEST_F(MenuDrawingTest, FadeAndTextureRectangles) {
    menus->StartFadeOut(1000);
    // Exact quarters of 255 would be 63.75, 127.5, 191.25 and 255, and the expected values lie
    // within one of them. The fifth update comes after the 1000 have run out: full opacity lasts
    // for one update, then the fade is over and gives 0.
    for (int opacity : {64, 127, 191, 255, 0}) {
        menus->UpdateFade(250);
        EXPECT_EQ(menus->GetFadeOpacity(), opacity);
    }
    menus->StartFadeIn(1000);
    menus->UpdateFade(250);
    EXPECT_EQ(menus->GetFadeOpacity(), 255 - 64);
    menus->StartFadeIn(0);
    menus->UpdateFade(250);
    EXPECT_EQ(menus->GetFadeOpacity(), 0) << "a fade of no length shows nothing";

    LoadSheet("picture", FramesSheet(1));
    Sprite* sprite = kit.game().GetSpriteManager()->FindSprite("Sprites/picture.bsprite");
    ASSERT_NE(sprite, nullptr);
    driver().clearCalls();
    MenuManager::DrawTextureRect(sprite->GetTexture(0), 10, 20, 30, 40, 4);
    // A picture of another size is still drawn from the 64 x 64 square.
    testsupport::WriteSpriteSheet(kit.resources(), "wide", FramesSheet(1), 128, 32, ".tga");
    ASSERT_EQ(kit.game().GetSpriteManager()->LoadSprite("Sprites/wide.bsprite", "Sprites/wide.tga", false), 1);
    Sprite* wide = kit.game().GetSpriteManager()->FindSprite("Sprites/wide.bsprite");
    ASSERT_NE(wide, nullptr);
    // Makes sure the second picture really differs in size; otherwise the equal source rectangles
    // below would prove nothing.
    ASSERT_EQ(wide->GetTexture(0)->getSize().Width, 128u);
    MenuManager::DrawTextureRect(wide->GetTexture(0), 10, 20, 30, 40, 4);
    const auto calls = driver().callsOf(Call::Draw2DRectangle);
    ASSERT_EQ(calls.size(), 2u);
    for (const auto& call : calls) {
        // Taken as position and size, the arguments span (10, 20) to (40, 60). The drawn rectangle
        // starts one pixel inside that corner and ends two pixels inside the other.
        EXPECT_EQ(call.Rect, zorvex::core::rect<zorvex::s32>(11, 21, 38, 58));
        EXPECT_EQ(call.Values[0], 0u);
        EXPECT_EQ(call.Values[1], 0u);
        EXPECT_EQ(call.Values[2], 63u) << "the source is (0, 0, 63, 63) whatever the picture's size";
        EXPECT_EQ(call.Values[3], 63u);
    }
}

TEST_F(MenuDrawingTest, TextUtilities) {
    struct Case {
        const char* text;
        // The expected lengths are three quarters of the text's length, rounded down, less one for
        // each '=' among the last two characters, and not below 0. "QQ=" gives 2 - 1 = 1, "=="
        // gives 1 - 2, held at 0.
        int length;
        // A view with its own size, since some results contain zero bytes. An incomplete last
        // group counts towards the length but is not decoded: "TWF" gives two bytes, both zero.
        std::string_view bytes;
    };
    // Bytes outside the alphabet, an '=' before the last two and lengths
    // that are no multiple of four still decode; a text too short for its
    // padding decodes to nothing.
    const Case cases[] = {{"TWFu", 3, "Man"},
                          {"TWE=", 2, "Ma"},
                          {"TQ==", 1, "M"},
                          {"", 0, ""},
                          {"S0pH+/9z", 6, "KJG\xfb\xffs"},
                          {"TWFuTWE=", 5, "ManMa"},
                          {"TW\x01u", 3, "M\x60\x2e"},
                          {"T=Fu", 3, "L\x01n"},
                          {"TQ=A", 2, std::string_view("M\0", 2)},
                          {"TWF", 2, std::string_view("\0\0", 2)},
                          {"TWFuT", 3, "Man"},
                          {"QQ=", 1, std::string_view("\0", 1)},
                          {"=", 0, ""},
                          {"==", 0, ""},
                          {"A", 0, ""}};
    for (const Case& c : cases) {
        char* out = nullptr;
        // Starts at a value that no case expects, so a length that was never written is noticed.
        int length = 7;
        MenuManager::DecodeBase64(c.text, static_cast<int>(std::strlen(c.text)), &out, &length);
        EXPECT_EQ(length, c.length) << c.text;
        ASSERT_NE(out, nullptr) << c.text;
        // A negative length turned into size_t would be huge and read far past the buffer, hence
        // the lower limit of 0.
        EXPECT_EQ(std::string_view(out, static_cast<std::size_t>(std::max(length, 0))), c.bytes) << c.text;
        // The caller owns the buffer, and even an empty result comes with one to delete.
        delete[] out;
    }
    char* out = nullptr;
    int length = 0;
    MenuManager::DecodeBase64(nullptr, 4, &out, &length);
    EXPECT_EQ(out, nullptr);
    // The -1 tells a null text from an empty one, which gives 0 and a buffer.
    EXPECT_EQ(length, -1);

    std::string text = "%cash now, %cash later";
    MenuManager::ReplaceAll(text, "%cash", "$5");
    EXPECT_EQ(text, "$5 now, $5 later");
    // The replacement contains the search text, so a search that began again at the inserted part
    // would never end.
    MenuManager::ReplaceAll(text, "$5", "$5$5");
    EXPECT_EQ(text, "$5$5 now, $5$5 later") << "the search goes on after what was put in";
}

TEST_F(MenuDrawingTest, BackdropsAndPanelTexts) {
    // Row 2 is this test's own sheet, loaded after the others.
    RemoveRow(0);
    // With its file gone, LoadAll cannot load the sample row 2 under the name that the test's own
    // sheet takes afterwards. Row 0 is not written again and stays unloaded.
    RemoveRow(2);
    LoadAll(false);
    WriteRow(2);
    std::string sprite;
    std::string texture;
    menus->GetSpriteSetName(sprite, 2);
    menus->GetSpriteSetTextureName(texture, 2);
    ASSERT_EQ(kit.game().GetSpriteManager()->LoadSprite(sprite.c_str(), texture.c_str(), false), 1);
    const std::pair<int, std::vector<int>> styles[] = {{0, {}}, {1, {3}}, {2, {3, 2}}, {3, {}}, {4, {}}};
    for (const auto& [style, frames] : styles) {
        // LoadAll has built the front end's own pages by now; ids from 100 up keep clear of
        // theirs, so that ShowPage finds the test's page.
        MenuPage* page = Page(100 + style);
        page->SetBackgroundMode(style);
        menus->ShowPage(page->GetId());
        driver().clearCalls();
        menus->DrawBackground();
        EXPECT_EQ(DrawnFrames(), frames) << "style " << style << " (row 0 is not loaded)";
    }

    ProgressionUnlocks& record = ProgressionUnlocks::GetRecord();
    // A copy, because GetRecord hands out the shared record itself; the last line of the test
    // writes it back.
    const ProgressionUnlocks saved = record;
    record.levelCount = 12345;
    record.levelIndex = 7;
    menus->FormatProgressTexts();
    char points[50];
    // The expected text is built with the game's own formatter and string table, so the check does
    // not depend on how the language separates thousands.
    TextManager::FormatThousands(12345, points, sizeof(points), false);
    EXPECT_EQ(std::string(menus->GetPointsText()), std::string(points) + " " + GetTextManager()->GetString(0x40152));
    EXPECT_STREQ(menus->GetLevelText(), "7");
    record = saved;
}

TEST_F(MenuDrawingTest, LoadingStepsPoolsAndUnloading) {
    // With a sheet for each row on disk, a row that stays null below was left out by the mode and
    // not for want of a file.
    for (int row = 0; row < MenuManager::kSpriteSetCount; ++row) WriteRow(row);
    // The in-game menus: their three sets only, the four default anchors.
    menus->SetInGame(true);
    int calls = 0;
    while (!menus->LoadStep(true)) ++calls;
    EXPECT_EQ(calls + 1, 22) << "the 22nd call answers true first";
    EXPECT_TRUE(menus->LoadStep(true));
    for (int row = 0; row < MenuManager::kSpriteSetCount; ++row)
        EXPECT_EQ(menus->GetSpriteForSet(row) != nullptr, row >= 6) << row;
    EXPECT_NE(menus->GetInGameScreens(), nullptr);
    EXPECT_EQ(menus->GetScreenContainer(), nullptr);
    ASSERT_EQ(menus->GetAnchors().size(), 4u);
    EXPECT_EQ(menus->FindAnchor(3, "slot0")->GetMoveTime(), 200);
    // Each stands on its own copy of the default model at the origin.
    zorvex::scene::ISceneNode* model = menus->FindAnchor(3, "slot0")->GetNode();
    ASSERT_NE(model, nullptr);
    EXPECT_NE(model->getSceneNodeFromName("indicator"), nullptr);
    EXPECT_EQ(model->getID(), menus->FindAnchor(3, "slot0")->GetId());
    EXPECT_EQ(model->getPosition(), zorvex::core::vector3df(0, 0, 0));
    EXPECT_TRUE(menus->GetRenderTargets().empty());
    EXPECT_TRUE(menus->GetQuads().empty());

    // The front end, loaded twice: one pool of each.
    menus = kit.game().CreateMenuManager();
    zorvex::scene::ISceneNode* root = kit.sceneManager().getRootSceneNode();
    // Counted before the front end loads: the three quads are measured against it, and unloading
    // must come back to it.
    const std::size_t rootChildren = root->getChildren().size();
    LoadAll(false);
    for (int row = 0; row < MenuManager::kSpriteSetCount; ++row)
        EXPECT_EQ(menus->GetSpriteForSet(row) != nullptr, row < 6) << row;
    // Both lists are copies, so the checks after the second load compare the pools with their
    // earlier contents and not with themselves.
    const auto targets = menus->GetRenderTargets();
    const auto quads = menus->GetQuads();
    ASSERT_EQ(targets.size(), 3u);
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_EQ(root->getChildren().size(), rootChildren + 3);
    EXPECT_EQ(MrtPostEffect::GetNameLimit(), 3) << "the targets' names run through the pool's size";
    LoadAll(false);
    EXPECT_EQ(menus->GetRenderTargets(), targets);
    EXPECT_EQ(menus->GetQuads(), quads);

    // Every page and overlay is initialised with its layout sprite.
    menus->SetInGame(false);
    // Made after the two loads above, so their steps never saw this page; the loop below has to
    // initialise it.
    MenuPage* page = Page(1);
    page->SetLayout("slot0", -1, 0, 1, 0, -1, -1, -1, -1, -1);
    while (!menus->LoadStep(false)) {
    }
    EXPECT_EQ(page->GetVisual()->GetLayoutSprite(), menus->GetSpriteForSet(0));
    EXPECT_EQ(page->GetAnimState(), 1);

    // No update follows, so the command is still waiting when UnloadAll has to drop it.
    menus->QueueCommand("goto_screen:1");
    menus->UnloadAll();
    EXPECT_TRUE(menus->GetPages().empty());
    EXPECT_TRUE(menus->GetAnchors().empty());
    EXPECT_TRUE(menus->GetRenderTargets().empty());
    EXPECT_TRUE(menus->GetQuads().empty());
    EXPECT_TRUE(menus->GetQuadsInDrawOrder().empty());
    EXPECT_TRUE(menus->GetQueuedCommands().empty());
    EXPECT_EQ(menus->GetScreenContainer(), nullptr);
    EXPECT_EQ(menus->GetTitleLanguage(), -1);
    EXPECT_EQ(root->getChildren().size(), rootChildren) << "the quads are gone";
    for (int row = 0; row < MenuManager::kSpriteSetCount; ++row) EXPECT_EQ(menus->GetSpriteForSet(row), nullptr);
}

TEST_F(MenuDrawingTest, ALanguageChangeSwapsTheTitleAndRedrawsTheShownPagesOnce) {
    TextManager* texts = GetTextManager();
    // WriteRow names the files by the current language, so the title is written once for each
    // language, and the switch back to 1 makes the load start with the English one.
    WriteRow(3);
    texts->SetLanguage(2);
    const std::string otherCode = texts->GetLanguageFileCode(2);
    WriteRow(3);
    texts->SetLanguage(1);
    // Before the front end's own screens, so that they are found by id.
    MenuPage* behind = Page(1);
    auto* widget = new StubWidget(behind, &journal);
    Page(2);
    LoadAll(false);
    Anchors(4);
    Sprite* english = menus->GetSpriteForSet(3);
    ASSERT_NE(english, nullptr);
    menus->ShowPage(1);
    menus->ShowPage(2);
    // Cleared after the pages are shown, so that the flag found set below comes from the language
    // change.
    menus->SetRedrawPages(false);

    // The profile is copied, changed in one field and applied as a whole, so its other settings
    // stay as they were.
    PlayerProfile profile = kit.game().GetSaveManager()->GetProfile();
    profile.language = 2;
    kit.game().GetSaveManager()->ApplyProfile(profile);
    EXPECT_EQ(menus->GetTitleLanguage(), 2);
    std::string name;
    menus->GetSpriteSetName(name, 3);
    EXPECT_EQ(name, "Sprites/game_title_" + otherCode + ".bsprite");
    // Comparing with the old pointer would prove little, since a freed address can be used again;
    // the next check asks for the old sheet by its name.
    EXPECT_NE(menus->GetSpriteForSet(3), nullptr);
    EXPECT_FALSE(kit.game().GetSpriteManager()->IsLoaded("Sprites/game_title_en.bsprite"));
    EXPECT_TRUE(menus->GetRedrawPages());
    const std::string drawn = std::to_string(widget->GetId()) + ":draw";
    journal.clear();
    // The first call draws the page behind and uses up the redraw flag, the second leaves that
    // page alone.
    menus->Render();
    menus->Render();
    EXPECT_EQ(std::count(journal.begin(), journal.end(), drawn), 1) << "the page behind is drawn once";
    EXPECT_FALSE(menus->GetRedrawPages());
}
