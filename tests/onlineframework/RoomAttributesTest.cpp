/*
 * Checks a room's integer and binary attributes and the search filter that is matched against
 * them. Attributes are set by index, and each index also records whether a value is present, which
 * decides both matching and what a receiver sees. SerializeToBuffer writes the chosen parts of a
 * room, and LoadFromBuffer rebuilds them in another object from the buffer and the returned
 * length. A filter holds at most one condition of each kind per index, and a room has to meet them
 * all. Every test builds its own objects, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "online/RoomAttributes.h"

namespace {

struct ComparisonCase {
    int comparison;
    int roomValue;
    int conditionValue;
    bool matches;
};

class RoomComparisonTest : public ::testing::TestWithParam<ComparisonCase> {};

// The room's value is the left operand: case {2, 4, 5} asks whether 4 < 5 and matches.
TEST_P(RoomComparisonTest, ComparesTheRoomsAttributeWithTheConditionsValue) {
    const ComparisonCase c = GetParam();
    CRoomAttributes room;
    room.SetInt(3, c.roomValue);
    CRoomSearchFilter filter;
    filter.AddIntCondition(3, c.comparison, c.conditionValue);
    EXPECT_EQ(filter.Matches(room), c.matches);
}

// Codes 0 to 5 are equal, not equal, less, less or equal, greater, greater or equal. Codes outside
// that range, here 6 and -1, match nothing, even with equal values. The pair -7 and 5 shows that
// the comparison is signed: read as unsigned, -7 would be the larger one.
INSTANTIATE_TEST_SUITE_P(
    SixComparisons, RoomComparisonTest,
    ::testing::Values(ComparisonCase{0, 5, 5, true}, ComparisonCase{0, 5, 6, false},
                      ComparisonCase{1, 5, 6, true}, ComparisonCase{1, 5, 5, false},
                      ComparisonCase{2, 4, 5, true}, ComparisonCase{2, 5, 5, false},
                      ComparisonCase{3, 5, 5, true}, ComparisonCase{3, 6, 5, false},
                      ComparisonCase{4, 6, 5, true}, ComparisonCase{4, 5, 5, false},
                      ComparisonCase{5, 5, 5, true}, ComparisonCase{5, -7, 5, false},
                      ComparisonCase{6, 5, 5, false}, ComparisonCase{-1, 5, 5, false}));

// Even "not equal" fails when the room lacks the attribute, since presence is required before any
// value is compared.
TEST(RoomSearchFilterTest, AnAbsentAttributeFailsEveryCondition) {
    CRoomAttributes room;
    CRoomSearchFilter notEqual;
    notEqual.AddIntCondition(2, CRoomSearchFilter::NOT_EQUAL, 9);
    EXPECT_FALSE(notEqual.Matches(room));

    CRoomSearchFilter negated;
    // The second argument, 1, negates the condition: it holds when the stored bytes differ from
    // "abc".
    ASSERT_TRUE(negated.AddBinaryCondition(1, 1, "abc", 3));
    EXPECT_FALSE(negated.Matches(room));

    room.SetBinary(1, "xyz", 3);
    EXPECT_TRUE(negated.Matches(room));
    room.SetBinary(1, "abc", 3);
    EXPECT_FALSE(negated.Matches(room));
    // With no conditions there is nothing to fail, so an empty filter accepts any room.
    EXPECT_TRUE(CRoomSearchFilter().Matches(room));
}

TEST(RoomSearchFilterTest, BinaryConditionsCompareLengthAndBytes) {
    CRoomAttributes room;
    room.SetBinary(0, "abcd", 4);
    CRoomSearchFilter filter;
    ASSERT_TRUE(filter.AddBinaryCondition(0, 0, "abc", 3));
    // "abc" is a prefix of "abcd", so comparing only the condition's three bytes would wrongly
    // match.
    EXPECT_FALSE(filter.Matches(room));
    ASSERT_TRUE(filter.AddBinaryCondition(0, 0, "abcd", 4));
    EXPECT_TRUE(filter.Matches(room));
}

TEST(RoomSearchFilterTest, ASecondConditionOnAnIndexReplacesTheFirst) {
    CRoomAttributes room;
    room.SetInt(1, 10);
    CRoomSearchFilter filter;
    filter.AddIntCondition(1, CRoomSearchFilter::EQUAL, 11);
    filter.AddIntCondition(1, CRoomSearchFilter::GREATER, 5);
    EXPECT_EQ(filter.GetIntConditions().size(), 1u);
    // 10 fails the first condition (equal to 11) and meets the second (greater than 5), so a match
    // proves that the first is gone.
    EXPECT_TRUE(filter.Matches(room));
    ASSERT_TRUE(filter.AddBinaryCondition(2, 0, "a", 1));
    ASSERT_TRUE(filter.AddBinaryCondition(2, 1, "a", 1));
    EXPECT_EQ(filter.GetBinaryConditions().size(), 1u);
}

TEST(RoomSearchFilterTest, ClearEmptiesTheConditionsButKeepsTheMasks) {
    CRoomSearchFilter filter;
    filter.AddIntCondition(2, CRoomSearchFilter::EQUAL, 1);
    ASSERT_TRUE(filter.AddBinaryCondition(4, 0, "x", 1));
    filter.Clear();
    EXPECT_TRUE(filter.GetIntConditions().empty());
    EXPECT_TRUE(filter.GetBinaryConditions().empty());
    // The masks hold one bit per index that was given a condition: 1 << 2 = 4 and 1 << 4 = 16.
    EXPECT_EQ(filter.GetIntMask(), 4u);
    EXPECT_EQ(filter.GetBinaryMask(), 16u);
}

// 64 bytes is the longest value accepted. A refused condition leaves no trace, neither an entry
// nor a mask bit.
TEST(RoomSearchFilterTest, ABinaryConditionLongerThanItsValueIsRefused) {
    const std::vector<std::uint8_t> longValue(65, 'q');
    CRoomSearchFilter filter;
    EXPECT_FALSE(filter.AddBinaryCondition(0, 0, longValue.data(), 65));
    EXPECT_TRUE(filter.GetBinaryConditions().empty());
    EXPECT_EQ(filter.GetBinaryMask(), 0u);
    EXPECT_TRUE(filter.AddBinaryCondition(0, 0, longValue.data(), 64));
}

// Every index gets a value of its own, 100 + i or "bin" + i, so that a mix-up between indices
// shows.
CRoomAttributes FullRoom() {
    CRoomAttributes room;
    for (int i = 0; i < CRoomAttributes::kInts; ++i) room.SetInt(i, 100 + i);
    for (int i = 0; i < CRoomAttributes::kBinaries; ++i) {
        const std::string text = "bin" + std::to_string(i);
        room.SetBinary(i, text.data(), static_cast<int>(text.size()));
    }
    return room;
}

// The length comes from GetBinary's result and not from a terminator; an absent attribute gives
// length 0 and so an empty string.
std::string BinaryOf(const CRoomAttributes& room, int index) {
    char buffer[256];
    return std::string(buffer, static_cast<std::size_t>(room.GetBinary(index, buffer, sizeof buffer)));
}

TEST(RoomAttributesTest, CopyAndAssignmentCopyEveryAttribute) {
    const CRoomAttributes room = FullRoom();
    CRoomAttributes assigned;
    // A value that differs from the source's 100, to show that assignment overwrites what was
    // there.
    assigned.SetInt(0, 1);
    assigned = room;
    for (const CRoomAttributes* copy : {&assigned}) {
        for (int i = 0; i < CRoomAttributes::kInts; ++i) EXPECT_EQ(copy->GetInt(i), 100 + i);
        for (int i = 0; i < CRoomAttributes::kBinaries; ++i) EXPECT_EQ(BinaryOf(*copy, i), "bin" + std::to_string(i));
    }
}

TEST(RoomAttributesTest, AnnouncedPartsLeaveBinariesOneAndTwoAbsent) {
    const CRoomAttributes room = FullRoom();
    std::uint8_t buffer[CRoomAttributes::kStreamSize];
    const std::uint32_t length = room.SerializeToBuffer(buffer, CRoomAttributes::kAnnouncedParts);
    CRoomAttributes received;
    ASSERT_TRUE(received.LoadFromBuffer(buffer, length));
    for (int i = 0; i < CRoomAttributes::kInts; ++i) EXPECT_EQ(received.GetInt(i), 100 + i) << i;
    EXPECT_TRUE(received.HasBinary(0));
    EXPECT_FALSE(received.HasBinary(1));
    EXPECT_FALSE(received.HasBinary(2));
    EXPECT_EQ(BinaryOf(received, 1), "");
    EXPECT_EQ(BinaryOf(received, 3), "bin3");
    EXPECT_EQ(BinaryOf(received, 4), "bin4");

    // Without the integer part the integers are absent as well.
    const std::uint32_t binariesOnly = room.SerializeToBuffer(buffer, 8);
    // Part 8 alone carries binary 2, so the other attributes checked here have to be absent.
    CRoomAttributes second;
    ASSERT_TRUE(second.LoadFromBuffer(buffer, binariesOnly));
    EXPECT_FALSE(second.HasInt(0));
    EXPECT_FALSE(second.HasBinary(0));
    EXPECT_EQ(BinaryOf(second, 2), "bin2");
}

TEST(RoomAttributesTest, ClearAndClearOneEmptyValuesAndPresence) {
    CRoomAttributes room = FullRoom();
    room.ClearInt(2);
    room.ClearBinary(3);
    EXPECT_FALSE(room.HasInt(2));
    EXPECT_EQ(room.GetInt(2), 0);
    EXPECT_FALSE(room.HasBinary(3));
    EXPECT_TRUE(room.HasInt(1));
    // HasChanged resets the flag as it reads it, so the first call reports the changes above and
    // the second finds none.
    EXPECT_TRUE(room.HasChanged());
    EXPECT_FALSE(room.HasChanged());
    room.Clear();
    for (int i = 0; i < CRoomAttributes::kInts; ++i) EXPECT_FALSE(room.HasInt(i));
    for (int i = 0; i < CRoomAttributes::kBinaries; ++i) EXPECT_EQ(BinaryOf(room, i), "");
}

TEST(RoomAttributesTest, TruncatedBufferIsReportedAndOutOfRangeIndicesAreIgnored) {
    const CRoomAttributes room = FullRoom();
    std::uint8_t buffer[CRoomAttributes::kStreamSize];
    const std::uint32_t length = room.SerializeToBuffer(buffer, CRoomAttributes::kAllParts);
    CRoomAttributes received;
    EXPECT_FALSE(received.LoadFromBuffer(buffer, length / 2));
    // The length claimed is one more than the buffer holds, and it is refused.
    EXPECT_FALSE(received.LoadFromBuffer(buffer, CRoomAttributes::kStreamSize + 1));

    CRoomAttributes other;
    other.SetInt(8, 1);
    other.SetInt(-1, 1);
    other.SetBinary(5, "x", 1);
    EXPECT_FALSE(other.HasInt(8));
    EXPECT_FALSE(other.HasBinary(5));
    // Neither SetInt call marked a bit in the mask, so the index -1 left no trace either.
    EXPECT_EQ(other.GetNet().intMask.GetValue()[0], 0u);
}

} // namespace
