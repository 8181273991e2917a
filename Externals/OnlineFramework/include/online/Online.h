#pragma once
// The framework's root object: the online clock that stamps every packet and
// drives every time-out, the session events, and the time synchronisation
// that makes a client's online time follow the room server's.
#include <sys/time.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <string>

#include "online/Event.h"

class COnline {
public:
    enum EVENTS : int {
        ONLINE_READY = 0x500000,
        ONLINE_SESSION_LOST = 0x500002,
        ONLINE_SESSION_ERROR = 0x500003,
        ONLINE_LAST_CONNECTION_CLOSED = 0x500005,
    };
    static constexpr int kTimeSyncMessage = 1;
    static constexpr std::size_t kTimeSyncSamples = 20;
    static constexpr std::uint32_t kTimeSyncRetryMs = 1000;

    // Message type 1, 12 bytes in native order.
    struct tTimeSyncMsg {
        std::uint32_t clientSendTime;
        std::uint32_t serverTime;
        std::uint32_t clientReceiveTime;
    };
    static_assert(sizeof(tTimeSyncMsg) == 12);

    // The clock: time of day in ms in 32-bit signed arithmetic, sign-extended.
    virtual std::int64_t GetTimeMs() = 0;
    virtual void DetectDisconnect() {}
    virtual ~COnline();
    virtual std::string GetLocalHostName() = 0;
    virtual bool IsAvailable() = 0;
    virtual int GetState() { return 0; }

    // The instance, made on first use.
    static COnline* GetInstance();
    static void Destroy();

    void Start();
    void Stop();
    // Per frame: re-asks the server when a time-sync answer is overdue.
    void Update();
    // Per frame: polls the network in matching mode 2, refreshes the online
    // time, counts the frame, expires received messages and processes the
    // received packets.
    void Tick();

    bool IsStarted() const { return m_bStarted; }
    void SetMatchingInUse(bool inUse) { m_bMatchingInUse = inUse; }
    bool IsMatchingInUse() const { return m_bMatchingInUse; }
    bool IsTimeMaster();
    bool IsSynchronised();
    void StartTimeSync();
    void PostSessionEvent(int code, int secondCode);
    void PostReady();
    std::uint32_t GetRoundTripToServer();
    int GetMemberId();

    // The online time as the last tick stored it.
    std::uint32_t GetOnlineTime() const { return m_nOnlineTime; }
    std::size_t CountSamples();
    CEventQueue<EVENTS, 0u>& GetEvents() { return m_events; }

protected:
    COnline();

    timeval m_timerMark{};

private:
    // The member handler of message type 1.
    static void HandleTimeSync(int memberId, const std::uint8_t* payload, int length);
    void OnTimeSync(int memberId, const std::uint8_t* payload, int length);
    void SendTimeSyncRequest();

    bool m_bStarted = false;
    std::atomic<bool> m_bMatchingInUse{false};
    CEventQueue<EVENTS, 0u> m_events;
    std::atomic<std::uint32_t> m_nOnlineTime{0};
    std::atomic<std::uint32_t> m_nLastRequest{0};
    std::atomic<bool> m_bSynchronised{true};
    tMutex m_sampleLock;
    std::list<tTimeSyncMsg> m_samples;
};

class COnlineImpl : public COnline {
public:
    std::int64_t GetTimeMs() override;
    std::string GetLocalHostName() override;
    bool IsAvailable() override { return true; }
    // False while fewer than `ms` passed since the mark; else moves the mark
    // to now and true.
    bool Elapsed(std::uint32_t ms);
    // Milliseconds from the mark to now, each read as whole seconds x 1000
    // plus microseconds / 1000.
    static std::int64_t MsBetween(const timeval& mark, const timeval& now);
};
