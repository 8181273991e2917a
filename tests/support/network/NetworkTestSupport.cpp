/*
 * Lets a test drive the multiplayer code within one process, with no second machine. BecomeServer
 * or BecomeClient puts the transport into a session and AddPeer fills its device table; from then
 * on SendData stores what it is given in `sent`, which TakeSent and SentTypes read. The log
 * capture and the clock work differently: they replace process-wide hooks in their constructors
 * and replace them again in their destructors, so keep one of each alive at a time.
 */
#include "support/network/NetworkTestSupport.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "application/GameUtils.h"
#include "cars/RaceCar.h"
#include "platform/Platform.h"
#include "support/NetworkFakes.h"

namespace testsupport {

int RecordingComms::SendData(const std::uint8_t* bytes, int length, int device, bool allowKnown) {
    // A device that is known but not connected gets through only with allowKnown. A refused send
    // returns -1 whatever `sendResult` says, and leaves no trace in `sent`.
    if (!(IsDeviceConnected(device) || (allowKnown && IsDeviceKnown(device)))) return -1;
    sent.push_back(Datagram{device, std::vector<std::uint8_t>(bytes, bytes + length)});
    return sendResult;
}

void RecordingComms::BecomeServer(int maxClients, int connectionType) {
    m_isServer = true;
    m_connectionType = connectionType;
    m_maxClients = maxClients;
    m_state = kConnecting;
    AddPeer(0, false, "own");
}

void RecordingComms::BecomeClient(int connectionType) {
    m_isServer = false;
    m_connectionType = connectionType;
    m_state = kDiscovering;
}

int RecordingComms::AddPeer(int port, bool connected, const char* name) {
    auto* record = new DeviceRecord();
    record->hasAddress = true;
    record->address.sin_family = AF_INET;
    record->address.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &record->address.sin_addr);
    std::strncpy(record->name, name, mp::kNameSize);
    const int index = AddDevice(record);
    // A negative index means the table did not take the record, so it is still owned here and must
    // be deleted.
    if (index < 0) {
        delete record;
        return -1;
    }
    if (connected) SetDeviceConnected(index);
    return index;
}

sockaddr_in RecordingComms::BindLoopback() {
    sockaddr_in address = LoopbackAddress(0);
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    socklen_t length = sizeof address;
    // Binding to port 0 lets the system choose, and getsockname writes the chosen port back into
    // `address`. On failure m_udpSocket stays as it was.
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) close(fd);
        return LoopbackAddress(0);
    }
    // The previous socket is closed only after the new one is bound.
    if (m_udpSocket >= 0) close(m_udpSocket);
    m_udpSocket = fd;
    return address;
}

std::vector<RecordingComms::Datagram> RecordingComms::TakeSent() {
    std::vector<Datagram> out;
    out.swap(sent);
    return out;
}

std::vector<int> RecordingComms::SentTypes(int device) const {
    std::vector<int> types;
    // Adds one entry per datagram, so further messages packed behind the first are not listed, and
    // a bare header adds nothing.
    for (const Datagram& datagram : sent)
        if (datagram.device == device && datagram.bytes.size() > mp::kHeaderSize) types.push_back(datagram.bytes[13]);
    return types;
}

namespace {
// The log sink is a plain function with no object behind it, so the lines live in a static that
// all captures share.
std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
}
void Capture(int, const char* text) { Lines().push_back(text); }
} // namespace

CommsLogCapture::CommsLogCapture() {
    Lines().clear();
    Comms::SetLogSink(&Capture);
}

CommsLogCapture::~CommsLogCapture() {
    Comms::SetLogSink(nullptr);
    Lines().clear();
}

std::vector<std::string> CommsLogCapture::Take() {
    std::vector<std::string> out;
    out.swap(Lines());
    return out;
}

// Counts lines, not occurrences: a line holding `text` twice adds 1.
int CommsLogCapture::Count(const std::string& text) const {
    int count = 0;
    for (const std::string& line : Lines()) count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

namespace {
// Counts from its own first call, which therefore gives about 0.
std::uint64_t RealMs() {
    static const auto base = std::chrono::steady_clock::now();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - base).count());
}
} // namespace

// A million milliseconds ahead of whatever the clock said, so that every
// interval the transport measures from 0 has long passed. On the way out the
// clock continues from the fake time at the real pace: it never runs back.
ManualClock::ManualClock() : m_now(platform::NowMs() + 1000000) {
    // The second function moves the time on instead of waiting. Both capture `this`, so the
    // destructor has to replace them.
    platform::SetClock([this] { return m_now; }, [this](std::uint32_t ms) { m_now += ms; });
    // GetTimeMs counts from its first call, which may be this one: move on
    // so that the game's clock reads well above 0 either way.
    (void)GetTimeMs();
    m_now += 100000;
}

ManualClock::~ManualClock() {
    // With m_now at 1,100,500 and RealMs at 0 the offset is 1,100,500, and 40 ms later the clock
    // reads 1,100,540. The lambda holds the offset by value because it outlives this object.
    const std::uint64_t offset = m_now - RealMs();
    platform::SetClock([offset] { return RealMs() + offset; }, {});
}

OwnCarsRaceManager::OwnCarsRaceManager() = default;

OwnCarsRaceManager::~OwnCarsRaceManager() = default;

RaceCar* OwnCarsRaceManager::GetRaceCar(int index) const {
    return index >= 0 && index < static_cast<int>(cars.size()) ? cars[static_cast<std::size_t>(index)].get() : nullptr;
}

} // namespace testsupport
