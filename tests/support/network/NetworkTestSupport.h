#pragma once
// Fakes for the multiplayer transport's tests: a transport that records what
// it would send instead of using a socket, the transport's log captured, the
// platform clock under the test's control, and a race manager whose race
// has cars of its own.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Network/Comms.h"
#include "Network/MpRaceManager.h"

namespace testsupport {

// Records every datagram handed to SendData (after the device checks of the
// real transport) and answers `sendResult`.
class RecordingComms : public Comms {
public:
    struct Datagram {
        int device;
        std::vector<std::uint8_t> bytes;
    };

    explicit RecordingComms(MpManager* owner = nullptr) : Comms(owner) {}
    int SendData(const std::uint8_t* bytes, int length, int device, bool allowKnown) override;

    // A session without a socket: the server (own entry 0 known) or a client.
    void BecomeServer(int maxClients, int connectionType = kLocalWiFi);
    void BecomeClient(int connectionType = kLocalWiFi);
    // A device entry on 127.0.0.1:`port`; its index.
    int AddPeer(int port, bool connected, const char* name = "peer");
    // Gives the transport a socket on 127.0.0.1 (a port the system chooses)
    // for its polls to read; sending still goes to `sent`. Its address.
    sockaddr_in BindLoopback();
    // The datagrams sent so far, then forgotten.
    std::vector<Datagram> TakeSent();
    // Message types (byte 13) of the datagrams sent so far to `device`.
    std::vector<int> SentTypes(int device) const;

    std::vector<Datagram> sent;
    int sendResult = 1;
};

// Collects the transport's log lines while alive.
class CommsLogCapture {
public:
    CommsLogCapture();
    ~CommsLogCapture();
    std::vector<std::string> Take();
    // How many captured lines contain `text` (the capture is kept).
    int Count(const std::string& text) const;
};

// The platform clock stands still until advanced; GetTimeMs follows it.
// Afterwards the clock runs on from where the fake left it.
class ManualClock {
public:
    ManualClock();
    ~ManualClock();
    void Advance(int ms) { m_now += static_cast<std::uint64_t>(ms); }

private:
    std::uint64_t m_now;
};

// A race manager whose race is the cars it holds (no track scene needed).
class OwnCarsRaceManager : public MpRaceManager {
public:
    OwnCarsRaceManager();
    ~OwnCarsRaceManager() override;
    RaceCar* GetRaceCar(int index) const override;
    int GetRaceCarCount() const override { return static_cast<int>(cars.size()); }
    std::vector<std::unique_ptr<RaceCar>> cars;
};

} // namespace testsupport
