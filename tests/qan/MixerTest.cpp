// The software mixer through the manual driver: equal-power pan, distance
// models, cones, Doppler, the direct and resampling paths, ramps, the end
// fade and saturation.
#include <gtest/gtest.h>

#include <cmath>

#include "QanMixTestUtil.h"
#include "qan/QanManualDriver.h"

namespace {

using qantest::Constant;
using qantest::Pull;
using qantest::Voice;

constexpr std::int32_t kCentre = 11585;  // ⌊√0.5 × 16384⌋

std::int16_t Left(const std::vector<std::int16_t>& block, std::size_t frame)
{
    return block[2 * frame];
}
std::int16_t Right(const std::vector<std::int16_t>& block, std::size_t frame)
{
    return block[2 * frame + 1];
}

TEST(QanMixerTest, CentredSourcesPanAtEqualPowerAndTheSumSaturates)
{
    for (const std::int16_t full : {std::int16_t{32767}, std::int16_t{-32768}}) {
        QanManualDriver driver;
        Voice a(driver, 1, 44100);
        a.Place(0, 0, -1);  // in front, at the reference distance
        a.Queue(Constant(1, 1024, full));
        a.source->Play();
        auto block = Pull(driver);
        EXPECT_EQ(Left(block, 0), (full * kCentre) >> 14);
        EXPECT_EQ(Right(block, 300), (full * kCentre) >> 14);
        EXPECT_NEAR(Left(block, 100) / double(full), 0.707, 0.001);

        Voice b(driver, 1, 44100);
        b.Place(0, 0, -1);
        b.Queue(Constant(1, 1024, full));
        b.source->Play();
        block = Pull(driver);
        EXPECT_EQ(Left(block, 10), full);
        EXPECT_EQ(Right(block, 511), full);
    }
}

TEST(QanMixerTest, PanFollowsTheListenersRightAxis)
{
    struct Case {
        const char* name;
        float x, y, z;
        std::int16_t left, right;
    };
    const Case cases[] = {
        {"at the listener", 0, 0, 0, static_cast<std::int16_t>((10000 * kCentre) >> 14),
         static_cast<std::int16_t>((10000 * kCentre) >> 14)},
        {"on the right axis", 1, 0, 0, 0, 10000},
        {"on the left axis", -1, 0, 0, 10000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QanManualDriver driver;
        Voice v(driver, 1, 44100);
        v.Place(c.x, c.y, c.z);
        v.Queue(Constant(1, 600, 10000));
        v.source->Play();
        const auto block = Pull(driver);
        EXPECT_EQ(Left(block, 5), c.left);
        EXPECT_EQ(Right(block, 5), c.right);
    }

    // A turned listener (facing +x, right axis +z) hears a source at +z on
    // the right; a relative source pans by its own x.
    QanManualDriver driver;
    const float orientation[6] = {1, 0, 0, 0, 1, 0};
    driver.SetListenerParameter(5, orientation);
    Voice turned(driver, 1, 44100);
    turned.Place(0, 0, 1);
    turned.Queue(Constant(1, 600, 10000));
    turned.source->Play();
    Voice relative(driver, 1, 44100);
    relative.Set3(8, -2, 0, 0);
    const std::int32_t one = 1;
    relative.source->SetParameter(0, &one);
    relative.Set(2, 2.0f);
    relative.Queue(Constant(1, 600, 1000));
    relative.source->Play();
    const auto block = Pull(driver);
    EXPECT_EQ(Left(block, 5), 1000);
    EXPECT_EQ(Right(block, 5), 10000);
}

// Output of a centred voice with samples of 16384: the voice's gain times
// the centre pan gain.
std::int16_t CentredOutput(std::int32_t model, float distance, float reference, float rolloff, float maxDistance)
{
    QanManualDriver driver;
    driver.SetListenerParameter(2, &model);
    Voice v(driver, 1, 44100);
    v.Place(0, 0, -distance);
    v.Set(1, maxDistance);
    v.Set(2, reference);
    v.Set(3, rolloff);
    v.Queue(Constant(1, 600, 16384));
    v.source->Play();
    return Left(Pull(driver), 5);
}

TEST(QanMixerTest, DistanceModels)
{
    struct Case {
        std::int32_t model;
        float distance, reference, rolloff, maxDistance;
        std::int32_t gain;  // Q14
    };
    const float far = 1e30f;
    const Case cases[] = {
        {2, 4, 1, 1, far, 4096},     // inverse clamped
        {2, 0.5f, 1, 1, far, 16384}, // nearer than the reference: full
        {2, 20, 1, 1, 4, 4096},      // clamped to the max distance
        {1, 4, 1, 1, far, 4096},     // inverse
        {1, 0.5f, 1, 1, far, 32768}, // inverse, nearer than the reference: twice
        {3, 6, 1, 1, 11, 8192},      // linear
        {3, 20, 1, 1, 11, 0},        // linear, beyond the end
        {3, 0, 1, 1, 5, 20480},      // linear, nearer than the reference: 1.25
        {4, 20, 1, 0.5f, 11, 8192},  // linear clamped
        {4, 0, 1, 1, 5, 16384},      // linear clamped, nearer: full
        {5, 4, 1, 2, far, 1024},     // exponent
        {5, 1, 2, 1, far, 32768},    // exponent, nearer than the reference: twice
        {6, 8, 1, 1, 2, 8192},       // exponent clamped
        {0, 100, 1, 1, far, 16384},  // none
        {9, 100, 1, 1, far, 16384},  // unknown: none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << " at " << c.distance);
        EXPECT_EQ(CentredOutput(c.model, c.distance, c.reference, c.rolloff, c.maxDistance), (c.gain * kCentre) >> 14);
    }
}

// A voice almost on top of the listener with the inverse or exponent model
// is many times louder than at the reference distance: ten times at a tenth
// of the reference distance, without bound at distance 0. Its samples drive
// the output to the 16-bit limits instead of wrapping round.
TEST(QanMixerTest, GainsFarAboveOneSaturateTheOutputInsteadOfWrapping)
{
    struct Case {
        std::int32_t model;
        float distance;
        std::int16_t sample;
        std::int16_t left;
    };
    const Case cases[] = {
        {1, 0.1f, 32767, 32767},
        {1, 0.1f, -32768, -32768},
        {1, 0.1f, 1000, 7070},  // 1000 × (10 × 11585) >> 14
        {5, 0.0f, 1, 32767},
        {5, 0.0f, -1, -32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << " at " << c.distance << ", sample " << c.sample);
        QanManualDriver driver;
        driver.SetListenerParameter(2, &c.model);
        Voice v(driver, 1, 44100);
        v.Place(0, 0, -c.distance);
        v.Queue(Constant(1, 600, c.sample));
        v.source->Play();
        const auto block = Pull(driver);
        EXPECT_EQ(Left(block, 5), c.left);
        EXPECT_EQ(Right(block, 5), c.left);
    }
}

TEST(QanMixerTest, ConeGain)
{
    // The listener is at the origin and the voice in front of it; the cone
    // points θ degrees away from the listener.
    const double pi = std::acos(-1.0);
    struct Case {
        double degrees;
        std::int32_t gain;
    };
    for (const Case& c : {Case{0, 16384}, Case{45, 16384}, Case{67.5, 8192}, Case{90, 0}, Case{135, 0}}) {
        SCOPED_TRACE(c.degrees);
        QanManualDriver driver;
        Voice v(driver, 1, 44100);
        v.Place(0, 0, -1);
        v.Set(4, 90);
        v.Set(5, 180);
        v.Set(6, 0);
        const double r = c.degrees * pi / 180.0;
        v.Set3(10, static_cast<float>(std::sin(r)), 0, static_cast<float>(std::cos(r)));
        v.Queue(Constant(1, 600, 16384));
        v.source->Play();
        EXPECT_NEAR(Left(Pull(driver), 5), (c.gain * kCentre) >> 14, 1);
    }
}

// An outer gain above 1.0 makes the voice louder behind its cone.
TEST(QanMixerTest, ConeOuterGainAboveOneIsKept)
{
    QanManualDriver driver;
    Voice v(driver, 1, 44100);
    v.Place(0, 0, -1);
    v.Set(4, 90);
    v.Set(5, 180);
    v.Set(6, 1.5f);
    v.Set3(10, 0, 0, -1);  // pointing away from the listener
    v.Queue(Constant(1, 600, 16384));
    v.source->Play();
    EXPECT_EQ(Left(Pull(driver), 5), (24576 * kCentre) >> 14);
}

TEST(QanMixerTest, ListenerOnTheConesAxisHearsFullGain)
{
    // Rounding puts the squared cosine of this pair a little above 1.
    auto output = [](float inner) {
        QanManualDriver driver;
        Voice v(driver, 1, 44100);
        v.Place(-0.1f, 0, -0.6f);
        v.Set(4, inner);
        v.Set(5, 180);
        const float scale = 2 / 7.0f;
        v.Set3(10, 1 * scale, 0, 6 * scale);
        v.Queue(Constant(1, 600, 16384));
        v.source->Play();
        return Pull(driver);
    };
    const auto withoutCone = output(360);
    const auto onAxis = output(90);
    EXPECT_GT(Left(withoutCone, 5), 10000);
    EXPECT_EQ(Left(onAxis, 5), Left(withoutCone, 5));
    EXPECT_EQ(Right(onAxis, 5), Right(withoutCone, 5));
}

TEST(QanMixerTest, DopplerRatioIsClamped)
{
    struct Case {
        const char* name;
        float listenerVelocity, sourceVelocity, dopplerFactor;
        std::int32_t ratio;
    };
    const std::int32_t approaching = static_cast<std::int32_t>((100.0f / (343.3f - 100.0f) + 1.0f) * 16384.0f);
    const Case cases[] = {
        {"at rest", 0, 0, 1, 16384},
        {"source approaching", 0, 100, 1, approaching},
        {"source nearly at the speed of sound", 0, 300, 1, 47513},
        {"listener receding faster than sound", 400, 0, 1, 16},
        {"doppler off", 0, 300, 0, 16384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QanManualDriver driver;
        driver.SetListenerParameter(0, &c.dopplerFactor);
        const float lv[3] = {0, 0, c.listenerVelocity};
        driver.SetListenerParameter(4, lv);
        Voice v(driver, 1, 44100);
        v.Place(0, 0, -1);
        v.Set3(9, 0, 0, c.sourceVelocity);
        v.Queue(Constant(1, 4096, 100));
        v.source->Play();
        Pull(driver);
        EXPECT_EQ(v.source->DopplerRatio(), c.ratio);
    }
}

TEST(QanMixerTest, RateSelectsTheDirectOrTheResamplingPath)
{
    QanManualDriver driver;
    Voice direct(driver, 2, 44100);
    Voice half(driver, 2, 22050);
    // Left channel rises by 100 per frame, right falls: a half-rate voice
    // interpolates every other output frame.
    std::vector<std::int16_t> ramp(2 * 2000);
    for (int k = 0; k < 2000; ++k) {
        ramp[2 * k] = static_cast<std::int16_t>(k * 10);
        ramp[2 * k + 1] = static_cast<std::int16_t>(-k * 10);
    }
    half.Queue(ramp);
    half.source->Play();
    const auto block = Pull(driver);
    EXPECT_EQ(half.source->ResampleStep(), 8192);
    for (std::size_t i : {0u, 1u, 2u, 301u, 511u}) {
        EXPECT_EQ(Left(block, i), static_cast<std::int16_t>(5 * i)) << i;
        EXPECT_EQ(Right(block, i), static_cast<std::int16_t>(-5 * static_cast<int>(i))) << i;
    }
    // The next block continues where this one ended.
    const auto next = Pull(driver);
    EXPECT_EQ(Left(next, 0), 5 * 512);

    half.source->Stop();
    direct.Queue(ramp);
    direct.source->Play();
    const auto directBlock = Pull(driver);
    EXPECT_EQ(direct.source->ResampleStep(), 16384);
    EXPECT_EQ(Left(directBlock, 7), 70);
    EXPECT_EQ(direct.source->GetPlayedBytes(), 512 * 4);
}

// A voice far above the output rate at double pitch moves more than 2^31
// Q14 frames through its buffer in a block of 8192 frames; the next block
// starts where this one ended.
TEST(QanMixerTest, AVeryHighRateVoiceAdvancesByTheWholeBlock)
{
    QanManualDriver driver;
    Voice v(driver, 2, 1000000);
    std::vector<std::int16_t> ramp(2 * 1200000);
    for (std::size_t k = 0; k < 1200000; ++k)
        ramp[2 * k] = ramp[2 * k + 1] = static_cast<std::int16_t>(k / 64);
    v.Queue(ramp);
    v.source->SetPitch(2.0f);
    v.source->Play();
    Pull(driver, 8192);
    const std::int64_t step = v.source->ResampleStep();
    ASSERT_GT(step * 8192, std::int64_t{1} << 31);
    const auto next = Pull(driver, 8192);
    EXPECT_EQ(Left(next, 0), static_cast<std::int16_t>(((step * 8192) >> 14) / 64));
}

TEST(QanMixerTest, StereoVoiceIgnoresItsThreeDParameters)
{
    QanManualDriver driver;
    Voice v(driver, 2, 44100);
    v.Place(100, 0, 0);
    v.Set(4, 10);
    v.Set(5, 20);
    v.Set3(10, 1, 0, 0);
    v.Set3(9, 0, 0, 300);
    v.Queue(Constant(2, 600, 12345));
    v.source->Play();
    const auto block = Pull(driver);
    EXPECT_EQ(Left(block, 3), 12345);
    EXPECT_EQ(Right(block, 3), 12345);
}

// Queued data ending inside the block fades linearly to silence over its
// last ramp frames (132 at 44.1 kHz, a step of 16384 ÷ 132 = 124 at full
// gain), whether a free entry or the end of a full ring ends it. Moving on
// to the next buffer inside the fade restarts the gain from the voice's
// gain, from where the fade goes on down at its own step.
TEST(QanMixerTest, DataEndingInsideABlockFadesOut)
{
    struct Case {
        std::vector<std::int32_t> entries;
        std::int32_t restart;  // the frame that begins a buffer inside the fade, or 0
    };
    const Case cases[] = {{{300}, 0}, {{100, 100, 100}, 200}, {{200, 100}, 200}, {{250, 50}, 250}};
    auto faded = [](std::int32_t steps) { return static_cast<std::int16_t>((10000 * (16384 - 124 * steps)) >> 14); };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entries.size() << " buffers, restart at " << c.restart);
        QanManualDriver driver;
        Voice v(driver, 2, 44100);
        for (std::int32_t frames : c.entries)
            v.Queue(Constant(2, frames, 10000));
        v.source->Play();
        const auto block = Pull(driver);
        EXPECT_EQ(Left(block, 0), 10000);
        EXPECT_EQ(Left(block, 167), 10000);
        EXPECT_EQ(Left(block, 168), faded(1));
        for (std::size_t i = 169; i < 300; ++i) {
            if (static_cast<std::int32_t>(i) == c.restart)
                ASSERT_EQ(Left(block, i), faded(1)) << i;
            else
                ASSERT_LT(Left(block, i), Left(block, i - 1)) << i;
        }
        const std::int32_t stepsAtTheEnd = c.restart ? 300 - c.restart : 132;
        EXPECT_EQ(Left(block, 299), faded(stepsAtTheEnd));
        EXPECT_EQ(Right(block, 299), faded(stepsAtTheEnd));
        for (std::size_t i = 300; i < 512; ++i)
            ASSERT_EQ(Left(block, i), 0) << i;
    }
}

// Moving on to the next buffer inside the ramp-in puts the gain at the
// voice's gain and holds it there for the rest of the block.
TEST(QanMixerTest, ARampInCrossingIntoTheNextBufferHoldsAtTheGain)
{
    QanManualDriver driver;
    Voice v(driver, 2, 44100, 4);
    v.Queue(Constant(2, 512, 10000));
    v.Queue(Constant(2, 64, 10000));
    v.Queue(Constant(2, 2000, 10000));
    v.source->Play();
    EXPECT_EQ(Left(Pull(driver), 0), 10000);
    v.source->Pause();
    Pull(driver);
    v.source->Play();
    const auto block = Pull(driver);
    EXPECT_LT(Left(block, 0), 100);
    for (std::size_t i = 1; i < 64; ++i)
        ASSERT_GT(Left(block, i), Left(block, i - 1)) << i;
    EXPECT_LT(Left(block, 63), 10000);
    for (std::size_t i = 64; i < 512; ++i)
        ASSERT_EQ(Left(block, i), 10000) << i;
}

TEST(QanMixerTest, PauseThenPlayRampsInFromSilence)
{
    QanManualDriver driver;
    Voice v(driver, 2, 44100);
    v.Queue(Constant(2, 44100, 10000));
    v.source->Play();
    EXPECT_EQ(Left(Pull(driver), 0), 10000);  // the first block takes the gain at once
    v.source->Pause();
    EXPECT_EQ(Left(Pull(driver), 0), 0);
    v.source->Play();
    const auto block = Pull(driver);
    EXPECT_LT(Left(block, 0), 100);
    for (std::size_t i = 1; i < 132; ++i)
        ASSERT_GT(Left(block, i), Left(block, i - 1)) << i;
    // The ramp's whole steps end a little short of the target; the next
    // block is at the target.
    EXPECT_NEAR(Left(block, 200), 10000, 10);
    EXPECT_EQ(Left(Pull(driver), 0), 10000);
}

TEST(QanMixerTest, ResampledVoiceCrossingBuffersStaysInsideItsScratch)
{
    // 259 frames (the frames a 512-frame block needs at half rate) in the
    // first buffer, so the look-ahead frame comes from the second.
    QanManualDriver driver;
    Voice v(driver, 2, 22050);
    v.Queue(Constant(2, 259, 2000));
    v.Queue(Constant(2, 400, 2000));
    v.source->Play();
    auto block = Pull(driver);
    EXPECT_EQ(Left(block, 0), 2000);
    EXPECT_EQ(Right(block, 511), 2000);
    block = Pull(driver);
    EXPECT_EQ(Left(block, 100), 2000);
}

TEST(QanMixerTest, ClosedOutputLeavesTheDestinationAlone)
{
    QanManualDriver driver;
    Voice v(driver, 2, 44100);
    v.Queue(Constant(2, 600, 10000));
    v.source->Play();
    driver.Shutdown();
    const auto block = Pull(driver, 512, 0x5555);
    for (std::int16_t s : block)
        ASSERT_EQ(s, 0x5555);
    EXPECT_EQ(v.source->GetPlayedBytes(), 0);
    EXPECT_EQ(driver.CreateSource(nullptr, nullptr, 0), nullptr);
}

} // namespace
