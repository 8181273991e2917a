#pragma once
// The OpenGL driver's shader manager: GLSL stage files turned into linked
// programs, each stage preceded by the runtime compile options, the
// precision preamble, driver defines, "glsl.config" and the caller's
// defines.
#include "zorvex/video/CProgrammableShaderManager.h"

namespace zorvex::io {
class IReadFile;
}

namespace zorvex::video {

class CGLSLShaderManager : public CProgrammableShaderManager
{
public:
    static constexpr u32 RUNTIME_OPTIONS_SIZE = 128;
    // The precision preamble. The GL_ES lines of the mobile form are left
    // out: desktop compilers reject a macro named GL_ES.
    static const char* const PrecisionPreamble;

    CGLSLShaderManager();
    ~CGLSLShaderManager() override;

    // Refuses (and logs) a text that does not fit the 128-byte buffer.
    void setRuntimeCompileOptions(char* options) override;
    const char* getRuntimeCompileOptions() const override { return m_runtimeOptions; }
    boost::intrusive_ptr<IShader> createEmptyShader(const char* name) override;

    boost::intrusive_ptr<IShader> createShader(const char* name, const char* vertexPath, const char* vertexDefines,
                                               const char* fragmentPath, const char* fragmentDefines,
                                               io::IReadFile* vertexFile = nullptr,
                                               io::IReadFile* fragmentFile = nullptr);
    boost::intrusive_ptr<IShader> createShader(const char* name, const boost::intrusive_ptr<IShaderCode>& vertexCode,
                                               const boost::intrusive_ptr<IShaderCode>& fragmentCode);
    // One program from texts held in memory (built-in programs).
    boost::intrusive_ptr<IShader> createShaderFromSource(const char* name, const char* vertexText,
                                                         const char* fragmentText);
    boost::intrusive_ptr<IShaderCode> loadShaderCode(const char* path, u32 stageKind, const char* defines,
                                                     io::IReadFile* file);

    // Reads "glsl.config" when it was not read yet.
    void loadConfiguration();
    // '^' becomes a line feed (the file may be written on one line).
    static void convertConfigurationText(char* text, s32 length);

private:
    boost::intrusive_ptr<IShaderCode> compileStage(const char* codeName, const char* text, u32 stageKind,
                                                   const char* defines);
    char m_runtimeOptions[RUNTIME_OPTIONS_SIZE] = {};
};

} // namespace zorvex::video
