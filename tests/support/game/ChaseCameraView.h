// Where a direction lies on the screen of a race's chase camera, through the
// engine's own view and projection builders: the side a player sees.
#pragma once

#include "zorvex/core/matrixBuilders.h"
#include "zorvex/core/vector3d.h"

namespace gametest {

// The chase camera stands behind a car at `at` heading along `heading`
// (unit, horizontal) and looks ahead of it; the result is below 0 where
// `direction` shows on the screen's left half and above 0 on its right.
inline float ChaseCameraScreenSide(const zorvex::core::vector3df& at, const zorvex::core::vector3df& heading,
                                   const zorvex::core::vector3df& direction) {
    using zorvex::core::vector3df;
    const vector3df eye = at - heading * 6.0f + vector3df(0, 2.05f, 0);
    const vector3df target = at + heading * 3.05f + vector3df(0, 1.3f, 0);
    const auto view = zorvex::core::buildCameraLookAtMatrix(eye, target, vector3df(0, 1, 0));
    const auto projection =
        zorvex::core::buildProjectionMatrixPerspectiveFov(55.0f * 0.017453292f, 4.0f / 3.0f, 0.5f, 1000.0f);
    vector3df seen = direction;
    view.rotateVect(seen);
    return projection[0] * seen.X / seen.Z;
}

} // namespace gametest
