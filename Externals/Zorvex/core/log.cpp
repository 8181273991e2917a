// Process-wide log functions and the print functions.

#include "zorvex/core/log.h"

#include <cstdio>

#include "zorvex/core/heldLog.h"
#include "zorvex/core/stringc.h"

namespace zorvex {

// Sends log text to the process-wide logger or, while an SHeldLog is active on the calling thread,
// into that object's vector of lines. The log functions look at heldLines first and globalLogger
// second, and drop the message when neither is set. No level is checked on the way, so held lines
// are kept whatever their level. logHeldLines later replays them through the same functions.
void ILogger::logf(ELOG_LEVEL level, const char* format, ...)
{
  va_list arguments;
  va_start(arguments, format);
  logv(level, format, arguments);
  va_end(arguments);
}

} // namespace zorvex

namespace zorvex::core {

namespace {
ILogger* globalLogger = nullptr;
// The calling thread's held lines while an SHeldLog lives on it.
thread_local std::vector<SHeldLogLine>* heldLines = nullptr;

// Needs heldLines to be set. The strings are copied, so the caller's buffers may go away at once,
// and HasHint keeps a missing hint apart from an empty one.
void hold(const char* text, const char* hint, ELOG_LEVEL level)
{
  SHeldLogLine line;
  line.Text = text ? text : "";
  line.HasHint = hint != nullptr;
  line.Hint = hint ? hint : "";
  line.Level = level;
  heldLines->push_back(std::move(line));
}

void holdFormatted(ELOG_LEVEL level, const char* format, va_list arguments)
{
  if (!format)
    return;
  va_list copy;
  va_copy(copy, arguments);
  // The first pass only measures, on a copy, because formatting uses up the argument list. For
  // "%d" with 42 it yields 2; the second pass then writes two characters and the terminator, hence
  // size() + 1. A negative result is held as an empty line.
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(length > 0 ? std::size_t(length) : 0, '\0');
  if (length > 0)
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
  hold(text.c_str(), nullptr, level);
}
} // namespace

// Saving the outer target lets holders nest: lines go to the innermost one, and its destructor
// puts the previous one back. The vector must outlive the holder.
SHeldLog::SHeldLog(std::vector<SHeldLogLine>& lines) : Previous(heldLines)
{
  heldLines = &lines;
}

SHeldLog::~SHeldLog()
{
  heldLines = Previous;
}

// Call this once the holder of these lines has ended; otherwise each replayed line would be
// appended to the vector being walked.
void logHeldLines(const std::vector<SHeldLogLine>& lines)
{
  for (const SHeldLogLine& line : lines) {
    if (line.HasHint)
      logTextWithHint(line.Text.c_str(), line.Hint.c_str(), line.Level);
    else
      logText(line.Text.c_str(), line.Level);
  }
}

ILogger* getGlobalLogger()
{
  return globalLogger;
}

void setGlobalLogger(ILogger* logger)
{
  globalLogger = logger;
}

void logText(const char* text, ELOG_LEVEL level)
{
  if (heldLines)
    return hold(text, nullptr, level);
  if (globalLogger)
    globalLogger->log(text, level);
}

void logTextWithHint(const char* text, const char* hint, ELOG_LEVEL level)
{
  // A null hint becomes an empty one here, so that the replay takes the hint path again.
  if (heldLines)
    return hold(text, hint ? hint : "", level);
  if (globalLogger)
    globalLogger->log(text, hint, level);
}

void logWideText(const wchar_t* text, ELOG_LEVEL level)
{
  if (heldLines)
    return hold(stringw2stringc(text).c_str(), nullptr, level);
  if (globalLogger)
    globalLogger->log(text, level);
}

void logf(ELOG_LEVEL level, const char* format, ...)
{
  if (!heldLines && !globalLogger)
    return;
  va_list arguments;
  va_start(arguments, format);
  if (heldLines)
    holdFormatted(level, format, arguments);
  else
    globalLogger->logv(level, format, arguments);
  va_end(arguments);
}

void logInformation(const char* format, ...)
{
  if (!heldLines && !globalLogger)
    return;
  va_list arguments;
  va_start(arguments, format);
  if (heldLines)
    holdFormatted(ELL_INFORMATION, format, arguments);
  else
    globalLogger->logv(ELL_INFORMATION, format, arguments);
  va_end(arguments);
}

void setGlobalLogLevel(ELOG_LEVEL level)
{
  if (globalLogger)
    globalLogger->setLogLevel(level);
}

ELOG_LEVEL getGlobalLogLevel()
{
  return globalLogger ? globalLogger->getLogLevel() : ELL_NONE;
}

void printLine(const char* format, va_list arguments)
{
  std::vprintf(format, arguments);
  std::putchar('\n');
}

void printLinef(const char* format, ...)
{
  va_list arguments;
  va_start(arguments, format);
  printLine(format, arguments);
  va_end(arguments);
}

void ProfileBegin(const char*) {}

void ProfileEnd(const char*) {}

} // namespace zorvex::core
