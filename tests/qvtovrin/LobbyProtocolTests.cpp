// The lobby protocol's packets, parameter sets, framing over a loopback
// socket pair and request builders, checked against the fake server's encoder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "Online/QVTovrinConnection.h"
#include "Online/QVTovrinDataPacket.h"
#include "Online/QVTovrinLobbyParameter.h"
#include "Online/QVTovrinMPLobby.h"
#include "Online/QVTovrinSocket.h"
#include "Online/QVTovrinUserFriend.h"
#include "OnlineTestEnv.h"
#include "support/online/FakeLobbyServer.h"

using testsupport::LobbyFrame;
using testsupport::LobbyStr;
using testsupport::LobbyU16;
using testsupport::LobbyU32;
using testsupport::LobbyU8;

namespace {

// A finished packet begins with its length field. A received one holds only the body, so the tests
// cut the first two bytes off a frame before they compare.
std::string Bytes(DataPacket& p) { return std::string(reinterpret_cast<const char*>(p.getData()), p.getDataLen()); }

// Prints bytes as text so that a failed comparison can be read. The characters are taken as
// unsigned, since a negative one would print as eight digits and not fit the buffer of two digits,
// a space and the end.
std::string Hex(const std::string& bytes) {
    std::string out;
    char two[4];
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02X ", c);
        out += two;
    }
    return out;
}

// A received packet holding body (the frame without its length), cursor at 0.
std::unique_ptr<DataPacketLobby> Received(const std::string& body) {
    auto p = std::make_unique<DataPacketLobby>();
    // The data is set whole and the cursor stays at the start, so the readers begin with the first
    // body byte.
    p->setData(body.data(), static_cast<int>(body.size()));
    return p;
}

// ---- packets -------------------------------------------------------------------------------

TEST(LobbyPacket, MessageFramesAndEmptyFields) {
    DataPacketLobby p;
    p.InitMessage(135);
    p.finalizePacket();
    // The length of 6 does not count its own two bytes: it covers the header 01 02 and the
    // four-byte type, where 0x87 is 135. The whole frame is 8 bytes.
    EXPECT_EQ(Hex(Bytes(p)), "00 06 01 02 00 00 00 87 ");

    DataPacketLobby q;
    q.InitMessage(1);
    // An empty string is refused and leaves no trace, while an empty blob writes a length of zero.
    // Only that one zero length appears in the expected bytes.
    EXPECT_FALSE(q.addShortLenString("", 0));
    EXPECT_FALSE(q.addShortLenString(nullptr, 3));
    EXPECT_FALSE(q.addQueryString("x", 0));
    EXPECT_TRUE(q.addBlob(nullptr, 0));
    q.addShortLenString("ab", 2);
    q.addShort(-2);
    q.addIntLE(0x01020304);
    q.finalizePacket();
    // Numbers go out high byte first, so -2 becomes FF FE. addIntLE is the exception and puts the
    // low byte first.
    EXPECT_EQ(Bytes(q), LobbyFrame(1, LobbyU16(0) + LobbyStr("ab") + LobbyU16(0xFFFE) + std::string("\x04\x03\x02\x01", 4)));
}

TEST(LobbyPacket, GrowsByDoublingAndFramesTheLength) {
    DataPacketLobby p;
    p.InitMessage(7);
    const std::string filler(5000, 'z');
    // A query string is added without a length of its own, so the packet is 8 bytes of frame,
    // header and type plus the 5,000. That is past 4,096, and the capacity doubles to 8,192.
    ASSERT_TRUE(p.addQueryString(filler.data(), static_cast<short>(filler.size())));
    EXPECT_EQ(p.getCapacity(), 8192);
    p.finalizePacket();
    EXPECT_EQ(p.getDataLen(), 5008);
    EXPECT_EQ(p.getData()[0], 0x13); // 5006 = 0x138E, high byte first
    EXPECT_EQ(p.getData()[1], 0x8E);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(p.getData()) + 8, 5000), filler);
}

TEST(LobbyPacket, ReadersFailWithoutMovingPastTheData) {
    // One byte left: the string reader fails unmoved.
    auto p = Received(std::string("\x07", 1));
    // A pointer that is neither null nor usable shows whether a reader overwrites it. It is only
    // compared and never followed.
    char* text = reinterpret_cast<char*>(1);
    short length = 0;
    EXPECT_FALSE(p->getShortLenString(text, length));
    EXPECT_EQ(p->getCursor(), 0);

    // Length 0: moves 2, gives null.
    auto zero = Received(std::string("\x00\x00", 2));
    EXPECT_FALSE(zero->getShortLenString(text, length));
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(zero->getCursor(), 2);

    // Three bytes: no int.
    auto three = Received("abc");
    // The preset 99 shows that a failed read sets the value to 0 and does not leave it alone. The
    // cursor does not move, so the same three bytes can then be read as a short and a byte.
    int value = 99;
    EXPECT_FALSE(three->getInt(value));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(three->getCursor(), 0);
    short s = 5;
    char c = 0;
    EXPECT_TRUE(three->getShort(s));
    EXPECT_TRUE(three->getByte(c));
    EXPECT_FALSE(three->getByte(c));
    EXPECT_EQ(c, 0);

    // A blob that claims more than the data holds is padded with the buffer's
    // zero fill; one that claims more than the buffer holds is refused.
    auto blob = Received(std::string("\x00\x05xy", 4));
    char* out = nullptr;
    ASSERT_TRUE(blob->getBlob(out, length));
    // The length is the claimed 5 and not the 2 bytes that came, so the text contains three zero
    // bytes of padding.
    EXPECT_EQ(length, 5);
    EXPECT_EQ(std::string(out, 5), std::string("xy\0\0\0", 5));
    delete[] out;
    auto huge = Received(std::string("\x7F\xFFxy", 4));
    out = reinterpret_cast<char*>(1);
    // The claimed 0x7FFF is 32,767 bytes, more than the buffer holds. The pointer and the length
    // are both reset, so the caller has nothing to release.
    EXPECT_FALSE(huge->getBlob(out, length));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(length, 0);

    auto good = Received(LobbyStr("hi") + LobbyU16(0) + LobbyStr("str"));
    // The reader allocates the text and ends it with a zero, so it can be compared as a C string,
    // and the caller must release it with delete[].
    ASSERT_TRUE(good->getBlob(out, length));
    EXPECT_STREQ(out, "hi");
    delete[] out;
    // Allocated even though it is empty, so it needs its delete[] too. The string reader differs
    // here: it gives null for a length of 0.
    ASSERT_TRUE(good->getBlob(out, length)); // an empty blob is an empty text
    EXPECT_STREQ(out, "");
    delete[] out;
    ASSERT_TRUE(good->getShortLenString(out, length));
    EXPECT_STREQ(out, "str");
    EXPECT_EQ(length, 3);
    delete[] out;

    // A string whose length runs past the data.
    auto past = Received(LobbyU16(9) + "abc");
    out = nullptr;
    // Nine bytes are claimed and three are there. The string reader refuses this, while the blob
    // reader would pad it.
    EXPECT_FALSE(past->getShortLenString(out, length));
    EXPECT_EQ(out, nullptr);
}

TEST(LobbyPacket, MessageTypeNeedsTheHeaderSkipped) {
    const std::string frame = LobbyFrame(0x2A);
    auto p = Received(frame.substr(2));
    // With the header still in front, the four bytes read as the type are 01 02 00 00, so the
    // header lands in the upper half.
    EXPECT_EQ(static_cast<unsigned>(p->GetMessageType()) >> 16, 0x0102u);
    auto q = Received(frame.substr(2));
    char header;
    q->getByte(header);
    q->getByte(header);
    // Each call reads four bytes and moves on, so the type can be taken once; the second call
    // finds nothing and gives 0.
    EXPECT_EQ(q->GetMessageType(), 0x2A);
    EXPECT_EQ(q->GetMessageType(), 0); // nothing left
}

TEST(LobbyPacket, EmbeddedPacketsAndFrameCopies) {
    DataPacketLobby inner;
    inner.InitMessage(5);
    inner.finalizePacket();
    DataPacketLobby outer;
    outer.addPacket(&inner);
    outer.finalizePacket();
    // The two bytes cut off are the outer frame's length. The inner packet keeps its own, which
    // tells the reader how far it goes.
    auto read = Received(Bytes(outer).substr(2));
    DataPacket* got = nullptr;
    ASSERT_TRUE(read->getPacket(got));
    EXPECT_EQ(Bytes(*got), Bytes(inner));
    // getPacket hands over a new packet, which the caller must delete. On failure it sets the
    // pointer to null, as the cut packet below shows.
    delete got;
    auto cut = Received(LobbyU16(10) + "abc");
    EXPECT_FALSE(cut->getPacket(got));
    EXPECT_EQ(got, nullptr);

    // An embedded packet's length takes all 16 bits.
    DataPacketLobby big;
    // 40,000 is more than a signed 16-bit number can hold, so a length read as signed would turn
    // negative and lose the packet.
    const std::string bytes(40000, 'b');
    big.setData(bytes.data(), static_cast<int>(bytes.size()));
    DataPacketLobby carrier;
    ASSERT_TRUE(carrier.addPacket(&big));
    carrier.finalizePacket();
    auto readBig = Received(Bytes(carrier).substr(2));
    ASSERT_TRUE(readBig->getPacket(got));
    EXPECT_EQ(got->getDataLen(), 40000);
    delete got;

    char frame[64];
    int size = 0;
    // Two numbers come back: the result is the packet's 8 bytes, and size adds the two-byte length
    // written in front, which makes 10.
    EXPECT_EQ(inner.writeFrame(frame, size), 8);
    EXPECT_EQ(size, 10);
    DataPacketLobby copy;
    // One byte short of the frame gives -1. With all 10 bytes the result is the number of bytes
    // taken, so a caller can step to the next frame.
    EXPECT_EQ(copy.readFrame(frame, 9), -1);
    EXPECT_EQ(copy.readFrame(frame, size), 10);
    EXPECT_EQ(Bytes(copy), Bytes(inner));
}

TEST(RoomPacket, FixedCapacityAndByteLengthStrings) {
    DefaultDataPacket full;
    const std::string bytes(4096, 'x');
    full.setData(bytes.data(), 4096);
    EXPECT_FALSE(full.addByte(1));
    DefaultDataPacket almost;
    // Room packets do not grow past 4,096. With 4,093 bytes in use an int would need 4,097 and is
    // refused, while a short ends at 4,095.
    almost.setData(bytes.data(), 4093);
    EXPECT_FALSE(almost.addInt(1));
    EXPECT_FALSE(almost.addIntLE(1));
    EXPECT_TRUE(almost.addShort(1));
    EXPECT_EQ(almost.getDataLen(), 4095);

    DefaultDataPacket p;
    EXPECT_TRUE(p.addByteLenString("hey", 3));
    const wchar_t wide[] = L"\u00e9z";
    EXPECT_TRUE(p.addByteLenWideString(wide, 2));
    EXPECT_TRUE(p.addByteLenString("", 0));
    EXPECT_FALSE(p.addShortLenString("no", 2));
    // Four bytes for the first text, then a length byte and two wide characters of four bytes
    // each, then one zero length for the empty text. The refused short-length string adds nothing.
    EXPECT_EQ(p.getDataLen(), 4 + 9 + 1);
    char* text = nullptr;
    unsigned char n = 0;
    ASSERT_TRUE(p.getByteLenString(text, n));
    EXPECT_STREQ(text, "hey");
    delete[] text;
    wchar_t* wtext = nullptr;
    ASSERT_TRUE(p.getByteLenWideString(wtext, n));
    EXPECT_EQ(std::wstring(wtext), std::wstring(wide));
    delete[] wtext;
    ASSERT_TRUE(p.getByteLenString(text, n));
    // In the byte-length form an empty text is valid and comes back allocated, unlike the null of
    // the short-length form.
    EXPECT_STREQ(text, "");
    delete[] text;
    DefaultDataPacket cut;
    // The literal is split because a and b are hex digits and would be read as part of the escape.
    // Five bytes are claimed and two follow.
    cut.setData("\x05" "ab", 3);
    text = nullptr;
    EXPECT_FALSE(cut.getByteLenString(text, n));
    EXPECT_EQ(text, nullptr);
}

// ---- parameter sets --------------------------------------------------------------------------

std::string Encode(CLobbyParameterAndQuery& set) {
    // The length starts at -1 so that a call that leaves it unset would show. The block belongs to
    // the caller, and null, given for a set with nothing to send, becomes an empty string.
    int length = -1;
    std::uint8_t* block = set.encode(length);
    std::string out = block ? std::string(reinterpret_cast<char*>(block), length) : std::string();
    delete[] block;
    return out;
}

TEST(LobbyParameters, EncodesTheConfiguredTypes) {
    const std::string oconf = "QGI: 5\nGAME_PARAM_COUNT: 3\nGAME_PARAM_TYPE: 1|4|2\n";
    CLobbyParameterAndQuery set(oconf.data(), oconf.size());
    EXPECT_EQ(Encode(set), "");
    // Only slots 0 to 2 exist with a count of 3, so the values for 3 and -1 are dropped. The null
    // value for slot 0 leaves that slot unset.
    set.setParameter(1, "abc");
    set.setParameter(3, "ignored");
    set.setParameter(-1, "ignored");
    set.setParameter(0, nullptr);
    // The block is a count of 1, then slot 1, its configured type 4, a two-byte length of 3 and
    // the text abc.
    EXPECT_EQ(Hex(Encode(set)), "01 01 04 00 03 61 62 63 ");
    // The type given here, 9, replaces the 2 from the configuration, and the number is written as
    // the decimal text 42.
    set.setParameterInt(2, 9, 42);
    set.setParameter(1, "d"); // replaces
    EXPECT_EQ(Encode(set), std::string("\x02\x01\x04\x00\x01" "d" "\x02\x09\x00\x02" "42", 12));

    CLobbyParameterAndQuery none(nullptr, 0);
    EXPECT_EQ(Encode(none), "");
    // The extra parameter needs no configured count and adds an entry of its own. It carries 0B in
    // the place of the slot, then the type 7 and the text 25.
    none.setExtraParameter(7, 25);
    EXPECT_EQ(Hex(Encode(none)), "01 0B 07 00 02 32 35 "); // no parameters, but the extra one
    const std::string empty = "QGI: 1\n";
    CLobbyParameterAndQuery extra(empty.data(), empty.size());
    extra.setExtraParameter(7, 25);
    EXPECT_EQ(Hex(Encode(extra)), "01 0B 07 00 02 32 35 ");
}

TEST(LobbyParameters, CountIsBoundedAndMustComeFirst) {
    // The count is held between 0 and 10. Types are stored only into slots already counted, so a
    // type line before the count line is lost. Line ends may be CR LF and blanks before the value
    // are skipped, but an empty line ends the reading, which is why the last row has no type.
    const struct {
        const char* oconf;
        int count;
        int type0;
    } cases[] = {
        {"GAME_PARAM_COUNT: 15\n", 10, 0},
        {"GAME_PARAM_COUNT: -3\n", 0, 0},
        {"GAME_PARAM_TYPE: 4|4\nGAME_PARAM_COUNT: 2\n", 2, 0},
        {"GAME_PARAM_COUNT: 2\r\nGAME_PARAM_TYPE:   6|7|8\r\n", 2, 6},
        {"GAME_PARAM_COUNT: 2\n\nGAME_PARAM_TYPE: 6\n", 2, 0},
    };
    for (const auto& c : cases) {
        CLobbyParameterAndQuery set(c.oconf, std::strlen(c.oconf));
        EXPECT_EQ(set.getCount(), c.count) << c.oconf;
        EXPECT_EQ(set.getType(0), c.type0) << c.oconf;
        EXPECT_EQ(set.getType(2), 0) << c.oconf;
    }
}

// ---- framing over a socket pair ------------------------------------------------------------

// One connection of either framing over a socket pair: the lobby's
// (ConnectionLobby) or the older room protocol's (Connection itself).
template <class LinkType>
class Framing : public onlinetest::OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, m_fds), 0);
        m_connection = std::make_unique<LinkType>("lobby.test", 4000);
        // The connection owns this end from here on and closes it when it is destroyed. The flag
        // after it is needed because nothing was opened in the usual way.
        m_connection->getSocket()->SetDescriptor(m_fds[0]);
        m_connection->setConnected(true);
    }
    void TearDown() override {
        m_connection.reset(); // closes m_fds[0]
        ::close(m_fds[1]);
        OnlineTest::TearDown();
    }
    void PeerWrite(const std::string& bytes) { ASSERT_EQ(::write(m_fds[1], bytes.data(), bytes.size()), (ssize_t)bytes.size()); }
    std::string PeerRead() {
        std::string out;
        char chunk[65536];
        // The test's end is switched to non-blocking, so the loop stops when nothing more is
        // there, and an empty result means that nothing was sent.
        fcntl(m_fds[1], F_SETFL, O_NONBLOCK);
        ssize_t n;
        while ((n = ::read(m_fds[1], chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<std::size_t>(n));
        return out;
    }
    std::string Take() {
        DataPacket* p = m_connection->getIncomingPacket();
        // Told apart from an empty packet, which would give an empty string. A packet that is
        // taken out belongs to the caller.
        if (!p) return "<none>";
        std::string out = Bytes(*p);
        delete p;
        return out;
    }

    int m_fds[2] = {-1, -1};
    std::unique_ptr<LinkType> m_connection;
};

using LobbyFraming = Framing<ConnectionLobby>;
using RoomFraming = Framing<Connection>;

TEST_F(LobbyFraming, AssemblesSplitAndMergedFrames) {
    const std::string first = LobbyFrame(10, LobbyU32(0));
    const std::string second = LobbyFrame(44);
    PeerWrite(first.substr(0, 1));
    // One call reads at most one part, the length or the body. Here half of the two-byte length
    // has come, and the connection keeps it for the next call.
    EXPECT_EQ(m_connection->receiveDataLen(), 1);
    EXPECT_EQ(m_connection->receiveDataLen(), 0); // nothing more yet
    PeerWrite(first.substr(1) + second);
    // The next calls finish the length, then read the body of 10 bytes: two of header, four of
    // type and four of result. The second frame stays in the socket until its own calls.
    EXPECT_EQ(m_connection->receiveDataLen(), 1);  // rest of the length
    EXPECT_EQ(m_connection->receiveDataLen(), 10); // body
    EXPECT_EQ(m_connection->receiveDataLen(), 2);
    EXPECT_EQ(m_connection->receiveDataLen(), 6);
    EXPECT_EQ(Take(), first.substr(2));
    EXPECT_EQ(Take(), second.substr(2));
    EXPECT_EQ(Take(), "<none>");
}

TEST_F(LobbyFraming, LengthLimitIs4096) {
    const std::string body(4096, 'b');
    PeerWrite(LobbyU16(4096) + body);
    EXPECT_EQ(m_connection->receiveDataLen(), 2);
    EXPECT_EQ(m_connection->receiveDataLen(), 4096);
    EXPECT_EQ(Take(), body);
    PeerWrite(LobbyU16(4097));
    // The length alone is enough to refuse the frame, so the link is closed before a body is read.
    // The 4,096 above is still accepted.
    EXPECT_EQ(m_connection->receiveDataLen(), -3);
    EXPECT_FALSE(m_connection->isConnected());
}

TEST_F(LobbyFraming, PeerCloseInLengthOrBody) {
    ::shutdown(m_fds[1], SHUT_WR);
    // Only the peer's writing side is closed, so the read finds the end of the stream. In the
    // length this gives -6.
    EXPECT_EQ(m_connection->receiveDataLen(), -6);
    EXPECT_FALSE(m_connection->isConnected());
}

TEST_F(LobbyFraming, PeerCloseInBodyGivesZero) {
    PeerWrite(LobbyU16(8) + "abc");
    EXPECT_EQ(m_connection->receiveDataLen(), 2);
    EXPECT_EQ(m_connection->receiveDataLen(), 3);
    ::shutdown(m_fds[1], SHUT_WR);
    // A result of 0 also means "nothing yet", so a caller has to look at isConnected to tell the
    // two apart. The 3 of 8 bytes are not handed out as a packet.
    EXPECT_EQ(m_connection->receiveDataLen(), 0);
    EXPECT_FALSE(m_connection->isConnected());
    EXPECT_EQ(Take(), "<none>");
}

TEST_F(LobbyFraming, QueuedWhileClosedIsDropped) {
    m_connection->setConnected(false);
    // The packet is thrown away and not kept for later, so connecting again does not send it.
    m_connection->sendLeaveLobbyPackage();
    m_connection->setConnected(true);
    EXPECT_EQ(PeerRead(), "");
    EXPECT_FALSE(m_connection->hasOutgoingPackets());
}

TEST_F(LobbyFraming, KeepAliveOnlyAfterMoreThanTenSeconds) {
    SetNow(1000);
    m_connection->sendLeaveLobbyPackage(); // a write at 1000
    EXPECT_EQ(PeerRead(), LobbyFrame(19));
    SetNow(11000);
    // The last write was at 1000, and 10,000 ms is not more than 10,000. At 12000 it is 11,000 ms.
    EXPECT_FALSE(m_connection->sendKeepAlive());
    SetNow(12000);
    EXPECT_TRUE(m_connection->sendKeepAlive());
    EXPECT_EQ(PeerRead(), LobbyFrame(9));
    // The keep-alive counts as a write itself and restarts the time, so a second one right after
    // it is refused.
    EXPECT_FALSE(m_connection->sendKeepAlive());
}

TEST_F(LobbyFraming, ShortWriteIsCompletedLater) {
    const int small = 4096;
    setsockopt(m_fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    // Without this the 30,000 bytes would block in this thread, which is also the one that has to
    // drain them.
    fcntl(m_fds[0], F_SETFL, O_NONBLOCK);
    std::string big(30000, 'q');
    m_connection->sendSetUserParameterPackage(big.data(), static_cast<int>(big.size()));
    m_connection->sendLeaveLobbyPackage(); // appended behind the waiting rest
    ASSERT_TRUE(m_connection->hasOutgoingPackets());
    std::string seen;
    // Each round reads to make room and sends more of the rest. The second packet must come out
    // whole after the first, with no byte lost or repeated at the breaks.
    for (int i = 0; i < 200 && m_connection->hasOutgoingPackets(); ++i) {
        seen += PeerRead();
        m_connection->sendData();
    }
    seen += PeerRead();
    EXPECT_FALSE(m_connection->hasOutgoingPackets());
    const std::string expected = LobbyFrame(36, LobbyStr(big)) + LobbyFrame(19);
    EXPECT_TRUE(seen == expected) << seen.size() << " bytes, expected " << expected.size();
}

TEST_F(LobbyFraming, OpenCloseAndSavedRequests) {
    m_connection->EstablishConnection();
    const std::string open = PeerRead();
    ASSERT_EQ(open.size(), 12u);
    // The length of 10 covers the header, the type and four further bytes. Those last four are not
    // compared.
    EXPECT_EQ(open.substr(0, 8), LobbyU16(10) + std::string("\x01\x02", 2) + LobbyU32(1));
    m_connection->sendCloseConnection();
    EXPECT_EQ(PeerRead().substr(4, 4), LobbyU32(3));
    // A request is kept as a copy after it is sent, so resendSavedPacket can send the same bytes
    // without building them anew.
    m_connection->sendRejoinLobbyPackage(77);
    ASSERT_NE(m_connection->getSavedPacket(), nullptr);
    EXPECT_EQ(PeerRead(), LobbyFrame(45, LobbyU32(77)));
    m_connection->resendSavedPacket();
    EXPECT_EQ(PeerRead(), LobbyFrame(45, LobbyU32(77)));
}

// ---- the room protocol's framing ----------------------------------------------------------

std::string RoomStr(const std::string& text) { return std::string(1, static_cast<char>(text.size())) + text; }

TEST_F(RoomFraming, OneByteLengthsCutTheStreamIntoPackets) {
    PeerWrite(std::string("\x03" "abc" "\x01" "z", 6));
    // In this framing the length is a single byte, so a packet takes one call for the length and
    // one for the body, with no header and no type between them.
    EXPECT_EQ(m_connection->receiveDataLen(), 1);
    EXPECT_EQ(m_connection->receiveDataLen(), 3);
    EXPECT_EQ(m_connection->receiveDataLen(), 1);
    EXPECT_EQ(m_connection->receiveDataLen(), 1);
    EXPECT_EQ(m_connection->receiveDataLen(), 0); // nothing more yet
    DataPacket* first = m_connection->getIncomingPacket();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(dynamic_cast<DefaultDataPacket*>(first), nullptr) << "room packets";
    EXPECT_EQ(Bytes(*first), "abc");
    delete first;
    EXPECT_EQ(Take(), "z");
    // A length of 255 is the most the byte holds; no limit below it.
    PeerWrite("\xFF" + std::string(255, 'w'));
    EXPECT_EQ(m_connection->receiveDataLen(), 1);
    EXPECT_EQ(m_connection->receiveDataLen(), 255);
    EXPECT_EQ(Take(), std::string(255, 'w'));
}

TEST_F(RoomFraming, PeerCloseWhileTheLengthIsReadGivesZero) {
    ::shutdown(m_fds[1], SHUT_WR);
    EXPECT_EQ(m_connection->receiveDataLen(), 0) << "not -6 as in the lobby framing";
    EXPECT_FALSE(m_connection->isConnected());
}

TEST_F(RoomFraming, PeerCloseInTheBodyGivesZero) {
    PeerWrite(std::string("\x05" "ab", 3));
    EXPECT_EQ(m_connection->receiveDataLen(), 1);
    // Two of the five bytes have come. The end of the stream then gives 0 and a closed link, and
    // the part that was read is dropped.
    EXPECT_EQ(m_connection->receiveDataLen(), 2);
    ::shutdown(m_fds[1], SHUT_WR);
    EXPECT_EQ(m_connection->receiveDataLen(), 0);
    EXPECT_FALSE(m_connection->isConnected());
    EXPECT_EQ(Take(), "<none>");
}

TEST_F(RoomFraming, OpenCloseKeepAliveAndLogin) {
    m_connection->setUserName("bob");
    SetNow(5000);
    m_connection->EstablishConnection();
    const std::string open = PeerRead();
    // Two packets of seven bytes each: a length of 6, two letters and a four-byte number.
    ASSERT_EQ(open.size(), 14u);
    EXPECT_EQ(open.substr(0, 3), "\x06sw");
    EXPECT_EQ(open.substr(7, 3), "\x06sr");
    EXPECT_EQ(open.substr(3, 4), open.substr(10, 4)) << "one random number in both";
    EXPECT_EQ(m_connection->getLastSendTime(), 5000);
    EXPECT_NE(Log().find("EstablishConnection random = "), std::string::npos);

    m_connection->sendCloseConnection();
    EXPECT_EQ(PeerRead(), "\x02sx");

    SetNow(15000);
    EXPECT_FALSE(m_connection->sendKeepAlive()) << "10,000 ms is not more than 10,000";
    SetNow(16000);
    EXPECT_TRUE(m_connection->sendKeepAlive());
    EXPECT_EQ(PeerRead(), "\x02ga");

    m_connection->sendLoginPackage("bob");
    // The 7 counts gri, the name's own length byte and its three letters.
    EXPECT_EQ(PeerRead(), "\x07gri" + RoomStr("bob"));
    ASSERT_NE(m_connection->getSavedPacket(), nullptr);
    EXPECT_NE(Log().find("Connection::sendLoginPackage()\nuser=[bob]\n"), std::string::npos);
    m_connection->resendSavedPacket();
    EXPECT_EQ(PeerRead(), "\x07gri" + RoomStr("bob"));
}

// Every room command in both framings: byte-length texts behind a length
// byte in the room protocol, short-length texts in a u16-length frame in the lobby's.
template <class LinkType>
void CheckRoomCommands(LinkType& c, const std::function<std::string()>& read, bool lobby) {
    // The bodies are the same in both framings. Only the width of a text's length and of the
    // frame's length differ, so one table can check both.
    const auto text = [lobby](const std::string& t) { return lobby ? LobbyStr(t) : RoomStr(t); };
    const auto frame = [lobby](const std::string& body) {
        return lobby ? LobbyU16(static_cast<int>(body.size())) + body
                     : std::string(1, static_cast<char>(body.size())) + body;
    };
    // Where a length is given it decides how much of the text is sent: data! with 4 gives data,
    // and hello with 3 gives hel. A first text that is null is left out, while a missing second
    // text of c is sent as one blank.
    const struct {
        const char* name;
        std::function<void()> send;
        std::string body;
    } rows[] = {
        {"k with a text", [&] { c.sendRoomCommand('k', "key"); }, "grk" + text("key")},
        {"k without", [&] { c.sendRoomCommand('k', nullptr); }, "grk"},
        {"e", [&] { c.sendRoomByteCommand('e', 7); }, "gre\x07"},
        {"f", [&] { c.sendRoomCommand('f'); }, "grf"},
        {"s", [&] { c.sendRoomCommand('s'); }, "grs"},
        {"l d", [&] { c.sendRoomListCommand(2, 0x01020304u, 'd', "data!", 4); },
         "grl\x02" + LobbyU32(0x01020304u) + "d" + text("data")},
        {"l n", [&] { c.sendRoomListCommand(2, 9, 'n', "name"); }, "grl\x02" + LobbyU32(9) + "n" + text("name")},
        {"l a", [&] { c.sendRoomListCommand(2, 9, 'a'); }, "grl\x02" + LobbyU32(9) + "a"},
        {"l", [&] { c.sendRoomListCommand(2, 9); }, "grl\x02" + LobbyU32(9)},
        {"q", [&] { c.sendRoomCommand('q'); }, "grq"},
        {"j", [&] { c.sendRoomCommand('j', "room"); }, "grj" + text("room")},
        {"u", [&] { c.sendRoomCommand('u'); }, "gru"},
        {"c", [&] { c.sendRoomCommand('c', "to", "hello", 3); }, "grc" + text("to") + text("hel")},
        {"c without its second text", [&] { c.sendRoomCommand('c', "to", nullptr, 0); }, "grc" + text("to") + text(" ")},
        {"i", [&] { c.sendLoginPackage("me"); }, "gri" + text("me")},
    };
    for (const auto& row : rows) {
        row.send();
        EXPECT_EQ(Hex(read()), Hex(frame(row.body))) << row.name;
        ASSERT_NE(c.getSavedPacket(), nullptr) << row.name;
        // The lobby's saved packet includes its two length bytes. The room's does not include its
        // single one, so 1 is added before comparing.
        EXPECT_EQ(c.getSavedPacket()->getDataLen() + (lobby ? 0 : 1), static_cast<int>(frame(row.body).size()))
            << row.name;
        // Removed after each row, so that a command which saves nothing cannot pass with the
        // packet of the row before.
        c.deleteSavedPacket();
    }
}

TEST_F(RoomFraming, EveryRoomCommand) {
    CheckRoomCommands(*m_connection, [this] { return PeerRead(); }, false);
}

TEST_F(LobbyFraming, EveryRoomCommand) {
    CheckRoomCommands(*m_connection, [this] { return PeerRead(); }, true);
}

// ---- request builders ------------------------------------------------------------------------

TEST_F(LobbyFraming, EveryRequestRow) {
    const std::string oconf = "GAME_PARAM_COUNT: 2\nGAME_PARAM_TYPE: 3|5\n";
    // The rows need three cases: no set at all, a set without values, which encodes as a single
    // zero count, and a set with one value.
    CLobbyParameterAndQuery empty(oconf.data(), oconf.size());
    CLobbyParameterAndQuery set(oconf.data(), oconf.size());
    set.setParameter(0, "x");
    // A count of 1, slot 0, its type 3, a two-byte length of 1 and the text x.
    const std::string setBytes = std::string("\x01\x00\x03\x00\x01x", 6);
    char gp[] = "GP";
    char up[] = "UP";
    ConnectionLobby& c = *m_connection;
    // A missing set is written as a zero byte where the field must be there, as in create, but is
    // left out of the game parameter request. An empty user id leaves its field out altogether. A
    // negative start of -5 goes out as 0. The kind picks the message type: 96 for list kind 1, 128
    // for 2, and 13 for the others tried. When a team starts, true repeats the set and false puts
    // a zero byte there.
    const struct {
        const char* name;
        std::function<void()> build;
        std::string expected;
    } rows[] = {
        {"login", [&] { c.sendLobbyLoginPackage(7, "bob", 3, 1, 1020300); },
         LobbyFrame(134, LobbyU32(7) + LobbyStr("bob") + LobbyU8(1) + LobbyU32(1020300))},
        {"login with account", [&] { c.sendLobbyLoginWithGameCenterPackage(7, "bob", 3, 1, 5, 2, "g1", "g2"); },
         LobbyFrame(134, LobbyU32(7) + LobbyStr("bob") + LobbyU8(1) + LobbyU32(5) + LobbyU8(2) + LobbyStr("g1") + LobbyStr("g2"))},
        {"create", [&] { c.sendCreateLobbyPackage("u1", 1, 2, 8, gp, 2, up, 2, nullptr, 5); },
         LobbyFrame(135, LobbyStr("u1") + LobbyU8(1) + LobbyU8(2) + LobbyU16(8) + LobbyStr("GP") + LobbyStr("UP") + LobbyU8(0) + LobbyU32(5))},
        {"create without user id", [&] { c.sendCreateLobbyPackage("", 1, 2, 8, nullptr, 0, up, 2, &set, 1); },
         LobbyFrame(135, LobbyU8(1) + LobbyU8(2) + LobbyU16(8) + LobbyU16(0) + LobbyStr("UP") + setBytes + LobbyU32(1))},
        {"create with invitations", [&] { c.sendCreateLobbyWithGameCenterPackage("u1", 1, 2, 8, gp, 2, up, 2, &empty, {"a", "bc"}, 5); },
         LobbyFrame(135, LobbyStr("u1") + LobbyU8(1) + LobbyU8(2) + LobbyU16(8) + LobbyStr("GP") + LobbyStr("UP") + LobbyU8(0) + LobbyU32(5) + LobbyU8(2) + LobbyStr("a") + LobbyStr("bc"))},
        {"list kind 1", [&] { c.sendGetLobbyListPackage(9, 0, -5, nullptr, 1, 1); },
         LobbyFrame(96, LobbyU32(9) + LobbyU8(1) + LobbyU32(0) + LobbyU8(0) + LobbyU8(1))},
        {"list other kind", [&] { c.sendGetLobbyListPackage(9, 20, 40, &set, 0, 7); },
         LobbyFrame(13, LobbyU32(9) + LobbyU8(20) + LobbyU32(40) + setBytes + LobbyU8(0))},
        {"list kind 2", [&] { c.sendGetLobbyListPackage(9, 1, 0, nullptr, 0, 2); },
         LobbyFrame(128, LobbyU32(9) + LobbyU8(1) + LobbyU32(0) + LobbyU8(0) + LobbyU8(0))},
        {"name kind 2", [&] { c.sendGetLobbyForNamePackage("ab", 2); },
         LobbyFrame(130, LobbyU32(0) + LobbyU8(0) + LobbyU32(0) + LobbyStr("ab"))},
        {"name kind 1", [&] { c.sendGetLobbyForNamePackage("ab", 1); },
         LobbyFrame(97, LobbyU32(0) + LobbyU8(0) + LobbyU32(0) + LobbyStr("ab"))},
        {"friends kind 2", [&] { c.sendGetFriendLobbiesPackage(4, 2, 1, "\x00\x01z\x00\x01y", 6, nullptr, 3, 2); },
         LobbyFrame(132, LobbyU32(4) + LobbyU8(2) + LobbyU32(0) + LobbyU8(1) + LobbyU8(2) + LobbyStr("z") + LobbyStr("y") + LobbyU8(0) + LobbyU8(3))},
        {"friends kind 0", [&] { c.sendGetFriendLobbiesPackage(4, 1, 0, "\x00\x01z", 3, &set, 3, 0); },
         LobbyFrame(54, LobbyU32(4) + LobbyU8(1) + LobbyU32(0) + LobbyU8(0) + LobbyU8(1) + LobbyStr("z"))},
        {"join", [&] { c.sendJoinLobbyPackage(5, 1, up, 2); }, LobbyFrame(15, LobbyU32(5) + LobbyU8(1) + LobbyStr("UP"))},
        {"leave", [&] { c.sendLeaveLobbyPackage(); }, LobbyFrame(19)},
        {"info", [&] { c.sendGetLobbyInfoPackage(5, 1); }, LobbyFrame(22, LobbyU32(5) + LobbyU8(1))},
        {"kick", [&] { c.sendKickOutPackage("bob"); }, LobbyFrame(24, LobbyStr("bob"))},
        {"game parameter without set", [&] { c.sendSetGameParameterPackage(gp, 2, nullptr); }, LobbyFrame(33, LobbyStr("GP"))},
        {"game parameter with empty set", [&] { c.sendSetGameParameterPackage(gp, 2, &empty); }, LobbyFrame(33, LobbyStr("GP") + LobbyU8(0))},
        {"user parameter", [&] { c.sendSetUserParameterPackage(up, 2); }, LobbyFrame(36, LobbyStr("UP"))},
        {"status", [&] { c.sendSetPlayerStatusPackage(3); }, LobbyFrame(39, LobbyU8(3))},
        {"launch", [&] { c.sendLaunchLobbyGamePackage(); }, LobbyFrame(42)},
        {"rejoin", [&] { c.sendRejoinLobbyPackage(5); }, LobbyFrame(45, LobbyU32(5))},
        {"automatic match", [&] { c.sendAutoMatchRequestPackage(gp, 2, up, 2, 1, 2, 3); },
         LobbyFrame(56, LobbyStr("GP") + LobbyU16(0xFFFF) + LobbyU16(0xFFFF) + LobbyStr("UP") + LobbyU32(1) + LobbyU32(2) + LobbyU16(3))},
        {"cancel automatic match", [&] { c.sendCancelAutoMatchRequestPackage(); }, LobbyFrame(74)},
        {"player counter", [&] { c.sendGetPlayerCounterPackage(); }, LobbyFrame(101)},
        {"predefined", [&] { c.sendJoinPredefinedLobbyPackage(gp, 2, up, 2, 4, nullptr, &set); },
         LobbyFrame(103, LobbyStr("GP") + LobbyStr("UP") + LobbyU16(4) + LobbyU8(0) + setBytes)},
        {"ranked", [&] { c.sendJoinRankedGameRequestPackage(gp, 2, up, 2, 3); }, LobbyFrame(105, LobbyStr("GP") + LobbyStr("UP") + LobbyU16(3))},
        {"create team", [&] { c.sendCreateTeamPackage(gp, 2, up, 2, 7, 1); }, LobbyFrame(107, LobbyStr("GP") + LobbyStr("UP") + LobbyU16(7) + LobbyU32(1))},
        {"join team", [&] { c.sendJoinTeamPackage(gp, 2, "team"); }, LobbyFrame(109, LobbyStr("GP") + LobbyStr("team"))},
        {"leave team", [&] { c.sendLeaveTeamPackage(); }, LobbyFrame(114)},
        {"start as team, repeated set", [&] { c.sendStartGameAsTeamPackage(gp, 2, up, 2, 9, &set, true); },
         LobbyFrame(118, LobbyStr("GP") + LobbyStr("UP") + LobbyU16(9) + setBytes + setBytes)},
        {"start alone", [&] { c.sendStartGameAsSinglePackage(gp, 2, up, 2, 9, &set, false); },
         LobbyFrame(120, LobbyStr("GP") + LobbyStr("UP") + LobbyU16(9) + setBytes + LobbyU8(0))},
    };
    // The rows share one connection, and the peer is drained after each build, so bytes left over
    // by one request would show up in the next row.
    for (const auto& row : rows) {
        row.build();
        EXPECT_EQ(Hex(PeerRead()), Hex(row.expected)) << row.name;
        ASSERT_NE(c.getSavedPacket(), nullptr) << row.name;
        // The saved copy is the finished frame with its length field, so its size matches the
        // bytes on the wire.
        EXPECT_EQ(c.getSavedPacket()->getDataLen(), static_cast<int>(row.expected.size())) << row.name;
    }
}

TEST(LobbyFriendNames, AtMostThirtyLastFirst) {
    QVTovrinUserFriend friends;
    // The list begins with a head of three fields, the second of which is the number of friends.
    // Each entry after it holds an id and a name divided by carets and ends with a bar.
    std::string list = "x|32|y|";
    for (int i = 0; i < 32; ++i) list += std::to_string(i) + "^" + (i == 2 ? std::string() : "n" + std::to_string(i)) + "^|";
    friends.parseFriendList(list.data(), static_cast<int>(list.size()));
    ASSERT_EQ(friends.getFriendCount(), 32);
    std::string block;
    EXPECT_EQ(QVTovrinFormFriendNames(friends, &block), 30);
    std::string expected;
    // The limit of thirty takes friends 0 to 29 and leaves out 30 and 31. They are written from
    // the last to the first, and friend 2 adds nothing because its name is empty.
    for (int i = 29; i >= 0; --i)
        if (i != 2) expected += LobbyStr("n" + std::to_string(i));
    EXPECT_EQ(block, expected);
}

} // namespace
