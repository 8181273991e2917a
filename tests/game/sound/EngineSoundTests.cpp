// The per-car engine sound model on the real sound engine (manual driver):
// rpm smoothing and clamping, the cross-faded banks and their switching, the
// one-shots, the extra sounds, pause, stop and a re-created engine.
#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <memory>
#include <thread>

#include "SoundTestSupport.h"
#include "sound/EngineSound.h"
#include "sound/SoundManager.h"
#include "support/SoundFileWriters.h"

namespace {

// The statuses the engine reports for an emitter during a fade, compared with the result of
// Status().
constexpr int kFadingIn = 17;
constexpr int kFadingOut = 33;

class EngineSoundTest : public ::testing::Test {
protected:
    // The driver factory has to be in place before Initialize. With the engine's threads stopped,
    // the engine advances when the tests call its Update.
    void SetUp() override {
        QanEngineInternal::SetDriverFactory(soundtest::MakeManualDriver);
        QanEngine::GetInstance()->Initialize();
        QanEngine::GetInstance()->StopThreads();
        wav = testsupport::PcmWav(1, 22050, testsupport::TestSignal(1, 22050, 22050));
    }
    // The state goes first, as it holds emitters of the engine; the factory is reset once the
    // engine is gone.
    void TearDown() override {
        state.reset();
        QanEngine::Destroy();
        QanEngineInternal::SetDriverFactory(nullptr);
    }
    // The descriptor points into wav without owning it. The fixture keeps those bytes until after
    // TearDown has destroyed the engine.
    QanDataHandle Data() {
        QanMemoryDescriptor descriptor{wav.data(), static_cast<std::int32_t>(wav.size()), 1, 0};
        return QanEngine::CreateData(0, &descriptor, 1, nullptr, 0);
    }
    // Two on-throttle layers {1000..3000, pitch 2000} and {2500..5000, pitch
    // 4000}, one off-throttle layer {800..9000}.
    EngineSoundSet Set(int initialRpm) {
        EngineSoundSet set(2, 1);
        set.minimumRpm = 800;
        set.maximumRpm = 9000;
        set.initialRpm = initialRpm;
        set.onThrottle.gain = 0.8f;
        // The columns are pitch reference, lowest rpm and highest rpm. The two layers overlap from
        // 2500 to 3000.
        const int on[2][3] = {{2000, 1000, 3000}, {4000, 2500, 5000}};
        for (int i = 0; i < 2; ++i) {
            set.onThrottle.data[i] = Data();
            set.onThrottle.pitchReference[i] = on[i][0];
            set.onThrottle.low[i] = on[i][1];
            set.onThrottle.high[i] = on[i][2];
        }
        set.offThrottle.gain = 1.0f;
        set.offThrottle.data[0] = Data();
        set.offThrottle.pitchReference[0] = 3000;
        set.offThrottle.low[0] = 800;
        set.offThrottle.high[0] = 9000;
        return set;
    }
    // Each call builds a fresh EngineSound, so rpm, gear and emitters of an earlier case do not
    // carry over.
    void Configure(const EngineSoundSet& set) {
        state = std::make_unique<EngineSound>();
        state->SetParameters(set);
    }
    // The input that takes the smoothed rpm from current to target.
    static int InputFor(int current, int target) {
        for (int x = 0; x < 20000; ++x)
            if (static_cast<int>(current * (1.0f - 0.9f)) + static_cast<int>(x * 0.9f) == target) return x;
        return -1;
    }
    // One frame in mode 2, the running mode: the state is updated first, then the engine. The
    // default gear 0 sets off no gear sound.
    void Run(int rpm, int throttle = 1, int gear = 0) {
        in.mode = 2;
        in.rpm = rpm;
        in.throttle = throttle;
        in.gear = gear;
        state->Update(in);
        QanEngine::GetInstance()->Update();
    }
    // The input is computed from the present rpm, so the target is hit in a single update.
    void Reach(int target, int throttle = 1) { Run(InputFor(state->GetRpm(), target), throttle); }
    // Lets fades of up to 0.4 s finish (the engine's step is at most 0.1 s).
    static void Settle() {
        for (int i = 0; i < 5; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(105));
            QanEngine::GetInstance()->Update();
        }
    }
    static int Status(const QanEmitterHandle& e) { return QanEngine::GetEmitterStatus(e); }

    std::vector<std::uint8_t> wav;
    std::unique_ptr<EngineSound> state;
    EngineSoundInput in;
};

} // namespace

TEST_F(EngineSoundTest, RpmIsSmoothedTruncatedAndClamped) {
    Configure(Set(1000));
    Run(3000);
    EXPECT_EQ(state->GetRpm(), 2800);
    // Truncation makes the rpm settle one below the input: from 998 the next value is 99 + 899 =
    // 998 again.
    for (int i = 0; i < 40; ++i) Run(999);
    EXPECT_EQ(state->GetRpm(), 998);
    // Smoothing gives 99 + 0 = 99, which is raised to the minimum of 800.
    Run(0);
    EXPECT_EQ(state->GetRpm(), 800);
}

TEST_F(EngineSoundTest, OverlappingLayersCrossFadeLinearlyInRpm) {
    struct Case {
        int rpm;
        float first, second;  // gains as fractions of G
        bool secondPlays;
    };
    // 2750 is the middle of the overlap from 2500 to 3000, so each layer gets half of 0.8, that is
    // 0.4. At 2000 only the first layer is in range.
    for (const Case& c : {Case{2750, 0.5f, 0.5f, true}, Case{2000, 1.0f, 0.0f, false}}) {
        Configure(Set(c.rpm));
        Run(c.rpm);
        ASSERT_EQ(state->GetRpm(), c.rpm);
        Settle();  // past the bank's fade-in
        const float g = 0.8f;
        EXPECT_NEAR(QanEngine::GetEmitterGain(state->GetOnThrottleEmitter(0)), c.first * g, 1e-5) << c.rpm;
        EXPECT_EQ(QanEngine::IsEmitterPlaying(state->GetOnThrottleEmitter(1)), c.secondPlays) << c.rpm;
        if (c.secondPlays) {
            EXPECT_NEAR(QanEngine::GetEmitterGain(state->GetOnThrottleEmitter(1)), c.second * g, 1e-5);
        }
        // The first update only starts the layer; this one sets its pitch, 2750 / 2000 = 1.375 in
        // the first case.
        Run(c.rpm);
        EXPECT_NEAR(QanEngine::GetEmitterPitch(state->GetOnThrottleEmitter(0)), c.rpm / 2000.0f, 1e-5)
            << "the pitch follows from the second update";
    }
}

TEST_F(EngineSoundTest, APlayingLayerKeepsItsMarginThenStops) {
    Configure(Set(2000));
    Run(2000);
    // A copy of the handle, because the state empties its own when it stops the layer, and the
    // engine must still be asked about the old emitter.
    const QanEmitterHandle lower = state->GetOnThrottleEmitter(0);
    // The layer's range ends at 3000. At 3010 it plays on silently, and at 3021 it is stopped, so
    // small swings around the limit do not restart it.
    Reach(3010);
    ASSERT_EQ(state->GetRpm(), 3010);
    EXPECT_TRUE(QanEngine::IsEmitterPlaying(lower));
    EXPECT_EQ(QanEngine::GetEmitterGain(lower), 0.0f);
    Reach(3021);
    ASSERT_EQ(state->GetRpm(), 3021);
    EXPECT_TRUE(state->GetOnThrottleEmitter(0).IsEmpty());
    EXPECT_FALSE(QanEngine::IsEmitterPlaying(lower));
}

TEST_F(EngineSoundTest, ThrottleSwitchesBanksWithQuarterSecondFades) {
    Configure(Set(2000));
    Run(2000, 0);
    EXPECT_EQ(state->GetOffThrottleActive(), 1);
    EXPECT_EQ(state->GetOnThrottleActive(), 0);
    EXPECT_EQ(Status(state->GetOffThrottleEmitter(0)), kFadingIn) << "the first update fades in";

    // Kept aside, since the switch clears the state's handle while the emitter itself is still
    // fading out.
    const QanEmitterHandle off = state->GetOffThrottleEmitter(0);
    Run(2000, 1);
    const QanEmitterHandle on = state->GetOnThrottleEmitter(0);
    EXPECT_EQ(Status(off), kFadingOut);
    EXPECT_TRUE(state->GetOffThrottleEmitter(0).IsEmpty());
    EXPECT_EQ(Status(on), kFadingIn);
    // Going from 1 to 5 is no switch, as both count as throttle applied; only a change to or from
    // 0 swaps the banks.
    Run(2000, 5);
    EXPECT_TRUE(state->GetOnThrottleEmitter(0) == on) << "two applied values change nothing";
    // No time is given to settle, so the on-throttle layer turns from fading in to fading out
    // halfway.
    Run(2000, 0);
    EXPECT_EQ(Status(on), kFadingOut);
    EXPECT_EQ(Status(state->GetOffThrottleEmitter(0)), kFadingIn);
}

TEST_F(EngineSoundTest, GearChangesPlayTheOneShotUnlessExcludedOrBusy) {
    EngineSoundSet set = Set(2000);
    set.gearChange.enabled = true;
    set.gearChange.data = Data();
    set.gearChange.gain = 1.0f;
    // The starting gear is 2, so the very first update with gear 3 already counts as a change.
    set.initialGear = 2;
    Configure(set);
    Run(2000, 1, 3);
    const QanEmitterHandle shot = state->GetGearEmitter();
    EXPECT_TRUE(QanEngine::IsEmitterPlaying(shot));
    // This is a change of gear too, but the first shot is still playing and its emitter is kept.
    Run(2000, 1, 4);
    EXPECT_TRUE(state->GetGearEmitter() == shot) << "nothing new while one plays";

    set.initialGear = 0;
    Configure(set);
    Run(2000, 1, 1);
    EXPECT_TRUE(state->GetGearEmitter().IsEmpty()) << "0 is an excluded gear";
}

TEST_F(EngineSoundTest, ExtraOneShotsPlayByThresholdBandOnRelease) {
    EngineExtraSoundSet extra(3);
    for (auto& data : extra.oneShotData) data = Data();
    extra.oneShotGain = 1.0f;
    struct Case {
        int rpm;
        int band;
    };
    // Three sounds split the maximum of 9000 into bands of 3000 rpm. 4500 falls in band 1 and 2000
    // in band 0, while 9000 is the upper limit itself and belongs to no band.
    for (const Case& c : {Case{4500, 1}, Case{9000, -1}, Case{2000, 0}}) {
        Configure(Set(c.rpm));
        state->SetExtraParameters(extra);
        EXPECT_EQ(state->GetThresholds(), (std::vector<std::int32_t>{0, 3000, 6000, 9000}));
        // The sound is set off by the throttle going from applied to released, so an update with
        // throttle must come first.
        Run(c.rpm, 1);
        Run(c.rpm, 0);
        EXPECT_EQ(state->GetExtraOneShotIndex(), c.band) << c.rpm;
        EXPECT_EQ(QanEngine::IsEmitterPlaying(state->GetExtraOneShotEmitter()), c.band >= 0) << c.rpm;
    }
}

TEST_F(EngineSoundTest, RisingLoopSwellsFromElevenPercentWithPitchOverRpm) {
    EngineExtraSoundSet extra(0);
    extra.risingData = Data();
    extra.risingGain = 1.0f;
    // 990 is 11 percent of 9000, the point where the loop's gain is still 0.
    Configure(Set(990));
    state->SetExtraParameters(extra);
    // Run twice because the pitch is applied from the second update on.
    Run(990);
    Run(990);
    const QanEmitterHandle loop = state->GetRisingEmitter();
    EXPECT_EQ(QanEngine::GetEmitterGain(loop), 0.0f);
    EXPECT_NEAR(QanEngine::GetEmitterPitch(loop), 990.0f / 2700.0f, 1e-5);
    Reach(5400);
    ASSERT_EQ(state->GetRpm(), 5400);
    // The gain follows half a cosine wave from 0 at 990 rpm to 1 at 9000; at 5400 it is about
    // 0.58. The pitch reference is 2700, 30 percent of the maximum, so the pitch there is 2.
    const float expected = (1.0f - std::cos(3.1415927f * (5400.0f - 990.0f) / (9000.0f - 990.0f))) / 2.0f;
    EXPECT_NEAR(QanEngine::GetEmitterGain(loop), expected, 1e-5);
    EXPECT_NEAR(QanEngine::GetEmitterPitch(loop), 2.0f, 1e-5);

    // A maximum rpm below 4 gives a pitch reference of 0: pitch 1.0.
    EngineSoundSet tiny = Set(3);
    // The minimum has to come down as well, or it would lie above the maximum of 3. With a
    // reference of 0 the pitch cannot be a quotient and stays at 1.
    tiny.minimumRpm = 0;
    tiny.maximumRpm = 3;
    Configure(tiny);
    state->SetExtraParameters(extra);
    Run(3);
    Run(3);
    EXPECT_EQ(QanEngine::GetEmitterPitch(state->GetRisingEmitter()), 1.0f);
}

TEST_F(EngineSoundTest, PauseThenRunPlaysAgainAndStopThenRunRestarts) {
    Configure(Set(2000));
    Run(2000);
    const QanEmitterHandle layer = state->GetOnThrottleEmitter(0);
    // Mode 1 pauses. The layer fades out first, hence the wait, but the state keeps its handle, so
    // the next run resumes the same emitter.
    in.mode = 1;
    state->Update(in);
    Settle();
    EXPECT_FALSE(QanEngine::IsEmitterPlaying(layer));
    Run(2000);
    EXPECT_TRUE(QanEngine::IsEmitterPlaying(layer)) << "a paused layer plays again";

    // Mode 0 stops. The handle is given up at once while the old emitter fades, so the next run
    // has to start a new emitter with another handle.
    in.mode = 0;
    state->Update(in);
    EXPECT_TRUE(state->GetOnThrottleEmitter(0).IsEmpty());
    EXPECT_EQ(Status(layer), kFadingOut);
    EXPECT_EQ(state->GetOnThrottleActive(), 1) << "the banks keep their flags";
    Run(2000);
    EXPECT_TRUE(QanEngine::IsEmitterPlaying(state->GetOnThrottleEmitter(0)));
    EXPECT_FALSE(state->GetOnThrottleEmitter(0) == layer);
}

TEST_F(EngineSoundTest, StatesPlayOnARecreatedSoundManagersEngine) {
    EngineSound early;  // made before any re-creation
    QanEngine::Destroy();
    {
        // The scope ends the first manager before the second is built, so the engine used below
        // belongs to the second.
        SoundManager first;
    }
    SoundManager second;
    // SetUp stopped the threads of an engine that no longer exists, so it has to be done again for
    // this one.
    QanEngine::GetInstance()->StopThreads();
    // Set() creates its sound data on the engine of the moment, so it is called only after the
    // second manager exists.
    early.SetParameters(Set(2000));
    in.mode = 2;
    in.rpm = 2000;
    in.throttle = 1;
    early.Update(in);
    EXPECT_TRUE(QanEngine::IsEmitterPlaying(early.GetOnThrottleEmitter(0)));
}

TEST_F(EngineSoundTest, WithoutAnEngineNothingHappens) {
    // The state is set up while the engine exists and updated after it is gone: its rpm stays at
    // 2000 and no layer starts.
    Configure(Set(2000));
    QanEngine::Destroy();
    Run(2000);
    EXPECT_EQ(state->GetRpm(), 2000);
    EXPECT_FALSE(QanEngine::IsEmitterPlaying(state->GetOnThrottleEmitter(0)));
}
