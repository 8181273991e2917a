// 2D drawing throughput: 10,000 small quads per frame through the 2D driver
// into the recording driver. Reports the driver draw calls issued per frame
// against the batched target (ceil(N / 682): the 4,096 indices of a pending
// batch hold 682 quads, and so do its 65,536 vertex bytes at 24 bytes a
// vertex) and the CPU time per frame. The reference issues the same quads
// straight to the driver's 2D rectangle, without the 2D driver's material
// handling.
#include <benchmark/benchmark.h>

#include <cstring>

#include "CRecordingVideoDriver.h"
#include "TableShaderRenderers.h"
#include "zorvex/video/C2DDriver.h"
#include "zorvex/video/CTextureManager.h"

using namespace zorvex;
using namespace zorvex::video;
using Call = testsupport::CRecordingVideoDriver::ECall;

namespace {

constexpr int QUADS = 10000;

double drawCallsPerFrame(const testsupport::CRecordingVideoDriver& driver)
{
    return double(driver.countOf(Call::Draw) + driver.countOf(Call::Draw2DRectangle));
}

void setCounters(benchmark::State& state, double drawCalls)
{
    state.counters["draw_calls_per_frame"] = drawCalls;
    state.counters["target_draw_calls"] = double((QUADS + 681) / 682);
    state.counters["quads_per_frame"] = QUADS;
}

void BM_2DDriverQuads(benchmark::State& state)
{
    boost::intrusive_ptr<testsupport::CRecordingVideoDriver> driver(new testsupport::CRecordingVideoDriver(), false);
    boost::intrusive_ptr<ITexture> texture =
        driver->getTextureManager()->addTexture(core::dimension2d<u32>(64, 64), "atlas", EPF_A8R8G8B8, false);
    boost::intrusive_ptr<C2DDriver> twoD(new C2DDriver(driver.get()), false);
    const SColor white(255, 255, 255, 255);
    for (auto _ : state) {
        driver->clearCalls();
        for (int i = 0; i < QUADS; ++i) {
            const core::position2d<s32> at((i % 100) * 8, (i / 100) * 8);
            twoD->draw2DImage(texture, at, core::rect<s32>(0, 0, 8, 8), nullptr, white, true);
        }
        benchmark::ClobberMemory();
    }
    // The calls of the last frame are still recorded.
    setCounters(state, drawCallsPerFrame(*driver));
}
BENCHMARK(BM_2DDriverQuads)->Unit(benchmark::kMillisecond);

// A recording driver whose 2D rectangle draws a textured, colour-cornered
// quad through the driver's draw entry, as the OpenGL driver does, and whose
// 2D scene switches batching on for its duration. Its 2D materials have
// shaders of the quad's attributes, so they batch through a baker.
class CQuadDrawingDriver : public testsupport::CRecordingVideoDriver
{
public:
    CQuadDrawingDriver()
    {
        testsupport::installBatchable2DBuiltIns(*this, {EVA_POSITION, EVA_TEXCOORD0, EVA_COLOR0});
        m_buffer = createBuffer(EBT_VERTEX, EBU_CLIENT, sizeof(m_quad), m_quad, false);
        m_streams = CVertexStreams::allocateForMask((1u << EVA_POSITION) | (1u << EVA_TEXCOORD0) | (1u << EVA_COLOR0));
        m_streams->setStream(0, SVertexStream(m_buffer, 12, EVAVT_FLOAT, 3, 24), false);
        m_streams->setStream(1, SVertexStream(m_buffer, 0, EVAVT_FLOAT, 2, 24), false);
        m_streams->setStream(2, SVertexStream(m_buffer, 8, EVAVT_UBYTE, 4, 24), false);
        m_streams->setVertexCount(4);
    }
    bool beginScene2D() override
    {
        setFeatureFlag(EVFF_BATCHING, true);
        return CRecordingVideoDriver::beginScene2D();
    }
    bool endScene2D() override
    {
        setFeatureFlag(EVFF_BATCHING, false);
        return CRecordingVideoDriver::endScene2D();
    }
    void draw2DRectangle(const core::rect<s32>& destination, const core::rect<s32>& source, const SColor* colors,
                         const core::rect<s32>*) override
    {
        // Corners top left, bottom left, top right, bottom right as a strip.
        const s32 xs[4] = {destination.UpperLeftCorner.X, destination.UpperLeftCorner.X,
                           destination.LowerRightCorner.X, destination.LowerRightCorner.X};
        const s32 ys[4] = {destination.UpperLeftCorner.Y, destination.LowerRightCorner.Y,
                           destination.UpperLeftCorner.Y, destination.LowerRightCorner.Y};
        const s32 us[4] = {source.UpperLeftCorner.X, source.UpperLeftCorner.X, source.LowerRightCorner.X,
                           source.LowerRightCorner.X};
        const s32 vs[4] = {source.UpperLeftCorner.Y, source.LowerRightCorner.Y, source.UpperLeftCorner.Y,
                           source.LowerRightCorner.Y};
        const int colorOf[4] = {0, 1, 3, 2};
        for (int i = 0; i < 4; ++i) {
            u8* v = m_quad + i * 24;
            const f32 uv[2] = {f32(us[i]), f32(vs[i])};
            const f32 xyz[3] = {f32(xs[i]), f32(ys[i]), 0.f};
            const u32 color = colors ? colors[colorOf[i]].color : 0xffffffffu;
            std::memcpy(v, uv, 8);
            std::memcpy(v + 8, &color, 4);
            std::memcpy(v + 12, xyz, 12);
        }
        m_buffer->markDirty();
        draw(m_streams, CPrimitiveStream(EPT_TRIANGLE_STRIP, 0, 4));
    }

private:
    u8 m_quad[4 * 24] = {};
    boost::intrusive_ptr<IBuffer> m_buffer;
    boost::intrusive_ptr<CVertexStreams> m_streams;
};

void BM_2DDriverQuadsBatched(benchmark::State& state)
{
    boost::intrusive_ptr<CQuadDrawingDriver> driver(new CQuadDrawingDriver(), false);
    boost::intrusive_ptr<ITexture> texture =
        driver->getTextureManager()->addTexture(core::dimension2d<u32>(64, 64), "atlas", EPF_A8R8G8B8, false);
    boost::intrusive_ptr<C2DDriver> twoD(new C2DDriver(driver.get()), false);
    const SColor white(255, 255, 255, 255);
    for (auto _ : state) {
        driver->clearCalls();
        driver->beginScene2D();
        for (int i = 0; i < QUADS; ++i) {
            const core::position2d<s32> at((i % 100) * 8, (i / 100) * 8);
            twoD->draw2DImage(texture, at, core::rect<s32>(0, 0, 8, 8), nullptr, white, true);
        }
        driver->endScene2D();
        benchmark::ClobberMemory();
    }
    // The calls of the last frame are still recorded.
    setCounters(state, drawCallsPerFrame(*driver));
}
BENCHMARK(BM_2DDriverQuadsBatched)->Unit(benchmark::kMillisecond);

void BM_ReferenceDirectQuads(benchmark::State& state)
{
    boost::intrusive_ptr<testsupport::CRecordingVideoDriver> driver(new testsupport::CRecordingVideoDriver(), false);
    const SColor colors[4] = {SColor(255, 255, 255, 255), SColor(255, 255, 255, 255), SColor(255, 255, 255, 255),
                              SColor(255, 255, 255, 255)};
    for (auto _ : state) {
        driver->clearCalls();
        for (int i = 0; i < QUADS; ++i) {
            const core::rect<s32> dest((i % 100) * 8, (i / 100) * 8, (i % 100) * 8 + 8, (i / 100) * 8 + 8);
            driver->draw2DRectangle(dest, core::rect<s32>(0, 0, 8, 8), colors, nullptr);
        }
        benchmark::ClobberMemory();
    }
    // The calls of the last frame are still recorded.
    setCounters(state, drawCallsPerFrame(*driver));
}
BENCHMARK(BM_ReferenceDirectQuads)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
