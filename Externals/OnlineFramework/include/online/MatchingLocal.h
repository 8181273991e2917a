#pragma once
// The matching service for players on the same local network. One machine
// creates a room and becomes its server; the others broadcast search
// requests, collect the rooms that answer (UDP port of the transport
// settings), filter them and join one by connecting to its server. The
// server hands out member ids, announces its room whenever something changes
// and replicates the room state and member table to every member.
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "online/Event.h"
#include "online/Matching.h"
#include "online/NetStruct.h"
#include "online/NetworkId.h"
#include "online/RoomAttributes.h"

class CMatchingLocal : public CMatching {
public:
    enum : int { kRoomMessage = 2, kRoomReplyMessage = 3, kServerMessage = 4 };
    enum : std::uint8_t { KIND_ANNOUNCEMENT = 1, KIND_SEARCH = 2, KIND_NEW_SERVER = 4 };
    static constexpr std::uint32_t kStreamSize = 2048;
    static constexpr std::uint32_t kRoomExpiryMs = 20000;
    static constexpr int kSearchIntervalBase = 4;
    static constexpr int kSearchIntervalMax = 15;
    // Kind, network id, member id, member count, closing flag, padding.
    static constexpr int kAnnouncementHead = 1 + 28 + 4 + 4 + 1 + 3;

    struct tMatchingPeer {
        int memberId = -1;
        CNetworkId networkId;
        std::uint32_t lastSeen = 0;
        std::string hostName;
        int memberCount = 0;
        int answerDelay = 0;
        CRoomAttributes attributes;
    };

    class RoomInfoNetStruct : public NetStruct {
    public:
        RoomInfoNetStruct() {
            AddMember(&closed);
            AddMember(&hidden);
            AddMember(&reserved);
            AddMember(&memberSeed);
        }
        NetStructBool closed{true};
        NetStructBool hidden{true};
        NetStructInt<32> reserved{-3};
        NetStructInt<32> memberSeed{0};
    };

    class MemberInfoNetStruct : public NetStruct {
    public:
        MemberInfoNetStruct() {
            AddMember(&memberId);
            AddMember(&networkId);
        }
        NetStructInt<32> memberId{-1};
        NetStructNetworkId networkId;
    };

    CMatchingLocal();
    ~CMatchingLocal() override;

    int JoinRoom(std::uint64_t roomKey) override;
    int CreateRoom(bool visible, CRoomAttributes* attributes) override;
    int SearchRooms(CRoomSearchFilter* filter, int unused = 0, bool flag = false) override;
    bool Serialize(int peer, int packet, NetBitStream& stream) override;
    void Load(int peer, int packet, NetBitStream& stream) override;
    void ProcessAcknowledgedPacket(int peer, int packet) override;
    void ProcessLostPacket(int peer, int packet) override;
    int Init(int maxMembers) override;
    int Exit() override;
    int Update() override;
    int GetTransportType(int channel) override;
    int StopSearch() override;
    int LeaveRoom() override;
    int KickMember(int memberId) override;
    int OpenRoom(bool visible) override;
    int CloseRoom() override;
    int ShowRoom() override;
    int HideRoom() override;
    bool IsRoomClosed() override { return *m_roomInfo.closed.GetValue(); }
    bool IsRoomHidden() override { return *m_roomInfo.hidden.GetValue() || *m_roomInfo.closed.GetValue(); }
    bool IsRoomFull() override;
    std::string GetMemberName(int memberId) override;
    int GetMemberCount() override;
    bool IsInRoom() override;
    bool IsMemberConnected(int memberId) override;
    int GetMemberId() override { return m_nMemberId; }
    void SetMemberId(int memberId) override { m_nMemberId = memberId; }
    int GetServerMemberId() override { return m_nServerMemberId; }
    std::vector<tFriendInfo> GetFriends(bool) override { return {}; }
    std::vector<tRoomInfo> GetRoomList() override;
    int SendInvitation(const char* first, const char* second, bool flag) override;
    int ReceiveInvitation() override;
    CRoomAttributes* GetRoomAttributes() override { return &m_roomAttributes; }
    CRoomAttributes GetRoomAttributesById(std::uint64_t roomKey) override;
    int GenerateNewMemberId() override;

    bool IsSearching() const { return m_bSearching; }
    int GetMemberSeed() const { return *m_roomInfo.memberSeed.GetValue(); }
    void SetMemberSeed(int seed) { m_roomInfo.memberSeed.SetValue(seed); }
    std::size_t CountRooms();
    MemberInfoNetStruct& GetLocalMemberRecord(int slot) { return m_memberTable[slot]; }

    // Room traffic (types 2 and 3) and member traffic (type 4), as the
    // connection manager hands them over; public for the fuzz target.
    static void HandleRoomMessage(const CNetworkId& sender, const std::uint8_t* payload, int length);
    static void HandleMemberMessage(int memberId, const std::uint8_t* payload, int length);
    void OnRoomMessage(const CNetworkId& sender, const std::uint8_t* payload, int length);
    void OnMemberMessage(int memberId, const std::uint8_t* payload, int length);
    // A room announcement (kind 1): the announcer's network id, member id,
    // member count and attributes into `peer`, and its closing flag. False
    // when it is short or its attributes do not load.
    static bool ReadAnnouncement(const std::uint8_t* payload, int length, tMatchingPeer& peer, bool& closing);

private:
    void Reset();
    void Search(std::uint32_t now);
    void Announce(bool closing);
    void OnAnnouncement(const std::uint8_t* payload, int length);
    void FillOwnMemberRecord();
    static void PostInternal(int code) { GetInternalEvents().Push(code); }

    // Read by the network thread's room handler and connection layer.
    std::atomic<bool> m_bSearching{false};
    std::uint64_t m_nNextRoomKey = 1;
    std::atomic<int> m_nMemberId{-1};
    std::atomic<int> m_nServerMemberId{-2};
    tMutex m_roomsLock;
    std::map<std::uint64_t, tMatchingPeer> m_rooms;
    std::atomic<std::uint32_t> m_nLastSearch{0};
    CRoomAttributes m_roomAttributes;
    CRoomSearchFilter m_searchFilter;
    RoomInfoNetStruct m_roomInfo;
    MemberInfoNetStruct m_memberTable[kMembers];
};
