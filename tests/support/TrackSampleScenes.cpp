#include "support/TrackSampleScenes.h"

#include "support/EngineEffectFiles.h"
#include "support/ImageFileWriters.h"
#include "support/ZipWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

namespace {

using Point = std::array<float, 3>;

// One geometry of float positions and four Color0 bytes per vertex
// (interleaved, 16 bytes), 16-bit indices.
BdaeMesh ColouredMesh(const std::vector<Point>& points, const std::vector<std::uint16_t>& indices,
                      std::array<std::uint8_t, 4> colour) {
    BdaeMesh mesh;
    mesh.vertexCount = static_cast<std::uint32_t>(points.size());
    mesh.stride = 16;
    mesh.offsets = {0, 12};
    mesh.valueTypes = {6, 1};
    mesh.componentCounts = {3, 4};
    mesh.dequantisation = {std::nullopt, std::nullopt};
    mesh.vertexData.assign(points.size() * 16, 0);
    std::array<float, 6> box{points[0][0], points[0][1], points[0][2], points[0][0], points[0][1], points[0][2]};
    for (std::size_t v = 0; v < points.size(); ++v) {
        std::memcpy(mesh.vertexData.data() + 16 * v, points[v].data(), 12);
        std::memcpy(mesh.vertexData.data() + 16 * v + 12, colour.data(), 4);
        for (int k = 0; k < 3; ++k) {
            box[k] = std::min(box[k], points[v][k]);
            box[3 + k] = std::max(box[3 + k], points[v][k]);
        }
    }
    BdaePrimitiveGroup group;
    group.streams[2] = 1; // Color0
    group.lastVertex = mesh.vertexCount - 1;
    group.indexCount = static_cast<std::uint32_t>(indices.size());
    group.indices.assign(reinterpret_cast<const std::uint8_t*>(indices.data()),
                         reinterpret_cast<const std::uint8_t*>(indices.data()) + indices.size() * 2);
    mesh.groups = {group};
    mesh.box = box;
    return mesh;
}

// Level rectangles from (x0, z0) to (x1, z1) at height y, facing up.
void AddFloorQuad(std::vector<Point>& points, std::vector<std::uint16_t>& indices, float x0, float z0, float x1,
                  float z1, float y) {
    const auto first = static_cast<std::uint16_t>(points.size());
    points.insert(points.end(), {Point{x0, y, z0}, Point{x0, y, z1}, Point{x1, y, z0}, Point{x1, y, z1}});
    for (int i : {0, 1, 2, 2, 1, 3}) indices.push_back(static_cast<std::uint16_t>(first + i));
}

// An upright wall 3 m high from a to b (on the ground). For a run along
// (dx, 0, dz) its triangles, as a selector hands them out, face (-dz, 0, dx).
void AddWallQuad(std::vector<Point>& points, std::vector<std::uint16_t>& indices, float ax, float az, float bx,
                 float bz) {
    const auto first = static_cast<std::uint16_t>(points.size());
    points.insert(points.end(), {Point{ax, 0, az}, Point{bx, 0, bz}, Point{ax, 3, az}, Point{bx, 3, bz}});
    for (int i : {0, 1, 2, 2, 1, 3}) indices.push_back(static_cast<std::uint16_t>(first + i));
}

BdaeNode MeshNode(const std::string& name, const std::string& geometry, const std::string& material = "") {
    BdaeInstance instance;
    instance.kind = 3;
    instance.url = "#" + geometry;
    if (!material.empty()) {
        BdaeMaterialBinding binding;
        binding.url = "#" + material;
        instance.bindings = {binding};
    }
    BdaeNode node;
    node.id = node.name = node.sid = name;
    node.instances = {instance};
    return node;
}

BdaeFile SceneOf(std::vector<BdaeGeometry> geometries, std::vector<BdaeNode> nodes,
                 std::vector<BdaeMaterial> materials = {}) {
    BdaeFile file;
    file.geometries = std::move(geometries);
    file.materials = std::move(materials);
    file.visualScenes = {{"scene", "Scene", std::move(nodes)}};
    BdaeInstance scene;
    scene.kind = 6;
    scene.url = "#scene";
    file.sceneInstances = {scene};
    return file;
}

// A spline: a node holding a mesh whose vertices are its points in order.
BdaeGeometry SplineGeometry(const std::string& id, const std::vector<Point>& points) {
    std::vector<std::uint16_t> indices = {0, 1, 2};
    return {id, 0, -1, ColouredMesh(points, indices, {255, 255, 255, 255})};
}

constexpr float kCircuitPi = 3.14159265358979f;
// The start band reaches this far either side of the lap start.
constexpr float kStartBandHalfDepth = 1.0f;
// Half a straight of the sample circuit, and a quarter bend's length.
constexpr float kHalfStraight = kSampleRoadHalfSide - kSampleBendRadius;
constexpr float kBendLength = kCircuitPi * kSampleBendRadius / 2.0f;

Point SamplePoint(float distance, float outward, float y = 0.0f) {
    Point position, direction;
    SamplePointAt(distance, outward, position, direction);
    position[1] = y;
    return position;
}

// Lap distances every `straightStep` metres at most along the straights and
// `bendSegments` pieces to a bend, ascending from 0.
std::vector<float> SampleStations(float straightStep, int bendSegments) {
    std::vector<float> stations;
    const float side = 2.0f * kHalfStraight + kBendLength;
    const int straightSegments = static_cast<int>(std::ceil(2.0f * kHalfStraight / straightStep - 1e-3f));
    for (int k = 0; k < 4; ++k) {
        // From the start of side k's straight; the lap starts half a straight on.
        const float base = static_cast<float>(k) * side - kHalfStraight;
        for (int j = 0; j < straightSegments; ++j)
            stations.push_back(base + 2.0f * kHalfStraight * static_cast<float>(j) / static_cast<float>(straightSegments));
        for (int j = 0; j < bendSegments; ++j)
            stations.push_back(base + 2.0f * kHalfStraight +
                               kBendLength * static_cast<float>(j) / static_cast<float>(bendSegments));
    }
    for (float& s : stations)
        if (s < -1e-3f) s += SampleLapLength();
    for (float& s : stations)
        if (std::fabs(s) < 1e-3f) s = 0.0f;
    // The lap start always begins a piece.
    if (std::find(stations.begin(), stations.end(), 0.0f) == stations.end()) stations.push_back(0.0f);
    std::sort(stations.begin(), stations.end());
    return stations;
}

// The racing line's nodes (or a line beside it, `outward` metres out) at height y.
std::vector<Point> SampleLoop(float outward, float y) {
    std::vector<Point> points;
    for (float s : SampleLineStations()) points.push_back(SamplePoint(s, outward, y));
    return points;
}


// A quad of four points in strip order (0 1 2, 2 1 3) facing `facing`: the
// middle two swap places when its triangles would face the other way.
void AddFacingQuad(std::vector<Point>& points, std::vector<std::uint16_t>& indices, Point p0, Point p1, Point p2,
                   Point p3, const Point& facing) {
    const float u[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    const float v[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    if (n[0] * facing[0] + n[1] * facing[1] + n[2] * facing[2] > 0.0f) std::swap(p1, p2);
    const auto first = static_cast<std::uint16_t>(points.size());
    points.insert(points.end(), {p0, p1, p2, p3});
    for (int i : {0, 1, 2, 2, 1, 3}) indices.push_back(static_cast<std::uint16_t>(first + i));
}


// A grid place's turn: a quarter turn about Y that turns its Z axis, along
// which a car's nose points on it (riding it or placed on it), to +X (the
// start straight's direction of travel) and its X axis to -Z; the reverse
// places' turn to -X (their X axis to +Z). Stored as the scene applies it.
std::array<float, 4> GridRotation(bool reverse) {
    const float half = 0.70710677f;
    return {0.0f, reverse ? half : -half, 0.0f, half};
}

// The turn of a node whose -z looks along `direction`: a yaw about y, then
// a pitch about the turned x. The file stores a node's turn as the scene
// applies it, the inverse of that quaternion (as GridRotation's does).
std::array<float, 4> LookRotation(const Point& direction) {
    const float level = std::hypot(direction[0], direction[2]);
    const float yaw = std::atan2(-direction[0], -direction[2]);
    const float pitch = std::atan2(direction[1], level);
    const float a = std::sin(yaw / 2.0f), b = std::cos(yaw / 2.0f);
    const float c = std::sin(pitch / 2.0f), d = std::cos(pitch / 2.0f);
    return {-b * c, -a * d, a * c, b * d};
}

Point OvalPoint(float distance, float right) {
    Point position, direction;
    OvalPointAt(distance, right, position, direction);
    return position;
}

// Lap distances of the centre line's pieces: every `straightStep` metres on
// the straights, `turnSegments` pieces per turn; the lap's end closes it.
std::vector<float> OvalStations(float straightStep, int turnSegments) {
    std::vector<float> stations;
    const int straightSegments = static_cast<int>(kOvalStraight / straightStep);
    const float turn = kCircuitPi * kOvalRadius;
    for (int side = 0; side < 2; ++side) {
        const float base = static_cast<float>(side) * (kOvalStraight + turn);
        for (int k = 0; k < straightSegments; ++k) stations.push_back(base + static_cast<float>(k) * straightStep);
        for (int k = 0; k < turnSegments; ++k)
            stations.push_back(base + kOvalStraight + turn * static_cast<float>(k) / static_cast<float>(turnSegments));
    }
    return stations;
}

} // namespace

BdaeFile TrackCollisionScene() {
    const float inner = kSampleRoadHalfSide - kSampleRoadHalfWidth;
    const float outer = kSampleRoadHalfSide + kSampleRoadHalfWidth;
    std::vector<Point> floor, zone, walls;
    std::vector<std::uint16_t> floorIndices, zoneIndices, wallIndices;
    // The road from wall to wall, one piece a straight and twelve a bend;
    // both walls face the road.
    const std::vector<float> stations = SampleStations(2.0f * kHalfStraight, 12);
    for (std::size_t k = 0; k < stations.size(); ++k) {
        const float a = stations[k];
        const float b = k + 1 < stations.size() ? stations[k + 1] : SampleLapLength();
        AddFacingQuad(floor, floorIndices, SamplePoint(a, -kSampleRoadHalfWidth), SamplePoint(b, -kSampleRoadHalfWidth),
                      SamplePoint(a, kSampleRoadHalfWidth), SamplePoint(b, kSampleRoadHalfWidth), Point{0, 1, 0});
        for (float side : {-1.0f, 1.0f}) {
            const float w = side * kSampleRoadHalfWidth;
            const Point pa = SamplePoint(a, w), pb = SamplePoint(b, w);
            const Point ta = SamplePoint(a, w, 3.0f), tb = SamplePoint(b, w, 3.0f);
            const Point middle = SamplePoint((a + b) / 2.0f, w), centre = SamplePoint((a + b) / 2.0f, 0.0f);
            AddFacingQuad(walls, wallIndices, pa, pb, ta, tb, Point{centre[0] - middle[0], 0.0f, centre[2] - middle[2]});
        }
    }
    // The grass the main scene draws around the road is ground too, at its
    // drawn height: outside the outer wall as far as the verge reaches, and
    // the whole island inside the inner wall (strips to the bends' centres
    // and the square between them). A car that ends up past a wall stays
    // on the ground it is drawn on.
    for (std::size_t k = 0; k < stations.size(); ++k) {
        const float a = stations[k];
        const float b = k + 1 < stations.size() ? stations[k + 1] : SampleLapLength();
        AddFacingQuad(floor, floorIndices, SamplePoint(a, kSampleRoadHalfWidth, kSampleVergeHeight),
                      SamplePoint(b, kSampleRoadHalfWidth, kSampleVergeHeight),
                      SamplePoint(a, kSampleVergeReach, kSampleVergeHeight),
                      SamplePoint(b, kSampleVergeReach, kSampleVergeHeight), Point{0, 1, 0});
        const Point ia = SamplePoint(a, -kSampleBendRadius, kSampleVergeHeight);
        const Point ib = SamplePoint(b, -kSampleBendRadius, kSampleVergeHeight);
        AddFacingQuad(floor, floorIndices, ia, ib, SamplePoint(a, -kSampleRoadHalfWidth, kSampleVergeHeight),
                      SamplePoint(b, -kSampleRoadHalfWidth, kSampleVergeHeight), Point{0, 1, 0});
        // On a bend both inner corners are its centre: only the second
        // triangle of the quad has an area.
        if (std::hypot(ia[0] - ib[0], ia[2] - ib[2]) < 1e-3f)
            floorIndices.erase(floorIndices.end() - 6, floorIndices.end() - 3);
    }
    const float island = kSampleRoadHalfSide - kSampleBendRadius;
    AddFloorQuad(floor, floorIndices, -island, -island, island, island, kSampleVergeHeight);
    // The start area, a switchable floor zone on at the start.
    AddFloorQuad(zone, zoneIndices, -10, -outer, 10, -inner, 0);
    const std::array<std::uint8_t, 4> grey{200, 200, 200, 255};
    BdaeFile file = SceneOf({{"floor_mesh", 0, -1, ColouredMesh(floor, floorIndices, grey)},
                    {"start_mesh", 0, -1, ColouredMesh(zone, zoneIndices, {255, 255, 255, 255})},
                    {"wall_mesh", 0, -1, ColouredMesh(walls, wallIndices, grey)}},
                   {MeshNode("Collision_Floor", "floor_mesh", "asphalt"),
                    MeshNode("CollisionFloor_enabled_start", "start_mesh", "asphalt"),
                    MeshNode("Collision_Wall", "wall_mesh")},
                   {{"asphalt", "", "#TrackRoad-fx", {}, 0}});
    // Loaded as a scene, its material names an effect it holds (the
    // track's road effect), as every drawn scene's does.
    file.effects = {MakeEngineEffectFiles().roadEffect};
    return file;
}

std::vector<std::string> TrackDummyNames() {
    std::vector<std::string> names;
    for (const char* suffix : {"", "_Reverse"})
        for (int k = 1; k <= 10; ++k)
            names.push_back(std::string(k < 10 ? "CarDummy_0" : "CarDummy_") + std::to_string(k) + suffix);
    for (int k = 1; k <= 4; ++k) names.push_back("CarDummy_0" + std::to_string(k) + "_Drag");
    for (const char* suffix : {"", "_Reverse"})
        for (int k = 1; k <= 4; ++k) names.push_back("CarDummyEnd_0" + std::to_string(k) + suffix);
    names.push_back("CarDummy01_Tutorial");
    names.push_back("CarDummy02_Tutorial");
    return names;
}

// The tutorial's path: along the start straight's racing line and on,
// straight, past the bend's beginning into its outer wall (which the line
// z = -100 meets about 98 m along), so that the car the computer drives on
// it crashes; its last stretch begins before that wall, so that a car
// driven along it reaches its last node.
std::vector<Point> TutorialSplinePoints() {
    std::vector<Point> points;
    for (float x = -35.0f; x <= 85.0f; x += 15.0f) points.push_back({x, 0.0f, -kSampleRoadHalfSide});
    points.push_back({125.0f, 0.0f, -kSampleRoadHalfSide});
    return points;
}

// The traffic loop: a rounded square kTrafficLoopOut metres outside the
// racing line's straights, round the bends on arcs of kTrafficLoopRadius
// that cut across them. A traffic car turns by at most 2.5 degrees a frame
// at its 120 km/h: it cannot follow the racing line's 40 m bends (it swings
// wide and meets the outer wall) but keeps to these arcs. The loop starts
// beside the middle of the straight after the first bend, a node every 10 m
// at most; its last four nodes lie in its last four metres, so that a car
// stops at the loop's end (within its last three nodes) only there, and a
// car placed ahead of a player on the first lap drives on past the start
// line.
constexpr float kTrafficLoopOut = 10.0f;
constexpr float kTrafficLoopRadius = 100.0f;

std::vector<Point> TrafficLoopPoints() {
    const float half = kSampleRoadHalfSide + kTrafficLoopOut - kTrafficLoopRadius;  // half a straight
    const float arc = kCircuitPi * kTrafficLoopRadius / 2.0f;
    const float side = 2.0f * half + arc;
    const float length = 4.0f * side;
    // The point `u` metres along the loop from its start.
    const auto at = [&](float u) {
        u = std::fmod(u + side + half, length);
        const int k = std::min(3, static_cast<int>(u / side));
        const float t = u - static_cast<float>(k) * side;
        float x, z;
        if (t < 2.0f * half) {
            x = -half + t, z = -half - kTrafficLoopRadius;
        } else {
            const float a = (t - 2.0f * half) / kTrafficLoopRadius - kCircuitPi / 2.0f;
            x = half + kTrafficLoopRadius * std::cos(a), z = -half + kTrafficLoopRadius * std::sin(a);
        }
        for (int turn = 0; turn < k; ++turn) x = -std::exchange(z, x);
        return Point{x, 0.0f, z};
    };
    const int pieces = static_cast<int>(std::ceil((length - 4.0f) / 10.0f));
    std::vector<Point> points;
    for (int j = 0; j < pieces; ++j) points.push_back(at((length - 4.0f) * static_cast<float>(j) / static_cast<float>(pieces)));
    for (float u : {4.0f, 3.0f, 2.0f, 1.0f}) points.push_back(at(length - u));
    return points;
}

const std::vector<std::string>& SampleDragLaneNames() {
    static const std::vector<std::string> names = {"DRAG_LEFT_2", "DRAG_LEFT_1", "DRAG_RIGHT_1", "DRAG_RIGHT_2"};
    return names;
}

float SampleDragLaneOffset(int lane) { return kSampleDragLaneSpacing * (1.5f - static_cast<float>(lane)); }

std::vector<Point> SampleDragLanePoints(int lane) {
    // From 10 m behind the grid down the start straight every 10 m, round
    // the bend in twelve pieces and up the next straight every 10 m.
    const float bendStart = kHalfStraight;
    const float bendEnd = bendStart + kBendLength;
    std::vector<float> stations;
    for (float s = kSampleDragGrid - 10.0f; s < bendStart - 1e-3f; s += 10.0f) stations.push_back(s);
    for (int j = 0; j < 12; ++j) stations.push_back(bendStart + kBendLength * static_cast<float>(j) / 12.0f);
    for (float s = bendEnd; s <= bendEnd + kHalfStraight + 1e-3f; s += 10.0f) stations.push_back(s);
    std::vector<Point> points;
    for (float s : stations) points.push_back(SamplePoint(s, SampleDragLaneOffset(lane)));
    return points;
}

BdaeFile TrackExtraScene(bool tutorialSpline) {
    std::vector<BdaeNode> nodes = {MeshNode("CENTER_ROUTE", "route_mesh"), MeshNode("camera_customspline", "camera_mesh"),
                                   MeshNode("traffic_main", "traffic_mesh")};
    if (tutorialSpline) nodes.push_back(MeshNode("tutorial01_customspline", "tutorial_mesh"));
    const std::vector<std::string>& dragLanes = SampleDragLaneNames();
    for (std::size_t lane = 0; lane < dragLanes.size(); ++lane)
        nodes.push_back(MeshNode(dragLanes[lane], "drag_mesh_" + std::to_string(lane)));
    // Two rows of grid places behind the start line, 6 m apart, on the
    // straight nearest -Z, each turned along the direction of travel there:
    // +X from the line at the lap start.
    // Driven the other way round the racing line starts at its last node
    // (at the start band, a metre short of the lap start): each reverse variant
    // stands where its twin does mirrored about that line, turned to -X, so
    // that the first place is again the one at the line and the last the
    // one furthest behind it.
    const std::vector<std::string> dummies = TrackDummyNames();
    const float reverseLine = SamplePoint(SampleLineStations().back(), 0.0f)[0];
    const std::string reverse = "_Reverse";
    for (std::size_t i = 0; i < dummies.size(); ++i) {
        BdaeNode node;
        node.id = node.name = node.sid = dummies[i];
        const std::size_t suffix = dummies[i].find(reverse);
        const bool reversed = suffix != std::string::npos;
        const std::string twin = reversed ? dummies[i].substr(0, suffix) : dummies[i];
        const auto j = static_cast<std::size_t>(std::find(dummies.begin(), dummies.end(), twin) - dummies.begin());
        const bool drag = twin.find("_Drag") != std::string::npos;
        const int k = static_cast<int>(j % 10);
        const float behind = 6.0f * static_cast<float>(k);
        node.position = {reversed ? reverseLine + behind : -behind, 0.0f,
                         -kSampleRoadHalfSide + (k % 2 == 0 ? -4.0f : 4.0f)};
        // The drag places stand side by side, place k on lane k.
        if (drag) node.position = SamplePoint(kSampleDragGrid, SampleDragLaneOffset(k));
        node.rotation = GridRotation(reversed);
        nodes.push_back(node);
    }
    for (const char* name : {"Lamp_ModeNormal", "Lamp_ModeReverse"}) {
        BdaeNode lamp;
        lamp.id = lamp.name = lamp.sid = name;
        nodes.push_back(lamp);
    }
    // The traffic loop closes a metre before its first node, so that the
    // game reads it as a loop and its cars drive the racing direction.
    const std::vector<Point> traffic = TrafficLoopPoints();
    std::vector<BdaeGeometry> splines = {SplineGeometry("route_mesh", SampleLoop(0.0f, 0.0f)),
                                         SplineGeometry("camera_mesh", SampleLoop(0.0f, 4.0f)),
                                         SplineGeometry("traffic_mesh", traffic)};
    if (tutorialSpline) splines.push_back(SplineGeometry("tutorial_mesh", TutorialSplinePoints()));
    for (std::size_t lane = 0; lane < dragLanes.size(); ++lane)
        splines.push_back(SplineGeometry("drag_mesh_" + std::to_string(lane), SampleDragLanePoints(static_cast<int>(lane))));
    // The scene cameras of a career race's start (forward or reversed) and of
    // its finish ceremony (a win or a loss, forward or reversed): a node each
    // carrying a camera, and a clip each, all of one length, so that the
    // start and the ceremony end when their clip has run. Each camera stands
    // on the outer side of the start straight, 6 m up for the start (looking
    // back down the grid from ahead of its first place) and 4 m up for the
    // ceremony (looking back at the line from beyond it), turned so that its
    // -z looks at what it shows.
    struct SceneCamera {
        const char* name;
        Point eye, target;
    };
    const float gridMiddle = 6.0f * 4.5f;
    const float outside = -kSampleRoadHalfSide - 12.0f;
    const SceneCamera sceneCameras[] = {
        {"Camera_Finish_Forward_Win", {20.0f, 4.0f, outside}, {0.0f, 0.5f, -kSampleRoadHalfSide}},
        {"Camera_Finish_Reverse_Win", {reverseLine - 20.0f, 4.0f, outside}, {reverseLine, 0.5f, -kSampleRoadHalfSide}},
        {"Camera_Finish_Forward_Lose", {20.0f, 4.0f, outside}, {0.0f, 0.5f, -kSampleRoadHalfSide}},
        {"Camera_Finish_Reverse_Lose", {reverseLine - 20.0f, 4.0f, outside}, {reverseLine, 0.5f, -kSampleRoadHalfSide}},
        {"RaceStartCam_node", {15.0f, 6.0f, outside}, {-gridMiddle, 0.5f, -kSampleRoadHalfSide}},
        {"RaceStartCamReverse_node", {reverseLine - 15.0f, 6.0f, outside},
         {reverseLine + gridMiddle, 0.5f, -kSampleRoadHalfSide}}};
    std::vector<BdaeCamera> cameras;
    for (const SceneCamera& c : sceneCameras) {
        BdaeNode camera;
        camera.id = camera.name = camera.sid = c.name;
        camera.position = c.eye;
        camera.rotation = LookRotation({c.target[0] - c.eye[0], c.target[1] - c.eye[1], c.target[2] - c.eye[2]});
        BdaeInstance lens;
        lens.kind = 1;
        lens.url = std::string("#") + c.name + "_camera";
        camera.instances = {lens};
        nodes.push_back(camera);
        // A 60 degree vertical field of view (the x field over an aspect of 1).
        cameras.push_back({std::string(c.name) + "_camera", 0, 60, 1, 0.25f, 1000, ""});
    }
    BdaeFile file = SceneOf(std::move(splines), std::move(nodes));
    constexpr std::int32_t kFinishCeremonyMs = 4000;
    file.cameras = std::move(cameras);
    SetOneFloatClip(file, "raceendwinpreview", kFinishCeremonyMs, "finish_camera_track", sceneCameras[0].name);
    file.clips.clear();
    for (const char* clip : {"raceendwinpreview", "raceendwinpreview_reverse", "raceendlosepreview",
                             "raceendlosepreview_reverse", "racestartpreview", "racestartpreview_reverse"})
        file.clips.push_back({clip, 0, kFinishCeremonyMs});
    return file;
}

namespace {

// A strip along the racing line from lap distance a to b between the
// lateral offsets `from` and `to`, at height y, facing up; bends in pieces
// of at most 5 degrees.
void AddRoadStrip(std::vector<Point>& points, std::vector<std::uint16_t>& indices, float a, float b, float from,
                  float to, float y) {
    const int pieces = std::max(1, static_cast<int>(std::ceil((b - a) / (kSampleBendRadius * kCircuitPi / 36.0f))));
    for (int k = 0; k < pieces; ++k) {
        const float s0 = a + (b - a) * static_cast<float>(k) / static_cast<float>(pieces);
        const float s1 = a + (b - a) * static_cast<float>(k + 1) / static_cast<float>(pieces);
        AddFacingQuad(points, indices, SamplePoint(s0, from, y), SamplePoint(s1, from, y), SamplePoint(s0, to, y),
                      SamplePoint(s1, to, y), Point{0, 1, 0});
    }
}

// An upright box from (x0, z0) to (x1, z1), h high, its four sides and top.
void AddBox(std::vector<Point>& points, std::vector<std::uint16_t>& indices, float x0, float z0, float x1, float z1,
            float h) {
    const float cx = (x0 + x1) / 2.0f, cz = (z0 + z1) / 2.0f;
    const float c[5][2] = {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}, {x0, z0}};
    for (int k = 0; k < 4; ++k) {
        const float mx = (c[k][0] + c[k + 1][0]) / 2.0f, mz = (c[k][1] + c[k + 1][1]) / 2.0f;
        AddFacingQuad(points, indices, Point{c[k][0], 0, c[k][1]}, Point{c[k + 1][0], 0, c[k + 1][1]},
                      Point{c[k][0], h, c[k][1]}, Point{c[k + 1][0], h, c[k + 1][1]}, Point{mx - cx, 0, mz - cz});
    }
    AddFacingQuad(points, indices, Point{x0, h, z0}, Point{x1, h, z0}, Point{x0, h, z1}, Point{x1, h, z1}, Point{0, 1, 0});
}

// A tree: a trunk and a crown of two crossed upright diamonds.
void AddTree(std::vector<Point>& trunks, std::vector<std::uint16_t>& trunkIndices, std::vector<Point>& crowns,
             std::vector<std::uint16_t>& crownIndices, float x, float z, float h) {
    AddBox(trunks, trunkIndices, x - 0.4f, z - 0.4f, x + 0.4f, z + 0.4f, 0.35f * h);
    for (int axis = 0; axis < 2; ++axis) {
        const float dx = axis == 0 ? 0.3f * h : 0.0f, dz = axis == 0 ? 0.0f : 0.3f * h;
        for (float side : {-1.0f, 1.0f}) {
            // Both faces, so that the crown shows from every side.
            const Point facing{axis == 0 ? 0.0f : side, 0.0f, axis == 0 ? side : 0.0f};
            AddFacingQuad(crowns, crownIndices, Point{x - dx, 0.55f * h, z - dz}, Point{x, 0.25f * h, z},
                          Point{x, h, z}, Point{x + dx, 0.55f * h, z + dz}, facing);
        }
    }
}

} // namespace

BdaeFile TrackMainSection() {
    const float lap = SampleLapLength();
    std::vector<Point> road, verge, lines, red, white, barrier, posts, block, tree, trunk, stand;
    std::vector<std::uint16_t> roadIndices, vergeIndices, lineIndices, redIndices, whiteIndices, barrierIndices,
        postIndices, blockIndices, treeIndices, trunkIndices, standIndices;
    // The asphalt from wall to wall over the grass, which reaches the
    // horizon's haze.
    AddRoadStrip(road, roadIndices, 0.0f, lap, -kSampleRoadHalfWidth, kSampleRoadHalfWidth, 0.0f);
    AddFloorQuad(verge, vergeIndices, -600, -600, 600, 600, kSampleVergeHeight);
    // White edge lines half a metre inside the walls, a dashed centre line
    // (3 m dashes, 6 m apart) on the straights and round the bends.
    for (float side : {-1.0f, 1.0f})
        AddRoadStrip(lines, lineIndices, 0.0f, lap, side * (kSampleRoadHalfWidth - 1.0f),
                     side * (kSampleRoadHalfWidth - 1.4f), 0.02f);
    for (float s = 0.0f; s + 3.0f < lap; s += 9.0f) AddRoadStrip(lines, lineIndices, s, s + 3.0f, -0.15f, 0.15f, 0.02f);
    // The drag race's finish line: a white band a metre deep across the
    // road between the edge lines.
    AddRoadStrip(lines, lineIndices, kSampleDragFinish - 0.5f, kSampleDragFinish + 0.5f, -(kSampleRoadHalfWidth - 1.0f),
                 kSampleRoadHalfWidth - 1.0f, 0.02f);
    // Kerbs on both edges of every bend, red and white blocks 3 m long.
    const float side = 2.0f * kHalfStraight + kBendLength;
    for (int k = 0; k < 4; ++k) {
        const float start = kHalfStraight + static_cast<float>(k) * side - 6.0f;
        const int blocks = static_cast<int>((kBendLength + 12.0f) / 3.0f);
        for (int j = 0; j < blocks; ++j) {
            const float s0 = start + 3.0f * static_cast<float>(j);
            for (float edge : {-1.0f, 1.0f}) {
                auto& points = j % 2 == 0 ? red : white;
                auto& indices = j % 2 == 0 ? redIndices : whiteIndices;
                AddRoadStrip(points, indices, s0, s0 + 3.0f, edge * (kSampleRoadHalfWidth - 1.0f),
                             edge * kSampleRoadHalfWidth, 0.03f);
            }
        }
    }
    // The start and finish line across the road at the lap start: a band of
    // black and white squares, two rows deep, a node of its own.
    std::vector<Point> band;
    std::vector<std::uint16_t> bandIndices;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 30; ++column) {
            if ((row + column) % 2 != 0) continue;  // the asphalt shows between
            const float z0 = -kSampleRoadHalfSide - kSampleRoadHalfWidth + static_cast<float>(column);
            const float x0 = static_cast<float>(row) - kStartBandHalfDepth;
            AddFloorQuad(band, bandIndices, x0, z0, x0 + 1.0f, z0 + 1.0f, 0.04f);
        }
    // Barriers along both walls: a blue rail a metre high facing the road,
    // on white posts every 10 m.
    const std::vector<float> stations = SampleStations(2.0f * kHalfStraight, 18);
    for (std::size_t k = 0; k < stations.size(); ++k) {
        const float a = stations[k];
        const float b = k + 1 < stations.size() ? stations[k + 1] : lap;
        for (float w : {-kSampleRoadHalfWidth, kSampleRoadHalfWidth}) {
            const Point centre = SamplePoint((a + b) / 2.0f, 0.0f), middle = SamplePoint((a + b) / 2.0f, w);
            AddFacingQuad(barrier, barrierIndices, SamplePoint(a, w, 0.4f), SamplePoint(b, w, 0.4f),
                          SamplePoint(a, w, 1.0f), SamplePoint(b, w, 1.0f),
                          Point{centre[0] - middle[0], 0.0f, centre[2] - middle[2]});
        }
    }
    for (float s = 0.0f; s < lap; s += 10.0f)
        for (float w : {-kSampleRoadHalfWidth - 0.1f, kSampleRoadHalfWidth + 0.1f}) {
            const Point p = SamplePoint(s, w);
            AddBox(posts, postIndices, p[0] - 0.1f, p[2] - 0.1f, p[0] + 0.1f, p[2] + 0.1f, 1.0f);
        }
    // Scenery: the low block inside the loop, a grandstand outside the start
    // straight, trees round the circuit.
    AddWallQuad(block, blockIndices, -20, 0, 20, 0);
    AddWallQuad(block, blockIndices, 0, -20, 0, 20);
    for (int step = 0; step < 5; ++step) {
        const float z = -kSampleRoadHalfSide - kSampleRoadHalfWidth - 8.0f - 3.0f * static_cast<float>(step);
        AddBox(stand, standIndices, -40.0f, z - 3.0f, 40.0f, z, 1.5f + 1.5f * static_cast<float>(step));
    }
    const float trees[][3] = {{-40, -40, 9},   {35, -45, 11},  {45, 30, 8},     {-30, 45, 10},   {0, 50, 12},
                              {150, -60, 12},  {160, 20, 10},  {150, 90, 9},    {60, 160, 11},   {-20, 150, 10},
                              {-90, 165, 12},  {-160, 70, 9},  {-150, -20, 11}, {-165, -110, 10}, {-80, -160, 12},
                              {90, -165, 10},  {170, -150, 9}, {-50, 0, 8},     {50, -5, 9},     {10, -55, 8}};
    for (const auto& t : trees) AddTree(trunk, trunkIndices, tree, treeIndices, t[0], t[1], t[2]);
    BdaeNode grid;
    grid.id = grid.name = grid.sid = "CarDummy_05";
    grid.position = {-24.0f, 0.0f, -kSampleRoadHalfSide - 4.0f};
    grid.rotation = GridRotation(false);
    // The sun, high over the far end of the start straight.
    BdaeNode sun;
    sun.id = sun.name = sun.sid = "Sky_sun";
    sun.position = kSampleSunPosition;
    BdaeFile file = SceneOf({{"road_mesh", 0, -1, ColouredMesh(road, roadIndices, {88, 88, 92, 255})},
                             {"verge_mesh", 0, -1, ColouredMesh(verge, vergeIndices, {70, 130, 55, 255})},
                             {"line_mesh", 0, -1, ColouredMesh(lines, lineIndices, {240, 240, 240, 255})},
                             {"kerb_red_mesh", 0, -1, ColouredMesh(red, redIndices, {210, 30, 30, 255})},
                             {"kerb_white_mesh", 0, -1, ColouredMesh(white, whiteIndices, {245, 245, 245, 255})},
                             {"start_line_mesh", 0, -1, ColouredMesh(band, bandIndices, {245, 245, 245, 255})},
                             {"barrier_mesh", 0, -1, ColouredMesh(barrier, barrierIndices, {40, 80, 200, 255})},
                             {"post_mesh", 0, -1, ColouredMesh(posts, postIndices, {230, 230, 230, 255})},
                             {"stand_mesh", 0, -1, ColouredMesh(stand, standIndices, {150, 150, 160, 255})},
                             {"lod_mesh", 0, -1, ColouredMesh(block, blockIndices, {120, 120, 120, 255})},
                             {"trunk_mesh", 0, -1, ColouredMesh(trunk, trunkIndices, {110, 75, 40, 255})},
                             {"tree_mesh", 0, -1, ColouredMesh(tree, treeIndices, {40, 140, 40, 255})}},
                            {MeshNode("Track_road", "road_mesh", "road_material"),
                             MeshNode("Verge_grass", "verge_mesh", "scenery_material"),
                             MeshNode("Lines_paint", "line_mesh", "scenery_material"),
                             MeshNode("Kerb_red", "kerb_red_mesh", "scenery_material"),
                             MeshNode("Kerb_white", "kerb_white_mesh", "scenery_material"),
                             MeshNode("StartLine_paint", "start_line_mesh", "scenery_material"),
                             MeshNode("Barrier_rail", "barrier_mesh", "scenery_material"),
                             MeshNode("Barrier_posts", "post_mesh", "scenery_material"),
                             MeshNode("Trunks", "trunk_mesh", "scenery_material"),
                             MeshNode("Trees", "tree_mesh", "scenery_material"),
                             MeshNode("LOD_low", "lod_mesh"), MeshNode("Tree_low", "tree_mesh"),
                             MeshNode("Stands", "stand_mesh", "scenery_material"),
                             MeshNode("Flags_node", "tree_mesh"), MeshNode("Water_reflection", "tree_mesh"), grid, sun},
                            {{"road_material", "", "#TrackRoad-fx", {}, 0}, {"scenery_material", "", "#TrackRoad-fx", {}, 0}});
    file.effects = {MakeEngineEffectFiles().roadEffect};
    // The road projects the car's headlight pool; the game loads that
    // texture (by its name) without mip levels.
    file.images = {{"front_light_image", FrontLightTextureName(), 0, 0}};
    BdaeParameter pool;
    pool.name = "ProjTexSampler";
    pool.word08 = 11; // sampler2D
    pool.samplerImages = {0};
    file.materials[0].settings = {pool};
    return file;
}

std::string FrontLightTextureName() { return "frontlights_projtex.tga"; }

TgaFile FrontLightPoolImage() {
    // Brightest (160) at the centre, black from 12 texels out, so that the
    // clamped lookups beyond the projector's cone read black.
    constexpr int kSide = 32;
    TgaFile tga;
    tga.width = tga.height = kSide;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const float r = std::hypot(static_cast<float>(x) - 15.5f, static_cast<float>(y) - 15.5f) / 12.0f;
            const auto v = static_cast<std::uint8_t>(r >= 1.0f ? 0.0f : 160.0f * (1.0f - r * r));
            tga.pixels.insert(tga.pixels.end(), {v, v, v, 255});
        }
    return tga;
}

BdaeFile CircuitPieceSection(const std::vector<std::array<float, 3>>& posts) {
    std::vector<Point> road, grass, hills, pool, post;
    std::vector<std::uint16_t> roadIndices, grassIndices, hillIndices, poolIndices, postIndices;
    for (int k = 0; k < 20; ++k) {
        const float z0 = -100.0f + 30.0f * static_cast<float>(k);
        AddFloorQuad(road, roadIndices, -7, z0, 7, z0 + 30, 0);
        AddFloorQuad(grass, grassIndices, -80, z0, -7, z0 + 30, -0.05f);
        AddFloorQuad(grass, grassIndices, 7, z0, 80, z0 + 30, -0.05f);
    }
    // The hills stand upright across the road, facing it.
    for (int k = 0; k < 6; ++k) {
        const float x0 = -300.0f + 100.0f * static_cast<float>(k), x1 = x0 + 100.0f;
        const float top = k % 2 == 0 ? 60.0f : 45.0f;
        AddFacingQuad(hills, hillIndices, Point{x0, 0, 260}, Point{x1, 0, 260}, Point{x0, top, 260},
                      Point{x1, top, 260}, Point{0, 0, -1});
    }
    // Ridges along both sides, leaning back 40 m: the far scenery's box
    // reaches the near band, as a whole track's does.
    for (int k = 0; k < 6; ++k) {
        const float z0 = -100.0f + 100.0f * static_cast<float>(k), z1 = z0 + 100.0f;
        for (float side : {-1.0f, 1.0f})
            AddFacingQuad(hills, hillIndices, Point{side * 120, 0, z0}, Point{side * 120, 0, z1},
                          Point{side * 160, 30, z0}, Point{side * 160, 30, z1}, Point{-side, 1, 0});
    }
    // The pool stands half a metre over the road: the road's transparent
    // pass draws it in a depth range of its own.
    AddFloorQuad(pool, poolIndices, 1, 10, 6, 40, 0.5f);
    // A post: an upright face towards -Z.
    AddFacingQuad(post, postIndices, Point{-1, 0, 0}, Point{1, 0, 0}, Point{-1, 4, 0}, Point{1, 4, 0}, Point{0, 0, -1});
    // The scenery draws its vertex colours through the road effect too, under
    // a material of its own that no projector reaches.
    std::vector<BdaeNode> nodes = {MeshNode("Circuit_road", "circuit_road_mesh", "road_material"),
                                   MeshNode("Verge_grass", "verge_mesh", "scenery_material"),
                                   MeshNode("Hills_low", "hill_mesh", "scenery_material"),
                                   MeshNode("Puddle_reflection", "pool_mesh", "scenery_material")};
    for (std::size_t i = 0; i < posts.size(); ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "Post_%03zu_node", i);
        BdaeNode node = MeshNode(name, "post_mesh", "scenery_material");
        node.position = posts[i];
        nodes.push_back(node);
    }
    BdaeFile file = SceneOf({{"circuit_road_mesh", 0, -1, ColouredMesh(road, roadIndices, {80, 80, 85, 255})},
                             {"verge_mesh", 0, -1, ColouredMesh(grass, grassIndices, {60, 120, 50, 255})},
                             {"hill_mesh", 0, -1, ColouredMesh(hills, hillIndices, {120, 110, 70, 255})},
                             {"pool_mesh", 0, -1, ColouredMesh(pool, poolIndices, {150, 190, 230, 255})},
                             {"post_mesh", 0, -1, ColouredMesh(post, postIndices, {230, 40, 30, 255})}},
                            std::move(nodes),
                            {{"road_material", "", "#TrackRoad-fx", {}, 0},
                             {"scenery_material", "", "#TrackRoad-fx", {}, 0}});
    file.effects = {MakeEngineEffectFiles().roadEffect};
    return file;
}

BdaeFile CarStandInScene() {
    std::vector<Point> car;
    std::vector<std::uint16_t> indices;
    AddFacingQuad(car, indices, Point{-1, 0, -2}, Point{1, 0, -2}, Point{-1, 1.4f, -2}, Point{1, 1.4f, -2},
                  Point{0, 0, -1});
    AddFloorQuad(car, indices, -1, -2, 1, 2, 1.4f);
    BdaeFile file = SceneOf({{"car_mesh", 0, -1, ColouredMesh(car, indices, {40, 70, 200, 255})}},
                            {MeshNode("Car_standin", "car_mesh", "car_material")},
                            {{"car_material", "", "#TrackRoad-fx", {}, 0}});
    file.effects = {MakeEngineEffectFiles().roadEffect};
    return file;
}

const std::vector<std::string>& TrafficTextureNames() {
    static const std::vector<std::string> names = {"traffic_forklift.tga", "traffic_hatch.tga", "traffic_suv.tga",
                                                   "traffic_taxi.tga", "traffic_van.tga"};
    return names;
}

std::vector<std::uint8_t> TrafficTexturesArchive() {
    static constexpr std::array<std::uint8_t, 3> kColours[5] = {
        {230, 180, 20}, {200, 40, 40}, {40, 40, 40}, {240, 200, 0}, {230, 230, 230}};
    ZipWriter zip;
    for (std::size_t kind = 0; kind < TrafficTextureNames().size(); ++kind) {
        TgaFile tga;
        tga.width = tga.height = 4;
        const auto& c = kColours[kind];
        for (int i = 0; i < 16; ++i) tga.pixels.insert(tga.pixels.end(), {c[2], c[1], c[0], 255});
        zip.addDeflated(TrafficTextureNames()[kind], WriteTga(tga));
    }
    return zip.bytes();
}

std::vector<std::string> TrackSceneTextures() { return {"track_road.tga", "track_verge.tga"}; }

BdaeFile FailedDriftScene() {
    std::vector<Point> sign;
    std::vector<std::uint16_t> indices;
    AddWallQuad(sign, indices, -1, 0, 1, 0);
    BdaeFile file = SceneOf({{"sign_mesh", 0, -1, ColouredMesh(sign, indices, {255, 60, 20, 255})}},
                            {MeshNode("failed_drift_sign", "sign_mesh")});
    file.defaultClip = {"", 0, 1000};
    file.clips = {{"failed_drift", 0, 1000}};
    BdaeAnimation track;
    track.id = "sign_anim";
    track.targetId = "failed_drift_sign";
    track.targetType = 28;
    track.samplers = {BdaeSampler{}};
    track.samplers[0].keyArrayIndex = 0;
    track.samplers[0].valueArrayIndex = 1;
    file.animations = {track};
    file.segments = std::vector<BdaeSegment>{
        {0, 1000000, BdaeKeyData({KeyVector(std::vector<std::int32_t>{0, 1000}), KeyVector(std::vector<float>{0, 1})})}};
    return file;
}

BdaeFile TrackMainScene() {
    // A block of scenery inside the loop, standing in the view across it.
    std::vector<Point> block;
    std::vector<std::uint16_t> indices;
    AddWallQuad(block, indices, -20, 0, 20, 0);
    AddWallQuad(block, indices, 0, -20, 0, 20);
    return SceneOf({{"lod_mesh", 0, -1, ColouredMesh(block, indices, {120, 120, 120, 255})}},
                   {MeshNode("LOD_low", "lod_mesh")});
}

float SampleLapLength() { return 8.0f * kHalfStraight + 4.0f * kBendLength; }

void SamplePointAt(float distance, float outward, std::array<float, 3>& position, std::array<float, 3>& direction) {
    const float lap = SampleLapLength();
    // From the start of the straight nearest -Z.
    float u = std::fmod(distance + kHalfStraight, lap);
    if (u < 0.0f) u += lap;
    const float side = 2.0f * kHalfStraight + kBendLength;
    const int k = std::min(3, static_cast<int>(u / side));
    const float t = u - static_cast<float>(k) * side;
    float x, z, dx, dz;
    if (t < 2.0f * kHalfStraight) {
        x = -kHalfStraight + t, z = -kSampleRoadHalfSide, dx = 1.0f, dz = 0.0f;
    } else {
        const float a = (t - 2.0f * kHalfStraight) / kSampleBendRadius - kCircuitPi / 2.0f;
        x = kHalfStraight + kSampleBendRadius * std::cos(a), z = -kHalfStraight + kSampleBendRadius * std::sin(a);
        dx = -std::sin(a), dz = std::cos(a);
    }
    // Side k is side 0 turned k quarter turns: (x, z) to (-z, x) each.
    for (int turn = 0; turn < k; ++turn) {
        x = -std::exchange(z, x);
        dx = -std::exchange(dz, dx);
    }
    position = {x + outward * dz, 0.0f, z - outward * dx};
    direction = {dx, 0.0f, dz};
}

std::vector<float> SampleLineStations() {
    // The last node stands at the start band's near edge, just short of the
    // lap start: driven the other way round, the line starts there, so that
    // a reversed race, too, counts its laps on the painted band.
    std::vector<float> stations = SampleStations(30.0f, 6);
    stations.push_back(SampleLapLength() - kStartBandHalfDepth);
    return stations;
}

float OvalLapLength() { return 2.0f * (kOvalStraight + kCircuitPi * kOvalRadius); }

void OvalPointAt(float distance, float right, std::array<float, 3>& position, std::array<float, 3>& direction) {
    const float lap = OvalLapLength();
    float s = std::fmod(distance, lap);
    if (s < 0.0f) s += lap;
    const float half = kOvalStraight / 2.0f;
    const float turn = kCircuitPi * kOvalRadius;
    float x, z, dx, dz;
    if (s < kOvalStraight) {
        x = kOvalRadius, z = -half + s, dx = 0.0f, dz = 1.0f;
    } else if (s < kOvalStraight + turn) {
        const float a = (s - kOvalStraight) / kOvalRadius;
        x = kOvalRadius * std::cos(a), z = half + kOvalRadius * std::sin(a);
        dx = -std::sin(a), dz = std::cos(a);
    } else if (s < 2.0f * kOvalStraight + turn) {
        x = -kOvalRadius, z = half - (s - kOvalStraight - turn), dx = 0.0f, dz = -1.0f;
    } else {
        const float a = kCircuitPi + (s - 2.0f * kOvalStraight - turn) / kOvalRadius;
        x = kOvalRadius * std::cos(a), z = -half + kOvalRadius * std::sin(a);
        dx = -std::sin(a), dz = std::cos(a);
    }
    // Right of the travel (dx, dz) is (dz, -dx).
    position = {x + right * dz, 0.0f, z - right * dx};
    direction = {dx, 0.0f, dz};
}

BdaeFile OvalCollisionScene() {
    std::vector<Point> floor, walls;
    std::vector<std::uint16_t> floorIndices, wallIndices;
    const std::vector<float> stations = OvalStations(50.0f, 48);
    for (std::size_t k = 0; k < stations.size(); ++k) {
        const float a = stations[k];
        const float b = k + 1 < stations.size() ? stations[k + 1] : OvalLapLength();
        AddFacingQuad(floor, floorIndices, OvalPoint(a, -kOvalFloorOffset), OvalPoint(b, -kOvalFloorOffset),
                      OvalPoint(a, kOvalFloorOffset), OvalPoint(b, kOvalFloorOffset), Point{0, 1, 0});
        // Both edges face the centre line.
        for (float side : {-1.0f, 1.0f}) {
            const float w = side * kOvalWallOffset;
            Point pa = OvalPoint(a, w), pb = OvalPoint(b, w);
            Point ta = pa, tb = pb;
            ta[1] = tb[1] = kOvalWallHeight;
            const Point middle = OvalPoint((a + b) / 2.0f, w), centre = OvalPoint((a + b) / 2.0f, 0.0f);
            AddFacingQuad(walls, wallIndices, pa, pb, ta, tb,
                          Point{centre[0] - middle[0], 0.0f, centre[2] - middle[2]});
        }
    }
    const std::array<std::uint8_t, 4> grey{200, 200, 200, 255};
    return SceneOf({{"oval_floor_mesh", 0, -1, ColouredMesh(floor, floorIndices, grey)},
                    {"oval_wall_mesh", 0, -1, ColouredMesh(walls, wallIndices, grey)}},
                   {MeshNode("Collision_Floor", "oval_floor_mesh", "asphalt"),
                    MeshNode("Collision_Wall", "oval_wall_mesh")},
                   {{"asphalt", "", "#none", {}, -1}});
}

BdaeFile OvalRampCollisionScene(const std::vector<OvalRamp>& ramps) {
    // Every ramp's foot and top start a floor piece, so that a piece lies
    // either on a ramp or on the ground.
    std::vector<float> stations = OvalStations(50.0f, 48);
    for (const OvalRamp& ramp : ramps) stations.insert(stations.end(), {ramp.start, ramp.start + ramp.length});
    std::sort(stations.begin(), stations.end());
    stations.erase(std::unique(stations.begin(), stations.end()), stations.end());
    std::vector<Point> floor;
    std::vector<std::uint16_t> indices;
    for (std::size_t k = 0; k < stations.size(); ++k) {
        const float a = stations[k];
        const float b = k + 1 < stations.size() ? stations[k + 1] : OvalLapLength();
        const OvalRamp* on = nullptr;
        for (const OvalRamp& ramp : ramps)
            if (a >= ramp.start && b <= ramp.start + ramp.length) on = &ramp;
        const auto at = [on](float s, float right) {
            Point p = OvalPoint(s, right);
            if (on) p[1] = on->height * (s - on->start) / on->length;
            return p;
        };
        AddFacingQuad(floor, indices, at(a, -kOvalFloorOffset), at(b, -kOvalFloorOffset), at(a, kOvalFloorOffset),
                      at(b, kOvalFloorOffset), Point{0, 1, 0});
    }
    BdaeFile file = OvalCollisionScene();
    for (BdaeGeometry& geometry : file.geometries)
        if (geometry.id == "oval_floor_mesh") geometry.mesh = ColouredMesh(floor, indices, {200, 200, 200, 255});
    return file;
}

BdaeFile OvalExtraScene() {
    std::vector<Point> route;
    for (float s : OvalStations(50.0f, 24)) route.push_back(OvalPoint(s, 0.0f));
    return SceneOf({SplineGeometry("oval_route_mesh", route)}, {MeshNode("CENTER_ROUTE", "oval_route_mesh")});
}

BdaeFile FailedDriftAnimation(std::int32_t lengthMs) {
    BdaeFile file;
    SetOneFloatClip(file, "spin", lengthMs, "spin_track", "spin");
    return file;
}

} // namespace testsupport
