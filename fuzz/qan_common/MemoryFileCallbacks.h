#pragma once
// One file held in memory, served through the sound engine's file callbacks
// under a single name: the fuzzers' way to reach the engine file system.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qan/QanFileSystem.h"

namespace qanfuzz {

inline const std::uint8_t* g_data = nullptr;
inline std::size_t g_size = 0;
inline const char* g_name = "";

struct MemoryHandle {
    std::int64_t position;
};

inline std::size_t MemRead(void* buffer, std::size_t elementSize, std::size_t count, void* handle)
{
    auto* h = static_cast<MemoryHandle*>(handle);
    if (elementSize == 0 || h->position < 0 || static_cast<std::size_t>(h->position) >= g_size)
        return 0;
    const std::size_t left = g_size - static_cast<std::size_t>(h->position);
    const std::size_t n = count < left / elementSize ? count : left / elementSize;
    std::memcpy(buffer, g_data + h->position, n * elementSize);
    h->position += static_cast<std::int64_t>(n * elementSize);
    return n;
}

inline int MemSeek(void* handle, std::int32_t offset, int origin)
{
    auto* h = static_cast<MemoryHandle*>(handle);
    const std::int64_t base = origin == 2 ? static_cast<std::int64_t>(g_size) : origin == 1 ? h->position : 0;
    if (base + offset < 0)
        return -1;
    h->position = base + offset;
    return 0;
}

inline std::int32_t MemTell(void* handle)
{
    return static_cast<std::int32_t>(static_cast<MemoryHandle*>(handle)->position);
}

inline void* MemOpen(const char* path, int)
{
    if (std::strcmp(path, g_name) != 0)
        return nullptr;
    return new MemoryHandle{0};
}

inline int MemClose(void* handle)
{
    delete static_cast<MemoryHandle*>(handle);
    return 0;
}

// Serves data under name from now on (the file system must exist: making it
// installs the stdio callbacks, which this replaces).
inline void ServeFromMemory(const char* name, const std::uint8_t* data, std::size_t size)
{
    g_data = data;
    g_size = size;
    g_name = name;
    QanFileCallbacks.read = &MemRead;
    QanFileCallbacks.seek = &MemSeek;
    QanFileCallbacks.tell = &MemTell;
    QanFileCallbacks.open = &MemOpen;
    QanFileCallbacks.close = &MemClose;
}

} // namespace qanfuzz
