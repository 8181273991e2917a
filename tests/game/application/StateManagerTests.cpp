// The state stack: pushes, replaces, clears, go-backs and their call order.
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "application/StateManager.h"

using namespace apptest;
using Journal = std::vector<std::string>;

namespace {

// Requests screen changes from a StateManager and checks, call by call, what the states on its
// stack then receive. A request is normally only noted, and ApplyPending() carries it out, so most
// tests pair the two, often through Transition(). The states in the table log their calls as text
// into the shared journal, which Take() reads and empties. ChangeStateWithTransition() goes
// forward by replacing, pushing or clearing, while ChangeState() goes back to a state lower on the
// stack. The exit text tells them apart: forward exits unload the scene, go-back exits keep it.
class StateManagerTest : public ::testing::Test {
protected:
    // Goes to a screen the way Game::ChangeScreen does and applies it.
    bool Transition(int screen) {
        manager.ChangeStateWithTransition(screen);
        return manager.ApplyPending();
    }
    // The swap leaves the journal empty, so an expectation sees just the calls made since the
    // previous Take(). Tests call it after their set-up transitions for that reason.
    Journal Take() {
        Journal out;
        out.swap(journal);
        return out;
    }

    // The order of these members matters. The table keeps a pointer to the journal, and the
    // manager's destructor still calls Exit on stacked states, so the manager is declared last and
    // destroyed first.
    Journal journal;
    StateTable table{&journal};
    StateManager manager;
};

} // namespace

TEST_F(StateManagerTest, FirstChangePushesWithoutPausingAndAppliesAtTheNextFrame) {
    manager.ChangeStateWithTransition(kFirst);
    EXPECT_EQ(manager.GetPendingOperation(), StateManager::kFirstPush);
    EXPECT_EQ(manager.GetCurrentScreenId(), 0) << "the screen id changes at the apply step";
    EXPECT_TRUE(journal.empty());
    // False is the usual answer here; the tests expect true just where a go-back finds its state
    // lower on the stack and resumes it.
    EXPECT_FALSE(manager.ApplyPending());
    EXPECT_EQ(Take(), (Journal{"GS_First.Enter"}));
    EXPECT_EQ(manager.GetCurrentScreenId(), kFirst);
    EXPECT_EQ(manager.GetTopState(), &table[kFirst]);
    EXPECT_EQ(manager.GetPendingOperation(), StateManager::kNone);
}

TEST_F(StateManagerTest, OrdinaryScreenReplacesTheTopAndUnloadsItsScene) {
    Transition(kFirst);
    Take();
    EXPECT_FALSE(Transition(kMenu));
    EXPECT_EQ(Take(), (Journal{"GS_First.Exit(unload)", "GS_Menu.Enter"}));
    EXPECT_EQ(manager.GetDepth(), 1u);
}

TEST_F(StateManagerTest, PushScreenPausesTheStateBelow) {
    Transition(kFirst);
    Transition(kMenu);
    Take();
    // The overlay is a push screen, so the menu gets Pause instead of Exit and stays below it,
    // making the depth 2.
    EXPECT_FALSE(Transition(kOverlay));
    EXPECT_EQ(Take(), (Journal{"GS_Menu.Pause", "GS_Overlay.Enter"}));
    EXPECT_EQ(manager.GetDepth(), 2u);
}

TEST_F(StateManagerTest, ScreenFortySixClearsTheStackFirst) {
    Transition(kFirst);
    Transition(kMenu);
    Transition(kOverlay);
    Take();
    EXPECT_FALSE(Transition(kRaceLoad));
    // The clearing runs from the top down, and the menu is exited without being resumed first,
    // although the overlay above it has gone.
    EXPECT_EQ(Take(), (Journal{"GS_Overlay.Exit(unload)", "GS_Menu.Exit(unload)", "GS_Race_Load.Enter"}));
    EXPECT_EQ(manager.GetDepth(), 1u);
}

TEST_F(StateManagerTest, ChangingToTheTopStateOnlyRefreshesIt) {
    Transition(kFirst);
    Transition(kMenu);
    Take();
    // Another screen served by the same state.
    GetScreenRow(kOther)->stateIndex = GetScreenRow(kMenu)->stateIndex;
    // The comparison is between states, not screen ids: kOther now leads to the menu's state,
    // which is already on top, so no operation is left pending.
    manager.ChangeStateWithTransition(kOther);
    EXPECT_EQ(manager.GetCurrentScreenId(), kOther) << "applies at once";
    // The refresh is only noted as bit 0 of the flags; the journal stays empty because no state
    // method has been called.
    EXPECT_EQ(table[kMenu].m_nRefreshFlags & 1u, 1u);
    EXPECT_EQ(manager.GetPendingOperation(), StateManager::kNone);
    EXPECT_FALSE(manager.ApplyPending());
    EXPECT_TRUE(Take().empty());
}

TEST_F(StateManagerTest, GoBackTwoLevelsExitsWithoutUnloadingAndResumes) {
    Transition(kFirst);
    Transition(kMenu);
    Transition(kOverlay);
    // Made a push screen so that it lands above the overlay. The stack is then menu, overlay,
    // other, which puts the menu two levels down.
    GetStateRegistry()[GetScreenRow(kOther)->stateIndex].push = true;
    Transition(kOther);
    Take();
    manager.ChangeState(kMenu);
    EXPECT_TRUE(manager.ApplyPending());
    EXPECT_EQ(Take(), (Journal{"GS_Other.Exit(keep)", "GS_Overlay.Exit(keep)", "GS_Menu.Resume",
                               "GS_Menu.Refresh(true)"}));
    EXPECT_EQ(manager.GetCurrentScreenId(), kMenu);
}

TEST_F(StateManagerTest, GoBackToAStateNotOnTheStackEmptiesItAndPushes) {
    Transition(kFirst);
    Transition(kMenu);
    Transition(kOverlay);
    Take();
    manager.ChangeState(kRace);
    EXPECT_FALSE(manager.ApplyPending());
    // The search for kRace runs through the whole stack, so both states are gone before the new
    // one is entered, and the depth ends at 1 instead of 3.
    EXPECT_EQ(Take(), (Journal{"GS_Overlay.Exit(keep)", "GS_Menu.Exit(keep)", "GS_Race.Enter"}));
    EXPECT_EQ(manager.GetDepth(), 1u);
}

TEST_F(StateManagerTest, GoBackToTheTopStateReentersIt) {
    Transition(kFirst);
    Transition(kMenu);
    Transition(kOverlay);
    Take();
    manager.ChangeState(kOverlay);
    EXPECT_FALSE(manager.ApplyPending());
    // Being on top does not count as being found: the menu below is exited too, and the overlay
    // starts again with Enter, not Resume.
    EXPECT_EQ(Take(), (Journal{"GS_Overlay.Exit(keep)", "GS_Menu.Exit(keep)", "GS_Overlay.Enter"}));
}

TEST_F(StateManagerTest, OnlyTheLastRequestOfAFrameTakesEffect) {
    Transition(kFirst);
    Take();
    manager.ChangeStateWithTransition(kMenu);
    manager.ChangeState(kRace);
    manager.ChangeStateWithTransition(kOther);
    EXPECT_FALSE(manager.ApplyPending());
    // There is one pending request, and each new one overwrites it. The menu and the race get no
    // call at all, and the unloading exit shows that the last request's kind won as well as its
    // screen.
    EXPECT_EQ(Take(), (Journal{"GS_First.Exit(unload)", "GS_Other.Enter"}));
}

TEST_F(StateManagerTest, ForwardsFrameCallsToTheTopAndPopAllExitsEverything) {
    EXPECT_TRUE(manager.Update(5)) << "no state yet: nothing to forward";
    manager.Render();
    Transition(kFirst);
    Transition(kOverlay);
    Take();
    EXPECT_TRUE(manager.Update(16));
    manager.Render();
    manager.OnTouch(0, 1, 2, 3);
    manager.OnKey(2, 0);
    // The first state, paused under the overlay, receives none of these calls.
    EXPECT_EQ(Take(), (Journal{"GS_Overlay.Update", "GS_Overlay.Render", "GS_Overlay.Touch 0 1 2 3", "GS_Overlay.Key 2 0"}));
    // The 5 ms update made on the empty stack is not kept for later; the overlay sees just the 16.
    EXPECT_EQ(table[kOverlay].updates, (std::vector<int>{16}));
    manager.PopAll();
    EXPECT_EQ(Take(), (Journal{"GS_Overlay.Exit(unload)", "GS_First.Exit(unload)"}));
    EXPECT_EQ(manager.GetTopState(), nullptr);
}

TEST_F(StateManagerTest, ScreenWithoutAStateChangesOnlyTheScreenId) {
    Transition(kFirst);
    Take();
    // An id without a state gives a null pointer, so callers have to check before using the
    // result.
    EXPECT_EQ(manager.GetStateForScreen(77), nullptr);
    EXPECT_EQ(manager.GetStateForScreen(500), nullptr);
    EXPECT_FALSE(manager.IsPushScreen(-1));
    manager.ChangeStateWithTransition(77);
    EXPECT_FALSE(manager.ApplyPending());
    EXPECT_EQ(manager.GetCurrentScreenId(), 77);
}

TEST_F(StateManagerTest, DestructorExitsEveryStateWithItsScene) {
    {
        StateManager local;
        local.ChangeStateWithTransition(kFirst);
        local.ApplyPending();
        local.ChangeStateWithTransition(kOverlay);
        local.ApplyPending();
        // Drops the set-up calls while the local manager is still alive, so what the journal holds
        // after the block comes from its destructor alone.
        Take();
    }
    EXPECT_EQ(Take(), (Journal{"GS_Overlay.Exit(unload)", "GS_First.Exit(unload)"}));
}
