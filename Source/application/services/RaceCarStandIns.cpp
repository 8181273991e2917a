// Stand-in bodies of the race car's operations that the race audio fills
// in: each does the least that lets the race car run (the car's base
// behaviour, or nothing), and the pieces that build them replace them here
// in place.
#include "cars/RaceCar.h"

// ---- a car without model data ----

RaceCar::RaceCar() : RaceCar(-1, RaceCarSetup(), 0, nullptr, 0, kNobody) { m_controllerType = kPlayer; }
