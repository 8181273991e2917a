/*
 * Runs the player's side of a race frame by frame. The touch and key callbacks record the held
 * pad, a camera request or an opened nitro window in fields, and Update acts on them in a fixed
 * order: the window's timer goes first because the car's nitro state and the blur both read its
 * flag. Start rebuilds these fields through ResetFields, and Pause does the same after clearing
 * the inputs. The private update steps use the game pointer unchecked and rely on Update having
 * tested it.
 */
#include "states/RaceDriveHandler.h"

#include <algorithm>

#include "cars/RaceCar.h"
#include "application/Application.h"
#include "application/Game.h"
#include "application/ScreenIds.h"
#include "application/GameUtils.h"
#include "application/StateManager.h"
#include "ui/hud/Minimap.h"
#include "ai/TrafficManager.h"
#include "ai/CameraManager.h"
#include "zorvex/core/vector3d.h"
#include "cars/CarCounterSet.h"
#include "cars/PlayerCarControls.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "profile/Settings.h"
#include "render/PostEffect.h"
#include "render/PostEffectManager.h"
#include "render/RaceSceneManager.h"
#include "sound/SoundManager.h"
#include "states/RaceStates.h"
#include "ui/TextManager.h"
#include "ui/hud/Hud.h"
#include "world/RaceWorld.h"
#include "world/TrackScene.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/ITexture.h"
#include "zorvex/video/IVideoDriver.h"

namespace {

constexpr int kDragRace = 5;
// The pad marker's range starts here; its top is the car's maximum engine speed.
constexpr float kMarkerMinRpm = 1500.0f;
// The hint text and the two multiplayer hints (section << 16 | index).
constexpr int kHintText = 0x10042;
// By the scheme above, 0xC001A is section 0xC, index 0x1A.
constexpr int kEliminationHintText = 0xC001A;
constexpr int kRabbitHintText = 0xC001B;
constexpr int kHintMessageMs = 5000;

Settings* GameSettings() {
    Game* game = Game::GetInstance();
    return game ? game->GetSettings() : nullptr;
}

// A missing settings object reads as 0 in every slot, which means neither the pedal layout (1) nor
// the wheel layout (2), and a first-time hint that is still allowed.
int SettingInt(int slot) {
    Settings* settings = GameSettings();
    return settings ? settings->GetInt(slot) : 0;
}

bool IsDragRace() {
    Game* game = Game::GetInstance();
    return game && game->GetRaceType() == kDragRace;
}

// The pedal layout with its accelerate pad, or any drag race: the pad marker
// shows the engine speed.
bool MarkerShowsRevs() { return SettingInt(0) == 1 || IsDragRace(); }

Hud* TheHud() { return Hud::Peek(); }

void SetNitroDisplay(bool on) {
    if (Hud* hud = TheHud()) hud->SetNitroBlink(on);
}

bool IsNitroDisplayOn() {
    Hud* hud = TheHud();
    return hud && hud->IsNitroBlinking();
}

bool ControlsReport(RaceCar& car, std::uint32_t mask) {
    PlayerCarControls* controls = car.GetControls();
    return controls && controls->HasRequest(mask);
}

// A car without counters reads as an empty gauge, so NitroStateForWindow blocks its nitro while a
// window is open.
int FirstGauge(RaceCar& car) {
    CarCounterSet* counters = car.GetCounters();
    return counters ? counters->GetValue(0) : 0;
}

// The settings' wheel slot back to rest.
void ClearWheelSetting() {
    if (Settings* settings = GameSettings()) settings->SetDouble(10, 0.0);
}

// Shared by Stop and Pause, so that no finger or key held at that moment keeps acting after
// driving is left. The cast selects the Reset of the key receiver part of the game.
void ResetButtonsAndKeys() {
    if (Hud* hud = TheHud()) hud->ResetTouches();
    if (Game* game = Game::GetInstance()) static_cast<KeyStateReceiver*>(game)->Reset();
    ClearWheelSetting();
}

void PlayAtOrigin(int uid) {
    Game* game = Game::GetInstance();
    if (SoundManager* sound = game ? game->GetSoundManager() : nullptr) {
        const zorvex::core::vector3df origin;
        sound->PlaySound(uid, &origin, 0.0f, 1.0f, 10.0f);
    }
}

} // namespace

// The marker stands 25 units above the finger.
void ShowPadMarkerAt(HudRevMeter* marker, int x, int y) {
    // Screen pixels are divided by the application's scale to get HUD units: with a scale of 2, a
    // finger at x = 300 puts the marker at 150. A missing application or a scale that is not
    // positive counts as 1, which also rules out a division by zero.
    Application* app = Application::GetInstance();
    const float sx = app && app->GetScaleX() > 0.0f ? app->GetScaleX() : 1.0f;
    const float sy = app && app->GetScaleY() > 0.0f ? app->GetScaleY() : 1.0f;
    marker->SetPositionAbove(static_cast<int>(static_cast<float>(x) / sx), static_cast<int>(static_cast<float>(y) / sy));
}

void EaseNitroCameraOffset(float (&offset)[3]) {
    RaceCar* car = GetRacer(-1);
    const float target[3] = {0.0f, 0.0f, car && car->IsNitroPushing(false) ? -0.4f : 0.0f};
    // The step is fixed per call, not per millisecond, so the full way to -0.4 takes about four
    // calls. Clamping against the target lets the value settle exactly on it instead of swinging
    // around it.
    for (int i = 0; i < 3; ++i) {
        float& value = offset[i];
        if (value < target[i])
            value = std::min(target[i], value + 0.1f);
        else if (value > target[i])
            value = std::max(target[i], value - 0.1f);
    }
    Game* game = Game::GetInstance();
    if (CameraManager* camera = game ? game->GetCameraManager() : nullptr)
        camera->SetOffset(zorvex::core::vector3df(offset[0], offset[1], offset[2]));
}

void DrawHud() {
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    Hud* hud = Hud::Peek();
    if (!driver || !hud) return;
    driver->beginScene2D();
    hud->Render();
    driver->endScene2D();
}

// Steps through all 21 modes, wrapping from 20 to 0. A mode beyond the end of the preset table is
// skipped before the table is read. If the current mode is the only selectable one, the last try
// arrives back at it.
int RaceDriveHandler::NextSelectableCamera(int mode) {
    Game* game = Game::GetInstance();
    CameraManager* camera = game ? game->GetCameraManager() : nullptr;
    if (!camera) return mode;
    int next = mode;
    // One full turn at most: with no selectable preset the mode stays.
    for (int tries = 0; tries < kCameraModeCount; ++tries) {
        next = next + 1 >= kCameraModeCount ? 0 : next + 1;
        if (next < kCameraParamsCount && kCameraParams[next].m_bSelectable) return next;
    }
    return mode;
}

void RaceDriveHandler::Start() {
    Game* game = Game::GetInstance();
    if (!game) return;
    m_nRunTime = 0;
    game->SetRacing(true);
    game->SetPopupFlag(true);
    if (PostEffectManager* effects = game->GetPostEffects()) effects->RequestDepthClear();
    // This must come before ResetFields, which turns the display on again when a rewind returns
    // with nitro time left. After a takedown the window can also still be open, and then
    // UpdateNitroWindow restores the display in the next frame.
    SetNitroDisplay(false);
    ResetFields();
    for (int i = 0; i < GetRacerCount(); ++i)
        if (RaceCar* car = GetRacer(i)) car->EnableControls();
    if (TrafficManager* traffic = game->GetTrafficManager()) traffic->SetEnabled(!InMultiplayerGame());
    Hud* hud = TheHud();
    if (hud) hud->ResetMessages();
    RestartHint();
    if (SoundManager* sound = game->GetSoundManager()) sound->SetMusicPlaying(true, 0.1f);
    RaceCar* car = GetRacer(-1);
    HudRevMeter* marker = hud ? hud->revMeter : nullptr;
    // The range is needed only where Update feeds the marker with engine speed. It is read from
    // the car at each start.
    if (marker && car && MarkerShowsRevs()) {
        marker->SetMin(kMarkerMinRpm);
        marker->SetMax(static_cast<float>(car->RawParam(carparam::MaxRpm)));
    }
    // The pad may still be held from before the start, which ResetFields has just found out. This
    // has to follow RestartHint, since that sets the same marker's alpha to 0 outside drag races.
    if (marker && hud->accelerationZone && m_bPadHeld) {
        const auto press = hud->accelerationZone->GetTouchPosition();
        marker->SetVisible(true);
        ShowPadMarkerAt(marker, press.X, press.Y);
        marker->SetFading(false);
        marker->SetAlpha(0);
        marker->SetFading(true);
        marker->SetAlpha(255);
    }
    if (hud && hud->touchMarker) hud->touchMarker->SetAlpha(0);
    if (Minimap* minimap = game->GetMinimap()) minimap->SetVisible(true);
    // From here on everything concerns multiplayer hints, so a single-player start ends at this
    // point.
    if (!InMultiplayerGame() || !hud) return;
    SaveManager* saves = game->GetSaveManager();
    if (!saves) return;
    // The two multiplayer hints show once per profile.
    std::uint8_t* shown = saves->GetProfile().oneTimeFlags;
    if (game->GetRaceType() == ERACETYPE_LAST_MAN) {
        if (shown[2] == 0) {
            shown[2] = 1;
            hud->ShowMessage(kEliminationHintText, kHintMessageMs);
        }
    } else if (game->GetRaceType() == ERACETYPE_RABBIT && shown[3] == 0) {
        shown[3] = 1;
        hud->ShowMessage(kRabbitHintText, kHintMessageMs);
    }
}

// Start and Pause both call this. The blur, the camera offset and the pending camera request are
// always dropped, while the nitro window is kept, rebuilt or closed depending on the screen the
// player comes from.
void RaceDriveHandler::ResetFields() {
    m_bPadHeld = false;
    // With this cleared, a pad found held below differs from what was sent, so the next Update
    // presses the accelerate key again.
    m_bAccelerateSent = false;
    m_bBlurOn = false;
    m_bCameraRequest = false;
    Game* game = Game::GetInstance();
    const int previous = game ? game->GetRaceSetupValue(Game::kPreviousScreenSlot) : 0;
    RaceCar* car = GetRacer(-1);
    if (previous == screenid::kRewind) {
        // Back from the rewind: the window reopens with the car's time left.
        const int left = car ? car->m_nitroTimeLeft : 0;
        m_bNitroActive = left > 0;
        // The car holds the time left and the handler counts time used: 2500 ms left becomes 3500
        // ms elapsed, and the window closes after the remaining 2500. With no car or no time left
        // the window is closed.
        m_nNitroElapsed = m_bNitroActive ? kNitroWindowMs - left : 0;
        if (m_bNitroActive) SetNitroDisplay(true);
    } else if (previous != screenid::kTakedown && GetCurrentStateId() != screenid::kInGameMenu) {
        // After a takedown, or while the in-game menu is the current state, this branch is skipped
        // and both fields keep their values, so an open window runs on from where it stood.
        m_bNitroActive = false;
        m_nNitroElapsed = 0;
    }
    Hud* hud = TheHud();
    // Reads the pad itself instead of trusting the old flag. In Pause the touches have already
    // been reset by the time this runs.
    m_bPadHeld = hud && hud->accelerationZone && hud->accelerationZone->IsPressed();
    m_fBlurStrength = 0.0f;
    std::fill(std::begin(m_fCameraOffset), std::end(m_fCameraOffset), 0.0f);
    if (hud && hud->revMeter && SettingInt(1) == 0) hud->revMeter->SetAlpha(0);
    if (hud && hud->touchMarker) hud->touchMarker->SetAlpha(0);
}

void RaceDriveHandler::RestartHint() {
    Hud* hud = TheHud();
    if (hud && hud->centreMessage) hud->centreMessage->Hide();
    if (hud && hud->revMeter && !IsDragRace()) {
        hud->revMeter->SetFading(false);
        hud->revMeter->SetAlpha(0);
        hud->revMeter->SetFading(true);
    }
    // The countdown starts only if setting slot 1 is 0 and the pad has not been held since the
    // program began tracking it. In both hint timers -1 means not running.
    m_nHintDelay = SettingInt(1) == 0 && !g_bAccelerateHintSeen ? kHintDelayMs : -1;
    m_nHintBlink = -1;
}

// Elapsed time is zeroed together with the flag because OnKey opens a window by setting the flag
// alone and relies on the count starting at 0. The game's nitro byte is left as it is; the next
// UpdateNitroWindow clears it.
void RaceDriveHandler::CloseNitroWindow() {
    m_bNitroActive = false;
    m_nNitroElapsed = 0;
    SetNitroDisplay(false);
}

void RaceDriveHandler::UpdateNitroWindow(int dtMs) {
    Game* game = Game::GetInstance();
    if (m_bNitroActive) {
        // An open window can be carried over a start that switched the display off, so it is
        // switched on again here when needed.
        if (!IsNitroDisplayOn()) SetNitroDisplay(true);
        game->m_nitroByte = 1;
        m_nNitroElapsed += dtMs;
        // The window closes on reaching 6000 ms: 5999 stays open, while 5990 plus a 16 ms frame
        // gives 6006 and closes it.
        if (m_nNitroElapsed > kNitroWindowMs - 1) CloseNitroWindow();
    } else if (game->m_nitroByte) {
        game->m_nitroByte = 0;
    }
}

int NitroStateForWindow(RaceCar& car, bool windowOpen) {
    const int state = car.GetNitroValue(false);
    int wanted = state;
    // A blocked car (-2) skips this part, so an open window cannot start a boost from that state.
    // Otherwise a stopped boost (-1) starts at 0 and one that has run 1000 ms is stopped; a later
    // call that finds -1 with the window still open starts the next one.
    if (state != -2) {
        if (!windowOpen) {
            wanted = -1;
        } else if (state == -1) {
            car.m_nitroElapsed = 0;
            wanted = 0;
        } else if (car.m_nitroElapsed >= 1000) {
            wanted = -1;
        }
    }
    // The gauge has the last word and overrides a start chosen above. A block is lifted to -1 only
    // once the window is closed, so a gauge that refills during the window does not lift it.
    if (windowOpen && FirstGauge(car) == 0)
        wanted = -2;
    else if (!windowOpen && state == -2)
        wanted = -1;
    return wanted;
}

void RaceDriveHandler::UpdateNitroState() {
    RaceCar* car = GetRacer(-1);
    if (!car) return;
    const int state = car->GetNitroValue(false);
    // While the player does not control the car, its present state is kept, and only the brake
    // test below can still change it.
    int wanted = car->IsPlayerControlled() ? NitroStateForWindow(*car, m_bNitroActive) : state;
    if (ControlsReport(*car, INPUT_BRAKE)) {
        // Braking ends the window; the charge is spent.
        wanted = -1;
        CloseNitroWindow();
        car->EndNitroRecord();
    }
    // The car is told only about a change, so a running boost is not set again in every frame.
    if (wanted != state) car->SetNitro(wanted);
}

void RaceDriveHandler::UpdateCameraOffset() { EaseNitroCameraOffset(m_fCameraOffset); }

void RaceDriveHandler::UpdateCameraSwitch() {
    Game* game = Game::GetInstance();
    CameraManager* camera = game->GetCameraManager();
    if (camera) camera->SetLookBack(false);
    const int now = GetTimeMs();
    // The initial value of -1000 lets a request at time 0 through. Later, a request made 400 ms
    // after a switch is cleared here and not kept for when the gap ends.
    if (now - m_nLastCameraSwitchMs < kCameraSwitchGapMs) {
        m_bCameraRequest = false;
        return;
    }
    if (!m_bCameraRequest || !camera) return;
    m_nLastCameraSwitchMs = now;
    const int mode = NextSelectableCamera(camera->GetCameraIndex());
    camera->SetCamera(mode, true);
    m_bCameraRequest = false;
    if (mode == 4) PlayAtOrigin(400);
    if (mode == 6) PlayAtOrigin(401);
    if (mode == 3) PlayAtOrigin(402);
}

void RaceDriveHandler::UpdateBlur() {
    Game* game = Game::GetInstance();
    PostEffectManager* effects = game->GetPostEffects();
    if (GetRenderMode() != 1 || !effects) return;
    // The strength moves by a fixed step per call, so it needs 40 calls from none to full. It
    // rises while the window is open and falls after it closes, which fades the blur instead of
    // cutting it.
    m_fBlurStrength += m_bNitroActive ? 0.025f : -0.025f;
    m_fBlurStrength = std::min(m_fBlurStrength, 1.0f);
    if (m_fBlurStrength <= 0.0f) {
        m_fBlurStrength = 0.0f;
        if (m_bBlurOn) {
            effects->Disable();
            m_bBlurOn = false;
        }
    }
    if (!m_bBlurOn) {
        effects->SetEffect(kBlurEffect);
        if (auto* scene = dynamic_cast<RaceSceneManager*>(game->GetSceneManager())) scene->SetPostEffectActive(false);
        m_bBlurOn = true;
    }
    // The scale follows the strength linearly: half strength gives -0.0035, full strength -0.007.
    if (auto* blur = dynamic_cast<RadialBlurMapPostEffect*>(effects->GetEffect(kBlurEffect)))
        blur->scale = -0.007f * m_fBlurStrength;
}

void RaceDriveHandler::UpdateHint(int dtMs) {
    if (SettingInt(1) == 2) return;
    Hud* hud = TheHud();
    HudRevMeter* marker = hud ? hud->revMeter : nullptr;
    // The hint has two phases, each with its own timer: first a 5000 ms wait, then a blink that
    // repeats until OnTouch sees the pad held or a new start resets it.
    if (m_nHintDelay > 0) {
        m_nHintDelay -= dtMs;
        if (m_nHintDelay > 0) return;
        m_nHintDelay = -1;
        m_nHintBlink = kHintBlinkMs;
        if (marker && hud->accelerationZone) {
            const auto& pad = hud->accelerationZone->GetRect();
            // The centre of an odd-sized pad lies between two units.
            marker->SetPosition(zorvex::core::vector2d<float>(
                static_cast<float>(pad.UpperLeftCorner.X) + static_cast<float>(pad.getWidth()) / 2.0f,
                static_cast<float>(pad.UpperLeftCorner.Y) + static_cast<float>(pad.getHeight()) / 2.0f));
        }
        if (marker) marker->SetAlpha(255);
        if (hud && hud->centreMessage) {
            TextManager* texts = GetTextManager();
            hud->centreMessage->SetText(texts ? texts->GetString(kHintText) : "");
            hud->centreMessage->Show();
        }
    } else if (m_nHintBlink > 0) {
        m_nHintBlink -= dtMs;
        if (m_nHintBlink <= 0) {
            // Adding the period instead of assigning it keeps the overshoot, so the rhythm does
            // not drift: 4 ms left minus a 16 ms frame is -12, which becomes 488.
            m_nHintBlink += kHintBlinkMs;
            if (marker) marker->SetAlpha(255);
            if (hud && hud->centreMessage) hud->centreMessage->Show();
        }
        // The marker is hidden in the second half of each 500 ms period, below 250 ms left. The
        // text is not hidden here and stays up between blinks.
        if (marker && m_nHintBlink < kHintBlinkMs / 2) marker->SetAlpha(0);
    }
}

void RaceDriveHandler::Update(int dtMs) {
    Game* game = Game::GetInstance();
    if (!game) return;
    // The order matters: a window that times out in this frame is already closed when
    // UpdateNitroState looks at it, so the boost stops in the same frame.
    UpdateNitroWindow(dtMs);
    UpdateNitroState();
    UpdateCameraOffset();
    // OnTouch only notes whether the pad is held. The key state is sent here, and only when it
    // changes, so a steady finger does not produce a press every frame.
    if (m_bPadHeld != m_bAccelerateSent) {
        game->SetKeyState(m_bPadHeld ? 1 : 0, keybits::kAccelerate, 0);
        m_bAccelerateSent = m_bPadHeld;
    }
    m_nRunTime += dtMs;
    UpdateCameraSwitch();
    UpdateBlur();
    UpdateHint(dtMs);
    Hud* hud = TheHud();
    RaceCar* car = GetRacer(-1);
    // std::clamp needs a lower bound no greater than the upper one. Taking the larger of the two
    // as the top guarantees that: with a minimum of 1500 and a maximum of 0, the marker gets 1500.
    if (hud && hud->revMeter && car && MarkerShowsRevs())
        hud->revMeter->SetValue(std::clamp(static_cast<float>(car->GetRpm()), hud->revMeter->GetMin(),
                                           std::max(hud->revMeter->GetMin(), hud->revMeter->GetMax())));
    if (hud) hud->Update(dtMs);
}

void RaceDriveHandler::OnTouch(int type, int x, int y, int id) {
    Game* game = Game::GetInstance();
    Hud* hud = TheHud();
    if (!game || !hud) return;
    if (hud->pauseButton && hud->pauseButton->OnTouchTap(type, x, y, id) && GetCurrentStateId() != screenid::kInGameMenu)
        game->ChangeScreen(screenid::kInGameMenu);
    const int layout = SettingInt(0);
    if (layout == 1 && !IsDragRace() && hud->accelerationZone) {
        HudElement* pad = hud->accelerationZone;
        const bool wasHeld = m_bPadHeld;
        // Ownership is compared before and after the call because a press can take the pad and a
        // release can give it up. A second finger elsewhere on the screen therefore leaves the
        // marker and the hint alone.
        const bool ownedBefore = pad->GetTouchId() == id;
        m_bPadHeld = pad->OnTouchHold(type, x, y, id);
        if (ownedBefore || pad->GetTouchId() == id) {
            HudRevMeter* marker = hud->revMeter;
            if (m_bPadHeld) {
                if (marker) {
                    marker->SetAlpha(255);
                    ShowPadMarkerAt(marker, x, y);
                }
                m_nHintDelay = -1;
                m_nHintBlink = -1;
                // Holding the pad once is taken as having understood the hint; RestartHint will
                // not start it again while this is set.
                g_bAccelerateHintSeen = true;
                if (hud->centreMessage) hud->centreMessage->Hide();
            } else if (wasHeld && marker) {
                marker->SetAlpha(0);
            }
        }
    }
    if (layout == 2) hud->OnWheelTouch(type, x, y, id);
    if (hud->cameraButton && hud->cameraButton->OnTouchTap(type, x, y, id)) {
        PlayAtOrigin(335);
        // Only a request is made here; UpdateCameraSwitch carries it out or drops it, depending on
        // the time since the last switch.
        m_bCameraRequest = true;
    }
}

void RaceDriveHandler::OnKey(int type, int player) {
    Game* game = Game::GetInstance();
    if (!game) return;
    // A frame with presses and releases brings one call of each kind: each
    // kind acts on its own keys only, so nothing acts twice.
    const std::uint32_t released =
        type == KeyStateReceiver::kReleased ? game->GetKeyMask(KeyStateReceiver::kReleased, player) : 0;
    const std::uint32_t pressed =
        type == KeyStateReceiver::kPressed ? game->GetKeyMask(KeyStateReceiver::kPressed, player) : 0;
    // A pause key released within the first 500 ms of a run is ignored. Zeroing the run time makes
    // the same delay apply to the next pause.
    if ((released & keybits::kPause) && m_nRunTime > kPauseDelayMs) {
        m_nRunTime = 0;
        game->ChangeScreen(screenid::kInGameMenu);
    }
    RaceCar* car = GetRacer(-1);
    // A charge is spent only if no window is open, the car is not blocked, a charge is left, and
    // the player is not reversing or braking. UpdateNitroState would close a window opened under
    // braking straight away.
    if ((released & keybits::kNitro) && car && car->m_nitroBlocked == 0 && !m_bNitroActive &&
        *car->GetNitroChargesPtr() > 0 && !ControlsReport(*car, INPUT_REVERSE | INPUT_BRAKE)) {
        --*car->GetNitroChargesPtr();
        m_bNitroActive = true;
        car->m_nitroFired = 1;
        SaveManager* saves = game->GetSaveManager();
        const PlayerProfile* profile = saves ? &saves->GetProfile() : nullptr;
        // The shop's bonus 7 may turn the charge into a bonus nitro instead.
        if (game->IsCareerRace() && profile && profile->IsBonusActiveForRaceType(game->GetRaceType()) &&
            profile->GetActiveBonus() == 7 && RandomInt(0, 99) < 30) {
            // Draws of 0 to 29 give the bonus nitro. The charge stays spent, and clearing the flag
            // keeps the six-second window from running as well.
            car->SetBonusNitro(1);
            m_bNitroActive = false;
        }
    }
    CameraManager* camera = game->GetCameraManager();
    if (!camera) return;
    if (released & keybits::kNextCamera) {
        int mode = camera->GetCameraIndex();
        if (mode > 20) mode = 0;
        // The key goes round 4, 6, 3 and back to 4, and any other mode is set again unchanged.
        // Unlike the HUD button, it does not use the selectable presets or the gap between
        // switches.
        mode = mode == 4 ? 6 : mode == 6 ? 3 : mode == 3 ? 4 : mode;
        camera->SetCamera(mode, true);
    }
    if (pressed & keybits::kLookBack) camera->SetCamera(kLookBackMode, false);
    if (released & keybits::kLookBack) camera->SetCamera(3, false);
}

void PutBackSwappedTexture(TrackScene* track, RaceSceneManager* scenes) {
    if (!track || !scenes || !track->IsTextureSwapped()) return;
    const boost::intrusive_ptr<zorvex::video::ITexture>& texture = track->GetFirstTexture();
    for (const boost::intrusive_ptr<zorvex::video::CMaterial>& material : scenes->GetMaterialList()) {
        if (!material) continue;
        const zorvex::u16 id = material->getParameterIDByKey(zorvex::video::ESPT_TEXTURE, 0);
        // An id of 0xffff means the material has no such texture parameter, so there is nothing to
        // put back.
        if (id != 0xffff) material->setParameter(id, 0, texture);
    }
    track->SetTextureSwap(false);
}

// The nitro window's fields are left untouched, because the next Start decides through ResetFields
// whether the window goes on.
void RaceDriveHandler::Stop() {
    Game* game = Game::GetInstance();
    if (!game) return;
    game->SetRacing(false);
    game->SetPopupFlag(false);
    if (PostEffectManager* effects = game->GetPostEffects()) {
        effects->Disable();
        PutBackSwappedTexture(dynamic_cast<TrackScene*>(game->GetScene()), GetRaceSceneManager());
    }
    if (Minimap* minimap = game->GetMinimap()) minimap->SetVisible(false);
    ResetButtonsAndKeys();
}

void RaceDriveHandler::Render() { DrawHud(); }

void RaceDriveHandler::Pause() {
    Game* game = Game::GetInstance();
    if (!game) return;
    game->SetPopupFlag(false);
    // Inputs are cleared before ResetFields reads the pad; in the opposite order a finger still
    // down would be recorded as holding it.
    ResetButtonsAndKeys();
    ResetFields();
    SoundManager* sound = game->GetSoundManager();
    // Suspends a dim only if one is active and not yet suspended. Resume tests the suspended
    // state, so it reapplies only a dim that was put on hold.
    if (sound && sound->IsDimmed() && !sound->IsDimSuspended()) sound->SuspendDim(0.1f);
}

void RaceDriveHandler::Resume() {
    Game* game = Game::GetInstance();
    if (!game) return;
    game->SetPopupFlag(true);
    SoundManager* sound = game->GetSoundManager();
    if (sound && sound->IsDimSuspended()) sound->ReapplyDim(0.1f);
}
