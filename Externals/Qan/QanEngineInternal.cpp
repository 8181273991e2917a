/*
 * Holds the core of the sound engine: one shared instance that owns the driver, the emitters, the
 * data objects and the gain and listener state. Handles are resolved by id, with a cached pointer
 * that counts only while the generation of its slot is unchanged. Two passes do the periodic work.
 * Update merges pending emitters, advances them and releases those that are due, which queues
 * their data for a check; UpdateSources drains that queue and either loads a step or destroys the
 * data. Locks are taken from the outside in: pass mutex, map lock, pending lock or queue mutex.
 */
#include "qan/QanEngineInternal.h"

#include <algorithm>

#include "qan/QanFileSystem.h"
#include "qan/QanSdlAudioDriver.h"

namespace {

QanEngineCell g_instanceCell{nullptr};
QanMutex g_instanceMutex;
// Null selects the SDL driver in CreateDriver.
std::atomic<QanEngineInternal::DriverFactory> g_driverFactory{nullptr};

// Ids and cache generations continue across engine instances, so a handle
// kept from an earlier engine never resolves in a later one.
std::int64_t g_nextEmitterId = 1;
std::int64_t g_nextDataId = 1;
// One entry for each cache slot, saved by the destructor and loaded by the constructor.
std::int32_t g_generations[16] = {};

QanDriver* CreateDefaultDriver() { return QanSdlAudioDriver::Create(); }

} // namespace

// ---- QanObject ----

void QanObject::AddReference()
{
    m_mutex.Lock();
    ++m_handleCount;
    m_mutex.Unlock();
}

// Only counts: reaching zero deletes nothing here, and an extra release stays at zero instead of
// going negative.
void QanObject::ReleaseReference()
{
    m_mutex.Lock();
    if (m_handleCount > 0)
        --m_handleCount;
    m_mutex.Unlock();
}

// The value is a snapshot and may be outdated as soon as the mutex is released.
std::int32_t QanObject::HandleCount()
{
    m_mutex.Lock();
    std::int32_t count = m_handleCount;
    m_mutex.Unlock();
    return count;
}

// ---- instance ----

QanEngineCell* QanEngineInternal::InstanceCell() { return &g_instanceCell; }

QanEngineInternal* QanEngineInternal::GetInstance()
{
    QanEngineInternal* engine = g_instanceCell.load(std::memory_order_acquire);
    if (engine)
        return engine;
    g_instanceMutex.Lock();
    // Checked again because another thread may have finished creation during the wait for the
    // mutex.
    engine = g_instanceCell.load(std::memory_order_acquire);
    if (!engine) {
        engine = new QanEngineInternal();
        g_instanceCell.store(engine, std::memory_order_release);
    }
    g_instanceMutex.Unlock();
    return engine;
}

// The mutex is held during the whole delete, so a GetInstance call that waits on it goes on only
// after the destructor has saved the ids and cleared the cell. The cell is reset there, not here.
void QanEngineInternal::DestroyInstance()
{
    g_instanceMutex.Lock();
    QanEngineInternal* engine = g_instanceCell.load(std::memory_order_acquire);
    delete engine;
    g_instanceMutex.Unlock();
}

// Takes effect at the next CreateDriver that finds no driver; an existing driver is not replaced.
void QanEngineInternal::SetDriverFactory(DriverFactory factory) { g_driverFactory.store(factory); }

QanEngineInternal::QanEngineInternal()
    : m_nextDataId(g_nextDataId), m_nextEmitterId(g_nextEmitterId)
{
    // Room for 128 releases in one pass before the list has to grow while the emitter lock is
    // held.
    m_releaseQueue.reserve(128);
    m_banks = new QanBankTable(1);
    for (int i = 0; i < 16; ++i)
        m_generations[i].store(g_generations[i]);
    // Full output until the first Update computes the real products.
    for (float& gain : m_groupOutputGains)
        gain = 1.0f;
}

// Tears down in order of dependence: data, then the banks, leftover emitters, the driver and the
// file system. The counters are saved near the end, and the instance cell is cleared last.
QanEngineInternal::~QanEngineInternal()
{
    DestroyAllData();
    // The queue holds plain pointers to data that DestroyAllData has just dealt with, so they must
    // not be followed any more.
    m_checkQueue.clear();
    delete m_banks;
    m_banks = nullptr;
    // Emitters without data, if any, go with the maps.
    for (auto* map : {&m_emitters, &m_pendingEmitters}) {
        // Sources belong to the driver and are given back while it still exists, before Shutdown
        // below.
        for (auto& entry : *map) {
            if (m_driver)
                m_driver->DestroySource(entry.second->m_source);
            entry.second->FreeBuffers();
            delete entry.second;
        }
        map->clear();
    }
    if (m_driver) {
        m_driver->Shutdown();
        delete m_driver;
        m_driver = nullptr;
    }
    QanFileSystem::DestroyInstance();
    // Every handle stamped by this engine must miss the cache of the next.
    for (int i = 0; i < 16; ++i)
        g_generations[i] = m_generations[i].load() + 1;
    g_nextDataId = m_nextDataId;
    g_nextEmitterId = m_nextEmitterId;
    QanEngineInternal* self = this;
    // Clears the cell only if it still names this engine. The local copy is needed because a
    // failed exchange writes to its first argument.
    g_instanceCell.compare_exchange_strong(self, nullptr);
}

// Repeated calls keep the existing driver. If the factory returns null, the engine runs without
// one, and the users of m_driver test for that.
void QanEngineInternal::CreateDriver()
{
    if (!m_driver) {
        DriverFactory factory = g_driverFactory.load();
        m_driver = factory ? factory() : CreateDefaultDriver();
    }
    QanFileSystem::GetInstance();
}

// Suspensions nest: the driver is told only on the first, and it takes as many ResumeDriver calls
// to undo them. Without a driver nothing is counted.
void QanEngineInternal::SuspendDriver()
{
    if (!m_driver)
        return;
    m_gainMutex.Lock();
    if (m_suspendCount == 0)
        m_driver->Suspend();
    ++m_suspendCount;
    // Atomic copy of the count, so that UpdateSources can test it without taking the gain mutex.
    m_suspended.store(m_suspendCount);
    m_gainMutex.Unlock();
}

// With a count of 2 the first call only lowers it to 1 and the second wakes the driver. At 0 a
// surplus call changes nothing.
void QanEngineInternal::ResumeDriver()
{
    if (!m_driver)
        return;
    m_gainMutex.Lock();
    if (m_suspendCount > 1) {
        --m_suspendCount;
    } else if (m_suspendCount == 1) {
        m_driver->Resume();
        m_suspendCount = 0;
    }
    m_suspended.store(m_suspendCount);
    m_gainMutex.Unlock();
}

bool QanEngineInternal::IsDriverSuspended()
{
    m_gainMutex.Lock();
    bool suspended = m_suspendCount > 0;
    m_gainMutex.Unlock();
    return suspended;
}

// ---- resolution and ids ----

QanEmitter* QanEngineInternal::FindEmitter(const QanHandle& handle)
{
    std::int32_t generation = 0;
    std::int32_t slot = 0;
    handle.GetCacheStamp(generation, slot);
    // The mask keeps the index within the 16 slots. Slots are shared, so releasing one object also
    // makes handles of others in the slot miss once; they are then looked up and stamped again.
    if (m_generations[slot & 15].load(std::memory_order_relaxed) == generation && handle.GetObject())
        return static_cast<QanEmitter*>(handle.GetObject());
    QanEmitter* found = nullptr;
    auto it = m_emitters.find(handle.GetId());
    if (it != m_emitters.end()) {
        found = it->second;
    } else {
        m_pendingEmitterLock.LockRead();
        auto pending = m_pendingEmitters.find(handle.GetId());
        if (pending != m_pendingEmitters.end())
            found = pending->second;
        m_pendingEmitterLock.UnlockRead();
    }
    if (found)
        handle.SetCacheStamp(m_generations[found->m_cacheSlot].load(std::memory_order_relaxed), found->m_cacheSlot);
    return found;
}

// Same scheme as FindEmitter, with the same generation table; the caller must hold m_dataLock.
QanData* QanEngineInternal::FindData(const QanHandle& handle)
{
    std::int32_t generation = 0;
    std::int32_t slot = 0;
    handle.GetCacheStamp(generation, slot);
    if (m_generations[slot & 15].load(std::memory_order_relaxed) == generation && handle.GetObject())
        return static_cast<QanData*>(handle.GetObject());
    QanData* found = nullptr;
    auto it = m_data.find(handle.GetId());
    if (it != m_data.end()) {
        found = it->second;
    } else {
        m_pendingDataLock.LockRead();
        auto pending = m_pendingData.find(handle.GetId());
        if (pending != m_pendingData.end())
            found = pending->second;
        m_pendingDataLock.UnlockRead();
    }
    if (found)
        handle.SetCacheStamp(m_generations[found->m_cacheSlot].load(std::memory_order_relaxed), found->m_cacheSlot);
    return found;
}

std::int64_t QanEngineInternal::NewEmitterId() { return m_nextEmitterId++; }
std::int64_t QanEngineInternal::NewDataId() { return m_nextDataId++; }

// Hands out 0 to 15 in turn and wraps from 15 to 0, which spreads objects over the slots. A failed
// exchange reloads slot and tries again, so two callers do not take the same turn.
int QanEngineInternal::NextCacheSlot()
{
    std::int32_t slot = m_nextCacheSlot.load();
    while (!m_nextCacheSlot.compare_exchange_weak(slot, (slot + 1) & 15)) {
    }
    return slot;
}

// Accepts indexes 0 to 30 and returns -1 afterwards. The entry is written before the count is
// raised, so a reader that goes by the count finds it filled.
int QanEngineInternal::RegisterStreamFactory(QanStreamFactory factory)
{
    std::int32_t count = m_streamFactoryCount.load();
    if (count > 30)
        return -1;
    m_streamFactories[count] = factory;
    m_streamFactoryCount.store(count + 1);
    return count;
}

int QanEngineInternal::RegisterDecoderFactory(QanDecoderFactory factory)
{
    // Same limit as for stream factories; null is accepted and uses an index.
    std::int32_t count = m_decoderFactoryCount.load();
    if (count > 30)
        return -1;
    m_decoderFactories[count] = factory;
    m_decoderFactoryCount.store(count + 1);
    return count;
}

// ---- gains, listener, driver ----

void QanEngineInternal::SetMasterGain(float gain, float fade)
{
    gain = std::clamp(gain, 0.0f, 1.0f);
    m_gainMutex.Lock();
    // The extra 0.001 keeps the ramp length above zero for a fade of 0. The ramp moves only when
    // Update advances it.
    m_masterRamp.Restart(gain, fade + 0.001f);
    m_gainMutex.Unlock();
}

// Bit i of the mask selects group i: a mask of 5 changes groups 0 and 2.
void QanEngineInternal::SetGroupGain(std::uint32_t mask, float gain, float fade)
{
    gain = std::clamp(gain, 0.0f, 1.0f);
    m_gainMutex.Lock();
    for (int i = 0; i < 32; ++i) {
        if (mask & (1u << i))
            m_groupRamps[i].Restart(gain, fade + 0.001f);
    }
    m_gainMutex.Unlock();
}

// Returns the value the fade is heading for, not the momentary one: during a fade from 1 to 0 it
// already reads 0.
float QanEngineInternal::GetMasterGain()
{
    m_gainMutex.Lock();
    float target = m_masterRamp.target;
    m_gainMutex.Unlock();
    return target;
}

// Takes a group number, not a mask; numbers above 31 give 0.
float QanEngineInternal::GetGroupGain(std::uint32_t group)
{
    if (group > 31)
        return 0.0f;
    m_gainMutex.Lock();
    float target = m_groupRamps[group].target;
    m_gainMutex.Unlock();
    return target;
}

void QanEngineInternal::SetListenerPosition(float x, float y, float z)
{
    m_gainMutex.Lock();
    m_listenerPosition[0] = x;
    m_listenerPosition[1] = y;
    m_listenerPosition[2] = z;
    // The setters only store values and mark them; Update sends marked values to the driver. The
    // flag index is the driver's parameter number: 3 is position, 4 velocity and 5 orientation.
    m_listenerChanged[3] = 1;
    m_gainMutex.Unlock();
}

void QanEngineInternal::SetListenerVelocity(float x, float y, float z)
{
    m_gainMutex.Lock();
    m_listenerVelocity[0] = x;
    m_listenerVelocity[1] = y;
    m_listenerVelocity[2] = z;
    m_listenerChanged[4] = 1;
    m_gainMutex.Unlock();
}

void QanEngineInternal::SetListenerOrientation(float fx, float fy, float fz, float ux, float uy, float uz)
{
    m_gainMutex.Lock();
    const float values[6] = {fx, fy, fz, ux, uy, uz};
    // The six numbers go to the driver as one array, so their order here matters.
    std::copy(values, values + 6, m_listenerOrientation);
    m_listenerChanged[5] = 1;
    m_gainMutex.Unlock();
}

void QanEngineInternal::SetListenerParameter(int id, float value)
{
    m_gainMutex.Lock();
    if (id == 0 || id == 1) {
        (id == 0 ? m_listenerParameters.dopplerFactor : m_listenerParameters.speedOfSound) = value;
        // Ids 0 and 1 double as flag indexes.
        m_listenerChanged[id] = 1;
    }
    m_gainMutex.Unlock();
}

void QanEngineInternal::SetListenerParameter(int id, std::int32_t value)
{
    m_gainMutex.Lock();
    if (id == 2) {
        m_listenerParameters.distanceModel = value;
        m_listenerChanged[2] = 1;
    }
    m_gainMutex.Unlock();
}

void QanEngineInternal::SetListenerParameters(const QanListenerParameters& values)
{
    m_gainMutex.Lock();
    m_listenerParameters = values;
    // All three are marked, whether or not their values differ.
    m_listenerChanged[0] = m_listenerChanged[1] = m_listenerChanged[2] = 1;
    m_gainMutex.Unlock();
}

void QanEngineInternal::GetListenerPosition(float& x, float& y, float& z)
{
    m_gainMutex.Lock();
    x = m_listenerPosition[0];
    y = m_listenerPosition[1];
    z = m_listenerPosition[2];
    m_gainMutex.Unlock();
}

void QanEngineInternal::GetListenerVelocity(float& x, float& y, float& z)
{
    m_gainMutex.Lock();
    x = m_listenerVelocity[0];
    y = m_listenerVelocity[1];
    z = m_listenerVelocity[2];
    m_gainMutex.Unlock();
}

void QanEngineInternal::GetListenerOrientation(float& fx, float& fy, float& fz, float& ux, float& uy, float& uz)
{
    m_gainMutex.Lock();
    fx = m_listenerOrientation[0];
    fy = m_listenerOrientation[1];
    fz = m_listenerOrientation[2];
    ux = m_listenerOrientation[3];
    uy = m_listenerOrientation[4];
    uz = m_listenerOrientation[5];
    m_gainMutex.Unlock();
}

// For an id other than 0 or 1 the caller's variable keeps its old value.
void QanEngineInternal::GetListenerParameter(int id, float& value)
{
    m_gainMutex.Lock();
    if (id == 0)
        value = m_listenerParameters.dopplerFactor;
    else if (id == 1)
        value = m_listenerParameters.speedOfSound;
    m_gainMutex.Unlock();
}

void QanEngineInternal::GetListenerParameter(int id, std::int32_t& value)
{
    m_gainMutex.Lock();
    if (id == 2)
        value = m_listenerParameters.distanceModel;
    m_gainMutex.Unlock();
}

void QanEngineInternal::GetListenerParameters(QanListenerParameters& values)
{
    m_gainMutex.Lock();
    values = m_listenerParameters;
    m_gainMutex.Unlock();
}

// The gain mutex keeps these commands from overlapping with suspending, resuming and the driver's
// own update.
void QanEngineInternal::DriverCommand1(int a, bool b, int c)
{
    m_gainMutex.Lock();
    if (m_driver)
        m_driver->Command1(a, b, c);
    m_gainMutex.Unlock();
}

void QanEngineInternal::DriverCommand2(int value)
{
    m_gainMutex.Lock();
    if (m_driver)
        m_driver->Command2(value);
    m_gainMutex.Unlock();
}

void QanEngineInternal::DriverCommand3(int value)
{
    m_gainMutex.Lock();
    if (m_driver)
        m_driver->Command3(value);
    m_gainMutex.Unlock();
}

int QanEngineInternal::GetDriverValue()
{
    m_gainMutex.Lock();
    int value = m_driver ? m_driver->GetValue() : -1;
    m_gainMutex.Unlock();
    return value;
}

bool QanEngineInternal::QueryDriver(int value)
{
    m_gainMutex.Lock();
    bool flag = m_driver ? m_driver->GetFlag(value) : false;
    m_gainMutex.Unlock();
    return flag;
}

// Advances the driver alone, with no ramps or emitters; unlike Update it neither limits dt nor
// tests for suspension.
void QanEngineInternal::UpdateDriver(float dt)
{
    m_gainMutex.Lock();
    if (m_driver)
        m_driver->Update(dt);
    m_gainMutex.Unlock();
}

// ---- passes ----

void QanEngineInternal::Update(float dt)
{
    // One emitter pass at a time: the pass list is the running pass's.
    m_emitterPassMutex.Lock();
    m_gainMutex.Lock();
    // While suspended the pass ends before the ramps advance, so fades freeze and continue after
    // the resume. Both mutexes must be released on this path.
    if (m_suspendCount > 0) {
        m_gainMutex.Unlock();
        m_emitterPassMutex.Unlock();
        return;
    }
    // Written as a negation so that NaN becomes 0 too; a test for dt < 0 would let it through.
    if (!(dt > 0.0f))
        dt = 0.0f;
    // A stall of 2 seconds counts as 0.1, so fades take longer instead of jumping.
    dt = std::min(dt, 0.1f);
    if (m_driver) {
        // The order must match the flag indexes that the setters use.
        const void* values[6] = {&m_listenerParameters.dopplerFactor, &m_listenerParameters.speedOfSound,
                                 &m_listenerParameters.distanceModel, m_listenerPosition, m_listenerVelocity,
                                 m_listenerOrientation};
        // Without a driver the flags stay set, so the values are sent once one exists.
        for (int i = 0; i < 6; ++i) {
            if (m_listenerChanged[i]) {
                m_driver->SetListenerParameter(i, values[i]);
                m_listenerChanged[i] = 0;
            }
        }
        m_driver->Update(dt);
    }
    m_masterRamp.Advance(dt);
    const float master = m_masterRamp.Value();
    for (int i = 0; i < 32; ++i) {
        m_groupRamps[i].Advance(dt);
        // The factor each emitter gets: a group at 0.5 under a master of 0.8 gives 0.4.
        m_groupOutputGains[i] = m_groupRamps[i].Value() * master;
    }
    m_gainMutex.Unlock();

    // Pending emitters move to the live map under both write locks, so a lookup finds them in one
    // map or the other. They take part in this same pass.
    m_emitterLock.LockWrite();
    m_pendingEmitterLock.LockWrite();
    if (!m_pendingEmitters.empty()) {
        m_emitters.insert(m_pendingEmitters.begin(), m_pendingEmitters.end());
        m_pendingEmitters.clear();
    }
    m_pendingEmitterLock.UnlockWrite();
    m_emitterLock.UnlockWrite();

    m_emitterLock.LockRead();
    for (auto& entry : m_emitters) {
        QanEmitter* e = entry.second;
        e->m_mutex.Lock();
        // The mask keeps the index inside the 32 entries; group 33 would read entry 1.
        e->m_groupGain = m_groupOutputGains[e->m_group & 31];
        e->Update(dt);
        e->m_mutex.Unlock();
    }
    // Only ids are collected here: erasing needs the write lock and would disturb the iteration.
    for (auto& entry : m_emitters) {
        QanEmitter* e = entry.second;
        e->m_mutex.Lock();
        if (e->IsDueForRelease())
            m_releaseQueue.push_back(e->m_id);
        e->m_mutex.Unlock();
    }
    if (m_banks)
        m_banks->Purge();
    m_emitterLock.UnlockRead();

    if (!m_releaseQueue.empty()) {
        m_emitterLock.LockWrite();
        while (!m_releaseQueue.empty()) {
            const std::int64_t queued = m_releaseQueue.back();
            m_releaseQueue.pop_back();
            // The lock was dropped between collecting and erasing, so the emitter is looked up
            // again; a missing one leaves found null, which ReleaseEmitter ignores.
            auto it = m_emitters.find(queued);
            QanEmitter* found = nullptr;
            if (it != m_emitters.end()) {
                found = it->second;
                m_emitters.erase(it);
            }
            ReleaseEmitter(found);
        }
        m_emitterLock.UnlockWrite();
    }
    m_emitterPassMutex.Unlock();
}

// Frees an emitter and all it holds. It must already be out of the map, with the write lock held,
// so that no lookup can find it again.
void QanEngineInternal::ReleaseEmitter(QanEmitter* e)
{
    if (!e)
        return;
    // Cached pointers in this slot stop matching before anything is freed.
    m_generations[e->m_cacheSlot].fetch_add(1);
    // The bank may still name it although its flag was cleared meanwhile.
    if (m_banks)
        m_banks->Remove(e->m_bankIndex, e);
    // The source goes before the buffers, so the driver is done with them when they are freed.
    if (e->m_source && m_driver)
        m_driver->DestroySource(e->m_source);
    e->m_source = nullptr;
    // With an in-memory cursor the buffers are only dropped from the list and not freed here.
    if (!e->m_cursor || !e->m_cursor->IsInMemory())
        e->FreeBuffers();
    e->m_buffers.clear();
    QanFree(e->m_label);
    QanFree(e->m_pendingLabel);
    e->m_label = e->m_pendingLabel = nullptr;

    // UpdateSources decides on releasing data under the write lock, so this read lock keeps that
    // decision from falling in the middle of the cleanup.
    m_dataLock.LockRead();
    if (QanData* d = e->m_data) {
        if (e->m_cursor) {
            // Fetched first because it is reached through the cursor, and destroyed after it
            // because the cursor reads from it. Each goes back to its maker if that still exists.
            QanStreamReader* reader = e->m_cursor->GetReader();
            if (d->m_decoder)
                d->m_decoder->DestroyCursor(e->m_cursor);
            else
                delete e->m_cursor;
            if (reader) {
                if (d->m_stream)
                    d->m_stream->DestroyReader(reader);
                else
                    delete reader;
            }
            e->m_cursor = nullptr;
        }
        d->RemoveEmitterId(e->m_id);
        // Queued after the id is removed, so the check no longer counts this emitter.
        QueueCheck(d);
    }
    m_dataLock.UnlockRead();
    delete e;
}

void QanEngineInternal::QueueCheck(QanData* data)
{
    m_checkQueueMutex.Lock();
    // The flag keeps data in the queue once: three emitters of one sound released together give
    // one entry. It is guarded by the queue mutex.
    if (!data->m_queued) {
        data->m_queued = 1;
        m_checkQueue.push_back(data);
    }
    m_checkQueueMutex.Unlock();
}

void QanEngineInternal::UpdateSources()
{
    if (m_suspended.load() > 0)
        return;
    // One data pass at a time: data loads and is destroyed only here.
    m_dataPassMutex.Lock();
    m_dataLock.LockWrite();
    m_pendingDataLock.LockWrite();
    if (!m_pendingData.empty()) {
        m_data.insert(m_pendingData.begin(), m_pendingData.end());
        m_pendingData.clear();
    }
    m_pendingDataLock.UnlockWrite();
    m_dataLock.UnlockWrite();

    m_checkQueueMutex.Lock();
    // The number is fixed at the start, so data queued again during the pass waits for the next
    // one and cannot keep this loop running.
    std::size_t count = m_checkQueue.size();
    m_checkQueueMutex.Unlock();
    for (std::size_t i = 0; i < count; ++i) {
        // Data lock first, then queue mutex, the same order as ReleaseEmitter followed by
        // QueueCheck; reversing it could deadlock.
        m_dataLock.LockWrite();
        m_checkQueueMutex.Lock();
        // The queue may have become shorter since it was counted.
        if (m_checkQueue.empty()) {
            m_checkQueueMutex.Unlock();
            m_dataLock.UnlockWrite();
            break;
        }
        QanData* d = m_checkQueue.front();
        m_checkQueue.pop_front();
        m_checkQueueMutex.Unlock();

        d->m_mutex.Lock();
        bool goes = d->ShouldRelease();
        d->m_mutex.Unlock();
        if (!goes) {
            m_checkQueueMutex.Lock();
            // Cleared before LoadStep, so a check requested while loading is queued and not lost.
            d->m_queued = 0;
            m_checkQueueMutex.Unlock();
            m_dataLock.UnlockWrite();
            // Loading needs only the read lock, which lets lookups go on during a slow step.
            m_dataLock.LockRead();
            d->LoadStep();
            m_dataLock.UnlockRead();
            continue;
        }
        // erase returns the number removed; 0 means the data arrived after the merge above and is
        // still in the pending map.
        if (!m_data.erase(d->m_id)) {
            m_pendingDataLock.LockWrite();
            m_pendingData.erase(d->m_id);
            m_pendingDataLock.UnlockWrite();
        }
        // Cached handles must miss before the lock lets them look again.
        m_generations[d->m_cacheSlot].fetch_add(1);
        m_dataLock.UnlockWrite();
        // Runs without the data lock, as lookups can no longer reach the object. Its m_queued flag
        // is still set, so QueueCheck would not add it again.
        DestroyDataObject(d);
    }
    m_dataPassMutex.Unlock();
}
