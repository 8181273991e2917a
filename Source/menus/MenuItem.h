#pragma once
// The base of everything shown in a menu screen: pages and overlays (the
// containers) and every widget kind. Each element has an id by which the game
// states, the menu manager and the containers find it, a kind code, a parent
// link, the enabled, visible and touch-capture flags and a pointer to its
// visual. The menu manager drives the whole tree through the virtual
// operations below every frame.
#include <string>

class MenuVisual;

class MenuItem {
public:
    // Kind codes the framework itself tests.
    static constexpr int kKindPage = 0;
    static constexpr int kKindOverlay = 1;
    static constexpr int kKindSprite = 3;
    static constexpr int kKindModel = 5;
    static constexpr int kKindButton = 14;
    // The first automatic id of a run.
    static constexpr int kFirstAutomaticId = 10000;

    // No parent (disabled), an automatic id.
    explicit MenuItem(int kind);
    // No parent (disabled); a negative id takes an automatic id.
    MenuItem(int id, int kind);
    // Enabled and added to `parent` (a container) through its AddChild;
    // without a parent, disabled.
    MenuItem(MenuItem* parent, int id, int kind);
    virtual ~MenuItem() = default;
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;

    virtual void Init() {}
    virtual void Update(int dtMs) = 0;
    virtual void Draw() {}
    // Screen pixels.
    virtual void OnTouchBegan(float x, float y) { (void)x, (void)y; }
    virtual void OnTouchEnded(float x, float y) { (void)x, (void)y; }
    virtual void OnTouchMoved(float x, float y) { (void)x, (void)y; }
    virtual void CancelPress() {}
    virtual void OnCommand(const std::string& text, float arg) { (void)text, (void)arg; }
    virtual void SetParent(MenuItem* parent) { m_parent = parent; }
    virtual void SetEnabled(bool enabled) { m_enabled = enabled; }
    virtual void SetVisible(bool visible) { m_visible = visible; }
    virtual void SetCapturesTouch(bool captures) { m_capturesTouch = captures; }
    // Clears the one-frame events (a tap flag, for instance) game states poll.
    virtual void ClearEvents() {}
    virtual MenuItem* FindById(int id) { return id == m_id ? this : nullptr; }
    // Only containers answer.
    virtual MenuItem* FindByIdAlt(int id) {
        (void)id;
        return nullptr;
    }

    int GetKind() const { return m_kind; }
    int GetId() const { return m_id; }
    MenuItem* GetParent() const { return m_parent; }
    MenuVisual* GetVisual() const { return m_visual; }
    bool IsEnabled() const { return m_enabled; }
    bool IsVisible() const { return m_visible; }
    bool CapturesTouch() const { return m_capturesTouch; }

    // The nearest ancestor (from the parent up) of that kind; null when none.
    MenuItem* FindAncestorOfKind(int kind) const;
    // The page this element lies on; null inside an overlay.
    MenuItem* GetOwnerPage() const { return FindAncestorOfKind(kKindPage); }
    // The parent's FindById; null without a parent.
    MenuItem* FindInParent(int id) const { return m_parent ? m_parent->FindById(id) : nullptr; }

    // The next automatic id (the counter runs for the whole process).
    static int PeekNextAutomaticId() { return s_nextId; }

protected:
    MenuVisual* m_visual = nullptr;

private:
    static int TakeId(int id) { return id < 0 ? s_nextId++ : id; }
    static inline int s_nextId = kFirstAutomaticId;

    int m_kind;
    int m_id;
    MenuItem* m_parent = nullptr;
    bool m_enabled = false;
    bool m_visible = true;
    bool m_capturesTouch = false;
};
