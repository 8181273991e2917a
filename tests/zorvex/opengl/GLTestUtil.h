#pragma once
// Shared fixture of the OpenGL driver tests: one hidden offscreen window for
// the test binary and a freshly initialised desktop GLSL driver per test,
// plus a logger that keeps what the engine logs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Platform.h"
#include "support/engine/HiddenGLWindow.h"
#include "zorvex/ILogger.h"
#include "zorvex/core/log.h"
#include "zorvex/video/CMaterialRenderer.h"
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
        if (driver)
            driver->drop();
        driver = nullptr;
        zorvex::core::setGlobalLogger(m_previousLogger);
        if (m_logger)
            m_logger->drop();
    }

    CCapturingLogger& logger() { return *m_logger; }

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
};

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
