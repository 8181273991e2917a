#pragma once
// Pak archives: a 12-byte header, a directory of 64-byte entries and
// uncompressed member data, served as windows onto the archive file.
#include <cstdint>
#include <vector>

#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/SAllocator.h"
#include "zorvex/core/stringc.h"
#include "zorvex/io/IReadFile.h"

namespace zorvex::io {

struct SPakFileEntry {
    core::stringc pakFileName;    // full name (lower-cased when ignoring case)
    core::stringc simpleFileName; // lookup name
    core::stringc path;           // folder, up to and including the last '/'
    std::uint32_t pos = 0;
    std::uint32_t length = 0;
};

class CPakReader : public virtual IReferenceCounted {
public:
    struct SPakHeader {
        char tag[4] = {0, 0, 0, 0};
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };

    // A null file gives an empty archive.
    CPakReader(IReadFile* file, bool ignoreCase, bool ignorePaths);
    ~CPakReader() override;

    virtual IReadFile* openFile(const char* name);
    std::int32_t findFile(const char* name) const;
    IReadFile* openFileByIndex(std::int32_t index);
    std::uint32_t getFileCount() const { return static_cast<std::uint32_t>(m_files.size()); }
    const SPakFileEntry* getFileInfo(std::uint32_t index) const { return &m_files[index]; }
    const char* getArchiveName() const { return m_archiveName.c_str(); }

    // Keeps only the text after the last '/' or '\\', unless that separator
    // is the first character.
    static void deletePathFromFilename(core::stringc& name);

private:
    void scanLocalHeader();
    void extractFilename(SPakFileEntry& entry) const;

    IReadFile* m_file = nullptr;
    SPakHeader m_header;
    std::vector<SPakFileEntry, core::SAllocator<SPakFileEntry>> m_files;
    bool m_ignoreCase = false;
    bool m_ignorePaths = false;
    core::stringc m_archiveName;
};

} // namespace zorvex::io
