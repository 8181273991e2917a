// A local multiplayer server for the two-process loopback test. It hosts on
// the UDP port given as its argument (all local addresses, so loopback
// broadcasts reach it), reports on stdout, line by line:
//   LISTENING                 the server socket is bound
//   CONNECTED <name>          a client joined
//   GO                        the synchronised start fired
//   CLOCK <monotonic us> <shared ms>
//   REMOVED                   the client left; the program ends
// and gives up after 60 s.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "Network/Comms.h"
#include "Network/NetworkSettings.h"
#include "application/GameUtils.h"
#include "application/services/Placeholders.h"

namespace {
long long MonotonicMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    NetworkSettings settings;
    settings.port = argv[1];
    settings.broadcast = "127.255.255.255";
    SetNetworkSettings(settings);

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
    const int deadline = GetTimeMs() + 60000;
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
