#pragma once
// Disk names: the one routine that opens every disk file of the engine, and
// the process-wide state that steers it (working directory, file-name table).
#include <cstdint>
#include <cstdio>

#include "zorvex/core/stringc.h"

namespace zorvex::io {

// One open disk stream, shared by the file objects that use it. The count is
// plain (not atomic); the stream closes when it drops to zero.
struct SFileHandle {
    std::int32_t referenceCount = 1;
    std::FILE* stream = nullptr;
    core::stringc fullPath; // the exact path that was opened
    bool viaTable = false;  // reached through a file-name table entry

    void grab() { ++referenceCount; }
    // True when this call closed and freed the handle.
    bool drop();
};

// Opens name in the C library mode ("rb", "wb", "ab"): file-name table lookup,
// then the working directory in front of relative names. Null on failure.
SFileHandle* openDiskFile(const char* name, const char* mode);
// Opens an already resolved path as is (no table, no working directory).
SFileHandle* openDiskPath(const char* path, const char* mode, bool viaTable);

// The 1024-byte working-directory buffer (as last set or refreshed).
const char* workingDirectoryBuffer();
// Empties the buffer (a new file system does this).
void clearWorkingDirectoryBuffer();
// Refreshes the buffer from the operating system.
const char* refreshWorkingDirectory();
// chdir; on success the buffer holds path exactly as passed. Paths that do
// not fit the buffer are refused.
bool changeWorkingDirectory(const char* path);

// Decodes a scrambled table (the whole file content) and adds its lines;
// false (table unchanged) when the decoded content lacks the trailer.
bool loadFileNameTable(const std::uint8_t* data, std::size_t size, std::uint8_t key, const core::stringc& prefix);
// Number of entries of the file-name table.
std::size_t fileNameTableSize();
// The stored name for a logical name, or null.
const core::stringc* findInFileNameTable(const core::stringc& logicalName);
// Forgets every entry. The game never does this; tests and tools that load
// several tables in one process do.
void clearFileNameTable();

} // namespace zorvex::io
