#pragma once
// One-off messages between the members of a session: typed records sent to
// the server, to one member or to everybody, delivered at most once to each
// destination, resent until acknowledged when reliable, relayed by the
// server and ordered for sending by priority. The messaging is slot 1 of the
// packet manager. Message types register a factory under a name in a table
// of 256 entries.
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>

#include "online/Event.h"

class NetBitStream;

class CMessage {
public:
    static constexpr int kTypes = 256;
    static constexpr std::size_t kNameSize = 64;
    static constexpr int kUnknownType = 255;
    static constexpr int kDefaultPriority = 100;
    using tFactory = CMessage* (*)(int argument);

    // Looks the type up by name; the sender is the local member; `numbered`
    // takes the next number of the process-wide counter.
    CMessage(const char* typeName, bool numbered);

    virtual void* GetDataPtr() { return nullptr; }
    // Called once right after the type's factory made the message.
    virtual void Initialise() = 0;
    virtual int GetDataSize() { return 0; }
    // Zero-fills the data.
    virtual void ClearData();
    // Writes GetDataSize bytes; their number, 0 without data.
    virtual int WriteData(NetBitStream& stream);
    virtual void ReadData(NetBitStream& stream);
    virtual ~CMessage() = default;
    // A new message of the same type and content, through the wire form.
    virtual CMessage* Clone();

    // The name's index, or the first free one; -1 when full or locked.
    static int RegisterType(const char* name, tFactory factory);
    static int FindType(const char* name);
    // Zero-fills the table, once.
    static void ResetTypes();
    static void SetRegistrationLocked(bool locked);
    // Null when the index has no factory.
    static CMessage* Create(int index, int argument);
    static CMessage* CreateByName(const char* name, int argument);
    static void ResetSequenceCounter();

    // Type index (8 bits), then sequence, destination mask, sender and type
    // as 32-bit little-endian words, then the data.
    void Write(NetBitStream& stream);
    // Null when the type cannot be made: the rest of the stream is unusable.
    static CMessage* Read(NetBitStream& stream);

    void SetDestination(std::uint32_t mask);
    static bool CompareMsgSendPriority(const CMessage* first, const CMessage* second);
    bool IsExpired() const;

    bool IsForMember(int member) const;
    bool IsAcknowledgedBy(int member) const;
    bool IsFromServer() const;
    bool IsFromSelf() const;
    void SetReceivedBy(int member);
    void SetSentTo(int member, bool sent);
    // Handled on this machine only.
    bool IsLocal() const;
    // ((sequence << 4) in 16 bits) | (the sender's member mask & 0xF).
    std::uint16_t GetKey() const;

    std::uint32_t m_nSequence = 0;
    std::uint32_t m_nDestMask = 0;
    int m_nSender = 0;
    int m_nType = kUnknownType;
    std::string m_typeName = "TYPE STRING NOT DEFINED";
    std::uint8_t m_bDirect = 0;
    std::uint8_t m_bReliable = 1;
    std::uint8_t m_bLocalOnly = 0;
    std::uint8_t m_bUrgent = 0;
    std::uint8_t m_bIncludeSelf = 1;
    std::uint32_t m_nLifetime = 0;
    int m_nPriority = kDefaultPriority;
    std::uint8_t m_bDone = 0;
    std::uint32_t m_nAckMask = 0;
    std::uint32_t m_nSentMask = 0;
    std::uint32_t m_nCreateTick = 0;
};

class CMessaging {
public:
    static constexpr int kSlot = 1;

    // Made on first use.
    static CMessaging* GetInstance();
    // 0, or -1 when it could not be made.
    static int Create();
    static void Destroy();
    static bool IsReady();

    // These take ownership of the message.
    void Broadcast(CMessage* message);
    void SendToServer(CMessage* message);
    void SendTo(CMessage* message, int member);
    void Send(CMessage* message);

    CMessage* FindReceived(const char* typeName);
    bool HasReceived(const char* typeName);
    // With a name: true when no message of that type waits to be sent;
    // without: true when any message waits.
    bool CheckSendQueue(const char* typeName = nullptr);
    int Process() { return 0; }
    void Clear(bool all);
    // Delivers the server's own messages and drops the finished ones.
    void Update();
    void ExpireReceived();
    void DumpReceived();
    void DumpSent();

    std::size_t CountSendQueue();
    std::size_t CountReceived();
    bool IsMissing(std::uint16_t key);

    // The slot's callbacks of the packet manager.
    static bool WriteBlock(int peer, std::uint32_t packet, NetBitStream& stream);
    static void ReadBlock(int sender, std::uint32_t packet, NetBitStream& stream);
    static void Acknowledged(int peer, std::uint32_t packet);
    static void Lost(int peer, std::uint32_t packet);

    ~CMessaging();
    CMessaging(const CMessaging&) = delete;
    CMessaging& operator=(const CMessaging&) = delete;

private:
    CMessaging();
    void HandleReceived(CMessage* message);
    void Deliver(CMessage* message);
    bool IsDuplicate(const CMessage* message);
    void RecordSequence(const CMessage* message);
    void MarkPacket(int peer, std::uint32_t packet, bool acknowledged);
    void Dump(const char* prefix, std::list<CMessage*>& messages, tMutex* mutex);

    std::uint8_t m_bReady = 0;
    tMutex m_receivedMutex;
    tMutex m_sendMutex;
    tMutex m_sequenceMutex;
    tMutex m_packetMutex;
    std::list<CMessage*> m_received;
    std::list<CMessage*> m_sendQueue;
    std::set<std::uint16_t> m_missing;
    std::map<int, int> m_highest;
    std::map<int, int> m_lowest;
    std::map<int, std::map<std::uint32_t, std::set<std::uint16_t>>> m_packetMessages;
};
