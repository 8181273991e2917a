// Pak archives.
#include <gtest/gtest.h>

#include <cstring>

#include "IoTestSupport.h"
#include "support/PakWriter.h"
#include "zorvex/core/memory.h"
#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/io/CPakReader.h"

using namespace zorvex::io;
using iotest::ReadAll;
using testsupport::PakWriter;

namespace {

CPakReader* MakePak(const std::vector<std::uint8_t>& bytes, bool ignoreCase, bool ignorePaths) {
    IReadFile* file = iotest::OwnedMemoryFile(bytes, "test.pak");
    CPakReader* pak = new CPakReader(file, ignoreCase, ignorePaths);
    file->drop();
    return pak;
}

std::string Open(CPakReader* pak, const char* name) { return iotest::TakeText(pak->openFile(name)); }

} // namespace

TEST(PakReader, LookupRulesFollowTheFlags) {
    const auto bytes =
        PakWriter().add("maps/e1m1.bsp", "level").add("Sound/Jump.WAV", "jump").add("x", "short").bytes();
    struct Case {
        bool ignoreCase, ignorePaths;
        const char* name;
        const char* expected;
    };
    // With paths ignored just the base name counts, so "other/e1m1.bsp" finds maps/e1m1.bsp; with
    // paths kept the whole name must match, and a bare "e1m1.bsp" misses.
    const Case cases[] = {
        {false, true, "e1m1.bsp", "level"},
        {false, true, "other/e1m1.bsp", "level"},
        {false, false, "maps/e1m1.bsp", "level"},
        {false, false, "e1m1.bsp", "<none>"},
        {true, true, "JUMP.wav", "jump"},
        {true, false, "sound/jump.wav", "jump"},
        {false, false, "sound/jump.wav", "<none>"},
        {false, false, "x", "short"},
    };
    for (const Case& c : cases) {
        CPakReader* pak = MakePak(bytes, c.ignoreCase, c.ignorePaths);
        EXPECT_EQ(Open(pak, c.name), c.expected) << c.name;
        pak->drop();
    }
}

TEST(PakReader, DirectoryEntriesAndNames) {
    // 56 characters fill the whole name field of an entry and leave no room for a terminating
    // zero, so the reader must stop at the field's end.
    const std::string name56(56, 'L');
    const auto bytes = PakWriter()
                           .add("Long/Folder/name.txt", "first")
                           .add("a/b", "second") // shorter name after a longer one
                           .add(name56, "fifty-six")
                           .withDirectorySlack(36) // not a whole entry: ignored
                           .bytes();
    CPakReader* pak = MakePak(bytes, false, true);
    ASSERT_EQ(pak->getFileCount(), 3u);
    EXPECT_EQ(Open(pak, name56.c_str()), "fifty-six");
    // The lookup goes by "b" alone, while the entry still keeps its folder and full name.
    // Leftovers of the longer name before it must not show.
    const SPakFileEntry* b = pak->getFileInfo(static_cast<std::uint32_t>(pak->findFile("b")));
    EXPECT_EQ(b->path, "a/");
    EXPECT_EQ(b->pakFileName, "a/b");
    IReadFile* member = pak->openFile("name.txt");
    ASSERT_NE(member, nullptr);
    EXPECT_STREQ(member->getFileName(), "name.txt");
    EXPECT_STREQ(member->getFullPath(), "test.pak/name.txt");
    pak->drop(); // member files outlive the archive
    EXPECT_EQ(ReadAll(member), "first");
    member->drop();
}

TEST(PakReader, HeaderAndDirectoryAreChecked) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::uint32_t members;
    };
    std::vector<std::uint8_t> shortDirectory = PakWriter().add("a", "a").bytes();
    // Bytes 4 to 7 hold the directory offset and 8 to 11 its length, lowest byte first. An entry
    // takes 64 bytes, so 63 leaves none.
    shortDirectory[8] = 63; // directory length below one entry
    std::vector<std::uint8_t> farDirectory = PakWriter().add("a", "a").bytes();
    farDirectory[7] = 0x70; // directory offset far past the end
    std::vector<std::uint8_t> longDirectory = PakWriter().add("a", "a").bytes();
    // Sets the top length byte, giving 0x40000000 and more. The one real entry is still read.
    longDirectory[11] = 0x40; // a directory length of a gigabyte
    // A 'P' first or an 'A' second is enough for the tag; "ZIP!" has neither. A member reaching
    // past the end is left out without losing the good one after it.
    const Case cases[] = {
        {"tag PACK", PakWriter().add("a", "a").bytes(), 1},
        {"tag Pxxx", PakWriter().withTag("Pxxx").add("a", "a").bytes(), 1},
        {"tag xAxx", PakWriter().withTag("xAxx").add("a", "a").bytes(), 1},
        {"tag ZIP!", PakWriter().withTag("ZIP!").add("a", "a").bytes(), 0},
        {"directory below one entry", shortDirectory, 0},
        {"directory past the end", farDirectory, 0},
        {"directory longer than the file", longDirectory, 1},
        {"member past the end", PakWriter().addEntry("bad", 5, 1000).add("good", "g").bytes(), 1},
        {"empty file", {}, 0},
    };
    for (const Case& c : cases) {
        CPakReader* pak = MakePak(c.bytes, true, true);
        EXPECT_EQ(pak->getFileCount(), c.members) << c.what;
        pak->drop();
    }
}

TEST(PakReader, DeletePathFromFilename) {
    // A separator at the very start does not count, so "/root" stays whole.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"a/b/c.txt", "c.txt"}, {"a\\b.txt", "b.txt"}, {"/root", "/root"}, {"plain", "plain"}};
    for (const auto& c : cases) {
        zorvex::core::stringc name = c.in;
        CPakReader::deletePathFromFilename(name);
        EXPECT_EQ(name, c.out);
    }
}
