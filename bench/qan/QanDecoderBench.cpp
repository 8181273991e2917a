// A stereo sound of 60 seconds (DRIVON_QAN_BENCH_SECONDS) at 44,100 Hz,
// encoded at start-up with oggenc and mpcenc, decoded to 16-bit samples:
// through the sound engine's Ogg Vorbis and Musepack cursors over a file
// stream, against libvorbisfile and libmpcdec reading the same files
// themselves in the same run. Target: each cursor at most 1.1 times its
// library. IMA ADPCM decoding of the same sound is reported.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qan/QanDecoder.h"
#include "qan/QanFileSystem.h"
#include "qan/QanStream.h"
#include "support/SoundFileWriters.h"
#include "support/TestSupport.h"

#include <mpc/mpcdec.h>
#include <vorbis/vorbisfile.h>

namespace {

constexpr int kChannels = 2;
constexpr std::int32_t kSliceFrames = 4096;

struct Files {
    testsupport::TempDir dir;
    std::uint32_t frames = 0;
    std::string ogg;
    std::string mpc;
    std::vector<std::uint8_t> ima;
    bool ready = false;

    Files()
    {
        const char* seconds = std::getenv("DRIVON_QAN_BENCH_SECONDS");
        // The default of 60 seconds gives 44100 * 60 = 2,646,000 frames. atoi turns text that is
        // not a number into 0, which makes an empty sound.
        frames = 44100u * static_cast<std::uint32_t>(seconds ? std::atoi(seconds) : 60);
        const auto signal = testsupport::TestSignal(kChannels, 44100, frames);
        const std::string wav = dir.file("sound.wav");
        ogg = dir.file("sound.ogg");
        mpc = dir.file("sound.mpc");
        // Stays false if one step fails; && skips the encoders when the WAV they read could not be
        // written. The Ogg and Musepack benchmarks then report an error instead of timing an
        // absent file.
        ready = testsupport::WriteFile(wav, testsupport::PcmWav(kChannels, 44100, signal)) &&
                testsupport::EncodeOgg(wav, ogg) && testsupport::EncodeMpc(wav, mpc);
        ima = testsupport::ImaAdpcmWav(kChannels, 44100, 2048, signal);
    }
};

Files& TheFiles()
{
    // Built on the first call and kept for the whole run. Each benchmark calls TheFiles before its
    // timed loop, so making and encoding the sound is not timed.
    static Files files;
    return files;
}

// Reads a whole cursor over a stream in slices; gives the frames read.
std::int64_t DecodeThroughCursor(QanStream* stream, QanDecoderFactory factory, std::vector<std::int16_t>& slice)
{
    // The cursor comes from the decoder and is given the reader, so the three are undone in
    // reverse order below. The stream stays with the caller, who may pass it in again.
    QanStreamReader* reader = stream->CreateReader();
    QanDecoder* decoder = factory(nullptr);
    QanCursor* cursor = decoder->CreateCursor(reader);
    std::int64_t frames = 0;
    std::int32_t n;
    // Read takes and returns a size in bytes: 4096 frames * 2 channels * 2 bytes asks for 16,384,
    // and a full slice adds 16,384 / 4 = 4096 frames. Zero or a negative result ends the loop, so
    // a decoding that stops early shows as a lower frames counter.
    while ((n = cursor->Read(slice.data(), kSliceFrames * kChannels * 2)) > 0)
        frames += n / (kChannels * 2);
    decoder->DestroyCursor(cursor);
    delete decoder;
    stream->DestroyReader(reader);
    return frames;
}

void Report(benchmark::State& state, std::int64_t frames)
{
    // The last pass's count stands for all passes, as each decodes the same sound; items per
    // second are therefore frames per second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * frames);
    state.counters["frames"] = static_cast<double>(frames);
}

void BM_OggLibrary(benchmark::State& state)
{
    Files& files = TheFiles();
    if (!files.ready)
        return state.SkipWithError("oggenc/mpcenc missing");
    std::vector<short> slice(kSliceFrames * kChannels);
    std::int64_t frames = 0;
    for (auto _ : state) {
        OggVorbis_File file;
        // Opening is timed here because CursorOverFile also creates its stream inside the timed
        // loop.
        if (ov_fopen(files.ogg.c_str(), &file) != 0)
            return state.SkipWithError("libvorbisfile cannot open the file");
        frames = 0;
        int section = 0;
        long n;
        // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples. ov_read may return
        // fewer bytes than asked, so its result is what gets counted; 0 is the end of the file and
        // a negative value an error.
        while ((n = ov_read(&file, reinterpret_cast<char*>(slice.data()), kSliceFrames * kChannels * 2, 0, 2, 1,
                            &section)) > 0)
            frames += n / (kChannels * 2);
        ov_clear(&file);
        benchmark::DoNotOptimize(slice.data());
    }
    Report(state, frames);
}

// A compressed file read through a file stream and the decoder's cursor.
template <QanDecoderFactory Factory>
void CursorOverFile(benchmark::State& state, const std::string& path)
{
    if (!TheFiles().ready)
        return state.SkipWithError("oggenc/mpcenc missing");
    std::vector<std::int16_t> slice(kSliceFrames * kChannels);
    std::int64_t frames = 0;
    for (auto _ : state) {
        QanStream* stream = QanCreateFileStream(path.c_str());
        frames = DecodeThroughCursor(stream, Factory, slice);
        delete stream;
        benchmark::DoNotOptimize(slice.data());
    }
    Report(state, frames);
}

void BM_OggCursor(benchmark::State& state)
{
    CursorOverFile<&QanCreateOggDecoder>(state, TheFiles().ogg);
}

void BM_MpcLibrary(benchmark::State& state)
{
    Files& files = TheFiles();
    if (!files.ready)
        return state.SkipWithError("oggenc/mpcenc missing");
    std::vector<MPC_SAMPLE_FORMAT> buffer(MPC_DECODER_BUFFER_LENGTH);
    std::vector<std::int16_t> out(MPC_DECODER_BUFFER_LENGTH);
    std::int64_t frames = 0;
    for (auto _ : state) {
        mpc_reader reader;
        mpc_reader_init_stdio(&reader, files.mpc.c_str());
        mpc_demux* demux = mpc_demux_init(&reader);
        frames = 0;
        for (;;) {
            mpc_frame_info frame;
            frame.buffer = buffer.data();
            // libmpcdec marks the end of the stream with bits set to -1, so this is tested besides
            // the status before the samples are used.
            if (mpc_demux_decode(demux, &frame) != MPC_STATUS_OK || frame.bits == -1)
                break;
            // samples counts one channel, so a stereo frame holds twice as many values. Converting
            // them is timed because the cursor delivers 16-bit samples too.
            for (std::uint32_t i = 0; i < frame.samples * kChannels; ++i)
                out[i] = QanFloatToS16(buffer[i]);
            frames += frame.samples;
            benchmark::DoNotOptimize(out.data());
        }
        mpc_demux_exit(demux);
        mpc_reader_exit_stdio(&reader);
    }
    Report(state, frames);
}

void BM_MpcCursor(benchmark::State& state)
{
    CursorOverFile<&QanCreateMpcDecoder>(state, TheFiles().mpc);
}

// IMA ADPCM (2048-byte stereo blocks) from memory, reported.
void BM_ImaAdpcmCursor(benchmark::State& state)
{
    Files& files = TheFiles();
    QanMemoryDescriptor descriptor{files.ima.data(), static_cast<std::int32_t>(files.ima.size()), 0, 0};
    // One stream serves all passes; DecodeThroughCursor makes a new reader, decoder and cursor
    // each time. There is no ready check, since this sound is made without oggenc or mpcenc.
    QanStream* stream = QanCreateMemoryStream(&descriptor);
    std::vector<std::int16_t> slice(kSliceFrames * kChannels);
    std::int64_t frames = 0;
    for (auto _ : state) {
        frames = DecodeThroughCursor(stream, &QanCreateWavDecoder, slice);
        benchmark::DoNotOptimize(slice.data());
    }
    delete stream;
    Report(state, frames);
}

BENCHMARK(BM_OggLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OggCursor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MpcLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MpcCursor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImaAdpcmCursor)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
