// The GLSL shader manager: stage files with their preamble texts compiled
// and linked into registered programs, and "glsl.config".
#include "zorvex/video/opengl/CGLSLShaderManager.h"

#include <cstring>
#include <string>
#include <vector>

#include "zorvex/core/log.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/io/IReadFile.h"
#include "zorvex/video/IVideoDriver.h"
#include "zorvex/video/opengl/CGLSLShader.h"

namespace zorvex::video {

namespace {
// Turns GLSL text into compiled stages and linked programs, and registers each finished program
// under its name. Stage files and texts held in memory both pass through compileStage, which puts
// the shared options, preamble and defines in front of the stage text, and then reach the
// createShader overload that links two stages. A program name that is already registered cuts this
// short and returns the existing program. The configuration is loaded on demand before a stage is
// compiled, because compileStage only reads it. Failures come back as null pointers.
bool g_configurationWarned = false;
}

// Each qualifier gets an empty macro only if no macro of that name exists yet, so the runtime
// options, which stand earlier in the source list, can define their own.
const char* const CGLSLShaderManager::PrecisionPreamble =
    "#ifndef lowp\n#define lowp\n#endif\n#ifndef mediump\n#define mediump\n#endif\n#ifndef highp\n#define "
    "highp\n#endif\n";

CGLSLShaderManager::CGLSLShaderManager() = default;

CGLSLShaderManager::~CGLSLShaderManager()
{
    // Programs first: they hold the OpenGL objects of their stages.
    removeAllShaders(true);
    removeAllShaderCodes(true);
}

// A null pointer counts as an empty string and clears the options. Text that does not fit together
// with its terminator is refused as a whole, and the previous options stay in force.
void CGLSLShaderManager::setRuntimeCompileOptions(char* options)
{
    const char* text = options ? options : "";
    const std::size_t length = std::strlen(text);
    if (length >= RUNTIME_OPTIONS_SIZE) {
        core::logf(ELL_ERROR, "runtime compile options too long (%u characters, at most %u)", unsigned(length),
                   unsigned(RUNTIME_OPTIONS_SIZE - 1));
        return;
    }
    std::memcpy(m_runtimeOptions, text, length + 1);
}

boost::intrusive_ptr<IShader> CGLSLShaderManager::createEmptyShader(const char*)
{
    return boost::intrusive_ptr<IShader>(new CGLSLShader(m_driver));
}

// A preprocessor directive ends at its newline, so the caret lets one line of text carry several:
// "#define A^#define B" becomes two directives. The length does not change, so the conversion
// works in place.
void CGLSLShaderManager::convertConfigurationText(char* text, s32 length)
{
    for (s32 i = 0; text && i < length; ++i)
        if (text[i] == '^')
            text[i] = '\n';
}

void CGLSLShaderManager::loadConfiguration()
{
    // A length of -1 marks a configuration that has not been set yet. With any other value the
    // existing one is kept, even if it is empty.
    if (m_configurationLength != -1)
        return;
    io::IReadFile* file = m_fileSystem ? m_fileSystem->createAndOpenFile("glsl.config") : nullptr;
    if (!file) {
        // The length is still -1 on this path, so the next call looks for the file again; the flag
        // only keeps the warning from repeating.
        if (!g_configurationWarned) {
            core::logf(ELL_WARNING, "%s not found; if you do not need one, create an empty one", "glsl.config");
            g_configurationWarned = true;
        }
        return;
    }
    const s32 size = file->getSize() > 0 ? file->getSize() : 0;
    std::vector<char> text(std::size_t(size) + 1, '\0');
    const s32 read = size ? file->read(text.data(), u32(size)) : 0;
    file->drop();
    const s32 length = read > 0 ? read : 0;
    // The text is cut at the number of characters really read, so a failed read ends as an empty
    // configuration.
    text[std::size_t(length)] = '\0';
    convertConfigurationText(text.data(), length);
    setConfiguration(text.data(), length);
}

boost::intrusive_ptr<IShaderCode> CGLSLShaderManager::compileStage(const char* codeName, const char* text,
                                                                   u32 stageKind, const char* defines)
{
    const u32 options = m_driver ? m_driver->getFeatureFlags() : 0;
    // The order counts, since a macro has to be defined before the text that uses it. The newline
    // entry keeps defines that lack a final line break from running into the first line of the
    // stage text, and the null entry closes the list.
    const char* sources[] = {
        m_runtimeOptions,
        PrecisionPreamble,
        (options & 0x400) ? "#define ZORVEX_USE_HIGHP\n" : "",
        (options & 0x800) ? "#define ZORVEX_USE_BIAS\n" : "",
        (options & 0x1000) ? "#define ZORVEX_FORCE_USE_BIAS\n" : "",
        m_configuration ? m_configuration : "",
        defines ? defines : "",
        "\n",
        text,
        nullptr,
    };
    boost::intrusive_ptr<CGLSLShaderCode> code(new CGLSLShaderCode(codeName, sources, stageKind, m_driver, true));
    if (!code->isCompiled())
        return nullptr;
    return code;
}

boost::intrusive_ptr<IShaderCode> CGLSLShaderManager::loadShaderCode(const char* path, u32 stageKind,
                                                                     const char* defines, io::IReadFile* file)
{
    loadConfiguration();
    // The lookup name joins path, defines and configuration, so one file compiled with different
    // defines is told apart: "a.vert" with "#define X" is looked up as "a.vert#define X" followed
    // by the configuration.
    std::string codeName = path ? path : "";
    codeName += defines ? defines : "";
    if (m_configuration)
        codeName += m_configuration;
    if (m_codes.getId(codeName.c_str()) != 0xffff)
        return getShaderCode(codeName.c_str());
    io::IReadFile* opened = nullptr;
    // A file passed in by the caller is read but not dropped here; only one opened by this method
    // is released by it.
    if (!file) {
        opened = (m_fileSystem && path) ? m_fileSystem->createAndOpenFile(path) : nullptr;
        if (!opened)
            return nullptr;
        file = opened;
    }
    const s32 size = file->getSize() > 0 ? file->getSize() : 0;
    std::vector<char> text(std::size_t(size) + 1, '\0');
    const s32 read = size ? file->read(text.data(), u32(size)) : 0;
    if (opened)
        opened->drop();
    // An empty file passes, as 0 of 0 characters were read, while a short or failed read is
    // refused so that no truncated stage gets compiled.
    if (read < size) {
        core::logf(ELL_ERROR, "error reading %s", path ? path : "");
        return nullptr;
    }
    return compileStage(codeName.c_str(), text.data(), stageKind, defines);
}

boost::intrusive_ptr<IShader> CGLSLShaderManager::createShader(const char* shaderName,
                                                               const boost::intrusive_ptr<IShaderCode>& vertexCode,
                                                               const boost::intrusive_ptr<IShaderCode>& fragmentCode)
{
    // A registered name wins over the stages passed in, which are then not even tested for null.
    const u16 existing = getShaderId(shaderName);
    if (existing != 0xffff)
        return getShader(existing);
    if (!vertexCode || !fragmentCode)
        return nullptr;
    boost::intrusive_ptr<CGLSLShader> shader(
        new CGLSLShader(getNextFreeId(), shaderName, vertexCode, fragmentCode, m_driver, true));
    // The id 0xffff means that there is none. Such a program is given up like an invalid one, and
    // the smart pointer releases it on return.
    if (shader->getId() == 0xffff || !shader->isValid())
        return nullptr;
    if (!addShader(shaderName, shader))
        return nullptr;
    return shader;
}

boost::intrusive_ptr<IShader> CGLSLShaderManager::createShader(const char* shaderName, const char* vertexPath,
                                                               const char* vertexDefines, const char* fragmentPath,
                                                               const char* fragmentDefines,
                                                               io::IReadFile* vertexFile, io::IReadFile* fragmentFile)
{
    // Testing the name here spares opening and compiling both files; the overload called at the
    // end tests it once more.
    const u16 existing = getShaderId(shaderName);
    if (existing != 0xffff)
        return getShader(existing);
    boost::intrusive_ptr<IShaderCode> vertex = loadShaderCode(vertexPath, 4, vertexDefines, vertexFile);
    if (!vertex)
        return nullptr;
    boost::intrusive_ptr<IShaderCode> fragment = loadShaderCode(fragmentPath, 14, fragmentDefines, fragmentFile);
    if (!fragment)
        return nullptr;
    return createShader(shaderName, vertex, fragment);
}

boost::intrusive_ptr<IShader> CGLSLShaderManager::createShaderFromSource(const char* shaderName,
                                                                         const char* vertexText,
                                                                         const char* fragmentText)
{
    const u16 existing = getShaderId(shaderName);
    if (existing != 0xffff)
        return getShader(existing);
    loadConfiguration();
    std::string base = shaderName ? shaderName : "";
    // In-memory stages are compiled without looking for an existing code, under names made from
    // the program's: "sky" gives "sky.vert" and "sky.frag".
    boost::intrusive_ptr<IShaderCode> vertex = compileStage((base + ".vert").c_str(), vertexText, 4, nullptr);
    if (!vertex)
        return nullptr;
    boost::intrusive_ptr<IShaderCode> fragment = compileStage((base + ".frag").c_str(), fragmentText, 14, nullptr);
    if (!fragment)
        return nullptr;
    return createShader(shaderName, vertex, fragment);
}

} // namespace zorvex::video
