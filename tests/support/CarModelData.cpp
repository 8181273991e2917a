#include "support/CarModelData.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "support/EngineEffectFiles.h"
#include "support/ImageFileWriters.h"
#include "support/PositionNormalMesh.h"

namespace testsupport {

namespace {

const char* const kKitSides[4] = {"front", "right", "back", "left"};

BdaeNode NamedNode(const std::string& name, std::vector<BdaeInstance> instances = {}) {
    BdaeNode node;
    node.id = node.name = node.sid = name;
    node.instances = std::move(instances);
    return node;
}

BdaeInstance Instance(std::int32_t kind, const std::string& url) {
    BdaeInstance instance;
    instance.kind = kind;
    instance.url = "#" + url;
    BdaeMaterialBinding binding;
    binding.url = "#car_paint";
    instance.bindings = {binding};
    return instance;
}

// A small quad-less triangle, raised by `lift` (the damage target dents it).
BdaeMesh KitMesh(float lift) {
    return PositionNormalMesh(3, [lift](std::uint32_t v, float* out) {
        const float p[3][3] = {{0, lift, 0}, {1, lift, 0}, {0, lift, 1}};
        for (int c = 0; c < 3; ++c) out[c] = p[v][c];
        out[3] = 0;
        out[4] = 1;
        out[5] = 0;
    });
}

// A textured triangle (positions, normals and texture coordinates over the
// whole image) for the body node.
BdaeMesh BodyMesh() {
    BdaeMesh m;
    m.vertexCount = 3;
    m.stride = 32;
    m.offsets = {0, 12, 24};
    m.valueTypes = {6, 6, 6};
    m.componentCounts = {3, 3, 2};
    m.dequantisation = {std::nullopt, std::nullopt, std::nullopt};
    const float vertices[3][8] = {{0, 0.5f, 0, 0, 1, 0, 0, 0}, {1, 0.5f, 0, 0, 1, 0, 1, 0}, {0, 0.5f, 1, 0, 1, 0, 0, 1}};
    m.vertexData.resize(sizeof vertices);
    std::memcpy(m.vertexData.data(), vertices, sizeof vertices);
    BdaePrimitiveGroup group;
    group.streams[0] = 0;
    group.streams[1] = 1;
    group.streams[4] = 2; // TexCoord0
    group.lastVertex = 2;
    group.indexCount = 3;
    group.indices = {0, 0, 1, 0, 2, 0};
    m.groups = {group};
    return m;
}

BdaeFile SceneWith(std::vector<BdaeNode> nodes) {
    BdaeFile file;
    file.materials = {{"car_paint"}};
    file.visualScenes = {{"scene", "Scene", std::move(nodes)}};
    BdaeInstance scene;
    scene.kind = 6;
    scene.url = "#scene";
    file.sceneInstances = {scene};
    return file;
}

} // namespace

const char* CarModelFileEnding(CarModelKind kind) {
    switch (kind) {
    case CarModelKind::HiRes: return "_hires.bdae";
    case CarModelKind::FullRes: return "_fullres.bdae";
    default: return "_fullres_nodamage.bdae";
    }
}

std::vector<std::string> CarModelPartNames(CarModelKind kind) {
    const std::string res = kind == CarModelKind::HiRes ? "hires" : "fullres";
    std::vector<std::string> names;
    if (kind == CarModelKind::HiRes) {
        names.push_back("HiRes");
    } else {
        names.insert(names.end(), {"FullRes", "LowRes", "BoxRes"});
    }
    names.insert(names.end(), {"GlowHeadlightL", "GlowHeadlightR", "GlowBacklightL", "GlowBacklightR", "dummy_hud",
                               "dummy_ParticleWheelFL", "dummy_ParticleWheelFR", "dummy_ParticleWheelBL",
                               "dummy_ParticleWheelBR", "dummy_particle_height", "dummy_driver_seat",
                               "dummy_jump_damage"});
    for (const char* dummy : {"dummy_ParticleFireL_", "dummy_ParticleFireR_", "dummy_HeadlightL_", "dummy_HeadlightR_",
                              "dummy_BacklightL_", "dummy_BacklightR_"})
        for (int v = 1; v <= 3; ++v) names.push_back(dummy + std::to_string(v));
    for (const char* part : {"windows_", "Rim_FL_", "Rim_FR_", "Rim_BL_", "Rim_BR_", "Wheel_FL_", "Wheel_FR_",
                             "Wheel_BL_", "Wheel_BR_"})
        names.push_back(part + res);
    for (const char* side : kKitSides)
        for (int v = 1; v <= 3; ++v) names.push_back(std::string(side) + "_" + std::to_string(v) + "_" + res);
    for (const char* side : kKitSides) names.push_back(std::string(side) + "_damage_" + res);
    return names;
}

BdaeFile CarModelFile(CarModelKind kind, const std::vector<std::string>& leaveOut, const std::string& bodyTexture) {
    const bool damage = kind != CarModelKind::FullResNoDamage;
    std::vector<BdaeNode> nodes;
    std::vector<BdaeGeometry> geometries = {{"kit_shape", 0, -1, KitMesh(0.0f)}, {"kit_dent", 0, -1, KitMesh(-0.2f)}};
    std::vector<BdaeController> controllers;
    for (const std::string& name : CarModelPartNames(kind)) {
        if (std::find(leaveOut.begin(), leaveOut.end(), name) != leaveOut.end()) continue;
        const bool kitPiece = std::any_of(std::begin(kKitSides), std::end(kKitSides), [&](const char* side) {
            const std::string prefix = std::string(side) + "_";
            return name.compare(0, prefix.size(), prefix) == 0 && name.find("_damage_") == std::string::npos;
        });
        if (kitPiece && damage) {
            BdaeController morph;
            morph.kind = 1;
            morph.id = name + "-mesh-morpher";
            morph.morphBase = "#kit_shape";
            morph.morphTargets = {1};
            morph.morphWeights = {0.5f};
            controllers.push_back(morph);
            nodes.push_back(NamedNode(name, {Instance(2, morph.id)}));
        } else if (kitPiece) {
            nodes.push_back(NamedNode(name, {Instance(3, "kit_shape")}));
        } else if (!bodyTexture.empty() && (name == "HiRes" || name == "FullRes")) {
            BdaeInstance body = Instance(3, "body_shape");
            body.bindings[0].url = "#car_body";
            body.bindings[0].index = 1; // the file's second material
            nodes.push_back(NamedNode(name, {body}));
        } else {
            nodes.push_back(NamedNode(name));
        }
    }
    // An unnamed helper node stays where it is.
    nodes.push_back(NamedNode(""));
    BdaeFile file = SceneWith(std::move(nodes));
    file.geometries = std::move(geometries);
    file.controllers = std::move(controllers);
    if (!bodyTexture.empty()) {
        file.geometries.push_back({"body_shape", 0, -1, BodyMesh()});
        file.images = {{"car_body_image", bodyTexture, 0, 0}};
        file.effects = {MakeEngineEffectFiles().carEffect};
        BdaeParameter diffuse;
        diffuse.name = "DiffSampler";
        diffuse.word08 = 11; // sampler2D
        diffuse.samplerImages = {0};
        file.materials.push_back({"car_body", "", "#CarPaint-fx", {diffuse}, 0});
    }
    return file;
}

std::string CarBodyTextureName(const std::string& stem) { return stem + "_Body.NOPVR.tga"; }

int CarBodyGrey(int x, int width) { return 64 + x * 128 / width; }

std::array<std::uint8_t, 3> CarMaskWeights(int x) {
    if (x < 3) return {0, 255, 0};
    if (x < 6) return {0, 0, 255};
    return {255, 0, 0};
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> CarBodyImageFiles(const std::string& stem) {
    auto body = [](std::uint16_t size) {
        TgaFile tga;
        tga.width = tga.height = size;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const auto grey = static_cast<std::uint8_t>(CarBodyGrey(x, size));
                tga.pixels.insert(tga.pixels.end(), {grey, grey, grey, 255});
            }
        return WriteTga(tga);
    };
    TgaFile mask;
    mask.width = mask.height = 8;
    mask.depth = 24;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const std::array<std::uint8_t, 3> w = CarMaskWeights(x);
            mask.pixels.insert(mask.pixels.end(), {w[2], w[1], w[0]}); // blue, green, red
        }
    const std::vector<std::uint8_t> maskBytes = WriteTga(mask);
    return {{CarBodyTextureName(stem), body(8)},
            {stem + "_Body.tga", body(8)},
            {stem + "_Body1024.tga", body(16)},
            {stem + "_mask.NOPVR.tga", maskBytes},
            {stem + "_Mask.tga", maskBytes}};
}

BdaeFile CarModelSection() {
    BdaeFile file = SceneWith({NamedNode("Interior")});
    return file;
}

const std::vector<std::string>& DriverModelFileNames() {
    static const std::vector<std::string> names = {
        "Objects/driver_ace.bdae",   "Objects/driver_blaze.bdae", "Objects/driver_dusty.bdae",
        "Objects/driver_flint.bdae", "Objects/driver_gale.bdae",  "Objects/driver_jinx.bdae",
        "Objects/driver_knox.bdae",  "Objects/driver_nova.bdae",  "Objects/driver_rook.bdae",
        "Objects/driver_vega.bdae"};
    return names;
}

BdaeFile DriverModelFile() { return SceneWith({NamedNode("driver")}); }

} // namespace testsupport
