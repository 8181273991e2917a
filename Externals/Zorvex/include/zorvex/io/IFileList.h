#pragma once
// A snapshot of the entries of the process's current directory.
#include <cstdint>

#include "zorvex/core/IReferenceCounted.h"

namespace zorvex::io {

class IFileList : public virtual IReferenceCounted {
public:
    ~IFileList() override = default;

    virtual std::uint32_t getFileCount() const = 0;
    // Null for an index out of range.
    virtual const char* getFileName(std::uint32_t index) const = 0;
    // The listed folder, '/' (when the folder is longer than 3 characters)
    // and the name; null for an index out of range.
    virtual const char* getFullFileName(std::uint32_t index) = 0;
    // False for an index out of range.
    virtual bool isDirectory(std::uint32_t index) const = 0;
};

} // namespace zorvex::io
