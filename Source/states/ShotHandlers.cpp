/*
 * Runs four short camera shots that interrupt a race and then hand control back to driving. Start
 * takes over the camera, time or sound and notes what must come back, Update advances the shot,
 * and Stop undoes the changes. Three of the shots count down the game frame time, while the bonus
 * shot waits for the player's tap. Ending a shot only requests the driving screen, so the
 * restoring belongs in Stop, which has to cope with a shot that was cut short or never fully set
 * up.
 */
#include "states/ShotHandlers.h"

#include <cstdio>

#include "cars/RaceCar.h"
#include "application/Game.h"
#include "application/ScreenIds.h"
#include "application/GameUtils.h"
#include "cars/CarCounterSet.h"
#include "cars/CarData.h"
#include "ai/CameraManager.h"
#include "objects/LevelObjectContainer.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/core/quaternion.h"
#include "input/KeyStateReceiver.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "render/PostEffectManager.h"
#include "render/RaceSceneManager.h"
#include "sound/SoundManager.h"
#include "states/CrashHandler.h"
#include "states/RaceStates.h"
#include "ui/SpriteFont.h"
#include "ui/SpriteManager.h"
#include "ui/TextManager.h"
#include "ui/hud/Hud.h"
#include "world/RaceWorld.h"
#include "world/SlowMotion.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/video/IVideoDriver.h"

namespace {

constexpr int kTakedownEffect = 15;
constexpr int kTakedownCamera = 21;
constexpr int kFocusCamera = 5;
constexpr int kStallBonus = 4;
constexpr int kStallMs = 2000;
constexpr int kShutterClosedSound = 403;
// The bonus shot's bars: opaque black.
const zorvex::video::SColor kBarColour(255, 0, 0, 0);

// Null when there is no game, so each use tests the result.
CameraManager* Camera() {
    Game* game = Game::GetInstance();
    return game ? game->GetCameraManager() : nullptr;
}

// Only asks for the screen change and restores nothing itself; code after the call still runs.
void AskForDriving() {
    if (Game* game = Game::GetInstance()) game->ChangeScreen(screenid::kRaceDrive);
}

} // namespace

// ---- takedown ----------------------------------------------------------------------------

void TakedownHandler::Start() {
    Game* game = Game::GetInstance();
    RaceCar* player = GetRacer(-1);
    m_nRemaining = kLengthMs;
    // The victim is kept as its racer index.
    const int victim = player ? player->GetTakedownVictim() : -1;
    // The sign is tested first because GetRacer(-1) is how this code fetches the player's own car,
    // which must not become the victim.
    m_pVictim = victim >= 0 ? GetRacer(victim) : nullptr;
    // Nothing to show without a victim: back to driving at once.
    if (!m_pVictim) {
        m_nRemaining = 0;
        AskForDriving();
        return;
    }
    m_pVictim->DisableControls();
    // Remembered for the whole shot: the crash sound and the first camera view use it, and Stop()
    // puts the car back there.
    m_victimPosition = m_pVictim->GetPosition();
    EnterDuckedMix(0.1f);
    if (SoundManager* sound = SoundManager::Peek())
        m_crashSound = sound->PlaySoundEvent(
            CarData::GetCrashSoundEvent(m_pVictim->GetModelId(), m_pVictim->m_heavyCrash != 0), &m_victimPosition, 0.0f,
            1.0f, 10.0f);
    if (player) {
        // Saved so that Stop() can return the car to the same controller type.
        m_nSavedController = player->GetControllerType();
        player->SetCrashSuppressed(true);
        // The nitro gauge comes back as it was when the shot began.
        if (CarCounterSet* counters = player->GetCounters()) m_nSavedGauge = counters->GetValue(0);
    }
    if (CameraManager* camera = Camera()) camera->LookAtPoint(m_victimPosition, kTakedownCamera);
    // Time is slowed only outside multiplayer. Stop() makes the same test, so the slowdown is
    // ended only where it was begun.
    if (!InMultiplayerGame()) SetSlowMotion(9999.0f, 0.0f, 200.0f, 200.0f);
    if (PostEffectManager* effects = game ? game->GetPostEffects() : nullptr) {
        effects->SetEffect(kTakedownEffect);
        if (RaceSceneManager* scene = GetRaceSceneManager()) scene->SetPostEffectActive(false);
    }
}

void TakedownHandler::Update(int dtMs) {
    (void)dtMs;
    if (!m_pVictim) return;
    m_nRemaining -= GetGameFrameTime();
    // Halves the speed on every call, so 40 becomes 20, then 10: the wreck slides to rest and does
    // not halt at once. Stop() sets the remaining speed to zero.
    m_pVictim->SetVelocity(m_pVictim->GetLocalVelocity() * 0.5f);
    if (m_nRemaining <= 0) AskForDriving();
    // Follows the car where it is now, whereas the saved position stays at the place of the crash.
    if (CameraManager* camera = Camera()) camera->SetLookAtPoint(m_pVictim->GetPosition());
}

void TakedownHandler::Stop() {
    // A start without a victim changed nothing.
    if (!m_pVictim) return;
    Game* game = Game::GetInstance();
    RaceCar* player = GetRacer(-1);
    if (player) player->SetCrashSuppressed(false);
    // In multiplayer the local player has its own racer index; otherwise the player is racer 0.
    if (CameraManager* camera = Camera()) camera->SetTarget(InMultiplayerGame() ? GetLocalRacerIndex() : 0, false);
    if (!InMultiplayerGame()) EndSlowMotion();
    if (player) {
        player->SetLastTakedownVictim(-1);
        player->SetControllerType(m_nSavedController);
    }
    m_pVictim->EnableControls();
    m_pVictim->SetVelocity(zorvex::core::vector3df());
    // Undoes the slide seen during the shot. It comes before RepositionOnTrack() so that the car
    // is put back on the track from the place of the crash.
    m_pVictim->SetPosition(m_victimPosition);
    m_pVictim->RepositionOnTrack(-1.0f, true, false);
    m_pVictim->SetCrashed(false);
    SaveManager* saves = game ? game->GetSaveManager() : nullptr;
    // No separate test of game is needed, since saves can be non-null only when game is.
    if (saves && game->IsCareerRace()) {
        const PlayerProfile& profile = saves->GetProfile();
        // The random draw stands last, so it is made only in a career race where this bonus is
        // active for the race type.
        if (profile.IsBonusActiveForRaceType(game->GetRaceType()) && profile.GetActiveBonus() == kStallBonus &&
            RandomInt(0, 99) < 50)
            m_pVictim->SetAiStopTime(kStallMs);
    }
    if (CarCounterSet* counters = player ? player->GetCounters() : nullptr) counters->SetValue(0, m_nSavedGauge);
    if (PostEffectManager* effects = game ? game->GetPostEffects() : nullptr) effects->Disable();
    // Marks the shot as undone: a further Stop() or Update() returns at once. The victim must not
    // be used below this line.
    m_pVictim = nullptr;
    if (player) player->ClearControlFlags();
    if (CameraManager* camera = Camera()) {
        camera->StopLookingAtObject();
        camera->Reset(true);
        camera->SetCamera(3, false);
    }
    if (SoundManager* sound = SoundManager::Peek()) sound->StopSound(m_crashSound, 1.5f);
    // Forgets the handle once its sound has been told to stop, so a later shot cannot act on the
    // old one.
    m_crashSound = QanEmitterHandle();
    LeaveDuckedMix(0.1f);
}

// Touches only the sound mix; the victim and the saved values stay in place for Stop().
void TakedownHandler::Pause() { SuspendDuckedMix(); }

void TakedownHandler::Resume() { RestoreDuckedMix(0.1f); }

// ---- bonus shot ----------------------------------------------------------------------------

void BonusShotHandler::Start() {
    if (SoundManager* sound = SoundManager::Peek()) sound->StartDim(1.0f);
    if (RaceCar* player = GetRacer(-1)) {
        player->m_driftAccumulator = 0.0f;
        // One bonus shot per lap: the drift hint stays off until the next one.
        player->m_driftHintShown = 1;
        // The money is credited as the shot starts, so cutting the shot short does not lose it.
        // The amount drawn later is only for show.
        player->m_bonusMoney += kBonus;
    }
    m_nRunTime = 0;
    // Time stands still once the 225 ms ramp is over.
    SetSlowMotion(500.0f, 0.0f, 225.0f, 200.0f);
    m_bSetUp = false;
    // Stands for no camera saved yet. It stays so until Update() does its set-up, and Stop() then
    // leaves the camera alone.
    m_nSavedCamera = -1;
    m_fShutter = 0.0f;
    m_nShutterDirection = 1;
    m_bShutterOn = false;
    m_nBonus = kBonus;
    // A value of -1 means no sample; turning the camera needs two real ones.
    m_nTouchX = m_nTouchXBefore = -1;
    m_bRotating = false;
    m_step.makeIdentity();
    m_rotation.makeIdentity();
    // Continue appears once the bars have opened.
    if (Hud* hud = Hud::Peek(); hud && hud->tapZone) hud->tapZone->SetVisible(false);
}

void BonusShotHandler::Update(int dtMs) {
    m_nRunTime += dtMs;
    // Cleared on every call, so nothing gathers in it while the shot is up.
    if (RaceCar* player = GetRacer(-1)) player->m_driftAccumulator = 0.0f;
    Hud* hud = Hud::Peek();
    HudElement* proceed = hud ? hud->tapZone : nullptr;
    if (proceed)
        proceed->SetCornerColors(proceed->IsPressed() ? zorvex::video::SColor(200, 255, 200, 100)
                                                      : zorvex::video::SColor(255, 255, 255, 255));
    // A dtMs of 0 is the sign that the slowdown from Start() has reached a standstill. The camera
    // and the bars wait for that, and the flag keeps this block from running twice.
    if (!m_bSetUp && dtMs == 0) {
        m_bSetUp = true;
        m_fShutter = 0.0f;
        m_nShutterDirection = 1;
        m_bShutterOn = true;
        if (CameraManager* camera = Camera()) {
            // Must be read before the shot's own camera is selected, or the way back would be
            // lost.
            m_nSavedCamera = camera->GetCameraIndex();
            camera->SetCamera(17 + RandomInt(0, 3), false);
        }
    }
    if (m_bShutterOn) {
        // Uses the frame time because dtMs is 0 by now. The bars move by 10 per second, so a 20 ms
        // frame adds 0.2 and closing takes about 100 ms.
        m_fShutter += static_cast<float>(m_nShutterDirection * GetGameFrameTime()) * 10.0f / 1000.0f;
        // Fully closed: the value is held at 1 and the direction turns, so the next frames open
        // the bars again.
        if (m_fShutter >= 1.0f) {
            m_fShutter = 1.0f;
            m_nShutterDirection = -1;
            if (SoundManager* sound = SoundManager::Peek()) sound->PlaySound2D(kShutterClosedSound, 0.0f);
        } else if (m_nShutterDirection < 0 && m_fShutter < kOpenShutter) {
            m_fShutter = kOpenShutter;
            m_nShutterDirection = 0;
            if (proceed) proceed->SetVisible(true);
            m_bRotating = true;
        }
    }
    if (m_bRotating && m_nTouchX >= 0 && m_nTouchXBefore >= 0) {
        // Five units of sideways movement make one degree, so a drag from 100 to 125 gives 5
        // degrees.
        const float degrees = static_cast<float>(m_nTouchX - m_nTouchXBefore) / 5.0f;
        zorvex::core::quaternion turn;
        // The factor is pi / 180, as the angle is wanted in radians; the turn is about the
        // vertical axis.
        turn.fromAngleAxis(degrees * 0.017453292f, zorvex::core::vector3df(0.0f, 1.0f, 0.0f));
        zorvex::core::quaternion previous = m_step;
        // Blends the last step with the new turn to smooth the motion. After a step of no turn, a
        // drag worth 5 degrees moves the camera by 3.
        m_step.slerp(previous, turn, 0.6f);
        m_rotation = m_rotation * m_step;
        if (CameraManager* camera = Camera()) camera->SetRotationOffset(m_rotation, true);
        // Marks the movement as used. Without this, every further Update() would apply the same
        // drag again until a new touch came in.
        m_nTouchXBefore = -1;
    }
}

void BonusShotHandler::OnTouch(int type, int x, int y, int id) {
    Hud* hud = Hud::Peek();
    HudElement* proceed = hud ? hud->tapZone : nullptr;
    // Dragging counts only for the first finger, and only once the button is visible.
    if (proceed && proceed->IsVisible() && id == 0) {
        if (type == 1) {
            m_nTouchXBefore = m_nTouchX;
            m_nTouchX = x;
        } else {
            // Any other touch type drops both samples, so the next drag starts afresh and does not
            // jump from where the last one ended.
            m_nTouchX = m_nTouchXBefore = -1;
        }
    }
    // The pause button has first claim on a touch, so pausing cannot also end the shot.
    if (PauseButtonTapped(type, x, y, id)) return;
    if (!proceed || !proceed->IsVisible() || !proceed->OnTouchTap(type, x, y, id)) return;
    proceed->SetVisible(false);
    CameraManager* camera = Camera();
    // The camera goes back here already. Stop() compares the indices, so it does not select the
    // same camera a second time.
    if (camera && m_nSavedCamera >= 0) camera->SetCamera(m_nSavedCamera, false);
    m_bShutterOn = false;
    if (SoundManager* sound = SoundManager::Peek()) sound->CancelDim(1.0f);
    if (camera) camera->SetRotationOffset(zorvex::core::quaternion(), false);
    m_bRotating = false;
    AskForDriving();
}

// The run time is passed on for the gate. It grows by dtMs and so stands still once time does.
void BonusShotHandler::OnKey(int type, int player) { PauseKeyAfterGate(type, player, m_nRunTime); }

void BonusShotHandler::Render() {
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    Hud* hud = Hud::Peek();
    // Returns before beginScene2D(). Past that call there must be no early return, or endScene2D()
    // would be skipped.
    if (!driver) return;
    driver->beginScene2D();
    if (m_bShutterOn && m_fShutter != 0.0f) {
        const auto& size = driver->getCurrentRenderTargetSize();
        // Each bar takes up to half the height: on a target 320 high, a shutter of 0.5 gives 80
        // and a closed one 160.
        const int bar = static_cast<int>(m_fShutter * static_cast<float>(size.Height) * 0.5f);
        DrawSolidBars(*driver, bar, kBarColour);
    }
    HudElement* proceed = hud ? hud->tapZone : nullptr;
    if (proceed && proceed->IsVisible()) {
        SpriteManager* sprites = SpriteManager::Peek();
        auto* font =
            sprites ? dynamic_cast<SpriteFont*>(sprites->GetSprite("Sprites/menu_font_medium.bsprite")) : nullptr;
        TextManager* texts = GetTextManager();
        // A missing font costs only the title and the amount; the button is still drawn, so the
        // player can go on.
        if (font) {
            const char* title = texts ? texts->GetString(0x10061) : nullptr;
            font->DrawString(title ? title : "", 240, 10, 1, 255, 0, -1, nullptr);
            char money[32] = {};
            TextManager::FormatMoney(m_nBonus, money, sizeof money, 2);
            font->DrawString(money, 240, 28, 1, 255, 0, -1, nullptr);
        }
        proceed->Draw();
    }
    if (hud && hud->pauseButton) hud->pauseButton->Draw();
    driver->endScene2D();
}

void BonusShotHandler::Stop() {
    EndSlowMotion();
    CameraManager* camera = Camera();
    // Covers a shot that ends without the tap, when its camera is still selected. A saved index of
    // -1 means the set-up never ran and there is nothing to put back.
    if (camera && m_nSavedCamera >= 0 && m_nSavedCamera != camera->GetCameraIndex())
        camera->SetCamera(m_nSavedCamera, false);
    if (SoundManager* sound = SoundManager::Peek()) sound->CancelDim(0.1f);
}

void BonusShotHandler::Pause() {
    if (SoundManager* sound = SoundManager::Peek()) sound->SuspendDim(0.1f);
}

void BonusShotHandler::Resume() {
    if (SoundManager* sound = SoundManager::Peek()) sound->ReapplyDim(0.0f);
}

// ---- object focus ----------------------------------------------------------------------------

void ObjectFocusHandler::Start() {
    if (CameraManager* camera = Camera()) {
        const LevelObjectContainer* objects = LevelObjectContainer::Peek();
        // Without an object container the camera looks at the world origin.
        camera->LookAtPoint(objects ? objects->GetFocusPosition() : zorvex::core::vector3df(), kFocusCamera);
    }
    m_nRemaining = kLengthMs;
}

void ObjectFocusHandler::Update(int dtMs) {
    (void)dtMs;
    m_nRemaining -= GetGameFrameTime();
    // Ends only below zero, so a countdown that lands exactly on 0 lasts one more update.
    if (m_nRemaining < 0) AskForDriving();
}

void ObjectFocusHandler::Stop() {
    if (CameraManager* camera = Camera()) camera->StopLookingAtObject();
}

// ---- slow-motion shot ----------------------------------------------------------------------------

void SlowMotionShotHandler::Start() {
    if (Game* game = Game::GetInstance()) game->SetRacing(true);
    // The slowdown is not meant to run out by itself; Stop() ends it together with the shot.
    SetSlowMotionImmediate(99999.0f, kTimeFactor);
    m_nRemaining = kLengthMs;
}

void SlowMotionShotHandler::Update(int dtMs) {
    (void)dtMs;
    m_nRemaining -= GetGameFrameTime();
    if (m_nRemaining < 0) {
        AskForDriving();
        return;
    }
    CameraManager* camera = Camera();
    // The swing starts once the remaining time falls below kSwingFromMs. Testing for a running
    // transition keeps later frames from starting it anew.
    if (!camera || m_nRemaining >= kSwingFromMs || camera->IsTransitionActive()) return;
    CameraParams preset{};
    preset.m_fFov = 55.0f;
    RaceCar* player = GetRacer(-1);
    if (zorvex::scene::ICameraSceneNode* node = camera->GetCameraNode(); node && player)
        preset.m_vPosition = player->InverseRotateVector(node->getAbsolutePosition() - player->GetPosition());
    preset.m_vTarget = zorvex::core::vector3df(0.0f, 0.0f, 1.0f);
    camera->StartTransition(preset, kSwingFromMs, 0.5f, nullptr, true, kNoCameraIndex);
    // The chase camera swings in from where the shot's camera stood.
    camera->SetScriptedMode(CAMKIND_TO_CHASE);
}

void SlowMotionShotHandler::Stop() {
    // Takes back the racing flag set in Start(), whether the countdown ran out or the shot was cut
    // short.
    if (Game* game = Game::GetInstance()) game->SetRacing(false);
    StopSlowMotion();
}
