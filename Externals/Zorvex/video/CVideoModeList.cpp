/*
 * Keeps display modes without duplicates, ordered by width, height and depth, next to a separately
 * set desktop size and depth. addMode sorts again after each new entry, so an index obtained
 * earlier may then mean another mode. Lookups outside the list give 0 or a 0 by 0 size.
 */
#include "zorvex/video/CVideoModeList.h"

#include <algorithm>

namespace zorvex::video {

namespace {
// Width decides first, so 800x600 at depth 32 sorts before 1024x768 at depth 16.
bool modeLess(const CVideoModeList::SVideoMode& a, const CVideoModeList::SVideoMode& b)
{
    if (a.Width != b.Width)
        return a.Width < b.Width;
    if (a.Height != b.Height)
        return a.Height < b.Height;
    return a.Depth < b.Depth;
}
} // namespace

CVideoModeList::CVideoModeList() : IReferenceCounted(true) {}

void CVideoModeList::addMode(const core::dimension2d<int>& size, s32 depth)
{
    for (const SVideoMode& mode : m_modes)
        if (mode.Width == size.Width && mode.Height == size.Height && mode.Depth == depth)
            return;
    m_modes.push_back({size.Width, size.Height, depth});
    if (m_modes.size() >= 2) {
        // sort_heap needs a valid heap, which the push above may have broken, so the heap is
        // rebuilt first.
        std::make_heap(m_modes.begin(), m_modes.end(), modeLess);
        std::sort_heap(m_modes.begin(), m_modes.end(), modeLess);
    }
}

void CVideoModeList::setDesktop(s32 depth, const core::dimension2d<int>& size)
{
    m_desktopDepth = depth;
    m_desktopSize = size;
}

s32 CVideoModeList::getVideoModeCount() const
{
    return s32(m_modes.size());
}

core::dimension2d<int> CVideoModeList::getVideoModeResolution(s32 index) const
{
    if (index < 0 || index >= getVideoModeCount())
        return core::dimension2d<int>(0, 0);
    return core::dimension2d<int>(m_modes[index].Width, m_modes[index].Height);
}

s32 CVideoModeList::getVideoModeDepth(s32 index) const
{
    if (index < 0 || index >= getVideoModeCount())
        return 0;
    return m_modes[index].Depth;
}

const core::dimension2d<int>& CVideoModeList::getDesktopResolution() const
{
    return m_desktopSize;
}

s32 CVideoModeList::getDesktopDepth() const
{
    return m_desktopDepth;
}

} // namespace zorvex::video
