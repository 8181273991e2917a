#pragma once
// A race car without model data, scene or controls object, built through
// the race car's own constructor: racer `id`, driven as the local player's
// car (tests move it through its fields and the race world).
#include <memory>

#include "cars/RaceCar.h"
#include "world/RaceCarSetup.h"

namespace gametest {

inline RaceCar* NewBareRaceCar(int id = 0) {
    auto* car = new RaceCar(-1, RaceCarSetup(), 0, nullptr, id, Car::kNobody);
    // The controller type alone: the player's controls object stays unmade.
    car->m_controllerType = Car::kPlayer;
    return car;
}

inline std::unique_ptr<RaceCar> MakeBareRaceCar(int id = 0) { return std::unique_ptr<RaceCar>(NewBareRaceCar(id)); }

} // namespace gametest
