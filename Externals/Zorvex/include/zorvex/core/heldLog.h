#pragma once
// Lines a thread logs held back from the logger, for the logger's own thread
// to log later (the log functions of log.h honour it).

#include <string>
#include <vector>

#include "zorvex/ILogger.h"

namespace zorvex::core {

// A line held back from the logger (see SHeldLog).
struct SHeldLogLine
{
  std::string Text;
  std::string Hint; // logged as "text: hint" when HasHint
  bool HasHint = false;
  ELOG_LEVEL Level = ELL_INFORMATION;
};

// While it lives, what the thread that made it logs through the functions
// of log.h goes into `lines` instead of to the logger. Task threads use it:
// the logger and the device's event receiver behind it belong to the main
// thread, which logs the held lines later (logHeldLines). One per thread at
// a time; it must end on the thread that made it.
class SHeldLog
{
public:
  explicit SHeldLog(std::vector<SHeldLogLine>& lines);
  ~SHeldLog();
  SHeldLog(const SHeldLog&) = delete;
  SHeldLog& operator=(const SHeldLog&) = delete;

private:
  std::vector<SHeldLogLine>* Previous;
};

// Logs held lines through the logger, in order (on the logger's thread).
void logHeldLines(const std::vector<SHeldLogLine>& lines);

} // namespace zorvex::core
