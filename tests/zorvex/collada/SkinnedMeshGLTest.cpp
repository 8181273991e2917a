// A two-joint skinned strip drawn on the GLSL driver: once with a matrix
// palette program that skins in the vertex shader, once with a plain
// program that leaves the skinning to the CPU. Both frames must agree.
#include <gtest/gtest.h>

#include "ColladaSceneTestSupport.h"
#include "GLTestUtil.h"
#include "support/TestSupport.h"
#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/collada/CResFileManager.h"
#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/collada/CSkinnedMesh.h"
#include "zorvex/collada/CSkinnedMeshSceneNode.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/opengl/CGLSLShaderManager.h"

using gltest::GLDriverTest;
using namespace zorvex;
using namespace testsupport;
using namespace colladatest;

namespace {

// skinindices arrives as floats, so it is cast to int before it indexes the palette. Two
// influences are summed, matching influencesPerVertex below. The sum's own w is discarded and
// replaced by 1, so the projection does not depend on how the weights add up.
const char* const kPaletteVertex =
    "attribute vec3 Vertex;\nattribute vec4 skinweights;\nattribute vec4 skinindices;\n"
    "uniform mat4 WorldViewProjection;\nuniform mat4 BoneMatrices[2];\nuniform vec4 WeightMask;\n"
    "void main() {\n"
    "  vec4 w = skinweights * WeightMask;\n  vec4 p = vec4(Vertex, 1.0);\n"
    "  vec4 s = w.x * (BoneMatrices[int(skinindices.x)] * p) + w.y * (BoneMatrices[int(skinindices.y)] * p);\n"
    "  gl_Position = WorldViewProjection * vec4(s.xyz, 1.0);\n}\n";
// This program reads no influences, so no shader technique can take it. Vertex must already hold
// skinned world-space positions when the draw starts.
const char* const kPlainVertex = "attribute vec3 Vertex;\nuniform mat4 WorldViewProjection;\n"
                                 "void main() { gl_Position = WorldViewProjection * vec4(Vertex, 1.0); }\n";
const char* const kWhite = "void main() { gl_FragColor = vec4(1.0); }\n";

// A strip of three quads along x from -1.5 to 1.5, 0.6 high: the left
// column on joint 0, the right column on joint 1, the inner ones shared.
BdaeFile StripFile() {
    BdaeMesh m;
    m.vertexCount = 8;
    m.stride = 12;
    m.offsets = {0};
    m.valueTypes = {6};
    m.componentCounts = {3};
    m.dequantisation = {std::nullopt};
    // Vertices go column by column, bottom before top, so column c and row r give vertex 2 * c +
    // r. Vertex 6 is (1.5, -0.3) and vertex 7 is (1.5, 0.3).
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 2; ++r) {
            const float p[3] = {-1.5f + float(c), r ? 0.3f : -0.3f, 0.f};
            m.vertexData.insert(m.vertexData.end(), reinterpret_cast<const std::uint8_t*>(p),
                                reinterpret_cast<const std::uint8_t*>(p) + 12);
        }
    BdaePrimitiveGroup g;
    // The range is inclusive: eight vertices end at index 7.
    g.lastVertex = 7;
    std::vector<std::uint16_t> indices;
    // Each quad spans two neighbouring columns. For c = 1, a is 2 and the triangles are 2, 4, 3
    // and 3, 4, 5.
    for (std::uint16_t c = 0; c < 3; ++c) {
        const std::uint16_t a = 2 * c;
        for (std::uint16_t i : {a, std::uint16_t(a + 2), std::uint16_t(a + 1), std::uint16_t(a + 1),
                                std::uint16_t(a + 2), std::uint16_t(a + 3)})
            indices.push_back(i);
    }
    g.indexCount = std::uint32_t(indices.size());
    // The file record keeps indices as raw bytes, two per index: 18 indices give 36 bytes.
    g.indices.assign(reinterpret_cast<const std::uint8_t*>(indices.data()),
                     reinterpret_cast<const std::uint8_t*>(indices.data()) + 2 * indices.size());
    m.groups = {g};

    BdaeSkin skin;
    skin.source = "#strip";
    skin.joints = {"root", "tip"};
    skin.inverseBindMatrices = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    skin.influencesPerVertex = 2;
    // Tip weight per column: column 1 follows the root by 0.75 and the tip by 0.25.
    const float tip[4] = {0.f, 0.25f, 0.75f, 1.f};
    // For the last column this loop yields the weights {0, 1}. CPU skinning would stop at that
    // leading zero and put the vertices at the origin, while the shader would still add the second
    // term, so vertices 6 and 7 are replaced below.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 2; ++r) skin.influences.push_back({{0, 1, 0, 0}, {1.f - tip[c], tip[c]}});
    // A zero weight ends a vertex's influences: the right column lists the tip first.
    skin.influences[6] = skin.influences[7] = {{1, 0, 0, 0}, {1.f, 0.f}};

    BdaeNode eye = NodeRecord("eye", {InstanceRecord(1, "#cam")});
    eye.position = {0, 0, 6};
    BdaeNode tipJoint = NodeRecord("tip");
    // With identity inverse binds the tip turns its vertices about the origin and then lifts them
    // by 1.2. The right end's middle, (1.5, 0), lands near (1.45, 1.59).
    tipJoint.position = {0, 1.2f, 0};
    tipJoint.rotation = {0, 0, 0.13052619f, 0.99144486f}; // 15 degrees about z
    BdaeFile f = SceneFile({eye, NodeRecord("root"), tipJoint, NodeRecord("holder", {InstanceRecord(2, "#skin")})});
    f.geometries = {{"strip", 0, -1, m}};
    BdaeController controller;
    controller.kind = 0;
    controller.id = "skin";
    controller.skin = skin;
    f.controllers = {controller};
    f.cameras = {{"cam", 0, 60, float(gltest::Width) / gltest::Height, 0.5f, 100, ""}};
    return f;
}

} // namespace

TEST_F(GLDriverTest, MatrixPaletteFrameMatchesCpuSkinningFrame) {
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir.file("strip.bdae"), BdaeBytes(StripFile())));
    boost::intrusive_ptr<io::CFileSystem> fileSystem(new io::CFileSystem());
    auto* manager = new collada::CResFileManager(fileSystem.get(), driver->getTextureManager());
    collada::CRootSceneNode* root =
        collada::CColladaDatabase(dir.file("strip.bdae").c_str(), nullptr).constructScene(driver);
    ASSERT_NE(root, nullptr);
    auto* node = dynamic_cast<collada::CSkinnedMeshSceneNode*>(root->getSceneNodeFromUID("holder")->getChildren().front());
    ASSERT_NE(node, nullptr);
    auto* mesh = dynamic_cast<collada::CSkinnedMesh*>(node->getSkinnedMesh());
    ASSERT_NE(mesh, nullptr);

    auto* shaders = driver->getGLSLShaderManager();
    const auto palette = gltest::programMaterial(driver, shaders->createShaderFromSource("palette", kPaletteVertex, kWhite),
                                                 {}, "palette");
    const auto plain = gltest::programMaterial(driver, shaders->createShaderFromSource("plain", kPlainVertex, kWhite),
                                               {}, "plain");
    ASSERT_TRUE(palette);
    ASSERT_TRUE(plain);

    auto* smgr = new scene::CSceneManager(driver, nullptr);
    // The graph takes its own reference, so the one returned by constructScene() can be dropped
    // here while root stays usable.
    smgr->getRootSceneNode()->addChild(root);
    root->drop();
    smgr->setActiveCamera(root->getCameras()[0]);
    // The order matters: the material decides the technique, animate() brings the skinning
    // matrices up to date, and drawAll() uses both. Clearing to black makes lit pixels belong to
    // the strip.
    auto frame = [&](const boost::intrusive_ptr<video::CMaterial>& material) {
        mesh->setMaterial(0, material, nullptr);
        smgr->animate(0.f);
        driver->beginScene();
        driver->setClearColor(video::SColor(255, 0, 0, 0));
        driver->clearBuffers(0x3);
        smgr->drawAll();
        driver->endScene();
        return driver->createScreenShot();
    };
    const boost::intrusive_ptr<video::CImage> gpu = frame(palette);
    // Without this check and its counterpart below, two frames skinned the same way would agree
    // and prove nothing.
    EXPECT_EQ(mesh->getSkinBuffer(0).technique, mesh->getTechnique(collada::CSkinnedMesh::ET_MATRIX));
    const boost::intrusive_ptr<video::CImage> cpu = frame(plain);
    EXPECT_EQ(mesh->getSkinBuffer(0).technique, mesh->getTechnique(collada::CSkinnedMesh::ET_SOFTWARE));
    ASSERT_TRUE(gpu);
    ASSERT_TRUE(cpu);

    int lit = 0, differing = 0;
    for (int y = 0; y < gltest::Height; ++y)
        for (int x = 0; x < gltest::Width; ++x) {
            int a[3], b[3];
            pixel(*gpu, x, y, a);
            pixel(*cpu, x, y, b);
            // Both programs write white over black, so the red channel alone tells strip from
            // background.
            lit += a[0] > 128;
            differing += a[0] != b[0];
        }
    // Two empty frames would also match; this demands that the strip is really visible.
    EXPECT_GT(lit, 100);
    EXPECT_LE(differing, 4); // rounding may move an edge pixel
    // The tip was lifted: the strip's right end is above its bind pose.
    int rgb[3];
    pixel(*cpu, 43, 24, rgb); // (1.2, 0): the right end in the bind pose
    EXPECT_EQ(rgb[0], 0);
    pixel(*cpu, 43, 16, rgb); // lifted by the tip joint
    EXPECT_EQ(rgb[0], 255);
    pixel(*cpu, 19, 25, rgb); // the left end stays
    EXPECT_EQ(rgb[0], 255);

    driver->setMaterial(nullptr, 0);
    smgr->drop();
    manager->drop();
}
