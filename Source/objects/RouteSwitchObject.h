#pragma once
// Level objects that adjust the splines from the level data. Type 14 sets
// the traffic settings of a named spline; type 13 sets the branch settings
// of a named custom spline and opens or closes its route tag when enabled or
// disabled (by the level scripts), undone and redone by the rewind.
#include "objects/LevelObjectTypes.h"

struct Spline;

// The spline that text parameter 0 of the instance names; null when none.
Spline* FindNamedSpline(const LevelObject& object, int index);

class TrafficSplineObject : public PlainLevelObject {
public:
    // Limit, kind, open and spawn-at-first-node of the named spline.
    void OnInstanceLoaded(int index) override;
};

class RouteSwitchObject : public PlainLevelObject {
public:
    // Branch chance and condition (route tag) of the named spline.
    void OnInstanceLoaded(int index) override;
    // Opens or closes the spline's route tag and records the change (tag
    // open before, after); the instance's own flag stays.
    bool SetEnabled(int index, bool on) override;
    // Replays the recorded switches: back to the old state, forward to the
    // new one.
    void OnRewindStep(const RewindEventList* events, int stepMs) override;
    void OnRewindStart() override {}
    void OnRewindEnd() override {}
};
