#include "support/GarageSceneData.h"

#include "support/EngineEffectFiles.h"
#include "support/ImageFileWriters.h"
#include "support/RenderSampleData.h"
#include "support/ZipWriter.h"

namespace testsupport {

namespace {

// A flat two-sided quad in the x-z plane with one vertex colour.
BdaeGeometry QuadGeometry(const std::string& id, float halfX, float halfZ, std::uint8_t shade) {
    const std::array<std::uint8_t, 4> colour = {shade, shade, shade, 255};
    const std::vector<Vertex> vertices = {
        {{-halfX, 0, -halfZ}, colour}, {{halfX, 0, -halfZ}, colour}, {{halfX, 0, halfZ}, colour}, {{-halfX, 0, halfZ}, colour}};
    // Both windings, so that the quad shows from either side.
    const BdaeMesh mesh = ColouredMesh(vertices, {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2}, {-halfX, 0, -halfZ, halfX, 0, halfZ});
    return {id, 0, -1, mesh};
}

// A two-sided quad standing upright across z, shaded from `low` at its
// bottom edge to `high` at its top.
BdaeGeometry UprightGeometry(const std::string& id, float halfX, float bottom, float top,
                             std::array<std::uint8_t, 4> low, std::array<std::uint8_t, 4> high) {
    const std::vector<Vertex> vertices = {{{-halfX, bottom, 0}, low},
                                          {{halfX, bottom, 0}, low},
                                          {{halfX, top, 0}, high},
                                          {{-halfX, top, 0}, high}};
    const BdaeMesh mesh = ColouredMesh(vertices, {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2}, {-halfX, bottom, 0, halfX, top, 0});
    return {id, 0, -1, mesh};
}

BdaeNode MeshNode(const std::string& name, const std::string& geometry, float z, float y = 0.0f) {
    BdaeInstance instance;
    instance.kind = 3;
    instance.url = "#" + geometry;
    BdaeMaterialBinding binding;
    binding.url = "#section_material";
    instance.bindings = {binding};
    BdaeNode node;
    node.id = node.name = node.sid = name;
    node.position = {0, y, z};
    node.instances = {instance};
    return node;
}

BdaeNode Dummy(const std::string& name, std::array<float, 3> position) {
    BdaeNode node;
    node.id = node.name = node.sid = name;
    node.position = position;
    return node;
}

BdaeFile SectionFile(std::vector<BdaeGeometry> geometries, std::vector<BdaeNode> nodes) {
    BdaeFile file;
    file.geometries = std::move(geometries);
    file.materials = {{"section_material", "DefaultEffects.bdae", std::string("#") + kBuiltInEffectNames[0], {}, -1}};
    file.visualScenes = {{"scene", "Scene", std::move(nodes)}};
    BdaeInstance scene;
    scene.kind = 6;
    scene.url = "#scene";
    file.sceneInstances = {scene};
    return file;
}

std::vector<std::uint8_t> SectionTexture(std::uint8_t shade) {
    TgaFile tga;
    tga.width = tga.height = 4;
    for (int i = 0; i < 16; ++i) tga.pixels.insert(tga.pixels.end(), {shade, shade, shade, 255});
    return WriteTga(tga);
}

// The grounds lie a few centimetres apart in height, so that where they
// overlap the depth test shows one of them (the garage's road over the
// scrolling road, the roads over the floor, the floor over the verge)
// instead of stripes of each.
constexpr float kGarageRoadHeight = 0.04f;
constexpr float kRoadHeight = 0.02f;
constexpr float kVergeHeight = -0.05f;

// The distance between the starts of the scrolling road's two sections, as
// the game places them, and how far each reaches past its half of it.
constexpr float kLoopSectionLength = 340.39716f;
constexpr float kLoopSectionOverlap = 0.25f;

// How far beyond the platform the sky stands: past the far end of the
// scrolling road, inside the camera's far plane.
constexpr float kSkyDistance = 600.0f;

} // namespace

std::vector<std::string> GarageStaticNodeNames() {
    std::vector<std::string> names = {"Car_PositionGarage01_node", "Car_PositionGarage02_node",
                                      "Car_PositionGarage03_node", "service_dust_node",
                                      "service_smoke_node",        "Dummy01_garage_camera_node",
                                      "Dummy01_garage_target_node", "camera02_node"};
    for (int g = 0; g < 2; ++g)
        for (int i = 0; i < 4; ++i)
            names.push_back("menu_screen_dummy_slot" + std::to_string(g) + "_0" + std::to_string(i) + "_node");
    return names;
}

BdaeFile GarageStaticSection(const GarageSceneLayout& layout) {
    std::vector<BdaeNode> nodes = {MeshNode("garage_floor", "floor_mesh", 0),
                                   MeshNode("garage_road", "road_mesh", 0, kGarageRoadHeight),
                                   MeshNode("garage_floor_reflection", "floor_mesh", 0),
                                   MeshNode("garage_sky", "sky_mesh", kSkyDistance)};
    const std::vector<std::string> names = GarageStaticNodeNames();
    // The front end's camera: the collada camera on "camera02_node", which
    // stands 9 m before the platform and 4 m to its side at eye height and
    // looks down +z (a camera looks down its node's -z: the node is turned
    // half about y), so that the car on the platform stands on the road right
    // of the menu's buttons, the ground runs off to the horizon and the sky
    // closes the view.
    const std::array<float, 3> eye = {4.0f, 1.5f, -9.0f};
    // The menu slots of both groups, placed from that camera: slot 0 off to
    // the left, 1 in front (near enough for the page to fill most of the
    // screen, its captions readable), 2 and 3 off to the right, each turned
    // half about y so that the camera sees the page quads' drawn side. A
    // page flies in from the left and the one it covers flies out to the
    // right; the pages resting behind the current one (faded at slot 2,
    // gone at 3) stand outside the view, not as small copies in the sky.
    const std::array<float, 3> slots[4] = {{-240, 0, 60}, {0, 0, 24}, {240, 0, 60}, {480, 0, 120}};
    const std::size_t firstSlot = names.size() - 8;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::array<float, 3> at = {static_cast<float>(i), 1.0f, 5.0f};
        if (i < 3) at = layout.carPositions[i];
        if (names[i] == "camera02_node") at = eye;
        // The garage's camera circles its target at the camera dummy's
        // distance and the sum of their heights, looking where the camera
        // node looks (along +z): at the first yaw it stands 5.5 m before the
        // car on the platform, 1.6 m up.
        if (names[i] == "Dummy01_garage_target_node") at = {-1.0f, 0.6f, -5.5f};
        if (names[i] == "Dummy01_garage_camera_node") at = {-2.0f, 1.0f, -5.5f};
        if (i >= firstSlot) {
            const std::array<float, 3>& offset = slots[(i - firstSlot) % 4];
            at = {eye[0] + offset[0], eye[1] + offset[1], eye[2] + offset[2]};
        }
        nodes.push_back(Dummy(names[i], at));
        // The car on the platform turns its nose three quarters towards the
        // camera (a turn of 215 degrees about y).
        if (names[i] == "Car_PositionGarage01_node") nodes.back().rotation = {0, 0.95372f, 0, -0.30071f};
        if (i >= firstSlot) nodes.back().rotation = {0, 1, 0, 0};
        if (names[i] == "camera02_node") {
            nodes.back().rotation = {0, 1, 0, 0};
            BdaeInstance camera;
            camera.kind = 1;
            camera.url = "#camera02_camera";
            nodes.back().instances = {camera};
        }
    }
    // The sky: dusk blue at the horizon darkening upwards, wider and taller
    // than the view at its distance, its foot below the ground so that it
    // meets the road's far end.
    BdaeFile file = SectionFile({QuadGeometry("floor_mesh", 10, 10, 90), QuadGeometry("road_mesh", 3, 40, 40),
                                 UprightGeometry("sky_mesh", 1500, -80, 700, {70, 90, 140, 255}, {10, 16, 48, 255})},
                                std::move(nodes));
    // A 72 degree vertical field of view (the x field over an aspect of 1).
    file.cameras = {{"camera02_camera", 0, 72, 1, 0.25f, 1000, ""}};
    // The front end's camera sets 1 to 3 play these clips on "camera02_node".
    file.clips = {{"camera_loopable_idle_01", 0, 2000}, {"camera_garage_idle_01", 2000, 4000},
                  {"camera_black_idle_01", 4000, 6000}};
    return file;
}

BdaeFile GarageLoopSection() {
    // The verge reaches far to both sides, so that the ground meets the sky.
    // The game stands its two sections kLoopSectionLength apart, one after
    // the other: each reaches a little past half that length to both ends,
    // so that where they meet they overlap and no line of the sky shows
    // through between them.
    const float halfLength = kLoopSectionLength / 2.0f + kLoopSectionOverlap;
    return SectionFile({QuadGeometry("loop_road_mesh", 3, halfLength, 50), QuadGeometry("verge_mesh", 400, halfLength, 120)},
                       {MeshNode("loop_road", "loop_road_mesh", 0, kRoadHeight), MeshNode("loop_verge", "verge_mesh", 0, kVergeHeight)});
}

std::vector<std::string> GarageSectionTextures(bool loopSection) {
    if (loopSection) return {"menu_loop_road.tga", "menu_verge.tga"};
    return {"menu_garage_floor.tga", "menu_garage_road.tga"};
}

std::vector<std::uint8_t> GarageSectionFile(const BdaeFile& section, const std::vector<std::string>& textures) {
    std::string list;
    for (const std::string& name : textures) list += name + "\r\n";
    BdaeOptions options;
    options.zip = BdaeOptions::Wrapper::Stored;
    options.otherMembers = {{"dependancies.txt", std::vector<std::uint8_t>(list.begin(), list.end())}};
    return BdaeBytes(section, options);
}

bool WriteGarageSceneSample(const std::string& folder, std::string& error) {
    ZipWriter scene;
    scene.addStored("Scene/MenuGarage/menu_staticSection1.bdae",
                    GarageSectionFile(GarageStaticSection(), GarageSectionTextures(false)));
    scene.addStored("Scene/MenuGarage/menu_loopableSection1.bdae",
                    GarageSectionFile(GarageLoopSection(), GarageSectionTextures(true)));
    // The in-game menus' default anchor model: a small flat marker.
    scene.addStored("Scene/CarInteriors/standard_indicator.bdae",
                    GarageSectionFile(SectionFile({QuadGeometry("indicator_mesh", 0.5f, 0.5f, 200)},
                                                  {MeshNode("indicator", "indicator_mesh", 0)}),
                                      {}));
    std::uint8_t shade = 60;
    for (bool loop : {false, true})
        for (const std::string& name : GarageSectionTextures(loop)) scene.addDeflated(name, SectionTexture(shade += 30));
    if (!scene.writeTo(folder + "/Scene.zip")) {
        error = "cannot write " + folder + "/Scene.zip";
        return false;
    }
    return true;
}

} // namespace testsupport
