// Static text and the environment's tool tip, button, check box and image
// on the recording driver.
#include "GUITestSupport.h"
#include "zorvex/core/timer.h"
#include "zorvex/gui/CGUIButton.h"
#include "zorvex/gui/CGUIImage.h"
#include "zorvex/gui/CGUIStaticText.h"
#include "zorvex/gui/IGUICheckBox.h"
#include "zorvex/gui/IGUIElementFactory.h"
#include "zorvex/gui/IGUIFont.h"
#include "zorvex/gui/IGUIInOutFader.h"
#include "zorvex/gui/IGUISkin.h"
#include "zorvex/gui/IGUISpriteBank.h"
#include "zorvex/gui/IGUIWindow.h"

namespace {

using namespace guitest;

// Key codes passed to the fixture's key() helper. Return and Space work as press keys in the tests
// below, and Escape cancels a press begun with either.
constexpr s32 Return = 0x0D;
constexpr s32 Escape = 0x1B;
constexpr s32 Space = 0x20;

// Shared base for the widget tests. It measures text with the skin's own font, so the expected
// widths follow the font in use instead of being fixed numbers.
class WidgetTest : public GUITest
{
protected:
  // With the clock frozen, time moves only through core::setVirtualTime, which lets the tool tip
  // tests step to the exact millisecond at which the tip appears.
  WidgetTest() { freezeClock(); }

  IGUIFont* font() { return Env->getSkin()->getFont(); }
  s32 width(const wchar_t* text) { return font()->getDimension(text).Width; }
  // Adds a borderless text with word wrap on, at the origin and 100 high. The cast gives access to
  // getBrokenLines(), so the environment has to create a CGUIStaticText here.
  CGUIStaticText* wrapped(const wchar_t* text, s32 elementWidth)
  {
    return static_cast<CGUIStaticText*>(Env->addStaticText(text, Rect(0, 0, elementWidth, 100), false, true));
  }
  boost::intrusive_ptr<video::ITexture> texture(u32 w, u32 h, const char* name)
  {
    return Video->getTextureManager()->addTexture(core::dimension2d<u32>(w, h), name, video::EPF_R8G8B8A8, false);
  }
  // The GUI events reaching an element that stands for the parent.
  TestElement* parent() { return add(Rect(0, 0, 640, 480)); }
};

using Lines = std::vector<core::stringw>;

// ---------------------------------------------------------------------------
// Static text

TEST_F(WidgetTest, WordWrapBreaksLines)
{
  // Wide enough that none of the short texts wraps for lack of room; the breaks in the table come
  // from line-end characters alone.
  const s32 wide = 600;
  struct Case
  {
    const wchar_t* text;
    Lines lines;
  };
  // A line ended by a break keeps a trailing space, so "ab\n" gives "ab " and then an empty line.
  // Empty text still gives one empty line, and a hyphen does not break a line that fits.
  const Case cases[] = {
      {L"ab\r\ncd", {L"ab ", L"cd"}},
      {L"ab\n", {L"ab ", L""}},
      {L"", {L""}},
      {L"a-b c", {L"a-b c"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wrapped(c.text, wide)->getBrokenLines(), c.lines) << core::stringc(c.text, c.text + wcslen(c.text));

  CGUIStaticText* crlf = wrapped(L"ab\r\ncd", wide);
  EXPECT_EQ(core::stringw(crlf->getText()), L"ab\rcd") << "the line feed after a carriage return is removed";

  // A first word wider than the room stands alone after an empty line.
  CGUIStaticText* longWord = wrapped(L"abcdefgh x", width(L"abcdefgh") / 2 + 6);
  // Six pixels of the element's width are not available to the text, so this element leaves room
  // for half the word. The assertion stops the test before the two index accesses if fewer lines
  // come back.
  ASSERT_GE(longWord->getBrokenLines().size(), 2u);
  EXPECT_EQ(longWord->getBrokenLines()[0], L"");
  EXPECT_EQ(longWord->getBrokenLines()[1], L"abcdefgh");

  // The room test is strict: a line exactly as wide as the room breaks.
  const s32 exact = width(L"ab") + width(L" ") + width(L"c") + width(L"d");
  // At exact + 6 the room equals the line's width and the line breaks. At exact + 7 there is one
  // pixel to spare and the text stays whole.
  EXPECT_EQ(wrapped(L"ab cd", exact + 6)->getBrokenLines(), (Lines{L"ab", L"cd"}));
  EXPECT_EQ(wrapped(L"ab cd", exact + 7)->getBrokenLines(), (Lines{L"ab cd"}));

  // After a hyphen the hyphen stays on the first line.
  const s32 hyphen = width(L"ab") + width(L"-") + width(L"c") + width(L"d");
  EXPECT_EQ(wrapped(L"ab-cd", hyphen + 6)->getBrokenLines(), (Lines{L"ab-", L"cd"}));

  // Text height is the number of broken lines times glyph height plus kerning height. Empty text
  // therefore still has the height of one line, and the final line feed in "ab\n" adds a second.
  const s32 lineHeight = font()->getDimension(L"A").Height + font()->getKerningHeight();
  EXPECT_EQ(wrapped(L"", wide)->getTextHeight(), lineHeight);
  EXPECT_EQ(wrapped(L"ab\n", wide)->getTextHeight(), 2 * lineHeight);
}

TEST_F(WidgetTest, StaticTextWithOverrideFontAndNoSkin)
{
  // Fetched before the skin is removed, because font() reaches the font through the skin.
  IGUIFont* f = font();
  IGUIStaticText* text = Env->addStaticText(L"hello", Rect(0, 0, 200, 20), false, false);
  text->setOverrideFont(f);
  IGUISkin* skin = Env->getSkin();
  // The extra reference keeps the skin alive while the environment does not refer to it, so that
  // it can be put back at the end. It is dropped only after setSkin() has taken the skin again.
  skin->grab();
  Env->setSkin(nullptr);
  // The width is still measured with the override font when there is no skin, but the height is
  // reported as 0.
  EXPECT_EQ(text->getTextWidth(), f->getDimension(L"hello").Width);
  EXPECT_GT(text->getTextWidth(), 0);
  EXPECT_EQ(text->getTextHeight(), 0);
  Video->clearCalls();
  Env->drawAll();
  EXPECT_TRUE(rectangles().empty()) << "nothing is drawn without a skin";
  Env->setSkin(skin);
  skin->drop();
}

TEST_F(WidgetTest, StaticTextDrawsBackgroundBorderAndOverrideColour)
{
  // The arguments turn the border and the background fill on and word wrap off, so the background,
  // the border and the glyph are drawn by one element.
  IGUIStaticText* text = Env->addStaticText(L"x", Rect(10, 10, 110, 30), true, false, nullptr, -1, true);
  text->setBackgroundColor(video::SColor(255, 1, 2, 3));
  text->setOverrideColor(video::SColor(255, 9, 8, 7));
  EXPECT_TRUE(text->isOverrideColorEnabled());
  Video->clearCalls();
  Env->drawAll();
  // The recorded rectangles are in drawing order. The first is the background over the whole
  // element and the last is the glyph, which the border case moves right by at least the skin's
  // text distance.
  const auto calls = rectangles();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].Rect, Rect(10, 10, 110, 30));
  EXPECT_EQ(calls[0].Color, video::SColor(255, 1, 2, 3));
  EXPECT_EQ(calls.back().Color, video::SColor(255, 9, 8, 7)) << "the glyph is drawn last, in the override colour";
  EXPECT_GE(calls.back().Rect.UpperLeftCorner.X, 10 + Env->getSkin()->getSize(EGDS_TEXT_DISTANCE_X));
}

// ---------------------------------------------------------------------------
// Tool tip

TEST_F(WidgetTest, ToolTipShowsAfterTheDelayAndMovesWithTheHover)
{
  TestElement* a = add(Rect(0, 100, 50, 150));
  TestElement* b = add(Rect(100, 100, 150, 150));
  a->setToolTipText(L"tip a");
  b->setToolTipText(L"tip b");
  // The hover over the first element starts at 5000. With a delay of 1000 ms, a draw at 5999 shows
  // nothing and a draw at 6000 creates the tip.
  core::setVirtualTime(5000);
  Env->postEventFromUser(mouse(10, 120));
  core::setVirtualTime(5999);
  Env->drawAll();
  EXPECT_EQ(Env->getToolTip().element, nullptr);
  core::setVirtualTime(6000);
  Env->drawAll();
  IGUIElement* tip = Env->getToolTip().element;
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(core::stringw(tip->getText()), L"tip a");
  // The tip is a sub-element placed directly under the root, not under the hovered element, and it
  // is exactly as high as its text.
  EXPECT_TRUE(tip->isSubElement());
  EXPECT_EQ(tip->getParent(), root());
  EXPECT_EQ(tip->getRelativePosition().LowerRightCorner.Y - tip->getRelativePosition().UpperLeftCorner.Y,
            static_cast<IGUIStaticText*>(tip)->getTextHeight());

  // Moving to the second element removes the visible tip and sets lastTime to 5500, 500 ms after
  // the first hover began, rather than to the current 7000. The next draw is then 1500 ms past it,
  // more than the delay, and shows the new tip at once.
  core::setVirtualTime(7000);
  Env->postEventFromUser(mouse(110, 120));
  EXPECT_EQ(Env->getToolTip().element, nullptr);
  EXPECT_EQ(Env->getToolTip().lastTime, 5500u);
  // The old tip may already be destroyed, so its address is compared with the root's children and
  // never dereferenced.
  EXPECT_EQ(std::find(root()->getChildren().begin(), root()->getChildren().end(), tip), root()->getChildren().end());
  Env->drawAll();
  ASSERT_NE(Env->getToolTip().element, nullptr);
  EXPECT_EQ(core::stringw(Env->getToolTip().element->getText()), L"tip b");
}

// The pointer is placed near the top right corner, where a tip drawn above and beside it would
// leave the 640-pixel-wide screen. The draw comes 2000 ms after the hover starts, well past the
// delay.
TEST_F(WidgetTest, ToolTipStaysOnTheScreen)
{
  TestElement* corner = add(Rect(600, 0, 640, 40));
  corner->setToolTipText(L"a long tool tip");
  core::setVirtualTime(10000);
  Env->postEventFromUser(mouse(630, 5));
  core::setVirtualTime(12000);
  Env->drawAll();
  IGUIElement* tip = Env->getToolTip().element;
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->getAbsolutePosition().LowerRightCorner.X, 640) << "shifted left at the right edge";
  EXPECT_EQ(tip->getAbsolutePosition().UpperLeftCorner.Y, 0) << "shifted down at the top";
}

// ---------------------------------------------------------------------------
// Button

class ButtonTest : public WidgetTest
{
protected:
  // The button's parent is the recording element, so events the button posts or does not consume
  // can be read from Parent->events. The parent sits at the origin, which makes the button's
  // relative and absolute rectangles the same.
  ButtonTest()
  {
    Parent = parent();
    Button = static_cast<CGUIButton*>(Env->addButton(Rect(10, 10, 110, 50), Parent, -1, L"ok"));
  }
  // Hands the event straight to the button, so it also receives mouse events outside its
  // rectangle. The result tells whether the button consumed the event.
  bool mouseAt(s32 x, s32 y, s32 kind) { return Button->onEvent(mouse(x, y, kind)); }
  // Counts the clicks recorded since Parent->events was last cleared; each comparison adds 0 or 1.
  std::size_t clicks() const
  {
    std::size_t n = 0;
    for (s32 kind : Parent->guiEvents())
      n += kind == GUI_EVENT_BUTTON_CLICKED;
    return n;
  }
  TestElement* Parent;
  CGUIButton* Button;
};

// The button spans x 10 to 110, so a release at 50 is inside and one at 300 is outside. Both are
// consumed, even when no click results.
TEST_F(ButtonTest, MouseClicks)
{
  struct Case
  {
    bool push;
    bool pressFirst;
    s32 releaseX;
    std::size_t clicks;
    bool pressedAfter;
  };
  const Case cases[] = {
      {false, true, 50, 1, false},  // press, release inside
      {false, true, 300, 0, false}, // press, leave, release
      {false, false, 50, 0, false}, // release without press
      {true, false, 50, 1, true},   // a push button toggles on every release inside
      {true, true, 300, 0, false},
  };
  for (const Case& c : cases)
  {
    // One button serves all the cases, so the recorded events, the pressed state and the focus
    // left by the previous case have to be reset first.
    Parent->events.clear();
    Button->setPushButton(c.push);
    Button->setPressed(false);
    Env->removeFocus(Button);
    if (c.pressFirst) {
      EXPECT_TRUE(mouseAt(50, 20, EMIE_LMOUSE_PRESSED_DOWN));
    }
    EXPECT_TRUE(mouseAt(c.releaseX, 20, EMIE_LMOUSE_LEFT_UP));
    EXPECT_EQ(clicks(), c.clicks) << "push " << c.push << " release at " << c.releaseX;
    EXPECT_EQ(Button->isPressed(), c.pressedAfter);
  }
}

// The first press gives the button the focus. The second lies outside it, so the button gives the
// focus up and returns false to let the event go on.
TEST_F(ButtonTest, AFocusedButtonPressedElsewhereLosesTheFocus)
{
  EXPECT_TRUE(mouseAt(50, 20, EMIE_LMOUSE_PRESSED_DOWN));
  EXPECT_TRUE(Env->hasFocus(Button));
  EXPECT_FALSE(mouseAt(300, 300, EMIE_LMOUSE_PRESSED_DOWN)) << "not consumed";
  EXPECT_EQ(Env->getFocus(), nullptr);
}

// Escape between key down and key up cancels the click. A push button clicks when a key stroke
// turns it on, not when one turns it off: two strokes of Space leave it released with one click in
// total.
TEST_F(ButtonTest, Keys)
{
  struct Case
  {
    bool push;
    std::vector<std::pair<s32, bool>> keys;
    std::size_t clicks;
    bool pressedAfter;
  };
  const Case cases[] = {
      {false, {{Return, true}, {Return, false}}, 1, false},
      {false, {{Space, true}, {Escape, true}, {Space, false}}, 0, false},
      {true, {{Space, true}, {Space, false}}, 1, true},
      {true, {{Space, true}, {Space, false}, {Space, true}, {Space, false}}, 1, false},
  };
  for (const Case& c : cases)
  {
    Parent->events.clear();
    Button->setPushButton(c.push);
    Button->setPressed(false);
    for (auto [code, down] : c.keys)
      Button->onEvent(key(code, down));
    EXPECT_EQ(clicks(), c.clicks) << "push " << c.push << ", " << c.keys.size() << " keys";
    EXPECT_EQ(Button->isPressed(), c.pressedAfter);
  }
  // The Escape key down is not consumed by a push button, so it travels up and is recorded by the
  // parent as an input event.
  Button->setPushButton(true);
  Parent->events.clear();
  Button->onEvent(key(Escape, true));
  EXPECT_EQ(Parent->inputEvents(), 1u) << "a push button passes Escape on";
}

// A normal button is released when it loses the focus, while a push button keeps its state, so
// isPressed() equals the push flag. The events are not cleared between the passes, so the final
// check shows that neither pass posted a click.
TEST_F(ButtonTest, FocusLossReleasesANormalButtonOnly)
{
  for (bool push : {false, true})
  {
    Button->setPushButton(push);
    Button->setPressed(true);
    Env->setFocus(Button);
    Env->removeFocus(Button);
    EXPECT_EQ(Button->isPressed(), push);
  }
  EXPECT_EQ(clicks(), 0u);
}

TEST_F(ButtonTest, PressedImageAndSprites)
{
  // Without border and text, the image is the one rectangle left to record.
  Button->setDrawBorder(false);
  Button->setText(L"");
  auto image = texture(16, 16, "buttonImage");
  ASSERT_TRUE(image);
  Button->setImage(image);
  Video->clearCalls();
  Button->draw();
  ASSERT_EQ(rectangles().size(), 1u);
  // The image is centred: the button's middle is (60, 30), and half of 16 pixels to each side
  // gives 52 to 68 and 22 to 38.
  EXPECT_EQ(rectangles()[0].Rect, Rect(52, 22, 68, 38));
  Button->setPressed(true);
  Video->clearCalls();
  Button->draw();
  ASSERT_EQ(rectangles().size(), 1u);
  EXPECT_EQ(rectangles()[0].Rect, Rect(53, 23, 69, 39)) << "the same image pressed moves by one pixel";

  Button->setSprite(EGBS_BUTTON_UP, 3);
  EXPECT_EQ(Button->getSprite(EGBS_BUTTON_UP).index, -1) << "no sprite without a bank";
  Button->setSpriteBank(Env->getSkin()->getSpriteBank());
  Button->setSprite(EGBS_BUTTON_UP, 3, video::SColor(255, 1, 2, 3), true);
  EXPECT_EQ(Button->getSprite(EGBS_BUTTON_UP).index, 3);
  // The states 6 and -1 reach the call through casts; the test needs both calls to return and
  // checks no result.
  Button->setSprite(static_cast<E_GUI_BUTTON_STATE>(6), 4);
  Button->setSprite(static_cast<E_GUI_BUTTON_STATE>(-1), 4);
}

// Each widget gets a fader as its child. Exactly one recorded rectangle then means that the widget
// drew nothing itself but still went on to its children.
TEST_F(ButtonTest, WithoutSkinWidgetsDrawOnlyTheirChildren)
{
  Button->setImage(texture(4, 4, "unskinnedImage"));
  IGUIElement* widgets[] = {Button, Env->addCheckBox(true, Rect(0, 0, 50, 20)), Env->addImage(Rect(0, 0, 20, 20)),
                            Env->addWindow(Rect(0, 0, 100, 100))};
  IGUISkin* skin = Env->getSkin();
  skin->grab();
  Env->setSkin(nullptr);
  for (IGUIElement* widget : widgets)
  {
    // Four pixels wide, unlike the widgets themselves (100, 50, 20 and 100), so the width
    // identifies the fader's rectangle.
    const Rect area(1, 1, 5, 5);
    // A fader draws through the driver alone.
    Env->addInOutFader(&area, widget)->fadeOut(0);
    Video->clearCalls();
    widget->draw();
    ASSERT_EQ(rectangles().size(), 1u) << widget->getTypeName();
    EXPECT_EQ(rectangles()[0].Rect.getWidth(), 4);
  }
  Env->setSkin(skin);
  skin->drop();
}

// ---------------------------------------------------------------------------
// Check box

TEST_F(WidgetTest, CheckBoxPostsAndLeavesItsState)
{
  TestElement* owner = parent();
  IGUICheckBox* box = Env->addCheckBox(false, Rect(10, 10, 110, 40), owner, -1, L"check");
  // Returns the number of change events and empties the record. Called with the result ignored, as
  // at the start of each case, it serves as a reset.
  const auto changes = [&] {
    std::size_t n = 0;
    for (s32 kind : owner->guiEvents())
      n += kind == GUI_EVENT_CHECK_BOX_CHANGED;
    owner->events.clear();
    return n;
  };
  struct Case
  {
    std::vector<SEvent> events;
    std::size_t posted;
  };
  const Case cases[] = {
      {{mouse(20, 20, EMIE_LMOUSE_PRESSED_DOWN), mouse(20, 20, EMIE_LMOUSE_LEFT_UP)}, 1},
      {{mouse(20, 20, EMIE_LMOUSE_PRESSED_DOWN), mouse(200, 20, EMIE_LMOUSE_LEFT_UP)}, 0},
      {{mouse(20, 20, EMIE_LMOUSE_LEFT_UP)}, 0},
      {{key(Return, true), key(Return, false)}, 1},
      {{key(Return, true), key(Escape, true), key(Return, false)}, 0},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
  {
    changes();
    for (const SEvent& e : cases[i].events)
      box->onEvent(e);
    EXPECT_EQ(changes(), cases[i].posted) << "case " << i;
    // The box reports a completed click but does not flip its own state, so it stays unchecked
    // after every case. The receiver of the event has to change it.
    EXPECT_FALSE(box->isChecked());
  }
}

TEST_F(WidgetTest, CheckBoxLayout)
{
  IGUICheckBox* box = Env->addCheckBox(true, Rect(10, 10, 110, 40), nullptr, -1, L"c");
  // The offsets below depend on this width. A box of 18 in a height of 30 leaves (30 - 18) / 2 = 6
  // pixels above it, hence y = 10 + 6, and the text begins 5 pixels after the box, at 18 + 5 = 23.
  ASSERT_EQ(Env->getSkin()->getSize(EGDS_CHECK_BOX_WIDTH), 18);
  Video->clearCalls();
  box->draw();
  const auto calls = rectangles();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].Rect.UpperLeftCorner.Y, 16) << "the box is 6 pixels down in a 30-high element";
  EXPECT_EQ(calls[0].Rect.UpperLeftCorner.X, 10);
  EXPECT_GE(calls.back().Rect.UpperLeftCorner.X, 10 + 23) << "the text starts 23 pixels right";
}

// ---------------------------------------------------------------------------
// Image

TEST_F(WidgetTest, ImageDrawsItsTextureOrAPlaceholder)
{
  // With no texture set, the element fills its whole rectangle with the skin's dark shadow colour.
  IGUIImage* image = Env->addImage(Rect(10, 10, 30, 30));
  Video->clearCalls();
  image->draw();
  ASSERT_EQ(rectangles().size(), 1u);
  EXPECT_EQ(rectangles()[0].Rect, Rect(10, 10, 30, 30));
  EXPECT_EQ(rectangles()[0].Color, Env->getSkin()->getColor(EGDC_3D_DARK_SHADOW));

  // The 64 x 64 texture is larger than the 20 x 20 element. Unscaled, it is drawn at full size
  // from (10, 10) to (74, 74) and relies on the clip rectangle; scaled, it is fitted to the
  // element.
  image->setImage(texture(64, 64, "largeImage"));
  EXPECT_EQ(image->getAbsolutePosition(), Rect(10, 10, 30, 30)) << "setting a texture keeps the rectangle";
  Video->clearCalls();
  image->draw();
  ASSERT_EQ(rectangles().size(), 1u);
  EXPECT_EQ(rectangles()[0].Rect, Rect(10, 10, 74, 74));
  EXPECT_EQ(rectangles()[0].Clip, Rect(10, 10, 30, 30)) << "cut by the clip rectangle";
  image->setScaleImage(true);
  Video->clearCalls();
  image->draw();
  EXPECT_EQ(rectangles()[0].Rect, Rect(10, 10, 30, 30));
  EXPECT_EQ(rectangles()[0].Values[2], 64u);

  // The texture is drawn through the driver alone, also without a skin.
  IGUISkin* skin = Env->getSkin();
  skin->grab();
  Env->setSkin(nullptr);
  Video->clearCalls();
  image->draw();
  ASSERT_EQ(rectangles().size(), 1u) << "the texture without a skin";
  EXPECT_EQ(rectangles()[0].Rect, Rect(10, 10, 30, 30));
  Env->setSkin(skin);
  skin->drop();

  // An image placed by position takes its size from the texture: (5, 6) plus 8 x 4 ends at (13,
  // 10).
  IGUIImage* placed = Env->addImage(texture(8, 4, "smallImage"), core::position2d<s32>(5, 6));
  EXPECT_EQ(placed->getRelativePosition(), Rect(5, 6, 13, 10));
  EXPECT_TRUE(placed->isAlphaChannelUsed());
  // An element made by the factory without a parent has an empty rectangle until one is set.
  IGUIElement* made = Env->getDefaultElementFactory()->createElement("image", nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->getRelativePosition(), Rect(0, 0, 0, 0));
}

} // namespace
