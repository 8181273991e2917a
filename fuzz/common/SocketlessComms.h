#pragma once
// A multiplayer transport without a socket: every send to a device it may
// reach is answered as done, and nothing leaves the process.
#include <cstdint>

#include "Network/Comms.h"

class SocketlessComms : public Comms {
public:
    using Comms::Comms;
    int SendData(const std::uint8_t*, int, int device, bool allowKnown) override {
        return IsDeviceConnected(device) || (allowKnown && IsDeviceKnown(device)) ? 1 : -1;
    }
};
