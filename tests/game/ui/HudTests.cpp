// The race HUD over the running game: the layout by race type, control
// scheme and multiplayer role, the per-frame texts and indicators, the
// messages, the alarm and the steering-wheel touch.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "HudTestSupport.h"
#include "Network/Comms.h"
#include "data/TrackList.h"
#include "application/GameUtils.h"
#include "profile/Settings.h"
#include "ui/TextManager.h"
#include "ui/hud/Hud.h"
#include "world/RewindManager.h"

using zorvex::core::rect;
using zorvex::video::SColor;

namespace {

// The HUD is laid out differently for a race without a connection, a multiplayer client and a
// multiplayer server. The value is also printed as a number in the layout test's trace: 0, 1 or 2
// in this order.
enum Role { kSingle, kClient, kServer };

// Tests call Loaded() to choose a layout, change the player's car or the race data directly, run
// Frame(), and then read the public members of Hud. Tests that need racers call LoadTrack() first,
// because the per-frame texts are taken from the player's car.
class HudTest : public hudtest::HudGameTest {
protected:
    // The HUD call comes before the base teardown, which disconnects multiplayer and resets the
    // state tables, so both are still in place here. A test may have unloaded the scene and the
    // HUD with it, so this also has to work when no HUD is left.
    void TearDown() override {
        Hud::Instance(true);
        hudtest::HudGameTest::TearDown();
    }
    Settings& settings() { return *kit.game().GetSettings(); }
    // The game hands out its race parameters as const. The cast keeps the reference, so a goal
    // written through it changes the game's own object and not a copy.
    RaceParameters& race() { return const_cast<RaceParameters&>(kit.game().GetRaceParameters()); }
    // An existing connection is dropped first, so a test can go from any role to any other in one
    // run. Client and server take the same path and differ only in m_isServer.
    void SetRole(Role role, int connection = Comms::kLocalWiFi) {
        MpManager* mp = MpManager::GetInstance();
        if (mp->IsMultiplayer()) mp->MP_Disconnect();
        if (role == kSingle) return;
        mp->MP_CreateComms();
        mp->GetComms()->m_isServer = role == kServer;
        mp->GetComms()->m_connectionType = connection;
    }
    // Race type, control scheme (settings slot 0) and role are set before Load(), because the
    // layout is built there from all three. The HUD is a single shared object: a second call in
    // the same test loads it again, and pointers to widgets kept from before should be fetched
    // anew.
    Hud& Loaded(int type, int scheme, Role role = kSingle) {
        kit.game().SetRaceType(type);
        settings().SetInt(0, scheme);
        SetRole(role);
        Hud& hud = *Hud::GetInstance();
        hud.Load();
        return hud;
    }
    // One frame of the HUD.
    void Frame(Hud& hud, int dtMs = 33) {
        // Update runs first because it moves queued messages into the text lines, which Render can
        // then use in the same frame. The default step of 33 ms is about thirty frames a second.
        hud.Update(dtMs);
        hud.Render();
    }
    // A missing widget gives "(none)", so a comparison fails with a readable message instead of a
    // crash, and stays distinct from a widget that shows an empty text.
    static std::string Shown(const HudText* text) { return text ? text->GetShownText() : "(none)"; }
};

} // namespace

// Loads each of the 7 * 4 * 3 = 84 combinations into the same HUD object. Widgets that a layout
// lacks must be null again after the previous one had them, so the test also covers what a reload
// leaves behind.
TEST_F(HudTest, LayoutByRaceTypeSchemeAndRole) {
    const int W = kit.app().GetVirtualWidth(), H = kit.app().GetVirtualHeight();
    for (int type = 0; type <= 6; ++type)
        for (int scheme = 0; scheme <= 3; ++scheme)
            for (Role role : {kSingle, kClient, kServer}) {
                SCOPED_TRACE("type " + std::to_string(type) + " scheme " + std::to_string(scheme) + " role " +
                             std::to_string(role));
                Hud& hud = Loaded(type, scheme, role);
                EXPECT_EQ(hud.rewindButton != nullptr, role == kSingle);
                EXPECT_EQ(hud.rewindResumeButton != nullptr, role == kSingle);
                EXPECT_EQ(hud.latencyIcon != nullptr, role == kClient);
                EXPECT_EQ(hud.wheel != nullptr, scheme == 2);
                // Race type 5 has the rev meter under every scheme; the other types have it only
                // under schemes 0 and 1.
                EXPECT_EQ(hud.revMeter != nullptr, type == 5 || scheme == 0 || scheme == 1);
                EXPECT_EQ(hud.gearText != nullptr, type == 5);
                EXPECT_EQ(hud.touchMarker != nullptr, scheme <= 2);
                // ASSERT leaves the whole test on failure, not just this combination, so the
                // pointer can be used freely below.
                ASSERT_NE(hud.shiftLight, nullptr);
                EXPECT_EQ(hud.shiftLight->IsBlinking(), type != 5);
                if (type != 5) EXPECT_FLOAT_EQ(hud.shiftLight->GetFadeRate(), 10.0f);
                // The nitro rectangles lie upside down: no touch falls inside.
                for (int y : {219, 220, 245, 270, 271}) EXPECT_FALSE(hud.nitroButton->Contains(W - 50, y));
                EXPECT_EQ(hud.nitroButton->GetDrawY(), 270);
                if (scheme == 1) {
                    ASSERT_NE(hud.brakeZone, nullptr);
                    EXPECT_EQ(hud.brakeZone->GetRect(), rect<std::int32_t>(0, 320, W / 2, H));
                    EXPECT_TRUE(hud.brakeZone->IsTouchEnabled());
                    EXPECT_FALSE(hud.brakeZone->IsVisible());
                    // Race type 5 has no acceleration zone even under scheme 1, while the brake
                    // zone stays in the left half.
                    if (type == 5) {
                        EXPECT_EQ(hud.accelerationZone, nullptr);
                    } else {
                        ASSERT_NE(hud.accelerationZone, nullptr);
                        EXPECT_EQ(hud.accelerationZone->GetRect(), rect<std::int32_t>(W / 2, 320, W, H));
                        EXPECT_TRUE(hud.accelerationZone->IsTouchEnabled());
                    }
                } else {
                    EXPECT_EQ(hud.accelerationZone, nullptr);
                }
                if (scheme == 0) {
                    ASSERT_NE(hud.steerLeftZone, nullptr);
                    // The product is computed in double and cut to an integer last. With a width
                    // of 480 it would be 0.66 * 480 / 2 = 158.4, so the zone would start at 158.
                    EXPECT_EQ(hud.brakeZone->GetRect().UpperLeftCorner.X, static_cast<int>(0.66 * W / 2));
                    EXPECT_FALSE(hud.brakeZone->IsTouchEnabled());
                }
                if (scheme == 2) {
                    ASSERT_NE(hud.wheelZone, nullptr);
                    EXPECT_EQ(hud.wheelZone->GetRect(), rect<std::int32_t>(0, 320, W / 2, H));
                    EXPECT_EQ(hud.brakeZone->GetRect(), rect<std::int32_t>(W / 2, 320, W, H));
                }
                if (scheme == 3) EXPECT_EQ(hud.brakeZone, nullptr);
                // The position is checked only without multiplayer, where the rewind buttons
                // exist, and for schemes 0 to 2. Scheme 0 places the button 40 units higher than
                // the other two.
                if (role == kSingle && scheme <= 2)
                    EXPECT_EQ(hud.rewindBackButton->GetDrawY(), scheme == 0 ? 220 : 260);
                EXPECT_EQ(hud.topRightText->GetState() == HudText::kHidden, type == 2 || type == 5);
                EXPECT_EQ(hud.leftInfo->GetState(), HudText::kHidden);
                EXPECT_EQ(hud.topLeftText->GetState(), HudText::kShowing);
            }
    // The loops end in the server role, so the connection is closed before the last case. Slot 1
    // is then written ahead of Loaded(), so that the load sees it: the zone still exists but takes
    // no touches.
    SetRole(kSingle);
    settings().SetInt(1, 2);
    Hud& hud = Loaded(0, 1);
    ASSERT_NE(hud.accelerationZone, nullptr);
    EXPECT_FALSE(hud.accelerationZone->IsTouchEnabled()) << "settings slot 1 = 2";
}

// The place comes from the player's car and the total from the number of racers on the track, so
// three racers and place 2 give "Pos 2/3".
TEST_F(HudTest, PositionAndLapTexts) {
    LoadTrack(3);
    Hud& hud = Loaded(0, 1);
    RaceCar* player = GetRacer(-1);
    player->SetRacePosition(2);
    player->SetLap(0);
    Frame(hud);
    EXPECT_EQ(Shown(hud.topLeftText), "Pos 2/3");
    const std::string laps = "/" + std::to_string(kit.game().GetLapCount());
    EXPECT_EQ(Shown(hud.topRightText), "Lap 1" + laps) << "lap 0 shows as 1";
    player->SetLap(2);
    Frame(hud);
    TrackList* tracks = kit.game().GetTrackList();
    // The expected text follows the track table, so the test holds for either kind of track: with
    // a non-zero column 29 lap 2 shows as 2, with zero it still shows as 1.
    const bool laps29 = tracks->GetValue(kit.game().GetSelectedTrack(), 29) != 0;
    EXPECT_EQ(Shown(hud.topRightText), std::string(laps29 ? "Lap 2" : "Lap 1") + laps)
        << "column 29 of the track decides";
}

// For types 2 and 3 the goals are times in seconds that grow from A to C, while the race timer
// counts milliseconds. For type 4 they are scores that fall from A to C. The text names the best
// target still within reach by time, or the next one to be reached by score.
TEST_F(HudTest, RaceTypeTextsForTargetsTakedownsAndDrift) {
    LoadTrack(2);
    RaceCar* player = GetRacer(-1);
    {
        Hud& hud = Loaded(2, 1);
        // The goals are written after the load, so the HUD has to read them each frame. At 75 s
        // the 60 s goal is passed and the 90 s goal is still open, hence Silver; at 130 s even the
        // 120 s goal is gone.
        race().goalA = 60, race().goalB = 90, race().goalC = 120;
        player->m_raceTimer.elapsed = 75000;
        Frame(hud);
        // "for Silver" is ten characters long, so only the ending is compared and whatever stands
        // before it is left free.
        EXPECT_EQ(Shown(hud.topLeftText).substr(Shown(hud.topLeftText).size() - 10), "for Silver");
        player->m_raceTimer.elapsed = 130000;
        Frame(hud);
        EXPECT_EQ(Shown(hud.topLeftText), "") << "every target passed";
    }
    {
        Hud& hud = Loaded(3, 1);
        race().goalA = 60, race().goalB = 90, race().goalC = 120, race().count = 6;
        player->m_takedowns = 4;
        // 10 s lies within the first goal of 60 s, so the four of six takedowns count towards
        // Gold. At 200 s all three goals are passed and both top texts become empty.
        player->m_raceTimer.elapsed = 10000;
        Frame(hud);
        EXPECT_EQ(Shown(hud.topLeftText), "Takedowns 4/6 for Gold");
        EXPECT_EQ(Shown(hud.topRightText).substr(0, 5), "Time ");
        player->m_raceTimer.elapsed = 200000;
        Frame(hud);
        EXPECT_EQ(Shown(hud.topLeftText), "") << "a passed target is not shown as a far one";
        EXPECT_EQ(Shown(hud.topRightText), "");
    }
    {
        Hud& hud = Loaded(4, 1);
        race().goalA = 3000, race().goalB = 2000, race().goalC = 1000, race().timeValue = 60;
        // 2,500 points are past the goal of 2,000, so the next target is Gold at 3,000. With 1,500
        // only the goal of 1,000 is met, and Silver comes next.
        player->m_driftTotal = 2500;
        player->m_raceTimer.elapsed = 90000;
        Frame(hud);
        const std::string text = Shown(hud.topLeftText);
        EXPECT_EQ(text.substr(text.size() - 4), "Gold") << text;
        EXPECT_NE(text.find("3,000"), std::string::npos) << text;
        EXPECT_EQ(Shown(hud.rightInfo).substr(0, 6), "Score ");
        player->m_driftTotal = 1500;
        Frame(hud);
        EXPECT_EQ(Shown(hud.topLeftText).substr(Shown(hud.topLeftText).size() - 6), "Silver");
    }
}

TEST_F(HudTest, TheRabbitClockCountsDownFromFourMinutesAndOnBelowZero) {
    LoadTrack(2);
    Hud& hud = Loaded(6, 1, kClient);
    GetRacer(-1)->m_rabbitTime = 7;
    // The start is set 300,000 ms back. Four minutes are 240,000 ms, so the clock stands at
    // 240,000 - 300,000 = -60,000 ms.
    GetRaceManager()->raceStartTime = GetTimeMs() - 300000;
    Frame(hud);
    // A minute past the four: the clock shows minus a minute (the frame's
    // own time may add a few milliseconds, not a whole second).
    char late[64];
    // The expected text comes from the same formatter, so the test checks the time that is shown
    // and not the layout of the digits.
    TextManager::FormatTime(-60000, late, sizeof late, false, true, true, false, 0, true);
    EXPECT_EQ(Shown(hud.topRightText), std::string("Time ") + late);
    EXPECT_EQ(Shown(hud.rightInfo), "Score 7");
    EXPECT_EQ(hud.rightInfo->GetState(), HudText::kShowing);
}

// The multiplier pops only when it rises above the value the HUD remembers. The first pass ends at
// 3, so the second pass pops at 3 only if the load has cleared that memory.
TEST_F(HudTest, TheComboPopsAgainInTheNextRace) {
    LoadTrack(1);
    RaceCar* player = GetRacer(-1);
    for (int race = 0; race < 2; ++race) {
        SCOPED_TRACE("race " + std::to_string(race));
        Hud& hud = Loaded(0, 1);
        player->m_driftChainPoints = 1200;
        player->m_driftMultiplierBase = 1;
        player->m_driftMultiplier = 1;
        Frame(hud);
        EXPECT_EQ(Shown(hud.messageLine2), "1,200");
        EXPECT_EQ(Shown(hud.messageLine3), "Combo");
        // Show() takes the line out of any earlier state, so a pop seen after the next Render must
        // come from the rise from 1 to 3.
        hud.messageLine1->Show();
        player->m_driftMultiplier = 3;
        hud.Render();
        EXPECT_EQ(Shown(hud.messageLine1), "x3");
        EXPECT_EQ(hud.messageLine1->GetState(), HudText::kPop);
        hud.messageLine1->Show();
        hud.Render();
        EXPECT_EQ(hud.messageLine1->GetState(), HudText::kShowing) << "no pop without a rise";
    }
    // A broken chain turns the points red, and Render clears the flag on the car, so one break is
    // handled once.
    GetRacer(-1)->m_driftChainBroken = 1;
    Hud::GetInstance()->Render();
    EXPECT_EQ(Hud::GetInstance()->messageLine2->GetMessages().front().color.color, SColor(255, 255, 0, 0).color);
    EXPECT_EQ(GetRacer(-1)->m_driftChainBroken, 0);
}

// The search goes on behind the inserted text. In the second call the replacement contains the
// marker itself, so a search from the start would find it again and never end.
TEST_F(HudTest, ReplaceAllReplacesEveryMarkerAndGoesOnAfterTheInsertion) {
    std::string text = "[td] of [td] at [place]";
    Hud::ReplaceAll(text, "[td]", "4");
    EXPECT_EQ(text, "4 of 4 at [place]");
    Hud::ReplaceAll(text, "[place]", "the [place] line");
    EXPECT_EQ(text, "4 of 4 at the [place] line");
}

// Only %s is filled in, and the name is never read as a format. The cut is at nineteen bytes: of
// the alphabet, A to S remain.
TEST_F(HudTest, ANoticeNameIsPlainTextOfAtMostNineteenBytes) {
    EXPECT_EQ(Hud::FormatNotice("%s has left", "Ann"), "Ann has left");
    EXPECT_EQ(Hud::FormatNotice("%s has left", "%d%n%s"), "%d%n%s has left") << "conversions in the name stay text";
    EXPECT_EQ(Hud::FormatNotice("%d: %s %x", "Bob"), "%d: Bob %x") << "other conversions are printed";
    EXPECT_EQ(Hud::FormatNotice("[%s]", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"), "[ABCDEFGHIJKLMNOPQRS]");
}

TEST_F(HudTest, NitroChargesAndRewindIndicators) {
    LoadTrack(1);
    Hud& hud = Loaded(0, 1);
    RaceCar* player = GetRacer(-1);
    *player->GetNitroChargesPtr() = 4;
    // The charges are written straight into the car and the HUD reads them on the next frame, so
    // each change needs a Frame() before the checks.
    Frame(hud);
    EXPECT_EQ(hud.nitroCharges->GetFrame(), 14);
    EXPECT_TRUE(hud.nitroButton->IsVisible());
    EXPECT_TRUE(hud.nitroButton->IsTouchEnabled());
    *player->GetNitroChargesPtr() = 0;
    Frame(hud);
    EXPECT_FALSE(hud.nitroButton->IsVisible());
    EXPECT_FALSE(hud.nitroCharges->IsVisible());
    EXPECT_FALSE(hud.nitroButton->IsTouchEnabled());

    EXPECT_FALSE(hud.rewindButton->IsVisible()) << "nothing recorded yet";
    EXPECT_FALSE(hud.rewindButton->IsTouchEnabled());

    hud.SetNitroBlink(true);
    EXPECT_TRUE(hud.IsNitroBlinking());
    EXPECT_FLOAT_EQ(hud.nitroCharges->GetFadeRate(), 5.0f);
    hud.SetNitroBlink(false);
    EXPECT_FALSE(hud.IsNitroBlinking());
    // Ending the blink must aim the button at full opacity again, otherwise it could stay at a
    // half-faded level.
    EXPECT_EQ(hud.nitroButton->GetTargetAlpha(), 255);
}

// The lag and the connection type are changed without a new load, so the icon has to follow both
// on each frame. The client role is needed because the other roles have no icon.
TEST_F(HudTest, LatencyIconColoursAndVisibility) {
    LoadTrack(2);
    struct Case {
        int lag;
        SColor colour;
    };
    // From 150 to 250 green and blue fall from 255 to 0, by 2.55 for each unit of lag, with the
    // fall cut to an integer. At 248 that is 98 * 2.55 = 249.9, cut to 249, which leaves 6; at 249
    // it is 252, which leaves 3.
    const Case cases[] = {{50, SColor(255, 0, 255, 0)},
                          {150, SColor(255, 255, 255, 255)},
                          {248, SColor(255, 255, 6, 6)},
                          {249, SColor(255, 255, 3, 3)},
                          {250, SColor(255, 255, 0, 0)}};
    Hud& hud = Loaded(0, 1, kClient);
    ASSERT_NE(hud.latencyIcon, nullptr);
    MpRaceManager* mp = GetRaceManager();
    ASSERT_NE(mp, nullptr);
    for (const Case& c : cases) {
        mp->m_raceCounters[MpRaceManager::kLagAverage] = c.lag;
        for (int connection : {Comms::kLocalWiFi, Comms::kOnline}) {
            MpManager::GetInstance()->GetComms()->m_connectionType = connection;
            Frame(hud);
            EXPECT_EQ(hud.latencyIcon->GetCornerColor(0).color, c.colour.color) << c.lag;
            // On local Wi-Fi the icon shows at any of these lags. Online it appears only above
            // 248, so 248 and 249 test both sides of the limit.
            EXPECT_EQ(hud.latencyIcon->IsVisible(), connection == Comms::kLocalWiFi || c.lag > 248) << c.lag;
        }
    }
}

TEST_F(HudTest, AlarmStartsOneSoundAndIgnoresRepeats) {
    Hud& hud = Loaded(0, 1);
    hud.SetAlarm(false);
    EXPECT_FALSE(hud.IsAlarmOn());
    EXPECT_FALSE(hud.alarmLight->IsVisible()) << "off after a load: nothing happens";

    hud.SetAlarm(true);
    const QanEmitterHandle first = hud.alarmSound;
    EXPECT_TRUE(hud.alarmLight->IsVisible());
    EXPECT_TRUE(hud.alarmLight->IsBlinking());
    EXPECT_FLOAT_EQ(hud.alarmLight->GetFadeRate(), 4.0f);
    // Moves the fade on so that the alpha is above zero. If the repeated call restarted the blink,
    // the alpha would drop back and the check below would fail.
    hud.alarmLight->Update(100);
    hud.SetAlarm(true);
    EXPECT_TRUE(hud.alarmSound == first) << "the second call starts nothing";
    EXPECT_GT(hud.alarmLight->GetAlpha(), 0.0f) << "nor restarts the blink";
    hud.SetAlarm(false);
    EXPECT_FALSE(hud.IsAlarmOn());
    EXPECT_FALSE(hud.alarmLight->IsVisible());

    hud.SetAlarm(true);
    hud.Load();
    EXPECT_FALSE(hud.IsAlarmOn()) << "each load starts with the alarm off";
}

TEST_F(HudTest, QueuedMessagesAndTheCentreMessage) {
    LoadTrack(1);
    Hud& hud = Loaded(0, 1);
    // The colour is packed into the pointer argument as a number; nothing is stored at that
    // address and it must not be dereferenced.
    kit.game().QueueMessage("old1", "old2", "old3", 1.0f, 3, reinterpret_cast<void*>(std::uintptr_t(0xFF00FF00)));
    kit.game().QueueMessage("new1", "new2", "new3", 2.0f, 4, reinterpret_cast<void*>(std::uintptr_t(0xFFFF0000)));
    hud.Update(33);
    EXPECT_TRUE(kit.game().GetMessages().empty());
    ASSERT_EQ(hud.messageLine1->GetMessages().size(), 2u);
    EXPECT_EQ(hud.messageLine1->GetMessages()[0].text, "new3") << "the newest is handled first";
    EXPECT_EQ(hud.messageLine3->GetMessages()[1].text, "old1");
    EXPECT_EQ(hud.messageLine2->GetMessages()[0].color.color, 0xFFFF0000u) << "the colour travels in the data word";
    EXPECT_EQ(hud.messageLine1->GetMessages()[0].kind, 4);
    EXPECT_EQ(hud.messageLine1->GetState(), HudText::kPop);

    // With -1 as the second argument the message gets a time of 5 and kind 4. It goes straight to
    // the centre line, without the queue or an Update.
    hud.ShowMessage(0x10075, -1);
    ASSERT_EQ(hud.centreMessage->GetMessages().size(), 1u);
    EXPECT_FLOAT_EQ(hud.centreMessage->GetMessages()[0].time, 5.0f);
    EXPECT_EQ(hud.centreMessage->GetMessages()[0].kind, 4);
    EXPECT_EQ(hud.centreMessage->GetMessages()[0].text, "Wrong way!");
    EXPECT_EQ(hud.centreMessage->GetState(), HudText::kShowing);
    hud.ResetMessages();
    EXPECT_TRUE(hud.centreMessage->GetMessages().empty());
}

// Touch type 0 starts the turn, 1 moves it and 2 ends it. Each move adds the change of angle
// around the wheel's centre to wheelAngle, which stays between -90 and 90 and is written to
// settings slot 10 as a percentage.
TEST_F(HudTest, WheelTouchAccumulatesTheTurnWithinAQuarter) {
    LoadTrack(1);
    Hud& hud = Loaded(0, 2);
    ASSERT_NE(hud.wheelZone, nullptr);
    hud.wheelZone->SetTouchEnabled(true);
    // A point at `degrees` (0 up, clockwise) and `radius` from the wheel's
    // centre (130, 300); the zone starts at y 320, so the turn is steered
    // in the lower half.
    auto touch = [&](int type, float degrees, float radius = 120.0f) {
        // Screen y grows downwards, so the cosine is subtracted to put 0 degrees at the top.
        // Points are rounded to whole units, which shifts the angle slightly; hence the tolerance
        // of half a degree.
        const float a = degrees * 3.1415927f / 180.0f;
        hud.OnWheelTouch(type, static_cast<int>(std::lround(130.0f + radius * std::sin(a))),
                         static_cast<int>(std::lround(300.0f - radius * std::cos(a))), 1);
    };
    touch(0, 170.0f);
    EXPECT_TRUE(hud.wheelSteering);
    EXPECT_TRUE(hud.wheel->IsPressed());
    EXPECT_FLOAT_EQ(hud.wheelAngle, 0.0f);
    // From 170 to -170 the plain difference is -340 degrees. It has to be wrapped to +20, or the
    // wheel would jump to the opposite lock when the finger crosses the bottom.
    touch(1, -170.0f);
    EXPECT_NEAR(hud.wheelAngle, 20.0f, 0.5f) << "across the bottom, in the direction of travel";
    EXPECT_NEAR(settings().GetDouble(10), hud.wheelAngle / 90.0f * 100.0f, 1e-3);
    touch(1, -130.0f);
    EXPECT_NEAR(hud.wheelAngle, 60.0f, 0.5f);
    // The moves bring the turn from 60 to 80 and then to 90, which is the limit and 100 percent in
    // slot 10. At -100 degrees the point lies at y 321, only just inside the zone.
    touch(1, -110.0f);
    touch(1, -100.0f);
    EXPECT_FLOAT_EQ(hud.wheelAngle, 90.0f) << "held within a quarter turn";
    EXPECT_DOUBLE_EQ(settings().GetDouble(10), 100.0);
    // With a radius of 20 the point is at y 303, above the zone's edge at 320. Leaving the zone
    // releases the wheel and sets the angle back to zero, even though the touch is only a move.
    touch(1, -100.0f, 20.0f);  // leaves the zone: released
    EXPECT_FALSE(hud.wheelSteering);
    EXPECT_FALSE(hud.wheel->IsPressed());
    EXPECT_FLOAT_EQ(hud.wheelAngle, 0.0f);

    // The other way round, across the bottom again.
    touch(0, -170.0f);
    touch(1, 170.0f);
    EXPECT_NEAR(hud.wheelAngle, -20.0f, 0.5f);
    for (float d : {140.0f, 110.0f, 100.0f}) touch(1, d);
    EXPECT_FLOAT_EQ(hud.wheelAngle, -90.0f);

    // A touch that comes within 10 units of the centre restarts the turn
    // (with the zone moved over the centre).
    hud.wheelZone->SetRect(rect<std::int32_t>(0, 0, 480, 640));
    // The point is 4 and 3 units off the centre, a distance of 5. So near the centre a small move
    // would mean a large change of angle, so the turn starts again from zero while steering stays
    // on.
    hud.OnWheelTouch(1, 134, 303, 1);
    EXPECT_TRUE(hud.wheelSteering);
    EXPECT_FLOAT_EQ(hud.wheelAngle, 0.0f);
    touch(2, 100.0f);
    EXPECT_FALSE(hud.wheelSteering);
}

// The car's largest steering angle is zero, which gives no scale for the wheel. The wheel must
// then read exactly 0; a NaN from a division would fail the comparison, since it equals nothing.
TEST_F(HudTest, AZeroSteeringLockTurnsTheWheelToZero) {
    LoadTrack(1);
    Hud& hud = Loaded(0, 2);
    ASSERT_EQ(GetRacer(-1)->GetMaxSteeringAngle(), 0.0f) << "a car without data";
    // Starting from 30 degrees makes sure that the frame itself writes the zero, and that it is
    // not just left over from the load.
    hud.wheel->SetAngle(30.0f);
    Frame(hud);
    EXPECT_EQ(hud.wheel->GetAngle(), 0.0f);
    // The reference hud must not be used after this call. Peek() is used for the check because it
    // reports a missing HUD as null.
    kit.game().UnloadScene();
    EXPECT_EQ(Hud::Peek(), nullptr) << "the track scene takes the HUD with it";
}
