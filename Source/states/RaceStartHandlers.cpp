#include "states/RaceStartHandlers.h"

#include "Network/MpManager.h"
#include "application/Application.h"
#include "application/Game.h"
#include "application/GameUtils.h"
#include "application/services/CarPlaceholders.h"
#include "application/services/Placeholders.h"
#include "data/TrackList.h"
#include "objects/LevelObjectContainer.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "sound/SoundManager.h"
#include "ui/Sprite.h"
#include "ui/SpriteManager.h"
#include "ui/hud/Hud.h"
#include "world/RaceWorld.h"
#include "world/RewindManager.h"
#include "zorvex/video/IVideoDriver.h"

namespace {

constexpr int kCueAt[4] = {3500, 2500, 1500, 200};
constexpr int kCueSound[4] = {354, 353, 352, 355};

bool IsMultiplayerGame() {
    MpManager* mp = MpManager::GetInstance();
    return mp && mp->IsMultiplayer();
}

template <typename Fn>
void ForEachRacer(Fn&& fn) {
    for (int i = 0; i < GetRacerCount(); ++i)
        if (RaceCar* car = GetRacer(i)) fn(*car, i);
}

} // namespace

void RaceCountdown::ResetRace() {
    Game* game = Game::GetInstance();
    if (!game) return;
    game->SetRaceHalted(true);
    if (SoundManager* sound = game->GetSoundManager()) {
        sound->StopAllSounds(1.0f);
        for (int group : {4, 5, 7, 8}) sound->RestoreGroupGain(group);
        for (int group : {3, 6}) sound->SetGroupGain(group, 0.0f);
        TrackList* tracks = game->GetTrackList();
        const int track = game->GetSelectedTrack();
        const int trackId = tracks ? tracks->GetValue(track, 0) : 0;
        sound->PlayMusic(TrackList::GetMusicSoundId(trackId), 0.1f);
        sound->SetMusicPlaying(false, 0.1f);
        sound->SetAmbientSound(TrackList::GetAmbientSoundId(trackId));
    }
    if (TrafficManager* traffic = game->GetTrafficManager()) traffic->Reset();
    if (LevelObjectContainer* objects = game->GetLevelObjectContainer()) objects->ResetForRestart();
    ForEachRacer([](RaceCar& car, int i) {
        car.ResetPhysics();
        car.DisableControls();
        car.SetControllerType(4);
        car.ResetForRace(-1);
        car.PlaceAtGridSlot(i);
    });
    if (CameraManager* camera = game->GetCameraManager()) {
        camera->Reset(true);
        camera->SetCamera(3, false);
    }
    if (RewindManager* rewind = RewindManager::GetInstance()) {
        rewind->RefillRewinds();
        if (m_bMultiplayer) rewind->SetFrozen(true);
    }
    if (!m_bMultiplayer) {
        ForEachRacer([](RaceCar& car, int) { car.SetFinished(false); });
        game->m_raceScore = 0;
        game->m_raceEvents.clear();
    }
    for (bool& cued : m_bCued) cued = false;
}

void RaceCountdown::Start() {
    ResetRace();
    m_nCountdown = m_bMultiplayer ? CountdownHandler::kCountdownMs : ResetCountdownHandler::kCountdownMs;
}

void RaceCountdown::Update(int dtMs) {
    Game* game = Game::GetInstance();
    if (!game) return;
    ForEachRacer([](RaceCar& car, int) { car.SetRpm2500(); });
    m_nCountdown -= dtMs;
    SoundManager* sound = game->GetSoundManager();
    for (int i = 0; i < 4; ++i) {
        if (m_bCued[i] || m_nCountdown > kCueAt[i]) continue;
        m_bCued[i] = true;
        if (!sound) continue;
        sound->PlaySound2D(kCueSound[i], 0.0f);
        if (i == 0) {
            const int racers = GetRacerCount();
            if (racers > 0) sound->PlaySound2D(racers == 1 ? 20 : racers == 2 ? 21 : 22, 0.0f);
        }
        if (i == 3) sound->SetMusicPlaying(true, 1.0f);
    }
    if (m_nCountdown < 0) game->ChangeScreen(52);
}

int RaceCountdown::DigitFrame(int countdownMs) {
    if (countdownMs > 3500) return -1;
    if (countdownMs > 2500) return 2;
    if (countdownMs > 1500) return 1;
    if (countdownMs > 200) return 0;
    return 3;
}

void RaceCountdown::Render() {
    Game* game = Game::GetInstance();
    SpriteManager* sprites = game ? game->GetSpriteManager() : nullptr;
    Sprite* digits = sprites ? sprites->GetSprite("Sprites/in_game_menu_2.bsprite") : nullptr;
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    Application* app = Application::GetInstance();
    if (!digits || !driver || !app) return;
    Sprite::ResetDrawSettings();
    driver->beginScene2D();
    const int frame = DigitFrame(m_nCountdown);
    if (frame >= 0) digits->PaintFrame(frame, app->GetVirtualWidth() / 2, app->GetVirtualHeight() / 2, 0, 0, 0, 255);
    driver->endScene2D();
}

void RaceCountdown::Stop() {
    Game* game = Game::GetInstance();
    if (!game) return;
    game->SetRaceHalted(false);
    if (CameraManager* camera = game->GetCameraManager()) camera->Reset(true);
    ForEachRacer([](RaceCar& car, int) { car.EnableControls(); });
    if (SoundManager* sound = game->GetSoundManager()) {
        for (int group : {1, 3, 6}) sound->RestoreGroupGain(group);
        if (GetRacerCount() > 1) sound->PlaySound2D(38, 0.0f);
    }
    if (m_bMultiplayer) {
        if (MpRaceManager* mp = GetRaceManager()) mp->raceStartTime = GetTimeMs();
    } else if (RewindManager* rewind = RewindManager::GetInstance()) {
        rewind->Reset();
    }
}

void ResetCountdownHandler::Update(int dtMs) {
    Game* game = Game::GetInstance();
    SaveManager* saves = game ? game->GetSaveManager() : nullptr;
    // The drag tutorial comes first in a single-player drag race.
    if (saves && !IsMultiplayerGame() && game->GetRaceType() == 5 && saves->GetProfile().oneTimeFlags[1] == 0)
        game->ChangeScreen(72);
    RaceCountdown::Update(dtMs);
}

void ResetCountdownHandler::OnTouch(int type, int x, int y, int id) {
    Hud* hud = Hud::Peek();
    if (hud && hud->accelerationZone) hud->accelerationZone->OnTouchHold(type, x, y, id);
}
