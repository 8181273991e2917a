#pragma once
// The matching service as the framework's lower layers see it: who this
// machine is in the session, who the server is and which peer bits the
// members have. The concrete services derive from it; until one exists the
// process-wide instance is null and the layers treat every mask as empty.
#include <cstdint>

#include "online/Event.h"

class CMatching {
public:
    // Event codes: public 0x400000 + n, internal 0x800000 + n.
    enum EVENTS : int {};
    enum EVENTS_INTERNAL : int {};

    virtual ~CMatching() = default;

    // This machine's member id.
    virtual int GetMemberId() = 0;
    virtual int GetServerMemberId() = 0;
    // One bit per member slot; 0 for a negative id.
    virtual std::uint32_t GetMemberMask(int memberId) = 0;
    virtual bool IsServer() = 0;
    // The bits of every connected member.
    virtual std::uint32_t GetConnectedMemberMask() = 0;
    // True when every connected member's bit is set in `mask`.
    virtual bool AreAllMembersIn(std::uint32_t mask) = 0;
    // A newcomer adopts the member id its server's accept names.
    virtual void SetMemberId(int memberId) = 0;
    // A member id for a newcomer whose slot no connected member holds.
    virtual int GenerateNewMemberId() = 0;
    // While closed the server accepts nobody.
    virtual bool IsRoomClosed() = 0;
    // The transport type (1 UDP, 2 TCP, 0 none) that carries a channel.
    virtual int GetTransportType(int channel) = 0;

    // The index of the lowest bit of the member's mask; -1 for none.
    int GetMemberSlot(int memberId);

    // The service's process-wide event queues.
    static CEventQueue<EVENTS, 20>& GetEvents();
    static CEventQueue<EVENTS_INTERNAL, 20>& GetInternalEvents();
};

// How machines find each other: 1 local network (the default), 2 a mode in
// which no network thread runs and the online time base's tick polls the
// transports, 3 and 4 online.
int GetMatchingMode();
void SetMatchingMode(int mode);

// The process-wide matching service; null while none is installed.
CMatching* GetMatchingInstance();
// Makes `matching` (not owned; may be null) the process-wide service and
// returns the previous one.
CMatching* InstallMatchingInstance(CMatching* matching);
