/*
 * Checks the shell's small services without a window: mapping a preferred language and a machine
 * name to the game's numbers, and keeping a login on disk. The first tests are tables of inputs
 * and expected numbers, one of them fed through the LANGUAGE environment variable. The account
 * tests share a fixture with a temporary folder, save or plant files there, load them back through
 * the public calls and then inspect the raw bytes, file modes and leftovers.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "DesktopShell.h"
#include "ShellServices.h"
#include "support/LoginFileWriter.h"
#include "support/TestSupport.h"

namespace {

// Only the first entry counts: {"de-AT", "en"} gives 3 with its region ignored, while {"nl", "en"}
// gives -2 and does not fall through to English. An empty list or a one-letter code gives -2 too.
TEST(SystemLanguage, FirstPreferredLanguage) {
    struct Case {
        std::vector<std::string> languages;
        int number;
    };
    for (const Case& c : {Case{{"en-GB"}, 1}, Case{{"fr"}, 2}, Case{{"de-AT", "en"}, 3}, Case{{"ja"}, 6},
                          Case{{"pt-BR"}, -2}, Case{{"pt"}, -2}, Case{{"br"}, 7}, Case{{"ko"}, 9},
                          Case{{"nl", "en"}, -2}, Case{{}, -2}, Case{{"e"}, -2}})
        EXPECT_EQ(desktop::LanguageFromPreferred(c.languages), c.number) << (c.languages.empty() ? "" : c.languages[0]);
}

// Asked before the shell exists, the system's own first language is logged
// and mapped as well.
TEST(SystemLanguage, WithoutAShellTheSystemsFirstLanguageIsLoggedAndMapped) {
    const char* old = std::getenv("LANGUAGE");
    // Copied before setenv, which may invalidate the pointer from getenv; afterwards the pointer
    // is only tested for null, to choose between restoring and unsetting.
    const std::string saved = old ? old : "";
    setenv("LANGUAGE", "it_IT:en", 1);
    testing::internal::CaptureStdout();
    const int number = desktop::GetSystemLanguage();
    const std::string printed = testing::internal::GetCapturedStdout();
    if (old)
        setenv("LANGUAGE", saved.c_str(), 1);
    else
        unsetenv("LANGUAGE");
    // From "it_IT:en" the region and the second language are dropped before logging, leaving "it",
    // which maps to 5.
    EXPECT_EQ(printed, "localeIdentifire:it\n");
    EXPECT_EQ(number, 5);
}

TEST(DevicePlatform, MachineNames) {
    struct Case {
        const char* name;
        int number;
    };
    // Letter case is not treated alike for all names: "IPHONE1,2" is recognised, but "I386" gives
    // -1 where "i386" gives 11.
    for (const Case& c : {Case{"iPhone1,1", 0}, Case{"IPHONE1,2", 1}, Case{"iPhone3,3", 3}, Case{"iPhone9,9", 4},
                          Case{"iPod4,1", 9}, Case{"iPod7,1", 10}, Case{"iPad2,1", 7}, Case{"i386", 11},
                          Case{"I386", -1}, Case{"x86_64", -1}, Case{"", -1}})
        EXPECT_EQ(desktop::PlatformFromMachineName(c.name), c.number) << c.name;
    EXPECT_TRUE(desktop::IsOldDeviceModel("MacBook2,1"));
    // The model must match in full, including the number after the comma and the letter case.
    EXPECT_FALSE(desktop::IsOldDeviceModel("MacBook2,2"));
    EXPECT_FALSE(desktop::IsOldDeviceModel("macbook2,1"));
}

class AccountFile : public ::testing::Test {
protected:
    // Reads the disk again at each call, so a test sees what the latest save or load left there.
    std::string Contents() {
        const auto bytes = testsupport::ReadFile(dir.file("login.sav"));
        return std::string(bytes.begin(), bytes.end());
    }
    // GoogleTest builds a new fixture for each test, so no login file carries over from one test
    // to another.
    testsupport::TempDir dir;
};

TEST_F(AccountFile, StoresThePasswordSealedInAPrivateFile) {
    ASSERT_EQ(desktop::SaveAccount(dir.path(), "racer", "s3cret-pass", true), 0);
    struct stat st {};
    ASSERT_EQ(stat(dir.file("login.sav").c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds; only the owner may read and
    // write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(dir.file("login.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string data = Contents();
    EXPECT_EQ(data.find("s3cret-pass"), std::string::npos);
    // 'r' is the first letter of "racer": a password merely XORed with that letter would be found
    // by this search.
    std::string xored = "s3cret-pass";
    for (char& c : xored) c = static_cast<char>(c ^ 'r');
    EXPECT_EQ(data.find(xored), std::string::npos);

    desktop::Account account;
    ASSERT_EQ(desktop::LoadAccount(dir.path(), account), 0);
    EXPECT_EQ(account.user, "racer");
    EXPECT_EQ(account.password, "s3cret-pass");
    EXPECT_TRUE(account.autoLogin);
}

TEST_F(AccountFile, ReadsTheOlderFormOnceAndRewritesIt) {
    ASSERT_TRUE(testsupport::WriteFile(dir.file("login.sav"), testsupport::LegacyLoginFileBytes("mia", "pw1234", false)));
    desktop::Account account;
    ASSERT_EQ(desktop::LoadAccount(dir.path(), account), 0);
    EXPECT_EQ(account.user, "mia");
    EXPECT_EQ(account.password, "pw1234");
    EXPECT_FALSE(account.autoLogin);
    // Loading alone converted the file: it now starts with the new form's mark and no longer holds
    // the password in plain text.
    EXPECT_EQ(Contents().substr(0, 4), "DRL2");
    EXPECT_EQ(Contents().find("pw1234"), std::string::npos);
    // The second load reads the converted file, which shows that the rewrite kept the password.
    ASSERT_EQ(desktop::LoadAccount(dir.path(), account), 0);
    EXPECT_EQ(account.password, "pw1234");

    // An empty name leaves the old form's password bytes unchanged.
    ASSERT_TRUE(testsupport::WriteFile(dir.file("login.sav"), testsupport::LegacyLoginFileBytes("", "abc", true)));
    ASSERT_EQ(desktop::LoadAccount(dir.path(), account), 0);
    EXPECT_EQ(account.user, "");
    EXPECT_EQ(account.password, "abc");
    EXPECT_TRUE(account.autoLogin);
}

// The account and key files are replaced whole, never rewritten in place: a
// write that cannot finish leaves the previous files readable.
TEST_F(AccountFile, RewritesReplaceTheFilesAndFailuresKeepTheOldOnes) {
    ASSERT_EQ(desktop::SaveAccount(dir.path(), "first", "pw-one", false), 0);
    // Second names for the present files: an in-place rewrite would show
    // through them.
    for (const char* name : {"login.sav", "login.key"})
        ASSERT_EQ(::link(dir.file(name).c_str(), dir.file(std::string(name) + ".old").c_str()), 0) << name;
    const auto oldSave = testsupport::ReadFile(dir.file("login.sav"));
    ASSERT_EQ(desktop::SaveAccount(dir.path(), "second", "pw-two", true), 0);
    EXPECT_EQ(testsupport::ReadFile(dir.file("login.sav.old")), oldSave);
    // Guards against a save that reports success without changing anything.
    EXPECT_NE(testsupport::ReadFile(dir.file("login.sav")), oldSave);
    struct stat st {};
    EXPECT_NE(stat(dir.file("login.sav.tmp").c_str(), &st), 0) << "no temporary file is left";

    // The temporary file cannot be made: the save fails and the account on
    // disk is still the last one written.
    ASSERT_EQ(::mkdir(dir.file("login.sav.tmp").c_str(), 0700), 0);
    // A directory cannot be opened as a file for writing, even by root, so this failure does not
    // depend on the user running the test.
    EXPECT_NE(desktop::SaveAccount(dir.path(), "third", "pw-three", false), 0);
    desktop::Account account;
    ASSERT_EQ(desktop::LoadAccount(dir.path(), account), 0);
    EXPECT_EQ(account.user, "second");
    EXPECT_EQ(account.password, "pw-two");
    ASSERT_EQ(stat(dir.file("login.sav").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A load returns -1 when there is no file and -2 when there is one it cannot use.
TEST_F(AccountFile, DamagedOrMissingFiles) {
    desktop::Account account;
    EXPECT_EQ(desktop::LoadAccount(dir.path(), account), -1);
    ASSERT_EQ(desktop::SaveAccount(dir.path(), "racer", "pw", false), 0);
    std::string data = Contents();
    data[data.size() - 20] ^= 0x5A;  // inside the sealed password or its tag
    ASSERT_TRUE(testsupport::WriteFile(dir.file("login.sav"), data));
    EXPECT_EQ(desktop::LoadAccount(dir.path(), account), -2);
    // A failed load must not hand back a name without its password.
    EXPECT_TRUE(account.user.empty());
    EXPECT_TRUE(account.password.empty());
    // Cuts of 0 and 3 bytes end before a four-byte mark is complete, 6 and 12 after it.
    for (std::size_t cut : {0u, 3u, 6u, 12u}) {
        ASSERT_TRUE(testsupport::WriteFile(dir.file("login.sav"), data.substr(0, cut)));
        EXPECT_EQ(desktop::LoadAccount(dir.path(), account), -2) << cut;
    }
    // A huge length in the older form.
    ASSERT_TRUE(testsupport::WriteFile(dir.file("login.sav"), std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0x7F, 'a'}));
    // Read as a little-endian number, the four bytes claim 2147483647 characters where one
    // follows, so the length has to be checked against the file's size.
    EXPECT_EQ(desktop::LoadAccount(dir.path(), account), -2);
    // A save does not create its folder.
    EXPECT_EQ(desktop::SaveAccount(dir.path() + "missing/", "a", "b", false), -1);
}

} // namespace
