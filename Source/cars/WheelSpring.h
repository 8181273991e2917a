#pragma once
// The visual suspension of one wheel: a heave oscillator fed by the load
// change of the wheel and a bump oscillator that knocks from throttle, brake,
// steering, walls, cars and landings go into.
struct WheelSpring {
    float restLoad = 0.0f;
    float heave = 0.0f;
    float heaveVelocity = 0.0f;
    float position = 0.0f;
    float velocity = 0.0f;
    float stiffness = 0.0f;
    float mass = 0.2f;
    float damping = 0.0f;
    float upperLimit = 0.1f;
    float lowerLimit = 0.1f;

    void AddVelocity(float x) { velocity += x; }
    // Held to [-0.3, 0.3].
    void SetVelocity(float x);
    // Held to [-lowerLimit, upperLimit].
    void SetPosition(float x);
    float GetBodyOffset() const;
    // One fourth-order Runge-Kutta step of the damped bump oscillator.
    void IntegrateBump(float dt);
    // One semi-implicit Euler step of the heave oscillator.
    void IntegrateHeave(float dt, float stiffnessK, float dampingC);
};
