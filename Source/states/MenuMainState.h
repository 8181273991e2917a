#pragma once
// The main-menu state (screens 5, 6, 25, 26, 28 to 30, 40 to 44 and 76): it
// drives the front-end menu pages over the garage scene. Every frame it turns
// the clicked widgets into page changes, screen changes, career and tutorial
// starts; it brings the player back to the multiplayer menus after an online
// or local game, and it holds the hidden developer tap sequence.
#include <cstdint>
#include <string>

#include "states/GameState.h"

// Set by the multiplayer debrief when it leaves to the menus; read and
// cleared by the main menu on screen 5, and read by the menu manager when it
// opens its start page.
extern std::uint8_t MultiplayerReturnFlag;
// Set when a career race returns to the menus without closing a chapter;
// read and cleared on screen 5, which then opens the chapter list.
extern std::uint8_t CareerReturnFlag;
// While set the menus open their start page without a transition; the game
// never sets it.
extern std::uint8_t OpenMenusWithoutTransition;
// Set by the outro when its continue button is pressed: the main menu returns
// to the chapter that just closed.
extern std::uint8_t ChapterClosedFlag;

// The hooks of the cross-promotion overlay. This game shows the page through
// the shell, which keeps the frame loop until the page is closed, so none of
// them has anything to do: the overlay is never active and its page is never
// open by the next frame.
namespace crosspromo {
bool IsOverlayActive();
bool IsPageOpen();
void ClosePage();
// Around the long steps of a track load.
void BeginLongStep();
void EndLongStep();
} // namespace crosspromo

namespace mainmenu {

// Texts the career pages show.
// "<label> 3/3" for gold (1), "2/3" silver, "1/3" bronze, "0/3" otherwise.
std::string MedalLine(const char* label, int medal);
// "<label> <fame>/12" with both numbers grouped in thousands.
std::string FameLine(const char* label, int fame);
// "<label> <percent>%".
std::string CompletionLabel(const char* label, std::uint32_t percent);
// An unlock hint: every "%fame" becomes 7, every "%chapter" the cell index.
std::string UnlockHint(const char* text, int cell);
// The account pages' language for a game language (0: the default).
int AccountPageLanguage(int language);

// The hidden tap sequence: six rectangles in turn, then one of three action
// rectangles. Fractions of the render target (x from, x to, y from, y to),
// bounds inclusive.
struct TapRect {
    float x0, x1, y0, y1;
};
inline constexpr TapRect kSequence[6] = {
    {0.00f, 0.10f, 0.00f, 0.10f}, {0.90f, 1.00f, 0.00f, 0.10f}, {0.90f, 1.00f, 0.90f, 1.00f},
    {0.00f, 0.10f, 0.90f, 1.00f}, {0.45f, 0.55f, 0.45f, 0.55f}, {0.00f, 0.10f, 0.00f, 0.10f},
};
// Toggle the performance overlay, unlock the whole career, only reset.
inline constexpr TapRect kActions[3] = {
    {0.00f, 0.10f, 0.45f, 0.55f}, {0.90f, 1.00f, 0.45f, 0.55f}, {0.45f, 0.55f, 0.90f, 1.00f}};
// The time after which an unfinished sequence starts again.
inline constexpr int kTapTimeoutMs = 8000;

} // namespace mainmenu

class GS_MenuMain : public GameState {
public:
    static constexpr int kMenuMusic = 575;
    // Escape dismisses nothing before this many milliseconds of a page.
    static constexpr int kEscapeDelayMs = 500;

    const char* GetName() const override { return "GS_MenuMain"; }
    void Enter() override;
    void Exit(bool leaving) override;
    void Resume() override;
    void Update(int dtMs) override;
    void OnTouch(int type, int x, int y, int id) override;

    // The hidden sequence's progress (0 to 6) and the time of its last
    // correct tap.
    static int s_tapStep;
    static int s_lastTapTime;

    static constexpr int kChapterCount = 10;
    // The race type of a race-type cell (its text id).
    static int RaceTypeOfCell(int cell);

private:
    // Where the return to a closed chapter led: nowhere (its main race has
    // no medal), to its events, or to the next chapter's intro.
    enum class ChapterReturn { kNoMedal, kEvents, kIntro };
    static ChapterReturn ReturnToClosedChapter();
    // Screen 5 leads on to screen 6, or back into the multiplayer menus.
    static void LeaveScreenFive();
    // The pages' actions of this frame.
    static void MainPage();
    // Free race: the track page (44) and the race-type page (45).
    static void TrackPage();
    static void RaceTypePage();
    // Locks every track cell whose track the profile has not unlocked.
    static void LockTracks();
    // The hint under the track list: a locked track explains itself and
    // keeps OK disabled.
    static void TrackHint();
    // The reverse-direction toggle shown only for race types that have one,
    // and the selected type's description.
    static void RaceTypeToggle();
    // The career: the chapter list (page 6) with the chapter's event-page
    // buttons, the chapter intro (page 8) and the chapter's events (page 7).
    // The last two return whether a career race was started.
    static void ChapterPage();
    static bool IntroPage();
    static bool EventPage();
    // The bonus to take into the career's races (page 9).
    static void BonusPage();
    static void QuitAndMessagePages();
    static void TutorialPages();
    static void ExtrasPage();
    static void Escape(bool released);
    static void HandleTap(int x, int y);
    static void UnlockWholeCareer();
    // The options pages: options (11), sound volumes (12) and display (13).
    static void OptionsPages();
};
