#include "qan/QanHandle.h"

#include "qan/QanEngineInternal.h"

// ---- emitter handles ----

QanEmitterHandle::QanEmitterHandle(std::uint32_t idLow, std::uint32_t idHigh, QanEngineCell* cell, QanObject* object,
                                   std::int32_t generation, std::int32_t cacheSlot)
    : QanHandle(idLow, idHigh, cell, object, generation, cacheSlot)
{
    if (!m_cell || !m_cell->load(std::memory_order_acquire))
        return;
    if (object)
        object->AddReference();
    else
        AddResolvedReference();
}

QanEmitterHandle::QanEmitterHandle(const QanEmitterHandle& other) : QanHandle(other) { AddResolvedReference(); }

QanEmitterHandle& QanEmitterHandle::operator=(const QanEmitterHandle& other)
{
    if (this == &other)
        return *this;
    ReleaseResolvedReference();
    CopyFields(other);
    AddResolvedReference();
    return *this;
}

QanEmitterHandle::~QanEmitterHandle() { ReleaseResolvedReference(); }

void QanEmitterHandle::AddResolvedReference()
{
    QanEngineInternal* engine = m_cell ? m_cell->load(std::memory_order_acquire) : nullptr;
    if (!engine)
        return;
    engine->m_emitterLock.LockRead();
    if (QanEmitter* e = engine->FindEmitter(*this))
        e->AddReference();
    engine->m_emitterLock.UnlockRead();
}

void QanEmitterHandle::ReleaseResolvedReference()
{
    QanEngineInternal* engine = m_cell ? m_cell->load(std::memory_order_acquire) : nullptr;
    if (!engine)
        return;
    engine->m_emitterLock.LockRead();
    if (QanEmitter* e = engine->FindEmitter(*this))
        e->ReleaseReference();
    engine->m_emitterLock.UnlockRead();
}

// ---- data handles ----

QanDataHandle::QanDataHandle(std::uint32_t idLow, std::uint32_t idHigh, QanEngineCell* cell, QanObject* object,
                             std::int32_t generation, std::int32_t cacheSlot)
    : QanHandle(idLow, idHigh, cell, object, generation, cacheSlot)
{
    if (!m_cell || !m_cell->load(std::memory_order_acquire))
        return;
    if (object)
        object->AddReference();
    else
        AddResolvedReference();
}

QanDataHandle::QanDataHandle(const QanDataHandle& other) : QanHandle(other) { AddResolvedReference(); }

QanDataHandle& QanDataHandle::operator=(const QanDataHandle& other)
{
    if (this == &other)
        return *this;
    ReleaseResolvedReference();
    CopyFields(other);
    AddResolvedReference();
    return *this;
}

QanDataHandle::~QanDataHandle() { ReleaseResolvedReference(); }

void QanDataHandle::AddResolvedReference()
{
    QanEngineInternal* engine = m_cell ? m_cell->load(std::memory_order_acquire) : nullptr;
    if (!engine)
        return;
    engine->m_dataLock.LockRead();
    if (QanData* d = engine->FindData(*this))
        d->AddReference();
    engine->m_dataLock.UnlockRead();
}

void QanDataHandle::ReleaseResolvedReference()
{
    QanEngineInternal* engine = m_cell ? m_cell->load(std::memory_order_acquire) : nullptr;
    if (!engine)
        return;
    engine->m_dataLock.LockRead();
    if (QanData* d = engine->FindData(*this)) {
        d->ReleaseReference();
        engine->QueueCheck(d);
    }
    engine->m_dataLock.UnlockRead();
}
