/*
 * Runs the tutorial as two nested state machines. While m_nStep is 0, UpdatePhase acts on
 * m_nPhase: it picks a lesson or waits for a fade, then stores the phase to resume at and a
 * non-zero step. That step routes the following frames to the matching lesson updater until it is
 * 0 again. Enter and Restart both begin at phase 1, m_nLessonMask decides which lessons are
 * visited, and phase 20 ends in the menu at step 38. Update scales the frame time, then advances
 * the fade before the lesson, so a phase sees a finished fade in the same frame.
 */
#include "states/TutorialState.h"

#include <cstring>
#include <vector>

#include "Physics/CollisionManager.h"
#include "ai/SplineManager.h"
#include "application/Application.h"
#include "application/ScreenIds.h"
#include "application/Game.h"
#include "application/GameUtils.h"
#include "application/StateManager.h"
#include "ai/TrafficManager.h"
#include "ai/CameraManager.h"
#include "cars/RaceCar.h"
#include "data/TrackList.h"
#include "input/KeyStateReceiver.h"
#include "menus/MenuManager.h"
#include "objects/LevelObjectContainer.h"
#include "profile/Settings.h"
#include "render/PostEffectManager.h"
#include "sound/SoundManager.h"
#include "states/HudTextLabel.h"
#include "states/ScreenTable.h"
#include "states/TutorialDriveHandler.h"
#include "ui/Sprite.h"
#include "ui/SpriteFont.h"
#include "ui/TextManager.h"
#include "ui/hud/Hud.h"
#include "world/RaceWorld.h"
#include "world/RewindManager.h"
#include "world/SlowMotion.h"
#include "world/TrackScene.h"
#include "zorvex/video/IVideoDriver.h"

namespace {

constexpr int kMessageWidth = 350;
constexpr const char* kMessageFont = "Sprites/menu_font_medium.bsprite";

// Null when there is no Game. The setting readers below then fall back to 0.
Settings* GameSettings() {
    Game* game = Game::GetInstance();
    return game ? game->GetSettings() : nullptr;
}

CameraManager* Camera() {
    Game* game = Game::GetInstance();
    return game ? game->GetCameraManager() : nullptr;
}

void SetCamera3(bool blend) {
    if (CameraManager* camera = Camera()) camera->SetCamera(3, blend);
}

// Null is accepted, so callers can pass HUD members without testing them first.
void Hide(HudElement* element) {
    if (element) element->SetVisible(false);
}

void HideLabel(HudText* label) {
    if (label) label->Hide();
}

// The two HUD labels the tutorial puts away: the race's place and lap
// counters. The tutorial's lone car races no one: no ranking ever numbers
// its place (it stays at the -1 of its reset) and it counts no laps.
void HideCounters(Hud& hud) {
    HideLabel(hud.topLeftText);
    HideLabel(hud.topRightText);
}

} // namespace

GS_Tutorial::GS_Tutorial() = default;
GS_Tutorial::~GS_Tutorial() = default;

// Both are looked up again at each use: a restart from the pause menu may
// come before this state's first Enter of the game.
Hud* GS_Tutorial::TheHud() { return m_pHud = Hud::Peek(); }

// The cast yields null when slot 15 is empty or holds another kind of handler, so callers test the
// result before using it.
TutorialDriveHandler* GS_Tutorial::DriveHandler() {
    return m_pTutorialHandler = dynamic_cast<TutorialDriveHandler*>(GetHandlerRegistry()[15]);
}

// Folds the stored value to the two cases the tutorial tells apart: 2 stays 2, and anything else,
// including 1 or missing settings, becomes 0. The 0 case is the one that shows the acceleration
// zone and gets its own hint at step 5.
int GS_Tutorial::AccelerationSetting() {
    Settings* settings = GameSettings();
    const int value = settings ? settings->GetInt(1) : 0;
    return value == 2 ? 2 : 0;
}

// Returns 0, 1 or 2; a stored 3 or a negative value reads as 0. The switches on this result treat
// 0 as their default branch.
int GS_Tutorial::SteeringSetting() {
    Settings* settings = GameSettings();
    const int value = settings ? settings->GetInt(0) : 0;
    return value == 1 || value == 2 ? value : 0;
}

// ---- messages and fades ----

void GS_Tutorial::ShowMessage(int textId) {
    m_nMessageId = textId;
    if (!m_pMessageBox) return;
    TextManager* texts = GetTextManager();
    const char* text = texts ? texts->GetString(textId) : nullptr;
    if (!text) text = "";
    // Zero-filled with 64 bytes to spare beyond the text. A 10-character text gets 74 bytes;
    // without a font, strncpy writes at most 73 of them, so the last byte stays the terminator.
    std::vector<char> wrapped(std::strlen(text) + 64, '\0');
    if (SpriteFont* font = m_pMessageBox->GetFont())
        font->WrapText(text, wrapped.data(), static_cast<int>(wrapped.size()), kMessageWidth, ' ');
    else
        std::strncpy(wrapped.data(), text, wrapped.size() - 1);
    m_pMessageBox->SetText(wrapped.data());
    m_pMessageBox->SetFirstLineColour(zorvex::video::SColor(255, 255, 255, 255));
    m_pMessageBox->Show();
}

void GS_Tutorial::HideMessage() {
    m_nMessageId = -1;
    if (!m_pMessageBox) return;
    m_pMessageBox->Hide();
    m_pMessageBox->SetFirstLineColour(zorvex::video::SColor(255, 255, 255, 255));
}

// The time starts at 1 because UpdateFade takes 0 to mean that no fade is running. The alpha
// itself changes at the next UpdateFade.
void GS_Tutorial::StartFadeOut() {
    m_bFadeIn = false;
    m_nFadeTime = 1;
    m_nFadeDuration = kFadeMs;
}

void GS_Tutorial::StartFadeIn() {
    m_bFadeIn = true;
    m_nFadeTime = 1;
    m_nFadeDuration = kFadeMs;
}

// Maps elapsed time to the overlay's alpha. With a duration of 1000 and a time of 250, 250 * 255 /
// 1000 gives 63 for a fade-out and 255 - 63 = 192 for a fade-in.
void GS_Tutorial::UpdateFade(int dt) {
    if (m_nFadeTime <= 0 || m_nFadeDuration <= 0) return;
    m_nFadeTime += dt;
    // Without this clamp a long frame would push alpha past 255 or below 0. It also makes the last
    // frame land on exactly 255 or 0, which the phases waiting for 255 depend on.
    if (m_nFadeTime > m_nFadeDuration) m_nFadeTime = m_nFadeDuration;
    int alpha = m_nFadeTime * 255 / m_nFadeDuration;
    if (m_bFadeIn) alpha = 255 - alpha;
    m_FadeColour.setAlpha(static_cast<unsigned>(alpha));
    // Stops the fade but leaves the alpha where it ended, so a finished fade-out keeps the screen
    // covered until a fade-in starts.
    if (m_nFadeTime >= m_nFadeDuration) m_nFadeTime = 0;
}

// ---- the player's car ----

void GS_Tutorial::ReleasePlayerCar() {
    if (RaceCar* car = GetRacer(-1)) {
        car->ResetPhysics();
        car->DisableControls();
    }
}

// Hands the car to the player. The controller type is set as well as the controls enabled, because
// Enter and PlaceOnCustomSpline leave another controller in charge.
void GS_Tutorial::HoldPlayerCar() {
    if (RaceCar* car = GetRacer(-1)) {
        car->ResetDriftState(true);
        car->SetControllerType(Car::kPlayer);
        car->EnableControls();
    }
}

// The nitro charges are cleared after ResetForRace, so whatever count that call leaves is
// overridden and the car starts with none.
void GS_Tutorial::ResetCar() {
    if (RaceCar* car = GetRacer(-1)) {
        car->ResetForRace(-1);
        *car->GetNitroChargesPtr() = 0;
        car->PlaceAtGridSlot();
    }
}

// ---- the HUD's controls ----

void GS_Tutorial::ShowControls(bool on) {
    if (Hud* hud = TheHud()) {
        if (hud->brakeZone) hud->brakeZone->SetVisible(on);
        if (hud->accelerationZone) hud->accelerationZone->SetVisible(on && AccelerationSetting() == 0);
        // Done whatever the value of on: a hidden meter becomes visible but fully transparent, so
        // a later alpha change is enough to reveal it. A meter already visible keeps its alpha.
        if (HudRevMeter* marker = hud->revMeter; marker && !marker->IsVisible()) {
            marker->SetFading(false);
            marker->SetAlpha(0);
            marker->SetVisible(true);
        }
        if (hud->steerLeftZone) hud->steerLeftZone->SetVisible(on);
        if (hud->steerRightZone) hud->steerRightZone->SetVisible(on);
        if (hud->wheel) hud->wheel->SetVisible(on);
        if (hud->wheelZone) hud->wheelZone->SetVisible(on);
    }
    // Touches and keys begun under the previous layout are dropped, even when there is no HUD.
    ResetInput();
}

void GS_Tutorial::ResetInput() {
    if (Hud* hud = TheHud()) hud->ResetTouches();
    if (Game* game = Game::GetInstance()) static_cast<KeyStateReceiver*>(game)->Reset();
    // The records forget the keys held, so no release of them follows: a
    // look back held through a change of hint ends here rather than never.
    if (TutorialDriveHandler* handler = DriveHandler()) handler->EndLookBack();
}

// Lighter than ResetControls: the meter turns transparent but stays visible, and the steering and
// acceleration zones are left alone.
void GS_Tutorial::ClearControlHints() {
    Hud* hud = TheHud();
    if (!hud) return;
    if (hud->revMeter && hud->revMeter->IsVisible()) hud->revMeter->SetAlpha(0);
    // The wheel's tilt calibration back to rest.
    if (Settings* settings = GameSettings(); settings && hud->wheel) settings->SetDouble(10, 0.0);
    HideCounters(*hud);
}

// Puts the driving controls out of use for a restart. The steering and acceleration zones lose
// their touch but keep their visibility, while the meter and the wheel zone are hidden.
void GS_Tutorial::ResetControls() {
    if (Hud* hud = TheHud()) {
        if (hud->revMeter) hud->revMeter->SetVisible(false);
        if (hud->steerLeftZone) hud->steerLeftZone->SetTouchEnabled(false);
        if (hud->steerRightZone) hud->steerRightZone->SetTouchEnabled(false);
        // The wheel's steering area off, its calibration back to rest.
        if (hud->wheelZone) hud->wheelZone->SetVisible(false);
        if (Settings* settings = GameSettings(); settings && hud->wheel) settings->SetDouble(10, 0.0);
        HideCounters(*hud);
        if (hud->accelerationZone) hud->accelerationZone->SetTouchEnabled(false);
    }
    ResetInput();
    RaceCar* car = GetRacer(-1);
    Hud* hud = TheHud();
    // With steering setting 1 the meter, though hidden above, is loaded with the car's present
    // steering angle, so it does not hold an old value when shown again.
    if (SteeringSetting() == 1 && hud && hud->revMeter && car) {
        hud->revMeter->SetMin(1500.0f);
        hud->revMeter->SetValue(car->m_steeringAngle);
    }
}

// ---- crashes, restarts and the world ----

void GS_Tutorial::RetryAfterCrash() {
    StopSlowMotion();
    if (RaceCar* car = GetRacer(-1)) car->SetCrashMode(false);
    Game* game = Game::GetInstance();
    if (!game) return;
    game->ChangeScreen(screenid::kTutorial);
    if (PostEffectManager* effects = game->GetPostEffects()) effects->Disable();
}

// Returns true when the crash screen was current and a retry has been started, false when nothing
// was done.
bool GS_Tutorial::CrashCheck() {
    if (GetCurrentStateId() != screenid::kTutorialCrash) return false;
    RetryAfterCrash();
    return true;
}

// Each part is reset on its own, so a missing manager does not stop the others. The camera keeps
// its look-at target unless stopLookAt is true; Restart passes false.
void GS_Tutorial::ResetWorld(bool stopLookAt) {
    Game* game = Game::GetInstance();
    if (!game) return;
    if (LevelObjectContainer* objects = game->GetLevelObjectContainer()) objects->ResetForRestart();
    if (CollisionManager* collision = CollisionManager::GetInstance()) collision->ResetZones(false, false);
    if (auto* track = dynamic_cast<TrackScene*>(game->GetScene())) track->ResetRace();
    if (CameraManager* camera = Camera(); camera && stopLookAt) camera->StopLookingAtObject();
}

// Rewinds the tutorial to phase 1 without changing the screen itself: the pending flag makes the
// next Update do that if another screen is current. The lesson mask is untouched, so the same
// selection is played again.
void GS_Tutorial::Restart() {
    m_bRestartPending = true;
    TutorialDriveHandler* handler = DriveHandler();
    // Phase 20 suspends the handler for the end menu; a restart from there has to lift that.
    if (handler) handler->SetSuspended(false);
    if (RewindManager* rewind = RewindManager::Peek()) rewind->EndRewind();
    m_nStep = 0;
    m_nPhase = 1;
    ResetWorld(false);
    StopSlowMotion();
    if (handler) handler->ResetInputs();
    ResetControls();
}

// Track id 0 is used when there is no track list.
void GS_Tutorial::PlayTrackMusic() {
    Game* game = Game::GetInstance();
    SoundManager* sound = game ? game->GetSoundManager() : nullptr;
    if (!sound) return;
    TrackList* tracks = game->GetTrackList();
    const int trackId = tracks ? tracks->GetValue(game->GetSelectedTrack(), 0) : 0;
    sound->PlayMusic(TrackList::GetMusicSoundId(trackId), 0.1f);
    sound->SetMusicPlaying(true, 0.1f);
}

void GS_Tutorial::PutOnCustomSpline(bool keepPosition) {
    Game* game = Game::GetInstance();
    SplineManager* splines = game ? game->GetSplineManager() : nullptr;
    RaceCar* car = GetRacer(-1);
    if (!splines || !car) return;
    const int index = splines->FindSplineIndex(kCustomSpline);
    // A track without the spline keeps the car on its own.
    if (index >= 0) car->SetSpline(index, keepPosition);
}

// Hands the car to the AI at a tutorial position. The order matters: the lateral offset is read
// after the car has been placed, so the AI's start offset belongs to the new spot, and the AI
// driver is reset last, once offset and controller are set.
void GS_Tutorial::PlaceOnCustomSpline(int tutorialPosition) {
    PutOnCustomSpline(false);
    RaceCar* car = GetRacer(-1);
    if (!car) return;
    car->PlaceAtTutorialDummy(tutorialPosition);
    car->ResetDriftState(true);
    car->GetAIDriver()->SetStartOffset(car->GetLateralOffset());
    car->SetControllerType(Car::kAI);
    car->GetAIDriver()->Reset(false);
}

// ---- the state ----

void GS_Tutorial::Enter() {
    m_pScene = nullptr;
    // Called for their side effect: both refresh the cached handler and HUD pointers before the
    // base class enters.
    DriveHandler();
    TheHud();
    GameState::Enter();
    m_bRestartPending = false;
    m_nStep = 0;
    m_nPhase = 1;
    Application* app = Application::GetInstance();
    const int width = app ? app->GetVirtualWidth() : 0;
    const int height = app ? app->GetVirtualHeight() : 0;
    m_pMessageBox = std::make_unique<HudTextLabel>();
    m_pMessageBox->SetFont(kMessageFont);
    m_pMessageBox->SetFirstLineColour(zorvex::video::SColor(255, 255, 255, 255));
    m_pMessageBox->SetPosition(zorvex::core::position2d<int>(width / 2, height / 2));
    m_pMessageBox->SetAlignment(17);
    m_pMessageBox->Hide();
    m_nMessageId = -1;
    m_FadeColour = zorvex::video::SColor(0, 0, 0, 0);
    m_FadeRect = {0, 0, width, height};
    // Zero time and zero alpha mean no fade is running and nothing is drawn over the scene until a
    // phase starts one.
    m_nFadeTime = 0;
    m_nFadeDuration = 0;
    m_bFadeIn = true;
    Game* game = Game::GetInstance();
    m_pScene = game ? game->GetScene() : nullptr;
    if (TrafficManager* traffic = game ? game->GetTrafficManager() : nullptr) traffic->SetEnabled(false);
    if (RaceCar* car = GetRacer(-1)) {
        car->ResetPhysics();
        car->DisableControls();
        // The car stays out of the player's control until a later HoldPlayerCar or
        // PlaceOnCustomSpline changes the controller.
        car->SetControllerType(Car::kPresentation);
    }
    ResetCar();
}

// Once the message box is gone, ShowMessage and HideMessage still keep the id but draw nothing.
void GS_Tutorial::Exit(bool leaving) {
    StopSlowMotion();
    GameState::Exit(leaving);
    if (Game* game = Game::GetInstance()) game->SetTutorialActive(false);
    if (Application* app = Application::GetInstance()) app->SetTutorialAutoAccelerate(false);
    m_pMessageBox.reset();
    m_nMessageId = -1;
}

void GS_Tutorial::Refresh(bool returning) {
    GameState::Refresh(returning);
    ClearControlHints();
    ResetInput();
    if (TutorialDriveHandler* handler = DriveHandler()) handler->ResetInputs();
}

void GS_Tutorial::Update(int dtMs) {
    Game* game = Game::GetInstance();
    Application* app = Application::GetInstance();
    // A held frame clock is released here, and the frame is then given up to open the in-game
    // menu. In phase 0 the frame carries on as usual instead.
    if (app && app->IsFrameClockHeld()) {
        app->ReleaseFrameClock();
        // The end menu keeps the pause away.
        if (m_nPhase != 0) {
            if (game) game->ChangeScreen(screenid::kInGameMenu);
            return;
        }
    }
    // Completes Restart. The flag is cleared whether or not a screen change was needed, so the
    // request is handled once.
    if (m_bRestartPending) {
        if (game && GetCurrentStateId() != screenid::kTutorial) game->ChangeScreen(screenid::kTutorial);
        m_bRestartPending = false;
    }
    const float factor = GetSlowMotionFactor();
    // The scaled time feeds the base state, the listener, the objects, the fade and the lesson
    // alike, so they all keep the same pace.
    const int dt = ScaleFrameTime(dtMs);
    GameState::Update(dt);
    if (!game) return;
    RewindManager* rewind = RewindManager::Peek();
    // During a rewind the level objects are not advanced, and the pitch and listener keep their
    // last state; the fade and the lesson still run.
    if (!(rewind && rewind->IsRewinding())) {
        if (SoundManager* sound = game->GetSoundManager()) {
            sound->SetGlobalPitch(factor);
            sound->UpdateListener(dt);
        }
        if (LevelObjectContainer* objects = game->GetLevelObjectContainer()) objects->Update(dt);
    }
    UpdateFade(dt);
    UpdateLesson(dt);
}

void GS_Tutorial::Render() {
    GameState::Render();
    Game* game = Game::GetInstance();
    // The end menu replaces the message and the fade. Returning here matters because a last lesson
    // ends on alpha 255, and the rectangle would otherwise cover the menu.
    if (m_nStep == 38) {
        if (MenuManager* menus = game ? game->GetMenuManager() : nullptr) menus->Render();
        return;
    }
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    if (!driver) return;
    driver->beginScene2D();
    // The message is drawn before the fade rectangle, so a fade-out covers the text too.
    if (m_pMessageBox) m_pMessageBox->Draw();
    if (m_FadeColour.getAlpha() != 0)
        DrawRect2D(m_FadeColour, zorvex::core::rect<std::int32_t>(m_FadeRect[0], m_FadeRect[1], m_FadeRect[2],
                                                                   m_FadeRect[3]));
    driver->endScene2D();
}

void GS_Tutorial::OnTouch(int type, int x, int y, int id) {
    // Only the end menu takes touches; the lessons drive the controls.
    if (m_nStep != 38) return;
    Game* game = Game::GetInstance();
    if (MenuManager* menus = game ? game->GetMenuManager() : nullptr) menus->OnTouch(type, x, y, id);
}

void GS_Tutorial::OnKey(int type, int player) {
    GameState::OnKey(type, player);
    OnLessonInput();
}

// ---- the phase machine ----

void GS_Tutorial::UpdateLesson(int dt) {
    if (m_nStep == 0)
        UpdatePhase();
    else if (m_nStep <= 22)
        UpdateControlsLesson(dt);
    else if (m_nStep <= 28)
        UpdateDriftLesson(dt);
    else if (m_nStep <= 33)
        UpdateCrashRewindLesson(dt);
    else if (m_nStep <= 37)
        UpdateNitroLesson(dt);
    else
        UpdateEndMenu(dt);
}

// Sets the phase of the first lesson in order whose bit is in m_nLessonMask, or 20 when none is
// left. With just drift and nitro selected, phase 1 leads to 11; after the drift lesson, phase 13
// skips crash and rewind and goes to 17.
void GS_Tutorial::StartNextLesson(const int* order, int count) {
    // Parallel to kPhases: entry k of one belongs to entry k of the other, so both must be changed
    // together.
    static constexpr int kBits[4] = {kLessonControls, kLessonDrift, kLessonCrashRewind, kLessonNitro};
    static constexpr int kPhases[4] = {2, 11, 14, 17};
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < 4; ++k)
            if (kBits[k] == order[i] && (m_nLessonMask & order[i])) {
                m_nPhase = kPhases[k];
                return;
            }
    m_nPhase = 20;
}

// Makes one transition per call. Phases that start a step store the follow-up phase first, which
// is where control resumes when the step is back at 0. With acceleration 0 and steering 2, the
// controls lesson goes through phases 2, 3, 4, 8, 6 and 10, with steps 1, 5, 14 and 20.
void GS_Tutorial::UpdatePhase() {
    Game* game = Game::GetInstance();
    switch (m_nPhase) {
    case 1: {
        SetCamera3(true);
        if (RaceCar* car = GetRacer(-1)) *car->GetNitroChargesPtr() = 0;
        StopSlowMotion();
        if (SoundManager* sound = game ? game->GetSoundManager() : nullptr) sound->StopAllSounds(0.1f);
        PlayTrackMusic();
        ReleasePlayerCar();
        HideMessage();
        m_bSlowMotionAllowed = true;
        m_bSlowMotionActive = false;
        if (Hud* hud = TheHud()) {
            Hide(hud->nitroButton);
            Hide(hud->rewindButton);
            HideCounters(*hud);
        }
        static constexpr int kOrder[4] = {kLessonControls, kLessonDrift, kLessonCrashRewind, kLessonNitro};
        StartNextLesson(kOrder, 4);
        break;
    }
    case 2:
        StartFadeIn();
        m_nPhase = 3;
        m_nStep = 1;
        CrashCheck();
        break;
    case 3: {
        SetCamera3(true);
        // Phases 4 and 5 differ in the hint they follow, step 5 or step 8, and then share one
        // branch that picks the steering hint.
        if (AccelerationSetting() == 0) {
            m_nPhase = 4;
            m_nStep = 5;
        } else {
            m_nPhase = 5;
            m_nStep = 8;
        }
        if (Hud* hud = TheHud()) {
            Hide(hud->brakeZone);
            switch (SteeringSetting()) {
            case 1: Hide(hud->accelerationZone); break;
            case 2:
                if (hud->wheel) hud->wheel->SetVisible(false);
                Hide(hud->wheelZone);
                break;
            default:
                Hide(hud->steerLeftZone);
                Hide(hud->steerRightZone);
                break;
            }
        }
        break;
    }
    case 4:
    case 5:
        switch (SteeringSetting()) {
        case 1:
            m_nPhase = 7;
            m_nStep = 11;
            break;
        case 2:
            m_nPhase = 8;
            m_nStep = 14;
            break;
        default:
            m_nPhase = 9;
            m_nStep = 17;
            break;
        }
        break;
    // The three steering variants join again here for the closing step 20.
    case 7:
    case 8:
    case 9:
        m_nPhase = 6;
        m_nStep = 20;
        break;
    case 6: m_nPhase = 10; break;
    case 10:
        // Polled each frame until the screen is fully covered, so the switch to the next lesson is
        // not seen. If no lesson remains, the fade-in is left out and the screen stays covered
        // until the end menu takes over.
        if (GetFadeAlpha() == 255) {
            static constexpr int kOrder[3] = {kLessonDrift, kLessonCrashRewind, kLessonNitro};
            StartNextLesson(kOrder, 3);
            if (m_nPhase != 20) StartFadeIn();
        }
        CrashCheck();
        break;
    case 11:
        StartFadeIn();
        m_nPhase = 12;
        m_nStep = 23;
        CrashCheck();
        break;
    case 12: m_nPhase = 13; break;
    case 13:
        if (GetFadeAlpha() == 255) {
            static constexpr int kOrder[2] = {kLessonCrashRewind, kLessonNitro};
            StartNextLesson(kOrder, 2);
        }
        CrashCheck();
        break;
    case 14:
        StartFadeIn();
        m_nPhase = 15;
        m_nStep = 29;
        CrashCheck();
        break;
    case 15: m_nPhase = 16; break;
    case 16:
        // Nitro is the one lesson that can still follow, so the mask is tested directly instead of
        // through StartNextLesson.
        if (GetFadeAlpha() == 255) m_nPhase = m_nLessonMask & kLessonNitro ? 17 : 20;
        CrashCheck();
        break;
    case 17:
        StartFadeIn();
        m_nPhase = 18;
        m_nStep = 34;
        CrashCheck();
        break;
    case 18: m_nPhase = 19; break;
    case 19:
        if (GetFadeAlpha() == 255) m_nPhase = 20;
        CrashCheck();
        break;
    case 20:
        ReleasePlayerCar();
        if (TutorialDriveHandler* handler = DriveHandler()) handler->SetSuspended(true);
        ShowEndMenu();
        // Phase 0 marks the end menu for Update, which then does not open the in-game menu, while
        // step 38 sends updates, drawing and touches to the menu.
        m_nPhase = 0;
        m_nStep = 38;
        break;
    default: break;
    }
}
