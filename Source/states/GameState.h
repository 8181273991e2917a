#pragma once
// Base of every game state. The state on top of the state manager's stack
// owns the frame: it switches handler and scene when the screen changes,
// runs the scene, the handler, the scene manager's animation, the rewind
// history and the menus each frame, forwards touches and keys, and draws the
// handler, the menus and the performance overlay.
#include <cstdint>

#include "states/ScreenTable.h"
#include "zorvex/video/SColor.h"

namespace zorvex {
struct SEvent;
}

class GameStateHandler;

class GameState {
public:
    virtual const char* GetName() const = 0;
    virtual ~GameState() = default;
    virtual void Enter();
    virtual void Exit(bool leaving);
    virtual void Pause();
    virtual void Resume();
    virtual void Update(int dtMs);
    virtual void Render();
    virtual bool OnQueuedEvent(const zorvex::SEvent& event);
    virtual void OnSceneCreated();
    virtual void OnSceneUnload() {}
    virtual void Refresh(bool returning);
    virtual void OnRaceEnd(bool transition);
    virtual const char* GetSceneName() const;
    virtual const char* GetVideoName() const;
    virtual bool NeedsScene() const;
    virtual bool SceneNeedsLoad() const;
    virtual bool IsRewindBlocked() const { return true; }
    virtual void OnTouch(int type, int x, int y, int id);
    virtual void OnKey(int type, int player);

    bool IsNamed(const char* name) const;
    GameStateHandler* GetHandler() const { return m_pHandler; }
    void SetHandler(GameStateHandler* handler) { m_pHandler = handler; }

    void ReleaseScene();
    void EnsureScene();

    // Menu and multiplayer screens: leave for the local (13) or online (24)
    // error screen when the connection is gone.
    static void CheckWifiConnection();
    static void CheckOnlineConnection();

    GameStateHandler* m_pHandler = nullptr;
    // Bit 0: the state manager asks for a refresh at the next update.
    std::uint32_t m_nRefreshFlags = 0;
    bool m_bFirstUpdate = false;

protected:
    GameState() = default;
};

// The overlay's colour for a frame's load: primitives + 200 x draw calls.
zorvex::video::SColor PerformanceOverlayColour(std::uint32_t primitives, std::uint32_t drawCalls);
