// Interactive music playback: segments between their cues, loops, the
// transitions between states (at once, at the exit cue, in place), overlaps
// and their fades, clipping, snapshots and rewinds. Files are PCM or IMA
// ADPCM; the expected output is built from the segments' own samples (as
// the IMA ADPCM decoder gives them back), so both formats check exactly.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MusicTestFile.h"
#include "QanTestUtil.h"
#include "qan/QanMusic.h"
#include "support/QanMusicWriter.h"
#include "support/SoundFileWriters.h"

namespace {

using testsupport::MusicSegmentSamples;
using testsupport::QanEntryDesc;
using testsupport::QanMusicWriter;
using testsupport::QanRuleDesc;
using testsupport::QanSegmentDesc;

using qantest::MusicFile;
constexpr std::uint32_t kRate = qantest::kMusicTestRate;

class MusicFormats : public ::testing::TestWithParam<std::uint16_t> {};

INSTANTIATE_TEST_SUITE_P(PcmAndIma, MusicFormats, ::testing::Values(1, 17),
                         [](const auto& info) { return info.param == 1 ? std::string("Pcm") : std::string("Ima"); });

TEST_P(MusicFormats, APlaylistPlaysItsSegmentsBetweenTheirCuesAndThenEnds)
{
    MusicFile m(GetParam());
    const std::int32_t s0 = m.segment(150);
    const std::int32_t s1 = m.segment(200, {40, 170});
    QanMusicWriter& w = m.writer();
    qantest::OneState(w);
    w.entry({0, 0, s0}).entry({0, 0, s1});
    m.open();
    EXPECT_TRUE(m.music()->IsPlaying());

    std::vector<std::int32_t> expected;
    m.play(expected, s0, 0, 149);
    m.play(expected, s1, 40, 170);
    EXPECT_EQ(m.readAll(64), expected);
    EXPECT_FALSE(m.music()->IsPlaying());
    EXPECT_TRUE(m.read(64).empty());
}

TEST_P(MusicFormats, LoopsPlayTheFirstPassFromTheStartFrameAndTheRestFromTheEntryCue)
{
    MusicFile m(GetParam());
    const std::int32_t s = m.segment(120, {30, 90});
    QanMusicWriter& w = m.writer();
    qantest::OneState(w);
    w.entry({0, 0, s, 1, 0, 3});
    m.open();

    std::vector<std::int32_t> expected;
    m.play(expected, s, 0, 90);
    m.play(expected, s, 30, 90);
    m.play(expected, s, 30, 90);
    EXPECT_EQ(m.readAll(50), expected);
}

TEST_P(MusicFormats, ASyncedChangeStartsTheNewSegmentAtTheExitCueToTheFrame)
{
    MusicFile m(GetParam());
    const std::int32_t s0 = m.segment(400, {20, 300});
    const std::int32_t s1 = m.segment(300);
    qantest::TwoStates(m.writer(), s0, s1, {0, 6, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f});
    m.open();

    std::vector<std::int32_t> expected;
    m.play(expected, s0, 20, 275);
    EXPECT_EQ(m.read(256), expected);
    m.music()->QueueState("b");
    // The old segment plays to its exit cue; the new one starts at that
    // very frame, 24 frames into the block.
    expected.clear();
    m.play(expected, s0, 276, 299);
    expected.push_back(m.at(s0, 300) + m.at(s1, 0));
    m.play(expected, s1, 1, 231);
    EXPECT_EQ(m.read(256), expected);
    EXPECT_EQ(m.state().currentState, 1);
}

TEST_P(MusicFormats, ASyncedChangeFromTheStartAlignsTheEntryCueWithTheExitCue)
{
    MusicFile m(GetParam());
    const std::int32_t s0 = m.segment(400, {0, 300});
    const std::int32_t s1 = m.segment(300, {40});
    QanMusicWriter& w = m.writer();
    // The fade-in of 0.05 s ends 0.1 s after the new segment's entry cue.
    const std::int32_t r = w.rule({0, 6, 1, 0, 0.05f, 0.1f, 0.0f, 0.0f});
    w.state({0, "a"});
    w.state({1, "b"});
    w.transition({0, 0, -1}).transition({0, 1, r});
    w.playlist({0, 1});
    w.playlist({0, 1});
    w.group({0, 0, 0, 1, -1});
    w.group({1, 0, 0, 1, -1});
    w.entry({0, 0, s0});
    w.entry({1, 0, s1, 1});
    m.open();
    m.read(200);
    m.music()->QueueState("b");
    const std::vector<std::int32_t> o = m.read(200);
    ASSERT_EQ(o.size(), 200u);
    // The new segment starts from frame 0 at output 60, so that its entry
    // cue (40) meets the old exit cue (300) at output 100; it stays silent
    // until its fade-in, which ends 0.1 s after the entry cue (output 200).
    std::vector<std::int32_t> expected;
    m.play(expected, s0, 200, 300);
    expected.resize(151, 0);
    EXPECT_EQ(std::vector<std::int32_t>(o.begin(), o.begin() + 151), expected);
    EXPECT_EQ(m.state().voices[kQanMainVoice].framePosition, 140);
    const std::int32_t last = m.at(s1, 139);
    EXPECT_NEAR(o[199], last * 49 / 50, 2);
    EXPECT_NEAR(o[175], m.at(s1, 115) * 25 / 50, 2);
}

TEST_P(MusicFormats, APreRollEntryAlignsItsEntryCueWithTheExitCueBeforeIt)
{
    MusicFile m(GetParam());
    const std::int32_t s0 = m.segment(200);
    const std::int32_t s1 = m.segment(100, {30});
    QanMusicWriter& w = m.writer();
    qantest::OneState(w);
    w.entry({0, 0, s0}).entry({0, 0, s1, 1});
    m.open();

    std::vector<std::int32_t> expected;
    m.play(expected, s0, 0, 168);
    for (std::int32_t f = 169; f <= 199; ++f)
        expected.push_back(m.at(s0, f) + m.at(s1, f - 169));
    m.play(expected, s1, 31, 99);
    EXPECT_EQ(m.readAll(128), expected);
}

TEST_P(MusicFormats, ASwitchInPlaceWithoutFadeChangesSegmentAtTheSameFrame)
{
    MusicFile m(GetParam());
    const std::int32_t s0 = m.segment(1000);
    const std::int32_t s1 = m.segment(1000);
    qantest::TwoStates(m.writer(), s0, s1, {1, 0, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f});
    m.open();
    m.read(256);
    m.music()->QueueState("b");
    std::vector<std::int32_t> expected;
    m.play(expected, s1, 256, 511);
    EXPECT_EQ(m.read(256), expected);
    EXPECT_EQ(m.state().voices[kQanOutgoingVoice].segment, -1);
}

TEST_P(MusicFormats, OverlapsPiledUpKeepEveryVoiceDecoding)
{
    MusicFile m(GetParam());
    // Every segment starts 10 frames after the one before and plays on for
    // 600 frames more: voices are retired one after the other.
    QanMusicWriter& w = m.writer();
    qantest::OneState(w);
    for (int i = 0; i < 6; ++i)
        w.entry({0, 0, m.segment(700, {600, 610}), 1});
    m.open();
    const std::vector<std::int32_t> all = m.readAll(64);
    // The last segment starts (as if) at frame 50 and is alone at its end.
    ASSERT_EQ(all.size(), 661u);
    std::vector<std::int32_t> expected;
    m.play(expected, 5, 601, 610);
    EXPECT_EQ(std::vector<std::int32_t>(all.end() - 10, all.end()), expected);
}

TEST(MusicPlayer, TwoQueuedStatesAreAppliedNewestFirst)
{
    MusicFile m(1);
    const std::int32_t s0 = m.segment(1000);
    const std::int32_t s1 = m.segment(1000);
    qantest::TwoStates(m.writer(), s0, s1, {0, 0, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f});
    m.open();
    m.read(10);
    m.music()->QueueState("b");
    m.music()->QueueState("a");
    m.music()->QueueState("no such state");
    EXPECT_EQ(m.music()->PendingStates(), (std::vector<std::int32_t>{1, 0}));
    m.read(10);
    EXPECT_EQ(m.state().currentState, 0);
    const std::vector<std::int32_t> got = m.read(10);
    EXPECT_EQ(m.state().currentState, 1);
    EXPECT_EQ(got.front(), m.at(s1, 0));
}

TEST(MusicPlayer, ACrossfadeFadesOutAtOnceAndFadesInToEndAtTheTransitionTime)
{
    MusicFile m(1);
    const std::int32_t s0 = m.segment(std::vector<std::int16_t>(2000, 1000));
    const std::int32_t s1 = m.segment(std::vector<std::int16_t>(2000, 2000));
    // Fade-out 0.1 s from the change; fade-in 0.1 s ending 0.2 s after it.
    qantest::TwoStates(m.writer(), s0, s1, {0, 0, 0, 0, 0.1f, 0.2f, 0.1f, 0.0f});
    m.open();
    m.read(500);
    m.music()->QueueState("b");
    const std::vector<std::int32_t> o = m.read(300);
    ASSERT_EQ(o.size(), 300u);
    EXPECT_EQ(o[0], 1000);
    EXPECT_NEAR(o[50], 500, 3);
    EXPECT_LE(o[99], 12);
    EXPECT_EQ(o[100], 0);
    EXPECT_NEAR(o[150], 1000, 3);
    EXPECT_NEAR(o[199], 1980, 3);
    for (std::size_t i = 200; i < 300; ++i)
        ASSERT_EQ(o[i], 2000) << i;
    EXPECT_EQ(m.state().voices[kQanOutgoingVoice].segment, -1);
}

// The outgoing segment's fade starts at the rule's reference cue: sync 4
// the first cue after the current frame, sync 5 the first after it among
// the cue list's entries from the fourth on. The change comes early (the
// coming entry's pre-roll puts it 600 frames before the exit cue), so the
// two differ: exit cue 1500 against sync cue 1600.
TEST(MusicPlayer, SyncedFadeOutsStartAtTheirReferenceCue)
{
    for (const auto& [sync, reference] : {std::pair{4, 1500}, std::pair{5, 1600}}) {
        MusicFile m(1);
        // Cue list [0, 100, 1500, 1600, 1800, 1999]; the coming segment is silent.
        const std::int32_t loud = m.segment(std::vector<std::int16_t>(2000, 1000), {100, 1500, 1600, 1800});
        const std::int32_t quiet = m.segment(std::vector<std::int16_t>(1000, 0), {600, 700});
        QanMusicWriter& w = m.writer();
        const std::int32_t r = w.rule({0, sync, 1, 1, 0.0f, 0.0f, 0.1f, 0.0f});
        w.state({0, "a"});
        w.state({1, "b"});
        w.transition({0, 0, -1}).transition({0, 1, r});
        w.playlist({0, -1});
        w.playlist({0, 1});
        w.group({0, 0, 0, 1, -1});
        w.group({1, 0, 0, 1, -1});
        w.entry({0, 0, loud});
        w.entry({1, 0, quiet, 1});
        m.open();
        const std::vector<std::int32_t> head = m.read(10);
        const std::int32_t start = m.state().voices[kQanMainVoice].framePosition - 10;
        m.music()->QueueState("b");
        std::vector<std::int32_t> heard = head;
        const std::vector<std::int32_t> rest = m.read(2000 - start);
        heard.insert(heard.end(), rest.begin(), rest.end());
        ASSERT_EQ(heard.size(), static_cast<std::size_t>(2000 - start)) << sync;
        // Full level up to the reference cue, then 100 frames of fade.
        const std::size_t at = static_cast<std::size_t>(reference - start);
        for (std::size_t i = 0; i < at; ++i)
            ASSERT_EQ(heard[i], 1000) << "sync " << sync << " frame " << i + start;
        EXPECT_LT(heard[at + 50], 600) << sync;
        EXPECT_GT(heard[at + 50], 400) << sync;
        for (std::size_t i = at + 100; i < heard.size(); ++i)
            ASSERT_EQ(heard[i], 0) << "sync " << sync << " frame " << i + start;
    }
}

TEST(MusicPlayer, WithoutARuleTheNewStateTakesOverAtTheNextSegment)
{
    MusicFile m(1);
    const std::int32_t s0 = m.segment(300);
    const std::int32_t s1 = m.segment(200);
    QanMusicWriter& w = m.writer();
    w.state({0, "a"});
    w.state({1, "b"});
    w.transition({0, 0, -1}).transition({0, 1, -1});
    w.playlist({0, -1});
    w.playlist({0, 1});
    w.group({0, 0, 0, 1, -1});
    w.group({1, 0, 0, 1, -1});
    w.entry({0, 0, s0});
    w.entry({1, 0, s1});
    m.open();
    std::vector<std::int32_t> heard = m.read(100);
    m.music()->QueueState("b");
    const auto rest = m.readAll(64);
    heard.insert(heard.end(), rest.begin(), rest.end());
    std::vector<std::int32_t> expected;
    m.play(expected, s0, 0, 299);
    m.play(expected, s1, 0, 199);
    EXPECT_EQ(heard, expected);
}

TEST(MusicPlayer, OverlappingSegmentsClipToSixteenBits)
{
    struct Case {
        std::int16_t a, b, sum;
    };
    for (const Case c : {Case{30000, 30000, 32767}, Case{-30000, -20000, -32768}, Case{20000, -30000, -10000}}) {
        MusicFile m(1);
        // The first segment plays on past its exit cue while the second
        // starts there.
        const std::int32_t s0 = m.segment(std::vector<std::int16_t>(100, c.a), {10, 50});
        const std::int32_t s1 = m.segment(std::vector<std::int16_t>(100, c.b));
        QanMusicWriter& w = m.writer();
        qantest::OneState(w);
        w.entry({0, 0, s0, 0, 1}).entry({0, 0, s1});
        m.open();
        const std::vector<std::int32_t> got = m.readAll(64);
        ASSERT_EQ(got.size(), 140u);
        EXPECT_EQ(got[39], c.a);
        EXPECT_EQ(got[40], c.sum);
        EXPECT_EQ(got[89], c.sum);
        EXPECT_EQ(got[90], c.b);
    }
}

TEST(MusicPlayer, AFourthOverlapFadesTheOldestVoiceOutWithin256Frames)
{
    MusicFile m(1);
    // Long pickups and short bodies: every segment starts 10 frames after
    // the one before and plays on for 600 more, so voices pile up. Only the
    // first one is loud.
    const std::int32_t loud = m.segment(std::vector<std::int16_t>(1000, 1000), {600, 610});
    QanMusicWriter& w = m.writer();
    qantest::OneState(w);
    w.entry({0, 0, loud, 1});
    for (int i = 0; i < 3; ++i)
        w.entry({0, 0, m.segment(std::vector<std::int16_t>(1000, 0), {600, 610}), 1});
    m.open();

    const std::vector<std::int32_t> first = m.read(300);
    EXPECT_EQ(first, std::vector<std::int32_t>(300, 1000));
    EXPECT_EQ(m.state().activeVoices, 2);
    // The third segment starts: the loud one is retired into the tail and
    // fades out over 256 frames of this block.
    const std::vector<std::int32_t> second = m.read(300);
    ASSERT_EQ(second.size(), 300u);
    EXPECT_GT(second[0], 990);
    for (std::size_t i = 1; i < 256; ++i)
        EXPECT_LE(second[i], second[i - 1]);
    EXPECT_LT(second[200], 250);
    for (std::size_t i = 256; i < 300; ++i)
        EXPECT_EQ(second[i], 0) << i;
    EXPECT_EQ(m.state().voices[kQanTailVoice].segment, -1);
}

TEST(MusicPlayer, ASwitchInPlaceBackBeforeTheNewSegmentTookOverRestoresTheOldOne)
{
    MusicFile m(1);
    const std::int32_t s0 = m.segment(5000);
    const std::int32_t s1 = m.segment(5000);
    qantest::TwoStates(m.writer(), s0, s1, {1, 0, 0, 0, 0.5f, 0.5f, 0.5f, 0.0f});
    m.open();
    m.read(100);
    m.music()->QueueState("b");
    m.read(100);
    EXPECT_EQ(m.state().voices[kQanMainVoice].segment, s1);
    EXPECT_EQ(m.state().voices[kQanOutgoingVoice].segment, s0);
    // Back to "a" while "b" is still the quieter one.
    m.music()->QueueState("a");
    m.read(100);
    const QanMusicPlayState& st = m.state();
    EXPECT_EQ(st.currentState, 0);
    EXPECT_EQ(st.voices[kQanMainVoice].segment, s0);
    EXPECT_EQ(st.voices[kQanMainVoice].framePosition, 300);
    EXPECT_EQ(st.voices[kQanOutgoingVoice].segment, s0);
    // The incoming segment was cut short within the block.
    EXPECT_EQ(st.voices[kQanTailVoice].segment, -1);
    // From now on only the first segment is heard.
    for (std::int32_t v : m.read(1000))
        ASSERT_EQ(testsupport::MusicSampleSegment(static_cast<std::int16_t>(v)), 0);
}

TEST(MusicPlayer, RewindLimitIsZeroAfterAChangeAndGrowsAfterTheNextSnapshot)
{
    MusicFile m(1);
    const std::int32_t s0 = m.segment(20000);
    const std::int32_t s1 = m.segment(20000);
    qantest::TwoStates(m.writer(), s0, s1, {0, 0, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f});
    m.open();
    // Snapshots one second (1000 frames, 2000 bytes) apart.
    for (int i = 0; i < 12; ++i)
        m.read(250);
    EXPECT_GT(m.music()->GetRewindLimit(), 0);
    m.music()->QueueState("b");
    m.read(250);
    EXPECT_EQ(m.music()->GetRewindLimit(), 0);
    int reads = 0;
    while (m.music()->GetRewindLimit() == 0 && reads < 10) {
        m.read(250);
        ++reads;
    }
    // The next snapshot comes with the following read.
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(m.music()->GetRewindLimit(), 500);
}

TEST_P(MusicFormats, RewindingReturnsToTheFrameAskedForAgainAndAgain)
{
    MusicFile m(GetParam());
    // Several segments, so that rewinds cross segment changes.
    QanMusicWriter& w = m.writer();
    qantest::OneState(w);
    for (int i = 0; i < 4; ++i)
        w.entry({0, 0, m.segment(700)});
    m.open();
    std::vector<std::int32_t> heard;
    for (int i = 0; i < 10; ++i) {
        const auto got = m.read(130);
        heard.insert(heard.end(), got.begin(), got.end());
    }
    // Back 450 frames, twice, each time after reading on.
    for (int round = 0; round < 2; ++round) {
        EXPECT_GE(m.music()->GetRewindLimit(), 900);
        m.music()->RewindBy(900);
        heard.resize(heard.size() - 450);
        const auto got = m.read(200);
        ASSERT_EQ(got.size(), 200u);
        std::vector<std::int32_t> expected;
        const std::size_t position = heard.size();
        for (std::size_t k = 0; k < 200; ++k) {
            const std::size_t p = position + k;
            expected.push_back(m.at(static_cast<std::int32_t>(p / 700), static_cast<std::int32_t>(p % 700)));
        }
        EXPECT_EQ(got, expected) << "round " << round;
        heard.insert(heard.end(), got.begin(), got.end());
        for (int i = 0; i < 3; ++i) {
            const auto more = m.read(130);
            heard.insert(heard.end(), more.begin(), more.end());
        }
    }
    // Further back than the snapshots reach: nothing happens.
    EXPECT_EQ(m.music()->RewindBy(1 << 20), 0);
}

TEST(MusicPlayer, RestartStartsOverAndDropsTheQueue)
{
    MusicFile m(1);
    const std::int32_t s0 = m.segment(1000);
    const std::int32_t s1 = m.segment(1000);
    qantest::TwoStates(m.writer(), s0, s1, {0, 0, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f});
    m.open();
    m.read(300);
    m.music()->QueueState("b");
    m.music()->Restart();
    EXPECT_TRUE(m.music()->PendingStates().empty());
    EXPECT_EQ(m.music()->GetRewindLimit(), 0);
    const auto got = m.read(10);
    EXPECT_EQ(got.front(), m.at(s0, 0));
    EXPECT_EQ(m.state().currentState, 0);
}

TEST(MusicPlayer, AnUnknownAudioFormatLeavesTheCursorInert)
{
    // An unknown format tag, and PCM frames that are not 16-bit samples.
    for (const std::uint16_t align : {std::uint16_t{2}, std::uint16_t{3}}) {
        QanMusicWriter w(align == 2 ? 2 : 1, 1, kRate, align);
        w.segment({MusicSegmentSamples(0, 10, 1), {}});
        qantest::OneState(w);
        w.entry({0, 0, 0});
        const auto bytes = w.bytes();
        qantest::CursorOver c(bytes, QanCreateMusicDecoder);
        auto* music = static_cast<QanMusicDecoder*>(c.cursor);
        EXPECT_TRUE(c.cursor->HasEmptyFormat());
        EXPECT_FALSE(music->IsPlaying());
        EXPECT_EQ(c.cursor->Seek(0), -1);
        std::int16_t out[8];
        EXPECT_EQ(c.cursor->Read(out, sizeof out), 0);
    }
}

} // namespace
