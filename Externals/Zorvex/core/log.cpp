// Process-wide log functions and the print functions.

#include "zorvex/core/log.h"

#include <cstdio>

#include "zorvex/core/stringc.h"

namespace zorvex {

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
  if (globalLogger)
    globalLogger->log(text, level);
}

void logTextWithHint(const char* text, const char* hint, ELOG_LEVEL level)
{
  if (globalLogger)
    globalLogger->log(text, hint, level);
}

void logWideText(const wchar_t* text, ELOG_LEVEL level)
{
  if (globalLogger)
    globalLogger->log(text, level);
}

void logf(ELOG_LEVEL level, const char* format, ...)
{
  if (!globalLogger)
    return;
  va_list arguments;
  va_start(arguments, format);
  globalLogger->logv(level, format, arguments);
  va_end(arguments);
}

void logInformation(const char* format, ...)
{
  if (!globalLogger)
    return;
  va_list arguments;
  va_start(arguments, format);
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
