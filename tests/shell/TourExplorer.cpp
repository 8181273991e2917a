// The tour's explorer: from the title it walks every page the main menu
// reaches: on each it clicks every drawn button, checks that the page
// answers within 10 s (the page changes, its texts or widgets' values
// change, a scroll arrow's list scrolls, or a still page's picture changes,
// both pictures taken with the pointer resting on the widget, a second after
// the click) and that Escape (or else its Back button) returns to the page it
// came from; a click that opens one of the game's web pages is answered by
// the page (with no page host configured, the connection error in words),
// which the tour then closes; a language flag's click has the game speak its
// language. It types into every text field and reads the text back, and the
// main menu's Quit and Yes end the program.
#include "TourHarness.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "application/Application.h"
#include "menus/MenuButton.h"
#include "menus/MenuList.h"
#include "menus/MenuManager.h"
#include "menus/MenuSprite.h"
#include "menus/MenuToggle.h"
#include "menus/MenuVisual.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "menuscreens/InGameMenuScreens.h"
#include "DesktopShell.h"
#include "Network/Comms.h"
#include "Network/MpManager.h"
#include "Network/NetworkSettings.h"
#include "Network/WLan/Reachability.h"
#include "Online/QVTovrinPages.h"
#include "WebPages.h"
#include "platform/WebView.h"
#include "ui/TextManager.h"

namespace tour {

// Widgets the explorer leaves alone: they start a race, end the
// program, change the display mode, or wait for a key to bind (each is
// taken elsewhere in the tour or named in the report).
bool Tour::Skipped(const MenuItem* item) const {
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
                f->m_mpMainThird,
                // The shop's title and money label are labels (no click
                // sound, no state reads a click); its offer rows hold no
                // amount, so a purchase credits nothing that shows (the
                // game tests buy one and see the profile saved).
                f->m_shopBuyTitle, f->m_shopBuyAction, f->m_shopBuyList};
        // With a network and no social page configured, the extras
        // page's globe asks the shell for a page it has not got: nothing
        // opens and the game goes on, so nothing answers on screen.
        if (GetNetworkSettings().socialPageUrl.empty() &&
            Reachability::sharedReachability().localWiFiConnectionStatus() == Reachability::kReachableDirectly)
            skip.push_back(f->m_extrasWebLink);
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

// On the main menu: whether the button belongs to a part this case
// walks (every button when the case names no part): the race, career,
// multiplayer and options buttons, and the corners' (all the others).
bool Tour::InArea(const MenuItem* item) const {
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
bool Tour::ScrollArrow(const MenuItem* item) const {
    const FrontEndMenuScreens* f = Front();
    if (!f) return false;
    const MenuItem* arrows[] = {f->m_trackSelectUp,    f->m_trackSelectDown, f->m_raceTypeUp,
                                f->m_raceTypeDown,     f->m_careerScrollNext, f->m_careerScrollPrev,
                                f->m_eventScrollNext,  f->m_eventScrollPrev,  f->m_bonusScrollPrev,
                                f->m_bonusScrollNext,  f->m_garageScrollPrev, f->m_garageScrollNext,
                                f->m_createGamePrevTrack, f->m_createGameNextTrack, f->m_localJoinRefresh};
    return std::find(std::begin(arrows), std::end(arrows), item) != std::end(arrows);
}

// The local game search's refresh: it empties the list of games found and
// starts the search anew, whose datagrams go out a frame apart until its
// attempts run out. With no game on the network the list stays empty: the
// search's attempts left, as the transport holds them, are its answer.
bool Tour::RestartsTheSearch(const MenuItem* item) const {
    const FrontEndMenuScreens* f = Front();
    return f && item == f->m_localJoinRefresh;
}
int Tour::SearchAttemptsLeft() const {
    const MpManager* mp = MpManager::GetInstance();
    const Comms* comms = mp ? mp->GetComms() : nullptr;
    return comms && comms->m_state == Comms::kDiscovering ? comms->m_discoveryAttemptsLeft : -1;
}

// The scroll of the lists a scroll arrow moves, and whether the search
// runs: what a scroll arrow or the refresh changes.
std::string Tour::ScrollValues(const MenuItem* item) const {
    const FrontEndMenuScreens* f = Front();
    std::ostringstream out;
    if (RestartsTheSearch(item)) out << "searching: " << (SearchAttemptsLeft() > 0 ? "yes" : "no") << ";";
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
bool Tour::NothingToStepThrough(const MenuItem* item) const {
    const FrontEndMenuScreens* f = Front();
    return f && (item == f->m_createGamePrevTrack || item == f->m_createGameNextTrack) &&
           f->m_createTrackIds.size() <= 1;
}

// A list's scroll arrow.
bool Tour::ScrollsAList(const MenuItem* item) const {
    const FrontEndMenuScreens* f = Front();
    return f && ScrollArrow(item) && item != f->m_createGamePrevTrack && item != f->m_createGameNextTrack &&
           item != f->m_localJoinRefresh;
}

// The flag's language (1 on), 0 for any other widget.
int Tour::LanguageFlag(const MenuItem* item) const {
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
bool Tour::RightlyStays(const MenuItem* item) const {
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
bool Tour::AnswersInPlaceAsInTheSmallWindow(const MenuItem* item) const {
    if (GetParam().width <= 640) return false;
    return dynamic_cast<const MenuToggle*>(item) || ScrollArrow(item) || RightlyStays(item);
}

// Whether the page stands still (its picture the same twelve frames
// later; a page whose next frame differs moves), and its picture now.
// A page seen still before with the same look and the same picture
// still stands: its picture then and now are the two moments.
bool Tour::StandsStill(const Look& look, std::uint64_t& picture) {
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

// After a click: the first sign that the page took it, within 10 s. A
// still page's picture (taken with the pointer resting where it
// clicked, as the picture before the click was) is read back (a costly
// read) a second after the click, when a widget's pressed look has
// gone, and then every two seconds: a press that only flashes is no
// answer.
Tour::Answer Tour::WaitForAnswer(const Look& before, std::uint64_t frameBefore, bool stillPicture, const MenuItem* clicked,
                     const std::string& scrollBefore, int ms) {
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
std::string Tour::Changed(const std::string& before, const std::string& after) {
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
void Tour::LanguageAnswer(const std::string& here, const std::string& label, int language) {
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
bool Tour::WebPageOpen() const {
    desktop::DrivonAppDelegate* delegate = m_driver->Delegate();
    return delegate && delegate->pageOpen();
}

platform::WebView* Tour::WebPageView() const {
    desktop::DrivonAppDelegate* delegate = m_driver->Delegate();
    if (!delegate || !delegate->pageOpen()) return nullptr;
    QVTovrinPageController* page = delegate->pages().qvlive();
    if (!page) page = delegate->pages().qzp();
    return page ? desktop::PlatformViewOf(road::RoadDriver::GameView(page->view())) : nullptr;
}

// The warnings the open web page showed, oldest first.
std::vector<std::string> Tour::WebPageAlerts() const {
    desktop::DrivonAppDelegate* delegate = m_driver->Delegate();
    if (!delegate || !delegate->pageOpen()) return {};
    QVTovrinPageController* page = delegate->pages().qvlive();
    if (!page) page = delegate->pages().qzp();
    return page ? road::RoadDriver::PageAlerts(page->view()) : std::vector<std::string>{};
}

// A page opened by a click: what it says (a page the game cannot load
// says so in words, in the tour's English) before it is closed with its
// close button, and the game back on the page it left.
void Tour::WebPageAnswer(const std::string& here, const std::string& label) {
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

// ---- the explorer ----
void Tour::Explore(std::vector<Step>& path, int depthLimit) {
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
        // The refresh is clicked once the search it restarts has run out.
        if (RestartsTheSearch(target.item) && !WaitUntil([&] { return SearchAttemptsLeft() == 0; }, kAnswerMs)) {
            Fail("menus: " + here + ": the local game search does not run out of attempts (" +
                 std::to_string(SearchAttemptsLeft()) + " left), so its refresh cannot show");
            continue;
        }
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
                    : answer == Answer::Scrolled ? (RestartsTheSearch(target.item) ? "the search runs again" : "scrolled")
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

} // namespace tour

namespace {

using namespace tour;

// The menus, one part of the main menu per case.
class TourMenus : public Tour {
protected:
    // ---- the text fields ----
    // From the main menu, every text field: clicked, typed into key by key,
    // read back; Escape leaves the page.
    void TypeIntoTheTextFields() {
        FrontEndMenuScreens* f = Front();
        ASSERT_TRUE(ClickTarget(f->m_mainMultiplayer));
        ASSERT_TRUE(WaitUntil([&] { return m_driver->PageId() == 25 && AtRest(); }, kAnswerMs))
            << "no multiplayer page; at " << Where();
        ASSERT_TRUE(ClickTarget(f->m_mpMainOnline));
        // A login remembered (the walk may have turned the login page's
        // remember on) logs in at once: the login panel, whose message
        // (no services to log in to) its Back closes for the login page.
        const auto atPanel = [&] { return m_driver->StateName() == "GS_MPOnlineLoginPanel"; };
        ASSERT_TRUE(WaitUntil([&] { return (m_driver->PageId() == 26 || atPanel()) && AtRest(); }, kAnswerMs))
            << "no login page; at " << Where();
        if (atPanel()) {
            ASSERT_TRUE(WaitUntil([&] { return IsDrawn(Front()->m_messageBoxBack) && AtRest(); }, kAnswerMs))
                << "the login panel shows no message to close; at " << Where();
            ASSERT_TRUE(ClickTarget(Front()->m_messageBoxBack));
            ASSERT_TRUE(WaitUntil([&] { return m_driver->PageId() == 26 && AtRest(); }, kAnswerMs))
                << "no login page after the login panel; at " << Where();
            std::printf("[tour] text: the remembered login went to the login panel; its message's Back leads to %s\n",
                        Where().c_str());
        }
        // Remember turned off as a player would, so the fields start empty
        // and Escape leaves nothing remembered.
        if (f->m_onlineLoginRemember && f->m_onlineLoginRemember->IsOn()) {
            ASSERT_TRUE(ClickTarget(f->m_onlineLoginRemember)) << "the remember toggle is not drawn";
            ASSERT_TRUE(WaitUntil([&] { return !f->m_onlineLoginRemember->IsOn() && AtRest(); }, kAnswerMs))
                << "the remember toggle does not turn off; at " << Where();
            std::printf("[tour] text: remember turned off on %s\n", Where().c_str());
        }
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
};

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

INSTANTIATE_TEST_SUITE_P(Window, TourMenus, ::testing::ValuesIn(MenuCases()), CaseName);

} // namespace
