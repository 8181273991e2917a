#pragma once
// Readable file: a disk file, a byte range of another file or a memory block.
#include <cstdint>

#include "zorvex/core/IReferenceCounted.h"

namespace zorvex::io {

class IReadFile;

// Completion of an asynchronous read: result is the number of bytes read or
// -1, error the request's error status (0 on success), file the file that
// performed the read (a window passes on its source), userData as given.
using AsyncReadCallback = void (*)(std::int32_t result, std::int32_t error, IReadFile* file, void* userData);

// Positions and sizes are signed 32-bit byte counts. A new file holds one
// reference for its creator.
class IReadFile : public virtual IReferenceCounted {
public:
    ~IReadFile() override = default;

    // Reads up to count bytes at the current position; 0 at the end or on error.
    virtual std::int32_t read(void* buffer, std::uint32_t count) = 0;
    // Asynchronous read at the current position; the position does not move.
    virtual bool readAsync(void* buffer, std::uint32_t count, AsyncReadCallback callback, void* userData) = 0;
    // Asynchronous read at the given position; the position does not move
    // (a window moves its own position past the bytes requested).
    virtual bool readAsyncAt(void* buffer, std::uint32_t count, std::int32_t position, AsyncReadCallback callback,
                             void* userData) = 0;
    // Moves to position (from the start, or from the current position when
    // relative). False leaves the position unchanged.
    virtual bool seek(std::int32_t position, bool relative = false) = 0;
    // A new file over the same bytes with a position of its own (null when it
    // cannot be made); at this file's position when keepPosition.
    virtual IReadFile* createView(bool keepPosition) = 0;
    virtual std::int32_t getSize() const = 0;
    virtual std::int32_t getPos() const = 0;
    virtual const char* getFileName() const = 0;
    virtual const char* getFullPath() const = 0;
    // Start of the file's bytes when they are in memory (and the current
    // position written to *position when given); null by default.
    virtual void* getBuffer(std::int32_t* position = nullptr) {
        (void)position;
        return nullptr;
    }
    virtual const void* getExternalBuffer(const char* name, std::int32_t* size) {
        (void)name;
        (void)size;
        return nullptr;
    }
    virtual bool isAllInMemory() const { return false; }
};

} // namespace zorvex::io
