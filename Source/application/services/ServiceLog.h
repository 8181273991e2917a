#pragma once
// A process-wide record of the calls the game's services (cameras, gamepads,
// state handlers, ...) receive, so that the order of the game core's calls into them can be observed.
#include <string>
#include <vector>

namespace services {

void Log(const std::string& entry);
// A fixed entry: nothing is built unless recording is on (callers on every
// frame pay one test of the flag).
void Log(const char* entry);
// The entries recorded since the last call, oldest first; clears the record.
std::vector<std::string> TakeLog();
void ClearLog();
// Recording is off until a test turns it on.
void SetLogging(bool on);
bool IsLogging();

} // namespace services
