#pragma once
// The messages web component: counts by type, header lists, reading,
// deleting and sending messages, and the same for the user's sent messages.
#include <string>
#include <vector>

#include "Online/QVTovrinComponent.h"

class QVTovrinMessage : public QVTovrinWebComponent {
public:
    // A header list holds at most this many entries, whatever count a reply announces.
    static constexpr std::size_t kMaxHeaderEntries = 4096;
    // The message types, one bit each, in the order of the count rows.
    static constexpr int kTypes[6] = {1, 2, 4, 8, 16, 32};

    QVTovrinMessage();
    ~QVTovrinMessage() override = default;

    void ParseResponse(int code) override;

    // types: a set of the type bits, -1 for no selection.
    bool SendGetMessageCount(int types, int r);
    bool SendGetMessageHeader(int types, int r, int a, int c);
    bool SendReadMessage(int id);
    bool SendOnlineMessage(const char* recipient, int type, const char* title, const char* body, int level,
                           bool byNumber);
    bool SendDeleteMessage(int id);
    bool SendGetMySentMessageCount();
    bool SendGetMessageHeader(int a, int c);
    bool SendReadMySentMessage(int id);
    bool SendDelMySentMessage(int id);

    int getHeaderCount() const { return static_cast<int>(m_headers.size()); }
    int getHeaderId(int i) const { return Valid(i) ? m_headers[i].id : -1; }
    const char* getHeaderFieldA(int i) const { return Column(i, 0); }
    const char* getHeaderFieldB(int i) const { return Column(i, 1); }
    const char* getHeaderFieldC(int i) const { return Column(i, 2); }
    const char* getHeaderFieldD(int i) const { return Column(i, 3); }
    const char* getHeaderFieldE(int i) const { return Column(i, 4); }
    const char* getHeaderFieldF(int i) const { return Column(i, 5); }
    bool getHeaderFlag(int i) const { return Valid(i) && m_hasFlagColumns && m_headers[i].flag; }
    int getHeaderValue(int i) const { return Valid(i) && m_hasFlagColumns ? m_headers[i].value : -1; }
    // Part n of column D or E split at ",", at most 15 characters, in a new
    // 16-byte buffer the caller frees with delete[]; null when absent.
    char* getHeaderFieldDPart(int i, int n) const { return ColumnPart(i, 3, n); }
    char* getHeaderFieldEPart(int i, int n) const { return ColumnPart(i, 4, n); }
    int getMessageCount(int type, int n) const;
    int getSentMessageCount() const { return m_sentMessageCount; }
    const char* getMessageText() const { return m_hasMessageText ? m_messageText.c_str() : nullptr; }
    int getCurrentMessageId() const { return m_currentMessageId; }
    void ResetMessageCounts();

private:
    struct Header {
        int id = 0;
        std::string columns[6];
        bool hasColumn[6] = {};
        bool flag = false;
        int value = 0;
    };
    bool Valid(int i) const { return i >= 0 && static_cast<std::size_t>(i) < m_headers.size(); }
    const char* Column(int i, int column) const {
        return Valid(i) && m_headers[i].hasColumn[column] ? m_headers[i].columns[column].c_str() : nullptr;
    }
    char* ColumnPart(int i, int column, int n) const;
    bool SendWithId(int code, int id, const char* logFormat);
    void ParseHeaders(bool sent);

    std::vector<Header> m_headers;
    bool m_hasFlagColumns = false;
    int m_currentMessageId = -1;
    std::string m_messageText;
    bool m_hasMessageText = false;
    int m_messageCounts[6][3] = {};
    int m_sentMessageCount = 0;
};
