// The resource-file manager: loading once per absolute name, zip wrappers,
// the version check, the load-time fix-ups, textures, unloading, refusals.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

#include "ColladaTestSupport.h"
#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/IDevice.h"
#include "zorvex/SDeviceHooks.h"
#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/video/ITexture.h"

using namespace zorvex;
using namespace zorvex::collada;
using namespace testsupport;
using colladatest::ManagerFixture;

namespace {

// The two images differ in their third value: the load-time pass fetches a texture for the one
// with 0 and skips the one with 1. Tests that put both bitmaps on disk can therefore tell a
// skipped image from a missing file.
BdaeFile WithImages() {
    BdaeFile f;
    f.images = {{"a", "a.bmp", 0, 0}, {"b", "b.bmp", 1, 0}};
    return f;
}

} // namespace

TEST_F(ManagerFixture, TwoSpellingsOfOneFileGiveOneEntry) {
    write("scene.bdae", BdaeFile{});
    // Not loaded here; writing it creates the folder sub, which the second spelling below passes
    // through. The count of 1 further down also shows that its presence adds no entry.
    write("sub/other.bdae", BdaeFile{});
    CResFile* first = manager->get(dir.file("scene.bdae").c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getReferenceCount(), 1); // the map's reference only
    EXPECT_EQ(manager->get((dir.path() + "./sub/../scene.bdae").c_str()), first);
    EXPECT_EQ(manager->getFileCount(), 1u);
    EXPECT_EQ(std::string(first->getName().c_str()), dir.file("scene.bdae"));
    // With false as the second argument, an entry already in the map is still found.
    EXPECT_EQ(manager->get(dir.file("scene.bdae").c_str(), false), first);
}

// The codes checked here: 3 when the name is not in the map, 2 when somebody besides the map holds
// the file, 1 when a held file is removed by force, 0 when an unheld file is removed.
TEST_F(ManagerFixture, UnloadCodes) {
    const std::string name = write("scene.bdae", BdaeFile{});
    EXPECT_EQ(manager->unload(name.c_str()), 3);
    EXPECT_EQ(manager->unloadUnused(), 0);

    CResFile* file = manager->get(name.c_str());
    ASSERT_NE(file, nullptr);
    file->grab(); // a database holds it
    EXPECT_EQ(manager->unload(name.c_str()), 2);
    EXPECT_EQ(manager->getFileCount(), 1u);
    EXPECT_EQ(manager->unloadUnused(), 0);
    // The true forces removal: the map gives up its entry and its reference, so of the two
    // references only the one grabbed above is left.
    EXPECT_EQ(manager->unload(name.c_str(), true), 1);
    EXPECT_EQ(manager->getFileCount(), 0u);
    EXPECT_TRUE(file->getRoot()); // the holder's object stays valid
    // Gives back the last reference, so file must not be used after this; the next get loads the
    // name anew.
    file->drop();

    CResFile* again = manager->get(name.c_str());
    ASSERT_NE(again, nullptr);
    // The other way to name a file: by the address of its root instead of by its path.
    EXPECT_EQ(manager->unload(again->getRoot().get()), 0);
    EXPECT_EQ(manager->unload(name.c_str()), 3);

    manager->get(name.c_str());
    // The grab leaves other.bdae with two references while scene.bdae has only the map's.
    // unloadUnused therefore removes exactly one file and reports 1.
    manager->get(write("other.bdae", BdaeFile{}).c_str())->grab();
    EXPECT_EQ(manager->unloadUnused(), 1);
    EXPECT_EQ(manager->getFileCount(), 1u);
    // get returns the entry already loaded, so this drop matches the grab above and leaves the map
    // as the only holder.
    manager->get(dir.file("other.bdae").c_str())->drop();
}

TEST_F(ManagerFixture, MissingFilePrintsNotFound) {
    // The message goes to standard output, so it is captured there and compared in full, with the
    // absolute path on a line of its own.
    testing::internal::CaptureStdout();
    EXPECT_EQ(manager->get(dir.file("missing.bdae").c_str()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "- Error - File not found   -\n" + dir.file("missing.bdae") + "\n----------------------------\n");
    EXPECT_EQ(manager->getFileCount(), 0u);
}

TEST_F(ManagerFixture, VersionCheck) {
    BdaeFile tail;
    // Extra bytes in the version tail raise no warning, whereas 0,0,0,7790 below does although it
    // begins with the expected 0,0,0,779. A plain prefix comparison would let both pass.
    tail.versionTail = {'x', 'y', 0};
    ASSERT_NE(manager->get(write("tail.bdae", tail).c_str()), nullptr);
    EXPECT_EQ(countLevel(ELL_WARNING), 0u);

    BdaeFile longer;
    longer.version = "0,0,0,7790";
    CResFile* file = manager->get(write("longer.bdae", longer).c_str());
    ASSERT_NE(file, nullptr);
    std::vector<std::string> warnings;
    for (const auto& e : logger.entries)
        if (e.level == ELL_WARNING) warnings.push_back(e.text);
    // One failed check logs these seven warnings in this order.
    // ProcessedRootsOnlyReloadEveryTexture relies on the same number, so a change to the message
    // affects both tests.
    const std::vector<std::string> expected = {
        "- Error - Collada binary version check failed -----",
        "- Expected versions : 0,0,0,779",
        dir.file("longer.bdae"),
        "0,0,0,7790",
        "- The file will be loaded\t\t\t\t\t\t\t -",
        "- see CColladaDatabase::setVersionCheckBehavior(...) -",
        "------------------------------------------------------"};
    EXPECT_EQ(warnings, expected);
    // A version mismatch only warns: the fix-ups still run and the root is marked as processed.
    EXPECT_EQ(file->getRoot()->processed, 1u);
}

TEST_F(ManagerFixture, ZipWrappersStoredAndDeflated) {
    for (auto wrapper : {BdaeOptions::Wrapper::Stored, BdaeOptions::Wrapper::Deflated}) {
        BdaeOptions options;
        options.zip = wrapper;
        // A second member makes the loader pick the .bdae out of the archive instead of taking
        // whatever is there.
        options.otherMembers = {{"readme.txt", {'h', 'i'}}};
        const std::string name = write("zipped.bdae", WithImages(), options);
        CResFile* file = manager->get(name.c_str());
        ASSERT_NE(file, nullptr);
        // Reading a text through the second list entry shows that the unpacked data was relocated,
        // not merely found.
        EXPECT_STREQ(file->getRoot().list(&SCollada::images)[1].text(&SImage::fileName), "b.bmp");
        // Both rounds use the same name, so the entry has to go; otherwise the second get would
        // return the stored file again and the deflated one would not be read.
        EXPECT_EQ(manager->unload(name.c_str()), 0);
    }
}

TEST_F(ManagerFixture, UnusableFilesAreRefused) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // Starts from a small valid file and lets the case change either its contents or the way it is
    // written, so that each case differs from a loadable file only by its own change.
    auto spoilt = [](auto change) {
        BdaeFile f;
        f.images = {{"a", "a.bmp", 1, 0}};
        BdaeOptions options;
        change(f, options);
        return BdaeBytes(f, options);
    };
    // The companion cases point an image's file name at a text inside this second file, so their
    // data depends on the companion being reachable.
    BdaeWritten companionUser = WriteBdaeCompanion({"name"});
    std::vector<Case> cases = {
        {"no BRES", spoilt([](BdaeFile&, BdaeOptions& o) { o.headerOverrides[0] = 0x53455243; })},
        {"zip without the member", spoilt([](BdaeFile&, BdaeOptions& o) {
             o.zip = BdaeOptions::Wrapper::Stored;
             o.zipMember = "big_endian.bdae";
         })},
        {"size in the header differs, with blocks", spoilt([](BdaeFile& f, BdaeOptions& o) {
             // The block is what makes the wrong size matter: the same override without blocks is
             // accepted at the end of this test.
             f.blocks = {BdaeBlock{1, {1, 2, 3, 4}}};
             o.headerOverrides[3] = 100000;
         })},
        {"stored relocated", spoilt([](BdaeFile&, BdaeOptions& o) { o.headerOverrides[1] = 0x80000000u; })},
        {"no root pointer", spoilt([](BdaeFile&, BdaeOptions& o) { o.noRootPointer = true; })},
        {"companion missing", spoilt([&](BdaeFile& f, BdaeOptions&) {
             f.companion = "missing.bdae";
             f.images[0].companionFileName = companionUser.at("text:name");
         })},
        {"companion outside the folder", spoilt([&](BdaeFile& f, BdaeOptions&) {
             // This file does exist, as c.bdae is written one folder above sub/, so the refusal
             // comes from the path and not from a missing file.
             f.companion = "../c.bdae";
             f.images[0].companionFileName = companionUser.at("text:name");
         })},
        {"companion is the file itself", spoilt([&](BdaeFile& f, BdaeOptions&) {
             // Must match this case's position in the list. Files are named from case0.bdae
             // upwards and this is the eighth entry, hence case7; adding or removing a case above
             // it means renumbering.
             f.companion = "case7.bdae";
             f.images[0].companionFileName = companionUser.at("text:name");
         })},
        {"too short", {'B', 'R', 'E', 'S', 0, 0}},
    };
    // The files are in sub/; the companion one folder up.
    writeBytes("c.bdae", companionUser.bytes);
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case so that the error counted below was logged by this file and not by
        // an earlier one.
        logger.entries.clear();
        const std::string name = writeBytes("sub/case" + std::to_string(index++) + ".bdae", c.bytes);
        testing::internal::CaptureStdout();
        EXPECT_EQ(manager->get(name.c_str()), nullptr);
        testing::internal::GetCapturedStdout();
        // A refused file must not leave an entry behind, or a later get would hand it out as
        // loaded.
        EXPECT_EQ(manager->getFileCount(), 0u);
        EXPECT_GE(countLevel(ELL_ERROR), 1u);
    }
    // Without blocks, a size in the header other than the file's is no harm.
    const std::string odd =
        writeBytes("sub/odd-size.bdae", spoilt([](BdaeFile&, BdaeOptions& o) { o.headerOverrides[3] = 100000; }));
    EXPECT_NE(manager->get(odd.c_str()), nullptr);
}

TEST_F(ManagerFixture, TexturesLoadFromTheFilesFolderExceptNotLoadedOnes) {
    writeTexture("a.bmp");
    writeTexture("b.bmp");
    BdaeFile f = WithImages();
    f.images.push_back({"up", "../a.bmp", 0, 0});
    // This path names a bitmap that exists, so the empty texture below is due to the path being
    // absolute.
    f.images.push_back({"abs", dir.file("a.bmp"), 0, 0});
    CResFile* file = manager->get(write("scene.bdae", f).c_str());
    ASSERT_NE(file, nullptr);
    ListView<SImage> images = file->getRoot().list(&SCollada::images);
    ASSERT_TRUE(file->getTexture(images[0]));
    EXPECT_EQ(driver->getTextureManager()->getProperties(file->getTexture(images[0])->getId())->FileName,
              dir.file("a.bmp"));
    EXPECT_FALSE(file->getTexture(images[1]));
    EXPECT_FALSE(file->getTexture(images[2])); // climbs out of the folder
    EXPECT_FALSE(file->getTexture(images[3])); // absolute
    // Unloading with auto-unload removes textures nobody else holds.
    video::CTextureManager* textures = driver->getTextureManager();
    // Built from the folder, not from the file object, because it is needed again after the file
    // has been unloaded.
    const std::string key = dir.file("a.bmp");
    // 0xFFFF is the id returned for a name that has no texture. Checking for another value first
    // proves that the unload is what removes it.
    ASSERT_NE(textures->getTextureId(key.c_str()), 0xFFFF);
    EXPECT_EQ(manager->unload(file->getName().c_str()), 0);
    EXPECT_EQ(textures->getTextureId(key.c_str()), 0xFFFF);
}

namespace {

// An opened .bdae that lends the other members of its archive by name.
class CArchiveMemberFile : public io::CMemoryReadFile {
public:
    // The members are moved into this object, but the .bdae bytes stay in the caller's vector and
    // only their address and length go to the base class. The vector has to stay in place while
    // the loaded file uses it.
    CArchiveMemberFile(std::vector<std::uint8_t>& bytes, const std::string& name,
                       std::map<std::string, std::vector<std::uint8_t>> members)
        : CMemoryReadFile(bytes.data(), static_cast<std::int32_t>(bytes.size()), name.c_str(), false),
          m_members(std::move(members)) {}
    // Names are matched exactly. The returned buffer still belongs to this object and lives no
    // longer than it does; for an unknown name the result is null and size is left untouched.
    const void* getExternalBuffer(const char* name, std::int32_t* size) override {
        auto found = m_members.find(name);
        if (found == m_members.end()) return nullptr;
        *size = static_cast<std::int32_t>(found->second.size());
        return found->second.data();
    }

private:
    std::map<std::string, std::vector<std::uint8_t>> m_members;
};

} // namespace

TEST_F(ManagerFixture, TexturesMissingFromTheFolderComeFromTheArchive) {
    writeTexture("a.bmp");
    writeTexture("crate.bmp");
    const std::vector<std::uint8_t> crate = ReadFile(dir.file("crate.bmp"));
    ASSERT_FALSE(crate.empty());
    // The bitmap was written only to obtain valid image bytes. With it removed from the folder,
    // the archive is the one place left that has crate.bmp.
    ASSERT_EQ(std::remove(dir.file("crate.bmp").c_str()), 0);
    BdaeFile f;
    f.images = {{"crate", "crate.bmp", 0, 0}, {"a", "a.bmp", 0, 0}, {"gone", "gone.bmp", 0, 0}};
    std::vector<std::uint8_t> bytes = BdaeBytes(f);
    // No file of this name is written; the name only tells the manager which folder the images are
    // relative to.
    const std::string name = dir.file("pack.bdae");
    // The folder's own a.bmp wins over the archive's.
    auto* opened = new CArchiveMemberFile(bytes, name, {{"crate.bmp", crate}, {"a.bmp", {1, 2, 3}}});
    // The archive's a.bmp is just the three bytes 1, 2, 3, which are no bitmap, so a texture for
    // that image can only have come from the folder.
    CResFile* file = manager->get(opened, true);
    opened->drop();
    ASSERT_NE(file, nullptr);
    ListView<SImage> images = file->getRoot().list(&SCollada::images);
    video::CTextureManager* textures = driver->getTextureManager();
    const std::string folder = fileSystem->getFileDir(name.c_str()).c_str();
    ASSERT_TRUE(file->getTexture(images[0]));
    // A texture from the archive is registered under the path it would have had in the folder.
    EXPECT_EQ(file->getTexture(images[0])->getId(), textures->getTextureId((folder + "/crate.bmp").c_str()));
    ASSERT_TRUE(file->getTexture(images[1]));
    EXPECT_EQ(textures->getProperties(file->getTexture(images[1])->getId())->FileName, dir.file("a.bmp"));
    // Found neither in the folder nor in the archive: the image stays without a texture, yet the
    // file itself loads.
    EXPECT_FALSE(file->getTexture(images[2]));
}

TEST_F(ManagerFixture, ProcessedRootsOnlyReloadEveryTexture) {
    writeTexture("a.bmp");
    writeTexture("b.bmp");
    BdaeFile f = WithImages();
    // A version that fails the check serves as a marker: its warnings appear when the full fix-ups
    // run and are absent when they are skipped.
    f.version = "bad";
    BdaeMaterial m;
    m.id = "m";
    m.effectIndex = 0;
    f.effects = {BdaeEffect{"fx", {}, {}, {}}};
    f.materials = {m};
    // Both loads work directly on this buffer, so whatever the first one writes into it is still
    // there for the second.
    std::vector<std::uint8_t> bytes = BdaeBytes(f);
    const std::string name = dir.file("memory.bdae");
    // Wraps the same bytes in a new read file on each call, under the same name, and drops its own
    // reference once the manager has loaded it.
    auto loadFromMemory = [&] {
        io::IReadFile* memoryFile = fileSystem->createMemoryReadFile(bytes.data(), static_cast<std::int32_t>(bytes.size()),
                                                                     name.c_str(), false);
        CResFile* file = manager->get(memoryFile, true);
        memoryFile->drop();
        return file;
    };
    CResFile* first = loadFromMemory();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isKeptInMemory());
    EXPECT_EQ(countLevel(ELL_WARNING), 7u);
    RecordView<SMaterial> material = first->getRoot().list(&SCollada::materials)[0];
    EXPECT_TRUE(first->getLink(material.field(&SMaterial::effectIndex)));
    EXPECT_FALSE(first->getTexture(first->getRoot().list(&SCollada::images)[1]));
    // Removes the file object and its map entry but not the bytes, which belong to this test.
    ASSERT_EQ(manager->unload(name.c_str()), 0);

    // The memory keeps its relocation and its processed word.
    logger.entries.clear();
    CResFile* second = loadFromMemory();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(countLevel(ELL_WARNING), 0u);
    ListView<SImage> images = second->getRoot().list(&SCollada::images);
    EXPECT_TRUE(second->getTexture(images[0]));
    // On the first load this image was skipped because of its flag; for a root already processed
    // the flag is not considered and its texture is loaded too.
    EXPECT_TRUE(second->getTexture(images[1]));
    material = second->getRoot().list(&SCollada::materials)[0];
    // The link belonged to the first file object and not to the bytes. As the second load skips
    // the linking step, the material has none, although its index 0 is valid.
    EXPECT_FALSE(second->getLink(material.field(&SMaterial::effectIndex)));
}

TEST_F(ManagerFixture, ExternalEffectsAreHeldAndMissingOnesLogged) {
    BdaeFile library;
    // The wanted effect comes second, so a lookup that just took the first effect of the library
    // would be noticed.
    library.effects = {BdaeEffect{"other", {}, {}, {}}, BdaeEffect{"shiny", {}, {}, {}}};
    write("lib/effects.bdae", library);
    BdaeFile f;
    BdaeMaterial external;
    external.id = "ext";
    // With -1 the effect comes from another file: effectFile names it, and effectUrl gives the
    // effect's id after the #, so "#shiny" finds "shiny".
    external.effectIndex = -1;
    external.effectFile = "lib/effects.bdae";
    external.effectUrl = "#shiny";
    BdaeMaterial missing = external;
    missing.id = "missing";
    missing.effectFile = "lib/none.bdae";
    BdaeMaterial noFile = external;
    noFile.effectFile = "";
    BdaeMaterial badIndex;
    // Neither a position in the list nor the -1 that stands for an external effect, so it must end
    // without a link.
    badIndex.effectIndex = -2;
    f.materials = {external, missing, noFile, badIndex};
    testing::internal::CaptureStdout();
    CResFile* file = manager->get(write("scene.bdae", f).c_str());
    testing::internal::GetCapturedStdout();
    ASSERT_NE(file, nullptr);
    ListView<SMaterial> materials = file->getRoot().list(&SCollada::materials);
    // The material is in scene.bdae but the record returned lies in lib/effects.bdae, so it is
    // valid only while that file stays loaded.
    RecordView<SEffect> effect = file->getLinked<SEffect>(materials[0].field(&SMaterial::effectIndex));
    ASSERT_TRUE(effect);
    EXPECT_STREQ(effect.text(&SEffect::id), "shiny");
    EXPECT_TRUE(logger.has("File : [lib/none.bdae] not found", ELL_ERROR));
    for (std::uint32_t i = 1; i < 4; ++i) EXPECT_FALSE(file->getLink(materials[i].field(&SMaterial::effectIndex))) << i;
    // The effect's file stays while the material's file lives.
    ASSERT_EQ(file->getReferencedFiles().size(), 1u);
    // Code 2, because scene.bdae holds a reference besides the map's. Unloading the scene gives it
    // back but leaves the library in the map, which is why the last unload returns 0 and not 3.
    EXPECT_EQ(manager->unload(dir.file("lib/effects.bdae").c_str()), 2);
    EXPECT_EQ(manager->unload(file->getName().c_str()), 0);
    EXPECT_EQ(manager->unload(dir.file("lib/effects.bdae").c_str()), 0);
}

TEST_F(ManagerFixture, RelativeNamesStayInTheFolder) {
    write("sub/a.bdae", BdaeFile{});
    write("sub/b.bdae", BdaeFile{});
    CResFile* a = manager->get(dir.file("sub/a.bdae").c_str());
    ASSERT_NE(a, nullptr);
    // With false only files already loaded are returned, and b.bdae has not been loaded yet.
    EXPECT_EQ(manager->getRelative(a, "b.bdae", false), nullptr);
    CResFile* b = manager->getRelative(a, "b.bdae");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::string(b->getName().c_str()), dir.file("sub/b.bdae"));
    // This leads back to the same folder, and the file is even loaded by now, but a name that
    // climbs with .. is refused wherever it would end up.
    EXPECT_EQ(manager->getRelative(a, "../sub/b.bdae"), nullptr);
    EXPECT_EQ(manager->getRelative(a, dir.file("sub/b.bdae").c_str()), nullptr);
}

TEST_F(ManagerFixture, RelativeNamesIgnoreCaseAndPaths) {
    write("one/a.bdae", BdaeFile{});
    write("one/FX.Bdae", BdaeFile{});
    write("two/fx.bdae", BdaeFile{});
    CResFile* a = manager->get(dir.file("one/a.bdae").c_str());
    ASSERT_NE(a, nullptr);
    // Loaded first on purpose: a search by bare name among the loaded files would now return this
    // one instead of the one beside a.bdae.
    CResFile* two = manager->get(dir.file("two/fx.bdae").c_str());
    ASSERT_NE(two, nullptr);
    // Found in the folder by the file's own name, whatever its case and path.
    const struct {
        // Folders in the name are ignored, with either kind of slash, and case does not count:
        // "two\Fx.bdae" is reduced to Fx.bdae and matches one/FX.Bdae.
        const char* name;
    } cases[] = {{"fx.bdae"}, {"FX.BDAE"}, {"effects/fx.bdae"}, {"two\\Fx.bdae"}};
    for (const auto& c : cases) {
        CResFile* fx = manager->getRelative(a, c.name);
        ASSERT_NE(fx, nullptr) << c.name;
        // The entry carries the spelling found on disk, not the one asked for, so all four names
        // share one entry.
        EXPECT_EQ(std::string(fx->getName().c_str()), dir.file("one/FX.Bdae")) << c.name;
        EXPECT_NE(fx, two) << c.name;
    }
    // Refused outright, not reduced to its last part, which would have found one/FX.Bdae.
    EXPECT_EQ(manager->getRelative(a, "../two/fx.bdae"), nullptr);
    testing::internal::CaptureStdout();
    // Nothing is left after the slash, so there is no file name to look for.
    EXPECT_EQ(manager->getRelative(a, "none/"), nullptr);
    testing::internal::GetCapturedStdout();
}

TEST_F(ManagerFixture, ReleasingUploadedDataFreesTheChosenBlocks) {
    for (bool oneByOne : {false, true}) {
        BdaeFile f;
        // The first number of a block is its kind. Geometry g takes its mesh from the first block
        // and h from the second, so each text shows whether its block is still there.
        f.blocks = {{1, {'m', 0}}, {2, {'s', 0}}};
        f.geometries = {{"g", 0, 0}, {"h", 0, 1}};
        f.blocksOneByOne = oneByOne;
        // Each round needs its own name, since the file from the first round is still in the map.
        CResFile* file = manager->get(write(oneByOne ? "one.bdae" : "piece.bdae", f).c_str());
        ASSERT_NE(file, nullptr);
        ListView<SGeometry> geometries = file->getRoot().list(&SCollada::geometries);
        manager->releaseUploadedData(file, 1);
        // A reference into a released block must read as null and not as an address in freed
        // memory.
        EXPECT_EQ(textAt(geometries[0].field(&SGeometry::mesh)), nullptr);
        // Blocks loaded as one piece all go together.
        if (oneByOne) EXPECT_STREQ(textAt(geometries[1].field(&SGeometry::mesh)), "s");
        else EXPECT_EQ(textAt(geometries[1].field(&SGeometry::mesh)), nullptr);
    }
}

TEST(ResFileManagerRegistration, DevicesCreateTheRegisteredManager) {
    // The hooks are shared by the whole process, so they are copied here and put back at the end
    // for the other tests.
    const SDeviceHooks saved = getDeviceHooks();
    registerResFileManager();
    ASSERT_NE(getDeviceHooks().createResFileManager, nullptr);
    // Registering only installs the hook; the manager comes into being when a device calls it.
    EXPECT_EQ(CResFileManager::getInstance(), nullptr);
    IReferenceCounted* made = getDeviceHooks().createResFileManager(nullptr);
    ASSERT_NE(made, nullptr);
    // The hook returns the counted base, so it is cast back before the comparison with the
    // instance.
    EXPECT_EQ(CResFileManager::getInstance(), dynamic_cast<CResFileManager*>(made));
    made->drop();
    EXPECT_EQ(CResFileManager::getInstance(), nullptr);
    getDeviceHooks() = saved;
}

TEST_F(ManagerFixture, HandlesCountAndUnloadUnderTheLoadingLock) {
    // While another thread holds the lock, a handle's release changes
    // neither the file's count nor the map; afterwards it unloads the file.
    manager->setAutoUnload(true);
    const std::string name = write("handled.bdae", BdaeFile{});
    auto* db = new CColladaDatabase(name.c_str(), nullptr);
    CResFile* file = db->getResFile();
    ASSERT_NE(file, nullptr);
    const int counted = file->getReferenceCount();
    std::atomic<bool> done{false};
    // The lock is recursive, so this thread can go on using the manager and the file while it
    // holds it; the other thread has to wait.
    std::unique_lock<std::recursive_mutex> held(getLoadingLock());
    std::thread releaser([&] {
        delete db;
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done);
    // Reading the file is still valid here, because the waiting release has not removed it from
    // the map.
    EXPECT_EQ(file->getReferenceCount(), counted);
    EXPECT_EQ(manager->getFileCount(), 1u);
    // Has to come before the join: the other thread cannot finish without the lock, so joining
    // first would wait forever.
    held.unlock();
    releaser.join();
    EXPECT_TRUE(done);
    // The file was unloaded with its last handle, so from here only the manager is asked and the
    // file pointer is not used.
    EXPECT_EQ(manager->getFileCount(), 0u);
}

TEST_F(ManagerFixture, LoadingWaitsForTheLoadingLock) {
    const std::string name = write("scene.bdae", BdaeFile{});
    std::atomic<bool> done{false};
    std::unique_lock<std::recursive_mutex> held(getLoadingLock());
    // A second thread is needed, as the recursive lock would let the holding thread load without
    // waiting.
    std::thread loader([&] {
        manager->get(name.c_str());
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done);
    held.unlock();
    loader.join();
    EXPECT_TRUE(done);
    // The load was only delayed, not refused: it completes once the lock is free.
    EXPECT_EQ(manager->getFileCount(), 1u);
}
