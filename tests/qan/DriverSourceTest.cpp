// Driver voices: gain and pitch in Q14, the pitch glide, the ring of queued
// buffers, states and taking queued audio back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "QanMixTestUtil.h"
#include "qan/QanManualDriver.h"

namespace {

using qantest::Constant;
using qantest::Pull;
using qantest::Voice;

TEST(QanDriverSourceTest, GainAndPitchAreClampedIntoQ14)
{
    QanManualDriver driver;
    Voice voice(driver, 1, 44100);
    ASSERT_NE(voice.source, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float value;
        float expected;
    };
    for (const Case& c : {Case{3.0f, 2.0f}, Case{0.0f, 1.0f / 16384}, Case{-2.0f, 1.0f / 16384}, Case{0.5f, 0.5f},
                          Case{nan, 1.0f}}) {
        voice.source->SetPitch(c.value);
        EXPECT_EQ(voice.source->GetPitch(), c.expected) << "pitch " << c.value;
    }
    for (const Case& c : {Case{1.5f, 1.0f}, Case{-1.0f, 0.0f}, Case{0.25f, 0.25f}, Case{nan, 0.0f}}) {
        voice.source->SetGain(c.value);
        EXPECT_EQ(voice.source->GetGain(), c.expected) << "gain " << c.value;
    }
}

TEST(QanDriverSourceTest, PitchGlidesToItsTargetOverAboutOneUpdateInterval)
{
    QanManualDriver driver;  // blocks of 512 frames: 190 in Q14 seconds
    Voice voice(driver, 1, 44100);
    voice.Queue(Constant(1, 44100, 0));
    voice.source->Play();
    Pull(driver);
    ASSERT_EQ(voice.source->UpdateInterval(), 540);

    voice.source->SetPitch(2.0f);
    EXPECT_EQ(voice.source->PitchStep(), 5764);
    std::vector<std::int32_t> applied;
    for (int block = 0; block < 3; ++block) {
        Pull(driver);
        applied.push_back(voice.source->AppliedPitch());
    }
    EXPECT_EQ(applied, (std::vector<std::int32_t>{16384 + 5764, 16384 + 2 * 5764, 32768}));

    // Not playing: the pitch is taken at once.
    voice.source->Pause();
    voice.source->SetPitch(0.5f);
    EXPECT_EQ(voice.source->AppliedPitch(), 8192);
}

TEST(QanDriverSourceTest, UpdateIntervalIsSmoothedTowardTheUpdatePeriod)
{
    QanManualDriver driver;
    Voice voice(driver, 1, 44100);
    voice.source->SetUpdateInterval(0.1f);  // 1638 in Q14
    EXPECT_EQ(voice.source->UpdateInterval(), 540 + ((1638 - 540) >> 3));
}

TEST(QanDriverSourceTest, SourceWithIdZeroHasNoRingAndIsFailed)
{
    QanMixerClock clock;
    clock.outputRate = 44100;
    QanManualSource source(QanSoundFormat{1, 44100, 16, 0}, 3, 0, &clock);
    source.Reset();
    EXPECT_EQ(source.GetState(), kQanSourceFailed);
    EXPECT_FALSE(source.IsBufferFree());
    source.Play();
    EXPECT_EQ(source.GetState(), kQanSourceFailed);
    // A voice the driver makes gets ids from 1 and a ring of 3.
    QanManualDriver driver;
    Voice voice(driver, 1, 44100);
    EXPECT_EQ(voice.source->Id(), 1);
    EXPECT_EQ(voice.source->GetBufferCount(), 3);
    EXPECT_EQ(voice.source->GetState(), kQanSourceIdle);
}

TEST(QanDriverSourceTest, RingTakesThreeBuffersAndFreesThemAsTheyPlay)
{
    QanManualDriver driver;
    Voice voice(driver, 1, 44100);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(voice.source->IsBufferFree()) << i;
        voice.Queue(Constant(1, 512, 100));
    }
    EXPECT_FALSE(voice.source->IsBufferFree());
    voice.Queue(Constant(1, 512, 100));  // ignored: the ring is full
    voice.source->Play();
    EXPECT_EQ(voice.source->GetState(), kQanSourcePlaying);
    Pull(driver);
    EXPECT_TRUE(voice.source->IsBufferFree());
    EXPECT_EQ(voice.source->GetPlayedBytes(), 1024);
    Pull(driver);
    Pull(driver);
    // All three played: the fourth was never queued, so the ring ran empty.
    EXPECT_EQ(voice.source->GetPlayedBytes(), 3 * 1024);
    EXPECT_EQ(voice.source->GetState(), kQanSourceStopped);
    // Queuing more resumes the sound.
    voice.Queue(Constant(1, 512, 100));
    EXPECT_EQ(voice.source->GetState(), kQanSourcePlaying);
}

// One looping stereo sound passes 2^31 played bytes after 3 h 23 min: the
// count goes on past it.
TEST(QanDriverSourceTest, PlayedBytesCountPastThirtyTwoBits)
{
    QanManualDriver driver;
    Voice voice(driver, 1, 44100);
    const std::int64_t start = std::numeric_limits<std::int32_t>::max() - 100;
    voice.source->SetPlayedBytes(start);
    voice.Queue(Constant(1, 512, 100));
    voice.source->Play();
    Pull(driver);
    EXPECT_EQ(voice.source->GetPlayedBytes(), start + 1024);
    voice.source->SetPlayedBytes(std::int64_t{3} << 32);
    EXPECT_EQ(voice.source->GetPlayedBytes(), std::int64_t{3} << 32);
}

TEST(QanDriverSourceTest, StateCommands)
{
    QanManualDriver driver;
    Voice voice(driver, 1, 44100);
    QanDriverSource& s = *voice.source;
    voice.Queue(Constant(1, 4096, 100));
    s.Pause();
    EXPECT_EQ(s.GetState(), kQanSourceIdle);  // pause only from playing
    s.Play();
    s.Pause();
    EXPECT_EQ(s.GetState(), kQanSourcePaused);
    s.Play();
    Pull(driver);
    EXPECT_GT(s.GetPlayedBytes(), 0);
    s.Stop();
    EXPECT_EQ(s.GetState(), kQanSourceStopped);
    EXPECT_EQ(s.GetPlayedBytes(), 0);
    EXPECT_TRUE(s.IsBufferFree());
    voice.Queue(Constant(1, 4096, 100));
    s.ClearQueue();
    EXPECT_EQ(s.GetState(), kQanSourceIdle);
    s.ReleaseQueue();
    EXPECT_FALSE(s.IsBufferFree());
}

// DropQueued never takes back the source bytes of the next three output
// blocks: for 44.1 kHz mono with blocks of 190 (Q14 s), K = 2 × 3 × 514 bytes.
TEST(QanDriverSourceTest, DropQueuedKeepsTheNextThreeBlocks)
{
    constexpr std::int32_t kKept = 2 * 3 * ((((191 * 44100) >> 14) + 1) + 1);
    struct Case {
        const char* name;
        std::vector<std::int32_t> entryFrames;  // queued buffers, oldest first
        std::int32_t playedBlocks;              // 512-frame blocks mixed first
        std::int32_t drop;
        std::int32_t freed;
        std::int32_t dropped;
    };
    const Case cases[] = {
        {"all within the kept zone", {1000}, 0, 500, 0, 0},
        {"tail of one buffer", {4000}, 0, 1000, 0, 1000},
        {"cut back to the kept zone", {4000}, 0, 100000, 0, 8000 - kKept},
        {"newest freed, older cut", {1000, 1000, 1000}, 0, 2500, 1, 2500},
        {"newest freed, older cut to the kept zone", {1000, 1000, 1000}, 0, 100000, 1, 6000 - kKept},
        {"after playing a block", {2000, 1000}, 1, 100000, 0, 6000 - 1024 - kKept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QanManualDriver driver;
        Voice voice(driver, 1, 44100);
        std::int32_t total = 0;
        for (std::int32_t frames : c.entryFrames) {
            voice.Queue(Constant(1, frames, 1000));
            total += frames * 2;
        }
        voice.source->Play();
        for (int b = 0; b < c.playedBlocks; ++b)
            Pull(driver);
        const auto played = static_cast<std::int32_t>(voice.source->GetPlayedBytes());
        std::int32_t freed = -1;
        std::int32_t dropped = -1;
        voice.source->DropQueued(c.drop, &freed, &dropped);
        EXPECT_EQ(freed, c.freed);
        EXPECT_EQ(dropped, c.dropped);
        const std::int32_t remaining = total - played - dropped;
        EXPECT_GE(remaining, std::min(kKept, total - played));
        // What is left plays out completely and nothing more.
        for (int b = 0; b < 30; ++b)
            Pull(driver);
        EXPECT_EQ(voice.source->GetPlayedBytes(), total - dropped);
    }
}

} // namespace
