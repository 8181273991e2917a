#pragma once
// The TCP link to a lobby server: a socket of the socket client, a queue of
// outgoing packets, a queue of received packets, and a receive machine that
// cuts the stream into frames. `Connection` itself speaks the older room
// protocol (a one-byte length before each packet); `ConnectionLobby` the
// lobby's (a u16 big-endian length, then at most 4,096 bytes). Every request
// of the lobby protocol has a builder here. All of it runs on the main thread
// with zero time-out polls.
#include <cstdint>
#include <list>
#include <string>

class CIPhoneSocket;
class CLobbyParameterAndQuery;
class DataPacket;

class Connection {
public:
    Connection(const char* host, int port);
    virtual ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Writes the head of the outgoing queue, then the rest.
    virtual void sendData();
    // One step of the receive machine: a count or 0, or a negative error.
    virtual int receiveDataLen();
    // Queues the packet(s) that open the connection at the server.
    virtual void EstablishConnection();
    // Queues the packet that closes it.
    virtual void sendCloseConnection();

    // One step of the connect machine; true on the call that connects.
    bool updateConnect();
    void disconnect();
    bool isConnected() const { return m_connected; }
    void setConnected(bool connected) { m_connected = connected; }
    void setUserName(const char* name);
    const char* getUserName() const { return m_userName; }

    void addOutgoingPacket(DataPacket* packet);
    void addIncomingPacket(DataPacket* packet);
    DataPacket* getIncomingPacket();
    bool hasOutgoingPackets() const { return m_outFirst != nullptr; }

    void savePacket(DataPacket* packet);
    void deleteSavedPacket();
    void resendSavedPacket();
    const DataPacket* getSavedPacket() const { return m_saved; }
    std::int64_t getLastSendTime() const { return m_lastRequestTime; }
    // Queues a keep-alive when the last write is more than 10,000 ms old.
    virtual bool sendKeepAlive();
    // 'g', 'r', 'i' and the user name.
    virtual void sendLoginPackage(const char* userName);

    // ---- the room commands: 'g', 'r', the letter, then the fields -------------------------
    // 'f', 's', 'q', 'u': no fields.
    void sendRoomCommand(char letter);
    // 'k' (sent only with a text) and 'j': one text.
    void sendRoomCommand(char letter, const char* text);
    // 'c': a text, then a second one of the given length (" " when it is missing).
    void sendRoomCommand(char letter, const char* text, const char* second, int secondLength);
    // 'e': one byte.
    void sendRoomByteCommand(char letter, int value);
    // 'l': a byte and a u32, then, by `kind`: 'd' and a text of `length` bytes,
    // 'n' and a text, 'a' alone, or (0) nothing more.
    void sendRoomListCommand(int value, std::uint32_t number, char kind = 0, const char* text = nullptr,
                             int length = 0);

    std::int64_t getOpenTime() const { return m_openTime; }
    void setOpenTime(std::int64_t time) { m_openTime = time; }
    int getConnectState() const { return m_connectState; }
    void setConnectState(int state) { m_connectState = state; }
    CIPhoneSocket* getSocket() { return m_socket; }

    // ---- requests of the lobby protocol --------------------------------------------------
    void sendLobbyLoginPackage(int gameId, const char* userName, int nameLength, int loginFlag, int version);
    void sendLobbyLoginWithGameCenterPackage(int gameId, const char* userName, int nameLength, int loginFlag,
                                             int version, int accountFlag, const char* firstAccount,
                                             const char* secondAccount);
    void sendCreateLobbyPackage(const char* userId, int optionA, int optionB, int maxPlayers, char* gameParam,
                                int gameParamLength, char* userParam, int userParamLength,
                                CLobbyParameterAndQuery* parameters, int version);
    void sendCreateLobbyWithGameCenterPackage(const char* userId, int optionA, int optionB, int maxPlayers,
                                              char* gameParam, int gameParamLength, char* userParam,
                                              int userParamLength, CLobbyParameterAndQuery* parameters,
                                              const std::list<std::string>& invited, int version);
    void sendGetLobbyListPackage(int category, int maximum, int firstIndex, CLobbyParameterAndQuery* parameters,
                                 int listFlag, int kind);
    void sendGetLobbyForNamePackage(const char* name, int kind);
    void sendGetFriendLobbiesPackage(int category, int nameCount, int friendsFlag, const char* names,
                                     int namesLength, CLobbyParameterAndQuery* parameters, int listFlag, int kind);
    void sendJoinLobbyPackage(int lobbyId, int joinFlag, char* userParam, int userParamLength);
    void sendLeaveLobbyPackage();
    void sendGetLobbyInfoPackage(int lobbyId, int infoFlag);
    void sendKickOutPackage(const char* userName);
    void sendSetGameParameterPackage(char* gameParam, int length, CLobbyParameterAndQuery* parameters);
    void sendSetUserParameterPackage(char* userParam, int length);
    void sendSetPlayerStatusPackage(int status);
    void sendLaunchLobbyGamePackage();
    void sendRejoinLobbyPackage(int lobbyId);
    void sendAutoMatchRequestPackage(char* gameParam, int gameParamLength, char* userParam, int userParamLength,
                                     int first, int second, int third);
    void sendCancelAutoMatchRequestPackage();
    void sendGetPlayerCounterPackage();
    void sendJoinPredefinedLobbyPackage(char* gameParam, int gameParamLength, char* second, int secondLength,
                                        int maxPlayers, CLobbyParameterAndQuery* typedTwo,
                                        CLobbyParameterAndQuery* configured);
    void sendJoinRankedGameRequestPackage(char* gameParam, int gameParamLength, char* userParam,
                                          int userParamLength, int mode);
    void sendCreateTeamPackage(char* teamData, int teamDataLength, char* userParam, int userParamLength,
                               int teamValue, int version);
    void sendJoinTeamPackage(char* joinData, int joinDataLength, const char* teamName);
    void sendLeaveTeamPackage();
    void sendStartGameAsTeamPackage(char* first, int firstLength, char* second, int secondLength, int startValue,
                                    CLobbyParameterAndQuery* parameters, bool repeat);
    void sendStartGameAsSinglePackage(char* first, int firstLength, char* second, int secondLength, int startValue,
                                      CLobbyParameterAndQuery* parameters, bool repeat);

protected:
    // A new, empty packet of the connection's packet class.
    virtual DataPacket* newPacket();
    // A text of a room command: byte-length here, short-length in the lobby framing.
    virtual void addRoomText(DataPacket* packet, const char* text, int length);
    // 'g', 'r' and the letter of a room command.
    DataPacket* NewRoomCommand(char letter);
    // Saves and queues a room command.
    void QueueRoomCommand(DataPacket* packet);
    // The outgoing queue written with a one-byte length before each packet
    // (room framing) or as the packets stand (lobby framing).
    void WriteQueue(bool lengthByte);
    // The receive machine for a one-byte or a two-byte length.
    int ReceiveStep(bool lobby);
    // A packet typed and headed for a lobby request.
    DataPacket* NewMessage(int type);
    // Finalizes, saves and queues a request.
    void Queue(DataPacket* packet);

    int m_connectState = 0;
    std::int64_t m_openTime = 0;
    bool m_connected = false;
    std::uint8_t m_recvBuffer[4097] = {};
    std::uint8_t m_sendBuffer[4097] = {};
    CIPhoneSocket* m_socket = nullptr;
    char* m_host = nullptr;
    int m_port = 0;
    DataPacket* m_outFirst = nullptr;
    DataPacket* m_outLast = nullptr;
    DataPacket* m_inFirst = nullptr;
    DataPacket* m_inLast = nullptr;
    std::int64_t m_lastSendTime = 0;
    std::int64_t m_lastRequestTime = 0;
    DataPacket* m_saved = nullptr;
    char* m_userName = nullptr;
    int m_iRecvDataBufLen = 0;
    int m_iNeedRecvDataLen = 0;
    int m_iRecvStep = 0;
    // Bytes of the first outgoing packet already written (a short write).
    int m_sentOfFirst = 0;
    // The receive buffer was cleared for the step under way.
    bool m_stepCleared = false;
};

class ConnectionLobby : public Connection {
public:
    ConnectionLobby(const char* host, int port);
    ~ConnectionLobby() override;

    void sendData() override;
    int receiveDataLen() override;
    void EstablishConnection() override;
    void sendCloseConnection() override;
    bool sendKeepAlive() override;
    // 'g', 'r', 'i' and the user name; the lobby's own login is message 134.
    void sendLoginPackage(const char* userName) override;

    std::int64_t getRequestTime() const { return m_requestTime; }
    void setRequestTime(std::int64_t time) { m_requestTime = time; }

protected:
    DataPacket* newPacket() override;
    void addRoomText(DataPacket* packet, const char* text, int length) override;

private:
    std::int64_t m_requestTime = 0;
};

// Keep-alives wait for more than this much silence on the link.
constexpr std::int64_t kLobbyKeepAliveMs = 10000;
