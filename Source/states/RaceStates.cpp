/*
 * Takes a race from loading through driving to its result and payout. The load state mutes the
 * loading buses, loads the scene step by step and then picks the countdown, the tutorial or the
 * start camera. The race state's update first handles a lost connection or a held frame clock,
 * then advances the frame with scaled time, runs the elimination clock and checks for the end.
 * m_bRaceOver holds that check's answer and stops further checks until the state is entered or
 * returned to. In single player the end check settles the player's position, and the rewards are
 * worked out from it and saved.
 */
#include "states/RaceStates.h"

#include "Network/MpManager.h"
#include "application/Application.h"
#include "application/RaceType.h"
#include "application/Game.h"
#include "application/GameUtils.h"
#include "application/ScreenIds.h"
#include "application/ShellCalls.h"
#include "input/Gamepad.h"
#include "Network/MpRaceManager.h"
#include "objects/LevelObjectTypes.h"
#include "cars/RaceCar.h"
#include "data/TrackList.h"
#include "profile/Settings.h"
#include "sound/SoundManager.h"
#include "ui/LoadingScreen.h"
#include "world/GameScene.h"
#include "ai/SplineManager.h"
#include "objects/LevelObjectContainer.h"
#include "objects/RaceMarkers.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "states/ScreenTable.h"
#include "ui/TextManager.h"
#include "ui/hud/Hud.h"
#include "ui/hud/Minimap.h"
#include "world/RaceWorld.h"
#include "world/RewindManager.h"
#include "world/SlowMotion.h"
#include "world/TrackScene.h"
#include "zorvex/video/IVideoDriver.h"

#include <algorithm>
#include <cstring>

namespace {

// -1 (no selection) is track row 0.
int SelectedTrackRow(Game& game) {
    const int track = game.GetSelectedTrack();
    return track == -1 ? 0 : track;
}

} // namespace

// ---- GS_Race_Load ----------------------------------------------------------------------

void GS_Race_Load::Enter() {
    Game* game = Game::GetInstance();
    SoundManager* sound = SoundManager::Peek();
    // The same buses get their gains back in Exit, so the two must stay paired.
    if (sound) ForLoadingBuses([&](int bus) { sound->SetGroupGain(bus, 0.0f); });
    m_bLoading = true;
    m_nLoadStep = 0;
    if (game) {
        int track = game->GetSelectedTrack();
        // The tutorial replaces the player's selection with the track FindTrack(0) gives; a -1
        // from either source falls back to row 0 below.
        if (game->IsTutorialActive()) {
            TrackList* tracks = game->GetTrackList();
            track = tracks ? tracks->FindTrack(0) : -1;
        }
        game->SetSelectedTrack(track == -1 ? 0 : track);
    }
    if (sound) sound->SetMusicPlaying(false, 0.25f);
    Settings* settings = game ? game->GetSettings() : nullptr;
    if (game && game->IsTutorialActive()) {
        game->SetRaceType(ERACETYPE_NORMAL);
        SetLocalRaceFlag(false);
        game->SetRaceSetupValue(0, 14);
    } else if (game && game->GetRaceType() == ERACETYPE_DRAG && settings) {
        // The drag race forces settings 0 and 1 to the values 1 and 2. The player's own values are
        // kept first, as the writes below replace them.
        m_nSavedControlSetting0 = settings->GetInt(0);
        m_nSavedControlSetting1 = settings->GetInt(1);
        settings->SetInt(0, 1);
        settings->SetInt(1, 2);
    }
    // Runs after the drag branch but leaves it alone: that branch has set setting 0 to 1, which is
    // neither 0 nor 2.
    if (settings && (settings->GetInt(0) == 0 || settings->GetInt(0) == 2)) settings->SetInt(1, 2);
    GameState::Enter();
    LoadingScreen::Init(0);
    LoadingScreen::Start();
    Application* app = Application::GetInstance();
    if (Gamepad* pad = app ? app->GetGamepad() : nullptr) pad->Reset();
}

void GS_Race_Load::OnSceneCreated() {
    GameState::OnSceneCreated();
    Game* game = Game::GetInstance();
    m_pScene = game ? game->GetScene() : nullptr;
}

void GS_Race_Load::Update(int dtMs) {
    (void)dtMs;
    if (m_bLoading) {
        Game* game = Game::GetInstance();
        GameScene* scene = game ? game->GetScene() : nullptr;
        // One Load call per update, so the loading screen can be drawn between steps. True from
        // Load ends the loading, and so does a missing scene; the next screen is then chosen on a
        // later update.
        if (!scene || scene->Load(m_nLoadStep)) m_bLoading = false;
        return;
    }
    Game* game = Game::GetInstance();
    if (!game) return;
    MpManager* mp = MpManager::GetInstance();
    if (mp && mp->IsMultiplayer()) {
        // One synchronisation step per frame until its go, unless the start
        // is to go without it.
        if (mp->m_skipStartSync) {
            game->ChangeScreen(screenid::kCountdown);
        } else if (mp->MP_SyncStart()) {
            // Measured from the start of the synchronisation to its go; the skipped start above
            // leaves it untouched.
            mp->m_loadDuration = GetTimeMs() - mp->m_syncStartTime;
            game->ChangeScreen(screenid::kCountdown);
        }
    } else if (game->IsTutorialActive()) {
        game->ChangeScreen(screenid::kTutorial);
    } else {
        game->ChangeScreen(screenid::kRaceStartCamera);
    }
}

void GS_Race_Load::Render() { LoadingScreen::Draw(0, true); }

void GS_Race_Load::Exit(bool leaving) {
    if (SoundManager* sound = SoundManager::Peek()) ForLoadingBuses([&](int bus) { sound->RestoreGroupGain(bus); });
    LoadingScreen::Stop();
    LoadingScreen::Unload();
    // Comes after Unload, so that what only the loading screen used can be released too.
    if (zorvex::video::IVideoDriver* driver = GetVideoDriver()) driver->releaseUnusedResources();
    GameState::Exit(leaving);
}

// ---- GS_Race -------------------------------------------------------------------------------

bool g_bAccelerateHintSeen = false;

bool InMultiplayerGame() {
    // No manager counts as single player.
    MpManager* mp = MpManager::GetInstance();
    return mp && mp->IsMultiplayer();
}

namespace {

// The profile's race statistics: the race counter (an int at byte 0) and
// the race-type-played bytes (bytes 8 to 14, race types 0 to 6).
constexpr int kRaceTypePlayedByte = 8;

void CountRace(PlayerProfile& profile) {
    std::int32_t races = 0;
    // The counter lies in a byte array, so it is copied out and back instead of being read through
    // an int pointer, which could break alignment and aliasing rules.
    std::memcpy(&races, profile.raceStats, sizeof races);
    ++races;
    std::memcpy(profile.raceStats, &races, sizeof races);
}

// 1, 2 or 3 for a time strictly below the gold, silver or bronze time (s).
int MedalForTime(int timeMs, const RaceParameters& p, int otherwise) {
    // The goals are in seconds and the time in milliseconds; the product is taken in 64 bits so a
    // large goal can't overflow. With a gold time of 60, 59999 ms gives 1 and 60000 ms already
    // falls to the silver test.
    const long long t = timeMs;
    if (t < p.goalA * 1000LL) return 1;
    if (t < p.goalB * 1000LL) return 2;
    if (t < p.goalC * 1000LL) return 3;
    return otherwise;
}

} // namespace

void GS_Race::Enter() {
    Game* game = Game::GetInstance();
    if (game) {
        const int track = SelectedTrackRow(*game);
        // The row is written back, so later readers of the selection no longer meet -1.
        game->SetSelectedTrack(track);
        if (Minimap* minimap = game->GetMinimap()) minimap->Load(track);
    }
    GameState::Enter();
    m_bRaceOver = false;
    m_bEndDetected = false;
    m_bEliminationPhase2 = false;
    m_fEliminationClock = 0.0f;
    g_bAccelerateHintSeen = false;
    if (game) game->SetOrientationLockFlag(true);
    // The game-info report goes out once per start (the start itself sends it).
    if (Application* application = Application::GetInstance(); application && game) {
        SaveManager* saves = game->GetSaveManager();
        application->ReportGameInfo(saves ? saves->GetProfile().GetLanguage() : 0);
    }
}

void GS_Race::Exit(bool leaving) {
    Game* game = Game::GetInstance();
    if (Minimap* minimap = game ? game->GetMinimap() : nullptr) minimap->Unload();
    // A slow motion still running would otherwise outlast the race state.
    StopSlowMotion();
    GameState::Exit(leaving);
    if (game) game->SetOrientationLockFlag(false);
}

void GS_Race::Refresh(bool returning) {
    GameState::Refresh(returning);
    // Only a return to this state re-arms the end check; the flag would otherwise keep Update from
    // asking again.
    if (!returning) return;
    m_bRaceOver = false;
    // A multiplayer race keeps its elimination phase and clock across the return; in single player
    // the first interval starts over.
    if (!InMultiplayerGame()) {
        m_bEliminationPhase2 = false;
        m_fEliminationClock = 0.0f;
    }
}

void GS_Race::Update(int dtMs) {
    Game* game = Game::GetInstance();
    Application* app = Application::GetInstance();
    // A lost connection ends the frame here, before the race or its end check can move on.
    if (InMultiplayerGame() && CheckMultiplayerConnection()) return;
    if (app && app->IsFrameClockHeld()) {
        // Released before the menu is asked for, or the next update would find it held and ask
        // again.
        app->ReleaseFrameClock();
        if (game) game->ChangeScreen(screenid::kInGameMenu);
        return;
    }
    // Everything timed below uses the scaled time, so a slow motion also stretches the elimination
    // interval.
    const int dt = ScaleFrameTime(dtMs);
    GameState::Update(dt);
    if (!game) return;

    RewindManager* rewind = RewindManager::Peek();
    // During a rewind neither the listener nor the level objects advance; the checks further down
    // still run.
    if (!(rewind && rewind->IsRewinding())) {
        if (SoundManager* sound = SoundManager::Peek()) {
            // A screen this frame took or left may have started or ended a
            // slow motion: the sounds follow the factor as it stands now.
            sound->SetGlobalPitch(GetSlowMotionFactor());
            sound->UpdateListener(dt);
        }
        if (LevelObjectContainer* objects = game->GetLevelObjectContainer()) objects->Update(dt);
    }
    const bool multiplayer = InMultiplayerGame();
    // Runs before the end check, so a car eliminated in this frame is seen by it in the same
    // frame.
    if (!m_bRaceOver && !game->IsRaceHalted() && game->GetRaceType() == ERACETYPE_LAST_MAN) {
        MpManager* mp = MpManager::GetInstance();
        // In multiplayer each machine runs the clock for its display, but only the server takes a
        // car out.
        UpdateElimination(dt, !multiplayer || (mp && mp->IsServer()));
    }
    // Once true it stays so until Enter or a returning Refresh, which is why the single-player
    // rewards are not granted again on the next frame.
    if (!m_bRaceOver) m_bRaceOver = multiplayer ? CheckMultiplayerRaceEnd() : CheckRaceEnd();
    if (multiplayer) {
        if (RabbitRaceZone* zone = game->GetRabbitZone()) zone->Update();
        const ScreenInfo* row = GetScreenRow(GetCurrentStateId());
        // The per-frame race update goes out only on driving screens, the same ones on which the
        // connection check works.
        if (row && IsDrivingHandler(row->handlerIndex))
            if (MpRaceManager* mp = GetRaceManager()) mp->MP_UpdateRace();
    }
    if (Pickup* pickup = game->GetPickup()) pickup->Update();
    if (NitroZone* zone = game->GetNitroZone()) zone->Update();
    if (multiplayer)
        UpdateRemoteMarkers();
    else
        UpdateNameTags();
}

void GS_Race::UpdateElimination(int dtMs, bool eliminate) {
    Game* game = Game::GetInstance();
    if (!game) return;
    const RaceParameters& p = game->GetRaceParameters();
    // A frame of 20 ms adds 0.02 s. The clock counts up from the last elimination, and the display
    // gets what is left of the interval.
    m_fEliminationClock += static_cast<float>(dtMs) / 1000.0f;
    // valueD is the length of the first interval, valueE that of each later one.
    const float interval = static_cast<float>(m_bEliminationPhase2 ? p.valueE : p.valueD);
    if (Hud* hud = Hud::Peek()) hud->eliminationTime = interval - m_fEliminationClock;
    if (m_fEliminationClock <= interval) return;
    if (eliminate) {
        // The last place among all racers first, then among those still racing.
        const int place = m_bEliminationPhase2 ? GetActiveRacerCount() : GetRacerCount();
        // With 8 racers the first interval takes out place 8; if 7 are then still racing, the next
        // takes out place 7. With no car at that place nobody goes, but the clock still starts
        // over.
        if (RaceCar* last = GetRacerByPosition(place)) {
            last->m_eliminated = true;
            last->FinishRace();
        }
    }
    // Also done where nobody is eliminated, so a client changes to the second interval length too.
    // Time past the interval is dropped, not carried over.
    m_bEliminationPhase2 = true;
    m_fEliminationClock = 0.0f;
}

int GS_Race::FinishScreen(int standing, bool winningOnly) {
    Game* game = Game::GetInstance();
    // A skipped finish sequence goes straight to the debriefing, whatever the race or the result.
    if (!game || game->IsFinishSequenceSkipped()) return screenid::kDebrief;
    if (!game->IsCareerRace()) return screenid::kFinishOrbit;
    // winningOnly is for races won by reaching a goal, where the standing on the track does not
    // matter.
    const bool won = winningOnly || standing == 1;
    SplineManager* splines = game->GetSplineManager();
    if (splines && splines->IsReversed())
        return won ? screenid::kCeremonyWinReversed : screenid::kCeremonyPlacedReversed;
    return won ? screenid::kCeremonyWin : screenid::kCeremonyPlaced;
}

bool GS_Race::CheckRaceEnd() {
    Game* game = Game::GetInstance();
    if (!game || game->IsRaceHalted()) return false;
    // Cleared on each call, so the result speaks for this check alone.
    m_bEndDetected = false;
    RaceCar* car = GetRacer(-1);
    if (!car) return false;
    const RaceParameters& p = game->GetRaceParameters();
    const int laps = game->GetLapCount();
    const int t = car->m_raceTimer.elapsed;
    // The common end: a screen of 0 marks the car finished without changing the screen.
    auto finish = [&](int screen) {
        car->SetFinished(true);
        if (screen) game->ChangeScreen(screen);
        m_bEndDetected = true;
    };
    switch (game->GetRaceType()) {
    case ERACETYPE_NORMAL:
        if (car->GetLap() > laps) finish(FinishScreen(car->GetRacePosition(), false));
        break;
    case ERACETYPE_LAST_MAN:
        // The end flag stays false here, so an eliminated player gets no rewards; being the last
        // one racing does lead to them.
        if (car->m_eliminated) {
            game->ChangeScreen(screenid::kDebrief);
        } else if (GetActiveRacerCount() == 1) {
            m_bEndDetected = true;
            game->ChangeScreen(screenid::kDebrief);
        }
        break;
    case ERACETYPE_TIMEATTACK:
        if (car->GetLap() > laps) {
            // In races against a goal the position is reused for the medal: 1 to 3 for gold to
            // bronze. GrantRewards gets it at the end of this method.
            car->SetRacePosition(MedalForTime(t, p, car->GetRacePosition()));
            finish(screenid::kFinishOrbit);
        } else if (t > p.goalC * 1000LL) {
            // 4 lies just outside the 1 to 3 that GrantRewards pays a place bonus for, so it
            // stands for a failed goal.
            car->SetRacePosition(4);
            finish(screenid::kFinishOrbit);
        }
        break;
    case ERACETYPE_BEATEMALL: {
        const int screen = GetCurrentStateId();
        // The end waits while one of these screens is up; the goal is tested again on the first
        // check after it.
        if (screen == screenid::kCrash || screen == screenid::kTakedown || screen == screenid::kRewind) break;
        if (car->m_takedowns >= p.count) {
            // The screen is chosen as a win before the time is graded, so a slow success still
            // gets the winner's screen.
            finish(FinishScreen(1, true));
            car->SetRacePosition(MedalForTime(t, p, car->GetRacePosition()));
        } else if (t > p.goalC * 1000LL) {
            car->SetRacePosition(4);
            finish(screenid::kFinishOrbit);
        }
        break;
    }
    case ERACETYPE_DRIFT:
        if (t > p.timeValue * 1000LL) {
            finish(screenid::kFinishOrbit);
            // The open drift chain is added before grading, so points still pending at the whistle
            // count.
            car->m_score += car->m_pendingScore;
            const long long score = car->m_score;
            // Here the goals are scores, not times, and must be beaten: with goalA at 5000, 5000
            // points give 2 and 5001 give 1.
            car->SetRacePosition(score > p.goalA ? 1 : score > p.goalB ? 2 : score > p.goalC ? 3 : 4);
        }
        break;
    case ERACETYPE_DRAG:
        if (car->GetLap() > laps || car->IsOutOfRace()) {
            // Read before the lap is set to 0, so the position below rests on the state that ended
            // the race. A car that crossed the line keeps its place.
            const bool out = car->IsOutOfRace();
            car->SetLap(0);
            if (out) car->SetRacePosition(4);
            finish(screenid::kFinishOrbit);
        }
        break;
    default:
        break;
    }
    // Must follow the switch: several cases set the position only after finish has run.
    if (m_bEndDetected) GrantRewards(car->GetRacePosition());
    return m_bEndDetected;
}

void GS_Race::GrantRewards(int standing) {
    Game* game = Game::GetInstance();
    SaveManager* saves = game ? game->GetSaveManager() : nullptr;
    RaceCar* car = GetRacer(-1);
    if (!saves || !car) return;
    PlayerProfile& profile = saves->GetProfile();
    const int raceType = game->GetRaceType();
    const int event = game->GetCareerEventIndex();
    game->m_lastResult = standing;
    // The cast turns a negative standing into a huge number, so one comparison rejects it along
    // with 4 and above.
    if (game->IsCareerRace() && static_cast<unsigned>(standing) <= 3u) profile.AwardMedal(event, standing);
    // A collected pickup of a career race counts for its kind.
    Pickup* pickup = game->GetPickup();
    // The kind indexes bonusCounts, so both ends are checked first.
    if (game->IsCareerRace() && pickup && pickup->m_bCollected && pickup->m_nKind >= 0 &&
        pickup->m_nKind < PlayerProfile::kBonusCount)
        ++profile.bonusCounts[pickup->m_nKind];

    // The range check keeps the index within bytes 8 to 14. The type is marked as played whatever
    // the result.
    if (raceType >= ERACETYPE_NORMAL && raceType <= ERACETYPE_RABBIT) profile.raceStats[kRaceTypePlayedByte + raceType] = 1;
    // Last-man and rabbit races are not among the types asked for.
    bool allTypes = true;
    for (int type : {ERACETYPE_NORMAL, ERACETYPE_TIMEATTACK, ERACETYPE_BEATEMALL, ERACETYPE_DRIFT, ERACETYPE_DRAG})
        allTypes = allTypes && profile.raceStats[kRaceTypePlayedByte + type] == 1;
    if (allTypes) profile.UnlockAchievement(16);

    CountRace(profile);
    // A drift score is worth half as money: 5001 points become 2500. The grade was given from the
    // full score, so this has to come after it.
    if (raceType == ERACETYPE_DRIFT) car->m_score = static_cast<std::uint32_t>(std::max(0.0f, static_cast<float>(car->m_score) * 0.5f));
    // For example, 2500 points, 300 bonus money and 2 takedowns add 4800.
    game->m_raceEarnings += static_cast<int>(car->m_score) + car->m_bonusMoney + static_cast<int>(car->m_takedowns) * 1000;
    static constexpr int kPlaceBonus[3] = {10000, 6000, 4000};
    game->m_positionBonus = 0;
    if (standing >= 1 && standing <= 3) {
        game->m_positionBonus = kPlaceBonus[standing - 1];
        // Places 1, 2 and 3 unlock achievements 10, 11 and 12.
        profile.UnlockAchievement(9 + standing);
        // A drag race pays a quarter of the bonus: 2500, 1500 or 1000.
        if (raceType == ERACETYPE_DRAG) game->m_positionBonus >>= 2;
    }
    profile.AddCash(static_cast<std::uint32_t>(game->m_raceEarnings + game->m_positionBonus));
    // Every fifth event from 0 to 45 has its own achievement, 0 to 9, for a place in the top
    // three: event 35 unlocks number 7.
    if (standing >= 1 && standing <= 3 && event >= 0 && event <= 45 && event % 5 == 0)
        profile.UnlockAchievement(event / 5);
    bool goldEverywhere = true;
    // The items at multiples of 5 are left out; a single other one without gold is enough to fail.
    for (int e = 0; e < PlayerProfile::kCareerItems; ++e)
        if (e % 5 != 0 && profile.medals[e] != 1) goldEverywhere = false;
    if (goldEverywhere) profile.UnlockAchievement(23);
    bool undamaged = true;
    // All four zones must be at 0.15 or below. The place does not matter.
    for (int zone = 0; zone < 4; ++zone) undamaged = undamaged && car->GetDamageLevel(zone) <= 0.15f;
    if (undamaged && raceType == ERACETYPE_NORMAL) profile.UnlockAchievement(21);
    // Comes last, so the medal, cash, counters and achievements above are saved together.
    saves->Save();
}

void GS_Race::UpdateNameTags() {
    Game* game = Game::GetInstance();
    if (!game) return;
    const int raceType = game->GetRaceType();
    if (raceType != ERACETYPE_NORMAL && raceType != ERACETYPE_DRAG) return;
    RaceCar* player = GetRacer(-1);
    if (!player) return;
    const int playerPlace = player->GetRacePosition();
    auto* track = dynamic_cast<TrackScene*>(game->GetScene());
    if (!track) return;
    TextManager* texts = GetTextManager();
    const int screen = GetCurrentStateId();
    const bool noText = raceType == ERACETYPE_DRAG && screen == screenid::kResetCountdown;
    for (RaceCar* car : track->GetCars()) {
        if (!car) continue;
        const int place = car->GetRacePosition();
        // Only the cars one place ahead of or behind the player are tagged. The player's own car
        // has a gap of 0 and falls to the other branch.
        if ((place - playerPlace == 1 || playerPlace - place == 1) && !m_bRaceOver) {
            // The text id follows the place: place 3 reads string 0x10049. During the drag race's
            // countdown the tag is shown with an empty text.
            const char* text = noText || !texts ? nullptr : texts->GetString(0x10046 + place);
            car->SetNameTagText(text ? text : "");
            car->SetNameTagVisible(true);
        } else {
            car->SetNameTagVisible(false);
        }
    }
}

void GS_Race::UpdateRemoteMarkers() {
    Game* game = Game::GetInstance();
    MpManager* mp = MpManager::GetInstance();
    auto* track = dynamic_cast<TrackScene*>(game ? game->GetScene() : nullptr);
    if (!mp || !track) return;
    RaceCar* player = GetRacer(-1);
    const int playerPlace = player ? player->GetRacePosition() : 0;
    for (const MpPlayerDetails& slot : mp->m_players) {
        // Slots with status 0 and the local player's own slot have no remote car to mark.
        if (slot.status == 0 || slot.playerId == mp->m_nPlayerIdx) continue;
        // The racer index comes from a peer: one outside the racers names no car.
        if (slot.playerId < 0 || slot.playerId >= track->GetRacerCount()) continue;
        RaceCar* car = track->GetCar(slot.playerId);
        if (!car) continue;
        if (m_bRaceOver) {
            car->SetMarkerVisible(false);
            car->SetNameTagVisible(false);
            continue;
        }
        const int gap = car->GetRacePosition() - playerPlace;
        // Tags are only hidden here, never shown; only a car right next to the player's place may
        // keep one that is already up.
        if (gap != 1 && gap != -1) car->SetNameTagVisible(false);
        // A medium (2) or bad (3) connection shows its marker.
        const int quality = slot.connectionStatus;
        // Quality 2 takes icon 0 and 3 takes icon 1; any other value takes -1 and hides the
        // marker.
        car->SetMarkerIcon(quality == 2 ? 0 : quality == 3 ? 1 : -1);
        car->SetMarkerVisible(quality == 2 || quality == 3);
    }
}

void GS_Race::OnTouch(int type, int x, int y, int id) {
    GameState::OnTouch(type, x, y, id);
    Game* game = Game::GetInstance();
    const ScreenInfo* row = GetCurrentScreenRow();
    if (game && game->IsScreenEffectOn() && row && row->screenGroup == 0) {
        if (zorvex::video::IVideoDriver* driver = GetVideoDriver()) {
            driver->mapScreenPointToViewport(x, y);
            // On a target of 1000 by 600 the corner covers x from 1 to 99 and y from 1 to 89; the
            // edges at 0 do not count.
            const auto& size = driver->getCurrentRenderTargetSize();
            // The corner's edges are whole pixels: a tenth of the target's
            // width and fifteen hundredths of its height, cut to int.
            if (type == 2 && x > 0 && x < static_cast<int>(static_cast<float>(size.Width) * 0.1f) && y > 0 &&
                y < static_cast<int>(static_cast<float>(size.Height) * 0.15f))
                game->ChangeScreen(screenid::kInGameMenu);
        }
    }
    // The wheel gets each touch, including one that has just opened the menu.
    if (Hud* hud = Hud::Peek()) hud->OnWheelTouch(type, x, y, id);
}
