// Window, modal screen, message box and in-out fader on the recording
// driver; the default factory's rows and attribute round trips of every
// widget kind.
#include "GUITestSupport.h"
#include "zorvex/core/timer.h"
#include "zorvex/gui/CGUIMessageBox.h"
#include "zorvex/gui/CGUIModalScreen.h"
#include "zorvex/gui/IGUIButton.h"
#include "zorvex/gui/IGUIElementFactory.h"
#include "zorvex/gui/IGUIInOutFader.h"
#include "zorvex/gui/IGUISkin.h"
#include "zorvex/gui/IGUIStaticText.h"
#include "zorvex/gui/IGUIWindow.h"
#include "zorvex/io/IAttributes.h"

namespace {

using namespace guitest;

constexpr s32 Return = 0x0D;
constexpr s32 Escape = 0x1B;

class DialogTest : public GUITest
{
protected:
  DialogTest() { freezeClock(); }

  void withoutSkin(const std::function<void()>& body)
  {
    IGUISkin* skin = Env->getSkin();
    skin->grab();
    Env->setSkin(nullptr);
    body();
    Env->setSkin(skin);
    skin->drop();
  }
  bool contains(IGUIElement* parent, IGUIElement* child)
  {
    const auto& c = parent->getChildren();
    return std::find(c.begin(), c.end(), child) != c.end();
  }
  void click(IGUIElement* element)
  {
    const Rect r = element->getAbsolutePosition();
    const s32 x = (r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2;
    const s32 y = (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2;
    Env->postEventFromUser(mouse(x, y, EMIE_LMOUSE_PRESSED_DOWN));
    Env->postEventFromUser(mouse(x, y, EMIE_LMOUSE_LEFT_UP));
  }
  std::vector<s32> kinds;
};

// ---------------------------------------------------------------------------
// Window

TEST_F(DialogTest, WindowButtonsWithoutSkinKeepTheirPlace)
{
  withoutSkin([&] {
    IGUIWindow* window = Env->addWindow(Rect(0, 0, 100, 80));
    EXPECT_EQ(window->getCloseButton()->getRelativePosition(), Rect(81, 3, 96, 18));
    EXPECT_EQ(window->getMaximizeButton()->getRelativePosition(), Rect(64, 3, 79, 18));
    EXPECT_EQ(window->getMinimizeButton()->getRelativePosition(), Rect(47, 3, 62, 18));
    EXPECT_FALSE(window->getMaximizeButton()->isVisible());
    EXPECT_EQ(window->getCloseButton()->getToolTipText(), L"Close");
    window->setRelativePosition(Rect(0, 0, 150, 80));
    EXPECT_EQ(window->getCloseButton()->getRelativePosition(), Rect(131, 3, 146, 18));
    Video->clearCalls();
    window->getCloseButton()->setVisible(false);
    Env->drawAll();
    EXPECT_TRUE(rectangles().empty());
  });
}

TEST_F(DialogTest, ClosingAsksTheParent)
{
  for (bool veto : {true, false})
  {
    TestElement* owner = add(Rect(0, 0, 640, 480));
    owner->hook = [veto](TestElement& self, const SEvent& e) {
      if (e.EventType == EET_GUI_EVENT && e.GUIEvent.EventType == GUI_EVENT_CLOSED)
        return veto;
      return self.IGUIElement::onEvent(e);
    };
    IGUIWindow* window = Env->addWindow(Rect(10, 10, 110, 90), false, L"w", owner);
    click(window->getCloseButton());
    EXPECT_EQ(contains(owner, window), veto);
    EXPECT_EQ(owner->guiEvents().back(), GUI_EVENT_CLOSED);
  }
}

TEST_F(DialogTest, DraggingFreezesOutsideTheParent)
{
  TestElement* owner = add(Rect(0, 0, 200, 200));
  IGUIWindow* window = Env->addWindow(Rect(10, 10, 110, 90), false, nullptr, owner);
  EXPECT_TRUE(window->onEvent(mouse(50, 50, EMIE_LMOUSE_PRESSED_DOWN)));
  window->onEvent(mouse(60, 55));
  EXPECT_EQ(window->getRelativePosition(), Rect(20, 15, 120, 95));
  EXPECT_TRUE(window->onEvent(mouse(300, 55)));
  EXPECT_EQ(window->getRelativePosition(), Rect(20, 15, 120, 95)) << "frozen outside the parent";
  window->onEvent(mouse(100, 60));
  EXPECT_EQ(window->getRelativePosition(), Rect(60, 20, 160, 100)) << "jumps back under the pointer";
  window->onEvent(mouse(100, 60, EMIE_LMOUSE_LEFT_UP));
  window->onEvent(mouse(120, 60));
  EXPECT_EQ(window->getRelativePosition(), Rect(60, 20, 160, 100));
}

TEST_F(DialogTest, ModalWindowSitsInAModalScreen)
{
  IGUIWindow* window = Env->addWindow(Rect(10, 10, 110, 90), true);
  IGUIElement* screen = window->getParent();
  ASSERT_NE(screen, root());
  EXPECT_EQ(screen->getType(), EGUIET_MODAL_SCREEN);
  EXPECT_EQ(screen->getParent(), root());
  EXPECT_EQ(screen->getAbsolutePosition(), Rect(0, 0, 640, 480));
  EXPECT_TRUE(Env->hasFocus(window));

  // Closing the only window removes the screen too.
  click(window->getCloseButton());
  EXPECT_TRUE(root()->getChildren().empty());
}

// ---------------------------------------------------------------------------
// Modal screen

TEST_F(DialogTest, ModalScreenRefusesAndBlinks)
{
  TestElement* behind = add(Rect(0, 0, 50, 50));
  IGUIWindow* window = Env->addWindow(Rect(100, 100, 200, 200), true);
  IGUIWindow* hidden = Env->addWindow(Rect(300, 300, 400, 400), false, nullptr, window->getParent());
  hidden->setVisible(false);
  Env->setFocus(window);
  core::setVirtualTime(500);
  EXPECT_FALSE(Env->setFocus(behind));
  EXPECT_TRUE(Env->hasFocus(window)) << "the focus cannot leave the screen";
  core::setVirtualTime(1000);
  Env->postEventFromUser(mouse(10, 10, EMIE_LMOUSE_PRESSED_DOWN));
  EXPECT_EQ(Env->getFocus(), window->getParent()) << "the click lands on the screen itself";
  EXPECT_EQ(behind->inputEvents(), 0u);
  EXPECT_TRUE(behind->guiEvents().empty());

  const Rect frame(99, 99, 201, 201);
  const video::SColor highlight = Env->getSkin()->getColor(EGDC_3D_HIGH_LIGHT);
  for (auto [time, shown] : {std::pair{1050u, true}, {1120u, false}, {1190u, true}, {1330u, false}})
  {
    core::setVirtualTime(time);
    Video->clearCalls();
    Env->drawAll();
    std::size_t frames = 0;
    for (const auto& call : rectangles())
      frames += call.Color == highlight && call.Rect == frame;
    EXPECT_EQ(frames, shown ? 1u : 0u) << time;
    for (const auto& call : rectangles())
      EXPECT_NE(call.Rect, Rect(299, 299, 401, 401)) << "a hidden child is not framed";
  }
}

// ---------------------------------------------------------------------------
// Message box

class MessageBoxTest : public DialogTest
{
protected:
  CGUIMessageBox* box(s32 flags, const wchar_t* text = L"message")
  {
    Owner = add(Rect(0, 0, 640, 480));
    return static_cast<CGUIMessageBox*>(Env->addMessageBox(L"caption", text, false, flags, Owner));
  }
  std::vector<s32> answers()
  {
    std::vector<s32> out;
    for (s32 kind : Owner->guiEvents())
      if (kind >= GUI_EVENT_MESSAGE_BOX_YES && kind <= GUI_EVENT_MESSAGE_BOX_CANCEL)
        out.push_back(kind);
    return out;
  }
  void keyTo(IGUIElement* target, s32 code, bool down) { target->onEvent(key(code, down)); }
  TestElement* Owner = nullptr;
};

TEST_F(MessageBoxTest, OkCancelLayout)
{
  CGUIMessageBox* b = box(EMBF_OK | EMBF_CANCEL);
  ASSERT_NE(b->getOkButton(), nullptr);
  EXPECT_EQ(b->getOkButton()->getRelativePosition().UpperLeftCorner.X, 155);
  EXPECT_EQ(b->getCancelButton()->getRelativePosition().UpperLeftCorner.X, 250);
  EXPECT_TRUE(Env->hasFocus(b->getOkButton()));
  EXPECT_EQ(b->getRelativePosition().getHeight(), 92 + b->getStaticText()->getTextHeight());
  EXPECT_EQ(core::stringw(b->getOkButton()->getText()), L"OK");
  EXPECT_EQ(b->getYesButton(), nullptr);
  EXPECT_FALSE(contains(b, b->getMaximizeButton()));
  EXPECT_EQ(b->getType(), EGUIET_MESSAGE_BOX);
}

TEST_F(MessageBoxTest, YesNoKeys)
{
  CGUIMessageBox* b = box(EMBF_YES | EMBF_NO);
  keyTo(b, Return, true);
  keyTo(b, Return, false);
  EXPECT_TRUE(answers().empty()) << "Return does nothing without OK";
  EXPECT_TRUE(contains(Owner, b));
  keyTo(b, 'Y', true);
  keyTo(b, 'Y', false);
  EXPECT_EQ(answers(), (std::vector<s32>{GUI_EVENT_MESSAGE_BOX_YES}));
  EXPECT_FALSE(contains(Owner, b));
}

TEST_F(MessageBoxTest, EscapeTwiceCancelsTheAnswer)
{
  CGUIMessageBox* b = box(EMBF_OK | EMBF_CANCEL);
  keyTo(b, Escape, true);
  EXPECT_TRUE(b->getCancelButton()->isPressed());
  keyTo(b, Escape, true);
  keyTo(b, Escape, false);
  EXPECT_TRUE(answers().empty());
  EXPECT_TRUE(contains(Owner, b));
}

TEST_F(MessageBoxTest, CloseAnswersCancelNeverClosed)
{
  CGUIMessageBox* b = box(0);
  click(b->getCloseButton());
  EXPECT_EQ(answers(), (std::vector<s32>{GUI_EVENT_MESSAGE_BOX_CANCEL}));
  for (s32 kind : Owner->guiEvents())
    EXPECT_NE(kind, GUI_EVENT_CLOSED);
  EXPECT_FALSE(contains(Owner, b));
}

TEST_F(MessageBoxTest, AttributesRebuildTheButtons)
{
  CGUIMessageBox* b = box(EMBF_OK | EMBF_CANCEL | EMBF_NO);
  io::IAttributes* attributes = FileSystem->createEmptyAttributes(Video.get());
  b->serializeAttributes(attributes, nullptr);
  attributes->setBool("OkayButton", false);
  b->deserializeAttributes(attributes, nullptr);
  attributes->drop();
  EXPECT_EQ(b->getOkButton(), nullptr);
  const s32 bw = 80 + 15;
  EXPECT_EQ(b->getCancelButton()->getRelativePosition().UpperLeftCorner.X, (500 - 2 * bw) / 2);
  EXPECT_EQ(b->getNoButton()->getRelativePosition().UpperLeftCorner.X, (500 - 2 * bw) / 2 + bw);
}

TEST_F(MessageBoxTest, ModalAndWithoutSkinOrText)
{
  IGUIWindow* modal = Env->addMessageBox(L"c", L"t", true, EMBF_OK);
  EXPECT_EQ(modal->getParent()->getType(), EGUIET_MODAL_SCREEN);
  IGUIElement* fromFactory = Env->addElementByType("messageBox", nullptr);
  ASSERT_NE(fromFactory, nullptr);
  EXPECT_EQ(core::stringw(static_cast<CGUIMessageBox*>(fromFactory)->getStaticText()->getText()), L"");
  withoutSkin([&] { EXPECT_EQ(Env->addMessageBox(L"c", L"t"), nullptr); });
}

// ---------------------------------------------------------------------------
// In-out fader

TEST_F(DialogTest, FaderColours)
{
  IGUIInOutFader* fader = Env->addInOutFader();
  EXPECT_EQ(fader->getAbsolutePosition(), Rect(0, 0, 640, 480));
  const auto drawn = [&](u32 time) {
    core::setVirtualTime(time);
    Video->clearCalls();
    fader->draw();
    const auto calls = rectangles();
    return calls.empty() ? video::SColor(0x01010101u) : calls[0].Color;
  };
  const video::SColor none(0x01010101u);
  core::setVirtualTime(1000);
  fader->setColor(video::SColor(255, 255, 0, 0));
  EXPECT_EQ(fader->getColor(), video::SColor(0, 255, 0, 0));
  fader->fadeIn(1000);
  EXPECT_EQ(drawn(1000), video::SColor(255, 255, 0, 0));
  EXPECT_EQ(drawn(1500), video::SColor(127, 255, 0, 0));
  EXPECT_EQ(drawn(2001), none);
  EXPECT_EQ(drawn(2500), none);

  fader->setColors(video::SColor(255, 0, 0, 0), video::SColor(0, 0, 0, 0));
  core::setVirtualTime(3000);
  fader->fadeOut(1000);
  EXPECT_FALSE(fader->isReady());
  EXPECT_EQ(drawn(3000), video::SColor(0, 0, 0, 0));
  EXPECT_EQ(drawn(5000), video::SColor(255, 0, 0, 0)) << "a finished fade-out holds";
  EXPECT_TRUE(fader->isReady());

  core::setVirtualTime(6000);
  fader->fadeOut(0);
  EXPECT_EQ(drawn(6000), video::SColor(0, 0, 0, 0)) << "a zero-length fade at its end has not begun";
}

// ---------------------------------------------------------------------------
// Factory and attributes

TEST_F(DialogTest, FactoryRowsAndAttributeRoundTrips)
{
  const char* const kinds[] = {"button", "checkBox", "inOutFader", "image",
                               "messageBox", "modalScreen", "staticText", "window"};
  auto* texture = Video->getTextureManager()
                      ->addTexture(core::dimension2d<u32>(4, 4), "round trip", video::EPF_R8G8B8A8, false)
                      .get();
  for (const char* kind : kinds)
  {
    IGUIElement* made = Env->addElementByType(kind, nullptr);
    ASSERT_NE(made, nullptr) << kind;
    EXPECT_STREQ(made->getTypeName(), kind);
    EXPECT_EQ(made->getID(), -1);
    if (std::string(kind) == "staticText") {
      EXPECT_TRUE(static_cast<IGUIStaticText*>(made)->isWordWrapEnabled());
    }

    io::IAttributes* first = FileSystem->createEmptyAttributes(Video.get());
    made->serializeAttributes(first, nullptr);
    // Change what each kind keeps, then read it back into a fresh element.
    if (first->existsAttribute("Checked"))
      first->setBool("Checked", true);
    if (first->existsAttribute("PushButton"))
    {
      first->setBool("PushButton", true);
      first->addBool("Pressed", true);
      first->setTexture("Image", boost::intrusive_ptr<video::ITexture>(texture));
      first->setRect("ImageRect", Rect(1, 1, 3, 3));
    }
    if (first->existsAttribute("ScaleImage"))
    {
      first->setBool("ScaleImage", true);
      first->setColor("Color", video::SColor(255, 1, 2, 3));
    }
    if (first->existsAttribute("HTextAlign"))
    {
      first->setEnum("HTextAlign", "center", GUIAlignmentNames);
      first->setColor("OverrideColor", video::SColor(255, 4, 5, 6));
    }
    if (first->existsAttribute("FullColor"))
      first->setColor("FullColor", video::SColor(255, 7, 8, 9));
    if (first->existsAttribute("MessageText"))
      first->setStringW("MessageText", L"read back");
    if (first->existsAttribute("Name"))
      first->setString("Name", "named");

    IGUIElement* copy = Env->addElementByType(kind, nullptr);
    copy->deserializeAttributes(first, nullptr);
    io::IAttributes* second = FileSystem->createEmptyAttributes(Video.get());
    copy->serializeAttributes(second, nullptr);
    EXPECT_EQ(second->getAttributeCount(), first->getAttributeCount()) << kind;
    for (u32 i = 0; i < first->getAttributeCount(); ++i)
    {
      const char* name = first->getAttributeName(s32(i));
      EXPECT_EQ(second->getStringW(name), first->getStringW(name)) << kind << " " << name;
    }
    first->drop();
    second->drop();
  }
}

} // namespace
