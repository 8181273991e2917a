// Resource images: streamed loading and in-place relocation, chunks, base
// slots and the checks that refuse bad images.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "support/ResourceImageWriter.h"
#include "support/engine/BytesFileReader.h"
#include "zorvex/io/ResourceImage.h"

using namespace zorvex::res;
using testsupport::ResourceImageWriter;

namespace {

using VectorReader = testsupport::BytesFileReader;

// Each byte names its own position: data offset i holds 0xA0 + i, so the byte a pointer lands on
// tells which offset it resolved to, such as 0xA8 for offset 8. The values stay distinct up to 256
// bytes, though they wrap to 0 at offset 96.
std::vector<std::uint8_t> Records(std::size_t size) {
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(0xA0 + i);
    return data;
}

// Copies the bytes rather than casting the pointer, so p may have any alignment. The word is read
// in the host's byte order.
std::uint32_t Word(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Overwrites four bytes of a finished image, for values the writer would not produce itself. There
// is no bounds check: at + 4 must not exceed the size of the vector.
void PutWord(std::vector<std::uint8_t>& bytes, std::uint32_t at, std::uint32_t value) {
    std::memcpy(bytes.data() + at, &value, 4);
}

// The reader lives only for this call, so everything the tests look at afterwards has to be held
// by the record. A refused image comes back as false, with no assertion here, so callers can
// expect either outcome.
bool Load(SResourceImage& record, const ResourceImageWriter& writer) {
    VectorReader reader(writer.bytes());
    return readResourceImage(record, reader);
}

} // namespace

// Streaming leaves the relocation table out of the loaded memory. Whatever follows the table in
// the file moves down by its size, and the stored pointer values are lowered by the same amount,
// which is why the expectations below subtract tableSize from the writer's file offsets.
TEST(ResourceImage, StreamedPointersLandBelowTheirFileOffsetByTheTableSize) {
    ResourceImageWriter writer;
    // The two pointers give three slots, since the header contributes one of its own. Three 4-byte
    // entries make a 12-byte table, so the slot at data offset 0 and its target at data offset 8
    // both load 12 bytes below their file offsets.
    writer.setData(Records(32)).addPointer(0, 8).addPointer(4, 20);
    SResourceImage record;
    ASSERT_TRUE(Load(record, writer));
    const std::uint32_t tableSize = 4 * writer.entryCount();
    EXPECT_EQ(record.mainSize, writer.bytes().size() - tableSize);
    EXPECT_EQ(std::memcmp(record.image, "BRES", 4), 0);
    EXPECT_TRUE(record.image[7] & 0x80); // relocated
    const std::uint32_t slot = writer.fileOffset(0) - tableSize;
    ASSERT_EQ(record.slots.size(), 3u);
    // Index 0 is the header's slot, so the first pointer added by the test is found at index 1.
    EXPECT_EQ(record.slots[1], slot);
    std::uint32_t value = 0;
    ASSERT_TRUE(record.readSlot(slot, value));
    EXPECT_EQ(value, writer.fileOffset(8) - tableSize);
    const std::uint8_t* target = record.pointerTarget(slot, 4);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target[0], 0xA0 + 8);
    EXPECT_EQ(record.pointerTarget(slot + 4, 1)[0], 0xA0 + 20);
    // An image with virtual base 0 takes base slot 0 when it loads. It keeps the slot until
    // reset() gives it up, as checked below.
    EXPECT_EQ(getBaseSlotImage(0), &record);
    EXPECT_TRUE(record.sharedStrings.empty());
    record.reset();
    EXPECT_EQ(getBaseSlotImage(0), nullptr);
}

// Here the table stays in memory, so nothing moves: slots are looked up by their plain file
// offsets, without the subtraction the streamed tests need. The top bit of byte 7 marks the memory
// as relocated, and a second call must succeed without changing a byte.
TEST(ResourceImage, InPlaceRelocationFollowsOffsetsAndHappensOnce) {
    ResourceImageWriter writer;
    writer.setData(Records(16)).addPointer(0, 12).addPointer(4, 8);
    std::vector<std::uint8_t> file = writer.bytes();
    SResourceImage record;
    // The record is pointed at memory owned by the vector, so file must not be resized or
    // reallocated while the record is in use.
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

    // A new record over memory relocated before is described again (an
    // image kept in memory and loaded a second time).
    SResourceImage again;
    again.image = file.data();
    again.bufferSize = static_cast<std::uint32_t>(file.size());
    ASSERT_EQ(relocateResourceImage(again), 0);
    EXPECT_EQ(file, once);
    // In place, the main size counts the relocation table too and equals the whole file here. A
    // streamed load of an image without chunks reports the file size less the table.
    EXPECT_EQ(again.mainSize, file.size());
    EXPECT_EQ(again.pointerTarget(writer.fileOffset(0), 1), file.data() + writer.fileOffset(12));
}

TEST(ResourceImage, RootPointerInTheHeaderIsASlot) {
    // Header word 8 (offset 32) of .bdae files points at the root record.
    ResourceImageWriter writer;
    writer.setData(Records(16)).addPointer(0, 8);
    // Every entry lengthens the table by 4 bytes and pushes the data back. The root's file offset
    // is therefore taken from a throwaway writer that has the same two entries, so it matches the
    // final layout. Only the number of entries matters for this, not the header value.
    const std::uint32_t root = ResourceImageWriter().setData(Records(16)).addPointer(0, 8).addRawEntry(32).fileOffset(4);
    writer.addRawEntry(32).overrideHeaderWord(8, root);
    SResourceImage streamed;
    ASSERT_TRUE(Load(streamed, writer));
    // The header lies before the table, so this slot stays at 32 even when streamed; only the
    // value in it is lowered. It leads to data offset 4, which holds 0xA4.
    EXPECT_EQ(streamed.pointerTarget(32, 1)[0], 0xA0 + 4);

    std::vector<std::uint8_t> file = writer.bytes();
    SResourceImage inPlace;
    inPlace.image = file.data();
    inPlace.bufferSize = static_cast<std::uint32_t>(file.size());
    ASSERT_EQ(relocateResourceImage(inPlace), 0);
    EXPECT_EQ(inPlace.pointerTarget(32, 1), file.data() + root);
}

// The magic has to be checked before anything is written: after the refusal the memory must equal
// the copy taken beforehand. The streamed path refuses the same bytes and also marks its record as
// failed.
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
    // The same layout is loaded both ways, since the lookups below must give the same results
    // whether the chunks share one allocation or have one each.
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
            // In one buffer the chunks lie end to end. With sizes 12, 20 and 8, chunk 1 starts at
            // 12 and chunk 2 at 12 + 20 = 32.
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
        // loadedOffset is the chunk's place in the offsets the record resolves, so a slot inside a
        // chunk is addressed as that offset plus its position in the chunk. This one sits at
        // position 4 of chunk 2 and leads to data offset 12.
        EXPECT_EQ(record.pointerTarget(slotInChunk, 1)[0], 0xA0 + 12);
        EXPECT_EQ(record.pointerTarget(record.chunks[1].loadedOffset, 1)[0], 0xA0 + 4);
        // Chunk 2 holds 8 bytes, so a request for 9 from its start has to fail even if other
        // memory follows it.
        EXPECT_EQ(record.resolve(record.chunks[2].loadedOffset, 9), nullptr); // past the chunk
    }

    // Chunks of their own are read one after another from the end of the
    // chunk table, each with its size; in one piece, a chunk lies at its
    // offset from the first. Chunk 0 is made 4 bytes shorter in the table,
    // leaving its last 4 bytes between the two chunks.
    for (bool own : {false, true}) {
        SCOPED_TRACE(own ? "chunks in own buffers" : "chunks in one piece");
        std::vector<std::uint8_t> data0(8, 0x11), data1(8, 0x22);
        data0[4] = data0[5] = data0[6] = data0[7] = 0x33;
        ResourceImageWriter writer;
        writer.setData(Records(16)).addChunk(data0).addChunk(data1).setOwnChunkBuffers(own);
        std::vector<std::uint8_t> bytes = writer.bytes();
        // Each chunk has an 8-byte entry in the table directly before the first chunk, so two
        // chunks put the table 16 bytes ahead of it. The first word of an entry is the chunk's
        // size.
        const std::uint32_t chunkTable = writer.chunkFileOffset(0) - 16;
        PutWord(bytes, chunkTable, 4);
        VectorReader reader(bytes);
        SResourceImage record;
        ASSERT_TRUE(readResourceImage(record, reader));
        ASSERT_EQ(record.chunks.size(), 2u);
        // Chunk 0 is cut to its four 0x11 bytes. Read one after another, chunk 1 then begins at
        // the leftover 0x33 bytes and reaches 0x22 only at index 4. In one piece it is found at
        // its offset 8, past the leftover, and begins with 0x22.
        EXPECT_EQ(record.chunks[1].buffer[0], own ? 0x33 : 0x22);
        EXPECT_EQ(record.chunks[1].buffer[4], 0x22);
    }
}

namespace {
// Shared by the tests that install RecordDependency. It outlives a single test, so each of them
// clears it before looking at its contents.
std::vector<std::string> g_loaded;
// Stands in for the dependency loader and notes each call as "name:flag". It loads nothing but
// returns true, so the image that named the dependency can go on loading.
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
    // The record from the load above is used again without a reset. The virtual base is not 0 this
    // time, so the name is ignored and the loader is not called.
    EXPECT_TRUE(Load(record, ResourceImageWriter().setData(Records(8)).setVirtualBase(0x1000).setDependency("x")));
    EXPECT_TRUE(g_loaded.empty()); // only an image with base 0 names one
    // The loader is set globally, so it is taken out again to keep later tests from calling it.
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
    // With a virtual base, entries hold base plus file offset. The top bit of an address picks the
    // base slot, so this image takes slot 1, while the raw value below, with that bit clear,
    // refers to the image in slot 0.
    other.setVirtualBase(0x80000000u).setData(Records(16)).addPointer(0, 8).addRawEntry(0x80000000u + slotFile)
        .setRawValue(4, first.fileOffset(12)); // top bit 0: base slot 0
    SResourceImage record;
    ASSERT_TRUE(Load(record, other));
    const std::uint32_t tableSize = 4 * other.entryCount();
    const SResourceImage* target = nullptr;
    std::uint32_t offset = 0;
    // The slot offset is lowered by the table size of the referring image, but the value in it is
    // a file offset of the first image and is resolved there. It ends at that image's data offset
    // 12, hence 0xAC.
    ASSERT_TRUE(record.followPointer(slotFile - tableSize, target, offset));
    EXPECT_EQ(target, &base);
    EXPECT_EQ(record.pointerTarget(slotFile - tableSize, 1)[0], 0xA0 + 12);
    EXPECT_EQ(getBaseSlotImage(1), &record);

    // Without an image in that slot the reference cannot be resolved.
    base.reset();
    SResourceImage orphan;
    // Slot 0 is empty after the reset, so loading itself fails, rather than leaving a reference
    // that would only fail when followed.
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
        // The base has to be loaded before the image that refers to it, because the reference is
        // resolved during that load. Both are loaded afresh in each round, as the round ends with
        // the base gone.
        ASSERT_TRUE(Load(*base, first));
        SResourceImage record;
        ASSERT_TRUE(Load(record, other));
        // Shows that the reference worked before the base goes away, so the null result below
        // comes from the removal and not from a bad setup.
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
        // The inner scope destroys the referring image while the base is still loaded. The base
        // must keep both its data and its place in slot 0.
        SResourceImage record;
        ASSERT_TRUE(Load(record, other));
    }
    EXPECT_NE(base.resolve(0, 16), nullptr);
    EXPECT_EQ(getBaseSlotImage(0), &base);
}

TEST(ResourceImage, BadImagesFailTheirLoad) {
    // Returns a new writer each time, so the change made for one case cannot carry over into
    // another.
    auto good = [] { return ResourceImageWriter().setData(Records(24)).addPointer(0, 8); };
    struct Case {
        const char* what;
        ResourceImageWriter writer;
        bool loads;
    };
    // Header words are numbered from 0, so word n lies at byte 4n: word 3 is at 12 and word 9 at
    // 36. The table starts at 60, which puts the value 64 inside it. A wrong image size is
    // tolerated without a chunk area but not with one. A set relocated bit is refused in a stream,
    // although in-place relocation accepts memory that carries it.
    std::vector<Case> cases = {
        {"good", good(), true},
        {"entry outside the image is skipped", good().addRawEntry(0x7FFFFFF0u), true},
        {"slot in the header pointing into the relocation table", good().addRawEntry(8), false},
        {"slot in a layout word of the header", good().addRawEntry(44), true},
        {"slot in the relocation table", good().addRawEntry(64), false},
        {"slot straddling the main end", ResourceImageWriter().setData(Records(8)).addPointer(10, 0), false},
        {"value into the relocation table", good().setRawValue(0, 64), false},
        {"value past the image", good().setRawValue(0, 0x7FFFFFFFu), false},
        {"value into the chunk area, not a chunk start",
         ResourceImageWriter().setData(Records(16)).addChunk(Records(16)).addChunkPointer(0, 0), false},
        {"image size is not the file size", good().overrideHeaderWord(3, 5000), true},
        {"image size is not the file size, with a chunk area",
         ResourceImageWriter().setData(Records(16)).addChunk(Records(8)).overrideHeaderWord(3, 5000), false},
        {"image size below the file size", good().overrideHeaderWord(3, 90), true},
        {"H2 naming another place: the table is read after the header", good().overrideHeaderWord(2, 64), true},
        {"entry count beyond the file", good().overrideHeaderWord(4, 0x40000000u), false},
        {"chunk table larger than the chunk area", good().overrideHeaderWord(12, 1000), false},
        {"chunk area larger than the file", good().overrideHeaderWord(11, 0x7FFFFFFFu), false},
        {"dependency record past the end", good().overrideHeaderWord(9, 0xFFFFFF00u), false},
        {"dependency name too long", ResourceImageWriter().setData(Records(8)).setDependency(std::string(300, 'n')), false},
        {"stored relocated", good().overrideHeaderWord(1, 0x80000000u), false},
    };
    // A dependency name that fills its padding, without a zero: still read.
    ResourceImageWriter unterminated = ResourceImageWriter().setData(Records(8)).setDependency("abc");
    cases.push_back({"dependency not terminated", unterminated, true});
    setDependencyLoader(RecordDependency);
    g_loaded.clear();
    for (Case& c : cases) {
        SResourceImage record;
        std::vector<std::uint8_t> bytes = c.writer.bytes();
        // The writer can only aim at a chunk's start, so the stored value is moved on by 4
        // afterwards. A pointer in the main data may name a chunk only by its start.
        if (std::string(c.what) == "value into the chunk area, not a chunk start") {
            // Point 4 bytes into the chunk instead of at its start.
            const std::uint32_t at = c.writer.fileOffset(0);
            const std::uint32_t v = Word(bytes.data() + at) + 4;
            std::memcpy(bytes.data() + at, &v, 4);
        }
        if (std::string(c.what) == "dependency not terminated") {
            // Header word 9 holds the file offset of the dependency record. The name follows the
            // record's first 4 bytes, so "abc" has its terminator at 4 + 3. With 'x' written there
            // the name reads as "abcx" and has to end at its stored bytes.
            const std::uint32_t at = Word(bytes.data() + 36);
            bytes[at + 4 + 3] = 'x'; // overwrite the NUL
        }
        VectorReader reader(bytes);
        EXPECT_EQ(readResourceImage(record, reader), c.loads) << c.what;
        EXPECT_EQ(record.failed, !c.loads) << c.what;
    }
    setDependencyLoader(nullptr);
    // Only the unterminated name reached the loader. The overlong name and the record past the end
    // were refused before any call was made.
    EXPECT_EQ(g_loaded, std::vector<std::string>{"abcx:1"});
    // Truncated streams.
    const std::vector<std::uint8_t> bytes = good().bytes();
    // The cuts leave nothing, half a header, a header one byte short of its 60, and a full header
    // and table (60 to 68) with only 2 bytes of data.
    for (std::size_t cut : {0u, 30u, 59u, 70u}) {
        VectorReader reader(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
        SResourceImage record;
        EXPECT_FALSE(readResourceImage(record, reader)) << cut;
    }
}

// Layouts the format allows, each loaded and followed where it points.
TEST(ResourceImage, PermittedLayoutsLoad) {
    struct Case {
        const char* what;
        // build fills the writer it is given and returns the file's bytes. check gets that same
        // writer, so it can work out offsets from the final layout.
        std::function<std::vector<std::uint8_t>(ResourceImageWriter&)> build;
        std::function<void(const SResourceImage&, const ResourceImageWriter&)> check;
    };
    const std::vector<Case> cases = {
        {"pointers of a chunk into the middle of itself and to another chunk's start",
         [](ResourceImageWriter& w) {
             w.setData(Records(16)).addChunk(Records(12)).addChunk(Records(20));
             w.addPointerInChunk(1, 4, 0).addPointerInChunk(1, 12, 0);
             std::vector<std::uint8_t> bytes = w.bytes();
             // The writer aimed both pointers at the main data; these values replace the targets
             // and keep the table entries. The first leads to byte 8 of its own chunk, the second
             // to the start of chunk 0.
             PutWord(bytes, w.chunkFileOffset(1) + 4, w.chunkFileOffset(1) + 8);
             PutWord(bytes, w.chunkFileOffset(1) + 12, w.chunkFileOffset(0));
             return bytes;
         },
         [](const SResourceImage& r, const ResourceImageWriter&) {
             ASSERT_EQ(r.chunks.size(), 2u);
             EXPECT_EQ(r.pointerTarget(r.chunks[1].loadedOffset + 4, 1), r.chunks[1].buffer + 8);
             // A pointer held in a chunk resolves to the very start of the other chunk. One held
             // in the main data lands 4 bytes further on, past the size word, as the chunk test
             // above shows.
             EXPECT_EQ(r.pointerTarget(r.chunks[1].loadedOffset + 12, 1), r.chunks[0].buffer);
         }},
        {"pointer to the start of the texts in the header",
         [](ResourceImageWriter& w) {
             w.setData(Records(16)).addPointer(0, 8);
             // A copy of the writer takes the extra entry, so the offset already allows for the 4
             // bytes by which the table will grow. Entry 28 is the slot of header word 7.
             const std::uint32_t texts = ResourceImageWriter(w).addRawEntry(28).fileOffset(4);
             w.addRawEntry(28).overrideHeaderWord(7, texts);
             return w.bytes();
         },
         [](const SResourceImage& r, const ResourceImageWriter&) {
             ASSERT_NE(r.pointerTarget(28, 1), nullptr);
             EXPECT_EQ(r.pointerTarget(28, 1)[0], 0xA0 + 4);
         }},
        {"pointer just past the main data",
         [](ResourceImageWriter& w) {
             w.setData(Records(16)).addPointer(0, 8).addChunk(Records(8));
             std::vector<std::uint8_t> bytes = w.bytes();
             // With one chunk, its 8-byte table entry lies between the main data and the chunk, so
             // 8 bytes before the chunk is the end of the main data. Lowered by the table size,
             // that value equals mainSize. It is allowed even though no main data lies there.
             PutWord(bytes, w.fileOffset(0), w.chunkFileOffset(0) - 8);
             return bytes;
         },
         [](const SResourceImage& r, const ResourceImageWriter& w) {
             std::uint32_t value = 0;
             ASSERT_TRUE(r.readSlot(w.fileOffset(0) - 4 * w.entryCount(), value));
             EXPECT_EQ(value, r.mainSize);
         }},
        {"chunk area without chunks",
         [](ResourceImageWriter& w) {
             w.setData(Records(16)).addPointer(0, 8).setTrailing(8).overrideHeaderWord(11, 8).overrideHeaderWord(14, 0);
             return w.bytes();
         },
         [](const SResourceImage& r, const ResourceImageWriter&) {
             EXPECT_TRUE(r.chunks.empty());
             EXPECT_EQ(r.chunkAreaSize, 8u);
         }},
    };
    for (const Case& c : cases) {
        for (bool own : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (own ? ", chunks in own buffers" : ""));
            ResourceImageWriter writer;
            // Set before build runs, because build produces the bytes and later changes to the
            // writer would not reach them.
            writer.setOwnChunkBuffers(own);
            VectorReader reader(c.build(writer));
            SResourceImage record;
            ASSERT_TRUE(readResourceImage(record, reader));
            // A fatal assertion inside check leaves only the lambda, so the remaining cases still
            // run. The trace above tells which case failed.
            c.check(record, writer);
        }
    }
    // The same header slot relocated in place.
    ResourceImageWriter writer;
    writer.setData(Records(16)).addPointer(0, 8);
    const std::uint32_t texts = ResourceImageWriter(writer).addRawEntry(28).fileOffset(4);
    std::vector<std::uint8_t> file = writer.addRawEntry(28).overrideHeaderWord(7, texts).bytes();
    SResourceImage inPlace;
    inPlace.image = file.data();
    inPlace.bufferSize = static_cast<std::uint32_t>(file.size());
    ASSERT_EQ(relocateResourceImage(inPlace), 0);
    // The table is still in memory here, so the target lies at its unchanged file offset.
    EXPECT_EQ(inPlace.pointerTarget(28, 1), file.data() + texts);
}

TEST(ResourceImage, InPlaceChecksEveryEntry) {
    std::vector<std::uint8_t> file = ResourceImageWriter().setData(Records(16)).addPointer(0, 8).bytes();
    // With one pointer the table holds two entries, at 60 and 64, and the pointer's slot follows
    // at 68. The other two offsets are header words 6, the table's position, and 3, the image
    // size. An entry outside the image is refused here, whereas a streamed load skips it.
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
        // Each case damages a fresh copy, so exactly one word is wrong at a time.
        std::vector<std::uint8_t> bad = file;
        std::memcpy(bad.data() + c.at, &c.value, 4);
        SResourceImage record;
        record.image = bad.data();
        record.bufferSize = static_cast<std::uint32_t>(bad.size());
        EXPECT_EQ(relocateResourceImage(record), -1) << c.what;
        // A refused image must not carry the relocated mark, or a later call would take it for one
        // already processed.
        EXPECT_EQ(bad[7] & 0x80, 0) << c.what;
    }
}
