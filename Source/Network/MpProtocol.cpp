/*
 * Converts packet headers and discovery datagrams to and from bytes, builds acknowledgement masks,
 * and measures and checks received messages. The header and discovery fields share one pair of
 * little-endian helpers, so both directions agree on any machine. Sizes come from one table, which
 * the device details check relies on too. No state is kept, and buffer sizes for the header and
 * discovery writers are the caller's duty.
 */
#include "Network/MpProtocol.h"

namespace mp {
namespace {
// Index = type; 0 for type 0 and for the self-sized type 21.
constexpr std::uint16_t kSizes[kLastMessageType + 1] = {
    0, 37, 1, 350, 28, 350, 9, 2, 6, 2, 1, 1, 2, 9, 22, 1, 1, 3,
    320, 1, 9, 0, 7, 21, 2, 10, 7, 2, 6, 2, 3, 3, 3, 1028,
};

void PutLE(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetLE(const std::uint8_t* in) {
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more would run into the sign bit.
    return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
           static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}
} // namespace

int MessageSize(int type) {
    if (type < 1 || type > kLastMessageType) return 0;
    return kSizes[type];
}

int MessageSizeAt(const std::uint8_t* message, int left) {
    if (left < 1) return 0;
    const int type = message[0];
    if (type != MP_MESSAGE_VARIABLE) return MessageSize(type);
    if (left < 3) return 3;
    // The length is big-endian and excludes the type byte and itself: bytes 21, 1, 44 give 256 +
    // 44 + 3 = 303. The result can exceed `left`, so the caller must compare the two.
    return (message[1] << 8 | message[2]) + 3;
}

void WriteHeader(std::uint8_t* packet, const PacketHeader& header) {
    packet[0] = header.reliable;
    PutLE(packet + 1, header.sequence);
    PutLE(packet + 5, header.ackBase);
    PutLE(packet + 9, header.ackMask);
}

PacketHeader ReadHeader(const std::uint8_t* packet) {
    PacketHeader header;
    header.reliable = packet[0];
    header.sequence = GetLE(packet + 1);
    header.ackBase = GetLE(packet + 5);
    header.ackMask = GetLE(packet + 9);
    return header;
}

std::uint32_t BuildAckMask(const std::deque<std::uint32_t>& received) {
    if (received.empty()) return 0;
    const std::uint32_t newest = received.back();
    std::uint32_t mask = 0;
    for (auto it = received.rbegin(); it != received.rend(); ++it) {
        const std::uint32_t distance = newest - *it;
        // The list ascends, so everything before this entry is older still, and a shift by 32 or
        // more would be undefined. Received 5, 7, 8 gives distances 3, 1, 0 and the mask 0b1011.
        if (distance >= 32) break;
        mask |= 1u << distance;
    }
    return mask;
}

void WriteDiscovery(std::uint8_t* out, std::uint32_t identifier) { PutLE(out, identifier); }

bool StartsWithDiscovery(const std::uint8_t* data, int length, std::uint32_t identifier) {
    return length >= kDiscoverySize && GetLE(data) == identifier;
}

bool IsDeviceDetails(const std::uint8_t* message, int length, std::uint32_t identifier) {
    // The table size of 37 covers type 1, identifier 4, device info 12 and name 20, so every read
    // below stays inside the message.
    if (!message || length < MessageSize(MP_MESSAGE_DEVICE_DETAILS) || message[0] != MP_MESSAGE_DEVICE_DETAILS)
        return false;
    const std::uint32_t sent = static_cast<std::uint32_t>(message[1]) << 24 | static_cast<std::uint32_t>(message[2]) << 16 |
                               static_cast<std::uint32_t>(message[3]) << 8 | static_cast<std::uint32_t>(message[4]);
    if (sent != identifier) return false;
    const std::uint8_t* info = message + 5;
    if (info[deviceinfo::kReady] > 1) return false;
    const std::uint8_t* name = info + kDeviceInfoSize;
    bool ended = false;
    // Once a zero byte is seen only zeros may follow. A name that fills all 20 bytes without a
    // zero passes, and so does an empty one.
    for (int i = 0; i < kNameSize; ++i) {
        if (name[i] == 0)
            ended = true;
        else if (ended || name[i] < 0x20 || name[i] == 0x7F)
            return false;
    }
    return true;
}

} // namespace mp
