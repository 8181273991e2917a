/*
 * Turns each kind of log call into a narrow string and hands it to add(), which keeps it in
 * entries if its level reaches m_level. Tests then look through entries directly or with has() and
 * count(), which compare whole texts.
 */
#pragma once
// A logger that installs itself as the engine's process-wide logger for its
// lifetime and records every message at or above its level (wide texts are
// narrowed, formatted messages formatted).
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "zorvex/ILogger.h"
#include "zorvex/core/log.h"

namespace testsupport {

class RecordingLogger : public zorvex::ILogger
{
public:
    // The old logger is fetched before this one takes its place, so the destructor can put it
    // back. Nested recorders must therefore be destroyed in reverse order of creation.
    RecordingLogger() : m_previous(zorvex::core::getGlobalLogger()) { zorvex::core::setGlobalLogger(this); }
    ~RecordingLogger() override { zorvex::core::setGlobalLogger(m_previous); }

    zorvex::ELOG_LEVEL getLogLevel() const override { return m_level; }
    void setLogLevel(zorvex::ELOG_LEVEL level) override { m_level = level; }
    void log(const char* text, zorvex::ELOG_LEVEL level) override { add(text, level); }
    void log(const char* text, const char* hint, zorvex::ELOG_LEVEL level) override
    {
        // Text "load" with hint "a.png" is recorded as "load: a.png". The wide overload below
        // leaves its hint out.
        add(std::string(text) + ": " + hint, level);
    }
    void log(const wchar_t* text, const wchar_t*, zorvex::ELOG_LEVEL level) override { add(narrow(text), level); }
    void log(const wchar_t* text, zorvex::ELOG_LEVEL level) override { add(narrow(text), level); }
    void logv(zorvex::ELOG_LEVEL level, const char* format, va_list arguments) override
    {
        char buffer[2048];
        // Longer messages are cut to 2047 characters plus the terminator.
        std::vsnprintf(buffer, sizeof(buffer), format, arguments);
        add(buffer, level);
    }

    struct Entry
    {
        std::string text;
        int level;
    };
    std::vector<Entry> entries;

    // A negative level matches every entry; otherwise the level must be equal, not merely as high.
    bool has(const std::string& text, int level = -1) const
    {
        for (const Entry& e : entries)
            if (e.text == text && (level < 0 || e.level == level))
                return true;
        return false;
    }
    std::size_t count(const std::string& text) const
    {
        std::size_t n = 0;
        for (const Entry& e : entries)
            n += e.text == text;
        return n;
    }

private:
    static std::string narrow(const wchar_t* text)
    {
        std::string out;
        // A null text gives an empty string. Each character is cut to one char, so only ASCII
        // comes through reliably.
        for (; text && *text; ++text)
            out += char(*text);
        return out;
    }
    void add(const std::string& text, zorvex::ELOG_LEVEL level)
    {
        // The level is tested when the message arrives; changing it later doesn't alter the
        // entries already kept.
        if (level >= m_level)
            entries.push_back({text, int(level)});
    }

    zorvex::ILogger* m_previous;
    zorvex::ELOG_LEVEL m_level = zorvex::ELL_INFORMATION;
};

} // namespace testsupport
