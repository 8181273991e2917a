// Clock synchronisation, the synchronised race start and the base handler of
// the game-wide messages.
#include <cstring>

#include "Network/Comms.h"
#include "Network/MpManager.h"
#include "Network/MpMessageBuffer.h"
#include "application/GameUtils.h"

namespace {
// Milliseconds from `then` to `now` on a clock that wraps.
std::int32_t MsSince(std::int32_t now, std::int32_t then) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(then));
}
} // namespace

// The base may come from the server, any value: the difference wraps as the
// clocks do.
std::int32_t MpManager::GetSharedTime() const {
    const std::uint32_t now = static_cast<std::uint32_t>(GetTimeMs());
    return static_cast<std::int32_t>(now - static_cast<std::uint32_t>(m_syncBaseTime));
}

void MpManager::MP_ClientReadyToStart(int device) {
    if (!ValidDevice(device)) return;
    m_clientReady[device] = true;
    Log(1, "MpManager: Client %d ready to start. Rtt %d\n", device, m_pComms ? m_pComms->m_smoothedRtt[device] : 0);
}

bool MpManager::MP_AreAllClientsReady() const {
    if (!m_pComms) return true;
    for (int device = 0; device < mp::kMaxDevices; ++device)
        if (m_pComms->IsDeviceConnected(device) && !m_clientReady[device]) return false;
    return true;
}

void MpManager::OnClockReply(int device, int sampleIdx, std::uint32_t clientTime) {
    if (!ValidDevice(device) || sampleIdx < 0 || sampleIdx >= kClockSamples) return;
    // Only the answer to a request still waiting for one counts: a reply to
    // a sample never asked, or asked and answered already, says nothing
    // about this clock. A late answer to a waiting request still counts.
    if (m_clockSampleIdx[device] < 0 || !m_clockAwaited[device][sampleIdx]) {
        Log(1, "MpManager: clock reply of device %d for sample %d answers no request\n", device, sampleIdx);
        return;
    }
    m_clockAwaited[device][sampleIdx] = false;
    // The sample holds minus its request's shared time. The clocks are any
    // 32-bit values: the round trip, the midpoint and the offset wrap as
    // the clocks do.
    const std::uint32_t elapsed = static_cast<std::uint32_t>(GetSharedTime());
    const std::uint32_t sentAt = 0u - static_cast<std::uint32_t>(m_clockRtt[device][sampleIdx]);
    const std::uint32_t roundTrip = elapsed - sentAt;
    const std::uint32_t midpoint = sentAt + static_cast<std::uint32_t>(static_cast<std::int32_t>(roundTrip) / 2);
    m_clockOffset[device][sampleIdx] = static_cast<std::int32_t>(midpoint - clientTime);
    m_clockRtt[device][sampleIdx] = static_cast<std::int32_t>(roundTrip);
}

void MpManager::ForgetClockRequests(int device) {
    if (!ValidDevice(device)) return;
    for (bool& awaited : m_clockAwaited[device]) awaited = false;
}

bool MpManager::MP_SyncStart() {
    MP_HandleIncomingMessages();
    const std::int32_t now = GetTimeMs();
    switch (m_syncState) {
    case 0:
        m_startTime = 0;
        m_lastStartSendTime = 0;
        m_syncStartTime = now;
        if (IsServer()) {
            // A base time left from an earlier start holds the server here
            // until MP_ResetSync.
            if (m_syncBaseTime != 0) return false;
            m_syncBaseTime = now;
            m_lastSyncProgressTime = now;
            m_syncState = 1;
        } else {
            MP_ClientSendFinishedLoading();
            m_syncState = 3;
        }
        return false;
    case 1: {
        for (int device = 0; device < mp::kMaxDevices; ++device) {
            std::int32_t& k = m_clockSampleIdx[device];
            if (k < 0) continue;
            if (k < kClockSamples) {
                // A round's first request goes at once, whatever the clock reads.
                if (k == 0 || MsSince(now, m_clockLastRequestTime[device]) > kClockRequestGapMs) {
                    // Minus the request's shared time, negated as the clock wraps.
                    m_clockRtt[device][k] = MsSince(m_syncBaseTime, now);
                    m_clockAwaited[device][k] = true;
                    MP_SendReqClock(k, device);
                    ++k;
                    m_clockLastRequestTime[device] = now;
                }
            } else if (k < kClockSamples + kLateReplyCalls) {
                ++k;
            } else {
                int best = -1;
                for (int j = 0; j < kClockSamples; ++j)
                    if (m_clockRtt[device][j] > 0 && (best < 0 || m_clockRtt[device][j] < m_clockRtt[device][best]))
                        best = j;
                if (best < 0) {
                    RemovePlayer(device, 0);
                    continue;
                }
                if (m_pComms) {
                    m_pComms->InitRtt(device, m_clockRtt[device][best]);
                    m_pComms->SendTimeSynctoClient(device, m_clockOffset[device][best]);
                }
                k = -1;
                ForgetClockRequests(device);
                MP_ClientReadyToStart(device);
                m_lastSyncProgressTime = now;
            }
        }
        if (MP_AreAllClientsReady()) {
            OnClientsSynchronized();
            m_syncState = 2;
        } else if (MsSince(now, m_lastSyncProgressTime) > kReadyTimeoutMs) {
            for (int device = 0; device < mp::kMaxDevices; ++device)
                if (m_pComms && m_pComms->IsDeviceConnected(device) && !m_clientReady[device]) RemovePlayer(device, 0);
        }
        return false;
    }
    case 2:
        MP_ServerSendStartGame(mp::kAllDevices);
        if (MsSince(GetTimeMs(), m_startTime) > kStartDelayMs) {
            m_syncState = 0;
            OnStartGo();
            Log(1, "MpManager: SyncStart all clients GO GO!\n");
            return true;
        }
        return false;
    case 3:
        // The start time is any clock value once the server's start message
        // set it (0: not yet).
        if ((m_startTime != 0 && MsSince(now, m_startTime) > kStartDelayMs) || !m_pComms ||
            !m_pComms->HasConnectedDevices()) {
            m_syncState = 0;
            Log(1, "MpManager: Client GO GO!\n");
            OnStartGo();
            return true;
        }
        return false;
    default:
        return false;
    }
}

void MpManager::MP_HandleIncomingMessages() {
    int length = 0;
    int device = 0;
    while (const std::uint8_t* bytes = m_pComms ? m_pComms->QueueGet(&length, &device) : nullptr) {
        MpMessageReader reader(bytes, length);
        const int type = reader.ReadU8();
        MP_HandleBaseMessage(type, reader, device);
    }
}

void MpManager::MP_HandleBaseMessage(int type, MpMessageReader& reader, int device) {
    if (!m_pComms) return;
    const bool server = IsServer();
    // What a client may take only from its server, and what a server takes
    // only from its clients.
    const bool fromServer = !server && device == 0;
    switch (type) {
    case mp::MP_MESSAGE_PLAYERSDETAILS: {
        if (!fromServer) break;
        const int p = reader.ReadU8();
        Log(1, "MpManager: HandleincomingMessages I am player %d\n", p);
        if (p != m_nPlayerIdx) {
            Log(3, "MpManager: HandleincomingMessages PLAYER IDX WRONG!! m_nPlayerIdx %d, _playerId %d\n",
                m_nPlayerIdx, p);
            RemovePlayer(0, 0);
        }
        for (MpPlayerDetails& player : m_players) {
            MpPlayerDetails read{};
            read.status = reader.ReadU8();
            read.device = static_cast<std::int8_t>(reader.ReadU8());
            read.playerId = static_cast<std::int8_t>(reader.ReadU8());
            reader.ReadBytes(read.params, sizeof read.params);
            reader.ReadBytes(read.name, mp::kNameSize);
            if (reader.HasOverflow()) break;
            read.ping = player.ping;
            read.connectionStatus = player.connectionStatus;
            // An in-use record must name a real device and player.
            if (read.status != 0 && (!ValidDevice(read.device) || !ValidPlayer(read.playerId))) continue;
            player = read;
        }
        break;
    }
    case mp::MP_MESSAGE_TIMESYNC:
        if (server) {
            Log(2, "MP_HandleIncomingMessages server received MP_MESSAGE_TIMESYNC\n");
        } else if (fromServer) {
            const std::uint32_t rtt = reader.ReadU32();
            const std::uint32_t offset = reader.ReadU32();
            m_pComms->InitRtt(0, static_cast<std::int32_t>(rtt));
            // Negated as the clock wraps: the lowest offset stays itself.
            m_syncBaseTime = static_cast<std::int32_t>(0u - offset);
        }
        break;
    case mp::MP_MESSAGE_REQCLOCK:
        // Answered to device 0 whoever asks: the answer tells nothing but
        // this machine's clock.
        MP_SendClock(reader.ReadU8(), GetTimeMs());
        break;
    case mp::MP_MESSAGE_CLOCK:
        if (server) {
            const int k = reader.ReadU8();
            const std::uint32_t clientTime = reader.ReadU32();
            OnClockReply(device, k, clientTime);
        }
        break;
    case mp::MP_MESSAGE_QUIT:
        if (fromServer && !IsLocalConnection())
            MP_QuitGame();
        else
            RemovePlayer(device, 0);
        Log(1, "MpManager: Received MP_MESSAGE_QUIT\n");
        break;
    case mp::MP_MESSAGE_PLAYER_QUIT:
        Log(1, "MpManager: Received MP_MESSAGE_PLAYER_QUIT\n");
        if (!server) {
            const int playerId = reader.ReadU8();
            if (!ValidPlayer(playerId)) break;
            const int playerDevice = MP_GetDeviceIndexForPlayer(playerId);
            if (ValidDevice(playerDevice)) RemovePlayer(playerDevice, 0);
        }
        break;
    case mp::MP_MESSAGE_PLAYERSPINGS: {
        const int n = reader.ReadU8();
        for (int i = 0; i < n; ++i) {
            const int pingDevice = reader.ReadU8();
            const int ping = reader.ReadU8();
            if (reader.HasOverflow()) break;
            if (ValidDevice(pingDevice)) MP_SetPlayerPingForDevice(pingDevice, ping);
        }
        MP_SetPlayerPingForDevice(0, m_pComms->m_lastRtt[0]);
        break;
    }
    case mp::MP_MESSAGE_FINISHEDLOADING:
        if (server) {
            if (ValidDevice(device)) {
                // A new round of samples: answers to an earlier round's
                // requests count no more.
                ForgetClockRequests(device);
                m_clockSampleIdx[device] = 0;
            }
            Log(1, "MP_HandleIncomingMessages client %d finished loading\n", device);
        } else {
            Log(2, "MP_HandleIncomingMessages client received MP_MESSAGE_FINISHEDLOADING\n");
        }
        break;
    default:
        break;
    }
}
