// Datagrams given to the ping while it waits for its echo reply: the input is
// cut into datagrams at each zero byte pair "\0\0".
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "Online/QVTovrinPing.h"
#include "Online/QVX.h"

namespace {
// Queues the datagrams cut from the input and gives them to the ping one per receive, all from the
// loopback address. Poll reports data only while the queue holds some, and RecvFrom relies on
// that, since it takes the front without a check. The entry point steps the ping until the queue
// is empty or 80 steps have passed.
class ScriptedSocket : public QVPingSocket {
public:
    std::deque<std::string> replies;
    bool Open() override { return true; }
    bool Resolve(const char*, char dotted[16]) override {
        std::strcpy(dotted, "127.0.0.1");
        return true;
    }
    int SendTo(const void*, int length, const char*, int) override { return length; }
    int Poll() override { return replies.empty() ? 0 : 1; }
    int RecvFrom(void* buffer, int size, char from[16]) override {
        std::strcpy(from, "127.0.0.1");
        const std::string r = replies.front();
        replies.pop_front();
        const int n = std::min<int>(size, static_cast<int>(r.size()));
        std::memcpy(buffer, r.data(), static_cast<std::size_t>(n));
        return n;
    }
    std::uint16_t ReplyIdentifier() override { return 123; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (QVXSetDebugLogSink([](const char*) {}), true);
    (void)quiet;
    auto socket = std::make_unique<ScriptedSocket>();
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    // The "<=" lets a closing pair yield a last empty datagram: "ab\0\0" gives "ab" and "". Empty
    // input gives one empty datagram.
    while (start <= input.size() && socket->replies.size() < 64) {
        // The explicit length 2 is needed, as the literal alone would make an empty string.
        const std::size_t end = input.find(std::string("\0\0", 2), start);
        socket->replies.push_back(input.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    // Taken before the move, because the ping owns the socket afterwards.
    ScriptedSocket* scripted = socket.get();
    QVTovrinPing ping("lobby", 0, std::move(socket));
    if (ping.init() != 0) return 0;
    for (int i = 0; i < 80 && !scripted->replies.empty(); ++i) ping.step();
    return 0;
}
