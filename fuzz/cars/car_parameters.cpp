// A car built from arbitrary parameter and torque section bytes, then driven
// for 100 steps of its engine, drive, steering, loads and resistances with
// requests, surfaces and frame times taken from the input: nothing is read
// out of range and the heading handed on stays a number in one turn.
//
// Input: a little-endian 16-bit length L, L bytes of the parameter section,
// then the torque section; the bytes of both are read again, cyclically, as
// the per-step controls.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cars/CarPhysics.h"
#include "zorvex/io/CMemoryReadFile.h"

namespace {

struct FuzzCar : CarPhysics {
    FuzzCar(zorvex::io::IReadFile* parameters, zorvex::io::IReadFile* torque, int controllerType, std::uint8_t upgrade)
        : CarPhysics(parameters, torque, controllerType, upgrade) {}
};

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint8_t Next() { return m_size ? m_data[m_at++ % m_size] : 0; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > (1u << 16)) return 0;
    std::size_t split = static_cast<std::size_t>(data[0] | data[1] << 8);
    if (split > size - 2) split = size - 2;
    std::vector<std::uint8_t> parameterBytes(data + 2, data + 2 + split);
    std::vector<std::uint8_t> torqueBytes(data + 2 + split, data + size);
    auto* parameters = new zorvex::io::CMemoryReadFile(parameterBytes.data(),
                                                       static_cast<std::int32_t>(parameterBytes.size()), "p", false);
    auto* torque = new zorvex::io::CMemoryReadFile(torqueBytes.data(), static_cast<std::int32_t>(torqueBytes.size()),
                                                   "t", false);
    Bytes controls(data, size);
    const int controllerType = controls.Next() % 6;
    FuzzCar car(parameters, torque, controllerType, static_cast<std::uint8_t>(controls.Next() % 4));
    parameters->drop();
    torque->drop();

    for (int step = 0; step < 100; ++step) {
        car.SetTimeStep(1 + controls.Next() % 120);
        car.m_inputFlags = controls.Next() | (controls.Next() & 0xB) << 8;
        car.SetThrottle(static_cast<float>(controls.Next()));
        car.SetBrake(static_cast<float>(controls.Next()));
        const std::uint8_t shift = controls.Next();
        if (shift == 1) car.m_shiftTimer = car.RawParam(carparam::ShiftTime);
        if (shift == 2) car.m_shiftTimer = -car.RawParam(carparam::ShiftTime);
        if (shift == 3) car.SetGear(-1);
        if (shift == 4) car.SetNitro(0);
        car.m_stateFlags ^= static_cast<std::uint32_t>(controls.Next() & 0x3) << 16;
        for (WheelState& wheel : car.m_wheels) wheel.surface = controls.Next() % 16;
        car.SetSteerAngle((static_cast<float>(controls.Next()) - 128.0f) / 256.0f);
        car.m_speedKmh = static_cast<float>(static_cast<std::int8_t>(controls.Next())) * 2.0f;
        car.m_localVelocity.Z = car.m_speedKmh * 0.2777778f;

        car.UpdateWheelLoads(false);
        car.UpdateSurfaces();
        car.UpdateEngine();
        car.UpdateResistances();
        car.UpdateDrive();
        if (car.m_speedKmh > 30.0f)
            car.TurnDynamic();
        else
            car.TurnKinematic();
        car.ApplyTractionLimit();
        car.UpdateBodyAttitude();

        if (car.GetRpm() < 2000 && car.GetGear() != -1) std::abort();
        zorvex::core::vector3df rotation = car.GetRotation();
        rotation.Y += car.GetYawRate() * car.m_frameTime;
        if (std::fabs(rotation.Y) >= 62.831856f) rotation.Y = 0.0f;
        car.SetPhysicRotation(rotation, true);
        const zorvex::core::vector3df& kept = car.GetRotation();
        if (!std::isfinite(kept.X) || !std::isfinite(kept.Y) || !std::isfinite(kept.Z) || kept.Y < 0.0f ||
            kept.Y >= 6.2831855f)
            std::abort();
    }
    return 0;
}
