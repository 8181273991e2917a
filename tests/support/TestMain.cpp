// main() of every test binary: headless SDL drivers unless the caller chose.
// Each binary is one ctest entry; when a case ends the process (a sanitizer
// report, an abort), the case is named on stderr so the failure can be found.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// The sanitizers' death callback exists only in a program linked with a
// sanitizer runtime (the project's sanitizer builds run AddressSanitizer or
// ThreadSanitizer): the header is installed with the compiler, so its
// presence says nothing about the build.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DRIVON_HAVE_SANITIZER_INTERFACE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define DRIVON_HAVE_SANITIZER_INTERFACE 1
#endif
#endif
#ifdef DRIVON_HAVE_SANITIZER_INTERFACE
#include <sanitizer/common_interface_defs.h>
#endif
// The leak checker comes with AddressSanitizer (not with ThreadSanitizer).
#if defined(__SANITIZE_ADDRESS__)
#define DRIVON_HAVE_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DRIVON_HAVE_LEAK_CHECKER 1
#endif
#endif
#ifdef DRIVON_HAVE_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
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
    // The machine's system bus is a real service: the tests (and the games
    // they start) listen on none but a bus a test starts of its own.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/drivon-tests-have-no-system-bus", 1);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new RunningCaseKeeper);
#ifdef DRIVON_HAVE_SANITIZER_INTERFACE
    __sanitizer_set_death_callback(ReportRunningCase);
#endif
    std::signal(SIGABRT, OnAbort);
    const int result = RUN_ALL_TESTS();
#ifdef DRIVON_HAVE_LEAK_CHECKER
    // Leaks are checked here, while every thread still waits idle, rather
    // than at exit, where the libraries' own threads (the GL driver's, the
    // audio driver's) wind down while the checker's tracer stops them to
    // scan their stacks ("Tracer caught signal 11" after every case passed).
    // A leak still ends the process with the checker's report.
    __lsan_do_leak_check();
#endif
    return result;
}
