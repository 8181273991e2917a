#pragma once
// The stack of game states. Requests by screen id record one pending
// operation; ApplyPending, once per frame, carries it out with the states'
// enter, exit, pause, resume and refresh operations. The top of the stack is
// the current state.
#include <vector>

#include "application/services/Singleton.h"
#include "states/GameState.h"
#include "states/ScreenTable.h"

class StateManager : public ManagerSingleton<StateManager> {
public:
    enum Operation { kNone = -1, kFirstPush = 0, kPush = 1, kReplaceTop = 2, kClearAndPush = 3, kGoBack = 4 };

    StateManager() = default;
    ~StateManager() override;

    // Go back to the screen's state when it is on the stack, else empty the
    // stack and push it.
    void ChangeState(int screenId);
    void ChangeStateWithTransition(int screenId);
    // True only when a go-back found its state on the stack.
    bool ApplyPending();

    GameState* GetTopState() const { return m_stack.empty() ? nullptr : m_stack.back(); }
    int GetCurrentScreenId() const { return m_currentScreenId; }
    GameState* GetStateForScreen(int screenId) const;
    bool IsPushScreen(int screenId) const;

    bool Update(int dtMs);
    void Render();
    void OnTouch(int type, int x, int y, int id);
    void OnKey(int kind, int player);
    void PopAll();

    int GetPendingOperation() const { return m_pendingOperation; }
    GameState* GetPendingState() const { return m_pendingState; }
    int GetPendingScreenId() const { return m_pendingScreenId; }
    std::size_t GetDepth() const { return m_stack.size(); }

private:
    void Push(GameState* state);
    bool Pop(bool goBack);

    int m_pendingOperation = kNone;
    GameState* m_pendingState = nullptr;
    int m_pendingScreenId = 0;
    std::vector<GameState*> m_stack;
    int m_currentScreenId = 0;
};

// The current screen id of the game's state manager.
int GetCurrentStateId();
// The screen-table row of the current screen id (null when out of range).
ScreenInfo* GetCurrentScreenRow();
