// The 10,000-quad 2D frame through the real OpenGL driver on an offscreen
// Mesa context, drawn with the 2D materials (instances of the built-in
// renderers loaded from the engine's effect libraries): OpenGL draw calls and
// CPU time per frame. The reference, run first, draws the same 10,000 quads
// as one vertex array in a single draw call of the same driver with the same
// built-in renderer, the cost a fully batched frame would have; the frame's
// CPU time is reported as a ratio to it.
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdlib>
#include <vector>

#include "../BenchGLContext.h"
#include "platform/Platform.h"
#include "support/engine/EngineEffectsFolder.h"
#include "zorvex/video/C2DDriver.h"
#include "zorvex/video/CMaterialRendererManager.h"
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
    CDesktopGLSLDriver* driver = context().driver;
    if (!driver) {
        state.SkipWithError("no OpenGL context");
        return;
    }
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
    state.counters["quads_per_frame"] = QUADS;
    if (g_referenceCpuPerFrame > 0.0)
        state.counters["cpu_time_ratio_to_reference"] = perFrame / g_referenceCpuPerFrame;
}

void BM_ReferenceOneDrawCall(benchmark::State& state)
{
    CDesktopGLSLDriver* driver = context().driver;
    if (!driver) {
        state.SkipWithError("no OpenGL context");
        return;
    }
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
// The reference first: the frame's ratio needs it.
BENCHMARK(BM_ReferenceOneDrawCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GLDriver2DQuads)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
