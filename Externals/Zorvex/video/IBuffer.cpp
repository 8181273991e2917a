// GPU buffer base: client copy, ownership, dirty tracking and nested maps.
#include "zorvex/video/IBuffer.h"

#include <cstring>

#include "zorvex/core/memory.h"

namespace zorvex::video {

namespace {
// The low five bits of m_mapState count nested maps, the upper three keep the access of the
// outermost one: 0x21 is access 1, mapped once.
constexpr u8 MAP_COUNT_MASK = 0x1F;
constexpr u8 MAP_COUNT_MAX = 0x1F;
} // namespace

IBuffer::IBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage, u32 size, void* data, bool takeOwnership)
    : IReferenceCounted(false), m_data(data), m_size(size), m_type(u8(type)), m_usage(u8(usage)),
      m_flags(takeOwnership ? FLAG_OWNS_DATA : 0)
{
    if (size != 0 && usage != EBU_CLIENT && data)
        m_flags |= FLAG_DIRTY;
}

IBuffer::~IBuffer()
{
    // The size-0 form frees the block if it is owned and leaves a borrowed one alone.
    reset(0, nullptr, true);
}

void IBuffer::freeOwnedData()
{
    if ((m_flags & FLAG_OWNS_DATA) && m_data)
        memory::releaseArray(m_data);
}

void IBuffer::reset(u32 size, void* data, bool takeOwnership)
{
    if (size == 0) {
        if ((m_flags & FLAG_OWNS_DATA) && m_data) {
            memory::releaseArray(m_data);
            if (m_usage != EBU_CLIENT)
                m_flags |= FLAG_DIRTY;
        }
        // The size-0 form always detaches; a block passed with it is not kept.
        m_size = 0;
        m_data = nullptr;
        m_flags = u8((m_flags | FLAG_OWNS_DATA) & ~FLAG_CLIENT_STALE);
        return;
    }
    // Passing the block already held skips both the free and the dirty mark; size and ownership
    // are still updated below.
    if (data != m_data) {
        freeOwnedData();
        m_data = data;
        if (m_usage != EBU_CLIENT) {
            if (data || size != m_size)
                m_flags |= FLAG_DIRTY;
        }
    }
    m_size = size;
    if (data) {
        if (takeOwnership)
            m_flags |= FLAG_OWNS_DATA;
        else
            m_flags &= u8(~FLAG_OWNS_DATA);
    } else {
        m_flags = u8((m_flags | FLAG_OWNS_DATA) & ~FLAG_CLIENT_STALE);
    }
}

// Swaps a borrowed block for a private copy. The borrowed block is not freed and remains the
// caller's. False means nothing was replaced.
bool IBuffer::makeDataOwned()
{
    if ((m_flags & FLAG_OWNS_DATA) || !m_data || m_size == 0)
        return false;
    void* copy = memory::allocate(m_size, memory::EMH_DEFAULT);
    std::memcpy(copy, m_data, m_size);
    m_data = copy;
    m_flags |= FLAG_OWNS_DATA;
    return true;
}

void* IBuffer::mapWrite(u32 access)
{
    const u8 count = m_mapState & MAP_COUNT_MASK;
    if (count != 0) {
        // The 5-bit count cannot nest deeper; refuse instead of overflowing
        // into the access bits.
        if (count == MAP_COUNT_MAX)
            return nullptr;
        ++m_mapState;
        return (m_flags & FLAG_DRIVER_MAPPING) ? getMappedPointerImpl() : m_data;
    }
    // A bound buffer hands out its client copy when access is above 3 and that copy exists;
    // otherwise the driver maps it. An unbound buffer has nothing but the client copy, so without
    // one the result is null.
    if (m_flags & FLAG_BOUND) {
        if (!(access > 3 && m_data))
            return mapImpl((access & 1) ? 3 : 2);
    } else if (!m_data) {
        return nullptr;
    }
    // Access 4 gives (4 << 5) | 1 = 0x81, the first nesting level.
    m_mapState = u8(((access & 7) << 5) | 1);
    if (m_usage != EBU_CLIENT)
        m_flags |= FLAG_DIRTY;
    return m_data;
}

const void* IBuffer::mapRead(u32 access) const
{
    const u8 count = m_mapState & MAP_COUNT_MASK;
    if (count != 0) {
        if (count == MAP_COUNT_MAX)
            return nullptr;
        ++m_mapState;
        return (m_flags & FLAG_DRIVER_MAPPING) ? getMappedPointerImpl() : m_data;
    }
    if (access == 1 && m_data) {
        if (m_flags & FLAG_CLIENT_STALE) {
            // Refresh the client copy from the hardware copy first.
            const void* hardware = mapImpl(0);
            if (hardware) {
                std::memcpy(m_data, hardware, m_size);
                m_flags &= u8(~FLAG_CLIENT_STALE);
            }
            unmap();
        }
        // Written after the refresh, because the unmap there sets the state back to 0.
        m_mapState = 0x21;
        return m_data;
    }
    // While dirty or unbound, the client copy is the one to read. If it is null, the map count
    // does not rise.
    if ((m_flags & FLAG_DIRTY) || !(m_flags & FLAG_BOUND)) {
        if (m_data)
            m_mapState = u8(((access & 7) << 5) | 1);
        return m_data;
    }
    return mapImpl(0);
}

void IBuffer::unmap() const
{
    // Inner levels just count down; the driver mapping ends with the outermost unmap.
    if ((m_mapState & MAP_COUNT_MASK) > 1) {
        --m_mapState;
        return;
    }
    if (m_flags & FLAG_DRIVER_MAPPING)
        unmapImpl();
    m_mapState = 0;
}

void IBuffer::markDirty(u8 extraFlags)
{
    if (m_usage == EBU_CLIENT)
        return;
    m_flags |= extraFlags;
    if (m_data)
        m_flags |= FLAG_DIRTY;
}

boost::intrusive_ptr<IBuffer> IBuffer::clone() const
{
    boost::intrusive_ptr<IBuffer> copy(cloneImpl());
    if (copy && (m_flags & FLAG_OWNS_DATA) && m_data) {
        // The clone shares the pointer after cloneImpl; give it its own block.
        void* block = memory::allocate(m_size, memory::EMH_DEFAULT);
        std::memcpy(block, m_data, m_size);
        copy->m_data = block;
        copy->m_flags |= FLAG_OWNS_DATA;
    } else if (copy && copy->m_data == m_data) {
        copy->m_flags &= u8(~FLAG_OWNS_DATA);
    }
    return copy;
}

} // namespace zorvex::video
