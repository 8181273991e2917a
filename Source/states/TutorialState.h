#pragma once
// The driving tutorial (screens 69 to 71 on the tutorial track): up to four
// lessons in a fixed order (controls, drift, crash and rewind, nitro), each
// opened by a fade from black and closed by a fade to black, one message at
// a time in a box in the middle of the screen, and at the end a menu page
// to replay the tutorial or leave to the main menu. A phase machine chooses
// the lessons; the lesson steps place and drive the player's car and watch
// the player's input through the tutorial driving handler.
#include <array>
#include <memory>

#include "states/GameState.h"
#include "zorvex/video/SColor.h"

class GameScene;
class Hud;
class HudSprite;
class HudTextLabel;
class RaceCar;
class TutorialDriveHandler;

class GS_Tutorial : public GameState {
public:
    // Lesson bits of the mask.
    static constexpr int kLessonControls = 1;
    static constexpr int kLessonCrashRewind = 2;
    static constexpr int kLessonNitro = 4;
    static constexpr int kLessonDrift = 8;
    static constexpr int kFadeMs = 1000;
    static constexpr int kGiveUpMs = 15000;
    static constexpr const char* kCustomSpline = "tutorial01_customspline";

    GS_Tutorial();
    ~GS_Tutorial() override;
    const char* GetName() const override { return "GS_Tutorial"; }
    void Enter() override;
    void Exit(bool leaving) override;
    void Update(int dtMs) override;
    void Render() override;
    void Refresh(bool returning) override;
    void OnTouch(int type, int x, int y, int id) override;
    void OnKey(int type, int player) override;

    // Back to the first phase with the race world reset; the next update
    // returns to screen 69.
    void Restart();
    // Moves the steps that wait for the player's input (after every key).
    void OnLessonInput();
    // One frame of the phase machine (step 0) or of the current lesson step.
    void UpdateLesson(int dt);

    // A fade of kFadeMs to black (out) or from black (in); the update
    // advances it by dt.
    void StartFadeOut();
    void StartFadeIn();
    void UpdateFade(int dt);
    // The fade's alpha now (0 clear, 255 black).
    int GetFadeAlpha() const { return m_FadeColour.getAlpha(); }
    // The text id of the message shown; -1 while the box is hidden.
    int GetMessageId() const { return m_nMessageId; }
    HudTextLabel* GetMessageBox() const { return m_pMessageBox.get(); }

    GameScene* m_pScene = nullptr;
    TutorialDriveHandler* m_pTutorialHandler = nullptr;
    Hud* m_pHud = nullptr;
    int m_nStepTime = 0;
    bool m_bSlowMotionAllowed = false;
    bool m_bSlowMotionActive = false;
    bool m_bRestartPending = false;
    // Lessons to run: bit 1 controls, 8 drift, 2 crash and rewind, 4 nitro.
    int m_nLessonMask = 0;
    int m_nStep = 0;
    int m_nPhase = 0;
    zorvex::video::SColor m_FadeColour{0, 0, 0, 0};
    std::array<int, 4> m_FadeRect{};
    int m_nFadeTime = 0;
    int m_nFadeDuration = 0;
    bool m_bFadeIn = true;
    bool m_bDriftStarted = false;
    bool m_bDriftAtLimit = false;
    bool m_bDriftCounted = false;

private:
    Hud* TheHud();
    TutorialDriveHandler* DriveHandler();
    void ShowMessage(int textId);
    void HideMessage();
    void ReleasePlayerCar();
    void HoldPlayerCar();
    void ResetCar();
    void ShowControls(bool on);
    void ResetInput();
    void ClearControlHints();
    void ResetControls();
    void RetryAfterCrash();
    // Calls RetryAfterCrash when the crash screen is current; true then.
    bool CrashCheck();
    // The phase machine (step 0).
    void UpdatePhase();
    // The first lesson of the mask from `order` on; phase 20 when none.
    void StartNextLesson(const int* order, int count);
    void PutOnCustomSpline(bool keepPosition);
    // The world back to its start: level objects, collision zones and the
    // track scene; with stopLookAt the camera's look-at ends too.
    void ResetWorld(bool stopLookAt);
    void PlayTrackMusic();
    // The player's car on the custom spline at a tutorial position, driven
    // along it.
    void PlaceOnCustomSpline(int tutorialPosition);
    void UpdateControlsLesson(int dt);
    void UpdateDriftLesson(int dt);
    void UpdateDriftStep();
    void UpdateCrashRewindLesson(int dt);
    void UpdateNitroLesson(int dt);
    void UpdateEndMenu(int dt);
    void ShowEndMenu();
    bool SteeringCheckPassed();
    // Adds dt to the step time and toggles the button's target alpha at
    // every multiple of 250 ms crossed; the button animates.
    void BlinkButton(HudSprite* button, int dt);
    // The acceleration setting, 0 manual or 2 automatic; any other value
    // counts as manual.
    static int AccelerationSetting();
    static int SteeringSetting();

    std::unique_ptr<HudTextLabel> m_pMessageBox;
    int m_nMessageId = -1;
    // The drive-area marker's blink: lit or dark.
    bool m_bMarkerLit = false;
};
