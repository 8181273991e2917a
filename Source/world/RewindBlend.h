#pragma once
// The blend factor of a clock between two record times, shared by every
// record that the rewind blends.

// (clock - older) / (newer - older); 0 when the two times are equal.
inline float RewindBlendFactor(int clockMs, int olderMs, int newerMs) {
    if (newerMs == olderMs) return 0.0f;
    return static_cast<float>(clockMs - olderMs) / static_cast<float>(newerMs - olderMs);
}
