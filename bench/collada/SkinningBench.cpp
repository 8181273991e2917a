// CPU skinning of a .bdae skin: 20,000 vertices (positions and normals,
// interleaved) with four influences each over eight joints, deformed by the
// software skin technique through the mesh, against the same arithmetic in
// a plain loop over packed arrays. Target: ratio at most 1.3.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "support/PositionNormalMesh.h"
#include "support/BdaeWriter.h"
#include "support/TestSupport.h"
#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/collada/CResFileManager.h"
#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/collada/CSkinnedMesh.h"
#include "zorvex/collada/CSkinnedMeshSceneNode.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/scene/CMeshBuffer.h"
#include "zorvex/video/CNullDriver.h"

using namespace zorvex;
using namespace zorvex::collada;

namespace {

// Compares the engine's software skinning with a loop doing the same weighted matrix sums.
// SkinnedFile builds a scene of joints, one skin and a node named holder; the benchmark writes it
// out, loads it and finds the skinned mesh under that node. PlainSkin gets the same vertices,
// weights and joint indices by repeating the formulas, but takes its matrices from the mesh after
// one animate and skin pass, so that pass has to come first. A change to the generated data must
// therefore be made in both places.
constexpr std::uint32_t kVertices = 20000;
constexpr std::uint32_t kJoints = 8;

// The four weights used per vertex are 0.1, 0.2, 0.3 and 0.4, which sum to 1; the v term adds
// zero.
f32 Weight(std::uint32_t v, std::uint32_t j) { return 0.1f + 0.1f * f32(j) + 0.0f * f32(v); }

testsupport::BdaeFile SkinnedFile() {
    const testsupport::BdaeMesh m = PositionNormalMesh(kVertices, [](std::uint32_t v, f32* out) {
        // Vertices form a flat grid, 100 by 200, at z = 1 with normals along z; vertex 250 sits at
        // (50, 2, 1).
        const f32 values[6] = {f32(v % 100), f32(v / 100), 1.f, 0.f, 0.f, 1.f};
        std::memcpy(out, values, sizeof(values));
    });

    testsupport::BdaeSkin skin;
    skin.source = "#body";
    skin.influencesPerVertex = 4;
    testsupport::BdaeVisualScene scene{"scene", "scene", {}};
    for (std::uint32_t j = 0; j < kJoints; ++j) {
        skin.joints.push_back("j" + std::to_string(j));
        // The -j at index 14 is a z translation in the layout PlainSkin::run reads, so each joint
        // gets a different matrix.
        skin.inverseBindMatrices.push_back({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -f32(j), 1});
        testsupport::BdaeNode joint;
        joint.id = joint.name = joint.sid = skin.joints.back();
        joint.position = {f32(j), 2.f * f32(j), 0.f};
        joint.rotation = {0.f, 0.f, 0.38268343f, 0.92387953f};
        scene.nodes.push_back(joint);
    }
    // The offsets 0, 1, 3 and 5 stay distinct modulo 8, so no joint repeats within a vertex:
    // vertex 6 uses joints 6, 7, 1 and 3.
    for (std::uint32_t v = 0; v < kVertices; ++v)
        skin.influences.push_back({{std::uint8_t(v % kJoints), std::uint8_t((v + 1) % kJoints),
                                    std::uint8_t((v + 3) % kJoints), std::uint8_t((v + 5) % kJoints)},
                                   {Weight(v, 0), Weight(v, 1), Weight(v, 2), Weight(v, 3)}});
    testsupport::BdaeNode holder;
    holder.id = holder.name = holder.sid = "holder";
    // Refers to the controller by the id it is given below, so the two strings must stay equal.
    holder.instances = {{2, "#skin", "", 0, {}}};
    scene.nodes.push_back(holder);

    testsupport::BdaeFile file;
    file.geometries = {{"body", 0, -1, m}};
    testsupport::BdaeController controller;
    controller.kind = 0;
    controller.id = "skin";
    controller.skin = skin;
    file.controllers = {controller};
    file.visualScenes = {scene};
    file.sceneInstances = {{6, "#scene", "", 0, {}}};
    return file;
}

// The same work on packed arrays.
struct PlainSkin {
    // Strides per vertex are 3 floats for positions and normals and 4 entries for weights and
    // joints; matrices holds 16 floats per joint. run checks no sizes, so the caller sizes and
    // fills them first.
    std::vector<f32> positions, normals, weights, matrices, outPositions, outNormals;
    std::vector<std::uint8_t> joints;

    void run() {
        const f32* p = positions.data();
        const f32* n = normals.data();
        const f32* w = weights.data();
        const std::uint8_t* k = joints.data();
        f32* P = outPositions.data();
        f32* N = outNormals.data();
        for (std::uint32_t v = 0; v < kVertices; ++v, p += 3, n += 3, w += 4, k += 4, P += 3, N += 3) {
            f32 px = 0, py = 0, pz = 0, nx = 0, ny = 0, nz = 0;
            // Stops at the first zero weight, so unused influences must come last; with this data
            // all four are processed.
            for (std::uint32_t j = 0; j < 4 && w[j] != 0.f; ++j) {
                const f32* a = matrices.data() + 16 * k[j];
                const f32 s = w[j];
                px += s * (a[0] * p[0] + a[4] * p[1] + a[8] * p[2] + a[12]);
                py += s * (a[1] * p[0] + a[5] * p[1] + a[9] * p[2] + a[13]);
                pz += s * (a[2] * p[0] + a[6] * p[1] + a[10] * p[2] + a[14]);
                // Normals leave out the translation terms a[12] to a[14] and are not renormalised
                // after blending.
                nx += s * (a[0] * n[0] + a[4] * n[1] + a[8] * n[2]);
                ny += s * (a[1] * n[0] + a[5] * n[1] + a[9] * n[2]);
                nz += s * (a[2] * n[0] + a[6] * n[1] + a[10] * n[2]);
            }
            P[0] = px, P[1] = py, P[2] = pz;
            N[0] = nx, N[1] = ny, N[2] = nz;
        }
    }
};

void BM_SoftwareSkinningOverPlainLoop(benchmark::State& state) {
    testsupport::TempDir dir;
    const std::string path = dir.file("skinned.bdae");
    testsupport::WriteFile(path, testsupport::BdaeBytes(SkinnedFile()));
    boost::intrusive_ptr<io::CFileSystem> fileSystem(new io::CFileSystem());
    boost::intrusive_ptr<video::CNullDriver> driver(new video::CNullDriver(nullptr, core::dimension2d<s32>(64, 64)),
                                                    false);
    CResFileManager* manager = new CResFileManager(fileSystem.get(), driver->getTextureManager());
    CRootSceneNode* root = CColladaDatabase(path.c_str(), nullptr).constructScene(driver.get());
    CSkinnedMesh* mesh = nullptr;
    if (root)
        if (auto* node = dynamic_cast<CSkinnedMeshSceneNode*>(root->getSceneNodeFromUID("holder")->getChildren().front()))
            mesh = dynamic_cast<CSkinnedMesh*>(node->getSkinnedMesh());
    // A null root or a failed cast leaves mesh null and ends here. Exactly one buffer is required
    // because only buffer 0 is skinned and timed.
    if (!mesh || mesh->getMeshBufferCount() != 1) {
        state.SkipWithError("no skinned mesh");
        return;
    }
    mesh->initBuffers(driver.get(), false);
    mesh->onAnimate(0);
    mesh->skinBuffer(0);

    PlainSkin plain;
    plain.positions.resize(3 * kVertices);
    plain.normals.resize(3 * kVertices);
    plain.weights.resize(4 * kVertices);
    plain.joints.resize(4 * kVertices);
    plain.outPositions.resize(3 * kVertices);
    plain.outNormals.resize(3 * kVertices);
    for (std::uint32_t v = 0; v < kVertices; ++v) {
        const f32 p[3] = {f32(v % 100), f32(v / 100), 1.f}, n[3] = {0.f, 0.f, 1.f};
        std::memcpy(&plain.positions[3 * v], p, 12);
        std::memcpy(&plain.normals[3 * v], n, 12);
        for (std::uint32_t j = 0; j < 4; ++j) plain.weights[4 * v + j] = Weight(v, j);
        // Must match the joint offsets used for the influences in SkinnedFile.
        const std::uint32_t offsets[4] = {0, 1, 3, 5};
        for (std::uint32_t j = 0; j < 4; ++j) plain.joints[4 * v + j] = std::uint8_t((v + offsets[j]) % kJoints);
    }
    // Copied once and in order, since run finds joint k's matrix at 16 * k; the timed loop does
    // not refresh them.
    for (const core::CMatrix4<f32>& m : mesh->getSkinningState().skinMatrices)
        plain.matrices.insert(plain.matrices.end(), m.pointer(), m.pointer() + 16);

    double plainSeconds = 0, skinSeconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        plain.run();
        benchmark::DoNotOptimize(plain.outPositions.data());
        const auto t1 = std::chrono::steady_clock::now();
        // The engine side pays for onAnimate as well as skinning, while the plain side only
        // blends.
        mesh->onAnimate(16);
        mesh->skinBuffer(0);
        const auto t2 = std::chrono::steady_clock::now();
        plainSeconds += std::chrono::duration<double>(t1 - t0).count();
        skinSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = plainSeconds > 0 ? skinSeconds / plainSeconds : 0;
    state.counters["vertices"] = kVertices;
    root->drop();
    manager->drop();
}
BENCHMARK(BM_SoftwareSkinningOverPlainLoop)->Unit(benchmark::kMicrosecond);

} // namespace
