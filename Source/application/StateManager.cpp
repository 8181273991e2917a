/*
 * Keeps a stack of game states and drives the top one with updates, drawing and input. Screen ids
 * lead through the screen table to a registry entry holding the state and whether it is pushed
 * over the current one. The two change calls normally just record a request, and the stack moves
 * when ApplyPending runs; a later request replaces an earlier one. The stack holds plain pointers
 * and calls Exit on removal without deleting the state.
 */
#include "application/StateManager.h"

#include "application/ScreenIds.h"

StateManager::~StateManager() { PopAll(); }

GameState* StateManager::GetStateForScreen(int screenId) const {
    const ScreenInfo* row = GetScreenRow(screenId);
    if (!row || row->stateIndex < 0 || row->stateIndex >= kStateRegistrySize) return nullptr;
    return GetStateRegistry()[row->stateIndex].state;
}

bool StateManager::IsPushScreen(int screenId) const {
    const ScreenInfo* row = GetScreenRow(screenId);
    if (!row || row->stateIndex < 0 || row->stateIndex >= kStateRegistrySize) return false;
    return GetStateRegistry()[row->stateIndex].push;
}

void StateManager::ChangeState(int screenId) {
    if (!GetScreenRow(screenId)) return;
    m_pendingState = GetStateForScreen(screenId);
    // Going back unwinds the stack to the target state; an id without a table row is ignored
    // before anything is recorded.
    m_pendingOperation = kGoBack;
    m_pendingScreenId = screenId;
}

void StateManager::ChangeStateWithTransition(int screenId) {
    if (!GetScreenRow(screenId)) return;
    GameState* target = GetStateForScreen(screenId);
    GameState* top = GetTopState();
    int operation;
    // Tested first, so while no screen is current even the race load takes the first push and
    // clears nothing.
    if (m_currentScreenId == 0)
        operation = kFirstPush;
    else if (IsPushScreen(screenId))
        operation = kPush;
    else if (screenId == screenid::kRaceLoad)
        operation = kClearAndPush;
    else
        operation = kReplaceTop;
    // The state already on top serves the new screen too: only the id changes and a refresh bit is
    // set, with no Exit or Enter.
    if (target && target == top) {
        m_currentScreenId = screenId;
        top->m_nRefreshFlags |= 1u;
        return;
    }
    m_pendingScreenId = screenId;
    m_pendingState = target;
    m_pendingOperation = operation;
}

bool StateManager::ApplyPending() {
    if (m_pendingScreenId != 0) {
        m_currentScreenId = m_pendingScreenId;
        m_pendingScreenId = 0;
    }
    if (m_pendingOperation == kNone) return false;
    bool found = false;
    switch (m_pendingOperation) {
    case kReplaceTop:
        if (!m_stack.empty()) Pop(false);
        break;
    case kGoBack:
        // True means the target was found below and resumed. Otherwise the stack is now empty and
        // the target is pushed as new.
        found = Pop(true);
        break;
    case kClearAndPush:
        PopAll();
        break;
    default:
        break;
    }
    bool result = false;
    if (m_pendingState) {
        if (!found) {
            Push(m_pendingState);
        } else {
            m_stack.back()->Refresh(true);
            result = true;
        }
        m_pendingState = nullptr;
    }
    m_pendingOperation = kNone;
    return result;
}

void StateManager::Push(GameState* state) {
    if (!m_stack.empty()) m_stack.back()->Pause();
    m_stack.push_back(state);
    // Enter runs after the push, so the state is already on top while it sets itself up.
    state->Enter();
}

// Without goBack this removes one state and resumes nothing. With goBack it pops until the pending
// state is on top: from A, B, C with A pending, C and B exit and A resumes. The first top is
// popped before any comparison, so it cannot match in place.
bool StateManager::Pop(bool goBack) {
    while (!m_stack.empty()) {
        GameState* top = m_stack.back();
        top->Exit(!goBack);
        m_stack.pop_back();
        if (!goBack || m_stack.empty()) return false;
        if (m_stack.back() == m_pendingState) {
            m_stack.back()->Resume();
            return true;
        }
    }
    return false;
}

void StateManager::PopAll() {
    while (!m_stack.empty()) Pop(false);
}

bool StateManager::Update(int dtMs) {
    if (GameState* top = GetTopState()) top->Update(dtMs);
    return true;
}

void StateManager::Render() {
    if (GameState* top = GetTopState()) top->Render();
}

void StateManager::OnTouch(int type, int x, int y, int id) {
    if (GameState* top = GetTopState()) top->OnTouch(type, x, y, id);
}

void StateManager::OnKey(int kind, int player) {
    if (GameState* top = GetTopState()) top->OnKey(kind, player);
}

int GetCurrentStateId() {
    StateManager* manager = StateManager::Peek();
    // Screen id 0 stands for no current screen, and is also the answer when there is no manager.
    return manager ? manager->GetCurrentScreenId() : 0;
}

ScreenInfo* GetCurrentScreenRow() { return GetScreenRow(GetCurrentStateId()); }
