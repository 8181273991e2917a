/*
 * Indexes a ZIP archive and opens its members: stored ones as windows onto the archive, deflated
 * ones as memory files inflated in full. The scan walks the local headers from the start and turns
 * to the central directory when a member hides its sizes; the list is then sorted, so an index
 * refers to the sorted order. With pooling on, stored members read through m_file or through views
 * kept in m_pool, and m_poolUseCount counts the members now open that way. The archive's cursor is
 * shared by scanning and opening, so each open seeks first.
 */
#include "zorvex/io/CZipReader.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

#include "IoInternal.h"
#include "zorvex/core/memory.h"
#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/io/CReadFile.h"
#include "zorvex/io/CWindowReadFile.h"

namespace zorvex::io {

namespace {

constexpr std::uint32_t kLocalSignature = 0x04034B50;
constexpr std::uint32_t kCentralSignature = 0x02014B50;
constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndRecordSize = 22;
// Name buffers are one byte larger, which keeps room for the terminator.
constexpr std::size_t kMaxNameLength = 1023;
// Raw deflate cannot expand data by more than about 1032:1.
constexpr std::int64_t kMaxInflateRatio = 1032;

// Decodes field by field from fixed offsets, because the packed 30-byte record need not match the
// struct's padding or the machine's byte order. The name and extra field follow the record and are
// not read here.
void parseLocalHeader(const std::uint8_t* raw, SZipFileHeader& header) {
    header.Sig = detail::le32(raw + 0);
    header.VersionToExtract = detail::le16(raw + 4);
    header.GeneralBitFlag = detail::le16(raw + 6);
    header.CompressionMethod = detail::le16(raw + 8);
    header.LastModFileTime = detail::le16(raw + 10);
    header.LastModFileDate = detail::le16(raw + 12);
    header.DataDescriptorCRC32 = detail::le32(raw + 14);
    header.DataDescriptorCompressedSize = detail::le32(raw + 18);
    header.DataDescriptorUncompressedSize = detail::le32(raw + 22);
    header.FilenameLength = detail::le16(raw + 26);
    header.ExtraFieldLength = detail::le16(raw + 28);
}

// Used for the sort in scan and for the search in findFile, which must agree on one order.
bool lookupLess(const SZipFileEntry& a, const SZipFileEntry& b) { return a.simpleFileName < b.simpleFileName; }

} // namespace

// A stored member of a pooled archive: a window onto one of the archive's
// readers that keeps the archive alive and gives its reader back on release.
class CZipPoolReadFile : public CWindowReadFile {
public:
    CZipPoolReadFile(CZipReader* zip, std::uint32_t slot, IReadFile* reader, std::int64_t start, std::int64_t end,
                     const core::stringc& name, const core::stringc& fullName)
        : CWindowReadFile(reader, start, end, start, name, fullName), m_zip(zip), m_slot(slot) {
        // Keeps the archive reader alive for as long as a member is open, even if its other users
        // have dropped it.
        m_zip->grab();
    }
    ~CZipPoolReadFile() override {
        // The slot must go back before the drop, since the drop may destroy the archive reader.
        // The base destructor then releases the window's own reference to its source.
        m_zip->releasePoolSlot(m_slot);
        m_zip->drop();
    }

private:
    CZipReader* m_zip;
    std::uint32_t m_slot;
};

CZipReader::CZipReader(IReadFile* file, bool ignoreCase, bool ignorePaths, std::uint32_t poolSize) : m_file(file) {
    if (ignoreCase) m_flags |= EZF_IGNORE_CASE;
    if (ignorePaths) m_flags |= EZF_IGNORE_PATHS;
    if (poolSize != 0) m_flags |= EZF_POOLED;
    if (!m_file) return;
    m_file->grab();
    m_archiveName = m_file->getFileName();
    scan();
    // The pool size counts m_file too, so 4 reserves room for 3 views. This only reserves space:
    // no view is made yet, and the pool can grow past it.
    if (poolSize > 1) m_pool.reserve(std::min<std::uint32_t>(poolSize - 1, 64));
}

// Delegates with a null file so that only the flags are set, then opens the archive itself. The
// reference from createReadFile is kept as it is, so no grab is needed.
CZipReader::CZipReader(const char* diskName, bool ignoreCase, bool ignorePaths, std::uint32_t poolSize)
    : CZipReader(static_cast<IReadFile*>(nullptr), ignoreCase, ignorePaths, poolSize) {
    m_file = createReadFile(diskName);
    if (!m_file) return;
    m_archiveName = m_file->getFileName();
    scan();
    if (poolSize > 1) m_pool.reserve(std::min<std::uint32_t>(poolSize - 1, 64));
}

// Sets the lookup flags without an archive. With m_file null, openFileByIndex returns null, so a
// derived class has to supply its own openFile.
CZipReader::CZipReader(bool ignoreCase, bool ignorePaths) {
    if (ignoreCase) m_flags |= EZF_IGNORE_CASE;
    if (ignorePaths) m_flags |= EZF_IGNORE_PATHS;
}

CZipReader::~CZipReader() {
    // No pooled member can still be open here, as each one holds a reference to this reader.
    for (IReadFile* reader : m_pool) reader->drop();
    m_pool.clear();
    if (m_file) m_file->drop();
}

void CZipReader::scan() {
    m_archiveSize = m_file->getSize();
    m_file->seek(0);
    bool needDirectory = false;
    // Each call lists at most one member and leaves the file at the next header. The walk ends at
    // the first record that is not a local header, normally the start of the central directory.
    while (scanLocalHeader()) {
    }
    // A member that keeps its sizes in a data descriptor hides where the
    // next header is: the central directory says it instead.
    for (const SZipFileEntry& entry : m_files)
        if (entry.header.GeneralBitFlag & 0x8) needDirectory = true;
    if (needDirectory) {
        // A copy, because the central directory pass fills m_files anew and may fail halfway.
        auto scanned = m_files;
        m_files.clear();
        if (!scanCentralDirectory()) {
            // Keep the members before the first one that cannot be placed.
            m_files.clear();
            for (const SZipFileEntry& entry : scanned) {
                // The walk stops at the first flagged member, so this drops just that last entry,
                // which has no name yet.
                if (entry.header.GeneralBitFlag & 0x8) break;
                m_files.push_back(entry);
            }
        }
    }
    // Needed whichever way the list was filled, since findFile searches it in this order.
    detail::heapSort(m_files, lookupLess);
}

bool CZipReader::scanLocalHeader() {
    // A header cut short by the end of the archive reads as zero from there.
    std::uint8_t raw[kLocalHeaderSize] = {};
    m_file->read(raw, kLocalHeaderSize);
    SZipFileEntry entry;
    parseLocalHeader(raw, entry.header);
    if (entry.header.Sig != kLocalSignature) return false;

    const std::int64_t nameStart = m_file->getPos();
    // For a header at 0 with an 8-byte name, no extra field and 100 compressed bytes, the name
    // starts at 30, the data at 38, and the next header is expected at 138.
    const std::int64_t dataPosition = nameStart + entry.header.FilenameLength + entry.header.ExtraFieldLength;
    if (entry.header.GeneralBitFlag & 0x8) {
        // Sizes unknown here; the central directory places this member.
        entry.fileDataPosition = static_cast<std::int32_t>(std::min<std::int64_t>(dataPosition, 0x7FFFFFFF));
        // A nameless marker that makes scan turn to the central directory. It does not outlive
        // scan: the list is either rebuilt or cut before it.
        m_files.push_back(entry);
        return false;
    }
    const std::int64_t dataEnd = dataPosition + entry.header.DataDescriptorCompressedSize;
    if (entry.header.FilenameLength <= kMaxNameLength) {
        // A name cut short keeps what the archive holds of it.
        char name[kMaxNameLength + 1] = {};
        // Leaves the file inside this member; the seek at the end of the method places it for the
        // next header.
        m_file->read(name, entry.header.FilenameLength);
        entry.fileDataPosition = static_cast<std::int32_t>(dataPosition);
        addEntry(entry, name, entry.header.FilenameLength);
    }
    // Longer names do not fit the name buffer: the member is refused. Data
    // that runs past the end of the archive ends the scan after its member,
    // as no header can follow it.
    return dataEnd <= 0x7FFFFFFF && m_file->seek(static_cast<std::int32_t>(dataEnd));
}

// Fills m_files from the central directory, whose records hold the sizes that a local header may
// leave out. It finds the end record first, then loads the directory in one piece and walks it.
bool CZipReader::scanCentralDirectory() {
    if (m_archiveSize < static_cast<std::int64_t>(kEndRecordSize)) return false;
    // The end record may be followed by a comment of up to 65535 bytes, so it must begin within
    // the last 65557 bytes of the archive.
    const std::int64_t tailSize = std::min<std::int64_t>(m_archiveSize, kEndRecordSize + 0xFFFF);
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(tailSize));
    if (!m_file->seek(static_cast<std::int32_t>(m_archiveSize - tailSize)) ||
        m_file->read(tail.data(), static_cast<std::uint32_t>(tailSize)) != tailSize)
        return false;
    std::int64_t endRecord = -1;
    // Searches backwards, so the signature nearest the end wins. Starting 22 bytes before the end
    // keeps a whole record inside the buffer.
    for (std::int64_t i = tailSize - static_cast<std::int64_t>(kEndRecordSize); i >= 0; --i) {
        if (detail::le32(tail.data() + i) == kEndSignature) {
            endRecord = i;
            break;
        }
    }
    if (endRecord < 0) return false;
    const std::uint8_t* end = tail.data() + endRecord;
    const std::uint32_t directorySize = detail::le32(end + 12);
    const std::uint32_t directoryOffset = detail::le32(end + 16);
    // Checked before the allocation below, so a damaged size cannot ask for more memory than the
    // archive is long.
    if (static_cast<std::int64_t>(directoryOffset) + directorySize > m_archiveSize) return false;

    std::vector<std::uint8_t> directory(directorySize);
    if (!m_file->seek(static_cast<std::int32_t>(directoryOffset)) ||
        m_file->read(directory.data(), directorySize) != static_cast<std::int32_t>(directorySize))
        return false;

    std::size_t pos = 0;
    while (pos + kCentralHeaderSize <= directory.size()) {
        const std::uint8_t* record = directory.data() + pos;
        if (detail::le32(record) != kCentralSignature) break;
        const std::uint16_t nameLength = detail::le16(record + 28);
        const std::uint16_t extraLength = detail::le16(record + 30);
        const std::uint16_t commentLength = detail::le16(record + 32);
        // Records vary in length: 46 bytes plus a name of 8, an extra field of 24 and no comment
        // puts the next one 78 bytes on.
        const std::size_t next = pos + kCentralHeaderSize + nameLength + extraLength + commentLength;
        if (next > directory.size()) break;

        SZipFileEntry entry;
        // The entry is stored in the form of a local header, so the open methods need not know
        // which scan produced it.
        entry.header.Sig = kLocalSignature;
        entry.header.VersionToExtract = detail::le16(record + 6);
        entry.header.GeneralBitFlag = detail::le16(record + 8);
        entry.header.CompressionMethod = detail::le16(record + 10);
        entry.header.LastModFileTime = detail::le16(record + 12);
        entry.header.LastModFileDate = detail::le16(record + 14);
        entry.header.DataDescriptorCRC32 = detail::le32(record + 16);
        entry.header.DataDescriptorCompressedSize = detail::le32(record + 20);
        entry.header.DataDescriptorUncompressedSize = detail::le32(record + 24);
        entry.header.FilenameLength = nameLength;
        const std::uint32_t localOffset = detail::le32(record + 42);

        // The local header is read as well, because its extra field can differ in length from the
        // central one. With the local header at 1000, a name of 8 and a local extra field of 28,
        // the data starts at 1066. The sizes still come from the central record.
        std::uint8_t local[kLocalHeaderSize] = {};
        SZipFileHeader localHeader;
        if (static_cast<std::int64_t>(localOffset) + static_cast<std::int64_t>(kLocalHeaderSize) <= m_archiveSize &&
            m_file->seek(static_cast<std::int32_t>(localOffset)) &&
            m_file->read(local, kLocalHeaderSize) == static_cast<std::int32_t>(kLocalHeaderSize)) {
            parseLocalHeader(local, localHeader);
            const std::int64_t dataPosition = static_cast<std::int64_t>(localOffset) + kLocalHeaderSize +
                                              localHeader.FilenameLength + localHeader.ExtraFieldLength;
            entry.header.ExtraFieldLength = localHeader.ExtraFieldLength;
            // A record that does not lead to a local header, or whose name is too long, is left
            // out and the walk goes on.
            if (localHeader.Sig == kLocalSignature && nameLength <= kMaxNameLength) {
                entry.fileDataPosition = static_cast<std::int32_t>(dataPosition);
                addEntry(entry, reinterpret_cast<const char*>(record + kCentralHeaderSize), nameLength);
            }
        }
        pos = next;
    }
    // Also true when the loop ended early or listed nothing; scan then keeps what was found and
    // does not go back to its earlier list.
    return true;
}

bool CZipReader::addEntry(SZipFileEntry& entry, const char* name, std::size_t nameLength) {
    char buffer[kMaxNameLength + 1] = {};
    // Leaves at least one zero byte at the end of the buffer, which the assignment below needs.
    const std::size_t length = std::min(nameLength, kMaxNameLength);
    std::memcpy(buffer, name, length);
    entry.zipFileName = buffer; // up to the first NUL
    extractFilename(entry);
    m_files.push_back(entry);
    return true;
}

void CZipReader::extractFilename(SZipFileEntry& entry) const {
    // A member without a name gets no lookup name or path, though addEntry still lists it.
    if (entry.header.FilenameLength == 0) return;
    // Comes before the split, so the lookup name and the path are lowered along with the full
    // name.
    if (m_flags & EZF_IGNORE_CASE) detail::toLowerAscii(entry.zipFileName);
    const std::size_t slash = entry.zipFileName.rfind('/');
    if (slash == core::stringc::npos || slash == 0) {
        entry.simpleFileName = entry.zipFileName;
        entry.path.clear();
    } else {
        // With both flags set, "Data/Maps/E1.txt" gives the lookup name "e1.txt" and the path
        // "data/maps", without a closing slash. A folder entry such as "maps/" gets an empty
        // simple name here.
        entry.simpleFileName = entry.zipFileName.substr(slash + 1);
        entry.path = entry.zipFileName.substr(0, slash);
    }
    // When paths count, lookups go by the full name, and the split only serves the path field.
    if (!(m_flags & EZF_IGNORE_PATHS)) entry.simpleFileName = entry.zipFileName;
}

IReadFile* CZipReader::openFile(const char* name) { return openFileByIndex(findFile(name)); }

std::int32_t CZipReader::findFile(const char* name) const {
    return detail::findSortedEntry<SZipFileEntry>(m_files, name, (m_flags & EZF_IGNORE_CASE) != 0,
                                                  (m_flags & EZF_IGNORE_PATHS) != 0, lookupLess);
}

IReadFile* CZipReader::openFileByIndex(std::int32_t index) {
    // Covers a negative index as well, so openFile can pass on the result of findFile unchecked.
    if (index < 0 || static_cast<std::size_t>(index) >= m_files.size() || !m_file) return nullptr;
    const SZipFileEntry& entry = m_files[static_cast<std::size_t>(index)];
    switch (entry.header.CompressionMethod) {
    // Method 0 is stored data and method 8 is deflate; a member with another method stays listed
    // but cannot be opened.
    case 0:
        return openStored(entry);
    case 8:
        return openDeflated(entry);
    default:
        detail::logError("file has unsupported compression method.", entry.simpleFileName.c_str());
        return nullptr;
    }
}

// Returns a window over the raw bytes, with no copy made. A pooled member reads straight from the
// chosen reader, while an unpooled one gets a view of its own.
IReadFile* CZipReader::openStored(const SZipFileEntry& entry) {
    const std::int64_t size = entry.header.DataDescriptorUncompressedSize;
    core::stringc fullName;
    if (m_flags & EZF_FULL_NAME_IS_LOOKUP_NAME) {
        fullName = entry.simpleFileName;
    } else {
        fullName = m_file->getFullPath();
        fullName += '/';
        fullName += entry.simpleFileName;
    }
    if (m_flags & EZF_POOLED) {
        IReadFile* reader = m_file;
        // The first open member uses m_file. With two already open, index is 1, so the pool is
        // filled up to two views and the second is taken.
        if (m_poolUseCount > 0) {
            const std::size_t index = m_poolUseCount - 1;
            while (m_pool.size() <= index) {
                IReadFile* view = m_file->createView(false);
                if (!view) return nullptr;
                m_pool.push_back(view);
            }
            reader = m_pool[index];
        }
        reader->seek(entry.fileDataPosition);
        // Counted only once a reader is at hand, so a failed view leaves the count unchanged.
        const std::uint32_t slot = m_poolUseCount++;
        return new CZipPoolReadFile(this, slot, reader, entry.fileDataPosition, entry.fileDataPosition + size,
                                    entry.simpleFileName, fullName);
    }
    // The window takes its start from the archive's position, so this seek decides which bytes it
    // shows.
    if (!m_file->seek(entry.fileDataPosition)) return nullptr;
    CWindowReadFile* window = new CWindowReadFile(m_file, static_cast<std::int32_t>(size),
                                                  entry.simpleFileName.c_str(), fullName.c_str(), true);
    if (!window->getSource()) {
        window->drop();
        return nullptr;
    }
    return window;
}

IReadFile* CZipReader::openDeflated(const SZipFileEntry& entry) {
    // Sizes come from the file: the input takes only what the archive holds
    // after the data position, and the output no more than any deflate
    // stream of that input can give.
    const std::int64_t available = std::max<std::int64_t>(0, m_archiveSize - entry.fileDataPosition);
    const std::int64_t compressedSize =
        std::min<std::int64_t>(entry.header.DataDescriptorCompressedSize, available);
    const std::int64_t uncompressedSize = entry.header.DataDescriptorUncompressedSize;
    // For 100 compressed bytes the limit is 100 * 1032 + 64 = 103264. The first test keeps the
    // size plus its spare byte within 31 bits.
    if (uncompressedSize > 0x7FFFFFFE || uncompressedSize > compressedSize * kMaxInflateRatio + 64) {
        detail::logError("Error decompressing", entry.simpleFileName.c_str());
        return nullptr;
    }
    // One spare byte tells a member that inflates to more than it declares.
    auto* output = static_cast<std::uint8_t*>(memory::allocate(static_cast<std::size_t>(uncompressedSize) + 1));
    auto* input = static_cast<std::uint8_t*>(memory::allocate(static_cast<std::size_t>(compressedSize) + 1));
    if (!output || !input) {
        memory::release(output);
        memory::release(input);
        detail::logError("Not enough memory for decompressing", entry.simpleFileName.c_str());
        return nullptr;
    }
    // A short read counts as failure, so inflate is not given input bytes that were never filled.
    bool good = m_file->seek(entry.fileDataPosition) &&
                m_file->read(input, static_cast<std::uint32_t>(compressedSize)) == compressedSize;
    if (good) {
        z_stream stream{};
        stream.next_in = input;
        stream.avail_in = static_cast<uInt>(compressedSize);
        stream.next_out = output;
        stream.avail_out = static_cast<uInt>(uncompressedSize + 1);
        // Negative window bits select raw deflate, since ZIP members carry no zlib header or
        // checksum around the data.
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
            good = false;
        } else {
            // All the input and the whole output buffer are there at once, so a sound member
            // reaches its end in this single call.
            const int result = inflate(&stream, Z_FINISH);
            // Both tests matter. A member declared as 500 bytes has 501 to write into: one that
            // ends after 400 fails on the total, and one that goes on past 501 never reports the
            // end of the stream.
            good = result == Z_STREAM_END && static_cast<std::int64_t>(stream.total_out) == uncompressedSize;
            inflateEnd(&stream);
        }
    }
    // Not needed after this point, whether inflating worked or not.
    memory::release(input);
    if (!good) {
        memory::release(output);
        detail::logError("Error decompressing", entry.simpleFileName.c_str());
        return nullptr;
    }
    // The memory file takes over the output and later hands it to ZorvexFree, so the block must
    // come from an allocator that matches. The size passed leaves out the spare byte.
    return new CMemoryReadFile(output, static_cast<std::int32_t>(uncompressedSize), entry.zipFileName.c_str(), true);
}

void CZipReader::releasePoolSlot(std::uint32_t slot) {
    using std::swap;
    if (slot > 0) {
        if (slot - 1 < m_pool.size()) swap(m_pool[slot - 1], m_pool.back());
    } else if (!m_pool.empty()) {
        swap(m_file, m_pool.back());
    }
    if (m_poolUseCount > 0) --m_poolUseCount;
}

// Drops pool views beyond the first m_poolUseCount - 1 and returns how many went. With 3 members
// open and 5 views, 2 stay and 3 are released; with fewer than 2 open, nothing is. An open member
// holds its own reference to its reader, so a drop here cannot destroy one it still reads from.
std::uint32_t CZipReader::trimPool() {
    if (m_poolUseCount < 2) return 0;
    const std::size_t first = m_poolUseCount - 1;
    if (first >= m_pool.size()) return 0;
    const std::uint32_t released = static_cast<std::uint32_t>(m_pool.size() - first);
    for (std::size_t i = first; i < m_pool.size(); ++i) m_pool[i]->drop();
    m_pool.erase(m_pool.begin() + static_cast<std::ptrdiff_t>(first), m_pool.end());
    return released;
}

// Looks only at the first four bytes, so an archive with no members, which starts with its end
// record, gives false.
bool CZipReader::isZipFile(IReadFile* file) {
    if (!file) return false;
    const std::int32_t position = file->getPos();
    std::uint8_t signature[4] = {};
    const bool read = file->seek(0) && file->read(signature, 4) == 4;
    // Puts the caller's position back, also when the check failed.
    file->seek(position);
    return read && detail::le32(signature) == kLocalSignature;
}

// Opens the file just for the check and drops it again; a file that cannot be opened gives false.
bool CZipReader::isZipFile(const char* diskName) {
    IReadFile* file = createReadFile(diskName);
    if (!file) return false;
    const bool zip = isZipFile(file);
    file->drop();
    return zip;
}

} // namespace zorvex::io
