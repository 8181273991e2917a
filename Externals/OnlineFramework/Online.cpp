/*
 * Owns the online session object: its start and stop, its periodic work and the clock shared with
 * the server. Tick refreshes the stored online time and processes received data, while Update
 * drives matching and repeats an unanswered time request. A client collects several request and
 * reply samples, then shifts the global time base so that its online time follows the server's.
 * The server, or a process not using matching, is its own time master and needs no samples.
 */
#include "online/Online.h"

#include <cstring>
#include <mutex>

#include "online/ConnectionManager.h"
#include "online/Matching.h"
#include "online/Messaging.h"
#include "online/NetworkEmulation.h"
#include "online/OnlineClock.h"
#include "online/PacketManager.h"
#include "online/TransportManager.h"

namespace {
std::mutex s_instanceMutex;
COnline* s_instance = nullptr;

// The mode in which the tick polls the transports.
constexpr int kPolledMatchingMode = 2;
} // namespace

COnline::COnline() { MutexInit(&m_sampleLock); }

COnline::~COnline() {
    {
        CMutexHolder hold(&m_sampleLock);
        m_samples.clear();
    }
    MutexDestroy(&m_sampleLock);
    // The time base belongs to the instance.
    SetOnlineTimeBase(0);
}

COnline* COnline::GetInstance() {
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    if (!s_instance) s_instance = new COnlineImpl();
    return s_instance;
}

void COnline::Destroy() {
    COnline* online = nullptr;
    {
        // The pointer is detached under the mutex but the teardown runs outside it, since
        // GetInstance and HandleTimeSync lock the same non-recursive mutex and would deadlock if
        // reached from there.
        std::lock_guard<std::mutex> lock(s_instanceMutex);
        online = s_instance;
        s_instance = nullptr;
    }
    if (!online) return;
    // The matching goes with the online object: made first when there is
    // none yet, so that its exit and the sign-in's release always run.
    GetMatchingInstance();
    DestroyMatchingInstance();
    online->Stop();
    delete online;
}

void COnline::Start() {
    if (m_bStarted) return;
    // Online time starts near zero from here; the check above keeps a second Start from setting it
    // back.
    SetOnlineTimeBase(GetTimeMs());
    CConnectionManager::RegisterMemberHandler(kTimeSyncMessage, 0, &HandleTimeSync);
    m_bStarted = true;
    gettimeofday(&m_timerMark, nullptr);
}

void COnline::Stop() {
    m_bStarted = false;
    CConnectionManager::UnregisterMessage(kTimeSyncMessage);
    m_events.Clear();
}

void COnline::Update() {
    if (!m_bStarted) return;
    if (CMatching* matching = PeekMatchingInstance()) matching->Update();
    CNetLog::GetInstance().Update();
    DetectDisconnect();
    // The signed 32-bit difference survives a wrap of the counter: a request at 4294967291 and a
    // present time of 5 are 10 ms apart. It also turns negative, and so sends nothing, if the last
    // request lies ahead of the present time.
    if (!IsTimeMaster() && !m_bSynchronised.load() &&
        static_cast<std::int32_t>(m_nOnlineTime.load() - m_nLastRequest.load()) > static_cast<std::int32_t>(kTimeSyncRetryMs))
        SendTimeSyncRequest();
}

void COnline::Tick() {
    if (GetMatchingMode() == kPolledMatchingMode && CTransportManager::IsActive())
        CTransportManager::GetInstance()->NetworkStep();
    // Time sync reads this stored value rather than the clock, so its resolution is one tick.
    m_nOnlineTime.store(static_cast<std::uint32_t>(GetTimeMs() - GetOnlineTimeBase()));
    CountOnlineFrame();
    if (CMessaging::IsReady()) CMessaging::GetInstance()->ExpireReceived();
    if (CPacketManager::IsReady()) CPacketManager::GetInstance()->ProcessReceivedPackets();
}

bool COnline::IsTimeMaster() {
    if (!m_bMatchingInUse.load()) return true;
    CMatching* matching = PeekMatchingInstance();
    return matching && matching->IsServer();
}

bool COnline::IsSynchronised() { return IsTimeMaster() || m_bSynchronised.load(); }

void COnline::StartTimeSync() {
    if (IsTimeMaster()) {
        m_bSynchronised.store(true);
        return;
    }
    {
        CMutexHolder hold(&m_sampleLock);
        m_samples.clear();
        m_bSynchronised.store(false);
    }
    // Sent without the sample lock: the network thread takes the connection
    // lock before it.
    SendTimeSyncRequest();
}

void COnline::SendTimeSyncRequest() {
    const tTimeSyncMsg request{m_nOnlineTime.load(), 0, 0};
    // Noted even when there is no connection manager to send with, so the next try still waits for
    // the retry interval.
    m_nLastRequest.store(request.clientSendTime);
    CConnectionManager* connections = CConnectionManager::GetInstance();
    if (connections) connections->SendToServer(kTimeSyncMessage, &request, sizeof request);
}

void COnline::PostSessionEvent(int code, int secondCode) {
    // Codes (7, 0) report a lost session with 7, (7, 3) an error with 3, and (0, 0) an error with
    // 0.
    if (code != 0 && secondCode == 0)
        m_events.Push(ONLINE_SESSION_LOST, &code, sizeof code);
    else
        m_events.Push(ONLINE_SESSION_ERROR, &secondCode, sizeof secondCode);
}

void COnline::PostReady() { m_events.Push(ONLINE_READY); }

std::uint32_t COnline::GetRoundTripToServer() {
    if (!m_bMatchingInUse.load()) return 0;
    CMatching* matching = PeekMatchingInstance();
    CConnectionManager* connections = CConnectionManager::GetInstance();
    if (!matching || !connections || matching->IsServer()) return 0;
    // Held from the lookup until the average is read, because the connection is used through a
    // bare pointer.
    CMutexHolder hold(GetConnectionLock());
    CConnection* server = connections->GetConnection(matching->GetServerMemberId());
    return server ? static_cast<std::uint32_t>(server->GetRoundTripStats().GetAverage(30.0f)) : 0;
}

int COnline::GetMemberId() {
    // Without matching the local member is 1.
    if (!m_bMatchingInUse.load()) return 1;
    CMatching* matching = PeekMatchingInstance();
    return matching ? matching->GetMemberId() : 1;
}

std::size_t COnline::CountSamples() {
    CMutexHolder hold(&m_sampleLock);
    return m_samples.size();
}

void COnline::HandleTimeSync(int memberId, const std::uint8_t* payload, int length) {
    COnline* online = nullptr;
    {
        // Reads the pointer directly because GetInstance would create an object for a late
        // message. The lock is released before the handler goes on to send.
        std::lock_guard<std::mutex> lock(s_instanceMutex);
        online = s_instance;
    }
    if (online) online->OnTimeSync(memberId, payload, length);
}

void COnline::OnTimeSync(int memberId, const std::uint8_t* payload, int length) {
    CConnectionManager* connections = CConnectionManager::GetInstance();
    if (!connections || length != static_cast<int>(sizeof(tTimeSyncMsg)) || !connections->IsConnected(memberId))
        return;
    tTimeSyncMsg message;
    std::memcpy(&message, payload, sizeof message);
    if (IsTimeMaster()) {
        // The reply is the request with the server time filled in, so the client gets its own send
        // time back and need not remember it.
        message.serverTime = m_nOnlineTime.load();
        connections->SendToMember(kTimeSyncMessage, memberId, &message, sizeof message);
        return;
    }
    if (m_bSynchronised.load()) return;
    CMutexHolder hold(&m_sampleLock);
    message.clientReceiveTime = m_nOnlineTime.load();
    m_samples.push_back(message);
    if (m_samples.size() < kTimeSyncSamples) {
        SendTimeSyncRequest();
        return;
    }
    std::int64_t sum = 0;
    for (const tTimeSyncMsg& sample : m_samples)
        sum += static_cast<std::int64_t>(sample.clientReceiveTime) - static_cast<std::int64_t>(sample.clientSendTime);
    const std::uint64_t average = static_cast<std::uint64_t>(sum) / m_samples.size();
    const tTimeSyncMsg& newest = m_samples.back();
    // Half the average round trip stands for the reply's travel time. With server time 5000,
    // receive time 1040 and an average of 40, the correction is 5000 - 1040 + 20 = 3980; lowering
    // the base by that turns 1040 into 5020. A server that is behind gives a wrapped value, which
    // still works because online time is cut to 32 bits.
    const std::uint32_t correction =
        newest.serverTime - newest.clientReceiveTime + static_cast<std::uint32_t>(average / 2u);
    SetOnlineTimeBase(GetOnlineTimeBase() - static_cast<std::int64_t>(correction));
    m_bSynchronised.store(true);
    m_samples.clear();
}

// ---- COnlineImpl -----------------------------------------------------------------------------

std::int64_t COnlineImpl::GetTimeMs() { return GetOnlineClock().GetTimeMs(); }

std::string COnlineImpl::GetLocalHostName() {
    CTransportManager* transports = CTransportManager::GetInstance();
    return transports ? transports->GetLocalHostName() : std::string();
}

std::int64_t COnlineImpl::MsBetween(const timeval& mark, const timeval& now) {
    const auto ms = [](const timeval& t) {
        // Each time is cut to whole milliseconds before subtracting, so 1 s 900 us and 1 s 1000 us
        // count as 1 ms apart.
        return static_cast<std::int64_t>(t.tv_sec) * 1000 + static_cast<std::int64_t>(t.tv_usec) / 1000;
    };
    return ms(now) - ms(mark);
}

bool COnlineImpl::Elapsed(std::uint32_t ms) {
    timeval now{};
    gettimeofday(&now, nullptr);
    if (MsBetween(m_timerMark, now) < static_cast<std::int64_t>(ms)) return false;
    // The mark moves only on success, so repeated polling adds up. There is one mark per object:
    // callers with different periods restart each other's wait.
    m_timerMark = now;
    return true;
}
