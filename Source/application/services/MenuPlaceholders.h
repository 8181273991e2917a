#pragma once
// Stand-ins for the menu screens and widgets not built yet, and the game
// flow's bytes the menu manager reads when it starts. The menu framework
// itself is real (menus/).
#include <cstdint>

#include "menus/MenuItem.h"

class MenuScrollText;
class MenuButton;
class MenuSprite;
class MenuText;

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

    // s97b: the debriefing's widgets, null until its pages are built: the
    // results page's position, cash and bonus lines and its continue and
    // retry buttons, the unlock page's OK button and the question page's
    // three buttons.
    MenuText* m_resultPositionText = nullptr;
    MenuText* m_resultCashText = nullptr;
    MenuText* m_resultBonusText = nullptr;
    MenuButton* m_resultContinueButton = nullptr;
    MenuButton* m_resultRetryButton = nullptr;
    MenuButton* m_unlockOkButton = nullptr;
    MenuSprite* m_questionButtons[3] = {};
    // Page 7's label: why the multiplayer connection was lost.
    MenuText* m_connectionLostText = nullptr;
};

// Set when a multiplayer race returns to the multiplayer menus.
extern std::uint8_t MultiplayerReturnFlag;
// The menus open their start page without a transition while set.
extern std::uint8_t OpenMenusWithoutTransition;

// ---- menu widgets ----
// The text id of a key's on-screen name: the letters; every other key gives
// the text of a key without a name.
int KeyCharToTextId(int key);
