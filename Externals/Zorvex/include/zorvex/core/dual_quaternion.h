#pragma once
// A rigid transformation as a dual quaternion: the rotation's unit
// quaternion (real part) and half the translation times it (dual part).
namespace zorvex::core {

struct dual_quaternion {
    float real[4] = {0.f, 0.f, 0.f, 1.f}; // x, y, z, w
    float dual[4] = {0.f, 0.f, 0.f, 0.f}; // x, y, z, w
};

} // namespace zorvex::core
