// Disk names: the working directory, the file-name table and the head shift
// of files reached through it.
#include <gtest/gtest.h>

#include "IoTestSupport.h"
#include "support/NameTableWriter.h"
#include "support/TestSupport.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/io/CReadFile.h"
#include "zorvex/io/FileNameTableCodec.h"
#include "../../../Externals/Zorvex/io/CAsyncReadQueue.h"

using namespace zorvex::io;
using iotest::Bytes;
using iotest::ReadAll;
using testsupport::NameTableWriter;

TEST(FileNameTableCodec, ScrambleRoundTripsAndDependsOnTheKey) {
    std::vector<std::uint8_t> clear;
    // The product wraps at 256 (i = 7 gives 259, stored as 3). As 37 is odd, the first 256 entries
    // cover every byte value once.
    for (int i = 0; i < 300; ++i) clear.push_back(static_cast<std::uint8_t>(i * 37));
    std::vector<std::uint8_t> data = clear;
    nametable::scramble(data.data(), data.size(), 0x5C);
    EXPECT_NE(data, clear);
    // Copied while the data is still scrambled, because descramble() works in place.
    std::vector<std::uint8_t> wrongKey = data;
    nametable::descramble(data.data(), data.size(), 0x5C);
    EXPECT_EQ(data, clear);
    // 0x5D differs from 0x5C in the lowest bit only, so even the smallest change of key must spoil
    // the result.
    nametable::descramble(wrongKey.data(), wrongKey.size(), 0x5D);
    EXPECT_NE(wrongKey, clear);
}

// The stored form is fixed: tables and files written once by the tools must
// keep reading the same. These bytes were written once, for the game's key.
TEST(FileNameTableCodec, StoredBytesAreFixed) {
    const std::vector<std::uint8_t> stored = {0xC2, 0x78, 0x1B, 0x39, 0x11, 0x3E, 0xD4, 0xC8, 0x37, 0xA9, 0xE2, 0xCC,
                                              0x1E, 0x6D, 0x86, 0x20, 0xE7, 0x1D, 0xF9, 0x45, 0xE2, 0x3B, 0x18};
    // A table line is the stored name, ':', the logical name and a newline; the trailer "#ZFNT#"
    // ends the table. That makes 8 + 1 + 7 + 1 + 6 = 23 bytes, as many as the stored form, since
    // scrambling keeps the length.
    const std::string clear = "f001.dat:Car.zip\n#ZFNT#";
    // Writing and reading are each held against the fixed bytes. A round trip alone would still
    // pass if scramble() and descramble() changed together.
    EXPECT_EQ(NameTableWriter().add("f001.dat", "Car.zip").bytes(nametable::kGameKey), stored);
    std::vector<std::uint8_t> decoded = stored;
    nametable::descramble(decoded.data(), decoded.size(), nametable::kGameKey);
    EXPECT_EQ(std::string(decoded.begin(), decoded.end()), clear);
    // "ABCDE" behind a table entry: the first four bytes shifted.
    EXPECT_EQ(NameTableWriter::StoredContent(Bytes("ABCDE")),
              (std::vector<std::uint8_t>{0x9B, 0x55, 0x0A, 0x82, 'E'}));
}

namespace {

// Gives each test a file system object and a temporary folder with two files stored in shifted
// form, to be reached through a table, and one plain file. The tests set the working directory
// themselves, since how it is written is part of what they check.
class NameTable : public ::testing::Test {
protected:
    void SetUp() override {
        // The reference taken by grab() is the one TearDown() gives back.
        fs = new CFileSystem();
        fs->grab();
        root = dir.path().substr(0, dir.path().size() - 1); // without the trailing '/'
        ASSERT_TRUE(testsupport::WriteFile(dir.file("f001.dat"), NameTableWriter::StoredContent(Bytes("ABCDEFGHIJ"))));
        ASSERT_TRUE(testsupport::WriteFile(dir.file("f002.dat"), NameTableWriter::StoredContent(Bytes("xy"))));
        ASSERT_TRUE(testsupport::WriteFile(dir.file("plain.bin"), std::string("PLAINDATA")));
    }
    void TearDown() override { fs->drop(); }

    // Writes the table with the given key but always has it read with the game key, so any other
    // key makes a table that must be refused. The table is written by its full path and loaded by
    // its bare name, so the working directory must already be the test folder. Each call
    // overwrites the previous table file.
    bool Load(const NameTableWriter& table, std::uint8_t key = NameTableWriter::GameKey()) {
        table.writeTo(dir.file("file000000.dat"), key);
        return fs->addFileNameTable("file000000.dat", NameTableWriter::GameKey(), "");
    }
    std::string ReadName(const std::string& name) { return iotest::TakeText(createReadFile(name.c_str())); }

    // Declared before dir, so it is constructed first and destroyed last, after the folder object
    // and after TearDown().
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
    // The full path shows the stored name on disk, while the file name stays the logical one that
    // was asked for.
    EXPECT_STREQ(file->getFullPath(), (root + "/f001.dat").c_str());
    EXPECT_STREQ(file->getFileName(), "Car.zip");
    file->drop();
}

TEST_F(NameTable, WorkingDirectoryEndingInSlash) {
    ASSERT_TRUE(fs->changeWorkingDirectoryTo(dir.path().c_str()));
    ASSERT_TRUE(Load(NameTableWriter().add("f001.dat", "Car.zip")));
    // Here the directory already brings the slash. Stripping it must leave "Car.zip", just as it
    // does for a directory without one.
    EXPECT_EQ(ReadName(dir.path() + "Car.zip"), "ABCDEFGHIJ");
}

TEST_F(NameTable, HeadShiftIsUndoneOnlyForTheFirstFourPositions) {
    ASSERT_TRUE(fs->changeWorkingDirectoryTo(root.c_str()));
    ASSERT_TRUE(Load(NameTableWriter().add("f001.dat", "Car.zip")));
    IReadFile* file = createReadFile("Car.zip");
    ASSERT_NE(file, nullptr);
    char buffer[10];
    ASSERT_TRUE(file->seek(2));
    // What counts is the position in the file, not in the read: of these 8 bytes only the first
    // two, at positions 2 and 3, are shifted back, and the other six are passed on as stored.
    ASSERT_EQ(file->read(buffer, 8), 8);
    EXPECT_EQ(std::string(buffer, 8), "CDEFGHIJ");
    ASSERT_TRUE(file->seek(4));
    // Starts just past the shifted head, so undoing a shift here would spoil "EF".
    ASSERT_EQ(file->read(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "EF");
    // A view carries the shift.
    file->seek(1);
    // Read to its end, the view gives the text from 'B' on: positions 1 to 3 are still restored,
    // though they are read through another object.
    IReadFile* view = file->createView(true);
    EXPECT_EQ(ReadAll(view), "BCDEFGHIJ");
    view->drop();
    file->drop();
}

TEST_F(NameTable, AsynchronousReadsUndoTheHeadShiftToo) {
    ASSERT_TRUE(fs->changeWorkingDirectoryTo(root.c_str()));
    ASSERT_TRUE(Load(NameTableWriter().add("f001.dat", "Car.zip")));
    auto* file = static_cast<CReadFile*>(createReadFile("Car.zip"));
    ASSERT_NE(file, nullptr);
    struct Case {
        std::int32_t position;
        std::uint32_t count;
        const char* text;
    };
    // The reads cover the whole head and two bytes more, half the head and two bytes more, the
    // last shifted byte alone, and nothing of the head.
    const Case cases[] = {{0, 6, "ABCDEF"}, {2, 4, "CDEF"}, {3, 1, "D"}, {4, 3, "EFG"}};
    char buffers[4][8] = {};
    // Each request has its own buffer because all four can be pending at once.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(file->readAsyncAt(buffers[i], cases[i].count, cases[i].position, nullptr, nullptr));
    // With null callbacks, this wait is the only sign that the buffers are filled.
    CAsyncReadQueue::instance().waitIdle();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::string(buffers[i], cases[i].count), cases[i].text) << "at " << cases[i].position;
    file->drop();
}

TEST_F(NameTable, BadTableIsRefusedAndLaterLinesReplaceEarlierOnes) {
    ASSERT_TRUE(fs->changeWorkingDirectoryTo(root.c_str()));
    EXPECT_FALSE(Load(NameTableWriter().add("f001.dat", "Car.zip").withTrailer("#XXXX#")));
    EXPECT_FALSE(Load(NameTableWriter().add("f001.dat", "Car.zip"), 0x11)); // wrong key
    EXPECT_FALSE(fs->addFileNameTable("missing.dat", NameTableWriter::GameKey(), ""));
    // Three bytes cannot even hold the six-byte trailer.
    testsupport::WriteFile(dir.file("short.dat"), std::string("abc"));
    EXPECT_FALSE(fs->addFileNameTable("short.dat", NameTableWriter::GameKey(), ""));
    // None of the four refused tables may leave entries behind.
    EXPECT_EQ(fileNameTableSize(), 0u);

    ASSERT_TRUE(Load(NameTableWriter().add("f002.dat", "Car.zip").add("f001.dat", "Car.zip")));
    // f002.dat holds "xy", so this text proves that the second line won.
    EXPECT_EQ(ReadName("Car.zip"), "ABCDEFGHIJ");
}

TEST_F(NameTable, ParsingStopsAtALineWithoutColonAndRefusesEscapingNames) {
    ASSERT_TRUE(fs->changeWorkingDirectoryTo(root.c_str()));
    // The order of the lines matters: all names expected to be found stand before the line without
    // a colon, and Two.bin stands after it. The table still loads, with what was read up to there.
    ASSERT_TRUE(Load(NameTableWriter()
                         .add("../outside.dat", "Up.bin")
                         .add("/etc/hostname", "Abs.bin")
                         .add("f001.dat", "")
                         .add("", "Empty.bin")
                         .add("f001.dat", "One.bin")
                         .add("C:x.dat", "Drive.bin")
                         .addLine("no colon here\n")
                         .add("f002.dat", "Two.bin")));
    // A stored name that climbs out with "../" or starts at the root loses its own line only;
    // One.bin further down is still found.
    EXPECT_EQ(findInFileNameTable("Up.bin"), nullptr);
    EXPECT_EQ(findInFileNameTable("Abs.bin"), nullptr);
    // Empty names are table entries like any other.
    ASSERT_NE(findInFileNameTable(""), nullptr);
    EXPECT_EQ(*findInFileNameTable(""), "f001.dat");
    ASSERT_NE(findInFileNameTable("Empty.bin"), nullptr);
    EXPECT_EQ(*findInFileNameTable("Empty.bin"), "");
    ASSERT_NE(findInFileNameTable("One.bin"), nullptr);
    // The stored name ends at the first ':'.
    ASSERT_NE(findInFileNameTable("x.dat:Drive.bin"), nullptr);
    // "C:x.dat:Drive.bin" splits into "C" and "x.dat:Drive.bin", so the drive letter alone becomes
    // the stored name.
    EXPECT_EQ(*findInFileNameTable("x.dat:Drive.bin"), "C");
    EXPECT_EQ(findInFileNameTable("Two.bin"), nullptr);
}

TEST_F(NameTable, PrefixIsPutInFrontOfStoredNames) {
    ASSERT_TRUE(fs->changeWorkingDirectoryTo(root.c_str()));
    testsupport::WriteFile(dir.file("sub/f009.dat"), NameTableWriter::StoredContent(Bytes("PREFIXED")));
    // Written and loaded by hand because Load() has no parameter for the prefix. The table lists
    // only "f009.dat"; "sub/" in front of it leads to the file.
    NameTableWriter().add("f009.dat", "Pre.bin").writeTo(dir.file("file000000.dat"), NameTableWriter::GameKey());
    ASSERT_TRUE(fs->addFileNameTable("file000000.dat", NameTableWriter::GameKey(), "sub/"));
    EXPECT_EQ(ReadName("Pre.bin"), "PREFIXED");
}

TEST_F(NameTable, WithoutTableNamesAreNotConverted) {
    ASSERT_TRUE(fs->changeWorkingDirectoryTo(root.c_str()));
    // On Linux a backslash is an ordinary character, so this is one file name and not a file in a
    // folder "a". Turning it into a slash would miss the file.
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
    // Looks at the buffer itself, since getWorkingDirectory() may refresh it and so hide a path
    // left there by the failed change.
    EXPECT_STREQ(workingDirectoryBuffer(), root.c_str());
    const std::string tooLong(2000, 'a');
    EXPECT_FALSE(fs->changeWorkingDirectoryTo(tooLong.c_str()));
    EXPECT_STREQ(workingDirectoryBuffer(), root.c_str());
    // A relative path stays as passed until the next refresh.
    testsupport::WriteFile(dir.file("inner/x.txt"), std::string("x"));
    ASSERT_TRUE(fs->changeWorkingDirectoryTo("inner"));
    // Has to be checked before getWorkingDirectory(), whose refresh gives the full path.
    EXPECT_STREQ(workingDirectoryBuffer(), "inner");
    EXPECT_STREQ(fs->getWorkingDirectory(), (root + "/inner").c_str());
}
