#pragma once
// The debriefing of a single-player race (screens 74, 66, 67 and 68) over the
// frozen race scene: the results page, the pages of a car or track the
// career chapter unlocks, a one-time question, and the way on: the chapter
// or career outro, a retry of the race, or the main menu.
#include <cstdint>

#include "states/GameState.h"

struct CareerEvent;

// Kept for the run of the program: the question was answered (second or
// third button) or put off, it is up, and its first button was pressed so
// the next update leaves.
extern bool QuestionAskedThisRun;
extern bool QuestionShowing;
extern bool QuestionLeavePending;
// Tells the main menu to open its career page when it comes up.
extern std::uint8_t CareerReturnFlag;

class GS_Debrief : public GameState {
public:
    // Sounds and text ids of the pages.
    static constexpr int kEnterSound = 339;
    static constexpr int kAwardSound = 358;
    static constexpr int kLeaveSound = 341;
    static constexpr int kPositionText = 0x10046;
    static constexpr int kCashText = 0x1005D;
    static constexpr int kBonusText = 0x1005E;
    static constexpr int kNoBonusText = 0x1005F;
    static constexpr int kContinueText = 0x10006;
    static constexpr int kNextEventText = 0x40004;
    static constexpr int kCarBannerText = 0x4014A;
    static constexpr int kTrackBannerText = 0x4014B;
    // A chapter's reward track needs more points than this.
    static constexpr int kTrackAwardPoints = 699;

    const char* GetName() const override { return "GS_Debrief"; }
    void Enter() override;
    void Exit(bool leaving) override;
    void Update(int dtMs) override;
    void Render() override;
    void OnTouch(int type, int x, int y, int id) override { GameState::OnTouch(type, x, y, id); }

    void FillResultTexts();
    bool IsCarAwardDue() const;
    bool IsTrackAwardDue() const;
    void AwardCar();
    void AwardTrack();
    void LeaveDebrief();
    void ReturnToMenu();
    static void DestroyAchievementPopup();

    // What the pages' buttons do, called by Update for the widget clicked.
    void OnContinue();
    void OnUnlockOk();
    void OnRetry();
    // The question page's buttons 1 to 3.
    void OnQuestionButton(int button);
    // The cross-promotion page's language code for a text language.
    static int QuestionLanguageCode(int language);

    int GetUnlockedCar() const { return m_nUnlockedCar; }
    int GetUnlockedTrack() const { return m_nUnlockedTrack; }

private:
    // The chapter record of the career event being played; null outside
    // the career or past the list.
    static const CareerEvent* Chapter();
    void GoToOutro();

    int m_nUnlockedCar = -1;
    int m_nUnlockedTrack = -1;
};
