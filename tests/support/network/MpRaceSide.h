#pragma once
// One machine of a two-machine race on the generated oval: the game kit with
// the test track and two racers (car 0 the server's player, car 1 the
// client's), the kit's race manager, and the frame a race state runs: the
// transport poll and the shared frame time (as the application does), the
// incoming messages, the own car driven along a plan, the race's send, and
// the other car placed where the network shows it. The own car runs along
// the centre line at kSpeed, its lap distance taken from the shared clock,
// the server's car in the left lane and the client's in the right; or, when
// the process asked for surges, kSurgeSpeed faster and slower than kSpeed by
// turns, over kSurgePeriodMs.
#include <functional>
#include <string>

#include "support/game/CarTestTrack.h"
#include "support/game/GameTestKit.h"
#include "zorvex/core/vector3d.h"

class MpRaceManager;
class RaceCar;

namespace testsupport {

class MpRaceSide {
public:
    // Metres per second, and the lanes' offsets from the centre line.
    static constexpr float kSpeed = 30.0f;
    static constexpr float kLaneOffset = 4.0f;
    static constexpr float kSurgeSpeed = 6.0f;
    static constexpr int kSurgePeriodMs = 2500;
    enum class Pace { kSteady, kSurging };

    // One frame's shared time, the own car's position and the other car's
    // as shown, and whether the frame had no state of the other car recent
    // enough to extrapolate from (DrawnCarCheck::IsLate).
    struct Sample {
        int time = 0;
        zorvex::core::vector3df own;
        zorvex::core::vector3df seen;
        bool late = false;
    };

    MpRaceSide() = default;
    ~MpRaceSide();
    MpRaceSide(const MpRaceSide&) = delete;
    MpRaceSide& operator=(const MpRaceSide&) = delete;

    // Starts the kit, builds the track and adds both racers; false (see
    // error()) on failure.
    bool Start();
    const std::string& error() const { return m_error; }
    MpRaceManager& mp() const { return *m_mp; }
    RaceCar& car(int index) const;

    // Where player `player`'s car is at that shared time, at the pace the
    // process set (both machines of a race set the same; steady at first).
    static zorvex::core::vector3df PlannedPosition(int player, int sharedTimeMs);
    static void SetPace(Pace pace);

    // The server's start of loading: itself as player 0 and every connected
    // device as the next player, then the start-loading message to each.
    void ServerStartLoading();
    // Polls the transport for the start-loading message and takes it; true
    // once taken.
    bool ClientTakeStartLoading();
    // One race frame (see above) for the local player's car; `world` runs
    // where the world update does, between the frame's start and its
    // sending, and may queue the frame's race events.
    Sample Frame(const std::function<void()>& world = {});

    // "OWN t x y z" and "SEEN t x y z", and back; false for another line.
    // A SEEN line of a late frame ends in " late".
    static std::string Format(const char* tag, int time, const zorvex::core::vector3df& at, bool late = false);
    static bool Parse(const std::string& line, std::string& tag, int& time, zorvex::core::vector3df& at,
                      bool* late = nullptr);

private:
    gametest::GameKit m_kit;
    gametest::CarTestTrack m_track;
    MpRaceManager* m_mp = nullptr;
    std::string m_error;
};

} // namespace testsupport
