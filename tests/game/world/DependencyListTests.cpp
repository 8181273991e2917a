// The texture dependency lists of scene archives: line splitting, the ".tga"
// filter, long lines and the archive wrapping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ZipWriter.h"
#include "world/DependencyList.h"
#include "zorvex/io/CMemoryReadFile.h"

namespace {

// Feeds texture dependency lists from memory to the readers. Plain text goes to the line reader,
// which keeps the lines containing ".tga", and zip bytes go to the archive reader, which first
// finds the list among the members. Both helpers keep the bytes in a local vector that outlives
// the file object and drop the file before returning the names.
std::vector<std::string> ReadList(const std::string& text) {
    std::vector<char> bytes(text.begin(), text.end());
    auto* file = new zorvex::io::CMemoryReadFile(bytes.data(), static_cast<std::int32_t>(bytes.size()),
                                                 "dependancies.txt", false);
    std::vector<std::string> names;
    world::ReadDependencyLines(file, names);
    file->drop();
    return names;
}

std::vector<std::string> ReadArchive(const std::vector<std::uint8_t>& zip, std::uint32_t poolSize = 0) {
    std::vector<std::uint8_t> bytes = zip;
    auto* file = new zorvex::io::CMemoryReadFile(bytes.data(), static_cast<std::int32_t>(bytes.size()),
                                                 "scene.zip", false);
    std::vector<std::string> names;
    world::ReadDependencyArchive(file, names, poolSize);
    file->drop();
    return names;
}

TEST(DependencyList, KeepsLinesNamingTgaTexturesCaseSensitively) {
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a.tga\r\nreadme\r\nb.TGA\r\nc.tga\r\n", {"a.tga", "c.tga"}},
        {"x.tga\nx.tga\n", {"x.tga", "x.tga"}},
        {"road.tga.bak\n\n\nsky.tga", {"road.tga.bak", "sky.tga"}},
        {"", {}},
        {"\r\r\r", {}},
    };
    // The match is case-sensitive and may sit anywhere in the line: "b.TGA" is left out,
    // "road.tga.bak" stays. Duplicates are kept, and empty lines give no names.
    for (const Case& c : cases) EXPECT_EQ(ReadList(c.text), c.expected) << c.text;
}

TEST(DependencyList, LongLinesAreCutAndTheRestReadsAsTheNextLine) {
    // Fills the line limit exactly, so the first piece holds no ".tga" and is left out, while the
    // rest is read as "tail.tga".
    const std::string head(world::kDependencyLineLength, 'a');
    const std::vector<std::string> names = ReadList(head + "tail.tga\n" + std::string(505, 'b') + ".tga\n");
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "tail.tga");
    // 505 + 4 = 509 characters still fit into one line.
    EXPECT_EQ(names[1].size(), 509u);
}

TEST(DependencyList, ReadTextLineStopsAtTheBufferAndReportsTheEnd) {
    char text[] = "abcdef\nxy";
    // The length 9 leaves out the terminating zero of the array.
    auto* file = new zorvex::io::CMemoryReadFile(text, 9, "t", false);
    // Room for three characters and the terminator, so "abcdef" takes two reads.
    char line[4];
    ASSERT_TRUE(world::ReadTextLine(file, line, sizeof line));
    EXPECT_STREQ(line, "abc");
    ASSERT_TRUE(world::ReadTextLine(file, line, sizeof line));
    EXPECT_STREQ(line, "def");
    ASSERT_TRUE(world::ReadTextLine(file, line, sizeof line));
    // The second read filled the buffer just before the newline, so the newline alone is left and
    // reads as an empty line.
    EXPECT_STREQ(line, "");
    ASSERT_TRUE(world::ReadTextLine(file, line, sizeof line));
    EXPECT_STREQ(line, "xy");
    EXPECT_FALSE(world::ReadTextLine(file, line, sizeof line));
    EXPECT_STREQ(line, "");
    file->drop();
}

TEST(DependencyList, ArchivesGiveTheirMembersListOrNothing) {
    testsupport::ZipWriter zip;
    zip.addStored("Scene.bdae", std::string("not read"));
    // The list is found in a folder and in capitals too.
    zip.addDeflated("Folder/DEPENDANCIES.TXT", std::string("a.tga\nb.png\nc.tga\n"));
    // A track's list is read with a reader pool, which serves a stored
    // member through the pool's reader.
    testsupport::ZipWriter stored;
    stored.addStored("Scene.bdae", std::string("not read"));
    stored.addStored("dependancies.txt", std::string("road.tga\r\nsky.tga\r\n"));
    for (const std::uint32_t pool : {0u, 1u}) {
        EXPECT_EQ(ReadArchive(zip.bytes(), pool), (std::vector<std::string>{"a.tga", "c.tga"})) << pool;
        EXPECT_EQ(ReadArchive(stored.bytes(), pool), (std::vector<std::string>{"road.tga", "sky.tga"})) << pool;
    }

    testsupport::ZipWriter without;
    // The ".tga" text stands in another member, so it does not count as a list.
    without.addStored("Scene.bdae", std::string("x.tga\n"));
    EXPECT_TRUE(ReadArchive(without.bytes()).empty());
    EXPECT_TRUE(ReadArchive({'n', 'o', 't', ' ', 'z', 'i', 'p'}).empty());

    std::vector<std::string> names;
    // A null file is accepted and adds no names.
    world::ReadDependencyArchive(nullptr, names);
    EXPECT_TRUE(names.empty());
}

} // namespace
