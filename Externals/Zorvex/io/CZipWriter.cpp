/*
 * Writes a ZIP archive whose entries are stored uncompressed, front to back with no seeking. Each
 * addFile call writes a local header, the name and the data at once, and keeps a directory record
 * and the name in memory. The destructor then writes those records and the closing end record, so
 * the archive is complete only once the writer is destroyed, and the output must still be alive
 * then.
 */
#include "zorvex/io/CZipWriter.h"

#include <cstring>

#include <zlib.h>

#include "zorvex/core/memory.h"
#include "zorvex/io/IReadFile.h"
#include "zorvex/io/IWriteFile.h"

namespace zorvex::io {

namespace {

// 1980-01-01 00:00 in DOS form.
constexpr std::uint16_t STAMP_TIME = 0;
// Month 1 sits above the five day bits, giving 33; a plain zero would mean month 0, day 0.
constexpr std::uint16_t STAMP_DATE = (1 << 5) | 1;

void put16(std::uint8_t* at, std::uint16_t value)
{
    at[0] = std::uint8_t(value);
    at[1] = std::uint8_t(value >> 8);
}

// Low byte first whatever the host's byte order: 0x04034b50 goes out as 50 4b 03 04.
void put32(std::uint8_t* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = std::uint8_t(value >> (8 * i));
}

} // namespace

CZipWriter::CZipWriter(IWriteFile* output) : m_output(output) {}

CZipWriter::~CZipWriter()
{
    m_closed = true;
    for (std::size_t i = 0; i < m_directory.size(); ++i) {
        const SZIPCDFileHeader& h = m_directory[i];
        std::uint8_t record[46];
        put32(record, h.Sig);
        put16(record + 4, h.VersionMadeBy);
        put16(record + 6, h.VersionToExtract);
        put16(record + 8, h.GeneralBitFlag);
        put16(record + 10, h.CompressionMethod);
        put16(record + 12, h.LastModFileTime);
        put16(record + 14, h.LastModFileDate);
        put32(record + 16, h.CRC32);
        put32(record + 20, h.CompressedSize);
        put32(record + 24, h.UncompressedSize);
        put16(record + 28, h.FilenameLength);
        put16(record + 30, h.ExtraFieldLength);
        put16(record + 32, h.FileCommentLength);
        put16(record + 34, h.DiskNumberStart);
        put16(record + 36, h.InternalFileAttributes);
        put32(record + 38, h.ExternalFileAttributes);
        put32(record + 42, h.RelativeOffsetOfLocalHeader);
        m_output->write(record, sizeof record);
        // m_names runs parallel to m_directory, so index i must mean the same entry in both.
        m_output->write(m_names[i].c_str(), h.FilenameLength);
    }
    // Fields left zero say a single disk and no archive comment.
    std::uint8_t end[22] = {};
    put32(end, 0x06054b50);
    put16(end + 8, std::uint16_t(m_directory.size()));
    put16(end + 10, std::uint16_t(m_directory.size()));
    put32(end + 12, m_directorySize);
    put32(end + 16, m_offset);
    m_output->write(end, sizeof end);
    m_output->flush();
}

void CZipWriter::addFile(const char* name, const void* data, std::uint32_t size)
{
    const std::uint32_t crc =
        size == 0 ? 0u : std::uint32_t(crc32(0L, static_cast<const Bytef*>(data), static_cast<uInt>(size)));
    const std::uint16_t nameLength = std::uint16_t(std::strlen(name));

    SZIPCDFileHeader record;
    record.LastModFileTime = STAMP_TIME;
    record.LastModFileDate = STAMP_DATE;
    record.CRC32 = crc;
    record.CompressedSize = size;
    record.UncompressedSize = size;
    record.FilenameLength = nameLength;
    // Taken before m_offset advances below, so it is where this entry's local header starts.
    record.RelativeOffsetOfLocalHeader = m_offset;
    m_directory.push_back(record);
    m_names.emplace_back(name);
    // A 5-character name with 10 bytes of data adds 51 here and 45 to m_offset.
    m_directorySize += nameLength + 46u;
    m_offset += nameLength + 30u + size;

    // The method field at offset 8 stays zero, meaning stored, hence the two equal sizes.
    std::uint8_t local[30] = {};
    put32(local, 0x04034b50);
    put16(local + 4, 10);
    put16(local + 10, STAMP_TIME);
    put16(local + 12, STAMP_DATE);
    put32(local + 14, crc);
    put32(local + 18, size);
    put32(local + 22, size);
    put16(local + 26, nameLength);
    m_output->write(local, sizeof local);
    m_output->write(name, nameLength);
    m_output->write(data, size);
}

void CZipWriter::addFile(const char* name, IReadFile* file)
{
    const std::int32_t size = file ? file->getSize() : 0;
    // A null file or a size of zero or less still yields an entry, an empty one.
    if (size <= 0) {
        addFile(name, "", 0);
        return;
    }
    void* buffer = ZorvexAlloc(std::size_t(size), memory::EMH_DEFAULT);
    const std::int32_t got = buffer ? file->read(buffer, std::uint32_t(size)) : 0;
    // After a short read the entry holds just the bytes that arrived.
    addFile(name, buffer, std::uint32_t(got > 0 ? got : 0));
    ZorvexFree(buffer);
}

} // namespace zorvex::io
