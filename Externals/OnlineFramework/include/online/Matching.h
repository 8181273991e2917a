#pragma once
// The matching service: which room this machine is in, which members the
// room has, which member is the server and which this machine is. It turns
// what the connection layer, the player manager and the concrete services
// report into one stream of public matching events, and replicates the
// member table (packet slot 0). The concrete services are CMatchingLocal
// (rooms on the local network) and the online one.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "online/Event.h"
#include "online/NetStruct.h"
#include "online/RoomAttributes.h"

class NetBitStream;

// One room of the room list handed to the game.
struct tRoomInfo {
    std::uint64_t roomId = 0;
    std::string name;
    int count = 0;
    CRoomAttributes attributes;
    int extra = 0;
};

struct tFriendInfo {
    int id = 0;
    char name[16] = {};
    int status = 0;
};

class CMatching {
public:
    // Public events: 0x400000 + n.
    enum EVENTS : int {
        MATCHING_EVENT_DATA = 0x400000,
        MATCHING_EVENT_CONNECTED = 0x400001,
        MATCHING_EVENT_DISCONNECTED = 0x400002,
        MATCHING_EVENT_ROOM_LIST_UPDATED = 0x400003,
        MATCHING_EVENT_SEARCH_TIMEOUT = 0x400004,
        MATCHING_EVENT_7 = 0x400007,
        MATCHING_EVENT_ROOM_READY = 0x400008,
        MATCHING_EVENT_ROOM_LEFT = 0x400009,
        MATCHING_EVENT_ROOM_LOST = 0x40000A,
        MATCHING_EVENT_ROOM_CLOSED = 0x40000B,
        MATCHING_EVENT_MEMBER_JOINED = 0x40000C,
        MATCHING_EVENT_MEMBER_LEFT = 0x40000D,
        MATCHING_EVENT_MEMBER_REMOVED = 0x40000E,
        MATCHING_EVENT_ROOM_ATTRIBUTES_CHANGED = 0x40000F,
        MATCHING_EVENT_LOBBY_ERROR_A = 0x400010,
        MATCHING_EVENT_LOBBY_ERROR_B = 0x400011,
        MATCHING_EVENT_SERVER_KNOWN = 0x400012,
        MATCHING_EVENT_INVITE_DONE = 0x400013,
        MATCHING_EVENT_INVITE_FAILED = 0x400014,
        MATCHING_EVENT_PASSWORD_SENT = 0x400016,
        MATCHING_EVENT_PASSWORD_FAILED = 0x400017,
        MATCHING_EVENT_MESSAGE_SENT = 0x400018,
        MATCHING_EVENT_MESSAGE_FAILED = 0x400019,
    };
    // Internal events: 0x800000 + n.
    enum EVENTS_INTERNAL : int {
        MATCHING_INT_DATA = 0x800000,
        MATCHING_INT_CONNECTED = 0x800001,
        MATCHING_INT_ROOM_ENTERED = 0x800003,
        MATCHING_INT_ROOM_LEFT = 0x800004,
        MATCHING_INT_ROOM_LOST = 0x800005,
        MATCHING_INT_MEMBER_JOINED = 0x800006,
        MATCHING_INT_MEMBER_LEFT = 0x800007,
        MATCHING_INT_ROOM_CLOSED = 0x800009,
        MATCHING_INT_ROOM_STATE = 0x80000A,
        MATCHING_INT_SERVER_ID = 0x80000B,
        MATCHING_INT_LOBBY_ERROR_A = 0x80000C,
        MATCHING_INT_LOBBY_ERROR_B = 0x80000D,
        MATCHING_INT_ROOM_LIST = 0x80000E,
        MATCHING_INT_SEARCH_TIMEOUT = 0x80000F,
        MATCHING_INT_STOP_SEARCH = 0x800010,
        MATCHING_INT_17 = 0x800011,
        MATCHING_INT_18 = 0x800012,
        MATCHING_INT_INVITE_SENT = 0x800014,
        MATCHING_INT_INVITE_SEND_FAILED = 0x800015,
        MATCHING_INT_INVITE_RECEIVED = 0x800016,
        MATCHING_INT_INVITE_RECEIVE_FAILED = 0x800017,
    };

    static constexpr int kMembers = 32;
    static constexpr int kMemberDataSize = 64;
    static constexpr int kGameTag = static_cast<int>(0xF001BA11u);
    static constexpr int kPacketSlot = 0;

    // One slot of the member table.
    class MemberInfoNetStruct : public NetStruct {
    public:
        MemberInfoNetStruct();
        // Member id -1, value 0, data empty.
        void Empty();

        NetStructInt<32> memberId{-1};
        NetStructUInt<8> memberValue{0};
        NetStructByteArray<64> memberData;
        // Not replicated: the id the member events reported last.
        int lastReportedId = -1;
    };

    CMatching();
    virtual ~CMatching();
    CMatching(const CMatching&) = delete;
    CMatching& operator=(const CMatching&) = delete;

    virtual int JoinRoom(std::uint64_t roomId) = 0;
    virtual int CreateRoom(bool visible, CRoomAttributes* attributes) = 0;
    virtual int SearchRooms(CRoomSearchFilter* filter, int unused = 0, bool flag = false) = 0;
    virtual bool Serialize(int peer, int packet, NetBitStream& stream);
    virtual void Load(int peer, int packet, NetBitStream& stream);
    virtual void ProcessAcknowledgedPacket(int peer, int packet);
    virtual void ProcessLostPacket(int peer, int packet);
    virtual void UpdateMembers();
    virtual int Init(int maxMembers);
    virtual int Exit();
    virtual int Update();
    // The transport type (1 UDP, 2 TCP, 0 none) that carries a channel.
    virtual int GetTransportType(int channel) = 0;
    virtual int StopSearch() = 0;
    virtual int LeaveRoom() = 0;
    virtual int KickMember(int memberId) = 0;
    virtual int OpenRoom(bool visible) = 0;
    virtual int CloseRoom() = 0;
    virtual int ShowRoom() = 0;
    virtual int HideRoom() = 0;
    // While closed the server accepts nobody.
    virtual bool IsRoomClosed() = 0;
    virtual bool IsRoomHidden() = 0;
    // The room holds its capacity: the server accepts no newcomer.
    virtual bool IsRoomFull() { return false; }
    virtual std::string GetMemberName(int memberId) = 0;
    virtual int GetMemberCount() = 0;
    virtual bool IsInRoom() = 0;
    virtual bool IsMemberConnected(int memberId) = 0;
    // This machine's member id.
    virtual int GetMemberId() = 0;
    // A newcomer adopts the member id its server's accept names.
    virtual void SetMemberId(int memberId) = 0;
    virtual int GetServerMemberId() = 0;
    virtual void SetMemberValue(int memberId, unsigned value);
    virtual unsigned GetMemberValue(int memberId);
    // More than kMemberDataSize bytes are refused (-1); an id without a slot
    // changes nothing. 0.
    virtual int SetMemberData(int memberId, const void* data, int length);
    // One bit per member slot; 0 for a negative id.
    virtual std::uint32_t GetMemberMask(int memberId);
    virtual std::vector<int> GetMemberIds();
    virtual std::vector<tFriendInfo> GetFriends(bool filtered) = 0;
    virtual std::vector<tRoomInfo> GetRoomList() = 0;
    virtual int SendInvitation(const char* first, const char* second, bool flag) = 0;
    virtual int ReceiveInvitation() = 0;
    virtual int ReceiveGameBootInvitation() { return 0; }
    virtual std::uint64_t GetInvitedRoomId() { return 0; }
    virtual CRoomAttributes* GetRoomAttributes() = 0;
    virtual CRoomAttributes GetRoomAttributesById(std::uint64_t roomId) = 0;
    // A member id for a newcomer whose slot no connected member holds.
    virtual int GenerateNewMemberId() = 0;
    virtual std::uint64_t GetRoomId() { return 0; }
    virtual int LimitRoomSlots(unsigned) { return 0; }

    // Virtual so that the lower layers' tests can stand in for a service.
    virtual bool IsServer();
    // The bits of every connected member, computed once per Update.
    virtual std::uint32_t GetConnectedMemberMask();
    // True when every connected member's bit is set in `mask`.
    virtual bool AreAllMembersIn(std::uint32_t mask);

    bool IsServerMemberId(int id);
    // The index of the lowest bit of the member's mask; -1 for none.
    int GetMemberSlot(int memberId);
    int GetMemberIdAt(int slot);
    // The length copied (at most kMemberDataSize bytes); 0 for none.
    int GetMemberData(int memberId, void* destination);
    void LockRoom(bool close);
    void MarkAllMembersUnsent();
    int SearchRoomsOfThisGame(CRoomSearchFilter* filter, bool a = false, bool b = false);
    int JoinRoomFresh(std::uint64_t roomId);
    int CreateRoomFresh(bool visible, const CRoomAttributes& attributes);

    bool IsConnected() const { return m_bConnected; }
    int GetMaxMembers() const { return m_nMaxMembers; }
    MemberInfoNetStruct& GetMemberRecord(int slot) { return m_members[static_cast<unsigned>(slot)]; }

    // The service's process-wide event queues.
    static CEventQueue<EVENTS, 20>& GetEvents();
    static CEventQueue<EVENTS_INTERNAL, 20>& GetInternalEvents();

protected:
    // The first step of Update.
    void ProcessEvents();
    // Member id -1, value 0, data empty and last reported id -1 in every slot.
    void ClearMemberTable();
    void SetMemberAuthority(bool authority);
    // Messaging queues and player manager emptied, member table cleared.
    void ResetForRoom();
    // The current room's attributes, owned by the concrete service.
    CRoomAttributes* CurrentAttributes() { return GetRoomAttributes(); }

    int m_nMaxMembers = 0;
    // Read by the connection layer on the network thread.
    std::atomic<bool> m_bConnected{false};
    bool m_bRoomHidden = false;
    bool m_bRoomLocked = false;
    std::uint8_t m_nJoinKind = 0;
    std::atomic<bool> m_bMemberMaskDirty{true};
    NetStructArray<MemberInfoNetStruct, 32u> m_members;
};

// How machines find each other: 1 local network (the default), 2 a mode in
// which no network thread runs and the online time base's tick polls the
// transports, 3 and 4 online; 0 becomes 1.
int GetMatchingMode();
void SetMatchingMode(int mode);

// The process-wide matching service, created on first use for the current
// mode: a local service for mode 1 (0 is made 1 first), the online service
// for modes 3 and 4 (4 with its automatic-match flow); null otherwise.
CMatching* GetMatchingInstance();
// Exit, the sign-in's release, deletion; nothing without an instance.
void DestroyMatchingInstance();
// The instance, or null; creates nothing. The lower layers ask this one.
CMatching* PeekMatchingInstance();
// Makes `matching` (not owned; may be null) the process-wide service and
// returns the previous one. For tests that stand in for a service.
CMatching* InstallMatchingInstance(CMatching* matching);
