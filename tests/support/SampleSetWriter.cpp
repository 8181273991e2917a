#include "support/SampleSetWriter.h"
#include "support/EngineEffectFiles.h"
#include "support/FontBaker.h"
#include "support/GameDataWriters.h"
#include "support/GamePictures.h"
#include "support/GarageSceneData.h"
#include "support/ImageFileWriters.h"
#include "support/MenuSpriteRequirements.h"
#include "support/MovieWriter.h"
#include "support/NameTableWriter.h"
#include "support/RenderSampleData.h"
#include "support/SampleData.h"
#include "support/SampleTexts.h"
#include "support/SoundPackWriter.h"
#include "support/SpriteSheetWriter.h"
#include "support/TestSupport.h"
#include "support/TrackSampleScenes.h"
#include "support/ZipWriter.h"

#include <cstdlib>
#include <filesystem>

namespace testsupport {

bool WriteSampleSetFiles(const std::string& folder, std::string& error) {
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
    sprites.addStored("Sprites/solvane_logo.bsprite",
                      SpriteSheetWriter::WholePicture(studiologo::kWidth, studiologo::kHeight).bytes());
    sprites.addDeflated("Sprites/solvane_logo.tga", StudioLogoPictureTga());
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
    if (!WriteSampleSetFiles(pattern + "/res", error) || !PublishSharedSampleSet(link, pattern, error)) {
        fs::remove_all(pattern, ec);
        return false;
    }
    return true;
}


} // namespace testsupport
