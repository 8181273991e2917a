// A generated, zip-wrapped scene built from a .bdae file (shared geometry,
// materials of the built-in effects, a camera, a light, a billboard and
// coronas) and drawn through the scene manager into the recording driver.
#include <gtest/gtest.h>

#include "CTableShaderManager.h"
#include "ColladaSceneTestSupport.h"
#include "ColladaTestSupport.h"
#include "support/EngineEffectFiles.h"
#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/collada/CRootSceneNode.h"

using namespace zorvex;
using namespace zorvex::collada;
using namespace testsupport;
using namespace colladatest;
using core::vector3df;

namespace {

BdaeMaterial BuiltIn(const std::string& id, const std::string& effect) {
    return {id, "DefaultEffects.bdae", "#" + effect, {}, -1};
}

BdaeNode Placed(BdaeNode node, std::array<float, 3> position) {
    node.position = position;
    return node;
}

// The scene: a camera 20 units up +z looking down -z, two instances of one
// geometry (solid left, blended right), a billboard holding a third, a
// light and a corona behind them.
BdaeFile TrackScene() {
    BdaeNode board = Placed(NodeRecord("board", {}, {NodeRecord("board-mesh", {InstanceRecord(3, "#g", {0})})}), {0, 3, 0});
    board.billboard = BdaeBillboard{0, 2, {0, 0, 1}, {0, 1, 0}};
    BdaeInstance glow = InstanceRecord(11, "#glow", {2});
    BdaeFile f = SceneFile({Placed(NodeRecord("eye", {InstanceRecord(1, "#cam")}), {0, 0, 20}),
                            Placed(NodeRecord("left", {InstanceRecord(3, "#g", {0})}), {-3, 0, 0}),
                            Placed(NodeRecord("right", {InstanceRecord(3, "#g", {1})}), {3, 0, 0}), board,
                            Placed(NodeRecord("lamp", {InstanceRecord(4, "#sun")}), {0, 10, 0}),
                            Placed(NodeRecord("glow", {glow}), {0, 0, -5})});
    f.geometries = {{"g", 0, -1, TriangleMesh()}};
    f.materials = {BuiltIn("solid", kBuiltInEffectNames[0]), BuiltIn("glass", kBuiltInEffectNames[1]),
                   BuiltIn("halo", kBuiltInEffectNames[4])};
    f.cameras = {{"cam", 0, 60, 1, 1, 1000, ""}};
    f.lights = {{"sun", 3}};
    BdaeCorona corona;
    corona.id = "glow";
    corona.width = corona.height = 0.5f;
    f.coronas = {corona};
    return f;
}

struct DrawFixture : ManagerFixture {
    boost::intrusive_ptr<CTableShaderDriver> gles2{new CTableShaderDriver(16), false};
    boost::intrusive_ptr<CRecordingSceneManager> smgr{new CRecordingSceneManager(gles2.get(), fileSystem), false};

    DrawFixture() {
        gles2->getTableShaders().setDefaultInputs(colladatest::kEngineShaderInputs);
        std::string error;
        EXPECT_TRUE(WriteEngineEffectFiles(dir.path(), error)) << error;
    }
};

struct SDraw {
    u32 primitive;
    std::string material;
    vector3df translation;
    bool operator==(const SDraw& o) const {
        return primitive == o.primitive && material == o.material && (translation - o.translation).getLength() < 1e-4f;
    }
};

std::ostream& operator<<(std::ostream& out, const SDraw& d) {
    return out << d.primitive << " " << d.material << " (" << d.translation.X << ", " << d.translation.Y << ", "
               << d.translation.Z << ")";
}

} // namespace

TEST_F(DrawFixture, ZippedSceneDrawsItsMeshesAndCoronas) {
    BdaeOptions zipped;
    zipped.zip = BdaeOptions::Wrapper::Deflated;
    const std::string name = write("track.bdae", TrackScene(), zipped);
    CRootSceneNode* root = CColladaDatabase::constructSceneFromFile(name.c_str(), gles2.get());
    ASSERT_NE(root, nullptr);
    smgr->getRootSceneNode()->addChild(root);
    root->drop();
    ASSERT_EQ(root->getCameras().size(), 1u);
    smgr->setActiveCamera(root->getCameras()[0]);
    EXPECT_EQ(root->getLights().size(), 1u);
    EXPECT_EQ(root->getMaterialCount(), 3u);
    for (u32 i = 0; i < 3; ++i) EXPECT_NE(root->getMaterial(i)->getRenderer()->getName(), nullptr);

    gles2->clearCalls();
    smgr->drawAll();
    std::vector<SDraw> draws;
    std::vector<std::string> depth;
    for (const auto& call : gles2->calls()) {
        if (call.Kind == CRecordingVideoDriver::ECall::Draw)
            draws.push_back({call.Values[0], call.Material ? call.Material->getName().c_str() : "",
                             call.Matrix.getTranslation()});
        if (call.Kind == CRecordingVideoDriver::ECall::State && call.Name == "DepthFunc")
            depth.push_back(std::to_string(call.Values[0]) + " before draw " + std::to_string(draws.size()));
    }
    // Solid meshes first (the billboard's as its parent placed it), then the
    // blended ones back to front: the corona (in world space, over
    // everything) behind the blended mesh.
    const std::vector<SDraw> expected = {{video::EPT_TRIANGLES, "solid", {0, 3, 0}},
                                         {video::EPT_TRIANGLES, "solid", {-3, 0, 0}},
                                         {video::EPT_TRIANGLE_STRIP, "halo", {0, 0, 0}},
                                         {video::EPT_TRIANGLES, "glass", {3, 0, 0}}};
    EXPECT_EQ(draws, expected);
    EXPECT_NE(std::find(depth.begin(), depth.end(), std::to_string(video::ECF_ALWAYS) + " before draw 2"), depth.end());
}
