// The track's grid-culled geometry: a TrackGridSceneNode over 20,000
// segments on a 50 x 50 grid registering against the near band
// (GridWalk), against testing every segment box against the same band
// frustum's planes in the same run (EverySegmentBox). Target: GridWalk at
// most 0.25x EverySegmentBox. TrackFrame reports the time of one race frame
// with that node and 1,000 "_node" posts in a BillboardSceneNode.
#include <benchmark/benchmark.h>

#include <vector>

#include "render/BillboardSceneNode.h"
#include "render/RaceSceneManager.h"
#include "render/TrackGridSceneNode.h"
#include "support/scene/BoxSegmentMesh.h"
#include "zorvex/core/timer.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CMeshSceneNode.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRenderer.h"
#include "zorvex/video/CNullDriver.h"

using namespace zorvex;

namespace {

// Builds one track scene on the null driver and times three kinds of work on it: registering the
// grid node alone, a plain loop over the same segment boxes, and a whole frame. The benchmarks
// share the scene through track(), and its constructor must draw a frame first, because the box
// loop reads a frustum that the frame sets up. Both culling benchmarks report a "visible" count,
// so their results can be compared as well as their times.
constexpr int kGrid = 50;
constexpr int kSegmentsPerCell = 8;
constexpr int kPosts = 1000;
constexpr f32 kHalfSize = 1000.f;

struct STrack {
    STrack() {
        driver = new video::CNullDriver(nullptr, core::dimension2d<s32>(800, 600));
        manager = new RaceSceneManager(driver, nullptr, nullptr, nullptr, nullptr);
        camera = new scene::CCameraSceneNode(-1, core::vector3df(0, 2, -600), core::vector3df(0, 2, 0));
        manager->getRootSceneNode()->addChild(camera);
        camera->drop();
        camera->setZFar(1001.f);
        manager->setActiveCamera(camera);

        video::CMaterialRenderer::SPassDesc pass;
        video::CMaterialRenderer::STechniqueDesc technique;
        technique.Name = "main";
        technique.PassCount = 1;
        technique.Passes = &pass;
        const auto renderer =
            video::CMaterialRenderer::allocate(driver, 700, "track", &technique, 1, 0, nullptr, 0, 0, nullptr);
        testsupport::SBoxBatch batch{video::CMaterial::allocate(renderer), {}};
        const f32 cell = 2.f * kHalfSize / kGrid;
        for (int i = 0; i < kGrid; ++i)
            for (int j = 0; j < kGrid; ++j)
                for (int k = 0; k < kSegmentsPerCell; ++k) {
                    // A cell is 2000 / 50 = 40 units wide and holds four boxes along x and two
                    // along z, each 10 by 20. For i = 0, j = 0, k = 5 the box starts at x = -990,
                    // z = -980.
                    const f32 x = -kHalfSize + i * cell + f32(k % 4) * cell / 4.f;
                    const f32 z = -kHalfSize + j * cell + f32(k / 4) * cell / 2.f;
                    const core::aabbox3d<f32> box(x, 0, z, x + cell / 4.f, 2.f, z + cell / 2.f);
                    batch.Segments.push_back(box);
                    // The same box goes to the mesh and to the plain list, so both culling
                    // benchmarks work on identical segments.
                    boxes.push_back(box);
                }
        grid = new TrackGridSceneNode(kGrid, kGrid, 1, -1, testsupport::makeBoxSegmentMesh({batch}));
        manager->getRootSceneNode()->addChild(grid);
        grid->drop();
        grid->prepareBatches(false, driver);

        posts = new BillboardSceneNode();
        manager->getRootSceneNode()->addChild(posts);
        posts->drop();
        boost::intrusive_ptr<scene::CMesh> postMesh(new scene::CMesh);
        postMesh->addMeshBuffer(testsupport::makeTriangleList({{0, 0, 0}, {1, 0, 0}, {0, 3, 0}}, {0, 1, 2}),
                                video::CMaterial::allocate(renderer));
        postMesh->setBoundingBox(core::aabbox3d<f32>(0, 0, 0, 1, 3, 0));
        for (int p = 0; p < kPosts; ++p) {
            const f32 side = p % 2 ? 12.f : -12.f;
            auto* post = new scene::CMeshSceneNode(postMesh, -1,
                                                   core::vector3df(side, 0, -kHalfSize + f32(p / 2) * 4.f));
            posts->addChild(post);
            post->drop();
        }
        // Runs after the last post is added, so the tree is built over all of them.
        posts->BuildTree();
        manager->DrawFrame();  // the band frusta
    }
    ~STrack() {
        manager->drop();
        driver->drop();
    }

    video::CNullDriver* driver;
    RaceSceneManager* manager;
    scene::CCameraSceneNode* camera;
    TrackGridSceneNode* grid;
    BillboardSceneNode* posts;
    std::vector<core::aabbox3d<f32>> boxes;
};

STrack& track() {
    // Built by whichever benchmark runs first, before its timed loop; the later ones reuse it.
    static STrack t;
    return t;
}

void GridWalk(benchmark::State& state) {
    STrack& t = track();
    for (auto _ : state) {
        core::tickVirtualTimer();
        t.grid->onRegisterSceneNode();
        // Nothing is drawn here, so the lists are emptied each iteration to keep registrations
        // from piling up. This cost is part of the measured time.
        t.manager->ClearRenderLists();
    }
    state.counters["visible"] = t.grid->getBatchState(0)->VisibleCount;
}
BENCHMARK(GridWalk);

void EverySegmentBox(benchmark::State& state) {
    STrack& t = track();
    const scene::SViewFrustum& frustum = t.manager->GetViewFrustum(1);
    const u32 planes[] = {scene::SViewFrustum::VF_LEFT_PLANE, scene::SViewFrustum::VF_RIGHT_PLANE,
                          scene::SViewFrustum::VF_FAR_PLANE};
    u32 visible = 0;
    for (auto _ : state) {
        visible = 0;
        for (const core::aabbox3d<f32>& box : t.boxes) {
            bool inside = true;
            for (u32 p : planes) {
                const core::plane3df& plane = frustum.planes[p];
                core::vector3df corner;
                // Picks the corner lying furthest against the plane's normal. If even that corner
                // is on the positive side, the whole box is outside. With normal (1, 0, 0) and D =
                // -10, a box from x = 12 to 22 gives 2 and is rejected, while one from 5 to 15
                // gives -5 and is kept, though it crosses the plane.
                for (int a = 0; a < 3; ++a) corner[a] = plane.Normal[a] >= 0.f ? box.MinEdge[a] : box.MaxEdge[a];
                if (plane.Normal.dotProduct(corner) + plane.D > 0.f) {
                    inside = false;
                    break;
                }
            }
            visible += inside;
        }
        benchmark::DoNotOptimize(visible);
    }
    state.counters["visible"] = visible;
}
BENCHMARK(EverySegmentBox);

void TrackFrame(benchmark::State& state) {
    STrack& t = track();
    for (auto _ : state) {
        core::tickVirtualTimer();
        t.manager->DrawFrame();
    }
}
BENCHMARK(TrackFrame);

} // namespace
