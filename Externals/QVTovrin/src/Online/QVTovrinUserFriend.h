/*
 * Keeps the friends from the last list reply in a vector and offers each part of an entry through
 * a getter by index. ParseResponse fills the state, either through parseFriendList or with a count
 * alone, and clearFriends empties it. An index outside the stored entries gives null for texts and
 * -1 for numbers.
 */
#pragma once
// The friends web component: the friend list or its length, adding,
// removing and confirming friends; the last list is read by index.
#include <string>
#include <vector>

#include "Online/QVTovrinComponent.h"

class QVTovrinUserFriend : public QVTovrinWebComponent {
public:
    QVTovrinUserFriend();
    ~QVTovrinUserFriend() override = default;

    void ParseResponse(int code) override;

    bool sendGetUserFriendsCount();
    bool sendGetUserFriends(int a, int c);
    bool sendAddUserFriend(const char* friendName, const char* message, bool byUserName);
    bool sendDelUserFriend(const char* friendName, bool byUserName);
    bool sendConfirmUserFriend(const char* friendName, bool accept, bool byUserName);

    // Reads a list body (after the reply's head); public for the game's own
    // tests of recorded replies.
    void parseFriendList(const char* text, int length);
    void clearFriends();

    // May be larger than the number of stored entries, since a count reply sets it alone; a loop
    // up to it must expect null and -1.
    int getFriendCount() const { return m_count; }
    const char* getFriendUid(int i) const { return Text(i, &Friend::uid); }
    const char* getFriendName(int i) const { return Text(i, &Friend::name); }
    const char* getFriendText2(int i) const { return Text(i, &Friend::text2); }
    // Here -1.0 marks a bad index, whereas a fresh entry starts at 0.0.
    double getFriendReal3(int i) const { return Valid(i) ? m_friends[i].real3 : -1.0; }
    int getFriendInt3B(int i) const { return Valid(i) ? m_friends[i].int3B : -1; }
    int getFriendInt3C(int i) const { return Valid(i) ? m_friends[i].int3C : -1; }
    int getFriendInt4(int i) const { return Valid(i) ? m_friends[i].int4 : -1; }
    int getFriendStatus(int i) const { return Valid(i) ? m_friends[i].status : -1; }
    const char* getFriendText6(int i) const { return Text(i, &Friend::text6); }
    int getFriendInt7(int i) const { return Valid(i) ? m_friends[i].int7 : -1; }
    const char* getFriendCode8(int i) const { return Text(i, &Friend::code8); }
    const char* getFriendText9(int i) const { return Text(i, &Friend::text9); }
    const char* getFriendText10(int i) const { return Text(i, &Friend::text10); }

private:
    struct Friend {
        std::string uid, name, text2;
        double real3 = 0.0;
        int int3B = 0, int3C = 0;
        int status = 0;
        std::string text6;
        int int7 = 0;
        std::string code8, text9, text10;
        int int4 = 0;
    };
    // Tests against the vector and not m_count, which can be positive while there are no entries
    // to index.
    bool Valid(int i) const { return i >= 0 && static_cast<std::size_t>(i) < m_friends.size(); }
    // The member pointer lets one bounds check serve all the text getters. The result points into
    // the entry and is lost when the list is cleared or parsed again.
    const char* Text(int i, std::string Friend::*field) const { return Valid(i) ? (m_friends[i].*field).c_str() : nullptr; }
    bool SendToFriend(int code, const char* friendName, bool byUserName, const char* tail, const char* logFormat);

    int m_count = 0;
    std::vector<Friend> m_friends;
};
