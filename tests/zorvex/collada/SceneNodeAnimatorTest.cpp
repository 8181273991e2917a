// The collada scene-node animator: binding tracks to nodes, lights, morph
// weights, material and particle parameters below its root; matching
// queries; the timing glue with the timeline and the events manager; per-frame
// evaluation, single track values and attributes; the database's animator
// construction and the scene helpers that attach it.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "../material/MaterialTestUtil.h"
#include "AnimationTestSupport.h"
#include "ColladaSceneTestSupport.h"
#include "ColladaTestSupport.h"
#include "zorvex/collada/CAnimationStreamingManager.h"
#include "zorvex/collada/CColladaFactory.h"
#include "zorvex/collada/CColladaSceneNode.h"
#include "zorvex/collada/CEventsManager.h"
#include "zorvex/collada/CMorphingMesh.h"
#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/collada/CSceneNodeAnimator.h"
#include "zorvex/collada/CTimelineController.h"
#include "zorvex/io/CAttributes.h"

using namespace zorvex;
using namespace zorvex::collada;
using namespace testsupport;
using colladatest::NodeRecord;
using colladatest::SceneFile;

namespace {

// Animations over one in-image key data block, each with its own key-time
// and key-value vectors.
struct AnimationSet {
    // Tracks in file order: entry i becomes binding i of an animator built from the set, provided
    // its type makes a track at all. The tests index bindings by the order of their add calls.
    std::vector<BdaeAnimation> animations;
    // Each add call pushes two vectors, the times and then the values, so animation n refers to
    // entries 2n and 2n+1. The indices stay valid only while nothing is removed or reordered here.
    std::vector<BdaeKeyVector> keys;

    template <class T>
    BdaeAnimation& add(std::int32_t type, const std::string& target, const std::vector<std::int32_t>& times,
                       const std::vector<T>& values) {
        // The sampler names its vectors by index, so each index is taken from keys.size() just
        // before the matching push. For the second animation that gives 2 for the times and 3 for
        // the values.
        BdaeAnimation a;
        a.id = "anim" + std::to_string(animations.size());
        a.targetId = target;
        a.targetType = type;
        a.samplers = {BdaeSampler{}};
        a.samplers[0].keyArrayIndex = static_cast<std::int32_t>(keys.size());
        keys.push_back(KeyVector(times));
        a.samplers[0].valueArrayIndex = static_cast<std::int32_t>(keys.size());
        keys.push_back(KeyVector(values));
        animations.push_back(a);
        // This reference points into the vector, and the next add may reallocate it. Callers
        // therefore change fields such as subTarget or the interpolation at once and do not keep
        // the reference across another add.
        return animations.back();
    }
    // A node transform: three floats per key.
    BdaeAnimation& vector(std::int32_t type, const std::string& target, const std::vector<std::int32_t>& times = {0},
                          const std::vector<float>& values = {0, 0, 0}) {
        return add(type, target, times, values);
    }
    // One float per key (angles, morph weights, particle parameters).
    BdaeAnimation& scalar(std::int32_t type, const std::string& target, const std::vector<std::int32_t>& times = {0},
                          const std::vector<float>& values = {0}) {
        return add(type, target, times, values);
    }
    // Replaces the file's animations and segments with copies of this set. The single segment
    // spans 0 to 1000000, so the short times used in these tests all fall into one key block;
    // tests that need several segments fill both fields by hand instead.
    void into(BdaeFile& file) const {
        file.animations = animations;
        file.segments = std::vector<BdaeSegment>{{0, 1000000, BdaeKeyData(keys)}};
    }
};

// An owned copy of what the callback saw, so a test can compare events after the call that fired
// them has returned.
struct AnimatorEventRecord {
    int delay;
    std::string name;
};

// userData must be the address of a vector of AnimatorEventRecord, since the cast is unchecked. A
// null name is stored as an empty string because std::string cannot be built from null.
void recordAnimatorEvent(const SAnimationEvent* event, void* userData) {
    static_cast<std::vector<AnimatorEventRecord>*>(userData)->push_back({event->delay, event->name ? event->name : ""});
}

// Holds one reference to each scene root and a database handle for each loaded file until the test
// ends. Tests usually go through build, which leaves the animator unbound, or play, which also
// adds it to the root.
struct AnimatorTest : colladatest::ManagerFixture {
    CAnimationStreamingManager streaming; // what the engine device makes
    std::vector<CRootSceneNode*> roots;
    // A growing vector: load returns a reference to its last element, and that reference is good
    // only until the next load.
    std::vector<CColladaDatabase> databases;

    // The destructor body runs before the members and the base fixture are destroyed, so the roots
    // are dropped while the database handles and the base fixture's objects still exist.
    ~AnimatorTest() override { releaseScenes(); }

    // Clearing the list makes a second call harmless. Tests that need the scenes gone early call
    // this themselves, and the destructor then finds nothing left to drop.
    void releaseScenes() {
        for (CRootSceneNode* root : roots) root->drop();
        roots.clear();
    }

    // Loads a file and keeps a handle on it.
    const CColladaDatabase& load(const BdaeFile& file) {
        // The number of files loaded so far keeps the names distinct, so a second load in one test
        // does not overwrite the first file or get it back from the manager.
        const std::string name = "file" + std::to_string(databases.size()) + ".bdae";
        CResFile* res = manager->get(write(name, file).c_str());
        EXPECT_NE(res, nullptr);
        databases.emplace_back(res, nullptr);
        return databases.back();
    }
    // The new root arrives with a reference that belongs to the caller; roots keeps it and
    // releaseScenes drops it. Tests use the returned pointer without owning it.
    CRootSceneNode* scene(const CColladaDatabase& database) {
        CRootSceneNode* root = database.constructScene(driver.get());
        EXPECT_NE(root, nullptr);
        roots.push_back(root);
        return root;
    }
    static boost::intrusive_ptr<CSceneNodeAnimator> animator(const CColladaDatabase& database) {
        // The false argument adopts the reference that constructAnimator hands over instead of
        // adding another, which would leak the animator. A null result simply becomes a null
        // pointer.
        return {database.constructAnimator(), false};
    }
    // A scene of the given top nodes with the animations, its root and the
    // animator (not yet added to the root).
    CRootSceneNode* build(const std::vector<BdaeNode>& nodes, const AnimationSet& set,
                          boost::intrusive_ptr<CSceneNodeAnimator>& out) {
        // The animator and the scene come from the same database but are not yet connected. That
        // leaves a test room to add materials or particle systems to the root before binding.
        BdaeFile file = SceneFile(nodes);
        set.into(file);
        const CColladaDatabase& database = load(file);
        out = animator(database);
        EXPECT_NE(out, nullptr);
        return scene(database);
    }
    // The file's scene with its animator added to the root.
    CRootSceneNode* play(const BdaeFile& file, boost::intrusive_ptr<CSceneNodeAnimator>& out) {
        const CColladaDatabase& database = load(file);
        out = animator(database);
        EXPECT_NE(out, nullptr);
        CRootSceneNode* root = scene(database);
        // Adding the animator to the root is what binds its tracks to the nodes below, so targets
        // can be checked as soon as play returns.
        if (out) root->addAnimator(out.get());
        return root;
    }
    // Reads the address a track writes to, null when unbound. at() throws for an index past the
    // last track instead of reading beyond the bindings.
    static void* target(const CSceneNodeAnimator& a, std::size_t i) { return a.getBindings().at(i).target; }
};

// A scene of the node "door" whose position X runs from 0 to x over the
// first second, played over the default range [start, end].
BdaeFile DoorFile(s32 start = 0, s32 end = 1000, f32 x = 10.f) {
    // Two keys, at 0 and 1000, make X linear in time: with x = 10, time 500 gives 5 and time 200
    // gives 2. The range passed in only sets the default clip and does not move the keys.
    AnimationSet set;
    set.vector(1, "door", {0, 1000}, {0, 0, 0, x, 0, 0});
    BdaeFile file = SceneFile({NodeRecord("door")});
    file.defaultClip = {"", start, end};
    set.into(file);
    return file;
}

// ---- binding ----------------------------------------------------------------------------

TEST_F(AnimatorTest, NodeTransformTypesBindTheNodeButAngleTypesSixToEight) {
    // One track for each listed type, all aimed at the same node, so the tracks differ only in
    // type. Types 6, 7 and 8 must stay unbound even though the node exists.
    AnimationSet set;
    const std::vector<std::int32_t> types{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 20};
    for (std::int32_t type : types) {
        // The value count per key has to suit the type: three floats for types 1 and 10, four for
        // type 5 and one for the others in the list.
        if (type == 1 || type == 10) set.vector(type, "door");
        else set.scalar(type, "door", {0}, type == 5 ? std::vector<float>{0, 0, 0, 1} : std::vector<float>{0});
    }
    boost::intrusive_ptr<CSceneNodeAnimator> anim;
    CRootSceneNode* root = build({NodeRecord("door")}, set, anim);
    ASSERT_EQ(anim->getTrackCount(), static_cast<s32>(types.size()));
    root->addAnimator(anim.get());
    scene::ISceneNode* door = root->getSceneNodeFromUID("door");
    ASSERT_NE(door, nullptr);
    for (std::size_t i = 0; i < types.size(); ++i) {
        const bool never = types[i] >= 6 && types[i] <= 8;
        EXPECT_EQ(target(*anim, i), never ? nullptr : door) << "type " << types[i];
    }
    // Eleven of the fourteen tracks bind to this node, yet the animator may appear only once among
    // its attachments. A single removeAttachment then has to release all of them.
    EXPECT_EQ(door->getAttachments().size(), 1u) << "attached once for all its tracks";
}

// Two scenes are used, the second without a wheel. Moving the animator there must redirect the
// door track and clear the wheel track, which would otherwise still point into the first scene.
TEST_F(AnimatorTest, RebindsOnlyForAnotherRootAndUnbindsWhatItLacks) {
    AnimationSet set;
    set.vector(1, "door");
    set.vector(1, "wheel");
    boost::intrusive_ptr<CSceneNodeAnimator> anim;
    CRootSceneNode* first = build({NodeRecord("door"), NodeRecord("wheel")}, set, anim);
    first->addAnimator(anim.get());
    EXPECT_EQ(target(*anim, 0), first->getSceneNodeFromUID("door"));
    EXPECT_EQ(target(*anim, 1), first->getSceneNodeFromUID("wheel"));

    // The marker is an address no binding pass could produce. If onBind with the unchanged root
    // searched again, track 0 would return to the door and the marker would be gone.
    int marker = 0;
    anim->bindTrack(0, &marker, nullptr);
    anim->onBind(first);
    EXPECT_EQ(target(*anim, 0), &marker) << "the same root does not rebind";

    CRootSceneNode* second = scene(load(SceneFile({NodeRecord("door")})));
    second->addAnimator(anim.get());
    EXPECT_EQ(anim->getRootNode(), second);
    EXPECT_EQ(target(*anim, 0), second->getSceneNodeFromUID("door"));
    EXPECT_EQ(target(*anim, 1), nullptr) << "the new root has no wheel";
}

// Three tracks share one node, one of them spelled "Door". Node lookup ignores case, so all three
// bind, and detaching the node has to clear all three; clearing by an exact compare with "door"
// would leave the third pointing at the node.
TEST_F(AnimatorTest, DetachingANodeUnbindsTheTracksOfItsExactName) {
    AnimationSet set;
    set.vector(1, "door");
    set.vector(10, "door");
    set.vector(1, "Door");
    boost::intrusive_ptr<CSceneNodeAnimator> anim;
    CRootSceneNode* root = build({NodeRecord("door")}, set, anim);
    root->addAnimator(anim.get());
    scene::ISceneNode* door = root->getSceneNodeFromUID("door");
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(target(*anim, i), door) << "found without regard to case";
    EXPECT_EQ(door->getAttachments().size(), 1u);

    door->removeAttachment(anim.get());
    EXPECT_EQ(target(*anim, 0), nullptr);
    EXPECT_EQ(target(*anim, 1), nullptr);
    EXPECT_EQ(target(*anim, 2), nullptr) << "bound to the node, though named in another case";

    // Also forgets the root, which is why the second call below runs with no root and must accept
    // that.
    anim->onUnbindAll();
    EXPECT_EQ(target(*anim, 2), nullptr);
    EXPECT_EQ(anim->getRootNode(), nullptr);
    anim->onUnbindAll(); // no root: nothing to do
}

// The danger here is a track that keeps the address of a destroyed node. The track is spelled
// differently from the node, so the cleanup cannot depend on equal names.
TEST_F(AnimatorTest, ANodeFreedWhileBoundLeavesNoTrackOnIt) {
    AnimationSet set;
    set.vector(1, "Door", {0, 1000}, {0, 0, 0, 10, 0, 0});
    boost::intrusive_ptr<CSceneNodeAnimator> anim;
    CRootSceneNode* root = build({NodeRecord("door")}, set, anim);
    root->addAnimator(anim.get());
    scene::ISceneNode* door = root->getSceneNodeFromUID("door");
    ASSERT_EQ(target(*anim, 0), door);

    // The extra reference keeps the node alive through remove(), so it is destroyed by the drop()
    // that follows, when it is no longer part of the tree.
    door->grab();
    door->remove();
    door->drop(); // freed: it lets go of its attachments
    EXPECT_EQ(target(*anim, 0), nullptr);
    // The first call only gives the animator its starting scene time; the second advances it by
    // 500 and evaluates the track, which would write through a stale target if one were left.
    anim->animateNode(root, 0);
    anim->animateNode(root, 500); // writes into no freed node
}

// A database without clips plays its default range; selecting clip 0 on its
// animator (as the sky scene does) names no clip and leaves that range
// playing.
TEST_F(AnimatorTest, SelectingClipZeroWithoutClipsKeepsTheDefaultRange) {
    boost::intrusive_ptr<CSceneNodeAnimator> anim;
    CRootSceneNode* root = play(DoorFile(), anim);
    ASSERT_NE(anim, nullptr);
    scene::ISceneNode* door = root->getSceneNodeFromUID("door");
    // The cast picks the overload that takes an index; the other one takes a clip name. With an
    // empty clip table index 0 is out of range, and the call must leave the timeline as it is.
    anim->setCurrentClip(s32(0));
    // Scene time 100 is the starting point and adds nothing. The step to 600 then adds 500, so the
    // timeline stands at 500 and X is 10 * 500 / 1000 = 5.
    anim->animateNode(root, 100);
    anim->animateNode(root, 600);
    EXPECT_EQ(anim->getTimeController()->getCurrentTime(), 500);
    EXPECT_FLOAT_EQ(door->getPosition().X, 5.f);
}

// Covers both ways an animator loses its root: being removed from it and being outlived by it. In
// each case getRootNode must become null, since the animator would otherwise hold a dangling
// pointer.
TEST_F(AnimatorTest, ARootFreedBeforeItsAnimatorIsForgotten) {
    boost::intrusive_ptr<CSceneNodeAnimator> anim;
    CRootSceneNode* first = play(DoorFile(), anim);
    ASSERT_EQ(anim->getRootNode(), first);
    first->removeAnimator(anim.get());
    EXPECT_EQ(anim->getRootNode(), nullptr) << "no longer bound to it";
    first->addAnimator(anim.get());
    EXPECT_EQ(anim->getRootNode(), first);
    EXPECT_EQ(target(*anim, 0), first->getSceneNodeFromUID("door")) << "bound again";

    // Only the anim handle keeps the animator alive after this, so whatever it reports about its
    // scene must come from cleared fields and not from the freed root.
    releaseScenes(); // the root and its nodes go; the animator stays
    EXPECT_EQ(anim->getRootNode(), nullptr);
    EXPECT_EQ(target(*anim, 0), nullptr);
    boost::intrusive_ptr<io::CAttributes> out(new io::CAttributes(), false);
    // Serializing writes the bound root's UID, so this call would read freed memory if the root
    // were still remembered.
    anim->serializeAttributes(out.get(), nullptr);
    EXPECT_EQ(out->getString("Binded to"), "");
    anim->onUnbindAll();
}

// Both scenes have a node named "door". When the old one is destroyed it lets go of the animator,
// and the cleanup must go by the node itself: clearing by name would also unbind the track now
// writing to the second scene.
TEST_F(AnimatorTest, AnEarlierSceneFreedLeavesTheTracksOnTheNewOne) {
    boost::intrusive_ptr<CSceneNodeAnimator> anim;
    CRootSceneNode* first = play(DoorFile(), anim);
    first->removeAnimator(anim.get());
    CRootSceneNode* second = scene(load(SceneFile({NodeRecord("door")})));
    second->addAnimator(anim.get());
    scene::ISceneNode* door = second->getSceneNodeFromUID("door");
    ASSERT_EQ(target(*anim, 0), door);

    // Taken out of the list first, because the drop below gives up the reference the list stood
    // for. Left in, releaseScenes would drop the same root again.
    roots.erase(roots.begin());
    first->drop(); // its door, still holding the animator, goes
    EXPECT_EQ(target(*anim, 0), door);
    anim->animateNode(second, 0);
    anim->animateNode(second, 500);
    EXPECT_FLOAT_EQ(door->getPosition().X, 5.f);
}

TEST_F(AnimatorTest, LightColourBindsTheLightDescription) {
    AnimationSet set;
    set.add<std::uint8_t>(16, "lamp", {0}, {255, 0, 0});
    set.add<std::uint8_t>(16, "other", {0}, {255, 0, 0});
    // The node is called "holder" and only its light instance refers to "lamp", so the track can
    // be found through the light's own id and not through a node name.
    BdaeFile file = SceneFile({NodeRecord("holder", {colladatest::InstanceRecord(4, "#lamp")})});
    file.lights = {BdaeLight{"lamp"}};
    set.into(file);
    boost::intrusive_ptr<CSceneNodeAnimator> anim;
    CRootSceneNode* root = play(file, anim);
    CLightSceneNode* lamp = root->findLight("lamp");
    ASSERT_NE(lamp, nullptr);
    // The target is the light description inside the scene node, not the node. "other" names no
    // light in the scene and stays unbound.
    EXPECT_EQ(target(*anim, 0), lamp->getLight().get());
    EXPECT_EQ(target(*anim, 1), nullptr);
}

TEST_F(AnimatorTest, MorphWeightsBindOnlyForTargetsTheMeshHas) {
    AnimationSet set;
    // Three tracks ask for morph indices 0, 1 and 2, while the mesh below has just two targets
    // after its base. The last one has nothing to bind to.
    for (std::uint32_t k : {0u, 1u, 2u}) set.scalar(14, "morpher", {0, 1000}, {0, 1}).subTarget = k;
    set.scalar(14, "other", {0, 1000}, {0, 1});
    BdaeFile file = SceneFile({NodeRecord("car", {colladatest::InstanceRecord(2, "#morpher", {0})})});
    for (int g = 0; g < 3; ++g) file.geometries.push_back({"g" + std::to_string(g), 0, -1, colladatest::TriangleMesh()});
    BdaeController morph;
    morph.kind = 1;
    morph.id = "morpher";
    // Geometry g0 is the base and g1 and g2 are the targets. In the mesh the base takes slot 0, so
    // a track's index k belongs to mesh target k + 1, and index 2 would need slot 3 of a mesh with
    // slots 0 to 2.
    morph.morphBase = "#g0";
    morph.morphTargets = {1, 2};
    morph.morphWeights = {0.25f, 0.5f};
    file.controllers = {morph};
    BdaeMaterial material;
    material.id = "mat";
    file.materials = {material};
    file.defaultClip = {"", 0, 1000};
    set.into(file);
    const CColladaDatabase& database = load(file);
    auto anim = animator(database);
    CRootSceneNode* root = scene(database);
    auto* mesh = dynamic_cast<CMorphingMesh*>(root->getMorphingMesh("morpher"));
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->getTargetCount(), 3u) << "the base and two targets";
    root->addAnimator(anim.get());
    EXPECT_EQ(target(*anim, 0), &mesh->getTarget(1).weight) << "index 0: the first target after the base";
    EXPECT_EQ(target(*anim, 1), &mesh->getTarget(2).weight);
    EXPECT_EQ(target(*anim, 2), nullptr) << "no third target";
    EXPECT_EQ(target(*anim, 3), nullptr);

    // Both weights run from 0 to 1 in 1000, so time 400 gives 0.4. That differs from the 0.25 and
    // 0.5 set in the file, so weights left untouched could not pass.
    anim->getTimeController()->jumpTo(400);
    anim->applyAnimationValues(0);
    EXPECT_FLOAT_EQ(mesh->getTargetWeight(1), 0.4f);
    EXPECT_FLOAT_EQ(mesh->getTargetWeight(2), 0.4f);
}

TEST_F(AnimatorTest, MaterialParametersBindWithTheirParameterId) {
    // The ids follow the order of the parameter list given to the renderer below: "p.f" is 0 and
    // "p.f4" is 1.
    enum : u16 { P_F = 0, P_F4 = 1 };
    materialtest::DriverPtr materialDriver = materialtest::makeDriver();
    const auto renderer = materialtest::makeRenderer(
        materialDriver.get(),
        {{"p.f", video::ESPT_CONSTANT, video::ESPVT_FLOAT}, {"p.f4", video::ESPT_CONSTANT, video::ESPVT_FLOAT4}},
        {{"one", {{nullptr}}}});
    const auto material = video::CMaterial::allocate(renderer, "paint");

    AnimationSet set;
    // For these tracks the target names the material, and subTargetText names the parameter inside
    // it.
    auto parameter = [&](const std::string& target, const std::string& name) {
        BdaeAnimation& a = set.scalar(104, target, {0}, {2.5f});
        a.subTargetText = name;
        a.componentMask = 1;
    };
    // The three outcomes in order: material and parameter found, material found but parameter
    // unknown, and no such material.
    parameter("paint", "p.f");
    parameter("paint", "unknown");
    parameter("missing", "p.f");
    boost::intrusive_ptr<CSceneNodeAnimator> anim;
    CRootSceneNode* root = build({NodeRecord("n")}, set, anim);
    ASSERT_EQ(anim->getTrackCount(), 3);
    // The material goes in before the animator, because addAnimator looks for the materials below
    // the root as it binds.
    root->addMaterial(material);
    root->addAnimator(anim.get());

    const auto info = [&](std::size_t i) {
        // The cast yields null both for a missing applicator info and for one of another type, so
        // the null checks below cover either.
        return dynamic_cast<const animation_track::CMaterialApplicatorInfo*>(anim->getBindings()[i].applicatorInfo);
    };
    EXPECT_EQ(target(*anim, 0), material.get());
    ASSERT_NE(info(0), nullptr);
    EXPECT_EQ(info(0)->getParameterID(), P_F);
    EXPECT_STREQ(info(0)->getName(), "p.f");
    EXPECT_EQ(target(*anim, 1), material.get());
    ASSERT_NE(info(1), nullptr);
    EXPECT_EQ(info(1)->getParameterID(), 0xffff) << "an unknown parameter is bound with no id";
    EXPECT_EQ(target(*anim, 2), nullptr);
    EXPECT_EQ(info(2), nullptr);

    // Played, the bound parameter receives the key value.
    root->onAnimate(0);
    // Starts at a value the track never gives, so a read that fails to fill it cannot be mistaken
    // for the animated 2.5.
    f32 value = -1.f;
    material->getParameter(P_F, 0, value);
    EXPECT_FLOAT_EQ(value, 2.5f);
    (void)P_F4;
    releaseScenes(); // before the material's driver
}

// A particle system registered with the root: parameters by name, locks.
class FakeParticleSystem : public IRootParticleSystem, public IParticleSystemParameters {
public:
    explicit FakeParticleSystem(const char* uid) { node->setUID(uid); }
    scene::ISceneNode* getSceneNode() override { return node.get(); }
    void bindForces(scene::ISceneNode*) override {}
    void onRootDestroyed() override {}
    void addMaterial(const boost::intrusive_ptr<video::CMaterial>&) override {}
    void bindMaterialTracks() override {}
    // Every request is recorded, including those that find nothing, so a test can tell a parameter
    // that was never asked for from one that was asked for and missing.
    void* getParticleSystemParameter(const char* name) override {
        lookups.push_back(name);
        auto it = storage.find(name);
        return it == storage.end() ? nullptr : it->second;
    }
    // Only the speed scale can be locked in this fake, and only while speedLocked is set; any
    // other lock reads as open.
    bool isParameterLocked(E_PARAMETER_LOCK lock) const override { return lock == EPL_SPEED_SCALE && speedLocked; }

    class Node : public colladatest::TestNode {
    public:
        // Keeps the pointer and makes no copy, so the string must outlive the node. The test
        // passes a literal.
        void setUID(const char* uid) { m_uid = uid; }
        const char* getUID() const override { return m_uid; }

    private:
        const char* m_uid = "";
    };
    boost::intrusive_ptr<Node> node{new Node(), false};
    // Maps a parameter name to the address its track should write to. A name left out is how the
    // test models a parameter the system does not have.
    std::map<std::string, void*> storage;
    std::vector<std::string> lookups;
    bool speedLocked = false;
};

// Five tracks cover the possible outcomes: found, locked, parameter missing, a vector bound by its
// first element, and no such system.
TEST_F(AnimatorTest, ParticleParametersBindByNameAndLockedOnesKeepTheirTarget) {
    AnimationSet set;
    set.scalar(31, "Smoke");      // "Speed"
    set.scalar(65, "smoke");      // "SpeedScale", lockable
    set.scalar(29, "smoke");      // "TargetSize": the system has none
    set.vector(66, "smoke");      // "Direction" X: the whole vector
    set.scalar(31, "fire");       // no such system
    boost::intrusive_ptr<CSceneNodeAnimator> anim;
    CRootSceneNode* root = build({NodeRecord("n")}, set, anim);
    ASSERT_EQ(anim->getTrackCount(), 5);
    FakeParticleSystem smoke("SMOKE");
    float speed = 0, speedScale = 0, direction[3] = {};
    smoke.storage = {{"Speed", &speed}, {"SpeedScale", &speedScale}, {"Direction", direction}};
    // Registered before the animator is added, since that is when the tracks look for their
    // systems. The values live on this test's stack, hence the unregister at the end, before the
    // root is released.
    root->registerParticleSystem(&smoke);

    smoke.speedLocked = true;
    root->addAnimator(anim.get());
    EXPECT_EQ(target(*anim, 0), &speed) << "systems are found without regard to case";
    EXPECT_EQ(target(*anim, 1), nullptr) << "locked: left as it was";
    EXPECT_EQ(target(*anim, 2), nullptr);
    EXPECT_EQ(target(*anim, 3), direction);
    EXPECT_EQ(target(*anim, 4), nullptr);
    // The names follow track order. "SpeedScale" is absent because the lock is checked before the
    // address is requested, and the "fire" track never reaches this system.
    EXPECT_EQ(smoke.lookups, (std::vector<std::string>{"Speed", "TargetSize", "Direction"}));

    // Track 1 was null before, so null alone could not show whether a locked track is skipped or
    // cleared. With a marker in place, only skipping leaves it there.
    int marker = 0;
    anim->bindTrack(1, &marker, nullptr);
    anim->bindTracks();
    EXPECT_EQ(target(*anim, 1), &marker) << "still locked";
    smoke.speedLocked = false;
    anim->bindTracks();
    EXPECT_EQ(target(*anim, 1), &speedScale);
    root->unregisterParticleSystem(&smoke);
}

// Type numbers map to parameter names from 28 to 88, with null just outside at 27 and 89. Several
// types can share a name: 28 and 47 both give "BirthRate", 59 and 62 both give "SizeScale". A lock
// of -1 means the parameter cannot be locked.
TEST(ParticleParameterTable, NamesAndLocksOfTheChannelTypes) {
    struct Case {
        std::int32_t type;
        const char* name;
        int lock;
    };
    const Case cases[] = {
        {27, nullptr, -1},
        {28, "BirthRate", -1},
        {46, "AnimScaleMultiplierVariation", -1},
        {47, "BirthRate", -1},
        {54, "TargetSize", -1},
        {59, "SizeScale", IParticleSystemParameters::EPL_SIZE_SCALE},
        {62, "SizeScale", IParticleSystemParameters::EPL_SIZE_SCALE},
        {65, "SpeedScale", IParticleSystemParameters::EPL_SPEED_SCALE},
        {73, "DirectionVariation", -1},
        {81, "SpinScale", IParticleSystemParameters::EPL_SPIN_SCALE},
        {85, "SpinPivotPoint", -1},
        {88, "MotionRandomScale", IParticleSystemParameters::EPL_MOTION_RANDOM_SCALE},
        {89, nullptr, -1},
    };
    for (const Case& c : cases) {
        const char* name = getParticleParameterName(c.type);
        if (c.name) EXPECT_STREQ(name, c.name) << c.type;
        else EXPECT_EQ(name, nullptr) << c.type;
        EXPECT_EQ(getParticleParameterLock(c.type), c.lock) << c.type;
    }
}

// ---- matching ---------------------------------------------------------------------------

TEST(TargetTypeOverlap, GroupsOfComponents) {
    struct Case {
        std::int32_t track, query;
        bool overlap;
    };
    // Types overlap when they fall in the same group, whichever comes first: 1 and 3 do, 4 and 1
    // do, but 1 and 10 do not. A type such as 0 or 14 matches only itself. Numbers outside the
    // range, such as -1 and 110, match nothing, not even themselves. Pairs such as 93 and 94 pin
    // down the borders between groups.
    const Case cases[] = {
        {1, 3, true},    {4, 1, true},    {1, 10, false},  {5, 9, true},    {9, 6, true},  {10, 13, true},
        {13, 5, false},  {21, 25, true},  {89, 93, true},  {93, 94, false}, {98, 94, true}, {99, 103, true},
        {105, 109, true}, {104, 105, false}, {0, 0, true}, {14, 14, true},  {14, 15, false}, {109, 110, false},
        {110, 110, false}, {-1, -1, false},  {5, 200, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(animationTargetTypesOverlap(c.track, c.query), c.overlap) << c.track << " / " << c.query;
}

// Queries work on the track data alone: the file has no scene and the animator is never added to a
// root.
TEST_F(AnimatorTest, QueriesMatchByNameAndOverlapOrMorphIndex) {
    AnimationSet set;
    set.vector(1, "door");
    // A deliberate duplicate of the first track, so the checks below can tell "first match" from
    // "every match".
    set.vector(1, "door");
    set.scalar(14, "face").subTarget = 2;
    BdaeFile file;
    set.into(file);
    auto anim = animator(load(file));
    ASSERT_EQ(anim->getTrackCount(), 3);

    struct Case {
        const char* name;
        std::int32_t type;
        std::uint32_t index;
        bool animating;
    };
    // Names are compared exactly here, so "Door" fails although node lookup would accept it. A
    // type 14 query goes by name and index and not by the track's type, which is why "door" with
    // index 0 matches a type 1 track. Only the low part of the index counts: 0x302 ends in 02 and
    // matches subTarget 2.
    const Case cases[] = {
        {"door", 3, 0, true},   {"door", 1, 0, true},     {"door", 10, 0, false}, {"Door", 1, 0, false},
        {"door", 110, 0, false}, {"door", -4, 0, false},  {"face", 14, 2, true},  {"face", 14, 3, false},
        {"face", 14, 0x302, true}, {"door", 14, 0, true}, {nullptr, 1, 0, false},
    };
    for (const Case& c : cases) {
        const SAnimationTarget query{c.name, c.type, c.index};
        EXPECT_EQ(anim->isAnimating(query), c.animating) << (c.name ? c.name : "null") << " type " << c.type;
    }

    int a = 0, b = 0;
    // Type 2 overlaps the type 1 tracks, so the first of them takes the address. The failing calls
    // below must return false and leave the bindings as they are.
    EXPECT_TRUE(anim->bindMatchingTrack({"door", 2, 0}, &a));
    EXPECT_EQ(target(*anim, 0), &a);
    EXPECT_EQ(target(*anim, 1), nullptr) << "only the first match";
    EXPECT_FALSE(anim->bindMatchingTrack({"door", 5, 0}, &b));
    EXPECT_FALSE(anim->bindMatchingTrack({"door", 300, 0}, &b));

    anim->bindTrackByTargetName("door", &b);
    EXPECT_EQ(target(*anim, 0), &b);
    EXPECT_EQ(target(*anim, 1), nullptr);
    // The second track is bound by index, because binding by name reaches only the first. Now both
    // are set, and the unbind that follows must clear every track of that name.
    anim->bindTrack(1, &b, nullptr);
    anim->unbindTracksByTargetName("door");
    EXPECT_EQ(target(*anim, 0), nullptr);
    EXPECT_EQ(target(*anim, 1), nullptr);
}

// ---- timing and events ---------------------------------------------------------------------

TEST_F(AnimatorTest, WithoutBindingsTimeStandsStillAndNoEventsFire) {
    BdaeFile file;
    file.defaultClip = {"", 0, 1000};
    // The event lies at 100, between the first two scene times used below, so it would fire if the
    // timeline moved at all.
    file.events = BdaeEventTrack{4, {100}, {{"boom"}}};
    auto anim = animator(load(file));
    ASSERT_NE(anim, nullptr) << "an event track alone makes an animator";
    EXPECT_EQ(anim->getTrackCount(), 0);
    std::vector<AnimatorEventRecord> events;
    // A callback is installed so that an empty list means no event fired, and not that nobody was
    // listening.
    anim->setEventsCallback(recordAnimatorEvent, &events);
    for (u32 t : {0u, 500u, 900u}) {
        anim->applyAnimationValues(t);
        anim->updateTimeController(t);
    }
    EXPECT_EQ(anim->getTimeController()->getCurrentTime(), 0);
    EXPECT_TRUE(events.empty());
}

// A frame may reach the animator twice, once through updateTimeController and once through
// animateNode. The second call at an equal scene time must add no time and must not fire the event
// again.
TEST_F(AnimatorTest, BothPassesAtOneTimeAdvanceOnceAndReportEvents) {
    BdaeFile file = DoorFile();
    file.events = BdaeEventTrack{4, {150}, {{"tick"}}};
    boost::intrusive_ptr<CSceneNodeAnimator> anim;
    CRootSceneNode* root = play(file, anim);
    std::vector<AnimatorEventRecord> events;
    anim->setEventsCallback(recordAnimatorEvent, &events);
    EXPECT_EQ(anim->getEventsManager()->getEventsCallback(), &recordAnimatorEvent) << "the manager gets the callback too";

    for (u32 t : {0u, 200u}) {
        anim->updateTimeController(t);
        anim->animateNode(root, t);
    }
    EXPECT_EQ(anim->getTimeController()->getCurrentTime(), 200);
    EXPECT_FLOAT_EQ(root->getSceneNodeFromUID("door")->getPosition().X, 2.f);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "tick");
    // The delay tells how far the timeline had already passed the event: it stands at 200 and the
    // event at 150, so 50.
    EXPECT_EQ(events[0].delay, 50);
}

TEST_F(AnimatorTest, AnEventBeforeAnyCallbackIsLogged) {
    BdaeFile file;
    file.defaultClip = {"", 0, 1000};
    file.events = BdaeEventTrack{4, {100}, {{"play_sound door"}}};
    AnimationSet set;
    // Events need a running timeline, and that needs at least one bound track. This track exists
    // only to be bound by hand below.
    set.scalar(28, "x", {0, 1000}, {0, 1});
    set.into(file);
    auto anim = animator(load(file));
    int unused = 0;
    anim->bindTrack(0, &unused, nullptr);
    // The first call sets the starting scene time and the second moves the timeline to 300, past
    // the event at 100.
    anim->applyAnimationValues(0);
    anim->applyAnimationValues(300);
    bool warned = false, named = false;
    for (const auto& e : logger.entries) {
        // Accumulated over all log entries, since other messages may surround these two and their
        // position is not fixed.
        warned |= e.text == "Warning - Event not handled : See collada::CSceneNodeAnimator::setEventsCallback";
        named |= e.text == "play_sound door";
    }
    EXPECT_TRUE(warned);
    EXPECT_TRUE(named) << "the name is data: logged, not run";
}

TEST_F(AnimatorTest, ACallbackInstalledBeforeTheManagerReachesIt) {
    AnimationSet set;
    set.scalar(28, "x");
    BdaeFile file;
    set.into(file);
    const CColladaDatabase& database = load(file);
    // Goes straight to the factory, so the test can install its callback first and attach an
    // events manager of its own afterwards.
    boost::intrusive_ptr<CSceneNodeAnimator> anim(
        getDefaultFactory().createSceneNodeAnimator(database, database.getAnimationClips()), false);
    std::vector<AnimatorEventRecord> events;
    anim->setEventsCallback(recordAnimatorEvent, &events);
    // The manager is created with the callback and data the animator already holds. Its event
    // track is empty because only the handover is checked.
    auto* manager = new CEventsManager(RecordView<SEventTrack>(), anim->getEventsCallback(),
                                       anim->getEventsCallbackData());
    anim->setEventsManager(manager);
    // The animator keeps its own reference, so the creator gives up its one here; the manager is
    // still used below.
    manager->drop();
    EXPECT_EQ(anim->getEventsManager()->getEventsCallback(), &recordAnimatorEvent);
    EXPECT_EQ(anim->getEventsManager()->getEventsCallbackData(), &events);
}

// ---- evaluation -----------------------------------------------------------------------------

TEST_F(AnimatorTest, StepHoldsKeysAndTheOtherTypesInterpolate) {
    boost::intrusive_ptr<CSceneNodeAnimator> anim;
    CRootSceneNode* root = play(DoorFile(), anim);
    // The types run in an order where the expected X changes each time, 5, 0, 5, so a round that
    // wrote nothing would show the previous value and fail.
    const struct {
        s32 type;
        f32 x;
    } cases[] = {{EAI_DEFAULT, 5.f}, {EAI_STEP, 0.f}, {EAI_LINEAR, 5.f}};
    for (const auto& c : cases) {
        anim->setInterpolationType(c.type);
        // Every round jumps back to 500 and passes the same scene time 123, so no time elapses
        // between rounds. Step keeps the key at 0 until the one at 1000 is reached, so X is 0.
        anim->getTimeController()->jumpTo(500);
        anim->applyAnimationValues(123);
        EXPECT_FLOAT_EQ(root->getSceneNodeFromUID("door")->getPosition().X, c.x) << "type " << c.type;
    }
}

// A key hint remembers the key found last. When a file declares that its tracks share their key
// times, the search runs once, through the first track. The second keeps its hint of 0 but must
// still produce the right value.
TEST_F(AnimatorTest, SharedKeyTimesWriteOnlyTheFirstHint) {
    for (const bool shared : {false, true}) {
        AnimationSet set;
        set.vector(1, "door", {0, 100, 200, 300}, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0});
        set.vector(10, "door", {0, 100, 200, 300}, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4});
        BdaeFile file = SceneFile({NodeRecord("door")});
        file.defaultClip = {"", 0, 300};
        file.animatorFlag = shared ? 1 : 0;
        set.into(file);
        boost::intrusive_ptr<CSceneNodeAnimator> anim;
        CRootSceneNode* root = play(file, anim);
        EXPECT_EQ(anim->hasSharedKeyTimes(), shared);
        // Time 250 lies halfway between key 2 at 200 and key 3 at 300. Position X is halfway from
        // 2 to 3, scale Y halfway from 3 to 4, and the key index found is 2.
        anim->getTimeController()->jumpTo(250);
        anim->applyAnimationValues(0);
        scene::ISceneNode* door = root->getSceneNodeFromUID("door");
        EXPECT_FLOAT_EQ(door->getPosition().X, 2.5f);
        EXPECT_FLOAT_EQ(door->getScale().Y, 3.5f);
        EXPECT_EQ(anim->getBindings()[0].keyHint, 2);
        EXPECT_EQ(anim->getBindings()[1].keyHint, shared ? 0 : 2) << "shared: " << shared;
    }
}

TEST_F(AnimatorTest, ComputeWritesValuesIntoTheTargetsAsBuffers) {
    AnimationSet set;
    set.scalar(28, "x", {0, 1000}, {0, 10});
    BdaeFile file;
    file.defaultClip = {"", 0, 1000};
    set.into(file);
    auto anim = animator(load(file));
    float out = -1.f;
    // Here the target is plain memory that receives the raw value, not a scene object. It must
    // have room for getTrackValueSize bytes, which is 4 for this single float.
    anim->bindTrack(0, &out, nullptr);
    anim->getTimeController()->jumpTo(300);
    anim->computeAnimationValues(0);
    EXPECT_FLOAT_EQ(out, 3.f);
    EXPECT_EQ(anim->getTrackValueSize(0), 4);
    EXPECT_EQ(anim->getTotalValueSize(), 4);
}

// The time has two uses: clamped into the range it selects the key block, and unchanged it is
// evaluated against that block's keys.
TEST_F(AnimatorTest, TrackValuesUseTheBlockOfTheClampedTimeAtTheGivenTime) {
    AnimationSet set;
    set.scalar(28, "x", {-1000, 0}, {0, 1});
    BdaeFile file;
    // Filled by hand because into() writes a single segment and this test needs two.
    file.animations = set.animations;
    file.segments = std::vector<BdaeSegment>{
        {0, 1000, BdaeKeyData(set.keys)},
        {1000, 2000, BdaeKeyData({KeyVector(std::vector<std::int32_t>{-1000, 0}), KeyVector(std::vector<float>{2, 2})})}};
    file.defaultClip = {"", 0, 1999};
    auto anim = animator(load(file));
    float out = -1.f;
    // Clamping -500 selects the first block, whose values run from 0 at -1000 to 1 at 0, so -500
    // gives 0.5. Evaluating at the clamped time 0 would give 1 instead.
    anim->getTrackValue(0, -500, &out);
    EXPECT_FLOAT_EQ(out, 0.5f) << "the first segment's keys, evaluated at -500";
    // Time 1500 falls into the second block, past its last key at 0, and the last value 2 is held.
    anim->getTrackValue(0, 1500, &out);
    EXPECT_FLOAT_EQ(out, 2.f);
    EXPECT_EQ(anim->getTimeController()->getCurrentTime(), 0) << "the timeline is not touched";
}

// With x = 100 the door's X is time / 10. Range 100 to 300 has length 200: scene time 250 leaves
// 50, and 100 + 50 = 150 gives 15. Scene time 50 also leaves 50 and gives the same. A range of
// length zero must not be divided by, and INT_MIN to INT_MAX has a length that does not fit a
// signed 32-bit number; both must yield the first key's 0.
TEST_F(AnimatorTest, WithoutATimeControllerTheSceneTimeWrapsInTheDefaultRange) {
    const struct {
        s32 start, end;
        u32 sceneTime;
        f32 x;
    } cases[] = {{100, 300, 250, 15.f}, {100, 300, 50, 15.f}, {0, 0, 1234, 0.f}, {INT_MIN, INT_MAX, 250, 0.f}};
    for (const auto& c : cases) {
        boost::intrusive_ptr<CSceneNodeAnimator> anim;
        CRootSceneNode* root = play(DoorFile(c.start, c.end, 100.f), anim);
        // Without a controller nothing keeps a running time, so the scene time passed to the next
        // call is used directly.
        anim->setTimeController(nullptr);
        anim->applyAnimationValues(c.sceneTime);
        EXPECT_FLOAT_EQ(root->getSceneNodeFromUID("door")->getPosition().X, c.x)
            << c.start << ".." << c.end << " at " << c.sceneTime;
    }
}

TEST_F(AnimatorTest, RemovingAnAnimationAddedTwiceRemovesTheFirst) {
    AnimationSet set;
    set.scalar(28, "x");
    set.scalar(28, "y");
    BdaeFile file;
    set.into(file);
    const CColladaDatabase& database = load(file);
    auto anim = animator(database);
    // The track list is now x, y, x. Tracks 0 and 2 come from the same animation and differ only
    // in their bindings, which is how the test sees which one was removed.
    anim->addAnimation(database.getAnimation(0));
    ASSERT_EQ(anim->getTrackCount(), 3);
    int a = 0, b = 0;
    const animation_track::CMaterialApplicatorInfo info("p", 3);
    anim->bindTrack(0, &a, &info);
    anim->bindTrack(2, &b, &info);
    anim->removeAnimation(database.getAnimation(0));
    ASSERT_EQ(anim->getTrackCount(), 2);
    // Removing the first x moves the others down: y is now track 0 and the second x, still bound
    // to b, is track 1. Bindings must move together with their tracks.
    EXPECT_STREQ(anim->getTrackTargetName(0), "y");
    EXPECT_EQ(target(*anim, 1), &b);
    EXPECT_NE(anim->getBindings()[1].applicatorInfo, &info) << "a clone is kept";
    anim->removeAnimation(database.getAnimation(0));
    // The call before removed the last x, so this one finds nothing and must leave the y track in
    // place.
    anim->removeAnimation(database.getAnimation(0));
    EXPECT_EQ(anim->getTrackCount(), 1);
}

TEST_F(AnimatorTest, AttributesInSecondsAndTheRootBoundTo) {
    AnimationSet set;
    set.scalar(28, "x");
    BdaeFile file = SceneFile({NodeRecord("n")});
    file.defaultClip = {"", 500, 2500};
    set.into(file);
    const CColladaDatabase& database = load(file);
    auto anim = animator(database);
    // Lengths and ranges are in milliseconds inside the animator, 2500 - 500 = 2000 here. The
    // serialized attributes below are the same numbers divided by 1000.
    EXPECT_EQ(anim->getAnimationLength(), 2000);

    boost::intrusive_ptr<io::CAttributes> unbound(new io::CAttributes(), false);
    anim->serializeAttributes(unbound.get(), nullptr);
    EXPECT_EQ(unbound->getString("Binded to"), "") << "unbound: empty";

    CRootSceneNode* root = scene(database);
    root->addAnimator(anim.get());
    anim->setInterpolationType(EAI_STEP);
    boost::intrusive_ptr<io::CAttributes> out(new io::CAttributes(), false);
    anim->serializeAttributes(out.get(), nullptr);
    const std::vector<std::string> names{"BlendOutWeight", "Start", "End", "Length", "Interpolation Type", "Binded to",
                                         "Source"};
    ASSERT_EQ(out->getAttributeCount(), names.size());
    // Order is checked as well as presence, since the names are compared by position.
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_STREQ(out->getAttributeName(s32(i)), names[i].c_str());
    EXPECT_FLOAT_EQ(out->getFloat("BlendOutWeight"), 1.f);
    EXPECT_FLOAT_EQ(out->getFloat("Start"), 0.5f);
    EXPECT_FLOAT_EQ(out->getFloat("End"), 2.5f);
    EXPECT_FLOAT_EQ(out->getFloat("Length"), 2.f);
    EXPECT_EQ(out->getString("Interpolation Type"), "Step");
    EXPECT_EQ(out->getString("Binded to"), root->getUID());
    EXPECT_EQ(out->getString("Source"), database.getFileName());
}

// ---- construction -----------------------------------------------------------------------

TEST_F(AnimatorTest, TheDatabaseBuildsAnAnimatorOnlyForAnimatedContent) {
    struct Case {
        const char* what;
        BdaeFile file;
        bool animator;
        s32 tracks;
        bool events;
    };
    // Two animations go into the file but only one becomes a track, so the expected count is 1.
    // The other has type 0.
    AnimationSet tracked;
    tracked.scalar(28, "x");
    tracked.scalar(0, "nothing"); // no track: left out
    BdaeFile animated;
    tracked.into(animated);
    BdaeFile image;
    // The two image cases differ, apart from their names, only in the last field: 1 makes the
    // database build an animator without tracks, 0 does not.
    image.images = {BdaeImage{"movie", "movie.tga", 1}};
    BdaeFile events;
    events.events = BdaeEventTrack{4, {10}, {{"e"}}};
    BdaeFile stillImage;
    stillImage.images = {BdaeImage{"still", "still.tga", 0}};
    const Case cases[] = {
        {"nothing", BdaeFile{}, false, 0, false},  {"animations", animated, true, 1, false},
        {"animated image", image, true, 0, false}, {"events", events, true, 0, true},
        {"still image", stillImage, false, 0, false},
    };
    for (const Case& c : cases) {
        auto anim = animator(load(c.file));
        ASSERT_EQ(anim != nullptr, c.animator) << c.what;
        if (!anim) continue;
        EXPECT_EQ(anim->getTrackCount(), c.tracks) << c.what;
        EXPECT_EQ(anim->getEventsManager() != nullptr, c.events) << c.what;
        // Holds for each animator built here, with or without events, so the callback is never
        // null before a test or a game sets its own.
        EXPECT_EQ(anim->getEventsCallback(), &defaultAnimationEventCallback);
    }
}

// Records the size of the clip table passed to each call and otherwise behaves like the default
// factory. One entry in clipCounts means one animator was made.
class CountingFactory : public CColladaFactory {
public:
    CSceneNodeAnimator* createSceneNodeAnimator(const CColladaDatabase& database,
                                                const ListView<SAnimationClip>& clips) override {
        clipCounts.push_back(clips.size());
        return CColladaFactory::createSceneNodeAnimator(database, clips);
    }
    std::vector<std::uint32_t> clipCounts;
};

TEST_F(AnimatorTest, TheFactoryMakesTheAnimatorWithTheClipTable) {
    AnimationSet set;
    set.scalar(28, "x");
    BdaeFile file;
    set.into(file);
    file.clips = {{"Walk", 1000, 3000}, {"run", 3000, 4000}};
    const CColladaDatabase& loaded = load(file);
    CountingFactory factory;
    // A second handle on the resource already loaded, this time with a factory of its own; load
    // always passes null for it.
    const CColladaDatabase database(loaded.getResFile(), &factory);
    auto anim = animator(database);
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(factory.clipCounts, (std::vector<std::uint32_t>{2}));
    auto* timeline = anim->getTimeController();
    EXPECT_EQ(timeline->getClipCount(), 2);
    EXPECT_EQ(timeline->getCurrentTime(), 1000) << "the first clip is selected";
    // Clip names are matched without regard to case, so "RUN" finds "run". Selecting a clip also
    // moves the timeline to its start, 3000.
    anim->setCurrentClip("RUN");
    EXPECT_EQ(timeline->getCurrentClipIndex(), 1);
    EXPECT_EQ(timeline->getCurrentTime(), 3000);
}

TEST_F(AnimatorTest, SceneHelpersAttachTheAnimatorWhenAsked) {
    const std::string animated = write("animated.bdae", DoorFile());
    const std::string still = write("still.bdae", SceneFile({NodeRecord("door")}));

    // Two overloads are covered: without the flag the animator is attached, and with it the flag
    // decides. A file without animations gets none even when asked.
    const struct {
        const std::string* name;
        int form; // 0: no flag, 1: flag set, 2: flag clear
        std::size_t animators;
    } cases[] = {{&animated, 0, 1}, {&animated, 1, 1}, {&animated, 2, 0}, {&still, 0, 0}, {&still, 1, 0}};
    for (const auto& c : cases) {
        CRootSceneNode* root =
            c.form == 0 ? CColladaDatabase::constructSceneFromFile(c.name->c_str(), driver.get())
                        : CColladaDatabase::constructSceneFromFile(c.name->c_str(), driver.get(), c.form == 1);
        ASSERT_NE(root, nullptr);
        roots.push_back(root);
        EXPECT_EQ(root->getAnimators().size(), c.animators) << *c.name << " form " << c.form;
        if (c.animators) {
            auto* anim = dynamic_cast<CSceneNodeAnimator*>(root->getAnimators()[0]);
            ASSERT_NE(anim, nullptr);
            EXPECT_EQ(anim->getRootNode(), root);
            // The test holds only a raw pointer here, so the count shows the owners inside the
            // scene. A third reference would mean that the helper failed to give up its own.
            EXPECT_EQ(anim->getReferenceCount(), 2) << "the root and the door's attachment";
        }
    }

    // This helper returns an owned animator that belongs to no scene, so its track exists but has
    // no root. A missing file and a file with nothing to animate both give null.
    boost::intrusive_ptr<CSceneNodeAnimator> alone(CColladaDatabase::constructAnimatorFromFile(animated.c_str()), false);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(alone->getTrackCount(), 1);
    EXPECT_EQ(alone->getRootNode(), nullptr);
    EXPECT_EQ(CColladaDatabase::constructAnimatorFromFile("missing.bdae"), nullptr);
    EXPECT_EQ(CColladaDatabase::constructAnimatorFromFile(still.c_str()), nullptr);
}

// ---- end to end -------------------------------------------------------------------------

TEST_F(AnimatorTest, AGeneratedFilePlaysItsClipsAndEventsOnItsScene) {
    AnimationSet set;
    // X is time / 100 over the whole file, so the door's position reveals the timeline's exact
    // time at each step.
    set.vector(1, "door", {0, 1000, 2000, 3000}, {0, 0, 0, 10, 0, 0, 20, 0, 0, 30, 0, 0});
    // Interpolation 0 makes the lamp's track hold its value between keys: 1 until 1800, then 0.
    // The lamp is therefore visible throughout the steps in "open" and hidden in "close".
    set.scalar(20, "lamp", {0, 1800}, {1, 0}).samplers[0].interpolation = 0;
    BdaeFile file = SceneFile({NodeRecord("door", {}, {NodeRecord("lamp")})});
    file.clips = {{"open", 1000, 2000}, {"close", 2000, 3000}};
    file.events = BdaeEventTrack{4, {1500, 2500}, {{"creak"}, {"slam", "echo"}}};
    // The second clip's keys come from the streamed tail.
    file.animations = set.animations;
    // Both segments carry the same keys, but the second is marked as streamed, so its block has to
    // be read when the second clip plays. It ends at 3001 so that the last key's time, 3000, lies
    // inside.
    file.segments = std::vector<BdaeSegment>{{0, 2000, BdaeKeyData(set.keys)},
                                             {2000, 3001, BdaeKeyData(set.keys), true}};
    CRootSceneNode* root = CColladaDatabase::constructSceneFromFile(write("door.bdae", file).c_str(), driver.get());
    ASSERT_NE(root, nullptr);
    roots.push_back(root);
    ASSERT_EQ(root->getAnimators().size(), 1u);
    auto* anim = dynamic_cast<CSceneNodeAnimator*>(root->getAnimators()[0]);
    ASSERT_NE(anim, nullptr);
    std::vector<AnimatorEventRecord> events;
    anim->setEventsCallback(recordAnimatorEvent, &events);
    scene::ISceneNode* door = root->getSceneNodeFromUID("door");
    scene::ISceneNode* lamp = root->getSceneNodeFromUID("lamp");

    // The first clip starts at 1000, so scene time 400 is timeline 1400 and X is 14. At 600 the
    // timeline is 1600 and has passed the event at 1500. Selecting clip 1 restarts it at 2000
    // whatever time has elapsed, so X is 20 at scene time 1000, and 600 later it is 2600, past the
    // event at 2500.
    const struct {
        u32 sceneTime;
        int clip; // -1: keep
        f32 x;
        bool lampVisible;
        std::vector<std::string> fired;
    } steps[] = {
        {0, -1, 10.f, true, {}},          {400, -1, 14.f, true, {}},
        {600, -1, 16.f, true, {"creak"}}, {1000, 1, 20.f, false, {}},
        {1600, -1, 26.f, false, {"slam", "echo"}},
    };
    for (const auto& step : steps) {
        if (step.clip >= 0) anim->setCurrentClip(step.clip);
        // Cleared after the clip change and just before the frame, so the list holds only what
        // this onAnimate call fires.
        events.clear();
        root->onAnimate(step.sceneTime);
        EXPECT_NEAR(door->getPosition().X, step.x, 1e-4f) << "scene time " << step.sceneTime;
        EXPECT_EQ(lamp->isVisible(), step.lampVisible) << "scene time " << step.sceneTime;
        std::vector<std::string> names;
        for (const AnimatorEventRecord& e : events) {
            names.push_back(e.name);
            // Both event times are passed by 100: 1600 - 1500 and 2600 - 2500. Names fired at the
            // same time share that delay and arrive in file order.
            EXPECT_EQ(e.delay, 100) << e.name;
        }
        EXPECT_EQ(names, step.fired) << "scene time " << step.sceneTime;
    }
    // Two steps play from the streamed segment, so a count of 1 shows that the block read for the
    // first of them is reused by the second.
    EXPECT_EQ(streaming.getReadCount(), 1u) << "the tail was read once";
}

} // namespace
