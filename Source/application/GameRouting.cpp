// Race set-up, screen routing and the small services the menus, states and
// race code call on the game.
#include <cstdio>
#include <cstring>

#include "Online/QVTovrinMessage.h"
#include "application/Application.h"
#include "application/RaceType.h"
#include "application/Game.h"
#include "application/ScreenIds.h"
#include "application/GraphicsQuality.h"
#include "data/TrackList.h"
#include "profile/SaveManager.h"
#include "states/States.h"
#include "world/TrackScene.h"
#include "world/RewindManager.h"

namespace {
// GameState::IsNamed is tested against these names, so a state that is added or renamed must be
// updated here too, or IsInRaceState stops recognising it.
const char* const kRaceStates[] = {"GS_Race",     "GS_IGM",        "GS_ConnectionLost", "GS_Outro",
                                   "GS_Tutorial", "GS_IGTutorial", "GS_Debrief",        "GS_DebriefMP"};
const char* const kLoadingStates[] = {"GS_MenuMain_Load", "GS_Race_Load", "GS_Init", "GS_Video", "GS_SolvaneLogo"};

// The array length N is deduced from the argument, so a list can grow without a separate count. A
// null state belongs to no list and gives false.
template <std::size_t N>
bool StateIsOneOf(const GameState* state, const char* const (&names)[N]) {
    if (!state) return false;
    for (const char* name : names)
        if (state->IsNamed(name)) return true;
    return false;
}

// ResolveScreen sends these three types straight to the countdown reset instead of the career
// start camera.
bool IsSpecialRaceType(int type) { return type == ERACETYPE_TIMEATTACK || type == ERACETYPE_DRIFT || type == ERACETYPE_DRAG; }

// The shop bonuses that change the rewinds of a race (to four and to two),
// and the usual count.
constexpr int kMoreRewindsBonus = 9;
constexpr int kFewerRewindsBonus = 10;
constexpr int kRewindsPerRace = 3;
} // namespace

// Derives the lap count, opponent count and goals from the selected track's columns, so the track
// must be selected first. The common defaults come first and the switch then overrides them per
// type. Race parameters that a type does not assign keep their values from the previous call.
void Game::SetRaceType(int type) {
    m_raceType = type;
    const int track = GetSelectedTrack();
    TrackList* tracks = track >= 0 ? GetTrackList() : nullptr;
    // Values of the selected track; 0 without a track (no column is read then).
    auto column = [&](int index) { return tracks ? tracks->GetValue(track, index) : 0; };
    if (!tracks)
        m_lapCount = 3;
    else
        m_lapCount = column(type == ERACETYPE_TIMEATTACK ? 14 : 3);

    // Nine is the default outside multiplayer. In multiplayer one is taken off for the local
    // player: a limit of 6 with the option set gives 5 opponents, a players setting of 4 without
    // it gives 3.
    g_opponentCount = 9;
    MpRaceManager* mp = GetRaceManager();
    const bool multiplayer = mp && mp->IsMultiplayer();
    // Option A fills the race up to the room's largest number of players.
    if (multiplayer)
        g_opponentCount = mp->m_raceSettings[MpRaceManager::kSettingOption] != 0
                              ? mp->m_nPlayerLimit - 1
                              : mp->m_raceSettings[MpRaceManager::kSettingPlayers] - 1;

    switch (type) {
    case ERACETYPE_LAST_MAN:
        m_raceParams.valueD = column(26);
        m_raceParams.valueE = column(27);
        break;
    case ERACETYPE_TIMEATTACK:
        // Replaces the count worked out above, in multiplayer as well, so this type runs without
        // opponents; drift does the same.
        g_opponentCount = 0;
        if (tracks) m_lapCount = column(14);
        m_raceParams.goalA = column(15);
        m_raceParams.goalB = column(16);
        m_raceParams.goalC = column(17);
        break;
    case ERACETYPE_BEATEMALL:
        m_lapCount = 500;
        m_raceParams.count = 3;
        m_raceParams.timeValue = 180;
        m_raceParams.goalA = column(19);
        m_raceParams.goalB = column(20);
        m_raceParams.goalC = column(21);
        break;
    case ERACETYPE_DRIFT:
        g_opponentCount = 0;
        m_raceParams.goalA = column(23);
        m_raceParams.goalB = column(24);
        m_raceParams.goalC = column(25);
        m_raceParams.timeValue = column(22);
        break;
    case ERACETYPE_DRAG:
        m_lapCount = 1;
        // Drag takes the players setting directly, so the room's option has no effect on it.
        g_opponentCount = multiplayer ? mp->m_raceSettings[MpRaceManager::kSettingPlayers] - 1 : 3;
        break;
    default:
        break;
    }
}

// Loads a career event over the values from the track table. The order matters: SetRaceType reads
// the selected track and writes its own laps, goals and time, so the event's values have to be
// stored after it.
void Game::StartCareerEvent(const RaceRecord& event) {
    TrackList* tracks = GetTrackList();
    SetSelectedTrack(tracks ? tracks->FindTrack(event.trackId) : -1);
    SetRaceType(event.raceType);
    SetLocalRaceFlag(event.localFlag != 0);
    if (event.raceType == ERACETYPE_BEATEMALL) m_raceParams.count = event.typeParam;
    if (event.raceType == ERACETYPE_DRIFT) m_raceParams.timeValue = event.typeParam;

    SaveManager* saves = GetSaveManager();
    PlayerProfile& profile = saves->GetProfile();
    if (profile.IsBonusActiveForRaceType(event.raceType)) {
        const int bonus = profile.GetActiveBonus();
        if (bonus == 1) g_opponentCount = 7;
        // Runs after typeParam has been stored, so the 30 comes off the event's own time: a drift
        // event with 120 ends up with 90, while beat-em-all goes from its fixed 180 to 150.
        if (bonus == 8) m_raceParams.timeValue -= 30;
        // The range test guards the array index, and the test for a positive count keeps the stock
        // from going below zero.
        if (bonus >= 0 && bonus < PlayerProfile::kBonusCount && profile.bonusCounts[bonus] > 0)
            --profile.bonusCounts[bonus];
    }
    saves->Save();
    m_raceParams.goalA = event.raceParam1;
    m_raceParams.goalB = event.raceParam2;
    m_raceParams.goalC = event.raceParam3;
    // The event's lap count wins over every value SetRaceType chose, including the 500 laps of
    // beat-em-all.
    m_lapCount = event.raceParam4;
}

// Maps a requested screen to the one really shown. It is more than a lookup: asking for the main
// menu during a career race also changes the profile and possibly the rewind manager.
int Game::ResolveScreen(int screenId) {
    if (screenId == screenid::kRaceStartCamera) {
        // The start camera is kept only for a lite-mode career race of an ordinary type; every
        // other race goes to the countdown reset.
        if (!IsLiteMode() || !IsCareerRace() || IsSpecialRaceType(m_raceType)) return screenid::kResetCountdown;
        return IsLocalRace() ? screenid::kRaceStartCameraLocal : screenid::kRaceStartCamera;
    }
    if (screenId == screenid::kMenuMain && IsCareerRace()) {
        // The shop bonus chosen for a career race lasts that race: back in
        // the menus it is put away, and the rewinds that bonuses 9 and 10
        // changed return to their usual count.
        PlayerProfile& profile = GetSaveManager()->GetProfile();
        const int bonus = profile.GetActiveBonus();
        if (bonus == kMoreRewindsBonus || bonus == kFewerRewindsBonus) {
            if (RewindManager* rewind = RewindManager::Peek()) rewind->SetRewindsPerRace(kRewindsPerRace);
        }
        profile.activeBonus = -1;
    }
    return screenId;
}

int Game::ChangeScreen(int screenId, bool force) {
    const int target = ResolveScreen(screenId);
    StateManager* states = GetStateManager();
    // A screen id outside the table changes nothing.
    if (!states || !GetScreenRow(target)) return 0;
    const int current = states->GetCurrentScreenId();
    // A current screen without a table row counts as unlocked.
    const ScreenInfo* row = GetScreenRow(current);
    // The locked column is a flag in its low byte.
    const bool locked = row && (row->locked & 0xff) != 0;
    // The result screens must open even from a locked screen. Force does not lift the check below
    // that the target differs from the current screen.
    if (target == screenid::kDebrief || target == screenid::kMultiplayerEnd || target == screenid::kMultiplayerDebrief) force = true;
    if ((force || !locked) && target != current) {
        m_raceSetup[kPreviousScreenSlot] = current;
        states->ChangeStateWithTransition(target);
        // The track clock restarts when driving begins, but not on coming back from a crash,
        // takedown, object focus or the in-game menu, since those interrupt a race already under
        // way.
        if (target == screenid::kRaceDrive && current != screenid::kCrash && current != screenid::kTakedown &&
            current != screenid::kObjectFocus && current != screenid::kInGameMenu)
            g_trackElapsedMs = 0;
        return target;
    }
    return 0;
}

void Game::GoToScreen(int screenId) {
    int target = ResolveScreen(screenId);
    if (target == 0) target = m_raceSetup[kPreviousScreenSlot];
    // Leaving here keeps the remembered screen, so a later call with 0 can still use it.
    if (!GetScreenRow(target)) return;
    if (StateManager* states = GetStateManager()) states->ChangeState(target);
    m_raceSetup[kPreviousScreenSlot] = 0;
}

bool Game::IsInRaceState() const { return StateIsOneOf(GetCurrentState(), kRaceStates); }
bool Game::IsInLoadingState() const { return StateIsOneOf(GetCurrentState(), kLoadingStates); }

bool Game::IsOrientationLocked() const {
    const int level = GetGraphicsQualityLevel();
    // Quality levels 7 and 12 and the menu override take precedence over the lock flag.
    if (level == 7 || level == 12 || IsMenuOverrideSet()) return false;
    return m_orientationLock;
}

void Game::QueueMessage(const char* text1, const char* text2, const char* text3, float time, int kind,
                        void* data) {
    GameMessage message;
    message.text1 = text1 ? text1 : "";
    message.text2 = text2 ? text2 : "";
    message.text3 = text3 ? text3 : "";
    message.time = time;
    message.kind = kind;
    // Only the pointer is stored and GameMessage never frees it, so the data must outlive the
    // queued message.
    message.data = data;
    m_messages.push_back(message);
}

void Game::QueueMessageById(int textId, const char* text2, const char* text3, float time, int kind, void* data) {
    TextManager* text = GetTextManager();
    // Without a text manager the message is still queued, with an empty first text.
    QueueMessage(text ? text->GetString(textId) : nullptr, text2, text3, time, kind, data);
}

void Game::StartFadeEven(int total) {
    if (total < 0) return;
    // Integer division drops the remainder: a total of 1000 gives three phases of 333, or 999 in
    // all.
    m_fade.Start(total / 3, total / 3, total / 3);
}

void Game::AcceptInvitation(int kind, const char* text) {
    g_invitation.state = 1;
    g_invitation.online = kind == 1;
    g_invitation.flag1 = false;
    g_invitation.flag2 = false;
    std::memset(g_invitation.text, 0, sizeof(g_invitation.text));
    // Copies at most 15 characters, so the last of the 16 zeroed bytes remains as terminator.
    if (text) std::strncpy(g_invitation.text, text, sizeof(g_invitation.text) - 1);
}

void Game::SendInvitation() {
    OnlineServices* online = GetOnlineServices();
    // The extra zero byte terminates the name even when the saved field is completely filled.
    char user[OnlineServices::kCredentialFieldBytes + 1] = {};
    if (online) std::memcpy(user, online->m_savedUserName, OnlineServices::kCredentialFieldBytes);
    char message[128];
    std::snprintf(message, sizeof(message), "%s invites you to play %s", user, "Drivon");
    StatsObserver* stats = online ? online->m_statsObserver : nullptr;
    if (stats) stats->GetMessage()->SendOnlineMessage(g_invitation.text, 8, "Drivon", message, -1, false);
}

void Game::AddCash(int amount, int kind) {
    SaveManager* saves = GetSaveManager();
    // Only kind 1 credits the profile; the save below happens for other kinds too.
    if (kind == 1) saves->GetProfile().AddCash(static_cast<std::uint32_t>(amount));
    saves->Save();
}

void Game::ClearTutorialLessons() { GetTutorialState()->m_nLessonMask = 0; }

// The argument is a mask value, not a bit position: adding 4 to a mask of 1 gives 5.
void Game::AddTutorialLesson(int bit) { GetTutorialState()->m_nLessonMask |= bit; }

// True when at least one of the given bits is set: a mask of 5 tested with 6 shares bit 4. This
// reads the same tutorial-state mask that the lesson methods write.
bool Game::TestOptionsChangeMask(std::uint32_t bits) const {
    return (static_cast<std::uint32_t>(GetTutorialState()->m_nLessonMask) & bits) != 0;
}

bool Game::HasOptionsChanges() const { return GetTutorialState()->m_nLessonMask != 0; }

// Unlike GoToScreen, this passes the target to ChangeState without looking it up in the screen
// table.
void Game::ReturnToScreen(int screenId) {
    int target = ResolveScreen(screenId);
    if (target == 0) target = m_raceSetup[kPreviousScreenSlot];
    if (StateManager* states = GetStateManager()) states->ChangeState(target);
    m_raceSetup[kPreviousScreenSlot] = 0;
}
