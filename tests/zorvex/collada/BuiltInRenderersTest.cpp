// The built-in material renderers load together from "./DefaultEffects.bdae"
// on the first request, give materials of their own and come back after
// removal; the null driver and a missing file fill every slot with one
// shared renderer.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <string>

#include "CTableShaderManager.h"
#include "ColladaTestSupport.h"
#include "support/EngineEffectFiles.h"
#include "zorvex/io/CAttributes.h"
#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRendererManager.h"

using namespace zorvex;
using namespace testsupport;
using colladatest::ManagerFixture;
using video::CMaterialRendererManager;

namespace {

// Runs in the temporary folder, where "./DefaultEffects.bdae" is looked for.
struct BuiltInFixture : ManagerFixture {
    // The working directory from before the test. The constructor fills it and the destructor goes
    // back to it, since the working directory belongs to the whole process and later tests would
    // inherit a changed one.
    std::string previous;
    // The false makes the pointer take over the reference the new driver starts with. Adding
    // another would keep the driver alive after the fixture is gone.
    boost::intrusive_ptr<CTableShaderDriver> gles2{new CTableShaderDriver(16), false};

    // The base fixture is built first, so dir already exists when the body changes into it. The
    // checks here and in the destructor are EXPECT because the fatal ASSERT macros only compile in
    // functions that return void.
    BuiltInFixture() {
        char buffer[1024];
        previous = ::getcwd(buffer, sizeof buffer) ? buffer : "";
        EXPECT_EQ(::chdir(dir.path().c_str()), 0);
        gles2->getTableShaders().setDefaultInputs(colladatest::kEngineShaderInputs);
    }
    // This runs before the base fixture's members are destroyed, so the process has left the
    // temporary folder by the time dir goes away.
    ~BuiltInFixture() override { EXPECT_EQ(::chdir(previous.c_str()), 0); }

    // Not part of the constructor, because the missing-file test needs the folder without the
    // effect file. A test that wants the built-ins calls this before its first request.
    void writeEffects() {
        std::string error;
        ASSERT_TRUE(WriteEngineEffectFiles(dir.path(), error)) << error;
    }
};

} // namespace

// The table is a plain array of C strings: indices 0 to 16 hold names and index 17 holds null, so
// a caller can walk it without knowing the count. Index 5 is a placeholder text that no effect
// stands behind, which is why the tests below treat 5 apart.
TEST(BuiltInRendererNames, TableHoldsTheSeventeenEffectsAndEndsWithNull) {
    const char* const* names = CMaterialRendererManager::getBuiltInMaterialRendererNames();
    for (int i = 0; i < 17; ++i) EXPECT_STREQ(names[i], kBuiltInEffectNames[i]) << i;
    EXPECT_STREQ(names[5], "**** TODO ****");
    EXPECT_EQ(names[17], nullptr);
}

TEST_F(BuiltInFixture, FirstRequestLoadsEveryBuiltInButThePlaceholder) {
    writeEffects();
    CMaterialRendererManager& m = *gles2->getMaterialRendererManager();
    // Any index would do for the first request; 3 shows that the load is not limited to the slot
    // asked for. The value 0xFFFF is the id that means no renderer.
    const u16 first = m.getBuiltInMaterialRendererID(3);
    ASSERT_NE(first, 0xFFFF);
    // Everything came in with the first request: the file is no longer needed.
    ASSERT_EQ(std::remove(dir.file("DefaultEffects.bdae").c_str()), 0);
    // With the file deleted, an id returned here can only come from what the request for 3
    // registered.
    for (u16 i = 0; i < 17; ++i) {
        SCOPED_TRACE(kBuiltInEffectNames[i]);
        const u16 id = m.getBuiltInMaterialRendererID(i);
        if (i == 5) {
            EXPECT_EQ(id, 0xFFFF);
            // Slot 5 has no renderer, so there is nothing to make a material from and the returned
            // pointer is null.
            EXPECT_FALSE(m.createMaterialInstance(5));
            continue;
        }
        ASSERT_NE(id, 0xFFFF);
        // getBuiltInId only reads the slot, while getBuiltInMaterialRendererID may load first.
        // Both have to agree once the slot is filled.
        EXPECT_EQ(m.getBuiltInId(i), id);
        EXPECT_STREQ(m.getMaterialRendererName(id), kBuiltInEffectNames[i]);
        // The link also runs backwards: the renderer's properties record which built-in slot it
        // fills.
        EXPECT_EQ(m.getProperties(id)->BuiltInIndex, i);
        // At least two techniques for each built-in is what makes technique 1 a valid choice in
        // the next step. Index 16 has at least four, and a later test asks it for technique 2.
        EXPECT_GE(m.getMaterialRenderer(id)->getTechniqueCount(), i == 16 ? 4 : 2);
        const boost::intrusive_ptr<video::CMaterial> one = m.createMaterialInstance(i, 1);
        ASSERT_TRUE(one);
        EXPECT_EQ(one->getTechnique(), 1);
    }
    EXPECT_EQ(m.getBuiltInMaterialRendererID(3), first);
    // Valid indices end at 16, so 17 is answered with the no-renderer id instead of reading past
    // the slots.
    EXPECT_EQ(m.getBuiltInMaterialRendererID(17), 0xFFFF);
}

TEST_F(BuiltInFixture, RequestForThePlaceholderLoadsTheOthersOnce) {
    writeEffects();
    CMaterialRendererManager& m = *gles2->getMaterialRendererManager();
    // The request cannot be met, yet it still triggers the load that fills the other sixteen
    // slots.
    EXPECT_EQ(m.getBuiltInMaterialRendererID(5), 0xFFFF);
    EXPECT_FALSE(m.createMaterialInstance(5));
    for (u16 i = 0; i < 17; ++i) {
        SCOPED_TRACE(kBuiltInEffectNames[i]);
        if (i == 5)
            continue;
        // getBuiltInId does not load anything, so an id found here proves that the request for
        // slot 5 did the work.
        const u16 id = m.getBuiltInId(i);
        ASSERT_NE(id, 0xFFFF);
        EXPECT_STREQ(m.getMaterialRendererName(id), kBuiltInEffectNames[i]);
    }
    // With every other slot filled, asking again still opens the file (and
    // finds it gone), but the slots stay as they are.
    ASSERT_EQ(std::remove(dir.file("DefaultEffects.bdae").c_str()), 0);
    const u16 first = m.getBuiltInId(0);
    // The message about the missing file goes to standard output and not to the test logger, so
    // the output has to be captured around the call.
    testing::internal::CaptureStdout();
    EXPECT_EQ(m.getBuiltInMaterialRendererID(5), 0xFFFF);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("File not found"), std::string::npos) << printed;
    EXPECT_NE(printed.find("./DefaultEffects.bdae"), std::string::npos) << printed;
    EXPECT_EQ(m.getBuiltInId(0), first);
}

TEST_F(BuiltInFixture, SharedMaterialOfABuiltInLoadsItAndResetsOnRequest) {
    writeEffects();
    CMaterialRendererManager& m = *gles2->getMaterialRendererManager();
    // Reading the slot alone must not load the file; otherwise the next call would not show that
    // the shared material does it.
    ASSERT_EQ(m.getBuiltInId(6), 0xFFFF);
    const boost::intrusive_ptr<video::CMaterial> shared = m.getBuiltInMaterialInstance(6);
    ASSERT_TRUE(shared);
    ASSERT_NE(m.getBuiltInId(6), 0xFFFF);
    // Asking by built-in index and asking by renderer id lead to the same material object, not to
    // two equal ones.
    EXPECT_EQ(shared, m.getMaterialInstance(m.getBuiltInId(6)));
    ASSERT_TRUE(shared->setTechnique(1));
    // Without the second argument the shared material comes back as its last user left it, here
    // with technique 1 still chosen.
    EXPECT_EQ(m.getBuiltInMaterialInstance(6)->getBaseTechnique(), 1);
    // Passing true hands out the same object but first puts its base technique back to 0, so every
    // holder of the shared material sees the change.
    EXPECT_EQ(m.getBuiltInMaterialInstance(6, true), shared);
    EXPECT_EQ(shared->getBaseTechnique(), 0);
    EXPECT_FALSE(m.getBuiltInMaterialInstance(5));
}

TEST_F(BuiltInFixture, InstancesAreNewButTheSharedMaterialIsOne) {
    writeEffects();
    CMaterialRendererManager& m = *gles2->getMaterialRendererManager();
    const boost::intrusive_ptr<video::CMaterial> a = m.createMaterialInstance(0);
    const boost::intrusive_ptr<video::CMaterial> b = m.createMaterialInstance(0);
    ASSERT_TRUE(a && b);
    // Two calls give two materials over one renderer. Changing one material therefore leaves the
    // other alone, while the renderer is not duplicated.
    EXPECT_NE(a, b);
    EXPECT_EQ(a->getRenderer(), b->getRenderer());
    EXPECT_EQ(a->getTechnique(), 0);
    const u16 id = m.getBuiltInMaterialRendererID(0);
    EXPECT_EQ(a->getRenderer()->getID(), id);
    const boost::intrusive_ptr<video::CMaterial> shared = m.getMaterialInstance(id);
    ASSERT_TRUE(shared);
    // The shared material is a third object, separate from the instances created above, and
    // repeated requests by id keep returning it.
    EXPECT_NE(shared, a);
    EXPECT_EQ(m.getMaterialInstance(id), shared);
    // A technique the renderer lacks is refused like any setTechnique.
    EXPECT_FALSE(m.createMaterialInstance(0, 200));
    // The second argument picks the starting technique. Index 16 has at least four techniques, so
    // 2 is in range, whereas the 200 above is refused with a null pointer.
    const boost::intrusive_ptr<video::CMaterial> cube = m.createMaterialInstance(16, 2);
    ASSERT_TRUE(cube);
    EXPECT_EQ(cube->getTechnique(), 2);
}

TEST_F(BuiltInFixture, RemovedBuiltInIsReloadedOnTheNextRequest) {
    writeEffects();
    CMaterialRendererManager& m = *gles2->getMaterialRendererManager();
    const u16 id = m.getBuiltInMaterialRendererID(7);
    ASSERT_NE(id, 0xFFFF);
    // A second built-in is remembered to show that neither the removal nor the reload of slot 7
    // touches its neighbours.
    const u16 other = m.getBuiltInId(4);
    // Removal empties slot 7 at once; nothing is loaded until somebody asks for the slot through
    // the loading call.
    ASSERT_TRUE(m.removeMaterialRenderer(id));
    EXPECT_EQ(m.getBuiltInId(7), 0xFFFF);
    EXPECT_EQ(m.getBuiltInId(4), other);
    const u16 again = m.getBuiltInMaterialRendererID(7);
    // Only the presence of an id is checked, not that it equals the old one, so the test does not
    // depend on how freed ids are handed out again.
    ASSERT_NE(again, 0xFFFF);
    EXPECT_STREQ(m.getMaterialRendererName(again), "Unlit Textured Blend No Depth");
    EXPECT_EQ(m.getProperties(again)->BuiltInIndex, 7);
    // The reload reads the whole effect file again but has to skip slots that are filled, or
    // materials made from the old renderers would no longer match the slot table.
    EXPECT_EQ(m.getBuiltInId(4), other);
}

TEST_F(BuiltInFixture, NullDriverFillsEverySlotWithTheNullRenderer) {
    writeEffects();
    // This is the base fixture's null driver, not gles2. Its manager puts one renderer called NULL
    // into the slots even though the effect file is present.
    CMaterialRendererManager& m = *driver->getMaterialRendererManager();
    const u16 id = m.getBuiltInMaterialRendererID(0);
    ASSERT_NE(id, 0xFFFF);
    EXPECT_STREQ(m.getMaterialRendererName(id), "NULL");
    for (u16 i = 0; i < 17; ++i) EXPECT_EQ(m.getBuiltInId(i), i == 5 ? 0xFFFF : id) << i;
    EXPECT_TRUE(m.createMaterialInstance(10));
    // The null renderer accepts technique 0, as the line above shows, but not technique 1, so code
    // that picks a technique must expect a null material on this driver.
    EXPECT_FALSE(m.createMaterialInstance(0, 1));

    // Removing the one renderer frees every slot that held it.
    ASSERT_TRUE(m.removeMaterialRenderer(id, true));
    for (u16 i = 0; i < 17; ++i) EXPECT_EQ(m.getBuiltInId(i), 0xFFFF) << i;
}

TEST_F(BuiltInFixture, MissingFileAsksForTheFallbackOncePerBuiltIn) {
    // The pink renderer itself needs the GLSL manager's shader (seen in the
    // GL tests); here only the requests are counted.
    CMaterialRendererManager& m = *gles2->getMaterialRendererManager();
    // writeEffects was not called, so the load finds no file and asks for the fallback for every
    // slot but the placeholder, not just for slot 6.
    m.getBuiltInMaterialRendererID(6);
    std::size_t asked = 0;
    // The comparison gives a bool, which adds 1 for each matching log entry. Seventeen slots less
    // the placeholder make 16.
    for (const auto& e : logger.entries) asked += e.text == "Effect could not be loaded, using pink wireframe.";
    EXPECT_EQ(asked, 16u);
    // A request for the placeholder retries the missing ones like any
    // other request.
    logger.entries.clear();
    EXPECT_EQ(m.getBuiltInMaterialRendererID(5), 0xFFFF);
    asked = 0;
    for (const auto& e : logger.entries) asked += e.text == "Effect could not be loaded, using pink wireframe.";
    EXPECT_EQ(asked, 16u);
}

namespace {

// The caller passes only the opening renderer tag; the rule and the closing tags are added here.
// The text is declared before the file object that reads it and so outlives it.
bool LoadMaps(CMaterialRendererManager& m, const std::string& renderer) {
    std::string text = "<?xml version=\"1.0\"?>\n<ZORVEXTECHNIQUEMAPS><map id=\"A\"><group ref=\"default\">" +
                             renderer + "<rule from=\"*\" to=\"Technique1\"/></renderer></group></map>" +
                             "</ZORVEXTECHNIQUEMAPS>\n";
    io::CMemoryReadFile file(text.data(), s32(text.size()), "maps.xml", false);
    return m.loadTechniqueMaps(&file);
}

} // namespace

TEST_F(BuiltInFixture, TechniqueMapUrlOpensTheEffectFileOnlyWhenNeeded) {
    writeEffects();
    CMaterialRendererManager& m = *gles2->getMaterialRendererManager();
    // The url is the file name, a '#' and the effect's name. The renderer ends up registered under
    // the effect's name alone.
    ASSERT_TRUE(LoadMaps(m, "<renderer url=\"DefaultEffects.bdae#Unlit Non Textured\">"));
    const u16 id = m.getMaterialRendererID("Unlit Non Textured");
    ASSERT_NE(id, 0xFFFF);
    EXPECT_FALSE(logger.has("renderer: effect file not found:DefaultEffects.bdae", ELL_ERROR));

    // Registered now: the file is not needed again.
    ASSERT_EQ(std::remove(dir.file("DefaultEffects.bdae").c_str()), 0);
    ASSERT_TRUE(LoadMaps(m, "<renderer url=\"DefaultEffects.bdae#Unlit Non Textured\">"));
    EXPECT_EQ(m.getMaterialRendererID("Unlit Non Textured"), id);
    EXPECT_FALSE(logger.has("renderer: effect file not found:DefaultEffects.bdae", ELL_ERROR));
    // This effect was not registered by the earlier maps, so the deleted file is needed and the
    // error appears. Loading the maps still returns true: a missing effect file does not fail the
    // whole map file.
    ASSERT_TRUE(LoadMaps(m, "<renderer url=\"DefaultEffects.bdae#Unlit Textured Blend\">"));
    EXPECT_TRUE(logger.has("renderer: effect file not found:DefaultEffects.bdae", ELL_ERROR));
}

TEST_F(BuiltInFixture, TechniqueMapUrlReadsTheFileItNames) {
    writeEffects();
    const std::string inside = dir.path() + "/sub";
    ASSERT_EQ(::mkdir(inside.c_str(), 0700), 0);
    // From here "../" leads back to the folder with the effect file. The fixture's destructor
    // returns to a saved absolute path, so this extra change needs no undoing.
    ASSERT_EQ(::chdir(inside.c_str()), 0);
    CMaterialRendererManager& m = *gles2->getMaterialRendererManager();
    // The file part is opened as written, relative or absolute.
    struct Case {
        std::string file;
        // Each case names a different effect. One that is already registered would be found
        // without opening the file, and the case would prove nothing.
        const char* effect;
    };
    for (const Case& c : {Case{"../DefaultEffects.bdae", "Unlit Non Textured"},
                          Case{"../sub/../DefaultEffects.bdae", "Unlit Non Textured Blend"},
                          Case{dir.file("DefaultEffects.bdae"), "Unlit Textured Blend"}}) {
        SCOPED_TRACE(c.file);
        logger.entries.clear();
        ASSERT_TRUE(LoadMaps(m, "<renderer url=\"" + c.file + "#" + c.effect + "\">"));
        EXPECT_FALSE(logger.has("renderer: effect file not found:" + c.file, ELL_ERROR));
        EXPECT_NE(m.getMaterialRendererID(c.effect), 0xFFFF);
    }
    // A file that opens but holds no such effect gives no renderer.
    logger.entries.clear();
    // The file opens this time, so the error is about the renderer and not about the file. The two
    // messages let a map author tell the causes apart.
    ASSERT_TRUE(LoadMaps(m, "<renderer url=\"../DefaultEffects.bdae#Nothing Like It\">"));
    EXPECT_TRUE(logger.has("renderer: renderer not found:Nothing Like It", ELL_ERROR));
    EXPECT_FALSE(logger.has("renderer: effect file not found:../DefaultEffects.bdae", ELL_ERROR));
}

TEST_F(ManagerFixture, EffectFileIsTheFirstLoadedFileHoldingTheEffect) {
    // Effect X is in both files and Y only in b.bdae, so X tests the choice between files and Y
    // tests that the search goes on past the first one.
    BdaeEffect x, y;
    x.id = "X";
    y.id = "Y";
    BdaeFile a, b;
    a.effects = {x};
    b.effects = {x, y};
    const std::string first = write("a.bdae", a);
    const std::string second = write("b.bdae", b);
    EXPECT_EQ(manager->findEffectFile("X"), nullptr);
    // Loaded in the other order: the walk goes by name.
    ASSERT_TRUE(manager->get(second.c_str()));
    ASSERT_TRUE(manager->get(first.c_str()));
    // Switched on only after both files are loaded, since nothing but the manager holds them. A
    // lookup that took and released a handle would now unload them, which the count at the end
    // would show.
    manager->setAutoUnload(true);
    // A null name becomes an empty string, so a failed lookup shows up as a mismatch instead of a
    // crash when building the string.
    const auto holder = [&](const char* id) {
        const char* name = manager->findEffectFile(id);
        return name ? std::string(name) : std::string();
    };
    // Names as the manager keeps them: compare the file part.
    const auto tail = [](const std::string& path) { return path.substr(path.find_last_of('/') + 1); };
    EXPECT_EQ(tail(holder("X")), tail(first));
    EXPECT_EQ(tail(holder("Y")), tail(second));
    EXPECT_EQ(manager->findEffectFile("Z"), nullptr);
    // Looking does not unload files only the manager holds.
    EXPECT_EQ(manager->getFileCount(), 2u);
}

// A material's attribute dump names the loaded file that defines its
// renderer's effect.
TEST_F(ManagerFixture, MaterialDumpNamesTheFileDefiningItsRenderer) {
    BdaeEffect y;
    y.id = "Y";
    BdaeFile a, b;
    // a.bdae stays without effects. It is loaded first and comes first by name, so naming it would
    // mean the dump did not check which file holds the effect.
    b.effects = {y};
    write("a.bdae", a);
    const std::string second = write("b.bdae", b);
    CMaterialRendererManager& m = *driver->getMaterialRendererManager();
    // The renderer made here only carries a name, which is all the lookup needs. The dump is read
    // back through the attribute "BDAE File", and a lambda that returns a value has to use EXPECT.
    const auto dump = [&](const char* rendererName) {
        const boost::intrusive_ptr<video::CMaterial> material =
            video::CMaterial::allocate(m.createInvalidMaterialRenderer(rendererName));
        EXPECT_TRUE(material);
        const boost::intrusive_ptr<io::CAttributes> out(new io::CAttributes(), false);
        if (material)
            material->serializeAttributes(out.get());
        return std::string(out->getString("BDAE File").c_str());
    };
    EXPECT_EQ(dump("Y"), ""); // nothing loaded yet
    ASSERT_TRUE(manager->get(dir.file("a.bdae").c_str()));
    ASSERT_TRUE(manager->get(second.c_str()));
    const std::string named = dump("Y");
    EXPECT_EQ(named.substr(named.find_last_of('/') + 1), "b.bdae");
    // Both files are loaded but neither defines Z, so the attribute stays empty instead of naming
    // some other file.
    EXPECT_EQ(dump("Z"), "");
}
