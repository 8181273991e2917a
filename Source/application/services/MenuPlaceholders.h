#pragma once
// Stand-ins for the menu screens and widgets not built yet, and the game
// flow's bytes the menu manager reads when it starts. The menu framework
// itself is real (menus/).
#include <cstdint>

#include "menus/MenuItem.h"

class MenuButton;
class MenuScrollText;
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

    // ---- f95b: the main menu's pages ----
    // The storyboard of the chapter intro page (8) set up for a chapter.
    void SetupStoryboard(int chapter);
    int m_storyboardChapter = -1;
    // 3 question, 4 message.
    MenuScrollText* m_confirmText = nullptr;
    MenuSprite* m_confirmYes = nullptr;
    MenuSprite* m_confirmNo = nullptr;
    int* m_confirmResult = nullptr;
    MenuScrollText* m_messageText = nullptr;
    MenuSprite* m_messageBack = nullptr;
    // 5 main.
    MenuButton* m_mainTracks = nullptr;
    MenuButton* m_mainCareer = nullptr;
    MenuButton* m_mainMultiplayer = nullptr;
    MenuButton* m_mainOptions = nullptr;
    MenuButton* m_mainQzp = nullptr;
    MenuSprite* m_mainQuit = nullptr;
    MenuSprite* m_mainOnline = nullptr;
    MenuSprite* m_mainInfo = nullptr;
    // 17 tutorial lessons.
    MenuSprite* m_lessonsBack = nullptr;
    MenuButton* m_lessonsAll = nullptr;
    MenuButton* m_lessonsMask1 = nullptr;
    MenuButton* m_lessonsMask8 = nullptr;
    MenuButton* m_lessonsMask2 = nullptr;
    MenuButton* m_lessonsMask4 = nullptr;
    MenuButton* m_lessonsRace = nullptr;
    // 19 extras.
    MenuButton* m_extrasAbout = nullptr;
    MenuSprite* m_extrasWebLink = nullptr;
    MenuSprite* m_extrasBack = nullptr;
    // 46 tutorial offer.
    MenuSprite* m_tutorialOfferBack = nullptr;
    MenuButton* m_tutorialOfferPlay = nullptr;
    MenuButton* m_tutorialOfferSkip = nullptr;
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

// MultiplayerReturnFlag and OpenMenusWithoutTransition belong to the main
// menu (states/MenuMainState.h).
#include "states/MenuMainState.h"

// ---- menu widgets ----
// The text id of a key's on-screen name: the letters; every other key gives
// the text of a key without a name.
int KeyCharToTextId(int key);
