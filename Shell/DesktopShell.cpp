/*
 * Runs the program around the game: RunMainLoop takes the platform's events, hands them to
 * DrivonAppDelegate::HandleEvent and then lets EAGLView::drawView do one frame. drawView is a
 * small state machine that plays the opening movie, creates the Application and from then on
 * updates it. The delegate owns the window's life (size, full screen, minimising, focus, web
 * pages) and turns it into pausing, display mode switches and starting or stopping the animation.
 * The game core calls back through the hooks the delegate installs, which lead to the plain
 * functions at the end. Those find the delegate and the view through two globals, and quitting
 * travels through two flags that later passes of the loop act upon.
 */
#include "DesktopShell.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "DisplayModes.h"
#include "Online/QVTovrinPages.h"
#include "KeyTranslation.h"
#include "Network/NetworkSettings.h"
#include "ShellServices.h"
#include "WebPages.h"
#include "platform/WebView.h"
#include "sound/SoundManager.h"
#include "application/Application.h"
#include "application/Game.h"
#include "application/GraphicsQuality.h"
#include "application/ShellCalls.h"
#include "application/StateManager.h"
#include "profile/ProfileSeams.h"
#include "profile/SaveManager.h"
#include "states/GameState.h"
#include "zorvex/CLinuxDevice.h"
#include "zorvex/IDevice.h"
#include "zorvex/gui/ICursorControl.h"
#include "zorvex/core/memory.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/CPrimitiveStream.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/CVertexStreams.h"
#include "zorvex/video/IBuffer.h"
#include "zorvex/video/IRenderTarget.h"
#include "zorvex/video/ITexture.h"
#include "zorvex/video/IVideoDriver.h"

namespace desktop {

// Set by the delegate's constructor and cleared by its destructor. The plain functions below test
// it, because the game core may call them while there is no delegate.
DrivonAppDelegate* g_appDelegate = nullptr;
// Tested by drawView on entry: when it is set, that call destroys the Application and ends the
// loop instead of drawing a frame.
bool g_quitRequested = false;
// The window is going away but the game may still have to react. It stops the cursor's drawing,
// and turns into g_quitRequested when no game exists or no frames are being drawn.
bool g_windowClosing = false;

namespace {

// Set in initVariables, not in the constructor, so the gamepad hooks and GetResourcePath must cope
// with null until the launch has come that far.
EAGLView* g_mainView = nullptr;
// The maker's social page: configuration, no page by default.

void Log(const char* text) { std::printf("%s\n", text); }

// The save folder's file: the platform's save folder and the name; the save
// folder is created 0700 by the platform.
std::string SaveFile(const char* fileName) {
    // The platform's folder ends in '/', so the name is simply appended. An empty result means
    // there is no folder or no name, and callers must test for it before opening.
    const std::string folder = platform::SaveDir();
    if (folder.empty() || !fileName) return {};
    return folder + fileName;
}

} // namespace

// ---- the shell as the profile sees it --------------------------------------------

class DrivonAppDelegate::Seam : public ShellSeam {
public:
    // Forwards the profile code's questions to the delegate and to the shell's globals. It keeps a
    // reference to the delegate, so the delegate's destructor takes the seam out of use before its
    // members go.
    explicit Seam(DrivonAppDelegate& d) : m_delegate(d) {}
    std::string GetSaveFilePath(const char* fileName) const override { return m_delegate.GetSaveFilePath(fileName); }
    int GetSystemLanguage() const override { return desktop::GetSystemLanguage(); }
    void GetWindowSize(int& width, int& height) const override {
        // This is the size of the game's picture, which can differ from the window's own size when
        // the window shows the picture scaled.
        width = g_screenWidth;
        height = g_screenHeight;
    }
    bool IsFullScreen() const override { return m_delegate.isFullScreen; }
    void NotifyAchievementUnlocked() const override { desktop::NotifyAchievementUnlocked(); }
    int SaveAccount(const std::string& user, const std::string& password, bool remember) const override {
        return SaveAccountFile(user.c_str(), password.c_str(), remember);
    }
    int LoadAccount(std::string& user, std::string& password, bool& remember) const override {
        const std::string folder = platform::SaveDir();
        Account account;
        // The qualification is needed: inside this class the plain name would find the member
        // function itself. On any failure the three outputs keep the caller's values.
        if (folder.empty() || desktop::LoadAccount(folder, account) != 0) return -1;
        user = account.user;
        password = account.password;
        remember = account.autoLogin;
        return 0;
    }

private:
    DrivonAppDelegate& m_delegate;
};

// ---- the view ------------------------------------------------------------------------

// The cursor: its image, a material instance of built-in renderer 7 holding
// it, and a quad of its own. They are made on the game's driver and released
// with the game (its device-release hook) before the driver goes.
struct EAGLView::CursorData {
    static constexpr const char* kFile = "../file287767.dat";
    // Position takes bytes 0 to 11 and texture coordinates bytes 12 to 19 of a vertex. The
    // remaining 16 bytes are left at the zeros written when the buffer is made.
    static constexpr zorvex::u32 kStride = 36;  // position at 0, texture coordinates at 12
    const void* device = nullptr;                // the device they were made on
    boost::intrusive_ptr<zorvex::video::ITexture> texture;
    boost::intrusive_ptr<zorvex::video::CMaterial> material;
    boost::intrusive_ptr<zorvex::video::CVertexStreams> streams;
    boost::intrusive_ptr<zorvex::video::IBuffer> buffer;
    zorvex::core::rect<int> sourceRect;
    zorvex::core::rect<int> viewport;
    zorvex::core::dimension2d<int> textureSize;

    // Drops the users before what they use: the material refers to the texture and the streams to
    // the buffer. Calling it again with nothing held does no harm, which
    // initCursorFrameBufferVertex relies on.
    void release() {
        material.reset();
        streams.reset();
        buffer.reset();
        texture.reset();
        device = nullptr;
    }
};

// Ties the gamepad and the event router to each other, so that controller events pass through the
// same router as the engine's other events. The lambdas keep the address of this view, which
// therefore must stay where it was built.
EAGLView::EAGLView(DrivonAppDelegate& delegate, Host& host, std::string resourcePath)
    : m_delegate(delegate), m_host(host), m_resourcePath(std::move(resourcePath)), m_cursor(new CursorData) {
    m_router.gamepad = &m_gamepad;
    m_router.isFrenchLayout = [this] { return m_host.KeyboardIsFrench(); };
    m_gamepad.post = [this](const zorvex::SEvent& event) { m_router.onEvent(event); };
}

EAGLView::~EAGLView() {
    if (g_mainView == this) g_mainView = nullptr;
    // A recorded device means that a release hook capturing this view is installed. It has to be
    // removed here, or the game's release would call into a destroyed view.
    if (m_cursor->device) {
        m_cursor->release();
        Game::SetDeviceReleaseHook(nullptr);
    }
}

void EAGLView::initVariables() {
    g_mainView = this;
    m_mainLoopState = 0;
    clearFullScreenBarsCount = 100;
    driverType = 1;
}

// Does one pass of the state machine: 0 opens the movie, 1 plays it, 2 lets one pass go by, and 3
// creates the game on its first pass and updates it on the following ones. Quitting is dealt with
// first, between frames, so the Application is not destroyed while its own update is running.
void EAGLView::drawView() {
    if (!m_delegate.hasAlreadyLaunch()) return;
    if (g_quitRequested) {
        Application::Destroy();
        m_delegate.endAndCleanApplication(true);
        return;
    }
    Application* app = Application::GetInstance();
    if (!app && g_windowClosing) {
        // The window closed before the game started (during the intro
        // movie): there is no game to tell, the program ends.
        g_quitRequested = true;
        return;
    }
    // The frame draws with the game's context, whatever was made current
    // since the last one.
    m_host.MakeContextCurrent();
    // Null until the game has made its device, and also when the game runs without video. It is
    // fetched before the switch, so the pass that creates the game still sees null here.
    zorvex::IDevice* device = GetDevice();
    if (app && device) {
        // Every frame starts cleared, windowed or not: the cursor is drawn
        // over the frame and would otherwise leave a trail. A full-screen
        // frame clears the whole target, then draws at the screen's offset.
        const DelegateScreenInfo info = m_delegate.getScreenInfo();
        // The offset is touched in full screen only. It goes to 0, 0 for the clear and is put back
        // straight afterwards, because the game's drawing counts from it.
        auto* desktopDevice = m_delegate.isFullScreen ? dynamic_cast<zorvex::CLinuxDevice*>(device) : nullptr;
        if (desktopDevice) desktopDevice->setViewportOffset(0, 0);
        if (zorvex::video::IVideoDriver* driver = device->getVideoDriver()) driver->clearBuffers(1);
        if (desktopDevice)
            desktopDevice->setViewportOffset(static_cast<int>(info.screenOffsetX), static_cast<int>(info.screenOffsetY));
    } else if (!app && !m_firstShown) {
        // The window comes to the front once, with the first frame shown.
        m_firstShown = true;
        m_host.RaiseWindow();
    }
    // Cases that have drawn nothing new set this to false, and the window then keeps the picture
    // it is already showing.
    bool present = true;
    switch (m_mainLoopState) {
    case 0: {
        const std::string exe = platform::ExecutableDir();
        // Relative paths start at the executable's folder from here on. A path longer than 512
        // bytes is not used, and a failed change of folder is ignored.
        if (!exe.empty() && exe.size() <= 512) (void)chdir(exe.c_str());
        // The engine's effect files are found from here (the movie's
        // pictures are drawn with the engine's 2D drawing).
        platform::SetResourceDir(m_resourcePath + "/res/");
        m_movieView = std::make_unique<VideoView>();
        m_movieView->initView(m_host, driverType, g_screenWidth, g_screenHeight);
        m_movieView->LoadAndPlayMovie(m_resourcePath + "/res/LOGO_Quorvel_1280x720.mov");
        m_movieView->enableSkipMovie(false);
        // The movie is loaded but held, so its first picture stands still until the countdown in
        // the next state lets it run.
        m_movieView->pauseMovie();
        present = m_movieView->drawFrame();
        if (present && onMovieFrameDrawn) onMovieFrameDrawn();
        m_mainLoopState = 1;
        break;
    }
    case 1:
        // The count starts at 100 and drops by one per pass, so the 100th pass starts the movie.
        // At 120 passes a second that is about 0.8 seconds. Later passes take the count below
        // zero, and the test for exactly 0 keeps playMovie from being called again.
        if (--clearFullScreenBarsCount == 0) m_movieView->playMovie();
        // Presented only when the picture changed: the window holds it.
        present = m_movieView->drawFrame();
        if (present && onMovieFrameDrawn) onMovieFrameDrawn();
        if (m_movieView->IsMovieEnded()) {
            m_movieView->enableSkipMovie(true);
            // The game makes its own device on the window.
            m_movieView->releaseDevice();
            // The state moves on only after the movie's device has been released, so that device
            // is gone before the game creates its own two passes later.
            m_mainLoopState = 2;
        }
        break;
    // An idle pass between the movie and the game: nothing is drawn, the window is presented once
    // more and the next pass creates the game.
    case 2:
        m_mainLoopState = 3;
        break;
    default:
        if (!app) {
            platform::SetResourceDir(m_resourcePath + "/res/");
            // Must be installed before Application::Create, because the device made in there takes
            // its window and driver from it. The lambda reads isFullScreen when it runs, so a
            // device made later gets the mode of that moment.
            Game::SetDeviceParameterHook([this](zorvex::SDeviceCreationParameters& params) {
                params.DriverType = driverType;
                params.WindowId = m_host.NativeWindow();
                params.Fullscreen = m_delegate.isFullScreen;
            });
            Application::Create(m_resourcePath.c_str(), driverType, 0, g_screenWidth, g_screenHeight);
            if (Application* created = Application::GetInstance()) created->SetVersion(Application::kVersion);
            // The menus and states read the machine's model number here.
            if (Game* game = Game::GetInstance()) game->SetDeviceLevel(GetPlatform());
            // Driver type 0 is allowed to have no device. With any other type the missing device
            // ends the program: startFailed makes RunMainLoop return 1, and the quit flag makes
            // the next call clean up.
            if (driverType != 0 && !GetDevice()) {
                std::fprintf(stderr, "Drivon: the game's video device could not be created: %s\n",
                             platform::LastError());
                startFailed = true;
                g_quitRequested = true;
                present = false;
                break;
            }
            // Needs the new device, its driver and the game's texture manager, so it can only come
            // after the creation has succeeded.
            initCursorFrameBufferVertex();
            if (zorvex::IDevice* d = GetDevice())
                if (zorvex::video::IVideoDriver* driver = d->getVideoDriver()) driver->clearBuffers(1);
            // The game exists but has not drawn yet, so there is no new picture to show in this
            // pass.
            present = false;
            break;
        }
        // Done once, on the first pass after the creation. The cursor gets a place in the middle
        // of the window, since no mouse event may have given it one yet.
        if (!m_windowSetUp) {
            setMouseOnCenterScreen();
            m_windowSetUp = true;
            if (!m_delegate.isFullScreen) m_host.SetTitle("Drivon");
        }
        if (device) {
            // Compared on each frame because a device that the game has rebuilt starts without
            // this router, and would otherwise receive no translated input.
            if (device->getEventReceiver() != &m_router) device->setEventReceiver(&m_router);
            m_router.RefreshKeyTable();
            // The game polls the controllers and draws the cursor through
            // the shell's hooks during its frame.
            if (device->run()) {
                app->Update();
                if (onFrameDrawn) onFrameDrawn();
                g_quitRequested = !app->IsRunning();
            }
        } else {
            // Without a device the game still advances, but there is no router to attach and no
            // frame callback to make.
            app->Update();
            g_quitRequested = !app->IsRunning();
        }
        break;
    }
    if (present) m_host.Present();
}

void EAGLView::reshape() {
    if (m_delegate.isWindowMinimizing) return;
    std::printf("---reshape--\n");
    m_delegate.windowDidResize();
    // The picture keeps the game's size: the window shows it scaled (the
    // platform's Present), and the engine sets its own viewport per target.
    Log("reshape");
    std::printf("---reshape complete--\n");
}

// Pauses whichever of the two is there, the unfinished movie or the game. The cursor is shown here
// for the movie only; for the game managePauseState takes care of it.
void EAGLView::pause() {
    if (m_movieView && !m_movieView->IsMovieEnded()) {
        m_movieView->pauseMovie();
        m_host.ShowCursor(true);
    }
    if (Game::GetInstance())
        if (Application* app = Application::GetInstance()) app->Pause();
}

// The reverse of pause(). A resume that arrives during the opening countdown starts the movie at
// once, without waiting for the count to reach zero.
void EAGLView::resume() {
    if (m_movieView && !m_movieView->IsMovieEnded()) {
        m_movieView->playMovie();
        m_host.ShowCursor(false);
    }
    if (Game::GetInstance())
        if (Application* app = Application::GetInstance()) app->Resume();
}

void EAGLView::applicationWillSleep() {
    Log("\n******GOING TO SLEEP");
    // Pauses the content but leaves the animation running, unlike managePauseState, which stops
    // the frames as well.
    pause();
}

void EAGLView::applicationDidWake() {
    Log("\n******WAKE UP!!");
    // A window without the keyboard stays paused after waking. It is resumed later, when it gains
    // the focus, through windowDidBecomeKey.
    if (m_host.HasKeyWindow()) resume();
}

// The one way from the view's mouse and key handling into the engine. Events are dropped until
// both the Application and its device exist, so input during the creation of the game is lost
// rather than queued.
void EAGLView::PostEvent(const zorvex::SEvent& event) {
    Application* app = Application::GetInstance();
    zorvex::IDevice* device = GetDevice();
    if (!app || !device) return;
    device->postEventFromUser(event, false);
    // The engine's pointer follows the mouse events (a key event has no
    // position to give it).
    if (event.EventType == zorvex::EET_MOUSE_INPUT_EVENT)
        if (zorvex::gui::ICursorControl* cursor = device->getCursorControl())
            cursor->setPosition(event.MouseInput.X, event.MouseInput.Y);
}

void EAGLView::mouseEntered() {
    mouseOnView = true;
    // The system pointer is hidden over the view because the game draws a cursor of its own in
    // drawCursor.
    m_host.ShowCursor(false);
}

void EAGLView::mouseExited() {
    mouseOnView = false;
    m_host.ShowCursor(true);
}

void EAGLView::ToGamePixels(int x, int y, int& outX, int& outY) {
    // The picture may be shown scaled, with bars beside it (a full-screen
    // window larger than the game's picture).
    m_host.WindowToPicture(x, y, outX, outY);
}

// Takes a position from window pixels to picture pixels and then to the device's view. For
// example, picture position 500, 300 with a view offset of 0, 60 reaches the game as 500, 240.
// Only the left button is passed on.
void EAGLView::mouseEvent(const platform::Event& event) {
    if (!Application::GetInstance()) return;
    int x = 0, y = 0;
    ToGamePixels(event.x, event.y, x, y);
    // The game draws from the device's view offset on: the pointer's place
    // in the game counts from there.
    if (auto* desktopDevice = dynamic_cast<zorvex::CLinuxDevice*>(GetDevice())) {
        int offsetX = 0, offsetY = 0;
        desktopDevice->getViewportOffset(offsetX, offsetY);
        x -= offsetX;
        y -= offsetY;
    }
    zorvex::SEvent out{};
    out.EventType = zorvex::EET_MOUSE_INPUT_EVENT;
    out.MouseInput.X = x;
    out.MouseInput.Y = y;
    switch (event.type) {
    case platform::EventType::MouseButtonDown:
        if (event.button != 1) return;
        mouseButtonHeld = true;
        out.MouseInput.Event = zorvex::EMIE_LMOUSE_PRESSED_DOWN;
        PostEvent(out);
        break;
    case platform::EventType::MouseButtonUp:
        if (event.button != 1) return;
        mouseButtonHeld = false;
        mouse_x = x;
        mouse_y = y;
        out.MouseInput.Event = zorvex::EMIE_LMOUSE_LEFT_UP;
        PostEvent(out);
        break;
    case platform::EventType::MouseMove:
        // Movements reach the engine only as drags, with the left button held. Without it the
        // position is just remembered, which is enough for drawCursor to follow the mouse.
        if (mouseButtonHeld) {
            out.MouseInput.Event = zorvex::EMIE_MOUSE_MOVED;
            PostEvent(out);
        }
        mouse_x = x;
        mouse_y = y;
        break;
    default:
        break;
    }
}

// Turns a physical key into the game's key in three steps: scancode to virtual key, layout and
// shift to a character, and both together with the current screen to the final key. A step that
// finds nothing drops the event. Presses and releases take the same path, so a release is
// translated with the shift and screen of its own moment.
void EAGLView::keyEvent(const platform::Event& event) {
    if (!Game::GetInstance()) return;
    const int virtualKey = VirtualKeyFromScancode(event.scancode);
    if (virtualKey < 0) return;
    const bool shift = (event.modifiers & platform::ModShift) != 0;
    const std::uint32_t character = KeyCharacterForEvent(event.scancode, m_host.KeyCharacter(event.scancode), shift);
    KeyInputContext context;
    context.french = m_host.KeyboardIsFrench();
    context.shift = shift;
    // The translation depends on the screen being shown, so the same physical key can give
    // different results in different game states.
    context.screenId = GetCurrentStateId();
    context.applicationExists = Application::GetInstance() != nullptr;
    const std::optional<TranslatedKey> key = TranslateKey(virtualKey, character, context);
    if (!key) return;
    zorvex::SEvent out{};
    out.EventType = zorvex::EET_KEY_INPUT_EVENT;
    out.KeyInput.Char = static_cast<wchar_t>(key->character);
    out.KeyInput.Key = key->key;
    out.KeyInput.PressedDown = event.type == platform::EventType::KeyDown;
    out.KeyInput.Shift = shift;
    out.KeyInput.Control = false;
    PostEvent(out);
}

void EAGLView::setMouseOnCenterScreen() {
    int width = 0, height = 0;
    // The window's middle is converted like a mouse position, because mouse_x and mouse_y are kept
    // in picture pixels.
    m_host.GetWindowSize(width, height);
    ToGamePixels(width / 2, height / 2, mouse_x, mouse_y);
}

namespace {

// Gives 256 for 256, 512 for 300, and 1 for zero or a negative value. The limit of 2^30 keeps the
// shift from overflowing an int, so larger values also give 2^30.
int PowerOfTwoAtLeast(int value) {
    int p = 1;
    while (p < value && p < (1 << 30)) p <<= 1;
    return p;
}

}  // namespace

// Builds the cursor's texture, material and vertex buffer on the current device. It runs once
// after the game is created, and again from drawCursor when the device has changed, so it begins
// by dropping what belonged to the old one.
void EAGLView::initCursorFrameBufferVertex() {
    using namespace zorvex::video;
    m_cursor->release();
    Game* game = Game::GetInstance();
    zorvex::IDevice* device = GetDevice();
    IVideoDriver* driver = device ? device->getVideoDriver() : nullptr;
    CTextureManager* textures = game ? game->GetTextureManager() : nullptr;
    // Returns before the device is recorded, so the next drawCursor sees a difference and tries
    // again.
    if (!driver || !textures) return;
    // Released with the game, while its driver is still there.
    Game::SetDeviceReleaseHook([this] { m_cursor->release(); });
    // Recorded before the texture is loaded. If the image is missing, drawCursor then finds the
    // device unchanged and does not try to load the file again on each frame.
    m_cursor->device = device;
    m_cursor->texture = textures->getTexture(CursorData::kFile);
    if (!m_cursor->texture) return;
    m_cursor->texture->setMinFilter(0);
    m_cursor->texture->setMagFilter(1);

    if (CMaterialRendererManager* renderers = driver->getMaterialRendererManager())
        m_cursor->material = renderers->createMaterialInstance(7);
    if (m_cursor->material)
        m_cursor->material->setParameter(m_cursor->material->getParameterIDByKey(ESPT_TEXTURE, 0), 0,
                                         m_cursor->texture);

    m_cursor->streams = CVertexStreams::allocateWithTexCoords(1, 0);
    // The kind of buffer depends on g_isIntelGpu, and drawCursor has the matching half: it marks
    // the dynamic buffer dirty after writing the positions. Change both together.
    m_cursor->buffer = driver->createBuffer(EBT_VERTEX, g_isIntelGpu ? EBU_DYNAMIC : EBU_CLIENT, 0, nullptr, true);
    if (!m_cursor->streams || !m_cursor->buffer) return;
    // Both streams read the same buffer, one from byte 0 and one from byte 12 of each 36-byte
    // vertex. These offsets must agree with the two memcpy loops that fill positions and
    // coordinates.
    m_cursor->streams->setStream(0, SVertexStream(m_cursor->buffer, 0, EVAVT_FLOAT, 3, CursorData::kStride), false);
    m_cursor->streams->setStream(1, SVertexStream(m_cursor->buffer, 12, EVAVT_FLOAT, 2, CursorData::kStride), false);
    m_cursor->streams->setVertexCount(4);
    const zorvex::u32 bytes = 4 * CursorData::kStride;
    void* block = zorvex::memory::allocate(bytes);
    // Cleared because the bytes after the texture coordinates are never written, and the positions
    // only when the cursor is first drawn. The whole block is 4 times 36, that is 144 bytes.
    std::memset(block, 0, bytes);
    m_cursor->buffer->reset(bytes, block, true);

    const auto& size = m_cursor->texture->getSize();
    m_cursor->sourceRect = zorvex::core::rect<int>(0, 0, int(size.Width), int(size.Height));
    // The full render area. drawCursor puts this viewport back after it has drawn with the race
    // screen's smaller one.
    m_cursor->viewport = zorvex::core::rect<int>(0, 0, g_renderWidth, g_renderHeight);
    m_cursor->textureSize = zorvex::core::dimension2d<int>(PowerOfTwoAtLeast(int(size.Width)),
                                                           PowerOfTwoAtLeast(int(size.Height)));
    // Texture coordinates of vertices 0 to 3, fixed from now on.
    CBufferMapper mapped(m_cursor->buffer, 2);
    if (auto* bytesOut = static_cast<zorvex::u8*>(mapped.getData())) {
        // The corners run right bottom, right top, left bottom, left top. The positions in
        // drawCursor must keep this order, or the image is mirrored or torn. Eight bytes are the
        // two floats of one vertex.
        const float coordinates[4][2] = {{1.f, 1.f}, {1.f, 0.f}, {0.f, 1.f}, {0.f, 0.f}};
        for (int v = 0; v < 4; ++v) std::memcpy(bytesOut + v * CursorData::kStride + 12, coordinates[v], 8);
    }
}

// Draws the cursor over the game's frame, called by the game through the drawMouseCursor hook.
// Only the four positions are rewritten; the texture coordinates stay from the set-up.
void EAGLView::drawCursor() {
    using namespace zorvex::video;
    if (g_windowClosing) return;
    zorvex::IDevice* device = GetDevice();
    if (!device) return;
    if (m_cursor->device != device) initCursorFrameBufferVertex();  // the game was rebuilt
    IVideoDriver* driver = device->getVideoDriver();
    if (!driver || !m_cursor->texture || !m_cursor->material || !m_cursor->streams) return;
    const int w = m_cursor->sourceRect.getWidth();
    const int h = m_cursor->sourceRect.getHeight();
    // The image's hot spot.
    const int hx = w / 3 - 11;
    const int hy = h / 5 - 5;
    // The quad is moved so that the hot spot lies on the mouse position. For a 64 by 64 image the
    // integer divisions give hx = 21 - 11 = 10 and hy = 12 - 5 = 7, so with the mouse at 100, 100
    // the quad spans 90 to 154 across and 93 to 157 down.
    const float left = float(mouse_x - hx), top = float(mouse_y - hy);
    const float right = float(mouse_x + w - hx), bottom = float(mouse_y + h - hy);
    // On the race screen the cursor is drawn in the device's view: from the
    // view's offset down to the size the device holds for it.
    Game* game = Game::GetInstance();
    // There may be no game or no current state yet. The cursor is then drawn as on any screen
    // other than the race.
    GameState* state = game ? game->GetCurrentState() : nullptr;
    const bool race = state && state->IsNamed("GS_Race");
    IRenderTarget* target = driver->getRenderTargetCount() ? driver->getCurrentRenderTarget().get() : nullptr;
    zorvex::core::rect<int> raceViewport = m_cursor->viewport;
    if (race) {
        if (auto* desktopDevice = dynamic_cast<zorvex::CLinuxDevice*>(device)) {
            int offsetX = 0, offsetY = 0;
            desktopDevice->getViewportOffset(offsetX, offsetY);
            const auto& view = desktopDevice->getWindowSize();
            raceViewport.UpperLeftCorner.Y = offsetY;
            raceViewport.LowerRightCorner.X = view.Width;
            raceViewport.LowerRightCorner.Y = view.Height;
        }
    }
    {
        CBufferMapper mapped(m_cursor->buffer, 2);
        driver->beginScene2D();
        if (auto* bytesOut = static_cast<zorvex::u8*>(mapped.getData())) {
            // In this order the triangle strip's two triangles, vertices 0 1 2 and 1 2 3, cover
            // the whole rectangle. Twelve bytes are copied per vertex, which leaves the
            // coordinates behind them untouched.
            const float positions[4][3] = {{right, bottom, 0.f}, {right, top, 0.f}, {left, bottom, 0.f}, {left, top, 0.f}};
            for (int v = 0; v < 4; ++v) std::memcpy(bytesOut + v * CursorData::kStride, positions[v], 12);
        }
        if (race && target) target->setViewport(raceViewport);
        driver->setMaterial(m_cursor->material, m_cursor->material->getTechnique());
        if (g_isIntelGpu) m_cursor->buffer->markDirty();
        driver->draw(m_cursor->streams, zorvex::video::CPrimitiveStream(EPT_TRIANGLE_STRIP, 0, 4));
        // The render target outlives this call, so the race viewport must not stay on it for
        // whatever is drawn next.
        if (race && target) target->setViewport(m_cursor->viewport);
        driver->endScene2D();
    }
}

// ---- the delegate ------------------------------------------------------------------

DrivonAppDelegate::DrivonAppDelegate(Host& host, std::string resourcePath)
    : m_host(host),
      m_view(new EAGLView(*this, host, std::move(resourcePath))),
      m_seam(new Seam(*this)),
      m_pages(new WebPages(host)) {
    // The pages report their end through this callback, and pageDidEnd then restarts the frames
    // and sounds that openPage stopped.
    m_pages->onPageEnded = [this] { pageDidEnd(); };
    g_appDelegate = this;
    // The flags are globals and outlive a delegate. Without the reset, a second one in the same
    // process would begin by quitting.
    g_quitRequested = false;
    g_windowClosing = false;
    SetShellSeam(m_seam.get());
    // The game core reaches the window through these when it changes the
    // resolution or the full-screen mode.
    shell::Hooks hooks;
    hooks.setScreenSize = &desktop::SetScreenSize;
    hooks.updateWindowSize = &desktop::UpdateWindowSize;
    hooks.toggleFullScreen = &desktop::ToggleFullScreen;
    hooks.sendGameInfo = &desktop::SendGameInfo;
    hooks.getScreenAspectClass = &desktop::GetScreenAspectClass;
    hooks.drawMouseCursor = &desktop::DrawMouseCursor;
    // The gamepad belongs to the view, so these hooks look g_mainView up at the time of the call
    // and do nothing, or give a neutral answer, while there is none.
    hooks.pollGamepad = [] {
        if (g_mainView) g_mainView->gamepad().Poll();
    };
    hooks.shutdownGamepad = [] {
        if (g_mainView) g_mainView->gamepad().Shutdown();
    };
    hooks.isJoystickOpen = [](int index) { return g_mainView && g_mainView->gamepad().IsJoystickOpen(index); };
    // Without a view the answer is true, unlike the neighbouring hooks: with no controller to ask,
    // the game is told that the keyboard is in use.
    hooks.isGamepadKeyboardMode = [] { return !g_mainView || g_mainView->gamepad().IsKeyboardMode(); };
    hooks.resetGamepad = &desktop::ResetGamepad;
    hooks.isGamepadButtonPressed = [] { return g_mainView && g_mainView->gamepad().IsButtonPressed(); };
    hooks.getGamepadPressedButton = [] { return g_mainView ? g_mainView->gamepad().GetPressedButton() : 0; };
    hooks.clearGamepadButtonPressed = [] {
        if (g_mainView) g_mainView->gamepad().ClearButtonPressed();
    };
    hooks.requestQuit = &desktop::RequestQuit;
    hooks.openQvLive = &desktop::OpenQvLive;
    hooks.openSocialPageAndQuit = &desktop::OpenSocialPageAndQuit;
    hooks.getDisplaySize = &desktop::GetDisplaySize;
    hooks.getMainScreenSize = &desktop::GetMainScreenSize;
    hooks.fitSizeToVisibleScreen = &desktop::FitWindowSizeToScreen;
    hooks.openQZP = &desktop::OpenQZP;
    shell::SetHooks(hooks);
    // The account and cross-promotion pages show in web views of the
    // game's own; their outside links go to the user's browser.
    QVTovrinSetPageHooks(MakePageHooks(m_host));
}

// The order matters. The Application goes first, while the view and the hooks it may still call
// exist. Then the hooks that point into this object are cleared, and only after that is the view
// destroyed.
DrivonAppDelegate::~DrivonAppDelegate() {
    if (Application::GetInstance()) Application::Destroy();
    Game::SetDeviceParameterHook(nullptr);
    Game::SetDeviceReleaseHook(nullptr);
    shell::SetHooks({});
    m_pages.reset();
    QVTovrinSetPageHooks({});
    SetShellSeam(nullptr);
    m_view.reset();
    if (g_appDelegate == this) g_appDelegate = nullptr;
}

std::string DrivonAppDelegate::GetSaveFilePath(const char* fileName) const { return SaveFile(fileName); }

// The launch sequence. The window and the game's size come first, since the view's backing size is
// taken from them, and the animation starts last, so that no frame is drawn on a half-prepared
// window.
void DrivonAppDelegate::applicationDidFinishLaunching() {
    g_appDelegate = this;
    isWindowMinimizing = isWindowHidding = false;
    initWindow();
    m_view->initVariables();
    didFinishLaunching = true;
    m_host.ShowCursor(false);
    // A full-screen window came to the front with its mode; it takes the
    // front and the keys once more now that the view is ready.
    if (isFullScreen)
        m_host.RaiseWindow();
    else
        fitWindowSize();
    m_view->setBackingSize(g_screenWidth, g_screenHeight);
    // Must be settled before the animation starts, because the cursor's buffer type is chosen from
    // it when the game is created.
    g_isIntelGpu = m_host.GraphicsVendorId() == 0x8086;
    m_view->startAnimation();
}

// Decides the window's size and mode, from the saved profile if there is one, then creates the
// window and goes full screen if asked. The size is limited before anything uses it, because the
// file's values are taken as they are.
void DrivonAppDelegate::initWindow() {
    const platform::DisplayMode desktop = m_host.CurrentMode();
    m_screenInfo.screenPrevWidth = static_cast<float>(desktop.width);
    m_screenInfo.screenPrevHeight = static_cast<float>(desktop.height);
    // Remembered before any switch of the display, so that restoreScreenSettings can later give
    // the user's own mode back.
    g_desktopDisplayMode = FindDisplayMode(m_host, 32, desktop.width, desktop.height);
    BuildResolutionList(m_host);
    g_largestDisplayMode = FindLargestDisplayMode(m_host);
    g_isOldDevice = IsOldDeviceModel(m_host.MachineModel());

    // These defaults, full screen at the desktop's size, stay in force when there is no profile,
    // when it is too short or when its version is not accepted.
    int width = desktop.width;
    int height = desktop.height;
    bool fullScreen = true;
    const std::string path = GetSaveFilePath("profile1.sav");
    if (std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb")) {
        // The version at the start and the window's nine bytes at the very
        // end, whatever lies between.
        char head[4] = {};
        char tail[9] = {};
        // The position after the seek is the file's size less nine. Requiring it to be at least 4
        // keeps the tail from overlapping the version, so a file of 12 bytes is refused and one of
        // 13 accepted.
        const bool read = std::fread(head, 1, sizeof head, file) == sizeof head &&
                          std::fseek(file, -static_cast<long>(sizeof tail), SEEK_END) == 0 &&
                          std::ftell(file) >= static_cast<long>(sizeof head) &&
                          std::fread(tail, 1, sizeof tail, file) == sizeof tail;
        std::fclose(file);
        // The two ends are joined into 13 bytes, which ReadSavedWindow reads just like a whole
        // file, as it looks at the first four and the last nine bytes only.
        if (read) ReadSavedWindow(std::string(head, sizeof head) + std::string(tail, sizeof tail), width, height, fullScreen);
    }
    // A saved size outside the display (or a damaged file) cannot give a
    // window the display cannot show: a window stays on the desktop, a
    // full-screen game within the display's largest mode (the video options
    // offer sizes above the desktop's, and the display switches to them).
    const int boundWidth = fullScreen ? std::max(desktop.width, g_largestDisplayMode.width) : desktop.width;
    const int boundHeight = fullScreen ? std::max(desktop.height, g_largestDisplayMode.height) : desktop.height;
    const int maxWidth = boundWidth > 0 ? boundWidth : 320;
    const int maxHeight = boundHeight > 0 ? boundHeight : 240;
    // On a 1920 wide desktop a saved window width of 2560 becomes 1920, and 100 becomes 320. If
    // the desktop's width is unknown (0), the limit is 320. A display narrower than 320 imposes no
    // upper limit, so the minimum wins.
    width = width < 320 ? 320 : (width > maxWidth && maxWidth >= 320 ? maxWidth : width);
    height = height < 240 ? 240 : (height > maxHeight && maxHeight >= 240 ? maxHeight : height);

    if (!fullScreen) {
        // Forced, because a windowed game otherwise leaves the display mode alone. It comes before
        // the fitting, which measures the visible screen as it is after the switch.
        updateResolution(g_largestDisplayMode, true);
        FitSizeToVisibleScreen(m_host, width, height);
    }
    SetScreenSize(width, height);
    m_host.CreateWindow(width, height);
    // Keeps the main loop from drawing until applicationDidFinishLaunching has finished the set-up
    // and starts the animation itself.
    m_view->stopAnimation();
    toggleFullScreen(fullScreen);
    m_host.SetTitle("Drivon");
}

// Switches the display's mode, but for a windowed game only when forced. A failure is logged and
// nothing more: the game goes on in the mode the display has.
void DrivonAppDelegate::updateResolution(const platform::DisplayMode& mode, bool force) {
    if (!isFullScreen && !force) return;
    switch (m_host.SwitchDisplayMode(mode)) {
    case DisplaySwitch::NoMode: Log("Can't get display mode!"); break;
    case DisplaySwitch::Failed: Log("Couldn't change the main display!"); break;
    case DisplaySwitch::Done: break;
    }
}

// Brings the window into line with the game's current size. In full screen the display is switched
// to a mode for that size; in a window the content area is resized and centred. Either way the
// window is raised.
void DrivonAppDelegate::fitWindowSize() {
    const int w = g_screenWidth;
    const int h = g_screenHeight;
    // The screen's rectangle and the window's (its frame, title bar
    // included); the view is w x h.
    int screenX = 0, screenY = 0, screenWidth = 0, screenHeight = 0;
    int windowWidth = w, windowHeight = h;
    const int windowY = 0;
    if (isFullScreen) {
        // Kept in a global so that restoreScreenSettings can return to the game's mode after the
        // window was minimised or hidden.
        g_gameDisplayMode = FindDisplayMode(m_host, 32, w, h);
        updateResolution(g_gameDisplayMode, false);
        // The window covers the main screen as it is after the switch.
        m_host.DisplayBounds(screenWidth, screenHeight);
        windowWidth = screenWidth;
        windowHeight = screenHeight;
    } else {
        m_host.VisibleFrame(screenX, screenY, screenWidth, screenHeight);
        if (m_host.HasWindow()) {
            // The content area is w x h, the title bar above it.
            const int titleBar = m_host.TitleBarHeight();
            std::printf("height %d offset %d size.height %d\n", h, titleBar, h - titleBar);
            // The height with the title bar goes into the log only. The window itself is sized by
            // its content area, without the bar.
            windowHeight = h + titleBar;
        }
    }
    std::printf("Screen w=%d h=%d\n", screenWidth, screenHeight);
    std::printf("window full=%d w=%d h=%d y=%d\n", isFullScreen ? 1 : 0, windowWidth, windowHeight, windowY);
    if (m_host.HasWindow()) {
        // A full-screen window has the display's place already.
        if (!isFullScreen) {
            m_host.SetWindowSize(w, h);
            m_host.CenterWindow();
        }
        m_host.RaiseWindow();
        if (m_view)
            std::printf("view y=%d w=%d h=%d\n", 0, w, h);
        else
            Log("Wrong view");
    } else {
        Log("No window exist");
    }
    SetScreenSize(w, h);
}

void DrivonAppDelegate::goFullScreen() {
    if (isFullScreen) return;
    // Set before the calls below, because fitWindowSize and updateResolution choose their path by
    // it. g_fullScreenWanted follows it, so that updateToogleScreenMode finds nothing left to do.
    isFullScreen = true;
    g_fullScreenWanted = true;
    m_host.SetFullscreen(true);
    fitWindowSize();
}

void DrivonAppDelegate::goWindow() {
    if (!isFullScreen) return;
    isFullScreen = false;
    g_fullScreenWanted = false;
    m_host.SetFullscreen(false);
    // Must be forced: isFullScreen is already false here, and an unforced call would return
    // without switching.
    updateResolution(g_largestDisplayMode, true);
    fitWindowSize();
    m_host.SetTitle("Drivon");
}

// Changes the mode at most once in 150 milliseconds. An ignored call does not move the stored
// time, so requests at 0, 100 and 151 ms are accepted, ignored and accepted.
void DrivonAppDelegate::toggleFullScreen(bool flag) {
    const std::uint32_t now = static_cast<std::uint32_t>(platform::NowMs());
    if (m_lastToggle && now - *m_lastToggle <= 150) return;
    m_lastToggle = now;
    Log("To Full");
    if (flag)
        goFullScreen();
    else
        goWindow();
}

void DrivonAppDelegate::toggleFullScreen() { toggleFullScreen(!isFullScreen); }

// Called on each pass of the main loop, it carries out a change of g_fullScreenWanted made
// elsewhere. It waits while the window is minimised, and it bypasses the 150 ms limit because it
// calls the two switches directly.
void DrivonAppDelegate::updateToogleScreenMode() {
    if (!m_host.HasWindow() || isWindowMinimizing || g_fullScreenWanted == isFullScreen) return;
    if (g_fullScreenWanted)
        goFullScreen();
    else
        goWindow();
}

// The zoom button means full screen here. The result is false in both cases, since the window is
// not to stay zoomed. A full-screen window's own maximise event is ignored, so it causes no second
// switch.
bool DrivonAppDelegate::windowShouldZoom() {
    if (isFullScreen) return false;
    // The window manager zoomed it already: it gets its size back first.
    m_host.UnzoomWindow();
    goFullScreen();
    return false;
}

// Reached through a hook after the game has changed its resolution. The window and display follow
// first, then the size the picture is drawn at.
void DrivonAppDelegate::updateResize() {
    fitWindowSize();
    m_view->setBackingSize(g_screenWidth, g_screenHeight);
}

// Picks the display mode from the current flags, so callers must set or clear isWindowMinimizing
// and isWindowHidding before calling it. On quitting the desktop's mode is forced back, even for a
// windowed game, because going windowed switches the display too.
void DrivonAppDelegate::restoreScreenSettings() {
    if (g_quitRequested) {
        updateResolution(g_desktopDisplayMode, true);
        return;
    }
    updateResolution(isWindowMinimizing || isWindowHidding ? g_desktopDisplayMode : g_gameDisplayMode, false);
}

void DrivonAppDelegate::applicationDidChangeScreenParameters() {
    Log("-[DrivonAppDelegate applicationDidChangeScreenParameters:]");
    // While the game is shown, full screen, the display runs in the game's
    // mode: what it measures then is not the desktop's.
    if (!isWindowMinimizing && !isWindowHidding) return;
    int width = 0, height = 0;
    if (!m_host.DisplayBounds(width, height)) return;
    m_screenInfo.screenPrevWidth = static_cast<float>(width);
    m_screenInfo.screenPrevHeight = static_cast<float>(height);
    // From now on this is the mode the user gets back, so a change made on the desktop while the
    // game was away is kept.
    g_desktopDisplayMode = FindDisplayMode(m_host, 32, width, height);
}

// Stops or restarts the frames together with the movie, the game and the cursor. One loss of focus
// comes through here more than once, and the game's Pause is called by the view as well as here,
// so both directions must bear being repeated.
void DrivonAppDelegate::managePauseState(bool pause) {
    Log("-[DrivonAppDelegate managePauseState:]");
    // While a page is shown the game stays stopped; the page's end resumes it.
    if (!pause && m_pages && m_pages->anyOpen()) return;
    if (pause) {
        m_view->stopAnimation();
        m_view->pause();
        // Before the game exists only the movie had to be paused, and the view has already dealt
        // with its cursor.
        if (!Game::GetInstance()) return;
        if (Application* app = Application::GetInstance()) app->Pause();
        m_host.ShowCursor(true);
    } else {
        m_view->startAnimation();
        m_view->resume();
        if (!Game::GetInstance()) return;
        if (Application* app = Application::GetInstance()) app->Resume();
        m_host.ShowCursor(false);
    }
}

void DrivonAppDelegate::windowDidResignKey() {
    Log("-[DrivonAppDelegate windowDidResignKey:]");
    managePauseState(true);
    // managePauseState leaves early when there is no game yet, so the cursor is shown here for
    // that case too.
    m_host.ShowCursor(true);
}

void DrivonAppDelegate::windowDidBecomeKey() {
    Log("-[DrivonAppDelegate windowDidBecomeKey:]");
    managePauseState(false);
    m_host.ShowCursor(false);
}

void DrivonAppDelegate::windowWillMiniaturize() {
    Log("-[DrivonAppDelegate windowWillMiniaturize:]");
    // Set before restoreScreenSettings, which then chooses the desktop's mode.
    // windowDidDeminiaturize clears it first for the same reason, to get the game's mode back.
    isWindowMinimizing = true;
    restoreScreenSettings();
    managePauseState(true);
}

void DrivonAppDelegate::windowDidDeminiaturize() {
    Log("-[DrivonAppDelegate windowDidDeminiaturize:]");
    isWindowMinimizing = false;
    restoreScreenSettings();
    // The full-screen window is fitted to the display again, as the mode may have changed while it
    // was minimised. A windowed game keeps its size and place.
    if (isFullScreen) fitWindowSize();
    managePauseState(false);
}

void DrivonAppDelegate::windowDidResignMain() {
    Log("-[DrivonAppDelegate windowDidResignMain:]");
    // Another program's window became main: the game, windowed or full
    // screen, gets out of its way.
    if (g_windowClosing || isWindowHidding) return;
    minimizeScreen();
}

void DrivonAppDelegate::windowDidResize() {
    Log("-[DrivonAppDelegate windowDidResize:]");
    if (m_pages) m_pages->windowResized();
}

void DrivonAppDelegate::applicationWillBecomeActive() { Log("-[DrivonAppDelegate applicationWillBecomeActive:]"); }

// Minimises the window on the program's own initiative. The flag is set first, so that the display
// mode and the handling of input already follow it before the window manager reports anything.
// That report then runs windowWillMiniaturize, which repeats these steps.
void DrivonAppDelegate::minimizeScreen() {
    Log("-[DrivonAppDelegate minimizeScreen:]");
    isWindowMinimizing = true;
    // The desktop gets its own display mode back while the game is away.
    if (isFullScreen) restoreScreenSettings();
    m_host.MinimizeWindow();
    managePauseState(true);
}

void DrivonAppDelegate::applicationWillResignActive() {
    Log("-[DrivonAppDelegate applicationWillResignActive:]");
    m_host.ShowCursor(true);
}

void DrivonAppDelegate::applicationDidBecomeActive() {
    Log("-[DrivonAppDelegate applicationDidBecomeActive:]");
    // The focus can arrive before the window is reported as shown. The hidden state is ended here,
    // and the later WindowShown event then finds the flag clear and does nothing.
    if (isWindowHidding) {
        applicationWillUnhide();
        m_host.RaiseWindow();
    }
    if (isFullScreen) m_host.RaiseWindow();
    m_host.ShowCursor(false);
}

// Changes the flag and the display mode only. Pausing is left to the loss of focus.
void DrivonAppDelegate::applicationWillHide() {
    Log("-[DrivonAppDelegate applicationWillHide:]");
    isWindowHidding = true;
    restoreScreenSettings();
}

void DrivonAppDelegate::applicationWillUnhide() {
    Log("-[DrivonAppDelegate applicationWillUnhide:]");
    isWindowHidding = false;
    restoreScreenSettings();
}

void DrivonAppDelegate::performQuit() {
    Log("-[DrivonAppDelegate performQuit]");
    closeScreen();
}

// The quit asked for by the game or the player: progress is saved, the quit flag is set and the
// closing then runs as if the window had been closed.
void DrivonAppDelegate::closeScreen() {
    if (Game* game = Game::GetInstance())
        if (SaveManager* saves = game->GetSaveManager()) saves->Save();
    g_quitRequested = true;
    windowWillClose();
}

// Saves and tells the game that its window is closing, but destroys nothing. The request can come
// through a hook, with the game's own code still on the call stack, so the clean-up is left to a
// later drawView.
void DrivonAppDelegate::windowWillClose() {
    Log("-[DrivonAppDelegate windowWillClose:]");
    std::printf("windowWillClose\n");
    if (Game* game = Game::GetInstance())
        if (SaveManager* saves = game->GetSaveManager()) saves->Save();
    if (Application::GetInstance()) {
        if (zorvex::IDevice* device = GetDevice()) {
            zorvex::SEvent quit{};
            quit.EventType = zorvex::EET_GUI_EVENT;
            quit.GUIEvent.EventType = zorvex::EGET_WINDOW_CLOSING;
            device->postEventFromUser(quit, false);
        }
    }
    g_windowClosing = true;
}

// Called by drawView once the Application is gone. It only marks the end, and RunMainLoop checks
// the mark directly after the frame.
void DrivonAppDelegate::endAndCleanApplication(bool) {
    Log("-[DrivonAppDelegate endAndCleanApplication:]");
    m_terminated = true;
}

void DrivonAppDelegate::applicationWillTerminate() {
    Log("-[DrivonAppDelegate applicationWillTerminate:]");
    std::printf("applicationWillTerminate\n");
    // The loop gets here with g_quitRequested set, so this forces the desktop's display mode back.
    restoreScreenSettings();
}

// Sends each platform event to the step of the window's or application's life it stands for. While
// the movie is showing, input goes to the movie or is dropped; afterwards it goes to the view,
// except while the window is minimised.
void DrivonAppDelegate::HandleEvent(const platform::Event& event) {
    switch (event.type) {
    case platform::EventType::Quit: windowWillClose(); break;
    // The game's window is the application's only one: losing its focus is
    // the window resigning key and main and the application resigning
    // active; gaining it, the reverse.
    case platform::EventType::WindowFocusLost:
        // The game's own web page took the focus: the game is already
        // stopped for it and comes back when the page ends, neither
        // paused nor minimised.
        if (pageOpen()) break;
        windowDidResignKey();
        windowDidResignMain();
        applicationWillResignActive();
        break;
    case platform::EventType::WindowFocusGained:
        if (pageOpen()) break;
        // A window that has the focus is not minimised, whether or not a
        // restore was reported (a window manager may not report one).
        applicationWillBecomeActive();
        // Comes before the activation and the resume, so that the display is in the game's mode
        // again when the frames restart.
        if (isWindowMinimizing) windowDidDeminiaturize();
        applicationDidBecomeActive();
        windowDidBecomeKey();
        break;
    case platform::EventType::WindowResized:
        // The view's frame follows the window's; then the window's own notice.
        m_view->reshape();
        windowDidResize();
        break;
    case platform::EventType::WindowMinimized: windowWillMiniaturize(); break;
    case platform::EventType::WindowMaximized: windowShouldZoom(); break;
    case platform::EventType::WindowRestored:
        // A focus gain may already have done this. The test keeps a later restore report from
        // running it a second time.
        if (isWindowMinimizing) windowDidDeminiaturize();
        break;
    case platform::EventType::WindowHidden: applicationWillHide(); break;
    case platform::EventType::WindowShown:
        if (isWindowHidding) applicationWillUnhide();
        break;
    case platform::EventType::DisplayChanged: applicationDidChangeScreenParameters(); break;
    case platform::EventType::SystemWillSleep: m_view->applicationWillSleep(); break;
    case platform::EventType::SystemDidWake: m_view->applicationDidWake(); break;
    case platform::EventType::KeyDown:
        if (VideoView* movie = m_view->contentVideoView()) {
            movie->keyDown(event.scancode);
            break;
        }
        if (!isWindowMinimizing) m_view->keyEvent(event);
        break;
    case platform::EventType::KeyUp:
        // Releases are not needed by the movie, and the game does not exist yet to have seen the
        // matching press.
        if (m_view->contentVideoView()) break;
        if (!isWindowMinimizing) m_view->keyEvent(event);
        break;
    case platform::EventType::MouseButtonDown:
        if (VideoView* movie = m_view->contentVideoView()) {
            movie->mouseDown(event.button);
            break;
        }
        if (!isWindowMinimizing) m_view->mouseEvent(event);
        break;
    case platform::EventType::MouseMove:
    case platform::EventType::MouseButtonUp:
        if (m_view->contentVideoView()) break;
        if (!isWindowMinimizing) m_view->mouseEvent(event);
        break;
    case platform::EventType::MouseEntered:
        // A web page over the game keeps the system cursor.
        if (VideoView* movie = m_view->contentVideoView())
            movie->mouseEntered();
        else if (!pageOpen())
            m_view->mouseEntered();
        break;
    case platform::EventType::MouseExited:
        if (VideoView* movie = m_view->contentVideoView())
            movie->mouseExited();
        else if (!pageOpen())
            m_view->mouseExited();
        break;
    default:
        break;
    }
}

// ---- the web pages ------------------------------------------------------------------

void DrivonAppDelegate::openPage(bool account, int language) {
    if (!m_view || !m_pages) return;
    // Sounds and frames are stopped for the first page only. A second page opened over it finds
    // them stopped already.
    if (!m_pages->anyOpen()) {
        if (Game* game = Game::GetInstance())
            if (SoundManager* sounds = game->GetSoundManager()) sounds->PauseAllSounds(1.0f);
        m_view->stopAnimation();
    }
    if (account)
        m_pages->openQvLive(language);
    else
        m_pages->openQZP(language);
}

void DrivonAppDelegate::pollPages() {
    if (m_pages) m_pages->Tick(platform::NowMs());
}

bool DrivonAppDelegate::pageOpen() const { return m_pages && m_pages->anyOpen(); }

// Runs when a page ends but acts only once none is left open. The window is raised explicitly,
// because focus events were ignored while the page was up.
void DrivonAppDelegate::pageDidEnd() {
    if (m_pages->anyOpen()) return;
    m_host.RaiseWindow();
    m_view->startAnimation();
    m_host.ShowCursor(false);
    if (Game* game = Game::GetInstance())
        if (SoundManager* sounds = game->GetSoundManager()) sounds->ResumeAllSounds(0.1f);
}

const char* const kRequiredResources[3] = {"res/Car.zip", "res/TrafficCar.zip", "res/Career.zip"};

// Gives an empty string when all the data is there, otherwise a text for the user. All missing
// archives are named together, such as "res/Car.zip, res/Career.zip".
std::string CheckResources(const std::string& resourceFolder) {
    const std::string folder =
        resourceFolder.empty() || resourceFolder.back() == '/' ? resourceFolder : resourceFolder + "/";
    std::error_code ec;
    // The error_code forms do not throw, so a folder or file that cannot be examined simply counts
    // as missing.
    if (!std::filesystem::is_directory(folder + "res", ec))
        return "the resource folder " + folder + " has no game data (no res/ folder): put the game's data there";
    std::string missing;
    for (const char* name : kRequiredResources) {
        if (std::filesystem::is_regular_file(folder + name, ec)) continue;
        missing += missing.empty() ? "" : ", ";
        missing += name;
    }
    if (missing.empty()) return {};
    return "the resource folder " + folder + " lacks the game data " + missing;
}

// Reads the version from the first four bytes and the window from the last nine: width, height and
// one byte for full screen. A tail of 00 05 00 00 D0 02 00 00 01 gives 1280 by 720, full screen.
// The outputs are untouched when it returns false, and the sizes are not checked here, so the
// caller must limit them.
bool ReadSavedWindow(const std::string& bytes, int& width, int& height, bool& fullScreen) {
    if (bytes.size() < 4 + 9) return false;
    std::uint32_t version = 0;  // compared unsigned: a version with its top bit set is above 12
    std::memcpy(&version, bytes.data(), 4);  // little-endian host
    if (version <= 12) return false;
    const char* tail = bytes.data() + bytes.size() - 9;
    std::int32_t w = 0, h = 0;
    // Copied rather than read through a pointer, because the tail can start at any address.
    std::memcpy(&w, tail, 4);
    std::memcpy(&h, tail + 4, 4);
    width = w;
    height = h;
    fullScreen = static_cast<unsigned char>(tail[8]) == 1;
    return true;
}

// Runs passes at up to 120 a second until the delegate is terminated. Events come before the
// frame, so a frame sees the input and window state of its own pass. A maxTicks above 0 returns 0
// after that many passes, without the termination step.
int RunMainLoop(DrivonAppDelegate& delegate, std::uint64_t maxTicks) {
    constexpr double kInterval = 1000.0 / 120.0;
    double next = static_cast<double>(platform::NowMs());
    std::uint64_t ticks = 0;
    while (!delegate.terminated()) {
        platform::Event event;
        while (platform::PollEvent(event)) delegate.HandleEvent(event);
        // The web pages' toolkit, when a page was ever shown, and their watch.
        platform::PumpWebViews();
        delegate.pollPages();
        delegate.updateToogleScreenMode();
        // A window closed while no frame is drawn (paused, minimised, a web
        // page open) still ends the program: no frame would notice it.
        if (g_windowClosing && !delegate.view().isAnimating()) g_quitRequested = true;
        // A requested quit needs one more drawView even when the animation is stopped, since that
        // call does the clean-up and sets terminated.
        if (delegate.view().isAnimating() || g_quitRequested) delegate.view().drawView();
        if (delegate.terminated()) break;
        if (maxTicks && ++ticks >= maxTicks) return 0;
        // The due time keeps its fraction while sleeps are whole milliseconds. With passes that
        // take no time, starting at 0, the sleeps are 8, 8 and 9 ms, which makes 25 ms for three
        // passes. A late pass resets the due time to now, so lost time is not made up by a burst
        // of frames.
        next += kInterval;
        const double now = static_cast<double>(platform::NowMs());
        if (next > now)
            platform::SleepMs(static_cast<std::uint32_t>(next - now));
        else
            next = now;
    }
    delegate.applicationWillTerminate();
    // The exit code: 1 when the game's video device could not be created, otherwise 0.
    return delegate.view().startFailed ? 1 : 0;
}

// ---- plain functions ---------------------------------------------------------------

void DrawMouseCursor() {
    if (!g_windowClosing && g_mainView) g_mainView->drawCursor();
}

bool IsFullScreen() { return g_appDelegate && g_appDelegate->isFullscreenMode(); }

void ToggleFullScreen() {
    if (g_appDelegate) g_appDelegate->toggleFullScreen(!IsFullScreen());
}

int SaveAccountFile(const char* user, const char* password, bool autoLogin) {
    const std::string folder = platform::SaveDir();
    if (folder.empty()) return -1;
    // Null names or passwords are stored as empty strings, because a std::string must not be built
    // from a null pointer.
    return SaveAccount(folder, user ? user : "", password ? password : "", autoLogin);
}

namespace {
constexpr const char* kProductCode = "DRVM";
} // namespace

void OpenQvLive(int page) {
    if (g_appDelegate) g_appDelegate->openPage(true, page);
}

void OpenQZP(int page) {
    if (g_appDelegate) g_appDelegate->openPage(false, page);
}

const std::string& SocialPageUrl() { return GetNetworkSettings().socialPageUrl; }

void OpenSocialPageAndQuit() {
    const std::string& url = SocialPageUrl();
    // With no address configured the function returns before the quit flag, so choosing the page
    // does not end the game.
    if (url.empty()) {
        Log("No social page is configured: the game goes on");
        return;
    }
    if (g_appDelegate) g_appDelegate->host().OpenURL(url);
    g_quitRequested = true;
}

int GetSystemLanguage() {
    // The delegate's host is asked when there is one, the platform directly otherwise, so the
    // language can be found before the shell is up.
    const std::vector<std::string> languages =
        g_appDelegate ? g_appDelegate->host().PreferredLanguages() : platform::PreferredLanguages();
    std::printf("localeIdentifire:%s\n", languages.empty() ? "" : languages.front().c_str());
    return LanguageFromPreferred(languages);
}

void GetResourcePath(char* buffer, int size) {
    if (!buffer || size <= 0) return;
    const std::string path = g_mainView ? g_mainView->resourcePath() : std::string();
    // The text always ends in a zero and is cut when it does not fit: "/opt/x" in a buffer of 4
    // becomes "/op".
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", path.c_str());
}

// The installation's report to the cross-promotion service, sent from its own thread.
void SendGameInfo(int language) {
    // The screen values are the display's current mode and the view values the game's picture.
    // Without a delegate the screen values keep their defaults.
    QVTovrinScreenInfo screen;
    if (g_appDelegate) {
        const platform::DisplayMode mode = g_appDelegate->host().CurrentMode();
        screen.screenWidth = mode.width;
        screen.screenHeight = mode.height;
    }
    screen.viewWidth = g_screenWidth;
    screen.viewHeight = g_screenHeight;
    screen.fullScreen = IsFullScreen();
    QZPSendGameInfo(language, Application::kVersion, kProductCode, screen);
}

void RequestQuit() {
    if (g_appDelegate) g_appDelegate->performQuit();
}

void UpdateWindowSize() {
    if (g_appDelegate) g_appDelegate->updateResize();
}

bool IsFrenchKeyboardLayoutActive() { return g_appDelegate && g_appDelegate->host().KeyboardIsFrench(); }

void ResetGamepad() {
    if (g_mainView) g_mainView->gamepad().Reset();
}

bool GetDisplaySize(int index, int* width, int* height, int* kind) {
    // An index outside the list returns false and leaves the outputs alone, so a caller can count
    // upwards until it fails. The three pointers must not be null.
    if (index < 0 || index >= kResolutionRows) return false;
    const ResolutionRow& row = g_resolutionList[index];
    *width = row.width;
    *height = row.height;
    *kind = row.status;
    return true;
}

void GetMainScreenSize(int* width, int* height) {
    // Without a delegate there is no display to ask, and the game's own picture size stands in for
    // it.
    if (!g_appDelegate) {
        *width = g_screenWidth;
        *height = g_screenHeight;
        return;
    }
    const platform::DisplayMode mode = g_appDelegate->host().CurrentMode();
    *width = mode.width;
    *height = mode.height;
}

void FitWindowSizeToScreen(int* width, int* height) {
    // Changes the two values in place. Without a delegate they stay as they were.
    if (g_appDelegate) FitSizeToVisibleScreen(g_appDelegate->host(), *width, *height);
}

void NotifyAchievementUnlocked() {}

} // namespace desktop
