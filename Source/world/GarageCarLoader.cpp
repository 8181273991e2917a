/*
 * Builds one car from a fixed set-up inside the driver's loading context, then either passes its
 * ownership to the listener or deletes it. The listener is called from within Run, before the
 * context is released.
 */
#include "world/GarageCarLoader.h"

#include "application/Game.h"
#include "cars/RaceCar.h"
#include "world/RaceCarSetup.h"
#include "zorvex/core/log.h"
#include "zorvex/video/IVideoDriver.h"

void CarLoadListener::OnCarLoaded(RaceCar* car) { delete car; }

GarageCarLoader::GarageCarLoader(CarLoadListener* listener, int carIndex)
    : m_nCarIndex(carIndex), m_pListener(listener) {}

GarageCarLoader::~GarageCarLoader() { StopThread(); }

int GarageCarLoader::Run() {
    if (!m_pListener) return 0;
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    // A failed activation is only logged and the car is still built. Without a driver both
    // messages appear and Run returns 1, even if the listener got its car.
    if (!driver || !driver->setLoadingThreadContext())
        zorvex::core::logText("Cannot activate GL rendering context", zorvex::ELL_ERROR);
    RaceCarSetup setup;
    setup[0] = 1;
    setup[4] = 255;
    auto* car = new RaceCar(m_nCarIndex, setup, 0, nullptr, -1, Car::kNobody);
    // The cancellation is looked at once, after the build.
    if (!m_bCancelled)
        m_pListener->OnCarLoaded(car);
    else
        delete car;
    if (!driver || !driver->releaseLoadingThreadContext()) {
        zorvex::core::logText("Cannot deactivate GL rendering context", zorvex::ELL_ERROR);
        return 1;
    }
    return 0;
}
