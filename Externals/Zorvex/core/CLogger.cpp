// The engine's logger.

#include "zorvex/CLogger.h"

#include <cstdio>

#include "zorvex/core/log.h"
#include "zorvex/core/memory.h"
#include "zorvex/core/stringc.h"

namespace zorvex {

namespace {
// Filters messages by level, offers those that pass to the event receiver as log events, and
// prints them with a line break to standard output when there is no receiver or it returns false.
// Wide text is narrowed first and text with a hint goes through logf, so the overloads all end in
// the narrow log or in logv, which do the offering and printing.
constexpr std::size_t kFormatBufferSize = 4000;
constexpr std::size_t kFormatLimit = 3998;
} // namespace

CLogger::CLogger(IEventReceiver* receiver) : Receiver(receiver) {}

ELOG_LEVEL CLogger::getLogLevel() const
{
  return LogLevel;
}

void CLogger::setLogLevel(ELOG_LEVEL level)
{
  LogLevel = level;
}

void CLogger::setReceiver(IEventReceiver* receiver)
{
  Receiver = receiver;
}

// Returns false both without a receiver and when the receiver declines, and the caller must then
// print the line itself. The event carries the caller's pointer, and logv frees its buffer right
// after this returns, so a receiver that needs the text later must copy it.
bool CLogger::offer(const char* text, ELOG_LEVEL level)
{
  if (!Receiver)
    return false;
  SEvent event{};
  event.EventType = EET_LOG_TEXT_EVENT;
  event.LogEvent.Text = text;
  event.LogEvent.Level = level;
  return Receiver->onEvent(event);
}

void CLogger::log(const char* text, ELOG_LEVEL level)
{
  if (level < LogLevel)
    return;
  if (!text)
    text = "";
  if (offer(text, level))
    return;
  // Printed literally: the text is never a format.
  std::fputs(text, stdout);
  std::putchar('\n');
}

void CLogger::log(const char* text, const char* hint, ELOG_LEVEL level)
{
  if (level < LogLevel)
    return;
  logf(level, "%s: %s", text ? text : "", hint ? hint : "");
}

void CLogger::log(const wchar_t* text, const wchar_t* hint, ELOG_LEVEL level)
{
  if (level < LogLevel)
    return;
  const core::stringc narrowText = core::stringw2stringc(text);
  const core::stringc narrowHint = core::stringw2stringc(hint);
  logf(level, "%s: %s", narrowText.c_str(), narrowHint.c_str());
}

void CLogger::log(const wchar_t* text, ELOG_LEVEL level)
{
  if (level < LogLevel)
    return;
  const core::stringc narrowText = core::stringw2stringc(text);
  log(narrowText.c_str(), level);
}

void CLogger::logv(ELOG_LEVEL level, const char* format, va_list arguments)
{
  if (level < LogLevel || !format)
    return;
  if (Receiver)
  {
    // The arguments are formatted twice at most: once for the receiver and,
    // when it declines, once more for the printed line.
    va_list copy;
    va_copy(copy, arguments);
    char* buffer = static_cast<char*>(memory::allocate(kFormatBufferSize));
    // The receiver gets at most 3997 characters and the terminator; the printed line below is
    // formatted anew and is not cut.
    std::vsnprintf(buffer, kFormatLimit, format, copy);
    va_end(copy);
    const bool consumed = offer(buffer, level);
    memory::release(buffer);
    if (consumed)
      return;
  }
  core::printLine(format, arguments);
}

} // namespace zorvex
