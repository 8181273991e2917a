#pragma once
// The null driver's shader manager and its placeholder shaders: named
// shaders with tables and no program behind them.
#include "zorvex/video/IShaderManager.h"

namespace zorvex::video {

class CNullShader : public IShader
{
public:
    CNullShader(u16 id, const char* name, IVideoDriver* driver);

    void deserializeAttributes(io::IAttributes* in) override;
    void onDriverReset() override {}
    virtual void onUnused() {}
    virtual u32 getIdCopy();
    virtual u32 getValue();

    void setVertexAttributeMask(u32 mask) { m_vertexAttributeMask = mask; }

private:
    void refreshIdCopy();

    u32 m_idCopy;
    bool m_idCopyStale = false;
    u32 m_value = 0;
};

class CNullShaderManager : public IShaderManager
{
public:
    // The shader registered under the name, or a new placeholder under it.
    boost::intrusive_ptr<IShader> createShader(const char* name);
    boost::intrusive_ptr<IShader> createEmptyShader(const char* name) override;
};

} // namespace zorvex::video
