#pragma once
// The storyboard that closes a career chapter (screen 45): picture panels
// with timed, voiced captions over the outro music, in the storyboard of
// in-game page 6. Its continue button goes back to the front end, where the
// main menu opens the next chapter.
#include "states/GameState.h"

class PlayerProfile;

class GS_Outro : public GameState {
public:
    static constexpr int kOutroMusic = 587;
    // The final ending, played once per profile after the last chapter.
    static constexpr int kFinalKind = 10;
    // The profile byte that records the final ending was seen.
    static constexpr int kFinalEndingSeenFlag = 2;

    const char* GetName() const override { return "GS_Outro"; }
    void Enter() override;
    void Exit(bool leaving) override;
    void Update(int dtMs) override;

    // The storyboard kind for the career slot and the profile: 10 once after
    // the last chapter's four events all have medals, else the chapter
    // (kept within 0 to 9).
    static int ChooseKind(int careerSlot, bool finalSeen, const unsigned char* lastChapterMedals);
    // The same from the profile's medals and its final-ending byte (no
    // profile: none of the last chapter's medals).
    static int ChooseKindFor(int careerSlot, const PlayerProfile* profile);
    // Fills in-game page 6's storyboard with kind 0 to 10.
    static void BuildStoryboard(int kind);
};
