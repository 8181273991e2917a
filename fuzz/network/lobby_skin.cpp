// Every lobby callback and push message with an arbitrary body, in every
// lobby state, after a room with members, spectators and a team is set up.
// Byte 0 picks the state, byte 1 the callback or push type, the rest is the body.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Network/LobbySkin.h"
#include "Online/QVTovrinDataPacket.h"
#include "Online/QVX.h"

namespace {

// Puts a 16-bit big-endian length before the bytes: "me" becomes 00 02 6D 65. Only the low 16 bits
// of the size are written, so text must stay under 65536 bytes.
std::string Text(const std::string& text) {
    std::string out;
    out += static_cast<char>(text.size() >> 8);
    out += static_cast<char>(text.size());
    return out + text;
}

// The status goes in as one raw byte between the length-prefixed strings, so Member("x", 3) is 3 +
// 6 + 1 + 7 = 17 bytes.
std::string Member(const std::string& id, int status) {
    return Text(id) + Text("nick") + static_cast<char>(status) + Text("param");
}

// The packet lives only for this call. `call` is a plain function pointer, so the lambdas passed
// in must capture nothing.
void Feed(CLobbySkin& lobby, const std::string& bytes, void (*call)(CLobbySkin&, DataPacket*)) {
    DataPacketLobby packet;
    packet.setData(bytes.data(), static_cast<int>(bytes.size()));
    call(lobby, &packet);
}

// A logged-in player in a joined room of two members and a spectator, with a team.
void Prepare(CLobbySkin& lobby) {
    lobby.SetLobbyState(kLobbyLoggingIn, kLobbyNotConnected);
    Feed(lobby, Text("me") + Text("Me"), [](CLobbySkin& l, DataPacket* p) { l.OnMPLobbyLogin(p); });
    lobby.ClearLobbyData(true);
    lobby.SetLobbyState(kLobbyJoining, kLobbyIdle);
    // The explicit length 4 keeps the zero bytes; without it the string would end at the first one
    // and be empty. The 3 must match the number of Member records that follow.
    const std::string members = std::string("\0\0\0\3", 4) + Member("me", 2) + Member("x", 3) + Member("s", 4);
    Feed(lobby, members, [](CLobbySkin& l, DataPacket* p) { l.OnMPJoinLobby(p); });
    lobby.OnMPCreateTeam(nullptr);
}

const int kPushTypes[] = {17, 18, 21, 32, 35, 38, 41, 44, 47, 50, 76, 80};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    QVXSetDebugLogSink([](const char*) {});
    FriendNameList friends;
    CLobbySkin lobby(friends, "tcp://127.0.0.1:1/lobby", "account", 1, 1);
    Prepare(lobby);
    // Replaces the state Prepare left. Both values come from byte 0, so they are tied: 197 gives
    // state 1 (197 % 28) and sub-state 3 (197 >> 6).
    lobby.SetLobbyState(data[0] % 28, kLobbyIdle);
    lobby.SetOnlineSubState(data[0] >> 6);
    const std::string body(reinterpret_cast<const char*>(data) + 2, size - 2);
    DataPacketLobby packet;
    packet.setData(body.data(), static_cast<int>(body.size()));
    const int pick = data[1] % 40;
    switch (pick) {
    case 0: lobby.OnMPLobbyLogin(&packet); break;
    case 1: lobby.OnMPCreateLobby(&packet); break;
    // Byte 1 also sets the second argument: 2, 42 and 82 all land here and pass 2, 0 and 1.
    case 2: lobby.OnMPGetLobbyList(&packet, data[1] % 3); break;
    case 3: lobby.OnMPJoinLobby(&packet); break;
    case 4: lobby.OnMPLaunchLobbyGame(&packet); break;
    case 5: lobby.OnMPRejoinLobby(&packet, false); break;
    case 6: lobby.OnMPGetLobbyInfo(&packet); break;
    case 7: lobby.OnMPGetPlayerCounter(&packet); break;
    case 8: lobby.OnMPJoinPredefinedLobby(&packet); break;
    case 9: lobby.OnMPJoinRankedGame(&packet); break;
    case 10: lobby.OnMPCreateTeam(&packet); break;
    case 11: lobby.OnMPJoinTeam(&packet); break;
    case 12: lobby.OnMPLeaveTeam(&packet); break;
    case 13: lobby.OnMPTeamPush111(&packet); break;
    case 14: lobby.OnMPTeamPush116(&packet); break;
    case 15: lobby.OnMPTeamPush117(&packet); break;
    case 16: lobby.OnMPTeamPush122(&packet); break;
    // From here to case 22 no packet is passed, so the body has no effect.
    case 17: lobby.OnMPKickOut(); break;
    case 18: lobby.OnMPRequestSuccess(40); break;
    case 19: lobby.OnMPNetworkError(-2); break;
    case 20: lobby.OnMPLeaveLobby(); break;
    case 21: lobby.OnMPAutoMatchResult(0x4031); break;
    case 22: lobby.OnMPCloseConnection(); break;
    // Picks 23 to 39 land here and reach all twelve types: 23 gives index 11 (type 80), 24 wraps
    // to index 0 (type 17). The 12 must match the size of kPushTypes.
    default: lobby.OnMPProcessPushMessages(&packet, kPushTypes[pick % 12]); break;
    }
    // What the screens then read and do.
    if (LobbyMember* me = lobby.GetMe()) (void)me->userId.size();
    // Every index below the count must yield a member, as the result is dereferenced unchecked.
    for (int i = 0; i < lobby.GetMemberCount(); ++i) (void)lobby.GetMember(i)->userId.size();
    for (int i = 0; i < lobby.GetRoomCount(); ++i) (void)lobby.GetRoom(i)->masterId.size();
    lobby.SetReady();
    lobby.SetNotReady();
    (void)lobby.GetErrorText();
    lobby.ReturnToLobbyAfterGame();
    // The lobby is destroyed after this, so its destructor runs with the sink already cleared.
    QVXSetDebugLogSink(nullptr);
    return 0;
}
