// The debriefing on the real game after a race on the sample track: where
// it leads (menu, question, outro), the chapter's car and track rewards and
// their pages, the retry and the question page's buttons.
#include <gtest/gtest.h>

#include "StatesTestSupport.h"
#include "cars/RaceCar.h"
#include "data/CarDataFile.h"
#include "data/CareerData.h"
#include "data/TrackList.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "states/DebriefState.h"
#include "states/OutroState.h"
#include "support/video/CRecordingVideoDriver.h"
#include "ui/SpriteFont.h"
#include "ui/TextManager.h"
#include "world/TrackScene.h"

using namespace statestest;

namespace {

// Sets up a finished race with a chosen event and place, opens the debriefing on screen 74 and
// checks where its buttons lead and what it hands out. SetChapterRewards and the owned flags come
// before EnterDebrief, so that the rewards are in place when the debriefing starts. The tests then
// call OnContinue, OnUnlockOk, OnRetry or OnQuestionButton directly. Career data, profile and the
// question globals outlive a single debriefing, so loops reset what they changed and TearDown
// restores the chapter and the globals.
class DebriefTest : public StatesTest {
protected:
    void SetUp() override {
        StatesTest::SetUp();
        ResetQuestion();
        game().SetSelectedTrack(game().GetTrackList()->FindTrack(2));
        game().SetRaceType(0);
        // Chapter index 2 is saved, rewritten and restored by this fixture, so the career needs at
        // least three entries.
        ASSERT_GE(game().GetCareer().size(), 3u);
        // A copy of the whole entry, since SetChapterRewards overwrites the reward ids in the
        // game's own career data.
        savedChapter = game().GetCareer()[2];
    }
    void TearDown() override {
        game().GetCareer()[2] = savedChapter;
        game().SetCareerRace(false);
        game().SetCareerSlot(-1);
        ResetQuestion();
        CareerReturnFlag = 0;
        StatesTest::TearDown();
    }
    // These are globals, not members of the debriefing. An answer given in one case would
    // otherwise decide whether the next one asks.
    static void ResetQuestion() {
        QuestionAskedThisRun = false;
        QuestionShowing = false;
        QuestionLeavePending = false;
    }
    // A finished race in `place` of career event `event` (-1: a free race),
    // then the debriefing.
    GS_Debrief& EnterDebrief(int event, int place) {
        game().SetCareerRace(event >= 0);
        game().SetCareerSlot(event);
        game().m_lastResult = place;
        // Both amounts are non-zero, so the retry test can see them being cleared.
        game().m_raceEarnings = 1200;
        game().m_positionBonus = 6000;
        // The track scene stays loaded from one debriefing to the next race.
        if (!dynamic_cast<TrackScene*>(game().GetScene())) {
            GoTo(46, true);
            LoadSceneSteps();
        }
        GoTo(52, true);
        // The debriefing is entered from the driving screen, and by force, so that it is already
        // on top when the cast below looks for it.
        GoTo(74, true);
        auto* debrief = dynamic_cast<GS_Debrief*>(Top());
        EXPECT_NE(debrief, nullptr);
        return *debrief;
    }
    PlayerProfile& profile() { return game().GetSaveManager()->GetProfile(); }
    // Chapter 2 (events 10 to 14) rewards a car and a track; its events 11
    // to 14 have earned `points`.
    void SetChapterRewards(int carRow, int trackRow, int points) {
        CareerEvent& chapter = game().GetCareer()[2];
        // The chapter names its rewards by id and not by row, so each row is translated through
        // its table. -1 stands for no reward.
        chapter.eventValues[2] = carRow >= 0 ? game().GetCarData()->GetRecord(carRow)->values[0] : -1;
        chapter.eventValues[3] = trackRow >= 0 ? game().GetTrackList()->GetValue(trackRow, 0) : -1;
        // Old medals are cleared first, so the points are exactly those handed out below. Event
        // 10, the chapter's own race, is left out of the sum.
        for (int k = 1; k <= 4; ++k) profile().medals[10 + k] = 0;
        // Gold 300, silver 200, bronze 100.
        for (int k = 1; points > 0 && k <= 4; ++k) {
            // Takes the largest medal that still fits: 700 becomes gold, gold and bronze (300 +
            // 300 + 100), and 600 becomes two golds. Amounts should be multiples of 100, and four
            // events hold at most 1,200.
            const int medal = points >= 300 ? 1 : points >= 200 ? 2 : 3;
            profile().medals[10 + k] = static_cast<std::uint8_t>(medal);
            points -= PlayerProfile::GetMedalPoints(medal);
        }
    }
    CareerEvent savedChapter;
};

TEST_F(DebriefTest, LeavingGoesToTheMenuTheQuestionOrTheOutro) {
    enum Way { kMenu, kQuestion, kOutro };
    struct Case {
        int event, place;
        bool neverAsk, askedThisRun;
        Way way;
        // Medals among the last chapter's four events, the final ending seen.
        int lastMedals = 0;
        bool endingSeen = false;
    };
    const Case cases[] = {
        {-1, 1, false, false, kMenu},     // a free race
        {10, 4, false, false, kMenu},     // a chapter race out of the top three
        {11, 1, false, false, kMenu},     // a side event
        {10, 1, false, false, kQuestion}, // asked once
        {10, 1, false, true, kOutro},
        {10, 3, true, false, kOutro},     // never again
        {0, 1, false, false, kOutro},     // never on the first event
        // After the last chapter's main race: the final ending once all four
        // of its events have medals, whatever the place.
        {46, 4, false, false, kOutro, 4, false},
        {49, 1, false, false, kMenu, 4, true},
        {47, 1, false, false, kMenu, 3, false},
        {45, 4, false, false, kMenu, 4, false},
    };
    for (const Case& c : cases) {
        // Without rewards OnContinue goes straight to the way on instead of stopping at a car or
        // track page.
        SetChapterRewards(-1, -1, 0);
        GS_Debrief& debrief = EnterDebrief(c.event, c.place);
        // Fills the last chapter's events 46 to 49 from the front: a count of 3 gives medals to
        // 46, 47 and 48 and none to 49. It is done after entering, so OnContinue has to read the
        // medals when it is called.
        for (int k = 0; k < 4; ++k) profile().medals[46 + k] = k < c.lastMedals ? 1 : 0;
        profile().oneTimeFlags[GS_Outro::kFinalEndingSeenFlag] = c.endingSeen ? 1 : 0;
        profile().questionFlag = c.neverAsk ? 1 : 0;
        QuestionAskedThisRun = c.askedThisRun;
        debrief.OnContinue();
        switch (c.way) {
        case kMenu:
            // The menu is a waiting change, so it shows as the pending id. The outro is entered at
            // once and is therefore looked for on top of the stack.
            EXPECT_EQ(states().GetPendingScreenId(), 4) << c.event << " " << c.place;
            // The return flag is raised for a career event and stays 0 after a free race.
            EXPECT_EQ(CareerReturnFlag, c.event >= 0 ? 1 : 0) << c.event << " " << c.place;
            break;
        case kQuestion:
            EXPECT_TRUE(QuestionShowing);
            EXPECT_EQ(states().GetPendingScreenId(), 0) << "the debriefing stays";
            EXPECT_STREQ(Top()->GetName(), "GS_Debrief");
            break;
        case kOutro:
            EXPECT_STREQ(Top()->GetName(), "GS_Outro") << c.event << " " << c.place << " at once, in this frame";
            break;
        }
        // The question state, the return flag and the never-ask flag each influence or record a
        // later case, so the next row starts from zero.
        ResetQuestion();
        CareerReturnFlag = 0;
        profile().questionFlag = 0;
    }
}

TEST_F(DebriefTest, TheCarPageComesFirstThenTheTrackPageThenTheWayOn) {
    PlayerProfile& p = profile();
    const int carRow = 1;
    const int trackRow = game().GetTrackList()->FindTrack(3);
    ASSERT_GE(trackRow, 0);
    // Both rewards must still be missing from the profile, or there would be no page to show.
    p.carOwned[carRow] = 0;
    p.trackUnlocked[trackRow] = 0;
    SetChapterRewards(carRow, trackRow, 700);
    GS_Debrief& debrief = EnterDebrief(12, 2);
    EXPECT_EQ(debrief.GetUnlockedCar(), -1);
    ASSERT_TRUE(debrief.IsCarAwardDue());
    ASSERT_TRUE(debrief.IsTrackAwardDue());
    // Opening a page is what grants the reward: the car is owned as soon as screen 66 is up, and
    // the track as soon as 67 is. OnUnlockOk only moves on, first to the track page and then out.
    debrief.OnContinue();
    EXPECT_EQ(Screen(), 66);
    EXPECT_EQ(p.carOwned[carRow], 1) << "the car is given, not sold";
    EXPECT_EQ(debrief.GetUnlockedCar(), carRow);
    EXPECT_FALSE(debrief.IsCarAwardDue());
    debrief.OnUnlockOk();
    EXPECT_EQ(Screen(), 67);
    EXPECT_EQ(p.trackUnlocked[trackRow], 1);
    EXPECT_EQ(debrief.GetUnlockedTrack(), trackRow);
    debrief.OnUnlockOk();
    EXPECT_EQ(states().GetPendingScreenId(), 4) << "a side event leads back to the menu";
}

TEST_F(DebriefTest, RewardsNeedATopThreePlaceTheChapterPointsAndWhatIsNotOwnedYet) {
    PlayerProfile& p = profile();
    const int trackRow = game().GetTrackList()->FindTrack(3);
    struct Case {
        int place, points;
        bool carOwned, trackUnlocked, car, track;
    };
    // The track is due at 700 points and not yet at 600, and the place does not matter for it. The
    // car asks for a place in the top three and is due at 600 as well. Something already owned is
    // not due again.
    const Case cases[] = {
        {3, 700, false, false, true, true},
        {4, 700, false, false, false, true},  // the car needs the podium, the track only the points
        {1, 600, false, false, true, false},
        {1, 700, true, true, false, false},
    };
    for (const Case& c : cases) {
        p.carOwned[1] = c.carOwned;
        p.trackUnlocked[trackRow] = c.trackUnlocked;
        SetChapterRewards(1, trackRow, c.points);
        GS_Debrief& debrief = EnterDebrief(10, c.place);
        EXPECT_EQ(debrief.IsCarAwardDue(), c.car) << c.place << " " << c.points;
        EXPECT_EQ(debrief.IsTrackAwardDue(), c.track) << c.place << " " << c.points;
    }
    // 900 points and a first place meet both other conditions, so the missing reward ids alone
    // hold the car back.
    SetChapterRewards(-1, -1, 900);
    EXPECT_FALSE(EnterDebrief(10, 1).IsCarAwardDue()) << "no reward named";
    EXPECT_FALSE(EnterDebrief(-1, 1).IsTrackAwardDue()) << "not a career race";
}

TEST_F(DebriefTest, UnlockingTheLastOfTracksOneToEightEarnsAchievement15) {
    PlayerProfile& p = profile();
    TrackList* tracks = game().GetTrackList();
    const int lastRow = tracks->FindTrack(8);
    ASSERT_GE(lastRow, 0);
    // The first pass leaves the other seven tracks locked, so the award must not count as
    // complete. In the second pass track 8 is the last one missing.
    for (bool othersUnlocked : {false, true}) {
        for (int id = 1; id <= 8; ++id) p.trackUnlocked[tracks->FindTrack(id)] = othersUnlocked;
        // Comes after the loop above, which has also written track 8; in the second pass it has to
        // be locked again to be worth awarding.
        p.trackUnlocked[lastRow] = 0;
        p.achievements[15] = 0;
        SetChapterRewards(-1, lastRow, 700);
        GS_Debrief& debrief = EnterDebrief(10, 1);
        // Calls the award directly, without the pages, so nothing but the unlocking itself can set
        // the achievement.
        debrief.AwardTrack();
        EXPECT_EQ(p.trackUnlocked[lastRow], 1);
        EXPECT_EQ(p.achievements[15] != 0, othersUnlocked);
    }
}

TEST_F(DebriefTest, RetryGoesBackToTheStartWithoutRewards) {
    GS_Debrief& debrief = EnterDebrief(-1, 2);
    debrief.OnRetry();
    // The retry asks for a screen that depends on the kind of race; the debriefing was entered as
    // a free race, so the pending id is already the resolved one.
    EXPECT_EQ(states().GetPendingScreenId(), 51) << "49 resolves to the free race's countdown";
    EXPECT_EQ(game().m_raceEarnings, 0);
    EXPECT_EQ(game().m_positionBonus, 0);
}

TEST_F(DebriefTest, QuestionButtons) {
    struct Case {
        int button;
        bool neverAsk, askedThisRun, leavesAtOnce;
    };
    // Button 1 opens the outside page and records no answer, button 2 stops the question for good,
    // and button 3 settles it for this run. The last two leave within the call.
    for (const Case& c : {Case{1, false, false, false}, Case{2, true, true, true}, Case{3, false, true, true}}) {
        // The second case sets this flag, and the third would then never be asked.
        profile().questionFlag = 0;
        GS_Debrief& debrief = EnterDebrief(10, 1);
        debrief.OnContinue();
        ASSERT_TRUE(QuestionShowing);
        // Cleared once the question is up, so the count below covers the button alone.
        services::ClearLog();
        debrief.OnQuestionButton(c.button);
        EXPECT_FALSE(QuestionShowing);
        EXPECT_EQ(profile().questionFlag != 0, c.neverAsk) << c.button;
        EXPECT_EQ(QuestionAskedThisRun, c.askedThisRun) << c.button;
        EXPECT_EQ(Top()->IsNamed("GS_Outro"), c.leavesAtOnce) << c.button;
        if (c.button == 1) {
            EXPECT_EQ(Count(Take(), "Shell.OpenQZP 0"), 1);
            EXPECT_TRUE(QuestionLeavePending);
            // The first button only marks the leave as pending; this update carries it out and
            // clears the mark.
            debrief.Update(33);
            EXPECT_TRUE(Top()->IsNamed("GS_Outro")) << "the first button leaves at the next update";
            EXPECT_FALSE(QuestionLeavePending);
        }
        ResetQuestion();
    }
    // The codes do not simply follow the language numbers: 7 gives 6, 8 gives 8 and 9 gives 7.
    // Both -1 and 10 give 0, the same as languages 0 and 1.
    const std::pair<int, int> codes[] = {{0, 0}, {1, 0}, {2, 1}, {7, 6}, {8, 8}, {9, 7}, {10, 0}, {-1, 0}};
    for (const auto& [language, code] : codes) EXPECT_EQ(GS_Debrief::QuestionLanguageCode(language), code) << language;
}

TEST_F(DebriefTest, TheUnlockBannerDrawsLargeInItsColourAndLeavesTheFontAsFound) {
    auto* font = dynamic_cast<SpriteFont*>(LoadFont("menu_font_medium"));
    ASSERT_NE(font, nullptr);
    const int carRow = 1;
    profile().carOwned[carRow] = 0;
    // Zero points still bring up the car page, because the car depends on the place and not on the
    // chapter's points.
    SetChapterRewards(carRow, -1, 0);
    GS_Debrief& debrief = EnterDebrief(12, 2);
    debrief.OnContinue();
    ASSERT_EQ(Screen(), 66);
    using Driver = testsupport::CRecordingVideoDriver;
    const zorvex::video::SColor bannerColour(255, 255, 220, 165);
    // Collects the sizes of the drawn rectangles, either those in the banner's colour or those in
    // other colours. Positions are left out, so the reference text may be drawn anywhere.
    const auto glyphSizes = [&](bool banner) {
        std::vector<std::pair<int, int>> sizes;
        for (const Driver::SCall& call : kit.driver().callsOf(Driver::ECall::Draw2DRectangle))
            if ((call.Color == bannerColour) == banner) sizes.emplace_back(call.Rect.getWidth(), call.Rect.getHeight());
        return sizes;
    };
    // The banner text as the font draws it at twice the height and the
    // application's width scale.
    const char* text = GetTextManager()->GetString(GS_Debrief::kCarBannerText);
    ASSERT_NE(text, nullptr);
    font->SetScaleY(2.0f);
    font->SetScaleX(kit.app().GetScaleX());
    // Cleared right before the reference drawing, so the expected list holds the glyphs of this
    // one text and nothing from earlier frames.
    kit.driver().clearCalls();
    font->DrawString(text, 0, 0, 17, 255, 0, 0x10000, nullptr);
    const auto expected = glyphSizes(false);
    // An empty list would let the comparison below pass without a banner being drawn.
    ASSERT_FALSE(expected.empty());

    const zorvex::video::SColor ownColour(255, 10, 20, 30);
    // Colour and scales differ from those the banner uses, so a value that Render failed to put
    // back would show. 0.75 and 0.5 are exact in binary, which allows the plain equality checks.
    font->SetColor(ownColour);
    font->SetScaleY(0.75f);
    font->SetScaleX(0.5f);
    // While the question is showing no banner glyphs are expected, hence the empty list; the font
    // has to come back unchanged in both passes.
    for (bool question : {false, true}) {
        QuestionShowing = question;
        kit.driver().clearCalls();
        debrief.Render();
        EXPECT_EQ(glyphSizes(true), question ? decltype(expected)() : expected) << question;
        EXPECT_EQ(font->GetScaleY(), 0.75f);
        EXPECT_EQ(font->GetScaleX(), 0.5f);
        EXPECT_EQ(font->GetColor(), ownColour);
    }
}

} // namespace
