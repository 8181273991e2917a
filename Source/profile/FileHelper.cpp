/*
 * Thin checked wrappers over standard streams serve the simple reads and writes, while whole-file
 * replacement uses POSIX descriptors directly, because it needs control over syncing and renaming.
 * The stream helpers hold no state, so callers own what they open and must close it. The
 * multi-byte reads all go through one read function that reports success only for a complete item.
 */
#include "profile/FileHelper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

FileHelper* g_fileHelper = nullptr;

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        // One write may take only part of the data, so the loop advances by what was accepted and
        // tries again when a signal interrupts it.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A zero result sets no errno and would repeat forever, so it becomes an I/O error.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

FileHelper* FileHelper::Instance(bool destroy) {
    if (destroy) {
        delete g_fileHelper;
        g_fileHelper = nullptr;
        return nullptr;
    }
    if (!g_fileHelper) g_fileHelper = new FileHelper();
    return g_fileHelper;
}

bool FileHelper::Exists(const char* path) const {
    struct stat st {};
    return path && stat(path, &st) == 0;
}

std::FILE* FileHelper::Open(const char* path, const char* mode) const {
    if (!path || !mode) return nullptr;
    return std::fopen(path, mode);
}

void FileHelper::Close(std::FILE* stream) const {
    if (!stream) return;
    std::fflush(stream);
    std::fclose(stream);
}

void FileHelper::CreateEmpty(const char* path) const { Close(Open(path, "w")); }

int FileHelper::SeekFromStart(std::FILE* stream, long offset) const {
    if (!stream) return -1;
    const int result = std::fseek(stream, offset, SEEK_SET);
    std::fflush(stream);
    return result;
}

int FileHelper::SeekFromEnd(std::FILE* stream, long offset) const {
    if (!stream) return -1;
    const int result = std::fseek(stream, offset, SEEK_END);
    std::fflush(stream);
    return result;
}

bool FileHelper::ReadInt32(std::FILE* stream, std::int32_t& out) const {
    std::uint8_t b[4];
    if (!Read(stream, b, 4)) return false;
    // Bytes 1, 2, 0, 0 give 513. Widening to unsigned first keeps the top byte's shift out of the
    // sign bit.
    out = static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                                    (static_cast<std::uint32_t>(b[2]) << 16) |
                                    (static_cast<std::uint32_t>(b[3]) << 24));
    return true;
}

bool FileHelper::ReadHeaderBlock(std::FILE* stream, std::uint8_t (&out)[kHeaderBlockBytes]) const {
    return Read(stream, out, kHeaderBlockBytes);
}

bool FileHelper::ReadByte(std::FILE* stream, std::uint8_t& out) const { return Read(stream, &out, 1); }

bool FileHelper::Read(std::FILE* stream, void* out, std::size_t size) const {
    // The data counts as one item, so a short read fails as a whole, though part of the buffer may
    // already be filled. A size of 0 also fails.
    return stream && out && std::fread(out, size, 1, stream) == 1;
}

bool FileHelper::Write(std::FILE* stream, const void* data, std::size_t size) const {
    return stream && data && std::fwrite(data, size, 1, stream) == 1;
}

bool FileHelper::WriteByte(std::FILE* stream, int value) const {
    const unsigned char byte = static_cast<unsigned char>(value);
    return Write(stream, &byte, 1);
}

int FileHelper::ReplaceFile(const char* path, const void* data, std::size_t size) const {
    if (!path || (!data && size)) {
        errno = EINVAL;
        return -1;
    }
    // A rename needs write permission on the folder, not on the file, so without this test a
    // read-only file would be replaced.
    if (::access(path, F_OK) == 0 && ::access(path, W_OK) != 0) {
        errno = EACCES;
        return -1;
    }
    const std::string target = path;
    const std::string temp = target + ".tmp";
    // Truncation drops what an earlier attempt left behind. The mode given here applies only to a
    // newly created file, hence the separate mode change.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    ::fchmod(fd, 0600);
    // The data must be on disk before the rename, or a crash could leave the new name on
    // incomplete contents.
    bool ok = WriteAll(fd, static_cast<const std::uint8_t*>(data), size) && ::fsync(fd) == 0;
    // Kept because the close and unlink below may overwrite errno.
    int saved = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        errno = saved;
        return -2;
    }
    const std::size_t slash = target.rfind('/');
    // The folder of "save/a.dat" is "save/"; a bare "a.dat" uses the current folder.
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    // The new file is already in place, so a folder that can't be opened or synced doesn't turn
    // the result into a failure.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return 0;
}
