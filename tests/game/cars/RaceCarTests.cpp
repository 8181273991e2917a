// The race car on the running game over the sample cars: its model (the file
// of its role, the bound parts and morphers, the kit variants, the node ids),
// its construction, update and reset, the detail levels and the part
// visibility, the pose of the wheels and the shadow, and the model texture
// resolver.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Network/Comms.h"
#include "Network/MpManager.h"
#include "application/Game.h"
#include "application/GameUtils.h"
#include "application/GraphicsQuality.h"
#include "Network/MpRaceManager.h"
#include "ai/CameraManager.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/core/quaternion.h"
#include "application/services/ServiceLog.h"
#include "cars/GameResFileManager.h"
#include "cars/RaceCar.h"
#include "support/game/BareRaceCar.h"
#include "data/CarDataFile.h"
#include "profile/PlayerProfile.h"
#include "render/CustomEffectsBatch.h"
#include "render/particles/ParticleEffectSceneNode.h"
#include "profile/SaveManager.h"
#include "support/CarModelData.h"
#include "support/GameDataWriters.h"
#include "support/ZipWriter.h"
#include "support/game/CarTestTrack.h"
#include "support/game/GameTestKit.h"
#include "ui/QuadSceneNodes.h"
#include "world/TrackScene.h"
#include "zorvex/IDevice.h"
#include "zorvex/ILogger.h"
#include "zorvex/collada/CMorphingMesh.h"
#include "zorvex/core/log.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/ITexture.h"
#include "zorvex/video/IVideoDriver.h"

using zorvex::core::quaternion;
using zorvex::core::vector3df;
using zorvex::scene::ISceneNode;

namespace {

constexpr float kPi = 3.14159265f;

// Fills four setup bytes and leaves the rest at the RaceCarSetup defaults. Kit mode 0 gives the
// default kit, 1 takes the chosen variants such as `front`, and 255 binds every variant, as the
// garage does. The values are stored as bytes, so 255 is the largest that fits.
RaceCarSetup CarSetup(bool local, int damageModel, int kitMode, int front = 1) {
    RaceCarSetup setup;
    setup[RaceCar::kIsLocalPlayer] = local ? 1 : 0;
    setup[RaceCar::kDamageModel] = static_cast<std::uint8_t>(damageModel);
    setup[RaceCar::kKitMode] = static_cast<std::uint8_t>(kitMode);
    setup[RaceCar::kFrontKit] = static_cast<std::uint8_t>(front);
    return setup;
}

// A null node and a node without a name both give "(null)", so a name check on a missing part
// fails with a readable message instead of crashing.
std::string NameOf(const ISceneNode* node) { return node && node->getName() ? node->getName() : "(null)"; }

// The angle of a rotation (radians, whatever its axis).
float YawOf(const quaternion& q) { return 2.0f * std::acos(std::min(1.0f, std::fabs(q.W))); }

// Whether a slot below 55 holds a node for a car of that role with the
// default kit (variant 1 on every side).
bool Bound(int slot, bool local, bool allVariants) {
    // The player's car has no low-resolution shells, so the slots for kPartLowRes and kPartBoxRes
    // stay empty for it.
    if (local && (slot == 1 || slot == 2)) return false;
    // Slots 0 to 15 and 34 to 42 have no kit variants and are bound in any kit mode.
    if (allVariants || slot < 16 || (slot >= 34 && slot <= 42)) return true;
    // Slots 16 to 33 are light dummies in groups of three, one slot per variant. With the default
    // kit the first of a group is bound: slot 22 gives (22 - 16) % 3 = 0 and holds a node, slot 23
    // gives 1 and stays empty.
    if (slot < 34) return (slot - 16) % 3 == 0;
    // The kit pieces take slots 43 to 54, three variants for each of four sides, so the default
    // kit binds 43, 46, 49 and 52.
    return (slot - 43) % 3 == 0;
}

// Builds cars inside the running game and owns them until teardown. Tests get a car from Build by
// reference and must not delete it; a test that needs a shorter life creates its own car instead.
class RaceCarModelTest : public gametest::GameKitTest {
protected:
    // The cars are deleted before the base class takes the game down, because they were built in
    // that game and their nodes hang in its scene.
    void TearDown() override {
        for (RaceCar* car : cars) delete car;
        cars.clear();
        gametest::GameKitTest::TearDown();
    }
    // The defaults describe a display car: no racer index (-1) and controller 3. The vector stores
    // pointers, so a reference returned earlier stays valid when a later Build makes the vector
    // grow.
    RaceCar& Build(int row, const RaceCarSetup& setup, int racer = -1, int controller = 3, int driver = 0) {
        cars.push_back(new RaceCar(row, setup, driver, nullptr, racer, controller));
        return *cars.back();
    }
    std::vector<RaceCar*> cars;
};

// ---- model ------------------------------------------------------------------------------------

TEST_F(RaceCarModelTest, TheCarsRoleChoosesItsModelFileAndBodyPart) {
    // One row per role: the player's car, a computer's car with damage, and one without. The
    // damage byte picks the model file for a computer's car, and the undamaged file brings no
    // morphers.
    const struct {
        bool local;
        int damage;
        const char* ending;
        const char* body;
        bool morphers;
    } cases[] = {{true, 1, "_hires.bdae", "HiRes", true},
                 {false, 1, "_fullres.bdae", "FullRes", true},
                 {false, 0, "_fullres_nodamage.bdae", "FullRes", false}};
    for (const auto& c : cases) {
        RaceCar& car = Build(0, CarSetup(c.local, c.damage, 0));
        const std::string& file = car.m_modelFileName;
        // Checked first because the sizes are unsigned: for a name shorter than the ending, the
        // subtraction below would wrap round and substr would throw.
        ASSERT_GE(file.size(), std::strlen(c.ending)) << file;
        EXPECT_EQ(file.substr(file.size() - std::strlen(c.ending)), c.ending);
        EXPECT_TRUE(car.IsModelLoaded());
        EXPECT_EQ(NameOf(car.GetPart(RaceCar::kPartBody)), c.body);
        EXPECT_EQ(car.GetPart(RaceCar::kPartLowRes) == nullptr, c.local) << "slots 1 and 2 skipped for the player";
        EXPECT_EQ(car.GetPart(RaceCar::kPartBoxRes) == nullptr, c.local);
        EXPECT_EQ(NameOf(car.GetPart(RaceCar::kPartInterior)), "Interior") << "from the embedded model section";
        for (int side = 0; side < 4; ++side) EXPECT_EQ(car.GetMorpher(side) != nullptr, c.morphers) << c.ending;
        // Runs just for the two roles with morphers. Target 1 is the damage shape, so a weight of
        // 0 means an undented piece.
        if (zorvex::collada::CMorphingMesh* front = car.GetMorpher(0)) {
            EXPECT_FLOAT_EQ(front->getTargetWeight(1), 0.0f) << "the damage target starts at 0";
        }
        // Stops here on a missing driver, since the next line calls through the pointer.
        ASSERT_NE(car.GetDriverNode(), nullptr);
        EXPECT_EQ(car.GetDriverNode()->getParent(), car.GetPart(RaceCar::kPartDriverSeat));
    }
}

// The sample models put each part the game moves by name where it moves it
// in place: tyres and rims on their corners, centred on their nodes (so
// that spinning and steering turns them on the spot); the lamp glows under
// light dummies on the car's nose and tail; a body as long and wide as the
// car with the cabin's glass above it.
TEST_F(RaceCarModelTest, TheSampleCarsPartsSitWhereTheGameMovesThem) {
    // A node without a mesh gives a box of no size at the origin. A missing tyre mesh therefore
    // fails the 0.33 radius check below rather than crashing.
    const auto box = [](ISceneNode* node) {
        zorvex::scene::IMesh* mesh = RaceCar::NodeMesh(node);
        return mesh ? mesh->getBoundingBox() : zorvex::core::aabbox3d<float>(vector3df(0, 0, 0));
    };
    for (const bool local : {true, false}) {
        SCOPED_TRACE(local ? "the player's car" : "a computer's car");
        RaceCar& car = Build(3, CarSetup(local, 1, 0));
        const std::string res = local ? "hires" : "fullres";
        const char* const corners[4] = {"FL", "FR", "BL", "BR"};
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(corners[i]);
            ISceneNode* rim = car.GetPart(RaceCar::kPartRims + i);
            ISceneNode* tyre = car.GetPart(RaceCar::kPartWheels + i);
            EXPECT_EQ(NameOf(rim), std::string("Rim_") + corners[i] + "_" + res);
            EXPECT_EQ(NameOf(tyre), std::string("Wheel_") + corners[i] + "_" + res);
            ASSERT_TRUE(rim && tyre);
            const vector3df at = rim->getPosition();
            EXPECT_EQ(tyre->getPosition(), at) << "tyre and rim turn about one point";
            // Odd indices are the right-hand corners and have their sign flipped, so one limit
            // serves both sides: an FR rim at x = -0.8 becomes 0.8 and passes, while a rim on the
            // wrong side turns negative and fails.
            EXPECT_GT(at.X * (i % 2 ? -1.0f : 1.0f), 0.5f) << "left wheels at +x, the screen's left behind the car";
            // The same trick along the car: indices 0 and 1 are the front corners and must lie
            // beyond z = 1, indices 2 and 3 behind z = -1.
            EXPECT_GT(at.Z * (i < 2 ? 1.0f : -1.0f), 1.0f) << "front wheels ahead";
            EXPECT_NEAR(at.Y, 0.33f, 0.01f) << "the hub a wheel's radius up";
            const zorvex::core::aabbox3d<float> wheel = box(tyre);
            // An off-centre tyre would wobble round its node when it spins, because the game
            // rotates the node and not the mesh.
            EXPECT_NEAR(wheel.getCenter().getLength(), 0.0f, 0.01f) << "a tyre centred on its node";
            EXPECT_NEAR(wheel.MaxEdge.Y, 0.33f, 0.01f);
            EXPECT_NEAR(box(rim).getCenter().Y, 0.0f, 0.01f);
            EXPECT_NEAR(box(rim).getCenter().Z, 0.0f, 0.01f);
            EXPECT_GT(box(rim).getCenter().X * (i % 2 ? -1.0f : 1.0f), 0.1f) << "the rim on the outer face";
        }
        // `side` and `end` are the signs expected of the dummy's x and z: +1 for left and front,
        // -1 for right and back. Multiplying by them turns the four position checks into two.
        const struct {
            int glow, dummy;
            float side, end;
        } lamps[] = {{4, RaceCar::kPartHeadlightL, 1, 1},
                     {5, RaceCar::kPartHeadlightR, -1, 1},
                     {6, RaceCar::kPartBacklightL, 1, -1},
                     {7, RaceCar::kPartBacklightR, -1, -1}};
        for (const auto& l : lamps) {
            ISceneNode* glow = car.GetPart(l.glow);
            ISceneNode* dummy = car.GetPart(l.dummy);
            ASSERT_TRUE(glow && dummy) << l.glow;
            EXPECT_EQ(glow->getParent(), dummy) << l.glow;
            EXPECT_GT(dummy->getPosition().X * l.side, 0.4f) << l.glow;
            EXPECT_GT(dummy->getPosition().Z * l.end, 2.0f) << l.glow << ": on the car's end";
            EXPECT_NE(RaceCar::NodeMesh(glow), nullptr) << l.glow;
        }
        const zorvex::core::aabbox3d<float> body = box(car.GetPart(RaceCar::kPartBody));
        // The sample body measures 4.4 by 1.9, and the glass below must stay shorter than 2.5, so
        // it covers the cabin and not the whole car.
        EXPECT_NEAR(body.MaxEdge.Z - body.MinEdge.Z, 4.4f, 0.05f);
        EXPECT_NEAR(body.MaxEdge.X - body.MinEdge.X, 1.9f, 0.05f);
        const zorvex::core::aabbox3d<float> glass = box(car.GetPart(RaceCar::kPartWindows));
        EXPECT_GT(glass.MaxEdge.Y, 1.2f) << "the cabin's glass above the body";
        EXPECT_LT(glass.MaxEdge.Z - glass.MinEdge.Z, 2.5f);
    }
}

TEST_F(RaceCarModelTest, TheChosenKitBindsOneVariantPerSideAndRemovesTheOthers) {
    // Kit mode 1 with front variant 2; the other sides keep their default choice.
    RaceCar& car = Build(1, CarSetup(false, 1, 1, 2));
    // The chosen variant is bound in the first slot of its group. Slot 43 therefore holds front_2
    // here, and slots 22 and 25 hold the second dummies, so code that reads the first slot needs
    // no knowledge of the variant.
    EXPECT_EQ(NameOf(car.GetPart(43)), "front_2_fullres");
    EXPECT_EQ(NameOf(car.GetPart(22)), "dummy_HeadlightL_2");
    EXPECT_EQ(NameOf(car.GetPart(25)), "dummy_HeadlightR_2");
    // These are the second and third slots of their groups, plus some slots past 54. Slots 46, 49
    // and 52 are left out because the other sides bind their own variant there.
    for (int slot : {23, 24, 26, 27, 44, 45, 47, 48, 50, 51, 53, 54, 55, 56, 57, 58})
        EXPECT_EQ(car.GetPart(slot), nullptr) << slot;
    ISceneNode* root = car.GetSceneNode();
    // Searching from the root shows that the unchosen variants have left the model itself, and not
    // just the part table.
    for (const char* gone : {"front_1_fullres", "front_3_fullres", "dummy_HeadlightL_1", "dummy_HeadlightL_3"})
        EXPECT_EQ(root->getSceneNodeFromName(gone), nullptr) << gone;
    EXPECT_NE(root->getSceneNodeFromName("front_2_fullres"), nullptr);
    EXPECT_EQ(NameOf(car.GetPart(4)->getParent()), "dummy_HeadlightL_2") << "the glow goes under its light dummy";
    EXPECT_EQ(car.GetPart(RaceCar::kPartBody)->getParent(), car.GetBodyNode());
}

// A model's names may nest its parts any way: a part below an unchosen
// variant goes with that variant instead of staying bound, and a root that
// bears a part's name stays where it hangs rather than being moved below
// its own body node.
TEST_F(RaceCarModelTest, PartsNestedAgainstTheGroupingStayBoundOnlyWhileInTheModel) {
    // Handing the bare car to `cars` lets the teardown delete it like one made by Build.
    cars.push_back(gametest::NewBareRaceCar());
    RaceCar& car = *cars.back();
    car.m_setup = CarSetup(false, 0, 0);
    ISceneNode* root = car.GetSceneNode();
    ASSERT_NE(root, nullptr);
    // The test holds the first reference to the holder and gives it back with the drop at the end.
    auto* holder = new zorvex::scene::CEmptySceneNode(-1);
    holder->addChild(root);
    // The root now bears the body part's name, so binding finds the body at the root. Grouping
    // must then leave it alone, or the root would end up below its own child.
    root->setName("FullRes");
    auto add = [](ISceneNode* parent, const char* name) {
        auto* node = new zorvex::scene::CEmptySceneNode(-1);
        node->setName(name);
        parent->addChild(node);
        // The parent took its own reference in addChild, so the creator's is released. The
        // returned pointer is valid while the node stays in the tree.
        node->drop();
        return node;
    };
    // The interior hangs below front variant 2, which the default kit does not choose.
    add(add(root, "front_2_fullres"), "Interior");
    ISceneNode* chosen = add(root, "front_1_fullres");
    // The usual nesting turned round: the dummy sits below its own glow. Grouping has to move the
    // dummy out first, because hanging the glow below it straight away would make a loop in the
    // tree.
    ISceneNode* dummy = add(add(root, "GlowHeadlightL"), "dummy_HeadlightL_1");

    // Binding comes before grouping: it fills the part slots and removes the unchosen variants,
    // and grouping then moves the parts that are left.
    car.BindParts();
    EXPECT_EQ(car.GetPart(RaceCar::kPartBody), root);
    EXPECT_EQ(car.GetPart(RaceCar::kPartInterior), nullptr) << "removed with the unchosen front";
    EXPECT_EQ(root->getSceneNodeFromName("front_2_fullres"), nullptr);
    EXPECT_EQ(car.GetPart(RaceCar::kPartKits), chosen);
    car.GroupParts();
    EXPECT_EQ(root->getParent(), holder) << "the root is not moved below its own body node";
    ASSERT_NE(car.GetBodyNode(), nullptr);
    EXPECT_EQ(car.GetBodyNode()->getParent(), root);
    EXPECT_EQ(chosen->getParent(), car.GetBodyNode());
    EXPECT_EQ(dummy->getParent(), car.GetBodyNode());
    EXPECT_EQ(car.GetPart(4)->getParent(), dummy) << "the glow goes under its dummy, once that left it";
    // Takes the root off the holder before the holder is released; the car, deleted at teardown,
    // still uses the root.
    root->remove();
    holder->drop();
}

TEST_F(RaceCarModelTest, TheGarageBindsEveryVariantAndStampsTheNodeIds) {
    // Kit mode 255 is the garage's, and racer index 4 is what the node ids are checked against
    // below.
    RaceCar& car = Build(2, CarSetup(false, 1, 255), 4);
    for (int slot = 0; slot < 55; ++slot) EXPECT_NE(car.GetPart(slot), nullptr) << slot << " " << kCarPartNames[slot];
    for (int slot = 55; slot < kCarPartCount; ++slot) EXPECT_EQ(car.GetPart(slot), nullptr) << slot;
    for (int side = 0; side < 4; ++side) EXPECT_EQ(car.GetMorpher(side), nullptr) << "no morphers with every variant";
    // Counts the nodes checked, so that a walk which ends early cannot pass without having looked
    // at the model.
    int nodes = 0;
    // Walks the tree with a stack of open nodes instead of recursion; the order does not matter
    // for the check.
    std::vector<ISceneNode*> open = {car.GetSceneNode()};
    while (!open.empty()) {
        ISceneNode* node = open.back();
        open.pop_back();
        // The shadow, the driver, the effect emitters, the wheel trails and
        // the name tag come after the ids are given.
        if (node == reinterpret_cast<ISceneNode*>(car.GetShadow()) || node == car.GetDriverNode()) continue;
        // Skipping a node also skips what hangs below it, since its children are not put on the
        // stack.
        if (dynamic_cast<ParticleEffectSceneNode*>(node) || dynamic_cast<CustomEffectsBatchSceneNode*>(node) ||
            dynamic_cast<QuadBatchSceneNode*>(node))
            continue;
        // The body node's own id is not checked, but its children are still visited: the parts
        // grouped below it must carry the id.
        if (node != car.GetBodyNode()) {
            // The id is 100000 plus the racer index, so racer 4 gives 100004.
            EXPECT_EQ(node->getID(), 100004) << NameOf(node);
            ++nodes;
        }
        for (ISceneNode* child : node->getChildren()) open.push_back(child);
    }
    EXPECT_GT(nodes, 55);
}

TEST_F(RaceCarModelTest, EverySampleCarBuildsWithAllItsNamedParts) {
    CarDataFile* data = kit.game().GetCarData();
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->GetCarCount(), 15);
    for (int row = 0; row < 15; ++row) {
        const struct {
            // The three roles are the player's car, a computer's car and the garage's display car,
            // each with the racer index and controller that belong to it.
            bool local;
            int kitMode, racer, controller;
        } roles[] = {{true, 0, 0, 0}, {false, 0, 1, 1}, {false, 255, -1, 3}};
        for (const auto& role : roles) {
            // A local object, so a car is gone before the next one is built and the 45 cars do not
            // pile up in the scene. Drivers run from 0 to 9 and then from 0 to 4 again over the 15
            // rows.
            RaceCar car(row, CarSetup(role.local, 1, role.kitMode), row % 10, nullptr, role.racer, role.controller);
            for (int slot = 0; slot < 55; ++slot)
                EXPECT_EQ(car.GetPart(slot) != nullptr, Bound(slot, role.local, role.kitMode == 255))
                    << row << " slot " << slot << " kit mode " << role.kitMode;
            EXPECT_NE(car.GetDriverNode(), nullptr) << row;
        }
    }
}

TEST_F(RaceCarModelTest, DamageLevelsBendTheKitPiecesThroughTheirMorphers) {
    RaceCar& car = Build(0, CarSetup(false, 1, 0));
    // Four different levels, including both ends of the range, so two sides that were swapped
    // would show.
    const float levels[4] = {0.7f, 0.0f, 1.0f, 0.25f};
    for (int side = 0; side < 4; ++side) car.SetDamageLevel(side, levels[side]);
    // The levels are set on the car first and then passed on to the morph targets; the weights are
    // read after this step.
    car.UpdateMorphWeights();
    for (int side = 0; side < 4; ++side) {
        ASSERT_NE(car.GetMorpher(side), nullptr) << side;
        EXPECT_FLOAT_EQ(car.GetMorpher(side)->getTargetWeight(1), levels[side]) << side;
    }
    // The player's car bends too; its damage-model byte does not matter.
    RaceCar& player = Build(0, CarSetup(true, 0, 0));
    player.SetDamageLevel(2, 0.5f);
    player.UpdateMorphWeights();
    ASSERT_NE(player.GetMorpher(2), nullptr);
    EXPECT_FLOAT_EQ(player.GetMorpher(2)->getTargetWeight(1), 0.5f);
}

// Each wheel record binds its corner's rim and tyre, rests at the rim's
// height in the model, and its bump spring starts still, tuned by the car's
// bump values, resting on the load of the other wheel of its axle.
TEST_F(RaceCarModelTest, TheWheelRecordsTakeTheirRimsTyresAndTheirAxlesLoad) {
    RaceCar& car = Build(0, CarSetup(false, 1, 0));
    // A precondition of the last check below: with equal loads on both axles, a record that took
    // its load from the wrong axle would go unnoticed.
    ASSERT_NE(car.GetWheelLoad(0), car.GetWheelLoad(2)) << "the axles carry different loads";
    // The other wheel of the same axle: 0 and 1 are the front pair, 2 and 3 the rear pair.
    const int partner[4] = {1, 0, 3, 2};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const WheelState& wheel = car.GetWheel(i);
        ASSERT_NE(wheel.rimNode, nullptr);
        EXPECT_EQ(wheel.rimNode, car.GetPart(RaceCar::kPartRims + i));
        EXPECT_EQ(wheel.tyreNode, car.GetPart(RaceCar::kPartWheels + i));
        EXPECT_FLOAT_EQ(wheel.restHeight, wheel.rimNode->getPosition().Y);
        const WheelSpring& spring = wheel.spring;
        EXPECT_EQ(spring.heave, 0.0f);
        EXPECT_EQ(spring.velocity, 0.0f);
        EXPECT_FLOAT_EQ(spring.stiffness, car.Param(carparam::BumpStiffness));
        EXPECT_FLOAT_EQ(spring.damping, car.Param(carparam::BumpDamping));
        EXPECT_FLOAT_EQ(spring.upperLimit, car.Param(carparam::BumpUpperLimit));
        EXPECT_FLOAT_EQ(spring.lowerLimit, car.Param(carparam::LandingBump));
        EXPECT_FLOAT_EQ(spring.restLoad, car.GetWheelLoad(partner[i]));
    }
}

TEST_F(RaceCarModelTest, AMissingKitVariantCannotBeChosen) {
    // Kit mode 255 binds every variant, so each one starts out as available to choose.
    RaceCar& car = Build(0, CarSetup(false, 1, 255));
    // A choice that works comes first, so that the refused one later has an old value to leave in
    // place.
    EXPECT_TRUE(car.SetBodyKitChoice(0, 3));
    EXPECT_EQ(car.GetSetup()[RaceCar::kFrontKit], 3);
    car.m_parts[44] = nullptr;  // a model without "front_2_"
    EXPECT_FALSE(car.HasBodyKitNode(0, 2));
    EXPECT_FALSE(car.SetBodyKitChoice(0, 2));
    EXPECT_EQ(car.GetSetup()[RaceCar::kFrontKit], 3) << "the old choice stays";
    // Sides run from 0 to 3, so 4 is refused.
    EXPECT_FALSE(car.SetBodyKitChoice(4, 1));
}

// ---- damaged car data --------------------------------------------------------------------------

// Keeps the warnings logged while alive.
class WarningLog : public zorvex::ILogger {
public:
    // Installs itself as the global logger and remembers the one before it, which the destructor
    // puts back. It must therefore be created before the car whose warnings are wanted, and such
    // logs must end in the reverse order of their creation.
    WarningLog() : m_previous(zorvex::core::getGlobalLogger()) { zorvex::core::setGlobalLogger(this); }
    ~WarningLog() override { zorvex::core::setGlobalLogger(m_previous); }
    // Asks for messages from information level up; Keep then drops what lies below a warning.
    zorvex::ELOG_LEVEL getLogLevel() const override { return zorvex::ELL_INFORMATION; }
    void setLogLevel(zorvex::ELOG_LEVEL) override {}
    void log(const char* text, zorvex::ELOG_LEVEL level) override { Keep(text, level); }
    void log(const char* text, const char*, zorvex::ELOG_LEVEL level) override { Keep(text, level); }
    // Wide-character and formatted messages are ignored, so a test can count just those warnings
    // that arrive as plain text.
    void log(const wchar_t*, const wchar_t*, zorvex::ELOG_LEVEL) override {}
    void log(const wchar_t*, zorvex::ELOG_LEVEL) override {}
    void logv(zorvex::ELOG_LEVEL, const char*, va_list) override {}
    std::vector<std::string> warnings;

private:
    void Keep(const char* text, zorvex::ELOG_LEVEL level) {
        // A null text is skipped, because a std::string must not be built from a null pointer.
        if (level >= zorvex::ELL_WARNING && text) warnings.emplace_back(text);
    }
    zorvex::ILogger* m_previous;
};

// Cars built over car files and models of the test's own, which shadow the
// sample set's.
class DamagedCarDataTest : public RaceCarModelTest {
protected:
    // Mounts the files ahead of the sample cars and reloads the car table;
    // an empty list goes back to the sample set.
    void UseCarFiles(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files) {
        // A failed ASSERT in here returns from this helper alone, and the calling test runs on;
        // what depends on the files should check that they arrived.
        zorvex::io::IFileSystem& fs = *kit.game().GetDevice()->getFileSystem();
        if (!mounted.empty()) {
            ASSERT_TRUE(fs.removeArchive(mounted.c_str()));
        }
        mounted.clear();
        // The sample archive is taken out and mounted again further down, after the test's own.
        // That order is what puts the test's files ahead of the sample ones.
        ASSERT_TRUE(fs.removeArchive(carArchive.c_str())) << carArchive;
        // From now on the archive is known by its full path. The member starts as the bare name,
        // the one the first removal needs.
        carArchive = kit.resources() + "Car.zip";
        if (!files.empty()) {
            testsupport::ZipWriter zip;
            for (const auto& [name, bytes] : files) zip.addStored(name, bytes);
            // The counter gives each archive a fresh name, Shadowing1.zip, then Shadowing2.zip, so
            // a new file does not overwrite an earlier one.
            mounted = kit.resources() + "Shadowing" + std::to_string(++archives) + ".zip";
            ASSERT_TRUE(zip.writeTo(mounted));
            ASSERT_TRUE(fs.addZipFileArchive(mounted.c_str(), true, true, 1));
        }
        ASSERT_TRUE(fs.addZipFileArchive(carArchive.c_str(), true, true, 1));
        // The car table was read from the old files, so it has to be loaded again before a car is
        // built.
        kit.game().GetCarData()->LoadCarData();
    }
    void TearDown() override {
        // Back to the sample set while the game still runs, since the helper needs its file system
        // and car table.
        if (!mounted.empty()) UseCarFiles({});
        RaceCarModelTest::TearDown();
    }
    static std::string CarStem() {
        const std::string& name = testsupport::CarFileNames()[0];
        // Cuts the name at its last ".car", leaving the stem that a model file's ending is added
        // to.
        return name.substr(0, name.rfind(".car"));
    }
    std::string mounted, carArchive = "Car.zip";
    int archives = 0;
};

TEST_F(DamagedCarDataTest, ARandomColourDrawsFromTheRowCountTheCarDataGives) {
    // A seed whose first draw falls on a row past the tenth of 14.
    std::uint32_t seed = 1;
    // Looks for a seed whose first draw modulo 14 is 10 or more, so that the case with 14 rows
    // must give a row beyond the ten the file holds. The draw steps its argument in place, hence
    // the copy.
    for (std::uint32_t s = 1; s < 1000; ++s) {
        std::uint32_t copy = s;
        if (StepRandomSeed(copy) % 14 >= 10) {
            seed = s;
            break;
        }
    }
    std::uint32_t copy = seed;
    // The draw is made signed so that a negative count works as a divisor: 14 % -3 is 2 in C++.
    // With an unsigned draw, -3 would first turn into 4294967293 and leave smaller draws as they
    // are.
    const int draw = static_cast<int>(StepRandomSeed(copy));
    const struct {
        // A count of 0 must give row 0 without a division, and a count of 1 leaves row 0 as the
        // one possible result.
        int count, row;
    } cases[] = {{0, 0}, {-3, draw % -3}, {1, 0}, {14, draw % 14}, {10, draw % 10}, {7, draw % 7}};
    std::vector<testsupport::CarColourRow> rows;
    for (int row = 0; row < 10; ++row) rows.push_back(testsupport::SampleCarColourRow(row));
    for (const auto& c : cases) {
        testsupport::CarFile car = testsupport::SampleCarFile(0);
        // The count column says c.count while ten rows are written whatever it says, so the two
        // can disagree.
        car.otherValues = testsupport::CarColourColumns(c.count, rows);
        UseCarFiles({{testsupport::CarFileNames()[0], testsupport::CarFileBytes(car)}});
        // Makes sure the changed file is the one loaded before the colour drawn from it is judged.
        ASSERT_EQ(kit.game().GetCarData()->GetCarValue(0, RaceCar::kColourCountColumn), c.count);
        // Set after the files are loaded and right before the car is built, so the car's colour
        // uses the first draw from this seed, the one worked out above.
        g_randomSeed = seed;
        RaceCarSetup setup = CarSetup(false, 1, 0);
        // 255 asks for a random colour; other values, as a later test shows with 2, are kept.
        setup[RaceCar::kColourIndex] = 255;
        EXPECT_EQ(Build(0, setup).GetSetup()[RaceCar::kColourIndex], c.row) << "count " << c.count;
    }
}

TEST_F(DamagedCarDataTest, ACarEntryWithoutItsModelSectionBuildsAnEmptyCar) {
    // Values, physics and torque only: the file ends before section 3, whose
    // index entry places it past the end.
    const testsupport::CarFile sample = testsupport::SampleCarFile(0);
    // Zeros except for the id at index 0 and the class at index 11, which are copied from the
    // sample car.
    std::vector<std::int32_t> values(47, 0);
    values[0] = sample.id;
    values[11] = sample.carClass;
    std::vector<std::uint8_t> bytes = testsupport::SectionedFileBytes(
        {testsupport::ValuesSectionBytes(values), sample.bodySections[0], sample.bodySections[1], {}});
    // The file starts with 2 bytes and then has an index entry of 6 bytes per section, so the
    // entry of section 3 starts at byte 2 + 6 * 3 = 20. Bytes 20 to 23 become 0xFF, an offset far
    // past the end of this small file.
    for (std::size_t k = 0; k < 4; ++k) bytes[2 + 6 * 3 + k] = 0xFF;  // section 3's offset
    UseCarFiles({{testsupport::CarFileNames()[0], bytes}});
    // Created before the car, because the warning comes during construction.
    WarningLog log;
    RaceCar& car = Build(0, CarSetup(false, 1, 0), 1, 1);
    // Counts this one message, so other warnings from the build do not upset the check, but a
    // repeated one does.
    EXPECT_EQ(std::count(log.warnings.begin(), log.warnings.end(),
                         std::string("Car entry without a model section: no model")),
              1);
    EXPECT_FALSE(car.IsModelLoaded());
    // Even without a model the car has a root node, which the frames below go on to move.
    ASSERT_NE(car.GetSceneNode(), nullptr);
    for (int slot = 0; slot < kCarPartCount; ++slot) EXPECT_EQ(car.GetPart(slot), nullptr) << slot;
    for (int side = 0; side < 4; ++side) EXPECT_EQ(car.GetMorpher(side), nullptr);
    // The empty car lives through its frames.
    car.SetLodLevel(2);
    car.m_onScreen = true;
    car.Update(33);
    car.UpdatePose(33);
    car.UpdateSceneNode(33);
}

TEST_F(DamagedCarDataTest, AModelWithoutALightDummyRimTyreOrDriverLeavesThosePartsOut) {
    // Takes the full-resolution model of the first car, the file a computer's car with damage
    // loads, and shadows it with a copy that lacks four named nodes.
    const std::string file = CarStem() + testsupport::CarModelFileEnding(testsupport::CarModelKind::FullRes);
    UseCarFiles({{file, testsupport::BdaeBytes(testsupport::CarModelFile(
                            testsupport::CarModelKind::FullRes,
                            {"dummy_HeadlightL_1", "dummy_BacklightR_1", "Rim_FL_fullres", "Wheel_BR_fullres"}))}});
    ASSERT_TRUE(kit.game().GetDevice()->getFileSystem()->removeArchive("Objects.zip")) << "no driver models";
    RaceCar& car = Build(0, CarSetup(false, 1, 0), 1, 1);
    ISceneNode* root = car.GetSceneNode();
    ASSERT_NE(root, nullptr);
    // The slots of the four nodes left out: 22 and 31 are the first variants of two dummy groups,
    // 35 is the first rim (FL) and 42 the last tyre (BR).
    for (int slot : {22, 31, 35, 42})
        EXPECT_EQ(car.GetPart(slot), nullptr) << slot;
    EXPECT_EQ(car.GetDriverNode(), nullptr);
    // Each glow without its dummy stays where the model put it; the others
    // go under theirs.
    const struct {
        int glow, dummy;
        bool dummyPresent;
    } glows[] = {{4, RaceCar::kPartHeadlightL, false},
                 {5, RaceCar::kPartHeadlightR, true},
                 {6, RaceCar::kPartBacklightL, true},
                 {7, RaceCar::kPartBacklightR, false}};
    for (const auto& g : glows) {
        ASSERT_NE(car.GetPart(g.glow), nullptr) << g.glow;
        // A glow is moved only if it has somewhere to go. Without its dummy it remains a direct
        // child of the root, where this model has it.
        EXPECT_EQ(car.GetPart(g.glow)->getParent(), g.dummyPresent ? car.GetPart(g.dummy) : root) << g.glow;
    }
    // Posed and shown at full detail, the car touches none of the missing parts.
    car.SetLodLevel(2);
    car.m_onScreen = true;
    // A steering angle that shows on the front rim that is left, checked at the end.
    car.SetSteerAngle(0.05f);
    car.UpdatePose(16);
    car.UpdatePartVisibility();
    car.Update(16);
    EXPECT_TRUE(car.GetPart(RaceCar::kPartRims + 1)->isVisible());
    EXPECT_NE(YawOf(car.GetPart(RaceCar::kPartRims + 1)->getRotation()), 0.0f) << "the other front rim steers";
}

TEST_F(RaceCarModelTest, TheCarKeepsItsRootAfterTheSceneIsCleared) {
    for (bool local : {false, true}) {
        // Not made with Build, since this test deletes the car itself to see it release the last
        // reference to its root.
        RaceCar* car = new RaceCar(0, CarSetup(local, 1, 0), 0, nullptr, 1, local ? 0 : 1);
        ISceneNode* root = car->GetSceneNode();
        ASSERT_NE(root, nullptr);
        ASSERT_NE(root->getParent(), nullptr) << "the car is in the scene";
        // The scene gives up its reference here. The car must hold one of its own, or the root
        // would be destroyed and the calls below would use a dead node.
        root->getParent()->removeChild(root);  // as a scene clears its nodes
        EXPECT_GE(root->getReferenceCount(), 1);
        car->SetPosition({4, 5, 6});
        car->UpdateSceneNode(16);
        EXPECT_EQ(car->GetSceneNode(), root);
        delete car;  // the car lets its root go last
    }
}

// ---- construction, update and reset ------------------------------------------------------------

TEST_F(RaceCarModelTest, ConstructionGroupsTheModelThenAddsShadowRewindAndDriver) {
    // The flag starts on. Construction clears it while the model loads and must set it again, so
    // finding it on afterwards shows that it was not left cleared.
    GameResFileManager::SetCarReady(true);
    RaceCar& car = Build(0, CarSetup(false, 1, 0), 2, 1);
    ISceneNode* root = car.GetSceneNode();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->isVisible());
    ASSERT_NE(car.GetBodyNode(), nullptr);
    EXPECT_EQ(car.GetBodyNode()->getParent(), root);
    for (int slot : {0, 1, 2, 3, 14, 34, 43, 22})
        EXPECT_EQ(car.GetPart(slot)->getParent(), car.GetBodyNode()) << slot;
    EXPECT_EQ(car.GetPart(35)->getParent(), root) << "rims and tyres stay on the root";
    ASSERT_NE(car.GetShadow(), nullptr);
    EXPECT_EQ(reinterpret_cast<ISceneNode*>(car.GetShadow())->getParent(), root);
    EXPECT_TRUE(car.IsShadowVisible());
    EXPECT_GE(car.GetRewindId(), 0) << "registered with the rewind manager";
    EXPECT_EQ(car.GetKind(), RewindEntity::kEventReplay);
    EXPECT_TRUE(GameResFileManager::IsCarReady()) << "set again once the colours are on";
    EXPECT_EQ(car.GetDriverNode()->getParent(), car.GetPart(RaceCar::kPartDriverSeat));
    EXPECT_EQ(car.GetDriverIndex(), 0);
    EXPECT_EQ(car.m_driftMultiplier, 1);
    // -1 marks a time that is not running, as for the landing sparks below.
    EXPECT_EQ(car.m_rewindGraceTime, -1);
    EXPECT_EQ(car.m_landingSparkTime, -1);
    EXPECT_EQ(car.GetLightBits(), 8u);
    EXPECT_EQ(car.GetId(), 2);
}

TEST_F(RaceCarModelTest, ARandomColourIsARowOfTheCarsColourCount) {
    for (std::uint32_t seed : {1u, 77u, 123456u}) {
        g_randomSeed = seed;
        // The same step on a copy predicts the car's draw without disturbing the game's seed. The
        // fourth sample car offers 4 colours, hence the modulo.
        std::uint32_t copy = seed;
        const int expected = static_cast<int>(StepRandomSeed(copy) % 4);
        RaceCarSetup setup = CarSetup(false, 1, 0);
        setup[RaceCar::kColourIndex] = 255;
        EXPECT_EQ(Build(3, setup).GetSetup()[RaceCar::kColourIndex], expected) << seed;
    }
    RaceCarSetup chosen = CarSetup(false, 1, 0);
    chosen[RaceCar::kColourIndex] = 2;
    EXPECT_EQ(Build(3, chosen).GetSetup()[RaceCar::kColourIndex], 2);
}

TEST_F(RaceCarModelTest, ADisplayCarOnlyAdvancesItsClock) {
    // The default controller 3 makes this a display car.
    RaceCar& car = Build(0, CarSetup(false, 1, 255));
    // A value that would change if the car's own update ran, as would the position set next.
    car.SetLaneChangeCooldown(100);
    car.SetPosition({1, 2, 3});
    car.Update(33);
    EXPECT_EQ(car.GetRaceTimer().GetTime(), 33);
    EXPECT_EQ(car.GetRaceTimer().GetLapTime(), 33);
    EXPECT_EQ(car.GetLaneChangeCooldown(), 100) << "the car's own update does not run";
    EXPECT_EQ(car.GetPosition(), vector3df(1, 2, 3));
    // The clock goes on falling past its idle value: -1 less the 33 ms of the frame is -34.
    EXPECT_EQ(car.m_rewindGraceTime, -34);
}

TEST_F(RaceCarModelTest, EachFrameAddsItsTimeToBothContactClocks) {
    RaceCar& car = Build(0, CarSetup(false, 1, 0), 1, Car::kAI);
    car.m_lastContactTime = 100;
    // A negative clock is a spell with time left. After one frame it stands at -17 and after the
    // second at 16, so the spell ends inside the second frame.
    car.m_noContactClock = -50;
    car.Update(33);
    car.Update(33);
    EXPECT_EQ(car.m_lastContactTime, 166);
    EXPECT_EQ(car.m_noContactClock, 16) << "the spell runs out and the clock goes on";
    EXPECT_LE(car.GetNoContactTime(), 0) << "no spell runs";
}

TEST_F(RaceCarModelTest, TheReplayHookAnswersWhetherTheCarIsTheLocalPlayersAndMovesNothing) {
    const struct {
        bool local;
        int controller;
    } cases[] = {{true, 0}, {false, 1}};
    for (const auto& c : cases) {
        RaceCar& car = Build(0, CarSetup(c.local, 1, 0), c.local ? 0 : 1, c.controller);
        car.SetPosition({1, 2, 3});
        // Called through the base class, the way code that knows just CarBase reaches the hook.
        CarBase& base = car;
        EXPECT_EQ(base.ApplyReplayFrames(16), c.local) << c.controller;
        EXPECT_EQ(car.GetPosition(), vector3df(1, 2, 3));
        EXPECT_EQ(car.GetRaceTimer().GetTime(), 0);
    }
}

TEST_F(RaceCarModelTest, NitroChargesFollowTheRaceTypeAndTheCareerBonus) {
    PlayerProfile& profile = kit.game().GetSaveManager()->GetProfile();
    const struct {
        // Without a bonus, race type 0 gives 2 charges, type 5 gives 1 and type 6 gives 4. In a
        // career race, bonus 7 lifts type 5 from 1 to 2 but leaves type 0 at 2; bonus 5 takes the
        // charges of type 0 down to 0, and bonus 6 raises them to 3.
        int raceType;
        bool career;
        int bonus;
        int charges;
    } cases[] = {{0, false, -1, 2}, {5, false, -1, 1}, {6, false, -1, 4}, {5, true, 7, 2}, {0, true, 7, 2},
                 {0, true, 5, 0},   {0, true, 6, 3}};
    for (const auto& c : cases) {
        kit.game().SetRaceType(c.raceType);
        kit.game().SetCareerRace(c.career);
        profile.activeBonus = c.bonus;
        RaceCar& car = Build(0, CarSetup(true, 1, 0), 0, 0);
        // The charges are checked after this reset, so the race type, career flag and bonus must
        // be set before it.
        car.ResetTrackState();
        EXPECT_EQ(car.m_nitroCharges, c.charges) << c.raceType << " bonus " << c.bonus;
        EXPECT_EQ(car.GetControllerType(), 0);
        EXPECT_EQ(car.m_shiftRating, 4);
    }
    // The career flag and the bonus are put back by hand. The race type needs no such step,
    // because the last case leaves it at 0.
    kit.game().SetCareerRace(false);
    profile.activeBonus = -1;
}

TEST_F(RaceCarModelTest, ARaceResetKeepsTheSlotOutsideTheGrid) {
    RaceCar& car = Build(0, CarSetup(false, 1, 0), 1, 1);
    car.ResetForRace(7);
    EXPECT_EQ(car.GetGridSlot(), 7);
    // Set so that the second reset has something to clear: its slot is refused, yet the rest of
    // the reset must still run.
    car.SetFinished(true);
    car.ResetForRace(12);
    EXPECT_EQ(car.GetGridSlot(), 7);
    EXPECT_FALSE(car.HasFinished()) << "the car is still reset";
    EXPECT_EQ(car.GetRacePosition(), -1);
    EXPECT_EQ(car.GetLap(), 1) << "no track is selected: its column 29 reads 0";
    EXPECT_EQ(car.GetRaceTimer().GetLapTime(), 0);
}

// ---- remote cars ----------------------------------------------------------------------------------

class RemoteCarTest : public RaceCarModelTest {
protected:
    void SetUp() override {
        RaceCarModelTest::SetUp();
        // The game's multiplayer manager is the race manager itself, so the received states can be
        // filled through the same object that the cars read.
        mp = dynamic_cast<MpRaceManager*>(MpManager::GetInstance());
        ASSERT_NE(mp, nullptr);
        comms = std::make_unique<Comms>(mp);
        mp->m_pComms = comms.get();
        mp->m_nPlayerIdx = 0;
        // Entry 1 is a joined player with id 3. The received states are looked up by that id and
        // not by the entry's index, and the cars below take 3 as their racer index.
        mp->m_players[1].status = 1;
        mp->m_players[1].playerId = 3;
    }
    void TearDown() override {
        // The manager outlives this fixture, so it must let go of the session before the session
        // is destroyed. The player entry and the states are emptied too, so that nothing leaks
        // into the next test.
        mp->m_pComms = nullptr;
        comms.reset();
        mp->m_players[1] = {};
        mp->receivedStates[3].Clear();
        RaceCarModelTest::TearDown();
    }
    MpRaceManager* mp = nullptr;
    std::unique_ptr<Comms> comms;
};

TEST_F(RemoteCarTest, ARemoteCarsWheelsSpinWithItsReceivedSpeed) {
    // Racer index 3 matches the player id, and controller 2 makes the car a remote one.
    RaceCar& car = Build(0, CarSetup(false, 1, 0), 3, 2);
    const struct {
        // The speed is in units per millisecond. Up to 0.18 the rate is -36000 times the speed, so
        // 0.1 gives -3600 and 0.18 gives -6480; at 0.2 the wheels are given no spin.
        float speed, rate;
    } cases[] = {{0.1f, -3600.0f}, {0.18f, -6480.0f}, {0.2f, 0.0f}};
    for (const auto& c : cases) {
        // Two received states 100 ms apart.
        mp->receivedStates[3].Clear();
        mp->StoreCarSample(mp->receivedStates[3], 3, 0, 0, 0, 0, 1000);
        // 100 ms at c.speed: for 0.1 the car has moved 10 units between the two states.
        mp->StoreCarSample(mp->receivedStates[3], 3, c.speed * 100.0f, 0, 0, 0, 1100);
        car.Update(16);
        EXPECT_NEAR(car.m_frontWheelSpinRate, c.rate, 0.01f) << c.speed;
        EXPECT_NEAR(car.m_rearWheelSpinRate, c.rate, 0.01f) << c.speed;
    }
}

TEST_F(RemoteCarTest, ARemoteCarsFrontWheelsTurnWithItsReceivedSteering) {
    RaceCar& car = Build(0, CarSetup(false, 1, 0), 3, 2);
    car.m_remoteSteer = 0.5f;
    // The rims are turned at level 2; at level 1 they would keep their old rotation.
    car.SetLodLevel(2);
    car.UpdatePose(0);
    // Half steering gives 0.1745 radians, which is 10 degrees.
    EXPECT_NEAR(YawOf(car.GetPart(35)->getRotation()), 0.17453294f, 1e-4f);
    EXPECT_NEAR(YawOf(car.GetPart(37)->getRotation()), 0.0f, 1e-4f) << "the rear wheels do not steer";
}

// ---- levels of detail ---------------------------------------------------------------------------

class RaceCarTrackTest : public gametest::CarTestTrackTest {
protected:
    // Gives the scene a camera with a 55 degree field of view, the angle at which the detail bands
    // hold unscaled, and saves the graphics preset because the tests change that global.
    void SetUp() override {
        gametest::CarTestTrackTest::SetUp();
        camera = new zorvex::scene::CCameraSceneNode();
        camera->setFovy(55.0f * kPi / 180.0f);
        track.scene().GetCameraManager()->SetCameraNode(camera);
        savedPreset = g_graphicsQualityLevel;
    }
    void TearDown() override {
        g_graphicsQualityLevel = savedPreset;
        // The camera manager lets go of the camera before the test drops its reference, and both
        // happen while the track's scene still exists.
        track.scene().GetCameraManager()->SetCameraNode(nullptr);
        camera->drop();
        gametest::CarTestTrackTest::TearDown();
    }
    RaceCar& Racer(bool local, int racer) {
        auto* car = new RaceCar(0, CarSetup(local, 1, 0), 0, &track.scene(), racer, local ? 0 : 1);
        // The track takes the car over, so the tests do not delete it.
        track.AddRacer(car);
        return *car;
    }
    zorvex::scene::CCameraSceneNode* camera = nullptr;
    int savedPreset = -1;
};

TEST_F(RaceCarTrackTest, DistanceBandsFollowThePresetAndTheFieldOfView) {
    // Under preset 1 the bands end at 50 and 150. At 80 degrees the distance 40 still gives level
    // 1, so a wider view does not shorten the bands, and at 0 degrees even a million units count
    // as near.
    const struct {
        int preset;
        float fovDegrees, distance;
        int level;
    } cases[] = {{1, 55, 29, 2},   {1, 55, 40, 1},   {1, 55, 60, 0},  {1, 55, 160, -1},
                 {11, 55, 60, 1},  {11, 55, 201, -1}, {1, 80, 40, 1},  {1, 0, 1e6f, 2}};
    for (const auto& c : cases) {
        // Both the preset and the camera are read at the time of the call, so they are set anew
        // for each case.
        g_graphicsQualityLevel = c.preset;
        camera->setFovy(c.fovDegrees * kPi / 180.0f);
        // The function takes the squared distance, which spares the caller a square root.
        EXPECT_EQ(RaceCar::LodForDistance(c.distance * c.distance), c.level) << c.preset << " " << c.distance;
    }
    // A camera with half the tangent of 55 degrees: every band four times as far.
    g_graphicsQualityLevel = 1;
    // The scale works on the squared distance: half the tangent makes it four times as large, so
    // the edge at 50 moves to 100 (4 * 2500 = 100 * 100) and the one at 150 moves to 300. One unit
    // to either side of an edge tests it closely.
    camera->setFovy(std::atan(0.5f * std::tan(55.0f * kPi / 180.0f)));
    EXPECT_EQ(RaceCar::LodForDistance(4 * 2500.0f - 1), 1);
    EXPECT_EQ(RaceCar::LodForDistance(4 * 2500.0f + 1), 0);
    EXPECT_EQ(RaceCar::LodForDistance(4 * 22500.0f + 1), -1);
}

TEST_F(RaceCarTrackTest, TheCarsDistanceToTheCameraPicksItsLevelAndItsParts) {
    g_graphicsQualityLevel = 1;
    RaceCar& player = Racer(true, 0);
    RaceCar& ai = Racer(false, 1);
    camera->setPosition({0, 0, 0});
    // Moving a node changes its relative position; the absolute one, which distances are measured
    // from, follows with this call.
    camera->updateAbsolutePosition(false);
    ai.SetPosition({0, 0, 40});
    // At 400 the distance alone would give -1, so the player's level can only come from the
    // setting.
    player.SetPosition({0, 0, 400});
    ai.SelectLod();
    player.SelectLod();
    EXPECT_EQ(ai.GetLodLevel(), 1);
    EXPECT_EQ(player.GetLodLevel(), g_raceCarDetail) << "the player's car takes its setting";
    // The car is marked as on screen by hand, since no frame is drawn that would find it in view.
    ai.m_onScreen = true;
    ai.UpdatePartVisibility();
    // At level 1 the low-resolution shell stands in for the body, and the rims are hidden with it.
    // Level 2 below swaps them back.
    EXPECT_FALSE(ai.GetPart(RaceCar::kPartBody)->isVisible());
    EXPECT_TRUE(ai.GetPart(RaceCar::kPartLowRes)->isVisible());
    EXPECT_FALSE(ai.GetPart(RaceCar::kPartRims)->isVisible());
    ai.SetLodLevel(2);
    ai.UpdatePartVisibility();
    EXPECT_TRUE(ai.GetPart(RaceCar::kPartBody)->isVisible());
    EXPECT_FALSE(ai.GetPart(RaceCar::kPartLowRes)->isVisible());
    EXPECT_TRUE(ai.GetPart(RaceCar::kPartRims)->isVisible());
    EXPECT_FALSE(ai.GetPart(RaceCar::kPartHud)->isVisible());
}

// ---- pose and shadow ----------------------------------------------------------------------------

TEST_F(RaceCarTrackTest, TheFrontWheelsShowTheDriftCorrectionUpToTwentyFiveDegrees) {
    RaceCar& player = Racer(true, 0);
    player.SetLodLevel(2);
    // Sets the drift bit and keeps the other state flags.
    player.m_stateFlags |= 0x40000;  // drifting
    player.m_driftDirection = 1.0f;
    const struct {
        // 40 is cut to the limit of 25 and 24 passes just below it. YawOf drops the sign, so -10
        // is expected as 10.
        float correction, degrees;
    } cases[] = {{40, 25}, {-10, 10}, {24, 24}};
    for (const auto& c : cases) {
        player.m_driftAngle = c.correction;
        player.UpdatePose(0);
        EXPECT_NEAR(YawOf(player.GetPart(35)->getRotation()), c.degrees * kPi / 180.0f, 1e-4f) << c.correction;
    }
}

TEST_F(RaceCarTrackTest, AHaltedRaceKeepsTheFrontWheelsStraight) {
    RaceCar& ai = Racer(false, 1);
    ai.SetLodLevel(2);
    ai.SetSteerAngle(0.05f);
    ai.UpdatePose(0);
    // The reference for the checks below: with the race running, this steering angle must visibly
    // turn the rim.
    const float steered = YawOf(ai.GetPart(35)->getRotation());
    EXPECT_GT(std::fabs(steered), 0.01f);
    kit.game().SetRaceHalted(true);
    ai.UpdatePose(0);
    EXPECT_NEAR(YawOf(ai.GetPart(35)->getRotation()), 0.0f, 1e-5f);
    // The halt ends before the pause begins, so each of the two has to straighten the wheels by
    // itself.
    kit.game().SetRaceHalted(false);
    kit.game().SetPaused(true);
    ai.UpdatePose(0);
    EXPECT_NEAR(YawOf(ai.GetPart(35)->getRotation()), 0.0f, 1e-5f);
    kit.game().SetPaused(false);
    // At level 1 the rims keep their last rotation.
    ai.SetLodLevel(1);
    // A copy of the straight rotation left by the paused pose. The race runs again by now, so the
    // new steering angle would turn the rim if level 1 still posed it.
    const quaternion kept = ai.GetPart(35)->getRotation();
    ai.SetSteerAngle(-0.05f);
    ai.UpdatePose(0);
    EXPECT_EQ(ai.GetPart(35)->getRotation(), kept);
}

TEST_F(RaceCarTrackTest, AnAICarFarAboveOrBelowTheCameraHasNoShadow) {
    RaceCar& ai = Racer(false, 1);
    ai.SetLodLevel(2);
    const struct {
        // The height limit lies between 7 and 8 units in both directions. With the camera at 10,
        // the car stands at 17, 18, 3 and 2 in turn.
        float above;
        bool shadow;
    } cases[] = {{7, true}, {8, false}, {-7, true}, {-8, false}};
    for (const auto& c : cases) {
        camera->setPosition({0, 10, 0});
        camera->updateAbsolutePosition(false);
        ai.SetPosition({0, 10 + c.above, 0});
        ai.UpdatePose(0);
        EXPECT_EQ(ai.IsShadowVisible(), c.shadow) << c.above;
    }
    RaceCar& player = Racer(true, 0);
    player.SetLodLevel(2);
    // 20 above the camera, far past the limit that takes a computer's car's shadow away.
    player.SetPosition({0, 30, 0});
    player.UpdatePose(0);
    EXPECT_TRUE(player.IsShadowVisible()) << "the player's car keeps its shadow";
}

// ---- model texture resolver ------------------------------------------------------------------------

class ResolverTest : public gametest::GameKitTest {
protected:
    // The resolver's flags are static and outlive a test, so their values are kept here and put
    // back in TearDown.
    void SetUp() override {
        gametest::GameKitTest::SetUp();
        plain = GameResFileManager::GetPlainBodyTexture();
        ready = GameResFileManager::IsCarReady();
    }
    void TearDown() override {
        GameResFileManager::SetPlainBodyTexture(plain);
        GameResFileManager::SetBody1024Texture(false);
        GameResFileManager::SetCarReady(ready);
        // Needs the running game, so it comes before the base class's teardown.
        kit.game().SetLowResTextures(false);
        gametest::GameKitTest::TearDown();
    }
    // Resolves the name over a loader that records its tries and finds
    // only `found` (by file name).
    GameResFileManager::TexturePtr Resolve(const char* name, const std::string& found = "") {
        // Emptied on every call, so `tries` describes the latest name alone.
        tries.clear();
        return GameResFileManager::Resolve(name, [&](const char* file, const char* key) {
            // Written as the file name asked for, a bar, and the name the texture would be
            // registered under.
            tries.push_back(std::string(file) + "|" + key);
            if (file != found) return GameResFileManager::TexturePtr();
            // A small blank texture, registered under the key it was asked for, stands for the
            // loaded file.
            return kit.game().GetTextureManager()->addTexture({4, 4}, key, zorvex::video::EPF_A8R8G8B8, true);
        });
    }
    std::vector<std::string> tries;
    bool plain = false, ready = true;
};

TEST_F(ResolverTest, ThePlainBodyTextureReplacesTheCompressedOneAtOnce) {
    // With the flag off, as during a car's construction, names are registered in their own case.
    GameResFileManager::SetCarReady(false);
    GameResFileManager::SetPlainBodyTexture(true);
    kit.game().SetLowResTextures(true);
    // ".NOPVR" is taken out of the name, and a failed load ends the search there, with neither
    // other endings nor low-resolution copies.
    EXPECT_EQ(Resolve("car_Body.NOPVR.tga"), nullptr);
    EXPECT_EQ(tries, std::vector<std::string>{"car_Body.tga|car_Body.tga"}) << "no low-resolution tries";
    // With this flag on as well, "1024" goes between the stem and the ending.
    GameResFileManager::SetBody1024Texture(true);
    auto texture = Resolve("car_Body.NOPVR.tga", "car_Body1024.tga");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(tries, std::vector<std::string>{"car_Body1024.tga|car_Body1024.tga"});
    EXPECT_NE(texture->getMinFilter(), GameResFileManager::kLinearMinFilter) << "no sampler settings";
}

TEST_F(ResolverTest, LowResolutionCopiesAndOtherEndingsAreTriedInTurn) {
    kit.game().SetLowResTextures(true);
    EXPECT_EQ(Resolve("wheel.tga"), nullptr);
    // Five endings are tried with the low-resolution prefix and then five without it. The stem is
    // put in capitals for registration, but an ending that was swapped in keeps its own case, so
    // the third try is registered as LOWRES_WHEEL.NOPVR.tga.
    const std::vector<std::string> expected = {
        "lowres_wheel.tga|LOWRES_WHEEL.TGA",  "lowres_wheel.TGA|LOWRES_WHEEL.TGA",
        "lowres_wheel.NOPVR.tga|LOWRES_WHEEL.NOPVR.tga", "lowres_wheel.PVRTC4.tga|LOWRES_WHEEL.PVRTC4.tga",
        "lowres_wheel.PVRTC2.tga|LOWRES_WHEEL.PVRTC2.tga", "wheel.tga|WHEEL.TGA",
        "wheel.TGA|WHEEL.TGA",                 "wheel.NOPVR.tga|WHEEL.NOPVR.tga",
        "wheel.PVRTC4.tga|WHEEL.PVRTC4.tga",   "wheel.PVRTC2.tga|WHEEL.PVRTC2.tga"};
    EXPECT_EQ(tries, expected);
    // A race car's own textures keep their names.
    GameResFileManager::SetCarReady(false);
    ASSERT_NE(Resolve("wheel.tga", "lowres_wheel.NOPVR.tga"), nullptr);
    // The prefix is in capitals in the registered name even now, while the stem "wheel" keeps its
    // case.
    EXPECT_EQ(tries.back(), "lowres_wheel.NOPVR.tga|LOWRES_wheel.NOPVR.tga");
    // Without an ending after the first character a name is tried once.
    kit.game().SetLowResTextures(false);
    EXPECT_EQ(Resolve("noending"), nullptr);
    EXPECT_EQ(tries, std::vector<std::string>{"noending|noending"});
    // A dot in first place does not count as the start of an ending, so this name too is tried
    // once.
    EXPECT_EQ(Resolve(".hidden"), nullptr);
    EXPECT_EQ(tries.size(), 1u);
}

TEST_F(ResolverTest, TheGamesUpperCaseFlagDecidesTheRegistrationName) {
    // The flag the car construction clears is the game's upper-case texture
    // names flag: whoever asks the game sees the car's building, and a
    // cleared game flag keeps the names' case in the resolver.
    GameResFileManager::SetCarReady(false);
    EXPECT_FALSE(UseUpperCaseTextureNames());
    GameResFileManager::SetCarReady(true);
    EXPECT_TRUE(UseUpperCaseTextureNames());
    // Written directly, past SetCarReady, to show that the resolver reads this very flag.
    g_upperCaseTextureNames = 0;
    ASSERT_NE(Resolve("Rim.tga", "Rim.tga"), nullptr);
    EXPECT_EQ(tries, std::vector<std::string>{"Rim.tga|Rim.tga"});
    // The flag changes the registered name alone; the file is still looked for under its own case.
    g_upperCaseTextureNames = 1;
    ASSERT_NE(Resolve("Rim.tga", "Rim.tga"), nullptr);
    EXPECT_EQ(tries, std::vector<std::string>{"Rim.tga|RIM.TGA"});
}

TEST_F(ResolverTest, FoundTexturesGetTheirSamplerSettings) {
    // ".LINEAR" in the name asks for the linear minification filter, which the plain name further
    // down must not get.
    auto linear = Resolve("sky.LINEAR.tga", "sky.LINEAR.tga");
    ASSERT_NE(linear, nullptr);
    EXPECT_EQ(linear->getMinFilter(), GameResFileManager::kLinearMinFilter);
    auto plainTexture = Resolve("road.tga", "road.tga");
    ASSERT_NE(plainTexture, nullptr);
    EXPECT_NE(plainTexture->getMinFilter(), GameResFileManager::kLinearMinFilter);
}

TEST_F(ResolverTest, TheHeadlightTextureLoadsWithBothFlagsOffAndThenRestoresThem) {
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    ASSERT_NE(driver, nullptr);
    zorvex::video::CTextureManager* textures = driver->getTextureManager();
    // Starting from both values shows that the old state is restored, and not simply switched on
    // or off.
    for (bool before : {true, false}) {
        driver->setFeatureFlag(16, before);
        textures->setTextureCreationFlag(64, before);
        // Only the try under the texture's own name runs with the flags off.
        std::vector<std::pair<bool, bool>> seen;
        GameResFileManager::Resolve("frontlights_projtex.tga", [&](const char*, const char*) {
            // Samples both flags at the moment of loading, as they are back to normal by the time
            // Resolve returns.
            seen.emplace_back(driver->getFeatureFlag(16), textures->getTextureCreationFlag(64));
            return GameResFileManager::TexturePtr();
        });
        // Nothing is found, so the five endings are tried in turn, and the first entry is the
        // texture's own name.
        ASSERT_EQ(seen.size(), 5u);
        const bool seenDriver = seen[0].first, seenCreation = seen[0].second;
        // The flags are restored right after the first try and not at the end of the search.
        EXPECT_EQ(seen[1], std::make_pair(before, before)) << "the other endings load as usual";
        EXPECT_FALSE(seenDriver);
        EXPECT_FALSE(seenCreation);
        EXPECT_EQ(driver->getFeatureFlag(16), before) << "back even though nothing was found";
        EXPECT_EQ(textures->getTextureCreationFlag(64), before);
    }
}

TEST_F(ResolverTest, TheGameInstallsTheResolverForEveryModel) {
    zorvex::collada::CResFileManager* resources = zorvex::collada::CResFileManager::getInstance();
    ASSERT_NE(resources, nullptr);
    EXPECT_NE(dynamic_cast<GameResFileManager*>(resources->getTextureLoader()), nullptr);
}

// The sample set's driver names are the car's.
TEST(RaceCarDataTest, TheSampleDriverModelsAreTheCarsDriverFiles) {
    const auto& names = testsupport::DriverModelFileNames();
    ASSERT_EQ(names.size(), static_cast<std::size_t>(kDriverModelCount));
    // Compared by position, because a driver is chosen by index and a list in another order would
    // put the wrong model in the seat.
    for (int i = 0; i < kDriverModelCount; ++i) EXPECT_EQ(names[static_cast<std::size_t>(i)], kDriverModelFiles[i]);
}

} // namespace
