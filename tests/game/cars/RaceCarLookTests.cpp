// The race car's look on the test oval: effect intensities and placements,
// the one-shot groups and their rewind events, the nitro flames, the wheel
// trails, the shader parameters and techniques, the light bits, the name tag
// and the marker, and the colour rows.
#include "zorvex/scene/CEmptySceneNode.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>

#include "CTableShaderManager.h"
#include "RaceCarRulesSupport.h"
#include "application/GameUtils.h"
#include "data/CarDataFile.h"
#include "render/CarShadowSceneNode.h"
#include "render/CustomEffectsBatch.h"
#include "render/PostEffectManager.h"
#include "render/particles/EffectGroup.h"
#include "render/particles/EffectManager.h"
#include "render/particles/ParticleEffectSceneNode.h"
#include "support/CarModelData.h"
#include "support/EffectsBinWriter.h"
#include "support/GameDataWriters.h"
#include "support/ImageFileWriters.h"
#include "support/game/TestMaterials.h"
#include "ui/QuadSceneNodes.h"
#include "ui/Sprite.h"
#include "ui/SpriteManager.h"
#include "ui/UiHost.h"
#include "world/AnimationEvents.h"
#include "world/RewindManager.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CMesh.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/scene/CMeshBuffer.h"
#include "zorvex/scene/CMeshSceneNode.h"
#include "zorvex/scene/IMesh.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRenderer.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/IVideoDriver.h"

using racerules_test::RaceRulesTest;
using zorvex::core::vector3df;

namespace {

// Multiplying a number of degrees by this gives radians, the unit the rotation checks compare in:
// 90 * kDegrees is about 1.5708.
constexpr float kDegrees = 3.14159265f / 180.0f;

// Puts a small effects library in place before a test builds its cars, because the cars take their
// particle groups from it while they are built. The tests then write a car's fields directly, run
// a single update method or a whole world step, and read back intensities, rates, alphas or
// materials. Fields a test does not write keep the values of its previous case, so the tables set
// the inputs they depend on again for each row.
class RaceCarLookTest : public RaceRulesTest {
protected:
    void SetUp() override {
        RaceRulesTest::SetUp();
        testsupport::EffectsBinNode emitter;
        // Several expectations come straight from these two rates: a slot at 55 % must show 22 and
        // 44 particles per second, and the stored maximum of a slot must be 80. Changing them
        // means changing those tests too.
        emitter.minParticlesPerSecond = 40;
        emitter.maxParticlesPerSecond = 80;
        // A copy of the rates under a name of its own. It becomes the sole emitter of
        // "damage_part", while the five groups in the loop get two unnamed emitters, which is what
        // makes index [slot][1] valid later on.
        testsupport::EffectsBinNode parts = emitter;
        parts.name = "car_parts";
        testsupport::EffectsBinWriter library;
        for (const char* name : {"wheel_smoke", "sparks_bike", "engine_smoke", "NOS", "NOS_Muzzle3"})
            library.effect(name, {emitter, emitter});
        library.effect("damage_part", {parts});
        const auto bytes = library.bytes();
        // The result 0 means the library was read. A fatal failure in SetUp keeps the test body
        // from running, so no test goes on to dereference groups that could not be built.
        ASSERT_EQ(EffectManager::GetInstance()->LoadFromMemory(bytes.data(), bytes.size()), 0);
    }
    void TearDown() override {
        // The base fixture goes down first, so whatever it still holds that refers to effects is
        // released before the effect manager is started afresh. The next test then loads its
        // library into an empty manager.
        RaceRulesTest::TearDown();
        EffectManager::Instance(true);
    }
    // The player's car (racer 0) and an AI car, each with its set-up record,
    // both shown in full detail.
    void TwoCars() {
        for (int id = 0; id < 2; ++id) {
            RaceCarSetup setup;
            // The set-up flag and the controller type in the constructor call both depend on the
            // id and have to agree: racer 0 is local and kPlayer, racer 1 is not local and kAI.
            setup[RaceCar::kIsLocalPlayer] = id == 0 ? 1 : 0;
            auto* car = new RaceCar(0, setup, 0, &track.scene(), id, id == 0 ? Car::kPlayer : Car::kAI);
            // The cars stand at 500 and 520 along the track, far enough apart that they do not
            // touch. Tests that need a contact move a car themselves.
            const gametest::CarTestTrack::Pose pose = gametest::CarTestTrack::PoseAt(500.0f + 20.0f * id);
            car->PlaceAt(pose.position, pose.rotation, false, true);
            track.AddRacer(car);
            // Set by hand because the tests call update methods without a frame that would choose
            // the level. At level 0 the effects fall silent and the wheel trails are hidden, so
            // the expectations would fail.
            car->m_lodLevel = 2;
        }
    }
    // Gives -1 when no rewind manager exists, which a count cannot be. Tests take the count before
    // an action and compare the difference, so events recorded during set-up do not matter.
    int EventCount() { return RewindManager::Peek() ? RewindManager::Peek()->GetEventCount() : -1; }
};

// Checks which groups exist per kind of car. Slots 2 to 4 and the nitro flames belong to both
// cars, while slots 5 to 8 and the nitro muzzles exist on the local player's car and are null on
// the AI car. Code that walks the slots has to expect null.
TEST_F(RaceCarLookTest, EveryCarGetsItsGroupsAndTheLocalPlayerTheOneShots) {
    TwoCars();
    RaceCar& player = Racer(0);
    RaceCar& ai = Racer(1);
    for (int slot : {2, 3, 4, 5, 6, 7, 8}) ASSERT_NE(player.m_effects[slot], nullptr) << slot;
    EXPECT_EQ(player.m_effects[0], nullptr);
    EXPECT_EQ(player.m_effects[1], nullptr);
    ASSERT_NE(player.m_nitroMuzzleL, nullptr);
    ASSERT_NE(player.m_nitroFlameR, nullptr);
    ASSERT_NE(player.m_carPartsEffect, nullptr);
    for (int slot : {2, 3, 4}) EXPECT_NE(ai.m_effects[slot], nullptr) << slot;
    for (int slot : {5, 6, 7, 8}) EXPECT_EQ(ai.m_effects[slot], nullptr) << slot;
    EXPECT_EQ(ai.m_nitroMuzzleL, nullptr);
    EXPECT_NE(ai.m_nitroFlameL, nullptr);
    // Slot 2 hangs under part 11, the same part that carries the trail of wheel 2, so smoke and
    // trail move with one wheel.
    EXPECT_EQ(player.m_effects[2]->GetNodes()[0]->getParent(), player.GetPart(11));
    // The library's own maximum is kept per slot and emitter. It has to be stored apart from the
    // node, since the node's rate is overwritten with a share of it and starts at 0.
    EXPECT_EQ(player.m_effectMaxRate[2][1], 80u);
    // Built silent: every slot's rates start at 0.
    for (ParticleEffectSceneNode* node : player.m_effects[4]->GetNodes()) {
        EXPECT_EQ(node->GetMinParticlesPerSecond(), 0u);
        EXPECT_EQ(node->GetMaxParticlesPerSecond(), 0u);
    }
    // Slot 7's emitters are turned a quarter about Y under the jump dummy.
    const ParticleEffectSceneNode* landing = player.m_effects[7]->GetNodes()[0];
    EXPECT_EQ(landing->getParent(), player.GetPart(15));
    // The rotation is a quaternion: a turn of 90 degrees about Y has the Y part sin(45 degrees),
    // about 0.7071, which is the square root of one half. The absolute value is taken because the
    // sign depends on the turning direction and on which of the two equal quaternions is stored.
    EXPECT_NEAR(std::fabs(landing->getRotation().Y), std::sqrt(0.5f), 1e-5f);
}

// The rear smoke of a sliding car is 10 + 90 * |speed| / 400, held at 100: 200 km/h gives 10 + 45
// = 55, 500 km/h would give 122.5 and is cut to 100, and a standing car still gives 10. Driving
// backwards counts like driving forwards.
TEST_F(RaceCarLookTest, RearSmokeFollowsSpeedWhileSliding) {
    TwoCars();
    RaceCar& car = Racer(1);
    // State bit 0x2 is the one that turns on the smoke of slots 2 and 3. The drift bonus needs no
    // state bit and puts all four wheel slots at 100. The last row sets the slide, the bonus and
    // the crash bit 0x2000 together and expects silence, so a crash wins over both.
    const struct {
        float speed;
        std::uint32_t state;
        bool driftBonus, crashed;
        float front, rear;
    } cases[] = {
        {200.0f, 0x2, false, false, 0.0f, 55.0f},  {500.0f, 0x2, false, false, 0.0f, 100.0f},
        {0.0f, 0x2, false, false, 0.0f, 10.0f},    {-200.0f, 0x2, false, false, 0.0f, 55.0f},
        {200.0f, 0x0, false, false, 0.0f, 0.0f},   {0.0f, 0x0, true, false, 100.0f, 100.0f},
        {300.0f, 0x2, true, true, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        car.m_speedKmh = c.speed;
        car.m_stateFlags = c.state;
        car.m_driftBonus = c.driftBonus ? 1 : 0;
        car.m_damageFlags = c.crashed ? 0x2000u : 0u;
        car.UpdateEffects(16);
        EXPECT_FLOAT_EQ(car.GetEffectIntensity(0), c.front) << c.speed << " " << c.state;
        EXPECT_FLOAT_EQ(car.GetEffectIntensity(1), c.front) << c.speed << " " << c.state;
        EXPECT_FLOAT_EQ(car.GetEffectIntensity(2), c.rear) << c.speed << " " << c.state;
        EXPECT_FLOAT_EQ(car.GetEffectIntensity(3), c.rear) << c.speed << " " << c.state;
    }
    // The rates of the group follow: ceil(55 % of 40) and ceil(55 % of 80).
    car.m_damageFlags = 0;
    // The last row of the table left the drift bonus and the crash bit set. Both are cleared here,
    // or the group would be at 100 % or silent instead of the 55 % that the rates are worked out
    // from.
    car.m_driftBonus = 0;
    car.m_stateFlags = 0x2;
    car.m_speedKmh = 200.0f;
    car.UpdateEffects(16);
    EXPECT_EQ(car.m_effects[2]->GetNodes()[0]->GetMinParticlesPerSecond(), 22u);
    EXPECT_EQ(car.m_effects[2]->GetNodes()[0]->GetMaxParticlesPerSecond(), 44u);
    // Far away (level 0) or a display car: silent.
    car.m_lodLevel = 0;
    // The slide bit and the speed are unchanged since the previous update, so the 0 that follows
    // comes from the level of detail alone.
    car.UpdateEffects(16);
    EXPECT_EQ(car.GetEffectIntensity(2), 0.0f);
}

// Runs the commands as the level script would and lets a whole world step carry them to the
// effects. The car's state bits are not touched, so the smoke seen here comes from the script's
// switch and not from a real slide.
TEST_F(RaceCarLookTest, AScriptedDriftSmokeSmokesAsIfTheCarSlid) {
    TwoCars();
    RaceCar& car = Racer(0);
    // The player's car stands on the straight; the level script turns its
    // drift smoke on, whatever the value above 0, then gives the smoke back
    // to the car: while it is on, the rear smoke is the sliding smoke of the
    // car's own speed.
    const struct {
        // The first argument is the racer, the second the switch. 200 and 600 have to give the
        // same smoke, since the number is not used as a strength, and both 0 and -1 switch it off.
        const char* line;
        bool smokes;
    } cases[] = {{"enable_driftingSmoke(0,200)", true},
                 {"enable_driftingSmoke(0,600)", true},
                 {"enable_driftingSmoke(0,0)", false},
                 {"enable_driftingSmoke(0,-1)", false}};
    for (const auto& c : cases) {
        ExecuteAnimationEventCommand(c.line);
        track.scene().UpdateWorld(33, 33);
        // Worked out after the step from the speed the car has then, because the step itself may
        // change the speed. The upper limit of 100 is left out since it is not reached below 400
        // km/h.
        const float sliding = 10.0f + 90.0f * std::fabs(car.GetSpeedKmh()) / 400.0f;
        // When the script gives the smoke back, the car is not sliding, so the rear slots must
        // drop to 0 and not to the 10 of a car that slides at no speed.
        const float rear = c.smokes ? sliding : 0.0f;
        EXPECT_NEAR(car.GetEffectIntensity(2), rear, 1e-3f) << c.line << " at " << car.GetSpeedKmh() << " km/h";
        EXPECT_NEAR(car.GetEffectIntensity(3), rear, 1e-3f) << c.line;
    }
}

TEST_F(RaceCarLookTest, ABlownDragEngineSmokesAtTheCarsNose) {
    // The race type is set before the cars are made, so that both their construction and their
    // updates take place in a drag race.
    kit.game().SetRaceType(ERACETYPE_DRAG);
    TwoCars();
    RaceCar& car = Racer(0);
    // Turned off the straight, so that the offset has to turn with the car.
    const gametest::CarTestTrack::Pose pose = gametest::CarTestTrack::PoseAt(500.0f);
    // A turn of 0.7 radians makes a wrong frame visible: a point 1.5 ahead that did not turn with
    // the car would miss by about 2 * 1.5 * sin(0.35), or 1.03, far more than the 0.05 allowed
    // below.
    car.PlaceAt(pose.position, pose.rotation + vector3df(0.0f, 0.7f, 0.0f), false, true);
    for (const bool blown : {true, false}) {
        // The true case comes first, so the false case also shows that smoke already running is
        // taken back to 0 and does not linger.
        car.m_outOfRace = blown;
        track.scene().UpdateWorld(33, 33);
        EXPECT_EQ(car.GetEffectIntensity(8), blown ? 100.0f : 0.0f) << blown;
        // The point half a metre up and one and a half ahead in the body's own frame.
        vector3df nose(0.0f, 0.5f, 1.5f);
        // Changes the point in place from the body's frame to world space. It runs after the world
        // step, so it uses the same placement of the node that the effect position was taken from.
        car.GetSceneNode()->getAbsoluteTransformation().transformVect(nose);
        EXPECT_LT(car.m_effectPosition[8].getDistanceFrom(nose), 0.05f)
            << "smoke at (" << car.m_effectPosition[8].X << ", " << car.m_effectPosition[8].Z << "), nose at ("
            << nose.X << ", " << nose.Z << ")";
    }
    // Sets the race type back to 0, so that the drag race does not outlast this test on the kit's
    // game.
    kit.game().SetRaceType(0);
}

// Feeds the contact bits by hand and calls the spark update directly, so each row has exactly the
// sides it names. One of the two contact slots is placed per contact: 5 for the left side and its
// corners, 6 for the right side and the front.
TEST_F(RaceCarLookTest, ContactSparksSitWhereTheCarsTouched) {
    TwoCars();
    RaceCar& player = Racer(0);
    RaceCar& other = Racer(1);
    const OrientedBox& box = player.GetBox();
    // Corners come as the box's own type and are turned into a vector for the averages below. From
    // the sums in the table, 0 and 1 are front left and front right, 2 and 3 rear left and rear
    // right.
    const auto corner = [&box](int i) {
        const auto& c = box.GetCorner(i);
        return vector3df(c.X, c.Y, c.Z);
    };
    // A single side puts the sparks in the middle between its two corners, two sides at once put
    // them on the shared corner. The yaw then lies between those of the sides: right is 90 and
    // front 180, so right and front together, 0x80 | 0x10 = 0x90, give 135. The row 0x84 holds the
    // right side and the rear-left corner, and the corner bit decides.
    const struct {
        const char* what;
        std::uint32_t bits;
        int slot;
        vector3df at;
        float yaw;
    } cases[] = {
        {"right only", 0x80, 6, (corner(1) + corner(3)) * 0.5f, 90.0f},
        {"left only", 0x40, 5, (corner(0) + corner(2)) * 0.5f, -90.0f},
        {"front only", 0x10, 6, (corner(0) + corner(1)) * 0.5f, 180.0f},
        {"right and front", 0x90, 6, corner(1), 135.0f},
        {"the rear-left corner beats the right side", 0x84, 5, corner(2), -45.0f},
        {"the front-left corner", 0x2, 5, corner(0), -135.0f},
    };
    // The two speeds differ by 100 km/h because the sparks need the cars to move against each
    // other; the rows expect an intensity above 0.
    other.m_speedKmh = 100.0f;
    player.m_speedKmh = 0.0f;
    for (const auto& c : cases) {
        // -1 is no intensity the update writes, so it marks a slot as untouched. A slot set to 0
        // by the update could otherwise not be told from a slot left alone.
        player.m_effectIntensity[5] = player.m_effectIntensity[6] = -1.0f;
        // The contact bits alone are not enough: the update also needs the car that was touched,
        // whose speed it compares with this one's.
        player.m_lastContactCar = &other;
        player.m_damageFlags = c.bits;
        player.UpdateContactSparks();
        // 11 - slot swaps 5 and 6, so this looks at the slot the row does not name. It must still
        // hold the -1 from above.
        EXPECT_LT(player.GetEffectIntensity(11 - c.slot), 0.0f) << c.what << ": the other slot is not placed";
        EXPECT_GT(player.GetEffectIntensity(c.slot), 0.0f) << c.what;
        EXPECT_LT(player.m_effectPosition[c.slot].getDistanceFrom(c.at), 1e-4f) << c.what;
        // The table gives the yaw relative to the car, while the stored rotation is in world
        // space, so the car's own yaw is added. The pitch of 10 degrees checked next is the same
        // for all rows.
        EXPECT_NEAR(player.m_effectRotation[c.slot].Y, player.GetRotation().Y + c.yaw * kDegrees, 1e-4f) << c.what;
        EXPECT_NEAR(player.m_effectRotation[c.slot].X, 10.0f * kDegrees, 1e-6f);
    }
    // No side bit: both contact slots fall silent.
    player.m_damageFlags = 0;
    // With no contact bits the update writes 0 into both slots, unlike the contact rows, which
    // leave the other slot as it was. This is how running sparks are put out.
    player.UpdateContactSparks();
    EXPECT_EQ(player.GetEffectIntensity(5), 0.0f);
    EXPECT_EQ(player.GetEffectIntensity(6), 0.0f);
}

TEST_F(RaceCarLookTest, ContactSparksStopWhenACrashZoneForgetsTheCarTouched) {
    TwoCars();
    RaceCar& player = Racer(0);
    RaceCar& other = Racer(1);
    // The computer's car rubs along the player's right side, faster.
    const float gap = player.GetBox().GetRight() - other.GetBox().GetLeft() - 0.2f;
    const gametest::CarTestTrack::Pose beside = gametest::CarTestTrack::PoseAt(500.0f, gap);
    other.PlaceAt(beside.position, beside.rotation, false, true);
    // The other car gets a forward speed of 20 while the player's car stands, which provides the
    // difference in speed that makes the contact spark.
    other.m_localVelocity = vector3df(0.0f, 0.0f, 20.0f);
    track.scene().UpdateWorld(33, 33);
    ASSERT_EQ(player.GetLastContactCar(), &other);
    // The sum is tested since it does not matter here which of the two slots the contact falls on.
    // Without running sparks before the crash, the zeros below would prove nothing.
    ASSERT_GT(player.GetEffectIntensity(5) + player.GetEffectIntensity(6), 0.0f) << "the cars touch";
    // A crash box wrecks the player's car and forgets the contact; the other
    // car drives off.
    const gametest::CarTestTrack::Pose away = gametest::CarTestTrack::PoseAt(560.0f);
    // Moves the other car some 60 along the track before the crash, so that the following steps
    // cannot find the contact again and light the sparks anew.
    other.PlaceAt(away.position, away.rotation, false, true);
    player.ForceCrash();
    // The second frame checks that the sparks also stay off once the frame of the crash has
    // passed.
    for (int frame = 0; frame < 2; ++frame) {
        track.scene().UpdateWorld(33, 33);
        EXPECT_EQ(player.GetEffectIntensity(5), 0.0f) << "frame " << frame;
        EXPECT_EQ(player.GetEffectIntensity(6), 0.0f) << "frame " << frame;
    }
}

// Drives the car into each wall in turn and looks at slot 4, the scrape sparks. The yaw is
// compared relative to the car, so the same check serves both walls.
TEST_F(RaceCarLookTest, WallScrapeSparksFaceTheWayTheWallPushesTheCar) {
    TwoCars();
    RaceCar& player = Racer(0);
    // The player's car runs along the +X straight with one side 0.3 m into a
    // wall: the outer wall pushes it towards -X, the inner one towards +X.
    const float kTurn = 0.2f;  // radians, the nose turned a little to the wall
    const struct {
        const char* wall;
        float side;       // +1 the outer wall, -1 the inner one
        float yawOffset;  // degrees, the direction of the push
    } cases[] = {{"outer", 1.0f, 180.0f}, {"inner", -1.0f, 0.0f}};
    for (const auto& c : cases) {
        const float reach = c.side > 0.0f ? player.GetBox().GetRight() : player.GetBox().GetLeft();
        const gametest::CarTestTrack::Pose pose =
            gametest::CarTestTrack::PoseAt(500.0f, c.side * (gametest::CarTestTrack::kWallOffset - reach + 0.3f));
        // The turn takes the sign of the side, so the nose points at the wall in both cases and
        // the forward speed set next presses the car against it.
        player.PlaceAt(pose.position, pose.rotation + vector3df(0.0f, c.side * kTurn, 0.0f), false, true);
        player.m_localVelocity = vector3df(0.0f, 0.0f, 20.0f);
        track.scene().UpdateWorld(33, 33);
        // Asserted first, because the rotation of slot 4 says nothing about this wall unless the
        // car really scrapes it.
        ASSERT_GT(player.GetEffectIntensity(4), 0.0f) << c.wall << ": the car scrapes the wall";
        const float offset = player.m_effectRotation[4].Y - player.GetRotation().Y;
        // Cosine and sine are compared instead of the angle, so 180 and -180 degrees, or angles a
        // full turn apart, count as equal. Both are needed, since the cosine alone cannot tell an
        // angle from its negative.
        EXPECT_NEAR(std::cos(offset), std::cos(c.yawOffset * kDegrees), 1e-3f) << c.wall << " offset " << offset;
        EXPECT_NEAR(std::sin(offset), std::sin(c.yawOffset * kDegrees), 1e-3f) << c.wall << " offset " << offset;
    }
}

// Lights the wall sparks and the drift smoke first, then takes the driver away. Intensities and
// particle rates are both checked, because an intensity of 0 puts out nothing unless it also
// reaches the emitters.
TEST_F(RaceCarLookTest, AFinishedCarHandedToNobodyStopsEmitting) {
    TwoCars();
    RaceCar& player = Racer(0);
    // The player's car scrapes the outer wall with its drift smoke on.
    const float reach = player.GetBox().GetRight();
    const gametest::CarTestTrack::Pose pose =
        gametest::CarTestTrack::PoseAt(500.0f, gametest::CarTestTrack::kWallOffset - reach + 0.3f);
    // With its side 0.3 past the wall and the nose turned 0.2 radians towards it, the moving car
    // scrapes in the next step and lights slot 4. The script command adds the smoke in slots 2 and
    // 3.
    player.PlaceAt(pose.position, pose.rotation + vector3df(0.0f, 0.2f, 0.0f), false, true);
    player.m_localVelocity = vector3df(0.0f, 0.0f, 20.0f);
    ExecuteAnimationEventCommand("enable_driftingSmoke(0,200)");
    track.scene().UpdateWorld(33, 33);
    // Adds up the minimum and maximum rates of all emitters of a slot. The rates are unsigned, so
    // the sum is 0 exactly when each one is 0 and no emitter can hide behind another.
    const auto rates = [&player](int slot) {
        std::uint32_t sum = 0;
        for (const ParticleEffectSceneNode* node : player.m_effects[slot]->GetNodes())
            sum += node->GetMinParticlesPerSecond() + node->GetMaxParticlesPerSecond();
        return sum;
    };
    // Shows that the three slots burn before the finish. Without this the test would also pass for
    // a car that had not emitted in the first place.
    for (int slot : {2, 3, 4}) ASSERT_GT(rates(slot), 0u) << "slot " << slot << " burns while the car drives";
    // The network race's finish stops the car and hands it to nobody; it
    // crossed the line on its nitro with the throttle held, and no longer
    // driven it keeps both.
    player.SetFinished(true);
    player.SetControllerType(Car::kNobody);
    // The throttle and the nitro are set after the driver has gone, so the flames have every
    // reason to burn apart from the missing driver. This singles out the controller type as what
    // keeps them off.
    player.m_inputFlags = INPUT_THROTTLE;
    player.SetNitro(0);
    for (int frame = 0; frame < 2; ++frame) {
        track.scene().UpdateWorld(33, 33);
        // Starts at 2 because slots 0 and 1 hold no group on the player's car, and rates() would
        // dereference null there.
        for (int slot = 2; slot < RaceCar::kEffectSlots; ++slot) {
            EXPECT_EQ(player.GetEffectIntensity(slot), 0.0f) << "slot " << slot << ", frame " << frame;
            EXPECT_EQ(rates(slot), 0u) << "slot " << slot << ", frame " << frame;
        }
        EXPECT_FALSE(player.IsEffectPlaying(player.m_nitroFlameL)) << "frame " << frame;
        EXPECT_FALSE(player.IsEffectPlaying(player.m_nitroFlameR)) << "frame " << frame;
    }
}

TEST_F(RaceCarLookTest, AnUpshiftFiresTheExhaustBackfireUntilItBurnsOut) {
    // The game's sample effects library.
    EffectManager::Instance(true);
    // The library of the fixture is replaced before the cars are built, since they take their
    // groups during construction. The sample library's muzzle groups end by themselves, which this
    // test depends on.
    const auto bytes = testsupport::SampleEffectsBin();
    ASSERT_EQ(EffectManager::GetInstance()->LoadFromMemory(bytes.data(), bytes.size()), 0);
    TwoCars();
    RaceCar& player = Racer(0);
    ASSERT_NE(player.m_nitroMuzzleL, nullptr);
    ASSERT_NE(player.m_nitroMuzzleR, nullptr);
    // The concrete scene manager is needed for animate(), which advances the particles. The world
    // step alone would fire the group but not let it burn out.
    auto* scenes = dynamic_cast<zorvex::scene::CSceneManager*>(game().GetSceneManager());
    ASSERT_NE(scenes, nullptr);
    // One game frame of 16 ms: first the world, which may start a group, then the scene graph,
    // which ages its particles. Kept in this order, a group started in a frame is already animated
    // in that same frame.
    const auto frame = [&] {
        track.scene().UpdateWorld(16, 16);
        scenes->animate(16.0f, false);
    };
    frame();
    EXPECT_FALSE(player.IsEffectPlaying(player.m_nitroMuzzleL)) << "no shift yet";
    player.SetGear(2);
    // Starts the shift with its full time left, as a real upshift would. The gear remains 2 while
    // the timer runs and becomes 3 when it ends.
    player.m_shiftTimer = player.RawParam(carparam::ShiftTime);
    int frames = 0;
    // Stops right after the frame that changes the gear, so the checks below see the state of that
    // very frame. The limit of 40 frames, 640 ms, ends the loop if the shift does not finish.
    while (player.GetGear() == 2 && frames < 40) {
        frame();
        ++frames;
    }
    ASSERT_EQ(player.GetGear(), 3) << "the shift ends in " << frames << " frames";
    for (EffectGroup* muzzle : {player.m_nitroMuzzleL, player.m_nitroMuzzleR}) {
        EXPECT_TRUE(player.IsEffectPlaying(muzzle)) << "the shift's frame fires the backfire";
        EXPECT_TRUE(muzzle->IsAnyVisible());
    }
    frames = 0;
    // Waits for the left muzzle but checks both afterwards, so the right one has to be burnt out
    // by the same frame. The limit is 60 frames, or 960 ms.
    while (player.IsEffectPlaying(player.m_nitroMuzzleL) && frames < 60) {
        frame();
        ++frames;
    }
    for (EffectGroup* muzzle : {player.m_nitroMuzzleL, player.m_nitroMuzzleR}) {
        EXPECT_FALSE(player.IsEffectPlaying(muzzle)) << "burnt out after " << frames << " frames";
        EXPECT_FALSE(muzzle->IsAnyVisible());
    }
    // A lower bound of 5 frames, 80 ms, so that a group that starts and is stopped at once does
    // not pass as burnt out.
    EXPECT_GE(frames, 5) << "it burns for its emission and its particles' life";
}

TEST_F(RaceCarLookTest, LandingSparksRunFor400MsAndDoNotRestartMeanwhile) {
    TwoCars();
    RaceCar& car = Racer(0);
    car.m_stateFlags = 0x100000;
    // The intensity is 0.3 times the air time in milliseconds, held at 100: 500 gives 150 and is
    // cut, while the 100 used later gives 30. The different values show which landing an intensity
    // belongs to.
    car.m_lastAirTime = 500;
    car.UpdateEffects(16);
    EXPECT_EQ(car.GetEffectIntensity(7), 100.0f) << "0.3 x 500 clamped";
    // Landings while the countdown runs change nothing.
    car.m_lastAirTime = 100;
    int elapsed = 0;
    // Runs 24 updates, up to 384 ms; the update after the loop makes it 400 and ends the
    // countdown. The update that started the sparks does not count towards the time.
    while (elapsed + 16 < 400) {
        car.UpdateEffects(16);
        elapsed += 16;
        ASSERT_EQ(car.GetEffectIntensity(7), 100.0f) << elapsed;
    }
    car.UpdateEffects(16);
    // The landing bit is still set in this update, yet the intensity is 0: the update that ends
    // the countdown does not start a new one. That happens in the next update, with the air time
    // of 100.
    EXPECT_EQ(car.GetEffectIntensity(7), 0.0f) << "the countdown ran out";
    car.UpdateEffects(16);
    EXPECT_FLOAT_EQ(car.GetEffectIntensity(7), 30.0f) << "the first landing after it starts again";
}

// Counts rewind events to tell one start from several. A group restarted in each frame would look
// the same on screen but would fill the recording.
TEST_F(RaceCarLookTest, ACrashBurstsTheCarPartsOnce) {
    TwoCars();
    RaceCar& car = Racer(1);
    EffectGroup* parts = car.m_carPartsEffect;
    ASSERT_NE(parts, nullptr);
    // An uneventful step before the crash, so that anything a first frame may record is already in
    // the count taken below.
    track.scene().UpdateWorld(33, 33);
    EXPECT_FALSE(car.IsEffectPlaying(parts)) << "no crash yet";
    const int before = EventCount();
    car.StartCrash();
    for (int frame = 0; frame < 3; ++frame) {
        track.scene().UpdateWorld(33, 33);
        EXPECT_TRUE(car.IsEffectPlaying(parts)) << frame;
        EXPECT_TRUE(parts->IsAnyVisible()) << frame;
        // The count stays one above the old value in all three frames, so the later frames of the
        // crash neither start the group again nor record anything else.
        EXPECT_EQ(EventCount(), before + 1) << "one start, frame " << frame;
    }
}

// Start and stop leave a rewind event only when the state of the group really changes. The second
// half reads such an event back and checks the mapping between groups and ids in both directions.
TEST_F(RaceCarLookTest, StartAndStopRecordTheirChangeOnce) {
    TwoCars();
    RaceCar& car = Racer(0);
    EffectGroup* muzzle = car.m_nitroMuzzleL;
    ASSERT_NE(muzzle, nullptr);
    const int before = EventCount();
    // EventCount() gives -1 without a rewind manager, and the test dereferences the manager
    // further down.
    ASSERT_GE(before, 0);
    car.StartEffect(muzzle);
    EXPECT_TRUE(car.IsEffectPlaying(muzzle));
    EXPECT_TRUE(muzzle->IsAnyVisible());
    EXPECT_EQ(EventCount(), before + 1);
    car.StartEffect(muzzle);
    EXPECT_EQ(EventCount(), before + 1) << "starting a playing group records nothing";
    car.StopEffect(muzzle);
    // The second stop finds the group already stopped and adds nothing, so one start and two stops
    // make two events.
    car.StopEffect(muzzle);
    EXPECT_EQ(EventCount(), before + 2);
    EXPECT_FALSE(muzzle->IsAnyVisible());
    // Null is accepted by both calls. Neither records an event: the last event read below still
    // has to be the stop of the muzzle.
    car.StopEffect(nullptr);
    car.StartEffect(nullptr);

    // Reads the event by its words: 1 is the kind, 2 the id of the group within the car, and 8 the
    // rewind id of the car. Ids rather than addresses keep the event readable in a later replay.
    const RewindEvent& last = RewindManager::Peek()->GetEvents().back();
    EXPECT_EQ(last.words[1], 1);
    EXPECT_EQ(last.words[2], RaceCar::kEffectNitroMuzzleL) << "a stable id, no pointer";
    EXPECT_EQ(last.words[8], car.GetRewindId());
    int kind = 0;
    EffectGroup* group = nullptr;
    // Both start as the opposite of the expected result, so an output that ReadEffectEvent leaves
    // unwritten fails the checks.
    bool playingBefore = false, playingAfter = true;
    ASSERT_TRUE(car.ReadEffectEvent(last, kind, group, playingBefore, playingAfter));
    EXPECT_EQ(group, muzzle);
    EXPECT_TRUE(playingBefore);
    EXPECT_FALSE(playingAfter);
    // Every stable id maps back to its group; others to none.
    for (int id = 0; id < RaceCar::kEffectIdCount; ++id) {
        // A slot without a group gives null, and the event made for null must carry -1. For
        // existing groups the id has to survive the way to the group and back, which also shows
        // that no two ids share a group.
        RewindEvent record;
        car.MakeEffectEvent(record, car.GetEffectGroup(id), true, true);
        EXPECT_EQ(record.words[2], car.GetEffectGroup(id) ? id : -1) << id;
    }
    RewindEvent foreign;
    foreign.words[1] = 1;
    // 14 is the id of none of the car's groups, so the event is refused although its kind in word
    // 1 is right.
    foreign.words[2] = 14;
    EXPECT_FALSE(car.ReadEffectEvent(foreign, kind, group, playingBefore, playingAfter));
}

// Winding back over a recorded start stops the group, winding forward over
// it starts the group again; a recorded stop the other way round. An event
// of no group of the car is passed over.
TEST_F(RaceCarLookTest, TheReplayUndoesAndRedoesEffectEvents) {
    TwoCars();
    RaceCar& car = Racer(0);
    EffectGroup* muzzle = car.m_nitroMuzzleL;
    ASSERT_NE(muzzle, nullptr);
    // The case names the recorded change, the replay step and the state expected after it. A
    // positive step winds back and a negative one forward: a start replayed with 50 ends stopped,
    // and with -50 it ends playing.
    struct Case {
        bool start;
        int step;
        bool playing;
    };
    // A step of 0 runs time neither way: the group stays as it stands.
    for (const Case& c : {Case{true, 50, false}, Case{true, -50, true}, Case{false, 50, true}, Case{false, -50, false},
                          Case{true, 0, false}, Case{false, 0, true}}) {
        SCOPED_TRACE(::testing::Message() << (c.start ? "start" : "stop") << " replayed with step " << c.step);
        // Brings the group into the opposite state first, because a start or stop that changes
        // nothing is not recorded. The call after it is then sure to be the last event.
        if (c.start)
            car.StopEffect(muzzle);
        else
            car.StartEffect(muzzle);
        if (c.start)
            car.StartEffect(muzzle);
        else
            car.StopEffect(muzzle);
        // A copy and not a reference, since the calls below may record further events and move the
        // ones already stored.
        const RewindEvent recorded = RewindManager::Peek()->GetEvents().back();
        RewindEvent unknown = recorded;
        unknown.words[2] = 14;
        // The group stands as after the event when the step begins backwards,
        // as before it when it begins forwards (or stands still).
        if (c.step <= 0) (c.start ? car.StopEffect(muzzle) : car.StartEffect(muzzle));
        // The unknown event comes first, so the replay has to go on past it and still reach the
        // valid one. Ending at the first event that is not understood would fail.
        const RewindEventList events = {&unknown, &recorded};
        car.ReplayRewindEvents(&events, c.step);
        EXPECT_EQ(car.IsEffectPlaying(muzzle), c.playing);
        EXPECT_EQ(muzzle->IsAnyVisible(), c.playing);
    }
}

TEST_F(RaceCarLookTest, AnAICarBurnsItsFlamesForTheFirst6000Ms) {
    TwoCars();
    RaceCar& ai = Racer(1);
    ASSERT_NE(ai.m_nitroFlameL, nullptr);
    ai.SetNitro(0);
    ai.m_inputFlags = INPUT_THROTTLE;
    // 60 calls of 100 ms, with the flame checked after each, cover exactly 6000 ms. The burst
    // still counts as running at the end of the sixtieth and is over with the call after the loop.
    for (int t = 0; t < 6000; t += 100) {
        ai.UpdateNitroFlames(100);
        ASSERT_TRUE(ai.IsEffectPlaying(ai.m_nitroFlameL)) << t;
    }
    ai.UpdateNitroFlames(100);
    EXPECT_FALSE(ai.IsNitroBurstRunning());
    EXPECT_TRUE(ai.IsEffectPlaying(ai.m_nitroFlameR)) << "still pushing: the flames keep their state";
    // Past the burst, pushing and not pushing are handled differently: with the throttle held a
    // burning flame goes on, and once it is released the flame goes out.
    ai.m_inputFlags = 0;
    ai.UpdateNitroFlames(100);
    EXPECT_FALSE(ai.IsEffectPlaying(ai.m_nitroFlameL)) << "no longer pushing";
    // Past the burst an AI car does not light them again.
    ai.m_inputFlags = INPUT_THROTTLE;
    // The throttle is pressed again after the flame has gone out. It stays off, so the throttle
    // can keep a flame alive after the burst but not light one.
    ai.UpdateNitroFlames(100);
    EXPECT_FALSE(ai.IsEffectPlaying(ai.m_nitroFlameL));
    // The local player's car is no burst car.
    RaceCar& player = Racer(0);
    player.SetNitro(0);
    EXPECT_FALSE(player.IsNitroBurstRunning());
}

// Writes surface, bits, speed and skid values by hand and reads the alpha of each trail. Wheels 0
// and 1 form the front axle, 2 and 3 the rear, and on asphalt each axle follows its own skid and
// state bit.
TEST_F(RaceCarLookTest, WheelTrailsTakeTheirAlphaFromSurfaceAndSkid) {
    TwoCars();
    RaceCar& car = Racer(0);
    for (int wheel = 0; wheel < 4; ++wheel) ASSERT_NE(car.GetWheelTrail(wheel), nullptr) << wheel;
    EXPECT_EQ(car.GetWheelTrail(2)->getParent(), car.GetPart(11));
    // Sand and snow mark at a fixed alpha without any skid, and a surface of 11 gives none even
    // with full skid. On asphalt bit 0x1 lets the front axle mark and bit 0x2 the rear: with the
    // same skids of 0.2 and 0.5, the first gives 132 in front and the second 220 behind. Input bit
    // 0x2 above 80 km/h marks at 100, except for an axle lifted off the ground.
    const struct {
        const char* what;
        int surface;
        std::uint32_t state, input;
        float speed, frontSkid, rearSkid;
        int alpha[4];
    } cases[] = {
        {"sand", 3, 0, 0, 50.0f, 0, 0, {50, 50, 50, 50}},
        {"snow", 4, 0, 0, 50.0f, 0, 0, {25, 25, 25, 25}},
        {"air", 11, 0x2, 0, 50.0f, 1, 1, {0, 0, 0, 0}},
        {"asphalt at the front limit", 0, 0x1, 0, 50.0f, 0.2f, 0.5f, {132, 132, 0, 0}},
        {"asphalt skidding", 0, 0x2, 0, 50.0f, 0.2f, 0.5f, {0, 0, 220, 220}},
        {"asphalt, a light skid", 0, 0x2, 0, 50.0f, 0.0f, 0.05f, {0, 0, 0, 0}},
        {"braking above 80", 0, 0, 0x2, 90.0f, 0, 0, {100, 100, 100, 100}},
        {"braking, rear axle in the air", 0, 0x20000, 0x2, 90.0f, 0, 0, {100, 100, 0, 0}},
    };
    for (const auto& c : cases) {
        for (auto& wheel : car.m_wheels) wheel.surface = c.surface;
        car.m_stateFlags = c.state;
        car.m_inputFlags = c.input;
        car.m_speedKmh = c.speed;
        car.m_frontSkid = c.frontSkid;
        car.m_rearSkid = c.rearSkid;
        car.UpdateWheelTrails(16);
        for (int wheel = 0; wheel < 4; ++wheel)
            EXPECT_EQ(car.GetWheelTrail(wheel)->GetColor().getAlpha(), static_cast<zorvex::u32>(c.alpha[wheel]))
                << c.what << ", wheel " << wheel;
    }
    // The last row still applies, where braking gave wheel 0 an alpha of 100. The 0 that follows
    // is therefore due to the crash bit.
    car.m_damageFlags = 0x2000;
    car.UpdateWheelTrails(16);
    EXPECT_EQ(car.GetWheelTrail(0)->GetColor().getAlpha(), 0u) << "crashed";
    car.m_lodLevel = 0;
    car.UpdateWheelTrails(16);
    // At level 0 the trail node is hidden altogether, whereas a crash merely makes it transparent.
    EXPECT_FALSE(car.GetWheelTrail(0)->isVisible());
}

TEST_F(RaceCarLookTest, TheBrakeAndReverseLightsFollowTheInput) {
    TwoCars();
    RaceCar& car = Racer(0);
    // The lower three light bits are rebuilt from the input and the rest are kept. In the fourth
    // row the car starts with 0x9: 0x1 is cleared, inputs 0x20 and 0x2 add 0x4 and 0x2, and 0x8
    // stays, which gives 0xE. Input bit 0x800 takes away the light that 0x2 would give.
    const struct {
        std::uint32_t input, before, after;
    } cases[] = {
        {0x20, 0x0, 0x4}, {0x2, 0x0, 0x2}, {0x2 | 0x800, 0x6, 0x0}, {0x22, 0x1 | 0x8, 0x6 | 0x8}, {0x0, 0x7, 0x0},
    };
    for (const auto& c : cases) {
        car.m_inputFlags = c.input;
        car.SetLightBits(c.before);
        car.UpdateLights();
        EXPECT_EQ(car.GetLightBits(), c.after) << std::hex << c.input;
    }
    // A remote car's bits come from the network.
    Multiplayer(true);
    // The same brake input that gives 0x2 on a local car is set here. The bits must stay at 0x1,
    // showing that the update neither adds nor clears anything on a remote car.
    RaceCar& remote = Racer(1);
    remote.SetControllerType(Car::kRemote);
    remote.m_inputFlags = 0x2;
    remote.SetLightBits(0x1);
    remote.UpdateLights();
    EXPECT_EQ(remote.GetLightBits(), 0x1u);
}

TEST_F(RaceCarLookTest, AColourIndexReadsItsThreeColumns) {
    TwoCars();
    RaceCar& car = Racer(1);
    CarDataFile* cars = game().GetCarData();
    // Distinct values in every colour column of the car's row.
    auto& values = const_cast<DataRecord*>(cars->GetRecord(car.GetCarIndex()))->values;
    // The three bytes grow at different rates, so no two columns and no two channels can be mixed
    // up unseen: column 17 holds 0x512233. At column 46 the largest byte is 64 + 46 or 3 * 46 =
    // 138, so nothing carries into the next channel.
    for (int column = 17; column <= 46; ++column) values[column] = 0x010203 * column + 0x400000;
    for (int i = 0; i < 10; ++i) {
        car.SetColours(i);
        // The first two colours lie in pairs from column 17, the third colours follow in a block
        // of their own from 37. Index 3 reads columns 23, 24 and 40.
        const int columns[3] = {17 + 2 * i, 18 + 2 * i, 37 + i};
        const std::uint8_t* colours[3] = {car.m_colour1, car.m_colour2, car.m_colour3};
        for (int k = 0; k < 3; ++k) {
            const int value = cars->GetCarValue(car.GetCarIndex(), columns[k]);
            EXPECT_EQ(colours[k][0], (value >> 16) & 0xFF) << i << "," << k;
            EXPECT_EQ(colours[k][1], (value >> 8) & 0xFF) << i << "," << k;
            EXPECT_EQ(colours[k][2], value & 0xFF) << i << "," << k;
        }
        // The third colour is also kept as floats from 0 to 1, which is the form the specular
        // parameter takes. It has to be refreshed together with the bytes.
        EXPECT_FLOAT_EQ(car.m_colour3f.b, car.m_colour3[2] / 255.0f);
    }
    // An index past the ten rows reads the same columns further on: row 10
    // takes its first two colours from the third colours of rows 0 and 1,
    // and its third from column 47, past the row (0).
    car.SetColours(10);
    // Comparing the low byte is enough, since the fill above gives each column a different one.
    EXPECT_EQ(car.m_colour1[2], cars->GetCarValue(car.GetCarIndex(), 37) & 0xFF);
    EXPECT_EQ(car.m_colour2[2], cars->GetCarValue(car.GetCarIndex(), 38) & 0xFF);
    EXPECT_EQ(car.m_colour3[0] | car.m_colour3[1] | car.m_colour3[2], 0);
}

// ---- shader parameters on a hand-made paint material ----

// A renderer with the car paint's parameters (all or without "MaskSampler")
// and eight techniques.
boost::intrusive_ptr<zorvex::video::CMaterial> PaintMaterial(bool withMask) {
    using namespace zorvex::video;
    // The mask parameter is added at the end, so the other parameters sit at the same places in
    // both kinds of material.
    std::vector<gametest::MaterialParameter> parameters = {
        {"DiffSampler", ESPVT_SAMPLER2D}, {"Color1", ESPVT_FLOAT3},           {"Color2", ESPVT_FLOAT3},
        {"CarSpecularColor", ESPVT_COLORF}, {"ReflSampler", ESPVT_SAMPLER2D}, {"LightingZoneFactor", ESPVT_FLOAT3}};
    if (withMask) parameters.push_back({"MaskSampler", ESPVT_SAMPLER2D});
    return gametest::MaterialWithParameters(parameters, 902, "car paint", 8);
}

// A 4 x 4 texture without meaningful content. The tests compare which texture object a material
// holds, so it is told apart by its name.
boost::intrusive_ptr<zorvex::video::ITexture> Texture(const char* name) {
    return GetVideoDriver()->getTextureManager()->addTexture(zorvex::core::dimension2d<zorvex::u32>(4, 4), name,
                                                              zorvex::video::EPF_A8R8G8B8, false);
}

zorvex::scene::IMesh* MeshOf(zorvex::scene::ISceneNode* node) { return RaceCar::NodeMesh(node); }

// Gives the node's mesh buffers the material (the sample model's body), or
// hangs a mesh of one buffer with the material under a node without a mesh
// (its windows).
void Paint(zorvex::scene::ISceneNode* node, const boost::intrusive_ptr<zorvex::video::CMaterial>& material) {
    // A fatal assertion in a helper leaves the helper and not the calling test. It also requires
    // the helper to return void.
    ASSERT_NE(node, nullptr);
    if (zorvex::scene::IMesh* own = MeshOf(node)) {
        ASSERT_GT(own->getMeshBufferCount(), 0u);
        // The existing attribute map is handed back with the new material, so the buffer keeps the
        // connection between its vertices and the shader inputs.
        for (zorvex::u32 i = 0; i < own->getMeshBufferCount(); ++i)
            own->setMaterial(i, material, own->getMaterialVertexAttributeMap(i));
        return;
    }
    boost::intrusive_ptr<zorvex::scene::CMesh> mesh(new zorvex::scene::CMesh());
    mesh->addMeshBuffer(boost::intrusive_ptr<zorvex::scene::CMeshBuffer>(new zorvex::scene::CMeshBuffer()), material);
    auto* meshNode = new zorvex::scene::CMeshSceneNode(mesh);
    node->addChild(meshNode);
    // addChild took a reference of its own, so the one from new is given up and the node lives as
    // long as its parent holds it.
    meshNode->drop();
    ASSERT_EQ(MeshOf(node), mesh.get());
}

vector3df Float3(zorvex::video::CMaterial& material, const char* name) {
    // -1 is not used as a colour by the tests, so a parameter that cannot be read shows up as a
    // failed comparison and not as an accidental black.
    vector3df value(-1.0f, -1.0f, -1.0f);
    material.getParameter(material.getParameterID(name), 0, value);
    return value;
}

// Paints the body with a material that has a mask parameter and the windows with one that has
// none, then makes the same calls on both. The mask parameter decides about the two colours, while
// the specular colour and the reflection values do not depend on it.
TEST_F(RaceCarLookTest, PaintColoursGoOnlyToMaterialsWithAMask) {
    TwoCars();
    RaceCar& car = Racer(1);
    auto masked = PaintMaterial(true);
    auto plain = PaintMaterial(false);
    // A grey that differs from the colours set later, so that a colour left alone can be told from
    // one overwritten.
    const vector3df start(0.5f, 0.5f, 0.5f);
    for (auto* material : {masked.get(), plain.get()}) {
        material->setParameterCvt(material->getParameterID("Color1"), 0, start);
        material->setParameterCvt(material->getParameterID("Color2"), 0, start);
    }
    Paint(car.GetPart(RaceCar::kPartBody), masked);
    Paint(car.GetPart(RaceCar::kPartWindows), plain);
    boost::intrusive_ptr<zorvex::video::ITexture> mask = Texture("mask");
    car.SetPaintMaskParams(MeshOf(car.GetPart(RaceCar::kPartBody)), mask.get(), vector3df(1, 0, 0), vector3df(0, 1, 0));
    car.SetPaintMaskParams(MeshOf(car.GetPart(RaceCar::kPartWindows)), mask.get(), vector3df(1, 0, 0),
                           vector3df(0, 1, 0));
    EXPECT_EQ(Float3(*masked, "Color1"), vector3df(1, 0, 0));
    EXPECT_EQ(Float3(*masked, "Color2"), vector3df(0, 1, 0));
    EXPECT_EQ(Float3(*plain, "Color1"), start) << "no mask parameter: colours kept";
    boost::intrusive_ptr<zorvex::video::ITexture> held;
    masked->getParameter(masked->getParameterID("MaskSampler"), 0, held);
    EXPECT_EQ(held, mask);
    // Without a mask texture the mask stays and the colours change.
    car.SetPaintMaskParams(MeshOf(car.GetPart(RaceCar::kPartBody)), nullptr, vector3df(0, 0, 1), vector3df(0, 0, 1));
    // The null texture must not empty the sampler. The colours do change in the same call, so it
    // can be used to recolour a car whose mask is already in place.
    masked->getParameter(masked->getParameterID("MaskSampler"), 0, held);
    EXPECT_EQ(held, mask);
    EXPECT_EQ(Float3(*masked, "Color1"), vector3df(0, 0, 1));

    // The specular colour on body and windows; the shadow takes colour 1.
    car.m_colour3f = zorvex::video::SColorf(0.25f, 0.5f, 0.75f, 1.0f);
    // The bytes reach the shadow divided by 255: 255 becomes 1.0 and 51 becomes 0.2. The specular
    // value comes from the separate float colour set just above.
    car.m_colour1[0] = 255;
    car.m_colour1[1] = 0;
    car.m_colour1[2] = 51;
    car.ApplySpecularColor();
    for (auto* material : {masked.get(), plain.get()}) {
        zorvex::video::SColorf specular;
        material->getParameter(material->getParameterID("CarSpecularColor"), 0, specular);
        EXPECT_FLOAT_EQ(specular.b, 0.75f);
    }
    ASSERT_NE(car.GetShadow(), nullptr);
    EXPECT_FLOAT_EQ(car.GetShadow()->GetNeonColor().r, 1.0f);
    EXPECT_FLOAT_EQ(car.GetShadow()->GetNeonColor().b, 0.2f);

    // Reflections: texture and lighting zone where the material has them.
    boost::intrusive_ptr<zorvex::video::ITexture> reflection = Texture("refl");
    car.SetReflectionParams(MeshOf(car.GetPart(RaceCar::kPartBody)), reflection.get(), vector3df(0.5f, 0.25f, 1));
    // Reads into the variable that still holds the mask, so the comparison fails if the reflection
    // texture was not stored.
    masked->getParameter(masked->getParameterID("ReflSampler"), 0, held);
    EXPECT_EQ(held, reflection);
    EXPECT_EQ(Float3(*masked, "LightingZoneFactor"), vector3df(0.5f, 0.25f, 1));
}

// A driver that cannot paint takes no new colours at all: the body keeps
// its specular colour and the shadow its neon, though the car holds the row.
TEST_F(RaceCarLookTest, ColoursOnADriverWithoutPaintLeaveTheMaterialsAlone) {
    TwoCars();
    RaceCar& car = Racer(1);
    // The test rests on a driver of type 0, which paints no cars. With another driver the colours
    // below would be expected to change.
    ASSERT_EQ(GetVideoDriver()->getDriverType(), 0u);
    auto body = PaintMaterial(true);
    Paint(car.GetPart(RaceCar::kPartBody), body);
    const zorvex::video::SColorf before(0.125f, 0.25f, 0.375f, 1.0f);
    body->setParameterCvt(body->getParameterID("CarSpecularColor"), 0, before);
    ASSERT_NE(car.GetShadow(), nullptr);
    const float neon = car.GetShadow()->GetNeonColor().r;
    auto& values = const_cast<DataRecord*>(game().GetCarData()->GetRecord(car.GetCarIndex()))->values;
    // Columns 19 and 38 are the first and third colours of row 1. The red byte 0xFF of the third
    // colour must arrive in the car as 1.0, which proves that the row was read even though no
    // material takes it.
    values[17 + 2] = 0x336699;
    values[37 + 1] = 0xFF8000;
    car.SetColours(1);
    EXPECT_FLOAT_EQ(car.m_colour3f.r, 1.0f);
    zorvex::video::SColorf specular;
    body->getParameter(body->getParameterID("CarSpecularColor"), 0, specular);
    EXPECT_FLOAT_EQ(specular.b, 0.375f);
    EXPECT_FLOAT_EQ(car.GetShadow()->GetNeonColor().r, neon);
}

// The body's tint goes to the materials of the body's mesh, also when the
// body node only groups the mesh under it.
TEST_F(RaceCarLookTest, TheGroundLightTintsTheBodyMeshUnderAGroupingBodyNode) {
    TwoCars();
    RaceCar& car = Racer(1);
    using namespace zorvex::video;
    auto tinted = gametest::MaterialWithParameters(
        {{"DiffSampler", ESPVT_SAMPLER2D}, {"Color1", ESPVT_FLOAT3}, {"Color2", ESPVT_FLOAT3},
         {"CarSpecularColor", ESPVT_COLORF}, {"ReflSampler", ESPVT_SAMPLER2D}, {"LightingZoneFactor", ESPVT_FLOAT3},
         {"Tint", ESPVT_FLOAT4}},
        903, "car tint", 8);
    // The value is read back by the number 6 further down, so the place of the parameter is made
    // certain first.
    ASSERT_EQ(tinted->getParameterID("Tint"), 6);
    auto* group = new zorvex::scene::CEmptySceneNode();
    car.GetSceneNode()->addChild(group);
    group->drop();
    // The part now points at a node without a mesh of its own. Paint() therefore hangs the mesh
    // below it, which makes the update search the children.
    car.m_parts[RaceCar::kPartBody] = group;
    Paint(group, tinted);
    for (auto& light : car.m_wheelLight) light[0] = light[1] = light[2] = 0.5f;
    car.UpdateBodyTint();
    zorvex::core::vector4d<float> value(-1.0f, -1.0f, -1.0f, -1.0f);
    tinted->getParameter(6, 0, value);
    EXPECT_FLOAT_EQ(value.X, 1.0f) << "the tint reaches the grouped body mesh";
    // The tint starts at the second component: X holds 1, Y the first tint value and W the third.
    EXPECT_FLOAT_EQ(value.Y, car.m_tint[0]);
    EXPECT_FLOAT_EQ(value.W, car.m_tint[2]);
}

// The body technique is 4 for shader paint plus 2 for light mode 1, and the windows normally use
// the one after it. Windows with a texture of their own do without the shader paint: with mode 1
// and shader paint the body gets 6, but textured windows get 2 + 1 = 3 instead of 7.
TEST_F(RaceCarLookTest, TheLightModePicksBodyAndWindowTechniques) {
    TwoCars();
    RaceCar& car = Racer(1);
    auto body = PaintMaterial(true);
    auto windows = PaintMaterial(true);
    Paint(car.GetPart(RaceCar::kPartBody), body);
    Paint(car.GetPart(RaceCar::kPartWindows), windows);
    const struct {
        int mode, shaderPaint, windowTexture;
        int body, windows;
    } cases[] = {{1, 1, 0, 6, 7}, {1, 1, 1, 6, 3}, {1, 0, 0, 2, 3}, {0, 1, 0, 4, 5}, {0, 0, 1, 0, 1}};
    for (const auto& c : cases) {
        car.m_setup[RaceCar::kShaderPaint] = static_cast<std::uint8_t>(c.shaderPaint);
        car.m_setup[RaceCar::kHasWindowTexture] = static_cast<std::uint8_t>(c.windowTexture);
        car.SetMaterialTechnique(c.mode);
        // The mode is also written into the set-up record, where it can be read again after the
        // call.
        EXPECT_EQ(car.GetSetup()[RaceCar::kLightMode], c.mode);
        EXPECT_EQ(body->getTechnique(), c.body) << c.mode << c.shaderPaint << c.windowTexture;
        EXPECT_EQ(windows->getTechnique(), c.windows) << c.mode << c.shaderPaint << c.windowTexture;
    }
}

// ---- name tag and marker ----

TEST_F(RaceCarLookTest, TheNameTagGrowsWithDistanceAndFadesOut) {
    TwoCars();
    RaceCar& player = Racer(0);
    RaceCar& car = Racer(1);
    EXPECT_EQ(player.GetNameTag(), nullptr) << "the player's car has none";
    EXPECT_EQ(car.GetMarker(), nullptr) << "a marker only in a multiplayer game";
    QuadBatchSceneNode* tag = car.GetNameTag();
    ASSERT_NE(tag, nullptr);
    EXPECT_FALSE(tag->isVisible());
    EXPECT_EQ(tag->GetColor(), zorvex::video::SColor(255, 255, 216, 0));
    // On a small user interface the tag is drawn two and a half times as large, so the expected
    // scales below are multiplied by the same factor.
    const float big = uihost::UiScale() < 1.5f ? 2.5f : 1.0f;
    // The tag is opaque up to 59 and gone at 100. At 80, halfway between 60 and 100, half of 255
    // is cut to 127.
    const struct {
        float d;
        bool shown;
        zorvex::u32 alpha;
        float scale;
    } cases[] = {{5.0f, true, 255, 0.02f}, {20.0f, true, 255, 0.03f}, {59.0f, true, 255, 0.04f},
                 {80.0f, true, 127, 0.04f}, {100.0f, false, 0, 0.04f}, {150.0f, false, 0, 0.04f}};
    const vector3df origin = player.GetSceneNode()->getAbsolutePosition();
    for (const auto& c : cases) {
        // setPosition takes a place relative to the parent, while the distance is meant in world
        // space. Taking away the old world position and adding the new one turns one into the
        // other without knowing the parent's offset.
        car.GetSceneNode()->setPosition(car.GetSceneNode()->getPosition() - car.GetSceneNode()->getAbsolutePosition() +
                                        origin + vector3df(c.d, 0.0f, 0.0f));
        // The absolute position is worked out afresh here, since the tag update measures from it
        // and no frame runs in between.
        car.GetSceneNode()->updateAbsolutePosition(false);
        ASSERT_NEAR(car.GetSceneNode()->getAbsolutePosition().getDistanceFrom(origin), c.d, 1e-3f);
        car.UpdateOverheadTags();
        EXPECT_EQ(tag->isVisible(), c.shown) << c.d;
        EXPECT_EQ(tag->GetColor().getAlpha(), c.alpha) << c.d;
        EXPECT_EQ(tag->GetColor().getGreen(), 216u) << "the colour is kept";
        // The length of the transformed X axis is the scale the tag is really drawn with,
        // including what it gets from its parents.
        EXPECT_NEAR(tag->getAbsoluteTransformation().getAxisX().getLength(), c.scale * big, 1e-5f) << c.d;
    }
    // A car not shown this frame hides its tag.
    car.GetSceneNode()->setPosition(car.GetSceneNode()->getPosition() - vector3df(140.0f, 0, 0));
    // The car is now 10 from the player, a distance at which the tag would show. It is hidden
    // because of the on-screen flag cleared next.
    car.GetSceneNode()->updateAbsolutePosition(false);
    car.m_onScreen = false;
    car.UpdateOverheadTags();
    EXPECT_FALSE(tag->isVisible());
    // The text goes into the tag's quads.
    SpriteManager* sprites = game().GetSpriteManager();
    // The font is loaded when it is not there yet, since text without a font sprite would give no
    // quads and the check on the vertex count would fail for the wrong reason.
    if (!sprites->GetSprite("Sprites/menu_font_medium.bsprite"))
        sprites->LoadSprite("Sprites/menu_font_medium.bsprite", "Sprites/menu_font_medium.NOMIPMAP.NOPVR.tga", true);
    ASSERT_NE(sprites->GetSprite("Sprites/menu_font_medium.bsprite"), nullptr);
    car.SetNameTagText("Ann");
    EXPECT_GT(tag->GetVertexCount(), 0);
    car.SetNameTagText("");
    // An empty name clears the quads of the previous one, so an old name does not stay on screen.
    EXPECT_EQ(tag->GetVertexCount(), 0);
}

// A car close behind the player passes right under the chase camera: its
// tag keeps the size the nearest tag has 10 m from the camera instead of
// filling the screen; seen from farther off it keeps the size its distance to
// the player gives.
TEST_F(RaceCarLookTest, ANameTagCloseToTheCameraKeepsASaneSize) {
    TwoCars();
    RaceCar& player = Racer(0);
    RaceCar& car = Racer(1);
    QuadBatchSceneNode* tag = car.GetNameTag();
    ASSERT_NE(tag, nullptr);
    auto* scenes = dynamic_cast<zorvex::scene::CSceneManager*>(game().GetSceneManager());
    ASSERT_NE(scenes, nullptr);
    zorvex::scene::ICameraSceneNode* previous = scenes->getActiveCamera();
    // Taking a reference keeps the camera alive while another one is active, as the manager may
    // hold the last reference. It is given back after the camera has been restored.
    if (previous) previous->grab();
    auto* camera = new zorvex::scene::CCameraSceneNode();
    scenes->setActiveCamera(camera);
    const float big = uihost::UiScale() < 1.5f ? 2.5f : 1.0f;
    // How high the tag floats above the car depends on its size. The test needs the exact point,
    // because it sets the camera at measured distances from the tag.
    const float lift = big > 1.0f ? 0.8f : 2.0f;
    // The car 5 m from the player (the near scale, 0.02).
    const vector3df origin = player.GetSceneNode()->getAbsolutePosition();
    car.GetSceneNode()->setPosition(car.GetSceneNode()->getPosition() - car.GetSceneNode()->getAbsolutePosition() +
                                    origin + vector3df(5.0f, 0.0f, 0.0f));
    car.GetSceneNode()->updateAbsolutePosition(false);
    const vector3df tagAt = car.GetSceneNode()->getAbsolutePosition() + vector3df(0.0f, lift, 0.0f);
    // Below 10 the scale shrinks in step with the distance, which keeps the size on screen
    // constant: at 2 it is 0.02 * 2 / 10 = 0.004. From 10 on it stays at the 0.02 that the 5 m
    // between the cars give.
    const struct {
        float view;   // the camera's distance from the tag
        float scale;  // the tag's scale, before the big-tag factor
    } cases[] = {{2.0f, 0.02f * 2.0f / 10.0f}, {5.0f, 0.01f}, {10.0f, 0.02f}, {25.0f, 0.02f}};
    for (const auto& c : cases) {
        camera->setPosition(tagAt + vector3df(0.0f, 0.0f, -c.view));
        camera->setTarget(tagAt);
        camera->updateAbsolutePosition(false);
        car.UpdateOverheadTags();
        EXPECT_TRUE(tag->isVisible()) << c.view;
        EXPECT_NEAR(tag->getAbsoluteTransformation().getAxisX().getLength(), c.scale * big, 1e-5f) << c.view;
    }
    // The old camera is made active before either reference is dropped, so the manager is not left
    // with a camera that is being destroyed.
    scenes->setActiveCamera(previous);
    if (previous) previous->drop();
    camera->drop();
}

// Loads the icon sprite and switches to multiplayer before the cars are built, because the marker
// and its sprite are set up during construction. Choosing an icon and showing the marker are
// separate calls, and the test goes through them in several orders.
TEST_F(RaceCarLookTest, TheMarkerShowsFrame34Or35OnlyWhenAskedToShow) {
    SpriteManager* sprites = game().GetSpriteManager();
    if (!sprites->FindSprite("Sprites/interface.bsprite"))
        sprites->LoadSprite("Sprites/interface.bsprite", "Sprites/interface.NOMIPMAP.NOPVR.tga", false);
    Sprite* icons = sprites->FindSprite("Sprites/interface.bsprite");
    ASSERT_NE(icons, nullptr);
    Multiplayer(true);
    TwoCars();
    RaceCar& car = Racer(1);
    QuadBatchSceneNode* marker = car.GetMarker();
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->GetSprite(), icons) << "the marker's sprite";
    ASSERT_NE(car.GetNameTag(), nullptr);
    EXPECT_EQ(car.GetNameTag()->GetSprite(), sprites->FindSprite("Sprites/menu_font_medium.bsprite"))
        << "the name tag's font";
    EXPECT_NE(car.GetNameTag()->GetSprite(), nullptr);
    EXPECT_EQ(car.GetMarkerIcon(), -1);
    car.SetMarkerVisible(true);
    // Icon 2 draws nothing: it hides a marker that was just made visible and leaves the icon at
    // -1. The call is repeated below to show that this also holds the second time.
    car.SetMarkerIcon(2);
    EXPECT_EQ(car.GetMarkerIcon(), -1);
    EXPECT_FALSE(marker->isVisible());
    car.SetMarkerVisible(true);
    car.SetMarkerIcon(2);
    EXPECT_FALSE(marker->isVisible()) << "2 again hides it again";
    // Icon 0 is remembered and drawn into the quads, but it does not make the marker visible. That
    // takes the call at the end of the test.
    car.SetMarkerIcon(0);
    EXPECT_EQ(car.GetMarkerIcon(), 0);
    EXPECT_FALSE(marker->isVisible()) << "drawn, still hidden";
    for (int frame : {34, 35}) {
        if (frame == 35) car.SetMarkerIcon(1);
        // Paints the expected frame into a batch of its own and compares the texture coordinates,
        // so the test does not depend on where the frame lies in the sprite sheet.
        QuadBatchSceneNode expected(nullptr, 4, true);
        icons->PaintFrameToQuads(&expected, frame, 0, 0, 0x21, 0, 0, 255);
        ASSERT_EQ(marker->GetVertexCount(), expected.GetVertexCount());
        // The comparison loop would pass without looking at anything if both batches were empty.
        ASSERT_GT(marker->GetVertexCount(), 0);
        for (int v = 0; v < marker->GetVertexCount(); ++v) {
            EXPECT_EQ(marker->GetVertices()[v].u, expected.GetVertices()[v].u) << frame;
            EXPECT_EQ(marker->GetVertices()[v].v, expected.GetVertices()[v].v) << frame;
        }
    }
    car.SetMarkerVisible(true);
    EXPECT_TRUE(marker->isVisible());
}

// ---- construction ----

TEST_F(RaceCarLookTest, AColourIndexOf255DrawsOneOfTheCarsRows) {
    AddRacers(1);
    auto& values = const_cast<DataRecord*>(game().GetCarData()->GetRecord(0))->values;
    // The number of rows is taken without its sign, and 0 counts as one row: -3 allows rows 0 to
    // 2, 0 allows row 0 alone.
    const struct {
        int count;
        int below;
    } cases[] = {{0, 1}, {-3, 3}, {1, 1}, {4, 4}, {15, 15}};
    // A fixed seed makes the draws the same in each run, so the check that fifteen rows reach past
    // the tenth cannot fail by chance.
    g_randomSeed = 12345;
    for (const auto& c : cases) {
        values[RaceCar::kColourCountColumn] = c.count;
        int highest = -1;
        for (int i = 0; i < 16; ++i) {
            RaceCarSetup setup;
            setup[RaceCar::kIsLocalPlayer] = 0;
            setup[RaceCar::kColourIndex] = 255;
            // This car is not given to the track, so the unique pointer frees it at the end of
            // each turn.
            auto car = std::make_unique<RaceCar>(0, setup, 0, &track.scene(), 5, Car::kAI);
            const int drawn = car->GetSetup()[RaceCar::kColourIndex];
            EXPECT_LT(drawn, c.below) << c.count;
            highest = std::max(highest, drawn);
        }
        // The count is the row's own: fifteen rows reach past the tenth.
        if (c.count == 15) EXPECT_GE(highest, 10);
    }
}

// The recording driver paints no cars: every sample car wears the sample
// data's placeholder body and builds no paint names.
TEST_F(RaceCarLookTest, ACarOnADriverWithoutPaintWearsTheFakeBody) {
    TwoCars();
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(Racer(i).GetBodyTexture(), nullptr) << i;
        EXPECT_EQ(Racer(i).GetBodyTexture()->getName(), "Effects/Fake.tga") << i;
        EXPECT_TRUE(Racer(i).m_bodyTextureName.empty()) << i;
    }
}

// Takes the car's root node out of the scene before the car is destroyed. There is no check after
// the last line: the test passes when the destructor gets through with its effects still hanging
// under the detached root.
TEST_F(RaceCarLookTest, ACarOutlivesAClearedSceneGraph) {
    AddRacers(2);
    RaceCarSetup setup;
    setup[RaceCar::kIsLocalPlayer] = 0;
    auto car = std::make_unique<RaceCar>(0, setup, 0, &track.scene(), 5, Car::kAI);
    ASSERT_NE(car->GetSceneNode(), nullptr);
    ASSERT_NE(car->m_effects[4], nullptr);
    // The scene graph lets the car's root go first (as clearing it does).
    ASSERT_NE(car->GetSceneNode()->getParent(), nullptr);
    car->GetSceneNode()->remove();
    // Once detached, the node is kept alive by the car alone. Were the count higher, something
    // else would still hold it after the car is gone.
    EXPECT_EQ(car->GetSceneNode()->getReferenceCount(), 1) << "the car's own reference";
    car.reset();
}

// ---- image paint on a driver that paints cars ----

class ImagePaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        gametest::KitOptions options;
        options.glslEffects = true;  // the driver answers 16: cars are painted
        ASSERT_TRUE(kit.Start(options)) << kit.error();
        ASSERT_TRUE(track.Build(kit)) << track.error();
    }
    void TearDown() override {
        // The track was built on the kit, so it is taken down while the kit still runs.
        track.Tear();
        kit.Stop();
    }
    // A top-to-bottom TGA of 2 x 1 pixels in file layout.
    void Write(const std::string& name, std::uint8_t depth, const std::vector<std::uint8_t>& pixels) {
        testsupport::TgaFile tga;
        tga.width = 2;
        tga.depth = depth;
        tga.pixels = pixels;
        const std::vector<std::uint8_t> bytes = testsupport::WriteTga(tga);
        // The file goes into the kit's resource folder, where the texture manager finds it under
        // its bare name.
        ASSERT_TRUE(testsupport::WriteFile(kit.resources() + name, bytes));
    }
    gametest::GameKit kit;
    gametest::CarTestTrack track;
};

// Goes through the image paint by hand: set up the names and the car's own texture, copy the body
// pixels, recolour the copy, and end the paint. RecolourBody works on the copy, so CopyBodyBase
// has to come before it.
TEST_F(ImagePaintTest, AnImagePaintedCarGetsItsOwnRecolouredBody) {
    // Body pixels (B, G, R, A) 0xFF804020 twice; mask weights (0, 255, 0) and
    // (255, 0, 0).
    Write("car_Body.tga", 32, {0x20, 0x40, 0x80, 0xFF, 0x20, 0x40, 0x80, 0xFF});
    // With 24 bits the file stores blue, green, red, so the bytes 0, 0, 255 of the second pixel
    // are pure red.
    Write("car_mask.NOPVR.tga", 24, {0, 255, 0, 0, 0, 255});
    RaceCarSetup setup;
    setup[RaceCar::kIsLocalPlayer] = 0;
    auto* car = new RaceCar(0, setup, 0, &track.scene(), 3, Car::kAI);
    track.AddRacer(car);
    auto material = PaintMaterial(true);
    boost::intrusive_ptr<zorvex::video::ITexture> body = GetVideoDriver()->getTextureManager()->getTexture("car_Body.tga");
    ASSERT_NE(body, nullptr);
    // The material has to hold the body texture before SetupPaint runs, which then names
    // "car_Body.tga" as the body and "car_mask.NOPVR.tga" as its mask.
    material->setParameter(material->getParameterID("DiffSampler"), 0, body);
    Paint(car->GetPart(RaceCar::kPartBody), material);
    // Set by hand because the material was put on by the test and not by loading a model.
    car->m_modelResourceLoaded = true;

    ASSERT_TRUE(car->SetupPaint(3));
    EXPECT_EQ(car->m_bodyTextureName, "car_Body.tga");
    EXPECT_EQ(car->m_maskTextureName, "car_mask.NOPVR.tga");
    ASSERT_NE(car->GetBodyTexture(), nullptr);
    // The number of the racer is added to the name, so two cars of the same model do not recolour
    // a shared texture.
    EXPECT_EQ(car->GetBodyTexture()->getName(), "car_Body.tga3") << "the car's own texture";
    EXPECT_EQ(car->GetBodyTexture()->getPixelFormat(), 13u);
    boost::intrusive_ptr<zorvex::video::ITexture> held;
    material->getParameter(material->getParameterID("DiffSampler"), 0, held);
    EXPECT_EQ(held, car->GetBodyTexture()) << "the materials draw it";
    EXPECT_EQ(material->getTechnique(), 2) << "an AI car: light mode 1";
    // Two pixels of four bytes each make 8 bytes, the size the copied base must have as well.
    EXPECT_EQ(RaceCar::GetBodyTextureSize(car->GetBodyTexture().get()), 8);

    car->CopyBodyBase();
    ASSERT_EQ(car->m_paintBase.size(), 8u);
    // Two colours of three bytes in the order red, green, blue. The second is black, so a pixel
    // that took it would lose all its colour.
    const std::uint8_t colours[6] = {255, 128, 0, 0, 0, 0};
    car->RecolourBody(colours);
    std::uint32_t pixels[2];
    // The bytes are stored as blue, green, red, alpha and read as one little-endian number with
    // alpha at the top: 0x00, 0x20, 0x80, 0xFF become 0xFF802000.
    std::memcpy(pixels, car->m_paintBase.data(), 8);
    // Weight 1 on colour 1: red 128 x 255 / 255, green 64 x 128 / 255, blue 0.
    EXPECT_EQ(pixels[0], 0xFF802000u);
    // Both pixels have the body value 0xFF804020 but different masks. The result is looked up by
    // body value, so the second pixel repeats the first and its own mask has no effect.
    EXPECT_EQ(pixels[1], 0xFF802000u) << "the same body value keeps the first result";
    car->EndPaint();
    // The copy is released when the painting ends, so a further recolouring has to start with
    // CopyBodyBase again.
    EXPECT_TRUE(car->m_paintBase.empty());
}


// Sample cars built as AI cars with colour row 1 (colour 1 green, colour 2
// blue, specular grey 110): image paint takes the ".NOPVR" body and mask,
// shader paint the plain or the 1024 body and "_Mask.tga", through the car
// effect's techniques.
TEST_F(ImagePaintTest, ASampleCarTakesItsPaintFromTheSampleImagesAndColourRows) {
    // One car each: a model file keeps the textures of its first load.
    const struct {
        int model;
        std::uint8_t shaderPaint, resolverFlag;
        const char* body;
        zorvex::u32 size;
        const char* mask;
    } cases[] = {
        {0, 0, 0, "Beast_2011_Body.NOPVR.tga", 8, "Beast_2011_mask.NOPVR.tga"},
        {1, 1, 0, "Comet_Rice_Rocket_2011_Body.tga", 8, "Comet_Rice_Rocket_2011_Mask.tga"},
        {2, 1, 1, "Cranky_M3_2011_Body1024.tga", 16, "Cranky_M3_2011_Mask.tga"},
    };
    // The car programs' inputs, as the GLSL compiler reports them.
    using namespace zorvex::video;
    const std::vector<testsupport::SShaderParameterRow> body = {{"DiffSampler", ESPT_TEXTURE, ESPVT_SAMPLER2D},
                                                 {"CarSpecularColor", 0, ESPVT_FLOAT4},
                                                 {"ReflSampler", ESPT_TEXTURE, ESPVT_SAMPLER2D},
                                                 {"LightingZoneFactor", 0, ESPVT_FLOAT3}};
    std::vector<testsupport::SShaderParameterRow> paint = body;
    // The paint program has the inputs of the body program plus the mask and the two colours. The
    // presence of the mask input is what makes a material take paint colours.
    paint.insert(paint.end(), {{"MaskSampler", ESPT_TEXTURE, ESPVT_SAMPLER2D},
                               {"Color1", 0, ESPVT_FLOAT3},
                               {"Color2", 0, ESPVT_FLOAT3}});
    auto& shaders = static_cast<testsupport::CTableShaderDriver&>(kit.driver()).getTableShaders();
    // The key is the name of the vertex program directly followed by that of the fragment program.
    // The inputs are set before any car is built, so that the materials find them.
    shaders.setInputs("CarBody.vshCarBody.fsh", {body, {}});
    shaders.setInputs("CarPaint.vshCarPaint.fsh", {paint, {}});
    int racer = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        RaceCarSetup setup;
        setup[RaceCar::kIsLocalPlayer] = 0;
        setup[RaceCar::kShaderPaint] = c.shaderPaint;
        setup[RaceCar::kResolverFlag] = c.resolverFlag;
        setup[RaceCar::kColourIndex] = 1;
        // Nothing else is called to paint this car: names, colours, textures and technique are all
        // in place once the constructor has run.
        auto* car = new RaceCar(c.model, setup, 0, &track.scene(), racer, Car::kAI);
        track.AddRacer(car);
        EXPECT_EQ(car->m_bodyTextureName, c.body);
        EXPECT_EQ(car->m_maskTextureName, c.mask);
        // Row 1 of this car's own colour rows.
        const testsupport::CarColourRow row = testsupport::SampleCarColourRow(1, c.model);
        // The shift binds tighter than the mask, so this reads as (rgb >> 16) & 0xFF and takes
        // red, green and blue in turn.
        const auto bytes = [](std::int32_t rgb) { return std::vector<int>{rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF}; };
        EXPECT_EQ(std::vector<int>(car->m_colour1, car->m_colour1 + 3), bytes(row.colour1));
        EXPECT_EQ(std::vector<int>(car->m_colour2, car->m_colour2 + 3), bytes(row.colour2));
        EXPECT_EQ(std::vector<int>(car->m_colour3, car->m_colour3 + 3), (std::vector<int>{110, 110, 110}));
        ASSERT_NE(car->GetBodyTexture(), nullptr);
        EXPECT_EQ(car->GetBodyTexture()->getSize().Width, c.size);
        zorvex::scene::IMesh* body = MeshOf(car->GetPart(RaceCar::kPartBody));
        ASSERT_NE(body, nullptr);
        boost::intrusive_ptr<zorvex::video::CMaterial> material = body->getMaterial(0);
        ASSERT_NE(material, nullptr);
        // Light mode 1 gives technique 2, and shader paint adds 4.
        EXPECT_EQ(material->getTechnique(), c.shaderPaint ? 6 : 2) << "an AI car: light mode 1";
        if (c.shaderPaint) {
            boost::intrusive_ptr<zorvex::video::ITexture> mask;
            material->getParameter(material->getParameterID("MaskSampler"), 0, mask);
            ASSERT_NE(mask, nullptr);
            EXPECT_EQ(mask->getName(), c.mask);
            // The shader takes the colours as floats, so each byte is divided by 255 in the same
            // way as in the car. That makes an exact comparison possible.
            const auto unit = [](std::int32_t rgb) {
                return vector3df((rgb >> 16 & 0xFF) / 255.0f, (rgb >> 8 & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f);
            };
            EXPECT_EQ(Float3(*material, "Color1"), unit(row.colour1));
            EXPECT_EQ(Float3(*material, "Color2"), unit(row.colour2));
        } else {
            EXPECT_EQ(car->GetBodyTexture()->getName(), std::string(c.body) + std::to_string(racer));
            // The recolouring again, kept before the upload: the first row's
            // columns 0-2 take colour 1, 3-5 colour 2, 6-7 keep the grey.
            car->CopyBodyBase();
            const std::uint8_t colours[6] = {0, 255, 0, 0, 0, 255};
            car->RecolourBody(colours);
            // 8 x 8 pixels of four bytes, 256 in all. Only the first row is compared below, at
            // byte offset 4 * x.
            ASSERT_EQ(car->m_paintBase.size(), 8u * 8u * 4u);
            for (int x = 0; x < 8; ++x) {
                const std::uint32_t g = static_cast<std::uint32_t>(testsupport::CarBodyGrey(x, 8));
                // Pure green times the grey leaves the grey in the green byte (g << 8), pure blue
                // leaves it in the lowest byte, and an unpainted pixel keeps it in all three.
                // Alpha stays 0xFF throughout.
                const std::uint32_t expected = x < 3 ? 0xFF000000u | g << 8 : x < 6 ? 0xFF000000u | g
                                                                                 : 0xFF000000u | g << 16 | g << 8 | g;
                std::uint32_t pixel = 0;
                std::memcpy(&pixel, car->m_paintBase.data() + 4 * x, 4);
                EXPECT_EQ(pixel, expected) << "column " << x;
            }
            car->EndPaint();
        }
        ++racer;
    }
}

// ---- reflections on a game with post effects ----

class CarReflectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        gametest::KitOptions options;
        options.renderMode = 1;  // the game makes its post-effect manager
        options.offscreenTargets = true;
        ASSERT_TRUE(kit.Start(options)) << kit.error();
        ASSERT_TRUE(track.Build(kit)) << track.error();
    }
    void TearDown() override {
        // The test changes the shading version and the lighting zone switch for its rows. Both are
        // put back while the kit still runs, before the track goes.
        kit.driver().setShadingLanguageVersion(120);
        kit.game().SetLightingZoneOn(false);
        track.Tear();
        kit.Stop();
    }
    gametest::GameKit kit;
    gametest::CarTestTrack track;
};

// The shown meshes take the post effects' texture and the mean ground light
// under the car's four corners, on any driver with a shading language (the
// recording driver reports the null driver's type with GLSL 1.20).
TEST_F(CarReflectionTest, TheShownMeshesTakeThePostEffectTextureAndTheGroundLight) {
    PostEffectManager* post = kit.game().GetPostEffects();
    ASSERT_NE(post, nullptr);
    const boost::intrusive_ptr<zorvex::video::ITexture> reflection = post->GetCurrentTexture();
    ASSERT_NE(reflection, nullptr);
    RaceCarSetup setup;
    setup[RaceCar::kIsLocalPlayer] = 0;
    auto* car = new RaceCar(0, setup, 0, &track.scene(), 1, Car::kAI);
    track.AddRacer(car);
    auto body = PaintMaterial(true);
    auto box = PaintMaterial(true);
    Paint(car->GetPart(RaceCar::kPartBody), body);
    // The sample model may come without this part. An empty node then takes its place, and Paint()
    // hangs a mesh below it.
    if (!car->GetPart(RaceCar::kPartBoxRes)) {
        auto* node = new zorvex::scene::CEmptySceneNode();
        car->GetSceneNode()->addChild(node);
        node->drop();
        car->m_parts[RaceCar::kPartBoxRes] = node;
    }
    Paint(car->GetPart(RaceCar::kPartBoxRes), box);
    // Only red differs between the corners: (0.2 + 0.4 + 0.6 + 1.0) / 4 = 0.55. Green and blue are
    // the same at all four, so their mean is the value itself.
    const float corners[4] = {0.2f, 0.4f, 0.6f, 1.0f};  // mean 0.55
    for (int i = 0; i < 4; ++i)
        car->GetBox().SetCornerSurface(i, 0, zorvex::video::SColorf(corners[i], 0.5f, 0.25f, 1.0f), 0);
    // A texture and a colour that the update cannot produce. Meshes that should be left alone must
    // still hold them afterwards.
    const boost::intrusive_ptr<zorvex::video::ITexture> stale = Texture("stale");
    const vector3df unset(-1.0f, -1.0f, -1.0f);
    // The level of detail picks the mesh: 2 the body, 0 the box, -1 neither. With the lighting
    // zone switched off the shown mesh still takes the reflection but gets a neutral factor of 1.
    // Without a shading language nothing is written, even at full detail.
    const struct {
        zorvex::u32 shading;
        bool zoneSwitch;
        int lod;
        bool bodyTakes, boxTakes;
        vector3df zone;
    } cases[] = {{120, false, 2, true, false, vector3df(1.0f, 1.0f, 1.0f)},
                 {120, true, 2, true, false, vector3df(0.55f, 0.5f, 0.25f)},
                 {120, true, 0, false, true, vector3df(0.55f, 0.5f, 0.25f)},
                 {120, true, -1, false, false, unset},
                 {0, true, 2, false, false, unset}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "shading " << c.shading << " lod " << c.lod);
        for (auto* material : {body.get(), box.get()}) {
            // Reset before each row, since the values written in the previous row would otherwise
            // look like a result of this one.
            material->setParameter(material->getParameterID("ReflSampler"), 0, stale);
            material->setParameterCvt(material->getParameterID("LightingZoneFactor"), 0, unset);
        }
        kit.driver().setShadingLanguageVersion(c.shading);
        kit.game().SetLightingZoneOn(c.zoneSwitch);
        car->m_lodLevel = c.lod;
        car->UpdateReflections();
        const struct {
            zorvex::video::CMaterial* material;
            bool takes;
        } meshes[] = {{body.get(), c.bodyTakes}, {box.get(), c.boxTakes}};
        // Both meshes are checked in each row, so an update that reaches the wrong mesh fails as
        // well as one that misses the right one.
        for (const auto& m : meshes) {
            boost::intrusive_ptr<zorvex::video::ITexture> held;
            m.material->getParameter(m.material->getParameterID("ReflSampler"), 0, held);
            EXPECT_EQ(held, m.takes ? reflection : stale);
            const vector3df zone = Float3(*m.material, "LightingZoneFactor");
            const vector3df expected = m.takes ? c.zone : unset;
            EXPECT_NEAR(zone.X, expected.X, 1e-6f);
            EXPECT_NEAR(zone.Y, expected.Y, 1e-6f);
            EXPECT_NEAR(zone.Z, expected.Z, 1e-6f);
        }
    }
}

} // namespace
