/*
 * Runs the screen on which the player scrubs the race history. Start opens the rewind in
 * RewindManager, and Update turns held buttons and keys into one signed step per frame. OnTouch
 * and OnKey never leave the screen themselves: they call StopRewind, and Update changes the screen
 * once the manager no longer reports a rewind. Stop undoes what Start set up, namely the loop
 * sound, the ducked mix, the button touches and the camera, while Pause and Resume only suspend
 * and restore the mix and drop held touches.
 */
#include "states/RewindHandler.h"

#include "application/Game.h"
#include "application/ScreenIds.h"
#include "ai/CameraManager.h"
#include "zorvex/core/vector3d.h"
#include "input/KeyStateReceiver.h"
#include "objects/LevelObjectContainer.h"
#include "render/PostEffectManager.h"
#include "sound/SoundManager.h"
#include "states/CrashHandler.h"
#include "ui/hud/Hud.h"
#include "world/RewindManager.h"
#include "world/TrackScene.h"
#include "zorvex/video/IVideoDriver.h"

namespace {

constexpr int kRewindLoopSound = 344;
constexpr int kButtonReleaseSound = 345;
constexpr int kRewindEndSound = 343;

// A missing button counts as not held, so callers need no null check.
bool Held(const HudSprite* button) { return button && button->IsPressed(); }

// The back, forward and resume buttons answer touches while this screen
// shows them; the HUD makes them with their touches off.
void TakeButtonTouches(bool on) {
    Hud* hud = Hud::Peek();
    if (!hud) return;
    for (HudSprite* button : {hud->rewindBackButton, hud->rewindForwardButton, hud->rewindResumeButton})
        if (button) button->SetTouchEnabled(on);
}

} // namespace

void RewindHandler::Start() {
    Game* game = Game::GetInstance();
    if (!game) return;
    RewindManager* rewind = RewindManager::Peek();
    // With auto end off, the rewind is meant to last until StopRewind is called from the resume
    // button or key.
    if (rewind) rewind->SetAutoEnd(false);
    if (PostEffectManager* effects = game->GetPostEffects()) effects->RequestDepthClear();
    m_nRunTime = 0;
    if (rewind) rewind->StartRewind(0);
    EnterDuckedMix(0.1f);
    m_fSpeed = 0.0f;
    m_nLastStep = 0;
    CameraManager* camera = game->GetCameraManager();
    // Camera 5 is swapped for camera 3 while scrubbing; the flag lets Stop bring 5 back only if it
    // was active here.
    m_bCameraWasCinematic = camera && camera->GetCameraIndex() == 5;
    if (m_bCameraWasCinematic) camera->SetCamera(3, false);
    m_bBackHeld = m_bForwardHeld = false;
    TakeButtonTouches(true);
    if (SoundManager* sound = SoundManager::Peek()) {
        const zorvex::core::vector3df origin;
        m_rewindSound = sound->PlaySound(kRewindLoopSound, &origin, 0.0f, 1.0f, 10.0f);
        // The loop is started once and paused at once, so Update only has to resume or pause this
        // one emitter as the history moves or rests.
        sound->PauseEmitter(m_rewindSound, 0.0f);
    }
}

void RewindHandler::Update(int dtMs) {
    Game* game = Game::GetInstance();
    if (!game) return;
    m_nRunTime += dtMs;
    if (LevelObjectContainer* objects = game->GetLevelObjectContainer()) objects->UpdateVisibility();
    // With both buttons held the forward one wins, since it is assigned last.
    if (m_bBackHeld) m_fSpeed = kButtonSpeed;
    if (m_bForwardHeld) m_fSpeed = -kButtonSpeed;
    // The keys are applied last and win over the buttons.
    const std::uint32_t held = game->GetKeyMask(KeyStateReceiver::kHeld, 0);
    // Among the keys the order is the other way round, so back wins. Holding the back button (25)
    // together with a forward key gives -10, a slower step forward in time.
    if (held & (keybits::kRewindForward2 | keybits::kRewindForward)) m_fSpeed = -kKeySpeed;
    if (held & (keybits::kRewindBack2 | keybits::kRewindBack)) m_fSpeed = kKeySpeed;
    m_bMoving = m_fSpeed < -0.1f || m_fSpeed > 0.1f;
    RewindManager* rewind = RewindManager::Peek();
    if (SoundManager* sound = SoundManager::Peek()) {
        const bool playing = sound->IsPlaying(m_rewindSound);
        // In limit state 1 the loop falls silent even though a button is still held; the step
        // itself is still passed to the manager.
        const bool atLimit = rewind && rewind->GetLimitState() == 1;
        if (m_bMoving && !atLimit) {
            if (!playing) sound->ResumeEmitter(m_rewindSound, 0.0f);
        } else if (playing) {
            sound->PauseEmitter(m_rewindSound, 0.0f);
        }
    }
    if (!m_bMoving) m_fSpeed = 0.0f;
    // Positive steps go back in time: the back button gives 25, the back key 10, and an idle frame
    // 0.
    m_nLastStep = static_cast<int>(m_fSpeed);
    if (rewind) rewind->StepRewind(m_nLastStep);
    // The rewind's step is the only world movement of the frame: the race
    // audio follows it, the physics does not run backwards.
    if (auto* track = dynamic_cast<TrackScene*>(game->GetScene())) track->UpdateRaceAudio(m_nLastStep);
    // This is the way out of the screen, and it is also taken when there is no rewind manager. The
    // tutorial returns to its own screen instead of the normal drive screen.
    if (!rewind || !rewind->IsRewinding())
        game->ChangeScreen(CurrentStateIs("GS_Tutorial") ? screenid::kTutorial : screenid::kRaceDrive);
    // Only the crash blur is ended here; any other running effect is left alone until Stop.
    if (PostEffectManager* effects = game->GetPostEffects())
        if (effects->GetCurrentEffectId() == CrashHandler::kBlurEffect) effects->Disable();
    // The speed must be built anew from the held inputs each frame; without this reset the history
    // would keep moving after a release.
    m_fSpeed = 0.0f;
}

void RewindHandler::OnTouch(int type, int x, int y, int id) {
    PauseButtonTapped(type, x, y, id);
    Hud* hud = Hud::Peek();
    if (!hud) return;
    if (hud->rewindBackButton) hud->rewindBackButton->OnTouchHold(type, x, y, id);
    if (hud->rewindForwardButton) hud->rewindForwardButton->OnTouchHold(type, x, y, id);
    // The old states are kept so that a release shows up as a change from held to not held, which
    // plays the release sound once.
    const bool backWas = m_bBackHeld, forwardWas = m_bForwardHeld;
    m_bBackHeld = Held(hud->rewindBackButton);
    m_bForwardHeld = Held(hud->rewindForwardButton);
    if ((backWas && !m_bBackHeld) || (forwardWas && !m_bForwardHeld))
        if (SoundManager* sound = SoundManager::Peek()) sound->PlaySound2D(kButtonReleaseSound, 0.0f);
    if (hud->rewindResumeButton && hud->rewindResumeButton->OnTouchTap(type, x, y, id))
        if (RewindManager* rewind = RewindManager::Peek()) rewind->StopRewind();
}

void RewindHandler::OnKey(int type, int player) {
    PauseKeyAfterGate(type, player, m_nRunTime);
    Game* game = Game::GetInstance();
    // The pause key above is handled for every event type, but ending the rewind needs a fresh
    // press.
    if (!game || type != KeyStateReceiver::kPressed) return;
    if (!(game->GetKeyMask(KeyStateReceiver::kPressed, player) & (keybits::kRewind | keybits::kResumeFromRewind)))
        return;
    if (CameraManager* camera = game->GetCameraManager()) camera->SetCamera(3, false);
    if (RewindManager* rewind = RewindManager::Peek()) rewind->StopRewind();
}

void RewindHandler::Render() {
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    Hud* hud = Hud::Peek();
    if (!driver || !hud) return;
    driver->beginScene2D();
    for (HudSprite* button : {hud->pauseButton, hud->rewindResumeButton, hud->rewindBackButton, hud->rewindForwardButton})
        if (button) button->Draw();
    driver->endScene2D();
}

void RewindHandler::Stop() {
    Game* game = Game::GetInstance();
    if (!game) return;
    if (SoundManager* sound = SoundManager::Peek()) {
        sound->PlaySound2D(kRewindEndSound, 0.0f);
        sound->StopSound(m_rewindSound, 0.0f);
    }
    // Dropping the handle keeps later code from addressing the stopped emitter.
    m_rewindSound = QanEmitterHandle();
    TakeButtonTouches(false);
    LeaveDuckedMix(0.1f);
    if (PostEffectManager* effects = game->GetPostEffects()) effects->Disable();
    if (m_bCameraWasCinematic)
        if (CameraManager* camera = game->GetCameraManager()) camera->SetCamera(5, false);
}

void RewindHandler::Pause() {
    SuspendDuckedMix();
    if (Hud* hud = Hud::Peek()) hud->ResetTouches();
    // Clearing the flags along with the HUD touches means no button counts as held after the
    // pause, and the next touch plays no release sound for it.
    m_bBackHeld = m_bForwardHeld = false;
}

void RewindHandler::Resume() { RestoreDuckedMix(0.1f); }
