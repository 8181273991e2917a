#pragma once
// Value handles naming an engine object (an emitter or sound data) by its id.
// A handle keeps its object alive through the object's handle count and may
// outlive the object and the engine: it then resolves to nothing and every
// operation through it does nothing.

#include <atomic>
#include <cstdint>

class QanObject;
class QanEngineInternal;

// The process-wide cell holding the internal engine; every live handle
// points at it so that it sees when the engine is gone.
using QanEngineCell = std::atomic<QanEngineInternal*>;

class QanHandle {
public:
    QanHandle() = default;
    QanHandle(std::uint32_t idLow, std::uint32_t idHigh, QanEngineCell* cell, QanObject* object,
              std::int32_t generation, std::int32_t cacheSlot)
        : m_id(static_cast<std::int64_t>((static_cast<std::uint64_t>(idHigh) << 32) | idLow)),
          m_stamp(Pack(generation, cacheSlot)), m_object(object), m_cell(cell)
    {
    }
    QanHandle(const QanHandle& other) { CopyFields(other); }
    QanHandle& operator=(const QanHandle& other)
    {
        CopyFields(other);
        return *this;
    }
    virtual ~QanHandle() = default;

    virtual std::int64_t GetId() const { return m_id; }
    virtual QanObject* GetObject() const { return m_object; }
    virtual void GetCacheStamp(std::int32_t& generation, std::int32_t& cacheSlot) const
    {
        const std::uint64_t stamp = m_stamp.load(std::memory_order_relaxed);
        generation = static_cast<std::int32_t>(static_cast<std::uint32_t>(stamp));
        cacheSlot = static_cast<std::int32_t>(static_cast<std::uint32_t>(stamp >> 32));
    }
    // Resolution refreshes the stamp of a handle passed by const reference,
    // possibly on several threads at once.
    virtual const QanHandle& SetCacheStamp(std::int32_t generation, std::int32_t cacheSlot) const
    {
        m_stamp.store(Pack(generation, cacheSlot), std::memory_order_relaxed);
        return *this;
    }

    bool operator==(const QanHandle& other) const { return m_id == other.m_id; }
    bool IsEmpty() const { return m_cell == nullptr; }

protected:
    void CopyFields(const QanHandle& other)
    {
        m_id = other.m_id;
        m_stamp.store(other.m_stamp.load(std::memory_order_relaxed), std::memory_order_relaxed);
        m_object = other.m_object;
        m_cell = other.m_cell;
    }
    static std::uint64_t Pack(std::int32_t generation, std::int32_t cacheSlot)
    {
        return static_cast<std::uint32_t>(generation) |
               (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cacheSlot)) << 32);
    }

    std::int64_t m_id = -1;
    // Generation (low word) and cache slot (high word).
    mutable std::atomic<std::uint64_t> m_stamp{0};
    QanObject* m_object = nullptr;
    QanEngineCell* m_cell = nullptr;
};

// A handle that holds a reference on what it names while it names it:
// emitters (kData false, resolved under the emitter lock) or sound data
// (kData true, under the data lock; releasing queues the data for the data
// pass). With a non-null object the reference is taken on it directly (the
// caller just made the object or reached it under its lock); otherwise by
// resolution.
template <bool kData>
class QanCountedHandle : public QanHandle {
public:
    QanCountedHandle() = default;
    QanCountedHandle(std::uint32_t idLow, std::uint32_t idHigh, QanEngineCell* cell, QanObject* object,
                     std::int32_t generation, std::int32_t cacheSlot);
    QanCountedHandle(const QanCountedHandle& other);
    QanCountedHandle& operator=(const QanCountedHandle& other);
    ~QanCountedHandle() override;

private:
    void AddResolvedReference();
    void ReleaseResolvedReference();
};

extern template class QanCountedHandle<false>;
extern template class QanCountedHandle<true>;

class QanEmitterHandle : public QanCountedHandle<false> {
public:
    using QanCountedHandle::QanCountedHandle;
};

class QanDataHandle : public QanCountedHandle<true> {
public:
    using QanCountedHandle::QanCountedHandle;
};

// Creating sound data from a file. Format codes are the decoder factory
// indices (0 raw PCM, 1 WAV, 2 Ogg Vorbis, 3 Musepack, 4 interactive music).
// Loading flags: bit 16 creates through the data pass; else bit 0 reads the
// file into memory; else the value 2 decodes the whole sound into memory;
// anything else streams from the file. All give the empty handle on failure.
QanDataHandle QanCreateDataWithFlags(const char* fileName, int formatCode, std::uint32_t loadingFlags, int group);
QanDataHandle QanCreateDataByExtension(const char* fileName, int group);
QanDataHandle QanCreateDataByExtensionWithFlags(const char* fileName, int group, std::uint32_t loadingFlags);
QanDataHandle QanCreateDataFromFile(const char* fileName, int formatCode, int group);
QanDataHandle QanCreateMemoryDataFromFile(const char* fileName, int formatCode, int group);
QanDataHandle QanCreateDecodedDataFromFile(const char* fileName, int formatCode, int group);
// The format code of a file name's extension ("wav" 1, "ogg" 2, "mpc" 3,
// "qan" 4, any case), or −1.
int QanFormatCodeFromExtension(const char* fileName);
