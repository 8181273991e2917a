// Friends, leaderboards and messages: request texts, reply parsers, readers'
// defaults and counts bounded by the fields a reply holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Online/QVTovrinLeaderboard.h"
#include "Online/QVTovrinMessage.h"
#include "Online/QVTovrinUserFriend.h"
#include "OnlineTestEnv.h"
#include "ServiceTestSupport.h"

namespace {

using Friends = onlinetest::Recording<QVTovrinUserFriend>;
using Board = onlinetest::Recording<QVTovrinLeaderboard>;
using Messages = onlinetest::Recording<QVTovrinMessage>;

// Drives the friend, leaderboard and message classes through a recording wrapper. A test calls
// send methods and compares the texts collected in sent or Last(), or it passes a reply body to
// Reply() and reads the parsed result through the getters. The number given to Reply() is the one
// that follows f in the matching request text. Outcomes arrive at the observer as lines such as
// "failure 59 -100". The fixture adds nothing to OnlineTest; each test keeps its state in its own
// objects, and several replies to one object also show that new data replaces old.
class SocialTest : public onlinetest::OnlineTest {};

TEST_F(SocialTest, FriendList) {
    Friends friends;
    // The body splits at | and an entry splits at ^. The digit in a getter's name is the field's
    // position counted from 0, so FRA is field 8. Field 3, "1.5,2,3", splits again at the commas
    // into Real3, Int3B and Int3C. Bob's entry has only an id and a name, to show how empty fields
    // read.
    friends.Reply(61, "x|2|y|1^Ann^t^1.5,2,3^4^5^u^7^FRA^a^b|2^Bob^^^^^^^^^|");
    ASSERT_EQ(friends.getFriendCount(), 2);
    EXPECT_STREQ(friends.getFriendUid(0), "1");
    EXPECT_STREQ(friends.getFriendName(0), "Ann");
    EXPECT_STREQ(friends.getFriendText2(0), "t");
    EXPECT_DOUBLE_EQ(friends.getFriendReal3(0), 1.5);
    EXPECT_EQ(friends.getFriendInt3B(0), 2);
    EXPECT_EQ(friends.getFriendInt3C(0), 3);
    EXPECT_EQ(friends.getFriendInt4(0), 4);
    EXPECT_EQ(friends.getFriendStatus(0), 5);
    EXPECT_STREQ(friends.getFriendText6(0), "u");
    EXPECT_EQ(friends.getFriendInt7(0), 7);
    EXPECT_STREQ(friends.getFriendCode8(0), "FR"); // a 3-byte element
    EXPECT_STREQ(friends.getFriendText9(0), "a");
    EXPECT_STREQ(friends.getFriendText10(0), "b");
    EXPECT_STREQ(friends.getFriendName(1), "Bob");
    // An empty field of an existing entry reads as an empty string or zero, whereas an index
    // outside the list gives null or -1.
    EXPECT_STREQ(friends.getFriendText6(1), "");
    EXPECT_EQ(friends.getFriendStatus(1), 0);
    EXPECT_DOUBLE_EQ(friends.getFriendReal3(1), 0.0);
    // Defaults outside the list.
    EXPECT_EQ(friends.getFriendName(2), nullptr);
    EXPECT_EQ(friends.getFriendStatus(-1), -1);
    EXPECT_DOUBLE_EQ(friends.getFriendReal3(2), -1.0);
    // Reading raises no events, so the single reply leaves exactly one line. rfind with position 0
    // can match only at the start, which makes it a prefix check.
    EXPECT_EQ(friends.observer.events.size(), 1u);
    EXPECT_EQ(friends.observer.events[0].rfind("success 61 x|2|y|", 0), 0u);

    // A count reply keeps only the total.
    friends.Reply(73, "12|");
    EXPECT_EQ(friends.getFriendCount(), 12);
    // The total of 12 has no entries behind it, so even index 0 is outside the stored list. A loop
    // up to getFriendCount() must cope with null after a count reply.
    EXPECT_EQ(friends.getFriendName(0), nullptr);
    EXPECT_EQ(friends.getFriendInt7(0), -1);
    friends.Reply(61, "x|0|y|");
    EXPECT_EQ(friends.getFriendCount(), 0);
    EXPECT_EQ(friends.getFriendUid(0), nullptr);
    // A hostile count reads only the entries present.
    friends.Reply(61, "x|2000000000|y|1^Ann");
    EXPECT_EQ(friends.getFriendCount(), 1);
    // This entry ends after its second field, and the name is still read.
    EXPECT_STREQ(friends.getFriendName(0), "Ann");
}

TEST_F(SocialTest, FriendRequests) {
    Friends friends;
    friends.setGameID(9);
    friends.setUser("Bob");
    ASSERT_TRUE(friends.sendGetUserFriendsCount());
    ASSERT_TRUE(friends.sendGetUserFriends(0, 0));
    // The last argument picks the field that carries the name: un for true, n for false. A null
    // message leaves out the m field.
    ASSERT_TRUE(friends.sendAddUserFriend("eve", nullptr, true));
    ASSERT_TRUE(friends.sendAddUserFriend("eve", "hi", false));
    ASSERT_TRUE(friends.sendDelUserFriend("eve", false));
    ASSERT_TRUE(friends.sendConfirmUserFriend("eve", true, true));
    ASSERT_TRUE(friends.sendConfirmUserFriend("eve", false, false));
    // This name contains the separator | and would add fields of its own to the request. It is
    // refused like the null name below: the call returns false, reports -100 and sends nothing.
    EXPECT_FALSE(friends.sendAddUserFriend("eve|c|1", nullptr, true));
    EXPECT_FALSE(friends.sendDelUserFriend(nullptr, true));
    EXPECT_EQ(friends.sent, (std::vector<std::string>{
                                "f|73|i|9|u|Bob|",
                                "f|61|i|9|u|Bob|a|0|c|0|",
                                "f|59|i|9|u|Bob|un|eve|",
                                "f|59|i|9|u|Bob|n|eve|m|hi|",
                                "f|60|i|9|u|Bob|n|eve|",
                                "f|62|i|9|u|Bob|un|eve|c|1|",
                                "f|62|i|9|u|Bob|n|eve|c|0|",
                            }));
    EXPECT_EQ(friends.observer.events, (std::vector<std::string>{"failure 59 -100", "failure 60 -100"}));
}

TEST_F(SocialTest, RankLists) {
    // One reply with the own record and the entries expected from it. The three vectors run in
    // parallel, and empty names mean that no list is expected at all.
    struct Case {
        const char* body;
        int ownRank;
        int ownScore;
        std::vector<std::string> names;
        std::vector<int> ranks;
        std::vector<int> scores;
    };
    // The own record comes first: y|5|x|900| gives rank 5 and score 900, while n| has none and the
    // entries follow at once. A rank of -1 after y turns both own values into kQVNoRankData,
    // although the body holds a score of 0. With the letter q nothing is taken from the body.
    const Case cases[] = {
        {"y|5|x|900|1|Ann|950|2|Bob|940|", 5, 900, {"Ann", "Bob"}, {1, 2}, {950, 940}},
        {"n|1|Ann|950|", kQVNoRankData, kQVNoRankData, {"Ann"}, {1}, {950}},
        {"y|-1|x|0|1|Ann|950|", kQVNoRankData, kQVNoRankData, {"Ann"}, {1}, {950}},
        {"q|1|Ann|950|", kQVNoRankData, kQVNoRankData, {}, {}, {}},
    };
    for (const Case& c : cases) {
        // A new board for each row, so that values left by an earlier reply cannot satisfy a
        // check.
        Board board;
        ASSERT_TRUE(board.sendRankGet(-1, 0, 0, 1, 0, false));
        board.Reply(111, c.body);
        EXPECT_EQ(board.getOwnRank(), c.ownRank) << c.body;
        EXPECT_EQ(board.getOwnScore(), c.ownScore) << c.body;
        EXPECT_EQ(board.getEntryCount(), c.names.empty() ? -1 : static_cast<int>(c.names.size())) << c.body;
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_STREQ(board.getEntryName(static_cast<int>(i)), c.names[i].c_str());
            EXPECT_EQ(board.getEntryRank(static_cast<int>(i)), c.ranks[i]);
            EXPECT_EQ(board.getEntryScore(static_cast<int>(i)), c.scores[i]);
        }
        // The first index past the list, which is 0 for the row without entries.
        const int past = static_cast<int>(c.names.size());
        EXPECT_EQ(board.getEntryName(past), nullptr);
        EXPECT_EQ(board.getEntryRank(past), -1);
        EXPECT_EQ(board.getEntryScore(past), kQVNoRankData);
        // The output pointers may all be null.
        EXPECT_FALSE(board.getEntry(past, nullptr, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(board.observer.events.size(), 1u) << c.body;
    }
}

TEST_F(SocialTest, RankTextsAroundListsAndSubmissions) {
    Board board;
    board.setGameID(9);
    board.setUser("Bob");
    // The first argument comes last in the text, as l|3, while 2 and 4 become p and t. A first
    // argument of -1, as in the calls further down, leaves the l field out.
    ASSERT_TRUE(board.sendRankGet(3, 1, 2, 4, 1, true));
    EXPECT_EQ(board.Last(), "f|12|i|9|u|Bob|p|2|t|4|x|1|c|1|l|3|");
    // This layout carries texts: the player's own name stands between x and the own score, and
    // each entry has a text between name and score.
    board.Reply(12, "y|5|x|Me|900|1|Ann|hi|950|");
    EXPECT_STREQ(board.getOwnName(), "Me");
    EXPECT_EQ(board.getOwnScore(), 900);
    ASSERT_EQ(board.getEntryCount(), 1);
    EXPECT_STREQ(board.getEntryText(0), "hi");
    // k starts at -1, so the 0 checked below must have been written by getEntry().
    const char* name = nullptr;
    int rank = 0, score = 0, k = -1;
    ASSERT_TRUE(board.getEntry(0, &name, &rank, &score, nullptr, &k));
    EXPECT_STREQ(name, "Ann");
    EXPECT_EQ(score, 950);
    EXPECT_EQ(k, 0);

    ASSERT_TRUE(board.sendRankGetAroundPlayer_new(-1, 2, 4, false));
    EXPECT_EQ(board.Last(), "f|112|i|9|u|Bob|p|2|t|4|");
    board.Reply(112, "4|Cy|10|5|Bob|9|");
    ASSERT_EQ(board.getEntryCount(), 2);
    EXPECT_STREQ(board.getEntryName(1), "Bob");
    // Bob is the player and also entry 1, yet his rank of 5 there is not taken as the own rank.
    // This reply has no own record, so the value is unset.
    EXPECT_EQ(board.getOwnRank(), kQVNoRankData);

    ASSERT_TRUE(board.sendHighscore(500, -1, 1, false));
    EXPECT_EQ(board.Last(), "f|110|i|9|u|Bob|t|1|s|500|");
    // The last argument switches the function number from 110 to 0.
    ASSERT_TRUE(board.sendHighscore(500, 2, 1, true));
    EXPECT_EQ(board.Last(), "f|0|i|9|u|Bob|l|2|t|1|s|500|");
    // The own rank is the fourth field; the three before it need not be numbers.
    board.Reply(110, "a|b|c|17|");
    EXPECT_EQ(board.getOwnRank(), 17);
    std::string scores;
    const int extras[] = {8, 9};
    // Writes one l, t, sl, s group per score. sl counts from 0 for the main score 100, so the
    // extras 8 and 9 get 1 and 2.
    QVTovrinLeaderboard::appendHighscoreFields(scores, 100, 1, 2, extras, 2);
    EXPECT_EQ(scores, "l|1|t|2|sl|0|s|100|l|1|t|2|sl|1|s|8|l|1|t|2|sl|2|s|9|");
    ASSERT_TRUE(board.sendMultipleHighscores(scores.c_str(), false));
    EXPECT_EQ(board.Last(), "f|110|i|9|u|Bob|" + scores);
}

TEST_F(SocialTest, MessageRequests) {
    Messages messages;
    messages.setGameID(9);
    messages.setUser("Bob");
    // The first argument is a bit mask written out as a list. The count request drops 32, so 1 | 4
    // | 32 gives 1,4 and 32 alone gives an empty t, while the header request keeps it. A mask of
    // -1 leaves out both t and r.
    ASSERT_TRUE(messages.SendGetMessageCount(1 | 4 | 32, 0));
    ASSERT_TRUE(messages.SendGetMessageHeader(1 | 4 | 32, 0, 1, 2));
    ASSERT_TRUE(messages.SendGetMessageCount(32, 1));
    ASSERT_TRUE(messages.SendGetMessageCount(-1, 1));
    // Type 8 sends title and body empty even when they are given, and a level of -1 adds no level
    // field.
    ASSERT_TRUE(messages.SendOnlineMessage("eve", 8, "title", "body", -1, false));
    ASSERT_TRUE(messages.SendOnlineMessage("42", 2, "Hi", "Text", 3, true));
    ASSERT_TRUE(messages.SendReadMessage(5));
    EXPECT_EQ(messages.getCurrentMessageId(), 5);
    ASSERT_TRUE(messages.SendGetMessageHeader(0, 10));
    // Four refusals: type 1, an empty body with type 2, a null recipient, and a body containing
    // the separator ^.
    EXPECT_FALSE(messages.SendOnlineMessage("eve", 1, "t", "b", -1, false));
    EXPECT_FALSE(messages.SendOnlineMessage("eve", 2, "t", "", -1, false));
    EXPECT_FALSE(messages.SendOnlineMessage(nullptr, 8, nullptr, nullptr, -1, false));
    EXPECT_FALSE(messages.SendOnlineMessage("eve", 2, "t", "b^1^2", -1, false));
    EXPECT_EQ(messages.sent, (std::vector<std::string>{
                                 "f|74|i|9|u|Bob|t|1,4|r|0|",
                                 "f|75|i|9|u|Bob|t|1,4,32|r|0|a|1|c|2|",
                                 "f|74|i|9|u|Bob|t||r|1|",
                                 "f|74|i|9|u|Bob|",
                                 "f|77|i|9|u|Bob|t|8|l||o||n|eve|",
                                 "f|77|i|9|u|Bob|t|2|l|Hi|o|Text|un|42|level|3|",
                                 "f|76|i|9|u|Bob|m|5|",
                                 "f|92|i|9|u|Bob|a|0|c|10|",
                             }));
    EXPECT_EQ(messages.observer.events, std::vector<std::string>(4, "failure 77 -100"));
}

TEST_F(SocialTest, MessageReplies) {
    Messages messages;
    // Each entry is a type followed by three counts, so 1^3^1^0 gives 3, 1 and 0 for type 1. The
    // last entry needs no closing |.
    messages.Reply(74, "1^3^1^0|2^4^5^6");
    EXPECT_EQ(messages.getMessageCount(1, 0), 3);
    EXPECT_EQ(messages.getMessageCount(1, 1), 1);
    EXPECT_EQ(messages.getMessageCount(1, 2), 0);
    EXPECT_EQ(messages.getMessageCount(2, 2), 6);
    // Type 32 is valid but absent from the reply, which gives 0. Type 3 is not a single bit and
    // index 3 is past the three counts, so both give -1.
    EXPECT_EQ(messages.getMessageCount(32, 0), 0);
    EXPECT_EQ(messages.getMessageCount(3, 0), -1);
    EXPECT_EQ(messages.getMessageCount(1, 3), -1);

    // The wire order is id, value, A, C, B, F, flag, with C ahead of B. Field D is not part of
    // this layout and reads as null.
    messages.Reply(75, "x|2|y|11^7^A^C^B^F^1|12^8^a^c^b^f^0|");
    ASSERT_EQ(messages.getHeaderCount(), 2);
    EXPECT_EQ(messages.getHeaderId(0), 11);
    EXPECT_EQ(messages.getHeaderValue(0), 7);
    EXPECT_STREQ(messages.getHeaderFieldA(0), "A");
    EXPECT_STREQ(messages.getHeaderFieldB(0), "B");
    EXPECT_STREQ(messages.getHeaderFieldC(0), "C");
    EXPECT_STREQ(messages.getHeaderFieldF(0), "F");
    EXPECT_EQ(messages.getHeaderFieldD(0), nullptr);
    EXPECT_TRUE(messages.getHeaderFlag(0));
    EXPECT_FALSE(messages.getHeaderFlag(1));
    EXPECT_EQ(messages.getHeaderId(2), -1);

    // This layout is id, A, D, E, F, where D and E are comma lists read part by part. Value, flag
    // and B are absent and give -1, false and null.
    messages.Reply(92, "x|1|y|21^A^d1,d2^a,b,c^F");
    ASSERT_EQ(messages.getHeaderCount(), 1);
    EXPECT_FALSE(messages.getHeaderFlag(0));
    EXPECT_EQ(messages.getHeaderValue(0), -1);
    EXPECT_EQ(messages.getHeaderFieldB(0), nullptr);
    // Each part is a new array that the caller must release with delete[]. An index past the last
    // part gives null.
    char* part = messages.getHeaderFieldEPart(0, 1);
    ASSERT_NE(part, nullptr);
    EXPECT_STREQ(part, "b");
    delete[] part;
    part = messages.getHeaderFieldDPart(0, 0);
    EXPECT_STREQ(part, "d1");
    delete[] part;
    EXPECT_EQ(messages.getHeaderFieldEPart(0, 3), nullptr);
    // A count beyond the entries present: empty entries for the missing ones.
    messages.Reply(75, "x|3|y|1^2^A");
    // Unlike the friend list, which shrinks its count to the entries present, the announced 3
    // stays.
    ASSERT_EQ(messages.getHeaderCount(), 3);
    EXPECT_EQ(messages.getHeaderId(0), 1);
    EXPECT_STREQ(messages.getHeaderFieldA(0), "A");
    EXPECT_EQ(messages.getHeaderId(2), 0);
    EXPECT_STREQ(messages.getHeaderFieldA(2), "");
    EXPECT_FALSE(messages.getHeaderFlag(2));
    // Hostile or negative counts.
    messages.Reply(75, "x|99999|y|1^2");
    // The count is capped at kMaxHeaderEntries, not at the one entry present.
    EXPECT_EQ(static_cast<std::size_t>(messages.getHeaderCount()), QVTovrinMessage::kMaxHeaderEntries);
    messages.Reply(75, "x|-3|y|1^2");
    EXPECT_EQ(messages.getHeaderCount(), 0);
    // The message text is kept whole; | does not separate fields here.
    messages.Reply(76, "hello|there");
    EXPECT_STREQ(messages.getMessageText(), "hello|there");
    messages.Reply(91, "4|");
    EXPECT_EQ(messages.getSentMessageCount(), 4);
}

} // namespace
