/*
 * Checks the folders the platform layer picks for saved games and resources by changing the
 * environment or the chosen path, then asking again. The save tests point XDG_DATA_HOME and HOME
 * into a temporary folder, call SaveDir, and compare both the returned path and the permissions of
 * the folder on disk. Environment variables belong to the whole process, so each test guards the
 * ones it changes before setting them.
 */
#include "platform/Platform.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

class EnvGuard {
public:
    // Keeps the pointer, not a copy, so the name must outlive the guard; a string literal does. A
    // variable set to an empty string counts as set and comes back empty, not unset.
    explicit EnvGuard(const char* name) : m_name(name) {
        if (const char* v = std::getenv(name)) { m_had = true; m_value = v; }
    }
    ~EnvGuard() {
        if (m_had) setenv(m_name, m_value.c_str(), 1); else unsetenv(m_name);
    }
private:
    const char* m_name;
    bool m_had = false;
    std::string m_value;
};

mode_t ModeOf(const std::string& path) {
    // Zeroed so that a failed stat gives mode 0 after the recorded failure. The mask drops the
    // file type: a folder's 040700 becomes 0700.
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

TEST(SaveDir, UsesXdgDataHomeAndCreatesPrivateFolder) {
    testsupport::TempDir tmp;
    EnvGuard xdg("XDG_DATA_HOME");
    setenv("XDG_DATA_HOME", (tmp.path() + "data").c_str(), 1);
    std::string dir = platform::SaveDir();
    EXPECT_EQ(dir, tmp.path() + "data/Drivon/");
    EXPECT_EQ(ModeOf(dir), 0700u);
}

TEST(SaveDir, FallsBackToHomeWhenXdgIsUnsetOrRelative) {
    testsupport::TempDir tmp;
    EnvGuard xdg("XDG_DATA_HOME");
    EnvGuard home("HOME");
    setenv("HOME", tmp.path().c_str(), 1);
    for (const char* value : {static_cast<const char*>(nullptr), "relative/path"}) {
        if (value) setenv("XDG_DATA_HOME", value, 1); else unsetenv("XDG_DATA_HOME");
        std::string dir = platform::SaveDir();
        EXPECT_EQ(dir, tmp.path() + ".local/share/Drivon/");
        EXPECT_EQ(ModeOf(dir), 0700u);
    }
}

TEST(SaveDir, TheDocumentsFolderWhenTheGamesFolderCannotBeMadeElseEmpty) {
    testsupport::TempDir tmp;
    EnvGuard xdg("XDG_DATA_HOME");
    EnvGuard home("HOME");
    ASSERT_TRUE(testsupport::WriteFile(tmp.file("blocker"), std::string("x")));
    // The variable names a regular file, so no folder can be created beneath it.
    setenv("XDG_DATA_HOME", tmp.file("blocker").c_str(), 1);
    // An existing Documents folder is used as it is; a missing one is made.
    ASSERT_EQ(mkdir((tmp.path() + "home").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((tmp.path() + "home/Documents").c_str(), 0755), 0);
    setenv("HOME", (tmp.path() + "home").c_str(), 1);
    EXPECT_EQ(platform::SaveDir(), tmp.path() + "home/Documents/");
    EXPECT_EQ(ModeOf(tmp.path() + "home/Documents"), 0755u);
    setenv("HOME", (tmp.path() + "other").c_str(), 1);
    EXPECT_EQ(platform::SaveDir(), tmp.path() + "other/Documents/");
    EXPECT_EQ(ModeOf(tmp.path() + "other/Documents"), 0700u);
    // Neither folder can be had.
    setenv("HOME", tmp.file("blocker").c_str(), 1);
    EXPECT_EQ(platform::SaveDir(), "");
}

TEST(Folders, ResourceDirDefaultsBesideExecutableAndCanBeChosen) {
    std::string exe = platform::ExecutableDir();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe.back(), '/');
    EXPECT_EQ(platform::ResourceDir(), exe + "Resources/");
    platform::SetResourceDir("/some/where");
    EXPECT_EQ(platform::ResourceDir(), "/some/where/");
    // The chosen folder outlasts the call, so the empty path also puts the default back for later
    // tests.
    platform::SetResourceDir("");
    EXPECT_EQ(platform::ResourceDir(), exe + "Resources/");
}

} // namespace
