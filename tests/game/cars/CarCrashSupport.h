#pragma once
// Real cars with their rigid bodies on the test oval, for the contact, crash
// and collision-body tests: each car is placed on the +X straight, its step
// length set to 33 ms and its previous position taken where it stands.
#include <memory>
#include <vector>

#include "CarTestSupport.h"
#include "Network/MpManager.h"
#include "support/game/CarTestTrack.h"

namespace cartest {

// A car entity that notes which car told it about a touch.
class ContactCar : public TestCar {
public:
    using TestCar::TestCar;
    using Car::OnCarContact;
    void OnCarContact(Car* other) override { toldByCar.push_back(other); }
    void OnTrafficCarContact(Car* other) override { toldByTraffic.push_back(other); }
    std::vector<Car*> toldByCar;
    std::vector<Car*> toldByTraffic;
};

class CarsOnTrack : public CarKit {
protected:
    void SetUp() override {
        Start();
        ASSERT_TRUE(track.Build(kit)) << track.error();
        const ContactCar probe(0, 0, 1, 1);
        m_length = probe.m_bodyBoxExtents[0] + probe.m_bodyBoxExtents[1];
        m_halfWidth = probe.m_bodyBoxExtents[2];
    }
    void TearDown() override {
        if (MpManager* mp = MpManager::GetInstance(); mp && mp->IsMultiplayer()) mp->MP_Disconnect();
        cars.clear();
        track.Tear();
        CarKit::TearDown();
    }
    // A car `along` metres down the +X straight (heading +Z) from the
    // 1000 m mark and `right` metres towards the outer wall (+X), turned by
    // `yaw`. Id 0 is the local player's car.
    ContactCar& MakeCar(float along, float right, float yaw = 0.0f, int id = 1, bool traffic = false,
                        int controllerType = 1) {
        cars.push_back(std::make_unique<ContactCar>(traffic ? 1 : 0, 0, id, controllerType));
        ContactCar& car = *cars.back();
        car.traffic = traffic;
        const gametest::CarTestTrack::Pose pose = gametest::CarTestTrack::PoseAt(1000.0f + along, right);
        car.PlaceAt(pose.position, pose.rotation + zorvex::core::vector3df(0, yaw, 0), false, true);
        car.SetTimeStep(33);
        car.SetPreviousPosition(car.GetPosition());
        car.GetBox().Update();
        return car;
    }
    // Front reach plus rear reach, and the half width, of the cars' footprint.
    float Length() const { return m_length; }
    float HalfWidth() const { return m_halfWidth; }

    gametest::CarTestTrack track;
    std::vector<std::unique_ptr<ContactCar>> cars;
    float m_length = 0.0f;
    float m_halfWidth = 0.0f;
};

} // namespace cartest
