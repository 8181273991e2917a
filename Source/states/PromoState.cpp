/*
 * Runs a page shown outside the game as a screen of its own: Enter clears the done flag and opens
 * the page, Render polls whether it is still open, and the next Update that finds the flag set
 * asks for the main menu.
 */
#include "states/PromoState.h"

#include "application/Game.h"
#include "application/ScreenIds.h"
#include "application/StateManager.h"
#include "application/ShellCalls.h"
#include "sound/SoundManager.h"
#include "states/DebriefState.h"
#include "states/MenuMainState.h"
#include "ui/TextManager.h"

void GS_QZP::Enter() {
    GameState::Enter();
    m_bDone = false;
    if (SoundManager* sound = SoundManager::Peek()) sound->PauseAllSounds(1.0f);
    TextManager* texts = GetTextManager();
    shell::OpenQZP(GS_Debrief::QuestionLanguageCode(texts ? texts->GetLanguage() : 0));
}

void GS_QZP::Exit(bool leaving) {
    crosspromo::ClosePage();
    GameState::Exit(leaving);
    if (SoundManager* sound = SoundManager::Peek()) sound->ResumeAllSounds(0.1f);
}

void GS_QZP::Update(int dtMs) {
    (void)dtMs;
    // Render sets the flag, so the change of screen comes at the earliest in the Update after it.
    if (!m_bDone) return;
    Game* game = Game::GetInstance();
    if (StateManager* states = game ? game->GetStateManager() : nullptr) states->ChangeState(screenid::kMenuMainBack);
}

void GS_QZP::Render() { m_bDone = !crosspromo::IsPageOpen(); }
