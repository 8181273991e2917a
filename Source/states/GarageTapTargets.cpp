/*
 * Two constant tables link scene nodes to screens: a layout lists row numbers, a row names a node
 * and its handler, and the handler recognises the tapped row by its address in the table.
 */
#include "states/GarageTapTargets.h"

#include "application/Game.h"
#include "application/ScreenIds.h"

namespace {

const GarageTapTarget kTapTargets[kGarageTapTargetCount] = {
    {nullptr, nullptr, nullptr},
    {"SelectableMenuCar", "LowRes", OnGarageNodeTapped},
    {"Modern_GlassTopTable_node", nullptr, OnGarageNodeTapped},
    {"Console_node", nullptr, OnGarageNodeTapped},
    {"MenuFlashScreenConsole_node", nullptr, OnGarageNodeTapped},
};

// Layout 2 reads as rows 2, 3 and 4, then the end; as 0 is the terminator, target row 0 can hold
// no node.
const int kLayouts[kGarageLayoutCount][kGarageLayoutSlots] = {{0}, {1, 0}, {2, 3, 4, 0}, {0}};

} // namespace

const GarageTapTarget* GetGarageTapTarget(int row) {
    if (row <= 0 || row >= kGarageTapTargetCount) return nullptr;
    return &kTapTargets[row];
}

const int* GetGarageLayout(int layout) {
    if (layout < 0 || layout >= kGarageLayoutCount) return nullptr;
    return kLayouts[layout];
}

void OnGarageNodeTapped(int type, const GarageTapTarget* record) {
    if (type != 2 || !record) return;
    Game* game = Game::GetInstance();
    if (!game) return;
    if (record == &kTapTargets[1])
        game->ChangeScreen(screenid::kRaceLoad, false);
    else if (record >= &kTapTargets[2] && record <= &kTapTargets[4])
        game->ChangeScreen(screenid::kControls, false);
}
