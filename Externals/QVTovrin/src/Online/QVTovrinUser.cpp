/*
 * Builds the requests about accounts, profiles, stored data, trophies, avatars and feeds as text
 * of keys and values parted by bars, and decodes their replies into members. A send method checks
 * its arguments where it has any to check, appends its fields and hands the text to Send or
 * SendRequest. ParseResponse later picks the decoder by request code and reports success once the
 * members are filled. Most decoders read fields by position, and a leading "n" and name shift the
 * rest by two. The trophy icon kind is the one value a send method stores here for its decoder.
 */
#include "Online/QVTovrinUser.h"

#include "Online/QVTovrinRequest.h"
#include "Online/QVX.h"

namespace {
// The service's fixed user of the anonymous requests.
constexpr const char* kAnonymousUser = "Quorvel";

// The negative test comes first because a negative index cast to size_t would turn into a huge
// number.
template <class T>
bool InRange(const std::vector<T>& list, int i) {
    return i >= 0 && static_cast<std::size_t>(i) < list.size();
}
} // namespace

QVTovrinUser::QVTovrinUser() {
    LoadServerAddress();
    CreateHttp();
}

// Gives the head alone when other is null, otherwise the head and one more field that brings its
// own leading bar. A name "bob" adds "|n|bob|", and with byNumber set a value "42" adds "|un|42|".
std::string QVTovrinUser::HeadWithOtherUser(int code, const char* other, bool byNumber) const {
    std::string text = RequestHead(code, true);
    if (other) QVXAppendf(text, byNumber ? "|un|%s|" : "|n|%s|", other);
    return text;
}

// ---- account changes ---------------------------------------------------------

bool QVTovrinUser::sendChangeUserName(const char* user, const char* password, const char* newName, std::uint8_t o) {
    const int code = kQVXReqChangeUserName;
    // The null tests run first because the values go to %s below. The new name is checked on its
    // own, with the same flag that sendUpdateUserInfo uses for first and last names.
    if (!user || !password || !newName || !QVXFieldValuesOk({user, password}) || !QVXFieldValueOk(newName, true))
        return RefuseRequest(code, kQVXErrorArgument);
    std::string text;
    // The account changes write their f, i and u fields themselves, because the user comes from
    // the argument and not from the stored login.
    QVXAppendf(text, "f|%d|i|%d|u|%s|p|%s|nu|%s|o|%d|", code, m_gameId, user, password, newName, o);
    return Send(text, "QVTovrinUser::sendChangeUserName before String2Blob -> buffer = %s\n");
}

bool QVTovrinUser::sendChangePassword(const char* user, const char* password, const char* newPassword,
                                      const char* verify) {
    const int code = kQVXReqChangePassword;
    // The string_view makes this a comparison of the characters, not of the pointers. It must stay
    // behind the null tests, since a string_view cannot be built from null. A mismatch is refused
    // here and nothing is sent.
    if (!user || !password || !newPassword || !verify || std::string_view(newPassword) != verify ||
        !QVXFieldValuesOk({user, password, newPassword}))
        return RefuseRequest(code, kQVXErrorArgument);
    std::string text;
    QVXAppendf(text, "f|%d|i|%d|u|%s|p|%s|np|%s|vp|%s|", code, m_gameId, user, password, newPassword, verify);
    return Send(text, "QVTovrinUser::sendChangePassword before String2Blob -> buffer = %s\n");
}

bool QVTovrinUser::sendChangeEmail(const char* user, const char* password, const char* newEmail) {
    const int code = kQVXReqChangeEmail;
    if (!user || !password || !newEmail || !QVXFieldValuesOk({user, password, newEmail}))
        return RefuseRequest(code, kQVXErrorArgument);
    std::string text;
    QVXAppendf(text, "f|%d|i|%d|u|%s|p|%s|ne|%s|", code, m_gameId, user, password, newEmail);
    return Send(text, "QVTovrinUser::sendChangeEmail before String2Blob -> buffer = %s\n");
}

bool QVTovrinUser::sendRetrievalPassword(const char* user) {
    const int code = kQVXReqRetrievalPassword;
    // Missing text is reported with its own code, 46, so it must be tested before the general
    // field check, which reports kQVXErrorArgument.
    if (!QVXHasText(user)) return RefuseRequest(code, 46);
    if (!QVXFieldValueOk(user)) return RefuseRequest(code, kQVXErrorArgument);
    std::string text;
    QVXAppendf(text, "f|%d|i|%d|u|%s|", code, m_gameId, user);
    return Send(text, "QVTovrinUser::sendRetrievalPassword before String2Blob -> buffer = %s\n");
}

bool QVTovrinUser::sendGetCountry(const char* user, const char* name, std::uint8_t nf) {
    const int code = kQVXReqGetCountry;
    if (!user || !QVXFieldValuesOk({user, name})) return RefuseRequest(code, kQVXErrorArgument);
    std::string text;
    // The name is optional: null drops the whole n field, while nf is sent either way.
    if (name)
        QVXAppendf(text, "f|%d|i|%d|u|%s|n|%s|nf|%d|", code, m_gameId, user, name, nf);
    else
        QVXAppendf(text, "f|%d|i|%d|u|%s|nf|%d|", code, m_gameId, user, nf);
    return Send(text, "QVTovrinUser::sendGetCountry before String2Blob -> buffer = %s\n");
}

bool QVTovrinUser::sendChangeCountry(const char* user, const char* password, const char* newCountry) {
    const int code = kQVXReqChangeCountry;
    if (!user || !password || !newCountry || !QVXFieldValuesOk({user, password, newCountry}))
        return RefuseRequest(code, kQVXErrorArgument);
    std::string text;
    QVXAppendf(text, "f|%d|i|%d|u|%s|p|%s|nc|%s|", code, m_gameId, user, password, newCountry);
    return Send(text, "QVTovrinUser::sendChangeCountry before String2Blob -> buffer = %s\n");
}

// ---- profile and data ------------------------------------------------------------

bool QVTovrinUser::sendGetUserInfo(const char* other, bool byNumber) {
    if (!QVXFieldValueOk(other)) return RefuseRequest(kQVXReqGetUserInfo, kQVXErrorArgument);
    return Send(HeadWithOtherUser(kQVXReqGetUserInfo, other, byNumber),
                "QVTovrinUser::sendGetUserInfo before String2Blob -> buffer = %s\n");
}

bool QVTovrinUser::sendUpdateUserInfo(const char* email, int emailFlag, const char* country, const char* firstName,
                                      const char* lastName, int sex, const char* birthday) {
    const int code = kQVXReqUpdateUserInfo;
    // Null and -1 mark a value that the caller does not want to change. A call in which all seven
    // are left out has nothing to send and is refused.
    if (!email && emailFlag == -1 && !country && !firstName && !lastName && sex == -1 && !birthday)
        return RefuseRequest(code, kQVXErrorArgument);
    if (!QVXFieldValuesOk({email, country, birthday}) || !QVXFieldValueOk(firstName, true) ||
        !QVXFieldValueOk(lastName, true))
        return RefuseRequest(code, kQVXErrorArgument);
    // The head is requested without its closing bar, as each field below starts with one. With
    // only an email "a@b" and sex 1, the text after the head is "|email|a@b|sex|1".
    std::string text = RequestHead(code, true);
    if (email) QVXAppendf(text, "|email|%s", email);
    if (emailFlag != -1) QVXAppendf(text, "|email_flag|%d", emailFlag);
    if (country) QVXAppendf(text, "|country|%s", country);
    if (firstName) QVXAppendf(text, "|firstname|%s", firstName);
    if (lastName) QVXAppendf(text, "|lastname|%s", lastName);
    if (sex != -1) QVXAppendf(text, "|sex|%d", sex);
    // The birthday is the last field and also closes the text with a bar.
    if (birthday) QVXAppendf(text, "|birthday|%s|", birthday);
    return Send(text, "QVTovrinUser::sendUpdateUserInfo before String2Blob -> buffer = %s\n");
}

bool QVTovrinUser::sendGetUserState(const char* other, bool byNumber) {
    if (!QVXFieldValueOk(other)) return RefuseRequest(kQVXReqGetUserState, kQVXErrorArgument);
    return Send(HeadWithOtherUser(kQVXReqGetUserState, other, byNumber),
                "QVTovrinUser::sendGetUserState before String2Blob -> buffer = %s\n");
}

bool QVTovrinUser::sendSetUserState(int state) {
    // No state but 2 or 3 can be set; ParseUserState can still store other numbers from a reply.
    if (state != 2 && state != 3) return RefuseRequest(kQVXReqSetUserState, kQVXErrorArgument);
    std::string text = RequestHead(kQVXReqSetUserState);
    QVXAppendf(text, "a|%d|", state);
    return Send(text, "QVTovrinUser::sendSetUserState -> buffer = %s\n");
}

bool QVTovrinUser::sendGetUserStoreData(const char* key, const char* other, bool byNumber) {
    const int code = kQVXReqGetUserStoreData;
    if (!key || !QVXFieldValuesOk({key, other})) return RefuseRequest(code, kQVXErrorArgument);
    std::string text = RequestHead(code);
    // The value has no closing bar because the next field opens with one: key "save" and other
    // "bob" give "k|save|n|bob|".
    QVXAppendf(text, "k|%s", key);
    if (other) QVXAppendf(text, byNumber ? "|un|%s|" : "|n|%s|", other);
    return Send(text, "QVTovrinUser::sendGetUserStoreData before String2Blob -> buffer = %s\n");
}

bool QVTovrinUser::sendSetUserStoreData(const char* key, const char* data) {
    const int code = kQVXReqSetUserStoreData;
    if (!key || !QVXFieldValuesOk({key, data})) return RefuseRequest(code, kQVXErrorArgument);
    std::string text = RequestHead(code);
    // Null data is sent as an empty value, so key "save" gives "k|save|d||". The key itself is
    // required.
    QVXAppendf(text, "k|%s|d|%s|", key, data ? data : "");
    // Only the length is logged here, not the stored data. That is why this method calls
    // SendRequest directly and not Send, which takes a format for the whole text.
    QVXDebugLog("QVTovrinUser::sendSetUserStoreData before String2Blob -> buffer length= %d\n",
                static_cast<int>(text.size()));
    return SendRequest(text, nullptr, true);
}

bool QVTovrinUser::sendDelUserStoreData(const char* key) {
    const int code = kQVXReqDelUserStoreData;
    if (!key || !QVXFieldValueOk(key)) return RefuseRequest(code, kQVXErrorArgument);
    std::string text = RequestHead(code);
    QVXAppendf(text, "k|%s|", key);
    return Send(text, "QVTovrinUser::sendDelUserStoreData before String2Blob -> buffer = %s\n");
}

bool QVTovrinUser::sendGetReputation(const char* other, bool byNumber) {
    if (!QVXFieldValueOk(other)) return RefuseRequest(kQVXReqGetReputation, kQVXErrorArgument);
    return Send(HeadWithOtherUser(kQVXReqGetReputation, other, byNumber),
                "QVTovrinUser::sendGetReputation before String2Blob -> buffer = %s\n");
}

bool QVTovrinUser::sendUpdateReputation(const char* other, int kind, bool byNumber) {
    const int code = kQVXReqUpdateReputation;
    // Unlike the reading requests, this one must name another user, and it takes 1 or 5 as the
    // only kinds.
    if (!other || (kind != 1 && kind != 5) || !QVXFieldValueOk(other)) return RefuseRequest(code, kQVXErrorArgument);
    std::string text = RequestHead(code);
    // Both formats take the same two arguments in the same order, so only the key in front of the
    // user differs.
    QVXAppendf(text, byNumber ? "un|%s|r|%d|" : "n|%s|r|%d|", other, kind);
    return Send(text, "QVTovrinUser::sendUpdateReputation before String2Blob -> buffer = %s\n");
}

bool QVTovrinUser::sendGetUserBestScore(const char* other, bool byNumber) {
    if (!QVXFieldValueOk(other)) return RefuseRequest(kQVXReqGetUserBestScore, kQVXErrorArgument);
    return Send(HeadWithOtherUser(kQVXReqGetUserBestScore, other, byNumber),
                "QVTovrinUser::sendGetUserBestScore before String2Blob -> buffer = %s\n");
}

bool QVTovrinUser::sendGetUserGameList(const char* other, int d, int l, bool byNumber) {
    const int code = kQVXReqGetUserGameList;
    if (d < 0 || l < 0 || !QVXFieldValueOk(other)) return RefuseRequest(code, kQVXErrorArgument);
    std::string text = RequestHead(code);
    // As with the store key, the last value stays without a bar until the optional user field adds
    // one. For d 0, l 10 and other "bob" the result is "d|0|l|10|n|bob|".
    QVXAppendf(text, "d|%d|l|%d", d, l);
    if (other) QVXAppendf(text, byNumber ? "|un|%s|" : "|n|%s|", other);
    return Send(text, "QVTovrinUser::sendGetUserGameList before String2Blob -> buffer = %s\n");
}

bool QVTovrinUser::sendGetUsedApp(const char* user) {
    if (!QVXFieldValueOk(user)) return RefuseRequest(kQVXReqGetUsedApp, kQVXErrorArgument);
    std::string text;
    // The user falls back from the argument to the stored login and then to an empty string, so %s
    // is not handed a null pointer.
    QVXAppendf(text, "f|%d|i|%d|u|%s|", kQVXReqGetUsedApp, m_gameId, user ? user : (m_user ? m_user : ""));
    return Send(text, "QVTovrinUser::sendGetUsedApp before String2Blob -> buffer = %s\n");
}

bool QVTovrinUser::sendGetUserUID(const char* other, bool byNumber) {
    const int code = kQVXReqGetUserUID;
    if (!other || !QVXFieldValueOk(other)) return RefuseRequest(code, kQVXErrorArgument);
    std::string text = RequestHead(code);
    QVXAppendf(text, byNumber ? "un|%s|" : "n|%s|", other);
    return Send(text, "QVTovrinUser::sendGetUserUID before String2Blob -> buffer = %s\n");
}

// ---- service texts and counts ---------------------------------------------------------

bool QVTovrinUser::SendGetGeneralConditions(const char* l) {
    if (!QVXFieldValueOk(l)) return RefuseRequest(kQVXReqGetGeneralConditions, kQVXErrorArgument);
    std::string text = RequestHead(kQVXReqGetGeneralConditions);
    // A null l still sends the field, with an empty value: "l||".
    QVXAppendf(text, "l|%s|", l ? l : "");
    return Send(text, "QVTovrinLogin::SendGetGeneralConditions -> buffer = %s\n", true);
}

bool QVTovrinUser::SendGetChatWarning() {
    return Send(RequestHead(kQVXReqGetChatWarning), "[QVTovrinChat::SendGetChatWarning] -> buffer = %s\n");
}

bool QVTovrinUser::sendGetOnlineUserCount() {
    std::string text;
    // The count is asked for under the fixed anonymous name, so no stored login is needed.
    QVXAppendf(text, "f|%d|i|%d|u|%s|", kQVXReqGetOnlineUserCount, m_gameId, kAnonymousUser);
    return Send(text, "QVTovrinUser::sendGetOnlineUserCount -> buffer = %s\n");
}

bool QVTovrinUser::sendAppleUserInfo(const char* udid, const char* d, bool isFree, const char* l) {
    const int code = kQVXReqAppleUserInfo;
    // A null argument gives code 98, while text that fails the field check gives
    // kQVXErrorArgument. The two tests must keep this order for callers to tell the cases apart.
    if (!udid || !d || !l) return RefuseRequest(code, 98);
    if (!QVXFieldValuesOk({udid, d, l})) return RefuseRequest(code, kQVXErrorArgument);
    std::string text;
    // The d value goes out before the udid, the reverse of the parameter order, so take care when
    // changing the argument list.
    QVXAppendf(text, "f|%d|i|%d|u|%s|d|%s|udid|%s|s|%s|l|%s|", code, m_gameId, kAnonymousUser, d, udid,
               isFree ? "free" : "full", l);
    return Send(text, "QVTovrinUser::sendAppleUserInfo -> buffer = %s\n");
}

// ---- avatars, trophies, feeds ------------------------------------------------------------

bool QVTovrinUser::sendGetUserAvatar(const char* other, bool byNumber) {
    // The reply to this code is read by ParseAvatarId and yields an avatar id. The overload that
    // takes an id sends kQVXReqGetUserAvatar2, whose reply ParseAvatarData reads as the data
    // itself.
    const int code = kQVXReqGetUserAvatar;
    if (!QVXFieldValueOk(other)) return RefuseRequest(code, kQVXErrorArgument);
    std::string text = RequestHead(code);
    if (other) QVXAppendf(text, byNumber ? "un|%s|" : "n|%s|", other);
    return Send(text, "QVTovrinUser::sendGetUserAvatar before String2Blob -> buffer = %s\n");
}

bool QVTovrinUser::sendGetUserAvatar(const char* avatarId) {
    const int code = kQVXReqGetUserAvatar2;
    if (!QVXFieldValueOk(avatarId)) return RefuseRequest(code, kQVXErrorArgument);
    std::string text = RequestHead(code);
    QVXAppendf(text, "d|%s|", avatarId ? avatarId : "");
    return Send(text, "QVTovrinUser::sendGetUserAvatar before String2Blob -> buffer = %s\n");
}

bool QVTovrinUser::sendUploadUserAvatar(const char* data) {
    const int code = kQVXReqUploadUserAvatar;
    if (!data || !QVXFieldValueOk(data)) return RefuseRequest(code, kQVXErrorArgument);
    std::string text = RequestHead(code);
    QVXAppendf(text, "d|%s|", data);
    // As with stored data, the log gets the length and not the avatar, and SendRequest is called
    // directly.
    QVXDebugLog("QVTovrinUser::sendUploadUserAvatar before String2Blob -> buffer length = %d\n",
                static_cast<int>(text.size()));
    return SendRequest(text, nullptr, true, false);
}

bool QVTovrinUser::sendDelUserAvatar(const char* avatarId) {
    const int code = kQVXReqDelUserAvatar;
    if (!avatarId || !QVXFieldValueOk(avatarId)) return RefuseRequest(code, kQVXErrorArgument);
    std::string text = RequestHead(code);
    QVXAppendf(text, "d|%s|", avatarId);
    return Send(text, "QVTovrinUser::sendDelUserAvatar-> buffer = %s\n");
}

bool QVTovrinUser::sendGetUserAvatarList() {
    return Send(RequestHead(kQVXReqGetUserAvatarList), "QVTovrinUser::sendGetUserAvatarList-> buffer = %s\n");
}

bool QVTovrinUser::sendGetTrophyIcon(int trophy, int kind) {
    // A kind outside 0 to 2 returns false at once, without going through RefuseRequest as the
    // other argument checks do.
    if (kind < 0 || kind > 2) return false;
    // ParseTrophyIcon uses this value to decide how to read the reply, so another call before that
    // reply is parsed would change how it is read.
    m_trophyIconKind = kind;
    std::string text = RequestHead(kQVXReqGetTrophyIcon);
    QVXAppendf(text, "t|%d|rt|%d|", trophy, kind);
    return Send(text, "QVTovrinUser::sendGetTrophyIcon before String2Blob -> buffer = %s\n");
}

bool QVTovrinUser::sendAwardTrophy(const int* ids, int count) {
    const int code = kQVXReqAwardTrophy;
    if (!ids || count <= 0) return RefuseRequest(code, kQVXErrorArgument);
    std::string list;
    // The first id has no comma before it, so the ids 4, 7 and 12 become "4,7,12".
    for (int i = 0; i < count; ++i) QVXAppendf(list, i ? ",%d" : "%d", ids[i]);
    // The list is built in a 256-byte buffer.
    if (list.size() > 255) return RefuseRequest(code, kQVXErrorArgument);
    std::string text = RequestHead(code);
    QVXAppendf(text, "t|%s|", list.c_str());
    return Send(text, "QVTovrinUser::sendAwardTrophy before String2Blob -> buffer = %s\n");
}

bool QVTovrinUser::sendGetGameTrophyList(int page) {
    std::string text = RequestHead(kQVXReqGetGameTrophyList);
    // A page of -1 means that no page is named, and the field is left out. The other paged
    // requests here follow the same rule.
    if (page != -1) QVXAppendf(text, "p|%d|", page);
    return Send(text, "QVTovrinUser::sendGetGameTrophyList before String2Blob -> buffer = %s\n");
}

bool QVTovrinUser::sendGetUserGameTrophyList(int page, const char* other, bool byNumber) {
    const int code = kQVXReqGetUserGameTrophyList;
    if (!QVXFieldValueOk(other)) return RefuseRequest(code, kQVXErrorArgument);
    // Both optional fields open with a bar, so either can be missing: page 2 and other "bob" add
    // "|p|2|n|bob|", and page -1 adds just "|n|bob|".
    std::string text = RequestHead(code, true);
    if (page != -1) QVXAppendf(text, "|p|%d", page);
    if (other) QVXAppendf(text, byNumber ? "|un|%s|" : "|n|%s|", other);
    return Send(text, "QVTovrinUser::sendGetUserGameTrophyList before String2Blob -> buffer = %s\n");
}

bool QVTovrinUser::sendGetAdvRSS(int page) {
    std::string text = RequestHead(kQVXReqGetAdvRSS);
    if (page != -1) QVXAppendf(text, "p|%d|", page);
    return Send(text, "QVTovrinUser::sendGetAdvRSS before String2Blob -> buffer = %s\n", true);
}

bool QVTovrinUser::sendGetAdvAttachment(int a) {
    std::string text = RequestHead(kQVXReqGetAdvAttachment);
    QVXAppendf(text, "a|%d|", a);
    return Send(text, "QVTovrinUser::sendGetAdvAttachment before String2Blob -> buffer = %s\n");
}

bool QVTovrinUser::sendGetAdvAttachment(int page, const char* pn) {
    // This overload has its own code because its reply is split into text, code and value, while
    // the reply to the other one is kept whole.
    const int code = kQVXReqGetAdvAttachment2;
    if (!QVXFieldValueOk(pn)) return RefuseRequest(code, kQVXErrorArgument);
    std::string text = RequestHead(code);
    if (page != -1) QVXAppendf(text, "p|%d|", page);
    if (pn) QVXAppendf(text, "pn|%s|", pn);
    return Send(text, "QVTovrinUser::sendGetAdvAttachment before String2Blob -> buffer = %s\n");
}

bool QVTovrinUser::sendGetPromoRss(const char* user, int y, int nid, const char* l) {
    const int code = kQVXReqGetPromoRss;
    if (!QVXFieldValuesOk({user, l})) return RefuseRequest(code, kQVXErrorArgument);
    std::string text;
    // A null l becomes an empty value, but a null user drops the u field altogether. That is why u
    // is appended last, after the fixed part has closed with a bar.
    QVXAppendf(text, "f|%d|i|%d|y|%d|nid|%d|l|%s|", code, m_gameId, y, nid, l ? l : "");
    if (user) QVXAppendf(text, "u|%s|", user);
    return Send(text, "QVTovrinUser::sendGetPromoRss before String2Blob -> buffer = %s\n", true);
}

bool QVTovrinUser::sendGetPromoAttachment(const char* user, int a) {
    const int code = kQVXReqGetPromoAttachment;
    if (!QVXFieldValueOk(user)) return RefuseRequest(code, kQVXErrorArgument);
    std::string text;
    QVXAppendf(text, "f|%d|i|%d|a|%d|", code, m_gameId, a);
    if (user) QVXAppendf(text, "u|%s|", user);
    return Send(text, "QVTovrinUser::sendGetPromoAttachment before String2Blob -> buffer = %s\n");
}

// ---- accessors --------------------------------------------------------------------------------

const char* QVTovrinUser::getGameText1(int i) const { return InRange(m_gameTexts1, i) ? m_gameTexts1[i].c_str() : nullptr; }
// The pointer leads into the list, so it is valid only until the next game list reply clears it.
// An index out of range gives null.
const char* QVTovrinUser::getGameText2(int i) const { return InRange(m_gameTexts2, i) ? m_gameTexts2[i].c_str() : nullptr; }
// An index out of range gives -1 here but 0 in getAvatarListValue, so callers cannot share one
// test for both.
int QVTovrinUser::getGameValue(int i) const { return InRange(m_gameValues, i) ? m_gameValues[i] : -1; }
const char* QVTovrinUser::getAvatarListId(int i) const {
    return InRange(m_avatarListIds, i) ? m_avatarListIds[i].c_str() : nullptr;
}
const char* QVTovrinUser::getAvatarListText(int i) const {
    return InRange(m_avatarListTexts, i) ? m_avatarListTexts[i].c_str() : nullptr;
}
int QVTovrinUser::getAvatarListValue(int i) const { return InRange(m_avatarListValues, i) ? m_avatarListValues[i] : 0; }

// ---- replies ------------------------------------------------------------------------------------

void QVTovrinUser::ParseUserInfo(std::string_view body) {
    // The reset comes before the test for an empty body, so an empty reply leaves blank values and
    // not those of the user asked about before.
    m_infoText1.clear();
    m_infoText3.clear();
    m_email.clear();
    m_emailFlag = false;
    m_country.clear();
    m_hasCountry = false;
    m_avatarId.clear();
    m_avatarT.clear();
    m_reputation = 0.0;
    m_firstName.clear();
    m_lastName.clear();
    m_sex = false;
    m_birthday.clear();
    m_infoValue25 = 0;
    m_infoValue27 = 0;
    if (body.empty()) return;
    const QVXFields f(body);
    // k is the shift caused by a leading name. A reply that opens with "n|bob" sets it to 2, which
    // moves the first value from field 1 to field 3 and the email from field 5 to field 7.
    std::size_t k = 0;
    if (f.Is(0, "n")) {
        m_replyUserName = f.Text(1, kQVChars16);
        k = 2;
    }
    // Keys and values alternate, so the values sit two fields apart. The keys are not compared,
    // which means the order of the fields in the reply has to match these offsets.
    m_infoText1 = f.Text(k + 1, kQVChars16);
    m_infoText3 = f.Text(k + 3, kQVChars16);
    m_email = f.Text(k + 5, kQVChars128);
    m_emailFlag = f.Int(k + 7) != 0;
    m_country = f.Text(k + 9, kQVChars128);
    // Here the flag follows the text, whereas a reply to the country request sets it even when the
    // text is empty.
    m_hasCountry = !m_country.empty();
    m_avatarId = f.Text(k + 11, kQVChars128);
    m_avatarT = f.Text(k + 13, kQVChars128);
    m_reputation = f.Int(k + 15);
    m_firstName = f.Text(k + 17, kQVChars128);
    m_lastName = f.Text(k + 19, kQVChars128);
    m_sex = f.Int(k + 21) != 0;
    m_birthday = f.Text(k + 23, kQVChars128);
    m_infoValue25 = f.Int(k + 25);
    m_infoValue27 = f.Int(k + 27);
}

void QVTovrinUser::ParseUserState(std::string_view body) {
    // -1 stands for no state received and stays in place when the reply lacks the "a" field.
    m_userState = -1;
    m_userStateT = -1;
    m_userStateText.clear();
    const QVXFields f(body);
    if (f.Is(0, "n") || f.Is(0, "un")) {
        m_replyUserName = f.Text(1, kQVChars16);
        // k is the last field before the text's own key and value are counted off. In
        // "n|bob|t|5|x|hi|a|2" the "t" is found at field 2, k becomes 4, the text "hi" is read
        // from field 5 and the state 2 from field 7.
        std::size_t k = 3;
        if (f.Is(2, "t")) {
            m_userStateT = f.Int(3);
            k = 4;
        }
        m_userStateText = f.Text(k + 1, kQVChars16);
        if (f.Is(k + 2, "a")) m_userState = f.Int(k + 3);
        return;
    }
    // Without a name the reply must open with "t". Its text is then at field 3 and the state at
    // field 5, and anything else leaves the reset values.
    if (!f.Is(0, "t")) return;
    m_userStateT = f.Int(1);
    m_userStateText = f.Text(3, kQVChars16);
    if (f.Is(4, "a")) m_userState = f.Int(5);
}

void QVTovrinUser::ParseGameList(std::string_view body) {
    m_gameTexts1.clear();
    m_gameTexts2.clear();
    m_gameValues.clear();
    if (body.empty()) return;
    const QVXFields f(body);
    const bool prefix = f.Is(0, "n");
    if (prefix) m_replyUserName = f.Text(1, kQVChars16);
    const std::size_t start = prefix ? 2 : 0;
    const std::size_t count = f.size() - (prefix ? 1 : 0);
    for (std::size_t j = 0; j < count; ++j) {
        // One entry holds its parts between carets, so "abc^def^7" gives the texts "abc" and "def"
        // and the value 7. The three lists grow together, which lets one index address the same
        // entry in each of them.
        const QVXFields parts(f[start + j].substr(0, kQVChars256), '^');
        m_gameTexts1.push_back(parts.Text(0, kQVChars128));
        m_gameTexts2.push_back(parts.Text(1, kQVChars128));
        m_gameValues.push_back(QVXAtoiView(parts[2].substr(0, kQVChars8)));
    }
}

void QVTovrinUser::ParseAvatarId(std::string_view body) {
    const QVXFields f(body);
    // A reply without a name is about the user's own avatar and fills m_avatarId and m_avatarT; a
    // named one fills the m_other members and leaves the own ones alone.
    if (!f.Is(0, "n")) {
        // k is where the "t" key is expected. For "d|a7|t|x" it moves to 2 and the text comes from
        // field 3; without the "d" pair a single field is passed over and "t" is looked for at
        // field 1.
        std::size_t k = 1;
        if (f.Is(0, "d")) {
            m_avatarId = f.Text(1, kQVChars32);
            k = 2;
        }
        if (f.Is(k, "t")) m_avatarT = f.Text(k + 1, kQVChars32);
        return;
    }
    m_replyUserName = f.Text(1, kQVChars16);
    std::size_t k = 3;
    if (f.Is(2, "d")) {
        m_otherAvatarId = f.Text(3, kQVChars32);
        k = 4;
    }
    if (f.Is(k, "t")) m_otherAvatarT = f.Text(k + 1, kQVChars32);
}

void QVTovrinUser::ParseAvatarData(std::string_view body) {
    // The own data is dropped before the reply is examined, so it is empty after a reply that
    // names another user.
    m_avatarData.clear();
    const QVXFields f(body);
    if (!f.Is(0, "n")) {
        m_avatarData = f.Text(0);
        return;
    }
    m_replyUserName = f.Text(1, kQVChars16);
    // No length limit is given for avatar data, unlike the names and ids around it.
    m_otherAvatarData = f.Text(2);
}

void QVTovrinUser::ParseTrophyIcon(std::string_view body) {
    // An empty reply keeps the icons received earlier.
    if (body.empty()) return;
    switch (m_trophyIconKind) {
    case 0:
        m_trophyIconA.assign(body);
        break;
    case 1:
        m_trophyIconB.assign(body);
        break;
    // A reply of this kind carries both icons as key and value pairs, with B at field 1 and A at
    // field 3. The other two kinds are a single icon that takes up the whole body.
    case 2: {
        const QVXFields f(body);
        m_trophyIconB = f.TextWithSeparators(1);
        m_trophyIconA = f.TextWithSeparators(3);
        break;
    }
    default:
        break;
    }
}

// The caller passes the list to extend, which lets the two feed requests share this code. A
// document without an "rss" element leaves the list as it was.
void QVTovrinUser::ParseFeed(std::string_view body, rss::ChannelList& channels) {
    slim::XmlDocument document;
    // A feed cut short is read as far as it was built.
    document.loadFromMemory(body.data(), body.size());
    // The list grows with every reply; only the component's end empties it.
    if (const slim::XmlNode* feed = document.findChild("rss")) rss::read(channels, *feed);
}

void QVTovrinUser::ParseAdvAttachmentFields(std::string_view body) {
    // Only the text is reset up front, so after an empty body the code and value still hold what
    // an earlier reply gave.
    m_advAttachmentText.clear();
    if (body.empty()) return;
    const QVXFields f(body);
    m_advAttachmentText = f.TextWithSeparators(1);
    m_advAttachmentCode = f.Text(3, kQVChars8);
    m_advAttachmentValue = f.Int(5);
}

void QVTovrinUser::ParseAvatarList(std::string_view body) {
    m_avatarListIds.clear();
    m_avatarListTexts.clear();
    m_avatarListValues.clear();
    if (body.empty()) return;
    const QVXFields f(body);
    for (std::size_t j = 0; j < f.size(); ++j) {
        // The entries use the same caret layout as the game list, but there is no name in front,
        // so reading starts at field 0. The three lists again share one index.
        const QVXFields parts(f[j].substr(0, kQVChars128), '^');
        m_avatarListIds.push_back(parts.Text(0, kQVChars32));
        m_avatarListTexts.push_back(parts.Text(1, kQVChars32));
        m_avatarListValues.push_back(parts.Int(2));
    }
}

void QVTovrinUser::ParseResponse(int code) {
    // These replies may name the user they are about. Clearing the name first means that an empty
    // m_replyUserName afterwards tells of a reply without one, not of a name left by an earlier
    // request.
    switch (code) {
    case kQVXReqGetUserGameList:
    case kQVXReqGetUserState:
    case kQVXReqGetUserStoreData:
    case kQVXReqGetReputation:
    case kQVXReqGetUserBestScore:
    case kQVXReqGetUserAvatar:
    case kQVXReqGetUserInfo:
        m_replyUserName.clear();
        break;
    default:
        break;
    }
    const std::string_view body = Body();
    const QVXFields f(body);
    const bool prefix = f.Is(0, "n");
    // The index of the first field after the optional name: 2 for "n|bob|data", 0 for plain
    // "data". The short cases below use it, while the longer decoders split the body again
    // themselves.
    const std::size_t own = prefix ? 2 : 0;
    switch (code) {
    case kQVXReqGetCountry:
        m_country = f.Text(1, kQVChars128);
        // Set even for an empty country, so that an answer with no country can be told from no
        // answer.
        m_hasCountry = true;
        break;
    case kQVXReqGetUserUID:
        m_uidReply.assign(body);
        m_hasUidReply = true;
        break;
    case kQVXReqGetUserGameList:
        ParseGameList(body);
        break;
    case kQVXReqGetUserState:
        ParseUserState(body);
        break;
    case kQVXReqGetUserStoreData:
        m_storeData.clear();
        if (prefix) m_replyUserName = f.Text(1, kQVChars16);
        m_storeData = f.Text(own);
        break;
    case kQVXReqGetReputation:
        if (prefix) m_replyUserName = f.Text(1, kQVChars16);
        // An empty field leaves the earlier figures untouched. Otherwise "4.5,10,2" is split at
        // the commas into a reputation of 4.5 and the counts 10 and 2.
        if (!f[own].empty()) {
            const QVXFields parts(f[own].substr(0, kQVChars512), ',');
            m_reputation = parts.Real(0);
            m_reputationB = parts.Int(1);
            m_reputationC = parts.Int(2);
        }
        break;
    case kQVXReqGetUserBestScore:
        if (prefix) m_replyUserName = f.Text(1, kQVChars16);
        // An empty field keeps the score received before and does not turn it into 0.
        if (!f[own].empty()) m_bestScore = f.Int(own);
        break;
    case kQVXReqGetUserInfo:
        ParseUserInfo(body);
        break;
    case kQVXReqGetGeneralConditions: {
        char field[kQVXRequestBufferSize];
        // These two texts are taken through the NextField calls and not by position in f, with "d"
        // tried before "t".
        if (NextFieldIs("d")) m_conditionsD = NextField(field, sizeof field);
        if (NextFieldIs("t")) m_conditionsT = NextField(field, sizeof field);
        break;
    }
    case kQVXReqGetChatWarning:
        m_chatWarning.assign(body);
        break;
    case kQVXReqGetOnlineUserCount:
        m_onlineUserCount = NextFieldInt();
        break;
    case kQVXReqGetUserAvatar:
        ParseAvatarId(body);
        break;
    case kQVXReqGetUserAvatar2:
        ParseAvatarData(body);
        break;
    case kQVXReqGetTrophyIcon:
        ParseTrophyIcon(body);
        break;
    case kQVXReqGetAdvRSS:
        ParseFeed(body, m_advChannels);
        break;
    case kQVXReqGetPromoRss:
        ParseFeed(body, m_promoChannels);
        break;
    case kQVXReqGetAdvAttachment:
        m_advAttachment.assign(body);
        break;
    case kQVXReqGetPromoAttachment:
        m_promoAttachment.assign(body);
        break;
    case kQVXReqGetAdvAttachment2:
        ParseAdvAttachmentFields(body);
        break;
    case kQVXReqGetUserAvatarList:
        ParseAvatarList(body);
        break;
    // Requests whose reply has nothing to store, such as the account changes, end up here and
    // still report success below.
    default:
        break;
    }
    // This has to stay last, so that the members already hold the new reply when success is
    // reported.
    ReportSuccess(code);
}
