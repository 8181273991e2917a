#pragma once
// The car test oval's splines: its racing line "CENTER_ROUTE" every 50 m and
// lanes beside it, loaded into the track's spline manager.
#include <utility>
#include <vector>

#include "ai/SplineManager.h"
#include "ai/SplineTestScene.h"
#include "support/game/CarTestTrack.h"
#include "zorvex/scene/CEmptySceneNode.h"

namespace splinetest {

// Points every 50 m of the lap from `from` to `to` metres, `right` metres
// right of the racing line.
inline Points OvalLane(float from, float to, float right) {
    Points points;
    for (float d = from; d <= to; d += 50.0f) points.push_back(gametest::CarTestTrack::PoseAt(d, right).position);
    return points;
}

// The racing line and the named lanes, prepared.
inline void LoadOvalSplines(gametest::CarTestTrack& track, const std::vector<std::pair<const char*, Points>>& lanes) {
    auto* root = new zorvex::scene::CEmptySceneNode;
    Points route;
    for (float d = 0.0f; d < gametest::CarTestTrack::LapLength() - 25.0f; d += 50.0f)
        route.push_back(gametest::CarTestTrack::PoseAt(d).position);
    AddSpline(root, "CENTER_ROUTE", route);
    for (const auto& [name, points] : lanes) AddSpline(root, name, points);
    SplineManager& splines = track.splines();
    splines.LoadSplines(root, false);
    splines.SetPrepareCursor(-1);
    for (int step = 0; step < 1000 && !splines.PrepareStep(); ++step) {
    }
    root->drop();
}

} // namespace splinetest
