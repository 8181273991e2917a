/*
 * Builds the friend requests as "|"-separated text and turns the replies into a list of entries or
 * a bare count. Adding, deleting and confirming share SendToFriend, which checks the name and
 * appends the fields; the two queries call SendRequest directly. ParseResponse picks the parsing
 * by request code, and both paths go through clearFriends, so results of an earlier query never
 * mix with new ones.
 */
#include "Online/QVTovrinUserFriend.h"

#include "Online/QVTovrinRequest.h"
#include "Online/QVX.h"

namespace {
constexpr std::size_t kCodeChars = 2;
} // namespace

QVTovrinUserFriend::QVTovrinUserFriend() {
    LoadServerAddress();
    CreateHttp();
}

bool QVTovrinUserFriend::sendGetUserFriendsCount() {
    return SendRequest(RequestHead(kQVXReqGetUserFriendsCount),
                       "QVTovrinUser::sendGetUserFriendsCount before String2Blob -> buffer = %s\n");
}

bool QVTovrinUserFriend::sendGetUserFriends(int a, int c) {
    std::string text = RequestHead(kQVXReqGetUserFriends);
    QVXAppendf(text, "a|%d|c|%d|", a, c);
    return SendRequest(text, "QVTovrinUser::sendGetUserFriends before String2Blob -> buffer = %s\n");
}

// The tail is appended as it stands, so it must be whole fields ending in "|". Accepting "bob" by
// user name adds "un|bob|" and then "c|1|" to the head.
bool QVTovrinUserFriend::SendToFriend(int code, const char* friendName, bool byUserName, const char* tail,
                                      const char* logFormat) {
    // The name is written into the text unescaped, so it is checked before anything is built.
    if (!friendName || !QVXFieldValueOk(friendName))
        return RefuseRequest(code, kQVXErrorArgument);
    std::string text = RequestHead(code);
    QVXAppendf(text, byUserName ? "un|%s|" : "n|%s|", friendName);
    if (tail) text += tail;
    return SendRequest(text, logFormat);
}

bool QVTovrinUserFriend::sendAddUserFriend(const char* friendName, const char* message, bool byUserName) {
    // The message is a field of its own: it may hold neither separator.
    if (message && !QVXFieldValueOk(message, true)) return RefuseRequest(kQVXReqAddUserFriend, kQVXErrorArgument);
    std::string tail;
    if (message) QVXAppendf(tail, "m|%s|", message);
    // A null message leaves the field out, while an empty one that passes the check is sent as
    // "m||".
    return SendToFriend(kQVXReqAddUserFriend, friendName, byUserName, message ? tail.c_str() : nullptr,
                        "QVTovrinUser::sendAddUserFriend before String2Blob -> buffer = %s\n");
}

bool QVTovrinUserFriend::sendDelUserFriend(const char* friendName, bool byUserName) {
    return SendToFriend(kQVXReqDelUserFriend, friendName, byUserName, nullptr,
                        "QVTovrinUser::sendDelUserFriend before String2Blob -> buffer = %s\n");
}

bool QVTovrinUserFriend::sendConfirmUserFriend(const char* friendName, bool accept, bool byUserName) {
    return SendToFriend(kQVXReqConfirmUserFriend, friendName, byUserName, accept ? "c|1|" : "c|0|",
                        "QVTovrinUser::sendConfirmUserFriend before String2Blob -> buffer = %s\n");
}

void QVTovrinUserFriend::clearFriends() {
    m_friends.clear();
    m_count = 0;
}

void QVTovrinUserFriend::parseFriendList(const char* text, int length) {
    clearFriends();
    if (!text || length <= 0) return;
    const QVXFields f(text, static_cast<std::size_t>(length));
    const int announced = f.Int(1);
    if (announced <= 0) return;
    // A count beyond the fields present reads only the fields present.
    const std::size_t present = f.size() > 3 ? f.size() - 3 : 0;
    // With 5 fields and 10 announced, present is 2 and 2 entries are read. The guard above matters
    // because the sizes are unsigned: 2 - 3 would wrap to a huge number.
    const std::size_t count = static_cast<std::size_t>(announced) < present ? static_cast<std::size_t>(announced) : present;
    m_friends.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Entries start at field 3. The cut to kQVChars512 comes before the split, so parts beyond
        // it are lost.
        const QVXFields parts(f[i + 3].substr(0, kQVChars512), '^');
        Friend& entry = m_friends[i];
        entry.uid = parts.Text(0, kQVChars128);
        entry.name = parts.Text(1, kQVChars128);
        entry.text2 = parts.Text(2, kQVChars128);
        // Part 3 is itself a list: "1.5,2,3" gives real3 1.5, int3B 2 and int3C 3.
        const QVXFields numbers(parts[3], ',');
        entry.real3 = numbers.Real(0);
        entry.int3B = numbers.Int(1);
        entry.int3C = numbers.Int(2);
        entry.int4 = parts.Int(4);
        entry.status = parts.Int(5);
        entry.text6 = parts.Text(6, kQVChars128);
        entry.int7 = parts.Int(7);
        entry.code8 = parts.Text(8, kCodeChars);
        entry.text9 = parts.Text(9, kQVChars32);
        entry.text10 = parts.Text(10, kQVChars32);
    }
    m_count = static_cast<int>(count);
}

void QVTovrinUserFriend::ParseResponse(int code) {
    if (code == kQVXReqGetUserFriends) {
        parseFriendList(m_cursor, RestLength());
    } else if (code == kQVXReqGetUserFriendsCount) {
        // A count reply brings no entries, so the old list is dropped; m_count may then be 12
        // while m_friends is empty.
        clearFriends();
        m_count = QVXFields(Body()).Int(0);
    }
    // Comes last, so the new list or count is in place when success is reported. Other codes leave
    // the stored list as it was.
    ReportSuccess(code);
}
