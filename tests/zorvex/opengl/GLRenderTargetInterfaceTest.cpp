// Render buffers and multiple render targets through their interfaces.
#include "GLTestUtil.h"
#include "zorvex/video/EPixelFormat.h"
#include "zorvex/video/IMultipleRenderTarget.h"
#include "zorvex/video/STextureDesc.h"

namespace gltest {
namespace {

using namespace zorvex;
using namespace zorvex::video;

// Takes one render target through adding, replacing and removing attachments, and checks the
// counts and the colour format along the way. Nothing is drawn. The order of the calls matters,
// because each expectation rests on what the earlier ones left attached: replacing colour
// attachment 0 is refused while there is none and accepted once the texture has been added.
TEST_F(GLDriverTest, MultipleRenderTargetOperationsThroughTheInterface)
{
    boost::intrusive_ptr<IRenderBuffer> packed =
        driver->createRenderBuffer(core::dimension2d<s32>(16, 16), EPF_DEPTH24_STENCIL8);
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->getPixelFormat(), u32(EPF_DEPTH24_STENCIL8));
    EXPECT_EQ(packed->getSize(), core::dimension2d<s32>(16, 16));

    STextureDesc desc;
    desc.PixelFormat = EPF_R8G8B8A8;
    desc.IsRenderTarget = true;
    desc.Size = core::dimension2d<u32>(16, 16);
    boost::intrusive_ptr<ITexture> color = driver->createTexture("mrt.color", desc);
    ASSERT_TRUE(color);

    boost::intrusive_ptr<IMultipleRenderTarget> target = driver->createMultipleRenderTarget();
    IMultipleRenderTarget& mrt = *target;
    EXPECT_EQ(mrt.getColorAttachmentFormat(), u32(EPF_UNKNOWN));
    EXPECT_FALSE(mrt.setAttachment(0, color, 0, 0, 0)); // no colour attachment to replace yet
    EXPECT_TRUE(mrt.addAttachment(0, color, 0, 0));
    EXPECT_EQ(mrt.getAttachmentCount(0), 1u);
    EXPECT_EQ(mrt.getColorAttachmentFormat(), u32(EPF_R8G8B8A8));
    EXPECT_TRUE(mrt.setAttachment(0, color, 0, 0, 0));
    // Type 3 is depth and stencil in one: this single call brings the counts of types 1, 2 and 3
    // to 1 each.
    EXPECT_TRUE(mrt.addAttachment(3, packed));
    EXPECT_EQ(mrt.getAttachmentCount(1), 1u);
    EXPECT_EQ(mrt.getAttachmentCount(2), 1u);
    EXPECT_EQ(mrt.getAttachmentCount(3), 1u);
    EXPECT_FALSE(mrt.addAttachment(1, packed)); // depth already there
    // Removing by type 3 must take the depth part along, so the count of type 1 falls back to 0.
    EXPECT_TRUE(mrt.removeAttachment(3, 0));
    EXPECT_EQ(mrt.getAttachmentCount(1), 0u);
    EXPECT_TRUE(mrt.removeAttachment(0, 0));
    EXPECT_EQ(mrt.getAttachmentCount(0), 0u);
}

} // namespace
} // namespace gltest
