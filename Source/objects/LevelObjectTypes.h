#pragma once
// The level-object types whose behaviour is the shared one of LevelObject:
// markers, the props of the power-up layout, the animated and group-visible
// scenery, link points, placed markers, animated props and zone markers,
// each answering where its instances keep their settings. Types built
// elsewhere start as plain type objects with no parameters.
#include "objects/LevelObject.h"

// A type object without parameters of its own.
class PlainLevelObject : public LevelObject {
public:
    int GetModelParam() const override { return -1; }
    int GetValueParam() const override { return -1; }
    int GetResetDelayParam() const override { return -1; }
    int GetSnapToFloorParam() const override { return -1; }
    int GetSoundParam() const override { return -1; }
    int GetStateAnimParam(int /*state*/) const override { return -1; }
};

// Type 0: a marker without parameters; the reader keeps only the first one.
class UniqueMarkerObject : public PlainLevelObject {};

// Type 1: model and snap-to-floor parameters, never given a node.
class MarkerObject : public PlainLevelObject {
public:
    int GetModelParam() const override { return 1; }
    int GetSnapToFloorParam() const override { return 2; }
};

// Types 2 to 8: value 0, reset delay 2, snap 1, model 3, clips 4 and 5,
// sound 8, seen from 300 units.
class PowerUpLayoutObject : public LevelObject {
public:
    int GetModelParam() const override { return 3; }
    int GetValueParam() const override { return 0; }
    int GetResetDelayParam() const override { return 2; }
    int GetSnapToFloorParam() const override { return 1; }
    int GetSoundParam() const override { return 8; }
    int GetStateAnimParam(int state) const override { return state == 0 ? 4 : 5; }
    float GetViewDistanceSq(int /*index*/) const override { return kPropViewDistanceSq; }
};

class PropObject2 : public PowerUpLayoutObject {
public:
    int GetValueParam() const override { return -1; }
};
class PropObject3 : public PowerUpLayoutObject {};
class PropObject4 : public PowerUpLayoutObject {};
class PropObject5 : public PowerUpLayoutObject {};
class PropObject6 : public PowerUpLayoutObject {};
class PropObject7 : public PowerUpLayoutObject {};
class PropObject8 : public PowerUpLayoutObject {};

// Type 9: an animated decoration: model 2, snap 1, opening clip 3 then loop
// 4, sound 7 (played without position), always visible with flag 8, only the
// local player's car with flag 12.
class AnimatedProp : public PlainLevelObject {
public:
    int GetModelParam() const override { return 2; }
    int GetSnapToFloorParam() const override { return 1; }
    int GetSoundParam() const override { return 7; }
    int GetStateAnimParam(int state) const override;
    bool ReactsToAnyRacer(int index) const override { return !Instance(index)->GetParamFlag(12); }
    bool IsAlwaysVisible(int index) const override { return Instance(index)->GetParamFlag(8); }
    bool IsSound2D(int /*index*/) const override { return true; }
};

// Type 10: model 1, one clip (2) for both states, seen from 200 units.
class PropObject10 : public PlainLevelObject {
public:
    int GetModelParam() const override { return 1; }
    int GetSnapToFloorParam() const override { return 0; }
    int GetStateAnimParam(int /*state*/) const override { return 2; }
};

// Type 11: scenery shown by visibility groups (integer parameter 3), with a
// view distance of its own per instance.
class GroupVisibleObject : public PlainLevelObject {
public:
    int GetModelParam() const override { return 1; }
    int GetSnapToFloorParam() const override { return 0; }
    int GetStateAnimParam(int /*state*/) const override { return 2; }
    void SetViewDistanceSq(int index, float distSq) override { Instance(index)->m_fViewDistanceSq = distSq; }
    float GetViewDistanceSq(int index) const override { return Instance(index)->m_fViewDistanceSq; }
    bool UsesVisibilityGroups() const override { return true; }
    int GetVisibilityGroup(int index) const override { return Instance(index)->GetParamInt(3); }
};

// Type 12: a point linked to a type-9 gate by integer parameter 1.
class LinkPointObject : public PlainLevelObject {
public:
    int GetModelParam() const override { return 0; }
};

// Type 15: animated scenery that never steps or triggers.
class StaticAnimatedObject : public PlainLevelObject {
public:
    int GetModelParam() const override { return 0; }
    int GetSnapToFloorParam() const override { return 1; }
    int GetStateAnimParam(int /*state*/) const override { return 3; }
    bool StepInstance(int, int, LevelObjectInstance*, RaceCar*) override { return false; }
};

// A placed object: its instances stay in state 0; the step only asks the
// trigger test.
class PlacedObject : public PlainLevelObject {
public:
    bool StepInstance(int index, int dtMs, LevelObjectInstance* instance, RaceCar* racer) override {
        IsTriggeredBy(dtMs, index, instance, racer);
        return false;
    }
    void OnTriggered(int index, RaceCar* racer) override = 0;
};

// Type 16: a hidden marker; no visibility pass runs for it, so its node
// stays hidden unless a script shows it.
class HiddenMarkerObject : public PlacedObject {
public:
    int GetModelParam() const override { return 0; }
    void OnTriggered(int /*index*/, RaceCar* /*racer*/) override {}
};

// Type 17.
class PlacedMarkerObject : public PlacedObject {
public:
    int GetModelParam() const override { return 0; }
    void OnTriggered(int /*index*/, RaceCar* /*racer*/) override {}
};

// Type 29: positions with a scale; no nodes, no behaviour in the race.
class ZoneMarker : public PlainLevelObject {
public:
    int GetModelParam() const override { return 0; }
};
