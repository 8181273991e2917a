// Loading "Particles/effects.bin" and looking effects up by name.
#include "render/particles/EffectManager.h"

#include <cstring>

#include "zorvex/IDevice.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/io/IReadFile.h"

namespace {

// The index is little-endian.
bool ReadLE32(const std::uint8_t* bytes, std::size_t size, std::size_t& at, std::uint32_t& out) {
    // The subtraction wraps when at is beyond size, which the second test catches. With 10 bytes
    // and at 8, only 2 are left and the read fails, leaving at and out unchanged.
    if (size - at < 4 || at > size) return false;
    out = std::uint32_t(bytes[at]) | (std::uint32_t(bytes[at + 1]) << 8) | (std::uint32_t(bytes[at + 2]) << 16) |
          (std::uint32_t(bytes[at + 3]) << 24);
    at += 4;
    return true;
}

} // namespace

int EffectManager::Load(const char* path) {
    if (!m_device || !m_device->getFileSystem() || !path) return -1;
    zorvex::io::IReadFile* file = m_device->getFileSystem()->createAndOpenFile(path);
    if (!file) return -1;
    const std::int32_t size = file->getSize();
    std::vector<std::uint8_t> bytes(size > 0 ? std::size_t(size) : 0);
    const bool complete = size >= 0 && (size == 0 || file->read(bytes.data(), std::uint32_t(size)) == size);
    // Dropped before the result is tested, so a short read releases the file too.
    file->drop();
    if (!complete) return -1;
    return LoadFromMemory(bytes.data(), bytes.size());
}

// Reads a version, a reserved word, a count, then per entry a name length, name and offset, and
// finally the block size and block. Everything goes into locals and is checked before the members
// change, so a failed load leaves the previous library in place.
int EffectManager::LoadFromMemory(const std::uint8_t* bytes, std::size_t size) {
    std::size_t at = 0;
    std::uint32_t version = 0, reserved = 0, count = 0;
    if (!ReadLE32(bytes, size, at, version) || (version != kVersionA && version != kVersionB)) return -1;
    if (!ReadLE32(bytes, size, at, reserved) || !ReadLE32(bytes, size, at, count)) return -1;
    // Each entry takes at least its length and offset.
    if (count > (size - at) / 8) return -1;

    std::vector<std::string> names;
    std::vector<std::uint32_t> offsets;
    // The count was bounded by the bytes left, so the reservation stays in proportion to the
    // input: 100 bytes allow at most 12 entries.
    names.reserve(count);
    offsets.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t length = 0, offset = 0;
        if (!ReadLE32(bytes, size, at, length) || length > size - at) return -1;
        // A name ends at its first zero byte, if it holds one.
        const char* text = reinterpret_cast<const char*>(bytes + at);
        names.emplace_back(text, strnlen(text, length));
        // Advances by the stored length even if the name ended earlier: a 4-letter name padded to
        // 8 bytes still takes 8.
        at += length;
        if (!ReadLE32(bytes, size, at, offset)) return -1;
        offsets.push_back(offset);
    }
    std::uint32_t blockSize = 0;
    if (!ReadLE32(bytes, size, at, blockSize) || blockSize > size - at) return -1;
    for (std::uint32_t offset : offsets)
        if (offset > blockSize) return -1;

    auto* block = new std::uint8_t[blockSize ? blockSize : 1];
    if (blockSize) std::memcpy(block, bytes + at, blockSize);
    m_names = std::move(names);
    m_offsets = std::move(offsets);
    // The new reader owns the block and replaces the old reader, so pointers obtained from
    // FindEffect before a reload are no longer valid.
    m_reader = std::make_unique<ByteStreamReader>(block, blockSize, true);
    return 0;
}

// A linear search in which the first of several equal names wins. The result is the one shared
// reader, so each successful call moves the cursor for earlier callers as well.
ByteStreamReader* EffectManager::FindEffect(const char* name) {
    if (!name || !m_reader) return nullptr;
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        if (m_names[i] == name) {
            // The error flag is sticky, so one left by a broken effect would spoil this one. It is
            // cleared before SetPosition so that an error raised there remains visible.
            m_reader->ClearError();
            m_reader->SetPosition(std::int32_t(m_offsets[i]));
            return m_reader.get();
        }
    }
    return nullptr;
}
