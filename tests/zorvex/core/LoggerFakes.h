/*
 * Test doubles that turn logging into vectors a test can inspect. One stands in for a whole
 * logger; the other sits behind a real logger and stores the text events it sends. Both keep lines
 * in arrival order and share one text-and-level struct.
 */
#pragma once
// A logger that records every line it is given, and an event receiver that
// records log-text events.

#include <string>
#include <vector>

#include "zorvex/IEventReceiver.h"
#include "zorvex/ILogger.h"

namespace coretest {

class RecordingLogger : public zorvex::ILogger
{
public:
  struct Line
  {
    std::string Text;
    zorvex::ELOG_LEVEL Level;
  };

  zorvex::ELOG_LEVEL getLogLevel() const override { return zorvex::ELL_INFORMATION; }
  void setLogLevel(zorvex::ELOG_LEVEL) override {}
  void log(const char* text, zorvex::ELOG_LEVEL level) override { Lines.push_back({text, level}); }
  void log(const char* text, const char* hint, zorvex::ELOG_LEVEL level) override
  {
    Lines.push_back({std::string(text) + ": " + hint, level});
  }
  // Wide text and logv messages are dropped, so they leave Lines unchanged.
  void log(const wchar_t*, const wchar_t*, zorvex::ELOG_LEVEL) override {}
  void log(const wchar_t*, zorvex::ELOG_LEVEL) override {}
  void logv(zorvex::ELOG_LEVEL, const char*, va_list) override {}

  std::vector<Line> Lines;
};

class RecordingReceiver : public zorvex::IEventReceiver
{
public:
  bool onEvent(const zorvex::SEvent& event) override
  {
    if (event.EventType == zorvex::EET_LOG_TEXT_EVENT)
      Texts.push_back({event.LogEvent.Text, event.LogEvent.Level});
    return Consume;
  }

  // Returned for every event type, not only log text.
  bool Consume = true;
  std::vector<RecordingLogger::Line> Texts;
};

} // namespace coretest
