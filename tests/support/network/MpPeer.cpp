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
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Network/Comms.h"
#include "Network/NetworkSettings.h"
#include "application/GameUtils.h"
#include "application/services/Placeholders.h"
#include "support/network/MpRaceSide.h"

namespace {
long long MonotonicMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}
constexpr int kRaceReportMs = 3000;
constexpr int kGiveUpMs = 60000;

int HostRace() {
    testsupport::MpRaceSide side;
    if (!side.Start()) {
        std::printf("FAILED %s\n", side.error().c_str());
        return 1;
    }
    MpRaceManager& manager = side.mp();
    manager.m_nPlayerLimit = 2;
    if (!manager.MP_StartServerWiFi(true)) {
        std::printf("FAILED\n");
        return 1;
    }
    std::printf("LISTENING\n");
    Comms* comms = manager.GetComms();
    enum { kWaiting, kSyncing, kRacing, kAfterReport } phase = kWaiting;
    const int deadline = GetTimeMs() + kGiveUpMs;
    int goTime = 0;
    while (GetTimeMs() < deadline) {
        if (phase == kWaiting) {
            comms->Update();
            if (comms->CountConnectedDevices() > 0) {
                std::printf("CONNECTED\n");
                side.ServerStartLoading();
                phase = kSyncing;
            }
        } else if (phase == kSyncing) {
            comms->Update();
            if (manager.MP_SyncStart()) {
                goTime = manager.GetSharedTime();
                std::printf("GO\n");
                phase = kRacing;
            }
        } else {
            const testsupport::MpRaceSide::Sample sample = side.Frame();
            if (phase == kRacing) {
                std::printf("%s\n%s\n", testsupport::MpRaceSide::Format("OWN", sample.time, sample.own).c_str(),
                            testsupport::MpRaceSide::Format("SEEN", sample.time, sample.seen).c_str());
                if (sample.time - goTime >= kRaceReportMs) {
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

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    NetworkSettings settings;
    settings.port = argv[1];
    settings.broadcast = "127.255.255.255";
    SetNetworkSettings(settings);
    if (argc >= 3 && std::strcmp(argv[2], "race") == 0) return HostRace();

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
