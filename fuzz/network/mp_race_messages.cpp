// Game messages as a peer could send them, straight into the race manager's
// queue: a server and a client, each with two cars and two players, take the
// input as one datagram's messages from every device; the client also reads
// it as a start-loading message. Then a race frame runs on each. Nothing is
// sent anywhere: the transport's sends are answered without a socket.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Network/Comms.h"
#include "SocketlessComms.h"
#include "Network/MpMessageBuffer.h"
#include "Network/MpRaceManager.h"
#include "cars/RaceCar.h"
#include "world/RaceCarSetup.h"

namespace {

class TwoCarRace : public MpRaceManager {
public:
    TwoCarRace() {
        for (auto& car : cars) car = std::make_unique<RaceCar>(-1, RaceCarSetup(), 0, nullptr, 0, Car::kNobody);
    }
    RaceCar* GetRaceCar(int index) const override { return index >= 0 && index < 2 ? cars[index].get() : nullptr; }
    int GetRaceCarCount() const override { return 2; }
    std::unique_ptr<RaceCar> cars[2];
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > static_cast<std::size_t>(mp::kMaxReceiveSize - mp::kHeaderSize)) return 0;
    std::vector<std::uint8_t> datagram(mp::kHeaderSize + size);
    std::copy(data, data + size, datagram.begin() + mp::kHeaderSize);
    for (int server = 0; server < 2; ++server) {
        TwoCarRace manager;
        manager.Reset();
        auto* comms = new SocketlessComms(&manager);
        manager.m_pComms = comms;
        comms->m_isServer = server != 0;
        comms->m_connectionType = Comms::kLocalWiFi;
        comms->m_maxClients = 3;
        comms->m_state = Comms::kInGame;
        const std::uint8_t params[6] = {};
        const int first = AddLoopbackPeer(*comms, 2);
        const int second = AddLoopbackPeer(*comms, 3);
        manager.MP_AddPlayerDetails("host", 0, 0, params);
        manager.MP_AddPlayerDetails("other", first, 1, params);
        manager.m_nPlayerIdx = server ? 0 : 1;
        manager.m_syncBaseTime = 1;
        manager.raceStarted = true;
        for (const int device : {first, second}) {
            if (!manager.GetComms()) break;
            manager.GetComms()->OnDataRecv(datagram.data(), static_cast<int>(datagram.size()), device, nullptr);
            manager.MP_HandleIncomingMessages();
        }
        if (!server && size > 0) {
            MpMessageReader reader(data + 1, static_cast<int>(size) - 1);
            manager.OnStartLoading(reader);
            if (manager.m_nPlayerIdx >= mp::kMaxPlayers) std::abort();
        }
        manager.frameTime = 5000;
        for (int car = 0; car < 2; ++car) manager.GetNetworkPosition(car);
        manager.MP_UpdateRace();
        manager.MP_Disconnect();
    }
    return 0;
}
