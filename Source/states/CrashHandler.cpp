/*
 * Runs the interruption after a crash and puts the car back on the track. Start notes the crash
 * position and damage, takes the controls away and sets up sound, camera and blur; Update counts
 * the time; Stop hands the controls and the normal speed back. In single player the recording
 * freezes after the time limit until the rewind key is pressed, unless the profile asks for
 * automatic recovery, while in multiplayer the race goes on by itself. A Start needs its Stop,
 * which relies on the values Start stored. The free functions handle the ducked mix and the pause
 * requests.
 */
#include "states/CrashHandler.h"

#include "cars/RaceCar.h"
#include "application/Game.h"
#include "application/ScreenIds.h"
#include "application/StateManager.h"
#include "cars/CarData.h"
#include "ai/CameraManager.h"
#include "zorvex/core/vector3d.h"
#include "input/KeyStateReceiver.h"
#include "objects/LevelObjectContainer.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "render/PostEffect.h"
#include "render/PostEffectManager.h"
#include "render/RaceSceneManager.h"
#include "sound/SoundManager.h"
#include "states/GameState.h"
#include "states/RaceStates.h"
#include "states/States.h"
#include "states/ScreenTable.h"
#include "ui/hud/Hud.h"
#include "world/RaceInterpolator.h"
#include "world/RaceWorld.h"
#include "world/RewindManager.h"
#include "world/SlowMotion.h"
#include "zorvex/video/IVideoDriver.h"

namespace {

constexpr int kCrashRewardEvent = 20;
constexpr int kRewindHandlerIndex = 14;
// The reposition after a crash: second gear at 75 km/h straight ahead.
constexpr int kRestartGear = 2;
// 75 km/h divided by 3.6 gives 20.8333 metres per second.
constexpr float kRestartSpeed = 20.833334f;

// Player profile byte 84: the crash puts the car back by itself.
bool AutoRecoverProfile() {
    // Without a game or a save manager the answer is false, which leads to the rewind offer.
    Game* game = Game::GetInstance();
    SaveManager* saves = game ? game->GetSaveManager() : nullptr;
    return saves && saves->GetProfile().oneTimeFlags[0] == 1;
}

void DrawHudButton(HudSprite* button) {
    if (button) button->Draw();
}

} // namespace

// The cast gives null when slot 7 is empty or holds a handler of a different type.
CrashHandler* GetCrashHandler() { return dynamic_cast<CrashHandler*>(GetHandlerRegistry()[7]); }

void EnterDuckedMix(float fade) {
    if (SoundManager* sound = SoundManager::Peek()) {
        sound->StartDim(fade);
        sound->PauseMusic(fade);
    }
}

// Undoes EnterDuckedMix in reverse order: the music comes back first, then the dimming ends.
void LeaveDuckedMix(float fade) {
    if (SoundManager* sound = SoundManager::Peek()) {
        sound->ResumeMusic(fade);
        sound->CancelDim(fade);
    }
}

// The dimming is suspended rather than cancelled, so RestoreDuckedMix can apply it again.
void SuspendDuckedMix() {
    if (SoundManager* sound = SoundManager::Peek()) {
        sound->SuspendDim(0.1f);
        sound->ResumeMusic(0.1f);
    }
}

void RestoreDuckedMix(float fade) {
    if (SoundManager* sound = SoundManager::Peek()) {
        sound->PauseMusic(fade);
        sound->ReapplyDim(fade);
    }
}

// The limit itself is still refused: a release at 500 ms does nothing, one at 501 ms opens the
// menu. The caller's counter goes back to 0, so the next release needs more than 500 ms again.
void PauseKeyAfterGate(int type, int player, int& runTime) {
    Game* game = Game::GetInstance();
    if (!game || type != KeyStateReceiver::kReleased) return;
    if (!(game->GetKeyMask(KeyStateReceiver::kReleased, player) & keybits::kPause)) return;
    if (runTime <= CrashHandler::kPauseGateMs) return;
    runTime = 0;
    game->ChangeScreen(screenid::kInGameMenu);
}

// True means that the button took the tap, even when the pause menu is already open and no screen
// change is asked for.
bool PauseButtonTapped(int type, int x, int y, int id) {
    Hud* hud = Hud::Peek();
    Game* game = Game::GetInstance();
    if (!hud || !hud->pauseButton || !game || !hud->pauseButton->OnTouchTap(type, x, y, id)) return false;
    if (GetCurrentStateId() != screenid::kInGameMenu) game->ChangeScreen(screenid::kInGameMenu);
    return true;
}

bool CurrentStateIs(const char* name) {
    Game* game = Game::GetInstance();
    GameState* state = game ? game->GetCurrentState() : nullptr;
    return state && state->IsNamed(name);
}

void CrashHandler::Start() {
    Game* game = Game::GetInstance();
    if (!game) return;
    RaceCar* car = GetRacer(-1);
    const bool multiplayer = InMultiplayerGame();
    // Two clocks start together. m_nRunTime serves the pause gate and can be reset by it;
    // m_nElapsed times the crash, so a pause request does not make the crash longer.
    m_nRunTime = 0;
    m_nElapsed = 0;
    // Stop puts the car back at this point, however far it moves in the meantime.
    m_crashPosition = car ? car->GetPosition() : zorvex::core::vector3df();
    m_bCrashActive = true;
    EnterDuckedMix(0.1f);
    if (car) {
        const int event = CarData::GetCrashSoundEvent(car->GetModelId(), car->m_heavyCrash != 0);
        if (SoundManager* sound = SoundManager::Peek())
            m_crashSound = sound->PlaySoundEvent(event, &m_crashPosition, 0.0f, 1.0f, 10.0f);
        car->DisableControls();
    }
    CameraManager* camera = game->GetCameraManager();
    if (multiplayer) {
        if (camera) camera->StartCrashCamera(GetLocalRacerIndex(), kCrashCameraDurationMpMs, -1);
    } else {
        SetSlowMotion(800.0f, 0.3f, 200.0f, 0.0f);
        if (camera) camera->StartCrashCamera(0, kCrashCameraDurationMs, -1);
    }
    m_bCameraWasCinematic = camera && camera->GetCameraIndex() == 5;
    // Camera 5 is replaced by camera 3 for the crash, and the flag tells Stop to bring it back.
    // The flag can be true only with a camera manager, so the pointer needs no second check.
    if (m_bCameraWasCinematic) {
        camera->SetCamera(3, false);
        camera->EndTransition();
    }
    // Stop returns the car to these levels unless a rewind follows.
    if (car) car->SaveDamageLevels();
    if (PostEffectManager* effects = game->GetPostEffects()) {
        effects->SetEffect(CrashHandler::kBlurEffect);
        if (RaceSceneManager* scene = GetRaceSceneManager()) scene->SetPostEffectActive(true);
        // The weights are set only when this slot really holds a grey-weight effect; with a
        // different type the cast gives null and the effect keeps its own values.
        if (auto* blur = dynamic_cast<GreyWeightPostEffect*>(effects->GetEffect(CrashHandler::kBlurEffect))) {
            blur->greyWeight = 0.66f;
            blur->rWeight = blur->gWeight = blur->bWeight = 0.055f;
            blur->whiteInputIntensity = 1.5f;
        }
    }
    // The prompt is for players who must decide for themselves. It uses message slot 3, which
    // OnKey blanks once the rewind key is pressed.
    if (!multiplayer && !AutoRecoverProfile())
        if (LevelObjectContainer* objects = game->GetLevelObjectContainer()) {
            objects->SetMessageTimer(3, 20000);
            objects->SetText(3, "Press Rewind");
        }
}

void CrashHandler::Update(int dtMs) {
    Game* game = Game::GetInstance();
    if (!game) return;
    m_nElapsed += dtMs;
    m_nRunTime += dtMs;
    RewindManager* rewind = RewindManager::Peek();
    if (!InMultiplayerGame()) {
        Hud* hud = Hud::Peek();
        if (hud && hud->rewindButton) {
            // Checked again in each frame, so the button appears as soon as the recording is long
            // enough.
            const bool offered = rewind && rewind->HasEnoughRecording();
            hud->rewindButton->SetVisible(offered);
            hud->rewindButton->SetTouchEnabled(offered);
        }
        // The time must exceed the limit: with 16 ms frames, frame 125 reaches exactly 2000 and
        // still waits, and frame 126 moves on.
        if (m_nElapsed <= kCrashTimeMs) return;
        // The tutorial ignores the automatic recovery and waits for the rewind key like a profile
        // without it.
        if (AutoRecoverProfile() && !CurrentStateIs("GS_Tutorial")) {
            game->ChangeScreen(screenid::kRaceDrive);
            if (CameraManager* camera = game->GetCameraManager()) camera->SetCamera(3, false);
        } else if (rewind) {
            // The crash itself is not recorded while the player decides.
            rewind->SetFrozen(true);
        }
        return;
    }
    if (m_nElapsed <= kCrashTimeMs) return;
    if (!CurrentStateIs("GS_IGM") && !CurrentStateIs("GS_DebriefMP")) {
        game->ChangeScreen(screenid::kRaceDrive);
        return;
    }
    // The player is in a menu over the race: the race goes on underneath
    // without a screen change.
    GS_Race* race = GetRaceState();
    GameStateHandler* drive = GetHandlerRegistry()[6];
    // With no screen change the handover is done by hand: this handler cleans up first, then the
    // handler from slot 6 is installed and started.
    Stop();
    race->SetHandler(drive);
    if (drive) drive->Start();
}

void CrashHandler::OnKey(int type, int player) {
    PauseKeyAfterGate(type, player, m_nRunTime);
    Game* game = Game::GetInstance();
    if (!game || InMultiplayerGame() || type != KeyStateReceiver::kPressed) return;
    if (!(game->GetKeyMask(KeyStateReceiver::kPressed, player) & keybits::kRewind)) return;
    // Update may have frozen the recording, so it is released before the rewind screen takes over.
    if (RewindManager* rewind = RewindManager::Peek()) rewind->SetFrozen(false);
    if (LevelObjectContainer* objects = game->GetLevelObjectContainer()) objects->SetText(3, "");
    game->ChangeScreen(CurrentStateIs("GS_Tutorial") ? screenid::kTutorialRewind : screenid::kRewind);
}

void CrashHandler::OnTouch(int type, int x, int y, int id) { PauseButtonTapped(type, x, y, id); }

void CrashHandler::Render() {
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    Hud* hud = Hud::Peek();
    if (!driver || !hud) return;
    driver->beginScene2D();
    DrawHudButton(hud->pauseButton);
    if (!InMultiplayerGame()) DrawHudButton(hud->rewindButton);
    driver->endScene2D();
}

// Puts the car back, then decides what to keep by looking at the screen that is current by now.
// The state id must therefore already name the next screen when this runs.
void CrashHandler::Stop() {
    Game* game = Game::GetInstance();
    if (!game) return;
    m_bCrashActive = false;
    StopSlowMotion();
    RewindManager* rewind = RewindManager::Peek();
    if (rewind) rewind->SetFrozen(false);
    CameraManager* camera = game->GetCameraManager();
    RaceCar* car = GetRacer(-1);
    if (car) {
        car->EnableControls();
        // The reposition resets the dynamics, so the restart speed comes after it.
        car->SetPosition(m_crashPosition);
        car->RepositionOnTrack(0.0f, true, false);
        car->SetGear(kRestartGear);
        car->SetVelocity(zorvex::core::vector3df(0.0f, 0.0f, kRestartSpeed));
        if (camera) camera->Reset(true);
        car->SetCrashed(false);
        if (LevelObjectContainer* objects = game->GetLevelObjectContainer())
            objects->AwardEventBonus(car, kCrashRewardEvent, 0.0f, 0);
        if (!InMultiplayerGame() || car->GetControls()) car->ClearControlFlags();
    }
    // Comes after the camera reset above, so camera 5 is the last one chosen.
    if (m_bCameraWasCinematic && camera) camera->SetCamera(5, false);
    // A rewind that follows keeps the history, the blur and the saved damage.
    const bool rewindFollows = GetScreenHandler(GetScreenRow(GetCurrentStateId())) ==
                               GetHandlerRegistry()[kRewindHandlerIndex];
    // Slot 14 of the registry is the rewind handler. For a different next screen the history and
    // the interpolation records are dropped, the damage returns to the levels Start saved, and the
    // blur goes off.
    if (!rewindFollows) {
        if (rewind) rewind->Reset();
        if (RaceInterpolator* records = RaceInterpolator::Peek()) records->ClearRecords();
        if (car) car->RestoreDamageLevels();
        if (PostEffectManager* effects = game->GetPostEffects()) effects->Disable();
    }
    if (SoundManager* sound = SoundManager::Peek()) {
        sound->StopSound(m_crashSound, 1.5f);
        // In multiplayer Stop can run underneath the pause menu; the music is then left as the
        // menu has it, while the dimming ends either way.
        if (!CurrentStateIs("GS_IGM")) sound->ResumeMusic(0.1f);
        sound->CancelDim(0.1f);
    }
    // Drops the handle of the stopped sound, so a later Stop cannot act on it.
    m_crashSound = QanEmitterHandle();
}

void CrashHandler::Pause() { SuspendDuckedMix(); }

void CrashHandler::Resume() { RestoreDuckedMix(0.1f); }
