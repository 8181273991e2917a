/*
 * Turns a driver's wishes into pedal, steering and gear commands on a Car, once per Update. A
 * player's requests come from ReadInput; for computer-driven and presentation cars RunBackUp may
 * override m_requests to get away from a wall. The same bits then drive the pedal ramps,
 * ApplySteering and the gear choice, in that order, and end up in the car's m_inputFlags.
 * StartShift sets the car's shift timer and m_shiftCooldown, which hold back later shifts. The rpm
 * tables are filled in the constructor from the car's parameters, so those must be in place by
 * then.
 */
#include "cars/PlayerCarControls.h"

#include <algorithm>
#include <cmath>

#include "application/Application.h"
#include "application/ScreenIds.h"
#include "application/Game.h"
#include "application/GameUtils.h"
#include "application/StateManager.h"
#include "cars/RaceCar.h"
#include "input/Gamepad.h"
#include "cars/Car.h"
#include "cars/CarMath.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "profile/Settings.h"
#include "world/RaceWorld.h"
#include "zorvex/IEventReceiver.h"

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kSteerStepLimit = 1.9198622f;
constexpr float kDegToRad = 0.017453292f;
constexpr float kKmhToMs = 0.2777778f;
constexpr int kDragRace = ERACETYPE_DRAG;

int RaceType() {
    Game* game = Game::GetInstance();
    return game ? game->GetRaceType() : 0;
}

bool KeyHeld(std::int32_t mask) {
    Game* game = Game::GetInstance();
    return game && mask >= 0 && game->CheckKeyState(KeyStateReceiver::kHeld, mask, 0);
}

// Posts key releases for the keys of two profile bindings.
void ReleaseBoundKeys(int bindingA, int bindingB) {
    Application* application = Application::GetInstance();
    Game* game = Game::GetInstance();
    if (!application || !game) return;
    const PlayerProfile& profile = game->GetSaveManager()->GetProfile();
    for (int binding : {bindingA, bindingB}) {
        zorvex::SEvent event{};
        event.EventType = zorvex::EET_KEY_INPUT_EVENT;
        event.KeyInput.Key = profile.GetKeyBinding(binding);
        event.KeyInput.PressedDown = false;
        application->PostEvent(event);
    }
}

bool GamepadConnected() {
    Application* application = Application::GetInstance();
    Gamepad* gamepad = application ? application->GetGamepad() : nullptr;
    return gamepad && gamepad->IsJoystickOpen(0);
}

} // namespace

// Without a game or settings the gearbox mode is 0, which shifts automatically, and traction
// control is off.
void ControlSettings::Load() {
    Game* game = Game::GetInstance();
    Settings* settings = game ? game->GetSettings() : nullptr;
    gearboxMode = settings ? settings->GetInt(2) : 0;
    tractionControl = settings ? settings->GetBool(8) : false;
}

PlayerCarControls::PlayerCarControls(Car* car) : m_car(car) {
    BuildShiftTables();
    m_settings.Load();
}

void PlayerCarControls::BuildShiftTables() {
    const int overRev = m_car->GetOverRevRpm();
    // The tables have room for seven forward gears.
    const int gears = std::min(m_car->GetGearCount(), kTableSize);
    const auto ratio = [this](int gear) { return m_car->Param(carparam::GearRatio + gear); };
    for (int i = 0; i + 1 < gears; ++i) {
        m_upshiftRpm[i] = overRev - 20 * i - RandomInt(0, 100);
        // A gear without a ratio has no rpm after the shift.
        const float x = ratio(i + 1) != 0.0f ? static_cast<float>(overRev) * ratio(i + 2) / ratio(i + 1) : 0.0f;
        // In the two downshift tables, index n belongs to gear n + 1. x is the rpm left after
        // shifting up into that gear at over-rev: 7000 rpm with ratios 3 and 2 gives about 4666,
        // so the limits become 2666 when coasting and 4166 when braking. Neither goes below 2000.
        m_downshiftRpm[i + 1] = x - 2000.0f > 2000.0f ? static_cast<std::int32_t>(x - 2000.0f) : 2000;
        m_brakeDownshiftRpm[i + 1] = x - 500.0f > 2000.0f ? static_cast<std::int32_t>(x - 500.0f) : 2000;
    }
    if (gears >= 1) m_upshiftRpm[gears - 1] = overRev - 20 * (gears - 1) - RandomInt(0, 100);
    m_downshiftRpm[0] = 0;
    m_brakeDownshiftRpm[0] = 0;
}

void PlayerCarControls::ResetBackUp() {
    m_backUpState = 0;
    m_backUpTime = 0;
    m_blockedTime = 0;
}

void PlayerCarControls::RequestUpshift() {
    if (m_car->m_shiftTimer != 0 || m_car->m_gear >= m_car->GetGearCount()) return;
    m_car->m_shiftTimer = m_car->RawParam(carparam::ShiftTime);
    m_shiftCooldown = m_car->RawParam(carparam::ShiftTime);
}

// Wheel speed over road speed, both in metres per second: at 72 km/h the road speed is 20, so a
// wheel speed of 30 gives 1.5. A standing car gives 0 even with spinning wheels, and so stays
// under the limits that callers test.
float PlayerCarControls::WheelSpeedRatio() const {
    const float ground = std::fabs(m_car->m_speedKmh) * kKmhToMs;
    return ground == 0.0f ? 0.0f : m_car->m_wheelSpeed / ground;
}

void PlayerCarControls::Update(int dtMs) {
    Car& car = *m_car;
    const int type = car.m_controllerType;
    const bool player = type == Car::kPlayer;
    if (m_shiftCooldown > 0) m_shiftCooldown -= dtMs;
    if (player) {
        ReadInput();
        if (m_forceBrake) m_requests |= INPUT_BRAKE;
        // The reverse request set here also leads to the second SwapPedals call further down,
        // unless the controls are disabled, so the pedal ramps run between the two calls.
        if ((car.m_stateFlags & 0x8000) && car.m_wheelSpeed < -0.5f) {
            m_requests |= INPUT_REVERSE;
            car.SwapPedals();
        }
    } else if (type == Car::kAI || type == Car::kPresentation) {
        // A recorded drive is played back, never backed away from a wall.
        RunBackUp(dtMs);
    }
    if (!m_enabled) m_requests = 0;

    const bool gentle = (m_requests & INPUT_GENTLE) != 0;
    const bool boost = (m_requests & INPUT_BOOST_HIGH) != 0;
    const bool brake = (m_requests & INPUT_BRAKE) != 0;
    m_requests &= ~static_cast<std::uint32_t>(INPUT_GENTLE);
    const float dt = static_cast<float>(dtMs);

    // Points per millisecond, where 100 is a full pedal: 0.45 gives 7.2 points in 16 ms and a full
    // brake in about 222 ms. Gentle wins over boost when both are set.
    const float brakeRate = !brake ? -0.45f : gentle ? 0.1f : boost ? 0.7f : 0.45f;
    car.SetBrake(car.m_brake + dt * brakeRate);
    if (car.m_shiftTimer != 0) {
        car.SetThrottle(car.m_throttle - 0.01f * dt);
    } else {
        const bool throttle = (m_requests & INPUT_THROTTLE) != 0;
        const float rate = !throttle ? -0.3f : gentle ? 0.05f : boost ? 0.6f : 0.15f;
        car.SetThrottle(car.m_throttle + dt * rate);
    }

    ApplySteering(dtMs);

    if (player && m_settings.gearboxMode == 1)
        ShiftManually();
    else if (type != Car::kRemote)
        ShiftAutomatically();

    if (player && ((m_requests & INPUT_REVERSE) || (car.m_stuck && (m_requests & INPUT_BRAKE)))) {
        // The pedal bits change places only after the ramps and the gear choice have used them as
        // the driver pressed them. Brake alone leaves as throttle plus reverse; both held stay
        // both, since the bits are copied before they are cleared.
        const std::uint32_t pedals = m_requests & (INPUT_THROTTLE | INPUT_BRAKE);
        m_requests &= ~static_cast<std::uint32_t>(INPUT_THROTTLE | INPUT_BRAKE);
        if (pedals & INPUT_THROTTLE) m_requests |= INPUT_BRAKE;
        if (pedals & INPUT_BRAKE) m_requests |= INPUT_THROTTLE;
        m_requests |= INPUT_REVERSE;
        car.SwapPedals();
    } else {
        UpdateTractionLimit();
    }

    car.m_inputFlags = m_forceBrake ? static_cast<std::uint32_t>(INPUT_BRAKE) : m_requests;
}

void PlayerCarControls::ReadInput() {
    m_requests = 0;
    // The in-game menu mutes the keys, but the automatic throttle further down can still apply.
    if (GetCurrentStateId() != screenid::kInGameMenu) {
        if (KeyHeld(kBrakeKeys)) m_requests |= INPUT_BRAKE;
        if (KeyHeld(kThrottleKeys)) m_requests |= INPUT_THROTTLE;
        if (KeyHeld(kLeftKeys)) m_requests |= INPUT_LEFT;
        if (KeyHeld(kRightKeys)) m_requests |= INPUT_RIGHT;
        if ((m_requests & (INPUT_LEFT | INPUT_RIGHT)) && GamepadConnected()) {
            if (m_requests & INPUT_LEFT) ReleaseBoundKeys(3, 15);
            if (m_requests & INPUT_RIGHT) ReleaseBoundKeys(2, 14);
        }
    }
    Application* application = Application::GetInstance();
    if (RaceType() == kDragRace) m_requests |= INPUT_THROTTLE;
    if (GetCurrentStateId() == screenid::kTutorial && application && application->IsTutorialAutoAccelerate())
        m_requests |= INPUT_THROTTLE;
    // The race's nitro window drives the car on by itself.
    Game* game = Game::GetInstance();
    if (game && game->m_nitroByte) m_requests |= INPUT_THROTTLE;
}

// The four angles belong to speed 0 and the three speed marks. With marks 50, 100 and 200, a speed
// of 75 falls between the second and third angles. Taking the absolute speed makes reversing use
// the same limits.
float PlayerCarControls::GetSpeedSteeringLimit() const {
    const int base = m_car->IsPlayerDrifting() ? carparam::DriftSteerAngle : carparam::SteerAngle;
    const auto angle = [&](int k) { return m_car->Param(base + k); };
    const auto speedAt = [&](int k) { return m_car->Param(carparam::SteerSpeed + k); };
    const float speed = std::fabs(m_car->m_speedKmh);
    float degrees;
    if (speed < speedAt(0))
        degrees = InterpolateInRange(angle(0), angle(1), 0.0f, speed, speedAt(0));
    else if (speed < speedAt(1))
        degrees = InterpolateInRange(angle(1), angle(2), speedAt(0), speed, speedAt(1));
    else
        degrees = InterpolateInRange(angle(2), angle(3), speedAt(1), speed, speedAt(2));
    return degrees * kDegToRad;
}

float PlayerCarControls::ComputeSteeringInput(int dtMs) {
    Car& car = *m_car;
    float& angle = car.m_steeringAngle;
    if (RaceType() == kDragRace) {
        car.SetPrevDragLane(car.GetDragLane());
        int& left = car.GetSteerLeftHoldTime();
        int& right = car.GetSteerRightHoldTime();
        // Holding a key through the cooldown gathers no time, so the next lane change needs a
        // fresh 300 ms after it.
        if (car.GetLaneChangeCooldown() > 0) {
            left = right = 0;
        } else if (m_requests & INPUT_LEFT) {
            left += dtMs;
            right = 0;
        } else if (m_requests & INPUT_RIGHT) {
            right += dtMs;
            left = 0;
        } else {
            left = right = 0;
        }
        // A held left key moves the car a lane down, towards "DRAG_LEFT_2";
        // a held right key a lane up, towards "DRAG_RIGHT_2".
        for (int* hold : {&left, &right}) {
            // One counter at most is above zero here, as each branch clears the other, so an
            // update changes one lane at most. With 16 ms updates the 19th reaches 304 and
            // triggers it.
            if (*hold < 300) continue;
            *hold = 0;
            car.ChangeDragLane(hold == &left ? -1 : 1);
            car.SetLaneChangeCooldown(1000);
        }
        return angle;
    }

    const float dt = static_cast<float>(dtMs);
    float c = 0.0f;
    if (m_requests & INPUT_RIGHT) {
        if (angle > kHalfPi) angle = kHalfPi;
        c = 3.0f * dt / 16.0f;
    } else if (m_requests & INPUT_LEFT) {
        if (angle < kHalfPi) angle = kHalfPi;
        c = -3.0f * dt / 16.0f;
    }
    const float maxAngle = car.GetMaxSteeringAngle();
    if (std::fabs(c) <= 1e-6f) {
        // Halves the distance to the centre on each update, whatever its length: an offset of 0.2
        // goes to 0.1, 0.05, 0.025 and 0.0125, which is under one degree and snaps to the centre.
        angle = (angle * 32.0f + 16.0f * carmath::kPi) / 64.0f;
        if (std::fabs(angle - kHalfPi) < kDegToRad) angle = kHalfPi;
    } else {
        const float step = carmath::Sign(c) * InterpolateLinear(0.0f, maxAngle, 0.0f, std::fabs(c), 110.0f);
        const float error = step - m_steerTarget;
        if (std::fabs(error) > kSteerStepLimit) {
            m_steerTarget += carmath::Sign(error) * kSteerStepLimit;
            angle -= carmath::Sign(step) * kSteerStepLimit;
        } else {
            m_steerTarget = 0.0f;
            angle -= step;
        }
        angle = carmath::Hold(angle, kHalfPi - maxAngle, kHalfPi + maxAngle);
    }
    if (maxAngle == 0.0f) return kHalfPi;
    // Scales the offset so that full lock equals the limit for the speed: with a maximum of 0.6
    // and a limit of 0.2, an offset of 0.3 comes back as 0.1. The car's stored angle is not
    // scaled.
    return kHalfPi + (angle - kHalfPi) * GetSpeedSteeringLimit() / maxAngle;
}

void PlayerCarControls::ApplySteering(int dtMs) {
    Car& car = *m_car;
    const int type = car.m_controllerType;
    const float maxAngle = car.GetMaxSteeringAngle();
    const float spin = car.m_spinRate;
    const bool spinning = std::fabs(spin) > 0.001f;
    float s;
    if (type == Car::kPlayer || type == Car::kReplay) {
        // Needed in a drag race too, where the value is not used but the call counts the held keys
        // and changes lanes.
        const float value = ComputeSteeringInput(dtMs);
        if (RaceType() == kDragRace) {
            s = -car.GetAiSteering();
            if (car.m_gear == 0) s = -s;
            car.SetDisplayedSteerAngle(kHalfPi);
        } else {
            // An input angle above the centre means left, a positive
            // steering angle: the dynamics then turn the car towards its
            // local +X, which a camera behind it shows on the screen's left.
            const float offset = car.m_steeringAngle - kHalfPi;
            s = offset == 0.0f ? 0.0f : std::fabs(value - kHalfPi) * carmath::Sign(offset);
        }
        if (spinning) s += spin;
    } else if (type == Car::kAI) {
        s = -car.GetAiSteering();
        if (car.m_gear == 0) s = -s;
        // A computer-driven car hit against its steering is thrown the
        // hit's way: the spin takes the driver's place until it has died
        // down. Steered the spin's way, the two add.
        if (spinning) s = carmath::Sign(s) == carmath::Sign(spin) ? s + spin : spin;
        car.SetDisplayedSteerAngle(kHalfPi);
    } else {
        return;
    }
    // Clamped after the spin is added, so a hit cannot turn the wheels past the maximum.
    car.SetSteerAngle(carmath::Hold(s, -maxAngle, maxAngle));
}

void PlayerCarControls::StartShift(bool up) {
    const int shiftTime = m_car->RawParam(carparam::ShiftTime);
    // The sign carries the direction, positive for up and negative for down, while the cooldown
    // gets the same value for both.
    m_car->m_shiftTimer = up ? shiftTime : -shiftTime;
    m_shiftCooldown = shiftTime;
}

void PlayerCarControls::ShiftManually() {
    Car& car = *m_car;
    if (m_shiftCooldown > 0 || car.m_shiftTimer != 0 || WheelSpeedRatio() > 1.5f) return;
    if (car.m_gear > 1 && KeyHeld(kGearDownKey)) {
        StartShift(false);
    } else if (car.m_gear < car.GetGearCount() && KeyHeld(kGearUpKey)) {
        StartShift(true);
        RaceCar* local = GetRacer(-1);
        if (!local) return;
        if (PlayerCarControls* controls = local->GetControls()) controls->RequestUpshift();
        if (local->GetShiftRating() == 2) local->AwardRaceBonus(26, true);
    }
}

void PlayerCarControls::ShiftAutomatically() {
    Car& car = *m_car;
    if (m_shiftCooldown > 0 || car.m_shiftTimer != 0) return;
    // The driving step leaves neutral by itself.
    if (car.m_gear < 0) return;
    // Tested before the failed-drift return below, which would otherwise hold back this forced
    // shift. Clearing the flag keeps it from repeating.
    if (car.m_failedDriftShiftFlag) {
        StartShift(false);
        car.m_downshiftGear = 2;
        car.m_failedDriftShiftFlag = false;
        return;
    }
    if (car.IsPlayerInFailedDrift()) return;
    const int gear = car.m_gear;
    const int table = std::min(gear, kTableSize - 1);
    if (gear > 1) {
        const float lowerLimit = car.m_gearSpeedLimit[gear - 1];
        // A zero limit skips the test and avoids the division. With a limit of 20 the shift comes
        // below a wheel speed of 11.2.
        const bool slow = lowerLimit != 0.0f && car.m_wheelSpeed / lowerLimit < 0.56f;
        const int* rpmTable = (m_requests & INPUT_BRAKE) ? m_brakeDownshiftRpm : m_downshiftRpm;
        const bool coasting = car.m_throttle == 0.0f && car.m_rpm <= rpmTable[std::min(gear - 1, kTableSize - 1)];
        if (slow || coasting) {
            StartShift(false);
            return;
        }
    }
    int upshift = m_upshiftRpm[table];
    if (RaceType() != kDragRace) {
        if (car.GetNitroValue(false) >= 0) upshift += 600;
    } else if (car.m_controllerType == Car::kAI) {
        // Only a RaceCar has a difficulty to read, so other computer-driven cars skip this cut.
        // The lower the difficulty, the earlier the shift; above 2 nothing is taken off here.
        if (RaceCar* racer = dynamic_cast<RaceCar*>(m_car)) {
            const int difficulty = racer->GetAIDriver()->GetDifficulty();
            if (difficulty == 0) upshift -= RandomInt(1600, 2399);
            else if (difficulty == 1) upshift -= RandomInt(800, 1599);
            else if (difficulty == 2) upshift -= RandomInt(0, 799);
        }
        Game* game = Game::GetInstance();
        if (game && game->IsCareerRace()) {
            const PlayerProfile& profile = game->GetSaveManager()->GetProfile();
            if (profile.IsBonusActiveForRaceType(kDragRace) && profile.GetActiveBonus() == 3) upshift -= 2200;
        }
    }
    if (gear < car.GetGearCount() && car.m_throttle > 0.0f && car.m_rpm >= upshift) {
        StartShift(true);
        if (car.IsLocalPlayer()) {
            const float q = WheelSpeedRatio();
            const float limit = 1.5f - 0.07f * static_cast<float>(gear - 1);
            if (q > limit) {
                // Spinning wheels skip gears. In gear 1 the limit is 1.5: a ratio of 2 is 0.5 over
                // and aims for gear 3, a ratio of 3 is 1.5 over and aims for gear 4, both capped
                // at the top gear.
                const int skip = q - limit <= 1.0f ? 2 : q - limit <= 2.0f ? 3 : 4;
                car.m_upshiftGear = std::min(gear + skip, car.GetGearCount());
            }
        }
    }
}

void PlayerCarControls::RunBackUp(int dtMs) {
    Car& car = *m_car;
    if (m_backUpState == 1 && m_backUpTime > 0) {
        m_backUpTime -= dtMs;
    } else {
        m_backUpState = 0;
        // The angle limit is 50 degrees in radians. A full second of such contact starts 1200 ms
        // of backing up; m_blockedTime is kept meanwhile, so contact that is still there at the
        // end starts another run at once.
        if ((car.m_prevDamageFlags & 0x1000) && std::fabs(car.m_wallNormalAngle) <= 0.87266463f) {
            m_blockedTime += dtMs;
            if (m_blockedTime >= 1000) {
                m_backUpState = 1;
                m_backUpTime = 1200;
            }
        } else if (!(car.m_prevDamageFlags & 0x1000)) {
            // A glancing contact neither counts nor clears the time blocked.
            m_blockedTime = 0;
        }
    }
    if (m_backUpState == 1) car.m_gear = 0;
    if (car.m_gear != 0) return;
    const float speed = car.m_speedKmh;
    if (m_backUpState == 1) {
        m_requests = INPUT_THROTTLE | INPUT_REVERSE;
        // Both cases come to 75 minus the absolute speed, as a percentage of 75: 30 km/h gives 60,
        // and 75 km/h gives 0.
        car.SetThrottle((speed >= 0.0f ? 75.0f - speed : 75.0f + speed) * 100.0f / 75.0f);
    } else {
        // In gear 0 with no backing up due, the car brakes fully until its speed is 0 or less,
        // then takes first gear and the throttle.
        m_requests = INPUT_BRAKE | INPUT_REVERSE;
        car.SetBrake(100.0f);
        if (speed <= 0.0f) {
            car.m_gear = 1;
            car.m_stateFlags &= ~0x8000u;
            m_requests = INPUT_THROTTLE;
        }
    }
}

void PlayerCarControls::UpdateTractionLimit() {
    Car& car = *m_car;
    if (!m_settings.tractionControl) {
        car.m_throttleLimit = 100.0f;
        return;
    }
    const float ground = std::fabs(car.m_speedKmh) * kKmhToMs;
    // Acts when the wheels run more than 10 m/s faster than the road. The limit moves 2.5 per
    // update, not per millisecond, so going from 100 down to 10 takes 36 updates.
    if ((m_requests & INPUT_THROTTLE) && car.m_wheelSpeed - ground > 10.0f)
        car.m_throttleLimit = std::max(10.0f, car.m_throttleLimit - 2.5f);
    else
        car.m_throttleLimit = std::min(100.0f, car.m_throttleLimit + 2.5f);
}
