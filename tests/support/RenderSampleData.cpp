#include "support/RenderSampleData.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "support/EffectsBinWriter.h"
#include "support/EngineEffectFiles.h"
#include "support/ImageFileWriters.h"
#include "support/TestSupport.h"
#include "support/ZipWriter.h"

namespace testsupport {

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
// the first built-in effect.
BdaeFile YellowObjectFile(const std::string& name, const std::vector<std::array<float, 3>>& positions,
                          const std::vector<std::uint16_t>& indices, const std::array<float, 6>& box) {
    const auto count = static_cast<std::uint32_t>(positions.size());
    BdaeMesh mesh;
    mesh.vertexCount = count;
    mesh.stride = 16;
    mesh.offsets = {0, 12};
    mesh.valueTypes = {6, 1};
    mesh.componentCounts = {3, 4};
    mesh.dequantisation = {std::nullopt, std::nullopt};
    mesh.vertexData.assign(std::size_t(count) * 16, 0);
    const std::uint8_t yellow[4] = {255, 220, 0, 255};
    for (std::uint32_t v = 0; v < count; ++v) {
        std::memcpy(mesh.vertexData.data() + 16 * v, positions[v].data(), 12);
        std::memcpy(mesh.vertexData.data() + 16 * v + 12, yellow, 4);
    }
    BdaePrimitiveGroup group;
    group.streams[2] = 1;  // Color0
    group.firstVertex = 0;
    group.lastVertex = count - 1;
    group.indexCount = static_cast<std::uint32_t>(indices.size());
    group.indices.assign(reinterpret_cast<const std::uint8_t*>(indices.data()),
                         reinterpret_cast<const std::uint8_t*>(indices.data() + indices.size()));
    mesh.groups = {group};
    mesh.box = {box[0], box[1], box[2], box[3], box[4], box[5]};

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
    file.geometries = {{name + "_mesh", 0, -1, mesh}};
    file.materials = {{name + "_material", "../DefaultEffects.bdae", std::string("#") + kBuiltInEffectNames[0], {}, -1}};
    file.visualScenes = {{"scene", "Scene", {node}}};
    BdaeInstance scene;
    scene.kind = 6;
    scene.url = "#scene";
    file.sceneInstances = {scene};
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

BdaeFile DebugRayObjectFile() {
    // A flat ray 100 units along X, 0.5 wide, with a head at its end; both
    // windings.
    return YellowObjectFile("debug_ray",
                            {{0, 0, -0.25f}, {95, 0, -0.25f}, {95, 0, 0.25f}, {0, 0, 0.25f}, {95, 0, -1}, {100, 0, 0},
                             {95, 0, 1}},
                            {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 5}, {0, 0, -1, 100, 0, 1});
}

bool WriteRenderSampleData(const std::string& folder, std::string& error) {
    ZipWriter effects;
    effects.addDeflated("CustomEffects.bdae", BdaeBytes(MakeEngineEffectFiles().customEffects));
    effects.addDeflated("Car_Skidmark.tga", TrailTexture(40, 40, 40));
    effects.addDeflated("Car_SkidmarkTurbo.tga", TrailTexture(60, 40, 90));
    effects.addDeflated("Car_Nitro_Streak.tga", TrailTexture(80, 160, 255));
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
