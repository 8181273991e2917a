#pragma once
// Events and event queues through which the framework's services report to
// their users, and the framework's locking helpers.
#include <pthread.h>

#include <cstdint>
#include <list>
#include <memory>

// ---- locks ---------------------------------------------------------------------

// Every mutex of the framework is a recursive POSIX mutex made by MutexInit, so
// a service may call its own locked operations while holding its lock.
using tMutex = pthread_mutex_t;
void MutexInit(tMutex* mutex);
void MutexLock(tMutex* mutex);
void MutexUnlock(tMutex* mutex);
void MutexDestroy(tMutex* mutex);

// Holds a framework mutex for a scope.
class CMutexHolder {
public:
    explicit CMutexHolder(tMutex* mutex) : m_mutex(mutex) { MutexLock(m_mutex); }
    ~CMutexHolder() { MutexUnlock(m_mutex); }
    CMutexHolder(const CMutexHolder&) = delete;
    CMutexHolder& operator=(const CMutexHolder&) = delete;

private:
    tMutex* m_mutex;
};

// A read-write lock that locks nothing: its users need no exclusion.
class CReadWriteLock {
public:
    virtual ~CReadWriteLock() = default;
    void LockRead() {}
    void UnlockRead() {}
    void LockWrite() {}
    void UnlockWrite() {}
};

// ---- events --------------------------------------------------------------------

// Events older than this many frames of the online time base expire in a
// queue that ages its events.
constexpr std::uint32_t kEventExpiryFrames = 20;

class CEvent {
public:
    // Keeps a copy of `length` bytes of `data` (none for null data or a
    // length of 0 or less) and the current frame count.
    CEvent(int type, const void* data, int length);
    CEvent(const CEvent& other);
    CEvent& operator=(const CEvent& other);
    virtual ~CEvent() = default;

    int GetType() const { return m_nType; }
    int GetLength() const { return m_nLength; }
    std::uint32_t GetTick() const { return m_nTick; }
    // Copies the bytes; -1 for a missing destination, a capacity of 0 or less
    // or one below the length; otherwise the length.
    int GetData(void* destination, int capacity) const;
    // True when `enabled` and the event is kEventExpiryFrames or more frames old.
    bool IsExpired(bool enabled) const;

private:
    void CopyBytes(const void* data, int length);

    int m_nType = 0;
    std::unique_ptr<std::uint8_t[]> m_pData;
    int m_nLength = 0;
    std::uint32_t m_nTick = 0;
};

class CEventQueueBase {
public:
    explicit CEventQueueBase(int expire);
    virtual ~CEventQueueBase();
    CEventQueueBase(const CEventQueueBase&) = delete;
    CEventQueueBase& operator=(const CEventQueueBase&) = delete;

    virtual void Push(int type, const void* data = nullptr, int length = 0);
    // Walks from the oldest event, dropping expired ones on the way (when the
    // queue ages its events); true when an event of the type is found, which
    // is removed when `remove` is set.
    virtual bool Find(int type, bool remove = false);
    virtual bool Pop(int type) { return Find(type, true); }
    virtual void Clear();
    virtual void RemoveAll(int type);
    // The first event of the type, without ageing: its bytes are copied;
    // -1 when there is none or the destination does not take them.
    virtual int GetData(int type, void* destination, int capacity);
    virtual bool HasEvents();
    // Removes the oldest live event (expired ones dropped on the way): its
    // type and, when the destination takes them, its bytes (the data length,
    // or -1, in `length`). False when the queue holds none.
    bool TakeOldest(int& type, void* destination, int capacity, int& length);

    int GetExpire() const { return m_nExpire; }

protected:
    tMutex m_mutex;
    std::list<CEvent> m_events;
    int m_nExpire;
};

// A queue of one owner's events; E names the owner's event codes, N switches
// the ageing of events on (non-zero) or off.
template <typename E, unsigned N>
class CEventQueue : public CEventQueueBase {
public:
    CEventQueue() : CEventQueueBase(static_cast<int>(N)) {}
    void Push(E type, const void* data = nullptr, int length = 0) {
        CEventQueueBase::Push(static_cast<int>(type), data, length);
    }
    using CEventQueueBase::Push;
};
