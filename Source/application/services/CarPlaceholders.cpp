#include "application/services/CarPlaceholders.h"

#include "application/services/ServiceLog.h"

namespace {

void LogCall(const std::string& name, const char* call) {
    if (services::IsLogging()) services::Log(name + "." + call);
}

} // namespace

int g_dragRaceClockMs = -1;

void Car::PostStep(int /*dtMs*/) { ++m_postStepCount; }

void Car::Update(int dtMs) {
    m_lastUpdateDt = dtMs;
    ++m_updateCount;
    LogCall(m_logName, "Update");
}

void Car::ResetTrackState() {
    ++m_carResetCount;
    LogCall(m_logName, "ResetTrackState");
}

void Car::PreUpdate(int /*dtMs*/) {
    ++m_preUpdateCount;
    LogCall(m_logName, "PreUpdate");
}

void Car::PostUpdate(int /*dtMs*/) {
    ++m_postUpdateCount;
    LogCall(m_logName, "PostUpdate");
}

void Car::SyncPhysicsBody(int /*dtMs*/) {
    ++m_syncCount;
    LogCall(m_logName, "SyncPhysicsBody");
}

bool Car::ResolveCarContact(Car* a, Car* b) {
    ++a->m_contactTests;
    ++b->m_contactTests;
    if (a->m_contactsLeft <= 0 && b->m_contactsLeft <= 0) return false;
    if (a->m_contactsLeft > 0) --a->m_contactsLeft;
    if (b->m_contactsLeft > 0) --b->m_contactsLeft;
    return true;
}

void AIDriver::Update(int /*dtMs*/) {
    ++m_updateCount;
    LogCall(m_logName, "Update");
}

void RaceCar::UpdateVisuals(int dtMs) {
    ++m_visualUpdateCount;
    m_visualMs += dtMs;
    LogCall(m_logName, "UpdateVisuals");
}

void RaceCar::Update(int dtMs) {
    Car::Update(dtMs);
    m_raceDistance -= m_scriptedDistancePerMs * static_cast<float>(dtMs);
}
