#pragma once
// The process-wide slow-motion envelope: a starter sets a target time-scale
// factor, the length of the effect and its slow-down and speed-up ramps; the
// game core advances it once per frame (Game::UpdateSlowMotion) and the race
// systems multiply their frame time by the published factor. Progress is
// measured in scaled milliseconds, so a factor near 0 holds the world nearly
// still until somebody ends the effect.

// Starts an effect: the factor ramps from 1.0 down to `factor` over
// `slowdownTime`, holds, and ramps back over `speedupTime` at the end of the
// `total` window (all in scaled ms, truncated toward zero).
void SetSlowMotion(float total, float factor, float slowdownTime, float speedupTime);
void SetSlowMotionImmediate(float total, float factor);
void SetSlowMotionDelayed(float total, float factor, float delay);
// Jumps 10 ms into the speed-up ramp.
void EndSlowMotion();
// Back to 1.0 at once.
void StopSlowMotion();
// Starts a 5-second effect at 0.1 when none runs, else cancels it.
void ToggleSlowMotion();
// A practically endless constant factor 1/n; 1 (and any n <= 0) stops it.
void SetTimeDivisor(int n);
float GetSlowMotionFactor();
// The longest scaled frame the race systems are handed, either way.
constexpr int kMaxScaledFrameMs = 10000;
// A frame's milliseconds times the current factor, truncated toward zero.
// Whatever factor a level sets, the step stays within
// +-kMaxScaledFrameMs, and a factor that is not a number gives 0.
int ScaleFrameTime(int dtMs);

// The envelope's state, for inspection.
struct SlowMotionState {
    float factor;
    int elapsed;
    int total;
    int delay;
    int slowdownTime;
    int speedupTime;
    float target;
};
SlowMotionState GetSlowMotionState();
