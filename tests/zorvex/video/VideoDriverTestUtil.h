#pragma once
// Shared helpers of the video tests: a logger that records messages and a
// null driver whose capability bits a test can choose.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "zorvex/ILogger.h"
#include "zorvex/core/log.h"
#include "zorvex/video/CNullDriver.h"

namespace videotest {

class RecordingLogger : public zorvex::ILogger
{
public:
    RecordingLogger() : m_previous(zorvex::core::getGlobalLogger())
    {
        zorvex::core::setGlobalLogger(this);
    }
    ~RecordingLogger() override { zorvex::core::setGlobalLogger(m_previous); }

    zorvex::ELOG_LEVEL getLogLevel() const override { return zorvex::ELL_INFORMATION; }
    void setLogLevel(zorvex::ELOG_LEVEL) override {}
    void log(const char* text, zorvex::ELOG_LEVEL level) override { add(text, level); }
    void log(const char* text, const char* hint, zorvex::ELOG_LEVEL level) override
    {
        add(std::string(text) + ": " + hint, level);
    }
    void log(const wchar_t* text, const wchar_t*, zorvex::ELOG_LEVEL level) override
    {
        add(narrow(text), level);
    }
    void log(const wchar_t* text, zorvex::ELOG_LEVEL level) override { add(narrow(text), level); }
    void logv(zorvex::ELOG_LEVEL level, const char* format, va_list arguments) override
    {
        char buffer[1024];
        std::vsnprintf(buffer, sizeof(buffer), format, arguments);
        add(buffer, level);
    }

    struct Entry
    {
        std::string text;
        int level;
    };
    std::vector<Entry> entries;

private:
    static std::string narrow(const wchar_t* text)
    {
        std::string out;
        for (; text && *text; ++text)
            out += char(*text);
        return out;
    }
    void add(const std::string& text, zorvex::ELOG_LEVEL level) { entries.push_back({text, int(level)}); }

    zorvex::ILogger* m_previous;
};

// A null driver with chosen capability bits.
class CapabilityDriver : public zorvex::video::CNullDriver
{
public:
    explicit CapabilityDriver(zorvex::u32 capabilities)
        : CNullDriver(nullptr, zorvex::core::dimension2d<zorvex::s32>(640, 480))
    {
        capabilityFlags = capabilities;
    }
};

} // namespace videotest
