// The tutorial's lesson steps: controls (1 to 22), drift (23 to 28), crash
// and rewind (29 to 33), nitro (34 to 37) and the end menu (38).
#include <cmath>

#include "ai/SplineManager.h"
#include "application/Application.h"
#include "application/ScreenIds.h"
#include "application/Game.h"
#include "application/StateManager.h"
#include "states/MenuMainState.h"
#include "ai/CameraManager.h"
#include "cars/CarCounterSet.h"
#include "cars/RaceCar.h"
#include "menus/MenuButton.h"
#include "menus/MenuManager.h"
#include "menus/MenuScrollText.h"
#include "menuscreens/InGameMenuScreens.h"
#include "profile/Settings.h"
#include "sound/SoundManager.h"
#include "states/TutorialDriveHandler.h"
#include "states/TutorialState.h"
#include "ui/hud/Hud.h"
#include "world/RaceWorld.h"
#include "world/RewindManager.h"
#include "world/SlowMotion.h"

namespace {

constexpr int kEndMenuPage = 8;
constexpr int kEndMenuText = 0xC0019;
constexpr int kReplayText = 0xA0001;
constexpr int kLeaveText = 0x40004;
// Half of a blink: 250 ms lit and 250 ms dark make a cycle of 500 ms.
constexpr int kBlinkMs = 250;
constexpr int kHoldMs = 3000;
constexpr int kDriftWaitMs = 5000;
constexpr int kNitroWaitMs = 4000;

// A crash is recognised by the current state's id, so this stays true until that state is left;
// RetryAfterCrash is what the steps call in answer.
bool Crashed() { return GetCurrentStateId() == screenid::kTutorialCrash; }

void SetCamera3(bool blend) {
    Game* game = Game::GetInstance();
    if (CameraManager* camera = game ? game->GetCameraManager() : nullptr) camera->SetCamera(3, blend);
}

MenuManager* Menus() {
    Game* game = Game::GetInstance();
    return game ? game->GetMenuManager() : nullptr;
}

InGameMenuScreens* Screens() {
    MenuManager* menus = Menus();
    return menus ? menus->GetInGameScreens() : nullptr;
}

void SetGauge(RaceCar& car, int value) {
    if (CarCounterSet* counters = car.GetCounters()) counters->SetValue(0, value);
}

// Starts a blink from dark to lit.
template <typename Element>
void StartBlink(Element* element) {
    if (!element) return;
    // The order matters: alpha 0 is set with fading off as the starting point, and 255 with fading
    // on as the target to fade towards.
    element->SetFading(false);
    element->SetAlpha(0);
    element->SetFading(true);
    element->SetAlpha(255);
}

} // namespace

// Flips the target alpha when the step time crosses a multiple of 250 ms: going from 240 to 256
// changes the quotient from 0 to 1. A long frame that crosses two multiples still flips once. The
// time advances even without a button, because step 35 measures its wait with it.
void GS_Tutorial::BlinkButton(HudSprite* button, int dt) {
    const int before = m_nStepTime;
    m_nStepTime += dt;
    if (!button) return;
    if (before / kBlinkMs != m_nStepTime / kBlinkMs) button->SetAlpha(button->GetTargetAlpha() == 255 ? 0 : 255);
    button->Update(dt);
}

// Measures how far the steering angle lies from pi/2, in either direction, and passes beyond half
// of the maximum. With a maximum of 0.6 the deviation must exceed 0.3, so 1.9 passes and 1.8 does
// not. Without a car the check fails and the step runs on to its time limit.
bool GS_Tutorial::SteeringCheckPassed() {
    RaceCar* car = GetRacer(-1);
    if (!car) return false;
    const float s = car->m_steeringAngle;
    const float m = car->GetMaxSteeringAngle();
    return 0.5f * std::fabs(m) < std::fabs(s - 1.5707964f);
}

// Moves on the steps that wait for a control to be tried, while the Update functions handle their
// blinking and timing. Step 3 has no case in UpdateControlsLesson, so it can wait for the look
// back without a limit.
void GS_Tutorial::OnLessonInput() {
    TutorialDriveHandler* handler = DriveHandler();
    Hud* hud = TheHud();
    if (!handler) return;
    switch (m_nStep) {
    case 2:
        if (handler->IsCameraRequested()) {
            ShowMessage(0xC0011);
            if (HudSprite* button = hud ? hud->cameraButton : nullptr) {
                // Fading is switched off first so that the blinking stops with the button fully
                // lit.
                button->SetFading(false);
                button->SetAlpha(255);
            }
            // Step 3 adds nothing to this count, so the hold in step 4 starts from this zero.
            m_nStepTime = 0;
            m_nStep = 3;
        }
        break;
    case 3:
        if (handler->IsLookBackHeld()) {
            HideMessage();
            m_nStep = 4;
        }
        break;
    case 6:
        if (handler->WasAccelerateUsed()) {
            HideMessage();
            m_nStep = 7;
        }
        break;
    case 21:
        if (handler->WasBrakeUsed()) {
            HideMessage();
            m_nStep = 22;
        }
        break;
    // Pressing the button only hides the message. The step itself ends in UpdateNitroLesson, when
    // the car reaches the last node of the spline.
    case 36:
        if (hud && hud->nitroButton && hud->nitroButton->IsPressed()) HideMessage();
        break;
    default: break;
    }
}

// ---- lesson 1, controls ----

void GS_Tutorial::UpdateControlsLesson(int dt) {
    Hud* hud = TheHud();
    // A crash in the steps that allow a retry: the car back, the step again.
    auto retryOnCrash = [this](int step) {
        if (!Crashed()) return false;
        RetryAfterCrash();
        ResetCar();
        m_nStep = step;
        return true;
    };
    // The waits after a part: done after 3000 ms.
    auto holdThenEnd = [this, dt]() {
        m_nStepTime += dt;
        if (m_nStepTime > kHoldMs) m_nStep = 0;
    };
    switch (m_nStep) {
    case 1:
        SetCamera3(true);
        ShowControls(false);
        ShowMessage(0xC0010);
        ResetCar();
        ReleasePlayerCar();
        StartBlink(hud ? hud->cameraButton : nullptr);
        m_nStepTime = 0;
        m_nStep = 2;
        break;
    case 2: BlinkButton(hud ? hud->cameraButton : nullptr, dt); break;
    case 4:
        // A crash here does not send the lesson back; the part ends by its time alone.
        holdThenEnd();
        CrashCheck();
        break;
    case 5: {
        SetCamera3(true);
        ShowControls(false);
        ShowMessage(0xC0003);
        ResetCar();
        HoldPlayerCar();
        HudElement* area = hud ? hud->accelerationZone : nullptr;
        if (area) area->SetVisible(true);
        if (HudRevMeter* marker = hud ? hud->revMeter : nullptr) {
            if (area) {
                const auto& r = area->GetRect();
                // Centres the marker on the pad: a left edge of 600 and a width of 200 give x =
                // 700.
                marker->SetPosition(zorvex::core::vector2d<float>(
                    static_cast<float>(r.UpperLeftCorner.X + r.getWidth() / 2),
                    static_cast<float>(r.UpperLeftCorner.Y + r.getHeight() / 2)));
            }
            StartBlink(marker);
            marker->SetVisible(true);
            m_bMarkerLit = true;
        }
        m_nStepTime = 0;
        m_nStep = 6;
        break;
    }
    case 6:
        m_nStepTime += dt;
        if (HudRevMeter* marker = hud ? hud->revMeter : nullptr) {
            // Restarts the count at every flip, unlike BlinkButton, which keeps counting. The
            // count therefore leaves this step below 250, and the hold in step 7 begins with that
            // remainder.
            if (m_nStepTime > kBlinkMs - 1) {
                m_nStepTime = 0;
                m_bMarkerLit = !m_bMarkerLit;
                marker->SetAlpha(m_bMarkerLit ? 255 : 0);
            }
            marker->Update(dt);
        } else if (m_nStepTime > kBlinkMs - 1) {
            m_nStepTime = 0;
        }
        if (CrashCheck()) m_nStep = 5;
        break;
    case 7:
        holdThenEnd();
        if (Crashed()) m_nStep = 5;
        break;
    case 8:
        SetCamera3(false);
        ShowControls(false);
        ShowMessage(0xC0004);
        ResetCar();
        ReleasePlayerCar();
        m_nStepTime = 0;
        // Remains on after this step; step 23, the start of the drift lesson, switches it off.
        if (Application* app = Application::GetInstance()) app->SetTutorialAutoAccelerate(true);
        m_nStep = 9;
        break;
    case 9:
        m_nStepTime += dt;
        // Lets the car run for three seconds before holding it. Step 10 then takes one further
        // update before the part ends.
        if (m_nStepTime >= kHoldMs) {
            HoldPlayerCar();
            m_nStep = 10;
        }
        break;
    case 10: m_nStep = 0; break;
    case 11:
        SetCamera3(true);
        ShowMessage(0xC0005);
        m_nStepTime = 0;
        m_nStep = 12;
        break;
    case 12:
        // The drive-area part has no check of its own: the message stays
        // one frame.
        HideMessage();
        m_nStep = 13;
        retryOnCrash(11);
        break;
    case 13:
        holdThenEnd();
        retryOnCrash(11);
        break;
    case 14:
        SetCamera3(true);
        ShowMessage(0xC0006);
        if (hud && hud->wheel) hud->wheel->SetVisible(true);
        if (hud && hud->wheelZone) hud->wheelZone->SetVisible(true);
        m_nStepTime = 0;
        m_nStep = 15;
        break;
    // Both steering parts share this wait. The start is 14 for the wheel and 17 for the pads, so
    // passing leads to start + 2, which is 16 or 19, and running out of time leads back to the
    // start to show the message again.
    case 15:
    case 18: {
        const int start = m_nStep == 15 ? 14 : 17;
        if (SteeringCheckPassed()) {
            HideMessage();
            m_nStepTime = 0;
            if (m_nStep == 18 && hud) {
                if (hud->steerLeftZone) hud->steerLeftZone->SetTouchEnabled(false);
                if (hud->steerRightZone) hud->steerRightZone->SetTouchEnabled(false);
            }
            m_nStep = start + 2;
        } else {
            m_nStepTime += dt;
            if (m_nStepTime > kGiveUpMs) {
                ResetCar();
                m_nStep = start;
            }
        }
        // Checked last, so a crash repeats the part even when the steering check passed in the
        // same frame.
        retryOnCrash(start);
        break;
    }
    case 16:
        holdThenEnd();
        retryOnCrash(14);
        break;
    case 17:
        SetCamera3(true);
        ShowControls(false);
        ShowMessage(0xC0007);
        m_nStepTime = 0;
        m_nStep = 18;
        break;
    case 19:
        holdThenEnd();
        retryOnCrash(17);
        break;
    case 20: {
        SetCamera3(true);
        static constexpr int kMessages[3] = {0xC0009, 0xC0008, 0xC000A};
        // SteeringSetting() indexes the table directly and must be 0, 1 or 2; 1 picks 0xC0008. A
        // new steering mode needs an entry here.
        ShowMessage(kMessages[SteeringSetting()]);
        if (hud && hud->brakeZone) hud->brakeZone->SetVisible(true);
        m_nStepTime = 0;
        m_nStep = 21;
        break;
    }
    case 21:
        m_nStepTime += dt;
        if (m_nStepTime > kGiveUpMs) {
            ResetCar();
            m_nStep = 20;
        }
        retryOnCrash(20);
        break;
    case 22:
        m_nStepTime += dt;
        if (m_nStepTime > kHoldMs) {
            StartFadeOut();
            m_nStep = 0;
        }
        retryOnCrash(20);
        break;
    default: break;
    }
}

// ---- lesson 8, drift ----

void GS_Tutorial::UpdateDriftLesson(int dt) {
    auto clearDrift = [this]() { m_bDriftStarted = m_bDriftAtLimit = m_bDriftCounted = false; };
    switch (m_nStep) {
    case 23:
        if (Application* app = Application::GetInstance()) app->SetTutorialAutoAccelerate(false);
        SetCamera3(true);
        StartFadeIn();
        ShowMessage(0xC0012);
        ResetCar();
        ReleasePlayerCar();
        ShowControls(true);
        m_nStepTime = 0;
        // Granted here and nowhere else in this lesson. Going back to step 24 or 26 keeps whatever
        // the last attempt left, so the slow motion is not handed out again unless the whole
        // lesson restarts.
        m_bSlowMotionAllowed = true;
        m_nStep = 24;
        break;
    case 24:
        m_nStepTime += dt;
        if (m_nStepTime > kDriftWaitMs) {
            ShowMessage(0xC0013);
            HoldPlayerCar();
            m_nStepTime = 0;
            // The flags of the last attempt are cleared before step 26 starts watching; a leftover
            // m_bDriftStarted would look like a drift that has just broken off.
            clearDrift();
            m_bSlowMotionActive = false;
            m_nStep = 26;
        }
        break;
    case 26:
        m_nStepTime += dt;
        // The rest of the frame still runs: a crash in this frame is
        // answered at once rather than after the lesson part's next wait.
        if (m_nStepTime > kGiveUpMs) {
            // UpdateDriftStep sets the time back to 0 while the car drifts, so this limit counts
            // only time spent without a drift.
            ResetCar();
            m_nStep = 23;
        }
        UpdateDriftStep();
        break;
    case 27:
        m_nStepTime += dt;
        if (m_nStepTime > kDriftWaitMs) {
            ResetCar();
            clearDrift();
            m_nStepTime = 0;
            ShowMessage(0xC0013);
            m_nStep = 26;
        }
        // Comes after the wait so that a crash overrides the return to step 26 and begins again
        // from the setup.
        if (CrashCheck()) m_nStep = 23;
        break;
    case 28:
        m_nStepTime += dt;
        if (m_nStepTime > kHoldMs) {
            ShowControls(false);
            HideMessage();
            StartFadeOut();
            m_nStep = 0;
        }
        // Step 23 starts a fade in, so a crash in the very frame that began the fade out still
        // leads back to a visible scene.
        if (CrashCheck()) m_nStep = 23;
        break;
    default: break;
    }
}

// Works through the drift's state, then a failed drift, then a crash. Each later block may
// overwrite the step chosen before it, so a crash has the last word: a drift that breaks off,
// fails and crashes in one frame ends up in step 24, not 28 or 27.
void GS_Tutorial::UpdateDriftStep() {
    RaceCar* car = GetRacer(-1);
    if (!car) return;
    auto endSlowMotion = [this]() {
        if (m_bSlowMotionActive) EndSlowMotion();
        m_bSlowMotionActive = false;
    };
    const bool drifting = car->IsPlayerDrifting();
    if (drifting) {
        m_nStepTime = 0;
        m_bDriftStarted = true;
        ShowMessage(0xC0013);
        if (car->GetDriftHoldTime() > 0) {
            ShowMessage(0xC0014);
            // Keeps the slow motion from being started again in each frame of the same hold; the
            // flag clears when the hold time falls back to 0.
            if (!m_bDriftAtLimit && !m_bDriftCounted) {
                m_bDriftAtLimit = true;
                if (m_bSlowMotionAllowed) {
                    SetSlowMotion(9999.0f, 0.1f, 200.0f, 200.0f);
                    m_bSlowMotionActive = true;
                }
            }
        } else if (m_bDriftAtLimit) {
            m_bDriftAtLimit = false;
            // m_bSlowMotionActive stays true although the slow motion ends here. If the drift then
            // breaks off, the branch below still knows that this attempt had used it.
            if (m_bSlowMotionActive) EndSlowMotion();
        }
        if (car->IsDriftCounted()) {
            m_bDriftCounted = true;
            if (m_bSlowMotionActive) EndSlowMotion();
        }
    } else if (m_bDriftStarted && !m_bDriftCounted) {
        // The drift broke off before it counted.
        if (m_bSlowMotionAllowed && m_bSlowMotionActive) {
            // The slow motion runs out by itself; the next attempt goes
            // without.
            m_bSlowMotionAllowed = false;
            ShowMessage(0xC0017);
            ResetCar();
            ReleasePlayerCar();
            m_nStep = 24;
        } else {
            // An attempt that broke off without any slow motion gets no repeat; the closing
            // message is shown and step 28 ends the lesson.
            ShowMessage(0xC0018);
            m_nStep = 28;
        }
        m_nStepTime = 0;
    } else if (m_bDriftCounted) {
        // A drift held until it counted is the lesson learnt: its closing
        // message, and the lesson ends as after its last attempt.
        endSlowMotion();
        ShowMessage(0xC0018);
        m_bDriftStarted = m_bDriftAtLimit = m_bDriftCounted = false;
        m_nStepTime = 0;
        m_nStep = 28;
    }
    // Step 27 clears the remaining drift flags when its wait is over, so they need no clearing
    // here.
    if (car->IsPlayerInFailedDrift()) {
        m_bDriftAtLimit = false;
        endSlowMotion();
        ShowMessage(0xC0015);
        m_nStepTime = 0;
        m_nStep = 27;
    }
    if (Crashed()) {
        RetryAfterCrash();
        ResetCar();
        ReleasePlayerCar();
        ShowMessage(0xC0016);
        m_nStepTime = 0;
        // The slow motion has to end here as well, since step 24 merely clears the flag after its
        // wait and does not call EndSlowMotion.
        endSlowMotion();
        m_nStep = 24;
    }
}

// ---- lesson 2, crash and rewind ----

void GS_Tutorial::UpdateCrashRewindLesson(int dt) {
    RaceCar* car = GetRacer(-1);
    RewindManager* rewind = RewindManager::Peek();
    switch (m_nStep) {
    case 29:
        SetCamera3(true);
        ShowControls(false);
        ResetWorld(true);
        if (rewind) {
            rewind->Reset();
            rewind->RefillRewinds();
        }
        PlaceOnCustomSpline(0);
        if (car) {
            car->EnableControls();
            SetGauge(*car, 0);
        }
        ShowMessage(0xC000B);
        if (rewind) rewind->Reset();
        m_nStepTime = 0;
        m_nStep = 30;
        break;
    case 30:
        PutOnCustomSpline(true);
        m_nStepTime += dt;
        if (GetCurrentStateId() == screenid::kTutorialCrash) {
            ShowMessage(0xC000C);
            m_nStepTime = 0;
            m_nStep = 31;
        } else if (m_nStepTime > kGiveUpMs) {
            m_nStep = 29;
        }
        break;
    // This step and the next have no time limit; they wait until the player has started the rewind
    // and it has returned to driving.
    case 31:
        if (GetCurrentStateId() == screenid::kTutorialRewind) {
            ShowMessage(0xC000D);
            m_nStep = 32;
        }
        break;
    case 32:
        if (GetCurrentStateId() == screenid::kTutorial) {
            HideMessage();
            if (car) {
                // The player loses control once the rewind is over, so the closing three seconds
                // run without input.
                car->SetControllerType(Car::kPresentation);
                car->DisableControls();
            }
            m_nStepTime = 0;
            m_nStep = 33;
        }
        break;
    case 33:
        m_nStepTime += dt;
        if (m_nStepTime > kHoldMs) {
            StartFadeOut();
            m_nStep = 0;
        }
        // From here on a crash is unwanted again and repeats the lesson from its setup.
        if (CrashCheck()) m_nStep = 29;
        break;
    default: break;
    }
}

// ---- lesson 4, nitro ----

void GS_Tutorial::UpdateNitroLesson(int dt) {
    Game* game = Game::GetInstance();
    RaceCar* car = GetRacer(-1);
    Hud* hud = TheHud();
    HudSprite* nitro = hud ? hud->nitroButton : nullptr;
    switch (m_nStep) {
    case 34:
        SetCamera3(true);
        ShowControls(false);
        // Steps 36 and 37 return here after a crash, so the crash is wound up before the world is
        // reset.
        RetryAfterCrash();
        ResetWorld(true);
        PlayTrackMusic();
        PlaceOnCustomSpline(1);
        if (car) car->DisableControls();
        m_nStepTime = 0;
        ShowMessage(0xC000E);
        if (nitro) {
            nitro->SetVisible(true);
            nitro->SetTouchEnabled(true);
        }
        // The gauge is emptied for the explanation and set to 2 in step 35, together with the
        // controls, so the nitro cannot be spent early.
        if (car) SetGauge(*car, 0);
        if (RewindManager* rewind = RewindManager::Peek()) rewind->Reset();
        m_nStep = 35;
        break;
    case 35:
        // TutorialDriveHandler::Update switches this button's touch off each frame, so it has to
        // be switched on again here and in step 36.
        if (nitro) nitro->SetTouchEnabled(true);
        BlinkButton(nitro, dt);
        // BlinkButton has already added this frame's time; adding dt here as well would halve the
        // wait.
        if (m_nStepTime > kNitroWaitMs) {
            if (car) {
                car->EnableControls();
                SetGauge(*car, 2);
            }
            ShowMessage(0xC000F);
            m_nStepTime = 0;
            m_nStep = 36;
        }
        break;
    case 36: {
        PutOnCustomSpline(true);
        if (nitro) {
            nitro->SetTouchEnabled(true);
            nitro->Update(dt);
        }
        m_nStepTime += dt;
        if (Crashed()) {
            RetryAfterCrash();
            // Both are needed: with the window still open, the handler's next update would set the
            // byte to 1 again.
            if (game) game->m_nitroByte = 0;
            if (TutorialDriveHandler* handler = DriveHandler()) handler->ClearNitro();
            // The music is among what stops; step 34 starts it again with PlayTrackMusic.
            if (SoundManager* sound = game ? game->GetSoundManager() : nullptr) sound->StopAllSounds(0.1f);
            m_nStep = 34;
            break;
        }
        SplineManager* splines = game ? game->GetSplineManager() : nullptr;
        const int spline = splines ? splines->FindSplineIndex(kCustomSpline) : -1;
        // Nodes count from 0, so with 120 nodes the run ends at node 119. A missing spline manager
        // gives index -1, and the test for it comes before splines is used.
        if (car && spline >= 0 && car->GetCurrentPathNode() == splines->GetNodeCount(spline) - 1) {
            if (nitro) nitro->SetVisible(false);
            HideMessage();
            ReleasePlayerCar();
            m_nStepTime = 0;
            m_nStep = 37;
        }
        break;
    }
    case 37:
        // Tested before the hand-over, so a crash after the last node repeats the lesson instead
        // of fading out.
        if (Crashed()) {
            RetryAfterCrash();
            m_nStep = 34;
            break;
        }
        if (car) {
            car->SetControllerType(Car::kPresentation);
            car->DisableControls();
        }
        StartFadeOut();
        m_nStep = 0;
        break;
    default: break;
    }
}

// ---- the end menu ----

void GS_Tutorial::ShowEndMenu() {
    if (MenuManager* menus = Menus()) menus->GotoScreen(kEndMenuPage);
    InGameMenuScreens* screens = Screens();
    if (!screens) return;
    if (screens->m_questionText) screens->m_questionText->SetStringId(kEndMenuText);
    if (MenuButton* replay = screens->m_questionYes) {
        replay->SetVisible(true);
        replay->SetTextId(kReplayText);
    }
    if (MenuButton* leave = screens->m_questionNo) {
        leave->SetEnabled(true);
        leave->SetTextId(kLeaveText);
    }
}

void GS_Tutorial::UpdateEndMenu(int dt) {
    MenuManager* menus = Menus();
    if (!menus) return;
    // Opens the menu on the first update and again if another page has taken its place; while the
    // page is up, its texts are not set again.
    if (menus->GetCurrentPageId() != kEndMenuPage) ShowEndMenu();
    menus->Update(dt, true);
    InGameMenuScreens* screens = Screens();
    if (!screens) return;
    // Leaving is tested first and returns, so it wins if both buttons were activated in the same
    // update.
    if (screens->m_questionNo && screens->m_questionNo->WasActivated()) {
        if (Game* game = Game::GetInstance()) game->ChangeScreen(screenid::kMenuMainLoad);
        return;
    }
    if (screens->m_questionYes && screens->m_questionYes->WasActivated()) {
        // The page is closed before the restart. The handler's suspension is lifted last, because
        // a suspended handler neither updates nor draws the HUD.
        menus->GotoScreen(-1);
        Restart();
        if (TutorialDriveHandler* handler = DriveHandler()) handler->SetSuspended(false);
    }
}
