/*
 * Holds typed events, each with a private copy of its data, in a list that producers fill and
 * consumers search or drain under the queue's own mutex. Events are stamped with the frame count
 * when made, and a queue built with a nonzero expire value discards those that have reached
 * kEventExpiryFrames. That cleaning takes place only in Find and TakeOldest; the other methods see
 * expired events too.
 */
#include "online/Event.h"

#include <cstring>

#include "online/OnlineClock.h"

// Recursive, so a thread that holds the lock can call further methods that take it.
void MutexInit(tMutex* mutex) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

void MutexLock(tMutex* mutex) { pthread_mutex_lock(mutex); }
void MutexUnlock(tMutex* mutex) { pthread_mutex_unlock(mutex); }
void MutexDestroy(tMutex* mutex) { pthread_mutex_destroy(mutex); }

// ---- CEvent ----------------------------------------------------------------------

CEvent::CEvent(int type, const void* data, int length) : m_nType(type), m_nTick(GetOnlineClock().GetFrameCount()) {
    CopyBytes(data, length);
}

// A copy takes the current frame, not the original's, so its expiry counts from the copying.
CEvent::CEvent(const CEvent& other) : m_nType(other.m_nType), m_nTick(GetOnlineClock().GetFrameCount()) {
    CopyBytes(other.m_pData.get(), other.m_nLength);
}

CEvent& CEvent::operator=(const CEvent& other) {
    if (this == &other) return *this;
    m_nType = other.m_nType;
    m_nTick = GetOnlineClock().GetFrameCount();
    std::unique_ptr<std::uint8_t[]> copy;
    if (other.m_pData && other.m_nLength > 0) {
        copy.reset(new std::uint8_t[other.m_nLength]);
        std::memcpy(copy.get(), other.m_pData.get(), other.m_nLength);
    }
    m_pData = std::move(copy);
    m_nLength = m_pData ? other.m_nLength : 0;
    return *this;
}

// Keeps the rule that the length is 0 exactly when there is no buffer: null data or a length of
// zero or less gives an empty event.
void CEvent::CopyBytes(const void* data, int length) {
    m_pData.reset();
    m_nLength = 0;
    if (!data || length <= 0) return;
    m_pData.reset(new std::uint8_t[length]);
    std::memcpy(m_pData.get(), data, length);
    m_nLength = length;
}

// -1 means the buffer is missing or too small; nothing is copied in part. Even an empty event
// needs a nonzero capacity to return 0.
int CEvent::GetData(void* destination, int capacity) const {
    if (!destination || capacity <= 0 || capacity < m_nLength) return -1;
    if (m_nLength > 0) std::memcpy(destination, m_pData.get(), m_nLength);
    return m_nLength;
}

bool CEvent::IsExpired(bool enabled) const {
    return enabled && GetOnlineClock().GetFrameCount() - m_nTick >= kEventExpiryFrames;
}

// ---- CEventQueueBase ----------------------------------------------------------------

CEventQueueBase::CEventQueueBase(int expire) : m_nExpire(expire) { MutexInit(&m_mutex); }

CEventQueueBase::~CEventQueueBase() {
    m_events.clear();
    MutexDestroy(&m_mutex);
}

void CEventQueueBase::Push(int type, const void* data, int length) {
    CMutexHolder hold(&m_mutex);
    m_events.emplace_back(type, data, length);
}

// Expired events are erased only up to the first match; those behind it wait for a later call.
bool CEventQueueBase::Find(int type, bool remove) {
    CMutexHolder hold(&m_mutex);
    for (auto it = m_events.begin(); it != m_events.end();) {
        if (it->IsExpired(m_nExpire != 0)) {
            it = m_events.erase(it);
            continue;
        }
        if (it->GetType() == type) {
            if (remove) m_events.erase(it);
            return true;
        }
        ++it;
    }
    return false;
}

void CEventQueueBase::Clear() {
    CMutexHolder hold(&m_mutex);
    m_events.clear();
}

void CEventQueueBase::RemoveAll(int type) {
    CMutexHolder hold(&m_mutex);
    m_events.remove_if([type](const CEvent& event) { return event.GetType() == type; });
}

// Reads the oldest match and leaves it in the queue.
int CEventQueueBase::GetData(int type, void* destination, int capacity) {
    CMutexHolder hold(&m_mutex);
    for (const CEvent& event : m_events)
        if (event.GetType() == type) return event.GetData(destination, capacity);
    return -1;
}

bool CEventQueueBase::HasEvents() {
    // Producers push from the network thread: the list is read under the lock.
    CMutexHolder hold(&m_mutex);
    return !m_events.empty();
}

bool CEventQueueBase::TakeOldest(int& type, void* destination, int capacity, int& length) {
    CMutexHolder hold(&m_mutex);
    while (!m_events.empty() && m_events.front().IsExpired(m_nExpire != 0)) m_events.pop_front();
    if (m_events.empty()) return false;
    type = m_events.front().GetType();
    // A buffer that is too small gives a length of -1, and the event is removed all the same.
    length = m_events.front().GetData(destination, capacity);
    m_events.pop_front();
    return true;
}
