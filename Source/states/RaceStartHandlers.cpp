#include "states/RaceStartHandlers.h"

#include "Network/MpManager.h"
#include "Physics/CollisionManager.h"
#include "application/Application.h"
#include "application/ScreenIds.h"
#include "application/Game.h"
#include "application/GameUtils.h"
#include "cars/PlayerCarControls.h"
#include "cars/RaceCar.h"
#include "Network/MpRaceManager.h"
#include "ai/TrafficManager.h"
#include "ai/CameraManager.h"
#include "objects/LevelObjectTypes.h"
#include "zorvex/core/quaternion.h"
#include "data/TrackList.h"
#include "objects/LevelObjectContainer.h"
#include "objects/RaceMarkers.h"
#include "profile/PlayerProfile.h"
#include "render/PostEffectManager.h"
#include "profile/SaveManager.h"
#include "sound/SoundManager.h"
#include "states/RaceStates.h"
#include "ui/Sprite.h"
#include "ui/SpriteManager.h"
#include "ui/hud/Hud.h"
#include "world/RaceWorld.h"
#include "world/RewindManager.h"
#include "world/TrackScene.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/video/IVideoDriver.h"

namespace {

constexpr int kCueAt[4] = {3500, 2500, 1500, 200};
constexpr int kCueSound[4] = {354, 353, 352, 355};

template <typename Fn>
void ForEachRacer(Fn&& fn) {
    for (int i = 0; i < GetRacerCount(); ++i)
        if (RaceCar* car = GetRacer(i)) fn(*car, i);
}

// The level objects, the switchable collision zones and the track scene
// (its traffic, every car's race state with its race controller, the props
// and the race clocks) back to their start; the track scene, if it is one.
TrackScene* ResetTrack(Game& game) {
    if (LevelObjectContainer* objects = game.GetLevelObjectContainer()) objects->ResetForRestart();
    if (CollisionManager* collision = CollisionManager::GetInstance()) collision->ResetZones(false, false);
    auto* track = dynamic_cast<TrackScene*>(game.GetScene());
    if (track) track->ResetRace();
    return track;
}

// The start camera's animation carries each car on its grid dummy. The dummy
// has been hidden since the car was last placed on it, and a hidden node
// hides its children: it is shown while it carries the car (placing the car
// on its slot hides it again).
void CarryOnGridDummy(RaceCar& car, TrackScene* track) {
    const int slot = car.GetGridSlot();
    if (track && slot >= 0 && slot < track->GetGridDummyCount())
        if (zorvex::scene::ISceneNode* dummy = track->GetGridDummy(slot)) dummy->setVisible(true);
    car.AttachToGridSlot(true);
    if (zorvex::scene::ISceneNode* node = car.GetSceneNode()) node->setRotation(zorvex::core::quaternion());
}

// The local player's score of the race: its points, bonus money and drift
// chains.
void ClearPlayerRaceScore(RaceCar& player) {
    player.m_score = 0;
    player.m_pendingScore = 0;
    player.m_bonusMoney = 0;
    player.m_driftChainPoints = 0;
    player.m_driftTotal = 0;
    player.m_driftChainTime = 0.0f;
    player.m_driftMultiplier = player.m_driftMultiplierBase;
    player.m_driftEvents.clear();
}

// Drag race: each car's start rank is the number of the four lanes' cars
// (those that exist) it has on the side away from its right axis (local +X,
// which lies on the driver's left); its drag lane, 3 minus the rank, follows
// from it: "DRAG_LEFT_2" is the lane furthest along that axis, on the
// driver's left. The local player changes gear by hand.
void NumberDragLanes() {
    constexpr int kLanes = 4;
    RaceCar* cars[kLanes] = {};
    for (int i = 0; i < kLanes && i < GetRacerCount(); ++i) cars[i] = GetRacer(i);
    int rank[kLanes] = {};
    for (int i = 0; i < kLanes; ++i)
        for (int j = i + 1; j < kLanes; ++j) {
            if (!cars[i] || !cars[j]) continue;
            ++rank[cars[j]->GetAIDriver()->IsRightOf(i) ? j : i];
        }
    for (int i = 0; i < kLanes; ++i)
        if (cars[i]) cars[i]->SetDragRank(rank[i]);
    if (RaceCar* player = GetRacer(-1))
        if (PlayerCarControls* controls = player->GetControls()) controls->SetGearboxMode(1);
}

} // namespace

void ResetRaceForStart(RaceResetKind kind) {
    Game* game = Game::GetInstance();
    if (!game) return;
    const bool startCamera = kind == RaceResetKind::kStartCamera;
    game->SetRaceHalted(true);
    if (SoundManager* sound = game->GetSoundManager()) {
        sound->StopAllSounds(1.0f);
        for (int group : {4, 5, 7, 8}) sound->RestoreGroupGain(group);
        for (int group : {3, 6}) sound->SetGroupGain(group, 0.0f);
        if (startCamera) sound->SetGroupGain(1, 0.25f * sound->GetGroupSliderVolume(1));
        TrackList* tracks = game->GetTrackList();
        const int trackId = tracks ? tracks->GetValue(game->GetSelectedTrack(), 0) : 0;
        sound->PlayMusic(TrackList::GetMusicSoundId(trackId), 0.1f);
        sound->SetMusicPlaying(false, 0.1f);
        sound->SetAmbientSound(TrackList::GetAmbientSoundId(trackId));
    }
    if (TrafficManager* traffic = game->GetTrafficManager()) traffic->SetEnabled(false);
    TrackScene* track = ResetTrack(*game);
    // The start camera shows the cars on their grid dummies; the camera's
    // screen effect starts over with the race.
    if (startCamera) {
        if (CameraManager* camera = game->GetCameraManager()) camera->ResetScreenEffect();
        if (track) track->SetDummyRootActive(false);
    }
    ForEachRacer([&](RaceCar& car, int) {
        car.ResetPhysics();
        car.DisableControls();
        car.SetControllerType(Car::kPresentation);
        // The car's race reset gives it back its race controller (player,
        // computer or remote); its controls stay off until GO. Each car goes
        // back to the grid slot loading gave it. The start camera keeps the
        // game's hold until its end places the cars.
        if (!startCamera) {
            car.ResetForRace(-1);
            car.PlaceAtGridSlot();
        }
        if (startCamera) {
            CarryOnGridDummy(car, track);
            car.SetStartLineSide(0);
        }
    });
    if (startCamera && track) track->SetDummyRootActive(true);
    if (CameraManager* camera = game->GetCameraManager()) {
        // The start camera is a cut-scene: its bars stay until GO.
        if (startCamera) camera->StartLetterbox();
        camera->Reset(true);
        camera->SetCamera(3, false);
        if (kind == RaceResetKind::kResetCountdown) camera->SetLookBack(false);
    }
    if (startCamera)
        if (PostEffectManager* effects = game->GetPostEffects()) effects->RequestDepthClear();
    if (RewindManager* rewind = RewindManager::GetInstance()) {
        rewind->RefillRewinds();
        if (kind == RaceResetKind::kCountdown) rewind->SetFrozen(true);
    }
    if (kind != RaceResetKind::kCountdown) {
        // A restart keeps the cars: nothing the last attempt counted is
        // carried into this one.
        if (RaceCar* player = GetRacer(-1)) ClearPlayerRaceScore(*player);
        ForEachRacer([&](RaceCar& car, int) {
            car.SetFinished(false);
            car.m_finishPending = false;
            car.m_takedowns = 0;
            car.m_bonusScore = 0;
            car.m_eliminated = false;
            car.ClearRecentContacts();
            car.ClearAwardFlags();
            car.ClearSplits();
            if (startCamera) car.ClearRabbitState();
        });
        game->m_raceScore = 0;
        game->m_raceEvents.clear();
        // The last race's earnings and place bonus were paid at its end:
        // this race earns its own from nothing.
        game->m_raceEarnings = 0;
        game->m_positionBonus = 0;
        if (Hud* hud = Hud::Peek()) hud->ClearTexts();
    }
    if (kind == RaceResetKind::kResetCountdown)
        if (Application* app = Application::GetInstance()) app->ResetControllers();
    if (startCamera && game->GetRaceType() == ERACETYPE_RABBIT)
        if (RabbitRaceZone* zone = game->GetRabbitZone()) zone->SpawnAtRandomPoint();
}

void EndRaceStart() {
    Game* game = Game::GetInstance();
    if (!game) return;
    game->SetRaceHalted(false);
    if (CameraManager* camera = game->GetCameraManager()) camera->Reset(true);
    // The cars stood touching on the grid: at GO none of them has hit another.
    ForEachRacer([](RaceCar& car, int) {
        car.EnableControls();
        car.ClearRecentContacts();
    });
    if (SoundManager* sound = game->GetSoundManager()) {
        for (int group : {1, 3, 6}) sound->RestoreGroupGain(group);
        if (GetRacerCount() > 1) sound->PlaySound2D(38, 0.0f);
    }
}

void RaceCountdown::Start() {
    ResetRaceForStart(m_bMultiplayer ? RaceResetKind::kCountdown : RaceResetKind::kResetCountdown);
    for (bool& cued : m_bCued) cued = false;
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
    if (m_nCountdown < 0) game->ChangeScreen(screenid::kRaceDrive);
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
    EndRaceStart();
    Game* game = Game::GetInstance();
    if (game && game->GetRaceType() == ERACETYPE_DRAG) NumberDragLanes();
    // Outside the drag race the AI keeps the side of the spline it starts on.
    if (game && game->GetRaceType() != ERACETYPE_DRAG)
        ForEachRacer([](RaceCar& car, int) { car.GetAIDriver()->SetStartOffset(car.GetLateralOffset()); });
    if (m_bMultiplayer) {
        if (MpRaceManager* mp = GetRaceManager()) {
            mp->MP_DisconnectMarkedPlayers();
            mp->raceStartTime = GetTimeMs();
        }
    } else if (RewindManager* rewind = RewindManager::GetInstance()) {
        rewind->Reset();
    }
}

void ResetCountdownHandler::Update(int dtMs) {
    Game* game = Game::GetInstance();
    SaveManager* saves = game ? game->GetSaveManager() : nullptr;
    // The drag tutorial comes first in a single-player drag race.
    if (saves && !InMultiplayerGame() && game->GetRaceType() == ERACETYPE_DRAG && saves->GetProfile().oneTimeFlags[1] == 0)
        game->ChangeScreen(screenid::kTutorialMenu);
    RaceCountdown::Update(dtMs);
}

namespace {
// The accelerate pad keeps its state current, so driving starts with it.
void PassTouchToPad(int type, int x, int y, int id) {
    Hud* hud = Hud::Peek();
    if (hud && hud->accelerationZone) hud->accelerationZone->OnTouchHold(type, x, y, id);
}
} // namespace

void ResetCountdownHandler::OnTouch(int type, int x, int y, int id) { PassTouchToPad(type, x, y, id); }

// ---- track preview ---------------------------------------------------------------------

void TrackPreviewHandler::Init() {
    ForEachRacer([](RaceCar& car, int) { car.ResetForRace(-1); });
}

void TrackPreviewHandler::Start() {
    Game* game = Game::GetInstance();
    if (!game) return;
    // The scene starts over first: each car is back with its race
    // controller, and those are the controllers kept for the stop.
    ResetTrack(*game);
    if (CameraManager* camera = game->GetCameraManager()) camera->Reset(true);
    m_savedControllers.clear();
    ForEachRacer([&](RaceCar& car, int) {
        m_savedControllers.push_back(car.GetControllerType());
        car.SetControllerType(Car::kAI);
    });
    game->SetRaceHalted(true);
}

void TrackPreviewHandler::OnKey(int type, int player) {
    (void)player;
    if (type != 0) return;
    if (Game* game = Game::GetInstance()) game->ChangeScreen(screenid::kRaceStartCamera, true);
}

void TrackPreviewHandler::OnTouch(int type, int x, int y, int id) {
    (void)x, (void)y, (void)id;
    if (type != 2) return;
    if (Game* game = Game::GetInstance()) game->ChangeScreen(screenid::kRaceStartCamera, true);
}

void TrackPreviewHandler::Stop() {
    Game* game = Game::GetInstance();
    if (!game) return;
    game->SetRaceHalted(false);
    ForEachRacer([&](RaceCar& car, int i) {
        car.ResetForRace(-1);
        if (static_cast<std::size_t>(i) < m_savedControllers.size())
            car.SetControllerType(m_savedControllers[static_cast<std::size_t>(i)]);
    });
    if (CameraManager* camera = game->GetCameraManager()) camera->Reset(true);
}

// ---- start camera ----------------------------------------------------------------------

void RaceStartCameraHandler::Start() { ResetRaceForStart(RaceResetKind::kStartCamera); }

void RaceStartCameraHandler::Update(int dtMs) {
    (void)dtMs;
    ForEachRacer([](RaceCar& car, int) {
        car.PlaceOnGridSlotNode();
        car.SetRpm2500();
    });
}

void RaceStartCameraHandler::OnTouch(int type, int x, int y, int id) { PassTouchToPad(type, x, y, id); }

void RaceStartCameraHandler::OnRaceEnd() {
    if (Game* game = Game::GetInstance()) game->ChangeScreen(screenid::kRaceDrive);
}

void RaceStartCameraHandler::Stop() {
    Game* game = Game::GetInstance();
    if (!game) return;
    ForEachRacer([](RaceCar& car, int) {
        car.AttachToGridSlot(false);
        car.ResetForRace(-1);
        car.PlaceAtGridSlot();
    });
    ForEachRacer([](RaceCar& car, int) { car.GetAIDriver()->SetStartOffset(car.GetLateralOffset()); });
    if (auto* track = dynamic_cast<TrackScene*>(game->GetScene())) track->SetDummyRootActive(false);
    EndRaceStart();
    // GO: the bars go at the camera's next frame, the race is driven without them.
    if (CameraManager* camera = game->GetCameraManager()) {
        camera->StopLetterbox(true);
        camera->StartScreenEffect(true);
    }
    if (RewindManager* rewind = RewindManager::GetInstance()) rewind->Reset();
}
