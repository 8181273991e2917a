/*
 * Gathers strings in one process-wide vector while a flag is on. Taking the record swaps the
 * vector out without copying the strings, and turning the flag off leaves the entries already
 * recorded in place.
 */
#include "application/services/ServiceLog.h"

namespace services {
namespace {
std::vector<std::string>& Entries() {
    static std::vector<std::string> entries;
    return entries;
}
bool s_logging = false;
} // namespace

void Log(const std::string& entry) {
    if (s_logging) Entries().push_back(entry);
}

void Log(const char* entry) {
    if (s_logging && entry) Entries().emplace_back(entry);
}

std::vector<std::string> TakeLog() {
    std::vector<std::string> out;
    out.swap(Entries());
    return out;
}

void ClearLog() { Entries().clear(); }
void SetLogging(bool on) { s_logging = on; }
bool IsLogging() { return s_logging; }

} // namespace services
