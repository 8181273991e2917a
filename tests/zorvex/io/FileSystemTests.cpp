// The file system: lookup order, nested archives, existence tests, folder
// archives, removal, path helpers and the directory listing.
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>
#include <unistd.h>

#include "IoTestSupport.h"
#include "support/PakWriter.h"
#include "support/TestSupport.h"
#include "support/ZipWriter.h"
#include "zorvex/io/CFileList.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/io/IXMLWriter.h"

using namespace zorvex::io;
using iotest::ReadAll;
using testsupport::PakWriter;
using testsupport::ZipWriter;

namespace {

class FileSystem : public ::testing::Test {
protected:
    void SetUp() override { fs = new CFileSystem(); }

    std::string Open(const std::string& name) { return iotest::TakeText(fs->createAndOpenFile(name.c_str())); }

    // Members are destroyed in reverse order, so this one must stay first: the file system is let
    // go, then the directory, and the process state is restored last.
    iotest::ProcessStateGuard guard;
    testsupport::TempDir dir;
    boost::intrusive_ptr<CFileSystem> fs;
};

} // namespace

TEST_F(FileSystem, LookupOrderIsZipPakFolderDisk) {
    // The zip keeps shared.txt under Data/ while the pak and the folder keep it at the root, so
    // the name only collides when paths are ignored. The pak also has a zip-only.txt with other
    // text, which shows up if the pak is ever asked before the zip.
    ZipWriter().addStored("Data/shared.txt", "zip").addStored("zip-only.txt", "zip-only").writeTo(dir.file("a.zip"));
    PakWriter().add("shared.txt", "pak").add("pak-only.txt", "pak-only").add("zip-only.txt", "pak").writeTo(
        dir.file("a.pak"));
    testsupport::WriteFile(dir.file("folder/shared.txt"), std::string("folder"));
    testsupport::WriteFile(dir.file("folder/folder-only.txt"), std::string("folder-only"));
    testsupport::WriteFile(dir.file("disk-only.txt"), std::string("disk-only"));

    EXPECT_EQ(Open(dir.file("disk-only.txt")), "disk-only");
    // Sources are mounted from the lowest rank to the highest, and each new one takes over
    // shared.txt. If lookup went by mount order, the folder would go on answering.
    ASSERT_TRUE(fs->addUnZipFileArchive(dir.file("folder").c_str()));
    EXPECT_EQ(Open("shared.txt"), "folder");
    ASSERT_TRUE(fs->addPakFileArchive(dir.file("a.pak").c_str()));
    EXPECT_EQ(Open("shared.txt"), "pak");
    ASSERT_TRUE(fs->addZipFileArchive(dir.file("a.zip").c_str(), true, true, 1));
    // With case and paths ignored, "Other/Dir/Shared.txt" still finds Data/shared.txt, because
    // just the base name counts. The later rows fall through to the one source that has the name.
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"shared.txt", "zip"},
        {"SHARED.TXT", "zip"},
        {"Other/Dir/Shared.txt", "zip"},
        {"zip-only.txt", "zip-only"},
        {"pak-only.txt", "pak-only"},
        {"folder-only.txt", "folder-only"},
        {"nothing.txt", "<none>"},
    };
    for (const auto& c : cases) EXPECT_EQ(Open(c.name), c.expected) << c.name;
    // No archive has this base name, so the lookup still reaches the disk with all three mounted.
    EXPECT_EQ(Open(dir.file("disk-only.txt")), "disk-only");
    // The pak and the folder do not add to this count.
    EXPECT_EQ(fs->getZipArchiveCount(), 1u);

    // Member files take their lookup name as their full name.
    IReadFile* member = fs->createAndOpenFile("zip-only.txt");
    EXPECT_STREQ(member->getFullPath(), "zip-only.txt");
    member->drop();
}

TEST_F(FileSystem, NestedZipPaths) {
    // The inner archive holds another zip, so a path can go three archives deep.
    const auto inner = ZipWriter().addDeflated("Mesh.bdae", "mesh-data").addStored("Deep.zip",
        ZipWriter().addStored("leaf.txt", "leaf").bytes()).bytes();
    // The same inner archive is put in twice, once stored and once deflated, so nested paths must
    // work through raw and compressed members alike. Nothing gets mounted in this test: the paths
    // start from the zip on disk.
    ZipWriter().addStored("Inner.zip", inner).addStored("Plain.txt", "plain").addDeflated("Packed.zip", inner)
        .writeTo(dir.file("Scene/Outer.zip"));
    testsupport::WriteFile(dir.file("Scene/notzip.bin"), std::string("not a zip"));
    const std::string scene = dir.file("Scene");
    // The last four rows each break at a different point: an absent member, an absent inner
    // archive, a disk file that is no zip, and a text member used as if it were a folder. Each has
    // to end as a plain miss.
    const struct {
        std::string name;
        const char* expected;
    } cases[] = {
        {scene + "/Outer.zip/Inner.zip/Mesh.bdae", "mesh-data"},
        {scene + "/Outer.zip/Packed.zip/Mesh.bdae", "mesh-data"},
        {scene + "/Outer.zip/Inner.zip/Deep.zip/leaf.txt", "leaf"},
        {scene + "/Outer.zip/Plain.txt", "plain"},
        {scene + "/Outer.zip/plain.txt", "plain"}, // inner levels fold case
        {scene + "/Outer.zip/Textures/Mesh.tga", "<none>"},
        {scene + "/Outer.zip/Missing.zip/x", "<none>"},
        {scene + "/notzip.bin/member", "<none>"},
        {scene + "/Outer.zip/Plain.txt/x", "<none>"},
    };
    for (const auto& c : cases) EXPECT_EQ(Open(c.name), c.expected) << c.name;
    // existFile does not follow nested paths.
    EXPECT_FALSE(fs->existFile((scene + "/Outer.zip/Inner.zip/Mesh.bdae").c_str()));
    // The outer zip is an ordinary disk file, so it is found. This call passes a stringc where the
    // one before passes a char pointer.
    EXPECT_TRUE(fs->existFile(zorvex::core::stringc((scene + "/Outer.zip").c_str())));
}

TEST_F(FileSystem, ArchiveInsideAMountedArchive) {
    const auto inner = ZipWriter().addStored("car.txt", "red car").bytes();
    ZipWriter().addStored("Cars.zip", inner).writeTo(dir.file("Res.zip"));
    ASSERT_TRUE(fs->addZipFileArchive(dir.file("Res.zip").c_str(), true, true, 1));
    // Cars.zip exists just as a member of Res.zip, so Res.zip has to be mounted before it.
    ASSERT_TRUE(fs->addZipFileArchive("Cars.zip", true, true, 1));
    EXPECT_EQ(Open("car.txt"), "red car");
    // Removal minds the case even though the archive was mounted with case ignored, so the name
    // used for mounting does not match here.
    EXPECT_FALSE(fs->removeArchive("Cars.zip"));
    EXPECT_TRUE(fs->removeArchive("cars.zip")); // the member reports its lookup name
    // Res.zip is still mounted, but a plain lookup does not look inside the Cars.zip it contains.
    EXPECT_EQ(Open("car.txt"), "<none>");
}

TEST_F(FileSystem, MountingAndRemoval) {
    testsupport::WriteFile(dir.file("notzip.bin"), std::string("just bytes"));
    PakWriter().add("p.txt", "p").writeTo(dir.file("a.pak"));
    ZipWriter().addStored("z.txt", "z").writeTo(dir.file("a.zip"));
    EXPECT_TRUE(fs->addZipFileArchive(dir.file("notzip.bin").c_str())); // mounted, no members
    // A file that cannot be opened fails to mount, unlike one that opens but has no zip content.
    EXPECT_FALSE(fs->addZipFileArchive(dir.file("missing.zip").c_str()));
    EXPECT_FALSE(fs->addPakFileArchive(dir.file("missing.pak").c_str()));
    EXPECT_TRUE(fs->addZipFileArchive(dir.file("a.zip").c_str()));
    EXPECT_TRUE(fs->addPakFileArchive(dir.file("a.pak").c_str()));

    const std::string folder = dir.path(); // ends in '/'
    EXPECT_TRUE(fs->addUnZipFileArchive(folder.c_str()));
    // The same spelling of a mounted folder is refused, and the count below shows that the refused
    // call adds nothing.
    EXPECT_FALSE(fs->addUnZipFileArchive(folder.c_str()));
    // Without its last '/' the name differs from the mounted one, so the duplicate check lets the
    // same folder in a second time.
    const std::string bare = folder.substr(0, folder.size() - 1);
    EXPECT_TRUE(fs->addUnZipFileArchive(bare.c_str())); // not recognised as mounted
    EXPECT_EQ(fs->getFolderArchiveCount(), 2u);

    EXPECT_TRUE(fs->removeArchive(dir.file("a.zip").c_str()));
    // The folder mounts still cover this directory, but it holds a.zip and no loose z.txt, so the
    // name is gone along with the archive.
    EXPECT_FALSE(fs->existFile("z.txt"));
    EXPECT_TRUE(fs->removeArchive(dir.file("a.pak").c_str()));
    // One call takes out one archive. The folder is mounted twice, so two calls succeed and the
    // third finds nothing.
    EXPECT_TRUE(fs->removeArchive(folder.c_str()));
    EXPECT_TRUE(fs->removeArchive(folder.c_str())); // the second one now has a '/' too
    EXPECT_FALSE(fs->removeArchive(folder.c_str()));
    EXPECT_FALSE(fs->removeArchive("nothing"));
    // notzip.bin is still mounted at this point, so there is a zip archive left to clear.
    fs->removeAllArchives();
    EXPECT_EQ(fs->getZipArchiveCount(), 0u);
}

TEST_F(FileSystem, ExistFileChecksEveryKind) {
    ZipWriter().addStored("z.txt", "z").writeTo(dir.file("a.zip"));
    PakWriter().add("p.txt", "p").writeTo(dir.file("a.pak"));
    testsupport::WriteFile(dir.file("folder/f.txt"), std::string("f"));
    testsupport::WriteFile(dir.file("d.txt"), std::string("d"));
    // The mount results are not checked here; a failed mount shows up in the loop below as a name
    // that does not exist.
    fs->addZipFileArchive(dir.file("a.zip").c_str());
    fs->addPakFileArchive(dir.file("a.pak").c_str());
    fs->addUnZipFileArchive(dir.file("folder").c_str());
    // One name for each source, in the order zip, pak, folder, disk. The disk file needs its full
    // path because its directory is not mounted.
    for (const std::string& name : {std::string("z.txt"), std::string("p.txt"), std::string("f.txt"), dir.file("d.txt")})
        EXPECT_TRUE(fs->existFile(name.c_str())) << name;
    EXPECT_FALSE(fs->existFile("x.txt"));
    // An empty name counts as no file, even with a folder mounted that it could be joined to.
    EXPECT_FALSE(fs->existFile(""));
}

TEST_F(FileSystem, FolderArchivesStayInsideAndIgnoreCase) {
    testsupport::WriteFile(dir.file("res/Cars/Red/Body.TGA"), std::string("body"));
    testsupport::WriteFile(dir.file("res/plain.txt"), std::string("plain"));
    // This file lies beside res, not in it, and is the target of the ".." rows below.
    testsupport::WriteFile(dir.file("secret.txt"), std::string("secret"));
    ASSERT_TRUE(fs->addUnZipFileArchive(dir.file("res").c_str()));
    // ".." is allowed as long as the path stays inside: "Cars/../plain.txt" comes back to
    // res/plain.txt, while "Cars/../../secret.txt" climbs one level above res and is refused.
    // Absolute names are refused too.
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"Cars/Red/Body.TGA", "body"},
        {"cars/red/body.tga", "body"},  // case-insensitive fallback
        {"CARS\\RED\\BODY.tga", "body"}, // either separator
        {"Cars/../plain.txt", "plain"},
        {"../secret.txt", "<none>"},
        {"Cars/../../secret.txt", "<none>"},
        {"/etc/hostname", "<none>"},
        {"missing.txt", "<none>"},
    };
    // The folder archive alone (the disk would answer absolute names).
    CUnZipReader* folder = new CUnZipReader(fs.get(), dir.file("res").c_str(), true, true);
    for (const auto& c : cases) {
        IReadFile* file = folder->openFile(c.name);
        EXPECT_EQ(file ? ReadAll(file) : "<none>", c.expected) << c.name;
        if (file) file->drop();
    }
    folder->drop();
    IReadFile* file = fs->createAndOpenFile("cars/red/body.tga");
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file->getFileName(), "cars/red/body.tga"); // the name as asked
    file->drop();
}

TEST_F(FileSystem, TrimmingPools) {
    ZipWriter().addStored("a", "1").addStored("b", "2").addStored("c", "3").writeTo(dir.file("p.zip"));
    ASSERT_TRUE(fs->addZipFileArchive(dir.file("p.zip").c_str(), true, true, 1));
    IReadFile* files[3];
    // Index 0 opens "a", 1 opens "b" and 2 opens "c", so three members of one archive are open at
    // the same time.
    for (int i = 0; i < 3; ++i) files[i] = fs->createAndOpenFile(std::string(1, static_cast<char>('a' + i)).c_str());
    // Drops "c" and then "b"; "a" stays open through both trims that follow.
    for (int i = 2; i >= 1; --i) files[i]->drop();
    // No mounted archive has this name, which gives 0 and not an error.
    EXPECT_EQ(fs->trimZipReaderPool("nothing"), 0u);
    EXPECT_EQ(fs->trimZipReaderPools(), 0u);
    files[1] = fs->createAndOpenFile("b");
    // The result depends on what is open, so the order of steps matters: 0 while just "a" is open,
    // 1 once "b" is open again beside it.
    EXPECT_EQ(fs->trimZipReaderPool(dir.file("p.zip").c_str()), 1u);
    // Both files were open during the trim and must still be droppable after it.
    files[0]->drop();
    files[1]->drop();
}

TEST_F(FileSystem, MemoryAndWriteFiles) {
    char data[3] = {'a', 'b', 'c'};
    EXPECT_EQ(fs->createMemoryReadFile(nullptr, 3, "m", false), nullptr);
    // The last argument is false because the array is on the stack: the file must not free it, and
    // the array has to outlive the file.
    IReadFile* memory = fs->createMemoryReadFile(data, 3, "m", false);
    EXPECT_EQ(ReadAll(memory), "abc");
    memory->drop();
    IWriteFile* out = fs->createAndWriteFile(dir.file("w.txt").c_str());
    ASSERT_NE(out, nullptr);
    out->write("hi", 2);
    // Dropped before the file is read back, so that the two bytes have reached the disk.
    out->drop();
    EXPECT_EQ(Open(dir.file("w.txt")), "hi");
}

TEST(FileSystemPaths, DirAndBasename) {
    boost::intrusive_ptr<CFileSystem> fs(new CFileSystem());
    // The last separator of either kind splits the name, and the extension starts at the last dot
    // of the base name: "a/b.tar.gz" gives "a", "b.tar.gz" and "b.tar". A dot in the directory
    // part is no extension. With no separator the directory is ".", but for "/top" it is empty.
    const struct {
        const char* name;
        const char* dir;
        const char* base;
        const char* baseNoExt;
    } cases[] = {
        {"file.txt", ".", "file.txt", "file"},
        {"a/b\\c.txt", "a/b", "c.txt", "c"},
        {"dir.old/readme", "dir.old", "readme", "readme"},
        {"a/b.tar.gz", "a", "b.tar.gz", "b.tar"},
        {"a\\b/c", "a\\b", "c", "c"},
        {"noext", ".", "noext", "noext"},
        {"/top", "", "top", "top"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fs->getFileDir(c.name), c.dir) << c.name;
        EXPECT_EQ(fs->getFileBasename(c.name, true), c.base) << c.name;
        EXPECT_EQ(fs->getFileBasename(c.name, false), c.baseNoExt) << c.name;
    }
    // A path that does not exist comes back as given.
    EXPECT_EQ(fs->getAbsolutePath("/nonexistent/x/y"), "/nonexistent/x/y");
    // Both sides go through the call, so this holds even where /tmp is a symbolic link.
    EXPECT_EQ(fs->getAbsolutePath("/tmp/../tmp"), fs->getAbsolutePath("/tmp"));
}

TEST(FileList, ListsTheCurrentDirectory) {
    // Needed because the test moves the whole process to another directory; as the first local it
    // is destroyed last.
    iotest::ProcessStateGuard guard;
    testsupport::TempDir dir;
    boost::intrusive_ptr<CFileSystem> fs(new CFileSystem());
    ASSERT_TRUE(fs->changeWorkingDirectoryTo(dir.path().c_str()));
    IFileList* empty = fs->createFileList();
    // An empty directory still lists "..", so index 1 is already past the end and must give null
    // or false.
    ASSERT_EQ(empty->getFileCount(), 1u);
    EXPECT_STREQ(empty->getFileName(0), "..");
    EXPECT_TRUE(empty->isDirectory(0));
    EXPECT_EQ(empty->getFileName(1), nullptr);
    EXPECT_EQ(empty->getFullFileName(1), nullptr);
    EXPECT_FALSE(empty->isDirectory(1));
    empty->drop();

    testsupport::WriteFile(dir.file("f.txt"), std::string("12345"));
    // Creates sub as well. The file x inside it is not listed, so the count is "..", f.txt and
    // sub.
    testsupport::WriteFile(dir.file("sub/x"), std::string("x"));
    IFileList* list = fs->createFileList();
    ASSERT_EQ(list->getFileCount(), 3u);
    const std::string cwd = fs->getWorkingDirectory();
    // Starts after "..". The order of the other two is not fixed, so each is checked by its name.
    for (std::uint32_t i = 1; i < 3; ++i) {
        const std::string name = list->getFileName(i);
        EXPECT_EQ(list->isDirectory(i), name == "sub") << name;
        EXPECT_EQ(list->getFullFileName(i), cwd + "/" + name);
    }
    list->drop();

    // The root already ends in '/', so no second one may be added: "etc" becomes "/etc", not
    // "//etc".
    ASSERT_TRUE(fs->changeWorkingDirectoryTo("/"));
    IFileList* root = fs->createFileList();
    for (std::uint32_t i = 1; i < root->getFileCount(); ++i)
        EXPECT_EQ(root->getFullFileName(i), std::string("/") + root->getFileName(i));
    root->drop();
}

TEST(FileList, ListsAGivenFolderWithoutMovingTheProcess) {
    iotest::ProcessStateGuard guard;
    testsupport::TempDir dir;
    boost::intrusive_ptr<CFileSystem> fs(new CFileSystem());
    const std::string before = fs->getWorkingDirectory();
    testsupport::WriteFile(dir.file("ab/sub/x"), std::string("x"));
    testsupport::WriteFile(dir.file("ab/f.txt"), std::string("12345"));
    // The temporary path ends in '/', but this folder name does not, so the list has to supply the
    // separator.
    const std::string folder = dir.path() + "ab";
    IFileList* list = fs->createFileList(folder.c_str());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getFileCount(), 3u);
    EXPECT_STREQ(list->getFileName(0), "..");
    for (std::uint32_t i = 1; i < 3; ++i) {
        const std::string name = list->getFileName(i);
        EXPECT_EQ(list->isDirectory(i), name == "sub") << name;
        EXPECT_EQ(list->getFullFileName(i), folder + "/" + name);
    }
    list->drop();
    EXPECT_EQ(fs->getWorkingDirectory(), before);
    // A missing folder and an empty name both give null here, whereas a CFileList built directly
    // from an empty name, further down, has one entry.
    EXPECT_EQ(fs->createFileList((dir.path() + "missing").c_str()), nullptr);
    EXPECT_EQ(fs->createFileList(""), nullptr);

    // Short folder names get their separator too, unless they end in one;
    // past three characters the separator is added whatever the folder ends
    // in, and an empty folder adds none.
    ASSERT_TRUE(fs->changeWorkingDirectoryTo(dir.path().c_str()));
    // A relative name, which resolves because the process was just moved to the parent directory.
    CFileList shortName(zorvex::core::stringc("ab"));
    ASSERT_EQ(shortName.getFileCount(), 3u);
    for (std::uint32_t i = 1; i < shortName.getFileCount(); ++i)
        EXPECT_EQ(shortName.getFullFileName(i), std::string("ab/") + shortName.getFileName(i));
    // Three characters with a '/' at the end: the names come out as "ab/" plus the entry, with one
    // separator.
    CFileList trailing(zorvex::core::stringc("ab/"));
    ASSERT_EQ(trailing.getFileCount(), 3u);
    EXPECT_EQ(trailing.getFullFileName(1), std::string("ab/") + trailing.getFileName(1));
    const std::string longTrailing = dir.path() + "ab/";
    CFileList longer{zorvex::core::stringc(longTrailing.c_str())};
    ASSERT_EQ(longer.getFileCount(), 3u);
    EXPECT_EQ(longer.getFullFileName(1), longTrailing + "/" + longer.getFileName(1));
    CFileList unnamed{zorvex::core::stringc("")};
    ASSERT_EQ(unnamed.getFileCount(), 1u);
    EXPECT_STREQ(unnamed.getFullFileName(0), "..");
}

TEST_F(FileSystem, XmlReadersWritersAndAttributes) {
    ZipWriter().addStored("Doc.xml", "<?xml version=\"1.0\"?>\n<root a=\"1\"/>").writeTo(dir.file("x.zip"));
    ASSERT_TRUE(fs->addZipFileArchive(dir.file("x.zip").c_str()));
    // The member is stored as Doc.xml, so this also shows that a default mount ignores case.
    IXMLReaderUTF8* narrow = fs->createXMLReaderUTF8("doc.xml");
    ASSERT_NE(narrow, nullptr);
    bool sawRoot = false;
    // The XML declaration comes before the root, so the loop walks all nodes and checks the node
    // type before the name.
    while (narrow->read())
        if (narrow->getNodeType() == EXN_ELEMENT && std::string(narrow->getNodeName()) == "root") sawRoot = true;
    EXPECT_TRUE(sawRoot);
    narrow->drop();
    IXMLReader* wide = fs->createXMLReader("doc.xml");
    ASSERT_NE(wide, nullptr);
    wide->drop();
    EXPECT_EQ(fs->createXMLReader("missing.xml"), nullptr);
    // The cast picks the overload that takes a file, since a bare nullptr could also mean a name.
    EXPECT_EQ(fs->createXMLReaderUTF8(static_cast<IReadFile*>(nullptr)), nullptr);

    IXMLWriter* writer = fs->createXMLWriter(dir.file("out.xml").c_str());
    ASSERT_NE(writer, nullptr);
    writer->drop();
    EXPECT_TRUE(fs->existFile(dir.file("out.xml").c_str()));
    // Missing parent directories are not created, so the writer cannot open its file.
    EXPECT_EQ(fs->createXMLWriter(dir.file("no/such/dir/out.xml").c_str()), nullptr);

    IAttributes* attributes = fs->createEmptyAttributes();
    ASSERT_NE(attributes, nullptr);
    attributes->drop();
}
