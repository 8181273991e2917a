// The road's walls and the ground past them in the running race world: the
// sample circuit loaded through every step of the track scene and driven by
// the world's own frames. A car on the grass beyond a wall, in a race of one
// machine and as the host of a multiplayer race, stays on the ground the
// scene draws there and drives on; the host's car shoved by the other
// player's car as the network draws it, jumping about beside it, stays
// between the walls; and a car where there is no ground at all, fallen
// below the world, is put back on the road and drives on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Network/Comms.h"
#include "Network/MpRaceManager.h"
#include "application/Game.h"
#include "application/GameUtils.h"
#include "cars/RaceCar.h"
#include "data/CarDataFile.h"
#include "data/TrackList.h"
#include "states/ScreenTable.h"
#include "support/TrackSampleScenes.h"
#include "support/game/GameTestKit.h"
#include "WorldTestSupport.h"
#include "world/RaceWorld.h"
#include "world/TrackScene.h"

namespace {

using zorvex::core::vector3df;

constexpr int kSampleCircuit = 1;
constexpr int kFrameMs = 33;
constexpr float kPi = 3.14159265f;
// The road surface, and the grass a little below it past the walls.
constexpr float kBelowTheRoad = testsupport::kSampleVergeHeight / 2.0f;

class OffTheWorld : public gametest::GameKitTest {
protected:
    void SetUp() override {
        gametest::GameKitTest::SetUp();
        worldtest::LoadRaceTrack(game(), kSampleCircuit, track);
        if (HasFatalFailure()) return;
        game().SetRacing(true);
    }
    void TearDown() override {
        if (MpRaceManager* mp = GetRaceManager()) mp->m_pComms = nullptr;
        comms.reset();
        game().SetRacing(false);
        game().UnloadScene();
        ResetStateTables();
        gametest::GameKitTest::TearDown();
    }
    Game& game() { return kit.game(); }

    // A racer of the car table's first row on the start straight, `right`
    // metres to the right of the racing line (negative: towards the outside).
    RaceCar& AddRacer(int id, float x, float right, float heading) {
        const int controller = id == 0 ? Car::kPlayer : Car::kAI;
        auto* car = new RaceCar(0, RaceCarSetup{}, 0, track, id, controller);
        track->AddRacer(car);
        car->PlaceAt(vector3df(x, 0.0f, -testsupport::kSampleRoadHalfSide + right), vector3df(0.0f, heading, 0.0f),
                     false, true);
        car->SetSpline(0, true);
        car->UpdateSplinePosition(0);
        car->SetControllerType(controller);
        car->SetRacePosition(id + 1);
        car->EnableControls();
        return *car;
    }
    // This machine hosts a multiplayer race with one peer.
    void HostMultiplayer() {
        MpRaceManager* mp = GetRaceManager();
        ASSERT_NE(mp, nullptr);
        comms = std::make_unique<Comms>(mp);
        mp->m_pComms = comms.get();
        comms->m_connectionType = Comms::kBluetooth;
        comms->m_isServer = true;
        comms->SetDeviceConnected(1);
        mp->ResetCommandBuffers();
    }
    // This machine joins a multiplayer race hosted by the peer; its own
    // player's car is racer `playerIndex`.
    void JoinMultiplayer(int playerIndex) {
        HostMultiplayer();
        comms->m_isServer = false;
        GetRaceManager()->m_nPlayerIdx = playerIndex;
    }
    void Frame() { track->UpdateWorld(kFrameMs, kFrameMs); }
    // The other player's car as this machine shows it: placed each frame
    // where the network says, which is the state it last heard.
    RaceCar& AddRemoteRacer(int id, const vector3df& at) {
        auto* car = new RaceCar(0, RaceCarSetup{}, 0, track, id, Car::kRemote);
        track->AddRacer(car);
        car->PlaceAt(at, vector3df(0.0f, kPi / 2.0f, 0.0f), false, true);
        car->SetSpline(0, true);
        car->UpdateSplinePosition(0);
        car->SetControllerType(Car::kRemote);
        car->SetRacePosition(id + 1);
        return *car;
    }

    TrackScene* track = nullptr;
    std::unique_ptr<Comms> comms;
};

TEST_F(OffTheWorld, APlayersCarOnTheGrassPastAWallStaysOnTheGroundAndDrives) {
    struct Case {
        const char* where;
        float right;  // from the racing line; the walls stand 15 m either side
        bool multiplayer;
    };
    const Case cases[] = {{"past the outer wall", -25.0f, false},
                          {"inside the inner wall", 25.0f, false},
                          {"past the outer wall, hosting", -25.0f, true}};
    RaceCar& player = AddRacer(0, -40.0f, 0.0f, kPi / 2.0f);
    // Driven by the computer, as the player's car drives itself between
    // the race's screens.
    player.SetControllerType(Car::kAI);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        if (c.multiplayer) HostMultiplayer();
        // Along the start straight, as the race goes.
        player.PlaceAt(vector3df(-40.0f, 0.0f, -testsupport::kSampleRoadHalfSide + c.right),
                       vector3df(0.0f, kPi / 2.0f, 0.0f), false, true);
        player.SetSpline(0, true);
        player.UpdateSplinePosition(0);
        const vector3df start = player.GetPosition();
        float lowest = start.Y;
        for (int ms = 0; ms < 3000; ms += kFrameMs) {
            Frame();
            lowest = std::fmin(lowest, player.GetPosition().Y);
        }
        EXPECT_GT(lowest, testsupport::kSampleVergeHeight - 0.5f) << "the car dropped out of the world";
        EXPECT_NEAR(player.GetPosition().Y, testsupport::kSampleVergeHeight, 0.1f) << "on the grass";
        const vector3df moved = player.GetPosition() - start;
        EXPECT_GT(std::hypot(moved.X, moved.Z), 20.0f) << "it drives on";
    }
}

// The other player's car as the network shows it can jump metres from one
// state to the next; beside the host's car at speed it shoves the car
// sideways by more than the car is wide, which must not carry it through
// the wall: the host's car stays on the road the whole time.
TEST_F(OffTheWorld, AJumpyPeerCarNeverShovesTheHostsCarThroughAWall) {
    HostMultiplayer();
    MpRaceManager* mp = GetRaceManager();
    mp->raceStarted = true;
    RaceCar& host = AddRacer(0, 0.0f, -10.0f, kPi / 2.0f);
    host.SetControllerType(Car::kAI);
    AddRemoteRacer(1, vector3df(-10.0f, 0.0f, -testsupport::kSampleRoadHalfSide - 10.0f));
    // Every third frame a state that puts the peer's car up to 4 m from the
    // host's car either way, stamped 50 ms back.
    std::uint32_t seed = 12345;
    const auto within4m = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (static_cast<float>((seed >> 16) & 0x7fff) / 32767.0f - 0.5f) * 8.0f;
    };
    std::uint32_t time = 1000;
    float lowest = 0.0f;
    int lowestMs = -1;
    for (int ms = 0; ms < 20000; ms += kFrameMs) {
        time += kFrameMs;
        mp->frameTime = static_cast<std::int32_t>(time);
        if (ms % (3 * kFrameMs) == 0) {
            const vector3df at = host.GetPosition() + vector3df(within4m(), 0.0f, within4m());
            mp->StoreCarSample(mp->receivedStates[1], 1, at.X, at.Y, at.Z, 0, time - 50);
        }
        Frame();
        if (host.GetPosition().Y < lowest) {
            lowest = host.GetPosition().Y;
            lowestMs = ms;
        }
    }
    EXPECT_GT(lowest, kBelowTheRoad) << "off the road past a wall at " << lowestMs << " ms";
    EXPECT_GT(host.GetLap(), 1) << "the host's car drives its laps";
}


// How far a point lies from the racing line, across the ground: the line is
// the square of the straights' inner ends grown by the bends' radius.
float FromTheRacingLine(const vector3df& p) {
    const float half = testsupport::kSampleRoadHalfSide - testsupport::kSampleBendRadius;
    const float dx = p.X - std::clamp(p.X, -half, half);
    const float dz = p.Z - std::clamp(p.Z, -half, half);
    return std::fabs(std::hypot(dx, dz) - testsupport::kSampleBendRadius);
}

// The direction across the ground from a point to the nearest point of the
// racing line.
vector3df TowardsTheRacingLine(const vector3df& p) {
    const float half = testsupport::kSampleRoadHalfSide - testsupport::kSampleBendRadius;
    const vector3df corner(std::clamp(p.X, -half, half), 0.0f, std::clamp(p.Z, -half, half));
    vector3df out(p.X - corner.X, 0.0f, p.Z - corner.Z);
    const float reach = out.getLength();
    if (reach <= 0.0f) return vector3df(0.0f, 0.0f, 0.0f);
    out /= reach;
    return reach > testsupport::kSampleBendRadius ? -out : out;
}

// The other player's car as the network draws it jumps about beside cars this
// machine drives, which stand inside the road close to one of its walls; it
// shoves them for 20 s and they never leave the road past a wall, whether
// the shoved car comes first or second in the pair: the joiner's own car
// comes after the host's, the host's own car before its peer's, and two
// computer cars on the host one on either side of the peer's car.
enum class Shoved { kJoinersCar, kHostsCar, kComputerCars };

struct ShoveCase {
    const char* name;
    Shoved shoved;
    float right;  // from the racing line, where the shoved cars stand; the walls stand 15 m either side
};

class ShovedByAJumpyPeer : public OffTheWorld, public ::testing::WithParamInterface<ShoveCase> {
protected:
    // The cars the peer's car shoves, as this machine drives them, and
    // the peer's car's racer id.
    std::vector<RaceCar*> SetUpRace(const ShoveCase& c) {
        std::vector<RaceCar*> shoved;
        switch (c.shoved) {
        case Shoved::kJoinersCar: {
            // The host's car comes first among the racers, the joiner's own second.
            JoinMultiplayer(1);
            peer = 0;
            AddRemoteRacer(0, vector3df(-10.0f, 0.0f, -testsupport::kSampleRoadHalfSide));
            shoved.push_back(&AddRacer(1, 0.0f, c.right, kPi / 2.0f));
            shoved.back()->SetControllerType(Car::kPlayer);
            break;
        }
        case Shoved::kHostsCar:
            HostMultiplayer();
            GetRaceManager()->m_nPlayerIdx = 0;
            peer = 1;
            shoved.push_back(&AddRacer(0, 0.0f, c.right, kPi / 2.0f));
            AddRemoteRacer(1, vector3df(-10.0f, 0.0f, -testsupport::kSampleRoadHalfSide));
            break;
        case Shoved::kComputerCars: {
            HostMultiplayer();
            GetRaceManager()->m_nPlayerIdx = 0;
            peer = 1;
            shoved.push_back(&AddRacer(2, 0.0f, c.right, kPi / 2.0f));
            AddRemoteRacer(1, vector3df(-10.0f, 0.0f, -testsupport::kSampleRoadHalfSide));
            shoved.push_back(&AddRacer(3, 6.0f, c.right, kPi / 2.0f));
            // The host's own car, driven by the computer, a straight away.
            RaceCar& host = AddRacer(0, 0.0f, 0.0f, -kPi / 2.0f);
            host.PlaceAt(vector3df(0.0f, 0.0f, testsupport::kSampleRoadHalfSide), vector3df(0.0f, -kPi / 2.0f, 0.0f),
                         false, true);
            host.UpdateSplinePosition(0);
            host.SetControllerType(Car::kAI);
            break;
        }
        }
        GetRaceManager()->raceStarted = true;
        return shoved;
    }
    int peer = -1;
};

TEST_P(ShovedByAJumpyPeer, NoCarOfThePairLeavesTheRoadPastAWall) {
    const ShoveCase& c = GetParam();
    const std::vector<RaceCar*> shoved = SetUpRace(c);
    MpRaceManager* mp = GetRaceManager();
    // Every third frame a state that puts the peer's car up to 4 m from one
    // of the shoved cars, stamped 50 ms back.
    std::uint32_t seed = 12345;
    const auto within4m = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (static_cast<float>((seed >> 16) & 0x7fff) / 32767.0f - 0.5f) * 8.0f;
    };
    std::uint32_t time = 1000;
    std::vector<float> farthest(shoved.size(), 0.0f), lowest(shoved.size(), 0.0f);
    std::vector<int> farthestMs(shoved.size(), -1);
    float travelled = 0.0f;
    std::size_t target = 0;
    for (int ms = 0; ms < 20000; ms += kFrameMs) {
        time += kFrameMs;
        mp->frameTime = static_cast<std::int32_t>(time);
        if (ms % (3 * kFrameMs) == 0) {
            target = (target + 1) % shoved.size();
            // Across the road and along it, in the car's own lane frame.
            const vector3df from = shoved[target]->GetPosition();
            const vector3df in = TowardsTheRacingLine(from), along(-in.Z, 0.0f, in.X);
            const vector3df at = from + in * within4m() + along * within4m();
            mp->StoreCarSample(mp->receivedStates[peer], peer, at.X, at.Y, at.Z, 0, time - 50);
        }
        const vector3df before = shoved[0]->GetPosition();
        Frame();
        travelled += (shoved[0]->GetPosition() - before).getLength();
        for (std::size_t i = 0; i < shoved.size(); ++i) {
            const vector3df at = shoved[i]->GetPosition();
            lowest[i] = std::fmin(lowest[i], at.Y);
            if (FromTheRacingLine(at) > farthest[i]) {
                farthest[i] = FromTheRacingLine(at);
                farthestMs[i] = ms;
            }
        }
    }
    for (std::size_t i = 0; i < shoved.size(); ++i) {
        SCOPED_TRACE(i == 0 ? "the first shoved car" : "the second shoved car");
        std::printf("%s, car %zu: at most %.2f m from the racing line (at %d ms), lowest %.2f m\n", c.name, i,
                    farthest[i], farthestMs[i], lowest[i]);
        EXPECT_LT(farthest[i], testsupport::kSampleRoadHalfWidth) << "past a wall at " << farthestMs[i] << " ms";
        EXPECT_GT(lowest[i], kBelowTheRoad) << "off the road";
    }
    // The shoves did happen: the car moved about under them.
    EXPECT_GT(travelled, 5.0f);
}

INSTANTIATE_TEST_SUITE_P(
    OffTheWorld, ShovedByAJumpyPeer,
    ::testing::Values(ShoveCase{"the joiner's car near the outer wall", Shoved::kJoinersCar, -12.0f},
                      ShoveCase{"the joiner's car near the inner wall", Shoved::kJoinersCar, 12.0f},
                      ShoveCase{"the host's car near the outer wall", Shoved::kHostsCar, -12.0f},
                      ShoveCase{"the host's car near the inner wall", Shoved::kHostsCar, 12.0f},
                      ShoveCase{"two computer cars near the outer wall", Shoved::kComputerCars, -12.0f},
                      ShoveCase{"two computer cars near the inner wall", Shoved::kComputerCars, 12.0f}),
    [](const ::testing::TestParamInfo<ShoveCase>& info) {
        std::string name;
        for (const char* p = info.param.name; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        return name;
    });

// Which machine drives a car: outside a multiplayer race this one drives
// every car; the host drives its own and the computer's, the joiner only its
// own, and the other players' cars come from the network. A car driven
// elsewhere stands where the network says; a car driven here goes its own
// way.
TEST_F(OffTheWorld, EachMachineDrivesItsOwnCarsAndTakesTheOthersFromTheNetwork) {
    enum class Machine { kAlone, kHost, kJoiner };
    struct Case {
        const char* what;
        Machine machine;
        int controller;
        bool drivenHere;
    };
    const Case cases[] = {
        {"the player's car, alone", Machine::kAlone, Car::kPlayer, true},
        {"a computer car, alone", Machine::kAlone, Car::kAI, true},
        {"the host's car", Machine::kHost, Car::kPlayer, true},
        {"a computer car on the host", Machine::kHost, Car::kAI, true},
        {"the joiner's car on the host", Machine::kHost, Car::kRemote, false},
        {"the joiner's own car", Machine::kJoiner, Car::kPlayer, true},
        {"a computer car on the joiner", Machine::kJoiner, Car::kAI, false},
        {"the host's car on the joiner", Machine::kJoiner, Car::kRemote, false},
    };
    std::uint32_t time = 1000;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const int id = static_cast<int>(i);
        // Each case's car on its own stretch of the straights.
        const float x = -50.0f + 25.0f * static_cast<float>(i % 5);
        RaceCar& car = AddRacer(id, x, 0.0f, kPi / 2.0f);
        if (i >= 5)
            car.PlaceAt(vector3df(-x, 0.0f, testsupport::kSampleRoadHalfSide), vector3df(0.0f, -kPi / 2.0f, 0.0f),
                        false, true);
        car.SetControllerType(c.controller);
        MpRaceManager* mp = GetRaceManager();
        mp->m_pComms = nullptr;
        comms.reset();
        // The player of this machine is the case's car when it is the
        // player's, else a racer still to come.
        const int player = c.controller == Car::kPlayer ? id : id + 1;
        if (c.machine == Machine::kHost) {
            HostMultiplayer();
            mp->m_nPlayerIdx = player;
        }
        if (c.machine == Machine::kJoiner) JoinMultiplayer(player);
        mp->raceStarted = true;
        // The network says the car stands 20 m behind where it is.
        const vector3df told = car.GetPosition() - car.GetForwardVector() * 20.0f;
        float nearest = 1e9f;
        for (int ms = 0; ms < 1000; ms += kFrameMs) {
            time += kFrameMs;
            mp->frameTime = static_cast<std::int32_t>(time);
            mp->StoreCarSample(mp->receivedStates[id], id, told.X, told.Y, told.Z, 0, time - 50);
            Frame();
            const vector3df d = car.GetPosition() - told;
            nearest = std::fmin(nearest, std::hypot(d.X, d.Z));
        }
        if (c.drivenHere)
            EXPECT_GT(nearest, 10.0f) << "it went where the network said";
        else
            EXPECT_LT(nearest, 2.0f) << "it did not go where the network said";
        EXPECT_EQ(car.IsDrivenHere(), c.drivenHere);
    }
}

// A car with no ground under it at all, beyond the last of the grass, drops
// below the world. Whoever drives it, in a race of one machine and as the
// host of a multiplayer race, it is put back on the road within a few
// seconds, stays on it and drives its lap on.
TEST_F(OffTheWorld, ACarFallenBelowTheWorldIsPutBackOnTheRoadAndDrivesItsLapOn) {
    struct Case {
        const char* who;
        int id;  // 0: the player's car, 1: a computer car
        bool multiplayer;
    };
    const Case cases[] = {{"the player's car", 0, false},
                          {"a computer car", 1, false},
                          {"the host's car", 0, true},
                          {"a computer car, hosting", 1, true}};
    RaceCar* cars[2] = {&AddRacer(0, -40.0f, 0.0f, kPi / 2.0f), &AddRacer(1, 40.0f, 0.0f, kPi / 2.0f)};
    // The player's car driven by the computer, as it drives itself between
    // the race's screens.
    cars[0]->SetControllerType(Car::kAI);
    // Out past the outer wall, beyond the grass's far edge.
    constexpr float kNoGround = -(testsupport::kSampleVergeReach + 50.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        if (c.multiplayer) {
            HostMultiplayer();
            GetRaceManager()->raceStarted = true;
        }
        RaceCar& faller = *cars[c.id];
        RaceCar& other = *cars[1 - c.id];
        other.PlaceAt(vector3df(40.0f, 0.0f, -testsupport::kSampleRoadHalfSide), vector3df(0.0f, kPi / 2.0f, 0.0f),
                      false, true);
        other.SetSpline(0, true);
        other.UpdateSplinePosition(0);
        faller.PlaceAt(vector3df(-40.0f, 0.0f, -testsupport::kSampleRoadHalfSide + kNoGround),
                       vector3df(0.0f, kPi / 2.0f, 0.0f), false, true);
        faller.SetSpline(0, true);
        faller.UpdateSplinePosition(0);

        // Back on the road: near the racing line, on its surface, its wheels
        // on the ground.
        const auto onTheRoad = [&faller] {
            return FromTheRacingLine(faller.GetPosition()) < testsupport::kSampleRoadHalfWidth &&
                   std::fabs(faller.GetPosition().Y) < 0.2f && faller.GetAirborneTime() == 0;
        };
        float lowest = 0.0f;
        int ms = 0;
        for (; ms < 6000 && !onTheRoad(); ms += kFrameMs) {
            Frame();
            lowest = std::fmin(lowest, faller.GetPosition().Y);
        }
        if (!onTheRoad()) {
            ADD_FAILURE() << "still off the road after " << ms << " ms, at height " << faller.GetPosition().Y << ", "
                          << FromTheRacingLine(faller.GetPosition()) << " m from the racing line";
            continue;
        }
        EXPECT_LT(lowest, -5.0f) << "it had fallen";
        // From there it drives on, on the road, across the line and once
        // round the circuit, and counts its laps.
        const int lap = faller.GetLap();
        float farthest = 0.0f, below = 0.0f;
        for (ms = 0; ms < 60000 && faller.GetLap() < lap + 2; ms += kFrameMs) {
            Frame();
            farthest = std::fmax(farthest, FromTheRacingLine(faller.GetPosition()));
            below = std::fmin(below, faller.GetPosition().Y);
        }
        EXPECT_EQ(faller.GetLap(), lap + 2) << "after " << ms << " ms";
        EXPECT_LT(farthest, testsupport::kSampleRoadHalfWidth) << "it left the road";
        EXPECT_GT(below, testsupport::kSampleVergeHeight - 0.5f) << "it fell again";
    }
}

} // namespace
