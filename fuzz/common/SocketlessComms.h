#pragma once
// A multiplayer transport without a socket: every send to a device it may
// reach is answered as done, and nothing leaves the process.
#include <arpa/inet.h>

#include <cstdint>

#include "Network/Comms.h"

class SocketlessComms : public Comms {
public:
    using Comms::Comms;
    int SendData(const std::uint8_t*, int, int device, bool allowKnown) override {
        return IsDeviceConnected(device) || (allowKnown && IsDeviceKnown(device)) ? 1 : -1;
    }
};

// A peer on 127.0.0.1:`port` in the transport's device table, connected or
// only known; its index, or -1 when the table is full.
inline int AddLoopbackPeer(Comms& comms, int port, bool connected = true) {
    auto* record = new DeviceRecord();
    record->hasAddress = true;
    record->address.sin_family = AF_INET;
    record->address.sin_port = htons(static_cast<std::uint16_t>(port));
    record->address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int index = comms.AddDevice(record);
    if (index < 0) {
        delete record;
        return -1;
    }
    if (connected) comms.SetDeviceConnected(index);
    return index;
}
