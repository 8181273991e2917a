#pragma once
// IMA ADPCM blocks in the WAV layout: per channel a 4-byte header (first
// sample, signed 16-bit; step index; one reserved byte), then 4-byte words
// alternating between channels, each holding eight 4-bit codes, low nibble
// first.
#include <cstdint>

// Decodes one block of `bytes` bytes (whole 8-frame groups only) into
// interleaved 16-bit frames; gives the frames decoded, 0 when the block is
// shorter than its headers.
std::int32_t QanImaDecodeBlock(const std::uint8_t* block, std::int32_t bytes, std::int32_t channels,
                               std::int16_t* out);

// Frames one block of blockAlign bytes holds; 0 for an impossible layout.
inline std::int32_t QanImaSamplesPerBlock(std::int32_t blockAlign, std::int32_t channels)
{
    if (channels < 1 || channels > 8 || blockAlign < 4 * channels)
        return 0;
    return (blockAlign * 2 - channels * 8) / channels + 1;
}
