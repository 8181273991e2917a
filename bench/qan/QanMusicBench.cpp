// Interactive music: a stereo IMA ADPCM segment of 60 seconds
// (DRIVON_QAN_BENCH_SECONDS) at 44,100 Hz read through the music cursor,
// against the WAV cursor decoding the very same blocks (2048 bytes each)
// from memory in the same run. Target: the music cursor at most 1.5 times
// the WAV cursor. The block in which a third voice joins a transition
// (three voices fading and mixed) is reported next to a single-voice block.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "qan/QanDecoder.h"
#include "qan/QanMusic.h"
#include "qan/QanStream.h"
#include "support/QanMusicWriter.h"
#include "support/SoundFileWriters.h"

namespace {

constexpr int kChannels = 2;
constexpr std::uint32_t kRate = 44100;
constexpr int kBlockAlign = 2048;
constexpr std::int32_t kSliceFrames = 4096;

struct Files {
    std::uint32_t frames = 0;
    std::vector<std::uint8_t> wav;
    std::vector<std::uint8_t> music;
    // Three states crossfading into each other over a second.
    std::vector<std::uint8_t> transitions;

    Files()
    {
        const char* seconds = std::getenv("DRIVON_QAN_BENCH_SECONDS");
        frames = kRate * static_cast<std::uint32_t>(seconds ? std::atoi(seconds) : 60);
        const auto signal = testsupport::TestSignal(kChannels, kRate, frames);
        wav = testsupport::ImaAdpcmWav(kChannels, kRate, kBlockAlign, signal);

        testsupport::QanMusicWriter w(17, kChannels, kRate, kBlockAlign);
        w.segment({signal, {}});
        w.state({0, "play"});
        w.playlist({0, 1});
        w.group({0, 0, 0, 1, -1});
        w.entry({0, 0, 0});
        music = w.bytes();

        testsupport::QanMusicWriter t(17, kChannels, kRate, kBlockAlign);
        const auto tenSeconds = testsupport::TestSignal(kChannels, kRate, kRate * 10);
        const std::int32_t fade = t.rule({0, 0, 0, 0, 1.0f, 1.0f, 1.0f, 0.0f});
        for (int s = 0; s < 3; ++s) {
            t.segment({tenSeconds, {}});
            t.state({s, std::string(1, static_cast<char>('a' + s))});
            t.playlist({0, -1});
            t.group({s, 0, 0, 1, -1});
            t.entry({s, 0, s});
        }
        for (int from = 0; from < 3; ++from)
            for (int to = 0; to < 3; ++to)
                t.transition({from, to, from == to ? -1 : fade});
        transitions = t.bytes();
    }
};

Files& TheFiles()
{
    static Files files;
    return files;
}

// A cursor of the factory over bytes in memory.
struct Cursor {
    Cursor(std::vector<std::uint8_t>& bytes, QanDecoderFactory factory)
    {
        QanMemoryDescriptor descriptor{bytes.data(), static_cast<std::int32_t>(bytes.size()), 0, 0};
        stream = QanCreateMemoryStream(&descriptor);
        reader = stream->CreateReader();
        decoder = factory(nullptr);
        cursor = decoder->CreateCursor(reader);
    }
    ~Cursor()
    {
        decoder->DestroyCursor(cursor);
        delete decoder;
        stream->DestroyReader(reader);
        delete stream;
    }
    QanStream* stream;
    QanStreamReader* reader;
    QanDecoder* decoder;
    QanCursor* cursor;
};

void Report(benchmark::State& state, std::int64_t frames)
{
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * frames);
    state.counters["frames"] = static_cast<double>(frames);
}

template <QanDecoderFactory Factory>
void ReadWhole(benchmark::State& state, std::vector<std::uint8_t>& bytes)
{
    std::vector<std::int16_t> slice(kSliceFrames * kChannels);
    std::int64_t frames = 0;
    for (auto _ : state) {
        Cursor c(bytes, Factory);
        frames = 0;
        std::int32_t n;
        while ((n = c.cursor->Read(slice.data(), kSliceFrames * kChannels * 2)) > 0)
            frames += n / (kChannels * 2);
        benchmark::DoNotOptimize(slice.data());
    }
    Report(state, frames);
}

void BM_ImaWavCursor(benchmark::State& state) { ReadWhole<&QanCreateWavDecoder>(state, TheFiles().wav); }

void BM_ImaMusicCursor(benchmark::State& state) { ReadWhole<&QanCreateMusicDecoder>(state, TheFiles().music); }

// One output block of kSliceFrames frames once the cursor has reached the
// wanted situation; the set-up is not timed.
template <bool Transition>
void OneBlock(benchmark::State& state)
{
    std::vector<std::int16_t> slice(kSliceFrames * kChannels);
    const std::int32_t bytes = kSliceFrames * kChannels * 2;
    Cursor c(TheFiles().transitions, &QanCreateMusicDecoder);
    auto* music = static_cast<QanMusicDecoder*>(c.cursor);
    for (auto _ : state) {
        state.PauseTiming();
        music->Restart();
        music->QueueState("a");
        music->Read(slice.data(), bytes);
        if (Transition) {
            music->QueueState("b");
            music->Read(slice.data(), bytes);
            // Applied by the timed read: a retires into the tail, b fades
            // out, c fades in.
            music->QueueState("c");
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(music->Read(slice.data(), bytes));
        benchmark::DoNotOptimize(slice.data());
    }
    Report(state, kSliceFrames);
}

void BM_MusicBlockOneVoice(benchmark::State& state) { OneBlock<false>(state); }
void BM_MusicBlockThreeVoiceTransition(benchmark::State& state) { OneBlock<true>(state); }

BENCHMARK(BM_ImaWavCursor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImaMusicCursor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MusicBlockOneVoice)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MusicBlockThreeVoiceTransition)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
