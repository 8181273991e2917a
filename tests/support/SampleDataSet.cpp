#include "support/SampleData.h"
#include "support/ImageFileWriters.h"
#include "support/TestSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <mutex>

extern char** environ;

namespace testsupport {

namespace {

// The pointer's arrow, its tip at the image's top left: 'B' its black
// outline, 'W' its white inside; the rest of the image is transparent.
const char* const kCursorArrow[] = {
    "B",
    "BB",
    "BWB",
    "BWWB",
    "BWWWB",
    "BWWWWB",
    "BWWWWWB",
    "BWWWWWWB",
    "BWWWWWWWB",
    "BWWWWWWWWB",
    "BWWWWWBBBBB",
    "BWWBWWB",
    "BWB BWWB",
    "BB  BWWB",
    "B    BWWB",
    "     BWWB",
    "      BWWB",
    "      BWWB",
    "       BB",
};

} // namespace

std::vector<std::uint8_t> CursorImageFile() {
    TgaFile tga;
    tga.width = tga.height = 32;
    for (int y = 0; y < 32; ++y) {
        const std::string row = y < int(std::size(kCursorArrow)) ? kCursorArrow[y] : "";
        for (int x = 0; x < 32; ++x) {
            const char c = x < int(row.size()) ? row[std::size_t(x)] : ' ';
            const auto shade = static_cast<std::uint8_t>(c == 'W' ? 255 : 0);
            tga.pixels.insert(tga.pixels.end(), {shade, shade, shade, static_cast<std::uint8_t>(c == ' ' ? 0 : 255)});
        }
    }
    return WriteTga(tga);
}

namespace {

// The set this process links its folders from: written once for this
// process into a folder of its own, or the set a ctest run shares (below).
// "res/" holds the folder's files, the files beside it lie beside "res/".
// Its writers take no input, so every writing gives the same bytes. Each
// file's size and time of change as found: a folder made from the set links
// its files, so a write into one of them in place would change the set
// itself (for every process that shares it).
struct WrittenSet {
    std::unique_ptr<TempDir> own;  // none for the shared set
    std::string path;              // ends in "/"
    std::vector<std::pair<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>>> files;
    std::string res() const { return path + "res"; }

    void Record() {
        namespace fs = std::filesystem;
        files.clear();
        std::error_code ec;
        for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file(ec))
                files.push_back({it->path().string(), {it->file_size(ec), it->last_write_time(ec)}});
    }
    // The first file that is no longer as written and what became of it,
    // or "".
    std::string Changed() const {
        std::error_code ec;
        for (const auto& [path, stamp] : files) {
            if (!std::filesystem::exists(path, ec))
                return path + " is gone: the set was removed while the tests ran";
            if (std::filesystem::file_size(path, ec) != stamp.first || ec ||
                std::filesystem::last_write_time(path, ec) != stamp.second || ec)
                return path + " was written in place through a test's folder (write with testsupport::WriteFile, "
                              "which replaces the file)";
        }
        return "";
    }
};

// Links the files of <from> (a file, or a folder and everything in it)
// into <to>, replacing what is there; copies them where the two lie on
// different file systems. A file already at <to> is removed first, never
// written into: it may itself be a link to <from>'s file.
bool LinkOrCopy(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
    namespace fs = std::filesystem;
    const auto place = [&ec](const fs::path& source, const fs::path& target) {
        fs::remove(target, ec);
        ec.clear();
        fs::create_hard_link(source, target, ec);
        if (ec) {
            ec.clear();
            fs::copy_file(source, target, ec);
        }
        return !ec;
    };
    ec.clear();
    if (!fs::is_directory(from, ec)) return !ec && place(from, to);
    fs::create_directories(to, ec);
    if (ec) return false;
    for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path target = to / fs::relative(it->path(), from, ec);
        if (ec) return false;
        if (it->is_directory(ec)) {
            fs::create_directories(target, ec);
        } else if (!ec && !place(it->path(), target)) {
            return false;
        }
        if (ec) return false;
    }
    return !ec;
}

// Has the sample data program (drivon_sampledata) write the set under
// `folder`, its messages into `log`.
bool RunSampleDataProgram(const std::string& folder, const std::string& log, std::string& error) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = DRIVON_SAMPLEDATA;
    std::string target = folder;
    char* argv[] = {program.data(), target.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &files, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    int status = 0;
    if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    const std::vector<std::uint8_t> said = ReadFile(log);
    error = "the sample data program " + program + " could not write the sample set into " + folder + ": " +
            (spawned != 0 ? std::string(std::strerror(spawned)) : std::string(said.begin(), said.end()));
    return false;
}

} // namespace

// Baking the fonts and packing the archives costs seconds of processor time
// under the sanitizers, and the game tests write the set for every case: the
// first call in a process has the sample data program write it into a
// folder of its own, and every call links that folder's files (copying 7 MB for each of hundreds of cases
// cost minutes of the kernel's time). Under ctest every test process links
// from one set the run writes first (DRIVON_SAMPLE_SET names it; see
// WriteSharedSampleSet), instead of writing its own: tens of processes each
// paid those seconds. A file written into a test's folder must replace the
// link (testsupport::WriteFile does); one written in place changed the set,
// which the next call finds and refuses.
bool WriteSampleData(const std::string& folder, std::string& error) {
    static std::mutex mutex;
    static std::unique_ptr<WrittenSet> written;
    const std::lock_guard<std::mutex> lock(mutex);
    if (written) {
        const std::string changed = written->Changed();
        if (!changed.empty()) {
            error = "the sample set's " + changed;
            written.reset();
            return false;
        }
    }
    if (!written) {
        auto set = std::make_unique<WrittenSet>();
        const char* shared = std::getenv(kSharedSetVariable);
        if (shared && *shared) {
            std::error_code ec;
            set->path = std::filesystem::canonical(shared, ec).string() + "/";
            if (ec || !std::filesystem::is_directory(set->res(), ec)) {
                error = std::string("the shared sample set ") + shared + " (" + kSharedSetVariable + ") is missing";
                return false;
            }
        } else {
            // The writers (FFmpeg's encoders among them) are the sample data
            // program's: this process carries none of their libraries.
            set->own = std::make_unique<TempDir>();
            set->path = set->own->path() + "set/";
            const std::string log = set->own->path() + "sampledata.log";
            if (!RunSampleDataProgram(set->res(), log, error)) return false;
        }
        set->Record();
        written = std::move(set);
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        error = "cannot create " + folder + ": " + ec.message();
        return false;
    }
    if (!LinkOrCopy(written->res(), folder, ec)) {
        error = "cannot write the sample data into " + folder + ": " + ec.message();
        return false;
    }
    fs::directory_iterator besideFolder(written->path, ec);
    if (ec) {
        error = "cannot list " + written->path + ": " + ec.message();
        return false;
    }
    for (const fs::directory_entry& beside : besideFolder) {
        if (!beside.is_regular_file()) continue;
        const std::string name = beside.path().filename().string();
        if (!LinkOrCopy(beside.path(), folder + "/../" + name, ec)) {
            error = "cannot write " + name + " beside " + folder + ": " + ec.message();
            return false;
        }
    }
    return true;
}

namespace {

// The shared set's files as written, one "<size> <time of change> <path>"
// a line, kept beside the link (not in the set, whose files every folder
// links).
std::string SharedSetStamps(const std::string& link) { return link + ".stamps"; }

std::string StampsOf(const std::string& folder) {
    WrittenSet set;
    set.path = folder;
    set.Record();
    std::string text;
    for (const auto& [path, stamp] : set.files)
        text += std::to_string(stamp.first) + " " + std::to_string(stamp.second.time_since_epoch().count()) + " " +
                path + "\n";
    return text;
}

} // namespace

bool PublishSharedSampleSet(const std::string& link, const std::string& folder, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(fs::path(link).parent_path(), ec);
    fs::create_directory_symlink(folder, link, ec);
    if (!ec && !WriteFile(SharedSetStamps(link), StampsOf(folder + "/"))) ec = std::make_error_code(std::errc::io_error);
    if (ec) {
        error = "cannot link " + link + " to " + folder + ": " + ec.message();
        return false;
    }
    return true;
}

bool RemoveSharedSampleSet(const std::string& link, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    bool changed = false;
    if (fs::is_symlink(link, ec)) {
        const fs::path target = fs::read_symlink(link, ec);
        // A test process that wrote into a file of its folder in place
        // changed the set under every other process of the run.
        const std::vector<std::uint8_t> stamps = ReadFile(SharedSetStamps(link));
        if (!ec && std::string(stamps.begin(), stamps.end()) != StampsOf(target.string() + "/")) {
            error = "a file of the shared sample set " + target.string() +
                    " was written in place through a test's folder (write with testsupport::WriteFile, which "
                    "replaces the file)";
            changed = true;
        }
        if (!ec) fs::remove_all(target, ec);
        if (ec) {
            error = "cannot remove the sample set " + target.string() + ": " + ec.message();
            return false;
        }
    }
    fs::remove(SharedSetStamps(link), ec);
    fs::remove_all(link, ec);
    if (ec) {
        error = "cannot remove " + link + ": " + ec.message();
        return false;
    }
    return !changed;
}

} // namespace testsupport
