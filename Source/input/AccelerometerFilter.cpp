/*
 * Keeps the latest acceleration sample, the one before it and the range seen per axis, and derives
 * tilt angles or stores given attitude values beside them. Each update shifts the current state
 * into the previous one before overwriting it, so it must run once per sample. The low-pass
 * section stands alone and needs its coefficients set before filtering.
 */
#include "input/AccelerometerFilter.h"

#include <cmath>

namespace {
constexpr float kPi = 3.14159265358979f;

void StoreSample(float (&current)[3], float (&previous)[3], float (&minimum)[3], float (&maximum)[3], float x,
                 float y, float z) {
    const float sample[3] = {x, y, z};
    for (int axis = 0; axis < 3; ++axis) {
        previous[axis] = current[axis];
        // Bounds start at 0, so a first sample of 0.3 sets the maximum to 0.3 and leaves the
        // minimum at 0.
        current[axis] = sample[axis];
        // The stored bound stays only when the new value lies inside it; any
        // other value (a NaN included) becomes the bound.
        minimum[axis] = sample[axis] > minimum[axis] ? minimum[axis] : sample[axis];
        maximum[axis] = sample[axis] < maximum[axis] ? maximum[axis] : sample[axis];
    }
}

float AngleOf(float numerator, float divisor, float replaced) {
    if (divisor != 0.0f) return std::atan2(numerator, divisor);
    // With a zero divisor the sign comes from the angle being replaced, not from the numerator; a
    // replaced angle of 0 gives -pi/2.
    return replaced > 0.0f ? kPi / 2 : -kPi / 2;
}
} // namespace

void ButterworthLowPass::SetCoefficients(float cutoff, float sampleRate, int k) {
    // The tangent compensates for the frequency warping of the bilinear transform; the cutoff must
    // stay below half the sample rate. Sections k = 0 and k = 1 in series form the fourth-order
    // filter.
    const float c = std::tan(kPi / (sampleRate / cutoff));
    const float d = 2.0f * std::cos((2.0f * k + 1.0f) * kPi / 8.0f) * c;
    const float g = 1.0f + d + c * c;
    a2 = (1.0f - d + c * c) / g;
    a1 = 2.0f * (c * c - 1.0f) / g;
    b0 = c * c / g;
    b2 = b0;
    b1 = 2.0f * b0;
    count = 0;
}

float ButterworthLowPass::Process(float x) {
    // The first two inputs pass unchanged and fill the history, so a constant signal starts
    // without a transient.
    const float output = count < 2 ? x : b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    y2 = y1;
    y1 = output;
    x2 = x1;
    x1 = x;
    ++count;
    return output;
}

// All axes are 0 here, so each angle starts at -pi/2 with a previous value of 0.
AccelerometerFilter::AccelerometerFilter() { ComputeAngles(); }

void AccelerometerFilter::Update(float x, float y, float z) {
    StoreSample(current, previous, minimum, maximum, x, y, z);
    ComputeAngles();
}

void AccelerometerFilter::ComputeAngles() {
    const float x = current[0], y = current[1], z = current[2];
    const float numerators[3] = {y, z, x};
    const float divisors[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) {
        // Calling this again without a new sample makes previous equal to angle and so loses the
        // change.
        angles[i].previous = angles[i].angle;
        angles[i].angle = AngleOf(numerators[i], divisors[i], angles[i].previous);
    }
}

void AccelerometerFilter2::Update(float x, float y, float z, float a, float b, float c) {
    for (AnglePair& pair : attitude) pair.previous = pair.angle;
    attitude[0].angle = a;
    // The arguments are not in index order: b goes to slot 2, which AttitudeChange3 reads, and c
    // to slot 1.
    attitude[2].angle = b;
    attitude[1].angle = c;
    StoreSample(current, previous, minimum, maximum, x, y, z);
}
