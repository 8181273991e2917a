/*
 * Runs a stack of menu pages whose last entry is the current one. Navigation requests wait as text
 * commands until ProcessCommands turns them into pushes, pops and replacements; Update then
 * advances the current page, the transitions, the overlay and the fade, and Render draws the
 * result. A move back starts in BeginBack and ends in PopPage, with m_busyCount counting
 * unfinished moves and m_navigationPending keeping touches away from the pages. In 3D the pages
 * share rings of render targets and quads, so ShownFrom limits how deep the stack is drawn. Pages
 * must be registered before Start, which looks for the first one marked as a start page.
 */
#include "menus/MenuManager.h"

#include <algorithm>
#include <cstdio>

#include "Network/LobbySkin.h"
#include "Network/MpManager.h"
#include "Network/OnlineServices.h"
#include "application/Application.h"
#include "application/Game.h"
#include "menus/MenuButton.h"
#include "menus/MenuContainer.h"
#include "menus/MenuModel.h"
#include "menus/MenuSprite.h"
#include "render/MrtPostEffect.h"
#include "states/MenuMainState.h"
#include "ui/QuadSceneNodes.h"
#include "ui/Sprite.h"
#include "zorvex/core/vector2d.h"
#include "zorvex/video/IVideoDriver.h"

bool g_menuNoticeFlag = false;

MenuManager::MenuManager() {
    m_spriteName.reserve(256);
    // The render targets' names run through the pool's size.
    MrtPostEffect::SetNameLimit(kPoolSize);
    // The render target size is the virtual size times the scale, while the fade rectangle stays
    // in virtual units. Without an application both sizes stay 0 and the rectangle keeps its
    // default.
    if (Application* app = Application::GetInstance()) {
        m_renderTargetWidth = static_cast<int>(static_cast<float>(app->GetVirtualWidth()) * app->GetScaleX());
        m_renderTargetHeight = static_cast<int>(static_cast<float>(app->GetVirtualHeight()) * app->GetScaleY());
        m_fadeRect = zorvex::core::rect<zorvex::s32>(0, 0, app->GetVirtualWidth(), app->GetVirtualHeight());
    }
    SetMenuSeam(this);
}

MenuManager::~MenuManager() {
    UnloadAll();
    // The seam is cleared only while it still points here, so a manager that registered itself
    // later keeps its place.
    if (&GetMenuSeam() == this) SetMenuSeam(nullptr);
}

// ---- queries ---------------------------------------------------------------------------

int MenuManager::GetCurrentPageId() const {
    const MenuPage* page = GetCurrentPage();
    // An empty stack answers 0 here, but GetPreviousPageId answers -1 when there is no page
    // behind. Callers must not mix the two.
    return page ? page->GetId() : 0;
}

int MenuManager::GetPreviousPageId() const {
    return m_stack.size() < 2 ? -1 : m_stack[m_stack.size() - 2]->GetId();
}

// Gives the stack index of the deepest page that is shown. There is one quad per shown page: with
// 3 quads and 5 stacked pages the result is 2, so entries 2, 3 and 4 are shown. With fewer pages
// than quads, or in flat mode, it is 0.
int MenuManager::ShownFrom() const {
    if (m_flatMode) return 0;
    const int n = static_cast<int>(m_stack.size());
    return std::max(0, n - static_cast<int>(m_quads.size()));
}

MenuPage* MenuManager::GetDeepestShownPage() const {
    if (m_stack.empty()) return nullptr;
    // With no quads in the pool ShownFrom equals the stack size, one past the end. The clamp then
    // selects the top page.
    return m_stack[static_cast<std::size_t>(std::min(ShownFrom(), static_cast<int>(m_stack.size()) - 1))];
}

int MenuManager::GetDeepestShownPageId() const {
    const MenuPage* page = GetDeepestShownPage();
    return page ? page->GetId() : 0;
}

int MenuManager::GetHiddenPageCount() const { return m_flatMode ? 0 : ShownFrom(); }

MenuPage* MenuManager::FindPage(int id) const {
    for (MenuPage* page : m_pages)
        if (page->GetId() == id) return page;
    return nullptr;
}

MenuOverlay* MenuManager::FindOverlay(int id) const {
    for (MenuOverlay* overlay : m_overlays)
        if (overlay->GetId() == id) return overlay;
    return nullptr;
}

// The search is a member function pointer, so FindItem and FindContainer share this walk and
// differ only in how a tree is searched. When a page and an overlay both hold the id, the page's
// item wins.
MenuItem* MenuManager::FindInTrees(MenuItem* (MenuItem::*search)(int), int id) const {
    for (MenuPage* page : m_pages)
        if (MenuItem* item = (page->*search)(id)) return item;
    for (MenuOverlay* overlay : m_overlays)
        if (MenuItem* item = (overlay->*search)(id)) return item;
    return nullptr;
}

MenuItem* MenuManager::FindItem(int id) const { return FindInTrees(&MenuItem::FindById, id); }

MenuItem* MenuManager::FindContainer(int id) const { return FindInTrees(&MenuItem::FindByIdAlt, id); }

bool MenuManager::IsRegistered(const MenuItem* item) const {
    return std::find(m_pages.begin(), m_pages.end(), item) != m_pages.end() ||
           std::find(m_overlays.begin(), m_overlays.end(), item) != m_overlays.end();
}

MenuModel* MenuManager::FindAnchor(int index, const std::string& name) const {
    int match = 0;
    for (MenuModel* anchor : m_anchors) {
        if (anchor->GetName() != name) continue;
        if (match == index) return anchor;
        ++match;
    }
    // Reached when fewer than index + 1 anchors carry the name. Only an empty name falls back to
    // the position in the whole list; a real name with too few matches gives null.
    if (name.empty() && index >= 0 && index < static_cast<int>(m_anchors.size()))
        return m_anchors[static_cast<std::size_t>(index)];
    return nullptr;
}

bool MenuManager::IsInputAllowed(bool force) const {
    if (force) return true;
    const MenuPage* page = GetCurrentPage();
    // An activated widget also blocks input: until m_activatedId drops below 0, no further touch
    // reaches the pages.
    return !m_navigationPending && page && page->IsAtFront() && m_activatedId < 0;
}

int MenuManager::OverlayIndexFor(const MenuPage* page) const {
    // Overlay ids start at 1; a page with 0 or less has no overlay. The -1 returned here makes
    // CurrentOverlay answer null.
    if (!page || page->GetOverlayId() <= 0) return -1;
    for (std::size_t i = 0; i < m_overlays.size(); ++i)
        if (m_overlays[i]->GetId() == page->GetOverlayId()) return static_cast<int>(i);
    return -1;
}

MenuOverlay* MenuManager::CurrentOverlay() const {
    if (m_currentOverlay < 0 || m_currentOverlay >= static_cast<int>(m_overlays.size())) return nullptr;
    return m_overlays[static_cast<std::size_t>(m_currentOverlay)];
}

bool MenuManager::IsOnStack(const MenuPage* page) const {
    return std::find(m_stack.begin(), m_stack.end(), page) != m_stack.end();
}

MenuPage* MenuManager::FirstStartPage() const {
    for (MenuPage* page : m_pages)
        if (page->IsStartPage()) return page;
    return nullptr;
}

// Copies what the manager draws around a page. PopPage passes null after the last page is gone,
// which resets the overlay to none, the backdrop to 0 and the foreground to off.
void MenuManager::TakePageSettings(MenuPage* page) {
    m_currentOverlay = OverlayIndexFor(page);
    m_backdropStyle = page ? page->GetBackgroundMode() : 0;
    m_foreground = page && page->GetShowBanner();
}

// ---- navigation ------------------------------------------------------------------------

void MenuManager::GotoScreen(int id) {
    if (id == -1) {
        // The check is made again when the command runs, since commands ahead of it in the queue
        // may have changed the stack by then.
        if (GetPreviousPageId() == -1) return;
        QueueCommand("prev_screen");
        return;
    }
    QueueCommand("goto_screen:" + std::to_string(id));
}

void MenuManager::ChangeScreen(int id) { QueueCommand("change_screen:" + std::to_string(id)); }

void MenuManager::QueueCommand(const std::string& command) {
    // rfind with position 0 can match only at the start, so this is a prefix test. The flag is
    // raised when the command is queued, not when it runs, so touches are already refused in
    // between.
    if (command.rfind("prev_screen", 0) == 0 || command.rfind("goto_screen:", 0) == 0 ||
        command.rfind("change_screen:", 0) == 0)
        m_navigationPending = true;
    m_commands.push_back(command);
}

void MenuManager::ProcessCommands() {
    if (m_commands.empty()) return;
    std::vector<std::string> commands;
    // The queue is swapped out first. A command queued by a page during execution lands in the
    // emptied member and waits for the next call, and the loop's iterators stay valid.
    commands.swap(m_commands);
    for (const std::string& command : commands) ExecuteCommand(command);
}

// Passes false so that the step finishes the moves without running queued commands; otherwise
// ExecuteCommand could start a further command in the middle of its own.
void MenuManager::RunInstantStep() { Update(kInstantStepMs, false); }

void MenuManager::ExecuteCommand(const std::string& command) {
    int id = 0;
    if (std::sscanf(command.c_str(), "goto_screen:%d", &id) == 1) {
        // A move still running is finished before the stack changes, because its end may itself
        // pop a page. The other two commands do the same.
        if (m_busyCount > 0) RunInstantStep();
        SetTargetPage(id);
    } else if (command == "prev_screen") {
        if (m_busyCount > 0) RunInstantStep();
        if (GetPreviousPageId() != -1)
            BeginBack();
        else
            m_navigationPending = false;
    } else if (std::sscanf(command.c_str(), "change_screen:%d", &id) == 1) {
        if (m_busyCount > 0) RunInstantStep();
        ReplacePage(id);
    }
}

void MenuManager::SetTargetPage(int id) {
    // "goto_screen:-1" is parsed like any other id and ends up here as a move back.
    if (id == -1) {
        BeginBack();
    } else if (id >= 0) {
        PushPage(FindPage(id));
    } else {
        // Nothing starts: the request is over.
        m_navigationPending = false;
    }
}

void MenuManager::PushPage(MenuPage* page) {
    // An unknown page, the current one, or one that lies deeper in the
    // stack (going back to it is PopToPage's job) starts nothing.
    if (!page || page == GetCurrentPage() || IsOnStack(page)) {
        m_navigationPending = false;
        return;
    }
    // The order matters: the page joins the stack before the loop, so it moves one slot along with
    // the pages already there, and OnEnter runs when it is already the current page.
    ++m_busyCount;
    TakePageSettings(page);
    m_stack.push_back(page);
    for (MenuPage* entry : m_stack) entry->MoveDeeper();
    page->OnEnter();
}

void MenuManager::PushPageNow(MenuPage* page) {
    if (page && page != GetCurrentPage()) {
        const std::size_t before = m_stack.size();
        PushPage(page);
        // PushPage may still refuse a page lying deeper in the stack. The size tells whether it
        // was taken, so the instant step runs only for a real push.
        if (m_stack.size() != before) RunInstantStep();
    } else {
        m_navigationPending = false;
    }
    m_redrawPages = true;
}

void MenuManager::ShowPage(int id) { PushPageNow(FindPage(id)); }

// A move that brings the pages behind forward: busy until it lands, every
// page of the stack moving, the deepest shown page drawn once more in 3D.
void MenuManager::StartMovingForward() {
    ++m_busyCount;
    for (MenuPage* entry : m_stack) entry->MoveForward();
    if (!m_flatMode)
        if (MenuPage* deepest = GetDeepestShownPage()) deepest->Draw();
}

// Only starts the move. The top page stays on the stack, and remains current, until PopPage takes
// it off.
void MenuManager::BeginBack() {
    // The stack never loses its last page this way.
    if (m_stack.size() < 2) {
        m_navigationPending = false;
        return;
    }
    StartMovingForward();
}

void MenuManager::GoBack() {
    if (m_stack.size() < 2) return;
    BeginBack();
    RunInstantStep();
    m_redrawPages = true;
}

// Ends a move begun by StartMovingForward: it takes back that call's m_busyCount increment, so the
// two must be paired. OnLeave runs while the page is still current, and the settings are taken
// after the pop so that they come from the page uncovered.
void MenuManager::PopPage() {
    MenuPage* page = GetCurrentPage();
    if (!page) return;
    page->OnLeave();
    m_stack.pop_back();
    if (!m_flatMode) {
        ReturnRenderTarget();
        ReturnQuad();
    }
    m_navigationPending = false;
    --m_busyCount;
    TakePageSettings(GetCurrentPage());
}

void MenuManager::PopToPage(int id) {
    const auto target = std::find_if(m_stack.begin(), m_stack.end(), [id](const MenuPage* p) { return p->GetId() == id; });
    // Without this exit the loop below would unwind the stack looking for a page that is not
    // there.
    if (target == m_stack.end()) return;
    while (GetCurrentPageId() != id) {
        const std::size_t before = m_stack.size();
        GoBack();
        // A page that cannot fly out (no anchors to fly between) is taken
        // off at once.
        if (m_stack.size() == before) PopPage();
    }
}

void MenuManager::ReplacePage(int id) {
    // An unknown page, or no page to replace, starts nothing. A page lying
    // deeper in the stack is not pushed a second time: the pages above it
    // but the removed one stay.
    MenuPage* page = FindPage(id);
    if (!page || GetCurrentPage() == nullptr) {
        m_navigationPending = false;
        return;
    }
    // With stack 10, 20, 30 and id 40, all entries move forward, 30 is popped and 40 is pushed,
    // which moves 10 and 20 deeper again: the result is 10, 20, 40. The busy count goes up, down
    // and up, leaving one move running. Replacing the current page by itself also works, since it
    // is off the stack when PushPage checks.
    StartMovingForward();
    PopPage();
    PushPage(page);
}

void MenuManager::ResetToPage(int id) {
    if (GetCurrentPageId() != id) ReplacePage(id);
}

void MenuManager::Start(bool now) {
    if (zorvex::video::IVideoDriver* driver = GetVideoDriver()) {
        driver->setFogColor(0, zorvex::video::SColor(0, 0, 0, 0));
        driver->setFogStartEnd(0, zorvex::core::vector2d<float>(100000.0f, 1000000.0f));
    }
    m_activeTouch = -1;
    const bool returning = MultiplayerReturnFlag != 0;
    if (m_stack.empty()) {
        if (MenuPage* start = FirstStartPage()) {
            // Coming back from multiplayer forces the instant push, because further pages are
            // stacked on top right below.
            if (now || OpenMenusWithoutTransition != 0 || returning)
                PushPageNow(start);
            else
                PushPage(start);
        }
    }
    if (!returning) return;
    // Each ShowPage lands before the next begins, so the stack looks as if the player had walked
    // there and Back retraces it. Online with room mode 1 gives start, 25, 26, 27, 28, 41; without
    // a lobby, or in another mode, 30 and 32 replace 41. Local or Wi-Fi mode is tested first and
    // wins over online.
    ShowPage(25);
    MpManager* mp = MpManager::GetInstance();
    if (mp && (mp->m_bLocalMode || mp->m_bWifiMode)) {
        ShowPage(39);
    } else if (mp && mp->m_bOnlineMode) {
        ShowPage(26);
        ShowPage(27);
        ShowPage(28);
        OnlineServices* online = GetOnlineServices();
        CLobbySkin* lobby = online ? online->m_lobbySkin : nullptr;
        if (lobby && lobby->GetRoomMode() == 1) {
            ShowPage(41);
        } else {
            ShowPage(30);
            ShowPage(32);
        }
    }
}

void MenuManager::ResetToStartPage(bool now) {
    m_renderTargetCursor = 0;
    m_quadCursor = 0;
    m_currentOverlay = -1;
    m_activatedId = -1;
    m_activeTouch = -1;
    // The stack must be empty before the push, or PushPage would refuse a start page already on
    // it. No PopPage runs here, which is why both pool cursors were set back to 0 above.
    m_stack.clear();
    for (MenuQuadSceneNode* quad : m_quads) quad->SetColor(zorvex::video::SColor(0, 255, 255, 255));
    MenuPage* start = FirstStartPage();
    if (now)
        PushPageNow(start);
    else
        PushPage(start);
}

// ---- per frame -----------------------------------------------------------------------------

namespace {
// The sprite layer's layout scaling is off for the manager's whole update,
// drawing and first loading step.
class SpriteScalingOff {
public:
    SpriteScalingOff() : m_previous(Sprite::GetLayoutScaleSwitch()) { Sprite::SetLayoutScaleSwitch(0); }
    // Restores the saved value instead of switching scaling on. Updates can nest, when a command
    // runs an instant step, and the inner one must leave scaling off for the outer.
    ~SpriteScalingOff() { Sprite::SetLayoutScaleSwitch(m_previous); }
    SpriteScalingOff(const SpriteScalingOff&) = delete;
    SpriteScalingOff& operator=(const SpriteScalingOff&) = delete;

private:
    std::uint8_t m_previous;
};
} // namespace

void MenuManager::Update(int dtMs, bool processCommands) {
    // With an empty stack nothing advances, the command queue and the fade included.
    if (!GetCurrentPage()) return;
    SpriteScalingOff scaling;
    GetCurrentPage()->ClearEvents();
    if (processCommands) ProcessCommands();
    // The page is fetched again because a command may just have changed the stack.
    if (MenuPage* page = GetCurrentPage()) page->Update(dtMs);
    if (!m_flatMode) {
        for (std::size_t i = static_cast<std::size_t>(ShownFrom()); i < m_stack.size(); ++i) {
            const std::size_t before = m_stack.size();
            m_stack[i]->UpdateTransition(dtMs);
            // A finished move back can pop a page inside UpdateTransition, which makes the loop's
            // index stale. The page now on top gets the time step and the loop stops.
            if (m_stack.size() != before) {
                if (MenuPage* current = GetCurrentPage()) current->UpdateTransition(dtMs);
                break;
            }
        }
    } else if (MenuPage* page = GetCurrentPage()) {
        page->UpdateTransition(dtMs);
    }
    if (MenuOverlay* overlay = CurrentOverlay()) overlay->Update(dtMs);
    UpdateFade(dtMs);
}

void MenuManager::Render() {
    MenuPage* page = GetCurrentPage();
    if (!page) return;
    SpriteScalingOff scaling;
    if (!m_flatMode) {
        // A requested redraw covers every shown page and puts each in its place. On other frames
        // only the current page is drawn, and those behind keep the image already in their render
        // targets.
        if (m_redrawPages) {
            RedrawShownPages();
            PlaceShownPages();
        } else {
            page->Draw();
        }
    } else {
        DrawInGameBackdrop();
        page->Draw();
    }
    if (MenuOverlay* overlay = CurrentOverlay()) overlay->Draw();
    if (!m_flatMode && m_foreground) DrawTitle();
    if (page->GetShowMoney()) {
        FormatMoneyText();
        DrawMoneyPanel();
    }
    if (page->GetShowPoints()) {
        FormatProgressTexts();
        DrawProgressPanel();
    }
    // Drawn last so that the fade covers pages, overlay and panels alike; at alpha 0 the scene is
    // left alone.
    if (m_fadeColour.getAlpha() != 0) {
        if (zorvex::video::IVideoDriver* driver = GetVideoDriver()) {
            driver->beginScene2D();
            DrawRect2D(m_fadeColour, m_fadeRect);
            driver->endScene2D();
        }
    }
}

void MenuManager::OnTouch(int type, int x, int y, int touchId) {
    MenuPage* page = GetCurrentPage();
    if (!page || !IsInputAllowed(false)) {
        // Forgetting the finger means that its later move and end events no longer match and are
        // ignored, even once input is allowed again.
        m_activeTouch = -1;
        return;
    }
    const auto fx = static_cast<float>(x);
    const auto fy = static_cast<float>(y);
    switch (type) {
    case 0:
        m_capturedId = -1;
        // One finger at a time: a second one is ignored until the first is lifted or cancelled.
        if (m_activeTouch >= 0) return;
        if (MenuOverlay* overlay = CurrentOverlay()) overlay->OnTouchBegan(fx, fy);
        if (MenuPage* current = GetCurrentPage()) current->OnTouchBegan(fx, fy);
        m_activeTouch = touchId;
        break;
    case 1:
        if (touchId != m_activeTouch) return;
        if (MenuOverlay* overlay = CurrentOverlay()) overlay->OnTouchMoved(fx, fy);
        if (MenuPage* current = GetCurrentPage()) current->OnTouchMoved(fx, fy);
        break;
    case 2:
        if (touchId == m_activeTouch) {
            if (MenuOverlay* overlay = CurrentOverlay()) overlay->OnTouchEnded(fx, fy);
            if (MenuPage* current = GetCurrentPage()) current->OnTouchEnded(fx, fy);
            m_activeTouch = -1;
        }
        m_capturedId = -1;
        break;
    default:
        break;
    }
}

void MenuManager::CancelTouch() {
    m_activeTouch = -1;
    // A held widget takes precedence over an activated one. It is put back to its state by kind:
    // sprites to state 2, buttons to state 1.
    const int id = m_pressedId >= 0 ? m_pressedId : m_activatedId;
    if (id >= 0) {
        if (MenuItem* item = FindItem(id)) {
            if (item->GetKind() == MenuItem::kKindSprite) {
                if (auto* sprite = dynamic_cast<MenuSprite*>(item)) sprite->SetState(2);
            } else if (item->GetKind() == MenuItem::kKindButton) {
                if (auto* button = dynamic_cast<MenuButton*>(item)) button->EnterState(1, true);
            }
        }
        if (IsInputAllowed(false)) {
            // The touch ends far off the screen, so that the release does not land on a widget
            // there. This is skipped while a widget is activated, since the ids are cleared only
            // afterwards and IsInputAllowed still refuses.
            if (MenuOverlay* overlay = CurrentOverlay()) overlay->OnTouchEnded(-1000.0f, -1000.0f);
            if (MenuPage* page = GetCurrentPage()) page->OnTouchEnded(-1000.0f, -1000.0f);
        }
    }
    m_pressedId = -1;
    m_capturedId = -1;
    m_activatedId = -1;
}

// ---- pools and redrawing -----------------------------------------------------------------

MrtPostEffect* MenuManager::TakeRenderTarget() {
    if (m_flatMode || m_renderTargets.empty()) return nullptr;
    if (m_renderTargetCursor >= m_renderTargets.size()) m_renderTargetCursor = 0;
    MrtPostEffect* target = m_renderTargets[m_renderTargetCursor];
    // The pool is a ring: three targets are handed out as 0, 1, 2, 0. The fourth request reuses
    // the oldest target. TakeQuad works the same way, and both cursors must advance together for a
    // page's target and quad to match.
    m_renderTargetCursor = (m_renderTargetCursor + 1) % static_cast<unsigned>(m_renderTargets.size());
    return target;
}

MenuQuadSceneNode* MenuManager::TakeQuad() {
    if (m_flatMode || m_quads.empty()) return nullptr;
    if (m_quadCursor >= m_quads.size()) m_quadCursor = 0;
    MenuQuadSceneNode* quad = m_quads[m_quadCursor];
    m_quadCursor = (m_quadCursor + 1) % static_cast<unsigned>(m_quads.size());
    return quad;
}

void MenuManager::ReturnRenderTarget() {
    if (m_flatMode || m_renderTargets.empty()) return;
    // Steps the ring back by one; nothing is freed. The cursor is unsigned, so 0 is first raised
    // to the size: with three targets it goes 0, 3, 2. Returns must therefore undo the latest
    // take.
    if (m_renderTargetCursor == 0) m_renderTargetCursor = static_cast<unsigned>(m_renderTargets.size());
    --m_renderTargetCursor;
}

void MenuManager::ReturnQuad() {
    if (m_flatMode || m_quads.empty()) return;
    if (m_quadCursor == 0) m_quadCursor = static_cast<unsigned>(m_quads.size());
    --m_quadCursor;
}

void MenuManager::RedrawShownPages() {
    for (std::size_t i = static_cast<std::size_t>(ShownFrom()); i < m_stack.size(); ++i) m_stack[i]->Draw();
    // Cleared once all shown pages are drawn, so a request costs one full redraw.
    m_redrawPages = false;
}

void MenuManager::PlaceShownPages() {
    for (std::size_t i = static_cast<std::size_t>(ShownFrom()); i < m_stack.size(); ++i) m_stack[i]->PlaceNow();
}

void MenuManager::SortQuadsByHeight() {
    // Only the draw-order list is sorted. m_quads must keep its order, because m_quadCursor
    // indexes it.
    auto& quads = m_quadsInDrawOrder;
    const std::size_t n = quads.size();
    // A bubble sort that puts the greatest Y first: heights 1, 3, 2 become 3, 1, 2 after the first
    // pass and 3, 2, 1 after the second. The strict comparison leaves equal heights in their
    // order, and an empty list does not enter the loop, so n - 1 is not evaluated for it.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t c = n - 1; c > i; --c)
            if (quads[c - 1]->getAbsolutePosition().Y < quads[c]->getAbsolutePosition().Y)
                std::swap(quads[c - 1], quads[c]);
}

// ---- widgets by id --------------------------------------------------------------------------

void MenuManager::SendCommandToItem(int id, const std::string& command, float arg) {
    // An id found in no page or overlay is ignored, here and in the two setters below.
    if (MenuItem* item = FindItem(id)) item->OnCommand(command, arg);
}

void MenuManager::SetItemVisible(int id, bool visible) {
    if (MenuItem* item = FindItem(id)) item->SetVisible(visible);
}

void MenuManager::SetItemEnabled(int id, bool enabled) {
    if (MenuItem* item = FindItem(id)) item->SetEnabled(enabled);
}
