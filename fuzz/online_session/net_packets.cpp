// Arbitrary bytes as the payload of a packet from member 17 (message type 6):
// dispatched by the connection layer into the packet manager's queue and
// processed with the messaging's block registered (one message type of four
// data bytes at index 0); then a round of the packet manager and the
// messaging. The manager's sequence state stays inside its 16-bit space.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzOnlineSession.h"
#include "online/Messaging.h"
#include "online/PacketManager.h"

namespace {
class Word : public CMessage {
public:
    Word() : CMessage("word", true) {}
    void Initialise() override {}
    void* GetDataPtr() override { return &m_nValue; }
    int GetDataSize() override { return 4; }
    static CMessage* Make(int) { return new Word(); }

private:
    std::uint32_t m_nValue = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > CTransportManager::kMaxPayload) return 0;
    static const int type = CMessage::RegisterType("word", &Word::Make);
    if (type != 0) __builtin_trap();
    fuzzonline::Session session;
    CPacketManager::Create();
    CMessaging::Create();
    CPacketManager* packets = CPacketManager::GetInstance();
    CMessaging* messaging = CMessaging::GetInstance();
    session.Parse(session.known, fuzzonline::Frame(CPacketManager::kPacketMessage, data, size));
    session.online->Tick();
    packets->Update();
    messaging->Update();
    if (const CPacketManager::tPacketMemberInfo* info = packets->FindPeer(17))
        if (info->m_nRecvSequence > 0xFFFFu || info->m_nSendSequence > 0xFFFFu) __builtin_trap();
    CMessaging::Destroy();
    CPacketManager::Destroy();
    return 0;
}
