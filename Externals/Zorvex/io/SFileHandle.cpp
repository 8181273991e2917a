/*
 * Opens disk files for the io layer through two pieces of process-wide state: the working
 * directory string and a table from logical to stored file names. loadFileNameTable fills the
 * table, and changeWorkingDirectory or refreshWorkingDirectory fills the string. openDiskFile
 * strips the working directory from a name, looks the rest up in the table, puts the working
 * directory before a relative result and passes it to openDiskPath, which calls fopen. With an
 * empty table and an empty string, a name reaches fopen unchanged.
 */
#include "zorvex/io/SFileHandle.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <unistd.h>

#include "IoInternal.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/io/FileNameTableCodec.h"

namespace zorvex::io {

namespace {

constexpr std::size_t kWorkingDirectorySize = 1024;
char g_workingDirectory[kWorkingDirectorySize] = {0};

using NameTable = std::map<core::stringc, core::stringc, std::less<>,
                           core::SAllocator<std::pair<const core::stringc, core::stringc>>>;

// The table is built on the first call, so code that runs during static initialisation can use it
// too.
NameTable& fileNameTable() {
    static NameTable table;
    return table;
}

bool endsInSeparator(const char* text) {
    const std::size_t length = std::strlen(text);
    return length > 0 && detail::isSeparator(text[length - 1]);
}

} // namespace

// Returns true when this call dropped the last reference. The stream is then closed and the handle
// deleted, so the caller must not touch it again.
bool SFileHandle::drop() {
    if (--referenceCount != 0) return false;
    if (stream) std::fclose(stream);
    delete this;
    return true;
}

// Gives null for an empty path and for a failed fopen; the handle is created after the open
// succeeds, so a failure leaves nothing to clean up.
SFileHandle* openDiskPath(const char* path, const char* mode, bool viaTable) {
    if (!path || !*path) return nullptr;
    std::FILE* stream = std::fopen(path, mode);
    if (!stream) return nullptr;
    SFileHandle* handle = new SFileHandle;
    handle->stream = stream;
    handle->fullPath = path;
    handle->viaTable = viaTable;
    return handle;
}

SFileHandle* openDiskFile(const char* name, const char* mode) {
    if (!name || !*name) return nullptr;
    core::stringc chosen = name;
    bool viaTable = false;

    const NameTable& table = fileNameTable();
    if (!table.empty()) {
        const char* p = name;
        if (p[0] == '.' && detail::isSeparator(p[1])) p += 2;
        const std::size_t wdLength = std::strlen(g_workingDirectory);
        // An empty working directory would match any name, and the step over the separator would
        // then eat the first character; the length test prevents that.
        if (wdLength > 0 && std::strncmp(p, g_workingDirectory, wdLength) == 0) {
            p += wdLength;
            // The separator that follows a working directory not ending in one.
            if (!endsInSeparator(g_workingDirectory) && *p != '\0') ++p;
        }
        core::stringc key = p;
        // Only the lookup key gets forward slashes. A name that is not in the table goes on with
        // its own separators, because chosen still holds it.
        for (char& c : key)
            if (c == '\\') c = '/';
        auto found = table.find(key);
        if (found != table.end()) {
            chosen = found->second;
            viaTable = true;
        }
    }

    core::stringc path;
    // A name with a colon counts as complete and gets no prefix. Otherwise "gfx/a.png" under
    // "/data" becomes "/data/gfx/a.png", while "/gfx/a.png" stays as it is.
    if (chosen.find(':') != core::stringc::npos) {
        path = chosen;
    } else if (!chosen.empty() && chosen[0] != '/' && g_workingDirectory[0] != '\0') {
        path = g_workingDirectory;
        if (!endsInSeparator(g_workingDirectory)) path += '/';
        path += chosen;
    } else {
        path = chosen;
    }
    return openDiskPath(path.c_str(), mode, viaTable);
}

const char* workingDirectoryBuffer() { return g_workingDirectory; }

void clearWorkingDirectoryBuffer() { g_workingDirectory[0] = '\0'; }

const char* refreshWorkingDirectory() {
    // After a failed getcwd the buffer contents cannot be relied on, so it is set to empty, which
    // openDiskFile treats as no working directory.
    if (!::getcwd(g_workingDirectory, kWorkingDirectorySize)) g_workingDirectory[0] = '\0';
    return g_workingDirectory;
}

bool changeWorkingDirectory(const char* path) {
    if (!path) return false;
    const std::size_t length = std::strlen(path);
    // Tested before chdir, so a path too long for the buffer leaves both the process directory and
    // the buffer unchanged. The longest accepted path has 1023 characters, which leaves room for
    // the terminator.
    if (length >= kWorkingDirectorySize) return false;
    if (::chdir(path) != 0) return false;
    std::memcpy(g_workingDirectory, path, length + 1);
    return true;
}

bool loadFileNameTable(const std::uint8_t* data, std::size_t size, std::uint8_t key, const core::stringc& prefix) {
    if (!data || size < nametable::kTrailerSize) return false;
    // Descrambling works in place, so it gets a copy and the caller's data stays as it was.
    std::vector<std::uint8_t> clear(data, data + size);
    nametable::descramble(clear.data(), clear.size(), key);
    const std::size_t contentSize = size - nametable::kTrailerSize;
    // The trailer is compared before the table is touched: data that does not end in it after
    // descrambling adds no entries.
    if (std::memcmp(clear.data() + contentSize, nametable::kTrailer, nametable::kTrailerSize) != 0) return false;

    NameTable& table = fileNameTable();
    std::size_t pos = 0;
    while (pos < contentSize) {
        std::size_t lineEnd = pos;
        while (lineEnd < contentSize && clear[lineEnd] != '\n') ++lineEnd;
        const char* line = reinterpret_cast<const char*>(clear.data() + pos);
        const std::size_t lineLength = lineEnd - pos;
        const void* colon = std::memchr(line, ':', lineLength);
        // A line without a colon, an empty one included, ends the reading. Entries read so far
        // stay and the call still succeeds.
        if (!colon) break;
        // For "a1.bin:gfx/a.png" the stored name has 6 characters, and the logical name takes the
        // 16 - 6 - 1 = 9 characters after the colon.
        const std::size_t storedLength = static_cast<const char*>(colon) - line;
        core::stringc stored(line, storedLength);
        core::stringc logical(line + storedLength + 1, lineLength - storedLength - 1);
        // A stored name must stay inside the resource tree: an absolute name
        // or one that climbs out of it would let the table send reads, and
        // the writes of saved files, anywhere on the disk.
        if (stored.empty() || detail::staysInsideFolder(stored.c_str())) table[logical] = prefix + stored;
        pos = lineEnd + 1;
    }
    return true;
}

std::size_t fileNameTableSize() { return fileNameTable().size(); }

// Looks the name up exactly as given, without the slash conversion of openDiskFile. The pointer
// leads into the table and dies with clearFileNameTable.
const core::stringc* findInFileNameTable(const core::stringc& logicalName) {
    const NameTable& table = fileNameTable();
    auto found = table.find(logicalName);
    return found == table.end() ? nullptr : &found->second;
}

void clearFileNameTable() { fileNameTable().clear(); }

// Stricter than staysInsideFolder: a ".." segment is refused wherever it stands, so "a/../b" fails
// here and passes there.
bool isResourceTreePath(const char* path) {
    if (!path || !*path) return false;
    if (path[0] == '/' || path[0] == '\\' || path[1] == ':') return false;
    const char* segment = path;
    for (const char* p = path;; ++p) {
        // The terminator counts as a segment end, so a final ".." as in "a/.." is caught before
        // the loop stops.
        if (*p == '/' || *p == '\\' || *p == 0) {
            if (p - segment == 2 && segment[0] == '.' && segment[1] == '.') return false;
            if (*p == 0) break;
            segment = p + 1;
        }
    }
    return true;
}

namespace detail {

// Follows the folder depth through the name and refuses it once the depth falls below zero.
// "a/../b" goes 1, 0, 1 and passes; "a/../../b" goes 1, 0, -1 and fails. Empty and "." segments
// leave the depth alone.
bool staysInsideFolder(const char* name) {
    if (!name || !*name) return false;
    if (isSeparator(name[0])) return false;
    int depth = 0;
    const char* p = name;
    while (*p) {
        const char* start = p;
        while (*p && !isSeparator(*p)) ++p;
        const std::size_t length = static_cast<std::size_t>(p - start);
        if (length == 2 && start[0] == '.' && start[1] == '.') {
            if (--depth < 0) return false;
        } else if (length > 0 && !(length == 1 && start[0] == '.')) {
            ++depth;
        }
        if (*p) ++p;
    }
    return true;
}

} // namespace detail

} // namespace zorvex::io
