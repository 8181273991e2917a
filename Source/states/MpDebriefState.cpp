/*
 * Runs the results screen over a multiplayer race that is still being simulated underneath. Each
 * update first checks the connection, then advances either the race or the error page, counts down
 * to the results table, refills it, moves the online statistics exchange on by at most one step
 * and finally reads the buttons. The online exchange is a small state machine kept in
 * m_nOnlineStep: it polls the statistics component, so no frame waits for a reply. Leaving goes
 * through LeaveToMenu, after which MultiplayerReturnFlag and the manager's m_bReturnToLobby tell
 * the menus where to resume. Enter mutes a range of sound groups and Exit restores the same range,
 * so the two must stay paired.
 */
#include "states/MpDebriefState.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "Network/Comms.h"
#include "Network/GameStatsComponent.h"
#include "Network/LobbySkin.h"
#include "Network/MpManager.h"
#include "Network/OnlineServices.h"
#include "Network/WLan/Reachability.h"
#include "application/Game.h"
#include "application/ScreenIds.h"
#include "Network/MpRaceManager.h"
#include "zorvex/core/vector3d.h"
#include "cars/RaceCar.h"
#include "menus/MenuButton.h"
#include "menus/MenuManager.h"
#include "menus/MenuPicture.h"
#include "menus/MenuScrollText.h"
#include "menus/MenuSelector.h"
#include "menus/MenuText.h"
#include "menuscreens/InGameMenuScreens.h"
#include "profile/ProgressionUnlocks.h"
#include "sound/SoundManager.h"
#include "states/MenuMainState.h"
#include "states/StateAccess.h"
#include "states/States.h"
#include "ui/TextManager.h"
#include "world/RaceWorld.h"
#include "world/SlowMotion.h"

namespace {

constexpr int kFirstMutedGroup = 3;
constexpr int kLastMutedGroup = 17;

// Null when the online services or their statistics observer are absent; RunOnlineSteps then
// leaves its step unchanged and tries again next frame.
GameStatsComponent* Stats() {
    OnlineServices* online = GetOnlineServices();
    return online && online->m_statsObserver ? online->m_statsObserver->GetStats() : nullptr;
}
// A missing manager or string becomes an empty string, because building a std::string from a null
// pointer is undefined.
std::string Text(int id) {
    TextManager* texts = GetTextManager();
    const char* text = texts ? texts->GetString(id) : nullptr;
    return text ? text : "";
}
bool Activated(const MenuButton* button) { return button && button->WasActivated(); }
void Show(MenuItem* item, bool on) {
    if (item) item->SetVisible(on);
}
// 0 means that no final place is known yet, so callers test for a value above 0 before relying on
// it.
int FinalPlace(const RaceCar* car) { return car ? car->m_finishPosition : 0; }
int RaceType() {
    Game* game = stateaccess::TheGame();
    return game ? game->GetRaceType() : 0;
}
// A player slot exists for racer indexes 0 to 9 only.
const MpPlayerDetails* Slot(const MpManager* mp, int racer) {
    return mp && racer >= 0 && racer < mp::kMaxPlayers ? &mp->m_players[racer] : nullptr;
}
bool PlayerActive(int racer) {
    MpRaceManager* mp = GetRaceManager();
    return mp && racer >= 0 && racer < mp::kMaxPlayers && mp->MP_IsPlayerActive(racer);
}

} // namespace

// Zero and negative times give an empty cell. Otherwise 83456 ms gives 1 minute, 83 - 60 = 23
// seconds and 456 ms, written "01:23:456".
std::string GS_DebriefMP::FormatTime(int ms) {
    if (ms <= 0) return "";
    const int minutes = ms / 60000;
    const int seconds = ms / 1000 - minutes * 60;
    char text[32];
    std::snprintf(text, sizeof(text), "%02d:%02d:%03d", minutes, seconds, ms % 1000);
    return text;
}

std::string GS_DebriefMP::ResultCell(int racer) {
    const RaceCar* car = GetRacer(racer);
    if (!car) return "";
    // The status text comes first because the values below belong to a finished car. A racer
    // without a player slot counts as still racing.
    if (!car->HasFinished()) {
        const MpPlayerDetails* slot = Slot(MpManager::GetInstance(), racer);
        return Text(slot && slot->connectionStatus == 2 ? kPoorLinkText : kStillRacingText);
    }
    const int type = RaceType();
    // This race type is ranked by a plain number, so the value is not formatted as a time; Enter
    // picks the matching column header.
    if (type == ERACETYPE_RABBIT) return std::to_string(car->m_rabbitTime);
    if (type == ERACETYPE_DRAG && car->IsOutOfRace()) return Text(kOutOfRaceText);
    return FormatTime(car->m_finishTime);
}

// Rebuilt on every update once the table is shown, so late finishes and changed places appear
// without any event. m_results is filled even when there is no table to write to.
void GS_DebriefMP::FillResults() {
    m_results.clear();
    const int count = GetRacerCount();
    for (int i = 0; i < count; ++i) {
        const RaceCar* car = GetRacer(i);
        if (!car) continue;
        // Until a car has its final place, its current race position stands in, so unfinished
        // racers are listed too.
        const int place = FinalPlace(car) > 0 ? FinalPlace(car) : car->GetRacePosition();
        m_results.emplace_back(i, place);
    }
    // Ascending by place. Final and provisional places can coincide, and a heap sort does not keep
    // equal entries in racer order.
    auto byPlace = [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.second < b.second; };
    std::make_heap(m_results.begin(), m_results.end(), byPlace);
    std::sort_heap(m_results.begin(), m_results.end(), byPlace);
    InGameMenuScreens* pages = stateaccess::InGamePages();
    MenuSelector* table = pages ? pages->m_mpResultsTable : nullptr;
    if (!table) return;
    MpRaceManager* mp = GetRaceManager();
    for (int r = static_cast<int>(m_results.size()) - 1; r >= 0; --r) {
        const auto [racer, place] = m_results[static_cast<std::size_t>(r)];
        // The number shown is the stored place, not the row index, so tied racers show the same
        // number.
        table->SetCellText(r, 0, std::to_string(place));
        const char* name = mp && PlayerActive(racer) ? mp->MP_GetPlayerNameForPlayer(racer) : nullptr;
        table->SetCellText(r, 1, name ? std::string(name) : Text(kNoPlayerText));
        table->SetCellText(r, 2, ResultCell(racer));
    }
}

void GS_DebriefMP::Enter() {
    GameState::Enter();
    if (SoundManager* sound = SoundManager::Peek()) {
        sound->PauseAllSounds(0.0f);
        // Done after pausing and before the new sound and music start. Exit must run over the same
        // groups, or they would stay silent after this screen.
        for (int group = kFirstMutedGroup; group <= kLastMutedGroup; ++group) sound->SetGroupGain(group, 0.0f);
        const zorvex::core::vector3df origin;
        sound->PlaySound(36, &origin, 0.0f, 1.0f, 10.0f);
        // Any place other than 1 selects track 578, including 0 for a place not known yet.
        sound->PlayMusic(FinalPlace(GetRacer(-1)) == 1 ? 577 : 578, 0.1f);
        sound->ResumeMusic(0.1f);
    }
    m_bResultsShown = false;
    m_nWaitedMs = 0;
    m_bErrorPending = true;
    MpManager* mp = MpManager::GetInstance();
    const bool online = mp && mp->m_bOnlineMode;
    if (InGameMenuScreens* pages = stateaccess::InGamePages()) {
        if (MenuSelector* table = pages->m_mpResultsTable) {
            table->SetRowCount(GetRacerCount());
            table->SetColumnHeader(2, RaceType() == ERACETYPE_RABBIT ? kScoreHeaderText : kTimeHeaderText);
            table->SetVisible(false);
        }
        if (pages->m_mpResultsTitle) {
            const RaceCar* player = GetRacer(-1);
            char line[160];
            std::snprintf(line, sizeof(line), "%s %i", Text(kPositionText).c_str(),
                          player ? player->GetRacePosition() : 0);
            pages->m_mpResultsTitle->SetString(line);
        }
        Show(pages->m_mpResultsTitle, true);
        Show(pages->m_mpResultsImage, true);
        // An online race starts without the continue button; it appears when the statistics
        // exchange ends or when the results delay runs out, whichever comes first.
        if (online) Show(pages->m_mpResultsContinue, false);
    }
    // A race that is not online starts at kDone, so RunOnlineSteps has nothing to send.
    m_nOnlineStep = online ? kSubmit : kDone;
}

void GS_DebriefMP::Exit(bool leaving) {
    if (SoundManager* sound = SoundManager::Peek()) {
        for (int group = kFirstMutedGroup; group <= kLastMutedGroup; ++group) sound->RestoreGroupGain(group);
        sound->ResumeAllSounds(0.0f);
        sound->SetMusicPlaying(false, 0.1f);
    }
    GameState::Exit(leaving);
}

void GS_DebriefMP::Render() {
    // The qualified call bypasses virtual dispatch: it runs the base class drawing on the race
    // object, not an override in GS_Race.
    if (GS_Race* race = GetRaceState()) race->GameState::Render();
}

// Returns the text id to show, or 0 for a working connection. The checks run in rising priority:
// the lobby's error, then lost Wi-Fi, then no connected device, each able to replace the one
// before.
int GS_DebriefMP::ConnectionError() const {
    MpRaceManager* mp = GetRaceManager();
    Comms* comms = mp ? mp->GetComms() : nullptr;
    int code = 0;
    if (mp && !mp->IsLocalConnection())
        if (CLobbySkin* lobby = stateaccess::Lobby()) code = lobby->GetLastError();
    // Bluetooth does not depend on Wi-Fi, so it skips this test. For other connection types,
    // losing direct Wi-Fi overrides whatever the lobby reported.
    if (comms && comms->m_connectionType != Comms::kBluetooth &&
        Reachability::sharedReachability().localWiFiConnectionStatus() != Reachability::kReachableDirectly)
        code = -2;
    int text = 0;
    // Lobby codes outside this list leave the text at 0 and so do not count as a broken
    // connection.
    if (code == 40 || code == 41 || code == 50 || code == 0x4050 || code == -2) text = code == 0x4050 ? 0x50043 : 0x50049;
    if (comms && !comms->HasConnectedDevices()) {
        static constexpr int kReasonTexts[3] = {0x50049, 0x500AE, 0x500AF};
        // The quit flag picks the reason; a value outside 0 to 2 falls back to the first text,
        // which keeps the index inside the array. mp cannot be null here, since comms was obtained
        // from it.
        text = kReasonTexts[mp->m_quitFlag >= 0 && mp->m_quitFlag < 3 ? mp->m_quitFlag : 0];
    }
    return text;
}

bool GS_DebriefMP::OthersStillRacing() const {
    const MpManager* mp = MpManager::GetInstance();
    const int count = GetRacerCount();
    for (int i = 0; i < count; ++i) {
        RaceCar* car = GetRacer(i);
        const MpPlayerDetails* slot = Slot(mp, i);
        // A racer counts only while its slot is active, its connection status is 1 and it has
        // neither finished nor ended its race, so a dropped player cannot hold the host here.
        if (car && slot && PlayerActive(i) && slot->connectionStatus == 1 && !car->IsRaceOver() && !car->HasFinished())
            return true;
    }
    return false;
}

// Reached after success and after failure alike, so a failed statistics request still frees the
// player to continue. Setting kDone first means it runs once per race.
void GS_DebriefMP::FinishOnline() {
    m_nOnlineStep = kDone;
    if (InGameMenuScreens* pages = stateaccess::InGamePages()) Show(pages->m_mpResultsContinue, true);
    if (CLobbySkin* lobby = stateaccess::Lobby()) lobby->ReturnToLobbyAfterGame();
}

void GS_DebriefMP::RunOnlineSteps() {
    GameStatsComponent* stats = Stats();
    if (!stats) return;
    switch (m_nOnlineStep) {
    case kSubmit: {
        const RaceCar* player = GetRacer(-1);
        const int place = FinalPlace(player);
        // Without a final place there is nothing to submit yet; the step stays at kSubmit and is
        // tried again next frame.
        if (place <= 0) return;
        const int points = GameStatsComponent::GetExperienceReward(place, GetRacerCount());
        const int score = RaceType() == ERACETYPE_RABBIT && player ? player->m_rabbitTime : 0;
        stats->SendMultiplayerStats(points, 1, place == 1 ? 1 : 0, score, 0);
        m_nOnlineStep = kSubmitted;
        return;
    }
    case kSubmitted:
        if (stats->GetState() == kStatsFailed) {
            FinishOnline();
        } else if (stats->GetState() == kStatsRecordAccepted) {
            // The total is requested only after the record was accepted, so the reply can already
            // include this race.
            stats->SendGetScoresWithOwnRank(11, 1, 0);
            m_nOnlineStep = kTotalAsked;
        }
        return;
    case kTotalAsked:
        if (stats->GetState() == kStatsFailed) {
            FinishOnline();
        } else if (stats->GetState() == kStatsOwnRankReceived) {
            // The score from the reply is stored in the progression record before the lobby is
            // told that the game is over.
            ProgressionUnlocks::SetLevel(ProgressionUnlocks::GetRecord(), stats->GetOwnScore());
            FinishOnline();
        }
        return;
    default:
        return;
    }
}

void GS_DebriefMP::LeaveToMenu() {
    if (MenuManager* menus = stateaccess::Menus()) menus->GotoScreen(-1);
    StopSlowMotion();
    if (Game* game = stateaccess::TheGame()) game->ReturnToScreen(screenid::kMenuMainLoad);
}

void GS_DebriefMP::Update(int dtMs) {
    const int error = ConnectionError();
    InGameMenuScreens* pages = stateaccess::InGamePages();
    if (error == 0) {
        // The race goes on underneath in the race state's own frame: the
        // other cars' messages (their finishes, the final places from the
        // server) come in and this player's finish goes out. That frame
        // leaves the connection loss to this screen, and the end check no
        // longer fires for a player who has finished.
        if (GS_Race* race = GetRaceState()) race->Update(dtMs);
    } else {
        // The message page opens once per visit: the flag is set again only by Enter, so a lasting
        // error does not reopen it each frame. The game state's own update keeps the menus running
        // meanwhile.
        if (m_bErrorPending) {
            if (MenuManager* menus = stateaccess::Menus()) {
                menus->ProcessCommands();
                if (pages && pages->m_messageText) pages->m_messageText->SetStringId(error);
                menus->GotoScreen(7);
            }
            m_bErrorPending = false;
        }
        GameState::Update(dtMs);
    }
    // Fetched again after the race or menu frame, so the code below does not rely on the earlier
    // pointer.
    pages = stateaccess::InGamePages();

    if (!m_bResultsShown) {
        m_nWaitedMs += dtMs;
        // The wait adds up frame times: at 33 ms a frame, 151 frames give 4983 and the 152nd gives
        // 5016, which passes 5000 and swaps the title for the table.
        if (m_nWaitedMs >= kResultsDelayMs) {
            m_bResultsShown = true;
            if (pages) {
                Show(pages->m_mpResultsContinue, true);
                Show(pages->m_mpResultsTable, true);
                Show(pages->m_mpResultsTitle, false);
                Show(pages->m_mpResultsImage, false);
            }
        }
    }
    if (m_bResultsShown) FillResults();
    RunOnlineSteps();

    MpManager* mp = MpManager::GetInstance();
    if (!pages) return;
    if (Activated(pages->m_questionNo))
        if (MenuManager* menus = stateaccess::Menus()) menus->GotoScreen(-1);
    if (Activated(pages->m_messageOk)) {
        LeaveToMenu();
        if (mp) mp->MP_Disconnect();
        return;
    }
    // While others race, the host's continue button opens a question instead of leaving. The
    // return keeps the same press from reaching the ordinary exit below.
    if (mp && mp->IsServer() && OthersStillRacing()) {
        if (Activated(pages->m_mpResultsContinue)) {
            if (pages->m_questionText) pages->m_questionText->SetStringId(kStopWaitingText);
            if (MenuManager* menus = stateaccess::Menus()) menus->GotoScreen(8);
        }
        if (Activated(pages->m_questionYes)) {
            LeaveToMenu();
            MultiplayerReturnFlag = 1;
        }
        return;
    }
    if (!Activated(pages->m_mpResultsContinue)) return;
    LeaveToMenu();
    MultiplayerReturnFlag = 1;
    // For a local game the return flag alone is enough; the lobby handling below applies to online
    // play.
    if (!mp || !mp->m_bOnlineMode) return;
    // With a final place the player goes back to the lobby. Without one, the return flag set above
    // is cleared again and the lobby is left.
    if (FinalPlace(GetRacer(-1)) > 0) {
        mp->m_bReturnToLobby = true;
        return;
    }
    mp->m_bReturnToLobby = false;
    MultiplayerReturnFlag = 0;
    if (CLobbySkin* lobby = stateaccess::Lobby()) {
        lobby->SetLobbyState(18, 3);
        lobby->LeaveLobby();
    }
}
