// Reply bytes, cut into pieces at sizes taken from the input, through the
// exchange's receive and unframing steps over a scripted transport.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Online/QVTovrinSocket.h"
#include "Online/QVX.h"

namespace {
// Stands in for the network: connecting and sending succeed at once, and Recv hands out the
// prepared pieces in order. The object is also its own observer, so received data comes back to
// OnReceive. The entry point cuts the input into pieces, starts the exchange and calls Run until
// it is no longer busy.
class ScriptedSocket : public QVTovrinSocket, public QVTovrinSocketObserver {
public:
    explicit ScriptedSocket(std::vector<std::string> pieces) : QVTovrinSocket("h", 80, nullptr), m_pieces(std::move(pieces)) {
        m_observer = this;
        m_entry.addrLength = 4;
    }
    int GetLocalIP(char*) override { return 0; }
    const QVHostEntry* GetHostByName(const char*) override { return &m_entry; }
    bool CreateSocket() override {
        m_socket = 3;
        return true;
    }
    bool Connect() override { return true; }
    int CloseSocket() override {
        m_socket = -1;
        return 1;
    }
    int Select(int) override { return m_socket >= 0 ? 1 : -1; }
    int Send(const void*, int length) override { return length; }
    int Recv(void* buffer, int size) override {
        // Zero is what recv gives when the peer has closed, so the end of the pieces reads as the
        // end of the reply.
        if (m_next >= m_pieces.size()) return 0;
        std::string& piece = m_pieces[m_next];
        // One call never joins two pieces, which keeps the cuts visible to the receiver. A 64-byte
        // piece read with a 50-byte buffer comes out as 50 bytes, then 14.
        const int n = static_cast<int>(piece.size()) < size ? static_cast<int>(piece.size()) : size;
        std::copy(piece.begin(), piece.begin() + n, static_cast<char*>(buffer));
        piece.erase(0, static_cast<std::size_t>(n));
        if (piece.empty()) ++m_next;
        return n;
    }
    const char* GetSendBuffer() override { return "GET / HTTP/1.1\r\n\r\n"; }
    // Must match the length of the text above: 14 characters and two line ends of 2 bytes.
    int GetSendLength() override { return 18; }
    void OnReceive(const char* data, int length) override {
        // Touching the last byte makes a memory checker notice a length that runs past the data.
        if (length > 0) m_sum += static_cast<unsigned char>(data[length - 1]);
    }
    void SetReceivedLength(int) override {}

private:
    std::vector<std::string> m_pieces;
    std::size_t m_next = 0;
    QVHostEntry m_entry;
    unsigned m_sum = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (QVXSetDebugLogSink([](const char*) {}), true);
    (void)quiet;
    // First byte: the piece size step; the rest: the reply.
    if (size < 1) return 0;
    // Gives 1 to 64: a first byte of 130 makes the step 3, so an 8-byte input yields pieces of 3,
    // 3 and 1.
    const std::size_t step = 1 + data[0] % 64;
    std::vector<std::string> pieces;
    for (std::size_t at = 1; at < size; at += step)
        pieces.emplace_back(reinterpret_cast<const char*>(data) + at, std::min(step, size - at));
    ScriptedSocket socket(std::move(pieces));
    socket.Start();
    for (int guard = 0; guard < 100000 && socket.IsBusy(); ++guard) socket.Run();
    return 0;
}
