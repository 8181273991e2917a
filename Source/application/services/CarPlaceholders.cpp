#include "application/services/CarPlaceholders.h"

#include "application/services/ServiceLog.h"

namespace {

void LogCall(const std::string& name, const char* call) {
    if (services::IsLogging()) services::Log(name + "." + call);
}

CarStandIns* StandIns(Car* car) { return dynamic_cast<CarStandIns*>(car); }
const CarStandIns* StandIns(const Car* car) { return dynamic_cast<const CarStandIns*>(car); }

} // namespace

int g_dragRaceClockMs = -1;

void CarStandIns::LogCall(const char* call) const { ::LogCall(m_logName, call); }

// ---- the car operations the collision body and contact code answer ----------

void Car::PostStep(int /*dtMs*/) {
    if (CarStandIns* s = StandIns(this)) ++s->m_postStepCount;
}

void Car::SyncPhysicsBody(int /*dtMs*/) {
    CarStandIns* s = StandIns(this);
    if (!s) return;
    ++s->m_syncCount;
    s->LogCall("SyncPhysicsBody");
}

bool Car::ResolveCarContact(Car* a, Car* b) {
    CarStandIns* x = StandIns(a);
    CarStandIns* y = StandIns(b);
    if (!x || !y) return false;
    ++x->m_contactTests;
    ++y->m_contactTests;
    if (x->m_contactsLeft <= 0 && y->m_contactsLeft <= 0) return false;
    if (x->m_contactsLeft > 0) --x->m_contactsLeft;
    if (y->m_contactsLeft > 0) --y->m_contactsLeft;
    return true;
}

int Car::GetNoContactTime() const {
    const CarStandIns* s = StandIns(this);
    return s ? s->m_noContactTime : 0;
}

void Car::SetPreviousPosition(const zorvex::core::vector3df& position) {
    if (CarStandIns* s = StandIns(this)) s->m_previousPosition = position;
}

float Car::GetSlideValue() const {
    const CarStandIns* s = StandIns(this);
    return s ? s->m_slideValue : 0.0f;
}

float Car::GetRearSlip(int wheel) const {
    const CarStandIns* s = StandIns(this);
    return s ? s->m_rearWheelSlip[wheel & 1] : 0.0f;
}

// ---- race car and traffic car ------------------------------------------------

void AIDriver::Update(int /*dtMs*/) {
    ++m_updateCount;
    LogCall(m_logName, "Update");
}

void RaceCar::UpdateVisuals(int dtMs) {
    ++m_visualUpdateCount;
    m_visualMs += dtMs;
    ::LogCall(m_logName, "UpdateVisuals");
}

void CarStandIns::Count(int& counter, const char* call) {
    ++counter;
    LogCall(call);
}

void RaceCar::Update(int dtMs) {
    m_lastUpdateDt = dtMs;
    Count(m_updateCount, "Update");
    Car::Update(dtMs);
    m_raceDistance -= m_scriptedDistancePerMs * static_cast<float>(dtMs);
}

void RaceCar::UpdateTrackPosition(int dtMs) {
    Count(m_trackUpdateCount, "UpdateTrackPosition");
    Car::UpdateTrackPosition(dtMs);
}

void RaceCar::UpdateSceneNode(int dtMs) {
    Count(m_sceneNodeUpdateCount, "UpdateSceneNode");
    Car::UpdateSceneNode(dtMs);
}

void RaceCar::ResetTrackState() {
    Count(m_carResetCount, "ResetTrackState");
    Car::ResetTrackState();
}

void RaceCar::AwardRaceBonus(int code, bool earned) {
    if (earned && IsLocalPlayer()) m_awardedBonuses.push_back(code);
}

void TrafficCar::Update(int dtMs) {
    m_lastUpdateDt = dtMs;
    Count(m_updateCount, "Update");
    Car::Update(dtMs);
}

void TrafficCar::UpdateTrackPosition(int dtMs) {
    Count(m_trackUpdateCount, "UpdateTrackPosition");
    Car::UpdateTrackPosition(dtMs);
}

void TrafficCar::UpdateSceneNode(int dtMs) {
    Count(m_sceneNodeUpdateCount, "UpdateSceneNode");
    Car::UpdateSceneNode(dtMs);
}

void TrafficCar::ResetTrackState() {
    Count(m_carResetCount, "ResetTrackState");
    Car::ResetTrackState();
}
