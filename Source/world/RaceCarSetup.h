#pragma once
// The set-up record a race car is built from (13 one-byte fields; what each
// selects belongs to the car), and the interface through which a car built
// elsewhere is handed to the scene that shows it.
#include <cstdint>

class RaceCar;

struct RaceCarSetup {
    static constexpr int kSize = 13;
    std::uint8_t bytes[kSize] = {1, 0, 0, 1, 0, 1, 1, 1, 1, 1, 0, 0, 0};
    std::uint8_t& operator[](int index) { return bytes[index]; }
    std::uint8_t operator[](int index) const { return bytes[index]; }
};

class CarLoadListener {
public:
    virtual ~CarLoadListener() = default;
    // Takes the car (owned from now on); by default it is deleted at once.
    virtual void OnCarLoaded(RaceCar* car);
};
