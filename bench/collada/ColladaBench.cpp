// .bdae loading and record access, each against a floor measured in the same
// run, alternating, with the ratio as a counter.
//
// Load: a file of about 50 MB and 2 million relocation entries (250,000
// nodes, each with its texts and two instances), loaded and unloaded through
// the resource-file manager, against reading the file's bytes and running
// readResourceImage over them. Target: ratio at most 1.3.
//
// Walk: 100,000 nodes (in groups of ten children under 10,000 parents), their
// id text, position and instance kind read through the checked views, against
// the same reads over native pointers resolved beforehand. Target: ratio at
// most 1.2.
//
// Tracks: 10,000 position animations of 100 float keys each, evaluated at
// advancing times through the accessor and the track (key hint, no cache),
// against the same hinted search and interpolation over plain arrays. Target:
// ratio at most 2.
//
// Connectivity: CMeshConnectivity::build on a grid of 100,352 triangles
// (50,625 vertices, 16-bit indices) against a plain hash map counting the
// faces of each edge over the same indices. Target: ratio at most 2.
//
// Scene: a track-sized scene (2,000 nodes instancing 40 shared geometries of
// 600 vertices with 50 materials, cameras, lights and coronas) in a deflated
// zip, loaded and constructed through constructSceneFromFile on the null
// driver, against inflating that zip member alone. Target: ratio at most 2.
//
// Animator: 500 nodes with position, rotation and scale channels of 1,000
// keys each, played through the scene-node animator bound to their scene
// (timeline, key data block from the streaming manager, bound targets),
// against the same tracks applied to the same nodes directly with their own
// key hints. Target: ratio at most 1.25.
//
// DRIVON_COLLADA_BENCH_NODES overrides the node count of the load file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "support/BdaeWriter.h"
#include "support/TestSupport.h"
#include "support/engine/BytesFileReader.h"
#include "support/scene/SceneTestMesh.h"
#include "zorvex/collada/CResFileManager.h"
#include "zorvex/collada/IAnimationTrackEx.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/collada/CAnimationStreamingManager.h"
#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/collada/CSceneNodeAnimator.h"
#include "zorvex/scene/ITimelineController.h"
#include "zorvex/scene/CMeshConnectivity.h"
#include "zorvex/video/CNullDriver.h"
#include "support/ZipWriter.h"
#include <zlib.h>

using namespace zorvex;
using namespace zorvex::collada;

namespace {

// Builds one visual scene of `parents` top-level nodes with `childrenEach` children under each,
// one level deep. The load file uses 250,000 and 0, the walk 10,000 and 9, which makes 10,000 +
// 90,000 = 100,000 nodes. Every node gets at least one instance, and the walk depends on that when
// it reads entry 0 without a check.
testsupport::BdaeFile SceneOf(std::size_t parents, std::size_t childrenEach) {
    testsupport::BdaeFile file;
    testsupport::BdaeVisualScene scene;
    scene.id = scene.name = "scene";
    scene.nodes.reserve(parents);
    for (std::size_t p = 0; p < parents; ++p) {
        testsupport::BdaeNode parent;
        parent.id = "parent" + std::to_string(p);
        parent.name = parent.sid = parent.id;
        parent.position = {static_cast<float>(p), 0, 0};
        // The geometry reference comes first, so entry 0 is of the same kind on parents and
        // children.
        parent.instances = {{3, "#geometry", "", 0, {}}, {4, "#light", "", 0, {}}};
        for (std::size_t c = 0; c < childrenEach; ++c) {
            testsupport::BdaeNode child;
            // The parent's id is the prefix, which keeps ids unique across the scene: child 3 of
            // parent 7 is "parent7_3".
            child.id = parent.id + "_" + std::to_string(c);
            child.name = child.sid = child.id;
            child.position = {static_cast<float>(c), 1, 0};
            child.instances = {{3, "#geometry", "", 0, {}}};
            parent.children.push_back(std::move(child));
        }
        scene.nodes.push_back(std::move(parent));
    }
    file.visualScenes = {std::move(scene)};
    return file;
}

struct LoadFile {
    // Kept beside the path so that the directory object lives as long as the file is needed.
    testsupport::TempDir dir;
    std::string path;
    std::size_t bytes = 0;
    std::size_t entries = 0;
};

// Generates the file on the first call and returns the same one afterwards. The benchmark library
// may enter a benchmark function several times while it settles the iteration count, and writing
// the file again each time would be slow.
const LoadFile& SharedLoadFile() {
    static std::unique_ptr<LoadFile> file = [] {
        auto made = std::make_unique<LoadFile>();
        std::size_t nodes = 250000;
        // Text that does not begin with a number parses as 0, which gives a scene without nodes.
        if (const char* env = std::getenv("DRIVON_COLLADA_BENCH_NODES")) nodes = std::strtoul(env, nullptr, 10);
        const std::vector<std::uint8_t> bytes = testsupport::BdaeBytes(SceneOf(nodes, 0));
        made->path = made->dir.file("large.bdae");
        testsupport::WriteFile(made->path, bytes);
        made->bytes = bytes.size();
        // Copies a 32-bit count at byte 16 of the file into the low half of a 64-bit size_t that
        // starts at 0, so it relies on a little-endian machine. The value feeds only the "entries"
        // counter.
        std::memcpy(&made->entries, bytes.data() + 16, 4);
        return made;
    }();
    return *file;
}

// The floor: the file's bytes into memory, then the container reader.
void LoadFloor(const LoadFile& file) {
    // Allocated inside the timed span on purpose of comparison: the floor includes getting memory
    // for the whole file.
    std::vector<std::uint8_t> bytes(file.bytes);
    std::FILE* f = std::fopen(file.path.c_str(), "rb");
    const std::size_t got = f ? std::fread(bytes.data(), 1, bytes.size(), f) : 0;
    if (f) std::fclose(f);
    // Cuts the buffer to what was read, so the reader is not handed zero bytes that never came
    // from the file. If the file does not open, it gets an empty buffer.
    bytes.resize(got);
    testsupport::BytesFileReader reader(std::move(bytes));
    res::SResourceImage image;
    benchmark::DoNotOptimize(res::readResourceImage(image, reader));
}

// One load and one unload by the same path. Without the unload, the next iteration would find the
// file already held by the manager and measure a lookup instead of a load.
void LoadThroughManager(CResFileManager& manager, const LoadFile& file) {
    CResFile* loaded = manager.get(file.path.c_str());
    if (!loaded) std::abort(); // the measurement needs the file loaded
    benchmark::DoNotOptimize(loaded);
    manager.unload(file.path.c_str());
}

// Times the floor and the manager's load one after the other in every iteration, so that a change
// in machine speed or disk caching touches both sums. The library's own time covers the two
// together; the figure to hold against the target is the "ratio" counter. With 400 ms of floor and
// 500 ms of loading in total it reads 1.25.
void BM_LoadOverFloor(benchmark::State& state) {
    const LoadFile& file = SharedLoadFile();
    boost::intrusive_ptr<io::CFileSystem> fs(new io::CFileSystem());
    // A raw pointer that owns one reference, given back by drop() after the loop. The fixtures
    // below handle their managers the same way.
    CResFileManager* manager = new CResFileManager(fs.get(), nullptr);
    double floorSeconds = 0, ourSeconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        LoadFloor(file);
        const auto t1 = std::chrono::steady_clock::now();
        LoadThroughManager(*manager, file);
        const auto t2 = std::chrono::steady_clock::now();
        floorSeconds += std::chrono::duration<double>(t1 - t0).count();
        ourSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    manager->drop();
    // A ratio of the two sums, not a mean of per-iteration ratios, so one short, noisy iteration
    // weighs little. It reads 0 when the floor took no measurable time.
    state.counters["ratio"] = floorSeconds > 0 ? ourSeconds / floorSeconds : 0;
    state.counters["MB"] = static_cast<double>(file.bytes) / (1 << 20);
    state.counters["entries"] = static_cast<double>(file.entries);
}
// No fixed iteration count: --benchmark_min_time decides (CI runs one).
BENCHMARK(BM_LoadOverFloor)->Unit(benchmark::kMillisecond);

// ---- walking -----------------------------------------------------------------

struct NativeNode {
    // This pointer and the two below lead into the loaded file's data, so they may be followed
    // only while the file stays loaded. The node owns nothing but its vector of children.
    const char* id;
    const SNode* record;
    const SInstance* instances;
    std::vector<NativeNode> children;
};

// Keeps one loaded file and a tree of plain pointers into it. The manager is held until
// destruction because both walks read the file's data directly.
struct WalkFixture {
    testsupport::TempDir dir;
    boost::intrusive_ptr<io::CFileSystem> fs{new io::CFileSystem()};
    CResFileManager* manager = nullptr;
    CResFile* file = nullptr;
    std::vector<NativeNode> native;

    WalkFixture() {
        const std::string path = dir.file("walk.bdae");
        testsupport::WriteFile(path, testsupport::BdaeBytes(SceneOf(10000, 9)));
        manager = new CResFileManager(fs.get(), nullptr);
        file = manager->get(path.c_str());
        // All pointers are resolved here, outside the timed loop, so the native walk pays for
        // reads alone.
        native = Resolve(file->getRoot().list(&SCollada::visualScenes)[0].list(&SVisualScene::nodes));
    }
    ~WalkFixture() { manager->drop(); }

    // Recurses through the children and keeps their order, so the native tree has the shape of the
    // file's tree and both walks visit nodes in the same sequence. Taking instance 0 requires a
    // non-empty instance list, which SceneOf guarantees.
    static std::vector<NativeNode> Resolve(const ListView<SNode>& nodes) {
        std::vector<NativeNode> out;
        out.reserve(nodes.size());
        for (RecordView<SNode> node : nodes)
            out.push_back({node.text(&SNode::id), node.get(), node.list(&SNode::instances)[0].get(),
                           Resolve(node.list(&SNode::children))});
        return out;
    }
};

WalkFixture& SharedWalk() {
    static WalkFixture fixture;
    return fixture;
}

// Adds up three reads per node: the x position, the code of the id's first character and the kind
// of the first instance. Parent 2 adds 2 for its position and 112 for the 'p' of its id, plus the
// kind. The sum exists so that the reads have a result the compiler must keep.
float WalkNative(const std::vector<NativeNode>& nodes) {
    float sum = 0;
    for (const NativeNode& n : nodes) {
        sum += n.record->position[0] + static_cast<float>(n.id[0]) + static_cast<float>(n.instances->kind);
        sum += WalkNative(n.children);
    }
    return sum;
}

// Does the same arithmetic in the same order as WalkNative, but looks up the text, the instance
// list and the child list through the views at each node. That lookup is the difference being
// measured, so a read added to one walk must be added to the other.
float WalkViews(const ListView<SNode>& nodes) {
    float sum = 0;
    for (RecordView<SNode> n : nodes) {
        sum += n->position[0] + static_cast<float>(n.text(&SNode::id)[0]) +
               static_cast<float>(n.list(&SNode::instances)[0]->kind);
        sum += WalkViews(n.list(&SNode::children));
    }
    return sum;
}

void BM_WalkOverNative(benchmark::State& state) {
    WalkFixture& walk = SharedWalk();
    // Fetched before the loop, because the native walk also starts from a list that is ready.
    const ListView<SNode> roots = walk.file->getRoot().list(&SCollada::visualScenes)[0].list(&SVisualScene::nodes);
    double nativeSeconds = 0, viewSeconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(WalkNative(walk.native));
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(WalkViews(roots));
        const auto t2 = std::chrono::steady_clock::now();
        nativeSeconds += std::chrono::duration<double>(t1 - t0).count();
        viewSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = nativeSeconds > 0 ? viewSeconds / nativeSeconds : 0;
    // A fixed number that has to follow the arguments given to SceneOf in WalkFixture: 10,000 x (1
    // + 9).
    state.counters["nodes"] = 100000;
}
BENCHMARK(BM_WalkOverNative)->Unit(benchmark::kMillisecond);

// ---- tracks ------------------------------------------------------------------

constexpr int kTracks = 10000, kKeys = 100, kKeyStepMs = 33;

// Values lie flat, three floats per key: key k occupies entries 3k to 3k + 2, so the next key's
// component is three entries further on.
struct PlainTrack {
    std::vector<std::int32_t> times;
    std::vector<float> values; // x, y, z per key
};

// Holds the same keys twice, as plain vectors and as animations in a loaded file. Both forms are
// filled from the same vectors, so the two evaluations work on identical numbers.
struct TrackFixture {
    testsupport::TempDir dir;
    boost::intrusive_ptr<io::CFileSystem> fs{new io::CFileSystem()};
    CResFileManager* manager = nullptr;
    std::vector<const SResolvedAnimation*> animations;
    const std::uint8_t* keyData = nullptr;
    std::vector<PlainTrack> plain;

    TrackFixture() {
        testsupport::BdaeFile bdae;
        std::vector<testsupport::BdaeKeyVector> keys;
        plain.resize(kTracks);
        for (int i = 0; i < kTracks; ++i) {
            testsupport::BdaeAnimation a;
            a.id = "a" + std::to_string(i);
            a.targetId = "node";
            a.targetType = 1;
            testsupport::BdaeSampler sampler;
            // The key vectors go into one list in pairs, times first: track 3 uses entries 6 and
            // 7. These indices must match the order of the two push_back calls at the end of the
            // loop body.
            sampler.keyArrayIndex = 2 * i;
            sampler.valueArrayIndex = 2 * i + 1;
            a.samplers = {sampler};
            bdae.animations.push_back(a);
            PlainTrack& p = plain[static_cast<std::size_t>(i)];
            for (int k = 0; k < kKeys; ++k) {
                // The offset of 0 to 6 ms keeps neighbouring tracks from sharing key times. Track
                // 9 has its key 2 at 2 x 33 + 2 = 68 ms.
                p.times.push_back(k * kKeyStepMs + i % 7);
                // Gives x constant along a track, y rising by 1 per key and z by 2: track 5 at key
                // 10 holds (5, 15, 25).
                for (int c = 0; c < 3; ++c) p.values.push_back(static_cast<float>(i + k * c));
            }
            keys.push_back(testsupport::KeyVector(p.times));
            keys.push_back(testsupport::KeyVector(p.values));
        }
        // One segment from 0 to 3300 ms spans all the tracks; the latest key is at 99 x 33 + 6 =
        // 3273 ms.
        bdae.segments = std::vector<testsupport::BdaeSegment>{{0, kKeys * kKeyStepMs, testsupport::BdaeKeyData(keys)}};
        const std::string path = dir.file("tracks.bdae");
        testsupport::WriteFile(path, testsupport::BdaeBytes(bdae));
        manager = new CResFileManager(fs.get(), nullptr);
        CResFile* file = manager->get(path.c_str());
        if (!file) std::abort();
        for (RecordView<SAnimation> record : file->getRoot().list(&SCollada::animations)) {
            const SResolvedAnimation* a = getResolvedAnimation(*file, record);
            // EvaluateTracks uses these pointers without checking them, so an animation that did
            // not resolve has to stop the run here.
            if (!a || !a->track) std::abort();
            animations.push_back(a);
        }
        // Reads the key data of the file's single segment in place. The pointer depends on the
        // loaded file, as do the resolved animations, so none of them may be used after the
        // manager is dropped.
        keyData = inImageKeyData(ListView<SAnimationSegment>::at(
                                     file->getRoot().follow(&SCollada::segments).address())[0])
                      .data;
    }
    ~TrackFixture() { manager->drop(); }
};

TrackFixture& SharedTracks() {
    static TrackFixture fixture;
    return fixture;
}

// The reference: the same hinted key search over the plain key times, then
// the interpolation of the two keys' vectors.
float EvaluatePlain(const std::vector<PlainTrack>& tracks, std::vector<int>& hints, int timeMs) {
    float sum = 0;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const PlainTrack& t = tracks[i];
        // Wraps the plain times as a count and a byte pointer, without a copy, so that the
        // library's own key search can run on them. With the search shared, the ratio reflects the
        // accessor and the track around it.
        const SKeyVector times{static_cast<std::int32_t>(t.times.size()),
                               reinterpret_cast<const std::uint8_t*>(t.times.data())};
        int k = 0;
        // Sets k to the key found and returns whether the time has to be blended with key k + 1.
        // Only a true result makes it valid to read that next key.
        const bool between = SAnimationAccessor::findKeyFrameNo<int, 1000>(times, timeMs, k, hints[i]);
        // The key found becomes the starting point of the next search. Time moves 16 ms per
        // iteration and keys are 33 ms apart, so the next key wanted is usually the same one or
        // its neighbour.
        hints[i] = k;
        const float* v0 = &t.values[static_cast<std::size_t>(k) * 3];
        float out[3];
        if (between) {
            const std::int32_t t0 = t.times[static_cast<std::size_t>(k)], t1 = t.times[static_cast<std::size_t>(k) + 1];
            float f = static_cast<float>(timeMs - t0) / static_cast<float>(t1 - t0);
            // Holds the blend factor within 0 to 1. Between keys at 68 and 101 ms, a time of 80 ms
            // gives 12 / 33, about 0.36, and passes unchanged.
            f = f < 0.f ? 0.f : f > 1.f ? 1.f : f;
            for (int c = 0; c < 3; ++c) out[c] = v0[c] * (1.f - f) + v0[c + 3] * f;
        } else {
            // With no blend to make, the value of key k stands as it is.
            for (int c = 0; c < 3; ++c) out[c] = v0[c];
        }
        sum += out[0] + out[1] + out[2];
    }
    return sum;
}

// Evaluates the file's animations at one time and sums the components as EvaluatePlain does. The
// accessor is built anew for each track, so its set-up counts towards the measured cost.
float EvaluateTracks(const TrackFixture& f, SAnimationKeyCache& cache, std::vector<int>& hints, int timeMs) {
    float sum = 0;
    for (std::size_t i = 0; i < f.animations.size(); ++i) {
        const SAnimationAccessor acc{f.animations[i], f.keyData, &cache};
        float out[3];
        acc.getValue(timeMs, out, hints[i], true);
        sum += out[0] + out[1] + out[2];
    }
    return sum;
}

void BM_TracksOverPlainArrays(benchmark::State& state) {
    TrackFixture& tracks = SharedTracks();
    // Each side has its own hints; with shared ones, the second evaluation would start from the
    // key the first had just found.
    std::vector<int> plainHints(kTracks, 0), trackHints(kTracks, 0);
    SAnimationKeyCache cache; // disabled
    double plainSeconds = 0, trackSeconds = 0;
    int timeMs = 0;
    for (auto _ : state) {
        // The time wraps at 3350 ms, past the last key at 3273 ms, so the stretch after the end is
        // evaluated too. It then drops back near the start, where the hints are far off: 3344 + 16
        // = 3360 becomes 10.
        timeMs = (timeMs + 16) % (kKeys * kKeyStepMs + 50);
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(EvaluatePlain(tracks.plain, plainHints, timeMs));
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(EvaluateTracks(tracks, cache, trackHints, timeMs));
        const auto t2 = std::chrono::steady_clock::now();
        plainSeconds += std::chrono::duration<double>(t1 - t0).count();
        trackSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = plainSeconds > 0 ? trackSeconds / plainSeconds : 0;
    state.counters["tracks"] = kTracks;
}
BENCHMARK(BM_TracksOverPlainArrays)->Unit(benchmark::kMicrosecond);
// ---- connectivity ------------------------------------------------------------

struct GridMesh {
    // Kept beside the mesh buffer because the floor reads the bare indices.
    std::vector<u16> indices;
    boost::intrusive_ptr<scene::CMeshBuffer> buffer;

    // Makes (side + 1) squared vertices and two triangles per cell. Indices are 16 bits wide, so
    // side may be at most 255, which gives 65,536 vertices; beyond that the casts below would wrap
    // and join the wrong vertices.
    explicit GridMesh(u32 side) {
        std::vector<core::vector3df> vertices;
        for (u32 y = 0; y <= side; ++y)
            for (u32 x = 0; x <= side; ++x) vertices.emplace_back(f32(x), f32(y), 0.f);
        for (u32 y = 0; y < side; ++y)
            for (u32 x = 0; x < side; ++x) {
                // The cell's corners: a, its neighbour b in x, c one row up and d diagonally
                // opposite a. With side 224, the cell at x = 1, y = 1 has a = 226, b = 227, c =
                // 451 and d = 452.
                const u16 a = u16(y * (side + 1) + x), b = u16(a + 1), c = u16(a + side + 1), d = u16(c + 1);
                // Both triangles contain the diagonal from a to d and turn the same way round, so
                // an inner edge belongs to exactly two faces.
                indices.insert(indices.end(), {a, b, d, a, d, c});
            }
        buffer = testsupport::makeTriangleList(vertices, indices);
    }
};

// Counts the faces at each undirected edge and returns the number of distinct edges. For a grid of
// side s that is 3s² + 2s, so 150,976 for side 224.
std::size_t EdgeFloor(const std::vector<u16>& indices) {
    std::unordered_map<u32, u32> faces;
    // Three indices make at most three new edges, so the index count is an upper bound on the
    // entries and the map does not rehash while it fills.
    faces.reserve(indices.size());
    // Stepping by three with this bound skips an incomplete triangle at the end and handles an
    // empty list.
    for (std::size_t k = 0; k + 2 < indices.size(); k += 3)
        for (int e = 0; e < 3; ++e) {
            // The modulo closes the triangle: corners 0-1, 1-2 and 2-0.
            u16 a = indices[k + e], b = indices[k + (e + 1) % 3];
            // Neighbouring triangles run along a shared edge in opposite directions. Putting the
            // smaller index first gives both the same key, so 227-226 and 226-227 both become 226
            // << 16 | 227.
            if (b < a) std::swap(a, b);
            ++faces[u32(a) << 16 | b];
        }
    return faces.size();
}

void BM_ConnectivityOverHashMap(benchmark::State& state) {
    // Static, so the mesh is built once even if the library calls this function again.
    static const GridMesh grid(224);
    double floorSeconds = 0, buildSeconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(EdgeFloor(grid.indices));
        const auto t1 = std::chrono::steady_clock::now();
        // Constructed afresh in every iteration, since a build on an object that already holds its
        // edges would not be the same work.
        scene::CMeshConnectivity connectivity(grid.buffer);
        connectivity.build(false);
        benchmark::DoNotOptimize(connectivity.getEdges().data());
        const auto t2 = std::chrono::steady_clock::now();
        floorSeconds += std::chrono::duration<double>(t1 - t0).count();
        buildSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = floorSeconds > 0 ? buildSeconds / floorSeconds : 0;
    state.counters["triangles"] = double(grid.indices.size() / 3);
}
BENCHMARK(BM_ConnectivityOverHashMap)->Unit(benchmark::kMillisecond);

// ---- scene construction ------------------------------------------------------

struct SceneZip {
    testsupport::TempDir dir;
    std::string path;
    // The same content twice: `member` gives the size to inflate to, `deflated` is the raw stream
    // that the floor inflates.
    std::vector<std::uint8_t> member, deflated;
};

// Writes the scene to disk as a zip on the first call and keeps the bare and deflated bytes in
// memory for the floor. Nodes refer to geometries by name and to materials by index, so the counts
// of 40 and 50 here must agree with the modulo terms in the node loop.
const SceneZip& SharedSceneZip() {
    static std::unique_ptr<SceneZip> zip = [] {
        auto made = std::make_unique<SceneZip>();
        testsupport::BdaeFile f;
        for (int g = 0; g < 40; ++g) {
            testsupport::BdaeMesh m;
            m.vertexCount = 600;
            // Three vertex streams of 3, 3 and 2 floats fill 12 + 12 + 8 = 32 bytes, which is
            // where the offsets 0, 12 and 24 come from. Changing one of these lists means changing
            // the others and the size of vertexData.
            m.stride = 32;
            m.offsets = {0, 12, 24};
            m.valueTypes = {6, 6, 6};
            m.componentCounts = {3, 3, 2};
            m.dequantisation = {std::nullopt, std::nullopt, std::nullopt};
            m.vertexData.assign(600 * 32, 1);
            for (int k = 0; k < 2; ++k) {
                testsupport::BdaePrimitiveGroup group;
                group.streams[1] = 1;
                group.streams[4] = 2;
                // The last vertex is inclusive, hence 599 for 600 vertices.
                group.lastVertex = 599;
                group.indexCount = 900;
                // Sized in bytes: 900 indices of two bytes each, all pointing at vertex 0.
                group.indices.assign(1800, 0);
                m.groups.push_back(group);
            }
            f.geometries.push_back({"g" + std::to_string(g), 0, -1, m});
        }
        for (int i = 0; i < 50; ++i) f.materials.push_back({"m" + std::to_string(i), "", "#none", {}, -1});
        f.cameras = {{"cam", 0, 60, 1.5f, 1, 5000, ""}};
        f.lights = {{"sun", 3}, {"lamp", 1}};
        testsupport::BdaeCorona corona;
        corona.id = "glow";
        f.coronas = {corona};
        testsupport::BdaeVisualScene scene{"track", "Track", {}};
        for (int n = 0; n < 2000; ++n) {
            testsupport::BdaeNode node;
            node.id = node.name = node.sid = "n" + std::to_string(n);
            // Rows of 50 nodes, 10 units apart: node 123 stands at x = 230, z = 20.
            node.position = {float(n % 50) * 10, 0, float(n / 50) * 10};
            testsupport::BdaeInstance mesh{3, "#g" + std::to_string(n % 40), "", 0, {}};
            // Two bindings, one for each of the mesh's primitive groups. The modulo keeps the
            // material index in range: node 99 uses materials 49 and 0.
            for (int b = 0; b < 2; ++b) mesh.bindings.push_back({"", "#m", (n + b) % 50, {}});
            node.instances = {mesh};
            // Over 2,000 nodes this and the next two lines add 20 lamps, 10 coronas and one
            // camera.
            if (n % 100 == 0) node.instances.push_back({4, "#lamp", "", 0, {}});
            if (n % 200 == 0) node.instances.push_back({11, "#glow", "", 0, {{"", "#m", 0, {}}}});
            if (n == 0) node.instances.push_back({1, "#cam", "", 0, {}});
            scene.nodes.push_back(std::move(node));
        }
        f.visualScenes = {std::move(scene)};
        f.sceneInstances = {{6, "#track", "", 0, {}}};
        // The bare bytes, the deflated bytes and the zipped file all come from the same `f`, so
        // nothing may be added to it between these steps, or the floor would inflate other content
        // than the scene loads.
        made->member = testsupport::BdaeBytes(f);
        made->deflated = testsupport::ZipWriter::RawDeflate(made->member);
        testsupport::BdaeOptions zipped;
        zipped.zip = testsupport::BdaeOptions::Wrapper::Deflated;
        made->path = made->dir.file("track.bdae");
        testsupport::WriteFile(made->path, testsupport::BdaeBytes(f, zipped));
        return made;
    }();
    return *zip;
}

// The floor: the member inflated into memory.
void InflateMember(const SceneZip& zip) {
    // Exactly the inflated size. InflateMember depends on it to finish in a single call.
    std::vector<std::uint8_t> out(zip.member.size());
    z_stream stream{};
    // A negative window size tells zlib to expect a raw deflate stream without header or checksum,
    // the form zip members have. The 15 stands for a 32 KB window.
    inflateInit2(&stream, -15);
    stream.next_in = const_cast<Bytef*>(zip.deflated.data());
    stream.avail_in = static_cast<uInt>(zip.deflated.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    // The whole input and the full output space are supplied, so one call must reach the end of
    // the stream. Any other result means that the floor did not do its work, and a ratio built on
    // it would mislead.
    if (inflate(&stream, Z_FINISH) != Z_STREAM_END) std::abort();
    inflateEnd(&stream);
    benchmark::DoNotOptimize(out.data());
}

void BM_SceneOverInflate(benchmark::State& state) {
    const SceneZip& zip = SharedSceneZip();
    boost::intrusive_ptr<io::CFileSystem> fs(new io::CFileSystem());
    // The `false` below makes the pointer take over the reference that `new` created instead of
    // adding one, so the driver is freed when the pointer goes.
    boost::intrusive_ptr<video::CNullDriver> driver(new video::CNullDriver(nullptr, core::dimension2d<s32>(800, 600)),
                                                     false);
    CResFileManager* manager = new CResFileManager(fs.get(), nullptr);
    double floorSeconds = 0, ourSeconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        InflateMember(zip);
        const auto t1 = std::chrono::steady_clock::now();
        CRootSceneNode* root = CColladaDatabase::constructSceneFromFile(zip.path.c_str(), driver.get());
        if (!root) std::abort();
        root->drop();
        // The scene is released first, then its file is unloaded by path, so that the next
        // iteration has to read and inflate the zip again. Both releases are part of the measured
        // time.
        manager->unload(zip.path.c_str());
        const auto t2 = std::chrono::steady_clock::now();
        floorSeconds += std::chrono::duration<double>(t1 - t0).count();
        ourSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    manager->drop();
    state.counters["ratio"] = floorSeconds > 0 ? ourSeconds / floorSeconds : 0;
    // Reports the inflated size, not the size of the zip on disk.
    state.counters["MB"] = static_cast<double>(zip.member.size()) / (1 << 20);
}
BENCHMARK(BM_SceneOverInflate)->Unit(benchmark::kMillisecond);

// ---- animator ------------------------------------------------------------------

constexpr int kAnimatedNodes = 500, kFrames = 1000, kFrameMs = 33;

// One scene played in two ways: through its animator, and through ApplyDirect with the animations
// and targets copied from that same animator. Both write to the same nodes, so the difference lies
// in the animator's own work around the tracks.
struct AnimatorFixture {
    testsupport::TempDir dir;
    boost::intrusive_ptr<io::CFileSystem> fs{new io::CFileSystem()};
    boost::intrusive_ptr<video::CNullDriver> driver{
        new video::CNullDriver(nullptr, core::dimension2d<s32>(64, 64)), false};
    CResFileManager* manager = nullptr;
    CAnimationStreamingManager streaming;
    CRootSceneNode* root = nullptr;
    CSceneNodeAnimator* animator = nullptr;
    // The direct evaluation: each binding's animation and target.
    std::vector<const SResolvedAnimation*> animations;
    // Entry i belongs to animation i, and only that animation's track knows the type behind the
    // pointer. The two vectors must therefore grow together and keep their order.
    std::vector<void*> targets;
    const std::uint8_t* keyData = nullptr;

    AnimatorFixture() {
        testsupport::BdaeFile f;
        std::vector<testsupport::BdaeKeyVector> keys;
        std::vector<std::int32_t> times;
        // Key times run from 0 to 999 x 33 = 32,967 ms and are the same for all channels.
        for (int k = 0; k < kFrames; ++k) times.push_back(k * kFrameMs);
        testsupport::BdaeVisualScene scene{"anim", "Anim", {}};
        for (int n = 0; n < kAnimatedNodes; ++n) {
            testsupport::BdaeNode node;
            node.id = node.name = node.sid = "n" + std::to_string(n);
            scene.nodes.push_back(node);
            // Three channels per node. Type 5, the rotation, takes four floats per key, the other
            // two take three.
            for (const int type : {1, 5, 10}) {
                const int perKey = type == 5 ? 4 : 3;
                std::vector<float> values;
                // The values stay from 0 to below 1 and differ between components: node 5, key 10,
                // component 1 gives (5 + 10 x 2) % 97 = 25, and 25 / 97 is about 0.26.
                for (int k = 0; k < kFrames; ++k)
                    for (int c = 0; c < perKey; ++c) values.push_back(static_cast<float>((n + k * (c + 1)) % 97) / 97.f);
                testsupport::BdaeAnimation a;
                a.id = node.id + "-" + std::to_string(type);
                a.targetId = node.id;
                a.targetType = type;
                testsupport::BdaeSampler sampler;
                // The list's size is taken before the push, so it is the index of the entry pushed
                // next. The first channel gets 0 and 1, the second 2 and 3.
                sampler.keyArrayIndex = static_cast<std::int32_t>(keys.size());
                keys.push_back(testsupport::KeyVector(times));
                sampler.valueArrayIndex = static_cast<std::int32_t>(keys.size());
                keys.push_back(testsupport::KeyVector(values));
                a.samplers = {sampler};
                f.animations.push_back(a);
            }
        }
        f.visualScenes = {std::move(scene)};
        f.sceneInstances = {{6, "#anim", "", 0, {}}};
        // The clip ends on the last key, at 32,967 ms. The segment below runs one key step
        // further, to 33,000 ms, and so covers the clip completely.
        f.defaultClip = {"", 0, (kFrames - 1) * kFrameMs};
        f.segments = std::vector<testsupport::BdaeSegment>{
            {0, kFrames * kFrameMs, testsupport::BdaeKeyData(keys)}};
        const std::string path = dir.file("animated.bdae");
        testsupport::WriteFile(path, testsupport::BdaeBytes(f));
        manager = new CResFileManager(fs.get(), nullptr);
        root = CColladaDatabase::constructSceneFromFile(path.c_str(), driver.get());
        if (!root || root->getAnimators().size() != 1) std::abort();
        animator = dynamic_cast<CSceneNodeAnimator*>(root->getAnimators()[0]);
        // Anything other than 3 x 500 = 1,500 tracks means that some channels did not reach the
        // animator, and the two sides would no longer do the same amount of work.
        if (!animator || animator->getTrackCount() != 3 * kAnimatedNodes) std::abort();
        for (const CSceneNodeAnimator::SBinding& b : animator->getBindings()) {
            // ApplyDirect hands the target to the track unchecked, so an unbound channel stops the
            // run here.
            if (!b.target) std::abort();
            animations.push_back(b.animation);
            targets.push_back(b.target);
        }
        // Fetched once and used for all times. This works because the file has one segment; with
        // several, the direct path would need the block that fits the current time.
        keyData = animator->getKeyData(0);
        if (!keyData) std::abort();
    }
    // The scene goes before the manager, because its animator plays data from the file that the
    // manager loaded.
    ~AnimatorFixture() {
        root->drop();
        manager->drop();
    }
};

AnimatorFixture& SharedAnimator() {
    static AnimatorFixture fixture;
    return fixture;
}

// Applies the tracks one by one with no timeline and no search for a key data block. It needs
// hints to have one entry per animation, and the entries must survive between calls to be of use.
void ApplyDirect(const AnimatorFixture& f, std::vector<int>& hints, int timeMs) {
    SAnimationKeyCache cache; // disabled
    for (std::size_t i = 0; i < f.animations.size(); ++i) {
        const SAnimationAccessor acc{f.animations[i], f.keyData, &cache};
        f.animations[i]->track->applyValue(acc, timeMs, f.targets[i], nullptr, hints[i], true);
    }
}

void BM_AnimatorOverDirectTracks(benchmark::State& state) {
    AnimatorFixture& f = SharedAnimator();
    std::vector<int> hints(f.animations.size(), 0);
    double directSeconds = 0, animatorSeconds = 0;
    u32 sceneTime = 0;
    for (auto _ : state) {
        // Grows without wrapping. Mapping it into the clip is left to the animator's timeline.
        sceneTime += 16;
        const auto t0 = std::chrono::steady_clock::now();
        f.animator->applyAnimationValues(sceneTime);
        const auto t1 = std::chrono::steady_clock::now();
        // Takes the clip time from the animator's controller after the animator has run, so both
        // sides evaluate the same moment. Passing sceneTime would differ as soon as it runs past
        // the end of the clip, and swapping the two steps would use the previous frame's time.
        ApplyDirect(f, hints, f.animator->getTimeController()->getCurrentTime());
        const auto t2 = std::chrono::steady_clock::now();
        // Here the measured side runs first and the reference second, the reverse of the other
        // benchmarks, so the first span belongs to the animator.
        animatorSeconds += std::chrono::duration<double>(t1 - t0).count();
        directSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = directSeconds > 0 ? animatorSeconds / directSeconds : 0;
    state.counters["channels"] = static_cast<double>(f.animations.size());
}
BENCHMARK(BM_AnimatorOverDirectTracks)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
