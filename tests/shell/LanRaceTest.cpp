// Two game processes race each other on loopback: each the real program
// through the road harness (drivon_lan_side), one hosting from the
// multiplayer menu, the other finding it in the server list and joining.
// Each side checks against the other where it draws the other's car, the
// places and the finish order, and what its profile saved; the same race
// through a relay that drops, delays and reorders datagrams; and one process
// killed in the middle of the race.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Network/MpProtocol.h"
#include "support/GameDataWriters.h"
#include "support/NetworkFakes.h"
#include "support/SampleData.h"
#include "support/TestSupport.h"

namespace {

// Where a car was driven or drawn, on the machine's monotonic clock (ms).
struct Point {
    double t = 0;
    double x = 0, y = 0, z = 0;
};

double Distance(const Point& a, const Point& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// A box on the screen (game pixels); `shown` false when it did not show.
struct ScreenBox {
    bool shown = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Overlaps(const ScreenBox& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// Both cars' places as one side's race gave them at a moment, and whether
// each was "racing", "finished" or "out" (of the race).
struct Standing {
    int ownPlace = 0, otherPlace = 0;
    std::string own, other;
};

// One side's report, read from its "LAN ..." lines.
struct SideReport {
    std::vector<std::string> screens;
    int width = 0, height = 0;  // the game's screen
    // What the debriefing's page drew, by "<moment> <part>".
    std::map<std::string, ScreenBox> drawn;
    std::set<std::string> inList;
    std::vector<std::string> rows, early;
    std::vector<Standing> standings;
    std::string left;
    std::vector<Point> own, seen;
    std::map<int, std::pair<int, int>> results;  // racer -> place, finish ms
    int player = -1;
    std::string track, saved, lost, folder, failure;
    bool done = false;

    void Take(const std::string& line) {
        if (line.rfind("LAN ", 0) != 0) return;
        std::istringstream in(line.substr(4));
        std::string tag;
        in >> tag;
        std::string rest;
        std::getline(in >> std::ws, rest);
        std::istringstream values(rest);
        if (tag == "OWN" || tag == "SEEN") {
            Point p;
            values >> p.t >> p.x >> p.y >> p.z;
            (tag == "OWN" ? own : seen).push_back(p);
        } else if (tag == "AT") {
            screens.push_back(rest);
        } else if (tag == "PLAYER") {
            values >> player;
        } else if (tag == "TRACK") {
            track = rest;
        } else if (tag == "RESULT") {
            int racer = 0, place = 0, ms = 0;
            values >> racer >> place >> ms;
            results[racer] = {place, ms};
        } else if (tag == "SCREEN") {
            values >> width >> height;
        } else if (tag == "DRAWN") {
            std::string moment, part, first;
            values >> moment >> part >> first;
            ScreenBox& box = drawn[moment + " " + part];
            if (first != "offscreen") {
                box.shown = true;
                box.x0 = std::stod(first);
                values >> box.y0 >> box.x1 >> box.y1;
            }
        } else if (tag == "INLIST") {
            inList.insert(rest);
        } else if (tag == "ROW") {
            int row = 0;
            values >> row >> std::ws;
            std::string cells;
            std::getline(values, cells);
            rows.push_back(cells);
        } else if (tag == "EARLY") {
            int row = 0;
            values >> row >> std::ws;
            std::string cells;
            std::getline(values, cells);
            early.push_back(cells);
        } else if (tag == "STANDING") {
            Standing s;
            values >> s.ownPlace >> s.own >> s.otherPlace >> s.other;
            standings.push_back(s);
        } else if (tag == "LEFT") {
            left = rest;
        } else if (tag == "SAVED") {
            saved = rest;
        } else if (tag == "LOST") {
            lost = rest;
        } else if (tag == "FOLDER") {
            folder = rest;
        } else if (tag == "FAIL") {
            failure = rest;
        } else if (tag == "DONE") {
            done = true;
        }
    }
    bool Reached(const std::string& screen) const {
        return std::find(screens.begin(), screens.end(), screen) != screens.end();
    }
    // The first of the menus after the race that the side came to.
    std::string MenuAfterTheRace() const {
        const auto debrief = std::find(screens.begin(), screens.end(), "debriefing");
        for (auto it = debrief; it != screens.end(); ++it)
            if (*it == "local choice again" || *it == "multiplayer menu again" || *it == "main menu again") return *it;
        return "";
    }
    // The car's driven position at `t`, linear between the two reports
    // around it when they lie within `gapMs`; false when none do.
    bool DrivenAt(double t, double gapMs, Point& at) const {
        auto next = std::lower_bound(own.begin(), own.end(), t, [](const Point& p, double v) { return p.t < v; });
        if (next == own.begin() || next == own.end()) return false;
        const Point& a = *std::prev(next);
        const Point& b = *next;
        if (b.t - a.t > gapMs) return false;
        const double f = b.t > a.t ? (t - a.t) / (b.t - a.t) : 0.0;
        at = {t, a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
        return true;
    }
};

using testsupport::FaultRelay;

// How one race goes: through the relay or straight, and whether the joining
// process is killed some seconds after its driving began; or through the
// relay without its shares of faults, losing one chosen message, and ended
// (both processes killed) once both sides drive. A race to the end is one
// lap long (`oneLap`); a race cut short keeps the three laps of the sample
// track, so that the host is still racing when it notices the lost joiner.
struct RaceCase {
    const char* name;
    bool relay;
    int killJoinerAfterMs;  // 0: both race to the end
    FaultRelay::Loss loss{};  // type 0: none
    bool oneLap = false;
    // The host's window (the joiner's is 640 x 480; without a display the
    // largest is the offscreen display's 1024 x 768), and whether both sides
    // wait for the results list at the debriefing and report its page.
    const char* hostWindow = "640x480";
    bool lookAtTheDebriefing = false;
    // The race the host creates ("race" or "drag"), and the side whose
    // engine blows in a drag race (0 the host, 1 the joiner, -1 none),
    // there (`lateBlow`) only once the other car finished.
    const char* raceType = "race";
    int blower = -1;
    bool lateBlow = false;
};

// Where the other's car is drawn against where the other process drove it
// at the same moment, sampled once a second of driving (after the first):
// half the samples within kDrawnTypical, every one within kDrawnLargest
// (the two cars drive the same line and touch; the misses of up to ~30 m
// seen at such moments are reported by the table).
constexpr double kDrawnTypical = 3.0;
constexpr double kDrawnLargest = 45.0;
// The two sides' finish times of a car agree within this (ms).
constexpr int kFinishTimeAgreement = 250;
// Drawn-vs-driven samples each side takes at least over the one lap (about
// 22 s of driving, a sample a second): all but those lost to slow frames.
constexpr std::size_t kLapSamples = 10;
// The longest gap between two of the driver's frames across which its place
// is interpolated for a sample. Two sanitized game processes on two busy
// cores draw a frame in well over 100 ms, the host (which also serves) the
// slower: with a tighter gap none of the joiner's samples found the host's
// car driven, and the check lost its samples, not its misses.
constexpr double kDrivenGapMs = 300.0;

struct RaceRun {
    SideReport host, join;
    double wallSeconds = 0, cpuSeconds = 0;
    int hostStatus = -1, joinStatus = -1;
    FaultRelay::Counts relayed;
    long lost = 0;  // copies of the chosen message dropped
    std::vector<std::uint8_t> killedProfileAtGo, killedProfileAfter;
    bool resourcesKept = false;  // the shared resource folder as it was
};

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The sample data set, written once for every race of the test run into a
// folder the programs share and only read: "<folder>/res" and the files
// beside it; empty when it could not be written. With `oneLap` its first
// track (the one the race details offer first) is raced over one lap instead
// of three: from GO to the finish about 22 s instead of 47 s.
std::string SharedResources(bool oneLap = false) {
    const auto write = [](bool shortRace) {
        static testsupport::TempDir folders[2];
        testsupport::TempDir& folder = folders[shortRace ? 1 : 0];
        std::string error;
        if (!testsupport::WriteSampleData(folder.path() + "res", error)) {
            std::printf("the sample data set: %s\n", error.c_str());
            return std::string();
        }
        if (shortRace) {
            std::array<std::int32_t, 30> values = testsupport::SampleSetTrackValues(0);
            values[3] = 1;  // the laps of a race
            const std::string& file = testsupport::TrackFileNames().front();
            const std::string archive = folder.path() + "res/Track/" + file.substr(0, file.rfind('.')) + ".zip";
            if (!testsupport::WriteFile(archive, testsupport::TrackArchiveBytes(file, values, true))) {
                std::printf("cannot write %s\n", archive.c_str());
                return std::string();
            }
        }
        return folder.path().substr(0, folder.path().size() - 1);
    };
    if (oneLap) {
        static const std::string oneLapSet = write(true);
        return oneLapSet;
    }
    static const std::string threeLapSet = write(false);
    return threeLapSet;
}

// Every file under a folder with its size and last change.
std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> Listing(const std::string& root) {
    std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file()) out[it->path().string()] = {it->file_size(), it->last_write_time()};
    return out;
}

// How a side drives its engine in the race: "blow", "late" or "-".
std::string BlowWord(const RaceCase& c, int side) {
    return c.blower != side ? "-" : c.lateBlow ? "late" : "blow";
}

// The two processes started and their reports read until both ended.
RaceRun RunRace(const RaceCase& c) {
    RaceRun run;
    const double cpuBefore = testsupport::ChildrenCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const int port = testsupport::FreeUdpPort();
    {  // the relay and both programs end here, before their CPU time is read
        std::unique_ptr<FaultRelay> relay;
        if (c.loss.type != 0) {
            relay = std::make_unique<FaultRelay>(port);
            relay->Lose(c.loss);
        } else if (c.relay) {
            // The faults act from the first datagram on: the room, the start and
            // the race.
            relay = std::make_unique<FaultRelay>(port, FaultRelay::Faults{0.10, 0.10, 0.10, 60});
            relay->StartFaults();
        }
        // The race's folder: the leave file, and every folder the two programs
        // make (their temporary folder), so that a killed one leaves nothing
        // behind.
        testsupport::TempDir words;
        const std::string leave = words.path() + "leave";
        const std::string resources = SharedResources(c.oneLap);
        const auto resourcesBefore = Listing(resources);
        const std::string joinPort = std::to_string(relay ? relay->port() : port);
        const char* joinBroadcast = relay ? "127.0.0.1" : "127.255.255.255";
        std::unique_ptr<testsupport::PeerProcess> hostProcess, join;
        const std::string look = c.lookAtTheDebriefing ? "look" : "-";
        {
            const std::string temporary = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
            setenv("TMPDIR", words.path().c_str(), 1);
            hostProcess = std::make_unique<testsupport::PeerProcess>(
                DRIVON_LAN_SIDE,
                std::vector<std::string>{"host", std::to_string(port), "127.255.255.255", leave, resources,
                                         c.hostWindow, look, c.raceType, BlowWord(c, 0)});
            join = std::make_unique<testsupport::PeerProcess>(
                DRIVON_LAN_SIDE,
                std::vector<std::string>{"join", joinPort, joinBroadcast, leave, resources, "640x480", look,
                                         c.raceType, BlowWord(c, 1)});
            if (temporary.empty())
                unsetenv("TMPDIR");
            else
                setenv("TMPDIR", temporary.c_str(), 1);
        }
        testsupport::PeerProcess& host = *hostProcess;
        bool hostEnded = false, joinEnded = false, killed = false;
        std::chrono::steady_clock::time_point joinDriving{};
        const auto limit = start + std::chrono::minutes(5);
        while (!(hostEnded && joinEnded) && std::chrono::steady_clock::now() < limit) {
            for (std::string l = host.Line(); !l.empty(); l = host.Line()) run.host.Take(l);
            for (std::string l = join->Line(); !l.empty(); l = join->Line()) run.join.Take(l);
            // Both reported their results: both may leave.
            if (run.host.results.size() == 2 && run.join.results.size() == 2 && !std::filesystem::exists(leave))
                testsupport::WriteFile(leave, std::string("leave\n"));
            // A side that failed ends the race.
            if (!run.host.failure.empty() || !run.join.failure.empty()) break;
            if (c.loss.type != 0 && run.host.Reached("driving") && run.join.Reached("driving")) break;
            if (c.killJoinerAfterMs > 0 && !killed && run.join.Reached("driving")) {
                if (joinDriving == std::chrono::steady_clock::time_point{}) {
                    joinDriving = std::chrono::steady_clock::now();
                    run.killedProfileAtGo = ReadBytes(run.join.folder + "profile1.sav");
                }
                if (std::chrono::steady_clock::now() - joinDriving > std::chrono::milliseconds(c.killJoinerAfterMs)) {
                    join->Kill();
                    killed = true;
                    run.joinStatus = -9;
                }
            }
            if (!hostEnded && host.Ended()) {
                hostEnded = true;
                run.hostStatus = host.Wait();
            }
            if (!joinEnded && join->Ended()) {
                joinEnded = true;
                if (!killed) run.joinStatus = join->Wait();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (std::string l = host.Line(); !l.empty(); l = host.Line()) run.host.Take(l);
        for (std::string l = join->Line(); !l.empty(); l = join->Line()) run.join.Take(l);
        if (killed && !run.join.folder.empty()) run.killedProfileAfter = ReadBytes(run.join.folder + "profile1.sav");
        if (relay) {
            run.relayed = relay->counts();
            run.lost = relay->lost();
        }
        run.resourcesKept = Listing(resources) == resourcesBefore;
    }
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpuSeconds = testsupport::ChildrenCpuSeconds() - cpuBefore;
    return run;
}

// Where `seer` drew the other's car against where `driver` drove it, once a
// second from a second after the drawing began: the distances.
std::vector<double> DrawnDistances(const SideReport& seer, const SideReport& driver) {
    std::vector<double> out;
    if (seer.seen.empty()) return out;
    double next = seer.seen.front().t + 1000.0;
    for (const Point& drawn : seer.seen) {
        if (drawn.t < next) continue;
        Point driven;
        if (!driver.DrivenAt(drawn.t, kDrivenGapMs, driven)) continue;
        out.push_back(Distance(drawn, driven));
        next += 1000.0;
    }
    return out;
}

void PrintTable(const char* name, const RaceRun& run, const std::vector<double>& hostSees,
                const std::vector<double>& joinSees) {
    std::printf("%s: wall %.1f s, CPU %.1f s (both processes)\n", name, run.wallSeconds, run.cpuSeconds);
    std::printf("%-8s %-7s %-22s %-22s %-9s %s\n", "side", "player", "racer 0 place/ms", "racer 1 place/ms",
                "samples", "largest drawn-vs-driven distance (m)");
    const auto row = [](const char* side, const SideReport& r, const std::vector<double>& d) {
        auto cell = [&](int racer) {
            const auto found = r.results.find(racer);
            return found == r.results.end() ? std::string("-")
                                            : std::to_string(found->second.first) + " / " +
                                                  std::to_string(found->second.second);
        };
        const double worst = d.empty() ? 0.0 : *std::max_element(d.begin(), d.end());
        std::printf("%-8s %-7d %-22s %-22s %-9zu %.3f\n", side, r.player, cell(0).c_str(), cell(1).c_str(), d.size(),
                    worst);
    };
    row("host", run.host, hostSees);
    row("joiner", run.join, joinSees);
    for (const auto* d : {&hostSees, &joinSees}) {
        std::printf("%s sees (m, once a second):", d == &hostSees ? "host" : "joiner");
        for (double m : *d) std::printf(" %.2f", m);
        std::printf("\n");
    }
    for (const SideReport* side : {&run.host, &run.join}) {
        std::printf("%s went through:", side == &run.host ? "host" : "joiner");
        for (const std::string& screen : side->screens) std::printf(" [%s]", screen.c_str());
        std::printf("\n");
    }
    for (const SideReport* side : {&run.host, &run.join})
        std::printf("%s: last screen %s%s%s%s%s\n", side == &run.host ? "host" : "joiner",
                    side->screens.empty() ? "-" : side->screens.back().c_str(), side->failure.empty() ? "" : ", failed: ",
                    side->failure.c_str(), side->lost.empty() ? "" : ", connection lost, text ", side->lost.c_str());
    if (run.relayed.passed + run.relayed.dropped > 0)
        std::printf("relay: %ld passed, %ld dropped, %ld delayed, %ld reordered\n", run.relayed.passed,
                    run.relayed.dropped, run.relayed.delayed, run.relayed.reordered);
}

// The debriefing's page as the side drew it: while the results wait, the
// position line (and the continue button, which a local race shows from the
// start), apart; once they show, the continue button, the list's titles and
// a row per racer, each inside the screen, the rows inside the list's area
// and apart; the rows read a place, a name and the finish time.
void ExpectTheDebriefingInsideTheScreen(const SideReport& side, const char* name) {
    SCOPED_TRACE(std::string(name) + "'s debriefing at " + std::to_string(side.width) + " x " +
                 std::to_string(side.height));
    ASSERT_GT(side.width, 0) << "no screen reported";
    const auto inside = [&](const std::string& part) {
        const auto found = side.drawn.find(part);
        if (found == side.drawn.end()) return ::testing::AssertionFailure() << part << " is not drawn";
        const ScreenBox& b = found->second;
        if (!b.shown) return ::testing::AssertionFailure() << part << " does not show on screen";
        if (b.x0 < 0 || b.y0 < 0 || b.x1 > side.width || b.y1 > side.height)
            return ::testing::AssertionFailure() << part << " at (" << b.x0 << ", " << b.y0 << ")-(" << b.x1 << ", "
                                                 << b.y1 << ") is cut by the screen's edge";
        return ::testing::AssertionSuccess();
    };
    EXPECT_TRUE(inside("waiting position"));
    if (side.drawn.count("waiting continue") && side.drawn.count("waiting position")) {
        EXPECT_TRUE(inside("waiting continue"));
        EXPECT_FALSE(side.drawn.at("waiting continue").Overlaps(side.drawn.at("waiting position")))
            << "the continue button over the position line";
    }
    EXPECT_EQ(side.drawn.count("results position"), 0u) << "the position line gives way to the results";
    for (const char* part : {"results continue", "results titles", "results row0", "results row1"})
        EXPECT_TRUE(inside(part));
    EXPECT_EQ(side.drawn.count("results row2"), 0u) << "a row per racer";
    for (const char* row : {"row0", "row1"}) {
        EXPECT_TRUE(side.inList.count(row)) << row << " lies past the list's area, which cuts it off";
        if (side.drawn.count(std::string("results ") + row) && side.drawn.count("results continue")) {
            EXPECT_FALSE(side.drawn.at(std::string("results ") + row).Overlaps(side.drawn.at("results continue")))
                << "the continue button over " << row;
        }
    }
    if (side.drawn.count("results row0") && side.drawn.count("results row1")) {
        EXPECT_FALSE(side.drawn.at("results row0").Overlaps(side.drawn.at("results row1"))) << "the rows overlap";
    }
    ASSERT_EQ(side.rows.size(), 2u);
    for (std::size_t r = 0; r < 2; ++r) {
        std::istringstream cells(side.rows[r]);
        std::string place, player, time;
        std::getline(cells, place, '|');
        std::getline(cells, player, '|');
        std::getline(cells, time);
        EXPECT_EQ(place, std::to_string(r + 1)) << side.rows[r];
        EXPECT_FALSE(player.empty()) << side.rows[r];
        EXPECT_TRUE(time.size() == 9 && time[2] == ':' && time[5] == ':') << "a finish time: " << side.rows[r];
    }
}

// While one car's race is done (`done`: "finished" over the line, or "out"
// of the race) and the other still races, the places each side's race gives
// them: first for a finished car, last for one out, the other car the other
// place. A side learns the other car's change from the host's messages,
// which may bring its state and its place a few frames apart: the first
// report after each change is let pass. Returns how many reports counted.
int ExpectThePlacesWhileOneRaces(const SideReport& side, const char* name, const std::string& done) {
    int counted = 0;
    std::string before;
    for (const Standing& s : side.standings) {
        const std::string states = s.own + " " + s.other;
        const bool change = states != before;
        before = states;
        const bool ownDone = s.own == done && s.other == "racing";
        const bool otherDone = s.other == done && s.own == "racing";
        if ((!ownDone && !otherDone) || change) continue;
        ++counted;
        const int donePlace = done == "out" ? 2 : 1;
        EXPECT_EQ(ownDone ? s.ownPlace : s.otherPlace, donePlace)
            << name << ": the " << done << " car's place, its own " << s.own << " at " << s.ownPlace << ", the other "
            << s.other << " at " << s.otherPlace;
        EXPECT_EQ(ownDone ? s.otherPlace : s.ownPlace, 3 - donePlace)
            << name << ": the racing car's place, its own " << s.own << " at " << s.ownPlace << ", the other "
            << s.other << " at " << s.otherPlace;
    }
    return counted;
}

class LanRace : public ::testing::TestWithParam<RaceCase> {};

TEST_P(LanRace, BothSidesRaceToTheFinishAndAgree) {
    const RaceCase& c = GetParam();
    ASSERT_FALSE(SharedResources(c.oneLap).empty());
    const RaceRun run = RunRace(c);
    const std::vector<double> hostSees = DrawnDistances(run.host, run.join);
    const std::vector<double> joinSees = DrawnDistances(run.join, run.host);
    PrintTable(c.name, run, hostSees, joinSees);
    ASSERT_EQ(run.host.failure, "");
    ASSERT_EQ(run.join.failure, "");
    for (const SideReport* side : {&run.host, &run.join}) {
        EXPECT_TRUE(side->done);
        for (const char* screen : {"game room", "synchronised start", "driving", "debriefing", "main menu again"})
            EXPECT_TRUE(side->Reached(screen)) << screen;
        ASSERT_EQ(side->results.size(), 2u);
        // The profile saved holds what the game held at the main menu.
        std::istringstream saved(side->saved);
        std::string before, now, after;
        saved >> before >> now >> after;
        EXPECT_FALSE(after.empty());
        EXPECT_EQ(after, now) << "saved " << side->saved;
    }
    EXPECT_EQ(run.hostStatus, 0);
    EXPECT_EQ(run.joinStatus, 0);
    EXPECT_TRUE(run.resourcesKept) << "the programs only read the resources they share";
    EXPECT_EQ(run.host.player, 0);
    EXPECT_EQ(run.join.player, 1);
    EXPECT_EQ(run.host.track, run.join.track);
    EXPECT_EQ(run.host.track.substr(run.host.track.rfind(' ') + 1), "1") << "the one-lap race, " << run.host.track;
    for (const SideReport* side : {&run.host, &run.join})
        EXPECT_TRUE(side->Reached("room garage") && side->Reached("game room again"));
    // The same places on both sides, one car first and one second, the
    // first one's finish the earlier, and each finish time alike.
    for (int racer : {0, 1}) {
        const auto& h = run.host.results.at(racer);
        const auto& j = run.join.results.at(racer);
        EXPECT_EQ(h.first, j.first) << "racer " << racer;
        EXPECT_NEAR(h.second, j.second, kFinishTimeAgreement) << "racer " << racer;
    }
    const auto& first = run.host.results.at(0).first == 1 ? run.host.results.at(0) : run.host.results.at(1);
    const auto& second = run.host.results.at(0).first == 1 ? run.host.results.at(1) : run.host.results.at(0);
    EXPECT_EQ(first.first, 1);
    EXPECT_EQ(second.first, 2);
    EXPECT_LE(first.second, second.second);
    // While the first is over the line and the other races on.
    for (const SideReport* side : {&run.host, &run.join})
        ExpectThePlacesWhileOneRaces(*side, side == &run.host ? "host" : "joiner", "finished");

    // Each side's debriefing, and where its way out leads: its continue
    // button back into the local multiplayer menu (the side that leaves
    // first; the other then sees the link lost, whose button leads to the
    // main menu).
    if (c.lookAtTheDebriefing) {
        ExpectTheDebriefingInsideTheScreen(run.host, "the host");
        ExpectTheDebriefingInsideTheScreen(run.join, "the joiner");
    }
    EXPECT_TRUE(run.host.left == "continue" || run.join.left == "continue") << "neither left by continue";
    for (const SideReport* side : {&run.host, &run.join}) {
        const char* name = side == &run.host ? "host" : "joiner";
        if (side->left == "continue") {
            EXPECT_EQ(side->MenuAfterTheRace(), "local choice again") << name << " left by continue";
        } else {
            EXPECT_EQ(side->MenuAfterTheRace(), "main menu again") << name << " left by " << side->left;
        }
    }

    // Where each side draws the other's car.
    for (const std::vector<double>* d : {&hostSees, &joinSees}) {
        EXPECT_GE(d->size(), kLapSamples) << "a sample each second of the lap";
        if (d->empty()) continue;
        std::vector<double> sorted = *d;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_LE(sorted[sorted.size() / 2], kDrawnTypical) << "the median miss";
        EXPECT_LE(sorted.back(), kDrawnLargest);
    }
    if (c.relay) {
        EXPECT_GT(run.relayed.dropped, 0);
        // After each loss the drawn car comes back onto the driven one: a
        // miss beyond the typical one is followed, within the next three
        // samples, by one within it. (The two cars drive one line and
        // touch, so a single sample anywhere in the race may miss by
        // metres with or without the relay.)
        for (const std::vector<double>* d : {&hostSees, &joinSees})
            for (std::size_t i = 0; i + 3 < d->size(); ++i)
                if ((*d)[i] > kDrawnTypical) {
                    EXPECT_LE(std::min({(*d)[i + 1], (*d)[i + 2], (*d)[i + 3]}), kDrawnTypical)
                        << (d == &hostSees ? "host" : "joiner") << " sample " << i << " missed by " << (*d)[i]
                        << " m and the drawn car stayed off";
                }
    }
}

INSTANTIATE_TEST_SUITE_P(Loopback, LanRace,
                         ::testing::Values(RaceCase{"straight", false, 0, {}, true, "1024x768", true},
                                           RaceCase{"through the relay", true, 0, {}, true}),
                         [](const ::testing::TestParamInfo<RaceCase>& info) {
                             return info.param.relay ? std::string("ThroughAFaultyRelay") : std::string("Straight");
                         });

// A drag race of the two in which one side's engine blows (it changes no
// gear) and the other drives to the finish, with either side's engine
// blowing, and the host's only after the joiner finished: while the other
// races and once both are done, the places read 1 for the car that finished
// and 2 for the one out of the race, on both sides, in the race and in the
// results list.
class LanDropOut : public ::testing::TestWithParam<RaceCase> {};

TEST_P(LanDropOut, ThePlacesReadOneAndTwoOnBothSides) {
    const RaceCase& c = GetParam();
    ASSERT_FALSE(SharedResources(c.oneLap).empty());
    const RaceRun run = RunRace(c);
    PrintTable(c.name, run, {}, {});
    for (const SideReport* side : {&run.host, &run.join}) {
        std::printf("%s's results list as it showed:", side == &run.host ? "host" : "joiner");
        for (const std::string& row : side->early) std::printf(" [%s]", row.c_str());
        std::printf(", at last:");
        for (const std::string& row : side->rows) std::printf(" [%s]", row.c_str());
        std::printf("\n");
    }
    ASSERT_EQ(run.host.failure, "");
    ASSERT_EQ(run.join.failure, "");
    const int out = c.blower;
    const int finisher = 1 - c.blower;
    for (const SideReport* side : {&run.host, &run.join}) {
        const char* name = side == &run.host ? "host" : "joiner";
        SCOPED_TRACE(name);
        EXPECT_TRUE(side->done);
        for (const char* screen : {"driving", "debriefing", "main menu again"})
            EXPECT_TRUE(side->Reached(screen)) << screen;
        ASSERT_EQ(side->results.size(), 2u);
        EXPECT_EQ(side->results.at(finisher).first, 1) << "the car that finished";
        EXPECT_EQ(side->results.at(out).first, 2) << "the car out of the race";
        EXPECT_GT(side->results.at(finisher).second, 0) << "a finish time";
        // The results list: the finisher first with its time, the car out
        // of the race second without one.
        for (const std::vector<std::string>* rows : {&side->early, &side->rows}) {
            ASSERT_EQ(rows->size(), 2u);
            for (std::size_t r = 0; r < 2; ++r) {
                std::istringstream cells((*rows)[r]);
                std::string place, player, time;
                std::getline(cells, place, '|');
                std::getline(cells, player, '|');
                std::getline(cells, time);
                EXPECT_EQ(place, std::to_string(r + 1)) << (*rows)[r];
                const bool isTime = time.size() == 9 && time[2] == ':' && time[5] == ':';
                if (rows == &side->rows) EXPECT_EQ(isTime, r == 0) << (*rows)[r];
            }
        }
        const int counted = ExpectThePlacesWhileOneRaces(*side, name, c.lateBlow ? "finished" : "out");
        EXPECT_GT(counted, 0) << "no report while the other raced on";
    }
    EXPECT_EQ(run.hostStatus, 0);
    EXPECT_EQ(run.joinStatus, 0);
}

INSTANTIATE_TEST_SUITE_P(Loopback, LanDropOut,
                         ::testing::Values(RaceCase{"the joiner's engine blows", false, 0, {}, false, "640x480",
                                                    false, "drag", 1},
                                           RaceCase{"the host's engine blows", false, 0, {}, false, "640x480",
                                                    false, "drag", 0},
                                           RaceCase{"the host's engine blows after the joiner finished", false, 0,
                                                    {}, false, "640x480", false, "drag", 0, true}),
                         [](const ::testing::TestParamInfo<RaceCase>& info) {
                             if (info.param.lateBlow) return std::string("TheHostsEngineBlowsAfterTheJoinerFinished");
                             return info.param.blower == 0 ? std::string("TheHostsEngineBlows")
                                                           : std::string("TheJoinersEngineBlows");
                         });

// One message of the room or of the start held back on its way (the relay
// drops its resends and lets it follow a later one of its kind; nothing
// else): the game makes up for it and both sides drive off together.
struct LossCase {
    const char* name;
    FaultRelay::Loss loss;
};

class LanLoss : public ::testing::TestWithParam<LossCase> {};

TEST_P(LanLoss, BothSidesStillDriveOff) {
    ASSERT_FALSE(SharedResources().empty());
    const LossCase& loss = GetParam();
    const RaceRun run = RunRace({loss.name, true, 0, loss.loss});
    std::printf("%s: wall %.1f s, %ld copies lost\n", loss.name, run.wallSeconds, run.lost);
    for (const SideReport* side : {&run.host, &run.join}) {
        std::printf("%s went through:", side == &run.host ? "host" : "joiner");
        for (const std::string& screen : side->screens) std::printf(" [%s]", screen.c_str());
        std::printf("%s%s\n", side->failure.empty() ? "" : ", failed: ", side->failure.c_str());
    }
    EXPECT_GT(run.lost, 0) << "the chosen message was sent and lost";
    EXPECT_EQ(run.host.failure, "");
    EXPECT_EQ(run.join.failure, "");
    for (const SideReport* side : {&run.host, &run.join}) {
        EXPECT_TRUE(side->Reached("game room again"));
        EXPECT_TRUE(side->Reached("driving"));
    }
    EXPECT_EQ(run.host.player, 0);
    EXPECT_EQ(run.join.player, 1);
}

// The joiner's details as it leaves the garage (its car), held back until
// its details as it turns ready went through, then following them: the
// older details must not undo its ready. (The room's list, the start of the
// loading, the word that a race loaded and the clock's synchronisation are
// resent until answered; a race through the faulty relay above loses each
// of them now and then.)
constexpr FaultRelay::Way kJoiner = FaultRelay::kFromPlayers;
INSTANTIATE_TEST_SUITE_P(
    Relay, LanLoss,
    ::testing::Values(LossCase{"GarageDetailsOvertakenByTheReady", {kJoiner, mp::MP_MESSAGE_LOBBYNAMES, 1}}),
    [](const ::testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

// The joining process killed two seconds into the race: the host shows
// the connection-lost screen, goes back to the main menu and its profile
// holds what it held; the killed one's saved profile is the one it had.
TEST(LanRaceKill, TheHostShowsTheLostConnectionAndKeepsItsProfile) {
    ASSERT_FALSE(SharedResources().empty());
    const RaceRun run = RunRace({"joiner killed", false, 2000});
    std::printf("joiner killed: wall %.1f s, CPU %.1f s (both processes)\n", run.wallSeconds, run.cpuSeconds);
    ASSERT_EQ(run.host.failure, "");
    EXPECT_TRUE(run.join.Reached("driving"));
    EXPECT_FALSE(run.host.lost.empty()) << "the connection-lost screen";
    EXPECT_TRUE(run.host.Reached("main menu again"));
    EXPECT_TRUE(run.host.done);
    EXPECT_EQ(run.hostStatus, 0);
    EXPECT_TRUE(run.resourcesKept) << "the programs only read the resources they share";
    std::istringstream saved(run.host.saved);
    std::string before, now, after;
    saved >> before >> now >> after;
    EXPECT_EQ(after, now);
    EXPECT_EQ(after, before) << "nothing of the profile went";
    EXPECT_FALSE(run.killedProfileAtGo.empty());
    EXPECT_EQ(run.killedProfileAfter, run.killedProfileAtGo);
    std::printf("the host's lost-connection text: %s\n", run.host.lost.c_str());
}

} // namespace
