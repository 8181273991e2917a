// One 512-frame block of 32 playing mono voices at distinct 3D positions,
// mixed by the sound engine's mixer, against references doing the same
// work in the same run:
//  - a plain loop summing the voices with fixed Q14 left/right gains into a
//    32-bit accumulator and saturating (for 44.1 kHz voices, the mixer's
//    direct path; target at most 2 times the loop);
//  - the same loop with linear interpolation at a step of 0.5 (for
//    22,050 Hz voices, the resampling path; target at most 1.5 times it);
//  - SDL_MixAudioFormat mixing the voices pre-panned to stereo at full
//    volume (target: both paths no slower).
// A block is 11.6 ms of sound; mixing one must stay within 116 µs (1 % of
// a core).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "qan/QanManualDriver.h"

namespace {

constexpr int kVoices = 32;
constexpr int kFrames = 512;
constexpr int kVoiceFrames = 44100;  // one second per queued buffer

std::vector<std::int16_t> Signal(int voice, int frames)
{
    std::vector<std::int16_t> s(static_cast<std::size_t>(frames));
    for (int k = 0; k < frames; ++k)
        s[k] = static_cast<std::int16_t>(8000.0 * std::sin(0.01 * (voice + 1) * k));
    return s;
}

// The mixer with 32 voices at the given rate, each kept fed with one
// looping buffer.
struct MixerScene {
    QanManualDriver driver;
    std::vector<QanSource*> sources;
    std::vector<std::vector<std::int16_t>> data;
    std::vector<std::int16_t> out = std::vector<std::int16_t>(kFrames * 2);

    explicit MixerScene(int rate)
    {
        const QanSoundFormat format{1, rate, 16, 0};
        for (int v = 0; v < kVoices; ++v) {
            data.push_back(Signal(v, kVoiceFrames));
            QanSource* s = driver.CreateSource(&format, nullptr, 0);
            const double angle = 2.0 * 3.14159265 * v / kVoices;
            const float position[3] = {static_cast<float>(std::cos(angle) * (2 + 0.1 * v)), 0.5f,
                                       static_cast<float>(std::sin(angle) * (2 + 0.1 * v))};
            s->SetParameter(8, position);
            s->Play();
            sources.push_back(s);
        }
        Feed();
    }
    ~MixerScene()
    {
        for (QanSource* s : sources)
            driver.DestroySource(s);
    }
    void Feed()
    {
        for (int v = 0; v < kVoices; ++v)
            while (sources[v]->IsBufferFree())
                sources[v]->QueueBuffer(data[v].data(), kVoiceFrames * 2);
    }
};

void RunMixer(benchmark::State& state, int rate)
{
    MixerScene scene(rate);
    for (auto _ : state) {
        scene.Feed();
        scene.driver.FillBuffer(scene.out.data(), kFrames);
        benchmark::DoNotOptimize(scene.out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kFrames * kVoices);
}

void BM_MixerDirect(benchmark::State& state)
{
    RunMixer(state, 44100);
}

void BM_MixerResampling(benchmark::State& state)
{
    RunMixer(state, 22050);
}

// The references' voices: the same signals with fixed gains.
struct Reference {
    std::vector<std::vector<std::int16_t>> data;
    std::vector<std::int32_t> left, right;
    std::vector<std::int32_t> acc = std::vector<std::int32_t>(kFrames * 2);
    std::vector<std::int16_t> out = std::vector<std::int16_t>(kFrames * 2);
    std::size_t position = 0;

    Reference()
    {
        for (int v = 0; v < kVoices; ++v) {
            data.push_back(Signal(v, kVoiceFrames));
            left.push_back(6000 + 200 * v);
            right.push_back(16000 - 300 * v);
        }
    }
    void Saturate()
    {
        for (int i = 0; i < kFrames * 2; ++i)
            out[i] = static_cast<std::int16_t>(std::clamp(acc[i], -32768, 32767));
    }
};

void BM_PlainLoop(benchmark::State& state)
{
    Reference r;
    for (auto _ : state) {
        if (r.position + kFrames > kVoiceFrames)
            r.position = 0;
        std::fill(r.acc.begin(), r.acc.end(), 0);
        for (int v = 0; v < kVoices; ++v) {
            const std::int16_t* s = r.data[v].data() + r.position;
            const std::int32_t gl = r.left[v], gr = r.right[v];
            for (int i = 0; i < kFrames; ++i) {
                r.acc[2 * i] += (s[i] * gl) >> 14;
                r.acc[2 * i + 1] += (s[i] * gr) >> 14;
            }
        }
        r.Saturate();
        r.position += kFrames;
        benchmark::DoNotOptimize(r.out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kFrames * kVoices);
}

void BM_InterpolatingLoop(benchmark::State& state)
{
    Reference r;
    constexpr std::int32_t kStep = 8192;
    for (auto _ : state) {
        if (r.position + kFrames / 2 + 2 > kVoiceFrames)
            r.position = 0;
        std::fill(r.acc.begin(), r.acc.end(), 0);
        for (int v = 0; v < kVoices; ++v) {
            const std::int16_t* s = r.data[v].data() + r.position;
            const std::int32_t gl = r.left[v], gr = r.right[v];
            std::int32_t p = 0;
            for (int i = 0; i < kFrames; ++i) {
                const std::int32_t k = p >> 14, f = p & 16383;
                const std::int32_t x = s[k] + (((s[k + 1] - s[k]) * f) >> 14);
                r.acc[2 * i] += (x * gl) >> 14;
                r.acc[2 * i + 1] += (x * gr) >> 14;
                p += kStep;
            }
        }
        r.Saturate();
        r.position += kFrames / 2;
        benchmark::DoNotOptimize(r.out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kFrames * kVoices);
}

void BM_SdlMixAudioFormat(benchmark::State& state)
{
    // Every voice pre-panned to a stereo block.
    std::vector<std::vector<std::int16_t>> stereo;
    for (int v = 0; v < kVoices; ++v) {
        const auto mono = Signal(v, kFrames);
        std::vector<std::int16_t> s(kFrames * 2);
        for (int i = 0; i < kFrames; ++i) {
            s[2 * i] = static_cast<std::int16_t>((mono[i] * (6000 + 200 * v)) >> 14);
            s[2 * i + 1] = static_cast<std::int16_t>((mono[i] * (16000 - 300 * v)) >> 14);
        }
        stereo.push_back(std::move(s));
    }
    std::vector<std::int16_t> out(kFrames * 2);
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), 0);
        for (int v = 0; v < kVoices; ++v)
            SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()), reinterpret_cast<const Uint8*>(stereo[v].data()),
                               AUDIO_S16LSB, kFrames * 4, SDL_MIX_MAXVOLUME);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kFrames * kVoices);
}

BENCHMARK(BM_MixerDirect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixerResampling)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InterpolatingLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SdlMixAudioFormat)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
