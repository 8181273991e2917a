#pragma once
// The scenes of a sample track beside its ".track" file: the collision scene
// ("<Base>Col.bdae": a road floor with a start zone and walls on both edges),
// the "Extra" scene ("<Base>Extra.bdae": the racing line, the camera path and
// a traffic spline) and the main scene ("<Base>.bdae": the low-detail
// scenery). The road is 30 m wide around a 200 m square loop centred on the
// origin, driven counter-clockwise seen from above.
#include "support/BdaeWriter.h"

#include <array>
#include <cstdint>

namespace testsupport {

constexpr float kSampleRoadHalfSide = 100.0f; // the racing line's square
constexpr float kSampleRoadHalfWidth = 15.0f;

BdaeFile TrackCollisionScene();
BdaeFile TrackExtraScene();
BdaeFile TrackMainScene();

// The car test oval: two straights of kOvalStraight metres joined by half
// circles of kOvalRadius around the centre line, driven counter-clockwise
// seen from above (+X right, +Z up): from (kOvalRadius, 0, -kOvalStraight / 2)
// up the +X straight along +Z, through the far turn, down the -X straight
// and back. Road walls stand kOvalWallOffset to each side of the centre line,
// the floor reaches kOvalFloorOffset.
constexpr float kOvalStraight = 3000.0f;
constexpr float kOvalRadius = 300.0f;
constexpr float kOvalWallOffset = 15.0f;
constexpr float kOvalFloorOffset = 20.0f;
constexpr float kOvalWallHeight = 3.0f;
// Length of the centre line (one lap).
float OvalLapLength();
// The centre-line point `distance` metres along the lap from its start (any
// distance; it wraps), moved `right` metres to the right of the direction of
// travel, and that direction (unit, horizontal).
void OvalPointAt(float distance, float right, std::array<float, 3>& position, std::array<float, 3>& direction);
// Its collision scene: "Collision_Floor" (asphalt) and "Collision_Wall" on
// both road edges, facing the road.
BdaeFile OvalCollisionScene();
// Its "Extra" scene: the racing line "CENTER_ROUTE" along the centre line,
// node 0 at the lap start, nodes 50 m apart on the straights, 24 per turn.
BdaeFile OvalExtraScene();
// An animation-only file with one clip "spin" of `lengthMs` driving one
// float track: the failed-drift indicator's animator.
BdaeFile FailedDriftAnimation(std::int32_t lengthMs);

} // namespace testsupport
