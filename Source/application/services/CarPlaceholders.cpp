#include "application/services/CarPlaceholders.h"

#include "application/services/ServiceLog.h"
#include "cars/RaceCar.h"
#include "world/RaceWorld.h"

namespace {

void LogCall(const std::string& name, const char* call) {
    if (services::IsLogging()) services::Log(name + "." + call);
}

CarStandIns* StandIns(Car* car) { return dynamic_cast<CarStandIns*>(car); }
const CarStandIns* StandIns(const Car* car) { return dynamic_cast<const CarStandIns*>(car); }

} // namespace

void CarStandIns::LogCall(const char* call) const { ::LogCall(m_logName, call); }

// ---- the driving model's post-step ---------------------------------------------

void Car::PostStep(int dtMs) {
    if (CarStandIns* s = StandIns(this)) ++s->m_postStepCount;
    // A traffic car's crash handling is its post-step.
    if (IsTrafficCar()) UpdateCrashState(dtMs);
}

// ---- race car -------------------------------------------------------------------

// The per-frame body sync and the pair test, counted; a car with contacts
// left touches whatever it is tested with.
void CarStandIns::CountSync(Car* car, int dtMs) {
    Count(m_syncCount, "SyncCollisionBody");
    car->Car::SyncCollisionBody(dtMs);
}

bool CarStandIns::CountContactTest(Car* car, CarPhysics* other) {
    CarStandIns* them = dynamic_cast<CarStandIns*>(other);
    ++m_contactTests;
    if (them) ++them->m_contactTests;
    if (m_contactsLeft > 0 || (them && them->m_contactsLeft > 0)) {
        if (m_contactsLeft > 0) --m_contactsLeft;
        if (them && them->m_contactsLeft > 0) --them->m_contactsLeft;
        return true;
    }
    return car->CarPhysics::TestCarContact(other);
}

void CarStandIns::Count(int& counter, const char* call) {
    ++counter;
    LogCall(call);
}
