#include "world/SlowMotion.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "application/Game.h"

namespace {

float s_factor = 1.0f;
int s_elapsed = -1;
int s_total = -1;
int s_delay = -1;
int s_slowdownTime = -1;
int s_speedupTime = -1;
float s_target = -1.0f;

// Toward zero; a counter left running for weeks saturates rather than
// leaving the int range, and a value that is not a number counts as 0.
int Truncate(float value) {
    constexpr float kLimit = 2147483520.0f;  // the largest float below 2^31
    if (std::isnan(value)) return 0;
    if (value >= kLimit) return static_cast<int>(kLimit);
    if (value <= -kLimit) return -static_cast<int>(kLimit);
    return static_cast<int>(value);
}

// A level's factor may be no number, or infinite (a script's "1.0e99"): it
// counts as 0, or is held at the float range's edge, so that both ramps give a
// number and the effect can end, by its window or by EndSlowMotion.
float TargetFactor(float factor) {
    if (std::isnan(factor)) return 0.0f;
    constexpr float kMax = std::numeric_limits<float>::max();
    return factor > kMax ? kMax : factor < -kMax ? -kMax : factor;
}

void Start(float total, float factor, float delay, float slowdownTime, float speedupTime) {
    s_elapsed = 0;
    s_total = Truncate(total);
    s_delay = Truncate(delay);
    s_slowdownTime = Truncate(slowdownTime);
    s_speedupTime = Truncate(speedupTime);
    s_target = TargetFactor(factor);
}

} // namespace

void SetSlowMotion(float total, float factor, float slowdownTime, float speedupTime) {
    Start(total, factor, 0.0f, slowdownTime, speedupTime);
    s_factor = s_slowdownTime == 0 ? s_target : 1.0f;
}

void SetSlowMotionImmediate(float total, float factor) { SetSlowMotionDelayed(total, factor, 0.0f); }

void SetSlowMotionDelayed(float total, float factor, float delay) {
    Start(total, factor, delay, 0.0f, 0.0f);
    s_factor = s_target;
}

void EndSlowMotion() {
    // A level may set a window of any length and a negative ramp: the jump
    // is worked out wide and kept within the counter's range.
    constexpr std::int64_t kLimit = 2147483520;  // as Truncate keeps every stored value
    std::int64_t end = static_cast<std::int64_t>(s_total) - s_speedupTime + 10;
    if (end > kLimit) end = kLimit;
    if (end < -kLimit) end = -kLimit;
    s_elapsed = static_cast<int>(end);
}

void StopSlowMotion() {
    s_factor = 1.0f;
    s_elapsed = -1;
    s_total = -1;
}

void ToggleSlowMotion() {
    if (s_factor == 1.0f) {
        SetSlowMotion(5000.0f, 0.1f, 2000.0f, 2000.0f);
        return;
    }
    s_factor = 1.0f;
    s_total = -1;
}

void SetTimeDivisor(int n) {
    if (n == 1) {
        StopSlowMotion();
        return;
    }
    SetSlowMotionImmediate(1000000000.0f, 1.0f / static_cast<float>(n));
}

float GetSlowMotionFactor() { return s_factor; }

int ScaleFrameTime(int dtMs) {
    const float scaled = static_cast<float>(dtMs) * s_factor;
    if (std::isnan(scaled)) return 0;
    constexpr float kLimit = static_cast<float>(kMaxScaledFrameMs);
    if (scaled >= kLimit) return kMaxScaledFrameMs;
    if (scaled <= -kLimit) return -kMaxScaledFrameMs;
    return static_cast<int>(scaled);
}

SlowMotionState GetSlowMotionState() {
    return {s_factor, s_elapsed, s_total, s_delay, s_slowdownTime, s_speedupTime, s_target};
}

void Game::UpdateSlowMotion(int dtMs) {
    const int e = s_elapsed - s_delay;
    if (s_elapsed > s_delay && e < s_total) {
        bool ramp = false;
        if (s_slowdownTime > 0) {
            float t = static_cast<float>(e) / static_cast<float>(s_slowdownTime);
            if (t > 1.0f) t = 1.0f;
            s_factor = 1.0f - (1.0f - s_target) * std::sqrt(t);
            ramp = true;
        }
        if (s_speedupTime > 0 && e > s_total - s_speedupTime) {
            float u = 1.0f - static_cast<float>(s_total - e) / static_cast<float>(s_speedupTime);
            if (u > 1.0f) u = 1.0f;
            s_factor = s_target + (1.0f - s_target) * u;
            ramp = true;
        }
        if (!ramp) s_factor = s_target;
    } else {
        s_factor = 1.0f;
    }
    // Every starter keeps the target a number (TargetFactor), so the factor
    // and the step are numbers too.
    s_elapsed = Truncate(static_cast<float>(s_elapsed) + s_factor * static_cast<float>(dtMs));
}
