/*
 * Keeps the state registry and the screen table as two fixed arrays for the whole program, handed
 * out as raw pointers.
 */
#include "application/services/GameState.h"

namespace {
StateRegistryEntry s_registry[kStateRegistrySize];
ScreenInfo s_screens[kScreenCount];
} // namespace

bool g_menuOverride = false;

StateRegistryEntry* GetStateRegistry() { return s_registry; }
ScreenInfo* GetScreenTable() { return s_screens; }

ScreenInfo* GetScreenRow(int screenId) {
    if (screenId < 0 || screenId >= kScreenCount) return nullptr;
    return &s_screens[screenId];
}

void ClearStateTables() {
    // Drops the state pointers without deleting the states.
    for (auto& entry : s_registry) entry = StateRegistryEntry{};
    for (auto& row : s_screens) row = ScreenInfo{};
}
