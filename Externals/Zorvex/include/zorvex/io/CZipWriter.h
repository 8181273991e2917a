#pragma once
// Writes a zip archive of stored (uncompressed) members to a write file,
// from the file's start: each member's local header, name and data as it is
// added; the central directory and end record when the writer is destroyed.
// Both headers carry a fixed stamp (1980-01-01 00:00) so archives are
// reproducible byte for byte.
#include <cstdint>
#include <vector>

#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/SAllocator.h"
#include "zorvex/core/stringc.h"

namespace zorvex::io {

class IReadFile;
class IWriteFile;

// One central directory record (46 bytes when written).
struct SZIPCDFileHeader {
    std::uint32_t Sig = 0x02014b50;
    std::uint16_t VersionMadeBy = 10;
    std::uint16_t VersionToExtract = 10;
    std::uint16_t GeneralBitFlag = 0;
    std::uint16_t CompressionMethod = 0;
    std::uint16_t LastModFileTime = 0;
    std::uint16_t LastModFileDate = 0;
    std::uint32_t CRC32 = 0;
    std::uint32_t CompressedSize = 0;
    std::uint32_t UncompressedSize = 0;
    std::uint16_t FilenameLength = 0;
    std::uint16_t ExtraFieldLength = 0;
    std::uint16_t FileCommentLength = 0;
    std::uint16_t DiskNumberStart = 0;
    std::uint16_t InternalFileAttributes = 0;
    std::uint32_t ExternalFileAttributes = 0;
    std::uint32_t RelativeOffsetOfLocalHeader = 0;
};

class CZipWriter : public virtual IReferenceCounted {
public:
    // The output is not owned and must outlive the writer.
    explicit CZipWriter(IWriteFile* output);
    ~CZipWriter() override;

    void addFile(const char* name, const void* data, std::uint32_t size);
    // The whole file as one member.
    void addFile(const char* name, IReadFile* file);

private:
    IWriteFile* m_output;
    bool m_closed = false;
    std::uint32_t m_offset = 0;
    std::uint32_t m_directorySize = 0;
    std::vector<SZIPCDFileHeader, core::SAllocator<SZIPCDFileHeader>> m_directory;
    std::vector<core::stringc, core::SAllocator<core::stringc>> m_names;
};

} // namespace zorvex::io
