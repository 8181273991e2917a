// The sound engine's zip scan from arbitrary bytes, lookups, and reads and
// seeks inside the members found; the archive file is served from memory
// through the file callbacks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "qan/QanFileSystem.h"

namespace {

const std::uint8_t* g_data = nullptr;
std::size_t g_size = 0;

struct MemoryHandle {
    std::int64_t position;
};

std::size_t MemRead(void* buffer, std::size_t elementSize, std::size_t count, void* handle)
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

int MemSeek(void* handle, std::int32_t offset, int origin)
{
    auto* h = static_cast<MemoryHandle*>(handle);
    const std::int64_t base = origin == 2 ? static_cast<std::int64_t>(g_size) : origin == 1 ? h->position : 0;
    if (base + offset < 0)
        return -1;
    h->position = base + offset;
    return 0;
}

std::int32_t MemTell(void* handle)
{
    return static_cast<std::int32_t>(static_cast<MemoryHandle*>(handle)->position);
}

void* MemOpen(const char* path, int)
{
    if (std::strcmp(path, "fuzz.zip") != 0)
        return nullptr;
    return new MemoryHandle{0};
}

int MemClose(void* handle)
{
    delete static_cast<MemoryHandle*>(handle);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    g_data = data;
    g_size = size;
    QanFileSystem* fs = QanFileSystem::GetInstance();
    QanFileCallbacks.read = &MemRead;
    QanFileCallbacks.seek = &MemSeek;
    QanFileCallbacks.tell = &MemTell;
    QanFileCallbacks.open = &MemOpen;
    QanFileCallbacks.close = &MemClose;
    const std::uint8_t flags = size ? data[size - 1] : 0;
    if (fs->AttachArchive("fuzz.zip", flags & 1, flags & 2, true) == 0) {
        static const char* const kNames[] = {"a.wav", "b.wav", "dir/c.wav", "DIR\\C.WAV", "x"};
        char buffer[512];
        for (const char* name : kNames) {
            QanFile* file = fs->Open(name, 6);
            if (!file)
                continue;
            int element = 1 + (flags >> 4);
            while (file->Read(buffer, element, static_cast<int>(sizeof(buffer)) / element) > 0) {
            }
            file->Seek(-static_cast<int>(flags), 2);
            file->Seek(3, 1);
            file->Read(buffer, 1, sizeof(buffer));
            file->Seek(flags, 0);
            file->Tell();
            fs->Close(file);
        }
    }
    QanFileSystem::DestroyInstance();
    return 0;
}
