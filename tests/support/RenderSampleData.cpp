#include "support/RenderSampleData.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <cmath>
#include <cstring>

#include "support/EffectsBinWriter.h"
#include "support/EngineEffectFiles.h"
#include "support/ImageFileWriters.h"
#include "support/TestSupport.h"
#include "support/TrackSampleScenes.h"
#include "support/ZipWriter.h"

namespace testsupport {

BdaeMesh ColouredMesh(const std::vector<Vertex>& vertices, const std::vector<std::uint16_t>& indices,
                      const std::array<float, 6>& box) {
    BdaeMesh mesh;
    mesh.vertexCount = std::uint32_t(vertices.size());
    mesh.stride = 16;
    mesh.offsets = {0, 12};
    mesh.valueTypes = {6, 1};
    mesh.componentCounts = {3, 4};
    mesh.dequantisation = {std::nullopt, std::nullopt};
    mesh.vertexData.assign(vertices.size() * 16, 0);
    for (std::size_t v = 0; v < vertices.size(); ++v) {
        std::memcpy(mesh.vertexData.data() + 16 * v, vertices[v].position.data(), 12);
        std::memcpy(mesh.vertexData.data() + 16 * v + 12, vertices[v].colour.data(), 4);
    }
    BdaePrimitiveGroup group;
    group.streams[2] = 1;  // Color0
    group.firstVertex = 0;
    group.lastVertex = std::uint32_t(vertices.size() - 1);
    group.indexCount = std::uint32_t(indices.size());
    group.indices.assign(reinterpret_cast<const std::uint8_t*>(indices.data()),
                         reinterpret_cast<const std::uint8_t*>(indices.data()) + indices.size() * 2);
    mesh.groups = {group};
    mesh.box = box;
    return mesh;
}

namespace {

// The file's one visual scene "scene", instantiated.
void SetScene(BdaeFile& file, const std::vector<BdaeNode>& nodes) {
    file.visualScenes = {{"scene", "Scene", nodes}};
    BdaeInstance scene;
    scene.kind = 6;
    scene.url = "#scene";
    file.sceneInstances = {scene};
}

} // namespace

std::vector<std::uint8_t> TrailTexture(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    TgaFile tga;
    tga.width = 32;
    tga.height = 8;
    for (int y = 0; y < tga.height; ++y) {
        for (int x = 0; x < tga.width; ++x) {
            const int edge = std::min(x, tga.width - 1 - x);
            const auto alpha = static_cast<std::uint8_t>(edge >= 4 ? 255 : 64 * edge);
            tga.pixels.insert(tga.pixels.end(), {blue, green, red, alpha});
        }
    }
    return WriteTga(tga);
}

namespace {

// One yellow mesh of the given triangles as a node of that name, drawn with
// the first built-in effect of "DefaultEffects.bdae".
BdaeFile YellowObjectFile(const std::string& name, const std::vector<std::array<float, 3>>& positions,
                          const std::vector<std::uint16_t>& indices, const std::array<float, 6>& box) {
    std::vector<Vertex> vertices;
    for (const auto& p : positions) vertices.push_back({{p[0], p[1], p[2]}, {255, 220, 0, 255}});
    BdaeInstance instance;
    instance.kind = 3;
    instance.url = "#" + name + "_mesh";
    BdaeMaterialBinding binding;
    binding.url = "#" + name + "_material";
    instance.bindings = {binding};
    BdaeNode node;
    node.id = node.name = node.sid = name;
    node.instances = {instance};

    BdaeFile file;
    file.geometries = {{name + "_mesh", 0, -1, ColouredMesh(vertices, indices, box)}};
    file.materials = {{name + "_material", "DefaultEffects.bdae", std::string("#") + kBuiltInEffectNames[0], {}, -1}};
    SetScene(file, {node});
    return file;
}

} // namespace

BdaeFile ArrowObjectFile() {
    // Head: a triangle from x -0.5..0.5 at z 0 to the tip at z 0.5; shaft: a
    // quad 0.4 wide from z -0.5 to 0. Both windings, so that the arrow shows
    // from either side.
    return YellowObjectFile("arrow",
                            {{-0.5f, 0, 0}, {0.5f, 0, 0}, {0, 0, 0.5f}, {-0.2f, 0, -0.5f}, {0.2f, 0, -0.5f},
                             {0.2f, 0, 0}, {-0.2f, 0, 0}},
                            {0, 2, 1, 3, 6, 5, 3, 5, 4, 0, 1, 2, 3, 5, 6, 3, 4, 5}, {-0.5f, 0, -0.5f, 0.5f, 0, 0.5f});
}

BdaeFile RaceMarkerFile(const std::string& name, bool clips) {
    // A flat diamond 4 units across, seen from both sides.
    BdaeFile file = YellowObjectFile(name, {{-2, 0, 0}, {0, 0, 2}, {2, 0, 0}, {0, 0, -2}},
                                     {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2}, {-2, 0, -2, 2, 0, 2});
    if (clips) {
        SetOneFloatClip(file, "idle", 1600, name + "_turn", name);
        file.clips = {{"idle", 0, 1000}, {"pickup_anim", 1000, 1600}};
    }
    return file;
}

BdaeFile PropBoxFile(const std::string& name, float half) {
    std::vector<std::array<float, 3>> corners;
    for (int v = 0; v < 8; ++v) corners.push_back({(v & 1) ? half : -half, (v & 2) ? half : -half, (v & 4) ? half : -half});
    const std::vector<std::uint16_t> indices = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                                2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    return YellowObjectFile(name, corners, indices, {-half, -half, -half, half, half, half});
}

BdaeFile DebugRayObjectFile() {
    // A flat ray 100 units along X, 0.5 wide, with a head at its end; both
    // windings.
    return YellowObjectFile("debug_ray",
                            {{0, 0, -0.25f}, {95, 0, -0.25f}, {95, 0, 0.25f}, {0, 0, 0.25f}, {95, 0, -1}, {100, 0, 0},
                             {95, 0, 1}},
                            {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 5}, {0, 0, -1, 100, 0, 1});
}

namespace {

// A box of 8 coloured vertices seen from inside and outside (both windings).
BdaeGeometry ColouredBox(const std::string& id, const std::array<float, 6>& box,
                         const std::array<std::uint8_t, 4>& top, const std::array<std::uint8_t, 4>& bottom) {
    std::vector<Vertex> vertices;
    for (int v = 0; v < 8; ++v)
        vertices.push_back({{box[(v & 1) ? 3 : 0], box[(v & 2) ? 4 : 1], box[(v & 4) ? 5 : 2]}, (v & 2) ? top : bottom});
    // Six faces of two triangles, then the same the other way round.
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    std::vector<std::uint16_t> indices;
    for (const auto& f : faces)
        for (int k : {0, 1, 2, 0, 2, 3}) indices.push_back(std::uint16_t(f[k]));
    for (std::size_t i = 0, n = indices.size(); i < n; i += 3)
        indices.insert(indices.end(), {indices[i], indices[i + 2], indices[i + 1]});
    return {id, 0, -1, ColouredMesh(vertices, indices, box)};
}

BdaeNode MeshNode(const std::string& name, const std::string& geometry) {
    BdaeInstance instance;
    instance.kind = 3;
    instance.url = "#" + geometry;
    BdaeMaterialBinding binding;
    binding.url = "#plain";
    instance.bindings = {binding};
    BdaeNode node;
    node.id = node.name = node.sid = name;
    node.instances = {instance};
    return node;
}

} // namespace

BdaeFile SkySceneFile(float width, float height, float depth) {
    BdaeFile file;
    file.geometries = {
        ColouredBox("dome_mesh", {-width / 2, -height / 2, -depth / 2, width / 2, height / 2, depth / 2},
                    {40, 90, 220, 255}, {200, 220, 240, 255}),
        ColouredBox("haze_mesh", {-2, -1, -2, 2, 1, 2}, {150, 150, 150, 255}, {150, 150, 150, 255})};
    file.materials = {{"plain", "DefaultEffects.bdae", std::string("#") + kBuiltInEffectNames[0], {}, -1}};
    SetScene(file, {MeshNode("sky_dome", "dome_mesh"), MeshNode("sky_haze", "haze_mesh")});
    return file;
}

BdaeFile TrackSkySceneFile() {
    // A cube: deep blue overhead, pale at the horizon and below it, the
    // ground's haze a flat band at the horizon, and the sun a bright disc
    // towards the sample circuit's sun (kSampleSunPosition).
    BdaeFile file;
    const std::array<std::uint8_t, 4> overhead{40, 100, 230, 255}, pale{190, 215, 245, 255};
    std::vector<Vertex> sky;
    std::vector<std::uint16_t> skyIndices;
    // Four sides, each an upper and a lower half, and the top and bottom.
    const float c[5][2] = {{-50, -50}, {50, -50}, {50, 50}, {-50, 50}, {-50, -50}};
    const auto quad = [&](const std::array<Vertex, 4>& v) {
        const auto first = static_cast<std::uint16_t>(sky.size());
        sky.insert(sky.end(), v.begin(), v.end());
        for (int k : {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2}) skyIndices.push_back(static_cast<std::uint16_t>(first + k));
    };
    for (int k = 0; k < 4; ++k) {
        const float ax = c[k][0], az = c[k][1], bx = c[k + 1][0], bz = c[k + 1][1];
        quad({Vertex{{ax, 0, az}, pale}, Vertex{{bx, 0, bz}, pale}, Vertex{{bx, 50, bz}, overhead}, Vertex{{ax, 50, az}, overhead}});
        quad({Vertex{{ax, -50, az}, pale}, Vertex{{bx, -50, bz}, pale}, Vertex{{bx, 0, bz}, pale}, Vertex{{ax, 0, az}, pale}});
    }
    quad({Vertex{{-50, 50, -50}, overhead}, Vertex{{50, 50, -50}, overhead}, Vertex{{50, 50, 50}, overhead}, Vertex{{-50, 50, 50}, overhead}});
    quad({Vertex{{-50, -50, -50}, pale}, Vertex{{50, -50, -50}, pale}, Vertex{{50, -50, 50}, pale}, Vertex{{-50, -50, 50}, pale}});
    // The sun: a disc of 12 pieces, 4 across, 45 out along its direction.
    std::vector<Vertex> sun;
    std::vector<std::uint16_t> sunIndices;
    const std::array<float, 3>& sunAt = kSampleSunPosition;
    const float len = std::sqrt(sunAt[0] * sunAt[0] + sunAt[1] * sunAt[1] + sunAt[2] * sunAt[2]);
    const std::array<float, 3> d{sunAt[0] / len, sunAt[1] / len, sunAt[2] / len};
    // Two directions across the sun's direction.
    std::array<float, 3> u{-d[2], 0.f, d[0]};
    const float ul = std::sqrt(u[0] * u[0] + u[2] * u[2]);
    u = {u[0] / ul, 0.f, u[2] / ul};
    const std::array<float, 3> v{d[1] * u[2] - d[2] * u[1], d[2] * u[0] - d[0] * u[2], d[0] * u[1] - d[1] * u[0]};
    const std::array<std::uint8_t, 4> bright{255, 250, 210, 255};
    sun.push_back({{45 * d[0], 45 * d[1], 45 * d[2]}, bright});
    for (int k = 0; k < 12; ++k) {
        const float a = 2.f * 3.14159265f * static_cast<float>(k) / 12.f;
        const float x = 2.f * std::cos(a), y = 2.f * std::sin(a);
        sun.push_back({{45 * d[0] + x * u[0] + y * v[0], 45 * d[1] + x * u[1] + y * v[1], 45 * d[2] + x * u[2] + y * v[2]},
                       bright});
    }
    for (int k = 0; k < 12; ++k) {
        const auto a = static_cast<std::uint16_t>(1 + k), b = static_cast<std::uint16_t>(1 + (k + 1) % 12);
        sunIndices.insert(sunIndices.end(), {0, a, b, 0, b, a});
    }
    file.geometries = {{"dome_mesh", 0, -1, ColouredMesh(sky, skyIndices, {-50, -50, -50, 50, 50, 50})},
                       {"sun_mesh", 0, -1, ColouredMesh(sun, sunIndices, {-50, -50, -50, 50, 50, 50})}};
    file.materials = {{"plain", "DefaultEffects.bdae", std::string("#") + kBuiltInEffectNames[0], {}, -1}};
    SetScene(file, {MeshNode("sky_dome", "dome_mesh"), MeshNode("sky_sun_disc", "sun_mesh")});
    return file;
}

// The flare's atlas: the sun's round glow, its thin streak and the lens
// ghost. The ghost's cell is small in the atlas and drawn large across the
// view, so the atlas is fine enough to give it a smooth outline, and the
// ghost is a faint soft disc, brightest in its middle: a hollow ring with a
// hard edge reads as a mark standing on the screen.
std::vector<std::uint8_t> RainbowAtlasTexture() {
    constexpr int kSize = 256;
    TgaFile tga;
    tga.width = tga.height = kSize;
    auto inside = [](float u, float v, float u0, float v0, float u1, float v1, float& x, float& y) {
        if (u < u0 || u > u1 || v < v0 || v > v1) return false;
        x = 2.f * (u - u0) / (u1 - u0) - 1.f; // -1 .. 1 across the region
        y = 2.f * (v - v0) / (v1 - v0) - 1.f;
        return true;
    };
    for (int row = 0; row < kSize; ++row) {
        for (int column = 0; column < kSize; ++column) {
            const float u = (column + 0.5f) / kSize, v = (row + 0.5f) / kSize;
            float x = 0, y = 0, alpha = 0;
            if (inside(u, v, 0.2695f, 0.456f, 0.7734f, 0.7314f, x, y)) {
                alpha = std::max(0.f, 1.f - std::sqrt(x * x + y * y));
            } else if (inside(u, v, 0.0683f, 0.0008f, 0.8613f, 0.041f, x, y)) {
                alpha = std::max(0.f, 1.f - std::fabs(x));
            } else if (inside(u, v, 0.0283f, 0.083f, 0.1035f, 0.1601f, x, y)) {
                const float fall = std::max(0.f, 1.f - (x * x + y * y));
                alpha = 0.4f * fall * fall;
            }
            const auto a = static_cast<std::uint8_t>(255.f * alpha);
            tga.pixels.insert(tga.pixels.end(), {a, a, a, a});
        }
    }
    return WriteTga(tga);
}

BdaeFile RainbowObjectFile() {
    constexpr int kSegments = 16;
    const std::array<std::uint8_t, 4> bands[3] = {{255, 40, 40, 160}, {60, 255, 60, 160}, {150, 60, 255, 160}};
    std::vector<Vertex> vertices;
    std::vector<std::uint16_t> indices;
    for (int band = 0; band < 3; ++band) {
        const float outer = 1.f - 0.1f * band, inner = outer - 0.1f;
        const auto first = static_cast<std::uint16_t>(vertices.size());
        for (int k = 0; k <= kSegments; ++k) {
            const float angle = 3.14159265f * k / kSegments;
            const float x = std::cos(angle), y = std::sin(angle);
            vertices.push_back({{outer * x, outer * y, 0.f}, bands[band]});
            vertices.push_back({{inner * x, inner * y, 0.f}, bands[band]});
        }
        for (int k = 0; k < kSegments; ++k) {
            const auto o = static_cast<std::uint16_t>(first + 2 * k);
            indices.insert(indices.end(), {o, std::uint16_t(o + 1), std::uint16_t(o + 2), std::uint16_t(o + 1),
                                           std::uint16_t(o + 3), std::uint16_t(o + 2)});
            indices.insert(indices.end(), {o, std::uint16_t(o + 2), std::uint16_t(o + 1), std::uint16_t(o + 1),
                                           std::uint16_t(o + 2), std::uint16_t(o + 3)});
        }
    }
    BdaeFile file;
    file.geometries = {{"rainbow_mesh", 0, -1, ColouredMesh(vertices, indices, {-1.f, 0.f, 0.f, 1.f, 1.f, 0.f})}};
    file.effects = {MakeEngineEffectFiles().rainbowEffect};
    file.materials = {{"rainbow_material", "", "#Rainbow-fx", {}, 0}};
    BdaeNode node = MeshNode("rainbow", "rainbow_mesh");
    node.instances[0].bindings[0].url = "#rainbow_material";
    SetScene(file, {node});
    return file;
}

namespace {

// A file of named nodes, each holding one mesh (its first child is the mesh
// node): a flat dark quad in the x-z plane (size x by z) under the
// "CarShadow-fx" material.
BdaeFile ShadowFile(const std::vector<std::pair<std::string, std::array<float, 2>>>& shapes, std::uint8_t alpha) {
    BdaeFile file;
    file.effects = {MakeEngineEffectFiles().shadowEffect};
    file.materials = {{"shadow_material", "", "#CarShadow-fx", {}, 0}};
    std::vector<BdaeNode> nodes;
    for (const auto& [name, size] : shapes) {
        const float x = size[0] / 2, z = size[1] / 2;
        const std::array<std::uint8_t, 4> dark = {0, 0, 0, alpha};
        const std::vector<Vertex> vertices = {{{-x, 0, -z}, dark}, {{x, 0, -z}, dark}, {{x, 0, z}, dark}, {{-x, 0, z}, dark}};
        const std::vector<std::uint16_t> indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
        file.geometries.push_back({name + "_geometry", 0, -1, ColouredMesh(vertices, indices, {-x, 0, -z, x, 0, z})});
        // The named node holds the mesh: its first child is the mesh node drawn.
        BdaeNode node = MeshNode(name, name + "_geometry");
        node.instances[0].bindings[0].url = "#shadow_material";
        nodes.push_back(node);
    }
    SetScene(file, nodes);
    return file;
}

} // namespace

BdaeFile DynamicShadowFile(int clipMs) {
    // Sizes in file units; the node scales its scene by 0.03.
    BdaeFile file = ShadowFile({{"shadow_plane", {70.f, 140.f}}, {"simple_diffuse_shadow", {60.f, 120.f}}}, 140);
    SetOneFloatClip(file, "AUTO_SceneAnims_Range", clipMs, "shadow_turn", "shadow_plane");
    return file;
}

BdaeFile TrafficShadowFile() { return ShadowFile({{"shadow", {60.f, 130.f}}}, 140); }

std::vector<std::uint8_t> PostEffectTexture(const std::string& name) {
    TgaFile tga;
    tga.width = tga.height = 16;
    std::uint32_t seed = 12345;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const int dx = 2 * x - 15, dy = 2 * y - 15;
            std::uint8_t r = 128, g = 128, b = 255;
            if (name == "blur_map.tga") {
                // Stronger towards the edges.
                r = g = b = static_cast<std::uint8_t>(std::min(255, (dx * dx + dy * dy) * 255 / 450));
            } else if (name == "noise_filter.tga") {
                seed = seed * 1103515245u + 12345u;
                r = g = b = static_cast<std::uint8_t>(seed >> 24);
            } else if (name == "sphere_normal.tga") {
                r = static_cast<std::uint8_t>(128 + dx * 8);
                g = static_cast<std::uint8_t>(128 + dy * 8);
            } else if (name == "rain_normal.tga") {
                g = static_cast<std::uint8_t>(x % 4 == 0 ? 200 : 128); // streaks
            } else {
                r = static_cast<std::uint8_t>(y % 4 < 2 ? 160 : 96); // heat ripples
            }
            tga.pixels.insert(tga.pixels.end(), {b, g, r, 255});
        }
    }
    return WriteTga(tga);
}

// The minimap's pictures: the mask (an opaque disc three fifths of the
// picture across: the game hangs the minimap's square 15 % of its side past
// the screen's left edge, and the disc keeps clear of it), each track's map (the
// sample circuit's road on grass in the row's world size and offsets, each
// track's grass tinted differently) and the two car markers (a yellow and a
// red dot three fifths of the picture across, in a transparent border).
namespace {
struct MinimapRow {
    const char* name;
    float worldSize, offsetX, offsetZ;
};
constexpr MinimapRow kMinimapRows[10] = {
    {"minimap_rio", 3200.f, -1697.761f, -303.054f},
    {"minimap_desert", 6400.f, -34.312f, 523.06f},
    {"minimap_favelas", 3200.f, 39.097f, 62.666f},
    {"minimap_dominican_republic", 3200.f, 133.742f, 180.944f},
    {"minimap_hong_kong", 3200.f, -12.76f, -29.713f},
    {"minimap_rio_night", 3200.f, -1728.937f, -233.183f},
    {"minimap_abandoned", 3200.f, -103.281f, -70.234f},
    {"minimap_rio_generic", 3200.f, 40.276f, -89.101f},
    {"minimap_multi_level_1", 3200.f, 61.055f, -55.047f},
    {"minimap_multi_level_2", 2000.f, -4.538f, -70.079f},
};
} // namespace

std::vector<std::uint8_t> MinimapPicture(int size, int kind, int row) {
    TgaFile tga;
    tga.width = static_cast<std::uint16_t>(size);
    tga.height = static_cast<std::uint16_t>(size);
    const float half = size / 2.f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            std::uint8_t r = 255, g = 255, b = 255, a = 255;
            const float dx = x + 0.5f - half, dy = y + 0.5f - half;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (kind == 0) { // mask
                a = d <= 0.3f * size ? 255 : 0;
            } else if (kind == 1) { // map of `row`
                const MinimapRow& m = kMinimapRows[row];
                const float pixel = m.worldSize / size;
                const float wx = ((x + 0.5f) / size - 0.5f) * m.worldSize - m.offsetX;
                const float wz = ((y + 0.5f) / size - 0.5f) * m.worldSize - m.offsetZ;
                // Every sample track is the sample circuit: its road (a
                // square of half side 100 with bends of radius 40 round the
                // centre line, 30 wide) in grey with white edges on grass.
                const float qx = std::fabs(wx) - 60.f, qz = std::fabs(wz) - 60.f;
                const float outside = std::sqrt(std::max(qx, 0.f) * std::max(qx, 0.f) + std::max(qz, 0.f) * std::max(qz, 0.f));
                const float fromLine = std::fabs(outside + std::min(std::max(qx, qz), 0.f) - 40.f);
                const bool road = fromLine <= 15.f;
                const bool edge = road && fromLine > 15.f - pixel;
                r = static_cast<std::uint8_t>(edge ? 240 : road ? 90 : 50 + 10 * row);
                g = static_cast<std::uint8_t>(edge ? 240 : road ? 90 : 120);
                b = static_cast<std::uint8_t>(edge ? 240 : road ? 96 : 50);
            } else if (kind == 2) { // the player's marker: a yellow disc with a dark rim
                // Drawn before the others' dots (under them), it is the
                // wider, so that it still shows round a dot on its spot.
                a = d <= 0.42f * size ? 255 : 0;
                const bool rim = d > 0.34f * size;
                r = rim ? 40 : 255;
                g = rim ? 30 : 220;
                b = rim ? 0 : 40;
            } else { // the other racers' marker: a smaller red dot
                a = d <= 0.2f * size ? 255 : 0;
                g = 40;
                b = 40;
            }
            tga.pixels.insert(tga.pixels.end(), {b, g, r, a});
        }
    return WriteTga(tga);
}

bool WriteRenderSampleData(const std::string& folder, std::string& error) {
    if (!WriteFile(folder + "/PostEffect.bdae", BdaeBytes(MakeEngineEffectFiles().postEffects))) {
        error = "cannot write " + folder + "/PostEffect.bdae";
        return false;
    }
    for (const char* name : kPostEffectTextures)
        if (!WriteFile(folder + "/" + name, PostEffectTexture(name))) {
            error = std::string("cannot write ") + folder + "/" + name;
            return false;
        }
    if (!WriteFile(folder + "/SimpleAdditive.bdae", BdaeBytes(MakeEngineEffectFiles().simpleAdditive)) ||
        !WriteFile(folder + "/rainbow_01.tga", RainbowAtlasTexture()) ||
        !WriteFile(folder + "/Objects/rainbow.bdae", BdaeBytes(RainbowObjectFile())) ||
        !WriteFile(folder + "/Objects/Car_dynamic_shadow.bdae", BdaeBytes(DynamicShadowFile())) ||
        !WriteFile(folder + "/Objects/shadow_traffic.bdae", BdaeBytes(TrafficShadowFile()))) {
        error = "cannot write the sun flare, rainbow and car shadow files under " + folder;
        return false;
    }
    ZipWriter effects;
    effects.addDeflated("CustomEffects.bdae", BdaeBytes(MakeEngineEffectFiles().customEffects));
    effects.addDeflated("Car_Skidmark.tga", TrailTexture(40, 40, 40));
    effects.addDeflated("Car_SkidmarkTurbo.tga", TrailTexture(60, 40, 90));
    effects.addDeflated("Car_Nitro_Streak.tga", TrailTexture(80, 160, 255));
    effects.addDeflated("Minimap.bdae", BdaeBytes(MakeEngineEffectFiles().minimap));
    effects.addDeflated("minimapmask.tga", MinimapPicture(128, 0, 0));
    for (const char* suffix : {"", "_hr"}) {
        const int size = *suffix ? 256 : 128;
        for (int row = 0; row < 10; ++row)
            effects.addDeflated(std::string(kMinimapRows[row].name) + suffix + ".tga", MinimapPicture(size, 1, row));
        for (int car = 0; car < 2; ++car)
            effects.addDeflated("minimapcar" + std::to_string(car) + suffix + ".tga",
                                MinimapPicture(*suffix ? 64 : 32, 2 + car, 0));
    }
    if (!effects.writeTo(folder + "/Effects.zip")) {
        error = "cannot write " + folder + "/Effects.zip";
        return false;
    }
    if (!WriteFile(folder + "/Objects/arrow_obj.bdae", BdaeBytes(ArrowObjectFile()))) {
        error = "cannot write " + folder + "/Objects/arrow_obj.bdae";
        return false;
    }
    if (!WriteFile(folder + "/Objects/debug_ray.bdae", BdaeBytes(DebugRayObjectFile()))) {
        error = "cannot write " + folder + "/Objects/debug_ray.bdae";
        return false;
    }
    const std::pair<std::string, BdaeFile> raceObjects[] = {
        {"Objects/nitro_zone_01.bdae", RaceMarkerFile("nitro_zone", true)},
        {"Objects/black_m_zone_01.bdae", RaceMarkerFile("black_m_zone", true)},
        {"Objects/rabbit_race_zone_01.bdae", RaceMarkerFile("rabbit_race_zone", false)},
        {"destruct_box01_00.bdae", PropBoxFile("destruct_box", 0.35f)},
        {"destruct_block.bdae", PropBoxFile("destruct_block", 0.6f)},
        {"destruct_jalon.bdae", PropBoxFile("destruct_jalon", 0.25f)},
    };
    for (const auto& [name, file] : raceObjects)
        if (!WriteFile(folder + "/" + name, BdaeBytes(file))) {
            error = "cannot write " + folder + "/" + name;
            return false;
        }
    ZipWriter particles;
    particles.addDeflated("Particles/effects.bin", SampleEffectsBin());
    if (!particles.writeTo(folder + "/Particles.zip")) {
        error = "cannot write " + folder + "/Particles.zip";
        return false;
    }
    ZipWriter particleTextures;
    for (const std::string& name : SampleParticleTextureNames()) particleTextures.addDeflated(name, SoftDotTexture(32));
    if (!particleTextures.writeTo(folder + "/particleTextures.zip")) {
        error = "cannot write " + folder + "/particleTextures.zip";
        return false;
    }
    return true;
}

std::vector<std::uint8_t> SoftDotTexture(int size) {
    TgaFile tga;
    tga.width = tga.height = std::uint16_t(size);
    const float centre = float(size - 1) / 2.f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float dx = (float(x) - centre) / centre, dy = (float(y) - centre) / centre;
            const float fall = std::max(0.f, 1.f - (dx * dx + dy * dy));
            const auto alpha = std::uint8_t(255.f * fall);
            tga.pixels.insert(tga.pixels.end(), {255, 255, 255, alpha});
        }
    }
    return WriteTga(tga);
}

} // namespace testsupport
