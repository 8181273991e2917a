// The driver base: construction, the frame bracket, feature flags, global
// light and fog parameters, texture creation checks and resource release.
#include "zorvex/video/IVideoDriver.h"

#include "zorvex/IDevice.h"
#include "zorvex/video/C2DDriver.h"

#include <cstdio>

#include "zorvex/core/log.h"
#include "zorvex/core/timer.h"
#include "zorvex/video/CGlobalMaterialParameterManager.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/EPixelFormat.h"
#include "zorvex/video/IShaderManager.h"
#include "zorvex/video/IBatchBaker.h"
#include "zorvex/scene/CAppendMeshBuffer.h"

namespace zorvex::video {

namespace {

// A power of two has a single set bit, which v - 1 clears: 64 & 63 is 0, while 96 & 95 is 64. Zero
// is ruled out separately.
bool isPowerOfTwo(u32 v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

} // namespace

// Missing parts, apart from the device and the shader manager, are created here, and what is
// created is recorded as owned. The shader manager is the exception: the destructor deletes it
// even though it was passed in.
IVideoDriver::IVideoDriver(IDevice* device_, IShaderManager* shaderManager_,
                           CMaterialRendererManager* materialRendererManager_,
                           CTextureManager* textureManager_,
                           CGlobalMaterialParameterManager* globalParameters_,
                           const boost::intrusive_ptr<CLight>& defaultLight_)
    : IReferenceCounted(true), defaultLight(defaultLight_), device(device_),
      shaderManager(shaderManager_), materialRendererManager(materialRendererManager_),
      textureManager(textureManager_), globalParameters(globalParameters_)
{
    if (shaderManager)
        shaderManager->init(this, true);
    // A light that is passed in keeps its values; just the one created here is reset.
    if (!defaultLight) {
        defaultLight = CLight::allocate();
        resetDefaultLight();
    }
    if (!materialRendererManager) {
        materialRendererManager = new CMaterialRendererManager(this);
        stateFlags |= EVSF_OWNS_RENDERER_MANAGER;
    }
    // The texture manager and the global parameters come together or not at all.
    // A caller that gives only one of them keeps owning it; the driver owns
    // what it creates.
    const bool givenGlobals = globalParameters != nullptr;
    if (!textureManager) {
        textureManager = new CTextureManager(this);
        m_ownsTextureManager = true;
    }
    if (!globalParameters) {
        globalParameters = new CGlobalMaterialParameterManager(this);
        m_ownsGlobalParameters = true;
    }
    // The flag stands for owning both. The destructor goes by the two separate members, because a
    // caller may have supplied one of the pair.
    if (m_ownsTextureManager && m_ownsGlobalParameters)
        stateFlags |= EVSF_OWNS_TEXTURE_MANAGERS;
    // A given parameter manager may already hold the light and fog parameters, so their ids are
    // looked up instead of being registered again. DynamicLight0 serves as the sign: if it is
    // absent (0xffff), the others are not looked up.
    if (givenGlobals) {
        char text[32];
        std::snprintf(text, sizeof(text), "%s0", "DynamicLight");
        dynamicLightParameterBase = globalParameters->getParameterID(text);
        if (dynamicLightParameterBase != 0xffff) {
            for (u32 i = 0; i < 4; ++i) {
                std::snprintf(text, sizeof(text), "%s%u", "FogColor", i);
                fogColorParameters[i] = globalParameters->getParameterID(text);
            }
            sceneAmbientLightParameter = globalParameters->getParameterID("SceneAmbientLight");
        }
    }
    techniqueMapSource = materialRendererManager;
    activeTechniqueMap = nullptr;
}

void IVideoDriver::releaseOwnedMaterialRenderers()
{
    if (!(stateFlags & EVSF_OWNS_RENDERER_MANAGER))
        return;
    // Cleared before the delete so that techniqueMapSource does not point at a freed manager.
    // Dropping the ownership flag below keeps the destructor from deleting it again.
    if (techniqueMapSource == materialRendererManager)
        techniqueMapSource = nullptr;
    delete materialRendererManager;
    materialRendererManager = nullptr;
    stateFlags &= ~u32(EVSF_OWNS_RENDERER_MANAGER);
}

IVideoDriver::~IVideoDriver()
{
    // The 2D driver, the batch ring and the immediate-mode resources go
    // before the managers they refer to.
    destroyDriverResources();
    // Hand back the use references taken while registering.
    if (globalParameters)
        for (u16 id : m_usedParameters)
            globalParameters->dropParameter(id);
    if (stateFlags & EVSF_OWNS_RENDERER_MANAGER)
        delete materialRendererManager;
    if (m_ownsTextureManager)
        delete textureManager;
    if (m_ownsGlobalParameters) {
        globalParameters->releaseAllParameterValues();
        delete globalParameters;
    }
    materialRendererManager = nullptr;
    textureManager = nullptr;
    globalParameters = nullptr;
    delete shaderManager;
    shaderManager = nullptr;
    // Targets are unwound without binding anything.
    renderTargets.clear();
}

// ---------------------------------------------------------------------------
// Frame bracket and statistics

bool IVideoDriver::beginScene()
{
    // The counters restart here and endScene hands them to the frame counter, so draws have to
    // fall between the two calls to be counted for the frame.
    ++frameNumber;
    primitivesThisFrame = 0;
    drawCalls3DThisFrame = 0;
    drawCalls2DThisFrame = 0;
    textureBindsThisFrame = 0;
    return true;
}

bool IVideoDriver::endScene()
{
    frameCounter.registerFrame(core::getRealTime(), primitivesThisFrame, drawCalls3DThisFrame,
                               drawCalls2DThisFrame, textureBindsThisFrame);
    return true;
}

// ---------------------------------------------------------------------------
// Base versions of the virtual operations

bool IVideoDriver::setLoadingThreadContext()
{
    return false;
}

bool IVideoDriver::releaseLoadingThreadContext()
{
    return false;
}

u32 IVideoDriver::getMaximalPrimitiveCount() const
{
    return 0xffffffffu;
}

bool IVideoDriver::checkDriverReset()
{
    return false;
}

void IVideoDriver::setSizeHint(const core::dimension2d<s32>& size)
{
    sizeHint = size;
}

void IVideoDriver::setFeatureFlag(u32 bits, bool on)
{
    // Read before the bits change, since the batch state is reset on the switch from off to on and
    // not when batching is enabled again.
    const bool wasBatching = (featureFlags & EVFF_BATCHING) != 0;
    if (on) {
        featureFlags |= bits;
        // The material set before batching was not chosen for a batch: the
        // next one set is.
        if (!wasBatching && (bits & EVFF_BATCHING)) {
            batchedMaterialCopy.reset();
            batchedMaterial = nullptr;
            batchedTechnique = 255;
        }
        return;
    }
    featureFlags &= ~bits;
    // What was collected while batching was on is drawn now.
    if (bits & EVFF_BATCHING)
        flushPendingBatch();
}

void IVideoDriver::releaseUnusedResources()
{
    // The 2D driver lets go of the last textures it drew first, so they can be
    // freed below; one is never created just for this.
    if (C2DDriver* driver2D = (device && device->get2DDriver()) ? device->get2DDriver() : own2DDriver)
        driver2D->unbindTextures();
    // Both managers are tested because releaseOwnedMaterialRenderers can leave a null material
    // renderer manager behind.
    if (materialRendererManager) {
        materialRendererManager->releaseUnusedResources();
        materialRendererManager->releaseUnusedSharedMaterials();
        materialRendererManager->removeUnusedMaterialRenderers();
    }
    if (textureManager) {
        textureManager->forgetUnusedFallbackTextures();
        textureManager->removeTextures(false);
    }
}

void IVideoDriver::releaseCurrentMaterial()
{
    // The pending batch is drawn with the baked material, so it has to go out before that material
    // and its baker are dropped. This is also why bindMaterial is told not to flush.
    flushPendingBatch();
    batchBaker.reset();
    batchMaterial.reset();
    batchedMaterialCopy.reset();
    batchedMaterial = nullptr;
    batchedTechnique = 255;
    bindMaterial(nullptr, 0, nullptr, false);
}

void IVideoDriver::forgetCurrentTexture(u32, const ITexture*) {}

void IVideoDriver::flushPendingBatch()
{
    drawPendingBatch();
}

// These are plain pointers that do not keep the material alive. Left in place, one could match a
// new material allocated at the same address, and bindMaterial would then skip its commit.
void IVideoDriver::onMaterialDestroyed(const CMaterial* material)
{
    if (material == currentMaterial) {
        currentMaterial = nullptr;
        currentTechnique = 255;
        currentVertexAttributeMap = nullptr;
    }
    if (material == committedMaterial) {
        committedMaterial = nullptr;
        committedTechnique = 255;
    }
    if (material == batchedMaterial)
        batchedMaterial = nullptr;
}

void IVideoDriver::onShaderDestroyed(const void* shader)
{
    if (shader == currentShader)
        currentShader = nullptr;
}

void IVideoDriver::setMaterial(const boost::intrusive_ptr<CMaterial>& material, u8 technique,
                               const boost::intrusive_ptr<CMaterialVertexAttributeMap>* attributeMap)
{
    if (featureFlags & EVFF_BATCHING) {
        setBatchedMaterial(material, technique, attributeMap);
        return;
    }
    batchBaker.reset();
    bindMaterial(material.get(), technique, attributeMap ? attributeMap->get() : nullptr);
}

// Makes a material and technique current and commits them when needed. Two pairs are tracked: the
// current one decides about flushing, the committed one about what has to be sent again.
void IVideoDriver::bindMaterial(CMaterial* m, u8 technique, const CMaterialVertexAttributeMap* map, bool flush)
{
    // No material is stored with technique 255, so the technique passed along with null is ignored
    // in the comparison.
    const bool same = m == currentMaterial && (m ? technique : u8(255)) == currentTechnique;
    // Comes before the current pair changes, so the waiting geometry goes out ahead of the switch.
    if (!same && flush)
        flushPendingBatch();
    currentVertexAttributeMap = map;
    // The committed pair is left alone here, so binding the same clean material again afterwards
    // can still skip the commit.
    if (!m) {
        currentMaterial = nullptr;
        currentTechnique = 255;
        return;
    }
    currentMaterial = m;
    currentTechnique = technique;
    // A material whose renderer has no techniques (an id-only material) is
    // committed by id whenever it becomes current.
    if (!m->getRenderer()->getTechniqueCount()) {
        if (same)
            return;
        commitCurrentMaterial();
        committedMaterial = m;
        committedTechnique = technique;
        return;
    }

    // Commit rule: the committed pair with clean parameters only needs its
    // renderer again when the technique has several passes or per-draw
    // bindings, or its pass state changed in place since it was committed
    // (a batch baker re-lays its one baked material out for each material it
    // bakes); anything else commits the material.
    // (Callers pass the technique getTechnique gives; its bit is the one the
    // commit clears.)
    const u16 bit = technique < 16 ? u16(1u << technique) : u16(0);
    if (m == committedMaterial && !(m->getParameterDirtyMask() & bit) && technique == committedTechnique) {
        const CMaterialRenderer& renderer = *m->getRenderer();
        if (technique < renderer.getTechniqueCount()) {
            const CMaterialRenderer::STechnique& t = renderer.getTechnique(technique);
            // With 5 bindings of which 3 are ordinary, the other 2 depend on the draw, so the
            // renderer is committed again although the material did not change.
            if (t.PassCount > 1 ||
                (t.PassCount == 1 &&
                 (t.Passes[0].BindingCount > t.Passes[0].OrdinaryCount || t.Passes[0].RenderStateChanged)))
                commitMaterialRenderer(m->getRenderer().get());
        }
        return;
    }
    commitCurrentMaterial();
    committedMaterial = m;
    committedTechnique = technique;
    if (m->getParameterDirtyMask() & bit)
        m->onParametersCommitted(technique);
}

// Picks the baker offered by the shader of the technique's first pass, has it supply the baked
// material and lets it lay out the pending batch.
void IVideoDriver::chooseBatchBaker(const boost::intrusive_ptr<CMaterial>& material, u8 technique)
{
    // Laying the batch out anew empties it: what it holds is drawn first.
    if (pendingBatch && pendingBatch->getUsedVertexBytes() != 0)
        flushPendingBatch();
    // Cleared up front so that each early return below leaves no baker and no baked material,
    // which setBatchedMaterial then binds as null.
    batchBaker.reset();
    batchMaterial.reset();
    if (!material)
        return;
    const CMaterialRenderer& renderer = *material->getRenderer();
    if (technique >= renderer.getTechniqueCount() || renderer.getTechnique(technique).PassCount == 0)
        return;
    IShader* shader = renderer.getPass(technique, 0).Shader.get();
    if (!shader)
        return;
    boost::intrusive_ptr<IBatchBaker> baker = shader->getBatchBaker();
    if (!baker)
        return;
    batchBaker = baker;
    batchMaterial = batchBaker->getBakedMaterial(material, technique);
    if (pendingBatch) {
        batchBaker->setupAppendBuffer(*pendingBatch);
        // The buffer has just received this baker's layout, so the mark for a replaced batch no
        // longer applies.
        stateFlags &= ~u32(EVSF_BATCH_REPLACED);
    }
}

// Decides whether the new material can join the batch in progress. The batch continues untouched
// if material and technique are the same and the parameters are clean; otherwise the current baker
// is asked, and a refusal draws the batch and selects a new baker.
void IVideoDriver::setBatchedMaterial(const boost::intrusive_ptr<CMaterial>& material, u8 technique,
                                      const boost::intrusive_ptr<CMaterialVertexAttributeMap>* attributeMap)
{
    CMaterial* m = material.get();
    const u16 bit = m && m->getTechnique() < 16 ? u16(1u << m->getTechnique()) : u16(0);
    const bool continues = m && m == batchedMaterial && !(m->getParameterDirtyMask() & bit) &&
                           technique == batchedTechnique;
    if (!continues) {
        if (batchBaker) {
            // If the baker accepts, the batch is kept, so different materials can end up in one
            // draw.
            if (!batchBaker->canBatch(material, technique)) {
                flushPendingBatch();
                chooseBatchBaker(material, technique);
            }
        } else {
            chooseBatchBaker(material, technique);
        }
        batchedMaterialCopy = m ? CMaterial::allocateInProcessBuffer(*m) : nullptr;
        batchedMaterial = m;
        batchedTechnique = m ? technique : u8(255);
        // Clears the dirty bit once the change has been taken into account; otherwise the next
        // call with the same material could not continue the batch.
        if (m && (m->getParameterDirtyMask() & bit))
            m->onParametersCommitted(m->getTechnique());
    } else if (!batchBaker) {
        // Batching was off since the material was chosen.
        chooseBatchBaker(material, technique);
    }
    // A batch taken over since the baker laid out the last one gets its
    // layout whether the baker stays or not.
    rebindBatchBaker();
    // The batch is drawn with the baked material.
    bindMaterial(batchMaterial.get(), 0, attributeMap ? attributeMap->get() : nullptr);
}

// ---------------------------------------------------------------------------
// Global parameters: dynamic lights, ambient light and fog

void IVideoDriver::addUsedParameter(u16 id)
{
    // 0xffff means there is no parameter, so there is nothing to grab or to hand back later.
    if (id == 0xffff)
        return;
    globalParameters->grabParameter(id);
    m_usedParameters.push_back(id);
}

// Registers the light, ambient and fog parameters and gives the lights and the fog their initial
// values. The order of registration matters: addDynamicLight, clearDynamicLights and
// setFogStartEnd compute ids from the first one of a group.
void IVideoDriver::registerGlobalParameters(u16 maxLights, u16, u8)
{
    maxDynamicLights = maxLights;
    char text[32];
    if (maxLights != 0) {
        std::snprintf(text, sizeof(text), "%s0", "DynamicLight");
        dynamicLightParameterBase =
            globalParameters->addParameter(text, ESPT_LIGHT, ESPVT_LIGHT, 1, 0);
        addUsedParameter(dynamicLightParameterBase);
        globalParameters->setParameterLight(dynamicLightParameterBase, 0, defaultLight);
        for (u32 i = 1; i < maxLights; ++i) {
            std::snprintf(text, sizeof(text), "%s%u", "DynamicLight", i);
            const u16 id = globalParameters->addParameter(text, ESPT_LIGHT, ESPVT_LIGHT, 1, u8(i));
            addUsedParameter(id);
            globalParameters->setParameterLight(id, 0, defaultLight);
        }
    }
    sceneAmbientLightParameter =
        globalParameters->addParameter("SceneAmbientLight", ESPT_SCENE_AMBIENT_LIGHT, ESPVT_COLORF, 1, 255);
    addUsedParameter(sceneAmbientLightParameter);
    // Colour, density and start/end are added in this order for each fog, and setFogStartEnd finds
    // the third as the colour's id plus 2. Do not reorder them or put another parameter in
    // between.
    for (u32 i = 0; i < 4; ++i) {
        std::snprintf(text, sizeof(text), "%s%u", "FogColor", i);
        const u16 color = globalParameters->addParameter(text, ESPT_FOG_COLOR, ESPVT_COLOR, 1, 255);
        addUsedParameter(color);
        globalParameters->setParameterSColor(color, 0, SColor(255, 255, 0, 128));
        fogColorParameters[i] = color;

        std::snprintf(text, sizeof(text), "%s%u", "FogDensity", i);
        const u16 density = globalParameters->addParameter(text, ESPT_FOG_DENSITY, ESPVT_FLOAT, 1, 255);
        addUsedParameter(density);
        globalParameters->setParameterFloat(density, 0, 1.f);

        std::snprintf(text, sizeof(text), "%s%u", "FogStartEnd", i);
        const u16 startEnd =
            globalParameters->addParameter(text, ESPT_FOG_START_END, ESPVT_FLOAT2, 1, 255);
        addUsedParameter(startEnd);
        globalParameters->setParameterVector2(startEnd, 0, core::vector2d<f32>(0.f, 1.f));
    }
}

void IVideoDriver::addDynamicLight(const boost::intrusive_ptr<CLight>& light)
{
    // Lights beyond the registered maximum are ignored, as are lights added before the parameters
    // are known.
    if (dynamicLightCount >= maxDynamicLights || dynamicLightParameterBase == 0xffff)
        return;
    // Slots are addressed by adding to the first id: with a base of 10, the third light goes to id
    // 12. This needs consecutive ids for the lights.
    globalParameters->setParameterLight(u16(dynamicLightParameterBase + dynamicLightCount), 0, light);
    ++dynamicLightCount;
}

void IVideoDriver::clearDynamicLights()
{
    // Used slots go back to the default light instead of null, the same content
    // registerGlobalParameters gave them.
    for (u32 i = 0; i < dynamicLightCount; ++i)
        globalParameters->setParameterLight(u16(dynamicLightParameterBase + i), 0, defaultLight);
    dynamicLightCount = 0;
}

// Slots not in use answer null, although the parameter behind them holds the default light.
boost::intrusive_ptr<CLight> IVideoDriver::getDynamicLight(u32 index) const
{
    if (index >= dynamicLightCount)
        return nullptr;
    return globalParameters->getParameterLight(u16(dynamicLightParameterBase + index), 0);
}

void IVideoDriver::resetDefaultLight()
{
    if (!defaultLight)
        return;
    CLight& l = *defaultLight;
    l.AmbientColor = SColorf();
    l.DiffuseColor = SColorf();
    l.SpecularColor = SColorf();
    l.Attenuation[0] = 1.f;
    l.Attenuation[1] = 0.f;
    l.Attenuation[2] = 0.f;
    l.Radius = 0.f;
    l.InnerConeAngle = 0.f;
    l.OuterConeAngle = 0.f;
    l.Falloff = 0.f;
    l.Type = ELT_AMBIENT;
    l.CastShadows = false;
}

void IVideoDriver::setFogColor(u32 fogIndex, const SColor& color)
{
    // The id is 0xffff when a lookup found no such parameter; the call then does nothing.
    if (fogIndex >= 4 || fogColorParameters[fogIndex] == 0xffff)
        return;
    globalParameters->setParameterSColor(fogColorParameters[fogIndex], 0, color);
}

void IVideoDriver::setFogStartEnd(u32 fogIndex, const core::vector2d<f32>& startEnd)
{
    if (fogIndex >= 4 || fogColorParameters[fogIndex] == 0xffff)
        return;
    // Just the colour id is stored. With colour at 20, density is 21 and start/end is 22, as
    // registered by registerGlobalParameters.
    globalParameters->setParameterVector2(u16(fogColorParameters[fogIndex] + 2), 0, startEnd);
}

// ---------------------------------------------------------------------------
// Texture creation

boost::intrusive_ptr<ITexture> IVideoDriver::createTexture(const char* textureName,
                                                           const STextureDesc& desc)
{
    const char* shownName = textureName ? textureName : "";
    const u32 type = desc.Type;
    // The capability bits follow the order of the texture types, so shifting the 2D bit by the
    // type selects the right one. The range test comes first and keeps the shift within bounds.
    if (type >= ETT_COUNT || !(capabilityFlags & (EVCF_TEXTURE_2D << type))) {
        const char* typeName = type < ETT_COUNT ? getTextureTypeStrings()[type] : "unknown";
        core::logf(ELL_ERROR, "adding texture %s: %s type not supported", shownName, typeName);
        return nullptr;
    }
    const u32 w = desc.Size.Width;
    const u32 h = desc.Size.Height;
    const u32 d = desc.Depth;
    // Depth must be at least 1 for 2D textures too.
    if (w == 0 || h == 0 || d == 0) {
        core::logf(ELL_ERROR, "adding texture %s: null dimension not supported (provided: %dx%dx%u)",
                   shownName, int(w), int(h), d);
        return nullptr;
    }
    // Depth has to match the other sides just for 3D textures; for other types it is not compared.
    if (!(capabilityFlags & EVCF_NON_SQUARE_TEXTURES) &&
        (w != h || (type == ETT_3D && d != w))) {
        core::logf(ELL_ERROR,
                   "adding texture %s: non square dimension not supported (provided: %dx%dx%u)",
                   shownName, int(w), int(h), d);
        return nullptr;
    }
    // Rectangle textures are exempt from the power-of-two rule, but not from the square rule
    // above.
    if (type != ETT_RECTANGLE && !(capabilityFlags & EVCF_NON_POWER_OF_TWO_TEXTURES) &&
        (!isPowerOfTwo(w) || !isPowerOfTwo(h) || (type == ETT_3D && !isPowerOfTwo(d)))) {
        core::logf(ELL_ERROR,
                   "adding texture %s: non power-of-two dimension not supported (provided: %dx%dx%u)",
                   shownName, int(w), int(h), d);
        return nullptr;
    }
    const SPixelFormatDesc& format = pixel_format::getDesc(desc.PixelFormat);
    // The size must be made of whole blocks: with 4x4x1 blocks, 64x32 passes and 66x32 is refused
    // because 66 % 4 is 2. The zero tests stand before the remainders to avoid dividing by 0.
    const u32 bw = format.BlockWidth;
    const u32 bh = format.BlockHeight;
    const u32 bd = format.BlockDepth;
    // An unknown format has no block size; it is refused with the same text.
    if (desc.PixelFormat >= EPF_UNKNOWN || bw == 0 || bh == 0 || bd == 0 || w % bw != 0 ||
        h % bh != 0 || d % bd != 0) {
        core::logf(ELL_ERROR,
                   "adding texture %s: texture size is not a multiple of its pixel format's (%s) "
                   "block size (%ux%ux%u)",
                   shownName, pixel_format::getName(desc.PixelFormat), bw, bh, bd);
        return nullptr;
    }
    // The name is passed on as received and may be null; shownName exists for the log lines.
    return createTextureImpl(textureName, desc);
}

} // namespace zorvex::video
