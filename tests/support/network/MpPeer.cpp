// A local multiplayer server for the two-process loopback tests. It hosts on
// the UDP port given as its first argument (all local addresses, so loopback
// broadcasts reach it), reports on stdout, line by line:
//   LISTENING                 the server socket is bound
//   CONNECTED <name>          a client joined
//   GO                        the synchronised start fired
//   CLOCK <monotonic us> <shared ms>
//   REMOVED                   the client left; the program ends
// and gives up after 60 s.
//
// With "race" as its second argument it hosts a race instead, in a game of
// its own on the generated test track: once a client joined it starts the
// loading, synchronises the start and then runs race frames, reporting
//   OWN <shared ms> <x> <y> <z>   where its own car is in that frame
//   SEEN <shared ms> <x> <y> <z>  where it shows the client's car
// for 3 s of shared time after GO, then DONE; it keeps racing until the
// client quits and ends with QUIT <the race manager's quit flag>.
// "race <ms>" reports that many ms of race instead of 3 s; "race <ms>
// surging" drives the cars with surges of speed (MpRaceSide::Pace).
//
// With "room <track row>" it hosts a game room as the game's own does: the
// room's details go out whenever a player joins or changes, and once every
// joined player is ready it starts the loading on that track, reporting
//   CONNECTED <name>, READY <name>, LOADING, GO, DONE after 3 s, then
//   QUIT <flag>
// when the player leaves the race (it races as in "race" meanwhile, the OWN
// and SEEN lines going on until the end: the game's countdown follows the
// synchronised start).
// With "join" it finds a room by broadcast, joins it, turns ready once the
// room's details arrive and races once the host starts, reporting
//   CONNECTED, ROOM <players>, READY, LOADING <own player> <track>, GO,
//   DONE after 3 s of race, then QUIT <flag> when the host is gone (the
//   OWN and SEEN lines all along the race, as in "room")
// (FAILED when the start of loading is refused).
// With "online <track row>" it is the game server of an online race, which
// the players find at the address and port the lobby names: the first player
// to connect gets the start of loading on that track, as the game's own
// server sends it, reporting
//   CONNECTED <name>, LOADING, then GO and QUIT <flag> as in "room";
// as the server it counts the player's laps (each return of the player's
// car near where it was at GO, after it went far from there), which it
// sends with the car's state as the game's own server does, reporting
//   LAP <laps done>
// and once the player's car reports its finish, the server's own car
// (which never finishes) places it first and tells it so, reporting
//   FINISHED <place> <race ms>
// It never kicks the player for lag: a game under the sanitizers may run
// its frames slower than real time.
// With "online <track row> <ms>" the player's laps are all done that many
// ms after GO instead (a race cut short to its finish).
// It gives up 180 s after its start (a whole race).
// SEEN lines of frames with no recent state of the other car end in "late".
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Network/Comms.h"
#include "Network/MpMessageBuffer.h"
#include "Network/MpProtocol.h"
#include "Network/MpRaceManager.h"
#include "Network/NetworkSettings.h"
#include "application/Game.h"
#include "application/GameUtils.h"
#include "cars/RaceCar.h"
#include "support/network/MpRaceSide.h"

namespace {
long long MonotonicMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}
constexpr int kRaceReportMs = 3000;
constexpr int kGiveUpMs = 60000;
constexpr int kOnlineGiveUpMs = 180000;
// A lap of the client's car: farther than this from its place at GO, then
// back within the other.
constexpr float kLapAwayMetres = 60.0f;
constexpr float kLapBackMetres = 20.0f;

// Which race frames report the OWN and SEEN lines.
enum Report { kReportNone, kReportFirst, kReportAlways };

// The synchronised start and the race frames after it, for either side:
// GO, the OWN and SEEN lines (for the first 3 s or the whole race, as
// `report` says), DONE after 3 s, and QUIT once the other side is gone.
// With `placeFinisher` (a server's part) the client's laps are counted
// from where the client shows its car, and the client's car, once it
// reports its finish, is placed first and told so.
// A `lapsDoneAtMs` of 0 or more counts all the client's laps as done that
// long after GO.
int SyncAndRace(testsupport::MpRaceSide& side, int deadline, Report report, bool placeFinisher = false,
                int lapsDoneAtMs = -1, int reportMs = kRaceReportMs) {
    MpRaceManager& manager = side.mp();
    Comms* comms = manager.GetComms();
    enum { kSyncing, kRacing, kAfterReport } phase = kSyncing;
    int goTime = 0;
    bool placed = false;
    // The place goes out with the frame after the one that saw the finish.
    bool placeDue = false;
    int placeTime = 0;
    // The client's car at GO, whether it went far from there, its laps.
    bool started = false, away = false;
    zorvex::core::vector3df start;
    int laps = 0;
    while (GetTimeMs() < deadline) {
        if (phase == kSyncing) {
            comms->Update();
            if (manager.MP_SyncStart()) {
                goTime = manager.GetSharedTime();
                std::printf("GO\n");
                phase = kRacing;
            }
        } else {
            const testsupport::MpRaceSide::Sample sample = side.Frame([&] {
                if (!placeDue) return;
                placeDue = false;
                manager.MP_QueuePlayerFinished(1, placeTime, 1);
            });
            if (report == kReportAlways || (report == kReportFirst && phase == kRacing))
                std::printf("%s\n%s\n", testsupport::MpRaceSide::Format("OWN", sample.time, sample.own).c_str(),
                            testsupport::MpRaceSide::Format("SEEN", sample.time, sample.seen, sample.late).c_str());
            if (placeFinisher && !started && sample.seen.getLength() > 0.0f) {
                started = true;
                start = sample.seen;
            }
            // The lag kick counts from the first frame of lag: it never starts.
            if (placeFinisher) manager.m_playerRaceCounters[1] = 0;
            if (placeFinisher && started) {
                const float distance = sample.seen.getDistanceFrom(start);
                if (distance > kLapAwayMetres) away = true;
                if (away && distance < kLapBackMetres) {
                    away = false;
                    std::printf("LAP %d\n", ++laps);
                }
                const Game* game = Game::GetInstance();
                if (lapsDoneAtMs >= 0 && game && laps < game->GetLapCount() &&
                    sample.time - goTime >= lapsDoneAtMs) {
                    laps = game->GetLapCount();
                    std::printf("LAP %d\n", laps);
                }
                side.car(1).SetLap(laps + 1);
            }
            if (placeFinisher && !placed && side.car(1).HasFinished()) {
                placed = true;
                placeDue = true;
                placeTime = sample.time - goTime;
                std::printf("FINISHED 1 %d\n", sample.time - goTime);
            }
            if (phase == kRacing) {
                if (sample.time - goTime >= reportMs) {
                    std::printf("DONE\n");
                    phase = kAfterReport;
                }
            }
            if (!comms->HasConnectedDevices()) {
                std::printf("QUIT %d\n", manager.m_quitFlag);
                return 0;
            }
        }
        usleep(phase >= kRacing ? 10000 : 1000);
    }
    return 1;
}

// The kit's game reads its own network settings on starting; the peer's
// port and loopback broadcast are put back after it.
bool StartSide(testsupport::MpRaceSide& side, const NetworkSettings& settings) {
    if (!side.Start()) {
        std::printf("FAILED %s\n", side.error().c_str());
        return false;
    }
    SetNetworkSettings(settings);
    return true;
}

// The kit started, the selected track row set (-1: the kit's own) and a
// server for two players listening; false once FAILED is reported.
bool StartHosting(testsupport::MpRaceSide& side, const NetworkSettings& settings, int track) {
    if (!StartSide(side, settings)) return false;
    if (Game* game = Game::GetInstance(); game && track >= 0) game->SetSelectedTrack(track);
    side.mp().m_nPlayerLimit = 2;
    if (!side.mp().MP_StartServerWiFi(true)) {
        std::printf("FAILED\n");
        return false;
    }
    std::printf("LISTENING\n");
    return true;
}

// Polls the hosting transport until a client has connected; false at the
// deadline.
bool AwaitClient(Comms& comms, int deadline) {
    while (GetTimeMs() < deadline) {
        comms.Update();
        if (comms.CountConnectedDevices() > 0) return true;
        usleep(1000);
    }
    return false;
}

int HostRace(const NetworkSettings& settings, int reportMs) {
    testsupport::MpRaceSide side;
    if (!StartHosting(side, settings, -1)) return 1;
    const int deadline = GetTimeMs() + kGiveUpMs;
    if (!AwaitClient(*side.mp().GetComms(), deadline)) return 1;
    std::printf("CONNECTED\n");
    side.ServerStartLoading();
    return SyncAndRace(side, deadline, kReportFirst, false, -1, reportMs);
}

// An online race's game server on that track row: the first player to
// connect starts the race.
int ServeOnlineRace(const NetworkSettings& settings, int track, int lapsDoneAtMs) {
    testsupport::MpRaceSide side;
    if (!StartHosting(side, settings, track)) return 1;
    Comms& comms = *side.mp().GetComms();
    const int deadline = GetTimeMs() + kOnlineGiveUpMs;
    if (!AwaitClient(comms, deadline)) return 1;
    const DeviceRecord* joined = comms.GetDevice(comms.GetKnownDeviceSlot(1));
    std::printf("CONNECTED %.20s\n", joined ? joined->name : "");
    side.ServerStartLoading();
    std::printf("LOADING\n");
    return SyncAndRace(side, deadline, kReportNone, true, lapsDoneAtMs);
}

// A game room's host: the room goes out on every change; LOBBYNAMES from a
// joined player carries its name, car, profile bytes and ready byte.
int HostRoom(const NetworkSettings& settings, int track) {
    testsupport::MpRaceSide side;
    if (!StartHosting(side, settings, track)) return 1;
    MpRaceManager& manager = side.mp();
    Comms* comms = manager.GetComms();
    const int deadline = GetTimeMs() + kGiveUpMs;
    int connected = 0;
    while (GetTimeMs() < deadline) {
        comms->Update();
        bool changed = false;
        int length = 0;
        int device = -1;
        while (const std::uint8_t* bytes = comms->QueueGet(&length, &device)) {
            MpMessageReader reader(bytes, length);
            if (reader.ReadU8() != mp::MP_MESSAGE_LOBBYNAMES || !comms->IsDeviceConnected(device) ||
                !comms->m_devices[device])
                continue;
            char name[mp::kNameSize + 1] = {};
            std::uint8_t details[7] = {};
            reader.ReadBytes(name, mp::kNameSize);
            reader.ReadBytes(details, sizeof details);
            if (reader.HasOverflow()) continue;
            DeviceRecord* record = comms->m_devices[device];
            std::memcpy(record->name, name, sizeof name);
            std::memcpy(record->info + mp::deviceinfo::kCar, details, sizeof details);
            if (details[6] == 1) std::printf("READY %s\n", name);
            changed = true;
        }
        if (comms->CountConnectedDevices() != connected) {
            connected = comms->CountConnectedDevices();
            const DeviceRecord* joined = connected > 0 ? comms->GetDevice(comms->GetKnownDeviceSlot(1)) : nullptr;
            if (joined) std::printf("CONNECTED %.20s\n", joined->name);
            changed = true;
        }
        if (changed) manager.MP_ServerSendLocalLobbyDetails();
        bool allReady = connected > 0;
        for (int slot = 0; slot < mp::kMaxDevices; ++slot)
            if (comms->IsDeviceConnected(slot) && comms->GetDevice(slot))
                allReady = allReady && comms->GetDevice(slot)->info[mp::deviceinfo::kReady] == 1;
        if (allReady) {
            side.ServerStartLoading();
            std::printf("LOADING\n");
            return SyncAndRace(side, deadline, kReportAlways);
        }
        usleep(1000);
    }
    return 1;
}

// A player: finds the first room, joins, turns ready on its details and
// takes the start of loading from the host.
int JoinRoom(const NetworkSettings& settings) {
    testsupport::MpRaceSide side;
    if (!StartSide(side, settings)) return 1;
    MpRaceManager& manager = side.mp();
    if (!manager.MP_StartClientWiFi(true)) {
        std::printf("FAILED\n");
        return 1;
    }
    Comms* comms = manager.GetComms();
    const int deadline = GetTimeMs() + kGiveUpMs;
    bool asked = false, connected = false, ready = false;
    while (GetTimeMs() < deadline) {
        comms->Update();
        if (!asked && comms->CountKnownDevices() > 0) asked = comms->ConnectToServer(comms->GetKnownDeviceSlot(0));
        if (asked && !connected && comms->IsDeviceConnected(0)) {
            connected = true;
            std::printf("CONNECTED\n");
        }
        int length = 0;
        int device = -1;
        while (const std::uint8_t* bytes = comms->QueueGet(&length, &device)) {
            if (device != 0) continue;
            MpMessageReader reader(bytes, length);
            const int type = reader.ReadU8();
            if (type == mp::MP_MESSAGE_LOBBYDETAILS && !ready) {
                reader.ReadU32();
                reader.ReadU8();
                reader.ReadU8();
                std::uint8_t host[mp::kNameSize + 7];
                reader.ReadBytes(host, sizeof host);
                std::printf("ROOM %d\n", reader.ReadU8());
                const std::uint8_t details[7] = {0, 0, 0, 0, 0, 0, 1};
                manager.SetLocalPlayerDetails(details[0], details + 1, details[6]);
                manager.MP_SendLobbyNames(details);
                ready = true;
                std::printf("READY\n");
            } else if (type == mp::MP_MESSAGE_STARTLOADING) {
                if (!manager.OnStartLoading(reader)) {
                    std::printf("FAILED start of loading\n");
                    return 1;
                }
                const Game* game = Game::GetInstance();
                std::printf("LOADING %d %d\n", manager.m_nPlayerIdx, game ? game->GetSelectedTrack() : -1);
                return SyncAndRace(side, deadline, kReportAlways);
            }
        }
        usleep(1000);
    }
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    NetworkSettings settings;
    settings.port = argv[1];
    settings.broadcast = "127.255.255.255";
    SetNetworkSettings(settings);
    if (argc >= 3 && std::strcmp(argv[2], "race") == 0) {
        if (argc >= 5 && std::strcmp(argv[4], "surging") == 0)
            testsupport::MpRaceSide::SetPace(testsupport::MpRaceSide::Pace::kSurging);
        return HostRace(settings, argc >= 4 ? std::atoi(argv[3]) : kRaceReportMs);
    }
    if (argc >= 4 && std::strcmp(argv[2], "room") == 0) return HostRoom(settings, std::atoi(argv[3]));
    if (argc >= 3 && std::strcmp(argv[2], "join") == 0) return JoinRoom(settings);
    if (argc >= 4 && std::strcmp(argv[2], "online") == 0)
        return ServeOnlineRace(settings, std::atoi(argv[3]), argc >= 5 ? std::atoi(argv[4]) : -1);

    auto* manager = new MpRaceManager();
    manager->m_nPlayerLimit = 4;
    if (!manager->MP_StartServerWiFi(true)) {
        std::printf("FAILED\n");
        delete manager;
        return 1;
    }
    std::printf("LISTENING\n");
    Comms* comms = manager->GetComms();
    enum { kWaiting, kSyncing, kRunning } phase = kWaiting;
    const int deadline = GetTimeMs() + kGiveUpMs;
    int result = 1;
    while (GetTimeMs() < deadline) {
        comms->Update();
        if (phase == kWaiting && comms->CountConnectedDevices() > 0) {
            const int device = comms->GetKnownDeviceSlot(1);
            std::printf("CONNECTED %.20s\n", comms->GetDevice(device) ? comms->GetDevice(device)->name : "");
            phase = kSyncing;
        } else if (phase == kSyncing && manager->MP_SyncStart()) {
            const long long before = MonotonicMicros();
            const int shared = manager->GetSharedTime();
            const long long after = MonotonicMicros();
            std::printf("GO\nCLOCK %lld %d\n", (before + after) / 2, shared);
            phase = kRunning;
        } else if (phase == kRunning) {
            manager->MP_HandleIncomingMessages();
            if (comms->CountConnectedDevices() == 0) {
                std::printf("REMOVED\n");
                result = 0;
                break;
            }
        }
        usleep(1000);
    }
    delete manager;
    return result;
}
