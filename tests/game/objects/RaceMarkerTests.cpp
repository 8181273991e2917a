// The race's single markers on a track scene with racers: the pickup, the
// nitro zone and the rabbit-race zone, placed from their spawn-point types,
// reached by racers within 100 units, and brought back by a rewind.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "Network/Comms.h"
#include "Network/MpManager.h"
#include "ObjectsTestSupport.h"
#include "application/GameUtils.h"
#include "cars/RaceCarRewind.h"
#include "objects/RaceMarkers.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "render/RaceSceneManager.h"
#include "sound/SoundManager.h"
#include "support/BarWriter.h"
#include "support/RenderSampleData.h"
#include "support/network/QueuedMessages.h"
#include "ui/TextManager.h"
#include "world/AnimationEvents.h"
#include "zorvex/scene/ISceneNode.h"

using namespace objectstest;
using zorvex::core::vector3df;

namespace {

// Tries the three race markers by hand, without running frames: spawn points are loaded as records
// of types 26, 27 and 28, a marker spawns at one of them, the racers' nodes are moved and a single
// Update decides who has reached it. The results are read from the marker's flag and node, the
// queued messages, the sounds and, for the rabbit zone, the queued race events. Track and Points
// have to come before spawning, as a marker without spawn points gets no node. Messages carry
// their colour as a number in a pointer field, and this is the value expected there.
constexpr std::uintptr_t kWhite = 0xFFFFFFFFu;

class MarkerTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        // The sample data's marker models.
        for (const char* name : {"nitro_zone", "black_m_zone"})
            ASSERT_TRUE(testsupport::WriteFile(kit.resources() + "Objects/" + name + "_01.bdae",
                                               testsupport::BdaeBytes(testsupport::RaceMarkerFile(name, true))));
        ASSERT_TRUE(testsupport::WriteFile(kit.resources() + "Objects/rabbit_race_zone_01.bdae",
                                           testsupport::BdaeBytes(testsupport::RaceMarkerFile("rabbit_race_zone", false))));
        // The tests count messages from zero, so whatever the set-up has queued is dropped.
        kit.game().GetMessages().clear();
    }
    // The markers are deleted while the scene they have nodes in still stands. The multiplayer
    // manager is a singleton that outlives the test, so its pointer to the fixture's Comms must be
    // cleared before that member is destroyed.
    void TearDown() override {
        kit.game().DeleteRaceMarkers();
        MpManager* mp = MpManager::GetInstance();
        mp->m_pComms = nullptr;
        mp->m_nPlayerIdx = 0;
        ObjectsTest::TearDown();
    }
    // A track with `racers` racers, each with its node (the car's root in
    // the race scene) at the origin; racer `local` is the local player.
    void Track(int racers, int local = 0) {
        LoadTrack(racers, local);
        for (int i = 0; i < racers; ++i) {
            zorvex::scene::ISceneNode* node = GetRacer(i)->GetSceneNode();
            ASSERT_NE(node, nullptr);
            node->setPosition({0, 0, 0});
            // No scene animation runs in these tests, so a node's absolute position stays stale
            // until it is refreshed by hand.
            node->updateAbsolutePosition(false);
        }
    }
    // Moves the racer's scene node, not the position kept by the car itself; a test that moved
    // only the latter would leave the racer where the markers last saw it.
    void MoveRacer(int i, vector3df position) {
        zorvex::scene::ISceneNode* node = GetRacer(i)->GetSceneNode();
        node->setPosition(position);
        node->updateAbsolutePosition(false);
    }
    // Spawn points of one type at those positions.
    void Points(int type, const std::vector<vector3df>& positions) {
        // The section is loaded in the order of the list, with ids counted from 1. An empty
        // parameter list is enough, since a spawn point gives nothing but its position.
        std::vector<LevelObjectRecord> records;
        int id = 1;
        for (const vector3df& p : positions) records.push_back(Record(type, id++, {}, {p.X, p.Y, p.Z}));
        ASSERT_TRUE(Load(records));
    }
    // Puts the clip at its last moment without changing the marker. The marker notices, and hides,
    // only in its next Update.
    static void EndClip(zorvex::collada::ISceneNodeAnimator* animator) {
        zorvex::scene::ITimelineController* clip = animator->getTimeController();
        clip->jumpTo(clip->getCurrentClipEnd());
    }
    // The start time tells which clip is playing: 0 is the idle clip and 1000 pickup_anim in the
    // sample models.
    static int ClipStart(zorvex::collada::ISceneNodeAnimator* animator) {
        return animator->getTimeController()->getCurrentClipStart();
    }
    const std::vector<GameMessage>& Messages() { return kit.game().GetMessages(); }
    void ExpectWhiteMessages(std::size_t count) {
        // The size is asserted so that the loop never runs over a wrong list. A failure leaves
        // this helper only; the calling test goes on.
        ASSERT_EQ(Messages().size(), count);
        for (const GameMessage& m : Messages()) {
            EXPECT_EQ(m.kind, 4);
            EXPECT_FLOAT_EQ(m.time, 1.0f);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(m.data), kWhite);
        }
    }
};

// ---- spawn points -------------------------------------------------------------------

TEST_F(MarkerTest, SpawnPointTypesKeepPositionsNotInstancesUntilTheTrackGoes) {
    ASSERT_TRUE(Load({Record(26, 1, {}, {1.0f, 2.0f, 3.0f}), Record(27, 2, {}, {4.0f, 5.0f, 6.0f}),
                      Record(28, 3, {}, {7.0f, 8.0f, 9.0f}), Record(26, 4, {}, {10.0f, 0.0f, 0.0f})}));
    for (int t : {26, 27, 28}) EXPECT_EQ(type(t)->GetInstanceCount(), 0) << t;
    EXPECT_EQ(PickupPositions(), (std::vector<vector3df>{{1.0f, 2.0f, 3.0f}, {10.0f, 0.0f, 0.0f}}));
    EXPECT_EQ(NitroSpawnPoints(), (std::vector<vector3df>{{4.0f, 5.0f, 6.0f}}));
    EXPECT_EQ(RabbitZonePositions(), (std::vector<vector3df>{{7.0f, 8.0f, 9.0f}}));
    objects()->DeleteAllInstances();
    EXPECT_TRUE(PickupPositions().empty());
    EXPECT_TRUE(NitroSpawnPoints().empty());
    EXPECT_TRUE(RabbitZonePositions().empty());
}

// With empty lists a spawn leaves the node null, and Update must cope with that: nothing is picked
// and no message is queued.
TEST_F(MarkerTest, WithoutSpawnPointsNoMarkerIsShownOrReached) {
    Track(1);
    Pickup pickup;
    NitroZone nitro;
    RabbitRaceZone rabbit;
    pickup.SpawnAtRandomPoint();
    nitro.SpawnAtRandomPoint();
    rabbit.SpawnAtRandomPoint();
    pickup.Update();
    nitro.Update();
    rabbit.Update();
    EXPECT_EQ(pickup.m_pNode, nullptr);
    EXPECT_EQ(nitro.m_pNode, nullptr);
    EXPECT_EQ(rabbit.m_pNode, nullptr);
    EXPECT_EQ(pickup.m_bCollected, 0);
    EXPECT_EQ(nitro.m_bPicked, 0);
    EXPECT_TRUE(Messages().empty());
}

// A single point takes chance out of the place, so the position can be checked exactly while the
// kind still varies. The kind lies between 0 and 10, both included.
TEST_F(MarkerTest, OneSpotAlwaysSpawnsThereWithARandomPickupKind) {
    Track(1);
    Points(26, {{30.0f, 1.0f, 40.0f}});
    Points(27, {{-30.0f, 2.0f, 40.0f}});
    std::set<int> kinds;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        // Each seed gets fresh markers, so one draw can't depend on the one before. Forty seeds
        // have to give at least four different kinds.
        SeedRandom(seed);
        Pickup pickup;
        pickup.SpawnAtRandomPoint();
        ASSERT_NE(pickup.m_pNode, nullptr);
        EXPECT_EQ(pickup.m_pNode->getPosition(), vector3df(30.0f, 1.0f, 40.0f));
        EXPECT_TRUE(pickup.m_pNode->isVisible());
        EXPECT_GE(pickup.m_nKind, 0);
        EXPECT_LE(pickup.m_nKind, 10);
        kinds.insert(pickup.m_nKind);
        NitroZone nitro;
        nitro.Init();
        nitro.SpawnAtRandomPoint();
        ASSERT_NE(nitro.m_pNode, nullptr);
        EXPECT_EQ(nitro.m_pNode->getPosition(), vector3df(-30.0f, 2.0f, 40.0f));
    }
    EXPECT_GT(kinds.size(), 3u) << "the kind is drawn";
}

// ---- pickup -------------------------------------------------------------------------

TEST_F(MarkerTest, ThePickupIsCollectedWithinAHundredUnitsWhateverTheHeight) {
    const struct {
        vector3df car;
        bool collected;
    } cases[] = {
        {{100.0f, 0.0f, 0.0f}, false},   // exactly 100
        {{0.0f, 0.0f, -99.9f}, true},
        {{30.0f, -500.0f, 40.0f}, true}, // 500 below, 50 across
        {{80.0f, 0.0f, 80.0f}, false},
    };
    Track(1);
    Points(26, {{0.0f, 0.0f, 0.0f}});
    for (const auto& c : cases) {
        kit.game().GetMessages().clear();
        // A collected pickup ignores later cars, so every case needs a new one, and the messages
        // are cleared to be counted per case.
        Pickup pickup;
        pickup.SpawnAtRandomPoint();
        MoveRacer(0, c.car);
        pickup.Update();
        EXPECT_EQ(pickup.m_bCollected, c.collected ? 1 : 0) << c.car.X << " " << c.car.Y << " " << c.car.Z;
        EXPECT_TRUE(pickup.m_pNode->isVisible()) << "visible in the frame of collection";
        ExpectWhiteMessages(c.collected ? 1 : 0);
    }
}

// The car stands on the spawn point, so the first Update collects. The pickup then stays visible
// until pickup_anim has ended and an Update has seen it; going back to an uncollected snapshot
// undoes the flag, the hiding and the clip together.
TEST_F(MarkerTest, ACollectedPickupHidesWhenItsClipEndsAndARewindBeforeItBringsItBack) {
    Track(1);
    Points(26, {{0.0f, 0.0f, 0.0f}});
    Pickup pickup;
    pickup.SpawnAtRandomPoint();
    ASSERT_NE(pickup.m_pAnim, nullptr);
    EXPECT_EQ(ClipStart(pickup.m_pAnim), 0) << "idle";
    pickup.Update();
    ASSERT_EQ(pickup.m_bCollected, 1);
    EXPECT_EQ(ClipStart(pickup.m_pAnim), 1000) << "pickup_anim";
    // Restoring a collected snapshot onto a collected pickup must not start it over; the Update
    // after it neither collects again nor queues a second message.
    pickup.Restore(true);
    EXPECT_EQ(pickup.m_bCollected, 1) << "a snapshot within the collected period keeps it";
    pickup.Update();
    EXPECT_TRUE(pickup.m_pNode->isVisible());
    EndClip(pickup.m_pAnim);
    pickup.Update();
    EXPECT_FALSE(pickup.m_pNode->isVisible());
    EXPECT_EQ(Messages().size(), 1u) << "collected once";
    // The snapshot from before the collection shows the node again and returns to the idle clip,
    // looping, as after a spawn.
    pickup.Restore(false);
    EXPECT_EQ(pickup.m_bCollected, 0);
    EXPECT_TRUE(pickup.m_pNode->isVisible());
    EXPECT_EQ(ClipStart(pickup.m_pAnim), 0) << "idle again";
    EXPECT_TRUE(pickup.m_pAnim->getTimeController()->getLoop());
}

TEST_F(MarkerTest, CollectingThePickupShowsItsThreeTextsInOrderAndPlaysItsSound) {
    testsupport::BarWriter english = testsupport::BarWriter::Placeholders();
    english.set(4, 0x144, "Pickup!").set(4, 0x145, "Bonus collected").set(4, 0x146, "Keep racing");
    // Both files must be in the resource folder before the language is loaded, for the load to
    // return 0 and the three texts to be found when the pickup is collected.
    ASSERT_TRUE(testsupport::WriteFile(kit.resources() + "UK.bar", english.bytes()));
    ASSERT_TRUE(testsupport::WriteFile(kit.resources() + "ID.bar", testsupport::BarWriter::Identifiers().bytes()));
    ASSERT_EQ(GetTextManager()->SetLanguageAndLoad(1), 0);
    constexpr int kPickupSound = 356;
    SoundManager* sound = kit.game().GetSoundManager();
    Track(1);
    Points(26, {{0.0f, 0.0f, 0.0f}});
    Pickup pickup;
    pickup.SpawnAtRandomPoint();
    // At 150 units the update must stay silent, which shows that the message and the sound come
    // from the collection at 20 units and not from spawning.
    MoveRacer(0, {0.0f, 0.0f, 150.0f});
    pickup.Update();
    EXPECT_TRUE(Messages().empty());
    EXPECT_FALSE(sound->IsPlayingForSound(kPickupSound)) << "nothing heard before the pickup";
    MoveRacer(0, {0.0f, 0.0f, 20.0f});
    pickup.Update();
    ASSERT_EQ(Messages().size(), 1u);
    const GameMessage& shown = Messages()[0];
    EXPECT_STREQ(shown.text1.c_str(), "Pickup!");
    EXPECT_STREQ(shown.text2.c_str(), "Bonus collected");
    EXPECT_STREQ(shown.text3.c_str(), "Keep racing");
    EXPECT_TRUE(sound->IsPlayingForSound(kPickupSound));
}

TEST_F(MarkerTest, AMarkerModelWithoutClipsHidesAtOnceAfterThePickup) {
    // Replaces the model from SetUp, so it must be written before Init and the spawn load it. With
    // no clip to wait for, the update after the pick finds the animation finished and hides the
    // node.
    WriteModel("Objects/nitro_zone_01.bdae", {});
    Track(1);
    Points(27, {{0.0f, 0.0f, 50.0f}});
    NitroZone nitro;
    nitro.Init();
    nitro.SpawnAtRandomPoint();
    ASSERT_NE(nitro.m_pNode, nullptr);
    nitro.Update();
    ASSERT_EQ(nitro.m_bPicked, 1);
    nitro.Update();
    EXPECT_FALSE(nitro.m_pNode->isVisible());
}

// ---- nitro zone ---------------------------------------------------------------------

TEST_F(MarkerTest, TheNitroMarkerGivesOneChargeUpToFourWithinAHundredUnits) {
    const struct {
        vector3df car;
        int before;
        int after;
    } cases[] = {
        {{0.0f, 0.0f, 0.0f}, 0, 1},  {{0.0f, 0.0f, 0.0f}, 3, 4}, {{0.0f, 0.0f, 0.0f}, 4, 4},
        {{60.0f, 0.0f, 80.0f}, 2, 2}, // exactly 100
        {{0.0f, 99.0f, 0.0f}, 2, 3},
    };
    Track(1);
    Points(27, {{0.0f, 0.0f, 0.0f}});
    constexpr int kNitroSound = 357;
    SoundManager* sound = kit.game().GetSoundManager();
    EXPECT_FALSE(sound->IsPlayingForSound(kNitroSound));
    for (const auto& c : cases) {
        kit.game().GetMessages().clear();
        NitroZone nitro;
        nitro.Init();
        nitro.SpawnAtRandomPoint();
        MoveRacer(0, c.car);
        GetRacer(0)->m_nitroCharges = c.before;
        nitro.Update();
        EXPECT_EQ(GetRacer(0)->m_nitroCharges, c.after) << c.before << " at " << c.car.X;
        // The one car out of reach is also the only one with a non-zero X, so X serves as the
        // expected answer. A new case has to keep to that or carry its own flag.
        EXPECT_EQ(nitro.m_bPicked, c.car.X == 0.0f ? 1 : 0);
        ExpectWhiteMessages(c.car.X == 0.0f ? 1 : 0);
        if (nitro.m_bPicked) EXPECT_TRUE(sound->IsPlayingForSound(kNitroSound)) << "heard at the pickup";
    }
}

// Goes through both ways back for a hidden marker: a restored snapshot and a new spawn. Between
// them the marker is picked and hidden once more, as the car has not left the spawn point.
TEST_F(MarkerTest, ThePickedNitroMarkerHidesThenTheNextStageOrAnEarlierSnapshotShowsIt) {
    Track(1);
    Points(27, {{0.0f, 0.0f, 0.0f}});
    NitroZone nitro;
    nitro.Init();
    nitro.SpawnAtRandomPoint();
    nitro.Update();
    ASSERT_EQ(nitro.m_bPicked, 1);
    EXPECT_TRUE(nitro.m_pNode->isVisible()) << "until pickup_anim ends";
    EndClip(nitro.m_pAnim);
    nitro.Update();
    EXPECT_FALSE(nitro.m_pNode->isVisible());
    nitro.RestorePickup(true);
    EXPECT_FALSE(nitro.m_pNode->isVisible()) << "a snapshot taken while picked";
    // Restoring the unpicked state clears the flag and shows the node, so the next Update can pick
    // the marker again.
    nitro.RestorePickup(false);
    EXPECT_EQ(nitro.m_bPicked, 0);
    EXPECT_TRUE(nitro.m_pNode->isVisible());
    nitro.Update();
    EndClip(nitro.m_pAnim);
    nitro.Update();
    ASSERT_FALSE(nitro.m_pNode->isVisible());
    zorvex::scene::ISceneNode* node = nitro.m_pNode;
    // A repeated spawn moves the existing node and sets it back to unpicked, visible and idle. A
    // pointer to the node held from before stays good.
    nitro.SpawnAtRandomPoint();
    EXPECT_EQ(nitro.m_pNode, node) << "the node is reused";
    EXPECT_EQ(nitro.m_bPicked, 0);
    EXPECT_TRUE(nitro.m_pNode->isVisible());
    EXPECT_EQ(ClipStart(nitro.m_pAnim), 0) << "idle";
}

// The game's marker as the player's car drives it: the car's snapshot
// carries the pick, so a rewind to before it brings the marker back and one
// to after it does not; the player's new stage moves it out again, another
// racer's does not.
TEST_F(MarkerTest, TheCarsSnapshotAndNewStageBringTheGamesNitroMarkerBack) {
    Track(2);
    Points(27, {{0.0f, 0.0f, 0.0f}});
    // Any marker the game already holds is removed first. The new one belongs to the game once it
    // is set, so it is made with new and left for DeleteRaceMarkers in TearDown to delete.
    kit.game().DeleteRaceMarkers();
    auto* nitro = new NitroZone();
    nitro->Init();
    kit.game().SetNitroZone(nitro);
    nitro->SpawnAtRandomPoint();
    ASSERT_NE(nitro->m_pNode, nullptr);
    RaceCar* player = GetRacer(0);
    // Two snapshots bracket the pick. The marker is restored from the car's own snapshot, so no
    // separate call to the marker is needed.
    CarRewindState before;
    player->StoreSnapshot(before);
    nitro->Update();
    ASSERT_EQ(nitro->m_bPicked, 1);
    CarRewindState after;
    player->StoreSnapshot(after);
    EndClip(nitro->m_pAnim);
    nitro->Update();
    ASSERT_FALSE(nitro->m_pNode->isVisible());
    // The later snapshot is restored first, while the marker is hidden: it has to leave it so.
    // Only then does the earlier one bring it back.
    player->RestoreSnapshot(after);
    EXPECT_EQ(nitro->m_bPicked, 1);
    EXPECT_FALSE(nitro->m_pNode->isVisible()) << "a snapshot taken while picked";
    player->RestoreSnapshot(before);
    EXPECT_EQ(nitro->m_bPicked, 0) << "a snapshot taken before the pick";
    EXPECT_TRUE(nitro->m_pNode->isVisible());

    // Picked again, so that the lap changes below have something to undo. Racer 1 goes first to
    // show that a lap alone is not enough; it must be the local player's.
    nitro->Update();
    ASSERT_EQ(nitro->m_bPicked, 1);
    GetRacer(1)->SetLap(GetRacer(1)->GetLap() + 1);
    EXPECT_EQ(nitro->m_bPicked, 1) << "another racer's new stage";
    player->SetLap(player->GetLap() + 1);
    EXPECT_EQ(nitro->m_bPicked, 0) << "the player's new stage";
    EXPECT_TRUE(nitro->m_pNode->isVisible());
    EXPECT_EQ(ClipStart(nitro->m_pAnim), 0) << "idle";
}

// ---- rabbit-race zone ---------------------------------------------------------------

class RabbitZoneTest : public MarkerTest {
protected:
    // A multiplayer race on this machine as server (or client), local player 0.
    void Multiplayer(bool server) {
        // The manager only borrows the fixture's Comms. The zone acts on the server's side alone,
        // so this flag decides whether an Update can take it.
        MpManager::GetInstance()->m_pComms = &comms;
        comms.m_isServer = server;
    }
    Comms comms{MpManager::GetInstance()};
    std::vector<int> RaceEvents() {
        // Gives the cars named in the queued rabbit messages, oldest first, or an empty list
        // without a race manager. The queue is not cleared here, so callers compare with a size
        // noted earlier.
        return GetRaceManager() ? testsupport::QueuedCars(*GetRaceManager(), mp::MP_MESSAGE_RABBIT) : std::vector<int>{};
    }
    // Returns a reference into the profile, so a test can both preset the flag and read what the
    // zone has written.
    std::uint8_t& HintFlag() {
        return kit.game().GetSaveManager()->GetProfile().oneTimeFlags[RabbitRaceZone::kHintFlag];
    }
};

// Racers are tried in index order. Racer 0 is 50 across, with its height of 300 ignored, and takes
// the zone first; racer 2 at 99 takes it from him in the same Update; racer 3 at exactly 100 is
// out of reach.
TEST_F(RabbitZoneTest, TheLastOfTwoRacersReachingTheZoneInOneFrameIsTheRabbit) {
    Track(4);
    Points(28, {{0.0f, 0.0f, 0.0f}});
    Multiplayer(true);
    HintFlag() = 0;
    RabbitRaceZone zone;
    zone.SpawnAtRandomPoint();
    ASSERT_NE(zone.m_pNode, nullptr);
    MoveRacer(0, {50.0f, 300.0f, 0.0f});
    MoveRacer(1, {1000.0f, 0.0f, 0.0f});
    MoveRacer(2, {0.0f, 0.0f, 99.0f});
    MoveRacer(3, {0.0f, 0.0f, 100.0f}); // exactly 100
    // Racer 3 starts as the rabbit, so the test also shows that a take removes the flag from its
    // former holder.
    GetRacer(3)->m_isRabbit = 1;
    const std::size_t events = RaceEvents().size();
    zone.Update();
    EXPECT_EQ(zone.m_bTaken, 1);
    EXPECT_FALSE(zone.m_pNode->isVisible());
    const int rabbit[] = {0, 0, 1, 0};
    // The first take set every other racer's countdown, the later taker's too.
    const int countdown[] = {3000, 3000, 3000, 3000};
    // Racer 0 gets his countdown from the second take, which in turn spares racer 2; with the
    // first take's values all four end up at 3000.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(GetRacer(i)->m_isRabbit, rabbit[i]) << i;
        EXPECT_EQ(GetRacer(i)->m_rabbitImmunity, countdown[i]) << i;
    }
    ASSERT_EQ(RaceEvents().size(), events + 2);
    EXPECT_EQ(RaceEvents()[events], 0);
    EXPECT_EQ(RaceEvents()[events + 1], 2);
    // Two takes but one message: only the local player's own take shows it, and with it the hint,
    // whose flag goes from 0 to 1.
    ExpectWhiteMessages(1);
    EXPECT_EQ(HintFlag(), 1);
    // The local player's take is heard, and so is the later take while the
    // local player still held the flag.
    SoundManager* sound = kit.game().GetSoundManager();
    EXPECT_TRUE(sound->IsPlayingForSound(351));
    EXPECT_TRUE(sound->IsPlayingForSound(350));
    zone.Update();
    EXPECT_EQ(RaceEvents().size(), events + 2) << "a taken zone is ignored";
}

// Both racers stand on the zone for the first Update, so being a client is all that can stop the
// take. For the second one the server is asked, with racer 0 still on the spot but finished and
// racer 1 500 units off.
TEST_F(RabbitZoneTest, AClientNeverTakesTheZoneAndRacersWhoseRaceIsOverAreIgnored) {
    Track(2);
    Points(28, {{0.0f, 0.0f, 0.0f}});
    RabbitRaceZone zone;
    zone.SpawnAtRandomPoint();
    Multiplayer(false);
    zone.Update();
    EXPECT_EQ(zone.m_bTaken, 0) << "client";
    Multiplayer(true);
    GetRacer(0)->SetRaceOver(true);
    MoveRacer(1, {500.0f, 0.0f, 0.0f});
    zone.Update();
    EXPECT_EQ(zone.m_bTaken, 0) << "the only racer near has finished";
    EXPECT_EQ(GetRacer(0)->m_isRabbit, 0);
}

TEST_F(RabbitZoneTest, TheHintShowsOncePerProfileAndASpawnAfterATakeShowsTheZoneAgain) {
    Track(1);
    Points(28, {{0.0f, 0.0f, 0.0f}, {500.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 500.0f}});
    Multiplayer(true);
    HintFlag() = 1;
    RabbitRaceZone zone;
    std::set<float> places;
    // Stops as soon as all three points have come up, and gives the draws twenty seeds to do so.
    // Every round takes the zone, so each spawn after the first also has to make a taken zone free
    // and visible again.
    for (std::uint32_t seed = 1; seed <= 20 && places.size() < 3; ++seed) {
        SeedRandom(seed);
        zone.SpawnAtRandomPoint();
        EXPECT_EQ(zone.m_bTaken, 0);
        EXPECT_TRUE(zone.m_pNode->isVisible());
        // Folds the place into one number: X + 2 * Z is 0, 500 or 1000 for the three points, so
        // the set counts distinct places.
        places.insert(zone.m_pNode->getPosition().X + 2.0f * zone.m_pNode->getPosition().Z);
        MoveRacer(0, zone.m_pNode->getPosition());
        zone.Update();
        EXPECT_EQ(zone.m_bTaken, 1);
    }
    EXPECT_EQ(places.size(), 3u) << "spawns draw new places";
    EXPECT_EQ(HintFlag(), 1);
}

// The zone is taken from the race's own zone (the one the game holds) by the
// server; when the rabbit's holder leaves the race, the multiplayer code
// hands the zone back, so another racer can become the rabbit there.
TEST_F(RabbitZoneTest, WhenTheRabbitLeavesTheRaceTheZoneCanBeTakenAgain) {
    Track(3);
    Points(28, {{0.0f, 0.0f, 0.0f}});
    Multiplayer(true);
    HintFlag() = 1;
    const int raceType = kit.game().GetRaceType();
    // The race type is changed on the game itself, so the old value is kept and put back at the
    // end of the test.
    kit.game().SetRaceType(6);
    auto* zone = new RabbitRaceZone();
    kit.game().SetRabbitZone(zone);
    zone->SpawnAtRandomPoint();
    // Places the racers at 500, 1000 and 1500, all out of reach, before racer 1 is put on the
    // zone, so that he is certain to be the one who takes it.
    for (int i = 0; i < 3; ++i) MoveRacer(i, {500.0f * static_cast<float>(i + 1), 0.0f, 0.0f});
    MoveRacer(1, {0.0f, 0.0f, 0.0f});
    zone->Update();
    ASSERT_EQ(zone->m_bTaken, 1);
    ASSERT_EQ(GetRacer(1)->m_isRabbit, 1);

    GetRaceManager()->OnPlayerDisconnectedWhileLoading(2);
    EXPECT_EQ(zone->m_bTaken, 1) << "a chaser left: the rabbit is still held";
    EXPECT_EQ(GetRacer(1)->m_isRabbit, 1);

    GetRaceManager()->OnPlayerDisconnectedWhileLoading(1);
    EXPECT_EQ(GetRacer(1)->m_isRabbit, 0);
    EXPECT_EQ(zone->m_bTaken, 0) << "the holder left: the zone is free again";
    EXPECT_FALSE(zone->m_pNode->isVisible()) << "hidden until the next placing";

    // Racer 1 still stands on the zone's centre, nearer than racer 0 at 50. That racer 0 becomes
    // the rabbit shows that a racer who left is passed over. The zone is free though hidden, so a
    // take doesn't depend on its node being visible.
    MoveRacer(0, {0.0f, 0.0f, 50.0f});
    zone->Update();
    EXPECT_EQ(zone->m_bTaken, 1);
    EXPECT_EQ(GetRacer(0)->m_isRabbit, 1) << "the racer who left is out of the race; the next one takes it";
    EXPECT_EQ(GetRacer(1)->m_isRabbit, 0);
    kit.game().SetRaceType(raceType);
}

} // namespace
