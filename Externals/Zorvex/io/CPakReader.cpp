/*
 * Reads the directory of a PAK archive once, at construction, and opens members as windows onto
 * the archive file. The scan turns 64-byte records into entries with a lookup name, and the list
 * is then sorted, so an index refers to the sorted order and not to the order in the archive.
 * Opening goes from name to index to a seek in the archive, and the window takes its start from
 * that position. The archive file stays grabbed until the reader is destroyed.
 */
#include "zorvex/io/CPakReader.h"

#include <algorithm>
#include <cstring>

#include "IoInternal.h"
#include "zorvex/io/CWindowReadFile.h"

namespace zorvex::io {

namespace {

constexpr std::size_t kEntrySize = 64;
constexpr std::size_t kNameSize = 56;

// Character by character as signed 8-bit values; a prefix sorts first.
bool signedLess(const core::stringc& a, const core::stringc& b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto ca = static_cast<signed char>(a[i]);
        const auto cb = static_cast<signed char>(b[i]);
        // Signed values put bytes from 0x80 up before ASCII: 0xE9 counts as -23 and sorts ahead of
        // 'a', which is 97.
        if (ca != cb) return ca < cb;
    }
    return a.size() < b.size();
}

// The constructor sorts with this order and findFile hands the same one to the search, so the two
// must not drift apart.
bool lookupLess(const SPakFileEntry& a, const SPakFileEntry& b) { return signedLess(a.simpleFileName, b.simpleFileName); }

} // namespace

CPakReader::CPakReader(IReadFile* file, bool ignoreCase, bool ignorePaths)
    : m_file(file), m_ignoreCase(ignoreCase), m_ignorePaths(ignorePaths) {
    if (!m_file) return;
    m_file->grab();
    m_archiveName = m_file->getFileName();
    scanLocalHeader();
    detail::heapSort(m_files, lookupLess);
}

CPakReader::~CPakReader() {
    if (m_file) m_file->drop();
}

void CPakReader::scanLocalHeader() {
    std::uint8_t raw[12] = {};
    m_file->seek(0);
    if (m_file->read(raw, sizeof(raw)) != static_cast<std::int32_t>(sizeof(raw))) return;
    std::memcpy(m_header.tag, raw, 4);
    m_header.offset = detail::le32(raw + 4);
    m_header.length = detail::le32(raw + 8);
    if (m_header.tag[0] != 'P' && m_header.tag[1] != 'A') return;

    const std::int64_t archiveSize = m_file->getSize();
    if (m_header.offset > archiveSize) return;
    // Only the entries that lie inside the file are read.
    const std::int64_t available = (archiveSize - m_header.offset) / static_cast<std::int64_t>(kEntrySize);
    // A header length of 640 asks for 10 records, but if only 200 bytes follow the offset, 3 whole
    // records fit and 3 are read.
    const std::int64_t count = std::min<std::int64_t>(m_header.length / kEntrySize, available);
    if (count <= 0 || !m_file->seek(static_cast<std::int32_t>(m_header.offset))) return;

    for (std::int64_t i = 0; i < count; ++i) {
        std::uint8_t record[kEntrySize];
        if (m_file->read(record, kEntrySize) != static_cast<std::int32_t>(kEntrySize)) break;
        SPakFileEntry entry;
        // A name that fills all 56 bytes has no terminator, so its length is then the field size.
        const void* nul = std::memchr(record, 0, kNameSize);
        const std::size_t nameLength = nul ? static_cast<const std::uint8_t*>(nul) - record : kNameSize;
        entry.pakFileName.assign(reinterpret_cast<const char*>(record), nameLength);
        entry.pos = detail::le32(record + 56);
        entry.length = detail::le32(record + 60);
        // Members must lie inside the archive file.
        if (static_cast<std::int64_t>(entry.pos) + entry.length > archiveSize) continue;
        extractFilename(entry);
        m_files.push_back(entry);
    }
}

void CPakReader::extractFilename(SPakFileEntry& entry) const {
    if (m_ignoreCase) detail::toLowerAscii(entry.pakFileName);
    const std::size_t slash = entry.pakFileName.rfind('/');
    // With a folder, "maps/e1.bsp" gives the simple name "e1.bsp" and the path "maps/", slash
    // included. A slash at index 0 does not count as a folder.
    if (slash != core::stringc::npos && slash > 0) {
        entry.simpleFileName = entry.pakFileName.substr(slash + 1);
        entry.path = entry.pakFileName.substr(0, slash + 1);
    } else {
        entry.simpleFileName = entry.pakFileName;
        entry.path.clear();
    }
    // When paths matter, the lookup name is the full name again, while path keeps the folder part.
    if (!m_ignorePaths) entry.simpleFileName = entry.pakFileName;
}

void CPakReader::deletePathFromFilename(core::stringc& name) { detail::stripPath(name); }

IReadFile* CPakReader::openFile(const char* name) { return openFileByIndex(findFile(name)); }

std::int32_t CPakReader::findFile(const char* name) const {
    return detail::findSortedEntry<SPakFileEntry>(m_files, name, m_ignoreCase, m_ignorePaths, lookupLess);
}

IReadFile* CPakReader::openFileByIndex(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_files.size() || !m_file) return nullptr;
    const SPakFileEntry& entry = m_files[static_cast<std::size_t>(index)];
    // Must come before the window is built, because the window begins wherever the archive file
    // stands.
    if (!m_file->seek(static_cast<std::int32_t>(entry.pos))) return nullptr;
    core::stringc fullName = m_file->getFullPath();
    fullName += '/';
    fullName += entry.simpleFileName;
    CWindowReadFile* window = new CWindowReadFile(m_file, static_cast<std::int32_t>(entry.length),
                                                  entry.simpleFileName.c_str(), fullName.c_str(), true);
    // A window without a source means that the archive could not give it a view.
    if (!window->getSource()) {
        window->drop();
        return nullptr;
    }
    return window;
}

} // namespace zorvex::io
