// The car's rigid body in the physics world: a box parked where the car is
// while it drives (so that props and the world meet it), an eight-sphere
// compound while it is crashed; the per-frame pair handler between the
// car-versus-car test and the cars' hooks; and the impact sound of a knocked
// destructible prop.
#include <cmath>
#include <cstdint>

#include "Physics/Collisions/PhysBody.h"
#include "Physics/Collisions/PhysBoxShape.h"
#include "Physics/Collisions/PhysCompoundShape.h"
#include "Physics/Collisions/PhysContact.h"
#include "Physics/Collisions/PhysSphereShape.h"
#include "Physics/Collisions/PhysWorld.h"
#include "application/Game.h"
#include "ai/CameraManager.h"
#include "zorvex/core/vector3d.h"
#include "cars/Car.h"
#include "objects/LevelObjectContainer.h"
#include "objects/DestructibleObject.h"
#include "sound/SoundManager.h"
#include "zorvex/scene/CCameraSceneNode.h"

using zorvex::core::vector3df;

namespace {

// Inverse mass: 0.1 stands for a mass of 10, whatever the tuning's own mass is.
constexpr float kBodyInvMass = 0.1f;
constexpr float kBodyMaxLinearSpeed = 150.0f;
constexpr float kBodyMaxAngularSpeed = 20.0f;
constexpr int kDestructibleType = 25;
constexpr float kImpactHearingRange = 100.0f;

// The crashed car's shape: spheres in the car's frame, in the order added.
struct Sphere {
    float radius;
    float x, y, z;
};
// Fixed sizes, not taken from the car's box. The spheres pair up mirrored in x; the first reaches
// from z 1.4 to 2.4.
constexpr Sphere kCrashSpheres[] = {
    {0.5f, -0.5f, 0.0f, 1.9f},  {0.5f, 0.5f, 0.0f, 1.9f},  {0.6f, -0.4f, 0.1f, -1.8f}, {0.6f, 0.4f, 0.1f, -1.8f},
    {0.6f, -0.4f, 0.1f, 0.6f},  {0.7f, -0.3f, 0.2f, -0.6f}, {0.6f, 0.4f, 0.1f, 0.6f},  {0.7f, 0.3f, 0.2f, -0.6f},
};

// A prop whose model names no kind knocks like a traffic cone; the named
// kinds sound as their own table says (a bank there is a sound event).
constexpr int kUnnamedKindSound = 256;

// Gives null for a car without a body (index -1) and when there is no world, but does not check
// whose body it finds; GetCollisionBody does that.
PhysEntity* FindBody(int index) {
    if (index < 0) return nullptr;
    PhysWorld* world = PhysWorld::GetInstance();
    return world ? world->GetBody(index) : nullptr;
}

DestructibleObject* Destructibles() {
    LevelObjectContainer* objects = LevelObjectContainer::Peek();
    // Peek avoids creating the container just to look. The cast also gives null for an object of
    // another class.
    return objects ? dynamic_cast<DestructibleObject*>(objects->GetTypeObject(kDestructibleType)) : nullptr;
}

} // namespace

// Without a world the index stays -1 and the spare shape null, which the other body methods take
// as nothing to do.
void Car::CreateCollisionBody() {
    PhysWorld* world = PhysWorld::GetInstance();
    if (!world) return;
    auto* body = new PhysBody();
    auto* box = new PhysBoxShape(m_box.GetRight() + m_box.GetLeft(), m_box.GetHeight(),
                                 m_box.GetFront() + m_box.GetRear());
    auto* compound = new PhysCompoundShape();
    for (const Sphere& s : kCrashSpheres)
        compound->AddChildShape(new PhysSphereShape(s.radius), PhysVec3(s.x, s.y, s.z), physmath::Identity());
    // The car keeps the compound as its spare until ExchangeCollisionShape puts it on the body. It
    // is stored before AddBody can fail, so the destructor frees it in that case too.
    m_collisionShape = compound;

    body->AddShape(box);
    body->SetPosition(PhysVec3(0, 0, 0));
    body->SetRotation(physmath::Identity());
    // The driven flag is what lets SyncCollisionBody move the body along with the car.
    body->m_flags |= PHYS_ENTITY_DRIVEN | PHYS_ENTITY_CAR;
    if (IsLocalPlayer()) body->m_flags |= PHYS_ENTITY_PLAYER_CAR;
    if (m_carKind == 1) body->m_flags |= PHYS_ENTITY_TRAFFIC_CAR;
    body->SetInvMass(kBodyInvMass);
    body->SetMaxLinearSpeed(kBodyMaxLinearSpeed);
    body->SetMaxAngularSpeed(kBodyMaxAngularSpeed);
    body->m_collisionCallback = &Car::OnBodyContact;
    m_physBodyIndex = world->AddBody(body);
    if (m_physBodyIndex < 0) {
        // A full world: the car drives without a body.
        delete body;
        return;
    }
    // Marks the body as this car's for GetCollisionBody and the destructor. OnBodyContact casts it
    // back to Car*, so it must be stored as a Car*, not as a pointer to one of the two bases.
    body->SetUserData(this);
}

PhysEntity* Car::GetCollisionBody() {
    // A world made after the car holds other bodies at that index.
    PhysEntity* body = FindBody(m_physBodyIndex);
    return body && body->GetUserData() == this ? body : nullptr;
}

void Car::ExchangeCollisionShape(PhysEntity* body) {
    if (!m_collisionShape) return;
    // The current shape has to be read before AddShape puts the other in its place. A second call
    // swaps the two back.
    PhysShape* held = body->GetShape();
    body->AddShape(m_collisionShape);
    m_collisionShape = held;
}

void Car::SyncCollisionBody(int dtMs) {
    PhysEntity* body = GetCollisionBody();
    if (!body || !(body->m_flags & PHYS_ENTITY_DRIVEN)) return;
    // The flag is set or cleared anew on each call, so a car's body takes part again once its race
    // is no longer over.
    if (IsRaceOver() || (body->m_flags & PHYS_ENTITY_TRAFFIC_CAR))
        body->m_flags |= PHYS_ENTITY_INACTIVE;
    else
        body->m_flags &= static_cast<u16>(~PHYS_ENTITY_INACTIVE);
    // The type check must come first: the static_cast is valid for a box only, and the body can
    // also hold the compound.
    if (PhysShape* shape = body->GetShape(); shape && shape->GetType() == PHYS_SHAPE_BOX) {
        auto* box = static_cast<PhysBoxShape*>(shape);
        // Half the length plus half the frame's travel: a 4.4 long car at 30 units a second and 16
        // ms gets 2.2 + 0.24 = 2.44. The added length keeps a fast car from stepping over thin
        // props. It starts from m_box each time, so the stretch does not build up.
        const float half = (m_box.GetFront() + m_box.GetRear()) * 0.5f +
                           std::fabs(m_localVelocity.Z) * 0.5f * static_cast<float>(dtMs) / 1000.0f;
        box->SetHalfExtents(PhysVec3(box->m_halfExtents.X, box->m_halfExtents.Y, half));
    }
    // Only the yaw is passed on, so the box stays level on slopes.
    body->SetPositionAndRotation(m_box.GetPosition(), CarBodyYaw(m_box.GetRotation().Y));
}

bool Car::HandleCarContact(Car* a, Car* b) {
    // The test comes after the null checks and already applies the collision reactions, so calling
    // this twice for a pair in one frame would apply them twice.
    if (!a || !b || !a->TestCarContact(b)) return false;
    // The hook is chosen by what the other car is: b hears of a traffic contact when a is traffic,
    // whatever b itself is.
    if (a->IsTrafficCar())
        b->OnTrafficCarContact(a);
    else
        b->OnCarContact(a);
    if (b->IsTrafficCar())
        a->OnTrafficCarContact(b);
    else
        a->OnCarContact(b);
    // Contacts are recorded after the hooks, so a hook still sees the lists without this touch.
    a->RecordContactWith(b);
    b->RecordContactWith(a);
    return true;
}

// Only plays a sound: the result is false on each path, whether or not a sound was started.
bool Car::OnBodyContact(PhysEntity* self, PhysEntity* other, PhysContact* contact) {
    if (!self || !other || !contact) return false;
    // A contact that had points before is an ongoing touch; only a fresh one sounds, or a prop
    // being pushed along would retrigger it.
    if (!(self->m_flags & PHYS_ENTITY_CAR) || contact->m_prevPointCount != 0) return false;
    DestructibleObject* destructibles = Destructibles();
    if (!destructibles) return false;
    Car* car = static_cast<Car*>(self->GetUserData());
    if (!car) return false;
    Game* game = Game::GetInstance();
    CameraManager* cameras = game ? game->GetCameraManager() : nullptr;
    zorvex::scene::ICameraSceneNode* camera = cameras ? cameras->GetCameraNode() : nullptr;
    // Hearing is measured from the camera to the car, not to the prop.
    if (!camera || camera->getAbsolutePosition().getDistanceFrom(car->GetPosition()) > kImpactHearingRange)
        return false;
    if (!(other->m_flags & PHYS_ENTITY_SYNC_NODE)) return false;
    // For these bodies the user data is an entry number stored in the pointer, not an address, so
    // it must not be dereferenced.
    const auto index = static_cast<int>(reinterpret_cast<std::intptr_t>(other->GetUserData()));
    const DestructibleEntry* entry = destructibles->GetEntry(index);
    if (!entry) return false;
    car->PlayImpactSound(entry->kind, other->GetPosition());
    return false;
}

QanEmitterHandle Car::PlayImpactSound(int kind, const vector3df& position) {
    // -1 is let through on purpose: it stands for a prop without a named kind and takes the
    // default sound below.
    if (kind < -1 || kind >= DestructibleObject::kKindCount) return {};
    SoundManager* sound = SoundManager::Peek();
    if (!sound) return {};
    const float speed = GetSpeedKmh();
    // 100 km/h gives 0.5; 20 km/h would give 0.1 but is raised to 0.2, and from 200 km/h it is 1.
    const float volume = speed < 200.0f ? std::fmax(speed / 200.0f, 0.2f) : 1.0f;
    int id = kUnnamedKindSound;
    bool event = false;
    if (kind >= 0) {
        const DestructibleObject::KindInfo& info = DestructibleObject::GetKindInfo(kind);
        id = info.sound;
        event = info.bank;
    }
    const QanEmitterHandle emitter =
        event ? sound->PlaySoundEvent(id, &position, 0, 1.0f, 10.0f) : sound->PlaySound(id, &position, 0, 1.0f, 10.0f);
    // The volume is set through the handle, so the sound has to be started first.
    sound->SetSoundVolume(emitter, volume);
    return emitter;
}

float Car::GetSpeedRatioPercent(const Car* other) const {
    const float theirs = other->GetSpeedKmh();
    // Guards the division. Otherwise 120 against 80 km/h gives 150, and the signs of the speeds do
    // not matter.
    if (theirs == 0.0f) return 0.0f;
    return std::fabs(GetSpeedKmh() / theirs) * 100.0f;
}
