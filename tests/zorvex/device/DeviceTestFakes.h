/*
 * Replaces the device's collaborators with recorders, so that a test can check who was offered an
 * event and in which order. A FakeFactory supplies the device with a GUI environment and a scene
 * manager that write to the same trace as the test's Receiver, and their Consume flags decide
 * where delivery stops. The trace is borrowed by all of them and has to outlive them. The
 * factory's pointers to the fakes are borrowed too and hold good only while the device keeps the
 * objects. RecordingLogger stands apart from the trace and keeps its lines in its own list.
 */
#pragma once
// Fakes for device tests: a GUI environment and scene managers that record
// the events offered to them, a factory that hands them out, a recording
// logger and receiver.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "zorvex/CObjectFactory.h"
#include "zorvex/video/IVideoDriver.h"
#include "zorvex/IEventReceiver.h"
#include "zorvex/ILogger.h"
#include "zorvex/gui/CGUIEnvironment.h"
#include "zorvex/scene/ISceneManager.h"

namespace devicetest {

// Who saw which event, in order: "<who>:<key code>".
using Trace = std::vector<std::string>;

// Reads the key code whatever the event's type, so the number has a meaning only for key events.
inline std::string entry(const char* who, const zorvex::SEvent& event)
{
  return std::string(who) + ":" + std::to_string(event.KeyInput.Key);
}

inline zorvex::SEvent keyEvent(int key, bool down = true)
{
  // Value-initialized, so that modifiers and other fields not set here are zero and do not vary
  // between tests.
  zorvex::SEvent event{};
  event.EventType = zorvex::EET_KEY_INPUT_EVENT;
  event.KeyInput.Key = key;
  event.KeyInput.PressedDown = down;
  return event;
}

class Receiver : public zorvex::IEventReceiver
{
public:
  explicit Receiver(Trace* trace, const char* name = "user") : Log(trace), Name(name) {}
  bool onEvent(const zorvex::SEvent& event) override
  {
    // Log messages can reach the receiver as events too. They are neither recorded nor consumed;
    // otherwise a message logged by the device would show up in traces that expect only the test's
    // own events.
    if (event.EventType == zorvex::EET_LOG_TEXT_EVENT)
      return false;
    Log->push_back(entry(Name, event));
    Last = event;
    // Called after the event has been recorded, so whatever the callback sets off appears later in
    // the trace.
    if (OnEvent)
      OnEvent(event);
    return Consume;
  }
  Trace* Log;
  const char* Name;
  bool Consume = false;
  zorvex::SEvent Last{};
  void (*OnEvent)(const zorvex::SEvent&) = nullptr;
};

// A real environment without file system, driver or OS operator whose event
// entry only records.
class FakeGUIEnvironment : public zorvex::gui::CGUIEnvironment
{
public:
  explicit FakeGUIEnvironment(Trace* trace) : zorvex::gui::CGUIEnvironment(nullptr, nullptr, nullptr), Log(trace) {}
  // Does not call the base class, so no GUI element sees the event and Consume alone decides the
  // result.
  bool postEventFromUser(const zorvex::SEvent& event) override
  {
    Log->push_back(entry("gui", event));
    return Consume;
  }
  // Only remembers the receiver. Events are not forwarded to it, which keeps the GUI from adding a
  // second "user" entry.
  void setUserEventReceiver(zorvex::IEventReceiver* receiver) override { UserReceiver = receiver; }

  Trace* Log;
  bool Consume = false;
  zorvex::IEventReceiver* UserReceiver = nullptr;
};

class FakeSceneManager : public zorvex::scene::ISceneManager
{
public:
  FakeSceneManager(Trace* trace, const char* name) : Log(trace), Name(name) {}
  ~FakeSceneManager() override
  {
    // The counter belongs to the test, so it can still be read when the object is gone. It is
    // optional and null by default.
    if (Destroyed)
      ++*Destroyed;
  }
  bool postEventFromUser(const zorvex::SEvent& event) override
  {
    Log->push_back(entry(Name, event));
    return Consume;
  }

  Trace* Log;
  const char* Name;
  bool Consume = false;
  int* Destroyed = nullptr;
};

// Becomes the current factory while it lives; hands out fakes that record
// into one trace and remembers them (the device holds their references).
class FakeFactory : public zorvex::CObjectFactory
{
public:
  explicit FakeFactory(Trace* trace) : Log(trace) {}

  zorvex::scene::ISceneManager* createSceneManager(zorvex::video::IVideoDriver* driver,
                                                   const boost::intrusive_ptr<zorvex::io::IFileSystem>& fileSystem,
                                                   zorvex::gui::ICursorControl* cursorControl,
                                                   zorvex::gui::IGUIEnvironment* gui) override
  {
    SceneDriver = driver;
    SceneFileSystem = fileSystem.get();
    SceneCursorControl = cursorControl;
    SceneGUI = gui;
    // The new object's first reference goes to the caller. LastScene adds none, so it dangles once
    // the device has released the scene manager.
    LastScene = new FakeSceneManager(Log, "scene");
    return LastScene;
  }
  zorvex::gui::IGUIEnvironment* createGUIEnvironment(const boost::intrusive_ptr<zorvex::io::IFileSystem>&,
                                                     zorvex::video::IVideoDriver*, zorvex::IOSOperator* osOperator) override
  {
    // Noted before the early return, so it is up to date even when no GUI is made. LastGUI, in
    // contrast, then keeps its earlier value.
    GUIOperator = osOperator;
    if (!MakeGUI)
      return nullptr;
    LastGUI = new FakeGUIEnvironment(Log);
    return LastGUI;
  }

  Trace* Log;
  // Read on each call, so a test can switch the GUI off between two devices.
  bool MakeGUI = true;
  FakeSceneManager* LastScene = nullptr;
  FakeGUIEnvironment* LastGUI = nullptr;
  zorvex::video::IVideoDriver* SceneDriver = nullptr;
  zorvex::io::IFileSystem* SceneFileSystem = nullptr;
  zorvex::gui::ICursorControl* SceneCursorControl = nullptr;
  zorvex::gui::IGUIEnvironment* SceneGUI = nullptr;
  zorvex::IOSOperator* GUIOperator = nullptr;
};

class RecordingLogger : public zorvex::ILogger
{
public:
  struct Line
  {
    std::string Text;
    zorvex::ELOG_LEVEL Level;
  };

  // The level is fixed and setLogLevel has no effect, so a test cannot lose lines by changing it.
  zorvex::ELOG_LEVEL getLogLevel() const override { return zorvex::ELL_INFORMATION; }
  void setLogLevel(zorvex::ELOG_LEVEL) override {}
  // The text is copied into a std::string and stays valid after the caller's buffer is gone.
  void log(const char* text, zorvex::ELOG_LEVEL level) override { Lines.push_back({text, level}); }
  void log(const char* text, const char* hint, zorvex::ELOG_LEVEL level) override
  {
    Lines.push_back({std::string(text) + ": " + hint, level});
  }
  // Wide-character messages are dropped, so count() and Lines cover narrow text only.
  void log(const wchar_t*, const wchar_t*, zorvex::ELOG_LEVEL) override {}
  void log(const wchar_t*, zorvex::ELOG_LEVEL) override {}
  void logv(zorvex::ELOG_LEVEL level, const char* format, va_list arguments) override
  {
    // Longer messages are cut to 511 characters plus the terminator, so an expected text has to
    // stay below that.
    char buffer[512];
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    Lines.push_back({buffer, level});
  }

  // Counts whole-line matches, not substrings; the comparison adds 1 or 0 to the sum.
  int count(const std::string& text) const
  {
    int n = 0;
    for (const Line& line : Lines)
      n += line.Text == text;
    return n;
  }

  std::vector<Line> Lines;
};

} // namespace devicetest
