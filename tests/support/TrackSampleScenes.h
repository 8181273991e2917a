#pragma once
// The scenes of a sample track beside its ".track" file: the collision scene
// ("<Base>Col.bdae": a road floor with a start zone and walls on both edges),
// the "Extra" scene ("<Base>Extra.bdae": the racing line, the camera path and
// a traffic spline) and the main scene ("<Base>.bdae": the low-detail
// scenery). The road is 30 m wide around a 200 m square loop centred on the
// origin whose corners are bends of kSampleBendRadius round the centre line,
// driven counter-clockwise seen from above.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/BdaeWriter.h"
#include "support/ImageFileWriters.h"

namespace testsupport {

constexpr float kSampleRoadHalfSide = 100.0f; // the racing line's straights lie on this square
constexpr float kSampleRoadHalfWidth = 15.0f;
constexpr float kSampleBendRadius = 40.0f;
// The grass around the road: its height, and how far out from the racing
// line it is ground beyond the outer wall.
constexpr float kSampleVergeHeight = -0.05f;
constexpr float kSampleVergeReach = 450.0f;
// Where the sample circuit's sun stands ("Sky_sun"): about 39 degrees up,
// over the far end of the start straight, above the race camera's view, so
// that neither it nor its glare stands behind the HUD's texts at the top of
// the screen.
constexpr std::array<float, 3> kSampleSunPosition = {80000.0f, 70000.0f, -30000.0f};
// Length of the racing line (one lap): four straights and four quarter bends.
float SampleLapLength();
// The racing-line point `distance` metres along the lap from its start (0,
// 0, -kSampleRoadHalfSide) (any distance; it wraps), moved `outward` metres
// sideways towards the outside of the loop, and the direction of travel
// there (unit, horizontal). The loop turns right as the chase camera shows
// it (the camera's right is the direction of travel crossed with up), so
// the outside is on the driver's left.
void SamplePointAt(float distance, float outward, std::array<float, 3>& position, std::array<float, 3>& direction);
// The lap distances of the racing line's nodes: every 30 m at most along
// the straights, six nodes to a bend; node 0 at the lap start, the last node
// a metre short of it, at the start band's near edge (where the reversed
// line starts).
std::vector<float> SampleLineStations();

BdaeFile TrackCollisionScene();
// The drag race's course, in lap distances along the racing line: the drag
// runs 80 m down the start straight (a drag goes flat out, which no bend of
// the loop allows), from the four places side by side at kSampleDragGrid,
// just past the bend before it, to the finish line across the road at
// kSampleDragFinish, 35 m short of the first bend and 25 m short of the
// props at the straight's end: a car that crosses the line at speed brakes
// to a stop on the straight.
constexpr float kSampleDragGrid = -55.0f;
constexpr float kSampleDragFinish = 25.0f;
// The four drag lanes ("DRAG_LEFT_2", "DRAG_LEFT_1", "DRAG_RIGHT_1",
// "DRAG_RIGHT_2", lanes 0 to 3 from left to right as the driver and the
// chase camera see them) lie parallel to the racing line
// kSampleDragLaneSpacing apart, lane k kSampleDragLaneSpacing x (1.5 - k)
// metres outward of it (SamplePointAt; the outside of the loop is on the
// driver's left). Each begins 10 m behind the grid and runs
// on past the finish, round the first bend and 60 m up the next straight,
// further than a car that finishes at full speed needs to stop: a drag
// lane is open, and a car steering for a point beyond its last node would
// be sent back to its first.
constexpr float kSampleDragLaneSpacing = 4.0f;
const std::vector<std::string>& SampleDragLaneNames();
float SampleDragLaneOffset(int lane);
std::vector<std::array<float, 3>> SampleDragLanePoints(int lane);
// The Extra scene also holds the start and finish dummies (TrackDummyNames),
// placed on the start straight behind the line where a lap starts and
// turned along the direction of travel: +X behind the lap start, the
// reverse variants -X behind the racing line's last node (where the lap of
// the reversed line starts), mirrored; the drag race's four places
// (CarDummy_01_Drag to _04_Drag, on the drag lanes 0 to 3 at
// kSampleDragGrid: the cars a drag race numbers take the lanes they stand
// on); the drag lanes; and a lamp in both direction
// variants ("Lamp_ModeNormal", "Lamp_ModeReverse").
// With tutorialSpline, also "tutorial01_customspline": seven points 15 m
// apart along the start straight, from x = -35 to x = 55, none on a node of
// the racing line (TutorialSplinePoints).
BdaeFile TrackExtraScene(bool tutorialSpline = false);
std::vector<std::array<float, 3>> TutorialSplinePoints();
BdaeFile TrackMainScene();
// The dummies of the Extra scene: CarDummy_01 to _10 and their "_Reverse"
// variants, CarDummy_01_Drag to _04_Drag, CarDummyEnd_01 to _04 and their
// "_Reverse" variants, CarDummy01_Tutorial and CarDummy02_Tutorial.
std::vector<std::string> TrackDummyNames();
// The track's main scene (section 3 of its ".track" file): the road
// "Track_road" under the road effect "TrackRoad-fx" (its projected texture
// and "specOffset"), the low scenery "Tree_low" and "LOD_low", a block of
// other scenery "Stands", the start and finish band "StartLine_paint"
// across the road at the lap start, a billboard group "Flags_node", a
// reflection "Water_reflection" and a grid dummy "CarDummy_05".
BdaeFile TrackMainSection();
// A straight circuit piece as a track's main section, for the road
// pictures: the road "Circuit_road" 600 m long (z -100 to 500, 14 m wide, in
// 30 m pieces) under "TrackRoad-fx", the grass "Verge_grass" beside it, a
// row of upright hills "Hills_low" 45 and 60 m high across the road at
// z = 260 with ridges 30 m high along both sides, a pool "Puddle_reflection"
// half a metre over the road ahead and a red post "Post_NNN_node" (2 m wide,
// 4 m high, facing -Z) at each of the given ground positions.
BdaeFile CircuitPieceSection(const std::vector<std::array<float, 3>>& posts);
// A car stand-in "Car_standin": a blue box 2 m wide, 1.4 m high and 4 m long
// on the ground around the origin, its back and top faces.
BdaeFile CarStandInScene();
// The traffic models' body textures, by kind.
const std::vector<std::string>& TrafficTextureNames();
// "trafficTextures.zip": each kind's texture, 4 x 4 pixels of its colour.
std::vector<std::uint8_t> TrafficTexturesArchive();
// The headlight pool the main section's road material binds to its
// "ProjTexSampler" (an image of the section, loaded from the track archive):
// FrontLightTextureName(), a 32 x 32 grey disc fading to black 4 texels
// inside the edges.
std::string FrontLightTextureName();
TgaFile FrontLightPoolImage();
// The textures the main scene's "dependancies.txt" lists.
std::vector<std::string> TrackSceneTextures();
// "failed_drift.bdae": a node "failed_drift_sign" with one clip
// "failed_drift" of 1000 ms.
BdaeFile FailedDriftScene();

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
// A ramp in the oval's floor, across its whole width: from the ground
// `start` metres along the lap it rises evenly to `height` at `start +
// length`, where the floor drops straight back to the ground.
struct OvalRamp {
    float start;
    float length;
    float height;
};
// The oval's collision scene with those ramps in its floor; its walls as
// OvalCollisionScene's.
BdaeFile OvalRampCollisionScene(const std::vector<OvalRamp>& ramps);
// Its "Extra" scene: the racing line "CENTER_ROUTE" along the centre line,
// node 0 at the lap start, nodes 50 m apart on the straights, 24 per turn.
BdaeFile OvalExtraScene();
// An animation-only file with one clip "spin" of `lengthMs` driving one
// float track: the failed-drift indicator's animator.
BdaeFile FailedDriftAnimation(std::int32_t lengthMs);

} // namespace testsupport
