/*
 * Sends requests about a user's account, profile, avatars, trophies and feeds, and keeps the
 * parsed answers for later reading. A send method returns only a bool; the answer itself is taken
 * up by ParseResponse, which is given the request code, and ends up in the private members. The
 * getters hand out that stored state and send nothing. The members hold results but no record of
 * the request they answer, so a caller that asks about several users must keep track of that
 * itself. Read a getter after the matching reply has been handled, and copy a text that has to be
 * kept.
 */
#pragma once
// The user web component: account changes, profile, state, store data,
// reputation, best score, game list, service texts and counts; avatars,
// trophies, and the advertisement and promotion feeds and attachments.
#include <cstdint>
#include <string>
#include <vector>

#include "Online/QVTovrinComponent.h"
#include "Online/QVTovrinRequest.h"
#include "Online/Slim/Rss.h"

class QVTovrinUser : public QVTovrinWebComponent {
public:
    QVTovrinUser();
    ~QVTovrinUser() override = default;

    void ParseResponse(int code) override;

    // ---- account changes (the user is an argument) ----
    bool sendChangeUserName(const char* user, const char* password, const char* newName, std::uint8_t o);
    bool sendChangePassword(const char* user, const char* password, const char* newPassword, const char* verify);
    bool sendChangeEmail(const char* user, const char* password, const char* newEmail);
    bool sendRetrievalPassword(const char* user);
    bool sendGetCountry(const char* user, const char* name, std::uint8_t nf);
    bool sendChangeCountry(const char* user, const char* password, const char* newCountry);

    // ---- profile and data ----
    bool sendGetUserInfo(const char* other, bool byNumber);
    // Texts null and integers -1 are left out.
    bool sendUpdateUserInfo(const char* email, int emailFlag, const char* country, const char* firstName,
                            const char* lastName, int sex, const char* birthday);
    // The last flag is named byNumber here, while QVTovrinUserFriend takes byUserName and writes
    // "un" when it is true. A call copied from one class to the other needs its flag checked,
    // because both are plain bools and the compiler accepts either.
    bool sendGetUserState(const char* other, bool byNumber);
    bool sendSetUserState(int state);
    // This class has a single m_storeData and no field for the key, so the caller has to remember
    // which key the text from getStoreData belongs to.
    bool sendGetUserStoreData(const char* key, const char* other, bool byNumber);
    bool sendSetUserStoreData(const char* key, const char* data);
    bool sendDelUserStoreData(const char* key);
    bool sendGetReputation(const char* other, bool byNumber);
    bool sendUpdateReputation(const char* other, int kind, bool byNumber);
    bool sendGetUserBestScore(const char* other, bool byNumber);
    bool sendGetUserGameList(const char* other, int d, int l, bool byNumber);
    bool sendGetUsedApp(const char* user);
    bool sendGetUserUID(const char* other, bool byNumber);

    // ---- service texts and counts ----
    bool SendGetGeneralConditions(const char* l);
    bool SendGetChatWarning();
    bool sendGetOnlineUserCount();
    bool sendAppleUserInfo(const char* udid, const char* d, bool isFree, const char* l);

    // ---- avatars, trophies, feeds ----
    bool sendGetUserAvatar(const char* other, bool byNumber);
    // The argument count alone picks the overload: one text is taken as an avatar id, a text with
    // a bool as a user. Leaving out the bool still compiles and turns a user name into an avatar
    // id.
    bool sendGetUserAvatar(const char* avatarId);
    bool sendUploadUserAvatar(const char* data);
    bool sendDelUserAvatar(const char* avatarId);
    bool sendGetUserAvatarList();
    // Kind 0, 1 or 2; any other kind sends nothing and calls no observer.
    bool sendGetTrophyIcon(int trophy, int kind);
    // The pointer carries no length, so count must not exceed the number of ids it points to.
    bool sendAwardTrophy(const int* ids, int count);
    bool sendGetGameTrophyList(int page);
    bool sendGetUserGameTrophyList(int page, const char* other, bool byNumber);
    bool sendGetAdvRSS(int page);
    bool sendGetAdvAttachment(int a);
    // Adding the text argument changes what the first int is: a page here, and the value a in the
    // overload above.
    bool sendGetAdvAttachment(int page, const char* pn);
    bool sendGetPromoRss(const char* user, int y, int nid, const char* l);
    bool sendGetPromoAttachment(const char* user, int a);

    // ---- accessors ----
    const char* getUidReply() const { return Opt(m_uidReply, m_hasUidReply); }
    const char* getInfoText1() const { return QVXTextOrNull(m_infoText1); }
    const char* getInfoText3() const { return QVXTextOrNull(m_infoText3); }
    const char* getEmail() const { return QVXTextOrNull(m_email); }
    bool getEmailFlag() const { return m_emailFlag; }
    // Goes by m_hasCountry and not by the text: with the flag set an empty country comes back as
    // "", with the flag clear the result is null.
    const char* getCountry() const { return Opt(m_country, m_hasCountry); }
    const char* getFirstName() const { return QVXTextOrNull(m_firstName); }
    const char* getLastName() const { return QVXTextOrNull(m_lastName); }
    bool getSex() const { return m_sex; }
    const char* getBirthday() const { return QVXTextOrNull(m_birthday); }
    int getInfoValue25() const { return m_infoValue25; }
    int getInfoValue27() const { return m_infoValue27; }
    // Counts m_gameValues alone, so it speaks for the two text lists only as long as they are
    // filled in step with it.
    int getGameCount() const { return static_cast<int>(m_gameValues.size()); }
    const char* getGameText1(int i) const;
    const char* getGameText2(int i) const;
    int getGameValue(int i) const;
    int getUserState() const { return m_userState; }
    int getUserStateT() const { return m_userStateT; }
    const char* getUserStateText() const { return QVXTextOrNull(m_userStateText); }
    double getReputation() const { return m_reputation; }
    int getReputationB() const { return m_reputationB; }
    int getReputationC() const { return m_reputationC; }
    int getBestScore() const { return m_bestScore; }
    const char* getStoreData() const { return QVXTextOrNull(m_storeData); }
    const char* getReplyUserName() const { return QVXTextOrNull(m_replyUserName); }
    const char* getChatWarning() const { return QVXTextOrNull(m_chatWarning); }
    const char* getConditionsD() const { return QVXTextOrNull(m_conditionsD); }
    const char* getConditionsT() const { return QVXTextOrNull(m_conditionsT); }
    int getOnlineUserCount() const { return m_onlineUserCount; }

    const char* getAvatarId() const { return QVXTextOrNull(m_avatarId); }
    const char* getAvatarT() const { return QVXTextOrNull(m_avatarT); }
    const char* getAvatarData() const { return QVXTextOrNull(m_avatarData); }
    const char* getOtherAvatarId() const { return QVXTextOrNull(m_otherAvatarId); }
    const char* getOtherAvatarT() const { return QVXTextOrNull(m_otherAvatarT); }
    const char* getOtherAvatarData() const { return QVXTextOrNull(m_otherAvatarData); }
    // Taken from the values list, which stands for the id and text lists as well.
    int getAvatarListCount() const { return static_cast<int>(m_avatarListValues.size()); }
    const char* getAvatarListId(int i) const;
    const char* getAvatarListText(int i) const;
    int getAvatarListValue(int i) const;
    const char* getTrophyIconA() const { return QVXTextOrNull(m_trophyIconA); }
    const char* getTrophyIconB() const { return QVXTextOrNull(m_trophyIconB); }
    int getTrophyIconKind() const { return m_trophyIconKind; }
    const char* getAdvAttachmentText() const { return QVXTextOrNull(m_advAttachmentText); }
    const char* getAdvAttachmentCode() const { return QVXTextOrNull(m_advAttachmentCode); }
    int getAdvAttachmentValue() const { return m_advAttachmentValue; }
    const char* getAdvAttachment() const { return QVXTextOrNull(m_advAttachment); }
    const char* getPromoAttachment() const { return QVXTextOrNull(m_promoAttachment); }
    // Returns a reference to the member, not a copy: a caller that holds on to it sees later
    // changes, and it ends with the component.
    const rss::ChannelList& getAdvChannels() const { return m_advChannels; }
    const rss::ChannelList& getPromoChannels() const { return m_promoChannels; }

private:
    // The pointer leads into the string's own buffer, so it is good only until that member is
    // changed or the component is destroyed.
    static const char* Opt(const std::string& text, bool has) { return has ? text.c_str() : nullptr; }
    // The head without its last "|", then "|un|name|" or "|n|name|" when
    // another user is named.
    std::string HeadWithOtherUser(int code, const char* other, bool byNumber) const;
    // Passes its arguments on unchanged and returns the result of SendRequest. As post defaults to
    // false, a request that needs it must pass true explicitly.
    bool Send(const std::string& text, const char* logFormat, bool post = false) {
        return SendRequest(text, logFormat, post);
    }
    // Parsers by request code.
    void ParseUserInfo(std::string_view body);
    // The body is a view that owns no text, so what has to outlast the call must be copied into
    // the members, as assigning to a std::string does.
    void ParseUserState(std::string_view body);
    void ParseGameList(std::string_view body);
    void ParseAvatarId(std::string_view body);
    void ParseAvatarData(std::string_view body);
    void ParseTrophyIcon(std::string_view body);
    // The target list is a parameter, so the same parsing can fill m_advChannels or
    // m_promoChannels.
    void ParseFeed(std::string_view body, rss::ChannelList& channels);
    void ParseAdvAttachmentFields(std::string_view body);
    void ParseAvatarList(std::string_view body);

    std::string m_uidReply;
    bool m_hasUidReply = false;
    std::string m_infoText1, m_infoText3;
    std::string m_email;
    bool m_emailFlag = false;
    std::string m_country;
    bool m_hasCountry = false;
    std::string m_firstName, m_lastName;
    bool m_sex = false;
    std::string m_birthday;
    int m_infoValue25 = 0;
    int m_infoValue27 = 0;
    // Three parallel lists: index i names the same game in each, so they must be cleared and
    // extended together.
    std::vector<std::string> m_gameTexts1, m_gameTexts2;
    std::vector<int> m_gameValues;
    // Starts at -1, which lets a caller tell a stored state of 0 from no state yet.
    int m_userState = -1;
    int m_userStateT = -1;
    std::string m_userStateText;
    double m_reputation = 0.0;
    int m_reputationB = 0;
    int m_reputationC = 0;
    // Starts at -1, so a stored best score of 0 differs from having none.
    int m_bestScore = -1;
    // Two sets of the same three texts, so that one avatar can be held beside another without
    // overwriting it.
    std::string m_avatarId, m_otherAvatarId, m_avatarT, m_otherAvatarT, m_avatarData, m_otherAvatarData;
    std::string m_storeData;
    std::string m_replyUserName;
    std::string m_advAttachmentText;
    std::string m_trophyIconA, m_trophyIconB;
    // Starts at -1, outside the kinds 0 to 2 that sendGetTrophyIcon accepts.
    int m_trophyIconKind = -1;
    std::string m_advAttachmentCode;
    int m_advAttachmentValue = 0;
    rss::ChannelList m_advChannels;
    std::string m_advAttachment;
    rss::ChannelList m_promoChannels;
    std::string m_promoAttachment;
    // Parallel with m_avatarListValues, whose size is the count given to callers; an index has to
    // mean the same avatar in all three.
    std::vector<std::string> m_avatarListIds, m_avatarListTexts;
    std::vector<int> m_avatarListValues;
    std::string m_chatWarning;
    std::string m_conditionsD, m_conditionsT;
    // Starts at 0, so 0 is also what the getter returns before a count has been stored.
    int m_onlineUserCount = 0;
};
