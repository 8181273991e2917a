#pragma once
// Reads back what the race manager has queued in its command buffers for the
// next sending: the messages of one type, each as its bytes after the type.
#include <cstdint>
#include <vector>

#include "Network/MpMessageBuffer.h"
#include "Network/MpProtocol.h"
#include "Network/MpRaceManager.h"

namespace testsupport {

// Bodies (bytes after the type byte) of the queued messages of `type`, in order.
inline std::vector<std::vector<std::uint8_t>> QueuedMessages(const MpRaceManager& manager, int type,
                                                             bool reliable) {
    std::vector<std::vector<std::uint8_t>> found;
    const MpMessageWriter* writer = reliable ? manager.m_reliableCmd : manager.m_unreliableCmd;
    if (!writer) return found;
    const std::uint8_t* bytes = writer->GetBuffer();
    const int end = writer->GetPosition();
    for (int at = mp::kHeaderSize; at < end;) {
        const int size = mp::MessageSizeAt(bytes + at, end - at);
        if (size <= 0 || at + size > end) break;
        if (bytes[at] == type) found.emplace_back(bytes + at + 1, bytes + at + size);
        at += size;
    }
    return found;
}

// The reliable buffer's finished cars: (car, time, status).
struct QueuedFinish {
    int carId, timeMs, place;
};
inline std::vector<QueuedFinish> QueuedFinishes(const MpRaceManager& manager) {
    std::vector<QueuedFinish> finishes;
    for (const auto& body : QueuedMessages(manager, mp::MP_MESSAGE_CARFINISHED, true))
        finishes.push_back({body[0], static_cast<int>(body[1] << 24 | body[2] << 16 | body[3] << 8 | body[4]), body[5]});
    return finishes;
}

// The car ids of the reliable buffer's one-byte car messages of `type`
// (rabbit, out of race).
inline std::vector<int> QueuedCars(const MpRaceManager& manager, int type) {
    std::vector<int> cars;
    for (const auto& body : QueuedMessages(manager, type, true)) cars.push_back(body[0]);
    return cars;
}

} // namespace testsupport
