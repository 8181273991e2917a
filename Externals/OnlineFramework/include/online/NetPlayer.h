#pragma once
// The players of a session: a fixed number of slots, each a replicated
// record saying which member owns the player, which of its local players it
// is, its name and its state. The server assigns slots; clients ask for them
// with join requests. Records travel in packet slot 2.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "online/Event.h"
#include "online/NetStruct.h"

class NetBitStream;

class CNetPlayerInfo : public NetStruct {
public:
    enum STATE : unsigned { FREE = 0, JOIN_REQUESTED = 1, JOINING = 2, ACTIVE = 3, LEAVING = 4,
                            LEAVE_REQUESTED = 5, REMOVE_REQUESTED = 6 };
    static constexpr int kPlaceholderIndex = -64;
    static constexpr unsigned kNameSize = 32;

    CNetPlayerInfo();

    static CNetPlayerInfo* Create() { return new CNetPlayerInfo(); }
    static void Delete(CNetPlayerInfo* player) { delete player; }

    virtual void Update();
    virtual void Reset();
    virtual bool IsLocal();
    virtual bool IsOwnedBy(int memberId);
    virtual bool IsOwnerConnected();
    virtual bool IsActive();
    virtual bool IsActivating();

    void RequestJoin();
    void RequestLeave();
    void RequestRemove();
    bool IsLeader();
    bool IsRemote() { return !IsLocal(); }

    int GetIndex() const { return *m_nIndex.GetValue(); }
    int GetMemberId() const { return *m_nMemberId.GetValue(); }
    int GetLocalNumber() const { return *m_nLocalNumber.GetValue(); }
    unsigned GetState() const { return *m_nState.GetValue(); }
    const std::string& GetName() const { return *m_name.GetValue(); }
    void SetIndex(int index) { m_nIndex.SetValue(index); }
    void SetMemberId(int memberId) { m_nMemberId.SetValue(memberId); }
    void SetLocalNumber(int number) { m_nLocalNumber.SetValue(number); }
    void SetState(unsigned state) { m_nState.SetValue(state); }
    // Kept whole here; cut to kNameSize bytes on the wire.
    void SetName(const std::string& name) { m_name.SetValue(name); }

private:
    NetStructInt<17> m_spare0{0};
    NetStructInt<8> m_nIndex{0};
    NetStructInt<17> m_nMemberId{-1};
    NetStructInt<16> m_nLocalNumber{-1};
    NetStructUInt<8> m_nState{0};
    NetStructUInt<8> m_spare1{0};
    NetStructUInt<8> m_spare2{0};
    NetStructString<kNameSize> m_name;
    unsigned m_nLastState = 0;
};

class CNetPlayerManager {
public:
    enum EVENTS : int {
        PLAYER_ACTIVE = 0x300000,
        LOCAL_PLAYER_ACTIVE = 0x300001,
        PLAYER_LEAVING = 0x300002,
        PLAYER_REMOVED = 0x300003,
        LEADER_CHANGED = 0x300004,
    };
    enum EVENTS_INTERNAL : int {
        INT_PLAYER_ACTIVE = 0x900000,
        INT_PLAYER_JOINED = 0x900001,
        INT_PLAYER_REMOVED = 0x900002,
        INT_PLAYER_LEAVING = 0x900003,
    };
    enum : int { ADD_FULL = -998, ADD_PRESENT = -999, ADD_NO_SESSION = -1000 };
    static constexpr int kPacketSlot = 2;
    // The leader index travels as a 6-bit signed value: 0 to 31.
    static constexpr int kMaxSlots = 32;

    class NetStructPlayerManager : public NetStruct {
    public:
        NetStructPlayerManager() { AddMember(&leader); }
        NetStructInt<6> leader{-1};
    };

    // 0, also when it exists; -1 when it could not be made.
    static int Create(int slotCount);
    static void Destroy();
    static CNetPlayerManager* GetInstance();
    static bool IsReady();

    virtual ~CNetPlayerManager();
    CNetPlayerManager(const CNetPlayerManager&) = delete;
    CNetPlayerManager& operator=(const CNetPlayerManager&) = delete;

    // 0, or -1 when not ready.
    virtual int Update(int unused = 0);
    void Reset();

    CNetPlayerInfo* GetPlayer(int index, bool includeInactive = false);
    CNetPlayerInfo* FindPlayer(int memberId, int localNumber);
    CNetPlayerInfo* GetPlayerOf(int memberId, int localNumber, bool includeInactive = false);
    CNetPlayerInfo* GetLocalPlayer(int localNumber);
    // Null for an invalid index.
    CNetPlayerInfo* GetRecord(int index);
    CNetPlayerInfo* GetPlaceholder() { return m_pPlaceholder; }
    int FindFreeSlot();
    int AddLocalPlayer(int memberId, int localNumber);
    void AssignPlayer(int index, int memberId, int localNumber);
    bool SetPlayerMember(int index, int memberId);
    int RemovePlayer(int index);
    int LeavePlayer(int index);
    std::vector<int> GetActivePlayers();
    std::vector<int> GetMemberPlayers(int memberId);
    std::vector<int> GetLocalPlayers();
    bool HasMemberPlayers(int memberId) { return !GetMemberPlayers(memberId).empty(); }
    bool AreAllAcknowledged();
    void MarkAllUnsent() { m_net.MarkAllUnsent(); }
    // The name with " (member id)" appended when an active player's name
    // already begins with it.
    std::string MakeUniqueName(const std::string& name, int memberId);
    void InvalidatePlayerLists(int memberId);

    int GetLeader() const { return *m_net.leader.GetValue(); }
    void SetLeader(int index) { m_net.leader.SetValue(index); }
    int GetSlotCount() const { return m_nSlotCount; }
    std::size_t CountJoinRequests() const { return m_joinRequests.size(); }
    CEventQueue<EVENTS, 20>& GetEvents() { return m_events; }
    // The records push their internal events here.
    void PushInternal(int type, int index);

    // The packet slot's callbacks.
    static bool WriteBlock(int peer, std::uint32_t packet, NetBitStream& stream);
    static void ReadBlock(int sender, std::uint32_t packet, NetBitStream& stream);
    static void Acknowledged(int peer, std::uint32_t packet);
    static void Lost(int peer, std::uint32_t packet);

private:
    explicit CNetPlayerManager(int slotCount);
    bool Write(int peer, std::uint32_t packet, NetBitStream& stream);
    void Read(int sender, std::uint32_t packet, NetBitStream& stream);
    void DeleteAll();
    // The oldest internal event (expired ones dropped); false when none.
    bool TakeInternal(int& type, int& index);
    int FirstActiveOf(int memberId, bool anyMember);

    CEventQueue<EVENTS_INTERNAL, 20> m_internalEvents;
    NetStructPlayerManager m_net;
    std::uint8_t m_bReady = 0;
    CNetPlayerInfo* m_pPlaceholder = nullptr;
    CEventQueue<EVENTS, 20> m_events;
    int m_nSlotCount = 0;
    std::vector<CNetPlayerInfo*> m_players;
    std::vector<CNetPlayerInfo*> m_joinRequests;
    int m_nPrevLeader = -1;
    std::uint8_t m_bListsDirty = 1;
    std::vector<int> m_activePlayers;
    std::map<int, std::vector<int>> m_memberPlayers;
    CNetPlayerInfo* (*m_create)() = &CNetPlayerInfo::Create;
    void (*m_delete)(CNetPlayerInfo*) = &CNetPlayerInfo::Delete;
};
