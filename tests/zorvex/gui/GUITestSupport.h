#pragma once
// An environment on the recording driver and a plain element that records
// the events it receives, for the GUI tests.
#include <cstring>
#include <cwchar>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "CRecordingVideoDriver.h"
#include "zorvex/core/timer.h"
#include "zorvex/gui/CGUIEnvironment.h"
#include "zorvex/gui/IGUIFont.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/video/CTextureManager.h"

namespace guitest {

using namespace zorvex;
using namespace zorvex::gui;
using Rect = core::rect<s32>;
using Driver = testsupport::CRecordingVideoDriver;

class TestElement : public IGUIElement
{
public:
  TestElement(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const Rect& r)
      : IGUIElement(EGUIET_ELEMENT, environment, parent, id, r)
  {
  }

  bool onEvent(const SEvent& event) override
  {
    events.push_back(event);
    if (hook)
      return hook(*this, event);
    return IGUIElement::onEvent(event);
  }

  // The GUI event kinds received, in order.
  std::vector<s32> guiEvents() const
  {
    std::vector<s32> kinds;
    for (const SEvent& e : events)
      if (e.EventType == EET_GUI_EVENT)
        kinds.push_back(e.GUIEvent.EventType);
    return kinds;
  }
  std::size_t inputEvents() const
  {
    std::size_t n = 0;
    for (const SEvent& e : events)
      n += e.EventType != EET_GUI_EVENT;
    return n;
  }

  std::vector<SEvent> events;
  // Answers in place of passing the event to the parent.
  std::function<bool(TestElement&, const SEvent&)> hook;
};

// Every character is 10 pixels wide and the font 10 pixels high; records
// what it draws.
class FixedFont : public IGUIFont
{
public:
  static constexpr s32 W = 10;
  struct SDrawn
  {
    core::stringw text;
    Rect rect;
    video::SColor colour;
  };
  void draw(const wchar_t* text, const Rect& position, video::SColor colour, bool, bool, const Rect*) override
  {
    drawn.push_back({text, position, colour});
  }
  void draw(const char*, const Rect&, video::SColor, bool, bool, const Rect*) override {}
  void drawInTexture(const wchar_t*, const boost::intrusive_ptr<video::ITexture>&, Rect, video::SColor, bool,
                     bool) override
  {
  }
  void drawInTexture(const char*, const boost::intrusive_ptr<video::ITexture>&, Rect, video::SColor, bool,
                     bool) override
  {
  }
  core::dimension2d<s32> getDimension(const wchar_t* text) const override
  {
    return core::dimension2d<s32>(s32(wcslen(text)) * W, 10);
  }
  core::dimension2d<s32> getDimension(const char* text) const override
  {
    return core::dimension2d<s32>(s32(strlen(text)) * W, 10);
  }
  s32 getCharacterFromPixel(const wchar_t* text, s32 pixelX) const override
  {
    const s32 index = pixelX / W;
    return index < s32(wcslen(text)) ? index : -1;
  }
  void setKerningWidth(s32) override {}
  void setKerningHeight(s32) override {}
  void setBorder(u32, video::SColor) override {}
  s32 getKerningWidth(const wchar_t*, const wchar_t*) const override { return 0; }
  s32 getKerningHeight() const override { return 0; }
  void setTracking(s32) override {}
  s32 getTracking() const override { return 0; }

  std::vector<SDrawn> drawn;
};

// Declines every event; keeps the kinds of the GUI events it receives.
class GUIEventRecorder : public IEventReceiver
{
public:
  bool onEvent(const SEvent& event) override
  {
    if (event.EventType == EET_GUI_EVENT)
      guiEvents.push_back(event.GUIEvent.EventType);
    return false;
  }
  std::vector<s32> guiEvents;
};

inline SEvent mouse(s32 x, s32 y, s32 kind = EMIE_MOUSE_MOVED)
{
  SEvent e{};
  e.EventType = EET_MOUSE_INPUT_EVENT;
  e.MouseInput.X = x;
  e.MouseInput.Y = y;
  e.MouseInput.Event = kind;
  return e;
}

inline SEvent key(s32 code, bool pressed = true, bool shift = false, bool control = false)
{
  SEvent e{};
  e.EventType = EET_KEY_INPUT_EVENT;
  e.KeyInput.Key = code;
  e.KeyInput.PressedDown = pressed;
  e.KeyInput.Shift = shift;
  e.KeyInput.Control = control;
  return e;
}

inline SEvent guiEvent(IGUIElement* caller, E_GUI_EVENT_TYPE kind)
{
  SEvent e{};
  e.EventType = EET_GUI_EVENT;
  e.GUIEvent.Caller = caller;
  e.GUIEvent.EventType = kind;
  return e;
}

class GUITest : public ::testing::Test
{
protected:
  // The environment holds its own reference on the OS operator.
  explicit GUITest(IOSOperator* osOperator = nullptr)
      : Video(new Driver(core::dimension2d<s32>(640, 480)), false), FileSystem(new io::CFileSystem())
  {
    Video->getTextureManager()->setFileSystem(FileSystem.get());
    Env = new CGUIEnvironment(FileSystem, Video.get(), osOperator);
  }
  ~GUITest() override
  {
    static_cast<IGUIEnvironment*>(Env)->drop();
    if (FrozenClock)
      core::startVirtualTimer();
  }
  // Stops the virtual clock for the test; tests then set the time.
  void freezeClock()
  {
    core::stopVirtualTimer();
    FrozenClock = true;
  }

  IGUIElement* root() { return Env->getRootGUIElement(); }
  // A new element owned by its parent (the root when null), like the
  // environment's creating operations make them.
  TestElement* add(const Rect& r, IGUIElement* parent = nullptr, s32 id = -1)
  {
    auto* e = new TestElement(Env, parent ? parent : root(), id, r);
    e->drop();
    return e;
  }
  std::vector<Driver::SCall> rectangles() const { return Video->callsOf(Driver::ECall::Draw2DRectangle); }

  boost::intrusive_ptr<Driver> Video;
  boost::intrusive_ptr<io::IFileSystem> FileSystem;
  CGUIEnvironment* Env;
  bool FrozenClock = false;
};

} // namespace guitest
