/*
 * Answers the shell's questions about language and machine model, and keeps the login account on
 * disk. SaveAccount seals the password with AES-256-GCM under a key held in a second file,
 * login.key, and writes the record to login.sav. LoadAccount reads both files and lets
 * ParseAccount take the record apart with Reader, which checks lengths before it copies.
 * ParseAccount also understands an older layout, and LoadAccount then saves such an account again
 * in the sealed one.
 */
#include "ShellServices.h"

#include "profile/FileHelper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <strings.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace desktop {

// Only the first preference counts, and only its first two letters: "fr-CA" gives 2, while "pt-BR"
// gives -2 even if a listed language follows it. An empty list gives -2 as well.
int LanguageFromPreferred(const std::vector<std::string>& languages) {
    if (languages.empty()) return -2;
    const std::string& first = languages.front();
    static const struct {
        const char* code;
        int number;
    } kCodes[] = {{"en", 1}, {"fr", 2}, {"de", 3}, {"es", 4}, {"it", 5},
                  {"ja", 6}, {"br", 7}, {"zh", 8}, {"ko", 9}};
    for (const auto& c : kCodes)
        if (first.compare(0, 2, c.code) == 0) return c.number;
    return -2;
}

// Exact names are tested before their family's prefix, so the order matters: "iPhone3,2" gives 3,
// "iPhone5,1" falls through to 4. Exact names match in either case, prefixes only as written.
// Other machines, "x86_64" among them, give -1.
int PlatformFromMachineName(const std::string& machine) {
    const char* m = machine.c_str();
    const auto is = [&](const char* name) { return strcasecmp(m, name) == 0; };
    const auto starts = [&](const char* prefix) { return machine.rfind(prefix, 0) == 0; };
    if (is("iPhone1,1")) return 0;
    if (is("iPhone1,2")) return 1;
    if (is("iPhone2,1")) return 2;
    if (is("iPhone3,1") || is("iPhone3,2") || is("iPhone3,3")) return 3;
    if (starts("iPhone")) return 4;
    if (is("iPod1,1")) return 5;
    if (is("iPod2,1")) return 6;
    if (is("iPod3,1")) return 8;
    if (is("iPod4,1")) return 9;
    if (starts("iPod")) return 10;
    if (starts("iPad")) return 7;
    if (starts("i386")) return 11;
    return -1;
}

int GetPlatform() {
    utsname name{};
    if (uname(&name) != 0) return -1;
    return PlatformFromMachineName(name.machine);
}

bool IsOldDeviceModel(const std::string& model) {
    for (const char* old : {"Macmini1,1", "Macmini2,1", "MacBook1,1", "MacBook2,1", "MacBookAir1,1", "MacBookAir2,1",
                            "iMac11,2", "iMac7,1"})
        if (model == old) return true;
    return false;
}

// ---- account file ------------------------------------------------------------------

namespace {

// Marks the sealed form. The older form starts with a name length instead, and these four bytes
// read as a length would be far above kMaxText, so a valid older record cannot be taken for a
// sealed one.
constexpr char kMagic[4] = {'D', 'R', 'L', '2'};
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// The limit for a stored text, terminator included, which is why SaveAccount refuses a size of
// 4096 and accepts 4095.
constexpr std::uint32_t kMaxText = 4096;

// Lowest byte first, whatever the machine's own order, to match Reader::U32: 258 is written as 2,
// 1, 0, 0.
void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool ReadWhole(const std::string& path, std::string& data) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    data.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
        // Reading stops once more than 1 MiB has come in, and what was read still counts as
        // success; the parsers check the lengths themselves.
        if (data.size() > 1 << 20) break;
    }
    ::close(fd);
    return true;
}

// Writes a private file (0600) as saves are written: a crash mid-write
// keeps the old file. -1 when it cannot be created, -2 when a write fails.
int WritePrivate(const std::string& path, const std::string& data) {
    return FileHelper::GetInstance()->ReplaceFile(path.c_str(), data.data(), data.size());
}

// Fills key from login.key. A file of another size counts as no key; with create set, a new random
// key then replaces it, and records sealed under an earlier key can no longer be opened. False
// leaves key without a usable value.
bool LoadOrCreateKey(const std::string& folder, unsigned char key[kKeySize], bool create) {
    std::string data;
    if (ReadWhole(folder + "login.key", data) && data.size() == kKeySize) {
        std::memcpy(key, data.data(), kKeySize);
        return true;
    }
    if (!create) return false;
    if (RAND_bytes(key, kKeySize) != 1) return false;
    return WritePrivate(folder + "login.key", std::string(reinterpret_cast<char*>(key), kKeySize)) == 0;
}

// Encrypts plain and authenticates aad along with it, without storing aad in the output. GCM adds
// no padding, so sealed is as long as plain, and the tag comes out separately.
bool Seal(const unsigned char* key, const unsigned char* nonce, const std::string& aad, const std::string& plain,
          std::string& sealed, unsigned char tag[kTagSize]) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx) return false;
    // The order is OpenSSL's: choose the cipher, set the nonce length, then give the key and the
    // nonce, which is read at that length.
    bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
              EVP_EncryptInit_ex(ctx, nullptr, nullptr, key, nonce) == 1;
    int len = 0;
    if (ok && !aad.empty())
        ok = EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(aad.data()),
                               static_cast<int>(aad.size())) == 1;
    sealed.assign(plain.size(), '\0');
    int total = 0;
    if (ok && !plain.empty()) {
        ok = EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(sealed.data()), &len,
                               reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size())) == 1;
        total = len;
    }
    unsigned char rest[16];
    if (ok) ok = EVP_EncryptFinal_ex(ctx, rest, &len) == 1 && len == 0;
    // The tag exists only after the final step, since it covers everything passed in before.
    if (ok) ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, tag) == 1;
    EVP_CIPHER_CTX_free(ctx);
    sealed.resize(static_cast<std::size_t>(total));
    return ok && total == static_cast<int>(plain.size());
}

// The reverse of Seal, with the same key, nonce and aad. It succeeds only if the tag fits them
// all, and plain is empty after a failed decryption.
bool Open(const unsigned char* key, const unsigned char* nonce, const std::string& aad, const std::string& sealed,
          const unsigned char* tag, std::string& plain) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx) return false;
    bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx, nullptr, nullptr, key, nonce) == 1;
    int len = 0;
    if (ok && !aad.empty())
        ok = EVP_DecryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(aad.data()),
                               static_cast<int>(aad.size())) == 1;
    plain.assign(sealed.size(), '\0');
    if (ok && !sealed.empty())
        ok = EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &len,
                               reinterpret_cast<const unsigned char*>(sealed.data()), static_cast<int>(sealed.size())) == 1;
    // The expected tag must be set before the final call, which is where the comparison happens.
    if (ok) ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, const_cast<unsigned char*>(tag)) == 1;
    unsigned char rest[16];
    if (ok) ok = EVP_DecryptFinal_ex(ctx, rest, &len) == 1;
    EVP_CIPHER_CTX_free(ctx);
    // The bytes were decrypted before the tag was checked, so they are dropped when the check
    // fails.
    if (!ok) plain.clear();
    return ok;
}

// Bounds-checked little-endian reader over a byte string.
struct Reader {
    const std::string& data;
    // Stays at or below data.size(), so the subtractions below cannot wrap. Failed reads of
    // numbers and bytes leave it where it was.
    std::size_t pos = 0;
    bool U32(std::uint32_t& v) {
        if (data.size() - pos < 4) return false;
        v = 0;
        // The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over the
        // higher bits.
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[pos + i])) << (8 * i);
        pos += 4;
        return true;
    }
    bool Bytes(std::size_t n, std::string& out) {
        if (data.size() - pos < n) return false;
        out.assign(data, pos, n);
        pos += n;
        return true;
    }
    // A text of n bytes whose last byte is its terminator.
    bool Text(std::uint32_t n, std::string& out) {
        // The zero test comes before back(), which needs a text that is not empty, and the limit
        // comes before the copy.
        if (n == 0 || n > kMaxText || !Bytes(n, out) || out.back() != '\0') return false;
        out.pop_back();
        out.resize(std::strlen(out.c_str()));
        return true;
    }
};

} // namespace

// Returns 0 when saved, -1 when there is no key to be had, -2 when a text is too long or sealing
// fails, and otherwise WritePrivate's code.
int SaveAccount(const std::string& folder, const std::string& user, const std::string& password, bool autoLogin) {
    if (user.size() >= kMaxText || password.size() >= kMaxText) return -2;
    unsigned char key[kKeySize];
    if (!LoadOrCreateKey(folder, key, true)) return -1;
    unsigned char nonce[kNonceSize];
    unsigned char tag[kTagSize];
    std::string sealed;
    // A new random nonce for each save: GCM must not use one nonce twice with the same key. The
    // user name goes in as aad, which ties the password to it.
    if (RAND_bytes(nonce, kNonceSize) != 1 || !Seal(key, nonce, user, password, sealed, tag)) return -2;
    // The record is magic, name length, name with terminator, auto-login byte, nonce, sealed
    // length, sealed password, tag. For "ann" and "pass" that is 4+4+4+1+12+4+4+16 = 49 bytes.
    std::string out(kMagic, sizeof kMagic);
    PutU32(out, static_cast<std::uint32_t>(user.size() + 1));
    out.append(user.c_str(), user.size() + 1);
    out += static_cast<char>(autoLogin ? 1 : 0);
    out.append(reinterpret_cast<char*>(nonce), kNonceSize);
    PutU32(out, static_cast<std::uint32_t>(sealed.size()));
    out += sealed;
    out.append(reinterpret_cast<char*>(tag), kTagSize);
    OPENSSL_cleanse(key, sizeof key);
    return WritePrivate(folder + "login.sav", out);
}

// Returns 0 or -2, and account stays blank unless the whole record was good, since fields are
// gathered in a local copy first. A null key fails the sealed form but does not matter to the
// older one.
int ParseAccount(const std::string& data, const unsigned char* key, Account& account, bool* olderForm) {
    account = Account{};
    if (olderForm) *olderForm = false;
    Reader in{data};
    Account read;
    if (data.size() >= 4 && std::memcmp(data.data(), kMagic, 4) == 0) {
        in.pos = 4;
        std::uint32_t nameLength = 0, sealedLength = 0;
        std::string flag, nonce, sealed, tag;
        if (!in.U32(nameLength) || !in.Text(nameLength, read.user) || !in.Bytes(1, flag) ||
            !in.Bytes(kNonceSize, nonce) || !in.U32(sealedLength) || sealedLength > kMaxText ||
            !in.Bytes(sealedLength, sealed) || !in.Bytes(kTagSize, tag) || !key)
            return -2;
        // The name just read serves as aad, so a record whose name was changed after sealing does
        // not open.
        if (!Open(key, reinterpret_cast<const unsigned char*>(nonce.data()), read.user, sealed,
                  reinterpret_cast<const unsigned char*>(tag.data()), read.password))
            return -2;
        read.password.resize(std::strlen(read.password.c_str()));
        read.autoLogin = flag[0] != 0;
        account = std::move(read);
        return 0;
    }
    // The older form: the password combined with the name's first byte.
    std::uint32_t nameLength = 0, passwordLength = 0;
    std::string name, password;
    if (!in.U32(nameLength) || nameLength == 0 || nameLength > kMaxText || !in.Bytes(nameLength, name) ||
        !in.U32(passwordLength) || passwordLength == 0 || passwordLength > kMaxText ||
        !in.Bytes(passwordLength, password))
        return -2;
    const char mask = name[0];
    // XOR undoes itself, so the same step that hid the text restores it. With a name starting with
    // 'a' (0x61), a stored 0x11 becomes 'p' (0x70) and a stored 0x61 becomes the terminator
    // checked next.
    for (char& c : password) c = static_cast<char>(c ^ mask);
    if (name.back() != '\0' || password.back() != '\0') return -2;
    read.user = name.c_str();
    read.password = password.c_str();
    std::string flag;
    // The flag may be absent in this form; a record that ends after the password means no
    // auto-login.
    read.autoLogin = in.Bytes(1, flag) && flag[0] != 0;
    account = std::move(read);
    if (olderForm) *olderForm = true;
    return 0;
}

// Returns -1 when login.sav cannot be read, -2 when its content does not parse or open, and 0 with
// account filled.
int LoadAccount(const std::string& folder, Account& account) {
    account = Account{};
    std::string data;
    if (!ReadWhole(folder + "login.sav", data)) return -1;
    unsigned char key[kKeySize];
    // Loading does not create a key: a new one could not open a record sealed earlier.
    const bool haveKey = LoadOrCreateKey(folder, key, false);
    bool olderForm = false;
    const int result = ParseAccount(data, haveKey ? key : nullptr, account, &olderForm);
    OPENSSL_cleanse(key, sizeof key);
    // Carry an account of the older form over into the sealed form.
    if (result == 0 && olderForm) SaveAccount(folder, account.user, account.password, account.autoLogin);
    return result;
}

} // namespace desktop
