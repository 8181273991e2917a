// Crashes and the car's rigid body on the test oval: the body as built and
// kept with the car, the crash start and its launches, the crashed step, the
// end of a crash, the per-frame upkeep (scrape decay, recent contacts, hit
// bits), the pair handler, the impact sounds, and whole runs: a rear-end
// contact and a crash into the wall.
#include <cmath>

#include "CarCrashSupport.h"
#include "Network/MpRaceManager.h"
#include "zorvex/core/vector3d.h"
#include "Physics/Collisions/PhysBoxShape.h"
#include "Physics/Collisions/PhysEntity.h"
#include "Physics/Collisions/PhysShape.h"
#include "Physics/Collisions/PhysWorld.h"
#include "qan/QanEngine.h"
#include "sound/SoundManager.h"

using zorvex::core::vector3df;

namespace {

constexpr float kPi = 3.14159265f;

float Distance(const vector3df& a, const vector3df& b) { return a.getDistanceFrom(b); }

// Adds body helpers and a hand-made crash to the cars of CarsOnTrack. A crash takes two steps
// here: SetDamageState and the m_crash fields record the hit, and the next UpdateCrashState acts
// on that record. After that the tests call StepWhileCrashed, UpdateCrashState and the world's
// Step themselves, because nothing runs between their calls. The base class destroys its cars
// before it tears the track down, so their bodies leave a world that still exists.
class CrashTest : public cartest::CarsOnTrack {
protected:
    // The car must own a body, so this is for cars made while the track is built; the test without
    // a world asks GetCollisionBody directly instead.
    static PhysEntity& Body(Car& car) {
        PhysEntity* body = car.GetCollisionBody();
        EXPECT_NE(body, nullptr);
        return *body;
    }
    // The driven flag marks a body that is placed from the car. A crash start clears it, and from
    // then on the car is placed from the body until the crash ends.
    static bool Parked(Car& car) { return (Body(car).m_flags & PHYS_ENTITY_DRIVEN) != 0; }
    // A car owns two shapes, a box and a compound. The body holds one and m_collisionShape the
    // other; a crash start swaps them and its end swaps them back, so this is false during a
    // crash.
    static bool HoldsBox(Car& car) { return Body(car).GetShape()->GetType() == PHYS_SHAPE_BOX; }
    // Damages the car with a crash record and runs the upkeep that starts it.
    static void Crash(Car& car, int kind, int state = 1) {
        // The second argument forces the state. Without it a remote car in a multiplayer session
        // would refuse the damage, and the multiplayer test below crashes such a car.
        car.SetDamageState(state, true);
        car.m_crashKind = kind;
        car.m_crashDirection = vector3df(1, 0, 0);
        // The point lies off the car's centre and the direction is +X, so a push applied there has
        // a lever arm and can turn the body as well as move it.
        car.m_crashPoint = car.GetPosition() + vector3df(0.5f, 0.3f, 1.0f);
        car.m_crashSpeed = 30.0f;
        // Until this upkeep runs the damage is only a record and the body stays parked.
        car.UpdateCrashState(33);
    }
};

TEST_F(CrashTest, ACarGetsABodyParkedWithTheBoxOfItsCollisionBox) {
    const struct {
        int id;
        bool traffic;
        unsigned flags;
    } cases[] = {{0, false, 0x1012}, {1, false, 0x12}, {2, true, 0x32}};
    for (const auto& c : cases) {
        Car& car = MakeCar(0.0f, 0.0f, 0.0f, c.id, c.traffic);
        PhysEntity& body = Body(car);
        // The mask limits the check to the low 13 bits. The three cars share 0x12; the local
        // player's car adds 0x1000 and the traffic car adds 0x20.
        EXPECT_EQ(body.m_flags & 0x1FFF, c.flags) << c.id;
        EXPECT_FLOAT_EQ(body.m_invMass, 0.1f);
        EXPECT_FLOAT_EQ(body.m_maxLinearSpeed, 150.0f);
        EXPECT_FLOAT_EQ(body.m_maxAngularSpeed, 20.0f);
        EXPECT_EQ(body.GetUserData(), &car);
        EXPECT_EQ(body.m_collisionCallback, &Car::OnBodyContact);
        ASSERT_TRUE(HoldsBox(car));
        const OrientedBox& box = car.GetBox();
        const PhysVec3 half = static_cast<PhysBoxShape*>(body.GetShape())->m_halfExtents;
        // The box stores separate reaches to each side of the car's origin, so half their sum is
        // the half extent: reaches of 2.3 and 2.3 give 2.3.
        EXPECT_FLOAT_EQ(half.X, (box.GetRight() + box.GetLeft()) / 2.0f);
        EXPECT_FLOAT_EQ(half.Y, box.GetHeight() / 2.0f);
        EXPECT_FLOAT_EQ(half.Z, (box.GetFront() + box.GetRear()) / 2.0f);
        // The compound waits here as the spare shape while the body holds the box.
        ASSERT_NE(car.m_collisionShape, nullptr);
        EXPECT_EQ(car.m_collisionShape->GetType(), PHYS_SHAPE_COMPOUND);
    }
    // Deleting a car takes its body out of the world.
    const int index = cars.back()->m_physBodyIndex;
    // The index had to be copied first, because the car that holds it is destroyed here. Its slot
    // in the world must then read as empty.
    cars.pop_back();
    EXPECT_EQ(PhysWorld::GetInstance()->GetBody(index), nullptr);
}

// The box grows at each end by half the distance covered in the step, whichever way the car moves:
// 30 m/s for 0.033 s is 0.99 m, so 0.495 m, and -30 m/s for 0.066 s gives 0.99 m. Only the half
// extent along Z is checked for growth.
TEST_F(CrashTest, TheParkedBodyFollowsTheCarWithItsBoxStretchedOverHalfTheTravel) {
    const struct {
        float speed;  // m/s along the car
        int dtMs;
        float growth;
        bool traffic;
    } cases[] = {{0.0f, 33, 0.0f, false}, {30.0f, 33, 0.495f, false}, {-30.0f, 66, 0.99f, true}};
    for (const auto& c : cases) {
        Car& car = MakeCar(10.0f, 2.0f, 0.4f, 1, c.traffic);
        car.m_localVelocity = vector3df(0, 0, c.speed);
        car.SyncCollisionBody(c.dtMs);
        PhysEntity& body = Body(car);
        const OrientedBox& box = car.GetBox();
        EXPECT_NEAR(static_cast<PhysBoxShape*>(body.GetShape())->m_halfExtents.Z,
                    (box.GetFront() + box.GetRear()) / 2.0f + c.growth, 1e-5f)
            << c.speed;
        EXPECT_LT(Distance(body.GetPosition(), box.GetPosition()), 1e-5f);
        // Axis 2 of the body's rotation is its forward axis. The car is yawed by 0.4, so a body
        // left unrotated would fail this.
        EXPECT_LT(Distance(physmath::Axis(body.GetRotation(), 2), car.GetForwardVector()), 1e-5f);
        EXPECT_EQ((body.m_flags & PHYS_ENTITY_INACTIVE) != 0, c.traffic) << "traffic bodies stay out of contacts";
    }
}

TEST_F(CrashTest, ACarBuiltWithoutAWorldHasNoBodyAndStillCrashes) {
    // The world has to go before the car is built, so that the constructor finds none and leaves
    // the body index at -1.
    track.Tear();
    cartest::ContactCar car(0, 0, 1, 1);
    EXPECT_EQ(car.m_physBodyIndex, -1);
    EXPECT_EQ(car.GetCollisionBody(), nullptr);
    // With no body to move, this call has to return without touching anything.
    car.SyncCollisionBody(33);
    Crash(car, 1);
    EXPECT_TRUE(car.IsCrashed()) << "counts as crashed without a body";
    // A countdown of 10 ms is shorter than one 33 ms upkeep, so the next UpdateCrashState ends the
    // crash and moves the car to the given point.
    car.SetRespawn(10, vector3df(1, 2, 3));
    car.UpdateCrashState(33);
    EXPECT_FALSE(car.IsCrashed());
    EXPECT_EQ(car.GetPosition(), vector3df(1, 2, 3));
}

// A body index is only meaningful in the world that handed it out. Once the track is rebuilt the
// same number belongs to another car, so the old car must not look up, move or remove a body by
// its index alone.
TEST_F(CrashTest, ACarOutlivingItsWorldLeavesTheNextWorldsBodiesAlone) {
    cartest::ContactCar& old = MakeCar(0.0f, 0.0f);
    const int index = old.m_physBodyIndex;
    ASSERT_GE(index, 0);
    track.Tear();
    ASSERT_TRUE(track.Build(kit)) << track.error();
    Car& fresh = MakeCar(0.0f, 0.0f);
    ASSERT_EQ(fresh.m_physBodyIndex, index) << "the new world hands out the same index";
    EXPECT_EQ(old.GetCollisionBody(), nullptr) << "not its body";
    old.SyncCollisionBody(33);
    // The first element is the old car. Destroying it must leave the slot alone, since the fresh
    // car's body now sits there; the cars are held by pointer, so the reference to the fresh one
    // stays valid.
    cars.erase(cars.begin());
    EXPECT_NE(PhysWorld::GetInstance()->GetBody(index), nullptr);
    EXPECT_EQ(fresh.GetCollisionBody(), PhysWorld::GetInstance()->GetBody(index));
}

// Each kind is launched by its own rule: 4 and 9 release the body at rest, 1, 2 and 3 both push
// and spin it, and 6 spins it without a push. The lift is the extra height given to the body at
// the start.
TEST_F(CrashTest, TheCrashKindChoosesTheLaunch) {
    const struct {
        int kind;
        float lift;
        bool moving, spinning;
    } cases[] = {{4, 0.0f, false, false}, {9, 0.0f, false, false}, {1, 0.4f, true, true},
                 {2, 0.2f, true, true},   {3, 0.2f, true, true},   {6, 0.4f, false, true}};
    for (const auto& c : cases) {
        Car& car = MakeCar(0.0f, 0.0f, 0.3f);
        Crash(car, c.kind);
        ASSERT_TRUE(car.IsCrashed()) << c.kind;
        PhysEntity& body = Body(car);
        EXPECT_FALSE(Parked(car)) << c.kind;
        EXPECT_EQ(body.m_flags & PHYS_ENTITY_INACTIVE, 0) << c.kind;
        EXPECT_EQ(body.GetShape()->GetType(), PHYS_SHAPE_COMPOUND) << "the crash shape";
        EXPECT_EQ(car.m_collisionShape->GetType(), PHYS_SHAPE_BOX);
        // The body's centre sits 0.5 m above the car's position, and the lift comes on top: kind 1
        // starts 0.9 m up, kind 2 0.7 m up and kind 4 just 0.5 m up.
        EXPECT_LT(Distance(body.GetPosition(), car.GetPosition() + vector3df(0, 0.5f + c.lift, 0)), 1e-4f) << c.kind;
        EXPECT_LT(Distance(physmath::Axis(body.GetRotation(), 2), car.GetForwardVector()), 1e-5f) << c.kind;
        EXPECT_EQ(body.GetLinearVelocity().getLength() > 0.0f, c.moving) << c.kind;
        EXPECT_EQ(body.GetAngularVelocity().getLength() > 0.0f, c.spinning) << c.kind;
        if (c.kind == 1) {
            // The push has a fixed size along m_crashDirection: the recorded crash speed of 30
            // does not show in the result, which is exactly 50 along +X.
            EXPECT_EQ(body.GetLinearVelocity(), vector3df(50, 0, 0)) << "another car's: along the hit";
            EXPECT_FLOAT_EQ(body.m_linearDamping, 0.999f);
        }
        if (c.kind == 3) {
            EXPECT_EQ(body.m_gravity, PhysVec3(0, -50, 0));
            EXPECT_FLOAT_EQ(body.m_maxLinearSpeed, 100.0f);
            EXPECT_FLOAT_EQ(body.m_maxAngularSpeed, 10.0f);
        }
        // A second damage state does not launch it again.
        const PhysVec3 at = body.GetPosition();
        // The world is not stepped between the two crashes, so a changed position could only come
        // from a second launch.
        Crash(car, 2);
        EXPECT_EQ(body.GetPosition(), at) << c.kind;
    }
}

// During a crash the pose flows from the body to the car, the reverse of normal driving. The body
// is moved by hand here, so the world needs no step and the expected pose is known exactly.
TEST_F(CrashTest, TheCrashedCarTakesItsPoseFromTheBodyWhichTheSyncLeavesAlone) {
    Car& car = MakeCar(0.0f, 0.0f);
    Crash(car, 4);
    PhysEntity& body = Body(car);
    PhysMat4 onItsSide;
    onItsSide.setRotationRadians(PhysVec3(0, 0, kPi / 2.0f));
    const PhysVec3 at = car.GetPosition() + PhysVec3(3, 1, 2);
    body.SetPositionAndRotation(at, onItsSide);
    car.StepWhileCrashed(33, false);
    // The half metre between the two origins is taken off along the body's own up axis. With the
    // body on its side that axis lies level, so subtracting along world up would put the car in
    // the wrong place.
    EXPECT_LT(Distance(car.GetPosition(), at - physmath::Axis(onItsSide, 1) * 0.5f), 1e-5f);
    // A quaternion and its negative describe the same rotation, so the dot product may be 1 or -1;
    // its absolute value is what has to be near 1.
    EXPECT_LT(std::fabs(std::fabs(car.GetOrientation().dotProduct(PhysQuat(onItsSide))) - 1.0f), 1e-5f);
    car.SyncCollisionBody(33);
    EXPECT_EQ(body.GetPosition(), at) << "a released body moves on its own";
}

// Each 33 ms upkeep takes its time off the countdown, and the crash ends when nothing is left: 99
// is used up by the third, while 100 still has 1 ms left after three and needs a fourth.
TEST_F(CrashTest, TheCountdownEndsTheCrashAtTheRespawnPointWithTheBodyParked) {
    const struct {
        int countdown;
        int frames;  // upkeeps until the end
    } cases[] = {{1, 1}, {99, 3}, {100, 4}};
    for (const auto& c : cases) {
        Car& car = MakeCar(0.0f, 0.0f);
        Crash(car, 2);
        // A score and a velocity other than zero are set here so that the checks for zero below
        // prove a reset.
        car.m_carHitScore = 60.0f;
        Body(car).SetLinearVelocity(PhysVec3(3, 0, 0));
        const vector3df respawn = car.GetPosition() + vector3df(0, 0, 40);
        // Crash has already run one upkeep, so the countdown is set after it and loses time only
        // in the upkeeps below.
        car.SetRespawn(c.countdown, respawn);
        // Runs one upkeep fewer than the case needs, so the next two checks stand on either side
        // of the moment the crash ends.
        for (int frame = 1; frame < c.frames; ++frame) car.UpdateCrashState(33);
        EXPECT_TRUE(car.IsCrashed()) << c.countdown;
        car.UpdateCrashState(33);
        EXPECT_FALSE(car.IsCrashed()) << c.countdown;
        EXPECT_EQ(car.GetDamageState(), 0);
        EXPECT_EQ(car.GetRespawnCountdown(), 0);
        EXPECT_EQ(car.m_carHitScore, 0.0f);
        EXPECT_NE(car.GetDamageFlags() & 0x4000, 0u) << "recovery pending";
        EXPECT_EQ(car.GetPosition(), respawn);
        // The collision box has to move along with the car, or contact checks would still use the
        // place of the crash.
        EXPECT_EQ(car.GetBox().GetPosition(), respawn);
        EXPECT_TRUE(Parked(car));
        EXPECT_TRUE(HoldsBox(car)) << "shapes swapped back";
        EXPECT_EQ(car.m_collisionShape->GetType(), PHYS_SHAPE_COMPOUND);
        EXPECT_EQ(Body(car).GetLinearVelocity(), PhysVec3(0, 0, 0));
        EXPECT_FLOAT_EQ(car.GetRespawnTimer(), 2.0f);
    }
}

// A contact's age is tested before the step is added: 1499 is still under the limit and becomes
// 1532, while 1500 is dropped. The second upkeep then finds 1532 and drops that one too.
TEST_F(CrashTest, TheUpkeepAgesRecentContactsAndClearsTheFramesHitBits) {
    Car& car = MakeCar(0.0f, 0.0f);
    Car& early = MakeCar(20.0f, 0.0f);
    Car& late = MakeCar(40.0f, 0.0f);
    car.m_recentContacts[&early] = 1499;
    car.m_recentContacts[&late] = 1500;
    car.m_damageFlags = 0x1FFF | 0x8000 | 0x10000;
    car.UpdateCrashState(33);
    EXPECT_EQ(car.m_recentContacts.count(&late), 0u);
    // The count is asserted first because the index operator on the next line would insert a
    // missing car with age 0.
    ASSERT_EQ(car.m_recentContacts.count(&early), 1u);
    EXPECT_EQ(car.m_recentContacts[&early], 1532);
    // The previous flags are a copy of the whole set, taken before the low 13 bits are cleared;
    // the higher bits set here survive in both.
    EXPECT_EQ(car.GetPrevContactFlags(), 0x1FFFu | 0x8000u | 0x10000u);
    EXPECT_EQ(car.GetDamageFlags(), 0x8000u | 0x10000u);
    car.UpdateCrashState(33);
    EXPECT_TRUE(car.m_recentContacts.empty());
}

// The wait is 700 ms for other cars and 800 ms for the local human, and it must be exceeded, not
// just reached. One 33 ms step then takes off 0.495 or 2.31; the last case would go from 1 to
// -1.31 and is held at 0.
TEST_F(CrashTest, TheScrapeMeterDecaysOnlyLongAfterTheLastContact) {
    const struct {
        bool localHuman;
        int sinceContact;
        float meter, after;
    } cases[] = {{false, 700, 5.0f, 5.0f}, {false, 701, 5.0f, 5.0f - 33 * 0.015f}, {true, 800, 5.0f, 5.0f},
                 {true, 801, 5.0f, 5.0f - 33 * 0.07f}, {true, 900, 1.0f, 0.0f}};
    for (const auto& c : cases) {
        Car& car = MakeCar(0.0f, 0.0f);
        car.m_isLocalHuman = c.localHuman;
        car.m_lastContactTime = c.sinceContact;
        car.m_scrapeMeter = c.meter;
        car.UpdateCrashState(33);
        EXPECT_NEAR(car.m_scrapeMeter, c.after, 1e-5f) << c.localHuman << " " << c.sinceContact;
    }
}

// Another device's car may stay crashed only while m_remoteCrashed says so. Without that report
// the crash ends after a single crashed step; the local player's car does not depend on the
// report.
TEST_F(CrashTest, InMultiplayerAnUnreportedCrashOfAnotherDevicesCarEndsAfterOneStep) {
    MpRaceManager* mp = GetRaceManager();
    mp->MP_CreateComms();
    ASSERT_TRUE(mp->IsMultiplayer());
    const struct {
        int id;
        bool reported;
        bool ends;
    } cases[] = {{1, false, true}, {1, true, false}, {0, false, false}};
    for (const auto& c : cases) {
        Car& car = MakeCar(0.0f, 0.0f, 0.0f, c.id, false, c.id == 0 ? Car::kPlayer : Car::kRemote);
        car.m_remoteCrashed = c.reported;
        Crash(car, 4);
        // Three seconds are far more than one upkeep, so an end seen below cannot come from the
        // countdown.
        car.SetRespawn(3000, car.GetPosition());
        car.StepWhileCrashed(33, false);
        car.UpdateCrashState(33);
        EXPECT_EQ(!car.IsCrashed(), c.ends) << c.id << " " << c.reported;
        if (!c.ends) EXPECT_EQ(car.GetRespawnCountdown(), 3000 - 33);
    }
}

TEST_F(CrashTest, APairTouchTellsEachCarAboutTheOtherAndListsItAsARecentContact) {
    cartest::ContactCar& racer = MakeCar(0.0f, 0.0f);
    // Length() is the distance at which two race cars nose to tail just touch, so standing 0.3 m
    // closer brings the pair into contact.
    cartest::ContactCar& traffic = MakeCar(Length() - 0.3f, 0.0f, 0.0f, 2, true);
    cartest::ContactCar& away = MakeCar(200.0f, 0.0f);
    // The distant pair comes first: a miss must return false and leave neither a callback nor a
    // recent contact behind.
    EXPECT_FALSE(Car::HandleCarContact(&racer, &away));
    EXPECT_TRUE(racer.toldByCar.empty());
    EXPECT_TRUE(racer.m_recentContacts.empty());
    ASSERT_TRUE(Car::HandleCarContact(&racer, &traffic));
    // The callback depends on what the other car is: the racer met a traffic car and gets
    // OnTrafficCarContact, while the traffic car met a racer and gets OnCarContact.
    EXPECT_EQ(racer.toldByTraffic, std::vector<Car*>{&traffic});
    EXPECT_EQ(traffic.toldByCar, std::vector<Car*>{&racer});
    EXPECT_TRUE(racer.toldByCar.empty());
    EXPECT_EQ(racer.m_recentContacts.count(&traffic), 1u);
    EXPECT_EQ(traffic.m_recentContacts.count(&racer), 1u);
    EXPECT_EQ(racer.GetLastContactCar(), &traffic);
    EXPECT_EQ(traffic.GetLastContactCar(), &racer);
}

// The ratio uses the size of the speeds, so -60 against 120 gives 50. A standing other car gives 0
// instead of a division by zero.
TEST_F(CrashTest, SpeedRatioIsThePercentageOfTheOtherCarsSpeed) {
    Car& a = MakeCar(0.0f, 0.0f);
    Car& b = MakeCar(20.0f, 0.0f);
    const struct {
        float mine, theirs, percent;
    } cases[] = {{100, 50, 200}, {-60, 120, 50}, {80, 0, 0}, {0, 30, 0}};
    for (const auto& c : cases) {
        a.m_speedKmh = c.mine;
        b.m_speedKmh = c.theirs;
        EXPECT_FLOAT_EQ(a.GetSpeedRatioPercent(&b), c.percent) << c.mine << " " << c.theirs;
    }
}

// Watches sounds through the engine's list of emitters for a sound id, because PlayImpactSound
// leaves no trace on the car that a test could compare.
class ImpactSound : public CrashTest {
protected:
    std::vector<QanEmitterHandle> Emitters(int uid) {
        std::vector<QanEmitterHandle> out;
        SoundManager* sound = kit.game().GetSoundManager();
        // A sound without data has no emitters to ask for, so the list stays empty.
        if (!sound->GetSoundData(uid).IsEmpty()) QanEngine::GetEmitters(sound->GetSoundData(uid), out);
        return out;
    }
};

// The table runs from -1 to 27, and several kinds share a sound, such as 4 and 8 or 5 and 27.
// Emitters of earlier cases may still be listed, so each case compares the count with the one just
// before the call.
TEST_F(ImpactSound, EachDestructibleKindHasItsSound) {
    Car& car = MakeCar(0.0f, 0.0f);
    car.m_speedKmh = 100.0f;
    const struct {
        int kind, uid;
    } cases[] = {{-1, 256}, {0, 256}, {1, 275}, {2, 262}, {3, 263}, {4, 272}, {5, 266}, {8, 272},
                 {12, 277}, {15, 277}, {17, 282}, {18, 281}, {27, 266}};
    for (const auto& c : cases) {
        const std::size_t before = Emitters(c.uid).size();
        car.PlayImpactSound(c.kind, car.GetPosition());
        EXPECT_EQ(Emitters(c.uid).size(), before + 1) << c.kind;
    }
    // Kinds outside the table play nothing.
    std::size_t total = 0;
    // These are the nine ids used in the cases above; summing them all shows a stray sound under
    // whichever of them it was played.
    for (int uid : {256, 262, 263, 266, 272, 275, 277, 281, 282}) total += Emitters(uid).size();
    car.PlayImpactSound(28, car.GetPosition());
    car.PlayImpactSound(-2, car.GetPosition());
    std::size_t after = 0;
    for (int uid : {256, 262, 263, 266, 272, 275, 277, 281, 282}) after += Emitters(uid).size();
    EXPECT_EQ(after, total);
}

// The volume is the speed without its sign divided by 200, held between 0.2 and 1: 50 km/h gives
// 0.25, 20 would give 0.1 and is raised to 0.2, and 250 is cut to 1.
TEST_F(ImpactSound, TheVolumeFollowsTheCarsSpeed) {
    // Each against the same sound at full volume, after one mixer update.
    Car& car = MakeCar(0.0f, 0.0f);
    const struct {
        float kmh;
        float volume;
    } cases[] = {{50, 0.25f}, {20, 0.2f}, {250, 1.0f}, {-40, 0.2f}, {199, 0.995f}};
    for (const auto& c : cases) {
        car.m_speedKmh = 250.0f;
        // The reference has the same kind and place as the sound under test, so whatever else
        // shapes the gain cancels out in the ratio.
        const QanEmitterHandle full = car.PlayImpactSound(17, car.GetPosition());
        car.m_speedKmh = c.kmh;
        const QanEmitterHandle played = car.PlayImpactSound(17, car.GetPosition());
        QanEngine::GetInstance()->Update();
        ASSERT_GT(QanEngine::GetEmitterGain(full), 0.0f) << c.kmh;
        EXPECT_NEAR(QanEngine::GetEmitterGain(played) / QanEngine::GetEmitterGain(full), c.volume, 1e-5f) << c.kmh;
    }
}

// ---- whole runs ------------------------------------------------------------------

class CrashRun : public CrashTest {
protected:
    // The frame of the race world for these cars: their steps, the pair
    // handler, then the crash upkeep.
    void Frame(std::vector<Car*> frameCars, bool& touched) {
        // The previous position is saved before the step moves the car, and the parked body is
        // synced after it. The pair handler looks at the first two cars only, so the list needs at
        // least two. The upkeep goes last, because it clears the hit bits of the frame.
        for (Car* car : frameCars) {
            car->SetPreviousPosition(car->GetPosition());
            car->Step(33, false);
            car->SyncCollisionBody(33);
        }
        // The world takes seconds and the cars milliseconds; both stand for the same step.
        PhysWorld::GetInstance()->Step(0.033f);
        touched = Car::HandleCarContact(frameCars[0], frameCars[1]);
        for (Car* car : frameCars) car->UpdateCrashState(33);
    }
};

TEST_F(CrashRun, ARearEndedCarIsDamagedInTheZoneOfTheHitAndTheCarsSeparate) {
    Car& behind = MakeCar(0.0f, 0.0f);
    Car& ahead = MakeCar(Length() + 1.0f, 0.0f);
    behind.m_localVelocity = vector3df(0, 0, 100.0f / 3.6f);
    ahead.m_localVelocity = vector3df(0, 0, 40.0f / 3.6f);
    int contactFrame = -1;
    // The cars close at 60 km/h, about 0.55 m a frame, so the 1 m gap lasts around two frames; 30
    // is only a limit for a contact that never comes.
    for (int frame = 0; frame < 30 && contactFrame < 0; ++frame) {
        bool touched = false;
        Frame({&behind, &ahead}, touched);
        if (touched) contactFrame = frame;
    }
    ASSERT_GE(contactFrame, 0) << "they touch";
    EXPECT_EQ(behind.m_recentContacts.count(&ahead), 1u);
    EXPECT_EQ(ahead.m_recentContacts.count(&behind), 1u);
    const float b = ahead.m_carHitBearing;
    // A zone covers a quarter turn of bearing: 3.2 divided by 1.57 is 2.04, so zone 2. A bearing
    // of a full turn would give 4, which the cap keeps inside the four zones.
    const int zone = std::min(3, static_cast<int>(b / (kPi / 2.0f)));
    EXPECT_GT(ahead.m_damageLevels[zone], 0.0f) << "the front car, in the zone of bearing " << b;
    // Every frame ends with the pair apart: each touch pushes them out of
    // each other, and the push along the cars speeds the front one up.
    for (int frame = 0; frame < 10; ++frame) {
        bool touched = false;
        Frame({&behind, &ahead}, touched);
        EXPECT_GT(ahead.GetPosition().Z - behind.GetPosition().Z, Length()) << frame;
    }
    EXPECT_GT(ahead.GetLocalVelocity().Z, 20.0f) << "from 40 km/h";
    EXPECT_FALSE(ahead.IsCrashed());
}

TEST_F(CrashRun, ACarNearlySquareIntoTheWallTumblesOnItsBodyAndIsParkedAtItsRespawnPoint) {
    // The 80 degree yaw turns the car from +Z almost straight towards the outer wall on +X, and it
    // starts 5 m closer to that wall.
    Car& car = MakeCar(0.0f, 5.0f, 80.0f * kPi / 180.0f);
    car.m_gear = 4;
    car.m_localVelocity = vector3df(0, 0, 150.0f / 3.6f);
    car.m_speedKmh = 150.0f;
    int frame = 0;
    // The upkeep is left out of this loop so that the recorded damage can be checked before the
    // crash starts.
    for (; frame < 60 && car.GetDamageState() == 0; ++frame) {
        car.SetPreviousPosition(car.GetPosition());
        car.Step(33, false);
    }
    ASSERT_EQ(car.GetDamageState(), 1) << "a hard wall impact";
    EXPECT_EQ(car.m_crashKind, 1);
    EXPECT_TRUE(Parked(car)) << "until the upkeep";
    car.UpdateCrashState(33);
    ASSERT_TRUE(car.IsCrashed());
    EXPECT_FALSE(Parked(car));
    const vector3df respawn = gametest::CarTestTrack::PoseAt(1100.0f).position;
    // 3000 ms at 33 ms an upkeep run out in the 91st, well within the 200 steps allowed below.
    car.SetRespawn(3000, respawn);

    PhysEntity& body = Body(car);
    const PhysVec3 start = body.GetPosition();
    float travelled = 0.0f;
    for (int step = 0; step < 200 && car.IsCrashed(); ++step) {
        // The world moves the body first, then the car copies its pose. The pose is compared
        // before the upkeep, because the last upkeep puts the car at the respawn point, away from
        // where the body tumbled.
        PhysWorld::GetInstance()->Step(0.033f);
        car.StepWhileCrashed(33, false);
        EXPECT_LT(Distance(car.GetPosition(), body.GetPosition() - physmath::Axis(body.GetRotation(), 1) * 0.5f),
                  1e-4f);
        // Keeps the furthest distance from the launch point, so a body that rolls back still
        // counts as having travelled.
        travelled = std::max(travelled, Distance(body.GetPosition(), start));
        car.UpdateCrashState(33);
    }
    EXPECT_GT(travelled, 1.0f) << "the body tumbled";
    EXPECT_FALSE(car.IsCrashed()) << "the countdown ran out";
    EXPECT_EQ(car.GetPosition(), respawn);
    EXPECT_TRUE(Parked(car));
    EXPECT_TRUE(HoldsBox(car));
}

} // namespace
