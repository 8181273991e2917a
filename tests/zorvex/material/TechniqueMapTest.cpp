// Technique-map files: one small document per edge case, read into a
// manager holding two renderers, and the tables they leave.
#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

#include <climits>

#include "MaterialTestUtil.h"
#include "support/TestSupport.h"
#include "zorvex/CLinuxDevice.h"
#include "zorvex/core/memory.h"
#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/video/CMaterialRendererManager.h"

using namespace materialtest;

namespace {

class TechniqueMapTest : public ::testing::Test
{
protected:
    testsupport::RecordingLogger log;
    DriverPtr driver = makeDriver();
    CMaterialRendererManager& m = *driver->getMaterialRendererManager();
    // "R" (high, low, *) and "S" (high, mid) in name order: offsets 0 and 3.
    u16 r = add("R", {"high", "low", "*"});
    u16 s = add("S", {"high", "mid"});

    u16 add(const char* name, std::vector<const char*> techniques)
    {
        std::vector<TechniqueSpec> specs;
        for (const char* t : techniques)
            specs.push_back({t, {{nullptr}}});
        return m.registerMaterialRenderer(makeRenderer(driver.get(), {}, specs, {}, name, m.getNextFreeId()));
    }
    bool load(std::string body)
    {
        std::string text = "<?xml version=\"1.0\"?>\n<ZORVEXTECHNIQUEMAPS>" + body + "</ZORVEXTECHNIQUEMAPS>\n";
        io::CMemoryReadFile file(text.data(), s32(text.size()), "maps.xml", false);
        return m.loadTechniqueMaps(&file);
    }
    // Table of (map, group) as a string of technique digits.
    std::string table(const char* map, const char* group)
    {
        const u32 mi = m.getTechniqueMapNameIndex(0, map);
        const u32 gi = m.getTechniqueMapNameIndex(1, group);
        if (mi == 0xFFFFFFFFu || gi == 0xFFFFFFFFu)
            return "no names";
        const u8* t = m.getTechniqueMapRow(mi)[gi];
        if (!t)
            return "none";
        std::string out;
        for (u32 i = 0; i < m.getTechniqueTotal(); ++i)
            out += char('0' + t[i]);
        return out;
    }
};

} // namespace

TEST_F(TechniqueMapTest, MapDeclarationAndDefaultGroupReferenceMakeOneTable)
{
    ASSERT_TRUE(load("<map id=\"A\"><group ref=\"default\"><renderer ref=\"R\"><rule from=\"*\" to=\"low\"/>"
                     "</renderer></group></map>"));
    EXPECT_EQ(m.getTechniqueMapNameCount(0), 1u);
    EXPECT_EQ(m.getTechniqueMapNameCount(1), 1u);
    EXPECT_STREQ(m.getTechniqueMapName(0, 0), "A");
    EXPECT_STREQ(m.getTechniqueMapName(1, 0), "default");
    EXPECT_EQ(m.getTechniqueMapOffset(r), 0u);
    EXPECT_EQ(m.getTechniqueMapOffset(s), 3u);
    EXPECT_EQ(table("A", "default"), "11101");
    EXPECT_TRUE(log.entries.empty());

    // The material follows the selected row.
    auto material = CMaterial::allocate(m.getMaterialRenderer(r), nullptr, 2);
    driver->setActiveTechniqueMap(m.getTechniqueMapRow(0));
    EXPECT_EQ(material->getTechnique(), 1);
    // A new load clears the selection.
    ASSERT_TRUE(load(""));
    EXPECT_EQ(driver->getActiveTechniqueMap(), nullptr);
    EXPECT_EQ(m.getTechniqueMapNameCount(0), 0u);
    EXPECT_EQ(m.getTechniqueMapNameCount(1), 0u);
}

TEST_F(TechniqueMapTest, NotADocumentOrEmpty)
{
    std::string text = "<other/>";
    io::CMemoryReadFile file(text.data(), s32(text.size()), "x.xml", false);
    EXPECT_FALSE(m.loadTechniqueMaps(&file));
    EXPECT_TRUE(log.has("not a Zorvex Technique Maps file", 3));
    io::CMemoryReadFile empty(text.data(), 0, "e.xml", false);
    EXPECT_FALSE(m.loadTechniqueMaps(&empty));
}

TEST_F(TechniqueMapTest, DefaultGroupPlacement)
{
    ASSERT_TRUE(load("<default_group id=\"base\"/><map id=\"A\"/>"));
    EXPECT_STREQ(m.getTechniqueMapName(1, 0), "base");
    EXPECT_EQ(table("A", "base"), "01201");

    ASSERT_TRUE(load("<map id=\"A\"/><default_group id=\"late\"/>"));
    EXPECT_TRUE(log.has("default_group: misplaced default_group", 3));
    EXPECT_STREQ(m.getTechniqueMapName(1, 0), "default");

    ASSERT_TRUE(load("<default_group id=\"*\"/><map id=\"A\"/>"));
    EXPECT_TRUE(log.has("default_group: wildcard not allowed", 3));
}

TEST_F(TechniqueMapTest, RuleScopeAndTechniqueNames)
{
    // Directly in a map: wrong scope. The empty rule's error ends with it,
    // so the next rules still apply.
    ASSERT_TRUE(load("<map id=\"A\"><renderer ref=\"R\"><rule from=\"high\" to=\"low\"/></renderer>"
                     "<group ref=\"default\"><renderer ref=\"R\"><rule from=\"nope\" to=\"low\"/>"
                     "<rule from=\"\\*\" to=\"high\"/><rule from=\"high\" to=\"low\"/></renderer>"
                     "<renderer ref=\"*\"><rule from=\"mid\" to=\"high\"/></renderer></group></map>"));
    EXPECT_TRUE(log.has("rule: presence in wrong scope", 3));
    EXPECT_TRUE(log.has("rule: unknown technique name:nope in renderer R", 3));
    // R: high->low, "*"->high; S: mid->high (R lacks mid: skipped silently).
    EXPECT_EQ(table("A", "default"), "11000");
    EXPECT_EQ(log.count("rule: unknown technique name:mid in renderer R"), 0u);
}

TEST_F(TechniqueMapTest, WildcardsAndReferences)
{
    ASSERT_TRUE(load("<map id=\"A\"/><map id=\"B\"/><group id=\"*\"><map id=\"*\"><renderer ref=\"S\">"
                     "<rule from=\"high\" to=\"mid\"/></renderer></map></group>"
                     "<group id=\"G\"><map ref=\"B\"/></group>"));
    EXPECT_EQ(table("A", "default"), "01211");
    EXPECT_EQ(table("B", "default"), "01211");
    EXPECT_EQ(table("B", "G"), "01201");
    EXPECT_EQ(table("A", "G"), "none");
    // Inside a renderer wildcard with no map or group current, a map and a
    // group are declarations.
    ASSERT_TRUE(load("<renderer ref=\"*\"><map id=\"C\"/><group id=\"H\"/></renderer>"));
    EXPECT_EQ(log.count("map: missing ref attribute"), 0u);
    EXPECT_EQ(log.count("group: missing ref attribute"), 0u);
    EXPECT_EQ(table("C", "default"), "01201");
    EXPECT_STREQ(m.getTechniqueMapName(1, 1), "H");
    ASSERT_TRUE(load("<map id=\"A\"><group ref=\"default\"><renderer ref=\"T\"/><renderer/></group></map>"));
    EXPECT_TRUE(log.has("renderer: renderer not found:T", 3));
    EXPECT_TRUE(log.has("renderer: missing ref attribute", 3));
    EXPECT_TRUE(log.has("renderer: missing url or ref attribute", 3));
    ASSERT_TRUE(load("<map id=\"A\"><group ref=\"default\"><renderer url=\"#S\"><rule from=\"*\" to=\"mid\"/>"
                     "</renderer><renderer url=\"fx.bdae#Q\"/></group></map>"));
    EXPECT_EQ(table("A", "default"), "01211");
    EXPECT_TRUE(log.has("renderer: effect file not found:fx.bdae", 3));
}

// The file-name form opens the file through the file system of the driver's
// device.
TEST(TechniqueMapFile, OpensTheNamedFileThroughTheDriversFileSystem)
{
    char saved[PATH_MAX] = {};
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFile(dir.file("maps.xml"),
                                       "<ZORVEXTECHNIQUEMAPS><map id=\"A\"/></ZORVEXTECHNIQUEMAPS>"));
    SDeviceCreationParameters params;
    params.DriverType = 0;
    CLinuxDevice* device = new (memory::EMH_DEFAULT) CLinuxDevice(params);
    ASSERT_TRUE(device->getVideoDriver());
    CMaterialRendererManager& m = *device->getVideoDriver()->getMaterialRendererManager();
    EXPECT_FALSE(m.loadTechniqueMaps(dir.file("missing.xml").c_str()));
    EXPECT_EQ(m.getTechniqueMapNameCount(0), 0u);
    EXPECT_TRUE(m.loadTechniqueMaps(dir.file("maps.xml").c_str()));
    EXPECT_EQ(m.getTechniqueMapNameIndex(0, "A"), 0u);
    device->drop();
    ASSERT_EQ(chdir(saved), 0);
}
