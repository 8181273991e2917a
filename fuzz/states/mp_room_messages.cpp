// What other machines send to the local game room and the server list: the
// input as one datagram's messages from every device, handled by the game
// room as host (two joined players beside its own entry) and as a client
// (its server and one stray device), each then filling its player list and
// the host starting the race; and the input as device records (twelve info
// bytes and a twenty-byte name each) filling the server list. Nothing is
// sent anywhere and no game runs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Network/Comms.h"
#include "Network/MpRaceManager.h"
#include "SocketlessComms.h"
#include "menus/MenuSelector.h"
#include "states/MpLocalStates.h"

namespace {

void Room(const std::vector<std::uint8_t>& datagram, bool server) {
    MpRaceManager manager;
    manager.Reset();
    auto* comms = new SocketlessComms(&manager);
    manager.m_pComms = comms;
    comms->m_isServer = server;
    comms->m_connectionType = Comms::kLocalWiFi;
    comms->m_maxClients = 3;
    comms->m_state = Comms::kConnecting;
    // A host's own entry is known, not connected; a client's server is slot 0.
    AddLoopbackPeer(*comms, 2, !server);
    AddLoopbackPeer(*comms, 3, true);
    if (server) AddLoopbackPeer(*comms, 4, true);
    GS_MPLocalWifiGameRoom room;
    MenuSelector list(nullptr, -1, 9);
    list.SetColumnCount(3);
    for (int device = 0; device < 3; ++device) {
        if (!manager.GetComms()) break;
        manager.GetComms()->OnDataRecv(datagram.data(), static_cast<int>(datagram.size()), device, nullptr);
        if (room.HandleMessages(manager) && !manager.GetComms()) break;
    }
    if (!manager.GetComms()) return;
    room.FillPlayers(manager, &list, nullptr);
    if (room.GetPlayerCount() < 0 || room.GetPlayerCount() > GS_MPLocalWifiGameRoom::kEntries) std::abort();
    if (server) {
        room.StartRace(manager);
        for (const MpPlayerDetails& player : manager.m_players)
            if (player.status != 0 && (player.playerId < 0 || player.playerId >= mp::kMaxPlayers)) std::abort();
    }
    manager.MP_Disconnect();
}

void ServerList(const std::uint8_t* data, std::size_t size) {
    MpRaceManager manager;
    auto* comms = new SocketlessComms(&manager);
    manager.m_pComms = comms;
    constexpr std::size_t kRecord = mp::kDeviceInfoSize + mp::kNameSize;
    for (std::size_t at = 0; at + kRecord <= size; at += kRecord) {
        auto* record = new DeviceRecord();
        std::memcpy(record->info, data + at, mp::kDeviceInfoSize);
        std::memcpy(record->name, data + at + mp::kDeviceInfoSize, mp::kNameSize);
        if (comms->AddDevice(record) < 0) {
            delete record;
            break;
        }
    }
    MenuSelector list(nullptr, -1, 9);
    list.SetColumnCount(5);
    const int rows = mplocal::FillServerList(list, *comms, nullptr);
    if (rows < 0 || rows > comms->CountKnownDevices() || rows != list.GetRowCount()) std::abort();
    for (int row = 0; row < rows; ++row)
        if (mplocal::ListedServerSlot(*comms, row) < 0) std::abort();
    if (mplocal::ListedServerSlot(*comms, rows) >= 0) std::abort();
    manager.MP_Disconnect();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > static_cast<std::size_t>(mp::kMaxReceiveSize - mp::kHeaderSize)) return 0;
    std::vector<std::uint8_t> datagram(mp::kHeaderSize + size);
    std::copy(data, data + size, datagram.begin() + mp::kHeaderSize);
    Room(datagram, true);
    Room(datagram, false);
    ServerList(data, size);
    return 0;
}
