#pragma once
// The engine's logger: filters by level, offers each message to the event
// receiver as a log-text event and otherwise prints it on standard output.

#include "zorvex/IEventReceiver.h"
#include "zorvex/ILogger.h"

namespace zorvex {

class CLogger : public ILogger
{
public:
  // The receiver is not counted and may be null.
  explicit CLogger(IEventReceiver* receiver);

  ELOG_LEVEL getLogLevel() const override;
  void setLogLevel(ELOG_LEVEL level) override;
  void log(const char* text, ELOG_LEVEL level = ELL_INFORMATION) override;
  void log(const char* text, const char* hint, ELOG_LEVEL level = ELL_INFORMATION) override;
  void log(const wchar_t* text, const wchar_t* hint, ELOG_LEVEL level = ELL_INFORMATION) override;
  void log(const wchar_t* text, ELOG_LEVEL level = ELL_INFORMATION) override;
  void logv(ELOG_LEVEL level, const char* format, va_list arguments) override;

  void setReceiver(IEventReceiver* receiver);

private:
  // True when the receiver consumed the log-text event.
  bool offer(const char* text, ELOG_LEVEL level);

  ELOG_LEVEL LogLevel = ELL_INFORMATION;
  IEventReceiver* Receiver = nullptr;
};

} // namespace zorvex
