#include "application/services/MenuPlaceholders.h"

#include "application/services/ServiceLog.h"
#include "menus/MenuManager.h"
#include "menus/MenuModel.h"

std::uint8_t MultiplayerReturnFlag = 0;
std::uint8_t OpenMenusWithoutTransition = 0;
// i98
std::uint8_t ChapterClosedFlag = 0;

void FrontEndMenuScreens::ReleaseSlotModels() {
    services::Log("Menu.ReleaseSlotModels");
    if (MenuManager* menus = MenuManager::Peek()) menus->DestroyModels();
}

void FrontEndMenuScreens::AttachSlotsToScene() { services::Log("Menu.AttachSlotsToScene"); }

void InGameMenuScreens::CreateSlotModels() {
    if (!MenuManager::Peek()) return;
    for (int slot = 0; slot < MenuManager::kSlotCount; ++slot)
        new MenuModel(nullptr, -1, "slot0", 200, true, MenuItem::kKindModel);
}
