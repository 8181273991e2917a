/*
 * Passes updates, drawing, touches and commands down a tree of owned items; pages add animation,
 * navigation and slot movement, overlays a 2D scene of their own. A page drains the shared command
 * queue before the base update does, so that its navigation texts are recognised. A touch that
 * begins may record a captured child in the menu manager, and RouteTouch reads that id for later
 * moves and ends. OnEnter sets a page's slots and takes its quad and render target,
 * UpdateTransition then advances the transition time, and Draw and ScreenToPage use what OnEnter
 * took.
 */
#include "menus/MenuContainer.h"

#include <algorithm>
#include <cstdio>

#include "application/Game.h"
#include "menus/MenuManager.h"
#include "menus/MenuModel.h"
#include "menus/MenuVisual.h"
#include "render/MrtPostEffect.h"
#include "sound/SoundManager.h"
#include "ui/QuadSceneNodes.h"
#include "ui/Sprite.h"
#include "ui/UiHost.h"
#include "zorvex/video/IVideoDriver.h"

namespace {
MenuManager* Menus() { return MenuManager::Peek(); }
bool Is3D() {
    MenuManager* menus = Menus();
    return menus && menus->Is3DMode();
}
void PlayMusic(int track) {
    if (SoundManager* sound = SoundManager::Peek()) sound->PlayMusic(track, 0.1f);
}
} // namespace

// ---- MenuContainer -----------------------------------------------------------------

MenuContainer::MenuContainer(int id, int kind) : MenuItem(id, kind) {}

MenuContainer::~MenuContainer() {
    for (MenuItem* child : m_children) delete child;
}

void MenuContainer::Init() {
    for (MenuItem* child : m_children) child->Init();
}

void MenuContainer::Update(int dtMs) {
    if (!m_commands.empty()) {
        std::vector<std::string> commands;
        // Swapping into a local list lets a handler queue a new command while the loop runs: it
        // lands in the emptied member and waits for a later pass.
        commands.swap(m_commands);
        for (const std::string& command : commands)
            for (MenuItem* child : m_children) child->OnCommand(command, 0.0f);
    }
    for (MenuItem* child : m_children) child->Update(dtMs);
}

void MenuContainer::Draw() {
    if (!IsVisible()) return;
    for (MenuItem* child : m_children)
        if (child->IsVisible()) child->Draw();
}

void MenuContainer::OnTouchBegan(float x, float y) {
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        MenuItem* child = *it;
        child->OnTouchBegan(x, y);
        MenuManager* menus = Menus();
        // A child counts as captured only if its own handler has just made it the pressed item.
        // The loop does not stop there, so the remaining children still see the touch, and a later
        // one that takes the press replaces the captured id.
        if (menus && child->CapturesTouch() && menus->GetPressedId() == child->GetId())
            menus->SetCapturedId(child->GetId());
    }
}

void MenuContainer::RouteTouch(float x, float y, void (MenuItem::*event)(float, float)) {
    MenuManager* menus = Menus();
    const int captured = menus ? menus->GetCapturedId() : -1;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        // With no captured id (negative) the event reaches all the children. Otherwise only a
        // direct child with that id gets it, and if none matches the event is dropped.
        if (captured < 0) {
            ((*it)->*event)(x, y);
        } else if ((*it)->GetId() == captured) {
            ((*it)->*event)(x, y);
            return;
        }
    }
}

void MenuContainer::OnTouchEnded(float x, float y) { RouteTouch(x, y, &MenuItem::OnTouchEnded); }

void MenuContainer::OnTouchMoved(float x, float y) { RouteTouch(x, y, &MenuItem::OnTouchMoved); }

void MenuContainer::CancelPress() {
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) (*it)->CancelPress();
}

void MenuContainer::OnCommand(const std::string& text, float) {
    for (MenuItem* child : m_children) child->OnCommand(text, 0.0f);
}

void MenuContainer::SetEnabled(bool enabled) {
    MenuItem::SetEnabled(enabled);
    for (MenuItem* child : m_children) child->SetEnabled(enabled);
}

void MenuContainer::ClearEvents() {
    for (MenuItem* child : m_children) child->ClearEvents();
}

MenuItem* MenuContainer::FindById(int id) {
    if (id == GetId()) return this;
    for (MenuItem* child : m_children)
        if (MenuItem* found = child->FindById(id)) return found;
    return nullptr;
}

MenuItem* MenuContainer::FindByIdAlt(int id) {
    if (id == GetId()) return this;
    for (MenuItem* child : m_children)
        if (MenuItem* found = child->FindByIdAlt(id)) return found;
    return nullptr;
}

void MenuContainer::AddChild(MenuItem* child) {
    if (!child) return;
    // MenuItem's constructor calls this while the child is still only a MenuItem, so a virtual
    // call made on it here runs the base version, not the widget's override. The child must be
    // added just once, because the destructor deletes each list entry.
    child->SetParent(this);
    m_children.push_back(child);
}

void MenuContainer::RemoveChild(MenuItem* child) {
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    // The caller owns the child from here on. Its parent link is left as it was.
    if (it != m_children.end()) m_children.erase(it);
}

// ---- MenuPage ------------------------------------------------------------------------

MenuPage::MenuPage(int id, bool registerPage, int kind) : MenuContainer(id, kind) {
    m_visual = new MenuVisual(nullptr);
    if (registerPage)
        if (MenuManager* menus = Menus()) menus->RegisterPage(this);
}

MenuPage::~MenuPage() {
    delete m_visual;
    m_visual = nullptr;
}

void MenuPage::SetLayout(const std::string& anchorName, int overlayId, int spriteRow, int layoutFrame,
                         int layoutElement, int enterAnim, int loopAnim, int exitAnim, int enterMusic,
                         int leaveMusic) {
    m_anchorName = anchorName;
    m_overlayId = overlayId;
    m_layoutRow = spriteRow;
    m_drawingRow = spriteRow;
    m_layoutFrame = layoutFrame;
    m_layoutElement = layoutElement;
    m_enterAnim = enterAnim;
    m_loopAnim = loopAnim;
    m_exitAnim = exitAnim;
    m_enterMusic = enterMusic;
    m_leaveMusic = leaveMusic;
}

void MenuPage::Init() {
    MenuManager* menus = Menus();
    Sprite* layout = menus ? menus->GetSpriteForSet(m_layoutRow) : nullptr;
    Sprite* drawing = menus ? menus->GetSpriteForSet(m_drawingRow) : nullptr;
    m_visual->Setup(layout, drawing, m_layoutFrame, m_layoutElement);
    MenuContainer::Init();
    // Comes after Setup, since it starts an animation on the visual that Setup has just given its
    // sprites.
    SetAnimState(1);
}

void MenuPage::SetAnimState(int state) {
    m_animState = state;
    // Each state plays one animation and names the state that Update enters when it finishes: 1
    // (enter) leads to 2 (loop), 2 repeats itself, and 3 (exit) leads to 0, which plays animation
    // -1.
    switch (state) {
    case 1:
        m_visual->PlayAnimation(m_enterAnim, false);
        m_nextAnimState = 2;
        break;
    case 2:
        m_visual->PlayAnimation(m_loopAnim, true);
        m_nextAnimState = 2;
        break;
    case 3:
        m_visual->PlayAnimation(m_exitAnim, false);
        m_nextAnimState = 0;
        break;
    default:
        m_visual->PlayAnimation(-1, true);
        m_nextAnimState = 0;
        break;
    }
}

void MenuPage::Update(int dtMs) {
    m_visual->Update(dtMs);
    if (m_visual->IsFinished()) SetAnimState(m_nextAnimState);
    // Drained ahead of the base update, which would hand the texts straight to the children and
    // skip the navigation check in OnCommand.
    if (!m_commands.empty()) {
        std::vector<std::string> commands;
        commands.swap(m_commands);
        for (const std::string& command : commands) ExecuteCommand(command);
    }
    MenuContainer::Update(dtMs);
}

void MenuPage::Draw() {
    // A page still in slot 0 with no time elapsed has not begun to fly in, or has just finished
    // flying out, so nothing of it is drawn.
    if (m_fromSlot == 0 && m_transitionTime == 0) return;
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    const bool intoTarget = Is3D();
    if (intoTarget && !m_renderTarget) return;
    if (intoTarget) m_renderTarget->Bind(true);
    if (driver) driver->beginScene2D();
    m_visual->Draw(0, 0, 0);
    MenuContainer::Draw();
    if (driver) driver->endScene2D();
    if (intoTarget) m_renderTarget->Unbind();
}

void MenuPage::OnCommand(const std::string& text, float arg) {
    MenuManager* menus = Menus();
    int id = 0;
    // QueueNavigation(12) arrives here as "goto_screen:12" and sets page 12 as the target. A
    // navigation text is consumed even when there is no manager; it is not passed on to the
    // children.
    if (std::sscanf(text.c_str(), "goto_screen:%d", &id) == 1) {
        if (menus) menus->SetTargetPage(id);
    } else if (text == "prev_screen") {
        if (menus) menus->BeginBack();
    } else {
        MenuContainer::OnCommand(text, arg);
    }
}

void MenuPage::ExecuteCommand(const std::string& text) { OnCommand(text, 0.0f); }

void MenuPage::QueueNavigation(int pageId) {
    QueueCommand(pageId == -1 ? std::string("prev_screen") : "goto_screen:" + std::to_string(pageId));
}

void MenuPage::ClearEvents() {
    // The overlay is not one of the page's children, so the base call below would not reach it.
    if (m_overlayId >= 0)
        if (MenuManager* menus = Menus())
            if (MenuOverlay* overlay = menus->FindOverlay(m_overlayId)) overlay->ClearEvents();
    MenuContainer::ClearEvents();
}

void MenuPage::OnEnter() {
    m_fromSlot = 0;
    m_toSlot = 1;
    MenuManager* menus = Menus();
    if (menus && menus->Is3DMode()) {
        m_renderTarget = menus->TakeRenderTarget();
        if (m_renderTarget) m_renderTarget->Clear();
        m_quad = menus->TakeQuad();
        if (m_quad && m_renderTarget) {
            const zorvex::core::rect<float> area = m_renderTarget->GetDisplayRect();
            // Shifts the quad half its size left and up, so an 800 by 480 area gets (-400, 240).
            // ScreenToPage subtracts the same offset to get back to page coordinates.
            const zorvex::core::vector3df offset(-area.getWidth() / 2.0f, area.getHeight() / 2.0f, 0.0f);
            m_quad->SetQuad(m_renderTarget->GetTexture(), area, m_renderTarget->GetTexCoordRect(), offset);
        }
        if (m_quad) m_quad->setVisible(true);
    }
    SetAnimState(1);
}

void MenuPage::OnArrived() {
    if (MenuManager* menus = Menus()) {
        menus->SetNavigationPending(false);
        menus->EndTransition();
        menus->CancelTouch();
    }
}

void MenuPage::OnLeave() {
    if (MenuManager* menus = Menus()) menus->CancelTouch();
    if (m_leaveMusic != -1) PlayMusic(m_leaveMusic);
}

float MenuPage::QuadAlpha(int fromSlot, int toSlot, float t) {
    // Between slots 0 and 1 the quad simply fades in or out with t.
    if ((fromSlot == 0 && toSlot == 1) || (fromSlot == 1 && toSlot == 0)) return fromSlot < toSlot ? t : 1.0f - t;
    const float slots = static_cast<float>(MenuManager::kSlotCount - 2);
    const float bias = -0.95f;
    // p is the depth behind slot 1, counted in slots, for either direction of travel. With a
    // kSlotCount of 4 the divisor is 1.05: moving from 1 to 2, the alpha falls from 1 through
    // about 0.52 at t = 0.5 to about 0.05 on arrival, and it reaches 0 early in the move from 2 to
    // 3.
    const float p = fromSlot < toSlot ? static_cast<float>(fromSlot) - 1.0f + t : static_cast<float>(fromSlot) - 1.0f - t;
    return 1.0f - std::clamp(p / (slots + bias), 0.0f, 1.0f);
}

bool MenuPage::Place(int dtMs, float* progress) {
    MenuManager* menus = Menus();
    const bool threeD = menus && menus->Is3DMode();
    MenuModel* from = nullptr;
    MenuModel* to = nullptr;
    if (threeD) {
        from = menus->FindAnchor(m_fromSlot, m_anchorName);
        to = menus->FindAnchor(m_toSlot, m_anchorName);
        // Returns before any time is added, so the transition stands still until both anchors can
        // be found.
        if (!from || !to || !from->GetNode() || !to->GetNode()) return false;
    }
    // The slot being moved to decides the duration: 250 ms into a 1000 ms move gives t = 0.25. In
    // flat mode the duration is 0, so t is 1 at once and the transition completes on its first
    // update.
    const int duration = threeD ? to->GetMoveTime() : 0;
    m_transitionTime += dtMs;
    float t = 1.0f;
    if (duration > 0) t = std::clamp(static_cast<float>(m_transitionTime) / static_cast<float>(duration), 0.0f, 1.0f);
    if (threeD && m_quad) {
        const zorvex::core::CMatrix4<float> a = from->GetNode()->getRelativeTransformation();
        const zorvex::core::CMatrix4<float> b = to->GetNode()->getRelativeTransformation();
        zorvex::core::CMatrix4<float> m;
        // The matrices are blended entry by entry, so at t = 0.25 an entry going from 10 to 30
        // becomes 15, and t = 1 gives the target anchor's own placement.
        for (int i = 0; i < 16; ++i) m[i] = a[i] + (b[i] - a[i]) * t;
        m_quad->setRelativeTransformation(m);
        const float alpha = QuadAlpha(m_fromSlot, m_toSlot, t);
        m_quad->SetColor(zorvex::video::SColor(static_cast<zorvex::u32>(255.0f * alpha), 255, 255, 255));
    }
    *progress = t;
    return true;
}

void MenuPage::UpdateTransition(int dtMs) {
    // A page at rest has equal slots. One pushed past the last slot stays where it is until
    // MoveForward brings its target back into range.
    if (m_fromSlot == m_toSlot || m_toSlot >= MenuManager::kSlotCount) return;
    float t = 0.0f;
    if (!Place(dtMs, &t)) return;
    if (t < 1.0f) return;
    // Runs before m_fromSlot changes, so OnArrived still sees the page as coming from slot 0. If
    // MoveDeeper raised the target during the flight, the page has arrived all the same, but its
    // enter music is not played.
    if (m_fromSlot == 0 && m_toSlot > 0) OnArrived();
    if (m_fromSlot == 0 && m_toSlot == 1 && m_enterMusic != -1) PlayMusic(m_enterMusic);
    m_fromSlot = m_toSlot;
    m_transitionTime = 0;
    // Back in slot 0 the page has flown out. PopPage comes last, and no member is used after it.
    if (m_fromSlot == 0)
        if (MenuManager* menus = Menus()) menus->PopPage();
}

void MenuPage::PlaceNow() {
    if (!Is3D()) return;
    float t = 0.0f;
    Place(0, &t);
}

bool MenuPage::ScreenToPage(float x, float y, float* outX, float* outY) {
    MenuManager* menus = Menus();
    if (!menus || !menus->Is3DMode()) {
        *outX = x * uihost::UiScale();
        *outY = y * uihost::UiScale();
        return true;
    }
    if (!m_quad) return false;
    const zorvex::core::line3d<float> ray =
        menus->GetRayFromScreenPoint(zorvex::core::position2d<zorvex::s32>(static_cast<int>(x), static_cast<int>(y)),
                                     nullptr);
    float best = 3.4028235e38f;
    zorvex::core::vector3df hit;
    if (!menus->PickNode(m_quad, ray, best, nullptr, &hit)) return false;
    // Undoing the offset gives the point in the quad's position rectangle,
    // which is the render target's display rectangle: it starts left of 0
    // and is wider than the target, so it is scaled onto the target's pixels
    // through the texture rectangle the quad shows.
    const zorvex::core::vector3df& o = m_quad->GetOffset();
    float px = hit.X - o.X;
    float py = o.Y - hit.Y;
    if (m_renderTarget) {
        const zorvex::core::rect<float> area = m_renderTarget->GetDisplayRect();
        const zorvex::core::rect<float> tex = m_renderTarget->GetTexCoordRect();
        const zorvex::core::rect<zorvex::s32>& pixels = m_renderTarget->GetViewport();
        // Take an area 800 wide starting at -100, so the offset is -400. A hit at X = -100 gives
        // px = 300, which lies 400 / 800 = 0.5 across; with a texture range of 0 to 1 and a 640
        // pixel target the result is 320. An area with no width or height skips the scaling, which
        // would divide by zero.
        if (area.getWidth() != 0.0f && area.getHeight() != 0.0f) {
            const float u = tex.UpperLeftCorner.X + (px - area.UpperLeftCorner.X) / area.getWidth() * tex.getWidth();
            const float v = tex.UpperLeftCorner.Y + (py - area.UpperLeftCorner.Y) / area.getHeight() * tex.getHeight();
            px = u * static_cast<float>(pixels.getWidth());
            py = v * static_cast<float>(pixels.getHeight());
        }
    }
    *outX = px;
    *outY = py;
    return true;
}

// ---- MenuOverlay -----------------------------------------------------------------------

MenuOverlay::MenuOverlay(int id, bool registerOverlay, int kind) : MenuContainer(id, kind) {
    if (registerOverlay)
        if (MenuManager* menus = Menus()) menus->RegisterOverlay(this);
}

void MenuOverlay::Draw() {
    // The base call returns early for a hidden overlay, but the reset and the scene begin and end
    // still run.
    Sprite::ResetDrawSettings();
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    if (driver) driver->beginScene2D();
    MenuContainer::Draw();
    if (driver) driver->endScene2D();
}
