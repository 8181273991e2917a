#pragma once
// A write file whose content is a growable byte array in memory. Bytes that
// no write covered read as 0. A new file holds one reference for its creator
// (it usually lives on the stack or inside another object).
#include <cstdint>
#include <new>
#include <vector>

#include "zorvex/core/SAllocator.h"
#include "zorvex/io/IWriteFile.h"

namespace zorvex::io {

namespace detail {

// The engine allocator for the array of a memory write file. Engine blocks
// come zero-filled and the array never shrinks, so growing it leaves the
// new bytes as allocated (zero) instead of filling them a second time.
template <class T>
struct SZeroedArrayAllocator : core::SAllocator<T>
{
    template <class U>
    struct rebind
    {
        using other = SZeroedArrayAllocator<U>;
    };

    SZeroedArrayAllocator() noexcept = default;
    template <class U>
    SZeroedArrayAllocator(const SZeroedArrayAllocator<U>&) noexcept
    {
    }

    template <class U>
    void construct(U* at) noexcept
    {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(static_cast<Args&&>(args)...);
    }
};

} // namespace detail

class CMemoryWriteFile : public IWriteFile {
public:
    explicit CMemoryWriteFile(std::uint32_t initialCapacity = 0);
    ~CMemoryWriteFile() override = default;

    // Writes at the position, growing the array as needed; never fails.
    std::int32_t write(const void* buffer, std::uint32_t count) override;
    void flush() override {}
    // Relative: adds the offset (clamped at 0). Absolute: sets the position
    // (negative clamps at 0). A position past the end grows the array with
    // zero bytes to position + 1. Always true.
    bool seek(std::int32_t position, bool relative = false) override;
    std::int32_t getPos() const override { return static_cast<std::int32_t>(m_position); }
    const char* getFileName() const override { return "<memory>"; }
    const char* getFullPath() const override { return "<memory>"; }

    const std::uint8_t* getData() const { return m_data.data(); }
    std::uint32_t getSize() const { return static_cast<std::uint32_t>(m_data.size()); }

private:
    void growTo(std::size_t size, std::size_t capacity);

    std::uint32_t m_position = 0;
    std::vector<std::uint8_t, detail::SZeroedArrayAllocator<std::uint8_t>> m_data;
};

} // namespace zorvex::io
