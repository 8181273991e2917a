#pragma once
// The game flow's bytes the menu manager reads when it starts belong to the
// main menu (states/MenuMainState.h).
#include "states/MenuMainState.h"
