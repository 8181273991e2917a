/*
 * Exercises the common driver code through the null driver, which has no hardware behind it, so
 * what is checked is bookkeeping: state answers, counters, texture checks, global shader
 * parameters and the release of resources. Small derived drivers add what a test needs, such as a
 * chosen light capacity, a flush counter or managers passed in from outside. The parameter tests
 * read results back through the parameter manager under the ids the driver hands out, where 0xffff
 * stands for no parameter. Driver pointers are built with false, which takes over the reference
 * that creation already gave.
 */
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "VideoDriverTestUtil.h"
#include "zorvex/core/memory.h"
#include "zorvex/video/CGlobalMaterialParameterManager.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/CNullShaderManager.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/EPixelFormat.h"
#include "support/video/BareMaterial.h"

using namespace zorvex;
using namespace zorvex::video;

namespace {

using DriverPtr = boost::intrusive_ptr<CNullDriver>;

// The size becomes that of the first render target. Without the false the pointer would add a
// second reference, and the driver would outlive the test.
DriverPtr makeDriver(s32 w = 800, s32 h = 600)
{
    return DriverPtr(createNullDriver(nullptr, core::dimension2d<s32>(w, h)), false);
}

} // namespace

TEST(NullDriver, ConstructionState)
{
    DriverPtr driver = makeDriver(800, 600);
    EXPECT_EQ(driver->getReferenceCount(), 1);
    EXPECT_EQ(driver->getName(), "NullDriver");
    EXPECT_EQ(driver->getVendorInfo(), "Not available on this driver.");
    EXPECT_EQ(driver->getDriverType(), 0u);
    EXPECT_EQ(driver->getDriverTypeCode(), 5u);
    EXPECT_EQ(driver->getImplementationConstant(), 0u);
    EXPECT_EQ(driver->getMaximalPrimitiveCount(), 0xffffffffu);
    EXPECT_FALSE(driver->setLoadingThreadContext());
    EXPECT_FALSE(driver->releaseLoadingThreadContext());
    EXPECT_FALSE(driver->checkDriverReset());
    ASSERT_EQ(driver->getRenderTargetCount(), 1u);
    EXPECT_EQ(driver->getCurrentRenderTargetSize(), core::dimension2d<s32>(800, 600));
    EXPECT_EQ(driver->getCurrentRenderTargetViewport(), core::rect<s32>(0, 0, 800, 600));
    EXPECT_EQ(driver->getCurrentRenderTarget()->getReferenceCount(), 1); // the stack's only
    EXPECT_TRUE(driver->getTransform(ETS_WORLD).isIdentity());
    EXPECT_TRUE(driver->getFeatureFlag(EVFF_MIPMAPS));
    EXPECT_FALSE(driver->getFeatureFlag(EVFF_BATCHING));
    EXPECT_EQ(driver->getCapabilityFlags(), u32(EVCF_TEXTURE_2D | EVCF_NON_SQUARE_TEXTURES));
    EXPECT_EQ(driver->getMaxTextureUnits(), 8u);
    // 255 means that no technique is set; the driver returns to it when its current material is
    // destroyed.
    EXPECT_EQ(driver->getCurrentTechnique(), 255);
    // One dynamic light registered.
    EXPECT_EQ(driver->getMaxDynamicLights(), 1u);
    EXPECT_NE(driver->getDynamicLightParameterBase(), 0xffff);
}

TEST(NullDriver, FixedStateAnswers)
{
    DriverPtr driver = makeDriver();
    // Setters of this kind are accepted but store nothing: the depth function stays ECF_LESS and
    // blending stays off, whatever was asked for.
    driver->setDepthFunc(ECF_GREATER);
    EXPECT_EQ(driver->getDepthFunc(), ECF_LESS);
    driver->setBlendEnable(true);
    EXPECT_FALSE(driver->getBlendEnable());
    E_BLEND_FACTOR src, dst;
    driver->getBlendFunc(src, dst);
    EXPECT_EQ(src, EBF_ONE);
    EXPECT_EQ(dst, EBF_ZERO);
    bool r = false, g = false, b = false, a = false;
    driver->getColorMask(r, g, b, a);
    EXPECT_TRUE(r && g && b && a);
    // Starting at -1, a value the driver does not answer with, shows that getDepthRange really
    // writes both outputs.
    f32 n = -1, f = -1;
    driver->getDepthRange(n, f);
    EXPECT_EQ(n, 0.f);
    EXPECT_EQ(f, 1.f);
    driver->getPolygonOffset(n, f);
    EXPECT_EQ(n, 0.f);
    EXPECT_EQ(f, 1.f);
    EXPECT_EQ(driver->getStencilFunc(), ECF_ALWAYS);
    EXPECT_EQ(driver->getStencilFuncMask(), 0xFF);
    EXPECT_EQ(driver->getStencilMask(), 0xFF);
    EXPECT_EQ(driver->getStencilOpZPass(), ESO_KEEP);
    EXPECT_EQ(driver->getCullFace(), EFS_BACK);
    EXPECT_EQ(driver->getFrontFace(), EFW_CCW);
    EXPECT_EQ(driver->getLineWidth(), 1.f);
    EXPECT_TRUE(driver->getDepthMask());
    // Compares addresses, not values: the scissor is the very rectangle of the current target's
    // viewport, so a change to that viewport shows in both.
    EXPECT_EQ(&driver->getScissor(), &driver->getCurrentRenderTargetViewport());
    EXPECT_EQ(driver->createScreenShot(), nullptr);
    EXPECT_EQ(driver->createRenderBuffer({4, 4}, 0), nullptr);
    EXPECT_EQ(driver->createRenderTarget(nullptr, 0), nullptr);
    EXPECT_EQ(driver->createMultipleRenderTarget(), nullptr);
}

TEST(NullDriver, TransformsRoundTripWithIdentityFlag)
{
    DriverPtr driver = makeDriver();
    core::CMatrix4<f32> m;
    m[12] = 5.f; // clears the identity flag
    driver->setTransform(ETS_PROJECTION, m);
    EXPECT_EQ(driver->getTransform(ETS_PROJECTION), m);
    EXPECT_FALSE(driver->getTransform(ETS_PROJECTION).getDefinitelyIdentityMatrix());
    // A fresh matrix still carries the identity flag. Storing it must bring the flag back along
    // with the elements, or the slot would go on reporting the state left by the translated
    // matrix.
    core::CMatrix4<f32> id;
    driver->setTransform(ETS_PROJECTION, id);
    EXPECT_TRUE(driver->getTransform(ETS_PROJECTION).getDefinitelyIdentityMatrix());
    // Writing the projection slot twice has left the view slot alone.
    EXPECT_TRUE(driver->getTransform(ETS_VIEW).isIdentity());
}

TEST(NullDriver, BuffersServeTheirClientData)
{
    DriverPtr driver = makeDriver();
    void* data = memory::allocate(64);
    boost::intrusive_ptr<IBuffer> buffer = driver->createBuffer(EBT_VERTEX, EBU_STATIC, 64, data, true);
    EXPECT_EQ(buffer->getReferenceCount(), 1);
    buffer->bindImpl(false); // no hardware copy on this driver
    // The mapped pointer is the client block itself, since there is no hardware copy to map in its
    // place.
    EXPECT_EQ(buffer->mapWrite(2), data);
    EXPECT_TRUE(buffer->isDirty());
    buffer->unmap();
    boost::intrusive_ptr<IBuffer> copy = buffer->clone();
    // The clone has a block of its own, so writing through one buffer does not reach the other;
    // type and size carry over.
    EXPECT_NE(copy->getData(), data);
    EXPECT_EQ(copy->getType(), EBT_VERTEX);
    EXPECT_EQ(copy->getSize(), 64u);
}

TEST(NullDriver, FrameBracketAndCounters)
{
    DriverPtr driver = makeDriver();
    EXPECT_TRUE(driver->beginScene());
    // Refuses the draw and counts nothing: the three vertices given here do not show up in the
    // totals below, which come from addFrameStatistics alone.
    EXPECT_FALSE(driver->drawImpl(nullptr, CPrimitiveStream(EPT_TRIANGLES, 0, 3), nullptr));
    driver->addFrameStatistics(12, false);
    driver->addFrameStatistics(2, true);
    driver->addTextureBind();
    EXPECT_TRUE(driver->endScene());
    EXPECT_TRUE(driver->swapBuffers(0));
    // 12 primitives from the ordinary call and 2 from the 2D call make 14, whereas the draw calls
    // are kept apart: one ordinary, one 2D.
    EXPECT_EQ(driver->getPrimitiveCountDrawn(0), 14u);
    EXPECT_EQ(driver->getPrimitiveCountDrawn(7), 14u); // any other mode: total
    EXPECT_EQ(driver->getDrawCallCount(), 1u);
    EXPECT_EQ(driver->get2DDrawCallCount(), 1u);
    EXPECT_EQ(driver->getTextureBindCount(), 1u);
    // The base frame bracket counts frames and resets the per-frame counters.
    driver->IVideoDriver::beginScene();
    // The qualified call above skips virtual dispatch and runs the base version, in spite of any
    // override in the null driver.
    EXPECT_EQ(driver->getFrameNumber(), 1u);
    driver->endScene();
    // No draws were reported in this second bracket, so the last frame's figure is 0 while the
    // running total in mode 2 keeps the earlier 14.
    EXPECT_EQ(driver->getPrimitiveCountDrawn(0), 0u);
    EXPECT_EQ(driver->getPrimitiveCountDrawn(2), 14u);
}

TEST(NullDriver, LogsRendererName)
{
    // Has to exist before the driver call it is meant to capture. Finding a single entry also
    // shows that building the driver logged nothing.
    videotest::RecordingLogger logger;
    DriverPtr driver = makeDriver();
    driver->logRendererName();
    ASSERT_EQ(logger.entries.size(), 1u);
    EXPECT_EQ(logger.entries[0].text, "Using renderer: NullDriver");
    EXPECT_EQ(logger.entries[0].level, 1);
}

// --- texture creation checks -------------------------------------------

namespace {
// The defaults describe a plain one-layer 2D texture, so a row in the table below names only what
// it varies. Cube, 3D and rectangle textures come from here too, through the type argument.
STextureDesc desc2D(u32 w, u32 h, u32 type = ETT_2D, u32 depth = 1, u32 format = EPF_A8R8G8B8)
{
    STextureDesc d;
    d.Type = type;
    d.Size = core::dimension2d<u32>(w, h);
    d.Depth = depth;
    d.PixelFormat = format;
    return d;
}
} // namespace

TEST(DriverCreateTexture, RefusalsFollowTheCapabilities)
{
    // Each refused row is built to fail at one particular check. 256x128 uses powers of two, so
    // only squareness can stop it; 96x96 is square, so only the power-of-two rule can. 0x64 is not
    // square either, yet it reports the null dimension, which shows that zero is tested first.
    struct Case
    {
        // The flags lift single checks so that a later one is reached. With non-square sizes
        // allowed, 64x64x24 gets as far as the power-of-two rule and fails on its depth of 24. The
        // 6x8 texture needs both size rules lifted to reach the block check, where 6 is not a
        // multiple of 4.
        u32 caps;
        STextureDesc desc;
        // A 100x60 rectangle texture with the non-square flag is created although neither side is
        // a power of two, so that rule does not apply to rectangles.
        const char* message; // null: created
    } cases[] = {
        {EVCF_TEXTURE_2D, desc2D(256, 128),
         "adding texture t: non square dimension not supported (provided: 256x128x1)"},
        {EVCF_TEXTURE_2D, desc2D(96, 96),
         "adding texture t: non power-of-two dimension not supported (provided: 96x96x1)"},
        {EVCF_TEXTURE_2D, desc2D(64, 64), nullptr},
        {EVCF_TEXTURE_2D, desc2D(64, 64, ETT_CUBE_MAP),
         "adding texture t: Cube Map type not supported"},
        {EVCF_TEXTURE_2D, desc2D(64, 64, 255), "adding texture t: unknown type not supported"},
        {EVCF_TEXTURE_2D, desc2D(0, 64),
         "adding texture t: null dimension not supported (provided: 0x64x1)"},
        {EVCF_TEXTURE_2D | EVCF_TEXTURE_3D, desc2D(64, 64, ETT_3D, 32),
         "adding texture t: non square dimension not supported (provided: 64x64x32)"},
        {EVCF_TEXTURE_2D | EVCF_TEXTURE_3D | EVCF_NON_SQUARE_TEXTURES, desc2D(64, 64, ETT_3D, 24),
         "adding texture t: non power-of-two dimension not supported (provided: 64x64x24)"},
        {EVCF_TEXTURE_RECTANGLE | EVCF_NON_SQUARE_TEXTURES, desc2D(100, 60, ETT_RECTANGLE), nullptr},
        // Without 0x10 even rectangle textures must be square.
        {EVCF_TEXTURE_RECTANGLE, desc2D(100, 60, ETT_RECTANGLE),
         "adding texture t: non square dimension not supported (provided: 100x60x1)"},
        {EVCF_TEXTURE_2D | EVCF_NON_SQUARE_TEXTURES | EVCF_NON_POWER_OF_TWO_TEXTURES,
         desc2D(6, 8, ETT_2D, 1, EPF_COMPRESSED_RGBA_S3TC_DXT5),
         "adding texture t: texture size is not a multiple of its pixel format's "
         "(COMPRESSED_RGBA_S3TC_DXT5) block size (4x4x1)"},
        {EVCF_TEXTURE_2D | EVCF_NON_SQUARE_TEXTURES, desc2D(64, 64, ETT_2D, 1, EPF_UNKNOWN),
         "adding texture t: texture size is not a multiple of its pixel format's (unknown) block "
         "size (0x0x0)"},
    };
    // Logger and driver are new for each row, so the entry count covers one createTexture call
    // only.
    for (const Case& c : cases) {
        videotest::RecordingLogger logger;
        boost::intrusive_ptr<videotest::CapabilityDriver> driver(new videotest::CapabilityDriver(c.caps),
                                                                 false);
        boost::intrusive_ptr<ITexture> texture = driver->createTexture("t", c.desc);
        if (!c.message) {
            ASSERT_NE(texture, nullptr);
            EXPECT_EQ(texture->getName(), "t");
            EXPECT_EQ(texture->getDriverType(), 0u);
            // A texture that passes the checks must not leave a warning behind.
            EXPECT_TRUE(logger.entries.empty());
            continue;
        }
        EXPECT_EQ(texture, nullptr) << c.message;
        // One refusal logs one entry: the checks stop at the first failure instead of listing
        // further ones. The assert also guards the index 0 used below.
        ASSERT_EQ(logger.entries.size(), 1u) << c.message;
        EXPECT_EQ(logger.entries[0].level, 3);
        // The row with the unknown format does not match this search, so its text, including the
        // 0x0x0 block size, is still compared in full.
        if (std::string(c.message).find("(COMPRESSED") != std::string::npos) {
            // The format's display name belongs to the pixel-format table.
            EXPECT_NE(logger.entries[0].text.find("block size (4x4x1)"), std::string::npos)
                << logger.entries[0].text;
        } else {
            EXPECT_EQ(logger.entries[0].text, c.message);
        }
    }
}

TEST(DriverCreateTexture, NullTextureDefaults)
{
    DriverPtr driver = makeDriver();
    STextureDesc d = desc2D(256, 64);
    d.HasMipmaps = true;
    boost::intrusive_ptr<ITexture> t = driver->createTexture("mip", d);
    ASSERT_NE(t, nullptr);
    // The larger side decides: 256, 128, 64, 32, 16, 8, 4, 2, 1 are nine levels, although the
    // height of 64 reaches 1 after seven. The highest level of detail is therefore 8, the index of
    // the last level.
    EXPECT_EQ(t->getMipLevelCount(), 9);
    EXPECT_EQ(t->getMinFilter(), u32(ETF_LINEAR_MIPMAP_NEAREST));
    EXPECT_EQ(t->getMaxLOD(), 8.f);
    EXPECT_EQ(t->getDirtyFlags(), ITexture::DIRTY_INITIAL);
    // The texture came straight from the driver and not through addTexture, so it has no id in the
    // texture manager.
    EXPECT_EQ(t->getId(), 0xFFFF);
    d.HasMipmaps = false;
    // Without mipmaps there is one level, so the filter must not choose between levels and the
    // highest level of detail is 0.
    t = driver->createTexture("flat", d);
    EXPECT_EQ(t->getMipLevelCount(), 1);
    EXPECT_EQ(t->getMinFilter(), u32(ETF_LINEAR));
    EXPECT_EQ(t->getMaxLOD(), 0.f);
}

// --- global parameters ---------------------------------------------------

namespace {
// A driver that registers its own light capacity, as derived drivers do.
class LightDriver : public CNullDriver
{
public:
    // The four null arguments leave the driver to create its own managers.
    explicit LightDriver(u16 lights)
        : CNullDriver(nullptr, core::dimension2d<s32>(64, 64), nullptr, nullptr, nullptr, nullptr)
    {
        // Runs in the constructor body because the base constructor must first have set up the
        // parameter manager it writes to. A capacity of 0 registers no light slots but still
        // registers the ambient light and the fog.
        registerGlobalParameters(lights, lights, 8);
    }
    // Counts the call and then passes it on, so a flush still does its normal work and the tests
    // can tell how often it was asked for.
    void flushPendingBatch() override
    {
        ++flushes;
        CNullDriver::flushPendingBatch();
    }
    int flushes = 0;
};
} // namespace

TEST(DriverGlobalParameters, DynamicLightsBindUpToCapacity)
{
    boost::intrusive_ptr<LightDriver> driver(new LightDriver(8), false);
    CGlobalMaterialParameterManager* params = driver->getGlobalMaterialParameterManager();
    // Light i lives at base + i, so the ids must be consecutive. The assert below comes first
    // because 0xffff + 1 would wrap to 0 in a u16 and point at an unrelated parameter.
    const u16 base = driver->getDynamicLightParameterBase();
    ASSERT_NE(base, 0xffff);
    for (u16 i = 0; i < 8; ++i) {
        const auto* def = params->getDefinition(u16(base + i));
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(std::string(def->Name.c_str()), "DynamicLight" + std::to_string(i));
        EXPECT_EQ(def->Semantic, ESPT_LIGHT);
        EXPECT_EQ(def->ValueType, ESPVT_LIGHT);
        EXPECT_EQ(def->SubID, i);
        // An unused slot holds the default light rather than null.
        EXPECT_EQ(params->getParameterLight(u16(base + i), 0), driver->getDefaultLight());
    }
    // The vector keeps a reference of its own to each light. A count of 1 on the ninth then proves
    // that the driver kept nothing of it.
    std::vector<boost::intrusive_ptr<CLight>> lights;
    for (int i = 0; i < 9; ++i) {
        lights.push_back(CLight::allocate());
        driver->addDynamicLight(lights.back());
    }
    EXPECT_EQ(driver->getDynamicLightCount(), 8);
    for (u32 i = 0; i < 8; ++i)
        EXPECT_EQ(driver->getDynamicLight(i), lights[i]);
    EXPECT_EQ(lights[8]->getReferenceCount(), 1); // the ninth was ignored
    // The index is checked against the number of bound lights, so 8 gives null instead of reading
    // the parameter after the last light.
    EXPECT_EQ(driver->getDynamicLight(8), nullptr);

    driver->clearDynamicLights();
    EXPECT_EQ(driver->getDynamicLightCount(), 0);
    // Clearing puts the default light back into the slots. getDynamicLight(0) still gives null
    // afterwards, because it goes by the count and not by what the slot holds.
    for (u16 i = 0; i < 8; ++i)
        EXPECT_EQ(params->getParameterLight(u16(base + i), 0), driver->getDefaultLight());
    EXPECT_EQ(driver->getDynamicLight(0), nullptr);

    // Clearing touches only the bound slots.
    driver->addDynamicLight(lights[0]);
    // Written through the manager, so the driver's count stays at 1. Clearing then resets slot 0
    // alone and leaves this light in place.
    params->setParameterLight(u16(base + 5), 0, lights[5]);
    driver->clearDynamicLights();
    EXPECT_EQ(params->getParameterLight(base, 0), driver->getDefaultLight());
    EXPECT_EQ(params->getParameterLight(u16(base + 5), 0), lights[5]);
}

TEST(DriverGlobalParameters, NoLightCapacity)
{
    boost::intrusive_ptr<LightDriver> driver(new LightDriver(0), false);
    EXPECT_EQ(driver->getDynamicLightParameterBase(), 0xffff);
    EXPECT_EQ(driver->getGlobalMaterialParameterManager()->getParameterID("DynamicLight0"), 0xffff);
    // With no slots the call does nothing: the light is not counted, and nothing is written at the
    // invalid base id.
    driver->addDynamicLight(CLight::allocate());
    EXPECT_EQ(driver->getDynamicLightCount(), 0);
    // Ambient light and fog still exist.
    EXPECT_NE(driver->getSceneAmbientLightParameter(), 0xffff);
    EXPECT_NE(driver->getFogColorParameter(3), 0xffff);
}

TEST(DriverGlobalParameters, FogSlotsAndDefaults)
{
    DriverPtr driver = makeDriver();
    CGlobalMaterialParameterManager* params = driver->getGlobalMaterialParameterManager();
    for (u32 i = 0; i < 4; ++i) {
        // A fog slot takes three ids in a row: colour, density, start and end. Given the colour id
        // c, the others are c + 1 and c + 2, so registering them in another order would break this
        // arithmetic.
        const u16 color = driver->getFogColorParameter(i);
        EXPECT_EQ(params->getParameterID(("FogColor" + std::to_string(i)).c_str()), color);
        EXPECT_EQ(params->getParameterID(("FogDensity" + std::to_string(i)).c_str()), color + 1);
        EXPECT_EQ(params->getParameterID(("FogStartEnd" + std::to_string(i)).c_str()), color + 2);
        EXPECT_EQ(params->getParameterSColor(color, 0).color, SColor(255, 255, 0, 128).color);
        EXPECT_EQ(params->getParameterFloat(u16(color + 1), 0), 1.f);
        EXPECT_EQ(params->getParameterVector2(u16(color + 2), 0), core::vector2d<f32>(0.f, 1.f));
        // The manager's own hold and the driver's.
        EXPECT_EQ(params->getUseCount(color), 2u);
    }
    // Only slot 1 may change; slot 0 is read afterwards to show that it keeps its default range of
    // 0 to 1.
    driver->setFogStartEnd(1, core::vector2d<f32>(10.f, 250.f));
    EXPECT_EQ(params->getParameterVector2(u16(driver->getFogColorParameter(1) + 2), 0),
              core::vector2d<f32>(10.f, 250.f));
    EXPECT_EQ(params->getParameterVector2(u16(driver->getFogColorParameter(0) + 2), 0),
              core::vector2d<f32>(0.f, 1.f));
    driver->setFogColor(2, SColor(1, 2, 3, 4));
    EXPECT_EQ(params->getParameterSColor(driver->getFogColorParameter(2), 0).color,
              SColor(1, 2, 3, 4).color);
    // The valid slots are 0 to 3. There is nothing to read back here, so the test is simply that
    // the call returns.
    driver->setFogColor(4, SColor(1, 2, 3, 4)); // no fifth slot: ignored
    const auto* ambient = params->getDefinition(driver->getSceneAmbientLightParameter());
    ASSERT_NE(ambient, nullptr);
    EXPECT_STREQ(ambient->Name.c_str(), "SceneAmbientLight");
    EXPECT_EQ(ambient->ValueType, ESPVT_COLORF);
    EXPECT_EQ(ambient->Semantic, ESPT_SCENE_AMBIENT_LIGHT);
}

TEST(DriverGlobalParameters, DefaultLightIsNeutralAmbient)
{
    DriverPtr driver = makeDriver();
    // A reference to the driver's own light object. The checks after resetDefaultLight read
    // through it, so the reset has to restore the fields in place; a new object would leave the
    // parameter slots holding the old one.
    const CLight& l = *driver->getDefaultLight();
    EXPECT_EQ(l.Type, ELT_AMBIENT);
    EXPECT_EQ(l.DiffuseColor, SColorf());
    EXPECT_EQ(l.Attenuation[0], 1.f);
    EXPECT_EQ(l.Attenuation[1], 0.f);
    EXPECT_FALSE(l.CastShadows);
    // Changes two fields away from their defaults so that the reset has something to undo.
    driver->getDefaultLight()->Radius = 9.f;
    driver->getDefaultLight()->Type = ELT_SPOT;
    driver->resetDefaultLight();
    EXPECT_EQ(l.Radius, 0.f);
    EXPECT_EQ(l.Type, ELT_AMBIENT);
}

// --- feature flags, materials, resource release -----------------------------

TEST(DriverFeatureFlags, ClearingBatchingFlushes)
{
    boost::intrusive_ptr<LightDriver> driver(new LightDriver(1), false);
    driver->setFeatureFlag(EVFF_BATCHING, true);
    // Turning batching on needs no flush; only turning it off does, since a pending batch might
    // otherwise never be drawn.
    EXPECT_EQ(driver->flushes, 0);
    EXPECT_TRUE(driver->getFeatureFlag(EVFF_BATCHING | EVFF_BIAS));
    // Clearing a flag other than batching leaves the flush count at 0.
    driver->setFeatureFlag(EVFF_BIAS, false);
    EXPECT_EQ(driver->flushes, 0);
    // The mask mixes batching with another flag. The flush must still happen, and once for the
    // call rather than once per flag.
    driver->setFeatureFlag(EVFF_BATCHING | EVFF_MIPMAPS, false);
    EXPECT_EQ(driver->flushes, 1);
    EXPECT_FALSE(driver->getFeatureFlag(EVFF_BATCHING));
    EXPECT_FALSE(driver->getFeatureFlag(EVFF_MIPMAPS));
}

TEST(DriverMaterials, DestroyedMaterialIsForgotten)
{
    DriverPtr driver = makeDriver();
    boost::intrusive_ptr<CMaterial> material = testsupport::bareMaterial(driver.get(), 3, 1);
    // Sets the current material and the committed one together, so both pairs have to be cleared
    // when the material goes.
    driver->setMaterial(material, 1);
    EXPECT_EQ(driver->getCurrentMaterial(), material.get());
    EXPECT_EQ(driver->getCurrentTechnique(), 1);
    EXPECT_EQ(driver->getCommittedMaterial(), material.get());
    // Drops the last reference. That the material really dies here shows that the driver holds no
    // reference of its own, so it must be told, or both of its pointers would dangle.
    material.reset();
    EXPECT_EQ(driver->getCurrentMaterial(), nullptr);
    EXPECT_EQ(driver->getCurrentTechnique(), 255);
    EXPECT_EQ(driver->getCommittedMaterial(), nullptr);
    EXPECT_EQ(driver->getCommittedTechnique(), 255);

    // The address of a plain int can serve as a shader because these calls only store and compare
    // the pointer.
    int shader = 0;
    driver->setCurrentShader(&shader);
    // A destroyed shader other than the current one, here null, must leave the current one set.
    driver->onShaderDestroyed(nullptr);
    EXPECT_EQ(driver->getCurrentShader(), &shader);
    driver->onShaderDestroyed(&shader);
    EXPECT_EQ(driver->getCurrentShader(), nullptr);
}

TEST(DriverResources, ReleaseUnusedResourcesRunsEveryStep)
{
    DriverPtr driver = makeDriver();
    CTextureManager& textures = *driver->getTextureManager();
    // The reference kept in this variable is what saves the texture from the release. The next one
    // is added without keeping the result, so only the manager holds it.
    boost::intrusive_ptr<ITexture> held = textures.addTexture({4, 4}, "held", EPF_A8R8G8B8, false);
    textures.addTexture({4, 4}, "unused", EPF_A8R8G8B8, false);
    // A fallback only the manager holds is forgotten, then removed.
    textures.setFallbackTexture(CTextureManager::EFK_NOT_FOUND,
                                textures.addTexture({4, 4}, "only-fallback", EPF_A8R8G8B8, false));
    // Confirms that the name is known beforehand; otherwise the 0xffff after the release would
    // prove nothing.
    ASSERT_NE(textures.getTextureId("only-fallback"), 0xffff);
    // A renderer only the manager holds goes too, with its shared material.
    CMaterialRendererManager& renderers = *driver->getMaterialRendererManager();
    const u16 unused = renderers.registerMaterialRenderer(CMaterialRenderer::allocate(
        driver.get(), renderers.getNextFreeId(), "unused", nullptr, 0, 0, nullptr, 0, 0, nullptr));
    ASSERT_NE(unused, 0xffff);
    // Asking for the instance creates the material shared by users of this renderer. It must not
    // keep the renderer alive during the release.
    ASSERT_TRUE(renderers.getMaterialInstance(unused));
    // The steps depend on their order: fallback slots are cleared first, because a texture still
    // held by a slot would count as used and survive the removal.
    driver->releaseUnusedResources();
    EXPECT_EQ(renderers.getMaterialRendererID("unused"), 0xffff);
    EXPECT_EQ(textures.getTextureId("unused"), 0xffff);
    EXPECT_EQ(textures.getTextureId("only-fallback"), 0xffff);
    EXPECT_EQ(textures.getTextureId("held"), held->getId());
    // The slot let go of it first (it would dangle otherwise).
    const ITexture* fallback = textures.getFallbackTexture(CTextureManager::EFK_NOT_FOUND, ETT_2D);
    // What the slot holds afterwards is left open: nothing, or some other texture, but not the
    // removed one.
    EXPECT_TRUE(fallback == nullptr || fallback->getName() != "only-fallback");
    EXPECT_EQ(driver->getMaterialRendererManager()->getDriver(), driver.get());
}

namespace {
// A driver built on managers its creator owns.
class SharedManagerDriver : public CNullDriver
{
public:
    // Passes both managers through unchanged. A null one is created by the driver, which then owns
    // it.
    SharedManagerDriver(CTextureManager* textures, CGlobalMaterialParameterManager* params)
        : CNullDriver(nullptr, core::dimension2d<s32>(8, 8), nullptr, nullptr, textures, params)
    {
    }
};
} // namespace

TEST(DriverConstruction, GivenManagersStayTheCreators)
{
    // This manager and the texture manager are locals declared outside the inner blocks, so they
    // outlive the drivers built on them.
    CGlobalMaterialParameterManager params;
    const u16 light = params.addParameter("DynamicLight0", ESPT_LIGHT, ESPVT_LIGHT, 1, 0);
    const u16 fog0 = params.addParameter("FogColor0", ESPT_FOG_COLOR, ESPVT_COLOR, 1, 255);
    // Only two of the four fog slots are registered, so the driver has to cope with missing ones:
    // FogColor2 is looked up and gives 0xffff.
    params.addParameter("FogColor1", ESPT_FOG_COLOR, ESPVT_COLOR, 1, 255);
    const u16 ambient = params.addParameter("SceneAmbientLight", ESPT_SCENE_AMBIENT_LIGHT, ESPVT_COLORF, 1, 255);
    CTextureManager textures(nullptr);
    {
        boost::intrusive_ptr<SharedManagerDriver> driver(new SharedManagerDriver(&textures, &params), false);
        // Ids are looked up, not registered.
        EXPECT_EQ(driver->getDynamicLightParameterBase(), light);
        EXPECT_EQ(driver->getFogColorParameter(0), fog0);
        EXPECT_EQ(driver->getFogColorParameter(2), 0xffff);
        EXPECT_EQ(driver->getSceneAmbientLightParameter(), ambient);
        // The count is still the four added above, so the driver registered nothing of its own in
        // a manager it was given.
        EXPECT_EQ(params.getParameterCount(), 4u);
        // Ownership is tracked per manager group: the given ones are not the driver's to free,
        // while the renderer manager, passed as null, is.
        EXPECT_FALSE(driver->getStateFlags() & EVSF_OWNS_TEXTURE_MANAGERS);
        EXPECT_TRUE(driver->getStateFlags() & EVSF_OWNS_RENDERER_MANAGER);
    }
    // Only one of the pair given: the driver creates (and frees) the other.
    {
        boost::intrusive_ptr<SharedManagerDriver> driver(new SharedManagerDriver(&textures, nullptr), false);
        EXPECT_EQ(driver->getTextureManager(), &textures);
        EXPECT_NE(driver->getGlobalMaterialParameterManager(), nullptr);
    }
    // Still alive and usable after its drivers went.
    EXPECT_EQ(textures.getTextureCount(), 0);
    // Using the texture manager after two drivers have gone shows that neither freed it; with no
    // textures there are none to remove.
    EXPECT_EQ(textures.removeTextures(false), 0);
}

namespace {
// Counts the resets the driver hands its shader manager.
class CountingShaderManager : public CNullShaderManager
{
public:
    // Keeps only a pointer to the caller's counter, so the counter must outlive the driver, whose
    // teardown also calls onDriverReset.
    explicit CountingShaderManager(int* resets) : m_resets(resets) {}
    void onDriverReset() override { ++*m_resets; }

private:
    int* m_resets;
};

class ResettableDriver : public CNullDriver
{
public:
    // The new shader manager goes straight to the base constructor, and the test never deletes it.
    // Registration waits for the body, as the parameter manager does not exist before.
    ResettableDriver(int* resets, u16 lights)
        : CNullDriver(nullptr, core::dimension2d<s32>(16, 16), new CountingShaderManager(resets), nullptr,
                      nullptr, nullptr)
    {
        registerGlobalParameters(lights, lights, 8);
    }
};
} // namespace

TEST(DriverResources, DestroyingResourcesEmptiesOwnManagersAndResetsShaders)
{
    struct Case {
        u16 lights;
        bool parametersGo; // only a driver that registered lights gives its parameters back
    };
    for (const Case c : {Case{2, true}, Case{0, false}}) {
        SCOPED_TRACE(c.lights);
        // Declared outside the inner block because the driver's destructor still adds to it, and
        // the total is read after that.
        int resets = 0;
        {
            boost::intrusive_ptr<ResettableDriver> driver(new ResettableDriver(&resets, c.lights), false);
            CGlobalMaterialParameterManager* params = driver->getGlobalMaterialParameterManager();
            ASSERT_NE(params->getParameterID("FogColor0"), 0xffff);
            driver->addDynamicLight(CLight::allocate());
            // Resets the shader manager once and gives up the light, fog and ambient parameters,
            // provided that lights were registered.
            driver->destroyDriverResources();
            EXPECT_EQ(resets, 1);
            // Compares two truth values, so one line covers both cases: the parameter is gone for
            // the driver with 2 lights and still there for the one with 0.
            EXPECT_EQ(params->getParameterID("FogColor0") == 0xffff, c.parametersGo);
            EXPECT_EQ(params->getParameterID("SceneAmbientLight") == 0xffff, c.parametersGo);
            // Holds in both cases for different reasons: with 2 lights the parameter was removed,
            // with 0 it never existed.
            EXPECT_EQ(params->getParameterID("DynamicLight0"), 0xffff);
            EXPECT_EQ(driver->getFogColorParameter(3) == 0xffff, c.parametersGo);
            EXPECT_EQ(driver->getDynamicLightParameterBase(), 0xffff);
            // Nothing left to write into.
            driver->setFogColor(0, SColor(1, 2, 3, 4));
            // The base id is now 0xffff, so the light is ignored as it is in a driver without
            // light slots.
            driver->addDynamicLight(CLight::allocate());
            EXPECT_EQ(driver->getDynamicLightCount(), 0);
        }
        // The driver's own teardown resets its shaders once more and gives
        // nothing back twice.
        EXPECT_EQ(resets, 2);
    }
}
