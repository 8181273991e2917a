#pragma once
// The local multiplayer wire format: the discovery datagram, the packet header
// with its sequence and acknowledgement fields, and the message types with
// their sizes.
#include <cstdint>
#include <deque>

namespace mp {

// Shared by every machine of the game; little-endian in the discovery
// datagram, big-endian inside device details. Its low byte is neither 0 nor 1,
// so a packet header (which starts with the reliable flag) never reads as a
// discovery datagram.
constexpr std::uint32_t kGameIdentifier = 0x44525631u;

constexpr int kHeaderSize = 13;
constexpr int kMaxPacketSize = 1024;
constexpr int kMaxReceiveSize = 10240;
constexpr int kMaxGameMessageSize = 1011;
constexpr int kDiscoverySize = 4;
constexpr int kNameSize = 20;
constexpr int kDeviceInfoSize = 12;
constexpr int kMaxDevices = 32;
constexpr int kMaxPlayers = 10;
constexpr int kAllDevices = 255;

enum MessageType : std::uint8_t {
    MP_MESSAGE_DEVICE_DETAILS = 1,
    MP_MESSAGE_SERVER_FULL = 2,
    MP_MESSAGE_LOBBYDETAILS = 3,
    MP_MESSAGE_LOBBYNAMES = 4,
    MP_MESSAGE_PLAYERSDETAILS = 5,
    MP_MESSAGE_TIMESYNC = 6,
    MP_MESSAGE_REQCLOCK = 7,
    MP_MESSAGE_CLOCK = 8,
    MP_MESSAGE_QUIT = 11,
    MP_MESSAGE_PLAYER_QUIT = 12,
    MP_MESSAGE_PING = 13,
    MP_MESSAGE_PLAYERSPINGS = 14,
    MP_MESSAGE_ACK = 15,
    MP_MESSAGE_KICK = 16,
    MP_MESSAGE_KICKPLAYER = 17,
    MP_MESSAGE_STARTLOADING = 18,
    MP_MESSAGE_FINISHEDLOADING = 19,
    MP_MESSAGE_STARTGAME = 20,
    MP_MESSAGE_VARIABLE = 21,
    MP_MESSAGE_CARSTATE = 23,
    MP_MESSAGE_CONNSTATUS = 24,
    MP_MESSAGE_OBJECTEVENT = 25,
    MP_MESSAGE_CARFINISHED = 26,
    MP_MESSAGE_RABBIT = 27,
    MP_MESSAGE_RABBITSCORE = 28,
    MP_MESSAGE_OUTOFRACE = 29,
    MP_MESSAGE_PLAYERFINISHED = 30,
    MP_MESSAGE_SWITCHSPLINE = 31,
    kLastMessageType = 33,
};

// Total size of a message of a fixed-size type, type byte included; 0 for a
// type outside 1..33 and for type 21, which carries its own length.
int MessageSize(int type);
// Size of the message starting at `message` with `left` bytes available:
// the table size, or for type 21 its 16-bit length + 3 (3 when the length
// itself does not fit, which the caller then finds incomplete).
int MessageSizeAt(const std::uint8_t* message, int left);

struct PacketHeader {
    std::uint8_t reliable = 0;
    std::uint32_t sequence = 0;
    std::uint32_t ackBase = 0;
    std::uint32_t ackMask = 0;
};

// Little-endian header fields in the first 13 bytes.
void WriteHeader(std::uint8_t* packet, const PacketHeader& header);
PacketHeader ReadHeader(const std::uint8_t* packet);

// Bit (newest - s) for each received number s within 32 of the newest
// (largest, last) entry of the ascending list.
std::uint32_t BuildAckMask(const std::deque<std::uint32_t>& received);

// The 4-byte discovery datagram.
void WriteDiscovery(std::uint8_t* out, std::uint32_t identifier = kGameIdentifier);
bool StartsWithDiscovery(const std::uint8_t* data, int length, std::uint32_t identifier = kGameIdentifier);

// A device details message (type byte first) as a machine of this game writes
// it: the whole message, the identifier, a ready byte of 0 or 1 and a name of
// printable bytes (none below a blank, no DEL) padded with zero bytes.
bool IsDeviceDetails(const std::uint8_t* message, int length, std::uint32_t identifier = kGameIdentifier);

// Bytes of the 12-byte device info.
namespace deviceinfo {
constexpr int kTrack = 0;
constexpr int kRaceType = 1;
constexpr int kPlayerCount = 2;
constexpr int kMaxPlayers = 3;
constexpr int kFrontEnd = 4;
constexpr int kCar = 5;
constexpr int kReady = 11;
} // namespace deviceinfo

} // namespace mp
