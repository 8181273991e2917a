// The road's walls and the ground past them in the running race world: the
// sample circuit loaded through every step of the track scene and driven by
// the world's own frames. A car on the grass beyond a wall, in a race of one
// machine and as the host of a multiplayer race, stays on the ground the
// scene draws there and drives on; the host's car shoved by the other
// player's car as the network draws it, jumping about beside it, stays
// between the walls; and a car where there is no ground at all, fallen
// below the world, is put back on the road and drives on. However far out
// past a bend it fell, it lands on the road; the put-back takes the cars
// this machine drives, the player's own among them, and leaves those
// another machine drives where the network draws them; a car long in the
// air over a jump on the car test oval, or only just fallen, is not put
// back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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
#include "cars/PlayerCarControls.h"
#include "cars/RaceCar.h"
#include "data/CarDataFile.h"
#include "data/TrackList.h"
#include "states/ScreenTable.h"
#include "support/TrackSampleScenes.h"
#include "support/game/CarTestTrack.h"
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

// This machine in a multiplayer race with one peer, over a transport that
// sends nothing: hosting it, or joining it with its own car as racer
// `playerIndex`.
std::unique_ptr<Comms> ConnectToOnePeer(bool hosting, int playerIndex) {
    MpRaceManager* mp = GetRaceManager();
    if (!mp) return nullptr;
    auto comms = std::make_unique<Comms>(mp);
    mp->m_pComms = comms.get();
    comms->m_connectionType = Comms::kBluetooth;
    comms->m_isServer = hosting;
    comms->SetDeviceConnected(1);
    mp->ResetCommandBuffers();
    mp->m_nPlayerIdx = playerIndex;
    return comms;
}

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
        comms = ConnectToOnePeer(true, 0);
        ASSERT_NE(comms, nullptr);
    }
    // This machine joins a multiplayer race hosted by the peer; its own
    // player's car is racer `playerIndex`.
    void JoinMultiplayer(int playerIndex) {
        comms = ConnectToOnePeer(false, playerIndex);
        ASSERT_NE(comms, nullptr);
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
// way. Before the race's start is synchronised every car is driven here.
TEST_F(OffTheWorld, EachMachineDrivesItsOwnCarsAndTakesTheOthersFromTheNetwork) {
    enum class Machine { kAlone, kHost, kJoiner };
    struct Case {
        const char* what;
        Machine machine;
        int controller;
        bool drivenHere;
        bool started = true;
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
        {"the joiner's car on the host before the start", Machine::kHost, Car::kRemote, false, false},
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
        mp->raceStarted = c.started;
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
        if (c.drivenHere || !c.started)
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

// Where the put-back places a car fallen below the world, which cars it puts
// back and which it leaves, and the two limits that tell a fall from a jump.
class OffTheWorldPutBack : public OffTheWorld {
protected:
    void TearDown() override {
        kit.game().KeyStateReceiver::Reset();
        if (MpRaceManager* mp = GetRaceManager()) {
            mp->m_nPlayerIdx = 0;
            mp->raceStarted = false;
        }
        OffTheWorld::TearDown();
    }
    // This machine joins a multiplayer race the peer hosts; its own car is
    // racer 1, the host's racer 0.
    void JoinMultiplayer() { OffTheWorld::JoinMultiplayer(1); }
    void Place(RaceCar& car, const vector3df& at) {
        car.PlaceAt(at, vector3df(0.0f, kPi / 2.0f, 0.0f), false, true);
        car.SetSpline(0, true);
        car.UpdateSplinePosition(0);
    }
    void HoldThrottle(bool down) {
        kit.game().SetKeyState(down ? 1 : 0, PlayerCarControls::kThrottleKeys, 0);
        kit.game().KeyStateReceiver::Update();
    }
    // On the road, the whole car between its walls, on the surface with its
    // wheels on the ground.
    static bool OnTheRoad(RaceCar& car) {
        return FromTheRacingLine(car.GetPosition()) < testsupport::kSampleRoadHalfWidth - 1.0f &&
               std::fabs(car.GetPosition().Y) < 0.2f && car.GetAirborneTime() == 0;
    }
    // Frames until the car is back on the road, at most `limitMs`; the time
    // it took, or -1.
    int UntilOnTheRoad(RaceCar& car, int limitMs) {
        for (int ms = 0; ms < limitMs; ms += kFrameMs) {
            Frame();
            if (OnTheRoad(car)) return ms + kFrameMs;
        }
        return -1;
    }
};

// A point `outward` metres out from the racing line, `along` of the way
// round the first bend after the start.
vector3df PastTheFirstBend(float along, float outward) {
    const float halfStraight = testsupport::kSampleRoadHalfSide - testsupport::kSampleBendRadius;
    const float bend = kPi * testsupport::kSampleBendRadius / 2.0f;
    std::array<float, 3> p{}, d{};
    testsupport::SamplePointAt(halfStraight + along * bend, outward, p, d);
    return vector3df(p[0], p[1], p[2]);
}

// However far out past a bend a car fell, it comes back on the road near its
// line, on the road's surface, and drives on between the walls: not on the
// line of its piece of spline carried on past the piece's end.
TEST_F(OffTheWorldPutBack, ACarFallenOutPastABendLandsOnTheRoadBetweenTheWalls) {
    struct Case {
        float along;    // of the way round the bend
        float outward;  // metres out from the racing line, where there is no ground
    };
    const Case cases[] = {{0.5f, 500.0f},  {0.5f, 1000.0f}, {0.5f, 2000.0f}, {0.5f, 3000.0f},
                          {0.3f, 3000.0f}, {0.9f, 3000.0f}, {0.5f, 6000.0f}};
    AddRacer(0, -40.0f, 0.0f, kPi / 2.0f);
    RaceCar& car = AddRacer(1, 40.0f, 0.0f, kPi / 2.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.outward << " m out, " << c.along << " of the way round the bend");
        Place(car, PastTheFirstBend(c.along, c.outward));
        const int back = UntilOnTheRoad(car, 3000);
        const float fromLine = FromTheRacingLine(car.GetPosition());
        std::printf("fallen %6.0f m out past the bend (%.1f round it): %s after %d ms, %.1f m from the racing line, "
                    "at height %.2f\n",
                    c.outward, c.along, back < 0 ? "NOT back on the road" : "back on the road", back, fromLine,
                    car.GetPosition().Y);
        EXPECT_GE(back, 0) << "still off the road after 3 s, " << fromLine << " m from the racing line, at height "
                           << car.GetPosition().Y;
        if (back < 0) continue;
        EXPECT_LT(fromLine, testsupport::kSampleRoadHalfWidth / 2.0f) << "put back beside a wall";
        float farthest = 0.0f;
        for (int ms = 0; ms < 3000; ms += kFrameMs) {
            Frame();
            farthest = std::fmax(farthest, FromTheRacingLine(car.GetPosition()));
        }
        EXPECT_LT(farthest, testsupport::kSampleRoadHalfWidth) << "it left the road";
    }
}


// Who is at the wheel on this machine, and of which cars.
enum class Machine { kAlone, kHosting, kJoining };

// The player's own car fallen below the world, on a machine of its own, on
// the host and on a joining machine (its car the pair's second), is put back
// on the road by the machine that drives it, stays the player's to drive
// and drives on under the player's throttle.
TEST_F(OffTheWorldPutBack, APlayersOwnCarFallenBelowTheWorldIsPutBackAndStaysThePlayersToDrive) {
    struct Case {
        const char* who;
        Machine machine;
        int mine;  // the racer this machine's player drives
    };
    const Case cases[] = {{"the player's car, alone", Machine::kAlone, 0},
                          {"the host's own car", Machine::kHosting, 0},
                          {"a joining machine's own car", Machine::kJoining, 1}};
    RaceCar* cars[2] = {&AddRacer(0, -40.0f, 0.0f, kPi / 2.0f), &AddRacer(1, 40.0f, 0.0f, kPi / 2.0f)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        if (c.machine == Machine::kHosting) HostMultiplayer();
        if (c.machine == Machine::kJoining) JoinMultiplayer();
        if (c.machine != Machine::kAlone) GetRaceManager()->raceStarted = true;
        RaceCar& mine = *cars[c.mine];
        RaceCar& other = *cars[1 - c.mine];
        mine.SetControllerType(Car::kPlayer);
        other.SetControllerType(c.machine == Machine::kAlone ? Car::kAI : Car::kRemote);
        ASSERT_TRUE(mine.IsLocalPlayer());
        Place(other, vector3df(40.0f, 0.0f, -testsupport::kSampleRoadHalfSide));
        Place(mine, vector3df(-40.0f, 0.0f, -testsupport::kSampleRoadHalfSide - testsupport::kSampleVergeReach - 50.0f));

        const int back = UntilOnTheRoad(mine, 3000);
        if (back < 0) {
            ADD_FAILURE() << "still off the road after 3 s, " << FromTheRacingLine(mine.GetPosition())
                          << " m from the racing line, at height " << mine.GetPosition().Y;
            continue;
        }
        EXPECT_EQ(mine.GetControllerType(), Car::kPlayer) << "the player's car is driven by the computer";
        EXPECT_TRUE(mine.IsLocalPlayer());
        // The player drives on from where the car came back.
        const vector3df start = mine.GetPosition();
        HoldThrottle(true);
        float farthest = 0.0f;
        for (int ms = 0; ms < 3000; ms += kFrameMs) {
            Frame();
            farthest = std::fmax(farthest, FromTheRacingLine(mine.GetPosition()));
        }
        HoldThrottle(false);
        const vector3df moved = mine.GetPosition() - start;
        EXPECT_GT(std::hypot(moved.X, moved.Z), 20.0f) << "it drives on under the player's throttle";
        EXPECT_LT(farthest, testsupport::kSampleRoadHalfWidth) << "it left the road";
        EXPECT_EQ(mine.GetControllerType(), Car::kPlayer);
    }
}

// The square of grass in the middle of the island inside the inner wall is
// ground as well: the player's car there, alone, hosting or on a joining
// machine, stays on the grass and drives on under the player's throttle.
TEST_F(OffTheWorldPutBack, APlayersCarOnTheIslandsSquareStaysOnTheGroundAndDrives) {
    struct Case {
        const char* who;
        Machine machine;
        int mine;
    };
    const Case cases[] = {{"alone", Machine::kAlone, 0},
                          {"hosting", Machine::kHosting, 0},
                          {"on a joining machine", Machine::kJoining, 1}};
    RaceCar* cars[2] = {&AddRacer(0, 40.0f, 0.0f, kPi / 2.0f), &AddRacer(1, 70.0f, 0.0f, kPi / 2.0f)};
    // The square lies between the bends' centres, 40 m inside the racing line.
    const float square = testsupport::kSampleRoadHalfSide - testsupport::kSampleBendRadius;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        if (c.machine == Machine::kHosting) HostMultiplayer();
        if (c.machine == Machine::kJoining) JoinMultiplayer();
        if (c.machine != Machine::kAlone) GetRaceManager()->raceStarted = true;
        RaceCar& mine = *cars[c.mine];
        cars[1 - c.mine]->SetControllerType(c.machine == Machine::kAlone ? Car::kAI : Car::kRemote);
        mine.SetControllerType(Car::kPlayer);
        Place(*cars[1 - c.mine], vector3df(40.0f, 0.0f, -testsupport::kSampleRoadHalfSide));
        Place(mine, vector3df(-square + 20.0f, 0.0f, -square + 30.0f));
        const vector3df start = mine.GetPosition();
        float lowest = start.Y;
        HoldThrottle(true);
        for (int ms = 0; ms < 3000; ms += kFrameMs) {
            Frame();
            lowest = std::fmin(lowest, mine.GetPosition().Y);
        }
        HoldThrottle(false);
        EXPECT_GT(lowest, testsupport::kSampleVergeHeight - 0.5f) << "the car dropped out of the world";
        EXPECT_NEAR(mine.GetPosition().Y, testsupport::kSampleVergeHeight, 0.1f) << "on the grass";
        EXPECT_LT(std::fmax(std::fabs(mine.GetPosition().X), std::fabs(mine.GetPosition().Z)), square)
            << "it left the square";
        const vector3df moved = mine.GetPosition() - start;
        EXPECT_GT(std::hypot(moved.X, moved.Z), 20.0f) << "it drives on";
        EXPECT_EQ(mine.GetControllerType(), Car::kPlayer);
    }
}

// The car test oval with one high ramp on its straight; a car that flies
// off it stays more than 2 s in the air, high over the road.
class OffTheWorldLongJump : public ::testing::Test {
protected:
    static constexpr testsupport::OvalRamp kRamp{800.0f, 60.0f, 30.0f};
    void SetUp() override {
        ASSERT_TRUE(kit.Start()) << kit.error();
        ASSERT_TRUE(track.Build(kit, testsupport::OvalRampCollisionScene({kRamp}))) << track.error();
        game().SetRaceType(0);
        game().SetLapCount(2);
    }
    void TearDown() override {
        game().KeyStateReceiver::Reset();
        if (MpRaceManager* mp = GetRaceManager()) {
            mp->m_pComms = nullptr;
            mp->m_nPlayerIdx = 0;
            mp->raceStarted = false;
        }
        comms.reset();
        game().SetRacing(false);
        track.Tear();
        kit.Stop();
    }
    Game& game() { return kit.game(); }
    RaceCar& AddCar(int id, int controller) {
        auto* car = new RaceCar(0, RaceCarSetup(), 0, &track.scene(), id, controller);
        track.AddRacer(car);
        car->ResetForRace(0);
        car->SetControllerType(controller);
        car->SetRacePosition(id + 1);
        Place(*car, 100.0f + 30.0f * static_cast<float>(id), 0.0f);
        car->EnableControls();
        return *car;
    }
    static void Place(RaceCar& car, float distance, float right) {
        const gametest::CarTestTrack::Pose pose = gametest::CarTestTrack::PoseAt(distance, right);
        car.PlaceAt(pose.position, pose.rotation, false, true);
        car.SetSpline(0, true);
        car.UpdateSplinePosition(0);
    }
    // The race screen: from now on the game's frames run the race state.
    void Go() {
        game().ChangeScreen(52);
        kit.RunFrames(1, kFrameMs);
        ASSERT_TRUE(game().GetCurrentState()->IsNamed("GS_Race"));
    }
    // A multiplayer race with one peer, this machine hosting it or joining
    // it (its own car then racer 1).
    void Multiplayer(bool hosting) {
        comms = ConnectToOnePeer(hosting, hosting ? 0 : 1);
        ASSERT_NE(comms, nullptr);
        game().SetRacing(true);
    }
    // One frame of the world, the race manager's clock with it.
    void Frame() {
        clock += kFrameMs;
        GetRaceManager()->frameTime = static_cast<std::int32_t>(clock);
        track.scene().UpdateWorld(kFrameMs, kFrameMs);
    }
    void HoldThrottle(bool down) {
        game().SetKeyState(down ? 1 : 0, PlayerCarControls::kThrottleKeys, 0);
        game().KeyStateReceiver::Update();
    }

    gametest::GameKit kit;
    gametest::CarTestTrack track;
    std::unique_ptr<Comms> comms;
    std::uint32_t clock = 1000;
};

// Each of the put-back's two limits alone keeps a car where it is: a car
// more than 2 s in the air over a long jump, never 20 m below its road, is
// not put back, and lands and drives on; a car far below the road is not
// put back before it has been 2 s in the air.
TEST_F(OffTheWorldLongJump, ACarIsPutBackOnlyWhenBothFarBelowItsRoadAndLongInTheAir) {
    struct Case {
        const char* what;
        float distance, right;  // where it starts: lap distance, metres right of the line
        bool throttle;
        bool fallen;  // it is to be put back
    };
    const Case cases[] = {
        {"a long jump off the ramp, along the road", 100.0f, 0.0f, true, false},
        {"a car far below the road, not long in the air", 300.0f, gametest::CarTestTrack::kFloorOffset + 100.0f,
         false, true}};
    RaceCar* car = &AddCar(0, Car::kPlayer);
    Go();
    if (HasFatalFailure()) return;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Place(*car, c.distance, c.right);
        HoldThrottle(c.throttle);
        int putBack = -1, airBefore = 0, longestInTheAir = 0, ms = 0;
        float heightBefore = car->GetPosition().Y, highest = car->GetPosition().Y;
        const float end = kRamp.start + kRamp.length + 200.0f;
        for (; ms < 40000 && putBack < 0; ms += kFrameMs) {
            if (!c.fallen && car->GetPosition().Z + gametest::CarTestTrack::kStraight / 2.0f > end) break;
            const int air = car->GetAirborneTime();
            const float height = car->GetPosition().Y;
            // A put-back starts the car's recovery time afresh.
            const float recovery = car->GetRespawnTimer();
            kit.RunFrames(1, kFrameMs);
            longestInTheAir = std::max(longestInTheAir, car->GetAirborneTime());
            highest = std::fmax(highest, car->GetPosition().Y);
            if (car->GetRespawnTimer() > std::fmax(recovery, 0.0f)) {
                putBack = ms + kFrameMs;
                airBefore = air;
                heightBefore = height;
            }
        }
        HoldThrottle(false);
        std::printf("%s: %d ms at most in the air, up to %.1f m; %s", c.what, longestInTheAir, highest,
                    putBack < 0 ? "not put back\n" : "");
        if (putBack >= 0)
            std::printf("put back after %d ms, %d ms in the air, from %.1f m\n", putBack, airBefore, heightBefore);
        EXPECT_FALSE(car->IsCrashed());
        if (!c.fallen) {
            EXPECT_GE(longestInTheAir, 2000) << "not a long jump";
            EXPECT_LT(putBack, 0) << "put back after " << putBack << " ms, " << airBefore << " ms in the air, from "
                                  << heightBefore << " m";
            EXPECT_GT(car->GetPosition().Z + gametest::CarTestTrack::kStraight / 2.0f, end) << "it drives on";
            continue;
        }
        ASSERT_GE(putBack, 0) << "never put back";
        EXPECT_LT(heightBefore, -20.0f) << "it had not fallen";
        EXPECT_GE(airBefore, 2000 - kFrameMs) << "put back before it was 2 s in the air";
        EXPECT_LE(putBack, 3000);
        EXPECT_NEAR(car->GetPosition().Y, 0.0f, 0.2f) << "on the road";
        const float line = gametest::CarTestTrack::PoseAt(c.distance).position.X;  // along the straight
        EXPECT_LT(std::fabs(car->GetPosition().X - line), gametest::CarTestTrack::kWallOffset - 1.0f)
            << "between the walls";
    }
}


// A car another machine drives, drawn where the network says, is left there
// even far below the road: the joining machine leaves its computer cars to
// the host, and neither machine puts back the other player's car. Each flew
// off the ramp before the start, stepped on this machine as every car is
// then, and has been more than 2 s in the air when the race starts and its
// machine says it is far below: only whose car it is keeps it there.
TEST_F(OffTheWorldLongJump, ACarAnotherMachineDrivesIsLeftWhereTheNetworkDrawsItFarBelowTheRoad) {
    struct Case {
        const char* who;
        bool hosting;
        int id;
    };
    const Case cases[] = {{"a computer car on a joining machine, left to the host", false, 2},
                          {"the other player's car, drawn on the host", true, 1},
                          {"the host's car, drawn on a joining machine", false, 0}};
    RaceCar* cars[3] = {&AddCar(0, Car::kPlayer), &AddCar(1, Car::kRemote), &AddCar(2, Car::kAI)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        Multiplayer(c.hosting);
        if (HasFatalFailure()) return;
        const int mine = c.hosting ? 0 : 1;
        for (int id = 0; id < 3; ++id)
            cars[id]->SetControllerType(id == mine ? Car::kPlayer : id == 2 ? Car::kAI : Car::kRemote);
        RaceCar& car = *cars[c.id];
        // Before the start, at speed up the ramp and off it.
        MpRaceManager* mp = GetRaceManager();
        mp->raceStarted = false;
        Place(car, kRamp.start - 10.0f, 0.0f);
        car.SetVelocity(vector3df(0.0f, 0.0f, 55.0f));
        for (int ms = 0; ms < 6000 && car.GetAirborneTime() < 2000; ms += kFrameMs) Frame();
        ASSERT_GE(car.GetAirborneTime(), 2000) << "not 2 s in the air before the start";
        ASSERT_GT(car.GetPosition().Y, 1.0f) << "not in the air";

        // The race runs, and the car's own machine says it is far below.
        mp->raceStarted = true;
        const vector3df drawn(car.GetPosition().X, -300.0f, car.GetPosition().Z);
        int moved = -1;
        for (int ms = 0; ms < 1000 && moved < 0; ms += kFrameMs) {
            mp->StoreCarSample(mp->receivedStates[c.id], c.id, drawn.X, drawn.Y, drawn.Z, 0, clock + kFrameMs);
            Frame();
            if (car.GetPosition().getDistanceFrom(drawn) > 0.5f) moved = ms + kFrameMs;
        }
        EXPECT_LT(moved, 0) << "moved after " << moved << " ms to height " << car.GetPosition().Y;
        EXPECT_EQ(car.GetControllerType(), c.id == 2 ? Car::kAI : Car::kRemote);
        mp->receivedStates[c.id] = {};
        mp->displayedPositions[c.id] = {};
        Place(car, 100.0f, 0.0f);
    }
}

} // namespace
