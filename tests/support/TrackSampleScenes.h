#pragma once
// The scenes of a sample track beside its ".track" file: the collision scene
// ("<Base>Col.bdae": a road floor with a start zone and walls on both edges),
// the "Extra" scene ("<Base>Extra.bdae": the racing line, the camera path and
// a traffic spline) and the main scene ("<Base>.bdae": the low-detail
// scenery). The road is 30 m wide around a 200 m square loop centred on the
// origin, driven counter-clockwise seen from above.
#include <string>
#include <vector>

#include "support/BdaeWriter.h"

namespace testsupport {

constexpr float kSampleRoadHalfSide = 100.0f; // the racing line's square
constexpr float kSampleRoadHalfWidth = 15.0f;

BdaeFile TrackCollisionScene();
// The Extra scene also holds the start and finish dummies (TrackDummyNames),
// placed on the start straight, and a lamp in both direction variants
// ("Lamp_ModeNormal", "Lamp_ModeReverse").
BdaeFile TrackExtraScene();
BdaeFile TrackMainScene();
// The dummies of the Extra scene: CarDummy_01 to _10 and their "_Reverse"
// variants, CarDummy_01_Drag to _04_Drag, CarDummyEnd_01 to _04 and their
// "_Reverse" variants, CarDummy01_Tutorial and CarDummy02_Tutorial.
std::vector<std::string> TrackDummyNames();
// The track's main scene (section 3 of its ".track" file): the road
// "Track_road" under the road effect "TrackRoad-fx" (its projected texture
// and "specOffset"), the low scenery "Tree_low" and "LOD_low", a block of
// other scenery "Stands", a billboard group "Flags_node", a reflection
// "Water_reflection" and a grid dummy "CarDummy_05".
BdaeFile TrackMainSection();
// The textures the main scene's "dependancies.txt" lists.
std::vector<std::string> TrackSceneTextures();
// "failed_drift.bdae": a node "failed_drift_sign" with one clip
// "failed_drift" of 1000 ms.
BdaeFile FailedDriftScene();

} // namespace testsupport
