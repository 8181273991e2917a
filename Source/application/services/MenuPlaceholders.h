#pragma once
// Stand-ins for the menu screens and widgets not built yet, and the game
// flow's bytes the menu manager reads when it starts. The menu framework
// itself is real (menus/).
#include <cstdint>

#include "menus/MenuItem.h"

class MenuScrollText;

// The front-end screens' container: builds no screen yet.
class FrontEndMenuScreens {
public:
    virtual ~FrontEndMenuScreens() = default;
    void Build(int screenId) { (void)screenId; }
    void Finish() {}
    // Deletes the slot models registered with the menu manager (recorded).
    void ReleaseSlotModels();
    // Binds the menu slots to the garage scene's dummy nodes (recorded).
    void AttachSlotsToScene();
    MenuScrollText* m_messageBoxText = nullptr;
};

// The in-game screens' container: builds no screen yet; the four flat-mode
// anchors are made.
class InGameMenuScreens {
public:
    virtual ~InGameMenuScreens() = default;
    void Build(int screenId) { (void)screenId; }
    // Four anchors named "slot0" on the default model, registered with the
    // menu manager.
    void CreateSlotModels();
};

// Set when a multiplayer race returns to the multiplayer menus.
extern std::uint8_t MultiplayerReturnFlag;
// The menus open their start page without a transition while set.
extern std::uint8_t OpenMenusWithoutTransition;
