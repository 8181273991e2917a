/*
 * Keeps the reference counts of emitters and data in step with the handles that name them.
 * Construction and copying add a reference, destruction releases one, and assignment does both.
 * Apart from a first reference given an object directly, the object is looked up anew through the
 * engine cell, so an empty cell or an unresolved handle changes no count.
 */
#include "qan/QanHandle.h"

#include "qan/QanEngineInternal.h"

namespace {

// Emitter handles resolve under the emitter lock, data handles under the
// data lock; releasing a data reference also queues the data for a check.
template <bool kData>
void AddResolved(const QanHandle& handle, QanEngineCell* cell)
{
    QanEngineInternal* engine = cell ? cell->load(std::memory_order_acquire) : nullptr;
    if (!engine)
        return;
    QanRWLock& lock = kData ? engine->m_dataLock : engine->m_emitterLock;
    // The read lock spans both the lookup and the count change, so no writer can remove the object
    // between them.
    lock.LockRead();
    QanObject* object = kData ? static_cast<QanObject*>(engine->FindData(handle)) : engine->FindEmitter(handle);
    if (object)
        object->AddReference();
    lock.UnlockRead();
}

template <bool kData>
void ReleaseResolved(const QanHandle& handle, QanEngineCell* cell)
{
    QanEngineInternal* engine = cell ? cell->load(std::memory_order_acquire) : nullptr;
    if (!engine)
        return;
    QanRWLock& lock = kData ? engine->m_dataLock : engine->m_emitterLock;
    lock.LockRead();
    QanObject* object = kData ? static_cast<QanObject*>(engine->FindData(handle)) : engine->FindEmitter(handle);
    if (object) {
        object->ReleaseReference();
        if constexpr (kData)
            engine->QueueCheck(static_cast<QanData*>(object));
    }
    lock.UnlockRead();
}

template <bool kData>
void AddFirst(const QanHandle& handle, QanEngineCell* cell, QanObject* object)
{
    if (!cell || !cell->load(std::memory_order_acquire))
        return;
    // A given object is counted without lookup or lock, so the caller must keep it alive during
    // this call.
    if (object)
        object->AddReference();
    else
        AddResolved<kData>(handle, cell);
}

} // namespace

template <bool kData>
QanCountedHandle<kData>::QanCountedHandle(std::uint32_t idLow, std::uint32_t idHigh, QanEngineCell* cell,
                                          QanObject* object, std::int32_t generation, std::int32_t cacheSlot)
    : QanHandle(idLow, idHigh, cell, object, generation, cacheSlot)
{
    AddFirst<kData>(*this, m_cell, object);
}

template <bool kData>
QanCountedHandle<kData>::QanCountedHandle(const QanCountedHandle& other) : QanHandle(other)
{
    AddResolvedReference();
}

template <bool kData>
QanCountedHandle<kData>& QanCountedHandle<kData>::operator=(const QanCountedHandle& other)
{
    if (this == &other)
        return *this;
    // The release must come before CopyFields, because it finds the old object through the fields
    // still held here.
    ReleaseResolvedReference();
    CopyFields(other);
    AddResolvedReference();
    return *this;
}

template <bool kData>
QanCountedHandle<kData>::~QanCountedHandle()
{
    ReleaseResolvedReference();
}

template <bool kData>
void QanCountedHandle<kData>::AddResolvedReference()
{
    AddResolved<kData>(*this, m_cell);
}

template <bool kData>
void QanCountedHandle<kData>::ReleaseResolvedReference()
{
    ReleaseResolved<kData>(*this, m_cell);
}

// The template bodies are visible only in this source file, so both variants are instantiated here
// for other code to link against.
template class QanCountedHandle<false>;
template class QanCountedHandle<true>;
