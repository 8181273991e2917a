#pragma once
// The driver's material renderer manager, as far as the driver core uses it:
// construction for a driver and the three release steps that
// IVideoDriver::releaseUnusedResources runs in order.
#include "zorvex/core/zorvexTypes.h"

namespace zorvex::video {

class IVideoDriver;

class CMaterialRendererManager
{
public:
    explicit CMaterialRendererManager(IVideoDriver* driver) : m_driver(driver) {}
    virtual ~CMaterialRendererManager() = default;

    // Release steps, in the order the driver calls them.
    virtual void releaseSharedRenderResources() { ++ReleaseCalls; }
    virtual void releaseUnusedSharedMaterials() { ++ReleaseCalls; }
    virtual void removeUnusedMaterialRenderers() { ++ReleaseCalls; }

    IVideoDriver* getDriver() const { return m_driver; }

    // Where a renderer's techniques sit in every technique-map table;
    // 0xFFFFFFFF for a renderer the tables do not cover.
    virtual u32 getTechniqueMapOffset(u16 rendererId) const
    {
        (void)rendererId;
        return 0xFFFFFFFFu;
    }

    // Number of release steps run (for diagnostics).
    u32 ReleaseCalls = 0;

private:
    IVideoDriver* m_driver;
};

} // namespace zorvex::video
