#pragma once
// Listing of the process's current directory, taken at construction.
#include <cstdint>
#include <vector>

#include "zorvex/core/SAllocator.h"
#include "zorvex/core/stringc.h"
#include "zorvex/io/IFileList.h"

namespace zorvex::io {

class CFileList : public IFileList {
public:
    struct FileEntry {
        core::stringc name;
        core::stringc fullName; // built on first request
        std::int32_t size = 0;
        bool isDirectory = false;
    };

    CFileList();

    std::uint32_t getFileCount() const override { return static_cast<std::uint32_t>(m_files.size()); }
    const char* getFileName(std::uint32_t index) const override;
    const char* getFullFileName(std::uint32_t index) override;
    bool isDirectory(std::uint32_t index) const override;
    const core::stringc& getPath() const { return m_path; }

private:
    core::stringc m_path;
    std::vector<FileEntry, core::SAllocator<FileEntry>> m_files;
};

} // namespace zorvex::io
