// The storyboard player in the running game on the recording driver (a 960
// x 640 screen), over the sample storyboard sheets: a 256 x 128 page whose
// panels are the whole page (0), its top-left quarter (1), top-right
// quarter (2) and bottom half (3), and caption boxes 300 x 24.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "MenuTestSupport.h"
#include "WidgetSheet.h"
#include "menus/MenuStoryboard.h"
#include "menus/MenuWidgetSupport.h"
#include "sound/SoundManager.h"
#include "support/SpriteSheetWriter.h"
#include "support/TestSupport.h"
#include "ui/Sprite.h"
#include "ui/SpriteFont.h"
#include "ui/SpriteManager.h"
#include "ui/TextManager.h"

using Call = testsupport::CRecordingVideoDriver::ECall;
using DrawCall = testsupport::CRecordingVideoDriver::SCall;
using Rect = MenuStoryboard::Rect;

namespace {

// Sounds of the sample pack of 1 s (the first track's ambience loop) and of
// 0.5 s (a turbo's blow-off).
constexpr int kLongVoice = 1;
constexpr int kShortVoice = 193;
// Text id whose string is "OK": two glyphs, which is where the counts of 2 in the drawing tests
// come from.
constexpr int kOk = 0x10006;

class StoryboardTest : public menutest::MenuTest {
protected:
    // The sheets have to be on disk before a test calls Load, so they are written here into the
    // resource folder of the running game.
    void SetUp() override {
        menutest::MenuTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone. Without this check
        // the code below would go on with a kit or menu manager that may not have come up.
        if (HasFatalFailure()) return;
        for (const auto& [name, bytes] : testsupport::StoryboardFiles())
            ASSERT_TRUE(testsupport::WriteFile(kit.resources() + name, bytes)) << name;
        page = Page(100);
    }
    // The bubble tiles of sprite-set row 0 (8 x 8 squares).
    void LoadTiles() { menutest::LoadWidgetRow(kit.resources(), *menus, *kit.game().GetSpriteManager(), 0); }
    // A story on storyboard 0 with one bubble per caption box.
    MenuStoryboard* Story() {
        // Takes the fixture's page as parent, so SetUp must have run to its end first.
        auto* story = new MenuStoryboard(page, -1, 15);
        story->Load(0);
        // Modules 9 to 21 make 13 bubbles, so event indices 0 to 12 name a bubble and 13 is the
        // first that does not. Changing this range changes what the tests of missing bubbles mean.
        for (int module = 9; module <= 21; ++module) story->AddBubble(1, module, 1, -1, -1.0f);
        return story;
    }
    // Hands over the rectangles recorded since the last call and empties the recorder. A bare
    // Drawn() therefore throws away whatever was drawn before the part a test wants to count.
    std::vector<DrawCall> Drawn() {
        std::vector<DrawCall> out = driver().callsOf(Call::Draw2DRectangle);
        driver().clearCalls();
        return out;
    }
    float Duration(int uid) { return kit.game().GetSoundManager()->GetSoundDuration(uid); }

    MenuPage* page = nullptr;
};

} // namespace

// Indices 0 to 9 are the intros of M1 to M10 and 10 to 20 the outros of M1 to M11, so the cases
// sit on both ends of each run. The sprite names are spelled "Soryboard" and the texture names
// "Storyboard"; both are compared letter by letter, so evening out the spelling fails here. An
// index outside 0 to 20 gives null.
TEST_F(StoryboardTest, FileTableKeepsTheGamesNames) {
    struct Case {
        int index;
        const char* sprite;
        const char* texture;
    };
    for (const Case& c : {Case{0, "Sprites/SoryboardM1_Intro.bsprite", "Sprites/StoryboardM1_Intro.NOMIPMAP.tga"},
                          Case{9, "Sprites/SoryboardM10_Intro.bsprite", "Sprites/StoryboardM10_Intro.NOMIPMAP.tga"},
                          Case{10, "Sprites/SoryboardM1_Outro.bsprite", "Sprites/StoryboardM1_Outro.NOMIPMAP.tga"},
                          Case{20, "Sprites/SoryboardM11_Outro.bsprite", "Sprites/StoryboardM11_Outro.NOMIPMAP.tga"}}) {
        EXPECT_STREQ(MenuStoryboard::SpriteFileName(c.index), c.sprite);
        EXPECT_STREQ(MenuStoryboard::TextureFileName(c.index), c.texture);
    }
    EXPECT_EQ(MenuStoryboard::SpriteFileName(21), nullptr);
    EXPECT_EQ(MenuStoryboard::TextureFileName(-1), nullptr);
}

TEST_F(StoryboardTest, LoadOpensOnPanelOneAndResetUnloads) {
    SpriteManager& sprites = *kit.game().GetSpriteManager();
    auto* story = new MenuStoryboard(page, -1, 15);
    EXPECT_EQ(story->GetStoryboardIndex(), -1);
    story->Update(16);
    EXPECT_EQ(story->GetClock(), 0.016f) << "runs, with nothing to show";

    // The nearest indices outside the table on either side. Load must leave the story as unloaded
    // as it was: index -1, no sprite and no panels.
    for (int index : {-1, 21}) {
        story->Load(index);
        EXPECT_EQ(story->GetStoryboardIndex(), -1);
        EXPECT_EQ(story->GetSprite(), nullptr);
        EXPECT_TRUE(story->GetPanels().empty());
    }

    story->Load(20);
    ASSERT_NE(story->GetSprite(), nullptr);
    EXPECT_TRUE(sprites.IsLoaded("Sprites/SoryboardM11_Outro.bsprite"));
    EXPECT_EQ(story->GetPanels(),
              (std::vector<Rect>{Rect(0, 0, 256, 128), Rect(0, 0, 128, 64), Rect(128, 0, 256, 64), Rect(0, 64, 256, 128)}));
    EXPECT_EQ(story->GetCurrentPanel(), 1.0f);
    // The view is read after an update has run on the loaded storyboard. The expected scales are
    // screen size over panel size: 960 / 128 = 7.5 and 640 / 64 = 10, so the two axes stretch
    // independently.
    story->Update(16);
    // Panel 1 (128 x 64) fills the 960 x 640 screen.
    EXPECT_FLOAT_EQ(story->GetScaleX(), 7.5f);
    EXPECT_FLOAT_EQ(story->GetScaleY(), 10.0f);
    EXPECT_FLOAT_EQ(story->GetViewOffsetX(), 0.0f);
    EXPECT_FLOAT_EQ(story->GetViewOffsetY(), 0.0f);

    // Loading over a loaded storyboard has to release the old sprite and set the clock back to 0,
    // with no Reset in between.
    story->Load(3);
    EXPECT_FALSE(sprites.IsLoaded("Sprites/SoryboardM11_Outro.bsprite")) << "the previous one unloaded";
    EXPECT_TRUE(sprites.IsLoaded("Sprites/SoryboardM4_Intro.bsprite"));
    EXPECT_EQ(story->GetClock(), 0.0f);
    story->Reset();
    EXPECT_FALSE(sprites.IsLoaded("Sprites/SoryboardM4_Intro.bsprite"));
    EXPECT_EQ(story->GetStoryboardIndex(), -1);
}

TEST_F(StoryboardTest, EventsFireInQueueOrderOnceTheirTimePassed) {
    MenuStoryboard* story = Story();
    // The queue keeps the order of the Add calls and does not sort by time. The caption at 1.0
    // stands behind the one at 2.0, so at 1.5 s it is overdue but still blocked.
    story->AddCaptionEvent(2.0f, 0, kOk, 5.0f, -1);
    story->AddCaptionEvent(1.0f, 1, kOk, 5.0f, -1); // queued late
    story->AddMarkerEvent(2.05f, 7);
    story->Update(1500);
    EXPECT_FALSE(story->GetBubbles()[1].shown) << "waits behind the event before it";
    EXPECT_EQ(story->GetEvents().size(), 3u);
    // Brings the clock to 2.05. The caption at 2.0 fires and frees the one at 1.0 behind it, while
    // the marker stays because an event needs the clock to be greater than its time, not equal.
    story->Update(550);
    EXPECT_TRUE(story->GetBubbles()[0].shown);
    EXPECT_TRUE(story->GetBubbles()[1].shown) << "in the same update";
    EXPECT_EQ(story->GetBubbles()[1].textId, kOk);
    EXPECT_FLOAT_EQ(story->GetBubbles()[1].duration, 5.0f);
    EXPECT_EQ(story->GetEvents().size(), 1u) << "the marker at 2.05 is not past yet at exactly 2.05";
    story->Update(1);
    EXPECT_TRUE(story->GetEvents().empty());
    EXPECT_EQ(story->GetState(), MenuStoryboard::kRunning);

    // Events naming missing bubbles or panels are skipped.
    story->AddCaptionEvent(2.1f, 13, kOk, 1.0f, -1);
    story->AddPanEvent(2.1f, 4);
    story->AddPanEvent(2.1f, -1);
    // The clock goes from 2.051 to 2.151, past 2.1. The three events must leave the queue without
    // effect; one that stayed at the head would block everything queued after it.
    story->Update(100);
    EXPECT_TRUE(story->GetEvents().empty());
    EXPECT_EQ(story->GetState(), MenuStoryboard::kRunning);
    EXPECT_EQ(story->GetCurrentPanel(), 1.0f);
}

TEST_F(StoryboardTest, VoiceOversShiftTheRestOfTheScript) {
    ASSERT_FLOAT_EQ(Duration(kLongVoice), 1.0f);
    ASSERT_FLOAT_EQ(Duration(kShortVoice), 0.5f);
    struct Case {
        int voice;
        float scripted;
        float shown;
        float shift;
    };
    // A voiced caption is shown for the length of its sound plus 0.5 s, whatever the script says,
    // and later events move by the difference. With the 1 s voice on a scripted 4 s: shown 1.5,
    // shift 1.5 - 4 = -2.5, so the marker at 10 moves to 7.5 and the end at 20 to 17.5. Voice -1
    // keeps the scripted time and shifts nothing.
    for (const Case& c : {Case{kLongVoice, 4.0f, 1.5f, -2.5f}, Case{kLongVoice, 0.0f, 1.5f, 1.5f},
                          Case{kShortVoice, 2.0f, 1.0f, -1.0f}, Case{-1, 2.0f, 2.0f, 0.0f}}) {
        MenuStoryboard* story = Story();
        story->AddCaptionEvent(0.5f, 2, kOk, c.scripted, c.voice);
        story->AddMarkerEvent(10.0f, 1);
        story->AddEndEvent(20.0f);
        // 0.6 s is past the caption at 0.5 but short of the other two even after the largest shift
        // forward or back, so exactly those two remain to be compared.
        story->Update(600);
        ASSERT_EQ(story->GetEvents().size(), 2u);
        EXPECT_FLOAT_EQ(story->GetBubbles()[2].duration, c.shown) << c.voice << " on " << c.scripted;
        EXPECT_FLOAT_EQ(story->GetEvents()[0].time, 10.0f + c.shift) << c.voice << " on " << c.scripted;
        EXPECT_FLOAT_EQ(story->GetEvents()[1].time, 20.0f + c.shift);
        EXPECT_EQ(story->GetVoiceCount(), c.voice >= 0 ? 1u : 0u);
        // Pausing, resuming and stopping also run in the case without a voice, where the count is
        // 0 from the start.
        story->PauseVoices();
        story->ResumeVoices();
        story->StopVoices();
        EXPECT_EQ(story->GetVoiceCount(), 0u);
        // Each pass puts another story on the same page, so the one just checked is hidden before
        // the next is made.
        story->SetVisible(false);
    }

    // A voice with a single event behind it shifts that event too.
    MenuStoryboard* story = Story();
    story->AddCaptionEvent(0.5f, 1, kOk, 4.0f, kLongVoice);
    story->AddEndEvent(20.0f);
    story->Update(600);
    ASSERT_EQ(story->GetEvents().size(), 1u);
    EXPECT_FLOAT_EQ(story->GetEvents()[0].time, 17.5f);
    story->Reset();

    // A voice on the last event of the queue shifts nothing.
    story = Story();
    story->AddCaptionEvent(0.5f, 0, kOk, 4.0f, kLongVoice);
    story->Update(600);
    EXPECT_FLOAT_EQ(story->GetBubbles()[0].duration, 1.5f);
    EXPECT_EQ(story->GetVoiceCount(), 1u);
    // Reset, like StopVoices, must drop the voice that is still counted.
    story->Reset();
    EXPECT_EQ(story->GetVoiceCount(), 0u);
}

TEST_F(StoryboardTest, PanArcsThroughTheOverviewWithTheClockStopped) {
    MenuStoryboard* story = Story();
    story->AddPanEvent(0.5f, 2);
    story->AddCaptionEvent(0.55f, 0, kOk, 9.0f, -1);
    story->AddCaptionEvent(0.7f, 1, kOk, 9.0f, -1);
    // Both the pan at 0.5 and the caption at 0.55 are due at 0.6. Starting the pan does not end
    // the event loop, so the caption still fires in this update; the one at 0.7 has to wait for
    // the clock.
    story->Update(600);
    EXPECT_EQ(story->GetState(), MenuStoryboard::kPanning);
    EXPECT_EQ(story->GetCurrentPanel(), 2.0f);
    EXPECT_TRUE(story->GetBubbles()[0].shown) << "due in the same update as the pan";
    EXPECT_FALSE(story->GetBubbles()[1].shown);

    // A pan takes 1 s, so this is progress 0.25. The view's width is 128 + 0.7071 * 128 = 218.5
    // and its height 64 + 0.7071 * 64 = 109.25, truncated to 218 and 109 before the scales are
    // divided out.
    story->Update(250);
    // sin(pi / 4) of the way from panel 1 to the overview.
    EXPECT_FLOAT_EQ(story->GetScaleX(), 960.0f / 218.0f);
    EXPECT_FLOAT_EQ(story->GetScaleY(), 640.0f / 109.0f);
    story->Update(250);
    EXPECT_FLOAT_EQ(story->GetPanProgress(), 0.5f);
    EXPECT_FLOAT_EQ(story->GetScaleX(), 3.75f) << "the overview";
    EXPECT_FLOAT_EQ(story->GetScaleY(), 5.0f);
    EXPECT_FLOAT_EQ(story->GetViewOffsetX(), 0.0f);
    // Progress reaches exactly 1 and the pan still holds. A panel edge truncated by one pixel
    // would give a width of 129 and a scale of 960 / 129 = 7.44, which the tolerance of 0.06 just
    // admits.
    story->Update(500);
    EXPECT_EQ(story->GetState(), MenuStoryboard::kPanning) << "a progress of exactly 1 is not past the end";
    // Panel 2 within the truncation of the arc's last step.
    EXPECT_NEAR(story->GetScaleX(), 7.5f, 0.06f);
    EXPECT_NEAR(story->GetViewOffsetX(), -128.0f, 5.0f);
    EXPECT_FLOAT_EQ(story->GetClock(), 0.6f);
    // This millisecond ends the pan and is not added to the clock, which resumes from 0.6 with the
    // next update.
    story->Update(1);
    EXPECT_EQ(story->GetState(), MenuStoryboard::kRunning);
    EXPECT_FLOAT_EQ(story->GetClock(), 0.6f);
    story->Update(99);
    EXPECT_FLOAT_EQ(story->GetClock(), 0.699f);
    EXPECT_FALSE(story->GetBubbles()[1].shown) << "scripted times count running time only";
    // The clock is now 0.701, although 1.702 s of updates have gone by. The view offset is exact
    // again because the finished pan rests on panel 2 itself.
    story->Update(2);
    EXPECT_TRUE(story->GetBubbles()[1].shown);
    EXPECT_FLOAT_EQ(story->GetViewOffsetX(), -128.0f);
}

TEST_F(StoryboardTest, TheInstantStepChangesNothingAndTheEndFinishes) {
    MenuStoryboard* story = Story();
    story->AddCaptionEvent(0.0f, 0, kOk, 20.0f, -1);
    story->AddEndEvent(12.0f);
    story->AddCaptionEvent(12.5f, 1, kOk, 1.0f, -1);
    // Events fire once the clock is past their time, so the caption at 0.0 needs this first
    // millisecond to appear.
    story->Update(1);
    const float fade = story->GetBubbles()[0].fade;
    // An update of exactly 10000 ms is ignored as a whole: clock and fade stay as they were. The
    // 9999 ms below count in full, 0.001 + 9.999 = 10.0, and show that the fade stops at 1.
    story->Update(10000);
    EXPECT_FLOAT_EQ(story->GetClock(), 0.001f);
    EXPECT_EQ(story->GetBubbles()[0].fade, fade);
    story->Update(9999);
    EXPECT_FLOAT_EQ(story->GetClock(), 10.0f);
    EXPECT_EQ(story->GetBubbles()[0].fade, 1.0f);

    // 12.001 is past the end event at 12. Finishing also empties the queue, so the caption at 12.5
    // is dropped and does not wait for its time.
    story->Update(2001);
    EXPECT_EQ(story->GetState(), MenuStoryboard::kFinished);
    EXPECT_TRUE(story->GetEvents().empty());
    EXPECT_FALSE(story->GetBubbles()[1].shown);
    const float shownTime = story->GetBubbles()[0].shownTime;
    // Bubble 0 still has time left of its 20 s, so an unchanged shownTime comes from the finished
    // state and not from the bubble running out.
    story->Update(500);
    EXPECT_FLOAT_EQ(story->GetClock(), 12.001f);
    EXPECT_EQ(story->GetBubbles()[0].shownTime, shownTime) << "bubbles stop with the story";
}

TEST_F(StoryboardTest, BubblesFadeInHideAfterTheirTimeAndComeBack) {
    LoadTiles();
    MenuStoryboard* story = Story();
    story->AddCaptionEvent(0.0f, 0, kOk, 1.0f, -1);
    story->AddCaptionEvent(1.36f, 0, kOk, 1.0f, -1);
    story->Update(1);
    // The fade rises by 1 per second: 0.001 + 6 * 0.05 = 0.301.
    for (int i = 0; i < 6; ++i) story->Update(50);
    EXPECT_NEAR(story->GetBubbles()[0].fade, 0.301f, 1e-4);
    story->Draw();
    EXPECT_TRUE(story->GetBubbles()[0].shown);
    // Another 0.75 s takes the time shown to 1.051, past the caption's 1 s, while the fade has
    // stopped at 1.
    for (int i = 0; i < 15; ++i) story->Update(50);
    story->Draw();
    EXPECT_FALSE(story->GetBubbles()[0].shown) << "hidden once its time is over";
    // The fade falls at the same rate, 1.0 - 0.3 = 0.7. The clock stands at 1.351, just short of
    // the second caption at 1.36, so the bubble is caught halfway out by the next update.
    story->Update(300);
    EXPECT_NEAR(story->GetBubbles()[0].fade, 0.7f, 1e-4);
    // Shown again at 1.36 while fading out.
    story->Update(10);
    EXPECT_TRUE(story->GetBubbles()[0].shown);
    EXPECT_NEAR(story->GetBubbles()[0].shownTime, 0.01f, 1e-4);
    EXPECT_NEAR(story->GetBubbles()[0].fade, 0.71f, 1e-4) << "the way back in starts where it was";
}

TEST_F(StoryboardTest, CaptionBoxesAreTiled) {
    struct Case {
        int width, height;
        int columns, rows;
    };
    // Tile counts are the size divided by the tile size, rounded up, and at least 1. A width of 73
    // takes one tile of 73 and 74 takes two; 182 / 73 = 2.49 gives three; an empty text still gets
    // a box of 1 x 1.
    for (const Case& c : {Case{5, 5, 1, 1}, Case{73, 70, 1, 1}, Case{74, 71, 2, 2}, Case{182, 10, 3, 1},
                          Case{0, 0, 1, 1}}) {
        int columns = 0;
        int rows = 0;
        MenuStoryboard::BoxTiles(c.width, c.height, 73, 70, columns, rows);
        EXPECT_EQ(columns, c.columns) << c.width;
        EXPECT_EQ(rows, c.rows) << c.height;
    }

    // Drawn: the page, then one box of 8 x 8 tiles per visible caption.
    LoadTiles();
    Sprite* tiles = menus->GetSpriteForSet(0);
    MenuStoryboard* story = Story();
    story->AddCaptionEvent(0.0f, 0, kOk, 9.0f, -1);
    // Text id -1 stands for no text: the bubble is shown but must add neither tiles nor glyphs to
    // the counts below.
    story->AddCaptionEvent(0.0f, 1, -1, 9.0f, -1);
    story->Update(1);
    story->Update(400);
    Drawn();
    story->Draw();
    const std::vector<DrawCall> calls = Drawn();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().Texture, nullptr) << "the black screen first";
    EXPECT_EQ(calls.front().Rect, zorvex::core::rect<int>(0, 0, 960, 640));
    int tileCalls = 0;
    int text = 0;
    for (const DrawCall& call : calls) {
        // Calls are sorted by texture: box tiles, then whatever is neither the black fill nor the
        // storyboard page, which leaves the caption's glyphs.
        if (call.Texture == tiles->GetTexture(0).get()) ++tileCalls;
        else if (call.Texture && call.Texture != story->GetSprite()->GetTexture(0).get()) ++text;
    }
    SpriteFont* font = dynamic_cast<SpriteFont*>(kit.game().GetSpriteManager()->GetSprite("Sprites/menu_font_sm.bsprite"));
    ASSERT_NE(font, nullptr);
    int width = 0;
    int height = 0;
    font->MeasureString("OK", width, height, nullptr);
    int columns = 0;
    int rows = 0;
    // The box is sized from the measured text, so the expected count follows the font. The sum
    // below equals (columns + 2) * (rows + 2): 2 columns and 1 row would make 4 * 3 = 12 tiles.
    MenuStoryboard::BoxTiles(width, height, 8, 8, columns, rows);
    // Four corners, the top and bottom edges, the side edges and the fill.
    EXPECT_EQ(tileCalls, 4 + 2 * columns + 2 * rows + columns * rows) << "one caption has no text";
    EXPECT_EQ(text, 2);
    // Drawing changes the scale of sprites that others may use too, so Draw has to leave them at
    // 1.
    EXPECT_EQ(story->GetSprite()->GetScaleX(), 1.0f) << "scales put back";
    EXPECT_EQ(tiles->GetScaleX(), 1.0f);
}

// A story's caption is laid out across its box as the front end shows it
// (a box of the sample sheet, wrapped at the box's width): a sentence of the
// story takes a line or two, not a word a line.
TEST_F(StoryboardTest, ACaptionLiesAcrossItsBoxOnFewLines) {
    constexpr int kStoryLine = 0x3000f;  // the first caption of the first chapter
    const char* line = menuwidgets::Text(kStoryLine);
    ASSERT_NE(line, nullptr);
    const std::string sentence = line;
    const int words = static_cast<int>(std::count(sentence.begin(), sentence.end(), ' ')) + 1;
    // A short text would stay within the line limit even with one word to a line; six words or
    // more make the limit below mean something.
    ASSERT_GE(words, 6) << sentence;
    LoadTiles();
    MenuStoryboard* story = Story();
    story->AddCaptionEvent(0.0f, 1, kStoryLine, 9.0f, -1);
    story->Update(1);
    story->Update(400);
    Drawn();
    story->Draw();
    SpriteFont* font = dynamic_cast<SpriteFont*>(kit.game().GetSpriteManager()->GetSprite("Sprites/menu_font_sm.bsprite"));
    ASSERT_NE(font, nullptr);
    const zorvex::video::ITexture* glyphs = font->GetTexture(0).get();
    int lineWidth = 0;
    int lineHeight = 0;
    font->MeasureString("Wy", lineWidth, lineHeight, nullptr);
    ASSERT_GT(lineHeight, 0);
    // The glyphs' tops, grouped into the lines they stand on.
    std::vector<int> tops;
    for (const DrawCall& call : Drawn())
        if (call.Texture == glyphs) tops.push_back(call.Rect.UpperLeftCorner.Y);
    // Guards the line count: with few or no glyphs drawn it would be small and pass. Half the
    // characters leaves room for spaces that draw nothing.
    ASSERT_GE(static_cast<int>(tops.size()), static_cast<int>(sentence.size()) / 2) << "the sentence is drawn";
    std::sort(tops.begin(), tops.end());
    int lines = 1;
    // Tops within a line differ a little from glyph to glyph, so a new line counts from a gap of
    // more than half a line height to the previous top. With a height of 16, tops 100, 104 and 118
    // have gaps of 4 and 14 and make two lines.
    for (std::size_t i = 1; i < tops.size(); ++i)
        if (tops[i] - tops[i - 1] > lineHeight / 2) ++lines;
    EXPECT_LE(lines, 3) << "\"" << sentence << "\" (" << words << " words) on " << lines << " lines";
}

TEST_F(StoryboardTest, WithoutTilesOrBeforeLoadingLessIsDrawn) {
    auto* empty = new MenuStoryboard(page, -1, 15);
    Drawn();
    empty->Draw();
    std::vector<DrawCall> calls = Drawn();
    ASSERT_EQ(calls.size(), 1u) << "black only";
    EXPECT_EQ(calls[0].Texture, nullptr);

    // No sprite-set row 0 (the in-game screens): the caption without a box.
    ASSERT_EQ(menus->GetSpriteForSet(0), nullptr);
    MenuStoryboard* story = Story();
    story->AddCaptionEvent(0.0f, 0, kOk, 9.0f, -1);
    story->Update(1);
    story->Update(400);
    story->Draw();
    calls = Drawn();
    // Hides the fixture's page from here on; this one is the storyboard's texture.
    const zorvex::video::ITexture* page = story->GetSprite()->GetTexture(0).get();
    int text = 0;
    for (const DrawCall& call : calls) text += call.Texture && call.Texture != page ? 1 : 0;
    EXPECT_EQ(text, 2);
    // A hidden story draws nothing at all, not even the black screen.
    story->SetVisible(false);
    story->Draw();
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(StoryboardTest, APanelOfNoSizeKeepsTheLastView) {
    MenuStoryboard* story = Story();
    // Panels 0 to 3 come from the sheet, so the added one gets index 4, the target of the pan
    // below.
    story->AddPanel(5, 1, 2); // no such frame: an empty panel 4
    ASSERT_EQ(story->GetPanels().back(), Rect(0, 0, 0, 0));
    story->AddPanEvent(0.0f, 4);
    story->Update(16);
    // 80 * 16 = 1280 ms, more than the 1 s a pan takes, so it has ended on the empty panel.
    // Dividing the screen size by that panel's width of 0 would make the scale infinite, which the
    // checks below rule out.
    for (int i = 0; i < 80; ++i) story->Update(16);
    EXPECT_EQ(story->GetState(), MenuStoryboard::kRunning);
    EXPECT_EQ(story->GetCurrentPanel(), 4.0f);
    EXPECT_TRUE(std::isfinite(story->GetScaleX()));
    EXPECT_TRUE(std::isfinite(story->GetViewOffsetY()));
    const float scale = story->GetScaleX();
    story->Update(16);
    EXPECT_EQ(story->GetScaleX(), scale) << "the view stays where the pan left it";
}
