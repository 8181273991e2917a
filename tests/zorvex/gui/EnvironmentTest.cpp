// The environment's input: hover, focus, mouse and key delivery, Tab
// navigation, the root's receiver, clearing, and elements that remove
// themselves while they handle an event.
#include "GUITestSupport.h"
#include "zorvex/core/timer.h"

namespace {

using namespace guitest;

constexpr s32 Tab = 0x09;

// Keeps a copy of each event it is given, so a test can look at them after delivery, and answers
// with consume, which a test may switch at any point.
class Receiver : public IEventReceiver
{
public:
  bool onEvent(const SEvent& event) override
  {
    events.push_back(event);
    return consume;
  }
  std::vector<SEvent> events;
  bool consume = false;
};

class EnvironmentTest : public GUITest
{
protected:
  // Goes through the environment rather than straight to an element, so hover and focus are
  // brought up to date before the press is delivered. The result tells whether the press was
  // consumed.
  bool press(s32 x, s32 y) { return Env->postEventFromUser(mouse(x, y, EMIE_LMOUSE_PRESSED_DOWN)); }
  // A tab stop with the next free order of its group.
  TestElement* tabStop(const Rect& r, IGUIElement* parent = nullptr)
  {
    TestElement* e = add(r, parent);
    e->setTabStop(true);
    e->setTabOrder(-1);
    return e;
  }
};

TEST_F(EnvironmentTest, PressingGivesTheFocusAndThenDeliversThePress)
{
  TestElement* a = add(Rect(0, 0, 50, 50));
  TestElement* b = add(Rect(100, 0, 150, 50));

  press(10, 10);
  EXPECT_EQ(Env->getFocus(), a);
  // The order matters to elements: hover comes first, then focus, and the press itself arrives
  // last, when the element already has the focus.
  EXPECT_EQ(a->guiEvents(), (std::vector<s32>{GUI_EVENT_HOVERED, GUI_EVENT_FOCUSED}));
  EXPECT_EQ(a->events.back().EventType, EET_MOUSE_INPUT_EVENT);

  // Clearing lets the indexes below count from the second press: entry 0 is the hover change and
  // entry 1 the focus change.
  a->events.clear();
  press(110, 10);
  EXPECT_EQ(Env->getFocus(), b);
  ASSERT_EQ(a->guiEvents(), (std::vector<s32>{GUI_EVENT_LEFT, GUI_EVENT_FOCUS_LOST}));
  // Element names the other side of the change: the loser is told who gains the focus, and the
  // winner who had it.
  EXPECT_EQ(a->events[1].GUIEvent.Element, b);
  EXPECT_EQ(b->events[1].GUIEvent.EventType, GUI_EVENT_FOCUSED);
  EXPECT_EQ(b->events[1].GUIEvent.Element, a);

  b->events.clear();
  // This point lies over the root alone, so nobody gains the focus and b's loss carries a null
  // Element.
  press(300, 300);
  EXPECT_EQ(Env->getFocus(), nullptr);
  EXPECT_EQ(b->events[1].GUIEvent.EventType, GUI_EVENT_FOCUS_LOST);
  EXPECT_EQ(b->events[1].GUIEvent.Element, nullptr);
}

TEST_F(EnvironmentTest, ConsumingFocusLostKeepsTheFocusAndItsInput)
{
  TestElement* a = add(Rect(0, 0, 50, 50));
  TestElement* b = add(Rect(100, 0, 150, 50));
  // Returning true consumes the event, and for FOCUS_LOST that vetoes the change.
  a->hook = [](TestElement&, const SEvent& e) {
    return e.EventType == EET_GUI_EVENT && e.GUIEvent.EventType == GUI_EVENT_FOCUS_LOST;
  };
  ASSERT_TRUE(Env->setFocus(a));
  const std::size_t before = a->inputEvents();
  // The press is over b, but since a keeps the focus it is a that receives it. b learns of the
  // pointer through the hover event alone.
  press(110, 10);
  EXPECT_EQ(Env->getFocus(), a);
  EXPECT_EQ(a->inputEvents(), before + 1) << "the press went to the focus";
  EXPECT_EQ(b->inputEvents(), 0u);
  EXPECT_EQ(b->guiEvents(), (std::vector<s32>{GUI_EVENT_HOVERED}));
  EXPECT_FALSE(Env->removeFocus(a));
}

TEST_F(EnvironmentTest, RefusingTheFocusKeepsTheOldOne)
{
  TestElement* a = add(Rect(0, 0, 50, 50));
  TestElement* b = add(Rect(100, 0, 150, 50));
  // Consuming FOCUSED is how an element turns the focus down.
  b->hook = [](TestElement&, const SEvent& e) {
    return e.EventType == EET_GUI_EVENT && e.GUIEvent.EventType == GUI_EVENT_FOCUSED;
  };
  ASSERT_TRUE(Env->setFocus(a));
  EXPECT_FALSE(Env->setFocus(b));
  EXPECT_EQ(Env->getFocus(), a);
  // The loss is announced before b is asked, and a gets no new FOCUSED when b refuses. An element
  // therefore cannot take FOCUS_LOST as proof that it no longer has the focus.
  EXPECT_EQ(a->guiEvents().back(), GUI_EVENT_FOCUS_LOST);
  EXPECT_FALSE(Env->setFocus(a)) << "already focused";
  // Null stands for whichever element has the focus at the moment.
  EXPECT_TRUE(Env->removeFocus(nullptr));
  EXPECT_EQ(Env->getFocus(), nullptr);
  EXPECT_TRUE(Env->setFocus(root()));
  EXPECT_EQ(Env->getFocus(), nullptr) << "the root never holds the focus";
}

TEST_F(EnvironmentTest, AFocusedElementsUnconsumedMouseEventIsNotOfferedToTheHoveredOne)
{
  TestElement* a = add(Rect(0, 0, 50, 50));
  TestElement* b = add(Rect(100, 0, 150, 50));
  ASSERT_TRUE(Env->setFocus(a));
  EXPECT_FALSE(Env->postEventFromUser(mouse(120, 20)));
  EXPECT_EQ(Env->getHovered(), b);
  // Hover moves to b as usual, but the input goes to the focused element, and its refusal ends the
  // delivery.
  EXPECT_EQ(b->inputEvents(), 0u);
  EXPECT_EQ(a->inputEvents(), 1u);
}

TEST_F(EnvironmentTest, LeavingTheRootSendsNoLeftEvent)
{
  TestElement* a = add(Rect(0, 0, 50, 50));
  Env->postEventFromUser(mouse(10, 10));
  // A point outside the root leaves nothing hovered, and a is dropped without a LEFT event. Moving
  // back over the root does not make up for it.
  Env->postEventFromUser(mouse(-5, -5));
  EXPECT_EQ(Env->getHovered(), nullptr);
  EXPECT_EQ(a->guiEvents(), (std::vector<s32>{GUI_EVENT_HOVERED}));
  Env->postEventFromUser(mouse(300, 300));
  EXPECT_EQ(Env->getHovered(), root());
  EXPECT_EQ(a->guiEvents(), (std::vector<s32>{GUI_EVENT_HOVERED})) << "it was no longer the hovered element";
  // The tree's reference is the one left: the environment has released the one it held for
  // hovering.
  EXPECT_EQ(a->getReferenceCount(), 1);
}

// The names count stops from 1 and the fields from 0, so "from 3" is index 2, and a Tab from there
// wraps to index 0.
struct TabCase
{
  const char* name;
  int focused; // index of the focused stop, -1 none
  bool shift;
  int expected;
};

TEST_F(EnvironmentTest, TabAndShiftTabWrapAroundTheGroup)
{
  const TabCase cases[] = {
      {"nothing focused, Tab", -1, false, 0},   {"nothing focused, Shift+Tab", -1, true, 2},
      {"from 3, Tab wraps", 2, false, 0},       {"from 1, Shift+Tab wraps", 0, true, 2},
      {"from 1, Tab", 0, false, 1},
  };
  TestElement* stops[] = {tabStop(Rect(0, 0, 10, 10)), tabStop(Rect(20, 0, 30, 10)), tabStop(Rect(40, 0, 50, 10))};
  for (const TabCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    // Drops the focus left by the previous row; the rows with -1 rely on starting without one.
    Env->removeFocus(nullptr);
    if (c.focused >= 0)
    {
      ASSERT_TRUE(Env->setFocus(stops[c.focused]));
    }
    // True shows that the environment used the key for navigation.
    EXPECT_TRUE(Env->postEventFromUser(key(Tab, true, c.shift)));
    EXPECT_EQ(Env->getFocus(), stops[c.expected]);
  }
}

TEST_F(EnvironmentTest, ControlTabMovesBetweenGroupsAndTabStaysInside)
{
  TestElement* groups[2];
  TestElement* inner[2][2];
  for (int g = 0; g < 2; ++g)
  {
    groups[g] = add(Rect(g * 200, 0, g * 200 + 150, 150));
    // Each group is also a stop of the root, with orders 1 and 2 there, while the stops inside it
    // start again at 1. The flag must be set before the inner stops ask for their orders.
    groups[g]->setTabGroup(true);
    groups[g]->setTabStop(true);
    groups[g]->setTabOrder(-1);
    inner[g][0] = tabStop(Rect(0, 0, 10, 10), groups[g]);
    inner[g][1] = tabStop(Rect(20, 0, 30, 10), groups[g]);
  }
  EXPECT_EQ(groups[0]->getTabOrder(), 1);
  EXPECT_EQ(groups[1]->getTabOrder(), 2);
  EXPECT_EQ(inner[1][0]->getTabOrder(), 1);

  ASSERT_TRUE(Env->setFocus(inner[0][1]));
  EXPECT_TRUE(Env->postEventFromUser(key(Tab)));
  EXPECT_EQ(Env->getFocus(), inner[0][0]) << "Tab wraps inside the group";
  // The last argument of key is the control state. Control+Tab lands on the group itself, not on a
  // stop within it.
  EXPECT_TRUE(Env->postEventFromUser(key(Tab, true, false, true)));
  EXPECT_EQ(Env->getFocus(), groups[1]);
  EXPECT_TRUE(Env->postEventFromUser(key(Tab, true, false, true)));
  EXPECT_EQ(Env->getFocus(), groups[0]) << "past the last group it wraps to the first";

  // Without any group below the root, Control+Tab chooses the root: no focus.
  groups[0]->remove();
  groups[1]->remove();
  TestElement* plain = tabStop(Rect(0, 0, 10, 10));
  // Until this call groups[0] still has the focus, because removing an element from the tree does
  // not take the focus from it.
  ASSERT_TRUE(Env->setFocus(plain));
  // The key counts as used even though the root cannot hold the focus and plain loses it.
  EXPECT_TRUE(Env->postEventFromUser(key(Tab, true, false, true)));
  EXPECT_EQ(Env->getFocus(), nullptr);
}

TEST_F(EnvironmentTest, TabWithoutAnotherStopAndTabReleasesGoToTheFocus)
{
  // This element is not made a tab stop, so Tab finds no target and is delivered like any other
  // key. A release is never used for navigation, which makes two input events, neither consumed.
  TestElement* lone = add(Rect(0, 0, 10, 10));
  ASSERT_TRUE(Env->setFocus(lone));
  EXPECT_FALSE(Env->postEventFromUser(key(Tab)));
  EXPECT_FALSE(Env->postEventFromUser(key(Tab, false)));
  EXPECT_EQ(lone->inputEvents(), 2u);
  EXPECT_EQ(Env->getFocus(), lone);
}

TEST_F(EnvironmentTest, KeysGoToTheFocusOnly)
{
  TestElement* a = add(Rect(0, 0, 50, 50));
  // With no focus there is nobody to take the key, so it comes back unconsumed.
  EXPECT_FALSE(Env->postEventFromUser(key('A')));
  ASSERT_TRUE(Env->setFocus(a));
  a->hook = [](TestElement&, const SEvent& e) { return e.EventType == EET_KEY_INPUT_EVENT; };
  EXPECT_TRUE(Env->postEventFromUser(key('A')));
  SEvent log{};
  log.EventType = EET_LOG_TEXT_EVENT;
  EXPECT_FALSE(Env->postEventFromUser(log));
}

TEST_F(EnvironmentTest, GUIEventsClimbToTheUserReceiver)
{
  Receiver user;
  Env->setUserEventReceiver(&user);
  TestElement* parent = add(Rect(0, 0, 100, 100));
  TestElement* child = add(Rect(0, 0, 10, 10), parent);
  // The qualified call runs the base class handler instead of TestElement's own. It passes the
  // event up to the parent, which records it, and from there through the root to the user
  // receiver.
  child->IGUIElement::onEvent(guiEvent(child, GUI_EVENT_BUTTON_CLICKED));
  ASSERT_EQ(user.events.size(), 1u);
  EXPECT_EQ(user.events[0].GUIEvent.Caller, child);
  EXPECT_EQ(parent->guiEvents(), (std::vector<s32>{GUI_EVENT_BUTTON_CLICKED}));

  // The root holds back hover events about itself as well as mouse and key input, so the
  // receiver's count stays at 1.
  EXPECT_FALSE(root()->onEvent(guiEvent(root(), GUI_EVENT_HOVERED)));
  EXPECT_FALSE(root()->onEvent(mouse(1, 1)));
  EXPECT_FALSE(root()->onEvent(key('A')));
  EXPECT_EQ(user.events.size(), 1u);
  user.consume = true;
  // The receiver's answer travels back as the root's result.
  EXPECT_TRUE(root()->onEvent(guiEvent(child, GUI_EVENT_CLOSED)));
}

TEST_F(EnvironmentTest, ClearRemovesEveryElementAndTheFocus)
{
  TestElement* a = add(Rect(0, 0, 50, 50));
  add(Rect(0, 0, 10, 10), a);
  // The point (30, 30) misses the nested 10 x 10 child, so a is both hovered and focused when the
  // environment is cleared.
  Env->postEventFromUser(mouse(30, 30, EMIE_LMOUSE_PRESSED_DOWN));
  ASSERT_EQ(Env->getFocus(), a);
  // Releases the focus and hover references together with the tree, so a must not be used after
  // this.
  Env->clear();
  EXPECT_EQ(Env->getFocus(), nullptr);
  EXPECT_EQ(Env->getHovered(), nullptr);
  EXPECT_TRUE(root()->getChildren().empty());
}

// Elements removing themselves (held by their parent only) while they
// handle an event that the environment delivers; run under the address
// sanitizer this catches any use after the last reference.
TEST_F(EnvironmentTest, ElementsMayRemoveThemselvesWhileHandlingAnEvent)
{
  struct Case
  {
    const char* name;
    s32 removeOn; // GUI event kind, or -1 for the press itself
  };
  const Case cases[] = {{"on hover", GUI_EVENT_HOVERED}, {"on focus", GUI_EVENT_FOCUSED}, {"on the press", -1}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Env->clear();
    TestElement* e = add(Rect(0, 0, 50, 50));
    const s32 removeOn = c.removeOn;
    // Hover, focus and press reach the element in that order, so the three cases remove it at
    // three different stages of one delivery.
    e->hook = [removeOn](TestElement& self, const SEvent& event) {
      const bool match = removeOn < 0 ? event.EventType == EET_MOUSE_INPUT_EVENT
                                      : event.EventType == EET_GUI_EVENT && event.GUIEvent.EventType == removeOn;
      if (match)
      {
        // This drops the tree's reference. The push after it works because the environment holds a
        // reference of its own while it delivers.
        self.remove();
        self.events.push_back(event); // still alive
      }
      return false;
    };
    press(10, 10);
    EXPECT_TRUE(root()->getChildren().empty());
    // Moves hover and focus away from the removed element, so that the last references to it are
    // released within the case.
    press(300, 300);
  }

  // A child posting to a parent that removes the child.
  TestElement* parent = add(Rect(0, 0, 100, 100));
  TestElement* child = add(Rect(0, 0, 10, 10), parent);
  parent->hook = [](TestElement& self, const SEvent& event) {
    // Events that the parent raises itself are left alone; for one from the child, the parent
    // removes the sender while the child is still inside its own handler.
    if (event.EventType == EET_GUI_EVENT && event.GUIEvent.Caller != &self)
      event.GUIEvent.Caller->remove();
    return true;
  };
  child->hook = [](TestElement& self, const SEvent& event) {
    if (event.EventType == EET_MOUSE_INPUT_EVENT)
    {
      self.IGUIElement::onEvent(guiEvent(&self, GUI_EVENT_BUTTON_CLICKED));
      self.events.push_back(event);
    }
    // The answer is true for FOCUSED as well, so the child refuses the focus and the press reaches
    // it as the hovered element.
    return true;
  };
  press(5, 5);
  EXPECT_TRUE(parent->getChildren().empty());
  press(300, 300);
}

TEST_F(EnvironmentTest, AnElementRemovedWhileFocusedStaysAliveAndKeepsTheKeys)
{
  TestElement* a = add(Rect(0, 0, 50, 50));
  ASSERT_TRUE(Env->setFocus(a));
  a->remove();
  EXPECT_EQ(a->getReferenceCount(), 1) << "the focus holds it";
  EXPECT_FALSE(Env->postEventFromUser(key('K')));
  EXPECT_EQ(a->inputEvents(), 1u);
  // This releases the last reference, so a must not be touched afterwards.
  EXPECT_TRUE(Env->removeFocus(a));
}

TEST_F(EnvironmentTest, HoverChangesMoveTheToolTipClock)
{
  // With the clock stopped, time changes only through setVirtualTime, and the exact values below
  // can be compared.
  core::stopVirtualTimer();
  TestElement* a = add(Rect(0, 0, 50, 50));
  add(Rect(100, 0, 150, 50));
  a->setToolTipText(L"tip");
  core::setVirtualTime(5000);
  Env->postEventFromUser(mouse(10, 10));
  EXPECT_EQ(Env->getToolTip().lastTime, 5000u);
  core::setVirtualTime(7000);
  // The clock moves 500 on from its last value, 5000 + 500 = 5500, instead of restarting at the
  // current 7000.
  Env->postEventFromUser(mouse(110, 10));
  EXPECT_EQ(Env->getToolTip().lastTime, 5500u) << "a quick move keeps tool tips coming sooner";
  Env->postEventFromUser(mouse(120, 10));
  EXPECT_EQ(Env->getToolTip().lastTime, 5500u) << "no change while the same element is hovered";
  EXPECT_EQ(Env->getToolTip().launchTime, 1000u);
  Env->drawAll();
  EXPECT_EQ(Env->getToolTip().element, nullptr) << "tool tips are static texts";
  // The timer is shared by the whole process and has to run again for later tests. The checks
  // above are all EXPECT, so a failing one does not return before this line.
  core::startVirtualTimer();
}

TEST_F(EnvironmentTest, DrawAllKeepsTheRootOnTheScreen)
{
  TestElement* pinned = add(Rect(600, 400, 640, 480));
  pinned->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT);
  Env->drawAll();
  EXPECT_EQ(root()->getAbsolutePosition(), Rect(0, 0, 640, 480));
  // Resizing the driver does not touch the elements; the next drawAll fits the root to the screen.
  // It grows by 160 x 120, and pinned, tied to the lower right with all edges, goes from (600,
  // 400) to (760, 520) and keeps its size of 40 x 80.
  Video->onScreenResize(core::dimension2d<s32>(800, 600));
  Env->drawAll();
  EXPECT_EQ(root()->getAbsolutePosition(), Rect(0, 0, 800, 600));
  EXPECT_EQ(pinned->getAbsolutePosition(), Rect(760, 520, 800, 600));
}

} // namespace
