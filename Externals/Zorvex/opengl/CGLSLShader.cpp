// GLSL version check, stages, programs and the uniform tagging done while
// linking.
#include "zorvex/video/opengl/CGLSLShader.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zorvex/core/log.h"
#include "zorvex/video/EVideoEnums.h"
#include "zorvex/video/IVideoDriver.h"
#include "zorvex/video/opengl/CProgrammableGLFunctionPointerSet.h"

namespace zorvex::video {

// ---------------------------------------------------------------------------
// GLSL handler

u32 CGLSLShaderHandler::parseVersion(const char* text, char* cut, u32 cutSize)
{
    // The output starts as an empty string so that the early return for null or empty text still
    // leaves a terminated result. A cutSize of 0 means cut is not touched.
    if (cutSize)
        cut[0] = '\0';
    if (!text || !*text)
        return 0;
    std::string s = text;
    const std::size_t dot = s.find('.');
    // A dot at position 0 is excluded because dot - 1 would wrap around. Text without a usable dot
    // is kept whole.
    if (dot != std::string::npos && dot > 0) {
        std::size_t end = s.find_first_of(" \t", dot);
        // Keeps one character before the dot and everything up to the next space or tab. For "GLSL
        // 4.60 build 7" the dot is at 6, the blank at 9, so four characters from 5 on give "4.60".
        s = s.substr(dot - 1, end == std::string::npos ? std::string::npos : end - (dot - 1));
    }
    if (cutSize) {
        // strncpy writes no terminator when the source fills the space, so the last byte is set by
        // hand.
        std::strncpy(cut, s.c_str(), cutSize - 1);
        cut[cutSize - 1] = '\0';
    }
    // strtof would also accept leading blanks and words such as "inf" or "nan". Testing the first
    // character turns those into 0, which is rejected below; a minus sign passes here but fails
    // the value > 0 test.
    const f32 value = std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '-' ? std::strtof(s.c_str(), nullptr) : 0.f;
    // Infinite or too large for major x 100 + minor to fit: no version.
    if (!(value > 0.f) || !std::isfinite(value) || value >= 42949672.f)
        return 0;
    // Whole part x 100 plus the fraction's tenths rounded up, both in single
    // precision: "1.00" is 100, "1.20" (whose fraction is a little above
    // 0.2 as a float) is 103.
    const f32 whole = std::floor(value);
    // Rounding up absorbs fractions that fall just short as floats: "4.60" leaves slightly less
    // than 0.6, which becomes 6 and gives 406.
    const f32 tenths = std::ceil((value - whole) * 10.f);
    return u32(whole) * 100 + u32(tenths);
}

// Succeeds only from major version 1 on, since a whole part of 0 gives at most 10. Version is
// stored either way, so after a failure it holds 0 or that small number.
bool CGLSLShaderHandler::init(const char* versionText)
{
    char cut[64];
    Version = parseVersion(versionText, cut, sizeof(cut));
    if (Version > 99) {
        core::logTextWithHint("    GLSL version", cut, ELL_INFORMATION);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Stages

CGLSLShaderCode::CGLSLShaderCode(const char* codeName, const char* const* sources, u32 stageKind,
                                 IVideoDriver* driver, bool compileNow)
    : IShaderCode(codeName), Driver(driver), Vertex(stageKind == 4)
{
    const auto& gl = getGLFunctions(driver);
    // Stage kind 4 makes a vertex shader; every other value makes a fragment shader.
    Name = gl.CreateShader(Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    GLsizei count = 0;
    // The source array must end with a null pointer, as this is the only way its length is found.
    // A null array counts as zero strings.
    while (sources && sources[count])
        ++count;
    // The null length array tells GL that each string is null-terminated.
    gl.ShaderSource(Name, count, sources, nullptr);
    if (compileNow)
        compile();
}

CGLSLShaderCode::~CGLSLShaderCode()
{
    // GL only flags a shader that is still attached to a program and frees it once it is detached,
    // so a stage may go before the program that uses it.
    if (Name)
        getGLFunctions(Driver).DeleteShader(Name);
}

// Returns true only for the call that actually compiles the stage. False means either a failure or
// that it was compiled before, so callers can't take it as an error by itself. A failed stage
// keeps Compiled unset and can be tried again.
bool CGLSLShaderCode::compile()
{
    if (Compiled)
        return false;
    const auto& gl = getGLFunctions(Driver);
    gl.CompileShader(Name);
    GLint status = 0, length = 0;
    gl.GetShaderiv(Name, GL_COMPILE_STATUS, &status);
    gl.GetShaderiv(Name, GL_INFO_LOG_LENGTH, &length);
    // One extra zeroed byte keeps the log a valid empty string when GL reports no text.
    std::vector<char> log(std::size_t(length > 0 ? length : 0) + 1, '\0');
    if (status) {
        // The reported length includes the terminator, so 1 means an empty log. Text from a
        // successful compile is logged only if it contains "WARNING" in capitals.
        if (length > 1) {
            gl.GetShaderInfoLog(Name, length, nullptr, log.data());
            if (std::strstr(log.data(), "WARNING"))
                core::logf(ELL_WARNING, "GLSL %s shader program have warnings\n%s", Vertex ? "vertex" : "fargment",
                           log.data());
        }
        Compiled = true;
        return true;
    }
    if (length > 0)
        gl.GetShaderInfoLog(Name, length, nullptr, log.data());
    core::logf(ELL_ERROR, "GLSL %s shader failed to compile\n%s", Vertex ? "vertex" : "fargment", log.data());
    return false;
}

// ---------------------------------------------------------------------------
// Programs

CGLSLShader::CGLSLShader(u16 id, const char* shaderName, const boost::intrusive_ptr<IShaderCode>& vertexCode,
                         const boost::intrusive_ptr<IShaderCode>& fragmentCode, IVideoDriver* driver, bool linkNow)
    : IShader(id, shaderName, driver), VertexCode(vertexCode), FragmentCode(fragmentCode)
{
    const auto& gl = getGLFunctions(driver);
    Program = gl.CreateProgram();
    // A null stage, or one of another IShaderCode type, gives a null cast and is simply not
    // attached.
    if (auto* v = dynamic_cast<CGLSLShaderCode*>(VertexCode.get()))
        gl.AttachShader(Program, v->getGLName());
    if (auto* f = dynamic_cast<CGLSLShaderCode*>(FragmentCode.get()))
        gl.AttachShader(Program, f->getGLName());
    // Without linkNow the program stays unlinked until compileAndLink() or link() is called. After
    // a failed link the name is zeroed so that the destructor doesn't delete it again.
    if (linkNow && !link()) {
        gl.DeleteProgram(Program);
        Program = 0;
    }
}

CGLSLShader::CGLSLShader(IVideoDriver* driver) : IShader(0, "", driver) {}

CGLSLShader::~CGLSLShader()
{
    if (Program)
        getGLFunctions(m_driver).DeleteProgram(Program);
    releaseTables();
}

// Frees both arrays that link() allocates and resets pointers and counts, so it can run
// repeatedly: on each relink and again from the destructor.
void CGLSLShader::releaseTables()
{
    delete[] m_attributes;
    delete[] m_groups[0].Definitions;
    m_attributes = nullptr;
    m_groups[0] = SParameterGroup();
    m_attributeCount = 0;
}

// Drops the GL program and this object's references to its stages. The attribute and parameter
// tables are left in place until releaseTables() runs.
void CGLSLShader::onDriverReset()
{
    if (Program)
        getGLFunctions(m_driver).DeleteProgram(Program);
    Program = 0;
    VertexCode.reset();
    FragmentCode.reset();
}

// The compile() results are ignored because false also stands for "already compiled". A stage that
// really failed makes the GL link fail, and link() reports that.
bool CGLSLShader::compileAndLink()
{
    if (auto* v = dynamic_cast<CGLSLShaderCode*>(VertexCode.get()))
        v->compile();
    if (auto* f = dynamic_cast<CGLSLShaderCode*>(FragmentCode.get()))
        f->compile();
    return link();
}

bool CGLSLShader::link()
{
    const auto& gl = getGLFunctions(m_driver);
    gl.LinkProgram(Program);
    GLint status = 0, length = 0;
    gl.GetProgramiv(Program, GL_LINK_STATUS, &status);
    gl.GetProgramiv(Program, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> log(std::size_t(length > 0 ? length : 0) + 1, '\0');
    // This exit comes before releaseTables(), so a failed relink leaves the tables of the earlier
    // link in place.
    if (!status) {
        if (length > 0)
            gl.GetProgramInfoLog(Program, length, nullptr, log.data());
        core::logf(ELL_ERROR, "%s : GLSL shader program failed to link\n%s", getName(), log.data());
        m_valid = false;
        return false;
    }
    if (length > 1) {
        gl.GetProgramInfoLog(Program, length, nullptr, log.data());
        core::logf(ELL_WARNING, "%s : GLSL shader program has warnings\n%s", getName(), log.data());
    }
    GLint attributeCount = 0, uniformCount = 0, attributeLength = 0, uniformLength = 0;
    gl.GetProgramiv(Program, GL_ACTIVE_ATTRIBUTES, &attributeCount);
    gl.GetProgramiv(Program, GL_ACTIVE_UNIFORMS, &uniformCount);
    // From here on the old tables are gone; the error exits below leave them empty.
    releaseTables();
    m_vertexAttributeMask = 0;
    gl.GetProgramiv(Program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &attributeLength);
    if (uniformCount > 0 && attributeLength == 0) {
        core::logTextWithHint(getName(), "failed to find attribute information", ELL_ERROR);
        m_valid = false;
        return false;
    }
    gl.GetProgramiv(Program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &uniformLength);
    if (uniformLength == 0) {
        core::logTextWithHint(getName(), "failed to find uniform information", ELL_ERROR);
        m_valid = false;
        return false;
    }
    // The counts are stored as u8 and u16. Without the clamp, 256 attributes would be stored as 0
    // while the array held 256 entries.
    attributeCount = attributeCount < 0 ? 0 : attributeCount > 255 ? 255 : attributeCount;
    uniformCount = uniformCount < 0 ? 0 : uniformCount > 0xFFFF ? 0xFFFF : uniformCount;
    m_attributes = attributeCount ? new SShaderAttributeEntry[std::size_t(attributeCount)] : nullptr;
    m_attributeCount = u8(attributeCount);
    // One buffer serves both loops, so it is sized for the longer of the two name limits.
    std::vector<char> nameBuffer(std::size_t(std::max(attributeLength, uniformLength)) + 1);
    for (GLint i = 0; i < attributeCount; ++i) {
        GLint size = 0;
        GLenum type = 0;
        nameBuffer[0] = '\0';
        gl.GetActiveAttrib(Program, GLuint(i), GLsizei(nameBuffer.size()), nullptr, &size, &type, nameBuffer.data());
        const u8 attribute = getVertexAttributeFromName(nameBuffer.data());
        // Skipped attributes keep their default-constructed entry, so the table can have gaps and
        // its index is the GL attribute index. The limit also keeps the shift below within 32
        // bits.
        if (attribute > 29)
            continue;
        SShaderAttributeEntry& entry = m_attributes[i];
        entry.Name = core::SSharedString(nameBuffer.data());
        entry.VertexAttribute = attribute;
        entry.Location = u16(gl.GetAttribLocation(Program, nameBuffer.data()));
        // Attribute 3, for example, sets bit 0x8.
        m_vertexAttributeMask |= 1u << attribute;
    }
    SShaderParameterDef* definitions = uniformCount ? new SShaderParameterDef[std::size_t(uniformCount)] : nullptr;
    m_groups[0].Definitions = definitions;
    m_groups[0].Count = u16(uniformCount);
    for (GLint j = 0; j < uniformCount; ++j) {
        GLint size = 0;
        GLenum type = 0;
        nameBuffer[0] = '\0';
        gl.GetActiveUniform(Program, GLuint(j), GLsizei(nameBuffer.size()), nullptr, &size, &type, nameBuffer.data());
        SShaderParameterDef& d = definitions[j];
        // Booleans share the codes of integers of the same width. The samplers must stay
        // contiguous at 12 to 15, since the semantic fallback below tests that range; unlisted
        // types get 255.
        switch (type) {
        case GL_INT: case GL_BOOL: d.ValueType = 1; break;
        case GL_INT_VEC2: case GL_BOOL_VEC2: d.ValueType = 2; break;
        case GL_INT_VEC3: case GL_BOOL_VEC3: d.ValueType = 3; break;
        case GL_INT_VEC4: case GL_BOOL_VEC4: d.ValueType = 4; break;
        case GL_FLOAT: d.ValueType = 5; break;
        case GL_FLOAT_VEC2: d.ValueType = 6; break;
        case GL_FLOAT_VEC3: d.ValueType = 7; break;
        case GL_FLOAT_VEC4: d.ValueType = 8; break;
        case GL_FLOAT_MAT2: d.ValueType = 9; break;
        case GL_FLOAT_MAT3: d.ValueType = 10; break;
        case GL_FLOAT_MAT4: d.ValueType = 11; break;
        case GL_SAMPLER_2D: d.ValueType = 12; break;
        case GL_SAMPLER_3D: d.ValueType = 13; break;
        case GL_SAMPLER_CUBE: d.ValueType = 14; break;
        case GL_SAMPLER_2D_RECT_ARB: d.ValueType = 15; break;
        default: d.ValueType = 255; break;
        }
        u8 semantic = getShaderParameterTypeFromName(nameBuffer.data());
        // An unrecognized name is classified by type: samplers become semantic 2, everything else
        // 0. This must be settled before the SubID lookup, which picks its keyword by semantic. A
        // 2D sampler falling back this way with the name "texture3" gets SubID 3.
        if (semantic == 255)
            semantic = (d.ValueType >= 12 && d.ValueType <= 15) ? 2 : 0;
        d.Semantic = semantic;
        d.Location = gl.GetUniformLocation(Program, nameBuffer.data());
        d.SubID = getShaderParameterSubID(nameBuffer.data(), semantic);
        d.ArraySize = u32(size);
        d.Name = core::SSharedString(nameBuffer.data());
    }
    updateLowestLightIndex();
    UniformsKnown = true;
    // Reorders the array in place, so indices into the definitions are settled only after this
    // call.
    m_groups[0].DriverFilledCount = moveDriverParametersFirst(definitions, u16(uniformCount));
    return true;
}

// ---------------------------------------------------------------------------
// Name parsers

u8 parseIndexAfterKeyword(const char* name, const char* keyword)
{
    // The name is lowercased but the keyword is not, so keywords must be passed in lower case. 255
    // means that the keyword or a number after it was not found.
    if (!name || !keyword)
        return 255;
    std::string lower = name;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = lower.find(keyword);
    if (at == std::string::npos)
        return 255;
    std::size_t p = at + std::strlen(keyword);
    // The digits need not follow the keyword directly: "lightColor2" with "light" gives 2. Digits
    // before the keyword are ignored.
    while (p < lower.size() && !std::isdigit(static_cast<unsigned char>(lower[p])))
        ++p;
    if (p >= lower.size())
        return 255;
    u8 value = 0;
    // The value is kept in a u8 and wraps: "light256" runs through 2 and 25 to 0. A written 255
    // can't be told from "not found".
    while (p < lower.size() && std::isdigit(static_cast<unsigned char>(lower[p])))
        value = u8(value * 10 + (lower[p++] - '0'));
    return value;
}

u8 getShaderParameterSubID(const char* name, u16 semantic)
{
    // The second keyword is tried only if the first yields no number, and the fallback applies if
    // both fail.
    auto first = [name](const char* a, const char* b, u8 fallback) {
        u8 v = parseIndexAfterKeyword(name, a);
        if (v == 255 && b)
            v = parseIndexAfterKeyword(name, b);
        return v == 255 ? fallback : v;
    };
    if (semantic == 2 || semantic == 34)
        return first("sampler", "texture", 0);
    // The fallback is 255 here, so a bone name without a number stays distinct from index 0. In
    // the other groups a missing number means 0.
    if (semantic == 14)
        return first("bonequat", "bone_quat", 255);
    if (semantic >= 18 && semantic <= 28)
        return first("light", nullptr, 0);
    if (semantic >= 30 && semantic <= 32)
        return first("fog", nullptr, 0);
    if (semantic == 33)
        return first("clipplane", "clip_plane", 0);
    return 255;
}

// Reduces a name to "light" plus its first number after that word: "g_Light2Color" becomes
// "light2" and "lightPos" becomes "light". The digits are copied as text, so large numbers don't
// wrap. Null, or a name without "light", gives a default-constructed string.
core::SSharedString getLightParameterName(const char* name)
{
    if (!name)
        return core::SSharedString();
    std::string lower = name;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = lower.find("light");
    if (at == std::string::npos)
        return core::SSharedString();
    std::size_t p = at + 5;
    while (p < lower.size() && !std::isdigit(static_cast<unsigned char>(lower[p])))
        ++p;
    std::string result = "light";
    while (p < lower.size() && std::isdigit(static_cast<unsigned char>(lower[p])))
        result += lower[p++];
    return core::SSharedString(result.c_str());
}

// Stable partition that puts semantics 35 to 64 in front and returns how many there are. Semantics
// 5, 40, 0, 64 become 40, 64, 5, 0 with a result of 2.
u16 moveDriverParametersFirst(SShaderParameterDef* definitions, u16 count)
{
    if (!definitions || count == 0)
        return 0;
    // The passes read from a copy because they overwrite the array. Their conditions must stay
    // exact opposites, so that each entry is written back once.
    std::vector<SShaderParameterDef> copy(definitions, definitions + count);
    u16 out = 0;
    for (const SShaderParameterDef& d : copy)
        if (d.Semantic >= 35 && d.Semantic <= 64)
            definitions[out++] = d;
    const u16 front = out;
    for (const SShaderParameterDef& d : copy)
        if (!(d.Semantic >= 35 && d.Semantic <= 64))
            definitions[out++] = d;
    return front;
}

} // namespace zorvex::video
