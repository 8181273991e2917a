/*
 * Opens the game's OpenGL window and keeps an off-screen picture between what the game draws and
 * what the screen shows. SizePicture makes or resizes that picture and leaves it bound, the game
 * draws into it, and Present blits it into the back buffer, swaps, and binds it again for the next
 * frame. The coordinate mappings go through the same FitPicture rectangle as the blit, so they
 * agree with what is on the screen. The picture's OpenGL work acts on the current context, so the
 * window's own context must be current for it. A window without a picture is drawn into directly,
 * and its drawable's size stands in for the picture's.
 */
#include "platform/Platform.h"
#include "PlatformInternal.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <set>
#include <string>

namespace platform {

// Holds raw handles and has no destructor: deleting the object frees neither the window, the
// context nor the picture, so DestroyWindow releases them first.
class Window {
public:
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    // The size asked for the picture (0 x 0: the drawable's own size).
    int backingWidth = 0;
    int backingHeight = 0;
    // The framebuffer the game draws its picture into, at the picture's
    // size; Present copies it once, scaled, into the window.
    GLuint pictureFramebuffer = 0;
    // Renderbuffers, not textures: the picture can be blitted but not sampled by a shader.
    GLuint pictureColor = 0;
    GLuint pictureDepthStencil = 0;
    // Set once the framebuffer has proved complete, and zero while there is no picture.
    int pictureWidth = 0;
    int pictureHeight = 0;
    // The window's size and place before it went full screen.
    bool haveWindowedPlace = false;
    // Meaningful only while haveWindowedPlace is set.
    int windowedX = 0, windowedY = 0, windowedWidth = 0, windowedHeight = 0;
};

namespace {

struct FramebufferCalls {
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
    PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;
};

// Lets function pointers of different types share one table: the loader writes each address
// through a plain void**.
template <typename T>
void** Slot(T& pointer) {
    return reinterpret_cast<void**>(&pointer);
}

// The framebuffer calls of the current context, or null (said once in the
// log) when the OpenGL library lacks one: the game then draws straight into
// the window, unscaled.
const FramebufferCalls* Calls() {
    static FramebufferCalls calls;
    // Runs once, at the first call, and the outcome holds for the rest of the run, for later
    // windows too: a failed load is not tried again. CreateGLWindow makes its context current
    // before it gets here.
    static const bool loaded = [] {
        const GLEntryPoint table[] = {
            {"glGenFramebuffers", Slot(calls.genFramebuffers), true},
            {"glDeleteFramebuffers", Slot(calls.deleteFramebuffers), true},
            {"glBindFramebuffer", Slot(calls.bindFramebuffer), true},
            {"glGenRenderbuffers", Slot(calls.genRenderbuffers), true},
            {"glDeleteRenderbuffers", Slot(calls.deleteRenderbuffers), true},
            {"glBindRenderbuffer", Slot(calls.bindRenderbuffer), true},
            {"glRenderbufferStorage", Slot(calls.renderbufferStorage), true},
            {"glFramebufferRenderbuffer", Slot(calls.framebufferRenderbuffer), true},
            {"glCheckFramebufferStatus", Slot(calls.checkFramebufferStatus), true},
            {"glBlitFramebuffer", Slot(calls.blitFramebuffer), true},
        };
        return LoadGLEntryPoints(table, std::size(table));
    }();
    return loaded ? &calls : nullptr;
}

// Does nothing without a picture. Otherwise the window's context must be current, and drawing goes
// to the window's own framebuffer afterwards.
void ReleasePicture(Window* window) {
    const FramebufferCalls* gl = window->pictureFramebuffer ? Calls() : nullptr;
    if (!gl) return;
    gl->bindFramebuffer(GL_FRAMEBUFFER, 0);
    gl->deleteFramebuffers(1, &window->pictureFramebuffer);
    gl->deleteRenderbuffers(1, &window->pictureColor);
    gl->deleteRenderbuffers(1, &window->pictureDepthStencil);
    // A zero pictureFramebuffer is how the other functions know that there is no picture.
    window->pictureFramebuffer = window->pictureColor = window->pictureDepthStencil = 0;
    window->pictureWidth = window->pictureHeight = 0;
}

// The size the picture is drawn at: the backing size, or the drawable's.
void WantedPictureSize(const Window* window, int& width, int& height) {
    width = window->backingWidth;
    height = window->backingHeight;
    // One unusable side discards both: a backing size of 640 x 0 gives the drawable's width and
    // height, not 640 by the drawable's height.
    if (width <= 0 || height <= 0) SDL_GL_GetDrawableSize(window->window, &width, &height);
}

// Gives the picture framebuffer the wanted size (made on the first call).
// The framebuffer keeps its name, so whoever drew into it goes on doing so;
// it stays bound for drawing and reading. The context must be current.
void SizePicture(Window* window) {
    const FramebufferCalls* gl = Calls();
    if (!gl) return;
    int width = 0, height = 0;
    WantedPictureSize(window, width, height);
    // An empty drawable leaves an existing picture as it was.
    if (width <= 0 || height <= 0) return;
    // Present comes through here every frame, so an unchanged size must cost no new storage.
    if (window->pictureFramebuffer && width == window->pictureWidth && height == window->pictureHeight) return;
    // The caller may have a renderbuffer of its own bound; it is put back once the storage is set.
    // The framebuffer binding, in contrast, is replaced on purpose.
    GLint renderbufferBinding = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbufferBinding);
    if (!window->pictureFramebuffer) {
        gl->genFramebuffers(1, &window->pictureFramebuffer);
        gl->genRenderbuffers(1, &window->pictureColor);
        gl->genRenderbuffers(1, &window->pictureDepthStencil);
    }
    gl->bindRenderbuffer(GL_RENDERBUFFER, window->pictureColor);
    // New storage under the same name: what the picture held before is lost, so a resized picture
    // has to be drawn afresh.
    gl->renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    gl->bindRenderbuffer(GL_RENDERBUFFER, window->pictureDepthStencil);
    gl->renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    gl->bindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(renderbufferBinding));
    gl->bindFramebuffer(GL_FRAMEBUFFER, window->pictureFramebuffer);
    gl->framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, window->pictureColor);
    // Depth and stencil share one packed renderbuffer, which is therefore attached at both points.
    gl->framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, window->pictureDepthStencil);
    gl->framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, window->pictureDepthStencil);
    if (gl->checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "the picture's framebuffer of %d x %d is incomplete: drawing into the window",
                    width, height);
        // This also binds the window's framebuffer, so the game's drawing lands there and Present
        // merely swaps. Present does not try again without a picture; SetBackingSize does.
        ReleasePicture(window);
        return;
    }
    window->pictureWidth = width;
    window->pictureHeight = height;
}

bool IsCurrent(const Window* window) { return SDL_GL_GetCurrentContext() == window->context; }

// Copies the picture once into the window's back buffer, scaled to the
// largest rectangle of its aspect that fits, and clears the bars beside it.
void ShowPicture(Window* window) {
    // Leaves the picture bound for reading and the window for drawing; Present binds the picture
    // for both again after the swap.
    const FramebufferCalls* gl = window->pictureFramebuffer ? Calls() : nullptr;
    if (!gl) return;
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window->window, &dw, &dh);
    if (dw <= 0 || dh <= 0) return;
    const int pw = window->pictureWidth, ph = window->pictureHeight;
    const PictureRect r = FitPicture(pw, ph, dw, dh);
    // FitPicture counts y from the top. An odd spare row makes the two bars differ: 600 rows in a
    // drawable of 601 give r.y = 0 and bottom = 1.
    const int bottom = dh - r.y - r.height;  // OpenGL rows count from the bottom
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    gl->bindFramebuffer(GL_READ_FRAMEBUFFER, window->pictureFramebuffer);
    gl->bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    if (r.x > 0 || r.y > 0 || r.width < dw || r.height < dh) {
        // Clearing the bars changes the clear colour, the colour mask and the scissor box, which
        // belong to the game, so they are saved here and restored after the loop.
        GLfloat clearColor[4] = {};
        GLboolean colorMask[4] = {};
        GLint box[4] = {};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
        glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
        glGetIntegerv(GL_SCISSOR_BOX, box);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        // glClear obeys the colour mask: a channel the game had masked off would keep old pixels
        // in the bars.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glEnable(GL_SCISSOR_TEST);
        // Left and right at full height, then below and above the picture between them. A 640 x
        // 480 picture in a 1920 x 1080 drawable is shown 1440 wide at x = 240: the side bars are
        // 240 wide, starting at 0 and 1680, and the other two are empty and skipped.
        const GLint bars[4][4] = {{0, 0, r.x, dh},
                                  {r.x + r.width, 0, dw - r.x - r.width, dh},
                                  {r.x, 0, r.width, bottom},
                                  {r.x, bottom + r.height, r.width, r.y}};
        for (const auto& bar : bars) {
            if (bar[2] <= 0 || bar[3] <= 0) continue;
            glScissor(bar[0], bar[1], bar[2], bar[3]);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
        glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
        glScissor(box[0], box[1], box[2], box[3]);
    }
    // The scissor test clips a blit too, so the game's box would cut the picture if it stayed on.
    glDisable(GL_SCISSOR_TEST);
    // At equal size each pixel is copied exactly; filtering is needed only when the picture is
    // scaled.
    const bool sameSize = r.width == pw && r.height == ph;
    gl->blitFramebuffer(0, 0, pw, ph, r.x, bottom, r.x + r.width, bottom + r.height, GL_COLOR_BUFFER_BIT,
                        sameSize ? GL_NEAREST : GL_LINEAR);
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

} // namespace

// An empty picture or area gives the whole area back.
PictureRect FitPicture(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight) {
    PictureRect r{0, 0, areaWidth, areaHeight};
    if (pictureWidth <= 0 || pictureHeight <= 0 || areaWidth <= 0 || areaHeight <= 0) return r;
    // Whichever of the two sides limits the scale fills the area; the other
    // is rounded to the nearest pixel.
    const long long pw = pictureWidth, ph = pictureHeight, aw = areaWidth, ah = areaHeight;
    // Compares aw / pw with ah / ph by cross-multiplying, which avoids fractions; the products can
    // exceed an int, hence long long.
    if (aw * ph <= ah * pw) {
        // Doubling both terms and adding the divisor rounds to nearest in whole numbers. A 3 x 2
        // picture in a 100 x 100 area gets the height (400 + 3) / 6 = 67, for an exact 66.67.
        r.height = static_cast<int>((aw * ph * 2 + pw) / (pw * 2));
    } else {
        r.width = static_cast<int>((ah * pw * 2 + ph) / (ph * 2));
    }
    // The halves round down, so an odd spare pixel goes to the right or the bottom.
    r.x = (areaWidth - r.width) / 2;
    r.y = (areaHeight - r.height) / 2;
    return r;
}

// Returns with the new context current and, where the framebuffer calls exist, the picture bound.
// On failure it returns null with the reason in the last error, and nothing made here is left
// behind.
Window* CreateGLWindow(const WindowDesc& desc) {
    if (!Init()) return nullptr;
    // SDL reads these attributes when it creates a window, so they are set before each attempt.
    // The reset drops the accelerated visual that a first attempt may have asked for.
    const auto setAttributes = [](int depthBits, bool accelerated) {
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        if (accelerated) SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 1);
    };
    constexpr int kDefaultDepthBits = 24;

    Uint32 flags = SDL_WINDOW_OPENGL;
    if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (desc.hidden) flags |= SDL_WINDOW_HIDDEN;
    if (desc.fullscreen) flags |= SDL_WINDOW_FULLSCREEN;

    auto* out = new Window;
    // Only a depth other than 24 asks for an accelerated visual and gets a second attempt; with
    // the default depth a failure is final.
    const bool askFormat = desc.depthBits != kDefaultDepthBits;
    setAttributes(desc.depthBits, askFormat);
    out->window = SDL_CreateWindow(desc.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   desc.width, desc.height, flags);
    if (!out->window && askFormat) {
        // The display has no format of that depth: the window takes the
        // default one.
        std::printf("No OpenGL pixel format\n");
        std::fflush(stdout);
        setAttributes(kDefaultDepthBits, false);
        out->window = SDL_CreateWindow(desc.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       desc.width, desc.height, flags);
    }
    if (!out->window) {
        SetLastError(std::string("window creation failed: ") + SDL_GetError());
        delete out;
        return nullptr;
    }
    PaintWindowBackgroundBlack(out->window);
    out->context = SDL_GL_CreateContext(out->window);
    if (!out->context) {
        // The message is taken before SDL_DestroyWindow, which may replace SDL's error text.
        SetLastError(std::string("OpenGL context creation failed: ") + SDL_GetError());
        SDL_DestroyWindow(out->window);
        delete out;
        return nullptr;
    }
    // The swap interval and the picture both apply to the current context.
    SDL_GL_MakeCurrent(out->window, out->context);
    SDL_GL_SetSwapInterval(desc.swapInterval);
    SizePicture(out);
    return out;
}

SDL_Window* NativeWindow(Window* window) { return window ? window->window : nullptr; }

void DestroyWindow(Window* window) {
    if (!window) return;
    // The picture's names belong to this context, and another window's may be current now. The
    // context then goes before the window it was made for.
    if (window->context && window->pictureFramebuffer) {
        SDL_GL_MakeCurrent(window->window, window->context);
        ReleasePicture(window);
    }
    if (window->context) SDL_GL_DeleteContext(window->context);
    if (window->window) SDL_DestroyWindow(window->window);
    delete window;
}

void MakeCurrent(Window* window) {
    if (window) SDL_GL_MakeCurrent(window->window, window->context);
}

// The window's context must be current. Without a picture this is a plain swap.
void Present(Window* window) {
    if (!window) return;
    ShowPicture(window);
    SDL_GL_SwapWindow(window->window);
    // ShowPicture left the window's framebuffer bound for drawing; without this the next frame
    // would miss the picture.
    if (const FramebufferCalls* gl = window->pictureFramebuffer ? Calls() : nullptr) {
        gl->bindFramebuffer(GL_FRAMEBUFFER, window->pictureFramebuffer);
        // A window whose drawable changed size gets a picture of its new size.
        SizePicture(window);
    }
}

void SetBackingSize(Window* window, int width, int height) {
    if (!window) return;
    window->backingWidth = width;
    window->backingHeight = height;
    // With another context current, the OpenGL calls would act on that one. The size is only noted
    // then, and a window that has a picture takes it up in its next Present.
    if (IsCurrent(window)) SizePicture(window);
}

void GetPictureSize(const Window* window, int& width, int& height) {
    width = height = 0;
    if (!window) return;
    if (window->pictureFramebuffer) {
        width = window->pictureWidth;
        height = window->pictureHeight;
    } else {
        SDL_GL_GetDrawableSize(window->window, &width, &height);
    }
}

namespace {

// The sizes that map between window and picture pixels: the window's, its
// drawable's (they differ on HiDPI displays), the picture's and the
// rectangle of the drawable that Present shows the picture in. False when
// any of them is empty.
struct PictureGeometry {
    int ww = 0, wh = 0, dw = 0, dh = 0, pw = 0, ph = 0;
    PictureRect r{};
};

// Fills g for both mappings. They divide by these sizes, so an empty one is refused here and the
// callers hand the point back unchanged.
bool GetPictureGeometry(const Window* window, PictureGeometry& g) {
    if (!window) return false;
    SDL_GetWindowSize(window->window, &g.ww, &g.wh);
    SDL_GL_GetDrawableSize(window->window, &g.dw, &g.dh);
    GetPictureSize(window, g.pw, g.ph);
    if (g.ww <= 0 || g.wh <= 0 || g.dw <= 0 || g.dh <= 0 || g.pw <= 0 || g.ph <= 0) return false;
    g.r = FitPicture(g.pw, g.ph, g.dw, g.dh);
    return true;
}

} // namespace

void WindowToPicture(const Window* window, int x, int y, int& outX, int& outY) {
    outX = x;
    outY = y;
    PictureGeometry g;
    if (!GetPictureGeometry(window, g)) return;
    // Window pixels to drawable pixels, then through the picture's rectangle.
    const double px = (static_cast<double>(x) + 0.5) * g.dw / g.ww;
    const double py = (static_cast<double>(y) + 0.5) * g.dh / g.wh;
    // The half added above takes the pixel's centre. Floor matters in the bars: with the picture
    // at x = 240 and 1440 wide for 640 columns, window x = 239 gives -0.22 and so -1, where a cast
    // alone would give column 0. Results are not clamped: a point in a bar lies outside the
    // picture.
    outX = static_cast<int>(std::floor((px - g.r.x) * g.pw / g.r.width));
    outY = static_cast<int>(std::floor((py - g.r.y) * g.ph / g.r.height));
}

void PictureToWindow(const Window* window, int x, int y, int& outX, int& outY) {
    outX = x;
    outY = y;
    PictureGeometry g;
    if (!GetPictureGeometry(window, g)) return;
    const double dx = g.r.x + (static_cast<double>(x) + 0.5) * g.r.width / g.pw;
    const double dy = g.r.y + (static_cast<double>(y) + 0.5) * g.r.height / g.ph;
    // The way back is not exact when sizes differ. With an 800-wide window, a 1600-wide drawable
    // and a 400-wide picture filling it, window x = 10 maps to picture x = 5, whose centre maps
    // back to window x = 11.
    outX = static_cast<int>(std::floor(dx * g.ww / g.dw));
    outY = static_cast<int>(std::floor(dy * g.wh / g.dh));
}

// Reads the window as it stands, so it must be called before the switch to full screen; a second
// call overwrites the first.
void RememberWindowedPlace(Window* window) {
    if (!window) return;
    SDL_GetWindowPosition(window->window, &window->windowedX, &window->windowedY);
    SDL_GetWindowSize(window->window, &window->windowedWidth, &window->windowedHeight);
    window->haveWindowedPlace = true;
}

void RestoreWindowedPlace(Window* window) {
    if (!window || !window->haveWindowedPlace) return;
    // One restore for each remembered place: a repeated call leaves alone a window that has been
    // moved since.
    window->haveWindowedPlace = false;
    SDL_SetWindowSize(window->window, window->windowedWidth, window->windowedHeight);
    SDL_SetWindowPosition(window->window, window->windowedX, window->windowedY);
}

void GetWindowSize(const Window* window, int& width, int& height) {
    width = height = 0;
    if (window) SDL_GetWindowSize(window->window, &width, &height);
}

void GetWindowPosition(const Window* window, int& x, int& y) {
    x = y = 0;
    if (window) SDL_GetWindowPosition(window->window, &x, &y);
}

// In pixels, which on a HiDPI display can be more than GetWindowSize reports; 0 x 0 for a null
// window.
void GetDrawableSize(const Window* window, int& width, int& height) {
    width = height = 0;
    if (window) SDL_GL_GetDrawableSize(window->window, &width, &height);
}

void* GetGLProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

// Fills every slot even after a miss, so one call reports all the missing names. The result is
// false only when a required one is missing.
bool LoadGLEntryPoints(const GLEntryPoint* table, std::size_t count) {
    // The names already logged are shared by all calls, and the lock guards that set alone, not
    // the slots being filled.
    static std::mutex saidLock;
    static std::set<std::string> said;
    bool ok = true;
    for (std::size_t i = 0; i < count; ++i) {
        *table[i].slot = GetGLProcAddress(table[i].name);
        // A missing optional entry leaves its slot null without a word; the caller must test it
        // before use.
        if (*table[i].slot || !table[i].required) continue;
        // The last error names the first missing entry; later ones go only to the log.
        if (ok) SetLastError(std::string("missing OpenGL entry point: ") + table[i].name);
        ok = false;
        std::lock_guard<std::mutex> hold(saidLock);
        if (said.insert(table[i].name).second)
            SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "missing OpenGL entry point: %s", table[i].name);
    }
    return ok;
}

} // namespace platform
