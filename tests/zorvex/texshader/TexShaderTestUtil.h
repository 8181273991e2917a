#pragma once
// Shared helpers of the texture, shader and 2D tests: a logger that records
// messages, and a recording driver whose textures can really be bound.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "CRecordingVideoDriver.h"
#include "support/engine/RecordingLogger.h"
#include "zorvex/ILogger.h"
#include "zorvex/core/log.h"
#include "zorvex/core/memory.h"
#include "zorvex/video/ITexture.h"

namespace texshadertest {

using RecordingLogger = testsupport::RecordingLogger;

// A texture whose device side succeeds (or fails, when asked): binding sets
// the bound flag, clears the data bits and, when asked to, drops the client
// copy.
class BindableTexture : public zorvex::video::ITexture
{
public:
    BindableTexture(const char* name, zorvex::video::IVideoDriver* driver, const zorvex::video::STextureDesc& desc,
                    bool failBinding)
        : ITexture(name, driver, desc), m_fail(failBinding)
    {
    }

    int binds = 0;
    int unbinds = 0;
    int generated = 0;
    bool lastRelease = false;

protected:
    bool bindImpl(bool releaseClientData) override
    {
        ++binds;
        lastRelease = releaseClientData;
        if (m_fail) {
            m_flags |= FLAG_BIND_FAILED;
            return false;
        }
        m_flags |= FLAG_BOUND;
        m_dirty &= zorvex::u16(~(DIRTY_DATA | DIRTY_GENERATED_MIPMAPS));
        if (releaseClientData)
            setData(nullptr, true, false);
        return true;
    }
    void unbindImpl() override
    {
        ++unbinds;
        m_flags &= zorvex::u8(~FLAG_BOUND);
    }
    // A mapping of a bound texture is served from a client copy the
    // "device" keeps for the purpose.
    void* mapImpl(zorvex::u32 access, zorvex::u32 face, zorvex::u32 level) override
    {
        if (face >= getFaceCount() || level >= getMipLevelCount())
            return nullptr;
        if (!getClientData()) {
            const zorvex::u32 size = getClientDataSize();
            setData(zorvex::memory::allocate(size ? size : 1), true, (m_flags & FLAG_ONLY_CLIENT_LEVEL0) != 0);
        }
        m_mapState = zorvex::u8(access * 32 + 1);
        m_mappedFaceLevel = zorvex::u8(level * 8 + face);
        m_flags |= FLAG_DRIVER_MAPPING;
        return getClientLevelData(face, level);
    }
    void unmapImpl() override
    {
        m_flags &= zorvex::u8(~FLAG_DRIVER_MAPPING);
        m_dirty |= DIRTY_DATA;
    }
    void* getMappedPointerImpl(zorvex::u32, zorvex::u32 face, zorvex::u32 level) override
    {
        return getClientLevelData(face, level);
    }
    void generateMipmapsImpl() override { ++generated; }

private:
    bool m_fail;
};

class BindingDriver : public testsupport::CRecordingVideoDriver
{
public:
    BindingDriver()
    {
        setCapabilityFlags(getCapabilityFlags() | zorvex::video::EVCF_TEXTURE_CUBE_MAP |
                           zorvex::video::EVCF_TEXTURE_3D | zorvex::video::EVCF_NON_POWER_OF_TWO_TEXTURES | 0x4);
    }
    bool failBinding = false;
    // When set, textures are created in this pixel format whatever was asked
    // (as a driver without support for the asked format would).
    zorvex::u32 forcedFormat = 36;
    void setFeature(zorvex::u32 bits, bool on) { setFeatureFlag(bits, on); }
    void setStateBits(zorvex::u32 bits, bool on) { stateFlags = on ? (stateFlags | bits) : (stateFlags & ~bits); }

    boost::intrusive_ptr<zorvex::video::ITexture> createTextureImpl(const char* name,
                                                                    const zorvex::video::STextureDesc& desc) override
    {
        zorvex::video::STextureDesc actual = desc;
        if (forcedFormat != 36)
            actual.PixelFormat = forcedFormat;
        return new BindableTexture(name, this, actual, failBinding);
    }
};

// The driver as a counted handle (the driver starts with one reference).
// With the 2D materials' built-in renderers in place.
inline boost::intrusive_ptr<BindingDriver> makeDriver()
{
    boost::intrusive_ptr<BindingDriver> driver(new BindingDriver(), false);
    testsupport::InstallTwoDBuiltIns(*driver);
    return driver;
}

inline BindableTexture* asBindable(const boost::intrusive_ptr<zorvex::video::ITexture>& t)
{
    return static_cast<BindableTexture*>(t.get());
}

} // namespace texshadertest
