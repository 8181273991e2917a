// One datagram from every kind of sender: to a server and to a client, from
// an unknown address, a known device and a connected one; then the race
// manager drains what the transport queued. Nothing is sent anywhere: the
// transport's sends are answered without a socket.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Network/Comms.h"
#include "SocketlessComms.h"
#include "Network/MpRaceManager.h"

namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int AddPeer(Comms& comms, int port, bool connected) {
    auto* record = new DeviceRecord();
    record->hasAddress = true;
    record->address = Loopback(port);
    const int index = comms.AddDevice(record);
    if (connected) comms.SetDeviceConnected(index);
    return index;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > static_cast<std::size_t>(mp::kMaxReceiveSize)) return 0;
    for (int server = 0; server < 2; ++server) {
        for (int sender = 0; sender < 3; ++sender) {
            MpRaceManager manager;
            manager.m_nPlayerLimit = 3;
            manager.Reset();
            auto* comms = new SocketlessComms(&manager);
            manager.m_pComms = comms;
            comms->m_isServer = server != 0;
            comms->m_connectionType = Comms::kLocalWiFi;
            comms->m_maxClients = 2;
            comms->m_state = server ? Comms::kConnecting : Comms::kDiscovering;
            if (server) AddPeer(*comms, 1, false);
            const int other = AddPeer(*comms, 2, true);
            const std::uint8_t params[6] = {};
            manager.MP_AddPlayerDetails("host", 0, 0, params);
            manager.MP_AddPlayerDetails("other", other, 1, params);
            int device = -1;
            if (sender == 1) device = AddPeer(*comms, 3, false);
            if (sender == 2) device = AddPeer(*comms, 4, true);
            const sockaddr_in from = Loopback(sender == 0 ? 5 : 3 + sender - 1);
            const int result = comms->OnDataRecv(data, static_cast<int>(size), device, &from);
            if (result != 1 && result != -1) std::abort();
            manager.MP_HandleIncomingMessages();
            manager.MP_SyncStart();
            if (comms != manager.GetComms() || comms->CountKnownDevices() > mp::kMaxDevices) std::abort();
            manager.MP_Disconnect();
        }
    }
    return 0;
}
