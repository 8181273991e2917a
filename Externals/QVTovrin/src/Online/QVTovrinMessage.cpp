/*
 * Builds the text of each message request and turns reply bodies into counts, header lists and
 * message text. A send method starts from RequestHead, appends "name|value|" pairs and hands the
 * text to SendRequest; ParseResponse later picks the parser by the request code. Received and sent
 * headers share one list, so the reply parsed last decides which columns the getters find.
 */
#include "Online/QVTovrinMessage.h"

#include <algorithm>
#include <cstring>

#include "Online/QVTovrinRequest.h"
#include "Online/QVX.h"

namespace {
// Column indexes: A B C D E F.
enum { kA, kB, kC, kD, kE, kF };

// "1,4,..." for the type bits set in types, among the first `bits` types.
std::string TypeList(int types, int bits) {
    // The order is that of kTypes, not of the caller: types 5 with 5 bits gives "1,4". A set
    // without a known bit gives an empty list.
    std::string list;
    for (int i = 0; i < bits; ++i)
        if (types & QVTovrinMessage::kTypes[i]) QVXAppendf(list, list.empty() ? "%d" : ",%d", QVTovrinMessage::kTypes[i]);
    return list;
}
} // namespace

QVTovrinMessage::QVTovrinMessage() {
    LoadServerAddress();
    CreateHttp();
}

// With types -1 neither the list nor r goes into the request, so r has no effect then.
bool QVTovrinMessage::SendGetMessageCount(int types, int r) {
    std::string text = RequestHead(kQVXReqGetMessageCount);
    // The type 32 is not listed by this request.
    if (types != -1) QVXAppendf(text, "t|%s|r|%d|", TypeList(types, 5).c_str(), r);
    return SendRequest(text, "[SendGetMessageCount] %s\n");
}

// Here r is sent even without a type selection, and the list covers all six types: types 33 gives
// "t|1,32|".
bool QVTovrinMessage::SendGetMessageHeader(int types, int r, int a, int c) {
    std::string text = RequestHead(kQVXReqGetMessageHeader);
    if (types != -1) QVXAppendf(text, "t|%s|", TypeList(types, 6).c_str());
    QVXAppendf(text, "r|%d|a|%d|c|%d|", r, a, c);
    return SendRequest(text, "[SendGetMessageHeader] %s\n");
}

bool QVTovrinMessage::SendWithId(int code, int id, const char* logFormat) {
    std::string text = RequestHead(code);
    QVXAppendf(text, "m|%d|", id);
    return SendRequest(text, logFormat);
}

bool QVTovrinMessage::SendReadMessage(int id) {
    // Noted before the request goes out, so getCurrentMessageId names this message while the reply
    // is pending and also when sending fails. Deleting leaves it alone.
    m_currentMessageId = id;
    return SendWithId(kQVXReqReadMessage, id, "[SendReadMessage] %s\n");
}

bool QVTovrinMessage::SendDeleteMessage(int id) { return SendWithId(kQVXReqDeleteMessage, id, "[SendDeleteMessage] %s\n"); }

bool QVTovrinMessage::SendReadMySentMessage(int id) {
    m_currentMessageId = id;
    return SendWithId(kQVXReqReadMySentMessage, id, "[SendReadMySentMessage] %s\n");
}

bool QVTovrinMessage::SendDelMySentMessage(int id) {
    return SendWithId(kQVXReqDelMySentMessage, id, "[SendDelMySentMessage] %s\n");
}

bool QVTovrinMessage::SendGetMySentMessageCount() {
    return SendRequest(RequestHead(kQVXReqGetMySentMessageCount), "[QVTovrinMessage::SendGetMySentMessageCount] %s\n");
}

// The two-argument form asks for the headers of sent messages; its own request code makes
// ParseResponse call ParseHeaders(true).
bool QVTovrinMessage::SendGetMessageHeader(int a, int c) {
    std::string text = RequestHead(kQVXReqGetSentMessageHeader);
    QVXAppendf(text, "a|%d|c|%d|", a, c);
    return SendRequest(text, "[SendGetMessageHeader] %s\n");
}

// Type 8 goes out with empty title and body whatever the caller passed. Type 1 is refused, and the
// other types need a title, which may be empty, and a body with text. A level of -1 leaves the
// level field out.
bool QVTovrinMessage::SendOnlineMessage(const char* recipient, int type, const char* title, const char* body,
                                        int level, bool byNumber) {
    const int code = kQVXReqOnlineMessage;
    if (!recipient) return RefuseRequest(code, kQVXErrorArgument);
    if (type == 8) {
        title = "";
        body = "";
    } else if (type == 1 || !title || !QVXHasText(body)) {
        return RefuseRequest(code, kQVXErrorArgument);
    }
    // Title and body come back as "^"-separated columns of header lists.
    if (!QVXFieldValueOk(recipient) || !QVXFieldValueOk(title, true) || !QVXFieldValueOk(body, true))
        return RefuseRequest(code, kQVXErrorArgument);
    std::string text = RequestHead(code);
    QVXAppendf(text, "t|%d|l|%s|o|%s|", type, title, body);
    QVXAppendf(text, byNumber ? "un|%s|" : "n|%s|", recipient);
    if (level != -1) QVXAppendf(text, "level|%d|", level);
    return SendRequest(text, "[SendOnlineMessage] %s\n");
}

// The type must be one single bit value: 3 matches no row and gives -1, as does an n outside 0 to
// 2.
int QVTovrinMessage::getMessageCount(int type, int n) const {
    if (n < 0 || n > 2) return -1;
    for (int row = 0; row < 6; ++row)
        if (kTypes[row] == type) return m_messageCounts[row][n];
    return -1;
}

void QVTovrinMessage::ResetMessageCounts() { std::memset(m_messageCounts, 0, sizeof m_messageCounts); }

char* QVTovrinMessage::ColumnPart(int i, int column, int n) const {
    const char* value = Column(i, column);
    if (!value || n < 0) return nullptr;
    const QVXFields parts(std::string_view(value), ',');
    if (static_cast<std::size_t>(n) >= parts.size()) return nullptr;
    // Zero-filled and one byte longer than the longest copied part, so the text is terminated even
    // when it is cut.
    char* out = new char[kQVChars16 + 1]();
    const std::string part = parts.Text(static_cast<std::size_t>(n), kQVChars16);
    std::memcpy(out, part.data(), part.size());
    return out;
}

// Field 1 holds the count and the entries start at field 3. Split at "^", a received entry is id,
// value, A, C, B, F, flag; a sent one is id, A, D, E, F.
void QVTovrinMessage::ParseHeaders(bool sent) {
    // Cleared before the empty-body test, so that an empty reply leaves no headers of an earlier
    // list behind.
    m_headers.clear();
    m_hasFlagColumns = false;
    const std::string_view body = Body();
    if (body.empty()) return;
    const QVXFields f(body);
    const int announced = f.Int(1);
    // A count beyond the entries present gives empty entries for the
    // missing ones, up to a bound: a count of two thousand million would
    // take all memory.
    const std::size_t count =
        announced <= 0 ? 0 : std::min(static_cast<std::size_t>(announced), kMaxHeaderEntries);
    m_headers.resize(count);
    // Sent entries carry no value or flag; with this false their getters return -1 and false.
    m_hasFlagColumns = !sent;
    static const int kReceived[] = {kA, kC, kB, kF};
    static const int kSent[] = {kA, kD, kE, kF};
    for (std::size_t j = 0; j < count; ++j) {
        const QVXFields parts(f[3 + j].substr(0, kQVChars256), '^');
        Header& header = m_headers[j];
        header.id = parts.Int(0);
        if (sent) {
            for (int c = 0; c < 4; ++c) {
                header.columns[kSent[c]] = parts.Text(static_cast<std::size_t>(c) + 1, kQVChars128);
                // Set even for empty text: a getter gives "" for a column this kind of list has
                // and null for one it lacks.
                header.hasColumn[kSent[c]] = true;
            }
        } else {
            header.value = parts.Int(1);
            for (int c = 0; c < 4; ++c) {
                header.columns[kReceived[c]] = parts.Text(static_cast<std::size_t>(c) + 2, kQVChars128);
                header.hasColumn[kReceived[c]] = true;
            }
            header.flag = parts.Int(6) != 0;
        }
    }
}

void QVTovrinMessage::ParseResponse(int code) {
    const std::string_view body = Body();
    switch (code) {
    case kQVXReqGetMessageCount: {
        // Zeroed before the body is looked at, so an empty reply means zero counts.
        ResetMessageCounts();
        if (body.empty()) break;
        const QVXFields f(body);
        for (std::size_t row = 0; row < 6; ++row) {
            const QVXFields parts(f[row].substr(0, kQVChars32), '^');
            // Part 0 of a row is skipped: "1^4^2^9" stores 4, 2 and 9. The row's position, not its
            // first part, selects the type.
            for (std::size_t n = 0; n < 3; ++n) m_messageCounts[row][n] = QVXAtoiView(parts[n + 1].substr(0, kQVChars8));
        }
        break;
    }
    case kQVXReqGetMessageHeader:
        ParseHeaders(false);
        break;
    case kQVXReqGetSentMessageHeader:
        ParseHeaders(true);
        break;
    case kQVXReqReadMessage:
    case kQVXReqReadMySentMessage:
        m_messageText.assign(body);
        // An empty body still counts as a text: getMessageText then returns "" and not null.
        m_hasMessageText = true;
        break;
    case kQVXReqGetMySentMessageCount:
        m_sentMessageCount = QVXFields(body).Int(0);
        break;
    default:
        break;
    }
    // Comes after the switch, so the new values are in place when success is reported.
    ReportSuccess(code);
}
