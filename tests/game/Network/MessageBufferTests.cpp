// The message cursors: limits, byte orders and the sticky overflow flag.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Network/MpMessageBuffer.h"

namespace {

// Drives message writers and readers over byte arrays and checks where the cursor stands, which
// bytes land and when the overflow flag is raised. A writer begins at offset 13, leaving header
// room that counts towards its size, while a reader begins at 0. An access that does not fit
// leaves the cursor alone and sets the flag, which later successful accesses do not clear.
// Variable messages need a begin before their payload and an end after it, since the end fills in
// the length.
std::vector<std::uint8_t> Bytes(MpMessageBuffer& buffer, int from, int to) {
    return std::vector<std::uint8_t>(buffer.GetBuffer() + from, buffer.GetBuffer() + to);
}

TEST(MpMessageWriterTest, StartsAfterTheHeaderRoomAndStopsAtItsSize) {
    struct Case {
        const char* what;
        int size;
        void (*write)(MpMessageWriter&);
        int position;
        bool overflow;
    };
    // Usable room is the size minus 13: a writer of 14 holds one byte and one of 16 holds three.
    // Multi-byte writes are all or nothing, so the failed ones stay at 13. In the last case the
    // flag is already up, yet the byte that fits still moves the cursor to 14.
    const Case cases[] = {
        {"writer of 14 takes one byte", 14, [](MpMessageWriter& w) { w.WriteU8(7); }, 14, false},
        {"a second byte overflows", 14, [](MpMessageWriter& w) { w.WriteU8(7); w.WriteU8(8); }, 14, true},
        {"WriteU16 with one byte left writes nothing", 14, [](MpMessageWriter& w) { w.WriteU16(0xABCD); }, 13, true},
        {"WriteU32 with three left writes nothing", 16, [](MpMessageWriter& w) { w.WriteU32(1); }, 13, true},
        {"WriteU32LE with three left writes nothing", 16, [](MpMessageWriter& w) { w.WriteU32LE(1); }, 13, true},
        {"WriteBytes of length 0", 20, [](MpMessageWriter& w) { w.WriteBytes("x", 0); }, 13, true},
        {"WriteBytes from nowhere", 20, [](MpMessageWriter& w) { w.WriteBytes(nullptr, 2); }, 13, true},
        {"WriteBytes past the end", 15, [](MpMessageWriter& w) { w.WriteBytes("abc", 3); }, 13, true},
        {"the flag stays once set", 20, [](MpMessageWriter& w) { w.WriteBytes(nullptr, 1); w.WriteU8(1); }, 14, true},
    };
    for (const Case& c : cases) {
        MpMessageWriter writer(c.size);
        c.write(writer);
        EXPECT_EQ(writer.GetPosition(), c.position) << c.what;
        EXPECT_EQ(writer.HasOverflow(), c.overflow) << c.what;
    }
}

TEST(MpMessageWriterTest, SizesAboveTheLimitAreFlaggedAtConstruction) {
    EXPECT_FALSE(MpMessageWriter(1024).HasOverflow());
    EXPECT_TRUE(MpMessageWriter(1025).HasOverflow());
    // The reader's limit is lower by the header room: 1011 + 13 = 1024.
    EXPECT_FALSE(MpMessageReader(1011).HasOverflow());
    EXPECT_TRUE(MpMessageReader(1012).HasOverflow());
    std::uint8_t storage[1100] = {};
    MpMessageWriter over(storage, 1100);
    EXPECT_TRUE(over.HasOverflow());
    over.WriteU8(1);
    EXPECT_EQ(storage[13], 1) << "the size is still used";
}

TEST(MpMessageWriterTest, IntegersAreBigEndianExceptTheLittleEndianFloatBits) {
    // The payload is 4 + 4 + 2 + 4 = 14 bytes, so the last write ends exactly at the size.
    MpMessageWriter writer(13 + 14);
    writer.WriteU32(0x01020304u);
    writer.WriteU32LE(0x01020304u);
    writer.WriteU16(0xA1B2);
    float value = -2.5f;
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    writer.WriteU32LE(bits);
    writer.Finish();
    EXPECT_FALSE(writer.HasOverflow());
    EXPECT_EQ(writer.GetSize(), 27) << "the header room counts";
    EXPECT_EQ(Bytes(writer, 13, 23), (std::vector<std::uint8_t>{1, 2, 3, 4, 4, 3, 2, 1, 0xA1, 0xB2}));

    MpMessageReader reader(writer.GetBuffer() + 13, 14);
    EXPECT_EQ(reader.ReadU32(), 0x01020304u);
    // These bytes were written low byte first, so the big-endian read returns them reversed.
    EXPECT_EQ(reader.ReadU32(), 0x04030201u);
    EXPECT_EQ(reader.ReadU16(), 0xA1B2);
    EXPECT_EQ(reader.ReadFloatLE(), -2.5f);
    EXPECT_FALSE(reader.HasOverflow());
}

TEST(MpMessageReaderTest, ReadsPastTheEndYieldZeroAndSetTheFlag) {
    // Read as one byte and two big-endian words: 8, then 5, then 0xFFFFFFFE, using 1 + 4 + 4 = 9
    // bytes.
    const std::uint8_t nine[9] = {8, 0, 0, 0, 5, 0xFF, 0xFF, 0xFF, 0xFE};
    MpMessageReader reader(nine, 9);
    EXPECT_EQ(reader.ReadU8(), 8);
    EXPECT_EQ(reader.ReadU32(), 5u);
    EXPECT_EQ(reader.ReadU32(), 0xFFFFFFFEu);
    EXPECT_FALSE(reader.HasOverflow());
    EXPECT_EQ(reader.ReadU8(), 0);
    EXPECT_TRUE(reader.HasOverflow());
    EXPECT_EQ(reader.GetPosition(), 9);

    MpMessageReader shortOne(nine, 3);
    EXPECT_EQ(shortOne.ReadU32(), 0u);
    EXPECT_EQ(shortOne.ReadFloatLE(), 0.0f);
    std::uint8_t out[4] = {9, 9, 9, 9};
    shortOne.ReadBytes(out, 4);
    EXPECT_EQ(out[0], 9) << "nothing copied";
    // The failed reads consumed nothing, so the first two bytes, 8 and 0, are still next and are
    // returned despite the flag.
    EXPECT_EQ(shortOne.ReadU16(), 0x0800);
    EXPECT_TRUE(shortOne.HasOverflow());
}

TEST(MpMessageBufferTest, VariableMessagesCarryTheirLengthAndAreBoundsChecked) {
    MpMessageWriter writer(13 + 8);
    writer.BeginVariableMessage(21);
    writer.WriteBytes("hello", 5);
    writer.EndVariableMessage();
    EXPECT_FALSE(writer.HasOverflow());
    // Type byte, big-endian 16-bit length, then payload. The length leaves out its own two bytes
    // and the type, hence 5.
    EXPECT_EQ(Bytes(writer, 13, 21), (std::vector<std::uint8_t>{21, 0, 5, 'h', 'e', 'l', 'l', 'o'}));

    // Not even the type and length fit: nothing is written past the array,
    // and the end has nothing to patch.
    std::uint8_t tightStorage[13 + 2 + 1] = {};
    // A sentinel just beyond the writer's 15 bytes; the type and length need three bytes and only
    // two remain.
    tightStorage[15] = 0x5A;
    MpMessageWriter tight(tightStorage, 13 + 2);
    tight.BeginVariableMessage(21);
    EXPECT_TRUE(tight.HasOverflow());
    EXPECT_EQ(tight.GetPosition(), 13);
    tight.EndVariableMessage();
    EXPECT_EQ(tightStorage[13], 0);
    EXPECT_EQ(tightStorage[14], 0);
    EXPECT_EQ(tightStorage[15], 0x5A) << "nothing past the array";

    // An end with no begin patches the length at the start, as any end does
    // at its mark; it is no overflow.
    MpMessageWriter unopened(13 + 4);
    unopened.WriteU16(0x0102);
    unopened.EndVariableMessage();
    EXPECT_FALSE(unopened.HasOverflow());
    // With the mark at 0 and the cursor at 15, the length is 15 - 0 - 2 = 13.
    EXPECT_EQ(Bytes(unopened, 0, 2), (std::vector<std::uint8_t>{0, 13}));
}

TEST(MpMessageBufferTest, AnOwnArrayStartsZeroed) {
    MpMessageReader report(16);
    EXPECT_EQ(report.GetPosition(), 0);
    EXPECT_EQ(Bytes(report, 0, 16), std::vector<std::uint8_t>(16, 0));
}

} // namespace
