// The collada scene node, camera, light and billboard nodes, the root's
// registries and late binding, and the coronas node.
#include <gtest/gtest.h>

#include <cmath>

#include "ColladaSceneTestSupport.h"
#include "ColladaTestSupport.h"
#include "support/scene/SceneTestCamera.h"
#include "zorvex/collada/CColladaMeshSceneNode.h"
#include "zorvex/collada/CColladaSceneNode.h"
#include "zorvex/collada/CCoronasSceneNode.h"
#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/io/CAttributes.h"
#include "zorvex/video/SShaderParameter.h"

using namespace zorvex;
using namespace zorvex::collada;
using namespace testsupport;
using namespace colladatest;
using core::vector3df;

namespace {

constexpr f32 kPi = 3.1415927f;

// Compares component by component with an absolute tolerance. The checks are non-fatal, so one
// wrong component still lets the others and the rest of the test report.
void ExpectVector(const vector3df& actual, const vector3df& expected, f32 tolerance = 1e-4f) {
    EXPECT_NEAR(actual.X, expected.X, tolerance);
    EXPECT_NEAR(actual.Y, expected.Y, tolerance);
    EXPECT_NEAR(actual.Z, expected.Z, tolerance);
}

void ExpectBox(const core::aabbox3d<f32>& box, const core::aabbox3d<f32>& expected) {
    ExpectVector(box.MinEdge, expected.MinEdge);
    ExpectVector(box.MaxEdge, expected.MaxEdge);
}

// A database on a written file, and a scene manager over the recording driver.
struct SceneFixture : ManagerFixture {
    // The false makes the pointer take over the reference that new already gave, so the manager
    // goes away with the fixture. The driver and the file system belong to the base fixture and
    // therefore exist before this initialiser runs.
    boost::intrusive_ptr<CRecordingSceneManager> smgr{new CRecordingSceneManager(driver.get(), fileSystem), false};

    // Writes the records out and opens the result, so each test goes through the file format
    // rather than handing structures to the nodes. A fixture that opens several files in one test
    // passes a different name for each.
    CColladaDatabase open(const BdaeFile& file, const std::string& name = "scene.bdae") {
        return CColladaDatabase(write(name, file).c_str(), nullptr);
    }
    // A camera at `position` looking at `target`, active and up to date.
    scene::CCameraSceneNode* addCamera(const vector3df& position, const vector3df& target) {
        return AddActiveCamera(*smgr, position, target);
    }
    // Adopts a node built with one reference into the scene.
    template <class Node>
    Node* adopt(Node* node, scene::ISceneNode* parent = nullptr) {
        (parent ? parent : smgr->getRootSceneNode())->addChild(node);
        // From here on the parent's reference alone keeps the node alive. The returned pointer is
        // borrowed: it is valid while the node stays in the scene and must not be dropped again by
        // the test.
        node->drop();
        return node;
    }
};

// Makes no check of its own: the file must have a visual scene with at least one node in it.
RecordView<SNode> FirstNode(const CColladaDatabase& database) {
    return database.getVisualScene(0).list(&SVisualScene::nodes)[0];
}

} // namespace

// ---- collada scene node ----------------------------------------------------------------

TEST_F(SceneFixture, NodeWithoutRecordAnswersEmptyIdsAndIgnoresReset) {
    // An empty database and an empty record view stand for a node made by hand. Every getter below
    // has to cope with the absent record and answer an empty string, null or 0.
    CSceneNode node{CColladaDatabase(), RecordView<SNode>()};
    node.setPosition(vector3df(4, 5, 6));
    // With no record there is no initial transformation to go back to, so the position set just
    // before has to survive, even with the recursive form of the call.
    node.resetToInitialTransformation(true);
    EXPECT_STREQ(node.getUID(), "");
    EXPECT_STREQ(node.getSID(), "");
    EXPECT_EQ(node.getExtraData(), nullptr);
    EXPECT_EQ(node.getExtraDataValue(), 0);
    EXPECT_EQ(node.getType(), scene::makeSceneNodeTypeCode('d', 'a', 'e', 'n'));
    ExpectVector(node.getPosition(), vector3df(4, 5, 6));
}

// The node is checked in two steps: first that the constructor takes ids, name and transformation
// from the record, then that a reset brings the transformation back for the node alone or for its
// children too.
TEST_F(SceneFixture, NodeAnswersItsRecordAndResetsOnlyWhatIsAsked) {
    BdaeNode child = NodeRecord("child");
    child.position = {0, 7, 0};
    BdaeNode parent = NodeRecord("parent", {}, {child});
    parent.sid = "scoped";
    parent.position = {1, 2, 3};
    parent.scale = {2, 2, 2};
    // A quaternion in x, y, z, w order: a quarter turn about z, as sin 45 and cos 45 degrees are
    // both 0.7071.
    parent.rotation = {0, 0, 0.70710677f, 0.70710677f};
    // The extra record: a text pointer (its text) read as a word too.
    parent.extra = {0, 0, 0, 0};
    const CColladaDatabase database = open(SceneFile({parent}));
    ASSERT_TRUE(database);
    CSceneNode node(database, FirstNode(database));
    EXPECT_STREQ(node.getUID(), "parent");
    EXPECT_STREQ(node.getSID(), "scoped");
    EXPECT_STREQ(node.getName(), "parent");
    ExpectVector(node.getPosition(), vector3df(1, 2, 3));
    ExpectVector(node.getScale(), vector3df(2, 2, 2));
    EXPECT_NEAR(node.getRotation().Z, 0.70710677f, 1e-6f);
    // The pointer is what tells this node from one without a record: the value is 0 in both cases,
    // here because the stored word is 0.
    EXPECT_NE(node.getExtraData(), nullptr);
    EXPECT_EQ(node.getExtraDataValue(), 0);

    // The child is built from the nested record and attached by hand, giving the recursive reset a
    // second node with a record of its own.
    CSceneNode* childNode = new CSceneNode(database, FirstNode(database).list(&SNode::children)[0]);
    node.addChild(childNode);
    childNode->drop();
    // Both positions are moved away from their records first, so that each reset shows exactly
    // which nodes it touched: false restores (1, 2, 3) on the parent and leaves the child at zero,
    // true also brings back the child's (0, 7, 0).
    node.setPosition(vector3df(0, 0, 0));
    childNode->setPosition(vector3df(0, 0, 0));
    node.resetToInitialTransformation(false);
    ExpectVector(node.getPosition(), vector3df(1, 2, 3));
    ExpectVector(childNode->getPosition(), vector3df(0, 0, 0));
    node.resetToInitialTransformation(true);
    ExpectVector(childNode->getPosition(), vector3df(0, 7, 0));
}

TEST_F(SceneFixture, BoxComesFromMeshChildrenInTheNodesSpace) {
    CSceneNode lights{CColladaDatabase(), RecordView<SNode>()};
    // A light is no mesh, so it must not count: after the recalculation the box set here is still
    // there, neither emptied nor grown by the light.
    lights.setOwnBox(core::aabbox3d<f32>(-5, -5, -5, 5, 5, 5));
    adopt(new scene::CLightSceneNode(), &lights);
    lights.recalculateBoundingBox();
    ExpectBox(lights.getBoundingBox(), core::aabbox3d<f32>(-5, -5, -5, 5, 5, 5));

    // A mesh two levels down, offset by 10 along x, and one beside it.
    CSceneNode top{CColladaDatabase(), RecordView<SNode>()};
    auto* middle = new CSceneNode(CColladaDatabase(), RecordView<SNode>());
    top.addChild(middle);
    middle->drop();
    auto* mesh = new CMeshSceneNode(new CProtocolMesh({MakeBuffer(driver.get())}));
    middle->addChild(mesh);
    mesh->drop();
    mesh->setPosition(vector3df(10, 0, 0));
    // One call on the top node has to refresh the middle one as well, which is why both boxes are
    // checked. The mesh box reaches from -1 to 1, and moved by 10 it spans 9 to 11 in x. No
    // absolute position is updated before, so the result must come from the relative
    // transformations.
    top.recalculateBoundingBox();
    ExpectBox(middle->getBoundingBox(), core::aabbox3d<f32>(9, -1, -1, 11, 1, 1));
    ExpectBox(top.getBoundingBox(), core::aabbox3d<f32>(9, -1, -1, 11, 1, 1));
}

// ---- cameras and lights --------------------------------------------------------------------

TEST_F(SceneFixture, CameraProjectionComesFromItsRecord) {
    BdaeFile f;
    f.upAxis = 2;
    // The third value depends on the kind. For kind 0 it is the opening angle in degrees, so 90
    // comes back as pi / 2. For kind 1 it is the full height of the view: height 10 and aspect 2
    // give a width of 20, hence the scales 2 / 10 and 2 / 20 below.
    f.cameras = {{"perspective", 0, 90, 1, 2, 500, ""}, {"orthographic", 1, 10, 2, 1, 100, ""}};
    const CColladaDatabase database = open(f);
    CCameraSceneNode perspective(database, database.getCamera(0));
    EXPECT_NEAR(perspective.getFovy(), kPi / 2, 1e-5f);
    EXPECT_EQ(perspective.getZNear(), 2.f);
    EXPECT_EQ(perspective.getZFar(), 500.f);
    EXPECT_STREQ(perspective.getUID(), "perspective");
    // The up vector comes from the file's up axis and not from the camera record: axis 2 is Z.
    ExpectVector(perspective.getUpVector(), vector3df(0, 0, 1));
    EXPECT_EQ(perspective.getType(), scene::makeSceneNodeTypeCode('d', 'a', 'e', 'c'));

    CCameraSceneNode orthographic(database, database.getCamera(1));
    EXPECT_TRUE(orthographic.isOrthogonal());
    EXPECT_EQ(orthographic.getAspect(), 2.f);
    // Half height 5, width 2 x 5 x 2.
    EXPECT_NEAR(orthographic.getProjectionMatrix()[5], 2.f / 10.f, 1e-6f);
    EXPECT_NEAR(orthographic.getProjectionMatrix()[0], 2.f / 20.f, 1e-6f);
}

TEST_F(SceneFixture, CameraLooksAheadOrAtItsTarget) {
    BdaeFile f = SceneFile({NodeRecord("eye", {InstanceRecord(1, "#cam")}), NodeRecord("spot")});
    f.visualScenes[0].nodes[0].position = {0, 0, 5};
    f.visualScenes[0].nodes[1].position = {3, 4, 5};
    f.cameras = {{"cam", 0, 60, 1, 1, 100, ""}};
    CRootSceneNode* root = open(f).constructScene(driver.get());
    ASSERT_NE(root, nullptr);
    adopt(root);
    ASSERT_EQ(root->getCameras().size(), 1u);
    CCameraSceneNode* camera = root->getCameras()[0];
    EXPECT_EQ(camera->getTargetNode(), nullptr);
    // The target is worked out during registration, so it has to be called before each look at
    // getTarget, also after the target node has changed.
    camera->onRegisterSceneNode();
    // Without a target node the camera looks along its own -z. The point lies 100 ahead, as far as
    // the record's far distance: 5 - 100 = -95.
    ExpectVector(camera->getTarget(), vector3df(0, 0, -95));

    // Given a target node, it looks at it.
    scene::ISceneNode* spot = root->getSceneNodeFromUID("spot");
    camera->setTargetNode(spot);
    camera->onRegisterSceneNode();
    ExpectVector(camera->getTarget(), vector3df(3, 4, 5));
}

TEST_F(SceneFixture, CameraTargetsResolveByUrl) {
    BdaeFile f = SceneFile({NodeRecord("eye", {InstanceRecord(1, "#cam")}), NodeRecord("spot")});
    f.cameras = {{"cam", 0, 60, 1, 1, 100, "#spot"}};
    CRootSceneNode* root = open(f).constructScene(driver.get());
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->getCameras().size(), 1u);
    // The "#spot" link is already resolved when constructScene returns, although the target comes
    // after the camera's node in the file. No separate resolving call is needed.
    EXPECT_EQ(root->getCameras()[0]->getTargetNode(), root->getSceneNodeFromUID("spot"));
    // This root was never adopted into the scene, so the test still owns the reference and has to
    // release it.
    root->drop();
}

TEST_F(SceneFixture, LightDataComesFromItsRecord) {
    struct Case {
        std::int32_t kind;
        f32 intensity;
        u16 type;
        video::SColorf ambient, diffuse, specular;
    };
    // Colour bytes are scaled to 0..1 and then multiplied by the intensity, alpha included: 255 /
    // 255 x 2 gives 2 for both red and alpha. Values above 1 are kept and not clamped.
    const video::SColorf red2(2, 0, 0, 2), none(0, 0, 0, 0), black(0, 0, 0, 1);
    // The kind picks the light type and also where the colour goes. Kind 0 puts it into the
    // ambient colour and leaves diffuse and specular at zero, alpha too. The other kinds put it
    // into diffuse and specular and keep an opaque black ambient.
    const Case cases[] = {{1, 2, video::ELT_POINT, black, red2, red2},
                          {1, 1, video::ELT_POINT, black, {1, 0, 0, 1}, {1, 0, 0, 1}},
                          {0, 2, video::ELT_AMBIENT, red2, none, none},
                          {2, 2, video::ELT_SPOT, black, red2, red2},
                          {3, 2, video::ELT_DIRECTIONAL, black, red2, red2}};
    BdaeFile f;
    for (const Case& c : cases) {
        BdaeLight light;
        light.id = "light" + std::to_string(f.lights.size());
        light.kind = c.kind;
        light.color = {255, 0, 0, 255};
        light.intensity = c.intensity;
        // All values differ, so a mixed-up index would show: the third ends in Attenuation[2], the
        // fourth in the outer cone angle and the fifth in the falloff. The 40 is passed on without
        // a change of unit.
        light.parameters = {1, 2, 3, 40, 5};
        f.lights.push_back(light);
    }
    const CColladaDatabase database = open(f);
    for (std::int32_t i = 0; i < std::int32_t(std::size(cases)); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        CLightSceneNode node(database, database.getLight(i));
        const video::CLight& light = *node.getLight();
        EXPECT_STREQ(node.getUID(), ("light" + std::to_string(i)).c_str());
        EXPECT_EQ(light.Type, c.type);
        auto expectColor = [](const video::SColorf& a, const video::SColorf& b) {
            EXPECT_NEAR(a.r, b.r, 1e-5f);
            EXPECT_NEAR(a.g, b.g, 1e-5f);
            EXPECT_NEAR(a.b, b.b, 1e-5f);
            EXPECT_NEAR(a.a, b.a, 1e-5f);
        };
        expectColor(light.AmbientColor, c.ambient);
        expectColor(light.DiffuseColor, c.diffuse);
        expectColor(light.SpecularColor, c.specular);
        if (c.kind == 1 || c.kind == 2) { EXPECT_EQ(light.Attenuation[2], 3.f); }
        if (c.kind == 2) {
            EXPECT_EQ(light.OuterConeAngle, 40.f);
            EXPECT_EQ(light.Falloff, 5.f);
        }
        // A directional light has no place in the scene, so its box shrinks to a single point and
        // its culling mode is 0.
        if (c.kind == 3) {
            ExpectBox(node.getBoundingBox(), core::aabbox3d<f32>(0, 0, 0, 0, 0, 0));
            EXPECT_EQ(node.getAutomaticCulling(), 0);
        }
    }
}

// ---- billboards ------------------------------------------------------------------------------

namespace {

// A camera whose frustum is replaced by one plane x > limit being outside.
class CPlaneCamera : public scene::CCameraSceneNode {
public:
    using CCameraSceneNode::CCameraSceneNode;
    // Gives null until a test fills in Frustum. The billboard tests that never do so therefore run
    // without any view test, and only the freezing test depends on one.
    const scene::SViewFrustum* getViewFrustum() const override { return Frustum ? &*Frustum : nullptr; }
    std::optional<scene::SViewFrustum> Frustum;
};

struct BillboardFixture : SceneFixture {
    CColladaDatabase database;
    scene::CEmptySceneNode* parent = nullptr;

    // Builds a billboard from a record under a fresh parent at the origin. Each call replaces
    // `database` and `parent`, so these always belong to the board made last. Earlier boards stay
    // in the scene, but their parents can no longer be moved through the fixture.
    CBillboardSceneNode* make(std::int32_t kind, std::int32_t facing, std::array<float, 3> front,
                              std::array<float, 3> axis) {
        BdaeNode node = NodeRecord("board");
        node.billboard = BdaeBillboard{kind, facing, front, axis};
        database = open(SceneFile({node}), "board" + std::to_string(++files) + ".bdae");
        parent = adopt(new scene::CEmptySceneNode());
        return adopt(new CBillboardSceneNode(database, FirstNode(database)), parent);
    }
    // Adds one more camera and makes it the active one; earlier cameras stay in the scene.
    // Position and matrices are brought up to date here because the billboards read the camera
    // while their own absolute position is updated, with no frame in between.
    CPlaneCamera* camera(const vector3df& position, const vector3df& target) {
        auto* c = new CPlaneCamera(-1, position, target);
        adopt(c);
        c->setAspect(1.f);
        c->updateAbsolutePosition(false);
        c->updateMatrices();
        smgr->setActiveCamera(c);
        return c;
    }
    int files = 0;
};

// Where the billboard's local axis points in world space.
vector3df WorldAxis(const scene::ISceneNode& node, const vector3df& local) {
    // Points are row vectors, so the images of the local axes are the rows starting at 0, 4 and 8.
    // The translation in 12 to 14 is left out, and the scale goes with the normalisation. A
    // collapsed matrix has no direction, which is why that case reads a matrix element instead.
    const core::CMatrix4<f32>& m = node.getAbsoluteTransformation();
    vector3df v(local.X * m[0] + local.Y * m[4] + local.Z * m[8], local.X * m[1] + local.Y * m[5] + local.Z * m[9],
                local.X * m[2] + local.Y * m[6] + local.Z * m[10]);
    return v.normalize();
}

} // namespace

TEST_F(BillboardFixture, FreeBillboardFacesTheCamera) {
    // Facing 2: the facing axis ends along -forward, wherever the node is.
    CBillboardSceneNode* board = make(0, 2, {0, 0, 1}, {0, 1, 0});
    camera(vector3df(0, 0, -10), vector3df(0, 0, 0));
    // Off the view axis on purpose. The camera looks along +z, so the expected front is (0, 0,
    // -1). Turning towards the camera's position would give a direction along (-3, -1, -10)
    // instead.
    parent->setPosition(vector3df(3, 1, 0));
    parent->updateAbsolutePosition(true);
    ExpectVector(WorldAxis(*board, vector3df(0, 0, 1)), vector3df(0, 0, -1));
    ExpectVector(board->getAbsolutePosition(), vector3df(3, 1, 0));

    // Facing 0 with the camera straight ahead along its normal: identity.
    CBillboardSceneNode* straight = make(0, 0, {0, 0, 1}, {0, 1, 0});
    camera(vector3df(2, 0, 5), vector3df(2, 0, 0));
    parent->setPosition(vector3df(2, 0, 0));
    parent->updateAbsolutePosition(true);
    ExpectVector(WorldAxis(*straight, vector3df(1, 0, 0)), vector3df(1, 0, 0));
    ExpectVector(WorldAxis(*straight, vector3df(0, 1, 0)), vector3df(0, 1, 0));
    ExpectVector(straight->getAbsolutePosition(), vector3df(2, 0, 0));

    // Parallel normal and up: the billboard collapses to its position.
    CBillboardSceneNode* flat = make(0, 0, {0, 1, 0}, {0, 1, 0});
    parent->setPosition(vector3df(2, 0, 0));
    parent->updateAbsolutePosition(true);
    EXPECT_NEAR(flat->getAbsoluteTransformation()[0], 0.f, 1e-6f);
    ExpectVector(flat->getAbsolutePosition(), vector3df(2, 0, 0));
}

TEST_F(BillboardFixture, AxisBillboardTurnsOnlyAboutItsAxis) {
    CBillboardSceneNode* board = make(2, 0, {0, 0, 1}, {0, 1, 0});
    // The height of the camera must not tilt the board: (10, 3, 0) loses its part along the Y axis
    // and becomes (10, 0, 0), so the front ends at +x while the axis itself stays where it was.
    camera(vector3df(10, 3, 0), vector3df(0, 0, 0));
    parent->updateAbsolutePosition(true);
    ExpectVector(WorldAxis(*board, vector3df(0, 0, 1)), vector3df(1, 0, 0));
    ExpectVector(WorldAxis(*board, vector3df(0, 1, 0)), vector3df(0, 1, 0));

    // Straight above: the flattened viewer direction vanishes, +90 degrees.
    camera(vector3df(0, 10, 0), vector3df(0, 0, 0.01f));
    parent->updateAbsolutePosition(true);
    ExpectVector(WorldAxis(*board, vector3df(0, 0, 1)), vector3df(1, 0, 0));

    // Under a parent turned a quarter about Z the axis lies along X in the
    // world; the turn is made there, so the front still ends towards the
    // camera in the plane across that axis.
    CBillboardSceneNode* turned = make(2, 0, {0, 0, 1}, {0, 1, 0});
    parent->setRotation(core::quaternion(0.f, 0.f, 0.70710678f, 0.70710678f));
    camera(vector3df(0, 10, 1), vector3df(0, 0, 0));
    parent->updateAbsolutePosition(true);
    // Makes sure that the setup holds before the result is judged. The absolute value leaves open
    // to which side the quarter turn takes the axis.
    ASSERT_NEAR(std::fabs(WorldAxis(*parent, vector3df(0, 1, 0)).X), 1.f, 1e-5f);
    // The camera at (0, 10, 1) has no part along the world X axis, so flattening takes nothing
    // away and the front points straight at it.
    ExpectVector(WorldAxis(*turned, vector3df(0, 0, 1)), vector3df(0, 10, 1).normalize());
    ExpectVector(WorldAxis(*turned, vector3df(0, 1, 0)), WorldAxis(*parent, vector3df(0, 1, 0)));
}

TEST_F(BillboardFixture, ParentOutsideTheViewFreezesTheSubtree) {
    CBillboardSceneNode* board = make(0, 0, {0, 0, 1}, {0, 1, 0});
    auto* child = adopt(new scene::CEmptySceneNode(), board);
    child->setPosition(vector3df(0, 1, 0));
    CPlaneCamera* eye = camera(vector3df(0, 0, 50), vector3df(0, 0, 0));
    scene::SViewFrustum frustum;
    frustum.boundingBox = core::aabbox3d<f32>(-1000, -1000, -1000, 1000, 1000, 1000);
    // Near the origin these planes give about -1000, which counts as inside, and the large
    // bounding box rejects nothing either. Plane 0 alone decides.
    for (core::plane3df& plane : frustum.planes) plane = core::plane3df(0, 0, -1, -1000);
    frustum.planes[0] = core::plane3df(1, 0, 0, 0); // outside where x > 0
    eye->Frustum = frustum;

    // A box reaching 1 each way spans x from 0.5 to 2.5 here, wholly outside. At 0.5 further down
    // it spans -0.5 to 1.5 and crosses the plane, which is enough to count as visible.
    parent->setPosition(vector3df(1.5f, 0, 0));
    // The false keeps this update to the parent itself. The board is then updated by its own call,
    // so the parent's new position is already known when the view test is made.
    parent->updateAbsolutePosition(false);
    board->updateAbsolutePosition(true);
    ExpectVector(board->getAbsolutePosition(), vector3df(0, 0, 0));
    // The child has not even taken on its own offset of 1 along y: the update stops at the board
    // and everything below keeps its old position.
    ExpectVector(child->getAbsolutePosition(), vector3df(0, 0, 0));

    parent->setPosition(vector3df(0.5f, 0, 0));
    parent->updateAbsolutePosition(false);
    board->updateAbsolutePosition(true);
    ExpectVector(board->getAbsolutePosition(), vector3df(0.5f, 0, 0));
    ExpectVector(child->getAbsolutePosition(), vector3df(0.5f, 1, 0));
}

TEST_F(BillboardFixture, BoxesStayValidUnderTurns) {
    // The corner of the mesh box farthest from the origin is (1, 2, 3), at a distance of sqrt(1 +
    // 4 + 9). No turn about the origin can carry any part of the box beyond that.
    const f32 f = std::sqrt(14.f);
    struct Case {
        std::int32_t kind;
        std::array<float, 3> axis;
        core::aabbox3d<f32> expected;
    };
    // A free billboard needs the full radius in every direction. Turning about z leaves the z
    // range 0 to 3 as it is and widens only x and y. With an axis that is not a coordinate axis no
    // range can be kept, so the full radius is used again.
    const Case cases[] = {{0, {0, 0, 1}, {-f, -f, -f, f, f, f}},
                          {2, {0, 0, 1}, {-f, -f, 0, f, f, 3}},
                          {2, {0, 0.6f, 0.8f}, {-f, -f, -f, f, f, f}}};
    for (const Case& c : cases) {
        CBillboardSceneNode* board = make(c.kind, 0, {1, 0, 0}, c.axis);
        auto* mesh = new CProtocolMesh({MakeBuffer(driver.get())});
        mesh->Box = core::aabbox3d<f32>(-1, -2, 0, 1, 2, 3);
        adopt(new CMeshSceneNode(mesh), board);
        board->recalculateBoundingBox();
        ExpectBox(board->getBoundingBox(), c.expected);
    }
}

TEST_F(BillboardFixture, TransformedBoxUsesTheParentsTransformation) {
    CBillboardSceneNode* board = make(0, 0, {0, 0, 1}, {0, 1, 0});
    parent->setPosition(vector3df(5, 0, 0));
    parent->updateAbsolutePosition(false);
    // The board's own offset of 100 must not show in the result: the box from -1 to 1 is placed at
    // the parent's x = 5 and spans 4 to 6.
    board->setPosition(vector3df(100, 0, 0));
    // Marks the kept box as out of date so that the getter works it out from the parent's present
    // position.
    board->setFlag(scene::ESNF_BOX_STALE, true);
    ExpectBox(board->getTransformedBoundingBox(), core::aabbox3d<f32>(4, -1, -1, 6, 1, 1));
}

// ---- root ----------------------------------------------------------------------------------------

namespace {

// Stands in for a particle node: it enters itself into the root's list and counts how often its
// forces are bound. Root is a borrowed pointer that the root clears when it is destroyed first,
// and the destructor leaves the list only while the pointer is set.
class CParticleDouble : public scene::CEmptySceneNode, public IRootParticleSystem {
public:
    explicit CParticleDouble(CRootSceneNode* root) : Root(root) { Root->registerParticleSystem(this); }
    ~CParticleDouble() override {
        if (Root) Root->unregisterParticleSystem(this);
    }
    scene::ISceneNode* getSceneNode() override { return this; }
    void bindForces(scene::ISceneNode*) override { ++ForceBindings; }
    void onRootDestroyed() override { Root = nullptr; }
    void addMaterial(const boost::intrusive_ptr<video::CMaterial>&) override {}
    void bindMaterialTracks() override {}
    CRootSceneNode* Root;
    int ForceBindings = 0;
};

} // namespace

TEST_F(SceneFixture, ParticleNodesAndRootGoInEitherOrder) {
    auto* root = new CRootSceneNode();
    auto* first = new CParticleDouble(root);
    auto* second = new CParticleDouble(root);
    root->resolveReferences();
    EXPECT_EQ(first->ForceBindings, 1);
    // Releases the last reference, so the destructor runs at once and takes the node off the list.
    // Otherwise the root would later notify a deleted node.
    first->drop(); // leaves the root's list
    EXPECT_EQ(root->getParticleSystems().size(), 1u);
    root->drop(); // clears the survivor's root
    EXPECT_EQ(second->Root, nullptr);
    second->drop();
}

TEST_F(SceneFixture, MaterialsAreCachedPerRecordAndCounted) {
    BdaeFile f;
    // The effect link leads nowhere, yet a material must still be created for the record.
    f.materials = {{"paint", "", "#missing", {}, -1}};
    const CColladaDatabase database = open(f);
    auto* root = new CRootSceneNode(database);
    const auto first = root->getOrCreateMaterial(database.getMaterial(0), driver.get());
    ASSERT_TRUE(first);
    // Asking by id finds the same object as asking by record, and the count stays at 1.
    EXPECT_EQ(root->getOrCreateMaterial("paint", driver.get()), first);
    EXPECT_EQ(root->findMaterial("paint"), first);
    EXPECT_EQ(root->getMaterialCount(), 1u);
    EXPECT_EQ(root->getOrCreateMaterial("unknown", nullptr), nullptr);
    // A material with no record in the file, as a particle system adds one. It takes the next
    // index, 1, and is found by its name. An index past the end gives null.
    const auto particle = MakeMaterial(driver.get(), false);
    particle->setName("particle");
    root->addMaterial(particle);
    EXPECT_EQ(root->getMaterialCount(), 2u);
    EXPECT_EQ(root->getMaterial(1), particle);
    EXPECT_EQ(root->findMaterial("particle"), particle);
    EXPECT_EQ(root->getMaterial(2), nullptr);
    root->drop();
}

TEST_F(SceneFixture, AnimateModeZeroSkipsCulledScenes) {
    addCamera(vector3df(0, 0, 0), vector3df(0, 0, 100));
    // The camera looks along +z from the origin: the root at -500 lies behind it and is culled,
    // the one at 50 is in view.
    for (const f32 z : {-500.f, 50.f}) {
        SCOPED_TRACE(z);
        auto* root = adopt(new CRootSceneNode());
        root->setAnimateMode(0);
        root->setPosition(vector3df(0, 0, z));
        // The culling test needs the root's absolute position, so it is updated by hand before the
        // registration.
        root->updateAbsolutePosition(false);
        auto* child = adopt(new scene::CEmptySceneNode(), root);
        child->setPosition(vector3df(1, 0, 0));
        root->onAnimate(0);
        ExpectVector(child->getAbsolutePosition(), vector3df(0, 0, 0)); // mode 0 animates nothing here
        // In mode 0 the animation is put off until registration, when it is known whether the root
        // is visible. Only then does the child get its absolute position, (1, 0, 50) in the
        // visible case.
        root->onRegisterSceneNode();
        if (z < 0) ExpectVector(child->getAbsolutePosition(), vector3df(0, 0, 0));
        else ExpectVector(child->getAbsolutePosition(), vector3df(1, 0, z));
    }
}

TEST_F(SceneFixture, LightParametersResolveByRegisteredLights) {
    // Two light records: the registered one is found by "#id" although a
    // node elsewhere has the same id.
    BdaeFile f;
    f.lights = {{"lamp", 1}, {"lamp", 3}};
    const CColladaDatabase database = open(f);
    auto* root = adopt(new CRootSceneNode(database));
    auto* registered = adopt(new CLightSceneNode(database, database.getLight(0)), root);
    root->registerLight(registered);
    // Hangs under the scene's root node and is never registered with the collada root, so that a
    // search by id through the whole scene could pick the wrong light.
    auto* other = adopt(new CLightSceneNode(database, database.getLight(1)));
    ASSERT_EQ(root->findLight("lamp"), registered);

    // The smallest renderer that has a light parameter: one technique with one pass and a single
    // definition. The pending entries below refer to this definition by index 0.
    video::CMaterialRenderer::SPassDesc pass;
    video::CMaterialRenderer::STechniqueDesc technique{"main", 1, &pass};
    video::SShaderParameterDef light;
    light.Name = core::SSharedString("uLight");
    light.Semantic = video::ESPT_LIGHT;
    light.ValueType = video::ESPVT_LIGHT;
    light.ArraySize = 1;
    const video::SShaderParameterDef* definitions[] = {&light};
    const auto renderer = video::CMaterialRenderer::allocate(
        driver.get(), 902, "lit", &technique, 1, 1, definitions,
        video::shaderparameter::getElementSize(video::ESPVT_LIGHT), 0, nullptr);
    ASSERT_TRUE(renderer);
    const auto material = video::CMaterial::allocate(renderer);

    // Nothing pending: nothing logged.
    root->resolveLightParameters();
    EXPECT_TRUE(logger.entries.empty());

    root->addLightParameter(material, 0, 0, "#lamp");
    root->addLightParameter(material, 0, 0, "nowhere");
    root->resolveLightParameters();
    boost::intrusive_ptr<video::CLight> bound;
    ASSERT_TRUE(material->getParameter(0, 0, bound));
    EXPECT_EQ(bound, registered->getLight());
    EXPECT_NE(bound, other->getLight());
    EXPECT_EQ(logger.count("failed to resolve light parameter"), 1u);
    // The failed entry is removed along with the resolved one, so it is not tried again and each
    // failure is logged once. That is why the count below goes from 1 to exactly 2.
    EXPECT_TRUE(root->getPendingLightParameters().empty());

    // Without "#", the factory looks the engine device's scene up: there is
    // no device here, so it fails too.
    root->addLightParameter(renderer, 0, 0, "lamp");
    root->resolveLightParameters();
    EXPECT_EQ(logger.count("failed to resolve light parameter"), 2u);
}

// ---- coronas ----------------------------------------------------------------------------------

namespace {

struct CoronaFixture : SceneFixture {
    // Each call writes a file of its own and replaces `database`. The absolute position is updated
    // here because render reads it and no scene update runs in these tests.
    CCoronasSceneNode* make(f32 factor, f32 offset, const vector3df& position) {
        BdaeFile f;
        BdaeCorona c;
        c.id = "glow";
        c.name = "glow-node";
        c.width = 2;
        c.height = 1;
        c.rotationFactor = factor;
        c.rotationOffset = offset;
        f.coronas = {c};
        database = open(f, "corona" + std::to_string(++files) + ".bdae");
        auto* node = adopt(new CCoronasSceneNode(database, driver.get(), database.getCorona(0), nullptr));
        node->setPosition(position);
        node->updateAbsolutePosition(false);
        return node;
    }
    // The view and projection of the active camera in the driver.
    void project(scene::CCameraSceneNode* camera) { camera->render(nullptr); }

    CColladaDatabase database;
    int files = 0;
};

// Copies the corner positions out of the vertices. They are worked out by render, so it has to run
// first.
std::array<vector3df, 4> Corners(const CCoronasSceneNode& node) {
    std::array<vector3df, 4> out;
    for (int i = 0; i < 4; ++i) {
        const f32* p = node.getVertices()[i].position;
        out[i] = vector3df(p[0], p[1], p[2]);
    }
    return out;
}

} // namespace

TEST_F(CoronaFixture, AngleGrowsWithDistance) {
    scene::CCameraSceneNode* camera = addCamera(vector3df(0, 0, 0), vector3df(0, 0, 100));
    project(camera);
    struct Case {
        f32 factor, offset, distance, angle;
    };
    // The angle is offset + factor x 2 pi x distance / 100: half of 100 gives pi, a quarter gives
    // pi / 2. At distance 0 or with factor 0 only the offset is left, and a negative one keeps its
    // sign.
    const Case cases[] = {{1, 0, 50, kPi}, {1, 0, 25, kPi / 2}, {1, 0.25f, 0, 0.25f}, {0, -1, 10, -1}};
    for (const Case& c : cases) {
        CCoronasSceneNode* node = make(c.factor, c.offset, vector3df(0, 0, c.distance));
        // With a null argument render only brings the angle and the quad up to date and issues no
        // draw call, as the count after the loop confirms.
        node->render(nullptr);
        EXPECT_NEAR(node->getLastAngle(), c.angle, 1e-5f) << c.distance;
    }
    EXPECT_EQ(driver->countOf(CRecordingVideoDriver::ECall::Draw), 0u);
}

TEST_F(CoronaFixture, OppositeAnglesGiveTheSameQuad) {
    scene::CCameraSceneNode* camera = addCamera(vector3df(0, 0, 0), vector3df(0, 0, 100));
    project(camera);
    CCoronasSceneNode* plus = make(0, 0.7f, vector3df(1, 2, 30));
    CCoronasSceneNode* minus = make(0, -0.7f, vector3df(1, 2, 30));
    CCoronasSceneNode* none = make(0, 0, vector3df(1, 2, 30));
    plus->render(nullptr);
    minus->render(nullptr);
    none->render(nullptr);
    const auto a = Corners(*plus), b = Corners(*minus), c = Corners(*none);
    for (int i = 0; i < 4; ++i) ExpectVector(a[i], b[i]);
    // Guards against an empty success: had the angle been ignored, both quads would also be equal
    // to each other, but then they would match the unturned one.
    EXPECT_GT((a[0] - c[0]).getLength(), 0.1f);
    // The normal points back at the camera.
    EXPECT_NEAR(plus->getVertices()[0].normal[2], -1.f, 1e-6f);
}

TEST_F(CoronaFixture, TheQuadSitsWhereTheNodeIsOnTheScreenAcrossAndUp) {
    // Unturned quads of nodes off the view axis: a node k to the right is
    // placed across as far as one k up is placed up, and twice k twice as far.
    scene::CCameraSceneNode* camera = addCamera(vector3df(0, 0, 0), vector3df(0, 0, 100));
    project(camera);
    // Averages the four corners, which gives the middle of the quad whatever its size. Factor and
    // offset are 0, so no turn mixes the two directions.
    const auto centre = [&](const vector3df& at) {
        CCoronasSceneNode* node = make(0, 0, at);
        node->render(nullptr);
        const auto c = Corners(*node);
        return (c[0] + c[1] + c[2] + c[3]) * 0.25f;
    };
    const vector3df right = centre(vector3df(3, 0, 30)), up = centre(vector3df(0, 3, 30));
    const vector3df further = centre(vector3df(6, 0, 30)), left = centre(vector3df(-3, 0, 30));
    EXPECT_GT(right.X, 0.01f);
    EXPECT_NEAR(right.Y, 0.f, 1e-5f);
    EXPECT_NEAR(up.X, 0.f, 1e-5f);
    // Equal offsets across and up must give equal shifts, so neither the aspect of the view nor
    // that of the 2 x 1 quad may get into the position.
    EXPECT_NEAR(right.X, up.Y, 1e-4f);
    EXPECT_NEAR(further.X, 2 * right.X, 1e-4f);
    EXPECT_NEAR(left.X, -right.X, 1e-4f);
    EXPECT_NEAR(right.Z, up.Z, 1e-4f);
}

TEST_F(CoronaFixture, DrawsOverEverythingAndRestoresTheDepthFunction) {
    scene::CCameraSceneNode* camera = addCamera(vector3df(0, 0, 0), vector3df(0, 0, 100));
    project(camera);
    CCoronasSceneNode* node = make(1, 0, vector3df(0, 0, 50));
    EXPECT_STREQ(node->getName(), "glow-node");
    EXPECT_EQ(node->getSize(), core::dimension2d<f32>(2, 1));
    // Rendering the camera has already left calls in the recording; without this they would be
    // counted with the corona's own.
    driver->clearCalls();
    // Any non-null argument asks for the draw. The value 1 is no real object, so the node may only
    // compare it and never read through it.
    node->render(reinterpret_cast<void*>(1));
    const auto draws = driver->callsOf(CRecordingVideoDriver::ECall::Draw);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].Values[0], u32(video::EPT_TRIANGLE_STRIP));
    EXPECT_EQ(draws[0].Values[4], 4u);
    EXPECT_EQ(draws[0].Technique, 255);
    std::vector<u32> depth;
    for (const auto& call : driver->callsOf(CRecordingVideoDriver::ECall::State))
        if (call.Name == "DepthFunc") depth.push_back(call.Values[0]);
    // Exactly two changes in this order: always pass before the draw, and the driver's own
    // function afterwards. Without the second one, whatever is drawn next would ignore depth.
    EXPECT_EQ(depth, (std::vector<u32>{video::ECF_ALWAYS, u32(driver->getDepthFunc())}));
    // The corners are already placed by the node, so the node's transformation must not be applied
    // a second time.
    EXPECT_TRUE(draws[0].Matrix.isIdentity());
}

TEST_F(CoronaFixture, RegistrationHonoursTheOcclusionTest) {
    addCamera(vector3df(0, 0, 0), vector3df(0, 0, 100));
    CCoronasSceneNode* node = make(1, 0, vector3df(0, 0, 50));
    node->onRegisterSceneNode();
    ASSERT_EQ(smgr->registered.size(), 1u);
    EXPECT_EQ(smgr->registered[0].part, 1u);
    EXPECT_EQ(smgr->registered[0].pass, u32(scene::ESNRP_AUTOMATIC));
    // The largest value a signed 32-bit key can hold. Part 1 above is the same value that the
    // drawing test passes to render.
    EXPECT_EQ(smgr->registered[0].sortKey, 0x7fffffff);
    // The test answers true for a hidden corona. It does so only if the line starts at the node,
    // at z = 50; a line starting at the camera would give false and a second entry would be
    // registered.
    node->setOcclusionTest([](const core::line3d<f32>& line) { return line.start.Z == 50.f; });
    node->onRegisterSceneNode();
    EXPECT_EQ(smgr->registered.size(), 1u);
}

TEST_F(CoronaFixture, SizeAndColourAttributes) {
    CCoronasSceneNode node(driver.get(), nullptr, core::dimension2d<f32>(3, 4), video::SColor(255, 1, 2, 3));
    // A zero side is replaced by 1 while the other side is taken as given.
    node.setSize(core::dimension2d<f32>(0, 5));
    EXPECT_EQ(node.getSize(), core::dimension2d<f32>(1, 5));
    boost::intrusive_ptr<io::CAttributes> in(new io::CAttributes(), false);
    in->addFloat("Width", 6);
    // The same rule holds for attributes: 0 becomes 1 and does not leave the earlier height of 5
    // in place.
    in->addFloat("Height", 0);
    in->addColor("VColor", video::SColor(255, 255, 0, 0));
    node.deserializeAttributes(in.get(), nullptr);
    EXPECT_EQ(node.getSize(), core::dimension2d<f32>(6, 1));
    // There is one colour for the whole corona, stored in each of its four vertices.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(node.getVertices()[i].color, video::SColor(255, 255, 0, 0));
    boost::intrusive_ptr<io::CAttributes> out(new io::CAttributes(), false);
    node.serializeAttributes(out.get(), nullptr);
    EXPECT_EQ(out->getColor("VColor"), video::SColor(255, 255, 0, 0));
    EXPECT_EQ(out->getFloat("Width"), 6.f);
    // Width, Height and VColor, and nothing beyond them.
    EXPECT_EQ(out->getAttributeCount(), 3u);
}
