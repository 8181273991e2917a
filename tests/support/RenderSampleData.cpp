#include "support/RenderSampleData.h"

#include <algorithm>
#include <cstring>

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

BdaeMesh ColouredMesh(const float (*positions)[3], int vertexCount, const std::uint16_t* indices, int indexCount,
                      const std::array<std::uint8_t, 4>& colour) {
    BdaeMesh mesh;
    mesh.vertexCount = vertexCount;
    mesh.stride = 16;
    mesh.offsets = {0, 12};
    mesh.valueTypes = {6, 1};
    mesh.componentCounts = {3, 4};
    mesh.dequantisation = {std::nullopt, std::nullopt};
    mesh.vertexData.assign(static_cast<std::size_t>(vertexCount) * 16, 0);
    for (int v = 0; v < vertexCount; ++v) {
        std::memcpy(mesh.vertexData.data() + 16 * v, positions[v], 12);
        std::memcpy(mesh.vertexData.data() + 16 * v + 12, colour.data(), 4);
    }
    BdaePrimitiveGroup group;
    group.streams[2] = 1;  // Color0
    group.firstVertex = 0;
    group.lastVertex = vertexCount - 1;
    group.indexCount = indexCount;
    group.indices.assign(reinterpret_cast<const std::uint8_t*>(indices),
                         reinterpret_cast<const std::uint8_t*>(indices + indexCount));
    mesh.groups = {group};
    return mesh;
}

BdaeFile ArrowObjectFile() {
    // Head: a triangle from x -0.5..0.5 at z 0 to the tip at z 0.5; shaft: a
    // quad 0.4 wide from z -0.5 to 0.
    const float positions[7][3] = {{-0.5f, 0, 0},    {0.5f, 0, 0},  {0, 0, 0.5f},   {-0.2f, 0, -0.5f},
                                   {0.2f, 0, -0.5f}, {0.2f, 0, 0},  {-0.2f, 0, 0}};
    // Both windings, so that the arrow shows from either side.
    const std::uint16_t indices[18] = {0, 2, 1, 3, 6, 5, 3, 5, 4, 0, 1, 2, 3, 5, 6, 3, 4, 5};
    BdaeMesh mesh = ColouredMesh(positions, 7, indices, 18, {255, 220, 0, 255});
    mesh.box = {-0.5f, 0, -0.5f, 0.5f, 0, 0.5f};

    BdaeInstance instance;
    instance.kind = 3;
    instance.url = "#arrow_mesh";
    BdaeMaterialBinding binding;
    binding.url = "#arrow_material";
    instance.bindings = {binding};
    BdaeNode node;
    node.id = node.name = node.sid = "arrow";
    node.instances = {instance};

    BdaeFile file;
    file.geometries = {{"arrow_mesh", 0, -1, mesh}};
    file.materials = {{"arrow_material", "../DefaultEffects.bdae", std::string("#") + kBuiltInEffectNames[0], {}, -1}};
    file.visualScenes = {{"scene", "Scene", {node}}};
    BdaeInstance scene;
    scene.kind = 6;
    scene.url = "#scene";
    file.sceneInstances = {scene};
    return file;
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
    return true;
}

} // namespace testsupport
