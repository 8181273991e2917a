// The render-target stack, the screen window and the display orientation,
// with the mapping between viewport and screen coordinates.
#include <algorithm>
#include <utility>

#include "zorvex/video/IVideoDriver.h"

namespace zorvex::video {

// ---------------------------------------------------------------------------
// IRenderTarget

IRenderTarget::IRenderTarget(IVideoDriver* driver, const core::dimension2d<s32>& size)
    : IReferenceCounted(false), Driver(driver), Size(size), Viewport(0, 0, size.Width, size.Height)
{
}

// The viewport is fitted against this target's own Size, so a caller that changes Size has to call
// this again for the rectangle to be refitted, as onScreenResize does.
void IRenderTarget::setViewport(const core::rect<s32>& viewport)
{
    // The current target's pending batch is drawn with the viewport it was
    // appended under, the viewport uniforms included.
    const bool current =
        Driver && Driver->getRenderTargetCount() != 0 && Driver->getCurrentRenderTarget().get() == this;
    if (current)
        Driver->flushPendingBatch();
    Viewport = viewport;
    // A viewport that fits is moved inside the target without being resized;
    // one wider or taller than the target is kept as given.
    core::position2d<s32>& a = Viewport.UpperLeftCorner;
    core::position2d<s32>& b = Viewport.LowerRightCorner;
    // On an 800x600 target, (700,0)-(900,200) is 200 wide and fits, so it slides left by 100 to
    // (600,0)-(800,200). Because the width is known to fit, pulling the right edge in cannot push
    // the left edge below zero. The negative checks therefore act on rectangles that started out
    // negative.
    if (b.X - a.X <= Size.Width && b.Y - a.Y <= Size.Height) {
        if (b.X > Size.Width) {
            const s32 shift = b.X - Size.Width;
            a.X -= shift;
            b.X -= shift;
        }
        if (b.Y > Size.Height) {
            const s32 shift = b.Y - Size.Height;
            a.Y -= shift;
            b.Y -= shift;
        }
        if (a.X < 0) {
            const s32 shift = -a.X;
            a.X += shift;
            b.X += shift;
        }
        if (a.Y < 0) {
            const s32 shift = -a.Y;
            a.Y += shift;
            b.Y += shift;
        }
    }
    // For a target that is not current, only the stored rectangle changes and the driver's active
    // viewport stays untouched.
    if (current)
        Driver->setViewportImpl(Viewport);
}

// ---------------------------------------------------------------------------
// Render buffers

void IVideoDriver::addRenderBuffer(IRenderBuffer* buffer)
{
    // The list holds plain pointers and takes no reference, so a buffer must be removed before it
    // is destroyed. Duplicates are not filtered: a buffer added twice is unbound twice.
    if (buffer)
        renderBuffers.push_back(buffer);
}

void IVideoDriver::removeRenderBuffer(IRenderBuffer* buffer)
{
    // Drops every entry equal to the pointer, so one call undoes repeated adds, and an
    // unregistered buffer changes nothing.
    renderBuffers.erase(std::remove(renderBuffers.begin(), renderBuffers.end(), buffer),
                        renderBuffers.end());
}

void IVideoDriver::unbindRenderBuffers()
{
    // The list is being walked here, so unbind() must not add or remove render buffers.
    for (IRenderBuffer* buffer : renderBuffers)
        buffer->unbind();
}

// ---------------------------------------------------------------------------
// Stack

void IVideoDriver::pushRenderTarget(const boost::intrusive_ptr<IRenderTarget>& target)
{
    if (!target)
        return; // a null target cannot be bound
    flushPendingBatch(); // the pending triangles belong to the target they were appended under
    // The flag covers both the push and bind(), so code reached from bind() can tell that a push
    // is under way. The target goes on the stack first, which makes it the current one by the time
    // bind() runs.
    stateFlags |= EVSF_PUSHING_RENDER_TARGET;
    renderTargets.push_back(target);
    target->bind();
    stateFlags &= ~EVSF_PUSHING_RENDER_TARGET;
}

boost::intrusive_ptr<IRenderTarget> IVideoDriver::popRenderTarget()
{
    if (renderTargets.empty())
        return nullptr;
    // The bottom entry is the screen target and stays in place. It is returned without being
    // flushed, unbound or removed, so a non-null result does not prove that the stack got shorter.
    if (renderTargets.size() == 1)
        return renderTargets.front();
    flushPendingBatch(); // into the target being left
    // This copy holds a reference, which keeps the target alive after pop_back() drops the stack's
    // own.
    boost::intrusive_ptr<IRenderTarget> top = renderTargets.back();
    top->unbind();
    renderTargets.pop_back();
    renderTargets.back()->bind();
    return top;
}

const boost::intrusive_ptr<IRenderTarget>& IVideoDriver::getCurrentRenderTarget() const
{
    // The function returns a reference, so the empty case needs an object that outlives the call.
    // Otherwise the reference points into the stack, and a caller that needs the target beyond the
    // next push or pop must copy the pointer.
    static const boost::intrusive_ptr<IRenderTarget> none;
    return renderTargets.empty() ? none : renderTargets.back();
}

const core::dimension2d<s32>& IVideoDriver::getCurrentRenderTargetSize() const
{
    static const core::dimension2d<s32> none(0, 0);
    return renderTargets.empty() ? none : renderTargets.back()->Size;
}

const core::rect<s32>& IVideoDriver::getCurrentRenderTargetViewport() const
{
    static const core::rect<s32> none;
    return renderTargets.empty() ? none : renderTargets.back()->Viewport;
}

IVideoDriver::IFramebuffer* IVideoDriver::getScreenTarget() const
{
    // The cast is unchecked: whatever is pushed first must really be an IFramebuffer, since the
    // screen window, resize and orientation code all work on this entry.
    return renderTargets.empty() ? nullptr : static_cast<IFramebuffer*>(renderTargets.front().get());
}

const char* const* IVideoDriver::getOrientationNames()
{
    // The index is the orientation value, counted in quarter turns, and the null entry ends the
    // list.
    static const char* const names[] = {"0", "90", "180", "270", nullptr};
    return names;
}

// ---------------------------------------------------------------------------
// Mapping between viewport and screen coordinates

void IVideoDriver::mapPoint(f32& x, f32& y, bool toScreen, u32 o) const
{
    const IFramebuffer* screen = getScreenTarget();
    if (!screen)
        return;
    // Without a turn or a crop both coordinate systems coincide, so the point is left as it is.
    if (o == 0 && screen->windowMargin.X == 0 && screen->windowMargin.Y == 0)
        return;
    // W and H span the whole screen, not just the window, and are measured along the viewport's
    // axes. At orientations 1 and 3 the physical screen is therefore H wide and W high.
    const f32 W = f32(screen->Size.Width + screen->windowMargin.X);
    const f32 H = f32(screen->Size.Height + screen->windowMargin.Y);
    const f32 ox = f32(screen->windowOffset.X);
    const f32 oy = f32(screen->windowOffset.Y);
    const f32 px = x;
    const f32 py = y;
    // The window offset is in viewport axes, so it is added before the turn and subtracted after
    // the inverse turn. With orientation 1, W = 800 and no offset, viewport point (100,50) becomes
    // screen point (50,700). The inverse gives x = 800 - 700 = 100 and y = 50 again.
    if (toScreen) {
        const f32 vx = px + ox;
        const f32 vy = py + oy;
        switch (o) {
        case 1: x = vy; y = W - vx; break;
        case 2: x = W - vx; y = H - vy; break;
        case 3: x = H - vy; y = vx; break;
        default: x = vx; y = vy; break;
        }
    } else {
        switch (o) {
        case 1: x = W - py; y = px; break;
        case 2: x = W - px; y = H - py; break;
        case 3: x = py; y = H - px; break;
        default: break;
        }
        x -= ox;
        y -= oy;
    }
}

void IVideoDriver::mapRect(f32& x1, f32& y1, f32& x2, f32& y2, bool toScreen, u32 o) const
{
    mapPoint(x1, y1, toScreen, o);
    mapPoint(x2, y2, toScreen, o);
    // A turn can reverse an axis, which leaves the mapped corners in the wrong order. With
    // orientation 1 and W = 800, (100,50)-(300,150) maps to corners (50,700) and (150,500), and
    // swapping y restores (50,500)-(150,700). The choice follows the orientation, not a
    // comparison, so a rectangle that arrives inverted remains inverted.
    const bool swapX = o == 2 || (toScreen ? o == 3 : o == 1);
    const bool swapY = o == 2 || (toScreen ? o == 1 : o == 3);
    if (swapX)
        std::swap(x1, x2);
    if (swapY)
        std::swap(y1, y2);
}

void IVideoDriver::mapViewportPointToScreen(f32& x, f32& y) const
{
    mapPoint(x, y, true, orientation);
}

void IVideoDriver::mapScreenPointToViewport(f32& x, f32& y) const
{
    mapPoint(x, y, false, orientation);
}

void IVideoDriver::mapViewportPointToScreen(s32& x, s32& y) const
{
    // The detour through f32 is exact for whole numbers up to 16,777,216, and the mapping only
    // adds, subtracts and exchanges them, so the conversion back has no fraction to cut off.
    f32 fx = f32(x), fy = f32(y);
    mapPoint(fx, fy, true, orientation);
    x = s32(fx);
    y = s32(fy);
}

void IVideoDriver::mapScreenPointToViewport(s32& x, s32& y) const
{
    f32 fx = f32(x), fy = f32(y);
    mapPoint(fx, fy, false, orientation);
    x = s32(fx);
    y = s32(fy);
}

namespace {
// The order left, top, right, bottom matches the arguments of mapRect, and fromFloats relies on
// the same order.
template <class T>
void toFloats(const core::rect<T>& r, f32 v[4])
{
    v[0] = f32(r.UpperLeftCorner.X);
    v[1] = f32(r.UpperLeftCorner.Y);
    v[2] = f32(r.LowerRightCorner.X);
    v[3] = f32(r.LowerRightCorner.Y);
}
template <class T>
void fromFloats(core::rect<T>& r, const f32 v[4])
{
    r.UpperLeftCorner.X = T(v[0]);
    r.UpperLeftCorner.Y = T(v[1]);
    r.LowerRightCorner.X = T(v[2]);
    r.LowerRightCorner.Y = T(v[3]);
}
} // namespace

void IVideoDriver::mapViewportRectToScreen(core::rect<s32>& r) const
{
    f32 v[4];
    toFloats(r, v);
    mapRect(v[0], v[1], v[2], v[3], true, orientation);
    fromFloats(r, v);
}

void IVideoDriver::mapScreenRectToViewport(core::rect<s32>& r) const
{
    f32 v[4];
    toFloats(r, v);
    mapRect(v[0], v[1], v[2], v[3], false, orientation);
    fromFloats(r, v);
}

void IVideoDriver::mapViewportRectToScreen(core::rect<f32>& r) const
{
    f32 v[4];
    toFloats(r, v);
    mapRect(v[0], v[1], v[2], v[3], true, orientation);
    fromFloats(r, v);
}

void IVideoDriver::mapScreenRectToViewport(core::rect<f32>& r) const
{
    f32 v[4];
    toFloats(r, v);
    mapRect(v[0], v[1], v[2], v[3], false, orientation);
    fromFloats(r, v);
}

// ---------------------------------------------------------------------------
// Screen window, resizing and orientation

void IVideoDriver::cropScreen(IFramebuffer* screen, core::rect<s32> r, s32 fullW, s32 fullH)
{
    // These references alias the by-value parameter, so clipping leaves the caller's rectangle
    // unchanged.
    s32& left = r.UpperLeftCorner.X;
    s32& top = r.UpperLeftCorner.Y;
    s32& right = r.LowerRightCorner.X;
    s32& bottom = r.LowerRightCorner.Y;
    right = std::min(right, fullW);
    bottom = std::min(bottom, fullH);
    left = std::max(left, 0);
    top = std::max(top, 0);
    // A window wholly outside collapses to zero size instead of a negative one: on a screen 800
    // wide, 900 to 1000 has its right edge cut to 800, then its left edge lowered to 800.
    left = std::min(left, right);
    top = std::min(top, bottom);
    screen->windowOffset = core::position2d<s32>(left, top);
    screen->Size = core::dimension2d<s32>(right - left, bottom - top);
    // The margin is the total cut from both sides of an axis, so Size plus windowMargin always
    // gives back the full screen. The other methods depend on that sum to recover it.
    screen->windowMargin = core::position2d<s32>(fullW - screen->Size.Width, fullH - screen->Size.Height);
}

core::dimension2d<s32> IVideoDriver::cropScreenTarget(const core::rect<s32>& window)
{
    IFramebuffer* screen = getScreenTarget();
    if (!screen)
        return core::dimension2d<s32>(0, 0);
    const core::dimension2d<s32> previous = screen->Size;
    // The full size is rebuilt from Size and margin, so each new window is measured against the
    // whole screen and can be larger than the one before.
    cropScreen(screen, window, screen->Size.Width + screen->windowMargin.X,
               screen->Size.Height + screen->windowMargin.Y);
    return previous;
}

void IVideoDriver::setScreenWindow(const core::rect<s32>& window)
{
    IFramebuffer* screen = getScreenTarget();
    if (!screen)
        return;
    const core::dimension2d<s32> previous = cropScreenTarget(window);
    const core::rect<s32>& vp = screen->Viewport;
    // A viewport as large as the old window is taken to cover it and follows the new size; only
    // the dimensions are compared, not the position.
    if (vp.getWidth() == previous.Width && vp.getHeight() == previous.Height)
        screen->setViewport(core::rect<s32>(0, 0, screen->Size.Width, screen->Size.Height));
    stateFlags |= EVSF_SCREEN_WINDOW_CHANGED;
}

void IVideoDriver::onScreenResize(const core::dimension2d<s32>& size)
{
    IFramebuffer* screen = getScreenTarget();
    if (!screen)
        return;
    s32 w = size.Width;
    s32 h = size.Height;
    // The incoming size is in physical screen axes, while Size is kept in viewport axes. At
    // orientation 1, a 1080x1920 screen is stored as 1920x1080.
    if (orientation & 1)
        std::swap(w, h);
    const core::dimension2d<s32> previous = screen->Size;
    const core::rect<s32> oldViewport = screen->Viewport;
    // An existing crop keeps its offset and pixel size and is only clipped to the new screen. The
    // window (100,0)-(700,600) on a screen shrunk to 640x480 becomes (100,0)-(640,480), with Size
    // 540x480.
    if (screen->windowMargin.X != 0 || screen->windowMargin.Y != 0) {
        const core::rect<s32> window(screen->windowOffset.X, screen->windowOffset.Y,
                                     screen->windowOffset.X + screen->Size.Width,
                                     screen->windowOffset.Y + screen->Size.Height);
        cropScreen(screen, window, w, h);
    } else {
        screen->Size = core::dimension2d<s32>(w, h);
    }
    // A viewport that filled the old size grows or shrinks with the screen. Any other goes through
    // setViewport again, which shifts it inside the new size if it still fits.
    if (oldViewport.getWidth() == previous.Width && oldViewport.getHeight() == previous.Height)
        screen->setViewport(core::rect<s32>(0, 0, screen->Size.Width, screen->Size.Height));
    else
        screen->setViewport(oldViewport);
}

void IVideoDriver::setOrientation(u32 newOrientation)
{
    // Values wrap by quarter turns, so 4 means 0 and 5 means 1.
    newOrientation &= 3;
    if (newOrientation == orientation)
        return;
    IFramebuffer* screen = getScreenTarget();
    if (!screen) {
        orientation = newOrientation;
        return;
    }
    // 1. Viewport and window in screen coordinates, old orientation.
    core::rect<s32> viewport = screen->Viewport;
    // Viewport coordinates start at the window's own corner, hence 0,0; the mapping adds
    // windowOffset.
    core::rect<s32> window(0, 0, screen->Size.Width, screen->Size.Height);
    mapViewportRectToScreen(viewport);
    mapViewportRectToScreen(window);
    // 2. Window reset to the whole screen.
    s32 fullW = screen->Size.Width + screen->windowMargin.X;
    s32 fullH = screen->Size.Height + screen->windowMargin.Y;
    // The old offset must be gone before the window is mapped back, or it would be subtracted from
    // a rectangle that cropScreen expects relative to the whole screen.
    screen->windowOffset = core::position2d<s32>(0, 0);
    screen->windowMargin = core::position2d<s32>(0, 0);
    // 3. Turned by an odd step: width and height exchanged.
    if ((newOrientation ^ orientation) & 1)
        std::swap(fullW, fullH);
    screen->Size = core::dimension2d<s32>(fullW, fullH);
    // 4.
    orientation = newOrientation;
    // 5. and 6. Back to viewport coordinates in the new orientation.
    mapScreenRectToViewport(window);
    // The crop comes between the two mappings because it sets the offset that makes the viewport
    // relative to the new window. Going from 0 to 1 on an uncropped 800x600 screen, viewport
    // (0,0)-(400,300) becomes (300,0)-(600,400), which covers the same physical pixels.
    cropScreen(screen, window, fullW, fullH);
    mapScreenRectToViewport(viewport);
    screen->setViewport(viewport);
}

void IVideoDriver::rotateMatrixByOrientation(core::CMatrix4<f32>& m) const
{
    // With another target stacked above the screen, the matrix stays unturned; the orientation
    // applies to drawing on the screen itself.
    if (renderTargets.size() > 1 || orientation == 0)
        return;
    const u32 o = orientation;
    // Elements 0, 4, 8, 12 produce the output x and 1, 5, 9, 13 the output y, so exchanging and
    // negating them turns the result after projection. At orientation 1, an output of (0.5, 0.25)
    // becomes (-0.25, 0.5). The exchange must precede the sign changes: the other way round,
    // orientations 1 and 3 would trade places.
    if (o == 1 || o == 3) {
        for (u32 i : {0u, 4u, 8u, 12u}) {
            const f32 t = m[i];
            m[i] = m[i + 1];
            m[i + 1] = t;
        }
    }
    if (o == 2 || o == 3)
        for (u32 i : {1u, 5u, 9u, 13u})
            m[i] = -m[i];
    if (o == 1 || o == 2)
        for (u32 i : {0u, 4u, 8u, 12u})
            m[i] = -m[i];
}

} // namespace zorvex::video
