// The database handle: record lookups, searches, default values of animation
// targets, file sharing and unloading, images; the default factory's plain
// products; the effect parameter type table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "ColladaSceneTestSupport.h"
#include "ColladaTestSupport.h"
#include "zorvex/CLinuxDevice.h"
#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/core/memory.h"
#include "zorvex/collada/CColladaFactory.h"
#include "zorvex/collada/CColladaMesh.h"
#include "zorvex/scene/CMeshBuffer.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/video/ITexture.h"

using namespace zorvex;
using namespace zorvex::collada;
using namespace testsupport;
using colladatest::ManagerFixture;

namespace {

// The searches below match on target, type and the two sub-target forms, a number or a text. One
// default sampler is enough, as no test here evaluates the animation.
BdaeAnimation Animation(const std::string& id, const std::string& target, std::int32_t type, std::uint32_t sub = 0,
                        const std::string& subText = {}) {
    BdaeAnimation a;
    a.id = id;
    a.samplers = {BdaeSampler{}};
    a.targetId = target;
    a.targetType = type;
    a.subTarget = sub;
    a.subTargetText = subText;
    return a;
}

// Children are nested by value, so a whole tree can be written as one expression.
BdaeNode Node(const std::string& id, std::vector<BdaeNode> children = {}) {
    BdaeNode n;
    n.id = id;
    n.children = std::move(children);
    return n;
}

// Every root list with two records named "<kind>0" and "<kind>1".
BdaeFile TwoOfEach() {
    BdaeFile f;
    for (int i = 0; i < 2; ++i) {
        const std::string n = std::to_string(i);
        // Both animations have type 1 but different targets, so the two records differ in target
        // as well as in id.
        f.animations.push_back(Animation("animation" + n, "target" + n, 1));
        f.clips.push_back({"clip" + n, 0, 100});
        BdaeCamera camera;
        camera.id = "camera" + n;
        f.cameras.push_back(camera);
        BdaeLight light;
        light.id = "light" + n;
        f.lights.push_back(light);
        // No file called none.bmp is written. The record tests only look the image up and never
        // ask for its texture.
        f.images.push_back({"image" + n, "none.bmp", 1, 0});
        BdaeEffect effect;
        effect.id = "effect" + n;
        f.effects.push_back(effect);
        BdaeMaterial material;
        material.id = "material" + n;
        material.effectUrl = "#effect0";
        f.materials.push_back(material);
        BdaeGeometry geometry;
        geometry.id = "geometry" + n;
        f.geometries.push_back(geometry);
        BdaeController controller;
        controller.id = "controller" + n;
        f.controllers.push_back(controller);
        f.emitters.push_back({"emitter" + n, 0, {}});
        f.particleSystems.push_back({"particleSystem" + n, 0, {}});
        // Kind 0 with three words is the gravity form. The single-record test changes the second
        // force to kind 1 to get a wind force.
        f.forces.push_back({"force" + n, 0, {1, 2, 3}});
        BdaeCorona corona;
        corona.id = "corona" + n;
        f.coronas.push_back(corona);
        f.visualScenes.push_back({"visualScene" + n, "", {}});
    }
    return f;
}

// A node whose unique id and type a test chooses.
class TaggedNode : public scene::ISceneNode {
public:
    // The id pointer is kept, not copied, so the string must outlive the node. The tests pass
    // literals, or names that live as long as the program.
    TaggedNode(const char* uid, u32 type) : m_uid(uid), m_type(type) {}
    const char* getUID() const override { return m_uid; }
    u32 getType() const override { return m_type; }
    void render(void*) override {}
    const core::aabbox3d<f32>& getBoundingBox() const override { return m_box; }

private:
    core::aabbox3d<f32> m_box;
    const char* m_uid;
    u32 m_type;
};

} // namespace

TEST_F(ManagerFixture, DatabaseLooksRecordsUpByIndexAndById) {
    // No factory is given, so the handle falls back to the shared default factory, as the check on
    // getFactory shows.
    CColladaDatabase db(write("all.bdae", TwoOfEach()).c_str(), nullptr);
    ASSERT_TRUE(db);
    EXPECT_EQ(db.getFactory(), &getDefaultFactory());
    EXPECT_STREQ(db.getVersion(), "0,0,0,779");
    // One check serves each kind of record. It takes the three accessors as callables: one by
    // index, one by id, and one that reads the id back from a record.
    auto check = [](const char* kind, auto byIndex, auto byId, auto idOf) {
        SCOPED_TRACE(kind);
        for (int i = 0; i < 2; ++i) {
            const std::string id = kind + std::to_string(i);
            ASSERT_TRUE(byIndex(i));
            EXPECT_STREQ(idOf(byIndex(i)), id.c_str());
            // Addresses are compared and not contents, so both ways of asking must reach the same
            // record in the file.
            EXPECT_EQ(byId(id.c_str()).address(), byIndex(i).address());
            // Ids compare byte for byte: a url's "#" is not skipped.
            EXPECT_FALSE(byId(("#" + id).c_str()));
        }
        // Two records make 0 and 1 the valid indices. One past the end, a negative index, an
        // unknown id and a null id all give an empty view, which tests false.
        EXPECT_FALSE(byIndex(2));
        EXPECT_FALSE(byIndex(-1));
        EXPECT_FALSE(byId((std::string(kind) + "7").c_str()));
        EXPECT_FALSE(byId(nullptr));
    };
// The getters are overloaded for index and id, so their names cannot be passed to check directly.
// The macro wraps each overload in its own lambda, and the cast picks the index form.
#define CHECK_LIST(kind, getter, Type, member)                                                                        \
    check(                                                                                                           \
        kind, [&](int i) { return db.getter(std::int32_t(i)); }, [&](const char* id) { return db.getter(id); },       \
        [](const RecordView<Type>& r) { return r.text(&Type::member); })
    CHECK_LIST("animation", getAnimation, SAnimation, id);
    CHECK_LIST("camera", getCamera, SCamera, id);
    CHECK_LIST("light", getLight, SLight, id);
    CHECK_LIST("image", getImage, SImage, id);
    CHECK_LIST("effect", getEffect, SEffect, id);
    CHECK_LIST("material", getMaterial, SMaterial, id);
    CHECK_LIST("geometry", getGeometry, SGeometry, id);
    CHECK_LIST("controller", getController, SController, id);
    CHECK_LIST("emitter", getEmitter, SEmitter, id);
    CHECK_LIST("particleSystem", getParticleSystem, SParticleSystem, id);
    CHECK_LIST("force", getForce, SForce, id);
    CHECK_LIST("corona", getCorona, SCorona, id);
    CHECK_LIST("visualScene", getVisualScene, SVisualScene, id);
#undef CHECK_LIST
    // Clips stay outside the macro because they are keyed by name instead of id and have a
    // separately named getter for it.
    check(
        "clip", [&](int i) { return db.getAnimationClip(i); },
        [&](const char* id) { return db.getAnimationClipByName(id); },
        [](const RecordView<SAnimationClip>& r) { return r.text(&SAnimationClip::name); });
    // Without an argument the getter means the first visual scene, which is also the scene that
    // findNode searches.
    EXPECT_EQ(db.getVisualScene().address(), db.getVisualScene(0).address());
    EXPECT_EQ(db.getAnimationClips().size(), 2u);

    // A file without scenes must answer with empty views, since findNode has no first scene to
    // start from.
    CColladaDatabase empty(write("empty.bdae", BdaeFile{}).c_str(), nullptr);
    EXPECT_FALSE(empty.getVisualScene());
    EXPECT_FALSE(empty.findNode("a"));
}

TEST_F(ManagerFixture, FindRecordTriesTheLibrariesInOrder) {
    BdaeFile f = TwoOfEach();
    f.materials[1].id = "effect1"; // an effect and a material share the id
    // Clip 0 now shares its name with geometry 0, so a search over all libraries has to choose
    // between them.
    f.clips[0].name = "geometry0";
    CColladaDatabase db(write("all.bdae", f).c_str(), nullptr);
    struct Case {
        const char* id;
        // The mask says which libraries to search. On success it is overwritten with the one
        // library that matched; on failure it keeps the value it came in with.
        std::uint32_t mask, found;
        SRecordAddress expected;
    };
    const Case cases[] = {
        {"effect1", 0xFF, CColladaDatabase::EL_EFFECTS, db.getEffect(1).address()},
        {"effect1", CColladaDatabase::EL_MATERIALS, CColladaDatabase::EL_MATERIALS, db.getMaterial(1).address()},
        {"geometry0", 0xFF, CColladaDatabase::EL_CLIPS, db.getAnimationClip(0).address()},
        {"#geometry0", 0xFF, 0xFF, {}},
        {"geometry0", CColladaDatabase::EL_GEOMETRIES | CColladaDatabase::EL_CONTROLLERS,
         CColladaDatabase::EL_GEOMETRIES, db.getGeometry(0).address()},
        {"controller1", 0xFF, CColladaDatabase::EL_CONTROLLERS, db.getController(1).address()},
        {"visualScene1", 0xFF, CColladaDatabase::EL_VISUAL_SCENES, db.getVisualScene(1).address()},
        {"image0", 0xFF & ~CColladaDatabase::EL_IMAGES, 0xFF & ~CColladaDatabase::EL_IMAGES, {}},
        {"effect1", 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // findRecord writes to its mask argument, so each case works on a copy and the table keeps
        // the input value.
        std::uint32_t mask = c.mask;
        // The clashing ids fix the order: effects are tried before materials and clips before
        // geometries. Asking for geometry0 with the clips masked out finds the geometry. With a
        // mask of 0 nothing is searched, even though the id exists.
        EXPECT_EQ(db.findRecord(c.id, mask), c.expected);
        EXPECT_EQ(mask, c.found);
    }
}

TEST_F(ManagerFixture, FindNodeSearchesTheFirstSceneDepthFirst) {
    BdaeFile f;
    // The tree is a > inner > twin, followed by a second twin and b at the top level. Going depth
    // first reaches the nested twin before its namesake; going level by level would find the top
    // one.
    f.visualScenes.push_back({"scene", "", {Node("a", {Node("inner", {Node("twin")})}), Node("twin"), Node("b")}});
    f.visualScenes.push_back({"other", "", {Node("elsewhere")}});
    CColladaDatabase db(write("nodes.bdae", f).c_str(), nullptr);
    const RecordView<SNode> twin = db.findNode("twin");
    ASSERT_TRUE(twin);
    // The first twin is the grandchild of "a", found before the top node.
    const RecordView<SNode> a = db.findNode("a");
    // The expected record is reached by hand: first child of a, then first child of that. Only the
    // address tells the two nodes called twin apart.
    EXPECT_EQ(twin.address(), a.list(&SNode::children)[0].list(&SNode::children)[0].address());
    EXPECT_TRUE(db.findNode("b"));
    EXPECT_FALSE(db.findNode("#b"));
    // This node exists, but only in the second visual scene, which findNode does not enter.
    EXPECT_FALSE(db.findNode("elsewhere"));
    EXPECT_FALSE(db.findNode("TWIN"));
}

TEST_F(ManagerFixture, FindAnimationMatchesTypeGroups) {
    BdaeFile f;
    // The numbers are chosen so that most queries differ from the stored type and can only match
    // through a group. Position is stored as 3, for example, and has to be found for 1 and 4.
    f.animations = {Animation("pos", "n", 3),          Animation("rot", "n", 9),
                    Animation("uv", "n", 107),         Animation("morph", "m", 14, 0x0102),
                    Animation("param", "p", 104, 7, "Diffuse"), Animation("other", "n", 20, 0x33)};
    CColladaDatabase db(write("anims.bdae", f).c_str(), nullptr);
    struct Case {
        const char* target;
        // The type asked for, which need not equal the stored one. A stored 9 answers 5 and 9, and
        // a stored 107 answers 105, 109 and 256, while 6 finds nothing.
        std::int32_t type;
        // For types 14 and 20 only the low byte counts: 0x7702 matches the stored 0x0102 because
        // both end in 0x02, and 0x0101 does not. For the position group the value is ignored, as
        // the query with 9 shows.
        std::uint32_t sub;
        const char* found; // null: none
    };
    const Case cases[] = {
        {"n", 1, 0, "pos"},   {"n", 4, 9, "pos"},     {"n", 5, 0, "rot"},      {"n", 9, 0, "rot"},
        {"n", 6, 0, nullptr}, {"n", 105, 0, "uv"},    {"n", 256, 0, "uv"},     {"n", 109, 0, "uv"},
        {"m", 14, 0x7702, "morph"}, {"m", 14, 0x0101, nullptr}, {"n", 20, 0x133, "other"},
        {"n", 20, 0x34, nullptr}, {"x", 1, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + std::to_string(c.type));
        const RecordView<SAnimation> found = db.findAnimation(c.target, c.type, c.sub);
        if (!c.found) {
            EXPECT_FALSE(found);
            continue;
        }
        ASSERT_TRUE(found);
        EXPECT_STREQ(found.text(&SAnimation::id), c.found);
        // The channel forms find the same animation.
        EXPECT_EQ(db.findAnimation(found).address(), found.address());
    }
    // The text form of the sub-target ignores case, unlike the target id, where "M" does not find
    // "m" below. The type still has to fit: 103 finds nothing for a stored 104.
    EXPECT_STREQ(db.findAnimation("p", 104, "dIFFUSE").text(&SAnimation::id), "param");
    EXPECT_FALSE(db.findAnimation("p", 103, "Diffuse"));
    EXPECT_FALSE(db.findAnimation("p", 104, "Specular"));
    // This search looks at the target id alone, so no type or sub-target is needed to find the
    // morph animation.
    EXPECT_STREQ(db.findAnimationByTarget("m").text(&SAnimation::id), "morph");
    EXPECT_FALSE(db.findAnimationByTarget("M"));
}

TEST_F(ManagerFixture, TargetDefaultValuesComeFromTheRecords) {
    BdaeFile f;
    BdaeNode node = Node("n");
    // Position, rotation and scale use different numbers where possible, so that a pointer into
    // the wrong field or component shows in the value read.
    node.position = {1, 2, 3};
    node.rotation = {0, 0, 0.5f, 0.5f};
    node.scale = {4, 5, 6};
    node.visible = 0;
    f.visualScenes.push_back({"scene", "", {node}});
    BdaeController morph;
    morph.id = "m";
    morph.morphTargets = {0, 0};
    morph.morphWeights = {0.25f, 0.75f};
    f.controllers.push_back(morph);
    BdaeLight light;
    light.id = "l";
    light.color = {1, 2, 3, 4};
    f.lights.push_back(light);
    BdaeMaterial material;
    material.id = "mat";
    BdaeParameter a, b;
    a.name = "a";
    a.word04 = 7;
    b.name = "b";
    b.word04 = 8;
    // Setting a is listed twice, so two of the three records carry the word 7 that is asked for
    // below, and two log entries are expected there.
    material.settings = {a, b, a};
    f.materials.push_back(material);
    CColladaDatabase db(write("defaults.bdae", f).c_str(), nullptr);

    // Null is turned into -1, a value that none of the expected defaults has, so a missing default
    // cannot pass as a real one.
    auto asFloat = [](const void* p) { return p ? *static_cast<const float*>(p) : -1.0f; };
    EXPECT_EQ(asFloat(db.getTargetDefaultValue("n", 1, 0)), 1);
    // The function returns a pointer into the record. For the whole vector it points at the first
    // component, which is why types 1 and 4 both read 1.
    EXPECT_EQ(asFloat(db.getTargetDefaultValue("n", 4, 0)), 1); // the whole vector
    EXPECT_EQ(asFloat(db.getTargetDefaultValue("n", 7, 0)), 0);
    // Index 3 is the last of the four rotation values, so the pointer must lead to the whole
    // quaternion and not to a single component.
    EXPECT_EQ(static_cast<const float*>(db.getTargetDefaultValue("n", 9, 0))[3], 0.5f);
    EXPECT_EQ(asFloat(db.getTargetDefaultValue("n", 10, 0)), 4);
    EXPECT_EQ(asFloat(db.getTargetDefaultValue("n", 12, 0)), 5);
    EXPECT_EQ(asFloat(db.getTargetDefaultValue("n", 13, 0)), 6);
    // Visibility is read as a 32-bit integer, not as a float. The stored 0 is a real default here,
    // and the pointer to it is not null.
    EXPECT_EQ(*static_cast<const std::int32_t*>(db.getTargetDefaultValue("n", 20, 0)), 0);
    // As in the animation search, only the low byte selects the weight: 0x301 gives index 1, whose
    // weight is 0.75. Index 2 is past the two weights and gives null.
    EXPECT_EQ(asFloat(db.getTargetDefaultValue("m", 14, 0x301)), 0.75f);
    EXPECT_EQ(db.getTargetDefaultValue("m", 14, 2), nullptr);
    // The light's colour is stored as bytes, so index 2 reads the third component, 3.
    EXPECT_EQ(static_cast<const std::uint8_t*>(db.getTargetDefaultValue("l", 16, 0))[2], 3);
    for (std::int32_t type : {0, 15, 17, 100})
        EXPECT_EQ(db.getTargetDefaultValue("n", type, 0), nullptr) << type;
    EXPECT_EQ(db.getTargetDefaultValue("missing", 1, 0), nullptr);
    EXPECT_EQ(db.getTargetDefaultValue("missing", 16, 0), nullptr);
    // Up to here unknown types and missing targets were answered with null and without a log
    // entry. The material lookups that follow do log, so the count must start from nothing.
    EXPECT_TRUE(logger.entries.empty());

    EXPECT_EQ(db.getTargetDefaultValue("mat", 104, 7), nullptr);
    EXPECT_EQ(logger.entries.size(), 2u);
    EXPECT_TRUE(logger.has("TODO - SetParam Default Values", ELL_INFORMATION));
    logger.entries.clear();
    EXPECT_EQ(db.getTargetDefaultValue("nomat", 104, 7), nullptr);
    ASSERT_EQ(logger.entries.size(), 1u);
    EXPECT_TRUE(logger.has("Material \"nomat\" not found.", ELL_WARNING));
}

TEST_F(ManagerFixture, HandlesShareOneFileAndTheLastUnloadsIt) {
    const std::string name = write("shared.bdae", TwoOfEach());
    for (bool autoUnload : {true, false}) {
        SCOPED_TRACE(autoUnload);
        manager->setAutoUnload(autoUnload);
        // Created with new so that this handle can be destroyed in the middle of the test while
        // the other two stay in use.
        auto* first = new CColladaDatabase(name.c_str(), nullptr);
        CColladaDatabase second(*first);
        CColladaDatabase third(name.c_str(), nullptr);
        ASSERT_TRUE(first->getResFile());
        EXPECT_EQ(first->getResFile(), third.getResFile());
        // Three handles and the manager's own entry make four references to one file; opening it
        // again by name did not load it a second time.
        EXPECT_EQ(first->getResFile()->getReferenceCount(), 4);
        delete first;
        // Both handles already refer to the same file. Assigning one to the other must not let the
        // file go in between.
        second = third;
        EXPECT_EQ(manager->getFileCount(), 1u);
        second.release();
        third.release();
        // Releasing the last handle unloads the file only when automatic unloading is on.
        // Otherwise the manager keeps it until it is told to drop unused files.
        EXPECT_EQ(manager->getFileCount(), autoUnload ? 0u : 1u);
        manager->unloadUnused();
    }
}

TEST_F(ManagerFixture, AnimationSegmentCoveringATime) {
    BdaeFile f;
    // The segments cover 0 to 100, 100 to 250 and 300 to 400, with a gap from 250 to 300 for the
    // fallback case.
    f.segments = std::vector<BdaeSegment>{{0, 100, {1}}, {100, 250, {2}}, {300, 400, {3}}};
    CColladaDatabase db(write("segments.bdae", f).c_str(), nullptr);
    struct Case {
        std::int32_t time, start;
    };
    // A segment includes its start but not its end, so 99 belongs to the first and 100 to the
    // second. A time that none covers gets the last segment: 260 in the gap, -5 before the start
    // and 400 at the very end all give the one starting at 300.
    for (const Case& c : {Case{0, 0}, Case{99, 0}, Case{100, 100}, Case{260, 300}, Case{-5, 300}, Case{400, 300}}) {
        const RecordView<SAnimationSegment> segment = db.getAnimationSegment(c.time);
        ASSERT_TRUE(segment) << c.time;
        EXPECT_EQ(segment->start, c.start) << c.time;
    }
    // Without any segments there is no last one to fall back on, so the view is empty.
    CColladaDatabase none(write("none.bdae", BdaeFile{}).c_str(), nullptr);
    EXPECT_FALSE(none.getAnimationSegment(0));
}

TEST_F(ManagerFixture, ImagesHoldTheirTextureAndTheFile) {
    writeTexture("a.bmp");
    BdaeFile f;
    f.images = {{"a", "a.bmp", 0, 0}};
    const std::string name = write("images.bdae", f);
    // Declared outside the inner block because the image has to outlive the database handle that
    // made it.
    CImage* image = nullptr;
    {
        CColladaDatabase db(name.c_str(), nullptr);
        // An unknown id, an index past the only image and an id with a leading '#' each give null,
        // so callers have to check before using the image.
        EXPECT_EQ(db.constructImage("missing"), nullptr);
        EXPECT_EQ(db.constructImage(1), nullptr);
        EXPECT_EQ(db.constructImage("#a"), nullptr);
        image = db.constructImage("a");
        ASSERT_NE(image, nullptr);
        // The caller receives the one reference and has to drop it, which happens below.
        EXPECT_EQ(image->getReferenceCount(), 1);
        EXPECT_STREQ(image->getId(), "a");
        EXPECT_TRUE(image->getTexture());
        // The image does not load a texture of its own; it shares the one the file holds for that
        // image record.
        EXPECT_EQ(image->getTexture(), db.getResFile()->getTexture(db.getImage(0)));
    }
    EXPECT_EQ(manager->getFileCount(), 1u); // the image keeps the file
    // The test takes its own reference so that the texture's count can still be read after the
    // image and the file are gone.
    boost::intrusive_ptr<video::ITexture> texture = image->getTexture();
    const s32 textureCount = texture->getReferenceCount();
    // Dropping the image destroys it, and with it goes the last hold on the file, which is then
    // unloaded. This is the far end of the chain from image to file.
    image->drop();
    EXPECT_EQ(manager->getFileCount(), 0u);
    // Only a smaller count is required. How many references the image and the file held between
    // them is left open.
    EXPECT_LT(texture->getReferenceCount(), textureCount);
}

TEST(ColladaFactory, DefaultProductsAndForceWords) {
    CColladaFactory& factory = getDefaultFactory();
    // A handle without a file. The default products checked here do not depend on any record, so
    // empty views are enough as well.
    const CColladaDatabase none;
    for (const SBufferSettings& s : {factory.getVertexBufferSettings(none, {}), factory.getIndexBufferSettings(none, {})}) {
        EXPECT_EQ(s.usage, 4u);
        EXPECT_EQ(s.upload, 0);
    }
    EXPECT_TRUE(factory.shareMeshBuffers(none, {}));
    // The default factory makes no renderer of its own, and the null result says so. The name it
    // gives is the effect id alone, without the file name passed beside it.
    EXPECT_FALSE(factory.createMaterialRenderer(none, nullptr, {}, nullptr));
    EXPECT_STREQ(factory.getMaterialRendererName(none, "fx", "file.bdae").c_str(), "fx");
}

TEST_F(ManagerFixture, ForceRecordsGiveTheirWordsInOrder) {
    BdaeFile f;
    // The kind fixes how many words are used: three for kind 0, six for kind 1 and seven for kind
    // 2. Gravity stores a fourth word, 99, to show that the surplus is left out.
    f.forces = {{"gravity", 0, {1, 2, 3, 99}},
                {"wind", 1, {4, 5, 6, 7, 8, 9}},
                {"deflector", 2, {10, 11, 12, 13, 14, 15, 16}},
                {"short", 2, {1, 2}},
                {"odd", 3, {1, 2, 3, 4, 5, 6, 7}}};
    CColladaDatabase db(write("forces.bdae", f).c_str(), nullptr);
    EXPECT_EQ(getForceParameterWords(db.getForce("gravity")), (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(getForceParameterWords(db.getForce("wind")), (std::vector<std::uint32_t>{4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(getForceParameterWords(db.getForce("deflector")),
              (std::vector<std::uint32_t>{10, 11, 12, 13, 14, 15, 16}));
    // Kind 3 is not a known force, so its seven stored words are not returned and no node is built
    // from it.
    EXPECT_TRUE(getForceParameterWords(db.getForce("odd")).empty());
    EXPECT_EQ(db.constructForce(db.getForce("odd")), nullptr);
}

namespace {

// Builds a tagged node for every single-record product and notes which
// factory operation built it from which record.
class SingleRecordFactory : public CColladaFactory {
public:
    // One entry per factory call, made of the operation and the record's id. The test compares the
    // whole list, so an extra or wrong call shows up as well as a missing one.
    std::vector<std::string> built;

    scene::ISceneNode* createCameraSceneNode(const CColladaDatabase&, const RecordView<SCamera>& r) override {
        return note("camera", r.text(&SCamera::id));
    }
    scene::ISceneNode* createLightSceneNode(const CColladaDatabase&, const RecordView<SLight>& r) override {
        return note("light", r.text(&SLight::id));
    }
    scene::ISceneNode* createCoronasSceneNode(const CColladaDatabase&, video::IVideoDriver*,
                                              const RecordView<SCorona>& r, CRootSceneNode*) override {
        return note("coronas", r.text(&SCorona::id));
    }
    scene::ISceneNode* createParticleSystemSceneNode(const CColladaDatabase&, video::IVideoDriver*,
                                                     const RecordView<SEmitter>& r, const SRecordAddress& context,
                                                     CRootSceneNode*) override {
        // A non-null context changes the noted text. The cases below expect the text without a
        // block, so an unexpected context fails them.
        return note(context ? "emitter with a block" : "emitter", r.text(&SEmitter::id));
    }
    scene::ISceneNode* createNewParticleSystemSceneNode(const CColladaDatabase&, video::IVideoDriver*,
                                                        const RecordView<SParticleSystem>& r,
                                                        const SRecordAddress& context, CRootSceneNode*) override {
        return note(context ? "particle system with a block" : "particle system", r.text(&SParticleSystem::id));
    }
    scene::ISceneNode* createGravityForceSceneNode(const CColladaDatabase&, const RecordView<SForce>& r) override {
        return note("gravity", r.text(&SForce::id));
    }
    scene::ISceneNode* createWindForceSceneNode(const CColladaDatabase&, const RecordView<SForce>& r) override {
        return note("wind", r.text(&SForce::id));
    }

private:
    // Each factory operation ends here. The node is new and carries one reference, which passes
    // through the database to the caller. A null id is noted as "?" because a string cannot be
    // built from null.
    scene::ISceneNode* note(const char* what, const char* id) {
        built.push_back(std::string(what) + " " + (id ? id : "?"));
        return new TaggedNode("", 0);
    }
};

} // namespace

// Cameras, lights, coronas, particle systems and forces built one record at
// a time: by record, by index and by id, and nothing for a missing one.
TEST_F(ManagerFixture, SingleRecordsBuildTheirNodesByIndexAndById) {
    BdaeFile f = TwoOfEach();
    // Now force0 is kind 0 and force1 is kind 1, so the noted operation shows whether the kind was
    // read from the right record.
    f.forces[1].kind = 1;
    BdaeInstance force;
    force.kind = 12;
    force.url = "#force1";
    // The url's first character is skipped whatever it is.
    BdaeInstance otherForce = force;
    otherForce.url = "@force0";
    BdaeNode holder = Node("holder");
    // Both instances hang on one node in the first scene, where findNode can reach them.
    holder.instances = {force, otherForce};
    f.visualScenes[0].nodes = {holder};
    SingleRecordFactory factory;
    CColladaDatabase db(write("single.bdae", f).c_str(), &factory);
    ASSERT_TRUE(db);
    video::IVideoDriver* d = driver.get();
    // The path goes from the node to its instance list and from there to the record the instance
    // points at, which is the type of view constructForce takes.
    const RecordView<SInstanceGeometry> forceInstance =
        db.findNode("holder").list(&SNode::instances)[0].followAs<SInstanceGeometry>(&SInstance::record);
    ASSERT_TRUE(forceInstance);
    const RecordView<SInstanceGeometry> otherForceInstance =
        db.findNode("holder").list(&SNode::instances)[1].followAs<SInstanceGeometry>(&SInstance::record);

    const struct {
        // The cases call different overloads with different arguments, so each is wrapped in a
        // function without parameters. They capture by reference and run only in the loop below,
        // while db and the factory are still alive.
        std::function<scene::ISceneNode*()> build;
        const char* expected; // null: nothing is built
    } cases[] = {
        {[&] { return db.constructCamera(1); }, "camera camera1"},
        {[&] { return db.constructCamera("camera0"); }, "camera camera0"},
        {[&] { return db.constructCamera("#camera0"); }, nullptr},
        {[&] { return db.constructCamera("camera9"); }, nullptr},
        {[&] { return db.constructLight(0); }, "light light0"},
        {[&] { return db.constructLight("light1"); }, "light light1"},
        {[&] { return db.constructLight(2); }, nullptr},
        {[&] { return db.constructCoronas(db.getCorona(1), d); }, "coronas corona1"},
        {[&] { return db.constructCoronas("corona0", d); }, "coronas corona0"},
        {[&] { return db.constructCoronas("corona9", d); }, nullptr},
        {[&] { return db.constructEmitter(db.getEmitter(0), d); }, "emitter emitter0"},
        {[&] { return db.constructEmitter(1, d); }, "emitter emitter1"},
        {[&] { return db.constructEmitter("emitter0", d); }, "emitter emitter0"},
        {[&] { return db.constructEmitter(-1, d); }, nullptr},
        {[&] { return db.constructParticleSystem(db.getParticleSystem(1), d); }, "particle system particleSystem1"},
        {[&] { return db.constructParticleSystem(0, d); }, "particle system particleSystem0"},
        {[&] { return db.constructParticleSystem("particleSystem1", d); }, "particle system particleSystem1"},
        {[&] { return db.constructParticleSystem("none", d); }, nullptr},
        {[&] { return db.constructForce(0); }, "gravity force0"},
        {[&] { return db.constructForce("force1"); }, "wind force1"},
        {[&] { return db.constructForce(forceInstance); }, "wind force1"},
        {[&] { return db.constructForce(otherForceInstance); }, "gravity force0"},
        {[&] { return db.constructForce(RecordView<SInstanceGeometry>()); }, nullptr},
        {[&] { return db.constructForce("force7"); }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected ? c.expected : "nothing");
        // The notes of the previous case are removed, so the comparison covers this one call.
        factory.built.clear();
        scene::ISceneNode* node = c.build();
        EXPECT_EQ(node != nullptr, c.expected != nullptr);
        // For a record that does not exist the list must stay empty: the factory is not even
        // asked.
        EXPECT_EQ(factory.built, c.expected ? std::vector<std::string>{c.expected} : std::vector<std::string>{});
        // The caller owns the node it was given, so it is dropped after each case.
        if (node) node->drop();
    }
}

TEST(ColladaFactory, LightReferencesAreLookedUpByTheirId) {
    // The lookup accepts only nodes with this type code, which is built from four characters.
    const u32 light = scene::makeSceneNodeTypeCode('l', 'g', 'h', 't');
    TaggedNode root("root", scene::ESNT_UNKNOWN);
    auto* lamp = new TaggedNode("Lamp", light);
    auto* box = new TaggedNode("box", scene::ESNT_UNKNOWN);
    root.addChild(lamp);
    root.addChild(box);
    // The root took its own reference in addChild. Dropping the first one leaves the root as sole
    // owner, and the pointers stay usable for comparison while the root lives.
    lamp->drop();
    box->drop();
    // Only the part after '#' is compared with the node's id, and case does not matter, so "lamp"
    // finds "Lamp". A reference without '#' is used whole.
    EXPECT_EQ(findLightNode(&root, "scene.bdae#lamp"), lamp);
    EXPECT_EQ(findLightNode(&root, "#Lamp"), lamp);
    EXPECT_EQ(findLightNode(&root, "Lamp"), lamp);
    EXPECT_EQ(findLightNode(&root, "file#box"), nullptr); // not a light
    EXPECT_EQ(findLightNode(&root, "missing"), nullptr);
}

// The default factory looks lights up in the scene of the engine device that
// holds the resource-file manager.
TEST(ColladaFactory, LightsAreLookedUpInTheDevicesScene) {
    // The working directory is remembered and put back as the last step, so that later tests start
    // from the same place.
    char saved[PATH_MAX] = {};
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    const CColladaDatabase none;
    // No device: no scene to look in.
    EXPECT_EQ(getDefaultFactory().findLightForMaterial(none, nullptr, 0, 0, "Lamp"), nullptr);
    // The device makes its resource-file manager once the .bdae support is
    // registered, as the game does at start.
    registerResFileManager();
    // Driver type 0 is set explicitly, so the test does not depend on the default in the
    // parameters.
    SDeviceCreationParameters params;
    params.DriverType = 0;
    CLinuxDevice* device = new (memory::EMH_DEFAULT) CLinuxDevice(params);
    auto* scene = dynamic_cast<scene::CSceneManager*>(device->getSceneManager());
    ASSERT_TRUE(scene);
    ASSERT_TRUE(CResFileManager::getInstance());
    // The factory gets no scene passed in. The way to it runs from the resource-file manager to
    // its owning device and on to that device's scene, so the owner must be this device.
    ASSERT_EQ(CResFileManager::getInstance()->getOwner(), device);
    scene::ISceneNode* root = scene->getRootSceneNode();
    auto* lamp = new TaggedNode("Lamp", scene::makeSceneNodeTypeCode('l', 'g', 'h', 't'));
    auto* box = new TaggedNode("box", scene::ESNT_UNKNOWN);
    root->addChild(lamp);
    // A node that is not a light is added too, to show that an id match alone is not enough.
    root->addChild(box);
    lamp->drop();
    box->drop();
    // Both entry points, the one for materials and the one for material renderers, use the same
    // kind of reference: an optional file part, '#', and an id compared without case.
    EXPECT_EQ(getDefaultFactory().findLightForMaterial(none, nullptr, 0, 0, "a.bdae#Lamp"), lamp);
    EXPECT_EQ(getDefaultFactory().findLightForMaterialRenderer(none, nullptr, 0, 0, "lamp"), lamp);
    EXPECT_EQ(getDefaultFactory().findLightForMaterialRenderer(none, nullptr, 0, 0, "box"), nullptr);
    // The lookups have to come before this, since dropping the device ends the scene that owns the
    // nodes.
    device->drop();
    ASSERT_EQ(chdir(saved), 0);
}

TEST(ColladaEffectTypes, NamesAndAcceptedTypes) {
    EXPECT_STREQ(getEffectParameterTypeName(0), "int");
    EXPECT_STREQ(getEffectParameterTypeName(13), "samplerCube");
    // The names cover 0 to 20. A number on either side of that range gives "unknown" and not a
    // null pointer, so the result can be printed as it is.
    EXPECT_STREQ(getEffectParameterTypeName(20), "technique");
    EXPECT_STREQ(getEffectParameterTypeName(21), "unknown");
    EXPECT_STREQ(getEffectParameterTypeName(-1), "unknown");
    // Per value type, the accepted setting types as a mask.
    const std::uint32_t masks[19] = {0x0,   0x1f,   0xe,    0xc,    0x8,    0xf1,    0xe0,    0xc0,    0x18080, 0x100,
                                     0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x180cc, 0x180cc, 0xa0000};
    // The mask for each value type is rebuilt by trying the setting types one by one, and bit n
    // stands for type n. Value type 1, for example, must give 0x1f, which is types 0 to 4, and
    // value type 18 must give 0xa0000, which is types 17 and 19.
    for (std::uint8_t valueType = 0; valueType < 19; ++valueType) {
        std::uint32_t mask = 0;
        // The range runs past both ends of the known types, from -2 to 23, so that accepting an
        // unknown type is noticed.
        for (std::int32_t type = -2; type < 24; ++type)
            if (isEffectParameterTypeCompatible(type, valueType)) {
                // These checks also protect the shift below, which is undefined for a negative
                // count.
                ASSERT_GE(type, 0);
                ASSERT_LE(type, 20);
                mask |= 1u << type;
            }
        EXPECT_EQ(mask, masks[valueType]) << int(valueType);
    }
    // The table has 19 value types, so 19 is the first one outside and 255 the largest a byte can
    // hold. Both must be refused for a type that others accept.
    EXPECT_FALSE(isEffectParameterTypeCompatible(4, 19));
    EXPECT_FALSE(isEffectParameterTypeCompatible(4, 255));
}

namespace {

// A particle node as the emitter shapes see it: what it was given.
struct ShapeTarget : IParticleEmitterShapeTarget {
    // Counted instead of just noted, so a shape that starts the system twice fails, and one that
    // does not start it at all can be told apart.
    int inits = 0;
    bool initFlag = false;
    boost::intrusive_ptr<scene::CMeshBuffer> buffer;
    SShapeContext context;
    void initParticleSystem(video::IVideoDriver*, bool flag) override {
        ++inits;
        initFlag = flag;
    }
    // Keeps a reference to the mesh buffer, so the test can inspect it after the shape function
    // has returned.
    void setRenderMeshBuffer(const boost::intrusive_ptr<scene::CMeshBuffer>& b) override { buffer = b; }
    SShapeContext& getShapeContext() override { return context; }
};

// Arrays do not compare by content with ==, so they are copied into a vector, which does and which
// the test framework can print.
std::vector<float> Vec(const float (&v)[3]) { return {v[0], v[1], v[2]}; }

} // namespace

TEST_F(ManagerFixture, OlderEmitterShapesByCode) {
    BdaeFile f;
    // The id follows from the number of emitters added so far, so e0 to e9 match the indices used
    // below. The two vectors are the same for all; only code, flags and sub-kind vary.
    auto emitter = [&](std::uint32_t code, std::uint32_t flags = 0, std::int32_t subKind = 0) {
        BdaeEmitter e;
        e.id = "e" + std::to_string(f.emitters.size());
        e.shape = BdaeEmitterShape{code, flags, subKind, {3, 0, 4}, {0, 0, -2}};
        f.emitters.push_back(e);
    };
    emitter(0);       // e0: nothing
    emitter(1);       // e1: cube
    emitter(2);       // e2: box
    emitter(3, 6, 1); // e3: both vectors
    emitter(4, 2, 1); // e4: the first only
    emitter(3, 1, 2); // e5: the second
    emitter(4, 1, 3); // e6: flags
    emitter(3, 0, 1); // e7: flags word 0
    emitter(7);       // e8: sphere
    emitter(6);       // e9: nothing
    CColladaDatabase db(write("emitters.bdae", f).c_str(), nullptr);
    // The size is fixed up front and each emitter writes to the target with its own index.
    std::vector<ShapeTarget> t(10);
    for (int i = 0; i < 10; ++i) applyEmitterShape(db, driver.get(), db.getEmitter(i), t[i]);

    EXPECT_EQ(t[0].inits + t[9].inits, 0);
    // The cube, box and sphere shapes start the system with a false flag and give it a mesh buffer
    // to emit from.
    for (int i : {1, 2, 8}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t[i].inits, 1);
        EXPECT_FALSE(t[i].initFlag);
        ASSERT_TRUE(t[i].buffer);
        // All the bits in the mask have to be present; further attributes would not fail the
        // check.
        EXPECT_EQ(t[i].buffer->getVertexStreams()->getAttributeMask() & 0x60003u, 0x60003u);
    }
    const auto& box = *t[2].buffer;
    // Each of the six faces has four vertices of its own, because a corner shared by three faces
    // could not carry three normals. Two triangles per face make 6 * 6 = 36 indices.
    ASSERT_EQ(box.getVertexStreams()->getVertexCount(), 24u);
    ASSERT_EQ(box.getPrimitiveStream().IndexCount, 36u);
    EXPECT_EQ(box.getPrimitiveStream().IndexType, video::EIT_16BIT);
    // Every vertex lies on the face its normal names, at +-0.5.
    const auto* position = box.getVertexStreams()->findStream(u16(video::EVA_POSITION));
    const auto* normal = box.getVertexStreams()->findStream(u16(video::EVA_NORMAL));
    // Position and normal are read from the same base pointer, each with its own offset and
    // stride, so the check follows the layout the streams declare.
    const auto* bytes = static_cast<const std::uint8_t*>(position->Buffer->getData());
    for (u32 v = 0; v < 24; ++v) {
        float p[3], n[3];
        // Three floats are 12 bytes. Copying them out makes no assumption about how the bytes are
        // aligned.
        std::memcpy(p, bytes + position->Offset + v * position->Stride, 12);
        std::memcpy(n, bytes + normal->Offset + v * normal->Stride, 12);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(std::fabs(p[k]), 0.5f);
            // The normal has a single axis at 1 or -1, and on that axis the position must be half
            // of it. With a normal of -1 the vertex lies at -0.5.
            if (n[k] != 0) { EXPECT_EQ(p[k], 0.5f * n[k]); }
        }
    }
    const auto* indices = static_cast<const std::uint16_t*>(box.getPrimitiveStream().IndexBuffer->getData());
    // Entries 6 to 11 belong to the second face, which uses vertices 4 to 7: triangles 4, 5, 6 and
    // 4, 6, 7 share one diagonal.
    EXPECT_EQ(std::vector<std::uint16_t>(indices + 6, indices + 12), (std::vector<std::uint16_t>{4, 5, 6, 4, 6, 7}));

    // The vector shapes start the system with a true flag and pass their data through the context,
    // so no mesh buffer is set.
    for (int i : {3, 4, 5, 6, 7}) {
        EXPECT_EQ(t[i].inits, 1) << i;
        EXPECT_TRUE(t[i].initFlag) << i;
        EXPECT_FALSE(t[i].buffer) << i;
    }
    EXPECT_TRUE(t[3].context.hasFirst && t[3].context.hasSecond);
    // A vector is scaled to length 0.5. The record holds (3, 0, 4) of length 5, so the result is
    // (0.3, 0, 0.4); the second one, (0, 0, -2), becomes (0, 0, -0.5).
    EXPECT_EQ(Vec(t[3].context.first), (std::vector<float>{0.3f, 0, 0.4f}));
    EXPECT_EQ(Vec(t[3].context.second), (std::vector<float>{0, 0, -0.5f}));
    // With sub-kind 1 the flags word picks the vectors: 6 gave both, 2 gives only the first, and
    // the 0 of e7 gives neither.
    EXPECT_TRUE(t[4].context.hasFirst);
    EXPECT_FALSE(t[4].context.hasSecond);
    EXPECT_FALSE(t[5].context.hasFirst);
    EXPECT_EQ(Vec(t[5].context.second), (std::vector<float>{0, 0, -0.5f}));
    // Sub-kind 3 sets the first flag in place of the first vector and still uses the second
    // vector.
    EXPECT_EQ(t[6].context.firstFlag, 1);
    EXPECT_FALSE(t[6].context.hasFirst);
    EXPECT_TRUE(t[6].context.hasSecond);
    EXPECT_FALSE(t[7].context.hasFirst || t[7].context.hasSecond || t[7].context.firstFlag);
}

TEST_F(ManagerFixture, NewerParticleShapesBySelector) {
    BdaeFile f;
    // The last two bytes say whether each vector is present. They matter for selector 2; the
    // systems with selectors 0 and 1 leave them at 0 and still get the second vector.
    auto system = [&](std::uint8_t enabled, std::uint8_t selector, std::uint8_t flag, std::uint8_t hasFirst,
                      std::uint8_t hasSecond) {
        BdaeParticleSystem p;
        p.id = "p" + std::to_string(f.particleSystems.size());
        p.shape = BdaeParticleShape{enabled, selector, flag, hasFirst, hasSecond, {0, 2, 0}, {1, 1, 0}};
        f.particleSystems.push_back(p);
    };
    system(1, 0, 0, 0, 0); // p0
    system(1, 1, 0, 0, 0); // p1
    system(1, 2, 7, 1, 0); // p2
    system(0, 1, 0, 0, 0); // p3: disabled
    system(1, 2, 0, 0, 1); // p4
    CColladaDatabase db(write("systems.bdae", f).c_str(), nullptr);
    std::vector<ShapeTarget> t(5);
    for (int i = 0; i < 5; ++i) {
        applyParticleSystemShape(db, driver.get(), db.getParticleSystem(i), t[i]);
        // The system is started once for each record, even for the disabled p3, which merely gets
        // no shape data.
        EXPECT_EQ(t[i].inits, 1);
        EXPECT_TRUE(t[i].initFlag);
    }
    // Selector 0 sets the first flag along with the second vector, much like sub-kind 3 of the
    // older emitters.
    EXPECT_EQ(t[0].context.firstFlag, 1);
    EXPECT_TRUE(t[0].context.hasSecond);
    EXPECT_FALSE(t[0].context.hasFirst);
    EXPECT_TRUE(t[1].context.hasSecond);
    // The vector (1, 1, 0) has length sqrt(2). Scaled to length 0.5, each of its two components
    // becomes 0.5 / sqrt(2), about 0.354. That is not exact in a float, hence the tolerance.
    const float half = 0.5f / std::sqrt(2.0f);
    EXPECT_NEAR(t[1].context.second[0], half, 1e-6f);
    EXPECT_NEAR(t[1].context.second[1], half, 1e-6f);
    EXPECT_EQ(Vec(t[2].context.first), (std::vector<float>{0, 0.5f, 0}));
    EXPECT_FALSE(t[2].context.hasSecond);
    // The record's flag byte is 7 and arrives as 1: any non-zero value is reduced to a plain yes.
    EXPECT_EQ(t[2].context.secondFlag, 1);
    EXPECT_FALSE(t[3].context.hasSecond || t[3].context.firstFlag);
    EXPECT_FALSE(t[4].context.hasFirst);
    // p4 mirrors p2 with the presence bytes swapped, so the two vectors are shown to be
    // independent of each other.
    EXPECT_TRUE(t[4].context.hasSecond);
    EXPECT_EQ(t[4].context.secondFlag, 0);
}

TEST_F(ManagerFixture, MeshShapesEmitFromTheGeometryOfTheShapeNodesFirstInstance) {
    // Both kinds name the node "emit", whose first instance is of the
    // geometry "g"; a shape naming a node without instances, or no node,
    // starts no system; one whose instance names no geometry starts a
    // system without an emitter mesh buffer.
    BdaeFile f = colladatest::SceneFile({colladatest::NodeRecord(
        "emit", {colladatest::InstanceRecord(EIT_GEOMETRY, "#g")},
        {colladatest::NodeRecord("bare"),
         colladatest::NodeRecord("hollow", {colladatest::InstanceRecord(EIT_GEOMETRY, "#nothing")})})});
    f.geometries = {{"g", 0, -1, colladatest::TriangleMesh(3)}};
    // The order matters, because the loop below goes by index: 0 is the working shape, 1 has no
    // instances, 2 names no node and 3 has an instance without a geometry.
    for (const char* url : {"#emit", "#bare", "#missing", "#hollow"}) {
        BdaeEmitter emitter;
        emitter.id = std::string("e") + url;
        // The mesh shape has a different number in each kind of record: 2 in an emitter and 1 in a
        // particle system.
        emitter.shapeKind = 2;
        emitter.shapeNodeUrl = url;
        f.emitters.push_back(emitter);
        BdaeParticleSystem system;
        system.id = std::string("p") + url;
        system.shapeKind = 1;
        system.shapeNodeUrl = url;
        f.particleSystems.push_back(system);
    }
    CColladaDatabase db(write("mesh-shapes.bdae", f).c_str(), nullptr);
    // The mesh is built first and kept, so the shapes can be compared against its actual buffer.
    const boost::intrusive_ptr<IMesh> geometry = db.constructGeometry("g", driver.get());
    ASSERT_TRUE(geometry);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ShapeTarget older, newer;
        applyEmitterShape(db, driver.get(), db.getEmitter(i), older);
        applyParticleSystemShape(db, driver.get(), db.getParticleSystem(i), newer);
        for (const ShapeTarget* t : {&older, &newer}) {
            // The indices 0 and 3 start a system; the other two find nothing to emit from and
            // leave the target untouched.
            EXPECT_EQ(t->inits, i == 0 || i == 3 ? 1 : 0);
            EXPECT_FALSE(t->initFlag);
            // The very same buffer object is expected, not a copy, so the shape must draw on the
            // geometry already built from this file.
            EXPECT_EQ(t->buffer, i == 0 ? geometry->getMeshBuffer(0) : nullptr);
        }
    }
}

namespace {

// A triangle mesh whose one group draws the given 16-bit indices over the
// vertices first..last of three.
BdaeMesh IndexedTriangle(std::vector<std::uint16_t> indices, u32 first = 0, u32 last = 2) {
    // Only the group's range and indices are replaced; the vertices stay as the helper made them.
    // That lets a case claim a narrower range than the mesh really has.
    BdaeMesh mesh = colladatest::TriangleMesh(3);
    BdaePrimitiveGroup& group = mesh.groups[0];
    group.firstVertex = first;
    group.lastVertex = last;
    // The count is in indices while the stored data is in bytes, so three 16-bit indices give a
    // count of 3 and six bytes.
    group.indexCount = u32(indices.size());
    group.indices.assign(reinterpret_cast<const std::uint8_t*>(indices.data()),
                         reinterpret_cast<const std::uint8_t*>(indices.data() + indices.size()));
    return mesh;
}

} // namespace

TEST_F(ManagerFixture, AMeshBufferWithAnIndexOutsideItsVertexRangeIsNotBuilt) {
    struct Case {
        const char* id;
        BdaeMesh mesh;
        // The bounds are inclusive. With the range 0 to 2, index 3 is already outside, and with 1
        // to 2 index 0 is too low although the vertex itself exists.
        bool built;
    };
    const Case cases[] = {
        {"inside", IndexedTriangle({0, 1, 2}), true},
        {"narrowed", IndexedTriangle({1, 2, 1}, 1, 2), true},
        {"past", IndexedTriangle({0, 1, 3}), false},
        {"far", IndexedTriangle({0, 0xffff, 1}), false},
        {"below", IndexedTriangle({0, 1, 2}, 1, 2), false},
    };
    BdaeFile f;
    for (const Case& c : cases) f.geometries.push_back({c.id, 0, -1, c.mesh});
    CColladaDatabase db(write("indices.bdae", f).c_str(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const boost::intrusive_ptr<scene::IMesh> mesh = db.constructGeometry(c.id, driver.get());
        // A bad index does not fail the whole geometry. The mesh is still returned, but its buffer
        // at that place is null, so users of a mesh have to check each buffer.
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->getMeshBuffer(0) != nullptr, c.built);
    }
    EXPECT_TRUE(logger.has("Mesh index outside its vertex range", ELL_ERROR));
}

TEST_F(ManagerFixture, BuffersBuiltOverAFileLetGoOfItsMemory) {
    // Kept past the file's unloading, the buffers keep their contents.
    BdaeFile f;
    f.geometries = {{"g", 0, -1, colladatest::TriangleMesh(3)}};
    const std::string name = write("kept.bdae", f);
    // Declared outside the block, so it outlives both the mesh and the database handle.
    boost::intrusive_ptr<scene::CMeshBuffer> buffer;
    {
        CColladaDatabase db(name.c_str(), nullptr);
        const boost::intrusive_ptr<scene::IMesh> mesh = db.constructGeometry("g", driver.get());
        ASSERT_TRUE(mesh && mesh->getMeshBuffer(0));
        buffer = mesh->getMeshBuffer(0);
    }
    manager->unload(name.c_str(), true); // if the handle's release did not already
    EXPECT_EQ(manager->getFileCount(), 0u);
    const boost::intrusive_ptr<video::IBuffer>& vertices = buffer->getVertexStreams()->getStream(0).Buffer;
    const boost::intrusive_ptr<video::IBuffer>& indices = buffer->getPrimitiveStream().IndexBuffer;
    ASSERT_TRUE(vertices && indices);
    // The flag shows that each buffer now has memory of its own and no longer points into the file
    // that was unloaded.
    for (const video::IBuffer* b : {vertices.get(), indices.get()}) EXPECT_TRUE(b->hasFlag(video::IBuffer::FLAG_OWNS_DATA));
    const BdaeMesh expected = colladatest::TriangleMesh(3);
    // The size is asserted before the bytes are compared, so memcmp cannot read past the end of
    // either side.
    ASSERT_EQ(vertices->getSize(), expected.vertexData.size());
    EXPECT_EQ(std::memcmp(vertices->getData(), expected.vertexData.data(), expected.vertexData.size()), 0);
    ASSERT_EQ(indices->getSize(), expected.groups[0].indices.size());
    EXPECT_EQ(std::memcmp(indices->getData(), expected.groups[0].indices.data(), indices->getSize()), 0);

    // Releasing the uploaded data of a file with on-demand blocks: a buffer
    // in client memory takes a copy before the blocks go.
    f.blocks = {{1, {'m', 0}}};
    // This handle stays open to the end, so the file is still loaded while its blocks are
    // released. That separates this case from the unloading above.
    CColladaDatabase db(write("blocks.bdae", f).c_str(), nullptr);
    const boost::intrusive_ptr<scene::IMesh> mesh = db.constructGeometry("g", driver.get());
    ASSERT_TRUE(mesh && mesh->getMeshBuffer(0));
    const boost::intrusive_ptr<video::IBuffer> client = mesh->getMeshBuffer(0)->getVertexStreams()->getStream(0).Buffer;
    // At first the buffer points straight into the file's data. The check makes sure there really
    // is something to copy.
    ASSERT_FALSE(client->hasFlag(video::IBuffer::FLAG_OWNS_DATA));
    manager->releaseUploadedData(db.getResFile(), 1);
    EXPECT_TRUE(logger.has("Buffer released is not in VRAM", ELL_WARNING));
    EXPECT_TRUE(client->hasFlag(video::IBuffer::FLAG_OWNS_DATA));
    // The expected bytes come from a freshly made mesh and not from the file, so the comparison
    // stays valid after the blocks are gone.
    EXPECT_EQ(std::memcmp(client->getData(), expected.vertexData.data(), expected.vertexData.size()), 0);
}
