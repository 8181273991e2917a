// The sky box and the text nodes on the recording driver, with the
// built-in renderers loaded from the engine's effect file.
#include <unistd.h>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "CTableShaderManager.h"
#include "support/EngineEffectFiles.h"
#include "support/TestSupport.h"
#include "support/engine/RecordingLogger.h"
#include "zorvex/collada/CResFileManager.h"
#include "zorvex/gui/CGUISpriteBank.h"
#include "zorvex/gui/IGUIFont.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CSceneCollisionManager.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/scene/CSkyBoxSceneNode.h"
#include "zorvex/scene/CTextSceneNode.h"
#include "zorvex/video/CMaterialRenderer.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/STextureDesc.h"

namespace {

using namespace zorvex;
using namespace zorvex::scene;
using testsupport::CRecordingVideoDriver;
using Call = CRecordingVideoDriver::ECall;
using TexturePtr = boost::intrusive_ptr<video::ITexture>;

// The fixture hands this table to the driver as the default shader inputs. Its single texture
// entry is what textureParameter finds later, so removing it would leave the tests no parameter to
// read textures from.
const testsupport::STableShaderInputs kEngineInputs{
    {{"WorldViewProjectionMatrix", video::ESPT_CONSTANT, video::ESPVT_FLOAT4X4},
     {"DiffuseColor", video::ESPT_CONSTANT, video::ESPVT_FLOAT4},
     {"Texture0", video::ESPT_TEXTURE, video::ESPVT_SAMPLER2D, 0}},
    {}};

// A bitmap font (or, with another type, any other font) that records what it
// is asked to draw.
class CRecordingFont : public gui::IGUIFontBitmap
{
public:
  // The sprite bank is kept as a bare pointer with no reference taken, so whoever passes one must
  // keep it alive as long as the font may be asked for it.
  explicit CRecordingFont(gui::E_GUI_FONT_TYPE type = gui::EGFT_BITMAP, gui::IGUISpriteBank* bank = nullptr)
      : Type(type), Bank(bank)
  {
  }

  struct SDraw
  {
    // The text is copied, so a record still holds what was drawn after the node's text changes.
    // The copy also needs a non-null pointer: a node whose text was set to null has to pass an
    // empty string here.
    std::wstring Text;
    core::rect<s32> Position;
    video::SColor Colour;
    bool HCenter, VCenter, Clipped;
  };
  std::vector<SDraw> Draws;

  // Of the four drawing methods this is the one that records. A node that drew through the narrow
  // or the texture variant would leave Draws empty and fail the count checks.
  void draw(const wchar_t* text, const core::rect<s32>& position, video::SColor colour, bool hcenter, bool vcenter,
            const core::rect<s32>* clip) override
  {
    Draws.push_back({text, position, colour, hcenter, vcenter, clip != nullptr});
  }
  void draw(const char*, const core::rect<s32>&, video::SColor, bool, bool, const core::rect<s32>*) override {}
  void drawInTexture(const wchar_t*, const TexturePtr&, core::rect<s32>, video::SColor, bool, bool) override {}
  void drawInTexture(const char*, const TexturePtr&, core::rect<s32>, video::SColor, bool, bool) override {}
  core::dimension2d<s32> getDimension(const wchar_t*) const override { return {}; }
  core::dimension2d<s32> getDimension(const char*) const override { return {}; }
  s32 getCharacterFromPixel(const wchar_t*, s32) const override { return -1; }
  gui::E_GUI_FONT_TYPE getType() const override { return Type; }
  void setKerningWidth(s32) override {}
  void setKerningHeight(s32) override {}
  void setBorder(u32, video::SColor) override {}
  s32 getKerningWidth(const wchar_t*, const wchar_t*) const override { return 0; }
  s32 getKerningHeight() const override { return 0; }
  void setTracking(s32) override {}
  s32 getTracking() const override { return 0; }
  gui::IGUISpriteBank* getSpriteBank() const override { return Bank; }
  u32 getSpriteIndex(const wchar_t*) const override { return 0; }

private:
  gui::E_GUI_FONT_TYPE Type;
  gui::IGUISpriteBank* Bank;
};

// A scene manager over a recording driver whose built-in renderers come
// from the engine's effect file, written into a folder the test runs in.
class BuiltInSceneTest : public ::testing::Test
{
protected:
  // The order matters: the working folder, the effect files, the shader inputs and the texture
  // manager's file system are all in place before the scene manager is made. The checks are EXPECT
  // rather than ASSERT because a constructor cannot use the ASSERT macros, so a failure here is
  // reported and the test body still runs.
  BuiltInSceneTest()
  {
    char buffer[1024];
    // If getcwd fails the name stays empty, and the chdir in the destructor then fails on the
    // empty path and reports it.
    previous = ::getcwd(buffer, sizeof buffer) ? buffer : "";
    EXPECT_EQ(::chdir(dir.path().c_str()), 0);
    std::string error;
    EXPECT_TRUE(testsupport::WriteEngineEffectFiles(dir.path(), error)) << error;
    driver->getTableShaders().setDefaultInputs(kEngineInputs);
    driver->getTextureManager()->setFileSystem(fileSystem.get());
    resFiles = new collada::CResFileManager(fileSystem.get(), driver->getTextureManager());
    smgr = new CSceneManager(driver.get(), fileSystem);
  }
  // The scene manager and the resource files go while the driver is still alive. The texture
  // manager's bare file system pointer is cleared before the members are destroyed, and the old
  // working folder is restored before the temporary one's object goes away.
  ~BuiltInSceneTest() override
  {
    smgr->drop();
    resFiles->drop();
    driver->getTextureManager()->setFileSystem(nullptr);
    EXPECT_EQ(::chdir(previous.c_str()), 0);
  }

  // The counter goes up before it is used, so the textures of a test are named t1, t2 and so on,
  // and no two share a name.
  TexturePtr texture(u32 width, u32 height)
  {
    video::STextureDesc desc;
    desc.Size = core::dimension2d<u32>(width, height);
    return driver->createTexture(("t" + std::to_string(++textures)).c_str(), desc);
  }
  // After the drop the root node's reference keeps the camera, so the returned pointer is
  // borrowed. The absolute position is updated before the matrices, which lets a test call render
  // directly without running a frame first.
  CCameraSceneNode* addCamera(const core::vector3df& position, const core::vector3df& target)
  {
    CCameraSceneNode* camera = new CCameraSceneNode(-1, position, target);
    smgr->getRootSceneNode()->addChild(camera);
    camera->drop();
    camera->updateAbsolutePosition(false);
    camera->updateMatrices();
    smgr->setActiveCamera(camera);
    return camera;
  }
  // Passes ownership of a newly made node to the root: the root takes its reference, then the
  // creator's one is dropped. The returned pointer stays good until the node is removed from the
  // scene.
  template <class Node>
  Node* add(Node* node)
  {
    smgr->getRootSceneNode()->addChild(node);
    node->drop();
    return node;
  }
  // A sky box with the textures in face order (0 to 5), null where none.
  CSkyBoxSceneNode* addSkyBox(const TexturePtr (&faces)[6])
  {
    // The constructor takes its textures in another order than the face numbers: its first
    // argument becomes face 4, then come 5, 1, 3, 0 and 2. Sorting that out here lets the tests
    // use one index for the texture, the material and the vertices of a face.
    return add(new CSkyBoxSceneNode(driver.get(), faces[4], faces[5], faces[1], faces[3], faces[0], faces[2]));
  }
  u16 textureParameter(const video::CMaterial& material) const
  {
    return material.getRenderer()->getParameterID(video::ESPT_TEXTURE);
  }

  testsupport::TempDir dir;
  std::string previous;
  // Declared before the driver and therefore destroyed after it.
  boost::intrusive_ptr<io::CFileSystem> fileSystem{new io::CFileSystem()};
  // The false makes the pointer take over the reference that new created instead of adding a
  // second one.
  boost::intrusive_ptr<testsupport::CTableShaderDriver> driver{new testsupport::CTableShaderDriver(16), false};
  collada::CResFileManager* resFiles = nullptr;
  CSceneManager* smgr = nullptr;
  u32 textures = 0;
};

using SkyBoxTest = BuiltInSceneTest;
using TextNodeTest = BuiltInSceneTest;

TEST_F(SkyBoxTest, BuildsTheVertexTableAndSixMaterialsOfTheNoDepthRenderer)
{
  const TexturePtr top = texture(4, 4);
  // The wrap mode is set to 0 first so that the value 2 found below can be put down to the sky box
  // constructor.
  top->setWrapU(0);
  CSkyBoxSceneNode* sky = addSkyBox({nullptr, nullptr, nullptr, nullptr, top, nullptr});
  EXPECT_EQ(sky->getType(), makeSceneNodeTypeCode('s', 'k', 'y', '_'));
  EXPECT_EQ(sky->getAutomaticCulling(), EAC_OFF);
  EXPECT_EQ(sky->getBoundingBox(), core::aabbox3d<f32>(0, 0, 0, 0, 0, 0));
  EXPECT_EQ(top->getWrapU(), 2u);
  EXPECT_EQ(top->getWrapV(), 2u);

  const auto& streams = sky->getVertexStreams();
  ASSERT_TRUE(streams);
  // Six faces of four vertices each. A vertex is five floats, two for the texture coordinate and
  // then three for the position, so the position starts at byte 8, the stride is 20 and the buffer
  // holds 24 * 20 = 480 bytes.
  EXPECT_EQ(streams->getVertexCount(), 24u);
  EXPECT_EQ(streams->getAttributeMask(), 0x3u);
  const auto& position = *streams->findStream(video::EVA_POSITION);
  const auto& uv = *streams->findStream(video::EVA_TEXCOORD0);
  EXPECT_EQ(position.Buffer, uv.Buffer);
  EXPECT_EQ(position.Offset, 8u);
  EXPECT_EQ(uv.Offset, 0u);
  EXPECT_EQ(position.Stride, 20);
  ASSERT_EQ(position.Buffer->getSize(), 480u);
  // Face 1 (x = +10), second vertex: (0,1 : 10,-10,10); face 5 starts at (0,0 : 10,-10,10).
  const f32* v = static_cast<const f32*>(position.Buffer->getData());
  // Vertex n starts at float n * 5, and face f starts at vertex 4 * f. The second vertex of face 1
  // is therefore vertex 5, and the first of face 5 is vertex 20.
  EXPECT_EQ(std::vector<f32>(v + 5 * 5, v + 6 * 5), (std::vector<f32>{0, 1, 10, -10, 10}));
  EXPECT_EQ(std::vector<f32>(v + 20 * 5, v + 21 * 5), (std::vector<f32>{0, 0, 10, -10, 10}));
  EXPECT_EQ(std::memcmp(v, CSkyBoxSceneNode::Vertices, 480), 0);

  // Ruling out 0xFFFF first keeps the comparison in the loop from passing on two equal ids that
  // name no renderer.
  const u16 builtIn = driver->getMaterialRendererManager()->getBuiltInMaterialRendererID(11);
  ASSERT_NE(builtIn, 0xFFFF);
  EXPECT_EQ(sky->getMaterialCount(), 6u);
  EXPECT_EQ(sky->getMaterial(6), nullptr);
  for (u32 face = 0; face < 6; ++face) {
    const auto material = sky->getMaterial(face);
    ASSERT_TRUE(material) << face;
    EXPECT_EQ(material->getRendererId(), builtIn);
    TexturePtr bound;
    material->getParameterTexture(textureParameter(*material), 0, bound);
    EXPECT_EQ(bound, face == 4 ? top : nullptr) << face;
  }
}

TEST_F(SkyBoxTest, DrawsTexturedFacesAtTheCameraWithTheNodesRotationAndScale)
{
  CCameraSceneNode* camera = addCamera({3, 4, 5}, {3, 4, 100});
  const TexturePtr top = texture(8, 8);
  CSkyBoxSceneNode* sky = addSkyBox({nullptr, nullptr, nullptr, nullptr, top, nullptr});
  // This offset must not show up in the drawn matrix, because the box is centred on the camera and
  // not on its own position.
  sky->setPosition(100.f, 0.f, 0.f);
  // A quarter turn about Y, as 0.7071 is both the sine and the cosine of 45 degrees. With the
  // scale of 2, the first row of the matrix moves from X to Z: element 0 becomes 0 and element 2
  // becomes 2 in size. The sign depends on the handedness, hence the fabs below.
  sky->setRotation(core::quaternion(0.f, 0.70710677f, 0.f, 0.70710677f));
  sky->setScale(core::vector3df(2.f, 2.f, 2.f));
  // A frame of no length brings the node's absolute transformation up to date with the three
  // setters above.
  smgr->animate(0.f);
  camera->updateMatrices();
  driver->clearCalls();
  smgr->drawAll();

  const auto draws = driver->callsOf(Call::Draw);
  // One face out of six has a texture, so one draw is expected. Its vertices start at 4 * 4 = 16,
  // and a fan of four vertices covers the square with two triangles.
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].Values[0], u32(video::EPT_TRIANGLE_FAN));
  EXPECT_EQ(draws[0].Values[3], 16u);
  EXPECT_EQ(draws[0].Values[4], 20u);
  EXPECT_EQ(draws[0].Material, sky->getMaterial(4).get());
  // Rotation and scale are taken from the node, while elements 12 to 14, the translation, are
  // replaced by the camera's position (3, 4, 5).
  core::CMatrix4<f32> expected = sky->getAbsoluteTransformation();
  expected[12] = 3.f;
  expected[13] = 4.f;
  expected[14] = 5.f;
  for (u32 i = 0; i < 16; ++i)
    EXPECT_FLOAT_EQ(draws[0].Matrix[i], expected[i]) << i;
  EXPECT_NEAR(draws[0].Matrix[0], 0.f, 1e-6f);
  EXPECT_NEAR(std::fabs(draws[0].Matrix[2]), 2.f, 1e-5f);
  // Never culled, wherever the camera looks.
  EXPECT_EQ(smgr->getParameters().getInt("culled"), 0);

  // Every face textured: six fans in face order.
  const TexturePtr t = texture(2, 2);
  // The root held the last reference to the first box, so sky must not be used after this.
  sky->remove();
  addSkyBox({t, t, t, t, t, t});
  driver->clearCalls();
  smgr->drawAll();
  const auto all = driver->callsOf(Call::Draw);
  ASSERT_EQ(all.size(), 6u);
  for (u32 face = 0; face < 6; ++face)
    EXPECT_EQ(all[face].Values[3], 4 * face);
}

TEST_F(SkyBoxTest, OrthogonalCameraFillsTheScreenWithTheFaceItLooksAt)
{
  struct SCase
  {
    core::vector3df Direction;
    u32 Face;
  };
  // A direction without any usable component still has to pick one face. The last case expects
  // face 0 for it.
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  // Along +x the face 0 (t5) fills the screen, along -x face 2, along +z
  // face 1 and along -z face 3.
  const SCase cases[] = {{{1, 0.2f, 0.1f}, 0}, {{-1, 0, 0}, 2}, {{0, 0, 1}, 1},      {{0, 0, -1}, 3},
                         {{0, 1, 0}, 4},       {{0.1f, -1, 0}, 5}, {{nan, nan, nan}, 0}};
  CCameraSceneNode* camera = addCamera({0, 0, 0}, {0, 0, 1});
  // An orthogonal projection, marked by the true, makes the box draw a 2D rectangle instead of its
  // 3D faces.
  camera->setProjectionMatrix(core::CMatrix4<f32>(), true);
  TexturePtr faces[6];
  for (u32 face = 0; face < 6; ++face) {
    // Each face gets a size of its own, from 2 by 4 for face 0 to 64 by 128 for face 5, so the
    // source size in the recorded call tells which texture was drawn.
    faces[face] = texture(2u << face, 4u << face);
    ASSERT_TRUE(faces[face]);
  }

  for (const SCase& c : cases) {
    SCOPED_TRACE(c.Face);
    // The camera stands at the origin, so its target is also its view direction. In the slanted
    // cases the largest component decides: (1, 0.2, 0.1) counts as +x.
    camera->setTarget(c.Direction);
    TexturePtr only[6] = {};
    only[c.Face] = faces[c.Face];
    CSkyBoxSceneNode* sky = addSkyBox(only);
    driver->clearCalls();
    // Calling render directly leaves out whatever else a whole frame sends to the driver, so the
    // recorded calls are the node's own.
    sky->render(nullptr);
    const auto drawn = driver->callsOf(Call::Draw2DRectangle);
    ASSERT_EQ(drawn.size(), 1u);
    // The rectangle is 800 by 600 like the screen, but starts one pixel to the left of it.
    EXPECT_EQ(drawn[0].Rect, core::rect<s32>(-1, 0, 799, 600));
    EXPECT_EQ(drawn[0].Values[2], 2u << c.Face);
    EXPECT_EQ(drawn[0].Values[3], 4u << c.Face);
    EXPECT_FALSE(drawn[0].HasClip);
    EXPECT_EQ(driver->countOf(Call::Draw), 0u);
    sky->remove();

    // The other five faces textured: nothing to show.
    TexturePtr others[6];
    for (u32 face = 0; face < 6; ++face)
      others[face] = face == c.Face ? nullptr : faces[face];
    sky = addSkyBox(others);
    driver->clearCalls();
    sky->render(nullptr);
    EXPECT_EQ(driver->calls().size(), 0u);
    sky->remove();
  }
}

TEST_F(SkyBoxTest, WithoutCameraOrFromTheFactory)
{
  const TexturePtr t = texture(2, 2);
  CSkyBoxSceneNode* sky = addSkyBox({t, t, t, t, t, t});
  driver->clearCalls();
  // All six faces are textured, but no camera is active yet. The box has to return before it makes
  // even a state call.
  sky->render(nullptr);
  EXPECT_EQ(driver->calls().size(), 0u);

  ISceneNode* made = smgr->addSceneNodeByTypeName("skyBox");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->getType(), makeSceneNodeTypeCode('s', 'k', 'y', '_'));
  EXPECT_EQ(made->getMaterialCount(), 6u);
  ASSERT_TRUE(made->getMaterial(3));
  // Textures reach a factory-made box through its materials.
  addCamera({0, 0, 0}, {0, 0, 1});
  // The texture goes into material 3 alone, so with the other box removed the frame holds one
  // draw, starting at vertex 4 * 3 = 12.
  made->getMaterial(3)->setParameterTexture(textureParameter(*made->getMaterial(3)), 0, t);
  sky->remove();
  driver->clearCalls();
  smgr->drawAll();
  const auto draws = driver->callsOf(Call::Draw);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].Values[3], 12u);
}

TEST_F(SkyBoxTest, CloneSharesTheMaterialsAndBuildsItsOwnBuffer)
{
  const TexturePtr t = texture(2, 2);
  CSkyBoxSceneNode* sky = addSkyBox({t, nullptr, t, nullptr, t, nullptr});
  sky->setName("sky");
  sky->setID(7);
  // The clone comes back without a parent, and its reference belongs to the caller. It is dropped
  // further down, once the root has taken its own.
  ISceneNode* copy = sky->clone();
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->getParent(), nullptr);
  EXPECT_EQ(copy->getID(), 7);
  EXPECT_STREQ(copy->getName(), "sky");
  for (u32 face = 0; face < 6; ++face)
    EXPECT_EQ(copy->getMaterial(face), sky->getMaterial(face)) << face;
  auto* box = static_cast<CSkyBoxSceneNode*>(copy);
  ASSERT_TRUE(box->getVertexStreams());
  // The two boxes point at the same material objects, so a texture set through one shows on both,
  // but their vertex buffers are separate with equal contents.
  EXPECT_NE(box->getVertexStreams()->getStream(0).Buffer, sky->getVertexStreams()->getStream(0).Buffer);
  EXPECT_EQ(std::memcmp(box->getVertexStreams()->getStream(0).Buffer->getData(), CSkyBoxSceneNode::Vertices, 480), 0);

  // The clone draws the same faces.
  smgr->getRootSceneNode()->addChild(copy);
  copy->drop();
  sky->remove();
  addCamera({0, 0, 0}, {0, 0, 1});
  driver->clearCalls();
  smgr->drawAll();
  // Faces 0, 2 and 4 have textures. The original is already removed, so this also shows that the
  // clone keeps the shared materials alive.
  EXPECT_EQ(driver->countOf(Call::Draw), 3u);
}

TEST_F(TextNodeTest, DrawsTheTextCentredOnTheProjectionOfItsWorldPosition)
{
  addCamera({0, 0, 0}, {0, 0, 100});
  boost::intrusive_ptr<CRecordingFont> font(new CRecordingFont(), false);
  ISceneNode* parent = smgr->addSceneNodeByTypeName("empty");
  CTextSceneNode* text = new CTextSceneNode(-1, font.get(), smgr->getSceneCollisionManager(),
                                            core::vector3df(0, 0, 50), L"label", video::SColor(0xFF00FF00));
  parent->addChild(text);
  text->drop();
  EXPECT_EQ(text->getType(), makeSceneNodeTypeCode('t', 'e', 'x', 't'));
  EXPECT_EQ(text->getAutomaticCulling(), EAC_OFF);
  smgr->drawAll();
  ASSERT_EQ(font->Draws.size(), 1u);
  EXPECT_EQ(font->Draws[0].Text, L"label");
  // The point (0, 0, 50) lies straight ahead of the camera and lands on the middle of the 800 by
  // 600 screen. The node passes a rectangle of one pixel and leaves it to the two centring flags
  // to spread the text around it.
  EXPECT_EQ(font->Draws[0].Position, core::rect<s32>(400, 300, 401, 301));
  EXPECT_EQ(font->Draws[0].Colour.color, 0xFF00FF00u);
  EXPECT_TRUE(font->Draws[0].HCenter);
  EXPECT_TRUE(font->Draws[0].VCenter);
  EXPECT_FALSE(font->Draws[0].Clipped);

  // The parent moves right: the label follows, on the right half.
  parent->setPosition(20.f, 0.f, 0.f);
  smgr->animate(0.f);
  // A null text is stored as an empty one and still leads to a draw call, which is why a second
  // record is expected.
  text->setText(nullptr);
  text->setTextColor(video::SColor(0xFF0000FF));
  smgr->drawAll();
  ASSERT_EQ(font->Draws.size(), 2u);
  // The expected place comes from the same projection the scene offers to everyone, taken at the
  // world position (20, 0, 50). The check against 400 makes sure the label really moved.
  const core::position2d<s32> p =
      smgr->getSceneCollisionManager()->getScreenPosition(core::vector3df(20, 0, 50), smgr->getActiveCamera());
  EXPECT_NE(p.X, 400);
  EXPECT_EQ(font->Draws[1].Position, core::rect<s32>(p.X, p.Y, p.X + 1, p.Y + 1));
  EXPECT_EQ(font->Draws[1].Text, L"");
  EXPECT_EQ(font->Draws[1].Colour.color, 0xFF0000FFu);
}

TEST_F(TextNodeTest, FactoryTextNodeHasNoFontAndDrawsNothing)
{
  addCamera({0, 0, 0}, {0, 0, 100});
  ISceneNode* made = smgr->addSceneNodeByTypeName("text");
  ASSERT_TRUE(made);
  auto* text = static_cast<CTextSceneNode*>(made);
  EXPECT_EQ(text->getText(), L"example");
  EXPECT_EQ(text->getTextColor().color, 0x64FFFFFFu);
  EXPECT_EQ(text->getID(), -1);
  driver->clearCalls();
  smgr->drawAll();
  // The frame may still set transforms and states for the camera. Once those are taken off, no
  // call of another kind may remain.
  EXPECT_EQ(driver->calls().size() - driver->countOf(Call::SetTransform) - driver->countOf(Call::State), 0u);

  // A font without a collision manager draws nothing either.
  boost::intrusive_ptr<CRecordingFont> font(new CRecordingFont(), false);
  // The collision manager is what projects the world position onto the screen, so without it there
  // is no place to draw at, even with a font.
  add(new CTextSceneNode(-1, font.get(), nullptr, core::vector3df(0, 0, 50), L"x", video::SColor(0xFFFFFFFF)));
  smgr->drawAll();
  EXPECT_TRUE(font->Draws.empty());
}

TEST_F(TextNodeTest, BillboardTextNodeKeepsOnlyBitmapFontsAndStaysInert)
{
  // The message comes from the node's constructor, so the logger has to exist before the first
  // node is made.
  testsupport::RecordingLogger logger;
  video::CMaterialRendererManager* renderers = driver->getMaterialRendererManager();
  boost::intrusive_ptr<CRecordingFont> other(new CRecordingFont(gui::EGFT_OTHER), false);
  auto* plain = add(new CBillboardTextSceneNode(renderers, 1, other.get(), nullptr, core::vector3df(0, 0, 0),
                                                core::dimension2d<f32>(0.f, 5.f), video::SColor(1), video::SColor(2)));
  EXPECT_TRUE(logger.has("Sorry, CBillboardTextSceneNode does not support this font type", ELL_INFORMATION));
  EXPECT_EQ(plain->getMaterialCount(), 0u);
  EXPECT_EQ(plain->getMaterial(0), nullptr);
  // A width or height of 0 is raised to 1: here (0, 5) becomes (1, 5), and the second node below
  // turns (3, 0) into (3, 1).
  EXPECT_EQ(plain->getSize(), core::dimension2d<f32>(1.f, 5.f));
  EXPECT_EQ(plain->getAutomaticCulling(), EAC_BOX);
  // Both text node classes report the same type code, so the code alone does not tell which class
  // a node has.
  EXPECT_EQ(plain->getType(), makeSceneNodeTypeCode('t', 'e', 'x', 't'));
  video::SColor top, bottom;
  // Setting a colour has no effect on this node: the pair from the constructor is read back
  // unchanged.
  plain->setColor(video::SColor(9));
  plain->getColor(top, bottom);
  EXPECT_EQ(top.color, 1u);
  EXPECT_EQ(bottom.color, 2u);

  gui::CGUISpriteBank* bank = new gui::CGUISpriteBank(nullptr);
  const TexturePtr first = texture(16, 16);
  const TexturePtr second = texture(32, 16);
  bank->addTexture(first);
  bank->addTexture(second);
  boost::intrusive_ptr<CRecordingFont> bitmap(new CRecordingFont(gui::EGFT_BITMAP, bank), false);
  auto* node = add(new CBillboardTextSceneNode(renderers, 2, bitmap.get(), nullptr, core::vector3df(0, 0, 0),
                                               core::dimension2d<f32>(3.f, 0.f), video::SColor(1), video::SColor(2)));
  EXPECT_EQ(logger.count("Sorry, CBillboardTextSceneNode does not support this font type"), 1u);
  EXPECT_EQ(node->getSize(), core::dimension2d<f32>(3.f, 1.f));
  // One material is made for each texture of the font's sprite bank, in the bank's order. The
  // matching mesh buffers exist but hold no vertices.
  ASSERT_EQ(node->getMaterialCount(), 2u);
  const u16 builtIn = renderers->getBuiltInMaterialRendererID(9);
  for (u32 i = 0; i < 2; ++i) {
    ASSERT_TRUE(node->getMaterial(i));
    EXPECT_EQ(node->getMaterial(i)->getRendererId(), builtIn);
    TexturePtr bound;
    node->getMaterial(i)->getParameterTexture(textureParameter(*node->getMaterial(i)), 0, bound);
    EXPECT_EQ(bound, i == 0 ? first : second);
    EXPECT_EQ(node->getMesh()->getMeshBuffer(i)->getVertexStreams()->getVertexCount(), 0u);
  }
  EXPECT_EQ(node->getMaterial(2), nullptr);

  // It never registers, so a frame draws nothing of it.
  addCamera({0, 0, -10}, {0, 0, 0});
  driver->clearCalls();
  smgr->drawAll();
  EXPECT_EQ(driver->countOf(Call::Draw), 0u);
  // Gives back the reference from new. It comes last because the font holds the bank by a bare
  // pointer.
  bank->drop();
}

} // namespace
