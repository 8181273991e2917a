// Picking: the ray under a screen point from the active camera, the hit
// distance of a node's box and the nearest candidate.
#include <gtest/gtest.h>

#include "WorldTestSupport.h"
#include "world/ScenePicker.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CMesh.h"
#include "zorvex/scene/CMeshSceneNode.h"
#include "zorvex/scene/SViewFrustum.h"

using namespace worldtest;
using zorvex::core::vector3df;

namespace {

// A node of the collada mesh kind with a box of half size 1.
class ColladaMeshStub : public zorvex::scene::ISceneNode {
public:
    // The box below is in the node's own space, so z shifts it along the axis the camera looks
    // down: a stub at z = 10 fills 9 to 11.
    explicit ColladaMeshStub(float z) : ISceneNode(-1, vector3df(0, 0, z)) {}
    void render(void*) override {}
    const zorvex::core::aabbox3d<float>& getBoundingBox() const override { return m_box; }
    // This code is what makes the stub count as a hit target: in the cases below, a candidate
    // without such a node under it is not picked.
    zorvex::u32 getType() const override { return zorvex::scene::makeSceneNodeTypeCode('d', 'a', 'e', 'm'); }

private:
    zorvex::core::aabbox3d<float> m_box{-1, -1, -1, 1, 1, 1};
};

class ScenePickerTest : public gametest::GameKitTest {
protected:
    // The base SetUp runs first because the later steps work through kit. The camera is built here
    // but not made active, which lets the first case test picking without one; the other ray cases
    // activate it themselves.
    void SetUp() override {
        gametest::GameKitTest::SetUp();
        ClearStateTables();
        LoadGarageScene(kit);
        picker = kit.game().GetScenePicker();
        camera = new zorvex::scene::CCameraSceneNode(-1, vector3df(0, 0, 0), vector3df(0, 0, 100));
        // No frame is run in these cases, so the matrices are computed by hand before the rays and
        // the view frustum are read.
        camera->updateMatrices();
        parent = AddEmpty(nullptr, "parent");
    }
    // Dropping the parent also releases the boxes, since it holds the remaining reference to them.
    // Both nodes go before the base fixture is torn down.
    void TearDown() override {
        parent->drop();
        camera->drop();
        ResetStateTables();
        gametest::GameKitTest::TearDown();
    }
    // A collada mesh node at (0, 0, z).
    zorvex::scene::ISceneNode* Box(const char* name, float z) {
        // The new node starts with one reference, addChild takes another and drop gives up the
        // first. The returned pointer is therefore borrowed and stays valid while the parent keeps
        // the child.
        auto* node = new ColladaMeshStub(z);
        node->setName(name);
        parent->addChild(node);
        node->drop();
        return node;
    }

    ScenePicker* picker = nullptr;
    zorvex::scene::CCameraSceneNode* camera = nullptr;
    zorvex::scene::ISceneNode* parent = nullptr;
};

TEST_F(ScenePickerTest, WithoutACameraTheRayIsZeroAndNothingIsPicked) {
    ASSERT_NE(picker, nullptr);
    Box("near", 10);
    const zorvex::core::line3df ray = picker->GetRayFromScreenCoordinates(480, 320);
    EXPECT_EQ(ray.start, vector3df(0, 0, 0));
    EXPECT_EQ(ray.end, vector3df(0, 0, 0));
    EXPECT_EQ(picker->PickNode(ray, parent, true), nullptr);
    EXPECT_FALSE(picker->IsNodeAtScreenPoint(480, 320, parent, true));
}

TEST_F(ScenePickerTest, RaysRunFromTheCameraToTheFarPlane) {
    kit.game().GetCameraManager()->SetCameraNode(camera);
    const zorvex::scene::SViewFrustum& frustum = *camera->getViewFrustum();
    const zorvex::core::line3df corner = picker->GetRayFromScreenCoordinates(0, 0);
    EXPECT_EQ(corner.start, frustum.cameraPosition);
    EXPECT_LT(corner.end.getDistanceFrom(frustum.getFarLeftUp()), 1e-2f);
    const zorvex::core::line3df centre = picker->GetRayFromScreenCoordinates(480, 320);
    // The far plane is a rectangle, so the midpoint of two opposite corners is its centre, where
    // the ray through the middle of the screen must end.
    const vector3df middle = (frustum.getFarLeftUp() + frustum.getFarRightDown()) * 0.5f;
    EXPECT_LT(centre.end.getDistanceFrom(middle), 1e-2f);
}

TEST_F(ScenePickerTest, TheNearestHitWinsAndTiesKeepTheEarlier) {
    kit.game().GetCameraManager()->SetCameraNode(camera);
    // The order of adding matters: the far box comes first, so taking the first hit would fail,
    // and the twin comes after near at an equal distance, so letting a tie replace the best would
    // fail too.
    zorvex::scene::ISceneNode* far = Box("far", 20);
    zorvex::scene::ISceneNode* near = Box("near", 10);
    Box("twin", 10);
    AddEmpty(parent, "empty");
    const zorvex::core::line3df ray = picker->GetRayFromScreenCoordinates(480, 320);
    EXPECT_EQ(picker->PickNode(ray, parent, true), near);
    EXPECT_EQ(picker->PickNode(ray, parent, false), parent) << "the candidate, not its mesh node";
    EXPECT_EQ(picker->PickNode(ray, far, false), far);
    // The near box spans -1 to 1 in x and y and 9 to 11 in z. The expected value, about 11.09, is
    // the distance from the camera at the origin to the corner (1, 1, 11), not the 9 units to the
    // face the ray enters.
    EXPECT_NEAR(picker->GetNodeHitDistance(ray, near), std::sqrt(1.0f + 1.0f + 121.0f), 1e-3f);
    EXPECT_EQ(picker->GetNodeHitDistance(ray, nullptr), 0.0f);
    EXPECT_EQ(picker->PickNode(picker->GetRayFromScreenCoordinates(0, 0), parent, true), nullptr) << "a miss";
    // The last child is the empty node added above, with no mesh below it to hit.
    EXPECT_EQ(picker->PickNode(ray, parent->getChildren().back(), false), nullptr) << "no collada mesh";
    EXPECT_TRUE(picker->IsNodeAtScreenPoint(480, 320, parent, true));
}

TEST_F(ScenePickerTest, TriangleSelectorsComeFromTheMeshNode) {
    // A null node must be accepted here; the call passes by returning.
    picker->ClearTriangleSelector(nullptr);
    picker->AttachTriangleSelector(parent);
    EXPECT_EQ(parent->getTriangleSelector(), nullptr) << "no mesh node";
    auto* mesh = new zorvex::scene::CMeshSceneNode(boost::intrusive_ptr<zorvex::scene::IMesh>(new zorvex::scene::CMesh()));
    parent->addChild(mesh);
    mesh->drop();
    picker->AttachTriangleSelector(parent);
    EXPECT_NE(parent->getTriangleSelector(), nullptr);
    picker->ClearTriangleSelector(parent);
    EXPECT_EQ(parent->getTriangleSelector(), nullptr);
}

} // namespace
