#pragma once
// Listing of a folder (the process's current directory unless one is
// given), taken at construction: ".." first, then the folder's entries in
// the order the system delivers them.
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
    explicit CFileList(const core::stringc& folder);

    std::uint32_t getFileCount() const override { return static_cast<std::uint32_t>(m_files.size()); }
    const char* getFileName(std::uint32_t index) const override;
    const char* getFullFileName(std::uint32_t index) override;
    bool isDirectory(std::uint32_t index) const override;
    const core::stringc& getPath() const { return m_path; }
    // False when the folder could not be opened (the list holds only "..").
    bool isListed() const { return m_listed; }

private:
    void list();

    core::stringc m_path;
    bool m_listed = false;
    std::vector<FileEntry, core::SAllocator<FileEntry>> m_files;
};

} // namespace zorvex::io
