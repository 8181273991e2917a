// Building the car dynamics from the car and traffic data: the parameter
// block's conversion, the upgrade level, the derived constants, the shared
// performance set, the reset, and data the block cannot hold.
#include <cmath>
#include <cstdint>
#include <set>

#include "CarTestSupport.h"
#include "cars/CarCounterSet.h"

using cartest::CarKit;
using testsupport::FixedWord;

namespace {

// Builds cars from raw data entries and reads back the parameter block and the constants worked
// out from it. Here `cars` and `traffic` hold data entries, not car entities: a test edits them
// first, then calls Start, and then Build turns an entry into a car. Build's second argument is
// the controller type, 0 for a player, 1 for an opponent, 2 for a remote car and 3 for a display
// car. RawParam reads a word of the block as an integer and Param reads it as a float, so the same
// block can be checked both ways.
class CarData : public CarKit {};

TEST_F(CarData, RawWordsBecomeIntegersOrFixedPointFloats) {
    cars[0].words[5] = 24u * 4096u;                          // fixed point
    // Fixed-point words count in 4096ths, so -6144 is -1.5. The word is stored unsigned and has to
    // be taken as signed again before the division.
    cars[0].words[10] = static_cast<std::uint32_t>(-6144);  // fixed point
    cars[0].words[93] = 7000;                                 // integer
    cars[0].words[26] = 2;                                    // kept raw only
    Start();
    const CarPhysics& car = Build(0);
    // The converted value of raw word i sits at 117 + i, so the raw half and the derived half lie
    // side by side in one block.
    EXPECT_EQ(car.Param(117 + 5), 24.0f);
    EXPECT_EQ(car.Param(117 + 10), -1.5f);
    // Word 93 is a whole number, so its float form is 7000 and not 7000 / 4096, while its raw form
    // stays readable as an integer.
    EXPECT_EQ(car.Param(carparam::MaxRpmF), 7000.0f);
    EXPECT_EQ(car.RawParam(carparam::MaxRpm), 7000);
    EXPECT_EQ(car.RawParam(carparam::DriveType), 2);
    EXPECT_EQ(car.GetParams()[117 + 26], 0u) << "the drive type has no derived word";
    EXPECT_FLOAT_EQ(car.Param(carparam::Mass), 1400.0f) << "an integer word";
    EXPECT_FLOAT_EQ(car.Param(carparam::BoxFront), 2.3f) << "hundredths";
    EXPECT_FLOAT_EQ(car.Param(carparam::LandingBump), 0.06f);
}

TEST_F(CarData, UpgradeLevelTwoSelectsItsTorqueAndWidensTheFastSteering) {
    Start();
    // Both cars are opponents and no player car is built before them, so no shared performance set
    // can mix into the comparison and the upgrade level is the only difference.
    const CarPhysics& plain = Build(0, 1, CarPhysics::kSourceCarData, 0);
    const CarPhysics& upgraded = Build(0, 1, CarPhysics::kSourceCarData, 2);
    EXPECT_EQ(upgraded.Param(carparam::UpgradeTorque), 40.0f);
    EXPECT_FLOAT_EQ(upgraded.Param(carparam::SteerAngle + 2), plain.Param(carparam::SteerAngle + 2) * 1.05f);
    EXPECT_FLOAT_EQ(upgraded.Param(carparam::SteerAngle + 3), plain.Param(carparam::SteerAngle + 3) * 1.05f);
    // Checks the rest of the block word for word, so that an upgrade which touched anything beyond
    // these three words would show.
    for (int i = 0; i < carparam::kBlockWords; ++i) {
        if (i == carparam::UpgradeTorque || i == carparam::SteerAngle + 2 || i == carparam::SteerAngle + 3) continue;
        EXPECT_EQ(upgraded.GetParams()[i], plain.GetParams()[i]) << "word " << i;
    }
}

TEST_F(CarData, DerivedConstantsFromTheSampleTuning) {
    Start();
    const CarPhysics& car = Build(0);
    const float mass = 1400.0f, share = 0.52f, wheelbase = 2.6f;
    // The front pair carries 1400 * 0.52 = 728, so 364 a wheel, and the rear pair the other 672,
    // so 336 a wheel. The front check uses the stored share; 0.52 has no exact fixed-point form,
    // so the checks with the literal allow more room.
    EXPECT_FLOAT_EQ(car.GetWheelLoad(0), mass * car.Param(carparam::FrontWeightShare) / 2);
    EXPECT_FLOAT_EQ(car.GetWheelLoad(1), car.GetWheelLoad(0));
    EXPECT_NEAR(car.GetWheelLoad(2), (mass - mass * share) / 2, 0.05f);
    EXPECT_NEAR(car.m_frontAxleDistance, (1 - share) * wheelbase, 1e-3f);
    EXPECT_NEAR(car.m_invWheelbase, 1 / wheelbase, 1e-4f);
    // Radius squared times wheel mass times 300: 0.1089 * 300 is about 32.67, with the mass
    // already inside the 300.
    EXPECT_NEAR(car.m_wheelInertia, 0.33f * 0.33f * 300.0f, 0.05f);
    EXPECT_GT(car.m_gearSpeedLimit[1], 0.0f);
    EXPECT_EQ(car.m_gearSpeedLimit[7], 0.0f) << "ratio 0: no limit and no division";
    EXPECT_EQ(car.m_gearIdleSpeed[7], 0.0f);
    // The two gear figures belong together: the speed limit of a gear is the speed at which its
    // rpm reaches the maximum of 7000.
    EXPECT_NEAR(car.m_gearRpmPerSpeed[1] * car.m_gearSpeedLimit[1], 7000.0f, 0.5f);
    // Traction curves: entry 0 is 0, the last 0.95 raised to the exponent.
    EXPECT_EQ(car.m_surfaceGripCurve[0][0], 0.0f);
    // Entry j stands for j / 20, so entry 19 is 0.95. Surface 0 has exponent 0.5 and gives about
    // 0.975, surface 2 has exponent 1 and keeps 0.95.
    EXPECT_NEAR(car.m_surfaceGripCurve[0][19], std::pow(0.95f, 0.5f), 1e-5f);
    EXPECT_NEAR(car.m_surfaceGripCurve[2][19], 0.95f, 1e-5f);
    for (int j = 0; j < 20; ++j) EXPECT_EQ(car.m_surfaceGripCurve[11][j], 0.0f) << "air: no traction";
    EXPECT_EQ(car.GetTorqueEntryCount(), 62);
    EXPECT_EQ(car.RawParam(carparam::kTorqueCountWord), 62);
}

TEST_F(CarData, ResetPutsTheEngineAndTimersBack) {
    Start();
    CarPhysics& car = Build(0, 0);
    // Sets values unlike those of a fresh car, so that the checks after Reset prove a change.
    car.SetGear(4);
    car.m_rpm = 6000;
    car.m_hitTime = 5;
    car.m_stateFlags = 0x40000 | 0x4;
    car.m_throttleLimit = 50;
    car.m_damageFlags = 0x2000;
    car.Reset();
    EXPECT_EQ(car.GetGear(), 1);
    EXPECT_EQ(car.GetRpm(), 2000);
    EXPECT_EQ(car.m_hitTime, 9999);
    EXPECT_EQ(car.m_activeBonus, -1) << "not a career race";
    EXPECT_EQ(car.GetStateFlags(), 0u);
    EXPECT_EQ(car.m_throttleLimit, 100.0f);
    EXPECT_FALSE(car.IsCrashed());
    EXPECT_EQ(car.GetRespawnTimer(), -1.0f);
    EXPECT_EQ(car.m_pitchLeanTimer, 500);
    // Straight ahead is a quarter turn, not 0, so a reset steering angle is half of pi.
    EXPECT_FLOAT_EQ(car.GetSteeringAngle(), 3.1415927f / 2);
}

// The first player car stores its performance set, and opponents built after it take those figures
// over. The order early, player, late is therefore what this test is about.
TEST_F(CarData, TheFirstPlayerCarSharesItsPerformanceWithLaterOpponents) {
    testsupport::CarTuning light = testsupport::SampleRaceCarTuning();
    light.mass = 900;
    light.wheelbase = 2.2;
    light.gearRatio[1] = 4.0;
    light.bodyLength = 4.0;
    cars[1] = cartest::SampleEntry(light, 250);
    // One fixed-point unit more in raw word 0 makes the two entries differ in their raw half too,
    // so copying raw data by mistake would be noticed.
    cars[1].words[0] = cars[0].words[0] + 4096;  // raw word 0 differs too
    Start();
    const CarPhysics& early = Build(1, 1);
    EXPECT_EQ(early.Param(carparam::Mass), 900.0f) << "an opponent before any player keeps its own";
    const CarPhysics& player = Build(0, 0);
    EXPECT_TRUE(GetSharedCarParameters().stored);
    const CarPhysics& late = Build(1, 1);
    EXPECT_EQ(late.Param(carparam::Mass), player.Param(carparam::Mass));
    EXPECT_EQ(late.Param(carparam::GearRatio + 1), player.Param(carparam::GearRatio + 1));
    EXPECT_NEAR(late.Param(carparam::Wheelbase), 2.2f, 1e-3f) << "not a shared figure";
    // The opponent takes exactly the performance figures; every other word
    // of its block, the raw data included, stays its own.
    using namespace carparam;
    std::set<int> figures = {SteerAngle + 2, SteerAngle + 3, AirDrag,     RollingDrag,     Mass,
                             DriveEfficiency, GearCount,     FinalDrive,  NitroFinalDrive, FrontDownforce,
                             RearDownforce};
    for (int i = 0; i < 4; ++i) figures.insert(UpgradeTorque + i);
    for (int i = 0; i < 8; ++i) figures.insert(GearRatio + i);
    // The early opponent comes from the same entry but was built before sharing began, so it is
    // the baseline for the words that must not change. Reading raw words compares exact bits and
    // not rounded floats.
    for (int word = 0; word < kBlockWords; ++word)
        EXPECT_EQ(late.RawParam(word), figures.count(word) ? player.RawParam(word) : early.RawParam(word))
            << "word " << word;
    // Sharing goes to opponents only. A later player car and a display car keep the data of their
    // own entry, even though the stored set exists.
    const CarPhysics& secondPlayer = Build(1, 0);
    EXPECT_EQ(secondPlayer.Param(carparam::Mass), 900.0f) << "a player car keeps its own";
    const CarPhysics& display = Build(1, 3);
    EXPECT_EQ(display.Param(carparam::Mass), 900.0f);
}

TEST_F(CarData, OversizedCountsAndShortTablesStayInsideTheBlock) {
    // 200 words are read; the conversion then writes over the derived half
    // except the word of the raw drive type. 255 words stop at the block's end.
    cars[0].words.resize(200, 0x7F7F7F7F);
    // The count is stored apart from the words, so it has to be changed with them. The filler goes
    // only into the words added by the resize, which leaves the sample's own values readable.
    cars[0].countByte = 200;
    cars[3].words.resize(255, 0x7F7F7F7F);
    cars[3].countByte = 255;
    cars[0].torque = {100, 200, 300};
    cars[1].torque = {};
    cars[2].words.resize(40);  // a short block: the rest stays zero
    Start();
    CarPhysics& car = Build(0);
    EXPECT_FLOAT_EQ(car.Param(carparam::Mass), 1400.0f);
    EXPECT_EQ(car.RawParam(116), static_cast<std::int32_t>(FixedWord(0.6)));
    EXPECT_EQ(car.RawParam(carparam::kTorqueCountWord), 3);
    EXPECT_NEAR(car.Param(carparam::BodyLength), 4.4f, 1e-3f) << "derived from raw 0, not read over";
    // Derived word 143 belongs to the drive type, which has no conversion, so the filler read into
    // it from the long entry is still there.
    EXPECT_EQ(car.RawParam(carparam::kDerivedBase + carparam::DriveType), 0x7F7F7F7F);
    const CarPhysics& full = Build(3);
    EXPECT_FLOAT_EQ(full.Param(carparam::Mass), 1400.0f);
    // This word is written after the raw data is read, so it holds the real torque count even
    // though the 255 words ran over it.
    EXPECT_EQ(full.RawParam(carparam::kTorqueCountWord), static_cast<std::int32_t>(full.GetTorqueEntryCount()));
    // Any rpm reads within the short table.
    car.m_inputFlags = INPUT_THROTTLE;
    car.SetThrottle(100);
    car.SetTimeStep(33);
    car.m_rpm = 6000;
    // The wheel speed is chosen to match a hair over 6000 rpm in gear 1, in step with m_rpm, which
    // is far beyond a table of three entries.
    car.m_wheelSpeed = 6000 / car.m_gearRpmPerSpeed[1] * 1.0001f;
    car.UpdateEngine();
    // The lookup is held at the last entry, 300.
    EXPECT_FLOAT_EQ(car.m_engineTorque, 300.0f);

    CarPhysics& empty = Build(1);
    empty.m_inputFlags = INPUT_THROTTLE;
    empty.SetThrottle(100);
    empty.SetTimeStep(33);
    empty.UpdateEngine();
    // With no entries at all there is nothing to hold to, so the engine gives no torque.
    EXPECT_EQ(empty.m_engineTorque, 0.0f);

    const CarPhysics& shortBlock = Build(2);
    // Mass is word 8 and lies inside the 40 words given. The wheel radius is word 111, the shift
    // time 113 and the gear count 98, so those three are read as zero.
    EXPECT_EQ(shortBlock.Param(carparam::Mass), 1400.0f);
    EXPECT_EQ(shortBlock.Param(carparam::WheelRadius), 1.0f) << "missing: taken as 1";
    EXPECT_EQ(shortBlock.RawParam(carparam::ShiftTime), 1);
    EXPECT_EQ(shortBlock.GetGearCount(), 0) << "no forward gears above gear 1: the car keeps it";
}

// Values the dynamics divide by must be above zero, so zero and negative ones become 1. Gear
// counts stop at 7, the last index of the eight ratios, so 12 becomes 7.
TEST_F(CarData, BadDivisorsAndTooManyGearsAreReplaced) {
    const struct {
        int word;
        std::uint32_t value;
        int param;
        float expected;
    } cases[] = {
        {8, static_cast<std::uint32_t>(-5), carparam::Mass, 1.0f},
        {3, 0, carparam::Wheelbase, 1.0f},
        {111, FixedWord(-0.3), carparam::WheelRadius, 1.0f},
        {112, 0, carparam::WheelMass, 1.0f},
    };
    // Each bad word goes into an entry of its own, so one replacement cannot hide another.
    for (std::size_t i = 0; i < std::size(cases); ++i) cars[i].words[cases[i].word] = cases[i].value;
    cars[4].words[113] = 0;   // shift time
    cars[5].words[98] = 12;   // gear count
    cars[6].words[98] = 0;
    Start();
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Build(static_cast<int>(i)).Param(cases[i].param), cases[i].expected) << cases[i].word;
    EXPECT_EQ(Build(4).RawParam(carparam::ShiftTime), 1);
    EXPECT_EQ(Build(5).GetGearCount(), 7);
    EXPECT_EQ(Build(6).GetGearCount(), 0) << "no gears is kept: nothing divides by it";
}

TEST_F(CarData, TrafficCarsReadTheirOwnSections) {
    testsupport::CarTuning van = testsupport::SampleTrafficCarTuning();
    van.mass = 2500;
    traffic[4] = cartest::SampleEntry(van, 180);
    Start();
    // The source argument picks the traffic list, so index 4 means traffic[4] here and not
    // cars[4].
    const CarPhysics& car = Build(4, 1, CarPhysics::kSourceTraffic);
    EXPECT_EQ(car.Param(carparam::Mass), 2500.0f);
    EXPECT_EQ(car.RawParam(carparam::MaxRpm), 5000);
    EXPECT_EQ(car.GetTorqueEntryCount(), 42);
    EXPECT_EQ(car.GetTorqueTable()[35], testsupport::SampleTorqueTable(180, 5000)[35]);
}

TEST_F(CarData, CountersAndDamageUtilities) {
    Start();
    CarPhysics& car = Build(0, 0);
    car.GetCounters()->AddValue(2, 500);
    // Counters stay between 0 and 100: adding 500 stops at 100, and setting -1 gives 0.
    EXPECT_EQ(car.GetCounters()->GetValue(2), 100);
    car.GetCounters()->SetValue(0, -1);
    EXPECT_EQ(car.GetCounters()->GetValue(0), 0);

    car.m_damageFlags = 0x3FFF | 0x10000;
    car.ClearHitZoneFlags();
    // Only the low 13 bits are cleared: 0x3FFF loses 0x1FFF and keeps 0x2000, and 0x10000 is left
    // alone.
    EXPECT_EQ(car.GetDamageFlags(), 0x2000u | 0x10000u);

    car.SetThrottle(-5);
    EXPECT_EQ(car.GetThrottle(), 0.0f);
    car.SetThrottle(150);
    EXPECT_EQ(car.GetThrottle(), 100.0f);
    car.SetBrake(30);
    car.SwapPedals();
    EXPECT_EQ(car.GetThrottle(), 30.0f);
    EXPECT_EQ(car.GetBrake(), 100.0f);
    car.ResetStateTime();
    // The time adds up over calls and reports true on reaching 1000: 999 is not enough, and 1 more
    // is.
    EXPECT_FALSE(car.AddStateTime(999));
    EXPECT_TRUE(car.AddStateTime(1));

    car.m_damageLevels[2] = 0.5f;
    // The order matters: the levels are saved before the reset, or the restore would bring back
    // zeros.
    car.SaveDamageLevels();
    car.ResetDamageLevels();
    EXPECT_EQ(car.m_damageLevels[2], 0.0f);
    EXPECT_EQ(car.m_damageLevels[5], -1.0f);
    car.RestoreDamageLevels();
    EXPECT_EQ(car.m_damageLevels[2], 0.5f);

    // The box: 2.3 m ahead and behind, 0.95 m to each side, 1.4 m high; its
    // inner rectangle half a wheelbase each way.
    EXPECT_FLOAT_EQ(car.m_bodyBoxExtents[0], 2.3f);
    EXPECT_FLOAT_EQ(car.m_bodyBoxExtents[1], 2.3f);
    EXPECT_FLOAT_EQ(car.m_bodyBoxExtents[2], 0.95f);
    // The bearing of the front corner as seen from the car's origin, about 0.39 rad. The rear
    // corner's is pi minus the same angle, since front and rear reach are equal.
    EXPECT_NEAR(car.m_bodyBoxExtents[3], std::atan(0.95f / 2.3f), 1e-5f);
    EXPECT_NEAR(car.m_bodyBoxExtents[4], 3.1415927f - std::atan(0.95f / 2.3f), 1e-5f);
    EXPECT_FLOAT_EQ(car.GetBox().GetFront(), 2.3f);
    EXPECT_FLOAT_EQ(car.GetBox().GetLeft(), 0.95f);
    EXPECT_FLOAT_EQ(car.GetBox().GetHeight(), 1.4f);
    EXPECT_FLOAT_EQ(car.GetBox().GetInnerRear(), car.Param(carparam::Wheelbase) / 2);
    EXPECT_FLOAT_EQ(car.GetBox().GetInnerRight(), 0.95f);

    // The box is 4.6 m long and 1.9 m wide.
    EXPECT_FALSE(car.IsDisplacementBeyondBox(zorvex::core::vector3df(0, 0, 4.5f)));
    EXPECT_TRUE(car.IsDisplacementBeyondBox(zorvex::core::vector3df(0, 0, 4.7f)));
    EXPECT_TRUE(car.IsDisplacementBeyondBox(zorvex::core::vector3df(2.0f, 0, 0)));

    // Only a key for the contact list: never used as a car.
    auto* other = reinterpret_cast<Car*>(reinterpret_cast<std::uintptr_t>(&car));
    car.RecordContactWith(other);
    car.m_recentContacts[other] = 700;
    car.RecordContactWith(other);
    EXPECT_EQ(car.m_recentContacts.at(other), 700) << "a car already noted keeps its time";
    EXPECT_EQ(car.GetLastContactCar(), other);
    // Moves the car off its start so that the crash point checked below can only have come from
    // its current position.
    car.SetPosition(zorvex::core::vector3df(4, 5, 6));
    car.ForceCrash();
    EXPECT_EQ(car.GetDamageState(), 8);
    EXPECT_EQ(car.m_crashKind, 4);
    EXPECT_EQ(car.m_crashPoint, zorvex::core::vector3df(4, 5, 6));
    EXPECT_EQ(car.GetLastContactCar(), nullptr);
}

// In a session the owner's device decides about a remote car's damage, so an unforced state is
// refused. Forcing it, clearing it to zero, or having no session lets it through.
TEST_F(CarData, ARemoteCarRefusesDamageStatesInMultiplayer) {
    Start();
    CarPhysics& remote = Build(0, 2);
    CarPhysics& local = Build(1, 0);
    local.m_isLocalHuman = true;
    MpRaceManager* mp = GetRaceManager();
    ASSERT_NE(mp, nullptr);
    mp->MP_CreateComms();
    ASSERT_TRUE(mp->IsMultiplayer());
    remote.SetDamageState(3, false);
    EXPECT_EQ(remote.GetDamageState(), 0) << "refused";
    remote.SetDamageState(3, true);
    EXPECT_EQ(remote.GetDamageState(), 3) << "forced";
    // Also brings the remote car back to 0, so the last check cannot pass on a state left over
    // from the forced one.
    remote.SetDamageState(0, false);
    EXPECT_EQ(remote.GetDamageState(), 0) << "zero is always taken";
    local.SetDamageState(2, false);
    EXPECT_EQ(local.GetDamageState(), 2) << "the local player's car";
    EXPECT_TRUE(local.IsImpactCrash());
    mp->MP_Disconnect();
    remote.SetDamageState(3, false);
    EXPECT_EQ(remote.GetDamageState(), 3) << "no session";
}

} // namespace
