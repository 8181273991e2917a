#pragma once
// The packet manager turns the state of the replicating services into one
// packet per peer and round, and tells them which of their packets arrived
// and which were lost. Services register as numbered slots (0 the matching,
// 1 the messaging, 2 the players); every packet is a 136-bit header followed
// by one optional block per slot. Packets travel unreliably as message type 6
// of the connection manager; acknowledgement bits in every header make the
// reliability.
#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "online/Event.h"
#include "online/NetBitStream.h"

class CPacketManager {
public:
    static constexpr int kSlots = 8;
    static constexpr std::uint32_t kStreamSize = 1388;
    static constexpr std::uint32_t kMaxPacketBytes = 1400;
    static constexpr std::uint32_t kRoundMs = 62;
    static constexpr std::uint32_t kLossMs = 1000;
    static constexpr std::uint32_t kHeaderBits = 136;
    static constexpr int kPacketMessage = 6;

    // Write a block (true: keep it in the packet), read a block, a packet
    // acknowledged, a packet lost.
    using tWriteFn = bool (*)(int peer, std::uint32_t sequence, NetBitStream& stream);
    using tReadFn = void (*)(int sender, std::uint32_t sequence, NetBitStream& stream);
    using tNotifyFn = void (*)(int peer, std::uint32_t sequence);

    struct tPacketMemberInfo {
        std::uint32_t m_nSendSequence = 0;
        std::uint32_t m_nRecvSequence = 0;
        // Bit i: packet (newest - i) was received.
        std::uint32_t m_nRecvBits = 0;
        std::uint8_t m_nPeerSlots = 0;
        std::uint8_t m_nRound = 0;
    };

    // 0 (also when it exists), -1 when it could not be made.
    static int Create();
    static void Destroy();
    static CPacketManager* GetInstance();
    static bool IsReady();

    // A registered slot is left as it is. 0.
    static int RegisterSlot(int slot, tWriteFn write, tReadFn read, tNotifyFn acknowledged, tNotifyFn lost);
    static void UnregisterSlot(int slot);
    static bool IsSlotRegistered(int slot);

    // One round: reports acknowledgements and losses, then sends a packet to
    // each peer when more than 62 ms passed since the last round that sent.
    // -1 when not ready.
    int Update();
    // Processes the queued received packets.
    void ProcessReceivedPackets();

    // The online time of the last round that sent; 0 makes the next round send.
    void SetLastSendTime(std::uint32_t time) { m_nLastSendTime = time; }
    std::uint32_t GetLastSendTime() const { return m_nLastSendTime; }
    // The sequence state of a peer; null when there is none.
    tPacketMemberInfo* FindPeer(int member);
    std::size_t CountInFlight() const { return m_sentTimes.size(); }
    std::size_t CountQueued();

    ~CPacketManager();
    CPacketManager(const CPacketManager&) = delete;
    CPacketManager& operator=(const CPacketManager&) = delete;

private:
    CPacketManager();
    static void HandleReceived(int sender, const std::uint8_t* payload, int length);
    bool SendPacket(int peer);
    void ReportToSlots(std::uint32_t key, bool lost);

    std::uint8_t m_bReady = 0;
    tMutex m_mutex;
    std::list<NetBitStream> m_received;
    std::uint32_t m_nLastSendTime = 0;
    std::map<int, tPacketMemberInfo> m_peers;
    std::map<std::uint32_t, std::uint32_t> m_sentTimes;
    std::vector<std::uint32_t> m_acknowledged;
    std::uint8_t m_nRoundMarker = 0;
};
