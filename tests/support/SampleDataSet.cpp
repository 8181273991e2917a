#include "support/SampleData.h"
#include "support/EngineEffectFiles.h"
#include "support/FontBaker.h"
#include "support/GameDataWriters.h"
#include "support/GarageSceneData.h"
#include "support/ImageFileWriters.h"
#include "support/MenuSpriteRequirements.h"
#include "support/MovieWriter.h"
#include "support/NameTableWriter.h"
#include "support/RenderSampleData.h"
#include "support/SampleTexts.h"
#include "support/SoundPackWriter.h"
#include "support/SpriteSheetWriter.h"
#include "support/TestSupport.h"
#include "support/TrackSampleScenes.h"
#include "support/ZipWriter.h"

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <mutex>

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

// Writes every file of the set: under `folder`, and the cursor image beside it.
bool WriteSampleDataFiles(const std::string& folder, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = "cannot create " + folder + ": " + ec.message();
        return false;
    }
    if (!WriteGameDataSample(folder, error)) return false;
    if (!WriteFile(folder + "/trafficTextures.zip", TrafficTexturesArchive())) {
        error = "cannot write " + folder + "/trafficTextures.zip";
        return false;
    }
    if (!WriteEngineEffectFiles(folder, error)) return false;
    // The engine's effect files in "Zorvex.zip" too: a scene in a folder
    // (the car interiors, the objects) names them beside itself and finds
    // them there by base name.
    ZipWriter engineFiles;
    for (const auto& [name, bytes] : EngineEffectFileList()) engineFiles.addDeflated(name, bytes);
    if (!engineFiles.writeTo(folder + "/Zorvex.zip")) {
        error = "cannot write " + folder + "/Zorvex.zip";
        return false;
    }
    if (!WriteRenderSampleData(folder, error)) return false;
    if (!WriteGarageSceneSample(folder, error)) return false;
    // The file-name table the game registers at start-up; without entries
    // every resource keeps its own name.
    if (!NameTableWriter().writeTo(folder + "/file000000.dat", NameTableWriter::GameKey())) {
        error = "cannot write " + folder + "/file000000.dat";
        return false;
    }
    // The sound pack and its sound files in the "Audio" folder.
    if (!WriteFile(folder + "/Audio/sounds.xml", GameSoundPack())) {
        error = "cannot write " + folder + "/Audio/sounds.xml";
        return false;
    }
    for (const auto& [name, bytes] : GameSoundFiles())
        if (!WriteFile(folder + "/Audio/" + name, bytes)) {
            error = "cannot write " + folder + "/Audio/" + name;
            return false;
        }
    // The string tables: nine languages and the identifiers.
    ZipWriter strings;
    for (std::size_t i = 0; i < BarWriter::kLanguageFiles.size(); ++i)
        strings.addDeflated(BarWriter::kLanguageFiles[i], SampleTexts(static_cast<int>(i) + 1).bytes());
    strings.addDeflated(BarWriter::kIdFile, BarWriter::Identifiers().bytes());
    if (!strings.writeTo(folder + "/strings.zip")) {
        error = "cannot write " + folder + "/strings.zip";
        return false;
    }
    // The publisher logo (frame 0 shows the whole picture), the loading
    // screen's splashes and animation, the HUD and the storyboards.
    ZipWriter sprites;
    sprites.addStored("Sprites/solvane_logo.bsprite", SpriteSheetWriter::WholePicture(256, 128).bytes());
    sprites.addDeflated("Sprites/solvane_logo.tga", SheetPictureTga(256, 128));
    for (const auto& [name, bytes] : LoadingScreenFiles()) sprites.addDeflated(name, bytes);
    for (const auto& [name, bytes] : HudInterfaceFiles()) sprites.addDeflated(name, bytes);
    for (const auto& [name, bytes] : StoryboardFiles()) sprites.addDeflated(name, bytes);
    if (!sprites.writeTo(folder + "/Sprites.zip")) {
        error = "cannot write " + folder + "/Sprites.zip";
        return false;
    }
    // The menus' nine sprite sets as files of their own, so that a test's
    // sheet written under the same name takes their place.
    for (const auto& [name, bytes] : MenuSpriteSetFiles())
        if (!WriteFile(folder + "/" + name, bytes)) {
            error = "cannot write " + folder + "/" + name;
            return false;
        }
    // The online configuration, in the application's folder: the game's id
    // on the online services, and the lobby's parameter set: five parameters
    // of type 1 (a room's track, race type, two more and its car class).
    if (!WriteFile(folder + "/../oconf.bar",
                   std::string("QGI: 1234\nGAME_PARAM_COUNT: 5\nGAME_PARAM_TYPE: 1|1|1|1|1\n"))) {
        error = "cannot write " + folder + "/../oconf.bar";
        return false;
    }
    // The fonts, baked from DejaVu Sans.
    ZipWriter fonts;
    for (const auto& [name, bytes] : GameFontFiles()) fonts.addDeflated(name, bytes);
    if (!fonts.writeTo(folder + "/Fonts.zip")) {
        error = "cannot write " + folder + "/Fonts.zip";
        return false;
    }
    // The intro movie the shell plays before the game starts.
    const std::vector<std::uint8_t>& movie = IntroMovieFile();
    if (movie.empty() || !WriteFile(folder + "/LOGO_Quorvel_1280x720.mov", movie)) {
        error = "cannot write the intro movie into " + folder;
        return false;
    }
    if (!WriteFile(folder + "/../file287767.dat", CursorImageFile())) {
        error = "cannot write the cursor image beside " + folder;
        return false;
    }
    return true;
}

// The set this process links its folders from: written once in this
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
    // The first file that is no longer as written, or "".
    std::string Changed() const {
        std::error_code ec;
        for (const auto& [path, stamp] : files)
            if (std::filesystem::file_size(path, ec) != stamp.first || ec ||
                std::filesystem::last_write_time(path, ec) != stamp.second || ec)
                return path;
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

} // namespace

// Baking the fonts and packing the archives costs seconds of processor time
// under the sanitizers, and the game tests write the set for every case: the
// first call in a process writes it into a folder of its own, and every call
// links that folder's files (copying 7 MB for each of hundreds of cases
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
            error = "the sample set's " + changed + " was written in place through a test's folder "
                    "(write with testsupport::WriteFile, which replaces the file)";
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
            set->own = std::make_unique<TempDir>();
            set->path = set->own->path();
            if (!WriteSampleDataFiles(set->res(), error)) return false;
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

bool WriteSharedSampleSet(const std::string& link, std::string& error) {
    namespace fs = std::filesystem;
    // What an earlier run left (changed or not) goes first.
    RemoveSharedSampleSet(link, error);
    error.clear();
    std::error_code ec;
    if (fs::exists(fs::symlink_status(link, ec))) {
        error = "cannot remove the earlier sample set at " + link;
        return false;
    }
    std::string pattern = (fs::temp_directory_path() / "drivon-sample-set-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        error = "cannot make a folder " + pattern;
        return false;
    }
    // Written by this process itself, never linked from another set.
    unsetenv(kSharedSetVariable);
    if (!WriteSampleData(pattern + "/res", error)) {
        fs::remove_all(pattern, ec);
        return false;
    }
    fs::create_directories(fs::path(link).parent_path(), ec);
    fs::create_directory_symlink(pattern, link, ec);
    if (!ec && !WriteFile(SharedSetStamps(link), StampsOf(pattern + "/"))) ec = std::make_error_code(std::errc::io_error);
    if (ec) {
        error = "cannot link " + link + " to " + pattern + ": " + ec.message();
        fs::remove_all(pattern, ec);
        return false;
    }
    return true;
}

} // namespace testsupport
