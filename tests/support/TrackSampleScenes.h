#pragma once
// The scenes of a sample track beside its ".track" file: the collision scene
// ("<Base>Col.bdae": a road floor with a start zone and walls on both edges),
// the "Extra" scene ("<Base>Extra.bdae": the racing line, the camera path and
// a traffic spline) and the main scene ("<Base>.bdae": the low-detail
// scenery). The road is 30 m wide around a 200 m square loop centred on the
// origin, driven counter-clockwise seen from above.
#include "support/BdaeWriter.h"

namespace testsupport {

constexpr float kSampleRoadHalfSide = 100.0f; // the racing line's square
constexpr float kSampleRoadHalfWidth = 15.0f;

BdaeFile TrackCollisionScene();
BdaeFile TrackExtraScene();
BdaeFile TrackMainScene();

} // namespace testsupport
