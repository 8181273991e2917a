#pragma once
// The driver's texture manager, as far as the driver core uses it.
#include "zorvex/core/zorvexTypes.h"

namespace zorvex::video {

class IVideoDriver;

class CTextureManager
{
public:
    explicit CTextureManager(IVideoDriver* driver) : m_driver(driver) {}
    virtual ~CTextureManager() = default;

    // Forgets the fallback textures that only the manager holds.
    virtual void forgetUnusedFallbackTextures() { ++ReleaseCalls; }
    // Removes every texture (unforced: those nothing outside holds).
    virtual void removeTextures(bool force) { (void)force; ++ReleaseCalls; }

    IVideoDriver* getDriver() const { return m_driver; }

    u32 ReleaseCalls = 0;

private:
    IVideoDriver* m_driver;
};

} // namespace zorvex::video
