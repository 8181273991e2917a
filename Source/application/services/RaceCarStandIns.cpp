// Stand-in bodies of the race car's operations that the rewind record and
// the race audio fill in: each does the least that lets the race car run
// (the car's base behaviour, or nothing), and the pieces that build them
// replace them here in place.
#include "cars/RaceCar.h"

#include "world/RewindBlend.h"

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
