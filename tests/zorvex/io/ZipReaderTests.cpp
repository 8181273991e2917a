// Zip archives: scan, lookup rules, stored and deflated members, refused
// members and the reader pool.
#include <gtest/gtest.h>

#include <cstring>

#include "IoTestSupport.h"
#include "support/TestSupport.h"
#include "support/ZipWriter.h"
#include "zorvex/core/memory.h"
#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/io/CReadFile.h"
#include "zorvex/io/CZipReader.h"

using namespace zorvex::io;
using iotest::Bytes;
using iotest::ReadAll;
using testsupport::ZipWriter;

namespace {

// An archive over an in-memory copy of the bytes.
CZipReader* MakeZip(const std::vector<std::uint8_t>& bytes, bool ignoreCase, bool ignorePaths,
                    std::uint32_t pool = 0) {
    IReadFile* file = iotest::OwnedMemoryFile(bytes, "test.zip");
    CZipReader* zip = new CZipReader(file, ignoreCase, ignorePaths, pool);
    file->drop();
    return zip;
}

std::string Open(CZipReader* zip, const char* name) { return iotest::TakeText(zip->openFile(name)); }

} // namespace

TEST(ZipReader, LookupRulesFollowTheFlags) {
    const auto bytes = ZipWriter()
                           .addStored("Tex/Wheel.tga", "tex-wheel")
                           .addDeflated("Cars/Red/Body.TGA", std::string(500, 'b'))
                           .addStored("Tex\\Back.tga", "backslash")
                           .addStored("top.txt", "top")
                           .bytes();
    struct Case {
        bool ignoreCase, ignorePaths;
        const char* name;
        std::string expected;
    };
    const Case cases[] = {
        {true, true, "CARS/Red/Body.TGA", std::string(500, 'b')},
        {true, true, "other\\folder\\body.tga", std::string(500, 'b')},
        {true, true, "wheel.tga", "tex-wheel"},
        {true, true, "Tex\\Back.tga", "<none>"}, // stored with '\\': lookup name keeps it
        {true, true, "tex\\back.tga", "<none>"},
        {true, true, "/top.txt", "<none>"}, // a leading separator stays
        {false, false, "Tex/Wheel.tga", "tex-wheel"},
        {false, false, "Wheel.tga", "<none>"},
        {false, false, "tex/wheel.tga", "<none>"},
        {false, false, "Tex\\Back.tga", "backslash"},
        {false, false, "Tex/Back.tga", "<none>"},
        {false, true, "x/Wheel.tga", "tex-wheel"},
        {false, true, "x/wheel.tga", "<none>"},
        {true, false, "tex/wheel.tga", "tex-wheel"},
    };
    for (const Case& c : cases) {
        CZipReader* zip = MakeZip(bytes, c.ignoreCase, c.ignorePaths);
        EXPECT_EQ(zip->getFileCount(), 4u);
        EXPECT_EQ(Open(zip, c.name), c.expected) << c.name << " case " << c.ignoreCase << " paths " << c.ignorePaths;
        zip->drop();
    }
}

// A name whose only '/' leads it keeps the whole name as its lookup name and
// has no folder; that includes a name that is only "/".
TEST(ZipReader, OnlyALeadingSlashKeepsTheWholeName) {
    const auto bytes = ZipWriter().addStored("/", "root").addStored("/Lead.txt", "lead").addStored("a/b.txt", "b").bytes();
    for (bool ignorePaths : {true, false}) {
        CZipReader* zip = MakeZip(bytes, true, ignorePaths);
        ASSERT_EQ(zip->getFileCount(), 3u);
        for (std::uint32_t i = 0; i < 3; ++i) {
            const SZipFileEntry* entry = zip->getFileInfo(i);
            if (entry->zipFileName == "/" || entry->zipFileName == "/lead.txt") {
                EXPECT_EQ(entry->simpleFileName, entry->zipFileName) << ignorePaths;
                EXPECT_TRUE(entry->path.empty()) << entry->zipFileName.c_str();
            } else {
                EXPECT_EQ(entry->path, "a");
            }
        }
        EXPECT_EQ(Open(zip, "/"), "root") << ignorePaths;
        EXPECT_EQ(Open(zip, "/Lead.txt"), "lead") << ignorePaths;
        zip->drop();
    }
}

TEST(ZipReader, EntriesAreSortedAndEqualNamesResolveByTheHeapSort) {
    const auto bytes = ZipWriter()
                           .addStored("Tex/Wheel.TGA", "first")
                           .addStored("b.txt", "b")
                           .addStored("wheel.tga", "second")
                           .addStored("a.txt", "a")
                           .addStored("", "nameless")
                           .bytes();
    CZipReader* zip = MakeZip(bytes, true, true);
    ASSERT_EQ(zip->getFileCount(), 5u);
    for (std::uint32_t i = 1; i < zip->getFileCount(); ++i)
        EXPECT_LE(zip->getFileInfo(i - 1)->simpleFileName, zip->getFileInfo(i)->simpleFileName);
    EXPECT_EQ(zip->getFileInfo(0)->simpleFileName, ""); // name length 0: empty lookup name
    const std::int32_t found = zip->findFile("WHEEL.tga");
    ASSERT_GE(found, 0);
    // The first of the equal names in the sorted table wins; with this input
    // order the heap sort puts the member stored as "wheel.tga" first.
    EXPECT_EQ(zip->getFileInfo(found)->zipFileName, "wheel.tga");
    EXPECT_EQ(zip->getFileInfo(found + 1)->zipFileName, "tex/wheel.tga");
    EXPECT_EQ(zip->getFileInfo(found + 1)->path, "tex");
    EXPECT_EQ(Open(zip, "wheel.tga"), "second");
    zip->drop();
}

TEST(ZipReader, MemberFilesReportTheirNames) {
    const auto bytes = ZipWriter().addStored("Dir/Stored.TXT", "s").addDeflated("Dir/Packed.TXT", "p").bytes();
    CZipReader* zip = MakeZip(bytes, true, true);
    IReadFile* stored = zip->openFile("stored.txt");
    IReadFile* packed = zip->openFile("packed.txt");
    ASSERT_TRUE(stored && packed);
    EXPECT_STREQ(stored->getFileName(), "stored.txt");
    EXPECT_STREQ(stored->getFullPath(), "test.zip/stored.txt");
    EXPECT_STREQ(packed->getFileName(), "dir/packed.txt"); // the full stored name
    EXPECT_TRUE(packed->isAllInMemory());
    zip->setFlags(zip->getFlags() | CZipReader::EZF_FULL_NAME_IS_LOOKUP_NAME);
    IReadFile* again = zip->openFile("stored.txt");
    EXPECT_STREQ(again->getFullPath(), "stored.txt");
    stored->drop();
    packed->drop();
    again->drop();
    zip->drop();
}

TEST(ZipReader, RefusedMembersLogAndYieldNull) {
    iotest::CapturingLogger logger;
    ZipWriter::Member method12;
    method12.name = "Weird.bin";
    method12.method = 12;
    method12.data = Bytes("xxxx");
    method12.uncompressedSize = 4;

    ZipWriter::Member damaged; // deflated data cut short
    damaged.name = "damaged.bin";
    damaged.method = 8;
    damaged.data = ZipWriter::RawDeflate(std::vector<std::uint8_t>(1000, 7));
    damaged.data.resize(damaged.data.size() / 2);
    damaged.uncompressedSize = 1000;

    ZipWriter::Member wrongSize; // inflates to fewer bytes than it declares
    wrongSize.name = "short.bin";
    wrongSize.method = 8;
    wrongSize.data = ZipWriter::RawDeflate(Bytes("only this"));
    wrongSize.uncompressedSize = 100;

    ZipWriter::Member longer = wrongSize; // inflates to more than it declares
    longer.name = "long.bin";
    longer.uncompressedSize = 4;

    ZipWriter::Member huge = wrongSize; // a size no deflate stream can reach
    huge.name = "huge.bin";
    huge.uncompressedSize = 0x7FFFFFF0;

    // A flipped byte inside a stored deflate block inflates cleanly to the
    // wrong bytes: the CRC-32 is not checked, so they are what the member
    // gives.
    const std::vector<std::uint8_t> content = Bytes("the right bytes of a member that gets damaged");
    ZipWriter::Member flipped;
    flipped.name = "flipped.bin";
    flipped.method = 8;
    flipped.data = ZipWriter::RawDeflate(content, 0);
    flipped.data[flipped.data.size() - 3] ^= 0x20;
    flipped.uncompressedSize = static_cast<std::uint32_t>(content.size());
    flipped.crc = ZipWriter::Crc32(content);

    const auto bytes = ZipWriter()
                           .addRaw(method12)
                           .addRaw(damaged)
                           .addRaw(wrongSize)
                           .addRaw(longer)
                           .addRaw(huge)
                           .addRaw(flipped)
                           .addStored("fine.txt", "fine")
                           .addDeflated("packed.txt", content)
                           .bytes();
    CZipReader* zip = MakeZip(bytes, true, true);
    EXPECT_EQ(zip->getFileCount(), 8u);
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"weird.bin", "file has unsupported compression method."},
        {"damaged.bin", "Error decompressing"},
        {"short.bin", "Error decompressing"},
        {"long.bin", "Error decompressing"},
        {"huge.bin", "Error decompressing"},
    };
    for (const auto& c : cases) {
        logger.messages.clear();
        EXPECT_EQ(zip->openFile(c.name), nullptr) << c.name;
        ASSERT_EQ(logger.messages.size(), 1u) << c.name;
        EXPECT_EQ(logger.messages[0].text, c.message);
        EXPECT_EQ(logger.messages[0].hint, c.name);
        EXPECT_EQ(logger.messages[0].level, zorvex::ELL_ERROR);
    }
    std::string wrong(content.begin(), content.end());
    wrong[wrong.size() - 3] ^= 0x20;
    logger.messages.clear();
    EXPECT_EQ(Open(zip, "flipped.bin"), wrong);
    EXPECT_TRUE(logger.messages.empty());
    EXPECT_EQ(Open(zip, "fine.txt"), "fine"); // the archive stays usable
    EXPECT_EQ(Open(zip, "packed.txt"), std::string(content.begin(), content.end()));
    EXPECT_EQ(zip->openFileByIndex(-1), nullptr);
    EXPECT_EQ(zip->openFileByIndex(100), nullptr);
    zip->drop();
}

TEST(ZipReader, DataDescriptorMembersAreReadThroughTheCentralDirectory) {
    ZipWriter::Member described;
    described.name = "described.txt";
    described.method = 8;
    described.flags = 0x8;
    const auto content = Bytes(std::string(300, 'd') + "end");
    described.data = ZipWriter::RawDeflate(content);
    described.uncompressedSize = static_cast<std::uint32_t>(content.size());
    described.crc = ZipWriter::Crc32(content);
    ZipWriter::Member storedDescribed = described;
    storedDescribed.name = "stored.txt";
    storedDescribed.method = 0;
    storedDescribed.data = Bytes("plain stored");
    storedDescribed.uncompressedSize = 12;

    ZipWriter writer;
    writer.addStored("before.txt", "before").addRaw(described).addRaw(storedDescribed).addStored("after.txt", "after");
    CZipReader* zip = MakeZip(writer.bytes(), true, true);
    EXPECT_EQ(zip->getFileCount(), 4u);
    EXPECT_EQ(Open(zip, "described.txt"), std::string(300, 'd') + "end");
    EXPECT_EQ(Open(zip, "stored.txt"), "plain stored");
    EXPECT_EQ(Open(zip, "after.txt"), "after");
    zip->drop();

    // Without a central directory such a member cannot be placed: the members
    // before it are kept, it and the rest are refused.
    zip = MakeZip(writer.withoutCentralDirectory().bytes(), true, true);
    EXPECT_EQ(zip->getFileCount(), 1u);
    EXPECT_EQ(Open(zip, "before.txt"), "before");
    zip->drop();
}

TEST(ZipReader, MalformedArchivesGiveFewerMembers) {
    // Not a zip at all, and an archive that starts with its central directory.
    CZipReader* zip = MakeZip(Bytes("this is not a zip archive"), true, true);
    EXPECT_EQ(zip->getFileCount(), 0u);
    zip->drop();
    auto bytes = ZipWriter().addStored("a.txt", "a").bytes();
    const std::vector<std::uint8_t> central(bytes.begin() + 36, bytes.end());
    zip = MakeZip(central, true, true);
    EXPECT_EQ(zip->getFileCount(), 0u);
    zip->drop();

    // A name longer than the 1023-byte name buffer is refused; the scan goes on.
    const std::string longName(1024, 'n');
    zip = MakeZip(ZipWriter().addStored(longName, "x").addStored("next.txt", "next").bytes(), false, false);
    EXPECT_EQ(zip->getFileCount(), 1u);
    EXPECT_EQ(Open(zip, "next.txt"), "next");
    zip->drop();
    zip = MakeZip(ZipWriter().addStored(std::string(1023, 'n'), "x").bytes(), false, false);
    EXPECT_EQ(zip->getFileCount(), 1u);
    zip->drop();

    // A member whose data runs past the end of the archive is the last one;
    // it reads what the archive holds of it. Deflated, its stream is cut.
    bytes = ZipWriter()
                .addStored("a.txt", "a")
                .addStored("cut.bin", std::string(100, 'c'))
                .withoutCentralDirectory()
                .bytes();
    bytes.resize(bytes.size() - 10);
    zip = MakeZip(bytes, true, true);
    EXPECT_EQ(zip->getFileCount(), 2u);
    EXPECT_EQ(Open(zip, "cut.bin"), std::string(90, 'c'));
    zip->drop();
    bytes = ZipWriter().addDeflated("cut.bin", Bytes(std::string(3000, 'x') + "y")).withoutCentralDirectory().bytes();
    bytes.resize(bytes.size() - 2);
    zip = MakeZip(bytes, true, true);
    ASSERT_EQ(zip->getFileCount(), 1u);
    {
        iotest::CapturingLogger logger;
        EXPECT_EQ(zip->openFile("cut.bin"), nullptr);
        ASSERT_EQ(logger.messages.size(), 1u);
        EXPECT_EQ(logger.messages[0].text, "Error decompressing");
    }
    zip->drop();
    // A deflated last member whose size field reaches past the archive's end
    // inflates from the bytes there are.
    bytes = ZipWriter().addDeflated("long.bin", Bytes("all of it")).withoutCentralDirectory().bytes();
    bytes[18] = static_cast<std::uint8_t>(bytes[18] + 100);
    zip = MakeZip(bytes, true, true);
    EXPECT_EQ(Open(zip, "long.bin"), "all of it");
    zip->drop();
    // An archive that ends inside a local header keeps what the header holds
    // (here its signature only: a member of no name and no data).
    bytes = ZipWriter().addStored("a.txt", "a").withoutCentralDirectory().bytes();
    bytes.insert(bytes.end(), {'P', 'K', 3, 4, 10, 0});
    zip = MakeZip(bytes, false, false);
    EXPECT_EQ(zip->getFileCount(), 2u);
    zip->drop();

    // A stored member claiming more bytes than it stores reads on into the
    // archive's next bytes, as far as the archive goes.
    ZipWriter::Member liar;
    liar.name = "liar.txt";
    liar.data = Bytes("abc");
    liar.uncompressedSize = 1000;
    bytes = ZipWriter().addRaw(liar).addStored("z.txt", "zzz").bytes();
    zip = MakeZip(bytes, true, true);
    const std::string read = Open(zip, "liar.txt");
    EXPECT_EQ(read.size(), bytes.size() - (30 + 8));
    EXPECT_EQ(read.substr(0, 7), std::string("abcPK\x03\x04", 7));
    zip->drop();
}

TEST(ZipReader, IsZipFileRestoresThePosition) {
    const auto bytes = ZipWriter().addStored("a", "a").bytes();
    IReadFile* file = new CMemoryReadFile(const_cast<std::uint8_t*>(bytes.data()),
                                          static_cast<std::int32_t>(bytes.size()), "z", false);
    file->seek(7);
    EXPECT_TRUE(CZipReader::isZipFile(file));
    EXPECT_EQ(file->getPos(), 7);
    file->drop();
    std::vector<std::uint8_t> other = Bytes("PK\x01\x02");
    IReadFile* notZip = new CMemoryReadFile(other.data(), 4, "n", false);
    EXPECT_FALSE(CZipReader::isZipFile(notZip));
    notZip->drop();
    EXPECT_FALSE(CZipReader::isZipFile(static_cast<IReadFile*>(nullptr)));
    EXPECT_FALSE(CZipReader::isZipFile("/nonexistent.zip"));
}

TEST(ZipReader, PooledReadersAreReusedAndTrimmed) {
    testsupport::TempDir dir;
    ZipWriter().addStored("a.txt", "aaaa").addStored("b.txt", "bbbb").addStored("c.txt", "cccc")
        .addDeflated("d.txt", "dddd").writeTo(dir.file("pool.zip"));
    CZipReader* zip = new CZipReader(dir.file("pool.zip").c_str(), true, true, 1);
    ASSERT_EQ(zip->getFileCount(), 4u);
    IReadFile* a = zip->openFile("a.txt");
    IReadFile* b = zip->openFile("b.txt");
    IReadFile* c = zip->openFile("c.txt");
    EXPECT_EQ(zip->getPoolUseCount(), 3u);
    EXPECT_EQ(zip->getPoolSize(), 2u);
    // Interleaved reads through the shared readers stay correct.
    char x[2];
    ASSERT_EQ(a->read(x, 2), 2);
    ASSERT_EQ(c->read(x, 2), 2);
    EXPECT_EQ(ReadAll(a), "aa");
    EXPECT_EQ(ReadAll(b), "bbbb");
    EXPECT_EQ(ReadAll(c), "cc");
    c->drop();
    b->drop();
    a->drop();
    EXPECT_EQ(zip->getPoolUseCount(), 0u);
    EXPECT_EQ(zip->getPoolSize(), 2u);
    EXPECT_EQ(zip->trimPool(), 0u); // use count below 2

    a = zip->openFile("a.txt");
    b = zip->openFile("b.txt");
    EXPECT_EQ(zip->getPoolSize(), 2u);
    EXPECT_EQ(zip->trimPool(), 1u);
    EXPECT_EQ(zip->getPoolSize(), 1u);
    // Member files keep the archive alive.
    zip->drop();
    EXPECT_EQ(ReadAll(b), "bbbb");
    a->drop(); // out of order release
    EXPECT_EQ(ReadAll(b), "");
    b->drop();
}

TEST(ZipReader, UnpooledStoredMembersHaveViewsOfTheirOwn) {
    testsupport::TempDir dir;
    ZipWriter().addStored("a.txt", "alpha").addStored("b.txt", "beta").writeTo(dir.file("plain.zip"));
    CZipReader* zip = new CZipReader(dir.file("plain.zip").c_str(), false, false, 0);
    IReadFile* a = zip->openFile("a.txt");
    zip->drop();
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->getFullPath(), (dir.file("plain.zip") + "/a.txt").c_str());
    EXPECT_EQ(ReadAll(a), "alpha");
    a->drop();
}
