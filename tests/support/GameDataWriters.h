#pragma once
// Writers of the game's own data and save files, byte by byte: the player
// save "profile1.sav", the sectioned container of .car, .traffic and .track
// files, the career file "Career/Career.bin" and the per-track archives.
// Shared by the tests and by the sample data set.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// ---- profile1.sav -----------------------------------------------------------

// Every field of the 802-byte save file, in file order. The defaults are
// those of a fresh record written on first start (signature 50, a 1024x768
// full-screen window, car 0 owned, tracks of rows 0 and 1 unlocked).
struct ProfileFile {
    std::int32_t version = 18;
    std::int32_t trackCount = 10;
    std::int32_t carCount = 15;
    std::int32_t careerSignature = 50;
    std::string playerName = "John Doe";  // written into 16 bytes, cut to 16
    std::int32_t reservedValue = 0;
    std::int32_t completionPercent = 0;
    std::int32_t language = 1;
    std::uint8_t languageUnknown = 0;
    std::int32_t speedUnit = 0;
    float masterVolume = 0.7f;
    float volumeMask2 = 1.0f;
    float spareVolume = 1.0f;
    float volumeMask5FFF4 = 1.0f;
    float volumeMask20008 = 0.85f;
    std::int32_t settingsSlot0 = 0;
    std::int32_t settingsSlot1 = 0;
    float settingsSlot3 = 50.0f;
    std::array<std::uint8_t, 6> oneTimeFlags{};
    float fullScreen = 1.0f;
    std::int32_t windowWidth = 1024;
    std::int32_t windowHeight = 768;
    std::uint8_t questionFlag = 0;
    // Progress block.
    std::int32_t careerPoints = 0;
    std::int32_t cash = 0;
    std::int32_t selectedCar = 0;
    std::array<std::uint8_t, 50> medals{};
    std::array<std::uint8_t, 50> availability{};
    std::array<std::int32_t, 11> bonusCounts{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::int32_t activeBonus = -1;
    // Unlock block.
    std::array<std::uint8_t, 10> trackUnlocked{1, 1};
    std::array<std::uint8_t, 15> carOwned{1};
    // Earnings block.
    std::uint32_t totalEarned = 0;
    std::array<std::uint8_t, 16> raceStats{};
    std::array<std::uint32_t, 8> bestTimes{};
    // Car upgrades: 15 groups of 17 bytes (car 11 has bytes 3 to 8 set).
    std::array<std::array<std::uint8_t, 17>, 15> carUpgrades = DefaultUpgrades();
    std::array<std::uint8_t, 24> achievements{};
    std::uint8_t frontEndFlag = 0;
    std::array<std::uint8_t, 24> achievementShown{};
    std::array<std::uint8_t, 24> achievementSound{};
    std::array<std::int32_t, 16> keyBindings{38, 40, 37, 39, 86, 32, 66, 37, 39, 67, 38, 40, 87, 83, 65, 68};
    std::array<std::int32_t, 14> gamepadBindings{1, 2, 16, 12, 20, 21, 25, 0, 24, 4, 5, 3, 5, 4};
    // The last nine bytes.
    std::int32_t trailerWidth = 1024;
    std::int32_t trailerHeight = 768;
    std::uint8_t trailerFullScreen = 0;

    static std::array<std::array<std::uint8_t, 17>, 15> DefaultUpgrades();
};

// The 802 bytes of a save file.
std::vector<std::uint8_t> ProfileFileBytes(const ProfileFile& profile);

// The online services' saved login ("profile.sav"): the player's name (its
// first 32 bytes), no password, not remembered. The name a machine gives
// itself on the local network is the saved login's.
std::vector<std::uint8_t> SavedLoginBytes(const std::string& name);

// Offsets of the blocks in the save file.
struct ProfileOffsets {
    static constexpr std::size_t kProgress = 108;
    static constexpr std::size_t kUnlocks = 268;
    static constexpr std::size_t kEarnings = 293;
    static constexpr std::size_t kUpgrades = 345;
    static constexpr std::size_t kAchievements = 600;
    static constexpr std::size_t kBindings = 673;
    static constexpr std::size_t kTrailer = 793;
    static constexpr std::size_t kFileSize = 802;
};

// ---- sectioned container ------------------------------------------------------

// A container: a uint16 count, 6-byte index entries (offset from the end of
// the index, 2 unused bytes) and the sections one after the other.
// lastSection (when 0 or more) is written physically last.
std::vector<std::uint8_t> SectionedFileBytes(const std::vector<std::vector<std::uint8_t>>& sections,
                                             int lastSection = -1);

// A values section: a count byte (47) and the values, padded with zeros to 47.
std::vector<std::uint8_t> ValuesSectionBytes(const std::vector<std::int32_t>& values);

// A texts section: an unused int32, then 20 entries (group 0 item 0, group 0
// item 1, group 1 item 0, ...); an empty text is written as length 0.
std::vector<std::uint8_t> TextsSectionBytes(const std::vector<std::string>& texts);

// ---- .car and .traffic ----------------------------------------------------------

struct CarFile {
    std::int32_t id = 1;
    std::int32_t carClass = 0;   // column 11
    std::int32_t soundKind = 0;  // column 8
    std::int32_t price = 0;      // column 5: what the garage asks for the car
    std::vector<std::pair<int, std::int32_t>> otherValues;  // (column, value) of other columns
    std::string shortName;   // texts group 0 item 0
    std::string displayName; // texts group 1 item 1
    // Sections 1 to 4 (physics, table, model, paint) as the car code reads them.
    std::array<std::vector<std::uint8_t>, 4> bodySections{};
};

// The column of the car table holding the number of colour rows (the sample
// cars have 4).
constexpr int kCarColourCountColumn = 16;
// Colour row i (0 to 9) of a car: colour 1 in column 17 + 2i, colour 2 in
// column 18 + 2i, the specular colour in column 37 + i, each 0xRRGGBB.
struct CarColourRow {
    std::int32_t colour1 = 0, colour2 = 0, specular = 0;
};
// Colour row i (0 to 9) of sample car `entry`: colour 1 a body colour of ten
// (red, blue, yellow, green, orange, purple, white, teal, silver, black;
// row i of car e takes the (i + 3e)-th, wrapping, so every car starts from
// its own colour), colour 2 a stripe colour standing out on it, specular
// grey 100 + 10i.
CarColourRow SampleCarColourRow(int row, int entry = 0);
// The values of a car table row's colour columns (16 to 46).
std::vector<std::pair<int, std::int32_t>> CarColourColumns(int count, const std::vector<CarColourRow>& rows);

// A car's paint section (section 4): image names by index, decal slots,
// layer records and groups of records, in the section's byte layout.
struct CarPaintSlot {
    std::uint8_t image = 0;
    std::int16_t x = 0, y = 0, width = 0, height = 0;
};
struct CarPaintRecord {
    int slot = 0;              // low byte, bits 8-9 into the flag byte's bits 6-7
    std::int16_t x = 0, y = 0;
    std::uint8_t flags = 0;    // bit 0 mirror, bit 1 flip, bit 2 rotate
};
struct CarPaintGroup {
    std::uint8_t count = 0;
    std::uint16_t first = 0;
};
struct CarPaintSection {
    std::vector<std::pair<std::string, std::uint32_t>> images; // name, index
    std::vector<CarPaintSlot> slots;
    std::vector<CarPaintRecord> records;
    std::vector<CarPaintGroup> groups;
};
std::vector<std::uint8_t> CarPaintSectionBytes(const CarPaintSection& paint);
// The six sections of a .car file; a model section is written physically last.
std::vector<std::uint8_t> CarFileBytes(const CarFile& car);
// The three sections of a .traffic file (physics, table, model).
std::vector<std::uint8_t> TrafficFileBytes(const std::array<std::vector<std::uint8_t>, 3>& sections = {});

// ---- car dynamics sections (.car sections 1 and 2, .traffic sections 0 and 1) ----

// A parameter section: the count byte (the word count unless given), then the
// words little-endian.
std::vector<std::uint8_t> CarParameterSectionBytes(const std::vector<std::uint32_t>& words, int countByte = -1);
// A torque section: the count byte, then one int32 torque per 100 rpm from
// 1000 rpm.
std::vector<std::uint8_t> TorqueSectionBytes(const std::vector<std::int32_t>& torque);
// A value as 20.12 fixed point.
std::uint32_t FixedWord(double value);

// The tuning of a car by name, as the 117 raw words of its parameter section
// hold it (most as 20.12 fixed point, the counts, rpm, ms, kg, box sizes in
// hundredths and torques as integers).
struct CarTuning {
    double bodyLength = 4.4, bodyWidth = 1.9, wheelbase = 2.6, frontTrack = 1.6, rearTrack = 1.6;
    double frontWeightShare = 0.52, cgHeight = 0.5;
    std::int32_t mass = 1400;
    double airDrag = 0.4, rollingDrag = 12.0, engineBraking = 0.02;
    std::int32_t steerRollSpeed = 120;
    std::int32_t upgradeTorque = 0;
    std::array<std::int32_t, 3> upgradeTorqueLevels{20, 40, 60};
    double frontDownforce = 0.05, rearDownforce = 0.05;
    // Collision box, hundredths of a metre.
    std::int32_t boxFront = 230, boxWidth = 190, boxRear = 230, boxHeight = 140;
    std::array<double, 4> steerAngle{35, 20, 10, 6};
    std::array<double, 3> steerSpeed{50, 100, 200};
    std::array<double, 4> driftSteerAngle{40, 30, 20, 15};
    double frontTyreGrip = 1.0, rearTyreGrip = 1.0;
    // Asphalt, grass, sand, brick, snow, ice, mud.
    std::array<double, 7> gripExponent{0.5, 1.0, 1.2, 0.7, 1.5, 2.0, 1.0};
    double longLoadGain = 0.3, latLoadGain = 0.4;
    std::int32_t brakeTorque = 3400;
    double brakeFrontShare = 0.6;
    // Grass, sand, brick/apron, snow, ice, mud.
    std::array<double, 6> frontSurfaceGrip{0.7, 0.6, 0.9, 0.5, 0.3, 0.6};
    std::array<double, 6> rearSurfaceGrip{0.7, 0.6, 0.9, 0.5, 0.3, 0.6};
    // Grass, sand, brick, snow, ice, thick snow, mud.
    std::array<double, 7> surfaceDrag{3, 5, 1, 4, 0.5, 8, 6};
    // A charge adds more than the strongest catch-up push of a computer car
    // (300), which the cars far ahead of the player keep all race on the
    // sample circuit, where no car nears its top speed: the nitro is the
    // player's way to close on them.
    std::int32_t nitroTorque = 400;
    // Drive-force factors at 0, s1 and s2 km/h, then s1 and s2.
    std::array<double, 5> coastCurve{1.0, 1.0, 0.8, 100, 250};
    // Heave bounds and the bump limits in hundredths of a metre.
    double heaveMin = 5, heaveMax = 5, heaveStiffness = 1, heaveDamping = 10;
    double bumpStiffness = 150, bumpDamping = 3, landingBump = 6, bumpUpperLimit = 6;
    std::int32_t maxRpm = 7000, overRevRpm = 6500, shiftRpmDrop = 3000;
    std::int32_t gearCount = 6, shiftTime = 250;
    // 0 all-wheel, 1 front-wheel, 2 rear-wheel drive.
    std::int32_t driveType = 2;
    double driveEfficiency = 0.9;
    // Reverse, then gears 1 to 7.
    std::array<double, 8> gearRatio{3.2, 3.5, 2.3, 1.7, 1.3, 1.05, 0.85, 0};
    double finalDrive = 3.7, nitroFinalDrive = 2.5, wheelRadius = 0.33, wheelMass = 300;
    double frontDriveShare = 0.4, frontDriveShareFrontSlip = 0.2, frontDriveShareRearSlip = 0.6;
};
// The 117 raw words of a tuning.
std::vector<std::uint32_t> CarParameterWords(const CarTuning& tuning);
// A torque curve rising to `peak` at 4500 rpm, one entry per 100 rpm from
// 1000 rpm to one entry past maxRpm.
std::vector<std::int32_t> SampleTorqueTable(std::int32_t peak, std::int32_t maxRpm);
// The sample set's tunings: a race car and a traffic car.
CarTuning SampleRaceCarTuning();
CarTuning SampleTrafficCarTuning();

// File names of the game's car and traffic tables, in table order.
const std::vector<std::string>& CarFileNames();
// The sample set's car of that table entry (0 to 14): id entry + 1, class
// entry mod 3, its sound kind, a price of $10,000 + $5,000 x entry, names
// from the file name, the race-car tuning and torque, the embedded model
// section, an empty paint section and ten colour rows of which four are
// counted.
CarFile SampleCarFile(int entry);
const std::vector<std::string>& TrafficFileNames();

// ---- Career/Career.bin -------------------------------------------------------------

struct CareerRaceFields {
    std::int32_t trackId = 1;
    std::int32_t raceType = 0;
    std::int32_t localFlag = 0;
    std::int32_t raceParam1 = 0;
    std::int32_t raceParam2 = 0;
    std::int32_t raceParam3 = 0;
    std::int32_t raceParam4 = 0;
    std::int32_t typeParam = 0;
    std::int32_t value1 = 0;
    std::int32_t value2 = 0;
    std::int32_t value3 = 0;
};

struct CareerEventFile {
    std::array<std::int32_t, 6> eventValues{};  // event values 1 to 6
    CareerRaceFields race;
    std::vector<CareerRaceFields> subEvents;
};

// Event count, then per event: sub-event count, event values 1, 2, 5, 6, 3,
// 4, track id, race type, local flag, race parameters 1 to 4, type
// parameter, value 2, value 1, value 3; then per sub-event: track id, race
// type, local flag, race parameters 1 to 4, type parameter, value 2, value 1,
// value 3. All int32 little-endian.
std::vector<std::uint8_t> CareerFileBytes(const std::vector<CareerEventFile>& events);

// The shipped career's shape: 10 events of 4 sub-events, each event's laps
// and goals as SampleGoalsFor gives them for its race type.
std::vector<CareerEventFile> SampleCareer();

// ---- .track files and track archives --------------------------------------------------

// A .track file: a container whose section 0 is a count byte and 30 int32
// values. With a main scene it has sections 1 and 2 too, the level objects of
// both directions (`levelSection`, or when that is empty a 2-byte header and
// a count of 0), and section 3, the main scene's bytes.
std::vector<std::uint8_t> TrackFileBytes(const std::array<std::int32_t, 30>& values,
                                         const std::vector<std::uint8_t>& mainScene = {},
                                         const std::vector<std::uint8_t>& levelSection = {});
struct BdaeFile;

// The track's archive: a zip holding the .track file under its name and the
// track's main, collision and "Extra" scenes (support/TrackSampleScenes.h).
// A full track's .track file also carries its main scene as section 3 (a zip
// of the scene and its "dependancies.txt"), and the archive the scene's
// textures and the sky box "<stem>_skybox.bdae"; `mainSection` replaces
// the sample main section. A full sample track with level objects
// (SampleTrackLevelObjects) carries them in both level sections and its
// level scripts in the archive.
std::vector<std::uint8_t> TrackArchiveBytes(const std::string& trackFileName,
                                            const std::array<std::int32_t, 30>& values, bool fullTrack = false,
                                            const BdaeFile* mainSection = nullptr);
// What a sample race of one race type asks of the player, sized for the
// sample circuit (a lap of about 730 m): the laps, the gold, silver and
// bronze goals (seconds for a time attack and a beat 'em all, whose bronze
// time is also its time limit; points for a drift), the drift's time limit in
// seconds, the beat 'em all's take-down count and the last man standing's
// two elimination intervals in seconds.
struct SampleRaceGoals {
    std::int32_t laps = 3;
    std::array<std::int32_t, 3> goals{};
    std::int32_t timeLimit = 0;
    std::int32_t takedowns = 0;
    std::array<std::int32_t, 2> eliminationIntervals{};
};
SampleRaceGoals SampleGoalsFor(int raceType);

// The sample tracks' values: the id (column 0), fog density 2 (column 5),
// start 150 (column 6) and colour 0x8090a0 (column 7); track 10, the night
// track, has no sun glare (column 4 = 1); the laps of a race (column 3) and
// of a time attack (column 14) and the race types' goals (columns 15 to 17
// time attack, 19 to 21 beat 'em all, 22 to 25 drift, 26 and 27 last man
// standing) as SampleGoalsFor gives them; column 29 = 1: the grid stands
// behind the start line, a race starts on lap 0.
std::array<std::int32_t, 30> SampleTrackValues(int trackId);
// The values the sample set writes for its track `index` (in table order):
// SampleTrackValues, and the first track is offered for a free race
// (column 28 = 1), the second for the rabbit race (column 28 = 2).
std::array<std::int32_t, 30> SampleSetTrackValues(std::size_t index);
// The game's track files, in table order.
const std::vector<std::string>& TrackFileNames();

// ---- level-object sections (.track sections 1 and 2) ------------------------------------

// One parameter: kinds 0 and 1 an int32, 2 a text (length byte, then the
// characters; longer texts are cut to 255), 3 a flag byte; each after its
// kind and tag bytes.
struct LevelObjectParamRecord {
    std::uint8_t kind = 0;
    std::uint8_t tag = 0;
    std::int32_t value = 0;
    std::string text;
    static LevelObjectParamRecord Int(std::int32_t value) { return {0, 0, value, {}}; }
    static LevelObjectParamRecord Text(std::string text) { return {2, 0, 0, std::move(text)}; }
    static LevelObjectParamRecord Flag(bool on) { return {3, 0, on ? 1 : 0, {}}; }
};
struct LevelObjectRecord {
    std::uint8_t type = 0;
    std::uint16_t id = 0;
    std::string name;
    std::array<float, 3> position{};
    std::array<float, 3> rotation{};  // degrees
    std::array<float, 3> scale{1.0f, 1.0f, 1.0f};
    std::vector<LevelObjectParamRecord> params;
};
// A 2-byte header (0), the int16 record count (`count`, or the number of
// records when below -32768), then the records: type byte, uint16 id, name
// length byte and name, position, rotation and scale (float32 x, y, z each),
// parameter count byte and the parameters. Little-endian.
std::vector<std::uint8_t> LevelObjectSectionBytes(const std::vector<LevelObjectRecord>& records,
                                                  int count = -32769);

// The sample tracks' level objects. Track 1: a prop (type 4, id 30) beside
// the road after the start line, a trigger zone (type 19, id 20, sphere of
// radius 16, players only, any race) over the road 20 m past the start line
// at (20, 0, -100) that starts cinematic 21 when a car enters it, and that
// cinematic (type 23, id 21) naming "Scripts\\start_message.xml"; then the
// race objects: the 12 destructibles of SampleTrackProps (type 25, parameter
// 1 the model), 3 nitro spots (type 27, ids 60 to 62) on the racing line in
// the middle of the +X, far and -X sides, 4 pickup points (type 26, ids 63 to
// 66) in the middle of the racing line's bends and 2 rabbit points (type 28, ids 67 and
// 68) at (50, 0, 100) and (-100, 0, -50), a route switch (type 13, id 69)
// that gives the tutorial's spline a branch chance of 0, and the drag
// race's finish: a box zone (type 20, id 70, 4 m deep across the road's
// width, every racer, drag races only) at kSampleDragFinish on the start
// straight that starts cinematic 71 for the racer entering it, and that
// cinematic (type 23, id 71) naming "Scripts\\drag_finish.xml". Both
// directions carry the same objects. Other tracks: none.
std::vector<LevelObjectRecord> SampleTrackLevelObjects(int trackId);
// Track 1's destructibles, in level-data order: ids 40 to 42 across the
// racing line of the start straight at x 50, 55 and 60 (a box, a block and
// a post, the car's path from the start zone on), ids 43 to 51 in threes
// beside the walls of the other sides.
struct SampleTrackProp {
    std::uint16_t id;
    const char* model;
    std::array<float, 3> position;
};
const std::vector<SampleTrackProp>& SampleTrackProps();
// The sample tracks' level-script files (name, bytes). Track 1's
// "start_message.xml": one thread on the prop: at 0 ms message text 3
// "GO!" for 3000 ms, at 500 ms the prop disabled, at 1000 ms one nitro
// charge for the player; "drag_finish.xml": one thread on the finish zone:
// at 0 ms the racer it runs for finishes a drag race ("Game_SetFinish").
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> SampleTrackScripts(int trackId);

// ---- Audio/EngineSoundSets.bin ---------------------------------------------------------

// One engine-sound set: its first-layer and second-layer records, each
// (sound id, value A, value B, value C).
struct EngineSoundSetFile {
    std::vector<std::array<std::int32_t, 4>> first;
    std::vector<std::array<std::int32_t, 4>> second;
};
// A container whose section s is set s: the two int32 counts, then the records.
std::vector<std::uint8_t> EngineSoundSetsBytes(const std::vector<EngineSoundSetFile>& sets);
// The sample table: 16 sets of five first-layer records (rpm points 2000 to
// 7000 plus 100 per set, the first reaching down to the idle) and three
// second-layer records (the idle, 1000 + 10 per set, then two overrun layers
// up to the top speed).
std::vector<EngineSoundSetFile> SampleEngineSoundSets();

// ---- sample data -----------------------------------------------------------------------

// Writes the game data: "Car.zip" (15 cars with their embedded model
// sections, ten colour rows (four counted), an empty paint section, and three
// model files and the body and mask images each, support/CarModelData.h),
// "Effects/Fake.tga", "TrafficCar.zip" (5 traffic
// files, each with its model, support/TrackSampleScenes.h), "Career.zip" (Career/Career.bin) and "Track/<base>.zip" for the ten
// tracks (full tracks, support/TrackSampleScenes.h), "Objects.zip" (the
// failed-drift scene and the ten driver models) and "Audio/EngineSoundSets.bin", under the resource folder.
bool WriteGameDataSample(const std::string& folder, std::string& error);

} // namespace testsupport
