// Arbitrary bytes as a received block: loaded into a structure that holds
// every member kind, skipped with Erase, loaded into a structure array and a
// network id, and read with the stream's own readers. After each step the
// read position stays inside the buffer; a block that loaded without read
// overflow travels again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "online/Event.h"
#include "online/NetBitStream.h"
#include "online/NetStruct.h"
#include "online/NetworkId.h"

namespace {

struct Record : NetStruct {
    NetStructInt<8> speed{0};
    NetStructInt<32> score{0};
    NetStructUInt<5> lap{0};
    NetStructBool ready{false};
    NetStructString<16> name;
    NetStructByteArray<64> blob;
    NetStructNetworkId address;

    Record() {
        AddMember(&speed);
        AddMember(&score);
        AddMember(&lap);
        AddMember(&ready);
        AddMember(&name);
        AddMember(&blob);
        AddMember(&address);
    }
    // The members that travel exactly (texts are cut on sending).
    bool SameAs(const Record& other) const {
        return *speed.GetValue() == *other.speed.GetValue() && *score.GetValue() == *other.score.GetValue() &&
               *lap.GetValue() == *other.lap.GetValue() && *ready.GetValue() == *other.ready.GetValue() &&
               *blob.GetValue() == *other.blob.GetValue() && *address.GetValue() == *other.address.GetValue();
    }
};

struct Small : NetStruct {
    NetStructUInt<8> value{0};
    Small() { AddMember(&value); }
};

void Check(const NetBitStream& stream) {
    if (stream.GetReadPos() > stream.GetSize() * 8u) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const std::uint32_t length = static_cast<std::uint32_t>(size < 2048 ? size : 2048);
    NetBitStream stream(2048);
    stream.SetData(data, length);

    Record record;
    record.Load(stream, -1, 1);
    Check(stream);
    if (!stream.HasReadOverflow()) {
        record.SetAuthority(true);
        NetBitStream again(2048);
        record.Serialize(again, -1, 1);
        if (!again.HasWriteOverflow()) {
            Record copy;
            copy.Load(again, -1, 2);
            if (again.HasReadOverflow() || !copy.SameAs(record)) __builtin_trap();
        }
    }
    Record skipped;
    skipped.Erase(stream);
    Check(stream);

    // Skipping an array block consumes exactly what loading it does.
    NetBitStream replay(stream);
    NetStructArray<Small, 4> array;
    array.Load(stream, -1, 3);
    Check(stream);
    NetStructArray<Small, 4> erased;
    erased.Erase(replay);
    if (replay.GetReadPos() != stream.GetReadPos()) __builtin_trap();

    CNetworkId id;
    id.Load(stream);
    Check(stream);
    id.IsEqual(id);

    // The stream's readers, chosen by the bytes themselves.
    NetBitStream raw(2048);
    raw.SetData(data, length);
    std::uint8_t buffer[300];
    for (std::uint32_t step = 0; step < 64 && raw.GetAvailableBits() > 0; ++step) {
        const std::uint32_t pick = raw.ReadBits(5);
        switch (pick % 5) {
        case 0: raw.ReadBits(pick); break;
        case 1: raw.ReadString(); break;
        case 2: raw.ReadBuffer(buffer, pick * 9); break;
        case 3: raw.ReadBit(); break;
        default: raw.ReadByteBits(pick % 9); break;
        }
        Check(raw);
    }

    CEventQueue<int, 0> events;
    events.Push(1, data, static_cast<int>(length));
    events.GetData(1, buffer, static_cast<int>(size % sizeof buffer));
    return 0;
}
