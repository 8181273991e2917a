#pragma once
// An engine write file that collects the written bytes in memory and counts
// the write calls. Header only, so fuzz targets can use it too.
#include <cstdint>
#include <vector>

#include "zorvex/io/IWriteFile.h"

namespace testsupport {

class MemoryWriteFile : public zorvex::io::IWriteFile
{
public:
    std::int32_t write(const void* buffer, std::uint32_t count) override
    {
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + count);
        ++calls;
        return static_cast<std::int32_t>(count);
    }
    void flush() override {}
    bool seek(std::int32_t, bool) override { return false; }
    std::int32_t getPos() const override { return static_cast<std::int32_t>(bytes.size()); }
    const char* getFileName() const override { return "<memory>"; }
    const char* getFullPath() const override { return "<memory>"; }

    std::vector<std::uint8_t> bytes;
    int calls = 0;
};

} // namespace testsupport
