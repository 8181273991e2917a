/*
 * Builds multiplayer datagrams as byte vectors for tests and reads their headers back. MpMessage
 * makes one padded message, MpDeviceDetails uses it for a fixed layout, and MpDatagram puts a
 * header before finished messages without adding lengths or separators.
 */
#include "support/MpPacketWriter.h"

#include <string>

namespace testsupport {

std::vector<std::uint8_t> MpMessage(std::uint8_t type, const std::vector<std::uint8_t>& body, std::size_t size) {
    std::vector<std::uint8_t> message{type};
    message.insert(message.end(), body.begin(), body.end());
    if (message.size() < size) message.resize(size, 0);
    return message;
}

std::vector<std::uint8_t> MpDatagram(const MpHeader& header,
                                     std::initializer_list<std::vector<std::uint8_t>> messages) {
    ByteWriter out;
    out.u8(header.reliable ? 1 : 0).u32(header.sequence).u32(header.ackBase).u32(header.ackMask);
    for (const auto& message : messages) out.bytes(message.data(), message.size());
    return out.data();
}

std::vector<std::uint8_t> MpDiscovery(std::uint32_t identifier) { return ByteWriter().u32(identifier).data(); }

std::vector<std::uint8_t> MpDeviceDetails(std::uint32_t identifier, const std::vector<std::uint8_t>& info,
                                          const std::string& name) {
    ByteWriter body;
    body.u32be(identifier);
    std::vector<std::uint8_t> twelve(info);
    // Cuts longer info as well as padding shorter, so the name always starts at the same offset.
    twelve.resize(12, 0);
    body.bytes(twelve.data(), twelve.size());
    // A name of 20 characters or more fills the field with no terminating zero.
    std::string twenty = name.substr(0, 20);
    twenty.resize(20, '\0');
    body.bytes(twenty.data(), twenty.size());
    // 1 type byte + 4 + 12 + 20 = 37, so no padding is added.
    return MpMessage(1, body.data(), 37);
}

MpHeader ReadMpHeader(const std::vector<std::uint8_t>& d) {
    auto le = [&d](std::size_t at) {
        return static_cast<std::uint32_t>(d[at]) | static_cast<std::uint32_t>(d[at + 1]) << 8 |
               static_cast<std::uint32_t>(d[at + 2]) << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
    };
    MpHeader header;
    // Too short to hold a header: the defaults come back instead of reading past the end.
    if (d.size() < 13) return header;
    header.reliable = d[0] != 0;
    header.sequence = le(1);
    header.ackBase = le(5);
    header.ackMask = le(9);
    return header;
}

} // namespace testsupport
