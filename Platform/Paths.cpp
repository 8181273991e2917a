/*
 * Works out the folders the program reads from and saves to, returned with a trailing slash so
 * that a file name can be appended directly. The resource folder is the one that was set, else one
 * beside the executable, and a mutex guards the setting. The save folder is created when asked
 * for, and an empty string means that none could be had.
 */
#include "platform/Platform.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {
std::mutex g_pathMutex;
std::string g_resourceDir;

std::string WithSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}
} // namespace

std::string ExecutableDir() {
    char buffer[PATH_MAX];
    // readlink adds no terminating zero, so its count n sets the string's length below.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0) return "./";
    std::string path(buffer, static_cast<std::size_t>(n));
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string ResourceDir() {
    std::lock_guard<std::mutex> lock(g_pathMutex);
    if (!g_resourceDir.empty()) return g_resourceDir;
    return ExecutableDir() + "Resources/";
}

void SetResourceDir(const std::string& dir) {
    std::lock_guard<std::mutex> lock(g_pathMutex);
    g_resourceDir = WithSlash(dir);
}

bool MakeDirectories(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        // The search starts past the first character, so "/a/b" makes "/a" and then "/a/b", not
        // the root.
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty()) continue;
        if (mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) return false;
    }
    // EEXIST also comes back for a plain file, so the final check asks for a directory.
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string SaveDir() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        if (const passwd* pw = getpwuid(getuid())) home = pw->pw_dir;
    }
    const bool haveHome = home && *home;
    std::string base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        base = xdg;
    } else if (haveHome) {
        base = WithSlash(home) + ".local/share";
    }
    if (!base.empty()) {
        const std::string dir = WithSlash(base) + "Drivon";
        if (MakeDirectories(dir, 0700)) {
            // mkdir leaves an existing folder's mode alone, so it is set here.
            chmod(dir.c_str(), 0700);
            return dir + "/";
        }
    }
    // The game's own folder cannot be made: the user's documents hold the
    // saves instead (a folder of the user's that is not made private here).
    if (!haveHome) return {};
    const std::string documents = WithSlash(home) + "Documents";
    if (!MakeDirectories(documents, 0700)) return {};
    return documents + "/";
}

} // namespace platform
