#pragma once
// Disk write file, opened through the disk open routine ("wb", or "ab" when
// appending).
#include <cstdint>

#include "zorvex/core/stringc.h"
#include "zorvex/io/IWriteFile.h"
#include "zorvex/io/SFileHandle.h"

namespace zorvex::io {

class CWriteFile : public IWriteFile {
public:
    CWriteFile(const char* name, bool append);
    ~CWriteFile() override;

    bool isOpen() const { return m_handle != nullptr; }

    std::int32_t write(const void* buffer, std::uint32_t count) override;
    void flush() override;
    bool seek(std::int32_t position, bool relative = false) override;
    std::int32_t getPos() const override;
    const char* getFileName() const override { return m_fileName.c_str(); }
    const char* getFullPath() const override;

private:
    core::stringc m_fileName;
    SFileHandle* m_handle = nullptr;
};

// A new write file, or null when it cannot be opened.
IWriteFile* createWriteFile(const char* name, bool append);

} // namespace zorvex::io
