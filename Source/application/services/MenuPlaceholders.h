#pragma once
// Stand-ins for the menu screens and widgets not built yet, and the game
// flow's bytes the menu manager reads when it starts. The menu framework
// itself is real (menus/).
#include <cstdint>

#include "menus/MenuItem.h"

class MenuScrollText;
class MenuButton;
class MenuSlider;
class MenuPicture;
class MenuSprite;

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

    // ---- i98: the pause menu's widgets (null until the screens are built) ----
    MenuButton* m_pauseResume = nullptr;
    MenuButton* m_pauseRestart = nullptr;
    MenuButton* m_pauseOptions = nullptr;
    MenuButton* m_pauseQuit = nullptr;
    MenuButton* m_pauseExit = nullptr;
    MenuButton* m_pauseMultiplayerInfo = nullptr;
    MenuButton* m_pauseExtra = nullptr;
    MenuButton* m_optionsBack = nullptr;
    MenuButton* m_optionsSound = nullptr;
    MenuButton* m_optionsKeyboard = nullptr;
    MenuButton* m_optionsGamepad = nullptr;
    MenuButton* m_soundBack = nullptr;
    MenuSlider* m_soundMaster = nullptr;
    MenuSlider* m_soundVolumeA = nullptr;
    MenuSlider* m_soundVolumeB = nullptr;
    MenuSlider* m_soundVolumeC = nullptr;
    MenuButton* m_keysBack = nullptr;
    MenuPicture* m_keysCap[12] = {};
    MenuButton* m_keysBinding[12] = {};
    MenuSprite* m_keysDefaults = nullptr;
    MenuPicture* m_padCap[14] = {};
    MenuPicture* m_padBinding[14] = {};
    MenuSprite* m_padDefaults = nullptr;
    MenuSprite* m_padRebind[14] = {};
    MenuButton* m_padBack = nullptr;
    MenuButton* m_questionNo = nullptr;
    MenuButton* m_questionYes = nullptr;
    MenuScrollText* m_questionText = nullptr;
};

// Set when a multiplayer race returns to the multiplayer menus.
extern std::uint8_t MultiplayerReturnFlag;
// The menus open their start page without a transition while set.
extern std::uint8_t OpenMenusWithoutTransition;

// ---- i98 ----
// Set when a story chapter closed; the pause menu's quit clears it.
extern std::uint8_t ChapterClosedFlag;
