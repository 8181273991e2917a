/*
 * Settings from the level data are copied onto the spline an instance names, so they live on the
 * spline and the objects here keep none of them. Switching a route adds or removes the spline's
 * tag in the level object container and records the tag's state before and after. A rewind feeds
 * those recorded states back through the same switch call.
 */
#include "objects/RouteSwitchObject.h"

#include <algorithm>

#include "ai/SplineManager.h"
#include "objects/LevelObjectContainer.h"

Spline* FindNamedSpline(const LevelObject& object, int index) {
    SplineManager* splines = SplineManager::Peek();
    const char* name = object.GetParamString(index, 0);
    if (!splines || !name) return nullptr;
    return splines->GetSpline(splines->FindSplineIndex(name));
}

void TrafficSplineObject::OnInstanceLoaded(int index) {
    Spline* spline = FindNamedSpline(*this, index);
    if (!spline) return;
    spline->trafficLimit = GetParamInt(index, 1);
    spline->trafficKind = GetParamInt(index, 2);
    spline->open = GetParamBool(index, 3);
    spline->spawnAtFirstNode = GetParamBool(index, 4);
}

void RouteSwitchObject::OnInstanceLoaded(int index) {
    Spline* spline = FindNamedSpline(*this, index);
    if (!spline) return;
    spline->branchChance = GetParamInt(index, 1);
    const char* tag = GetParamString(index, 2);
    spline->branchCondition = tag ? tag : "";
}

bool RouteSwitchObject::SetEnabled(int index, bool on) {
    Spline* spline = index >= 0 && index < GetInstanceCount() ? FindNamedSpline(*this, index) : nullptr;
    LevelObjectContainer* objects = LevelObjectContainer::Peek();
    if (!spline || !objects) return on;
    const std::string tag = spline->branchCondition;
    // Read before the change, because the tag may already be open: switching it on again then
    // records 1 and 1, and undoing that leaves it open.
    const bool before = objects->HasRouteTag(tag);
    if (on)
        objects->AddRouteTag(tag);
    else
        objects->RemoveRouteTag(tag);
    RecordInstanceEvent(kEnabledEvent, index, before ? 1 : 0, objects->HasRouteTag(tag) ? 1 : 0);
    return on;
}

void RouteSwitchObject::OnRewindStep(const RewindEventList* events, int stepMs) {
    if (!events || stepMs == 0) return;
    // Going back, the newest switch is undone first: two switches of one tag
    // inside one step must end on the tag's state before both.
    RewindEventList ordered(*events);
    if (stepMs > 0) std::reverse(ordered.begin(), ordered.end());
    // Word 4 is the state before, word 5 the state after. A closed tag switched on and off records
    // 0 to 1, then 1 to 0; going back applies 1, then 0.
    for (const RewindEvent* ev : ordered)
        if (ev && ev->words[1] == kEnabledEvent) SetEnabled(ev->words[2], (stepMs > 0 ? ev->words[4] : ev->words[5]) != 0);
}
