// The .bdae loader: scenes attached under the scene manager's root, never a
// mesh.
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "BatchTestUtil.h"
#include "support/BdaeWriter.h"
#include "support/TestSupport.h"
#include "zorvex/collada/CResFileManager.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/scene/CBdaeMeshLoader.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/CTextureManager.h"

namespace {

using namespace zorvex;

// Each test gets its own directory, driver, file system and scene manager. The members are
// initialised in declaration order, so the driver and file system exist before the constructor
// body connects them.
struct BdaeMeshLoaderTest : ::testing::Test {
    testsupport::TempDir Dir;
    boost::intrusive_ptr<video::CNullDriver> Driver = batchtest::makeDriver();
    boost::intrusive_ptr<io::CFileSystem> FileSystem{new io::CFileSystem()};
    // A plain pointer that holds one reference, given back by hand in the destructor.
    collada::CResFileManager* Manager = nullptr;
    boost::intrusive_ptr<scene::CSceneManager> Scene;

    BdaeMeshLoaderTest() {
        // The texture manager gets its file system before the resource manager is built on the two
        // of them. The scene manager comes last.
        Driver->getTextureManager()->setFileSystem(FileSystem.get());
        Manager = new collada::CResFileManager(FileSystem.get(), Driver->getTextureManager());
        Scene = boost::intrusive_ptr<scene::CSceneManager>(new scene::CSceneManager(Driver.get(), FileSystem), false);
    }
    ~BdaeMeshLoaderTest() override {
        // The scene goes first, while the resource manager is still there. The texture manager's
        // file system is cleared last, because members die in reverse order: FileSystem gives up
        // its reference before Driver does.
        Scene.reset();
        Manager->drop();
        Driver->getTextureManager()->setFileSystem(nullptr);
    }

    // Nodes "a" and "b"; with `animated`, a position animation on "a".
    std::string WriteScene(const std::string& name, bool animated = false) {
        testsupport::BdaeFile file;
        if (animated) {
            testsupport::BdaeAnimation position;
            position.id = "move";
            // Must match the id given to the first node below, or the animation would have nothing
            // to bind to.
            position.targetId = "a";
            position.targetType = 1;
            position.samplers = {testsupport::BdaeSampler{}};
            file.animations = {position};
            // A single key: time 0 with the position (1, 2, 3).
            file.segments = std::vector<testsupport::BdaeSegment>{
                {0, 1000,
                 testsupport::BdaeKeyData({testsupport::KeyVector(std::vector<std::int32_t>{0}),
                                           testsupport::KeyVector(std::vector<float>{1, 2, 3})})}};
        }
        testsupport::BdaeNode a, b;
        a.id = "a";
        b.id = "b";
        file.visualScenes = {{"scene", "Scene", {a, b}}};
        testsupport::BdaeInstance instance;
        instance.kind = 6;
        // The part after # names the visual scene by its id, "scene", as set above.
        instance.url = "#scene";
        file.sceneInstances = {instance};
        // A fatal ASSERT can't be used in a function that returns a value, so a failed write is
        // recorded and the path is returned all the same.
        EXPECT_TRUE(testsupport::WriteFile(Dir.file(name), testsupport::BdaeBytes(file)));
        return Dir.file(name);
    }
};

TEST_F(BdaeMeshLoaderTest, EachRequestAttachesACopyOfTheScene) {
    const std::string path = WriteScene("track.bdae");
    scene::ISceneNode* root = Scene->getRootSceneNode();
    // The counts are compared with this start value, so the test doesn't depend on what the root
    // holds at first.
    const std::size_t before = root->getChildren().size();
    EXPECT_FALSE(Scene->getMesh(path.c_str()));
    ASSERT_EQ(root->getChildren().size(), before + 1);
    // Asking again for the same path must add a second copy, even though the file has been loaded
    // before.
    EXPECT_FALSE(Scene->getMesh(path.c_str()));
    ASSERT_EQ(root->getChildren().size(), before + 2);
    // This walks all children of the root, so each of them must hold exactly the two nodes "a" and
    // "b" and no animator.
    for (scene::ISceneNode* copy : root->getChildren()) {
        EXPECT_EQ(copy->getChildren().size(), 2u);
        // No animations: no animator.
        EXPECT_TRUE(copy->getAnimators().empty());
    }
}

TEST_F(BdaeMeshLoaderTest, AnimatedFilesComeWithTheirAnimatorBound) {
    const std::string path = WriteScene("animated.bdae", true);
    EXPECT_FALSE(Scene->getMesh(path.c_str()));
    // The copy just attached is expected at the end of the root's children.
    scene::ISceneNode* copy = Scene->getRootSceneNode()->getChildren().back();
    ASSERT_EQ(copy->getAnimators().size(), 1u);
    // The search starts at the copy and not at the root, so the node found belongs to this load.
    scene::ISceneNode* a = copy->getSceneNodeFromUID("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getAttachments().size(), 1u) << "the animator's track is bound to a";
}

TEST_F(BdaeMeshLoaderTest, FilesThatCannotBeHadAttachNothing) {
    const std::size_t before = Scene->getRootSceneNode()->getChildren().size();
    EXPECT_FALSE(Scene->getMesh(Dir.file("missing.bdae").c_str()));
    // Fatal on failure: without the file, the next request would only repeat the missing-file
    // case.
    ASSERT_TRUE(testsupport::WriteFile(Dir.file("junk.bdae"), std::string("not a bdae file")));
    EXPECT_FALSE(Scene->getMesh(Dir.file("junk.bdae").c_str()));
    EXPECT_EQ(Scene->getRootSceneNode()->getChildren().size(), before);
}

// The match is case-sensitive and may fall anywhere in the name: "x.bdae.zip" passes, while
// "a.BDAE" fails on case and "bdae" on the missing dot.
TEST_F(BdaeMeshLoaderTest, NamesContainingTheExtension) {
    scene::CBdaeMeshLoader loader(Scene.get(), FileSystem);
    const struct {
        const char* name;
        bool loadable;
    } cases[] = {{"a.bdae", true}, {"x.bdae.zip", true}, {"a.BDAE", false}, {"a.dae", false}, {"bdae", false}};
    for (const auto& c : cases) EXPECT_EQ(loader.isALoadableFileExtension(c.name), c.loadable) << c.name;
    // A null file yields no mesh and must not crash.
    EXPECT_FALSE(loader.createMesh(nullptr));
    // The loader's further query, asked through the interface.
    const scene::IMeshLoader& asked = loader;
    EXPECT_EQ(asked.getLoaderFlags(), 0u);
}

} // namespace
