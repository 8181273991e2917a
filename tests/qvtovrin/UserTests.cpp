// The user component: request texts and refusals, the reply parsers of the
// profile, state, lists and counts, avatars, trophies and the feeds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Online/QVTovrinUser.h"
#include "OnlineTestEnv.h"
#include "ServiceTestSupport.h"

namespace {

using User = onlinetest::Recording<QVTovrinUser>;

// Fixture for the tests below. The Recording wrapper keeps the text of each request in sent, its
// flag in posted and the notifications in observer.events, so a test can compare them, and Reply
// hands a reply body to the component under a request number.
class UserTest : public onlinetest::OnlineTest {
protected:
    // The base set-up runs first. The values 9 and Bob then turn up as "i|9" and "u|Bob" in the
    // expected request texts, so changing them here breaks those strings.
    void SetUp() override {
        OnlineTest::SetUp();
        user.setGameID(9);
        user.setUser("Bob");
    }
    User user;
};

// Wraps channel markup in a minimal RSS document. The text goes in unescaped, so a caller must
// pass valid XML, with & already written as an entity.
std::string Feed(const std::string& channels) { return "<?xml version=\"1.0\"?><rss version=\"2.0\">" + channels + "</rss>"; }

// Sends one request after another and compares all the texts at the end, so the calls, the
// expected strings and the posted flags must stay in the same order: 19 of each.
TEST_F(UserTest, RequestTexts) {
    // The account calls take the name from their argument, hence the lower-case "bob" in the text,
    // while the later calls use the "Bob" set by the fixture.
    ASSERT_TRUE(user.sendChangeUserName("bob", "pw", "bobby", 1));
    ASSERT_TRUE(user.sendChangeEmail("bob", "pw", "b@x"));
    ASSERT_TRUE(user.sendGetCountry("bob", nullptr, 1));
    // A null name asks about the user himself: the "n" field is left out, and the text then ends
    // without a closing separator.
    ASSERT_TRUE(user.sendGetUserState(nullptr, false));
    ASSERT_TRUE(user.sendGetUserState("eve", false));
    ASSERT_TRUE(user.sendGetUserInfo("42", true));
    // Null strings and -1 mean "not given" and are left out, so only the birthday is sent. In the
    // next call sex 0 is a real value and does appear.
    ASSERT_TRUE(user.sendUpdateUserInfo(nullptr, -1, nullptr, nullptr, nullptr, -1, "2000-01-01"));
    ASSERT_TRUE(user.sendUpdateUserInfo("e@x", 1, "FR", nullptr, nullptr, 0, nullptr));
    ASSERT_TRUE(user.sendSetUserState(2));
    ASSERT_TRUE(user.sendSetUserState(3));
    ASSERT_TRUE(user.sendGetUserStoreData("k1", nullptr, false));
    ASSERT_TRUE(user.sendGetUserStoreData("k1", "eve", false));
    ASSERT_TRUE(user.sendSetUserStoreData("k1", "v"));
    ASSERT_TRUE(user.sendUpdateReputation("eve", 5, false));
    ASSERT_TRUE(user.sendGetUserGameList(nullptr, 1, 2, false));
    ASSERT_TRUE(user.sendGetUsedApp(nullptr));
    // This request and the next carry a fixed user name in the "u" field instead of the one from
    // setUser.
    ASSERT_TRUE(user.sendGetOnlineUserCount());
    ASSERT_TRUE(user.sendAppleUserInfo("U", "D", true, "EN"));
    ASSERT_TRUE(user.SendGetGeneralConditions("FR"));
    EXPECT_EQ(user.sent, (std::vector<std::string>{
                             "f|14|i|9|u|bob|p|pw|nu|bobby|o|1|",
                             "f|51|i|9|u|bob|p|pw|ne|b@x|",
                             "f|53|i|9|u|bob|nf|1|",
                             "f|64|i|9|u|Bob",
                             "f|64|i|9|u|Bob|n|eve|",
                             "f|81|i|9|u|Bob|un|42|",
                             "f|82|i|9|u|Bob|birthday|2000-01-01|",
                             "f|82|i|9|u|Bob|email|e@x|email_flag|1|country|FR|sex|0",
                             "f|97|i|9|u|Bob|a|2|",
                             "f|97|i|9|u|Bob|a|3|",
                             "f|65|i|9|u|Bob|k|k1",
                             "f|65|i|9|u|Bob|k|k1|n|eve|",
                             "f|66|i|9|u|Bob|k|k1|d|v|",
                             "f|68|i|9|u|Bob|n|eve|r|5|",
                             "f|63|i|9|u|Bob|d|1|l|2",
                             "f|57|i|9|u|Bob|",
                             "f|116|i|9|u|Quorvel|",
                             "f|115|i|9|u|Quorvel|d|D|udid|U|s|free|l|EN|",
                             "f|98|i|9|u|Bob|l|FR|",
                         }));
    // One flag per request, in sending order. Only the 13th, which stores user data, and the 19th,
    // the general conditions, are posted.
    EXPECT_EQ(user.posted, (std::vector<bool>{false, false, false, false, false, false, false, false, false, false,
                                              false, false, true, false, false, false, false, false, true}));
    // Sending alone notifies nobody; the observer hears of a request only when it is refused or
    // answered.
    EXPECT_TRUE(user.observer.events.empty());
}

// Each call must return false, send nothing and still report one failure with the request number
// and an error code. The 13 calls and the 13 events are matched by position.
TEST_F(UserTest, RefusedRequests) {
    // Refused because the two new passwords differ. The later call with "a|u|eve" repeats the same
    // password, so there only the separator can be the cause.
    EXPECT_FALSE(user.sendChangePassword("bob", "pw", "new1", "new2"));
    EXPECT_FALSE(user.sendSetUserState(1));
    EXPECT_FALSE(user.sendRetrievalPassword(""));
    EXPECT_FALSE(user.sendAppleUserInfo(nullptr, "D", false, "EN"));
    // Every field is marked "not given", so there is nothing to update.
    EXPECT_FALSE(user.sendUpdateUserInfo(nullptr, -1, nullptr, nullptr, nullptr, -1, nullptr));
    EXPECT_FALSE(user.sendGetUserStoreData(nullptr, nullptr, false));
    EXPECT_FALSE(user.sendUpdateReputation("eve", 2, false));
    EXPECT_FALSE(user.sendGetUserGameList(nullptr, -1, 0, false));
    // Separators in caller values.
    EXPECT_FALSE(user.sendChangePassword("bob", "pw", "a|u|eve", "a|u|eve"));
    // The caret is refused as well as the bar, since replies use it to split the fields within a
    // row.
    EXPECT_FALSE(user.sendChangeUserName("bob", "pw", "bo^b", 0));
    EXPECT_FALSE(user.sendGetUserState("eve|a", false));
    EXPECT_FALSE(user.sendAwardTrophy(nullptr, 1));
    // A trophy list that does not fit its 256-byte buffer.
    const std::vector<int> many(60, 123456);
    // 60 numbers of six digits and 59 commas make 419 characters, well over 256.
    EXPECT_FALSE(user.sendAwardTrophy(many.data(), static_cast<int>(many.size())));
    EXPECT_TRUE(user.sent.empty());
    EXPECT_EQ(user.observer.events,
              (std::vector<std::string>{"failure 50 -100", "failure 97 -100", "failure 52 46", "failure 115 98",
                                        "failure 82 -100", "failure 65 -100", "failure 68 -100", "failure 63 -100",
                                        "failure 50 -100", "failure 14 -100", "failure 64 -100", "failure 85 -100",
                                        "failure 85 -100"}));
}

TEST_F(UserTest, StateListsReputationAndCounts) {
    user.Reply(64, "t|5|s|away|a|2");
    EXPECT_EQ(user.getUserStateT(), 5);
    EXPECT_STREQ(user.getUserStateText(), "away");
    EXPECT_EQ(user.getUserState(), 2);
    // A leading "n|eve" names another user and moves the state fields two places on. The state
    // getters then hold eve's values, not those of the reply before.
    user.Reply(64, "n|eve|t|3|s|busy|a|3");
    EXPECT_STREQ(user.getReplyUserName(), "eve");
    EXPECT_EQ(user.getUserStateT(), 3);
    EXPECT_STREQ(user.getUserStateText(), "busy");
    EXPECT_EQ(user.getUserState(), 3);
    // A reply without the expected keys resets both numbers to -1 and the name to null, so nothing
    // stale from eve remains.
    user.Reply(64, "x|1");
    EXPECT_EQ(user.getUserState(), -1);
    EXPECT_EQ(user.getUserStateT(), -1);
    EXPECT_EQ(user.getReplyUserName(), nullptr);

    // Bars split rows and carets split the fields in a row. The closing bar yields a second, empty
    // row, which is why the count is 2 with an empty text and value 0. Past the end the value is
    // -1, and a bad index gives a null text.
    user.Reply(63, "x^y^3|");
    ASSERT_EQ(user.getGameCount(), 2);
    EXPECT_STREQ(user.getGameText1(0), "x");
    EXPECT_STREQ(user.getGameText2(0), "y");
    EXPECT_EQ(user.getGameValue(0), 3);
    EXPECT_STREQ(user.getGameText1(1), "");
    EXPECT_EQ(user.getGameValue(1), 0);
    EXPECT_EQ(user.getGameValue(2), -1);
    EXPECT_EQ(user.getGameText1(-1), nullptr);

    user.Reply(67, "4.5,10,2");
    EXPECT_DOUBLE_EQ(user.getReputation(), 4.5);
    EXPECT_EQ(user.getReputationB(), 10);
    EXPECT_EQ(user.getReputationC(), 2);
    // An empty reply leaves the last reputation in place, unlike the state reply above, which
    // resets.
    user.Reply(67, "");
    EXPECT_DOUBLE_EQ(user.getReputation(), 4.5);

    user.Reply(65, "n|eve|value1|");
    EXPECT_STREQ(user.getReplyUserName(), "eve");
    EXPECT_STREQ(user.getStoreData(), "value1");
    // The name has 17 characters and is cut to 15; the score after it is still read correctly.
    user.Reply(69, "n|averylongusername|77");
    EXPECT_STREQ(user.getReplyUserName(), "averylonguserna");
    EXPECT_EQ(user.getBestScore(), 77);

    // Drops the events of the replies above, so that only the next two are compared.
    user.observer.events.clear();
    user.Reply(116, "12|rest|");
    EXPECT_EQ(user.getOnlineUserCount(), 12);
    user.Reply(98, "d|dtext|t|ttext|");
    EXPECT_STREQ(user.getConditionsD(), "dtext");
    EXPECT_STREQ(user.getConditionsT(), "ttext");
    // The first event carries what follows the count, "rest|", and its length 5; the second
    // carries an empty text and length 0.
    EXPECT_EQ(user.observer.events, (std::vector<std::string>{"success 116 rest| 5", "success 98  0"}));
}

TEST_F(UserTest, UserInformation) {
    std::string body = "n|eve";
    const char* values[] = {"t1", "t3", "e@x", "1", "FR", "av", "at", "4", "Eve", "Doe", "1", "2000", "25", "27"};
    // Every key is the same "k", so the values can only be found by position. Counted after the
    // "n|eve" pair, t1 is field 1, t3 field 3, and the last two values are fields 25 and 27.
    for (const char* value : values) body += std::string("|k|") + value;
    user.Reply(81, body);
    EXPECT_STREQ(user.getReplyUserName(), "eve");
    EXPECT_STREQ(user.getInfoText1(), "t1");
    EXPECT_STREQ(user.getInfoText3(), "t3");
    EXPECT_STREQ(user.getEmail(), "e@x");
    EXPECT_TRUE(user.getEmailFlag());
    EXPECT_STREQ(user.getCountry(), "FR");
    EXPECT_STREQ(user.getAvatarId(), "av");
    EXPECT_STREQ(user.getAvatarT(), "at");
    EXPECT_DOUBLE_EQ(user.getReputation(), 4.0);
    EXPECT_STREQ(user.getFirstName(), "Eve");
    EXPECT_STREQ(user.getLastName(), "Doe");
    EXPECT_TRUE(user.getSex());
    EXPECT_STREQ(user.getBirthday(), "2000");
    EXPECT_EQ(user.getInfoValue25(), 25);
    EXPECT_EQ(user.getInfoValue27(), 27);
    // An empty body clears the earlier information: texts become null and numbers 0.
    user.Reply(81, "");
    EXPECT_EQ(user.getEmail(), nullptr);
    EXPECT_EQ(user.getInfoValue27(), 0);
}

TEST_F(UserTest, AvatarsAndTrophies) {
    user.Reply(70, "d|own|t|5");
    // With a name in front the avatar goes to the "other" getters, and the user's own avatar from
    // the first reply stays untouched.
    user.Reply(70, "n|bob|d|42|t|7");
    EXPECT_STREQ(user.getReplyUserName(), "bob");
    EXPECT_STREQ(user.getOtherAvatarId(), "42");
    EXPECT_STREQ(user.getOtherAvatarT(), "7");
    EXPECT_STREQ(user.getAvatarId(), "own");
    EXPECT_STREQ(user.getAvatarT(), "5");
    // "t" is looked for at field 1 when field 0 is not "d".
    user.Reply(70, "t|7");
    EXPECT_STREQ(user.getAvatarT(), "5");
    user.Reply(101, "DATA");
    EXPECT_STREQ(user.getAvatarData(), "DATA");
    user.Reply(103, "a1^x^3|a2^y^4");
    ASSERT_EQ(user.getAvatarListCount(), 2);
    EXPECT_STREQ(user.getAvatarListId(1), "a2");
    EXPECT_STREQ(user.getAvatarListText(1), "y");
    EXPECT_EQ(user.getAvatarListValue(1), 4);
    // Past the end this list gives 0, where the game list gives -1.
    EXPECT_EQ(user.getAvatarListValue(2), 0);

    const int ids[] = {3, 5, 8};
    // The second argument is the number of ids to read: 1 sends "3", and 3 sends "3,5,8".
    ASSERT_TRUE(user.sendAwardTrophy(ids, 1));
    ASSERT_TRUE(user.sendAwardTrophy(ids, 3));
    // A second argument of 3 is refused, so the sent list below holds just the two trophy awards.
    EXPECT_FALSE(user.sendGetTrophyIcon(1, 3));
    EXPECT_EQ(user.sent, (std::vector<std::string>{"f|85|i|9|u|Bob|t|3|", "f|85|i|9|u|Bob|t|3,5,8|"}));
    user.observer.events.clear();
    // With 2 the reply is split: the second field keeps its closing bar and the fourth is the icon
    // data. With 0, further down, the whole body is kept, bars included.
    ASSERT_TRUE(user.sendGetTrophyIcon(1, 2));
    user.Reply(84, "a|b|c|d");
    EXPECT_STREQ(user.getTrophyIconB(), "b|");
    EXPECT_STREQ(user.getTrophyIconA(), "d");
    EXPECT_EQ(user.observer.events, std::vector<std::string>{"success 84 a|b|c|d 7"});
    ASSERT_TRUE(user.sendGetTrophyIcon(1, 0));
    user.Reply(84, "whole|body");
    EXPECT_STREQ(user.getTrophyIconA(), "whole|body");

    // The text keeps its closing bar, the code is cut from nine characters to seven, and the
    // number is the sixth field.
    user.Reply(90, "x|text|y|CODE12345|z|17");
    EXPECT_STREQ(user.getAdvAttachmentText(), "text|");
    EXPECT_STREQ(user.getAdvAttachmentCode(), "CODE123");
    EXPECT_EQ(user.getAdvAttachmentValue(), 17);
    ASSERT_TRUE(user.sendGetPromoRss(nullptr, 1, 2, "EN"));
    EXPECT_EQ(user.Last(), "f|204|i|9|y|1|nid|2|l|EN|");
    ASSERT_TRUE(user.sendGetUserGameTrophyList(-1, nullptr, false));
    EXPECT_EQ(user.Last(), "f|87|i|9|u|Bob");
}

TEST_F(UserTest, FeedsAccumulateWithEveryReply) {
    const std::string one = Feed("<channel><title>A</title><item><id>7</id></item></channel>");
    user.Reply(88, one);
    user.Reply(88, Feed("<channel><title>B &amp; C</title></channel>"));
    ASSERT_EQ(user.getAdvChannels().size(), 2u);
    EXPECT_EQ(user.getAdvChannels().front().title, "A");
    ASSERT_EQ(user.getAdvChannels().front().items.size(), 1u);
    EXPECT_EQ(user.getAdvChannels().front().items.front().id, "7");
    // The entity stays as written in the feed; titles are not decoded.
    EXPECT_EQ(user.getAdvChannels().back().title, "B &amp; C");
    // A body without "rss" adds nothing and still reports success.
    user.observer.events.clear();
    user.Reply(204, "<html/>");
    // The two feeds have separate lists: the channels added by reply 88 do not show up here.
    EXPECT_TRUE(user.getPromoChannels().empty());
    EXPECT_EQ(user.observer.events.size(), 1u);
    // Many replies keep every channel, the first too.
    for (int i = 0; i < 70; ++i)
        user.Reply(204, Feed("<channel><title>" + std::to_string(i) + "</title></channel>"));
    ASSERT_EQ(user.getPromoChannels().size(), 70u);
    EXPECT_EQ(user.getPromoChannels().front().title, "0");
    EXPECT_EQ(user.getPromoChannels().back().title, "69");
}

} // namespace
