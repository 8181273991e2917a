#pragma once
// The engine's container for vertex, index and pixel-transfer data: an
// optional client copy in ordinary memory and, once a driver bound it, a
// hardware copy owned by the driver. Contents are read and written only
// through nested map/unmap calls; flag bits record which copy is current.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/zorvexTypes.h"
#include "zorvex/video/EVideoEnums.h"

namespace zorvex::video {

class IBuffer : public IReferenceCounted
{
public:
    static constexpr u8 FLAG_OWNS_DATA = 0x01;
    static constexpr u8 FLAG_DIRTY = 0x02;
    static constexpr u8 FLAG_CLIENT_STALE = 0x04;
    static constexpr u8 FLAG_BOUND = 0x08;
    static constexpr u8 FLAG_BIND_FAILED = 0x10;
    static constexpr u8 FLAG_DRIVER_MAPPING = 0x20;

    IBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage, u32 size, void* data, bool takeOwnership);
    ~IBuffer() override;

    // Replaces the client data (size 0 drops it; the size is kept otherwise).
    void reset(u32 size, void* data, bool takeOwnership);
    // Replaces borrowed client data by an owned copy; true when it copied.
    bool makeDataOwned();

    // Access codes: 0 read, 1 read the client copy, 2 write, 3 read and
    // write, 4 and 5 write (resp. read-write) preferring the client copy.
    void* mapWrite(u32 access);
    const void* mapRead(u32 access) const;
    void unmap() const;

    void markDirty(u8 extraFlags = 0);
    boost::intrusive_ptr<IBuffer> clone() const;

    void* getData() const { return m_data; }
    u32 getSize() const { return m_size; }
    E_BUFFER_TYPE getType() const { return E_BUFFER_TYPE(m_type); }
    E_BUFFER_USAGE getUsage() const { return E_BUFFER_USAGE(m_usage); }
    u8 getFlags() const { return m_flags; }
    bool hasFlag(u8 bits) const { return (m_flags & bits) != 0; }
    u8 getMapState() const { return m_mapState; }
    u32 getMapCount() const { return m_mapState & 0x1Fu; }
    bool isDirty() const { return (m_flags & FLAG_DIRTY) != 0; }

    // A new usage code for a buffer that is reused under other settings
    // (its hardware copy, if any, released by the caller first).
    void changeUsage(E_BUFFER_USAGE usage) { m_usage = u8(usage); }

    // Device side, for the driver that created the buffer.
    virtual void bindImpl(bool releaseClientData) = 0;
    virtual void unbindImpl() = 0;

protected:
    virtual void* mapImpl(u32 access) const = 0;
    virtual void unmapImpl() const = 0;
    virtual void* getMappedPointerImpl() const = 0;
    virtual IBuffer* cloneImpl() const = 0;

    // For drivers: flags, usage and map state are theirs to maintain too.
    void setFlags(u8 flags) const { m_flags = flags; }
    void setUsage(E_BUFFER_USAGE usage) { m_usage = u8(usage); }
    void setMapState(u8 state) const { m_mapState = state; }

private:
    void freeOwnedData();

    void* m_data = nullptr;
    u32 m_size = 0;
    u8 m_type = 0;
    u8 m_usage = 0;
    mutable u8 m_flags = 0;
    mutable u8 m_mapState = 0; // low 5 bits nesting count, high 3 bits outermost access
};

// Maps a buffer for writing for the lifetime of the object.
class CBufferMapper
{
public:
    CBufferMapper(const boost::intrusive_ptr<IBuffer>& buffer, u32 access)
        : m_buffer(buffer), m_data(buffer->mapWrite(access))
    {
    }
    ~CBufferMapper()
    {
        if (m_data)
            m_buffer->unmap();
    }
    CBufferMapper(const CBufferMapper&) = delete;
    CBufferMapper& operator=(const CBufferMapper&) = delete;

    void* getData() const { return m_data; }

private:
    boost::intrusive_ptr<IBuffer> m_buffer;
    void* m_data;
};

} // namespace zorvex::video
