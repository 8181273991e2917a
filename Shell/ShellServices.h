#pragma once
// Services of the desktop shell that the game core reaches through plain
// functions: the system language, the device-model number, the machine facts
// that lower the graphics quality, the account file and web pages.
#include <string>
#include <vector>

namespace desktop {

// Language number of the first preferred language: "en" 1, "fr" 2, "de" 3,
// "es" 4, "it" 5, "ja" 6, "br" or "pt" 7, "zh" 8, "ko" 9; -2 when none.
int LanguageFromPreferred(const std::vector<std::string>& languages);

// Device-model number of a machine name ("i386..." 11, iPhone/iPod/iPad
// numbers, -1 for anything else).
int PlatformFromMachineName(const std::string& machine);
// The machine's own name (uname) mapped as above.
int GetPlatform();

// True for the model names of the old-machine list (compared exactly).
bool IsOldDeviceModel(const std::string& model);

// ---- account file "login.sav" ------------------------------------------------
//
// Stored form: "DRL2", the user name's length with its terminator (u32 LE), the
// name with its terminator, the auto-login flag (one byte), a 12-byte nonce,
// the password's sealed length (u32 LE), the password sealed with AES-256-GCM
// (the name as associated data) and the 16-byte tag. The key is 32 random
// bytes in "login.key" beside it. Both files are created with mode 0600 in the
// save folder (0700). A file of the older form (lengths, name, password
// combined with the name's first byte, flag) is read once and rewritten in
// this form.
struct Account {
    std::string user;
    std::string password;
    bool autoLogin = false;
};

// 0 written, -1 the file cannot be created, -2 a write or the sealing failed.
int SaveAccount(const std::string& folder, const std::string& user, const std::string& password, bool autoLogin);
// 0 read, -1 no file, -2 short or damaged file (the account is left empty).
int LoadAccount(const std::string& folder, Account& account);
// The account in a file's bytes; key: the 32-byte key (null when there is
// none, so only the older form reads). *olderForm tells which form was read.
// 0 read, -2 short or damaged.
int ParseAccount(const std::string& data, const unsigned char* key, Account& account, bool* olderForm);

} // namespace desktop
