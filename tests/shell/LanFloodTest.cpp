// Two game processes meet in a local room while a stranger floods the host's
// port: each the real program through the road harness (drivon_lan_side),
// one hosting from the multiplayer menu, the other finding it in the server
// list, joining, visiting the garage and coming back, turning ready. From
// the moment the host's room opens until the joiner is back from the
// garage, the stranger sends 10,000 datagrams a second (random ones of up
// to 65,507 bytes, discoveries, forged packets of the game) at the host's
// port. The joiner gets into the room each time and the race starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/NetworkFakes.h"
#include "support/SampleData.h"
#include "support/TestSupport.h"
#include "support/network/StrangerFlood.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs of the road under the flood (each about 40 s of two processes).
constexpr int kRuns = 2;
// The flood's own bounds: it stops by itself after these.
constexpr int kPerSecond = 10000;
constexpr long kMostDatagrams = 200000;
constexpr std::chrono::seconds kLongestFlood{20};
// It goes on this long after the joiner is back in the room (its details
// after the garage and its ready go up inside it).
constexpr std::chrono::milliseconds kFloodAfterTheGarage{2000};

// One side's road: the screens reached, when the test read them.
struct Side {
    std::map<std::string, Clock::time_point> reached;
    std::vector<std::string> order;
    std::string failure;

    void Take(const std::string& line, Clock::time_point at) {
        if (line.rfind("LAN AT ", 0) == 0) {
            const std::string screen = line.substr(7);
            if (!reached.count(screen)) reached[screen] = at;
            order.push_back(screen);
        } else if (line.rfind("LAN FAIL ", 0) == 0) {
            failure = line.substr(9);
        } else if (line.rfind("LAN LOST ", 0) == 0) {
            failure = "connection lost, text " + line.substr(9);
        }
    }
    bool Reached(const std::string& screen) const { return reached.count(screen) > 0; }
};

struct FloodRun {
    Side host, join;
    testsupport::StrangerFlood::Counts flood;
    Clock::time_point floodStart{}, floodEnd{};
    double wallSeconds = 0;
    // Whether the flood was on when the joiner came into the room and when
    // it came back from the garage.
    bool Inside(const Side& side, const std::string& screen) const {
        const auto found = side.reached.find(screen);
        return found != side.reached.end() && floodStart != Clock::time_point{} && found->second >= floodStart &&
               found->second <= floodEnd;
    }
};

// The sample data set, written once into a folder the programs only read.
std::string SharedResources() {
    static testsupport::TempDir folder;
    static const std::string written = [] {
        std::string error;
        if (!testsupport::WriteSampleData(folder.path() + "res", error)) {
            std::printf("the sample data set: %s\n", error.c_str());
            return std::string();
        }
        return folder.path().substr(0, folder.path().size() - 1);
    }();
    return written;
}

// Both programs from the menus until both drive (or one fails, or 3
// minutes pass), the flood at the host's port from the host's room on.
FloodRun RunUnderFlood(std::uint32_t seed) {
    FloodRun run;
    const auto start = Clock::now();
    const int port = testsupport::FreeUdpPort();
    testsupport::TempDir words;
    const std::string resources = SharedResources();
    // Nobody leaves the debriefing: the run ends at the race's start.
    const std::string leave = words.path() + "leave";
    std::unique_ptr<testsupport::PeerProcess> host, join;
    {
        const std::string temporary = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        setenv("TMPDIR", words.path().c_str(), 1);
        host = std::make_unique<testsupport::PeerProcess>(
            DRIVON_LAN_SIDE,
            std::vector<std::string>{"host", std::to_string(port), "127.255.255.255", leave, resources});
        join = std::make_unique<testsupport::PeerProcess>(
            DRIVON_LAN_SIDE,
            std::vector<std::string>{"join", std::to_string(port), "127.255.255.255", leave, resources});
        if (temporary.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", temporary.c_str(), 1);
    }
    std::unique_ptr<testsupport::StrangerFlood> flood;
    const auto limit = start + std::chrono::minutes(3);
    while (Clock::now() < limit) {
        const auto now = Clock::now();
        for (std::string l = host->Line(); !l.empty(); l = host->Line()) run.host.Take(l, now);
        for (std::string l = join->Line(); !l.empty(); l = join->Line()) run.join.Take(l, now);
        if (!flood && run.host.Reached("game room")) {
            flood = std::make_unique<testsupport::StrangerFlood>(
                port, testsupport::StrangerFlood::Limits{kPerSecond, kMostDatagrams, kLongestFlood, 8, seed});
            run.floodStart = Clock::now();
        }
        if (flood && run.floodEnd == Clock::time_point{}) {
            const auto back = run.join.reached.find("game room again");
            const bool over = !flood->Running() || (back != run.join.reached.end() &&
                                                    Clock::now() - back->second > kFloodAfterTheGarage);
            if (over) {
                flood->Stop();
                run.floodEnd = Clock::now();
            }
        }
        if (!run.host.failure.empty() || !run.join.failure.empty()) break;
        if (run.host.Reached("driving") && run.join.Reached("driving")) break;
        if (host->Ended() || join->Ended()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (flood) {
        flood->Stop();
        if (run.floodEnd == Clock::time_point{}) run.floodEnd = Clock::now();
        run.flood = flood->counts();
    }
    run.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    return run;
}

void Print(int index, const FloodRun& run) {
    const auto& f = run.flood;
    std::printf("run %d: wall %.1f s; flood %.1f s: %ld datagrams (%.0f a second): %ld random (%ld of them over "
                "1024 bytes), %ld discoveries, %ld forged; %ld sends refused\n",
                index, run.wallSeconds, f.seconds, f.Sent(), f.seconds > 0 ? f.Sent() / f.seconds : 0.0, f.random,
                f.large, f.discoveries, f.forged, f.refused);
    for (const Side* side : {&run.host, &run.join}) {
        std::printf("  %s:", side == &run.host ? "host  " : "joiner");
        for (const std::string& screen : side->order) {
            const auto at = side->reached.at(screen);
            const bool flooded = at >= run.floodStart && at <= run.floodEnd;
            std::printf(" [%s%s]", screen.c_str(), flooded ? " *" : "");
        }
        std::printf("%s%s\n", side->failure.empty() ? "" : "; failed: ", side->failure.c_str());
    }
}

TEST(LanFlood, TheJoinerGetsIntoTheRoomAndTheRaceStarts) {
    ASSERT_FALSE(SharedResources().empty());
    std::printf("(* the screen came while the flood was on)\n");
    int started = 0;
    for (int index = 0; index < kRuns; ++index) {
        const FloodRun run = RunUnderFlood(20261219u + static_cast<std::uint32_t>(index));
        Print(index + 1, run);
        SCOPED_TRACE("run " + std::to_string(index + 1));
        EXPECT_EQ(run.host.failure, "");
        EXPECT_EQ(run.join.failure, "");
        // The flood was as heavy as meant, and on while the joiner joined
        // and came back from the garage.
        EXPECT_GE(run.flood.Sent(), 5L * kPerSecond) << "the flood was not sent";
        EXPECT_TRUE(run.Inside(run.join, "game room")) << "the joiner joined outside the flood";
        EXPECT_TRUE(run.Inside(run.join, "game room again")) << "the joiner came back outside the flood";
        for (const Side* side : {&run.host, &run.join})
            for (const char* screen : {"game room", "room garage", "game room again", "synchronised start", "driving"})
                EXPECT_TRUE(side->Reached(screen)) << (side == &run.host ? "host: " : "joiner: ") << screen;
        if (run.Inside(run.join, "game room") && run.Inside(run.join, "game room again") &&
            run.host.Reached("driving") && run.join.Reached("driving"))
            ++started;
    }
    std::printf("the joiner joined and came back from the garage inside the flood, and the race started, in %d of "
                "%d runs\n",
                started, kRuns);
}

} // namespace
