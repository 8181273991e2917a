// What a player hears: the real game over the sample data with the sound
// engine on the manual driver, its mixed output pulled after every frame, as
// the sound card would take it. A race from the grid (the engine idles, then
// climbs with the revs under full throttle, a crash), the race heard again
// as soon as the player's car is put back on the road, and the sound page's
// sliders, each lowering only its own group and leaving nothing playing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "StatesTestSupport.h"
#include "cars/PlayerCarControls.h"
#include "cars/RaceCar.h"
#include "data/EngineSoundInput.h"
#include "data/TrackList.h"
#include "menus/MenuManager.h"
#include "menus/MenuSlider.h"
#include "menus/MenuSprite.h"
#include "menus/MenuVisual.h"
#include "qan/QanSoundPack.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "qan/QanEngine.h"
#include "qan/QanEngineInternal.h"
#include "qan/QanLock.h"
#include "qan/QanManualDriver.h"
#include "sound/SoundManager.h"
#include "states/CrashHandler.h"
#include "states/MenuMainLoadState.h"
#include "support/game/MenuFrame.h"
#include "ui/TextManager.h"
#include "world/RaceWorld.h"
#include "world/TrackScene.h"

using namespace statestest;

namespace {

constexpr int kRate = 44100;

QanDriver* MakeManualDriver() { return new QanManualDriver(); }

// The sound engine's clock: the game's, so that its fades run in game time.
double g_soundSeconds = 0.0;
double SoundClock() { return g_soundSeconds; }

double Rms(const std::vector<float>& x, std::size_t begin, std::size_t n) {
    double sum = 0.0;
    for (std::size_t i = begin; i < begin + n && i < x.size(); ++i) sum += double(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(n));
}

class GameAudioTest : public StatesTest {
protected:
    void SetUp() override {
        QanEngineInternal::SetDriverFactory(MakeManualDriver);
        // Each case's game starts its clock at 0: so does the sound engine's,
        // or its fades would stand still until the last case's time is passed.
        g_soundSeconds = 0.0;
        QanSetTimeFunctions(SoundClock, nullptr);
        StatesTest::SetUp();
        if (HasFatalFailure()) return;
        // The test runs the engine's passes and pulls the mix itself.
        QanEngine::GetInstance()->StopThreads();
    }
    void TearDown() override {
        StatesTest::TearDown();
        QanEngineInternal::SetDriverFactory(nullptr);
        QanSetTimeFunctions(nullptr, nullptr);
    }
    static QanManualDriver& Driver() {
        return *static_cast<QanManualDriver*>(QanEngineInternal::InstanceCell()->load()->GetDriver());
    }
    // Frames of 33 ms, each followed by the engine's pass and 33 ms of mix
    // appended to `out` (the two channels summed to one).
    void Frames(int n, std::vector<float>* out = nullptr) {
        for (int i = 0; i < n; ++i) {
            kit.RunFrames(1, 33);
            Pull(out);
        }
    }
    void Pull(std::vector<float>* out) {
        g_soundSeconds = kit.now / 1000.0;
        QanEngine::GetInstance()->Update();
        const int frames = kRate * 33 / 1000;
        std::vector<std::int16_t> block(static_cast<std::size_t>(frames) * 2, 0);
        Driver().FillBuffer(block.data(), frames);
        for (int f = 0; f < frames; ++f) {
            const int l = block[2 * static_cast<std::size_t>(f)], r = block[2 * static_cast<std::size_t>(f) + 1];
            if (std::abs(l) >= 32767 || std::abs(r) >= 32767) ++fullScale;
            peak = std::max({peak, std::abs(l), std::abs(r)});
            if (out) out->push_back(static_cast<float>(l + r) / 65536.0f);
        }
    }
    int fullScale = 0;
    int peak = 0;

    // ---- the menus, by clicks where their widgets show ----
    MenuManager* Menus() { return game().GetMenuManager(); }
    FrontEndMenuScreens& Screens() { return *Menus()->GetScreenContainer(); }
    bool RunUntilState(const char* name, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (Top() && Top()->IsNamed(name) && states().GetPendingScreenId() == 0) return true;
            Frames(1, &menu);
        }
        return false;
    }
    bool RunUntilPage(int id) {
        for (int i = 0; i < 60; ++i) {
            MenuManager* menus = Menus();
            if (menus && menus->GetCurrentPageId() == id && menus->GetCurrentPage()->IsAtFront() && !menus->IsBusy())
                return true;
            Frames(1, &menu);
        }
        return false;
    }
    bool OnScreen(const MenuItem& item, float lx, float ly, int& x, int& y) {
        return gametest::MenuPointOnScreen(*Menus(), item, lx, ly, x, y) && x >= 0 && x < 960 && y >= 0 && y < 640;
    }
    template <class Rect>
    void ClickMiddle(const MenuItem& item, const Rect& rect) {
        int x = 0, y = 0;
        ASSERT_TRUE(OnScreen(item, (rect.UpperLeftCorner.X + rect.LowerRightCorner.X) / 2.0f,
                             (rect.UpperLeftCorner.Y + rect.LowerRightCorner.Y) / 2.0f, x, y));
        kit.Touch(zorvex::EMIE_LMOUSE_PRESSED_DOWN, x, y);
        kit.Touch(zorvex::EMIE_LMOUSE_LEFT_UP, x, y);
        Frames(1, &menu);
    }
    // The knob taken and dragged to the track's left end over a few frames.
    void DragToTheLeftEnd(const MenuSlider& slider) {
        const auto knob = slider.GetKnob()->GetRect();
        const auto track = slider.GetTrack()->GetRect();
        const float y = (knob.UpperLeftCorner.Y + knob.LowerRightCorner.Y) / 2.0f;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        ASSERT_TRUE(OnScreen(slider, (knob.UpperLeftCorner.X + knob.LowerRightCorner.X) / 2.0f, y, x0, y0));
        ASSERT_TRUE(OnScreen(slider, static_cast<float>(track.UpperLeftCorner.X), y, x1, y1));
        kit.Touch(zorvex::EMIE_LMOUSE_PRESSED_DOWN, x0, y0);
        Frames(1, &menu);
        for (int step = 1; step <= 4; ++step) {
            kit.Touch(zorvex::EMIE_MOUSE_MOVED, x0 + (x1 - x0) * step / 4, y0 + (y1 - y0) * step / 4);
            Frames(1, &menu);
        }
        kit.Touch(zorvex::EMIE_LMOUSE_LEFT_UP, x1, y1);
        Frames(2, &menu);
    }
    // Title, then the main menu's options and its sound page.
    void ClickToTheSoundPage() {
        GS_MenuMain_Load& load = *GetMenuLoadState();
        load.m_bLoading = false;
        load.m_bWaitingForTouch = false;
        load.m_nElapsed = 0;
        game().ChangeScreen(1, true);
        ASSERT_TRUE(RunUntilState("GS_MenuMain_Load", 400)) << Top()->GetName();
        for (int i = 0; i < 400 && (load.m_bLoading || !load.m_bWaitingForTouch); ++i) Frames(1, &menu);
        ASSERT_TRUE(load.m_bWaitingForTouch) << "the title waits for a click";
        Frames(20, &menu);
        titleLevel = Rms(menu, menu.size() - kRate / 2, kRate / 2);
        kit.Touch(zorvex::EMIE_LMOUSE_PRESSED_DOWN, 480, 320);
        kit.Touch(zorvex::EMIE_LMOUSE_LEFT_UP, 480, 320);
        ASSERT_TRUE(RunUntilState("GS_MenuMain", 20)) << Top()->GetName();
        ASSERT_TRUE(RunUntilPage(5)) << Menus()->GetCurrentPageId();
        ClickMiddle(*Screens().m_mainOptions, Screens().m_mainOptions->GetTouchRect());
        ASSERT_TRUE(RunUntilPage(11)) << Menus()->GetCurrentPageId();
        ClickMiddle(*Screens().m_optionsSound, Screens().m_optionsSound->GetTouchRect());
        ASSERT_TRUE(RunUntilPage(12)) << Menus()->GetCurrentPageId();
    }
    std::vector<float> menu;
    double titleLevel = 0.0;
};


// The signal's second difference: its bright part (the noise of a crash),
// without the engine's partials and little of a tyre's squeal.
std::vector<float> Bright(const std::vector<float>& x) {
    std::vector<float> d(x.size(), 0.0f);
    for (std::size_t i = 2; i < x.size(); ++i) d[i] = x[i] - 2.0f * x[i - 1] + x[i - 2];
    return d;
}

// The fundamental (Hz) of the stretch: the shortest lag between 35 and 400 Hz
// whose normalised autocorrelation comes within 10 % of the best one.
double Fundamental(const std::vector<float>& x, std::size_t begin, std::size_t n) {
    const int shortest = kRate / 400, longest = kRate / 35;
    std::vector<double> r(static_cast<std::size_t>(longest) + 2, 0.0);
    double best = 0.0;
    for (int lag = shortest; lag <= longest + 1; ++lag) {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (std::size_t i = begin; i < begin + n; ++i) {
            const double a = x[i], b = x[i + static_cast<std::size_t>(lag)];
            xy += a * b;
            xx += a * a;
            yy += b * b;
        }
        r[static_cast<std::size_t>(lag)] = xx > 0.0 && yy > 0.0 ? xy / std::sqrt(xx * yy) : 0.0;
        best = std::max(best, r[static_cast<std::size_t>(lag)]);
    }
    for (int lag = shortest + 1; lag <= longest; ++lag) {
        const double v = r[static_cast<std::size_t>(lag)];
        if (v >= 0.9 * best && v >= r[static_cast<std::size_t>(lag) - 1] && v >= r[static_cast<std::size_t>(lag) + 1])
            return static_cast<double>(kRate) / lag;
    }
    return 0.0;
}

// From the grid: two seconds of idle, then full throttle, the engine's
// fundamental measured every third of a second against the revs fed to the
// local car's engine sound; then a car stopped in the player's way.
TEST_F(GameAudioTest, TheEngineIdlesOnTheGridClimbsWithTheRevsAndACrashIsHeardWithoutClipping) {
    // A free race against one opponent.
    game().SetSelectedTrack(game().GetTrackList()->FindTrack(2));
    game().SetRaceType(0);
    game().SetOpponentCount(1);
    EnterRace(52);
    ASSERT_TRUE(Top()->IsNamed("GS_Race"));
    ASSERT_EQ(GetRacerCount(), 2);
    auto* track = static_cast<TrackScene*>(game().GetScene());
    RaceCar& player = *GetRacer(-1);
    const int local = GetLocalRacerIndex();
    RaceCar& other = *GetRacer(1 - local);
    other.SetControllerType(CarPhysics::kNobody);
    // The opponent waits out of hearing until it is needed in the player's way.
    other.SetPosition(other.GetPosition() + zorvex::core::vector3df(0.0f, 0.0f, 2000.0f));
    other.SetPreviousPosition(other.GetPosition());
    const EngineSoundInput* input = track->GetEngineInput(local);
    ASSERT_NE(input, nullptr);
    // No music: the engine alone in the low register (the music's level is
    // the player's own slider).
    game().GetSoundManager()->SetGroupVolume(0x2, 0.0f);

    std::vector<float> grid;
    Frames(60, &grid);
    const std::size_t window = kRate / 3;
    const double idleRms = Rms(grid, grid.size() - window, window);
    const double idleHz = Fundamental(grid, grid.size() - window - 2000, window);
    EXPECT_GT(idleRms, 0.005) << "the engine is heard on the grid";
    const double idleExpected = track->GetIdleRpm(local) / 20.0;
    EXPECT_NEAR(idleHz, idleExpected, 0.15 * idleExpected) << "the idle recording at its own speed";

    game().SetKeyState(1, PlayerCarControls::kThrottleKeys, 0);
    game().KeyStateReceiver::Update();
    std::vector<float> drive;
    struct Reading {
        int rpm;
        double hz;
    };
    std::vector<Reading> readings;
    for (int step = 0; step < 12; ++step) {
        const std::size_t before = drive.size();
        Frames(10, &drive);
        readings.push_back({input->rpm, Fundamental(drive, before, drive.size() - before - kRate / 35 - 2)});
    }
    std::string trace;
    for (const Reading& r : readings) trace += std::to_string(r.rpm) + " rpm " + std::to_string(int(r.hz)) + " Hz; ";
    SCOPED_TRACE(trace);
    EXPECT_GT(player.GetSpeedKmh(), 30.0f) << "the player drives";
    ASSERT_GT(readings.back().rpm, 2 * track->GetIdleRpm(local)) << "the revs climb";
    // The pitch follows: where the revs are higher, so is the pitch, and the
    // highest is well above the idle.
    // (Up to 1.5 times the idle the launch's wheelspin covers the engine.)
    int rising = 0, pairs = 0;
    const int revving = track->GetIdleRpm(local) * 3 / 2;
    for (std::size_t i = 0; i < readings.size(); ++i)
        for (std::size_t j = 0; j < readings.size(); ++j)
            if (readings[i].rpm >= revving && readings[j].rpm > readings[i].rpm * 1.15) {
                ++pairs;
                if (readings[j].hz > readings[i].hz) ++rising;
            }
    ASSERT_GT(pairs, 0);
    EXPECT_GE(rising, pairs * 9 / 10) << rising << " of " << pairs;
    double highest = 0.0;
    for (const Reading& r : readings) highest = std::max(highest, r.hz);
    EXPECT_GT(highest, 1.8 * idleHz);

    // A car stopped a few metres ahead of the player, who keeps the throttle.
    RaceCar& victim = other;
    zorvex::core::vector3df ahead = player.GetPosition() - player.GetPreviousPosition();
    ASSERT_GT(ahead.getLength(), 0.0f);
    ahead.normalize();
    victim.SetPosition(player.GetPosition() + ahead * 9.0f);
    victim.SetPreviousPosition(victim.GetPosition());
    victim.SetVelocity(zorvex::core::vector3df());
    std::vector<float> crash;
    Frames(40, &crash);
    game().SetKeyState(0, PlayerCarControls::kThrottleKeys, 0);
    game().KeyStateReceiver::Update();
    const std::vector<float> bright = Bright(crash);
    const std::vector<float> brightBefore = Bright(drive);
    const std::size_t tenth = kRate / 10;
    const double driving = Rms(brightBefore, brightBefore.size() - kRate, kRate);
    double loudest = 0.0;
    for (std::size_t at = 0; at + tenth <= bright.size(); at += tenth / 2) loudest = std::max(loudest, Rms(bright, at, tenth));
    EXPECT_GT(loudest, 3.0 * driving) << "a burst of noise where the cars meet";

    // The crash screen: the world is dimmed and the crashed car's crash heard.
    std::vector<float> wreck;
    GoTo(52, true);
    GoTo(53, true);
    Pull(&wreck);
    Frames(30, &wreck);
    // Past the dim's fade (0.1 s) the crash still sounds: from 0.2 to 0.6 s.
    const std::vector<float> brightWreck = Bright(wreck);
    EXPECT_GT(Rms(brightWreck, 2 * tenth, 4 * tenth), 3.0 * driving) << "the crash screen's crash";

    EXPECT_EQ(fullScale, 0) << "peak " << peak;
}

// The sound page by clicks: each slider dragged to its left end lowers the
// groups its caption names and no other, and master the whole mix; the
// press and release sounds end, and once the page is left nothing but the
// music plays. The menus' mix never reaches full scale.
TEST_F(GameAudioTest, EachSoundSliderLowersOnlyItsOwnGroupsAndLeavesNothingPlaying) {
    ClickToTheSoundPage();
    if (HasFatalFailure()) return;
    EXPECT_GT(titleLevel, 1e-3) << "the title plays the menus' tune";
    SoundManager& sound = *game().GetSoundManager();
    const QanSoundPack& pack = sound.GetPack();
    struct Case {
        MenuSlider* slider;
        int caption;  // the text the slider shows
    };
    // The tune plays on under the other sliders: the music's comes last but one.
    const Case cases[] = {{Screens().m_soundGroup20008, 0x40116},
                          {Screens().m_soundGroup5fff4, 0x40117},
                          {Screens().m_soundGroup2, 0x40115},
                          {Screens().m_soundMaster, 0x40114}};
    for (const Case& c : cases) {
        std::string caption = GetTextManager()->GetString(c.caption);
        SCOPED_TRACE(caption);
        // The caption's first word, as the pack names the groups' sliders.
        std::string word = caption.substr(0, caption.find(' '));
        for (char& ch : word) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        std::vector<float> before;
        for (int g = 0; g <= 18; ++g) before.push_back(sound.GetGroupGain(g));
        const float master = sound.GetMasterVolume();
        DragToTheLeftEnd(*c.slider);
        if (HasFatalFailure()) return;
        EXPECT_EQ(c.slider->GetValue(), 0.0f);
        int lowered = 0;
        for (int g = 0; g <= 18; ++g) {
            const char* label = pack.GetGroupVolumeSlider(g);
            const bool own = word != "master" && label && word == label;
            if (own && before[static_cast<std::size_t>(g)] > 0.0f) ++lowered;
            EXPECT_EQ(sound.GetGroupGain(g), own ? 0.0f : before[static_cast<std::size_t>(g)]) << "group " << g;
        }
        if (word == "master")
            EXPECT_EQ(sound.GetMasterVolume(), 0.0f) << "from " << master;
        else
            EXPECT_GT(lowered, 0) << "the caption names a slider of the pack";
        // The knob's clicks are short.
        Frames(10, &menu);
        for (int uid : {335, 336, 348}) EXPECT_FALSE(sound.IsPlayingForSound(uid)) << "sound " << uid;
        // The page plays nothing but the tune: the music slider at 0 silences it.
        const std::size_t from = menu.size();
        Frames(15, &menu);
        const double level = Rms(menu, from, menu.size() - from);
        if (word == "music")
            EXPECT_LT(level, 1e-4) << "the tune is silenced";
        else if (word != "master")
            EXPECT_GT(level, 1e-3) << "the tune plays on";
    }
    sound.SetMasterVolume(0.7f);
    ClickMiddle(*Screens().m_soundBack, Screens().m_soundBack->GetVisual()->GetTouchRect());
    ASSERT_TRUE(RunUntilPage(11)) << Menus()->GetCurrentPageId();
    Frames(30, &menu);
    for (int uid = 0; uid < SoundManager::kSoundCount; ++uid)
        if (uid != sound.GetMusicId()) EXPECT_FALSE(sound.IsPlayingForSound(uid)) << "sound " << uid << " still plays";
    EXPECT_GT(menu.size(), std::size_t{kRate}) << "the menus were heard";
    EXPECT_EQ(fullScale, 0) << "peak " << peak;
}

// The two ways the race puts the player's car back on the road, from a race
// started by its countdown (the tune plays from GO) with the throttle held.
// A wreck that the crash screen ends by itself (a player who has done the
// tutorial): the crash screen dims the world and pauses the tune, so only the
// crash's own sound is heard, the wreck settling, until it puts the car back
// some 3.8 s after the crash at 33 ms frames (slow motion stretches its two
// seconds); from the put-back the engine, the world and the tune come back
// within a few frames. Then a drive the wrong way, which the car puts
// back by itself with no break in the sound.
TEST_F(GameAudioTest, TheRaceIsHeardAgainAsSoonAsTheCarIsPutBack) {
    game().SetSelectedTrack(game().GetTrackList()->FindTrack(2));
    game().SetRaceType(0);
    game().SetOpponentCount(1);
    PlayerProfile& profile = game().GetSaveManager()->GetProfile();
    const std::uint8_t tutorialDone = profile.oneTimeFlags[0];
    profile.oneTimeFlags[0] = 1;
    EnterRace(47);
    const auto screen = [&] { return states().GetCurrentScreenId(); };
    for (int i = 0; i < 300 && screen() != 52; ++i) Frames(1);
    ASSERT_EQ(screen(), 52) << "the countdown ends in driving";
    RaceCar& player = *GetRacer(-1);
    SoundManager& sound = *game().GetSoundManager();
    game().SetKeyState(1, PlayerCarControls::kThrottleKeys, 0);
    game().KeyStateReceiver::Update();
    std::vector<float> out;
    Frames(60, &out);
    const std::size_t tenth = kRate / 10;
    const double driving = Rms(out, out.size() - 5 * tenth, 5 * tenth);
    ASSERT_GT(driving, 0.01) << "the engine and the tune are heard";
    ASSERT_TRUE(QanEngine::IsEmitterPlaying(sound.GetMusic()));
    // Each put-back from the point at which the car is turned: in the
    // crash (true) square at the outer wall, or back along the straight.
    struct Case {
        bool crash;
        float yaw;
        float kmh;
    };
    const Case cases[] = {{true, 3.14159265f, 150.0f}, {false, -3.14159265f / 2.0f, 60.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crash ? "the crash screen" : "the wrong way");
        player.PlaceAt(player.GetPosition(), zorvex::core::vector3df(0.0f, c.yaw, 0.0f), false, true);
        player.m_localVelocity = zorvex::core::vector3df(0.0f, 0.0f, c.kmh / 3.6f);
        player.SetPreviousPosition(player.GetPosition());
        const std::size_t turned = out.size();
        std::size_t back = 0;
        if (c.crash) {
            CrashHandler& crash = *GetCrashHandler();
            for (int i = 0; i < 150 && !crash.IsCrashActive(); ++i) Frames(1, &out);
            ASSERT_TRUE(crash.IsCrashActive()) << "the wall wrecks the car";
            ASSERT_EQ(screen(), 53);
            const std::size_t crashed = out.size();
            // The put-back's frame: the mix pulled after it is the first heard.
            for (int i = 0; i < 300 && crash.IsCrashActive(); ++i) {
                back = out.size();
                Frames(1, &out);
            }
            ASSERT_FALSE(crash.IsCrashActive()) << "the crash screen ends by itself";
            EXPECT_NEAR(static_cast<double>(back - crashed) / kRate, 3.8, 0.2) << "the crash screen's length";
            EXPECT_GT(Rms(out, back - 10 * tenth, 10 * tenth), 0.05 * driving)
                << "the wreck is still heard settling in the crash screen's last second";
        } else {
            for (int i = 0; i < 400 && back == 0; ++i) {
                const zorvex::core::vector3df before = player.GetPosition();
                const std::size_t frame = out.size();
                Frames(1, &out);
                if (player.GetPosition().getDistanceFrom(before) > 20.0f) back = frame;
            }
            ASSERT_NE(back, 0u) << "the car is put back";
            for (std::size_t at = turned; at + tenth <= back; at += tenth)
                EXPECT_GT(Rms(out, at, tenth), 0.2 * driving) << "at " << (at - turned) / tenth << " tenths";
        }
        Frames(30, &out);
        EXPECT_FALSE(sound.IsDimmed());
        EXPECT_EQ(sound.GetGroupGain(4), sound.GetGroupSliderVolume(4)) << "the engines' group";
        EXPECT_TRUE(QanEngine::IsEmitterPlaying(sound.GetMusic())) << "the tune";
        EXPECT_EQ(sound.GetGlobalPitch(), 1.0f);
        EXPECT_GT(Rms(out, back, 2 * tenth), 0.25 * driving) << "the first fifth of a second";
        EXPECT_GT(Rms(out, back + 2 * tenth, 5 * tenth), 0.5 * driving) << "the half second after";
    }
    EXPECT_FALSE(player.IsCrashed());
    EXPECT_EQ(fullScale, 0) << "peak " << peak;
    profile.oneTimeFlags[0] = tutorialDone;
}

} // namespace
