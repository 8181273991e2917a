// The drivon executable started as a user starts it: with its resource
// folder missing or empty and with no display, it says why on stderr and
// ends with a failure instead of showing a black screen or running unseen;
// the player's profile is left as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/GameDataWriters.h"
#include "support/SampleData.h"
#include "support/TestSupport.h"

extern char** environ;

namespace {

struct Outcome {
    int code = -1;  // exit status, or -1 when it did not end by itself
    std::string err;
};

// Runs the executable with the environment of this process, minus the names
// in `unset`, plus `set`; kills it after `seconds`.
Outcome RunExecutable(const std::string& exe, const std::vector<std::string>& unset,
                      const std::vector<std::string>& set, int seconds = 60) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool drop = false;
        for (const std::string& u : unset) drop = drop || name == u;
        for (const std::string& s : set) drop = drop || name == s.substr(0, s.find('='));
        if (!drop) env.push_back(entry);
    }
    env.insert(env.end(), set.begin(), set.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    testsupport::TempDir logs;
    const std::string errPath = logs.file("stderr");
    const pid_t child = fork();
    if (child == 0) {
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int out = ::open("/dev/null", O_WRONLY);
        if (err < 0 || out < 0) _exit(127);
        ::dup2(err, 2);
        ::dup2(out, 1);
        char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
        ::execve(exe.c_str(), argv, envp.data());
        _exit(127);
    }
    Outcome outcome;
    if (child < 0) return outcome;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    pid_t done = 0;
    while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (done == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    } else if (WIFEXITED(status)) {
        outcome.code = WEXITSTATUS(status);
    }
    const std::vector<std::uint8_t> err = testsupport::ReadFile(errPath);
    outcome.err.assign(err.begin(), err.end());
    return outcome;
}

// The executable copied into a folder of its own: the game looks for
// "Resources/" beside itself.
class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        std::error_code ec;
        std::filesystem::copy_file(DRIVON_EXECUTABLE, exe, ec);
        ASSERT_FALSE(ec) << ec.message();
        testsupport::ProfileFile progress;
        progress.playerName = "Kept";
        progress.cash = 31337;
        profile = testsupport::ProfileFileBytes(progress);
        ASSERT_TRUE(testsupport::WriteFile(data.file("Drivon/profile1.sav"), profile));
    }
    Outcome Run(const std::vector<std::string>& unset = {}) {
        return RunExecutable(exe, unset, {"XDG_DATA_HOME=" + data.path()});
    }
    std::vector<std::uint8_t> Profile() const { return testsupport::ReadFile(data.file("Drivon/profile1.sav")); }

    testsupport::TempDir folder;
    testsupport::TempDir data;
    std::string exe = folder.file("drivon");
    std::vector<std::uint8_t> profile;
};

TEST_F(Startup, MissingOrEmptyResourceFolderIsNamedOnStderr) {
    Outcome missing = Run();
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err.find("Drivon: the resource folder " + folder.file("Resources/")), 0u) << missing.err;
    EXPECT_NE(missing.err.find("no res/ folder"), std::string::npos) << missing.err;
    EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1) << missing.err;

    std::filesystem::create_directories(folder.file("Resources/res"));
    ASSERT_TRUE(testsupport::WriteFile(folder.file("Resources/res/Car.zip"), std::string("PK")));
    Outcome empty = Run();
    EXPECT_EQ(empty.code, 1);
    EXPECT_NE(empty.err.find("lacks the game data res/TrafficCar.zip, res/Career.zip"), std::string::npos) << empty.err;
    EXPECT_EQ(Profile(), profile);
}

TEST_F(Startup, NoDisplayEndsWithSdlsError) {
    std::string error;
    ASSERT_TRUE(testsupport::WriteSampleData(folder.file("Resources/res"), error)) << error;
    Outcome run = Run({"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_NE(run.err.find("Drivon: no display: "), std::string::npos) << run.err;
    EXPECT_EQ(Profile(), profile);
}

} // namespace
