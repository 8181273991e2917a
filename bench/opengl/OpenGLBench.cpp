// The 10,000-quad 2D frame through the real OpenGL driver on an offscreen
// Mesa context, drawn with the 2D materials (instances of the built-in
// renderers loaded from the engine's effect libraries) and batched through
// their shader's baker: OpenGL draw calls (target: one per 682 quads, what a
// pending batch holds) and CPU time per frame. The reference, run first,
// draws the same 10,000 quads as one vertex array in a single draw call of
// the same driver with the same built-in renderer, the cost a fully batched
// frame would have; the frame's CPU time is reported as a ratio to it.
//
// The baking alone: the same quads appended one by one through the baker
// into an append buffer, against a reference that copies the same vertex and
// index bytes with memcpy (target: at most 4 times its CPU time).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "../BenchGLContext.h"
#include "platform/Platform.h"
#include "support/engine/EngineEffectsFolder.h"
#include "zorvex/scene/CAppendMeshBuffer.h"
#include "zorvex/video/C2DDriver.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/IBatchBaker.h"
#include "zorvex/video/IShader.h"
#include "zorvex/video/opengl/CProgrammableGLDriver.h"

using namespace zorvex;
using namespace zorvex::video;

namespace {

constexpr int QUADS = 10000;
constexpr int Width = 800;
constexpr int Height = 608;

using SContext = benchgl::SContext;

// OpenGL draw calls, counted at the driver's function table.
u32 g_drawCalls = 0;
detail::CProgrammableGLFunctionPointerSet g_real;
void APIENTRY countDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    ++g_drawCalls;
    g_real.DrawElements(mode, count, type, indices);
}
void APIENTRY countDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    ++g_drawCalls;
    g_real.DrawArrays(mode, first, count);
}

SContext& context()
{
    static SContext c(Width, Height);
    static bool counting = false;
    if (c.driver && !counting) {
        g_real = c.driver->gl();
        c.driver->gl().DrawElements = countDrawElements;
        c.driver->gl().DrawArrays = countDrawArrays;
        // The effect libraries stay for the whole run, as the driver does.
        static testsupport::EngineEffectsFolder* effects = new testsupport::EngineEffectsFolder(c.driver);
        if (!effects->written())
            c.driver = nullptr;
        counting = true;
    }
    return c;
}

// The driver of the context; null, with the benchmark skipped, without one.
CDesktopGLSLDriver* contextDriver(benchmark::State& state)
{
    CDesktopGLSLDriver* driver = context().driver;
    if (!driver)
        state.SkipWithError("no OpenGL context");
    return driver;
}

// CPU time per frame of the reference, for the ratio.
double g_referenceCpuPerFrame = 0.0;

double cpuSeconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

boost::intrusive_ptr<ITexture> atlas(CDesktopGLSLDriver* driver)
{
    STextureDesc desc;
    desc.PixelFormat = EPF_R8G8B8A8;
    desc.Size = core::dimension2d<u32>(64, 64);
    boost::intrusive_ptr<ITexture> texture = driver->createTexture("atlas", desc);
    if (texture) {
        u8* data = static_cast<u8*>(texture->map(2, 0, 0));
        for (u32 i = 0; data && i < 64 * 64 * 4; ++i)
            data[i] = u8(i * 7);
        texture->unmap();
    }
    return texture;
}

void BM_GLDriver2DQuads(benchmark::State& state)
{
    CDesktopGLSLDriver* driver = contextDriver(state);
    if (!driver)
        return;
    boost::intrusive_ptr<ITexture> texture = atlas(driver);
    boost::intrusive_ptr<C2DDriver> twoD(new C2DDriver(driver), false);
    const SColor white(255, 255, 255, 255);
    auto frame = [&] {
        g_drawCalls = 0;
        driver->beginScene();
        driver->clearBuffers(0x3);
        driver->beginScene2D();
        for (int i = 0; i < QUADS; ++i) {
            const core::position2d<s32> at((i % 100) * 8, (i / 100) * 6);
            twoD->draw2DImage(texture, at, core::rect<s32>(0, 0, 8, 8), nullptr, white, true);
        }
        driver->endScene2D();
        driver->endScene();
        glFinish();
    };
    frame(); // untimed: the built-ins load and the programs compile
    const double start = cpuSeconds();
    for (auto _ : state)
        frame();
    const u32 drawCalls = g_drawCalls;
    const double perFrame = (cpuSeconds() - start) / double(state.iterations());
    driver->setMaterial(nullptr, 0);
    state.counters["draw_calls_per_frame"] = drawCalls;
    state.counters["target_draw_calls"] = double((QUADS + 681) / 682);
    state.counters["quads_per_frame"] = QUADS;
    if (g_referenceCpuPerFrame > 0.0)
        state.counters["cpu_time_ratio_to_reference"] = perFrame / g_referenceCpuPerFrame;
}

void BM_ReferenceOneDrawCall(benchmark::State& state)
{
    CDesktopGLSLDriver* driver = contextDriver(state);
    if (!driver)
        return;
    boost::intrusive_ptr<ITexture> texture = atlas(driver);
    // The renderer of the 2D material that draws the frame's quads.
    boost::intrusive_ptr<CMaterial> material =
        driver->getMaterialRendererManager()->createMaterialInstance(C2DDriver::ALPHA_RENDERER);
    if (!material) {
        state.SkipWithError("no built-in renderer");
        return;
    }
    material->setParameter(material->getParameterIDByKey(ESPT_TEXTURE, 0), 0, texture);
    // Six vertices (two triangles) per quad, in the 2D vertex layout.
    std::vector<CCommonGLDriverBase::S2DVertex> vertices;
    vertices.reserve(QUADS * 6);
    const SColor white(255, 255, 255, 255);
    for (int i = 0; i < QUADS; ++i) {
        const f32 x1 = f32((i % 100) * 8), y1 = f32((i / 100) * 6), x2 = x1 + 8, y2 = y1 + 8;
        const CCommonGLDriverBase::S2DVertex a{0, 0, white, x1, y1, 0}, b{1, 0, white, x2, y1, 0},
            c{0, 1, white, x1, y2, 0}, d{1, 1, white, x2, y2, 0};
        vertices.insert(vertices.end(), {a, b, c, c, b, d});
    }
    boost::intrusive_ptr<IBuffer> buffer = driver->createBuffer(
        EBT_VERTEX, EBU_STREAM, u32(vertices.size() * sizeof(vertices[0])), vertices.data(), false);
    boost::intrusive_ptr<CVertexStreams> streams =
        CVertexStreams::allocateForMask((1u << EVA_POSITION) | (1u << EVA_TEXCOORD0) | (1u << EVA_COLOR0));
    streams->setStream(0, SVertexStream(buffer, 12, EVAVT_FLOAT, 3, 24), false);
    streams->setStream(1, SVertexStream(buffer, 0, EVAVT_FLOAT, 2, 24), false);
    streams->setStream(2, SVertexStream(buffer, 8, EVAVT_UBYTE, 4, 24), false);
    streams->setVertexCount(u32(vertices.size()));
    auto frame = [&] {
        g_drawCalls = 0;
        driver->beginScene();
        driver->clearBuffers(0x3);
        driver->beginScene2D();
        driver->setMaterial(material, material->getTechnique());
        buffer->markDirty(); // the frame's vertices are sent again, as a batch would
        driver->draw(streams, CPrimitiveStream(EPT_TRIANGLES, 0, u32(vertices.size())));
        driver->endScene2D();
        driver->endScene();
        glFinish();
    };
    frame(); // untimed: the programs compile on first use
    const double start = cpuSeconds();
    for (auto _ : state)
        frame();
    const u32 drawCalls = g_drawCalls;
    g_referenceCpuPerFrame = (cpuSeconds() - start) / double(state.iterations());
    driver->setMaterial(nullptr, 0);
    state.counters["draw_calls_per_frame"] = drawCalls;
    state.counters["quads_per_frame"] = QUADS;
}
// One quad in the 2D vertex layout (texture coordinates, colour, position;
// 24 bytes a vertex) over a client buffer, drawn as a strip, as the driver's
// 2D rectangle draws it.
struct SQuadSource
{
    CCommonGLDriverBase::S2DVertex Vertices[4] = {};
    boost::intrusive_ptr<IBuffer> Buffer;
    boost::intrusive_ptr<CVertexStreams> Streams;

    explicit SQuadSource(IVideoDriver* driver)
    {
        Buffer = driver->createBuffer(EBT_VERTEX, EBU_CLIENT, sizeof(Vertices), Vertices, false);
        Streams = CVertexStreams::allocateForMask((1u << EVA_POSITION) | (1u << EVA_TEXCOORD0) | (1u << EVA_COLOR0));
        Streams->setStream(0, SVertexStream(Buffer, 12, EVAVT_FLOAT, 3, 24), false);
        Streams->setStream(1, SVertexStream(Buffer, 0, EVAVT_FLOAT, 2, 24), false);
        Streams->setStream(2, SVertexStream(Buffer, 8, EVAVT_UBYTE, 4, 24), false);
        Streams->setVertexCount(4);
    }
    void place(int i)
    {
        const f32 x1 = f32((i % 100) * 8), y1 = f32((i / 100) * 6), x2 = x1 + 8, y2 = y1 + 8;
        const SColor white(255, 255, 255, 255);
        Vertices[0] = {1, 1, white, x2, y2, 0};
        Vertices[1] = {1, 0, white, x2, y1, 0};
        Vertices[2] = {0, 1, white, x1, y2, 0};
        Vertices[3] = {0, 0, white, x1, y1, 0};
    }
};

// CPU time of the memcpy reference, for the bake's ratio.
double g_memcpyCpuPerFrame = 0.0;

void BM_BakeQuads(benchmark::State& state)
{
    CDesktopGLSLDriver* driver = contextDriver(state);
    if (!driver)
        return;
    boost::intrusive_ptr<ITexture> texture = atlas(driver);
    boost::intrusive_ptr<C2DDriver> twoD(new C2DDriver(driver), false);
    boost::intrusive_ptr<CMaterial> material = twoD->get2DMaterial(texture, true);
    const u8 technique = material ? material->getTechnique() : u8(0);
    IShader* shader = nullptr;
    if (material && technique < material->getRenderer()->getTechniqueCount() &&
        material->getRenderer()->getTechnique(technique).PassCount)
        shader = material->getRenderer()->getPass(technique, 0).Shader.get();
    boost::intrusive_ptr<IBatchBaker> baker = shader ? shader->getBatchBaker() : nullptr;
    if (!baker) {
        state.SkipWithError("the 2D material has no baker");
        return;
    }
    // 2D quads are baked as they are: the world transform is the identity.
    driver->setTransform(ETS_WORLD, core::CMatrix4<f32>());
    boost::intrusive_ptr<CMaterial> baked = baker->getBakedMaterial(material, technique);
    boost::intrusive_ptr<scene::CAppendMeshBuffer> batch(
        new scene::CAppendMeshBuffer(0x10000, 0x2000, driver, EBU_CLIENT, 0x3FFFFFFFu));
    const u32 stride = baker->setupAppendBuffer(*batch);
    SQuadSource quad(driver);
    u8 table[SAttributeStreamTable::ENTRY_COUNT];
    std::memset(table, 255, sizeof(table));
    for (u8 i = 0; i < quad.Streams->getStreamCount(); ++i)
        table[quad.Streams->getStream(i).Attribute] = i;
    const CPrimitiveStream strip(EPT_TRIANGLE_STRIP, 0, 4);
    u32 batches = 0;
    const double start = cpuSeconds();
    for (auto _ : state) {
        batches = 0;
        for (int i = 0; i < QUADS; ++i) {
            quad.place(i);
            if (!batch->fits(4, 2)) {
                batch->unmap();
                batch->clear();
                ++batches;
            }
            batch->mapVertices();
            batch->mapIndices();
            baker->bake(*quad.Streams, strip, material.get(), technique, table,
                        *batch->getVertexStreams(), batch->getPrimitiveStream(), baked.get(),
                        baker->getAttributeStreamTable()->Entries, driver, 0, 4, 0, 2,
                        batch->getUsedVertexBytes() / stride, batch->getUsedIndexBytes() / 6, 0xFFFFFFFFu);
            batch->advance(4, 2);
        }
        batch->unmap();
        batch->clear();
        ++batches;
        benchmark::ClobberMemory();
    }
    const double perFrame = (cpuSeconds() - start) / double(state.iterations());
    state.counters["batches_per_frame"] = batches;
    state.counters["vertex_stride"] = stride;
    if (g_memcpyCpuPerFrame > 0.0)
        state.counters["cpu_time_ratio_to_memcpy"] = perFrame / g_memcpyCpuPerFrame;
}

void BM_ReferenceMemcpyQuads(benchmark::State& state)
{
    CDesktopGLSLDriver* driver = contextDriver(state);
    if (!driver)
        return;
    // The same bytes a quad bakes into: four 24-byte vertices and six
    // 16-bit indices, in batches of the same size.
    std::vector<u8> vertices(0x10000), indices(0x2000);
    SQuadSource quad(driver);
    const u16 strip[6] = {0, 1, 2, 2, 1, 3};
    const double start = cpuSeconds();
    for (auto _ : state) {
        u32 usedVertices = 0, usedIndices = 0;
        for (int i = 0; i < QUADS; ++i) {
            quad.place(i);
            if (usedVertices + sizeof(quad.Vertices) > vertices.size() || usedIndices + sizeof(strip) > indices.size())
                usedVertices = usedIndices = 0;
            std::memcpy(vertices.data() + usedVertices, quad.Buffer->getData(), sizeof(quad.Vertices));
            std::memcpy(indices.data() + usedIndices, strip, sizeof(strip));
            usedVertices += sizeof(quad.Vertices);
            usedIndices += sizeof(strip);
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    g_memcpyCpuPerFrame = (cpuSeconds() - start) / double(state.iterations());
}

// The reference first: the frame's ratio needs it.
BENCHMARK(BM_ReferenceOneDrawCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GLDriver2DQuads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceMemcpyQuads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BakeQuads)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
