/*
 * Freezes the race scene, pauses the sounds and leads through a series of texts on one menu page.
 * Enter sets up the opening text; Update moves the stage and page on with the next button and
 * closes the screen after the last page or on skip. Exit releases the scene and the sounds again.
 * During two of the pages Update also colours the HUD's centre message, and Render draws that
 * message and the touch marker once more on top.
 */
#include "states/IGTutorialState.h"

#include "application/Game.h"
#include "application/ScreenIds.h"
#include "application/GameUtils.h"
#include "menus/MenuButton.h"
#include "menus/MenuManager.h"
#include "menus/MenuScrollText.h"
#include "menuscreens/InGameMenuScreens.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "sound/SoundManager.h"
#include "states/RaceDriveHandler.h"
#include "ui/hud/Hud.h"
#include "world/GameScene.h"
#include "zorvex/video/IVideoDriver.h"

namespace {

constexpr int kOpenSound = 339;
constexpr int kCloseSound = 342;
// The profile's in-game-tutorial-seen byte.
constexpr int kSeenFlag = 1;
// Page 5 tints the centre hint by the time on the page.
struct Tint {
    int upToMs;
    zorvex::video::SColor colour;
};
// The limits are inclusive and must ascend, as the search takes the first entry that fits: 499 ms
// still gets the first colour, 500 ms the second.
const Tint kTints[4] = {{499, zorvex::video::SColor(255, 255, 255, 255)},
                        {999, zorvex::video::SColor(255, 255, 255, 0)},
                        {1499, zorvex::video::SColor(255, 0, 255, 0)},
                        {1999, zorvex::video::SColor(255, 255, 0, 0)}};

MenuManager* Menus() {
    Game* game = Game::GetInstance();
    return game ? game->GetMenuManager() : nullptr;
}

InGameMenuScreens* Screens() {
    MenuManager* menus = Menus();
    return menus ? menus->GetInGameScreens() : nullptr;
}

bool Activated(const MenuButton* button) { return button && button->WasActivated(); }

void FreezeScene(bool frozen) {
    Game* game = Game::GetInstance();
    if (GameScene* scene = game ? game->GetScene() : nullptr) scene->SetFrozen(frozen);
}

void TintHint(zorvex::video::SColor colour) {
    Hud* hud = Hud::Peek();
    if (hud && hud->centreMessage) hud->centreMessage->SetColor(colour);
}

} // namespace

int GS_IGTutorial::s_nColourCycleMs = 0;

void GS_IGTutorial::ShowPage(int textId) {
    InGameMenuScreens* screens = Screens();
    if (screens && screens->m_tutorialText) screens->m_tutorialText->SetStringId(textId);
}

void GS_IGTutorial::Enter() {
    GameState::Enter();
    FreezeScene(true);
    Game* game = Game::GetInstance();
    if (SoundManager* sound = game ? game->GetSoundManager() : nullptr) {
        sound->PauseAllSounds(0.0f);
        // Played after the pause, which would otherwise silence this sound along with the rest.
        sound->PlaySound2D(kOpenSound, 0.0f);
    }
    if (MenuManager* menus = Menus()) menus->GotoScreen(kPage);
    ShowPage(kOpeningText);
    // Leaving the opening page hides and disables this button, so a later visit has to bring it
    // back.
    if (InGameMenuScreens* screens = Screens(); screens && screens->m_tutorialSkip) {
        screens->m_tutorialSkip->SetVisible(true);
        screens->m_tutorialSkip->SetEnabled(true);
    }
    m_nStage = 0;
    m_nPage = 0;
    s_nColourCycleMs = 0;
    // Set on entry rather than on closing, so a skipped explanation counts as seen too.
    if (SaveManager* saves = game ? game->GetSaveManager() : nullptr) saves->GetProfile().oneTimeFlags[kSeenFlag] = 1;
}

void GS_IGTutorial::Exit(bool leaving) {
    FreezeScene(false);
    GameState::Exit(leaving);
    Game* game = Game::GetInstance();
    if (SoundManager* sound = game ? game->GetSoundManager() : nullptr) sound->ResumeAllSounds(0.0f);
    if (MenuManager* menus = Menus()) menus->GotoScreen(-1);
}

void GS_IGTutorial::Close() {
    Game* game = Game::GetInstance();
    if (!game) return;
    if (SoundManager* sound = game->GetSoundManager()) {
        const zorvex::core::vector3df origin;
        sound->PlaySound(kCloseSound, &origin, 0.0f, 1.0f, 10.0f);
    }
    game->ReturnToScreen(screenid::kNone);
}

void GS_IGTutorial::Update(int dtMs) {
    GameState::Update(dtMs);
    InGameMenuScreens* screens = Screens();
    if (screens && Activated(screens->m_tutorialNext)) {
        switch (m_nStage) {
        case 0:
            if (MenuButton* skip = screens->m_tutorialSkip) {
                skip->SetVisible(false);
                skip->SetEnabled(false);
            }
            m_nStage = 1;
            m_nPage = 1;
            s_nColourCycleMs = 0;
            // The texts have consecutive ids, so the page number is the offset: page 3 shows
            // 0x1006D.
            ShowPage(kOpeningText + m_nPage);
            break;
        case 1:
            ++m_nPage;
            ShowPage(kOpeningText + m_nPage);
            s_nColourCycleMs = 0;
            // The first press shows page 1 and the seventh page 7, which sets stage 2; the eighth
            // press then falls to the default case and closes the screen.
            if (m_nPage >= kLastPage) m_nStage = 2;
            break;
        default: Close(); break;
        }
    }
    if (screens && Activated(screens->m_tutorialSkip)) Close();
    // The HUD runs on in the frame that closes the explanation too.
    Hud* hud = Hud::Peek();
    if (hud) hud->Update(dtMs);
    // Stages 0 and 2 have no tint; returning here comes after the HUD update so that the HUD runs
    // in them as well.
    if (m_nStage != 1) return;
    if (m_nPage == 4) TintHint(kTints[0].colour);
    if (m_nPage != 5) return;
    // At 1990 ms a frame of 20 ms gives 2010, which no entry covers: the count drops to 0 and the
    // 10 ms over the limit are not carried on.
    s_nColourCycleMs += dtMs;
    for (const Tint& tint : kTints)
        if (s_nColourCycleMs <= tint.upToMs) {
            TintHint(tint.colour);
            return;
        }
    // The cycle starts again; this frame keeps its tint.
    s_nColourCycleMs = 0;
}

void GS_IGTutorial::Render() {
    DrawHud();
    GameState::Render();
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    Hud* hud = Hud::Peek();
    // The same pages that Update tints; elsewhere the HUD drawn beneath the menu is enough.
    if (!driver || !hud || m_nStage != 1 || (m_nPage != 4 && m_nPage != 5)) return;
    driver->beginScene2D();
    if (hud->touchMarker) hud->touchMarker->Draw();
    if (hud->centreMessage) hud->centreMessage->Draw();
    driver->endScene2D();
}
