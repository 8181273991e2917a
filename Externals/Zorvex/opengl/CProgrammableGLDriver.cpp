// The programmable OpenGL driver: construction, factory, transforms and the
// derived-matrix cache, state restore, pass programs and parameters, the
// uniforms the driver fills and the vertex-stream binding.
#include "zorvex/video/opengl/CProgrammableGLDriver.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "zorvex/IDevice.h"
#include "zorvex/SDeviceCreationParameters.h"
#include "zorvex/SDeviceHooks.h"
#include "zorvex/core/SProcessBufferAllocator.h"
#include "zorvex/core/log.h"
#include "zorvex/core/timer.h"
#include "zorvex/video/CGlobalMaterialParameterManager.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/CTextureManager.h"

namespace zorvex::video {

// Feeds GLSL programs with matrices, parameters, textures and vertex streams. setTransform stores
// a matrix and marks what derives from it in DirtyMask; updateSlot recomputes a derived matrix
// once a uniform asks for it. For a pass, useProgram comes first, since uniform calls act on the
// program in use; commitMaterialFirstRun then sends the ordinary parameters and
// commitMaterialPerDrawRuns the special, global and driver-filled ones. bindVertexStreamsToProgram
// records its enabled arrays in a mask that restoreDriverState replays. The cast below is
// unchecked, so the driver passed in must be of this class.
const detail::CProgrammableGLFunctionPointerSet& getGLFunctions(IVideoDriver* driver)
{
    return static_cast<CProgrammableGLDriver<CGLSLShaderHandler>*>(driver)->gl();
}

// The two macros shorten the out-of-class definitions of the template's members; H is the shader
// handler type.
#define TEMPLATE template <class H>
#define PDRIVER CProgrammableGLDriver<H>

// The shader manager is created here and handed to the base, and the destructor deletes it again.
TEMPLATE PDRIVER::CProgrammableGLDriver(IDevice* device) : Base(device, new CGLSLShaderManager()) {}

TEMPLATE PDRIVER::~CProgrammableGLDriver()
{
    // Everything that owns OpenGL objects goes while the entry points are
    // still there, the renderers among them (their passes hold programs).
    this->destroyDriverResources();
    this->releaseOwnedMaterialRenderers();
    if (this->textureManager)
        this->textureManager->removeTextures(true);
    // The shader manager goes after the renderers, whose passes still refer to its programs.
    // Clearing the pointer keeps the base destructors, which run next, from finding a deleted
    // object.
    delete this->shaderManager;
    this->shaderManager = nullptr;
}

// The version string comes from OpenGL, so the entry points must be loaded and a context current
// by now.
TEMPLATE bool PDRIVER::initHandler()
{
    return Handler.init(reinterpret_cast<const char*>(this->GL.GetString(GL_SHADING_LANGUAGE_VERSION)));
}

TEMPLATE bool PDRIVER::swapHook(int flags)
{
    if (flags)
        this->clearBuffers(flags);
    return true;
}

TEMPLATE void PDRIVER::setTransform(u32 state, const core::CMatrix4<f32>& matrix)
{
    // States from 6 up are ignored, which keeps the index inside the transforms stored here.
    if (state >= 6)
        return;
    // The pending batch is drawn with the view and projection it was
    // appended under, near and far planes included.
    if (state == ETS_VIEW || state == ETS_PROJECTION)
        this->flushPendingBatch();
    // The matrix is kept as given here, while P receives the converted projection.
    // uploadDriverUniforms relies on this: it reads the near and far planes from the unconverted
    // copy and restores M from the world entry.
    this->m_transforms[state] = matrix;
    switch (state) {
    case ETS_VIEW:
        V = matrix;
        DirtyMask |= DIRTY_VIEW;
        break;
    case ETS_WORLD:
        M = matrix;
        DirtyMask |= DIRTY_MODEL;
        break;
    // The conversion works on a copy, as the argument is constant. The render target classes pass
    // the same projection in again after changing the flip state, just to have this conversion
    // repeated.
    case ETS_PROJECTION: {
        core::CMatrix4<f32> adjusted = matrix;
        this->convertProjectionMatrix(adjusted);
        P = adjusted;
        DirtyMask |= DIRTY_PROJECTION;
        break;
    }
    default:
        break;
    }
}

TEMPLATE void PDRIVER::restoreDriverState()
{
    this->restoreRenderState();
    auto& gl = this->GL;
    if (const auto* shader = static_cast<const CGLSLShader*>(this->currentShader)) {
        gl.UseProgram(shader->getGLProgram());
        // The mask of enabled arrays has 32 bits, and shifting by 32 or more would be undefined,
        // so the replay stops there. Locations beyond it are never recorded as enabled and are
        // switched off in the loop that follows.
        const u32 limit = std::min<u32>(MaxVertexAttributes, 32);
        for (u32 i = 0; i < limit; ++i) {
            if (this->m_enabledAttributeMask & (1u << i))
                gl.EnableVertexAttribArray(i);
            else
                gl.DisableVertexAttribArray(i);
        }
        for (u32 i = 32; i < MaxVertexAttributes; ++i)
            gl.DisableVertexAttribArray(i);
    }
    // Each unit is emptied for all four texture types, so no binding from before the restore
    // survives. The call at the end binds the textures among the ordinary parameters of pass 0
    // again.
    for (u32 type = 0; type < 4; ++type)
        for (u32 unit = 0; unit < this->maxTextureUnits; ++unit)
            this->setTexture(unit, nullptr, E_TEXTURE_TYPE(type));
    if (getRendererTechnique(this->currentMaterial, this->currentTechnique))
        commitMaterialFirstRun(0);
}

TEMPLATE void PDRIVER::onShaderDestroyed(const void* shader)
{
    IVideoDriver::onShaderDestroyed(shader);
}

// ---------------------------------------------------------------------------
// Passes

TEMPLATE const CMaterialRenderer::STechnique* PDRIVER::getRendererTechnique(const CMaterial* material,
                                                                           u8 technique) const
{
    if (!material)
        return nullptr;
    const CMaterialRenderer& renderer = *material->getRenderer();
    // An index past the last technique gives null instead of an out-of-range read, and the callers
    // below treat null as nothing to commit.
    return technique < renderer.getTechniqueCount() ? &renderer.getTechnique(technique) : nullptr;
}

// A null shader leaves the current program in place. The comparison with currentShader saves a
// redundant program switch, which is only right as long as each program change also updates that
// pointer.
TEMPLATE void PDRIVER::useProgram(const IShader* shader)
{
    const auto* glsl = static_cast<const CGLSLShader*>(shader);
    if (!glsl || glsl == this->currentShader)
        return;
    this->GL.UseProgram(glsl->getGLProgram());
    this->currentShader = glsl;
}

// Source is the current material or the global parameter manager; both offer a parameter block and
// definitions by index. The range from first to last selects one run of the pass's bindings, and
// the shader's program has to be in use already.
TEMPLATE template <class Source>
void PDRIVER::commitCurrentMaterialParametersAux(CGLSLShader* shader, const Source& source,
                                                 const SShaderParameterBinding* first,
                                                 const SShaderParameterBinding* last)
{
    auto& gl = this->GL;
    const u8* block = source.getParameterBlock();
    u32 unit = 0;
    for (const SShaderParameterBinding* b = first; b != last; ++b) {
        // Bit 15 of the shader parameter selects the group and the low 15 bits the entry in it:
        // 0x8003 is entry 3 of group 1, and 0x0003 is entry 3 of group 0.
        const IShader::SParameterGroup& group = shader->getParameterGroup(u8(b->ShaderParameter >> 15));
        const u16 index = b->ShaderParameter & 0x7FFF;
        const SShaderParameterDef* def = source.getParameterDef(b->Parameter);
        // A binding without a matching uniform, definition or block is passed over, and as this
        // comes before the sampler case it uses up no texture unit.
        if (index >= group.Count || !def || !block)
            continue;
        const SShaderParameterDef& uniform = group.Definitions[index];
        const u8* v = block + def->Offset;
        const GLint location = uniform.Location;
        // Never more elements than the parameter holds.
        const GLsizei n = GLsizei(std::min(uniform.ArraySize ? uniform.ArraySize : 1u, def->ArraySize));
        // The type of the stored parameter decides the call, as it tells how the bytes at v are
        // laid out. For plain values the count is the smaller array size: a uniform of 8 elements
        // fed by a parameter of 3 gets 3.
        switch (def->ValueType) {
        case ESPVT_INT: gl.Uniform1iv(location, n, reinterpret_cast<const GLint*>(v)); break;
        case ESPVT_INT2: gl.Uniform2iv(location, n, reinterpret_cast<const GLint*>(v)); break;
        case ESPVT_INT3: gl.Uniform3iv(location, n, reinterpret_cast<const GLint*>(v)); break;
        case ESPVT_INT4: gl.Uniform4iv(location, n, reinterpret_cast<const GLint*>(v)); break;
        case ESPVT_FLOAT: gl.Uniform1fv(location, n, reinterpret_cast<const GLfloat*>(v)); break;
        case ESPVT_FLOAT2: gl.Uniform2fv(location, n, reinterpret_cast<const GLfloat*>(v)); break;
        case ESPVT_FLOAT3: gl.Uniform3fv(location, n, reinterpret_cast<const GLfloat*>(v)); break;
        case ESPVT_FLOAT4:
        case ESPVT_COLORF: gl.Uniform4fv(location, n, reinterpret_cast<const GLfloat*>(v)); break;
        case ESPVT_FLOAT4X4: {
            // The block holds one pointer per matrix and not the matrix itself, hence the step of
            // a pointer's size. A null pointer reads as the identity.
            auto matrix = [&](GLsizei i) -> const core::CMatrix4<f32>& {
                const auto* cell = shaderparameter::loadHandle<core::CMatrix4<f32>>(v + i * sizeof(void*));
                return cell ? *cell : shaderparameter::identityMatrix();
            };
            if (n == 1) {
                gl.UniformMatrix4fv(location, 1, GL_FALSE, matrix(0).pointer());
            } else {
                // OpenGL wants the array in one piece, so the scattered matrices are packed first,
                // each as 16 floats or 64 bytes. If the allocation fails, the uniform keeps its
                // old value.
                auto* array = static_cast<GLfloat*>(core::allocProcessBuffer(std::size_t(n) * 64));
                for (GLsizei i = 0; array && i < n; ++i)
                    std::memcpy(array + 16 * i, matrix(i).pointer(), 64);
                if (array)
                    gl.UniformMatrix4fv(location, n, GL_FALSE, array);
                core::freeProcessBuffer(array);
            }
            break;
        }
        case ESPVT_COLOR: {
            // Colours are stored as four bytes and sent as four floats, so each takes 16 bytes
            // here. The byte 51 becomes 0.2 and 255 becomes 1.
            auto* array = static_cast<GLfloat*>(core::allocProcessBuffer(std::size_t(n) * 16));
            for (GLsizei i = 0; array && i < 4 * n; ++i)
                array[i] = f32(v[i]) * (1.f / 255.f);
            if (array)
                gl.Uniform4fv(location, n, array);
            core::freeProcessBuffer(array);
            break;
        }
        case ESPVT_LIGHT: uploadLight(shaderparameter::loadHandle<CLight>(v), uniform); break;
        case ESPVT_SAMPLER2D:
        case ESPVT_SAMPLER3D:
        case ESPVT_SAMPLERCUBE:
        case ESPVT_SAMPLERRECT: {
            // The distance from ESPVT_SAMPLER2D doubles as the texture type further down, so the
            // sampler value types must stay in the same order as E_TEXTURE_TYPE.
            const u32 kind = u32(def->ValueType - ESPVT_SAMPLER2D);
            ITexture* t = shaderparameter::loadHandle<ITexture>(v);
            CTextureManager* textures = this->textureManager;
            // Fallback 0 stands in for a parameter without a texture, and fallback 1 for a texture
            // that OpenGL would not take.
            if (!t)
                t = textures ? textures->getFallbackTexture(0, kind) : nullptr;
            else if (t->getFlags() & ITexture::FLAG_BIND_FAILED)
                t = textures ? textures->getFallbackTexture(1, kind) : nullptr;
            boost::intrusive_ptr<ITexture> texture(t);
            // A bias uniform is fed from the same texture parameter but receives its LOD bias, so
            // it binds nothing and takes no unit.
            if (uniform.Semantic == ESPT_TEXTURE_BIAS) {
                gl.Uniform1f(location, texture ? texture->getLODBias() : 0.f);
                break;
            }
            // Until the texture is complete its placeholder is bound, with the sampling state
            // copied over so that filtering and wrapping match the real one.
            if (texture && !(texture->getFlags() & ITexture::FLAG_COMPLETE) && texture->getPlaceholder()) {
                boost::intrusive_ptr<ITexture> placeholder = texture->getPlaceholder();
                placeholder->copySamplingState(texture);
                texture = placeholder;
            }
            const E_TEXTURE_TYPE type = E_TEXTURE_TYPE(texture ? texture->getType() : kind);
            const u32 count = uniform.ArraySize ? uniform.ArraySize : 1u;
            // Each element of a sampler array gets its own unit holding the same texture. With
            // unit at 2 and a count of 3, units 2, 3 and 4 are filled and the next sampler starts
            // at 5.
            for (u32 i = 0; i < count; ++i) {
                this->setTexture(unit + i, texture.get(), type);
                gl.Uniform1i(location, GLint(unit + i));
            }
            unit += count;
            break;
        }
        default: break;
        }
    }
}

TEMPLATE void PDRIVER::commitMaterialFirstRun(u8 p)
{
    const CMaterialRenderer::STechnique* t = getRendererTechnique(this->currentMaterial, this->currentTechnique);
    if (!t || p >= t->PassCount)
        return;
    const CMaterialRenderer::SRenderPass& pass = t->Passes[p];
    auto* shader = static_cast<CGLSLShader*>(pass.Shader.get());
    if (!shader || !shader->getGLProgram() || !pass.Bindings)
        return;
    // This run covers only the ordinary bindings, which end where the special ones begin; the rest
    // waits for commitMaterialPerDrawRuns.
    commitCurrentMaterialParametersAux(shader, *this->currentMaterial, pass.ordinaryBegin(), pass.specialBegin());
}

TEMPLATE void PDRIVER::commitMaterialPerDrawRuns(u8 p, const CVertexStreams& streams, const u8* attributeMap)
{
    const CMaterialRenderer::STechnique* t = getRendererTechnique(this->currentMaterial, this->currentTechnique);
    if (!t || p >= t->PassCount)
        return;
    const CMaterialRenderer::SRenderPass& pass = t->Passes[p];
    auto* shader = static_cast<CGLSLShader*>(pass.Shader.get());
    if (!shader || !shader->getGLProgram())
        return;
    // A pass without bindings still needs its driver-filled uniforms, so only the two parameter
    // runs depend on this test. Special bindings read the material, and those from globalBegin on
    // read the global manager.
    if (pass.Bindings) {
        commitCurrentMaterialParametersAux(shader, *this->currentMaterial, pass.specialBegin(), pass.globalBegin());
        if (this->globalParameters)
            commitCurrentMaterialParametersAux(shader, *this->globalParameters, pass.globalBegin(), pass.end());
    }
    uploadDriverUniforms(shader, streams, attributeMap);
}

TEMPLATE void PDRIVER::uploadLight(const CLight* light, const SShaderParameterDef& d)
{
    // Only semantics 18 to 27 are light values. A missing light sends nothing, so the uniform
    // keeps what it held.
    if (!light || d.Semantic < 18 || d.Semantic > 27)
        return;
    auto& gl = this->GL;
    const core::CMatrix4<f32>& t = light->getAbsoluteTransformation();
    const bool directional = light->Type == ELT_DIRECTIONAL;
    f32 v[4] = {0.f, 0.f, 0.f, 0.f};
    // Vectors go out with the component count the uniform was declared with, 8 for four floats and
    // 7 for three; for other types nothing is sent.
    auto send = [&] {
        if (d.ValueType == 8)
            gl.Uniform4fv(d.Location, 1, v);
        else if (d.ValueType == 7)
            gl.Uniform3fv(d.Location, 1, v);
    };
    auto color = [&](const SColorf& c) {
        v[0] = c.r;
        v[1] = c.g;
        v[2] = c.b;
        v[3] = c.a;
        send();
    };
    switch (d.Semantic) {
    case 18:
    case 20:
        // Elements 8 to 10 are the light's third axis and serve as its direction; elements 12 to
        // 14 are its position. The fourth component tells them apart, 0 for a direction and 1 for
        // a point.
        if (directional || d.Semantic == 20) {
            v[0] = t[8]; v[1] = t[9]; v[2] = t[10]; v[3] = 0.f;
        } else {
            v[0] = t[12]; v[1] = t[13]; v[2] = t[14]; v[3] = 1.f;
        }
        send();
        break;
    case 19:
    case 21: {
        // The object-space value is the transformed point or direction as
        // it is.
        const core::CMatrix4<f32>& n = updateSlot(2);
        // Slot 2 is the inverse of M and so leads from world to object space. A direction leaves
        // out the translation in elements 12 to 14; a point adds it, as its fourth component is 1.
        if (directional) {
            for (u32 r = 0; r < 3; ++r)
                v[r] = n[r] * t[8] + n[4 + r] * t[9] + n[8 + r] * t[10];
            v[3] = 0.f;
        } else {
            for (u32 r = 0; r < 4; ++r)
                v[r] = n[r] * t[12] + n[4 + r] * t[13] + n[8 + r] * t[14] + n[12 + r];
        }
        send();
        break;
    }
    case 22: gl.Uniform3fv(d.Location, 1, light->Attenuation); break;
    case 23: color(light->AmbientColor); break;
    case 24: color(light->DiffuseColor); break;
    case 25: color(light->SpecularColor); break;
    case 26: gl.Uniform1f(d.Location, light->Falloff); break;
    case 27: gl.Uniform1f(d.Location, light->OuterConeAngle); break;
    default: break;
    }
}

// Bit k of DirtyMask says that slot k is stale, so a matrix is computed at most once between
// changes of its inputs. The reference points into Slots, and a later call for the same slot may
// change what it shows.
TEMPLATE const core::CMatrix4<f32>& PDRIVER::updateSlot(u32 k)
{
    // An index past the last slot returns slot 0 as it stands, without refreshing it.
    if (k >= DERIVED_SLOT_COUNT || !(DirtyMask & (1u << k)))
        return Slots[k < DERIVED_SLOT_COUNT ? k : 0];
    ++Recomputes;
    const core::CMatrix4<f32> vm = V * M;
    core::CMatrix4<f32> value;
    // A matrix that has no inverse leaves the slot with its previous value. The stale bit is
    // cleared all the same, so the inversion is tried again only after an input has changed.
    auto inverse = [this, k](const core::CMatrix4<f32>& m, bool transpose) {
        core::CMatrix4<f32> out;
        if (m.getInverse(out))
            Slots[k] = transpose ? out.getTransposed() : out;
    };
    switch (k) {
    case 0: Slots[k] = vm; break;
    case 1: Slots[k] = P * vm; break;
    case 2: inverse(M, false); break;
    case 3: inverse(V, false); break;
    case 4: inverse(V * P, false); break;
    case 5: inverse(vm, false); break;
    case 6: inverse(P * vm, false); break;
    case 7: inverse(M, true); break;
    case 8: inverse(V, true); break;
    case 9: inverse(V * P, true); break;
    case 10: inverse(vm, true); break;
    case 11: inverse(P * vm, true); break;
    case 12: Slots[k] = M.getTransposed(); break;
    case 13: Slots[k] = V.getTransposed(); break;
    case 14: Slots[k] = vm.getTransposed(); break;
    case 15: Slots[k] = (P * vm).getTransposed(); break;
    case 16: inverse(P, false); break;
    case 17: Slots[k] = P.getTransposed(); break;
    case 18: inverse(P, true); break;
    default: break;
    }
    DirtyMask &= ~(1u << k);
    return Slots[k];
}

TEMPLATE void PDRIVER::uploadDriverUniforms(CGLSLShader* shader, const CVertexStreams& streams, const u8* map)
{
    auto& gl = this->GL;
    // Position dequantisation: M becomes M x translate(o) x scale(s).
    bool changedM = false;
    // The map leads from a vertex attribute to a stream index, with 255 for none. The stream's own
    // Attribute then selects both the dequantisation flag and the parameters.
    const u8 e = map[EVA_POSITION];
    if (e != 255 && e < streams.getStreamCount()) {
        const u32 r = streams.getStream(e).Attribute;
        if (r <= streams.getTexCoordDequantCount() && (streams.getFlags() & CVertexStreams::dequantFlag(r)) &&
            streams.getDequantParams()) {
            const CVertexStreams::SDequantParams& q = streams.getDequantParams()[r];
            // The translation has to be worked out first, because it needs the columns before they
            // are scaled. With M as identity, offset 10 and scale 0.5 on x, m[12] becomes 10 and
            // m[0] 0.5, so a stored x of 4 lands at 4 x 0.5 + 10 = 12.
            f32* m = M.pointer();
            for (u32 a = 0; a < 3; ++a)
                m[12 + a] = q.Offset[0] * m[a] + q.Offset[1] * m[4 + a] + q.Offset[2] * m[8 + a] + m[12 + a];
            for (u32 a = 0; a < 3; ++a) {
                m[a] *= q.Scale[0];
                m[4 + a] *= q.Scale[1];
                m[8 + a] *= q.Scale[2];
            }
            // Derived matrices that contain M must follow the adjusted one during this upload.
            DirtyMask |= DIRTY_MODEL;
            changedM = true;
        }
    }
    const core::rect<s32>& vp = this->getCurrentRenderTargetViewport();
    // Both stages' driver-filled uniforms (a GLSL program keeps all of its
    // uniforms in the first).
    for (u8 stage = 0; stage < 2; ++stage) {
        const IShader::SParameterGroup& group = shader->getParameterGroup(stage);
        // Driver-filled uniforms stand at the front of each group, so the count alone bounds the
        // loop.
        for (u16 i = 0; group.Definitions && i < group.DriverFilledCount; ++i) {
            const SShaderParameterDef& d = group.Definitions[i];
            const GLint L = d.Location;
            switch (d.Semantic) {
            case 35: gl.Uniform1f(L, this->m_state.PointSize); break;
            case 36: gl.UniformMatrix4fv(L, 1, GL_FALSE, M.pointer()); break;
            case 37: gl.UniformMatrix4fv(L, 1, GL_FALSE, V.pointer()); break;
            case 38: gl.UniformMatrix4fv(L, 1, GL_FALSE, P.pointer()); break;
            case 58: {
                // The stored projection is used because P has been converted. For planes at 1 and
                // 5, p[10] is 1.25 and p[14] is -1.25, which gives 1.25 / 1.25 = 1 and 1.25 / 0.25
                // = 5. An integer uniform gets the values cut to whole numbers.
                const core::CMatrix4<f32>& p = this->m_transforms[ETS_PROJECTION];
                const f32 zNear = -p[14] / p[10], zFar = -p[14] / (p[10] - 1.f);
                if (d.ValueType == 6) {
                    const f32 v[2] = {zNear, zFar};
                    gl.Uniform2fv(L, 1, v);
                } else if (d.ValueType == 2) {
                    const GLint v[2] = {GLint(zNear), GLint(zFar)};
                    gl.Uniform2iv(L, 1, v);
                }
                break;
            }
            case 59:
            case 60: {
                // The translation of an inverse view matrix is the eye position: slot 3 gives it
                // in world space, and slot 5, the inverse of view times model, in object space.
                const core::CMatrix4<f32>& s = updateSlot(d.Semantic == 59 ? 3 : 5);
                if (d.ValueType == 8)
                    gl.Uniform4fv(L, 1, s.pointer() + 12);
                else
                    gl.Uniform3fv(L, 1, s.pointer() + 12);
                break;
            }
            case 61:
                // The rectangle is sent as integers or floats to match the declared type, position
                // first and then size; for other types nothing is sent.
                if (d.ValueType == 4) {
                    const GLint v[4] = {vp.UpperLeftCorner.X, vp.UpperLeftCorner.Y, vp.getWidth(), vp.getHeight()};
                    gl.Uniform4iv(L, 1, v);
                } else if (d.ValueType == 8) {
                    const f32 v[4] = {f32(vp.UpperLeftCorner.X), f32(vp.UpperLeftCorner.Y), f32(vp.getWidth()),
                                      f32(vp.getHeight())};
                    gl.Uniform4fv(L, 1, v);
                }
                break;
            case 62:
                if (d.ValueType == 2) {
                    const GLint v[2] = {vp.getWidth(), vp.getHeight()};
                    gl.Uniform2iv(L, 1, v);
                } else if (d.ValueType == 6) {
                    const f32 v[2] = {f32(vp.getWidth()), f32(vp.getHeight())};
                    gl.Uniform2fv(L, 1, v);
                }
                break;
            case 63:
                if (d.ValueType == 6) {
                    // This is the size of one pixel when the viewport counts as 1: for 800 by 600
                    // it is 0.00125 by about 0.00167.
                    const f32 v[2] = {1.f / f32(vp.getWidth()), 1.f / f32(vp.getHeight())};
                    gl.Uniform2fv(L, 1, v);
                }
                break;
            case 64: {
                // A float uniform gets seconds and an integer one milliseconds, so 2500 arrives as
                // 2.5 or as 2500.
                const u32 ms = core::getVirtualTime();
                if (d.ValueType == 5)
                    gl.Uniform1f(L, f32(ms) / 1000.f);
                else if (d.ValueType == 1)
                    gl.Uniform1i(L, GLint(ms));
                break;
            }
            default:
                // Semantics 39 to 57 map straight to slots 0 to 18, so 41 asks for slot 2, the
                // inverse of M. The order of the cases in updateSlot therefore must not change on
                // its own.
                if (d.Semantic >= 39 && d.Semantic <= 57)
                    gl.UniformMatrix4fv(L, 1, GL_FALSE, updateSlot(d.Semantic - 39u).pointer());
                break;
            }
        }
    }
    // The dequantisation belongs to this draw's streams only. M goes back to the stored world
    // matrix, and the derived matrices are marked again because some may now hold the adjusted
    // one.
    if (changedM) {
        M = this->m_transforms[ETS_WORLD];
        DirtyMask |= DIRTY_MODEL;
    }
}

namespace {

// These values stand in for attributes without a stream: normals point along z, colours are white,
// tangents point along x and binormals along y. The rest is (0, 0, 0, 1).
void defaultAttributeValue(u32 a, f32 v[4])
{
    v[0] = 0.f;
    v[1] = 0.f;
    v[2] = 0.f;
    v[3] = 1.f;
    if (a == EVA_NORMAL)
        v[2] = 1.f;
    else if (a == EVA_COLOR0 || a == EVA_COLOR1)
        v[0] = v[1] = v[2] = 1.f;
    else if (a >= EVA_TANGENT0 && a <= EVA_TANGENT3)
        v[0] = 1.f;
    else if (a >= EVA_BINORMAL0 && a <= EVA_BINORMAL3)
        v[1] = 1.f;
}

} // namespace

namespace {

// Where a stream starts: its offset from the buffer's client data (or from 0
// in a driver buffer), read as signed, since a driver binding moves the
// offsets back so that the first vertex of its range sits at the buffer start.
const void* streamAddress(const u8* base, u32 offset)
{
    // Going through a signed 32-bit value is what keeps negative offsets working with 64-bit
    // pointers: 0xFFFFFFF0 moves the address back by 16 bytes instead of forward by almost 4 GiB.
    return reinterpret_cast<const void*>(std::uintptr_t(base) + std::uintptr_t(std::intptr_t(s32(offset))));
}

} // namespace

// Goes through the program's attributes and not the streams, so a stream the program does not read
// costs nothing. Arrays that were enabled for an earlier program and are not needed now are
// switched off at the end.
TEMPLATE void PDRIVER::bindVertexStreamsToProgram(CGLSLShader* shader, const CVertexStreams& streams, const u8* map)
{
    auto& gl = this->GL;
    u32 enabled = 0;
    const IBuffer* previous = nullptr;
    const SShaderAttributeEntry* attributes = shader->getAttributes();
    for (u8 i = 0; i < shader->getAttributeCount(); ++i) {
        const SShaderAttributeEntry& entry = attributes[i];
        const u32 a = entry.VertexAttribute;
        if (a > 29)
            continue;
        const u32 L = entry.Location;
        const u8 e = map[a];
        const CVertexStreams::SStream* stream = e != 255 && e < streams.getStreamCount() ? &streams.getStream(e) : nullptr;
        auto* buffer = stream ? static_cast<typename Base::CBuffer*>(stream->Buffer.get()) : nullptr;
        // Without a buffer, or with client memory that is absent, the attribute gets a constant.
        // Its location stays out of the enabled mask, since OpenGL uses the constant only while
        // the array is off.
        if (!buffer || (buffer->getUsage() == EBU_CLIENT && !buffer->getData())) {
            f32 v[4];
            defaultAttributeValue(a, v);
            gl.VertexAttrib4f(L, v[0], v[1], v[2], v[3]);
            continue;
        }
        // Interleaved attributes share one buffer, so consecutive entries with the same buffer
        // skip the upload test and the binding.
        if (buffer != previous) {
            // A dirty buffer with a name is uploaded again, while one without a name goes through
            // bindImpl. That call can turn it into a client-memory buffer, so usage and name are
            // read afresh below.
            if (buffer->isDirty() || (!buffer->getName() && buffer->getUsage() != EBU_CLIENT)) {
                if (buffer->getName())
                    buffer->upload();
                else
                    buffer->bindImpl(false);
            }
            this->bindBufferName(buffer->getType(), buffer->getUsage() == EBU_CLIENT ? 0 : buffer->getName());
            previous = buffer;
        }
        // For client memory the pointer is a real address. For a driver buffer it has to be a
        // plain offset, so the base is null.
        const u8* base = (buffer->getUsage() == EBU_CLIENT || !buffer->getName())
                             ? static_cast<const u8*>(buffer->getData())
                             : nullptr;
        const u32 valueType = stream->ValueType < EVAVT_COUNT ? u32(stream->ValueType) : u32(EVAVT_FLOAT);
        // Integer data is scaled to the unit range, so a colour stored as unsigned byte 255 reads
        // as 1. Positions and skin indices keep their numeric values.
        const bool normalized = valueType != EVAVT_FLOAT && a != EVA_POSITION && a != EVA_SKIN_INDICES;
        gl.VertexAttribPointer(L, stream->ComponentCount, toGL(EGLT_VERTEX_VALUE_TYPE, valueType), normalized,
                               stream->Stride, streamAddress(base, stream->Offset));
        if (L < 32)
            enabled |= 1u << L;
    }
    // Only the differences cause calls: with the old mask 0111 and the new one 0101 the changed
    // bits are 0010, and just array 1 is disabled.
    const u32 changed = enabled ^ this->m_enabledAttributeMask;
    for (u32 i = 0; i < 32; ++i) {
        if (!(changed & (1u << i)))
            continue;
        if (enabled & (1u << i))
            gl.EnableVertexAttribArray(i);
        else
            gl.DisableVertexAttribArray(i);
    }
    this->m_enabledAttributeMask = enabled;
}

// The template bodies live in this source file, so other files can link against them only through
// these explicit instantiations. A new handler type or a new parameter source needs its own line
// here.
template class CProgrammableGLDriver<CGLSLShaderHandler>;
template void CProgrammableGLDriver<CGLSLShaderHandler>::commitCurrentMaterialParametersAux<CMaterial>(
    CGLSLShader*, const CMaterial&, const SShaderParameterBinding*, const SShaderParameterBinding*);
template void CProgrammableGLDriver<CGLSLShaderHandler>::commitCurrentMaterialParametersAux<CGlobalMaterialParameterManager>(
    CGLSLShader*, const CGlobalMaterialParameterManager&, const SShaderParameterBinding*, const SShaderParameterBinding*);

// ---------------------------------------------------------------------------
// Desktop driver and factory

CDesktopGLSLDriver::~CDesktopGLSLDriver() = default;

// Clears like the version in the template but returns false where that one returns true.
bool CDesktopGLSLDriver::swapHook(int flags)
{
    if (flags)
        clearBuffers(flags);
    return false;
}

// Without a device the driver starts with a size of 0 by 0 and no stencil buffer. If
// initialisation fails, the only reference is dropped here and the caller gets null.
IVideoDriver* createDesktopGLSLDriver(IDevice* device)
{
    CDesktopGLSLDriver* driver = new CDesktopGLSLDriver(device);
    core::dimension2d<s32> size(0, 0);
    bool flag = false;
    if (device) {
        const SDeviceCreationParameters& params = device->getCreationParameters();
        size = core::dimension2d<s32>(s32(params.WindowSize.Width), s32(params.WindowSize.Height));
        flag = params.Stencilbuffer;
    }
    if (!driver->genericDriverInit(size, flag)) {
        driver->drop();
        return nullptr;
    }
    return driver;
}

// Only stores the factory's address in the device hooks; no driver is created and no OpenGL call
// is made at this point.
void registerDesktopGLSLDriver()
{
    getDeviceHooks().createOpenGLDriver = &createDesktopGLSLDriver;
}

} // namespace zorvex::video
