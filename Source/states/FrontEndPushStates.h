#pragma once
// Three small states pushed over others: the about page with its credits
// (screen 35), the controls menu leading to the keyboard and gamepad
// screens (screen 31), and the notice that the multiplayer connection was
// lost (screen 77), which ends the multiplayer game.
#include "states/GameState.h"

class Sprite;

class GS_About : public GameState {
public:
    static constexpr const char* kKoreanTable = "Sprites/kr_about_table.bsprite";
    static constexpr const char* kKoreanTableTexture = "Sprites/kr_about_table.NOMIPMAP.NOPVR.tga";

    const char* GetName() const override { return "GS_About"; }
    void Enter() override;
    void Exit(bool leaving) override;
    void Update(int dtMs) override;
    void Render() override;

    // The Korean credits table while it is loaded.
    Sprite* m_pKoreanTable = nullptr;
};

class GS_Controls : public GameState {
public:
    // The back key waits this long after the counter was last cleared.
    static constexpr int kBackDelayMs = 500;

    const char* GetName() const override { return "GS_Controls"; }
    void Enter() override;
    void Update(int dtMs) override;

    // The lobby-closed message is up.
    bool m_bOnlineErrorShown = false;

private:
    // In online play: the lobby closing shows its message; its OK leaves
    // the lobby. True while the message is up.
    bool WatchLobby();
    void Back();
};

// In online play: once the lobby reports itself closed, its message on
// the message page (`shown` set); while the message is up, its OK button or
// `dismiss` leaves the lobby and goes back two pages to the multiplayer
// menus (screen 9 from a room this machine created, else 19), clearing the
// elapsed counter first when `resetCounter`. True while the message is up:
// the state does nothing else that frame.
bool WatchClosedLobby(bool& shown, bool dismiss, bool resetCounter);

class GS_ConnectionLost : public GameState {
public:
    const char* GetName() const override { return "GS_ConnectionLost"; }
    void Enter() override;
    void Exit(bool leaving) override;
    void Update(int dtMs) override;
};
