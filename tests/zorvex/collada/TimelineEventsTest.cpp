// The animators' timeline (clips, looping, speed factor, jumps, ranges) and
// the events manager over a database's event track.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ColladaTestSupport.h"
#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/collada/CEventsManager.h"
#include "zorvex/collada/CTimelineController.h"

using namespace zorvex;
using namespace zorvex::collada;
using namespace testsupport;
using colladatest::ManagerFixture;

namespace {

// ---- timeline ------------------------------------------------------------------

struct Timeline {
    // Passing false adopts the reference the new object already holds instead of adding one, so
    // the pointer's destructor releases the last reference.
    boost::intrusive_ptr<CTimelineController> timeline{new CTimelineController(), false};
    int callbacks = 0;

    // The default clip runs from 1000 to 3000 ms, so its length is 2000. The wrap results expected
    // in the tests are worked out from these numbers. Selecting clip 0 also puts the current time
    // at the clip's start.
    explicit Timeline(std::vector<CTimelineController::SClip> clips = {{"walk", 1000, 3000}}) {
        timeline->setClipTable(std::move(clips));
        timeline->setCurrentClip(0);
        // The timeline keeps the address of this object's counter, so a Timeline must stay where
        // it was built. A copy would share the controller, and the callback would still count in
        // the first object.
        timeline->setEndCallback([](scene::ITimelineController*, void* data) { ++*static_cast<int*>(data); },
                                 &callbacks);
    }
    // The arguments are absolute readings of the scene clock, not steps. The timeline moves by the
    // difference between two readings, so a second call to play must go on from the last reading
    // of the first.
    std::vector<s32> play(std::initializer_list<s32> sceneTimes) {
        std::vector<s32> out;
        for (s32 t : sceneTimes) {
            const s32 result = timeline->update(t);
            EXPECT_EQ(result, timeline->getCurrentTime());
            out.push_back(result);
        }
        return out;
    }
};

TEST(TimelineController, LoopWrapsInsideTheClipAndCallsBackOnEveryWrap) {
    Timeline t;
    EXPECT_EQ(t.timeline->getCurrentTime(), 1000);
    // The first update only records the scene clock; 3500 wraps to 1500.
    EXPECT_EQ(t.play({0, 1500, 2500}), (std::vector<s32>{1000, 2500, 1500}));
    EXPECT_EQ(t.callbacks, 1);
    // Reading 2500 again is a step of zero. The next step is 2000, exactly one clip length, so
    // 1500 becomes 3500 and wraps back to 1500. The time looks unchanged, but the callback count
    // shows the wrap.
    EXPECT_EQ(t.play({2500, 4500}), (std::vector<s32>{1500, 1500}));
    EXPECT_EQ(t.callbacks, 2);
}

TEST(TimelineController, LoopOffStopsAtTheEdgeAndCallsBackOnce) {
    Timeline t;
    t.timeline->setLoop(false);
    // At reading 2500 the time would be 3500 and is held at 3000, which fires the callback. The
    // two later steps push against the same edge without firing it again.
    EXPECT_EQ(t.play({0, 1500, 2500, 3000, 9000}), (std::vector<s32>{1000, 2500, 3000, 3000, 3000}));
    EXPECT_EQ(t.callbacks, 1);
    EXPECT_TRUE(t.timeline->isEndReached());
    // A jump makes the next stop call back again.
    t.timeline->jumpTo(2900);
    // The clock stood at 9000 already, so the jumped time shows unchanged. The next 200 ms would
    // give 3100, which is past the end and stops at 3000.
    EXPECT_EQ(t.play({9000, 9200}), (std::vector<s32>{2900, 3000}));
    EXPECT_EQ(t.callbacks, 2);
}

TEST(TimelineController, ReachingAnEdgeExactlyIsNotPassingIt) {
    // Forward onto the clip's end, then backward onto its start: no wrap,
    // no callback, looping or not.
    for (bool loop : {true, false}) {
        SCOPED_TRACE(loop);
        Timeline t;
        t.timeline->setLoop(loop);
        // 1000 + 2000 lands on 3000 itself. An edge test that counted equality as passing would
        // wrap here or report the end.
        EXPECT_EQ(t.play({0, 2000}), (std::vector<s32>{1000, 3000}));
        EXPECT_EQ(t.callbacks, 0);
        EXPECT_FALSE(t.timeline->isEndReached());
        // The clock goes from 2000 back to 0, so the step is -2000 and the time lands exactly on
        // the clip's start.
        EXPECT_EQ(t.play({0}), (std::vector<s32>{1000}));
        EXPECT_EQ(t.callbacks, 0);
    }
}

TEST(TimelineController, SpeedFactorScalesAndReverses) {
    Timeline half;
    half.timeline->setScale(0.5f);
    EXPECT_EQ(half.play({0, 100}), (std::vector<s32>{1000, 1050}));
    // The delta is in seconds and already scaled: 0.1 s times 0.5.
    EXPECT_EQ(half.timeline->getLastDelta(), 0.05f);

    // Backwards from the clip start: the first step passes the start and
    // wraps to just before the end.
    Timeline back;
    back.timeline->setScale(-1.f);
    // 1000 - 100 gives 900, which is 100 short of the start, so the time becomes 3000 - 100 =
    // 2900.
    EXPECT_EQ(back.play({0, 100}), (std::vector<s32>{1000, 2900}));
    EXPECT_EQ(back.callbacks, 1);
    // The reported delta is positive although the time ran backwards.
    EXPECT_NEAR(back.timeline->getLastDelta(), 0.1f, 1e-6f);

    // The scene clock running backwards is a backward step too.
    Timeline rewind;
    EXPECT_EQ(rewind.play({0, 1000, 500}), (std::vector<s32>{1000, 2000, 1500}));
    EXPECT_EQ(rewind.callbacks, 0);
}

TEST(TimelineController, JumpsAreNotClampedUntilTheNextUpdate) {
    Timeline t;
    t.play({0});
    t.timeline->jumpTo(2999);
    // The clock went from 0 to 400, yet the time stays at 2999. The first update after a jump only
    // records the clock again, so time that passed before the jump is not added.
    EXPECT_EQ(t.play({400, 400}), (std::vector<s32>{2999, 2999}));
    t.timeline->jumpTo(5000);
    // 5000 lies outside the clip and is reported as it is. The update below brings it back into
    // the range, and that counts as a wrap for the callback.
    EXPECT_EQ(t.timeline->getCurrentTime(), 5000);
    // 1000 ms + fmodf(2.0, 2.0) s.
    EXPECT_EQ(t.play({700}), (std::vector<s32>{1000}));
    EXPECT_EQ(t.callbacks, 1);
}

TEST(TimelineController, MillisecondsAreTruncated) {
    // The clip is long enough that neither edge can affect the rounding checked here.
    Timeline t({{"long", 0, 100000}});
    t.timeline->jumpTo(2000);
    t.timeline->setScale(0.9f);
    // 2.0 s + 0.0009 s: 2000, not 2001.
    EXPECT_EQ(t.play({0, 1}), (std::vector<s32>{2000, 2000}));
    // The fraction survives between updates: 2.0 s plus twice 0.0009 s is 2.0018 s, which
    // truncates to 2001. Adding to the truncated 2000 would give 2000 again.
    EXPECT_EQ(t.play({2}), (std::vector<s32>{2001}));
}

TEST(TimelineController, RangesWithAndWithoutAClipTable) {
    Timeline clips;
    // With a clip table present the current clip sets the range, so the values passed here are not
    // taken.
    clips.timeline->setRange(0, 500, false);
    EXPECT_EQ(clips.timeline->getRangeStart(), 1000);
    EXPECT_EQ(clips.timeline->getRangeEnd(), 3000);
    clips.timeline->setRange(0, 500, true); // jumps to the clip's start
    EXPECT_EQ(clips.timeline->getCurrentTime(), 1000);

    boost::intrusive_ptr<CTimelineController> plain(new CTimelineController(), false);
    EXPECT_EQ(plain->getClipCount(), 0);
    EXPECT_EQ(plain->getClipStart(0), 0);
    EXPECT_EQ(plain->getCurrentClipLength(), 0);
    EXPECT_EQ(plain->getClipName(0), nullptr);
    EXPECT_EQ(plain->getClipIndex("walk"), -1);
    plain->setCurrentClip(0); // ignored
    // Without a table the range is taken as given, and the last argument moves the time to its
    // start.
    plain->setRange(500, 2500, true);
    EXPECT_EQ(plain->getRangeStart(), 500);
    EXPECT_EQ(plain->getRangeEnd(), 2500);
    EXPECT_EQ(plain->getCurrentTime(), 500);
    EXPECT_EQ(plain->update(0), 500);
    // 500 + 2500 is 3000, which is 500 past the end at 2500, so the time becomes 500 + 500.
    EXPECT_EQ(plain->update(2500), 1000); // 3000 wraps
}

TEST(TimelineController, ClipSelection) {
    // The first and last names differ only in case. Lookup ignores case and answers with the first
    // match, so the third clip can be selected only by index.
    Timeline t({{"Idle", 0, 400}, {"run", 500, 900}, {"IDLE", 1000, 1400}});
    EXPECT_EQ(t.timeline->getClipCount(), 3);
    EXPECT_EQ(t.timeline->setCurrentClip("idle"), 0);
    EXPECT_EQ(t.timeline->setCurrentClip("RUN"), 1);
    EXPECT_EQ(t.timeline->getCurrentClipIndex(), 1);
    EXPECT_EQ(t.timeline->getCurrentTime(), 500);
    EXPECT_EQ(t.timeline->getCurrentClipLength(), 400);
    // An unknown name answers -1 and leaves the selected clip alone.
    EXPECT_EQ(t.timeline->setCurrentClip("jump"), -1);
    EXPECT_EQ(t.timeline->getCurrentClipIndex(), 1);
    // Out of the table: nothing changes, queries answer 0 or null.
    t.timeline->setCurrentClip(3);
    t.timeline->setCurrentClip(-1);
    EXPECT_EQ(t.timeline->getCurrentClipIndex(), 1);
    EXPECT_EQ(t.timeline->getClipEnd(7), 0);
    EXPECT_EQ(t.timeline->getClipName(-1), nullptr);
    // A new clip starts from its beginning, also when playing backwards.
    t.play({0, 100});
    t.timeline->setScale(-1.f);
    t.timeline->setCurrentClip(2);
    // Selecting a clip restarts the clock like a jump does. Otherwise the 100 ms since the last
    // reading would be taken backwards from 1000 and wrap to 1300.
    EXPECT_EQ(t.play({200}), (std::vector<s32>{1000}));
}

struct TimelineFile : ManagerFixture {};

TEST_F(TimelineFile, TakesTheDatabaseClipTable) {
    BdaeFile f;
    f.clips = {{"Jump", 100, 600}, {"walk", 700, 900}, {"jump", 1000, 1200}};
    CColladaDatabase db(write("clips.bdae", f).c_str(), nullptr);
    ASSERT_TRUE(db);
    boost::intrusive_ptr<CTimelineController> timeline(new CTimelineController(), false);
    timeline->setClipTable(db.getAnimationClips());
    EXPECT_EQ(timeline->getClipCount(), 3);
    EXPECT_STREQ(timeline->getClipName(1), "walk");
    EXPECT_EQ(timeline->setCurrentClip("JUMP"), 0); // the first of the two
    EXPECT_EQ(timeline->getCurrentClipEnd(), 600);
}

// ---- events -------------------------------------------------------------------

struct Fired {
    // Milliseconds between the key and the time the update moved to; 0 means the move ended on the
    // key.
    int delay;
    std::string name;
    bool operator==(const Fired&) const = default;
};
// GoogleTest finds this overload by argument lookup, so a failed comparison prints entries such as
// A@100.
void PrintTo(const Fired& f, std::ostream* os) { *os << f.name << "@" << f.delay; }

// The manager is built from the event track inside db, and each load replaces db. Use only the
// manager from the latest load.
struct EventsFixture : ManagerFixture {
    std::vector<Fired> fired;
    CColladaDatabase db;
    int files = 0;

    boost::intrusive_ptr<CEventsManager> load(const BdaeEventTrack& track, bool withCallback = true) {
        BdaeFile f;
        f.events = track;
        db = CColladaDatabase(write("events" + std::to_string(++files) + ".bdae", f).c_str(), nullptr);
        EXPECT_TRUE(db);
        return boost::intrusive_ptr<CEventsManager>(
            new CEventsManager(db.getRoot().follow(&SCollada::events),
                               withCallback ? &record : nullptr, &fired),
            false);
    }
    // Static, so that it converts to a plain function pointer; the list to fill arrives through
    // data. The name is stored in a string of its own and does not depend on the database
    // afterwards.
    static void record(const SAnimationEvent* event, void* data) {
        static_cast<std::vector<Fired>*>(data)->push_back({event->delay, event->name});
    }
    // Empties the list as well, so each check sees only what fired since the last one.
    std::vector<Fired> take() { return std::exchange(fired, {}); }
};

BdaeEventTrack MsTrack() {
    BdaeEventTrack t;
    t.keyTimeFormat = 4;
    t.keyTimes = {100, 200, 300};
    // One inner list per key time, in the same order. A key may carry several names.
    t.names = {{"A"}, {"B"}, {"C"}};
    return t;
}

TEST_F(EventsFixture, MovesFireThePassedKeysOnce) {
    auto events = load(MsTrack());
    // The arguments are from, to, range start and range end. The move reaches the keys at 100 and
    // 200, with delays 200 - 100 and 200 - 200.
    events->onUpdate(50, 200, 0, 400);
    EXPECT_EQ(take(), (std::vector<Fired>{{100, "A"}, {0, "B"}}));
    EXPECT_EQ(events->getLastKey(), 1);
    events->onUpdate(200, 260, 0, 400); // the key at 200 was reached already
    EXPECT_TRUE(take().empty());
    events->onUpdate(260, 300, 0, 400);
    EXPECT_EQ(take(), (std::vector<Fired>{{0, "C"}}));
    events->onUpdate(300, 300, 0, 400); // no move: nothing, last key kept
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(events->getLastKey(), 2);
}

TEST_F(EventsFixture, WrapsFireTheEndOfTheRangeThenItsStart) {
    auto events = load(MsTrack());
    events->onUpdate(350, 50, 0, 400);
    EXPECT_TRUE(take().empty());
    // The wrapped move covers 250 to 400 and then 0 to 150. B at 200 lies in the stretch between,
    // which was not played.
    events->onUpdate(250, 150, 0, 400);
    // C against the unwrapped time 400 - 0 + 150, then A.
    EXPECT_EQ(take(), (std::vector<Fired>{{250, "C"}, {50, "A"}}));
}

TEST_F(EventsFixture, IntervalFormFiresKeysAfterFromUpToTo) {
    auto events = load(MsTrack());
    events->onUpdate(100, 300);
    EXPECT_EQ(take(), (std::vector<Fired>{{100, "B"}, {0, "C"}}));
    // This form has no range to wrap in, so moving backwards fires nothing and resets the last
    // key.
    events->onUpdate(300, 100);
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(events->getLastKey(), -1);
}

TEST_F(EventsFixture, FrameKeys) {
    BdaeEventTrack t;
    t.keyTimeFormat = 1;
    // These keys are frame numbers at 30 per second, so frame 3 is 100 ms, frame 4 is 133 and
    // frame 6 is 200.
    t.keyTimes = {3, 4, 6};
    t.names = {{"three", "again"}, {"four"}, {"six", "four"}};
    auto events = load(t);
    events->onUpdate(0, 100, 0, 1000);
    // 100 ms is frame 3.0 in single precision; both names of the key, in order.
    EXPECT_EQ(take(), (std::vector<Fired>{{0, "three"}, {0, "again"}}));
    EXPECT_EQ(events->getEventTimeFromEventName("three"), 100);
    EXPECT_EQ(events->getEventTimeFromEventName("six"), 200);
    // On frames 4 and 6: the later key wins.
    EXPECT_EQ(events->getEventTimeFromEventName("four"), 200);
    // Event names are matched with case, unlike clip names.
    EXPECT_EQ(events->getEventTimeFromEventName("Four"), -1);
    EXPECT_EQ(events->getEventTimeFromEventName("none"), -1);

    t.keyTimeFormat = 3;
    t.keyTimes = {4, 300};
    t.names = {{"only"}, {"late"}};
    auto wide = load(t);
    // 4 * 1000 / 30 is 133.3, and the fraction is dropped.
    EXPECT_EQ(wide->getEventTimeFromEventName("only"), 133);
    EXPECT_EQ(wide->getEventTimeFromEventName("late"), 10000);
}

TEST_F(EventsFixture, TracksThatDoNotFit) {
    // More key times than event records: the keys without one fire nothing.
    BdaeEventTrack t = MsTrack();
    t.names.pop_back();
    auto events = load(t);
    events->onUpdate(0, 400, 0, 400);
    // The delays are 400 - 100 and 400 - 200. C at 300 has a key time but no record, so it is
    // passed silently.
    EXPECT_EQ(take(), (std::vector<Fired>{{300, "A"}, {200, "B"}}));
    EXPECT_EQ(events->getEventTimeFromEventName("B"), 200);

    // Unknown key time format: nothing fires, the last key becomes 0.
    t = MsTrack();
    t.keyTimeFormat = 2;
    events = load(t);
    events->onUpdate(0, 400, 0, 400);
    events->onUpdate(0, 400);
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(events->getLastKey(), 0);
    // The name is still found, but its time reads as 0. A name that is missing gives -1 instead.
    EXPECT_EQ(events->getEventTimeFromEventName("A"), 0);

    // No keys at all, and no callback.
    t = MsTrack();
    t.keyTimes.clear();
    t.names.clear();
    events = load(t);
    events->onUpdate(0, 400, 0, 400);
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(events->getEventTimeFromEventName("A"), -1);
    events = load(MsTrack(), false);
    events->onUpdate(0, 400, 0, 400);
    // The move passes all three keys, but without a callback the last key does not advance.
    EXPECT_EQ(events->getLastKey(), -1);
}

TEST_F(EventsFixture, KeyCountsBeyondTheImageFireNothing) {
    BdaeFile f;
    f.events = MsTrack();
    BdaeWritten written = WriteBdae(f);
    // Key count word (word 2) and event count word (word 4) far too large.
    std::vector<std::uint8_t> bytes = written.bytes;
    // Words are four bytes, so word 2 sits at offset 8. The patch goes into a copy, and each case
    // below starts again from the unpatched bytes.
    PatchWord(bytes, written.at("events") + 8, 0x10000000);
    db = CColladaDatabase(writeBytes("big.bdae", bytes).c_str(), nullptr);
    ASSERT_TRUE(db);
    {
        CEventsManager* keys = new CEventsManager(db.getRoot().follow(&SCollada::events), &record, &fired);
        keys->onUpdate(0, 400, 0, 400);
        EXPECT_TRUE(take().empty());
        // The oversized count makes the lookup act as if the track had no keys, though A is still
        // in the file.
        EXPECT_EQ(keys->getEventTimeFromEventName("A"), -1);
        // This gives up the reference from construction, before db is replaced below.
        keys->drop();
    }

    // A negative key count: the searches answer with the count itself, so
    // the last key reached is one below it and nothing fires.
    bytes = written.bytes;
    PatchWord(bytes, written.at("events") + 8, static_cast<std::uint32_t>(-3));
    db = CColladaDatabase(writeBytes("negative.bdae", bytes).c_str(), nullptr);
    ASSERT_TRUE(db);
    {
        CEventsManager* negative = new CEventsManager(db.getRoot().follow(&SCollada::events), &record, &fired);
        negative->onUpdate(0, 400, 0, 400);
        // A wrapping move, so both ways of searching the keys meet the negative count.
        negative->onUpdate(400, 100, 0, 400);
        EXPECT_TRUE(take().empty());
        EXPECT_EQ(negative->getLastKey(), -4);
        negative->drop();
    }

    bytes = written.bytes;
    // The key count is intact again and only the event count is too large. Unlike a track with too
    // few records, none of the keys fire here.
    PatchWord(bytes, written.at("events") + 16, 0x10000000);
    db = CColladaDatabase(writeBytes("big2.bdae", bytes).c_str(), nullptr);
    CEventsManager* records = new CEventsManager(db.getRoot().follow(&SCollada::events), &record, &fired);
    records->onUpdate(0, 400, 0, 400);
    EXPECT_TRUE(take().empty());
    records->drop();
}

} // namespace
