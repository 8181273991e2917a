// WAV parsing, the PCM and IMA ADPCM sample readers, and agreement with sox.
#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <string>
#include <vector>

#include "QanTestUtil.h"
#include "qan/QanFileSystem.h"
#include "support/SoundFileWriters.h"
#include "support/TestSupport.h"

namespace {

using qantest::CursorOver;
using qantest::ReadSamples;
using testsupport::WavFormat;
using testsupport::WavWriter;

// Builds WAV files in memory or with sox, plays them through a decoder's cursor and compares the
// samples with known frames or a reference decoding. CursorOver ties together the stream, the
// decoder and the cursor, so a test mostly sets direction and position and then reads slices until
// the cursor stops playing. The helpers here describe a PCM format and cut, order or reverse
// frames; the sample values follow from frame and channel, so a misplaced frame shows up. PCM and
// IMA ADPCM follow different rules for seeking to the end, seeking in reverse and looping, and the
// tests pin down each.
WavFormat Pcm(std::uint16_t channels, std::uint16_t bits, std::uint32_t rate = 44100)
{
    WavFormat f;
    f.channels = channels;
    f.bitsPerSample = bits;
    f.sampleRate = rate;
    return f;
}

// Frames first..last (inclusive, either direction) of FrameIndexSamples.
std::vector<std::int16_t> Frames(int channels, int first, int last)
{
    std::vector<std::int16_t> out;
    const int step = first <= last ? 1 : -1;
    // The loop has no condition because the last frame belongs to the result: it is added first
    // and compared afterwards. Frames(2, 9, 8) gives 18, 19, 16, 17.
    for (int f = first;; f += step) {
        for (int c = 0; c < channels; ++c)
            out.push_back(static_cast<std::int16_t>(f * channels + c));
        if (f == last)
            break;
    }
    return out;
}

// Reverses the order of the frames but keeps the channels inside each frame in place, as reverse
// playback does: stereo 0, 1, 2, 3 becomes 2, 3, 0, 1.
std::vector<std::int16_t> ReverseFrames(const std::vector<std::int16_t>& samples, int channels)
{
    std::vector<std::int16_t> out;
    // The test comes before the decrement, so the unsigned index runs from the last frame down to
    // 0 and an empty input gives an empty result.
    for (std::size_t f = samples.size() / channels; f-- > 0;)
        out.insert(out.end(), samples.begin() + static_cast<std::ptrdiff_t>(f * channels),
                   samples.begin() + static_cast<std::ptrdiff_t>((f + 1) * channels));
    return out;
}

// Positions and counts are in frames, so both are scaled by the channel count: stereo frames 4 to
// 9 are samples 8 to 19.
std::vector<std::uint8_t> Slice(const std::vector<std::int16_t>& samples, int channels, int firstFrame, int frames)
{
    return testsupport::PcmBytes(std::vector<std::int16_t>(samples.begin() + firstFrame * channels,
                                                           samples.begin() + (firstFrame + frames) * channels));
}

TEST(QanWavTest, FormatsTheReadersCannotPlayGiveAnEmptyFormat)
{
    const std::vector<std::uint8_t> body(64, 1);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        bool playable;
    };
    // Wraps a format around the shared 64-byte body, so the rows that use it differ in the fmt
    // chunk alone.
    auto with = [&](WavFormat f) { return WavWriter().fmt(f).data(body).bytes(); };
    WavFormat ima = Pcm(2, 4);
    // Tag 17 is IMA ADPCM. A block of 32 bytes gives each of the two channels 16, well above the 4
    // its header takes.
    ima.formatTag = 17;
    ima.blockAlign = 32;
    WavFormat f18 = Pcm(1, 16);
    // Two bytes more than the plain 16-byte body; the parser has to step over them to find the
    // data chunk.
    f18.fmtSize = 18;
    std::vector<Case> cases = {
        {"plain 16-bit", with(Pcm(2, 16)), true},
        {"fmt of 18 bytes", with(f18), true},
        {"8-bit", with(Pcm(1, 8)), true},
        {"24-bit", with(Pcm(2, 24)), true},
        {"IMA stereo", with(ima), true},
        {"no channels", with(Pcm(0, 16)), false},
        {"bits 0", with(Pcm(1, 0)), false},
        {"bits 12", with(Pcm(1, 12)), false},
        {"rate 0", with(Pcm(1, 16, 0)), true},
        {"rate 8000", with(Pcm(1, 16, 8000)), true},
        {"rate 192001", with(Pcm(1, 16, 192001)), true},
        {"rate 1000000", with(Pcm(1, 16, 1000000)), true},
        {"no data chunk", WavWriter().fmt(Pcm(1, 16)).bytes(), false},
        {"no fmt chunk", WavWriter().data(body).bytes(), false},
        {"not RIFF first", WavWriter().withoutRiff().fmt(Pcm(1, 16)).data(body).bytes(), false},
        {"unknown chunks around", WavWriter().chunk("LIST", {1, 2, 3}).fmt(Pcm(1, 16)).chunk("junk", {}).data(body).bytes(), true},
    };
    // A "fact" body longer than its count: the rest is skipped, not parsed.
    cases.push_back({"fact of 8 bytes", WavWriter().fmt(ima).chunk("fact", {9, 0, 0, 0, 1, 2, 3, 4}).data(body).bytes(), true});
    WavFormat zeroAlign = Pcm(1, 16);
    zeroAlign.formatTag = 3; // float: not read
    cases.push_back({"format tag 3", with(zeroAlign), false});
    WavFormat imaNine = ima;
    imaNine.channels = 9;
    // 72 bytes are 8 per channel, enough for the block headers, so the refusal comes from the
    // channel count and not from the alignment.
    imaNine.blockAlign = 72;
    cases.push_back({"IMA with 9 channels", with(imaNine), false});
    WavFormat imaSmall = ima;
    // Two channels need 2 × 4 = 8 bytes for their headers, so 7 is the largest value that is too
    // small.
    imaSmall.blockAlign = 7;
    cases.push_back({"IMA block align below 4 per channel", with(imaSmall), false});
    std::vector<std::uint8_t> noAlign = with(Pcm(1, 16));
    // The RIFF header takes 12 bytes and the chunk header 8, and block align sits 12 bytes into
    // the body: 12 + 8 + 12 = 32. It is patched in the finished bytes.
    noAlign[32] = noAlign[33] = 0; // block align of the fmt body
    cases.push_back({"block align 0", noAlign, false});
    // PCM frames are channels × bits ÷ 8 bytes; any other block align is refused.
    for (std::uint16_t align : {2, 6, 8, 32768}) {
        WavFormat odd = Pcm(2, 16);
        odd.blockAlign = align;
        cases.push_back({"PCM stereo 16-bit with another block align", with(odd), false});
    }

    for (const Case& c : cases) {
        CursorOver cursor(c.file, &QanCreateWavDecoder);
        EXPECT_EQ(!cursor->HasEmptyFormat(), c.playable) << c.what;
        EXPECT_EQ(cursor->IsPlaying(), c.playable) << c.what;
        // The decoder reports its kind even for a file it cannot play, so the kind says nothing
        // about success; HasEmptyFormat does.
        EXPECT_EQ(cursor->GetDecoder()->GetKind(), 1);
        if (!c.playable) {
            std::uint8_t buffer[16];
            // An empty format is no error state to guard against before each call: reading gives 0
            // bytes and even a seek to frame 0 gives -1.
            EXPECT_EQ(cursor->Read(buffer, 16), 0) << c.what;
            EXPECT_EQ(cursor->Seek(0), -1) << c.what;
        }
    }
}

TEST(QanWavTest, AnySampleRateIsReported)
{
    for (std::uint32_t rate : {0u, 192001u, 1000000u}) {
        CursorOver cursor(WavWriter().fmt(Pcm(1, 16, rate)).data(std::vector<std::uint8_t>(64, 1)).bytes(),
                          &QanCreateWavDecoder);
        EXPECT_EQ(cursor->GetFormat().sampleRate, static_cast<std::int32_t>(rate));
        // The length comes from the data alone, 64 bytes ÷ 2 bytes a frame = 32, so a rate of 0
        // cannot disturb it.
        EXPECT_EQ(cursor->GetFormat().length, 32);
        EXPECT_EQ(qantest::ReadAll(cursor.cursor, 16).size(), 64u) << rate;
    }
}

TEST(QanWavTest, PcmReadsWholeFramesForwardAndInReverse)
{
    struct Case {
        std::uint16_t channels;
        std::uint16_t bits;
    } cases[] = {{2, 16}, {1, 8}, {3, 8}, {2, 24}};
    for (const Case& c : cases) {
        // The four layouts give frames of 4, 1, 3 and 6 bytes, so sizes that are no power of two
        // are covered too.
        const int frameBytes = c.channels * c.bits / 8;
        // Ten frames take at most 60 bytes, so the byte values set below do not repeat and a byte
        // from a wrong place cannot match by chance.
        std::vector<std::uint8_t> body(static_cast<std::size_t>(frameBytes) * 10);
        for (std::size_t i = 0; i < body.size(); ++i)
            body[i] = static_cast<std::uint8_t>(i);
        CursorOver cursor(WavWriter().fmt(Pcm(c.channels, c.bits)).data(body).bytes(), &QanCreateWavDecoder);
        const QanSoundFormat format = cursor->GetFormat();
        EXPECT_EQ(format.length, 10);
        EXPECT_EQ(format.channels, c.channels);
        EXPECT_EQ(format.bitsPerSample, c.bits);

        std::vector<std::uint8_t> got(body.size() + 8);
        // The request is one byte short of three frames, and a partial frame is not delivered.
        // With 6-byte frames, 17 bytes are asked for and 12 come back.
        EXPECT_EQ(cursor->Read(got.data(), 2 * frameBytes + frameBytes - 1), 2 * frameBytes);
        EXPECT_TRUE(std::equal(body.begin(), body.begin() + 2 * frameBytes, got.begin()));

        // From the end backward: frame 9, 8, 7, ... with each frame intact.
        cursor->SetReverse(true);
        // The forward read left the cursor at frame 2; reverse playback of the whole sound has to
        // begin behind frame 9.
        cursor->GoToEnd();
        const std::int32_t n = cursor->Read(got.data(), 3 * frameBytes);
        ASSERT_EQ(n, 3 * frameBytes);
        for (int f = 0; f < 3; ++f)
            EXPECT_TRUE(std::equal(body.begin() + (9 - f) * frameBytes, body.begin() + (10 - f) * frameBytes,
                                   got.begin() + f * frameBytes))
                << c.channels << "x" << c.bits << " frame " << f;
        EXPECT_TRUE(cursor->IsPlaying());
        // Three of the ten frames are already read, so seven remain whatever the request, and
        // frame 0 comes last, in the seventh place.
        EXPECT_EQ(cursor->Read(got.data(), 100 * frameBytes), 7 * frameBytes);
        EXPECT_TRUE(std::equal(body.begin(), body.begin() + frameBytes, got.begin() + 6 * frameBytes));
        EXPECT_FALSE(cursor->IsPlaying());
    }
}

// Two data chunks of 4 and 6 stereo frames, an odd-sized chunk between.
class QanWavTwoChunksTest : public ::testing::Test {
protected:
    // The first chunk holds frames 0 to 3 and the second frames 4 to 9. RIFF pads the three-byte
    // chunk between them to an even size, so a parser that ignores the padding would miss the
    // second data chunk.
    QanWavTwoChunksTest()
        : samples(testsupport::FrameIndexSamples(2, 10)),
          file(WavWriter()
                   .fmt(Pcm(2, 16))
                   .data(Slice(samples, 2, 0, 4))
                   .chunk("note", {1, 2, 3})
                   .data(Slice(samples, 2, 4, 6))
                   .bytes()),
          cursor(file, &QanCreateWavDecoder)
    {
    }
    // The order of these members matters: the file is built from the samples and the cursor from
    // the file, and members are initialized in the order they are declared.
    std::vector<std::int16_t> samples;
    std::vector<std::uint8_t> file;
    CursorOver cursor;
};

TEST_F(QanWavTwoChunksTest, ChunksPlayAsOneSoundBothWays)
{
    EXPECT_EQ(cursor->GetFormat().length, 10);
    // The slices are one frame, three frames, the whole sound and more than the whole. With three
    // frames a read covers frames 3 to 5 and so has to cross from one chunk into the next.
    for (std::int32_t slice : {4, 12, 40, 1000}) {
        // The previous round left the cursor in reverse, so the direction is set again before the
        // seek.
        cursor->SetReverse(false);
        ASSERT_EQ(cursor->Seek(0), 0);
        EXPECT_EQ(ReadSamples(cursor.cursor, slice), samples) << slice;
        cursor->SetReverse(true);
        cursor->GoToEnd();
        EXPECT_EQ(ReadSamples(cursor.cursor, slice), ReverseFrames(samples, 2)) << slice;
    }
}

TEST_F(QanWavTwoChunksTest, SeekFindsTheChunkHoldingTheFrame)
{
    // Frames 3 and 4 lie on either side of the chunk boundary. Frame 10 equals the length and is
    // accepted as the end position, while 11 and -1 are refused.
    struct Case {
        int frame;
        int result;
        int firstFrame; // then read to the end
    } cases[] = {{5, 0, 5}, {4, 0, 4}, {3, 0, 3}, {0, 0, 0}, {9, 0, 9}, {10, 0, 10}, {11, -1, 0}, {-1, -1, 0}};
    for (const Case& c : cases) {
        cursor->SetReverse(false);
        EXPECT_EQ(cursor->Seek(c.frame), c.result) << c.frame;
        // Row order matters here: the refused seeks follow the one to frame 10, which has already
        // left the cursor finished.
        EXPECT_EQ(cursor->IsPlaying(), c.result == 0 && c.frame < 10) << c.frame;
        if (c.result != 0 || c.frame == 10)
            continue;
        const std::vector<std::int16_t> rest = ReadSamples(cursor.cursor, 1000);
        EXPECT_EQ(rest, std::vector<std::int16_t>(samples.begin() + c.firstFrame * 2, samples.end())) << c.frame;
    }
}

TEST_F(QanWavTwoChunksTest, LoopingStopsAtTheEndAndGoesOnFromTheStart)
{
    cursor->SetLooping(true);
    ASSERT_EQ(cursor->Seek(7), 0);
    std::vector<std::uint8_t> buffer(40);
    // Three frames of 4 bytes are left from frame 7. A PCM read does not wrap inside one call even
    // when looping; the next call goes on from frame 0.
    ASSERT_EQ(cursor->Read(buffer.data(), 40), 12); // what was left
    buffer.resize(12);
    EXPECT_EQ(qantest::AsSamples(buffer), Frames(2, 7, 9));
    // With looping on, reaching the end does not finish the cursor, so a short read must not be
    // taken for the end of the sound.
    EXPECT_TRUE(cursor->IsPlaying());
    ASSERT_EQ(cursor->Read(buffer.data(), 8), 8);
    buffer.resize(8);
    EXPECT_EQ(qantest::AsSamples(buffer), Frames(2, 0, 1));

    cursor->SetReverse(true);
    ASSERT_EQ(cursor->Seek(2), 0);
    std::vector<std::uint8_t> back(40);
    // Two frames come back after a seek to 2 in reverse, and the read after that starts over from
    // frame 9. IMA counts differently: there the frame sought is delivered as well.
    EXPECT_EQ(cursor->Read(back.data(), 40), 8);
    EXPECT_EQ(cursor->Read(back.data(), 8), 8);
    back.resize(8);
    EXPECT_EQ(qantest::AsSamples(back), Frames(2, 9, 8));
}

// A cursor that has played to its end stays there, whichever way it played
// and however it got there, until it is rewound (or loops).
TEST_F(QanWavTwoChunksTest, AFinishedCursorStaysFinishedUntilItIsRewound)
{
    struct Case {
        const char* how;
        bool reverse;
        // Each row brings the cursor to its end in its own way; the loop below then makes the same
        // checks whatever the way was.
        std::function<void()> finish;
    } cases[] = {
        {"read to the end", false, [&] { ReadSamples(cursor.cursor, 12); }},
        {"read to the end in one slice", false, [&] { ReadSamples(cursor.cursor, 1000); }},
        {"sought to the end", false, [&] { ASSERT_EQ(cursor->Seek(10), 0); }},
        {"read back to the start", true, [&] {
             // The seek to 0 before this call leaves nothing to read backward, so the cursor has
             // to move to the end first.
             cursor->GoToEnd();
             ReadSamples(cursor.cursor, 12);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        cursor->SetReverse(c.reverse);
        ASSERT_EQ(cursor->Seek(0), 0);
        c.finish();
        std::vector<std::uint8_t> buffer(40);
        // Repeated reads catch a cursor that reports its end once and then quietly starts over on
        // the next call.
        for (int read = 0; read < 3; ++read) {
            EXPECT_FALSE(cursor->IsPlaying()) << "read " << read;
            EXPECT_EQ(cursor->Read(buffer.data(), 40), 0) << "read " << read;
        }
        EXPECT_FALSE(cursor->IsPlaying());
        // Rewinding here means forward direction and frame 0 together; frame 0 in reverse would be
        // the end again.
        cursor->SetReverse(false);
        ASSERT_EQ(cursor->Seek(0), 0);
        EXPECT_TRUE(cursor->IsPlaying());
        EXPECT_EQ(ReadSamples(cursor.cursor, 12), samples) << "rewound, it plays again";
    }
}

TEST_F(QanWavTwoChunksTest, CursorsOfOneDecoderKeepTheirOwnChunkSizes)
{
    // A second emitter's cursor on the same data, parsed once: each keeps
    // the size of the chunk it is in, whatever the other does.
    QanStreamReader* secondReader = cursor.stream->CreateReader();
    QanCursor* second = cursor.decoder->CreateCursor(secondReader);
    ASSERT_EQ(cursor->Seek(5), 0);   // second chunk, 6 frames
    ASSERT_EQ(second->Seek(0), 0);   // first chunk, 4 frames
    std::vector<std::int16_t> a(2);
    std::vector<std::int16_t> b(2);
    std::vector<std::int16_t> fromFirst;
    std::vector<std::int16_t> fromSecond;
    // Reading one frame from each in turn mixes the two cursors as closely as possible. In the
    // fifth round the first reads its last frame, 9, while the second enters the second chunk at
    // frame 4.
    for (int i = 0; i < 10; ++i) {
        // The first cursor has five frames left and the loop runs ten times, so it stops
        // contributing halfway.
        if (cursor->IsPlaying() && cursor->Read(a.data(), 4) == 4)
            fromFirst.insert(fromFirst.end(), a.begin(), a.end());
        if (second->IsPlaying() && second->Read(b.data(), 4) == 4)
            fromSecond.insert(fromSecond.end(), b.begin(), b.end());
    }
    EXPECT_EQ(fromFirst, Frames(2, 5, 9));
    EXPECT_EQ(fromSecond, Frames(2, 0, 9));
    // The cursor goes before the reader it was created on.
    cursor.decoder->DestroyCursor(second);
    cursor.stream->DestroyReader(secondReader);
}

TEST(QanWavTest, TruncatedDataPlaysWhatItHoldsAndEnds)
{
    const std::vector<std::int16_t> samples = testsupport::FrameIndexSamples(1, 50);
    // The chunk header claims 100000 bytes but 100 follow. The length must come from what is
    // there: 100 ÷ 2 = 50 frames.
    std::vector<std::uint8_t> file =
        WavWriter().fmt(Pcm(1, 16)).chunk("data", testsupport::PcmBytes(samples), 100000).bytes();
    CursorOver cursor(file, &QanCreateWavDecoder);
    EXPECT_EQ(cursor->GetFormat().length, 50);
    EXPECT_EQ(ReadSamples(cursor.cursor, 64), samples);
    EXPECT_FALSE(cursor->IsPlaying());
    // The length is 50, so 51 lies past the end position, just as 11 does for a sound of ten
    // frames.
    EXPECT_EQ(cursor->Seek(51), -1);
}

TEST(QanWavTest, ImaBlocksHold1017FramesAtAlign512MonoAnd1024Stereo)
{
    struct Case {
        int channels;
        int blockAlign;
    } cases[] = {{1, 512}, {2, 1024}, {1, 256}, {2, 40}};
    for (const Case& c : cases) {
        // A block has two 4-bit samples per byte; each channel's 4-byte header takes the place of
        // 8 of them but holds one sample itself. Mono at 512: (1024 - 8) ÷ 1 + 1 = 1017. Stereo at
        // 40: (80 - 16) ÷ 2 + 1 = 33.
        const int perBlock = (c.blockAlign * 2 - c.channels * 8) / c.channels + 1;
        const std::uint32_t frames = static_cast<std::uint32_t>(perBlock * 3);
        const auto signal = testsupport::TestSignal(c.channels, 22050, frames);
        const auto ima = testsupport::EncodeImaAdpcm(signal, c.channels, c.blockAlign);
        ASSERT_EQ(ima.samplesPerBlock, perBlock);
        // IMA is lossy, so the cursor is compared with a separate decoding of the same blocks and
        // not with the signal that was encoded.
        const auto reference = testsupport::DecodeImaAdpcm(ima.bytes, c.channels, c.blockAlign);
        ASSERT_EQ(reference.size(), signal.size());
        CursorOver cursor(testsupport::ImaAdpcmWav(static_cast<std::uint16_t>(c.channels), 22050, c.blockAlign, signal),
                          &QanCreateWavDecoder);
        EXPECT_EQ(cursor->GetFormat().length, static_cast<std::int32_t>(frames));
        EXPECT_EQ(cursor->GetFormat().bitsPerSample, 16);
        // Slices of 37 frames do not line up with the blocks, so reads end inside a block and the
        // next one has to continue from there.
        EXPECT_EQ(ReadSamples(cursor.cursor, 2 * c.channels * 37), reference) << c.channels << "/" << c.blockAlign;

        // The second block starts at frame perBlock with its header value.
        for (int frame : {perBlock - 1, perBlock, perBlock + 9}) {
            ASSERT_EQ(cursor->Seek(frame), 0);
            std::vector<std::int16_t> one(static_cast<std::size_t>(c.channels));
            ASSERT_EQ(cursor->Read(one.data(), 2 * c.channels), 2 * c.channels);
            EXPECT_TRUE(std::equal(one.begin(), one.end(), reference.begin() + frame * c.channels)) << frame;
        }
        // Unlike PCM, where the length itself is a valid position, an IMA seek has to name an
        // existing frame.
        EXPECT_EQ(cursor->Seek(static_cast<std::int32_t>(frames)), -1);
    }
    // 1017 exactly for the two common layouts.
    EXPECT_EQ(testsupport::EncodeImaAdpcm({0}, 1, 512).samplesPerBlock, 1017);
    EXPECT_EQ(testsupport::EncodeImaAdpcm({0, 0}, 2, 1024).samplesPerBlock, 1017);
}

TEST(QanWavTest, ImaReverseStartsWithThePartialLastBlock)
{
    const int channels = 2;
    const int blockAlign = 64; // 25 frames a block
    // A stereo block of 64 bytes holds (128 - 16) ÷ 2 + 1 = 57 frames, so these 92 frames fill one
    // block and leave 35 for a second, shorter one.
    const std::uint32_t frames = 25 * 3 + 17;
    const auto signal = testsupport::TestSignal(channels, 22050, frames);
    const auto ima = testsupport::EncodeImaAdpcm(signal, channels, blockAlign);
    // Guards the premise of the test: if the encoder filled up the last block, no partial block
    // would be played.
    ASSERT_NE(ima.bytes.size() % blockAlign, 0u);
    const auto reference = testsupport::DecodeImaAdpcm(ima.bytes, channels, blockAlign);
    CursorOver cursor(testsupport::ImaAdpcmWav(channels, 22050, blockAlign, signal), &QanCreateWavDecoder);
    cursor->SetReverse(true);
    // Reverse playback has to work out how many frames the short last block holds, since counting
    // a full block there would shift the frames that follow.
    cursor->GoToEnd();
    EXPECT_EQ(ReadSamples(cursor.cursor, 4 * 7), ReverseFrames(reference, channels));
    EXPECT_FALSE(cursor->IsPlaying());

    // Seek in reverse: from frame 30 back to frame 0.
    ASSERT_EQ(cursor->Seek(30), 0);
    const auto back = ReadSamples(cursor.cursor, 4 * 9);
    // The frame sought is part of what is played, so frames 30 down to 0 make 31 frames.
    EXPECT_EQ(back, ReverseFrames(std::vector<std::int16_t>(reference.begin(), reference.begin() + 31 * channels), 2));
}

TEST(QanWavTest, ImaWithoutFactHasNoLengthButPlaysAndLoops)
{
    const auto signal = testsupport::TestSignal(1, 22050, 1017 * 2);
    const auto reference = testsupport::DecodeImaAdpcm(testsupport::EncodeImaAdpcm(signal, 1, 512).bytes, 1, 512);
    // The last argument leaves out the fact chunk, which is where an IMA file states its frame
    // count.
    CursorOver cursor(testsupport::ImaAdpcmWav(1, 22050, 512, signal, false), &QanCreateWavDecoder);
    // A length of 0 does not mean silence here: the sound plays to its end, but seeks are refused,
    // even one to frame 0.
    EXPECT_EQ(cursor->GetFormat().length, 0);
    for (int frame : {0, 1, 1000})
        EXPECT_EQ(cursor->Seek(frame), -1) << frame;
    EXPECT_EQ(ReadSamples(cursor.cursor, 1000), reference);
    EXPECT_FALSE(cursor->IsPlaying());

    // Looping: one read across the end goes on from the first frame.
    cursor->SetLooping(true);
    // GoToStart is the way back to the beginning, because Seek(0) is refused without a length.
    cursor->GoToStart();
    std::vector<std::int16_t> twice(reference.size() * 2);
    // One call returns both passes, so an IMA read carries on across the loop point, where a PCM
    // read stops and leaves the rest to the next call.
    EXPECT_EQ(cursor->Read(twice.data(), static_cast<std::int32_t>(twice.size() * 2)),
              static_cast<std::int32_t>(twice.size() * 2));
    std::vector<std::int16_t> expected = reference;
    expected.insert(expected.end(), reference.begin(), reference.end());
    EXPECT_EQ(twice, expected);
}

TEST(QanWavTest, ImaHeaderStepIndexAbove88IsClamped)
{
    // One sample from the block header and six groups of eight make 49 frames, which fit in a
    // single block, so one header is all there is to patch.
    const auto signal = testsupport::TestSignal(1, 22050, 1 + 8 * 6);
    auto file = testsupport::ImaAdpcmWav(1, 22050, 256, signal);
    // Offset of the first block header: RIFF 12 + fmt 28 + fact 12 + data header 8.
    const std::size_t header = 12 + 28 + 12 + 8;
    // The third byte of an IMA block header is the step index. The step table has 89 entries, so
    // 200 would read far past its end if it were not clamped.
    file[header + 2] = 200;
    std::vector<std::uint8_t> block(file.begin() + header, file.end());
    // The copy was taken after the patch, so it holds 200 as well; setting 88, the last valid
    // index, makes the reference what clamping should give.
    block[2] = 88;
    const auto reference = testsupport::DecodeImaAdpcm(block, 1, 256);
    CursorOver cursor(file, &QanCreateWavDecoder);
    EXPECT_EQ(ReadSamples(cursor.cursor, 64), reference);
}

// Files written by sox decode to the samples sox decodes.
class QanWavSoxTest : public ::testing::Test {
protected:
    void SetUp() override { QanFileSystem::DestroyInstance(); }
    void TearDown() override { QanFileSystem::DestroyInstance(); }
    testsupport::TempDir dir;
};

TEST_F(QanWavSoxTest, PcmAndImaFromSoxMatchSoxDecoding)
{
    struct Case {
        int channels;
        std::uint32_t rate;
        const char* options;
        // IMA rows say 16 because the cursor delivers decoded samples, not the 4-bit codes in the
        // file; 8-bit PCM stays at 8.
        int bits; // of the samples the cursor delivers
    } cases[] = {
        {2, 44100, "-e signed-integer -b 16", 16}, {1, 22050, "-e unsigned-integer -b 8", 8},
        {2, 11025, "-e unsigned-integer -b 8", 8}, {1, 11025, "-e ima-adpcm", 16},
        {2, 22050, "-e ima-adpcm", 16},            {1, 44100, "-e ima-adpcm", 16},
        {2, 8000, "-e ima-adpcm", 16},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::string source = dir.file("source" + std::to_string(index) + ".wav");
        // The index grows here, after both names have used it, so each row gets its own pair of
        // files.
        const std::string converted = dir.file("sox" + std::to_string(index++) + ".wav");
        testsupport::WriteFile(source, testsupport::PcmWav(static_cast<std::uint16_t>(c.channels), c.rate,
                                                           testsupport::TestSignal(c.channels, c.rate, 5000)));
        ASSERT_TRUE(testsupport::SoxConvert(source, c.options, converted)) << c.options;
        // The reference is sox's decoding of the converted file, not the source signal, because
        // the conversion to 8 bits or IMA loses detail.
        const std::vector<std::uint8_t> expected = testsupport::SoxDecodeRaw(converted, c.bits);
        // Without this check a failed sox run and a cursor that delivers nothing would compare as
        // equal.
        ASSERT_FALSE(expected.empty());
        CursorOver cursor(converted, &QanCreateWavDecoder);
        ASSERT_FALSE(cursor->HasEmptyFormat()) << c.options;
        EXPECT_EQ(cursor->GetFormat().channels, c.channels);
        EXPECT_EQ(cursor->GetFormat().sampleRate, static_cast<std::int32_t>(c.rate));
        EXPECT_EQ(qantest::ReadAll(cursor.cursor, 4096), expected) << c.channels << " " << c.rate << " " << c.options;
    }
}

} // namespace
