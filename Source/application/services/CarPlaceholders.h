#pragma once
// Stand-ins for the cars until the car subsystem is built: the car dynamics'
// position, the car base's race-over query, and the racer's race place,
// stage, distance along the race spline and forced tyre-smoke value, each
// kept as written so that callers read it back.
#include <cstdint>

#include "zorvex/core/vector3d.h"

class CarPhysics {
public:
    virtual ~CarPhysics() = default;
    const zorvex::core::vector3df& GetPosition() const { return m_position; }
    void SetPosition(const zorvex::core::vector3df& position) { m_position = position; }

private:
    zorvex::core::vector3df m_position;
};

class Car : public CarPhysics {
public:
    virtual bool IsRaceOver() const { return false; }
};

class RaceCar : public Car {
public:
    bool IsRaceOver() const override { return m_raceOver; }
    void SetRaceOver(bool over) { m_raceOver = over; }
    // Current race place (1 = leading).
    int GetRaceStatus() const { return m_raceStatus; }
    void SetRaceStatus(int place) { m_raceStatus = place; }
    // The lap being driven.
    int GetRaceStage() const { return m_raceStage; }
    void SetRaceStage(int stage) { m_raceStage = stage; }
    // Distance along the race spline.
    float GetRaceDistance() const { return m_raceDistance; }
    void SetRaceDistance(float distance) { m_raceDistance = distance; }

    // Above 0 the drift smoke stays on with this value; 0 or less gives the
    // smoke back to the car.
    float m_forcedDriftSmoke = -1.0f;

private:
    bool m_raceOver = false;
    int m_raceStatus = 0;
    int m_raceStage = 0;
    float m_raceDistance = 0.0f;
};

class TrafficCar : public Car {};
