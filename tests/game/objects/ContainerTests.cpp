// The level-object container: the level section, the update table, rewards
// and texts, route tags and the multiplayer cinematic activations.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <iomanip>
#include <iterator>
#include <limits>
#include <set>

#include "Network/Comms.h"
#include "ObjectsTestSupport.h"
#include "objects/CinematicObject.h"
#include "support/LevelScriptXmlWriter.h"
#include "application/services/ServiceLog.h"
#include "cars/CarCounterSet.h"
#include "objects/LevelObjectParam.h"
#include "support/network/QueuedMessages.h"

using namespace objectstest;

namespace {

// Adds nothing of its own to ObjectsTest; the reward, update-table and pending-event fixtures
// further down build on it.
class ContainerTest : public ObjectsTest {};

TEST_F(ContainerTest, EmptyAndNegativeCountsLoadEveryTypeWithoutInstances) {
    for (int count : {0, -1}) {
        SCOPED_TRACE(count);
        // The section is given a record of type 3 along with a count of 0 or -1. The count
        // decides, so type 3 ends up without instances too, and the load still succeeds.
        EXPECT_TRUE(LoadBytes(testsupport::LevelObjectSectionBytes({Record(3, 1)}, count)));
        for (int t = 0; t < LevelObjectContainer::kTypeCount; ++t) {
            EXPECT_EQ(type(t)->GetType(), t);
            EXPECT_EQ(type(t)->GetInstanceCount(), 0);
        }
    }
    // Valid types run from 0 to 29. An index just outside either end gives null, so callers with
    // an unchecked type must test the result.
    EXPECT_EQ(objects()->GetTypeObject(-1), nullptr);
    EXPECT_EQ(objects()->GetTypeObject(30), nullptr);
}

TEST_F(ContainerTest, RecordsKeepTheirFieldsAndParametersInFileOrder) {
    // Parameters are read one after another, so a wrong length for the 255-character text or the
    // empty one would spoil what follows. The last entry is spelled out by hand to give it kind 1
    // and tag 9, which are checked below.
    LevelObjectRecord record = Record(12, 0xBEEF, {LevelObjectParamRecord::Int(-7), LevelObjectParamRecord::Flag(true),
                                                   LevelObjectParamRecord::Text(std::string(255, 'q')),
                                                   LevelObjectParamRecord::Text(""), {1, 9, 123456, {}}},
                                      {1.0f, 2.0f, 3.0f});
    record.rotation = {0.0f, 90.0f, 0.0f};
    record.scale = {2.0f, 3.0f, 4.0f};
    record.name = "link";
    ASSERT_TRUE(Load({record}));
    ASSERT_EQ(type(12)->GetInstanceCount(), 1);
    const LevelObjectInstance* object = instance(12, 0);
    EXPECT_EQ(object->m_nId, 0xBEEF);
    EXPECT_EQ(object->m_nType, 12);
    EXPECT_EQ(object->m_sModel, "link");
    EXPECT_EQ(object->m_vPosition, zorvex::core::vector3df(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(object->m_vScale, zorvex::core::vector3df(2.0f, 3.0f, 4.0f));
    // A turn of 90 degrees about Y makes a quaternion of half that angle: sin and cos of pi / 4,
    // both about 0.7071, in Y and W.
    EXPECT_NEAR(object->m_qRotation.Y, std::sin(3.1415927f / 4.0f), 1e-5f);
    EXPECT_NEAR(object->m_qRotation.W, std::cos(3.1415927f / 4.0f), 1e-5f);
    ASSERT_EQ(object->m_params.size(), 5u);
    EXPECT_EQ(object->GetParamInt(0), -7);
    EXPECT_TRUE(object->GetParamFlag(1));
    EXPECT_EQ(std::string(object->GetParamText(2)), std::string(255, 'q'));
    EXPECT_STREQ(object->GetParamText(3), "");
    EXPECT_EQ(object->m_params[4]->GetKind(), 1);
    EXPECT_EQ(object->m_params[4]->GetTag(), 9);
    EXPECT_EQ(object->GetParamInt(4), 123456);
    // Absent parameters: index -1 and past the list.
    EXPECT_FALSE(object->GetParamFlag(-1));
    // An absent integer reads as -1, the same as a stored -1, while an absent text reads as null
    // and an absent flag as false.
    EXPECT_EQ(object->GetParamInt(5), -1);
    EXPECT_EQ(object->GetParamText(2 + 40), nullptr);
    EXPECT_EQ(object->GetParamText(0), nullptr) << "an integer is no text";
    // The type object takes the instance index first and the parameter index second, and reaches
    // the same values as the instance itself.
    EXPECT_EQ(type(12)->GetParamInt(0, 4), 123456);
    EXPECT_TRUE(type(12)->GetParamBool(0, 1));
    EXPECT_EQ(type(12)->GetParamString(0, 7), nullptr);
    EXPECT_EQ(type(12)->GetInstanceName(0), "link");
}

// Each angle is multiplied by pi and then divided by 180; a ready-made
// degrees-to-radians factor rounds differently for many angles.
TEST_F(ContainerTest, OrientationTurnsEachAngleTimesPiThenOverOneEighty) {
    const std::array<float, 3> rotations[] = {{-352.0f, 0.0f, 0.0f}, {0.0f, -351.0f, 0.0f}, {0.0f, 0.0f, -345.0f},
                                              {-339.0f, -338.0f, -337.0f}, {35.0f, 137.0f, 251.0f},
                                              {12.5f, -99.25f, 301.75f}, {90.0f, 180.0f, 270.0f}};
    std::vector<LevelObjectRecord> records;
    for (const auto& rotation : rotations) {
        // The record's place in the list doubles as its id, and instances of one type keep file
        // order, so instance i belongs to rotation i.
        LevelObjectRecord record = Record(12, std::uint16_t(records.size()));
        record.rotation = rotation;
        records.push_back(record);
    }
    ASSERT_TRUE(Load(records));
    ASSERT_EQ(type(12)->GetInstanceCount(), int(std::size(rotations)));
    for (std::size_t i = 0; i < std::size(rotations); ++i) {
        const auto& r = rotations[i];
        SCOPED_TRACE(testing::Message() << r[0] << ", " << r[1] << ", " << r[2]);
        zorvex::core::quaternion expected;
        // Evaluation runs left to right, so the product with pi is rounded before the division.
        // Bracketing pi / 180 would change the last bits and defeat the test.
        expected.setFromEulerAngles(r[0] * 3.1415927f / 180.0f, r[1] * 3.1415927f / 180.0f,
                                    r[2] * 3.1415927f / 180.0f);
        const zorvex::core::quaternion& got = instance(12, int(i))->m_qRotation;
        // The parts are compared exactly, because a tolerance would hide the rounding difference
        // this test is after. Nine significant digits are enough to tell any two floats apart in
        // the message.
        const float gotParts[4] = {got.X, got.Y, got.Z, got.W};
        const float wantParts[4] = {expected.X, expected.Y, expected.Z, expected.W};
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(gotParts[k], wantParts[k])
                << "component " << k << ": " << std::setprecision(9) << gotParts[k] << " vs " << wantParts[k];
    }
}

TEST_F(ContainerTest, TypesAboveTwentyNineAndASecondTypeZeroAreDiscarded) {
    // Type 31 carries a text so that discarding it still means reading past its parameter;
    // otherwise type 29 at the end would be read from the wrong place. Of the two type 0 records
    // the first stays.
    ASSERT_TRUE(Load({Record(0, 1), Record(31, 2, {LevelObjectParamRecord::Text("skipped")}), Record(0, 3),
                      Record(29, 4)}));
    ASSERT_EQ(type(0)->GetInstanceCount(), 1);
    EXPECT_EQ(type(0)->GetInstanceId(0), 1);
    ASSERT_EQ(type(29)->GetInstanceCount(), 1) << "the record after the discarded ones is read in place";
    EXPECT_EQ(type(29)->GetInstanceId(0), 4);
}

TEST_F(ContainerTest, ABrokenSectionKeepsTheWholeRecordsAndStillLoadsEveryType) {
    const std::vector<std::uint8_t> whole =
        testsupport::LevelObjectSectionBytes({Record(12, 1), Record(12, 2, {LevelObjectParamRecord::Int(5)})});
    const std::size_t secondEnd = whole.size();
    // Cut inside the second record's parameter; then a kind outside 0 to 3.
    std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(secondEnd - 2));
    std::vector<std::uint8_t> badKind = whole;
    // The kind byte of the closing integer parameter sits six bytes before the end. The value 4 is
    // the first one past the accepted range.
    badKind[secondEnd - 6] = 4;
    for (const auto& bytes : {cut, badKind}) {
        // The load reports failure but does not roll back: record 1, read whole before the fault,
        // stays, and the half-read record 2 is not added.
        EXPECT_FALSE(LoadBytes(bytes));
        ASSERT_EQ(type(12)->GetInstanceCount(), 1);
        EXPECT_EQ(type(12)->GetInstanceId(0), 1);
        for (int t = 0; t < LevelObjectContainer::kTypeCount; ++t) EXPECT_EQ(type(t)->GetType(), t);
        // Empties the container between the rounds, so the single instance found in the second
        // round cannot be left over from the first.
        objects()->DeleteAllInstances();
    }
    EXPECT_FALSE(objects()->LoadLevelObjects(nullptr));
}

TEST_F(ContainerTest, TheLowestTypeWinsAnIdAndTheFirstInstanceOfAType) {
    // Id 7 is held by types 14, 5 and 12. File order puts 14 first, but the container searches by
    // type number and answers type 5, instance 0. Within type 12, id 9 takes index 0, so the first
    // match for 7 is index 1.
    ASSERT_TRUE(Load({Record(14, 7), Record(5, 7), Record(12, 9), Record(12, 7), Record(12, 7)}));
    int t = -1;
    int i = -1;
    ASSERT_TRUE(objects()->FindInstanceById(7, &t, &i));
    EXPECT_EQ(t, 5);
    EXPECT_EQ(i, 0);
    // 0x10007 cut to 16 bits is 7, so the container finds it. The type object further down does
    // not cut the id and answers -1 for the same number.
    EXPECT_TRUE(objects()->FindInstanceById(0x10007, &t, &i)) << "ids compare as 16-bit values";
    EXPECT_EQ(type(12)->FindInstanceById(7), 1);
    EXPECT_EQ(type(12)->FindInstanceById(0x10007), -1) << "a type object compares the id whole";
    EXPECT_FALSE(objects()->FindInstanceById(8, &t, &i));
}

// ---- rewards ------------------------------------------------------------------------------

class RewardTest : public ContainerTest {
protected:
    // The racers are fetched after LoadTrack has set up a track with two of them. Counter 0 starts
    // at 500 so that both a gain and an untouched value can be told from zero.
    void SetUp() override {
        ContainerTest::SetUp();
        LoadTrack(2);
        player = static_cast<TestRacer*>(GetRacer(0));
        other = static_cast<TestRacer*>(GetRacer(1));
        player->GetCounters()->SetValue(0, 500);
    }
    // The tests below show which index is which: nitro gains land in counter 0 and money in
    // counter 2.
    int Counter(int index) { return player->GetCounters()->GetValue(index); }
    TestRacer* player = nullptr;
    TestRacer* other = nullptr;
};

TEST_F(RewardTest, AnAwardSetsTheTextsAndFillsNitroAndMoneyCounters) {
    objects()->AwardEventBonus(player, 12, 41.6f, 0);  // "WHAT A JUMP!": 100 money, 50 nitro
    EXPECT_EQ(objects()->GetText(0), "WHAT A JUMP!");
    EXPECT_EQ(objects()->GetText(1), "42m");
    EXPECT_EQ(objects()->GetText(2), "+100$");
    EXPECT_EQ(objects()->GetLastEventTitle(), "WHAT A JUMP!");
    EXPECT_EQ(Counter(0), 550);
    EXPECT_EQ(Counter(2), 100);
    // A last argument of 0 takes the amount from the event's row, and any other value replaces it:
    // 100 from the first award plus 30 here makes 130, not 230. The measure text stays at 42m
    // although this award brings 41.0.
    objects()->AwardEventBonus(player, 12, 41.0f, 30);
    EXPECT_EQ(objects()->GetText(1), "42m");
    EXPECT_EQ(objects()->GetText(2), "+130$") << "money adds up while the popup is shown";
    EXPECT_EQ(objects()->GetEventTotal(12), 130);
    objects()->AwardEventBonus(player, 13, 0.0f, 0);
    EXPECT_EQ(objects()->GetText(1), "") << "no measure";
    // Both awards of event 12 added their 50 nitro, 500 + 50 + 50, and event 13 left the counter
    // there.
    EXPECT_EQ(Counter(0), 600) << "a row without nitro adds none";
}

TEST_F(RewardTest, AnAmountOfZeroOrLessEmptiesTheMoneyText) {
    objects()->AwardEventBonus(player, 3, 0.0f, 0);
    EXPECT_EQ(objects()->GetPopupMoney(), 500);
    // The popup does not go from 500 to 480: a negative amount sets its money back to 0 and blanks
    // the text. The event's own total still records the -20.
    objects()->AwardEventBonus(player, 19, 0.0f, 0);  // -20
    EXPECT_EQ(objects()->GetText(2), "");
    EXPECT_EQ(objects()->GetPopupMoney(), 0);
    EXPECT_EQ(objects()->GetEventTotal(19), -20);
    // An amount of exactly 0 blanks the money text as well, but the title is still shown, so the
    // award itself was not refused.
    objects()->AwardEventBonus(player, 25, 0.0f, 0);  // "CASH": 0
    EXPECT_EQ(objects()->GetText(2), "");
    EXPECT_EQ(objects()->GetText(0), "CASH");
}

TEST_F(RewardTest, AOnceOnlyEventPaysOncePerLoadedTrack) {
    objects()->AwardEventBonus(player, 21, 0.0f, 0);  // "ESCAPE!": 5000, once
    // The second award finds bit 21 set in the once mask and pays nothing, so both the event total
    // and the popup money stay at 5000.
    objects()->AwardEventBonus(player, 21, 0.0f, 0);
    EXPECT_EQ(objects()->GetEventTotal(21), 5000);
    EXPECT_EQ(objects()->GetPopupMoney(), 5000);
    EXPECT_EQ(objects()->GetOnceMask(), 1u << 21);
    // A restart clears neither the mask nor the total, so the next award is refused and 5000
    // remains. Had the total been reset, it would read 0.
    objects()->ResetForRestart();
    objects()->AwardEventBonus(player, 21, 0.0f, 0);
    EXPECT_EQ(objects()->GetEventTotal(21), 5000) << "a restart keeps the mask";
    // Loading a level section, even one without objects, is what clears the mask and the totals
    // and lets the event pay again.
    ASSERT_TRUE(Load({}));
    EXPECT_EQ(objects()->GetOnceMask(), 0u);
    EXPECT_EQ(objects()->GetEventTotal(21), 0);
    objects()->AwardEventBonus(player, 21, 0.0f, 0);
    EXPECT_EQ(objects()->GetEventTotal(21), 5000);
}

TEST_F(RewardTest, OtherCarsAHaltedRaceAndUnknownEventsGetNothing) {
    // Each of these calls has to be refused before it changes anything: a car other than the
    // player's, no car at all, and event numbers past the table and below it.
    objects()->AwardEventBonus(other, 3, 5.0f, 0);
    objects()->AwardEventBonus(nullptr, 3, 5.0f, 0);
    objects()->AwardEventBonus(player, 27, 5.0f, 0);
    objects()->AwardEventBonus(player, -1, 5.0f, 0);
    // Event 3 pays the player in the other tests, so here only the halt can hold it back. The flag
    // is cleared again before the checks.
    kit.game().SetRaceHalted(true);
    objects()->AwardEventBonus(player, 3, 5.0f, 0);
    kit.game().SetRaceHalted(false);
    EXPECT_EQ(objects()->GetText(0), "");
    EXPECT_EQ(objects()->GetEventTotal(3), 0);
    EXPECT_EQ(Counter(0), 500);
    EXPECT_EQ(Counter(2), 0);
}

TEST_F(RewardTest, ThePopupClearsAfterTwoSecondsAndMessagesAfterTheirCountdown) {
    objects()->AwardEventBonus(player, 3, 2.0f, 0);
    objects()->SetText(4, "hello");
    objects()->SetMessageTimer(4, 20000);
    // Slot 6 has no message countdown: the call is ignored and the timer reads -1, the value that
    // also marks an idle popup timer.
    objects()->SetMessageTimer(6, 5);
    EXPECT_EQ(objects()->GetMessageTimer(6), -1);
    // Twenty steps of 100 ms come to exactly 2000 ms, the limit itself, at which the popup is
    // still up.
    for (int t = 0; t < 2000; t += 100) objects()->Update(100);
    EXPECT_EQ(objects()->GetText(0), "TAKEDOWN!") << "2.0 s reached, not passed";
    objects()->Update(100);
    objects()->Update(100);
    EXPECT_EQ(objects()->GetText(0), "");
    EXPECT_EQ(objects()->GetText(1), "");
    EXPECT_EQ(objects()->GetText(2), "");
    EXPECT_EQ(objects()->GetPopupTimer(), -1);
    EXPECT_EQ(objects()->GetPopupMoney(), 0);
    // This loop makes 179 updates. With the 22 before it that is 201, or 20100 ms, and the text is
    // still there; the 202nd update removes it.
    for (int t = 2200; t <= 20000; t += 100) objects()->Update(100);
    EXPECT_EQ(objects()->GetText(4), "hello") << "20 s shown";
    objects()->Update(100);
    EXPECT_EQ(objects()->GetText(4), "");
}

// ---- route tags ----------------------------------------------------------------------------

TEST_F(ContainerTest, RouteTagsOpenBranchesAndARestartClosesThem) {
    // The empty tag counts as open with no tags added, and again after a restart, so a branch
    // without a tag needs no entry.
    EXPECT_TRUE(objects()->IsRouteOpen(""));
    EXPECT_FALSE(objects()->IsRouteOpen("a"));
    objects()->AddRouteTag("a");
    objects()->AddRouteTag("a");
    objects()->AddRouteTag("b");
    EXPECT_TRUE(objects()->IsRouteOpen("a"));
    EXPECT_FALSE(objects()->IsRouteOpen("c"));
    // Tags are kept without a count: "a" was added twice, yet one removal closes it.
    objects()->RemoveRouteTag("a");
    EXPECT_FALSE(objects()->HasRouteTag("a")) << "added once";
    EXPECT_TRUE(objects()->HasRouteTag("b"));
    objects()->ResetForRestart();
    EXPECT_FALSE(objects()->IsRouteOpen("b"));
    EXPECT_TRUE(objects()->IsRouteOpen(""));
}

// ---- the update table ---------------------------------------------------------------------

// One instance without a model per type: a type whose UpdateForRacer runs
// steps its instance from state 0 to 1 (types 15 to 17 never change state;
// the trigger zones 19 to 22 and the cinematics 23 have no state cycle, their
// passes show in the zone and script tests).
class UpdateTableTest : public ContainerTest {
protected:
    // Types 24 to 28 keep no steppable instances (effect groups, props with
    // bodies, spawn points); their passes show in their own tests.
    static bool Steppable(int t) { return t < 24 || t > 28; }
    // Loads one instance of each steppable type, runs a single 16 ms update and collects the types
    // whose instance moved to state 1. The caller must load a track first, as its racers decide
    // which passes run.
    std::set<int> SteppedTypes() {
        std::vector<LevelObjectRecord> records;
        for (int t = 0; t < LevelObjectContainer::kTypeCount; ++t)
            if (Steppable(t)) records.push_back(Record(t, 100 + t));
        // EXPECT is used because ASSERT returns without a value and would not compile in a
        // function that returns a set.
        EXPECT_TRUE(Load(records));
        objects()->Update(16);
        std::set<int> stepped;
        for (int t = 0; t < LevelObjectContainer::kTypeCount; ++t)
            if (Steppable(t) && instance(t, 0)->m_nState == 1) stepped.insert(t);
        return stepped;
    }
};

TEST_F(UpdateTableTest, SinglePlayerStepsTheLocalAndAllRacerTypes) {
    LoadTrack(1);
    // Instances of types 0, 1, 12 to 14, 18 and 29 were loaded as well; leaving them out of the
    // set checks that they did not reach state 1.
    EXPECT_EQ(SteppedTypes(), (std::set<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST_F(UpdateTableTest, WithoutTheLocalRacerOnlyAllRacerTypesAndRacerZerosPassRun) {
    LoadTrack(1);
    MpManager* mp = MpManager::GetInstance();
    // Any non-null pointer will do to make the manager look connected; it is not a real Comms, so
    // nothing run by SteppedTypes may call through it. Player index 1 on a track with one racer
    // leaves no local racer.
    mp->m_pComms = reinterpret_cast<Comms*>(this);
    mp->m_nPlayerIdx = 1;
    const std::set<int> stepped = SteppedTypes();
    // MpManager is shared by all tests, so both fields are put back before the check and before
    // the fixture is torn down.
    mp->m_pComms = nullptr;
    mp->m_nPlayerIdx = 0;
    // Of the ten types stepped in single player, 2, 4 to 8 and 11 drop out because they depend on
    // the local racer.
    EXPECT_EQ(stepped, (std::set<int>{3, 9, 10}));
}

TEST_F(UpdateTableTest, NoRacersNoUpdates) {
    LoadTrack(0);
    EXPECT_TRUE(SteppedTypes().empty());
}

// ---- multiplayer cinematic activations -----------------------------------------------------

class PendingEventTest : public ContainerTest {
protected:
    // Loads three racers and three objects: cinematics 40 and 41, whose threads are numbers 0 and
    // 1 in the tests below, and object 42 of type 12. The script file is written before the load
    // that refers to it.
    void SetUp() override {
        ContainerTest::SetUp();
        LoadTrack(3);
        // Each cinematic runs one thread that waits long after the test.
        testsupport::LevelScriptXmlWriter script;
        script.thread(0, 0).time(100000).endTime().endThread();
        ASSERT_TRUE(testsupport::WriteFile(kit.resources() + "wait.xml", script.bytes()));
        const std::vector<LevelObjectParamRecord> params = {LevelObjectParamRecord::Text(""),
                                                            LevelObjectParamRecord::Text("wait.xml")};
        ASSERT_TRUE(Load({Record(23, 40, params), Record(23, 41, params), Record(12, 42)}));
        services::SetLogging(true);
        services::TakeLog();
    }
    int Now() { return MpManager::GetInstance()->GetSharedTime(); }
};

// Another player's activation joins once per cinematic id; a zone's own
// starts all join. Ids nobody has are queued and come to nothing.
TEST_F(PendingEventTest, AReceivedActivationJoinsOncePerCinematic) {
    const int now = Now();
    // Received events are matched by object id alone. The third call differs in both racer and
    // time and is still refused, because 40 is already listed.
    EXPECT_TRUE(objects()->AddReceivedEvent(40, 0, now));
    EXPECT_FALSE(objects()->AddReceivedEvent(40, 0, now)) << "merged";
    EXPECT_FALSE(objects()->AddReceivedEvent(40, 2, now - 10)) << "that cinematic is listed";
    EXPECT_TRUE(objects()->AddReceivedEvent(99, 0, now - 400)) << "no cinematic carries that id";
    EXPECT_TRUE(objects()->AddReceivedEvent(41, 7, now - 400)) << "three racers";
    objects()->AddPendingEvent(40, 1, now);
    ASSERT_EQ(objects()->GetPendingEvents().size(), 4u) << "a zone's start is not merged";
    // The two entries dated 400 ms back are due and leave the list: 41 starts its thread and 99
    // finds no object. Both entries for 40 are fresh and stay.
    objects()->Update(16);
    ASSERT_EQ(objects()->GetPendingEvents().size(), 2u);
    auto* cinematics = dynamic_cast<CinematicObject*>(type(23));
    // Racer 7 has no car in a three-car race, but it is one of the 25 slots
    // a thread keeps: the thread runs for it.
    EXPECT_TRUE(cinematics->GetThreads().at(1)->IsRacerFlagged(7));
}

TEST_F(PendingEventTest, TheServersEventJoinsThePendingListOnce) {
    MpRaceManager* race = GetRaceManager();
    ASSERT_NE(race, nullptr);
    Comms comms(race);
    comms.SetDeviceConnected(0);  // this machine is a client of device 0
    // The race manager borrows this local object, so the pointer is reset before comms goes out of
    // scope.
    race->m_pComms = &comms;
    // The time is made unsigned so that the shifts that split it into bytes bring in zeros and no
    // sign bits.
    const auto at = static_cast<std::uint32_t>(Now() - 20);
    // Twice the same object: the second is merged away.
    std::uint8_t datagram[13 + 2 * 10] = {};
    for (int m = 0; m < 2; ++m) {
        std::uint8_t* event = datagram + 13 + 10 * m;
        // One message is ten bytes: the type 25, the time with its highest byte first, the object
        // id in four bytes in the same order, and the racer.
        const std::uint8_t bytes[10] = {25, static_cast<std::uint8_t>(at >> 24), static_cast<std::uint8_t>(at >> 16),
                                        static_cast<std::uint8_t>(at >> 8), static_cast<std::uint8_t>(at), 0, 0, 0, 40, 1};
        std::memcpy(event, bytes, sizeof bytes);
    }
    // Receiving only hands the datagram to Comms; the call after it takes the messages out and
    // passes them to the object container, where the second one for object 40 is refused.
    comms.OnDataRecv(datagram, sizeof datagram, 0, nullptr);
    race->MP_HandleIncomingMessages();
    race->m_pComms = nullptr;
    ASSERT_EQ(objects()->GetPendingEvents().size(), 1u);
    EXPECT_EQ(objects()->GetPendingEvents()[0].key, 40);
    EXPECT_EQ(objects()->GetPendingEvents()[0].value, 1);
    EXPECT_EQ(objects()->GetPendingEvents()[0].timeMs, static_cast<int>(at));
}

// Two events of one datagram: a joiner passes them on in the order the
// host raised them.
TEST_F(PendingEventTest, AJoinerResendsTheServersEventsInTheirOrder) {
    MpRaceManager* race = GetRaceManager();
    ASSERT_NE(race, nullptr);
    Comms comms(race);
    comms.SetDeviceConnected(0);
    race->m_pComms = &comms;
    const auto at = static_cast<std::uint32_t>(Now() - 20);
    std::uint8_t datagram[13 + 2 * 10] = {};
    // The higher id comes first, so a list sorted by id, or one sent in reverse, would fail the
    // checks at the end.
    const std::uint8_t raised[2][2] = {{41, 2}, {40, 1}};
    for (int m = 0; m < 2; ++m) {
        const std::uint8_t bytes[10] = {25, static_cast<std::uint8_t>(at >> 24), static_cast<std::uint8_t>(at >> 16),
                                        static_cast<std::uint8_t>(at >> 8), static_cast<std::uint8_t>(at), 0, 0, 0,
                                        raised[m][0], raised[m][1]};
        std::memcpy(datagram + 13 + 10 * m, bytes, sizeof bytes);
    }
    comms.OnDataRecv(datagram, sizeof datagram, 0, nullptr);
    race->MP_HandleIncomingMessages();
    race->m_pComms = nullptr;
    ASSERT_EQ(objects()->GetPendingEvents().size(), 2u);
    // Empties the send buffers first, so that what is found after the update was queued by that
    // update alone.
    race->ResetCommandBuffers();
    objects()->Update(16);
    const auto events = testsupport::QueuedMessages(*race, mp::MP_MESSAGE_OBJECTEVENT, false);
    race->ResetCommandBuffers();
    ASSERT_EQ(events.size(), 2u);
    for (int m = 0; m < 2; ++m) {
        // A queued event has nine bytes, without the type byte: four for the time, four for the id
        // and one for the racer. Index 7 is therefore the low byte of the id and index 8 the
        // racer.
        ASSERT_EQ(events[m].size(), 9u);
        EXPECT_EQ(events[m][7], raised[m][0]) << m;
        EXPECT_EQ(events[m][8], raised[m][1]) << m;
    }
}

TEST_F(PendingEventTest, YoungEntriesAreResentAndOldOnesAppliedOnce) {
    const int now = Now();
    // The ages cover three stages. At 60 ms an entry is sent again and kept, at 225 ms it is kept
    // but no longer sent, and at 450 and 500 ms it is applied and removed.
    objects()->AddPendingEvent(41, 1, now - 450);
    objects()->AddPendingEvent(40, 2, now - 60);
    objects()->AddPendingEvent(40, 0, now - 225);
    objects()->AddPendingEvent(41, 0, now - 500);
    MpRaceManager* race = GetRaceManager();
    ASSERT_NE(race, nullptr);
    race->ResetCommandBuffers();
    objects()->Update(16);
    // Only the young one goes out again: time, object id, parameter.
    const auto events = testsupport::QueuedMessages(*race, mp::MP_MESSAGE_OBJECTEVENT, false);
    ASSERT_EQ(events.size(), 1u);
    // The resent message carries the event's first time, not the time of sending, so the receiver
    // measures the same age.
    const auto at = static_cast<std::uint32_t>(now - 60);
    EXPECT_EQ(events[0], (std::vector<std::uint8_t>{static_cast<std::uint8_t>(at >> 24), static_cast<std::uint8_t>(at >> 16),
                                                    static_cast<std::uint8_t>(at >> 8), static_cast<std::uint8_t>(at), 0, 0,
                                                    0, 40, 2}));
    race->ResetCommandBuffers();
    // The entries aged 60 and 225 ms are left. Both belong to cinematic 40, which is why its
    // thread has not started.
    ASSERT_EQ(objects()->GetPendingEvents().size(), 2u);
    auto* cinematics = dynamic_cast<CinematicObject*>(type(23));
    const CinematicThread* of40 = cinematics->GetThreads().at(0);
    const CinematicThread* of41 = cinematics->GetThreads().at(1);
    EXPECT_FALSE(of40->IsActive());
    // Both due entries for 41 reached the same thread, one flagging racer 1 and the other racer 0.
    // Racer 2 appears only in a waiting entry for 40.
    EXPECT_TRUE(of41->IsRacerFlagged(0) && of41->IsRacerFlagged(1) && !of41->IsRacerFlagged(2));
    objects()->Update(16);
    EXPECT_FALSE(of40->IsActive()) << "still waiting";
    // Deleting the instances must empty the pending list too, or waiting entries would outlive the
    // objects their ids refer to.
    objects()->DeleteAllInstances();
    EXPECT_TRUE(objects()->GetPendingEvents().empty());
}

// The host's event times are any int: an age is taken without overflow at
// the limits, an event dated a little ahead is resent, and one dated further
// ahead than clocks stray is dropped instead of being resent every frame.
TEST_F(PendingEventTest, EventTimesAtTheIntLimitsAndAheadOfTheClockAreBounded) {
    const int now = Now();
    // A plain int subtraction would overflow here: with now at 1000, the age of INT_MIN is
    // 2147484648, one thousand and one past INT_MAX.
    objects()->AddPendingEvent(41, 0, std::numeric_limits<int>::min());
    objects()->AddPendingEvent(40, 2, std::numeric_limits<int>::max());
    objects()->AddPendingEvent(40, 1, now + 200);
    MpRaceManager* race = GetRaceManager();
    ASSERT_NE(race, nullptr);
    race->ResetCommandBuffers();
    objects()->Update(16);
    const auto events = testsupport::QueuedMessages(*race, mp::MP_MESSAGE_OBJECTEVENT, false);
    race->ResetCommandBuffers();
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0].size(), 9u);
    EXPECT_EQ(events[0][8], 1) << "the one dated 200 ms ahead";
    ASSERT_EQ(objects()->GetPendingEvents().size(), 1u) << "the oldest applied, the far-ahead one dropped";
    // An entry 200 ms ahead has an age of -200, which counts as young, so it is sent and also
    // stays listed with its time unchanged.
    EXPECT_EQ(objects()->GetPendingEvents()[0].timeMs, now + 200);
    auto* cinematics = dynamic_cast<CinematicObject*>(type(23));
    EXPECT_TRUE(cinematics->GetThreads().at(1)->IsRacerFlagged(0)) << "an event dated INT_MIN is long due";
    // The far-ahead event for 40 was dropped without being applied, and the other one for 40 is
    // still waiting, so neither has started the thread.
    EXPECT_FALSE(cinematics->GetThreads().at(0)->IsActive());
}

} // namespace
