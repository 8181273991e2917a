/*
 * Encodes the game's binary data files and fills them with repeatable sample content. The encoders
 * turn plain structs into bytes, where the order of the write calls is the file format, and the
 * sample functions build those structs from an index or id by simple arithmetic.
 * SectionedFileBytes is the shared container under the car, traffic, track and sound set files.
 * SampleGoalsFor feeds both the career races and the track values, so that the two agree.
 * WriteGameDataSample drives the whole chain and stops at the first failed write it meets.
 */
#include "support/GameDataWriters.h"

#include "application/RaceType.h"

#include "support/CarModelData.h"
#include "support/GarageSceneData.h"
#include "support/ImageFileWriters.h"
#include "support/LevelScriptXmlWriter.h"
#include "support/RenderSampleData.h"
#include "support/SampleTexts.h"
#include "support/TestSupport.h"
#include "support/TrackSampleScenes.h"
#include "support/ZipWriter.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace testsupport {

// ---- profile1.sav -----------------------------------------------------------

std::array<std::array<std::uint8_t, 17>, 15> ProfileFile::DefaultUpgrades() {
    // The groups are zero except for bytes 3 to 8 of group 11. Written back to back, 17 bytes a
    // group, these land at bytes 190 to 195 of the upgrade block (11 * 17 + 3 = 190).
    std::array<std::array<std::uint8_t, 17>, 15> groups{};
    for (int b = 3; b <= 8; ++b) groups[11][b] = 1;
    return groups;
}

std::vector<std::uint8_t> SavedLoginBytes(const std::string& name) {
    // The name's field, the password's (zero: the password lives in the
    // account store) and the remember flag.
    constexpr std::size_t kField = 32;
    std::vector<std::uint8_t> bytes(2 * kField + 1, 0);
    // A name of 32 bytes or more is cut and fills its field; the first zero after it is then the
    // password field's.
    std::copy_n(name.begin(), std::min(name.size(), kField), bytes.begin());
    return bytes;
}

std::vector<std::uint8_t> ProfileFileBytes(const ProfileFile& p) {
    ByteWriter w;
    w.i32(p.version).i32(p.trackCount).i32(p.carCount).i32(p.careerSignature);
    std::array<std::uint8_t, 16> name{};
    // The name field has 16 bytes: a shorter name is followed by zeros, one of 16 or more is cut
    // and has no zero after it.
    for (std::size_t i = 0; i < name.size() && i < p.playerName.size(); ++i)
        name[i] = static_cast<std::uint8_t>(p.playerName[i]);
    w.bytes(name.data(), name.size());
    // The one-byte flag stands at offset 44, after 16 bytes of header values, 16 of name and three
    // four-byte values, so the three zeros bring speedUnit to offset 48, a multiple of four.
    w.i32(p.reservedValue).i32(p.completionPercent).i32(p.language).u8(p.languageUnknown).zeros(3);
    w.i32(p.speedUnit);
    w.f32(p.masterVolume).f32(p.volumeMask2).f32(p.spareVolume).f32(p.volumeMask5FFF4).f32(p.volumeMask20008);
    w.i32(p.settingsSlot0).i32(p.settingsSlot1).f32(p.settingsSlot3);
    w.bytes(p.oneTimeFlags.data(), p.oneTimeFlags.size()).zeros(2);
    w.f32(p.fullScreen).i32(p.windowWidth).i32(p.windowHeight).u8(p.questionFlag).zeros(3);

    w.i32(p.careerPoints).i32(p.cash).i32(p.selectedCar);
    w.bytes(p.medals.data(), p.medals.size()).bytes(p.availability.data(), p.availability.size());
    for (std::int32_t count : p.bonusCounts) w.i32(count);
    w.i32(p.activeBonus);

    w.bytes(p.trackUnlocked.data(), p.trackUnlocked.size()).bytes(p.carOwned.data(), p.carOwned.size());

    w.u32(p.totalEarned).bytes(p.raceStats.data(), p.raceStats.size());
    for (std::uint32_t time : p.bestTimes) w.u32(time);

    for (const auto& group : p.carUpgrades) w.bytes(group.data(), group.size());
    w.bytes(p.achievements.data(), p.achievements.size()).u8(p.frontEndFlag);
    w.bytes(p.achievementShown.data(), p.achievementShown.size());
    w.bytes(p.achievementSound.data(), p.achievementSound.size());
    for (std::int32_t key : p.keyBindings) w.i32(key);
    for (std::int32_t button : p.gamepadBindings) w.i32(button);

    w.i32(p.trailerWidth).i32(p.trailerHeight).u8(p.trailerFullScreen);
    return w.data();
}

// ---- sectioned container ------------------------------------------------------

std::vector<std::uint8_t> SectionedFileBytes(const std::vector<std::vector<std::uint8_t>>& sections, int lastSection) {
    // Physical order: every section in index order, lastSection moved to the end.
    std::vector<std::size_t> order;
    // The section left out here is added again below. An index of -1 or past the end matches
    // nothing, so the sections then keep their index order.
    for (std::size_t i = 0; i < sections.size(); ++i)
        if (static_cast<int>(i) != lastSection) order.push_back(i);
    if (lastSection >= 0 && static_cast<std::size_t>(lastSection) < sections.size())
        order.push_back(static_cast<std::size_t>(lastSection));
    // Offsets count from the end of the directory, not from the start of the file. They are
    // assigned in physical order but stored by section index: sections of 10, 20 and 5 bytes with
    // section 1 last get the offsets 0, 15 and 10.
    std::vector<std::uint32_t> offsets(sections.size(), 0);
    std::uint32_t offset = 0;
    for (std::size_t i : order) {
        offsets[i] = offset;
        offset += static_cast<std::uint32_t>(sections[i].size());
    }
    ByteWriter w;
    w.u16(static_cast<std::uint16_t>(sections.size()));
    // An entry takes six bytes, the offset and two zero bytes, so three sections give a directory
    // of 2 + 3 * 6 = 20 bytes, and section 1 of the example starts at file byte 35.
    for (std::uint32_t at : offsets) w.u32(at).u16(0);
    for (std::size_t i : order) w.bytes(sections[i].data(), sections[i].size());
    return w.data();
}

// The section has a fixed size of 1 + 47 * 4 = 189 bytes: missing values are written as 0 and
// values past the 47th are dropped.
std::vector<std::uint8_t> ValuesSectionBytes(const std::vector<std::int32_t>& values) {
    ByteWriter w;
    w.u8(47);
    for (std::size_t i = 0; i < 47; ++i) w.i32(i < values.size() ? values[i] : 0);
    return w.data();
}

std::vector<std::uint8_t> TextsSectionBytes(const std::vector<std::string>& texts) {
    ByteWriter w;
    w.i32(20);
    // Twenty entries are written whatever the input holds, since a text is known by its position.
    // An empty or missing text is a length of 0 with nothing behind it, so an empty list gives 4 +
    // 20 * 4 = 84 bytes.
    for (std::size_t i = 0; i < 20; ++i) {
        const std::string text = i < texts.size() ? texts[i] : std::string();
        w.i32(static_cast<std::int32_t>(text.size()));
        if (!text.empty()) w.str(text, true);
    }
    return w.data();
}

// ---- .car and .traffic ----------------------------------------------------------

std::vector<std::uint8_t> CarFileBytes(const CarFile& car) {
    // The free columns go in first and the named fields after them, so an entry of otherValues for
    // column 0, 5, 8 or 11 is overwritten. A column outside 0 to 46 is ignored.
    std::vector<std::int32_t> values(47, 0);
    for (const auto& [column, value] : car.otherValues)
        if (column >= 0 && column < 47) values[static_cast<std::size_t>(column)] = value;
    values[0] = car.id;
    values[5] = car.price;
    values[8] = car.soundKind;
    values[11] = car.carClass;
    // The texts end up as section 5. The four body sections take the indexes 1 to 4, so
    // bodySections[2], the model, is section 3; when it is empty, nothing is moved to the end.
    std::vector<std::string> texts(20);
    texts[0] = car.shortName;      // group 0 item 0
    texts[3] = car.displayName;    // group 1 item 1
    // The model section is read from its start to the end of the file: it
    // comes last.
    return SectionedFileBytes({ValuesSectionBytes(values), car.bodySections[0], car.bodySections[1],
                               car.bodySections[2], car.bodySections[3], TextsSectionBytes(texts)},
                              car.bodySections[2].empty() ? -1 : 3);
}

CarColourRow SampleCarColourRow(int row, int entry) {
    // Body colours, each with a stripe colour that stands out on it.
    static const std::int32_t kBody[10] = {0xD42020, 0x2050D0, 0xF0C814, 0x28A83C, 0xF07814,
                                           0x8232BE, 0xEBEBEB, 0x14AAAA, 0xAAAFB9, 0x28282D};
    static const std::int32_t kStripe[10] = {0xFFFFFF, 0xFFFFFF, 0x141414, 0xFFFFFF, 0x141414,
                                             0xFFFFFF, 0xD42020, 0xFFFFFF, 0x2050D0, 0xF0C814};
    // The step of 3 per car makes neighbouring cars start with different colours, while the ten
    // rows of one car still run through the ten colours once: for entry 1, row 0 takes index 3 and
    // row 9 takes (9 + 3) % 10 = 2.
    const int colour = (row + 3 * entry) % 10;
    // Greys from 100 to 190 for rows 0 to 9; row 9 gives 0xBEBEBE. The value has to stay below
    // 256, or it would spill into the next channel.
    const int grey = 100 + 10 * row;
    return {kBody[colour], kStripe[colour], grey << 16 | grey << 8 | grey};
}

std::vector<std::pair<int, std::int32_t>> CarColourColumns(int count, const std::vector<CarColourRow>& rows) {
    // The count is stored as given and not compared with the rows: SampleCarFile passes a count of
    // 4 together with ten rows.
    std::vector<std::pair<int, std::int32_t>> columns = {{kCarColourCountColumn, count}};
    // Ten rows fill the layout: row i uses columns 17 + 2i, 18 + 2i and 37 + i, so row 9 uses 35,
    // 36 and 46, the last column of the values section.
    for (std::size_t i = 0; i < rows.size() && i < 10; ++i) {
        const int row = static_cast<int>(i);
        columns.insert(columns.end(),
                       {{17 + 2 * row, rows[i].colour1}, {18 + 2 * row, rows[i].colour2}, {37 + row, rows[i].specular}});
    }
    return columns;
}

// Writes a fixed start, the image list, the slots, the records and the groups, one behind the
// other, with numbers stored low byte first by the small lambdas. An empty paint gives 16 zero
// bytes, which is what SampleCarFile stores.
std::vector<std::uint8_t> CarPaintSectionBytes(const CarPaintSection& paint) {
    std::vector<std::uint8_t> b;
    auto u8 = [&b](unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); };
    auto u16 = [&](unsigned v) {
        u8(v & 0xFF);
        u8(v >> 8 & 0xFF);
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    u16(0);
    u32(0);
    // The list has no count. An entry starts with the length of its name including the closing
    // zero, which is therefore at least 1, so the zero length written after the loop can mark the
    // end.
    for (const auto& [name, index] : paint.images) {
        u32(static_cast<std::uint32_t>(name.size() + 1));
        for (char c : name) u8(static_cast<unsigned char>(c));
        u8(0);
        u32(index);
    }
    u32(0);
    u16(static_cast<unsigned>(paint.slots.size()));
    for (const CarPaintSlot& slot : paint.slots) {
        u8(slot.image);
        // The cast keeps the bit pattern of a negative value: -2 becomes 0xFFFE, stored as FE FF.
        // A slot takes nine bytes with its image byte.
        for (std::int16_t v : {slot.x, slot.y, slot.width, slot.height}) u16(static_cast<std::uint16_t>(v));
    }
    u16(static_cast<unsigned>(paint.records.size()));
    for (const CarPaintRecord& record : paint.records) {
        u8(record.slot & 0xFF);
        u16(static_cast<std::uint16_t>(record.x));
        u16(static_cast<std::uint16_t>(record.y));
        // The slot index has ten bits, and its top two share this byte with six bits of flags:
        // slot 300 (0x12C) with flags 5 writes 0x2C as the first byte and 0x05 | 1 << 6 = 0x45 as
        // the last. A slot above 1023 would lose its upper bits.
        u8((record.flags & 0x3F) | (record.slot >> 8 & 3) << 6);
    }
    u16(static_cast<unsigned>(paint.groups.size()));
    for (const CarPaintGroup& group : paint.groups) {
        u8(group.count);
        u8(0);
        u16(group.first);
    }
    b.insert(b.end(), 4 * paint.groups.size(), 0); // the groups' trailing words
    return b;
}

std::vector<std::uint8_t> TrafficFileBytes(const std::array<std::vector<std::uint8_t>, 3>& sections) {
    return SectionedFileBytes({sections[0], sections[1], sections[2]});
}

std::vector<std::uint8_t> CarParameterSectionBytes(const std::vector<std::uint32_t>& words, int countByte) {
    std::vector<std::uint8_t> bytes;
    // A countByte of 0 or more is written in place of the real number, which lets a caller produce
    // a section whose count and contents differ. The count is one byte, so a list of more than 255
    // words cannot state its size.
    bytes.push_back(static_cast<std::uint8_t>(countByte >= 0 ? countByte : static_cast<int>(words.size())));
    for (std::uint32_t word : words)
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(word >> shift));
    return bytes;
}

std::vector<std::uint8_t> TorqueSectionBytes(const std::vector<std::int32_t>& torque) {
    // The torque table has the same layout as the parameters, a count byte and four-byte words. A
    // negative torque keeps its bit pattern in the conversion.
    std::vector<std::uint32_t> words(torque.begin(), torque.end());
    return CarParameterSectionBytes(words);
}

std::uint32_t FixedWord(double value) {
    // Fixed point with 12 fraction bits: 1.5 becomes 6144 and -0.25 becomes -1024, stored as
    // 0xFFFFFC00. Halves round away from zero, and the magnitude has to stay below 524288 for the
    // product to fit in 32 bits.
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::llround(value * 4096.0)));
}

std::vector<std::uint32_t> CarParameterWords(const CarTuning& t) {
    // Words that no line below sets, such as 2, 23 to 25 and 38 to 40, stay zero.
    std::vector<std::uint32_t> w(117, 0);
    // The choice between the two helpers is part of the format: 1 written with fixed becomes 4096,
    // with integer it stays 1. Neither checks the index, which has to be below 117.
    auto fixed = [&w](int index, double value) { w[static_cast<std::size_t>(index)] = FixedWord(value); };
    auto integer = [&w](int index, std::int32_t value) {
        w[static_cast<std::size_t>(index)] = static_cast<std::uint32_t>(value);
    };
    // Raw word i becomes the dynamics' parameter 117 + i.
    fixed(0, t.bodyLength);
    fixed(1, t.bodyWidth);
    fixed(3, t.wheelbase);
    fixed(4, t.frontTrack);
    fixed(5, t.rearTrack);
    fixed(6, t.frontWeightShare);
    fixed(7, t.cgHeight);
    integer(8, t.mass);
    fixed(9, t.airDrag);
    fixed(10, t.rollingDrag);
    fixed(11, t.engineBraking);
    integer(12, t.steerRollSpeed);
    integer(13, t.upgradeTorque);
    for (int i = 0; i < 3; ++i) integer(14 + i, t.upgradeTorqueLevels[static_cast<std::size_t>(i)]);
    fixed(17, t.frontDownforce);
    fixed(18, t.rearDownforce);
    integer(19, t.boxFront);
    integer(20, t.boxWidth);
    integer(21, t.boxRear);
    integer(22, t.boxHeight);
    integer(26, t.driveType);
    // Arrays fill consecutive words, so their lengths fix where the next block may start: four
    // angles in words 27 to 30, three speeds in 31 to 33, four drift angles in 34 to 37.
    for (int i = 0; i < 4; ++i) fixed(27 + i, t.steerAngle[static_cast<std::size_t>(i)]);
    for (int i = 0; i < 3; ++i) fixed(31 + i, t.steerSpeed[static_cast<std::size_t>(i)]);
    for (int i = 0; i < 4; ++i) fixed(34 + i, t.driftSteerAngle[static_cast<std::size_t>(i)]);
    fixed(41, t.frontTyreGrip);
    fixed(42, t.rearTyreGrip);
    for (int i = 0; i < 7; ++i) fixed(43 + i, t.gripExponent[static_cast<std::size_t>(i)]);
    fixed(50, t.longLoadGain);
    fixed(51, t.latLoadGain);
    integer(52, t.brakeTorque);
    fixed(53, t.brakeFrontShare);
    for (int i = 0; i < 6; ++i) fixed(55 + i, t.frontSurfaceGrip[static_cast<std::size_t>(i)]);
    for (int i = 0; i < 6; ++i) fixed(62 + i, t.rearSurfaceGrip[static_cast<std::size_t>(i)]);
    for (int i = 0; i < 7; ++i) fixed(68 + i, t.surfaceDrag[static_cast<std::size_t>(i)]);
    integer(77, t.nitroTorque);
    for (int i = 0; i < 5; ++i) fixed(79 + i, t.coastCurve[static_cast<std::size_t>(i)]);
    fixed(84, t.heaveMin);
    fixed(85, t.heaveMax);
    fixed(86, t.heaveStiffness);
    fixed(87, t.heaveDamping);
    fixed(88, t.bumpStiffness);
    fixed(89, t.bumpDamping);
    fixed(90, t.landingBump);
    fixed(91, t.bumpUpperLimit);
    integer(93, t.maxRpm);
    integer(94, t.overRevRpm);
    integer(96, t.shiftRpmDrop);
    fixed(97, t.driveEfficiency);
    integer(98, t.gearCount);
    // Eight ratios are written whatever gearCount says; the sample traffic car has 4 gears, and
    // its ratios keep the defaults.
    for (int i = 0; i < 8; ++i) fixed(99 + i, t.gearRatio[static_cast<std::size_t>(i)]);
    fixed(107, t.finalDrive);
    fixed(110, t.nitroFinalDrive);
    fixed(111, t.wheelRadius);
    fixed(112, t.wheelMass);
    integer(113, t.shiftTime);
    fixed(114, t.frontDriveShare);
    fixed(115, t.frontDriveShareFrontSlip);
    fixed(116, t.frontDriveShareRearSlip);
    return w;
}

std::vector<std::int32_t> SampleTorqueTable(std::int32_t peak, std::int32_t maxRpm) {
    std::vector<std::int32_t> table;
    // Entry i belongs to 1000 + 100 * i rpm, and the table runs one step past maxRpm: 5000 gives
    // entries for 1000 to 5100, which is 42 values.
    for (std::int32_t rpm = 1000; rpm <= maxRpm + 100; rpm += 100) {
        // A parabola with its peak at 4500 rpm that has lost 45 percent 3500 rpm to either side: a
        // peak of 320 starts with 320 * 0.55 = 176 at 1000 rpm.
        const double x = (rpm - 4500) / 3500.0;
        table.push_back(static_cast<std::int32_t>(std::lround(peak * (1.0 - 0.45 * x * x))));
    }
    return table;
}

// The default member values of CarTuning are the sample race car, so changing one of them changes
// the race cars and, where it is not overridden below, the traffic cars too.
CarTuning SampleRaceCarTuning() { return CarTuning{}; }

CarTuning SampleTrafficCarTuning() {
    CarTuning t;
    t.mass = 1200;
    t.maxRpm = 5000;
    t.overRevRpm = 4800;
    t.gearCount = 4;
    t.driveType = 1;
    t.nitroTorque = 0;
    return t;
}

const std::vector<std::string>& CarFileNames() {
    // The position in this list is the entry that SampleCarFile works from. It decides a car's id,
    // class, sound, price and colours, so a name inserted in the middle changes the cars behind
    // it.
    static const std::vector<std::string> names = {
        "Beast_2011.car",          "Comet_Rice_Rocket_2011.car",     "Cranky_M3_2011.car",
        "Dodge_Challenger_2011.car", "Dodge_Charger_1970.car",       "Dodge_Charger_SRT8_2010.car",
        "Gecko_2011.car",          "GrandSporter_2011.car",          "GuttZilla_TripleTurbo_2011.car",
        "Highline_H3_1972.car",    "Hurricane_KL6_2011.car",         "Jet_T7_2011.car",
        "Nissan_Nismo_370_2010.car", "Police_Dodge_Charger_2011.car", "Slipper_Z2_2011.car"};
    return names;
}

const std::vector<std::string>& TrafficFileNames() {
    static const std::vector<std::string> names = {"Forklift.traffic", "hatch.traffic", "suv.traffic",
                                                   "taxi.traffic", "van.traffic"};
    return names;
}

// ---- Career/Career.bin -------------------------------------------------------------

std::vector<std::uint8_t> CareerFileBytes(const std::vector<CareerEventFile>& events) {
    ByteWriter w;
    w.i32(static_cast<std::int32_t>(events.size()));
    for (const CareerEventFile& e : events) {
        // The number of side events stands at the front of the event, though they come last, after
        // six event values and the main race.
        w.i32(static_cast<std::int32_t>(e.subEvents.size()));
        const auto& v = e.eventValues;
        // The file order differs from the array order: elements 4 and 5 come before 2 and 3. The e
        // % 3 that SampleCareer puts in element 4 is therefore the third value in the file.
        w.i32(v[0]).i32(v[1]).i32(v[4]).i32(v[5]).i32(v[2]).i32(v[3]);
        const CareerRaceFields& r = e.race;
        // Eleven values, 44 bytes, with value2 ahead of value1. The side events below repeat this
        // order, so a change has to be made in both places. An event with four side events takes 4
        // + 24 + 44 + 4 * 44 = 248 bytes.
        w.i32(r.trackId).i32(r.raceType).i32(r.localFlag).i32(r.raceParam1).i32(r.raceParam2).i32(r.raceParam3);
        w.i32(r.raceParam4).i32(r.typeParam).i32(r.value2).i32(r.value1).i32(r.value3);
        for (const CareerRaceFields& s : e.subEvents) {
            w.i32(s.trackId).i32(s.raceType).i32(s.localFlag).i32(s.raceParam1).i32(s.raceParam2);
            w.i32(s.raceParam3).i32(s.raceParam4).i32(s.typeParam).i32(s.value2).i32(s.value1).i32(s.value3);
        }
    }
    return w.data();
}

namespace {
// A career race's laps and goals (race parameters 1 to 4) and its take-down
// count or time limit (the type parameter).
void SetSampleGoals(CareerRaceFields& race) {
    // raceType has to be set before the call, as it selects the goals. A type without a take-down
    // count or time limit gets a typeParam of 0, so the elimination intervals of a last-man race
    // are not stored in the career.
    const SampleRaceGoals goals = SampleGoalsFor(race.raceType);
    race.raceParam1 = goals.goals[0];
    race.raceParam2 = goals.goals[1];
    race.raceParam3 = goals.goals[2];
    race.raceParam4 = goals.laps;
    race.typeParam = race.raceType == ERACETYPE_BEATEMALL ? goals.takedowns
                     : race.raceType == ERACETYPE_DRIFT   ? goals.timeLimit
                                                          : 0;
}
} // namespace

std::vector<CareerEventFile> SampleCareer() {
    std::vector<CareerEventFile> events(kSampleChapters);
    for (int e = 0; e < kSampleChapters; ++e) {
        CareerEventFile& event = events[static_cast<std::size_t>(e)];
        // The chapter's name and description are text ids.
        event.eventValues = {SampleChapterNameText(e), SampleChapterDescriptionText(e), 0, 0, e % 3, 0};
        // Track ids run from 1 to 8 in a circle: index 7 gives track 8 and index 8 returns to 1.
        // The side events use the same circle from the chapter's own track on, so ids 9 and 10 do
        // not occur in the career.
        event.race.trackId = e % 8 + 1;
        event.race.raceType = e % 2 == 0 ? ERACETYPE_NORMAL : ERACETYPE_BEATEMALL;
        // This reads raceType and sets raceParam4, so it has to stand between the line above and
        // the single-lap override below.
        SetSampleGoals(event.race);
        // The first chapter's opening race is a single lap.
        if (e == 0) event.race.raceParam4 = 1;
        event.race.value1 = SampleChapterNameText(e);
        for (int s = 0; s < kSampleSideEvents; ++s) {
            CareerRaceFields sub;
            sub.trackId = (e + s) % 8 + 1;
            sub.raceType = s;  // NORMAL, LAST_MAN, TIMEATTACK, BEATEMALL
            SetSampleGoals(sub);
            sub.value1 = SampleEventTitleText(e, s);  // the event's title
            event.subEvents.push_back(sub);
        }
    }
    return events;
}

// ---- .track files and track archives --------------------------------------------------

std::vector<std::uint8_t> TrackFileBytes(const std::array<std::int32_t, 30>& values,
                                         const std::vector<std::uint8_t>& mainScene,
                                         const std::vector<std::uint8_t>& levelSection) {
    ByteWriter section;
    section.u8(30);
    for (std::int32_t v : values) section.i32(v);
    // Without a main scene the file is this single section of 1 + 30 * 4 = 121 bytes. Otherwise it
    // has four, with the main scene as the last.
    if (mainScene.empty()) return SectionedFileBytes({section.data()});
    // An empty level section is replaced by one that states zero objects, so that sections 1 and
    // 2, which share the same bytes, still have their header.
    const std::vector<std::uint8_t> objects = levelSection.empty() ? LevelObjectSectionBytes({}, 0) : levelSection;
    return SectionedFileBytes({section.data(), objects, objects, mainScene});
}

std::vector<std::uint8_t> TrackArchiveBytes(const std::string& trackFileName,
                                            const std::array<std::int32_t, 30>& values, bool fullTrack,
                                            const BdaeFile* mainSection) {
    // mainSection may be null, and a full track then gets TrackMainSection(). Without fullTrack it
    // is not read.
    ZipWriter zip;
    // The companion files share this stem: Rio_night.track gives Rio_nightCol.bdae,
    // Rio_nightExtra.bdae and, for a full track, Rio_night_skybox.bdae.
    const std::string stem = trackFileName.substr(0, trackFileName.rfind('.'));
    if (fullTrack) {
        // values[0] is the track id, and ids other than 1 have neither objects nor scripts. An
        // empty object list is passed on as no bytes, so that TrackFileBytes supplies its own
        // empty section.
        const std::vector<LevelObjectRecord> objects = SampleTrackLevelObjects(values[0]);
        zip.addDeflated(trackFileName,
                        TrackFileBytes(values,
                                       GarageSectionFile(mainSection ? *mainSection : TrackMainSection(),
                                                         TrackSceneTextures()),
                                       objects.empty() ? std::vector<std::uint8_t>{} : LevelObjectSectionBytes(objects)));
        for (const auto& [name, bytes] : SampleTrackScripts(values[0])) zip.addDeflated(name, bytes);
        // Gives neighbouring textures different greys: 70, 130, 190, 250, and a fifth would wrap
        // around to 54.
        std::uint8_t shade = 70;
        for (const std::string& name : TrackSceneTextures()) {
            TgaFile tga;
            tga.width = tga.height = 4;
            for (int i = 0; i < 16; ++i) tga.pixels.insert(tga.pixels.end(), {shade, shade, shade, 255});
            zip.addDeflated(name, WriteTga(tga));
            shade = static_cast<std::uint8_t>(shade + 60);
        }
        zip.addDeflated(FrontLightTextureName(), WriteTga(FrontLightPoolImage()));
        zip.addDeflated(stem + "_skybox.bdae", BdaeBytes(TrackSkySceneFile()));
    } else {
        zip.addDeflated(trackFileName, TrackFileBytes(values));
    }
    zip.addDeflated(stem + ".bdae", BdaeBytes(TrackMainScene()));
    zip.addDeflated(stem + "Col.bdae", BdaeBytes(TrackCollisionScene()));
    // The first track of the list (id 1) is the one the tutorial drives.
    zip.addDeflated(stem + "Extra.bdae", BdaeBytes(TrackExtraScene(values[0] == 1)));
    return zip.bytes();
}

std::vector<LevelObjectRecord> SampleTrackLevelObjects(int trackId) {
    // Ids link the records: the start zone (20) carries 21, the cinematic it starts, and the
    // finish zone (70) carries 71 in the same way. A repeated id would make such a link ambiguous,
    // so new objects have to avoid 20, 21, 30, 40 to 51 and 60 to 71.
    if (trackId != 1) return {};
    using P = LevelObjectParamRecord;
    LevelObjectRecord prop;
    prop.type = 4;
    prop.id = 30;
    prop.name = "start_prop";
    prop.position = {30.0f, 0.0f, -125.0f};
    prop.params = {P::Int(0), P::Flag(false), P::Int(-1), P::Text(""), P::Text(""), P::Text("")};
    LevelObjectRecord zone;
    zone.type = 19;
    zone.id = 20;
    zone.name = "start_zone";
    zone.position = {20.0f, 0.0f, -100.0f};
    zone.scale = {16.0f, 16.0f, 16.0f};
    zone.params = {P::Text(""), P::Int(0), P::Int(21), P::Int(-1), P::Flag(true), P::Int(-1), P::Text("ANY"), P::Text("")};
    LevelObjectRecord cinematic;
    cinematic.type = 23;
    cinematic.id = 21;
    cinematic.name = "start_cinematic";
    cinematic.params = {P::Text(""), P::Text("Scripts\\start_message.xml"), P::Flag(false)};
    std::vector<LevelObjectRecord> objects = {prop, zone, cinematic};
    // Rotation and scale keep the record's defaults here, which is why the zones, which need a
    // size, are filled in field by field.
    const auto add = [&objects](std::uint8_t type, std::uint16_t id, const std::string& name,
                                std::array<float, 3> position, std::vector<LevelObjectParamRecord> params = {}) {
        LevelObjectRecord record;
        record.type = type;
        record.id = id;
        record.name = name;
        record.position = position;
        record.params = std::move(params);
        objects.push_back(std::move(record));
    };
    for (const SampleTrackProp& p : SampleTrackProps())
        add(25, p.id, "prop_" + std::to_string(p.id), p.position, {P::Int(0), P::Text(p.model)});
    const std::array<float, 3> nitro[] = {{100.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 100.0f}, {-100.0f, 0.0f, 0.0f}};
    for (std::uint16_t i = 0; i < 3; ++i) add(27, static_cast<std::uint16_t>(60 + i), "nitro_spot", nitro[i]);
    // Four pickup spots on the racing line of the lap's far half (the far
    // ends of both side straights, two along the far straight): each more
    // than the 100 m of a pickup's reach from every grid place on the start
    // straight, so that only driving there collects it.
    const float side = SampleLapLength() / 4.0f;
    // side is a quarter of the lap, so the spots lie 1.25, 1.75, 2.25 and 2.75 sides into it, with
    // the ids 63 to 66.
    for (std::uint16_t i = 0; i < 4; ++i) {
        std::array<float, 3> spot{}, direction{};
        SamplePointAt(side * (1.25f + 0.5f * static_cast<float>(i)), 0.0f, spot, direction);
        add(26, static_cast<std::uint16_t>(63 + i), "pickup_point", spot);
    }
    add(28, 67, "rabbit_point", {50.0f, 0.0f, 100.0f});
    add(28, 68, "rabbit_point", {-100.0f, 0.0f, -50.0f});
    // The tutorial's path along the start straight is no branch of a race:
    // the computer cars never take it.
    add(13, 69, "tutorial_route", {0.0f, 0.0f, -100.0f}, {P::Text("tutorial01_customspline"), P::Int(0), P::Text("")});
    // The drag race's finish line: a box zone 4 m deep across the whole
    // road, which every racer of a drag race fires as it drives in, and
    // the cinematic it starts for that racer.
    std::array<float, 3> finish{}, along{};
    SamplePointAt(kSampleDragFinish, 0.0f, finish, along);
    LevelObjectRecord dragFinish;
    dragFinish.type = 20;
    dragFinish.id = 70;
    dragFinish.name = "drag_finish_zone";
    dragFinish.position = finish;
    // The first component is the depth along the road and the third spans its width. No rotation
    // is set here, so the box fits as long as the finish lies on a straight along the first axis.
    dragFinish.scale = {4.0f, 10.0f, 2.0f * kSampleRoadHalfWidth};
    // The third parameter is the id of the cinematic, and the seventh names the race type, where
    // the start zone has ANY.
    dragFinish.params = {P::Text(""),  P::Int(0), P::Int(71), P::Int(-1), P::Flag(false), P::Int(-1),
                         P::Text("ERACETYPE_DRAG"), P::Text("")};
    objects.push_back(dragFinish);
    LevelObjectRecord dragCinematic;
    dragCinematic.type = 23;
    dragCinematic.id = 71;
    dragCinematic.name = "drag_finish_cinematic";
    dragCinematic.params = {P::Text(""), P::Text("Scripts\\drag_finish.xml"), P::Flag(false)};
    objects.push_back(dragCinematic);
    return objects;
}

const std::vector<SampleTrackProp>& SampleTrackProps() {
    // SampleTrackLevelObjects turns these entries into level objects of track 1 under the ids
    // given here. The numbers 52 to 59 are still free before the nitro spots begin at 60.
    static const std::vector<SampleTrackProp> props = {
        // Across the racing line of the start straight, past the start zone.
        {40, "destruct_box01_00.bdae", {50.0f, 0.0f, -100.0f}},
        {41, "destruct_block.bdae", {55.0f, 0.0f, -100.5f}},
        {42, "destruct_jalon.bdae", {60.0f, 0.0f, -99.5f}},
        // Along the walls of the other three sides.
        {43, "destruct_box01_00.bdae", {111.0f, 0.0f, -40.0f}},
        {44, "destruct_box01_00.bdae", {111.0f, 0.0f, -36.0f}},
        {45, "destruct_jalon.bdae", {111.0f, 0.0f, -32.0f}},
        {46, "destruct_block.bdae", {-20.0f, 0.0f, 111.0f}},
        {47, "destruct_jalon.bdae", {-15.0f, 0.0f, 111.0f}},
        {48, "destruct_box01_00.bdae", {-10.0f, 0.0f, 111.0f}},
        {49, "destruct_jalon.bdae", {-111.0f, 0.0f, 30.0f}},
        {50, "destruct_jalon.bdae", {-111.0f, 0.0f, 34.0f}},
        {51, "destruct_block.bdae", {-111.0f, 0.0f, 38.0f}},
    };
    return props;
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> SampleTrackScripts(int trackId) {
    // Follows the same rule as SampleTrackLevelObjects: the cinematics that name these scripts
    // exist on track 1 alone.
    if (trackId != 1) return {};
    LevelScriptXmlWriter script;
    // The second number, 30, is the id of start_prop, and the 70 in the other script is that of
    // drag_finish_zone, so renumbering those objects has to be repeated here.
    script.thread(0, 30)
        .time(0)
        .action("Message_Show",
                {{"string", "$MessageType", "MESSAGETYPE_ONE"}, {"string", "MessageText", "GO!"}, {"int", "Time", "3000"}}, 1)
        .endTime()
        .time(500)
        .action("Object_SetEnabled", {{"bool", "Enabled", "false"}}, 2)
        .endTime()
        .time(1000)
        .action("Game_GiveNitroCharges", {{"int", "Charges", "1"}}, 3)
        .endTime()
        .endThread();
    LevelScriptXmlWriter dragFinish;
    dragFinish.thread(0, 70)
        .time(0)
        .action("Game_SetFinish", {{"bool", "IsFinished", "true"}, {"string", "$RaceType", "ERACETYPE_DRAG"}}, 1)
        .endTime()
        .endThread();
    // The names have to equal the last part of the cinematics' script parameters, such as
    // Scripts\start_message.xml.
    return {{"start_message.xml", script.bytes()}, {"drag_finish.xml", dragFinish.bytes()}};
}

SampleRaceGoals SampleGoalsFor(int raceType) {
    // The cases set what differs from the struct's defaults; a normal race and an unknown number
    // take the defaults whole. SampleTrackValues and SetSampleGoals both read from here, so one
    // edit reaches the track files and the career.
    SampleRaceGoals race;
    switch (raceType) {
    case ERACETYPE_LAST_MAN:
        race.eliminationIntervals = {40, 25};
        break;
    case ERACETYPE_TIMEATTACK:
        race.laps = 1;
        race.goals = {45, 60, 90};
        break;
    case ERACETYPE_BEATEMALL:
        race.laps = 500;
        race.goals = {90, 120, 180};
        race.takedowns = 3;
        break;
    case ERACETYPE_DRIFT:
        // These goals fall from the first to the third, while those of the time attack and the
        // take-down race rise, so code that walks the three cannot assume one direction.
        race.goals = {3000, 2000, 1000};
        race.timeLimit = 90;
        break;
    case ERACETYPE_DRAG:
        race.laps = 1;
        break;
    default:
        break;
    }
    return race;
}

std::array<std::int32_t, 30> SampleTrackValues(int trackId) {
    std::array<std::int32_t, 30> values{};
    values[0] = trackId;
    // The goals have fixed columns by race type: time attack 14 to 17, take-downs 19 to 21, drift
    // 22 to 25, last man 26 and 27. The take-down race's laps and count are not stored here, and
    // columns that are not set stay 0.
    values[3] = SampleGoalsFor(ERACETYPE_NORMAL).laps;
    const SampleRaceGoals timeAttack = SampleGoalsFor(ERACETYPE_TIMEATTACK);
    values[14] = timeAttack.laps;
    for (int k = 0; k < 3; ++k) values[15 + k] = timeAttack.goals[static_cast<std::size_t>(k)];
    const SampleRaceGoals beatEmAll = SampleGoalsFor(ERACETYPE_BEATEMALL);
    for (int k = 0; k < 3; ++k) values[19 + k] = beatEmAll.goals[static_cast<std::size_t>(k)];
    const SampleRaceGoals drift = SampleGoalsFor(ERACETYPE_DRIFT);
    values[22] = drift.timeLimit;
    for (int k = 0; k < 3; ++k) values[23 + k] = drift.goals[static_cast<std::size_t>(k)];
    const SampleRaceGoals lastMan = SampleGoalsFor(ERACETYPE_LAST_MAN);
    values[26] = lastMan.eliminationIntervals[0];
    values[27] = lastMan.eliminationIntervals[1];
    // The grid stands behind the start line: a race starts on lap 0, its
    // first crossing starts lap 1, and the HUD counts the laps.
    values[29] = 1;
    // Id 10 is Rio_night.track, the tenth name of TrackFileNames, so a new order of that list has
    // to be followed here.
    values[4] = trackId == 10 ? 1 : 0;
    values[5] = 2;
    values[6] = 150;
    values[7] = 0x8090a0;
    return values;
}

std::array<std::int32_t, 30> SampleSetTrackValues(std::size_t index) {
    // The index counts from 0 and track ids from 1, so index 9 gives id 10. Column 28 stays 0 for
    // the tracks after the second.
    std::array<std::int32_t, 30> values = SampleTrackValues(static_cast<int>(index) + 1);
    // The first track is offered for a free race; the second is the rabbit
    // race's, which the multiplayer race details list on their own.
    if (index == 0) values[28] = 1;
    if (index == 1) values[28] = 2;
    return values;
}

std::vector<std::uint8_t> LevelObjectSectionBytes(const std::vector<LevelObjectRecord>& records, int count) {
    ByteWriter out;
    out.u16(0);
    // A count below -32768 stands for the real number of records. Other values are written as they
    // are, cut to 16 bits, so -1 is stored as 0xFFFF while the records still follow in full.
    out.u16(static_cast<std::uint16_t>(count < -32768 ? static_cast<int>(records.size()) : count));
    for (const LevelObjectRecord& record : records) {
        // The length is stored in one byte, so a longer name is cut to 255 bytes to keep length
        // and text in step.
        const std::string name = record.name.substr(0, 255);
        out.u8(record.type).u16(record.id).u8(static_cast<std::uint8_t>(name.size())).str(name);
        // Nine floats, 36 bytes. With type, id, name length and parameter count a record without
        // parameters takes 1 + 2 + 1 + 36 + 1 = 41 bytes beside its name.
        for (const auto* v : {&record.position, &record.rotation, &record.scale})
            for (float f : *v) out.f32(f);
        out.u8(static_cast<std::uint8_t>(record.params.size()));
        for (const LevelObjectParamRecord& param : record.params) {
            out.u8(param.kind).u8(param.tag);
            // The kind tells a reader how long the value is: kind 2 is a length byte and text,
            // kind 3 a single byte, another kind four bytes. The text ANY is stored as kind, tag,
            // 3 and its letters, six bytes.
            if (param.kind == 2) {
                const std::string text = param.text.substr(0, 255);
                out.u8(static_cast<std::uint8_t>(text.size())).str(text);
            } else if (param.kind == 3) {
                out.u8(static_cast<std::uint8_t>(param.value));
            } else {
                out.i32(param.value);
            }
        }
    }
    return out.data();
}

const std::vector<std::string>& TrackFileNames() {
    // A track's id is its position plus one, so Abandoned.track is 1, the track with level objects
    // and scripts. Reordering the names moves these extras to another track.
    static const std::vector<std::string> names = {
        "Abandoned.track", "Desert.track",       "DominicanRepublic.track", "Favelas.track",      "HongKong.track",
        "Multi_Level1.track", "Multi_Level2.track", "Rio.track",            "Rio_Generic.track", "Rio_night.track"};
    return names;
}

// ---- Audio/EngineSoundSets.bin ---------------------------------------------------------

std::vector<std::uint8_t> EngineSoundSetsBytes(const std::vector<EngineSoundSetFile>& sets) {
    std::vector<std::vector<std::uint8_t>> sections;
    // A set becomes one section: both record counts, then the records of the first list and those
    // of the second. A sample set has 5 and 3 records of four values, which gives 8 + 8 * 16 = 136
    // bytes.
    for (const EngineSoundSetFile& set : sets) {
        ByteWriter section;
        section.i32(static_cast<std::int32_t>(set.first.size()));
        section.i32(static_cast<std::int32_t>(set.second.size()));
        for (const auto* list : {&set.first, &set.second})
            for (const auto& record : *list)
                for (std::int32_t v : record) section.i32(v);
        sections.push_back(section.data());
    }
    return SectionedFileBytes(sections);
}

std::vector<EngineSoundSetFile> SampleEngineSoundSets() {
    std::vector<EngineSoundSetFile> sets(16);
    for (int s = 0; s < 16; ++s) {
        EngineSoundSetFile& set = sets[static_cast<std::size_t>(s)];
        const std::int32_t idle = 1000 + 10 * s;
        // Records: sound id, low speed, the speed it was recorded at, high speed.
        for (int k = 0; k < 5; ++k) {
            const std::int32_t rpm = 2000 + 1000 * k + 100 * s;
            // The recordings were made at 2000 to 5000 and, the last, at the
            // set's rev speed; the first layer reaches down to the idle, so
            // the throttle is heard from the grid.
            const std::int32_t recorded = k < 4 ? 2000 + 1000 * k : rpm;
            // Neighbouring layers overlap by 500, so that no speed between them is left without a
            // sound. For set 1 the first layer is 300, 1010, 2000, 3100, and the second starts at
            // 2600.
            set.first.push_back({300 + k, k == 0 ? idle : rpm - 500, recorded, rpm + 1000});
        }
        // Off the throttle: the idle, then the engine on the overrun up to the top.
        set.second.push_back({305, 0, idle, 2000});
        // These ranges overlap as well: for set 2 the three run from 0 to 2000, 1500 to 5200 and
        // 4700 to 7200.
        set.second.push_back({306, 1500, 3000, 5000 + 100 * s});
        set.second.push_back({307, 4500 + 100 * s, 6000, 7000 + 100 * s});
    }
    return sets;
}

// ---- sample data -----------------------------------------------------------------------

namespace {

std::string DisplayNameOf(const std::string& fileName) {
    // Drops the ending before the underscores become spaces: Dodge_Charger_1970.car gives Dodge
    // Charger 1970.
    std::string name = fileName.substr(0, fileName.rfind('.'));
    for (char& c : name)
        if (c == '_') c = ' ';
    return name;
}

} // namespace

CarFile SampleCarFile(int entry) {
    // entry has to be 0 to 14, a position in CarFileNames; the index is not checked.
    const std::string& fileName = CarFileNames()[static_cast<std::size_t>(entry)];
    // Sound kinds that the car table maps to distinct one-shot sounds.
    const std::int32_t soundKinds[] = {0, 4, 6, 8, 10, 12, 14};
    std::vector<CarColourRow> colourRows;
    for (int row = 0; row < 10; ++row) colourRows.push_back(SampleCarColourRow(row, entry));
    CarFile car;
    car.id = entry + 1;
    car.carClass = entry % 3;
    car.soundKind = soundKinds[entry % 7];
    // Prices rise along the list, $5,000 a car: the first car, which every
    // player owns from the start, at $10,000, the last at $80,000 (a race
    // pays around $10,000, so the next car is a few races away).
    car.price = 10000 + 5000 * entry;
    // The part before the first underscore need not be unique: three of the files give Dodge.
    car.shortName = fileName.substr(0, fileName.find('_'));
    car.displayName = DisplayNameOf(fileName);
    const CarTuning tuning = SampleRaceCarTuning();
    // The sample cars share one tuning, one torque curve and one model section; they differ in id,
    // class, sound, price, names and colours.
    car.bodySections[0] = CarParameterSectionBytes(CarParameterWords(tuning));
    car.bodySections[1] = TorqueSectionBytes(SampleTorqueTable(320, tuning.maxRpm));
    car.bodySections[2] = BdaeBytes(CarModelSection());
    car.bodySections[3] = CarPaintSectionBytes({});
    car.otherValues = CarColourColumns(4, colourRows);
    return car;
}

bool WriteGameDataSample(const std::string& folder, std::string& error) {
    // An empty folder leaves base empty, so the paths are then relative to the working directory.
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";

    ZipWriter cars;
    const auto& carNames = CarFileNames();
    for (std::size_t i = 0; i < carNames.size(); ++i) {
        cars.addDeflated(carNames[i], CarFileBytes(SampleCarFile(static_cast<int>(i))));
        const std::string stem = carNames[i].substr(0, carNames[i].rfind(".car"));
        for (CarModelKind kind : {CarModelKind::HiRes, CarModelKind::FullRes, CarModelKind::FullResNoDamage})
            cars.addDeflated(stem + CarModelFileEnding(kind), BdaeBytes(CarModelFile(kind, {}, CarBodyTextureName(stem))));
        for (const auto& [name, bytes] : CarBodyImageFiles(stem)) cars.addDeflated(name, bytes);
    }

    ZipWriter traffic;
    // The traffic cars share this tuning and a torque table with a peak of 200, and differ in
    // their scene.
    const CarTuning trafficTuning = SampleTrafficCarTuning();
    for (std::size_t kind = 0; kind < TrafficFileNames().size(); ++kind)
        traffic.addDeflated(TrafficFileNames()[kind],
                            TrafficFileBytes({CarParameterSectionBytes(CarParameterWords(trafficTuning)),
                                              TorqueSectionBytes(SampleTorqueTable(200, trafficTuning.maxRpm)),
                                              BdaeBytes(TrafficCarScene(static_cast<int>(kind)))}));

    ZipWriter career;
    career.addDeflated("Career/Career.bin", CareerFileBytes(SampleCareer()));

    // The chain stops at the first archive that fails, so later ones are not tried, and files
    // already written stay in the folder. The three share one check, so the error names the folder
    // and not the archive.
    if (!cars.writeTo(base + "Car.zip") || !traffic.writeTo(base + "TrafficCar.zip") ||
        !career.writeTo(base + "Career.zip")) {
        error = "cannot write the car, traffic or career archives under " + base;
        return false;
    }
    // The body texture of cars on a driver that does not paint them: plain grey.
    TgaFile fake;
    fake.width = fake.height = 4;
    for (int p = 0; p < 16; ++p) fake.pixels.insert(fake.pixels.end(), {160, 160, 160, 255});
    if (!WriteFile(base + "Effects/Fake.tga", WriteTga(fake))) {
        error = "cannot write " + base + "Effects/Fake.tga";
        return false;
    }

    const auto& trackNames = TrackFileNames();
    for (std::size_t i = 0; i < trackNames.size(); ++i) {
        // The same index picks the values and the file name, which ties id i + 1 to its file.
        const std::array<std::int32_t, 30> values = SampleSetTrackValues(i);
        const std::string stem = trackNames[i].substr(0, trackNames[i].rfind('.'));
        if (!WriteFile(base + "Track/" + stem + ".zip", TrackArchiveBytes(trackNames[i], values, true))) {
            error = "cannot write " + base + "Track/" + stem + ".zip";
            return false;
        }
    }
    // The race's shared objects the game mounts at start-up.
    ZipWriter objects;
    objects.addDeflated("failed_drift.bdae", BdaeBytes(FailedDriftScene()));
    for (const std::string& driver : DriverModelFileNames()) objects.addDeflated(driver, BdaeBytes(DriverModelFile()));
    if (!objects.writeTo(base + "Objects.zip")) {
        error = "cannot write " + base + "Objects.zip";
        return false;
    }
    if (!WriteFile(base + "Audio/EngineSoundSets.bin", EngineSoundSetsBytes(SampleEngineSoundSets()))) {
        error = "cannot write " + base + "Audio/EngineSoundSets.bin";
        return false;
    }
    // error is left untouched on success, so a caller has to go by the return value.
    return true;
}

} // namespace testsupport
