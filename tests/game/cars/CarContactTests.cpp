// Car against car on the test oval: the collision manager's pair test (the
// pushes, their weights, the wall correction, the axis choice of moving
// cars, who reacts in a multiplayer race) and a car's reaction to a contact
// (body damage by the bearing, yaw kick, car-hit score, wheel bumps and push,
// take-downs between race cars and traffic cars).
#include <cmath>

#include "CarCrashSupport.h"
#include "Network/Comms.h"
#include "Network/MpRaceManager.h"
#include "zorvex/core/vector3d.h"

using zorvex::core::vector3df;

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kMargin = 0.08f;

class PairTest : public cartest::CarsOnTrack {
protected:
    // Where each car went in the test.
    static vector3df Moved(const Car& car, const vector3df& from) { return car.GetPosition() - from; }
};

TEST_F(PairTest, RestingCarsOverlappingEndToEndArePushedApartByTheirWeights) {
    // B stands `d` metres into A's front; the chosen axis is A's forward one.
    const struct {
        float massA, massB;
        int localId;  // the car with id 0 is the local player's
        float shareA, shareB;
        float factor;
    } cases[] = {
        {1200, 1200, 1, 0.5f, 0.5f, 1.2f},
        {1200, 1200, 0, 0.5f, 0.5f, 0.9f},
        {1500, 500, 1, 0.75f, 0.25f, 1.2f},
    };
    const float d = 0.3f;
    for (const auto& c : cases) {
        cars.clear();
        Car& a = MakeCar(0.0f, 0.0f, 0.0f, c.localId == 0 ? 0 : 1);
        Car& b = MakeCar(Length() - d, 0.0f, 0.0f, 2);
        a.SetParam(carparam::Mass, c.massA);
        b.SetParam(carparam::Mass, c.massB);
        const vector3df fromA = a.GetPosition(), fromB = b.GetPosition();
        EXPECT_TRUE(track.collision().CollideCars(&a, &b)) << c.massA << " " << c.localId;
        const float push = (d + kMargin);
        EXPECT_NEAR(Moved(a, fromA).Z, -c.factor * push * c.shareA, 1e-3f) << c.massA << " " << c.localId;
        EXPECT_NEAR(Moved(b, fromB).Z, c.factor * push * c.shareB, 1e-3f) << c.massA << " " << c.localId;
        EXPECT_NEAR(Moved(a, fromA).X, 0.0f, 1e-4f);
        // A's front face; B's rear face on its negative side-axis half; each
        // with the other's faces moved up by four.
        EXPECT_EQ(a.GetDamageFlags(), 0x10u | 0x600u) << c.massA << " " << c.localId;
        EXPECT_EQ(b.GetDamageFlags(), 0x60u | 0x100u) << c.massA << " " << c.localId;
        // The contact point lies on the pair's touching faces.
        EXPECT_EQ(a.m_carContactPoint, b.m_carContactPoint);
    }
}

TEST_F(PairTest, CarsApartAreNotTouched) {
    Car& a = MakeCar(0.0f, 0.0f);
    Car& b = MakeCar(Length() + 0.05f, 0.0f);
    Car& side = MakeCar(0.0f, 2.0f * HalfWidth() + 0.05f);
    const vector3df fromA = a.GetPosition();
    EXPECT_FALSE(track.collision().CollideCars(&a, &b));
    EXPECT_FALSE(track.collision().CollideCars(&a, &side));
    EXPECT_EQ(a.GetPosition(), fromA);
    EXPECT_EQ(a.GetDamageFlags(), 0u);
}

TEST_F(PairTest, ACarPushedIntoAWallGivesBothCarsItsCorrection) {
    // A stands 0.05 m from the outer wall; B overlaps its inner side by 0.4 m,
    // so A's push of 0.24 m would take it 0.19 m into the wall.
    const float right = gametest::CarTestTrack::kWallOffset - HalfWidth() - 0.05f;
    Car& a = MakeCar(0.0f, right);
    Car& b = MakeCar(0.0f, right - 2.0f * HalfWidth() + 0.4f);
    const vector3df fromA = a.GetPosition(), fromB = b.GetPosition();
    ASSERT_TRUE(track.collision().CollideCars(&a, &b));
    const float push = (0.4f + kMargin) / 2.0f;
    const float correctionA = Moved(a, fromA).X / 1.2f - push;
    const float correctionB = Moved(b, fromB).X / 1.2f + push;
    EXPECT_NEAR(correctionA, -(push - 0.05f), 0.02f) << "A is held at the wall";
    EXPECT_NEAR(correctionB, correctionA, 1e-4f) << "B takes A's correction, not one of its own";
    // Boxes are back where they were for the cars' own moves.
    EXPECT_EQ(a.GetBox().GetPosition(), a.GetPosition());
}

TEST_F(PairTest, ACarPushedIntoAWallStopsAtItWhicheverCarOfThePairItIs) {
    // One car stands 0.05 m from the outer wall, the other overlaps its inner
    // side by 0.4 m: the push of the one at the wall, 0.24 m and more with
    // the factor, would take it into the wall. It stops touching the wall,
    // whether it comes first or second in the pair, and the other car takes
    // the part of the push the wall stopped.
    const float right = gametest::CarTestTrack::kWallOffset - HalfWidth() - 0.05f;
    for (const bool first : {true, false}) {
        cars.clear();
        Car& atTheWall = MakeCar(0.0f, right);
        Car& inside = MakeCar(0.0f, right - 2.0f * HalfWidth() + 0.4f);
        const vector3df fromWall = atTheWall.GetPosition(), fromInside = inside.GetPosition();
        ASSERT_TRUE(first ? track.collision().CollideCars(&atTheWall, &inside)
                          : track.collision().CollideCars(&inside, &atTheWall));
        const float towardsTheWall = Moved(atTheWall, fromWall).X;
        EXPECT_LE(towardsTheWall, 0.05f + 1e-3f) << (first ? "first" : "second") << ": into the wall";
        EXPECT_GE(towardsTheWall, 0.04f) << (first ? "first" : "second") << ": held off the wall";
        // The pair ends apart: the inner car moved away by the whole overlap
        // and its margin, less what the car at the wall moved.
        EXPECT_LE(Moved(inside, fromInside).X, -(0.4f + kMargin - towardsTheWall) + 1e-3f)
            << (first ? "first" : "second");
    }
}

TEST_F(PairTest, ACarDrawnAcrossTheWallShovesTheCarInsideAgainstTheWallNotThroughIt) {
    // The other player's car as the network draws it: a step ago on the
    // road beside a car that stands 0.05 m from the outer wall, now across
    // that wall, overlapping the car's outer side. The wall stops the drawn
    // car's push back onto the road, and the part it stopped, which both
    // cars take, points out through the wall: the car inside must still
    // stop at the wall, whichever car comes first in the pair.
    const float right = gametest::CarTestTrack::kWallOffset - HalfWidth() - 0.05f;
    for (const float overlap : {0.4f, 0.8f}) {
        for (const bool drawnFirst : {true, false}) {
            cars.clear();
            Car& inside = MakeCar(0.0f, right);
            Car& drawn = MakeCar(0.0f, right + 2.0f * HalfWidth() - overlap, 0.0f, 2, false, Car::kRemote);
            drawn.SetPreviousPosition(inside.GetPosition() - vector3df(2.0f * HalfWidth() + 0.5f, 0.0f, 0.0f));
            const vector3df from = inside.GetPosition();
            ASSERT_TRUE(drawnFirst ? track.collision().CollideCars(&drawn, &inside)
                                   : track.collision().CollideCars(&inside, &drawn));
            EXPECT_LE(Moved(inside, from).X, 0.05f + 1e-3f)
                << "overlap " << overlap << (drawnFirst ? ", drawn first" : ", drawn second") << ": into the wall";
        }
    }
}

TEST_F(PairTest, MovingCarsWeightTheAxisDepthByTheRelativeMotion) {
    // B ahead and beside A: 0.3 m overlap along the travel, 0.5 m across it.
    // At rest the shallower overlap decides (a push along the travel); when
    // B pulls away forward the push along the travel is weighted up and the
    // cars are pushed apart sideways.
    for (bool moving : {false, true}) {
        cars.clear();
        Car& a = MakeCar(0.0f, 0.0f);
        Car& b = MakeCar(Length() - 0.3f, 2.0f * HalfWidth() - 0.5f);
        if (moving) {
            a.SetPreviousPosition(a.GetPosition() - vector3df(0, 0, 1.0f));
            b.SetPreviousPosition(b.GetPosition() - vector3df(0, 0, 1.5f));
        }
        const vector3df fromA = a.GetPosition();
        ASSERT_TRUE(track.collision().CollideCars(&a, &b)) << moving;
        const vector3df push = Moved(a, fromA);
        if (moving) {
            EXPECT_NEAR(push.Z, 0.0f, 1e-4f);
            EXPECT_NEAR(push.X, -1.2f * (0.5f + kMargin) / 2.0f, 1e-3f);
            EXPECT_EQ(a.GetDamageFlags() & 0xF0, 0x40u) << "A's +X face";
        } else {
            EXPECT_NEAR(push.X, 0.0f, 1e-4f);
            EXPECT_NEAR(push.Z, -1.2f * (0.3f + kMargin) / 2.0f, 1e-3f);
        }
    }
}

TEST_F(PairTest, AMultiplayerClientMovesTwoRemoteCarsButRunsNoReaction) {
    MpRaceManager* mp = GetRaceManager();
    ASSERT_NE(mp, nullptr);
    mp->MP_CreateComms();
    ASSERT_TRUE(mp->IsMultiplayer());
    ASSERT_FALSE(mp->IsServer());
    Car& a = MakeCar(0.0f, 0.0f, 0.0f, 1, false, Car::kRemote);
    Car& b = MakeCar(Length() - 0.3f, 0.0f, 0.0f, 2, false, Car::kRemote);
    b.SetVelocity(vector3df(0, 0, -20));
    const vector3df fromA = a.GetPosition();
    EXPECT_FALSE(track.collision().CollideCars(&a, &b));
    EXPECT_NE(a.GetPosition(), fromA) << "moved";
    EXPECT_NE(a.GetDamageFlags() & 0x10, 0u) << "marked";
    EXPECT_EQ(a.m_carHitIntensity, 0.0f) << "no reaction";
    EXPECT_EQ(b.m_carHitIntensity, 0.0f);
    // The client's own car does react.
    Car& mine = MakeCar(50.0f, 0.0f, 0.0f, 0, false, Car::kPlayer);
    Car& theirs = MakeCar(50.0f + Length() - 0.3f, 0.0f, 0.0f, 3, false, Car::kRemote);
    theirs.SetVelocity(vector3df(0, 0, -20));
    EXPECT_TRUE(track.collision().CollideCars(&mine, &theirs));
    EXPECT_NEAR(mine.m_carHitIntensity, 0.04f * 20.0f, 1e-4f);
}

// In a multiplayer race a car reacts to a remote car only where it is the
// local player's, or the computer's on the host: a car the race's script
// holds, or one shown from a recording, is moved but reacts on no machine;
// where one car of the pair reacts, so does the other.
TEST_F(PairTest, InAMultiplayerRaceOnlyThePlayersCarAndTheHostsComputerCarsReact) {
    const struct {
        bool host;
        int controller;
        bool reacts;
    } cases[] = {
        {false, Car::kPlayer, true},        {false, Car::kAI, false},
        {false, Car::kPresentation, false}, {false, Car::kReplay, false},
        {true, Car::kPlayer, true},         {true, Car::kAI, true},
        {true, Car::kPresentation, false},  {true, Car::kNobody, false},
    };
    MpRaceManager* mp = GetRaceManager();
    ASSERT_NE(mp, nullptr);
    mp->MP_CreateComms();
    ASSERT_TRUE(mp->IsMultiplayer());
    float along = 0.0f;
    for (const auto& c : cases) {
        mp->GetComms()->m_isServer = c.host;
        Car& held = MakeCar(along, 0.0f, 0.0f, 1, false, c.controller);
        Car& theirs = MakeCar(along + Length() - 0.3f, 0.0f, 0.0f, 2, false, Car::kRemote);
        theirs.SetVelocity(vector3df(0, 0, -20));
        const vector3df from = held.GetPosition();
        EXPECT_EQ(track.collision().CollideCars(&held, &theirs), c.reacts)
            << "host " << c.host << " controller " << c.controller;
        EXPECT_NE(held.GetPosition(), from) << "moved, controller " << c.controller;
        EXPECT_EQ(held.m_carHitIntensity > 0.0f, c.reacts) << "host " << c.host << " controller " << c.controller;
        EXPECT_EQ(theirs.m_carHitIntensity > 0.0f, c.reacts) << "both cars react on the machine that reacts";
        along += 40.0f;
    }
}

TEST_F(PairTest, BothCarsReactInTheFrameWithTheirSharesOfTheClosingSpeed) {
    // A closes on B from behind at 20 m/s: A is the hitter, B the weaker party.
    Car& a = MakeCar(0.0f, 0.0f, 0.2f);
    Car& b = MakeCar(Length() - 0.3f, 0.0f);
    a.SetVelocity(vector3df(0, 0, 20));
    ASSERT_TRUE(track.collision().CollideCars(&a, &b));
    EXPECT_FLOAT_EQ(a.m_carHitIntensity, 0.8f);
    EXPECT_FLOAT_EQ(b.m_carHitIntensity, 0.8f);
    EXPECT_EQ(a.m_hitTime, 9999) << "the hitter";
    EXPECT_EQ(b.m_hitTime, 0) << "hit";
    float damageA = 0.0f, damageB = 0.0f;
    for (int zone = 0; zone < 4; ++zone) {
        damageA += a.m_damageLevels[zone];
        damageB += b.m_damageLevels[zone];
    }
    EXPECT_EQ(damageA, 0.0f);
    EXPECT_GT(damageB, 0.0f);
}

TEST_F(PairTest, ACarTouchingFromTheSideBehindTheMiddleDamagesTheRearQuarterAndBumpsThatSide) {
    // B comes at A's -X side from a metre behind, at 10 m/s.
    cartest::ContactCar& a = MakeCar(0.0f, 0.0f);
    cartest::ContactCar& b = MakeCar(-1.0f, -(2.0f * HalfWidth() - 0.3f));
    b.SetVelocity(vector3df(10, 0, 0));
    float springs[4];
    for (int w = 0; w < 4; ++w) springs[w] = a.GetWheel(w).spring.velocity;
    ASSERT_TRUE(track.collision().CollideCars(&a, &b));
    EXPECT_EQ(a.GetDamageFlags() & 0xF0, 0x80u);
    const float bumps[4] = {-4, 4, -4, 4};  // 10 x the intensity, 0.04 x 10 m/s
    for (int w = 0; w < 4; ++w) EXPECT_NEAR(a.GetWheel(w).spring.velocity - springs[w], bumps[w], 1e-4f) << w;
    for (int zone = 0; zone < 4; ++zone) EXPECT_EQ(a.m_damageLevels[zone] > 0.0f, zone == 1) << zone;
    EXPECT_GT(a.m_carHitBearing, kPi / 2.0f);
    EXPECT_LT(a.m_carHitBearing, kPi);
}

class Reaction : public cartest::CarsOnTrack {
protected:
    void SetUp() override {
        cartest::CarsOnTrack::SetUp();
        if (HasFatalFailure()) return;
        car = &MakeCar(0.0f, 0.0f, 0.0f, 1);
        // Turned 30 degrees: the headings make the kick and the score.
        other = &MakeCar(20.0f, 0.0f, kPi / 6.0f, 0);
    }
    // The reaction to a contact at `b` radians after the half-turn shift.
    void React(float share, vector3df relVel, float b) {
        car->OnCarContact(share, relVel, b + kPi, 0.0f, other, vector3df(0, 0, 1));
    }
    cartest::ContactCar* car = nullptr;
    cartest::ContactCar* other = nullptr;
};

TEST_F(Reaction, TheWeakerPartyTakesTheDamageAndTheKick) {
    const struct {
        float share;
        bool attacking;
        bool damaged, kicked;
    } cases[] = {{0.3f, false, true, true}, {0.7f, false, false, false}, {0.7f, true, false, true},
                 {0.5f, false, false, false}};
    for (const auto& c : cases) {
        car->ResetDamageLevels();
        car->m_spinRate = 0.0f;
        other->m_aiAttacking = c.attacking;
        React(c.share, vector3df(0, 3, -20), kPi / 3.0f);
        EXPECT_EQ(car->m_damageLevels[0] > 0.0f, c.damaged) << c.share << " " << c.attacking;
        EXPECT_EQ(car->m_spinRate != 0.0f, c.kicked) << c.share << " " << c.attacking;
    }
}

TEST_F(Reaction, TheDamageLevelFollowsTheTravelOfTheStep) {
    const struct {
        float travel;  // metres closed in the 33 ms step
        float before, after;
    } cases[] = {{0.1f, 0.0f, 0.0f},   {0.55f, 0.0f, 0.175f}, {1.15f, 0.0f, 0.325f},
                 {2.0f, 0.0f, 0.4f},   {2.0f, 0.3f, 0.4f},    {0.55f, 0.3f, 0.3f},
                 {2.0f, 0.7f, 0.7f}};
    for (const auto& c : cases) {
        car->m_damageLevels[1] = c.before;
        React(0.3f, vector3df(0, 0, -c.travel / 0.033f), kPi * 0.75f);
        EXPECT_NEAR(car->m_damageLevels[1], c.after, 1e-4f) << c.travel << " " << c.before;
        EXPECT_LE(car->m_damageLevels[1], std::fmax(c.before, 0.5f));
    }
    // A halted race leaves the body alone.
    kit.game().SetRaceHalted(true);
    car->m_damageLevels[1] = 0.0f;
    React(0.3f, vector3df(0, 0, -60), kPi * 0.75f);
    EXPECT_EQ(car->m_damageLevels[1], 0.0f);
    kit.game().SetRaceHalted(false);
}

TEST_F(Reaction, TheBearingPicksTheDamagedZone) {
    const struct {
        float b;
        int zone;
    } cases[] = {{0.1f, 0}, {kPi / 2.0f, 0}, {kPi / 2.0f + 0.1f, 1}, {kPi + 0.1f, 2}, {1.5f * kPi + 0.1f, 3}};
    for (const auto& c : cases) {
        car->ResetDamageLevels();
        React(0.3f, vector3df(0, 0, -20), c.b);
        for (int zone = 0; zone < 4; ++zone)
            EXPECT_EQ(car->m_damageLevels[zone] > 0.0f, zone == c.zone) << c.b << " zone " << zone;
        EXPECT_NEAR(car->m_carHitBearing, c.b, 1e-5f);
    }
}

TEST_F(Reaction, MultiplayerAndDragRacesLeaveOutTheKickTheScoreOrThePush) {
    const struct {
        bool multiplayer;
        int raceType;
        bool kicked, scored, pushed;
    } cases[] = {{false, 0, true, true, true}, {true, 0, false, false, false}, {false, 5, false, false, true}};
    for (const auto& c : cases) {
        MpRaceManager* mp = GetRaceManager();
        if (c.multiplayer) mp->MP_CreateComms();
        kit.game().SetRaceType(c.raceType);
        car->m_spinRate = 0.0f;
        car->m_carHitScore = 0.0f;
        car->m_damageFlags = 0x10;
        car->m_prevDamageFlags = 0;
        car->m_localVelocity = vector3df(0, 0, 10);
        const float spring = car->GetWheel(0).spring.velocity;
        React(0.3f, vector3df(0, 0, -20), kPi / 3.0f);
        EXPECT_EQ(car->m_spinRate != 0.0f, c.kicked) << c.multiplayer << " " << c.raceType;
        EXPECT_EQ(car->m_carHitScore, c.scored ? 50.0f : 0.0f) << c.multiplayer << " " << c.raceType;
        EXPECT_NEAR(car->m_localVelocity.Z, c.pushed ? 10.0f - 0.8f : 10.0f, 1e-4f) << c.multiplayer;
        // The wheels are bumped either way: the front ones by 10 x intensity.
        EXPECT_NEAR(car->GetWheel(0).spring.velocity - spring, 8.0f, 1e-4f) << c.multiplayer;
        if (c.multiplayer) mp->MP_Disconnect();
    }
    kit.game().SetRaceType(0);
}

TEST_F(Reaction, TheCarHitScoreGrowsOnAContactsFirstStepAndCrashesAt100) {
    car->m_damageFlags = 0x10;
    car->m_prevDamageFlags = 0x10;
    React(0.3f, vector3df(0, 0, -20), kPi / 3.0f);
    EXPECT_EQ(car->m_carHitScore, 0.0f) << "not the contact's first step";
    car->m_prevDamageFlags = 0;
    React(0.3f, vector3df(0, 0, -20), kPi / 3.0f);
    EXPECT_EQ(car->m_carHitScore, 50.0f);
    EXPECT_EQ(car->GetDamageState(), 0);
    car->m_carContactPoint = vector3df(1, 2, 3);
    React(0.3f, vector3df(0, 0, -20), kPi / 3.0f);
    EXPECT_EQ(car->GetDamageState(), 1) << "100 reached";
    EXPECT_EQ(car->m_crashKind, 1);
    EXPECT_EQ(car->m_crashPoint, vector3df(1, 2, 3));
    EXPECT_NEAR(car->m_crashSeverity, 20.0f * kPi / 6.0f, 1e-3f);
}

TEST_F(Reaction, TheYawKickFollowsTheBearingsBands) {
    const struct {
        float degrees;
        float sign;  // 0: no kick
        bool doubled;
    } cases[] = {{10, 0, false},  {60, 1, false},  {150, -1, true},  {180, 0, false},
                 {200, 1, true},  {300, -1, false}, {340, 0, false},
                 // Either side of each band's edges.
                 {24.99f, 0, false}, {25.01f, 1, false}, {129.99f, 1, false}, {130.01f, -1, true},
                 {169.99f, -1, true}, {170.01f, 0, false}, {189.99f, 0, false}, {190.01f, 1, true},
                 {229.99f, 1, true}, {230.01f, -1, false}, {334.99f, -1, false}, {335.01f, 0, false}};
    for (const auto& c : cases) {
        car->m_spinRate = 0.0f;
        car->m_damageFlags = 0x10;
        car->m_prevDamageFlags = 0;
        // A small kick: the floor of the band's range decides the size.
        React(0.3f, vector3df(0, 0, -0.05f), c.degrees * kPi / 180.0f);
        const float floor = c.doubled ? 0.01f : 0.005f;
        EXPECT_FLOAT_EQ(car->m_spinRate, c.sign * floor) << c.degrees;
        if (c.sign == 0.0f) continue;
        // A hard one is held at the band's ceiling.
        car->m_spinRate = 0.0f;
        React(0.3f, vector3df(0, 0, -300.0f), c.degrees * kPi / 180.0f);
        EXPECT_FLOAT_EQ(car->m_spinRate, c.sign * (c.doubled ? 0.24f : 0.12f)) << c.degrees;
    }
}

TEST_F(Reaction, TakeDownsBetweenRaceCarsAndTrafficCars) {
    const struct {
        bool carTraffic, otherTraffic;
        int otherId;   // 0: the local player's car
        float speed;
        bool headOn;
        int state, kind;
        bool otherSlowed;
    } cases[] = {
        {true, false, 0, 45, false, 7, 3, true},   {true, false, 2, 45, false, 7, 2, false},
        {true, false, 2, 30, false, 0, 0, false},  {true, false, 2, 30, true, 7, 2, false},
        {false, true, 2, 60, true, 3, 2, false},   {false, true, 2, 60, false, 0, 0, false},
        {false, true, 2, 45, true, 0, 0, false},   {true, true, 2, 60, true, 0, 0, false},
        {false, false, 2, 60, true, 0, 0, false},
    };
    for (const auto& c : cases) {
        cars.clear();
        cartest::ContactCar& k = MakeCar(0.0f, 0.0f, 0.0f, 1, c.carTraffic);
        cartest::ContactCar& o = MakeCar(5.0f, 0.0f, c.headOn ? kPi : 0.0f, c.otherId, c.otherTraffic);
        k.m_damageFlags = 0x10;
        o.m_damageFlags = 0x10;
        o.m_localVelocity = vector3df(0, 0, 20);
        k.m_carContactPoint = vector3df(7, 8, 9);
        vector3df relVel(0, 0, -c.speed);
        k.OnCarContact(0.5f, relVel, 0.0f, 0.0f, &o, vector3df(0, 0, -1));
        EXPECT_EQ(k.GetDamageState(), c.state) << c.carTraffic << c.otherTraffic << " " << c.speed << c.headOn;
        if (c.state == 0) continue;
        EXPECT_EQ(k.m_crashKind, c.kind) << c.otherId;
        EXPECT_EQ(k.m_crashPoint, vector3df(7, 8, 9));
        EXPECT_FLOAT_EQ(k.m_crashSeverity, c.speed);
        EXPECT_FLOAT_EQ(o.m_localVelocity.Z, c.otherSlowed ? 10.0f : 20.0f) << c.otherId;
    }
    // The local player's own car is never taken down by traffic.
    cars.clear();
    cartest::ContactCar& mine = MakeCar(0.0f, 0.0f, 0.0f, 0);
    cartest::ContactCar& traffic = MakeCar(5.0f, 0.0f, kPi, 2, true);
    mine.m_damageFlags = traffic.m_damageFlags = 0x10;
    vector3df relVel(0, 0, -60);
    mine.OnCarContact(0.5f, relVel, 0.0f, 0.0f, &traffic, vector3df(0, 0, -1));
    EXPECT_EQ(mine.GetDamageState(), 0);
}

TEST_F(Reaction, HeadOnNeedsBothFrontsAndOpposedHeadings) {
    cars.clear();
    cartest::ContactCar& a = MakeCar(0.0f, 0.0f);
    const struct {
        float yaw;
        std::uint32_t flagsA, flagsB;
        bool headOn;
    } cases[] = {{kPi, 0x10, 0x10, true},        {kPi * 0.76f, 0x10, 0x10, true}, {kPi * 0.74f, 0x10, 0x10, false},
                 {kPi, 0x10, 0x20, false},       {kPi, 0x80, 0x10, false}};
    for (const auto& c : cases) {
        cartest::ContactCar& b = MakeCar(5.0f, 0.0f, c.yaw);
        a.m_damageFlags = c.flagsA;
        b.m_damageFlags = c.flagsB;
        EXPECT_NEAR(a.GetHeadingAngleTo(b), std::fabs(c.yaw), 1e-4f);
        EXPECT_EQ(a.IsHeadOnWith(b), c.headOn) << c.yaw << " " << c.flagsA << " " << c.flagsB;
    }
}

} // namespace
