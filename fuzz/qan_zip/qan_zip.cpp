// The sound engine's zip scan from arbitrary bytes, lookups, and reads and
// seeks inside the members found; the archive file is served from memory
// through the file callbacks.
#include "../qan_common/MemoryFileCallbacks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    QanFileSystem* fs = QanFileSystem::GetInstance();
    qanfuzz::ServeFromMemory("fuzz.zip", data, size);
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
