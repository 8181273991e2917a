// Arbitrary bytes as the payload of a packet from member 17 (message type 6):
// dispatched by the connection layer into the packet manager's queue and
// processed with a slot registered; then a round. The manager's sequence
// state must stay inside its 16-bit space.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzOnlineSession.h"
#include "online/PacketManager.h"

namespace {
// A slot whose block is one byte count and that many bytes.
void ReadBlock(int, std::uint32_t, NetBitStream& stream) {
    std::uint8_t bytes[255];
    stream.ReadBytes(bytes, stream.ReadBits(8));
}
bool WriteBlock(int, std::uint32_t, NetBitStream& stream) { return stream.WriteBits(0, 8); }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > CTransportManager::kMaxPayload) return 0;
    fuzzonline::Session session;
    CPacketManager::Create();
    CPacketManager::RegisterSlot(0, &WriteBlock, &ReadBlock, nullptr, nullptr);
    CPacketManager* packets = CPacketManager::GetInstance();
    session.Parse(session.known, fuzzonline::Frame(CPacketManager::kPacketMessage, data, size));
    packets->ProcessReceivedPackets();
    session.online->Tick();
    packets->Update();
    if (const CPacketManager::tPacketMemberInfo* info = packets->FindPeer(17))
        if (info->m_nRecvSequence > 0xFFFFu || info->m_nSendSequence > 0xFFFFu) __builtin_trap();
    CPacketManager::UnregisterSlot(0);
    CPacketManager::Destroy();
    return 0;
}
