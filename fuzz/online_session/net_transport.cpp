// Arbitrary bytes as one received datagram or stream read: parsed by the
// transport manager and dispatched to the connection layer, from member 17's
// address or from an unknown one (the first byte chooses), then a frame of
// connection updates. The session must stay consistent: no connection
// outside the table's slots, and the parse keeps no more than one packet.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzOnlineSession.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 4096) return 0;
    fuzzonline::Session session;
    const CNetworkId& sender = (data[0] & 1) ? session.known : session.unknown;
    const int kept = session.transports->ParseReceived(nullptr, sender, data + 1, static_cast<int>(size - 1));
    if (kept < 0 || kept > CTransportManager::kMaxPacket || kept > static_cast<int>(size - 1)) __builtin_trap();
    session.online->Tick();
    session.online->Update();
    session.connections->Update();
    if (session.connections->CountConnections(false) > CConnectionManager::kMaxConnections) __builtin_trap();
    return 0;
}
