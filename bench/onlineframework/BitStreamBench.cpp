/*
 * Times a patterned 1388-byte block going through a bit stream, starting on a byte boundary or
 * three bits past one, against two memcpy calls. Both sides count the block once per iteration, so
 * their byte rates compare directly. The stream is rewound to its mark before each pass.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "online/NetBitStream.h"

namespace {

constexpr std::uint32_t kBlock = 1388;

void Fill(std::uint8_t* bytes) {
    // Since 31 is odd, the pattern repeats only after 256 bytes: i = 8 gives 255, i = 9 wraps to
    // 30.
    for (std::uint32_t i = 0; i < kBlock; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31u + 7u);
}

// Reference: the block copied into a buffer and out again.
void BM_MemcpyBlock(benchmark::State& state) {
    std::uint8_t source[kBlock], buffer[kBlock + 1], out[kBlock];
    Fill(source);
    for (auto _ : state) {
        std::memcpy(buffer, source, kBlock);
        benchmark::ClobberMemory();
        std::memcpy(out, buffer, kBlock);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock);
}
BENCHMARK(BM_MemcpyBlock);

// The block written and read back at `state.range(0)` bits into the stream.
void BM_BitStreamBlock(benchmark::State& state) {
    const std::uint32_t offset = static_cast<std::uint32_t>(state.range(0));
    std::uint8_t source[kBlock], out[kBlock];
    Fill(source);
    // At offset 3 the block ends at bit 3 + 1388 * 8 = 11107, which needs the extra byte.
    NetBitStream stream(kBlock + 1);
    stream.WriteBits(0, offset);
    stream.ReadBits(offset);
    stream.Mark();
    for (auto _ : state) {
        stream.RewindToMark();
        stream.WriteBytes(source, kBlock);
        stream.ReadBytes(out, kBlock);
        benchmark::DoNotOptimize(out);
    }
    if (std::memcmp(source, out, kBlock) != 0) state.SkipWithError("the block came back changed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock);
}
BENCHMARK(BM_BitStreamBlock)->Arg(0)->Arg(3);

} // namespace

BENCHMARK_MAIN();
