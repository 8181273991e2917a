// The in-memory write file and the stored-zip writer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "IoTestSupport.h"
#include "support/TestSupport.h"
#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/io/CMemoryWriteFile.h"
#include "zorvex/io/CZipReader.h"
#include "zorvex/io/CZipWriter.h"

namespace {

using zorvex::io::CMemoryWriteFile;
using zorvex::io::CZipWriter;

// Checks the in-memory write file and the zip writer down to single bytes. The first tests drive
// seeks and writes and look at the position, the size and the zeros that fill gaps. The later ones
// build archives, mostly through Zip, and read header fields at fixed offsets with U32At and
// U16At, which combine little-endian bytes and do no bounds check, so a test asserts the archive's
// size first where it matters. One archive is also read back by the zip reader and tested by the
// system's unzip.
std::uint32_t U32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}
std::uint16_t U16At(const std::vector<std::uint8_t>& b, std::size_t at) { return std::uint16_t(b[at] | (b[at + 1] << 8)); }

struct Member {
    std::string name;
    std::string data;
};

std::vector<std::uint8_t> Zip(const std::vector<Member>& members) {
    CMemoryWriteFile out(0);
    {
        // Nothing here calls a finishing method, so the writer's scope has to end before the bytes
        // are copied out, while the file it writes to is still alive.
        CZipWriter writer(&out);
        for (const Member& m : members) writer.addFile(m.name.c_str(), m.data.data(), std::uint32_t(m.data.size()));
    }
    return {out.getData(), out.getData() + out.getSize()};
}

TEST(MemoryWriteFile, WritesAndSeeksGrowWithZeros) {
    CMemoryWriteFile file(4);
    EXPECT_EQ(file.getSize(), 0u);
    EXPECT_STREQ(file.getFileName(), "<memory>");
    EXPECT_STREQ(file.getFullPath(), "<memory>");
    EXPECT_EQ(file.write("0123456789", 10), 10);
    // Relative to position 10 this lands on 2, so the four letters replace bytes 2 to 5, leave the
    // position at 6 and keep the size at 10.
    EXPECT_TRUE(file.seek(-8, true));
    EXPECT_EQ(file.write("abcd", 4), 4);
    EXPECT_EQ(file.getSize(), 10u);
    EXPECT_EQ(file.getPos(), 6);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.getData()), 10), "01abcd6789");

    CMemoryWriteFile empty(0);
    // A seek past the end makes the target byte itself exist: position 10 gives size 11.
    EXPECT_TRUE(empty.seek(10, true));
    EXPECT_EQ(empty.getPos(), 10);
    ASSERT_EQ(empty.getSize(), 11u);
    for (std::uint32_t i = 0; i < 11; ++i) EXPECT_EQ(empty.getData()[i], 0) << i;
    // A relative seek that would pass the start stops at 0 and still succeeds.
    EXPECT_TRUE(empty.seek(-100, true));
    EXPECT_EQ(empty.getPos(), 0);
}

TEST(MemoryWriteFile, GapsReadZeroWithinAndBeyondTheCapacity) {
    // Grown inside the reserved bytes, then past them (a new array).
    CMemoryWriteFile file(64);
    const std::vector<std::uint8_t> full(48, 0xAB);
    file.write(full.data(), 8);
    // The first write ends at 8, so this gap lies inside the 64 reserved bytes, while the seek to
    // 300 goes past them. The last write covers 300 to 347, hence size 348.
    EXPECT_TRUE(file.seek(40));
    file.write(full.data(), 8);
    EXPECT_TRUE(file.seek(300));
    file.write(full.data(), 48);
    ASSERT_EQ(file.getSize(), 348u);
    for (std::uint32_t i = 0; i < 348; ++i)
        EXPECT_EQ(file.getData()[i], (i < 8 || (i >= 40 && i < 48) || i >= 300) ? 0xAB : 0) << i;
}

TEST(MemoryWriteFile, AbsoluteSeekSetsThePosition) {
    CMemoryWriteFile file(0);
    file.write("abcdef", 6);
    EXPECT_TRUE(file.seek(2));
    EXPECT_EQ(file.getPos(), 2);
    file.write("X", 1);
    EXPECT_EQ(file.getSize(), 6u);
    EXPECT_EQ(file.getData()[2], 'X');
    EXPECT_TRUE(file.seek(20));
    EXPECT_EQ(file.getPos(), 20);
    EXPECT_EQ(file.getSize(), 21u);
    // The seek to 20 has already counted this byte, so writing it leaves the size at 21.
    file.write("Y", 1);
    EXPECT_EQ(file.getSize(), 21u);
    EXPECT_EQ(file.getData()[20], 'Y');
    EXPECT_EQ(file.getData()[10], 0);
}

TEST(MemoryWriteFile, SeekToTheEndKeepsTheSize) {
    // Patching a header and going back to the end adds no byte.
    CMemoryWriteFile file(0);
    file.write("headbody", 8);
    EXPECT_TRUE(file.seek(0));
    file.write("HEAD", 4);
    // Position 8 equals the size; only a position beyond the size grows the file.
    EXPECT_TRUE(file.seek(8));
    EXPECT_EQ(file.getPos(), 8);
    EXPECT_TRUE(file.seek(0, true));
    EXPECT_EQ(file.getSize(), 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.getData()), 8), "HEADbody");
    CMemoryWriteFile empty(0);
    EXPECT_TRUE(empty.seek(0, true));
    EXPECT_TRUE(empty.seek(0));
    EXPECT_EQ(empty.getSize(), 0u);
}

TEST(ZipWriter, NoMemberWritesOnlyTheEndRecord) {
    const std::vector<std::uint8_t> zip = Zip({});
    // An end record without a comment takes 22 bytes. Offsets 8 and 10 hold the member counts, 12
    // the directory's size and 16 its offset.
    ASSERT_EQ(zip.size(), 22u);
    EXPECT_EQ(U32At(zip, 0), 0x06054b50u);
    EXPECT_EQ(U16At(zip, 8), 0);
    EXPECT_EQ(U16At(zip, 10), 0);
    EXPECT_EQ(U32At(zip, 12), 0u);
    EXPECT_EQ(U32At(zip, 16), 0u);
}

TEST(ZipWriter, LayoutOfThreeMembers) {
    const std::vector<std::uint8_t> zip = Zip({{"a", "12345"}, {"bc", ""}, {"def", "xy"}});
    // A local header takes 30 bytes plus name and data: 30+1+5 = 36, 30+2+0 = 32 and 30+3+2 = 35,
    // so the members start at 0, 36 and 68 and end at 103. The directory takes 3 * 46 + 6 name
    // bytes = 144.
    ASSERT_EQ(zip.size(), 103u + 144u + 22u);
    const std::size_t locals[] = {0, 36, 68};
    for (std::size_t at : locals) {
        EXPECT_EQ(U32At(zip, at), 0x04034b50u) << at;
        EXPECT_EQ(U16At(zip, at + 4), 10) << at;
        EXPECT_EQ(U16At(zip, at + 8), 0) << at;
    }
    // The empty member: CRC and sizes 0.
    EXPECT_EQ(U32At(zip, 36 + 14), 0u);
    EXPECT_EQ(U32At(zip, 36 + 18), 0u);
    EXPECT_EQ(U32At(zip, 0 + 14), 0xCBF53A1Cu);
    const std::size_t end = zip.size() - 22;
    EXPECT_EQ(U32At(zip, end), 0x06054b50u);
    EXPECT_EQ(U16At(zip, end + 8), 3);
    EXPECT_EQ(U16At(zip, end + 10), 3);
    EXPECT_EQ(U32At(zip, end + 12), 144u);
    EXPECT_EQ(U32At(zip, end + 16), 103u);
    // Directory records point at their local headers.
    std::size_t at = 103;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(U32At(zip, at), 0x02014b50u);
        EXPECT_EQ(U32At(zip, at + 42), locals[i]);
        // A record is 46 bytes plus the name, whose length is at offset 28; this step relies on
        // empty extra and comment fields.
        at += 46 + U16At(zip, at + 28);
    }
    // Both headers carry the same fixed stamp.
    EXPECT_EQ(U16At(zip, 12), U16At(zip, 103 + 14));
}

TEST(ZipWriter, ArchivesReadBackAndPassUnzip) {
    const std::vector<Member> members = {{"header.bin", std::string(44, 'h')}, {"empty", ""}, {"dir/x.bin", "payload"}};
    std::vector<std::uint8_t> zip = Zip(members);

    zorvex::io::IReadFile* file =
        new zorvex::io::CMemoryReadFile(zip.data(), std::int32_t(zip.size()), "p.zip", false);
    {
        // The reader goes out of scope before the file it reads from is dropped.
        zorvex::io::CZipReader reader(file, false, false);
        ASSERT_EQ(reader.getFileCount(), 3u);
        for (const Member& m : members) EXPECT_EQ(iotest::TakeText(reader.openFile(m.name.c_str())), m.data) << m.name;
    }
    file->drop();

    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFile(dir.file("p.zip"), zip));
    // The -t option tests the members without extracting them, and exit status 0 means no error
    // was found. The machine running the test needs unzip on its path.
    const std::string command = "unzip -tqq '" + dir.file("p.zip") + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(ZipWriter, AddsAWholeReadFile) {
    std::string text = "from a read file";
    zorvex::io::IReadFile* source = new zorvex::io::CMemoryReadFile(text.data(), std::int32_t(text.size()), "s", false);
    CMemoryWriteFile out(0);
    {
        CZipWriter writer(&out);
        writer.addFile("s.txt", source);
    }
    source->drop();
    // Offset 22 of the first local header is the uncompressed size, here the 16 characters of the
    // text.
    EXPECT_EQ(U32At({out.getData(), out.getData() + out.getSize()}, 22), text.size());
}

} // namespace
