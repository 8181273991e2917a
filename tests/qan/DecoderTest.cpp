// Raw PCM, Ogg Vorbis and Musepack cursors, and the float sample conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "QanOggCursor.h"
#include "QanTestUtil.h"
#include "qan/QanFileSystem.h"
#include "support/SoundFileWriters.h"
#include "support/TestSupport.h"

#include <mpc/mpcdec.h>
#include <vorbis/vorbisfile.h>

namespace {

using qantest::CursorOver;
using qantest::ReadSamples;

// The expected values fix the scale at 32768 with the fraction dropped toward zero: 0.999 gives
// 32735.232 and so 32735, and -0.00001 gives -0.33 and so 0, where rounding down would give -1.
// 1.0 would give 32768, one more than 16 bits hold, and is held at 32767, while -1.0 fits exactly.
// NaN has no nearest value and becomes 0. DecodeMpcWithLibrary builds its reference samples with
// this same conversion.
TEST(QanFloatToS16Test, TruncatesAndSaturates)
{
    struct Case {
        float in;
        std::int16_t out;
    } cases[] = {
        {1.0f, 32767},   {-1.0f, -32768}, {0.5f, 16384},  {-0.00001f, 0}, {0.00001f, 0},
        {2.0f, 32767},   {-3.0f, -32768}, {-0.5f, -16384}, {0.999f, 32735},
        {std::numeric_limits<float>::quiet_NaN(), 0}, {std::numeric_limits<float>::infinity(), 32767},
        {-std::numeric_limits<float>::infinity(), -32768},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QanFloatToS16(c.in), c.out) << c.in;
}

// ---- raw PCM ---------------------------------------------------------------------

class QanRawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The file system instance is dropped before a test as well as after it, so one left
        // behind by an earlier test is not reused here.
        QanFileSystem::DestroyInstance();
        // 200 frames of two 16-bit channels are 800 bytes, the same sound in memory and on disk.
        // The samples are made from the frame index, so a read from the wrong place shows up in a
        // comparison.
        bytes = testsupport::PcmBytes(testsupport::FrameIndexSamples(2, 200));
        testsupport::WriteFile(dir.file("sound.raw"), bytes);
    }
    void TearDown() override { QanFileSystem::DestroyInstance(); }

    testsupport::TempDir dir;
    std::vector<std::uint8_t> bytes;
    // Channels, sample rate, bits per sample and length in frames. Raw PCM has no header, so this
    // is handed to the decoder factory and must agree with the bytes written in SetUp: 4 bytes per
    // frame, 200 frames.
    QanSoundFormat format{2, 22050, 16, 200};
};

TEST_F(QanRawTest, SeeksByWholeFramesAndReportsFailures)
{
    CursorOver cursor(bytes, &QanCreateRawDecoder, &format);
    EXPECT_EQ(cursor->GetDecoder()->GetKind(), 0);
    ASSERT_NE(cursor->GetDecoder()->GetFixedFormat(), nullptr);
    EXPECT_EQ(cursor->GetDecoder()->GetFixedFormat()->sampleRate, 22050);
    EXPECT_EQ(cursor->GetFormat().length, 200);
    // The byte is the frame times 4, so frame 10 is at byte 40. Frame 200, just past the last one,
    // is a valid target; 201 and -1 are refused. The order of the cases matters: the two refused
    // seeks expect byte 800 because the seek to 200 before them left the reader there.
    struct Case {
        int frame;
        int result;
        int byte;
    } cases[] = {{10, 0, 40}, {100, 0, 400}, {200, 0, 800}, {201, -1, 800}, {-1, -1, 800}};
    for (const Case& c : cases) {
        EXPECT_EQ(cursor->Seek(c.frame), c.result) << c.frame;
        EXPECT_EQ(cursor->GetReader()->Tell(), c.byte) << c.frame;
    }
    // A length beyond the stream's bytes: the frame is not reached.
    QanSoundFormat longer{2, 22050, 16, 1000};
    // Frame 500 is within the 1000 frames the format claims, but would start at byte 2000 of an
    // 800-byte stream. The refusal therefore has to come from the stream and not from the check
    // against the length.
    CursorOver lying(bytes, &QanCreateRawDecoder, &longer);
    EXPECT_EQ(lying->Seek(500), -1);

    // No format given: all zero, an empty format.
    CursorOver none(bytes, &QanCreateRawDecoder, nullptr);
    EXPECT_TRUE(none->HasEmptyFormat());
}

TEST_F(QanRawTest, MemoryDataIsHandedOutInPlaceAndFilesAreCopied)
{
    CursorOver memory(bytes, &QanCreateRawDecoder, &format);
    CursorOver file(dir.file("sound.raw"), &QanCreateRawDecoder, &format);
    EXPECT_TRUE(memory->IsInMemory());
    EXPECT_FALSE(file->IsInMemory());

    const auto* data = static_cast<QanMemoryStream*>(memory.stream)->GetData();
    std::uint8_t own[64];
    // ReadBuffer takes the address of the pointer because it may change it: a memory stream points
    // it into its own data, a file stream leaves it alone and fills the caller's buffer. Callers
    // must read through the pointer afterwards, not from the buffer they offered.
    void* at = own;
    ASSERT_EQ(memory->Seek(10), 0);
    EXPECT_EQ(memory->ReadBuffer(&at, 64), 64);
    // Frame 10 starts at byte 40, and the pointer leads straight to it, so these bytes last no
    // longer than the stream's data.
    EXPECT_EQ(at, data + 40);

    at = own;
    ASSERT_EQ(file->Seek(10), 0);
    EXPECT_EQ(file->ReadBuffer(&at, 64), 64);
    EXPECT_EQ(at, static_cast<void*>(own));
    EXPECT_TRUE(std::equal(own, own + 64, bytes.begin() + 40));
}

TEST_F(QanRawTest, LoopingReadsWrapWithinOneCall)
{
    CursorOver cursor(bytes, &QanCreateRawDecoder, &format);
    cursor->SetLooping(true);
    // Ten frames, 40 bytes, remain from byte 760 on. The 80-byte read takes those and then 40 more
    // from the start of the sound.
    ASSERT_EQ(cursor->Seek(190), 0);
    std::vector<std::uint8_t> got(80);
    EXPECT_EQ(cursor->Read(got.data(), 80), 80);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 40, bytes.begin() + 760));
    EXPECT_TRUE(std::equal(got.begin() + 40, got.end(), bytes.begin()));
    EXPECT_TRUE(cursor->IsPlaying());

    // In place, a looping read stops at the end and the next starts over.
    ASSERT_EQ(cursor->Seek(195), 0);
    void* at = nullptr;
    // Five frames, 20 bytes, remain. One pointer cannot span the end and the start of the data, so
    // the read comes back short instead of wrapping. A null pointer will do here because memory
    // data needs no buffer to copy into.
    EXPECT_EQ(cursor->ReadBuffer(&at, 80), 20);
    EXPECT_EQ(cursor->ReadBuffer(&at, 4), 4);
    EXPECT_EQ(at, static_cast<QanMemoryStream*>(cursor.stream)->GetData());

    cursor->SetLooping(false);
    // Without looping the last frame's 4 bytes are all that comes back. That same read already
    // ends the playing state, and the next one gives 0.
    ASSERT_EQ(cursor->Seek(199), 0);
    EXPECT_EQ(cursor->Read(got.data(), 80), 4);
    EXPECT_FALSE(cursor->IsPlaying());
    EXPECT_EQ(cursor->Read(got.data(), 80), 0);
}

// ---- Ogg Vorbis and Musepack --------------------------------------------------

// What a library gives reading the file itself: four passes from the start,
// each after its own seek to sample 0 from the end of the one before (the
// Musepack decoder carries state across its seeks, so later passes differ a
// little from the first).
struct Reference {
    // Left at zero with empty passes when the library cannot open the file, which
    // ExpectSameAsLibrary turns into a failure.
    int channels = 0;
    int rate = 0;
    std::vector<std::int16_t> passes[4];
};

Reference DecodeOggWithLibrary(const std::string& path)
{
    // Each pass reads until ov_read returns 0 at the end or a negative error. The arguments 0, 2,
    // 1 ask for little-endian, 16-bit, signed samples. The result counts bytes, so half of it is
    // the number of interleaved values to append.
    Reference r;
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0)
        return r;
    const vorbis_info* info = ov_info(&file, -1);
    r.channels = info->channels;
    r.rate = static_cast<int>(info->rate);
    for (std::vector<std::int16_t>& pass : r.passes) {
        std::vector<std::int16_t> slice(4096);
        int section = 0;
        long bytes;
        while ((bytes = ov_read(&file, reinterpret_cast<char*>(slice.data()), static_cast<int>(slice.size() * 2), 0, 2,
                                1, &section)) > 0)
            pass.insert(pass.end(), slice.begin(), slice.begin() + bytes / 2);
        ov_pcm_seek(&file, 0);
    }
    // Also closes the file that ov_fopen opened.
    ov_clear(&file);
    return r;
}

// Decodes as the cursor does: each pass stops at the announced length.
Reference DecodeMpcWithLibrary(const std::string& path)
{
    Reference r;
    mpc_reader reader;
    if (mpc_reader_init_stdio(&reader, path.c_str()) != MPC_STATUS_OK)
        return r;
    mpc_demux* demux = mpc_demux_init(&reader);
    if (demux) {
        mpc_streaminfo info;
        mpc_demux_get_info(demux, &info);
        r.channels = static_cast<int>(info.channels);
        r.rate = static_cast<int>(info.sample_freq);
        // Counted in interleaved values, not frames, to compare with the size of a pass: 30000
        // stereo frames are 60000 values.
        const std::size_t length = static_cast<std::size_t>(mpc_streaminfo_get_length_samples(&info)) * info.channels;
        std::vector<MPC_SAMPLE_FORMAT> buffer(MPC_DECODER_BUFFER_LENGTH);
        for (std::vector<std::int16_t>& pass : r.passes) {
            std::vector<std::int16_t>* out = &pass;
            while (out->size() < length) {
                mpc_frame_info frame;
                frame.buffer = buffer.data();
                // A bit count of -1 is the library's mark for the end of the stream. Stopping
                // there or on an error leaves the pass shorter than the announced length.
                if (mpc_demux_decode(demux, &frame) != MPC_STATUS_OK || frame.bits == -1)
                    break;
                // The decoder hands out whole Musepack frames, and the last one may run past the
                // announced length. The second condition cuts it off there.
                for (std::uint32_t i = 0; i < frame.samples * info.channels && out->size() < length; ++i)
                    out->push_back(QanFloatToS16(buffer[i]));
            }
            mpc_demux_seek_sample(demux, 0);
        }
        mpc_demux_exit(demux);
    }
    // Reached whether or not the demuxer could be made, as the reader was opened before it.
    mpc_reader_exit_stdio(&reader);
    return r;
}

// Ogg and Musepack files encoded once for the suite from generated WAVs.
class QanCompressedTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new testsupport::TempDir;
        struct Source {
            const char* name;
            int channels;
            std::uint32_t rate;
            std::uint32_t frames;
        } sources[] = {{"stereo44", 2, 44100, 30000}, {"mono22", 1, 22050, 12000}, {"mono32", 1, 32000, 9000}};
        for (const Source& s : sources) {
            const std::string wav = dir->file(std::string(s.name) + ".wav");
            testsupport::WriteFile(wav, testsupport::PcmWav(static_cast<std::uint16_t>(s.channels), s.rate,
                                                            testsupport::TestSignal(s.channels, s.rate, s.frames)));
            // The encoder call stands before the && so that it still runs after an earlier
            // failure, while a single failure keeps the flag false for the whole suite.
            encoded = testsupport::EncodeOgg(wav, dir->file(std::string(s.name) + ".ogg")) && encoded;
            // Musepack has no 22050 Hz rate, so the mono22 sound exists as Ogg alone.
            if (s.rate != 22050)
                encoded = testsupport::EncodeMpc(wav, dir->file(std::string(s.name) + ".mpc")) && encoded;
        }
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so a missing encoder shows
        // as this one message rather than as a row of failed comparisons.
        ASSERT_TRUE(encoded) << "oggenc and mpcenc are needed (scripts/install-deps.sh)";
        QanFileSystem::DestroyInstance();
    }
    void TearDown() override { QanFileSystem::DestroyInstance(); }

    // Valid between SetUpTestSuite and TearDownTestSuite, while dir is set.
    static std::string File(const std::string& name) { return dir->file(name); }

    // The cursor over the file read in odd slices, then again after
    // Seek(0), and a looping pass across the end. Ogg ends the read that
    // reaches the end (rewinding for the next); Musepack goes on from the
    // start within the same read.
    static void ExpectSameAsLibrary(CursorOver& cursor, const Reference& reference, bool loopEndsRead,
                                    const std::string& what)
    {
        // The cursor must go through the same history as the reference, since a pass can depend on
        // the seeks before it: pass 0 is the first read, pass 1 follows the first Seek(0), pass 2
        // the second, and pass 3 the rewind made by looping. Another successful seek or full read
        // added here would shift the comparison to the wrong pass.
        const std::vector<std::int16_t>* pass = reference.passes;
        ASSERT_FALSE(pass[0].empty()) << what;
        const int channels = reference.channels;
        const QanSoundFormat format = cursor->GetFormat();
        EXPECT_EQ(format.channels, channels) << what;
        EXPECT_EQ(format.bitsPerSample, 16) << what;
        EXPECT_EQ(static_cast<std::size_t>(format.length) * channels, pass[0].size()) << what;
        EXPECT_TRUE(cursor->IsPlaying());
        const std::int32_t frameBytes = 2 * channels;
        // Reads of 997 frames do not line up with the codecs' own blocks, so samples left over
        // from one block have to carry over into the next read. 30000 frames take 30 full reads
        // and one of 90 frames.
        EXPECT_EQ(ReadSamples(cursor.cursor, frameBytes * 997), pass[0]) << what;
        EXPECT_FALSE(cursor->IsPlaying()) << what;

        // Compressed cursors refuse to seek to a frame other than 0. The refusal comes before the
        // rewind, so the second pass also shows that it did no harm.
        EXPECT_EQ(cursor->Seek(100), -1) << what;
        ASSERT_EQ(cursor->Seek(0), 0) << what;
        EXPECT_EQ(ReadSamples(cursor.cursor, frameBytes * 4096), pass[1]) << what;

        ASSERT_EQ(cursor->Seek(0), 0);
        cursor->SetLooping(true);
        const std::size_t frames = pass[0].size() / channels;
        // Stops 300 frames short of the end, at 29700 of 30000, so that the next read has to cross
        // it.
        std::vector<std::int16_t> head((frames - 300) * channels);
        ASSERT_EQ(cursor->Read(head.data(), static_cast<std::int32_t>(head.size() * 2)),
                  static_cast<std::int32_t>(head.size() * 2));
        EXPECT_TRUE(std::equal(head.begin(), head.end(), pass[2].begin())) << what;
        std::vector<std::int16_t> across(1000 * channels);
        const std::int32_t got = cursor->Read(across.data(), static_cast<std::int32_t>(across.size() * 2));
        // Of the 1000 frames asked for, 300 are left. Ogg returns just those, 1200 bytes in
        // stereo; Musepack returns all 1000, the last 300 of pass 2 followed by the first 700 of
        // pass 3.
        EXPECT_EQ(got, (loopEndsRead ? 300 : 1000) * frameBytes) << what;
        std::vector<std::int16_t> expected(pass[2].end() - 300 * channels, pass[2].end());
        if (!loopEndsRead)
            expected.insert(expected.end(), pass[3].begin(), pass[3].begin() + 700 * channels);
        // Bytes become 16-bit values. A negative result counts as 0, as the cast to an unsigned
        // size would otherwise ask for a huge vector.
        across.resize(static_cast<std::size_t>(std::max(got, 0)) / 2);
        EXPECT_EQ(across, expected) << what;
        EXPECT_TRUE(cursor->IsPlaying());
        if (loopEndsRead) {
            std::vector<std::int16_t> again(500 * channels);
            ASSERT_EQ(cursor->Read(again.data(), static_cast<std::int32_t>(again.size() * 2)),
                      static_cast<std::int32_t>(again.size() * 2));
            EXPECT_TRUE(std::equal(again.begin(), again.end(), pass[3].begin())) << what;
        }
    }

    static testsupport::TempDir* dir;
    // Starts true because the results of the encoders are combined into it with &&.
    static bool encoded;
};

testsupport::TempDir* QanCompressedTest::dir = nullptr;
bool QanCompressedTest::encoded = true;

TEST_F(QanCompressedTest, CursorsGiveTheLibrariesSamples)
{
    struct Case {
        const char* name;
        QanDecoderFactory factory;
        Reference (*decode)(const std::string&);
        std::int32_t kind;
        bool loopEndsRead;
    } cases[] = {
        {"stereo44.ogg", &QanCreateOggDecoder, &DecodeOggWithLibrary, 2, true},
        {"mono22.ogg", &QanCreateOggDecoder, &DecodeOggWithLibrary, 2, true},
        {"stereo44.mpc", &QanCreateMpcDecoder, &DecodeMpcWithLibrary, 3, false},
        {"mono32.mpc", &QanCreateMpcDecoder, &DecodeMpcWithLibrary, 3, false},
    };
    for (const Case& c : cases) {
        const Reference reference = c.decode(File(c.name));
        // The file and the memory cursor can share one reference because each is new and starts
        // its own count of passes.
        CursorOver fromFile(File(c.name), c.factory);
        EXPECT_EQ(fromFile->GetDecoder()->GetKind(), c.kind);
        EXPECT_EQ(fromFile->GetFormat().sampleRate, reference.rate);
        ExpectSameAsLibrary(fromFile, reference, c.loopEndsRead, std::string(c.name) + " from a file");
        CursorOver fromMemory(testsupport::ReadFile(File(c.name)), c.factory);
        ExpectSameAsLibrary(fromMemory, reference, c.loopEndsRead, std::string(c.name) + " from memory");
    }
}

TEST_F(QanCompressedTest, MpcRateOverrideAppliesWhenPositive)
{
    // For Musepack the factory's last argument points to a sample rate, where the raw factory
    // takes a format. Zero, a negative value or no pointer at all keeps the 44100 Hz of the file.
    struct Case {
        bool given;
        std::int32_t value;
        std::int32_t rate;
    } cases[] = {{true, 22050, 22050}, {true, -1, 44100}, {true, 0, 44100}, {false, 0, 44100}};
    for (const Case& c : cases) {
        CursorOver cursor(File("stereo44.mpc"), &QanCreateMpcDecoder, c.given ? &c.value : nullptr);
        EXPECT_EQ(cursor->GetFormat().sampleRate, c.rate) << c.given << " " << c.value;
    }
}

TEST_F(QanCompressedTest, StreamsTheLibrariesCannotOpenGiveEmptyFormats)
{
    std::vector<std::uint8_t> ogg = testsupport::ReadFile(File("mono22.ogg"));
    std::vector<std::uint8_t> mpc = testsupport::ReadFile(File("mono32.mpc"));
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        QanDecoderFactory factory;
    } cases[] = {
        {"text as Ogg", std::vector<std::uint8_t>(300, 'x'), &QanCreateOggDecoder},
        {"text as Musepack", std::vector<std::uint8_t>(300, 'x'), &QanCreateMpcDecoder},
        {"Ogg header only", std::vector<std::uint8_t>(ogg.begin(), ogg.begin() + 40), &QanCreateOggDecoder},
        {"Musepack header only", std::vector<std::uint8_t>(mpc.begin(), mpc.begin() + 6), &QanCreateMpcDecoder},
        {"Musepack as Ogg", mpc, &QanCreateOggDecoder},
        {"Ogg as Musepack", ogg, &QanCreateMpcDecoder},
    };
    // A failed open still yields a cursor that can be used: it reads 0 bytes, is not playing and
    // refuses even Seek(0), which an opened stream accepts.
    for (const Case& c : cases) {
        CursorOver cursor(c.bytes, c.factory);
        EXPECT_TRUE(cursor->HasEmptyFormat()) << c.what;
        EXPECT_FALSE(cursor->IsPlaying()) << c.what;
        std::int16_t buffer[64];
        EXPECT_EQ(cursor->Read(buffer, sizeof(buffer)), 0) << c.what;
        EXPECT_EQ(cursor->Seek(0), -1) << c.what;
    }
}

// Damaged Ogg files found by fuzzing (they crashed or exhausted the former
// decoder): refused at the open.
TEST(QanOggTest, FuzzedDamagedFilesAreRefused)
{
    // These files come from the corpus and need no encoder, so this test stands outside
    // QanCompressedTest.
    for (const char* name : {"damaged-1.ogg", "damaged-2.ogg", "damaged-large-setup.ogg"}) {
        CursorOver cursor(testsupport::ReadFile(qantest::CorpusFile("qan_ogg", name)), &QanCreateOggDecoder);
        EXPECT_TRUE(cursor->HasEmptyFormat()) << name;
        EXPECT_FALSE(cursor->IsPlaying()) << name;
        std::int16_t buffer[64];
        EXPECT_EQ(cursor->Read(buffer, sizeof(buffer)), 0) << name;
    }
}

// An Ogg cursor whose bits per sample are 32 delivers interleaved floats: the
// library's samples, each channel in turn per frame, whole frames per read.
class FloatOggCursor : public QanOggCursor {
public:
    using QanOggCursor::QanOggCursor;
    // To be called after the open, which sets 16 bits, and before the first Read, so that one
    // stream does not mix the two sample sizes.
    void AskForFloats() { m_bitsPerSample = 32; }
};

std::vector<float> DecodeOggFloatsWithLibrary(const std::string& path)
{
    // The library returns one array per channel and a count of frames, not values, so the loops go
    // frame by frame and take each channel in turn. The arrays belong to the library and hold
    // until its next call, hence the copy. A file that cannot be opened gives an empty result.
    std::vector<float> out;
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0)
        return out;
    const int channels = ov_info(&file, -1)->channels;
    float** pcm = nullptr;
    int section = 0;
    long n;
    while ((n = ov_read_float(&file, &pcm, 1024, &section)) > 0)
        for (long i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                out.push_back(pcm[c][i]);
    ov_clear(&file);
    return out;
}

TEST_F(QanCompressedTest, OggCursorOfThirtyTwoBitsDeliversInterleavedFloats)
{
    const std::vector<float> reference = DecodeOggFloatsWithLibrary(File("stereo44.ogg"));
    ASSERT_FALSE(reference.empty());
    // Stream, reader and decoder are made by hand because the cursor here is the subclass above.
    // The inner block ends the cursor's life before the three objects it uses are released.
    QanStream* stream = QanCreateFileStream(File("stereo44.ogg").c_str());
    QanStreamReader* reader = stream->CreateReader();
    QanDecoder* decoder = QanCreateOggDecoder(nullptr);
    {
        FloatOggCursor cursor(decoder, reader);
        ASSERT_EQ(cursor.GetFormat().bitsPerSample, 16);
        cursor.AskForFloats();
        // 1000 bytes are 250 values: 125 stereo frames.
        std::vector<float> got;
        float slice[250];
        std::int32_t n;
        while ((n = cursor.Read(slice, 1000)) > 0) {
            // A stereo frame of floats is 8 bytes, so a remainder would mean a split frame. The
            // division by 4 below turns bytes into values.
            ASSERT_EQ(n % 8, 0);
            got.insert(got.end(), slice, slice + n / 4);
        }
        EXPECT_EQ(got.size(), static_cast<std::size_t>(cursor.GetFormat().length) * 2);
        EXPECT_EQ(got, reference);
        EXPECT_FALSE(cursor.IsPlaying());

        // Looping: the read reaching the end gives what came before the
        // rewind, and the next read starts at the first frame again.
        cursor.SetLooping(true);
        ASSERT_EQ(cursor.Seek(0), 0);
        // Full reads go on while more than 125 frames remain, which leaves between 1 and 125 for
        // the read that reaches the end. With 30000 frames, 239 full reads deliver 29875, and the
        // last 125 make exactly 1000 bytes.
        const std::int32_t frames = cursor.GetFormat().length;
        std::int32_t delivered = 0;
        while (delivered + 125 < frames)
            delivered += cursor.Read(slice, 1000) / 8;
        EXPECT_EQ(cursor.Read(slice, 1000), (frames - delivered) * 8);
        ASSERT_EQ(cursor.Read(slice, 1000), 1000);
        EXPECT_TRUE(std::equal(slice, slice + 250, reference.begin()));
    }
    delete decoder;
    // The reader goes back to its stream before the stream is deleted.
    stream->DestroyReader(reader);
    delete stream;
}

// The Ogg open reads a bounded amount of input: a stream whose first page
// lies beyond it is refused, one within it opens.
TEST_F(QanCompressedTest, OggOpenGivesUpAfterABoundedAmountOfInput)
{
    const std::vector<std::uint8_t> ogg = testsupport::ReadFile(File("stereo44.ogg"));
    CursorOver plain(ogg, &QanCreateOggDecoder);
    ASSERT_FALSE(plain->HasEmptyFormat());
    // 16 KiB of junk is skipped and the stream opens; 5 MiB is too much. The limit lies somewhere
    // between the two, and the test does not fix where.
    for (const auto& [junk, opens] : {std::pair{std::size_t{16} << 10, true}, std::pair{std::size_t{5} << 20, false}}) {
        std::vector<std::uint8_t> bytes(junk, 'x');
        bytes.insert(bytes.end(), ogg.begin(), ogg.end());
        CursorOver cursor(bytes, &QanCreateOggDecoder);
        EXPECT_EQ(!cursor->HasEmptyFormat(), opens) << junk;
        if (opens) {
            // The junk in front must not count toward the length.
            EXPECT_EQ(cursor->GetFormat().length, plain->GetFormat().length);
        }
    }
}

// A cut file (a download or copy that stopped early) plays its intact part:
// the samples the libraries give for the whole file, up to where it was cut.
// Musepack looks for its seek table past the cut end first.
TEST_F(QanCompressedTest, TruncatedStreamsEndWhereTheirFramesEnd)
{
    struct Case {
        const char* name;
        QanDecoderFactory factory;
        Reference (*decode)(const std::string&);
    } cases[] = {
        {"stereo44.mpc", &QanCreateMpcDecoder, &DecodeMpcWithLibrary},
        {"mono32.mpc", &QanCreateMpcDecoder, &DecodeMpcWithLibrary},
        {"stereo44.ogg", &QanCreateOggDecoder, &DecodeOggWithLibrary},
    };
    for (const auto& [name, factory, decode] : cases) {
        const Reference whole = decode(File(name));
        ASSERT_FALSE(whole.passes[0].empty()) << name;
        std::vector<std::uint8_t> bytes = testsupport::ReadFile(File(name));
        // Two thirds of the bytes need not hold two thirds of the samples, as compressed frames
        // differ in size. The checks below are therefore loose: for 9000 mono samples, more than
        // 3000 and fewer than 9000.
        bytes.resize(bytes.size() * 2 / 3);
        CursorOver cursor(bytes, factory);
        ASSERT_FALSE(cursor->HasEmptyFormat()) << name << ": the cut file opens";
        EXPECT_TRUE(cursor->IsPlaying()) << name;
        const std::vector<std::int16_t> samples = ReadSamples(cursor.cursor, 4096);
        const std::size_t got = samples.size();
        EXPECT_GT(got, whole.passes[0].size() / 3) << name;
        EXPECT_LT(got, whole.passes[0].size()) << name;
        // Compared with the first pass because this is the first read of a new cursor.
        EXPECT_TRUE(std::equal(samples.begin(), samples.end(), whole.passes[0].begin())) << name;
        EXPECT_FALSE(cursor->IsPlaying()) << name;
        // Looping over the shortened stream rewinds where it ended.
        cursor->SetLooping(true);
        ASSERT_EQ(cursor->Seek(0), 0);
        std::size_t looped = 0;
        std::vector<std::uint8_t> slice(4096);
        // A sample is 2 bytes, so got * 4 bytes are two full rounds of the shortened sound. The
        // limit of 1000 reads keeps a cursor that returns 0 from looping here forever.
        for (int i = 0; i < 1000 && looped < got * 4; ++i)
            looped += static_cast<std::size_t>(cursor->Read(slice.data(), 4096));
        EXPECT_GE(looped, got * 4) << name;
        EXPECT_TRUE(cursor->IsPlaying()) << name;
    }
}

} // namespace
