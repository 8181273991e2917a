#include "world/CarCrashingObjectSlot.h"

#include "cars/CarPhysics.h"
#include "zorvex/scene/ISceneNode.h"

void CarCrashingObjectSlot::UpdateFromNode() {
    if (!active || !node) return;
    node->updateAbsolutePosition(false);
    position = node->getAbsolutePosition();
}

bool CarCrashingObjectSlot::IsCarInside(const CarPhysics* car) const {
    if (!active || !node || !car) return false;
    const zorvex::core::vector3df d = car->GetPosition() - position;
    const float squared = d.X * d.X + d.Y * d.Y + d.Z * d.Z;
    // The squared distance is compared truncated to an integer (so the
    // default radius reaches 2.0); one too large for an int is outside.
    if (!(squared < 2147483648.0f)) return false;
    return radius * radius > static_cast<float>(static_cast<int>(squared));
}
