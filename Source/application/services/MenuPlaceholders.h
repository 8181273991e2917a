#pragma once
// Stand-ins for the menu screens and widgets not built yet, and the game
// flow's bytes the menu manager reads when it starts. The menu framework
// itself is real (menus/).
#include <cstdint>

#include "menus/MenuItem.h"

// The message page's text widget.
class MenuScrollText {
public:
    void SetStringId(int textId) { m_textId = textId; }
    int GetStringId() const { return m_textId; }

private:
    int m_textId = 0;
};

// The front-end screens' container: builds no screen yet.
class FrontEndMenuScreens {
public:
    virtual ~FrontEndMenuScreens() = default;
    void Build(int screenId) { (void)screenId; }
    void Finish() {}
    // Deletes the slot models registered with the menu manager (recorded).
    void ReleaseSlotModels();
    // Binds the menu slots to the garage scene's dummy nodes (recorded).
    void AttachSlotsToScene();
    MenuScrollText* m_messageBoxText = nullptr;
};

// The in-game screens' container: builds no screen yet; the four flat-mode
// anchors are made.
class InGameMenuScreens {
public:
    virtual ~InGameMenuScreens() = default;
    void Build(int screenId) { (void)screenId; }
    // Four anchors named "slot0" on the default model, registered with the
    // menu manager.
    void CreateSlotModels();
};

// The animated sprite button (kind 3): its state only.
class MenuSprite : public MenuItem {
public:
    MenuSprite(MenuItem* parent, int id, int kind) : MenuItem(parent, id, kind) {}
    void Update(int) override {}
    virtual void SetState(int state) { m_state = state; }
    int GetState() const { return m_state; }

private:
    int m_state = 0;
};

// The button (kind 14): its state only.
class MenuButton : public MenuItem {
public:
    MenuButton(MenuItem* parent, int id, int kind) : MenuItem(parent, id, kind) {}
    void Update(int) override {}
    void EnterState(int state, bool force) {
        (void)force;
        m_state = state;
    }
    int GetState() const { return m_state; }

private:
    int m_state = 0;
};

// Set when a multiplayer race returns to the multiplayer menus.
extern std::uint8_t MultiplayerReturnFlag;
// The menus open their start page without a transition while set.
extern std::uint8_t OpenMenusWithoutTransition;
