// The tour: the real program in a shown X11 window on a virtual display
// (its ctest entries run it under xvfb-run with SDL_VIDEODRIVER=x11), played
// the way a person plays it. Every key press and release and every mouse
// button is a real X event (the XTEST extension, on a connection of the
// test's own) that reaches the game through SDL's X11 event path, with at
// least 60 to 120 ms of the game's clock between one event and the next (a
// key's press and release 60 to 120 ms apart); every click
// lands on the middle of what a widget draws (its caption or the frame its
// sprite shows), found from the menu's own widgets.
//
// From the title it walks every page the main menu reaches: on each it
// clicks every drawn button, checks that the page answers within 10 s (the
// page changes, its texts or widgets' values change, a scroll arrow's list
// scrolls, or a still page's picture changes, both pictures taken with the
// pointer resting on the widget, a second after the click) and that Escape
// (or else its Back button) returns to the page it came from; a click that
// opens one of the game's web pages is answered by the page (with no page
// host configured, the connection error in words), which the tour then
// closes; a language flag's click has the game speak its language.
// It types into every text field and reads the text back, starts every race
// type the race-type page offers and drives it along the racing line with
// the arrow keys to its debrief (or, in a window where the races are not
// driven, leaves each by the pause menu's Quit after GO, or restarts it by
// its Restart and ends the program by its Exit), walks the pause menu in a
// race, starts the career's first race and the tutorial the race start
// offers, and races a second game process on the local network from the
// game room's Start to both finish pages. On the settings pages each key
// and controller binding waits for its key or button and takes the one
// pressed (the controller is SDL's virtual one: no X event is a
// controller's) until Defaults brings the bindings back, the display page's
// arrows change what they show and Apply puts the window in full screen and
// back; the main menu's Quit and Yes end the program. One picture per page goes to the output folder
// (tour-<w>x<h>/<part>/ beside this program), named after the page.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "application/Application.h"
#include "application/ScreenIds.h"
#include "application/Game.h"
#include "application/RaceType.h"
#include "application/ShellCalls.h"
#include "cars/RaceCar.h"
#include "menus/MenuButton.h"
#include "menus/MenuContainer.h"
#include "menus/MenuList.h"
#include "menus/MenuListRow.h"
#include "menus/MenuManager.h"
#include "menus/MenuPicture.h"
#include "menus/MenuSelector.h"
#include "menus/MenuSlider.h"
#include "menus/MenuSprite.h"
#include "menus/MenuText.h"
#include "menus/MenuToggle.h"
#include "menus/MenuVisual.h"
#include "menus/MenuWidgetSupport.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "menuscreens/InGameMenuScreens.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "states/InGameMenuState.h"
#include "states/KeyNames.h"
#include "support/GameDataWriters.h"
#include "support/NetworkFakes.h"
#include "support/PictureCompare.h"
#include "support/PngJpegWriters.h"
#include "support/SampleData.h"
#include "support/TestSupport.h"
#include "support/game/MenuFrame.h"
#include "support/road/RoadDriver.h"
#include "DesktopShell.h"
#include "Network/Comms.h"
#include "Online/QVTovrinPages.h"
#include "TourXInput.h"
#include "WebPages.h"
#include "platform/Platform.h"
#include "platform/WebView.h"
#include "ui/Sprite.h"
#include "ui/SpriteFont.h"
#include "ui/UiHost.h"
#include "ui/TextManager.h"
#include "zorvex/IDevice.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/IVideoDriver.h"

namespace {

// The local game search's refresh starts the network's search anew: the
// only sign of it with no game on the network is the transport's word.
int g_searchesRestarted = 0;
void CountSearchRestarts(int, const char* text) {
    if (std::strstr(text, "ResetDiscover")) ++g_searchesRestarted;
}

// Every wait of the tour is on the game's clock (hand-advanced: a frame of
// the menus or a race lasts at least 33 ms of it, one of a loading screen
// 1 ms), run frame by frame: a slow machine takes longer, not fewer frames.
constexpr int kAnswerMs = 10000;      // the longest a page may go without an answer
constexpr int kScrollAnswerMs = 1000; // a scroll arrow's answer, when it has rows to scroll
constexpr int kStayMs = 1000;         // how long a page that rightly stays is watched

// The tour's real input (TourXInput.cpp), as one object.
class XInput {
public:
    ~XInput() { tourx::Close(); }
    bool Open(SDL_Window* window, std::string& error) { return tourx::Open(window, error); }
    void Key(int scancode, bool down) {
        if (!tourx::Key(scancode, down)) ADD_FAILURE() << "no X key for scancode " << scancode;
    }
    void Move(int x, int y) { tourx::Move(x, y); }
    void Button(bool down) { tourx::Button(down); }
};

// A window size and, for the menu tour, the parts of the main menu it
// walks, or for the race tour the race types it drives (one ctest entry
// each: one program serves them in turn).
struct TourCase {
    int width;
    int height;
    std::vector<std::string> areas = {};
    std::vector<int> raceTypes = {};  // rows of the race-type page
    bool toDebrief = true;            // driven to the debrief, or left after GO
    // The pause menu's Restart and its Yes in the first race (the race
    // started again from its start camera).
    bool restart = false;
    // The last race left by the pause menu's Exit and its Yes (the program
    // ends) instead of its Quit.
    bool exitAtEnd = false;
    // A race on the local network: the tour's program hosts it, a second
    // game process joins (on the real clock, both).
    bool lan = false;
    // The program ended at the end by the main menu's Quit and its Yes.
    bool quitAtEnd = false;
};

// The rows of the race-type page for the sample track, the drag race's row.
constexpr int kRaceTypes = 5;
constexpr int kDragRow = 1;

// A widget the tour clicks: where (a layout point of the item) and what it
// says.
struct Target {
    const MenuItem* item = nullptr;
    float x = 0;
    float y = 0;
    std::string label;
};

// What a player sees of a page: where the game is and what its widgets show.
struct Look {
    std::string where;
    std::string shown;
    bool operator==(const Look& o) const { return where == o.where && shown == o.shown; }
};

// One step of the way from the main menu to a page: the page and the widget
// on its parent that opens it.
struct Step {
    std::string where;
    Target opener;
};

std::string FileName(std::string text) {
    for (char& c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
    return text.substr(0, 80);
}

class Tour : public ::testing::TestWithParam<TourCase> {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "needs an X display (its ctest entries run it under xvfb-run)";
        setenv("SDL_VIDEODRIVER", "x11", 1);
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        const TourCase size = GetParam();
        // tour-<w>x<h>/<case>/: the cases of one size side by side.
        m_outDir = std::string(DRIVON_TOUR_SHOT_DIR) + "/tour-" + std::to_string(size.width) + "x" +
                   std::to_string(size.height);
        mkdir(m_outDir.c_str(), 0755);
        // Named after the case's areas and race types.
        std::string part;
        for (const std::string& area : size.areas) part += (part.empty() ? "" : "+") + area;
        if (!size.raceTypes.empty()) {
            part += std::string(part.empty() ? "" : "+") + (size.toDebrief ? "race-type" : "race-start");
            for (int type : size.raceTypes) part += std::to_string(type);
        }
        if (part.empty()) {
            part = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            part = part.substr(0, part.find('/'));
        }
        m_outDir += "/" + part;
        // This run's pictures only.
        std::error_code ignored;
        std::filesystem::remove_all(m_outDir, ignored);
        mkdir(m_outDir.c_str(), 0755);
        road::RoadOptions options;
        options.hiddenWindow = false;
        options.windowWidth = size.width;
        options.windowHeight = size.height;
        // Local play on loopback only.
        const int port = testsupport::FreeUdpPort();
        m_port = port;
        options.networkSettings = "Port: " + std::to_string(port) + "\nBroadcast: 127.255.255.255\n";
        if (size.lan) {
            // The other process runs on the real clock, and a host drops a
            // player whose frames come late: both follow it, a frame every
            // 33 ms at most.
            options.realClock = true;
            options.realTickMs = 33;
        }
        if ((!size.raceTypes.empty() && size.toDebrief) || size.lan) {
            std::string error;
            ASSERT_TRUE(WriteShortRaceData(error)) << error;
            options.resourceFolder = m_raceData->path();
        }
        m_driver = std::make_unique<road::RoadDriver>(options);
        m_cpuStart = CpuSeconds();
        m_wallStart = std::chrono::steady_clock::now();
        std::string error;
        ASSERT_TRUE(m_driver->Start(error)) << error;
        SDL_Window* window = SDL_GL_GetCurrentWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(m_x.Open(window, error)) << error;
        m_driver->SetKeySink([this](int scancode, bool down) { m_x.Key(scancode, down); });
        m_driver->SetFrameDrawnHook([this] { ++m_framesDrawn; CountFrame(); ReadBack(); });
        Comms::SetLogSink(&CountSearchRestarts);
        m_lastCpu = CpuSeconds();
        std::printf("[tour] start-up (to the intro's end): %.1f s CPU\n", m_lastCpu - m_cpuStart);
    }
    void TearDown() override {
        if (!m_driver) return;
        m_driver->SetFrameDrawnHook(nullptr);
        m_driver->SetKeySink(nullptr);
        Comms::SetLogSink(nullptr);
        EXPECT_TRUE(m_driver->Quit());
        std::printf("[tour] %s: %zu pages, %zu pictures, %zu frames, %.1f s wall, %.1f s CPU\n",
                    ::testing::UnitTest::GetInstance()->current_test_info()->name(), m_visited.size(), m_pictures,
                    m_framesDrawn,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - m_wallStart).count(),
                    CpuSeconds() - m_cpuStart);
        for (const auto& [step, spent] : m_spent)
            std::printf("[tour]   %s: %zu frames, %.1f s CPU\n", step.c_str(), spent.frames, spent.cpu);
        m_driver.reset();
    }

    // The race cases drive over the sample data set with shorter races on
    // its free-race track: a race of one lap, a drift of 22 s and a beat 'em
    // all of at most 22 s instead of three laps, 90 s and 180 s; the drag
    // race (a 100 m sprint to its finish line) and the time attack (one lap)
    // as the set has them. Each ends 20 to 35 s after GO, the drag about 10 s
    // after it (the race's pause menu adds its own time). Every
    // game frame the tour runs costs tens of milliseconds of processor time
    // with the software renderer, and the set's lengths made each race case
    // cost minutes of it; the pages and race types driven are the same.
    bool WriteShortRaceData(std::string& error) {
        m_raceData = std::make_unique<testsupport::TempDir>();
        const std::string folder = m_raceData->path();
        if (!testsupport::WriteSampleData(folder + "res", error)) return false;
        if (!testsupport::WriteFile(folder + "file287767.dat", testsupport::CursorImageFile())) {
            error = "cannot write the cursor image into " + folder;
            return false;
        }
        std::array<std::int32_t, 30> values = testsupport::SampleSetTrackValues(0);
        values[3] = 1;    // the laps of a race
        values[22] = 22;  // the drift's time limit in seconds
        // Beat 'em all's gold, silver and bronze times (the bronze its time
        // limit): 22 s at most, however long the three take-downs take.
        values[19] = 14;
        values[20] = 18;
        values[21] = 22;
        const std::string track = testsupport::TrackFileNames()[0];
        const std::string archive = folder + "res/Track/" + track.substr(0, track.rfind('.')) + ".zip";
        // WriteFile replaces the set's linked file rather than writing into it.
        if (!testsupport::WriteFile(archive, testsupport::TrackArchiveBytes(track, values, true))) {
            error = "cannot write " + archive;
            return false;
        }
        return true;
    }

    static double CpuSeconds() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }

    // ---- where the frames go ----
    // The frames drawn and the processor time spent while a step of the
    // tour runs (a step within another counts for both), printed at the end:
    // every frame costs tens of milliseconds with the software renderer.
    class Spend {
    public:
        Spend(Tour& tour, std::string step) : m_tour(tour) { m_tour.m_steps.push_back(std::move(step)); }
        ~Spend() { m_tour.m_steps.pop_back(); }
        Spend(const Spend&) = delete;
        Spend& operator=(const Spend&) = delete;

    private:
        Tour& m_tour;
    };
    void CountFrame() {
        const double cpu = CpuSeconds();
        const double spent = cpu - m_lastCpu;
        m_lastCpu = cpu;
        std::set<std::string> counted;
        for (const std::string& step : m_steps)
            if (counted.insert(step).second) {
                ++m_spent[step].frames;
                m_spent[step].cpu += spent;
            }
    }
    struct Spent {
        std::size_t frames = 0;
        double cpu = 0;
    };
    std::vector<std::string> m_steps;
    std::map<std::string, Spent> m_spent;
    double m_lastCpu = 0;

    // ---- failures ----
    void Fail(const std::string& what) { ADD_FAILURE() << what; }

    // ---- the game ----
    Game* GetGame() const { return m_driver->GetGame(); }
    MenuManager* Menus() const { return GetGame() ? GetGame()->GetMenuManager() : nullptr; }
    FrontEndMenuScreens* Front() const { return Menus() ? Menus()->GetScreenContainer() : nullptr; }
    InGameMenuScreens* InGame() const { return Menus() ? Menus()->GetInGameScreens() : nullptr; }
    std::string Where() const { return m_driver->StateName() + " page " + std::to_string(m_driver->PageId()); }
    // The menu page shown and at rest, nothing pending.
    // In the race's flat menus a page has no flight to finish: it rests
    // once nothing is pending.
    bool AtRest() const {
        MenuManager* menus = Menus();
        if (!menus || menus->IsBusy() || menus->IsNavigationPending() || !menus->GetCurrentPage()) return false;
        if (!menus->Is3DMode()) return m_driver->At(m_driver->StateName().c_str());
        return m_driver->At(m_driver->StateName().c_str(), m_driver->PageId());
    }
    bool RestAt(const std::string& where, int ms = kAnswerMs) {
        return WaitUntil([&] { return Where() == where && AtRest(); }, ms);
    }

    // ---- the game's clock ----
    // Frames until the game's clock has moved on by ms.
    void Wait(int ms) {
        const std::uint64_t end = m_driver->GameMs() + static_cast<std::uint64_t>(ms);
        m_driver->RunUntil([&] { return m_driver->GameMs() >= end; }, std::max(1, ms));
    }
    // Frames until done, for at most ms of the game's clock.
    bool WaitUntil(const std::function<bool()>& done, int ms) {
        const std::uint64_t end = m_driver->GameMs() + static_cast<std::uint64_t>(ms);
        bool met = false;
        m_driver->RunUntil(
            [&] {
                met = done();
                return met || m_driver->GameMs() >= end;
            },
            std::max(1, ms));
        return met;
    }

    // ---- a person's pace ----
    // Between one input event and the next, 60 to 120 ms of the game's
    // clock at least: each event first waits out what is left of its gap
    // after the one before (frames run since then, waiting for a page,
    // count), so a key's press and release lie 60 to 120 ms apart.
    void Paced() {
        Spend spend(*this, "pace between input events");
        static constexpr int kGapsMs[] = {60, 85, 110, 70, 95, 120, 80, 100, 65, 115};
        const std::uint64_t due =
            m_lastEventMs + static_cast<std::uint64_t>(kGapsMs[m_gap++ % (sizeof kGapsMs / sizeof kGapsMs[0])]);
        if (m_lastEventMs > 0 && m_driver->GameMs() < due) Wait(static_cast<int>(due - m_driver->GameMs()));
        m_lastEventMs = m_driver->GameMs();
    }
    void Key(int scancode, bool down) {
        Paced();
        m_x.Key(scancode, down);
    }
    void Move(int x, int y) {
        Paced();
        m_x.Move(x, y);
    }
    void Button(bool down) {
        Paced();
        m_x.Button(down);
    }
    void Tap(int scancode) {
        Key(scancode, true);
        Key(scancode, false);
    }
    // A click where the pointer is.
    void Press() {
        Button(true);
        Button(false);
    }
    // A click on a layout point of a menu item, where it shows on screen.
    // The point is found from the page's place as last drawn (the scene
    // refreshes its nodes' places when it draws): a page that came to rest
    // in a frame's update, after its drawing, is first drawn where it rests.
    // (A page that a game room's Escape brought back to the front was still
    // found where it had stood behind the room, and the click missed it.)
    bool ClickAt(const MenuItem& item, float lx, float ly) {
        if (!PointAt(item, lx, ly)) return false;
        Press();
        return true;
    }
    // The pointer moved onto a layout point of a menu item (false when it
    // shows outside the window).
    bool PointAt(const MenuItem& item, float lx, float ly) {
        m_driver->RunFrames(1);
        MenuManager* menus = Menus();
        int x = 0, y = 0;
        if (!menus || !gametest::MenuPointOnScreen(*menus, item, lx, ly, x, y)) return false;
        // Game pixels to window pixels.
        int width = 0, height = 0;
        SDL_GetWindowSize(SDL_GL_GetCurrentWindow(), &width, &height);
        m_driver->GameToWindow(x, y, x, y);
        if (x < 0 || y < 0 || x >= width || y >= height) return false;
        Move(x, y);
        m_pointer = {x, y};
        return true;
    }
    bool Click(const Target& target) { return ClickAt(*target.item, target.x, target.y); }

    // ---- pictures ----
    void ReadBack() {
        if (!m_capture) return;
        m_capture = false;
        zorvex::IDevice* device = GetDevice();
        zorvex::video::IVideoDriver* driver = device ? device->getVideoDriver() : nullptr;
        boost::intrusive_ptr<zorvex::video::CImage> shot = driver ? driver->createScreenShot() : nullptr;
        if (!shot) return;
        m_frameWidth = static_cast<int>(shot->getDimension().Width);
        m_frameHeight = static_cast<int>(shot->getDimension().Height);
        m_frame = testsupport::PackRgbRows(shot->getData(), shot->getPitch(), m_frameWidth, m_frameHeight);
    }
    // The next frame drawn, read back; a digest of its pixels.
    std::uint64_t Frame() {
        m_capture = true;
        m_frame.clear();
        for (int i = 0; i < 4 && m_frame.empty(); ++i) m_driver->RunFrames(1);
        m_capture = false;
        std::uint64_t hash = 1469598103934665603ull;
        for (std::uint8_t byte : m_frame) hash = (hash ^ byte) * 1099511628211ull;
        return hash;
    }
    void Picture(const std::string& name) {
        Spend spend(*this, "pictures");
        Frame();
        if (m_frame.empty()) {
            ADD_FAILURE() << "no frame read back for " << name;
            return;
        }
        testsupport::PngFile png;
        png.width = static_cast<std::uint32_t>(m_frameWidth);
        png.height = static_cast<std::uint32_t>(m_frameHeight);
        png.colourType = 2;
        png.rows = m_frame;
        char prefix[8];
        std::snprintf(prefix, sizeof prefix, "%03zu-", m_pictures++);
        const std::string path = m_outDir + "/" + prefix + FileName(name) + ".png";
        EXPECT_TRUE(testsupport::WriteFile(path, testsupport::WritePng(png))) << path;
        std::printf("[tour] picture %s\n", path.c_str());
    }

    // ---- what a page offers ----
    // The login page's text fields: a click puts one in its editing state
    // (3, held until another field or the page takes it), which shows.
    bool TextField(const MenuSprite* sprite) const {
        const FrontEndMenuScreens* f = Front();
        return f && (sprite == f->m_onlineLoginName || sprite == f->m_onlineLoginPassword);
    }
    void Collect(const MenuItem* item, std::vector<Target>& out, std::ostringstream& shown) const {
        if (!item || !item->IsVisible()) return;
        if (const auto* button = dynamic_cast<const MenuButton*>(item)) {
            const auto& r = button->GetTextRect();
            const char* text = button->GetDisplayText();
            shown << "B" << button->GetId() << ":" << (text ? text : "") << ";";
            if (button->IsEnabled() && r.getWidth() > 0 && r.getHeight() > 0)
                out.push_back({button, (r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2.0f,
                               (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2.0f, text && *text ? text : "button"});
        } else if (const auto* text = dynamic_cast<const MenuText*>(item)) {
            const char* t = text->GetDisplayText();
            shown << "T:" << (t ? t : "") << ";";
        } else if (const auto* sprite = dynamic_cast<const MenuSprite*>(item)) {
            const char* caption = sprite->GetState() != 0 ? sprite->GetCaption() : nullptr;
            const std::string& own = sprite->GetText();
            // A pressed or activating sprite shows its state only for a
            // moment; the editing state (3 held) stays.
            shown << "S" << sprite->GetId() << ":" << (caption ? caption : "") << own
                  << (sprite->GetState() == 3 && TextField(sprite) ? "[editing]" : "") << ";";
            float x = 0, y = 0;
            if (sprite->IsEnabled() && sprite->GetState() >= 2 && road::RoadDriver::DrawnMiddle(*sprite, x, y))
                out.push_back({sprite, x, y,
                               caption && *caption ? std::string(caption)
                                                   : "sprite " + std::to_string(sprite->GetId())});
        } else if (const auto* toggle = dynamic_cast<const MenuToggle*>(item)) {
            shown << "G" << toggle->GetId() << ":" << toggle->IsOn() << ";";
            const MenuVisual* visual = toggle->GetVisual();
            const Sprite* drawing = visual ? visual->GetDrawingSprite() : nullptr;
            if (toggle->IsEnabled() && drawing && visual->GetAnimation() >= 0) {
                zorvex::core::rect<std::int16_t> r;
                drawing->GetAnimFrameRect(r, visual->GetAnimation(), visual->GetAnimFrame(), visual->GetX(),
                                          visual->GetY(), 0, 0, 0);
                if (r.getWidth() > 0 && r.getHeight() > 0)
                    out.push_back({toggle, (r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2.0f,
                                   (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2.0f,
                                   "switch " + std::to_string(toggle->GetId())});
            }
        } else if (const auto* table = dynamic_cast<const MenuSelector*>(item)) {
            shown << "R" << table->GetId() << ":";
            for (int r = 0; r < table->GetRowCount(); ++r)
                for (int c = 0; c < table->GetColumnCount(); ++c) shown << table->GetCellText(r, c) << ",";
            shown << ";";
        } else if (const auto* slider = dynamic_cast<const MenuSlider*>(item)) {
            shown << "V" << slider->GetId() << ":" << slider->GetValue() << ";";
        } else if (const auto* list = dynamic_cast<const MenuList*>(item)) {
            shown << "L" << list->GetId() << ":" << list->GetSelectedIndex() << "/" << list->GetEntryCount() << "[";
            for (int i = 0; i < list->GetEntryCount(); ++i)
                if (const auto* row = dynamic_cast<const MenuListRow*>(list->GetEntry(i)))
                    for (const MenuListText& line : row->GetTexts())
                        if (line.visible) shown << line.text << line.textId << ",";
            shown << "];";
            // A row is chosen by the explorer only on the race pages (below);
            // on any other list the first row is clicked once.
            if (list->IsEnabled() && list->GetEntryCount() > 0) {
                const MenuListEntry& entry = *list->GetEntry(0);
                out.push_back({list, entry.GetX() + entry.GetWidth() / 2.0f, entry.GetY() + entry.GetHeight() / 2.0f,
                               "first row of list " + std::to_string(list->GetId())});
            }
        }
        if (const auto* container = dynamic_cast<const MenuContainer*>(item))
            for (const MenuItem* child : container->GetChildren()) Collect(child, out, shown);
    }
    std::vector<Target> Targets(Look* look = nullptr) const {
        std::vector<Target> out;
        std::ostringstream shown;
        MenuManager* menus = Menus();
        MenuPage* page = menus ? menus->GetCurrentPage() : nullptr;
        if (page) {
            Collect(page, out, shown);
            if (MenuOverlay* overlay = menus->FindOverlay(page->GetOverlayId())) Collect(overlay, out, shown);
        }
        if (look) *look = {Where(), shown.str()};
        return out;
    }
    Look See() const {
        Look look;
        Targets(&look);
        return look;
    }

    // Widgets the explorer leaves alone: they start a race, end the
    // program, change the display mode, or wait for a key to bind (each is
    // taken elsewhere in the tour or named in the report).
    bool Skipped(const MenuItem* item) const {
        FrontEndMenuScreens* f = Front();
        InGameMenuScreens* g = InGame();
        std::vector<const MenuItem*> skip;
        if (f) {
            skip = {f->m_confirmYes, f->m_garageStart, f->m_eventStart, f->m_storyStart, f->m_lessonsRace,
                    f->m_displayApply, f->m_displayModeLeft, f->m_displayModeRight,
                    f->m_displayResolutionLeft, f->m_displayResolutionRight, f->m_tutorialOfferPlay,
                    f->m_tutorialOfferSkip, f->m_gameRoomStart, f->m_lessonsAll, f->m_lessonsMask1,
                    f->m_lessonsMask2, f->m_lessonsMask4, f->m_lessonsMask8,
                    // Never laid out (no state reads it): not on the window.
                    f->m_mpMainThird};
            for (const MenuButton* b : f->m_keysBindingButtons) skip.push_back(b);
            for (const MenuSprite* b : f->m_padBindingButtons) skip.push_back(b);
        }
        if (g) {
            // Resume leaves the pause menu (taken by the pause menu's walk);
            // the question's Yes restarts, quits or ends the race (taken by
            // the races).
            skip.push_back(g->m_pauseResume);
            skip.push_back(g->m_questionYes);
            // The race's key and pad bindings wait for a key to bind.
            for (const MenuButton* b : g->m_keysBinding) skip.push_back(b);
            for (const MenuSprite* b : g->m_padRebind) skip.push_back(b);
        }
        return std::find(skip.begin(), skip.end(), item) != skip.end();
    }

    bool HasArea(const char* area) const {
        const std::vector<std::string>& areas = GetParam().areas;
        return std::find(areas.begin(), areas.end(), area) != areas.end();
    }
    // On the main menu: whether the button belongs to a part this case
    // walks (every button when the case names no part): the race, career,
    // multiplayer and options buttons, and the corners' (all the others).
    bool InArea(const MenuItem* item) const {
        const FrontEndMenuScreens* f = Front();
        if (GetParam().areas.empty() || !f || Where() != m_mainMenu) return true;
        const std::pair<const char*, const MenuItem*> named[] = {{"race", f->m_mainTracks},
                                                                 {"career", f->m_mainCareer},
                                                                 {"multiplayer", f->m_mainMultiplayer},
                                                                 {"options", f->m_mainOptions}};
        for (const auto& [area, button] : named)
            if (item == button) return HasArea(area);
        return HasArea("corners");
    }
    // Scroll arrows, the race details' track arrows and the local game
    // search's refresh: widgets that answer on their own page. A scroll
    // arrow moves its list's scroll (a list whose rows all show scrolls past
    // its end and eases back), the track arrows change the track's name, the
    // refresh starts the search anew.
    bool ScrollArrow(const MenuItem* item) const {
        const FrontEndMenuScreens* f = Front();
        if (!f) return false;
        const MenuItem* arrows[] = {f->m_trackSelectUp,    f->m_trackSelectDown, f->m_raceTypeUp,
                                    f->m_raceTypeDown,     f->m_careerScrollNext, f->m_careerScrollPrev,
                                    f->m_eventScrollNext,  f->m_eventScrollPrev,  f->m_bonusScrollPrev,
                                    f->m_bonusScrollNext,  f->m_garageScrollPrev, f->m_garageScrollNext,
                                    f->m_createGamePrevTrack, f->m_createGameNextTrack, f->m_localJoinRefresh};
        return std::find(std::begin(arrows), std::end(arrows), item) != std::end(arrows);
    }

    // The scroll of the lists a scroll arrow moves, and the searches
    // restarted: what a scroll arrow or the refresh changes.
    std::string ScrollValues(const MenuItem* item) const {
        const FrontEndMenuScreens* f = Front();
        std::ostringstream out;
        out << g_searchesRestarted << ";";
        if (!f || !ScrollArrow(item)) return out.str();
        const std::vector<std::pair<std::vector<const MenuItem*>, std::vector<const MenuList*>>> lists = {
            {{f->m_trackSelectUp, f->m_trackSelectDown}, {f->m_trackSelectList}},
            {{f->m_raceTypeUp, f->m_raceTypeDown}, {f->m_raceTypeList}},
            {{f->m_careerScrollNext, f->m_careerScrollPrev}, {f->m_careerEvents}},
            {{f->m_bonusScrollNext, f->m_bonusScrollPrev}, {f->m_bonusList}},
            {{f->m_garageScrollPrev, f->m_garageScrollNext},
             {f->m_garageShopA, f->m_garageOptions, f->m_garageShopB, f->m_garageColours}}};
        for (const auto& [arrows, scrolled] : lists)
            if (std::find(arrows.begin(), arrows.end(), item) != arrows.end())
                for (const MenuList* list : scrolled)
                    if (list) out << list->GetScrollPosition() << "/" << list->GetScrollTarget() << ";";
        return out.str();
    }
    // The race details' track arrows with one track to offer for the race
    // type chosen: they step from it to itself.
    bool NothingToStepThrough(const MenuItem* item) const {
        const FrontEndMenuScreens* f = Front();
        return f && (item == f->m_createGamePrevTrack || item == f->m_createGameNextTrack) &&
               f->m_createTrackIds.size() <= 1;
    }
    // A list's scroll arrow.
    bool ScrollsAList(const MenuItem* item) const {
        const FrontEndMenuScreens* f = Front();
        return f && ScrollArrow(item) && item != f->m_createGamePrevTrack && item != f->m_createGameNextTrack &&
               item != f->m_localJoinRefresh;
    }
    // The flag's language (1 on), 0 for any other widget.
    int LanguageFlag(const MenuItem* item) const {
        const FrontEndMenuScreens* f = Front();
        for (int i = 0; f && i < FrontEndMenuScreens::kLanguageCount; ++i)
            if (item == f->m_languageFlags[i]) return i + 1;
        return 0;
    }

    // Widgets whose click rightly changes nothing a player sees: the flag
    // of the language already chosen applies that language again (its
    // texts, sprites and fonts reloaded as they were) and the page stays
    // open until Back; the key and controller pages' defaults (the menus'
    // and the race's) restore the bindings they show (the tour binds
    // nothing).
    bool RightlyStays(const MenuItem* item) const {
        const FrontEndMenuScreens* f = Front();
        if (f && (item == f->m_keysDefaults || item == f->m_padDefaults)) return true;
        const InGameMenuScreens* g = InGame();
        if (g && (item == g->m_keysDefaults || item == g->m_padDefaults)) return true;
        const TextManager* texts = GetTextManager();
        if (!f || !texts || Where() != "GS_Language page 18") return false;
        const int language = texts->GetLanguage();
        return language >= 1 && language <= FrontEndMenuScreens::kLanguageCount &&
               item == f->m_languageFlags[language - 1];
    }

    // In the large window every page is reached, pictured and left again,
    // and every widget that may lead on is clicked; the widgets that by
    // their kind answer in place on the same page (switches, scroll arrows,
    // the ones that rightly change nothing) are the same code as in the small
    // window, where each is clicked and its answer checked.
    bool AnswersInPlaceAsInTheSmallWindow(const MenuItem* item) const {
        if (GetParam().width <= 640) return false;
        return dynamic_cast<const MenuToggle*>(item) || ScrollArrow(item) || RightlyStays(item);
    }

    // Whether the page stands still (its picture the same twelve frames
    // later; a page whose next frame differs moves), and its picture now.
    // A page seen still before with the same look and the same picture
    // still stands: its picture then and now are the two moments.
    bool StandsStill(const Look& look, std::uint64_t& picture) {
        Spend spend(*this, "still or moving");
        const std::string key = look.where + "\n" + look.shown + "\n" + std::to_string(m_pointer.first) + "," +
                                std::to_string(m_pointer.second);
        const std::uint64_t first = Frame();
        picture = first;
        const auto seen = m_stillPictures.find(key);
        if (seen != m_stillPictures.end() && seen->second == first) return true;
        picture = Frame();
        if (picture != first) return false;
        m_driver->RunFrames(11);
        picture = Frame();
        if (picture != first) return false;
        m_stillPictures[key] = picture;
        return true;
    }

    // ---- answers ----
    enum class Answer { None, Page, InPlace, Scrolled, Picture, WebPage };
    // After a click: the first sign that the page took it, within 10 s. A
    // still page's picture (taken with the pointer resting where it
    // clicked, as the picture before the click was) is read back (a costly
    // read) a second after the click, when a widget's pressed look has
    // gone, and then every two seconds: a press that only flashes is no
    // answer.
    Answer WaitForAnswer(const Look& before, std::uint64_t frameBefore, bool stillPicture, const MenuItem* clicked,
                         const std::string& scrollBefore, int ms = kAnswerMs) {
        Spend spend(*this, "answers to clicks");
        const std::uint64_t start = m_driver->GameMs();
        std::uint64_t pictureDue = start + 1000;
        for (std::uint64_t now = start; now < start + static_cast<std::uint64_t>(ms); now = m_driver->GameMs()) {
            if (WebPageOpen()) return Answer::WebPage;
            const Look seen = See();
            if (seen.where != before.where) {
                // A new page or state: wait for it to come to rest.
                WaitUntil([&] { return AtRest() || !Menus(); }, static_cast<int>(start + ms - now));
                return Answer::Page;
            }
            // A list's scroll arrow answers by scrolling its list, nothing
            // else (a click that the list behind it takes selects a row).
            const bool scrolls = ScrollsAList(clicked);
            if (seen.shown != before.shown && !scrolls) {
                m_changed = Changed(before.shown, seen.shown);
                return Answer::InPlace;
            }
            if (ScrollValues(clicked) != scrollBefore) return Answer::Scrolled;
            if (stillPicture && !scrolls && now >= pictureDue) {
                pictureDue = now + 2000;
                if (Frame() != frameBefore) return Answer::Picture;
            }
            m_driver->RunFrames(2);
        }
        return Answer::None;
    }

    // What a look shows differently: the first widget's part that changed.
    static std::string Changed(const std::string& before, const std::string& after) {
        std::size_t start = 0;
        while (start < before.size() && start < after.size() && before[start] == after[start]) ++start;
        start = before.rfind(';', start);
        start = start == std::string::npos ? 0 : start + 1;
        const std::size_t end = after.find(';', start);
        return after.substr(start, end == std::string::npos ? std::string::npos : end - start).substr(0, 80);
    }

    // ---- the languages ----
    // A flag clicked: the game speaks its language (its texts shown in
    // it), then the first flag's click brings the tour's English back.
    void LanguageAnswer(const std::string& here, const std::string& label, int language) {
        Spend spend(*this, "languages");
        const auto speaks = [](int n) {
            const TextManager* texts = GetTextManager();
            return texts && texts->GetLanguage() == n;
        };
        if (!WaitUntil([&] { return speaks(language) && AtRest(); }, kAnswerMs)) {
            Fail("menus: " + here + ": '" + label + "' does not choose language " + std::to_string(language));
            return;
        }
        Picture(here + " language " + std::to_string(language));
        Wait(300);
        if (!ClickTarget(Front()->m_languageFlags[0]) || !WaitUntil([&] { return speaks(1) && AtRest(); }, kAnswerMs))
            Fail("menus: " + here + ": the first flag does not bring the first language back after " +
                 std::to_string(language));
    }

    // ---- the game's web pages ----
    // One of the game's web pages (the account or the promotion page) is
    // open over the game window: the game stops drawing until it closes.
    bool WebPageOpen() const {
        desktop::DrivonAppDelegate* delegate = m_driver->Delegate();
        return delegate && delegate->pageOpen();
    }
    platform::WebView* WebPageView() const {
        desktop::DrivonAppDelegate* delegate = m_driver->Delegate();
        if (!delegate || !delegate->pageOpen()) return nullptr;
        QVTovrinPageController* page = delegate->pages().qvlive();
        if (!page) page = delegate->pages().qzp();
        return page ? desktop::PlatformViewOf(road::RoadDriver::GameView(page->view())) : nullptr;
    }
    // The warnings the open web page showed, oldest first.
    std::vector<std::string> WebPageAlerts() const {
        desktop::DrivonAppDelegate* delegate = m_driver->Delegate();
        if (!delegate || !delegate->pageOpen()) return {};
        QVTovrinPageController* page = delegate->pages().qvlive();
        if (!page) page = delegate->pages().qzp();
        return page ? road::RoadDriver::PageAlerts(page->view()) : std::vector<std::string>{};
    }
    // A page opened by a click: what it says (a page the game cannot load
    // says so in words, in the tour's English) before it is closed with its
    // close button, and the game back on the page it left.
    void WebPageAnswer(const std::string& here, const std::string& label) {
        Spend spend(*this, "web pages");
        std::string alert;
        const bool shown = WaitUntil(
            [&] {
                platform::WebView* view = WebPageView();
                const std::vector<std::string> alerts = WebPageAlerts();
                if (!alerts.empty()) alert = alerts.back();
                return view && view->IsShown() && !alerts.empty();
            },
            kAnswerMs);
        std::printf("[tour] %s: '%s' -> web page saying '%s'\n", here.c_str(), label.c_str(), alert.c_str());
        if (!shown) Fail("menus: " + here + ": '" + label + "' opened a web page that shows nothing within 10 s");
        // The tour's game has no page host: its pages cannot load.
        else if (alert != QVTovrinConnectionErrorText(0))
            Fail("menus: " + here + ": '" + label + "' opened a web page saying '" + alert +
                 "', not the connection error");
        // The close button asks the page's web process (a program of its
        // own, on the real clock) whether a text field has the keyboard: its
        // answer is waited for in real time, at most 120 s (on a loaded
        // machine the web process took over 30 s).
        if (platform::WebView* view = WebPageView()) view->PressClose();
        const auto wallEnd = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (WebPageOpen() && m_driver->Running() && std::chrono::steady_clock::now() < wallEnd) {
            m_driver->RunFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!WaitUntil([&] { return !WebPageOpen() && Where() == here && AtRest(); }, kAnswerMs)) {
            Picture(here + " after a web page");
            Fail("menus: " + here + ": the game does not come back from the web page of '" + label + "'; at " +
                 Where());
        }
    }

    // ---- the way back ----
    // Escape counts once a page has shown for half a second, 600 ms at
    // most: until the game's page time (set back by a click and by a new
    // page) has passed 600 ms, or 600 ms of the game's clock where the state
    // keeps none.
    void UntilEscapeCounts() {
        Spend spend(*this, "until Escape counts");
        WaitUntil(
            [] {
                const Application* app = Application::GetInstance();
                return app && app->GetElapsedCounter() > 600;
            },
            600);
    }

    // Goes back up the way (to any page of `path`: a host leaving its game
    // room goes back to the host-or-join page) with Escape, or else with a
    // drawn back button; false when neither returns within 10 s.
    bool GoBack(const std::vector<Step>& path, const std::string& from) {
        Spend spend(*this, "ways back");
        const auto up = [&] {
            if (!AtRest()) return false;
            for (const Step& s : path)
                if (s.where == Where()) return true;
            return false;
        };
        UntilEscapeCounts();
        Tap(SDL_SCANCODE_ESCAPE);
        if (WaitUntil(up, kAnswerMs)) return true;
        if (Where() == from) {
            Tap(SDL_SCANCODE_ESCAPE);
            if (WaitUntil(up, kAnswerMs)) return true;
        }
        if (Where() != from) return false;
        for (const Target& t : Targets()) {
            if (!IsBackButton(t.item)) continue;
            Click(t);
            return WaitUntil(up, kAnswerMs);
        }
        return false;
    }
    bool IsBackButton(const MenuItem* item) const {
        const FrontEndMenuScreens* f = Front();
        if (!f || !item) return false;
        const MenuItem* backs[] = {f->m_messageBack, f->m_backOnlyBack, f->m_careerBack, f->m_eventBack,
                                   f->m_storyBack, f->m_bonusBack, f->m_garageBack, f->m_garageMessageBack,
                                   f->m_optionsBack, f->m_soundBack, f->m_displayBack, f->m_controlsBack,
                                   f->m_keysBack, f->m_padBack, f->m_lessonsBack, f->m_languageBack,
                                   f->m_extrasBack, f->m_aboutBack, f->m_shopBack, f->m_shopBuyBack,
                                   f->m_shopConfirmBack, f->m_shopInfoBack, f->m_mpMainBack, f->m_onlineLoginBack,
                                   f->m_loginPanelBack, f->m_localWifiBack, f->m_hostJoinBack, f->m_createGameBack,
                                   f->m_localJoinBack, f->m_gameRoomBack, f->m_trackSelectBack, f->m_raceTypeBack,
                                   f->m_tutorialOfferBack, f->m_confirmNo};
        return std::find(std::begin(backs), std::end(backs), item) != std::end(backs);
    }

    // Back to the main menu from anywhere in the menus (Escape, at most six
    // times).
    bool Recover() {
        for (int i = 0; i < 6; ++i) {
            if (Where() == m_mainMenu && AtRest()) return true;
            UntilEscapeCounts();
            Tap(SDL_SCANCODE_ESCAPE);
            RestAt(m_mainMenu, 3000);
        }
        return Where() == m_mainMenu && AtRest();
    }

    // From wherever the menus are to the page at the end of `path` (the
    // main menu first), clicking the openers on the way.
    bool Reach(const std::vector<Step>& path) {
        Spend spend(*this, "ways to a page");
        int at = -1;
        for (int i = static_cast<int>(path.size()) - 1; i >= 0; --i)
            if (path[static_cast<std::size_t>(i)].where == Where()) {
                at = i;
                break;
            }
        if (at < 0) {
            // Lost: only the main menu's pages are found again from the
            // main menu.
            if (path.front().where != m_mainMenu || !Recover()) return false;
            at = 0;
        }
        if (!RestAt(path[static_cast<std::size_t>(at)].where)) return false;
        for (std::size_t i = static_cast<std::size_t>(at) + 1; i < path.size(); ++i) {
            if (!ClickTarget(path[i].opener.item) || !RestAt(path[i].where)) return false;
        }
        return true;
    }

    // ---- the explorer ----
    void Explore(std::vector<Step>& path, int depthLimit) {
        const std::string here = path.back().where;
        m_visited.insert(here);
        Picture(here);
        m_pages.push_back(here);
        m_shownOn[here] = See().shown;
        const std::vector<Target> targets = Targets();
        for (const Target& target : targets) {
            if (path.size() == 1 && !InArea(target.item)) continue;
            std::optional<Spend> area;
            if (path.size() == 1) area.emplace(*this, "menus: " + here + ": " + target.label);
            if (Skipped(target.item)) {
                m_skipped.insert(here + ": " + target.label);
                continue;
            }
            if (!Reach(path)) {
                Fail("menus: lost the way back to " + here + " (at " + Where() + ")");
                return;
            }
            if (AnswersInPlaceAsInTheSmallWindow(target.item)) {
                m_skipped.insert(here + ": " + target.label + " (answers in place, walked in the small window)");
                continue;
            }
            // The widget may have gone or moved since the page was first
            // seen: where it is drawn now.
            Target fresh;
            for (const Target& t : Targets())
                if (t.item == target.item) fresh = t;
            if (!fresh.item) continue;
            // The pointer onto the widget and at rest there first: the
            // pictures before and after the click both show the cursor (and
            // any hover) in the same place.
            if (PointAt(*fresh.item, fresh.x, fresh.y)) {
                m_driver->RunFrames(2);
                for (const Target& t : Targets())
                    if (t.item == target.item) fresh = t;
            }
            const Look before = See();
            const std::string scrollBefore = ScrollValues(target.item);
            std::uint64_t frame2 = 0;
            const bool still = StandsStill(before, frame2);
            if (!Click(fresh)) {
                // In the smallest window a list's scroll arrow may lie
                // outside it; it has nothing to answer (below) either way.
                if (ScrollArrow(target.item)) {
                    m_skipped.insert(here + ": " + target.label + " (a scroll arrow outside the window)");
                    continue;
                }
                Fail("menus: " + here + ": '" + target.label + "' is drawn off the window");
                continue;
            }
            if (RightlyStays(target.item) || NothingToStepThrough(target.item)) {
                // Nothing to answer: the page must simply stay, at rest.
                Wait(kStayMs);
                if (Where() != here || !AtRest()) {
                    Picture(here + " left after " + target.label);
                    Fail("menus: " + here + ": '" + target.label + "' should change nothing; at " + Where());
                    if (!Recover()) return;
                } else {
                    std::printf("[tour] %s: '%s' -> stays, as it should\n", here.c_str(), target.label.c_str());
                }
                continue;
            }
            // A scroll arrow answers within a second.
            Answer answer = WaitForAnswer(before, frame2, still, target.item, scrollBefore,
                                                ScrollArrow(target.item) ? kScrollAnswerMs : kAnswerMs);
            if (answer == Answer::WebPage) {
                WebPageAnswer(here, target.label);
                continue;
            }
            // A button's first answer on its page may lead on to another
            // page (the login's Log in marks its fields, then shows its
            // message page): a third of a second more shows it.
            if (answer == Answer::InPlace && !dynamic_cast<const MenuToggle*>(target.item) && !ScrollArrow(target.item)) {
                WaitUntil([&] { return Where() != here; }, 330);
                if (Where() != here) {
                    WaitUntil([&] { return AtRest() || !Menus(); }, kAnswerMs);
                    answer = Answer::Page;
                }
            }
            const std::string now = Where();
            std::printf("[tour] %s: '%s' -> %s (%s)\n", here.c_str(), target.label.c_str(),
                        answer == Answer::None      ? "no answer"
                        : answer == Answer::Page    ? now.c_str()
                        : answer == Answer::InPlace ? ("changed in place: " + m_changed).c_str()
                        : answer == Answer::Scrolled ? "scrolled"
                                                    : "picture changed",
                        still ? "still page" : "moving page");
            if (answer == Answer::None) {
                Picture(here + " no answer to " + target.label);
                std::string where = " (clicked at " + std::to_string(m_pointer.first) + "," +
                                    std::to_string(m_pointer.second) + " of the window";
                if (const auto* sprite = dynamic_cast<const MenuSprite*>(target.item)) {
                    const auto& r = sprite->GetVisual()->GetRect();
                    where += "; the sprite draws its frame around " + std::to_string(static_cast<int>(fresh.x)) + "," +
                             std::to_string(static_cast<int>(fresh.y)) + ", its touch area (" +
                             std::to_string(r.UpperLeftCorner.X) + "," + std::to_string(r.UpperLeftCorner.Y) + ")-(" +
                             std::to_string(r.LowerRightCorner.X) + "," + std::to_string(r.LowerRightCorner.Y) +
                             ") in layout units";
                }
                Fail("menus: " + here + ": no answer to '" + target.label + "' in " +
                     std::to_string((ScrollArrow(target.item) ? kScrollAnswerMs : kAnswerMs) / 1000) + " s" + where +
                     ")");
                continue;
            }
            if (const int language = LanguageFlag(target.item)) {
                LanguageAnswer(here, target.label, language);
                continue;
            }
            if (answer != Answer::Page) continue;
            // A page of its own: went back up the path, or a new page.
            bool up = false;
            for (const Step& s : path) up = up || s.where == now;
            if (up) continue;
            const std::string state = m_driver->StateName();
            if (state.rfind("GS_Race", 0) == 0 || state.find("Tutorial") != std::string::npos) {
                Fail("menus: " + here + ": '" + target.label + "' started a race");
                return;
            }
            if (!AtRest()) {
                Picture(now + " not at rest");
                Fail("menus: " + here + ": '" + target.label + "' led to " + now + ", which did not come to rest");
                if (!Recover()) return;
                continue;
            }
            if (!m_visited.count(now) && static_cast<int>(path.size()) < depthLimit) {
                path.push_back({now, fresh});
                Explore(path, depthLimit);
                path.pop_back();
                if (!Reach(path)) {
                    Picture(here + " lost at " + Where());
                    Fail("menus: lost the way back to " + here + " (at " + Where() + ")");
                    return;
                }
                continue;
            }
            if (Where() == now && !GoBack(path, now)) {
                Picture(now + " no way back");
                Fail("menus: " + now + ": neither Escape nor Back returns to " + here);
            }
        }
        // The page's own way back.
        if (path.size() > 1) {
            const std::string parent = path[path.size() - 2].where;
            const std::vector<Step> up(path.begin(), path.end() - 1);
            if (Reach(path) && !GoBack(up, here)) {
                Picture(here + " no way back");
                Fail("menus: " + here + ": Escape does not return to " + parent);
            }
        }
    }

    // ---- the pause menu ----
    // In a race after GO: Escape opens the pause menu, whose pages are
    // walked (with `walk`); Escape goes back to the race, and so does Resume.
    void PausePages(bool walk) {
        Spend spend(*this, "pause menu");
        m_driver->ReleaseDrivingKeys();
        const int race = m_driver->StateId();
        const auto paused = [&] {
            InGameMenuScreens* g = InGame();
            return g && Menus()->GetCurrentPage() == g->m_pausePage && AtRest();
        };
        Tap(SDL_SCANCODE_ESCAPE);
        if (!WaitUntil(paused, kAnswerMs)) {
            Picture("race no pause menu");
            Fail("pause: Escape in the race does not open the pause menu; at " + Where());
            return;
        }
        std::vector<Step> path{{Where(), {}}};
        if (walk) Explore(path, 4);
        else Picture(Where() + " pause menu");
        if (!Reach(path)) {
            Fail("pause: lost the way back to the pause menu; at " + Where());
            return;
        }
        const auto driving = [&] { return m_driver->StateName() == "GS_Race" && m_driver->StateId() == race; };
        Wait(600);
        Tap(SDL_SCANCODE_ESCAPE);
        if (!WaitUntil(driving, kAnswerMs))
            Fail("pause: Escape does not return to the race; at " + Where());
        Wait(600);
        Tap(SDL_SCANCODE_ESCAPE);
        if (!WaitUntil(paused, kAnswerMs)) {
            Fail("pause: Escape in the race does not open the pause menu again; at " + Where());
            return;
        }
        if (!ClickTarget(InGame()->m_pauseResume)) Fail("pause: Resume is not drawn");
        if (!WaitUntil(driving, kAnswerMs))
            Fail("pause: Resume does not return to the race; at " + Where());
    }

    // In a race after GO: the pause menu's Restart and Yes to its question
    // start the race again from its start camera, on to GO.
    void RestartByThePauseMenu(const std::string& name) {
        Spend spend(*this, "pause menu: restart");
        m_driver->ReleaseDrivingKeys();
        const int race = m_driver->StateId();
        // The pause key counts once the race has run half a second again.
        Wait(600);
        Tap(SDL_SCANCODE_ESCAPE);
        ASSERT_TRUE(WaitUntil(
            [&] {
                return m_driver->StateName() == "GS_IGM" && Menus()->GetCurrentPage() == InGame()->m_pausePage &&
                       AtRest();
            },
            kAnswerMs))
            << name << ": Escape does not open the pause menu; at " << Where();
        ASSERT_TRUE(ClickTarget(InGame()->m_pauseRestart)) << name << ": the pause menu's Restart is not drawn";
        ASSERT_TRUE(WaitUntil([&] { return AtRest() && IsDrawn(InGame()->m_questionYes); }, kAnswerMs))
            << name << ": Restart asks nothing; at " << Where();
        Picture(name + " restart question");
        ASSERT_TRUE(ClickTarget(InGame()->m_questionYes));
        ASSERT_TRUE(WaitUntil([&] { return m_driver->StateName() == "GS_Race" && m_driver->StateId() != race; },
                              kAnswerMs))
            << name << ": Yes to Restart does not start the race again; at " << Where() << " screen "
            << m_driver->StateId();
        std::printf("[tour] %s: restarted, at screen %d\n", name.c_str(), m_driver->StateId());
        std::string error;
        ASSERT_TRUE(m_driver->ToGo(error)) << name << " after Restart: " << error;
        Wait(600);
    }

    // ---- the title ----
    bool ToMainMenu(std::string& error) {
        Spend spend(*this, "title");
        // The pointer goes to the middle of the window while the menus
        // load, where a click on the title will go on: the title's frames
        // last a millisecond of the game's clock each, and a person's pace
        // there is a hundred frames from one event to the next.
        int width = 0, height = 0;
        SDL_GetWindowSize(SDL_GL_GetCurrentWindow(), &width, &height);
        Move(width / 2, height / 2);
        if (!m_driver->RunUntil([this] { return m_driver->PageId() == 5; }, 120 * 60)) {
            error = "the title did not show; at " + Where();
            return false;
        }
        // The title shows over the menu's loading screen, whose frames
        // last a millisecond of the game's clock: a count of frames.
        m_driver->RunFrames(60);
        Picture("title");
        // A click anywhere on the title goes on.
        Press();
        // The main menu, or first the language page (when the system's
        // language is none of the game's) and the options page it goes
        // back to: whichever shows first.
        const auto mainMenu = [this] { return m_driver->At("GS_MenuMain", 5) && AtRest(); };
        const auto options = [this] { return m_driver->At("GS_MenuMain", 11); };
        const auto language = [this] { return m_driver->At("GS_Language", 18); };
        WaitUntil([&] { return language() || options() || mainMenu(); }, kAnswerMs);
        if (language()) {
            Picture("language at the first start");
            ClickTarget(Front()->m_languageFlags[0]);
            WaitUntil([&] { return options() || mainMenu(); }, kAnswerMs);
        }
        if (options()) {
            // Escape counts once the page has shown for half a second.
            UntilEscapeCounts();
            Tap(SDL_SCANCODE_ESCAPE);
        }
        if (!WaitUntil([this] { return m_driver->At("GS_MenuMain", 5) && AtRest(); }, kAnswerMs)) {
            error = "no main menu; at " + Where();
            return false;
        }
        m_mainMenu = Where();
        return true;
    }
    // A click on the middle of what a widget draws.
    bool ClickTarget(const MenuItem* item) {
        for (const Target& t : Targets())
            if (t.item == item) return Click(t);
        return false;
    }
    bool ClickRow(const MenuList& list, int index) {
        if (index >= list.GetEntryCount()) return false;
        const MenuListEntry& entry = *list.GetEntry(index);
        return ClickAt(list, entry.GetX() + entry.GetWidth() / 2.0f, entry.GetY() + entry.GetHeight() / 2.0f);
    }
    // A row picked (a click selects, a second click chooses).
    bool ChooseRow(const MenuList& list, int index) {
        if (!ClickRow(list, index)) return false;
        Wait(300);
        return ClickRow(list, index);
    }
    static std::string RowText(const MenuList& list, int index) {
        std::string text;
        if (const auto* row = dynamic_cast<const MenuListRow*>(list.GetEntry(index)))
            for (const MenuListText& line : row->GetTexts())
                if (line.visible) text += line.textId >= 0 ? menuwidgets::Text(line.textId) : line.text;
        return text.empty() ? "row " + std::to_string(index) : text;
    }

    // ---- the text fields ----
    // From the main menu, every text field: clicked, typed into key by key,
    // read back; Escape leaves the page.
    void TypeIntoTheTextFields() {
        FrontEndMenuScreens* f = Front();
        ASSERT_TRUE(ClickTarget(f->m_mainMultiplayer));
        ASSERT_TRUE(WaitUntil([&] { return m_driver->PageId() == 25 && AtRest(); }, kAnswerMs))
            << "no multiplayer page; at " << Where();
        ASSERT_TRUE(ClickTarget(f->m_mpMainOnline));
        ASSERT_TRUE(WaitUntil([&] { return m_driver->PageId() == 26 && AtRest(); }, kAnswerMs))
            << "no login page; at " << Where();
        m_visited.insert(Where());
        struct Field {
            MenuSprite* sprite;
            const char* typed;
            std::string shown;
        };
        for (const Field& field : {Field{f->m_onlineLoginName, "speedway", "SPEEDWAY"},
                                   Field{f->m_onlineLoginPassword, "tester", "------"}}) {
            ASSERT_TRUE(ClickTarget(field.sprite)) << "the field is not drawn";
            Wait(200);
            for (const char* c = field.typed; *c; ++c) Tap(SDL_SCANCODE_A + (*c - 'a'));
            Wait(200);
            const std::string shown = field.sprite->GetText();
            if (shown != field.shown)
                Fail("text: typed '" + std::string(field.typed) + "', the field shows '" + shown + "'");
        }
        Picture(Where() + " typed");
        const std::string here = Where();
        Tap(SDL_SCANCODE_ESCAPE);
        EXPECT_TRUE(WaitUntil([&] { return m_driver->PageId() == 25 && AtRest(); }, kAnswerMs))
            << "Escape does not leave " << here << "; at " << Where();
    }

    // ---- the races ----
    // The case's race types in turn, from the main menu (see the tests).
    void RaceTypes() {
        std::string error;
        int types = -1;
        for (int type : GetParam().raceTypes) {
            ASSERT_TRUE(Recover()) << "not back at the main menu; at " << Where();
            FrontEndMenuScreens* f = Front();
            std::optional<Spend> phase;
            phase.emplace(*this, "race: the pages to the start");
            ASSERT_TRUE(ClickTarget(f->m_mainTracks));
            ASSERT_TRUE(RestAt("GS_MenuMain page 44")) << "no track page; at " << Where();
            ASSERT_TRUE(ChooseRow(*f->m_trackSelectList, 0));
            ASSERT_TRUE(RestAt("GS_MenuMain page 45")) << "no race-type page; at " << Where();
            types = f->m_raceTypeList->GetEntryCount();
            ASSERT_EQ(types, kRaceTypes) << "the race cases drive " << kRaceTypes << " race types";
            const std::string name = RowText(*f->m_raceTypeList, type);
            ASSERT_TRUE(ChooseRow(*f->m_raceTypeList, type));
            ASSERT_TRUE(RestAt("GS_Garage page 10")) << name << ": no garage; at " << Where();
            ASSERT_TRUE(ClickTarget(f->m_garageStart)) << name << ": the garage's start is not drawn";
            ASSERT_TRUE(WaitUntil(
                [&] { return (m_driver->At("GS_MenuMain", 46) && AtRest()) || m_driver->StateName() == "GS_Race_Load"; },
                kAnswerMs))
                << name << ": the start did not answer; at " << Where();
            if (m_driver->At("GS_MenuMain", 46)) {
                Picture("tutorial offer");
                ASSERT_TRUE(ClickTarget(f->m_tutorialOfferSkip));
            }
            phase.reset();
            phase.emplace(*this, "race: loading");
            ASSERT_TRUE(m_driver->RunUntil([&] { return m_driver->StateName() == "GS_Race"; }, 120 * 90))
                << name << ": the race did not load; at " << Where();
            // The drag race's tutorial comes first, once per profile: a picture
            // of its page, then its Skip.
            phase.reset();
            phase.emplace(*this, "race: the start camera to GO");
            const auto tutorial = [&] { return m_driver->StateName() == "GS_IGTutorial" && AtRest(); };
            if (WaitUntil(
                    [&] {
                        if (SlowStart(type)) PlayStartFrameSlowly();
                        return m_driver->StateId() == screenid::kRaceDrive || tutorial();
                    },
                    20000) &&
                tutorial()) {
                Picture("race " + name + " tutorial");
                ASSERT_TRUE(ClickTarget(InGame()->m_tutorialSkip)) << name << ": the tutorial's Skip is not drawn";
            }
            ASSERT_TRUE(m_driver->ToGo(error)) << name << ": " << error;
            std::uint64_t goMs = m_driver->GameMs();
            phase.reset();
            phase.emplace(*this, "race: after GO");
            const bool first = type == GetParam().raceTypes.front();
            const bool last = type == GetParam().raceTypes.back();
            if (first) {
                // Once the pause key counts (the race screen has run half a
                // second), the pause menu: its pages walked in the first race
                // type's race, opened and left in any other's.
                Wait(600);
                PausePages(type == 0);
                if (HasFatalFailure()) return;
                if (GetParam().restart) {
                    RestartByThePauseMenu(name);
                    if (HasFatalFailure()) return;
                    goMs = m_driver->GameMs();
                }
            }
            if (type == 0 && GetParam().toDebrief) {
                // Backwards for three seconds, as a player backs off a wall.
                Key(SDL_SCANCODE_DOWN, true);
                Wait(3000);
                Picture("race " + name + " reversing");
                Key(SDL_SCANCODE_DOWN, false);
            }
            Wait(1000);
            Picture("race " + name + " 1 s after GO");
            if (!GetParam().toDebrief) {
                LeaveByThePauseMenu(name, last && GetParam().exitAtEnd);
                if (HasFatalFailure()) return;
                continue;
            }
            bool ended = false;
            {
                Spend drive(*this, "driving to the debrief");
                ended = m_driver->DriveToDebrief(error, 8 * 60 * 1000 / 33);
            }
            if (!ended) {
                Picture("race " + name + " not ended");
                Fail("races: " + name + ": " + error);
                m_driver->ReleaseDrivingKeys();
                return;
            }
            const double seconds = static_cast<double>(m_driver->GameMs() - goMs) / 1000.0;
            phase.reset();
            phase.emplace(*this, "race: the debrief to the main menu");
            Picture("debrief " + name);
            std::string texts;
            for (const std::string& t : m_driver->ShownTexts()) texts += t + " | ";
            std::printf("[tour] %s: debrief %.1f s after GO: %s\n", name.c_str(), seconds, texts.c_str());
            m_visited.insert("debrief " + name);
            // Not at GO: a race type ends by its own rule, the drag at its
            // finish line 100 m from a standing start.
            const bool drag = GetGame() && GetGame()->GetRaceType() == ERACETYPE_DRAG;
            if (seconds < (drag ? 8.0 : 20.0))
                Fail("races: " + name + " ended " + std::to_string(seconds) + " s after GO");
            // The debrief's buttons on to the main menu.
            const bool back = WaitUntil(
                [&] {
                    if (Where() == m_mainMenu && AtRest()) return true;
                    if (!AtRest()) return false;
                    // The race's menus go with the race.
                    InGameMenuScreens* g = InGame();
                    if (g && (ClickTarget(g->m_debriefRight) || ClickTarget(g->m_debriefNextContinue))) return false;
                    return false;
                },
                3 * kAnswerMs);
            if (!back) {
                Picture("debrief " + name + " no way on");
                Fail("races: " + name + ": the debrief does not lead back to the main menu; at " + Where());
                return;
            }
        }
    }
    // The race's start (the start camera's fly-by, or the countdown to GO a
    // free race has instead) runs the same way at any frame rate: the first
    // race type's is watched at the game's own pace in each window, every
    // other's at ten frames a second (the longest frame the game takes, as
    // on a slow machine): a third of the frames, the same digits, cues and
    // GO.
    static constexpr std::uint32_t kSlowFrameMs = 99;
    static bool SlowStart(int type) { return type != 0; }
    void PlayStartFrameSlowly() {
        const int screen = m_driver->StateId();
        if (screen != screenid::kRaceStartCamera && screen != screenid::kRaceStartCameraLocal &&
            screen != screenid::kResetCountdown)
            return;
        // The hand-advanced clock moves on before the frame: the frame's
        // pacing finds its 33 ms long gone and takes the whole gap.
        platform::SleepMs(kSlowFrameMs - 1);
    }
    // In a race after GO: the pause menu's Quit and Yes to its question, back
    // to the main menu; or its Exit and Yes, which end the program.
    void LeaveByThePauseMenu(const std::string& name, bool exit = false) {
        m_driver->ReleaseDrivingKeys();
        Tap(SDL_SCANCODE_ESCAPE);
        InGameMenuScreens* g = InGame();
        ASSERT_TRUE(WaitUntil([&] { return (g = InGame()) && Menus()->GetCurrentPage() == g->m_pausePage && AtRest(); },
                              kAnswerMs))
            << name << ": Escape does not open the pause menu; at " << Where();
        const char* button = exit ? "Exit" : "Quit";
        ASSERT_TRUE(ClickTarget(exit ? g->m_pauseExit : g->m_pauseQuit))
            << name << ": the pause menu's " << button << " is not drawn";
        ASSERT_TRUE(WaitUntil([&] { return AtRest() && IsDrawn(InGame()->m_questionYes); }, kAnswerMs))
            << name << ": " << button << " asks nothing; at " << Where();
        Picture(name + " " + button + " question");
        ASSERT_TRUE(ClickTarget(InGame()->m_questionYes));
        if (exit) {
            // The program ends: its main loop stops within a few frames.
            ASSERT_TRUE(m_driver->RunUntil([&] { return !m_driver->Running(); }, 600))
                << name << ": Yes to Exit does not end the program; at " << Where();
            std::printf("[tour] %s: Exit ended the program\n", name.c_str());
            return;
        }
        ASSERT_TRUE(m_driver->RunUntil([&] { return Where() == m_mainMenu && AtRest(); }, 120 * 60))
            << name << ": Quit does not lead back to the main menu; at " << Where();
    }
    // ---- the menus' other race starts ----
    // From a start button clicked: on through the garage's start (and the
    // tutorial offer, answered with Play or Skip) into the race, to GO or the
    // tutorial's first message, then out by the pause menu's Quit.
    // (`fromTheOffer`: the tutorial offer's Play leads into a tutorial.)
    void IntoTheRaceAndOut(const std::string& name, bool playTutorial, bool fromTheOffer = true) {
        FrontEndMenuScreens* f = Front();
        bool offered = false;
        for (int step = 0; step < 4; ++step) {
            const auto garage = [&] { return m_driver->At("GS_Garage", 10) && AtRest(); };
            const auto offer = [&] { return m_driver->At("GS_MenuMain", 46) && AtRest(); };
            const auto racing = [&] {
                return m_driver->StateName().rfind("GS_Race", 0) == 0 || m_driver->StateName() == "GS_Tutorial";
            };
            ASSERT_TRUE(WaitUntil([&] { return garage() || offer() || racing(); }, kAnswerMs))
                << name << ": no garage, tutorial offer or race; at " << Where();
            if (racing()) break;
            if (garage()) {
                Picture(name + " garage");
                ASSERT_TRUE(ClickTarget(f->m_garageStart)) << name << ": the garage's start is not drawn";
                Wait(300);
                continue;
            }
            offered = true;
            Picture(name + " tutorial offer");
            ASSERT_TRUE(ClickTarget(playTutorial ? f->m_tutorialOfferPlay : f->m_tutorialOfferSkip))
                << name << ": the tutorial offer's buttons are not drawn";
            Wait(300);
        }
        if (playTutorial && fromTheOffer) ASSERT_TRUE(offered) << name << ": the tutorial was not offered";
        // A tutorial's race runs in the tutorial's own state.
        const char* race = playTutorial ? "GS_Tutorial" : "GS_Race";
        ASSERT_TRUE(m_driver->RunUntil([&] { return m_driver->StateName() == race; }, 120 * 90))
            << name << ": the race did not load; at " << Where();
        if (playTutorial) {
            ASSERT_TRUE(GetGame()->IsTutorialActive()) << name << ": Play the tutorial started a race without it";
            Wait(2000);
            Picture(name + " 2 s in");
            m_visited.insert("race " + name);
            LeaveByThePauseMenu(name);
            return;
        }
        // A tutorial's lesson first shows its message; Skip goes on to the
        // driving.
        const auto message = [&] { return m_driver->StateName() == "GS_IGTutorial" && AtRest(); };
        if (WaitUntil([&] { return m_driver->StateId() == screenid::kRaceDrive || message(); }, 30000) && message()) {
            Picture(name + " tutorial message");
            ASSERT_TRUE(ClickTarget(InGame()->m_tutorialSkip)) << name << ": the tutorial's Skip is not drawn";
        }
        std::string error;
        ASSERT_TRUE(m_driver->ToGo(error)) << name << ": " << error;
        m_visited.insert("race " + name);
        Wait(1000);
        Picture(name + " 1 s after GO");
        LeaveByThePauseMenu(name);
    }
    // The career's first event started from its page.
    void CareerEventStart() {
        Spend spend(*this, "career event start");
        ASSERT_TRUE(Recover()) << "not back at the main menu; at " << Where();
        FrontEndMenuScreens* f = Front();
        ASSERT_TRUE(ClickTarget(f->m_mainCareer));
        ASSERT_TRUE(RestAt("GS_MenuMain page 6")) << "no career page; at " << Where();
        ASSERT_TRUE(ClickRow(*f->m_careerEvents, 0));
        // The first chapter's story, whose OK starts its first race.
        ASSERT_TRUE(RestAt("GS_MenuMain page 8")) << "no story page; at " << Where();
        Picture("career event");
        ASSERT_TRUE(ClickTarget(f->m_storyStart)) << "the story's start is not drawn";
        IntoTheRaceAndOut("career event", false);
    }
    // A free race of the first race type whose start offers the tutorial,
    // answered with "Play the tutorial".
    void TutorialOfferPlay() {
        Spend spend(*this, "tutorial offer: play");
        ASSERT_TRUE(Recover()) << "not back at the main menu; at " << Where();
        FrontEndMenuScreens* f = Front();
        ASSERT_TRUE(ClickTarget(f->m_mainTracks));
        ASSERT_TRUE(RestAt("GS_MenuMain page 44")) << "no track page; at " << Where();
        ASSERT_TRUE(ChooseRow(*f->m_trackSelectList, 0));
        ASSERT_TRUE(RestAt("GS_MenuMain page 45")) << "no race-type page; at " << Where();
        ASSERT_TRUE(ChooseRow(*f->m_raceTypeList, 0));
        IntoTheRaceAndOut("tutorial", true);
    }

    // Each lesson of the tutorials page (the options' Tutorials) into its
    // tutorial and out again.
    void Lessons() {
        Spend spend(*this, "lessons");
        // The menus are built anew after a race: each lesson's widget is
        // found again.
        using Lesson = MenuButton* FrontEndMenuScreens::*;
        const std::pair<Lesson, const char*> lessons[] = {
            {&FrontEndMenuScreens::m_lessonsRace, "practice race"},
            {&FrontEndMenuScreens::m_lessonsMask1, "lesson 1"},
            {&FrontEndMenuScreens::m_lessonsMask2, "lesson 2"},
            {&FrontEndMenuScreens::m_lessonsMask4, "lesson 4"},
            {&FrontEndMenuScreens::m_lessonsMask8, "lesson 8"},
            {&FrontEndMenuScreens::m_lessonsAll, "all lessons"}};
        for (const auto& [member, name] : lessons) {
            ASSERT_TRUE(Recover()) << "not back at the main menu; at " << Where();
            FrontEndMenuScreens* f = Front();
            MenuButton* lesson = f->*member;
            ASSERT_TRUE(ClickTarget(f->m_mainOptions));
            ASSERT_TRUE(RestAt("GS_MenuMain page 11")) << "no options page; at " << Where();
            ASSERT_TRUE(ClickTarget(f->m_optionsTutorials));
            ASSERT_TRUE(RestAt("GS_MenuMain page 17")) << "no tutorials page; at " << Where();
            ASSERT_TRUE(ClickTarget(lesson)) << name << " is not drawn";
            // The practice race is a drag race whose race opens the
            // in-game tutorial; the others run in the tutorial's state.
            IntoTheRaceAndOut(name, lesson != f->m_lessonsRace, false);
            if (HasFatalFailure()) return;
        }
    }

    bool IsDrawn(const MenuItem* item) const {
        for (const Target& t : Targets())
            if (t.item == item) return true;
        return false;
    }

    // ---- a race on the local network ----
    // The joining process's report lines ("LAN <tag> ..."), read as they come.
    void ReadJoiner() {
        if (!m_joiner) return;
        for (std::string line = m_joiner->Line(); !line.empty(); line = m_joiner->Line()) {
            if (line.rfind("LAN ", 0) != 0) continue;
            // Where the cars are, every frame: too many to print.
            if (line.rfind("LAN OWN", 0) == 0 || line.rfind("LAN SEEN", 0) == 0) continue;
            std::printf("[tour] joiner: %s\n", line.c_str() + 4);
            m_joinerLines.push_back(line.substr(4));
        }
    }
    bool JoinerSaid(const std::string& start) const {
        for (const std::string& line : m_joinerLines)
            if (line.rfind(start, 0) == 0) return true;
        return false;
    }
    std::size_t JoinerResults() const {
        std::size_t n = 0;
        for (const std::string& line : m_joinerLines) n += line.rfind("RESULT ", 0) == 0;
        return n;
    }
    // Frames until done, the joiner's lines read meanwhile; false (with the
    // joiner's failure named) when the joiner fails or ends first.
    bool WaitWithJoiner(const std::function<bool()>& done, int ms, std::string& why) {
        bool failed = false;
        const bool met = WaitUntil(
            [&] {
                ReadJoiner();
                failed = JoinerSaid("FAIL") || (m_joiner->Ended() && !JoinerSaid("DONE"));
                return failed || done();
            },
            ms);
        if (failed) why = "the joining process failed or ended";
        return met && !failed;
    }

    // A box of layout units on an item's page, where it shows in the game's
    // pixels; false when a corner does not show.
    struct Box {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        std::string Text() const {
            return "(" + std::to_string(static_cast<int>(x0)) + "," + std::to_string(static_cast<int>(y0)) + ")-(" +
                   std::to_string(static_cast<int>(x1)) + "," + std::to_string(static_cast<int>(y1)) + ")";
        }
    };
    bool OnScreen(const MenuItem& item, const Box& layout, Box& out) const {
        bool first = true;
        for (float lx : {layout.x0, layout.x1})
            for (float ly : {layout.y0, layout.y1}) {
                int x = 0, y = 0;
                if (!gametest::MenuPointOnScreen(*Menus(), item, lx, ly, x, y)) return false;
                const float fx = static_cast<float>(x), fy = static_cast<float>(y);
                out = first ? Box{fx, fy, fx, fy}
                            : Box{std::min(out.x0, fx), std::min(out.y0, fy), std::max(out.x1, fx), std::max(out.y1, fy)};
                first = false;
            }
        return true;
    }
    // A text's box drawn in its font at its anchor (layout units).
    static Box TextBox(const SpriteFont& font, const std::string& text, float x, float y, int flags) {
        int w = 0, h = 0;
        font.MeasureString(text.c_str(), w, h, nullptr);
        h = std::max(h, font.GetLineHeight());
        if (flags & SpriteFont::kAlignCentreX) x -= static_cast<float>(w) / 2.0f;
        else if (flags & SpriteFont::kAlignRight) x -= static_cast<float>(w);
        if (flags & SpriteFont::kAlignCentreY) y -= static_cast<float>(h) / 2.0f;
        else if (flags & SpriteFont::kAlignBottom) y -= static_cast<float>(h);
        return {x, y, x + static_cast<float>(w), y + static_cast<float>(h)};
    }
    // What the multiplayer finish page shows now (the position line while
    // the results wait; the results list's rows and Continue once they
    // show): each part within the screen, or a failure naming it.
    void FinishPageInsideTheScreen(const std::string& moment) {
        m_driver->RunFrames(1);
        const InGameMenuScreens* g = InGame();
        std::vector<std::pair<std::string, std::pair<const MenuItem*, Box>>> parts;
        if (const MenuText* line = g->m_mpResultsTitle; line && line->IsVisible() && line->GetFont())
            parts.push_back({"the position line '" + std::string(line->GetDisplayText() ? line->GetDisplayText() : "") + "'",
                             {line, TextBox(*line->GetFont(), line->GetDisplayText() ? line->GetDisplayText() : "",
                                            static_cast<float>(line->GetAnchorX()),
                                            static_cast<float>(line->GetAnchorY()), line->GetAlignFlags())}});
        if (const MenuButton* more = g->m_mpResultsContinue; more && more->IsVisible()) {
            const auto& r = more->GetTouchRect().getWidth() > 0 ? more->GetTouchRect() : more->GetTextRect();
            parts.push_back({"Continue",
                             {more, {static_cast<float>(r.UpperLeftCorner.X), static_cast<float>(r.UpperLeftCorner.Y),
                                     static_cast<float>(r.LowerRightCorner.X), static_cast<float>(r.LowerRightCorner.Y)}}});
        }
        if (const MenuSelector* table = g->m_mpResultsTable; table && table->IsVisible() && table->GetVisual()) {
            const auto& r = table->GetVisual()->GetRect();
            float width = 0;
            for (int c = 0; c < table->GetColumnCount(); ++c)
                width += static_cast<float>(table->GetColumn(c)->width) * uihost::UiScale();
            const float x0 = r.UpperLeftCorner.X;
            const float rh = static_cast<float>(table->GetRowHeight());
            // The list draws its rows only within its area.
            const Box area{x0, static_cast<float>(r.UpperLeftCorner.Y), static_cast<float>(r.LowerRightCorner.X),
                           static_cast<float>(r.LowerRightCorner.Y)};
            parts.push_back({"the results list's area", {table, area}});
            if (table->GetRowCount() == 0) Fail("lan: " + moment + ": the results list has no rows");
            for (int row = 0; row < table->GetRowCount(); ++row) {
                const float top = static_cast<float>(r.UpperLeftCorner.Y) + table->GetScrollOffset() + row * rh;
                const Box box{x0, top, x0 + width, top + rh};
                const std::string what = "results row " + std::to_string(row) + " '" + table->GetCellText(row, 0) +
                                         " " + table->GetCellText(row, 1) + "'";
                if (box.x0 < area.x0 || box.y0 < area.y0 || box.x1 > area.x1 || box.y1 > area.y1)
                    Fail("lan: " + moment + ": " + what + " at " + box.Text() + " lies outside the list's area " +
                         area.Text() + " (layout units): it is not drawn");
                parts.push_back({what, {table, box}});
            }
        }
        if (parts.empty()) Fail("lan: " + moment + ": the finish page shows nothing");
        for (const auto& [what, at] : parts) {
            Box screen;
            const bool shown = OnScreen(*at.first, at.second, screen);
            std::printf("[tour] finish page, %s: %s at %s of %dx%d\n", moment.c_str(), what.c_str(),
                        shown ? screen.Text().c_str() : "no point", g_screenWidth, g_screenHeight);
            if (!shown || screen.x0 < 0 || screen.y0 < 0 || screen.x1 > static_cast<float>(g_screenWidth) ||
                screen.y1 > static_cast<float>(g_screenHeight))
                Fail("lan: " + moment + ": " + what + " lies outside the " + std::to_string(g_screenWidth) + "x" +
                     std::to_string(g_screenHeight) + " screen, at " + screen.Text());
        }
    }

    // The tour's program hosts from the multiplayer menu; the joining
    // process finds the room and turns ready; the host's Start, the race
    // driven by the arrow keys, both sides' finish pages, and back.
    void LanRace() {
        std::string why;
        FrontEndMenuScreens* f = Front();
        ASSERT_TRUE(ClickTarget(f->m_mainMultiplayer));
        ASSERT_TRUE(RestAt("GS_MPMain page 25")) << "no multiplayer page; at " << Where();
        ASSERT_TRUE(ClickTarget(f->m_mpMainLocal));
        ASSERT_TRUE(RestAt("GS_MPLocalWifi page 39")) << "no local page; at " << Where();
        ASSERT_TRUE(ClickTarget(f->m_localWifiCreate));
        ASSERT_TRUE(RestAt("GS_MPCreateDetails page 41")) << "no race details; at " << Where();
        ASSERT_TRUE(ClickTarget(f->m_createGameStart));
        ASSERT_TRUE(RestAt("GS_MPLocalWifiGameRoom page 43", 2 * kAnswerMs)) << "no game room; at " << Where();
        // The other player: a game process of its own on the same data.
        std::string resources = m_raceData->path();
        if (!resources.empty() && resources.back() == '/') resources.pop_back();
        m_joiner = std::make_unique<testsupport::PeerProcess>(
            DRIVON_LAN_SIDE, std::vector<std::string>{"join", std::to_string(m_port), "127.255.255.255",
                                                      m_leaveFile.path() + "leave", resources});
        // Its Ready shows the host's Start.
        ASSERT_TRUE(WaitWithJoiner([&] { return AtRest() && IsDrawn(f->m_gameRoomStart); }, 180000, why))
            << "the room's Start does not show once the other player is ready: " << why << "; at " << Where();
        Picture("game room with the other player");
        ASSERT_TRUE(ClickTarget(f->m_gameRoomStart));
        ASSERT_TRUE(WaitWithJoiner([&] { return m_driver->StateId() == screenid::kCountdown ||
                                                m_driver->StateId() == screenid::kRaceDrive; },
                                   60000, why))
            << "the room's Start starts no race: " << why << "; at " << Where() << " screen " << m_driver->StateId();
        ASSERT_TRUE(WaitWithJoiner([&] { return m_driver->StateId() == screenid::kRaceDrive; }, 60000, why))
            << "no GO: " << why << "; screen " << m_driver->StateId();
        Wait(1000);
        Picture("lan race 1 s after GO");
        const bool ended = WaitWithJoiner(
            [&] {
                const int screen = m_driver->StateId();
                if (screen == screenid::kConnectionLost || screen == screenid::kMultiplayerDebrief) return true;
                const RaceCar* own = m_driver->PlayerCar();
                if (own && own->HasFinished()) return true;
                if (screen == screenid::kRaceDrive) m_driver->SteerAlongSpline();
                else m_driver->ReleaseDrivingKeys();
                return false;
            },
            240000, why);
        m_driver->ReleaseDrivingKeys();
        ASSERT_TRUE(ended) << "the race did not end: " << why << "; screen " << m_driver->StateId();
        ASSERT_NE(m_driver->StateId(), screenid::kConnectionLost) << "the joiner was lost";
        // The finish page: its position line while the results wait.
        ASSERT_TRUE(WaitWithJoiner([&] { return m_driver->StateId() == screenid::kMultiplayerDebrief; }, 30000, why))
            << "no finish page: " << why << "; screen " << m_driver->StateId();
        // The results list shows after a wait, in the position line's place.
        const auto resultsShown = [&] {
            const MenuSelector* table = InGame()->m_mpResultsTable;
            return m_driver->StateId() == screenid::kMultiplayerDebrief && table && table->IsVisible() && AtRest();
        };
        if (!resultsShown()) {
            Wait(500);
            Picture("lan finish page waiting");
            FinishPageInsideTheScreen("while the results wait");
        }
        ASSERT_TRUE(WaitWithJoiner([&] { return resultsShown() && JoinerSaid("AT debriefing"); }, 120000, why))
            << "the results do not show on both sides: " << why << "; screen " << m_driver->StateId();
        Wait(500);
        Picture("lan finish page results");
        FinishPageInsideTheScreen("the results");
        m_visited.insert("lan finish page");
        ASSERT_TRUE(WaitWithJoiner([&] { return JoinerResults() >= 2; }, 30000, why)) << why;
        // Both sides have their results: the host leaves by Continue (the
        // joiner then shows the lost link), and the joiner is told to leave.
        ASSERT_TRUE(ClickTarget(InGame()->m_mpResultsContinue)) << "Continue is not drawn";
        ASSERT_TRUE(WaitUntil([&] { return m_driver->StateId() != screenid::kMultiplayerDebrief; }, kAnswerMs))
            << "Continue does not leave the finish page";
        ASSERT_TRUE(testsupport::WriteFile(m_leaveFile.path() + "leave", std::string("leave\n")));
        WaitWithJoiner([&] { return JoinerSaid("DONE"); }, 60000, why);
        EXPECT_TRUE(JoinerSaid("DONE")) << "the joining process did not come back to its main menu: " << why;
        ASSERT_TRUE(Recover()) << "not back at the main menu after the race; at " << Where();
        const int status = m_joiner->Wait();
        EXPECT_EQ(status, 0) << "the joining process ended with " << status;
    }


    // ---- the settings pages ----
    PlayerProfile& Profile() const { return GetGame()->GetSaveManager()->GetProfile(); }
    // The widget clicked and the page it opens at rest.
    bool OpenPage(const MenuItem* opener, const MenuPage* page) {
        return ClickTarget(opener) &&
               WaitUntil([&] { return Menus() && Menus()->GetCurrentPage() == page && AtRest(); }, kAnswerMs);
    }
    // The pointer onto a widget and at rest there, then its click.
    bool ClickAtRest(const MenuItem* item) {
        for (const Target& t : Targets())
            if (t.item == item && PointAt(*t.item, t.x, t.y)) {
                m_driver->RunFrames(2);
                return ClickTarget(item);
            }
        return false;
    }

    // The keyboard page: each row's button waits for a key once clicked and
    // takes the key then pressed (E to P, one a row: none is bound by
    // default), which its row shows; Defaults brings every binding back.
    void KeyBindings() {
        Spend spend(*this, "key bindings");
        FrontEndMenuScreens* f = Front();
        ASSERT_TRUE(OpenPage(f->m_mainOptions, f->m_optionsPage)) << "no options page; at " << Where();
        ASSERT_TRUE(OpenPage(f->m_optionsControls, f->m_controlsPage)) << "no controls page; at " << Where();
        ASSERT_TRUE(OpenPage(f->m_controlsKeyboard, f->m_keysPage)) << "no keyboard page; at " << Where();
        const std::string here = Where();
        std::vector<int> defaults;
        for (int action = 0; action < PlayerProfile::kKeyBindings; ++action)
            defaults.push_back(Profile().GetKeyBinding(action));
        std::vector<std::string> texts;
        for (const MenuButton* button : f->m_keysBindingButtons) texts.push_back(button->GetDisplayText());
        for (int row = 0; row < FrontEndMenuScreens::kKeyRows; ++row) {
            MenuButton* button = f->m_keysBindingButtons[row];
            const int action = GS_IGM::kKeyRowActions[row];
            const std::string label = "key row " + std::to_string(row + 1) + " '" + texts[row] + "'";
            if (!ClickAtRest(button)) {
                Fail("keys: " + here + ": " + label + " is not drawn");
                continue;
            }
            if (!WaitUntil([&] { return button->GetState() == 4; }, kAnswerMs)) {
                Picture(here + " no answer to " + label);
                Fail("keys: " + here + ": " + label + " does not wait for a key");
                continue;
            }
            const int key = 'E' + row;
            Tap(SDL_SCANCODE_E + row);
            const bool bound = WaitUntil(
                [&] {
                    const char* shown = button->GetDisplayText();
                    return Profile().GetKeyBinding(action) == key && AtRest() && shown &&
                           std::string(shown).rfind(std::string(1, static_cast<char>(key)), 0) == 0;
                },
                kAnswerMs);
            const char* shown = button->GetDisplayText();
            std::printf("[tour] %s: %s -> key %c shows '%s', bound to %d\n", here.c_str(), label.c_str(), key,
                        shown ? shown : "", Profile().GetKeyBinding(action));
            if (!bound) {
                Picture(here + " " + label + " not bound");
                Fail("keys: " + here + ": " + label + " did not take the key " + std::string(1, static_cast<char>(key)) +
                     ": bound to " + std::to_string(Profile().GetKeyBinding(action)) + ", shows '" +
                     (shown ? shown : "") + "'");
            }
        }
        Picture(here + " bound");
        ASSERT_TRUE(ClickAtRest(f->m_keysDefaults)) << "the keyboard page's Defaults is not drawn";
        const auto restored = [&] {
            for (int action = 0; action < PlayerProfile::kKeyBindings; ++action)
                if (Profile().GetKeyBinding(action) != defaults[static_cast<std::size_t>(action)]) return false;
            for (int row = 0; row < FrontEndMenuScreens::kKeyRows; ++row)
                if (texts[static_cast<std::size_t>(row)] != f->m_keysBindingButtons[row]->GetDisplayText()) return false;
            return AtRest();
        };
        if (!WaitUntil(restored, kAnswerMs)) {
            Picture(here + " not restored");
            Fail("keys: " + here + ": Defaults does not bring the default keys back");
        }
        ASSERT_TRUE(OpenPage(f->m_keysBack, f->m_controlsPage)) << "the keyboard page's Back; at " << Where();
    }

    // The controller page, with a controller plugged in (SDL's virtual one:
    // no X event makes a controller's): each row's button waits for a
    // controller button once clicked and takes the one then pressed, which
    // its row's icon shows; Defaults brings every binding back.
    void PadBindings() {
        Spend spend(*this, "pad bindings");
        FrontEndMenuScreens* f = Front();
        // The test's own hold on the joysticks keeps the controller through
        // the page's restart of the joystick subsystem.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 4, 12, 1);
        ASSERT_GE(index, 0) << SDL_GetError();
        SDL_Joystick* pad = SDL_JoystickOpen(index);
        ASSERT_NE(pad, nullptr) << SDL_GetError();
        const auto unplug = [&] {
            SDL_JoystickClose(pad);
            SDL_JoystickDetachVirtual(index);
            SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        };
        ASSERT_TRUE(OpenPage(f->m_controlsGamepad, f->m_padPage)) << "no controller page; at " << Where();
        const std::string here = Where();
        std::vector<int> defaults;
        for (int row = 0; row < FrontEndMenuScreens::kPadRows; ++row)
            defaults.push_back(Profile().GetGamepadBinding(GS_IGM::kPadRowActions[row]));
        std::vector<int> icons;
        for (const MenuPicture* icon : f->m_padBindingIcons) icons.push_back(icon->GetFrame());
        for (int row = 0; row < FrontEndMenuScreens::kPadRows; ++row) {
            MenuSprite* button = f->m_padBindingButtons[row];
            const int action = GS_IGM::kPadRowActions[row];
            const std::string label = "controller row " + std::to_string(row + 1);
            if (!ClickAtRest(button)) {
                Fail("pad: " + here + ": " + label + " is not drawn");
                continue;
            }
            if (!WaitUntil([&] { return button->GetState() == 6; }, kAnswerMs)) {
                Picture(here + " no answer to " + label);
                Fail("pad: " + here + ": " + label + " does not wait for a controller button");
                continue;
            }
            // One of the real buttons (0 to 9; a controller's hat takes the
            // virtual buttons from 10 on) other than the bound one and the
            // back button (8).
            static constexpr int kButtons[] = {0, 1, 2, 3, 4, 5, 6, 7, 9};
            int pressed = kButtons[row % 9];
            if (pressed == defaults[static_cast<std::size_t>(row)]) pressed = kButtons[(row + 1) % 9];
            Paced();
            SDL_JoystickSetVirtualButton(pad, pressed, 1);
            Paced();
            SDL_JoystickSetVirtualButton(pad, pressed, 0);
            const bool bound = WaitUntil(
                [&] {
                    return Profile().GetGamepadBinding(action) == pressed &&
                           f->m_padBindingIcons[row]->GetFrame() == GamepadInputToIconFrame(pressed) && AtRest();
                },
                kAnswerMs);
            std::printf("[tour] %s: %s -> button %d, bound to %d, icon %d\n", here.c_str(), label.c_str(), pressed,
                        Profile().GetGamepadBinding(action), f->m_padBindingIcons[row]->GetFrame());
            if (!bound) {
                Picture(here + " " + label + " not bound");
                Fail("pad: " + here + ": " + label + " did not take button " + std::to_string(pressed) +
                     ": bound to " + std::to_string(Profile().GetGamepadBinding(action)) + ", icon " +
                     std::to_string(f->m_padBindingIcons[row]->GetFrame()));
            }
        }
        Picture(here + " bound");
        if (!ClickAtRest(f->m_padDefaults)) {
            unplug();
            FAIL() << "the controller page's Defaults is not drawn";
        }
        const auto restored = [&] {
            for (int row = 0; row < FrontEndMenuScreens::kPadRows; ++row)
                if (Profile().GetGamepadBinding(GS_IGM::kPadRowActions[row]) != defaults[static_cast<std::size_t>(row)] ||
                    f->m_padBindingIcons[row]->GetFrame() != icons[static_cast<std::size_t>(row)])
                    return false;
            return AtRest();
        };
        if (!WaitUntil(restored, kAnswerMs)) {
            Picture(here + " not restored");
            Fail("pad: " + here + ": Defaults does not bring the default buttons back");
        }
        const bool back = OpenPage(f->m_padBack, f->m_controlsPage);
        unplug();
        ASSERT_TRUE(back) << "the controller page's Back; at " << Where();
        ASSERT_TRUE(OpenPage(f->m_controlsBack, f->m_optionsPage)) << "the controls page's Back; at " << Where();
    }

    // The display page: each arrow changes the size or mode it shows; Apply
    // puts the window in the mode shown (full screen), then back (windowed).
    void DisplayChoice() {
        Spend spend(*this, "display");
        FrontEndMenuScreens* f = Front();
        ASSERT_TRUE(OpenPage(f->m_optionsDisplay, f->m_displayPage)) << "no display page; at " << Where();
        const std::string here = Where();
        const auto shown = [](const MenuText* text) {
            const char* t = text ? text->GetDisplayText() : nullptr;
            return std::string(t ? t : "");
        };
        Picture(here);
        // Whether the display offers any of the sizes the page lists: on one
        // that offers none (the virtual display's only size is 1280 x 1024) a
        // window has the first size alone to choose, and a size arrow at it
        // rightly stays there.
        bool offersASize = false;
        for (int row = 0; row < 10; ++row) {
            int width = 0, height = 0, kind = 0;
            shell::GetDisplaySize(row, width, height, kind);
            offersASize = offersASize || kind != 0;
        }
        const std::pair<const MenuSprite*, const MenuText*> arrows[] = {
            {f->m_displayResolutionRight, f->m_displayResolutionText},
            {f->m_displayModeLeft, f->m_displayModeText},
            {f->m_displayModeRight, f->m_displayModeText},
            {f->m_displayResolutionLeft, f->m_displayResolutionText}};
        for (const auto& [arrow, shownText] : arrows) {
            const MenuText* text = shownText;
            const std::string before = shown(text);
            const std::string label = "arrow " + std::to_string(arrow->GetId());
            const bool stays = !offersASize && text == f->m_displayResolutionText && before == "800 x 600";
            if (!ClickAtRest(arrow)) {
                Fail("display: " + here + ": " + label + " is not drawn");
                continue;
            }
            if (stays) {
                Wait(kStayMs);
                std::printf("[tour] %s: '%s' -> stays at '%s' (the display offers no other size)\n", here.c_str(),
                            label.c_str(), shown(text).c_str());
                if (shown(text) != before || Where() != here || !AtRest())
                    Fail("display: " + here + ": '" + label + "' should stay at '" + before + "'; shows '" +
                         shown(text) + "' at " + Where());
                continue;
            }
            const bool changed = WaitUntil([&] { return shown(text) != before && AtRest(); }, kAnswerMs);
            std::printf("[tour] %s: '%s' -> '%s' to '%s'\n", here.c_str(), label.c_str(), before.c_str(),
                        shown(text).c_str());
            if (!changed) {
                Picture(here + " no answer to " + label);
                Fail("display: " + here + ": no answer to '" + label + "': it still shows '" + before + "'");
            }
        }
        // Apply: full screen, then windowed at the size shown.
        for (const bool full : {true, false}) {
            f = Front();
            const std::string mode = full ? "Full screen" : "Windowed";
            for (int i = 0; i < 2 && shown(f->m_displayModeText) != mode; ++i) {
                const std::string before = shown(f->m_displayModeText);
                ASSERT_TRUE(ClickAtRest(f->m_displayModeRight)) << "the mode arrow is not drawn";
                WaitUntil([&] { return shown(f->m_displayModeText) != before && AtRest(); }, kAnswerMs);
            }
            ASSERT_EQ(shown(f->m_displayModeText), mode);
            const std::string size = shown(f->m_displayResolutionText);
            ASSERT_TRUE(ClickAtRest(f->m_displayApply)) << "Apply is not drawn";
            SDL_Window* window = SDL_GL_GetCurrentWindow();
            const auto fullScreen = [&] {
                return (SDL_GetWindowFlags(window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
            };
            // The game is made anew: its menus load again, to the title.
            std::string error;
            const bool applied = m_driver->RunUntil([&] { return fullScreen() == full; }, 120 * 10) &&
                                 ToMainMenu(error);
            int width = 0, height = 0;
            SDL_GetWindowSize(window, &width, &height);
            std::printf("[tour] %s: Apply (%s, %s) -> %s, window %dx%d%s, game %dx%d\n", here.c_str(), mode.c_str(),
                        size.c_str(), Where().c_str(), width, height, fullScreen() ? " full screen" : "",
                        g_screenWidth, g_screenHeight);
            Picture("display applied " + mode);
            if (!applied) {
                Fail("display: " + here + ": Apply does not make the window " + mode + "; at " + Where() +
                     (fullScreen() ? ", full screen" : ", windowed") + (error.empty() ? "" : ": " + error));
                return;
            }
            if (!full && size != std::to_string(width) + " x " + std::to_string(height))
                Fail("display: " + here + ": Apply windowed at '" + size + "' makes the window " +
                     std::to_string(width) + "x" + std::to_string(height));
            if (full) {
                f = Front();
                ASSERT_TRUE(OpenPage(f->m_mainOptions, f->m_optionsPage)) << "no options page; at " << Where();
                ASSERT_TRUE(OpenPage(f->m_optionsDisplay, f->m_displayPage)) << "no display page; at " << Where();
            }
        }
    }

    // The main menu's Quit and its Yes end the program.
    void QuitFromTheMainMenu() {
        Spend spend(*this, "main menu: quit");
        ASSERT_TRUE(Recover()) << "not back at the main menu; at " << Where();
        FrontEndMenuScreens* f = Front();
        ASSERT_TRUE(ClickTarget(f->m_mainQuit)) << "the main menu's Quit is not drawn";
        ASSERT_TRUE(WaitUntil([&] { return AtRest() && IsDrawn(Front()->m_confirmYes); }, kAnswerMs))
            << "Quit asks nothing; at " << Where();
        Picture("main menu quit question");
        ASSERT_TRUE(ClickTarget(Front()->m_confirmYes));
        ASSERT_TRUE(m_driver->RunUntil([&] { return !m_driver->Running(); }, 600))
            << "Yes to Quit does not end the program; at " << Where();
        std::printf("[tour] the main menu's Quit ended the program\n");
    }

    std::unique_ptr<testsupport::PeerProcess> m_joiner;
    std::vector<std::string> m_joinerLines;
    testsupport::TempDir m_leaveFile;
    int m_port = 0;
    std::unique_ptr<testsupport::TempDir> m_raceData;  // the race cases' data set
    std::unique_ptr<road::RoadDriver> m_driver;
    XInput m_x;
    std::string m_outDir;
    std::string m_mainMenu;
    std::set<std::string> m_visited;
    std::vector<std::string> m_pages;
    std::set<std::string> m_skipped;
    std::map<std::string, std::string> m_shownOn;  // what each page showed when first reached
    std::map<std::string, std::uint64_t> m_stillPictures;  // a still page's picture, by its look
    std::size_t m_pictures = 0;
    std::size_t m_gap = 0;
    std::uint64_t m_lastEventMs = 0;  // the last input event's time on the game's clock
    std::string m_changed;  // what the last answer in place changed
    std::pair<int, int> m_pointer{-1, -1};  // where the pointer was last moved, in window pixels
    std::size_t m_framesDrawn = 0;
    bool m_capture = false;
    std::vector<std::uint8_t> m_frame;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    double m_cpuStart = 0;
    std::chrono::steady_clock::time_point m_wallStart;
};

// The menus, one part of the main menu per case.
class TourMenus : public Tour {};
// Race types to their debriefs.
class TourRaces : public Tour {};
// Race types to GO.
class TourRaceStarts : public Tour {};

TEST_P(TourMenus, EveryPageAnswersEveryClickAndGoesBack) {
    std::string error;
    ASSERT_TRUE(ToMainMenu(error)) << error;
    std::vector<Step> path{{m_mainMenu, {}}};
    Explore(path, 7);
    std::printf("[tour] pages visited:\n");
    for (const std::string& page : m_pages) std::printf("[tour]   %s\n", page.c_str());
    std::printf("[tour] widgets left alone:\n");
    for (const std::string& s : m_skipped) std::printf("[tour]   %s\n", s.c_str());
    // Pages each part must reach.
    const std::map<std::string, std::vector<std::string>> needed = {
        {"race", {"GS_MenuMain page 44", "GS_MenuMain page 45", "GS_Garage page 10"}},
        {"career", {"GS_MenuMain page 6"}},
        {"multiplayer", {"GS_MPMain page 25", "GS_MPOnlineLogin page 26", "GS_MPLocalWifiGameRoom page 43"}},
        {"options", {"GS_MenuMain page 11"}}};
    for (const std::string& area : GetParam().areas) {
        const auto pages = needed.find(area);
        if (pages == needed.end()) continue;
        for (const std::string& page : pages->second)
            if (!m_visited.count(page)) Fail("menus: " + page + " not reached");
    }
    // A host alone in its local game room is told that the race waits for
    // another player.
    const auto room = m_shownOn.find("GS_MPLocalWifiGameRoom page 43");
    if (room != m_shownOn.end())
        EXPECT_NE(room->second.find("Waiting for the other players..."), std::string::npos) << room->second;
    if (HasArea("text")) {
        ASSERT_TRUE(Recover()) << "not back at the main menu; at " << Where();
        TypeIntoTheTextFields();
    }
    // Then the race types this program starts (one start-up for both).
    if (!GetParam().raceTypes.empty()) {
        ASSERT_FALSE(HasFatalFailure());
        RaceTypes();
    }
    if (GetParam().quitAtEnd) {
        ASSERT_FALSE(HasFatalFailure());
        QuitFromTheMainMenu();
    }
}

// Every race type the race-type page offers (one or two a case: a race
// lasts a minute or more of the game's clock), from the main menu through
// the track, race-type and garage pages to GO, driven along the racing line
// with the arrow keys to its debrief, and back to the main menu; in the
// first race the pause menu's pages.
TEST_P(TourRaces, EveryRaceTypeDrivenToItsDebriefAndThePausePages) {
    std::string error;
    ASSERT_TRUE(ToMainMenu(error)) << error;
    RaceTypes();
}

// The same way to GO of race types in a window where the races are not
// driven to their end: each is left by the pause menu's Quit.
TEST_P(TourRaceStarts, EveryRaceTypeStartedAndLeftByThePauseMenu) {
    std::string error;
    ASSERT_TRUE(ToMainMenu(error)) << error;
    RaceTypes();
}

// The buttons of the menus that start a race the race-type walk does not:
// the career event's start, the tutorial offer's "Play the tutorial" and the
// tutorials page's lessons, each into its race and out by the pause menu's
// Quit.
class TourStartButtons : public Tour {};
TEST_P(TourStartButtons, TheCareerEventAndTheTutorialStartTheirRaces) {
    std::string error;
    ASSERT_TRUE(ToMainMenu(error)) << error;
    // The tutorial first: the offer shows until it is answered once.
    if (HasArea("tutorial")) TutorialOfferPlay();
    if (HasFatalFailure()) return;
    if (HasArea("event")) CareerEventStart();
    if (HasFatalFailure()) return;
    if (HasArea("lessons")) Lessons();
}

// A race on the local network in the window: the tour's program hosts and
// clicks its room's Start once a second game process has joined; both
// drive to their finish pages, whose results lie inside the screen.
class TourLan : public Tour {};
TEST_P(TourLan, TheRoomsStartRacesTheOtherProcessToBothFinishPages) {
    std::string error;
    ASSERT_TRUE(ToMainMenu(error)) << error;
    LanRace();
}

// The settings pages' buttons that wait for input or change the display:
// every key and controller binding taken and reset, and the display page's
// arrows and Apply (to full screen and back).
class TourSettings : public Tour {};
TEST_P(TourSettings, TheBindingsTakeTheirInputAndTheDisplayChanges) {
    std::string error;
    ASSERT_TRUE(ToMainMenu(error)) << error;
    KeyBindings();
    if (HasFatalFailure()) return;
    PadBindings();
    if (HasFatalFailure()) return;
    DisplayChoice();
}

// The parts of the walk, one program each: together every part of the main
// menu and the text fields at both window sizes (the large window's pages
// cost about twice the small one's to draw: three programs there, two in
// the small window). The large window's race and options program then
// starts race types 3 and 4 and leaves each by the pause menu's Quit: a
// program's start-up and title cost about as much as a race start. (Its
// career and corner pages open the game's web pages: a program that also
// started races after them had LeakSanitizer's tracer crash at its exit.)
std::vector<TourCase> MenuCases() {
    std::vector<TourCase> cases;
    cases.push_back({640, 480, {"race", "career", "options", "corners"}});
    // Its last click, the main menu's Quit and Yes, ends the program.
    cases.back().quitAtEnd = true;
    // With the cheapest race type (the drag race, row 1: about ten seconds
    // from GO to its finish) driven to its debrief, the pause menu opened
    // in it.
    cases.push_back({640, 480, {"multiplayer", "text"}, {kDragRow}});
    cases.push_back({1280, 1024, {"race", "options"}, {3, 4}, false});
    cases.push_back({1280, 1024, {"career", "corners", "text"}});
    cases.push_back({1280, 1024, {"multiplayer"}});
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<TourCase>& info) {
    std::string name = std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
    for (const std::string& area : info.param.areas) name += "_" + area;
    if (!info.param.raceTypes.empty()) name += info.param.toDebrief ? "_type" : "_starts";
    for (int type : info.param.raceTypes) name += std::to_string(type);
    return name;
}

// Every race type in the small window, the first alone (it walks the pause
// menu too and is started again by its Restart), the others two by two; in the large window, where a race costs
// about three times as much to draw, one by one.
std::vector<TourCase> RaceCases() {
    std::vector<TourCase> cases;
    for (const std::vector<int>& types : std::vector<std::vector<int>>{{0}, {1, 2}, {3, 4}})
        cases.push_back({640, 480, {}, types});
    // The first restarted by the pause menu's Restart, then driven on.
    cases.front().restart = true;
    for (int type = 0; type < kRaceTypes; ++type) cases.push_back({1280, 1024, {}, {type}});
    return cases;
}

// The first three race types started in the large window, the first with
// the pause menu's pages, alone (left by the pause menu's Exit, which ends
// the program), the next two together (the others are started by its race
// and options program).
std::vector<TourCase> RaceStartCases() {
    TourCase first{1280, 1024, {}, {0}, false};
    first.exitAtEnd = true;
    return {first, {1280, 1024, {}, {1, 2}, false}};
}

INSTANTIATE_TEST_SUITE_P(Window, TourMenus, ::testing::ValuesIn(MenuCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Window, TourRaces, ::testing::ValuesIn(RaceCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Window, TourRaceStarts, ::testing::ValuesIn(RaceStartCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Window, TourLan, ::testing::Values([] {
                             TourCase lan{640, 480, {"lan"}};
                             lan.lan = true;
                             return lan;
                         }()),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Window, TourSettings, ::testing::Values(TourCase{640, 480, {"settings"}}), CaseName);
INSTANTIATE_TEST_SUITE_P(Window, TourStartButtons,
                         ::testing::Values(TourCase{640, 480, {"event", "tutorial"}},
                                           TourCase{640, 480, {"lessons"}}),
                         CaseName);

} // namespace
