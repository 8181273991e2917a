#pragma once
// Process-wide log functions. They forward to the installed logger and do
// nothing (or return the stated default) while none is installed.

#include <cstdarg>

#include "zorvex/ILogger.h"

namespace zorvex::core {

// The process-wide logger: null at start, written only by the device. Does
// not change the logger's reference count.
ILogger* getGlobalLogger();
void setGlobalLogger(ILogger* logger);

void logText(const char* text, ELOG_LEVEL level = ELL_INFORMATION);
void logTextWithHint(const char* text, const char* hint, ELOG_LEVEL level = ELL_INFORMATION);
void logWideText(const wchar_t* text, ELOG_LEVEL level = ELL_INFORMATION);
void logf(ELOG_LEVEL level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void logInformation(const char* format, ...) __attribute__((format(printf, 1, 2)));
void setGlobalLogLevel(ELOG_LEVEL level);
// ELL_NONE without a logger.
ELOG_LEVEL getGlobalLogLevel();

// One formatted line on standard output, whether or not a logger exists.
void printLine(const char* format, va_list arguments);
void printLinef(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Profiling markers around named sections; they do nothing.
void ProfileBegin(const char* name);
void ProfileEnd(const char* name);

} // namespace zorvex::core
