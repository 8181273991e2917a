// Skinned meshes of .bdae skin controllers: the skin techniques (skinning
// matrices, skeleton box, influence buffers, matrix palette, CPU skinning,
// dual quaternions, bone texture), the mesh's technique choice and world
// transform, its scene node, and the checks on untrusted skin records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ColladaSceneTestSupport.h"
#include "ColladaTestSupport.h"
#include "support/PositionNormalMesh.h"
#include "zorvex/collada/CColladaSkinTechniques.h"
#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/collada/CSkinnedMesh.h"
#include "zorvex/collada/CSkinnedMeshSceneNode.h"
#include "zorvex/video/CDriverBinding.h"
#include "zorvex/video/CTextureManager.h"

using namespace zorvex;
using namespace zorvex::collada;
using namespace testsupport;
using namespace colladatest;
using core::vector3df;
using Matrix = core::CMatrix4<f32>;

namespace {

// An interleaved mesh of positions (v, 1, 0) and normals (0, 0, 1), one
// triangle group over all vertices.
BdaeMesh BodyMesh(u32 vertices) {
    // Six floats make the 24 bytes of one vertex. Position x equals the vertex number, which lets
    // the tests tell from a result which vertex was read.
    BdaeMesh m = PositionNormalMesh(vertices, [](u32 v, f32* out) {
        const f32 values[6] = {f32(v), 1.f, 0.f, 0.f, 0.f, 1.f};
        std::memcpy(out, values, 24);
    });
    // This box is not computed from the vertices: vertex 2 lies outside it at x = 2. A test that
    // finds these numbers knows that they came from the source mesh and not from the skeleton.
    m.box = {-1, -2, -3, 1, 2, 3};
    return m;
}

// Matrices are stored column by column, so the translation occupies elements 12 to 14. The
// expected values in the tests and the hand-written sum over a[4 * column + row] rely on this
// layout.
std::array<f32, 16> Translation(f32 x, f32 y, f32 z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }

// A skin of `joints` joints "j0", "j1", ... over "#body", inverse bind
// matrices translating by (0, 0, -(i + 1)), every vertex fully on joint 0.
BdaeSkin JointSkin(u32 joints, u32 vertices, std::uint8_t n = 2) {
    // The bind shape is left at the record's default. A test that wants another one sets bindShape
    // and clears bindShapeIdentity together.
    BdaeSkin s;
    s.source = "#body";
    s.influencesPerVertex = n;
    for (u32 i = 0; i < joints; ++i) {
        s.joints.push_back("j" + std::to_string(i));
        // The offset differs per joint, so a mixed-up joint shows in z: joint 1 at (7, 0, 0) gives
        // a skinning matrix that translates by (7, 0, -2).
        s.inverseBindMatrices.push_back(Translation(0, 0, -f32(i + 1)));
    }
    for (u32 v = 0; v < vertices; ++v) s.influences.push_back({{0, 0, 0, 0}, std::vector<f32>(n, 0.f)});
    // The remaining weights stay zero and the first zero ends a vertex's list, so with n = 4 the
    // weights {1, 0, 0, 0} count one influence.
    for (auto& influence : s.influences) influence.second[0] = 1.f;
    return s;
}

// The name must follow the same "j" plus number pattern as JointSkin(), because the skin finds its
// joints by it and so does jointWorld().
BdaeNode Joint(u32 i, vector3df position) {
    BdaeNode n = NodeRecord("j" + std::to_string(i));
    n.position = {position.X, position.Y, position.Z};
    return n;
}

// The file: geometry "body", skin controller "skin", joint nodes at the
// given positions and a node "holder" instancing the skin `instances` times.
BdaeFile SkinFile(const BdaeSkin& skin, const BdaeMesh& body, const std::vector<vector3df>& joints,
                  u32 instances = 1) {
    std::vector<BdaeNode> nodes;
    for (u32 i = 0; i < joints.size(); ++i) nodes.push_back(Joint(i, joints[i]));
    // The instances all name the one controller, so several of them give separate meshes built
    // from the same skin record.
    std::vector<BdaeInstance> skins(instances, InstanceRecord(2, "#skin"));
    nodes.push_back(NodeRecord("holder", skins));
    BdaeFile f = SceneFile(nodes);
    f.geometries = {{"body", 0, -1, body}};
    BdaeController c;
    c.kind = 0;
    c.id = "skin";
    c.skin = skin;
    f.controllers = {c};
    return f;
}

// A parameter as the renderer stores it. Here the array size comes before the sub-index, whereas a
// SShaderParameterRow lists the sub-index first: a shader row ending in 0, 30 corresponds to a
// renderer parameter ending in 30, 0.
struct SRendererParameter {
    const char* name;
    u16 semantic;
    u8 valueType;
    u32 arraySize = 1;
    u8 subId = 255;
};

// A material of one technique of one pass whose shader reads `attributes`
// and declares `shaderRows`, over a renderer with `parameters`.
boost::intrusive_ptr<video::CMaterial> ShaderMaterial(video::IVideoDriver* driver, const std::vector<u16>& attributes,
                                                      const std::vector<SShaderParameterRow>& shaderRows,
                                                      const std::vector<SRendererParameter>& parameters, u16 id = 40) {
    boost::intrusive_ptr<CTableShader> shader(new CTableShader(id, shaderRows));
    shader->setVertexAttributes(attributes);
    std::vector<video::SShaderParameterDef> defs;
    // The offset packs the parameters one behind the other and ends as the size of the whole
    // block. With a palette of 30 matrices, the weight mask starts at 30 times the size of one
    // matrix element.
    u32 offset = 0;
    for (const SRendererParameter& p : parameters) {
        video::SShaderParameterDef d;
        d.Name = core::SSharedString(p.name);
        d.Semantic = p.semantic;
        d.ValueType = p.valueType;
        d.ArraySize = p.arraySize;
        d.SubID = p.subId;
        d.Offset = offset;
        offset += video::shaderparameter::getElementSize(p.valueType) * p.arraySize;
        defs.push_back(d);
    }
    // Pointers are taken in a second loop, after defs has its final size. Taken while it still
    // grew, they would dangle as soon as push_back() moved the elements.
    std::vector<const video::SShaderParameterDef*> pointers;
    for (const video::SShaderParameterDef& d : defs) pointers.push_back(&d);
    video::CMaterialRenderer::SPassDesc pass;
    // The technique refers to this local by address, so both descriptions have to live until
    // allocate() returns.
    pass.Shader = shader;
    video::CMaterialRenderer::STechniqueDesc technique;
    technique.Name = "skinned";
    technique.PassCount = 1;
    technique.Passes = &pass;
    return video::CMaterial::allocate(video::CMaterialRenderer::allocate(
        driver, id, "skin renderer", &technique, 1, u16(defs.size()), pointers.data(), offset, 0, nullptr));
}

const std::vector<u16> kSkinInputs{video::EVA_POSITION, video::EVA_NORMAL, video::EVA_SKIN_WEIGHTS,
                                   video::EVA_SKIN_INDICES};

// The palette size goes to the shader's row and to the renderer's parameter alike. A skin may have
// more joints than that; the matrices beyond the size are then not bound.
boost::intrusive_ptr<video::CMaterial> PaletteMaterial(video::IVideoDriver* driver, u32 palette = 30) {
    return ShaderMaterial(driver, kSkinInputs,
                          {{"BoneMatrices", video::ESPT_BONE_MATRICES, video::ESPVT_FLOAT4X4, 255, palette},
                           {"WeightMask", video::ESPT_WEIGHT_MASK, video::ESPVT_FLOAT4}},
                          {{"BoneMatrices", video::ESPT_BONE_MATRICES, video::ESPVT_FLOAT4X4, palette},
                           {"WeightMask", video::ESPT_WEIGHT_MASK, video::ESPVT_FLOAT4}});
}

// There is no palette parameter here, so the matrix technique cannot take this material in place
// of the bone texture technique.
boost::intrusive_ptr<video::CMaterial> TextureMaterial(video::IVideoDriver* driver) {
    return ShaderMaterial(driver, kSkinInputs,
                          {{"BoneTexture", video::ESPT_BONE_TEXTURE, video::ESPVT_SAMPLER2D},
                           {"BoneTextureParams", video::ESPT_BONE_TEXTURE_PARAMS, video::ESPVT_FLOAT}},
                          {{"BoneTexture", video::ESPT_BONE_TEXTURE, video::ESPVT_SAMPLER2D},
                           {"BoneTextureParams", video::ESPT_BONE_TEXTURE_PARAMS, video::ESPVT_FLOAT}},
                          41);
}

// A material no hardware technique can drive (its shader reads no influences).
boost::intrusive_ptr<video::CMaterial> PlainMaterial(video::IVideoDriver* driver) {
    return ShaderMaterial(driver, {video::EVA_POSITION, video::EVA_NORMAL}, {}, {}, 42);
}

// Expects every element of two matrices to be equal.
void ExpectMatrix(const Matrix& actual, const Matrix& expected) {
    // The tolerance is absolute and allows for rounding in matrix products.
    for (u32 k = 0; k < 16; ++k) EXPECT_NEAR(actual[k], expected[k], 1e-5f) << "element " << k;
}

Matrix FromArray(const std::array<f32, 16>& m) {
    // The loop writes all sixteen elements, so the constructor need not set them first.
    Matrix r(Matrix::EM4CONST_NOTHING);
    for (u32 k = 0; k < 16; ++k) r[k] = m[k];
    return r;
}

// Reads the xyz floats of vertex v of one stream.
vector3df ReadVertex(const video::CVertexStreams::SStream& stream, u32 v) {
    // Offset and stride are in bytes. The stream must have a buffer, so tests of detachable output
    // streams check that first. Copying with memcpy asks for no alignment, and the buffer is
    // unmapped before the values are returned.
    const auto* base = static_cast<const std::uint8_t*>(stream.Buffer->mapRead(0));
    f32 xyz[3];
    std::memcpy(xyz, base + u32(stream.Offset + v * stream.Stride), 12);
    stream.Buffer->unmap();
    return vector3df(xyz[0], xyz[1], xyz[2]);
}

// The fixture owns the reference that constructScene() returned in root. A test that builds
// another scene drops the old one first, and a test that gives the scene away or drops it for good
// sets root to null, or the destructor would drop it a second time.
struct SkinFixture : ManagerFixture {
    int files = 0;
    CRootSceneNode* root = nullptr;

    ~SkinFixture() override {
        if (root) root->drop();
    }
    CColladaDatabase open(const BdaeFile& file) {
        // The counter gives each file in a test its own name, so several scenes in one test come
        // from separate files.
        return CColladaDatabase(write("skin" + std::to_string(++files) + ".bdae", file).c_str(), nullptr);
    }
    // Builds the scene of the file and returns the holder's n-th skinned node.
    CSkinnedMeshSceneNode* scene(const BdaeFile& file, u32 n = 0) {
        // The previous root is overwritten without being dropped; that is left to the caller. When
        // the holder or its n-th child is missing the result is null, but root stays set and the
        // destructor still releases the scene.
        root = open(file).constructScene(driver.get());
        if (!root) return nullptr;
        scene::ISceneNode* holder = root->getSceneNodeFromUID("holder");
        if (!holder || holder->getChildren().size() <= n) return nullptr;
        auto it = holder->getChildren().begin();
        std::advance(it, n);
        return dynamic_cast<CSkinnedMeshSceneNode*>(*it);
    }
    static CSkinnedMesh* meshOf(CSkinnedMeshSceneNode* node) {
        // A null node is passed through, so the result of scene() can be handed in directly and
        // one check on the mesh covers both failures.
        return node ? dynamic_cast<CSkinnedMesh*>(node->getSkinnedMesh()) : nullptr;
    }
    // The joint must exist in the current scene, as the lookup is not checked. The reference
    // points into the node and is valid as long as the scene is.
    const Matrix& jointWorld(u32 i) { return root->getSceneNodeFromSID(("j" + std::to_string(i)).c_str())->getAbsoluteTransformation(); }
};

} // namespace

// ---- skinning matrices, palette and weight mask ---------------------------------------------

TEST_F(SkinFixture, PaletteHoldsWorldTimesInverseBindTimesBindShapeAndStopsAtTheParameterSize) {
    // 40 joints, all in the scene but joint 39, whose SID names no node.
    BdaeSkin skin = JointSkin(40, 3);
    skin.bindShape = Translation(0, 5, 0);
    skin.bindShapeIdentity = 0;
    skin.joints[39] = "nowhere";
    std::vector<vector3df> joints;
    // Each joint gets its own x, so a palette entry identifies its joint.
    for (u32 i = 0; i < 40; ++i) joints.push_back(vector3df(f32(i), 0, 0));
    CSkinnedMesh* mesh = meshOf(scene(SkinFile(skin, BodyMesh(3), joints)));
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->getMeshBufferCount(), 1u);
    const auto material = PaletteMaterial(driver.get(), 30);
    mesh->setMaterial(0, material, nullptr);
    // Counted just before skinBuffer(), so the comparison at the end covers what binding the
    // palette logs and not the messages from building the scene.
    const std::size_t warnings = countLevel(ELL_WARNING);
    mesh->skinBuffer(0);
    EXPECT_EQ(mesh->getSkinBuffer(0).technique, mesh->getTechnique(CSkinnedMesh::ET_MATRIX));

    // The state keeps a matrix for each of the 40 joints; the limit of 30 applies only when they
    // are copied into the material.
    const std::vector<Matrix>& palette = mesh->getSkinningState().skinMatrices;
    ASSERT_EQ(palette.size(), 40u);
    // Joint 3 sits at (3, 0, 0): M = T(3,0,0) * T(0,0,-4) * T(0,5,0).
    ExpectMatrix(palette[3], FromArray(Translation(3, 5, -4)));
    // The joint not found counts as the identity: B * S.
    ExpectMatrix(palette[39], FromArray(Translation(0, 5, -40)));
    EXPECT_EQ(logger.count("Skin joint not found"), 1u);

    // Elements 0-29 reach the material; the other ten are dropped silently.
    const u16 id = material->getRenderer()->getParameterID(video::ESPT_BONE_MATRICES, 0);
    Matrix element;
    ASSERT_TRUE(material->getParameter(id, 29, element));
    ExpectMatrix(element, palette[29]);
    EXPECT_FALSE(material->getParameter(id, 30, element));
    EXPECT_EQ(countLevel(ELL_WARNING), warnings);
    EXPECT_EQ(countLevel(ELL_ERROR), 0u);
}

// A shader reads the weights as four components whatever the mesh supplies, and OpenGL fills a
// missing fourth one with 1. Multiplying by the mask removes such components: two influences give
// (1, 1, 0, 0).
TEST_F(SkinFixture, WeightMaskHasOneOnePerInfluence) {
    struct Case {
        std::uint8_t n;
        core::vector4d<f32> mask;
    };
    for (const Case& c : {Case{1, {1, 0, 0, 0}}, Case{2, {1, 1, 0, 0}}, Case{4, {1, 1, 1, 1}}}) {
        SCOPED_TRACE(int(c.n));
        // scene() replaces root at once, so dropping the old scene here is enough and the pointer
        // need not be cleared.
        if (root) root->drop();
        CSkinnedMesh* mesh = meshOf(scene(SkinFile(JointSkin(2, 3, c.n), BodyMesh(3), {{0, 0, 0}, {1, 0, 0}})));
        ASSERT_NE(mesh, nullptr);
        const auto material = PaletteMaterial(driver.get());
        mesh->setMaterial(0, material, nullptr);
        mesh->skinBuffer(0);
        core::vector4d<f32> mask;
        ASSERT_TRUE(material->getParameter(material->getRenderer()->getParameterID(video::ESPT_WEIGHT_MASK, 0), 0, mask));
        EXPECT_EQ(mask, c.mask);
    }
}

// The first argument of onPrepareBufferForRendering() is 0 when the buffer is registered and 1
// just before it is drawn. A material can serve several meshes, so a palette bound at registration
// could be overwritten by another mesh before the draw.
TEST_F(SkinFixture, PaletteBindsOnlyJustBeforeDrawing) {
    CSkinnedMesh* mesh = meshOf(scene(SkinFile(JointSkin(2, 3), BodyMesh(3), {{0, 0, 0}, {7, 0, 0}})));
    ASSERT_NE(mesh, nullptr);
    const auto material = PaletteMaterial(driver.get());
    mesh->setMaterial(0, material, nullptr);
    const u16 id = material->getRenderer()->getParameterID(video::ESPT_BONE_MATRICES, 0);
    Matrix element;
    EXPECT_EQ(mesh->onPrepareBufferForRendering(0, driver.get(), 0), u32(EBP_DRAW));
    ASSERT_TRUE(material->getParameter(id, 1, element));
    // The parameter still has its initial value, which shows that the first call bound nothing
    // even though it answered that the buffer can be drawn.
    EXPECT_TRUE(element.isIdentity());
    EXPECT_EQ(mesh->onPrepareBufferForRendering(1, driver.get(), 0), u32(EBP_DRAW));
    ASSERT_TRUE(material->getParameter(id, 1, element));
    // Joint 1 stands at (7, 0, 0) and its inverse bind moves by (0, 0, -2).
    ExpectMatrix(element, FromArray(Translation(7, 0, -2)));
}

TEST_F(SkinFixture, HardwareTechniquesNeedBothInfluenceInputs) {
    struct Case {
        const char* what;
        std::vector<u16> attributes;
        bool accepted;
    };
    // The palette parameter is present in each of these cases, so the vertex inputs alone decide
    // the answer.
    const Case cases[] = {
        {"weights and indices", kSkinInputs, true},
        {"weights only", {video::EVA_POSITION, video::EVA_SKIN_WEIGHTS}, false},
        {"indices only", {video::EVA_POSITION, video::EVA_SKIN_INDICES}, false},
        {"neither", {video::EVA_POSITION}, false},
    };
    CSkinnedMesh* mesh = meshOf(scene(SkinFile(JointSkin(2, 3), BodyMesh(3), {{0, 0, 0}, {1, 0, 0}})));
    ASSERT_NE(mesh, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto material = ShaderMaterial(
            driver.get(), c.attributes, {{"BoneMatrices", video::ESPT_BONE_MATRICES, video::ESPVT_FLOAT4X4, 255, 30}},
            {{"BoneMatrices", video::ESPT_BONE_MATRICES, video::ESPVT_FLOAT4X4, 30}});
        // acceptsTechnique() is asked directly, so no material has to be set on the mesh and one
        // mesh serves all cases.
        EXPECT_EQ(mesh->getTechnique(CSkinnedMesh::ET_MATRIX)->acceptsTechnique(material->getRenderer()->getTechnique(0)),
                  c.accepted);
    }
    // Influences without a palette parameter: not the palette technique either.
    const auto noPalette = ShaderMaterial(driver.get(), kSkinInputs, {}, {});
    EXPECT_FALSE(mesh->getTechnique(CSkinnedMesh::ET_MATRIX)->acceptsTechnique(noPalette->getRenderer()->getTechnique(0)));
}

// A mesh built outside a scene has no skeleton and has not been animated:
// the hardware techniques have no per-joint data yet and bind none, until
// an animation step computes it (identity joints: B_i * S).
TEST_F(SkinFixture, HardwareTechniquesBindNothingBeforeTheirDataExists) {
    // The database stays in a local because the meshes below are constructed from it and from a
    // controller record it returns.
    const CColladaDatabase database = open(SkinFile(JointSkin(2, 3), BodyMesh(3), {{0, 0, 0}, {1, 0, 0}}));
    const auto palette = PaletteMaterial(driver.get());
    // The shader's rows name the slots by sub-index, and the renderer lists the real part first.
    // The dual part therefore has parameter id 1, which is the id read at the end.
    const auto quaternions =
        ShaderMaterial(driver.get(), kSkinInputs,
                       {{"BoneQuat0", video::ESPT_BONE_QUATERNIONS, video::ESPVT_FLOAT4, 0, 30},
                        {"BoneQuat1", video::ESPT_BONE_QUATERNIONS, video::ESPVT_FLOAT4, 1, 30}},
                       {{"BoneQuatReal", video::ESPT_BONE_QUATERNIONS, video::ESPVT_FLOAT4, 30, 0},
                        {"BoneQuatDual", video::ESPT_BONE_QUATERNIONS, video::ESPVT_FLOAT4, 30, 1}},
                       43);
    struct Case {
        const char* what;
        boost::intrusive_ptr<video::CMaterial> material;
        CSkinnedMesh::E_TECHNIQUE technique;
    };
    for (const Case& c : {Case{"palette", palette, CSkinnedMesh::ET_MATRIX},
                          Case{"dual quaternions", quaternions, CSkinnedMesh::ET_QUATERNION}}) {
        SCOPED_TRACE(c.what);
        boost::intrusive_ptr<CSkinnedMesh> mesh(new CSkinnedMesh(database, driver.get(), database.getController("skin"), nullptr));
        ASSERT_EQ(mesh->getMeshBufferCount(), 1u);
        mesh->setMaterial(0, c.material, nullptr);
        // The technique is chosen although there is nothing to bind yet. The call has to cope with
        // empty joint data; the second call, after onAnimate(), is the one whose values are
        // checked.
        mesh->skinBuffer(0);
        EXPECT_EQ(mesh->getSkinBuffer(0).technique, mesh->getTechnique(c.technique));
        mesh->onAnimate(0);
        mesh->skinBuffer(0);
    }
    Matrix element;
    ASSERT_TRUE(palette->getParameter(palette->getRenderer()->getParameterID(video::ESPT_BONE_MATRICES, 0), 1, element));
    // Without a skeleton the joint counts as the identity, so joint 1's matrix is its inverse
    // bind, a move by (0, 0, -2).
    ExpectMatrix(element, FromArray(Translation(0, 0, -2)));
    core::vector4d<f32> dual;
    ASSERT_TRUE(quaternions->getParameter(1, 1, dual));
    // The dual part of a pure translation is half of it: (0, 0, -2) becomes (0, 0, -1, 0).
    EXPECT_EQ(dual, core::vector4d<f32>(0, 0, -1, 0));
}

// ---- skeleton box ---------------------------------------------------------------------------

TEST_F(SkinFixture, SkeletonBoxSpansJointsOrTheTwoTransformedCornersOfEachBox) {
    CSkinnedMesh* mesh = meshOf(scene(SkinFile(JointSkin(2, 3), BodyMesh(3), {{1, 2, 3}, {-4, 0, 9}})));
    ASSERT_NE(mesh, nullptr);
    // Without joint boxes the box is spanned by the joint positions. (1, 2, 3) and (-4, 0, 9) give
    // the minimum (-4, 0, 3) and the maximum (1, 2, 9); the inverse binds have no part in it.
    const core::aabbox3d<f32> joints = mesh->getTechnique(CSkinnedMesh::ET_SOFTWARE)->getBoundingBox();
    EXPECT_EQ(joints.MinEdge, vector3df(-4, 0, 3));
    EXPECT_EQ(joints.MaxEdge, vector3df(1, 2, 9));
    // The mesh goes with its scene, so the pointer is invalid until it is assigned again below.
    // The box was copied and stays usable.
    root->drop();

    // One joint turned by 45 degrees about z: only the box's two corners
    // (0,0,0) and (1,2,0) are transformed, not all eight.
    BdaeSkin boxed = JointSkin(1, 3);
    // One box per joint, minimum corner first and then maximum corner, in the joint's own space.
    boxed.jointBoxes = {{0, 0, 0, 1, 2, 0}};
    BdaeFile f = SkinFile(boxed, BodyMesh(3), {{0, 0, 0}});
    // A quaternion holds the sine and cosine of half the angle, hence 22.5 degrees for a turn of
    // 45.
    const f32 half = 0.39269908f; // 22.5 degrees
    f.visualScenes[0].nodes[0].rotation = {0, 0, std::sin(half), std::cos(half)};
    mesh = meshOf(scene(f));
    ASSERT_NE(mesh, nullptr);
    // The turn takes (1, 2, 0) to about (-0.71, 2.12, 0), while the corner at the origin stays
    // put. The box therefore runs from x = -0.71 to 0 and from y = 0 to 2.12.
    vector3df far(1, 2, 0);
    jointWorld(0).transformVect(far);
    const core::aabbox3d<f32> box = mesh->getTechnique(CSkinnedMesh::ET_SOFTWARE)->getBoundingBox();
    EXPECT_NEAR(box.MinEdge.X, std::min(0.f, far.X), 1e-5f);
    EXPECT_NEAR(box.MaxEdge.X, std::max(0.f, far.X), 1e-5f);
    EXPECT_NEAR(box.MaxEdge.Y, far.Y, 1e-5f);
    EXPECT_NEAR(box.MinEdge.Y, 0.f, 1e-5f);
    EXPECT_GT(box.MinEdge.X, -1.f); // the corner (0, 2, 0) would reach -1.41
}

TEST_F(SkinFixture, MeshBoxStaysUntilTheSkeletonMoves) {
    BdaeFile f = SkinFile(JointSkin(2, 3), BodyMesh(3), {{5, 6, 7}, {8, 9, 10}});
    // Before a skeleton is bound the mesh has its source's box.
    const CColladaDatabase database = open(f);
    // The last argument leaves the mesh without a scene, so no joint node can replace the source's
    // box.
    CSkinnedMesh unbound(database, driver.get(), database.getController("skin"), nullptr);
    EXPECT_EQ(unbound.getBoundingBox(), core::aabbox3d<f32>(-1, -2, -3, 1, 2, 3));

    CSkinnedMesh* mesh = meshOf(scene(f));
    ASSERT_NE(mesh, nullptr);
    // Building the scene has bound the skeleton, and the box is now the one around the two joints.
    EXPECT_EQ(mesh->getBoundingBox(), core::aabbox3d<f32>(5, 6, 7, 8, 9, 10));
    scene::ISceneNode* joint = root->getSceneNodeFromSID("j1");
    joint->setPosition(vector3df(20, 0, 0));
    // This moves the joint's world transform, but the mesh keeps its stored box until it is
    // animated.
    joint->updateAbsolutePosition(false);
    EXPECT_EQ(mesh->getBoundingBox(), core::aabbox3d<f32>(5, 6, 7, 8, 9, 10));
    mesh->onAnimate(16);
    // With joint 1 at (20, 0, 0) and joint 0 still at (5, 6, 7), the box runs from (5, 0, 0) to
    // (20, 6, 7).
    EXPECT_EQ(mesh->getBoundingBox(), core::aabbox3d<f32>(5, 0, 0, 20, 6, 7));
}

// ---- influence buffers ----------------------------------------------------------------------

TEST_F(SkinFixture, MeshesOfOneRecordShareTheInfluenceBufferUntilALargerOneIsNeeded) {
    // A mesh whose streams are not interleaved: group 0 reaches vertex 2,
    // group 1 vertex 5.
    BdaeMesh body;
    // Six positions of three floats make 18 values and 72 bytes. They may all be zero, since this
    // test looks at buffer sizes and identities and not at coordinates.
    body.interleaved = false;
    BdaeSourceStream positions;
    positions.valueCount = 18;
    positions.data.resize(72, 0);
    body.streams = {positions};
    BdaePrimitiveGroup g;
    g.indexCount = 3;
    // Three 16-bit indices 0, 1, 2, low byte first.
    g.indices = {0, 0, 1, 0, 2, 0};
    g.lastVertex = 2;
    // Both groups draw the same three indices; only lastVertex differs. The influence buffer is
    // sized from lastVertex + 1, so the groups need three and six vertices.
    body.groups = {g, g};
    body.groups[1].lastVertex = 5;
    CSkinnedMeshSceneNode* first = scene(SkinFile(JointSkin(1, 6), body, {{0, 0, 0}}, 2));
    ASSERT_NE(first, nullptr);
    auto* holder = root->getSceneNodeFromUID("holder");
    ASSERT_EQ(holder->getChildren().size(), 2u);
    CSkinnedMesh* a = meshOf(first);
    CSkinnedMesh* b = meshOf(dynamic_cast<CSkinnedMeshSceneNode*>(holder->getChildren().back()));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The mesh records which stream holds the joint indices, and the lookup goes through that
    // number and not through a fixed position.
    auto influences = [](CSkinnedMesh* mesh, u32 i) {
        const auto& streams = mesh->getMeshBuffer(i)->getVertexStreams();
        return streams->getStream(mesh->getSkinBuffer(i).skinIndexStream).Buffer;
    };
    // Each mesh prepared its buffers in order: the second buffer's six
    // vertices replaced the first buffer's three.
    EXPECT_EQ(influences(a, 1)->getSize(), 6u * 12u);
    // The second mesh is built later and finds the six-vertex buffer, which is large enough for
    // both of its groups. The first mesh's group 0 keeps the smaller buffer it received before the
    // replacement.
    EXPECT_EQ(influences(b, 0), influences(a, 1));
    EXPECT_EQ(influences(b, 1), influences(a, 1));
    EXPECT_NE(influences(a, 0), influences(a, 1));
    EXPECT_EQ(influences(a, 0)->getSize(), 3u * 12u);
    // The weights stream reads the same buffer four bytes in.
    const auto& streams = a->getMeshBuffer(0)->getVertexStreams();
    // The weights stream sits directly before the index stream. One vertex takes 12 bytes: four
    // joint indices of a byte each, then two float weights.
    const auto& weights = streams->getStream(u8(a->getSkinBuffer(0).skinIndexStream - 1));
    EXPECT_EQ(weights.Attribute, video::EVA_SKIN_WEIGHTS);
    EXPECT_EQ(weights.Offset, 4u);
    EXPECT_EQ(weights.ComponentCount, 2u);
    EXPECT_EQ(weights.Stride, 12u);
}

// The influences stay in client memory while only the CPU reads them; the
// first shader technique to take them has them uploaded.
TEST_F(SkinFixture, InfluencesAreUploadedOnceAShaderTechniqueTakesThem) {
    CSkinnedMesh* mesh = meshOf(scene(SkinFile(JointSkin(2, 3), BodyMesh(3), {{0, 0, 0}, {1, 0, 0}})));
    ASSERT_NE(mesh, nullptr);
    // A shader without influence inputs leaves only the CPU technique.
    mesh->setMaterial(0, PlainMaterial(driver.get()), nullptr);
    mesh->refreshBuffer(0);
    ASSERT_EQ(mesh->getSkinBuffer(0).technique, mesh->getTechnique(CSkinnedMesh::ET_SOFTWARE));
    const auto& streams = mesh->getMeshBuffer(0)->getVertexStreams();
    // The extra reference keeps the buffer alive, so comparing pointers after the material change
    // is meaningful.
    const boost::intrusive_ptr<video::IBuffer> influences = streams->getStream(mesh->getSkinBuffer(0).skinIndexStream).Buffer;
    ASSERT_TRUE(influences);
    EXPECT_EQ(influences->getUsage(), video::EBU_CLIENT);
    EXPECT_FALSE(influences->isDirty());

    // A new material makes the mesh choose its technique again at the next refresh.
    mesh->setMaterial(0, PaletteMaterial(driver.get()), nullptr);
    mesh->refreshBuffer(0);
    ASSERT_EQ(mesh->getSkinBuffer(0).technique, mesh->getTechnique(CSkinnedMesh::ET_MATRIX));
    // The same buffer object changes its usage; no second one is made. It is marked dirty because
    // its contents have yet to reach the driver.
    EXPECT_EQ(streams->getStream(mesh->getSkinBuffer(0).skinIndexStream).Buffer, influences);
    EXPECT_EQ(influences->getUsage(), video::EBU_STATIC);
    EXPECT_TRUE(influences->isDirty());
}

// ---- CPU skinning ---------------------------------------------------------------------------

TEST_F(SkinFixture, CpuSkinningSumsWeightsUntilTheFirstZero) {
    // Joint 0 at (10, 0, 0), joint 1 at (0, 20, 0); inverse binds cancelled.
    BdaeSkin skin = JointSkin(2, 4, 4);
    // With identity inverse binds each skinning matrix is simply the joint's translation, which
    // keeps the expected sums easy to follow.
    skin.inverseBindMatrices = {Translation(0, 0, 0), Translation(0, 0, 0)};
    skin.influences = {
        {{0, 1, 0, 0}, {0.f, 1.f, 0.f, 0.f}},      // first weight zero: origin
        {{0, 1, 0, 1}, {0.5f, 0.5f, 0.f, 0.3f}},   // two influences count
        {{1, 0, 0, 0}, {1.f, 0.f, 0.f, 0.f}},      // all on joint 1
        {{7, 1, 0, 0}, {1.f, 0.5f, 0.f, 0.f}},     // no such joint: weighs nothing, the next counts
    };
    CSkinnedMesh* mesh = meshOf(scene(SkinFile(skin, BodyMesh(4), {{10, 0, 0}, {0, 20, 0}})));
    ASSERT_NE(mesh, nullptr);
    mesh->setMaterial(0, PlainMaterial(driver.get()), nullptr);
    // This gives the output streams buffers of their own. Without it skinBuffer() would have no
    // storage to write to and the results could not be read back.
    mesh->initBuffers(driver.get(), false);
    EXPECT_TRUE(mesh->hasCpuSkinning());
    EXPECT_TRUE(mesh->isBufferPrepared(0));
    mesh->skinBuffer(0);
    const auto& streams = mesh->getMeshBuffer(0)->getVertexStreams();
    const auto* position = streams->findStream(video::EVA_POSITION);
    const auto* normal = streams->findStream(video::EVA_NORMAL);
    ASSERT_TRUE(position && position->Buffer && normal && normal->Buffer);
    // No influence was added before the zero weight, so the sum stays empty and both position and
    // normal are zero.
    EXPECT_EQ(ReadVertex(*position, 0), vector3df(0, 0, 0));
    EXPECT_EQ(ReadVertex(*normal, 0), vector3df(0, 0, 0));
    // Vertex 1 is (1, 1, 0): half of (11, 1, 0) plus half of (1, 21, 0) is (6, 11, 0). The weight
    // of 0.3 behind the zero is ignored.
    EXPECT_EQ(ReadVertex(*position, 1), vector3df(1 + 5, 1 + 10, 0));
    // Translations do not act on normals, so the two halves add up to the original.
    EXPECT_EQ(ReadVertex(*normal, 1), vector3df(0, 0, 1));
    EXPECT_EQ(ReadVertex(*position, 2), vector3df(2, 21, 0));
    // Vertex 3 is (3, 1, 0). Its first influence names a missing joint and adds nothing, and the
    // remaining weight is not scaled up: half of (3, 21, 0) is (1.5, 10.5, 0).
    EXPECT_EQ(ReadVertex(*position, 3), vector3df(1.5f, 10.5f, 0));
}

// Each influence count has its own loop: every one gives bit for bit the
// weighted sum of the palette's products, in influence order, stopping at the
// first zero weight and passing over a missing joint.
TEST_F(SkinFixture, CpuSkinningMatchesThePaletteSumForEveryInfluenceCount) {
    constexpr u32 kVertices = 6;
    for (std::uint8_t n = 1; n <= 4; ++n) {
        BdaeSkin skin = JointSkin(3, kVertices, n);
        for (u32 v = 0; v < kVertices; ++v) {
            auto& [joints, weights] = skin.influences[v];
            // The weights need not add up to one, because the sums are compared as they are.
            // Vertex 4 has a zero third weight, so with n = 4 its last weight must be ignored.
            const f32 all[4] = {0.4f + 0.01f * f32(v), 0.3f, v == 4 ? 0.f : 0.2f, 0.1f};
            for (u32 j = 0; j < n; ++j) {
                // Vertex 5 names joint 9 as its second influence, while the skin has three joints.
                // The other influences step through the joints, so neighbouring vertices use them
                // in a different order.
                joints[j] = std::uint8_t(v == 5 && j == 1 ? 9 : (v + j) % 3);
                weights[j] = all[j];
            }
        }
        if (root) root->drop(), root = nullptr;
        CSkinnedMesh* mesh =
            meshOf(scene(SkinFile(skin, BodyMesh(kVertices), {{1, 2, 3}, {-4, 0.5f, 2}, {0.25f, -1, 7}})));
        ASSERT_NE(mesh, nullptr) << int(n);
        mesh->setMaterial(0, PlainMaterial(driver.get()), nullptr);
        mesh->initBuffers(driver.get(), false);
        mesh->skinBuffer(0);
        const auto& palette = mesh->getSkinningState().skinMatrices;
        const auto& streams = mesh->getMeshBuffer(0)->getVertexStreams();
        const auto* position = streams->findStream(video::EVA_POSITION);
        const auto* normal = streams->findStream(video::EVA_NORMAL);
        ASSERT_TRUE(position && position->Buffer && normal && normal->Buffer) << int(n);
        for (u32 v = 0; v < kVertices; ++v) {
            // These repeat the position and normal that BodyMesh() gives vertex v.
            const f32 p[3] = {f32(v), 1.f, 0.f}, q[3] = {0.f, 0.f, 1.f};
            f32 P[3] = {0, 0, 0}, N[3] = {0, 0, 0};
            for (u32 j = 0; j < n; ++j) {
                const f32 s = skin.influences[v].second[j];
                const u32 k = skin.influences[v].first[j];
                // The zero test comes before the joint test: a zero weight ends the list whatever
                // joint it names, while a missing joint with a nonzero weight is merely passed
                // over.
                if (s == 0.f) break;
                if (k >= palette.size()) continue;
                const f32* a = palette[k].pointer();
                for (int r = 0; r < 3; ++r) {
                    // The comparison below is exact, so this expression has to add and scale in
                    // the same order as the skinning loops. Multiplying the weight into each
                    // product first could round differently.
                    P[r] += s * (a[r] * p[0] + a[4 + r] * p[1] + a[8 + r] * p[2] + a[12 + r]);
                    // Normals take the same rotation part but not the translation in elements 12
                    // to 14.
                    N[r] += s * (a[r] * q[0] + a[4 + r] * q[1] + a[8 + r] * q[2]);
                }
            }
            EXPECT_EQ(ReadVertex(*position, v), vector3df(P[0], P[1], P[2])) << int(n) << " vertex " << v;
            EXPECT_EQ(ReadVertex(*normal, v), vector3df(N[0], N[1], N[2])) << int(n) << " vertex " << v;
        }
    }
}

// A source without normals: the output has no normal stream to detach or
// write, and the memory after its stream table (the dequantisation records)
// is left alone.
TEST_F(SkinFixture, CpuSkinningOfASourceWithoutNormalsWritesPositionsOnly) {
    // The group's stream list names positions at 0 and normals at 1; -1 takes the normals away
    // from the group while their bytes remain in the vertex data.
    BdaeMesh body = BodyMesh(3);
    body.groups[0].streams[1] = -1;
    CSkinnedMesh* mesh = meshOf(scene(SkinFile(JointSkin(2, 3), body, {{0, 0, 0}, {1, 0, 0}})));
    ASSERT_NE(mesh, nullptr);
    mesh->setMaterial(0, PlainMaterial(driver.get()), nullptr);
    mesh->initBuffers(driver.get(), false);
    mesh->skinBuffer(0);
    const auto& streams = mesh->getMeshBuffer(0)->getVertexStreams();
    // A missing attribute yields the end of the stream table and not a null pointer, so the result
    // may only be dereferenced after this comparison.
    ASSERT_EQ(streams->findStream(video::EVA_NORMAL), streams->getStreamsEnd());
    const auto* position = streams->findStream(video::EVA_POSITION);
    ASSERT_TRUE(position->Buffer);
    // Vertex 2 is (2, 1, 0), and joint 0 at the origin contributes just its inverse bind, a move
    // by (0, 0, -1).
    EXPECT_EQ(ReadVertex(*position, 2), vector3df(2, 1, -1));
    const video::CVertexStreams::SDequantParams& record = streams->getDequantParams()[0];
    EXPECT_EQ(std::vector<f32>(record.Scale, record.Scale + 3), std::vector<f32>(3, 0.f));
    EXPECT_EQ(std::vector<f32>(record.Offset, record.Offset + 3), std::vector<f32>(3, 0.f));
}

TEST_F(SkinFixture, CpuSkinningWritesOnlyWhenTheDriverHandsOutStorage) {
    CSkinnedMesh* mesh = meshOf(scene(SkinFile(JointSkin(2, 3), BodyMesh(3), {{0, 0, 0}, {1, 0, 0}})));
    ASSERT_NE(mesh, nullptr);
    // Scene construction keeps the vertices in client memory: nothing bound yet.
    EXPECT_FALSE(mesh->isBufferPrepared(0));
    // Animating recomputes the skinning matrices and leaves their flag set until some vertices
    // have been written from them.
    mesh->onAnimate(0);
    // Registering asks for the persistent binding, which does not exist.
    const u32 answer = mesh->onPrepareBufferForRendering(0, driver.get(), 0);
    // Nothing was written, so the answer lacks the done bit and the dirty flag has to survive.
    // Were it cleared here, the later call would take the vertices for current and skip the
    // skinning.
    EXPECT_EQ(answer & video::EBS_DONE, 0u);
    EXPECT_NE(mesh->getSkinningState().dirtyFlags & SSkinningState::ESD_SKIN_MATRICES, 0u);
    EXPECT_FALSE(mesh->getMeshBuffer(0)->getVertexStreams()->findStream(video::EVA_POSITION)->Buffer);
    // Just before drawing a temporary buffer is lent, skinned, then given back.
    EXPECT_EQ(mesh->onPrepareBufferForRendering(1, driver.get(), 0), u32(video::EBS_DONE));
    EXPECT_EQ(mesh->getSkinningState().dirtyFlags & SSkinningState::ESD_SKIN_MATRICES, 0u);
    // This points to the stream's entry in the table. The entry stays while its buffer comes and
    // goes, so the same pointer shows the loan now and its end after onBufferRendered().
    const auto* position = mesh->getMeshBuffer(0)->getVertexStreams()->findStream(video::EVA_POSITION);
    ASSERT_TRUE(position->Buffer);
    EXPECT_EQ(ReadVertex(*position, 2), vector3df(2, 1, -1));
    mesh->onBufferRendered(driver.get(), 0);
    EXPECT_FALSE(position->Buffer);
}

// ---- dual quaternions -----------------------------------------------------------------------

TEST(SkinDualQuaternion, IdentityAndTranslationConvert) {
    using detail::CColladaHardwareQuatSkinTechnique;
    // The components are ordered x, y, z, w, so no rotation reads (0, 0, 0, 1), and without a
    // translation the dual part is zero.
    const core::dual_quaternion identity = CColladaHardwareQuatSkinTechnique::toDualQuaternion(Matrix());
    EXPECT_EQ(std::vector<f32>(identity.real, identity.real + 4), (std::vector<f32>{0, 0, 0, 1}));
    EXPECT_EQ(std::vector<f32>(identity.dual, identity.dual + 4), (std::vector<f32>{0, 0, 0, 0}));
    const core::dual_quaternion moved = CColladaHardwareQuatSkinTechnique::toDualQuaternion(FromArray(Translation(2, -4, 6)));
    EXPECT_EQ(std::vector<f32>(moved.real, moved.real + 4), (std::vector<f32>{0, 0, 0, 1}));
    // The dual part holds half the translation: (2, -4, 6) gives (1, -2, 3).
    EXPECT_EQ(std::vector<f32>(moved.dual, moved.dual + 4), (std::vector<f32>{1, -2, 3, 0}));
    // A half turn about x takes the branch of the largest diagonal element.
    Matrix halfTurn;
    // Elements 5 and 10 are the y and z entries of the diagonal. The diagonal 1, -1, -1 sums to
    // -1, so w is zero and the usual formula, which divides by w, cannot be used.
    halfTurn[5] = halfTurn[10] = -1.f;
    const core::dual_quaternion turned = CColladaHardwareQuatSkinTechnique::toDualQuaternion(halfTurn);
    EXPECT_EQ(std::vector<f32>(turned.real, turned.real + 4), (std::vector<f32>{1, 0, 0, 0}));
}

TEST_F(SkinFixture, DualQuaternionsNeedTwoDifferentlyIndexedParameters) {
    struct Case {
        const char* what;
        std::vector<SShaderParameterRow> rows;
        bool accepted;
    };
    // The sub-index selects the slot, 0 for the real part and 1 for the dual part, and both slots
    // must be filled. The accepted case lists them in reverse, since the order of the rows does
    // not matter.
    const Case cases[] = {
        {"one", {{"BoneQuat0", video::ESPT_BONE_QUATERNIONS, video::ESPVT_FLOAT4, 0, 30}}, false},
        {"same index",
         {{"BoneQuat0", video::ESPT_BONE_QUATERNIONS, video::ESPVT_FLOAT4, 0, 30},
          {"Bone_Quat0", video::ESPT_BONE_QUATERNIONS, video::ESPVT_FLOAT4, 0, 30}},
         false},
        {"indices past the two slots",
         {{"BoneQuat1", video::ESPT_BONE_QUATERNIONS, video::ESPVT_FLOAT4, 1, 30},
          {"BoneQuat2", video::ESPT_BONE_QUATERNIONS, video::ESPVT_FLOAT4, 2, 30}},
         false},
        {"real and dual",
         {{"BoneQuat1", video::ESPT_BONE_QUATERNIONS, video::ESPVT_FLOAT4, 1, 30},
          {"BoneQuat0", video::ESPT_BONE_QUATERNIONS, video::ESPVT_FLOAT4, 0, 30}},
         true},
    };
    CSkinnedMesh* mesh = meshOf(scene(SkinFile(JointSkin(2, 3), BodyMesh(3), {{0, 0, 0}, {4, 0, 0}})));
    ASSERT_NE(mesh, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The renderer gets no parameters here: acceptance depends on what the shader declares.
        const auto material = ShaderMaterial(driver.get(), kSkinInputs, c.rows, {});
        EXPECT_EQ(mesh->getTechnique(CSkinnedMesh::ET_QUATERNION)->acceptsTechnique(material->getRenderer()->getTechnique(0)),
                  c.accepted);
    }
    // Bound: element 1 of slot 0 the real part, of slot 1 the dual part.
    const auto material = ShaderMaterial(
        driver.get(), kSkinInputs,
        {{"BoneQuat0", video::ESPT_BONE_QUATERNIONS, video::ESPVT_FLOAT4, 0, 30},
         {"BoneQuat1", video::ESPT_BONE_QUATERNIONS, video::ESPVT_FLOAT4, 1, 30}},
        {{"BoneQuatDual", video::ESPT_BONE_QUATERNIONS, video::ESPVT_FLOAT4, 30, 1},
         {"BoneQuatReal", video::ESPT_BONE_QUATERNIONS, video::ESPVT_FLOAT4, 30, 0}});
    // Setting the material and skinning goes through the mesh's own choice, in contrast to the
    // direct questions above.
    mesh->setMaterial(0, material, nullptr);
    mesh->skinBuffer(0);
    EXPECT_EQ(mesh->getSkinBuffer(0).technique, mesh->getTechnique(CSkinnedMesh::ET_QUATERNION));
    core::vector4d<f32> real, dual;
    // Ids follow the renderer's list, in which the dual part comes first: 1 is the real part and 0
    // the dual part. A technique that relied on list order and not on the sub-index would swap
    // them.
    ASSERT_TRUE(material->getParameter(1, 1, real));
    ASSERT_TRUE(material->getParameter(0, 1, dual));
    EXPECT_EQ(real, core::vector4d<f32>(0, 0, 0, 1));
    // The whole translation is (4, 0, -2), and half of it is stored.
    EXPECT_EQ(dual, core::vector4d<f32>(2, 0, -1, 0)); // joint 1: (4, 0, 0) then (0, 0, -2)
}

// ---- bone texture ---------------------------------------------------------------------------

TEST_F(SkinFixture, BoneTextureHoldsFourRowsPerJoint) {
    struct Case {
        bool anySize;
        u32 width;
    };
    // Five joints of four texels need 20 texels. A driver restricted to powers of two gets the
    // next one, 32.
    for (const Case& c : {Case{false, 32}, Case{true, 20}}) {
        SCOPED_TRACE(c.width);
        if (root) root->drop();
        // The bit is cleared first and then set if the case asks for it, so a round does not
        // inherit the previous setting.
        driver->setCapabilityFlags((driver->getCapabilityFlags() & ~u32(video::EVCF_NON_POWER_OF_TWO_TEXTURES)) |
                                   (c.anySize ? u32(video::EVCF_NON_POWER_OF_TWO_TEXTURES) : 0u));
        CSkinnedMesh* mesh = meshOf(
            scene(SkinFile(JointSkin(5, 3), BodyMesh(3), {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}})));
        ASSERT_NE(mesh, nullptr);
        const auto material = TextureMaterial(driver.get());
        mesh->setMaterial(0, material, nullptr);
        mesh->skinBuffer(0);
        EXPECT_EQ(mesh->getSkinBuffer(0).technique, mesh->getTechnique(CSkinnedMesh::ET_TEXTURE));
        const boost::intrusive_ptr<video::ITexture> texture = mesh->getSkinningState().boneTexture;
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->getSize(), core::dimension2d<u32>(c.width, 1));
        // Filtering between texels would mix the matrix rows of neighbouring joints.
        EXPECT_EQ(texture->getMinFilter(), u32(video::ETF_NEAREST));
        f32 params = 0;
        ASSERT_TRUE(material->getParameter(material->getRenderer()->getParameterID(video::ESPT_BONE_TEXTURE_PARAMS, 0), 0, params));
        // The shader needs the width's inverse to turn a texel number into a texture coordinate,
        // and it must be that of the real texture and not of the 20 texels in use.
        EXPECT_EQ(params, 1.f / f32(c.width));
        boost::intrusive_ptr<video::ITexture> bound;
        ASSERT_TRUE(material->getParameter(material->getRenderer()->getParameterID(video::ESPT_BONE_TEXTURE, 0), 0, bound));
        EXPECT_EQ(bound, texture);
        // Joint 3: translation (3, 0, -4); its rows are texels 12 to 15.
        const auto* texels = static_cast<const f32*>(texture->map(0, 0, 0));
        ASSERT_NE(texels, nullptr);
        // Each texel is four floats, so texel 12 starts at float 48. The matrix is written row by
        // row, which puts the translation at the end of each row and not in elements 12 to 14.
        EXPECT_EQ(std::vector<f32>(texels + 48, texels + 64),
                  (std::vector<f32>{1, 0, 0, 3, 0, 1, 0, 0, 0, 0, 1, -4, 0, 0, 0, 1}));
        texture->unmap();
    }
}

// The bone texture is rewritten in place, never created for dynamic use,
// and the manager's own setting is left as it was.
TEST_F(SkinFixture, BoneTextureIsStaticWhateverTheManagerCreates) {
    video::CTextureManager& textures = *driver->getTextureManager();
    for (const bool dynamic : {false, true}) {
        SCOPED_TRACE(dynamic);
        if (root) root->drop();
        // The flag is set before the scene and the bone texture are made, so an unconditional use
        // of the manager's setting would show in the second round.
        textures.setTextureCreationFlag(video::CTextureManager::ETCF_USAGE_DYNAMIC, dynamic);
        CSkinnedMesh* mesh = meshOf(scene(SkinFile(JointSkin(2, 3), BodyMesh(3), {{0, 0, 0}, {1, 0, 0}})));
        ASSERT_NE(mesh, nullptr);
        mesh->setMaterial(0, TextureMaterial(driver.get()), nullptr);
        mesh->skinBuffer(0);
        const boost::intrusive_ptr<video::ITexture> texture = mesh->getSkinningState().boneTexture;
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->getUsage(), u32(video::EBU_STATIC));
        // Creating the static texture must not leave the flag switched off for whoever creates the
        // next one.
        EXPECT_EQ(textures.getTextureCreationFlag(video::CTextureManager::ETCF_USAGE_DYNAMIC), dynamic);
        // Other textures still follow the manager.
        const boost::intrusive_ptr<video::ITexture> other =
            textures.addTexture(core::dimension2d<u32>(4, 1), "other", video::EPF_RGBA32F, false);
        ASSERT_TRUE(other);
        EXPECT_EQ(other->getUsage(), u32(dynamic ? video::EBU_DYNAMIC : video::EBU_STATIC));
        // Removed so that the next round can add a texture of the same name.
        textures.removeTexture(other);
    }
    textures.setTextureCreationFlag(video::CTextureManager::ETCF_USAGE_DYNAMIC, false);
}

TEST_F(SkinFixture, BoneTextureLeavesTheManagerWithItsMesh) {
    CSkinnedMesh* mesh = meshOf(scene(SkinFile(JointSkin(2, 3), BodyMesh(3), {{0, 0, 0}, {1, 0, 0}})));
    ASSERT_NE(mesh, nullptr);
    video::CTextureManager& textures = *driver->getTextureManager();
    // The manager may hold textures of its own, so the test compares counts and does not expect
    // zero.
    const u16 before = textures.getTextureCount();
    // The material is passed as a temporary and the test keeps no pointer to it, unlike in the
    // next test.
    mesh->setMaterial(0, TextureMaterial(driver.get()), nullptr);
    mesh->skinBuffer(0);
    ASSERT_TRUE(mesh->getSkinningState().boneTexture);
    EXPECT_EQ(textures.getTextureCount(), before + 1);
    mesh->setMaterial(0, nullptr, nullptr); // the material no longer holds the texture
    // Dropping the scene destroys the mesh and the state that holds the bone texture. root is then
    // cleared so that the destructor does not drop it again.
    root->drop();
    root = nullptr;
    EXPECT_EQ(textures.getTextureCount(), before);
}

// Scenes keep their materials in the root's cache: the material the bone
// texture was bound to outlives the mesh and still holds the texture, which
// the manager then keeps as well.
TEST_F(SkinFixture, BoneTextureStaysInTheManagerWhileAMaterialStillHoldsIt) {
    CSkinnedMesh* mesh = meshOf(scene(SkinFile(JointSkin(2, 3), BodyMesh(3), {{0, 0, 0}, {1, 0, 0}})));
    ASSERT_NE(mesh, nullptr);
    video::CTextureManager& textures = *driver->getTextureManager();
    const u16 before = textures.getTextureCount();
    // Holding the material here plays the part of a cache: it survives the scene and carries the
    // texture parameter with it.
    boost::intrusive_ptr<video::CMaterial> material = TextureMaterial(driver.get());
    mesh->setMaterial(0, material, nullptr);
    mesh->skinBuffer(0);
    ASSERT_TRUE(mesh->getSkinningState().boneTexture);
    EXPECT_EQ(textures.getTextureCount(), before + 1);
    root->drop();
    root = nullptr;
    EXPECT_EQ(textures.getTextureCount(), before + 1);
    // The material's texture stays usable until the material lets it go.
    boost::intrusive_ptr<video::ITexture> bound;
    ASSERT_TRUE(material->getParameter(material->getRenderer()->getParameterID(video::ESPT_BONE_TEXTURE, 0), 0, bound));
    // Two joints of four texels fill 8 texels, already a power of two, so the size is the same on
    // either kind of driver.
    EXPECT_EQ(bound->getSize(), core::dimension2d<u32>(8, 1));
}

TEST_F(SkinFixture, WithoutABoneTextureThePaletteServes) {
    // Without 2D textures the bone texture cannot be created, although the program itself
    // qualifies for that technique.
    driver->setCapabilityFlags(driver->getCapabilityFlags() & ~u32(video::EVCF_TEXTURE_2D));
    CSkinnedMesh* mesh = meshOf(scene(SkinFile(JointSkin(2, 3), BodyMesh(3), {{0, 0, 0}, {1, 0, 0}})));
    ASSERT_NE(mesh, nullptr);
    // A program that could take either the bone texture or the palette.
    const auto material = ShaderMaterial(
        driver.get(), kSkinInputs,
        {{"BoneTexture", video::ESPT_BONE_TEXTURE, video::ESPVT_SAMPLER2D},
         {"BoneTextureParams", video::ESPT_BONE_TEXTURE_PARAMS, video::ESPVT_FLOAT},
         {"BoneMatrices", video::ESPT_BONE_MATRICES, video::ESPVT_FLOAT4X4, 255, 30}},
        {{"BoneMatrices", video::ESPT_BONE_MATRICES, video::ESPVT_FLOAT4X4, 30}});
    mesh->setMaterial(0, material, nullptr);
    mesh->skinBuffer(0);
    // The mesh falls back to the palette within the same call, so the buffer is not left unskinned
    // for a frame. The message is expected once.
    EXPECT_EQ(mesh->getSkinBuffer(0).technique, mesh->getTechnique(CSkinnedMesh::ET_MATRIX));
    EXPECT_FALSE(mesh->getSkinningState().boneTexture);
    EXPECT_EQ(logger.count("Bone texture not available"), 1u);
}

// ---- the mesh -------------------------------------------------------------------------------

TEST_F(SkinFixture, FreshMeshSkinsInWorldSpace) {
    BdaeSkin skin = JointSkin(2, 3);
    skin.bindShape = Translation(0, 0, 3);
    skin.bindShapeIdentity = 0;
    CSkinnedMeshSceneNode* node = scene(SkinFile(skin, BodyMesh(3), {{0, 0, 0}, {1, 0, 0}}));
    ASSERT_NE(node, nullptr);
    CSkinnedMesh* mesh = meshOf(node);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(node->getType(), scene::makeSceneNodeTypeCode('d', 'a', 'e', 's'));
    EXPECT_EQ(mesh->getMeshKind(), u32(IMesh::EMK_SKINNED));
    EXPECT_TRUE(mesh->isSkinningEnabled());
    EXPECT_EQ(mesh->clone(), nullptr);
    const Matrix absolute = FromArray(Translation(9, 9, 9));
    // The joints' world matrices already carry the vertices into world space. Applying the node's
    // transform as well would move them twice.
    EXPECT_TRUE(mesh->getWorldTransform(absolute).isIdentity());
    node->setPosition(vector3df(9, 9, 9));
    node->updateAbsolutePosition(false);
    // The node reports the identity too, although it was moved to (9, 9, 9), so code that asks the
    // node and code that asks the mesh agree.
    EXPECT_TRUE(node->getAbsoluteTransformation().isIdentity());
    // Clearing the record first makes the count below cover setWorldTransform() alone.
    driver->clearCalls();
    mesh->setWorldTransform(driver.get(), absolute);
    const auto calls = driver->callsOf(CRecordingVideoDriver::ECall::SetTransform);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].Matrix.isIdentity());
    // The node's box is the mesh's, untransformed.
    mesh->onAnimate(0);
    // The box comes from joint world positions, so it is in world space and must not be
    // transformed by the node.
    EXPECT_EQ(node->getTransformedBoundingBox(), mesh->getBoundingBox());
    // The box spans the two joints; neither the bind shape's 3 in z nor the inverse binds enter
    // it.
    EXPECT_EQ(mesh->getBoundingBox(), core::aabbox3d<f32>(0, 0, 0, 1, 0, 0));
}

TEST_F(SkinFixture, DisabledSkinningShowsTheBindPoseUnderAbsoluteTimesBindShape) {
    BdaeSkin skin = JointSkin(2, 3);
    skin.bindShape = Translation(0, 0, 3);
    skin.bindShapeIdentity = 0;
    CSkinnedMeshSceneNode* node = scene(SkinFile(skin, BodyMesh(3), {{0, 0, 0}, {1, 0, 0}}));
    CSkinnedMesh* mesh = meshOf(node);
    ASSERT_NE(mesh, nullptr);
    // The rest of the test depends on the CPU technique, whose output streams can be detached or
    // pointed at other buffers.
    ASSERT_TRUE(mesh->hasCpuSkinning());
    const auto& out = mesh->getMeshBuffer(0)->getVertexStreams();
    EXPECT_FALSE(out->findStream(video::EVA_POSITION)->Buffer);
    node->setSkinningEnabled(false);
    EXPECT_FALSE(mesh->isSkinningEnabled());
    const auto& source = mesh->getSource()->getMeshBuffer(0)->getVertexStreams();
    // The output borrows the source's buffers and copies nothing, so buffer, offset and stride
    // must match together; a stride from another layout would read the wrong bytes.
    for (u16 attribute : {u16(video::EVA_POSITION), u16(video::EVA_NORMAL)}) {
        EXPECT_EQ(out->findStream(attribute)->Buffer, source->findStream(attribute)->Buffer);
        EXPECT_EQ(out->findStream(attribute)->Offset, source->findStream(attribute)->Offset);
        EXPECT_EQ(out->findStream(attribute)->Stride, source->findStream(attribute)->Stride);
    }
    // The raw source position, without the inverse bind that would put z at -1.
    EXPECT_EQ(ReadVertex(*out->findStream(video::EVA_POSITION), 2), vector3df(2, 1, 0));
    node->setPosition(vector3df(1, 2, 0));
    node->updateAbsolutePosition(false);
    // The node's (1, 2, 0) and the bind shape's (0, 0, 3) combine to (1, 2, 3).
    ExpectMatrix(node->getAbsoluteTransformation(), FromArray(Translation(1, 2, 3)));
    ExpectMatrix(mesh->getWorldTransform(FromArray(Translation(1, 2, 0))), FromArray(Translation(1, 2, 3)));
    ExpectMatrix(mesh->getWorldTransform(Matrix()), FromArray(Translation(0, 0, 3)));
    // Enabling again detaches the bind pose and marks the skeleton moved.
    mesh->getSkinningState().dirtyFlags = 0;
    // The flags were zeroed just before, so the full set found afterwards comes from this call. It
    // makes the next preparation skin again and not reuse old results.
    node->setSkinningEnabled(true);
    EXPECT_FALSE(out->findStream(video::EVA_POSITION)->Buffer);
    EXPECT_EQ(mesh->getSkinningState().dirtyFlags, 0xffffu);

    // Drawn through the node, the bind shape applies once.
    node->setSkinningEnabled(false);
    // The false argument takes over the reference from new without adding another.
    boost::intrusive_ptr<CRecordingSceneManager> smgr(new CRecordingSceneManager(driver.get(), fileSystem), false);
    smgr->getRootSceneNode()->addChild(root);
    // The scene graph now keeps the root alive. The fixture's pointer is cleared so that its
    // destructor leaves the root alone.
    root->drop();
    root = nullptr;
    driver->clearCalls();
    node->render(reinterpret_cast<void*>(std::uintptr_t(1)));
    const auto transforms = driver->callsOf(CRecordingVideoDriver::ECall::SetTransform);
    ASSERT_FALSE(transforms.empty());
    // If node and mesh both applied the bind shape, z would be 6.
    ExpectMatrix(transforms[0].Matrix, FromArray(Translation(1, 2, 3)));
    // Vertices prepared with the driver are in world space whatever the
    // flag; while skinning is off such a buffer is not drawn.
    mesh->initBuffers(driver.get(), false);
    ASSERT_TRUE(mesh->isBufferPrepared(0));
    // These vertices already include the joints' transforms, so a node transform would move them a
    // second time.
    EXPECT_TRUE(mesh->getWorldTransform(FromArray(Translation(1, 2, 0))).isIdentity());
    EXPECT_EQ(mesh->onPrepareBufferForRendering(0, driver.get(), 0), u32(video::EBS_NO_TEMPORARY));
    // This releases the scene's nodes, so node and mesh must not be used after it.
    smgr->getRootSceneNode()->removeAll();
}

TEST_F(SkinFixture, SoftwareOnlyMaterialForcesTheCpuTechnique) {
    CSkinnedMesh* mesh = meshOf(scene(SkinFile(JointSkin(2, 3), BodyMesh(3), {{0, 0, 0}, {1, 0, 0}})));
    ASSERT_NE(mesh, nullptr);
    // Starting from a shader technique makes the change to the CPU below a real switch and not the
    // initial state.
    mesh->setMaterial(0, PaletteMaterial(driver.get()), nullptr);
    mesh->refreshBuffer(0);
    EXPECT_EQ(mesh->getSkinBuffer(0).technique, mesh->getTechnique(CSkinnedMesh::ET_MATRIX));
    EXPECT_FALSE(mesh->hasCpuSkinning());
    const auto plain = PlainMaterial(driver.get());
    mesh->setMaterial(0, plain, nullptr);
    // The value 255 stands for no prepared technique. Setting a material resets it, and the next
    // preparation then chooses again.
    EXPECT_EQ(mesh->getSkinBuffer(0).preparedTechniqueIndex, 255);
    // The mesh hands the material on to its source, so both report the same one.
    EXPECT_EQ(mesh->getSource()->getMaterial(0), plain);
    // Registering the buffer is enough to trigger the new choice; no explicit refresh is needed.
    mesh->onPrepareBufferForRendering(0, driver.get(), 0);
    EXPECT_EQ(mesh->getSkinBuffer(0).technique, mesh->getTechnique(CSkinnedMesh::ET_SOFTWARE));
    // The material has a single technique, so its index is 0.
    EXPECT_EQ(mesh->getSkinBuffer(0).preparedTechniqueIndex, 0);
    EXPECT_TRUE(mesh->hasCpuSkinning());
}

TEST_F(SkinFixture, UntrustedSkinRecordsGiveNoBuffers) {
    // The writer also reports where each named record begins, so a case can change one word of an
    // otherwise valid file.
    const BdaeWritten written = WriteBdae(SkinFile(JointSkin(2, 3), BodyMesh(3), {{0, 0, 0}, {1, 0, 0}}));
    const std::uint32_t skinAt = written.at("skin:skin");
    struct Case {
        const char* what;
        std::uint32_t offset, value;
    };
    // Offsets count from the start of the skin record. The influence table, for example, is moved
    // to 16 bytes before the end of the image, too close for three vertices. The last case points
    // the source at the skin's own name, which must not lead to endless recursion.
    const Case cases[] = {{"joint count past the image", 0x74, 0x01000000},
                          {"no influences per vertex", 0x98, 0},
                          {"five influences per vertex", 0x98, 5},
                          {"influences past the image", 0x80, std::uint32_t(written.bytes.size() - 16)},
                          {"joint boxes missing", 0x8c, 1},
                          {"a skin that is its own source", 0x70, written.at("text:#skin")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy, so its one changed word is the only difference from
        // the valid file.
        std::vector<std::uint8_t> bytes = written.bytes;
        PatchWord(bytes, skinAt + c.offset, c.value);
        CRootSceneNode* built = CColladaDatabase(writeBytes("spoilt" + std::to_string(++files) + ".bdae", bytes).c_str(), nullptr)
                                    .constructScene(driver.get());
        // A rejected skin costs the mesh its buffers, but the scene and the skinned node are still
        // built.
        ASSERT_NE(built, nullptr);
        auto* node = dynamic_cast<CSkinnedMeshSceneNode*>(built->getSceneNodeFromUID("holder")->getChildren().front());
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->getSkinnedMesh()->getMeshBufferCount(), 0u);
        // Animating and asking for the box must work on a mesh without buffers; the calls just
        // have to return, and their results are not checked.
        node->getSkinnedMesh()->onAnimate(0);
        node->getSkinnedMesh()->getBoundingBox();
        // These scenes are kept out of the fixture's root, so each one is dropped here.
        built->drop();
    }
}
