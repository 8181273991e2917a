#pragma once
// Developer overlays drawn in 2D over the race view: the local car's heading
// compass, its motion vectors and steering angles, every racer's progress
// along the race, and a three-colour status light. Nothing calls them in
// the game; hook one into a render pass to look at the local car.
// Coordinates are pixels of a 480 x 320 frame (960 x 640 for the steering).

// The record that owns a status light: the light's value picks the colour
// (green, orange, red by value mod 3); a negative value or the flag off
// shows nothing.
struct StatusLightOwner {
    int value = -1;
    bool on = false;
};

void DrawHeadingCompassOverlay();
void DrawMotionOverlay();
void DrawSteeringOverlay();
// Only on the driving screen (52).
void DrawRaceProgressOverlay();
void DrawStatusLightOverlay(const StatusLightOwner& owner);

// The point the compass needle reaches for a heading (radians).
struct OverlayPoint {
    int x;
    int y;
};
OverlayPoint CompassNeedleEnd(float heading);
// The progress mark's centre line for a race distance over a spline of
// that length (40 to 600).
int ProgressMarkY(float distance, float splineLength);
