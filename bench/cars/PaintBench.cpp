// Recolouring a 1024 x 1024 car body through its mask (the paint's pass
// with the repeated-value shortcut) against a plain per-pixel weighted
// multiply over the same buffers, the floor of the work. Target:
// RecolourBody at most 1.5x WeightedMultiply.
//
// The body is a painted texture: runs of 1 to 16 equal pixels, as flat
// areas and gradients give them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "cars/CarPaint.h"

namespace {

constexpr int kSide = 1024;
constexpr std::size_t kPixels = static_cast<std::size_t>(kSide) * kSide;
const std::uint8_t kColours[6] = {200, 40, 30, 20, 20, 90};

struct Buffers {
    Buffers() : body(kPixels), mask(kPixels * 3), out(kPixels) {
        std::uint32_t seed = 12345;
        const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
        for (std::size_t i = 0; i < kPixels;) {
            const std::uint32_t value = 0xFF000000u | (next() >> 8);
            const std::size_t run = 1 + (next() >> 28);
            for (std::size_t k = 0; k < run && i < kPixels; ++k) body[i++] = value;
        }
        for (std::size_t i = 0; i < kPixels; ++i) {
            const std::uint32_t w = next() >> 24;
            mask[3 * i] = static_cast<std::uint8_t>(w);
            mask[3 * i + 1] = static_cast<std::uint8_t>(255 - w);
            mask[3 * i + 2] = 0;
        }
    }
    std::vector<std::uint32_t> body;
    std::vector<std::uint8_t> mask;
    std::vector<std::uint32_t> out;
};

Buffers& Shared() {
    static Buffers buffers;
    return buffers;
}

void RecolourBody(benchmark::State& state) {
    Buffers& b = Shared();
    for (auto _ : state) {
        carpaint::RecolourPixels(b.out.data(), b.body.data(), b.mask.data(), kPixels, kColours);
        benchmark::DoNotOptimize(b.out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(RecolourBody)->Unit(benchmark::kMillisecond);

// Every pixel: each channel weighted by the three mask bytes, no reuse.
void WeightedMultiply(benchmark::State& state) {
    Buffers& b = Shared();
    for (auto _ : state) {
        for (std::size_t i = 0; i < kPixels; ++i) {
            const std::uint32_t a = b.body[i];
            const std::uint8_t* w = &b.mask[3 * i];
            std::uint32_t result = a & 0xFF000000u;
            for (int channel = 0; channel < 3; ++channel) {
                const std::uint32_t v = (a >> (8 * channel)) & 0xFF;
                const std::uint32_t mix = v * (255u * w[0] + kColours[2 - channel] * w[1] + kColours[5 - channel] * w[2]);
                result |= (mix / 65025u) << (8 * channel);
            }
            b.out[i] = result;
        }
        benchmark::DoNotOptimize(b.out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(WeightedMultiply)->Unit(benchmark::kMillisecond);

} // namespace
