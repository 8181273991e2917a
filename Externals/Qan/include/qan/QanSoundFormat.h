#pragma once
#include <cstdint>

// The format of sound data, decoder cursors and driver voices.
struct QanSoundFormat {
    std::int32_t channels;
    std::int32_t sampleRate;    // frames per second
    std::int32_t bitsPerSample;
    std::int32_t length;        // frames, 0 when unknown
};
