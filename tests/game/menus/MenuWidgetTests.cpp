// The menu widgets in the running game on the recording driver, laid out
// from the widget sheet in flat mode: the text label, the button (with its
// key capture), the sprite button (with its gamepad binding), the picture,
// the toggle switch and the slider.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "MenuTestSupport.h"
#include "WidgetSheet.h"
#include "states/MenuMainState.h"
#include "application/ShellCalls.h"
#include "menus/MenuManager.h"
#include "ui/Sprite.h"
#include "ui/SpriteManager.h"
#include "menus/MenuAnimation.h"
#include "menus/MenuButton.h"
#include "menus/MenuPicture.h"
#include "menus/MenuScrollText.h"
#include "menus/MenuSlider.h"
#include "menus/MenuSprite.h"
#include "menus/MenuText.h"
#include "menus/MenuToggle.h"
#include "menus/MenuTouchPad.h"
#include "menus/MenuVisual.h"
#include "menus/MenuWidgetSupport.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "qan/QanEngine.h"
#include "sound/SoundManager.h"
#include "ui/SpriteFont.h"
#include "ui/TextManager.h"
#include "ui/UiHost.h"

using Call = testsupport::CRecordingVideoDriver::ECall;
using zorvex::video::SColor;
namespace sheet = menutest::widgetsheet;

namespace {

constexpr int kRow = menutest::kWidgetRow;
// Sound id given as the last layout argument of the buttons, sprite buttons and toggles here. The
// tests read Plays(kClick) before and after a step and compare the two, so earlier plays in the
// same test do no harm.
constexpr int kClick = 347;

// What the fake controller poller reports.
struct FakePad {
    // The shell hooks set in SetUp are lambdas without captures, so they reach this state through
    // the file-level g_pad. Clearing lowers this flag only and leaves the button number as it was.
    bool pressed = false;
    int button = 0;
} g_pad;

// Everything of a font that a widget may change while it draws.
struct FontLook {
    SColor colour;
    int palette;
    float scaleX, scaleY;
    bool shadowOn;
    int shadowX, shadowY;
    SColor shadowColour;
    Sprite* underlay;
    int left, middle, right;
    bool underlayOn;

    static FontLook Of(const SpriteFont& font) {
        // The shadow offset, the underlay and its three numbers start as zero or null, because the
        // font hands them out through out parameters in the two calls below. The values follow the
        // declaration order of the fields, so a new field needs its place here and a term in
        // operator== as well, or a change to it would go unnoticed.
        FontLook look{font.GetColor(), font.GetPalette(), font.GetScaleX(), font.GetScaleY(), font.IsShadowEnabled(),
                      0, 0, font.GetShadowColor(), nullptr, 0, 0, 0, font.IsUnderlayEnabled()};
        font.GetShadowOffset(look.shadowX, look.shadowY);
        look.underlay = font.GetUnderlay(&look.left, &look.middle, &look.right);
        return look;
    }
    // Lets EXPECT_EQ compare two whole looks. The underlay is compared by address, so another
    // sprite with the same picture counts as a change.
    bool operator==(const FontLook& o) const {
        return colour == o.colour && palette == o.palette && scaleX == o.scaleX && scaleY == o.scaleY &&
               shadowOn == o.shadowOn && shadowX == o.shadowX && shadowY == o.shadowY &&
               shadowColour == o.shadowColour && underlay == o.underlay && left == o.left && middle == o.middle &&
               right == o.right && underlayOn == o.underlayOn;
    }
};

using DrawCall = testsupport::CRecordingVideoDriver::SCall;

// The box around the rectangles not drawn with `texture`.
zorvex::core::rect<int> BoundsWithout(const std::vector<DrawCall>& calls, const zorvex::video::ITexture* texture) {
    // The box starts inside out, so the first rectangle replaces all four sides. When no call
    // counts it stays that way: right minus left is then -2^30 - 2^30 = -2^31, which still fits an
    // int but is a negative width, so a caller has to check a lower bound too.
    zorvex::core::rect<int> box(1 << 30, 1 << 30, -(1 << 30), -(1 << 30));
    for (const DrawCall& call : calls) {
        // With nullptr as the texture this skips only the calls that have no texture, and the box
        // covers everything textured.
        if (call.Texture == texture) continue;
        box.UpperLeftCorner.X = std::min(box.UpperLeftCorner.X, call.Rect.UpperLeftCorner.X);
        box.UpperLeftCorner.Y = std::min(box.UpperLeftCorner.Y, call.Rect.UpperLeftCorner.Y);
        box.LowerRightCorner.X = std::max(box.LowerRightCorner.X, call.Rect.LowerRightCorner.X);
        box.LowerRightCorner.Y = std::max(box.LowerRightCorner.Y, call.Rect.LowerRightCorner.Y);
    }
    return box;
}

// Fixture for the tests of this file. The base supplies the page, the menus, the test kit and the
// helpers Touch, Drawn and Plays; this class adds the fake controller and makers for
// ready-laid-out widgets. Drawn returns the calls recorded since it was last called and empties
// the record, so a bare Drawn() before a Draw throws away what came earlier.
class WidgetTest : public menutest::WidgetPageTest {
protected:
    void SetUp() override {
        menutest::WidgetPageTest::SetUp();
        // A fatal failure in the base SetUp returns from that function only, so without this check
        // the lines below would go on to use a game that may not have started.
        if (HasFatalFailure()) return;
        sound = kit.game().GetSoundManager();
        // g_pad lives as long as the test program, so a press left by one test would otherwise
        // reach the next one.
        g_pad = {};
        shell::Hooks hooks;
        hooks.isGamepadButtonPressed = [] { return g_pad.pressed; };
        hooks.getGamepadPressedButton = [] { return g_pad.button; };
        hooks.clearGamepadButtonPressed = [] { g_pad.pressed = false; };
        shell::SetHooks(hooks);
    }
    void TearDown() override {
        // The hooks are set through a free function and do not end with the fixture. An empty set
        // replaces them first, before the base takes its part down.
        shell::SetHooks({});
        menutest::WidgetPageTest::TearDown();
    }

    Sprite* Sheet() { return menus->GetSpriteForSet(kRow); }
    const char* Text(int id) { return GetTextManager()->GetString(id); }
    PlayerProfile& Profile() { return kit.game().GetSaveManager()->GetProfile(); }
    // A plain pointer for comparing with the texture in a recorded call; it takes no share in the
    // ownership.
    zorvex::video::ITexture* SheetTexture() { return Sheet()->GetTexture(0).get(); }

    // A button on the box of frame 2, showing `text`, measured.
    MenuButton* Button(const char* text, int activation = 9, int frame = sheet::kBoxFrame) {
        // Widgets made with new get the page as their parent and are not deleted in this file. The
        // ones that tests put on the stack get nullptr instead, so that the page does not refer to
        // an object that dies with its scope.
        auto* button = new MenuButton(page, -1, MenuItem::kKindButton);
        button->SetButtonLayout(-1, kRow, frame, 0, 7, 8, activation, 1, 1, 0, 0, kClick);
        button->SetString(text);
        // No time passes in an update of 0 ms, but it measures the text and sets the touch
        // rectangle that CentreX and CentreY read. It has to follow SetString.
        button->Update(0);
        return button;
    }
    static int CentreX(const MenuButton& b) {
        return (b.GetTouchRect().UpperLeftCorner.X + b.GetTouchRect().LowerRightCorner.X) / 2;
    }
    static int CentreY(const MenuButton& b) {
        return (b.GetTouchRect().UpperLeftCorner.Y + b.GetTouchRect().LowerRightCorner.Y) / 2;
    }
    // A sprite button on the box of frame 2 (100, 100 to 140, 120), resting
    // in state 2.
    MenuSprite* SpriteButton() {
        auto* sprite = new MenuSprite(page, -1, MenuItem::kKindSprite);
        sprite->SetLayout(kRow, sheet::kBoxFrame, 0, 2, 0, 1, 2, 0, 0x40000, 0, 1, 1, kClick);
        // The 100 ms are enough for the button to finish appearing, so callers start from the
        // resting state and can touch it at once.
        sprite->Update(100);
        return sprite;
    }
    // Press and release inside, then the updates that play the activation
    // out; whether it was clicked in exactly one of them.
    bool Activate(MenuSprite& sprite) {
        // The second argument of Touch is the phase: 0 begins a touch, 1 moves it and 2 ends it.
        // The point (120, 110) is the middle of the button's box.
        Touch(sprite, 0, 120, 110);
        Touch(sprite, 2, 120, 110);
        int clicks = 0;
        for (int i = 0; i < 4; ++i) {
            // The four updates add up to 200 ms. Clicks are summed over all of them, so both a
            // click that never comes (0) and one reported in two updates (2) make the result
            // false.
            sprite.Update(50);
            clicks += sprite.WasClicked() ? 1 : 0;
        }
        return clicks == 1;
    }

    SoundManager* sound = nullptr;
};

using DoubleScreenWidgetTest = menutest::DoubleScreen<WidgetTest>;

} // namespace

// ---- the text label ---------------------------------------------------------------------

TEST_F(WidgetTest, LabelShowsTheLastTextItWasGiven) {
    auto* label = new MenuText(page, -1, 10);
    label->SetString("abc");
    // Empties the record, so that the check below sees only what this label draws.
    Drawn();
    label->Draw();
    EXPECT_TRUE(Drawn().empty()) << "nothing before the layout";

    // The layout brings its own string id, 0x40000, yet the text set before it stays on show: an
    // own string is not replaced by the layout's id.
    label->SetLayout(0x40000, kRow, sheet::kLabelFrame, 0, 1, 1, 0, 0);
    EXPECT_EQ(label->GetState(), 1);
    EXPECT_STREQ(label->GetDisplayText(), "abc");
    label->OnCommand("SetStringId 5", 0.0f);
    EXPECT_STREQ(label->GetDisplayText(), Text(5));
    label->OnCommand("SetStringId 7", 0.0f);
    EXPECT_STREQ(label->GetDisplayText(), Text(7));
    EXPECT_EQ(label->GetOwnString(), "abc") << "kept, not shown";
    // An argument that is not a number is still taken and gives id 0; the label does not stay at
    // 7.
    label->OnCommand("SetStringId x", 0.0f);
    EXPECT_EQ(label->GetStringId(), 0);
    label->OnCommand("SetText hello", 0.0f);
    // The id is 0 already, so the check is that neither this bare command nor SetText moves it
    // away from 0.
    label->OnCommand("SetStringId", 0.0f);
    EXPECT_EQ(label->GetStringId(), 0) << "other commands change nothing";
    label->SetString("abc");
    EXPECT_STREQ(label->GetDisplayText(), "abc");

    // Unlike id 5 or 7, which only cover the own string, -1 drops it as well, and the label is
    // left with no text from either source. It still counts as visible.
    label->SetStringId(-1);
    EXPECT_EQ(label->GetDisplayText(), nullptr);
    EXPECT_TRUE(label->GetOwnString().empty());
    label->Draw();
    EXPECT_TRUE(Drawn().empty()) << "no text, nothing drawn";
    EXPECT_TRUE(label->IsVisible());
}

TEST_F(WidgetTest, LabelAnchorsItsTextInTheBox) {
    // The box is (10, 20), 7 wide and 10 high.
    struct Case {
        // The vertical choice comes first, as in SetLayout. Three of the cases use the same number
        // for both axes and would pass with the two swapped; (1, 0) and (0, 2) tell them apart.
        int vertical, horizontal;
        int x, y, flags;
    };
    // 0, 1 and 2 choose the near edge, the middle and the far edge. Across, the middle is 10 + 7 /
    // 2 = 13 in whole numbers and the far edge 10 + 7 = 17; down, they are 25 and 30. In the flags
    // the middle is 1 across and 0x10 down and the far edge 2 and 0x20, so (2, 2) gives 0x22 = 34.
    for (const Case& c : {Case{0, 0, 10, 20, 0}, Case{1, 1, 13, 25, 0x11}, Case{2, 2, 17, 30, 34},
                          Case{1, 0, 10, 25, 0x10}, Case{0, 2, 17, 20, 2}}) {
        MenuText label(nullptr, -1, 10);
        label.SetLayout(0x40000, kRow, sheet::kLabelFrame, 0, c.vertical, c.horizontal, 0, 0);
        EXPECT_EQ(label.GetAnchorX(), c.x) << c.vertical << c.horizontal;
        EXPECT_EQ(label.GetAnchorY(), c.y) << c.vertical << c.horizontal;
        EXPECT_EQ(label.GetAlignFlags(), c.flags) << c.vertical << c.horizontal;
    }
}

TEST_F(WidgetTest, LabelCutsAtItsWidthLimitAndLeavesTheFontAsFound) {
    SpriteFont* font = menus->GetFont(0);
    ASSERT_NE(font, nullptr);
    // The colour and scales are unusual on purpose. If the label reset the font to common values
    // after drawing instead of putting back what it found, a font left at those values would hide
    // it.
    font->SetColor(SColor(255, 1, 2, 3));
    font->SetScaleX(0.75f);
    font->SetScaleY(0.5f);
    const FontLook before = FontLook::Of(*font);
    const char* longText = "A rather long line of text that cannot fit";
    // Draws the text in a fresh label with the given limit and returns the width that the glyphs
    // cover. Each call also checks that the font looks as it did before.
    const auto extent = [&](int limit) {
        MenuText label(nullptr, -1, 10);
        label.SetLayout(0x40000, kRow, sheet::kLabelFrame, 0, 0, 0, 0, limit);
        label.SetString(longText);
        Drawn();
        label.Draw();
        const zorvex::core::rect<int> box = BoundsWithout(Drawn(), nullptr);
        EXPECT_EQ(FontLook::Of(*font), before) << "limit " << limit;
        return box.LowerRightCorner.X - box.UpperLeftCorner.X;
    };
    // The label's box is only 7 wide, so a width above 200 also shows that the box itself does not
    // cut the text when the limit is 0.
    EXPECT_GT(extent(0), 200) << "no limit: the whole text";
    EXPECT_LE(extent(100), 100);
    // The lower bound is needed as well: a label that drew nothing would give a negative width and
    // pass the check above.
    EXPECT_GT(extent(100), 50);
}

// ---- the button -------------------------------------------------------------------------

TEST_F(WidgetTest, ButtonPressReleaseAndOneActivation) {
    MenuButton* button = Button("Play");
    button->SetTarget(12, false);
    ASSERT_EQ(button->GetState(), 1);
    const int x = CentreX(*button);
    const int y = CentreY(*button);

    Touch(*button, 0, x, y);
    EXPECT_EQ(button->GetState(), 2);
    EXPECT_EQ(menus->GetPressedId(), button->GetId());
    // Counted after the press, so a click played on the press would not be mistaken for the one on
    // release.
    const int clicksBefore = Plays(kClick);
    Touch(*button, 2, x, y);
    EXPECT_EQ(button->GetState(), 3);
    EXPECT_EQ(Plays(kClick), clicksBefore + 1) << "the click plays on release";
    // Release moves the button's id from the pressed slot to the activated slot. It stays there
    // until the activation ends, and until then the menu does not take touches.
    EXPECT_EQ(menus->GetActivatedId(), button->GetId());
    EXPECT_EQ(menus->GetPressedId(), -1);

    // The activation animation lasts two ticks (83 ms).
    std::vector<bool> activated;
    // After the first update 50 ms have passed, less than 83; after the second it is 100, so the
    // activation completes there. The third update takes the event back, which makes it last for
    // exactly one update. The target's command is queued on completion.
    for (int i = 0; i < 4; ++i) {
        button->Update(50);
        activated.push_back(button->WasActivated());
    }
    EXPECT_EQ(activated, (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(button->GetState(), 1);
    EXPECT_EQ(menus->GetActivatedId(), -1);
    EXPECT_EQ(menus->GetQueuedCommands(), std::vector<std::string>{"goto_screen:12"});

    // Released outside: back to normal without a sound.
    Touch(*button, 0, x, y);
    const int clicks = Plays(kClick);
    Touch(*button, 2, x + 500, y);
    EXPECT_EQ(button->GetState(), 1);
    EXPECT_EQ(Plays(kClick), clicks);
    EXPECT_EQ(menus->GetPressedId(), -1);
}

TEST_F(WidgetTest, ButtonTargets) {
    struct Case {
        int screen;
        bool replace;
        // What GetReplace returns after SetTarget. A screen of -1 turns a requested replace into
        // false, while screen 0 keeps it.
        bool storedReplace;
        std::vector<std::string> queued;
    };
    for (const Case& c : {Case{12, false, false, {"goto_screen:12"}}, Case{12, true, true, {"change_screen:12"}},
                          Case{-1, true, false, {}}, Case{0, true, true, {}}}) {
        // Empties the queue of the case before. Otherwise the commands of earlier cases would
        // still stand in front of the one compared below.
        menus->ProcessCommands();
        MenuButton* button = Button("Go");
        button->SetTarget(c.screen, c.replace);
        EXPECT_EQ(button->GetReplace(), c.storedReplace) << c.screen;
        // The states are entered directly, pressed and then activated, without touches. Three
        // updates of 50 ms then outlast the 83 ms of the activation.
        button->EnterState(2, true);
        button->EnterState(3, true);
        for (int i = 0; i < 3; ++i) button->Update(50);
        // No page is open, so going back has nowhere to go.
        EXPECT_EQ(menus->GetQueuedCommands(), c.queued) << c.screen;
    }
}

TEST_F(WidgetTest, OneButtonHoldsThePressAtATime) {
    MenuButton* first = Button("First");
    // Laid out on another frame than the first button, so that the two lie in different places.
    MenuButton* second = Button("Second", 9, sheet::kLabelFrame);
    const int x1 = CentreX(*first), y1 = CentreY(*first);
    const int x2 = CentreX(*second), y2 = CentreY(*second);
    // The slide below must really leave the first button, so the centre of the second may not lie
    // inside the first one's rectangle.
    ASSERT_FALSE(menuwidgets::Contains(first->GetTouchRect(), x2, y2));

    // The test passes each touch to both buttons by hand, which lets it choose which of them hears
    // an event first.
    Touch(*first, 0, x1, y1);
    Touch(*second, 0, x1, y1);
    ASSERT_EQ(first->GetState(), 2);
    const int animation = first->GetVisual()->GetAnimation();
    // Entering the pressed state again must not start its animation anew or lose the press,
    // whichever flag is passed.
    first->EnterState(2, false);
    first->EnterState(2, true);
    EXPECT_EQ(first->GetState(), 2) << "pressed already: nothing changes";
    EXPECT_EQ(first->GetVisual()->GetAnimation(), animation);
    EXPECT_EQ(menus->GetPressedId(), first->GetId());

    // The finger slides onto the second button, which hears it first.
    Touch(*second, 1, x2, y2);
    // Only here does the first button learn that the finger has left it, and it frees the pressed
    // id. The second was asked about this move already and was refused, so it needs another move
    // to take the press.
    Touch(*first, 1, x2, y2);
    EXPECT_EQ(second->GetState(), 1) << "refused while the first holds the press";
    EXPECT_EQ(first->GetState(), 1);
    EXPECT_EQ(menus->GetPressedId(), -1);
    Touch(*second, 1, x2, y2);
    EXPECT_EQ(second->GetState(), 2) << "taken on the next move";
    EXPECT_EQ(menus->GetPressedId(), second->GetId());

    // Hiding gives the press up.
    second->SetVisible(false);
    EXPECT_EQ(second->GetState(), 1);
    EXPECT_EQ(menus->GetPressedId(), -1);
}

TEST_F(WidgetTest, ButtonWithoutAnActivationToPlayCompletesAtTheNextUpdate) {
    // No activation animation; no drawing sprite (a sprite set not loaded).
    struct Case {
        int activation;
        int row;
    };
    // If either case waited for an animation to end, the button would stay in state 3 and its id
    // in the activated slot, and the menu would take no more touches.
    for (const Case& c : {Case{-1, kRow}, Case{9, 5}}) {
        auto* button = new MenuButton(page, -1, MenuItem::kKindButton);
        button->SetButtonLayout(-1, c.row, sheet::kBoxFrame, 0, 7, 8, c.activation, 1, 1, 0, 0, kClick);
        button->SetString("Stuck?");
        button->SetTarget(12, false);
        button->Update(0);
        Touch(*button, 0, CentreX(*button), CentreY(*button));
        Touch(*button, 2, CentreX(*button), CentreY(*button));
        ASSERT_EQ(button->GetState(), 3) << c.row;
        // 16 ms is much less than the 83 ms of a played activation, so completing here shows that
        // nothing was waited for.
        button->Update(16);
        EXPECT_TRUE(button->WasActivated()) << c.row;
        EXPECT_EQ(button->GetState(), 1) << c.row;
        EXPECT_EQ(menus->GetActivatedId(), -1) << c.row << ": the menu takes touches again";
        button->Update(16);
        EXPECT_FALSE(button->WasActivated()) << c.row;
        // Clears the goto_screen:12 that this case queued before the next one starts.
        menus->ProcessCommands();
    }
}

TEST_F(WidgetTest, DisabledButtonIsGreyAndIgnoresTouches) {
    MenuButton* button = Button("Off");
    button->SetEnabled(false);
    Touch(*button, 0, CentreX(*button), CentreY(*button));
    EXPECT_EQ(button->GetState(), 1);
    EXPECT_EQ(menus->GetPressedId(), -1);

    Drawn();
    button->Draw();
    const auto all = Drawn();
    // Holds the first corner's colour of each draw from the sheet. The comparison below therefore
    // fixes the number of pieces the body is drawn in, four, as well as their grey.
    std::vector<SColor> corners;
    int glyphs = 0;
    for (const auto& call : all) {
        if (call.Texture == SheetTexture()) {
            // Glyphs come from other textures than the sheet. A full red part picks out the white
            // text, so the darker shadow is not held to the alpha of 80.
            corners.push_back(call.Colors[0]);
        } else if (call.Colors[0].getRed() == 255) {
            ++glyphs;
            EXPECT_EQ(call.Colors[0].getAlpha(), 80u) << "the (white) text at alpha 80";
        }
    }
    EXPECT_EQ(corners, std::vector<SColor>(4, SColor(255, 80, 80, 80)));
    EXPECT_GT(glyphs, 0);

    button->SetEnabled(true);
    button->Draw();
    // Given a texture, Drawn returns only the calls that used it, here the body without its
    // glyphs.
    for (const auto& call : Drawn(SheetTexture())) EXPECT_EQ(call.Colors[0], SColor(255, 255, 255, 255));
}

TEST_F(WidgetTest, PressedButtonMovesItsTextButNotItsShadow) {
    SpriteFont* font = menus->GetFont(0);
    ASSERT_NE(font, nullptr);
    const FontLook before = FontLook::Of(*font);
    // Glyph rectangles of one draw: the text (white) and the shadow.
    struct Look {
        std::vector<zorvex::core::rect<int>> text, shadow;
    };
    const auto draw = [&](MenuButton& button) {
        Drawn();
        button.Draw();
        // Glyphs are sorted by colour alone: pure white is the text and everything else off the
        // sheet is the shadow. The sorting only works while the font draws in white.
        Look look;
        for (const auto& call : Drawn())
            if (call.Texture != SheetTexture())
                (call.Colors[0] == SColor(255, 255, 255, 255) ? look.text : look.shadow).push_back(call.Rect);
        EXPECT_EQ(FontLook::Of(*font), before);
        return look;
    };
    // Takes the rectangles by value, so the caller's list stays as it was recorded.
    const auto moved = [](std::vector<zorvex::core::rect<int>> rects, int dx, int dy) {
        for (auto& r : rects) r += zorvex::core::position2d<int>(dx, dy);
        return rects;
    };
    // With 0 the test sets a pressed offset of (0, 0); with 1 it keeps the button's default, which
    // is (-3, -2).
    for (int offset : {0, 1}) {
        MenuButton* button = Button("Hi");
        if (offset == 0) button->SetPressedOffset(0, 0);
        const Look normal = draw(*button);
        ASSERT_FALSE(normal.text.empty());
        EXPECT_EQ(normal.shadow, moved(normal.text, 1, 1)) << "one unit right and down";
        button->EnterState(2, true);
        const Look pressed = draw(*button);
        // With the default offset a glyph at (50, 40) moves to (47, 38) when pressed, while its
        // shadow stays at (51, 41), one unit right and down of the resting text.
        EXPECT_EQ(pressed.text, moved(normal.text, offset ? -3 : 0, offset ? -2 : 0));
        EXPECT_EQ(pressed.shadow, normal.shadow) << "the shadow stays";
        // Gives the press back. Only one button can hold it, so the next round's button could not
        // enter the pressed state otherwise.
        button->EnterState(1, true);
    }
}

TEST_F(WidgetTest, SizingUnderlayWidensTheTouchRectangleFromTheTextsLeft) {
    // Frame 86 of the sheet is 200 x 5: wider than the text, lower.
    struct Case {
        int pressedLeft;
        bool fromLeft;
    };
    // The left frame of the pressed underlay decides how the width is added: with 86 or 397 it is
    // laid out from the text's left, with 5 it is spread evenly on both sides.
    for (const Case& c : {Case{86, true}, Case{397, true}, Case{5, false}}) {
        MenuButton* button = Button("Wide");
        button->SetUnderlay(Sheet(), 86, 86, 86);
        button->SetPressedUnderlay(Sheet(), c.pressedLeft, 86, 86);
        // Button has already measured once, without an underlay, so the rectangles must be worked
        // out again after the two calls above.
        button->Update(0);
        const auto& text = button->GetTextRect();
        const auto& touch = button->GetTouchRect();
        const int e = text.UpperLeftCorner.X;
        int w = 0, h = 0;
        menus->GetFont(0)->MeasureString("Wide", w, h, nullptr);
        // The underlay only widens the rectangle when it is wider than the text, and all the
        // expected values below build on that.
        ASSERT_LT(w, 200);
        if (c.fromLeft) {
            // From the left, the rectangle begins 10 before the text and ends 190 after that same
            // edge, which makes the full 200 however wide the text is.
            EXPECT_EQ(touch.UpperLeftCorner.X, e - 10) << c.pressedLeft;
            EXPECT_EQ(touch.LowerRightCorner.X, e + 190) << c.pressedLeft;
        } else {
            // Centred, the spare width is halved. A text 60 wide gets (200 - 60) / 2 = 70 on each
            // side and spans e - 70 to e + 130.
            EXPECT_EQ(touch.UpperLeftCorner.X, e - (200 - w) / 2) << c.pressedLeft;
            EXPECT_EQ(touch.LowerRightCorner.X, e + w + (200 - w) / 2) << c.pressedLeft;
        }
        // The underlay is only 5 high, less than the text, and does not make the rectangle lower.
        EXPECT_EQ(touch.UpperLeftCorner.Y, text.UpperLeftCorner.Y) << "as high as the text";
        EXPECT_EQ(touch.LowerRightCorner.Y, text.LowerRightCorner.Y);
    }
    SpriteFont* font = menus->GetFont(0);
    EXPECT_EQ(font->GetUnderlay(), nullptr) << "the font's underlay is put back";
}

TEST_F(WidgetTest, ButtonCapturesAKey) {
    struct Case {
        int action;
        int key;
        std::string shown;
        int binding;
        bool sound;
    };
    // These bindings supply the letters that the captions below show: action 10 is shown together
    // with 12 as Q/W, and action 2 together with 14 as A/D. Action 5 stands alone.
    Profile().SetKeyBinding(10, 'Q');
    Profile().SetKeyBinding(12, 'W');
    Profile().SetKeyBinding(14, 'D');
    // The order of the cases matters. Key 27, Escape, leaves the binding alone and plays no sound,
    // so the last case still finds the Z that the case before it stored.
    for (const Case& c : {Case{10, 27, "Q/W", 'Q', false}, Case{2, 'A', "A/D", 'A', true},
                          Case{5, 'Z', "Z", 'Z', true}, Case{5, 27, "Z", 'Z', false}}) {
        MenuButton* button = Button("Key");
        button->m_keyAction = c.action;
        // State 4 waits for a key and state 5 takes it. Waiting clears the released-key flag, so a
        // key pressed before this line would be lost; that is why PressKey comes after it.
        button->EnterState(4, true);
        EXPECT_FALSE(kit.app().GetFlag()) << "waiting clears the released key";
        kit.PressKey(c.key);
        ASSERT_TRUE(kit.app().GetFlag());
        const int plays = Plays(kClick);
        button->EnterState(5, true);
        EXPECT_EQ(button->GetOwnString(), c.shown) << c.action << " " << c.key;
        EXPECT_EQ(Profile().GetKeyBinding(c.action), c.binding) << c.action << " " << c.key;
        EXPECT_EQ(Plays(kClick), plays + (c.sound ? 1 : 0)) << c.action << " " << c.key;
        // Touches are ignored while a key is captured.
        Touch(*button, 0, CentreX(*button), CentreY(*button));
        EXPECT_EQ(button->GetState(), 5);
    }
}

// ---- the sprite button ------------------------------------------------------------------

TEST_F(WidgetTest, SpriteButtonCyclesItsCaptionsOnActivation) {
    MenuSprite* sprite = SpriteButton();
    ASSERT_EQ(sprite->GetState(), 2) << "appeared";
    for (int id : {0x40004, 0x40107, 0x4010C}) sprite->AddStringId(id);
    // The listed ids are kept apart from the single string id, which stays unset while the list
    // supplies the caption.
    EXPECT_EQ(sprite->GetStringId(), -1);
    sprite->SetTarget(20, false);
    std::vector<std::string> shown{sprite->GetCaption()};
    // There are three captions and three activations, so the last one wraps from the end of the
    // list to its first entry.
    for (int i = 0; i < 3; ++i) {
        const int plays = Plays(kClick);
        EXPECT_TRUE(Activate(*sprite)) << i;
        EXPECT_EQ(Plays(kClick), plays + 1);
        shown.push_back(sprite->GetCaption());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Continue", "Sound", "Keyboard", "Continue"}));
    // Nothing processes the queue between the activations, so each adds one more copy of the same
    // command.
    EXPECT_EQ(menus->GetQueuedCommands(), std::vector<std::string>(3, "goto_screen:20"));
    EXPECT_EQ(menus->GetActivatedId(), -1);

    // A press that slides off and ends outside: normal again, no sound.
    Touch(*sprite, 0, 120, 110);
    EXPECT_EQ(sprite->GetState(), 3);
    // The press ends as soon as the finger leaves the box, not only at release, so the touch
    // ending outside finds nothing to activate.
    Touch(*sprite, 1, 300, 110);
    EXPECT_EQ(sprite->GetState(), 2);
    EXPECT_EQ(menus->GetPressedId(), -1);
    const int plays = Plays(kClick);
    Touch(*sprite, 2, 300, 110);
    EXPECT_EQ(Plays(kClick), plays);

    // Hiding a pressed sprite button releases the press.
    Touch(*sprite, 0, 120, 110);
    sprite->SetVisible(false);
    EXPECT_EQ(sprite->GetState(), 2);
    EXPECT_EQ(menus->GetPressedId(), -1);
}

TEST_F(WidgetTest, SpriteButtonTextAndStringIds) {
    MenuSprite* sprite = SpriteButton();
    sprite->SetText("Literal");
    EXPECT_STREQ(sprite->GetCaption(), "Literal");
    EXPECT_EQ(sprite->GetListIndex(), -1);
    // Adding an id to the list replaces the literal text and selects the new entry, moving the
    // index from -1 to 0.
    sprite->AddStringId(5);
    EXPECT_FALSE(sprite->IsLiteral());
    EXPECT_EQ(sprite->GetStringIdCount(), 1);
    EXPECT_EQ(sprite->GetListIndex(), 0);
    EXPECT_STREQ(sprite->GetCaption(), Text(5));
    EXPECT_EQ(sprite->GetStringIdAt(1), -1);
    EXPECT_EQ(sprite->GetStringIdAt(-1), -1);

    sprite->OnCommand("SetStringId 9", 0.0f);
    EXPECT_EQ(sprite->GetStringId(), 9);
    EXPECT_STREQ(sprite->GetCaption(), Text(9)) << "the id wins over the list";
    // Both sources have to be cleared. With only the single id gone, the caption would fall back
    // to the list, which still holds id 5.
    sprite->SetStringId(-1);
    sprite->ClearStringIds();
    EXPECT_EQ(sprite->GetCaption(), nullptr);
    Drawn();
    sprite->Draw();
    EXPECT_EQ(Drawn().size(), 1u) << "the body only, no caption";

    // An icon index past the icons is ignored.
    const SColor white(255, 255, 255, 255);
    sprite->AddIcon(sheet::kIcon, 0, &white);
    const SColor red(255, 255, 0, 0);
    sprite->SetIconColor(3, &red);
    sprite->SetIconFrame(-1, 2);
    // Of the three changes only this one names an icon that exists. Index 3 lies past the one icon
    // and -1 before it, so the white colour set when the icon was added must remain.
    sprite->SetIconFrame(0, sheet::kSquare);
    ASSERT_EQ(sprite->GetIcons().size(), 1u);
    EXPECT_EQ(sprite->GetIcons()[0].colour, white);
    EXPECT_EQ(sprite->GetIcons()[0].frame, sheet::kSquare);
}

TEST_F(WidgetTest, SpriteButtonCommands) {
    // The sheet has to be loaded under this name first, since the commands below are expected to
    // find it among the sprites.
    LoadSheet("menu", menutest::WidgetSheet());
    Sprite* menuSheet = kit.game().GetSpriteManager()->FindSprite("Sprites/menu.bsprite");
    ASSERT_NE(menuSheet, nullptr);
    MenuSprite* sprite = SpriteButton();
    struct Case {
        const char* command;
        Sprite* found;
    };
    // The name works with or without its .bsprite ending. An unknown name leaves the button with
    // no drawing sprite instead of keeping the last one, and the third case shows that it can
    // recover from that.
    for (const Case& c : {Case{"SetSprite Sprites/menu", menuSheet}, Case{"SetSprite Sprites/missing", nullptr},
                          Case{"SetSprite Sprites/menu.bsprite", menuSheet}}) {
        sprite->OnCommand(c.command, 0.0f);
        EXPECT_EQ(sprite->GetVisual()->GetDrawingSprite(), c.found) << c.command;
    }

    ASSERT_EQ(sprite->GetState(), 2);
    // 30 ms is less than one tick of about 42 ms, so it leaves a remainder behind. Without it the
    // zero checked below would prove nothing about a restart.
    sprite->GetVisual()->Update(30);
    sprite->OnCommand("SetAllAnimationsId 12", 0.0f);
    for (int which = 0; which < 5; ++which) EXPECT_EQ(sprite->GetAnimation(which), 12);
    EXPECT_EQ(sprite->GetVisual()->GetAnimation(), 12);
    EXPECT_TRUE(sprite->GetVisual()->IsLooping());
    EXPECT_EQ(sprite->GetVisual()->GetTickRemainder(), 0.0) << "restarted";

    sprite->OnCommand("SetString anything", 0.0f);
    EXPECT_EQ(sprite->GetStringId(), 0);
}

TEST_F(WidgetTest, SpriteButtonBindsAGamepadButton) {
    struct Case {
        int key;       // released before binding; 0 none
        int button;    // pressed before binding; -1 none
        int nextState;
        int binding;
        bool sound;
    };
    // A released key 27 wins over a pressed button and cancels, so the old binding 7 stays. Button
    // 8 is refused in the same silent way. Button 3 is stored with a click. With no input the next
    // state remains 6 and the waiting goes on.
    for (const Case& c : {Case{27, 3, 2, 7, false}, Case{0, 8, 2, 7, false}, Case{0, 3, 2, 3, true},
                          Case{0, -1, 6, 7, false}}) {
        MenuSprite* sprite = SpriteButton();
        sprite->m_boundAction = 4;
        Profile().SetGamepadBinding(4, 7);
        // Raised beforehand, so that the check after entering state 5 can show the flag being
        // cleared.
        g_pad.pressed = true;
        sprite->SetState(5);
        EXPECT_FALSE(g_pad.pressed) << "waiting clears the pressed button";
        EXPECT_FALSE(kit.app().GetFlag());
        if (c.key) kit.PressKey(c.key);
        // The key and the button have to arrive after state 5, which clears both, and before state
        // 6, which reads them.
        if (c.button >= 0) g_pad = {true, c.button};
        const int plays = Plays(kClick);
        sprite->SetState(6);
        // The outcome is read as the state to come next, not as the current state.
        EXPECT_EQ(sprite->GetNextState(), c.nextState) << c.key << " " << c.button;
        EXPECT_EQ(Profile().gamepadBindings[4], c.binding) << c.key << " " << c.button;
        EXPECT_EQ(Plays(kClick), plays + (c.sound ? 1 : 0)) << c.key << " " << c.button;
    }
}

// ---- the picture ------------------------------------------------------------------------

TEST_F(WidgetTest, PictureFramesClipsAndTheHalfSizePlace) {
    const zorvex::core::rect<std::int32_t> screen = Sprite::GetClipRect();
    auto* picture = new MenuPicture(page, -1, 13);
    picture->SetLayout(kRow, sheet::kPictureFrame, 0, sheet::kIcon);
    EXPECT_EQ(picture->GetX(), 50);
    EXPECT_EQ(picture->GetY(), 60);

    picture->Draw();
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].Rect, zorvex::core::rect<int>(50, 60, 66, 76));

    // The fractions are parts of the frame, not of the screen. For the 16 x 16 frame at (50, 60)
    // the right edge of the clip is 50 + 16 * 0.5 = 58 and the bottom 60 + 16 = 76.
    picture->SetClipFraction(0.0f, 0.0f, 0.5f, 1.0f);
    picture->Draw();
    drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    ASSERT_TRUE(drawn[0].HasClip);
    EXPECT_EQ(drawn[0].Clip, zorvex::core::rect<int>(50, 60, 58, 76)) << "half the frame from the picture";
    EXPECT_EQ(Sprite::GetClipRect(), screen) << "the clip is put back";

    picture->SetFrame(-1);
    // This clip is unlike the full screen one, so a draw that set the clip back to the screen
    // instead of leaving it alone would be noticed.
    Sprite::SetClipRect(1, 2, 3, 4, true);
    const zorvex::core::rect<std::int32_t> odd = Sprite::GetClipRect();
    picture->Draw();
    EXPECT_TRUE(Drawn().empty());
    EXPECT_EQ(Sprite::GetClipRect(), odd);
    // The clip belongs to the Sprite class, not to one sprite, so the odd rectangle would also cut
    // the draws that follow.
    Sprite::ResetDrawSettings();

    // The one half-size place of the front-end layout, at the same spot.
    auto* half = new MenuPicture(page, -1, 13);
    half->SetLayout(0, 56, 18, sheet::kIcon);
    half->Draw();
    drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    // The same icon measured 16 x 16 above and is 8 x 8 here, with its corner still at (50, 60).
    EXPECT_EQ(drawn[0].Rect, zorvex::core::rect<int>(50, 60, 58, 68));
    // The sprite is shared through the menu manager, so the halved scale must not outlast the
    // draw.
    EXPECT_EQ(menus->GetSpriteForSet(0)->GetScaleX(), uihost::ScaleX());

    // A new sprite keeps the place.
    picture->SetFrame(sheet::kIcon);
    picture->SetSprite(0);
    EXPECT_EQ(picture->GetSprite(), menus->GetSpriteForSet(0));
    EXPECT_EQ(picture->GetX(), 50);
}

// ---- the toggle switch ------------------------------------------------------------------

TEST_F(WidgetTest, ToggleFlipsByTouchAndCommand) {
    auto* toggle = new MenuToggle(page, -1, 8);
    // Of the four animations, 3 is the resting switch when on, 5 the resting switch when off and 6
    // the pressed one when off, as the checks below show.
    toggle->SetLayout(false, kRow, sheet::kToggleFrame, 0, 1, 3, 4, 5, 6, 0x40107, 0x40014, 0x40015, 2, 4, 4, kClick);
    ASSERT_TRUE(toggle->HasCaptionPoints());
    EXPECT_EQ(toggle->GetVisual()->GetAnimation(), 5) << "normal, off";

    // Commands are compared whole, and the trailing space is enough to make this one unknown.
    toggle->OnCommand("SwitchOn ", 0.0f);
    EXPECT_FALSE(toggle->IsOn());
    toggle->OnCommand("SwitchOn", 0.0f);
    EXPECT_TRUE(toggle->IsOn());
    EXPECT_EQ(toggle->GetVisual()->GetAnimation(), 3);
    toggle->OnCommand("SwitchOff", 0.0f);
    EXPECT_FALSE(toggle->IsOn());
    toggle->Update(16);
    EXPECT_FALSE(toggle->WasToggled()) << "commands raise no event";

    // The switch lies at (300, 400), 60 x 30. A touch that begins elsewhere
    // and ends on it flips it.
    Touch(*toggle, 0, 10, 10);
    EXPECT_EQ(toggle->GetState(), 1);
    const int plays = Plays(kClick);
    // Only the end of the touch counts for the flip. The switch was never pressed here, since the
    // touch began at (10, 10).
    Touch(*toggle, 2, 320, 410);
    EXPECT_TRUE(toggle->IsOn());
    EXPECT_EQ(Plays(kClick), plays + 1);
    EXPECT_FALSE(toggle->WasToggled()) << "published at the next update";
    // A second flip before the update: still one event.
    Touch(*toggle, 2, 320, 410);
    EXPECT_FALSE(toggle->IsOn());
    toggle->Update(16);
    EXPECT_TRUE(toggle->WasToggled());
    toggle->Update(16);
    EXPECT_FALSE(toggle->WasToggled());

    // SetOn while pressed keeps the pressed animation of the old value.
    Touch(*toggle, 0, 320, 410);
    ASSERT_EQ(toggle->GetState(), 2);
    EXPECT_EQ(toggle->GetVisual()->GetAnimation(), 6);
    // The value changes at once, but the picture waits. Once the finger slides off, the resting
    // state picks its animation from the new value, going from 6 to 3.
    toggle->SetOn(true);
    EXPECT_TRUE(toggle->IsOn());
    EXPECT_EQ(toggle->GetVisual()->GetAnimation(), 6);
    Touch(*toggle, 1, 10, 10);
    EXPECT_EQ(toggle->GetState(), 1);
    EXPECT_EQ(toggle->GetVisual()->GetAnimation(), 3);
    EXPECT_EQ(menus->GetPressedId(), -1);

    // Disabled: ignores touches.
    toggle->SetEnabled(false);
    Touch(*toggle, 2, 320, 410);
    EXPECT_TRUE(toggle->IsOn());
    EXPECT_EQ(toggle->GetVisual()->GetColor(), SColor(255, 80, 80, 80));
}

TEST_F(WidgetTest, ToggleCaptionsSitAtTheMarkersPoints) {
    SpriteFont* font = menus->GetFont(4);
    ASSERT_NE(font, nullptr);
    const FontLook before = FontLook::Of(*font);
    // The caption's box when on and when off, with one text for both.
    std::vector<zorvex::core::rect<int>> boxes;
    for (bool on : {true, false}) {
        MenuToggle toggle(nullptr, -1, 8);
        // Both captions use the same string, so the two boxes are equal in size and differ only by
        // where the markers put them.
        toggle.SetLayout(on, kRow, sheet::kToggleFrame, 0, 1, 3, 4, 3, 4, -1, 0x40004, 0x40004, 2, 4, 4, kClick);
        Drawn();
        toggle.Draw();
        // Leaves out the draws from the sheet, which are the switch itself, so that only the
        // caption's glyphs shape the box.
        boxes.push_back(BoundsWithout(Drawn(), SheetTexture()));
        EXPECT_EQ(FontLook::Of(*font), before);
    }
    // Centred on the switch's position (300, 400) plus its animation's
    // offset (0) plus the marker's point: (10, 8) on, (40, 8) off.
    EXPECT_TRUE(boxes[0].isPointInside({310, 408})) << boxes[0].UpperLeftCorner.X << " " << boxes[0].UpperLeftCorner.Y;
    // The markers lie 40 - 10 = 30 apart across and at the same height.
    EXPECT_EQ(boxes[1].UpperLeftCorner.X - boxes[0].UpperLeftCorner.X, 30);
    EXPECT_EQ(boxes[1].UpperLeftCorner.Y, boxes[0].UpperLeftCorner.Y);

    // A plain element gives no caption points: no captions.
    MenuToggle plain(nullptr, -1, 8);
    plain.SetLayout(true, kRow, sheet::kBoxFrame, 0, 0, 3, 4, 5, 6, -1, 0x40004, 0x40107, 2, 4, 4, kClick);
    EXPECT_FALSE(plain.HasCaptionPoints());
    Drawn();
    plain.Draw();
    for (const auto& call : Drawn()) EXPECT_EQ(call.Texture, SheetTexture());
}

// ---- the slider -------------------------------------------------------------------------

TEST_F(WidgetTest, SliderMapsValuesToTheKnob) {
    // Track 100 to 300, knob 20 wide, range 0 to 100.
    auto* slider = new MenuSlider(page, -1, 6);
    slider->SetLayout(kRow, sheet::kSliderFrame, 0, 1, 2, 0, 1, 0, 1, 0, 100, 0x40107, 2, 335, 336);
    ASSERT_FALSE(slider->IsVertical());
    struct Case {
        float value;
        int knob;
    };
    // The knob's centre keeps half a knob from each end, so it runs from 110 to 290, 180 in all.
    // The value 25 lands at 110 + 180 * 25 / 100 = 155.
    for (const Case& c : {Case{50, 200}, Case{0, 110}, Case{100, 290}, Case{25, 155}}) {
        slider->SetValue(c.value);
        EXPECT_EQ(slider->GetKnobPosition(), c.knob) << c.value;
        EXPECT_FLOAT_EQ(slider->GetValue(), c.value);
    }
    slider->Update(16);
    EXPECT_FALSE(slider->WasChanged()) << "SetValue raises no event";

    // A container's "SetValue" carries 0.
    slider->SetValue(50);
    // The command is sent to the page, which passes it on to the slider; the value travels in the
    // second argument.
    page->OnCommand("SetValue", 0.0f);
    EXPECT_EQ(slider->GetKnobPosition(), 110);

    // Dragging: the knob follows the finger, kept half a knob inside.
    const int pressPlays = Plays(335);
    // The press alone moves the knob from 110 to 200, so there is a change to report before any
    // drag.
    Touch(*slider, 0, 200, 305);
    EXPECT_TRUE(slider->IsDragging());
    EXPECT_EQ(menus->GetPressedId(), slider->GetId());
    EXPECT_EQ(Plays(335), pressPlays + 1);
    slider->Update(16);
    EXPECT_TRUE(slider->WasChanged());
    slider->Update(16);
    EXPECT_FALSE(slider->WasChanged());
    // Only x matters during a drag. The finger is far below the track here, and its x of 50 is
    // held at the lower end, 110.
    Touch(*slider, 1, 50, 500);
    EXPECT_EQ(slider->GetKnobPosition(), 110);
    Touch(*slider, 1, 400, 305);
    EXPECT_EQ(slider->GetKnobPosition(), 290);
    slider->Update(16);
    EXPECT_TRUE(slider->WasChanged());
    const int releasePlays = Plays(336);
    Touch(*slider, 2, 400, 500);
    EXPECT_FALSE(slider->IsDragging());
    EXPECT_EQ(menus->GetPressedId(), -1);
    EXPECT_EQ(Plays(336), releasePlays + 1);
    EXPECT_EQ(slider->GetKnobPosition(), 290) << "released off the track: stays";
    // The value is read back from the knob: (290 - 110) / 180 * 100 = 100.
    EXPECT_FLOAT_EQ(slider->GetValue(), 100.0f);

    // Disabled: black, and it still follows the finger.
    slider->SetEnabled(false);
    EXPECT_EQ(slider->GetKnob()->GetColor(), SColor(255, 0, 0, 0));
    EXPECT_EQ(slider->GetTrack()->GetColor(), SColor(255, 0, 0, 0));
    Touch(*slider, 0, 150, 305);
    EXPECT_EQ(slider->GetKnobPosition(), 150);
    Touch(*slider, 2, 150, 305);
}

TEST_F(WidgetTest, SliderWithoutARangeKeepsItsKnobAtTheStart) {
    struct Case {
        int minimum, maximum;
        int knobElement;  // the track itself as the knob: no room to move
    };
    // In the first case the range is 40 - 40 = 0, in the second the knob is as long as the track
    // and has no way to go. Mapping between value and position would divide by zero in one
    // direction or the other, so the value is held at the minimum.
    for (const Case& c : {Case{40, 40, 1}, Case{0, 100, 0}}) {
        MenuSlider slider(nullptr, -1, 6);
        slider.SetLayout(kRow, sheet::kSliderFrame, 0, c.knobElement, 2, 0, 1, 0, 1, c.minimum, c.maximum, -1, 2,
                         335, 336);
        slider.SetValue(70);
        const float value = slider.GetValue();
        EXPECT_EQ(value, static_cast<float>(c.minimum)) << c.maximum;
        EXPECT_FALSE(std::isnan(value));
        slider.SetValue(10);
        EXPECT_EQ(slider.GetValue(), value);
    }
}

// ---- the touch pad and the image --------------------------------------------------------

TEST_F(WidgetTest, TouchPadFollowsTheFingerItTook) {
    // The pad spans (500, 60) to (540, 240).
    auto* pad = new MenuTouchPad(page, -1, 13);
    pad->SetLayout(kRow, sheet::kButtonsFrame, 0, 2);
    EXPECT_TRUE(pad->CapturesTouch());
    EXPECT_EQ(pad->GetTouchRect(), menuwidgets::Rect16(500, 60, 540, 240));
    float x = 0, y = 0;

    // A touch beginning outside is not followed.
    Touch(*pad, 0, 400, 100);
    // This point lies inside the pad, but the touch began at x 400, left of it, so the move is
    // ignored.
    Touch(*pad, 1, 510, 100);
    pad->Update(16);
    EXPECT_FALSE(pad->HasMoved());
    EXPECT_EQ(pad->GetState(), 1);

    Touch(*pad, 0, 510, 100);
    EXPECT_EQ(pad->GetState(), 2);
    EXPECT_EQ(menus->GetPressedId(), pad->GetId());
    Touch(*pad, 1, 520, 104);
    pad->GetPosition(&x, &y);
    EXPECT_EQ(x, 520.0f);
    EXPECT_EQ(y, 104.0f);
    pad->GetDelta(&x, &y);
    EXPECT_EQ(x, 10.0f);
    EXPECT_EQ(y, 4.0f);
    EXPECT_FALSE(pad->HasMoved()) << "published at the next update";
    pad->Update(16);
    EXPECT_TRUE(pad->HasMoved());
    // Takes the event back at once, without waiting for an update.
    pad->ClearEvents();
    EXPECT_FALSE(pad->HasMoved());
    Touch(*pad, 2, 530, 100);
    pad->GetDelta(&x, &y);
    // On release the difference is formed the other way round: the last move (520, 104) less the
    // end (530, 100) gives (-10, 4). During a move it is the new point less the old.
    EXPECT_EQ(x, -10.0f) << "the end is taken as the previous point";
    EXPECT_EQ(y, 4.0f);
    EXPECT_EQ(pad->GetState(), 1);
    EXPECT_EQ(menus->GetPressedId(), -1);

    // A refused press still records where it began.
    menus->SetPressedId(12345);
    Touch(*pad, 0, 505, 70);
    EXPECT_EQ(pad->GetState(), 1);
    EXPECT_TRUE(pad->IsTouching());
    pad->GetPosition(&x, &y);
    EXPECT_EQ(x, 505.0f);
    EXPECT_EQ(y, 70.0f);
}

TEST_F(WidgetTest, ImageDrawsItsTextureIntoItsRectangle) {
    auto* image = new MenuImage(page, -1, 16);
    image->SetLayout(nullptr, kRow, sheet::kBoxFrame, 0);
    EXPECT_EQ(image->GetState(), 1);
    EXPECT_EQ(image->GetX(), 100);
    EXPECT_EQ(image->GetWidth(), 40);
    EXPECT_EQ(image->GetHeight(), 20);
    Drawn();
    image->Draw();
    EXPECT_TRUE(Drawn().empty()) << "no texture";
    image->SetTexture(Sheet()->GetTexture(0));
    // The texture is set by now, so an empty record can only come from state 0.
    image->SetState(0);
    image->Draw();
    EXPECT_TRUE(Drawn().empty()) << "hidden";
    image->SetState(1);
    image->SetPosition(10, 20);
    image->SetSize(30, 40);
    image->Draw();
    const auto drawn = Drawn();
    // Draws the same rectangle directly as a reference, so the test does not have to state how the
    // manager turns position and size into a drawn rectangle.
    MenuManager::DrawTextureRect(Sheet()->GetTexture(0), 10, 20, 30, 40, 0);
    const auto direct = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    ASSERT_EQ(direct.size(), 1u);
    EXPECT_EQ(drawn[0].Rect, direct[0].Rect) << "the texture drawn into (10, 20), 30 x 40";
    EXPECT_EQ(drawn[0].Texture, SheetTexture());
}

// ---- the animation and the colour rectangle ---------------------------------------------

TEST_F(WidgetTest, AnimationLoopsAndRestarts) {
    auto* animation = new MenuAnimation(page, -1, 17);
    EXPECT_EQ(animation->GetState(), 0);
    animation->SetLayout(kRow, sheet::kBoxFrame, 0, 2);
    EXPECT_EQ(animation->GetState(), 1);
    EXPECT_EQ(animation->GetVisual()->GetAnimation(), 2);
    EXPECT_TRUE(animation->GetVisual()->IsLooping());
    // 50 ms is a little more than one tick of about 42 ms, so the animation stands at tick 1.
    animation->Update(50);
    EXPECT_EQ(animation->GetVisual()->GetTick(), 1);
    // The state is 1 already; setting it again still restarts the animation.
    animation->SetState(1);
    EXPECT_EQ(animation->GetVisual()->GetTick(), 0) << "restarted";
    Drawn();
    animation->Draw();
    EXPECT_EQ(Drawn().size(), 1u);
    animation->SetState(0);
    animation->Draw();
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(WidgetTest, ColourRectangleSpansTwoElementsAndKeepsItsLayoutSize) {
    // From (500, 60) to the bottom-right corner of (500, 220) 40 x 20.
    auto* rect = new MenuColorRect(page, -1, 18);
    Drawn();
    rect->Draw();
    EXPECT_TRUE(Drawn().empty()) << "hidden until laid out";
    rect->SetLayout(kRow, sheet::kButtonsFrame, 0, 2);
    EXPECT_EQ(rect->GetLayoutWidth(), 40);
    // The lower element starts at 220 and is 20 high, so the height runs from 60 to 240.
    EXPECT_EQ(rect->GetLayoutHeight(), 180);
    rect->SetColor(SColor(255, 10, 20, 30));
    rect->Draw();
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].Rect, zorvex::core::rect<int>(500, 60, 540, 240));
    EXPECT_EQ(drawn[0].Colors[0], SColor(255, 10, 20, 30));

    // Changes what is drawn but not the layout size, which keeps the 40 x 180 worked out from the
    // two elements.
    rect->SetSize(10, 5);
    rect->SetPosition(20, 30);
    EXPECT_EQ(rect->GetLayoutWidth(), 40);
    EXPECT_EQ(rect->GetLayoutHeight(), 180);
    rect->Draw();
    drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].Rect, zorvex::core::rect<int>(20, 30, 30, 35));
}

// ---- the scrolling text and the credits -------------------------------------------------

TEST_F(WidgetTest, ScrollTextWrapsAroundKeepingTheOvershoot) {
    // The box spans the button boxes of frame 10: (500, 60) to (540, 240).
    MenuScrollText text(nullptr, -1, 11);
    text.SetLayout(-1, kRow, sheet::kButtonsFrame, 0, 2, 0, 0, 2, 0, 0, false, true, 0.0f, -30.0f, false, true);
    text.SetString("One two three four five six");
    // The text is wrapped while drawing, so GetWrappedText and the height measured from it are
    // only of use after this call.
    text.Draw();
    ASSERT_FALSE(text.GetWrappedText().empty());
    EXPECT_NE(text.GetWrappedText().find('\n'), std::string::npos) << "wrapped to the box";
    int w = 0, h = 0;
    menus->GetFont(2)->MeasureString(text.GetWrappedText().c_str(), w, h, nullptr);
    ASSERT_GT(h, 0);
    text.Update(1000);
    EXPECT_FLOAT_EQ(text.GetOffsetY(), -30.0f);
    // Past its own height: back at the start less the overshoot.
    text.Update(static_cast<int>((static_cast<float>(h) - 30.0f + 6.0f) * 1000.0f / 30.0f));
    EXPECT_NEAR(text.GetOffsetY(), -6.0f, 0.01f);

    // A drag that ends outside the box still applies its last movement.
    text.OnTouchBegan(510.0f, 100.0f);
    ASSERT_TRUE(text.IsDragging());
    text.OnTouchMoved(510.0f, 90.0f);
    text.Update(1000);
    EXPECT_NEAR(text.GetOffsetY(), -16.0f, 0.01f) << "no automatic movement while dragged";
    // From 90 to 75 is another -15, which takes the offset from -16 to -31, even though x = 700 is
    // far outside the box.
    text.OnTouchEnded(700.0f, 75.0f);
    EXPECT_NEAR(text.GetOffsetY(), -31.0f, 0.01f);
    EXPECT_FALSE(text.IsDragging());
    // A touch outside the box does not drag.
    text.OnTouchBegan(10.0f, 10.0f);
    EXPECT_FALSE(text.IsDragging());
}

TEST_F(WidgetTest, ScrollTextCommands) {
    MenuScrollText text(nullptr, -1, 11);
    text.SetLayout(0x40004, kRow, sheet::kButtonsFrame, 0, 2, 1, 1, 2, 0, 40, true, true, 0.0f, 0.0f, false, false);
    // An own string takes the place of the layout's id 0x40004, which becomes -1.
    text.SetString("own");
    EXPECT_EQ(text.GetStringId(), -1);
    text.OnCommand("xSetStringId 1", 0.0f);
    EXPECT_EQ(text.GetStringId(), -1) << "matched only at the start";
    text.OnCommand("SetStringId 12", 0.0f);
    EXPECT_EQ(text.GetStringId(), 12);
    text.OnCommand("SetText anything", 0.0f);
    text.OnCommand("SetString name", 0.0f);
    EXPECT_EQ(text.GetStringId(), 0);
}

TEST_F(DoubleScreenWidgetTest, ScrollTextResetsToItsScaledStart) {
    ASSERT_EQ(uihost::ScaleX(), 2.0f);
    ASSERT_EQ(uihost::ScaleY(), 2.0f);
    MenuScrollText text(nullptr, -1, 11);
    text.SetLayout(0x40004, kRow, sheet::kButtonsFrame, 0, 2, 1, 1, 2, 0, 40, true, true, 0.0f, 0.0f, false, false);
    // The layout stores the start of 40 as given, while ResetScroll further down goes to 40 * 2 =
    // 80.
    EXPECT_EQ(text.GetOffsetY(), 40.0f);
    text.OnCommand("SetStringId 12", 0.0f);
    // Dragged away (touch points are screen pixels: 1020, 200 is inside).
    text.OnTouchBegan(1020.0f, 200.0f);
    ASSERT_TRUE(text.IsDragging());
    // The drag moves the text by the plain difference in screen pixels, 1060 - 1020 = 40, without
    // dividing by the scale.
    text.OnTouchEnded(1060.0f, 180.0f);
    EXPECT_EQ(text.GetOffsetX(), 40.0f);
    text.OnCommand("ResetScroll", 0.0f);
    // ResetScroll moves the text back but keeps the string chosen by the command before.
    EXPECT_EQ(text.GetStringId(), 12);
    EXPECT_EQ(text.GetOffsetX(), 0.0f);
    EXPECT_EQ(text.GetOffsetY(), 80.0f);
}

TEST_F(WidgetTest, CreditsRollBuildsItsParagraphsWithTheVersion) {
    MenuCredits credits(nullptr, -1, 2);
    credits.SetCreditsLayout(kRow, sheet::kButtonsFrame, 0, 2, 2);
    EXPECT_FALSE(credits.IsBuilt());
    // The paragraphs are built in the first update, not in the layout; 0 ms is enough and leaves
    // the roll at its start.
    credits.Update(0);
    ASSERT_TRUE(credits.IsBuilt());
    // The paragraphs are already wrapped to the box, with line breaks where spaces were. Turning
    // them back into spaces makes a paragraph comparable with its string from the text table.
    const auto plain = [&](int k) {
        std::string paragraph = credits.GetParagraph(k);
        for (char& c : paragraph)
            if (c == '\n') c = ' ';
        return paragraph;
    };
    const std::string version = kit.app().GetVersion();
    EXPECT_EQ(version, Application::kVersion);
    // Paragraph 1 is the one that carries the version, put after its text with a space between.
    EXPECT_EQ(plain(1), std::string(Text(0x80001)) + " " + version + "  ");
    for (int k : {0, 2, 49, 51, 80}) EXPECT_EQ(plain(k), std::string(Text(0x80000 + k)) + "  ") << k;
    // Two spaces follow the text in the paragraphs checked above, but not in 50 and 81.
    for (int k : {50, 81}) EXPECT_EQ(plain(k), Text(0x80000 + k)) << k;
    EXPECT_GT(credits.GetParagraphHeight(0), 0);

    // It rolls up at 30 a second from the bottom of its box (180 high).
    credits.Draw();
    EXPECT_GT(credits.GetTotalHeight(), 0);
    credits.Update(1000);
    EXPECT_FLOAT_EQ(credits.GetOffsetY(), -30.0f);
    // Init discards the built paragraphs and the offset; the next update builds them again.
    credits.Init();
    EXPECT_FALSE(credits.IsBuilt());
    EXPECT_EQ(credits.GetOffsetY(), 0.0f) << "the roll starts again";
    credits.Update(0);
    EXPECT_TRUE(credits.IsBuilt());
}
