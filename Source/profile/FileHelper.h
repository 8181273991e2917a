#pragma once
// Small standard-I/O wrapper for direct file access by the save code and the
// desktop shell. Every operation taking a stream accepts null and then fails.
#include <cstddef>
#include <cstdint>
#include <cstdio>

class FileHelper {
public:
    static constexpr std::size_t kHeaderBlockBytes = 104;

    // The one instance, created on first use; Instance(true) destroys it.
    static FileHelper* Instance(bool destroy);
    static FileHelper* GetInstance() { return Instance(false); }

    virtual ~FileHelper() = default;

    bool Exists(const char* path) const;
    std::FILE* Open(const char* path, const char* mode) const;
    // Flushes, then closes.
    void Close(std::FILE* stream) const;
    // Creates (or empties) the file.
    void CreateEmpty(const char* path) const;
    // Seek, then flush; the seek's result (0 on success).
    int SeekFromStart(std::FILE* stream, long offset) const;
    int SeekFromEnd(std::FILE* stream, long offset) const;
    // Reads one little-endian int32.
    bool ReadInt32(std::FILE* stream, std::int32_t& out) const;
    bool ReadHeaderBlock(std::FILE* stream, std::uint8_t (&out)[kHeaderBlockBytes]) const;
    bool ReadByte(std::FILE* stream, std::uint8_t& out) const;
    // One item of the given size; true when all of it was read.
    bool Read(std::FILE* stream, void* out, std::size_t size) const;
    bool Write(std::FILE* stream, const void* data, std::size_t size) const;
    // Writes the low byte of the value.
    bool WriteByte(std::FILE* stream, int value) const;

    // Replaces the file at `path` by one (mode 0600) holding exactly `data`,
    // so that a crash never leaves a half-written file: the bytes go to a
    // temporary file in the same folder with checked writes, which is synced
    // and renamed over the old file; then the folder is synced. A file the
    // user made read-only is left as it is. 0 on success; -1 when the
    // temporary file cannot be created, -2 when a write, sync or the rename
    // fails (the old file is then untouched). errno says why.
    int ReplaceFile(const char* path, const void* data, std::size_t size) const;
};
