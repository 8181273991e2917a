/*
 * Checks the sectioned container format and the car and traffic tables read from it. The first
 * tests work on raw bytes: finding a section through the index, then reading its values or texts
 * without half-written results. The CarTable tests write archives into a temporary resource
 * folder, mount them, load a table and then query its rows, so mounting has to come before
 * loading. Loading sorts rows by id and keeps table order among equal ids, which many expectations
 * about row numbers rely on. The remaining tests cover sound lookups by kind and the initial state
 * of EngineSoundInput.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "data/CarDataFile.h"
#include "data/EngineSoundInput.h"
#include "data/SectionedContainer.h"
#include "data/SelectionSort.h"
#include "DataTestSupport.h"
#include "support/GameDataWriters.h"
#include "support/TestSupport.h"
#include "support/ZipWriter.h"
#include "zorvex/io/IReadFile.h"

using testsupport::ByteWriter;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Copies the characters without a terminator, so a section's size equals the string length and the
// offsets can be worked out by hand.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// ---- container layout -----------------------------------------------------

TEST(SectionedContainer, FindSectionChecksIndexAndOffsetsAgainstTheFile) {
    const Bytes file = testsupport::SectionedFileBytes({Text("aa"), Text("bbb"), {}});
    // Index: 2 + 3 * 6 = 20 bytes; sections at 20, 22, 25 (empty, at the end).
    struct Case {
        const char* what;
        Bytes bytes;
        int section;
        bool found;
        std::size_t start;
    };
    Bytes offsetPastEnd = file;
    // An index entry begins with its offset, counted from the end of the index with the low byte
    // first, so this changes the 2 of section 1 into 6.
    offsetPastEnd[2 + 6] = 6;  // section 1 at 20 + 6 = 26 > 25
    Bytes hugeCount = file;
    // Only the low byte of the 2-byte count changes, from 3 to 255. Such an index would need 2 +
    // 255 * 6 = 1532 bytes, so even section 0 is refused.
    hugeCount[0] = 0xff;  // index of 255 entries does not fit
    Bytes hugeOffset = file;
    // Sets the top byte of the offset, turning 2 into 0xFF000002. Read as signed this would be
    // negative and point before the file, so the bounds check must hold for either reading.
    hugeOffset[2 + 6 + 3] = 0xff;
    // One section in the index: the entry of section 1 stands where the
    // section's bytes begin (offset 2, so section 1 starts at 8 + 2); the
    // entry of section 2 would end past the file.
    const Bytes oneEntry = testsupport::SectionedFileBytes({Bytes{2, 0, 0, 0, 0, 0, 'x', 'y'}});
    const Case cases[] = {
        {"first section", file, 0, true, 20},
        {"second section", file, 1, true, 22},
        {"empty last section at the end", file, 2, true, 25},
        {"entry past the index whose offset lies past the end", file, 3, false, 0},
        {"entry past the index read from the section's bytes", oneEntry, 1, true, 10},
        {"entry past the index and past the file", oneEntry, 2, false, 0},
        {"negative section", file, -1, false, 0},
        {"offset past the end", offsetPastEnd, 1, false, 0},
        {"offset near 4 GiB", hugeOffset, 1, false, 0},
        {"index larger than the file", hugeCount, 0, false, 0},
        {"empty file", {}, 0, false, 0},
        {"one byte", {1}, 0, false, 0},
    };
    for (const Case& c : cases) {
        // An arbitrary start value that matches no expected offset, so a call that succeeds
        // without setting it is noticed. After a failure its value is left unchecked.
        std::size_t start = 12345;
        EXPECT_EQ(sectioned::FindSection(c.bytes.data(), c.bytes.size(), c.section, start), c.found) << c.what;
        if (c.found) {
            EXPECT_EQ(start, c.start) << c.what;
        }
    }
}

TEST(SectionedContainer, ValuesAreAllOrNothing) {
    std::vector<std::int32_t> values(47);
    // Runs from -7 in steps of 3, so the first three values are negative and a lost sign would
    // show.
    for (int i = 0; i < 47; ++i) values[static_cast<std::size_t>(i)] = i * 3 - 7;
    const Bytes section = testsupport::ValuesSectionBytes(values);
    std::int32_t read[sectioned::kValueCount] = {};
    ASSERT_TRUE(sectioned::ReadValues(section.data(), section.size(), 0, read));
    for (int i = 0; i < 47; ++i) EXPECT_EQ(read[i], i * 3 - 7);

    std::int32_t untouched[sectioned::kValueCount] = {};
    untouched[0] = 99;
    // One byte is missing, which affects only the last value, yet nothing may be written: value 0
    // would otherwise change from 99 to -7 and value 1 from 0 to -4.
    EXPECT_FALSE(sectioned::ReadValues(section.data(), section.size() - 1, 0, untouched));
    EXPECT_EQ(untouched[0], 99);
    EXPECT_EQ(untouched[1], 0);
}

TEST(SectionedContainer, TextsHonourLengthsAndRefuseBadOnes) {
    std::vector<std::string> texts(20);
    // Texts are stored flat and read as ten groups of two, so index 3 is 1 * 2 + 1 and index 19 is
    // 9 * 2 + 1.
    texts[3] = "Hello";  // group 1 item 1
    texts[19] = "x";
    const Bytes section = testsupport::TextsSectionBytes(texts);
    sectioned::TextTable table;
    ASSERT_TRUE(sectioned::ReadTexts(section.data(), section.size(), 0, table));
    // An absent text is a null pointer and not an empty string, so callers have to test for null
    // before using it.
    EXPECT_EQ(table[0][0], nullptr);  // length 0: no text
    ASSERT_NE(table[1][1], nullptr);
    EXPECT_STREQ(table[1][1].get(), "Hello");  // length 5 read six bytes
    EXPECT_STREQ(table[9][1].get(), "x");

    // The reader terminates texts itself, whatever the file holds.
    ByteWriter noNul;
    // The byte after "abc" is '!' where a terminator would stand. It has to be skipped, or the
    // next length would be read one byte too early, but it must not end up in the text.
    noNul.i32(0).i32(3).str("abc").u8('!');
    for (int i = 1; i < 20; ++i) noNul.i32(0);
    ASSERT_TRUE(sectioned::ReadTexts(noNul.data().data(), noNul.size(), 0, table));
    EXPECT_STREQ(table[0][0].get(), "abc");
    // The table still held "Hello" here from the first read, so a successful read also replaces
    // old texts with null where the new length is 0.
    EXPECT_EQ(table[1][1], nullptr);

    struct Bad {
        const char* what;
        std::int32_t length;
    };
    // The largest length matters because adding 1 for the terminator overflows a 32-bit int, so a
    // check done on the sum could let it pass.
    for (const Bad& bad : {Bad{"negative length", -1}, Bad{"length past the end", 100},
                           Bad{"largest length", 0x7fffffff}}) {
        ByteWriter w;
        // The first text is valid and the second is not. A reader that stored texts as it went
        // would already have replaced entry [0][0] by the time it met the bad length.
        w.i32(0).i32(5).str("first", true).i32(bad.length).str("abc", true);
        sectioned::TextTable kept;
        // The table owns its texts as char arrays, hence the new char[2] for one letter and its
        // terminator.
        kept[0][0].reset(new char[2]{'k', 0});
        EXPECT_FALSE(sectioned::ReadTexts(w.data().data(), w.size(), 0, kept)) << bad.what;
        EXPECT_STREQ(kept[0][0].get(), "k") << bad.what;  // nothing replaced
    }
}

TEST(SelectionSortById, EqualIdsKeepTheirOrder) {
    struct Row {
        int id;
        char tag;
    };
    // A plain swapping selection sort would move 'a' behind 'c' here.
    Row rows[] = {{2, 'a'}, {1, 'b'}, {2, 'c'}, {0, 'd'}, {1, 'e'}, {2, 'f'}};
    // Id 0 comes first as d, then id 1 as b and e, then id 2 as a, c and f, each group in its
    // original order.
    SelectionSortById(rows, 6, [](const Row& r) { return r.id; });
    std::string order;
    for (const Row& r : rows) order += r.tag;
    EXPECT_EQ(order, "dbeacf");
}

// ---- car and traffic tables ---------------------------------------------------

class TrafficReader : public SectionedDataFile {
public:
    using SectionedDataFile::SectionedDataFile;
    int GetSectionCount() const override { return 3; }
    // A section the format lacks is reported as -1. Without a values section the records keep
    // zeros, which gives every traffic file id 0 and class 0.
    int GetValuesSection() const override { return -1; }
    int GetModelSection() const override { return 2; }
    int GetTableSection() const override { return 1; }
    int GetPhysicsSection() const override { return 0; }
    int GetPaintSection() const override { return -1; }
    int GetTextsSection() const override { return -1; }
};

// Fixture for tests on a mounted table. It owns the resource folder that the file system of a test
// reads from, and WriteCars fills it; the table object itself is created by each test afterwards.
class CarTable : public ::testing::Test {
protected:
    // Writes Car.zip with one car per table entry; `edit` adjusts each car.
    template <typename Edit>
    void WriteCars(Edit edit) {
        testsupport::ZipWriter zip;
        const auto& names = testsupport::CarFileNames();
        for (std::size_t i = 0; i < names.size(); ++i) {
            testsupport::CarFile car;
            car.id = static_cast<std::int32_t>(i) + 1;
            car.displayName = names[i];
            // The edit runs after the defaults are set, so it can override the id and name. It is
            // also called for absent entries, since these are skipped only afterwards.
            edit(static_cast<int>(i), car);
            if (std::find(absent.begin(), absent.end(), static_cast<int>(i)) != absent.end()) continue;
            zip.addStored(names[i], testsupport::CarFileBytes(car));
        }
        // A failed ASSERT returns from the function it stands in, which must therefore return
        // void. It leaves this helper only and does not end the calling test.
        ASSERT_TRUE(zip.writeTo(res.file("Car.zip")));
        ASSERT_TRUE(res.mount("Car.zip"));
    }

    datatest::ResourceFolder res;
    // Has to be set before WriteCars is called, as the list is consulted while the archive is
    // written.
    std::vector<int> absent;  // table entries left out of Car.zip
};

TEST_F(CarTable, SortsByIdStablyAndGroupsByClass) {
    // Ids descend in table order, except that tables 3 and 9 share id 50.
    WriteCars([](int i, testsupport::CarFile& car) {
        // Gives entry 0 the id 100 and entry 14 the id 86, so sorting reverses the table, apart
        // from the two entries with id 50, which move to rows 0 and 1.
        car.id = 100 - i;
        if (i == 3 || i == 9) car.id = 50;
        car.carClass = i % 3;
        car.bodySections[0] = {std::uint8_t(i)};
    });
    CarDataFile cars(res.fs());
    cars.LoadCarData();
    ASSERT_EQ(cars.GetCarCount(), 15);
    for (int row = 1; row < 15; ++row) EXPECT_LE(cars.GetCarValue(row - 1, 0), cars.GetCarValue(row, 0));
    EXPECT_EQ(cars.GetCarValue(0, 0), 50);
    // Equal ids keep their table order: table entry 3 before entry 9.
    EXPECT_STREQ(cars.GetCarString(0, 1, 1), "Dodge_Challenger_2011.car");
    EXPECT_STREQ(cars.GetCarString(1, 1, 1), "Highline_H3_1972.car");
    EXPECT_STREQ(cars.GetRecord(0)->fileName.c_str(), "Dodge_Challenger_2011.car");

    std::size_t listed = 0;
    for (int cls = 0; cls < 3; ++cls) {
        // Column 11 holds the class. Together with the total of 15 below, this shows that the
        // three lists account for the whole table.
        for (std::int32_t row : cars.GetClassList(cls)) EXPECT_EQ(cars.GetCarValue(row, 11), cls);
        listed += cars.GetClassList(cls).size();
    }
    EXPECT_EQ(listed, 15u);
    EXPECT_TRUE(cars.GetClassList(3).empty());

    EXPECT_EQ(cars.FindCar(100), 14);
    // Two rows have id 50, and the search returns the first of them.
    EXPECT_EQ(cars.FindCar(50), 0);
    EXPECT_EQ(cars.FindCar(7), -1);
    // A row or column outside the table reads as 0, so this result alone cannot tell a bad index
    // from a stored 0. Rows end at 14 and columns at 46.
    EXPECT_EQ(cars.GetCarValue(15, 0), 0);
    EXPECT_EQ(cars.GetCarValue(0, 47), 0);
    EXPECT_EQ(cars.GetCarString(0, 10, 0), nullptr);
    EXPECT_EQ(cars.GetCarString(0, 0, 0), nullptr);  // absent text
}

TEST_F(CarTable, OpenSectionPositionsAtTheSectionOrRefuses) {
    WriteCars([](int i, testsupport::CarFile& car) {
        // The first byte names the section and the second the table entry, so a wrong section and
        // a wrong car can be told apart.
        for (int s = 0; s < 4; ++s) car.bodySections[static_cast<std::size_t>(s)] = {std::uint8_t(0xA0 + s), std::uint8_t(i)};
    });
    CarDataFile cars(res.fs());
    cars.LoadCarData();
    const int row = cars.FindCar(5);
    ASSERT_GE(row, 0);
    struct Case {
        int section;
        std::uint8_t marker;
    };
    for (const Case c : {Case{cars.GetPhysicsSection(), 0xA0}, Case{cars.GetTableSection(), 0xA1},
                         Case{cars.GetModelSection(), 0xA2}, Case{cars.GetPaintSection(), 0xA3}}) {
        zorvex::io::IReadFile* file = cars.OpenSection(row, c.section);
        ASSERT_NE(file, nullptr) << c.section;
        std::uint8_t bytes[2] = {};
        EXPECT_EQ(file->read(bytes, 2), 2);
        EXPECT_EQ(bytes[0], c.marker);
        EXPECT_EQ(bytes[1], 4);  // table entry of car id 5
        // The caller owns the file that OpenSection returns and has to drop it, or it leaks.
        file->drop();
    }
    // The model and paint sections have their own openers.
    for (const bool paint : {false, true}) {
        zorvex::io::IReadFile* opened = paint ? cars.OpenPaintSection(row) : cars.OpenModelSection(row);
        ASSERT_NE(opened, nullptr) << paint;
        std::uint8_t marker = 0;
        EXPECT_EQ(opened->read(&marker, 1), 1);
        EXPECT_EQ(marker, paint ? 0xA3 : 0xA2);
        opened->drop();
    }
    EXPECT_EQ(cars.OpenModelSection(15), nullptr);
    EXPECT_EQ(cars.OpenPaintSection(15), nullptr);

    // Section 0 is the values section, which begins with the number of its values, so the cursor
    // must stand on 47 and not on the container's index.
    zorvex::io::IReadFile* values = cars.OpenSection(row, 0);
    ASSERT_NE(values, nullptr);
    std::uint8_t count = 0;
    EXPECT_EQ(values->read(&count, 1), 1);
    EXPECT_EQ(count, 47);
    values->drop();

    // Section numbers 6 and -1 are out of range, and row 15 is one past the last car. The answer
    // is null in each case, so nothing has to be dropped.
    EXPECT_EQ(cars.OpenSection(row, 6), nullptr);
    EXPECT_EQ(cars.OpenSection(row, -1), nullptr);
    EXPECT_EQ(cars.OpenSection(15, 0), nullptr);
}

TEST_F(CarTable, ASecondSectionOfAnOpenedFileIsItsOwnCursorOverTheSameBytes) {
    // Runs once with stored and once with deflated entries, because the two are read from the
    // archive in different ways but must behave alike here.
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "deflated" : "stored");
        // A fresh folder for each pass keeps the stored and the deflated Car.zip apart.
        datatest::ResourceFolder folder;
        testsupport::ZipWriter zip;
        for (const std::string& name : testsupport::CarFileNames()) {
            testsupport::CarFile car;
            // All cars share one id, so the stable sort leaves them in table order and row 2 is
            // table entry 2.
            car.id = 7;
            for (int s = 0; s < 4; ++s)
                car.bodySections[static_cast<std::size_t>(s)] = {std::uint8_t(0xB0 + s), std::uint8_t(s), 0x55};
            if (packed)
                zip.addDeflated(name, testsupport::CarFileBytes(car));
            else
                zip.addStored(name, testsupport::CarFileBytes(car));
        }
        ASSERT_TRUE(zip.writeTo(folder.file("Car.zip")));
        ASSERT_TRUE(folder.mount("Car.zip"));
        CarDataFile cars(folder.fs());
        cars.LoadCarData();
        zorvex::io::IReadFile* physics = cars.OpenSection(2, cars.GetPhysicsSection());
        ASSERT_NE(physics, nullptr);
        std::uint8_t first = 0;
        // Moves the first cursor one byte on. The reads through other cursors below must not
        // change this position.
        ASSERT_EQ(physics->read(&first, 1), 1);
        EXPECT_EQ(first, 0xB0);
        const int sections[] = {cars.GetTableSection(), cars.GetModelSection(), cars.GetPaintSection()};
        for (int i = 0; i < 3; ++i) {
            zorvex::io::IReadFile* other = cars.OpenSectionOf(physics, sections[i]);
            ASSERT_NE(other, nullptr) << sections[i];
            std::uint8_t bytes[3] = {};
            EXPECT_EQ(other->read(bytes, 3), 3);
            // The list starts at the table section, which is body section 1, so pass i expects
            // 0xB1 + i followed by 1 + i.
            EXPECT_EQ(bytes[0], 0xB1 + i);
            EXPECT_EQ(bytes[1], 1 + i);
            EXPECT_EQ(bytes[2], 0x55);
            other->drop();
        }
        // The first cursor carries on where it was, and outlives nothing it needs.
        std::uint8_t next[2] = {};
        // Bytes 1 and 2 of the physics section are 0 and 0x55. Reading them now shows that three
        // other cursors were opened, read and dropped without moving this one.
        EXPECT_EQ(physics->read(next, 2), 2);
        EXPECT_EQ(next[0], 0);
        EXPECT_EQ(next[1], 0x55);
        zorvex::io::IReadFile* late = cars.OpenSectionOf(physics, cars.GetTableSection());
        // The source is dropped before the new cursor is first read, so that cursor must keep the
        // bytes alive by itself.
        physics->drop();
        ASSERT_NE(late, nullptr);
        std::uint8_t marker = 0;
        EXPECT_EQ(late->read(&marker, 1), 1);
        EXPECT_EQ(marker, 0xB1);
        EXPECT_EQ(cars.OpenSectionOf(late, 6), nullptr);
        EXPECT_EQ(cars.OpenSectionOf(late, -1), nullptr);
        late->drop();
        // A null source gives null, so the result of a failed open can be passed on without a
        // check in between.
        EXPECT_EQ(cars.OpenSectionOf(nullptr, 0), nullptr);
    }
}

TEST_F(CarTable, MissingOrDamagedFilesLeaveZerosAndNoTexts) {
    absent = {0};
    WriteCars([](int i, testsupport::CarFile& car) { car.id = 10 + i; });
    // Table entry 1 gets an index whose values offset lies past its end; it
    // sits in the resource folder and is shadowed by nothing.
    testsupport::CarFile damagedCar;
    damagedCar.displayName = "Damaged";
    Bytes damaged = testsupport::CarFileBytes(damagedCar);
    // Raises the low two bytes of the first index entry, turning the offset of the values section
    // into at least 65535. The other entries stay as they were.
    damaged[2] = 0xff;
    damaged[3] = 0xff;
    testsupport::ZipWriter zip;
    zip.addStored("Comet_Rice_Rocket_2011.car", damaged);
    ASSERT_TRUE(zip.writeTo(res.file("First.zip")));
    // Mounted first, so the damaged copy wins over the one in Car.zip.
    auto fs = datatest::NewFileSystem();
    // WriteCars has already mounted Car.zip in the fixture's own file system, where First.zip
    // would come second and lose. A new file system allows the order to be reversed.
    ASSERT_TRUE(fs->addZipFileArchive(res.file("First.zip").c_str(), true, true, 1));
    ASSERT_TRUE(fs->addZipFileArchive(res.file("Car.zip").c_str(), true, true, 1));

    CarDataFile cars(fs.get());
    cars.LoadCarData();
    ASSERT_EQ(cars.GetCarCount(), 15);
    // The two unread records keep id 0 and sort first in table order.
    EXPECT_STREQ(cars.GetRecord(0)->fileName.c_str(), "Beast_2011.car");
    EXPECT_STREQ(cars.GetRecord(1)->fileName.c_str(), "Comet_Rice_Rocket_2011.car");
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 47; ++col) EXPECT_EQ(cars.GetCarValue(row, col), 0);
    EXPECT_EQ(cars.GetCarString(0, 1, 1), nullptr);
    // The damaged file's texts section is intact and still loads.
    EXPECT_STREQ(cars.GetCarString(1, 1, 1), "Damaged");
    // Entry 2 has id 10 + 2 = 12 and is the first car with readable values, so it follows the two
    // records with id 0.
    EXPECT_EQ(cars.GetCarValue(2, 0), 12);
    // Row 0 has no file at all and row 1 has a file whose offset is refused; both give null.
    EXPECT_EQ(cars.OpenSection(0, 0), nullptr);
    EXPECT_EQ(cars.OpenSection(1, 0), nullptr);
}

TEST_F(CarTable, TrafficFilesKeepTableOrderInClassZero) {
    testsupport::ZipWriter zip;
    // Each file carries its own name in the model section, which lets the read below prove that
    // the right file was opened.
    for (const std::string& name : testsupport::TrafficFileNames())
        zip.addStored(name, testsupport::TrafficFileBytes({Bytes{1}, Bytes{2}, Text(name)}));
    ASSERT_TRUE(zip.writeTo(res.file("TrafficCar.zip")));
    ASSERT_TRUE(res.mount("TrafficCar.zip"));
    TrafficReader traffic(res.fs());
    traffic.Load(".traffic");
    ASSERT_EQ(traffic.GetRecordCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_STREQ(traffic.GetRecord(i)->fileName.c_str(), testsupport::TrafficFileNames()[static_cast<std::size_t>(i)].c_str());
        // With no values section all ids are 0, so the sort finds only equal keys and table order
        // remains.
        EXPECT_EQ(traffic.GetRecord(i)->values[0], 0);
    }
    EXPECT_EQ(traffic.GetClassList(0), (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
    zorvex::io::IReadFile* model = traffic.OpenSection(2, traffic.GetModelSection());
    ASSERT_NE(model, nullptr);
    // One byte more than is read, and zeroed, so the eight characters are terminated for the
    // string comparison.
    char name[9] = {};
    EXPECT_EQ(model->read(name, 8), 8);
    EXPECT_STREQ(name, "suv.traf");
    model->drop();
    // The traffic format has three sections, so 3 is the first number out of range.
    EXPECT_EQ(traffic.OpenSection(0, 3), nullptr);
}

TEST_F(CarTable, OutOfRangeClassBelongsToNoList) {
    // Entry 4 gets class 7 and entry 5 class -1, which leaves 15 - 2 = 13 cars in class 1. Neither
    // value may be used as a list index.
    WriteCars([](int i, testsupport::CarFile& car) { car.carClass = i == 4 ? 7 : (i == 5 ? -1 : 1); });
    CarDataFile cars(res.fs());
    cars.LoadCarData();
    EXPECT_EQ(cars.GetClassList(1).size(), 13u);
    EXPECT_TRUE(cars.GetClassList(0).empty());
    EXPECT_TRUE(cars.GetClassList(2).empty());
}

// ---- car-table queries ---------------------------------------------------------------

TEST_F(CarTable, SoundIdsAndMembership) {
    const std::int32_t kinds[15] = {0, 4, 6, 8, 10, 12, 14, 3, 1, 2, 16, -4, 0, 0, 0};
    WriteCars([&](int i, testsupport::CarFile& car) { car.soundKind = kinds[i]; });
    CarDataFile cars(res.fs());
    cars.LoadCarData();
    // Kinds 0, 4, 6, 8, 10, 12 and 14 have ids of their own. The others tried here, 1, 2, 3, 16
    // and -4, fall back to 4.
    const int expected[15] = {9, 5, 2, 3, 6, 7, 8, 4, 4, 4, 4, 4, 9, 9, 9};
    for (int row = 0; row < 15; ++row) {
        EXPECT_EQ(cars.GetCarSoundId(row, false), expected[row]) << row;
        // With the flag set the kind no longer matters, and the answer is 47 for each row.
        EXPECT_EQ(cars.GetCarSoundId(row, true), 47);
    }
    // Ids are 1 to 15 in row order here.
    const bool inSet[15] = {true, false, false, true, true, true, true, true,
                            true, true, true, true, false, true, true};
    // The three cars outside the set are those with ids 2, 3 and 13. The default ids rise with the
    // table, so row n holds id n + 1.
    for (int row = 0; row < 15; ++row) EXPECT_EQ(cars.IsCarInSet(row), inSet[row]) << row;
    EXPECT_FALSE(cars.IsCarInSet(-1));
}

TEST(CarDataFile, EngineSoundSets) {
    int id = -1, v1 = -1, v2 = -1, v3 = -1;
    float f1 = -1, f2 = -1;
    // Goes past both ends of the known kinds, so negative and large values are shown to have no
    // set.
    for (int kind = -1; kind < 20; ++kind) {
        const bool has = kind == 2 || kind == 4 || kind == 6 || kind == 8 || kind == 10 || kind == 14;
        EXPECT_EQ(CarDataFile::HasEngineSoundSet(kind), has) << kind;
    }
    CarDataFile::GetEngineSoundSet(8, id, v1, v2, v3, f1, f2);
    EXPECT_EQ(id, 114);
    EXPECT_EQ(v1, 4300);
    EXPECT_EQ(v2, 2750);
    EXPECT_EQ(v3, 8000);
    EXPECT_FLOAT_EQ(f1, 0.25f);
    EXPECT_FLOAT_EQ(f2, 0.37f);
    // Kind 12 has no set, and the outputs still hold the values of kind 8. The call reports
    // nothing, so a caller has to set defaults first or ask HasEngineSoundSet.
    CarDataFile::GetEngineSoundSet(12, id, v1, v2, v3, f1, f2);  // no set: unchanged
    EXPECT_EQ(id, 114);
    CarDataFile::GetEngineSoundSet(14, id, v1, v2, v3, f1, f2);
    EXPECT_EQ(id, 126);
    EXPECT_EQ(v3, 7000);
    // Being even does not imply having a sound set: 12 is even but was left without one above.
    EXPECT_TRUE(CarDataFile::IsEvenKind(12));
    EXPECT_FALSE(CarDataFile::IsEvenKind(3));
}

TEST(EngineSoundInput, ConstructedState) {
    const EngineSoundInput input;
    EXPECT_EQ(input.mode, 0);
    EXPECT_FALSE(input.trigger);
    // Gain is the one numeric field that starts at 1 and not 0, so an input nobody has filled in
    // leaves a multiplied volume unchanged.
    EXPECT_EQ(input.gain, 1.0f);
    EXPECT_EQ(input.rpm, 0);
    EXPECT_EQ(input.gear, 0);
    EXPECT_EQ(input.throttle, 0);
    for (const auto& v : {input.position, input.direction, input.velocity}) {
        EXPECT_EQ(v.X, 0.0f);
        EXPECT_EQ(v.Y, 0.0f);
        EXPECT_EQ(v.Z, 0.0f);
    }
}

} // namespace
