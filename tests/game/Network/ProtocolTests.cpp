// The wire format: message sizes, the header and its acknowledgement mask,
// the discovery datagram.
#include <gtest/gtest.h>

#include "Network/MpProtocol.h"
#include "support/MpPacketWriter.h"

namespace {

TEST(MpProtocolTest, MessageSizesFollowTheTable) {
    // Entry 21 is 0 because that type carries its own length, and numbers outside 0 to 33 give 0
    // as well.
    const int expected[34] = {0,   37, 1,  350, 28, 350, 9, 2, 6, 2, 1,  1, 2, 9, 22, 1, 1, 3,
                              320, 1,  9,  0,   7,  21,  2, 10, 7, 2, 6, 2, 3, 3, 3,  1028};
    for (int type = 0; type <= 33; ++type) EXPECT_EQ(mp::MessageSize(type), expected[type]) << type;
    EXPECT_EQ(mp::MessageSize(34), 0);
    EXPECT_EQ(mp::MessageSize(-1), 0);
}

TEST(MpProtocolTest, TheSelfSizedTypeCarriesItsLength) {
    // The length follows the type byte, high byte first, and the size adds those three bytes: 5 +
    // 3 = 8, and 0x0100 + 3 = 259.
    const std::uint8_t five[] = {21, 0, 5, 1, 2, 3, 4, 5};
    EXPECT_EQ(mp::MessageSizeAt(five, 8), 8);
    const std::uint8_t big[] = {21, 0x01, 0x00};
    EXPECT_EQ(mp::MessageSizeAt(big, 3), 259);
    EXPECT_EQ(mp::MessageSizeAt(big, 2), 3) << "a cut length reads as incomplete";
    const std::uint8_t carState[] = {23};
    EXPECT_EQ(mp::MessageSizeAt(carState, 1), 21);
}

TEST(MpProtocolTest, HeaderFieldsAreLittleEndian) {
    std::uint8_t packet[13];
    mp::WriteHeader(packet, mp::PacketHeader{1, 0x04030201u, 0x0A090807u, 0x80000001u});
    // One type byte, then three numbers of four bytes, each with its low byte first.
    const std::uint8_t expected[13] = {1, 1, 2, 3, 4, 7, 8, 9, 10, 1, 0, 0, 0x80};
    EXPECT_EQ(std::vector<std::uint8_t>(packet, packet + 13), std::vector<std::uint8_t>(expected, expected + 13));
    const mp::PacketHeader back = mp::ReadHeader(packet);
    EXPECT_EQ(back.sequence, 0x04030201u);
    EXPECT_EQ(back.ackBase, 0x0A090807u);
    EXPECT_EQ(back.ackMask, 0x80000001u);
}

TEST(MpProtocolTest, AckMaskCoversTheNewest32Numbers) {
    struct Case {
        std::deque<std::uint32_t> received;
        std::uint32_t mask;
    };
    // Bit n stands for the newest number minus n. With 5, 7 and 8, the 8 sets bit 0, 7 bit 1 and 5
    // bit 3, giving 1011. Beside 40, number 9 is 31 back and takes the top bit, while 7 is 33 back
    // and falls out.
    const Case cases[] = {
        {{}, 0},
        {{5, 7, 8}, 0b1011},
        {{0}, 1},
        {{1, 40}, 1},
        {{9, 39, 40}, 0x80000003u},
        {{7, 40}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(mp::BuildAckMask(c.received), c.mask) << c.received.size();
}

TEST(MpProtocolTest, DiscoveryIsLittleEndianWhileDeviceDetailsAreBigEndian) {
    std::uint8_t datagram[4];
    mp::WriteDiscovery(datagram, 0x11223344u);
    EXPECT_EQ(std::vector<std::uint8_t>(datagram, datagram + 4), (std::vector<std::uint8_t>{0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(testsupport::MpDiscovery(0x11223344u), std::vector<std::uint8_t>(datagram, datagram + 4));
    EXPECT_TRUE(mp::StartsWithDiscovery(datagram, 4, 0x11223344u));
    // Three bytes cannot hold the four-byte number, so a short datagram is no match even though
    // its start agrees.
    EXPECT_FALSE(mp::StartsWithDiscovery(datagram, 3, 0x11223344u));
    const auto details = testsupport::MpDeviceDetails(0x11223344u, {}, "x");
    // The device details have one byte in front of the number, so the comparison starts at 1.
    EXPECT_EQ(std::vector<std::uint8_t>(details.begin() + 1, details.begin() + 5),
              (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44}));
    // A packet header never reads as the game's discovery datagram.
    const auto packet = testsupport::MpDatagram({true, 0x31, 0, 0}, {});
    EXPECT_FALSE(mp::StartsWithDiscovery(packet.data(), 13));
}

} // namespace
