// The tour's harness (TourHarness.h): the program started in a shown window
// and ended, the game's clock, a person's pace of input, clicks where the
// widgets draw, pictures read back, what a page offers, and the ways to a
// page and back.
#include "TourHarness.h"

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

namespace tour {

namespace {

std::string FileName(std::string text) {
    for (char& c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
    return text.substr(0, 80);
}

} // namespace

XInput::~XInput() { tourx::Close(); }
bool XInput::Open(SDL_Window* window, std::string& error) { return tourx::Open(window, error); }
void XInput::Key(int scancode, bool down) {
    if (!tourx::Key(scancode, down)) ADD_FAILURE() << "no X key for scancode " << scancode;
}
void XInput::Move(int x, int y) { tourx::Move(x, y); }
void XInput::Button(bool down) { tourx::Button(down); }

std::string CaseName(const ::testing::TestParamInfo<TourCase>& info) {
    std::string name = std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
    for (const std::string& area : info.param.areas) name += "_" + area;
    if (!info.param.raceTypes.empty()) name += info.param.toDebrief ? "_type" : "_starts";
    for (int type : info.param.raceTypes) name += std::to_string(type);
    return name;
}

MenuManager* Tour::Menus() const { return GetGame() ? GetGame()->GetMenuManager() : nullptr; }
FrontEndMenuScreens* Tour::Front() const { return Menus() ? Menus()->GetScreenContainer() : nullptr; }
InGameMenuScreens* Tour::InGame() const { return Menus() ? Menus()->GetInGameScreens() : nullptr; }
PlayerProfile& Tour::Profile() const { return GetGame()->GetSaveManager()->GetProfile(); }

void Tour::SetUp() {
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
    options.playerName = size.playerName;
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
    m_lastCpu = CpuSeconds();
    std::printf("[tour] start-up (to the intro's end): %.1f s CPU\n", m_lastCpu - m_cpuStart);
}

void Tour::TearDown() {
    if (!m_driver) return;
    m_driver->SetFrameDrawnHook(nullptr);
    m_driver->SetKeySink(nullptr);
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
bool Tour::WriteShortRaceData(std::string& error) {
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

double Tour::CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void Tour::CountFrame() {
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

// The menu page shown and at rest, nothing pending.
// In the race's flat menus a page has no flight to finish: it rests
// once nothing is pending.
bool Tour::AtRest() const {
    MenuManager* menus = Menus();
    if (!menus || menus->IsBusy() || menus->IsNavigationPending() || !menus->GetCurrentPage()) return false;
    if (!menus->Is3DMode()) return m_driver->At(m_driver->StateName().c_str());
    return m_driver->At(m_driver->StateName().c_str(), m_driver->PageId());
}

bool Tour::RestAt(const std::string& where, int ms) {
    return WaitUntil([&] { return Where() == where && AtRest(); }, ms);
}

// ---- the game's clock ----
// Frames until the game's clock has moved on by ms.
void Tour::Wait(int ms) {
    const std::uint64_t end = m_driver->GameMs() + static_cast<std::uint64_t>(ms);
    m_driver->RunUntil([&] { return m_driver->GameMs() >= end; }, std::max(1, ms));
}

// Frames until done, for at most ms of the game's clock.
bool Tour::WaitUntil(const std::function<bool()>& done, int ms) {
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
void Tour::Paced() {
    Spend spend(*this, "pace between input events");
    static constexpr int kGapsMs[] = {60, 85, 110, 70, 95, 120, 80, 100, 65, 115};
    const std::uint64_t due =
        m_lastEventMs + static_cast<std::uint64_t>(kGapsMs[m_gap++ % (sizeof kGapsMs / sizeof kGapsMs[0])]);
    if (m_lastEventMs > 0 && m_driver->GameMs() < due) Wait(static_cast<int>(due - m_driver->GameMs()));
    m_lastEventMs = m_driver->GameMs();
}

void Tour::Key(int scancode, bool down) {
    Paced();
    m_x.Key(scancode, down);
}

void Tour::Move(int x, int y) {
    Paced();
    m_x.Move(x, y);
}

void Tour::Button(bool down) {
    Paced();
    m_x.Button(down);
}

void Tour::Tap(int scancode) {
    Key(scancode, true);
    Key(scancode, false);
}

// A click where the pointer is.
void Tour::Press() {
    Button(true);
    Button(false);
}

// A click on a layout point of a menu item, where it shows on screen.
// The point is found from the page's place as last drawn (the scene
// refreshes its nodes' places when it draws): a page that came to rest
// in a frame's update, after its drawing, is first drawn where it rests.
// (A page that a game room's Escape brought back to the front was still
// found where it had stood behind the room, and the click missed it.)
bool Tour::ClickAt(const MenuItem& item, float lx, float ly) {
    if (!PointAt(item, lx, ly)) return false;
    Press();
    return true;
}

// The pointer moved onto a layout point of a menu item (false when it
// shows outside the window).
bool Tour::PointAt(const MenuItem& item, float lx, float ly) {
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

// ---- pictures ----
void Tour::ReadBack() {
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
std::uint64_t Tour::Frame() {
    m_capture = true;
    m_frame.clear();
    for (int i = 0; i < 4 && m_frame.empty(); ++i) m_driver->RunFrames(1);
    m_capture = false;
    std::uint64_t hash = 1469598103934665603ull;
    for (std::uint8_t byte : m_frame) hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

void Tour::Picture(const std::string& name) {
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
bool Tour::TextField(const MenuSprite* sprite) const {
    const FrontEndMenuScreens* f = Front();
    return f && (sprite == f->m_onlineLoginName || sprite == f->m_onlineLoginPassword);
}

void Tour::Collect(const MenuItem* item, std::vector<Target>& out, std::ostringstream& shown) const {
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

std::vector<Target> Tour::Targets(Look* look) const {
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

Look Tour::See() const {
    Look look;
    Targets(&look);
    return look;
}

bool Tour::HasArea(const char* area) const {
    const std::vector<std::string>& areas = GetParam().areas;
    return std::find(areas.begin(), areas.end(), area) != areas.end();
}

// ---- the way back ----
// Escape counts once a page has shown for half a second, 600 ms at
// most: until the game's page time (set back by a click and by a new
// page) has passed 600 ms, or 600 ms of the game's clock where the state
// keeps none.
void Tour::UntilEscapeCounts() {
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
bool Tour::GoBack(const std::vector<Step>& path, const std::string& from) {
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

bool Tour::IsBackButton(const MenuItem* item) const {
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
bool Tour::Recover() {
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
bool Tour::Reach(const std::vector<Step>& path) {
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

// ---- the title ----
bool Tour::ToMainMenu(std::string& error) {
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
bool Tour::ClickTarget(const MenuItem* item) {
    for (const Target& t : Targets())
        if (t.item == item) return Click(t);
    return false;
}

bool Tour::ClickRow(const MenuList& list, int index) {
    if (index >= list.GetEntryCount()) return false;
    const MenuListEntry& entry = *list.GetEntry(index);
    return ClickAt(list, entry.GetX() + entry.GetWidth() / 2.0f, entry.GetY() + entry.GetHeight() / 2.0f);
}

// A row picked (a click selects, a second click chooses).
bool Tour::ChooseRow(const MenuList& list, int index) {
    if (!ClickRow(list, index)) return false;
    Wait(300);
    return ClickRow(list, index);
}

std::string Tour::RowText(const MenuList& list, int index) {
    std::string text;
    if (const auto* row = dynamic_cast<const MenuListRow*>(list.GetEntry(index)))
        for (const MenuListText& line : row->GetTexts())
            if (line.visible) text += line.textId >= 0 ? menuwidgets::Text(line.textId) : line.text;
    return text.empty() ? "row " + std::to_string(index) : text;
}

bool Tour::IsDrawn(const MenuItem* item) const {
    for (const Target& t : Targets())
        if (t.item == item) return true;
    return false;
}

// The widget clicked and the page it opens at rest.
bool Tour::OpenPage(const MenuItem* opener, const MenuPage* page) {
    return ClickTarget(opener) &&
           WaitUntil([&] { return Menus() && Menus()->GetCurrentPage() == page && AtRest(); }, kAnswerMs);
}

// The pointer onto a widget and at rest there, then its click.
bool Tour::ClickAtRest(const MenuItem* item) {
    for (const Target& t : Targets())
        if (t.item == item && PointAt(*t.item, t.x, t.y)) {
            m_driver->RunFrames(2);
            return ClickTarget(item);
        }
    return false;
}

} // namespace tour
