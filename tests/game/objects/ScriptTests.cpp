// Level scripting: cinematic threads (their clock, firings, records and
// rewind) and the level-script files they are read from.
#include <tuple>

#include "ObjectsTestSupport.h"
#include "objects/CinematicObject.h"
#include "support/LevelScriptXmlWriter.h"

namespace {

using namespace objectstest;
using testsupport::LevelScriptXmlWriter;

// Scripts are written to the resource folder, Load builds cinematic instances that name them,
// Frame drives the race, and Records reads back what a thread left in the rewind history. Many
// tests judge firings by those records, since each one carries the entry, the racer and the
// thread's clock at that moment.
class ScriptTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        rewind = RewindManager::GetInstance();
    }
    // Call it before Load, since the threads are built from the file when the instances are
    // loaded. A failed ASSERT_TRUE leaves only this helper; the calling test runs on.
    void WriteScript(const std::string& name, const LevelScriptXmlWriter& script) {
        ASSERT_TRUE(testsupport::WriteFile(kit.resources() + name, script.bytes()));
    }
    // A cinematic instance whose parameter 1 names the script.
    static LevelObjectRecord Cinematic(int id, const std::string& script, bool fireLocally = false) {
        return Record(23, id,
                      {LevelObjectParamRecord::Text(""), LevelObjectParamRecord::Text(script),
                       LevelObjectParamRecord::Flag(fireLocally)});
    }
    // A script of one thread whose entries carry those stamps, each with one
    // command that does nothing.
    static LevelScriptXmlWriter Stamps(const std::vector<int>& stamps, int object = 0) {
        LevelScriptXmlWriter script;
        script.thread(0, object);
        for (int stamp : stamps) script.time(stamp).action("Game_IncrementLap", {}).endTime();
        return script.endThread();
    }
    CinematicObject* cinematics() { return dynamic_cast<CinematicObject*>(type(23)); }
    CinematicThread* thread(int i = 0) { return cinematics()->GetThreads().at(static_cast<std::size_t>(i)); }
    // The thread's records: (entry, racer, finished, elapsed).
    std::vector<std::array<int, 4>> Records(const CinematicThread* t) {
        std::vector<std::array<int, 4>> out;
        for (const RewindEvent& ev : rewind->GetEvents())
            if (ev.EntityId() == t->GetRewindId()) {
                EXPECT_EQ(ev.words[1], CinematicThread::kCinematicEventCode);
                out.push_back({ev.words[2], ev.words[5], ev.words[6], ev.words[7]});
            }
        return out;
    }
    // One race frame: clock, history, objects.
    void Frame(int dtMs) {
        // The history takes in the frame's time before the objects update, so a firing in this
        // frame is recorded after the clock has moved, not at the end of the previous frame.
        g_raceClockMs += dtMs;
        rewind->Update(dtMs);
        objects()->Update(dtMs);
    }
    RewindManager* rewind = nullptr;
};

// ---- threads -------------------------------------------------------------------------

TEST_F(ScriptTest, EntriesFireOnceTheClockHasPassedTheirStampInFileOrder) {
    LoadTrack(1);
    // Entry 3 has a smaller stamp than entries 1 and 2, so it fires before them although it stands
    // last in the file. File order decides only between entries due in the same update.
    WriteScript("stamps.xml", Stamps({0, 500, 500, 100}));
    ASSERT_TRUE(Load({Cinematic(7, "stamps.xml")}));
    CinematicThread* t = thread();
    cinematics()->ActivateById(7, 0);
    // At clock 100 entry 0 is due because 100 > 0, while entry 3 waits: the comparison is strict,
    // and 100 > 100 fails. The next frame of 1 ms takes the clock to 101 and fires it.
    Frame(100);
    EXPECT_EQ(Records(t), (std::vector<std::array<int, 4>>{{0, 0, 0, 100}})) << "100 is not past stamp 100";
    Frame(1);
    Frame(399);
    EXPECT_TRUE(t->IsActive());
    Frame(1);
    EXPECT_EQ(Records(t), (std::vector<std::array<int, 4>>{{0, 0, 0, 100}, {3, 0, 0, 101}, {1, 0, 0, 501},
                                                           {2, 0, 1, 501}}))
        << "the two entries of stamp 500 in file order, the last record marked finished";
    EXPECT_FALSE(t->IsActive());
    EXPECT_FALSE(t->IsRacerFlagged(0));
    Frame(1000);
    EXPECT_EQ(Records(t).size(), 4u) << "each entry fires once per run";
}

TEST_F(ScriptTest, AThreadWithoutEntriesStopsInItsFirstUpdateWithoutRecords) {
    LoadTrack(1);
    WriteScript("empty.xml", Stamps({}));
    ASSERT_TRUE(Load({Cinematic(7, "empty.xml")}));
    cinematics()->ActivateById(7, 0);
    // Activation marks the thread active even with nothing to fire; it is the update that finds no
    // entry left and stops it. The finished mark travels on a firing's record, so this stop leaves
    // no trace in the history.
    EXPECT_TRUE(thread()->IsActive());
    Frame(16);
    EXPECT_FALSE(thread()->IsActive());
    EXPECT_TRUE(Records(thread()).empty());
}

TEST_F(ScriptTest, AJoiningRacerRunsOnlyTheEntriesStillToFire) {
    LoadTrack(3);
    WriteScript("join.xml", Stamps({0, 200}));
    ASSERT_TRUE(Load({Cinematic(7, "join.xml")}));
    // Racer 2 starts the thread and alone gets entry 0 at 100 ms. Racer 0 joins afterwards, so
    // entry 0 is not repeated for it, and entry 1 fires for both at 250, the first update past
    // stamp 200.
    cinematics()->ActivateById(7, 2);
    Frame(100);
    cinematics()->ActivateById(7, 0);
    EXPECT_EQ(thread()->m_nElapsed, 100) << "a running thread keeps its clock";
    Frame(150);
    EXPECT_EQ(Records(thread()),
              (std::vector<std::array<int, 4>>{{0, 2, 0, 100}, {1, 0, 0, 250}, {1, 2, 1, 250}}))
        << "racer order within an entry; only the very last record finished";
    // The thread stopped at 250 with its last entry, so this activation is a new run: the clock
    // returns to 0 and racer 2 is not carried over.
    cinematics()->ActivateById(7, 1);
    EXPECT_EQ(thread()->m_nElapsed, 0) << "a stopped thread starts afresh";
    EXPECT_FALSE(thread()->IsRacerFlagged(2));
}

TEST_F(ScriptTest, ActivationsOutsideTheRacerSlotsAndOtherIdsStartNothing) {
    LoadTrack(2);
    WriteScript("a.xml", Stamps({0}));
    WriteScript("b.xml", Stamps({0}));
    // Instances 0 and 2 share id 7 but use different scripts, which shows that activation goes by
    // the instance's id and does not stop at the first match.
    ASSERT_TRUE(Load({Cinematic(7, "a.xml"), Cinematic(8, "b.xml"), Cinematic(7, "b.xml")}));
    ASSERT_EQ(cinematics()->GetThreads().size(), 3u);
    for (int racer : {25, -1}) cinematics()->ActivateById(7, racer);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(thread(i)->IsActive()) << "racer outside the 25 slots";
    // A slot past the two cars of this race is still a slot: the thread
    // runs for it, and its commands find no car there.
    cinematics()->ActivateById(7, 24);
    EXPECT_TRUE(thread(0)->IsActive());
    EXPECT_TRUE(thread(0)->IsRacerFlagged(24));
    EXPECT_FALSE(thread(1)->IsActive());
    EXPECT_TRUE(thread(2)->IsActive()) << "both instances with the id start";
    cinematics()->ActivateById(7, 1);
    EXPECT_TRUE(thread(2)->IsRacerFlagged(1));
    EXPECT_TRUE(thread(2)->IsRacerFlagged(24)) << "a running thread only gains the racer";
}

TEST_F(ScriptTest, ResetStopsEveryThreadAndKeepsItsFiredEntries) {
    LoadTrack(1);
    WriteScript("reset.xml", Stamps({0, 1000}));
    ASSERT_TRUE(Load({Cinematic(7, "reset.xml")}));
    cinematics()->ActivateById(7, 0);
    Frame(16);
    objects()->ResetForRestart();
    EXPECT_FALSE(thread()->IsActive());
    EXPECT_EQ(thread()->m_nElapsed, 0);
    // The reset leaves the fired count at 1; it is the next activation that clears it. Code that
    // reads m_nFired after a restart still sees the former run until the thread starts again.
    EXPECT_EQ(thread()->m_times[0]->m_nFired, 1);
    Frame(2000);
    EXPECT_EQ(Records(thread()).size(), 1u);
}

TEST_F(ScriptTest, TheTargetIsTheLastInstanceScannedWithTheId) {
    LoadTrack(1);
    WriteScript("target.xml", Stamps({0}, 5));
    LevelScriptXmlWriter other;
    other.thread(3, 5).time(0).action("Game_IncrementLap", {}).endTime().endThread();
    WriteScript("untyped.xml", other);
    // An object number beyond the ids' range names no instance.
    WriteScript("wide.xml", Stamps({0}, 65536 + 5));
    // Id 5 is carried by a type 4 instance and by the second type 12 instance. The later one wins,
    // giving type 12 and index 1: the index counts within the type, where id 9 is index 0.
    ASSERT_TRUE(Load({Record(4, 5), Record(12, 9), Record(12, 5), Record(12, 6), Cinematic(7, "target.xml"),
                      Cinematic(8, "untyped.xml"), Cinematic(10, "wide.xml")}));
    cinematics()->ActivateById(7, 0);
    cinematics()->ActivateById(8, 0);
    cinematics()->ActivateById(10, 0);
    Frame(16);
    EXPECT_EQ(std::make_pair(thread(0)->m_nTargetType, thread(0)->m_nTargetIndex), std::make_pair(12, 1));
    EXPECT_EQ(std::make_pair(thread(1)->m_nTargetType, thread(1)->m_nTargetIndex), std::make_pair(-1, -1))
        << "only type 0 looks its target up";
    EXPECT_EQ(std::make_pair(thread(2)->m_nTargetType, thread(2)->m_nTargetIndex), std::make_pair(-1, -1))
        << "the object number is compared whole";
}

// ---- rewind --------------------------------------------------------------------------

class ScriptRewindTest : public ScriptTest {
protected:
    // Stamp 9000 lies beyond the time these tests run, so firing the entry of stamp 1500 does not
    // finish the thread, and a rewind over that firing is not mixed up with one over the end.
    void SetUp() override {
        ScriptTest::SetUp();
        LoadTrack(1);
        WriteScript("rewind.xml", Stamps({1500, 9000}));
        ASSERT_TRUE(Load({Cinematic(7, "rewind.xml")}));
        // Enough recording for a rewind before the thread starts.
        for (int ms = 0; ms < 4000; ms += 20) Frame(20);
    }
    // A positive step moves back in time and a negative one forward. Steps are a fixed 20 ms, the
    // frame length used while recording, so other distances are rounded up: Back(30) would go 40
    // ms.
    void Back(int ms) {
        for (int done = 0; done < ms; done += 20) rewind->StepRewind(20);
    }
    void Forward(int ms) {
        for (int done = 0; done < ms; done += 20) rewind->StepRewind(-20);
    }
};

TEST_F(ScriptRewindTest, ARewindToBeforeTheStartStopsTheThread) {
    cinematics()->ActivateById(7, 0);
    // The clock moves in steps of 20, so stamp 1500 is first passed at 1520. The rewind of 3000 ms
    // then goes 1000 ms further back than the activation.
    for (int ms = 0; ms < 2000; ms += 20) Frame(20);
    ASSERT_EQ(thread()->m_times[0]->m_nFired, 1);
    ASSERT_TRUE(rewind->IsRecordingAvailable());
    rewind->StartRewind(-1);
    Back(3000);
    rewind->EndRewind();
    EXPECT_FALSE(thread()->IsActive());
    EXPECT_EQ(thread()->m_nElapsed, 0);
    EXPECT_FALSE(thread()->IsRacerFlagged(0));
    cinematics()->ActivateById(7, 0);
    EXPECT_EQ(thread()->m_times[0]->m_nFired, 0) << "a new activation starts afresh";
}

TEST_F(ScriptRewindTest, GoingBackOverAFiringRestoresItsTimeAndFiresItAgain) {
    cinematics()->ActivateById(7, 0);
    for (int ms = 0; ms < 2000; ms += 20) Frame(20);
    const int fired = Records(thread()).at(0)[3];
    ASSERT_GT(fired, 1500);
    rewind->StartRewind(-1);
    Back(700);
    EXPECT_EQ(thread()->m_times[0]->m_nFired, 0);
    // During the rewind the clock shows the undone record's time, 1520, and not the point reached,
    // 2000 - 700 = 1300. The true value appears after EndRewind.
    EXPECT_EQ(thread()->m_nElapsed, fired);
    Forward(100);
    EXPECT_EQ(thread()->m_times[0]->m_nFired, 0) << "not yet forward over the firing";
    rewind->EndRewind();
    // The rewind ended 600 ms before the race time of the first pass.
    EXPECT_EQ(thread()->m_nElapsed, 2000 - 600);
    EXPECT_TRUE(thread()->IsActive());
    int frames = 0;
    // Six frames lead from 1400 to 1520; the limit of 100 frames keeps the test from hanging if
    // the entry never fires.
    while (thread()->m_times[0]->m_nFired == 0 && frames < 100) {
        Frame(20);
        ++frames;
    }
    EXPECT_EQ(thread()->m_nElapsed, fired) << "fires again once its stamp is passed again";
}

TEST_F(ScriptRewindTest, MovingForwardOverTheFinishingRecordStopsTheThreadAgain) {
    WriteScript("short.xml", Stamps({100}));
    // The fixture's own instance has to go first, or thread() would still return the thread of
    // rewind.xml at index 0.
    objects()->DeleteAllInstances();
    ASSERT_TRUE(Load({Cinematic(7, "short.xml")}));
    cinematics()->ActivateById(7, 0);
    for (int ms = 0; ms < 1000; ms += 20) Frame(20);
    ASSERT_FALSE(thread()->IsActive());
    rewind->StartRewind(-1);
    // The entry fired and finished the thread at 120. Going 960 ms back from 1000 leads to 40,
    // before that firing but after the activation, so the thread has to be running again with its
    // racer flagged.
    Back(960);
    EXPECT_TRUE(thread()->IsActive()) << "back over the finishing firing";
    EXPECT_TRUE(thread()->IsRacerFlagged(0));
    Forward(960);
    EXPECT_FALSE(thread()->IsActive());
    EXPECT_EQ(thread()->m_times[0]->m_nFired, 1);
    rewind->EndRewind();
    EXPECT_FALSE(thread()->IsActive());
}

// Two entries that fire in one update for two racers leave four records of
// one time: a rewind over them undoes and redoes all four, so both entries
// fire again for both racers when the race passes their time again.
TEST_F(ScriptTest, ARewindOverOneUpdatesFiringsUndoesAndRedoesEveryOne) {
    LoadTrack(2);
    WriteScript("twin.xml", Stamps({100, 100}));
    ASSERT_TRUE(Load({Cinematic(7, "twin.xml")}));
    for (int ms = 0; ms < 4000; ms += 20) Frame(20);  // enough recording for a rewind
    CinematicThread* t = thread();
    cinematics()->ActivateById(7, 0);
    cinematics()->ActivateById(7, 1);
    for (int ms = 0; ms < 1000; ms += 20) Frame(20);
    // 120 is the first clock value past 100. Records run through the racers within an entry before
    // the next entry, and only the last of the four carries the finished mark.
    const std::vector<std::array<int, 4>> firstPass = {{0, 0, 0, 120}, {0, 1, 0, 120}, {1, 0, 0, 120}, {1, 1, 1, 120}};
    ASSERT_EQ(Records(t), firstPass);
    ASSERT_FALSE(t->IsActive());
    const auto step = [&](int ms, int by) {
        for (int done = 0; done < ms; done += 20) rewind->StepRewind(by);
    };

    rewind->StartRewind(-1);
    step(960, 20);
    EXPECT_TRUE(t->IsActive()) << "back over the finishing firing";
    for (int racer : {0, 1}) EXPECT_TRUE(t->IsRacerFlagged(racer)) << "racer " << racer;
    for (int e : {0, 1}) EXPECT_EQ(t->m_times[static_cast<std::size_t>(e)]->m_nFired, 0) << "entry " << e;
    step(960, -20);
    EXPECT_FALSE(t->IsActive()) << "forward over it again";
    for (int e : {0, 1}) EXPECT_EQ(t->m_times[static_cast<std::size_t>(e)]->m_nFired, 1) << "entry " << e;
    // This time the rewind ends at 40 ms, before the firings. Four frames later the clock is at
    // 120 again, so the 200 ms that follow are enough for a second pass.
    step(960, 20);
    rewind->EndRewind();
    for (int ms = 0; ms < 200; ms += 20) Frame(20);
    // Four records, not eight: those of the first pass lie after the point where the rewind ended
    // and have left the history.
    EXPECT_EQ(Records(t), firstPass) << "the second pass fires as the first did";
    EXPECT_FALSE(t->IsActive());
}

// ---- script files ----------------------------------------------------------------------

TEST_F(ScriptTest, ThePathOpensItsBareFileName) {
    WriteScript("c.xml", Stamps({0}));
    WriteScript("plain.xml", Stamps({0, 1}));
    // Two of the four instances get a thread. The backslash path is cut to c.xml, while
    // missing.xml has no file and ../c.xml yields nothing although c.xml exists. Thread indices
    // therefore need not match instance indices.
    ASSERT_TRUE(Load({Cinematic(1, "a\\b\\c.xml"), Cinematic(2, "plain.xml"), Cinematic(3, "missing.xml"),
                      Cinematic(4, "../c.xml")}));
    ASSERT_EQ(cinematics()->GetThreads().size(), 2u);
    EXPECT_EQ(thread(0)->m_nOwnerId, 1);
    EXPECT_EQ(thread(1)->m_nOwnerId, 2);
    EXPECT_EQ(thread(1)->m_times.size(), 2u);
}

TEST_F(ScriptTest, ThreadsEntriesAndCommandsKeepFileOrderAndTheirAttributes) {
    LevelScriptXmlWriter script;
    script.thread(0, 12)
        .time(2000)
        .action("Message_Show", {{"string", "$MessageType", "MESSAGETYPE_ONE"}, {"int", "Time", "3000"}}, 4)
        .action("Object_SetEnabled", {{"bool", "Enabled", "false"}}, 5)
        .endTime()
        .time(1000)
        .endTime()
        .endThread()
        .open("cinematicThread")
        .open("time")
        .empty("command", {{"name", "Game_IncrementLap"}})
        .endTime()
        .endThread();
    WriteScript("order.xml", script);
    ASSERT_TRUE(Load({Cinematic(9, "order.xml")}));
    ASSERT_EQ(cinematics()->GetThreads().size(), 2u);
    EXPECT_EQ(thread(0)->m_nOwnerId, 9);
    EXPECT_EQ(thread(1)->m_nOwnerId, 9);
    EXPECT_EQ(thread(0)->m_nTargetId, 12);
    ASSERT_EQ(thread(0)->m_times.size(), 2u);
    EXPECT_EQ(thread(0)->m_times[0]->m_nStamp, 2000) << "no sorting by stamp";
    EXPECT_EQ(thread(0)->m_times[1]->m_nStamp, 1000);
    const std::vector<CinematicCommand*>& commands = thread(0)->m_times[0]->m_commands;
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0]->m_nId, 4);
    EXPECT_EQ(commands[0]->m_sName, L"Message_Show");
    ASSERT_NE(commands[0]->m_pParams, nullptr);
    EXPECT_EQ(commands[0]->m_pParams->getInt("Time"), 3000);
    EXPECT_EQ(commands[1]->m_sName, L"Object_SetEnabled");
    // Missing attributes read 0; a self-closing command is complete.
    EXPECT_EQ(thread(1)->m_nType, 0);
    EXPECT_EQ(thread(1)->m_nTargetId, 0);
    ASSERT_EQ(thread(1)->m_times.size(), 1u);
    EXPECT_EQ(thread(1)->m_times[0]->m_nStamp, 0);
    ASSERT_EQ(thread(1)->m_times[0]->m_commands.size(), 1u);
    EXPECT_EQ(thread(1)->m_times[0]->m_commands[0]->m_nId, 0);
    EXPECT_EQ(thread(1)->m_times[0]->m_commands[0]->m_pParams, nullptr);
}

TEST_F(ScriptTest, BrokenNestingDropsTheStrayItemsAndASecondAttributeSetReplacesTheFirst) {
    LevelScriptXmlWriter script;
    script.action("Game_IncrementLap", {})         // a command outside any entry
        .time(5).endTime()                         // an entry outside any thread
        .thread(0, 0)
        .time(10)
        .command(1, "Message_Show")
        .params({{"int", "Time", "1"}})
        .params({{"int", "Other", "2"}})
        .endCommand()
        .command(2, "replaced")                    // replaced by the next command
        .command(3, "kept")
        .endCommand()
        .endTime()
        .open("unknown", {{"stamp", "4"}})
        .close("unknown")
        .endThread()
        .thread(0, 0)                              // never closed
        .time(20);
    WriteScript("broken.xml", script);
    ASSERT_TRUE(Load({Cinematic(1, "broken.xml")}));
    // Only the first thread remains: an item joins its parent when its closing tag is reached, so
    // the thread that is never closed is lost together with its entry of stamp 20.
    ASSERT_EQ(cinematics()->GetThreads().size(), 1u);
    ASSERT_EQ(thread()->m_times.size(), 1u);
    const std::vector<CinematicCommand*>& commands = thread()->m_times[0]->m_commands;
    // Commands 1 and 3 are left. Command 2 was still open when command 3 began, so it never
    // reached the entry.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_FALSE(commands[0]->m_pParams->existsAttribute("Time"));
    EXPECT_EQ(commands[0]->m_pParams->getInt("Other"), 2);
    EXPECT_EQ(commands[1]->m_sName, L"kept");
}

TEST_F(ScriptTest, DeletingTheInstancesDeletesTheThreadsAndTheirRecords) {
    LoadTrack(1);
    WriteScript("gone.xml", Stamps({0}));
    ASSERT_TRUE(Load({Cinematic(7, "gone.xml")}));
    cinematics()->ActivateById(7, 0);
    Frame(16);
    // The id is read now because the thread is gone after the delete, and its records can then be
    // looked for only by number.
    const int id = thread()->GetRewindId();
    ASSERT_EQ(Records(thread()).size(), 1u);
    objects()->DeleteAllInstances();
    EXPECT_TRUE(cinematics()->GetThreads().empty());
    for (const RewindEvent& ev : rewind->GetEvents()) EXPECT_NE(ev.EntityId(), id);
}

} // namespace
