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
#include "zorvex/video/IMaterialTechniqueMapsReader.h"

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
    // An error raised by an element in the empty form stays pending until an
    // end tag of its kind: the start tags up to it are not read.
    ASSERT_TRUE(load("<map id=\"A\"><group ref=\"default\"><renderer ref=\"R\"><rule from=\"nope\" to=\"low\"/>"
                     "<rule from=\"high\" to=\"mid\"></rule><rule from=\"\\*\" to=\"high\"/>"
                     "<rule from=\"high\" to=\"low\"/></renderer>"
                     "<renderer ref=\"*\"><rule from=\"mid\" to=\"high\"/></renderer></group></map>"));
    EXPECT_TRUE(log.has("rule: unknown technique name:nope in renderer R", 3));
    // R: "*"->high, high->low; S: mid->high (R lacks mid: skipped silently).
    EXPECT_EQ(table("A", "default"), "11000");
    EXPECT_EQ(log.count("rule: unknown technique name:mid in renderer R"), 0u);

    // Directly in a map: wrong scope; nothing after it is read, the end of
    // the renderer does not end a rule's error.
    ASSERT_TRUE(load("<map id=\"A\"><renderer ref=\"R\"><rule from=\"high\" to=\"low\"/></renderer>"
                     "<group ref=\"default\"><renderer ref=\"R\"><rule from=\"*\" to=\"low\"/></renderer>"
                     "</group></map>"));
    EXPECT_TRUE(log.has("rule: presence in wrong scope", 3));
    EXPECT_EQ(table("A", "default"), "01201");
}

TEST_F(TechniqueMapTest, WildcardsAndReferences)
{
    // A map or group in the empty form has no end: later ones in the same
    // scope are in the wrong scope, so these end theirs.
    ASSERT_TRUE(load("<map id=\"A\"></map><map id=\"B\"></map><group id=\"*\"><map id=\"*\"><renderer ref=\"S\">"
                     "<rule from=\"high\" to=\"mid\"/></renderer></map></group>"
                     "<group id=\"G\"><map ref=\"B\"></map></group>"));
    EXPECT_EQ(table("A", "default"), "01211");
    EXPECT_EQ(table("B", "default"), "01211");
    EXPECT_EQ(table("B", "G"), "01201");
    EXPECT_EQ(table("A", "G"), "none");
    ASSERT_TRUE(load("<map id=\"A\"/><map id=\"B\"/>"));
    EXPECT_TRUE(log.has("map: presence in wrong scope", 3));
    EXPECT_EQ(m.getTechniqueMapNameCount(0), 1u);
    // Inside a renderer wildcard with no map or group current, a map and a
    // group are declarations.
    ASSERT_TRUE(load("<renderer ref=\"*\"><map id=\"C\"></map><group id=\"H\"></group></renderer>"));
    EXPECT_EQ(log.count("map: missing ref attribute"), 0u);
    EXPECT_EQ(log.count("group: missing ref attribute"), 0u);
    EXPECT_EQ(table("C", "default"), "01201");
    EXPECT_STREQ(m.getTechniqueMapName(1, 1), "H");
    ASSERT_TRUE(load("<map id=\"A\"><group ref=\"default\"><renderer ref=\"T\"></renderer><renderer></renderer>"
                     "</group></map>"));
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

namespace {

// A reader over a fixed list of names: unknown ones are not declared (-1).
// It records the operations the reader asks for, in order.
class CRecordingMapsReader : public IMaterialTechniqueMapsReader
{
public:
    using IMaterialTechniqueMapsReader::IMaterialTechniqueMapsReader;
    std::vector<std::string> known[2] = {{"A"}, {"default", "G"}};
    std::vector<std::string> calls;

    u32 getNameCount(u8 scope) const override { return u32(known[scope].size()); }
    s32 getOrAddName(u8 scope, const char* name) override
    {
        calls.push_back("name " + std::to_string(scope) + " " + name);
        for (std::size_t i = 0; i < known[scope].size(); ++i)
            if (known[scope][i] == name)
                return s32(i);
        return -1;
    }
    void clearNames(u8 scope) override { calls.push_back("clear " + std::to_string(scope)); }
    void resetTables() override { calls.push_back("reset"); }
    void ensureTable(const SMapGroupKey& key) override
    {
        calls.push_back("table " + std::to_string(key.Map) + " " + std::to_string(key.Group));
    }
    void endScope(u8 scope) override { calls.push_back("end " + std::to_string(scope)); }
    void applyRule(const char* from, u8 f, const char* to, u8 t) override
    {
        calls.push_back(std::string("rule ") + (from ? from : "(every)") + " " + std::to_string(f) + " " +
                        (to ? to : "") + " " + std::to_string(t));
    }
    void commit() override { calls.push_back("commit"); }
};

} // namespace

TEST_F(TechniqueMapTest, ReaderHandsEveryStepToItsOperations)
{
    const std::string text = "<ZORVEXTECHNIQUEMAPS><map id=\"A\"><group ref=\"G\"><renderer ref=\"R\">"
                             "<rule from=\"*\" to=\"low\"/></renderer></group><group ref=\"H\"></group></map>"
                             "<renderer ref=\"*\"><renderer ref=\"S\"/></renderer></ZORVEXTECHNIQUEMAPS>";
    io::CMemoryReadFile file(const_cast<char*>(text.data()), s32(text.size()), "maps.xml", false);
    CRecordingMapsReader reader(m);
    ASSERT_TRUE(reader.read(&file));
    const std::vector<std::string> expected = {
        "clear 0", "clear 1", "reset", "name 1 default", "name 0 A", "table 0 0", "name 1 G", "table 0 1",
        "rule (every) 255 low 1", "end 1",
        // A name the reader does not have is an undeclared one.
        "name 1 H", "end 1", "end 0", "commit"};
    EXPECT_EQ(reader.calls, expected);
    EXPECT_TRUE(log.has("group: undeclared group:H", 3));
    // A renderer inside a renderer wildcard is no renderer in a wrong scope.
    EXPECT_EQ(log.count("renderer: presence in wrong scope"), 0u);
}
