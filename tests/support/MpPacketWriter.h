#pragma once
// Local multiplayer datagrams as they travel: a 13-byte little-endian header
// (reliable flag, sequence, ackBase, ackMask) followed by messages, each a
// type byte and a big-endian body padded with zeros to the message's size.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "support/TestSupport.h"

namespace testsupport {

struct MpHeader {
    bool reliable = false;
    std::uint32_t sequence = 0;
    std::uint32_t ackBase = 0;
    std::uint32_t ackMask = 0;
};

// One message: the type, then `body`, zero-padded to `size` bytes in all
// (type included); a body longer than that is kept whole.
std::vector<std::uint8_t> MpMessage(std::uint8_t type, const std::vector<std::uint8_t>& body, std::size_t size);

// A datagram of the header and the messages back to back.
std::vector<std::uint8_t> MpDatagram(const MpHeader& header,
                                     std::initializer_list<std::vector<std::uint8_t>> messages);

// The 4-byte discovery datagram: the identifier, least significant byte first.
std::vector<std::uint8_t> MpDiscovery(std::uint32_t identifier);

// Device details (type 1, 37 bytes): identifier (big-endian), 12 info bytes,
// a 20-byte name.
std::vector<std::uint8_t> MpDeviceDetails(std::uint32_t identifier, const std::vector<std::uint8_t>& info,
                                          const std::string& name);

// Reads back a header from a datagram of at least 13 bytes.
MpHeader ReadMpHeader(const std::vector<std::uint8_t>& datagram);

} // namespace testsupport
