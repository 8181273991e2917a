#pragma once
// The main-menu loading state (screen 4): loads the garage scene, the menus
// and the menu sounds step by step behind the loading splash, starts the menu
// music, and on the run's first visit waits on a title screen with a blinking
// line until a release, before it hands over to the main menu (screen 5).
#include <cstdint>

#include "states/GameState.h"

class GameScene;

class GS_MenuMain_Load : public GameState {
public:
    static constexpr int kMenuMusic = 575;
    static constexpr int kTitleSound = 341;
    static constexpr int kTitleTextId = 0x4008E;

    const char* GetName() const override { return "GS_MenuMain_Load"; }
    void Enter() override;
    void Exit(bool leaving) override;
    void Update(int dtMs) override;
    void Render() override;
    void OnSceneCreated() override;
    void OnTouch(int type, int x, int y, int id) override;

    // The render draws the 3D scene while either flag is set.
    bool IsReady() const { return m_bLoading || m_bWaitingForTouch; }
    // The title text's opacity for an elapsed time: shown for the first
    // 501 ms of every second.
    static int TitleOpacity(std::uint32_t elapsedMs) { return elapsedMs % 1000 <= 500 ? 255 : 0; }
    std::uint32_t GetElapsed() const { return m_nElapsed; }

    bool m_bLoading = false;
    bool m_bWaitingForTouch = false;
    std::int32_t m_nLoadStep = 0;
    // Milliseconds after the load, over every visit.
    std::uint32_t m_nElapsed = 0;
    GameScene* m_pScene = nullptr;

private:
    static void LoadMenuSounds();
};
