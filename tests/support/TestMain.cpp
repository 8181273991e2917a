// main() of every test binary: headless SDL drivers unless the caller chose.
// Each binary is one ctest entry; when a case ends the process (a sanitizer
// report, an abort), the case is named on stderr so the failure can be found.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// Only a sanitizer build has the runtime behind the interface: a plain
// build finds the header but not the function.
#if defined(__has_include) && (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__))
#if __has_include(<sanitizer/common_interface_defs.h>)
#include <sanitizer/common_interface_defs.h>
#define DRIVON_HAVE_SANITIZER_INTERFACE 1
#endif
#endif

namespace {

// The running case, kept in a fixed buffer so a dying process can print it
// without allocating.
char g_runningCase[512];

void ReportRunningCase() {
    if (!g_runningCase[0]) return;
    static const char prefix[] = "\n[  CRASHED ] ";
    (void)!::write(2, prefix, sizeof prefix - 1);
    (void)!::write(2, g_runningCase, std::strlen(g_runningCase));
    (void)!::write(2, "\n", 1);
    g_runningCase[0] = '\0';
}

extern "C" void OnAbort(int signal) {
    ReportRunningCase();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

class RunningCaseKeeper : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& info) override {
        std::snprintf(g_runningCase, sizeof g_runningCase, "%s.%s", info.test_suite_name(), info.name());
    }
    void OnTestEnd(const ::testing::TestInfo&) override { g_runningCase[0] = '\0'; }
};

} // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new RunningCaseKeeper);
#ifdef DRIVON_HAVE_SANITIZER_INTERFACE
    __sanitizer_set_death_callback(ReportRunningCase);
#endif
    std::signal(SIGABRT, OnAbort);
    return RUN_ALL_TESTS();
}
