// Stand-in bodies of the race car's operations that the car's look, the
// rewind record and the race audio fill in: each does the least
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
