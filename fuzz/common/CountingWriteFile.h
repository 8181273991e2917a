#pragma once
// A write file that keeps nothing and counts the bytes written, for targets
// that write their input back out.
#include <cstddef>
#include <cstdint>

#include "zorvex/io/IWriteFile.h"

namespace fuzzsupport {

class CountingWriteFile : public zorvex::io::IWriteFile {
public:
    std::int32_t write(const void*, std::uint32_t count) override {
        m_size += count;
        return static_cast<std::int32_t>(count);
    }
    void flush() override {}
    bool seek(std::int32_t, bool) override { return false; }
    std::int32_t getPos() const override { return static_cast<std::int32_t>(m_size); }
    const char* getFileName() const override { return "out.xml"; }
    const char* getFullPath() const override { return "out.xml"; }

private:
    std::size_t m_size = 0;
};

} // namespace fuzzsupport
