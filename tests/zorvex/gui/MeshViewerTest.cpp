// The mesh viewer: its frame, the viewport it draws the mesh in, and the
// frame of the animation by the virtual clock.
#include <vector>

#include "GUITestSupport.h"
#include "support/scene/SceneTestMesh.h"
#include "zorvex/gui/CGUIMeshViewer.h"
#include "zorvex/gui/IGUISkin.h"
#include "zorvex/scene/SAnimatedMesh.h"
#include "zorvex/video/IRenderTarget.h"

namespace meshviewer {
namespace {

using namespace guitest;

// Frames of one triangle each; remembers which frames were asked for.
class CountingMesh : public scene::SAnimatedMesh
{
public:
  // Each pass adds a separate mesh, so the frame count equals the argument. The triangles are
  // identical because the tests look at the index asked for, not at the shape.
  explicit CountingMesh(u32 frames)
  {
    for (u32 i = 0; i < frames; ++i)
      addMesh(testsupport::makeMesh({testsupport::makeTriangleList(
          {core::vector3df(0, 0, 0), core::vector3df(1, 0, 0), core::vector3df(0, 1, 0)}, {0, 1, 2})}));
  }
  boost::intrusive_ptr<scene::IMesh> getMesh(s32 frame, s32 detailLevel, s32 start, s32 end) override
  {
    // The index is stored as the caller passed it, before the base class handles it, and repeats
    // are kept.
    requested.push_back(frame);
    return SAnimatedMesh::getMesh(frame, detailLevel, start, end);
  }
  std::vector<s32> requested;
};

class MeshViewerTest : public GUITest
{
protected:
  // The animation frame depends on the time, so the clock is frozen before a test creates its
  // viewer.
  MeshViewerTest() { freezeClock(); }

  IGUIMeshViewer* viewer(const Rect& r)
  {
    IGUIMeshViewer* made = Env->addMeshViewer(r, nullptr, 4, L"not drawn");
    EXPECT_EQ(made->getType(), EGUIET_MESH_VIEWER);
    return made;
  }
  const core::rect<s32>& targetViewport() const { return Video->getCurrentRenderTarget()->getViewport(); }
};

TEST_F(MeshViewerTest, FramesFollowTheVirtualClock)
{
  IGUIMeshViewer* view = viewer(Rect(10, 20, 110, 120));
  boost::intrusive_ptr<CountingMesh> mesh(new CountingMesh(40));
  view->setMesh(mesh);
  for (u32 time : {800u, 1000u, 1019u, 1020u})
  {
    core::setVirtualTime(time);
    Env->drawAll();
  }
  // The values fit 20 ms a frame, wrapped at 40 frames: 800 / 20 = 40 gives 0, 1000 / 20 = 50
  // gives 10, 1019 still gives 10 and 1020 gives 11. Exact equality also demands one request per
  // draw and none from setMesh.
  EXPECT_EQ(mesh->requested, (std::vector<s32>{0, 10, 10, 11}));
}

TEST_F(MeshViewerTest, DrawsTheFrameThenTheMeshInsideIt)
{
  IGUIMeshViewer* view = viewer(Rect(10, 20, 110, 120));
  view->setMesh(boost::intrusive_ptr<CountingMesh>(new CountingMesh(1)));
  // This has to be a copy: targetViewport returns a reference, and comparing that with itself
  // after the draw would prove nothing.
  const core::rect<s32> before = targetViewport();
  Video->clearCalls();
  Env->drawAll();

  const auto lines = rectangles();
  ASSERT_EQ(lines.size(), 4u);
  const video::SColor shadow = Env->getSkin()->getColor(EGDC_3D_SHADOW);
  const video::SColor light = Env->getSkin()->getColor(EGDC_3D_HIGH_LIGHT);
  // The edges come in the order top, left, right, bottom, each one pixel thick; the right one
  // covers x from 109 to 110.
  EXPECT_EQ(lines[0].Rect, Rect(10, 20, 110, 21));
  EXPECT_EQ(lines[0].Colors[0], shadow);
  EXPECT_EQ(lines[1].Rect, Rect(10, 20, 11, 120));
  EXPECT_EQ(lines[2].Rect, Rect(109, 20, 110, 120));
  EXPECT_EQ(lines[2].Colors[0], light);
  EXPECT_EQ(lines[3].Rect, Rect(10, 119, 110, 120));

  const auto viewports = Video->callsOf(Driver::ECall::Viewport);
  ASSERT_GE(viewports.size(), 1u);
  // The first viewport is the element's rectangle shrunk by one pixel per side, which keeps the
  // mesh off the frame. Further viewport calls are allowed, as the old one must come back.
  EXPECT_EQ(viewports.front().Rect, Rect(11, 21, 109, 119));
  const auto draws = Video->callsOf(Driver::ECall::Draw);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_TRUE(draws[0].Matrix.isIdentity()) << "the world transformation";
  EXPECT_EQ(targetViewport(), before) << "restored";
}

TEST_F(MeshViewerTest, ANarrowViewerAndOneWithoutAMesh)
{
  IGUIMeshViewer* narrow = viewer(Rect(10, 20, 12, 60));
  narrow->setMesh(boost::intrusive_ptr<CountingMesh>(new CountingMesh(2)));
  Video->clearCalls();
  Env->drawAll();
  EXPECT_EQ(rectangles().size(), 4u) << "the frame is drawn";
  const auto viewports = Video->callsOf(Driver::ECall::Viewport);
  ASSERT_GE(viewports.size(), 1u);
  // Two pixels of width leave nothing between the edges: 10 + 1 and 12 - 1 are both 11.
  EXPECT_EQ(viewports.front().Rect.getWidth(), 0);

  narrow->setMesh(nullptr);
  // Without this, the viewport calls of the first draw would still be found below.
  Video->clearCalls();
  Env->drawAll();
  EXPECT_EQ(rectangles().size(), 4u);
  EXPECT_TRUE(Video->callsOf(Driver::ECall::Draw).empty());
  // With no mesh the viewport is not even touched, while the frame still appears.
  EXPECT_TRUE(Video->callsOf(Driver::ECall::Viewport).empty());
}

TEST_F(MeshViewerTest, EventsGoToTheParent)
{
  TestElement* parent = add(Rect(0, 0, 200, 200));
  IGUIMeshViewer* view = Env->addMeshViewer(Rect(0, 0, 50, 50), parent);
  // The viewer reports the press as unhandled, yet the parent must have received it exactly once.
  EXPECT_FALSE(view->onEvent(mouse(5, 5, EMIE_LMOUSE_PRESSED_DOWN)));
  EXPECT_EQ(parent->inputEvents(), 1u);
}

} // namespace
} // namespace meshviewer
