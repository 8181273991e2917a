#pragma once
// Helpers shared by the pixel operations and the file loaders.
#include <cstring>

#include "zorvex/core/log.h"
#include "zorvex/core/memory.h"
#include "zorvex/core/zorvexTypes.h"
#include "zorvex/io/IReadFile.h"
#include "zorvex/video/EPixelFormat.h"

namespace zorvex::video::detail {

// Largest side of an image a loader accepts.
constexpr u32 MaxImageSide = 16384;

inline u32 readLE32(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}
inline u16 readLE16(const u8* p) {
    u16 v;
    std::memcpy(&v, p, 2);
    return v;
}

// floor(log2(v)), with 0 counting as the largest unsigned value: the mip
// chain length check of the DDS and PVR loaders.
inline u32 log2OrMax(u32 v) {
    if (v == 0)
        return 0xFFFFFFFFu;
    u32 n = 0;
    while (v > 1) {
        v >>= 1;
        ++n;
    }
    return n;
}

// Bytes left in a file after its read position.
inline u64 remainingBytes(io::IReadFile* file) {
    const s64 left = static_cast<s64>(file->getSize()) - file->getPos();
    return left > 0 ? static_cast<u64>(left) : 0;
}

// Whether the rest of the file could hold an image that needs at least
// `needed` bytes at the format's best compression. A file too short for the
// size it declares is refused, with one error, before anything is allocated.
inline bool fileCanHoldImage(io::IReadFile* file, u64 needed, const char* format) {
    if (remainingBytes(file) >= needed)
        return true;
    core::logf(ELL_ERROR, "%s file refused: %s too short for the image size it declares", format,
               file->getFileName());
    return false;
}

// Images up to this many bytes are allocated whatever the file holds: a cut
// file keeps its image, the missing part zero.
constexpr u64 MaxUnbackedImageBytes = 64ull << 20;

// Whether an image of `imageBytes` may be allocated for a file whose rest
// must hold at least `fewestFileBytes` to fill it. Larger images are taken
// only from files that could fill them, so a short file cannot make the
// loader take gigabytes; a refusal logs the error of fileCanHoldImage.
inline bool imageAllocationBacked(io::IReadFile* file, u64 imageBytes, u64 fewestFileBytes, const char* format) {
    return imageBytes <= MaxUnbackedImageBytes || fileCanHoldImage(file, fewestFileBytes, format);
}

// Whether a texture a header declares may be created for a file whose rest
// (from the read position) holds its data: the top level of one face, all
// slices of a volume, must lie in the file once the whole texture (every
// face, with a third more for a mipmap chain) would take more than
// MaxUnbackedImageBytes. A header of a few bytes thus cannot make the
// texture take gigabytes.
inline bool textureAllocationBacked(io::IReadFile* file, E_PIXEL_FORMAT pixelFormat, u32 width, u32 height,
                                    u32 depth, u32 faces, bool mipmaps, const char* format) {
    const u64 top = pixel_format::computeImageSize64(pixelFormat, width, height) * depth;
    u64 whole = top * faces;
    if (mipmaps)
        whole += whole / 3;
    return imageAllocationBacked(file, whole, top, format);
}

// Engine allocation (zero-filled), released with releaseBlock.
inline u8* allocateBlock(std::size_t size) {
    return static_cast<u8*>(memory::allocate(size ? size : 1, memory::EMH_DEFAULT));
}
inline void releaseBlock(void* block) { memory::releaseArray(block); }

// Frees an engine block when it goes out of scope unless released.
class SBlockGuard {
public:
    explicit SBlockGuard(u8* block = nullptr) : m_block(block) {}
    ~SBlockGuard() { releaseBlock(m_block); }
    SBlockGuard(const SBlockGuard&) = delete;
    SBlockGuard& operator=(const SBlockGuard&) = delete;
    u8* get() const { return m_block; }
    u8* release() {
        u8* b = m_block;
        m_block = nullptr;
        return b;
    }
    void reset(u8* block) {
        releaseBlock(m_block);
        m_block = block;
    }

private:
    u8* m_block;
};

// Saves the process-buffer heap's fallback flag, enables the fallback and
// restores the flag when it goes out of scope.
class SProcessBufferFallbackScope {
public:
    SProcessBufferFallbackScope();
    ~SProcessBufferFallbackScope();
    SProcessBufferFallbackScope(const SProcessBufferFallbackScope&) = delete;
    SProcessBufferFallbackScope& operator=(const SProcessBufferFallbackScope&) = delete;

private:
    bool m_saved;
};

} // namespace zorvex::video::detail
