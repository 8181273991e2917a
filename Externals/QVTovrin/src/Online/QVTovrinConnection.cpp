/*
 * Runs a client connection to a server: it opens a socket in steps, turns requests into packets
 * and moves packets both ways through two linked queues. Repeated updateConnect calls bring the
 * socket up and send the handshake. After that, a request is finalised, copied for a possible
 * resend and put on the outgoing queue, which sendData drains, while receiveDataLen assembles one
 * incoming frame over several calls and leaves it for getIncomingPacket. ConnectionLobby shares
 * this machinery and supplies its own packet class, framing, text fields, handshake, close and
 * keep-alive. A failed send or receive can end in disconnect, which frees the socket and both
 * queues, so callers must expect either to be gone afterwards.
 */
#include "Online/QVTovrinConnection.h"

#include <cstring>

#include "Online/QVTovrinDataPacket.h"
#include "Online/QVTovrinLobbyParameter.h"
#include "Online/QVTovrinSocket.h"
#include "Online/QVX.h"

namespace {

// Lengths travel as a signed short, so a longer text is cut: 40,000 characters give 32,767. A null
// text counts as length 0.
short TextLength(const char* text) {
    if (!text) return 0;
    const std::size_t n = std::strlen(text);
    return static_cast<short>(n > 0x7FFF ? 0x7FFF : n);
}

// The parameter set as encoded, or the single byte 0 when there is none to send.
void AddParameters(DataPacket* packet, CLobbyParameterAndQuery* parameters) {
    // encode hands back an array that this function must free, and sets length. A null set, a null
    // block and a length of 0 or less are all sent as the one byte 0.
    int length = 0;
    std::uint8_t* block = parameters ? parameters->encode(length) : nullptr;
    if (block && length > 0)
        packet->addQueryString(reinterpret_cast<const char*>(block), static_cast<short>(length));
    else
        packet->addByte(0);
    delete[] block;
}

} // namespace

// ---- Connection ------------------------------------------------------------------------

Connection::Connection(const char* host, int port)
    : m_host(host ? QVXStrDup(host) : nullptr), m_port(port) {
    m_socket = NewCIPhoneSocket(host, static_cast<std::uint16_t>(port), nullptr);
}

// disconnect frees the socket and sets the pointer to null, so the later delete of m_socket does
// nothing.
Connection::~Connection() {
    disconnect();
    delete[] m_host;
    delete m_socket;
    delete[] m_userName;
}

// One step of the connect per call: state 0 creates the socket, 1 waits for the connection, 2 is
// connected and 3 is failed. True is returned once, by the call that completes the connection.
// States 2 and 3 do nothing and return false.
bool Connection::updateConnect() {
    switch (m_connectState) {
    case 0:
        if (m_host && m_port > 0 && m_socket && m_socket->CreateSocket())
            m_connectState = 1;
        else
            m_connectState = 3;
        return false;
    case 1:
        if (!m_socket) {
            m_connectState = 3;
            return false;
        }
        if (!m_socket->ConnectByName(m_host, static_cast<std::uint16_t>(m_port))) {
            // ConnectByName returns false both while it is still working and when it has failed.
            // Phases 0 and 1 mean still working, so the state stays 1 and the next call tries
            // again. Another phase is a failure.
            const int phase = m_socket->GetConnectPhase();
            if (phase != 0 && phase != 1) {
                m_connectState = 3;
                m_socket->ResetConnectPhase();
            }
            return false;
        }
        // Must be set before EstablishConnection, because addOutgoingPacket deletes packets while
        // m_connected is false and the handshake would be lost.
        m_connected = true;
        EstablishConnection();
        // Also catches a handshake that could not be sent: the failed write has already called
        // disconnect, and without a socket receiveDataLen returns -1.
        if (receiveDataLen() < 0) {
            m_connectState = 3;
            return false;
        }
        m_lastSendTime = QVXGetTime();
        m_connectState = 2;
        // receiveDataLen may have returned 0 after a disconnect that freed the socket, hence the
        // test.
        if (m_socket) m_socket->ResetConnectPhase();
        return true;
    default:
        return false;
    }
}

// Drops the socket, the saved request and both queues, including packets received but not yet
// fetched. It can run repeatedly, since each pointer is set to null once freed. m_connectState and
// the receive step counters are left as they are.
void Connection::disconnect() {
    m_connected = false;
    if (m_socket) {
        m_socket->CloseSocket();
        delete m_socket;
        m_socket = nullptr;
    }
    deleteSavedPacket();
    for (DataPacket* queue : {m_outFirst, m_inFirst}) {
        while (queue) {
            DataPacket* next = queue->getNext();
            delete queue;
            queue = next;
        }
    }
    m_outFirst = m_outLast = m_inFirst = m_inLast = nullptr;
    // The offset belongs to the packet at the head of the queue, which has just been deleted. A
    // leftover value would cut the start off the next frame.
    m_sentOfFirst = 0;
    std::memset(m_recvBuffer, 0, sizeof m_recvBuffer);
    m_lastSendTime = 0;
    m_lastRequestTime = 0;
    m_openTime = 0;
}

void Connection::setUserName(const char* name) {
    delete[] m_userName;
    m_userName = name ? QVXStrDup(name) : nullptr;
}

// Takes ownership of the packet, even when there is no connection and it is deleted at once. With
// an empty queue it is written immediately and may already be freed on return, so the caller must
// not touch it again. Behind other packets it waits for a later sendData.
void Connection::addOutgoingPacket(DataPacket* packet) {
    if (!packet) return;
    if (!m_connected) {
        delete packet;
        return;
    }
    packet->setNext(nullptr);
    if (!m_outFirst) {
        m_outFirst = m_outLast = packet;
        sendData();
        return;
    }
    // First and last are set and cleared together, so a head without a tail means a broken list,
    // and the packet is dropped rather than linked.
    if (!m_outLast) {
        QVXDebugLog("addOutgoingPacket: Error!");
        delete packet;
        return;
    }
    m_outLast->setNext(packet);
    m_outLast = packet;
}

// Takes ownership and keeps arrival order. getIncomingPacket later hands packets out from the
// front.
void Connection::addIncomingPacket(DataPacket* packet) {
    if (!packet) return;
    packet->setNext(nullptr);
    if (!m_inFirst) {
        m_inFirst = m_inLast = packet;
        return;
    }
    if (!m_inLast) {
        QVXDebugLog("addIncomingPacket: Error!");
        delete packet;
        return;
    }
    m_inLast->setNext(packet);
    m_inLast = packet;
}

// Unlinks the oldest packet and passes it to the caller, who then owns it. Returns null when
// nothing is waiting.
DataPacket* Connection::getIncomingPacket() {
    DataPacket* first = m_inFirst;
    if (!first) return nullptr;
    m_inFirst = first->getNext();
    // When the only packet is taken the tail must go too, or it would point at a packet the caller
    // may delete.
    if (m_inLast == first) m_inLast = nullptr;
    first->setNext(nullptr);
    return first;
}

// Keeps one copy, that of the latest request; the packet itself stays with the caller. A null
// packet just clears the saved copy, but the request time is still stamped.
void Connection::savePacket(DataPacket* packet) {
    deleteSavedPacket();
    if (packet) {
        m_saved = newPacket();
        m_saved->setData(packet->getData(), packet->getDataLen());
    }
    m_lastRequestTime = QVXGetTime();
}

void Connection::deleteSavedPacket() {
    delete m_saved;
    m_saved = nullptr;
}

void Connection::resendSavedPacket() {
    if (!m_saved) return;
    // Queues a second copy because addOutgoingPacket takes over and later deletes what it is
    // given, while m_saved must last for further resends. finalizePacket is not called again,
    // since the saved bytes were taken from a finalised packet.
    DataPacket* copy = newPacket();
    copy->setData(m_saved->getData(), m_saved->getDataLen());
    m_lastRequestTime = QVXGetTime();
    addOutgoingPacket(copy);
}

// Starts a numbered message in the packet class that newPacket chooses. The caller adds the fields
// in order, then passes it to Queue or finalises it itself.
DataPacket* Connection::NewMessage(int type) {
    DataPacket* packet = newPacket();
    packet->InitMessage(type);
    return packet;
}

// The order matters: the copy must hold the finalised bytes, and it must be taken before
// addOutgoingPacket, which may send and delete the packet at once.
void Connection::Queue(DataPacket* packet) {
    packet->finalizePacket();
    savePacket(packet);
    addOutgoingPacket(packet);
}

// ---- requests ----------------------------------------------------------------------------

void Connection::sendLobbyLoginPackage(int gameId, const char* userName, int nameLength, int loginFlag,
                                       int version) {
    DataPacket* p = NewMessage(134);
    p->addInt(gameId);
    p->addShortLenString(userName, static_cast<short>(nameLength));
    p->addByte(loginFlag);
    p->addInt(version);
    Queue(p);
}

// Uses the same type 134 as the plain login and the same first four fields, then adds the account
// flag and the two account texts.
void Connection::sendLobbyLoginWithGameCenterPackage(int gameId, const char* userName, int nameLength,
                                                     int loginFlag, int version, int accountFlag,
                                                     const char* firstAccount, const char* secondAccount) {
    DataPacket* p = NewMessage(134);
    p->addInt(gameId);
    p->addShortLenString(userName, static_cast<short>(nameLength));
    p->addByte(loginFlag);
    p->addInt(version);
    p->addByte(accountFlag);
    p->addShortLenString(firstAccount, TextLength(firstAccount));
    p->addShortLenString(secondAccount, TextLength(secondAccount));
    Queue(p);
}

namespace {
// The part shared by both create requests. Field order is the message layout, so a change here
// alters both.
void AddCreateFields(DataPacket* p, const char* userId, int optionA, int optionB, int maxPlayers, char* gameParam,
                     int gameParamLength, char* userParam, int userParamLength, CLobbyParameterAndQuery* parameters,
                     int version) {
    p->addShortLenString(userId, TextLength(userId));
    p->addByte(optionA);
    p->addByte(optionB);
    p->addShort(static_cast<short>(maxPlayers));
    p->addBlob(gameParam, static_cast<short>(gameParamLength));
    p->addBlob(userParam, static_cast<short>(userParamLength));
    AddParameters(p, parameters);
    p->addInt(version);
}

// Kinds other than 1 and 2 fall back to kind0. For the list request, kind 1 gives 96, kind 2 gives
// 128, and 0 or 7 give 13.
int ListType(int kind, int kind0, int kind1, int kind2) { return kind == 1 ? kind1 : (kind == 2 ? kind2 : kind0); }

// Shared by the team and single start messages. The second parameter slot is always filled: with
// the same set again when repeat is true, otherwise with the 0 byte that stands for no parameters.
void AddStartFields(DataPacket* p, char* first, int firstLength, char* second, int secondLength, int startValue,
                    CLobbyParameterAndQuery* parameters, bool repeat) {
    p->addBlob(first, static_cast<short>(firstLength));
    p->addBlob(second, static_cast<short>(secondLength));
    p->addShort(static_cast<short>(startValue));
    AddParameters(p, parameters);
    if (repeat)
        AddParameters(p, parameters);
    else
        p->addByte(0);
}
} // namespace

void Connection::sendCreateLobbyPackage(const char* userId, int optionA, int optionB, int maxPlayers,
                                        char* gameParam, int gameParamLength, char* userParam, int userParamLength,
                                        CLobbyParameterAndQuery* parameters, int version) {
    DataPacket* p = NewMessage(135);
    AddCreateFields(p, userId, optionA, optionB, maxPlayers, gameParam, gameParamLength, userParam, userParamLength,
                    parameters, version);
    Queue(p);
}

// Message 135 as in the plain create, followed by a count byte and one length-prefixed text per
// invited id.
void Connection::sendCreateLobbyWithGameCenterPackage(const char* userId, int optionA, int optionB, int maxPlayers,
                                                      char* gameParam, int gameParamLength, char* userParam,
                                                      int userParamLength, CLobbyParameterAndQuery* parameters,
                                                      const std::list<std::string>& invited, int version) {
    DataPacket* p = NewMessage(135);
    AddCreateFields(p, userId, optionA, optionB, maxPlayers, gameParam, gameParamLength, userParam, userParamLength,
                    parameters, version);
    p->addByte(static_cast<int>(invited.size()));
    for (const std::string& id : invited)
        p->addShortLenString(id.c_str(), static_cast<short>(id.size() > 0x7FFF ? 0x7FFF : id.size()));
    Queue(p);
}

void Connection::sendGetLobbyListPackage(int category, int maximum, int firstIndex,
                                         CLobbyParameterAndQuery* parameters, int listFlag, int kind) {
    DataPacket* p = NewMessage(ListType(kind, 13, 96, 128));
    p->addInt(category);
    // A maximum of 0 is sent as 1 and a negative first index as 0; other values pass unchanged.
    p->addByte(maximum == 0 ? 1 : maximum);
    p->addInt(firstIndex < 0 ? 0 : firstIndex);
    AddParameters(p, parameters);
    p->addByte(listFlag);
    Queue(p);
}

// Keeps the leading int, byte and int of the list request, all zero here, and puts the name where
// the parameters would be.
void Connection::sendGetLobbyForNamePackage(const char* name, int kind) {
    DataPacket* p = NewMessage(ListType(kind, 52, 97, 130));
    p->addInt(0);
    p->addByte(0);
    p->addInt(0);
    p->addBlob(const_cast<char*>(name), TextLength(name));
    Queue(p);
}

// The count goes out twice, before and after the zero index and the friends flag. names is written
// as one block of namesLength bytes, so the caller must have joined the names already and pass a
// matching count.
void Connection::sendGetFriendLobbiesPackage(int category, int nameCount, int friendsFlag, const char* names,
                                             int namesLength, CLobbyParameterAndQuery* parameters, int listFlag,
                                             int kind) {
    const int type = ListType(kind, 54, 99, 132);
    DataPacket* p = NewMessage(type);
    p->addInt(category);
    p->addByte(nameCount);
    p->addInt(0);
    p->addByte(friendsFlag);
    p->addByte(nameCount);
    p->addQueryString(names, static_cast<short>(namesLength));
    // Type 132 arises only from kind 2; the other two types end after the names, and parameters
    // and listFlag are ignored for them.
    if (type == 132) {
        AddParameters(p, parameters);
        p->addByte(listFlag);
    }
    Queue(p);
}

void Connection::sendJoinLobbyPackage(int lobbyId, int joinFlag, char* userParam, int userParamLength) {
    DataPacket* p = NewMessage(15);
    p->addInt(lobbyId);
    p->addByte(joinFlag);
    p->addBlob(userParam, static_cast<short>(userParamLength));
    Queue(p);
}

void Connection::sendLeaveLobbyPackage() { Queue(NewMessage(19)); }

void Connection::sendGetLobbyInfoPackage(int lobbyId, int infoFlag) {
    DataPacket* p = NewMessage(22);
    p->addInt(lobbyId);
    p->addByte(infoFlag);
    Queue(p);
}

void Connection::sendKickOutPackage(const char* userName) {
    DataPacket* p = NewMessage(24);
    p->addShortLenString(userName, TextLength(userName));
    Queue(p);
}

void Connection::sendSetGameParameterPackage(char* gameParam, int length, CLobbyParameterAndQuery* parameters) {
    DataPacket* p = NewMessage(33);
    p->addBlob(gameParam, static_cast<short>(length));
    // Without a parameter set nothing is added, not even the 0 byte that other requests send. A
    // set that encodes to nothing still adds that byte.
    if (parameters) AddParameters(p, parameters);
    Queue(p);
}

void Connection::sendSetUserParameterPackage(char* userParam, int length) {
    DataPacket* p = NewMessage(36);
    p->addBlob(userParam, static_cast<short>(length));
    Queue(p);
}

void Connection::sendSetPlayerStatusPackage(int status) {
    DataPacket* p = NewMessage(39);
    p->addByte(status);
    Queue(p);
}

void Connection::sendLaunchLobbyGamePackage() { Queue(NewMessage(42)); }

void Connection::sendRejoinLobbyPackage(int lobbyId) {
    DataPacket* p = NewMessage(45);
    p->addInt(lobbyId);
    Queue(p);
}

void Connection::sendAutoMatchRequestPackage(char* gameParam, int gameParamLength, char* userParam,
                                             int userParamLength, int first, int second, int third) {
    DataPacket* p = NewMessage(56);
    p->addBlob(gameParam, static_cast<short>(gameParamLength));
    // Two shorts with all 16 bits set, sent as fixed values between the two blobs.
    p->addShort(static_cast<short>(0xFFFF));
    p->addShort(static_cast<short>(0xFFFF));
    p->addBlob(userParam, static_cast<short>(userParamLength));
    p->addInt(first);
    p->addInt(second);
    p->addShort(static_cast<short>(third));
    Queue(p);
}

void Connection::sendCancelAutoMatchRequestPackage() { Queue(NewMessage(74)); }

void Connection::sendGetPlayerCounterPackage() { Queue(NewMessage(101)); }

// Both parameter slots are written even when a set is null, as a 0 byte, so the second one can
// still be told from the first.
void Connection::sendJoinPredefinedLobbyPackage(char* gameParam, int gameParamLength, char* second, int secondLength,
                                                int maxPlayers, CLobbyParameterAndQuery* typedTwo,
                                                CLobbyParameterAndQuery* configured) {
    DataPacket* p = NewMessage(103);
    p->addBlob(gameParam, static_cast<short>(gameParamLength));
    p->addBlob(second, static_cast<short>(secondLength));
    p->addShort(static_cast<short>(maxPlayers));
    AddParameters(p, typedTwo);
    AddParameters(p, configured);
    Queue(p);
}

void Connection::sendJoinRankedGameRequestPackage(char* gameParam, int gameParamLength, char* userParam,
                                                  int userParamLength, int mode) {
    DataPacket* p = NewMessage(105);
    p->addBlob(gameParam, static_cast<short>(gameParamLength));
    p->addBlob(userParam, static_cast<short>(userParamLength));
    p->addShort(static_cast<short>(mode));
    Queue(p);
}

void Connection::sendCreateTeamPackage(char* teamData, int teamDataLength, char* userParam, int userParamLength,
                                       int teamValue, int version) {
    DataPacket* p = NewMessage(107);
    p->addBlob(teamData, static_cast<short>(teamDataLength));
    p->addBlob(userParam, static_cast<short>(userParamLength));
    p->addShort(static_cast<short>(teamValue));
    p->addInt(version);
    Queue(p);
}

void Connection::sendJoinTeamPackage(char* joinData, int joinDataLength, const char* teamName) {
    DataPacket* p = NewMessage(109);
    p->addBlob(joinData, static_cast<short>(joinDataLength));
    p->addBlob(const_cast<char*>(teamName), TextLength(teamName));
    Queue(p);
}

void Connection::sendLeaveTeamPackage() { Queue(NewMessage(114)); }

void Connection::sendStartGameAsTeamPackage(char* first, int firstLength, char* second, int secondLength,
                                            int startValue, CLobbyParameterAndQuery* parameters, bool repeat) {
    DataPacket* p = NewMessage(118);
    AddStartFields(p, first, firstLength, second, secondLength, startValue, parameters, repeat);
    Queue(p);
}

void Connection::sendStartGameAsSinglePackage(char* first, int firstLength, char* second, int secondLength,
                                              int startValue, CLobbyParameterAndQuery* parameters, bool repeat) {
    DataPacket* p = NewMessage(120);
    AddStartFields(p, first, firstLength, second, secondLength, startValue, parameters, repeat);
    Queue(p);
}

// Writes queued frames until the queue is empty, the socket is full or a send fails. lengthByte
// selects the room framing; the lobby sends its packets as they stand.
void Connection::WriteQueue(bool lengthByte) {
    while (m_outFirst) {
        if (!m_connected || !m_socket) {
            QVXDebugLog("sendData: PPP not open, disconnect.");
            disconnect();
            return;
        }
        const int writable = m_socket->Select(1);
        // A select error leaves the queue and the connection untouched, unlike a failed send,
        // which disconnects.
        if (writable < 0) {
            QVXDebugLog("sendData: select error.");
            return;
        }
        // A full send buffer keeps the queue for the next call (the client retries every update).
        if (writable == 0) return;
        // The frame: the packet as it stands, or (room framing) behind a
        // byte holding its length's low 8 bits, in the send buffer.
        const std::uint8_t* bytes = m_outFirst->getData();
        // The frame is rebuilt from the packet on each call, and m_sentOfFirst counts frame bytes,
        // length byte included. For a 10-byte packet with a length byte the frame is 11 bytes; if
        // 4 go out, the next call sends 7 from offset 4.
        int length = m_outFirst->getDataLen();
        if (lengthByte) {
            const int body = length < 0 ? 0 : (length > kLobbyMaxPacketSize ? kLobbyMaxPacketSize : length);
            m_sendBuffer[0] = static_cast<std::uint8_t>(length & 0xFF);
            if (body > 0) std::memcpy(m_sendBuffer + 1, bytes, static_cast<std::size_t>(body));
            bytes = m_sendBuffer;
            length = body + 1;
        }
        // Nothing is sent when no bytes are left, as with an empty packet without a length byte;
        // it then counts as done and is removed below.
        const int sent = length > m_sentOfFirst ? m_socket->Send(bytes + m_sentOfFirst, length - m_sentOfFirst) : 0;
        if (sent < 0) {
            // This frees the queue, including m_outFirst, so the loop must not go on.
            disconnect();
            return;
        }
        // sendKeepAlive measures idle time from here, so ordinary traffic postpones the
        // keep-alive.
        m_lastSendTime = QVXGetTime();
        m_sentOfFirst += sent;
        // A short write keeps the rest of the frame for the next call.
        if (m_sentOfFirst < length) return;
        DataPacket* done = m_outFirst;
        m_outFirst = done->getNext();
        if (!m_outFirst) m_outLast = nullptr;
        m_sentOfFirst = 0;
        delete done;
    }
}

// Reads one frame in two steps: step 0 collects the length prefix, step 1 the body. Each call
// makes at most one Recv and keeps its progress in members, so a frame may arrive in pieces.
// Returns the bytes read, the poll result when nothing is readable, or a negative code on error.
int Connection::ReceiveStep(bool lobby) {
    if (m_iRecvStep != 0 && m_iRecvStep != 1) {
        QVXDebugLog(lobby ? "ConnectionLobby::receiveDataLen-- error m_iRecvStep = %d\n"
                          : "Connection::receiveDataLen-- error m_iRecvStep = %d\n",
                    m_iRecvStep);
        return -5;
    }
    // The prefix is two bytes for the lobby and one for a room. In step 1 the needed length is the
    // one the prefix announced and must be kept.
    if (m_iRecvStep == 0) m_iNeedRecvDataLen = lobby ? 2 : 1;
    // A step starts on a cleared buffer (cleared once, not on every idle poll).
    if (m_iRecvDataBufLen == 0 && !m_stepCleared) {
        std::memset(m_recvBuffer, 0, sizeof m_recvBuffer);
        m_stepCleared = true;
    }
    if (!m_socket) return -1;
    const int polled = m_socket->Select(0);
    if (polled < 0) {
        QVXDebugLog("Connection::receiveDataLen-- error, select error\n");
        return -1;
    }
    if (!m_socket->IsReadSet()) return polled;
    // Only the missing part is requested, so bytes of the following frame stay in the socket. A
    // body announced as 0 bytes leaves nothing to request; Recv is skipped and the zero case below
    // disconnects.
    const int want = m_iNeedRecvDataLen - m_iRecvDataBufLen;
    const int got = want > 0 ? m_socket->Recv(m_recvBuffer + m_iRecvDataBufLen, want) : 0;
    if (got < 0) {
        QVXDebugLog("Connection::receiveDataLen-- error, receive error\n");
        return -2;
    }
    if (got == 0) {
        QVXDebugLog("Connection::receiveDataLen-- error, receive empty\n");
        const int step = m_iRecvStep;
        disconnect();
        // Only a lobby connection that ends while waiting for a prefix reports -6; a room, or an
        // end within a body, gives 0.
        return step == 0 && lobby ? -6 : 0;
    }
    m_iRecvDataBufLen += got;
    if (m_iRecvDataBufLen > m_iNeedRecvDataLen) {
        disconnect();
        if (m_iRecvStep == 0)
            QVXDebugLog(lobby ? "ConnectionLobby::receiveDataLen-- error,more data\n"
                              : "Connection::receiveDataLen-- error,more data\n");
        else
            QVXDebugLog(lobby ? "ConnectionLobby::receiveDataLen-- more data, step1: m_iNeedRecvDataLen = %d, "
                                "m_iRecvDataBufLen = %d\n"
                              : "Connection::receiveDataLen-- more data, step1: m_iNeedRecvDataLen = %d, "
                                "m_iRecvDataBufLen = %d\n",
                        m_iNeedRecvDataLen, m_iRecvDataBufLen);
        return -4;
    }
    if (m_iRecvDataBufLen < m_iNeedRecvDataLen) return got;
    if (m_iRecvStep == 0) {
        // The lobby prefix has its high byte first: bytes 1 and 44 make 256 + 44 = 300. A room's
        // single byte cannot exceed 255, so only the lobby length needs the limit check.
        const int length = lobby ? (m_recvBuffer[0] << 8) | m_recvBuffer[1] : m_recvBuffer[0];
        if (lobby && length > kLobbyMaxPacketSize) {
            disconnect();
            QVXDebugLog("ConnectionLobby::receiveDataLen-- error,more than 2048 ONLINE_MAX_PACKET_SIZE\n");
            return -3;
        }
        m_iNeedRecvDataLen = length;
        // The body is stored from the start of the buffer, over the prefix, so the finished packet
        // holds the body alone.
        m_iRecvDataBufLen = 0;
        m_iRecvStep = 1;
        m_recvBuffer[2] = 0;
        m_stepCleared = false;
        return got;
    }
    DataPacket* packet = newPacket();
    packet->setData(m_recvBuffer, m_iRecvDataBufLen);
    addIncomingPacket(packet);
    // Clears only the start of the buffer; resetting m_stepCleared below makes the next call clear
    // all of it before reading.
    std::memset(m_recvBuffer, 0, 128);
    m_iRecvDataBufLen = 0;
    m_iRecvStep = 0;
    m_iNeedRecvDataLen = 0;
    m_stepCleared = false;
    return got;
}


// ---- the room protocol -------------------------------------------------------------------

DataPacket* Connection::newPacket() { return new DefaultDataPacket; }

// Room packets carry no length of their own on the queue; WriteQueue puts the length byte in
// front.
void Connection::sendData() { WriteQueue(true); }

int Connection::receiveDataLen() { return ReceiveStep(false); }

// Sends two packets, 's' 'w' and 's' 'r', carrying the same number. If writing the first one
// disconnects, addOutgoingPacket deletes the second. Neither is saved, so resendSavedPacket never
// repeats the handshake.
void Connection::EstablishConnection() {
    // A new exchange must begin with a length prefix, so progress within an earlier frame is
    // dropped.
    m_iRecvDataBufLen = 0;
    m_iRecvStep = 0;
    m_iNeedRecvDataLen = 0;
    m_stepCleared = false;
    const int random = QVXRandomId(m_userName);
    QVXDebugLog("EstablishConnection random = %d\n", random);
    for (char second : {'w', 'r'}) {
        DataPacket* p = newPacket();
        p->addByte('s');
        p->addByte(second);
        p->addInt(random);
        p->finalizePacket();
        addOutgoingPacket(p);
    }
    m_lastRequestTime = QVXGetTime();
    m_openTime = m_lastRequestTime;
}

// Only queues the notice and leaves the socket open. A disconnect right afterwards discards
// whatever part has not been written.
void Connection::sendCloseConnection() {
    DataPacket* p = newPacket();
    p->addByte('s');
    p->addByte('x');
    p->finalizePacket();
    addOutgoingPacket(p);
    m_lastRequestTime = QVXGetTime();
}

// Queues a keep-alive once more than kLobbyKeepAliveMs has passed since the last send, and returns
// true if it did. It bypasses savePacket, so the last real request can still be resent.
bool Connection::sendKeepAlive() {
    if (QVXGetTime() - m_lastSendTime <= kLobbyKeepAliveMs) return false;
    DataPacket* p = newPacket();
    p->addByte('g');
    p->addByte('a');
    p->finalizePacket();
    addOutgoingPacket(p);
    return true;
}

void Connection::sendLoginPackage(const char* userName) {
    QVXDebugLog("Connection::sendLoginPackage()\nuser=[%s]\n", userName ? userName : "");
    DataPacket* p = NewRoomCommand('i');
    addRoomText(p, userName, TextLength(userName));
    QueueRoomCommand(p);
}

// Room texts have a one-byte length, so 300 is cut to 255 and a negative length becomes 0.
// ConnectionLobby replaces this with a short length.
void Connection::addRoomText(DataPacket* packet, const char* text, int length) {
    packet->addByteLenString(text, static_cast<unsigned char>(length < 0 ? 0 : (length > 0xFF ? 0xFF : length)));
}

// Starts a lettered command: 'g', 'r', then the letter. No numbered type is set, even on a lobby
// connection, where newPacket supplies the lobby packet class.
DataPacket* Connection::NewRoomCommand(char letter) {
    DataPacket* p = newPacket();
    p->addByte('g');
    p->addByte('r');
    p->addByte(letter);
    return p;
}

void Connection::QueueRoomCommand(DataPacket* packet) {
    packet->finalizePacket();
    savePacket(packet);
    addOutgoingPacket(packet);
}

void Connection::sendRoomCommand(char letter) { QueueRoomCommand(NewRoomCommand(letter)); }

void Connection::sendRoomCommand(char letter, const char* text) {
    DataPacket* p = NewRoomCommand(letter);
    // Only command 'k' leaves the field out when the text is null; other letters send it with
    // length 0.
    if (text || letter != 'k') addRoomText(p, text, TextLength(text));
    QueueRoomCommand(p);
}

void Connection::sendRoomCommand(char letter, const char* text, const char* second, int secondLength) {
    DataPacket* p = NewRoomCommand(letter);
    addRoomText(p, text, TextLength(text));
    // A null second text goes out as a single space, not as an empty field.
    if (second)
        addRoomText(p, second, secondLength);
    else
        addRoomText(p, " ", 1);
    QueueRoomCommand(p);
}

void Connection::sendRoomByteCommand(char letter, int value) {
    DataPacket* p = NewRoomCommand(letter);
    p->addByte(value);
    QueueRoomCommand(p);
}

// A kind of 'd', 'n' or 'a' is written after the number; another value adds nothing. 'd' carries
// text with the given length, 'n' measures its text and so needs a terminating zero, and 'a' has
// no text.
void Connection::sendRoomListCommand(int value, std::uint32_t number, char kind, const char* text, int length) {
    DataPacket* p = NewRoomCommand('l');
    p->addByte(value);
    p->addInt(static_cast<int>(number));
    if (kind == 'd' || kind == 'n' || kind == 'a') p->addByte(kind);
    if (kind == 'd') addRoomText(p, text, length);
    if (kind == 'n') addRoomText(p, text, TextLength(text));
    QueueRoomCommand(p);
}

// ---- ConnectionLobby ----------------------------------------------------------------------

ConnectionLobby::ConnectionLobby(const char* host, int port) : Connection(host, port) {}

ConnectionLobby::~ConnectionLobby() = default;

DataPacket* ConnectionLobby::newPacket() { return new DataPacketLobby; }

// The lobby form has a short length, so a 300-character text that a room would cut to 255 goes out
// whole; the limit is 32,767.
void ConnectionLobby::addRoomText(DataPacket* packet, const char* text, int length) {
    packet->addShortLenString(text, static_cast<short>(length < 0 ? 0 : (length > 0x7FFF ? 0x7FFF : length)));
}

void ConnectionLobby::sendData() { WriteQueue(false); }

int ConnectionLobby::receiveDataLen() { return ReceiveStep(true); }

// The lobby handshake is one message of type 1 with a random number. Like the room handshake it
// clears the receive progress first and is not saved for a resend.
void ConnectionLobby::EstablishConnection() {
    m_iRecvDataBufLen = 0;
    m_iRecvStep = 0;
    m_iNeedRecvDataLen = 0;
    m_stepCleared = false;
    DataPacket* p = NewMessage(1);
    p->addInt(QVXRandomId(nullptr));
    p->finalizePacket();
    addOutgoingPacket(p);
    m_lastRequestTime = QVXGetTime();
    m_requestTime = m_lastRequestTime;
}

void ConnectionLobby::sendCloseConnection() {
    DataPacket* p = NewMessage(3);
    p->addInt(QVXRandomId(nullptr));
    p->finalizePacket();
    addOutgoingPacket(p);
    m_lastRequestTime = QVXGetTime();
}

// Same idle rule as the room version, but sends message 9 without fields.
bool ConnectionLobby::sendKeepAlive() {
    if (QVXGetTime() - m_lastSendTime <= kLobbyKeepAliveMs) return false;
    DataPacket* p = NewMessage(9);
    p->finalizePacket();
    addOutgoingPacket(p);
    return true;
}

// The same 'i' command as in a room; the difference lies in newPacket and addRoomText, which give
// it the lobby packet class and a short text length.
void ConnectionLobby::sendLoginPackage(const char* userName) {
    QVXDebugLog("ConnectionLobby::sendLoginPackage()\nuser=[%s]\n", userName ? userName : "");
    DataPacket* p = NewRoomCommand('i');
    addRoomText(p, userName, TextLength(userName));
    QueueRoomCommand(p);
}
