// Neon mesh nodes, the debug primitives node, the debug ray pool, immediate
// debug drawing, the rotation between two directions, the scene-tree
// helpers and the attribute element reader.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "RenderTestSupport.h"
#include "TableShaderRenderers.h"
#include "application/GameUtils.h"
#include "render/DebugDrawing.h"
#include "render/DebugPrimitivesSceneNode.h"
#include "render/DebugRayPool.h"
#include "render/NeonColorSceneNode.h"
#include "zorvex/collada/CColladaSceneNode.h"
#include "zorvex/io/CAttributes.h"
#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/scene/CMesh.h"
#include "zorvex/scene/CMeshBuffer.h"

using namespace rendertest;
using zorvex::core::vector3df;
using Call = testsupport::CRecordingVideoDriver::ECall;

namespace {

// Builds the meshes that the neon and primitives tests hand to their nodes, and reads the drawing
// back from the recording driver. Each call to material() makes its own shader and renderer, so a
// parameter or pass changed through one material leaves the others in a test alone.
class DebugNodeTest : public RaceSceneFixture {
protected:
    // A material of a fresh one-pass renderer with the given parameters.
    boost::intrusive_ptr<zorvex::video::CMaterial> material(bool blend,
                                                           const std::vector<testsupport::SShaderParameterRow>& rows) {
        auto shader = testsupport::makeShader(*driver, {zorvex::video::EVA_POSITION}, rows);
        return testsupport::makeMaterial(*driver, testsupport::makeRenderer(*driver, shader, blend));
    }
    // Adds one mesh buffer per material in the order given, so buffer i uses ms[i]. An empty list
    // gives a mesh without buffers.
    boost::intrusive_ptr<zorvex::scene::CMesh> mesh(const std::vector<boost::intrusive_ptr<zorvex::video::CMaterial>>& ms) {
        boost::intrusive_ptr<zorvex::scene::CMesh> m(new zorvex::scene::CMesh());
        for (const auto& material : ms)
            m->addMeshBuffer(new zorvex::scene::CMeshBuffer(), material);
        return m;
    }
    // Keeps the recorded order across the three primitive kinds and drops the rest, which lets a
    // test check that one kind is drawn before another. callsOf() answers for a single kind only
    // and can't show that.
    std::vector<Call> drawKinds() {
        std::vector<Call> kinds;
        for (const auto& c : driver->calls())
            if (c.Kind == Call::Draw3DLine || c.Kind == Call::Draw3DTriangle || c.Kind == Call::Draw3DBox)
                kinds.push_back(c.Kind);
        return kinds;
    }
};

TEST_F(DebugNodeTest, NeonColourIsWrittenAsFloatsIntoNeonColorOrTheDiffuseColour) {
    using zorvex::video::ESPVT_FLOAT4;
    const std::vector<testsupport::SShaderParameterRow> withNeon = {
        {"diffuse", zorvex::video::ESPT_DIFFUSE_COLOR, ESPVT_FLOAT4}, {"neonColor", zorvex::video::ESPT_CONSTANT, ESPVT_FLOAT4}};
    const std::vector<testsupport::SShaderParameterRow> diffuseOnly = {
        {"diffuse", zorvex::video::ESPT_DIFFUSE_COLOR, ESPVT_FLOAT4}};
    // Both tables hold the parameter to be written in their last row, so rows.size() - 1 finds it:
    // index 1 is neonColor when it exists, and index 0 is the diffuse colour when it stands alone.
    for (const auto& rows : {withNeon, diffuseOnly}) {
        auto m = material(false, rows);
        NeonColorSceneNode node(mesh({m}));
        // Before a colour is set, all four stored components read 255.
        EXPECT_EQ(std::vector<int>(node.GetNeonColor(), node.GetNeonColor() + 4), std::vector<int>(4, 255));
        node.SetNeonColor(255, 128, 0, 255);
        zorvex::core::vector4d<zorvex::f32> written;
        ASSERT_TRUE(m->getParameter(u16(rows.size() - 1), 0, written));
        EXPECT_FLOAT_EQ(written.X, 1.f);
        // The integer components are divided by 255 on the way to the material: 128 / 255 =
        // 0.50196.
        EXPECT_NEAR(written.Y, 0.50196f, 1e-5f);
        EXPECT_FLOAT_EQ(written.Z, 0.f);
        EXPECT_FLOAT_EQ(written.W, 1.f);
    }
    // No such parameter: nothing happens.
    NeonColorSceneNode plain(mesh({material(false, {})}));
    // The node still stores the colour when its material can't take it, so the getter returns the
    // third component, 3.
    plain.SetNeonColor(1, 2, 3, 4);
    EXPECT_EQ(plain.GetNeonColor()[2], 3);
}

TEST_F(DebugNodeTest, NoDepthNeonRegistersOpaqueAndBlendedMaterialsInTheExemptLists) {
    struct Case {
        std::vector<bool> blends;
        size_t solid, transparent;
    };
    // The counts are list entries, not materials. {false, true, false} has two opaque materials
    // and one blended, yet gives one solid and one transparent entry, and {true, true} gives a
    // single transparent entry.
    const Case cases[] = {{{false, false}, 1, 0}, {{false, true, false}, 1, 1}, {{true}, 0, 1}, {{true, true}, 0, 1}};
    for (const Case& c : cases) {
        std::vector<boost::intrusive_ptr<zorvex::video::CMaterial>> ms;
        for (bool blend : c.blends) ms.push_back(material(blend, {}));
        auto* node = new NeonColorNoDepthSceneNode(mesh(ms));
        smgr->getRootSceneNode()->addChild(node);
        // The parent took its own reference in addChild, so giving up the creating one leaves the
        // node alive until remove() below.
        node->drop();
        for (const auto& m : ms) {
            // The state is checked before registration: bit 23 is already cleared in the first
            // pass of the material's technique, and the pass is flagged as changed. The pass
            // belongs to the renderer, so the change reaches whatever else draws with that
            // technique.
            const auto& pass = m->getRenderer()->getPass(m->getTechnique(), 0);
            EXPECT_FALSE(pass.RenderState.bit(23));
            EXPECT_TRUE(pass.RenderStateChanged);
        }
        // A second node over the same techniques finds depth testing off
        // already and leaves the committed passes alone.
        for (const auto& m : ms) m->getRenderer()->getPass(m->getTechnique(), 0).RenderStateChanged = 0;
        { NeonColorNoDepthSceneNode again(mesh(ms)); }
        for (const auto& m : ms) EXPECT_FALSE(m->getRenderer()->getPass(m->getTechnique(), 0).RenderStateChanged);
        // Empties the lists so that the counts below come from this one registration.
        smgr->ClearRenderLists();
        EXPECT_TRUE(node->onRegisterSceneNode());
        EXPECT_EQ(smgr->ExemptSolidNodeList.size(), c.solid);
        EXPECT_EQ(smgr->ExemptTransparentNodeList.size(), c.transparent);
        // In the cases that expect a solid entry the first material is opaque, so the entry must
        // carry ms[0]. In the others the list is empty and the loop checks nothing.
        for (const auto& e : smgr->ExemptSolidNodeList) EXPECT_EQ(e.Material, ms[0].get());
        node->remove();
    }
    // A null mesh is accepted: the node registers no entry, but onRegisterSceneNode() still
    // returns true, as it does for a node with a mesh.
    auto* empty = new NeonColorNoDepthSceneNode(nullptr);
    smgr->getRootSceneNode()->addChild(empty);
    empty->drop();
    smgr->ClearRenderLists();
    EXPECT_TRUE(empty->onRegisterSceneNode());
    EXPECT_TRUE(smgr->ExemptSolidNodeList.empty() && smgr->ExemptTransparentNodeList.empty());
}

TEST_F(DebugNodeTest, PrimitivesDrawEveryFrameTrianglesThenLinesThenBoxesUntilCleared) {
    auto* node = new DebugPrimitivesSceneNode();
    smgr->getRootSceneNode()->addChild(node);
    node->drop();
    // The primitives are added as line, box, triangle, line, so the expected order can only come
    // from grouping by kind, not from the order of the calls.
    node->AddLine({0, 0, 10}, {1, 0, 10}, zorvex::video::SColor(255, 1, 2, 3));
    node->AddBox({-1, -1, 9, 1, 1, 11}, zorvex::video::SColor(255, 4, 5, 6));
    node->AddTriangle({{0, 0, 10}, {1, 0, 10}, {0, 1, 10}}, zorvex::video::SColor(255, 7, 8, 9));
    node->AddLine({0, 0, 20}, {0, 1, 20}, zorvex::video::SColor(255, 10, 11, 12));
    const std::vector<Call> expected = {Call::Draw3DTriangle, Call::Draw3DLine, Call::Draw3DLine, Call::Draw3DBox};
    // The second frame shows that drawing doesn't use up the stored primitives. The calls are
    // cleared first, or the second list would also contain the first frame's draws.
    for (int frame = 0; frame < 2; ++frame) {
        driver->clearCalls();
        ASSERT_TRUE(smgr->DrawFrame());
        EXPECT_EQ(drawKinds(), expected) << frame;
    }
    // Only the last frame's calls remain here. Within a kind the order of adding holds, so the
    // first line has the colour 1, 2, 3.
    const auto lines = driver->callsOf(Call::Draw3DLine);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Color, zorvex::video::SColor(255, 1, 2, 3));
    node->Clear();
    driver->clearCalls();
    ASSERT_TRUE(smgr->DrawFrame());
    EXPECT_TRUE(drawKinds().empty());
}

// The recording driver that remembers its depth-test switch.
class DepthDriver : public testsupport::CRecordingVideoDriver {
public:
    // The value is stored and also passed on to the base class, because the test below both asks
    // for the current state and counts the recorded switches.
    void setDepthTestEnable(bool on) override {
        m_depthTest = on;
        CRecordingVideoDriver::setDepthTestEnable(on);
    }
    bool getDepthTestEnable() const override { return m_depthTest; }

private:
    bool m_depthTest = false;
};

TEST(DebugDrawingTest, DebugLinesRestoreTheDepthTest) {
    boost::intrusive_ptr<DepthDriver> driver(new DepthDriver(), false);
    for (bool before : {true, false})
        for (bool depthTested : {true, false}) {
            // This call is recorded too, so the calls must be cleared after it and not before, or
            // it would show up as an extra switch.
            driver->setDepthTestEnable(before);
            driver->clearCalls();
            DrawDebugLine({0, 0, 1, 0, 0, 5}, zorvex::video::SColor(255, 0, 255, 0), depthTested, driver.get());
            EXPECT_EQ(driver->getDepthTestEnable(), before);
            std::vector<zorvex::u32> switches;
            for (const auto& c : driver->calls())
                if (c.Kind == Call::State && c.Name == "DepthTestEnable") switches.push_back(c.Values[0]);
            // A line without depth testing switches it off and then puts the earlier value back,
            // which makes two writes. A depth-tested line makes only the restoring write, so with
            // the test off beforehand it stays off. The braces matter: they list the values, where
            // parentheses would take a single argument as a size.
            const std::vector<zorvex::u32> expected =
                depthTested ? std::vector<zorvex::u32>{before} : std::vector<zorvex::u32>{0u, before};
            EXPECT_EQ(switches, expected);
            const auto lines = driver->callsOf(Call::Draw3DLine);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].Color, zorvex::video::SColor(255, 255, 255, 255));
        }
    driver->clearCalls();
    // The triangle is drawn as three line calls, one for each edge.
    DrawDebugTriangle({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, zorvex::video::SColor(255, 0, 0, 255), driver.get());
    EXPECT_EQ(driver->countOf(Call::Draw3DLine), 3u);
}

TEST(DebugDrawingTest, RotationBetweenTwoDirections) {
    using M = zorvex::core::CMatrix4<float>;
    M m;
    MakeRotationBetween({0, 1, 0}, {0, 1, 0}, m);
    EXPECT_TRUE(m == M());
    MakeRotationBetween({1, 0, 0}, {0, 1, 0}, m);
    // A quarter turn about Z, indexed by row and column: the first column (0, 1, 0) is where the X
    // axis ends up.
    const float quarter[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(m(r, c), quarter[r][c], 1e-6f) << r << c;
    M half;
    half(3, 3) = 7.f;  // left as it was
    // Opposite directions have a zero cross product, so they don't fix an axis, and any
    // perpendicular one would do. The expected choice here is a half turn about X, which takes (0,
    // 0, 1) to (0, 0, -1). Element (3, 3) must keep its 7, so callers can't count on the function
    // to reset the whole matrix.
    MakeRotationBetween({0, 0, 1}, {0, 0, -1}, half);
    const float aboutX[3][3] = {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(half(r, c), aboutX[r][c], 1e-6f) << r << c;
    EXPECT_EQ(half(3, 3), 7.f);
    // Any other pair: the matrix maps from onto to.
    vector3df from(0.3f, -0.5f, 0.8f), to(-0.7f, 0.1f, 0.2f);
    // A rotation keeps lengths, so the mapped vector can only meet the target if both have the
    // same length.
    from.normalize();
    to.normalize();
    M any;
    MakeRotationBetween(from, to, any);
    const vector3df mapped(any(0, 0) * from.X + any(0, 1) * from.Y + any(0, 2) * from.Z,
                           any(1, 0) * from.X + any(1, 1) * from.Y + any(1, 2) * from.Z,
                           any(2, 0) * from.X + any(2, 1) * from.Y + any(2, 2) * from.Z);
    EXPECT_LT(mapped.getDistanceFrom(to), 1e-5f);
}

TEST(DebugDrawingTest, RotationBetweenTwoDirectionsSquaresEachAxisBeforeScaling) {
    // e + h * (v.i)^2 on the diagonal, the products taken in order elsewhere.
    const float pairs[][6] = {{0.3f, -0.5f, 0.8f, -0.7f, 0.1f, 0.2f},
                              {-2.f, 1.f, 1.f, 1.f, 1.f, -3.f},
                              {0.1f, 0.9f, -0.4f, 0.6f, 0.6f, 0.5f}};
    // No pair is parallel, which the formula needs: the cross product v would be zero and h would
    // divide by zero.
    for (const auto& p : pairs) {
        vector3df f(p[0], p[1], p[2]), t(p[3], p[4], p[5]);
        f.normalize();
        t.normalize();
        zorvex::core::CMatrix4<float> m;
        MakeRotationBetween(f, t, m);
        const float e = f.dotProduct(t);
        const vector3df v = f.crossProduct(t);
        // e is the cosine between the unit vectors and v their cross product. For X onto Y, e = 0,
        // v = (0, 0, 1) and h = 1, which gives the quarter turn of the test above: the diagonal is
        // 0, 0, 1, with -1 at row 0, column 1 and 1 at row 1, column 0.
        const float h = (1.f - e) / v.getLengthSQ();
        const float expected[3][3] = {{e + h * (v.X * v.X), h * v.X * v.Y - v.Z, h * v.X * v.Z + v.Y},
                                      {h * v.X * v.Y + v.Z, e + h * (v.Y * v.Y), h * v.Y * v.Z - v.X},
                                      {h * v.X * v.Z - v.Y, h * v.Y * v.Z + v.X, e + h * (v.Z * v.Z)}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) EXPECT_EQ(m(r, c), expected[r][c]) << p[0] << " row " << r << " column " << c;
    }
}

TEST(DebugRayPoolTest, SlotsAreTakenFreedAndReused) {
    int loads = 0;
    // The loader runs inside the constructor, so the count is complete as soon as the pool exists.
    // Null models are allowed, and the slots work without them.
    DebugRayPool pool([&loads]() -> zorvex::scene::ISceneNode* {
        ++loads;
        return nullptr;
    });
    EXPECT_EQ(loads, 100) << "every slot asks for its own copy of the model, also after one failed";
    // A ray of zero frames is refused with -1 and takes no slot, so slot 0 is still free for the
    // loop below.
    EXPECT_EQ(pool.Add({0, 0, 0}, {1, 0, 0}, 0), -1);
    EXPECT_EQ(pool.Get(0), nullptr);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(pool.Add({0, 0, 0}, {1, 0, 0}, 5), i);
    // All 100 slots, 0 to 99, are now taken, so a further ray is refused.
    EXPECT_EQ(pool.Add({0, 0, 0}, {1, 0, 0}, 5), -1);
    pool.Remove(7);
    // The indices just outside both ends, -1 and 100, are ignored.
    pool.Remove(-1);
    pool.Remove(100);
    EXPECT_EQ(pool.Get(7), nullptr);
    EXPECT_EQ(pool.Get(100), nullptr);
    // Slot 7 is the only free one, so the new ray must land there.
    EXPECT_EQ(pool.Add({0, 0, 0}, {2, 0, 0}, 5), 7);
    // With a zero rotation the ray points along -X: from x = 1 with length 4 it ends at 1 - 4 =
    // -3.
    pool.SetRayFromRotation(7, {1, 2, 3}, {0, 0, 0}, 4.f);
    EXPECT_TRUE(pool.Get(7)->end.equals({-3, 2, 3}));
    pool.Update();  // no nodes: nothing to move
    // The frame count goes from 5 to 4 even though the slot has no node to show.
    EXPECT_EQ(pool.Get(7)->frames, 4);
}

TEST(DebugRayPoolTest, ARayShowsStretchedThenAtTheOriginThenIsFreed) {
    // Declared before the pool, because the pool's constructor already calls the loader that fills
    // it.
    std::vector<zorvex::scene::ISceneNode*> nodes;
    DebugRayPool pool([&] {
        auto* node = new zorvex::scene::CEmptySceneNode();
        nodes.push_back(node);
        node->grab();  // kept by the test as well
        return node;
    });
    ASSERT_EQ(nodes.size(), 100u);
    EXPECT_FALSE(nodes[0]->isVisible());
    EXPECT_EQ(nodes[0]->getID(), 103000);
    // A ray of two frames lives through four updates: two stretched, a third with the node reset
    // but still visible and the slot still held, and a fourth that hides the node and frees the
    // slot.
    ASSERT_EQ(pool.Add({1, 0, 0}, {1, 50, 0}, 2), 0);
    zorvex::scene::ISceneNode* n = nodes[0];
    for (int update = 1; update <= 2; ++update) {
        pool.Update();
        EXPECT_TRUE(n->isVisible());
        // The ray is 50 long and the X scale becomes 0.5; the other two axes keep their size.
        EXPECT_TRUE(n->getScale().equals({0.5f, 1, 1}));
        EXPECT_TRUE(n->getPosition().equals({1, 0, 0}));
        // The node's rotation turns the model's X onto the ray.
        vector3df x(1, 0, 0);
        zorvex::core::CMatrix4<float>(n->getRotation()).rotateVect(x);
        EXPECT_LT(x.getDistanceFrom({0, 1, 0}), 1e-5f) << update;
    }
    pool.Update();
    EXPECT_TRUE(n->isVisible());
    EXPECT_TRUE(n->getScale().equals({1, 1, 1}));
    EXPECT_TRUE(n->getPosition().equals({0, 0, 0}));
    EXPECT_EQ(n->getRotation(), zorvex::core::quaternion());
    ASSERT_NE(pool.Get(0), nullptr);
    pool.Update();
    EXPECT_FALSE(n->isVisible());
    EXPECT_EQ(pool.Get(0), nullptr);
    // Gives back the extra references taken in the loader.
    for (auto* node : nodes) node->drop();
}

TEST(DebugDrawingTest, SceneTreeSearchesAndWalks) {
    zorvex::scene::CEmptySceneNode root;
    // The parent's reference keeps the node alive after the drop, so the returned pointer is valid
    // as long as its parent is.
    auto child = [](zorvex::scene::ISceneNode* parent, const char* name) {
        auto* node = new zorvex::scene::CEmptySceneNode();
        node->setName(name);
        parent->addChild(node);
        node->drop();
        return node;
    };
    auto* a = child(&root, "a");
    auto* b = child(a, "Same");
    auto* c = child(&root, "same");
    EXPECT_EQ(FindNodeByName("same", &root), c);  // case matters
    EXPECT_EQ(FindNodeByName("Same", &root), b);
    EXPECT_EQ(FindNodeByName("none", &root), nullptr);
    EXPECT_EQ(FindCameraNode(&root, nullptr), nullptr);
    EXPECT_EQ(FindFirstMeshNode(&root), nullptr);
    // b is a grandchild of the root, so finding the value there shows that the call goes below the
    // first level.
    SetAutomaticCullingRecursive(3, &root);
    EXPECT_EQ(b->getAutomaticCulling(), 3);
    // A null root must be accepted and do nothing.
    SetAutomaticCullingRecursive(1, nullptr);

    // A chain deeper than thirty: the deepest node's absolute position is
    // the sum of its ancestors' offsets.
    zorvex::scene::CEmptySceneNode top;
    zorvex::scene::ISceneNode* at = &top;
    for (int i = 0; i < 40; ++i) {
        at = child(at, "link");
        at->setPosition({1, 0, 0});
    }
    // Called for the deepest node only, yet the ancestors must be brought up to date as well. Each
    // of the 40 links adds 1 along X, so leaving one out would give less than 40.
    UpdateAbsolutePositionChain(at);
    EXPECT_TRUE(at->getAbsolutePosition().equals({40, 0, 0}));
}

TEST(DebugDrawingTest, RandomHelpersStayInRange) {
    // A fixed seed makes the 200 draws below the same in every run.
    SeedRandom(99);
    for (int n : {0, -5}) EXPECT_EQ(RandomBelow(n), 0);
    // An empty or reversed range gives 0, not its lower bound, so the result can lie outside the
    // two arguments.
    EXPECT_EQ(RandomRange(5, 5), 0);
    EXPECT_EQ(RandomRange(6, 2), 0);
    for (int i = 0; i < 200; ++i) {
        const int below = RandomBelow(7);
        EXPECT_TRUE(below >= 0 && below < 7);
        const int range = RandomRange(-3, 4);
        EXPECT_TRUE(range >= -3 && range < 4);
    }
    // X and Y share a small built-in tolerance, while the last argument applies to Z alone.
    // Differences of 0.05 pass and 0.2 fails; a Z difference of 2 passes under 2.5 and 3 fails.
    EXPECT_TRUE(NearlyEqualXY({1, 2, 3}, {1.05f, 1.95f, 5}, 2.5f));
    EXPECT_FALSE(NearlyEqualXY({1, 2, 3}, {1.2f, 2, 3}, 2.5f));
    EXPECT_FALSE(NearlyEqualXY({1, 2, 3}, {1, 2, 6}, 2.5f));
}

TEST(DebugDrawingTest, AttributeElementsAddTypedAttributes) {
    const char xml[] =
        "<attributes><int name=\"count\" value=\"12\"/><float name=\"f\" value=\"2.5\"/>"
        "<vector3d name=\"v\" value=\"1, 2, 3\"/><string name=\"s\" value=\"road\"/>"
        "<unknown name=\"u\" value=\"1\"/><bool name=\"b\" value=\"true\"/><group name=\"g\"/>"
        "<int name=\"inner\" value=\"7\"/></attributes>";
    auto* file = new zorvex::io::CMemoryReadFile(const_cast<char*>(xml), zorvex::u32(std::strlen(xml)), "attributes.xml", false);
    zorvex::io::IXMLReader* reader = zorvex::io::createIXMLReader(file);
    file->drop();
    ASSERT_NE(reader, nullptr);
    auto* attributes = new zorvex::io::CAttributes();
    // Only element starts are passed on, so a closing tag can't end a group. That is why "inner"
    // lands inside "g", although the XML closes that group before it.
    while (reader->read())
        if (reader->getNodeType() == zorvex::io::EXN_ELEMENT) ReadAttributeElement(reader, attributes);
    reader->drop();
    // The group element opened a group that the last element went into.
    EXPECT_EQ(attributes->getInt("inner"), 7);
    // Lookups work on the current group, so the test has to step out before it can find the outer
    // attributes. From there "inner" no longer exists.
    attributes->leaveGroup();
    EXPECT_EQ(attributes->getInt("count"), 12);
    EXPECT_FLOAT_EQ(attributes->getFloat("f"), 2.5f);
    EXPECT_TRUE(attributes->getVector3d("v").equals({1, 2, 3}));
    EXPECT_STREQ(attributes->getString("s").c_str(), "road");
    EXPECT_TRUE(attributes->getBool("b"));
    // An element of an unknown type adds nothing, and the elements after it are still read.
    EXPECT_FALSE(attributes->existsAttribute("u"));
    EXPECT_FALSE(attributes->existsAttribute("inner"));
    attributes->drop();
}

} // namespace
