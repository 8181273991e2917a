// The sound engine's file system: callbacks, directory prefix, zip members.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qan/QanFileSystem.h"
#include "support/TestSupport.h"
#include "support/ZipWriter.h"

namespace {

using testsupport::TempDir;
using testsupport::ZipWriter;

// Checks how names turn into open files, on disk through the replaceable QanFileCallbacks table
// and inside zip archives that ZipWriter builds in a temporary directory. The fixture makes a new
// singleton for each test and puts RecordingOpen in front of the stdio open callback, so g_opened
// shows which paths reached the disk layer. Archive tests attach a file with flags for case, path
// and search order, then open members by name or query them with FindFile. The path helpers and
// the bare disk file are tested without the fixture.
std::vector<std::string> g_opened;
void* (*g_stdioOpen)(const char*, int) = nullptr;

// The path is noted before the real open runs, so failed opens are recorded too. SetUp must have
// filled g_stdioOpen first.
void* RecordingOpen(const char* path, int mode)
{
    g_opened.emplace_back(path);
    return g_stdioOpen(path, mode);
}

// Values rise by one and wrap at 256, so a read from a wrong offset shows up as wrong bytes:
// Bytes(300, 7) reaches 255 at index 248 and 0 at index 249.
std::vector<std::uint8_t> Bytes(std::size_t count, std::uint8_t first)
{
    std::vector<std::uint8_t> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>(first + i);
    return out;
}

// A fresh file system with stdio callbacks and an open callback that
// records the paths it is asked for.
class QanFileSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QanFileSystem::DestroyInstance();
        fs = QanFileSystem::GetInstance();
        // By now the table must hold the stdio callback again. Saving RecordingOpen itself here
        // would make it call itself without end.
        g_stdioOpen = QanFileCallbacks.open;
        QanFileCallbacks.open = &RecordingOpen;
        g_opened.clear();
    }
    void TearDown() override { QanFileSystem::DestroyInstance(); }

    std::vector<std::uint8_t> ReadWhole(QanFile* file)
    {
        std::vector<std::uint8_t> out;
        // 37 does not divide the 100-byte member, so the loop also meets a short read: 37, 37, 26,
        // then 0 ends it.
        std::uint8_t buffer[37];
        int n;
        while ((n = file->Read(buffer, 1, sizeof(buffer))) > 0)
            out.insert(out.end(), buffer, buffer + n);
        return out;
    }

    // An archive holding a 100-byte stored member Sfx/Horn.wav.
    std::string HornArchive(const std::string& name = "sounds.zip")
    {
        const std::string path = dir.file(name);
        ZipWriter()
            .addStored("readme.txt", "first member")
            .addStored("Sfx/Horn.wav", Bytes(100, 0))
            .addDeflated("Sfx/packed.wav", Bytes(300, 7))
            .writeTo(path);
        return path;
    }

    // TearDown runs before the members are destroyed, so the file system goes while this directory
    // object still exists.
    TempDir dir;
    QanFileSystem* fs = nullptr;
};

// The prefix is joined by plain concatenation: no separator is added, so "Audio" gives
// "Audioengine.wav".
TEST_F(QanFileSystemTest, DirectoryOnTopOfTheStackPrefixesNamesAsIs)
{
    struct Case {
        const char* directory;
        const char* asked;
    } cases[] = {{"Audio/", "Audio/engine.wav"}, {"Audio", "Audioengine.wav"}};
    for (const Case& c : cases) {
        g_opened.clear();
        ASSERT_EQ(fs->PushDirectory(c.directory), 0);
        // The open fails for want of such a file, yet the callback has already recorded the one
        // path that was tried.
        EXPECT_EQ(fs->Open("engine.wav", 6), nullptr);
        ASSERT_EQ(g_opened.size(), 1u);
        EXPECT_EQ(g_opened[0], c.asked);
        // Removing the only entry also gives -1, so this result cannot be told from that of an
        // empty stack.
        EXPECT_EQ(fs->PopDirectory(), -1);
    }
    EXPECT_EQ(fs->PopDirectory(), -1); // empty stack: nothing to remove
    EXPECT_EQ(fs->PushDirectory(nullptr), -1);

    // Only the most recent entry counts.
    fs->PushDirectory("a/");
    fs->PushDirectory("b/");
    g_opened.clear();
    fs->Open("x", 6);
    EXPECT_EQ(g_opened, std::vector<std::string>{"b/x"});
}

TEST_F(QanFileSystemTest, StdioModesOpenByIndexAndRejectOthers)
{
    // The loop goes one step past each end of the valid range 0 to 11.
    for (int mode = -1; mode <= 12; ++mode) {
        // Each mode gets its own existing file: reading modes need one to open, and a truncating
        // mode must not spoil the next case.
        const std::string path = dir.file("mode" + std::to_string(mode));
        testsupport::WriteFile(path, std::string("abc"));
        QanFile* file = fs->Open(path.c_str(), mode);
        const bool valid = mode >= 0 && mode <= 11;
        EXPECT_EQ(file != nullptr, valid) << "mode " << mode;
        if (file) {
            EXPECT_EQ(fs->Close(file), 0);
        }
    }
    EXPECT_EQ(fs->Close(nullptr), -1);

    // Mode 7 ("wb") writes through the write callback; mode 6 reads it back.
    const std::string path = dir.file("written.bin");
    QanFile* out = fs->Open(path.c_str(), 7);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Write("hello", 1, 5), 5);
    // Closing flushes what stdio still buffers, so the reopened file holds all five bytes.
    fs->Close(out);
    QanFile* in = fs->Open(path.c_str(), 6);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(ReadWhole(in), (std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(in->Seek(0, 2), 0);
    EXPECT_EQ(in->Tell(), 5);
    fs->Close(in);
}

TEST(QanDiskFileTest, MissingHandleOrCallbacksGiveFailures)
{
    // The table is global and this test has no fixture, so it must be put back for later tests.
    const QanFileCallbackTable saved = QanFileCallbacks;
    QanFileCallbacks = {};
    int dummy = 0;
    QanDiskFile withHandle(&dummy);
    QanDiskFile withoutHandle(nullptr);
    char buffer[4];
    for (QanDiskFile* file : {&withHandle, &withoutHandle}) {
        EXPECT_EQ(file->Read(buffer, 1, 4), 0);
        EXPECT_EQ(file->Write(buffer, 1, 4), 0);
        EXPECT_EQ(file->Seek(0, 0), -1);
        EXPECT_EQ(file->Tell(), -1);
    }
    QanFileCallbacks = saved;
}

TEST_F(QanFileSystemTest, ArchiveMemberFoundByCaseAndPathFreeName)
{
    const std::string archive = HornArchive();
    // The flags are, in order, ignore case, match without directories, and search the archive
    // before the disk.
    ASSERT_EQ(fs->AttachArchive(archive.c_str(), true, true, true), 0);
    EXPECT_EQ(fs->GetArchive()->GetFileCount(), 3);

    // The directories asked for do not exist in the archive; they are dropped from the request as
    // well as from the member names.
    for (const char* name : {"horn.wav", "HORN.WAV", "Other\\Dir\\Horn.wav", "x/y/horn.WAV"}) {
        QanFile* member = fs->Open(name, 6);
        ASSERT_NE(member, nullptr) << name;
        // Positions count from the member's first byte, not from the start of the archive.
        EXPECT_EQ(member->Tell(), 0);
        EXPECT_EQ(ReadWhole(member), Bytes(100, 0)) << name;
        EXPECT_EQ(member->Write("x", 1, 1), 0);
        fs->Close(member);
    }
    // A compressed member is listed but never opened.
    EXPECT_EQ(fs->Open("packed.wav", 6), nullptr);
    std::int32_t offset = 0;
    std::int32_t size = 0;
    // The count of 3 above includes this deflated member, but a lookup does not report it.
    EXPECT_FALSE(fs->GetArchive()->FindFile("packed.wav", &offset, &size));
    EXPECT_TRUE(fs->GetArchive()->FindFile("readme.txt", &offset, &size));
    EXPECT_EQ(size, 12);
}

TEST_F(QanFileSystemTest, ArchiveFirstDecidesBetweenMemberAndDiskFile)
{
    const std::string archive = HornArchive();
    const std::string disk = dir.file("horn.wav");
    testsupport::WriteFile(disk, std::string("disk"));
    struct Case {
        bool archiveFirst;
        // The sizes tell the sources apart: 100 bytes is the archive member, 4 is the text "disk".
        std::size_t size;
    } cases[] = {{true, 100}, {false, 4}};
    // The order of the cases matters: the last one leaves the archive attached as second choice,
    // which the check after the loop relies on.
    for (const Case& c : cases) {
        ASSERT_EQ(fs->AttachArchive(archive.c_str(), true, true, c.archiveFirst), 0);
        QanFile* file = fs->Open(disk.c_str(), 6);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(ReadWhole(file).size(), c.size) << "archive first " << c.archiveFirst;
        fs->Close(file);
    }
    // Archive second: a name the disk lacks still opens from the archive.
    QanFile* member = fs->Open(dir.file("sub/horn.wav").c_str(), 6);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(ReadWhole(member).size(), 100u);
    fs->Close(member);
}

TEST_F(QanFileSystemTest, MemberSeeksStayInsideTheMember)
{
    ASSERT_EQ(fs->AttachArchive(HornArchive().c_str(), true, true, true), 0);
    // A target past the end fails and stops at 100: from the end, +10 asks for 110. A target
    // before the start fails and leaves Tell at -1. An unknown origin such as 3 fails without
    // moving. The cases that start at -1 build on each other: 50, then 40, then 40 + 60 = 100,
    // then one too far.
    struct Case {
        int startAt; // −1: leave where the previous case left it
        int offset;
        int origin;
        int result;
        int tell;
    } cases[] = {
        {0, 0, 2, 0, 100},   {0, 10, 2, -1, 100}, {0, -101, 2, -1, -1}, {0, -100, 2, 0, 0},
        {0, 50, 0, 0, 50},   {-1, -10, 1, 0, 40}, {-1, 60, 1, 0, 100},   {-1, 1, 1, -1, 100},
        {0, 101, 0, -1, 100}, {0, -1, 0, -1, -1}, {0, 5, 3, -1, 0},
    };
    QanFile* member = fs->Open("horn.wav", 6);
    ASSERT_NE(member, nullptr);
    for (const Case& c : cases) {
        if (c.startAt >= 0) {
            ASSERT_EQ(member->Seek(c.startAt, 0), 0);
        }
        EXPECT_EQ(member->Seek(c.offset, c.origin), c.result) << c.offset << "," << c.origin;
        EXPECT_EQ(member->Tell(), c.tell) << c.offset << "," << c.origin;
    }
    // After a seek the next read starts there.
    ASSERT_EQ(member->Seek(90, 0), 0);
    std::uint8_t b = 0;
    EXPECT_EQ(member->Read(&b, 1, 1), 1);
    EXPECT_EQ(b, 90);
    // 4-byte elements, 10 asked, 6 bytes before the end: one element.
    ASSERT_EQ(member->Seek(94, 0), 0);
    std::uint8_t four[40];
    // Only whole elements are consumed: 6 ÷ 4 gives one, so the position moves from 94 to 98. The
    // 2 bytes left cannot fill another, and a zero element size also reads nothing.
    EXPECT_EQ(member->Read(four, 4, 10), 1);
    EXPECT_EQ(member->Tell(), 98);
    EXPECT_EQ(member->Read(four, 4, 10), 0);
    EXPECT_EQ(member->Read(four, 0, 10), 0);
    fs->Close(member);
}

TEST_F(QanFileSystemTest, SecondAttachReplacesTheFirstAndMissingLeavesNone)
{
    const std::string first = HornArchive("first.zip");
    const std::string second = dir.file("second.zip");
    ZipWriter().addStored("other.wav", Bytes(3, 1)).writeTo(second);
    ASSERT_EQ(fs->AttachArchive(first.c_str(), true, true, true), 0);
    ASSERT_EQ(fs->AttachArchive(second.c_str(), true, true, true), 0);
    EXPECT_EQ(fs->Open("horn.wav", 6), nullptr);
    QanFile* other = fs->Open("other.wav", 6);
    ASSERT_NE(other, nullptr);
    fs->Close(other);
    // A failed attach still drops the archive attached before it, so other.wav can no longer be
    // opened.
    EXPECT_EQ(fs->AttachArchive(dir.file("missing.zip").c_str(), true, true, true), -1);
    EXPECT_EQ(fs->GetArchive(), nullptr);
    EXPECT_EQ(fs->Open("other.wav", 6), nullptr);

    // A file that is not an archive attaches with no entries.
    testsupport::WriteFile(dir.file("plain.zip"), std::string("not a zip archive at all, just text"));
    ASSERT_EQ(fs->AttachArchive(dir.file("plain.zip").c_str(), false, false, false), 0);
    EXPECT_EQ(fs->GetArchive()->GetFileCount(), 0);
}

TEST_F(QanFileSystemTest, ScanKeepsPathsAndCaseUnlessAskedAndLaterMembersWin)
{
    const std::string path = dir.file("paths.zip");
    ZipWriter::Member alternate;
    alternate.name = "Sfx/Alt.wav";
    alternate.data = Bytes(7, 9);
    alternate.uncompressedSize = 7;
    alternate.signature = 0x05044C51;
    // The extra field lies between name and data. Were it not skipped, the data would begin with
    // these zeros instead of 9.
    alternate.extra = Bytes(5, 0);
    ZipWriter()
        .addStored("Sfx/Horn.wav", Bytes(10, 0))
        .addStored("Music/Horn.wav", Bytes(20, 0))
        .addRaw(alternate)
        .writeTo(path);

    ASSERT_EQ(fs->AttachArchive(path.c_str(), false, false, true), 0);
    QanZipArchive* zip = fs->GetArchive();
    std::int32_t offset = 0;
    std::int32_t size = 0;
    EXPECT_TRUE(zip->FindFile("Sfx/Horn.wav", &offset, &size));
    EXPECT_EQ(size, 10);
    EXPECT_FALSE(zip->FindFile("sfx/horn.wav", &offset, &size));
    EXPECT_FALSE(zip->FindFile("Horn.wav", &offset, &size));
    // The alternate signature is a member too; its extra field is skipped.
    ASSERT_TRUE(zip->FindFile("Sfx/Alt.wav", &offset, &size));
    QanFile* alt = fs->Open("Sfx/Alt.wav", 6);
    ASSERT_NE(alt, nullptr);
    EXPECT_EQ(ReadWhole(alt), Bytes(7, 9));
    fs->Close(alt);

    // By simple name the later member wins.
    ASSERT_EQ(fs->AttachArchive(path.c_str(), false, true, true), 0);
    ASSERT_TRUE(fs->GetArchive()->FindFile("Horn.wav", &offset, &size));
    EXPECT_EQ(size, 20);
    // Both Horn.wav members share one entry once directories are dropped; Alt.wav is the other.
    EXPECT_EQ(fs->GetArchive()->GetFileCount(), 2);
}

TEST_F(QanFileSystemTest, HeadersTheScanCannotHoldEndIt)
{
    struct Case {
        const char* what;
        ZipWriter::Member odd;
    };
    std::vector<Case> cases;
    ZipWriter::Member longName;
    longName.name = std::string(1024, 'n');
    cases.push_back({"name longer than 1023", longName});
    ZipWriter::Member hugeName;
    hugeName.name = "n.wav";
    // The header claims 32768 characters though the name has five; as a signed 16-bit number this
    // length would be negative.
    hugeName.rawNameLength = 0x8000;
    cases.push_back({"name length 32768", hugeName});
    ZipWriter::Member hugeExtra;
    hugeExtra.name = "e.wav";
    hugeExtra.rawExtraLength = 0xFFFF;
    cases.push_back({"extra length 65535", hugeExtra});
    ZipWriter::Member descriptor;
    descriptor.name = "d.wav";
    // Bit 3 of the zip flags means the sizes follow the data, so the local header alone cannot
    // tell where the next member starts.
    descriptor.flags = 8;
    descriptor.data = Bytes(16, 0);
    descriptor.uncompressedSize = 16;
    cases.push_back({"sizes after the data", descriptor});

    for (const Case& c : cases) {
        const std::string path = dir.file("odd.zip");
        // The ordinary members on either side show that the scan stops at the odd header instead
        // of skipping it, while entries found earlier stay usable.
        ZipWriter().addStored("before.wav", Bytes(4, 0)).addRaw(c.odd).addStored("after.wav", Bytes(4, 0)).writeTo(path);
        ASSERT_EQ(fs->AttachArchive(path.c_str(), true, true, true), 0) << c.what;
        QanZipArchive* zip = fs->GetArchive();
        EXPECT_EQ(zip->GetFileCount(), 1) << c.what;
        EXPECT_TRUE(zip->FindFile("before.wav", nullptr, nullptr)) << c.what;
        EXPECT_FALSE(zip->FindFile("after.wav", nullptr, nullptr)) << c.what;
    }
}

TEST(QanPathTest, GetDirectoryCopiesUpToTheLastSlashWhenItFits)
{
    // Capacity includes the terminator: "a/b/" needs 5, and with 4 the destination is left as it
    // was. A path without a forward slash fails too, but empties the destination. A backslash does
    // not count as a separator here.
    struct Case {
        const char* path;
        int capacity;
        int result;
        const char* text; // destination afterwards
    } cases[] = {
        {"a/b/c.wav", 5, 0, "a/b/"},  {"a/b/c.wav", 4, -1, "untouched"}, {"c.wav", 10, -1, ""},
        {"/c.wav", 2, 0, "/"},        {"a\\b.wav", 10, -1, ""},
    };
    for (const Case& c : cases) {
        char destination[16] = "untouched";
        EXPECT_EQ(QanGetDirectory(destination, c.capacity, c.path), c.result) << c.path << " " << c.capacity;
        EXPECT_STREQ(destination, c.text) << c.path << " " << c.capacity;
    }
    char destination[8];
    EXPECT_EQ(QanGetDirectory(nullptr, 8, "a/b"), -1);
    EXPECT_EQ(QanGetDirectory(destination, 8, nullptr), -1);
}

TEST(QanPathTest, StripDirectoryKeepsThePartAfterTheLastSeparator)
{
    // Either kind of slash counts, whichever comes last, but one at the very start does not, so
    // "/root.wav" stays whole. A trailing slash leaves an empty string.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"a/b\\c.wav", "c.wav"}, {"a\\b/c.wav", "c.wav"}, {"/root.wav", "/root.wav"},
                 {"\\root.wav", "\\root.wav"}, {"plain.wav", "plain.wav"}, {"dir/", ""}};
    for (const Case& c : cases) {
        char text[32];
        // The directory is stripped in place, so the literal must first be copied into a writable
        // buffer.
        std::strcpy(text, c.in);
        QanStripDirectory(text);
        EXPECT_STREQ(text, c.out) << c.in;
    }
    QanStripDirectory(nullptr);
}

} // namespace
