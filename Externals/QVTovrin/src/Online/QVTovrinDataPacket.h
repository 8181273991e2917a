#pragma once
// Packets of the lobby protocol: an abstract packet with a cursor, the lobby
// packet (a growable buffer whose first two bytes hold the frame length;
// big-endian integers, 16-bit-length strings and blobs) and the room packet
// (a fixed 4,096-byte buffer, 8-bit-length strings). Every writer and reader
// returns false without touching anything outside the packet's data.
#include <cstdint>

class DataPacket {
public:
    virtual ~DataPacket();

    virtual bool addByte(int value) = 0;
    virtual bool getByte(char& out) = 0;
    virtual bool addInt(int value) = 0;
    virtual bool getInt(int& out) = 0;
    virtual bool addIntLE(int value) = 0;
    virtual bool getIntLE(int& out) = 0;
    virtual bool addShort(short value) = 0;
    virtual bool getShort(short& out) = 0;
    virtual bool addByteLenString(const char* text, unsigned char length) = 0;
    virtual bool getByteLenString(char*& out, unsigned char& length) = 0;
    virtual bool addByteLenWideString(const wchar_t* text, unsigned char count) = 0;
    virtual bool getByteLenWideString(wchar_t*& out, unsigned char& count) = 0;
    virtual bool addQueryString(const char* text, short length) = 0;
    virtual bool addShortLenString(const char* text, short length) = 0;
    virtual bool getShortLenString(char*& out, short& length) = 0;
    virtual bool addShortLenWideString(const wchar_t* text, unsigned char count) = 0;
    virtual bool getShortLenWideString(wchar_t*& out, unsigned char& count) = 0;
    virtual bool addBlob(char* data, short length);
    virtual bool getBlob(char*& out, short& length);
    virtual bool addPacket(DataPacket* other) = 0;
    virtual bool getPacket(DataPacket*& out) = 0;
    virtual void finalizePacket() = 0;
    virtual int getDataLen() const = 0;
    virtual std::uint8_t* getData() = 0;
    virtual void setData(const void* data, int length) = 0;
    virtual DataPacket* getNext() const { return m_next; }
    virtual void setNext(DataPacket* next) { m_next = next; }
    virtual int getKind() const { return m_kind; }
    virtual void setKind(int kind) { m_kind = kind; }
    virtual int getTag() const { return m_tag; }
    virtual void setTag(int tag) { m_tag = tag; }
    virtual const char* getName() const { return m_name; }
    virtual void setName(const char* name);
    virtual bool isKindOneOrThree() const { return m_kind == 1 || m_kind == 3; }
    virtual bool isKindTwo() const { return m_kind == 2; }
    // Writes the data length (u16 BE) and the data into out (which must hold
    // getDataLen() + 2 bytes); size becomes that total. Returns the data length.
    virtual int writeFrame(char* out, int& size);
    // Takes the data of a frame written by writeFrame: -1 when size is too
    // small for its length, else the bytes consumed.
    virtual int readFrame(const char* bytes, int size);
    virtual void InitMessage(int) {}
    virtual int GetMessageType() { return -1; }
    virtual void InitMMOMessage(short) {}
    virtual int GetMMOMessageType() { return -1; }

    // The read or write position.
    int getCursor() const { return m_cursor; }

protected:
    DataPacket() = default;
    DataPacket(const DataPacket&) = delete;
    DataPacket& operator=(const DataPacket&) = delete;

    // Writes count bytes (zeros for null) at the write position; false when they do not fit.
    virtual bool Put(const void* bytes, int count) = 0;
    // The integer fields, shared by both packet classes (big-endian unless LE).
    bool PutByte(int value);
    bool PutShort(short value);
    bool PutInt(int value);
    bool PutIntLE(int value);
    // Readers at the cursor, bounded by the data; a failed integer read gives 0.
    bool Has(int count) { return m_cursor >= 0 && count >= 0 && getDataLen() - m_cursor >= count; }
    bool TakeByte(char& out);
    bool TakeShort(short& out);
    bool TakeInt(int& out);
    bool TakeIntLE(int& out);
    // An embedded packet (u16 length and bytes) into fresh; deletes fresh when it runs past the data.
    bool TakePacket(DataPacket* fresh, DataPacket*& out);

    int m_cursor = 0;
    int m_dataLen = 0;
    DataPacket* m_next = nullptr;
    int m_kind = 1;
    char* m_name = nullptr;
    int m_tag = 0;
};

// Largest lobby frame body accepted from a server, and the lobby packet's first capacity.
constexpr int kLobbyMaxPacketSize = 4096;

class DataPacketLobby : public DataPacket {
public:
    DataPacketLobby();
    // A copy of another packet's kind and data, its cursor at 0.
    explicit DataPacketLobby(DataPacket& source);
    ~DataPacketLobby() override;

    bool addByte(int value) override { return PutByte(value); }
    bool getByte(char& out) override { return TakeByte(out); }
    bool addInt(int value) override { return PutInt(value); }
    bool getInt(int& out) override { return TakeInt(out); }
    bool addIntLE(int value) override { return PutIntLE(value); }
    bool getIntLE(int& out) override { return TakeIntLE(out); }
    bool addShort(short value) override { return PutShort(value); }
    bool getShort(short& out) override { return TakeShort(out); }
    bool addByteLenString(const char*, unsigned char) override { return false; }
    bool getByteLenString(char*&, unsigned char&) override { return false; }
    bool addByteLenWideString(const wchar_t*, unsigned char) override { return false; }
    bool getByteLenWideString(wchar_t*&, unsigned char&) override { return false; }
    bool addQueryString(const char* text, short length) override;
    bool addShortLenString(const char* text, short length) override;
    bool getShortLenString(char*& out, short& length) override;
    bool addShortLenWideString(const wchar_t*, unsigned char) override { return false; }
    bool getShortLenWideString(wchar_t*&, unsigned char&) override { return false; }
    bool addBlob(char* data, short length) override;
    bool getBlob(char*& out, short& length) override;
    bool addPacket(DataPacket* other) override;
    bool getPacket(DataPacket*& out) override;
    void finalizePacket() override;
    int getDataLen() const override { return m_dataLen; }
    std::uint8_t* getData() override { return m_buffer; }
    void setData(const void* data, int length) override;
    void InitMessage(int type) override;
    int GetMessageType() override;
    void InitMMOMessage(short type) override;
    int GetMMOMessageType() override;

    int getCapacity() const { return m_capacity; }

private:
    // Grows the buffer by doubling until count more bytes fit at the cursor.
    bool Reserve(int count);
    bool Put(const void* bytes, int count) override;

    int m_capacity = kLobbyMaxPacketSize;
    std::uint8_t* m_buffer = nullptr;
};

class DefaultDataPacket : public DataPacket {
public:
    static constexpr int kCapacity = 4096;

    DefaultDataPacket();
    explicit DefaultDataPacket(DataPacket& source);
    ~DefaultDataPacket() override = default;

    bool addByte(int value) override { return PutByte(value); }
    bool getByte(char& out) override { return TakeByte(out); }
    bool addInt(int value) override { return PutInt(value); }
    bool getInt(int& out) override { return TakeInt(out); }
    bool addIntLE(int value) override { return PutIntLE(value); }
    bool getIntLE(int& out) override { return TakeIntLE(out); }
    bool addShort(short value) override { return PutShort(value); }
    bool getShort(short& out) override { return TakeShort(out); }
    bool addByteLenString(const char* text, unsigned char length) override;
    bool getByteLenString(char*& out, unsigned char& length) override;
    bool addByteLenWideString(const wchar_t* text, unsigned char count) override;
    bool getByteLenWideString(wchar_t*& out, unsigned char& count) override;
    bool addQueryString(const char*, short) override { return false; }
    bool addShortLenString(const char*, short) override { return false; }
    bool getShortLenString(char*&, short&) override { return false; }
    bool addShortLenWideString(const wchar_t*, unsigned char) override { return false; }
    bool getShortLenWideString(wchar_t*&, unsigned char&) override { return false; }
    bool addPacket(DataPacket* other) override;
    bool getPacket(DataPacket*& out) override;
    void finalizePacket() override {}
    int getDataLen() const override { return m_dataLen; }
    std::uint8_t* getData() override { return m_buffer; }
    void setData(const void* data, int length) override;

private:
    bool Put(const void* bytes, int count) override;

    std::uint8_t m_buffer[kCapacity] = {};
};
