#pragma once
// The car table: the 15 .car files, sorted by car id. Rows are indices into
// the sorted records; the player profile's per-car data uses the same rows.
#include "data/SectionedDataFile.h"

class CarDataFile : public SectionedDataFile {
public:
    static constexpr int kSoundColumn = 8;

    explicit CarDataFile(zorvex::io::IFileSystem* fs) : SectionedDataFile(fs) {}

    void LoadCarData() { Load(".car"); }

    int GetSectionCount() const override { return 6; }
    int GetValuesSection() const override { return 0; }
    int GetModelSection() const override { return 3; }
    int GetTableSection() const override { return 2; }
    int GetPhysicsSection() const override { return 1; }
    int GetPaintSection() const override { return 4; }
    int GetTextsSection() const override { return 5; }

    // The model section of the car's entry (see OpenSection); null when the
    // entry has none.
    zorvex::io::IReadFile* OpenModelSection(int carIndex) const { return OpenSection(carIndex, GetModelSection()); }

    // The paint section of the car's entry (image names, decal slots and
    // groups); null when the entry has none.
    zorvex::io::IReadFile* OpenPaintSection(int carIndex) const { return OpenSection(carIndex, GetPaintSection()); }

    int GetCarCount() const { return GetRecordCount(); }
    // values[column] of the row; 0 for a row or column out of range.
    int GetCarValue(int row, int column) const;
    // texts[group][item] of the row (group 1 item 1 is the display name);
    // null when absent or out of range.
    const char* GetCarString(int row, int group, int item) const;
    // First row whose id is `id`; -1 when none.
    int FindCar(int id) const;
    bool IsCarInSet(int row) const;
    int GetCarSoundId(int row, bool override) const;

    static bool HasEngineSoundSet(int kind);
    // Fills the six outputs for a kind that has a set; other kinds leave them.
    static void GetEngineSoundSet(int kind, int& soundId, int& value1, int& value2, int& value3, float& fraction1,
                                  float& fraction2);
    static bool IsEvenKind(int kind) { return kind % 2 == 0; }
    // Whether the car's engine takes the turbo sounds: column 0 is 1, 4 to 12, 14 or 15.
    bool IsTurboModel(int row) const;
};
