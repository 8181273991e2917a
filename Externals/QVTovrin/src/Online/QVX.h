#pragma once
// The online services client's small library: the request text and its
// packing, the request codes, text fields, strings, numbers, UTF-8/16, the
// 8-slot file table, the raw send and receive logs, the debug log and the
// whole-second clock.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

// Request texts are built in buffers of this size (so at most 4,095 bytes).
constexpr int kQVXRequestBufferSize = 4096;
// A request whose text or packed query does not fit is refused with this.
constexpr int kQVXErrorArgument = -100;

// Request codes: the field after the service letter (the reply repeats it).
enum QVXRequestCode {
    kQVXReqHighscore = 0,
    kQVXReqWebConfig = 1,
    kQVXReqRegister = 11,
    kQVXReqRankGet = 12,
    kQVXReqRankGetAroundPlayer = 13,
    kQVXReqChangeUserName = 14,
    kQVXReqLogin = 15,
    kQVXReqKeepAlive = 16,
    kQVXReqLogout = 17,
    kQVXReqChangePassword = 50,
    kQVXReqChangeEmail = 51,
    kQVXReqRetrievalPassword = 52,
    kQVXReqGetCountry = 53,
    kQVXReqChangeCountry = 54,
    kQVXReqGetUsedApp = 57,
    kQVXReqGetUserUID = 58,
    kQVXReqAddUserFriend = 59,
    kQVXReqDelUserFriend = 60,
    kQVXReqGetUserFriends = 61,
    kQVXReqConfirmUserFriend = 62,
    kQVXReqGetUserGameList = 63,
    kQVXReqGetUserState = 64,
    kQVXReqGetUserStoreData = 65,
    kQVXReqSetUserStoreData = 66,
    kQVXReqGetReputation = 67,
    kQVXReqUpdateReputation = 68,
    kQVXReqGetUserBestScore = 69,
    kQVXReqGetUserAvatar = 70,
    kQVXReqUploadUserAvatar = 71,
    kQVXReqDelUserStoreData = 72,
    kQVXReqGetUserFriendsCount = 73,
    kQVXReqGetMessageCount = 74,
    kQVXReqGetMessageHeader = 75,
    kQVXReqReadMessage = 76,
    kQVXReqOnlineMessage = 77,
    kQVXReqDeleteMessage = 78,
    kQVXReqGetUserInfo = 81,
    kQVXReqUpdateUserInfo = 82,
    kQVXReqGetAPNSInfo = 83,
    kQVXReqGetTrophyIcon = 84,
    kQVXReqAwardTrophy = 85,
    kQVXReqGetGameTrophyList = 86,
    kQVXReqGetUserGameTrophyList = 87,
    kQVXReqGetAdvRSS = 88,
    kQVXReqGetAdvAttachment = 89,
    kQVXReqGetAdvAttachment2 = 90,
    kQVXReqGetMySentMessageCount = 91,
    kQVXReqGetSentMessageHeader = 92,
    kQVXReqReadMySentMessage = 93,
    kQVXReqDelMySentMessage = 94,
    kQVXReqGetProductInfo = 95,
    kQVXReqSetUserState = 97,
    kQVXReqGetGeneralConditions = 98,
    kQVXReqGetChatWarning = 99,
    kQVXReqGetUserAvatar2 = 101,
    kQVXReqDelUserAvatar = 102,
    kQVXReqGetUserAvatarList = 103,
    kQVXReqGetLobbyServer = 107,
    kQVXReqInvitationGetLobbyServer = 108,
    kQVXReqMultipleHighscores = 110,
    kQVXReqRankGet2 = 111,
    kQVXReqRankGetAroundPlayer2 = 112,
    kQVXReqAppleUserInfo = 115,
    kQVXReqGetOnlineUserCount = 116,
    kQVXReqGetPromoRss = 204,
    kQVXReqGetPromoAttachment = 205,
};

// ---- packing ----------------------------------------------------------------
// Packs bytes six bits to a character ("a"-"z", "A"-"Z", "0"-"9", "_", "-").
// The result is allocated with new[]; the caller frees it with delete[].
char* String2Blob(const void* text, int length);
char* String2Blob(const char* text);
// The inverse; returns a new[] buffer with a zero byte after the bytes and
// stores their count in outLength (when given).
char* BlobToString(const char* packed, int* outLength = nullptr);

// ---- text fields and strings ------------------------------------------------
int QVXGetToken(const char* src, char* dst, int n, char sep, int dstSize = kQVXRequestBufferSize);
int QVXGetTokenPos(const char* src, char* dst, int n, char sep, int dstSize = kQVXRequestBufferSize);
// A new[] copy from field n's first character up to the next field (its
// separators kept); the start index, or -1 (and null) when there is no field n.
int QVXGetTokenAlloc(const char* src, char** out, int n, char sep);
const char* QVXSkipFields(const char* text, char sep, int count);
char* QVXTrimLeft(char* text);
void QVXToLower(const char* src, char* dst);
int QVXStrLen(const char* text);
char* QVXStrDup(const char* text);
char* QVXStrCpy(char* dst, const char* src);
char* QVXStrNCpy(char* dst, const char* src, std::size_t n);
char* QVXStrCat(char* dst, const char* src);
int QVXStrCmp(const char* a, const char* b);
int QVXStrCaseCmp(const char* a, const char* b);
int QVXStrNCmp(const char* a, const char* b, std::size_t n);
const char* QVXStrStr(const char* text, const char* part);
const char* QVXStrChr(const char* text, int ch, int mode);
void* QVXMemCpy(void* dst, const void* src, std::size_t n);
void* QVXMemSet(void* dst, int value, std::size_t n);
// The leading decimal number of the text, as atoi reads it; values beyond
// int give INT_MAX or INT_MIN.
int QVXAtoi(const char* text);
// The int nearest to `value`: sums and products of service numbers are
// formed wider and brought back with it.
int QVXClampInt(long long value);
double QVXAtof(const char* text);
void* QVXMalloc(std::size_t size);
void QVXFree(void* block);
// Copies at most dstSize - 1 bytes and terminates; the length copied.
int QVXStrCopyBounded(char* dst, int dstSize, const char* src);

// ---- numbers and addresses ----------------------------------------------------
// buffer must hold 34 characters (base 2 of the most negative integer).
char* QVXItoa(int value, char* buffer, int base);
char* QVXIpToText(std::uint32_t address, char* buffer);
std::uint32_t QVXTextToIp(const char* text);
char* QVXFloatToText(float value, char* buffer);
int QVXRandomId(const char* text);

// ---- clock --------------------------------------------------------------------
// Milliseconds in whole-second steps of a monotonic clock.
std::int64_t QVXGetTime();
// Replaces the clock that QVXGetTime steps from (milliseconds; null restores
// the system's monotonic clock).
void QVXSetClock(std::function<std::int64_t()> clock);

// ---- Unicode (16-bit units, no surrogate pairs) ---------------------------------
int QVXUtf16ToUtf8(char* out, const std::uint16_t* units, int count);
int QVXUtf16ToUtf8Alloc(char** out, const std::uint16_t* units, int count, bool allocate);
int QVXUtf8ToUtf16(std::uint16_t* out, const char* bytes, int length);
int QVXUtf8ToUtf16Alloc(std::uint16_t** out, const char* bytes, int length, bool allocate);
int QVXUtf8ToWide(std::uint32_t* out, const char* bytes, int length);
int QVXWideToUtf8(char* out, const std::uint32_t* units, int count);
// out needs one unit per byte of text plus the terminator.
int QVXUtf8DecodeString(std::uint16_t* out, const char* text);
int QVXUtf16ToUtf8Count(char* out, const void* units);

// ---- files --------------------------------------------------------------------
int QVXFileOpen(const char* path, const char* mode);
void QVXFileClose(int handle);
std::size_t QVXFileRead(void* buffer, std::size_t size, std::size_t count, int handle);
std::size_t QVXFileWrite(const void* data, std::size_t size, std::size_t count, int handle);
long QVXFileSize(int handle);
void QVXOpenRecvLog();
void QVXOpenSendLog();
void QVXWriteRecvLog(const void* data, int length);
void QVXWriteSendLog(const void* data, int length);
void QVXCloseRecvLog();
void QVXCloseSendLog();

// ---- debug log ------------------------------------------------------------------
// "[h:m:s]\t" then the text; only "%d" and "%s" are expanded.
void QVXDebugLog(const char* format, ...);
// Where finished log lines go (null: standard output). Tests capture them.
void QVXSetDebugLogSink(std::function<void(const char*)> sink);
// Logs a request text through format (one "%s") with the values of the
// secret keys ("p", "np", "vp", "tk", "sid") masked.
void QVXLogRequestText(const char* format, const char* text);
// The masked copy itself (bounded by outSize).
void QVXMaskRequestText(const char* text, char* out, int outSize);
