// Shader objects and their descriptions, parameter and attribute lookups,
// the shader managers (registry, search paths, .shd files) and the
// shader-code collection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TexShaderTestUtil.h"
#include "support/ShdFileWriter.h"
#include "support/TestSupport.h"
#include "zorvex/core/SSharedString.h"
#include "zorvex/io/CAttributes.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/io/CXMLAttributesReader.h"
#include "zorvex/io/IReadFile.h"
#include "zorvex/io/IXMLReader.h"
#include "zorvex/video/CNullShaderManager.h"
#include "zorvex/video/CProgrammableShaderManager.h"
#include "zorvex/video/EVideoEnums.h"

using namespace zorvex;
using namespace zorvex::video;
using texshadertest::makeDriver;
using texshadertest::RecordingLogger;

namespace {

// A shader with tables of its own, as a program fills them.
class TableShader : public IShader
{
public:
    // Copies the tables into vectors of its own and points the base class at them. The vectors
    // must not be resized afterwards, or the base's pointers would dangle.
    TableShader(u16 id, const char* name, IVideoDriver* driver, std::vector<SShaderAttributeEntry> attributes,
                std::vector<SShaderParameterDef> stage0, std::vector<SShaderParameterDef> stage1)
        : IShader(id, name, driver), m_a(std::move(attributes)), m_p0(std::move(stage0)), m_p1(std::move(stage1))
    {
        // An empty table is passed on as null with a count of 0. The count is 8 bits wide, so at
        // most 255 attributes fit.
        m_attributes = m_a.empty() ? nullptr : m_a.data();
        m_attributeCount = u8(m_a.size());
        m_groups[0].Definitions = m_p0.empty() ? nullptr : m_p0.data();
        m_groups[0].Count = u16(m_p0.size());
        m_groups[1].Definitions = m_p1.empty() ? nullptr : m_p1.data();
        m_groups[1].Count = u16(m_p1.size());
        // Each attribute sets the bit of its number, so numbers must stay below 32 for the shift
        // to be defined.
        for (const SShaderAttributeEntry& e : m_a)
            m_vertexAttributeMask |= 1u << e.VertexAttribute;
    }
    // Counts the calls so that a test can see the manager passed the reset on.
    void onDriverReset() override { ++resets; }
    // Returns the entry the base class reads through its pointer, so a test's change is visible to
    // the shader at once.
    SShaderAttributeEntry& attribute(u32 i) { return m_a[i]; }
    // Any stage other than 0 selects the second table.
    SShaderParameterDef& parameter(u32 stage, u32 i) { return stage ? m_p1[i] : m_p0[i]; }
    // Overwrites the mask without touching the attributes, so the two can be made to disagree.
    void setMask(u32 mask) { m_vertexAttributeMask = mask; }
    int resets = 0;

private:
    // Storage behind the base class's pointers; it has to live as long as the shader.
    std::vector<SShaderAttributeEntry> m_a;
    std::vector<SShaderParameterDef> m_p0, m_p1;
};

SShaderAttributeEntry attribute(const char* name, u16 va, u16 location)
{
    SShaderAttributeEntry e;
    e.Name = name;
    e.VertexAttribute = va;
    e.Location = location;
    return e;
}

// Value type and array size are fixed at 1, since the tests vary only names, semantics, sub ids
// and locations.
SShaderParameterDef parameter(const char* name, u16 semantic, u8 subId, s32 location)
{
    SShaderParameterDef d;
    d.Name = name;
    d.Semantic = semantic;
    d.ValueType = 1;
    d.SubID = subId;
    d.ArraySize = 1;
    d.Location = location;
    return d;
}

// Attributes 0 and 17 give the mask bits 0 and 17. The mostly non-zero sub ids and locations make
// a value lost on the way to a description and back show up. The driver may be null.
boost::intrusive_ptr<TableShader> sampleShader(IVideoDriver* driver, u16 id = 0)
{
    return new TableShader(id, "lit", driver, {attribute("aPos", 0, 0), attribute("aNormal", 17, 3)},
                           {parameter("uWorld", 14, 0, 5), parameter("uLight", 20, 2, 6)},
                           {parameter("uTex", 2, 1, 9)});
}

// A null manager whose base directory a test can choose.
class TestManager : public CNullShaderManager
{
public:
    void setBaseDirectory(const std::string& dir) { m_baseDirectory = dir.c_str(); }
};

} // namespace

// A shader without parameters reports 255 as its lowest light index. Its description still has
// both stage groups, each with an empty parameter group.
TEST(Shader, NewShaderDescriptionIsEmpty)
{
    boost::intrusive_ptr<CNullShader> shader(new CNullShader(0, "plain", nullptr));
    EXPECT_EQ(shader->getVertexAttributeMask(), 0u);
    EXPECT_EQ(shader->getLowestLightIndex(), 255);
    EXPECT_TRUE(shader->isValid());
    boost::intrusive_ptr<io::CAttributes> out(new io::CAttributes(), false);
    shader->serializeAttributes(out.get());
    EXPECT_EQ(std::string(out->getString("Name").c_str()), "plain");
    EXPECT_EQ(out->getInt("VertexAttributeMask"), 0);
    for (const char* stage : {"Stage 0", "Stage 1"}) {
        // Groups nest, so both leaveGroup calls are needed to get back to the root before the next
        // stage is looked up.
        out->enterGroup(stage);
        EXPECT_EQ(out->getInt("ParameterCount"), 0) << stage;
        out->enterGroup("Parameters");
        EXPECT_EQ(out->getAttributeCount(), 0u);
        EXPECT_EQ(out->getGroupCount(), 0u);
        out->leaveGroup();
        out->leaveGroup();
    }
}

// Writes a description, spoils some entries in the tables and the mask, and reads the description
// back into the same shader.
TEST(Shader, DescriptionRoundTripRestoresTables)
{
    boost::intrusive_ptr<TableShader> shader = sampleShader(nullptr);
    boost::intrusive_ptr<io::CAttributes> set(new io::CAttributes(), false);
    shader->serializeAttributes(set.get());
    // The spoiled values all differ from the sample's, so a field that is not read back keeps its
    // wrong value and fails below.
    shader->attribute(1).VertexAttribute = 2;
    shader->attribute(1).Location = 0;
    shader->parameter(0, 1).Semantic = 1;
    shader->parameter(1, 0).SubID = 0;
    shader->setMask(0);
    shader->deserializeAttributes(set.get());
    EXPECT_EQ(std::string(shader->getName()), "lit");
    EXPECT_EQ(shader->attribute(1).VertexAttribute, 17);
    EXPECT_EQ(shader->attribute(1).Location, 3);
    EXPECT_EQ(shader->parameter(0, 1).Semantic, 20);
    EXPECT_EQ(shader->parameter(1, 0).SubID, 1);
    // Bits 0 and 17 together are 1 + 131072 = 131073, the mask from before it was set to 0.
    EXPECT_EQ(shader->getVertexAttributeMask(), (1u << 0) | (1u << 17));
}

// A failed parameter lookup gives 0xFFFF, while a failed attribute lookup gives the 8-bit value
// 255.
TEST(Shader, LookupsByNameSemanticAndAttribute)
{
    boost::intrusive_ptr<TableShader> shader =
        new TableShader(0, "s", nullptr, {attribute("aPos", 0, 0)},
                        {parameter("a", 14, 0, 0), parameter("b", 3, 0, 1), parameter("c", 14, 0, 2)}, {});
    EXPECT_EQ(shader->findParameterBySemantic(14, 0, 0), 0);
    // Semantic 14 stands at indices 0 and 2. With 1 as the last argument the first match is passed
    // over and index 2 is found.
    EXPECT_EQ(shader->findParameterBySemantic(14, 0, 1), 2);
    EXPECT_EQ(shader->findParameterBySemantic(14, 0, 3), 0xFFFF);
    EXPECT_EQ(shader->findParameterBySemantic(14, 1, 0), 0xFFFF);
    EXPECT_EQ(shader->findParameterByName("b", 0, 0), 1);
    EXPECT_EQ(shader->findParameterByName("b", 0, 2), 0xFFFF);
    EXPECT_EQ(shader->findParameterByName("a", 0, 3), 0xFFFF);
    // Looking up an unknown name must not add it to the shared string pool, so the pool's size is
    // compared around the call.
    const std::size_t poolBefore = core::SSharedString::getPoolSize();
    EXPECT_EQ(shader->findParameterByName("nobody-interned-this-name", 0, 0), 0xFFFF);
    EXPECT_EQ(core::SSharedString::getPoolSize(), poolBefore);
    EXPECT_EQ(shader->findAttribute(0), 0);
    EXPECT_EQ(shader->findAttribute(17), 255);
}

// Reads a hand-made .shd file into a shader that already has tables: known names become numbers,
// and an unknown attribute name becomes 65535.
TEST(Shader, ReadingDescriptionsWithUnknownAndMissingEntries)
{
    RecordingLogger logger;
    testsupport::TempDir dir;
    boost::intrusive_ptr<io::CFileSystem> fs(new io::CFileSystem());
    testsupport::ShdFile file;
    file.name = "lit";
    file.attributes = {{"aPos", "Normal", 4}, {"aNormal", "no such attribute", 1}};
    file.vertexAttributeMask = 5;
    // The semantic's name is taken from the table at index 2, so reading it must give the number 2
    // again.
    file.stages[1] = {{"uTex", getShaderParameterSemanticNames()[2], "", 3, 1, 0}};
    ASSERT_TRUE(testsupport::WriteFile(dir.file("lit.shd"), testsupport::WriteShd(file)));

    // Stage 0 without definitions: stage 1 is still read.
    boost::intrusive_ptr<TableShader> shader =
        new TableShader(0, "x", nullptr, {attribute("aPos", 0, 0), attribute("aNormal", 1, 1)}, {},
                        {parameter("uTex", 7, 0, 0)});
    // The file and the XML reader are plain counted pointers, so the test drops each one itself.
    io::IReadFile* f = fs->createAndOpenFile(dir.file("lit.shd").c_str());
    ASSERT_TRUE(f);
    io::IXMLReader* xml = fs->createXMLReader(f);
    f->drop();
    ASSERT_TRUE(xml);
    boost::intrusive_ptr<io::CAttributes> set(new io::CAttributes(), false);
    {
        // The inner scope ends this reader before the XML reader it works on is dropped.
        io::CXMLAttributesReader reader(xml, false);
        reader.read(set.get());
    }
    xml->drop();
    shader->deserializeAttributes(set.get());
    // The file calls this attribute "Normal", which is number 17, and gives it location 4; both
    // replace the 0 the shader was built with.
    EXPECT_EQ(shader->attribute(0).VertexAttribute, 17);
    EXPECT_EQ(shader->attribute(0).Location, 4);
    EXPECT_EQ(shader->attribute(1).VertexAttribute, 65535);
    EXPECT_EQ(shader->parameter(1, 0).Semantic, 2);
    EXPECT_EQ(shader->parameter(1, 0).SubID, 3);
    // The mask is the file's own 5. Computed from the attributes it would have had bit 17 set.
    EXPECT_EQ(shader->getVertexAttributeMask(), 5u);
}

// The baker is kept in the shader's entry in the manager: repeated calls return the same one until
// it is released, and the next call makes a new one.
TEST(ShaderManager, BatchBakerIsCachedPerShader)
{
    auto driver = makeDriver();
    auto* manager = static_cast<CNullShaderManager*>(driver->getShaderManager());
    boost::intrusive_ptr<IShader> shader = manager->createShader("baked");
    boost::intrusive_ptr<IBatchBaker> first = shader->getBatchBaker();
    ASSERT_TRUE(first);
    EXPECT_EQ(shader->getBatchBaker(), first);
    EXPECT_EQ(static_cast<CGenericBaker*>(first.get())->getShader(), shader.get());
    shader->releaseBatchBaker();
    boost::intrusive_ptr<IBatchBaker> second = shader->getBatchBaker();
    EXPECT_TRUE(second);
    // The first baker is still held here, so its address cannot be reused and the comparison is
    // meaningful.
    EXPECT_NE(second, first);
    // An unregistered shader has no entry to cache a baker in.
    boost::intrusive_ptr<IShader> empty = manager->createEmptyShader("e");
    // No shader is registered under id 40, so the lookup of an entry finds none.
    empty->setId(40);
    EXPECT_FALSE(empty->getBatchBaker());
}

// Creating a name twice returns the registered shader and leaves the count at 1.
TEST(ShaderManager, NullManagerPlaceholders)
{
    auto driver = makeDriver();
    auto* manager = static_cast<CNullShaderManager*>(driver->getShaderManager());
    boost::intrusive_ptr<IShader> a = manager->createShader("Pink Bad Shader");
    EXPECT_EQ(manager->createShader("Pink Bad Shader"), a);
    EXPECT_EQ(manager->getShaderCount(), 1);
    EXPECT_EQ(a->getVertexAttributeMask(), 0x1u);
    EXPECT_EQ(static_cast<CNullShader*>(a.get())->getIdCopy(), a->getId());
    // An empty shader is not registered, and the name passed in is not given to it.
    boost::intrusive_ptr<IShader> empty = manager->createEmptyShader("anything");
    EXPECT_EQ(empty->getVertexAttributeMask(), 0u);
    EXPECT_EQ(std::string(empty->getName()), "");
    EXPECT_EQ(manager->getShaderCount(), 1);
    char options[] = "#define X\n";
    // The null manager keeps no compile options, so they still read as null after being set.
    manager->setRuntimeCompileOptions(options);
    EXPECT_EQ(manager->getRuntimeCompileOptions(), nullptr);
}

// Follows the registry through freed and reused ids, sweeps of unused shaders, renaming and a
// forced removal.
TEST(ShaderManager, IdsRemovalAndResets)
{
    auto driver = makeDriver();
    auto* manager = static_cast<CNullShaderManager*>(driver->getShaderManager());
    boost::intrusive_ptr<IShader> s0 = manager->createShader("s0");
    // The returned handles are discarded, so the manager alone holds s1 and s2 and may remove
    // them.
    manager->createShader("s1");
    manager->createShader("s2");
    EXPECT_TRUE(manager->removeShader(1));
    // Id 1 was freed just before, and the new shader takes it instead of 3.
    EXPECT_EQ(manager->createShader("s3")->getId(), 1);
    EXPECT_TRUE(manager->removeShader(2));
    // Removing the highest id shortens the table, which leaves entries for ids 0 and 1.
    EXPECT_EQ(manager->getEntryCount(), 2u);
    EXPECT_FALSE(manager->removeShader(0)); // held here
    // Only s3 goes, because s0 is still held by this test.
    EXPECT_EQ(manager->removeUnusedShaders(), 1);
    EXPECT_EQ(manager->getShaderCount(), 1);

    // The shader is built with the id that the manager will give out next.
    boost::intrusive_ptr<TableShader> table = sampleShader(driver.get(), manager->getNextFreeId());
    // It registers under the name passed here, not under its own name "lit".
    ASSERT_TRUE(manager->addShader("copied name", table));
    EXPECT_EQ(manager->getShaderId("copied name"), table->getId());
    // Another shader already has the name "s0", so the rename is refused.
    EXPECT_FALSE(manager->renameShader(table->getId(), "s0", false));
    EXPECT_TRUE(manager->renameShader(table->getId(), "renamed", false));
    manager->onDriverReset();
    EXPECT_EQ(table->resets, 1);
    // With true even held shaders are removed: s0 and the table shader both go while this test
    // still refers to them.
    EXPECT_EQ(manager->removeAllShaders(true), 2);
}

// A path given twice is kept once, and true puts a path in front of the others.
TEST(ShaderManager, SearchPaths)
{
    TestManager manager;
    manager.addShaderSearchPath("a", false);
    manager.addShaderSearchPath("a", false);
    manager.addShaderSearchPath("b", true);
    ASSERT_EQ(manager.getShaderSearchPaths().size(), 2u);
    EXPECT_EQ(manager.getShaderSearchPaths()[0], "b");
    EXPECT_EQ(manager.getShaderSearchPaths()[1], "a");
}

TEST(ShaderManager, SaveAndLoadDescriptionFiles)
{
    RecordingLogger logger;
    testsupport::TempDir dir;
    auto driver = makeDriver();
    TestManager manager;
    manager.init(driver.get(), false);
    boost::intrusive_ptr<io::CFileSystem> fs(new io::CFileSystem());
    manager.setFileSystem(fs.get(), false);
    // Cuts off the last character of the directory's path, since file names are joined to it below
    // with a slash of their own.
    const std::string base = dir.path().substr(0, dir.path().size() - 1);
    manager.setBaseDirectory(base);

    boost::intrusive_ptr<TableShader> shader = sampleShader(nullptr);
    ASSERT_TRUE(manager.saveShader(shader, "lit"));
    const std::vector<u8> first = testsupport::ReadFile(base + "/lit.shd");
    ASSERT_FALSE(first.empty());
    // The extension is added only if it is missing, so both calls write the same file with the
    // same bytes.
    ASSERT_TRUE(manager.saveShader(shader, "lit.shd"));
    EXPECT_EQ(testsupport::ReadFile(base + "/lit.shd"), first);

    // A path beyond the 250-byte buffer is refused, by the result alone.
    const size_t linesBefore = logger.entries.size();
    EXPECT_FALSE(manager.saveShader(shader, std::string(300, 'n').c_str()));
    // The name ends in .shd, so the refusal is due to its length and not to a missing extension.
    EXPECT_FALSE(manager.loadShader((std::string(300, 'n') + ".shd").c_str()));
    EXPECT_EQ(logger.entries.size(), linesBefore);

    // Two search paths with the file: the later one wins.
    testsupport::ShdFile later;
    // The name stored inside each file tells later which of the two was read.
    later.name = "from-later";
    ASSERT_TRUE(testsupport::WriteFile(dir.file("one/x.shd"), testsupport::WriteShd(later)));
    later.name = "from-first";
    ASSERT_TRUE(testsupport::WriteFile(dir.file("zero/x.shd"), testsupport::WriteShd(later)));
    ASSERT_TRUE(testsupport::WriteFile(dir.file("zero/plain"), testsupport::WriteShd(later)));
    manager.addShaderSearchPath((base + "/zero").c_str(), false);
    manager.addShaderSearchPath((base + "/one").c_str(), false);
    // The file exists in a search path, but loading does not accept a name without .shd, whereas
    // saving adds the extension.
    EXPECT_FALSE(manager.loadShader("plain"));
    EXPECT_FALSE(manager.loadShader("missing.shd"));
    ASSERT_TRUE(manager.loadShader("x.shd"));
    const u16 id = manager.getShaderId("from-later");
    ASSERT_NE(id, 0xFFFF);
    // The loaded shader must carry the id it is registered under.
    EXPECT_EQ(manager.getShader(id)->getId(), id);
    EXPECT_EQ(manager.getShaderId("from-first"), 0xFFFF);

    // The saved file reads back into a shader of the same layout.
    manager.addShaderSearchPath(base.c_str(), false);
    ASSERT_TRUE(manager.loadShader("lit.shd"));
    boost::intrusive_ptr<IShader> loaded = manager.getShader(manager.getShaderId("lit"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->getVertexAttributeMask(), shader->getVertexAttributeMask());
}

namespace {

// A concrete shader code whose hooks do nothing, so the collection can be tested without compiling
// anything.
class TestCode : public IShaderCode
{
public:
    using IShaderCode::IShaderCode;
    void onCompile() override {}
    void onRelease() override {}
};

// Makes the programmable manager usable on its own: it supplies empty shaders and opens
// setConfiguration to the test.
class TestProgrammableManager : public CProgrammableShaderManager
{
public:
    // Ignores the name and returns an unregistered shader with id 0.
    boost::intrusive_ptr<IShader> createEmptyShader(const char*) override
    {
        return new CNullShader(0, "", m_driver);
    }
    using CProgrammableShaderManager::setConfiguration;
};

} // namespace

// Shader codes have ids of their own, counted apart from shaders, and removing unused shaders also
// sweeps the codes nobody holds.
TEST(ShaderManager, ShaderCodeCollection)
{
    TestProgrammableManager manager;
    EXPECT_EQ(manager.getShaderCodeId("v"), 0xFFFF);
    EXPECT_EQ(manager.getShaderCode("v"), nullptr);
    EXPECT_EQ(manager.getConfigurationLength(), -1);
    EXPECT_EQ(manager.addShaderCode(new TestCode("v")), 0);
    EXPECT_EQ(manager.addShaderCode(new TestCode("f")), 1);
    EXPECT_EQ(manager.getShaderCode("f")->getName(), std::string("f"));
    EXPECT_TRUE(manager.removeShaderCode(0));
    // Takes the id 0 freed just before, while "f" keeps id 1.
    EXPECT_EQ(manager.addShaderCode(new TestCode("g")), 0);
    // This handle is what saves "g" from the sweep below; "f" has no holder outside the manager.
    boost::intrusive_ptr<IShaderCode> held = manager.getShaderCode("g");
    manager.addShader(boost::intrusive_ptr<IShader>(new CNullShader(manager.getNextFreeId(), "p0", nullptr)));
    manager.addShader(boost::intrusive_ptr<IShader>(new CNullShader(manager.getNextFreeId(), "p1", nullptr)));
    // The result counts the two shaders p0 and p1, not the code "f" that goes with them.
    EXPECT_EQ(manager.removeUnusedShaders(), 2);
    EXPECT_EQ(manager.getShaderCount(), 0);
    EXPECT_EQ(manager.getShaderCodeCount(), 1); // the held code survives
    EXPECT_EQ(manager.getShaderCodeId("g"), 0);
    // The length is given separately from the text; it read -1 while no configuration was set.
    manager.setConfiguration("abc", 3);
    EXPECT_EQ(manager.getConfigurationLength(), 3);
    EXPECT_EQ(std::string(manager.getConfiguration()), "abc");
    // A null name reads as an empty string. The temporary lives to the end of the full expression,
    // so its name can still be copied.
    EXPECT_EQ(std::string(TestCode(nullptr).getName()), "");
}
