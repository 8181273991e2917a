/*
 * Moves the file system into the resource folder and gets data out of files, either whole into
 * memory or by placing an open file's cursor at a numbered section. Reading by name opens the
 * file, hands it to the stream reader and then gives its reference back. Reads report failure as
 * false, so callers must test the result before they use the bytes or the position.
 */
#include "data/ResourceFiles.h"

#include "platform/Platform.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/io/IReadFile.h"

namespace resourcefiles {

// The change outlasts the call: relative names opened later through this file system resolve here
// too.
void EnterResourceFolder(zorvex::io::IFileSystem& fs) {
    const std::string dir = platform::ResourceDir();
    fs.changeWorkingDirectoryTo(dir.c_str());
    fs.getWorkingDirectory();
}

bool ReadAll(zorvex::io::IReadFile& file, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    const std::int32_t size = file.getSize();
    // Checked before the resize, so a bad size cannot cause a huge allocation. A size of 0 passes
    // and gives true with no bytes.
    if (size < 0 || size > kMaxDataFileSize) return false;
    if (!file.seek(0, false)) return false;
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    // One read may deliver only part of the request, so the next continues where it ended.
    while (done < bytes.size()) {
        const std::int32_t got = file.read(bytes.data() + done, static_cast<std::uint32_t>(bytes.size() - done));
        if (got <= 0) {
            bytes.clear();
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool ReadWholeFile(zorvex::io::IFileSystem& fs, const char* name, std::vector<std::uint8_t>& bytes) {
    // Cleared before opening, since a reused buffer would otherwise still hold the previous file
    // after a failed open.
    bytes.clear();
    zorvex::io::IReadFile* file = fs.createAndOpenFile(name);
    if (!file) return false;
    const bool ok = ReadAll(*file, bytes);
    file->drop();
    return ok;
}

bool PositionAtSection(zorvex::io::IReadFile& file, int section) {
    if (section < 0) return false;
    const std::int32_t size = file.getSize();
    std::uint8_t head[2];
    if (size < 2 || !file.seek(0, false) || file.read(head, 2) != 2) return false;
    const std::uint32_t count = static_cast<std::uint32_t>(head[0] | (head[1] << 8));
    // With a count of 3 the index ends at 20; section 1 has its entry at 8, and an offset of 100
    // there leads to 120. The 64-bit sums keep a large offset from wrapping round the size checks.
    const std::uint64_t indexEnd = 2 + 6 * static_cast<std::uint64_t>(count);
    if (indexEnd > static_cast<std::uint64_t>(size)) return false;
    const std::uint64_t entryAt = 2 + 6 * static_cast<std::uint64_t>(section);
    if (entryAt + 4 > static_cast<std::uint64_t>(size)) return false;
    std::uint8_t entry[4];
    if (!file.seek(static_cast<std::int32_t>(entryAt), false) || file.read(entry, 4) != 4) return false;
    const std::uint32_t offset = static_cast<std::uint32_t>(entry[0]) | (static_cast<std::uint32_t>(entry[1]) << 8) |
                                 (static_cast<std::uint32_t>(entry[2]) << 16) |
                                 (static_cast<std::uint32_t>(entry[3]) << 24);
    const std::uint64_t start = indexEnd + offset;
    return start <= static_cast<std::uint64_t>(size) && file.seek(static_cast<std::int32_t>(start), false);
}

} // namespace resourcefiles
