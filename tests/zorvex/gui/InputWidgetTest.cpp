// The input widgets on the recording driver: scroll bar, edit box and its
// input, list box, combo box and spin box, with a fixed-width font and a
// fake clipboard.
#include <algorithm>
#include <cmath>
#include <string>

#include "GUITestSupport.h"
#include "zorvex/IOSOperator.h"
#include "zorvex/core/timer.h"
#include "zorvex/gui/CGUIComboBox.h"
#include "zorvex/gui/CGUIEditBox.h"
#include "zorvex/gui/CGUIListBox.h"
#include "zorvex/gui/CGUIScrollBar.h"
#include "zorvex/gui/CGUISpinBox.h"
#include "zorvex/gui/IGUIButton.h"
#include "zorvex/gui/IGUIElementFactory.h"
#include "zorvex/gui/IGUIFont.h"
#include "zorvex/gui/IGUISkin.h"
#include "zorvex/gui/IGUIStaticText.h"
#include "zorvex/io/IAttributes.h"

// Named around the anonymous namespace: the unity build joins the GUI test
// files, whose key-code constants share names.
namespace inputwidgets {
namespace {

using namespace guitest;

// Key codes as KeyInput.Key carries them; a letter key has the value of its capital in ASCII, so
// KeyA is 0x41. The constants go through key(), while typed characters travel in KeyInput.Char and
// go through typed().
constexpr s32 Backspace = 0x08, Tab = 0x09, Return = 0x0D, Escape = 0x1B, Space = 0x20, PageUp = 0x21,
              PageDown = 0x22, End = 0x23, Home = 0x24, Left = 0x25, Up = 0x26, Right = 0x27, Down = 0x28,
              Delete = 0x2E, KeyA = 0x41, KeyC = 0x43, KeyV = 0x56, KeyX = 0x58, F1 = 0x70, F24 = 0x87;

// Clipboard kept in memory, so tests can set what a paste finds and inspect what a copy wrote. The
// interface's methods are const, which is why the stored text and the counter are mutable.
class FakeClipboard : public IOSOperator
{
public:
  const core::stringw& getOSVersionText() const override { return version; }
  void copyTextToClipboard(const c8* text) const override
  {
    // A null or empty text leaves the stored content as it was, but the call is still counted
    // below. A count of 0 therefore proves that the widget made no call at all.
    if (text && *text)
      content = text;
    ++copies;
  }
  // The pointer leads into content and goes stale when a test or a copy assigns new text. With
  // hasText false the result is null, which stands for a clipboard without text.
  const c8* getClipboardText() const override { return hasText ? content.c_str() : nullptr; }
  bool getClockRate(u32*) const override { return false; }
  bool getMemoryInfo(u32*, u32*) const override { return false; }

  core::stringw version;
  mutable std::string content;
  mutable int copies = 0;
  bool hasText = true;
};

// The object starts with its creator's reference, which the fixture later drops; the environment
// takes a further one.
FakeClipboard* newClipboard() { return new FakeClipboard(); }

SEvent typed(wchar_t c)
{
  // Key code 0 matches none of the key constants above, so the event can only act through its
  // character.
  SEvent e = key(0, true);
  e.KeyInput.Char = c;
  return e;
}

SEvent wheel(s32 x, s32 y, f32 amount)
{
  // A positive amount scrolls toward the start: on a scroll bar with small step 10, -2.0 raises
  // the value by 20.
  SEvent e = mouse(x, y, EMIE_MOUSE_WHEEL);
  e.MouseInput.Wheel = amount;
  return e;
}

// Base of the widget tests. Widgets are created under Parent, a recording element that fills the
// screen, so whatever a widget posts or declines can be read back from there. Time stands still
// until a test moves it.
class InputWidgetTest : public GUITest
{
protected:
  // The base constructor needs the operator before the members of this class exist, so the pointer
  // is not kept here but fetched back from the environment below.
  InputWidgetTest() : GUITest(newClipboard())
  {
    // The clock is stopped before it is set, so the time stays exactly where the tests put it. The
    // base destructor starts it again.
    freezeClock();
    core::setVirtualTime(10000);
    Clipboard = static_cast<FakeClipboard*>(Env->getOSOperator());
    // Text positions in the tests rest on this font: 10 pixels for each character, 10 pixels high.
    Env->getSkin()->setFont(Font);
    // Parent is owned by the root element; the fixture only borrows the pointer and must not drop
    // it.
    Parent = add(Rect(0, 0, 640, 480));
  }
  ~InputWidgetTest() override
  {
    // This runs before the base destructor drops the environment, so the environment is still
    // there to supply its built-in font and the skin lets go of the test font first. The two drops
    // then give up the references made by new.
    Env->getSkin()->setFont(Env->getBuiltInFont());
    Font->drop();
    Clipboard->drop();
  }

  // Sets the virtual time in milliseconds. The value holds only because the constructor stopped
  // the clock.
  void at(u32 time) { core::setVirtualTime(time); }
  // Sends an event to an element as the environment delivers it.
  static bool send(IGUIElement* element, const SEvent& e) { return element->onEvent(e); }
  // Sends one event for each character straight to the element, so the focus plays no part in
  // where the text goes.
  void type(IGUIElement* element, const wchar_t* text)
  {
    for (const wchar_t* c = text; *c; ++c)
      send(element, typed(*c));
  }
  // The GUI events that climbed from a widget to Parent, in order. The result is a new vector on
  // each call, so a begin and an end iterator must come from one stored copy.
  std::vector<s32> posted() const { return Parent->guiEvents(); }
  // Empties the whole record, input events included, so it also resets what Parent->inputEvents()
  // counts.
  void clearPosted() { Parent->events.clear(); }

  // Lists hold it until the environment goes.
  FixedFont* Font = new FixedFont();
  // The creator's reference; the environment holds another.
  FakeClipboard* Clipboard;
  TestElement* Parent;
};

// ---------------------------------------------------------------------------
// Scroll bar

class ScrollBarTest : public InputWidgetTest
{
protected:
  // The default bar is 100 x 10: two buttons of 10 pixels and a thumb of 10 leave the thumb 70
  // pixels to travel. Its centre runs from x = 15 for the minimum to x = 85 for the maximum.
  CGUIScrollBar* bar(const Rect& r = Rect(0, 0, 100, 10), bool horizontal = true)
  {
    return static_cast<CGUIScrollBar*>(Env->addScrollBar(horizontal, r, Parent));
  }
};

TEST_F(ScrollBarTest, DefaultsAndSetters)
{
  CGUIScrollBar* b = bar();
  EXPECT_EQ(b->getValue(), 0);
  EXPECT_EQ(b->getMax(), 100);
  EXPECT_EQ(b->getSmallStep(), 10);
  EXPECT_EQ(b->getLargeStep(), 50);
  EXPECT_TRUE(b->getDecreaseButton()->isEnabled());
  EXPECT_TRUE(b->getIncreaseButton()->isSubElement());

  // A negative maximum becomes 0. With no range left to scroll, both buttons are disabled until a
  // later setMax gives one again.
  b->setMax(-5);
  EXPECT_EQ(b->getMax(), 0);
  EXPECT_EQ(b->getValue(), 0);
  EXPECT_FALSE(b->getDecreaseButton()->isEnabled());
  EXPECT_FALSE(b->getIncreaseButton()->isEnabled());

  b->setMax(100);
  b->setValue(50);
  // Lowering the maximum below the value pulls the value along, here from 50 to 20.
  b->setMax(20);
  EXPECT_EQ(b->getValue(), 20);
  EXPECT_TRUE(b->getIncreaseButton()->isEnabled());
  // Steps of 0 or less are ignored and the former ones stay.
  b->setSmallStep(0);
  b->setLargeStep(-1);
  EXPECT_EQ(b->getSmallStep(), 10);
  EXPECT_EQ(b->getLargeStep(), 50);
  EXPECT_TRUE(posted().empty()) << "the programming interface posts nothing";
}

TEST_F(ScrollBarTest, KeysWheelAndButtons)
{
  CGUIScrollBar* b = bar();
  struct Case
  {
    s32 start;
    SEvent event;
    s32 value;
    bool consumed;
    bool posts;
  };
  // Keys post only when the value changes: PageDown at 100 is consumed silently. The wheel and the
  // buttons post even when the value stays at a bound. Half a wheel notch is cut to no step, so 50
  // stays 50, while -2.0 makes two steps of 10. Released keys and Return are left to the parent.
  const Case cases[] = {
      {100, key(PageDown), 100, true, false},
      {60, key(PageUp), 10, true, true},
      {60, key(End), 100, true, true},
      {60, key(Home), 0, true, true},
      {60, key(Left), 50, true, true},
      {60, key(Up, true, true, true), 50, true, true},
      {60, key(Down), 70, true, true},
      {60, key(Right, false), 60, false, false},
      {60, key(Return), 60, false, false},
      {0, wheel(5, 5, 1.0f), 0, true, true},
      {50, wheel(5, 5, 0.5f), 50, true, true},
      {50, wheel(5, 5, -2.0f), 70, true, true},
      {0, guiEvent(b->getDecreaseButton(), GUI_EVENT_BUTTON_CLICKED), 0, true, true},
      {0, guiEvent(b->getIncreaseButton(), GUI_EVENT_BUTTON_CLICKED), 10, true, true},
  };
  // The wheel cases depend on this focus, as the check after the loop shows.
  Env->setFocus(b);
  for (const Case& c : cases)
  {
    // The start value is set before the record is cleared, so only the event under test can show
    // up in it.
    b->setValue(c.start);
    clearPosted();
    EXPECT_EQ(send(b, c.event), c.consumed) << c.start << " -> " << c.value;
    EXPECT_EQ(b->getValue(), c.value);
    EXPECT_EQ(posted(), c.posts ? std::vector<s32>{GUI_EVENT_SCROLL_BAR_CHANGED} : std::vector<s32>{});
  }

  Env->removeFocus(b);
  clearPosted();
  EXPECT_FALSE(send(b, wheel(5, 5, 1.0f))) << "the wheel needs the focus";
  EXPECT_TRUE(posted().empty());
}

TEST_F(ScrollBarTest, ThumbPlacementAndDrag)
{
  CGUIScrollBar* b = bar();
  b->setValue(50);
  // The thumb is read after a drawing. At value 50 it starts at 10 + 70 x 50 / 100 = 45.
  Env->drawAll();
  EXPECT_EQ(b->getThumbRect(), Rect(45, 0, 55, 10));

  b->setValue(0);
  Env->drawAll();
  ASSERT_EQ(b->getThumbRect(), Rect(10, 0, 20, 10));
  clearPosted();
  // The press lands on the thumb, which covers 10 to 20, and starts a drag. The pointer at 50 then
  // gives (50 - 15) / 70 x 100 = 50.
  EXPECT_TRUE(send(b, mouse(15, 5, EMIE_LMOUSE_PRESSED_DOWN)));
  EXPECT_EQ(b->getValue(), 0) << "a press alone changes nothing";
  EXPECT_TRUE(send(b, mouse(50, 5, EMIE_MOUSE_MOVED)));
  EXPECT_EQ(b->getValue(), 50);
  EXPECT_TRUE(send(b, mouse(50, 5, EMIE_LMOUSE_LEFT_UP)));
  // Of press, move and release only the move changed the value, so there is one event.
  EXPECT_EQ(posted(), std::vector<s32>{GUI_EVENT_SCROLL_BAR_CHANGED});
  EXPECT_FALSE(send(b, mouse(50, 5, EMIE_LMOUSE_LEFT_UP))) << "a release without a press";
  EXPECT_FALSE(send(b, mouse(150, 5, EMIE_LMOUSE_PRESSED_DOWN))) << "a press outside";

  // A bar without a track (length 3 x thickness): past the track's place the
  // quotient is infinite and clamps to the maximum, before it to 0, and at
  // the place itself it is no number and gives 0.
  CGUIScrollBar* shortBar = bar(Rect(0, 20, 30, 30));
  Env->drawAll();
  EXPECT_TRUE(send(shortBar, mouse(15, 25, EMIE_LMOUSE_PRESSED_DOWN)));
  EXPECT_TRUE(send(shortBar, mouse(29, 25, EMIE_MOUSE_MOVED)));
  EXPECT_EQ(shortBar->getValue(), 100);
  EXPECT_TRUE(send(shortBar, mouse(15, 25, EMIE_MOUSE_MOVED)));
  EXPECT_EQ(shortBar->getValue(), 0);
  // The value goes back to the maximum first; otherwise the fall to 0 in the next step could not
  // be told from a value that never moved.
  EXPECT_TRUE(send(shortBar, mouse(29, 25, EMIE_MOUSE_MOVED)));
  EXPECT_TRUE(send(shortBar, mouse(2, 25, EMIE_MOUSE_MOVED)));
  EXPECT_EQ(shortBar->getValue(), 0);
  EXPECT_TRUE(send(shortBar, mouse(2, 25, EMIE_LMOUSE_LEFT_UP)));

  // Shorter still, the track is negative and the value runs against the
  // pointer: 10 pixels in is (10 - 15) / -5 x 100.
  CGUIScrollBar* shorter = bar(Rect(0, 40, 25, 50));
  Env->drawAll();
  ASSERT_EQ(shorter->getThumbRect(), Rect(10, 40, 20, 50));
  EXPECT_TRUE(send(shorter, mouse(15, 45, EMIE_LMOUSE_PRESSED_DOWN)));
  EXPECT_TRUE(send(shorter, mouse(10, 45, EMIE_MOUSE_MOVED)));
  EXPECT_EQ(shorter->getValue(), 100);
  // 20 pixels in gives (20 - 15) / -5 x 100 = -100, which clamps to 0.
  EXPECT_TRUE(send(shorter, mouse(20, 45, EMIE_MOUSE_MOVED)));
  EXPECT_EQ(shorter->getValue(), 0);
}

TEST_F(ScrollBarTest, AttributesRoundTrip)
{
  CGUIScrollBar* b = bar();
  b->setMax(40);
  b->setValue(30);
  b->setLargeStep(7);
  io::IAttributes* attributes = FileSystem->createEmptyAttributes(Video.get());
  b->serializeAttributes(attributes, nullptr);
  // A step of 0 is planted after writing, to show that reading applies the same rule as the
  // setter: it is ignored and the copy keeps its default of 10.
  attributes->setInt("SmallStep", 0);
  // The copy starts vertical and with another size, so its final orientation and button places can
  // only come from the attributes.
  CGUIScrollBar* copy = bar(Rect(0, 20, 15, 120), false);
  copy->deserializeAttributes(attributes, nullptr);
  EXPECT_TRUE(copy->isHorizontal());
  EXPECT_EQ(copy->getMax(), 40);
  EXPECT_EQ(copy->getValue(), 30);
  EXPECT_EQ(copy->getSmallStep(), 10);
  EXPECT_EQ(copy->getLargeStep(), 7);
  // The rectangle was read too: in a bar of 100 x 10 the increase button takes the last 10 pixels.
  EXPECT_EQ(copy->getIncreaseButton()->getRelativePosition(), Rect(90, 0, 100, 10))
      << "the same buttons turned to the new orientation";
  // The creating call hands over a reference, which the test gives back here.
  attributes->drop();
}

// Stepping on a held track press follows the real clock, which the stopped virtual clock does not
// hold still. This variable takes the place of the real time, in microseconds.
u64 s_realMicroseconds = 0;
u64 fakeRealClock() { return s_realMicroseconds; }

TEST_F(ScrollBarTest, TrackPressStepsOnceEvery200Milliseconds)
{
  CGUIScrollBar* b = bar();
  // The source is shared by the whole process, so it is set back with null at the end of the test.
  core::detail::setRealClockSource(&fakeRealClock);
  s_realMicroseconds = 1'000'000;
  // This drawing puts the thumb at 10 to 20, so the press at 85 meets the bare track and not the
  // thumb.
  Env->drawAll();
  clearPosted();
  ASSERT_TRUE(send(b, mouse(85, 5, EMIE_LMOUSE_PRESSED_DOWN))) << "the value 100 lies under the pointer";
  // Each drawing may make one large step of 50. The first comes at once, 100 ms later is too soon,
  // and 201 ms after the first step the second follows. At 1500 the value 100 has reached the
  // pointer, (85 - 15) / 70 x 100, so the last drawing changes and posts nothing.
  const struct
  {
    u64 ms;
    s32 value;
  } steps[] = {{1000, 50}, {1100, 50}, {1201, 100}, {1500, 100}};
  for (const auto& s : steps)
  {
    s_realMicroseconds = s.ms * 1000;
    Env->drawAll();
    EXPECT_EQ(b->getValue(), s.value) << s.ms;
  }
  EXPECT_EQ(posted(), (std::vector<s32>{GUI_EVENT_SCROLL_BAR_CHANGED, GUI_EVENT_SCROLL_BAR_CHANGED}));
  core::detail::setRealClockSource(nullptr);
}

// ---------------------------------------------------------------------------
// Edit box

class EditBoxTest : public InputWidgetTest
{
protected:
  CGUIEditBox* box(const wchar_t* text, const Rect& r = Rect(0, 0, 200, 20), bool border = false)
  {
    return static_cast<CGUIEditBox*>(Env->addEditBox(text, r, border, Parent));
  }
  // Moves the cursor to a position from the start.
  void cursorTo(CGUIEditBox* b, s32 position)
  {
    // Home and each Right are sent without Shift, so any selection is gone afterwards. The text
    // must hold at least position characters.
    send(b, key(Home));
    for (s32 i = 0; i < position; ++i)
      send(b, key(Right));
  }
  core::stringw text(IGUIElement* e) { return e->getText(); }
  using Lines = std::vector<core::stringw>;
  using Starts = std::vector<s32>;
};

TEST_F(EditBoxTest, DefaultsAndPasswordBox)
{
  CGUIEditBox* b = box(L"secret");
  EXPECT_EQ(b->getCursorPosition(), 0);
  EXPECT_EQ(b->getSelectionAnchor(), b->getSelectionEnd());
  EXPECT_TRUE(b->isAutoScrollEnabled());
  EXPECT_EQ(b->getPasswordChar(), L'*');
  EXPECT_EQ(b->getHorizontalAlignment(), EGUIA_UPPERLEFT);
  EXPECT_EQ(b->getVerticalAlignment(), EGUIA_CENTER);
  EXPECT_FALSE(b->isOverrideColorEnabled());
  EXPECT_EQ(b->getOverrideColor(), video::SColor(101, 255, 255, 255));
  EXPECT_TRUE(b->isTabStop());

  // The mask works on a single line only: turning it on switches off both modes set here.
  b->setMultiLine(true);
  b->setWordWrap(true);
  b->setPasswordBox(true, L'#');
  EXPECT_FALSE(b->isMultiLineEnabled());
  EXPECT_FALSE(b->isWordWrapEnabled());
  // The character is taken over only when the mask is turned on.
  b->setPasswordBox(false, L'?');
  EXPECT_EQ(b->getPasswordChar(), L'#') << "turning the mask off keeps the character";
  b->setPasswordBox(true, L'#');

  Env->setFocus(b);
  send(b, key(End));
  // Dropping earlier drawings makes the first entry the masked line and the last one the cursor,
  // which is drawn after the text and only with the focus set above.
  Font->drawn.clear();
  Env->drawAll();
  ASSERT_GE(Font->drawn.size(), 2u);
  EXPECT_EQ(Font->drawn[0].text, L"######");
  EXPECT_EQ(Font->drawn.back().text, L"_");
  EXPECT_EQ(Font->drawn.back().rect.UpperLeftCorner.X - Font->drawn[0].rect.UpperLeftCorner.X, 6 * FixedFont::W)
      << "the cursor follows the masked line";
}

TEST_F(EditBoxTest, LineBreaking)
{
  CGUIEditBox* multi = box(nullptr, Rect(0, 0, 200, 60));
  multi->setMultiLine(true);
  multi->setText(L"ab\r\ncd");
  // The pair of line end characters shrinks to one. In the broken lines that one shows as a space
  // at the end of "ab ", so the second line starts at 3.
  EXPECT_EQ(text(multi), L"ab\rcd");
  EXPECT_EQ(multi->getBrokenLines(), (Lines{L"ab ", L"cd"}));
  EXPECT_EQ(multi->getLineStarts(), (Starts{0, 3}));

  // "aaaa" fits the 54 pixels, "  bbb" after it does not.
  CGUIEditBox* wrapped = box(nullptr, Rect(0, 0, 60, 60));
  wrapped->setWordWrap(true);
  wrapped->setText(L"aaaa  bbbb");
  // The two spaces at the break belong to neither line, so the second line starts at 4 + 2 = 6.
  // Joining the broken lines therefore does not give back the text.
  EXPECT_EQ(wrapped->getBrokenLines(), (Lines{L"aaaa", L"bbbb"}));
  EXPECT_EQ(wrapped->getLineStarts(), (Starts{0, 6}));
}

TEST_F(EditBoxTest, SingleLineScrollsTheCursorIntoView)
{
  CGUIEditBox* b = box(L"abcdefghijklmno", Rect(0, 0, 100, 20));
  Env->setFocus(b);
  send(b, key(End));
  // The cursor at 150 plus "_ " (20) ends at the right edge, 100.
  EXPECT_EQ(b->getHorizontalScroll(), 150 + 20 - 100);
  send(b, key(Home));
  EXPECT_EQ(b->getHorizontalScroll(), 0);
}

TEST_F(EditBoxTest, SelectionAndTyping)
{
  CGUIEditBox* b = box(L"abcdefgh");
  // With Shift held the anchor stays at 5, while the cursor and the selection's end move together:
  // three steps left to 2, then one right to 3.
  cursorTo(b, 5);
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(send(b, key(Left, true, true)));
  EXPECT_EQ(b->getSelectionAnchor(), 5);
  EXPECT_EQ(b->getSelectionEnd(), 2);
  EXPECT_EQ(b->getCursorPosition(), 2);
  send(b, key(Right, true, true));
  EXPECT_EQ(b->getSelectionAnchor(), 5);
  EXPECT_EQ(b->getSelectionEnd(), 3);

  // Control+A selects all eight characters but leaves the cursor at 3. The typed character then
  // replaces the selection, and the cursor goes behind it, to 1.
  send(b, key(KeyA, true, false, true));
  EXPECT_EQ(b->getCursorPosition(), 3) << "select all keeps the cursor";
  type(b, L"x");
  EXPECT_EQ(text(b), L"x");
  EXPECT_EQ(b->getCursorPosition(), 1);

  // Control with the end keys selects up to the cursor.
  b->setText(L"abcdef");
  cursorTo(b, 2);
  send(b, key(End, true, true, true));
  EXPECT_EQ(b->getSelectionAnchor(), 2);
  EXPECT_EQ(b->getSelectionEnd(), 6);
  EXPECT_EQ(b->getCursorPosition(), 6);
}

TEST_F(EditBoxTest, MaxCharsAndClipboard)
{
  CGUIEditBox* b = box(L"abc");
  b->setMaxChars(3);
  type(b, L"z");
  EXPECT_EQ(text(b), L"abc") << "a full box refuses typing";

  // Position 1 to 2 is selected, so pasting one character leaves 3 - 1 + 1 = 3, just within the
  // limit. Two characters would make 3 - 1 + 2 = 4 and are refused as a whole, not shortened.
  cursorTo(b, 1);
  send(b, key(Right, true, true));
  Clipboard->content = "Z";
  send(b, key(KeyV, true, false, true));
  EXPECT_EQ(text(b), L"aZc");
  EXPECT_EQ(b->getCursorPosition(), 2);

  cursorTo(b, 1);
  send(b, key(Right, true, true));
  Clipboard->content = "ZZ";
  send(b, key(KeyV, true, false, true));
  EXPECT_EQ(text(b), L"aZc") << "four characters are refused";
  EXPECT_EQ(b->getSelectionAnchor(), b->getSelectionEnd()) << "the selection is cleared anyway";

  // A shorter limit cuts the text and leaves the cursor and the selection;
  // editing takes them within the text.
  CGUIEditBox* cut = box(L"abcdefgh");
  // The cursor ends at 6 with 5 to 6 selected, both beyond the two characters left after the cut.
  cursorTo(cut, 5);
  send(cut, key(Right, true, true));
  cut->setMaxChars(2);
  EXPECT_EQ(text(cut), L"ab");
  EXPECT_EQ(cut->getCursorPosition(), 6);
  Env->setFocus(cut);
  // Drawing has to cope with a cursor and a selection that lie past the end of the text.
  Env->drawAll();
  // Moving only counts down, from 6 to 5. Backspace first brings the position into the text, to 2,
  // and then removes the "b" before it, which leaves the cursor at 1.
  send(cut, key(Left));
  EXPECT_EQ(cut->getCursorPosition(), 5);
  send(cut, key(Backspace));
  EXPECT_EQ(text(cut), L"a");
  EXPECT_EQ(cut->getCursorPosition(), 1);
}

TEST_F(EditBoxTest, ClipboardTextIsCodePage1252)
{
  CGUIEditBox* b = box(L"");
  // In code page 1252 the byte 0x80 is the euro sign, U+20AC, while 0xE9 has the same value in
  // Unicode. Widening the bytes unchanged would get the first one wrong.
  Clipboard->content = "\x80\xE9!";
  send(b, key(KeyV, true, false, true));
  EXPECT_EQ(text(b), L"\u20AC\u00E9!");

  // The last character has no place in code page 1252 and is copied as a question mark.
  b->setText(L"\u20AC\u00E9\u4E2D");
  send(b, key(KeyA, true, false, true));
  send(b, key(KeyC, true, false, true));
  EXPECT_EQ(Clipboard->content, "\x80\xE9?");

  send(b, key(KeyX, true, false, true));
  EXPECT_EQ(text(b), L"");

  // Copy and cut do nothing in a password box; paste works there.
  b->setText(L"pw");
  b->setPasswordBox(true);
  // The counter and not the content is checked, since a copy of empty text would leave the content
  // unchanged.
  Clipboard->copies = 0;
  send(b, key(KeyA, true, false, true));
  send(b, key(KeyC, true, false, true));
  send(b, key(KeyX, true, false, true));
  EXPECT_EQ(Clipboard->copies, 0);
  EXPECT_EQ(text(b), L"pw");
  // Everything is still selected from the Control+A above, so the paste replaces "pw" instead of
  // adding to it.
  Clipboard->content = "q";
  send(b, key(KeyV, true, false, true));
  EXPECT_EQ(text(b), L"q");
}

TEST_F(EditBoxTest, KeysConsumedOrPassedOn)
{
  CGUIEditBox* b = box(L"abc");
  struct Case
  {
    SEvent event;
    bool consumed;
  };
  // A single-line box passes on Up and Down, as well as Tab, Escape, the function keys, released
  // keys and the Control combinations listed. PageUp is consumed although it moves nothing.
  const Case cases[] = {
      {key(Tab), false},    {key(Escape), false}, {key(F1), false},       {key(F24), false},
      {key(0x10), false},   {key(PageUp), true},  {key(Left, false), false}, {key(Left, true, false, true), false},
      {key(Up), false},     {key(Down), false},   {key(Delete, true, false, true), false},
  };
  for (const Case& c : cases)
  {
    clearPosted();
    EXPECT_EQ(send(b, c.event), c.consumed) << std::hex << c.event.KeyInput.Key;
    EXPECT_EQ(Parent->inputEvents(), c.consumed ? 0u : 1u) << "what is not consumed reaches the parent";
  }
  EXPECT_EQ(text(b), L"abc");

  // At either end there is nothing to delete, and the text must stay whole.
  send(b, key(End));
  send(b, key(Delete));
  send(b, key(Home));
  send(b, key(Backspace));
  EXPECT_EQ(text(b), L"abc") << "Delete at the end and Backspace at 0";

  clearPosted();
  // In a single-line box Return reports and adds no character.
  EXPECT_TRUE(send(b, key(Return)));
  EXPECT_EQ(posted(), std::vector<s32>{GUI_EVENT_EDIT_BOX_ENTER});
  EXPECT_EQ(text(b), L"abc");
}

TEST_F(EditBoxTest, MultiLineKeys)
{
  CGUIEditBox* b = box(L"abcdefghij\nxyz", Rect(0, 0, 200, 60));
  b->setMultiLine(true);
  b->setText(L"abcdefghij\nxyz");
  // Ten characters and the line end put the second line at 11.
  ASSERT_EQ(b->getLineStarts(), (Starts{0, 11}));

  cursorTo(b, 7);
  EXPECT_TRUE(send(b, key(Up))) << "Up in the first line";
  EXPECT_EQ(b->getCursorPosition(), 7);
  EXPECT_TRUE(send(b, key(Down)));
  // A column beyond a shorter line lands before its last character, at 13, and not at the line's
  // end, which is 14.
  EXPECT_EQ(b->getCursorPosition(), 11 + 2) << "column 7 into a line of 3";

  send(b, key(End));
  EXPECT_EQ(b->getCursorPosition(), 14);
  clearPosted();
  // In a multi-line box Return inserts a line end and posts nothing. The new line counts as a
  // broken line although it is empty.
  EXPECT_TRUE(send(b, key(Return)));
  EXPECT_TRUE(posted().empty());
  EXPECT_EQ(text(b), L"abcdefghij\nxyz\n");
  EXPECT_EQ(b->getBrokenLines().size(), 3u);
}

TEST_F(EditBoxTest, MousePlacesTheCursorAndSelects)
{
  CGUIEditBox* b = box(L"abcdefgh", Rect(10, 10, 210, 30));
  // Unfocused: the press selects from the pressed character.
  EXPECT_TRUE(Env->postEventFromUser(mouse(10 + 27, 20, EMIE_LMOUSE_PRESSED_DOWN)));
  // The events go through the environment here, not through send(), so the box is found by its
  // place on the screen and the press gives it the focus.
  EXPECT_TRUE(Env->hasFocus(b));
  // 27 pixels in is 7 pixels into the third character, and the cursor goes behind it. The move to
  // 57 does the same at the sixth.
  EXPECT_EQ(b->getCursorPosition(), 3);
  EXPECT_TRUE(Env->postEventFromUser(mouse(10 + 57, 20, EMIE_MOUSE_MOVED)));
  EXPECT_TRUE(Env->postEventFromUser(mouse(10 + 57, 20, EMIE_LMOUSE_LEFT_UP)));
  EXPECT_EQ(b->getSelectionAnchor(), 3);
  EXPECT_EQ(b->getSelectionEnd(), 6);
  EXPECT_EQ(b->getCursorPosition(), 6);

  Env->removeFocus(b);
  EXPECT_EQ(b->getSelectionAnchor(), b->getSelectionEnd()) << "losing the focus drops the selection";
}

TEST_F(EditBoxTest, SelectionInDroppedWhitespaceAndNoLines)
{
  // The selection starts in the spaces at which "aaaa  bbbb" wraps.
  CGUIEditBox* b = box(L"aaaa  bbbb", Rect(0, 0, 60, 60));
  b->setWordWrap(true);
  Env->setFocus(b);
  // Positions 5 to 8 are selected: one dropped space and the first two letters of the second line,
  // which starts at 6. Only those two letters may be drawn as selected.
  cursorTo(b, 5);
  for (int i = 0; i < 3; ++i)
    send(b, key(Right, true, true));
  Font->drawn.clear();
  Env->drawAll();
  std::vector<core::stringw> highlighted;
  // Selected text is known by its colour, since the font records no other mark of it.
  for (const auto& d : Font->drawn)
    if (d.colour == Env->getSkin()->getColor(EGDC_HIGH_LIGHT_TEXT))
      highlighted.push_back(d.text);
  EXPECT_EQ(highlighted, std::vector<core::stringw>{L"bb"});

  // Without a skin the lines are never broken; the box works on its text.
  IGUISkin* skin = Env->getSkin();
  // The extra reference keeps the skin alive while the environment does not hold it; the drop
  // after it is put back balances this one.
  skin->grab();
  Env->setSkin(nullptr);
  CGUIEditBox* bare = box(nullptr, Rect(0, 100, 200, 160));
  // The font normally comes from the skin, so the box needs one of its own here.
  bare->setOverrideFont(Font);
  bare->setMultiLine(true);
  bare->setText(L"ab\ncd");
  ASSERT_TRUE(bare->getBrokenLines().empty());
  EXPECT_TRUE(send(bare, mouse(25, 130, EMIE_LMOUSE_PRESSED_DOWN)));
  EXPECT_EQ(bare->getCursorPosition(), 2);
  EXPECT_TRUE(send(bare, key(Down)));
  // End works on the whole text when there are no broken lines, and so reaches 5.
  EXPECT_TRUE(send(bare, key(End)));
  EXPECT_EQ(bare->getCursorPosition(), 5);
  type(bare, L"e");
  EXPECT_EQ(text(bare), L"ab\ncde");
  Env->setSkin(skin);
  skin->drop();

  // The masked line of a former password box is no broken line.
  CGUIEditBox* former = box(L"secret", Rect(0, 200, 200, 260));
  former->setPasswordBox(true);
  Env->setFocus(former);
  // This drawing happens while the mask is on. The box then leaves that mode, and the keys and the
  // drawing below must go by the real text of 6 characters.
  Env->drawAll();
  former->setPasswordBox(false);
  former->setMultiLine(true);
  EXPECT_TRUE(send(former, key(End)));
  EXPECT_EQ(former->getCursorPosition(), 6);
  EXPECT_TRUE(send(former, key(Up)));
  Env->drawAll();
}

TEST_F(EditBoxTest, AttributesAndDisabledColour)
{
  CGUIEditBox* b = box(L"text");
  b->setMaxChars(9);
  b->setPasswordBox(true, L'#');
  io::IAttributes* attributes = FileSystem->createEmptyAttributes(Video.get());
  b->serializeAttributes(attributes, nullptr);
  ASSERT_GT(attributes->getAttributeCount(), 2u);
  // The order is part of the format: the box's own attributes come before those of its base, which
  // end with the tab order.
  EXPECT_STREQ(attributes->getAttributeName(0), "OverrideColorEnabled") << "the edit box writes its own first";
  EXPECT_STREQ(attributes->getAttributeName(s32(attributes->getAttributeCount()) - 1), "TabOrder");

  // The colour is still among the attributes, but the flag is applied after it, so the copy ends
  // without an override.
  attributes->setBool("OverrideColorEnabled", false);
  CGUIEditBox* copy = box(L"");
  copy->deserializeAttributes(attributes, nullptr);
  EXPECT_FALSE(copy->isOverrideColorEnabled()) << "the flag read after the colour decides";
  EXPECT_EQ(copy->getMaxChars(), 9u);
  EXPECT_TRUE(copy->isPasswordBox());
  EXPECT_EQ(copy->getPasswordChar(), L'#');
  EXPECT_EQ(text(copy), L"text");
  attributes->drop();

  // The mask goes off so that the plain text is the first thing drawn. Being disabled changes the
  // drawn colour but must not leave an override behind.
  b->setPasswordBox(false);
  b->setEnabled(false);
  Font->drawn.clear();
  Env->drawAll();
  ASSERT_FALSE(Font->drawn.empty());
  EXPECT_EQ(Font->drawn[0].colour, Env->getSkin()->getColor(EGDC_GRAY_TEXT));
  EXPECT_FALSE(b->isOverrideColorEnabled()) << "the grey is for that drawing only";
}

// ---------------------------------------------------------------------------
// List box

class ListBoxTest : public InputWidgetTest
{
protected:
  // Height of a row in pixels with the 10 pixels high test font.
  static constexpr s32 Row = 14;
  CGUIListBox* list(std::initializer_list<const wchar_t*> items, const Rect& r = Rect(0, 0, 100, 100),
                    bool moveOverSelect = false)
  {
    // The drop gives up the reference from new. Parent holds the list from its construction on, so
    // the pointer stays valid until the list is removed.
    auto* l = new CGUIListBox(Env, Parent, -1, r, true, false, moveOverSelect);
    l->drop();
    for (const wchar_t* item : items)
      l->addItem(item);
    return l;
  }
  // A point on row i.
  static s32 rowY(s32 i) { return i * Row + 1 + Row / 2; }
};

TEST_F(ListBoxTest, KeysOnAnEmptyListAndNavigation)
{
  CGUIListBox* empty = list({});
  for (s32 k : {PageUp, PageDown, End, Home, Up, Down})
  {
    // The keys are consumed even with nothing to select, and no index may come out of an empty
    // list.
    EXPECT_TRUE(send(empty, key(k)));
    EXPECT_EQ(empty->getSelected(), -1);
  }
  EXPECT_TRUE(posted().empty());

  CGUIListBox* l = list({L"a", L"b", L"c", L"d", L"e", L"f", L"g", L"h", L"i", L"j"}, Rect(0, 0, 100, 42));
  struct Case
  {
    s32 start;
    s32 key;
    s32 selected;
  };
  // The box is 42 pixels high, so a page is 42 / 14 = 3 rows: 0 goes to 3 and 5 to 2. Moves past
  // an end stop there, and Down with no selection takes the first item.
  const Case cases[] = {{-1, Down, 0}, {0, Up, 0}, {0, PageDown, 3}, {9, PageDown, 9}, {5, PageUp, 2},
                        {2, End, 9},   {9, Down, 9}, {9, Home, 0}};
  for (const Case& c : cases)
  {
    l->setSelected(c.start);
    clearPosted();
    EXPECT_TRUE(send(l, key(c.key)));
    EXPECT_EQ(l->getSelected(), c.selected) << c.start << " key " << c.key;
    // An event is posted only if the selection moved.
    EXPECT_EQ(posted().size(), c.start == c.selected ? 0u : 1u);
  }
  EXPECT_EQ(l->getScrollBar()->getValue(), 0) << "Home scrolls back to the top";
  send(l, key(End));
  // The end of the list is reached at the height of all rows less that of the box: 140 - 42 = 98.
  EXPECT_EQ(l->getScrollBar()->getValue(), 10 * Row - 42);

  // Without a font a page is one row.
  Env->getSkin()->setFont(nullptr);
  l->setSelected(4);
  // The list takes up the missing font when drawn, and its row height becomes 0. A page can then
  // no longer be computed from the height and falls back to one row, from 4 to 5.
  Env->drawAll();
  ASSERT_EQ(l->getRowHeight(), 0);
  send(l, key(PageDown));
  EXPECT_EQ(l->getSelected(), 5);
}

TEST_F(ListBoxTest, ClicksAndDoubleClicks)
{
  CGUIListBox* l = list({L"a", L"b", L"c"});
  // The first release selects the row. The second, 400 ms later on the same row, counts as a
  // double click. The third comes 600 ms after that one, too late, and is reported as a change
  // although the row is the same.
  at(1000);
  send(l, mouse(5, rowY(1), EMIE_LMOUSE_PRESSED_DOWN));
  send(l, mouse(5, rowY(1), EMIE_LMOUSE_LEFT_UP));
  at(1400);
  send(l, mouse(5, rowY(1), EMIE_LMOUSE_LEFT_UP));
  at(2000);
  send(l, mouse(5, rowY(1), EMIE_LMOUSE_LEFT_UP));
  EXPECT_EQ(posted(), (std::vector<s32>{GUI_EVENT_LIST_BOX_CHANGED, GUI_EVENT_LIST_BOX_SELECTED_AGAIN,
                                        GUI_EVENT_LIST_BOX_CHANGED}));
  EXPECT_EQ(l->getSelected(), 1);

  clearPosted();
  // Return acts on its release and confirms the selected item.
  EXPECT_TRUE(send(l, key(Return, false)));
  EXPECT_EQ(posted(), std::vector<s32>{GUI_EVENT_LIST_BOX_SELECTED_AGAIN});

  // Hovering selects silently; a release soon after confirms.
  CGUIListBox* hover = list({L"a", L"b", L"c"}, Rect(200, 0, 300, 100), true);
  clearPosted();
  // The hover at 3000 counts as the first half of a double click, so the release 300 ms later
  // confirms at once.
  at(3000);
  EXPECT_TRUE(send(hover, mouse(205, rowY(2), EMIE_MOUSE_MOVED)));
  EXPECT_EQ(hover->getSelected(), 2);
  EXPECT_TRUE(posted().empty());
  at(3300);
  send(hover, mouse(205, rowY(2), EMIE_LMOUSE_LEFT_UP));
  EXPECT_EQ(posted(), std::vector<s32>{GUI_EVENT_LIST_BOX_SELECTED_AGAIN});
}

TEST_F(ListBoxTest, TypeAhead)
{
  struct Case
  {
    const wchar_t* keys;
    u32 pause;
    std::vector<s32> selections;
  };
  // After 100 ms a character extends the typed prefix, after 500 ms it starts a new one. So "bl"
  // finds "blue", and "bc" stays on "banana" when quick but reaches "cherry" when slow. A repeated
  // "b" moves to the next item with that letter either way. Case does not matter, and "z" selects
  // nothing.
  const Case cases[] = {
      {L"bb", 100, {1, 2}},
      {L"bl", 100, {1, 2}},
      {L"bb", 500, {1, 2}},
      {L"bc", 500, {1, 3}},
      {L"bc", 100, {1, 1}},
      {L"B", 100, {1}},
      {L"z", 100, {-1}},
  };
  for (const Case& c : cases)
  {
    // Each case gets a new list, so neither a selection nor a typed prefix carries over from the
    // one before.
    CGUIListBox* l = list({L"apple", L"banana", L"blue", L"cherry"});
    u32 now = 20000;
    std::vector<s32> selections;
    for (const wchar_t* k = c.keys; *k; ++k)
    {
      at(now);
      EXPECT_TRUE(send(l, typed(*k)));
      selections.push_back(l->getSelected());
      now += c.pause;
    }
    EXPECT_EQ(selections, c.selections) << core::stringc(c.keys, c.keys + wcslen(c.keys)) << " " << c.pause;
    l->remove();
  }
}

TEST_F(ListBoxTest, ScrollBarAndWheel)
{
  // Three rows need 42 pixels. At exactly that height no scroll bar appears; one pixel less shows
  // it, with a maximum of 42 - 41 = 1.
  CGUIListBox* fits = list({L"a", L"b", L"c"}, Rect(0, 0, 100, 3 * Row));
  EXPECT_FALSE(fits->getScrollBar()->isVisible());
  CGUIListBox* over = list({L"a", L"b", L"c"}, Rect(0, 0, 100, 3 * Row - 1));
  EXPECT_TRUE(over->getScrollBar()->isVisible());
  EXPECT_EQ(over->getScrollBar()->getMax(), 1);

  fits->remove();
  over->remove();
  CGUIListBox* l = list({L"a", L"b", L"c", L"d", L"e", L"f", L"g", L"h"}, Rect(0, 0, 100, 40));
  EXPECT_TRUE(send(l, wheel(5, 5, 0.5f)));
  EXPECT_EQ(l->getScrollBar()->getValue(), 0);
  // One notch toward the end moves the list by 10 pixels, less than a row, so the first row stays
  // partly in view for the drawing below.
  EXPECT_TRUE(send(l, wheel(5, 5, -1.0f)));
  EXPECT_EQ(l->getScrollBar()->getValue(), 10);

  // Only the rows inside the box are drawn.
  Font->drawn.clear();
  Env->drawAll();
  std::vector<core::stringw> texts;
  for (const auto& d : Font->drawn)
    texts.push_back(d.text);
  // Scrolled by 10, row "d" starts at 3 x 14 - 10 = 32 and is inside the 40 pixels; "e" would
  // start at 46.
  EXPECT_EQ(texts, (std::vector<core::stringw>{L"a", L"b", L"c", L"d"}));
}

TEST_F(ListBoxTest, ItemsAndAttributes)
{
  CGUIListBox* l = list({L"a", L"b", L"c"});
  l->setSelected(2);
  // Removing an item before the selected one lowers the index by one. Removing the selected item
  // itself clears the selection.
  l->removeItem(0);
  EXPECT_EQ(l->getSelected(), 1) << "the same item stays selected";
  l->removeItem(1);
  EXPECT_EQ(l->getSelected(), -1);
  l->setItemColor(0, LISTBOX_COLOR_TEXT_HIGHLIGHT, video::SColor(255, 1, 2, 3));
  EXPECT_TRUE(l->hasItemColor(0, LISTBOX_COLOR_TEXT_HIGHLIGHT));
  // A colour kind out of range counts as not set. Likewise an index out of range gives null for
  // the text below.
  EXPECT_FALSE(l->hasItemColor(0, LISTBOX_COLOR_COUNT));
  EXPECT_EQ(l->insertItem(7, L"z", -1), 1) << "past the end appends";
  EXPECT_EQ(l->getItemText(2), nullptr);

  io::IAttributes* attributes = FileSystem->createEmptyAttributes(Video.get());
  l->serializeAttributes(attributes, nullptr);
  // An item's index is appended to its names as one character. For item 0 that character ends the
  // string, so its names stay bare, and item 1 gets the suffix \x01.
  EXPECT_TRUE(attributes->existsAttribute("text"));
  EXPECT_TRUE(attributes->existsAttribute("ColTextHl"));
  EXPECT_TRUE(attributes->existsAttribute("text\x01"));
  CGUIListBox* copy = list({});
  copy->deserializeAttributes(attributes, nullptr);
  ASSERT_EQ(copy->getItemCount(), 2u);
  EXPECT_EQ(core::stringw(copy->getItemText(1)), L"z");
  EXPECT_EQ(copy->getItemColor(0, LISTBOX_COLOR_TEXT_HIGHLIGHT), video::SColor(255, 1, 2, 3));

  // A damaged count must not make the reader create two billion items; each item needs attributes
  // of its own, so their number is the limit.
  attributes->setInt("ItemCount", 2000000000);
  copy->deserializeAttributes(attributes, nullptr);
  EXPECT_LE(copy->getItemCount(), attributes->getAttributeCount()) << "the count is bounded by the attributes";
  attributes->drop();
}

TEST_F(ListBoxTest, WithoutSkinNothingIsDrawn)
{
  IGUISkin* skin = Env->getSkin();
  skin->grab();
  Env->setSkin(nullptr);
  CGUIListBox* l = list({L"a"});
  // Without a skin to ask, the scroll bar is 14 pixels wide.
  EXPECT_EQ(l->getScrollBar()->getRelativePosition(), Rect(86, 0, 100, 100));
  // The record is emptied so that only the next drawing counts.
  Video->clearCalls();
  Env->drawAll();
  EXPECT_TRUE(rectangles().empty());
  Env->setSkin(skin);
  skin->drop();
}

// ---------------------------------------------------------------------------
// Combo box

class ComboBoxTest : public InputWidgetTest
{
protected:
  CGUIComboBox* combo(std::initializer_list<const wchar_t*> items)
  {
    auto* c = static_cast<CGUIComboBox*>(Env->addComboBox(Rect(10, 10, 110, 30), Parent));
    for (const wchar_t* item : items)
      c->addItem(item);
    return c;
  }
};

TEST_F(ComboBoxTest, SelectionWheelAndKeys)
{
  CGUIComboBox* c = combo({});
  // An empty combo box has no text, not an empty one. The first item added becomes the selection.
  EXPECT_EQ(c->getText(), nullptr);
  c->addItem(L"a");
  EXPECT_EQ(core::stringw(c->getText()), L"a");
  EXPECT_EQ(c->getSelected(), 0);
  c->addItem(L"b");
  c->addItem(L"c");
  EXPECT_TRUE(posted().empty()) << "adding selects silently";

  c->setSelected(1);
  // The wheel changes the selection and still returns false, so the event goes on to the parent.
  // At the last item nothing changes and nothing is posted.
  EXPECT_FALSE(send(c, wheel(20, 20, -1.0f)));
  EXPECT_EQ(c->getSelected(), 2);
  EXPECT_FALSE(send(c, wheel(20, 20, -1.0f)));
  EXPECT_EQ(c->getSelected(), 2);
  EXPECT_EQ(posted(), std::vector<s32>{GUI_EVENT_COMBO_BOX_CHANGED});
  EXPECT_EQ(Parent->inputEvents(), 2u) << "the parent gets the wheel both times";

  clearPosted();
  struct Case
  {
    s32 start, key, selected;
  };
  for (const Case& k : {Case{0, Up, 0}, Case{2, Down, 2}, Case{0, End, 2}, Case{2, PageUp, 0}, Case{0, Down, 1}})
  {
    c->setSelected(k.start);
    EXPECT_TRUE(send(c, key(k.key)));
    EXPECT_EQ(c->getSelected(), k.selected);
  }
  // Only the cases that move the selection post: End, PageUp and the Down from 0.
  EXPECT_EQ(posted().size(), 3u);

  c->setSelected(2);
  // The index follows the selected item when one before it goes, so the text stays "c".
  c->removeItem(0);
  EXPECT_EQ(core::stringw(c->getText()), L"c");
  EXPECT_EQ(c->getSelected(), 1);
}

TEST_F(ComboBoxTest, TheListOpensChoosesAndCloses)
{
  CGUIComboBox* c = combo({L"1", L"2", L"3", L"4", L"5", L"6", L"7"});
  // The click is imitated by the event that the list button would post.
  send(c, guiEvent(c->getListButton(), GUI_EVENT_BUTTON_CLICKED));
  auto* open = static_cast<CGUIListBox*>(c->getListBox());
  ASSERT_NE(open, nullptr);
  EXPECT_TRUE(Env->hasFocus(open));
  // The list opens right below the box and shows at most five rows. Seven items do not fit, hence
  // the scroll bar.
  EXPECT_EQ(open->getAbsolutePosition(), Rect(10, 30, 110, 30 + 5 * 14));
  EXPECT_TRUE(open->getScrollBar()->isVisible());
  EXPECT_EQ(open->getItemCount(), 7u);

  send(open, key(Escape));
  EXPECT_EQ(c->getListBox(), nullptr);
  EXPECT_TRUE(Env->hasFocus(c));

  CGUIComboBox* none = combo({});
  // The list also opens on the release of Return, and an empty one still gets the height of one
  // row.
  send(none, key(Return, false));
  ASSERT_NE(none->getListBox(), nullptr);
  EXPECT_EQ(none->getListBox()->getAbsolutePosition().getHeight(), 14);
  send(none->getListBox(), key(Escape));

  // Choosing the selected item again still reports.
  c->setSelected(0);
  send(c, guiEvent(c->getListButton(), GUI_EVENT_BUTTON_CLICKED));
  ASSERT_NE(c->getListBox(), nullptr);
  clearPosted();
  // The point is in the first row of the open list, which covers 30 to 44. The mouse events go
  // through the environment, so they reach the list and not the combo box under test.
  Env->postEventFromUser(mouse(20, 32, EMIE_LMOUSE_PRESSED_DOWN));
  Env->postEventFromUser(mouse(20, 32, EMIE_LMOUSE_LEFT_UP));
  EXPECT_EQ(c->getListBox(), nullptr);
  EXPECT_EQ(c->getSelected(), 0);
  // Both iterators below must come from the same vector, and posted() makes a new one each time.
  // Other events may be posted along with the choice, so the test counts one kind and checks that
  // it comes last.
  const std::vector<s32> events = posted();
  EXPECT_EQ(std::count(events.begin(), events.end(), GUI_EVENT_COMBO_BOX_CHANGED), 1);
  EXPECT_EQ(events.back(), GUI_EVENT_COMBO_BOX_CHANGED);
}

TEST_F(ComboBoxTest, AClickElsewhereClosesTheList)
{
  CGUIComboBox* c = combo({L"a", L"b"});
  send(c, key(Space, false));
  ASSERT_NE(c->getListBox(), nullptr);
  clearPosted();
  // The press hits Parent, takes the focus from the list and so closes it without choosing.
  Env->postEventFromUser(mouse(400, 400, EMIE_LMOUSE_PRESSED_DOWN));
  EXPECT_EQ(c->getListBox(), nullptr);
  EXPECT_EQ(c->getSelected(), 0);
  const std::vector<s32> events = posted();
  EXPECT_EQ(std::count(events.begin(), events.end(), GUI_EVENT_COMBO_BOX_CHANGED), 0);
}

TEST_F(ComboBoxTest, AttributesRoundTrip)
{
  CGUIComboBox* c = combo({L"x", L"y"});
  c->setSelected(1);
  io::IAttributes* attributes = FileSystem->createEmptyAttributes(Video.get());
  c->serializeAttributes(attributes, nullptr);
  EXPECT_TRUE(attributes->existsAttribute("Item"));
  // The index stands inside the name, followed by the field. For item 0 its character ends the
  // string early, which leaves just "Item".
  EXPECT_TRUE(attributes->existsAttribute("Item\x01Text"));
  CGUIComboBox* copy = combo({});
  copy->deserializeAttributes(attributes, nullptr);
  EXPECT_EQ(copy->getItemCount(), 2u);
  EXPECT_EQ(copy->getSelected(), 1);
  attributes->drop();
}

// ---------------------------------------------------------------------------
// Spin box

class SpinBoxTest : public InputWidgetTest
{
protected:
  // The text given is kept as it is; the box formats it only when a value is written.
  CGUISpinBox* spin(const wchar_t* text)
  {
    return static_cast<CGUISpinBox*>(Env->addSpinBox(text, Rect(0, 0, 100, 20), Parent));
  }
  core::stringw text(IGUIElement* e) { return e->getText(); }
};

TEST_F(SpinBoxTest, ButtonsAndReturn)
{
  CGUISpinBox* s = spin(L"5");
  EXPECT_EQ(s->getValue(), 5.0f);
  EXPECT_TRUE(send(s, guiEvent(s->getUpButton(), GUI_EVENT_BUTTON_CLICKED)));
  // The step is 1, and the default format writes six decimal places.
  EXPECT_EQ(text(s), L"6.000000");
  EXPECT_EQ(posted(), std::vector<s32>{GUI_EVENT_SPIN_BOX_CHANGED});

  s->setRange(0, 10);
  // Emptying the edit box makes the typed characters the whole text. Setting text there also goes
  // past the spin box's clamping.
  s->getEditBox()->setText(L"");
  type(s->getEditBox(), L"99");
  EXPECT_EQ(text(s), L"99") << "typing alone is not clamped";
  clearPosted();
  // Return is where a typed value is brought into the range and reported, here 99 to 10.
  EXPECT_TRUE(send(s->getEditBox(), key(Return)));
  EXPECT_EQ(text(s), L"10.000000");
  EXPECT_EQ(posted(), std::vector<s32>{GUI_EVENT_SPIN_BOX_CHANGED});

  clearPosted();
  // 10 + 1 is clamped back to 10, and the click is reported even so.
  send(s, guiEvent(s->getUpButton(), GUI_EVENT_BUTTON_CLICKED));
  EXPECT_EQ(text(s), L"10.000000") << "the bound holds";
  EXPECT_EQ(posted(), std::vector<s32>{GUI_EVENT_SPIN_BOX_CHANGED});
}

TEST_F(SpinBoxTest, RangeAndDecimalPlaces)
{
  CGUISpinBox* s = spin(L"15");
  // A new range is applied to the present value at once, and setText on the spin box clamps as
  // well.
  s->setRange(0, 10);
  EXPECT_EQ(text(s), L"10.000000");
  s->setText(L"-3");
  EXPECT_EQ(text(s), L"0.000000");

  s->setRange(-100, 100);
  s->getEditBox()->setText(L"3.14159");
  const struct
  {
    s32 places;
    const wchar_t* text;
    const wchar_t* format;
  } formats[] = {{2, L"3.14", L"%.2f"}, {0, L"3", L"%.0f"}, {-1, L"3.000000", L"%f"}, {-7, L"3.000000", L"%f"}};
  // The value lives in the text alone, so digits lost to one format are gone for the next: after
  // "3" the six places show zeros and not 3.141590.
  for (const auto& f : formats)
  {
    s->setDecimalPlaces(f.places);
    EXPECT_EQ(text(s), f.text) << f.places;
    EXPECT_EQ(s->getFormatString(), f.format) << f.places;
  }
  EXPECT_EQ(s->getDecimalPlaces(), -1) << "counts below -1 act as -1";

  // A bound the format cannot show is written rounded toward the inside.
  s->setDecimalPlaces(1);
  // The value 1 is clamped to 0.05, which one decimal place would round to 0.1, outside the range.
  // It is written as 0.0 instead, and the lower bound -0.05 as -0.0.
  s->setText(L"1");
  s->setRange(0, 0.05f);
  EXPECT_EQ(text(s), L"0.0");
  s->setRange(-0.05f, 0);
  s->setText(L"-1");
  EXPECT_EQ(text(s), L"-0.0");

  s->setRange(-100, 100);
  s->setDecimalPlaces(150);
  // The text still reads as minus zero, so the cut leaves the sign, "0." and 95 zeros.
  EXPECT_EQ(text(s).size(), 98u) << "value texts are cut at 98 characters";
  EXPECT_EQ(text(s).substr(0, 5), L"-0.00");
}

TEST_F(SpinBoxTest, ReadsTheLeadingNumber)
{
  // Reading stops at the first character that does not fit, and with no number at all the value is
  // 0. An exponent counts only after a decimal point: "1.5e2" is 150, but "1e5" is 1.
  const struct
  {
    const wchar_t* text;
    f32 value;
  } cases[] = {{L"-2.5", -2.5f}, {L".5", 0.5f}, {L"1.5e2", 150.0f}, {L"1e5", 1.0f},  {L"abc", 0.0f},
               {L"12abc", 12.0f}, {L"", 0.0f},   {L"2.5e-1", 0.25f}, {L"1.0000000000000009", 1.0f}};
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(CGUISpinBox::parseValue(c.text), c.value) << core::stringc(c.text, c.text + wcslen(c.text));
  // A value too large for a 32-bit float becomes infinite.
  EXPECT_TRUE(std::isinf(CGUISpinBox::parseValue(L"1.0e99")));
}

// ---------------------------------------------------------------------------
// Creation

TEST_F(InputWidgetTest, TheFactoryMakesTheInputWidgets)
{
  IGUIElementFactory* factory = Env->getDefaultElementFactory();
  for (const char* name : {"scrollBar", "editBox", "listBox", "comboBox", "spinBox"})
  {
    IGUIElement* e = factory->createElement(name, Parent);
    ASSERT_NE(e, nullptr) << name;
    EXPECT_STREQ(e->getTypeName(), name);
    // Every widget the factory makes starts with the same 100 x 100 rectangle.
    EXPECT_EQ(e->getRelativePosition(), Rect(0, 0, 100, 100));
    EXPECT_EQ(e->getParent(), Parent);
  }
  // The spin box is made last and so is the last child. Its text has one decimal place, not the
  // six of the default format, as no value has been written yet.
  EXPECT_EQ(core::stringw(Parent->getChildren().back()->getText()), L"0.0") << "the spin box text as given";
}

} // namespace
} // namespace inputwidgets
