/*
 * Pins down the bit-level behaviour of NetBitStream and NetBitStreamArray: bit order, the room a
 * write needs, overflow flags, strings, raw buffers, marks and copies. A typical case writes
 * values, compares raw bytes or positions, then reads back from the same stream, whose read and
 * write positions move independently. Expected bytes are worked out by hand, so a change that
 * alters writing and reading alike still fails. Overflow flags stay set until cleared, so cases
 * that provoke a refusal check the position as well as the flag.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "online/NetBitStream.h"

namespace {

// The vector starts at full capacity and is then cut to the count GetData returns, so comparisons
// cover the written bytes and not the unused tail.
std::vector<std::uint8_t> Content(const NetBitStream& stream) {
    std::vector<std::uint8_t> bytes(stream.GetSize());
    bytes.resize(stream.GetData(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
    return bytes;
}

// One row of the table: the low `bits` bits of `value` must come out as exactly `bytes`, with a
// last partial byte padded by zeros on the right.
struct ValueCase {
    std::uint32_t value;
    std::uint32_t bits;
    std::vector<std::uint8_t> bytes;
};

class BitStreamValues : public ::testing::TestWithParam<ValueCase> {};

// Compares the bytes before reading back, because a read alone would also pass if writer and
// reader shared a wrong order.
TEST_P(BitStreamValues, WritesLowChunkFirstEachMostSignificantBitFirst) {
    const ValueCase& c = GetParam();
    NetBitStream stream(8);
    ASSERT_TRUE(stream.WriteBits(c.value, c.bits));
    EXPECT_EQ(Content(stream), c.bytes);
    EXPECT_EQ(stream.ReadBits(c.bits), c.value);
    EXPECT_EQ(stream.GetFlags(), 0u);
}

// For 0xABC in 12 bits the low eight bits go first as 0xBC, then the remaining 0xA fills the top
// half of the next byte, giving 0xA0. The value 5 in 3 bits is 101, left-aligned to 10100000, or
// 0xA0.
INSTANTIATE_TEST_SUITE_P(Table, BitStreamValues,
                         ::testing::Values(ValueCase{0x1234, 16, {0x34, 0x12}}, ValueCase{5, 3, {0xA0}},
                                           ValueCase{0xABC, 12, {0xBC, 0xA0}}, ValueCase{0x1FF, 9, {0xFF, 0x80}},
                                           ValueCase{0xDEADBEEF, 32, {0xEF, 0xBE, 0xAD, 0xDE}}));

// The widths add up to 68 bits and put most values across byte borders. For example, the 10-bit
// value starts at bit 1 and ends in the second byte.
TEST(BitStream, ValuesAtOddPositionsReadBack) {
    NetBitStream stream(64);
    const std::uint32_t values[] = {1, 0x3FF, 0, 0x12345, 0x7FFFFFFF, 3};
    const std::uint32_t widths[] = {1, 10, 7, 17, 31, 2};
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(stream.WriteBits(values[i], widths[i]));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(stream.ReadBits(widths[i]), values[i]) << i;
    EXPECT_EQ(stream.GetFlags(), 0u);
}

// With 8 of 16 bits used, exactly 8 are free, which is too few even for a one-bit value write. The
// refusal leaves the position at 8 but sets the flag, and that flag then blocks WriteBit too.
TEST(BitStream, ValueWritesNeedMoreThanEightFreeBitsWhileSingleBitsFillTheBuffer) {
    NetBitStream stream(2);
    ASSERT_TRUE(stream.WriteByteBits(0xFF, 8));
    EXPECT_FALSE(stream.WriteByteBits(1, 1));
    EXPECT_TRUE(stream.HasWriteOverflow());
    EXPECT_EQ(stream.GetWritePos(), 8u);
    EXPECT_FALSE(stream.WriteBit(true)) << "write overflow is sticky";
    // Mark clears the overflow flag, which is why the same WriteBit succeeds on the next line. One
    // bit and seven more then bring the position from 8 to the capacity of 16.
    stream.Mark();
    EXPECT_TRUE(stream.WriteBit(true));
    EXPECT_EQ(stream.GetWritePos(), 9u);
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(stream.WriteBit(false));
    EXPECT_FALSE(stream.WriteBit(false)) << "the buffer is full";
    EXPECT_EQ(Content(stream), (std::vector<std::uint8_t>{0xFF, 0x80}));
}

// A wide write is not atomic. With 9 bits free, the low chunk 0xCD (11001101) goes in after seven
// zeros and moves the position to 15, giving 00000001 10011010. The high chunk 0xAB then finds one
// free bit and is refused.
TEST(BitStream, RefusedHighChunkKeepsTheLowChunk) {
    NetBitStream stream(2);
    ASSERT_TRUE(stream.WriteBits(0, 7));
    ASSERT_EQ(stream.GetFreeBits(), 9u);
    EXPECT_FALSE(stream.WriteBits(0xABCD, 16));
    EXPECT_TRUE(stream.HasWriteOverflow());
    EXPECT_EQ(stream.GetWritePos(), 15u);
    EXPECT_EQ(Content(stream), (std::vector<std::uint8_t>{0x01, 0x9A}));
}

// The first chunk wants 8 bits but 5 are written, so it yields zero and consumes nothing. The
// second wants 4 bits, gets 1011 and lands above the first chunk: 0xB << 8 is 0xB00. A caller must
// check the flag, since the value looks ordinary.
TEST(BitStream, ShortReadCountsFailedChunkAsZeroAndGoesOn) {
    NetBitStream stream(4);
    ASSERT_TRUE(stream.WriteBits(0x16, 5)); // 10110
    EXPECT_EQ(stream.ReadBits(12), 0xB00u);
    EXPECT_TRUE(stream.HasReadOverflow());
    EXPECT_EQ(stream.GetReadPos(), 4u);
}

// Unlike the chunked reads above, ReadBit may pass the written content: seven unwritten bits read
// as false without a flag. The ninth read lies beyond the one-byte capacity, so it sets the flag
// and leaves the position at 8.
TEST(BitStream, SingleBitReadsStopAtTheCapacityNotTheContent) {
    NetBitStream stream(1);
    ASSERT_TRUE(stream.WriteBit(true));
    EXPECT_TRUE(stream.ReadBit());
    for (int i = 0; i < 7; ++i) EXPECT_FALSE(stream.ReadBit());
    EXPECT_FALSE(stream.HasReadOverflow());
    EXPECT_FALSE(stream.ReadBit());
    EXPECT_TRUE(stream.HasReadOverflow());
    EXPECT_EQ(stream.GetReadPos(), 8u);
}

// A second argument of 0 writes the whole string, while 3 cuts it to "rac".
TEST(BitStream, StringsCarryALengthByteAndStopAtZero) {
    NetBitStream stream(600);
    ASSERT_TRUE(stream.WriteString("racing", 0));
    ASSERT_TRUE(stream.WriteString("racing", 3));
    ASSERT_TRUE(stream.WriteString("", 0));
    // A hand-made string with length byte 3 and a zero in the middle. ReadString returns "a" but
    // must consume all three bytes, or the long string after it would be read from the wrong
    // place.
    ASSERT_TRUE(stream.WriteByteBits(3, 8));
    ASSERT_TRUE(stream.WriteBytes("a\0b", 3));
    const std::string longText(300, 'x');
    ASSERT_TRUE(stream.WriteString(longText.c_str(), 0));
    EXPECT_EQ(stream.ReadString(), "racing");
    EXPECT_EQ(stream.ReadString(), "rac");
    EXPECT_EQ(stream.ReadString(), "");
    EXPECT_EQ(stream.ReadString(), "a");
    EXPECT_EQ(stream.ReadString(), std::string(255, 'x')) << "lengths are cut to one byte";
    EXPECT_EQ(stream.GetFlags(), 0u);
    EXPECT_EQ(stream.GetReadPos(), stream.GetWritePos());
}

// Two ways to fall short: seven bits where the length needs eight, and a length of 5 followed by
// two bytes. Both give an empty string and the flag, not a partial text.
TEST(BitStream, StringWithoutAWholeLengthByteIsEmptyAndFlagged) {
    NetBitStream stream(4);
    ASSERT_TRUE(stream.WriteBits(0x7F, 7));
    EXPECT_EQ(stream.ReadString(), "");
    EXPECT_TRUE(stream.HasReadOverflow());
    NetBitStream truncated(4);
    ASSERT_TRUE(truncated.WriteByteBits(5, 8));
    ASSERT_TRUE(truncated.WriteBytes("ab", 2));
    EXPECT_EQ(truncated.ReadString(), "");
    EXPECT_TRUE(truncated.HasReadOverflow());
}

// The leading `offset` bits shift everything after them, so the copy runs both aligned (offset 0)
// and across byte borders. Offset 0 also shows that a zero-width write succeeds and a zero-width
// read gives 0.
TEST(BitStream, BuffersCopyAtEveryBitOffset) {
    const std::uint8_t block[5] = {0xA5, 0x3C, 0xFF, 0x01, 0x80};
    for (std::uint32_t offset = 0; offset < 8; ++offset) {
        NetBitStream stream(16);
        ASSERT_TRUE(stream.WriteBits(0x7F, offset));
        ASSERT_TRUE(stream.WriteBytes(block, 5));
        ASSERT_TRUE(stream.WriteBuffer(block, 13)); // 0xA5 and the top 5 bits of 0x3C
        ASSERT_TRUE(stream.WriteBit(true));
        EXPECT_EQ(stream.ReadBits(offset), offset ? 0x7Fu & ((1u << offset) - 1u) : 0u);
        std::uint8_t back[5] = {};
        ASSERT_TRUE(stream.ReadBytes(back, 5));
        EXPECT_EQ(std::memcmp(back, block, 5), 0) << "offset " << offset;
        // Prefilled with ones so that leftover bits would show. The top five bits of 0x3C are
        // 00111, which left-aligned make 0x38.
        std::uint8_t part[2] = {0xFF, 0xFF};
        ASSERT_TRUE(stream.ReadBuffer(part, 13));
        EXPECT_EQ(part[0], 0xA5);
        EXPECT_EQ(part[1], 0x38) << "bits past the copied ones are clear";
        EXPECT_TRUE(stream.ReadBit());
        EXPECT_EQ(stream.GetFlags(), 0u);
    }
}

// Uses lengths of 808, 805 and 137 bits, so the copy ends on a whole byte, five bits into one and
// one bit into one.
TEST(BitStream, LongBuffersKeepEveryBitAtEveryOffset) {
    std::vector<std::uint8_t> block(101);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 37u + 11u);
    for (std::uint32_t bits : {8u * 101u, 8u * 100u + 5u, 8u * 17u + 1u}) {
        const std::uint32_t bytes = (bits + 7u) / 8u;
        std::vector<std::uint8_t> expected(block.begin(), block.begin() + bytes);
        // Clears the bits past the end of the block, as ReadBuffer does. With 805 bits the
        // remainder is 5 and the mask is 0xF8.
        if (bits % 8u) expected.back() &= static_cast<std::uint8_t>(0xFFu << (8u - bits % 8u));
        for (std::uint32_t offset = 0; offset < 8; ++offset) {
            // The block exactly fills the stream, so the last byte is the buffer's.
            NetBitStream stream((offset + bits + 7u) / 8u);
            ASSERT_TRUE(stream.WriteBuffer(nullptr, 0));
            for (std::uint32_t i = 0; i < offset; ++i) ASSERT_TRUE(stream.WriteBit(true));
            ASSERT_TRUE(stream.WriteBuffer(block.data(), bits)) << bits << " bits at " << offset;
            for (std::uint32_t i = 0; i < offset; ++i) ASSERT_TRUE(stream.ReadBit());
            std::vector<std::uint8_t> back(bytes, 0xEE);
            ASSERT_TRUE(stream.ReadBuffer(back.data(), bits));
            EXPECT_EQ(back, expected) << bits << " bits at " << offset;
            EXPECT_EQ(stream.GetFlags(), 0u);
        }
    }
}

// Buffer copies are all or nothing, unlike WriteBits: 32 bits do not fit in the 31 left, so the
// position stays at 1. The read wants 8 bits where one is written and leaves both destination and
// position alone.
TEST(BitStream, BufferThatDoesNotFitIsRefusedWhole) {
    NetBitStream stream(4);
    const std::uint8_t block[5] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(stream.WriteBit(true));
    EXPECT_FALSE(stream.WriteBytes(block, 4));
    EXPECT_TRUE(stream.HasWriteOverflow());
    EXPECT_EQ(stream.GetWritePos(), 1u);
    std::uint8_t back[4] = {9, 9, 9, 9};
    EXPECT_FALSE(stream.ReadBytes(back, 1));
    EXPECT_TRUE(stream.HasReadOverflow());
    EXPECT_EQ(back[0], 9) << "nothing is copied";
    EXPECT_EQ(stream.GetReadPos(), 0u);
}

// Compares the whole raw buffer, not just the written part, so bits set after the mark must be
// cleared again. The second 8-byte write fails on purpose: 11 + 64 + 64 bits exceed 128, and the
// rewind must drop that flag too.
TEST(BitStream, RewindToMarkRestoresEveryBit) {
    NetBitStream stream(16);
    ASSERT_TRUE(stream.WriteBits(0x5A5, 11));
    stream.Mark();
    const NetBitStream atMark(stream);
    const std::vector<std::uint8_t> before(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
    const std::uint8_t ones[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_TRUE(stream.WriteBytes(ones, 8));
    EXPECT_FALSE(stream.WriteBytes(ones, 8));
    stream.RewindToMark();
    EXPECT_EQ(stream.GetFlags(), 0u);
    EXPECT_EQ(stream.GetWritePos(), 11u);
    EXPECT_TRUE(stream == atMark);
    EXPECT_EQ(std::vector<std::uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize()), before);
    ASSERT_TRUE(stream.WriteBits(0x3, 2));
    EXPECT_EQ(stream.ReadBits(11), 0x5A5u);
    EXPECT_EQ(stream.ReadBits(2), 0x3u);
}

// Assignment takes over the smaller capacity but leaves the target's own mark at bit 240.
// Rewinding must clamp it to 32, otherwise later writes would run past the buffer.
TEST(BitStream, RewindAfterAssigningASmallerStreamStaysInsideTheBuffer) {
    NetBitStream stream(32);
    const std::uint8_t ones[30] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_TRUE(stream.WriteBytes(ones, 30));
    stream.Mark();
    NetBitStream small(4);
    ASSERT_TRUE(small.WriteBits(0xAB, 8));
    stream = small;
    EXPECT_EQ(stream.GetSize(), 4u);
    stream.RewindToMark();
    EXPECT_EQ(stream.GetWritePos(), 32u) << "the marked position lay beyond the new capacity";
    EXPECT_EQ(stream.GetFreeBits(), 0u);
    EXPECT_FALSE(stream.WriteBytes(ones, 30));
    EXPECT_TRUE(stream.HasWriteOverflow());
    EXPECT_EQ(stream.ReadBits(8), 0xABu);
}

// Nine bits count as two bytes, since a started byte is copied whole.
TEST(BitStream, GetDataCopiesTheWrittenBytes) {
    NetBitStream stream(4);
    std::uint8_t out[4] = {};
    EXPECT_EQ(stream.GetData(out, 4), 0u);
    ASSERT_TRUE(stream.WriteBits(0x1FF, 9));
    EXPECT_EQ(stream.GetData(out, 4), 2u);
    EXPECT_EQ(stream.GetData(out, 1), 1u) << "never beyond the destination";
}

// SetData replaces the content and moves the write position to its end. Three bytes of ones are
// written first, so the 0x12 that follows would read back wrong if it were merely merged into the
// old bits.
TEST(BitStream, SetDataWithinTheCapacityOnly) {
    NetBitStream stream(4);
    const std::uint8_t bytes[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_FALSE(stream.SetData(bytes, 5));
    EXPECT_EQ(stream.GetWritePos(), 0u);
    ASSERT_TRUE(stream.WriteBits(0xFFFFFF, 24));
    ASSERT_TRUE(stream.SetData(bytes, 1));
    EXPECT_EQ(stream.GetWritePos(), 8u);
    ASSERT_TRUE(stream.WriteBits(0x12, 8));
    EXPECT_EQ(Content(stream), (std::vector<std::uint8_t>{0xFF, 0x12})) << "old bytes do not show through";
}

TEST(BitStream, CopiesAreDeepAndAssignmentGrowsTheTarget) {
    NetBitStream source(32);
    ASSERT_TRUE(source.WriteString("lap", 0));
    ASSERT_TRUE(source.WriteBits(0x2A, 6));
    (void)source.ReadBits(8);

    // The copy carries the read position, 8 after the length byte, and owns its buffer: writing a
    // bit to it makes the two differ.
    NetBitStream copy(source);
    EXPECT_TRUE(copy == source);
    EXPECT_EQ(copy.GetReadPos(), 8u);
    ASSERT_TRUE(copy.WriteBit(true));
    EXPECT_FALSE(copy == source);

    NetBitStream small(2);
    small = source;
    EXPECT_EQ(small.GetSize(), 32u);
    EXPECT_TRUE(small == source);
    EXPECT_EQ(small.ReadBits(8), static_cast<std::uint32_t>('l')) << "the read position was copied";

    // Self-assignment must keep content and read position, so a snapshot is taken before it for
    // comparison.
    const NetBitStream snapshot(source);
    NetBitStream& self = source;
    source = self;
    EXPECT_TRUE(source == snapshot);
    EXPECT_EQ(source.GetReadPos(), 8u);

    // Equality ignores capacity: two empty streams of 4 and 8 bytes are equal.
    NetBitStream empty1(4), empty2(8);
    EXPECT_TRUE(empty1 == empty2);
}

// The untouched middle stream adds nothing and no stream is padded to a byte, so the total is 3 +
// 12 = 15 bits.
TEST(BitStream, ArrayAppendsEveryStreamBitForBit) {
    NetBitStreamArray array(3, 8);
    ASSERT_TRUE(array.Get(0).WriteBits(0x5, 3));
    ASSERT_TRUE(array.Get(2).WriteBits(0xABC, 12));
    NetBitStream target(8);
    EXPECT_TRUE(array.AppendTo(target));
    EXPECT_EQ(target.GetWritePos(), 15u);
    EXPECT_EQ(target.ReadBits(3), 0x5u);
    EXPECT_EQ(target.ReadBits(12), 0xABCu);
    array.ResetAll();
    EXPECT_EQ(array.Get(2).GetWritePos(), 0u);
}

} // namespace
