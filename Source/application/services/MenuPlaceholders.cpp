/*
 * Logs the front-end menu calls, creates and destroys slot models only while a menu manager
 * exists, and maps letter keys to text ids.
 */
#include "application/services/MenuPlaceholders.h"

#include "application/services/ServiceLog.h"
#include "menus/MenuManager.h"
#include "menus/MenuModel.h"

void FrontEndMenuScreens::ReleaseSlotModels() {
    services::Log("Menu.ReleaseSlotModels");
    if (MenuManager* menus = MenuManager::Peek()) menus->DestroyModels();
}

void FrontEndMenuScreens::AttachSlotsToScene() { services::Log("Menu.AttachSlotsToScene"); }

// ---- f95b ----
void FrontEndMenuScreens::SetupStoryboard(int chapter) {
    m_storyboardChapter = chapter;
    services::Log("Menu.SetupStoryboard " + std::to_string(chapter));
}

void InGameMenuScreens::CreateSlotModels() {
    // The models need a manager to register with.
    if (!MenuManager::Peek()) return;
    for (int slot = 0; slot < MenuManager::kSlotCount; ++slot)
        new MenuModel(nullptr, -1, "slot0", 200, true, MenuItem::kKindModel);
}

// ---- menu widgets ----

int KeyCharToTextId(int key) {
    // The letters lie in the string table row by row, as on a keyboard.
    static const char kRows[] = "QWERTYUIOPASDFGHJKLZXCVBNM";
    // The index is the id offset: Q gives 0x401A0, and A, at index 10, gives 0x401AA. Lowercase
    // letters don't match and fall through.
    for (int i = 0; kRows[i]; ++i)
        if (key == kRows[i]) return 0x401A0 + i;
    return 0x401F2;
}
