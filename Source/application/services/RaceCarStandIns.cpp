// Stand-in bodies of the race car's operations that the race rules, the car's
// look, the rewind record and the race audio fill in: each does the least
// that lets the race car run (the car's base behaviour, or nothing), and the
// pieces that build them replace them here in place.
#include "cars/RaceCar.h"

#include "world/RewindBlend.h"

// ---- look: paint, effects, lights, name tags ----

void RaceCar::SetupPaint(int /*racerIndex*/) {}
void RaceCar::SetColours(int /*colourIndex*/) {}
void RaceCar::ApplySpecularColor() {}
void RaceCar::CreateEffects() {}
void RaceCar::ScaleEffectRates(int /*slot*/, int /*percent*/, float /*intensity*/) {}
void RaceCar::CreateWheelTrails() {}
void RaceCar::UpdateEffects(int /*dtMs*/) {}
void RaceCar::UpdateWheelTrails(int /*dtMs*/) {}
void RaceCar::UpdateNitroFlames(int /*dtMs*/) {}
void RaceCar::UpdateLights() {}
void RaceCar::UpdateReflections() {}
void RaceCar::UpdateOverheadTags() {}

// ---- race rules ----

void RaceCar::UpdateDriftPoints(int /*dtMs*/, int /*reason*/) {}
void RaceCar::UpdateRaceBonuses(int /*dtMs*/) {}
void RaceCar::UpdateBoost(int /*dtMs*/) {}
void RaceCar::UpdateRabbitRace(int /*dtMs*/) {}
void RaceCar::UpdateDragShift(int /*dtMs*/) {}
void RaceCar::EndNitroRecord() {}
void RaceCar::OnNewLap() {}
void RaceCar::OnTrafficCarContact(Car* /*other*/) {}
void RaceCar::OnCarContact(Car* /*other*/) {}
void RaceCar::UpdateCrashState(int dtMs) { CarPhysics::UpdateCrashState(dtMs); }
void RaceCar::SetNitro(int level) { CarPhysics::SetNitro(level); }
bool RaceCar::IsNitroPushing(bool forBurst) { return CarPhysics::IsNitroPushing(forBurst); }
int RaceCar::GetNitroValue(bool forBurst) { return CarPhysics::GetNitroValue(forBurst); }
// The steering input the wheels show: the dynamics' steering (the player
// controls' and the AI's inputs are read once the race rules are in).
float RaceCar::GetSteeringInput() { return 0.0f; }

void RaceCar::AwardRaceBonus(int code, bool earned) {
    if (earned && IsLocalPlayer()) m_awardedBonuses.push_back(code);
}

// ---- rewind record ----

void RaceCar::OnRewindStep(const RewindEventList* /*events*/, int /*stepMs*/) {}

void RaceCar::StoreSnapshot(CarRewindState& record) const {
    record.position = GetPosition();
    record.stateFlags = m_stateFlags;
    record.damageFlags = m_damageFlags;
}

void RaceCar::ApplyInterpolatedSnapshot(const CarRewindState& a, const CarRewindState& b, int timeMs, int /*stepMs*/) {
    const float f = RewindBlendFactor(timeMs, a.time, b.time);
    SetPosition(a.position + (b.position - a.position) * f);
}

// ---- a car without model data ----

RaceCar::RaceCar() : RaceCar(-1, RaceCarSetup(), 0, nullptr, 0, kNobody) { m_controllerType = kPlayer; }
