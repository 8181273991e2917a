#pragma once
// The two widget trees of a menu screen. A MenuPage is drawn into an
// off-screen render target shown on a textured quad that flies between the
// menu scene's four anchor positions ("slots") in 3D mode, or straight onto
// the screen in flat mode; a MenuOverlay is a flat layer drawn over the
// scene. Both are MenuContainers: they own their children and fan the update,
// drawing, touches, commands and searches out to them.
#include <string>
#include <vector>

#include "menus/MenuItem.h"

class MrtPostEffect;
class MenuQuadSceneNode;

class MenuContainer : public MenuItem {
public:
    MenuContainer(int id, int kind);
    ~MenuContainer() override;

    void Init() override;
    // Delivers the queued commands to every child, then updates them.
    void Update(int dtMs) override;
    void Draw() override;
    // Children last to first; moves and ends go only to the captured child
    // while one holds the press.
    void OnTouchBegan(float x, float y) override;
    void OnTouchEnded(float x, float y) override;
    void OnTouchMoved(float x, float y) override;
    void CancelPress() override;
    void OnCommand(const std::string& text, float arg) override;
    void SetEnabled(bool enabled) override;
    void ClearEvents() override;
    MenuItem* FindById(int id) override;
    MenuItem* FindByIdAlt(int id) override;
    virtual void AddChild(MenuItem* child);
    // Takes the child off the list without destroying it.
    virtual void RemoveChild(MenuItem* child);

    void QueueCommand(const std::string& text) { m_commands.push_back(text); }
    const std::vector<MenuItem*>& GetChildren() const { return m_children; }
    const std::vector<std::string>& GetQueuedCommands() const { return m_commands; }

protected:
    // Sends a moved or ended touch to the captured child, or to all children.
    void RouteTouch(float x, float y, void (MenuItem::*event)(float, float));

    std::vector<MenuItem*> m_children;
    std::vector<std::string> m_commands;
};

class MenuPage : public MenuContainer {
public:
    // Registered with the menu manager when asked to.
    MenuPage(int id, bool registerPage, int kind);
    ~MenuPage() override;

    void SetLayout(const std::string& anchorName, int overlayId, int spriteRow, int layoutFrame, int layoutElement,
                   int enterAnim, int loopAnim, int exitAnim, int enterMusic, int leaveMusic);
    // Takes the layout and drawing sprites of its rows, then initialises the
    // children and starts its enter animation.
    void Init() override;
    void Update(int dtMs) override;
    void Draw() override;
    // "goto_screen:<id>" and "prev_screen" navigate; other texts go to the
    // children.
    void OnCommand(const std::string& text, float arg) override;
    void ClearEvents() override;

    // The manager pushed the page: fly in from slot 0 to slot 1 (borrowing a
    // render target and a quad in 3D mode).
    virtual void OnEnter();
    // The page reached the front from slot 0.
    virtual void OnArrived();
    // The manager removed the page.
    virtual void OnLeave();
    virtual void ExecuteCommand(const std::string& text);
    // Queues "prev_screen" (-1) or "goto_screen:<id>" for the next update.
    virtual void QueueNavigation(int pageId);
    virtual void UpdateTransition(int dtMs);
    // Maps a screen point into the page's own coordinates (render-target
    // pixels in 3D mode); false when the point misses the page.
    virtual bool ScreenToPage(float x, float y, float* outX, float* outY);

    // Places the quad for the current progress without advancing it.
    void PlaceNow();
    void MoveDeeper() { ++m_toSlot; }
    void MoveForward() { --m_toSlot; }
    void SetAnimState(int state);

    void SetStartPage(bool on) { m_startPage = on; }
    void SetBackgroundMode(int style) { m_backdropStyle = style; }
    void SetShowBanner(bool on) { m_foreground = on; }
    void SetShowMoney(bool on) { m_moneyPanel = on; }
    void SetShowPoints(bool on) { m_progressPanel = on; }

    bool IsStartPage() const { return m_startPage; }
    int GetOverlayId() const { return m_overlayId; }
    int GetBackgroundMode() const { return m_backdropStyle; }
    bool GetShowBanner() const { return m_foreground; }
    bool GetShowMoney() const { return m_moneyPanel; }
    bool GetShowPoints() const { return m_progressPanel; }
    int GetFromSlot() const { return m_fromSlot; }
    int GetToSlot() const { return m_toSlot; }
    int GetTransitionTime() const { return m_transitionTime; }
    bool IsAtFront() const { return m_fromSlot == 1 && m_toSlot == 1; }
    int GetAnimState() const { return m_animState; }
    int GetEnterMusic() const { return m_enterMusic; }
    int GetLeaveMusic() const { return m_leaveMusic; }
    const std::string& GetAnchorName() const { return m_anchorName; }
    MrtPostEffect* GetRenderTarget() const { return m_renderTarget; }
    MenuQuadSceneNode* GetQuad() const { return m_quad; }

    // The quad's alpha (0 to 1) at progress t between two slots.
    static float QuadAlpha(int fromSlot, int toSlot, float t);

private:
    // The progress of the current transition (0 to 1) with `dtMs` more,
    // moving the quad and fading it in 3D mode; false (nothing changed) when
    // an anchor of the two slots is missing.
    bool Place(int dtMs, float* progress);

    int m_layoutRow = 0;
    int m_drawingRow = 0;
    int m_layoutFrame = 2;
    int m_layoutElement = 0;
    int m_enterAnim = -1;
    int m_loopAnim = -1;
    int m_exitAnim = -1;
    int m_overlayId = -1;
    std::string m_anchorName = "slot0";
    bool m_startPage = false;
    MrtPostEffect* m_renderTarget = nullptr;
    MenuQuadSceneNode* m_quad = nullptr;
    int m_fromSlot = 0;
    int m_toSlot = 0;
    int m_transitionTime = 0;
    int m_animState = 0;
    int m_nextAnimState = 0;
    int m_backdropStyle = 0;
    bool m_foreground = false;
    int m_enterMusic = -1;
    int m_leaveMusic = -1;
    bool m_moneyPanel = false;
    bool m_progressPanel = false;
};

class MenuOverlay : public MenuContainer {
public:
    // Registered with the menu manager when asked to.
    MenuOverlay(int id, bool registerOverlay, int kind);
    // Between the driver's 2D begin and end, with the sprite draw settings
    // reset.
    void Draw() override;
};
