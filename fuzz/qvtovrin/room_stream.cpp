// Room-protocol bytes (a one-byte length before each packet) cut at random
// points through the receive machine of a room connection over a socket
// pair; every packet that comes out is then read field by field. The first
// input byte seeds the cuts.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "Online/QVTovrinConnection.h"
#include "Online/QVTovrinDataPacket.h"
#include "Online/QVTovrinSocket.h"
#include "Online/QVX.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (QVXSetDebugLogSink([](const char*) {}), true);
    (void)quiet;
    if (size < 1) return 0;
    unsigned seed = data[0];
    data += 1;
    size -= 1;

    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
    Connection link("room.test", 4000);
    link.getSocket()->SetDescriptor(fds[0]);
    link.setConnected(true);

    std::size_t at = 0;
    int rounds = 0;
    while (at < size && link.isConnected() && rounds++ < 4096) {
        seed = seed * 1103515245u + 12345u;
        std::size_t chunk = 1 + (seed >> 16) % 64;
        if (chunk > size - at) chunk = size - at;
        if (::write(fds[1], data + at, chunk) <= 0) break;
        at += chunk;
        for (int i = 0; i < 3 && link.isConnected(); ++i)
            if (link.receiveDataLen() < 0) break;
    }
    ::close(fds[1]);
    while (DataPacket* packet = link.getIncomingPacket()) {
        char byte = 0;
        int value = 0;
        short half = 0;
        char* text = nullptr;
        unsigned char length = 0;
        for (int field = 0; field < 64; ++field) {
            bool ok = false;
            switch ((seed >> (field % 24)) % 4) {
            case 0: ok = packet->getByte(byte); break;
            case 1: ok = packet->getInt(value); break;
            case 2: ok = packet->getShort(half); break;
            default:
                ok = packet->getByteLenString(text, length);
                delete[] text;
                text = nullptr;
                break;
            }
            if (!ok) break;
        }
        delete packet;
    }
    return 0;
}
