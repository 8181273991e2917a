#include "states/PromoState.h"

#include "application/Game.h"
#include "application/ScreenIds.h"
#include "application/StateManager.h"
#include "application/ShellCalls.h"
#include "sound/SoundManager.h"
#include "states/DebriefState.h"
#include "ui/TextManager.h"

namespace {
// The shell shows the page modally and gives the frame loop back once it
// is closed, so by the next frame it is never open any more.
bool IsPageOpen() { return false; }
} // namespace

void GS_QZP::Enter() {
    GameState::Enter();
    m_bDone = false;
    if (SoundManager* sound = SoundManager::Peek()) sound->PauseAllSounds(1.0f);
    TextManager* texts = GetTextManager();
    shell::OpenQZP(GS_Debrief::QuestionLanguageCode(texts ? texts->GetLanguage() : 0));
}

void GS_QZP::Exit(bool leaving) {
    GameState::Exit(leaving);
    if (SoundManager* sound = SoundManager::Peek()) sound->ResumeAllSounds(0.1f);
}

void GS_QZP::Update(int dtMs) {
    (void)dtMs;
    if (!m_bDone) return;
    Game* game = Game::GetInstance();
    if (StateManager* states = game ? game->GetStateManager() : nullptr) states->ChangeState(screenid::kMenuMainBack);
}

void GS_QZP::Render() { m_bDone = !IsPageOpen(); }
