#pragma once
// The multiplayer front end's routing screens and its local Wi-Fi road: the
// multiplayer main menu (screen 7), the local and online error screens (13,
// 24), the create-or-join choice (8), the list of local servers (10) and the
// local game room (11) in which the host and the joined players wait, show
// their cars and readiness, until the host starts the race.
#include <cstdint>

#include "Network/MpProtocol.h"
#include "states/GameState.h"

class CarDataFile;
class Comms;
class MenuSelector;
class MpMessageReader;
class MpRaceManager;
class TrackList;

// The automatic test login: 0 none, 1 asked for, 2 under way; whether it
// creates a game; the account it uses. Nothing in the game sets them.
extern int g_nAutoLoginState;
extern bool g_bAutoLoginCreate;
constexpr int kAutoLoginNameSize = 64;
extern char g_autoLoginName[kAutoLoginNameSize];

class GS_MPMain : public GameState {
public:
    const char* GetName() const override { return "GS_MPMain"; }
    void Enter() override;
    void Update(int dtMs) override;
};

class GS_MPLocalError : public GameState {
public:
    static constexpr int kBackDelayMs = 600;
    const char* GetName() const override { return "GS_MPLocalError"; }
    void Enter() override;
    void Update(int dtMs) override;
};

class GS_MPOnlineError : public GameState {
public:
    static constexpr int kBackDelayMs = 500;
    const char* GetName() const override { return "GS_MPOnlineError"; }
    void Enter() override;
    void Update(int dtMs) override;
};

class GS_MPLocalWifi : public GameState {
public:
    static constexpr int kBackDelayMs = 500;
    const char* GetName() const override { return "GS_MPLocalWifi"; }
    void Update(int dtMs) override;
};

class GS_MPLocalWifiJoin : public GameState {
public:
    const char* GetName() const override { return "GS_MPLocalWifiJoin"; }
    void Enter() override;
    void Resume() override;
    void Update(int dtMs) override;
    int GetSelectedRow() const { return m_selectedRow; }

private:
    void ClearSelection();
    void RefreshList();
    void Connect();

    int m_selectedRow = -1;
};

class GS_MPLocalWifiGameRoom : public GameState {
public:
    static constexpr int kBackDelayMs = 500;
    static constexpr int kDetailsTimeoutMs = 5000;
    static constexpr int kEntries = 32;
    static constexpr int kStartText = 0x50032;
    static constexpr int kReadyText = 0x50031;

    struct Entry {
        char name[mp::kNameSize + 1];
        int params[6];
        bool ready;
    };

    const char* GetName() const override { return "GS_MPLocalWifiGameRoom"; }
    void Enter() override;
    void Update(int dtMs) override;

    // Takes the transport's queued messages until the queue is empty or one
    // of them changes the screen; true in that case.
    bool HandleMessages(MpRaceManager& mp);
    // The host starts the race: every connected player gets its record and
    // the start of loading.
    void StartRace(MpRaceManager& mp);
    // The player list (may be null) from the transport's records (host) or
    // the last lobby details (client); the host learns whether every joined
    // player is ready.
    void FillPlayers(MpRaceManager& mp, MenuSelector* list, const CarDataFile* cars);

    int GetPlayerCount() const { return m_playerCount; }
    const Entry& GetEntry(int index) const { return m_entries[index]; }
    bool IsReady() const { return m_ready; }
    bool HasDetails() const { return m_detailsReceived; }

private:
    void ResetClientSide();
    void ReadLobbyDetails(MpMessageReader& reader);
    void SendOwnDetails(MpRaceManager& mp);

    int m_lastConnectedCount = 0;
    bool m_roomChanged = false;
    std::uint32_t m_lastDetailsCounter = 0;
    bool m_detailsReceived = false;
    int m_enteredAt = 0;
    int m_playerCount = 0;
    bool m_ready = false;
    Entry m_entries[kEntries] = {};
};

namespace mplocal {

// Icon frames of a server's car class (device info byte 4) and game mode
// (byte 1); -1 for a value without one.
int ClassIconFrame(int carClass);
int ModeIconFrame(int mode);
// The device slot of the n-th listed server: known devices in slot order,
// full ones (players equal to maximum) left out; -1 when there is none.
int ListedServerSlot(const Comms& comms, int row);
// Fills the server list from the transport's device table; the rows listed.
int FillServerList(MenuSelector& list, const Comms& comms, const TrackList* tracks);
// The display name of a car row; empty for a value that is no row.
const char* CarName(const CarDataFile* cars, int car);

} // namespace mplocal
