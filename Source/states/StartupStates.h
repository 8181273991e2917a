#pragma once
// The three states between the game's creation and the main-menu loading:
// a blank tenth of a second that loads the fonts (screen 1), a one-frame
// stand-in for the intro movie the shell has already played (screen 2) and
// the studio's logo with one line of text for four seconds (screen 3).
#include "states/GameState.h"

class Sprite;

class GS_Init : public GameState {
public:
    const char* GetName() const override { return "GS_Init"; }
    void Enter() override;
    void Update(int dtMs) override;
    void Render() override;
    int GetElapsed() const { return m_nElapsed; }

private:
    int m_nElapsed = 0;
};

class GS_Video : public GameState {
public:
    const char* GetName() const override { return "GS_Video"; }
    void Enter() override;
    void Exit(bool leaving) override;
    void Update(int dtMs) override;
    void Render() override;
};

class GS_SolvaneLogo : public GameState {
public:
    static constexpr const char* kLogoSprite = "Sprites/solvane_logo.bsprite";
    static constexpr int kShowMs = 4000;
    static constexpr int kTextId = 0x4016B;

    const char* GetName() const override { return "GS_SolvaneLogo"; }
    void Enter() override;
    void Exit(bool leaving) override;
    void Update(int dtMs) override;
    void Render() override;
    // The logo cannot be skipped: no touch reaches anyone.
    void OnTouch(int, int, int, int) override {}
    int GetElapsed() const { return m_nElapsed; }
    Sprite* GetLogo() const { return m_pLogo; }

private:
    int m_nElapsed = 0;
    float m_fFrameWidth = 0.0f;
    float m_fFrameHeight = 0.0f;
    Sprite* m_pLogo = nullptr;
};
