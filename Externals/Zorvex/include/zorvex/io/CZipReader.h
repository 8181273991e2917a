#pragma once
// Zip archives: the local headers are scanned once (the central directory is
// read instead when a member keeps its sizes in a data descriptor), the
// member table is sorted by lookup name, and members open as windows onto the
// archive (stored) or as memory files holding the inflated data (deflated).
#include <cstdint>
#include <vector>

#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/SAllocator.h"
#include "zorvex/core/stringc.h"
#include "zorvex/io/IReadFile.h"

namespace zorvex::io {

// The local header fields of one member, each with its width.
struct SZipFileHeader {
    std::uint32_t Sig = 0;
    std::uint16_t VersionToExtract = 0;
    std::uint16_t GeneralBitFlag = 0;
    std::uint16_t CompressionMethod = 0;
    std::uint16_t LastModFileTime = 0;
    std::uint16_t LastModFileDate = 0;
    std::uint32_t DataDescriptorCRC32 = 0;
    std::uint32_t DataDescriptorCompressedSize = 0;
    std::uint32_t DataDescriptorUncompressedSize = 0;
    std::uint16_t FilenameLength = 0;
    std::uint16_t ExtraFieldLength = 0;
};

struct SZipFileEntry {
    core::stringc zipFileName;   // full name as stored (lower-cased when ignoring case)
    core::stringc simpleFileName; // lookup name
    core::stringc path;          // folder: the full name before its last '/'
    std::int32_t fileDataPosition = 0;
    SZipFileHeader header;
};

class CZipReader : public virtual IReferenceCounted {
public:
    enum EFlags : std::uint32_t {
        EZF_FULL_NAME_IS_LOOKUP_NAME = 1u << 0,
        EZF_IGNORE_CASE = 1u << 1,
        EZF_IGNORE_PATHS = 1u << 2,
        EZF_POOLED = 1u << 3,
    };

    // A null file gives an empty archive.
    CZipReader(IReadFile* file, bool ignoreCase, bool ignorePaths, std::uint32_t poolSize = 0);
    CZipReader(const char* diskName, bool ignoreCase, bool ignorePaths, std::uint32_t poolSize = 0);
    ~CZipReader() override;

    virtual IReadFile* openFile(const char* name);
    std::int32_t findFile(const char* name) const;
    IReadFile* openFileByIndex(std::int32_t index);
    std::uint32_t getFileCount() const { return static_cast<std::uint32_t>(m_files.size()); }
    // The caller passes a valid index.
    const SZipFileEntry* getFileInfo(std::uint32_t index) const { return &m_files[index]; }
    // Releases the idle pool readers above the ones in use; returns how many.
    std::uint32_t trimPool();

    std::uint32_t getFlags() const { return m_flags; }
    void setFlags(std::uint32_t flags) { m_flags = flags; }
    // The name the archive file reported when the archive was made (used to
    // find the archive for removal and pool trimming).
    const char* getArchiveName() const { return m_archiveName.c_str(); }
    IReadFile* getArchiveFile() const { return m_file; }
    std::uint32_t getPoolUseCount() const { return m_poolUseCount; }
    std::uint32_t getPoolSize() const { return static_cast<std::uint32_t>(m_pool.size()); }

    // The file starts with a zip local header (its position is restored).
    static bool isZipFile(IReadFile* file);
    static bool isZipFile(const char* diskName);

protected:
    // A folder archive: no archive file, no members.
    CZipReader(bool ignoreCase, bool ignorePaths);

private:
    friend class CZipPoolReadFile;
    void scan();
    bool scanLocalHeader();
    bool scanCentralDirectory();
    bool addEntry(SZipFileEntry& entry, const char* name, std::size_t nameLength);
    void extractFilename(SZipFileEntry& entry) const;
    IReadFile* openStored(const SZipFileEntry& entry);
    IReadFile* openDeflated(const SZipFileEntry& entry);
    void releasePoolSlot(std::uint32_t slot);

    IReadFile* m_file = nullptr;
    std::uint32_t m_flags = 0;
    std::vector<SZipFileEntry, core::SAllocator<SZipFileEntry>> m_files;
    std::vector<IReadFile*, core::SAllocator<IReadFile*>> m_pool;
    std::uint32_t m_poolUseCount = 0;
    core::stringc m_archiveName;
    std::int64_t m_archiveSize = 0;
};

} // namespace zorvex::io
