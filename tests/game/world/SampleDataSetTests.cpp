// The sample data set as the game meets it: every sample track loads through
// the race-loading steps, in every race type of the career's first event,
// without the game logging a file it could not find; every file name a file
// of the set names is in the set; and no base name is in two archives the
// game mounts side by side (members are found by base name).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "zorvex/IDevice.h"
#include "WorldTestSupport.h"
#include "application/Game.h"
#include "data/TrackList.h"
#include "states/ScreenTable.h"
#include "support/GameDataWriters.h"
#include "support/engine/RecordingLogger.h"
#include "ui/hud/Minimap.h"
#include "world/TrackScene.h"
#include "zorvex/io/CZipReader.h"
#include "zorvex/io/IReadFile.h"
#include "zorvex/IDevice.h"

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The name after its last folder separator, lower-cased: how an archive
// mounted without paths and case finds it.
std::string LookupName(const std::string& name) {
    const std::size_t slash = name.find_last_of("/\\");
    return Lower(slash == std::string::npos ? name : name.substr(slash + 1));
}

// The lines of a log that tell of a file the game looked for and did not find.
std::vector<std::string> MissingFileLines(const std::vector<std::string>& lines) {
    std::vector<std::string> missing;
    for (const std::string& line : lines) {
        const std::string lower = Lower(line);
        for (const char* sign : {"missing", "cannot open", "not found", "could not", "refused"})
            if (lower.find(sign) != std::string::npos) {
                missing.push_back(line);
                break;
            }
    }
    return missing;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

class SampleTrackLoadTest : public gametest::GameKitTest {
protected:
    void SetUp() override {
        gametest::GameKitTest::SetUp();
        ClearStateTables();
        SetLocalRaceFlag(false);
    }
    void TearDown() override {
        kit.game().UnloadScene();
        SetLocalRaceFlag(false);
        ResetStateTables();
        gametest::GameKitTest::TearDown();
    }
    // Loads the track scene of the track through every step and the race's
    // minimap; the lines logged meanwhile (engine log, standard output and
    // error).
    std::vector<std::string> LoadLogging(int trackId, int raceType) {
        Game& game = kit.game();
        testsupport::RecordingLogger log;
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        game.SetRaceType(raceType);
        game.SetOpponentCount(5);
        const int row = game.GetTrackList()->FindTrack(trackId);
        game.SetSelectedTrack(row);
        GetCurrentScreenRow()->sceneName = "TRACK_SCENE";
        game.LoadScene();
        auto& track = static_cast<TrackScene&>(*game.GetScene());
        int step = 0;
        bool done = false;
        for (int guard = 0; guard < 2000 && !done; ++guard) done = track.Load(step);
        if (Minimap* minimap = game.GetMinimap()) minimap->Load(row);
        game.UnloadScene();
        std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());
        for (const std::string& line : Lines(testing::internal::GetCapturedStderr())) lines.push_back(line);
        for (const auto& entry : log.entries) lines.push_back(entry.text);
        if (!done) lines.push_back("the load did not finish");
        return lines;
    }
};

TEST_F(SampleTrackLoadTest, EveryTrackLoadsInTheFirstCareerEventsRaceTypesWithoutAMissingFile) {
    const testsupport::CareerEventFile first = testsupport::SampleCareer().front();
    std::set<int> raceTypes = {first.race.raceType};
    for (const testsupport::CareerRaceFields& race : first.subEvents) raceTypes.insert(race.raceType);
    ASSERT_GT(raceTypes.size(), 1u);
    // Track and race type -> the lines telling of missing files.
    std::map<std::string, std::vector<std::string>> missing;
    for (int raceType : raceTypes) {
        for (std::size_t row = 0; row < testsupport::TrackFileNames().size(); ++row) {
            const int trackId = testsupport::SampleTrackValues(static_cast<int>(row) + 1)[0];
            const std::vector<std::string> lines = MissingFileLines(LoadLogging(trackId, raceType));
            if (!lines.empty())
                missing[testsupport::TrackFileNames()[row] + " race type " + std::to_string(raceType)] = lines;
        }
    }
    EXPECT_EQ(missing, (std::map<std::string, std::vector<std::string>>{}));
}

// The rules the sample data set gives each race, as the game sets a race
// up from it: a free race of every type the race-type page offers on every
// sample track, and every career event. Each leaves the player time to
// drive: at least one lap; a time attack's and a beat 'em all's medal times
// rising and the bronze time (their end) at least half a minute; a drift's
// time limit at least half a minute and its point goals falling; a beat 'em
// all asking for a take-down; a last man standing's eliminations at least
// ten seconds apart.
std::vector<std::string> RuleFaults(const Game& game, int raceType) {
    std::vector<std::string> faults;
    const RaceParameters& p = game.GetRaceParameters();
    if (game.GetLapCount() < 1) faults.push_back("laps " + std::to_string(game.GetLapCount()));
    switch (raceType) {
    case ERACETYPE_TIMEATTACK:
    case ERACETYPE_BEATEMALL:
        if (!(0 < p.goalA && p.goalA < p.goalB && p.goalB < p.goalC && p.goalC >= 30))
            faults.push_back("medal times " + std::to_string(p.goalA) + "/" + std::to_string(p.goalB) + "/" +
                             std::to_string(p.goalC));
        if (raceType == ERACETYPE_BEATEMALL && p.count < 1) faults.push_back("take-downs " + std::to_string(p.count));
        break;
    case ERACETYPE_DRIFT:
        if (p.timeValue < 30) faults.push_back("time limit " + std::to_string(p.timeValue));
        if (!(p.goalA > p.goalB && p.goalB > p.goalC && p.goalC > 0))
            faults.push_back("point goals " + std::to_string(p.goalA) + "/" + std::to_string(p.goalB) + "/" +
                             std::to_string(p.goalC));
        break;
    case ERACETYPE_LAST_MAN:
        if (p.valueD < 10 || p.valueE < 10)
            faults.push_back("eliminations " + std::to_string(p.valueD) + "/" + std::to_string(p.valueE));
        break;
    default:
        break;
    }
    return faults;
}

using SampleRaceRulesTest = gametest::GameKitTest;

TEST_F(SampleRaceRulesTest, EveryFreeRaceAndCareerEventLeavesThePlayerTimeToDrive) {
    Game& game = kit.game();
    std::map<std::string, std::vector<std::string>> faults;
    for (std::size_t row = 0; row < testsupport::TrackFileNames().size(); ++row) {
        const int trackId = testsupport::SampleTrackValues(static_cast<int>(row) + 1)[0];
        for (ERaceType type : {ERACETYPE_NORMAL, ERACETYPE_DRAG, ERACETYPE_TIMEATTACK, ERACETYPE_DRIFT,
                               ERACETYPE_BEATEMALL, ERACETYPE_LAST_MAN}) {
            game.SetSelectedTrack(game.GetTrackList()->FindTrack(trackId));
            game.SetRaceType(type);
            const std::vector<std::string> found = RuleFaults(game, type);
            if (!found.empty())
                faults[testsupport::TrackFileNames()[row] + " race type " + std::to_string(type)] = found;
        }
    }
    const CareerList career = game.GetCareer();
    ASSERT_FALSE(career.empty());
    for (std::size_t e = 0; e < career.size(); ++e) {
        std::vector<RaceRecord> races = career[e].subEvents;
        races.insert(races.begin(), career[e].record);
        for (std::size_t r = 0; r < races.size(); ++r) {
            game.StartCareerEvent(races[r]);
            const std::vector<std::string> found = RuleFaults(game, races[r].raceType);
            if (!found.empty())
                faults["career event " + std::to_string(e) + " race " + std::to_string(r) + " race type " +
                       std::to_string(races[r].raceType)] = found;
        }
    }
    EXPECT_EQ(faults, (std::map<std::string, std::vector<std::string>>{}));
}

// ---- the files of the set -----------------------------------------------------------------

// The characters a file name of the set is made of.
bool IsNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == '/' || c == '\\';
}

// The file names a file's bytes hold: runs of name characters that end in
// one of the set's file kinds.
std::vector<std::string> NamedFiles(const std::uint8_t* bytes, std::size_t size) {
    static const std::string_view kKinds[] = {".tga", ".png", ".jpg", ".bdae", ".vsh", ".fsh",
                                              ".xml", ".bsprite", ".wav", ".ogg", ".bin"};
    // The set's files are megabytes of mostly binary bytes: a run is only
    // copied out once it is known to end in a kind.
    const auto endsIn = [&](std::size_t begin, std::size_t end, std::string_view kind) {
        if (end - begin <= kind.size()) return false;
        for (std::size_t k = 0; k < kind.size(); ++k)
            if (std::tolower(bytes[end - kind.size() + k]) != kind[k]) return false;
        const char before = static_cast<char>(bytes[end - kind.size() - 1]);
        return before != '/' && before != '\\';
    };
    std::vector<std::string> names;
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i < size && IsNameCharacter(static_cast<char>(bytes[i]))) continue;
        // Every kind starts with its dot.
        const auto dotAt = [&](std::size_t back) { return i - begin > back && bytes[i - back] == '.'; };
        if (dotAt(4) || dotAt(5) || dotAt(8))
            for (std::string_view kind : kKinds)
                if (endsIn(begin, i, kind)) {
                    names.emplace_back(bytes + begin, bytes + i);
                    break;
                }
        begin = i + 1;
    }
    return names;
}

std::vector<std::uint8_t> ReadAll(zorvex::io::IReadFile* file) {
    std::vector<std::uint8_t> bytes;
    if (!file) return bytes;
    const std::int32_t size = file->getSize();
    if (size > 0 && file->seek(0)) {
        bytes.resize(static_cast<std::size_t>(size));
        bytes.resize(static_cast<std::size_t>(std::max(0, file->read(bytes.data(), static_cast<std::uint32_t>(size)))));
    }
    file->drop();
    return bytes;
}

// What the set holds: the lookup names of each archive's members, the loose
// files' lookup names, and every file name a file names (with the file
// naming it).
struct SetContents {
    std::map<std::string, std::set<std::string>> members;  // archive -> lookup names
    std::set<std::string> looseFiles;
    std::vector<std::pair<std::string, std::string>> references;  // (named file, naming file)
};

class SetReader {
public:
    explicit SetReader(zorvex::io::IFileSystem& fs) : m_fs(fs) {}

    void AddFile(const std::string& where, const std::vector<std::uint8_t>& bytes) {
        // A zip inside a file (a track's main scene with its texture list)
        // is read as an archive of its own.
        static const std::uint8_t kZip[] = {'P', 'K', 3, 4};
        const auto zip = std::search(bytes.begin(), bytes.end(), std::begin(kZip), std::end(kZip));
        if (zip != bytes.end()) {
            // Read in place: `bytes` outlives the archive.
            std::uint8_t* inner = const_cast<std::uint8_t*>(&*zip);
            zorvex::io::IReadFile* file = m_fs.createMemoryReadFile(
                inner, static_cast<std::int32_t>(bytes.end() - zip), where.c_str(), false);
            AddArchive(where, new zorvex::io::CZipReader(file, true, true), nullptr);
            if (file) file->drop();
        }
        // What lies before the zip names files in its own right.
        if (LookupName(where) == "dependancies.txt") {
            for (const std::string& line : Lines(std::string(bytes.begin(), bytes.end()))) {
                std::string name = line;
                name.erase(std::remove(name.begin(), name.end(), '\r'), name.end());
                if (!name.empty()) contents.references.emplace_back(name, where);
            }
            return;
        }
        for (const std::string& name : NamedFiles(bytes.data(), static_cast<std::size_t>(zip - bytes.begin())))
            contents.references.emplace_back(name, where);
    }

    // Reads every member of the archive and drops it; `members` (when given)
    // gets their lookup names.
    void AddArchive(const std::string& where, zorvex::io::CZipReader* zip, std::set<std::string>* members) {
        for (std::uint32_t i = 0; i < zip->getFileCount(); ++i) {
            const std::string name = zip->getFileInfo(i)->zipFileName.c_str();
            if (members) members->insert(LookupName(name));
            AddFile(where + ":" + name, ReadAll(zip->openFileByIndex(static_cast<std::int32_t>(i))));
        }
        zip->drop();
    }

    SetContents contents;

private:
    zorvex::io::IFileSystem& m_fs;
};

class SampleDataFilesTest : public gametest::GameKitTest {
protected:
    // Reads the set the kit wrote: the resource folder and the files beside it.
    SetContents Read() {
        namespace fs = std::filesystem;
        SetReader reader(*kit.game().GetDevice()->getFileSystem());
        const fs::path folder = kit.folder();
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file()) continue;
            const std::string relative = fs::relative(entry.path(), folder).generic_string();
            if (relative.rfind("saves/", 0) == 0) continue;
            if (Lower(entry.path().extension().string()) == ".zip") {
                reader.AddArchive(relative, new zorvex::io::CZipReader(entry.path().string().c_str(), true, true),
                                  &reader.contents.members[relative]);
            } else {
                reader.contents.looseFiles.insert(LookupName(relative));
                reader.AddFile(relative, testsupport::ReadFile(entry.path().string()));
            }
        }
        return reader.contents;
    }
};

TEST_F(SampleDataFilesTest, EveryNamedFileIsInTheSetAndNoBaseNameIsInTwoArchivesMountedTogether) {
    const SetContents set = Read();
    ASSERT_TRUE(set.members.count("res/Car.zip"));
    ASSERT_TRUE(set.members.count("res/Track/Rio.zip"));

    std::set<std::string> present = set.looseFiles;
    for (const auto& [archive, names] : set.members) present.insert(names.begin(), names.end());
    std::set<std::string> missing;
    for (const auto& [name, namingFile] : set.references)
        if (!present.count(LookupName(name))) missing.insert(name + " (named by " + namingFile + ")");
    EXPECT_EQ(missing, std::set<std::string>{});

    // The archives in the resource folder are mounted together; a track's
    // archive joins them while the track loads.
    std::map<std::string, std::set<std::string>> holders;
    for (const auto& [archive, names] : set.members)
        if (archive.rfind("res/Track/", 0) != 0)
            for (const std::string& name : names) holders[name].insert(archive);
    std::set<std::string> twice;
    for (const auto& [name, archives] : holders)
        if (archives.size() > 1) twice.insert(name + " in " + *archives.begin() + " and " + *archives.rbegin());
    for (const auto& [archive, names] : set.members)
        if (archive.rfind("res/Track/", 0) == 0)
            for (const std::string& name : names)
                if (holders.count(name)) twice.insert(name + " in " + archive + " and " + *holders[name].begin());
    EXPECT_EQ(twice, std::set<std::string>{});
}

} // namespace
