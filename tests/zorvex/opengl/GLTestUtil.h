#pragma once
// Shared fixture of the OpenGL driver tests: one hidden offscreen window for
// the test binary and a freshly initialised desktop GLSL driver per test,
// plus a logger that keeps what the engine logs.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "support/PictureCompare.h"
#include "support/engine/EngineEffectsFolder.h"
#include "support/engine/HiddenGLWindow.h"
#include "zorvex/ILogger.h"
#include "zorvex/core/log.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/CMaterialRenderer.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/opengl/CGLSLShaderManager.h"
#include "zorvex/video/opengl/CProgrammableGLDriver.h"

namespace gltest {

constexpr int Width = 64;
constexpr int Height = 48;

class CCapturingLogger : public zorvex::ILogger
{
public:
    zorvex::ELOG_LEVEL getLogLevel() const override { return zorvex::ELL_INFORMATION; }
    void setLogLevel(zorvex::ELOG_LEVEL) override {}
    void log(const char* text, zorvex::ELOG_LEVEL) override { Lines.push_back(text ? text : ""); }
    void log(const char* text, const char* hint, zorvex::ELOG_LEVEL) override
    {
        Lines.push_back(std::string(text ? text : "") + "|" + (hint ? hint : ""));
    }
    void log(const wchar_t*, const wchar_t*, zorvex::ELOG_LEVEL) override {}
    void log(const wchar_t*, zorvex::ELOG_LEVEL) override {}
    void logv(zorvex::ELOG_LEVEL, const char* format, va_list arguments) override
    {
        char buffer[2048];
        vsnprintf(buffer, sizeof(buffer), format, arguments);
        Lines.push_back(buffer);
    }
    bool contains(const std::string& text) const
    {
        for (const std::string& line : Lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> Lines;
};

class GLDriverTest : public ::testing::Test
{
public:
    using Driver = zorvex::video::CDesktopGLSLDriver;

    static void SetUpTestSuite()
    {
        s_window = testsupport::CreateHiddenGLWindow(Width, Height);
    }
    static void TearDownTestSuite()
    {
        if (s_window)
            platform::DestroyWindow(s_window);
        s_window = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE(s_window, nullptr) << platform::LastError();
        platform::MakeCurrent(s_window);
        m_previousLogger = zorvex::core::getGlobalLogger();
        m_logger = new CCapturingLogger();
        zorvex::core::setGlobalLogger(m_logger);
        driver = new Driver(nullptr);
        ASSERT_TRUE(driver->genericDriverInit(zorvex::core::dimension2d<zorvex::s32>(Width, Height), false));
    }
    void TearDown() override
    {
        m_effects.reset();
        if (driver)
            driver->drop();
        driver = nullptr;
        zorvex::core::setGlobalLogger(m_previousLogger);
        if (m_logger)
            m_logger->drop();
    }

    CCapturingLogger& logger() { return *m_logger; }

    // The engine's effect libraries in the working directory, as the game
    // has them: the built-in renderers, and so the 2D drawing, load from
    // them. Undone before the driver goes.
    void useEngineEffects()
    {
        m_effects = std::make_unique<testsupport::EngineEffectsFolder>(driver);
        ASSERT_TRUE(m_effects->written());
    }

    // RGB of a pixel of a screenshot (row 0 at the top).
    static void pixel(const zorvex::video::CImage& image, int x, int y, int rgb[3])
    {
        const zorvex::u8* p = image.getData() + (std::size_t(y) * image.getDimension().Width + x) * 3;
        rgb[0] = p[0];
        rgb[1] = p[1];
        rgb[2] = p[2];
    }

    Driver* driver = nullptr;
    static inline platform::Window* s_window = nullptr;

private:
    zorvex::ILogger* m_previousLogger = nullptr;
    CCapturingLogger* m_logger = nullptr;
    std::unique_ptr<testsupport::EngineEffectsFolder> m_effects;
};

// A material of a one-pass renderer over the program in the render state,
// built and bound as an effect's renderer is: the program's uniforms become
// material parameters of their names, light uniforms read the dynamic lights.
inline boost::intrusive_ptr<zorvex::video::CMaterial>
programMaterial(zorvex::video::IVideoDriver* driver, const boost::intrusive_ptr<zorvex::video::IShader>& shader,
                const zorvex::video::detail::renderpass::SRenderState& state = {}, const char* name = "program")
{
    zorvex::video::CMaterialRendererManager& renderers = *driver->getMaterialRendererManager();
    if (!shader || !renderers.beginMaterialRenderer(name))
        return nullptr;
    renderers.beginTechnique("main");
    renderers.addRenderPass(shader, state);
    renderers.endTechnique(true, 0);
    const zorvex::u16 id = renderers.endMaterialRenderer();
    return id == 0xFFFF ? nullptr : zorvex::video::CMaterial::allocate(renderers.getMaterialRenderer(id));
}

// Sets the material's first texture parameter.
inline bool setFirstTexture(zorvex::video::CMaterial& material, const boost::intrusive_ptr<zorvex::video::ITexture>& texture)
{
    return material.setParameter(material.getParameterIDByKey(zorvex::video::ESPT_TEXTURE, 0), 0, texture);
}

// An RGBA texture of the texels (top row first), sampled nearest.
inline boost::intrusive_ptr<zorvex::video::ITexture> makeNearestTexture(zorvex::video::IVideoDriver* driver,
                                                                      const char* name, zorvex::u32 width,
                                                                      zorvex::u32 height, const zorvex::u8* rgba)
{
    using namespace zorvex::video;
    STextureDesc desc;
    desc.PixelFormat = EPF_R8G8B8A8;
    desc.Size = zorvex::core::dimension2d<zorvex::u32>(width, height);
    boost::intrusive_ptr<ITexture> texture = driver->createTexture(name, desc);
    if (!texture)
        return nullptr;
    texture->setMinFilter(ETF_NEAREST);
    texture->setMagFilter(ETF_NEAREST);
    void* data = texture->map(2, 0, 0);
    if (!data)
        return nullptr;
    std::memcpy(data, rgba, std::size_t(width) * height * 4);
    texture->unmap();
    return texture;
}

// An RGBA texture to render into, square.
inline boost::intrusive_ptr<zorvex::video::ITexture> makeTargetTexture(zorvex::video::IVideoDriver* driver,
                                                                     const char* name, zorvex::u32 size)
{
    using namespace zorvex::video;
    STextureDesc desc;
    desc.PixelFormat = EPF_R8G8B8A8;
    desc.Size = zorvex::core::dimension2d<zorvex::u32>(size, size);
    desc.IsRenderTarget = true;
    return driver->createTexture(name, desc);
}

// Ends the 2D part and the frame, takes the screenshot and leaves no
// material current.
inline boost::intrusive_ptr<zorvex::video::CImage> finishFrame(zorvex::video::IVideoDriver* driver)
{
    driver->endScene2D();
    driver->endScene();
    boost::intrusive_ptr<zorvex::video::CImage> shot = driver->createScreenShot();
    driver->setMaterial(nullptr, 0);
    return shot;
}

// The frame against the stored picture data/<name>.tga (the actual frame is
// written beside the test binary).
inline ::testing::AssertionResult matchesReferenceFrame(const zorvex::video::CImage& frame, const std::string& name)
{
    return testsupport::MatchesReferencePicture(frame.getData(), Width, Height,
                                                std::string(DRIVON_GL_TEST_DATA_DIR) + "/" + name + ".tga",
                                                std::string(DRIVON_GL_TEST_OUTPUT_DIR) + "/" + name + "_actual.tga");
}

// The render state of a pass without depth test: what the 2D passes use.
inline zorvex::video::detail::renderpass::SRenderState noDepthState()
{
    zorvex::video::detail::renderpass::SRenderState state;
    state.setBit(23, false);
    return state;
}

// Streams of one position stream (three floats a vertex) over a static
// driver buffer of the given positions, which the caller keeps alive.
inline boost::intrusive_ptr<zorvex::video::CVertexStreams> positionStreams(zorvex::video::IVideoDriver* driver,
                                                                         const zorvex::f32* positions,
                                                                         zorvex::u32 vertexCount)
{
    using namespace zorvex::video;
    boost::intrusive_ptr<IBuffer> buffer = driver->createBuffer(
        EBT_VERTEX, EBU_STATIC, vertexCount * 12, const_cast<zorvex::f32*>(positions), false);
    boost::intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocateForMask(1u << EVA_POSITION);
    streams->setStream(0, SVertexStream(buffer, 0, EVAVT_FLOAT, 3, 12), false);
    return streams;
}

// A one-pass renderer of the given name that colours surfaces by their
// normals (|n| x 0.8 + 0.2): constant per face, for pictures that compare well.
inline boost::intrusive_ptr<zorvex::video::CMaterialRenderer> normalShadedRenderer(GLDriverTest::Driver* driver,
                                                                                  const char* name)
{
    using namespace zorvex::video;
    static const char* const vertex =
        "attribute vec3 Vertex;\nattribute vec3 Normal;\n"
        "uniform mat4 WorldViewProjection;\nvarying vec3 n;\n"
        "void main() { n = Normal; gl_Position = WorldViewProjection * vec4(Vertex, 1.0); }\n";
    static const char* const fragment = "varying vec3 n;\n"
                                        "void main() { gl_FragColor = vec4(abs(n) * 0.8 + 0.2, 1.0); }\n";
    boost::intrusive_ptr<IShader> shader = driver->getGLSLShaderManager()->createShaderFromSource(name, vertex, fragment);
    if (!shader)
        return nullptr;
    CMaterialRenderer::SPassDesc pass;
    pass.Shader = shader;
    CMaterialRenderer::STechniqueDesc technique{"main", 1, &pass};
    return CMaterialRenderer::allocate(driver, 310, name, &technique, 1, 0, nullptr, 0, 0, nullptr);
}

} // namespace gltest
