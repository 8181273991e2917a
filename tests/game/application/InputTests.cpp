// Touch slots, key-mask folding and the tilt filters.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

#include "input/AccelerometerFilter.h"
#include "input/KeyStateReceiver.h"
#include "input/TouchManager.h"

namespace {

// Keeps the reports in the order ProcessTouches makes them, so a test can compare whole sequences
// including slot numbers.
class RecordingTouches : public TouchManager {
public:
    void OnTouch(int type, int x, int y, int slot) override { calls.emplace_back(type, x, y, slot); }
    std::vector<std::tuple<int, int, int, int>> calls;
};

class RecordingKeys : public KeyStateReceiver {
public:
    // Kind 0 reports a press and kind 2 a release; a key that is merely held is not reported.
    void OnKey(int kind, int player) override { calls.emplace_back(kind, player); }
    std::vector<std::pair<int, int>> calls;
};

using Touch = std::tuple<int, int, int, int>;

} // namespace

// Types 0, 1 and 2 are begin, move and end. The caller's id 77 is translated to slot 0, the number
// the game sees.
TEST(TouchManagerTest, BeginMoveEndReportsTheSlotAndFreesIt) {
    RecordingTouches touches;
    touches.PushTouch(0, 10, 20, 77);
    touches.PushTouch(1, 11, 21, 77);
    touches.PushTouch(2, 12, 22, 77);
    EXPECT_TRUE(touches.calls.empty()) << "nothing happens before ProcessTouches";
    touches.ProcessTouches();
    EXPECT_EQ(touches.calls, (std::vector<Touch>{{0, 10, 20, 0}, {1, 11, 21, 0}, {2, 12, 22, 0}}));
    EXPECT_TRUE(touches.IsSlotFree(0));
    EXPECT_EQ(touches.GetActiveCount(), 0u);
    EXPECT_EQ(touches.GetQueuedCount(), 0u);
    // The coordinates outlive the touch: previous comes from the move at 11 and current from the
    // end at 22.
    EXPECT_EQ(touches.GetPreviousX(), 11);
    EXPECT_EQ(touches.GetCurrentY(), 22);
}

TEST(TouchManagerTest, SecondBeginForADownIdIsAMoveOnTheSameSlot) {
    RecordingTouches touches;
    touches.PushTouch(0, 1, 1, 5);
    touches.PushTouch(0, 2, 3, 9);
    // Id 5 is still down in slot 0, so this begin is reported as type 1 there and takes no third
    // slot.
    touches.PushTouch(0, 4, 4, 5);
    touches.ProcessTouches();
    EXPECT_EQ(touches.calls, (std::vector<Touch>{{0, 1, 1, 0}, {0, 2, 3, 1}, {1, 4, 4, 0}}));
    EXPECT_EQ(touches.GetActiveCount(), 2u);
}

TEST(TouchManagerTest, StrayMovesEndsAndUnknownTypesAreDropped) {
    RecordingTouches touches;
    // One valid touch first gives the coordinates known values: a dropped event that still stored
    // its position would turn the 5 into 100.
    touches.PushTouch(0, 5, 6, 1);
    touches.ProcessTouches();
    touches.calls.clear();
    // Id 42 never began, so its move and end have no slot, and types -1 and 7 are unknown.
    for (int type : {1, 2, -1, 7}) touches.PushTouch(type, 100, 200, 42);
    touches.ProcessTouches();
    EXPECT_TRUE(touches.calls.empty());
    EXPECT_EQ(touches.GetCurrentX(), 5);
    EXPECT_EQ(touches.GetPreviousX(), 0);
}

TEST(TouchManagerTest, SeventeenthTouchIsDroppedAndTheLowestFreeSlotIsReused) {
    RecordingTouches touches;
    // There are 16 slots, so ids 100 to 115 fill slots 0 to 15 and id 116 finds none.
    for (int id = 0; id < 17; ++id) touches.PushTouch(0, id, id, 100 + id);
    touches.ProcessTouches();
    ASSERT_EQ(touches.calls.size(), 16u);
    EXPECT_EQ(std::get<3>(touches.calls.back()), 15);
    touches.calls.clear();
    // Slot 5 is freed before slot 3, yet the new touch gets 3: the lowest number counts, not the
    // one freed first.
    touches.PushTouch(2, 0, 0, 105);
    touches.PushTouch(2, 0, 0, 103);
    touches.PushTouch(0, 9, 9, 500);
    touches.ProcessTouches();
    ASSERT_EQ(touches.calls.size(), 3u);
    EXPECT_EQ(touches.calls[2], (Touch{0, 9, 9, 3}));
}

// SetKeyState only records a change and returns null when there is nothing to record. Update then
// moves it into the masks and makes the report.
TEST(KeyStateReceiverTest, PressFoldsIntoHeldAndReportsOnce) {
    RecordingKeys keys;
    ASSERT_NE(keys.SetKeyState(1, 0x4, 0), nullptr);
    EXPECT_EQ(keys.GetKeyMask(1, 0), 0u) << "nothing is held before the update";
    keys.Update();
    EXPECT_EQ(keys.calls, (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_TRUE(keys.CheckKeyState(0, 0x4, 0));
    EXPECT_TRUE(keys.CheckKeyState(1, 0x4, 0));
    EXPECT_EQ(keys.SetKeyState(1, 0x4, 0), nullptr) << "a held key is not pressed again";
    keys.Update();
    EXPECT_FALSE(keys.CheckKeyState(0, 0x4, 0)) << "pressed lasts one frame";
    EXPECT_TRUE(keys.CheckKeyState(1, 0x4, 0));
    EXPECT_EQ(keys.calls.size(), 1u);
}

// A key changes at most once a frame: every change between two frames
// reaches the game, a second change of the same key one frame later.
TEST(KeyStateReceiverTest, EveryChangeBetweenTwoFramesReachesTheGameOneChangeAFrame) {
    // The masks and reports expected after one Update.
    struct Frame {
        std::uint32_t pressed, held, released;
        std::vector<std::pair<int, int>> calls;
    };
    struct Case {
        const char* description;
        bool heldBefore;
        std::vector<int> events;  // down flags of key 0x1, in order, before the first update
        std::vector<const char*> recorded;  // "y" or "n" per event
        std::vector<Frame> frames;
    };
    // In the third row the press shows in frame one. The release and the second press then cancel
    // out, so frame two has the key held with no report. In the fifth row the same happens the
    // other way round: after the first release, the press and release cancel.
    const Case cases[] = {
        {"a release of a key not held is ignored", false, {0}, {"n"}, {{0, 0, 0, {}}}},
        {"a tap: pressed in the next frame, released in the one after", false, {1, 0}, {"y", "y"},
         {{1, 1, 0, {{0, 0}}}, {0, 0, 1, {{2, 0}}}, {0, 0, 0, {}}}},
        {"a tap and a press again: the key stays down", false, {1, 0, 1}, {"y", "y", "y"},
         {{1, 1, 0, {{0, 0}}}, {0, 1, 0, {}}}},
        {"a held key released and pressed again: released, then pressed", true, {0, 1}, {"y", "y"},
         {{0, 0, 1, {{2, 0}}}, {1, 1, 0, {{0, 0}}}, {0, 1, 0, {}}}},
        {"a held key released, pressed and released again: released once", true, {0, 1, 0},
         {"y", "y", "y"}, {{0, 0, 1, {{2, 0}}}, {0, 0, 0, {}}}},
        {"a repeated press of a held key is ignored", true, {1}, {"n"}, {{0, 1, 0, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        RecordingKeys keys;
        if (c.heldBefore) {
            // The earlier press gets its own Update, so the key is truly held and not merely
            // waiting when the events begin.
            keys.SetKeyState(1, 0x1, 0);
            keys.Update();
            keys.calls.clear();
        }
        for (std::size_t i = 0; i < c.events.size(); ++i)
            EXPECT_EQ(keys.SetKeyState(c.events[i], 0x1, 0) != nullptr, c.recorded[i][0] == 'y') << "event " << i;
        EXPECT_EQ(keys.GetKeyMask(KeyStateReceiver::kHeld, 0), c.heldBefore ? 0x1u : 0u)
            << "nothing changes before the update";
        for (std::size_t f = 0; f < c.frames.size(); ++f) {
            keys.Update();
            const Frame& frame = c.frames[f];
            EXPECT_EQ(keys.GetKeyMask(KeyStateReceiver::kPressed, 0), frame.pressed) << "frame " << f;
            EXPECT_EQ(keys.GetKeyMask(KeyStateReceiver::kHeld, 0), frame.held) << "frame " << f;
            EXPECT_EQ(keys.GetKeyMask(KeyStateReceiver::kReleased, 0), frame.released) << "frame " << f;
            EXPECT_EQ(keys.calls, frame.calls) << "frame " << f;
            // Cleared after every frame, so each row lists only the reports of its own frame.
            keys.calls.clear();
        }
    }
}

// The one-change-a-frame rule holds per key: two different keys change in the same Update. Kind 0
// comes before kind 2, and only 0x2 stays held.
TEST(KeyStateReceiverTest, PressAndReleaseOfDifferentKeysInOneFrameReportPressFirst) {
    RecordingKeys keys;
    keys.SetKeyState(1, 0x1, 0);
    keys.Update();
    keys.calls.clear();
    keys.SetKeyState(1, 0x2, 0);
    keys.SetKeyState(0, 0x1, 0);
    keys.Update();
    EXPECT_EQ(keys.calls, (std::vector<std::pair<int, int>>{{0, 0}, {2, 0}}));
    EXPECT_EQ(keys.GetKeyMask(1, 0), 0x2u);
}

TEST(KeyStateReceiverTest, CheckRejectsZeroAndNegativeMasksAndResetClears) {
    RecordingKeys keys;
    keys.SetKeyState(1, 0x80000001u, 0);
    keys.Update();
    EXPECT_FALSE(keys.CheckKeyState(1, 0, 0));
    // Both bits are held, but as a signed value the mask is negative and is rejected. Bit 0 asked
    // for alone is found.
    EXPECT_FALSE(keys.CheckKeyState(1, static_cast<std::int32_t>(0x80000001u), 0));
    EXPECT_TRUE(keys.CheckKeyState(1, 1, 0));
    EXPECT_FALSE(keys.CheckKeyState(5, 1, 0)) << "unknown kind";
    EXPECT_EQ(keys.SetKeyState(1, 0x10, 3), nullptr) << "only player 0 exists";
    keys.Reset();
    EXPECT_EQ(keys.GetKeyMask(1, 0), 0u);
    EXPECT_EQ(keys.GetKeyMask(0, 0), 0u);
}

// When x is 0 the angle is plus or minus a quarter turn, and its sign comes from the angle being
// replaced: positive gives plus, zero or negative gives minus. The same kind of sample can thus
// give either result, depending on the one before.
TEST(AccelerometerFilterTest, FreshFilterAndAngleRules) {
    const float halfPi = 3.14159265f / 2;
    AccelerometerFilter filter;
    for (const AnglePair& pair : filter.angles) EXPECT_NEAR(pair.angle, -halfPi, 1e-6);
    filter.Update(1, 0, 0);
    EXPECT_NEAR(filter.angles[0].angle, 0.0f, 1e-6);
    filter.Update(0, 0, 0);
    EXPECT_NEAR(filter.angles[0].angle, -halfPi, 1e-6) << "the replaced angle 0 is not positive";
    filter.Update(1, 1, 0);
    EXPECT_GT(filter.angles[0].angle, 0.0f);
    // The sample before, (1, 1, 0), left a positive angle, so x = 0 now gives plus a quarter turn.
    filter.Update(0, 1, 0);
    EXPECT_NEAR(filter.angles[0].angle, halfPi, 1e-6);
    EXPECT_EQ(filter.previous[0], 1.0f);
}

TEST(AccelerometerFilterTest, RangeOnlyWidens) {
    AccelerometerFilter filter;
    filter.Update(-2, 3, 1);
    // This sample lies inside the range already seen and changes no bound.
    filter.Update(-1, 1, 0.5f);
    EXPECT_EQ(filter.minimum[0], -2.0f);
    EXPECT_EQ(filter.maximum[1], 3.0f);
    EXPECT_EQ(filter.maximum[2], 1.0f);
    // The y samples were 3 and 1, so a minimum of 0 shows that the range starts from zero and not
    // from the first sample.
    EXPECT_EQ(filter.minimum[1], 0.0f);
    // A value that is not greater than the stored minimum replaces it, so a
    // NaN sample becomes both bounds of its axis.
    filter.Update(std::nanf(""), 0, 0);
    EXPECT_TRUE(std::isnan(filter.minimum[0]));
    EXPECT_TRUE(std::isnan(filter.maximum[0]));
}

TEST(AccelerometerFilter2Test, AttitudesAreStoredOutOfArgumentOrder) {
    AccelerometerFilter2 filter;
    // Six different values reveal any mix-up: the fourth argument goes to attitude 0, the fifth to
    // 2 and the sixth to 1.
    filter.Update(1, 2, 3, 10, 20, 30);
    filter.Update(1, 2, 3, 11, 25, 30);
    EXPECT_EQ(filter.attitude[0].angle, 11.0f);
    EXPECT_EQ(filter.attitude[2].angle, 25.0f);
    EXPECT_EQ(filter.attitude[1].angle, 30.0f);
    EXPECT_EQ(filter.AttitudeChange1(), 1.0f);
    // The difference between the last two values of the fifth argument: 25 - 20 = 5.
    EXPECT_EQ(filter.AttitudeChange3(), 5.0f);
}

// A second-order section needs two earlier samples, so the first two pass unchanged and only the
// third is filtered.
TEST(ButterworthLowPassTest, PassesTheFirstTwoSamplesThenFilters) {
    ButterworthLowPass section;
    section.SetCoefficients(5.0f, 60.0f, 0);
    EXPECT_EQ(section.Process(3.0f), 3.0f);
    EXPECT_EQ(section.Process(-1.0f), -1.0f);
    EXPECT_NE(section.Process(10.0f), 10.0f);
    // Unity gain at rest: a constant input settles at itself.
    float out = 0;
    // 500 rounds give the jump to 10 time to die away from the filter's history.
    for (int i = 0; i < 500; ++i) out = section.Process(1.0f);
    EXPECT_NEAR(out, 1.0f, 1e-3);
    // The middle input weight is twice the first, as usual for a second-order low-pass.
    EXPECT_NEAR(section.b1, 2 * section.b0, 1e-7);
}
