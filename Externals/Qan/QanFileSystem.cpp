/*
 * Opens files by name from disk or from an attached zip archive, and hands both back as QanFile
 * objects that work through one table of callbacks. The stdio file system fills that table when it
 * is constructed, which GetInstance does on first use. Attaching an archive scans its local
 * headers once into a name map; Open then tries archive and disk in the chosen order. A member
 * gets its own handle on the archive and reads a window of it. Files from Open go back through
 * Close, which closes the handle and deletes the object.
 */
#include "qan/QanFileSystem.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

// Starts with null entries; the file classes test an entry before calling it, so a read, seek or
// open without its callback fails instead of crashing.
QanFileCallbackTable QanFileCallbacks = {};

namespace {

// A zip local header starts with the bytes P, K, 3, 4, which give this value when read as a
// little-endian number.
constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr std::uint32_t kAlternateHeaderSignature = 0x05044C51;
constexpr int kMaxNameLength = 1023;

std::size_t StdioRead(void* buffer, std::size_t elementSize, std::size_t count, void* handle)
{
    return std::fread(buffer, elementSize, count, static_cast<FILE*>(handle));
}

std::size_t StdioWrite(const void* buffer, std::size_t elementSize, std::size_t count, void* handle)
{
    return std::fwrite(buffer, elementSize, count, static_cast<FILE*>(handle));
}

int StdioSeek(void* handle, std::int32_t offset, int origin)
{
    // An origin other than 1 or 2 counts as the start of the file.
    const int whence = origin == 2 ? SEEK_END : origin == 1 ? SEEK_CUR : SEEK_SET;
    return std::fseek(static_cast<FILE*>(handle), offset, whence);
}

std::int32_t StdioTell(void* handle)
{
    // A failed ftell gives -1, which passes the range test and is returned unchanged, so -1 means
    // failure in both cases.
    const long position = std::ftell(static_cast<FILE*>(handle));
    if (position > std::numeric_limits<std::int32_t>::max())
        return -1;
    return static_cast<std::int32_t>(position);
}

void* StdioOpen(const char* path, int mode)
{
    // The mode number is an index into this table; the archive scan passes 6, which is "rb".
    static const char* const kModes[] = {"r", "w", "a", "r+", "w+", "a+",
                                         "rb", "wb", "ab", "r+b", "w+b", "a+b"};
    if (!path || mode < 0 || mode >= 12)
        return nullptr;
    return std::fopen(path, kModes[mode]);
}

int StdioClose(void* handle)
{
    return std::fclose(static_cast<FILE*>(handle));
}

std::uint16_t Le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Le32(const std::uint8_t* p)
{
    // Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 does not
    // fit in a signed int.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void LowerAscii(std::string& text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
}

// Index of the last slash or backslash, or npos.
std::size_t LastSeparator(const char* text)
{
    std::size_t found = std::string::npos;
    for (std::size_t i = 0; text[i]; ++i)
        if (text[i] == '/' || text[i] == '\\')
            found = i;
    return found;
}

std::atomic<QanFileSystem*> g_instance{nullptr};
std::mutex g_instanceMutex;

} // namespace

// ---- disk files -----------------------------------------------------------

int QanDiskFile::Read(void* buffer, int elementSize, int count)
{
    if (!m_handle || !buffer || !QanFileCallbacks.read || elementSize <= 0 || count <= 0)
        return 0;
    return static_cast<int>(QanFileCallbacks.read(buffer, static_cast<std::size_t>(elementSize),
                                                  static_cast<std::size_t>(count), m_handle));
}

int QanDiskFile::Seek(int offset, int origin)
{
    if (!m_handle || !QanFileCallbacks.seek)
        return -1;
    return QanFileCallbacks.seek(m_handle, offset, origin);
}

int QanDiskFile::Tell()
{
    if (!m_handle || !QanFileCallbacks.tell)
        return -1;
    return QanFileCallbacks.tell(m_handle);
}

int QanDiskFile::Write(const void* buffer, int elementSize, int count)
{
    if (!m_handle || !buffer || !QanFileCallbacks.write || elementSize <= 0 || count <= 0)
        return 0;
    return static_cast<int>(QanFileCallbacks.write(buffer, static_cast<std::size_t>(elementSize),
                                                   static_cast<std::size_t>(count), m_handle));
}

// ---- archive members --------------------------------------------------------

int QanArchiveFile::Read(void* buffer, int elementSize, int count)
{
    if (!buffer || !QanFileCallbacks.read || elementSize <= 0 || count <= 0)
        return 0;
    // The product needs 64 bits, and a read past the member's end is cut to whole elements. With
    // size 10, position 4 and two elements of 4 bytes, the read would reach 12, so 6 / 4 leaves
    // one element and the last 2 bytes stay unread.
    const std::int64_t wanted = static_cast<std::int64_t>(elementSize) * count;
    if (m_position + wanted > m_size) {
        const std::int64_t fit = (static_cast<std::int64_t>(m_size) - m_position) / elementSize;
        if (fit <= 0)
            return 0;
        count = static_cast<int>(fit);
    }
    // No seek happens here: the read relies on OpenFromArchive having put the handle on the
    // member's first byte, and on later successful seeks moving handle and position together.
    const std::size_t got = QanFileCallbacks.read(buffer, static_cast<std::size_t>(elementSize),
                                                  static_cast<std::size_t>(count), m_handle);
    m_position += static_cast<std::int32_t>(got * static_cast<std::size_t>(elementSize));
    return static_cast<int>(got);
}

int QanArchiveFile::Seek(int offset, int origin)
{
    std::int64_t target;
    switch (origin) {
    case 0: target = offset; break;
    case 1: target = static_cast<std::int64_t>(m_position) + offset; break;
    case 2: target = static_cast<std::int64_t>(m_size) + offset; break;
    default: return -1;
    }
    // Past the end the handle stays where it is and just the position moves to the end, so a
    // following read finds no room and returns 0.
    if (target > m_size) {
        m_position = m_size;
        return -1;
    }
    if (target < 0) {
        m_position = -1;
        return -1;
    }
    // Offsets count from the member's first byte; m_start turns them into archive offsets, which
    // the callback takes as signed 32-bit values.
    const std::int64_t absolute = static_cast<std::int64_t>(m_start) + target;
    if (absolute > std::numeric_limits<std::int32_t>::max() || !QanFileCallbacks.seek)
        return -1;
    const int result = QanFileCallbacks.seek(m_handle, static_cast<std::int32_t>(absolute), 0);
    if (result == 0)
        m_position = static_cast<std::int32_t>(target);
    return result;
}

// ---- zip archive ------------------------------------------------------------

std::uint16_t QanZipArchive::Entry::Method() const
{
    // Offset 8 of a local header holds the compression method, where 0 means stored without
    // compression.
    return Le16(header + 8);
}

std::uint32_t QanZipArchive::Entry::UncompressedSize() const
{
    return Le32(header + 22);
}

QanZipArchive::QanZipArchive(const char* path, bool ignoreCase, bool ignorePaths)
    : m_ignoreCase(ignoreCase), m_ignorePaths(ignorePaths)
{
    m_file = QanFileSystem::GetInstance()->Open(path, 6);
    // Open also returns null for a null path, so the assignment to m_path never sees one.
    if (!m_file)
        return;
    m_path = path;
    while (ScanLocalHeader()) {
    }
}

QanZipArchive::~QanZipArchive()
{
    if (m_file)
        QanFileSystem::GetInstance()->Close(m_file);
}

// Reads one member from the file's current position and leaves the file at the next header, so
// nothing else may move m_file between calls. The end of the file or another signature, such as
// that of the central directory, gives false and ends the constructor's loop.
bool QanZipArchive::ScanLocalHeader()
{
    std::uint8_t header[30] = {};
    // Asking for one element of 30 bytes makes a partly read header count as 0.
    if (m_file->Read(header, 30, 1) != 1)
        return false;
    const std::uint32_t signature = Le32(header);
    if (signature != kLocalHeaderSignature && signature != kAlternateHeaderSignature)
        return false;
    // As signed 16-bit values, lengths above 32767 turn negative and are caught by the test below.
    const std::int16_t nameLength = static_cast<std::int16_t>(Le16(header + 26));
    const std::int16_t extraLength = static_cast<std::int16_t>(Le16(header + 28));
    const std::uint16_t flags = Le16(header + 6);
    const std::uint32_t compressedSize = Le32(header + 18);
    const std::uint32_t uncompressedSize = Le32(header + 22);
    // Lengths the scan cannot hold, sizes kept after the data (flag bit 3)
    // and sizes beyond signed 32 bits end the scan: nothing after them can
    // be located safely.
    if (nameLength < 0 || nameLength > kMaxNameLength || extraLength < 0 || (flags & 8) != 0 ||
        compressedSize > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) ||
        uncompressedSize > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
        return false;

    Entry entry;
    char name[kMaxNameLength + 1] = {};
    if (nameLength > 0 && m_file->Read(name, nameLength, 1) != 1)
        return false;
    if (nameLength > 0) {
        entry.fullName.assign(name, static_cast<std::size_t>(nameLength));
        // Cuts the name at an embedded zero byte, since FindFile builds its key from a C string
        // and could not match anything beyond it.
        entry.fullName.resize(std::strlen(entry.fullName.c_str()));
        if (m_ignoreCase)
            LowerAscii(entry.fullName);
        // "snd/a.wav" splits into directory "snd/" and simple name "a.wav". A slash at index 0
        // with no later one does not split, so "/a.wav" stays whole, as it does in FindFile.
        const std::size_t slash = entry.fullName.rfind('/');
        if (slash == std::string::npos || slash == 0) {
            entry.simpleName = entry.fullName;
        } else {
            entry.simpleName = entry.fullName.substr(slash + 1);
            entry.directory = entry.fullName.substr(0, slash + 1);
        }
    }
    if (extraLength != 0 && m_file->Seek(extraLength, 1) != 0)
        return false;
    entry.dataPosition = m_file->Tell();
    if (entry.dataPosition < 0)
        return false;
    // Keeps the end of the data within the signed 32-bit offsets that the seek callback and Tell
    // use.
    if (static_cast<std::int64_t>(entry.dataPosition) + compressedSize > std::numeric_limits<std::int32_t>::max())
        return false;
    std::memcpy(entry.header, header, sizeof(header));
    // The key is copied before entry is moved away. A duplicate key replaces the earlier entry:
    // with paths ignored, a/x.wav and b/x.wav both become x.wav and the later one remains.
    const std::string key = m_ignorePaths ? entry.simpleName : entry.fullName;
    m_entries[key] = std::move(entry);
    m_file->Seek(static_cast<int>(compressedSize), 1);
    return true;
}

// Shapes the name with the same options as the scan, then looks it up. A compressed member is
// reported as not found, because QanArchiveFile hands out the archive's bytes without
// decompressing them. Either output pointer may be null.
bool QanZipArchive::FindFile(const char* name, std::int32_t* offset, std::int32_t* size)
{
    if (!name)
        return false;
    std::string key = name;
    if (m_ignorePaths) {
        const std::size_t separator = LastSeparator(name);
        if (separator != std::string::npos && separator != 0)
            key = key.substr(separator + 1);
    }
    if (m_ignoreCase)
        LowerAscii(key);
    const auto found = m_entries.find(key);
    if (found == m_entries.end() || found->second.Method() != 0)
        return false;
    if (offset)
        *offset = found->second.dataPosition;
    // The scan rejected sizes above the signed 32-bit maximum, so this cast cannot turn negative.
    if (size)
        *size = static_cast<std::int32_t>(found->second.UncompressedSize());
    return true;
}

// ---- file system ------------------------------------------------------------

QanFileSystem* QanFileSystem::GetInstance()
{
    // The acquire load pairs with the release store below, so a thread that sees the pointer also
    // sees the constructed object and its callbacks. The second load runs under the mutex, which
    // keeps two threads from both creating an instance.
    QanFileSystem* instance = g_instance.load(std::memory_order_acquire);
    if (instance)
        return instance;
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    instance = g_instance.load(std::memory_order_relaxed);
    if (!instance) {
        instance = new QanStdioFileSystem();
        g_instance.store(instance, std::memory_order_release);
    }
    return instance;
}

void QanFileSystem::DestroyInstance()
{
    // This mutex is held during the delete. The nested GetInstance call finds a non-null pointer
    // and returns before locking; with the pointer cleared first, it would try to lock the same
    // mutex again on this thread.
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    QanFileSystem* instance = g_instance.load(std::memory_order_acquire);
    // The attached archive closes its file through GetInstance while the
    // instance is destroyed, so the instance stays visible until then.
    delete instance;
    g_instance.store(nullptr, std::memory_order_release);
}

QanFileSystem::~QanFileSystem()
{
    DetachArchive();
}

void QanFileSystem::DetachArchive()
{
    delete m_archive;
    m_archive = nullptr;
    m_archiveFirst = false;
}

QanFile* QanFileSystem::OpenFromArchive(const std::string& fullName, int mode)
{
    std::int32_t offset = 0;
    std::int32_t size = 0;
    if (!m_archive->FindFile(fullName.c_str(), &offset, &size) || !QanFileCallbacks.open)
        return nullptr;
    // Each open member has its own handle, so members keep separate read positions and do not use
    // the handle of the scan.
    void* handle = QanFileCallbacks.open(m_archive->GetPath().c_str(), mode);
    if (!handle)
        return nullptr;
    QanArchiveFile* file = new QanArchiveFile(handle, offset, size);
    if (QanFileCallbacks.seek)
        QanFileCallbacks.seek(handle, offset, 0);
    return file;
}

QanFile* QanFileSystem::Open(const char* path, int mode)
{
    if (!path)
        return nullptr;
    // Only the most recently pushed directory is prefixed, with no separator added: "data/" and
    // "a.wav" give "data/a.wav". The archive is searched with the prefixed name too.
    const std::string fullName = m_directories.empty() ? std::string(path) : m_directories.back() + path;
    if (m_archive && m_archiveFirst)
        if (QanFile* file = OpenFromArchive(fullName, mode))
            return file;
    if (QanFileCallbacks.open)
        if (void* handle = QanFileCallbacks.open(fullName.c_str(), mode))
            return new QanDiskFile(handle);
    if (m_archive && !m_archiveFirst)
        return OpenFromArchive(fullName, mode);
    return nullptr;
}

// Takes ownership of the file: the object is deleted and 0 returned whatever the close callback
// reports, so the pointer must not be used afterwards.
int QanFileSystem::Close(QanFile* file)
{
    if (!file)
        return -1;
    if (void* handle = file->GetHandle())
        if (QanFileCallbacks.close)
            QanFileCallbacks.close(handle);
    delete file;
    return 0;
}

int QanFileSystem::AttachArchive(const char* path, bool ignoreCase, bool ignorePaths, bool archiveFirst)
{
    // Detaching first leaves m_archive null while the new archive's constructor calls Open on the
    // global instance, so the zip is not looked up inside the old one.
    DetachArchive();
    if (!path)
        return -1;
    m_archive = new QanZipArchive(path, ignoreCase, ignorePaths);
    m_archiveFirst = archiveFirst;
    if (!m_archive->HasFile()) {
        DetachArchive();
        return -1;
    }
    return 0;
}

int QanFileSystem::PushDirectory(const char* path)
{
    if (!path)
        return -1;
    // Stores a copy of the text, so the caller's buffer may go away. The path should end with a
    // separator, since Open adds none.
    m_directories.emplace_back(path);
    return 0;
}

int QanFileSystem::PopDirectory()
{
    if (!m_directories.empty())
        m_directories.pop_back();
    return -1;
}

QanStdioFileSystem::QanStdioFileSystem()
{
    // Overwrites these entries, so custom callbacks have to be installed after the instance
    // exists. They belong together: the handle from open is what the others receive.
    QanFileCallbacks.read = &StdioRead;
    QanFileCallbacks.write = &StdioWrite;
    QanFileCallbacks.seek = &StdioSeek;
    QanFileCallbacks.tell = &StdioTell;
    QanFileCallbacks.open = &StdioOpen;
    QanFileCallbacks.close = &StdioClose;
}

// ---- path helpers -----------------------------------------------------------

int QanGetDirectory(char* destination, int capacity, const char* path)
{
    if (!destination || !path)
        return -1;
    const char* slash = std::strrchr(path, '/');
    if (!slash) {
        if (capacity > 0)
            destination[0] = '\0';
        return -1;
    }
    // The slash is kept and the terminator needs one more byte: "snd/a.wav" has length 4 and needs
    // a capacity of 5. If it does not fit, destination is left untouched.
    const std::size_t length = static_cast<std::size_t>(slash - path) + 1;
    if (capacity <= 0 || length + 1 > static_cast<std::size_t>(capacity))
        return -1;
    std::memcpy(destination, path, length);
    destination[length] = '\0';
    return 0;
}

void QanStripDirectory(char* text)
{
    if (!text)
        return;
    const std::size_t separator = LastSeparator(text);
    if (separator == std::string::npos || separator == 0)
        return;
    // Source and destination overlap, which memmove allows and memcpy does not; the extra byte
    // moves the terminator.
    std::memmove(text, text + separator + 1, std::strlen(text + separator + 1) + 1);
}
