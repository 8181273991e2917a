#pragma once
// The garage scene's helper object: stateless, created with the game's
// other managers and destroyed with them.
#include "application/services/Singleton.h"

class GarageUtility : public ManagerSingleton<GarageUtility> {};
