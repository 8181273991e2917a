// Construction of the car dynamics from the car data, the derived constants,
// the reset and the small utility operations.
#include "cars/CarPhysics.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Network/MpManager.h"
#include "application/Game.h"
#include "cars/PlayerCarControls.h"
#include "cars/RaceCar.h"
#include "Network/MpRaceManager.h"
#include "ai/TrafficManager.h"
#include "data/SectionedDataFile.h"
#include "zorvex/core/vector3d.h"
#include "cars/CarCounterSet.h"
#include "cars/CarMath.h"
#include "data/CarDataFile.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "world/RaceWorld.h"
#include "zorvex/io/IReadFile.h"

using zorvex::core::vector3df;

namespace {

using carmath::AngleBetween;
using carmath::kPi;

// The parameter block holds floats and integers in the same 32-bit words. Copying the bits with
// memcpy avoids reading a word through a pointer of another type, which the language does not
// allow.
float WordToFloat(std::uint32_t word) {
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

std::uint32_t FloatToWord(float value) {
    std::uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}

// How raw word i becomes derived word 117 + i: 0 integer, 1 20.12 fixed
// point, 3 left alone.
int ConversionKind(int i) {
    if (i == carparam::DriveType) return 3;
    // Fixed point is the fallback, so an integer word must be listed here; otherwise it comes out
    // 4096 times too small.
    if (i == 8 || (i >= 12 && i <= 16) || (i >= 19 && i <= 22) || i == 52 || (i >= 75 && i <= 78) ||
        (i >= 92 && i <= 96) || i == 98 || i == 113)
        return 0;
    return 1;
}

// The car entries of the data source; null when there are none.
const SectionedDataFile* CarSource(int source) {
    Game* game = Game::GetInstance();
    if (!game) return nullptr;
    if (source == CarPhysics::kSourceCarData) return game->GetCarData();
    if (source == CarPhysics::kSourceTraffic) return game->GetTrafficManager();
    // With no source the constructor below passes two null streams on to Construct.
    return nullptr;
}

} // namespace

// Indices into the parameter block, holding both raw and derived words. Store and load copy bits,
// so the two kinds can share one list.
const int SharedCarParameters::kWords[kWordCount] = {98,  125, 126, 127, 130, 131, 132, 133, 134, 135, 146, 147,
                                                     214, 216, 217, 218, 219, 220, 221, 222, 223, 224, 227};

// One set for the whole process. Cars read and write it while they are built, so construction
// order matters: an AI car built before anything is stored keeps its own values.
SharedCarParameters& GetSharedCarParameters() {
    static SharedCarParameters shared;
    return shared;
}

CarPhysics::CarPhysics(int carIndex, int controllerType, int source, std::uint8_t upgradeLevel, int carId) {
    // Both sections come from the entry's file opened once: a packed file is
    // unpacked a single time.
    const SectionedDataFile* reader = CarSource(source);
    zorvex::io::IReadFile* parameters = reader ? reader->OpenSection(carIndex, reader->GetPhysicsSection()) : nullptr;
    zorvex::io::IReadFile* torque = parameters ? reader->OpenSectionOf(parameters, reader->GetTableSection()) : nullptr;
    // The table is opened on its own when there was no parameter section or when that section's
    // file gave no table.
    if (!torque && reader) torque = reader->OpenSection(carIndex, reader->GetTableSection());
    Construct(parameters, torque, controllerType, upgradeLevel, carId);
    // Construct copies what it needs and keeps neither stream, so the references taken by opening
    // them are given back here.
    if (parameters) parameters->drop();
    if (torque) torque->drop();
}

// The caller keeps its references to both streams: nothing is dropped here. The car id is -1, as
// no car entry is known.
CarPhysics::CarPhysics(zorvex::io::IReadFile* parameters, zorvex::io::IReadFile* torque, int controllerType,
                       std::uint8_t upgradeLevel) {
    Construct(parameters, torque, controllerType, upgradeLevel, -1);
}

// Shared by both constructors, and the order of its steps matters. The parameters are read and
// converted, then exchanged with the shared set, upgraded and scaled; DeriveConstants and
// SetupCollisionBox come last because they use the final values. Either stream may be null.
void CarPhysics::Construct(zorvex::io::IReadFile* parameters, zorvex::io::IReadFile* torque, int controllerType,
                           std::uint8_t upgradeLevel, int carId) {
    // The controller type and car id are set before Reset, which uses them for the active bonus
    // and the damage state.
    m_controllerType = controllerType;
    m_upgradeLevel = upgradeLevel;
    m_carId = carId;
    m_counters = new CarCounterSet;
    m_steeringAngle = kPi / 2;
    m_stateFlags = 0;
    m_inputFlags = 0;
    m_stuckTime = 0;
    m_stuck = false;
    m_frameTimeMs = 0;
    m_frameTime = 0.0f;
    m_frameTime2 = -1.0f;
    m_wallCollisionEnabled = true;
    for (zorvex::core::line3df& probe : m_cornerProbes) probe = zorvex::core::line3df(0, 0, 0, 1, 1, 1);
    // Named with its class because virtual calls made during construction do not reach an override
    // in a derived class.
    CarPhysics::Reset();
    ResetDamageLevels();

    const bool fromData = ReadParameters(parameters, torque);
    ConvertParameters();
    // Comes before the upgrade and the scaling below, so the shared words carry neither, and a car
    // that loads them applies its own steps afterwards.
    ApplySharedParameters(carId);
    ApplyUpgradeLevel();
    // These eight are held in hundredths up to here: 250 becomes 2.5. Everything after this line
    // expects the scaled values.
    for (int index : {carparam::BoxFront, carparam::BoxRear, carparam::BoxWidth, carparam::BoxHeight,
                      carparam::HeaveMin, carparam::HeaveMax, carparam::LandingBump, carparam::BumpUpperLimit})
        SetParam(index, Param(index) * 0.01f);
    DeriveConstants(fromData);
    SetupCollisionBox();
}

// m_controls belongs to this object although Construct does not create it; the grip curves come
// from DeriveConstants.
CarPhysics::~CarPhysics() {
    delete m_controls;
    m_controls = nullptr;
    delete m_counters;
    m_counters = nullptr;
    for (float*& curve : m_surfaceGripCurve) {
        delete[] curve;
        curve = nullptr;
    }
}

// Gives a meaningful number only for words that hold a float. For a raw integer word it would
// return the bit pattern, so those are read through RawParam.
float CarPhysics::Param(int index) const { return WordToFloat(m_params[index]); }

void CarPhysics::SetParam(int index, float value) { m_params[index] = FloatToWord(value); }

// Each stream starts with a count byte, followed by that many little-endian words. True means that
// the parameter count could be read, not that all the words were there. A missing torque stream
// does not affect the result.
bool CarPhysics::ReadParameters(zorvex::io::IReadFile* parameters, zorvex::io::IReadFile* torque) {
    bool read = false;
    if (zorvex::io::IReadFile* file = parameters) {
        std::uint8_t count = 0;
        if (file->read(&count, 1) == 1) {
            read = true;
            // A count past the raw half is bad data; the words are still read
            // from word 0 on, but never past the end of the block.
            const int words = count < carparam::kBlockWords ? count : carparam::kBlockWords;
            // Zero-filled, so words that a short stream does not deliver become 0.
            std::uint8_t bytes[carparam::kBlockWords * 4] = {};
            file->read(bytes, static_cast<std::uint32_t>(words * 4));
            for (int i = 0; i < words; ++i) m_params[i] = carmath::ReadWord(bytes + 4 * i);
        }
    }
    if (zorvex::io::IReadFile* file = torque) {
        std::uint8_t count = 0;
        if (file->read(&count, 1) == 1) {
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * 4, 0);
            file->read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
            m_torqueTable.resize(count);
            for (std::size_t i = 0; i < count; ++i)
                m_torqueTable[i] = static_cast<std::int32_t>(carmath::ReadWord(bytes.data() + 4 * i));
        }
    }
    // The table is held by the car itself: word 234 keeps no pointer.
    m_params[carparam::kTorqueTableWord] = 0;
    // Both table words are written after the block is read, because a large count byte would
    // otherwise leave file data in them.
    m_params[carparam::kTorqueCountWord] = static_cast<std::uint32_t>(m_torqueTable.size());
    return read;
}

// The raw words stay as they are and the results go to the derived half, so running it again on
// the same raw words gives the same values.
void CarPhysics::ConvertParameters() {
    for (int i = 0; i < carparam::kRawCount; ++i) {
        const std::int32_t raw = RawParam(i);
        switch (ConversionKind(i)) {
        case 0: SetParam(carparam::kDerivedBase + i, static_cast<float>(raw)); break;
        case 1: {
            // Division truncates toward zero, so the remainder has the sign of the raw value: 6144
            // gives 1 + 2048 / 4096 = 1.5, and -6144 gives -1 - 0.5 = -1.5.
            const std::int32_t q = raw / 4096;
            const std::int32_t r = raw - 4096 * q;
            SetParam(carparam::kDerivedBase + i, static_cast<float>(q + r / 4096.0));
            break;
        }
        default: break;
        }
    }
}

// Outside multiplayer the player's car publishes its words and AI cars built later take them over.
// In multiplayer the words come from the active player's car with the lowest car value, and AI
// cars load whatever is stored when they are built.
void CarPhysics::ApplySharedParameters(int carId) {
    SharedCarParameters& shared = GetSharedCarParameters();
    MpManager* mp = MpManager::GetInstance();
    if (!mp || !mp->IsMultiplayer()) {
        if (m_controllerType == kPlayer) {
            StoreSharedParameters();
        } else if (m_controllerType == kAI && shared.stored) {
            LoadSharedParameters();
        }
        return;
    }
    MpRaceManager* race = GetRaceManager();
    if (race && race->MP_IsPlayerActive(carId)) {
        Game* game = Game::GetInstance();
        CarDataFile* cars = game ? game->GetCarData() : nullptr;
        const int value = cars ? cars->GetCarValue(carId, 0) : 0;
        // Strictly lower wins, so on a tie the car that came first stays the source. With a lowest
        // value of 5, a car of 7 changes nothing and a car of 3 replaces it. A missing car table
        // counts as value 0.
        if (race->lowestPlayerValue > value) {
            StoreSharedParameters();
            race->lowestPlayerValue = value;
        }
    } else if (m_controllerType == kAI && shared.stored) {
        LoadSharedParameters();
    }
}

void CarPhysics::StoreSharedParameters() const {
    SharedCarParameters& shared = GetSharedCarParameters();
    for (int i = 0; i < SharedCarParameters::kWordCount; ++i) shared.words[i] = m_params[SharedCarParameters::kWords[i]];
    shared.stored = true;
}

void CarPhysics::LoadSharedParameters() {
    const SharedCarParameters& shared = GetSharedCarParameters();
    for (int i = 0; i < SharedCarParameters::kWordCount; ++i) m_params[SharedCarParameters::kWords[i]] = shared.words[i];
}

// Levels outside 1 to 3 leave the car as it is. Level 2 takes the second torque entry and
// multiplies the last two steering angles by 1.05, so 30 becomes 31.5. The scaling works in place,
// so it may run only once after a conversion.
void CarPhysics::ApplyUpgradeLevel() {
    if (m_upgradeLevel < 1 || m_upgradeLevel > 3) return;
    static const float kSteerScale[3] = {1.025f, 1.05f, 1.075f};
    const int level = m_upgradeLevel;
    SetParam(carparam::UpgradeTorque, Param(carparam::UpgradeTorqueLevel + level - 1));
    SetParam(carparam::SteerAngle + 2, Param(carparam::SteerAngle + 2) * kSteerScale[level - 1]);
    SetParam(carparam::SteerAngle + 3, Param(carparam::SteerAngle + 3) * kSteerScale[level - 1]);
}

// Turns the parameters into the constants used while driving, after replacing values that cannot
// be divided by. It allocates the grip curves without freeing earlier ones, so it is meant for
// construction only. `report` is false for a car built without data, which keeps the log quiet
// about its replaced values.
void CarPhysics::DeriveConstants(bool report) {
    // Values the dynamics divide by: bad data would poison every step.
    for (int index : {carparam::Mass, carparam::Wheelbase, carparam::WheelRadius, carparam::WheelMass}) {
        const float value = Param(index);
        // The finite test is needed for NaN, which compares false with 0 and would pass the second
        // test.
        if (!std::isfinite(value) || value <= 0.0f) {
            if (report)
                std::fprintf(stderr, "Car data: parameter %d is %g, using 1\n", index, static_cast<double>(value));
            SetParam(index, 1.0f);
        }
    }
    // The shift time is an integer word, so it is checked as one and written directly instead of
    // through SetParam.
    if (RawParam(carparam::ShiftTime) <= 0) {
        if (report) std::fprintf(stderr, "Car data: shift time %d, using 1\n", RawParam(carparam::ShiftTime));
        m_params[carparam::ShiftTime] = 1;
    }
    // Forward gears index the eight per-gear slots.
    if (RawParam(carparam::GearCount) > 7) m_params[carparam::GearCount] = 7;

    const float r = Param(carparam::WheelRadius);
    const float finalDrive = Param(carparam::FinalDrive);
    for (int i = 0; i < 8; ++i) {
        const float ratio = Param(carparam::GearRatio + i);
        m_gearDriveRatio[i] = ratio * finalDrive * Param(carparam::DriveEfficiency);
        // 60 / (2 * pi * r) turns road speed into wheel revolutions per minute, and the two ratios
        // turn those into engine rpm. With r = 0.3, ratio 3 and final drive 4 this is about 382
        // rpm per unit of speed. A 7000 rpm maximum then gives a limit of about 18.3, and 2000
        // rpm, the value Reset starts the engine at, about 5.2.
        m_gearRpmPerSpeed[i] = 60.0f / (2.0f * kPi * r) * ratio * finalDrive;
        if (m_gearRpmPerSpeed[i] != 0.0f) {
            m_gearSpeedLimit[i] = Param(carparam::MaxRpmF) / m_gearRpmPerSpeed[i];
            m_gearIdleSpeed[i] = 2000.0f / m_gearRpmPerSpeed[i];
        } else {
            // A gear with ratio 0 has no speed range; zeros avoid a division by 0.
            m_gearSpeedLimit[i] = 0.0f;
            m_gearIdleSpeed[i] = 0.0f;
        }
    }

    // Surface type -> grip exponent (-1: no traction, -2: not filled).
    static const int kExponentOf[14] = {0, 3, 1, 2, 4, 5, 0, 2, -2, 6, 6, -1, 0, 0};
    for (int s = 0; s < 14; ++s) {
        // The parentheses zero the array, so surfaces with a negative entry keep a curve of zeros.
        // The destructor frees it.
        m_surfaceGripCurve[s] = new float[20]();
        if (kExponentOf[s] < 0) continue;
        const float exponent = Param(carparam::GripExponent + kExponentOf[s]);
        float x = 0.0f;
        for (int j = 0; j < 20; ++j) {
            // Samples x to the exponent at x = 0, 0.05 up to 0.95: exponent 2 gives 0.25 at index
            // 10. An exponent of 0 gives 1 everywhere, even at x = 0.
            m_surfaceGripCurve[s][j] = std::pow(x, exponent);
            x += 0.05f;
        }
    }

    const float m = Param(carparam::Mass);
    const float w = Param(carparam::FrontWeightShare);
    // Each axle's share is split evenly between its two wheels: mass 1200 with a front share of
    // 0.55 gives 330 for a front wheel and 270 for a rear one.
    m_wheelLoad[0] = m_wheelLoad[1] = m * w / 2.0f;
    m_wheelLoad[2] = m_wheelLoad[3] = (m - m * w) / 2.0f;
    m_frontGravity.Y = 0.0f;
    m_rearGravity.Y = 0.0f;

    const float wheelbase = Param(carparam::Wheelbase);
    // The heavier axle lies closer to the centre of mass. With a share of 0.55 and wheelbase 2.6
    // the front is 1.17 away and the rear 1.43, so 660 * 1.17 balances 540 * 1.43.
    m_frontAxleDistance = (1.0f - w) * wheelbase;
    m_rearAxleDistance = w * wheelbase;
    m_frontHalfTrack = Param(carparam::FrontTrack) / 2.0f;
    m_rearHalfTrack = Param(carparam::RearTrack) / 2.0f;
    m_frontAxleMass = m * w;
    m_rearAxleMass = (1.0f - w) * m;
    m_halfTrackDiff = m_rearHalfTrack - m_frontHalfTrack;
    m_rearAxleMoment = m * m_rearAxleDistance;
    m_frontAxleMoment = m * m_frontAxleDistance;
    m_trackMoment = (m_frontAxleDistance * m_rearHalfTrack + m_rearAxleDistance * m_frontHalfTrack) * m;
    m_invWheelbase = 1.0f / wheelbase;
    const float length = Param(carparam::BodyLength);
    const float width = Param(carparam::BodyWidth);
    // The inertia of a flat rectangle about its centre: mass 1200, length 4 and width 2 give 1200
    // * 20 / 12 = 2000.
    m_yawInertia = m * (length * length + width * width) / 12.0f;
    m_wheelInertia = r * r * Param(carparam::WheelMass);
    // The wheel speeds divide by it.
    if (!std::isfinite(m_wheelInertia) || m_wheelInertia <= 0.0f) {
        if (report)
            std::fprintf(stderr, "Car data: wheel inertia %g, using 1\n", static_cast<double>(m_wheelInertia));
        m_wheelInertia = 1.0f;
    }
}

// Puts the driving state back to a standing start in first gear. Parameters, most derived
// constants and the damage levels are kept; Construct resets the damage levels separately. It also
// runs before the parameters are read, so nothing added here may depend on them.
int CarPhysics::Reset() {
    PhysicObject::Reset();
    SetGear(1);
    m_shiftTimer = 0;
    m_downshiftGear = -1;
    m_upshiftGear = -1;
    m_shiftRpmDrop = -1;
    m_speedKmh = 0.0f;
    m_wheelSpeed = m_frontWheelSpeed = m_rearWheelSpeed = 0.0f;
    m_throttle = 0.0f;
    m_brake = 0.0f;
    m_throttleLimit = 100.0f;
    m_rpm = 2000;
    m_engineTorque = 0.0f;
    m_nitroLevel = -1;

    for (vector3df* v : {&m_localVelocity, &m_frontAxleForce, &m_rearAxleForce, &m_frontGravity, &m_rearGravity,
                         &m_frontSideForce, &m_rearSideForce, &m_frontDriveForce, &m_rearDriveForce, &m_frontRollForce,
                         &m_rearRollForce, &m_frontTrackForce, &m_rearTrackForce, &m_rollingResistance, &m_airDrag,
                         &m_downforce})
        v->set(0, 0, 0);
    m_springPitch = m_springPitchChange = m_springRoll = m_springRollChange = 0.0f;
    m_springAvgOffset = 0.0f;
    m_pitchLean = m_rollLean = m_pitchLeanRef = 0.0f;
    m_prevShiftTimer = 0;
    m_pitchLeanTimer = 500;
    m_axleFallSpeed[0] = m_axleFallSpeed[1] = 0.0f;
    for (WheelState& wheel : m_wheels) {
        wheel.onGround = true;
        wheel.spring.heave = wheel.spring.heaveVelocity = 0.0f;
        wheel.spring.position = wheel.spring.velocity = 0.0f;
    }

    m_stateFlags = 0;
    m_pitch = 0.0f;
    m_pitchCos = 1.0f;
    m_pitchSin = 0.0f;
    m_lastAirTime = m_airTime = 0;
    m_landingTimer = 0;
    m_carHitIntensity = 0.0f;
    m_scrapeMeter = 0.0f;
    m_lastImpactSeverity = 0.0f;
    m_prevDamageFlags = 0;
    m_damageFlags = 0;
    m_handbrakeTime = m_driftTime = 0;
    // Cleared here for every controller type, since ResetDriftState below clears the two drift
    // angles only for the player.
    m_driftAngle = 0.0f;
    m_driftDirection = 0.0f;
    m_driftSteerTimer = 0;
    m_driftKick = false;
    m_driftSteerFactor = 0.0f;
    m_driftExit = false;
    m_failedDrift = false;
    m_oilSpinLatch = false;
    m_failedDriftAngle = 0.0f;
    m_failedDriftVelocity.set(0, 0, 0);
    m_failedDriftCameraFlag = false;
    m_failedDriftShiftFlag = false;
    m_driftHoldTime = 0;
    m_lastContactTime = 0;
    m_noContactClock = 0;
    m_hitTime = 9999;
    m_aiAttacking = false;
    // No force is needed: SetDamageState accepts state 0 on each of its paths.
    SetDamageState(0, false);
    m_bodyRollTarget = 0.0f;
    m_wallYawRate = 0.0f;
    m_spinRate = 0.0f;
    ResetDriftState(true);
    m_scrapeRecovery = 700;
    m_scrapeTime = 600;
    m_impactArmed = true;
    m_contactEvents = 0;
    m_slowSpinCrash = false;
    m_carHitScore = 0.0f;
    m_dragOverRevShift = false;

    m_activeBonus = -1;
    Game* game = Game::GetInstance();
    if (game && game->IsCareerRace() && m_controllerType == kPlayer) {
        if (SaveManager* saves = game->GetSaveManager()) {
            const PlayerProfile& profile = saves->GetProfile();
            const int bonus = profile.GetActiveBonus();
            // Only bonuses 5 and 6 are kept here; any other leaves m_activeBonus at -1.
            if (profile.IsBonusActiveForRaceType(game->GetRaceType()) && (bonus == 5 || bonus == 6))
                m_activeBonus = bonus;
        }
    }
    m_airHeight = 0.0f;
    return 0;
}

// Takes milliseconds and keeps the step in seconds as well: 16 becomes 0.016. Until the first call
// m_frameTime2 is -1.
void CarPhysics::SetTimeStep(int ms) {
    PhysicObject::SetTimeStep(ms);
    m_frameTimeMs = ms;
    m_frameTime = static_cast<float>(ms) / 1000.0f;
    m_frameTime2 = static_cast<float>(ms) / 1000.0f;
}

// In multiplayer a car that is not the local player's takes a new state only when forced, except
// for the return to 0. The server may also change cars whose id belongs to no active player.
void CarPhysics::SetDamageState(int state, bool force) {
    MpManager* mp = MpManager::GetInstance();
    if (mp && mp->IsMultiplayer() && !force && !IsLocalPlayer()) {
        MpRaceManager* race = GetRaceManager();
        const bool orphan = mp->IsServer() && race && !race->MP_IsPlayerActive(m_carId);
        if (!orphan) {
            if (state == 0) m_damageState = 0;
            return;
        }
    }
    if (state != m_damageState) m_damageState = state;
}

bool CarPhysics::IsNitroPushing(bool /*forBurst*/) {
    // Remote and replayed cars are judged by the nitro level alone, without the throttle input.
    // Level 0 already counts as pushing; -1, set by Reset, does not.
    if (m_controllerType == kRemote || m_controllerType == kReplay) return m_nitroLevel >= 0;
    return (m_inputFlags & INPUT_THROTTLE) && m_nitroLevel >= 0;
}

void CarPhysics::SetThrottle(float percent) {
    // The upper bound is m_throttleLimit, which Reset sets to 100, while the brake always goes up
    // to 100.
    m_throttle = percent < 0.0f ? 0.0f : percent > m_throttleLimit ? m_throttleLimit : percent;
}

void CarPhysics::SetBrake(float percent) { m_brake = percent < 0.0f ? 0.0f : percent > 100.0f ? 100.0f : percent; }

void CarPhysics::SwapPedals() {
    const float throttle = m_throttle;
    m_throttle = m_brake;
    m_brake = throttle;
}

// Returns true from 1000 ms on, as after four steps of 250, and stays true until m_stateTime is
// set back elsewhere; it does not restart the clock itself.
bool CarPhysics::AddStateTime(int ms) {
    m_stateTime += static_cast<float>(ms);
    return m_stateTime >= 1000.0f;
}

// Entries 0 to 3 are the current levels and 4 to 7 start at -1. Entries 8 to 11 hold the copy made
// by SaveDamageLevels and are not touched here, so a saved set survives a reset.
void CarPhysics::ResetDamageLevels() {
    for (int i = 0; i < 4; ++i) m_damageLevels[i] = 0.0f;
    for (int i = 4; i < 8; ++i) m_damageLevels[i] = -1.0f;
}

void CarPhysics::SaveDamageLevels() {
    for (int i = 0; i < 4; ++i) m_damageLevels[8 + i] = m_damageLevels[i];
}

// Useful only after SaveDamageLevels has filled the upper four entries.
void CarPhysics::RestoreDamageLevels() {
    for (int i = 0; i < 4; ++i) m_damageLevels[i] = m_damageLevels[8 + i];
}

// Needs the scaled box parameters and the wheelbase checked by DeriveConstants, so it comes last
// in Construct.
void CarPhysics::SetupCollisionBox() {
    const float f = Param(carparam::BoxFront);
    const float r = Param(carparam::BoxRear);
    const float w = Param(carparam::BoxWidth) / 2.0f;
    const float h = Param(carparam::BoxHeight);
    m_bodyBoxExtents[0] = f;
    m_bodyBoxExtents[1] = r;
    m_bodyBoxExtents[2] = w;
    // The angles from straight ahead to the front and rear corners. With front 2 and half width 1
    // the first is about 0.46 radians; the second is measured from behind and taken from pi, so
    // rear 2 gives about 2.68.
    m_bodyBoxExtents[3] = AngleBetween(vector3df(0, 0, f), vector3df(w, 0, f));
    m_bodyBoxExtents[4] = kPi - AngleBetween(vector3df(0, 0, r), vector3df(w, 0, r));
    m_box.SetExtents(f, r, w, w, h);
    const float halfWheelbase = 0.5f * Param(carparam::Wheelbase);
    // The inner box reaches half the wheelbase both ways, even where the outer front and rear
    // lengths differ.
    m_box.SetInnerExtents(halfWheelbase, halfWheelbase, w, w);
}

void CarPhysics::ForceCrash() {
    // Not forced, so the multiplayer rule in SetDamageState applies to the state, while the crash
    // kind and point are set either way.
    SetDamageState(8, false);
    m_crashKind = 4;
    m_crashPoint = m_position;
    m_lastContactCar = nullptr;
}

// Moves a copy of the axis-aligned box by the offset and tests whether the two still overlap. For
// a box 2 wide and 4 long, 5 along the length gives true, while 1 along both axes gives false.
// Leaving on a single axis is enough.
bool CarPhysics::IsDisplacementBeyondBox(const vector3df& offset) {
    // Refreshed first, so that the test uses the car's present placement.
    m_box.Update();
    const PhysBox& box = m_box.GetBoundingBox();
    const PhysBox moved(box.MinEdge + offset, box.MaxEdge + offset);
    return !box.intersectsWithBox(moved);
}

bool CarPhysics::HasRecentContactWithPlayer() const {
    Car* player = GetRacer(-1);
    return player && m_recentContacts.count(player) != 0;
}

// The car's pointer is the key that HasRecentContactWithPlayer looks up. The time since the last
// contact restarts with each call, whichever car it was.
void CarPhysics::RecordContactWith(Car* other) {
    m_recentContacts.emplace(other, 0);
    m_lastContactCar = other;
    m_lastContactTime = 0;
}

void CarPhysics::ResetDriftState(bool clearDriftBit) {
    // Cars of other controller types keep both angles through this call; only a full Reset clears
    // them.
    if (m_controllerType == kPlayer) {
        m_driftAngle = 0.0f;
        m_failedDriftAngle = 0.0f;
    }
    m_driftDirection = 0.0f;
    m_driftSteerFactor = 0.0f;
    m_driftSteerTimer = 0;
    m_driftKick = false;
    m_driftExit = false;
    m_failedDrift = false;
    m_oilSpinLatch = false;
    m_failedDriftVelocity.set(0, 0, 0);
    m_driftHoldTime = 0;
    m_driftBonus = 0;
    // With false the drift bit in the state flags stays set while the timers and latches above
    // start over.
    if (clearDriftBit) m_stateFlags &= ~0x40000u;
}
