// Resource images: streamed loading and in-place relocation, chunks, base
// slots and the checks that refuse bad images.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "support/ResourceImageWriter.h"
#include "zorvex/io/ResourceImage.h"

using namespace zorvex::res;
using testsupport::ResourceImageWriter;

namespace {

class VectorReader : public FileReader {
public:
    explicit VectorReader(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    std::int32_t read(void* buffer, std::uint32_t count) override {
        const std::size_t n = std::min<std::size_t>(count, m_bytes.size() - m_pos);
        if (n) std::memcpy(buffer, m_bytes.data() + m_pos, n);
        m_pos += n;
        return static_cast<std::int32_t>(n);
    }
    bool seek(std::int32_t offset) override {
        if (offset < 0 || static_cast<std::size_t>(offset) > m_bytes.size()) return false;
        m_pos = static_cast<std::size_t>(offset);
        return true;
    }
    std::int32_t size() override { return static_cast<std::int32_t>(m_bytes.size()); }

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
};

std::vector<std::uint8_t> Records(std::size_t size) {
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(0xA0 + i);
    return data;
}

std::uint32_t Word(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

bool Load(SResourceImage& record, const ResourceImageWriter& writer) {
    VectorReader reader(writer.bytes());
    return readResourceImage(record, reader);
}

} // namespace

TEST(ResourceImage, StreamedPointersLandBelowTheirFileOffsetByTheTableSize) {
    ResourceImageWriter writer;
    writer.setData(Records(32)).addPointer(0, 8).addPointer(4, 20);
    SResourceImage record;
    ASSERT_TRUE(Load(record, writer));
    const std::uint32_t tableSize = 4 * writer.entryCount();
    EXPECT_EQ(record.mainSize, writer.bytes().size() - tableSize);
    EXPECT_EQ(std::memcmp(record.image, "BRES", 4), 0);
    EXPECT_TRUE(record.image[7] & 0x80); // relocated
    const std::uint32_t slot = writer.fileOffset(0) - tableSize;
    ASSERT_EQ(record.slots.size(), 3u);
    EXPECT_EQ(record.slots[1], slot);
    std::uint32_t value = 0;
    ASSERT_TRUE(record.readSlot(slot, value));
    EXPECT_EQ(value, writer.fileOffset(8) - tableSize);
    const std::uint8_t* target = record.pointerTarget(slot, 4);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target[0], 0xA0 + 8);
    EXPECT_EQ(record.pointerTarget(slot + 4, 1)[0], 0xA0 + 20);
    EXPECT_EQ(getBaseSlotImage(0), &record);
    EXPECT_TRUE(record.sharedStrings.empty());
    record.reset();
    EXPECT_EQ(getBaseSlotImage(0), nullptr);
}

TEST(ResourceImage, InPlaceRelocationFollowsOffsetsAndHappensOnce) {
    ResourceImageWriter writer;
    writer.setData(Records(16)).addPointer(0, 12).addPointer(4, 8);
    std::vector<std::uint8_t> file = writer.bytes();
    SResourceImage record;
    record.image = file.data();
    record.bufferSize = static_cast<std::uint32_t>(file.size());
    ASSERT_EQ(relocateResourceImage(record), 0);
    EXPECT_EQ(record.image[7] & 0x80, 0x80);
    // The slots keep their offsets, which resolve into the file's own memory.
    EXPECT_EQ(record.pointerTarget(writer.fileOffset(0), 1), file.data() + writer.fileOffset(12));
    EXPECT_EQ(record.pointerTarget(writer.fileOffset(4), 1), file.data() + writer.fileOffset(8));
    EXPECT_EQ(Word(file.data() + 24), 60u); // H6 untouched apart from itself
    const std::vector<std::uint8_t> once = file;
    ASSERT_EQ(relocateResourceImage(record), 0);
    EXPECT_EQ(file, once);
}

TEST(ResourceImage, WrongMagicIsRefusedAndLeftUnchanged) {
    std::vector<std::uint8_t> file = ResourceImageWriter().setData(Records(8)).addPointer(0, 4).bytes();
    file[0] = 'X';
    const std::vector<std::uint8_t> before = file;
    SResourceImage record;
    record.image = file.data();
    record.bufferSize = static_cast<std::uint32_t>(file.size());
    EXPECT_EQ(relocateResourceImage(record), -1);
    EXPECT_EQ(file, before);
    record.image = nullptr; // not ours
    VectorReader reader(file);
    SResourceImage streamed;
    EXPECT_FALSE(readResourceImage(streamed, reader));
    EXPECT_TRUE(streamed.failed);
}

TEST(ResourceImage, ChunksInOneBufferOrEach) {
    for (bool own : {false, true}) {
        ResourceImageWriter writer;
        writer.setData(Records(16))
            .addChunk(Records(12))
            .addChunk(Records(20))
            .addChunk(Records(8))
            .setOwnChunkBuffers(own)
            .addChunkPointer(0, 1)
            .addPointerInChunk(2, 4, 12)
            .addPointerInChunk(1, 0, 4) // a slot right at a chunk's start
            .setTrailing(16);
        SResourceImage record;
        ASSERT_TRUE(Load(record, writer)) << own;
        ASSERT_EQ(record.chunks.size(), 3u);
        EXPECT_EQ(record.chunksOwnBuffers, own);
        if (!own) {
            EXPECT_EQ(record.chunks[1].buffer, record.chunks[0].buffer + 12);
            EXPECT_EQ(record.chunks[2].buffer, record.chunks[0].buffer + 32);
        } else {
            EXPECT_EQ(record.chunkBuffers.size(), 3u);
        }
        const std::uint32_t tableSize = 4 * writer.entryCount();
        // A pointer to a chunk's start lands past its 4-byte size word.
        EXPECT_EQ(record.pointerTarget(writer.fileOffset(0) - tableSize, 1), record.chunks[1].buffer + 4);
        // A slot inside a chunk is relocated where the chunk lives.
        const std::uint32_t slotInChunk = record.chunks[2].loadedOffset + 4;
        EXPECT_EQ(record.pointerTarget(slotInChunk, 1)[0], 0xA0 + 12);
        EXPECT_EQ(record.pointerTarget(record.chunks[1].loadedOffset, 1)[0], 0xA0 + 4);
        EXPECT_EQ(record.resolve(record.chunks[2].loadedOffset, 9), nullptr); // past the chunk
    }
}

namespace {
std::vector<std::string> g_loaded;
bool RecordDependency(const char* name, int flag) {
    g_loaded.push_back(std::string(name) + ":" + std::to_string(flag));
    return true;
}
} // namespace

TEST(ResourceImage, DependencyIsLoadedFirst) {
    setDependencyLoader(RecordDependency);
    g_loaded.clear();
    SResourceImage record;
    EXPECT_TRUE(Load(record, ResourceImageWriter().setData(Records(8)).setDependency("shared/base.bdae")));
    EXPECT_EQ(g_loaded, std::vector<std::string>{"shared/base.bdae:1"});
    g_loaded.clear();
    EXPECT_TRUE(Load(record, ResourceImageWriter().setData(Records(8)).setVirtualBase(0x1000).setDependency("x")));
    EXPECT_TRUE(g_loaded.empty()); // only an image with base 0 names one
    setDependencyLoader(nullptr);
}

TEST(ResourceImage, ReferencesIntoAnotherImageGoThroughTheBaseSlot) {
    ResourceImageWriter first;
    first.setData(Records(16)).addPointer(0, 4);
    SResourceImage base;
    ASSERT_TRUE(Load(base, first));

    // Same layout as the image below: the raw entry's slot is at data offset 4.
    const std::uint32_t slotFile =
        ResourceImageWriter().setData(Records(16)).addPointer(0, 8).addRawEntry(0).fileOffset(4);
    ResourceImageWriter other;
    other.setVirtualBase(0x80000000u).setData(Records(16)).addPointer(0, 8).addRawEntry(0x80000000u + slotFile)
        .setRawValue(4, first.fileOffset(12)); // top bit 0: base slot 0
    SResourceImage record;
    ASSERT_TRUE(Load(record, other));
    const std::uint32_t tableSize = 4 * other.entryCount();
    const SResourceImage* target = nullptr;
    std::uint32_t offset = 0;
    ASSERT_TRUE(record.followPointer(slotFile - tableSize, target, offset));
    EXPECT_EQ(target, &base);
    EXPECT_EQ(record.pointerTarget(slotFile - tableSize, 1)[0], 0xA0 + 12);
    EXPECT_EQ(getBaseSlotImage(1), &record);

    // Without an image in that slot the reference cannot be resolved.
    base.reset();
    SResourceImage orphan;
    EXPECT_FALSE(Load(orphan, other));
}

// The image referred to goes first (reset or destroyed): the reference is
// cleared, never followed into freed memory.
TEST(ResourceImage, ReferencesIntoAnImageThatGoesFirstResolveToNothing) {
    ResourceImageWriter first;
    first.setData(Records(16)).addPointer(0, 4);
    const std::uint32_t slotFile =
        ResourceImageWriter().setData(Records(16)).addPointer(0, 8).addRawEntry(0).fileOffset(4);
    ResourceImageWriter other;
    other.setVirtualBase(0x80000000u).setData(Records(16)).addPointer(0, 8).addRawEntry(0x80000000u + slotFile)
        .setRawValue(4, first.fileOffset(12));
    const std::uint32_t slot = slotFile - 4 * other.entryCount();

    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "reset");
        auto base = std::make_unique<SResourceImage>();
        ASSERT_TRUE(Load(*base, first));
        SResourceImage record;
        ASSERT_TRUE(Load(record, other));
        ASSERT_NE(record.pointerTarget(slot, 1), nullptr);
        if (destroy)
            base.reset();
        else
            base->reset();
        const SResourceImage* target = nullptr;
        std::uint32_t offset = 0;
        EXPECT_FALSE(record.followPointer(slot, target, offset));
        EXPECT_EQ(record.pointerTarget(slot, 1), nullptr);
        // The referring image itself still resolves its own slots.
        EXPECT_NE(record.resolve(0, 16), nullptr);
    }
    // The referring image going first leaves the other one sound.
    SResourceImage base;
    ASSERT_TRUE(Load(base, first));
    {
        SResourceImage record;
        ASSERT_TRUE(Load(record, other));
    }
    EXPECT_NE(base.resolve(0, 16), nullptr);
    EXPECT_EQ(getBaseSlotImage(0), &base);
}

TEST(ResourceImage, BadImagesFailTheirLoad) {
    auto good = [] { return ResourceImageWriter().setData(Records(24)).addPointer(0, 8); };
    struct Case {
        const char* what;
        ResourceImageWriter writer;
        bool loads;
    };
    std::vector<Case> cases = {
        {"good", good(), true},
        {"entry outside the image is skipped", good().addRawEntry(0x7FFFFFF0u), true},
        {"slot in the header", good().addRawEntry(8), false},
        {"slot in the relocation table", good().addRawEntry(64), false},
        {"slot straddling the main end", ResourceImageWriter().setData(Records(8)).addPointer(10, 0), false},
        {"value into the relocation table", good().setRawValue(0, 64), false},
        {"value past the image", good().setRawValue(0, 0x7FFFFFFFu), false},
        {"value into the chunk area, not a chunk start",
         ResourceImageWriter().setData(Records(16)).addChunk(Records(16)).addChunkPointer(0, 0), false},
        {"image size is not the file size", good().overrideHeaderWord(3, 5000), false},
        {"table not at 60", good().overrideHeaderWord(2, 64), false},
        {"entry count beyond the file", good().overrideHeaderWord(4, 0x40000000u), false},
        {"chunk table larger than the chunk area", good().overrideHeaderWord(12, 1000), false},
        {"chunk area larger than the file", good().overrideHeaderWord(11, 0x7FFFFFFFu), false},
        {"dependency record past the end", good().overrideHeaderWord(9, 0xFFFFFF00u), false},
        {"dependency name too long", ResourceImageWriter().setData(Records(8)).setDependency(std::string(300, 'n')), false},
        {"stored relocated", good().overrideHeaderWord(1, 0x80000000u), false},
    };
    // A dependency length whose name is not zero-terminated.
    ResourceImageWriter unterminated = ResourceImageWriter().setData(Records(8)).setDependency("abc");
    cases.push_back({"dependency not terminated", unterminated, true});
    for (Case& c : cases) {
        SResourceImage record;
        std::vector<std::uint8_t> bytes = c.writer.bytes();
        if (std::string(c.what) == "value into the chunk area, not a chunk start") {
            // Point 4 bytes into the chunk instead of at its start.
            const std::uint32_t at = c.writer.fileOffset(0);
            const std::uint32_t v = Word(bytes.data() + at) + 4;
            std::memcpy(bytes.data() + at, &v, 4);
        }
        if (std::string(c.what) == "dependency not terminated") {
            const std::uint32_t at = Word(bytes.data() + 36);
            bytes[at + 4 + 3] = 'x'; // overwrite the NUL
            c.loads = false;
        }
        VectorReader reader(bytes);
        EXPECT_EQ(readResourceImage(record, reader), c.loads) << c.what;
        EXPECT_EQ(record.failed, !c.loads) << c.what;
    }
    // Truncated streams.
    const std::vector<std::uint8_t> bytes = good().bytes();
    for (std::size_t cut : {0u, 30u, 59u, 70u}) {
        VectorReader reader(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
        SResourceImage record;
        EXPECT_FALSE(readResourceImage(record, reader)) << cut;
    }
}

TEST(ResourceImage, InPlaceChecksEveryEntry) {
    std::vector<std::uint8_t> file = ResourceImageWriter().setData(Records(16)).addPointer(0, 8).bytes();
    const struct {
        const char* what;
        std::size_t at;
        std::uint32_t value;
    } cases[] = {
        {"entry past the image", 64, 0x00FFFFFF},
        {"value past the image", 68, 0x00FFFFFF},
        {"table past the image", 24, 0x00FFFFFF},
        {"image larger than the buffer", 12, 0x00FFFFFF},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> bad = file;
        std::memcpy(bad.data() + c.at, &c.value, 4);
        SResourceImage record;
        record.image = bad.data();
        record.bufferSize = static_cast<std::uint32_t>(bad.size());
        EXPECT_EQ(relocateResourceImage(record), -1) << c.what;
        EXPECT_EQ(bad[7] & 0x80, 0) << c.what;
    }
}
