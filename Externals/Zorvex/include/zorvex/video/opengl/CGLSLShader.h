#pragma once
// GLSL stages and programs: the version check of the driver's GLSL handler,
// one compiled stage (CGLSLShaderCode), and a linked program (CGLSLShader)
// whose link builds the attribute table and the uniform definitions tagged
// with what the engine must put in them.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/SSharedString.h"
#include "zorvex/video/IShader.h"
#include "zorvex/video/IShaderCode.h"

namespace zorvex::video {

namespace detail {
class CProgrammableGLFunctionPointerSet;
}

// The OpenGL entry points of the driver a GLSL object belongs to.
const detail::CProgrammableGLFunctionPointerSet& getGLFunctions(IVideoDriver* driver);

class CGLSLShaderHandler
{
public:
    // Reads GL_SHADING_LANGUAGE_VERSION; false when GLSL is not usable.
    bool init(const char* versionText);
    // Second set-up step with the shader manager: nothing to do.
    bool initShaderManager(void*) { return true; }
    // Parses a version text ("1.20 vendor") into major * 100 + tenths; also
    // returns the cut text.
    static u32 parseVersion(const char* text, char* cut, u32 cutSize);
    u32 getVersion() const { return Version; }

    u32 Version = 0;
};

class CGLSLShaderCode : public IShaderCode
{
public:
    // `sources` is a null-terminated array; stage kind 4 makes a vertex
    // shader, anything else a fragment shader.
    CGLSLShaderCode(const char* name, const char* const* sources, u32 stageKind, IVideoDriver* driver,
                    bool compileNow);
    ~CGLSLShaderCode() override;

    bool compile();
    bool isCompiled() const { return Compiled; }
    u32 getGLName() const { return Name; }
    void onCompile() override {}
    void onRelease() override {}

private:
    IVideoDriver* Driver;
    u32 Name = 0;
    bool Compiled = false;
    bool Vertex = false;
};

class CGLSLShader : public IShader
{
public:
    CGLSLShader(u16 id, const char* name, const boost::intrusive_ptr<IShaderCode>& vertexCode,
                const boost::intrusive_ptr<IShaderCode>& fragmentCode, IVideoDriver* driver, bool linkNow);
    // An empty program: no codes, no OpenGL program.
    explicit CGLSLShader(IVideoDriver* driver);
    ~CGLSLShader() override;

    bool link();
    bool compileAndLink();
    void onDriverReset() override;
    void serializeAttributes(io::IAttributes*) const override {}
    void deserializeAttributes(io::IAttributes*) override {}

    u32 getGLProgram() const { return Program; }
    bool areUniformsKnown() const { return UniformsKnown; }
    SShaderParameterDef* getDefinitions() { return m_groups[0].Definitions; }

private:
    void releaseTables();

    boost::intrusive_ptr<IShaderCode> VertexCode;
    boost::intrusive_ptr<IShaderCode> FragmentCode;
    u32 Program = 0;
    bool UniformsKnown = false;
};

// Name parsers of the uniform tagging.
u8 parseIndexAfterKeyword(const char* name, const char* keyword);
u8 getShaderParameterSubID(const char* name, u16 semantic);
core::SSharedString getLightParameterName(const char* name);
// Stable partition: definitions of semantics 35 to 64 first; returns their
// number.
u16 moveDriverParametersFirst(SShaderParameterDef* definitions, u16 count);

} // namespace zorvex::video
