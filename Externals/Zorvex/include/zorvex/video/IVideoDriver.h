#pragma once
// The abstract base of every video driver: the state all drivers share
// (frame statistics, feature flags, resource managers, global light and fog
// parameters, the render-target stack) and the operations that do not
// depend on a graphics library.
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/CMatrix4.h"
#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/SAllocator.h"
#include "zorvex/core/aabbox3d.h"
#include "zorvex/core/dimension2d.h"
#include "zorvex/core/position2d.h"
#include "zorvex/core/rect.h"
#include "zorvex/core/stringc.h"
#include "zorvex/core/triangle3d.h"
#include "zorvex/core/vector2d.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/core/zorvexTypes.h"
#include "zorvex/video/CFrameCounter.h"
#include "zorvex/video/CLight.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CPrimitiveStream.h"
#include "zorvex/video/CVertexStreams.h"
#include "zorvex/video/EVideoEnums.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/IBuffer.h"
#include "zorvex/video/IMultipleRenderTarget.h"
#include "zorvex/video/IRenderBuffer.h"
#include "zorvex/video/IRenderTarget.h"
#include "zorvex/video/ITexture.h"
#include "zorvex/video/SColor.h"
#include "zorvex/video/STextureDesc.h"

namespace zorvex {
class IDevice;
}

namespace zorvex::scene {
class CAppendMeshBuffer;
}

namespace zorvex::video {

class IShaderManager;
class CMaterialRendererManager;
class CTextureManager;
class CGlobalMaterialParameterManager;
class CMaterialRenderer;
class CDriverBinding;
class IBatchBaker;
class C2DDriver;

namespace detail::driver {
struct SRenderState;
}

// Feature flags (switches the caller sets).
enum E_VIDEO_FEATURE_FLAG : u32 {
    EVFF_MIPMAPS = 0x10,
    EVFF_BATCHING = 0x100,
    EVFF_BATCH_BYPASS = 0x200,
    EVFF_HIGH_PRECISION = 0x400,
    EVFF_BIAS = 0x800,
    EVFF_FORCED_BIAS = 0x1000,
    EVFF_FORCE_COMMIT_TEXTURE = 0x2000
};

// Capability flags (what the implementation supports).
enum E_VIDEO_CAPABILITY_FLAG : u32 {
    EVCF_NON_SQUARE_TEXTURES = 0x10,
    EVCF_NON_POWER_OF_TWO_TEXTURES = 0x20,
    EVCF_TEXTURE_2D = 0x40,
    EVCF_TEXTURE_3D = 0x80,
    EVCF_TEXTURE_CUBE_MAP = 0x100,
    EVCF_TEXTURE_RECTANGLE = 0x200,
    EVCF_FRAMEBUFFER_OBJECTS = 0x800,
    EVCF_POINT_STREAMS = 0x1000000
};

// Internal state bits (stateFlags).
enum E_VIDEO_STATE_FLAG : u32 {
    EVSF_SCREEN_WINDOW_CHANGED = 0x1,
    EVSF_IN_DRAW = 0x2,
    EVSF_PUSHING_RENDER_TARGET = 0x4,
    EVSF_BATCH_REPLACED = 0x8,
    EVSF_OWNS_RENDERER_MANAGER = 0x10,
    EVSF_OWNS_TEXTURE_MANAGERS = 0x20
};

class IVideoDriver : public IReferenceCounted
{
public:
    // The screen target: a render target with a screen window.
    class IFramebuffer : public IRenderTarget
    {
    public:
        using IRenderTarget::IRenderTarget;

        core::position2d<s32> windowOffset; // where the window starts inside the screen
        core::position2d<s32> windowMargin; // screen size minus window size
    };

    // The last four may be null; the texture manager and the global parameter
    // manager are given together or not at all. The driver owns the shader
    // manager.
    IVideoDriver(IDevice* device, IShaderManager* shaderManager,
                 CMaterialRendererManager* materialRendererManager = nullptr,
                 CTextureManager* textureManager = nullptr,
                 CGlobalMaterialParameterManager* globalParameters = nullptr,
                 const boost::intrusive_ptr<CLight>& defaultLight = nullptr);
    ~IVideoDriver() override;

    // ---------------------------------------------------------------
    // Virtual operations, in the order of the interface.
    // ---------------------------------------------------------------
    virtual bool beginScene();
    virtual bool endScene();
    virtual bool beginScene2D() = 0;
    virtual bool endScene2D() = 0;
    virtual void draw3DLine(const core::vector3d<f32>& start, const core::vector3d<f32>& end,
                            SColor color);
    virtual void draw3DLines(const core::vector3d<f32>* positions, const u16* indices,
                             const SColor* colors, u32 vertexCount, u32 lineCount);
    virtual void draw3DTriangle(const core::triangle3d<f32>& triangle, SColor color);
    virtual void draw3DBox(const core::aabbox3d<f32>& box, SColor color);
    virtual void draw2DLine(const core::position2d<s32>& start, const core::position2d<s32>& end,
                            SColor color);
    virtual void draw2DLines(const core::position2d<s32>* points, const u16* indices,
                             const SColor* colors, u32 vertexCount, u32 lineCount);
    virtual void draw2DRectangle(const core::rect<s32>& destination, const core::rect<s32>& source,
                                 const SColor* cornerColors, const core::rect<s32>* clip) = 0;
    // No rendering context is granted to another thread.
    virtual bool setLoadingThreadContext();
    virtual bool releaseLoadingThreadContext();
    virtual bool draw(const boost::intrusive_ptr<CVertexStreams>& streams,
                      const CPrimitiveStream& primitives, CDriverBinding** binding = nullptr,
                      const boost::intrusive_ptr<IReferenceCounted>& userObject = nullptr);
    virtual u32 getDriverType() const = 0;
    // The shading-language version the driver compiles (120 for GLSL 1.20);
    // 0 for a driver without programmable shading.
    virtual u32 getShadingLanguageVersion() const { return 0; }
    virtual u32 getMaximalPrimitiveCount() const;
    virtual bool checkDriverReset();
    virtual u32 getDriverTypeCode() const = 0;
    virtual void setTransform(u32 state, const core::CMatrix4<f32>& matrix) = 0;
    virtual const core::CMatrix4<f32>& getTransform(u32 state) const = 0;
    virtual void restoreDriverState() = 0;
    virtual boost::intrusive_ptr<IBuffer> createBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage,
                                                       u32 size, void* data,
                                                       bool takeOwnership) = 0;
    virtual void setSizeHint(const core::dimension2d<s32>& size);
    virtual boost::intrusive_ptr<IRenderBuffer>
    createRenderBuffer(const core::dimension2d<s32>& size, u32 pixelFormat) = 0;
    virtual boost::intrusive_ptr<IRenderTarget>
    createRenderTarget(const boost::intrusive_ptr<ITexture>& texture, u32 flags) = 0;
    virtual boost::intrusive_ptr<IMultipleRenderTarget> createMultipleRenderTarget() = 0;
    virtual void pushRenderTarget(const boost::intrusive_ptr<IRenderTarget>& target);
    virtual boost::intrusive_ptr<IRenderTarget> popRenderTarget();
    virtual void onScreenResize(const core::dimension2d<s32>& size);
    virtual boost::intrusive_ptr<CImage> createScreenShot() = 0;
    virtual bool captureFramebufferImpl(const boost::intrusive_ptr<ITexture>& texture,
                                        const core::position2d<s32>& position,
                                        const core::rect<s32>& source, u8 mipLevel,
                                        E_TEXTURE_CUBE_MAP_FACE face, bool flag) = 0;
    virtual void setFeatureFlag(u32 bits, bool on);
    virtual bool swapBuffers(int flags) = 0;
    virtual void clearBuffers(int flags) = 0;
    virtual void releaseUnusedResources();
    // Lets go of what setMaterial keeps: the current material and attribute
    // map, and the batch's baker, baked material and copy of the material
    // (the pending batch is drawn first). Nothing is current afterwards.
    void releaseCurrentMaterial();

    // Render states: getter then setter.
    virtual bool getBlendEnable() const = 0;
    virtual void setBlendEnable(bool on) = 0;
    virtual SColor getBlendColor() const = 0;
    virtual void setBlendColor(SColor color) = 0;
    virtual E_BLEND_EQUATION getBlendEquation() const = 0;
    virtual void setBlendEquation(E_BLEND_EQUATION equation) = 0;
    virtual void getBlendFunc(E_BLEND_FACTOR& source, E_BLEND_FACTOR& destination) const = 0;
    virtual void setBlendFunc(E_BLEND_FACTOR source, E_BLEND_FACTOR destination) = 0;
    virtual void getColorMask(bool& r, bool& g, bool& b, bool& a) const = 0;
    virtual void setColorMask(bool r, bool g, bool b, bool a) = 0;
    virtual SColor getClearColor() const = 0;
    virtual void setClearColor(SColor color) = 0;
    virtual bool getCullFaceEnable() const = 0;
    virtual void setCullFaceEnable(bool on) = 0;
    virtual E_FACE_SIDE getCullFace() const = 0;
    virtual void setCullFace(E_FACE_SIDE side) = 0;
    virtual E_FACE_WINDING getFrontFace() const = 0;
    virtual void setFrontFace(E_FACE_WINDING winding) = 0;
    virtual bool getDepthTestEnable() const = 0;
    virtual void setDepthTestEnable(bool on) = 0;
    virtual E_COMPARE_FUNC getDepthFunc() const = 0;
    virtual void setDepthFunc(E_COMPARE_FUNC func) = 0;
    virtual bool getDepthMask() const = 0;
    virtual void setDepthMask(bool on) = 0;
    virtual f32 getClearDepth() const = 0;
    virtual void setClearDepth(f32 depth) = 0;
    virtual void getDepthRange(f32& zNear, f32& zFar) const = 0;
    virtual void setDepthRange(f32 zNear, f32 zFar) = 0;
    virtual bool getDitherEnable() const = 0;
    virtual void setDitherEnable(bool on) = 0;
    virtual f32 getLineWidth() const = 0;
    virtual void setLineWidth(f32 width) = 0;
    virtual f32 getPointSize() const = 0;
    virtual void setPointSize(f32 size) = 0;
    virtual E_POLYGON_MODE getPolygonModeFront() const = 0;
    virtual void setPolygonModeFront(E_POLYGON_MODE mode) = 0;
    virtual E_POLYGON_MODE getPolygonModeBack() const = 0;
    virtual void setPolygonModeBack(E_POLYGON_MODE mode) = 0;
    virtual bool getPolygonOffsetFillEnable() const = 0;
    virtual void setPolygonOffsetFillEnable(bool on) = 0;
    virtual bool getPolygonOffsetLineEnable() const = 0;
    virtual void setPolygonOffsetLineEnable(bool on) = 0;
    virtual bool getPolygonOffsetPointEnable() const = 0;
    virtual void setPolygonOffsetPointEnable(bool on) = 0;
    virtual void getPolygonOffset(f32& factor, f32& units) const = 0;
    virtual void setPolygonOffset(f32 factor, f32 units) = 0;
    virtual bool getSampleAlphaToCoverageEnable() const = 0;
    virtual void setSampleAlphaToCoverageEnable(bool on) = 0;
    virtual bool getSampleCoverageEnable() const = 0;
    virtual void setSampleCoverageEnable(bool on) = 0;
    virtual bool getSampleCoverageInvert() const = 0;
    virtual void setSampleCoverageInvert(bool on) = 0;
    virtual f32 getSampleCoverageValue() const = 0;
    virtual void setSampleCoverageValue(f32 value) = 0;
    virtual bool getScissorEnable() const = 0;
    virtual void setScissorEnable(bool on) = 0;
    virtual const core::rect<s32>& getScissor() const = 0;
    virtual void setScissor(const core::rect<s32>& rect) = 0;
    virtual bool getStencilTestEnable() const = 0;
    virtual void setStencilTestEnable(bool on) = 0;
    virtual E_COMPARE_FUNC getStencilFunc() const = 0;
    virtual void setStencilFunc(E_COMPARE_FUNC func) = 0;
    virtual u8 getStencilFuncRef() const = 0;
    virtual void setStencilFuncRef(u8 ref) = 0;
    virtual u8 getStencilFuncMask() const = 0;
    virtual void setStencilFuncMask(u8 mask) = 0;
    virtual E_STENCIL_OP getStencilOpFail() const = 0;
    virtual void setStencilOpFail(E_STENCIL_OP op) = 0;
    virtual E_STENCIL_OP getStencilOpZFail() const = 0;
    virtual void setStencilOpZFail(E_STENCIL_OP op) = 0;
    virtual E_STENCIL_OP getStencilOpZPass() const = 0;
    virtual void setStencilOpZPass(E_STENCIL_OP op) = 0;
    virtual u8 getStencilMask() const = 0;
    virtual void setStencilMask(u8 mask) = 0;
    virtual u8 getClearStencil() const = 0;
    virtual void setClearStencil(u8 value) = 0;
    virtual void getRenderState(detail::driver::SRenderState& state) const = 0;
    virtual void setRenderState(const detail::driver::SRenderState& state) = 0;

    virtual void setViewportImpl(const core::rect<s32>& viewport) = 0;
    virtual u32 getImplementationConstant() const = 0;
    virtual u32 bindVertexStreams(u32 mode, u32 firstVertex, u32 lastVertex, u32 attributeMask,
                                  boost::intrusive_ptr<CVertexStreams>& streams,
                                  CDriverBinding** binding, bool rebuild);
    virtual void releaseBinding(u32 mode, boost::intrusive_ptr<CVertexStreams>& streams,
                                u32 firstVertex, u32 attributeMask, CDriverBinding* binding);
    virtual CDriverBinding* createDriverBinding();
    virtual void flushPendingBatch();
    // Clears the current-texture slots of the type that hold the texture; a
    // driver without such slots has nothing to do.
    virtual void forgetCurrentTexture(u32 type, const ITexture* texture);
    virtual bool drawImpl(const boost::intrusive_ptr<const CVertexStreams>& streams,
                          const CPrimitiveStream& primitives, CDriverBinding** binding) = 0;
    virtual boost::intrusive_ptr<ITexture> createTextureImpl(const char* name,
                                                             const STextureDesc& desc) = 0;
    virtual void commitCurrentMaterial() = 0;
    virtual void commitMaterialRenderer(CMaterialRenderer* renderer) = 0;
    virtual void onMaterialDestroyed(const CMaterial* material);
    virtual void onShaderDestroyed(const void* shader);

    // ---------------------------------------------------------------
    // Non-virtual operations.
    // ---------------------------------------------------------------
    void registerGlobalParameters(u16 maxDynamicLights, u16 secondCount, u8 stencilBits);
    // Checks the description against the capabilities, then createTextureImpl.
    boost::intrusive_ptr<ITexture> createTexture(const char* name, const STextureDesc& desc);

    void addDynamicLight(const boost::intrusive_ptr<CLight>& light);
    void clearDynamicLights();
    u16 getDynamicLightCount() const { return dynamicLightCount; }
    u16 getMaxDynamicLights() const { return maxDynamicLights; }
    u16 getDynamicLightParameterBase() const { return dynamicLightParameterBase; }
    boost::intrusive_ptr<CLight> getDynamicLight(u32 index) const;
    const boost::intrusive_ptr<CLight>& getDefaultLight() const { return defaultLight; }
    void resetDefaultLight();

    void setFogColor(u32 fogIndex, const SColor& color);
    void setFogStartEnd(u32 fogIndex, const core::vector2d<f32>& startEnd);
    u16 getFogColorParameter(u32 fogIndex) const { return fogIndex < 4 ? fogColorParameters[fogIndex] : 0xffff; }
    u16 getSceneAmbientLightParameter() const { return sceneAmbientLightParameter; }

    // Option bits; 0x80 lets transparent materials write depth.
    void setOption(u32 bits, bool on) { options = on ? (options | bits) : (options & ~bits); }
    bool getOption(u32 bits) const { return (options & bits) != 0; }

    bool getFeatureFlag(u32 bits) const { return (featureFlags & bits) != 0; }
    u32 getFeatureFlags() const { return featureFlags; }
    u32 getCapabilityFlags() const { return capabilityFlags; }
    u32 getStateFlags() const { return stateFlags; }

    CMaterialRendererManager* getMaterialRendererManager() const { return materialRendererManager; }
    // The active technique-map selection: one table pointer per technique-map
    // index (null when none is active), and the manager whose offsets index it.
    const u8* const* getActiveTechniqueMap() const { return static_cast<const u8* const*>(activeTechniqueMap); }
    void setActiveTechniqueMap(const u8* const* selection) { activeTechniqueMap = selection; }
    // Where the selection is kept, for readers that test it without a call.
    const void* const* getActiveTechniqueMapSlot() const { return &activeTechniqueMap; }
    CMaterialRendererManager* getTechniqueMapSource() const { return techniqueMapSource; }
    CTextureManager* getTextureManager() const { return textureManager; }
    CGlobalMaterialParameterManager* getGlobalMaterialParameterManager() const { return globalParameters; }
    IShaderManager* getShaderManager() const { return shaderManager; }
    IDevice* getDevice() const { return device; }

    // Material binding: makes a material current with a technique.
    void setMaterial(const boost::intrusive_ptr<CMaterial>& material, u8 technique,
                     const boost::intrusive_ptr<CMaterialVertexAttributeMap>* attributeMap = nullptr);
    CMaterial* getCurrentMaterial() const { return currentMaterial; }
    u8 getCurrentTechnique() const { return currentTechnique; }
    CMaterial* getCommittedMaterial() const { return committedMaterial; }
    u8 getCommittedTechnique() const { return committedTechnique; }
    const void* getCurrentShader() const { return currentShader; }
    void setCurrentShader(const void* shader) { currentShader = shader; }

    // Frame statistics.
    s32 getFramesPerSecond() const { return frameCounter.getFPS(); }
    u32 getPrimitiveCountDrawn(u32 mode = 0) const { return frameCounter.getPrimitiveCount(mode); }
    u32 getDrawCallCount() const { return frameCounter.getDrawCallCount(); }
    u32 get2DDrawCallCount() const { return frameCounter.get2DDrawCallCount(); }
    u32 getTextureBindCount() const { return frameCounter.getTextureBindCount(); }
    u32 getFrameNumber() const { return frameNumber; }
    u32 getSceneMode() const { return sceneMode; }

    const core::stringc& getName() const { return name; }
    const core::stringc& getVendorInfo() const { return vendorInfo; }
    const core::dimension2d<s32>& getSizeHint() const { return sizeHint; }
    u32 getMaxTextureUnits() const { return maxTextureUnits; }
    const char* getShaderPreambleDefines() const { return shaderPreambleDefines; }
    void setShaderPreambleDefines(const char* defines) { shaderPreambleDefines = defines; }

    // Render buffers alive on this driver (not counted): the creator adds
    // each, a render buffer's destructor removes itself.
    void addRenderBuffer(IRenderBuffer* buffer);
    void removeRenderBuffer(IRenderBuffer* buffer);
    u32 getRenderBufferCount() const { return u32(renderBuffers.size()); }
    // Unbinds every render buffer, so that its library object is recreated
    // when next used.
    void unbindRenderBuffers();

    // Render-target stack, screen window and display orientation.
    const boost::intrusive_ptr<IRenderTarget>& getCurrentRenderTarget() const;
    const core::dimension2d<s32>& getCurrentRenderTargetSize() const;
    const core::rect<s32>& getCurrentRenderTargetViewport() const;
    u32 getRenderTargetCount() const { return u32(renderTargets.size()); }
    IFramebuffer* getScreenTarget() const;
    void setScreenWindow(const core::rect<s32>& window);
    core::dimension2d<s32> cropScreenTarget(const core::rect<s32>& window);
    void setOrientation(u32 orientation);
    u32 getOrientation() const { return orientation; }
    static const char* const* getOrientationNames();
    void rotateMatrixByOrientation(core::CMatrix4<f32>& m) const;
    void mapViewportPointToScreen(s32& x, s32& y) const;
    void mapScreenPointToViewport(s32& x, s32& y) const;
    void mapViewportPointToScreen(f32& x, f32& y) const;
    void mapScreenPointToViewport(f32& x, f32& y) const;
    void mapViewportRectToScreen(core::rect<s32>& r) const;
    void mapScreenRectToViewport(core::rect<s32>& r) const;
    void mapViewportRectToScreen(core::rect<f32>& r) const;
    void mapScreenRectToViewport(core::rect<f32>& r) const;

    // Immediate-mode drawing and driver utilities.
    void drawFullScreenQuad(const SColor* cornerColors);
    bool captureFramebuffer(const boost::intrusive_ptr<ITexture>& texture,
                            const core::position2d<s32>& destination, const core::rect<s32>& source,
                            u8 mipLevel, E_TEXTURE_CUBE_MAP_FACE face, bool flag);
    void forceCommitTexture(const boost::intrusive_ptr<ITexture>& texture);
    bool checkPrimitiveCount(u32 count) const;
    // Default draw resources: the binding pool, the immediate-mode buffers and
    // streams, the point streams and the two pending batches. Resources an
    // implementation already made are kept.
    void createDefaultResources();
    void destroyDriverResources();
    // The point streams' attribute map, built on the first forced commit.
    void buildPointAttributeMaps();

    // The pending batch: vertices and 16-bit indices appended since the last
    // flush, and the ring slot it occupies.
    u32 getPendingBatchVertexCount() const;
    u32 getPendingBatchIndexCount() const;
    scene::CAppendMeshBuffer* getPendingBatch() const { return pendingBatch; }
    u32 getBatchRingIndex() const { return batchRingIndex; }
    // The baker the batch is appended through and the material it is drawn
    // with (null when the batched material has no baker).
    IBatchBaker* getBatchBaker() const { return batchBaker.get(); }
    CMaterial* getBatchMaterial() const { return batchMaterial.get(); }
    u32 getMaxBatchVertices() const { return maxBatchVertices; }

    // 2D drawing, forwarded to the device's 2D driver (the driver keeps one
    // of its own when it has no device).
    C2DDriver* get2DDriver();
    boost::intrusive_ptr<CMaterial> get2DMaterial(const boost::intrusive_ptr<ITexture>& texture, bool useAlpha);
    boost::intrusive_ptr<CMaterial> set2DMaterial(const boost::intrusive_ptr<ITexture>& texture, bool useAlpha);
    void draw2DRectangle(const core::rect<s32>& rect, SColor c0, SColor c1, SColor c2, SColor c3,
                         const core::rect<s32>* clipRect = nullptr);
    void draw2DRectangle(SColor color, const core::rect<s32>& rect, const core::rect<s32>* clipRect = nullptr);
    void draw2DImage(const boost::intrusive_ptr<ITexture>& texture, const core::rect<s32>& destRect,
                     const core::rect<s32>& sourceRect, const core::rect<s32>* clipRect = nullptr,
                     const SColor* colors = nullptr, bool useAlpha = false);
    void draw2DImage(const boost::intrusive_ptr<ITexture>& texture, const core::position2d<s32>& position,
                     const core::rect<s32>& sourceRect, const core::rect<s32>* clipRect,
                     SColor color = SColor(255, 255, 255, 255), bool useAlpha = false);
    void draw2DImage(const boost::intrusive_ptr<ITexture>& texture, const core::position2d<s32>& position);
    void draw2DImage(const boost::intrusive_ptr<ITexture>& texture, const core::position2d<s32>& position,
                     const std::vector<core::rect<s32>>& sourceRects, const std::vector<s32>& indices,
                     s32 kerningWidth = 0, const core::rect<s32>* clipRect = nullptr,
                     SColor color = SColor(255, 255, 255, 255), bool useAlpha = false);
    void draw2DPolygon(const core::position2d<s32>& center, f32 radius, SColor color = SColor(100, 255, 255, 255),
                       s32 vertexCount = 10);
    void unbindTextures();

protected:
    // Draws and recycles the pending batch; true.
    bool drawPendingBatch();
    // The table a batched draw's vertices are read with (30 entries): the
    // current vertex-attribute map's for the batched technique's first pass,
    // else each stream's attribute naming the stream.
    void getBatchSourceTable(const CVertexStreams& streams, u8* table) const;
    // Deletes the renderer manager the driver made itself, with every
    // renderer and the shaders they hold: drivers whose shaders release
    // through their own entry points call it while they are still whole.
    void releaseOwnedMaterialRenderers();

    core::stringc name;
    core::stringc vendorInfo;
    u16 dynamicLightParameterBase = 0xffff;
    u16 dynamicLightCount = 0;
    u16 maxDynamicLights = 0;
    boost::intrusive_ptr<CLight> defaultLight;
    core::dimension2d<s32> sizeHint;
    u32 maxTextureUnits = 8;
    u32 frameNumber = 0;
    CFrameCounter frameCounter;
    u32 primitivesThisFrame = 0;
    u32 drawCalls3DThisFrame = 0;
    u32 drawCalls2DThisFrame = 0;
    u32 textureBindsThisFrame = 0;
    u32 featureFlags = EVFF_MIPMAPS;
    u32 options = 0;
    const char* shaderPreambleDefines = nullptr;
    u32 capabilityFlags = EVCF_TEXTURE_2D;
    u32 sceneMode = 0;
    boost::intrusive_ptr<CVertexStreams> immediateStreams3D;
    boost::intrusive_ptr<CVertexStreams> immediateStreams3DSplit;
    boost::intrusive_ptr<CVertexStreams> immediateStreams2D;
    boost::intrusive_ptr<IBuffer> immediateVertexBuffer;
    boost::intrusive_ptr<IBuffer> immediateColorBuffer;
    boost::intrusive_ptr<IBuffer> immediateIndexBuffer;
    std::vector<boost::intrusive_ptr<IBuffer>> bindingBuffers;
    std::vector<boost::intrusive_ptr<IRenderTarget>> renderTargets;
    IDevice* device = nullptr;
    IShaderManager* shaderManager = nullptr;
    CMaterialRendererManager* materialRendererManager = nullptr;
    CTextureManager* textureManager = nullptr;
    CGlobalMaterialParameterManager* globalParameters = nullptr;
    const CMaterialVertexAttributeMap* currentVertexAttributeMap = nullptr;
    CMaterial* currentMaterial = nullptr;
    CMaterial* committedMaterial = nullptr;
    const void* currentShader = nullptr;
    u8 currentTechnique = 255;
    u8 committedTechnique = 255;
    u16 fogColorParameters[4] = {0xffff, 0xffff, 0xffff, 0xffff};
    CMaterialRendererManager* techniqueMapSource = nullptr;
    const void* activeTechniqueMap = nullptr;
    u32 maxBatchVertices = 175;
    u32 batchRingIndex = 0;
    scene::CAppendMeshBuffer* pendingBatch = nullptr;
    u8 batchedTechnique = 255;
    // Batching through bakers: the baker of the current batch, the material
    // it is drawn with, a copy of the material that chose it and that
    // material itself (not counted).
    boost::intrusive_ptr<IBatchBaker> batchBaker;
    boost::intrusive_ptr<CMaterial> batchMaterial;
    boost::intrusive_ptr<CMaterial> batchedMaterialCopy;
    CMaterial* batchedMaterial = nullptr;
    u16 sceneAmbientLightParameter = 0xffff;
    u32 stateFlags = 0;
    u32 orientation = 0;
    std::vector<IRenderBuffer*> renderBuffers; // alive on this driver, not counted
    boost::intrusive_ptr<CVertexStreams> pointStreams;
    // The vertex-attribute map of the point streams for the "Force Commit
    // Texture" renderer, held four times.
    boost::intrusive_ptr<CMaterialVertexAttributeMap> pointAttributeMaps[4];
    // The pending batches, drawn in turn; pendingBatch is one of them (or, in
    // the batch-recording driver, its append buffer).
    std::vector<boost::intrusive_ptr<scene::CAppendMeshBuffer>> batchRing;
    C2DDriver* own2DDriver = nullptr;                 // owned, only without a device 2D driver

private:
    // Global parameter ids this driver holds a use reference on.
    std::vector<u16> m_usedParameters;
    bool m_ownsTextureManager = false;
    bool m_ownsGlobalParameters = false;
    void addUsedParameter(u16 id);
    void mapPoint(f32& x, f32& y, bool toScreen, u32 o) const;
    void mapRect(f32& x1, f32& y1, f32& x2, f32& y2, bool toScreen, u32 o) const;
    void cropScreen(IFramebuffer* screen, core::rect<s32> r, s32 fullW, s32 fullH);
    bool drawBatched(const boost::intrusive_ptr<CVertexStreams>& streams, const CPrimitiveStream& primitives,
                     CDriverBinding** binding);
    // Makes a material current and commits it by the commit rule; another
    // material than the current one draws the pending batch first when asked.
    void bindMaterial(CMaterial* material, u8 technique, const CMaterialVertexAttributeMap* map, bool flush = true);
    // Lays the pending batch out for the baker when state bit 0x8 says it is
    // laid out for another one.
    void rebindBatchBaker();
    // setMaterial under batching.
    void setBatchedMaterial(const boost::intrusive_ptr<CMaterial>& material, u8 technique,
                            const boost::intrusive_ptr<CMaterialVertexAttributeMap>* attributeMap);
    void chooseBatchBaker(const boost::intrusive_ptr<CMaterial>& material, u8 technique);
    void drawImmediate(const boost::intrusive_ptr<CVertexStreams>& streams, const CPrimitiveStream& primitives);
};

} // namespace zorvex::video
