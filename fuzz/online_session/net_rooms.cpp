// Room traffic of the local matching and the replicated blocks of the
// matching and the player manager. The first byte chooses the machine (bit 0:
// the room's server, else a searching client) and the input (bits 1 and 2:
// 0 a room message of type 2/3, 1 a member message of type 4, 2 a packet
// slot 0 block, 3 a packet slot 2 block); the rest is the message or block
// from member 17. No socket is opened.
#include <cstddef>
#include <cstdint>

#include "online/MatchingLocal.h"
#include "online/NetBitStream.h"
#include "online/NetPlayer.h"
#include "online/PacketManager.h"

namespace {
class FuzzMatching : public CMatchingLocal {
public:
    explicit FuzzMatching(bool server) {
        m_bConnected = true;
        m_nMaxMembers = 4;
        if (server) {
            CreateRoom(true, nullptr);
        } else {
            CRoomSearchFilter filter;
            SearchRooms(&filter);
        }
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > CPacketManager::kMaxPacketBytes) return 0;
    const bool server = (data[0] & 1) != 0;
    const int input = (data[0] >> 1) & 3;
    const std::uint8_t* body = data + 1;
    const int length = static_cast<int>(size - 1);

    FuzzMatching matching(server);
    CMatching* previous = InstallMatchingInstance(&matching);
    CNetPlayerManager::Create(8);
    CNetworkId sender;
    sender.SetUdp(0x0100007Fu, 9000);
    NetBitStream stream(CPacketManager::kStreamSize);
    switch (input) {
    case 0: matching.OnRoomMessage(sender, body, length); break;
    case 1: matching.OnMemberMessage(17, body, length); break;
    case 2:
        stream.SetData(body, static_cast<std::uint32_t>(length));
        matching.Load(17, 1, stream);
        break;
    default:
        stream.SetData(body, static_cast<std::uint32_t>(length));
        CNetPlayerManager::ReadBlock(17, 1, stream);
        CNetPlayerManager::GetInstance()->Update();
        break;
    }
    (void)matching.GetRoomList();
    matching.UpdateMembers();
    CNetPlayerManager::Destroy();
    InstallMatchingInstance(previous);
    CMatching::GetEvents().Clear();
    CMatching::GetInternalEvents().Clear();
    return 0;
}
