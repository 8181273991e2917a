#pragma once
// Helpers shared by the io tests.
#include <cstdint>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "zorvex/ILogger.h"
#include "zorvex/core/log.h"
#include "zorvex/core/memory.h"
#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/io/IReadFile.h"
#include "zorvex/io/SFileHandle.h"

namespace iotest {

inline std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Reads the whole rest of a file.
inline std::string ReadAll(zorvex::io::IReadFile* file) {
    std::string out;
    char buffer[4096];
    for (;;) {
        const std::int32_t got = file->read(buffer, sizeof(buffer));
        if (got <= 0) break;
        out.append(buffer, static_cast<std::size_t>(got));
    }
    return out;
}

// The whole text of a file just opened, which it drops; "<none>" when
// nothing opened.
inline std::string TakeText(zorvex::io::IReadFile* file) {
    if (!file) return "<none>";
    std::string text = ReadAll(file);
    file->drop();
    return text;
}

// A memory file owning a copy of the bytes (one spare byte, so an empty file
// still has a block).
inline zorvex::io::IReadFile* OwnedMemoryFile(const std::vector<std::uint8_t>& bytes, const char* name) {
    void* block = zorvex::memory::allocate(bytes.size() + 1);
    if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
    return new zorvex::io::CMemoryReadFile(block, static_cast<std::int32_t>(bytes.size()), name, true);
}

// Restores the process's current directory, the working-directory buffer and
// the file-name table when a test ends.
class ProcessStateGuard {
public:
    ProcessStateGuard() {
        char buffer[4096];
        if (::getcwd(buffer, sizeof(buffer))) m_cwd = buffer;
    }
    ~ProcessStateGuard() {
        if (!m_cwd.empty() && ::chdir(m_cwd.c_str()) != 0) {
        }
        zorvex::io::clearWorkingDirectoryBuffer();
        zorvex::io::clearFileNameTable();
    }

private:
    std::string m_cwd;
};

// A logger that records (text, hint, level) and prints nothing; installed
// while it lives.
class CapturingLogger : public zorvex::ILogger {
public:
    CapturingLogger() { zorvex::core::setGlobalLogger(this); }
    ~CapturingLogger() override { zorvex::core::setGlobalLogger(nullptr); }

    zorvex::ELOG_LEVEL getLogLevel() const override { return zorvex::ELL_INFORMATION; }
    void setLogLevel(zorvex::ELOG_LEVEL) override {}
    void log(const char* text, zorvex::ELOG_LEVEL level) override { messages.push_back({text, "", level}); }
    void log(const char* text, const char* hint, zorvex::ELOG_LEVEL level) override {
        messages.push_back({text, hint ? hint : "", level});
    }
    void log(const wchar_t*, const wchar_t*, zorvex::ELOG_LEVEL) override {}
    void log(const wchar_t*, zorvex::ELOG_LEVEL) override {}
    void logv(zorvex::ELOG_LEVEL, const char*, va_list) override {}

    struct Message {
        std::string text;
        std::string hint;
        zorvex::ELOG_LEVEL level;
    };
    std::vector<Message> messages;
};

} // namespace iotest
