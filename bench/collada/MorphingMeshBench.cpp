// Morph: a morphing mesh of a base and three targets over 20,000 vertices
// (interleaved positions and normals) blended with normalised weights into
// its driver storage, against the same arithmetic (one scaled copy, three
// scaled adds, positions and normals) over packed float arrays, measured
// alternately in the same run with the ratio as a counter. Target: ratio at
// most 1.3.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "support/PositionNormalMesh.h"
#include "support/BdaeWriter.h"
#include "support/TestSupport.h"
#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/collada/CMorphingMesh.h"
#include "zorvex/collada/CResFileManager.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/video/CNullDriver.h"

using namespace zorvex;
using namespace zorvex::collada;

namespace {

// Times the engine's morph blend against a hand-written loop on identical inputs. ValueOf supplies
// each component to both sides: MorphMesh puts it into geometries that are written to a temporary
// file and loaded back through the database, while PlainMorph stores it in separate arrays. Each
// iteration switches the weight, runs the plain loop first and the mesh second, and adds the two
// durations to separate totals whose quotient becomes the ratio. The mesh's buffers are set up
// before the loop, so that cost stays outside the timings.
constexpr u32 kVertices = 20000;
constexpr u32 kTargets = 3;

// Geometries differ in steps of 0.5 and the vertex part repeats every 97 vertices: g 1, v 100, c 2
// gives 1.0 + 0.03 + 2 = 3.03.
f32 ValueOf(u32 g, u32 v, u32 c) { return f32(g + 1) * 0.5f + f32(v % 97) * 0.01f + f32(c); }

testsupport::BdaeMesh MorphMesh(u32 g) {
    return PositionNormalMesh(kVertices, [g](u32 v, f32* out) {
        // Components 0 to 2 are the position and 3 to 5 the normal, the split PlainMorph repeats
        // with c + 3.
        for (u32 c = 0; c < 6; ++c) out[c] = ValueOf(g, v, c);
    });
}

// The plain loop: per target, positions and normals scaled into (first) or
// added onto the output, all arrays packed.
struct PlainMorph {
    std::vector<std::vector<f32>> positions, normals; // per geometry, 3 floats per vertex
    std::vector<f32> outPositions, outNormals;

    // Slot 0 is the base and slots 1 to kTargets are the targets, hence the extra entry.
    PlainMorph() : positions(kTargets + 1), normals(kTargets + 1) {
        for (u32 g = 0; g <= kTargets; ++g) {
            positions[g].resize(kVertices * 3);
            normals[g].resize(kVertices * 3);
            for (u32 v = 0; v < kVertices; ++v)
                for (u32 c = 0; c < 3; ++c) {
                    positions[g][v * 3 + c] = ValueOf(g, v, c);
                    normals[g][v * 3 + c] = ValueOf(g, v, c + 3);
                }
        }
        outPositions.resize(kVertices * 3);
        outNormals.resize(kVertices * 3);
    }
    // weights must hold kTargets + 1 values, the base's first.
    void run(const f32* weights) {
        for (std::vector<f32>* pair : {&outPositions, &outNormals}) {
            std::vector<std::vector<f32>>& sources = pair == &outPositions ? positions : normals;
            f32* out = pair->data();
            const f32* in = sources[0].data();
            // Assigning rather than adding for the base overwrites the previous run's result, so
            // the outputs need no clearing.
            for (u32 i = 0; i < kVertices * 3; ++i) out[i] = in[i] * weights[0];
            for (u32 g = 1; g <= kTargets; ++g) {
                in = sources[g].data();
                const f32 w = weights[g];
                for (u32 i = 0; i < kVertices * 3; ++i) out[i] += in[i] * w;
            }
        }
        benchmark::DoNotOptimize(outPositions.data());
        benchmark::DoNotOptimize(outNormals.data());
    }
};

void BM_MorphOverPlainLoop(benchmark::State& state) {
    testsupport::TempDir dir;
    testsupport::BdaeFile file;
    for (u32 g = 0; g <= kTargets; ++g) file.geometries.push_back({"g" + std::to_string(g), 0, -1, MorphMesh(g)});
    testsupport::BdaeController controller;
    controller.kind = 1;
    controller.id = "morph";
    controller.morphBase = "#g0";
    controller.morphTargets = {1, 2, 3};
    controller.morphWeights = {0.2f, 0.3f, 0.4f};
    file.controllers = {controller};
    const std::string path = dir.file("morph.bdae");
    if (!testsupport::WriteFile(path, testsupport::BdaeBytes(file))) std::abort();

    boost::intrusive_ptr<io::CFileSystem> fs(new io::CFileSystem());
    // Passing false makes the pointer take over the new object's reference instead of adding one.
    boost::intrusive_ptr<video::CNullDriver> driver(new video::CNullDriver(nullptr, core::dimension2d<s32>(800, 600)),
                                                     false);
    // Released by hand after the inner block, so the database and mesh are destroyed first.
    CResFileManager* manager = new CResFileManager(fs.get(), nullptr);
    {
        const CColladaDatabase database(path.c_str(), nullptr);
        // The mesh pointer takes its own reference before the temporary returned by
        // constructController dies at the end of this statement.
        const boost::intrusive_ptr<CMorphingMesh> mesh =
            dynamic_cast<CMorphingMesh*>(database.constructController("morph", driver.get(), nullptr).get());
        if (!mesh) std::abort();
        mesh->initBuffers(driver.get(), false); // storage bound once; blends at registration
        PlainMorph plain;
        double floorSeconds = 0, ourSeconds = 0;
        f32 weight = 0.2f;
        for (auto _ : state) {
            weight = weight == 0.2f ? 0.25f : 0.2f;
            // The four weights sum to 1: a weight of 0.25 leaves 0.05 for the base, 0.2 leaves
            // 0.1.
            const f32 weights[kTargets + 1] = {1.f - weight - 0.7f, weight, 0.3f, 0.4f};
            const auto t0 = std::chrono::steady_clock::now();
            plain.run(weights);
            const auto t1 = std::chrono::steady_clock::now();
            mesh->setTargetWeight(1, weight);
            mesh->onPrepareBufferForRendering(0, driver.get(), 0);
            const auto t2 = std::chrono::steady_clock::now();
            floorSeconds += std::chrono::duration<double>(t1 - t0).count();
            ourSeconds += std::chrono::duration<double>(t2 - t1).count();
        }
        state.counters["ratio"] = floorSeconds > 0 ? ourSeconds / floorSeconds : 0;
        state.counters["vertices"] = kVertices;
    }
    manager->drop();
}
BENCHMARK(BM_MorphOverPlainLoop)->Unit(benchmark::kMicrosecond);

} // namespace
