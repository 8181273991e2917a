/*
 * Turns touches and keys into small records and lets Update act on them. OnTouch and OnKey set the
 * camera, look-back and nitro flags, and the pads also send key states to Game when their held
 * state changes. Update then runs in a fixed order: camera, HUD, nitro window, the car's nitro
 * state and camera offset, so the car sees a window that closed in the same frame. GS_Tutorial
 * reads the same records from its lesson steps, so clearing one early can stall a lesson.
 */
#include "states/TutorialDriveHandler.h"

#include <algorithm>
#include <iterator>

#include "application/Game.h"
#include "application/ScreenIds.h"
#include "application/GameUtils.h"
#include "application/StateManager.h"
#include "ai/CameraManager.h"
#include "cars/PlayerCarControls.h"
#include "cars/RaceCar.h"
#include "profile/Settings.h"
#include "render/PostEffectManager.h"
#include "states/RaceDriveHandler.h"
#include "ui/hud/Hud.h"
#include "world/RaceWorld.h"

namespace {

// Without a game or settings this answers 0, which leaves the accelerate pad and the rev meter
// unused, as both need layout 1.
int ControlLayout() {
    Game* game = Game::GetInstance();
    Settings* settings = game ? game->GetSettings() : nullptr;
    return settings ? settings->GetInt(0) : 0;
}

bool IsBraking(RaceCar& car) {
    PlayerCarControls* controls = car.GetControls();
    return controls && controls->HasRequest(INPUT_BRAKE);
}

void SwitchOff(HudElement* element) {
    if (element) element->SetTouchEnabled(false);
}

void SendKey(bool down, std::uint32_t bit) {
    if (Game* game = Game::GetInstance()) game->SetKeyState(down ? 1 : 0, bit, 0);
}

} // namespace

void TutorialDriveHandler::Start() {
    Game* game = Game::GetInstance();
    if (PostEffectManager* effects = game ? game->GetPostEffects() : nullptr) effects->RequestDepthClear();
    m_bSuspended = 0;
    m_nRunTime = 0;
    ResetInputs();
}

// Leaves the suspension, the run time and the time of the last camera switch alone, so the gap
// between camera switches still holds across a reset.
void TutorialDriveHandler::ResetInputs() {
    m_bAccelerate = m_bBrakeTried = m_bCameraRequest = m_bLookBack = 0;
    m_bLeftPadHeld = m_bRightPadHeld = m_bLeftSent = m_bRightSent = 0;
    m_bNitroActive = 0;
    m_nNitroElapsed = 0;
    if (Game* game = Game::GetInstance()) game->m_nitroByte = 0;
    std::fill(std::begin(m_fCameraOffset), std::end(m_fCameraOffset), 0.0f);
    if (Hud* hud = Hud::Peek()) {
        hud->ResetMessages();
        hud->ResetTouches();
    }
}

// Uses the game without a test; Update has already returned if there is none. A request 999 ms
// after the last switch is refused and one at 1000 ms is taken.
void TutorialDriveHandler::UpdateCameraSwitch() {
    Game* game = Game::GetInstance();
    CameraManager* camera = game->GetCameraManager();
    if (camera) camera->SetLookBack(m_bLookBack != 0);
    // The last switch time starts at minus the gap, so a request passes even when the clock reads
    // 0: 0 - (-1000) is 1000.
    const int now = GetTimeMs();
    if (m_bCameraRequest && camera && now - m_nLastCameraSwitchMs >= kCameraSwitchGapMs) {
        m_nLastCameraSwitchMs = now;
        camera->SetCamera(RaceDriveHandler::NextSelectableCamera(camera->GetCameraIndex()), true);
    }
    // A refused request is dropped, not kept for later.
    m_bCameraRequest = 0;
}

// With 16 ms frames the window closes on the 375th update, when the count reaches 6000. The game's
// nitro byte is still 1 in that update and drops to 0 in the next one, through the other branch.
// ClearNitro takes the same path.
void TutorialDriveHandler::UpdateNitroWindow(int dtMs) {
    Game* game = Game::GetInstance();
    if (m_bNitroActive) {
        game->m_nitroByte = 1;
        m_nNitroElapsed += dtMs;
        if (m_nNitroElapsed > kNitroWindowMs - 1) {
            m_bNitroActive = 0;
            m_nNitroElapsed = 0;
        }
    } else if (game->m_nitroByte) {
        game->m_nitroByte = 0;
    }
}

void TutorialDriveHandler::UpdateNitroState() {
    RaceCar* car = GetRacer(-1);
    if (!car) return;
    const int state = car->GetNitroValue(false);
    int wanted = NitroStateForWindow(*car, m_bNitroActive != 0);
    // Braking stops the boost only once the window has closed; an open
    // window keeps running.
    if (!m_bNitroActive && IsBraking(*car)) wanted = -1;
    // SetNitro is called on a change only, not once per frame.
    if (wanted != state) car->SetNitro(wanted);
}

void TutorialDriveHandler::UpdateCameraOffset() { EaseNitroCameraOffset(m_fCameraOffset); }

void TutorialDriveHandler::Update(int dtMs) {
    Game* game = Game::GetInstance();
    if (m_bSuspended || !game) return;
    m_nRunTime += dtMs;
    UpdateCameraSwitch();
    RaceCar* car = GetRacer(-1);
    Hud* hud = Hud::Peek();
    if (hud && hud->revMeter && car && ControlLayout() == 1) hud->revMeter->SetValue(static_cast<float>(car->GetRpm()));
    if (hud) {
        hud->Update(dtMs);
        hud->SetNitroBlink(false);
        // Repeated each frame, after the HUD's own update. The nitro lesson's steps 35 and 36
        // switch the nitro button back on each time they run, and without that the nitro key is
        // ignored in OnKey too.
        SwitchOff(hud->rewindButton);
        SwitchOff(hud->rewindCharges);
        SwitchOff(hud->nitroButton);
    }
    UpdateNitroWindow(dtMs);
    UpdateNitroState();
    UpdateCameraOffset();
}

void TutorialDriveHandler::OnTouch(int type, int x, int y, int id) {
    Game* game = Game::GetInstance();
    Hud* hud = Hud::Peek();
    if (m_bSuspended || !game || !hud) return;
    if (hud->pauseButton && hud->pauseButton->OnTouchTap(type, x, y, id)) game->ChangeScreen(screenid::kInGameMenu);
    // The request lives until the next UpdateCameraSwitch clears it, so lesson step 2 has to read
    // it before then.
    if (hud->cameraButton && hud->cameraButton->OnTouchTap(type, x, y, id)) m_bCameraRequest = 1;
    if (ControlLayout() == 1 && hud->accelerationZone) {
        HudElement* pad = hud->accelerationZone;
        const bool held = pad->OnTouchHold(type, x, y, id);
        // The key is sent when the held state changes, not for every touch event. The record
        // follows the finger and falls back to 0 on release.
        if (held != (m_bAccelerate != 0)) {
            m_bAccelerate = held ? 1 : 0;
            SendKey(held, keybits::kAccelerate);
            if (hud->revMeter) hud->revMeter->SetAlpha(held ? 255 : 0);
        }
        // Only the touch that owns the pad moves the marker; a second finger elsewhere on the
        // screen does not drag it away.
        if (held && pad->GetTouchId() == id && hud->revMeter) ShowPadMarkerAt(hud->revMeter, x, y);
    }
    if (hud->nitroButton && hud->nitroButton->OnTouchHold(type, x, y, id)) m_bNitroActive = 1;
    if (hud->wheel) hud->OnWheelTouch(type, x, y, id);
    if (hud->steerLeftZone || hud->steerRightZone) {
        m_bLeftPadHeld = hud->steerLeftZone && hud->steerLeftZone->OnTouchHold(type, x, y, id) ? 1 : 0;
        m_bRightPadHeld = hud->steerRightZone && hud->steerRightZone->OnTouchHold(type, x, y, id) ? 1 : 0;
        if (m_bLeftPadHeld != m_bLeftSent) {
            m_bLeftSent = m_bLeftPadHeld;
            SendKey(m_bLeftSent != 0, keybits::kSteerLeft);
        }
        if (m_bRightPadHeld != m_bRightSent) {
            m_bRightSent = m_bRightPadHeld;
            SendKey(m_bRightSent != 0, keybits::kSteerRight);
        }
    }
}

void TutorialDriveHandler::OnKey(int type, int player) {
    Game* game = Game::GetInstance();
    if (m_bSuspended || !game) return;
    // A frame with presses and releases brings one call of each kind; each
    // call reads its own kind only, so no key acts twice.
    const std::uint32_t released =
        type == KeyStateReceiver::kReleased ? game->GetKeyMask(KeyStateReceiver::kReleased, player) : 0;
    const std::uint32_t pressed =
        type == KeyStateReceiver::kPressed ? game->GetKeyMask(KeyStateReceiver::kPressed, player) : 0;
    // The run time is set back to 0, so another pause by key needs more than 500 ms of further
    // driving. The pause button in OnTouch has no such delay.
    if ((released & keybits::kPause) && m_nRunTime > kPauseDelayMs) {
        m_nRunTime = 0;
        game->ChangeScreen(screenid::kInGameMenu);
    }
    Hud* hud = Hud::Peek();
    if ((released & keybits::kNitro) && hud && hud->nitroButton && hud->nitroButton->IsTouchEnabled())
        m_bNitroActive = 1;
    if (released & keybits::kNextCamera) m_bCameraRequest = 1;
    if (pressed & keybits::kLookBack) m_bLookBack = 1;
    if (released & keybits::kLookBack) m_bLookBack = 0;
    if (pressed & (keybits::kAccelerate | keybits::kAccelerate2)) m_bAccelerate = 1;
    // Stays set until ResetInputs, so a brief tap is enough for the brake lesson.
    if (pressed & (keybits::kBrake | keybits::kBrake2)) m_bBrakeTried = 1;
    if (pressed & (keybits::kSteerLeft | keybits::kSteerLeft2)) m_bLeftSent = 1;
    if (pressed & (keybits::kSteerRight | keybits::kSteerRight2)) m_bRightSent = 1;
}

void TutorialDriveHandler::Render() {
    if (!m_bSuspended) DrawHud();
}
