#pragma once
// Shared helpers of the texture, shader and 2D tests: a logger that records
// messages, and a recording driver whose textures can really be bound.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "CRecordingVideoDriver.h"
#include "zorvex/ILogger.h"
#include "zorvex/core/log.h"
#include "zorvex/core/memory.h"
#include "zorvex/video/ITexture.h"

namespace texshadertest {

class RecordingLogger : public zorvex::ILogger
{
public:
    RecordingLogger() : m_previous(zorvex::core::getGlobalLogger()) { zorvex::core::setGlobalLogger(this); }
    ~RecordingLogger() override { zorvex::core::setGlobalLogger(m_previous); }

    zorvex::ELOG_LEVEL getLogLevel() const override { return m_level; }
    void setLogLevel(zorvex::ELOG_LEVEL level) override { m_level = level; }
    void log(const char* text, zorvex::ELOG_LEVEL level) override { add(text, level); }
    void log(const char* text, const char* hint, zorvex::ELOG_LEVEL level) override
    {
        add(std::string(text) + ": " + hint, level);
    }
    void log(const wchar_t*, const wchar_t*, zorvex::ELOG_LEVEL) override {}
    void log(const wchar_t*, zorvex::ELOG_LEVEL) override {}
    void logv(zorvex::ELOG_LEVEL level, const char* format, va_list arguments) override
    {
        char buffer[2048];
        std::vsnprintf(buffer, sizeof(buffer), format, arguments);
        add(buffer, level);
    }

    struct Entry
    {
        std::string text;
        int level;
    };
    std::vector<Entry> entries;

    bool has(const std::string& text, int level = -1) const
    {
        for (const Entry& e : entries)
            if (e.text == text && (level < 0 || e.level == level))
                return true;
        return false;
    }
    std::size_t count(const std::string& text) const
    {
        std::size_t n = 0;
        for (const Entry& e : entries)
            n += e.text == text;
        return n;
    }

private:
    void add(const std::string& text, zorvex::ELOG_LEVEL level)
    {
        if (level >= m_level)
            entries.push_back({text, int(level)});
    }
    zorvex::ILogger* m_previous;
    zorvex::ELOG_LEVEL m_level = zorvex::ELL_INFORMATION;
};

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
inline boost::intrusive_ptr<BindingDriver> makeDriver()
{
    return boost::intrusive_ptr<BindingDriver>(new BindingDriver(), false);
}

inline BindableTexture* asBindable(const boost::intrusive_ptr<zorvex::video::ITexture>& t)
{
    return static_cast<BindableTexture*>(t.get());
}

} // namespace texshadertest
