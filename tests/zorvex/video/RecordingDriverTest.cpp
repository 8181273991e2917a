/*
 * Checks the recording test driver, which notes the calls that reach a driver so that tests can
 * compare them in order. One test follows a whole frame from the material commit through the state
 * changes to the draw. The others cover the render target stack, where only the current target's
 * viewport is passed on, and the render buffers, which register with the driver and are unbound
 * together.
 */
#include <gtest/gtest.h>

#include "support/video/CRecordingVideoDriver.h"
#include "zorvex/core/memory.h"
#include "support/video/BareMaterial.h"

using namespace zorvex;
using namespace zorvex::video;
using testsupport::CRecordingVideoDriver;

TEST(RecordingDriver, RecordsTheDriverCallsOfAFrame)
{
    boost::intrusive_ptr<CRecordingVideoDriver> driver(new CRecordingVideoDriver({320, 240}), false);
    EXPECT_EQ(driver->getCurrentRenderTargetSize(), core::dimension2d<s32>(320, 240));

    auto material = testsupport::bareMaterial(driver.get(), 1, 0);
    auto streams = CVertexStreams::allocateForMask(1u << EVA_COLOR0);
    // Room for six vertices of 16 bytes, matching the six vertices drawn below.
    auto vertices = driver->createBuffer(EBT_VERTEX, EBU_STATIC, 16 * 6, memory::allocate(16 * 6), true);
    streams->setupInterleaved(vertices, streams->getAttributeMask());

    driver->beginScene();
    core::CMatrix4<f32> world;
    world.setTranslation(core::vector3d<f32>(1, 2, 3));
    driver->setTransform(ETS_WORLD, world);
    driver->setMaterial(material, 2);
    driver->setMaterial(material, 2); // unchanged: no second commit
    driver->setDepthFunc(ECF_LEQUAL);
    driver->setBlendFunc(EBF_SRC_ALPHA, EBF_ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(driver->draw(streams, CPrimitiveStream(EPT_TRIANGLES, 0, 6)));
    driver->endScene();

    using K = CRecordingVideoDriver::ECall;
    EXPECT_EQ(driver->countOf(K::CommitMaterial), 1u);
    const auto commit = driver->callsOf(K::CommitMaterial).at(0);
    EXPECT_EQ(commit.Material, material.get());
    EXPECT_EQ(commit.Technique, 2);
    const std::vector<std::string> states = {"DepthFunc", "BlendFunc"};
    // The order counts: the states must be listed as they were set, which is why index 1 below is
    // the blend function.
    EXPECT_EQ(driver->stateChanges(), states);
    EXPECT_EQ(driver->callsOf(K::State).at(1).Values[0], u32(EBF_SRC_ALPHA));
    const auto draw = driver->callsOf(K::Draw).at(0);
    EXPECT_EQ(draw.Values[0], u32(EPT_TRIANGLES));
    // Six vertices of a triangle list make two primitives, the same figure the driver's own
    // statistics report.
    EXPECT_EQ(draw.Values[1], 2u);
    EXPECT_EQ(draw.Values[2], 6u);
    // Only the colour was asked for when the streams were allocated; the position bit is there as
    // well.
    EXPECT_EQ(draw.Values[5], (1u << EVA_POSITION) | (1u << EVA_COLOR0));
    // The record carries the world matrix in force at the draw, so a later setTransform cannot
    // alter what was noted.
    EXPECT_EQ(draw.Matrix, world);
    EXPECT_EQ(draw.Material, material.get());
    EXPECT_EQ(driver->getPrimitiveCountDrawn(0), 2u);
    EXPECT_EQ(driver->getDrawCallCount(), 1u);
    // The scene bracket comes first and last, so the setup before it left no record.
    EXPECT_EQ(driver->calls().front().Kind, K::BeginScene);
    EXPECT_EQ(driver->calls().back().Kind, K::EndScene);

    driver->clearCalls();
    driver->getScreenTarget()->setViewport(core::rect<s32>(0, 0, 100, 100));
    ASSERT_EQ(driver->countOf(K::Viewport), 1u);
    EXPECT_EQ(driver->callsOf(K::Viewport)[0].Rect, core::rect<s32>(0, 0, 100, 100));
}

namespace {
class CountingRenderBuffer : public IRenderBuffer
{
public:
    // The driver is given this object's address, so the destructor must take it off the list
    // again. It uses the driver to do so, and the driver must therefore be destroyed later.
    explicit CountingRenderBuffer(IVideoDriver* driver) : m_driver(driver) { driver->addRenderBuffer(this); }
    ~CountingRenderBuffer() override { m_driver->removeRenderBuffer(this); }
    void unbind() override { ++unbinds; }
    int unbinds = 0;

private:
    IVideoDriver* m_driver;
};

class PlainTarget : public IRenderTarget
{
public:
    explicit PlainTarget(IVideoDriver* driver) : IRenderTarget(driver, core::dimension2d<s32>(16, 16)) {}
    void bind() override {}
    void unbind() override {}
};
} // namespace

TEST(RecordingDriver, ViewportReachesTheDriverOnlyForTheCurrentTarget)
{
    using K = CRecordingVideoDriver::ECall;
    boost::intrusive_ptr<CRecordingVideoDriver> driver(new CRecordingVideoDriver(), false);
    boost::intrusive_ptr<IRenderTarget> other(new PlainTarget(driver.get()));
    driver->pushRenderTarget(other);
    ASSERT_EQ(driver->countOf(K::PushRenderTarget), 1u); // the screen was pushed before recording began
    // The value is the depth of the stack after the push: the screen and this target. The pop
    // below reports 1.
    EXPECT_EQ(driver->callsOf(K::PushRenderTarget)[0].Values[0], 2u);
    driver->clearCalls();
    driver->getScreenTarget()->setViewport(core::rect<s32>(0, 0, 10, 10));
    // The screen target is covered by the other one, so its new viewport is not sent to the
    // driver.
    EXPECT_EQ(driver->countOf(K::Viewport), 0u);
    other->setViewport(core::rect<s32>(10, 10, 20, 20)); // moved inside the 16 x 16 target
    ASSERT_EQ(driver->countOf(K::Viewport), 1u);
    // The rectangle keeps its size of 10 x 10 and moves by 4 each way, so that its far corner
    // lands on 16, 16.
    EXPECT_EQ(driver->callsOf(K::Viewport)[0].Rect, core::rect<s32>(6, 6, 16, 16));
    EXPECT_EQ(driver->popRenderTarget(), other);
    EXPECT_EQ(driver->callsOf(K::PopRenderTarget).at(0).Values[0], 1u);
}

TEST(RecordingDriver, RenderBuffersAreUnboundTogether)
{
    boost::intrusive_ptr<CRecordingVideoDriver> driver(new CRecordingVideoDriver(), false);
    boost::intrusive_ptr<CountingRenderBuffer> a(new CountingRenderBuffer(driver.get()));
    {
        // Built without false, so the pointer adds the first reference. Leaving the block then
        // destroys the buffer, and the count falls to 1.
        boost::intrusive_ptr<CountingRenderBuffer> b(new CountingRenderBuffer(driver.get()));
        EXPECT_EQ(driver->getRenderBufferCount(), 2u);
        driver->unbindRenderBuffers();
        EXPECT_EQ(b->unbinds, 1);
    }
    EXPECT_EQ(driver->getRenderBufferCount(), 1u);
    driver->unbindRenderBuffers();
    // Buffer a was registered for both calls, b only for the first.
    EXPECT_EQ(a->unbinds, 2);
}
