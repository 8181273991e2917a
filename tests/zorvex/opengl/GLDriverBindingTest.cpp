// Vertex data written into driver bindings after binding, drawn by the
// OpenGL driver and read back: a temporary binding whose range starts past
// vertex 0, and a persistent binding drawn again without being rebuilt.
#include <cstring>

#include "GLTestUtil.h"
#include "zorvex/core/SProcessBufferAllocator.h"
#include "zorvex/video/CDriverBinding.h"

namespace gltest {
namespace {

using namespace zorvex;
using namespace zorvex::video;

const char* const ColorVertex =
    "attribute vec3 Vertex;\nattribute vec4 Color;\nuniform mat4 WorldViewProjection;\nvarying vec4 vColor;\n"
    "void main() { vColor = Color; gl_Position = WorldViewProjection * vec4(Vertex, 1.0); }\n";
const char* const ColorFragment = "varying vec4 vColor;\nvoid main() { gl_FragColor = vColor; }\n";

constexpr u32 kPositionColor = (1u << EVA_POSITION) | (1u << EVA_COLOR0);

class GLDriverBindingTest : public GLDriverTest
{
protected:
  void SetUp() override
  {
    GLDriverTest::SetUp();
    if (core::getProcessBufferHeapCapacity() == 0) {
      ASSERT_EQ(core::resizeProcessBufferHeap(1u << 16), 0);
      m_madeHeap = true;
    }
    shader = driver->getGLSLShaderManager()->createShaderFromSource("binding", ColorVertex, ColorFragment);
    ASSERT_TRUE(shader);
    material = programMaterial(driver, shader, noDepthState(), "binding");
    ASSERT_TRUE(material);
    streams = CVertexStreams::allocateForMask(kPositionColor);
    for (auto* s = streams->getStreams(); s != streams->getStreamsEnd(); ++s)
      CVertexStreams::getDefaultFormat(s->Attribute, s->ValueType, s->ComponentCount);
  }
  void TearDown() override
  {
    driver->setMaterial(nullptr, 0);
    material = nullptr;
    shader = nullptr;
    streams = nullptr;
    GLDriverTest::TearDown();
    if (m_madeHeap) {
      EXPECT_EQ(core::resizeProcessBufferHeap(0), 0);
    }
  }

  // Writes the lower-left half-screen triangle in the colour as vertices
  // first .. first + 2 through the streams' current buffer and offsets.
  void writeTriangle(u32 first, SColor color)
  {
    const CVertexStreams::SStream& position = *streams->findStream(EVA_POSITION);
    const CVertexStreams::SStream& colour = *streams->findStream(EVA_COLOR0);
    ASSERT_TRUE(position.Buffer);
    ASSERT_EQ(colour.Buffer, position.Buffer);
    u8* data = static_cast<u8*>(position.Buffer->mapWrite(2));
    ASSERT_NE(data, nullptr);
    const f32 corners[3][3] = {{-1.f, -1.f, 0.f}, {1.f, -1.f, 0.f}, {-1.f, 1.f, 0.f}};
    const u8 rgba[4] = {u8(color.getRed()), u8(color.getGreen()), u8(color.getBlue()), u8(color.getAlpha())};
    for (u32 i = 0; i < 3; ++i) {
      const u32 vertex = first + i;
      std::memcpy(data + u32(position.Offset + vertex * position.Stride), corners[i], 12);
      std::memcpy(data + u32(colour.Offset + vertex * colour.Stride), rgba, 4);
    }
    position.Buffer->unmap();
  }

  // The colour of a pixel inside the triangle after drawing vertices
  // first .. first + 2 on black.
  void drawAndRead(u32 first, int rgb[3])
  {
    driver->setClearColor(SColor(255, 0, 0, 0));
    driver->clearBuffers(0x3);
    driver->setMaterial(material, 0);
    ASSERT_TRUE(driver->draw(streams, CPrimitiveStream(EPT_TRIANGLES, first, first + 3)));
    boost::intrusive_ptr<CImage> shot = driver->createScreenShot();
    ASSERT_TRUE(shot);
    pixel(*shot, 4, Height - 4, rgb);
  }

  boost::intrusive_ptr<IShader> shader;
  boost::intrusive_ptr<CMaterial> material;
  boost::intrusive_ptr<CVertexStreams> streams;

private:
  bool m_madeHeap = false;
};

TEST_F(GLDriverBindingTest, TemporaryBindingDrawsARangeAwayFromVertexZero)
{
  ASSERT_EQ(driver->bindVertexStreams(0, 5, 8, kPositionColor, streams, nullptr, false), EBS_DONE);
  writeTriangle(5, SColor(255, 255, 0, 0));
  int rgb[3];
  drawAndRead(5, rgb);
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[1], 0);
  EXPECT_EQ(rgb[2], 0);
  driver->releaseBinding(0, streams, 5, kPositionColor, nullptr);
  EXPECT_EQ(streams->findStream(EVA_POSITION)->Buffer, nullptr);
}

TEST_F(GLDriverBindingTest, PersistentBindingIsDrawnAgainWithoutRewriting)
{
  CDriverBinding* binding = nullptr;
  ASSERT_EQ(driver->bindVertexStreams(1, 2, 5, kPositionColor, streams, &binding, true), EBS_DONE);
  boost::intrusive_ptr<CDriverBinding> owner(binding, false);
  writeTriangle(2, SColor(255, 0, 0, 255));
  int rgb[3];
  drawAndRead(2, rgb);
  EXPECT_EQ(rgb[2], 255);
  driver->releaseBinding(1, streams, 2, kPositionColor, nullptr); // the streams only

  // The next frame finds the vertices still in the binding.
  ASSERT_EQ(driver->bindVertexStreams(1, 2, 5, kPositionColor, streams, &binding, false), EBS_DONE);
  drawAndRead(2, rgb);
  EXPECT_EQ(rgb[0], 0);
  EXPECT_EQ(rgb[2], 255);
}

} // namespace
} // namespace gltest
