#pragma once
// The programmable OpenGL driver: GLSL programs, the working transforms with
// the cache of derived matrices, the uniforms the driver fills itself and
// the binding of vertex streams to program attributes.
#include <map>
#include <vector>

#include "zorvex/video/CMaterial.h"
#include "zorvex/video/opengl/CCommonGLDriver.h"
#include "zorvex/video/opengl/CGLSLShader.h"
#include "zorvex/video/opengl/CGLSLShaderManager.h"

namespace zorvex::video {

template <class ShaderHandler>
class CProgrammableGLDriver
    : public CCommonGLDriver<CProgrammableGLDriver<ShaderHandler>, detail::CProgrammableGLFunctionPointerSet>
{
public:
    using Base = CCommonGLDriver<CProgrammableGLDriver<ShaderHandler>, detail::CProgrammableGLFunctionPointerSet>;
    static constexpr u32 DERIVED_SLOT_COUNT = 19;
    static constexpr u32 DIRTY_MODEL = 0xDCE7;
    static constexpr u32 DIRTY_VIEW = 0xEF7B;
    static constexpr u32 DIRTY_PROJECTION = 0x78A52;

    explicit CProgrammableGLDriver(IDevice* device);
    ~CProgrammableGLDriver() override;

    u32 getDriverType() const override { return 120; }
    u32 getShadingLanguageVersion() const override { return 120; }
    void setTransform(u32 state, const core::CMatrix4<f32>& matrix) override;
    void restoreDriverState() override;
    u32 getImplementationConstant() const override { return 6; }
    void onShaderDestroyed(const void* shader) override;
    // Clears the requested buffers; true here, false for the desktop driver.
    virtual bool swapHook(int flags);

    ShaderHandler& getShaderHandler() { return Handler; }
    CGLSLShaderManager* getGLSLShaderManager() const { return static_cast<CGLSLShaderManager*>(this->shaderManager); }
    u32 getMaxVertexAttributes() const { return MaxVertexAttributes; }
    // Working transform: 0 V, 1 M, 2 P (the converted projection).
    const core::CMatrix4<f32>& getWorkingTransform(u32 state) const { return state == 0 ? V : state == 1 ? M : P; }
    const core::CMatrix4<f32>& getDerivedMatrix(u32 slot) const { return Slots[slot < DERIVED_SLOT_COUNT ? slot : 0]; }
    u32 getDirtyMask() const { return DirtyMask; }
    // Number of derived-matrix recomputations so far.
    u32 getRecomputeCount() const { return Recomputes; }

    // --- passes of material renderers -----------------------------------
    // The technique of the current material's renderer, or null for an
    // id-only material or a technique the renderer lacks.
    const CMaterialRenderer::STechnique* getRendererTechnique(const CMaterial* material, u8 technique) const;
    // Commits a run of bindings from a parameter source (a material or the
    // global parameters) into the program in use.
    template <class Source>
    void commitCurrentMaterialParametersAux(CGLSLShader* shader, const Source& source,
                                            const SShaderParameterBinding* first, const SShaderParameterBinding* last);
    // The first run of pass p of the current material.
    void commitMaterialFirstRun(u8 pass);
    // The second run, the global run and the driver's own values of pass p.
    void commitMaterialPerDrawRuns(u8 pass, const CVertexStreams& streams, const u8* attributeMap);

    // --- per pass work of the draw path -------------------------------------
    void useProgram(const IShader* shader);
    // Uploads one light property by the uniform's semantic.
    void uploadLight(const CLight* light, const SShaderParameterDef& definition);
    void uploadDriverUniforms(CGLSLShader* shader, const CVertexStreams& streams, const u8* attributeMap);
    void bindVertexStreamsToProgram(CGLSLShader* shader, const CVertexStreams& streams, const u8* attributeMap);
    // Brings a derived slot up to date and returns it.
    const core::CMatrix4<f32>& updateSlot(u32 slot);
    // Called by genericDriverInit after the entry points and the GLSL check.
    bool initHandler();

protected:
    ShaderHandler Handler;
    u32 MaxVertexAttributes = 0;
    core::CMatrix4<f32> V, M, P;
    core::CMatrix4<f32> Slots[DERIVED_SLOT_COUNT];
    u32 DirtyMask = 0xFFFFFFFFu;
    u32 Recomputes = 0;

    template <class, class>
    friend class CCommonGLDriver;
};

class CDesktopGLSLDriver : public CProgrammableGLDriver<CGLSLShaderHandler>
{
public:
    explicit CDesktopGLSLDriver(IDevice* device) : CProgrammableGLDriver<CGLSLShaderHandler>(device) {}
    ~CDesktopGLSLDriver() override;
    u32 getDriverType() const override { return 16; }
    bool swapHook(int flags) override;
};

// The factory of driver type 1: a driver over the current OpenGL context
// with the device's window size, or null when OpenGL cannot run it.
IVideoDriver* createDesktopGLSLDriver(IDevice* device);
// Plugs the factory into the device's creation hooks.
void registerDesktopGLSLDriver();

} // namespace zorvex::video
