#pragma once
// Tilt input: the latest acceleration sample with its predecessor, the range
// seen per axis and tilt angles (AccelerometerFilter), and the latest sample
// with three attitude values (AccelerometerFilter2). The desktop delivers no
// samples, so both normally keep their constructed state.

// One second-order section of a fourth-order Butterworth low-pass.
class ButterworthLowPass {
public:
    void SetCoefficients(float cutoff, float sampleRate, int k);
    float Process(float x);

    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    int count = 0;
};

struct AnglePair {
    float previous = 0.0f;
    float angle = 0.0f;
};

class AccelerometerFilter {
public:
    AccelerometerFilter();
    virtual ~AccelerometerFilter() = default;
    virtual void Update(float x, float y, float z);
    void ComputeAngles();

    float current[3] = {};
    float previous[3] = {};
    float minimum[3] = {};
    float maximum[3] = {};
    AnglePair angles[3];  // x/y, y/z, z/x planes
    ButterworthLowPass lowPass[3][2];
};

class AccelerometerFilter2 {
public:
    AccelerometerFilter2() = default;
    virtual ~AccelerometerFilter2() = default;
    virtual void Update(float x, float y, float z, float a, float b, float c);

    float AttitudeChange1() const { return attitude[0].angle - attitude[0].previous; }
    float AttitudeChange3() const { return attitude[2].angle - attitude[2].previous; }

    float current[3] = {};
    float previous[3] = {};
    float minimum[3] = {};
    float maximum[3] = {};
    AnglePair attitude[3];  // attitude 1, 2, 3
};
