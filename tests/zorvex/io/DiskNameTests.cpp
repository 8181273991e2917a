// Disk names: the working directory, the file-name table and the head shift
// of files reached through it.
#include <gtest/gtest.h>

#include "IoTestSupport.h"
#include "support/NameTableWriter.h"
#include "support/TestSupport.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/io/CReadFile.h"
#include "zorvex/io/FileNameTableCodec.h"

using namespace zorvex::io;
using iotest::Bytes;
using iotest::ReadAll;
using testsupport::NameTableWriter;

TEST(FileNameTableCodec, ScrambleRoundTripsAndDependsOnTheKey) {
    std::vector<std::uint8_t> clear;
    for (int i = 0; i < 300; ++i) clear.push_back(static_cast<std::uint8_t>(i * 37));
    std::vector<std::uint8_t> data = clear;
    nametable::scramble(data.data(), data.size(), 0x5C);
    EXPECT_NE(data, clear);
    std::vector<std::uint8_t> wrongKey = data;
    nametable::descramble(data.data(), data.size(), 0x5C);
    EXPECT_EQ(data, clear);
    nametable::descramble(wrongKey.data(), wrongKey.size(), 0x5D);
    EXPECT_NE(wrongKey, clear);
}

namespace {

class NameTable : public ::testing::Test {
protected:
    void SetUp() override {
        fs = new CFileSystem();
        fs->grab();
        root = dir.path().substr(0, dir.path().size() - 1); // without the trailing '/'
        ASSERT_TRUE(testsupport::WriteFile(dir.file("f001.dat"), NameTableWriter::StoredContent(Bytes("ABCDEFGHIJ"))));
        ASSERT_TRUE(testsupport::WriteFile(dir.file("f002.dat"), NameTableWriter::StoredContent(Bytes("xy"))));
        ASSERT_TRUE(testsupport::WriteFile(dir.file("plain.bin"), std::string("PLAINDATA")));
    }
    void TearDown() override { fs->drop(); }

    bool Load(const NameTableWriter& table, std::uint8_t key = NameTableWriter::GameKey()) {
        table.writeTo(dir.file("file000000.dat"), key);
        return fs->addFileNameTable("file000000.dat", NameTableWriter::GameKey(), "");
    }
    std::string ReadName(const std::string& name) { return iotest::TakeText(createReadFile(name.c_str())); }

    iotest::ProcessStateGuard guard;
    testsupport::TempDir dir;
    std::string root;
    CFileSystem* fs = nullptr;
};

} // namespace

TEST_F(NameTable, LogicalNamesResolveFromTheWorkingDirectory) {
    ASSERT_TRUE(fs->changeWorkingDirectoryTo(root.c_str()));
    ASSERT_TRUE(Load(NameTableWriter().add("f001.dat", "Car.zip").add("f002.dat", "Tiny.bin")));
    EXPECT_EQ(fileNameTableSize(), 2u);
    const struct {
        std::string name;
        std::string expected;
    } cases[] = {
        {root + "/Car.zip", "ABCDEFGHIJ"}, // working directory stripped
        {"./Car.zip", "ABCDEFGHIJ"},       // leading dot and slash skipped
        {".\\Car.zip", "ABCDEFGHIJ"},
        {"Car.zip", "ABCDEFGHIJ"},
        {"Tiny.bin", "xy"},         // 3 bytes or less: never shifted
        {"plain.bin", "PLAINDATA"}, // not in the table: read unchanged
        {"car.zip", "<none>"},      // the table is case-sensitive
    };
    for (const auto& c : cases) EXPECT_EQ(ReadName(c.name), c.expected) << c.name;

    IReadFile* file = createReadFile("Car.zip");
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file->getFullPath(), (root + "/f001.dat").c_str());
    EXPECT_STREQ(file->getFileName(), "Car.zip");
    file->drop();
}

TEST_F(NameTable, WorkingDirectoryEndingInSlash) {
    ASSERT_TRUE(fs->changeWorkingDirectoryTo(dir.path().c_str()));
    ASSERT_TRUE(Load(NameTableWriter().add("f001.dat", "Car.zip")));
    EXPECT_EQ(ReadName(dir.path() + "Car.zip"), "ABCDEFGHIJ");
}

TEST_F(NameTable, HeadShiftIsUndoneOnlyForTheFirstFourPositions) {
    ASSERT_TRUE(fs->changeWorkingDirectoryTo(root.c_str()));
    ASSERT_TRUE(Load(NameTableWriter().add("f001.dat", "Car.zip")));
    IReadFile* file = createReadFile("Car.zip");
    ASSERT_NE(file, nullptr);
    char buffer[10];
    ASSERT_TRUE(file->seek(2));
    ASSERT_EQ(file->read(buffer, 8), 8);
    EXPECT_EQ(std::string(buffer, 8), "CDEFGHIJ");
    ASSERT_TRUE(file->seek(4));
    ASSERT_EQ(file->read(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "EF");
    // A view carries the shift.
    file->seek(1);
    IReadFile* view = file->createView(true);
    EXPECT_EQ(ReadAll(view), "BCDEFGHIJ");
    view->drop();
    file->drop();
}

TEST_F(NameTable, BadTableIsRefusedAndLaterLinesReplaceEarlierOnes) {
    ASSERT_TRUE(fs->changeWorkingDirectoryTo(root.c_str()));
    EXPECT_FALSE(Load(NameTableWriter().add("f001.dat", "Car.zip").withTrailer("#XXXX#")));
    EXPECT_FALSE(Load(NameTableWriter().add("f001.dat", "Car.zip"), 0x11)); // wrong key
    EXPECT_FALSE(fs->addFileNameTable("missing.dat", NameTableWriter::GameKey(), ""));
    testsupport::WriteFile(dir.file("short.dat"), std::string("abc"));
    EXPECT_FALSE(fs->addFileNameTable("short.dat", NameTableWriter::GameKey(), ""));
    EXPECT_EQ(fileNameTableSize(), 0u);

    ASSERT_TRUE(Load(NameTableWriter().add("f002.dat", "Car.zip").add("f001.dat", "Car.zip")));
    EXPECT_EQ(ReadName("Car.zip"), "ABCDEFGHIJ");
}

TEST_F(NameTable, ParsingStopsAtALineWithoutColonAndRefusesEscapingNames) {
    ASSERT_TRUE(fs->changeWorkingDirectoryTo(root.c_str()));
    ASSERT_TRUE(Load(NameTableWriter()
                         .add("../outside.dat", "Up.bin")
                         .add("/etc/hostname", "Abs.bin")
                         .add("f001.dat", "")
                         .add("", "Empty.bin")
                         .add("f001.dat", "One.bin")
                         .addLine("no colon here\n")
                         .add("f002.dat", "Two.bin")));
    EXPECT_EQ(findInFileNameTable("Up.bin"), nullptr);
    EXPECT_EQ(findInFileNameTable("Abs.bin"), nullptr);
    EXPECT_EQ(findInFileNameTable(""), nullptr);
    EXPECT_EQ(findInFileNameTable("Empty.bin"), nullptr);
    ASSERT_NE(findInFileNameTable("One.bin"), nullptr);
    EXPECT_EQ(findInFileNameTable("Two.bin"), nullptr);
}

TEST_F(NameTable, PrefixIsPutInFrontOfStoredNames) {
    ASSERT_TRUE(fs->changeWorkingDirectoryTo(root.c_str()));
    testsupport::WriteFile(dir.file("sub/f009.dat"), NameTableWriter::StoredContent(Bytes("PREFIXED")));
    NameTableWriter().add("f009.dat", "Pre.bin").writeTo(dir.file("file000000.dat"), NameTableWriter::GameKey());
    ASSERT_TRUE(fs->addFileNameTable("file000000.dat", NameTableWriter::GameKey(), "sub/"));
    EXPECT_EQ(ReadName("Pre.bin"), "PREFIXED");
}

TEST_F(NameTable, WithoutTableNamesAreNotConverted) {
    ASSERT_TRUE(fs->changeWorkingDirectoryTo(root.c_str()));
    testsupport::WriteFile(dir.file("a\\b.txt"), std::string("backslash"));
    testsupport::WriteFile(dir.file("C:\\data\\x.bin"), std::string("drive"));
    EXPECT_EQ(ReadName("a\\b.txt"), "backslash");
    // A name with ':' is used unchanged (relative to the process's directory).
    IReadFile* file = createReadFile("C:\\data\\x.bin");
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file->getFullPath(), "C:\\data\\x.bin");
    file->drop();
}

TEST_F(NameTable, WorkingDirectoryChangesOnlyOnSuccess) {
    ASSERT_TRUE(fs->changeWorkingDirectoryTo(root.c_str()));
    EXPECT_STREQ(fs->getWorkingDirectory(), root.c_str());
    EXPECT_FALSE(fs->changeWorkingDirectoryTo("/nonexistent/folder"));
    EXPECT_STREQ(workingDirectoryBuffer(), root.c_str());
    const std::string tooLong(2000, 'a');
    EXPECT_FALSE(fs->changeWorkingDirectoryTo(tooLong.c_str()));
    EXPECT_STREQ(workingDirectoryBuffer(), root.c_str());
    // A relative path stays as passed until the next refresh.
    testsupport::WriteFile(dir.file("inner/x.txt"), std::string("x"));
    ASSERT_TRUE(fs->changeWorkingDirectoryTo("inner"));
    EXPECT_STREQ(workingDirectoryBuffer(), "inner");
    EXPECT_STREQ(fs->getWorkingDirectory(), (root + "/inner").c_str());
}
