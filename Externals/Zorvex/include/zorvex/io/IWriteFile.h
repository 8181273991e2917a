#pragma once
// Writable file. A new file holds one reference for its creator.
#include <cstdint>

#include "zorvex/core/IReferenceCounted.h"

namespace zorvex::io {

class IWriteFile : public virtual IReferenceCounted {
public:
    ~IWriteFile() override = default;

    // Bytes written (0 without an open file).
    virtual std::int32_t write(const void* buffer, std::uint32_t count) = 0;
    virtual void flush() = 0;
    virtual bool seek(std::int32_t position, bool relative = false) = 0;
    virtual std::int32_t getPos() const = 0;
    virtual const char* getFileName() const = 0;
    virtual const char* getFullPath() const = 0;
};

} // namespace zorvex::io
