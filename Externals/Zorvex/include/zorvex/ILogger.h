#pragma once
// The engine's logger interface and log levels.

#include <cstdarg>
#include <cstdint>

#include "zorvex/core/IReferenceCounted.h"

namespace zorvex {

enum ELOG_LEVEL : std::int32_t
{
  ELL_INFORMATION = 1,
  ELL_WARNING = 2,
  ELL_ERROR = 3,
  ELL_NONE = 4,
};

// Filters by level; the count starts at 1 (a creating function's reference).
class ILogger : public IReferenceCounted
{
public:
  ILogger() : IReferenceCounted(true) {}
  ~ILogger() override = default;

  virtual ELOG_LEVEL getLogLevel() const = 0;
  virtual void setLogLevel(ELOG_LEVEL level) = 0;
  virtual void log(const char* text, ELOG_LEVEL level = ELL_INFORMATION) = 0;
  virtual void log(const char* text, const char* hint, ELOG_LEVEL level = ELL_INFORMATION) = 0;
  virtual void log(const wchar_t* text, const wchar_t* hint, ELOG_LEVEL level = ELL_INFORMATION) = 0;
  virtual void log(const wchar_t* text, ELOG_LEVEL level = ELL_INFORMATION) = 0;
  virtual void logv(ELOG_LEVEL level, const char* format, va_list arguments) = 0;

  // Passes its variable arguments to logv.
  void logf(ELOG_LEVEL level, const char* format, ...) __attribute__((format(printf, 3, 4)));
};

} // namespace zorvex
