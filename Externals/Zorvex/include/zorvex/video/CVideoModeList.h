#pragma once
// The display modes the device can switch to, sorted by width, height and
// depth, and the desktop mode in use when the program started.
#include <vector>

#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/SAllocator.h"
#include "zorvex/core/dimension2d.h"
#include "zorvex/core/zorvexTypes.h"

namespace zorvex::video {

class CVideoModeList : public IReferenceCounted
{
public:
    struct SVideoMode
    {
        s32 Width;
        s32 Height;
        s32 Depth;
    };

    CVideoModeList(); // reference count 1

    void addMode(const core::dimension2d<int>& size, s32 depth);
    void setDesktop(s32 depth, const core::dimension2d<int>& size);

    virtual s32 getVideoModeCount() const;
    virtual core::dimension2d<int> getVideoModeResolution(s32 index) const;
    virtual s32 getVideoModeDepth(s32 index) const;
    virtual const core::dimension2d<int>& getDesktopResolution() const;
    virtual s32 getDesktopDepth() const;

private:
    std::vector<SVideoMode, core::SAllocator<SVideoMode>> m_modes;
    core::dimension2d<int> m_desktopSize;
    s32 m_desktopDepth = 0;
};

} // namespace zorvex::video
